/*
 * Shows the history as a tree three rows deep: the Summary row at the top, Day rows, and a Record
 * row for each recording. drawRow draws every row itself instead of the standard drawing; it uses
 * the fonts from rowFont, the texts from rowTexts, the column rectangles from columnsOf, and the
 * picture set that pictures() picks for the screen's density. Mouse tracking follows the pointer
 * over the Delete and Open Folder buttons of a Record row. A click on one of those buttons, or a
 * right-click on a Record row, is posted to the owner as a window message that carries the row
 * pointer and its data pointer. The receiver checks that pair with itemFromMessage before using
 * the row.
 */
#include "history/CTreeCtrlBT.h"

#include "platform/Clock.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "ui/SkinPictures.h"

#include <QDateTime>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
const QColor rowLineColour(235, 235, 235);
const QColor summaryFill(238, 238, 238);
// Besides filling the selected Record row, this colour is the transparency key of the row-button
// pictures and the reference colour that onBand measures blends against.
const QColor selectionBand(51, 150, 253);
const QColor badgeFill(252, 140, 5);
const QColor greyText(128, 128, 128);
const QColor greyTextSelected(228, 228, 228);
const QColor white(255, 255, 255);

constexpr int glyphCollapsed = 0, glyphExpanded = 1;
// Indexes into rowButtons, which loadPictures cuts from picture 1034 in 14-pixel pieces; the Other
// pictures are for a row that is not selected.
constexpr int deleteSelected = 0, deleteOther = 1, folderSelected = 2, folderOther = 3;
constexpr int recordIndent = 16; // where the row line and the band of a recording row begin
constexpr int textFlags = Qt::AlignVCenter | Qt::TextSingleLine;

// The band's colour drawn as white over the band: a pixel of the picture that is the band's
// colour blended with white becomes white as opaque as the blend held of the band's colour.
// Near-white pixels (the white edge around the "new" dot) are left out; the rest stays.
QPixmap onBand(const QPixmap& picture)
{
    // ARGB32 lets pixelColor and setPixelColor carry alpha; the pixel ratio is copied back so a
    // sharp picture still draws at its logical size.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(picture.devicePixelRatio());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            if (qMin(c.red(), qMin(c.green(), c.blue())) >= 240) {
                image.setPixelColor(x, y, Qt::transparent);
            } else if (c.blue() >= 200 && c.blue() - c.red() >= 40) {
                // The share is how far red has fallen from white toward the band's red of 51, over
                // a range of 204. A pixel of red 51 gives 204*255/204 = 255, which is opaque
                // white; red 153 gives 102*255/204 = 127, which is half-transparent white.
                const int share = qBound(0, (255 - c.red()) * 255 / (255 - selectionBand.red()), 255);
                image.setPixelColor(x, y, QColor(255, 255, 255, share));
            }
        }
    }
    return QPixmap::fromImage(image);
}

// Halves with rounding toward minus infinity, not toward zero: 5 gives 2 and -5 gives -3.
int floorHalf(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

void drawElided(QPainter& p, const QRect& area, int alignment, const QString& text)
{
    // A negative width is clamped to zero, and text too wide for the area is cut at the right with
    // an ellipsis.
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, area.width()));
    p.drawText(area, alignment | textFlags, shown);
}
} // namespace

// Tries pixel sizes from cellHeight down to 7 and stops at the first size that fits. If no size
// fits, the loop still leaves the font at 7 pixels.
QFont CTreeCtrlBT::rowFont(const QString& family, int weight)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Weight(weight));
    // A font 15 pixels high means letters and their leading within 15 pixels, not letters of
    // 15 pixels; then small enough that a time of day and a duration fit their columns in the
    // window at its first size, whatever face stands in for the one asked for.
    const QString widest[] = {QStringLiteral("PM 12:00:00"), durationText(86399)};
    for (int pixels = cellHeight; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        bool fits = metrics.height() <= cellHeight;
        for (const QString& text : widest)
            fits = fits && metrics.horizontalAdvance(text) <= narrowestColumn;
        if (fits)
            break;
    }
    return font;
}

namespace {
// Every row is as high as the tree's row height; held by the delegate rather than by each row.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The width is ignored and the height is fixed; together with setUniformRowHeights, every
        // row is rowHeight tall.
        return QSize(0, CTreeCtrlBT::rowHeight);
    }
};
} // namespace

