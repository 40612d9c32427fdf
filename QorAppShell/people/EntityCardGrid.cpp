/*
 * Shows entities as a wrapping grid of cards that is as tall as its content, with a keyboard
 * cursor of its own in place of Qt's selection. The model holds the items; the delegate paints
 * each card from two cached layers, a pixmap of all that cards of one look share and laid out
 * texts for each row. The grid feeds the delegate its cursor, focus and card width through
 * callbacks. Clicks, Enter and the context menu all end in the same open callback with an entity's
 * id. Since texts are cached by row, new items must come in through the grid's setItems(), which
 * clears them first.
 */
#include "people/EntityCardGrid.h"

#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "controls/EntityPalette.h"
#include "people/EntityReviewRow.h"
#include "people/EntityText.h"

#include <theme/Theme.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

namespace qor {
namespace {

constexpr int itemRole = Qt::UserRole + 1;

// Gives back the date text of the document with the latest day, not the day itself. Documents
// whose date yields no day are passed over, the first of several on the same day wins, and an item
// without any dated document gives nothing.
std::optional<std::string> newestDay(const EntityItem& item) {
    std::optional<double> latest;
    std::optional<std::string> day;
    for (const LibraryRow& row : item.documents)
        if (const auto at = EntityItem::day(row.date); at && (!latest || *at > *latest)) {
            latest = at;
            day = row.date;
        }
    return day;
}

} // namespace

void EntityCardModel::setItems(std::vector<EntityItem> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

// The list is flat: a valid parent is a card, and a card has no children.
int EntityCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant EntityCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(items_.size())) return {};
    const EntityItem& item = items_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip carries the full name, which the card itself may show cut short.
    case Qt::ToolTipRole:
        return qtext(item.name);
    case Qt::AccessibleTextRole:
        return EntityCardDelegate::spokenDescription(item);
    case Qt::AccessibleDescriptionRole:
        return QStringLiteral("Shows its documents and totals");
    case itemRole:
        return QString::fromStdString(item.id());
    default:
        return {};
    }
}

QString EntityCardDelegate::newestDate(const EntityItem& item) { return entityDayText(newestDay(item)); }

// Joins the parts with commas, so an item with three documents reads as its name, its kind, "3
// documents" and the newest day. The last part is left out when there is no day text, and a
// context, if given, goes in front with a colon.
QString EntityCardDelegate::spokenDescription(const EntityItem& item, const std::optional<QString>& context) {
    QStringList parts{qtext(item.name), kindText(item.kind),
                      item.statementOnly ? QStringLiteral("seen only on statements")
                                         : inflectedCount(qint64(item.documents.size()), QStringLiteral("document"))};
    if (const QString day = newestDate(item); !day.isEmpty()) parts << QStringLiteral("newest ") + day;
    const QString text = parts.join(QStringLiteral(", "));
    return context ? *context + QStringLiteral(": ") + text : text;
}

QSize EntityCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {cardWidth ? cardWidth() : std::max(option.rect.width(), EntityCardGrid::minimumColumn),
            EntityCardGrid::cardHeight};
}

// This is the key of the pixmap cache. Whatever chrome() draws from must be compared here, or a
// card would be given the picture of another look.
bool EntityCardDelegate::Look::operator==(const Look& other) const {
    return kind == other.kind && statementOnly == other.statementOnly && hovering == other.hovering &&
           keyed == other.keyed && size == other.size && ratio == other.ratio &&
           appearance.dark == other.appearance.dark && appearance.highContrast == other.appearance.highContrast;
}

namespace {

const QFont& nameFont() {
    static const QFont font = appFont(16, QFont::DemiBold);
    return font;
}

const QFont& badgeFont() {
    static const QFont font = appFont(10, QFont::Medium);
    return font;
}

// Where a card's parts sit in its cell.
struct CardGeometry {
    QRectF card, inside, tile, nameBox, bottom;

