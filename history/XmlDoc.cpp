/*
 * Implements XmlDoc's loading, saving and element helpers over a pugixml document. The read
 * helpers can change the document: when an element's text is empty or not understood, they write
 * the default back, so a later Serialize or Save holds it. A node that cannot be found or added
 * becomes an XmlError through requireNode instead of a null handle. Serialize prints a node as raw
 * UTF-8 into a QByteArray, and Save hands the whole document printed that way to WriteWholeFile.
 */
#include "history/XmlDoc.h"

#include "platform/FileSync.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Keeps comments, processing instructions and the declaration of a loaded file, so that a save
// writes back what was read; whitespace-only text between elements is dropped.
constexpr unsigned int loadOptions = pugi::parse_full;
// format_raw prints no indentation or line breaks between nodes; format_no_declaration keeps
// pugixml from adding a declaration of its own when a whole document is printed.
constexpr unsigned int saveOptions = pugi::format_raw | pugi::format_no_declaration;

// pugixml may call write several times while printing one node, so each chunk is appended to what
// came before.
class ByteArrayWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    QByteArray bytes;
};

// pugixml reports a failed lookup or append, such as appending an element under a comment, as a
// null handle; turning that into XmlError keeps the failure from passing on unnoticed.
pugi::xml_node requireNode(pugi::xml_node node)
{
    if (!node)
        throw XmlError("no such node");
    return node;
}

} // namespace

bool XmlDoc::Load(const QString& path)
{
    // Reset first, so that every early return below leaves the document empty.
    m_document.reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    if (!m_document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), loadOptions)) {
        m_document.reset();
        return false;
    }
    // Only a successful load records the path, so a failed Load keeps the earlier path for Save().
    m_path = path;
    return true;
}

void XmlDoc::AddDeclaration()
{
    // Prepended, so the declaration comes before a root element that is already there.
    pugi::xml_node declaration = m_document.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    declaration.append_attribute("standalone") = "no";
}

pugi::xml_node XmlDoc::RootElement()
{
    if (pugi::xml_node root = m_document.document_element())
        return root;
    return requireNode(m_document.append_child("corvane"));
}

pugi::xml_node XmlDoc::GetOrAddChild(pugi::xml_node parent, const char* name)
{
    if (pugi::xml_node child = requireNode(parent).child(name))
        return child;
    return requireNode(parent.append_child(name));
}

QString XmlDoc::ReadText(pugi::xml_node element, const QString& defaultText)
{
    const QString text = QString::fromUtf8(requireNode(element).text().get());
    // With ReadText(e, "x") on an empty element, "x" is written into e and returned; without a
    // default, the element is never changed.
    if (text.isEmpty() && !defaultText.isEmpty()) {
        WriteText(element, defaultText);
        return defaultText;
    }
    return text;
}

void XmlDoc::WriteText(pugi::xml_node element, const QString& text)
{
    requireNode(element).remove_children();
    if (text.isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    if (!element.append_child(pugi::node_pcdata).set_value(utf8.constData()))
        throw XmlError("cannot write text");
}

qint32 XmlDoc::ReadInt(pugi::xml_node element, qint32 defaultValue)
{
    const char* text = requireNode(element).text().get();
    // Only an empty text is rewritten; "12abc" reads 12 and "abc" reads 0, and both stay as they
    // are.
    if (*text == '\0') {
        WriteInt(element, defaultValue);
        return defaultValue;
    }
    // strtoll saturates at the long long range and clamp then narrows to qint32, so "5000000000"
    // reads 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<qint32>(
        std::clamp<long long>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

void XmlDoc::WriteInt(pugi::xml_node element, qint32 value)
{
    WriteText(element, QString::number(value));
}

bool XmlDoc::ReadBool(pugi::xml_node element, bool defaultValue)
{
    const QString text = ReadText(element);
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // A text such as "yes" or "1" is replaced by the default's "true" or "false".
    WriteBool(element, defaultValue);
    return defaultValue;
}

void XmlDoc::WriteBool(pugi::xml_node element, bool value)
{
    WriteText(element, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QByteArray XmlDoc::Serialize(const pugi::xml_node& node)
{
    ByteArrayWriter writer;
    node.print(writer, "", saveOptions, pugi::encoding_utf8);
    // Spare capacity is released because the store keeps the bytes of every record for as long as
    // the document is open.
    writer.bytes.squeeze();
    return writer.bytes;
}

bool XmlDoc::Save(const QString& path)
{
    const QString target = path.isEmpty() ? m_path : path;
    if (target.isEmpty())
        return false;
    if (!WriteWholeFile(target, Serialize(m_document)))
        return false;
    // The path is remembered only after the file was replaced, so a failed save to a new path
    // leaves the old path in place.
    m_path = target;
    return true;
}
