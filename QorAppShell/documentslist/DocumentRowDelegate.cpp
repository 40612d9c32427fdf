/*
 * Paints the rows of the documents list, either as table cells placed by DocumentsGrid or as a
 * compact row of two lines. For each index paint asks state for the row and look for the settings
 * in force, then hands both to paintTableRow or paintListRow, which fill the background first,
 * draw the contents over it and put the ring on last. Text is drawn and measured through texts,
 * which is emptied when the library closes. rowHeight adds up the same paddings and line heights
 * that the painting uses, so a change to one needs the other changed too.
 */
#include "documentslist/DocumentRowDelegate.h"

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "controls/Checkbox.h"
#include "documentslist/PdfThumbnail.h"
#include "theme/Theme.h"

#include <store/documents/DocumentDetail.h>
#include <store/ImportStore.h>
#include <store/documents/LibraryRow.h>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace qor {
namespace {

constexpr int tablePadding = 12;
constexpr int listPadding = 10;
// Also the height kept for a status shown as plain text, so both kinds of status take the same
// room.
constexpr int pillHeight = 20;

// Replaces the colour's own opacity; it doesn't multiply it.
QColor alpha(QColor color, double a) {
    color.setAlphaF(static_cast<float>(a));
    return color;
}

// This font and those below are made at first use, since fonts need the running application, and
// are then kept until exit.
const QFont& nameFont() {
    static const QFont font = appFont(14, QFont::Medium);
    return font;
}
const QFont& bodyFont() {
    static const QFont font = appFont(14);
    return font;
}
const QFont& captionFont() {
    static const QFont font = appFont(12);
    return font;
}
const QFont& amountFont() {
    static const QFont font = appFont(14, QFont::DemiBold);
    return font;
}
const QFont& pillFont() {
    static const QFont font = appFont(12, QFont::Medium);
    return font;
}

int lineHeight(const QFont& font) { return QFontMetrics(font).height(); }

// The name cell: the name, the status line and the file line.
int nameCellHeight() { return lineHeight(nameFont()) + 2 + pillHeight + 2 + lineHeight(captionFont()); }

} // namespace

// Both callbacks are asked anew at each paint, so the delegate keeps no rows of its own. look
// returns a reference, which has to stay valid until that paint is done.
DocumentRowDelegate::DocumentRowDelegate(std::function<Row(const QModelIndex&)> s, std::function<const Look&()> l,
                                         QObject* parent)
    : QStyledItemDelegate(parent), state(std::move(s)), look(std::move(l)) {
    // The kept texts are the documents' names: none stays in memory once the library is locked.
    connect(&AppTasks::shared(), &AppTasks::libraryClosed, this, [this] { texts.clear(); });
}

int DocumentRowDelegate::rowHeight(bool compact, DocumentsThumbnailSize thumbnails) {
    if (compact) return 2 * listPadding + lineHeight(nameFont()) + 3 + pillHeight;
    const int tile =
        thumbnails == DocumentsThumbnailSize::none ? 0 : tileSize(thumbnails == DocumentsThumbnailSize::large).height();
    return 2 * tablePadding + std::max(nameCellHeight(), tile);
}

// Measured from the row's top left. The compact box stays at (20, 20) whatever the height; the
// table's box is centred in its column and row.
QPointF DocumentRowDelegate::checkboxCentre(bool compact, int height) {
    if (compact) return {20, listPadding + 10};
    return {DocumentsGrid::checkboxWidth / 2.0, height / 2.0};
}

void DocumentRowDelegate::drawLine(QPainter& painter, const QRectF& at, const QFont& font, const QColor& color,
                                   const QString& text, Qt::Alignment align, Qt::TextElideMode elide) const {
    texts.draw(painter, at, font, color, text, align, elide);
}

// paintPill insets the text by 10 on each side, so 24 leaves 4 to spare and a label isn't elided
// over a rounded width: a label 60 wide gets a pill of 84 with 64 for its text.
QSizeF DocumentRowDelegate::pillSize(const QString& text) const {
    return {texts.advance(pillFont(), text) + 24.0, static_cast<double>(pillHeight)};
}

