#include "todos/CalendarTodosTab.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppNotifications.h"
#include "appcore/LedgerText.h"
#include "appcore/Undo.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "calendarkit/CalendarControls.h"
#include "controls/ToneLabel.h"
#include "states/LoadedView.h"
#include "todos/CalendarScopeRow.h"
#include "todos/CalendarTodoBoard.h"
#include "todos/CalendarTodoRows.h"
#include "todos/CalendarTodoSheets.h"

#include <store/ImportStore.h>
#include <store/records/TodoStore.h>
#include <theme/Theme.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

QDateTime now() { return QDateTime::currentDateTime(); }

// The accent at a tenth of its opacity, used behind the selection bar. It is passed as a function,
// not as a fixed colour.
QColor faintAccent() {
    QColor colour = Theme::accent();
    colour.setAlphaF(0.1);
    return colour;
}

// A line of muted text over one button, for the list's two empty states.
QWidget* emptyNote(const QString& line, QPushButton* button, QWidget* parent) {
    // The button may arrive without a parent. The note adopts it below, so the note and everything
    // in it are owned by the given parent.
    auto* note = new QWidget(parent);
    auto* column = new QVBoxLayout(note);
    column->setContentsMargins(0, 48, 0, 48);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* label = new ToneLabel(
        line, appBodyFont(), [] { return Theme::mutedForeground(); }, note);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label, 0, Qt::AlignHCenter);
    button->setParent(note);
    column->addWidget(button, 0, Qt::AlignHCenter);
    return note;
}

// Returns the box without showing it, so that a caller can keep the pointer before calling open().
// The box deletes itself when it closes. remove runs only from the Delete button, and may run
// after the object that asked has gone, so the closures passed in check a QPointer first.
QMessageBox* deleteBox(QWidget* parent, const QString& title, const QString& message, std::function<void()> remove) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Cancel, parent);
    box->setObjectName(QStringLiteral("calendar.confirmDelete"));
    QPushButton* button = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(button, &QPushButton::clicked, box, [remove = std::move(remove)] { remove(); });
    return box;
}

std::int64_t openInScope(const std::vector<Todo>& todos, const CalendarTodoScope& scope, const QDateTime& at) {
    return static_cast<std::int64_t>(CalendarTodoFilter{scope, QStringLiteral("open"), {}, {}}.apply(todos, at).size());
}

} // namespace

// The values are the words the filter's status field holds. The first entry's value means no
// restriction on status.
const CalendarOptions& todoStatusOptions() {
    static const CalendarOptions options{{QString(), QStringLiteral("All Statuses")},
                                         {QStringLiteral("open"), QStringLiteral("Open")},
                                         {QStringLiteral("overdue"), QStringLiteral("Overdue")},
                                         {QStringLiteral("complete"), QStringLiteral("Complete")}};
    return options;
}

const CalendarOptions& todoPriorityOptions() {
    static const CalendarOptions options{{QString(), QStringLiteral("All Priorities")},
                                         {QStringLiteral("P1"), QStringLiteral("P1")},
                                         {QStringLiteral("P2"), QStringLiteral("P2")},
                                         {QStringLiteral("P3"), QStringLiteral("P3")},
                                         {QStringLiteral("P4"), QStringLiteral("P4")}};
    return options;
}

QString todoListTitle(const CalendarTodoScope& scope, const std::vector<TodoProject>& projects) {
    if (scope.kind == CalendarTodoScope::Case::all) return QStringLiteral("All Todos");
    if (scope.kind == CalendarTodoScope::Case::inbox) return QStringLiteral("Inbox");
    for (const TodoProject& project : projects)
        if (project.id == scope.projectID) return qtext(project.name);
    return QStringLiteral("Todos");
}

QString projectDeleteMessage(std::int64_t todoCount) {
    const QString tail = QStringLiteral(" This can't be undone.");
    if (todoCount <= 0) return QStringLiteral("It has no todos.") + tail;
    return QStringLiteral("Its %1 %2 will be deleted too.")
               .arg(todoCount)
               .arg(todoCount == 1 ? QStringLiteral("todo") : QStringLiteral("todos")) +
           tail;
}

