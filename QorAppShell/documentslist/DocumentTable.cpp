/*
 * Turns mouse, keyboard, focus and menu events into changes of the checked ids and the cursor held
 * in picked, then repaints and signals them through changed(). The delegate keeps no row state: at
 * paint time it calls back for the row's flags and the shared look. Row ids are mirrored in rowIDs
 * whenever the model's rows change, and ranges, keys and drags work on that list. Whatever alters
 * the width, the columns or the row height goes through relayout(), which also places the header.
 * Thumbnails arrive later from a shared cache and repaint just the rows that show them.
 */
#include "documentslist/DocumentTable.h"

#include "controls/Checkbox.h"
#include "documentslist/DocumentRowDelegate.h"
#include "documentslist/DocumentTableHeader.h"
#include "library/LibraryRows.h"
#include "appcore/NavSwitch.h"
#include "documentslist/ThumbnailCache.h"

#include <store/documents/LibraryRow.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <cmath>

namespace qor {
namespace {

// Manhattan distance in pixels: 5 across and 3 down make 8 and start a drag, 4 and 3 do not.
constexpr int dragDistance = 8;

DocumentSelection::Click clickKind(Qt::KeyboardModifiers modifiers) {
    // Tested first, so Ctrl and Shift held together count as Ctrl: one row is toggled and no range
    // is taken.
    if (modifiers & Qt::ControlModifier) return DocumentSelection::Click::command;
    if (modifiers & Qt::ShiftModifier) return DocumentSelection::Click::shift;
    return DocumentSelection::Click::plain;
}

} // namespace

DocumentTable::DocumentTable(LibraryRows* r, Hooks h, QWidget* parent)
    : QListView(parent), rows(r), hooks(std::move(h)),
      painter(new DocumentRowDelegate(
          [this](const QModelIndex& index) {
              // Built afresh for each paint from picked, hovered and menuTarget, so a change of
              // these needs a viewport update and nothing else. An index without a row gives the
              // default Row with its null pointer.
              DocumentRowDelegate::Row row;
              row.row = rows->row(index.row());
              if (!row.row) return row;
              const std::int64_t id = row.row->id;
              row.selected = picked.checked.count(id) > 0;
              row.cursor = picked.cursor == id;
              row.current = isCurrent(id);
              row.hovering = hovered == id;
              row.striped = index.row() % 2 == 1;
              return row;
          },
          [this]() -> const DocumentRowDelegate::Look& { return shownLook; }, this)),
      head(nullptr), keys(TableKeyActions{[this](std::int64_t id) { openRow(id); },
                                          [this](std::int64_t id) { toggle(id); }, [this] { selectAll(); },
                                          [this] {
                                              if (picked.checked.empty()) return;
                                              picked.checked.clear();
                                              changed(true, picked.cursor);
                                          },
                                          [this](const QString& prefix) { return typedMatch(prefix); }}) {
    setObjectName(QStringLiteral("library.list"));
    setAccessibleName(QStringLiteral("Documents"));
    // The look points at the table's own member, and setSteps() assigns into that member, so the
    // pointer stays valid for the table's life.
    shownLook.steps = &steps;
    setModel(rows);
    setItemDelegate(painter);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Made before the first followRows() and relayout(), which both use head without a null check.
    head = new DocumentTableHeader(this);
    connect(&ThumbnailCache::shared(), &ThumbnailCache::ready, this, &DocumentTable::showThumbnail);
    connect(rows, &QAbstractItemModel::modelReset, this, &DocumentTable::followRows);
    connect(rows, &QAbstractItemModel::layoutChanged, this, &DocumentTable::followRows);
    connect(rows, &QAbstractItemModel::rowsInserted, this, &DocumentTable::followRows);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &DocumentTable::followRows);
    // The model may already hold rows, for which no signal will come, so the first sync is done by
    // hand.
    followRows();
    relayout();
}

