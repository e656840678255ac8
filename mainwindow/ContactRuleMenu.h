#pragma once

#include "mainwindow/TrayIcon.h"

#include <QList>
#include <QString>

// The tray menu's lines for the partner of the current call: the partner's recording rule,
// checked, and the other rules to switch to. Switching stores the rule at once; it decides the
// next time one of the contact's calls reaches the in-progress state.
namespace ContactRuleMenu {

// The commands, one per rule, in the order of ContactRules::Rule.
enum Command {
    RuleFollow = 32779,
    RuleAlways = 32780,
    RuleNever = 32781,
    RuleAsk = 32782,
};

// The partner of the earliest active call; empty when there is no call or its partner is not
// known.
QString currentPartner();
// Nothing when there is no current partner; otherwise a separator and the four rule lines.
QList<TrayMenuItem> items();
bool isRuleCommand(int command);
// Gives the current partner the command's rule and saves the settings.
void apply(int command);

} // namespace ContactRuleMenu