void DocumentRowDelegate::paintPill(QPainter& painter, const QRectF& at, const QString& text, PillStyle style) const {
    QColor ink = Theme::foreground(), fill = Qt::transparent, edge = Qt::transparent;
    switch (style) {
    case PillStyle::outline:
        edge = Theme::strongBorder();
        break;
    case PillStyle::secondary:
        fill = Theme::muted();
        break;
    case PillStyle::warning:
        // The commas run left to right, so ink already holds the new colour when fill and edge are
        // derived from it.
        ink = Theme::warning(), fill = alpha(ink, 0.1), edge = alpha(ink, 0.3);
        break;
    case PillStyle::destructive:
        ink = Theme::destructiveText(), fill = alpha(Theme::destructive(), 0.1),
        edge = alpha(Theme::destructive(), 0.3);
        break;
    case PillStyle::success:
        ink = Theme::success(), fill = alpha(ink, 0.1), edge = alpha(ink, 0.3);
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = at.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    // Styles that set no edge keep it fully transparent and are drawn without an outline.
    painter.setPen(edge.alpha() ? QPen(edge, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    drawLine(painter, at.adjusted(10, 0, -10, 0), pillFont(), ink, text, Qt::AlignLeft, Qt::ElideRight);
    painter.restore();
}

// Draws nothing for an empty status, a plain caption line for one without a pill style, and
// otherwise a pill centred vertically in the given space.
void DocumentRowDelegate::paintStatus(QPainter& painter, const QRectF& at, const RowStatus& status,
                                      Qt::Alignment align) const {
    if (status.empty()) return;
    if (!status.pill) return drawLine(painter, at, captionFont(), Theme::mutedForeground(), status.label, align);
    const QSizeF size = pillSize(status.label);
    // A label too long for the space gets a narrower pill, and paintPill then elides the text.
    const double width = std::min(size.width(), at.width());
    // In a space from 100 to 300, a pill 84 wide starts at 216 when aligned right and at 100
    // otherwise.
    const double x = align & Qt::AlignRight ? at.right() - width : at.left();
    paintPill(painter, QRectF(x, at.center().y() - pillHeight / 2.0, width, pillHeight), status.label, *status.pill);
}

// Only the first state that applies gives the colour, in the order cursor, selected, hovering,
// striped; a selected row under the pointer therefore looks selected. Stripes are left out of the
// compact list.
void DocumentRowDelegate::paintFill(QPainter& painter, const QRect& rect, const Row& row, const Look& look) {
    QColor fill = Theme::background();
    if (row.cursor)
        fill = alpha(Theme::accent(), look.increasedContrast ? 0.2 : 0.1);
    else if (row.selected)
        fill = Theme::muted();
    else if (row.hovering)
        fill = alpha(Theme::muted(), 0.6);
    else if (row.striped && !look.compact)
        fill = alpha(Theme::muted(), 0.5);
    // Most of the fills are partly transparent, so an opaque background goes first; otherwise
    // whatever was painted there before would show through.
    painter.fillRect(rect, Theme::background());
    painter.fillRect(rect, fill);
}

// The line is 2 wide and centred 3 inside the row, so it covers 2 to 4 from the edge and never
// reaches a neighbouring row.
void DocumentRowDelegate::paintRing(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::accentStrong(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect).adjusted(3, 3, -3, -3), Theme::controlRadius, Theme::controlRadius);
    painter.restore();
}

void DocumentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Row row = state(index);
    // An index without a row is left unpainted. The functions called below dereference row.row
    // without checking it again.
    if (!row.row) return;
    const Look& current = look();
    painter->save();
    if (current.compact)
        paintListRow(*painter, option.rect, row, current);
    else
        paintTableRow(*painter, option.rect, row, current);
    painter->restore();
}

// The index isn't needed, as the height depends only on the layout and the thumbnail size.
QSize DocumentRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const Look& current = look();
    return {option.rect.width(), rowHeight(current.compact, current.thumbnails)};
}