CTreeCtrlBT::CTreeCtrlBT(QWidget* parent)
    : QTreeWidget(parent), m_dayFont(rowFont(QStringLiteral("Arial"), 700)),
      m_rowFont(rowFont(QStringLiteral("Arial"), 500))
{
    setHeaderHidden(true);
    setColumnCount(1);
    header()->setStretchLastSection(true);
    // drawRow never calls the base drawing, so the tree draws no branch lines; Day rows get their
    // own glyph instead.
    setRootIsDecorated(false);
    setIndentation(levelIndent);
    setUniformRowHeights(true);
    setItemDelegate(new RowHeightDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Needed so mouseMoveEvent also arrives with no button held, which the hover on the row
    // buttons relies on.
    setMouseTracking(true);
    setAllColumnsShowFocus(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, white);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);

    // Both picture sets are loaded up front, and pictures() chooses one each time a row is
    // painted.
    m_pictures = loadPictures(&SkinPictures::image);
    m_sharpPictures = loadPictures(&SkinPictures::sharpImage);
}

CTreeCtrlBT::RowPictures CTreeCtrlBT::loadPictures(QImage (*load)(int id))
{
    const QColor key = white;
    RowPictures pictures;
    // White is keyed out as transparent in every picture here except the row buttons, which are
    // keyed on the selection colour.
    pictures.glyphs = {SkinPictures::keyed(load(1016), key), SkinPictures::keyed(load(1017), key)};
    pictures.summaryIcon = SkinPictures::keyed(load(1035), key);
    pictures.directions = SkinPictures::imageList(load(1033), 16, key);
    for (const QPixmap& direction : std::as_const(pictures.directions))
        pictures.directionsOnBand.append(onBand(direction));
    pictures.rowButtons = SkinPictures::imageList(load(1034), 14, selectionBand);
    return pictures;
}

// Expects 2 glyphs, 4 directions and 4 row buttons, none of them null. directionsOnBand is not
// checked, because it is made one for one from directions.
bool CTreeCtrlBT::RowPictures::isComplete() const
{
    const auto allThere = [](const QList<QPixmap>& list, int count) {
        return list.size() == count &&
               std::none_of(list.begin(), list.end(), [](const QPixmap& p) { return p.isNull(); });
    };
    return allThere(glyphs, 2) && !summaryIcon.isNull() && allThere(directions, 4) && allThere(rowButtons, 4);
}

const CTreeCtrlBT::RowPictures& CTreeCtrlBT::pictures(qreal devicePixelRatio) const
{
    // On a screen of density above 1 whose sharp set is missing any picture, the normal set is
    // used instead.
    return devicePixelRatio > 1 && m_sharpPictures.isComplete() ? m_sharpPictures : m_pictures;
}

CTreeCtrlBT::~CTreeCtrlBT() = default;

void CTreeCtrlBT::setDisplayNameResolver(DisplayNameResolver resolver)
{
    m_resolver = std::move(resolver);
    // Redraws so that names already shown go through the new resolver.
    viewport()->update();
}

QString CTreeCtrlBT::handlesAsNames(const QString& handleList)
{
    // Empty pieces are dropped: "a,,b" becomes "a | b".
    return handleList.split(QLatin1Char(','), Qt::SkipEmptyParts).join(QStringLiteral(" | "));
}

// A negative index appends the row, and an index past the end is clamped to the end. A null parent
// makes it a top-level row.
HistoryTreeItem* CTreeCtrlBT::addItem(QTreeWidgetItem* parent, const HistoryItemData& rowData, int index)
{
    auto* item = new HistoryTreeItem(rowData);
    if (parent) {
        parent->insertChild(index < 0 ? parent->childCount() : qMin(index, parent->childCount()), item);
    } else {
        insertTopLevelItem(index < 0 ? topLevelItemCount() : qMin(index, topLevelItemCount()), item);
    }
    return item;
}

HistoryItemData* CTreeCtrlBT::itemData(QTreeWidgetItem* item)
{
    // Rows that are not HistoryTreeItem yield null, so every caller has to handle null.
    auto* row = dynamic_cast<HistoryTreeItem*>(item);
    return row ? &row->itemData() : nullptr;
}

const HistoryItemData* CTreeCtrlBT::itemData(const QTreeWidgetItem* item)
{
    const auto* row = dynamic_cast<const HistoryTreeItem*>(item);
    return row ? &row->itemData() : nullptr;
}

