/*
 * Checks the history tree control in two ways: as pure text formatting, and as a painted,
 * clickable widget. The static helpers (day labels, times of day, durations, row fonts) get table
 * rows and are compared with exact strings. The other slots build a Fixture, show it, grab the
 * viewport and compare pixels and skin pictures at points taken from row rectangles, so all those
 * coordinates are viewport coordinates. Mouse tests drive clicks and moves through QTest and read
 * the messages the tree posted to its owner, a WindowMessageRecorder. The tree reads the fixture's
 * fake clock as now, so moving the clock changes labels without rebuilding rows.
 */
#include "HistoryFixtures.h"
#include "history/CTreeCtrlBT.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "support/FakeClock.h"
#include "support/WindowMessageRecorder.h"
#include "ui/PixelProbe.h"
#include "ui/SkinPictures.h"

#include <QFontDatabase>
#include <QTest>

using namespace HistoryFixtures;

namespace {

// Colours the pixel checks compare against. White is the row background and the key of the
// direction and glyph pictures. Band is the selection band and the key of the button strip. Badge
// is the new-count badge and the new dot. SummaryFill and rowLine are the Summary row's fill and
// the line under rows.
const QColor white(255, 255, 255);
const QColor band(51, 150, 253);
const QColor badge(252, 140, 5);
const QColor summaryFill(238, 238, 238);
const QColor rowLine(235, 235, 235);

// A Day row carries its start time as decimal text, so the seconds are turned into a string before
// the item data is built.
HistoryItemData day(qint64 time)
{
    return HistoryItemData::day(QString::number(time));
}

// Cuts skin picture id into pieces width pixels wide, keyed with key. Tests index the list, so
// directions[3] is the fourth 16-pixel piece of picture 1033.
QList<QPixmap> strip(int id, int width, const QColor& key)
{
    return SkinPictures::imageList(SkinPictures::image(id), width, key);
}

// Messages carry the item and its data as integers; this gives the value a posted message should
// hold for a pointer.
qintptr address(const void* p)
{
    return reinterpret_cast<qintptr>(p);
}

} // namespace

// Each slot that needs a widget builds its own Fixture, so nothing shown or clicked carries over
// between slots.
class TestHistoryTree : public QObject {
    Q_OBJECT

private:
    // A tree as the history window builds it: the Summary; a Day of today with an incoming
    // new recording, an outgoing heard one and one without direction; a collapsed Day with a
    // recording; a Day without recordings.
    struct Fixture {
        // Now is 18:00 on the day of the today row. That row labels as Today, and the collapsed
        // day, two days earlier, as its date.
        FakeClock clock{localSeconds(2013, 3, 12, 18)};
        // Total 3 and fresh 1 give "Total 3 records" and "1 new". The Summary item is given this
        // member's address, so assigning it later changes what the row shows. It is declared
        // before tree, so it is destroyed after the tree.
        HistoryCounts counts{3, 1};
        CTreeCtrlBT tree;
        // setOwner gets this member's address; the messages the tree posts land here for the tests
        // to read.
        WindowMessageRecorder owner;
        QTreeWidgetItem* summary = nullptr;
        QTreeWidgetItem* today = nullptr;
        QTreeWidgetItem* incomingNew = nullptr;
        QTreeWidgetItem* outgoingHeard = nullptr;
        QTreeWidgetItem* undirected = nullptr;
        QTreeWidgetItem* collapsedDay = nullptr;
        QTreeWidgetItem* emptyDay = nullptr;