void DocumentTable::setStore(std::shared_ptr<ImportStore> source) {
    store = std::move(source);
    painter->setThumbnail([this](const LibraryRow& row, bool large) { return thumbnail(row, large); });
    viewport()->update();
}

// Twice the tile's size, for sharp pixels on a high-density screen.
QImage DocumentTable::thumbnail(const LibraryRow& row, bool large) const {
    // The size must stay equal to the one in eachThumbnailShown(): cache keys are made from hash
    // and size, and a difference would keep the rows from being matched to their images.
    return ThumbnailCache::shared().image(store, row.sha256, DocumentRowDelegate::tileSize(large) * 2);
}

// The rows on screen with their thumbnails' keys.
template <class Each>
void DocumentTable::eachThumbnailShown(Each each) const {
    if (!store || shownLook.thumbnails == DocumentsThumbnailSize::none) return;
    const QSize size = DocumentRowDelegate::tileSize(shownLook.thumbnails == DocumentsThumbnailSize::large) * 2;
    // The walk starts at the row under the viewport's top edge, or at row 0 when no row lies
    // there, and stops at the first row below the bottom edge. Its cost follows the rows on
    // screen, not the length of the table.
    const QModelIndex first = indexAt(QPoint(1, 1));
    for (int at = first.isValid() ? first.row() : 0; at < rows->rowCount(); ++at) {
        const QRect rect = visualRect(rows->index(at, 0));
        if (rect.top() > viewport()->height()) break;
        each(ThumbnailCache::key(rows->row(at)->sha256, size), rect);
    }
}

// Rows that left the screen before their thumbnail's turn are not rendered.
void DocumentTable::paintEvent(QPaintEvent* event) {
    // Rows are painted first, as painting is what asks for missing thumbnails; the requests are
    // then cut down to the keys still on screen.
    QListView::paintEvent(event);
    if (!store || shownLook.thumbnails == DocumentsThumbnailSize::none) return;
    std::set<QString> visible;
    eachThumbnailShown([&](const QString& key, const QRect&) { visible.insert(key); });
    ThumbnailCache::shared().keepOnly(visible);
}

// The rows report a changed row across all their columns, and a list view answers any change by
// repainting everything; this list shows one cell a row, so the changed rows repaint alone.
// Assistive technologies hear of changes through the list view's own answer.
void DocumentTable::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    if (QAccessible::isActive() || !topLeft.isValid() || !bottomRight.isValid())
        return QListView::dataChanged(topLeft, bottomRight, roles);
    QRect changed;
    // Rectangles are joined into one: rows 3 to 5 give a single block three rows high. Clipping to
    // the viewport then drops what is scrolled away, and a change wholly off screen repaints
    // nothing.
    for (int at = topLeft.row(); at <= bottomRight.row(); ++at) changed |= visualRect(rows->index(at, modelColumn()));
    changed &= viewport()->rect();
    if (!changed.isEmpty()) viewport()->update(changed);
}

// A thumbnail that came in repaints the rows showing it, not the whole list.
void DocumentTable::showThumbnail(const QString& key) {
    eachThumbnailShown([&](const QString& shown, const QRect& rect) {
        if (shown == key) viewport()->update(rect);
    });
}

const LibraryRow* DocumentTable::rowOf(std::int64_t id) const { return rows->row(rows->indexOf(id)); }

// Refreshes the id list alone. The checked ids and the cursor are not pruned here, so they can
// name documents that are no longer rows.
void DocumentTable::followRows() {
    rowIDs = rows->ids();
    head->update();
}

void DocumentTable::setChecked(std::set<std::int64_t> ids) {
    if (ids == picked.checked) return;
    picked.checked = std::move(ids);
    changed(true, picked.cursor);
}

void DocumentTable::setCursor(std::optional<std::int64_t> id) {
    const auto before = picked.cursor;
    picked.moveCursor(id);
    changed(false, before);
}