// Gives nullopt both when the text lacks the tab's prefix and when what follows the prefix cannot
// be read as an integer. takeRequest tests the prefix itself first, so there a nullopt means a bad
// number.
std::optional<std::int64_t> requestedTodo(const QString& request) {
    if (!request.startsWith(CalendarTodosTab::requestPrefix)) return std::nullopt;
    return readDecimalInteger(request.mid(CalendarTodosTab::requestPrefix.size()), true);
}

// The sidebar.

CalendarProjectSidebar::CalendarProjectSidebar(CalendarPageModel* model, QWidget* parent)
    : QWidget(parent), model(model) {
    setObjectName(QStringLiteral("calendar.projects"));
    setAccessibleName(QStringLiteral("Projects"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    auto* label = new ToneLabel(
        QStringLiteral("Projects"), appFont(12, QFont::DemiBold), [] { return Theme::mutedForeground(); }, this);
    markAccessibleHeading(label);
    heading->addWidget(label);
    heading->addStretch();
    auto* hide = new QToolButton(this);
    hide->setObjectName(QStringLiteral("calendar.hideProjects"));
    hide->setAutoRaise(true);
    hide->setIcon(symbolIcon(QStringLiteral("chevron.left"), Theme::mutedForeground()));
    hide->setIconSize(QSize(11, 11));
    hide->setFixedSize(24, 24);
    hide->setToolTip(QStringLiteral("Hide projects"));
    hide->setAccessibleName(QStringLiteral("Hide projects"));
    connect(hide, &QToolButton::clicked, this, &CalendarProjectSidebar::collapseRequested);
    heading->addWidget(hide);
    column->addLayout(heading);
    column->addSpacing(4);
    list = new QVBoxLayout;
    list->setSpacing(4);
    // The rows live in a layout of their own, so show() can rebuild them without disturbing the
    // heading above or the button and name field below.
    column->addLayout(list);
    add = makeButton(QStringLiteral("Add Project"), ButtonVariant::ghost, true, this);
    add->setObjectName(QStringLiteral("calendar.addProject"));
    setButtonSymbol(add, QStringLiteral("folder.badge.plus"));
    connect(add, &QPushButton::clicked, this, &CalendarProjectSidebar::startNaming);
    column->addWidget(add, 0, Qt::AlignLeft);
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("calendar.projectName"));
    name->setPlaceholderText(QStringLiteral("Project name"));
    name->setAccessibleName(QStringLiteral("Project name"));
    name->hide();
    // The filter is what lets this class see Escape and loss of focus in the name field; QLineEdit
    // has no signal for Escape.
    name->installEventFilter(this);
    connect(name, &QLineEdit::returnPressed, this, &CalendarProjectSidebar::submitName);
    column->addWidget(name);
    column->addStretch();
}

// Keeps copies of the data and scope, which confirmDelete and deleteProject read later, then
// rebuilds every row from scratch.
void CalendarProjectSidebar::show(const CalendarTodoData& shown, const CalendarTodoScope& current) {
    data = shown;
    scope = current;
    // Has to be deleteLater and not delete. Clicking a row emits scopeChosen, the tab answers with
    // a refresh, and the refresh comes back here while that same row is still inside its clicked
    // signal.
    for (CalendarScopeRow* row : rows_) row->deleteLater();
    rows_.clear();
    // Connects, places and records one row. The target is captured by value because the local it
    // comes from is gone by the time the row is clicked.
    const auto addRow = [this](CalendarScopeRow* row, const CalendarTodoScope& target) {
        connect(row, &QAbstractButton::clicked, this, [this, target] { emit scopeChosen(target); });
        list->addWidget(row);
        rows_.push_back(row);
    };
    addRow(new CalendarScopeRow(QStringLiteral("list.bullet"), QStringLiteral("All Todos"), 0,
                                scope == CalendarTodoScope::all(), nullptr, this),
           CalendarTodoScope::all());
    const auto inboxOpen = std::count_if(data.todos.begin(), data.todos.end(),
                                         [](const Todo& todo) { return !todo.projectID && !todo.isDone(); });
    addRow(new CalendarScopeRow(QStringLiteral("tray"), QStringLiteral("Inbox"), inboxOpen,
                                scope == CalendarTodoScope::inbox(), nullptr, this),
           CalendarTodoScope::inbox());
    for (const TodoProject& project : data.projects) {
        const CalendarTodoScope target = CalendarTodoScope::project(project.id);
        // The count is the one carried by the project record. The delete handler copies the whole
        // project, since data is replaced on the next show() and a reference into it would dangle.
        auto* row = new CalendarScopeRow(
            QStringLiteral("folder"), qtext(project.name), project.todoCount, scope == target,
            [this, project] { confirmDelete(project); }, this);
        row->setObjectName(QStringLiteral("calendar.project.%1").arg(project.id));
        addRow(row, target);
    }
}

// The button and the name field take turns: one is hidden whenever the other is shown. The field
// has to be visible before it can take focus.
void CalendarProjectSidebar::startNaming() {
    add->hide();
    name->show();
    name->setFocus();
}

// Also the way back after a successful submit, so it must leave the field blank for the next use.
void CalendarProjectSidebar::cancelNaming() {
    name->clear();
    name->hide();
    add->show();
}

// Reads the text before cancelNaming(), which clears the field. A blank name just closes the field
// and creates nothing.
void CalendarProjectSidebar::submitName() {
    const QString trimmed = trimBlanks(name->text());
    cancelNaming();
    if (trimmed.isEmpty()) return;
    QPointer<CalendarProjectSidebar> self(this);
    model->changeTodos(
        [named = trimmed.toStdString()](ImportStore& store) { return store.todos().createTodoProject(named); },
        [self](std::optional<std::int64_t> id) {
            // Moves the tab to the new project once the store has given it an id. If creation
            // fails there is no id and the scope stays as it was.
            if (self && id) emit self->scopeChosen(CalendarTodoScope::project(*id));
        });
}

bool CalendarProjectSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelNaming();
        // Returning true stops the key here, so Escape ends the naming and is not handled by the
        // field or passed on to its parents.
        return true;
    }
    // Leaving the field blank puts the button back, while a name already typed stays in place for
    // the user to return to. The call waits for the next turn of the event loop, so the field is
    // not hidden in the middle of its own focus event.
    if (watched == name && event->type() == QEvent::FocusOut && name->isVisible() && trimBlanks(name->text()).isEmpty())
        QTimer::singleShot(0, this, &CalendarProjectSidebar::cancelNaming);
    return QWidget::eventFilter(watched, event);
}

