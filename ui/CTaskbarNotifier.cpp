/*
 * Slides a frameless, always-on-top skinned popup out from whichever screen edge the taskbar is
 * on, holds it there for timeToStay milliseconds and slides it back, driven by three timers.
 * ShowMessage reads the desktop from m_desktop, and startShowing places the popup just outside the
 * work area and starts the repeating appear timer. Each onAppearTick moves the popup m_step pixels
 * inwards until it is fully out; then the single-shot stay timer runs, and onStayElapsed starts
 * the disappear timer, whose ticks move the popup back to its start point before HideNow. m_state,
 * m_edge and the start and current positions are shared by all these steps, so the edge chosen in
 * startShowing governs every later step. The skin's mask gives the popup its shape, and drawText
 * lays out the message, using the hover font and colour while the pointer is over it.
 */
#include "ui/CTaskbarNotifier.h"

#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "ui/RectEdges.h"
#include "ui/SkinPictures.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

using RectEdges::bottomOf;
using RectEdges::rightOf;

namespace {
// With no primary screen both rectangles are empty; edgeOf then finds equal sizes and picks
// Bottom.
CTaskbarNotifier::Desktop primaryDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return {screen->geometry(), screen->availableGeometry()};
}

// A tool window with no frame that stays above other windows and takes no keyboard focus, so
// showing a message does not move focus.
constexpr Qt::WindowFlags popupFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
} // namespace

// The popup starts with no parent and reads the primary screen until setDesktopSource replaces the
// source. The appear and disappear timers stay repeating, one tick per step, while the stay timer
// fires once.
CTaskbarNotifier::CTaskbarNotifier() : QWidget(nullptr, popupFlags), m_desktop(primaryDesktop)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_stayTimer.setSingleShot(true);
    m_stayTimer.setTimerType(Qt::PreciseTimer); // a restarted stay must really start over
    m_appearTimer.setTimerType(Qt::PreciseTimer);
    m_disappearTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_appearTimer, &QTimer::timeout, this, &CTaskbarNotifier::onAppearTick);
    connect(&m_stayTimer, &QTimer::timeout, this, &CTaskbarNotifier::onStayElapsed);
    connect(&m_disappearTimer, &QTimer::timeout, this, &CTaskbarNotifier::onDisappearTick);
}

// Reparenting replaces the window flags, so the popup flags are passed again. The zero geometry
// keeps the popup out of sight until ShowMessage places it. Always returns true.
bool CTaskbarNotifier::CreatePopup(QWidget* owner)
{
    m_owner = owner;
    setParent(owner, popupFlags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::PointingHandCursor);
    setGeometry(0, 0, 0, 0);
    return true;
}

bool CTaskbarNotifier::LoadSkin(int bitmapId, const QColor& transparent)
{
    // The sharp picture is set only after this call, because the image overload clears it; it
    // stays empty when the normal picture fails to load.
    const bool loaded = LoadSkin(SkinPictures::image(bitmapId), transparent);
    if (loaded)
        m_sharpSkin = QPixmap::fromImage(SkinPictures::sharpImage(bitmapId));
    return loaded;
}

bool CTaskbarNotifier::LoadSkin(const QImage& skin, const QColor& transparent)
{
    // Both pictures are cleared first, so a failed load leaves no skin and ShowMessage then does
    // nothing.
    m_skin = QPixmap();
    m_sharpSkin = QPixmap();
    if (skin.isNull()) {
        clearMask();
        update();
        return false;
    }
    m_skin = QPixmap::fromImage(skin);
    // This resets the text area to the whole skin, so SetTextArea must come after LoadSkin for its
    // area to take effect.
    m_textArea = QRect(QPoint(0, 0), skin.size());
    // Pixels of the transparent colour become holes in the window's mask.
    setMask(SkinPictures::windowRegion(skin, transparent));
    update();
    return true;
}

void CTaskbarNotifier::SetFonts()
{
    QFont arial(QStringLiteral("Arial"), 10, QFont::Bold);
    SetFonts(arial, arial);
}

void CTaskbarNotifier::SetFonts(const QFont& normal, const QFont& hover)
{
    m_normalFont = normal;
    m_hoverFont = hover;
    update();
}

void CTaskbarNotifier::SetTextColours(const QColor& normal, const QColor& hover)
{
    m_normalColour = normal;
    m_hoverColour = hover;
    update();
}

void CTaskbarNotifier::SetTextArea(const QRect& area)
{
    m_textArea = area;
    update();
}

void CTaskbarNotifier::setDesktopSource(DesktopSource source)
{
    // An empty function restores the primary-screen source, so m_desktop can always be called.
    m_desktop = source ? std::move(source) : DesktopSource(primaryDesktop);
}

