// The windows on a screen of twice the pixel density (QT_SCALE_FACTOR=2): the pictures drawn are
// the 2x ones, pixel for pixel, while sizes, shapes and hit areas stay those of the 1x pictures.
// The options dialog draws no skin pictures of its own (its tabs carry none), so it has no rows here.

#include "MainWindowFixture.h"

#include "history/CDlgRecHistory.h"
#include "history/CTreeCtrlBT.h"
#include "ui/CLabelEx.h"
#include "ui/CMyButtonST.h"
#include "ui/CTaskbarNotifier.h"
#include "ui/SkinPictures.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTest>

namespace {
// Must equal the QT_SCALE_FACTOR that main sets; initTestCase checks the application's ratio
// against it, and every grab below is expected at twice the widget's logical size.
constexpr qreal ratio = 2;

// Pixels of the area (in 1x coordinates) of a 2x grab that differ from the picture placed at the
// area's top-left corner. Pixels the picture leaves transparent are not compared.
int differingPixels(const QImage& shot, const QRect& area, const QImage& picture)
{
    // Both sides go to ARGB32 so that pixel() gives comparable QRgb values whatever format the
    // picture or the grab came in.
    const QImage drawn = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage screen = shot.convertToFormat(QImage::Format_ARGB32);
    // The picture's own ratio decides the mapping. A 2x picture (scale 2) maps grab pixel x to
    // picture pixel x, one to one. A picture set to ratio 1 maps it to qRound(x / 2): x 0 reads
    // pixel 0, x 1 and 2 read pixel 1, x 3 and 4 read pixel 2, so each 1x pixel is stretched over
    // about two grab pixels each way.
    const qreal scale = drawn.devicePixelRatio();
    int differing = 0;
    // The loops run at grab resolution. A 170×22 area means 44 rows of 340 grab pixels.
    for (int y = 0; y < qRound(area.height() * ratio); ++y) {
        for (int x = 0; x < qRound(area.width() * ratio); ++x) {
            const int px = qRound(x * scale / ratio), py = qRound(y * scale / ratio);
            // The clamp keeps the lookup inside the picture when the area reaches past its last
            // row or column; that edge pixel is then repeated.
            const QRgb expected = drawn.pixel(qMin(px, drawn.width() - 1), qMin(py, drawn.height() - 1));
            // Only fully opaque picture pixels are compared. Anything with alpha below 255 is left
            // to whatever the window draws beneath it.
            if (qAlpha(expected) < 255)
                continue;
            // The area's corner is scaled as well. An area at (4, 2) starts at grab pixel (8, 4).
            const QRgb seen = screen.pixel(qRound(area.x() * ratio) + x, qRound(area.y() * ratio) + y);
            // Alpha is masked off, so a pixel counts as differing only when its RGB differs.
            differing += (seen & 0xffffffu) != (expected & 0xffffffu) ? 1 : 0;
        }
    }
    return differing;
}

// The 1x picture as a 2x screen would show it enlarged.
QImage enlarged(const QImage& picture)
{
    QImage copy = picture;
    // Only the ratio changes, not the pixel data. With ratio 1, differingPixels stretches each
    // pixel over two grab pixels, which is how a 1x picture would look if merely enlarged on the
    // 2x screen.
    copy.setDevicePixelRatio(1);
    return copy;
}

// One picture of a strip (pieceWidth > 0) or the whole picture, keyed with the colour if one is
// given.
QImage keyedPiece(const QImage& picture, int piece, int pieceWidth, const QColor& key)
{
    // An invalid QColor, as in the data rows that pass QColor(), means no keying.
    const QImage keyed = key.isValid() ? SkinPictures::keyedImage(picture, key) : picture;
    // A pieceWidth of 0 or less returns the whole picture, and piece is ignored.
    if (pieceWidth <= 0)
        return keyed;
    const qreal scale = picture.devicePixelRatio();
    // pieceWidth is in 1x units, so the cut is scaled by the picture's ratio. For piece 3 of width
    // 16, a 2x strip is cut from column 96 at 32 wide; a 1x strip is cut from column 48 at 16
    // wide. The full height is always kept.
    QImage result = keyed.copy(qRound(piece * pieceWidth * scale), 0, qRound(pieceWidth * scale), keyed.height());
    // The ratio is set on the cut piece so that differingPixels maps it the same way as the strip
    // it came from.
    result.setDevicePixelRatio(scale);
    return result;
}

// Where the history window shows its pictures, in the coordinates of the widget grabbed.
enum class HistorySpot { TitleLeft, TitleRight, CollapsedDay, OpenDay, SummaryIcon, IncomingNew, DeleteButton };

// Builds a history entry dated daysAgo days before today at hour:00 local time. Its time is the
// decimal seconds since the epoch, and its file name is that number plus .mp3 in the home folder.
// The duration is fixed at 95.
RecordEntry call(int daysAgo, int hour, int type, bool isNew, const char* who)
{
    RecordEntry entry;
    entry.type = type;
    entry.isNew = isNew;
    entry.duration = 95;
    entry.name = QString::fromLatin1(who);
    entry.time = QString::number(QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(hour, 0)).toSecsSinceEpoch());
    entry.file = QDir::home().filePath(QStringLiteral("%1.mp3").arg(entry.time));
    return entry;
}
} // namespace

