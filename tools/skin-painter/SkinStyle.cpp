/*
 * Holds the drawing scale shared by every canvas, together with the steps that finish artwork. New
 * canvases are sized by the current scale and carry it as their device pixel ratio, and copies and
 * keyed results keep the ratio of their source. keyed lays premultiplied artwork over a backdrop
 * and marks the holes with a key colour. setScale must be called before the canvases it should
 * affect are made.
 */
#include "SkinStyle.h"

namespace skin {

namespace {
int currentScale = 1;
}

int scale()
{
    return currentScale;
}

void setScale(int factor)
{
    currentScale = factor;
}

QImage newCanvas(int width, int height, QImage::Format format)
{
    // A 16 by 16 canvas at scale 2 has 32 by 32 pixels and ratio 2, so painters keep using 1x
    // coordinates.
    QImage canvas(width * currentScale, height * currentScale, format);
    canvas.setDevicePixelRatio(currentScale);
    return canvas;
}

QImage newArt(int width, int height)
{
    QImage art = newCanvas(width, height, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    return art;
}

QImage copyPart(const QImage& picture, const QRect& part)
{
    const qreal ratio = picture.devicePixelRatio();
    // The 1x rectangle is multiplied by the picture's ratio, so QRect(405, 1, 16, 16) on a 2x
    // picture copies (810, 2, 32, 32).
    QImage copy = picture.copy(QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toRect());
    copy.setDevicePixelRatio(ratio);
    return copy;
}

void begin(QPainter& painter, QImage& art)
{
    painter.begin(&art);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

namespace {
QRgb over(QRgb source, const QColor& backdrop)
{
    const int a = qAlpha(source);
    // The source channels are already premultiplied, so only the backdrop is weighted: alpha 128
    // and red 64 over a backdrop red of 200 give 64 + 200*127/255 = 163.
    auto mix = [a](int premultiplied, int below) { return premultiplied + below * (255 - a) / 255; };
    return qRgb(mix(qRed(source), backdrop.red()), mix(qGreen(source), backdrop.green()),
                mix(qBlue(source), backdrop.blue()));
}

QRgb nudgedAwayFrom(QRgb colour, QRgb key)
{
    // The key is compared as an opaque colour; a match gets its red lowered by one, or raised to 1
    // when red is 0.
    if (colour != (key | 0xff000000u))
        return colour;
    const int red = qRed(colour);
    return qRgb(red > 0 ? red - 1 : 1, qGreen(colour), qBlue(colour));
}
} // namespace

QImage keyed(const QImage& art, const QColor& backdrop, const QColor& key, int coverage)
{
    // Converting to premultiplied form first is what the formula in over() relies on.
    const QImage source = art.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            out[x] = qAlpha(in[x]) < coverage ? key.rgb() : nudgedAwayFrom(over(in[x], backdrop), key.rgb());
    }
    result.setDevicePixelRatio(art.devicePixelRatio());
    return result;
}

QImage flattened(const QImage& art, const QColor& backdrop)
{
    QImage result(art.size(), QImage::Format_RGB32);
    result.setDevicePixelRatio(art.devicePixelRatio());
    result.fill(backdrop);
    QPainter painter(&result);
    painter.drawImage(0, 0, art);
    return result;
}

QLinearGradient vertical(const QRectF& rect, const QColor& top, const QColor& bottom)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

QLinearGradient bodyGradient(qreal top, qreal bottom)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, bodyTop);
    gradient.setColorAt(0.55, bodyMiddle);
    gradient.setColorAt(1, bodyBottom);
    return gradient;
}

} // namespace skin
