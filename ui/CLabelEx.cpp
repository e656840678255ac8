/*
 * A QLabel that paints itself: an optional border, a background pixmap for the normal,
 * pointer-over or pressed look, a left picture or status icon, then text in its own font with an
 * optional underline. Mouse moves, enter and leave events all go through pointerEntered and
 * pointerLeft. These switch the underline and text colour while hovering, and record in
 * m_underlineSwitched, m_colourSwitched and m_savedTextColour what to undo on leaving. A left
 * press toggles the pressed look, and a release inside the label emits clicked.
 */
#include "ui/CLabelEx.h"

#include "ui/SkinPictures.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Indices into the three-element arrays m_backgrounds and m_leftImages.
enum { Normal = 0, Over = 1, Pressed = 2 };

// Built once, on first use, from the status icon strip by SkinPictures::imageList with 16 and the
// strip's colour key.
const QList<QPixmap>& normalStatusIcons()
{
    static const QList<QPixmap> icons =
        SkinPictures::imageList(SkinPictures::image(CLabelEx::statusIconStrip), 16, CLabelEx::statusIconKey());
    return icons;
}

const QList<QPixmap>& sharpStatusIcons()
{
    static const QList<QPixmap> icons =
        SkinPictures::imageList(SkinPictures::sharpImage(CLabelEx::statusIconStrip), 16, CLabelEx::statusIconKey());
    return icons;
}

// The 2x icons on a screen of twice the density, when they are all there.
const QList<QPixmap>& statusIcons(qreal devicePixelRatio)
{
    // The sharp list is used only when it has as many icons as the normal one, so an index always
    // picks the same icon in either list; a sharp strip that yields no icons falls back to the
    // normal ones.
    if (devicePixelRatio > 1 && sharpStatusIcons().size() == normalStatusIcons().size())
        return sharpStatusIcons();
    return normalStatusIcons();
}
} // namespace

CLabelEx::CLabelEx(QWidget* parent) : CLabelEx(QString(), parent) {}

CLabelEx::CLabelEx(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setMouseTracking(true);
}

// Under the pointer the hover colour stays; the new colour shows once the pointer leaves.
void CLabelEx::setTextColour(const QColor& colour)
{
    // pointerLeft restores m_savedTextColour, so writing there makes the new colour appear on
    // leaving.
    if (m_colourSwitched)
        m_savedTextColour = colour;
    else
        m_textColour = colour;
    update();
}

void CLabelEx::setBorder(bool on, const QColor& pen, const QColor& fill)
{
    m_border = on;
    m_borderPen = pen;
    m_borderFill = fill;
    update();
}

// An underline switched on under the pointer stays when the pointer leaves; one switched off
// there goes when the pointer leaves.
void CLabelEx::setUnderline(bool on, const QColor& colour)
{
    // If hovering turned the underline on, setUnderline(false) keeps it and its flag so leaving
    // removes it. setUnderline(true) clears the flag, so leaving keeps it.
    m_underline = on || m_underlineSwitched;
    if (on)
        m_underlineSwitched = false;
    m_underlineColour = colour;
    update();
}

void CLabelEx::setPointerReaction(bool on)
{
    // pointerLeft does not check m_pointerReaction, so it undoes any hover switches before
    // reactions stop, leaving nothing stuck on.
    if (!on)
        pointerLeft();
    m_pointerReaction = on;
}

void CLabelEx::setUnderlineOnHover(bool on)
{
    m_underlineOnHover = on;
}

void CLabelEx::setColourOnHover(bool on)
{
    m_colourOnHover = on;
}

void CLabelEx::setFontHeight(int height, bool bold)
{
    m_fontHeight = height;
    m_bold = bold;
    update();
}

void CLabelEx::setStateBitmaps(const QPixmap& normal, const QPixmap& over, const QPixmap& pressed)
{
    m_backgrounds[Normal] = normal;
    m_backgrounds[Over] = over;
    m_backgrounds[Pressed] = pressed;
    update();
}

void CLabelEx::setLeftImage(const QPixmap& normal, const QPixmap& over, const QPixmap& pressed)
{
    m_leftImages[Normal] = normal;
    m_leftImages[Over] = over;
    m_leftImages[Pressed] = pressed;
    update();
}

void CLabelEx::setLeftImageIndex(int index)
{
    m_imageIndex = index;
    update();
}

void CLabelEx::pointerEntered()
{
    // The m_pointerOver guard keeps repeated moves inside from saving the hover colour over the
    // real saved colour.
    if (!m_pointerReaction || m_pointerOver)
        return;
    m_pointerOver = true;
    // Marked as switched only when no underline was on, so leaving never removes an underline set
    // through setUnderline.
    if (m_underlineOnHover && !m_underline) {
        m_underline = true;
        m_underlineSwitched = true;
    }
    if (m_colourOnHover) {
        m_savedTextColour = m_textColour;
        m_textColour = hoverTextColour();
        m_colourSwitched = true;
    }
    setCursor(Qt::PointingHandCursor);
    update();
}

