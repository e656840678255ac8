#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CGeneralProfile;

// Who gets recorded: a rule per contact, kept in the contactrules setting as one line per
// contact, "handle=always", "handle=never" or "handle=ask", the lines separated by line breaks.
// A handle may hold ":" and "+" but never "=". A line that cannot be understood (an unknown
// word, no handle, a second "=") counts as no rule; it is kept as it is and written back in
// its place, so a later version's rules or a hand edit survive the options dialog.
//
// Handles are compared ignoring case, as Skype does.
class ContactRules {
public:
    enum class Rule { Follow, Always, Never, Ask }; // Follow: no rule, the automatic recording setting decides
    enum class Decision { Record, Skip, Ask };

    static ContactRules parse(const QString& text);
    QString toText() const;

    // The first rule given for the handle; Follow when there is none.
    Rule ruleFor(const QString& handle) const;
    // Replaces the handle's rule; Follow removes it. Unreadable lines stay as they are.
    void setRule(const QString& handle, Rule rule);
    // The handles that have a rule, in the order of their lines.
    QStringList handles() const;
    bool hasRules() const { return !handles().isEmpty(); }

    // Whether a call with these partners is recorded when it reaches the in-progress state:
    // "never" for any partner wins, then "always" for any, then "ask" for any; without a rule
    // for any partner, automatic recording (rectype) decides.
    Decision decide(const QStringList& partners, bool rectype) const;
    // The same from the settings as they stand now.
    static Decision decideForCall(const QStringList& partners, const CGeneralProfile& profile);

    static QString ruleWord(Rule rule);
    // A handle that a rule line can hold: not empty, no blank, no "=" and no ",".
    static bool isValidHandle(const QString& handle);

private:
    struct Line {
        QString text;   // as read, for a line that is not understood
        QString handle; // empty for such a line
        Rule rule = Rule::Follow;
    };

    static Line parseLine(const QString& text);
    static Line ruleLine(const QString& handle, Rule rule);

    QList<Line> m_lines;
};
