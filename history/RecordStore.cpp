#include "history/RecordStore.h"

#include "history/RecordListScanner.h"
#include "history/XmlDoc.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <utility>

namespace {

// Comments, processing instructions and the declaration are kept, so that a save writes back
// what was read; whitespace-only text between elements is dropped.
constexpr unsigned int wholeOptions = pugi::parse_full;
constexpr unsigned int pieceOptions = pugi::parse_full | pugi::parse_fragment;

std::unique_ptr<RecordStore>& instanceSlot()
{
    static std::unique_ptr<RecordStore> store;
    return store;
}

// "yyyyMMddHHmmss" in UTC, empty when the moment cannot be expressed.
QString utcStamp(qint64 seconds)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return moment.isValid() ? moment.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
}

// The line breaks of a note are kept as a word, so that no line break ever appears in the file.
const QString lineBreak = QStringLiteral("\r\n");
const QString lineBreakWord = QStringLiteral("alinedd");

// Name and time, ignoring letter case, as one number; records that share it are told apart by
// reading them.
size_t indexKey(const QString& name, const QString& time)
{
    return qHashMulti(0, name.toCaseFolded(), time.toCaseFolded());
}

// Reads a record element. Elements it lacks are added to it, in this order.
void readRecord(pugi::xml_node node, RecordEntry& entry)
{
    RecordEntry read;
    read.name = XmlDoc::ReadText(XmlDoc::GetOrAddChild(node, "name"));
    read.time = XmlDoc::ReadText(XmlDoc::GetOrAddChild(node, "time"));
    read.file = XmlDoc::ReadText(XmlDoc::GetOrAddChild(node, "file"));
    read.type = XmlDoc::ReadInt(XmlDoc::GetOrAddChild(node, "type"), 0);
    read.isNew = XmlDoc::ReadBool(XmlDoc::GetOrAddChild(node, "new"), false);
    read.duration = XmlDoc::ReadInt(XmlDoc::GetOrAddChild(node, "duration"), 0);
    read.note = XmlDoc::ReadText(XmlDoc::GetOrAddChild(node, "note")).replace(lineBreakWord, lineBreak);
    entry = read;
}

// Parses one child of the list on its own; null unless it is exactly one node.
pugi::xml_node parsePiece(pugi::xml_document& document, const char* bytes, qsizetype size)
{
    if (!document.load_buffer(bytes, size_t(size), pieceOptions, pugi::encoding_utf8))
        return {};
    const pugi::xml_node node = document.first_child();
    return node && !node.next_sibling() ? node : pugi::xml_node();
}