void CLabelEx::pointerLeft()
{
    if (!m_pointerOver)
        return;
    m_pointerOver = false;
    if (m_underlineSwitched)
        m_underline = false;
    if (m_colourSwitched)
        m_textColour = m_savedTextColour;
    m_underlineSwitched = m_colourSwitched = false;
    unsetCursor();
    update();
}

void CLabelEx::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking, switched on in the constructor, makes moves arrive without a button held;
    // leaving the rectangle during a drag is caught here.
    if (rect().contains(event->position().toPoint()))
        pointerEntered();
    else
        pointerLeft();
    QLabel::mouseMoveEvent(event);
}

void CLabelEx::enterEvent(QEnterEvent* event)
{
    pointerEntered();
    QLabel::enterEvent(event);
}

void CLabelEx::leaveEvent(QEvent* event)
{
    pointerLeft();
    QLabel::leaveEvent(event);
}

void CLabelEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Toggled on each left press and not cleared on release, so the pressed look stays until
        // the next left press.
        m_pressed = !m_pressed;
        update();
    }
    QLabel::mousePressEvent(event);
}

void CLabelEx::mouseReleaseEvent(QMouseEvent* event)
{
    // clicked is emitted only when the release lands inside the label.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

QFont CLabelEx::textFont() const
{
    // dialogFontHeight means the widget's own font. Any other height gives Arial at that pixel
    // size, never below 1.
    if (m_fontHeight == dialogFontHeight)
        return font();
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(qMax(1, m_fontHeight));
    arial.setWeight(m_bold ? QFont::Bold : QFont::Normal);
    return arial;
}

// Draws the left picture (or status icon) and returns where the text starts.
int CLabelEx::paintLeftImage(QPainter& p, const QRect& area) const
{
    // Pressed and over pictures are scaled to the area's height keeping their aspect; for example,
    // 32x16 in a 20-high area becomes 40x20 and the text starts 44 right of the left edge. The
    // normal picture is drawn at its own size.
    const QPixmap* scaled = nullptr;
    if (m_pressed && !m_leftImages[Pressed].isNull())
        scaled = &m_leftImages[Pressed];
    else if (m_pointerOver && !m_leftImages[Over].isNull())
        scaled = &m_leftImages[Over];
    if (scaled) {
        const QSize size = scaled->size().scaled(QSize(INT_MAX, area.height()), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(area.topLeft(), size), *scaled);
        return area.left() + size.width() + 4;
    }
    if (!m_leftImages[Normal].isNull()) {
        p.drawPixmap(area.topLeft(), m_leftImages[Normal]);
        return area.left() + m_leftImages[Normal].width() + 4;
    }
    // The icon is centred vertically. The text starts 20 right of the left edge even when the
    // index is past the list and no icon is drawn.
    if (m_imageIndex >= 0) {
        const QList<QPixmap>& icons = statusIcons(devicePixelRatioF());
        if (m_imageIndex < icons.size())
            p.drawPixmap(area.left(), area.top() + (area.height() - 16) / 2, icons[m_imageIndex]);
        return area.left() + 20;
    }
    return area.left() + 4;
}

void CLabelEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect area = rect();
    if (m_border) {
        p.setPen(m_borderPen);
        p.setBrush(m_borderFill);
        p.drawRect(area.adjusted(0, 0, -1, -1));
        // The border uses one pixel on each side, and everything else is drawn inside it.
        area.adjust(1, 1, -1, -1);
    }
    const QPixmap* background = nullptr;
    if (m_pressed && !m_backgrounds[Pressed].isNull())
        background = &m_backgrounds[Pressed];
    else if (m_pointerOver && !m_backgrounds[Over].isNull())
        background = &m_backgrounds[Over];
    else if (!m_backgrounds[Normal].isNull())
        background = &m_backgrounds[Normal];
    if (background)
        p.drawPixmap(area.topLeft(), *background);

    const int textLeft = paintLeftImage(p, area);
    const QFont font = textFont();
    p.setFont(font);
    p.setPen(isEnabled() ? m_textColour : disabledTextColour());
    const QFontMetrics metrics(font);
    // Centres one line of text; wrapped lines run on downward from there.
    const int textTop = area.top() + (area.height() - metrics.height()) / 2;
    const QRect textArea(textLeft, textTop, area.right() + 1 - textLeft, area.bottom() + 1 - textTop);
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignTop | (wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine), text());
    if (m_underline) {
        // The underline sits one pixel below the baseline and spans the whole text's single-line
        // width, even when the text wraps.
        const int y = textTop + metrics.ascent() + 1;
        p.setPen(m_underlineColour);
        p.drawLine(textLeft, y, textLeft + metrics.horizontalAdvance(text()) - 1, y);
    }
}