        // Items are added parent first, since addItem takes the parent. Only the Summary and today
        // are expanded, leaving the collapsed day shut and the empty day unexpanded. In these rows
        // a direction code of 1 or 2 draws a direction picture and 3 draws none; the next number
        // is the duration in seconds, the last the new flag.
        Fixture()
        {
            summary = tree.addItem(nullptr, HistoryItemData::summary(&counts));
            today = tree.addItem(summary, day(localSeconds(2013, 3, 12, 8)));
            incomingNew = tree.addItem(
                today, HistoryItemData::record(entry("alice", localSeconds(2013, 3, 12, 16), {}, 1, 95, true)));
            outgoingHeard = tree.addItem(
                today, HistoryItemData::record(entry("bob", localSeconds(2013, 3, 12, 9), {}, 2, 30, false)));
            undirected = tree.addItem(
                today, HistoryItemData::record(entry("carol", localSeconds(2013, 3, 12, 7), {}, 3, 5, true)));
            collapsedDay = tree.addItem(summary, day(localSeconds(2013, 3, 10)));
            tree.addItem(collapsedDay,
                         HistoryItemData::record(entry("dave", localSeconds(2013, 3, 10), {}, 1, 5, false)));
            emptyDay = tree.addItem(summary, day(localSeconds(2013, 3, 11)));
            summary->setExpanded(true);
            today->setExpanded(true);
            tree.setOwner(&owner);
            // At 500 by 240 every row, the band probe at x = 440 and the right-end buttons all lie
            // inside the viewport.
            tree.resize(500, 240);
            tree.show();
        }

        // Only the viewport is grabbed, so row rectangles and visualItemRect points serve as pixel
        // coordinates directly.
        QImage picture() { return tree.viewport()->grab().toImage(); }
        QRect row(QTreeWidgetItem* item) const { return tree.rowRect(item); }
    };

private slots:
    // Each row gives the day row's start, the clock's now and the expected label. Today and
    // Yesterday go by calendar day; anything else shows as year-month-day.
    void dayLabels_data()
    {
        QTest::addColumn<qint64>("day");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("label");

        // Twenty-three hours apart on one day is still Today, while two seconds apart across
        // midnight is already Yesterday: elapsed time does not decide.
        QTest::newRow("same day, earlier hour")
            << localSeconds(2013, 3, 12, 0, 0, 1) << localSeconds(2013, 3, 12, 23) << "Today";
        QTest::newRow("day before") << localSeconds(2013, 3, 11, 23, 59, 59) << localSeconds(2013, 3, 12, 0, 0, 1)
                                    << "Yesterday";
        // Two calendar days back is no longer Yesterday and shows the date.
        QTest::newRow("two days before") << localSeconds(2013, 3, 10) << localSeconds(2013, 3, 12) << "2013-03-10";
        // The last day of February is Yesterday on the first of March in a common year and in a
        // leap year alike, so month lengths come from the calendar.
        QTest::newRow("28 Feb seen on 1 Mar") << localSeconds(2013, 2, 28) << localSeconds(2013, 3, 1) << "Yesterday";
        QTest::newRow("27 Feb seen on 1 Mar") << localSeconds(2013, 2, 27) << localSeconds(2013, 3, 1) << "2013-02-27";
        QTest::newRow("29 Feb of a leap year") << localSeconds(2012, 2, 29) << localSeconds(2012, 3, 1) << "Yesterday";
        // Across a year end the previous day is still Yesterday.
        QTest::newRow("31 Dec seen on 1 Jan")
            << localSeconds(2012, 12, 31, 22) << localSeconds(2013, 1, 1, 1) << "Yesterday";
        // The same month and day one year back shows as a date, so the year takes part in the
        // comparison.
        QTest::newRow("same date a year before")
            << localSeconds(2012, 3, 12) << localSeconds(2013, 3, 12) << "2012-03-12";
        // The day summer time begins has 23 hours: the label follows the calendar, not 24 hours.
        QTest::newRow("short day of summer time")
            << localSeconds(2013, 3, 31, 0, 30) << localSeconds(2013, 4, 1, 0, 10) << "Yesterday";
        // A day after now gets its date, neither Today nor Yesterday.
        QTest::newRow("a day after today") << localSeconds(2013, 3, 13) << localSeconds(2013, 3, 12) << "2013-03-13";
    }