bool CTreeCtrlBT::isRecord(const QTreeWidgetItem* item)
{
    const HistoryItemData* rowData = itemData(item);
    return rowData && rowData->kind == HistoryItemKind::Record;
}

// wParam and lParam are the row and data pointers that post() sent; null is returned unless both
// still match a row in the tree.
HistoryTreeItem* CTreeCtrlBT::itemFromMessage(qintptr wParam, qintptr lParam) const
{
    if (!wParam || !lParam)
        return nullptr;
    // The message may have waited in the queue while rows were deleted: look the row up
    // among the living ones instead of trusting the pointer.
    const auto* row = reinterpret_cast<const QTreeWidgetItem*>(wParam);
    // Until holds has found it, the row pointer is only compared, never dereferenced.
    if (!holds(row))
        return nullptr;
    auto* living = dynamic_cast<HistoryTreeItem*>(const_cast<QTreeWidgetItem*>(row));
    // The data pointer must also be the one post() sent for that row.
    if (!living || reinterpret_cast<qintptr>(&living->itemData()) != lParam)
        return nullptr;
    return living;
}

bool CTreeCtrlBT::holds(const QTreeWidgetItem* row) const
{
    // Rows go three deep (the Summary, days, recordings): the recordings are only compared, so
    // a long history is not walked row by row.
    auto* wanted = const_cast<QTreeWidgetItem*>(row);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = topLevelItem(i);
        if (top == row || top->indexOfChild(wanted) >= 0)
            return true;
        for (int d = 0; d < top->childCount(); ++d)
            if (top->child(d)->indexOfChild(wanted) >= 0)
                return true;
    }
    return false;
}