// The common end of each change to picked: callers alter it first, then pass whether the checks
// moved and the cursor as it was before. Passing the present cursor means it did not move, so
// there is no scrolling and no cursorChanged. When both moved, checkedChanged goes out first.
void DocumentTable::changed(bool checkedMoved, std::optional<std::int64_t> cursorBefore) {
    viewport()->update();
    if (checkedMoved) {
        head->update();
        emit checkedChanged();
    }
    if (cursorBefore == picked.cursor) return;
    if (picked.cursor)
        if (const int at = rows->indexOf(*picked.cursor); at >= 0) scrollTo(rows->index(at, 0), EnsureVisible);
    emit cursorChanged();
}

void DocumentTable::setCompact(bool on) {
    if (shownLook.compact == on) return;
    shownLook.compact = on;
    relayout();
}

void DocumentTable::setHiddenColumns(std::set<DocumentsColumn> hidden) {
    userHidden = std::move(hidden);
    relayout();
}

void DocumentTable::setThumbnails(DocumentsThumbnailSize size) {
    if (shownLook.thumbnails == size) return;
    shownLook.thumbnails = size;
    relayout();
}

void DocumentTable::setSteps(ReadingSteps fresh) {
    if (fresh == steps) return;
    steps = std::move(fresh);
    viewport()->update();
}

// Only records the order for the header to show; the rows themselves are not sorted here.
void DocumentTable::setSort(LibrarySort sort, bool reversed) {
    sortOrder = sort;
    reversedOrder = reversed;
    head->update();
}

void DocumentTable::relayout() {
    const double width = viewport()->width();
    // The hidden set depends on the viewport's width and the thumbnail size as well as the user's
    // choice, so it is worked out again on each resize.
    shownLook.hidden = DocumentsGrid::effectiveHidden(userHidden, width, shownLook.thumbnails);
    head->setVisible(!shownLook.compact);
    const int headHeight = shownLook.compact ? 0 : DocumentTableHeader::height;
    setViewportMargins(0, headHeight, 0, 0);
    // The header is a child of the table and sits in the margin just reserved, not in the
    // viewport, so it stays in place while the rows scroll beneath it.
    head->setGeometry(frameWidth(), frameWidth(), viewport()->width(), headHeight);
    head->update();
    // Uniform rows: a new height needs the layout done again.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void DocumentTable::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    relayout();
}

// The cursor's row counts as current only while the list has focus, but rows with an open menu
// count regardless, since the popup may take the focus away.
bool DocumentTable::isCurrent(std::int64_t id) const {
    return (hasFocus() && picked.cursor == id) || menuTarget.count(id) > 0;
}

void DocumentTable::toggle(std::int64_t id) {
    picked.toggle(id);
    changed(true, picked.cursor);
}

void DocumentTable::toggleAll() {
    picked.toggleAll(rowIDs);
    changed(true, picked.cursor);
}

// Signals only on a real change, so pressing Ctrl+A again with everything checked stays silent.
void DocumentTable::selectAll() {
    const auto before = picked.checked;
    picked.selectAll(rowIDs);
    if (before != picked.checked) changed(true, picked.cursor);
}

void DocumentTable::openRow(std::int64_t id) {
    NavSwitch::begin(documentNavKey(id), "window");
    if (hooks.open) hooks.open(id);
}

// Only the name is lowercased, so the prefix must come in lower case: "inv" finds "Invoice", "Inv"
// finds nothing. The search runs from the top row, not from the cursor, and the first match wins.
std::optional<std::int64_t> DocumentTable::typedMatch(const QString& prefix) const {
    for (int i = 0; i < rows->rowCount(); ++i) {
        const LibraryRow* row = rows->row(i);
        if (QString::fromStdString(row->displayName()).toLower().startsWith(prefix)) return row->id;
    }
    return std::nullopt;
}

std::optional<std::int64_t> DocumentTable::idAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    const LibraryRow* row = index.isValid() ? rows->row(index.row()) : nullptr;
    return row ? std::optional<std::int64_t>(row->id) : std::nullopt;
}