void CalendarProjectSidebar::confirmDelete(const TodoProject& project) {
    const auto count = std::count_if(data.todos.begin(), data.todos.end(),
                                     [&](const Todo& todo) { return todo.projectID == project.id; });
    QPointer<CalendarProjectSidebar> self(this);
    deleteBox(this, QStringLiteral("Delete \u201C%1\u201D?").arg(qtext(project.name)), projectDeleteMessage(count),
              [self, project] {
                  if (self) self->deleteProject(project);
              })
        ->open();
}

// Leaves the project's scope before asking for the deletion, so the tab is not left filtering by a
// project that no longer exists. The signal makes the tab call show(), which replaces data. The
// project passed in is the copy held by the message box's closure, so it stays valid through that.
void CalendarProjectSidebar::deleteProject(const TodoProject& project) {
    if (scope == CalendarTodoScope::project(project.id)) emit scopeChosen(CalendarTodoScope::all());
    model->changeTodos([id = project.id](ImportStore& store) {
        store.todos().deleteTodoProject(id);
        return id;
    });
}

// The tab.

CalendarTodoFilter CalendarTodosTab::filterOf(const std::optional<QString>& link) {
    CalendarTodoFilter filter;
    if (link == QStringLiteral("Overdue Todos")) filter.status = QStringLiteral("overdue");
    return filter;
}

CalendarTodosTab::CalendarTodosTab(CalendarPageModel* model, const std::optional<QString>& link, QWidget* parent)
    : QWidget(parent), model(model), filter_(filterOf(link)), addOnShow(link == QStringLiteral("New Todo")) {
    setObjectName(QStringLiteral("calendar.todosTab"));
    build();
    connect(model, &CalendarPageModel::todosChanged, this, &CalendarTodosTab::todosChanged);
    connect(model, &CalendarPageModel::editingChanged, this, &CalendarTodosTab::showDetail);
    todosChanged();
}