// Gives Today, Yesterday, or the date as yyyy-MM-dd, all in local time. The validity check keeps
// addDays away from an invalid today.
QString CTreeCtrlBT::dayLabel(qint64 dayTime, qint64 now)
{
    const QDate day = localDate(dayTime);
    const QDate today = localDate(now);
    if (day == today)
        return QStringLiteral("Today");
    if (today.isValid() && day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString CTreeCtrlBT::timeOfDay(qint64 time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time);
    if (!local.isValid())
        return {};
    const QTime t = local.time();
    // Uses a 12-hour clock with AM or PM in front: 00:10:05 shows as "AM 12:10:05" and 13:05:09 as
    // "PM 01:05:09". An invalid time gives an empty string.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1 %2:%3:%4")
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"))
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString CTreeCtrlBT::durationText(qint64 seconds)
{
    // A hand-edited negative duration shows as nothing rather than as a nonsense clock.
    const qint64 withinDay = qMax<qint64>(0, seconds) % 86400;
    return QStringLiteral("   %1:%2:%3")
        .arg(withinDay / 3600, 2, 10, QLatin1Char('0'))
        .arg(withinDay / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(withinDay % 60, 2, 10, QLatin1Char('0'));
}

QDate CTreeCtrlBT::localDate(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).date();
}

qint64 CTreeCtrlBT::secondsFrom(const QString& text)
{
    return HistoryRecord::secondsOf(text);
}

QString CTreeCtrlBT::displayNames(const QString& handleList) const
{
    if (handleList.isEmpty())
        return QStringLiteral("Null");
    // A resolver, when one is set, takes the place of handlesAsNames. An empty list, or an empty
    // result from either, shows as "Null".
    const QString names = m_resolver ? m_resolver(handleList) : handlesAsNames(handleList);
    return names.isEmpty() ? QStringLiteral("Null") : names;
}

HistoryRowTexts CTreeCtrlBT::rowTexts(const QTreeWidgetItem* item) const
{
    HistoryRowTexts texts;
    const HistoryItemData* rowData = itemData(item);
    if (!rowData)
        return texts;
    switch (rowData->kind) {
    case HistoryItemKind::Summary: {
        // A Summary row with no counts object shows 0 records; the badge appears only while at
        // least one recording is unheard.
        const HistoryCounts counts = rowData->counts ? *rowData->counts : HistoryCounts{};
        texts.label = QStringLiteral("Total %1 records").arg(counts.total);
        if (counts.fresh > 0)
            texts.badge = QStringLiteral("%1 new").arg(counts.fresh);
        break;
    }
    case HistoryItemKind::Day:
        // The Day label is worked out again at each paint, so Today turns into Yesterday once the
        // clock passes midnight.
        texts.label = dayLabel(rowData->entry.seconds, Clock::instance().nowSeconds());
        break;
    case HistoryItemKind::Record:
        texts.names = displayNames(rowData->entry.name);
        texts.time = timeOfDay(rowData->entry.seconds);
        texts.duration = durationText(rowData->entry.duration);
        break;
    }
    return texts;
}

int CTreeCtrlBT::paintAreaWidth() const
{
    // Takes the wider of the viewport and the header, so rows reach the right edge even when
    // scrolled or narrow.
    return qMax(viewport()->width(), header()->length());
}

// Spans the whole paint width from the left edge after scrolling. It is empty when the row has no
// visible rectangle, and callers use that to skip it.
QRect CTreeCtrlBT::rowRect(const QTreeWidgetItem* item) const
{
    const QRect cell = visualItemRect(item);
    if (!cell.isValid())
        return {};
    const int g = -horizontalOffset();
    return QRect(g, cell.top(), paintAreaWidth(), cell.height());
}

// g and e are the left and right edges of the paint area. The text area starts at the cell's left,
// which already includes the level indentation, and sits 1 pixel inside the row at top and bottom.
CTreeCtrlBT::RowFrame CTreeCtrlBT::frameOf(const QTreeWidgetItem* item, const QRect& row) const
{
    RowFrame f;
    f.g = -horizontalOffset();
    f.e = f.g + paintAreaWidth();
    f.row = QRect(f.g, row.top(), f.e - f.g, row.height());
    const QRect cell = visualItemRect(item);
    f.text = QRect(QPoint(cell.left(), row.top() + 1), QPoint(f.e - 1, row.bottom() - 1));
    return f;
}

QRect CTreeCtrlBT::rowButtonRect(const QTreeWidgetItem* item, RowButton button) const
{
    const QRect row = rowRect(item);
    if (!row.isValid() || button == RowButton::None)
        return {};
    const int right = row.left() + row.width();
    // The buttons are anchored to the right edge. For a row running from 0 to 300, Delete covers
    // 281 to 294 and Open Folder covers 261 to 274.
    const int left = button == RowButton::Delete ? right - 19 : right - 39;
    return QRect(left, row.top(), 14, row.height());
}

CTreeCtrlBT::RowButton CTreeCtrlBT::rowButtonAt(const QPoint& position) const
{
    // Only Record rows have buttons.
    QTreeWidgetItem* item = itemAt(position);
    if (!isRecord(item))
        return RowButton::None;
    for (RowButton button : {RowButton::Delete, RowButton::OpenFolder})
        if (rowButtonRect(item, button).contains(position))
            return button;
    return RowButton::None;
}

void CTreeCtrlBT::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QTreeWidgetItem* item = itemFromIndex(index);
    const HistoryItemData* rowData = itemData(item);
    if (!rowData)
        return;
    QPainter& p = *painter;
    p.save();
    const RowFrame f = frameOf(item, option.rect);
    const bool selected = selectionModel()->isSelected(index);
    const bool record = rowData->kind == HistoryItemKind::Record;
    const RowPictures& pictures = this->pictures(p.device()->devicePixelRatioF());

    p.setPen(rowLineColour);
    // On Record rows the separator line starts at recordIndent, the same place as the selection
    // band.
    p.drawLine(record ? f.g + recordIndent : f.g, f.row.bottom(), f.e - 1, f.row.bottom());

    // Centres the 16-pixel glyph vertically in the row.
    const int glyphTop = f.row.top() + (f.row.height() - 16) / 2;
    // The Summary row is filled, and a Day row with recordings shows its expanded or collapsed
    // glyph. An empty Day row always shows the expanded glyph, and only a Record row with no
    // children gets the selection band.
    if (item->childCount() > 0 || !item->parent()) {
        if (rowData->kind == HistoryItemKind::Summary)
            p.fillRect(QRect(f.g, f.row.top(), f.e - f.g, f.row.height() - 1), summaryFill);
        else if (rowData->kind == HistoryItemKind::Day)
            p.drawPixmap(2, glyphTop, pictures.glyphs.value(item->isExpanded() ? glyphExpanded : glyphCollapsed));
    } else if (rowData->kind == HistoryItemKind::Day) {
        p.drawPixmap(2, glyphTop, pictures.glyphs.value(glyphExpanded));
    } else if (record && selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(selectionBand);
        p.drawRoundedRect(QRect(f.g + recordIndent, f.row.top(), f.e - f.g - recordIndent, f.row.height()), 1.5, 1.5);
    }

    switch (rowData->kind) {
    case HistoryItemKind::Summary:
        paintSummary(p, f, item);
        break;
    case HistoryItemKind::Day:
        paintDay(p, f, item);
        break;
    case HistoryItemKind::Record:
        paintRecord(p, f, item, selected);
        paintRowButtons(p, item, selected);
        break;
    }
    p.restore();
}

void CTreeCtrlBT::paintSummary(QPainter& p, const RowFrame& f, const QTreeWidgetItem* item) const
{
    const HistoryRowTexts texts = rowTexts(item);
    p.setFont(m_rowFont);
    p.setPen(Qt::black);
    p.drawPixmap(f.text.left(), f.text.top(), pictures(p.device()->devicePixelRatioF()).summaryIcon);
    // The label starts 18 pixels right of the summary icon's left edge.
    const QRect label(QPoint(f.text.left() + 18, f.text.top()), f.text.bottomRight());
    drawElided(p, label, Qt::AlignLeft, texts.label);
    if (texts.badge.isEmpty())
        return;
    const QString& badge = texts.badge;
    const int right = f.text.right() + 1;
    // The badge box is right-aligned, with its text centred in a box 18 pixels wider than the
    // text.
    const QRect box(QPoint(right - p.fontMetrics().horizontalAdvance(badge) - 20, f.text.top()),
                    QPoint(right - 2 - 1, f.text.bottom()));
    p.setPen(Qt::NoPen);
    p.setBrush(badgeFill);
    p.drawRoundedRect(box, 2.5, 2.5);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, badge);
}

