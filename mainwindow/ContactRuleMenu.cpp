/*
 * Builds the tray menu lines that show and change the recording rule of the current call's
 * partner, and applies the line the user picks. Both items() and apply() look up the partner
 * through currentPartner() at the moment they run, so the menu and the change act on the same
 * earliest active call. Rules are parsed from the profile's contactrules text each time and, on a
 * change, written back as text and saved.
 */
#include "mainwindow/ContactRuleMenu.h"

#include "recording/ContactRules.h"
#include "settings/CGeneralProfile.h"
#include "skype/SkypeLink.h"

namespace ContactRuleMenu {

namespace {
// A name with "&" would otherwise lose it to the menu's accelerator marks.
QString menuName(const QString& handle)
{
    QString name = SkypeLink::LinkInstance().contactDirectory().FullNameOf(handle);
    if (name.isEmpty())
        name = handle;
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
} // namespace

QString currentPartner()
{
    if (!SkypeLink::HasInstance())
        return QString();
    const CallTable& calls = SkypeLink::LinkInstance().callTable();
    const CallTable::ActiveCall call = calls.EarliestActiveCall();
    if (call.callId.isEmpty())
        return QString();
    // When the active call carries no partner of its own, the call table is asked for it by call
    // id.
    const QString partner = call.partner.isEmpty() ? calls.PartnerOf(call.callId) : call.partner;
    // A conference partner list names several; the first stands for the call.
    return partner.section(QLatin1Char(','), 0, 0).trimmed();
}

QList<TrayMenuItem> items()
{
    const QString partner = currentPartner();
    if (!ContactRules::isValidHandle(partner))
        return {};
    const QString name = menuName(partner);
    // The rule is read fresh from the saved settings each time the menu is built, so the check
    // mark follows the last apply().
    const ContactRules::Rule rule = ContactRules::parse(CGeneralProfile::Instance().contactrules).ruleFor(partner);
    using Rule = ContactRules::Rule;
    return {
        {},
        {RuleFollow, QStringLiteral("Follow Auto Recording for ") + name, rule == Rule::Follow},
        {RuleAlways, QStringLiteral("Always Record ") + name, rule == Rule::Always},
        {RuleNever, QStringLiteral("Never Record ") + name, rule == Rule::Never},
        {RuleAsk, QStringLiteral("Ask Before Recording ") + name, rule == Rule::Ask},
    };
}

bool isRuleCommand(int command)
{
    // The four commands are consecutive values, 32779 to 32782; a command outside them changes
    // nothing.
    return command >= RuleFollow && command <= RuleAsk;
}

void apply(int command)
{
    const QString partner = currentPartner();
    if (!isRuleCommand(command) || !ContactRules::isValidHandle(partner))
        return;
    CGeneralProfile& profile = CGeneralProfile::Instance();
    ContactRules rules = ContactRules::parse(profile.contactrules);
    // The rule is found by position: RuleNever (32781) minus RuleFollow (32779) gives 2, the third
    // rule.
    rules.setRule(partner, static_cast<ContactRules::Rule>(command - RuleFollow));
    profile.contactrules = rules.toText();
    profile.setModified();
    profile.Save();
}

} // namespace ContactRuleMenu