    explicit CardGeometry(const QRectF& cell) {
        // The margin leaves room below for the hover shadow, which is the card's shape moved down
        // by 2. In a cell 300 wide the card runs from 2 to 298, its inside from 18 to 282, the
        // tile from 18 to 58 and the name from 70, which leaves 212 for the name.
        card = cell.adjusted(2, 4, -2, -2);
        inside = card.adjusted(16, 16, -16, -16);
        tile = QRectF(inside.topLeft(), QSizeF(40, 40));
        static const qreal nameHeight = QFontMetricsF(nameFont()).height();
        static const qreal small = QFontMetricsF(appCaptionFont()).height();
        nameBox = QRectF(tile.right() + 12, inside.top(), inside.right() - tile.right() - 12, nameHeight);
        bottom = QRectF(inside.left(), inside.bottom() - small, inside.width(), small);
    }
};

// Qt hands a blend of more than about a hundred rows to its drawing threads, and waking them costs
// more than blending a card: bands of 64 rows are blended on this thread.
void drawInBands(QPainter& painter, const QPointF& at, const QPixmap& pixmap) {
    constexpr int band = 64;
    const qreal ratio = pixmap.devicePixelRatio();
    for (int row = 0; row < pixmap.height(); row += band) {
        const int rows = std::min(band, pixmap.height() - row);
        // The source is counted in device pixels and the target in logical ones. A pixmap 150 rows
        // high at ratio 2 is drawn as bands of 64, 64 and 22 rows, placed 0, 32 and 64 below the
        // top.
        const QRectF source(0, row, pixmap.width(), rows);
        painter.drawPixmap(QRectF(at + source.topLeft() / ratio, source.size() / ratio), pixmap, source);
    }
}

} // namespace

// Draws what does not depend on the single entity: card, outline, tile, kind badge and the small
// icon at the bottom. The result is a reference into the cache, good only until a later call adds
// a look or empties it, so the caller draws it at once.
const QPixmap& EntityCardDelegate::chrome(const Look& look) const {
    for (const auto& [kept, pixmap] : chromes)
        if (kept == look) return pixmap;
    // A few looks are in use at a time; a resize or a switch of appearance makes new ones.
    if (chromes.size() >= 24) chromes.clear();
    // Sized in device pixels and then given the ratio, so the drawing below can use the same
    // logical coordinates as paint().
    QPixmap pixmap(look.size * look.ratio);
    pixmap.setDevicePixelRatio(look.ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const EntityPalette palette(look.kind);
    const CardGeometry at(QRectF(QPointF(0, 0), QSizeF(look.size)));
    QPainterPath shape;
    shape.addRoundedRect(at.card, 12, 12);
    if (look.hovering) painter.fillPath(shape.translated(0, 2), QColor(0, 0, 0, 25));
    painter.fillPath(shape, Theme::background());
    // The keyboard cursor outranks hovering, which outranks the plain border. The outline is then
    // moved in by half its width, 1.5 for the cursor's 3, so that it stays inside the card's edge.
    const QPen outline = look.keyed      ? QPen(Theme::accent(), 3)
                         : look.hovering ? QPen(palette.ring.current(), 2)
                                         : QPen(Theme::border(), 1);
    const qreal inset = outline.widthF() / 2;
    painter.setPen(outline);
    painter.drawRoundedRect(at.card.adjusted(inset, inset, -inset, -inset), 12, 12);

    painter.setPen(QPen(palette.badgeBorder.current(), 1));
    painter.setBrush(palette.badgeFill.current());
    painter.drawRoundedRect(at.tile.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QPixmap symbol = symbolPixmap(palette.symbol, palette.icon.current(), 18, look.ratio);
    painter.drawPixmap(QPointF(at.tile.center().x() - 9, at.tile.center().y() - 9), symbol, symbol.rect());

    const QString kind = kindText(look.kind);
    const QFontMetricsF badgeMetrics(badgeFont());
    const QSizeF badge(badgeMetrics.horizontalAdvance(kind) + 12, badgeMetrics.height() + 4);
    const QRectF badgeBox(QPointF(at.nameBox.left(), at.nameBox.bottom() + 4), badge);
    // Uses the pen and brush still set from the tile, so tile and badge share border and fill.
    painter.drawRoundedRect(badgeBox, badge.height() / 2, badge.height() / 2);
    painter.setFont(badgeFont());
    painter.setPen(palette.badgeText.current());
    painter.drawText(badgeBox, Qt::AlignCenter, kind);

    const QPixmap icon = symbolPixmap(look.statementOnly ? QStringLiteral("creditcard") : QStringLiteral("doc.text"),
                                      Theme::mutedForeground(), 11, look.ratio);
    painter.drawPixmap(QPointF(at.bottom.left(), at.bottom.center().y() - 5.5), icon, icon.rect());
    // Painting has to end before the pixmap is copied into the cache, because a pixmap with an
    // active painter is copied deeply instead of shared.
    painter.end();
    chromes.emplace_back(look, pixmap);
    return chromes.back().second;
}

// Lays out the small texts once and shares them between cards, as counts and days repeat a lot. At
// 4096 entries the cache is emptied whole rather than trimmed; texts already given out are copies
// and stay good.
QStaticText EntityCardDelegate::shortText(const QString& text) const {
    if (const auto found = shortTexts.constFind(text); found != shortTexts.constEnd()) return *found;
    if (shortTexts.size() >= 4096) shortTexts.clear();
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), appCaptionFont());
    return *shortTexts.insert(text, laid);
}