void CTreeCtrlBT::paintDay(QPainter& p, const RowFrame& f, const QTreeWidgetItem* item) const
{
    p.setFont(m_dayFont);
    p.setPen(Qt::black);
    drawElided(p, f.text, Qt::AlignLeft, rowTexts(item).label);
}

void CTreeCtrlBT::paintRecord(QPainter& p, const RowFrame& f, const QTreeWidgetItem* item, bool selected) const
{
    const HistoryItemData& rowData = *itemData(item);
    const HistoryRowTexts texts = rowTexts(item);
    const RecordColumns columns = columnsOf(f);
    const int x0 = columns.icon.x();

    const HistoryRecord& entry = rowData.entry;
    int icon = -1;
    // Type 1 uses picture 3 while unheard and 1 once heard; type 2 uses 2 and 0. Any other type
    // draws no icon.
    if (entry.type == 1)
        icon = entry.isNew ? 3 : 1;
    else if (entry.type == 2)
        icon = entry.isNew ? 2 : 0;
    const RowPictures& pictures = this->pictures(p.device()->devicePixelRatioF());
    if (icon >= 0)
        p.drawPixmap(x0, f.text.top(), (selected ? pictures.directionsOnBand : pictures.directions).value(icon));

    p.setFont(m_rowFont);
    p.setPen(selected ? white : QColor(Qt::black));
    drawElided(p, columns.names, Qt::AlignLeft, texts.names);
    p.setPen(selected ? greyTextSelected : greyText);
    drawElided(p, columns.time, Qt::AlignHCenter, texts.time);
    drawElided(p, columns.duration, Qt::AlignHCenter, texts.duration);
}

CTreeCtrlBT::RecordColumns CTreeCtrlBT::columnsOf(const RowFrame& f)
{
    const int left = f.text.left();
    const int right = f.text.right() + 1;
    // x0 is left halved and rounded up: a text area starting at 32 gives 16, and one at 33 gives
    // 17.
    const int x0 = left - floorHalf(left);
    // Say x0 is 16 and right is 316, so w5 is 60. The icon covers 16 to 31, names start at 36 and
    // are 120 wide, time starts at 156 and duration at 216, both 60 wide. Columns end at 276,
    // leaving 40 pixels for the two row buttons.
    const int w5 = (right - x0) / 5;
    const int top = f.text.top(), height = f.text.height();
    RecordColumns columns;
    columns.icon = QRect(x0, top, 16, 16);
    columns.names = QRect(x0 + 20, top, 2 * w5, height);
    columns.time = QRect(x0 + 20 + 2 * w5, top, w5, height);
    columns.duration = QRect(x0 + 20 + 3 * w5, top, w5, height);
    return columns;
}