    void dayLabels()
    {
        QFETCH(qint64, day);
        QFETCH(qint64, now);
        QFETCH(QString, label);
        // dayLabel is given now explicitly, so these rows do not depend on the fake clock.
        QCOMPARE(CTreeCtrlBT::dayLabel(day, now), label);
    }

    // rowTexts reads the fake clock on each call. The collapsed day starts at midnight, so one
    // second before the next midnight it is Today, one second after it Yesterday, and a day later
    // its date.
    void dayLabelFollowsTheClock()
    {
        Fixture f;
        f.clock.set(localSeconds(2013, 3, 10, 23, 59, 59));
        QCOMPARE(f.tree.rowTexts(f.collapsedDay).label, QStringLiteral("Today"));
        f.clock.set(localSeconds(2013, 3, 11, 0, 0, 1));
        QCOMPARE(f.tree.rowTexts(f.collapsedDay).label, QStringLiteral("Yesterday"));
        f.clock.set(localSeconds(2013, 3, 12));
        QCOMPARE(f.tree.rowTexts(f.collapsedDay).label, QStringLiteral("2013-03-10"));
    }

    // Twelve-hour clock, with the AM or PM mark first and every field two digits. Hour 0 shows as
    // 12 AM, hour 12 as 12 PM, and 15:30:12 as PM 03:30:12.
    void timesOfDay_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("text");

