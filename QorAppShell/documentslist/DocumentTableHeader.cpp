/*
 * Draws the documents table's header and turns clicks, tooltips and the context menu into requests
 * to the table. The header keeps no copy of the order, the checked set or the hidden columns: each
 * paint, hit test and menu reads them from the table. Painting and hit testing run the same grid
 * layout on the same inputs, so a title is found where it was drawn. Changes go out as the table's
 * own signals or through toggleAll, and nothing here repaints after a request, so new table state
 * shows at the header's next paint.
 */
#include "documentslist/DocumentTableHeader.h"

#include "appearance/AppStyle.h"
#include "controls/Checkbox.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentsColumns.h"
#include "theme/Theme.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

namespace qor {
namespace {

// Checkbox, thumbnail, gap and actions have no order and give nullopt. That one answer leaves them
// without a sort title, a click action and a tooltip.
std::optional<LibrarySort> sortOf(DocumentsGrid::Cell cell) {
    switch (cell) {
    case DocumentsGrid::Cell::date:
        return LibrarySort::date;
    case DocumentsGrid::Cell::name:
        return LibrarySort::name;
    case DocumentsGrid::Cell::amount:
        return LibrarySort::amount;
    case DocumentsGrid::Cell::type:
        return LibrarySort::type;
    case DocumentsGrid::Cell::added:
        return LibrarySort::added;
    default:
        return std::nullopt;
    }
}

QColor titleColor() {
    QColor color = Theme::foreground();
    color.setAlphaF(0.75f);
    return color;
}

// The sort arrows: up and down for another order, down or up for the current one.
void paintArrow(QPainter& painter, const QPointF& c, std::optional<bool> up, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Draws a shaft 10 high around the centre and two barbs that run from the tip back towards the
    // middle. Since y grows downwards, an arrow pointing up has its tip at -5 and its barbs end at
    // -5 + 3 = -2, while one pointing down has 5 and 2.
    const auto arrow = [&](double x, bool pointsUp) {
        const double tip = pointsUp ? -5 : 5;
        painter.drawLine(QPointF(x, c.y() - 5), QPointF(x, c.y() + 5));
        painter.drawLine(QPointF(x, c.y() + tip), QPointF(x - 3, c.y() + tip - (pointsUp ? -3 : 3)));
        painter.drawLine(QPointF(x, c.y() + tip), QPointF(x + 3, c.y() + tip - (pointsUp ? -3 : 3)));
    };
    if (up) {
        arrow(c.x(), *up);
    } else {
        arrow(c.x() - 3, true);
        arrow(c.x() + 3, false);
    }
    painter.restore();
}

} // namespace

DocumentTableHeader::DocumentTableHeader(DocumentTable* t) : QWidget(t), table(t) {
    setObjectName(QStringLiteral("documents.header"));
    setMouseTracking(true);
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, qOverload<>(&QWidget::update));
}

// Uses effectiveHidden, so columns dropped for lack of width take no clicks. Each cell owns its
// left edge but not its right one: with cells at 48 and 160, x = 160 belongs to the second alone.
// Only x is tested, so the whole height of a cell counts as its title.
std::optional<LibrarySort> DocumentTableHeader::sortAt(int x) const {
    for (const auto& placed : DocumentsGrid::layout(width(), table->effectiveHidden(), table->thumbnails()))
        if (x >= placed.x && x < placed.x + placed.width) return sortOf(placed.cell);
    return std::nullopt;
}

// The centre must stay the one paintEvent draws the checkbox around, or the box and its click area
// drift apart. Here height is the class constant of 48, which hides QWidget::height().
bool DocumentTableHeader::onCheckbox(const QPoint& point) const {
    return Checkbox::hitArea(QPointF(DocumentsGrid::checkboxWidth / 2.0, height / 2.0)).contains(point);
}

void DocumentTableHeader::clickTitle(LibrarySort sort) {
    if (sort == table->sort())
        emit table->sortRequested(sort, !table->reversed());
    else
        emit table->sortRequested(sort, false);
}

void DocumentTableHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
    painter.fillRect(rect(), Theme::muted());
    painter.fillRect(QRect(0, height - 2, width(), 2), Theme::border());
    const std::size_t count = table->ids().size(), checked = table->checked().size();
    // Of 5 rows, 5 checked gives the full look and 2 the partial one. An empty table gives
    // neither, because without the count > 0 test 0 of 0 would look fully checked.
    Checkbox::paint(painter, QPointF(DocumentsGrid::checkboxWidth / 2.0 + 0.5, height / 2.0),
                    Checkbox::look(count > 0 && checked == count, checked > 0 && checked < count));
    const QFont font = appFont(14, QFont::DemiBold);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (const auto& placed : DocumentsGrid::layout(width(), table->effectiveHidden(), table->thumbnails())) {
        // Leaves out the 2 pixels of the bottom border, so that titles are centred in the space
        // above it.
        const QRect cell(placed.x, 0, placed.width, height - 2);
        // Actions has a title but no order, so it must be handled before the sortOf test below,
        // which would skip it.
        if (placed.cell == DocumentsGrid::Cell::actions) {
            painter.setFont(appFont(12, QFont::DemiBold));
            painter.setPen(titleColor());
            painter.drawText(cell, Qt::AlignCenter, QStringLiteral("Actions"));
            continue;
        }
        const auto sort = sortOf(placed.cell);
        if (!sort) continue;
        const QString title = columnTitle(*sort);
        const bool current = *sort == table->sort();
        const int textWidth = metrics.horizontalAdvance(title);
        const int arrowWidth = 12;
        const bool trailing = placed.cell == DocumentsGrid::Cell::amount;
        // The amount title sits at the right of its cell, with room kept for the gap of 8 and the
        // arrow of 12. In a cell from 500 with width 104, right() is 603, so a title 50 wide
        // starts at 603 - 50 - 8 - 12 = 533.
        int x = trailing ? cell.right() - textWidth - 8 - arrowWidth : cell.left();
        // Set again for each title, since the Actions branch changes the painter's font while
        // metrics measures this one.
        painter.setFont(font);
        painter.setPen(titleColor());
        painter.drawText(QRect(x, 0, textWidth + 1, height - 2), Qt::AlignVCenter | Qt::AlignLeft, title);
        x += textWidth + 8;
        // For the current order the arrow points up when reversed and down otherwise, so newest
        // first and A to Z both point down. Nullopt makes paintArrow draw the pair.
        const std::optional<bool> up = current ? std::optional<bool>(table->reversed()) : std::nullopt;
        paintArrow(painter, QPointF(x + arrowWidth / 2.0, (height - 2) / 2.0), up,
                   current ? Theme::accent() : titleColor());
    }
}

void DocumentTableHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // The checkbox is tested first and ends the handling, so one press never both toggles the rows
    // and asks for an order.
    if (onCheckbox(at)) return table->toggleAll();
    if (const auto sort = sortAt(at.x())) clickTitle(*sort);
}

bool DocumentTableHeader::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const auto sort = sortAt(help->pos().x());
    if (!sort) {
        // Takes away a tip left from a neighbouring title when the pointer rests on a cell without
        // an order.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(help->globalPos(), columnHelp(*sort, table->sort(), table->reversed()), this);
    return true;
}

void DocumentTableHeader::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = headerMenu();
    // popup returns at once, so the menu can't be deleted here. It deletes itself on closing;
    // otherwise each right click would leave one more menu owned by the header until the header
    // goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* DocumentTableHeader::headerMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("documents.headerMenu"));
    const std::pair<DocumentsColumn, QString> columns[] = {{DocumentsColumn::date, QStringLiteral("Date")},
                                                           {DocumentsColumn::type, QStringLiteral("Type")},
                                                           {DocumentsColumn::added, QStringLiteral("Added")}};
    for (const auto& [column, title] : columns) {
        QAction* item = menu->addAction(title);
        item->setCheckable(true);
        // Reads the user's choice, not effectiveHidden, so a column dropped only for lack of width
        // still shows as checked. The state is set before the connection is made, so building the
        // menu requests nothing.
        item->setChecked(!table->hiddenColumns().count(column));
        connect(item, &QAction::toggled, table, [t = table, column](bool shown) {
            // Works on a copy taken at the moment of the toggle and sends the whole new set; the
            // table's own set is not touched here.
            auto hidden = t->hiddenColumns();
            if (shown)
                hidden.erase(column);
            else
                hidden.insert(column);
            emit t->hiddenColumnsRequested(hidden);
        });
    }
    menu->addSeparator();
    menu->addSection(QStringLiteral("Sort By"));
    // The group makes the orders exclusive, and as a child of the menu it goes away with it.
    auto* group = new QActionGroup(menu);
    for (LibrarySort sort : allLibrarySorts) {
        QAction* item = menu->addAction(QString::fromStdString(std::string(rawValue(sort))));
        item->setCheckable(true);
        item->setChecked(sort == table->sort());
        group->addAction(item);
        // Listens to triggered, not toggled, because a new choice also unchecks the old item and
        // toggled would then fire for both. Unlike clickTitle, this keeps the present direction:
        // choosing name while date is reversed asks for name reversed.
        connect(item, &QAction::triggered, table, [t = table, sort] { emit t->sortRequested(sort, t->reversed()); });
    }
    menu->addSeparator();
    QAction* reverse = menu->addAction(QStringLiteral("Reverse Order"));
    reverse->setCheckable(true);
    reverse->setChecked(table->reversed());
    connect(reverse, &QAction::toggled, table, [t = table](bool on) { emit t->sortRequested(t->sort(), on); });
    return menu;
}

} // namespace qor

#include "moc_DocumentTableHeader.cpp"
