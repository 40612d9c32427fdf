#include "todos/CalendarTodoRows.h"

#include "calendarkit/CalendarEventsLogic.h"

#include "appcore/LedgerText.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "controls/Checkbox.h"

#include <theme/Theme.h>

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

namespace qor {

namespace {

// Side in pixels of a row's square controls, and the height given to its title and due label.
constexpr int control = 24;

// Used both to measure the badge and to draw it, as dueFont is for the due label; measuring with
// another font would leave the reserved width wrong for the text.
QFont badgeFont() { return appFont(12, QFont::Medium); }
QFont dueFont(bool medium) { return appFont(12, medium ? QFont::Medium : QFont::Normal); }

} // namespace

CalendarTodoSection::CalendarTodoSection(const Todo& todo, const QDateTime& now) {
    if (todo.isDone()) {
        kind = Case::completed;
        return;
    }
    horizon = calendarTodoHorizon(todo.dueDate ? std::optional(qtext(*todo.dueDate)) : std::nullopt, now);
}

const std::vector<CalendarTodoSection>& CalendarTodoSection::all() {
    static const std::vector<CalendarTodoSection> sections{{Case::open, CalendarTodoHorizon::overdue},
                                                           {Case::open, CalendarTodoHorizon::today},
                                                           {Case::open, CalendarTodoHorizon::thisWeek},
                                                           {Case::open, CalendarTodoHorizon::thisMonth},
                                                           {Case::open, CalendarTodoHorizon::later},
                                                           {Case::open, CalendarTodoHorizon::noDate},
                                                           {Case::completed}};
    return sections;
}

QString CalendarTodoSection::title() const {
    if (kind == Case::completed) return QStringLiteral("Completed");
    switch (horizon) {
    case CalendarTodoHorizon::overdue:
        return QStringLiteral("Overdue");
    case CalendarTodoHorizon::today:
        return QStringLiteral("Today");
    case CalendarTodoHorizon::thisWeek:
        return QStringLiteral("This Week");
    case CalendarTodoHorizon::thisMonth:
        return QStringLiteral("This Month");
    case CalendarTodoHorizon::later:
        return QStringLiteral("Later");
    // noDate leaves the switch for the return below it, which also gives the function a value on
    // the path after the switch.
    case CalendarTodoHorizon::noDate:
        break;
    }
    return QStringLiteral("No Date");
}

QColor CalendarTodoSection::colour() const {
    if (kind == Case::completed) return Theme::mutedForeground();
    switch (horizon) {
    case CalendarTodoHorizon::overdue:
        return Theme::destructive();
    case CalendarTodoHorizon::today:
        return Theme::success();
    case CalendarTodoHorizon::thisWeek:
    case CalendarTodoHorizon::thisMonth:
        return Theme::accent();
    case CalendarTodoHorizon::later:
    case CalendarTodoHorizon::noDate:
        break;
    }
    return Theme::mutedForeground();
}

std::vector<std::pair<CalendarTodoSection, std::vector<Todo>>> todoSections(const std::vector<Todo>& visible,
                                                                            const QDateTime& now) {
    std::vector<std::pair<CalendarTodoSection, std::vector<Todo>>> sections;
    for (const CalendarTodoSection& section : CalendarTodoSection::all())
        sections.emplace_back(section, std::vector<Todo>{});
    for (const Todo& todo : visible) {
        const CalendarTodoSection key(todo, now);
        for (auto& [section, members] : sections)
            if (section == key) {
                members.push_back(todo);
                break;
            }
    }
    std::erase_if(sections, [](const auto& section) { return section.second.empty(); });
    return sections;
}

// Sets the alpha outright rather than multiplying it into the one the colour already has; the
// argument is a copy, so the caller's colour stays as it was.
QColor withOpacity(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

QColor todoPriorityTint(Todo::Priority priority) {
    switch (priority) {
    case Todo::Priority::p1:
        return Theme::destructive();
    case Todo::Priority::p2:
        return Theme::warning();
    case Todo::Priority::p3:
        return Theme::accent();
    case Todo::Priority::p4:
        break;
    }
    return Theme::mutedForeground();
}

QString priorityBadgeText(Todo::Priority priority) { return QStringLiteral("P%1").arg(number(priority)); }

QColor CalendarDueLook::colour() const {
    switch (tone) {
    case Tone::destructive:
        return Theme::destructive();
    case Tone::success:
        return Theme::success();
    case Tone::muted:
        break;
    }
    return Theme::mutedForeground();
}

CalendarDueLook calendarDueLook(const QString& due, bool done, const QDateTime& now) {
    const QString dayText = calendarDayText(due, now);
    if (done) return {dayText, false, CalendarDueLook::Tone::muted, dayText};
    const auto days = daysUntil(due, now);
    // Without a day count there is nothing to compare, so the due text is shown and spoken exactly
    // as it was given.
    if (!days) return {due, false, CalendarDueLook::Tone::muted, due};
    const QString shown = shortDueText(due, now);
    const QString spoken = dueText(due, now);
    if (*days < 0) return {shown, true, CalendarDueLook::Tone::destructive, spoken};
    if (*days == 0) return {shown, true, CalendarDueLook::Tone::success, spoken};
    return {shown, false, CalendarDueLook::Tone::muted, spoken};
}

std::vector<CalendarTodoEntry> calendarTodoEntries(const std::vector<Todo>& visible,
                                                   const std::optional<std::set<std::int64_t>>& selected,
                                                   const QDateTime& now) {
    std::vector<CalendarTodoEntry> entries;
    for (const auto& [section, members] : todoSections(visible, now)) {
        CalendarTodoEntry header;
        header.header = section;
        header.count = static_cast<int>(members.size());
        entries.push_back(header);
        for (const Todo& todo : members) {
            CalendarTodoEntry row;
            row.todo = todo;
            row.selected = selected && selected->contains(todo.id);
            entries.push_back(row);
        }
        entries.back().lastInSection = true;
    }
    return entries;
}

// Entries, mode and time change together between the begin and end calls, so attached views never
// read new rows with an old mode. The reset invalidates every index held outside, including the
// view's current one, which CalendarTodoList::show() puts back.
void CalendarTodoListModel::setEntries(std::vector<CalendarTodoEntry> entries, bool selecting, const QDateTime& now) {
    beginResetModel();
    entries_ = std::move(entries);
    selecting_ = selecting;
    now_ = now;
    endResetModel();
}

// The list is flat: a valid parent is one of its rows, and rows have no children.
int CalendarTodoListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant CalendarTodoListModel::data(const QModelIndex& index, int role) const {
    // entry() does no range check of its own, so an index past the end has to be turned away here.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CalendarTodoEntry& row = entry(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (row.header) return QStringLiteral("%1, %2").arg(row.header->title()).arg(row.count);
        QStringList parts{qtext(row.todo.title), QStringLiteral("Priority ") + priorityBadgeText(row.todo.priority)};
        if (row.todo.dueDate) parts << calendarDueLook(qtext(*row.todo.dueDate), row.todo.isDone(), now_).accessible;
        parts << (row.todo.isDone() ? QStringLiteral("Done") : QStringLiteral("Not done"));
        return parts.join(QStringLiteral(", "));
    }
    if (role == Qt::CheckStateRole && selecting_ && !row.header) return row.selected ? Qt::Checked : Qt::Unchecked;
    return {};
}

// Measured on "P4" for every priority, with 6 pixels of padding on each side, so badges are
// equally wide and the titles after them start at the same x.
int priorityBadgeWidth() { return 6 + QFontMetrics(badgeFont()).horizontalAdvance(QStringLiteral("P4")) + 6; }

void paintPriorityBadge(QPainter& painter, const QRect& rect, Todo::Priority priority) {
    const QColor tint = todoPriorityTint(priority);
    const bool low = priority == Todo::Priority::p4;
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel outline on whole pixels, keeping it crisp and
    // inside the rectangle.
    shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // P4 takes the theme's opaque muted and border colours; the others use their own tint at 10%
    // for the fill and 30% for the outline.
    painter.fillPath(shape, low ? Theme::muted() : withOpacity(tint, 0.1));
    painter.setPen(QPen(low ? Theme::border() : withOpacity(tint, 0.3), 1));
    painter.drawPath(shape);
    painter.setPen(tint);
    painter.setFont(badgeFont());
    painter.drawText(rect, Qt::AlignCenter, priorityBadgeText(priority));
}

// The rectangle is the click area and may be larger than the symbol, which is drawn at size within
// it. The pixmap is requested at the paint device's pixel ratio so it stays sharp on high-density
// screens, or at 1 if the painter has no device.
void paintTodoCircle(QPainter& painter, const QRect& rect, const Todo& todo, int size) {
    const QString symbol = todo.isDone() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    const QRect place(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    painter.drawPixmap(place, symbolPixmap(symbol, todoPriorityTint(todo.priority), size,
                                           painter.device() ? painter.device()->devicePixelRatioF() : 1.0));
}

// Works inward from both edges and gives the title what is left. For x 0, width 400, no checkbox,
// a 28-pixel badge and a 50-pixel due label: circle at 12, badge at 44, title from 80, 218 wide,
// due label at 306, more button at 364. Painting, clicks and tooltips must pass the same
// rectangle, mode and time, or the click areas drift from the drawing.
CalendarTodoRowParts CalendarTodoDelegate::parts(const QRect& rect, const CalendarTodoEntry& entry, bool selecting,
                                                 const QDateTime& now) {
    CalendarTodoRowParts parts;
    // A heading returns empty rectangles, which contain no point. A row's unused checkbox or due
    // place stays empty in the same way, so hit tests need no separate check for it.
    if (entry.header) return parts;
    const QRect inner = rect.adjusted(12, 8, -12, -8);
    const int top = inner.center().y() - control / 2;
    int left = inner.left();
    if (selecting) {
        parts.checkbox = QRect(left, top, Checkbox::box + 2 * Checkbox::reach, control);
        // QRect::right() is the last pixel inside the rectangle, so 1 steps past it and 8 is the
        // gap.
        left = parts.checkbox.right() + 1 + 8;
    }
    parts.circle = QRect(left, top, control, control);
    left = parts.circle.right() + 1 + 8;
    parts.priority = QRect(left, inner.center().y() - 10, priorityBadgeWidth(), 20);
    left = parts.priority.right() + 1 + 8;
    parts.more = QRect(inner.right() - control + 1, top, control, control);
    int right = parts.more.left() - 8;
    if (entry.todo.dueDate) {
        const CalendarDueLook look = calendarDueLook(qtext(*entry.todo.dueDate), entry.todo.isDone(), now);
        // The width depends on the weight, so it is measured with the font paint() will pick from
        // the same look.
        const int width = QFontMetrics(dueFont(look.medium)).horizontalAdvance(look.text);
        parts.due = QRect(right - width, top, width, control);
        right = parts.due.left() - 8;
    }
    // In a very narrow list the two sides can meet; the title then gets zero width instead of a
    // negative one.
    parts.title = QRect(left, top, std::max(0, right - left), control);
    return parts;
}

// A plain row takes 45 pixels, the last of a section 61 and a heading 39. The cast here and in
// paint() needs the view to use CalendarTodoListModel directly; a proxy model in between would
// make it invalid.
QSize CalendarTodoDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const CalendarTodoListModel*>(index.model());
    const CalendarTodoEntry& entry = model->entry(index.row());
    // A section ends in its hairline and 16 pixels before the next heading.
    const int after = entry.lastInSection ? 1 + 16 : 1;
    return {option.rect.width(), (entry.header ? headerHeight : rowHeight) + after};
}

void CalendarTodoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* model = static_cast<const CalendarTodoListModel*>(index.model());
    const CalendarTodoEntry& entry = model->entry(index.row());
    const QDateTime& now = model->drawnAt();
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The item's rectangle also covers the hairline and any gap below, so fills and the focus ring
    // use this shorter body, and the hairline sits on the pixel row just under it.
    const QRect body(option.rect.left(), option.rect.top(), option.rect.width(),
                     entry.header ? headerHeight : rowHeight);
    const QRect line(body.left(), body.bottom() + 1, body.width(), 1);
    if (entry.header) {
        p.fillRect(QRect(body.left(), body.top(), body.width(), 1), Theme::border());
        p.fillRect(line, Theme::border());
        const QRect inner = body.adjusted(4, 8, -4, -8);
        const QFont font = appFont(14, QFont::DemiBold);
        const QString title = entry.header->title();
        p.setFont(font);
        p.setPen(entry.header->colour());
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, title);
        p.setFont(appCaptionFont());
        p.setPen(Theme::mutedForeground());
        // The count starts 8 pixels after the title, measured with the heading's font because the
        // painter already holds the caption font by now.
        drawTabularText(p, inner.adjusted(QFontMetrics(font).horizontalAdvance(title) + 8, 0, 0, 0),
                        Qt::AlignLeft | Qt::AlignVCenter, QString::number(entry.count));
        // This early exit needs its own restore to balance the save above.
        p.restore();
        return;
    }
    const Todo& todo = entry.todo;
    const bool selecting = model->selecting();
    const bool hovering = option.state & QStyle::State_MouseOver;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(body).adjusted(0, 1, 0, -1), 8, 8);
    // A ticked row keeps its accent fill under the pointer; the hover fill applies only to rows
    // without it.
    if (selecting && entry.selected)
        p.fillPath(shape, withOpacity(Theme::accent(), 0.1));
    else if (hovering)
        p.fillPath(shape, withOpacity(Theme::muted(), 0.4));
    p.fillRect(line, Theme::border());
    const CalendarTodoRowParts parts = this->parts(option.rect, entry, selecting, now);
    if (selecting) Checkbox::paint(p, QRectF(parts.checkbox).center(), Checkbox::look(entry.selected, false));
    paintTodoCircle(p, parts.circle, todo, 18);
    paintPriorityBadge(p, parts.priority, todo.priority);
    QFont titleFont = appBodyFont();
    titleFont.setStrikeOut(todo.isDone());
    p.setFont(titleFont);
    p.setPen(todo.isDone() ? Theme::mutedForeground() : Theme::foreground());
    // Cut to the width left over by parts(); the tooltip offers the full title.
    p.drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(qtext(todo.title), Qt::ElideRight, parts.title.width()));
    if (todo.dueDate) {
        const CalendarDueLook look = calendarDueLook(qtext(*todo.dueDate), todo.isDone(), now);
        p.setFont(dueFont(look.medium));
        p.setPen(look.colour());
        p.drawText(parts.due, Qt::AlignRight | Qt::AlignVCenter, look.text);
    }
    p.drawPixmap(QRect(parts.more.center().x() - 7, parts.more.center().y() - 7, 14, 14),
                 symbolPixmap(QStringLiteral("ellipsis"), Theme::mutedForeground(), 14,
                              p.device() ? p.device()->devicePixelRatioF() : 1.0));
    // Drawn last so that nothing covers it, and inset so the two-pixel stroke stays within the
    // body.
    if (option.state & QStyle::State_HasFocus) {
        p.setPen(QPen(Theme::accent(), 2));
        p.drawRoundedRect(QRectF(body).adjusted(1, 2, -1, -2), 8, 8);
    }
    p.restore();
}

