#include "todos/CalendarTodoBoard.h"

#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "appearance/TextTone.h"
#include "calendarkit/CalendarEventsLogic.h"
#include "calendarpage/CalendarPageModel.h"
#include "todos/CalendarTodoRows.h"

#include <theme/Theme.h>

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

constexpr int gap = 16;
constexpr int inset = 12;
constexpr int circleSize = 15;
constexpr int titleLines = 3;

// The colour-free cues go with the application's contrast setting.
bool colourFree() { return Theme::currentAppearance().highContrast; }

// What is left for the title after both insets, the 12 pixel grip, the 24 pixel circle and the 8
// pixel gap after each: a 222 pixel card leaves 222 - 24 - 12 - 8 - 24 - 8 = 146. circleRect and
// paint lay out the same pieces with their own numbers, so a change to one must be made in all
// three.
int titleWidth(int cardWidth) { return cardWidth - 2 * inset - 12 - 8 - 24 - 8; }

// The title broken into at most three lines, the last one cut with an ellipsis.
QStringList titleLinesOf(const QString& title, int width) {
    const QFontMetrics metrics(appBodyFont());
    QStringList lines;
    QTextLayout layout(title, appBodyFont());
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With two lines already taken, the third gets the whole rest of the title, not just what
        // the layout would put on it. The ellipsis therefore appears only when that rest is too
        // wide; a title that ends on the third line stays whole.
        if (lines.size() == titleLines - 1) {
            lines << metrics.elidedText(title.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // At least one line is returned, so sizeHint still leaves room for a title row.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

} // namespace

QString priorityTitle(Todo::Priority priority) {
    switch (priority) {
    case Todo::Priority::p1:
        return QStringLiteral("P1 - Critical");
    case Todo::Priority::p2:
        return QStringLiteral("P2 - Important");
    case Todo::Priority::p3:
        return QStringLiteral("P3 - Normal");
    case Todo::Priority::p4:
        // p4 leaves the switch for the last return, which also gives a text to a value outside the
        // four cases.
        break;
    }
    return QStringLiteral("P4 - Low");
}

// Reads back what mimeData writes, one id to a line. A trailing carriage return is cut first, and
// lines that do not read as a number are skipped, so "12\r\nabc\n7" gives 12 and 7. Order and
// duplicates are kept; an empty result makes dropEvent ignore the drop.
std::vector<std::int64_t> droppedTodoIDs(const QString& dropped) {
    std::vector<std::int64_t> ids;
    for (const QString& line : dropped.split(u'\n'))
        if (const auto id = readDecimalInteger(line.endsWith(u'\r') ? line.chopped(1) : line, true)) ids.push_back(*id);
    return ids;
}

// The 48 is the three 16 pixel gaps between four columns, so a 1000 pixel board gives (1000 - 48)
// / 4 = 238 each. Below 728 pixels the columns stay at 170 and the board scrolls sideways instead.
int boardColumnWidth(int boardWidth) { return std::max(170, (boardWidth - 48) / 4); }

// Replaces the whole list as a model reset, so views drop their current index and selection. The
// time is stored with the list so that due texts are worked out against the moment of the refresh,
// not the moment of each call.
void CalendarBoardModel::setTodos(std::vector<Todo> todos, const QDateTime& now) {
    beginResetModel();
    todos_ = std::move(todos);
    now_ = now;
    endResetModel();
}

int CalendarBoardModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(todos_.size());
}

QVariant CalendarBoardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Todo& card = todo(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qtext(card.title);
    // The card cuts a long title after three lines, so the tooltip is where it can be read in
    // full.
    if (role == Qt::ToolTipRole) return qtext(card.title);
    if (role == Qt::AccessibleDescriptionRole) {
        QStringList parts{QStringLiteral("Priority ") + priorityBadgeText(card.priority)};
        if (card.dueDate) parts << calendarDueLook(qtext(*card.dueDate), card.isDone(), now_).accessible;
        parts << (card.isDone() ? QStringLiteral("Done") : QStringLiteral("Not done"));
        return parts.join(QStringLiteral(", "));
    }
    return {};
}

Qt::ItemFlags CalendarBoardModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList CalendarBoardModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

// Writes the ids one to a line, the form droppedTodoIDs reads. The caller takes ownership of the
// returned object; startDrag hands it to the QDrag.
QMimeData* CalendarBoardModel::mimeData(const QModelIndexList& indexes) const {
    QStringList ids;
    for (const QModelIndex& index : indexes)
        if (index.isValid()) ids << QString::number(todo(index.row()).id);
    auto* data = new QMimeData;
    data->setText(ids.join(u'\n'));
    return data;
}

namespace {

// The card inside its item: 8 pixels in from the column's sides and from the item above.
QRect cardRect(const QRect& item) { return item.adjusted(8, 8, -8, 0); }

} // namespace

// The area that takes a click on the circle, also used by paint to place it. At 24 pixels it is
// larger than the 15 pixel circle drawn in it, and it starts 4 pixels above the title's top. For a
// card at (8, 8) it starts at (40, 16).
QRect CalendarKanbanDelegate::circleRect(const QRect& card) {
    return QRect(card.left() + inset + 12 + 8, card.top() + inset - 4, 24, 24);
}

// Must add up to what paint draws, or cards would overlap or be cut. From the top: the 8 pixel
// space above the card, the inset, the title lines, a gap of 6, the 20 pixel badge row and the
// inset. Two lines of 16 pixels give 8 + 12 + 32 + 6 + 20 + 12 = 90. The title is measured at
// width - 16 because cardRect takes 8 pixels from each side.
QSize CalendarKanbanDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const CalendarBoardModel*>(index.model());
    const int width = option.rect.width() > 0 ? option.rect.width() : 170;
    const int lines =
        static_cast<int>(titleLinesOf(qtext(model->todo(index.row()).title), titleWidth(width - 16)).size());
    return {width, 8 + inset + lines * QFontMetrics(appBodyFont()).lineSpacing() + 6 + 20 + inset};
}

void CalendarKanbanDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // The cast is unchecked, here and in sizeHint: the delegate must sit on a view whose model is
    // a CalendarBoardModel itself, not a proxy over one.
    const auto* model = static_cast<const CalendarBoardModel*>(index.model());
    const Todo& todo = model->todo(index.row());
    QPainter& p = *painter;
    // The view paints its items with one painter, so the font, pen and render hint set here are
    // put back by the restore at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QPainterPath shadow;
    shadow.addRoundedRect(QRectF(card).translated(0, 1), 8, 8);
    p.fillPath(shadow, QColor(0, 0, 0, 13));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, Theme::background());
    p.setPen(QPen(option.state & QStyle::State_HasFocus ? Theme::accent() : Theme::border(), 1));
    p.drawPath(shape);
    p.drawPixmap(QRect(card.left() + inset, card.top() + inset + 2, 12, 12),
                 symbolPixmap(QStringLiteral("line.3.horizontal"), Theme::mutedForeground(), 12, ratio));
    paintTodoCircle(p, circleRect(card), todo, circleSize);
    // QRect::right() is the last pixel inside the rectangle, so the 1 steps to the true edge
    // before the 8 pixel gap. The due date's place after the badge is worked out the same way.
    const int left = circleRect(card).right() + 1 + 8;
    QFont font = appBodyFont();
    font.setStrikeOut(todo.isDone());
    p.setFont(font);
    p.setPen(todo.isDone() ? Theme::mutedForeground() : Theme::foreground());
    const int lineHeight = QFontMetrics(font).lineSpacing();
    int top = card.top() + inset;
    // The lines are broken by the same function that sizeHint counts with, so the text drawn
    // matches the height reserved.
    for (const QString& line : titleLinesOf(qtext(todo.title), titleWidth(card.width()))) {
        p.drawText(QRect(left, top, card.right() - inset - left, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += lineHeight;
    }
    top += 6;
    const QRect badge(left, top, priorityBadgeWidth(), 20);
    paintPriorityBadge(p, badge, todo.priority);
    if (todo.dueDate) {
        const CalendarDueLook look = calendarDueLook(qtext(*todo.dueDate), todo.isDone(), model->drawnAt());
        const QFont dueFont = appFont(12, look.medium ? QFont::Medium : QFont::Normal);
        // Starts 8 pixels after the badge and ends at the card's right inset; a longer due text is
        // cut with an ellipsis.
        const QRect place(badge.right() + 1 + 8, top, card.right() - inset - badge.right() - 8, 20);
        p.setFont(dueFont);
        p.setPen(look.colour());
        p.drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(dueFont).elidedText(look.text, Qt::ElideRight, place.width()));
    }
    p.restore();
}