bool DocumentTable::onCheckbox(const QPoint& point) const {
    // A point below the last row gives an invalid index and so an invalid rectangle, which the
    // next line turns away. The centre is in the row's coordinates and is shifted by the row's
    // corner into the viewport's.
    const QRect rect = visualRect(indexAt(point));
    if (!rect.isValid()) return false;
    const QPointF centre = rect.topLeft() + DocumentRowDelegate::checkboxCentre(shownLook.compact, rect.height());
    return Checkbox::hitArea(centre).contains(point);
}

bool DocumentTable::onActions(const QPoint& point) const {
    if (shownLook.compact || !indexAt(point).isValid()) return false;
    return point.x() >= viewport()->width() - DocumentsGrid::actionsWidth;
}

void DocumentTable::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Page keys scroll the view and leave the cursor where it is, unlike Home and End, which
        // move it.
        verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                          : QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!rowIDs.empty()) setCursor(event->key() == Qt::Key_Home ? rowIDs.front() : rowIDs.back());
        return;
    default:
        break;
    }
    // The key handler moves the cursor in picked directly, without a signal, so the old value is
    // kept for changed(). Checks made by a key have already been reported by their own callbacks,
    // hence the false below.
    const auto before = picked.cursor;
    const bool handled =
        keys.key(*event, picked.cursor, rowIDs, [this](std::optional<std::int64_t> id) { picked.moveCursor(id); });
    // An ignored event travels on to the parent widget, so keys the list has no use for still work
    // there.
    if (!handled) return event->ignore();
    changed(false, before);
}

void DocumentTable::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A window coming forward, a closed menu or a page handing focus on is not a person moving
    // into the list: only that takes a cursor, and with it a preview.
    const auto reason = event->reason();
    // A mouse press is left out because mousePressEvent() sets the cursor itself, to the clicked
    // row. Reasons such as Tab pass this test.
    if (!focusWithoutCursor && reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason) {
        const auto before = picked.cursor;
        picked.moveCursor(TableKeys::cursorOnFocus(picked.cursor, rowIDs));
        changed(false, before);
    }
    viewport()->update();
}

// Covers focus taken before step returns; a focus change that step merely queues arrives after the
// flag is down and brings a cursor.
void DocumentTable::withoutCursorOnFocus(const std::function<void()>& step) {
    focusWithoutCursor = true;
    step();
    focusWithoutCursor = false;
}

void DocumentTable::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    viewport()->update();
}

void DocumentTable::mousePressEvent(QMouseEvent* event) {
    pressedAt.reset();
    pressedID.reset();
    const QPoint at = event->position().toPoint();
    const auto id = idAt(at);
    if (!id || event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    // Focus comes before the click is handled, and with the mouse reason, so focusInEvent() does
    // not choose a cursor of its own first.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if (onCheckbox(at)) return toggle(*id);
    if (onActions(at)) {
        if (QMenu* menu = actionsMenu(*id))
            popMenu(menu,
                    viewport()->mapToGlobal(QPoint(viewport()->width() - DocumentsGrid::actionsWidth / 2, at.y())),
                    {*id});
        return;
    }
    // Remembered only past the checkbox and the actions dots, so a press on either can never grow
    // into a drag.
    pressedAt = at;
    pressedID = id;
    // Copies of both parts, as a click can move the cursor, alter the checks or do both, and
    // changed() must report just what differs.
    const auto before = picked.cursor;
    const auto checkedBefore = picked.checked;
    picked.click(*id, clickKind(event->modifiers()), rowIDs);
    changed(checkedBefore != picked.checked, before);
}

void DocumentTable::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Mouse tracking delivers moves with no button down too, so the hover is followed before the
    // drag test returns.
    setHovered(idAt(at));
    if (!pressedAt || !(event->buttons() & Qt::LeftButton)) return;
    if ((at - *pressedAt).manhattanLength() < dragDistance) return;
    const std::int64_t id = *pressedID;
    // Forgotten before the hook runs, so one press starts at most one drag however far the pointer
    // goes on.
    pressedAt.reset();
    pressedID.reset();
    if (!hooks.drag) return;
    const auto chosen = targets(id);
    std::vector<std::int64_t> ordered;
    // The chosen ids come as a set sorted by number; walking rowIDs restores the table's order.
    // With rows 30, 10, 20 all checked, a drag from 10 passes 30, 10, 20, with 10 as the separate
    // first argument.
    for (std::int64_t row : rowIDs)
        if (chosen.count(row)) ordered.push_back(row);
    hooks.drag(id, ordered);
}