// The view's own selection is off because ticks come from the entries. Mouse tracking lets rows
// react to the pointer with no button held, item sizes are not uniform because headings and last
// rows differ in height, and scrolling per pixel makes the scroll bar's value a pixel offset that
// show() can restore.
CalendarTodoList::CalendarTodoList(QWidget* parent) : QListView(parent), model_(new CalendarTodoListModel(this)) {
    setObjectName(QStringLiteral("calendar.todos"));
    setAccessibleName(QStringLiteral("Todos"));
    setModel(model_);
    setItemDelegate(new CalendarTodoDelegate(this));
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void CalendarTodoList::show(const std::vector<Todo>& visible, const std::optional<std::set<std::int64_t>>& selected,
                            const QDateTime& now) {
    const int scrolled = verticalScrollBar()->value();
    const QModelIndex current = currentIndex();
    model_->setEntries(calendarTodoEntries(visible, selected, now), selected.has_value(), now);
    if (current.isValid() && current.row() < model_->rowCount()) setCurrentIndex(model_->index(current.row()));
    // Comes last because setting the current index can itself scroll the view to that row.
    verticalScrollBar()->setValue(scrolled);
}

int CalendarTodoList::rowOf(std::int64_t id) const {
    const auto& entries = model_->entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].header && entries[i].todo.id == id) return static_cast<int>(i);
    return -1;
}