CTaskbarNotifier::TaskbarEdge CTaskbarNotifier::edgeOf(const Desktop& desktop)
{
    const QRect& work = desktop.workArea;
    const QRect& screen = desktop.screen;
    // A narrower work area means a side taskbar: if the work area keeps the screen's left edge,
    // the taskbar is on the right. A shorter area counts as Top only when its top has moved;
    // anything else, including no taskbar at all, is Bottom. Example: a 1920x1080 screen with a
    // work area of 0,0 1920x1040 gives Bottom.
    if (work.width() < screen.width())
        return work.left() == screen.left() ? TaskbarEdge::Right : TaskbarEdge::Left;
    if (work.height() < screen.height() && work.top() != screen.top())
        return TaskbarEdge::Top;
    return TaskbarEdge::Bottom;
}

void CTaskbarNotifier::ShowMessage(const QString& text)
{
    // The text is kept even when there is no skin, and the desktop is read again on every call.
    m_text = text;
    if (m_skin.isNull())
        return;
    const Desktop desktop = m_desktop();
    switch (m_state) {
    case AnimState::Hidden:
        startShowing(desktop);
        break;
    case AnimState::Appearing:
        // During the slide in, only the text is repainted; the slide carries on from where it is.
        update();
        break;
    case AnimState::Waiting: // the stay may be over already, with the first step back still to come
    case AnimState::Disappearing:
        snapBackOut(desktop);
        break;
    }
}

void CTaskbarNotifier::startShowing(const Desktop& desktop)
{
    const QRect& work = desktop.workArea;
    const int w = m_skin.width(), h = m_skin.height();
    m_edge = edgeOf(desktop);
    const bool side = m_edge == TaskbarEdge::Left || m_edge == TaskbarEdge::Right;
    // A skin narrower than one step still slides in a single step.
    const int steps = qMax(1, (side ? w : h) / m_step);
    // Example: a bottom taskbar, a skin 120 high and m_step 2 give 60 steps, so an appear tick
    // comes every 500 / 60 = 8 ms.
    m_showPeriod = timeToShow / steps;
    m_hidePeriod = timeToHide / steps;
    // Each start point lies just outside the work area on the taskbar's side, next to the work
    // area's right or bottom corner. Sliding inwards by the skin's width or height then brings the
    // popup fully into view; a bottom popup sits 2 pixels in from the right.
    switch (m_edge) {
    case TaskbarEdge::Right:
        m_startX = rightOf(work);
        m_startY = bottomOf(work) - h;
        break;
    case TaskbarEdge::Left:
        m_startX = work.left() - w;
        m_startY = bottomOf(work) - h;
        break;
    case TaskbarEdge::Top:
        m_startX = rightOf(work) - w;
        m_startY = work.top() - h;
        break;
    default:
        m_startX = rightOf(work) - w - 2;
        m_startY = bottomOf(work);
        break;
    }
    m_currentX = m_startX;
    m_currentY = m_startY;
    moveToCurrent();
    // The state stays Hidden until the first appear tick sets it to Appearing.
    show();
    m_appearTimer.start(m_showPeriod);
}

// A second message while the popup is out or slides back puts it fully out again for a full stay.
void CTaskbarNotifier::snapBackOut(const Desktop& desktop)
{
    const QRect& work = desktop.workArea;
    m_disappearTimer.stop();
    m_stayTimer.start(timeToStay);
    m_state = AnimState::Waiting;
    // Only the coordinate along the slide moves to the fully shown place; the other coordinate
    // keeps its start value.
    switch (m_edge) {
    case TaskbarEdge::Right:
        m_currentX = rightOf(work) - m_skin.width();
        break;
    case TaskbarEdge::Left:
        m_currentX = work.left();
        break;
    case TaskbarEdge::Top:
        m_currentY = work.top();
        break;
    default:
        m_currentY = bottomOf(work) - m_skin.height();
        break;
    }
    moveToCurrent();
    update();
}

void CTaskbarNotifier::onAppearTick()
{
    m_state = AnimState::Appearing;
    const int w = m_skin.width(), h = m_skin.height();
    bool shown = false;
    switch (m_edge) {
    case TaskbarEdge::Top:
        // Top and Left measure the distance travelled from the start point, while Right and Bottom
        // compare against the start minus the skin size. The tick that finds the popup fully out
        // does not move it, so a 60-step slide takes 61 ticks.
        shown = !(m_currentY - m_startY < h);
        if (!shown)
            m_currentY += m_step;
        break;
    case TaskbarEdge::Left:
        shown = !(m_currentX - m_startX < w);
        if (!shown)
            m_currentX += m_step;
        break;
    case TaskbarEdge::Right:
        shown = !(m_currentX > m_startX - w);
        if (!shown)
            m_currentX -= m_step;
        break;
    default:
        shown = !(m_currentY > m_startY - h);
        if (!shown)
            m_currentY -= m_step;
        break;
    }
    if (shown) {
        m_appearTimer.stop();
        // From here the stay timer runs, and the state stays Waiting until the first disappear
        // tick.
        m_stayTimer.start(timeToStay);
        m_state = AnimState::Waiting;
    }
    moveToCurrent();
}

