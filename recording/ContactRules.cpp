/*
 * Holds per-contact recording rules as a list of text lines. Each line keeps its original text
 * and, when it parses as handle=always, never or ask, also its handle and rule. parse and toText
 * round-trip the lines as written, unparsed ones included. setRule edits the list, ruleFor looks
 * up a handle case-insensitively, and decide turns the partners' rules and the auto-recording flag
 * into a decision.
 */
#include "recording/ContactRules.h"

#include "settings/CGeneralProfile.h"

#include <optional>

namespace {

std::optional<ContactRules::Rule> ruleOfWord(const QString& word)
{
    // Callers lowercase the word first, so "Always" or "NEVER" also match.
    if (word == QLatin1String("always"))
        return ContactRules::Rule::Always;
    if (word == QLatin1String("never"))
        return ContactRules::Rule::Never;
    if (word == QLatin1String("ask"))
        return ContactRules::Rule::Ask;
    return std::nullopt;
}

bool anyPartnerHas(const ContactRules& rules, const QStringList& partners, ContactRules::Rule rule)
{
    for (const QString& partner : partners) {
        if (rules.ruleFor(partner) == rule)
            return true;
    }
    return false;
}

} // namespace

ContactRules ContactRules::parse(const QString& text)
{
    ContactRules rules;
    // Lines that do not parse are kept with an empty handle, so toText writes them back unchanged,
    // while ruleFor, setRule and handles skip them.
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        // Lines that say nothing are not worth keeping.
        if (!piece.trimmed().isEmpty())
            rules.m_lines.append(parseLine(piece));
    }
    return rules;
}

ContactRules::Line ContactRules::parseLine(const QString& text)
{
    Line line;
    line.text = text;
    const QStringList parts = text.split(QLatin1Char('='));
    // A second '=' makes more than two parts, so "a=b=always" is kept as text only.
    if (parts.size() != 2)
        return line;
    const QString handle = parts[0].trimmed();
    const std::optional<Rule> rule = ruleOfWord(parts[1].trimmed().toLower());
    if (!rule || !isValidHandle(handle))
        return line;
    line.handle = handle;
    line.rule = *rule;
    return line;
}

ContactRules::Line ContactRules::ruleLine(const QString& handle, Rule rule)
{
    Line line;
    line.handle = handle;
    line.rule = rule;
    line.text = handle + QLatin1Char('=') + ruleWord(rule);
    return line;
}

QString ContactRules::toText() const
{
    QStringList lines;
    for (const Line& line : m_lines)
        lines.append(line.text);
    return lines.join(QLatin1Char('\n'));
}

ContactRules::Rule ContactRules::ruleFor(const QString& handle) const
{
    const QString wanted = handle.trimmed();
    for (const Line& line : m_lines) {
        // The first matching line wins; a handle with no line gets Follow, which leaves the choice
        // to the auto-recording flag in decide.
        if (!line.handle.isEmpty() && line.handle.compare(wanted, Qt::CaseInsensitive) == 0)
            return line.rule;
    }
    return Rule::Follow;
}

// The first line of the handle takes the new rule, so the rules keep their order; any later
// line of the same handle goes, so the rule read back is the one set.
void ContactRules::setRule(const QString& handle, Rule rule)
{
    const QString name = handle.trimmed();
    if (!isValidHandle(name))
        return;
    bool placed = false;
    for (auto line = m_lines.begin(); line != m_lines.end();) {
        if (line->handle.isEmpty() || line->handle.compare(name, Qt::CaseInsensitive) != 0) {
            ++line;
            continue;
        }
        // Follow removes every line of the handle, since having no line already means Follow.
        if (placed || rule == Rule::Follow) {
            line = m_lines.erase(line);
            continue;
        }
        *line = ruleLine(line->handle, rule);
        placed = true;
        ++line;
    }
    // A new handle is appended trimmed at the end; an existing one keeps the spelling of its first
    // line, e.g. setting "bob" to always over a line "Bob=ask" writes "Bob=always".
    if (!placed && rule != Rule::Follow)
        m_lines.append(ruleLine(name, rule));
}

QStringList ContactRules::handles() const
{
    QStringList result;
    for (const Line& line : m_lines) {
        // Handles that differ only in case are listed once, in the spelling met first.
        if (!line.handle.isEmpty() && !result.contains(line.handle, Qt::CaseInsensitive))
            result.append(line.handle);
    }
    return result;
}

ContactRules::Decision ContactRules::decide(const QStringList& partners, bool rectype) const
{
    // Never outranks Always and Always outranks Ask across all partners: one partner set to never
    // skips the call even if another partner is set to always.
    if (anyPartnerHas(*this, partners, Rule::Never))
        return Decision::Skip;
    if (anyPartnerHas(*this, partners, Rule::Always))
        return Decision::Record;
    if (anyPartnerHas(*this, partners, Rule::Ask))
        return Decision::Ask;
    // When no partner has a rule, or the partner list is empty, the auto-recording flag decides.
    return rectype ? Decision::Record : Decision::Skip;
}

ContactRules::Decision ContactRules::decideForCall(const QStringList& partners, const CGeneralProfile& profile)
{
    // The rules are parsed anew from the profile's text on every call.
    return parse(profile.contactrules).decide(partners, profile.rectype);
}

QString ContactRules::ruleWord(Rule rule)
{
    switch (rule) {
    case Rule::Always:
        return QStringLiteral("always");
    case Rule::Never:
        return QStringLiteral("never");
    case Rule::Ask:
        return QStringLiteral("ask");
    case Rule::Follow:
        break;
    }
    return QString();
}

bool ContactRules::isValidHandle(const QString& handle)
{
    if (handle.isEmpty())
        return false;
    for (const QChar c : handle) {
        // '=' would split the line when it is parsed again and whitespace would be trimmed away,
        // so handles with these characters are refused; ',' is refused as well.
        if (c.isSpace() || c == QLatin1Char('=') || c == QLatin1Char(','))
            return false;
    }
    return true;
}