// Lays out the sidebar, the dividing rule and the main column. The header, filter bar and
// selection bar are built before the list, board and empty notes, and nothing here calls
// refresh(), which needs all of them.
void CalendarTodosTab::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* side = new QWidget(this);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    collapsedColumn = new QWidget(side);
    auto* collapsedLayout = new QVBoxLayout(collapsedColumn);
    collapsedLayout->setContentsMargins(0, 8, 0, 0);
    auto* showButton = new QToolButton(collapsedColumn);
    showButton->setObjectName(QStringLiteral("calendar.showProjects"));
    showButton->setAutoRaise(true);
    showButton->setIcon(symbolIcon(QStringLiteral("list.bullet"), Theme::mutedForeground()));
    showButton->setFixedSize(40, 32);
    showButton->setToolTip(QStringLiteral("Show projects"));
    showButton->setAccessibleName(QStringLiteral("Show projects"));
    connect(showButton, &QToolButton::clicked, this, [this] { setSidebarCollapsed(false); });
    collapsedLayout->addWidget(showButton);
    collapsedLayout->addStretch();
    sideColumn->addWidget(collapsedColumn);
    sidebar_ = new CalendarProjectSidebar(model, side);
    sidebar_->setFixedWidth(212);
    // Changes the scope alone, so a search, status or priority already chosen carries over to the
    // next project. The controls in the filter bar work the same way, each copying the filter and
    // replacing one field.
    connect(sidebar_, &CalendarProjectSidebar::scopeChosen, this, [this](const CalendarTodoScope& scope) {
        CalendarTodoFilter next = filter_;
        next.scope = scope;
        setFilter(next);
    });
    connect(sidebar_, &CalendarProjectSidebar::collapseRequested, this, [this] { setSidebarCollapsed(true); });
    sideColumn->addWidget(sidebar_, 1);
    side->setMinimumHeight(500);
    row->addWidget(side, 0, Qt::AlignTop);
    auto* rule = new ToneFill([] { return Theme::border(); }, 0, this);
    rule->setFixedWidth(1);
    row->addWidget(rule);

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(buildHeader());
    column->addWidget(buildFilterBar());
    column->addWidget(buildSelectionBar());

    list_ = new CalendarTodoList(main);
    connect(list_, &CalendarTodoList::toggleRequested, this, &CalendarTodosTab::toggleDone);
    connect(list_, &CalendarTodoList::priorityChosen, this,
            [this](const Todo& todo, Todo::Priority priority) { this->model->setTodoPriority(todo, priority); });
    connect(list_, &CalendarTodoList::editRequested, this, [this](const Todo& todo) { this->model->setEditing(todo); });
    connect(list_, &CalendarTodoList::deleteRequested, this, [this](std::int64_t id) { askDelete({id}); });
    connect(list_, &CalendarTodoList::selectionToggled, this, &CalendarTodosTab::toggleSelected);
    // Limited to the list having focus itself, so Select All in the search field still selects its
    // text. This is why toggleSelecting() moves focus to the list.
    auto* selectAllKeys = new QShortcut(QKeySequence::SelectAll, list_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(selectAllKeys, &QShortcut::activated, this, [this] {
        if (selecting_) selectAll();
    });
    board_ = new CalendarTodoBoard(model, main);
    auto* clear = makeButton(QStringLiteral("Clear Filters"), ButtonVariant::outline, true);
    connect(clear, &QPushButton::clicked, this, &CalendarTodosTab::clearFilters);
    noMatch = emptyNote(QStringLiteral("No todos match the search or filters."), clear, main);
    auto* addFirst = makeButton(QStringLiteral("Add Todo\u2026"), ButtonVariant::outline, true);
    setButtonSymbol(addFirst, QStringLiteral("plus"));
    connect(addFirst, &QPushButton::clicked, this, &CalendarTodosTab::openAdd);
    noTodos = emptyNote(QStringLiteral("No todos yet."), addFirst, main);
    content = new QStackedWidget(main);
    // The four pages share one stack, and refresh() picks the one to show. LoadedView wraps the
    // stack, so loading and failure are shown apart from that choice.
    for (QWidget* page : {static_cast<QWidget*>(list_), static_cast<QWidget*>(board_), noMatch, noTodos})
        content->addWidget(page);
    loaded = new LoadedView(
        QStringLiteral("Couldn\u2019t read the to-dos"), 3, [this] { this->model->loadTodos(); }, std::nullopt, main);
    loaded->setContent(content);
    column->addWidget(loaded, 1);
    row->addWidget(main, 1);
    // Settles the starting state, since up to here neither the narrow column nor the full sidebar
    // has been hidden.
    setSidebarCollapsed(false);
}