QMenu* CalendarTodoList::actionsMenu(const Todo& todo) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("calendar.todoActions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(symbolIcon(QStringLiteral("pencil")), QStringLiteral("Edit\u2026"), this,
                    [this, todo] { emit editRequested(todo); });
    menu->addSeparator();
    menu->addAction(symbolIcon(QStringLiteral("trash")), QStringLiteral("Delete"), this,
                    [this, id = todo.id] { emit deleteRequested(id); });
    return menu;
}

QMenu* CalendarTodoList::priorityMenu(const Todo& todo) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("calendar.todoPriority"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Priority"));
    // The group makes the ticks exclusive. Choosing the priority already ticked still emits
    // priorityChosen, so receivers must accept an unchanged value.
    auto* group = new QActionGroup(menu);
    for (Todo::Priority priority : allTodoPriorities) {
        QAction* action = menu->addAction(priorityBadgeText(priority), this,
                                          [this, todo, priority] { emit priorityChosen(todo, priority); });
        action->setCheckable(true);
        action->setChecked(priority == todo.priority);
        group->addAction(action);
    }
    return menu;
}

// popup() returns at once instead of waiting for a choice, so callers must not count on a result
// when it comes back.
void CalendarTodoList::popUp(QMenu* menu, const QPoint& global) { menu->popup(global); }

