/*
 * Gives a QMenu a flat look by setting its own proxy style. That style sizes each non-separator
 * item with measureItem, paints items, separators and a one-pixel frame, and leaves all other
 * drawing to the application's style. The menu owns the style and detaches it in its destructor
 * before the pointer deletes it. Each action carries its command in its data and may carry a
 * second icon in a dynamic property, which the style swaps in while the item is selected; track()
 * returns the chosen action's command.
 */
#include "ui/CXPMenu.h"

#include "ui/SkinPictures.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {
// The dynamic property that holds an action's icon for its selected look.
constexpr const char* selectedIconProperty = "selectedIcon";

// Measures and paints the menu's items; everything else is the application's style.
class XPMenuStyle : public QProxyStyle {
public:
    // The proxy is built from the application style's name, so it gets its own base style instead
    // of wrapping the shared one.
    XPMenuStyle() : QProxyStyle(QApplication::style()->name()) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuDesktopFrameWidth:
            return 0;
        case PM_MenuPanelWidth:
            return CXPMenu::frameWidth;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // A one-pixel frame, so the menu stands apart from a window of the same colour under it.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* widget) const override
    {
        if (element != PE_FrameMenu) {
            QProxyStyle::drawPrimitive(element, option, p, widget);
            return;
        }
        p->save();
        p->setPen(CXPMenu::frameColour(option->palette));
        p->setBrush(Qt::NoBrush);
        // Shrinking the rectangle by one keeps the one-pixel outline inside the option's
        // rectangle.
        p->drawRect(option->rect.adjusted(0, 0, -1, -1));
        p->restore();
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Separators and anything that is not a menu item keep the base style's size.
        if (type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        return CXPMenu::measureItem(item->text, item->font, checkMarkWidth(widget));
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, option, p, widget);
            return;
        }
        if (item->menuItemType == QStyleOptionMenuItem::Separator)
            drawSeparator(*item, p);
        else
            drawItem(*item, p, widget);
    }

    // The check indicator's width comes from the widget's own style, or from the application's
    // style when there is no widget.
    static int checkMarkWidth(const QWidget* widget)
    {
        const QStyle* style = widget ? widget->style() : QApplication::style();
        return style->pixelMetric(PM_IndicatorWidth, nullptr, widget);
    }

private:
    static void drawSeparator(const QStyleOptionMenuItem& item, QPainter* p)
    {
        const QRect& r = item.rect;
        p->fillRect(r, item.palette.color(QPalette::Window));
        p->setPen(item.palette.color(QPalette::Mid));
        const int y = r.center().y();
        // The line crosses the item's middle row, from the text column to two pixels short of the
        // right edge.
        p->drawLine(r.left() + CXPMenu::textLeft, y, r.right() - 2, y);
    }

    static void drawItem(const QStyleOptionMenuItem& item, QPainter* p, const QWidget* widget)
    {
        const QRect& r = item.rect;
        const bool selected = item.state & State_Selected;
        const bool enabled = item.state & State_Enabled;
        const QPalette& pal = item.palette;
        if (selected) {
            // The inset highlight leaves a one-pixel black edge around a selected item.
            p->fillRect(r, Qt::black);
            p->fillRect(r.adjusted(1, 1, -1, -1), pal.color(QPalette::Highlight));
        } else {
            p->fillRect(r, pal.color(QPalette::Window));
        }
        QIcon icon = item.icon;
        if (selected && widget) {
            // The action is found at the item's centre; the cast relies on this style being
            // created only for CXPMenu.
            if (const QAction* action = static_cast<const QMenu*>(widget)->actionAt(r.center())) {
                const QIcon selectedIcon = action->property(selectedIconProperty).value<QIcon>();
                if (!selectedIcon.isNull())
                    icon = selectedIcon;
            }
        }
        if (!icon.isNull())
            p->drawPixmap(r.left() + 3, r.top() + 3, icon.pixmap(16, 16, enabled ? QIcon::Normal : QIcon::Disabled));

        QColor text = pal.color(QPalette::WindowText);
        // Disabled takes precedence over selected; otherwise the text uses the window text colour.
        if (!enabled)
            text = pal.color(QPalette::Disabled, QPalette::Text);
        else if (selected)
            text = pal.color(QPalette::HighlightedText);
        p->setPen(text);
        p->setFont(item.font);
        // Only the part before the first tab is drawn, so a shortcut written after a tab does not
        // show.
        const QString label = item.text.section(QLatin1Char('\t'), 0, 0);
        p->drawText(QRect(r.left() + CXPMenu::textLeft, r.top(), r.width() - CXPMenu::textLeft, r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, label);
    }
};
} // namespace

CXPMenu::CXPMenu(QWidget* parent) : QMenu(parent), m_style(std::make_unique<XPMenuStyle>())
{
    setStyle(m_style.get());
}

CXPMenu::~CXPMenu()
{
    // Detaching the style here, before m_style deletes it, keeps the menu from holding a deleted
    // style.
    setStyle(nullptr);
}

QAction* CXPMenu::appendItem(int command, const QString& text, int iconId, int selectedIconId)
{
    QAction* action = addAction(text);
    // track() returns this value when the item is chosen.
    action->setData(command);
    if (iconId)
        action->setIcon(SkinPictures::icon(iconId));
    if (selectedIconId)
        action->setProperty(selectedIconProperty, QVariant::fromValue(SkinPictures::icon(selectedIconId)));
    return action;
}

QAction* CXPMenu::appendSeparator()
{
    return addSeparator();
}

int CXPMenu::track(const QPoint& globalPosition)
{
    const QAction* chosen = exec(globalPosition);
    // A dismissed menu gives no action, and so 0.
    return chosen ? chosen->data().toInt() : 0;
}

QSize CXPMenu::measureItem(const QString& text, const QFont& menuFont, int checkMarkWidth)
{
    const int textWidth = QFontMetrics(menuFont).horizontalAdvance(text);
    // Example: a text 60 pixels wide with a 13-pixel indicator gives 60 + 41 - 13 = 88 pixels wide
    // by 22 high.
    return QSize(textWidth + 41 - checkMarkWidth, itemHeight);
}

QColor CXPMenu::frameColour(const QPalette& palette)
{
    return palette.color(QPalette::Dark);
}

int CXPMenu::checkMarkWidth() const
{
    return XPMenuStyle::checkMarkWidth(this);
}