QWidget* CalendarTodosTab::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    title = new ToneLabel(
        {}, appFont(18, QFont::DemiBold), [] { return Theme::foreground(); }, header);
    title->setObjectName(QStringLiteral("calendar.todosTitle"));
    markAccessibleHeading(title);
    row->addWidget(title);
    openCount = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::mutedForeground(); }, header);
    openCount->setObjectName(QStringLiteral("calendar.todosOpen"));
    row->addWidget(openCount);
    row->addStretch();
    viewToggle = new CalendarToggle({QStringLiteral("list.bullet.rectangle"), QStringLiteral("List view")},
                                    {QStringLiteral("rectangle.split.3x1"), QStringLiteral("Board view")}, header);
    connect(viewToggle, &CalendarToggle::toggled, this, &CalendarTodosTab::setKanban);
    row->addWidget(viewToggle);
    selectButton = new QToolButton(header);
    selectButton->setObjectName(QStringLiteral("calendar.selectTodos"));
    selectButton->setAutoRaise(true);
    connect(selectButton, &QToolButton::clicked, this, &CalendarTodosTab::toggleSelecting);
    row->addWidget(selectButton);
    auto* add = makeButton(QStringLiteral("Add Todo\u2026"), ButtonVariant::primary, true, header);
    add->setObjectName(QStringLiteral("calendar.addTodo"));
    setButtonSymbol(add, QStringLiteral("plus"));
    add->setToolTip(QStringLiteral("Add a todo (%1)").arg(CommandKeys::text(QStringLiteral("file.new"))));
    connect(add, &QPushButton::clicked, this, &CalendarTodosTab::openAdd);
    row->addWidget(add);
    return header;
}

QWidget* CalendarTodosTab::buildFilterBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    search = new QLineEdit(bar);
    search->setObjectName(QStringLiteral("calendar.todoSearch"));
    search->setPlaceholderText(QStringLiteral("Search todos"));
    search->setAccessibleName(QStringLiteral("Search todos"));
    search->setClearButtonEnabled(true);
    search->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    search->setMaximumWidth(320);
    search->setText(filter_.search);
    // Runs for text set by code as well as for typing. When refresh() writes the filter's own
    // search text back, the copy made here equals filter_ and setFilter returns at once.
    connect(search, &QLineEdit::textChanged, this, [this](const QString& typed) {
        CalendarTodoFilter next = filter_;
        next.search = typed;
        setFilter(next);
    });
    row->addWidget(search, 1);
    statusSelect = new CalendarSelect(todoStatusOptions(), 130, QStringLiteral("Status"), bar);
    connect(statusSelect, &CalendarSelect::chosen, this, [this](const QString& value) {
        CalendarTodoFilter next = filter_;
        next.status = value;
        setFilter(next);
    });
    row->addWidget(statusSelect);
    prioritySelect = new CalendarSelect(todoPriorityOptions(), 130, QStringLiteral("Priority"), bar);
    connect(prioritySelect, &CalendarSelect::chosen, this, [this](const QString& value) {
        CalendarTodoFilter next = filter_;
        next.priority = value;
        setFilter(next);
    });
    row->addWidget(prioritySelect);
    row->addStretch();
    return bar;
}

