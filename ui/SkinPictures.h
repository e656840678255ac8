#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRegion>
#include <QString>

class QWidget;

// The program's pictures by resource id, and the ways the windows use them: with a
// transparent colour, cut into an image list, or as the shape of a window.
class SkinPictures {
public:
    static QString bitmapPath(int id); // ":/bitmaps/<id>"
    static QString iconPath(int id);   // ":/icons/<id>"

    // The bitmap as stored (24-bit colour, its transparent colour still in place); a null image
    // when there is no such bitmap.
    static QImage image(int id);
    static QPixmap bitmap(int id);

    // Screens of twice the pixel density get every picture drawn at 2x ("<id>@2x"), so they
    // show sharp rather than enlarged. The sharp picture carries a device pixel ratio of 2: it
    // covers the same area as the 1x one. Shapes, sizes and hit areas are always taken from the
    // 1x picture; only the drawing uses the sharp one.
    static constexpr qreal SharpRatio = 2;
    static QString sharpBitmapPath(int id); // ":/bitmaps/<id>@2x"
    // The 2x picture of the bitmap; a null image when there is none.
    static QImage sharpImage(int id);
    // The picture to draw on a surface of the given device pixel ratio: the sharp one above 1x
    // when there is one, else the normal one.
    static const QImage& forRatio(const QImage& normal, const QImage& sharp, qreal devicePixelRatio);
    static const QPixmap& forRatio(const QPixmap& normal, const QPixmap& sharp, qreal devicePixelRatio);

    // The icon with every size it is drawn in (the program icon 128 comes in several).
    static QIcon icon(int id);
    // The program's icon for its windows and the tray: the desktop's icon theme's picture of the
    // installed program (by its desktop id) when it runs installed, the built-in picture 128
    // otherwise or when the theme has none.
    static QIcon programIcon();
    static QIcon programIcon(bool installed);

    // The picture with every pixel of exactly the transparent colour made transparent.
    static QImage keyedImage(const QImage& image, const QColor& transparent);
    static QPixmap keyed(const QImage& image, const QColor& transparent);

    // A strip of equal images side by side, cut into its images, each keyed with the colour.
    // imageWidth is in the strip's device-independent pixels, so a 2x strip gives 2x images.
    static QList<QPixmap> imageList(const QImage& strip, int imageWidth, const QColor& transparent);

    // The window shape a picture gives: the rectangle of the picture's width rounded down to a
    // multiple of 4 (436 counts as the main background's 438) and its height, without every
    // pixel of exactly the transparent colour. Empty for a null image.
    static QRegion windowRegion(const QImage& image, const QColor& transparent);

    // The colour of the recessed panel of the main background and the docked bar, behind the
    // level meters (their background, so the gaps between blocks blend in).
    static QColor displayPanelColour() { return QColor(227, 232, 239); }

    // Gives the window the shape of the bitmap; a bitmap that cannot be read leaves the window
    // with the shape it had and returns false.
    static bool applyWindowRegion(QWidget* window, const QImage& image, const QColor& transparent);
};
