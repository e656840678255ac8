/*
 * Tests the options dialog and its pages through simulated mouse clicks and key presses, finding
 * controls by the object names COptionsPage::controlName gives their ids. Most checks compare two
 * views of a setting. currentSetting reads the CGeneralProfile singleton the pages change at once,
 * while storedSetting loads a new profile from storage as the next start would. storeSetting
 * writes a value into storage before the dialog is opened. The shown behaviour: a change is in
 * memory immediately and stored only by Apply, and opening the dialog loads the stored values
 * again. init and cleanup give each test a fresh environment and destroy the profile singleton, so
 * every test starts from its own storage.
 */
#include "settings/AutostartEntry.h"
#include "settings/CDlgAdvanceSettings.h"
#include "settings/CDlgChatReplySettings.h"
#include "settings/CDlgContactSettings.h"
#include "settings/CDlgGeneralSettings.h"
#include "settings/CDlgOptions.h"
#include "settings/CDlgRecordingSettings.h"
#include "settings/CGeneralProfile.h"
#include "settings/COptionsPage.h"
#include "settings/SelectFolder.h"
#include "skype/ContactDirectory.h"
#include "support/RecordingShell.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Maps each setting name to its field. A name not in the map yields an invalid QVariant, which
// never compares equal to a valid expected value, so a misspelt name fails its check.
QVariant settingValue(const CGeneralProfile& p, const QString& name)
{
    const QMap<QString, QVariant> values = {{"autostart", p.autostart},
                                            {"notifycov", p.notifycov},
                                            {"notifyfinish", p.notifyfinish},
                                            {"notifyhistory", p.notifyhistory},
                                            {"starthide", p.starthide},
                                            {"rectype", p.rectype},
                                            {"recside", p.recside},
                                            {"sfolder", p.sfolder},
                                            {"amode", p.amode},
                                            {"abitrate", p.abitrate},
                                            {"asample", p.asample},
                                            {"chatreply", p.chatreply},
                                            {"onlinereply", p.onlinereply},
                                            {"notonlinereply", p.notonlinereply},
                                            {"replytxt", p.replytxt},
                                            {"contactrules", p.contactrules},
                                            {"recnotice", p.recnotice},
                                            {"noticetxt", p.noticetxt},
                                            {"soundcalls", p.soundcalls},
                                            {"callapps", p.callapps}};
    return values.value(name);
}

// A setting as the next start of the program reads it.
QVariant storedSetting(const QString& name)
{
    // A separate profile rather than the singleton, so values changed in memory cannot leak into
    // what is read back from storage.
    CGeneralProfile stored;
    stored.Load();
    return settingValue(stored, name);
}

// A setting in memory, as the rest of the program sees it now.
QVariant currentSetting(const QString& name)
{
    return settingValue(CGeneralProfile::Instance(), name);
}

// Stores a setting as an earlier run of the program would have.
void storeSetting(const QString& name, const QVariant& value)
{
    // The write depends on the value's type. A bool goes through writeFlag, an int through
    // writeNumber, and anything else as text; for example, QVariant(2) is stored as a number and a
    // QString as text, all under basePath() + "config".
    CRegisterAccess access;
    const QString key = access.basePath() + QStringLiteral("config");
    if (value.typeId() == QMetaType::Bool)
        access.writeFlag(key, name, value.toBool());
    else if (value.typeId() == QMetaType::Int)
        access.writeNumber(key, name, value.toInt());
    else
        access.writeText(key, name, value.toString());
}

template <typename T> T* control(QWidget* parent, int id)
{
    // findChild searches all descendants, so a dialog-level lookup also reaches controls inside
    // pages.
    return parent->findChild<T*>(COptionsPage::controlName(id));
}