// The view's own drop indicator is off because the column as a whole is the target and paintEvent
// marks it. The background is transparent so that the rounded shape painted beneath the cards
// stays visible.
CalendarBoardColumn::CalendarBoardColumn(Todo::Priority priority, QWidget* parent)
    : QListView(parent), priority_(priority), model_(new CalendarBoardModel(this)) {
    setObjectName(QStringLiteral("calendar.boardColumn.P%1").arg(number(priority)));
    setAccessibleName(priorityTitle(priority));
    setModel(model_);
    setItemDelegate(new CalendarKanbanDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumHeight(100);
    setResizeMode(QListView::Adjust);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// Drawn only while the column has no cards. In high contrast the text itself says what a release
// will do, so the tint is not the only cue.
QString CalendarBoardColumn::emptyText() const {
    if (targeted_ && colourFree()) return QStringLiteral("Release to move to ") + priorityTitle(priority_);
    return QStringLiteral("Drop here");
}

void CalendarBoardColumn::setTargeted(bool on) {
    if (targeted_ == on) return;
    targeted_ = on;
    update();
    // The column's shape and text are painted on the viewport, which update() on the view itself
    // does not repaint.
    viewport()->update();
}

void CalendarBoardColumn::dragEnterEvent(QDragEnterEvent* event) {
    // Only the presence of text is checked while dragging; the ids are read in dropEvent.
    if (!event->mimeData()->hasText()) return event->ignore();
    setTargeted(true);
    event->acceptProposedAction();
}

// Not passed on to QListView, which would ask the model about the item under the pointer. Here a
// card may be released anywhere in the column, since only the priority matters and not the
// position.
void CalendarBoardColumn::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) return event->ignore();
    event->acceptProposedAction();
}

void CalendarBoardColumn::dragLeaveEvent(QDragLeaveEvent* event) {
    setTargeted(false);
    event->accept();
}

void CalendarBoardColumn::dropEvent(QDropEvent* event) {
    setTargeted(false);
    const std::vector<std::int64_t> ids = droppedTodoIDs(event->mimeData()->text());
    emit dropped(ids, priority_);
    if (ids.empty()) return event->ignore();
    // The card moves when the reload lists it under its new priority, not by the view's own move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Replaces the view's own drag, which removes the dragged rows after a move. Here the result of
// exec is not used, so the model keeps its rows until the next setTodos.
void CalendarBoardColumn::startDrag(Qt::DropActions) {
    const QModelIndex index = currentIndex();
    if (!index.isValid()) return;
    const Todo& todo = model_->todo(index.row());
    auto* drag = new QDrag(this);
    drag->setMimeData(model_->mimeData({index}));
    const QString title = QFontMetrics(appBodyFont()).elidedText(qtext(todo.title), Qt::ElideRight, 240);
    const QSize size(QFontMetrics(appBodyFont()).horizontalAdvance(title) + 16,
                     QFontMetrics(appBodyFont()).height() + 16);
    // The pixmap is made in device pixels and then told its ratio, so drawing goes on in logical
    // ones: a 100 by 32 preview at ratio 2 is 200 by 64 pixels.
    QPixmap preview(size * devicePixelRatioF());
    preview.setDevicePixelRatio(devicePixelRatioF());
    preview.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter p(&preview);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
        p.fillPath(shape, Theme::background());
        p.setFont(appBodyFont());
        p.setPen(Theme::foreground());
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, title);
    }
    drag->setPixmap(preview);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void CalendarBoardColumn::paintEvent(QPaintEvent* event) {
    {
        // This painter must be gone before QListView::paintEvent opens its own on the same
        // viewport, hence the block. The order also matters: the column's shape comes first and
        // the cards are drawn over it.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(shape, targeted_ ? withOpacity(todoPriorityTint(priority_), 0.12) : Theme::muted());
        if (targeted_ && colourFree()) {
            p.setPen(QPen(Theme::foreground(), 2));
            p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }
    QListView::paintEvent(event);
    if (model_->rowCount() > 0) return;
    QPainter p(viewport());
    p.setFont(appCaptionFont());
    p.setPen(Theme::mutedForeground());
    p.drawText(viewport()->rect().adjusted(8, 8 + 16, -8, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               emptyText());
}

QMenu* CalendarBoardColumn::cardMenu(const Todo& todo) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("calendar.cardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Edit\u2026"), this, [this, todo] { emit editRequested(todo); });
    QMenu* move = menu->addMenu(QStringLiteral("Move to"));
    for (Todo::Priority priority : allTodoPriorities) {
        QAction* action = move->addAction(priorityTitle(priority), this,
                                          [this, todo, priority] { emit moveRequested(todo, priority); });
        action->setEnabled(priority != todo.priority);
    }
    return menu;
}