        QTest::newRow("just after midnight") << 0 << 5 << 9 << "AM 12:05:09";
        QTest::newRow("morning") << 9 << 30 << 0 << "AM 09:30:00";
        QTest::newRow("before noon") << 11 << 59 << 59 << "AM 11:59:59";
        QTest::newRow("noon") << 12 << 0 << 0 << "PM 12:00:00";
        QTest::newRow("afternoon") << 15 << 30 << 12 << "PM 03:30:12";
        QTest::newRow("last second") << 23 << 59 << 59 << "PM 11:59:59";
    }

    void timesOfDay()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(QString, text);
        QCOMPARE(CTreeCtrlBT::timeOfDay(localSeconds(2013, 7, 1, hour, minute, second)), text);
    }

    // Each text is three spaces, then hours, minutes and seconds in two digits. 95 s is 1 min 35
    // s. 25 hours (90000 s) shows 01:00:00 because whole days are dropped, and a negative count
    // shows as zero.
    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");

        QTest::newRow("nothing") << qint64(0) << "   00:00:00";
        QTest::newRow("95 s") << qint64(95) << "   00:01:35";
        QTest::newRow("a day less a second") << qint64(86399) << "   23:59:59";
        QTest::newRow("25 h shows its last day") << qint64(25 * 3600) << "   01:00:00";
        QTest::newRow("negative from a hand-edited file") << qint64(-30) << "   00:00:00";
    }

    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(CTreeCtrlBT::durationText(seconds), text);
    }

    // Handles are a comma-separated list. Without a resolver the tree itself drops empty pieces
    // and joins the rest with " | ". An empty list, or only commas, shows Null with or without a
    // resolver.
    void partnerNames_data()
    {
        QTest::addColumn<QString>("handles");
        QTest::addColumn<bool>("withDirectory");
        QTest::addColumn<QString>("names");

        QTest::newRow("no partner") << "" << false << "Null";
        QTest::newRow("no partner, with a directory") << "" << true << "Null";
        QTest::newRow("one handle") << "alice" << false << "alice";
        QTest::newRow("two handles") << "bob,alice" << false << "bob | alice";
        QTest::newRow("empty pieces skipped") << ",bob,,alice," << false << "bob | alice";
        QTest::newRow("only commas") << "," << false << "Null";
        QTest::newRow("directory knows one") << "bob,alice" << true << "Bob B | alice";
    }

    void partnerNames()
    {
        QFETCH(QString, handles);
        QFETCH(bool, withDirectory);
        QFETCH(QString, names);

        Fixture f;
        // rowTexts reads the item's data on each call, so overwriting the name is enough; no item
        // is rebuilt.
        CTreeCtrlBT::itemData(f.incomingNew)->entry.name = handles;
        if (withDirectory)
            f.tree.setDisplayNameResolver([](const QString& list) {
                QStringList shown;
                for (const QString& handle : list.split(',', Qt::SkipEmptyParts))
                    shown.append(handle == "bob" ? QStringLiteral("Bob B") : handle);
                return shown.join(" | ");
            });
        QCOMPARE(f.tree.rowTexts(f.incomingNew).names, names);
    }

    // A record row fills names, time and duration and leaves the label empty: 16:00 shows as PM
    // 04:00:00 and 95 s as 00:01:35.
    void recordRowTexts()
    {
        Fixture f;
        const HistoryRowTexts texts = f.tree.rowTexts(f.incomingNew);
        QCOMPARE(texts.names, QStringLiteral("alice"));
        QCOMPARE(texts.time, QStringLiteral("PM 04:00:00"));
        QCOMPARE(texts.duration, QStringLiteral("   00:01:35"));
        QVERIFY(texts.label.isEmpty());
    }

    void summaryRowShowsTheCountsAndTheBadge()
    {
        Fixture f;
        // The pixel checks need the tree on screen, so waiting for exposure comes before any grab.
        QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
        HistoryRowTexts texts = f.tree.rowTexts(f.summary);
        QCOMPARE(texts.label, QStringLiteral("Total 3 records"));
        QCOMPARE(texts.badge, QStringLiteral("1 new"));

        QImage image = f.picture();
        const QRect row = f.row(f.summary);
        // Probes at x = 250, mid-row. Two pixels below the top is fill and the last pixel row is
        // the row line. Picture 1035 sits at the left edge one pixel down, and the badge colour
        // appears somewhere in the last 80 pixels.
        QCOMPARE(image.pixelColor(250, row.top() + 2), summaryFill);
        QCOMPARE(image.pixelColor(250, row.bottom()), rowLine);
        QVERIFY(showsPicture(image, QPoint(row.left(), row.top() + 1),
                             SkinPictures::keyed(SkinPictures::image(1035), white)));
        QVERIFY(probe::contains(image, badge, QRect(row.right() - 80, row.top(), 80, row.height())));

        // With no fresh records the badge text is empty and no badge-coloured pixel remains in the
        // row. The counts are read through the stored address, so no item changes.
        f.counts = {3, 0};
        f.tree.viewport()->update();
        texts = f.tree.rowTexts(f.summary);
        QVERIFY(texts.badge.isEmpty());
        QVERIFY(!probe::contains(f.picture(), badge, row));
    }

    // Picture 1017 is what an expanded day shows and 1016 what a collapsed day shows. Both are
    // probed two pixels in from the left and two down from the row's top.
    void dayRowsShowTheirGlyph()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
        const QList<QPixmap> glyphs = {SkinPictures::keyed(SkinPictures::image(1016), white),
                                       SkinPictures::keyed(SkinPictures::image(1017), white)};
        const QImage image = f.picture();
        auto glyphAt = [&](QTreeWidgetItem* item) { return QPoint(2, f.row(item).top() + 2); };
        QVERIFY(showsPicture(image, glyphAt(f.today), glyphs[1]));
        QVERIFY(showsPicture(image, glyphAt(f.collapsedDay), glyphs[0]));
        // The collapsed day must not also match the open picture, so the probe really tells the
        // two apart.
        QVERIFY(!showsPicture(image, glyphAt(f.collapsedDay), glyphs[1]));
        // A day without recordings cannot be opened: it shows as open.
        QVERIFY(!f.emptyDay->isExpanded());
        QVERIFY(showsPicture(image, glyphAt(f.emptyDay), glyphs[1]));
    }

    void clickingTheGlyphOpensAndClosesADay()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
        // x = 10 falls within the glyph drawn from x = 2, and each single left click there is
        // expected to toggle the day.
        const QPoint glyph(10, f.row(f.collapsedDay).center().y());
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, glyph);
        QVERIFY(f.collapsedDay->isExpanded());
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, glyph);
        QVERIFY(!f.collapsedDay->isExpanded());
    }

    void recordRowsShowDirectionSelectionAndButtons()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
        f.tree.setCurrentItem(f.outgoingHeard);
        const QImage image = f.picture();
        const QList<QPixmap> directions = strip(1033, 16, white);
        const QList<QPixmap> buttons = strip(1034, 14, band);
        // x0 is half the record text's left edge, rounded up; a left edge of 37 gives 18 + 1 = 19.
        // The direction icon is probed there, one pixel below the row top.
        const int x0 =
            f.tree.visualItemRect(f.incomingNew).left() / 2 + f.tree.visualItemRect(f.incomingNew).left() % 2;

        const QRect fresh = f.row(f.incomingNew);
        QVERIFY(showsPicture(image, QPoint(x0, fresh.top() + 1), directions[3]));
        const QRect heard = f.row(f.outgoingHeard);
        // An incoming new record shows piece 3 of picture 1033 and an outgoing heard one piece 0.
        // The row with direction code 3 must match none of the pieces.
        QVERIFY(showsPicture(image, QPoint(x0, heard.top() + 1), directions[0]));
        const QRect none = f.row(f.undirected);
        for (const QPixmap& icon : directions)
            QVERIFY(!showsPicture(image, QPoint(x0, none.top() + 1), icon));

        // The selected row: the band from 16 pixels in, the two buttons at the right end.
        QCOMPARE(image.pixelColor(440, heard.center().y()), band);
        // Left of 16 pixels the selected row stays white.
        QCOMPARE(image.pixelColor(10, heard.center().y()), white);
        // Without the pointer over them, the selected row shows button pieces 0 and 2 of picture
        // 1034. They sit 19 and 39 pixels from the row's right end, two pixels below its top.
        QVERIFY(showsPicture(image, QPoint(heard.right() + 1 - 19, heard.top() + 2), buttons[0]));
        QVERIFY(showsPicture(image, QPoint(heard.right() + 1 - 39, heard.top() + 2), buttons[2]));
        // Some white must show on the band to the right of the icon.
        QVERIFY(probe::contains(image, white, QRect(x0 + 20, heard.top(), 100, heard.height())));

        // Other rows: white, no buttons, and the row line only from 16 pixels in.
        QCOMPARE(image.pixelColor(440, fresh.center().y()), white);
        // Unselected rows draw no button, and piece 1, the hovered delete look, must not appear at
        // their delete spot either.
        QVERIFY(!showsPicture(image, QPoint(fresh.right() + 1 - 19, fresh.top() + 2), buttons[1]));
        // The row line starts 16 pixels in: x = 20 is line-coloured and x = 10 is white.
        QCOMPARE(image.pixelColor(20, fresh.bottom()), rowLine);
        QCOMPARE(image.pixelColor(10, fresh.bottom()), white);
    }

    // The incoming arrow is drawn in the band's own colour: on a selected row it is drawn white,
    // and the white edge of the "new" dot is left out, while the dot itself stays.
    void aSelectedIncomingRecordKeepsItsArrowOnTheBand()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
        f.tree.setCurrentItem(f.incomingNew);
        const QImage image = f.picture();
        // ARGB32 makes the icon's transparency readable per pixel, so keyed-out pixels are skipped
        // by their zero alpha.
        const QImage icon = strip(1033, 16, white)[3].toImage().convertToFormat(QImage::Format_ARGB32);
        // recordColumns gives the icon's rectangle, so the icon is compared pixel for pixel at the
        // place it was drawn.
        const QPoint at = f.tree.recordColumns(f.incomingNew).icon.topLeft();
        int arrow = 0, edge = 0, dot = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor wanted = icon.pixelColor(x, y);
                const QColor shown = image.pixelColor(at + QPoint(x, y));
                if (wanted.alpha() == 0)
                    continue;
                // Band-coloured arrow pixels must come out at least 40 lighter than the band.
                // Near-white pixels (every channel 240 or more) must show the band beneath them.
                // Badge-coloured dot pixels must stay unchanged, and other colours are not
                // checked.
                if (wanted == band) {
                    ++arrow;
                    QVERIFY(shown != band);
                    QVERIFY(shown.lightness() > band.lightness() + 40);
                } else if (qMin(wanted.red(), qMin(wanted.green(), wanted.blue())) >= 240) {
                    ++edge;
                    QCOMPARE(shown, band);
                } else if (wanted == badge) {
                    ++dot;
                    QCOMPARE(shown, badge);
                }
            }
        }
        // Each kind must have been met at least five times, so the loop cannot pass on an icon
        // that lacks one of them.
        QVERIFY(arrow >= 5 && edge >= 5 && dot >= 5);
    }

    // Letters with their leading within the row's 15 pixels, and a time and a duration within
    // the narrowest column, in the face asked for and in the faces that may stand in for it.
    void rowFontsFit_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("Arial") << QStringLiteral("Arial");
        // The platform's general font differs between systems, so this row checks whatever face it
        // names.
        QTest::newRow("platform default") << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        QTest::newRow("DejaVu Sans") << QStringLiteral("DejaVu Sans");
        QTest::newRow("serif") << QStringLiteral("DejaVu Serif");
    }

    void rowFontsFit()
    {
        QFETCH(QString, family);
        // Weights 500 and 700 are each tried. The face must be at most cellHeight and at least 11
        // pixels tall, and the widest times and the longest duration must each fit in
        // narrowestColumn.
        for (int weight : {500, 700}) {
            const QFontMetrics metrics(CTreeCtrlBT::rowFont(family, weight));
            QVERIFY(metrics.height() <= CTreeCtrlBT::cellHeight);
            QVERIFY(metrics.height() >= 11);
            for (const QString& text :
                 {QStringLiteral("PM 12:58:58"), QStringLiteral("AM 10:00:00"), CTreeCtrlBT::durationText(86399)})
                QVERIFY2(metrics.horizontalAdvance(text) <= CTreeCtrlBT::narrowestColumn, qPrintable(text));
        }
    }

    // outgoingHeard is selected while the pointer goes to incomingNew, so buttons under the
    // pointer appear on a row that is not selected.
    void rowButtonsShowUnderThePointerAndPost()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
        f.tree.setCurrentItem(f.outgoingHeard);
        const QList<QPixmap> buttons = strip(1034, 14, band);
        const QRect deleteArea = f.tree.rowButtonRect(f.incomingNew, CTreeCtrlBT::RowButton::Delete);
        // The delete button starts 19 pixels left of the row's end, the spot where the selected
        // row shows piece 0.
        QCOMPARE(deleteArea.left(), f.row(f.incomingNew).right() + 1 - 19);

        QTest::mouseMove(f.tree.viewport(), deleteArea.center());
        // Hover tracking follows delivered mouse events, hence the retrying compare.
        QTRY_COMPARE(f.tree.hoveredButton(), CTreeCtrlBT::RowButton::Delete);
        QCOMPARE(f.tree.buttonRow(), f.incomingNew);
        // Under the pointer the delete button shows piece 1 of the button strip.
        QVERIFY(showsPicture(f.picture(), QPoint(deleteArea.left(), deleteArea.top() + 2), buttons[1]));

        // The click posts WM_DELETE_RECORD to the owner with the item's address and its data's
        // address, the pair itemFromMessage checks against live rows.
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, deleteArea.center());
        QTRY_COMPARE(f.owner.messages().size(), 1);
        QCOMPARE(std::get<0>(f.owner.messages()[0]), WM_DELETE_RECORD);
        QCOMPARE(std::get<1>(f.owner.messages()[0]), address(f.incomingNew));
        QCOMPARE(std::get<2>(f.owner.messages()[0]), address(CTreeCtrlBT::itemData(f.incomingNew)));

        // The pointer moves straight from one row's button to another row's open-folder button.
        const QRect folderArea = f.tree.rowButtonRect(f.undirected, CTreeCtrlBT::RowButton::OpenFolder);
        QTest::mouseMove(f.tree.viewport(), folderArea.center());
        QTRY_COMPARE(f.tree.hoveredButton(), CTreeCtrlBT::RowButton::OpenFolder);
        // The hovered open-folder button is piece 3.
        QVERIFY(showsPicture(f.picture(), QPoint(folderArea.left(), folderArea.top() + 2), buttons[3]));
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, folderArea.center());
        QTRY_COMPARE(f.owner.messages().size(), 2);
        QCOMPARE(std::get<0>(f.owner.messages()[1]), WM_OPEN_RECORD_FOLDER);
        QCOMPARE(std::get<1>(f.owner.messages()[1]), address(f.undirected));

        // Leaving the tree takes the pointer look away again.
        QEvent leave(QEvent::Leave);
        // sendEvent delivers the leave at once, so the hovered state can be read immediately, and
        // the next grab no longer shows the hovered picture.
        QApplication::sendEvent(f.tree.viewport(), &leave);
        QCOMPARE(f.tree.hoveredButton(), CTreeCtrlBT::RowButton::None);
        QVERIFY(!showsPicture(f.picture(), QPoint(folderArea.left(), folderArea.top() + 2), buttons[3]));
    }

    // Three pixels left of the delete button is outside it, and the same x on a Day row hits no
    // button; neither click may post anything.
    void clicksBesideTheButtonsPostNothing()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
        const QRect deleteArea = f.tree.rowButtonRect(f.incomingNew, CTreeCtrlBT::RowButton::Delete);
        const QPoint between(deleteArea.left() - 3, deleteArea.center().y());
        QTest::mouseMove(f.tree.viewport(), between);
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, between);
        // The same spot on a Day row is no button at all.
        const QPoint onDay(deleteArea.center().x(), f.row(f.today).center().y());
        QTest::mouseMove(f.tree.viewport(), onDay);
        QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, onDay);
        // Posted messages arrive through the event loop, so pending events are processed before
        // the recorder is found empty.
        QCoreApplication::processEvents();
        QVERIFY(f.owner.messages().isEmpty());
    }

    void rightClickOnARecordSelectsItAndAsksForTheMenu()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
        // A right click on a Day row posts nothing.
        QTest::mouseClick(f.tree.viewport(), Qt::RightButton, {}, f.row(f.today).center());
        QCoreApplication::processEvents();
        QVERIFY(f.owner.messages().isEmpty());

        // On a record, a right click posts WM_RECORD_MENU with the item's address and leaves that
        // row as the only selected one.
        QTest::mouseClick(f.tree.viewport(), Qt::RightButton, {}, f.row(f.undirected).center());
        QTRY_COMPARE(f.owner.messages().size(), 1);
        QCOMPARE(std::get<0>(f.owner.messages()[0]), WM_RECORD_MENU);
        QCOMPARE(std::get<1>(f.owner.messages()[0]), address(f.undirected));
        QCOMPARE(f.tree.selectedItems(), QList<QTreeWidgetItem*>{f.undirected});
    }

    // itemFromMessage returns a row only when the item address is a live row and the data address
    // is that row's own data. A pair from two rows, zeros, or a deleted item's address all give
    // null, and no shown window is needed.
    void aMessageForAGoneRowFindsNothing()
    {
        Fixture f;
        const qintptr item = address(f.undirected);
        const qintptr data = address(CTreeCtrlBT::itemData(f.undirected));
        QCOMPARE(f.tree.itemFromMessage(item, data), f.undirected);
        QVERIFY(!f.tree.itemFromMessage(item, address(CTreeCtrlBT::itemData(f.incomingNew))));
        QVERIFY(!f.tree.itemFromMessage(0, 0));
        delete f.undirected;
        QVERIFY(!f.tree.itemFromMessage(item, data));
    }
};

HISTORY_TEST_MAIN(TestHistoryTree)
#include "tst_historytree.moc"