// Clicks a check box or radio button on its indicator, a push button in its middle.
void click(QAbstractButton* button)
{
    QVERIFY(button);
    // A QPoint() position makes QTest click the widget's centre. Check boxes and radio buttons are
    // clicked 6 px from the left at mid-height instead, where the indicator is.
    const bool indicator = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, indicator ? QPoint(6, button->height() / 2) : QPoint());
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<CDlgOptions> m_dialog;

    CDlgOptions* openDialog()
    {
        // Each call makes a new dialog; assigning to m_dialog destroys the previous one.
        m_dialog = std::make_unique<CDlgOptions>();
        m_dialog->show();
        return m_dialog.get();
    }

    // Brings a page up by clicking its tab.
    QWidget* showPage(int index)
    {
        QTabBar* bar = m_dialog->tabControl()->tabBar();
        // The page is brought up through the tab bar, as a user would. The page the tab widget
        // then shows is returned.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        return m_dialog->tabControl()->currentWidget();
    }

    template <typename T> T* pageControl(int page, int id) { return control<T>(showPage(page), id); }

    void press(int buttonId)
    {
        auto* button = control<QPushButton>(m_dialog.get(), buttonId);
        QVERIFY(button);
        click(button);
        // The check that the dialog is hidden means press only suits buttons that end the dialog.
        QVERIFY(!m_dialog->isVisible());
    }

    QPlainTextEdit* replyText()
    {
        return pageControl<QPlainTextEdit>(CDlgOptions::ChatReplyPage, CDlgChatReplySettings::ReplyText);
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        // The profile singleton left by an earlier test is destroyed, so this test's profile is
        // created from this environment's storage.
        CGeneralProfile::DestroyInstance();
    }

    void cleanup()
    {
        // The dialog goes before the profile it works on, and the environment last.
        m_dialog.reset();
        CGeneralProfile::DestroyInstance();
        m_env.reset();
    }

    // As on a fixed-width tab control: every tab as wide as the one with the longest label.
    void tabsAreEquallyWide()
    {
        openDialog();
        const QTabBar* bar = m_dialog->tabControl()->tabBar();
        // The test takes "Call Recording" as the longest label; every tab must be wider than that
        // text.
        QCOMPARE(bar->count(), 5);
        const int width = bar->tabRect(0).width();
        QVERIFY(width > bar->fontMetrics().horizontalAdvance(QStringLiteral("Call Recording")));
        for (int index = 1; index < bar->count(); ++index)
            QCOMPARE(bar->tabRect(index).width(), width);
    }

    void tabsShowTheirPages()
    {
        openDialog();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Options"));
        QTabWidget* tabs = m_dialog->tabControl();
        QCOMPARE(tabs->objectName(), COptionsPage::controlName(CDlgOptions::TabControl));
        const QStringList labels = {"General", "Call Recording", "MP3 Quality", "Chat Reply", "Contacts"};
        const QStringList captions = {"General", "Call Recording", "Advanced Settings", "Chat", "Contacts"};
        QCOMPARE(tabs->count(), labels.size());
        QCOMPARE(tabs->currentIndex(), int(CDlgOptions::GeneralPage));
        QVERIFY(qobject_cast<CDlgGeneralSettings*>(tabs->widget(CDlgOptions::GeneralPage)));
        QVERIFY(qobject_cast<CDlgRecordingSettings*>(tabs->widget(CDlgOptions::RecordingPage)));
        QVERIFY(qobject_cast<CDlgAdvanceSettings*>(tabs->widget(CDlgOptions::QualityPage)));
        QVERIFY(qobject_cast<CDlgChatReplySettings*>(tabs->widget(CDlgOptions::ChatReplyPage)));
        QVERIFY(qobject_cast<CDlgContactSettings*>(tabs->widget(CDlgOptions::ContactsPage)));

        // Pages are visited out of order so that each switch leaves a different page. After each
        // one, only the chosen page may be visible.
        for (int index : {3, 4, 1, 2, 0}) {
            QWidget* page = showPage(index);
            QCOMPARE(tabs->tabText(index), labels[index]);
            QCOMPARE(page->windowTitle(), captions[index]);
            for (int other = 0; other < tabs->count(); ++other)
                QCOMPARE(tabs->widget(other)->isVisible(), other == index);
        }

        auto* apply = control<QPushButton>(m_dialog.get(), CDlgOptions::ApplyButton);
        auto* cancel = control<QPushButton>(m_dialog.get(), CDlgOptions::CancelButton);
        QVERIFY(apply && cancel);
        QCOMPARE(apply->text(), QStringLiteral("Apply"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // As the default button, Apply is what Enter triggers outside the reply text.
        QVERIFY(apply->isDefault());
    }

    // The dialog takes the size its largest page and its whole tab strip need, in the desktop's
    // font or a larger one, and cannot be resized or maximised.
    void fixedSizeFitsEveryPage_data()
    {
        // 0 keeps the application's font, any other value is a pixel size.
        QTest::addColumn<int>("fontPixels"); // 0: the default font

        QTest::newRow("default font") << 0;
        QTest::newRow("large font") << 22;
    }

    void fixedSizeFitsEveryPage()
    {
        QFETCH(int, fontPixels);

        const QFont defaultFont = QApplication::font();
        QFont font = defaultFont;
        if (fontPixels)
            font.setPixelSize(fontPixels);
        // The font is set before the dialog is made so its layout is computed with it; the
        // original is put back at the end.
        QApplication::setFont(font);
        openDialog();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        // Equal minimum and maximum sizes fix the dialog's size.
        QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
        QCOMPARE(m_dialog->size(), m_dialog->minimumSize());
        QVERIFY(!(m_dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
        QTabWidget* tabs = m_dialog->tabControl();
        const QTabBar* bar = tabs->tabBar();
        for (int index = 0; index < tabs->count(); ++index) {
            // Every tab lies wholly inside the bar, so the strip is neither cut off nor scrolled.
            QVERIFY2(bar->rect().contains(bar->tabRect(index)), qPrintable(tabs->tabText(index)));
            QWidget* page = showPage(index);
            QVERIFY2(page->width() >= page->sizeHint().width() && page->height() >= page->sizeHint().height(),
                     qPrintable(tabs->tabText(index)));
            // Only direct, visible children are checked against the page's rectangle.
            for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isVisible())
                    QVERIFY2(page->rect().contains(child->geometry()), qPrintable(child->objectName()));
        }
        m_dialog.reset();
        QApplication::setFont(defaultFont);
    }

    // Cancel leaves the clicked values in memory: hide at start on, my side (1), 256 kbit/s (index
    // 5) and the longer reply text. Opening the dialog again replaces them with the stored
    // defaults: off, both sides (0), index 1 and the original text.
    void openingDropsChangesOfACancelledRun()
    {
        openDialog();
        click(pageControl<QCheckBox>(CDlgOptions::GeneralPage, CDlgGeneralSettings::HideAtStart));
        click(pageControl<QRadioButton>(CDlgOptions::RecordingPage, CDlgRecordingSettings::MySide));
        click(pageControl<QRadioButton>(CDlgOptions::QualityPage, CDlgAdvanceSettings::Bitrate256));
        // The cursor is moved to the end so the typed words are appended to the default text.
        replyText()->moveCursor(QTextCursor::End);
        QTest::keyClicks(replyText(), QStringLiteral(" Later."));
        press(CDlgOptions::CancelButton);
        QCOMPARE(currentSetting("starthide"), QVariant(true));
        QCOMPARE(currentSetting("recside"), QVariant(1));
        QCOMPARE(currentSetting("abitrate"), QVariant(5));
        QCOMPARE(currentSetting("replytxt"), QVariant("/me is not available for chat. Later."));

        openDialog();
        QCOMPARE(currentSetting("starthide"), QVariant(false));
        QCOMPARE(currentSetting("recside"), QVariant(0));
        QCOMPARE(currentSetting("abitrate"), QVariant(1));
        QVERIFY(!pageControl<QCheckBox>(CDlgOptions::GeneralPage, CDlgGeneralSettings::HideAtStart)->isChecked());
        QVERIFY(pageControl<QRadioButton>(CDlgOptions::RecordingPage, CDlgRecordingSettings::BothSides)->isChecked());
        QVERIFY(pageControl<QRadioButton>(CDlgOptions::QualityPage, CDlgAdvanceSettings::Bitrate64)->isChecked());
        QCOMPARE(replyText()->toPlainText(), QStringLiteral("/me is not available for chat."));
    }

    // Each row stores a value, checks that its button is shown checked, clicks another button and
    // expects that button's value.
    void radioButtonStoresItsValue_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<int>("shown"); // the button of the value before
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QVariant>("after");

        using R = CDlgRecordingSettings;
        const int recording = CDlgOptions::RecordingPage;
        QTest::newRow("automatic") << recording << "rectype" << QVariant(false) << int(R::ManualRecord)
                                   << int(R::AutoRecord) << QVariant(true);
        QTest::newRow("manual") << recording << "rectype" << QVariant(true) << int(R::AutoRecord)
                                << int(R::ManualRecord) << QVariant(false);
        QTest::newRow("both sides") << recording << "recside" << QVariant(2) << int(R::RemoteSide) << int(R::BothSides)
                                    << QVariant(0);
        QTest::newRow("my side") << recording << "recside" << QVariant(0) << int(R::BothSides) << int(R::MySide)
                                 << QVariant(1);
        QTest::newRow("remote side") << recording << "recside" << QVariant(0) << int(R::BothSides) << int(R::RemoteSide)
                                     << QVariant(2);

        using A = CDlgAdvanceSettings;
        const int quality = CDlgOptions::QualityPage;
        QTest::newRow("mono") << quality << "amode" << QVariant(1) << int(A::Stereo) << int(A::Mono) << QVariant(0);
        QTest::newRow("stereo") << quality << "amode" << QVariant(2) << int(A::JointStereo) << int(A::Stereo)
                                << QVariant(1);
        QTest::newRow("joint stereo") << quality << "amode" << QVariant(0) << int(A::Mono) << int(A::JointStereo)
                                      << QVariant(2);
        // The ids follow the bitrate indexes 0 to 5. The value before is index 1, except in the
        // row for index 1 itself, which starts from 0 so the click always changes something. For
        // example, that row shows Bitrate32, clicks Bitrate64 and expects 1.
        const int bitrates[] = {A::Bitrate32, A::Bitrate64, A::Bitrate96, A::Bitrate128, A::Bitrate192, A::Bitrate256};
        for (int index = 0; index < 6; ++index) {
            const int before = index == 1 ? 0 : 1;
            // The row name is the bitrate the index stands for, as bitrateFromIndex gives it.
            QTest::addRow("%d kbit/s", CGeneralProfile::bitrateFromIndex(index))
                << quality << "abitrate" << QVariant(before) << bitrates[before] << bitrates[index] << QVariant(index);
        }
        const int rates[] = {A::SampleRate16000, A::SampleRate32000, A::SampleRate44100, A::SampleRate48000};
        for (int index = 0; index < 4; ++index) {
            // The same scheme as the bitrates: the value before is index 3, or 0 in the row for
            // index 3.
            const int before = index == 3 ? 0 : 3;
            QTest::addRow("%d Hz", CGeneralProfile::sampleRateFromIndex(index))
                << quality << "asample" << QVariant(before) << rates[before] << rates[index] << QVariant(index);
        }
    }

    void radioButtonStoresItsValue()
    {
        QFETCH(int, page);
        QFETCH(QString, setting);
        QFETCH(QVariant, before);
        QFETCH(int, shown);
        QFETCH(int, clicked);
        QFETCH(QVariant, after);

        // Stored before the dialog opens, so the page shows it.
        storeSetting(setting, before);
        openDialog();
        auto* shownButton = pageControl<QRadioButton>(page, shown);
        auto* button = pageControl<QRadioButton>(page, clicked);
        QVERIFY(shownButton && button);
        QVERIFY(shownButton->isChecked());

        click(button);
        QVERIFY(button->isChecked());
        QVERIFY(!shownButton->isChecked());
        // The click changes the setting in memory at once, while storage keeps the old value until
        // Apply.
        QCOMPARE(currentSetting(setting), after);
        QCOMPARE(storedSetting(setting), before);

        press(CDlgOptions::ApplyButton);
        // Apply ends the dialog as accepted.
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(storedSetting(setting), after);
    }

    void checkBoxStoresItsState_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("setting");

        using G = CDlgGeneralSettings;
        const int general = CDlgOptions::GeneralPage;
        QTest::newRow("autostart") << general << int(G::StartWithSession) << "autostart";
        QTest::newRow("notifycov") << general << int(G::FrontOnConversation) << "notifycov";
        QTest::newRow("notifyfinish") << general << int(G::FrontOnFinish) << "notifyfinish";
        QTest::newRow("notifyhistory") << general << int(G::HistoryOnFinish) << "notifyhistory";
        QTest::newRow("starthide") << general << int(G::HideAtStart) << "starthide";

        QTest::newRow("soundcalls") << int(CDlgOptions::RecordingPage) << int(CDlgRecordingSettings::SoundCalls)
                                    << "soundcalls";

        using C = CDlgChatReplySettings;
        const int chat = CDlgOptions::ChatReplyPage;
        QTest::newRow("chatreply") << chat << int(C::ChatReply) << "chatreply";
        QTest::newRow("onlinereply") << chat << int(C::OnlineReply) << "onlinereply";
        QTest::newRow("notonlinereply") << chat << int(C::NotOnlineReply) << "notonlinereply";
    }

    void checkBoxStoresItsState()
    {
        QFETCH(int, page);
        QFETCH(int, id);
        QFETCH(QString, setting);

        // The state before is whatever storage holds in a fresh environment, so the test works for
        // a default of either value.
        const bool before = storedSetting(setting).toBool();
        openDialog();
        auto* box = pageControl<QCheckBox>(page, id);
        QVERIFY(box);
        QCOMPARE(box->isChecked(), before);

        click(box);
        QCOMPARE(box->isChecked(), !before);
        QCOMPARE(currentSetting(setting), QVariant(!before));
        QCOMPARE(storedSetting(setting), QVariant(before));

        press(CDlgOptions::ApplyButton);
        QCOMPARE(storedSetting(setting), QVariant(!before));
    }

    void applyCreatesAndRemovesTheAutostartEntry()
    {
        // In a fresh environment the autostart entry starts out missing.
        const AutostartEntry entry;
        QVERIFY(!entry.exists());

        openDialog();
        click(pageControl<QCheckBox>(CDlgOptions::GeneralPage, CDlgGeneralSettings::StartWithSession));
        press(CDlgOptions::ApplyButton);
        QVERIFY(entry.exists());
        QFile file(entry.location());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The entry names the running program, here the test executable, in its file-system
        // encoding.
        QVERIFY(file.readAll().contains(QFile::encodeName(QCoreApplication::applicationFilePath())));

        openDialog();
        auto* box = pageControl<QCheckBox>(CDlgOptions::GeneralPage, CDlgGeneralSettings::StartWithSession);
        QVERIFY(box->isChecked());
        click(box);
        press(CDlgOptions::ApplyButton);
        QVERIFY(!entry.exists());
        QCOMPARE(storedSetting("autostart"), QVariant(false));
    }

    void chatReplyBoxEnablesTheOtherControls()
    {
        // Stored as off so the page opens with the dependent controls disabled.
        storeSetting("chatreply", false);
        openDialog();
        QWidget* page = showPage(CDlgOptions::ChatReplyPage);
        auto* enable = control<QCheckBox>(page, CDlgChatReplySettings::ChatReply);
        const QList<QWidget*> dependants = {control<QCheckBox>(page, CDlgChatReplySettings::OnlineReply),
                                            control<QCheckBox>(page, CDlgChatReplySettings::NotOnlineReply),
                                            control<QPlainTextEdit>(page, CDlgChatReplySettings::ReplyText)};
        QVERIFY(enable && !dependants.contains(nullptr));
        QVERIFY(!enable->isChecked());

        // The first pass needs no click and checks the state as opened; the next two toggle the
        // box on and off.
        for (bool enabled : {false, true, false}) {
            if (enabled != enable->isChecked())
                click(enable);
            QVERIFY(enable->isEnabled());
            for (QWidget* dependant : dependants)
                QCOMPARE(dependant->isEnabled(), enabled);
            QCOMPARE(currentSetting("chatreply"), QVariant(enabled));
        }
    }

    // The list of call apps is edited as text and goes with the box that turns it on.
    void callAppsAreWrittenAsTypedAndFollowTheBox()
    {
        openDialog();
        QWidget* page = showPage(CDlgOptions::RecordingPage);
        auto* enable = control<QCheckBox>(page, CDlgRecordingSettings::SoundCalls);
        auto* apps = control<QPlainTextEdit>(page, CDlgRecordingSettings::CallApps);
        QVERIFY(enable && apps);
        QVERIFY(enable->isChecked());
        QCOMPARE(apps->toPlainText(), CGeneralProfile::defaultCallApps());
        // The default list begins with the Skype entries, one per line.
        QVERIFY(apps->toPlainText().startsWith("Skype\nskypeforlinux\n"));

        // Ctrl+End moves to the end of the text. Return there adds a line instead of applying,
        // since the dialog stays open.
        QTest::keyClick(apps, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(apps, Qt::Key_Return);
        QTest::keyClicks(apps, QStringLiteral("firefox"));
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(currentSetting("callapps"), QVariant(CGeneralProfile::defaultCallApps() + "\nfirefox"));
        click(enable);
        // Turning the box off disables the list but keeps its text, and Apply stores both.
        QVERIFY(!apps->isEnabled());
        press(CDlgOptions::ApplyButton);
        QCOMPARE(storedSetting("callapps"), QVariant(CGeneralProfile::defaultCallApps() + "\nfirefox"));
        QCOMPARE(storedSetting("soundcalls"), QVariant(false));
    }

    void replyTextIsWrittenAsTyped()
    {
        openDialog();
        QPlainTextEdit* text = replyText();
        // Ctrl+A then Delete empties the text, and the empty string is in memory at once.
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_Delete);
        QCOMPARE(currentSetting("replytxt"), QVariant(QString()));

        // Enter starts a new line here instead of applying the dialog.
        QTest::keyClicks(text, QStringLiteral("Busy"));
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, QStringLiteral("back soon"));
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(currentSetting("replytxt"), QVariant("Busy\nback soon"));
        QCOMPARE(storedSetting("replytxt"), QVariant("/me is not available for chat."));

        press(CDlgOptions::ApplyButton);
        QCOMPARE(storedSetting("replytxt"), QVariant("Busy\nback soon"));
    }

    void enterAppliesOutsideTheReplyText()
    {
        openDialog();
        auto* button = pageControl<QRadioButton>(CDlgOptions::RecordingPage, CDlgRecordingSettings::RemoteSide);
        click(button);
        // Return on a radio button triggers the default Apply button, which closes the dialog as
        // accepted and stores the side clicked.
        QTest::keyClick(button, Qt::Key_Return);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(storedSetting("recside"), QVariant(2));
    }

    void replyTextKeepsToTheLimit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("cursor");

        // The rows show a limit of 512 characters. With 500 stored and the cursor at 10, only 12
        // of 30 pasted characters fit, and the cursor ends after them at 22. Pasting over 10
        // selected characters frees 10 more, so 22 fit. A single free place cannot take the emoji,
        // which needs two UTF-16 units, so nothing is added. A stored text over the limit stays
        // whole: it cannot grow, a paste over 10 characters keeps 10, and Backspace still shortens
        // it.
        const QString full = QString(512, u'b');
        QTest::newRow("600 pasted into nothing")
            << QString() << 0 << 0 << QString(600, u'a') << true << QString(512, u'a') << 512;
        QTest::newRow("typed up to the limit")
            << QString(510, u'b') << 510 << 510 << "xyz" << false << QString(510, u'b') + "xy" << 512;
        QTest::newRow("typed at the limit") << full << 512 << 512 << "x" << false << full << 512;
        QTest::newRow("typed inside at the limit") << full << 100 << 100 << "x" << false << full << 100;
        QTest::newRow("pasted into the middle") << QString(500, u'b') << 10 << 10 << QString(30, u'c') << true
                                                << QString(10, u'b') + QString(12, u'c') + QString(490, u'b') << 22;
        QTest::newRow("pasted over a selection") << QString(500, u'b') << 490 << 500 << QString(30, u'c') << true
                                                 << QString(490, u'b') + QString(22, u'c') << 512;
        QTest::newRow("half a character is not kept")
            << QString(511, u'b') << 511 << 511 << QStringLiteral("\U0001F600") << true << QString(511, u'b') << 511;
        QTest::newRow("longer stored text stays whole")
            << QString(600, u'd') << 600 << 600 << "x" << false << QString(600, u'd') << 600;
        QTest::newRow("longer stored text does not grow by a paste")
            << QString(600, u'd') << 590 << 600 << QString(30, u'c') << true << QString(590, u'd') + QString(10, u'c')
            << 600;
        QTest::newRow("longer stored text can be shortened")
            << QString(600, u'd') << 600 << 600 << "\b" << false << QString(599, u'd') << 599;
    }

    void replyTextKeepsToTheLimit()
    {
        QFETCH(QString, stored);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, expected);
        QFETCH(int, cursor);

        storeSetting("replytxt", stored);
        openDialog();
        QPlainTextEdit* text = replyText();
        QCOMPARE(text->toPlainText(), stored);
        // Setting anchor and then position with KeepAnchor selects the range between them; when
        // the two are equal, there is only a cursor.
        QTextCursor selection = text->textCursor();
        selection.setPosition(anchor);
        selection.setPosition(position, QTextCursor::KeepAnchor);
        text->setTextCursor(selection);

        if (paste) {
            QGuiApplication::clipboard()->setText(input);
            QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(text, input);
        }
        QCOMPARE(text->toPlainText(), expected);
        QCOMPARE(text->textCursor().position(), cursor);
        // After the edit, nothing stays selected, whether the input was cut short or not.
        QVERIFY(!text->textCursor().hasSelection());
        QCOMPARE(currentSetting("replytxt"), QVariant(expected));
    }

    // A paste cut down to the limit is undone in one Ctrl+Z, in the editor and in memory alike.
    void cutPasteIsUndoneInOneStep()
    {
        openDialog();
        QPlainTextEdit* text = replyText();
        text->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText(QString(600, u'a'));
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text->toPlainText().size(), CDlgChatReplySettings::replyTextLimit);
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text->toPlainText(), QStringLiteral("/me is not available for chat."));
        QCOMPARE(currentSetting("replytxt"), QVariant("/me is not available for chat."));
    }

    void cancelledFolderPickerChangesNothing()
    {
        QStringList titles;
        QWidget* owner = nullptr;
        // For the rest of the test, the picker is replaced by this function. It records its parent
        // and title and returns an empty string, as a cancelled picker would.
        FolderPickerOverride picker([&](QWidget* parent, const QString& title) {
            owner = parent;
            titles << title;
            return QString();
        });
        // The default folder is set, so an unchanged field can be told from a cleared one.
        const QString folder = storedSetting("sfolder").toString();
        QVERIFY(!folder.isEmpty());

        openDialog();
        QWidget* page = showPage(CDlgOptions::RecordingPage);
        auto* shown = control<QLineEdit>(page, CDlgRecordingSettings::Folder);
        QVERIFY(shown && shown->isReadOnly());
        QCOMPARE(shown->text(), folder);
        click(control<QPushButton>(page, CDlgRecordingSettings::Browse));
        QCOMPARE(titles, QStringList{"Select recording folder"});
        // The picker is opened over the page, not the dialog.
        QCOMPARE(owner, page);
        QCOMPARE(shown->text(), folder);
        QCOMPARE(currentSetting("sfolder"), QVariant(folder));

        press(CDlgOptions::ApplyButton);
        QCOMPARE(storedSetting("sfolder"), QVariant(folder));
    }

    void chosenFolderIsShownOpenedAndStored()
    {
        const QString chosen = m_env->path(QStringLiteral("Calls/2024"));
        QVERIFY(QDir().mkpath(chosen));
        // The picker returns the chosen folder, and RecordingShell records the folders the program
        // asks to open.
        FolderPickerOverride picker([&](QWidget*, const QString&) { return chosen; });
        RecordingShell shell;

        openDialog();
        QWidget* page = showPage(CDlgOptions::RecordingPage);
        click(control<QPushButton>(page, CDlgRecordingSettings::Browse));
        QCOMPARE(control<QLineEdit>(page, CDlgRecordingSettings::Folder)->text(), chosen);
        QCOMPARE(currentSetting("sfolder"), QVariant(chosen));
        click(control<QPushButton>(page, CDlgRecordingSettings::OpenFolder));
        QCOMPARE(shell.openedFolders(), QStringList{chosen});

        press(CDlgOptions::ApplyButton);
        QCOMPARE(storedSetting("sfolder"), QVariant(chosen));
    }

    void cancelKeepsChangesInMemoryUnsaved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("window closed") << "close";
    }

    // Cancel, Escape and closing the window all reject the dialog in the same way.
    void cancelKeepsChangesInMemoryUnsaved()
    {
        QFETCH(QString, how);
        openDialog();
        click(pageControl<QCheckBox>(CDlgOptions::GeneralPage, CDlgGeneralSettings::StartWithSession));
        click(pageControl<QRadioButton>(CDlgOptions::RecordingPage, CDlgRecordingSettings::RemoteSide));
        if (how == "cancel")
            press(CDlgOptions::CancelButton);
        else if (how == "escape")
            QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        else
            m_dialog->close();
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));

        // Rejected changes stay in memory but not in storage, and no autostart entry is made,
        // since only Apply creates one.
        QCOMPARE(currentSetting("recside"), QVariant(2));
        QCOMPARE(currentSetting("autostart"), QVariant(true));
        QCOMPARE(storedSetting("recside"), QVariant(0));
        QCOMPARE(storedSetting("autostart"), QVariant(false));
        QVERIFY(!AutostartEntry().exists());

        // A later save for another reason, as at the main window's end, stores them.
        CGeneralProfile::Instance().setModified();
        CGeneralProfile::Instance().Save();
        QCOMPARE(storedSetting("recside"), QVariant(2));
    }

    void runEndsWithTheButtonPressed_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("Apply") << int(CDlgOptions::ApplyButton) << int(QDialog::Accepted);
        QTest::newRow("Cancel") << int(CDlgOptions::CancelButton) << int(QDialog::Rejected);
    }

    void runEndsWithTheButtonPressed()
    {
        QFETCH(int, button);
        QFETCH(int, result);
        QWidget parent;
        parent.show();
        bool pressed = false;
        // The zero-length timer runs once run has entered its modal loop, so the dialog is open
        // and modal when the button is clicked.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<CDlgOptions*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->parentWidget(), &parent);
            QVERIFY(dialog->isModal());
            click(control<QPushButton>(dialog, button));
            pressed = true;
        });
        // run returns the dialog's result: Accepted for Apply, Rejected for Cancel.
        QCOMPARE(CDlgOptions::run(&parent), result);
        QVERIFY(pressed);
        // Nothing was changed, so storage still holds the default bitrate index 1 after either
        // button.
        QCOMPARE(storedSetting("abitrate"), QVariant(1));
    }

    // ---- the Contacts page ----

    // Skype's contacts with their full names and the handles with a rule, each with its rule;
    // a changed rule is in the settings at once, with the lines the program does not read kept.
    void contactsPageEditsTheRules()
    {
        CGeneralProfile& profile = CGeneralProfile::Instance();
        // "odd line" has no "=", so it is not read as a rule but is still kept.
        profile.contactrules = "bob=never\nodd line\nlive:carol=ask";
        ContactDirectory contacts;
        contacts.SetFullName("alice", "Alice Archer");
        contacts.SetFullName("bob", "Bob Baker");
        contacts.AddContact("echo123");
        CDlgContactSettings page(profile, &contacts);
        QTableWidget* list = page.contactList();
        // Four rows: the two contacts with full names, echo123 without one, and live:carol, which
        // is known only from its rule.
        QCOMPARE(list->rowCount(), 4);
        const QStringList texts = CDlgContactSettings::ruleTexts();
        const auto rowText = [&](int row) {
            return list->item(row, 0)->text() + "|" + list->item(row, 1)->text() + "|" +
                   page.ruleBox(row)->currentText();
        };
        QCOMPARE(rowText(0), "Alice Archer|alice|Follow automatic recording");
        QCOMPARE(rowText(1), "Bob Baker|bob|Never record");
        QCOMPARE(rowText(2), "echo123|echo123|Follow automatic recording");
        // A handle with no full name shows the handle in both columns.
        QCOMPARE(rowText(3), "live:carol|live:carol|Ask");

        page.ruleBox(0)->setCurrentText("Always record");
        page.ruleBox(1)->setCurrentText("Follow automatic recording");
        // Setting bob back to following automatic recording removes his line; alice's new rule is
        // appended after the lines that remain, in their old order.
        QCOMPARE(profile.contactrules, "odd line\nlive:carol=ask\nalice=always");
    }

    void contactsPageSearchesAndAddsByHand()
    {
        CGeneralProfile& profile = CGeneralProfile::Instance();
        ContactDirectory contacts;
        contacts.SetFullName("alice", "Alice Archer");
        contacts.SetFullName("bob", "Bob Baker");
        CDlgContactSettings page(profile, &contacts);
        page.show();
        QTableWidget* list = page.contactList();
        auto* search = control<QLineEdit>(&page, CDlgContactSettings::SearchField);
        // The search ignores case and matches the full name: "ARCH" finds Alice Archer, and "bo"
        // finds Bob.
        QTest::keyClicks(search, "ARCH");
        QVERIFY(!list->isRowHidden(0));
        QVERIFY(list->isRowHidden(1));
        search->setText("bo");
        QVERIFY(list->isRowHidden(0));
        QVERIFY(!list->isRowHidden(1));

        auto* field = control<QLineEdit>(&page, CDlgContactSettings::AddHandleField);
        auto* add = control<QPushButton>(&page, CDlgContactSettings::AddButton);
        QTest::keyClicks(field, "no=good");
        click(add);
        // The handle is refused and the field keeps the text, so it can be corrected.
        QCOMPARE(list->rowCount(), 2); // a handle never holds "="
        QCOMPARE(field->text(), "no=good");
        // Surrounding blanks are trimmed. A successful add clears both the handle and the search
        // fields, so the new row is not hidden by an old filter.
        field->setText(" +4930123456 ");
        click(add);
        QCOMPARE(list->rowCount(), 3);
        QVERIFY(field->text().isEmpty());
        QVERIFY(search->text().isEmpty());
        const int row = page.rowOf("+4930123456");
        QCOMPARE(row, 2);
        QVERIFY(!list->isRowHidden(row));
        // A new row starts at the first rule; storage is unchanged until another rule is chosen.
        QCOMPARE(page.ruleBox(row)->currentIndex(), 0);
        QCOMPARE(profile.contactrules, QString()); // nothing to store until a rule is chosen
        page.ruleBox(row)->setCurrentText("Never record");
        QCOMPARE(profile.contactrules, "+4930123456=never");
        // Upper-case "ALICE" finds the listed alice, so no row is added.
        field->setText("ALICE");
        click(add);
        QCOMPARE(list->rowCount(), 3); // listed already
    }

    // The notice switch and text; Apply stores them, and the rules with their unreadable lines
    // as they were.
    void contactsPageStoresTheNotice()
    {
        // Only "bob=never" is a plain rule here, yet Apply must store the whole text unchanged.
        const QString rules = "x==y\nbob=never\n  zoe = sometimes ";
        storeSetting("contactrules", rules);
        openDialog();
        auto* notice = pageControl<QCheckBox>(CDlgOptions::ContactsPage, CDlgContactSettings::RecNotice);
        auto* text = pageControl<QPlainTextEdit>(CDlgOptions::ContactsPage, CDlgContactSettings::NoticeText);
        QVERIFY(notice && text);
        QVERIFY(!notice->isChecked());
        QVERIFY(!text->isEnabled());
        // The notice text starts disabled and turns enabled with its box.
        QCOMPARE(text->toPlainText(), "This call is being recorded.");
        click(notice);
        QVERIFY(text->isEnabled());
        text->selectAll();
        QApplication::clipboard()->setText(QString(600, u'r'));
        // A paste over the selected text is cut to 512 characters, as in the reply text.
        text->paste();
        QCOMPARE(currentSetting("noticetxt"), QVariant(QString(512, u'r')));
        QCOMPARE(storedSetting("recnotice"), QVariant(false));
        press(CDlgOptions::ApplyButton);
        QCOMPARE(storedSetting("recnotice"), QVariant(true));
        QCOMPARE(storedSetting("noticetxt"), QVariant(QString(512, u'r')));
        QCOMPARE(storedSetting("contactrules"), QVariant(rules));
    }
};

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
