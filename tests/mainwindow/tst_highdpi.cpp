// The windows on a screen of twice the pixel density (QT_SCALE_FACTOR=2): the pictures drawn are
// the 2x ones, pixel for pixel, while sizes, shapes and hit areas stay those of the 1x pictures.

#include "MainWindowFixture.h"

#include "ui/CLabelEx.h"
#include "ui/CMyButtonST.h"
#include "ui/CTaskbarNotifier.h"
#include "ui/SkinPictures.h"

#include <QApplication>
#include <QTest>

namespace {
constexpr qreal ratio = 2;

// Pixels of the area (in 1x coordinates) of a 2x grab that differ from the picture placed at the
// area's top-left corner. Pixels the picture leaves transparent are not compared.
int differingPixels(const QImage& shot, const QRect& area, const QImage& picture)
{
    const QImage drawn = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage screen = shot.convertToFormat(QImage::Format_ARGB32);
    const qreal scale = drawn.devicePixelRatio();
    int differing = 0;
    for (int y = 0; y < qRound(area.height() * ratio); ++y) {
        for (int x = 0; x < qRound(area.width() * ratio); ++x) {
            const int px = qRound(x * scale / ratio), py = qRound(y * scale / ratio);
            const QRgb expected = drawn.pixel(qMin(px, drawn.width() - 1), qMin(py, drawn.height() - 1));
            if (qAlpha(expected) < 255)
                continue;
            const QRgb seen = screen.pixel(qRound(area.x() * ratio) + x, qRound(area.y() * ratio) + y);
            differing += (seen & 0xffffffu) != (expected & 0xffffffu) ? 1 : 0;
        }
    }
    return differing;
}

// The 1x picture as a 2x screen would show it enlarged.
QImage enlarged(const QImage& picture)
{
    QImage copy = picture;
    copy.setDevicePixelRatio(1);
    return copy;
}
} // namespace

class TestHighDpi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TSR_SITE_URL", "http://127.0.0.1:9/");
        QCOMPARE(qApp->devicePixelRatio(), ratio);
    }

    void sharpPicturesComeWithEveryPicture()
    {
        for (int id : {129, 2016, 2012, 2013, 2014, 2015, 2006, 133, 136, 139, 1012, 130, 2017, 1007, 1010}) {
            const QImage normal = SkinPictures::image(id);
            const QImage sharp = SkinPictures::sharpImage(id);
            QVERIFY2(!sharp.isNull(), qPrintable(QString::number(id)));
            QCOMPARE(sharp.size(), normal.size() * 2);
            QCOMPARE(sharp.deviceIndependentSize(), QSizeF(normal.size()));
        }
        // Icons find theirs by QIcon's own "@2x" rule.
        const QIcon play = SkinPictures::icon(2000);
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
        QCOMPARE(shot.size(), QSize(438, 98) * 2);

        // The logo and name at the top left, where no control sits.
        const QRect logo(4, 2, 170, 22);
        const QImage background = SkinPictures::sharpImage(129);
        QCOMPARE(differingPixels(shot, logo,
                                 SkinPictures::keyedImage(background, QColor(0, 255, 0))
                                     .copy(QRect(logo.topLeft() * 2, logo.size() * 2))),
                 0);
        QVERIFY(differingPixels(shot, logo, enlarged(SkinPictures::image(129)).copy(logo)) > 100);

        // The record button in its away look, over the background.
        const QRect record = window.button(CHelloWorldDlg::RecordButton)->geometry();
        QVERIFY(window.button(CHelloWorldDlg::RecordButton)->hasSharpSlot(CMyButtonST::SlotAway));
        const QImage away = SkinPictures::keyedImage(SkinPictures::sharpImage(133), Qt::white);
        const QRect face(record.topLeft() + QPoint((record.width() - 32) / 2, (record.height() - 32) / 2),
                         QSize(32, 32));
        QCOMPARE(differingPixels(shot, face, away), 0);
        QVERIFY(differingPixels(shot, face, enlarged(SkinPictures::keyedImage(SkinPictures::image(133), Qt::white))) >
                50);
    }

    void shapeAndHitAreasFollowTheScale()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(438, 98));
        QCOMPARE(window.mask(), SkinPictures::windowRegion(SkinPictures::image(129), QColor(0, 255, 0)));
        QWidget* record = window.button(CHelloWorldDlg::RecordButton);
        QCOMPARE(window.childAt(record->geometry().center()), record);
        QCOMPARE(record->geometry(), QRect(16, 30, 32, 32));
    }

    void popupAndStatusIconAreSharp()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        CTaskbarNotifier* popup = window.notifier();
        QCOMPARE(popup->skinSize(), QSize(200, 90));
        popup->resize(popup->skinSize());
        const QImage shot = popup->grab().toImage();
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
        const QRect icon(0, (status->height() - 16) / 2, 16, 16);
        QCOMPARE(differingPixels(label, icon, strip.copy(0, 0, 32, 32)), 0);
    }
};

int main(int argc, char* argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