const EntityCardDelegate::Face& EntityCardDelegate::face(int row, const EntityItem& item, qreal nameWidth) const {
    // A kept face counts only for the width it was cut to; after a resize the name is fitted anew.
    if (const Face* kept = faces.object(row); kept && kept->width == nameWidth) return *kept;
    auto* made = new Face;
    made->width = nameWidth;
    // Laid out once whole; a name too long for the card is cut and laid out again.
    const QString name = qtext(item.name);
    made->name.setTextFormat(Qt::PlainText);
    made->name.setText(name);
    made->name.prepare(QTransform(), nameFont());
    if (made->name.size().width() > nameWidth) {
        made->name.setText(QFontMetricsF(nameFont()).elidedText(name, Qt::ElideRight, nameWidth));
        made->name.prepare(QTransform(), nameFont());
    }
    made->count = shortText(item.statementOnly ? QStringLiteral("Seen only on statements")
                                               : QString::number(item.documents.size()));
    const std::optional<std::string> day = newestDay(item);
    // Items without a dated document share the empty key, so their text too is worked out once.
    const QString dayKey = day ? qtext(*day) : QString();
    auto dayText = dayTexts.constFind(dayKey);
    if (dayText == dayTexts.constEnd()) {
        if (dayTexts.size() >= 4096) dayTexts.clear();
        dayText = dayTexts.insert(dayKey, entityDayText(day));
    }
    made->date = shortText(*dayText);
    // The cache owns the new face from here on and may drop it when others are added, so the
    // reference is for immediate use, as in paint().
    faces.insert(row, made);
    return *made;
}

// The three caches go together: a face holds copies of the short texts, which in turn were made
// from the day texts, so clearing only one would leave old words on the cards.
void EntityCardDelegate::forgetTexts() {
    faces.clear();
    shortTexts.clear();
    dayTexts.clear();
}

void EntityCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const EntityCardModel*>(index.model());
    if (!model || index.row() >= int(model->items().size())) return;
    const EntityItem& item = model->items()[std::size_t(index.row())];
    Look look;
    look.kind = item.kind;
    look.statementOnly = item.statementOnly;
    look.hovering = option.state & QStyle::State_MouseOver;
    // The cursor's ring needs both the focus and a matching id, so it disappears while the focus
    // is elsewhere although the cursor is kept.
    look.keyed = keyed && keyed() && cursor && cursor() == item.id();
    look.size = option.rect.size();
    look.ratio = painter->device()->devicePixelRatioF();
    look.appearance = Theme::currentAppearance();
    drawInBands(*painter, option.rect.topLeft(), chrome(look));

    // The same geometry as in chrome(), now from the cell's real place, which is what makes the
    // texts land in the spaces left for them.
    const CardGeometry at(option.rect);
    const Face& texts = face(index.row(), item, at.nameBox.width());
    // Each box is one line of its font tall, so its text starts at its top.
    painter->save();
    painter->setFont(nameFont());
    painter->setPen(Theme::foreground());
    painter->drawStaticText(at.nameBox.topLeft(), texts.name);
    painter->setFont(appCaptionFont());
    painter->setPen(Theme::mutedForeground());
    // Starts 15 to the right to clear the icon in the cached picture, 11 wide, with a gap of 4.
    painter->drawStaticText(at.bottom.topLeft() + QPointF(15, 0), texts.count);
    painter->drawStaticText(QPointF(at.bottom.right() - texts.date.size().width(), at.bottom.top()), texts.date);
    painter->restore();
}

EntityCardGrid::EntityCardGrid(QWidget* parent)
    : QListView(parent), model_(new EntityCardModel(this)), delegate_(new EntityCardDelegate(this)) {
    setObjectName(QStringLiteral("entities.grid"));
    setAccessibleName(QStringLiteral("Names"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // No scroll bar ever takes width from the viewport, so the column count depends on the grid's
    // width alone and not on its height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setModel(model_);
    setItemDelegate(delegate_);
    delegate_->cursor = [this] { return cursor_; };
    delegate_->keyed = [this] { return hasFocus(); };
    // The grid cell includes the gap, so the card is the cell less that gap; layOut() sets the
    // cell size this reads.
    delegate_->cardWidth = [this] { return gridSize().width() - spacing; };
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (open_ && index.isValid()) open_(model_->items()[std::size_t(index.row())].id());
    });
}

void EntityCardGrid::setItems(std::vector<EntityItem> items) {
    // Faces are cached by row number, so row 0 would go on showing the earlier item's name if they
    // were kept. layOut() comes last because it reads the new row count.
    delegate_->forgetTexts();
    model_->setItems(std::move(items));
    layOut();
}

// A key that no item has is still stored but scrolls nowhere and shows no ring; the next
// focusInEvent() replaces it.
void EntityCardGrid::setCursor(std::optional<std::string> key) {
    cursor_ = std::move(key);
    const auto& items = model_->items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (cursor_ && items[i].id() == *cursor_) scrollTo(model_->index(int(i)));
    viewport()->update();
}

// Steps from the cursor and stops at the ends: from index 8 of ten items a step of 3 would reach
// 11 and is held at 9. A missing or unknown cursor counts as index 0, and an empty list gives the
// cursor back unchanged.
std::optional<std::string> EntityCardGrid::moved(const std::vector<EntityItem>& items,
                                                 const std::optional<std::string>& cursor, int step) {
    if (items.empty()) return cursor;
    int at = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (cursor && items[i].id() == *cursor) {
            at = int(i);
            break;
        }
    return items[std::size_t(std::clamp(at + step, 0, int(items.size()) - 1))].id();
}

// The first match in display order wins. Names are lowered here but the prefix is not, so it must
// come in lower case, as prefixAfter() makes it.
std::optional<std::string> EntityCardGrid::typed(const std::vector<EntityItem>& items, const QString& prefix) {
    for (const EntityItem& item : items)
        if (qtext(item.name).toLower().startsWith(prefix)) return item.id();
    return std::nullopt;
}