// Runs one store operation; errors of the XML engine end it with the fallback result.
template <typename Result, typename Operation> Result guarded(Result fallback, Operation operation)
{
    try {
        return operation();
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

RecordStore& RecordStore::Instance()
{
    std::unique_ptr<RecordStore>& store = instanceSlot();
    if (!store)
        store.reset(new RecordStore);
    return *store;
}

void RecordStore::DestroyInstance()
{
    instanceSlot().reset();
}

RecordStore::RecordStore() = default;

// The saver goes first: it writes the last change before the store is gone.
RecordStore::~RecordStore()
{
    m_saver.reset();
}

void RecordStore::clear()
{
    m_saver.reset();
    m_open = false;
    m_head.clear();
    m_tail.clear();
    m_empty.clear();
    m_pieces.clear();
    m_retired.clear();
    m_index.clear();
}

bool RecordStore::Open(const QString& path)
{
    std::lock_guard lock(m_lock);
    clear();
    m_path = path;
    m_setAside.clear();
    m_setAsidePending = false;
    m_saved = true;
    if (path.isEmpty())
        return false;
    m_saver = std::make_unique<RecordSaver>(m_writer);
    m_open = true;
    if (!QFileInfo::exists(path)) {
        // The file itself is written by the first save.
        XmlDoc fresh;
        fresh.AddDeclaration();
        setFrame(fresh);
        return true;
    }
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (file.error() == QFileDevice::NoError && load(bytes))
        return true;
    // The next save would replace the unreadable file and with it the history it may still
    // hold for someone to rescue, so it is kept under another name first. The store starts
    // with an empty document.
    m_pieces.clear();
    m_index.clear();
    XmlDoc empty;
    setFrame(empty);
    m_setAsidePending = true;
    setAside();
    return false;
}

bool RecordStore::load(const QByteArray& bytes)
{
    if (guarded(false, [&] { return loadByPieces(bytes); }))
        return true;
    m_pieces.clear();
    m_index.clear();
    return guarded(false, [&] { return loadWhole(bytes); });
}

// The usual way: the list's children are found in the bytes and parsed one by one, so the
// file is never held as one document tree, which takes several times its size.
bool RecordStore::loadByPieces(const QByteArray& bytes)
{
    RecordListLayout layout;
    if (!RecordListScanner::scan(bytes, layout))
        return false;
    const QByteArray frameBytes =
        layout.contentBegin < 0 ? bytes : bytes.left(layout.contentBegin) + bytes.mid(layout.contentEnd);
    XmlDoc frame;
    const pugi::xml_parse_result parsed =
        frame.document().load_buffer(frameBytes.constData(), size_t(frameBytes.size()), wholeOptions);
    if (!parsed || parsed.encoding != pugi::encoding_utf8)
        return false;
    // The list the parser sees must be the one the scanner found: still empty.
    const pugi::xml_node list = frame.document().document_element().child("list");
    if (!list || list.first_child())
        return false;
    m_pieces.reserve(layout.children.size());
    pugi::xml_document piece;
    for (const auto& [first, end] : layout.children) {
        const pugi::xml_node node = parsePiece(piece, bytes.constData() + first, end - first);
        if (!node)
            return false;
        addPiece(node);
    }
    setFrame(frame);
    return true;
}

// Files the scanner does not take apart are parsed whole, then taken apart the same way.
bool RecordStore::loadWhole(const QByteArray& bytes)
{
    XmlDoc whole;
    if (!whole.document().load_buffer(bytes.constData(), size_t(bytes.size()), wholeOptions))
        return false;
    pugi::xml_node list = XmlDoc::GetOrAddChild(whole.RootElement(), "list");
    for (pugi::xml_node child : list.children())
        addPiece(child);
    while (list.first_child())
        list.remove_child(list.first_child());
    setFrame(whole);
    return true;
}

void RecordStore::addPiece(pugi::xml_node node)
{
    RecordEntry entry;
    if (node.type() == pugi::node_element)
        readRecord(node, entry);
    m_pieces.push_back(XmlDoc::Serialize(node));
    if (node.type() == pugi::node_element)
        m_index.insert(indexKey(entry.name, entry.time), m_pieces.back().constData());
}

void RecordStore::setFrame(XmlDoc& frame)
{
    pugi::xml_node list = XmlDoc::GetOrAddChild(frame.RootElement(), "list");
    m_empty = XmlDoc::Serialize(frame.document());
    // A mark put where the children go shows what comes before and after them.
    const QByteArray target = "tallowin-records-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    pugi::xml_node mark = list.append_child(pugi::node_pi);
    mark.set_name(target.constData());
    const QByteArray whole = XmlDoc::Serialize(frame.document());
    const QByteArray markText = "<?" + target + "?>";
    const qsizetype at = whole.indexOf(markText);
    m_head = whole.left(at);
    m_tail = whole.mid(at + markText.size());
    list.remove_child(mark);
}

int RecordStore::Count()
{
    std::lock_guard lock(m_lock);
    return m_open ? int(m_pieces.size()) : 0;
}

bool RecordStore::GetAt(int index, RecordEntry& entry)
{
    std::lock_guard lock(m_lock);
    if (!m_open || index < 0 || size_t(index) >= m_pieces.size())
        return false;
    return readPiece(m_pieces[size_t(index)], entry);
}

bool RecordStore::Get(const QString& name, const QString& time, RecordEntry& entry)
{
    std::lock_guard lock(m_lock);
    const qsizetype at = m_open ? findPiece(name, time) : -1;
    return at >= 0 && readPiece(m_pieces[size_t(at)], entry);
}

bool RecordStore::readPiece(const QByteArray& piece, RecordEntry& entry)
{
    if (!isRecord(piece))
        return false;
    return guarded(false, [&] {
        pugi::xml_document document;
        const pugi::xml_node node = parsePiece(document, piece.constData(), piece.size());
        if (!node)
            return false;
        readRecord(node, entry);
        return true;
    });
}

qsizetype RecordStore::findPiece(const QString& name, const QString& time) const
{
    // Records a person wrote twice by hand share name and time: the first in the file is the one.
    qsizetype first = -1;
    const auto [begin, end] = m_index.equal_range(indexKey(name, time));
    for (auto it = begin; it != end; ++it) {
        const qsizetype at = positionOf(it.value());
        if (at >= 0 && (first < 0 || at < first) && pieceIs(m_pieces[size_t(at)], name, time))
            first = at;
    }
    return first;
}

qsizetype RecordStore::positionOf(const char* bytes) const
{
    const auto found = std::find_if(m_pieces.begin(), m_pieces.end(),
                                    [&](const QByteArray& piece) { return piece.constData() == bytes; });
    return found == m_pieces.end() ? -1 : qsizetype(found - m_pieces.begin());
}

// Elements start with a name; comments, instructions, CDATA and text do not.
bool RecordStore::isRecord(const QByteArray& piece)
{
    return piece.size() > 1 && piece[0] == '<' && piece[1] != '!' && piece[1] != '?';
}

bool RecordStore::pieceIs(const QByteArray& piece, const QString& name, const QString& time)
{
    return guarded(false, [&] {
        pugi::xml_document document;
        const pugi::xml_node node = parsePiece(document, piece.constData(), piece.size());
        if (!node)
            return false;
        const QString n = XmlDoc::ReadText(XmlDoc::GetOrAddChild(node, "name"));
        const QString t = XmlDoc::ReadText(XmlDoc::GetOrAddChild(node, "time"));
        return n.compare(name, Qt::CaseInsensitive) == 0 && t.compare(time, Qt::CaseInsensitive) == 0;
    });
}

bool RecordStore::Add(const RecordEntry& entry)
{
    std::lock_guard lock(m_lock);
    if (!m_open || findPiece(entry.name, entry.time) >= 0)
        return false;
    const bool added = guarded(false, [&] {
        pugi::xml_document document;
        // Always a new element: two records appended within the same second share a name
        // and must still stay two records.
        const QByteArray element = "rec" + utcStamp(Clock::instance().nowSeconds()).toLatin1();
        const pugi::xml_node record = document.append_child(element.constData());
        XmlDoc::WriteText(XmlDoc::GetOrAddChild(record, "name"), entry.name);
        XmlDoc::WriteText(XmlDoc::GetOrAddChild(record, "time"), entry.time);
        XmlDoc::WriteText(XmlDoc::GetOrAddChild(record, "file"), entry.file);
        XmlDoc::WriteInt(XmlDoc::GetOrAddChild(record, "type"), entry.type);
        XmlDoc::WriteInt(XmlDoc::GetOrAddChild(record, "duration"), entry.duration);
        XmlDoc::WriteBool(XmlDoc::GetOrAddChild(record, "new"), entry.isNew);
        XmlDoc::WriteText(XmlDoc::GetOrAddChild(record, "note"), QString(entry.note).replace(lineBreak, lineBreakWord));
        m_pieces.push_back(XmlDoc::Serialize(record));
        m_index.insert(indexKey(entry.name, entry.time), m_pieces.back().constData());
        return true;
    });
    if (added)
        save();
    return added;
}

bool RecordStore::Find(const QString& name, const QString& time)
{
    std::lock_guard lock(m_lock);
    return m_open && findPiece(name, time) >= 0;
}

bool RecordStore::HoldsFile(const QString& file)
{
    std::lock_guard lock(m_lock);
    if (!m_open || file.isEmpty())
        return false;
    const QByteArray wanted = file.toUtf8();
    QByteArray escaped = wanted;
    escaped.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
    for (const QByteArray& piece : m_pieces) {
        // Only a record whose text shows the path is read.
        if (!isRecord(piece) || (!piece.contains(wanted) && !piece.contains(escaped)))
            continue;
        const bool holds = guarded(false, [&] {
            pugi::xml_document document;
            const pugi::xml_node node = parsePiece(document, piece.constData(), piece.size());
            return node && wanted == node.child("file").text().get();
        });
        if (holds)
            return true;
    }
    return false;
}

bool RecordStore::Remove(const QString& name, const QString& time)
{
    std::lock_guard lock(m_lock);
    const qsizetype at = m_open ? findPiece(name, time) : -1;
    if (at < 0)
        return false;
    m_index.remove(indexKey(name, time), m_pieces[size_t(at)].constData());
    m_retired.push_back(std::move(m_pieces[size_t(at)]));
    m_pieces.erase(m_pieces.begin() + at);
    save();
    return true;
}

bool RecordStore::MarkPlayed(const QString& name, const QString& time)
{
    std::lock_guard lock(m_lock);
    const qsizetype at = m_open ? findPiece(name, time) : -1;
    if (at < 0)
        return false;
    QByteArray& piece = m_pieces[size_t(at)];
    const bool changed = guarded(false, [&] {
        pugi::xml_document document;
        const pugi::xml_node node = parsePiece(document, piece.constData(), piece.size());
        if (!node)
            return false;
        XmlDoc::WriteBool(XmlDoc::GetOrAddChild(node, "new"), false);
        const size_t key = indexKey(name, time);
        m_index.remove(key, piece.constData());
        m_retired.push_back(std::exchange(piece, XmlDoc::Serialize(node)));
        m_index.insert(key, piece.constData());
        return true;
    });
    if (changed)
        save();
    return changed;
}

void RecordStore::Flush()
{
    std::lock_guard lock(m_lock);
    if (m_saver)
        m_saver->flush();
}

bool RecordStore::IsSaved()
{
    std::lock_guard lock(m_lock);
    if (m_saver)
        m_saver->flush();
    return m_saved && (!m_saver || m_saver->lastWriteSucceeded());
}

void RecordStore::WhenSaved(std::function<void(bool saved)> done)
{
    std::unique_lock lock(m_lock);
    if (!m_saved || !m_saver) {
        const bool saved = m_saved;
        lock.unlock();
        done(saved);
        return;
    }
    m_saver->whenWritten(std::move(done));
}

void RecordStore::setSaveWriter(RecordSaver::Writer writer)
{
    std::lock_guard lock(m_lock);
    m_writer = writer;
    if (m_saver)
        m_saver->setWriter(std::move(writer));
}

// Hands the whole file to the saver thread: where its pieces lie, not copies of them, and the
// bytes let go of since the last save, which the saver may still be writing. A failed save
// leaves the change in memory; the next save writes it.
bool RecordStore::save()
{
    if (m_setAsidePending) {
        m_saver->flush();
        if (!setAside()) {
            m_saved = false;
            return false;
        }
    }
    RecordSaver::Pieces file;
    if (m_pieces.empty()) {
        file.push_back(m_empty);
    } else {
        file.reserve(m_pieces.size() + 2);
        file.push_back(m_head);
        for (const QByteArray& piece : m_pieces)
            file.emplace_back(piece);
        file.push_back(m_tail);
    }
    m_saver->submit(m_path, std::move(file), std::exchange(m_retired, {}));
    m_saved = true;
    return true;
}

bool RecordStore::setAside()
{
    if (!QFileInfo::exists(m_path)) {
        m_setAsidePending = false;
        return true;
    }
    const QString base = m_path + QStringLiteral(".corrupt-") + utcStamp(Clock::instance().nowSeconds());
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_path, candidate))
        return false;
    m_setAside = candidate;
    m_setAsidePending = false;
    return true;
}
