#pragma once

#include "settings/COptionsPage.h"

class ContactDirectory;
class LimitedTextEdit;
class QComboBox;
class QLineEdit;
class QTableWidget;

// The "Contacts" page: who gets recorded. Lists the contacts Skype named (the friends, with their
// full names) and the handles that have a rule, each with its rule: follow the automatic
// recording setting (no rule), always, never, or ask. A search field narrows the list; a handle
// that is not listed can be added by hand. Below: whether the partners are told when a recording
// starts (recnotice) and with what text (noticetxt).
//
// A rule changed here is written into contactrules at once; lines of it the program does not
// understand are kept as they are.
class CDlgContactSettings : public COptionsPage {
    Q_OBJECT

public:
    enum ControlId {
        SearchField = 1090,
        ContactList = 1091,
        AddHandleField = 1092,
        AddButton = 1093,
        RecNotice = 1094,  // recnotice
        NoticeText = 1095, // noticetxt
    };
    enum Column { NameColumn, HandleColumn, RuleColumn };
    static constexpr int noticeTextLimit = 512;

    // contacts: the Skype link's directory, or none when there is no link.
    CDlgContactSettings(CGeneralProfile& profile, const ContactDirectory* contacts, QWidget* parent = nullptr);

    // The texts of the rule choices, in the order of ContactRules::Rule.
    static QStringList ruleTexts();
    QTableWidget* contactList() const { return m_list; }
    // The row of the handle (case ignored), or -1.
    int rowOf(const QString& handle) const;
    QComboBox* ruleBox(int row) const;

private:
    void createList(QBoxLayout* layout, const ContactDirectory* contacts);
    void createAddLine(QBoxLayout* layout);
    void createNotice(QBoxLayout* layout);
    int addRow(const QString& handle, const QString& fullName);
    void addHandleByHand();
    void filter(const QString& text);
    void storeRule(const QString& handle, int rule);

    QLineEdit* m_search = nullptr;
    QTableWidget* m_list = nullptr;
    QLineEdit* m_addField = nullptr;
    LimitedTextEdit* m_noticeText = nullptr;
};
