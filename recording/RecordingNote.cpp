/*
 * Keeps the record of the running recording as a small JSON note on disk, and at start-up turns a
 * note left by an unfinished run into a history record. Write serializes the entry through toJson
 * and replaces the whole file, skipping a rewrite when the bytes are unchanged. Read parses the
 * note back through fromJson, which refuses any note whose fields are mistyped or out of range.
 * EnterLeftOver reads the note, looks for the recording in the RecordStore, measures the MP3 and
 * adds the entry. It deletes the note only once the store reports itself saved, and renames a note
 * it cannot parse.
 */
#include "recording/RecordingNote.h"

#include "history/Mp3Length.h"
#include "history/RecordStore.h"
#include "platform/FileSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

namespace {

// A note is a few hundred bytes; anything far larger is not one.
constexpr qint64 MostNoteBytes = 64 * 1024;

// Duration and isNew are not written, so Read yields duration 0 and EnterLeftOver sets both
// itself.
QByteArray toJson(const RecordEntry& entry)
{
    QJsonObject note;
    note.insert(QStringLiteral("name"), entry.name);
    note.insert(QStringLiteral("type"), entry.type);
    note.insert(QStringLiteral("time"), entry.time);
    note.insert(QStringLiteral("file"), entry.file);
    note.insert(QStringLiteral("note"), entry.note);
    return QJsonDocument(note).toJson(QJsonDocument::Indented);
}

// The start as the record keeps it: a decimal 32-bit number.
bool isRecordTime(const QString& time)
{
    bool ok = false;
    time.toInt(&ok, 10);
    // toInt alone also takes a leading plus sign and surrounding blanks; refusing those keeps only
    // the form QString::number writes, so "-123" passes while "+123" and " 123" do not.
    return ok && !time.startsWith(QLatin1Char('+')) && time.trimmed() == time;
}

// Only a recording file of this program's making: an absolute path to an MP3 file.
bool isRecordingFile(const QString& file)
{
    return QDir::isAbsolutePath(file) && file.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive);
}

std::optional<RecordEntry> fromJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A syntax error, a top-level array or a bare value gives no entry.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject note = document.object();
    const QJsonValue name = note.value(QLatin1String("name"));
    const QJsonValue type = note.value(QLatin1String("type"));
    const QJsonValue time = note.value(QLatin1String("time"));
    const QJsonValue file = note.value(QLatin1String("file"));
    const QJsonValue text = note.value(QLatin1String("note"));
    // Every key but "note" must be present with its JSON type, the type as a number; a missing
    // "note" reads as empty text.
    if (!name.isString() || !type.isDouble() || !time.isString() || !file.isString() ||
        !(text.isString() || text.isUndefined()))
        return std::nullopt;
    RecordEntry entry;
    entry.name = name.toString();
    // The fallback -1 lies outside 1 to 3, so a type toInt cannot take is refused by the range
    // check below.
    entry.type = type.toInt(-1);
    entry.time = time.toString();
    entry.file = file.toString();
    entry.note = text.toString();
    if (entry.type < 1 || entry.type > 3 || !isRecordTime(entry.time) || !isRecordingFile(entry.file))
        return std::nullopt;
    return entry;
}

// Whole seconds, rounded: the length a player shows.
qint32 wholeSeconds(qint64 milliseconds)
{
    // Adding 500 before the integer division rounds half up: 1499 ms gives 1 s and 1500 ms gives 2
    // s; very long files clamp to the largest qint32.
    return static_cast<qint32>(qMin<qint64>((milliseconds + 500) / 1000, std::numeric_limits<qint32>::max()));
}

} // namespace

RecordingNote::RecordingNote(const QString& path) : m_path(path) {}

bool RecordingNote::Write(const RecordEntry& entry)
{
    if (m_path.isEmpty())
        return false;
    const QByteArray bytes = toJson(entry);
    // m_written holds the bytes of the last successful write, so an unchanged record costs no disk
    // access.
    if (bytes == m_written)
        return true;
    // The note's folder may not exist yet; if it cannot be made, the write below fails and reports
    // it.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!WriteWholeFile(m_path, bytes))
        return false;
    // Set only after success, so a failed write is attempted again on the next call even with the
    // same record.
    m_written = bytes;
    return true;
}

void RecordingNote::Remove()
{
    // Cleared so that a later Write of the same record goes to disk again instead of being
    // skipped.
    m_written.clear();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

void RecordingNote::RemoveIfFor(const QString& file)
{
    // The file path is compared exactly and case-sensitively; an absent or unreadable note is left
    // as it is.
    const std::optional<RecordEntry> entry = Read();
    if (entry && entry->file == file)
        Remove();
}

std::optional<RecordEntry> RecordingNote::Read() const
{
    QFile file(m_path);
    // The size is checked before readAll, so a large file at this path is never loaded into
    // memory.
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > MostNoteBytes)
        return std::nullopt;
    return fromJson(file.readAll());
}

RecordingNote::Outcome RecordingNote::EnterLeftOver(RecordStore& store)
{
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return Outcome::NoNote;
    const std::optional<RecordEntry> left = Read();
    if (!left) {
        // Kept for whoever wants to see what it held; a note set aside earlier makes room.
        const QString aside = m_path + QStringLiteral(".damaged");
        // A rename fails when the target exists, hence the earlier copy goes first; if the rename
        // still fails, the note is deleted so the next start does not meet it again.
        QFile::remove(aside);
        if (!QFile::rename(m_path, aside))
            QFile::remove(m_path);
        return Outcome::Unreadable;
    }
    RecordEntry entry = *left;
    // The record was saved before the program ended, only the note stayed behind.
    if (store.HoldsFile(entry.file) || store.Find(entry.name, entry.time)) {
        Remove();
        return Outcome::AlreadyEntered;
    }
    const qint64 length = Mp3Length::Milliseconds(entry.file);
    // A length of zero or less is taken as no usable recording, and the note is dropped.
    if (length <= 0) {
        Remove();
        return Outcome::NoRecording;
    }
    entry.duration = wholeSeconds(length);
    entry.isNew = true;
    // The note stays on disk, so the next start tries again.
    if (!store.Add(entry) || !store.IsSaved())
        return Outcome::NotSaved;
    // Removed only after the store is saved; if the program stops before this, the next run finds
    // the file in the store and returns AlreadyEntered.
    Remove();
    return Outcome::Entered;
}