// The declaration is needed for QTest::addColumn<HistorySpot> and QFETCH to carry the enum through
// the data rows.
Q_DECLARE_METATYPE(HistorySpot)

class TestHighDpi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sets the program's site address to the local machine, as the main window tests also do.
        qputenv("TSR_SITE_URL", "http://127.0.0.1:9/");
        // The whole run stops here if the scale factor from main did not give ratio 2, since every
        // size and pixel check below assumes it.
        QCOMPARE(qApp->devicePixelRatio(), ratio);
    }

    void sharpPicturesComeWithEveryPicture()
    {
        // Each id must have a 2x picture with exactly twice the pixel size of its 1x picture. Its
        // device-independent size must equal the 1x size, which holds only when the 2x picture
        // carries ratio 2.
        for (int id : {129, 2016, 2012, 2013, 2014, 2015, 2006, 133, 136, 139, 1012, 130, 2017, 1007, 1010}) {
            const QImage normal = SkinPictures::image(id);
            const QImage sharp = SkinPictures::sharpImage(id);
            QVERIFY2(!sharp.isNull(), qPrintable(QString::number(id)));
            QCOMPARE(sharp.size(), normal.size() * 2);
            QCOMPARE(sharp.deviceIndependentSize(), QSizeF(normal.size()));
        }
        // Icons find theirs by QIcon's own "@2x" rule.
        const QIcon play = SkinPictures::icon(2000);
        // A 16×16 request at ratio 2 must give a 32×32 pixmap, that is, the icon's 2x file and not
        // a scaled 1x one.
        QCOMPARE(play.pixmap(QSize(16, 16), ratio).size(), QSize(32, 32));
    }

    void mainWindowDrawsTheSharpPictures()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        window.setRecordButtonEnabled(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.devicePixelRatioF(), ratio);
        const QImage shot = window.grab().toImage();
        // window.grab() is in device pixels, so the 438×98 window comes out as 876×196.
        QCOMPARE(shot.size(), QSize(438, 98) * 2);

        // The logo and name at the top left, where no control sits.
        const QRect logo(4, 2, 170, 22);
        const QImage background = SkinPictures::sharpImage(129);
        // The expected pixels are cut from the keyed 2x background at twice the logo's rectangle,
        // (8, 4) with size 340×44. That cut has ratio 2, so it is compared one to one from the
        // area's corner.
        QCOMPARE(differingPixels(shot, logo,
                                 SkinPictures::keyedImage(background, QColor(0, 255, 0))
                                     .copy(QRect(logo.topLeft() * 2, logo.size() * 2))),
                 0);
        // The same area compared with the stretched 1x picture must differ in more than 100
        // pixels. Otherwise the exact match above could also pass with an enlarged 1x drawing.
        QVERIFY(differingPixels(shot, logo, enlarged(SkinPictures::image(129)).copy(logo)) > 100);

        // The record button in its away look, over the background.
        const QRect record = window.button(CHelloWorldDlg::RecordButton)->geometry();
        QVERIFY(window.button(CHelloWorldDlg::RecordButton)->hasSharpSlot(CMyButtonST::SlotAway));
        const QImage away = SkinPictures::keyedImage(SkinPictures::sharpImage(133), Qt::white);
        // The 32×32 face is centred in the button. With the 32×32 button geometry that
        // shapeAndHitAreasFollowTheScale expects, the offset is (0, 0) and the face is the
        // button's own rectangle.
        const QRect face(record.topLeft() + QPoint((record.width() - 32) / 2, (record.height() - 32) / 2),
                         QSize(32, 32));
        QCOMPARE(differingPixels(shot, face, away), 0);
        // The 50-pixel margin makes sure that the 2x and stretched 1x faces really differ, so the
        // exact match above proves the 2x one was drawn.
        QVERIFY(differingPixels(shot, face, enlarged(SkinPictures::keyedImage(SkinPictures::image(133), Qt::white))) >
                50);
    }

    void shapeAndHitAreasFollowTheScale()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The logical size stays 438×98 at ratio 2; only the grab doubles.
        QCOMPARE(window.size(), QSize(438, 98));
        // The mask must equal the region built from the 1x picture, so the window's shape is in
        // logical pixels and not in the 2x picture's.
        QCOMPARE(window.mask(), SkinPictures::windowRegion(SkinPictures::image(129), QColor(0, 255, 0)));
        QWidget* record = window.button(CHelloWorldDlg::RecordButton);
        // For the 1x geometry (16, 30, 32, 32), the centre is (31, 45). childAt must find the
        // button there, so hit testing works in logical coordinates.
        QCOMPARE(window.childAt(record->geometry().center()), record);
        QCOMPARE(record->geometry(), QRect(16, 30, 32, 32));
    }

    void popupAndStatusIconAreSharp()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        CTaskbarNotifier* popup = window.notifier();
        QCOMPARE(popup->skinSize(), QSize(200, 90));
        // The popup is sized to its skin before the grab, so the grab covers the whole 200×90
        // skin, which is 400×180 pixels.
        popup->resize(popup->skinSize());
        const QImage shot = popup->grab().toImage();
        // The title area is compared at twice its coordinates in the 2x skin, with no keying,
        // unlike the main window's background.
        const QRect title(2, 2, 196, 20);
        const QImage skin = SkinPictures::sharpImage(2006);
        QCOMPARE(differingPixels(shot, title, skin.copy(QRect(title.topLeft() * 2, title.size() * 2))), 0);
        QVERIFY(differingPixels(shot, title, enlarged(SkinPictures::image(2006)).copy(title)) > 100);

        CLabelEx* status = window.label(CHelloWorldDlg::StatusLine);
        status->setText(QString());
        const QImage label = status->grab().toImage();
        QCOMPARE(label.size(), status->size() * 2);
        const QImage strip =
            SkinPictures::keyedImage(SkinPictures::sharpImage(CLabelEx::statusIconStrip), CLabelEx::statusIconKey());
        // The icon is 16×16 at the left edge and vertically centred by integer division; a label
        // 20 high puts it at y 2.
        const QRect icon(0, (status->height() - 16) / 2, 16, 16);
        // The first 32×32 of the keyed 2x strip is the icon at index 0, which the test expects the
        // label to show at this point.
        QCOMPARE(differingPixels(label, icon, strip.copy(0, 0, 32, 32)), 0);
    }

    // The history window's title band and its tree's glyphs, icons and row buttons: the 2x
    // pictures where the 1x ones would sit, the window and its rows at their 1x size.
    void historyWindowDrawsTheSharpPictures_data()
    {
        QTest::addColumn<HistorySpot>("spot");
        QTest::addColumn<int>("picture");
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("pieceWidth");
        QTest::addColumn<QColor>("key");
        // The band colour keys the delete button, because that button is checked on the selected
        // row.
        const QColor white(255, 255, 255), band(51, 150, 253);
        QTest::newRow("title band, left end") << HistorySpot::TitleLeft << 1056 << 0 << 0 << QColor();
        QTest::newRow("title band, right end") << HistorySpot::TitleRight << 1056 << 0 << 0 << QColor();
        QTest::newRow("closed day") << HistorySpot::CollapsedDay << 1016 << 0 << 0 << white;
        QTest::newRow("open day") << HistorySpot::OpenDay << 1017 << 0 << 0 << white;
        QTest::newRow("summary icon") << HistorySpot::SummaryIcon << 1035 << 0 << 0 << white;
        // Piece 3 of a strip of 16-wide pictures, keyed with white.
        QTest::newRow("incoming, new") << HistorySpot::IncomingNew << 1033 << 3 << 16 << white;
        // Piece 0 with a pieceWidth of 14 is the first 14-wide picture of the strip.
        QTest::newRow("delete, selected") << HistorySpot::DeleteButton << 1034 << 0 << 14 << band;
    }

    void historyWindowDrawsTheSharpPictures()
    {
        QFETCH(HistorySpot, spot);
        QFETCH(int, picture);
        QFETCH(int, piece);
        QFETCH(int, pieceWidth);
        QFETCH(QColor, key);

        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        // Two entries fall today and one falls three days ago, so there are two day groups, and
        // today's group holds two rows.
        const RecordEntry older = call(3, 9, 2, false, "bob.baker");
        const RecordEntry fresh = call(0, 8, 1, true, "alice.archer");
        const RecordEntry heard = call(0, 7, 2, false, "carol.chen");
        for (const RecordEntry& entry : {older, fresh, heard})
            window.addToHistoryWindow(entry);
        CDlgRecHistory& history = *window.historyWindow();
        CTreeCtrlBT& tree = *history.tree();
        QTreeWidgetItem* today = history.FindDayGroup(CTreeCtrlBT::secondsFrom(fresh.time));
        QTreeWidgetItem* earlier = history.FindDayGroup(CTreeCtrlBT::secondsFrom(older.time));
        QVERIFY(today && earlier && today->childCount() == 2);
        // The 08:00 entry is expected as the first child, ahead of the 07:00 one; the name check
        // below confirms that order.
        QTreeWidgetItem* freshRow = today->child(0);
        QTreeWidgetItem* heardRow = today->child(1);
        QCOMPARE(CTreeCtrlBT::itemData(freshRow)->entry.name, fresh.name);
        // The earlier day is collapsed so that its glyph is the closed one, while today's stays
        // open.
        earlier->setExpanded(false);
        // The 07:00 row is made current, so it is drawn selected; the DeleteButton spot is on this
        // row, which is why its picture is keyed with the band colour.
        tree.setCurrentItem(heardRow);
        history.show();
        QVERIFY(QTest::qWaitForWindowExposed(&history));
        // The history window keeps its 1x size of 438×254 at ratio 2.
        QCOMPARE(history.size(), QSize(438, 254));

        const int w = history.width();
        const auto glyphAt = [&](QTreeWidgetItem* day) {
            // Each day's expand glyph is 16×16 at x 2, starting 2 pixels below the top of its row.
            return QRect(QPoint(2, tree.rowRect(day).top() + 2), QSize(16, 16));
        };
        // Tree spots are grabbed from the viewport, so their areas are in viewport coordinates;
        // the two title spots switch to the whole history window.
        QWidget* grabbed = tree.viewport();
        QRect area;
        switch (spot) {
        case HistorySpot::TitleLeft: // the left end, above the title's letters
            grabbed = &history;
            area = QRect(0, 0, 22, 3);
            break;
        case HistorySpot::TitleRight: // the right end, left of and below the close button
            grabbed = &history;
            // With w at 438, the area covers x 416 to 420 over the top 22 rows.
            area = QRect(w - 22, 0, 5, 22);
            break;
        case HistorySpot::CollapsedDay:
            area = glyphAt(earlier);
            break;
        case HistorySpot::OpenDay:
            area = glyphAt(today);
            break;
        case HistorySpot::SummaryIcon:
            // The left edge comes from the item's visual rectangle and the top from its row
            // rectangle plus 1, giving a 16×16 icon area.
            area = QRect(tree.visualItemRect(history.summaryItem()).left(),
                         tree.rowRect(history.summaryItem()).top() + 1, 16, 16);
            break;
        case HistorySpot::IncomingNew:
            area = tree.recordColumns(freshRow).icon;
            break;
        case HistorySpot::DeleteButton:
            // The delete picture is 14×14, starting 2 pixels below the top of the button
            // rectangle.
            area = QRect(tree.rowButtonRect(heardRow, CTreeCtrlBT::RowButton::Delete).topLeft() + QPoint(0, 2),
                         QSize(14, 14));
            break;
        }
        const QImage shot = grabbed->grab().toImage();
        // The grab must be exactly twice the widget's size, or the area scaling in differingPixels
        // would be off.
        QCOMPARE(shot.size(), grabbed->size() * 2);

        QImage sharp = keyedPiece(SkinPictures::sharpImage(picture), piece, pieceWidth, key);
        QImage normal = keyedPiece(SkinPictures::image(picture), piece, pieceWidth, key);
        if (spot == HistorySpot::TitleRight) { // the band's last 22 pixels
            const int last = normal.width() - 22;
            // For a band N pixels wide at 1x, the 2x cut starts at column 2·(N−22) and is 44×44,
            // which lines up with the 1x cut of 22×22 from column N−22.
            sharp = sharp.copy(last * 2, 0, 44, 44);
            // The ratio is set again so that differingPixels reads the cut one to one as a 2x
            // picture.
            sharp.setDevicePixelRatio(ratio);
            normal = normal.copy(last, 0, 22, 22);
        }
        // An empty picture would leave nothing to compare the grab against.
        QVERIFY(!sharp.isNull() && !normal.isNull());
        QCOMPARE(differingPixels(shot, area, sharp), 0);
        // Requiring more than 40 differing pixels against the stretched 1x picture keeps the exact
        // match above from passing by chance.
        QVERIFY(differingPixels(shot, area, enlarged(normal)) > 40);
    }
};

int main(int argc, char* argv[])
{
    // This must be set before QApplication is constructed, because Qt reads QT_SCALE_FACTOR when
    // the application starts.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