CTreeCtrlBT::RecordColumns CTreeCtrlBT::recordColumns(const QTreeWidgetItem* item) const
{
    const QRect row = rowRect(item);
    // Empty columns for a row that is not visible.
    return row.isValid() ? columnsOf(frameOf(item, row)) : RecordColumns{};
}

void CTreeCtrlBT::paintRowButtons(QPainter& p, const QTreeWidgetItem* item, bool selected) const
{
    const QRect deleteArea = rowButtonRect(item, RowButton::Delete);
    const QRect folderArea = rowButtonRect(item, RowButton::OpenFolder);
    const QList<QPixmap>& buttons = pictures(p.device()->devicePixelRatioF()).rowButtons;
    // A selected row always shows both buttons. On top of that, the hovered button is drawn in the
    // picture that matches the row's selection state.
    if (selected) {
        p.drawPixmap(deleteArea.left(), deleteArea.top() + 2, buttons.value(deleteSelected));
        p.drawPixmap(folderArea.left(), folderArea.top() + 2, buttons.value(folderSelected));
    }
    if (item != buttonRow() || m_hoveredButton == RowButton::None)
        return;
    if (m_hoveredButton == RowButton::Delete)
        p.drawPixmap(deleteArea.left(), deleteArea.top() + 2, buttons.value(selected ? deleteSelected : deleteOther));
    else
        p.drawPixmap(folderArea.left(), folderArea.top() + 2, buttons.value(selected ? folderSelected : folderOther));
}

void CTreeCtrlBT::mouseMoveEvent(QMouseEvent* event)
{
    // The base handler runs first. Only the button areas that change are repainted, but a change
    // of row under the pointer repaints the whole viewport.
    QTreeWidget::mouseMoveEvent(event);
    const QPoint position = event->position().toPoint();
    m_lastPointer = position;
    QTreeWidgetItem* row = itemAt(position);
    const RowButton button = rowButtonAt(position);
    if (button != RowButton::None) {
        if (row != buttonRow() || button != m_hoveredButton) {
            updateRowButtons(buttonRow());
            // The hovered row is kept as a model index rather than as an item pointer.
            m_buttonRow = indexFromItem(row);
            m_hoveredButton = button;
            updateRowButtons(row);
        }
    } else if (m_hoveredButton != RowButton::None) {
        m_hoveredButton = RowButton::None;
        updateRowButtons(buttonRow());
    }
    if (row != itemFromIndex(m_lastRow)) {
        m_lastRow = indexFromItem(row);
        viewport()->update();
    }
}

void CTreeCtrlBT::mousePressEvent(QMouseEvent* event)
{
    // A right-click never reaches the base handler. On a Record row it selects the row and posts
    // the menu message; on other rows it does nothing.
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (!isRecord(item))
        return;
    setCurrentItem(item);
    post(WM_RECORD_MENU, item);
}

void CTreeCtrlBT::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(position);
    // A button acts only when the left button is released over the same row that its hover was
    // recorded on, and over one of its buttons.
    if (!item || item != buttonRow())
        return;
    switch (rowButtonAt(position)) {
    case RowButton::Delete:
        post(WM_DELETE_RECORD, item);
        break;
    case RowButton::OpenFolder:
        post(WM_OPEN_RECORD_FOLDER, item);
        break;
    case RowButton::None:
        break;
    }
}

bool CTreeCtrlBT::viewportEvent(QEvent* event)
{
    // The pointer leaving the viewport sends no final move, so the hover is cleared here.
    if (event->type() == QEvent::Leave)
        onPointerLeft();
    return QTreeWidget::viewportEvent(event);
}

void CTreeCtrlBT::updateRowButtons(const QTreeWidgetItem* item)
{
    if (item)
        viewport()->update(rowButtonRect(item, RowButton::Delete) | rowButtonRect(item, RowButton::OpenFolder));
}

void CTreeCtrlBT::onPointerLeft()
{
    updateRowButtons(buttonRow());
    m_hoveredButton = RowButton::None;
    m_lastRow = QPersistentModelIndex();
}

void CTreeCtrlBT::post(int message, QTreeWidgetItem* item) const
{
    HistoryItemData* rowData = itemData(item);
    // Nothing is posted without an owner or for a row that has no HistoryItemData. The two
    // pointers posted are what itemFromMessage checks when the message is handled.
    if (!m_owner || !rowData)
        return;
    PostWindowMessage(m_owner, message, reinterpret_cast<qintptr>(item), reinterpret_cast<qintptr>(rowData));
}