// Typing "M" and then "a" 300 ms later gives "ma"; an "r" 1500 ms after that starts over as "r".
// Exactly 1000 ms still extends the prefix, and a negative time means nothing was typed before.
QString EntityCardGrid::prefixAfter(const QString& prefix, const QString& typed, qint64 elapsed) {
    return (elapsed < 0 || elapsed > 1000 ? QString() : prefix) + typed.toLower();
}

void EntityCardGrid::keyPressEvent(QKeyEvent* event) {
    const auto& items = model_->items();
    const std::map<int, int> steps{{Qt::Key_Left, -1}, {Qt::Key_Right, 1}, {Qt::Key_Up, -3}, {Qt::Key_Down, 3}};
    if (const auto it = steps.find(event->key()); it != steps.end()) {
        // Arrow keys are accepted even on an empty grid, so they do not pass on to the parent.
        if (!items.empty()) setCursor(moved(items, cursor_, it->second));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!cursor_) return event->ignore();
        if (open_) open_(*cursor_);
        return event->accept();
    }
    const QString text = event->text();
    if (text.size() == 1 && text.front().isLetterOrNumber()) {
        const QString next = prefixAfter(prefix, text, sinceTyped.isValid() ? sinceTyped.elapsed() : -1);
        // The prefix is kept even when no name matches, so the next quick letter extends it and
        // only a pause of over a second clears it. A letter without a match is ignored, which lets
        // the parent have the key.
        prefix = next;
        sinceTyped.start();
        if (const auto found = typed(items, next)) {
            setCursor(found);
            return event->accept();
        }
        return event->ignore();
    }
    event->ignore();
}

void EntityCardGrid::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    const auto& items = model_->items();
    // The stored cursor may be unset or name an item that has since left the list. Then the first
    // card takes it, or nothing if the grid is empty; a cursor that still matches is kept.
    const bool named =
        cursor_ && std::any_of(items.begin(), items.end(), [&](const EntityItem& i) { return i.id() == *cursor_; });
    if (!named) setCursor(items.empty() ? std::nullopt : std::optional(items.front().id()));
    viewport()->update();
}

// layOut() fixes the height, which can bring on another resize. That one finds the same width,
// arrives at the same height and so ends there.
void EntityCardGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    layOut();
}

void EntityCardGrid::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    // The newest days are written in the locale's words.
    if (event->type() == QEvent::LocaleChange) delegate_->forgetTexts();
}

void EntityCardGrid::layOut() {
    // Each grid cell is a card and the gap after it, so that a whole number of them fills a row.
    const int width = std::max(viewport()->width() - 1, minimumColumn + spacing);
    // If minimumColumn plus spacing were 300, a width of 1000 would give 3 columns of 333. Whole
    // division rounds down, so the cells together never exceed the width, and a narrower grid
    // still gets one column.
    const int columns = std::max(1, width / (minimumColumn + spacing));
    setGridSize(QSize(width / columns, cardHeight + spacing));
    // The page scrolls, not the grid: it is as tall as its rows.
    const int rows = (model_->rowCount() + columns - 1) / columns;
    // Rows are rounded up: 50 cards in 3 columns need 17. An empty grid keeps the height of one
    // row.
    setFixedHeight(std::max(1, rows) * (cardHeight + spacing) + 4);
}

QSize EntityCardGrid::sizeHint() const { return {minimumColumn, height()}; }

void EntityCardGrid::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    // Copied, because the menu runs its own event loop and the model's items may be replaced
    // before an entry is chosen.
    const EntityItem item = model_->items()[std::size_t(index.row())];
    QMenu menu(this);
    menu.addAction(QStringLiteral("Show Profile"), this, [this, item] {
        if (open_) open_(item.id());
    });
    menu.addAction(QStringLiteral("Copy Name"), this,
                   [item] { QApplication::clipboard()->setText(QString::fromStdString(item.name)); });
    menu.exec(event->globalPos());
}

} // namespace qor

#include "moc_EntityCardGrid.cpp"