QWidget* CalendarTodosTab::buildSelectionBar() {
    selectionBar_ = new ToneFill(faintAccent, 8, this);
    selectionBar_->setObjectName(QStringLiteral("calendar.todoSelectionBar"));
    auto* row = new QHBoxLayout(selectionBar_);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    selectedCount = new ToneLabel(
        {}, appLabelFont(), [] { return Theme::accent(); }, selectionBar_);
    row->addWidget(selectedCount);
    auto* complete = makeButton(QStringLiteral("Complete"), ButtonVariant::outline, true, selectionBar_);
    complete->setObjectName(QStringLiteral("calendar.completeTodos"));
    connect(complete, &QPushButton::clicked, this, &CalendarTodosTab::completeChosen);
    row->addWidget(complete);
    auto* remove = makeButton(QStringLiteral("Delete"), ButtonVariant::outline, true, selectionBar_);
    remove->setObjectName(QStringLiteral("calendar.deleteTodos"));
    QPalette palette = remove->palette();
    palette.setColor(QPalette::ButtonText, Theme::destructiveText());
    remove->setPalette(palette);
    // Takes the ids at the moment of the click. An empty selection gives an empty list, which
    // askDelete ignores.
    connect(remove, &QPushButton::clicked, this, [this] {
        std::vector<std::int64_t> ids;
        for (const Todo& todo : chosenTodos()) ids.push_back(todo.id);
        askDelete(ids);
    });
    row->addWidget(remove);
    selectAllButton = makeButton(QStringLiteral("Select All"), ButtonVariant::ghost, true, selectionBar_);
    connect(selectAllButton, &QPushButton::clicked, this, &CalendarTodosTab::selectAll);
    row->addWidget(selectAllButton);
    deselectAllButton = makeButton(QStringLiteral("Deselect All"), ButtonVariant::ghost, true, selectionBar_);
    connect(deselectAllButton, &QPushButton::clicked, this, &CalendarTodosTab::deselectAll);
    row->addWidget(deselectAllButton);
    row->addStretch();
    return selectionBar_;
}

// Returns a reference into the model, or to a shared empty vector when nothing is loaded, so
// callers can loop without asking first. The reference is good only until the model replaces its
// data, so it should not be kept.
const std::vector<Todo>& CalendarTodosTab::loadedTodos() const {
    static const std::vector<Todo> none;
    return model->todos().loaded() ? model->todos().value.todos : none;
}

const std::vector<TodoProject>& CalendarTodosTab::loadedProjects() const {
    static const std::vector<TodoProject> none;
    return model->todos().loaded() ? model->todos().value.projects : none;
}

// Applies the filter again on every call, with the current time, because a status such as overdue
// depends on the clock.
std::vector<Todo> CalendarTodosTab::visibleTodos() const { return filter_.apply(loadedTodos(), now()); }

std::vector<Todo> CalendarTodosTab::chosenTodos() const {
    if (kanban_) return {};
    std::vector<Todo> chosen;
    for (const Todo& todo : visibleTodos())
        if (selected.contains(todo.id)) chosen.push_back(todo);
    return chosen;
}

// Reports the note on show, or null when the list or the board is the current page.
QWidget* CalendarTodosTab::emptyState() const {
    QWidget* shown = content->currentWidget();
    return shown == noTodos || shown == noMatch ? shown : nullptr;
}

// The closures are held by whoever receives the set and may be called after the tab has gone,
// hence the QPointer. The const_cast is needed because this method is const while the actions open
// a sheet and move focus.
PageActionSet CalendarTodosTab::actions() const {
    PageActionSet set;
    QPointer<CalendarTodosTab> self(const_cast<CalendarTodosTab*>(this));
    set.newAction = PageAction{QStringLiteral("New Todo\u2026"),
                               [self] {
                                   if (self) self->openAdd();
                               },
                               std::nullopt, true};
    set.find = [self] {
        if (self) self->focusSearch();
    };
    return set;
}

// The early return is more than a saving. refresh() writes to the search field, whose signal leads
// back here, and the equality test is what ends that loop.
void CalendarTodosTab::setFilter(const CalendarTodoFilter& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    refresh();
}

// Resets search, status and priority but keeps the scope, so the user stays in the same project.
void CalendarTodosTab::clearFilters() { setFilter({filter_.scope, {}, {}, {}}); }

void CalendarTodosTab::focusSearch() {
    search->setFocus(Qt::ShortcutFocusReason);
    search->selectAll();
}

// Exactly one of the two is visible at a time: the narrow column with its button, or the full
// sidebar.
void CalendarTodosTab::setSidebarCollapsed(bool on) {
    collapsed = on;
    collapsedColumn->setVisible(on);
    sidebar_->setVisible(!on);
}

// A real change of view ends selecting and forgets the ticks, so coming back to the list starts
// afresh. The toggle and the page are brought in line even when the view is already the one asked
// for.
void CalendarTodosTab::setKanban(bool on) {
    if (kanban_ != on) {
        kanban_ = on;
        selecting_ = false;
        selected.clear();
    }
    viewToggle->setOn(on);
    refresh();
}

// Clears the ticks both on entering and on leaving, so no old selection returns later. Focus goes
// to the list so that its Select All shortcut works at once.
void CalendarTodosTab::toggleSelecting() {
    selecting_ = !selecting_;
    selected.clear();
    refresh();
    if (selecting_) list_->setFocus();
}