void DocumentRowDelegate::paintThumbnail(QPainter& painter, const QRect& cell, const LibraryRow& row,
                                         bool large) const {
    const QSize size = tileSize(large);
    // QRect's centre is a whole pixel, and the half moves it to the true middle of an odd height:
    // in a cell 81 high from 0, a tile 60 high starts at 40 - 30 + 0.5 = 10.5.
    const QRectF tile(cell.left(), cell.center().y() - size.height() / 2.0 + 0.5, size.width(), size.height());
    // Without a thumbnail callback the tile is still painted, from a null image.
    PdfThumbnail::paintTile(painter, tile, thumbnail ? thumbnail(row, large) : QImage());
}

void DocumentRowDelegate::paintNameCell(QPainter& painter, const QRect& cell, const LibraryRow& row,
                                        const Look& current) const {
    const RowStatus status = RowStatus::of(row, current.steps ? *current.steps : ReadingSteps{});
    const int nameHeight = lineHeight(nameFont());
    const int fileHeight = lineHeight(captionFont());
    // The lines are centred as one block, so a row without a status has its two lines closer to
    // the middle. With a status the sum equals nameCellHeight, which rowHeight relies on.
    const int height = nameHeight + fileHeight + 2 + (status.empty() ? 0 : pillHeight + 2);
    double y = cell.center().y() - height / 2.0;
    // Keeps 8 free on the right, so that a long name doesn't touch the next column.
    const double width = cell.width() - 8;
    drawLine(painter, QRectF(cell.left(), y, width, nameHeight), nameFont(), Theme::foreground(),
             QString::fromStdString(row.displayName()), Qt::AlignLeft);
    y += nameHeight + 2;
    if (!status.empty()) {
        paintStatus(painter, QRectF(cell.left(), y, width, pillHeight), status, Qt::AlignLeft);
        y += pillHeight + 2;
    }
    drawLine(painter, QRectF(cell.left(), y, width, fileHeight), captionFont(), Theme::mutedForeground(),
             QString::fromStdString(row.fileName.value_or(row.name)), Qt::AlignLeft);
}

