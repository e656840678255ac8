/*
 * Runs the history window against a real RecordStore whose XML file lives in a fresh temporary
 * directory. Alongside it are a fake clock, a presenter that records message boxes and answers
 * them as told, and a shell that records trashed and shown files. init builds these and opens the
 * store before each slot, and cleanup tears them down afterwards, window first. Each slot adds
 * records, opens the window through open() or openShown(), then acts through its slots, posted
 * messages, clicks and the player. Store changes reach disk through a saver, so file checks go
 * through readFile, which flushes first; the record menu and the delete question run their own
 * event loops, which MenuPicker and doWhileOpen reach into.
 */
#include "HistoryFixtures.h"
#include "history/CDlgRecHistory.h"
#include "history/RecordStore.h"
#include "platform/FileSync.h"
#include "platform/RunOnThread.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "settings/CGeneralProfile.h"
#include "support/FakeClock.h"
#include "support/RecordingMessagePresenter.h"
#include "support/RecordingShell.h"
#include "ui/CMyButtonST.h"
#include "ui/CXPMenu.h"
#include "ui/PixelProbe.h"
#include "ui/SkinPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace HistoryFixtures;
using State = CDlgRecHistory::PlayerState;

namespace {
// Row background and picture key, and the colour of the new-count badge.
const QColor white(255, 255, 255);
const QColor badge(252, 140, 5);

// The file as it is once every change the store was given has been saved.
QByteArray readFile(const QString& path)
{
    // A change the store has accepted is only certain to be on disk after the flush.
    RecordStore::Instance().Flush();
    QFile file(path);
    // A missing or unreadable file reads as empty, so contains() checks then fail rather than
    // error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits for the record menu to pop up, notes its items ("-" for a separator), does what the
// test has the user do elsewhere meanwhile, and picks the one with the text (none: closes it).
class MenuPicker {
public:
    // The first poll is queued here, so it runs from whichever event loop spins next, including
    // the one the menu starts after the right click. The lambdas capture this, so the picker must
    // stay alive until the menu closes; menuFor keeps it on its stack.
    explicit MenuPicker(const QString& choice = {}, std::function<void()> whileOpen = {})
        : m_choice(choice), m_whileOpen(std::move(whileOpen))
    {
        QTimer::singleShot(0, [this] { poll(); });
    }
    QStringList items;
    bool shown = false;

private:
    void poll()
    {
        // Until a CXPMenu is the active popup, the poll tries again every 10 ms.
        auto* menu = qobject_cast<CXPMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            QTimer::singleShot(10, [this] { poll(); });
            return;
        }
        shown = true;
        // whileOpen runs before the items are read and before anything is chosen, so a test can
        // change rows while the menu still belongs to its row.
        if (m_whileOpen)
            m_whileOpen();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            if (!action->isSeparator() && action->text() == m_choice)
                chosen = action;
        }
        // The matching action is made active and confirmed with Return. With no match, Escape
        // closes the menu and nothing is triggered.
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    }

    QString m_choice;
    std::function<void()> m_whileOpen;
};
} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT

private:
    // Each slot gets a new directory, so record.xml and the trash start empty.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<RecordingMessagePresenter> m_boxes;
    std::unique_ptr<RecordingShell> m_shell;
    // Owns the history window as its Qt parent; resetting it destroys the window.
    std::unique_ptr<QWidget> m_main;
    // Points at m_main's child without owning it, and is cleared along with it.
    CDlgRecHistory* m_window = nullptr;

    RecordStore& store() { return RecordStore::Instance(); }
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString trash() const { return m_dir->filePath("trash"); }

    // The main window owns the history window, as in the program.
    CDlgRecHistory& open()
    {
        m_main = std::make_unique<QWidget>();
        m_window = new CDlgRecHistory(m_main.get());
        // The window is built from the store but not shown, which is enough for tests that only
        // read texts or counts.
        m_window->FillFromStore();
        return *m_window;
    }

    void closeWindow()
    {
        m_main.reset();
        m_window = nullptr;
    }

    CDlgRecHistory& openShown()
    {
        CDlgRecHistory& w = open();
        w.show();
        // QVERIFY can only be used in functions returning void, so a failed exposure is a warning
        // here; the slot's later checks then fail.
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("history window not exposed");
        return w;
    }

    // A recording on disk and in the store.
    RecordEntry addRecording(const QString& name, qint64 time, double seconds = 1.0)
    {
        // Name and time both go into the file name, so two recordings of one partner get separate
        // files.
        const QString file = path(name + QString::number(time) + ".mp3");
        if (!writeTone(file, seconds))
            qWarning("could not write %s", qPrintable(file));
        // The stored entry names the tone file, so playing, opening and trashing act on a real
        // file.
        const RecordEntry e = entry(name, time, file);
        store().Add(e);
        return e;
    }

    // Day rows are the Summary's children, in the order the tree shows them.
    QList<QTreeWidgetItem*> days() const
    {
        QList<QTreeWidgetItem*> result;
        for (int i = 0; i < m_window->summaryItem()->childCount(); ++i)
            result.append(m_window->summaryItem()->child(i));
        return result;
    }

    QStringList dayLabels() const
    {
        QStringList labels;
        for (QTreeWidgetItem* day : days())
            labels.append(m_window->tree()->rowTexts(day).label);
        return labels;
    }

    // Names come from each row's data rather than the shown text, so "bob,alice" comes back
    // exactly as written.
    static QStringList namesUnder(QTreeWidgetItem* day)
    {
        QStringList names;
        for (int i = 0; i < day->childCount(); ++i)
            names.append(CTreeCtrlBT::itemData(day->child(i))->entry.name);
        return names;
    }

    // Walks every row and returns the first record whose data name matches exactly. It gives null
    // once that row is gone, which the waits after a delete rely on.
    QTreeWidgetItem* rowOf(const QString& name) const
    {
        for (QTreeWidgetItemIterator it(m_window->tree()); *it; ++it)
            if (CTreeCtrlBT::isRecord(*it) && CTreeCtrlBT::itemData(*it)->entry.name == name)
                return *it;
        return nullptr;
    }

    void select(const QString& name) { m_window->tree()->setCurrentItem(rowOf(name)); }

    // Reads the store's copy rather than the row's data; a name the store does not hold also gives
    // false.
    bool storedAsNew(const QString& name)
    {
        for (int i = 0; i < store().Count(); ++i) {
            RecordEntry e;
            if (store().GetAt(i, e) && e.name == name)
                return e.isNew;
        }
        return false;
    }

    // Moves the position thumb as the user does: hold, drag, let go.
    void dragPositionTo(qint64 position)
    {
        QSlider* bar = m_window->positionTrackbar();
        // The value changes while the thumb counts as held, and then the thumb is let go, so the
        // window sees a drag ending at that value.
        bar->setSliderDown(true);
        bar->setValue(int(position));
        bar->setSliderDown(false);
    }

    // Lets the player run to its end and lets the timer see it.
    void playToTheEnd()
    {
        CEasyPlayer& player = m_window->player();
        // The drag lands 150 before the end, in the same units as the position trackbar, whose
        // maximum is the length; this keeps the wait for the end short.
        dragPositionTo(player.length() - 150);
        QTRY_COMPARE(player.position(), player.length());
        m_window->onPlaybackTick();
    }

    // Asks the window to delete the row, as its delete button does, and waits for it to go.
    void deleteRow(const QString& name)
    {
        QTreeWidgetItem* row = rowOf(name);
        // The message carries the item's address and its data's address, as the tree's delete
        // button posts them. The presenter must already answer Yes, or the row stays and the wait
        // fails.
        PostWindowMessage(m_window, WM_DELETE_RECORD, reinterpret_cast<qintptr>(row),
                          reinterpret_cast<qintptr>(CTreeCtrlBT::itemData(row)));
        QTRY_VERIFY(!rowOf(name));
    }

    QStringList menuFor(const QString& name, const QString& choice = {}, std::function<void()> whileOpen = {})
    {
        QTreeWidgetItem* row = rowOf(name);
        // The picker exists before the click, so its first poll is already queued when the menu
        // opens.
        MenuPicker picker(choice, std::move(whileOpen));
        QTest::mouseClick(m_window->tree()->viewport(), Qt::RightButton, {},
                          m_window->tree()->visualItemRect(row).center());
        // A menu that never opens comes back as the single item "no menu", which shows up plainly
        // in the caller's comparison.
        if (!QTest::qWaitFor([&] { return picker.shown; }))
            return {QStringLiteral("no menu")};
        // Events are processed once more, so whatever the picked item started has run before the
        // caller checks.
        QCoreApplication::processEvents();
        return picker.items;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Now is 18:00 local time, the same moment the tree test's fixture uses.
        m_clock = std::make_unique<FakeClock>(localSeconds(2013, 3, 12, 18));
        m_boxes = std::make_unique<RecordingMessagePresenter>();
        // The shell moves trashed files into this slot's trash folder, where the delete tests look
        // for them.
        m_shell = std::make_unique<RecordingShell>(trash());
        store().Open(path("record.xml"));
        CGeneralProfile& profile = CGeneralProfile::Instance();
        // The saved window position is cleared and written to disk, so a position saved when an
        // earlier slot's window closed cannot move this one.
        profile.hispos.clear();
        profile.setModified();
        profile.Save();
    }

    void cleanup()
    {
        // The window goes before the store instance and the helpers it reports through. The
        // directory is removed last, once nothing writes into it.
        closeWindow();
        RecordStore::DestroyInstance();
        m_shell.reset();
        m_boxes.reset();
        m_clock.reset();
        m_dir.reset();
    }

    // Even an empty history has one Day labelled Today with no rows, drawn with picture 1017 as
    // the tree draws an empty day. The window is a top-level window although the main window is
    // its parent.
    void emptyHistoryShowsTodayAndNoBadge()
    {
        CDlgRecHistory& w = openShown();
        QVERIFY(!w.isHidden() && w.isWindow());
        QCOMPARE(w.counts().total, 0);
        QCOMPARE(w.counts().fresh, 0);
        const HistoryRowTexts summary = w.tree()->rowTexts(w.summaryItem());
        QCOMPARE(summary.label, QStringLiteral("Total 0 records"));
        QVERIFY(summary.badge.isEmpty());
        QCOMPARE(dayLabels(), QStringList{"Today"});
        QCOMPARE(days()[0]->childCount(), 0);

        const QImage image = w.tree()->viewport()->grab().toImage();
        QVERIFY(!probe::contains(image, badge, w.tree()->rowRect(w.summaryItem())));
        QVERIFY(showsPicture(image, QPoint(2, w.tree()->rowRect(days()[0]).top() + 2),
                             SkinPictures::keyed(SkinPictures::image(1017), white)));
    }

    // Records are added out of date order, and dave is not new. Expected: Today on top, then the
    // other two days in the order their records were added rather than by date; records newest
    // first within a day (16:00 above 08:00); every day open; 3 of 4 counted new.
    void daysStayInTheOrderTheyAppearNewestFirstWithin()
    {
        store().Add(entry("carol", localSeconds(2013, 3, 10, 14)));
        store().Add(entry("alice", localSeconds(2013, 3, 12, 8)));
        store().Add(entry("bob", localSeconds(2013, 3, 11, 9)));
        store().Add(entry("dave", localSeconds(2013, 3, 12, 16), {}, 2, 60, false));
        CDlgRecHistory& w = open();

        QCOMPARE(dayLabels(), (QStringList{"Today", "2013-03-10", "Yesterday"}));
        QCOMPARE(namesUnder(days()[0]), (QStringList{"dave", "alice"}));
        QCOMPARE(namesUnder(days()[1]), QStringList{"carol"});
        QCOMPARE(namesUnder(days()[2]), QStringList{"bob"});
        for (QTreeWidgetItem* day : days())
            QVERIFY(day->isExpanded());
        QCOMPARE(w.counts().total, 4);
        QCOMPARE(w.counts().fresh, 3);
        QCOMPARE(w.tree()->rowTexts(w.summaryItem()).badge, QStringLiteral("3 new"));
    }

    void aRecordingAfterMidnightStartsADayAtTheBottom()
    {
        // The window opens an hour before midnight, so its Today row is that day; once the clock
        // passes midnight the same row reads Yesterday.
        m_clock->set(localSeconds(2013, 3, 11, 23));
        CDlgRecHistory& w = open();
        m_clock->set(localSeconds(2013, 3, 12, 0, 30));
        const RecordEntry late = entry("erin", localSeconds(2013, 3, 12, 0, 10), {}, 1, 1200);
        QVERIFY(store().Add(late));
        // The store takes the entry first, then the tree, then the counts are recomputed. The new
        // day is appended below the existing one rather than placed at the top.
        w.AddToTree(late);
        w.Recount();

        QCOMPARE(dayLabels(), (QStringList{"Yesterday", "Today"}));
        QCOMPARE(days()[0]->childCount(), 0);
        QCOMPARE(namesUnder(days()[1]), QStringList{"erin"});
        QCOMPARE(w.counts().total, 1);
        QCOMPARE(w.counts().fresh, 1);
    }

    // A recording added to a day on show goes in its place; the day stays open with every row
    // shown and the row the user chose stays chosen.
    void aRecordingAddedToAnOpenDayKeepsTheDayAndTheChoice()
    {
        addRecording("alice", localSeconds(2013, 3, 12, 8));
        addRecording("dave", localSeconds(2013, 3, 12, 16));
        CDlgRecHistory& w = openShown();
        select("alice");
        const RecordEntry bob = entry("bob", localSeconds(2013, 3, 12, 12));
        QVERIFY(store().Add(bob));
        w.AddToTree(bob);
        w.Recount();
        // Queued tree updates run before order, expansion and selection are checked.
        QCoreApplication::processEvents();

        // bob at 12:00 goes between dave at 16:00 and alice at 08:00.
        QCOMPARE(namesUnder(days()[0]), (QStringList{"dave", "bob", "alice"}));
        QVERIFY(days()[0]->isExpanded());
        QCOMPARE(w.tree()->currentItem(), rowOf("alice"));
        QCOMPARE(w.tree()->selectedItems(), QList<QTreeWidgetItem*>{rowOf("alice")});
        // Every row has a valid visual rectangle, so none was hidden by a collapse.
        for (const char* name : {"dave", "bob", "alice"})
            QVERIFY(w.tree()->visualItemRect(rowOf(name)).isValid());
        QCOMPARE(w.counts().total, 3);
    }

    // A time written by hand with a leading zero or a trailing word shows as its number and
    // still finds its record to play and to delete.
    void aHandWrittenTimeStillFindsItsRecord_data()
    {
        QTest::addColumn<QString>("written");
        // A zero before the seconds, or an s after them; both must still read as the same 08:00.
        QTest::newRow("leading zero") << "0" + QString::number(localSeconds(2013, 3, 12, 8));
        QTest::newRow("trailing word") << QString::number(localSeconds(2013, 3, 12, 8)) + "s";
    }

    void aHandWrittenTimeStillFindsItsRecord()
    {
        QFETCH(QString, written);
        RecordEntry edited = addRecording("alice", localSeconds(2013, 3, 12, 8));
        // The time is stored as text. The record is removed and added back with the written form,
        // so the store holds exactly that string.
        QVERIFY(store().Remove(edited.name, edited.time));
        edited.time = written;
        QVERIFY(store().Add(edited));
        CDlgRecHistory& w = openShown();
        QCOMPARE(w.tree()->rowTexts(rowOf("alice")).time, QStringLiteral("AM 08:00:00"));
        select("alice");
        w.onPlayClicked();
        // No message box means the edited entry still led to its file.
        QCOMPARE(m_boxes->count(), 0);
        QCOMPARE(w.playerState(), State::Playing);
        w.onStopClicked();

        m_boxes->setAnswer(MessageResult::Yes);
        deleteRow("alice");
        QCOMPARE(store().Count(), 0);
        // The delete found the record by its written time: the store is empty and the tone file
        // went to the trash.
        QCOMPARE(m_shell->trashedFiles(), QStringList{edited.file});
    }

    // At the window's first size, with enough records for a scroll bar, every record row shows
    // its partner, time and duration whole, in letters that fit the row.
    void rowTextsFitAtTheFirstSize()
    {
        // Thirty records spread over three days, at 10:58:58 to 12:58:58, with durations just
        // under a day, alternating direction codes and all new. These are the widest times and
        // durations the columns must hold, and more rows than fit, so a scroll bar appears.
        for (int i = 0; i < 30; ++i)
            store().Add(entry("partner" + QString::number(i), localSeconds(2013, 3, 12 - i % 3, 10 + i % 3, 58, 58), {},
                              1 + i % 2, 86399 - i, true));
        CDlgRecHistory& w = openShown();
        // With nothing saved, the window starts at 438 by 254.
        QCOMPARE(w.size(), QSize(438, 254));
        QVERIFY(w.tree()->verticalScrollBar()->isVisible());
        const QFontMetrics metrics(w.tree()->recordFont());
        int checked = 0;
        for (QTreeWidgetItemIterator it(w.tree()); *it; ++it) {
            // Only record rows at least partly inside the viewport are measured.
            if (!CTreeCtrlBT::isRecord(*it) || !w.tree()->rowRect(*it).intersects(w.tree()->viewport()->rect()))
                continue;
            const HistoryRowTexts texts = w.tree()->rowTexts(*it);
            const CTreeCtrlBT::RecordColumns columns = w.tree()->recordColumns(*it);
            // The time column must be at least narrowestColumn wide, and each column must hold its
            // text in the record font.
            QVERIFY(columns.time.width() >= CTreeCtrlBT::narrowestColumn);
            QVERIFY2(metrics.horizontalAdvance(texts.names) <= columns.names.width(), qPrintable(texts.names));
            QVERIFY2(metrics.horizontalAdvance(texts.time) <= columns.time.width(), qPrintable(texts.time));
            QVERIFY2(metrics.horizontalAdvance(texts.duration) <= columns.duration.width(), qPrintable(texts.duration));
            QVERIFY(metrics.height() <= columns.time.height());
            ++checked;
        }
        // At least five rows must have been measured, so an almost empty view cannot pass.
        QVERIFY(checked >= 5);
    }

    void recordRowsShowNullAndTheDayPartOfLongCalls()
    {
        // An empty partner and a 25-hour call (90000 s). Expected: Null for the names, and
        // 01:00:00 for the duration, since whole days are dropped.
        store().Add(entry("", localSeconds(2013, 3, 12, 15, 30, 12), {}, 1, 25 * 3600));
        CDlgRecHistory& w = open();
        const HistoryRowTexts texts = w.tree()->rowTexts(days()[0]->child(0));
        QCOMPARE(texts.names, QStringLiteral("Null"));
        QCOMPARE(texts.time, QStringLiteral("PM 03:30:12"));
        QCOMPARE(texts.duration, QStringLiteral("   01:00:00"));

        // This resolver's text would show if it were called; an empty partner list still shows
        // Null, so it is not consulted.
        w.setDisplayNameResolver([](const QString&) { return QStringLiteral("never asked for no partner"); });
        QCOMPARE(w.tree()->rowTexts(days()[0]->child(0)).names, QStringLiteral("Null"));
    }

    void deletingTheLastRecordOfADayKeepsTheDay()
    {
        const RecordEntry old = addRecording("carol", localSeconds(2013, 3, 10, 14));
        addRecording("alice", localSeconds(2013, 3, 12, 8));
        CDlgRecHistory& w = openShown();
        m_boxes->setAnswer(MessageResult::Yes);
        // alice is selected, so the delete button used below belongs to a row that is not
        // selected.
        select("alice");

        // The delete button of the other, unselected row.
        QTreeWidgetItem* row = rowOf("carol");
        const QRect button = w.tree()->rowButtonRect(row, CTreeCtrlBT::RowButton::Delete);
        QTest::mouseMove(w.tree()->viewport(), button.center());
        // The button exists only under the pointer, so the hover must register before the click.
        QTRY_COMPARE(w.tree()->hoveredButton(), CTreeCtrlBT::RowButton::Delete);
        QTest::mouseClick(w.tree()->viewport(), Qt::LeftButton, {}, button.center());
        QTRY_COMPARE(m_boxes->count(), 1);

        // One Yes/No question with the program's caption, owned by the window.
        const MessageRequest question = m_boxes->requests()[0];
        QCOMPARE(question.text, QStringLiteral("Are you sure you want to delete the selected item?"));
        QCOMPARE(question.caption, QStringLiteral("Tallowin Skype Recorder"));
        QCOMPARE(question.icon, MessageIcon::Question);
        QCOMPARE(question.buttons, MessageButtons::YesNo);
        QCOMPARE(question.owner, &w);

        // The delete happens after the answer, through the event loop, hence the wait.
        QTRY_VERIFY(!rowOf("carol"));
        // The deleted record's day stays, now empty.
        QCOMPARE(dayLabels(), (QStringList{"Today", "2013-03-10"}));
        QCOMPARE(days()[1]->childCount(), 0);
        QCOMPARE(w.counts().total, 1);
        // The recording is moved into the trash folder, not erased, and the saved file keeps alice
        // but no longer carol.
        QCOMPARE(m_shell->trashedFiles(), QStringList{old.file});
        QVERIFY(!QFileInfo::exists(old.file));
        QVERIFY(QFileInfo::exists(trash() + "/" + QFileInfo(old.file).fileName()));
        QVERIFY(!readFile(path("record.xml")).contains("carol"));
        QVERIFY(readFile(path("record.xml")).contains("alice"));
        QCOMPARE(store().Count(), 1);

        // An emptied day is drawn with picture 1017, like a day that never had rows.
        w.tree()->viewport()->repaint();
        const QImage image = w.tree()->viewport()->grab().toImage();
        QVERIFY(showsPicture(image, QPoint(2, w.tree()->rowRect(days()[1]).top() + 2),
                             SkinPictures::keyed(SkinPictures::image(1017), white)));
    }

    void deleteLeavesEverythingWhenNotConfirmedOrNotFound()
    {
        const RecordEntry kept = addRecording("carol", localSeconds(2013, 3, 12, 14));
        CDlgRecHistory& w = open();
        QTreeWidgetItem* row = rowOf("carol");
        const qintptr data = reinterpret_cast<qintptr>(CTreeCtrlBT::itemData(row));
        // Posts the same item and data addresses each time. The pointer is only turned into an
        // integer, so the message can still be posted after the row is deleted.
        auto postDelete = [&] {
            PostWindowMessage(&w, WM_DELETE_RECORD, reinterpret_cast<qintptr>(row), data);
            QCoreApplication::processEvents();
        };

        // Answering No asks once and leaves row, store and file as they were.
        m_boxes->setAnswer(MessageResult::No);
        postDelete();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(rowOf("carol"), row);
        QCOMPARE(store().Count(), 1);

        // The record went from the file behind the window's back: nothing else goes.
        QVERIFY(store().Remove(kept.name, kept.time));
        // Yes is answered, but the store no longer has the record, so the row, the recording and
        // the trash stay untouched.
        m_boxes->setAnswer(MessageResult::Yes);
        postDelete();
        QCOMPARE(m_boxes->count(), 2);
        QCOMPARE(rowOf("carol"), row);
        QVERIFY(QFileInfo::exists(kept.file));
        QVERIFY(m_shell->trashedFiles().isEmpty());

        // A message about a row that is gone finds nothing to ask about.
        delete row;
        postDelete();
        // No question is asked for a row that is gone.
        QCOMPARE(m_boxes->count(), 2);
    }

    // While the question is open the row may go (another question about it answered first) and
    // a newly finished recording's row may take its place in memory: the answer then deletes
    // nothing.
    void aRowReplacedWhileAskingIsNotDeleted()
    {
        const RecordEntry asked = addRecording("carol", localSeconds(2013, 3, 12, 14));
        const RecordEntry newcomer = addRecording("erin", localSeconds(2013, 3, 12, 15));
        CDlgRecHistory& w = open();
        QTreeWidgetItem* row = rowOf("carol");
        HistoryItemData* rowData = CTreeCtrlBT::itemData(row);
        m_boxes->setAnswer(MessageResult::Yes);
        // While the question is open, carol leaves the store, erin's row is deleted, and carol's
        // row data takes erin's entry. The posted item and data addresses now describe erin.
        m_boxes->doWhileOpen([&] {
            QVERIFY(store().Remove(asked.name, asked.time));
            delete rowOf("erin");
            rowData->entry = newcomer;
        });
        PostWindowMessage(&w, WM_DELETE_RECORD, reinterpret_cast<qintptr>(row), reinterpret_cast<qintptr>(rowData));
        QTRY_COMPARE(m_boxes->count(), 1);
        QCoreApplication::processEvents();

        // The answer deletes nothing: the row stays and now holds erin, erin stays in the store
        // and on disk, and nothing is trashed.
        QCOMPARE(rowOf("erin"), row);
        QCOMPARE(store().Count(), 1);
        QVERIFY(QFileInfo::exists(newcomer.file));
        QVERIFY(m_shell->trashedFiles().isEmpty());
    }

    void recordMenuFollowsThePlayerState_data()
    {
        QTest::addColumn<int>("presses"); // Play presses, then a Stop when negative
        QTest::addColumn<QStringList>("items");

        // Everything after the first item is the same in every state; "-" marks the separator.
        const QStringList rest = {"Call", "Send IM", "-", "Open", "Delete"};
        // One press plays, and the menu then offers Stop instead of Play. A second press pauses
        // and Stop is still offered; Stop after a press brings Play back.
        QTest::newRow("idle") << 0 << QStringList{"Play"} + rest;
        QTest::newRow("playing") << 1 << QStringList{"Stop"} + rest;
        QTest::newRow("paused") << 2 << QStringList{"Stop"} + rest;
        QTest::newRow("stopped") << -1 << QStringList{"Play"} + rest;
    }

    void recordMenuFollowsThePlayerState()
    {
        QFETCH(int, presses);
        QFETCH(QStringList, items);
        addRecording("alice", localSeconds(2013, 3, 12, 8));
        CDlgRecHistory& w = openShown();
        select("alice");
        // qAbs turns the stopped row's -1 into a single Play press before the Stop.
        for (int i = 0; i < qAbs(presses); ++i)
            w.onPlayClicked();
        if (presses < 0)
            w.onStopClicked();
        QCOMPARE(menuFor("alice"), items);
    }

    void recordMenuActs()
    {
        // A partner list of two handles, which the actions receive exactly as stored.
        const RecordEntry e = addRecording("bob,alice", localSeconds(2013, 3, 12, 8));
        CDlgRecHistory& w = openShown();
        QStringList calls, chats;
        // Call and Send IM hand the row's handle list to these callbacks.
        w.setCallAction([&](const QString& handles) { calls.append(handles); });
        w.setChatAction([&](const QString& handles) { chats.append(handles); });

        menuFor("bob,alice", "Call");
        QCOMPARE(calls, QStringList{"bob,alice"});
        menuFor("bob,alice", "Send IM");
        QCOMPARE(chats, QStringList{"bob,alice"});
        menuFor("bob,alice", "Open");
        // Open shows the recording through the shell; the wait covers it arriving later.
        QTRY_COMPARE(m_shell->shownFiles(), QStringList{e.file});

        // Play and Stop in the menu change the player state just as the buttons do.
        menuFor("bob,alice", "Play");
        QCOMPARE(w.playerState(), State::Playing);
        menuFor("bob,alice", "Stop");
        QCOMPARE(w.playerState(), State::Stopped);

        // Delete from the menu asks the same question; No keeps the row.
        m_boxes->setAnswer(MessageResult::No);
        menuFor("bob,alice", "Delete");
        QTRY_COMPARE(m_boxes->count(), 1);
        QVERIFY(rowOf("bob,alice"));

        // Without the link, Call and Send IM do nothing.
        w.setCallAction(nullptr);
        w.setChatAction(nullptr);
        menuFor("bob,alice", "Call");
        menuFor("bob,alice", "Send IM");
        // Each list still holds its single earlier entry.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(chats.size(), 1);
    }

    // The menu runs its own event loop, as the delete question does.
    void aRowReplacedWhileTheMenuIsOpenIsNotActedOn()
    {
        addRecording("carol", localSeconds(2013, 3, 12, 14));
        const RecordEntry newcomer = addRecording("erin", localSeconds(2013, 3, 12, 15));
        CDlgRecHistory& w = openShown();
        QStringList calls;
        w.setCallAction([&](const QString& handles) { calls.append(handles); });
        QTreeWidgetItem* row = rowOf("carol");
        // Before Call is picked, erin's row is deleted and carol's row data gets erin's entry. The
        // menu was opened for carol, so no call goes out at all, not even to erin.
        menuFor("carol", "Call", [&] {
            delete rowOf("erin");
            CTreeCtrlBT::itemData(row)->entry = newcomer;
        });
        QCOMPARE(calls, QStringList{});
    }

    void playPauseSeekAndStop()
    {
        addRecording("alice", localSeconds(2013, 3, 12, 8));
        CDlgRecHistory& w = openShown();
        // With nothing selected, Play and Stop are disabled and the play picture is shown.
        QCOMPARE(w.playerState(), State::Idle);
        QVERIFY(!w.playButton()->isEnabled());
        QVERIFY(!w.stopButton()->isEnabled());
        QCOMPARE(w.playPicture(), CDlgRecHistory::PlayPicture);

        select("alice");
        QVERIFY(w.playButton()->isEnabled());
        QTest::mouseClick(w.playButton(), Qt::LeftButton);
        QCOMPARE(w.playerState(), State::Playing);
        QCOMPARE(w.playPicture(), CDlgRecHistory::PausePicture);
        QVERIFY(w.stopButton()->isEnabled());
        QVERIFY(w.isPlaybackTimerActive());
        QCOMPARE(w.recordBeingPlayed(), rowOf("alice"));
        // The one-second tone gives a length of at least 1000, and the position trackbar's range
        // ends at that length.
        const qint64 length = w.player().length();
        QVERIFY(length >= 1000);
        QCOMPARE(w.positionTrackbar()->maximum(), int(length));

        // The tick is called by hand instead of waiting for the window's timer, and it brings the
        // trackbar up to the player's position.
        QTRY_VERIFY(w.player().position() > 100);
        w.onPlaybackTick();
        QVERIFY(w.positionTrackbar()->value() > 100);

        // Pause keeps the position.
        w.onPlayClicked();
        QCOMPARE(w.playerState(), State::Paused);
        QCOMPARE(w.playPicture(), CDlgRecHistory::PlayPicture);
        QVERIFY(!w.isPlaybackTimerActive());
        QVERIFY(w.stopButton()->isEnabled());
        // The position read now must still hold 200 ms later: pausing keeps it exactly.
        const qint64 held = w.player().position();
        QTest::qWait(200);
        QCOMPARE(w.player().position(), held);

        // Moving the thumb while paused moves the position only.
        dragPositionTo(700);
        QCOMPARE(w.player().position(), 700);
        QCOMPARE(w.playerState(), State::Paused);
        QTest::qWait(200);
        QCOMPARE(w.player().position(), 700);

        // Resuming goes on from there.
        w.onPlayClicked();
        QCOMPARE(w.playerState(), State::Playing);
        QCOMPARE(w.playPicture(), CDlgRecHistory::PausePicture);
        QVERIFY(w.isPlaybackTimerActive());
        QTRY_VERIFY(w.player().position() > 700);

        // Stop rewinds.
        QTest::mouseClick(w.stopButton(), Qt::LeftButton);
        QCOMPARE(w.playerState(), State::Stopped);
        QCOMPARE(w.player().position(), 0);
        QCOMPARE(w.positionTrackbar()->value(), 0);
        QVERIFY(!w.stopButton()->isEnabled());
        QVERIFY(w.playButton()->isEnabled());
        QCOMPARE(w.playPicture(), CDlgRecHistory::PlayPicture);
        QVERIFY(!w.isPlaybackTimerActive());
        // The position is still 0 after 150 ms, so nothing kept playing after Stop.
        QTest::qWait(150);
        QCOMPARE(w.player().position(), 0);
        // Stopping before the end leaves the record new.
        QVERIFY(storedAsNew("alice"));
    }

    void selectionDecidesAboutPlay()
    {
        addRecording("alice", localSeconds(2013, 3, 12, 8));
        addRecording("bob", localSeconds(2013, 3, 12, 9));
        CDlgRecHistory& w = openShown();
        // With a Day current, Play is disabled; a Day has no recording.
        w.tree()->setCurrentItem(days()[0]);
        QVERIFY(!w.playButton()->isEnabled());
        select("alice");
        QVERIFY(w.playButton()->isEnabled());
        w.onPlayClicked();

        // While playing, a Day disables Play; Stop stays usable.
        w.tree()->setCurrentItem(days()[0]);
        QVERIFY(!w.playButton()->isEnabled());
        QVERIFY(w.stopButton()->isEnabled());
        // Another record while playing leaves Play as it is.
        select("bob");
        QVERIFY(!w.playButton()->isEnabled());
        w.onStopClicked();
        QVERIFY(w.playButton()->isEnabled());

        // Play acts as Pause while playing, whichever record is selected.
        w.onPlayClicked();
        // With nothing playing, Play takes the current record, bob.
        QCOMPARE(w.recordBeingPlayed(), rowOf("bob"));
        select("alice");
        w.onPlayClicked();
        QCOMPARE(w.playerState(), State::Paused);
        QCOMPARE(w.recordBeingPlayed(), rowOf("bob"));
    }

    void playingToTheEndMarksTheRecordHeard()
    {
        addRecording("alice", localSeconds(2013, 3, 12, 8));
        addRecording("bob", localSeconds(2013, 3, 12, 9));
        CDlgRecHistory& w = openShown();
        // Both records start new, so the badge reads 2 new.
        QCOMPARE(w.tree()->rowTexts(w.summaryItem()).badge, QStringLiteral("2 new"));
        select("alice");
        w.onPlayClicked();
        // The end is reached and seen on a tick, after which the player is stopped and rewound and
        // the window shows its stopped look.
        playToTheEnd();

        QCOMPARE(w.playerState(), State::Stopped);
        QCOMPARE(w.player().position(), 0);
        QVERIFY(!w.player().isPlaying());
        QCOMPARE(w.positionTrackbar()->value(), 0);
        QCOMPARE(w.playPicture(), CDlgRecHistory::PlayPicture);
        QVERIFY(!w.stopButton()->isEnabled());
        QVERIFY(!w.isPlaybackTimerActive());

        // Only the played record is marked heard: in the store, in its row, in the count and
        // badge, and in the file on disk. The row changes only after the save, hence the retry.
        QVERIFY(!storedAsNew("alice"));
        QVERIFY(storedAsNew("bob"));
        QTRY_VERIFY(!CTreeCtrlBT::itemData(rowOf("alice"))->entry.isNew);
        QCOMPARE(w.counts().fresh, 1);
        QCOMPARE(w.tree()->rowTexts(w.summaryItem()).badge, QStringLiteral("1 new"));
        QVERIFY(readFile(path("record.xml")).contains("<new>false</new>"));

        // The heard record, still selected, now shows the plain incoming icon as drawn on the band.
        const QImage image = w.tree()->viewport()->grab().toImage();
        const QRect text = w.tree()->visualItemRect(rowOf("alice"));
        // The text's left edge minus half of it is half rounded up, the same x as x0 in the tree
        // test. Piece 1 of directionsOnBand is the heard incoming icon as drawn on a selected row.
        QVERIFY(showsPicture(image, QPoint(text.left() - text.left() / 2, text.top() + 1),
                             w.tree()->directionsOnBand()[1]));
    }

    void deletingTheRecordBeingPlayedMarksNothing()
    {
        addRecording("alice", localSeconds(2013, 3, 12, 8));
        const RecordEntry bob = addRecording("bob", localSeconds(2013, 3, 12, 9));
        CDlgRecHistory& w = openShown();
        m_boxes->setAnswer(MessageResult::Yes);
        select("bob");
        w.onPlayClicked();
        // Deleting the playing row drops the window's link to it, but the playback goes on.
        deleteRow("bob");
        QVERIFY(!w.recordBeingPlayed());
        QCOMPARE(w.playerState(), State::Playing);

        // The end then marks no record: alice was never played and stays new, and only bob's file
        // went to the trash.
        playToTheEnd();
        QCOMPARE(w.playerState(), State::Stopped);
        QVERIFY(storedAsNew("alice"));
        QCOMPARE(w.counts().total, 1);
        QCOMPARE(w.counts().fresh, 1);
        QCOMPARE(m_shell->trashedFiles(), QStringList{bob.file});
    }

    void deletingAnotherRecordStillMarksTheOneBeingPlayed()
    {
        addRecording("alice", localSeconds(2013, 3, 12, 8));
        addRecording("bob", localSeconds(2013, 3, 12, 9));
        CDlgRecHistory& w = openShown();
        m_boxes->setAnswer(MessageResult::Yes);
        select("alice");
        w.onPlayClicked();
        deleteRow("bob");
        // Deleting a row that is not playing leaves the link intact, so the end marks alice heard.
        QCOMPARE(w.recordBeingPlayed(), rowOf("alice"));

        playToTheEnd();
        QVERIFY(!storedAsNew("alice"));
        QTRY_COMPARE(w.counts().fresh, 0);
    }

    // A delete or a played mark shows in the window only once the file on disk holds it: until
    // the saver has written it, the row, its count and the recording stay as they were, which is
    // also what a crash at that moment leaves on disk. A save that fails leaves them for good.
    void aChangeShowsOnceItsSaveIsWritten_data()
    {
        // Whether the change is a delete or a played-to-end mark, and whether the held save
        // finally writes.
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<bool>("writes");
        QTest::newRow("delete, written") << true << true;
        QTest::newRow("delete, write fails") << true << false;
        QTest::newRow("played, written") << false << true;
        QTest::newRow("played, write fails") << false << false;
    }

    void aChangeShowsOnceItsSaveIsWritten()
    {
        QFETCH(bool, deleting);
        QFETCH(bool, writes);
        const RecordEntry alice = addRecording("alice", localSeconds(2013, 3, 12, 8));
        addRecording("bob", localSeconds(2013, 3, 12, 9));
        CDlgRecHistory& w = openShown();
        m_boxes->setAnswer(MessageResult::Yes);
        QSemaphore entered;
        QSemaphore release;
        // Saves queued by addRecording finish with the normal writer before the holding one is
        // installed.
        store().Flush();
        // Runs on the saver's side: it signals entered, then blocks on release before writing.
        // When writes is false it returns false without touching the file.
        store().setSaveWriter([&](const QString& file, const RecordSaver::Pieces& pieces) {
            entered.release();
            release.acquire();
            return writes && WriteWholeFile(file, pieces);
        });
        // Frees the saver and waits for it on every way out of the slot, including a failed check
        // that returns early. Cleanup then never destroys a store whose saver is still held.
        const auto letGo = qScopeGuard([&] {
            release.release(1000);
            store().Flush();
        });
        // What is on disk, read without waiting for the held saver.
        const auto onDisk = [&] {
            QFile file(path("record.xml"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // Either path starts a save of alice's record, by deleting her or by marking her heard.
        QTreeWidgetItem* row = rowOf("alice");
        if (deleting) {
            PostWindowMessage(&w, WM_DELETE_RECORD, reinterpret_cast<qintptr>(row),
                              reinterpret_cast<qintptr>(CTreeCtrlBT::itemData(row)));
        } else {
            select("alice");
            w.onPlayClicked();
            playToTheEnd();
        }
        // Waits up to a minute for the saver to start writing; the mark needs playback to reach
        // its end first.
        QTRY_VERIFY_WITH_TIMEOUT(entered.available() > 0, 60000);
        // Heard after the window has heard of the save: the saver answers in turn, on one queue.
        bool reported = false;
        store().WhenSaved([&](bool) { RunOnThreadOf(QCoreApplication::instance(), [&] { reported = true; }); });
        // Gives the window 100 ms in which an early change would show.
        QTest::qWait(100);

        // Compare macros inside a lambda return only from the lambda, so the slot checks
        // currentTestFailed after calling it.
        const auto rowAsBefore = [&] {
            QCOMPARE(rowOf("alice"), row);
            QVERIFY(CTreeCtrlBT::itemData(row)->entry.isNew);
            QCOMPARE(w.counts().total, 2);
            QCOMPARE(w.counts().fresh, 2);
            QVERIFY(QFileInfo::exists(alice.file));
            QVERIFY(m_shell->trashedFiles().isEmpty());
        };
        rowAsBefore();
        if (QTest::currentTestFailed())
            return;
        // Disk still holds alice, and both records as new, since the held save has not written.
        QVERIFY(onDisk().contains("<name>alice</name>"));
        QCOMPARE(onDisk().count("<new>true</new>"), 2);

        // Releases far more permits than needed, so this save and any later one pass.
        release.release(1000);
        // Once reported is set, the window has already handled the save's result, so the outcome
        // can be checked at once.
        QTRY_VERIFY(reported);
        if (writes && deleting) {
            QVERIFY(!rowOf("alice"));
            QCOMPARE(w.counts().total, 1);
            QCOMPARE(w.counts().fresh, 1);
            QCOMPARE(m_shell->trashedFiles(), QStringList{alice.file});
            QVERIFY(!onDisk().contains("<name>alice</name>"));
        } else if (writes) {
            QVERIFY(!CTreeCtrlBT::itemData(row)->entry.isNew);
            QCOMPARE(w.counts().fresh, 1);
            QCOMPARE(onDisk().count("<new>true</new>"), 1);
        } else {
            // A failed write leaves the row, the counts, the recording and the file as they were.
            rowAsBefore();
        }
    }

    void aMissingRecordingIsReported_data()
    {
        QTest::addColumn<QString>("file");
        // A named file that does not exist, or no file named at all (an empty path).
        QTest::newRow("file gone") << "gone.mp3";
        QTest::newRow("no file named") << "";
    }

    void aMissingRecordingIsReported()
    {
        QFETCH(QString, file);
        const QString full = file.isEmpty() ? QString() : path(file);
        store().Add(entry("alice", localSeconds(2013, 3, 12, 8), full));
        CDlgRecHistory& w = open();
        select("alice");
        w.onPlayClicked();

        QCOMPARE(m_boxes->count(), 1);
        const MessageRequest message = m_boxes->requests()[0];
        // The text quotes the full path, which is empty when none was stored. The box has only OK,
        // and the player stays idle with no timer and Stop disabled.
        QCOMPARE(message.text, QStringLiteral("'%1' file not found!").arg(full));
        QCOMPARE(message.caption, QStringLiteral("Tallowin Skype Recorder"));
        QCOMPARE(message.buttons, MessageButtons::Ok);
        QCOMPARE(w.playerState(), State::Idle);
        QVERIFY(!w.isPlaybackTimerActive());
        QVERIFY(!w.stopButton()->isEnabled());
        QCOMPARE(w.playPicture(), CDlgRecHistory::PlayPicture);

        // With a Day selected there is no file at all.
        w.tree()->setCurrentItem(days()[0]);
        w.onPlayClicked();
        QCOMPARE(m_boxes->requests().last().text, QStringLiteral("'' file not found!"));
        QCOMPARE(w.playerState(), State::Idle);
    }

    void aFileThatDoesNotDecodeEndsAtOnce()
    {
        const QString file = path("note.mp3");
        // Sixteen bytes of text repeated 100 times: a file that exists but does not decode.
        QVERIFY(writeBytes(file, QByteArray("not a recording\n").repeated(100)));
        store().Add(entry("alice", localSeconds(2013, 3, 12, 8), file));
        CDlgRecHistory& w = open();
        select("alice");
        w.onPlayClicked();
        // The window still enters Playing, with a length of 0, and warns that the file cannot be
        // played.
        QCOMPARE(w.playerState(), State::Playing);
        QCOMPARE(w.player().length(), 0);

        QCOMPARE(m_boxes->count(), 1);
        const MessageRequest message = m_boxes->requests()[0];
        QCOMPARE(message.text, QStringLiteral("'%1' cannot be played.").arg(file));
        QCOMPARE(message.caption, QStringLiteral("Tallowin Skype Recorder"));
        QCOMPARE(message.icon, MessageIcon::Warning);
        QCOMPARE(message.buttons, MessageButtons::Ok);

        // The next tick ends playback at once and counts the record as played to the end: it is no
        // longer stored as new and the fresh count falls to 0.
        w.onPlaybackTick();
        QCOMPARE(w.playerState(), State::Stopped);
        QVERIFY(!w.isPlaybackTimerActive());
        QVERIFY(!storedAsNew("alice"));
        QTRY_COMPARE(w.counts().fresh, 0);
    }

    void volumeFollowsTheTrackbar()
    {
        addRecording("alice", localSeconds(2013, 3, 12, 8));
        CDlgRecHistory& w = open();
        // The trackbar runs from 0 to 10, and the player's volume is 100 times its value: 10 gives
        // 1000, 7 gives 700.
        QCOMPARE(w.volumeTrackbar()->minimum(), 0);
        QCOMPARE(w.volumeTrackbar()->maximum(), 10);
        QCOMPARE(w.volumeTrackbar()->value(), 10);
        QCOMPARE(w.player().volume(), 1000);
        w.volumeTrackbar()->setValue(0);
        QCOMPARE(w.player().volume(), 0);
        w.volumeTrackbar()->setValue(7);
        QCOMPARE(w.player().volume(), 700);

        // A newly opened recording starts at the trackbar's volume.
        select("alice");
        w.onPlayClicked();
        QVERIFY(w.player().isOpen());
        QCOMPARE(w.player().volume(), 700);
    }

    void positionIsRestoredFromTheSetting_data()
    {
        QTest::addColumn<QString>("hispos");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QPoint>("at");

        // The setting lists left, top, right and bottom. The window moves to the first two numbers
        // when at least three are given; a negative second number stops the move, text that is no
        // number reads as 0, and a fifth number is ignored.
        QTest::newRow("a saved rectangle") << "100,200,600,500" << true << QPoint(100, 200);
        QTest::newRow("three numbers are enough") << "30,40,50" << true << QPoint(30, 40);
        QTest::newRow("a fifth number is ignored") << "10,20,30,40,-50" << true << QPoint(10, 20);
        QTest::newRow("junk reads as 0") << "x,20,30,40" << true << QPoint(0, 20);
        QTest::newRow("two numbers") << "100,200" << false << QPoint();
        QTest::newRow("a negative one") << "100,-5,600,500" << false << QPoint();
        QTest::newRow("empty") << "" << false << QPoint();
    }

    void positionIsRestoredFromTheSetting()
    {
        QFETCH(QString, hispos);
        QFETCH(bool, moved);
        QFETCH(QPoint, at);
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.hispos = hispos;
        profile.setModified();
        profile.Save();
        // The value is changed only after saving, so a matching position shows the window read the
        // saved setting, not the value in memory.
        profile.hispos = QStringLiteral("changed in memory only");

        // The place a new top-level widget gets by default, where a window that is not moved
        // stays.
        const QPoint unmoved = QWidget(nullptr, Qt::Window).pos();
        CDlgRecHistory& w = open();
        QCOMPARE(w.pos(), moved ? at : unmoved);
        // The size is never restored: it stays 438 by 254 even when the saved rectangle is 500 by
        // 300.
        QCOMPARE(w.size(), QSize(438, 254));
    }

    void positionIsSavedWhenDestroyed()
    {
        CDlgRecHistory& w = open();
        // 500 by 300 at (120, 80) is saved as 120,80,620,380, with right = left + width and bottom
        // = top + height.
        w.setGeometry(120, 80, 500, 300);
        // Destroying the window writes the setting. Clearing the value in memory and loading it
        // again shows the value reached disk.
        closeWindow();
        CGeneralProfile& profile = CGeneralProfile::Instance();
        QCOMPARE(profile.hispos, QStringLiteral("120,80,620,380"));
        profile.hispos.clear();
        profile.Load();
        QCOMPARE(profile.hispos, QStringLiteral("120,80,620,380"));
    }

    void placedBesideTheMainWindow()
    {
        CDlgRecHistory& w = open();
        w.resize(500, 300);
        QVERIFY(w.isHidden());
        // A main window 98 pixels high at (100, 400).
        const QRect main(100, 400, 438, 98);

        // The first toggle shows the hidden window below the main one with the left edges aligned,
        // y = 400 + 98 = 498. A second toggle hides it.
        w.toggleBeside(main, false);
        QVERIFY(w.isVisible());
        QCOMPARE(w.pos(), QPoint(100, 498));
        QVERIFY(!w.isTopmost());
        w.toggleBeside(main, false);
        QVERIFY(w.isHidden());

        const QRect bar(100, 600, 800, 45);
        // With true, the window goes above the rectangle and becomes topmost: y = 600 - 300 = 300,
        // centred over the 800-wide bar at x = 100 + (800 - 500) / 2 = 250.
        w.toggleBeside(bar, true);
        QCOMPARE(w.pos(), QPoint(250, 300));
        QVERIFY(w.isTopmost());
        QVERIFY(w.isVisible());
        // Wider than the bar: the left edges line up.
        w.placeBeside(QRect(100, 600, 400, 45), true);
        QCOMPARE(w.pos(), QPoint(100, 300));
    }

    void topmostChangesNeitherPlaceNorVisibility()
    {
        CDlgRecHistory& w = openShown();
        w.move(150, 160);
        // Topmost is switched both ways without moving or showing the window; on a hidden window
        // it only sets the flag.
        w.SetTopmost(true);
        QVERIFY(w.isTopmost());
        QVERIFY(w.isVisible());
        QCOMPARE(w.pos(), QPoint(150, 160));
        w.SetTopmost(false);
        QVERIFY(!w.isTopmost());
        QVERIFY(w.isVisible());
        QCOMPARE(w.pos(), QPoint(150, 160));
        w.hide();
        w.SetTopmost(true);
        QVERIFY(w.isHidden());
        QVERIFY(w.isTopmost());
    }

    void layoutBandsAndMinimumSize()
    {
        CDlgRecHistory& w = openShown();
        // The window is frameless, so it draws its own title band and is moved by dragging its
        // body.
        QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
        w.resize(600, 400);
        // At 600 by 400 the title band is 22 pixels high and the bottom band 400 - 22 - 348 = 30.
        // In the bottom band, Play is followed 3 pixels later by Stop, then 2 pixels later by the
        // position trackbar, then a 26-pixel gap before the volume trackbar, which ends 2 pixels
        // before the right edge.
        QCOMPARE(w.tree()->geometry(), QRect(0, 22, 600, 348));
        QCOMPARE(w.closeButton()->geometry().topRight(), QPoint(598, 1));
        QCOMPARE(w.playButton()->pos(), QPoint(6, 373));
        QCOMPARE(w.stopButton()->x(), w.playButton()->geometry().right() + 1 + 3);
        QCOMPARE(w.volumeTrackbar()->geometry().right(), 597);
        QCOMPARE(w.positionTrackbar()->x(), w.stopButton()->geometry().right() + 1 + 2);
        QCOMPARE(w.volumeTrackbar()->x() - w.positionTrackbar()->geometry().right() - 1, 24 + 2);

        const QImage image = w.grab().toImage();
        const QImage title = SkinPictures::image(1056);
        // Title picture 1056 is drawn from its left at the window's left end, and its last 22
        // pixels at the right end, so window x 583 shows the picture's width - 17. The bottom band
        // is filled with the palette's button colour.
        QCOMPARE(image.pixelColor(5, 5), title.pixelColor(5, 5));
        QCOMPARE(image.pixelColor(600 - 22 + 5, 15), title.pixelColor(title.width() - 22 + 5, 15));
        QCOMPARE(image.pixelColor(300, 372), w.palette().color(QPalette::Button));

        // A resize below the minimum is clamped to 438 by 162.
        w.resize(300, 100);
        QCOMPARE(w.size(), QSize(438, 162));
    }

    void theBodyMovesTheWindowAndCloseHidesIt()
    {
        CDlgRecHistory& w = openShown();
        w.move(200, 200);
        // A point in the title band, 10 pixels down from the top.
        const QPoint grip(200, 10);
        QTest::mousePress(&w, Qt::LeftButton, {}, grip);
        // The move event is built by hand so it carries the held left button. Dragging by (30, 40)
        // takes the window from (200, 200) to (230, 240).
        QMouseEvent drag(QEvent::MouseMove, QPointF(grip + QPoint(30, 40)),
                         QPointF(w.mapToGlobal(grip + QPoint(30, 40))), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&w, &drag);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, grip + QPoint(30, 40));
        QCOMPARE(w.pos(), QPoint(230, 240));

        // Close hides the window without going through closeWindow.
        QTest::mouseClick(w.closeButton(), Qt::LeftButton);
        QVERIFY(w.isHidden());
        QVERIFY(m_window);
    }
};

HISTORY_TEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