void CalendarTodosTab::toggleSelected(std::int64_t id) {
    // erase returns how many ids it removed, so 0 means the id was not ticked and has to be added.
    if (!selected.erase(id)) selected.insert(id);
    refresh();
}

// Adds what is visible to the set and removes nothing, so ids ticked under an earlier filter stay
// ticked. deselectAll() empties the whole set, hidden ids included.
void CalendarTodosTab::selectAll() {
    for (const Todo& todo : visibleTodos()) selected.insert(todo.id);
    refresh();
}

void CalendarTodosTab::deselectAll() {
    selected.clear();
    refresh();
}

void CalendarTodosTab::openAdd() {
    if (sheet_) return;
    QString project;
    if (filter_.scope.kind == CalendarTodoScope::Case::project) project = QString::number(filter_.scope.projectID);
    QPointer<CalendarTodosTab> self(this);
    auto* sheet = new CalendarAddTodo(
        model, loadedProjects(), project,
        [self](std::int64_t id) {
            if (!self) return;
            self->revealing = id;
            self->todosChanged();
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    sheet->open();
}

void CalendarTodosTab::showDetail() {
    const auto& editing = model->editing();
    if (!editing || detail_) return;
    auto* sheet = new CalendarTodoDetail(model, *editing, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CalendarPageModel> target(model);
    connect(sheet, &QDialog::finished, this, [target] {
        if (target) target->setEditing(std::nullopt);
    });
    detail_ = sheet;
    sheet->open();
}

void CalendarTodosTab::toggleDone(const Todo& todo) {
    model->toggleTodo(todo);
    QUndoStack* stack = undoManager(this);
    if (!stack) return;
    QPointer<CalendarPageModel> target(model);
    UndoStep::registerStep(
        todo.isDone() ? QStringLiteral("Reopen Todo") : QStringLiteral("Complete Todo"),
        [target, todo] {
            if (target) target->saveTodo(todo);
        },
        [target, todo] {
            if (target) target->toggleTodo(todo);
        },
        stack);
}

void CalendarTodosTab::completeChosen() {
    std::vector<Todo> open;
    for (const Todo& todo : chosenTodos())
        if (!todo.isDone()) open.push_back(todo);
    // The vector is captured by value, which keeps it independent of the selection cleared below.
    // The loop variable is a copy because the captured vector is const inside the closure. The 0
    // only satisfies the expected result type, as there is no single id to report and no callback
    // to receive it.
    model->changeTodos([open](ImportStore& store) {
        for (Todo todo : open) {
            todo.completedAt =
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            store.todos().updateTodo(todo);
        }
        return std::int64_t{0};
    });
    selected.clear();
    refresh();
}

// Does nothing for an empty list or while a confirmation is already up. The ids are copied into
// the closure, so Delete removes what was ticked when the box opened, even if the selection has
// changed since.
void CalendarTodosTab::askDelete(const std::vector<std::int64_t>& ids) {
    if (ids.empty() || confirm_) return;
    const QString heading =
        ids.size() == 1 ? QStringLiteral("Delete Todo?") : QStringLiteral("Delete %1 Todos?").arg(ids.size());
    QPointer<CalendarTodosTab> self(this);
    QMessageBox* box = deleteBox(this, heading, QStringLiteral("This can't be undone."), [self, ids] {
        if (self) self->deleteTodos(ids);
    });
    confirm_ = box;
    box->open();
}

void CalendarTodosTab::deleteTodos(const std::vector<std::int64_t>& ids) {
    model->changeTodos([ids](ImportStore& store) {
        for (std::int64_t id : ids) store.todos().deleteTodo(id);
        return std::int64_t{0};
    });
    for (std::int64_t id : ids) selected.erase(id);
    refresh();
}

void CalendarTodosTab::takeRequest() {
    auto& pending = AppNotifications::shared().pendingCalendarLink;
    if (!pending || !pending->startsWith(requestPrefix) || !model->todos().loaded()) return;
    const auto id = requestedTodo(*pending);
    // Cleared before anything is opened, so a request is served once. One with an unreadable
    // number or an id that is not in the list is used up too, with no other effect.
    pending.reset();
    if (!id) return;
    for (const Todo& todo : loadedTodos())
        if (todo.id == *id) {
            setFilter(filter_.revealing(todo, now()));
            model->setEditing(todo);
            return;
        }
}

// Requests can arrive while the tab is hidden, so they are looked for each time it is shown.
void CalendarTodosTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    takeRequest();
    if (addOnShow) {
        // Cleared before the call is queued, so hiding and showing the tab again does not open
        // another sheet. The sheet waits for the next turn of the event loop, when the show event
        // has been dealt with.
        addOnShow = false;
        QTimer::singleShot(0, this, &CalendarTodosTab::openAdd);
    }
}

void CalendarTodosTab::todosChanged() {
    const auto& todos = model->todos();
    if (todos.phase == CalendarLoad<CalendarTodoData>::Phase::loading) loaded->setLoading();
    if (todos.phase == CalendarLoad<CalendarTodoData>::Phase::failed) loaded->setFailed(todos.failure);
    if (todos.loaded()) loaded->setContent(content);
    std::vector<std::int64_t> ids;
    for (const Todo& todo : loadedTodos()) ids.push_back(todo.id);
    if (revealing)
        for (const Todo& todo : loadedTodos())
            if (todo.id == *revealing) {
                revealing.reset();
                // Assigned directly and not through setFilter, since refresh() runs at the end of
                // this method anyway. Until the id turns up in the list, revealing is kept.
                filter_ = filter_.revealing(todo, now());
                break;
            }
    if (ids != shownIDs) {
        shownIDs = ids;
        if (isVisible()) takeRequest();
    }
    refresh();
}

// Redraws everything from the current state and changes none of it, so it can be called as often
// as needed. One time is taken at the start and used for the visible list, the open count and the
// page, so these agree on what is overdue.
void CalendarTodosTab::refresh() {
    const QDateTime at = now();
    const std::vector<Todo>& todos = loadedTodos();
    const std::vector<Todo> visible = filter_.apply(todos, at);
    CalendarTodoData shown;
    if (model->todos().loaded()) shown = model->todos().value;
    sidebar_->show(shown, filter_.scope);
    title->setText(todoListTitle(filter_.scope, loadedProjects()));
    openCount->setText(QStringLiteral("%1 open").arg(openInScope(todos, filter_.scope, at)));
    // Written only when different, because setText would move the cursor to the end while the user
    // is typing in the middle of the text.
    if (search->text() != filter_.search) search->setText(filter_.search);
    statusSelect->setSelection(filter_.status);
    prioritySelect->setSelection(filter_.priority);

    selectButton->setVisible(!kanban_);
    selectButton->setIcon(
        symbolIcon(selecting_ ? QStringLiteral("checkmark.square.fill") : QStringLiteral("checkmark.square")));
    const QString selectText = selecting_ ? QStringLiteral("Stop selecting") : QStringLiteral("Select todos");
    selectButton->setToolTip(selectText);
    selectButton->setAccessibleName(selectText);
    const std::size_t chosen = chosenTodos().size();
    selectionBar_->setVisible(selecting_ && !kanban_);
    selectedCount->setText(QStringLiteral("%1 selected").arg(chosen));
    // The two buttons depend on how much of the visible list is ticked. With 5 visible, 0 ticked
    // shows Select All, 2 shows both, and 5 shows Deselect All only.
    selectAllButton->setVisible(chosen < visible.size());
    deselectAllButton->setVisible(chosen > 0);

    if (kanban_) {
        board_->setTodos(visible, at);
        content->setCurrentWidget(board_);
        return;
    }
    if (visible.empty()) {
        const bool inScope = !CalendarTodoFilter{filter_.scope, {}, {}, {}}.apply(todos, at).empty();
        content->setCurrentWidget(inScope ? noMatch : noTodos);
        return;
    }
    // An empty optional means the list is not in selecting mode, which differs from an empty set,
    // where selecting is on and nothing is ticked yet.
    list_->show(visible, selecting_ ? std::optional(selected) : std::nullopt, at);
    content->setCurrentWidget(list_);
}

QWidget* makeCalendarTodosTab(CalendarPageModel* model, const std::optional<QString>& link, QWidget* parent) {
    return new CalendarTodosTab(model, link, parent);
}

} // namespace qor

#include "moc_CalendarTodosTab.cpp"