void DocumentTable::mouseReleaseEvent(QMouseEvent* event) {
    pressedAt.reset();
    pressedID.reset();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void DocumentTable::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const auto id = idAt(at);
    // Qt sends this event in place of the second press, so a row opens here without a second click
    // being applied to the checks.
    if (!id || event->button() != Qt::LeftButton || onCheckbox(at) || onActions(at)) return;
    openRow(*id);
}

void DocumentTable::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QListView::leaveEvent(event);
}

bool DocumentTable::viewportEvent(QEvent* event) {
    // The pointer can leave the viewport for the header or the scroll bar while still inside the
    // table, so the viewport's own Leave has to clear the hover too.
    if (event->type() == QEvent::Leave) setHovered(std::nullopt);
    return QListView::viewportEvent(event);
}

void DocumentTable::setHovered(std::optional<std::int64_t> id) {
    if (hovered == id) return;
    const auto before = std::exchange(hovered, id);
    // Both rows need painting: the old one to lose its hover fill, the new one to gain it. Moves
    // within one row end at the test above and cost nothing.
    if (before) repaintRow(*before);
    if (hovered) repaintRow(*hovered);
}

void DocumentTable::repaintRow(std::int64_t id) {
    if (const int at = rows->indexOf(id); at >= 0) viewport()->update(visualRect(rows->index(at, 0)));
}

void DocumentTable::contextMenuEvent(QContextMenuEvent* event) {
    const auto id = idAt(viewport()->mapFrom(this, event->pos()));
    if (!id) return;
    if (QMenu* menu = rowMenu(*id)) popMenu(menu, event->globalPos(), targets(*id));
}

// Shows the menu without waiting for it: popup() returns at once, the target rows keep their ring
// until aboutToHide clears them, and the menu deletes itself on closing. A caller must not hold on
// to the pointer.
void DocumentTable::popMenu(QMenu* menu, const QPoint& global, std::set<std::int64_t> target) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menuTarget != target) {
        menuTarget = std::move(target);
        viewport()->update();
    }
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (menuTarget.empty()) return;
        menuTarget.clear();
        viewport()->update();
    });
    menu->popup(global);
}

QMenu* DocumentTable::rowMenu(std::int64_t id) {
    const LibraryRow* row = rowOf(id);
    if (!row) return nullptr;
    // Without a hook an empty menu is made, so the copy entries below are still offered.
    // actionsMenu() returns null in that case and no menu opens.
    QMenu* menu = hooks.menu ? hooks.menu(targets(id), this) : new QMenu(this);
    menu->addSeparator();
    // The name is captured by value, since the row pointer may no longer be good by the time the
    // entry is chosen.
    menu->addAction(QStringLiteral("Copy Name"), this, [name = QString::fromStdString(row->displayName())] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(name);
    });
    // A document whose amount text is empty gets no such entry.
    if (const QString amount = amountText(*row); !amount.isEmpty())
        menu->addAction(QStringLiteral("Copy Amount"), this, [amount] {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(amount);
        });
    return menu;
}

QMenu* DocumentTable::actionsMenu(std::int64_t id) { return hooks.menu ? hooks.menu({id}, this) : nullptr; }

} // namespace qor

#include "moc_DocumentTable.cpp"
