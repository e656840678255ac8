/*
 * Loads the program's pictures from compiled-in Qt resources by numeric id: bitmaps at normal and
 * 2x density, and icons gathered from several sized files. Each loader first makes sure the
 * resources are registered, once per process. The other functions work on an already loaded image:
 * they turn pixels of a key colour transparent, cut a strip into equal pictures, or build a window
 * mask from the runs of non-key pixels, which the taskbar notifier uses for its shape.
 */
#include "ui/SkinPictures.h"

#include "platform/InstalledProgram.h"

#include <QFile>
#include <QWidget>
#include <mutex>

// The resource file lives in the static user-interface library; naming its initialiser here
// keeps the linker from dropping it from programs that only use this class.
static void initPictureResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so the call sits in this global function.
    Q_INIT_RESOURCE(pictures);
}

namespace {
void ensureResources()
{
    static std::once_flag once;
    // call_once registers the resources only once, even when several threads load pictures at the
    // same time.
    std::call_once(once, initPictureResources);
}

constexpr int mainBackgroundWidth = 438;
} // namespace

QString SkinPictures::bitmapPath(int id)
{
    // Resource paths carry no extension; QImage recognises the format from the data.
    return QStringLiteral(":/bitmaps/%1").arg(id);
}

QString SkinPictures::iconPath(int id)
{
    return QStringLiteral(":/icons/%1").arg(id);
}

QImage SkinPictures::image(int id)
{
    ensureResources();
    QImage result(bitmapPath(id));
    if (result.isNull())
        return result;
    // RGB32 drops any alpha, so the key-colour tests compare plain colours; a missing picture
    // comes back null.
    return result.convertToFormat(QImage::Format_RGB32);
}

QString SkinPictures::sharpBitmapPath(int id)
{
    return bitmapPath(id) + QStringLiteral("@2x");
}

QImage SkinPictures::sharpImage(int id)
{
    ensureResources();
    QImage result(sharpBitmapPath(id));
    if (result.isNull())
        return result;
    result = result.convertToFormat(QImage::Format_RGB32);
    // The ratio makes Qt draw the larger picture at its pixel size divided by SharpRatio.
    result.setDevicePixelRatio(SharpRatio);
    return result;
}

const QImage& SkinPictures::forRatio(const QImage& normal, const QImage& sharp, qreal devicePixelRatio)
{
    // Any ratio above 1, such as 1.25, takes the sharp picture when there is one.
    return devicePixelRatio > 1 && !sharp.isNull() ? sharp : normal;
}

const QPixmap& SkinPictures::forRatio(const QPixmap& normal, const QPixmap& sharp, qreal devicePixelRatio)
{
    return devicePixelRatio > 1 && !sharp.isNull() ? sharp : normal;
}

QPixmap SkinPictures::bitmap(int id)
{
    return QPixmap::fromImage(image(id));
}

QIcon SkinPictures::icon(int id)
{
    ensureResources();
    QIcon result;
    // Each sized file that exists is added to the icon. The unsized file is tried only when none
    // exists, and with neither the icon stays null.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString sized = iconPath(id) + QStringLiteral("-%1").arg(size);
        if (QFile::exists(sized))
            result.addFile(sized, QSize(size, size));
    }
    if (result.isNull() && QFile::exists(iconPath(id)))
        result.addFile(iconPath(id));
    return result;
}

QIcon SkinPictures::programIcon()
{
    return programIcon(InstalledProgram::runsInstalled());
}

QIcon SkinPictures::programIcon(bool installed)
{
    // When the program is installed, the theme's icon for its desktop id is used, falling back to
    // the built-in picture when the theme lacks one.
    const QIcon builtIn = icon(128);
    if (!installed)
        return builtIn;
    // Named, so that a tray host or window manager can take the theme's picture at its own size.
    return QIcon::fromTheme(InstalledProgram::desktopId(), builtIn);
}

QImage SkinPictures::keyedImage(const QImage& source, const QColor& transparent)
{
    if (source.isNull())
        return {};
    // The format is non-premultiplied ARGB, so a pixel set to 0 is fully transparent; the source's
    // ratio is kept so a sharp picture stays sharp.
    QImage result = source.convertToFormat(QImage::Format_ARGB32);
    result.setDevicePixelRatio(source.devicePixelRatio());
    // Only the red, green and blue bits are compared; alpha is ignored.
    const QRgb key = transparent.rgb() & 0xffffffu;
    for (int y = 0; y < result.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            if ((line[x] & 0xffffffu) == key)
                line[x] = 0;
    }
    return result;
}

QPixmap SkinPictures::keyed(const QImage& source, const QColor& transparent)
{
    return QPixmap::fromImage(keyedImage(source, transparent));
}

QList<QPixmap> SkinPictures::imageList(const QImage& strip, int imageWidth, const QColor& transparent)
{
    QList<QPixmap> images;
    if (strip.isNull() || imageWidth <= 0)
        return images;
    const QImage keyedStrip = keyedImage(strip, transparent);
    const qreal ratio = strip.devicePixelRatio();
    // imageWidth is in logical pixels. Example: a 70-pixel strip at ratio 1 with imageWidth 16
    // gives four pictures and drops the last 6 pixels; at ratio 2 each piece is 32 pixels wide.
    const int width = qRound(imageWidth * ratio);
    for (int left = 0; left + width <= strip.width(); left += width) {
        QImage image = keyedStrip.copy(left, 0, width, strip.height());
        image.setDevicePixelRatio(ratio);
        images.append(QPixmap::fromImage(image));
    }
    return images;
}

QRegion SkinPictures::windowRegion(const QImage& source, const QColor& transparent)
{
    if (source.isNull())
        return {};
    // The scanned width is rounded down to a multiple of 4, except that a width rounding to the
    // same value as mainBackgroundWidth uses mainBackgroundWidth itself, capped at the image's
    // width. Example: 439 and 438 both give 438, 437 gives 437, and 301 gives 300.
    int width = source.width() / 4 * 4;
    if (width == mainBackgroundWidth / 4 * 4)
        width = mainBackgroundWidth;
    width = qMin(width, source.width());

    // Each row becomes the runs of pixels that are not the transparent colour; one-pixel-high
    // bands in row order are what QRegion::setRects expects.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    const QRgb key = transparent.rgb() & 0xffffffu;
    QList<QRect> runs;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int x = 0;
        // Key pixels are skipped, then a run of other pixels is taken; a row of only key pixels
        // adds nothing, and an all-key image gives an empty region.
        while (x < width) {
            while (x < width && (line[x] & 0xffffffu) == key)
                ++x;
            const int start = x;
            while (x < width && (line[x] & 0xffffffu) != key)
                ++x;
            if (x > start)
                runs.append(QRect(start, y, x - start, 1));
        }
    }
    QRegion region;
    region.setRects(runs.constData(), static_cast<int>(runs.size()));
    return region;
}

bool SkinPictures::applyWindowRegion(QWidget* window, const QImage& source, const QColor& transparent)
{
    // Returns false without touching the window when the window or the image is missing.
    if (!window || source.isNull())
        return false;
    window->setMask(windowRegion(source, transparent));
    return true;
}