// Pressing any button only makes the row current. The base handler is not called, and the row's
// actions wait for the release.
void CalendarTodoList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) setCurrentIndex(index);
    event->accept();
}

void CalendarTodoList::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    // Repaints the whole viewport so that hover fills follow the pointer from row to row.
    viewport()->update();
}

// The position of the release decides which control acts; headings, the gaps between controls and
// buttons other than the left do nothing.
void CalendarTodoList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid() || event->button() != Qt::LeftButton) return;
    const CalendarTodoEntry& entry = model_->entry(index.row());
    if (entry.header) return;
    const CalendarTodoRowParts parts =
        CalendarTodoDelegate::parts(visualRect(index), entry, model_->selecting(), model_->drawnAt());
    // Copied because a receiver may call show() during the signal, which replaces the entries and
    // would leave a reference into them dangling.
    const Todo todo = entry.todo;
    if (parts.checkbox.contains(at))
        emit selectionToggled(todo.id);
    else if (parts.circle.contains(at))
        emit toggleRequested(todo);
    else if (parts.priority.contains(at))
        popUp(priorityMenu(todo), viewport()->mapToGlobal(parts.priority.bottomLeft()));
    else if (parts.more.contains(at))
        popUp(actionsMenu(todo), viewport()->mapToGlobal(parts.more.bottomLeft()));
    else if (parts.title.contains(at) || parts.due.contains(at))
        emit editRequested(todo);
}