void DocumentRowDelegate::paintTableRow(QPainter& painter, const QRect& rect, const Row& row,
                                        const Look& current) const {
    paintFill(painter, rect, row, current);
    const LibraryRow& r = *row.row;
    // The columns are worked out again from the row's width at each paint, so a resize, a hidden
    // column or another thumbnail size needs no state here.
    for (const DocumentsGrid::Placed& placed :
         DocumentsGrid::layout(rect.width(), current.hidden, current.thumbnails)) {
        const QRect cell(rect.left() + placed.x, rect.top(), placed.width, rect.height());
        const QRectF inner = QRectF(cell).adjusted(0, tablePadding, -8, -tablePadding);
        switch (placed.cell) {
        case DocumentsGrid::Cell::checkbox:
            Checkbox::paint(painter, QPointF(cell.center().x() + 0.5, cell.center().y() + 0.5),
                            Checkbox::look(row.selected, false));
            break;
        case DocumentsGrid::Cell::thumbnail:
            paintThumbnail(painter, cell, r, current.thumbnails == DocumentsThumbnailSize::large);
            break;
        case DocumentsGrid::Cell::date:
            // A document without a date has its text in the muted colour.
            drawLine(painter, inner, bodyFont(), r.date ? Theme::foreground() : Theme::mutedForeground(),
                     documentDayText(r.date), Qt::AlignLeft, Qt::ElideRight);
            break;
        case DocumentsGrid::Cell::name:
            paintNameCell(painter, cell, r, current);
            break;
        case DocumentsGrid::Cell::amount:
            // Takes the whole cell, without the right margin of inner. If the amount doesn't fit,
            // its start is cut and its end stays visible.
            drawLine(painter, QRectF(cell).adjusted(0, 0, 0, 0), amountFont(), Theme::foreground(), amountText(r),
                     Qt::AlignRight, Qt::ElideLeft);
            break;
        case DocumentsGrid::Cell::gap:
            break;
        case DocumentsGrid::Cell::type:
            // A document without a type leaves the cell empty.
            if (r.type)
                drawLine(painter, inner, bodyFont(), Theme::foreground(), QString::fromStdString(humanizedKey(*r.type)),
                         Qt::AlignLeft, Qt::ElideRight);
            break;
        case DocumentsGrid::Cell::added: {
            // The two lines meet at the middle of the cell: the day ends there and the time starts
            // there.
            const double middle = cell.center().y();
            const int top = lineHeight(bodyFont());
            drawLine(painter, QRectF(inner.left(), middle - top, inner.width(), top), bodyFont(), Theme::foreground(),
                     addedDayText(r.addedAt), Qt::AlignLeft, Qt::ElideRight);
            drawLine(painter, QRectF(inner.left(), middle, inner.width(), lineHeight(captionFont())), captionFont(),
                     Theme::mutedForeground(), addedTimeText(r.addedAt), Qt::AlignLeft, Qt::ElideRight);
            break;
        }
        case DocumentsGrid::Cell::actions: {
            // Saved and restored so that the brush, the missing pen and the smoothing don't carry
            // over to the cells painted after this one.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::mutedForeground());
            const QPointF c = QRectF(cell).center();
            // Three dots one above the other, their centres at -5, 0 and 5 from the middle.
            for (int dot = -1; dot <= 1; ++dot) painter.drawEllipse(c + QPointF(0, 5.0 * dot), 1.6, 1.6);
            painter.restore();
            break;
        }
        }
    }
    // Comes after the cells so that none of them covers the ring.
    if (row.current) paintRing(painter, rect);
}

// The texts on the right are measured first, the amount on the first line and the day on the
// second; the name and the status get what is left, less a gap of 8.
void DocumentRowDelegate::paintListRow(QPainter& painter, const QRect& rect, const Row& row,
                                       const Look& current) const {
    paintFill(painter, rect, row, current);
    const LibraryRow& r = *row.row;
    Checkbox::paint(painter, rect.topLeft() + checkboxCentre(true, rect.height()), Checkbox::look(row.selected, false));
    const double left = rect.left() + 40, right = rect.right() - 12;
    const int first = lineHeight(nameFont());
    const double top = rect.top() + listPadding;
    const QString amount = amountText(r);
    const int amountWidth = texts.advance(amountFont(), amount);
    // The extra 1 keeps a rounded width from eliding the amount.
    drawLine(painter, QRectF(right - amountWidth, top, amountWidth + 1, first), amountFont(), Theme::foreground(),
             amount, Qt::AlignRight);
    // In a row 400 wide from 0, left is 40 and right 387; an amount 70 wide leaves 387 - 40 - 70 -
    // 8 = 269 for the name. In a very narrow row the width stops at 0 instead of turning negative.
    drawLine(painter, QRectF(left, top, std::max(0.0, right - left - amountWidth - 8), first), nameFont(),
             Theme::foreground(), QString::fromStdString(r.displayName()), Qt::AlignLeft);
    // The same 3 between the lines as in rowHeight.
    const double second = top + first + 3;
    const QString day = documentDayText(r.date);
    const int dayWidth = texts.advance(captionFont(), day);
    drawLine(painter, QRectF(right - dayWidth, second, dayWidth + 1, pillHeight), captionFont(),
             Theme::mutedForeground(), day, Qt::AlignRight);
    paintStatus(painter, QRectF(left, second, std::max(0.0, right - left - dayWidth - 8), pillHeight),
                RowStatus::of(r, current.steps ? *current.steps : ReadingSteps{}), Qt::AlignLeft);
    if (row.current) paintRing(painter, rect);
}

} // namespace qor

#include "moc_DocumentRowDelegate.cpp"
