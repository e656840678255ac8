/*
 * Locates the record list inside the bytes of record.xml with a small tokenizer, so that each
 * record can be parsed on its own. Tokenizer::next reads the markup or text that starts at a byte
 * offset into a Token with its end offset. scan feeds each token's end back in as the next start,
 * so the tokens follow one another without gaps. It walks them in three passes: past the prolog,
 * down to the list, then over the list's children.
 */
#include "history/RecordListScanner.h"

#include <cstring>
#include <string_view>

namespace {

enum class Kind { Text, Start, Empty, End, Comment, Pi, CData };

struct Token {
    Kind kind = Kind::Text;
    qsizetype begin = 0;
    qsizetype end = 0;
    std::string_view name; // Start, Empty, End: the element's name; Pi: its target
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// '?' ends a name so that the target of <?xml?> stops before the closing ?>.
bool isNameEnd(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '?';
}

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : m_text(text) {}

    // The next token from `from`; false at the end of the text or at markup it does not know.
    bool next(qsizetype from, Token& token) const
    {
        const qsizetype n = qsizetype(m_text.size());
        if (from >= n)
            return false;
        token.begin = from;
        if (m_text[size_t(from)] != '<') {
            const size_t lt = m_text.find('<', size_t(from));
            token.kind = Kind::Text;
            token.end = lt == std::string_view::npos ? n : qsizetype(lt);
            return true;
        }
        const std::string_view rest = m_text.substr(size_t(from));
        if (rest.starts_with("<!--"))
            return closedBy(token, Kind::Comment, from, 4, "-->");
        if (rest.starts_with("<![CDATA["))
            return closedBy(token, Kind::CData, from, 9, "]]>");
        if (rest.starts_with("<!"))
            return false; // a document type or other declaration
        if (rest.starts_with("<?")) {
            token.name = nameAt(from + 2);
            return closedBy(token, Kind::Pi, from, 2, "?>");
        }
        if (rest.starts_with("</")) {
            token.name = nameAt(from + 2);
            return closedBy(token, Kind::End, from, 2, ">");
        }
        return startTag(from, token);
    }

private:
    std::string_view nameAt(qsizetype at) const
    {
        size_t end = size_t(at);
        while (end < m_text.size() && !isNameEnd(m_text[end]))
            ++end;
        return m_text.substr(size_t(at), end - size_t(at));
    }

    bool closedBy(Token& token, Kind kind, qsizetype from, qsizetype skip, std::string_view close) const
    {
        // The search for the closing text starts behind the opener, so "<!-->" does not close
        // itself with its own dashes; it runs on to a later "-->".
        const size_t found = m_text.find(close, size_t(from + skip));
        if (found == std::string_view::npos)
            return false;
        token.kind = kind;
        token.end = qsizetype(found + close.size());
        return true;
    }

    // <name attr="v" ...> or <name .../>; a '>' inside a quoted value does not end the tag.
    bool startTag(qsizetype from, Token& token) const
    {
        token.name = nameAt(from + 1);
        // A '<' directly followed by white space or '>' has no name and is refused.
        if (token.name.empty())
            return false;
        char quote = 0;
        for (size_t i = size_t(from) + 1 + token.name.size(); i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                return false;
            } else if (c == '>') {
                // The tag is empty when the byte just before its '>' is '/', as in <list/>.
                token.kind = m_text[i - 1] == '/' ? Kind::Empty : Kind::Start;
                token.end = qsizetype(i + 1);
                return true;
            }
        }
        return false;
    }

    std::string_view m_text;
};

bool onlySpace(std::string_view text)
{
    for (char c : text)
        if (!isSpace(c))
            return false;
    return true;
}

// A processing instruction named xml is a declaration, which only the document may hold.
bool isDeclaration(const Token& token)
{
    // Setting bit 0x20 folds upper-case letters to lower case, so XML and Xml match as well; the
    // name must be exactly three bytes.
    return token.kind == Kind::Pi && token.name.size() == 3 && (token.name[0] | 0x20) == 'x' &&
           (token.name[1] | 0x20) == 'm' && (token.name[2] | 0x20) == 'l';
}

} // namespace

bool RecordListScanner::scan(const QByteArray& bytes, RecordListLayout& layout)
{
    // The layout is cleared first, so contentBegin and contentEnd stay -1 for an empty <list/>.
    layout = {};
    std::string_view text(bytes.constData(), size_t(bytes.size()));
    qsizetype pos = 0;
    if (text.starts_with("\xEF\xBB\xBF"))
        pos = 3;
    // Only UTF-8: a NUL byte means UTF-16 or UTF-32, which the tokenizer cannot read.
    if (text.find('\0') != std::string_view::npos)
        return false;
    const Tokenizer tokens(text);
    Token token;

    // Up to the document element.
    for (;;) {
        if (!tokens.next(pos, token))
            return false;
        pos = token.end;
        if (token.kind == Kind::Start)
            break;
        // Before the document element, only white-space text, comments and processing instructions
        // may come.
        if (token.kind == Kind::Text && onlySpace(text.substr(size_t(token.begin), size_t(token.end - token.begin))))
            continue;
        if (token.kind != Kind::Comment && token.kind != Kind::Pi)
            return false;
    }

    // Up to its first child element named list.
    for (int depth = 0;;) {
        if (!tokens.next(pos, token))
            return false;
        pos = token.end;
        // Only a list directly under the document element counts. depth counts the elements opened
        // since, so a list nested deeper is passed over.
        if (depth == 0 && token.name == "list" && (token.kind == Kind::Start || token.kind == Kind::Empty)) {
            if (token.kind == Kind::Empty)
                return true;
            break;
        }
        if (token.kind == Kind::Start)
            ++depth;
        else if (token.kind == Kind::End && --depth < 0)
            return false; // no list: it is made when the file is parsed as a whole
    }
    layout.contentBegin = pos;

    // The list's children, up to its end tag.
    qsizetype childBegin = 0;
    // While depth is above zero, tokens belong to the current child element, whose range closes at
    // the end tag that brings depth back to zero. For example, <r><a/></r> gives one range from
    // <r> through </r>.
    for (int depth = 0;;) {
        if (!tokens.next(pos, token) || isDeclaration(token))
            return false;
        pos = token.end;
        if (depth > 0) {
            if (token.kind == Kind::Start)
                ++depth;
            else if (token.kind == Kind::End && --depth == 0)
                layout.children.emplace_back(childBegin, token.end);
            continue;
        }
        switch (token.kind) {
        case Kind::Text:
            if (!onlySpace(text.substr(size_t(token.begin), size_t(token.end - token.begin))))
                layout.children.emplace_back(token.begin, token.end);
            break;
        case Kind::Start:
            childBegin = token.begin;
            depth = 1;
            break;
        case Kind::End:
            // An end tag at depth zero closes the list, and contentEnd is where that tag begins.
            layout.contentEnd = token.begin;
            return true;
        default:
            // Empty elements, comments, processing instructions and CDATA at this level are
            // children on their own.
            layout.children.emplace_back(token.begin, token.end);
            break;
        }
    }
}