void CTaskbarNotifier::onStayElapsed()
{
    m_stayTimer.stop();
    // The slide back steps at m_hidePeriod, which startShowing derived from timeToHide and the
    // same step count.
    m_disappearTimer.start(m_hidePeriod);
}

void CTaskbarNotifier::onDisappearTick()
{
    m_state = AnimState::Disappearing;
    bool hidden = false;
    switch (m_edge) {
    case TaskbarEdge::Top:
        // Each tick moves the popup one step back towards its start point; once it is there, the
        // popup is hidden instead of moved.
        hidden = !(m_currentY > m_startY);
        if (!hidden)
            m_currentY -= m_step;
        break;
    case TaskbarEdge::Left:
        hidden = !(m_currentX > m_startX);
        if (!hidden)
            m_currentX -= m_step;
        break;
    case TaskbarEdge::Right:
        hidden = !(m_currentX < m_startX);
        if (!hidden)
            m_currentX += m_step;
        break;
    default:
        hidden = !(m_currentY < m_startY);
        if (!hidden)
            m_currentY += m_step;
        break;
    }
    if (hidden) {
        m_disappearTimer.stop();
        HideNow();
        return;
    }
    moveToCurrent();
}

void CTaskbarNotifier::HideNow()
{
    // All three timers stop so that no late tick moves the popup again; the zero geometry matches
    // the state left by CreatePopup.
    m_appearTimer.stop();
    m_stayTimer.stop();
    m_disappearTimer.stop();
    setGeometry(0, 0, 0, 0);
    hide();
    m_state = AnimState::Hidden;
}

int CTaskbarNotifier::activeTimer() const
{
    // The first running timer in slide order decides the answer.
    if (m_appearTimer.isActive())
        return 1;
    if (m_stayTimer.isActive())
        return 2;
    if (m_disappearTimer.isActive())
        return 3;
    return 0;
}

void CTaskbarNotifier::moveToCurrent()
{
    setGeometry(m_currentX, m_currentY, m_skin.width(), m_skin.height());
}

void CTaskbarNotifier::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // repaint rather than update, so the hover font and colour change at once.
    repaint();
}

void CTaskbarNotifier::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void CTaskbarNotifier::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void CTaskbarNotifier::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        PostWindowMessage(m_owner, WM_NOTIFIER_CLICKED, 0, 0);
    QWidget::mouseReleaseEvent(event);
}

void CTaskbarNotifier::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The sharp skin is drawn only when it exists and the screen's ratio is above 1; otherwise the
    // normal skin is drawn.
    p.drawPixmap(0, 0, SkinPictures::forRatio(m_skin, m_sharpSkin, devicePixelRatioF()));
    drawText(p);
}

// The text centred in the text area, wrapped at word boundaries; what does not fit ends in an
// ellipsis; a single line is also centred vertically.
void CTaskbarNotifier::drawText(QPainter& p) const
{
    const QFont& font = m_hovered ? m_hoverFont : m_normalFont;
    p.setFont(font);
    p.setPen(m_hovered ? m_hoverColour : m_normalColour);
    const QFontMetrics metrics(font);
    const int width = m_textArea.width();
    // Font and pen are set before this check; an empty text or a text area of zero width draws
    // nothing over the skin.
    if (width <= 0 || m_text.isEmpty())
        return;

    QTextLayout layout(m_text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // Each laid-out line is cut from the text by its start and length, then trimmed of the spaces
    // at the break.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();

    // At least one line is always drawn. Example: a text area 40 high with a line spacing of 16
    // fits 2 lines; if the layout gives four lines, the first is kept and the other three are
    // joined with spaces into a second line that is elided at the right.
    const int fitting = qMax(1, m_textArea.height() / metrics.lineSpacing());
    if (lines.size() > fitting) {
        QString rest = lines.mid(fitting - 1).join(QLatin1Char(' '));
        lines = lines.mid(0, fitting - 1);
        lines << metrics.elidedText(rest, Qt::ElideRight, width);
    }
    int y = m_textArea.top();
    if (lines.size() == 1)
        y += (m_textArea.height() - metrics.height()) / 2;
    for (const QString& line : std::as_const(lines)) {
        p.drawText(QRect(m_textArea.left(), y, width, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += metrics.lineSpacing();
    }
}
