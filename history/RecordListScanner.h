#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <utility>
#include <vector>

// Where the record list of a record.xml lies in the file's bytes, so that each record can be
// parsed on its own instead of the whole file at once.
struct RecordListLayout {
    // The bytes of the list's content: from behind <list ...> to the start of </list>. Both are
    // -1 when the list is written as an empty element, <list/>.
    qsizetype contentBegin = -1;
    qsizetype contentEnd = -1;
    // Each child node of the list as a byte range [first, second): elements, comments,
    // processing instructions, CDATA sections and text that is not only white space.
    std::vector<std::pair<qsizetype, qsizetype>> children;
};

// Finds the first "list" element under the document element of an XML text and the extent of
// each of its child nodes, with no more than a tokenizer: markup is found by its angle
// brackets, quoted attribute values are passed over. It checks no more than that; the pieces
// are parsed afterwards. Anything outside the plain shape of a record.xml (a document type, a
// text in another encoding, no list, a cut-off file) makes it give up, and the caller parses
// the file as a whole instead.
class RecordListScanner {
public:
    static bool scan(const QByteArray& bytes, RecordListLayout& layout);
};