void CalendarTodoList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || model_->entry(index.row()).header) return;
    QMenu* menu = actionsMenu(model_->entry(index.row()).todo);
    // actions() returns its own list, so removing from the menu during the loop does not disturb
    // it. The context menu ends up with Edit and Delete and no line between them.
    for (QAction* action : menu->actions())
        if (action->isSeparator()) menu->removeAction(action);
    popUp(menu, event->globalPos());
}

void CalendarTodoList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if (index.isValid() && index.row() < model_->rowCount() && !model_->entry(index.row()).header) {
        const Todo todo = model_->entry(index.row()).todo;
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            emit deleteRequested(todo.id);
            return;
        }
        // Space stands for the row's leading control: the checkbox in selection mode, the done
        // circle otherwise.
        if (event->key() == Qt::Key_Space) {
            if (model_->selecting())
                emit selectionToggled(todo.id);
            else
                emit toggleRequested(todo);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            emit editRequested(todo);
            return;
        }
        if (event->key() == Qt::Key_Menu) {
            popUp(actionsMenu(todo), viewport()->mapToGlobal(visualRect(index).bottomLeft()));
            return;
        }
    }
    QListView::keyPressEvent(event);
}

// Answers tooltip requests per control rather than per row; all other events pass to the base
// class. Over a heading, a gap, the checkbox or the due label the tip is hidden, so one from a
// neighbouring control does not linger.
bool CalendarTodoList::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QListView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid() || model_->entry(index.row()).header) {
        QToolTip::hideText();
        return true;
    }
    const CalendarTodoEntry& entry = model_->entry(index.row());
    const CalendarTodoRowParts parts =
        CalendarTodoDelegate::parts(visualRect(index), entry, model_->selecting(), model_->drawnAt());
    QString tip;
    if (parts.circle.contains(help->pos()))
        tip = entry.todo.isDone() ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done");
    else if (parts.priority.contains(help->pos()))
        tip = QStringLiteral("Change priority");
    else if (parts.more.contains(help->pos()))
        tip = QStringLiteral("More actions");
    else if (parts.title.contains(help->pos()))
        tip = qtext(entry.todo.title);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
}

} // namespace qor

#include "moc_CalendarTodoRows.cpp"