void CalendarBoardColumn::mouseReleaseEvent(QMouseEvent* event) {
    // The view handles the release first, so that its own press and selection state is settled
    // before a signal leads to other work.
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) return;
    const Todo todo = model_->todo(index.row());
    if (CalendarKanbanDelegate::circleRect(cardRect(visualRect(index))).contains(event->position().toPoint()))
        emit toggleRequested(todo);
    else
        emit editRequested(todo);
}

void CalendarBoardColumn::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    cardMenu(model_->todo(index.row()))->popup(event->globalPos());
}

CalendarTodoBoard::CalendarTodoBoard(CalendarPageModel* model, QWidget* parent) : QScrollArea(parent), model(model) {
    setObjectName(QStringLiteral("calendar.todoBoard"));
    setAccessibleName(QStringLiteral("Board"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The board does not scroll up and down; each column scrolls its own cards.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(gap);
    // Columns, counts and holders are added in the order of allTodoPriorities, and column() and
    // countLabel() look them up by priority number minus one. That list must therefore run from P1
    // to P4 without a gap.
    for (Todo::Priority priority : allTodoPriorities) {
        auto* holder = new QWidget(row);
        auto* stack = new QVBoxLayout(holder);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        auto* header = new QWidget(holder);
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(4, 0, 4, 0);
        line->setSpacing(8);
        auto* dot = new QLabel(header);
        dot->setObjectName(QStringLiteral("todos.priorityDot"));
        dot->setFixedSize(10, 10);
        keepThemedSheet(dot, [level = static_cast<int>(number(priority))] {
            return QStringLiteral("background: %1; border-radius: 5px;").arg(todoPriorityColor(level).name());
        });
        line->addWidget(dot);
        auto* title = new QLabel(priorityTitle(priority), header);
        title->setFont(appFont(14, QFont::DemiBold));
        line->addWidget(title);
        auto* count = new QLabel(QStringLiteral("0"), header);
        count->setFont(appCaptionFont());
        QPalette muted = count->palette();
        muted.setColor(QPalette::WindowText, Theme::mutedForeground());
        count->setPalette(muted);
        line->addWidget(count);
        line->addStretch();
        stack->addWidget(header);
        auto* column = new CalendarBoardColumn(priority, holder);
        stack->addWidget(column, 1);
        connect(column, &CalendarBoardColumn::dropped, this, &CalendarTodoBoard::drop);
        connect(column, &CalendarBoardColumn::toggleRequested, this,
                [this](const Todo& todo) { this->model->toggleTodo(todo); });
        connect(column, &CalendarBoardColumn::editRequested, this,
                [this](const Todo& todo) { this->model->setEditing(todo); });
        connect(column, &CalendarBoardColumn::moveRequested, this,
                [this](const Todo& todo, Todo::Priority to) { this->model->setTodoPriority(todo, to); });
        layout->addWidget(holder);
        columns.push_back(column);
        counts.push_back(count);
        holders.push_back(holder);
    }
    layout->addStretch();
    setWidget(row);
    layOut();
}

CalendarBoardColumn* CalendarTodoBoard::column(Todo::Priority priority) const {
    return columns[static_cast<std::size_t>(number(priority) - 1)];
}

QLabel* CalendarTodoBoard::countLabel(Todo::Priority priority) const {
    return counts[static_cast<std::size_t>(number(priority) - 1)];
}

void CalendarTodoBoard::setTodos(const std::vector<Todo>& shown, const QDateTime& now) {
    todos = shown;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::vector<Todo> members;
        std::copy_if(todos.begin(), todos.end(), std::back_inserter(members),
                     [&](const Todo& todo) { return todo.priority == columns[i]->priority(); });
        // The count is read before the next line moves the list away. Cards keep the order they
        // have in the list passed in.
        counts[i]->setText(QString::number(members.size()));
        columns[i]->cards()->setTodos(std::move(members), now);
    }
}

void CalendarTodoBoard::drop(const std::vector<std::int64_t>& ids, Todo::Priority priority) {
    for (const Todo& todo : todos)
        if (std::find(ids.begin(), ids.end(), todo.id) != ids.end()) model->setTodoPriority(todo, priority);
}

void CalendarTodoBoard::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layOut();
}

// Fixed widths keep the layout from squeezing the columns, so when four of them and their gaps
// exceed the viewport the scroll area shows its horizontal bar. Run once at construction and again
// on each resize.
void CalendarTodoBoard::layOut() {
    const int width = boardColumnWidth(viewport()->width());
    for (QWidget* holder : holders) holder->setFixedWidth(width);
}

} // namespace qor

#include "moc_CalendarTodoBoard.cpp"
