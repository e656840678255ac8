/*
 * An options page that lists contacts, each with a rule chooser, under a search field, above a
 * line for adding handles and the notice setting. Rows come from the contact directory and from
 * every handle named in the profile's contactrules text. Each chooser writes through storeRule,
 * which parses contactrules, sets the one rule and writes the text back. The notice checkbox and
 * text are bound to the profile, and the checkbox enables the text field.
 */
#include "settings/CDlgContactSettings.h"

#include "recording/ContactRules.h"
#include "settings/CGeneralProfile.h"
#include "settings/LimitedTextEdit.h"
#include "skype/ContactDirectory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CDlgContactSettings::CDlgContactSettings(CGeneralProfile& profile, const ContactDirectory* contacts, QWidget* parent)
    : COptionsPage(profile, QStringLiteral("Contacts"), parent)
{
    auto* layout = new QVBoxLayout(this);
    createList(layout, contacts);
    createAddLine(layout);
    layout->addSpacing(8);
    createNotice(layout);
}

QStringList CDlgContactSettings::ruleTexts()
{
    // The order must follow ContactRules::Rule, because a combo index is cast straight to a rule
    // and back; reordering these texts would change stored rules.
    return {QStringLiteral("Follow automatic recording"), QStringLiteral("Always record"),
            QStringLiteral("Never record"), QStringLiteral("Ask")};
}

void CDlgContactSettings::createList(QBoxLayout* layout, const ContactDirectory* contacts)
{
    m_search = new QLineEdit(this);
    m_search->setObjectName(controlName(SearchField));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &CDlgContactSettings::filter);
    layout->addWidget(m_search);

    m_list = new QTableWidget(0, 3, this);
    m_list->setObjectName(controlName(ContactList));
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Skype Name"), QStringLiteral("Recording")});
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells cannot be edited; a rule changes only through its combo box.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSectionResizeMode(RuleColumn, QHeaderView::ResizeToContents);
    m_list->setMinimumHeight(160);
    // With no directory, only handles that already have a rule are listed.
    if (contacts) {
        for (const ContactDirectory::Contact& contact : contacts->Contacts())
            addRow(contact.handle, contact.fullName);
    }
    // Handles with a rule that Skype has not listed (yet).
    for (const QString& handle : ContactRules::parse(m_profile.contactrules).handles())
        addRow(handle, QString());
    layout->addWidget(m_list, 1);
}

void CDlgContactSettings::createAddLine(QBoxLayout* layout)
{
    auto* line = new QHBoxLayout;
    m_addField = new QLineEdit(this);
    m_addField->setObjectName(controlName(AddHandleField));
    m_addField->setPlaceholderText(QStringLiteral("Skype Name"));
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(controlName(AddButton));
    connect(add, &QPushButton::clicked, this, &CDlgContactSettings::addHandleByHand);
    connect(m_addField, &QLineEdit::returnPressed, this, &CDlgContactSettings::addHandleByHand);
    line->addWidget(new QLabel(QStringLiteral("Add a contact:"), this));
    line->addWidget(m_addField, 1);
    line->addWidget(add);
    layout->addLayout(line);
}

void CDlgContactSettings::createNotice(QBoxLayout* layout)
{
    QCheckBox* notice = addCheckBox(layout, RecNotice, QStringLiteral("Tell the other side when a call is recorded"),
                                    m_profile.recnotice);
    m_noticeText = new LimitedTextEdit(this);
    m_noticeText->setObjectName(controlName(NoticeText));
    m_noticeText->setTabChangesFocus(true);
    m_noticeText->setPlainText(m_profile.noticetxt);
    // Caps what can be typed at noticeTextLimit characters.
    m_noticeText->setMaxLength(noticeTextLimit);
    m_noticeText->setMaximumHeight(60);
    // Enabled state follows the checkbox, but the text is kept in the profile either way.
    m_noticeText->setEnabled(m_profile.recnotice);
    connect(m_noticeText, &QPlainTextEdit::textChanged, this,
            [this] { m_profile.noticetxt = m_noticeText->toPlainText(); });
    connect(notice, &QCheckBox::toggled, m_noticeText, &QWidget::setEnabled);
    layout->addWidget(m_noticeText);
}

// A handle already listed keeps its row.
int CDlgContactSettings::addRow(const QString& handle, const QString& fullName)
{
    const int existing = rowOf(handle);
    if (existing >= 0) {
        // A directory name replaces the row's text, while an empty name leaves the existing text.
        if (!fullName.isEmpty())
            m_list->item(existing, NameColumn)->setText(fullName);
        return existing;
    }
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    // With no full name the handle fills the name column, so the row never shows blank.
    m_list->setItem(row, NameColumn, new QTableWidgetItem(fullName.isEmpty() ? handle : fullName));
    m_list->setItem(row, HandleColumn, new QTableWidgetItem(handle));
    auto* rule = new QComboBox(m_list);
    rule->addItems(ruleTexts());
    rule->setCurrentIndex(int(ContactRules::parse(m_profile.contactrules).ruleFor(handle)));
    // The handle is copied into the lambda. storeRule reparses the profile text on each change, so
    // rules set in other rows are kept.
    connect(rule, &QComboBox::currentIndexChanged, this, [this, handle](int index) { storeRule(handle, index); });
    m_list->setCellWidget(row, RuleColumn, rule);
    return row;
}

int CDlgContactSettings::rowOf(const QString& handle) const
{
    for (int row = 0; row < m_list->rowCount(); ++row) {
        // A linear scan ignoring case, so "Alice" and "alice" share one row.
        if (m_list->item(row, HandleColumn)->text().compare(handle, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

QComboBox* CDlgContactSettings::ruleBox(int row) const
{
    // Null when the row has no combo box.
    return qobject_cast<QComboBox*>(m_list->cellWidget(row, RuleColumn));
}

// A handle no rule line could hold is refused; the field keeps it for correcting.
void CDlgContactSettings::addHandleByHand()
{
    const QString handle = m_addField->text().trimmed();
    if (!ContactRules::isValidHandle(handle))
        return;
    const int row = addRow(handle, QString());
    m_addField->clear();
    // Clearing the search emits textChanged, so filter shows every row again before the new row is
    // selected and scrolled to.
    m_search->clear();
    m_list->selectRow(row);
    m_list->scrollToItem(m_list->item(row, NameColumn));
}

void CDlgContactSettings::filter(const QString& text)
{
    // An empty search matches every row, since any text contains the empty string.
    const QString wanted = text.trimmed();
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const bool shown = m_list->item(row, NameColumn)->text().contains(wanted, Qt::CaseInsensitive) ||
                           m_list->item(row, HandleColumn)->text().contains(wanted, Qt::CaseInsensitive);
        m_list->setRowHidden(row, !shown);
    }
}

void CDlgContactSettings::storeRule(const QString& handle, int rule)
{
    ContactRules rules = ContactRules::parse(m_profile.contactrules);
    // The combo index becomes the rule directly, which relies on ruleTexts following the order of
    // ContactRules::Rule.
    rules.setRule(handle, static_cast<ContactRules::Rule>(rule));
    m_profile.contactrules = rules.toText();
}
