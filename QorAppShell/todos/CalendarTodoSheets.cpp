#include "todos/CalendarTodoSheets.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "calendarkit/CalendarControls.h"
#include "calendarpage/CalendarFormFields.h"
#include "calendarpage/CalendarPageModel.h"
#include "todos/CalendarTodoRows.h"

#include <store/ImportStore.h>
#include <store/records/TodoStore.h>
#include <theme/Theme.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace qor {

namespace {

// Seconds since the system clock's epoch, with the fraction kept, which is the form completedAt is
// stored in.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

// Built once on the first call and kept for the life of the program, so callers may hold the
// reference. Each value is the priority's number in decimal, which is what priorityOfText reads
// back.
const CalendarOptions& calendarPriorityOptions() {
    static const CalendarOptions options = [] {
        CalendarOptions made;
        for (Todo::Priority priority : allTodoPriorities)
            made.emplace_back(QString::number(number(priority)), priorityBadgeText(priority));
        return made;
    }();
    return options;
}

// Returned by value, unlike the priorities, because the projects differ from call to call. Inbox
// comes first and stands for having no project.
CalendarOptions calendarProjectOptions(const std::vector<TodoProject>& projects) {
    CalendarOptions options{{QString(), QStringLiteral("Inbox")}};
    for (const TodoProject& project : projects) options.emplace_back(QString::number(project.id), qtext(project.name));
    return options;
}

// There are two fallbacks, one for each way to fail. Text that is not a number becomes 3 before
// the lookup, while a number such as 7 parses but has no priority, so the second value_or gives
// p3.
Todo::Priority priorityOfText(const QString& value) {
    return todoPriority(readDecimalInteger(value, true).value_or(3)).value_or(Todo::Priority::p3);
}

std::optional<std::int64_t> projectOfText(const QString& value) { return readDecimalInteger(value, true); }

// Return in the title field and the Add button both end in add(). The projects are only read here
// to fill the picker, so the caller's vector need not outlive the constructor. projectText has to
// be one of the picker's values: a project id in decimal, or the Inbox value.
CalendarAddTodo::CalendarAddTodo(CalendarPageModel* model, const std::vector<TodoProject>& projects,
                                 const QString& projectText, std::function<void(std::int64_t)> added, QWidget* parent)
    : QDialog(parent), model(model), added(std::move(added)) {
    setObjectName(QStringLiteral("calendar.addTodo"));
    QVBoxLayout* column = calendarSheetColumn(this, QStringLiteral("Add Todo"), 448);

    title = new QLineEdit(this);
    title->setObjectName(QStringLiteral("calendar.todoTitle"));
    title->setPlaceholderText(QStringLiteral("What needs to be done?"));
    title->setAccessibleName(QStringLiteral("Title"));
    title->setFixedHeight(36);
    connect(title, &QLineEdit::returnPressed, this, &CalendarAddTodo::add);
    column->addWidget(title);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    project = new CalendarSelect(calendarProjectOptions(projects), 194, QStringLiteral("Project"), this);
    project->setSelection(projectText);
    pair->addWidget(calendarLabeled(QStringLiteral("Project"), project, this));
    priority = new CalendarSelect(calendarPriorityOptions(), 194, QStringLiteral("Priority"), this);
    priority->setSelection(QStringLiteral("3"));
    pair->addWidget(calendarLabeled(QStringLiteral("Priority"), priority, this));
    pair->addStretch();
    column->addLayout(pair);

    due = new CalendarDateField(QStringLiteral("Due date"), this);
    due->setFixedWidth(194);
    column->addWidget(calendarLabeled(QStringLiteral("Due date"), due, this));
    detail = new CalendarTextArea(QStringLiteral("Description"), 2, QString(), this);
    column->addWidget(calendarLabeled(QStringLiteral("Description"), detail, this));

    QHBoxLayout* buttons = nullptr;
    std::tie(buttons, addButton_) = calendarSheetButtons(this, QStringLiteral("Add"));
    // The title starts blank, and textChanged has not fired yet, so the button has to be disabled
    // by hand here.
    addButton_->setEnabled(false);
    connect(addButton_, &QPushButton::clicked, this, &CalendarAddTodo::add);
    connect(title, &QLineEdit::textChanged, this,
            [this](const QString& typed) { addButton_->setEnabled(!typed.trimmed().isEmpty()); });
    column->addLayout(buttons);
    title->setFocus();
}

// Reads every field into locals before anything is sent, so the closure below does not touch the
// widgets.
void CalendarAddTodo::add() {
    const std::string name = title->text().trimmed().toStdString();
    // The disabled button does not stop Return in the title field, which calls this method
    // directly. A title of blanks alone is therefore refused here too, and the sheet stays open.
    if (name.empty()) return;
    const std::optional<std::int64_t> projectID = projectOfText(project->selection());
    const Todo::Priority chosen = priorityOfText(priority->selection());
    const std::optional<std::string> day =
        due->iso() ? std::optional(due->iso()->toStdString()) : std::optional<std::string>();
    const std::string description = detail->toPlainText().toStdString();
    // The capture copies the locals and the second closure copies the callback, so both still work
    // after accept() has closed the dialog and it has been deleted. The callback runs only when an
    // id comes back, so a failed write reports nothing through it.
    model->changeTodos(
        [=](ImportStore& store) { return store.todos().addTodo(name, projectID, chosen, day, description); },
        [heard = added](std::optional<std::int64_t> id) {
            if (id && heard) heard(*id);
        });
    accept();
}

CalendarTodoDetail::CalendarTodoDetail(CalendarPageModel* model, const Todo& todo, QWidget* parent)
    : QDialog(parent), model(model), todo(todo), completedAt(todo.completedAt) {
    setObjectName(QStringLiteral("calendar.todoDetail"));
    setWindowTitle(QStringLiteral("Todo"));
    setFixedWidth(512);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    circle_ = new QToolButton(this);
    circle_->setObjectName(QStringLiteral("calendar.todoCircle"));
    circle_->setAutoRaise(true);
    circle_->setIconSize(QSize(20, 20));
    circle_->setFixedSize(28, 28);
    connect(circle_, &QToolButton::clicked, this, &CalendarTodoDetail::flipDone);
    line->addWidget(circle_);
    title = new QLineEdit(qtext(todo.title), this);
    title->setObjectName(QStringLiteral("calendar.todoTitle"));
    title->setPlaceholderText(QStringLiteral("Title"));
    title->setAccessibleName(QStringLiteral("Title"));
    title->setFont(appFont(18, QFont::DemiBold));
    connect(title, &QLineEdit::returnPressed, this, &CalendarTodoDetail::done);
    line->addWidget(title, 1);
    column->addLayout(line);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    priority = new CalendarSelect(calendarPriorityOptions(), 226, QStringLiteral("Priority"), this);
    priority->setSelection(QString::number(number(todo.priority)));
    grid->addWidget(calendarLabeled(QStringLiteral("Priority"), priority, this), 0, 0);
    due = new CalendarDateField(QStringLiteral("Due date"), this);
    if (todo.dueDate) due->setIso(qtext(*todo.dueDate));
    grid->addWidget(calendarLabeled(QStringLiteral("Due date"), due, this), 0, 1);
    const auto& loaded = model->todos();
    project =
        new CalendarSelect(calendarProjectOptions(loaded.loaded() ? loaded.value.projects : std::vector<TodoProject>{}),
                           226, QStringLiteral("Project"), this);
    project->setSelection(todo.projectID ? QString::number(*todo.projectID) : QString());
    grid->addWidget(calendarLabeled(QStringLiteral("Project"), project, this), 1, 0);
    column->addLayout(grid);
    detail = new CalendarTextArea(QStringLiteral("Description"), 3, QStringLiteral("Add a description\u2026"), this);
    detail->setPlainText(qtext(todo.detail));
    column->addWidget(calendarLabeled(QStringLiteral("Description"), detail, this));

    auto* remove = makeButton(QStringLiteral("Delete"), ButtonVariant::ghost, true, this);
    remove->setObjectName(QStringLiteral("calendar.deleteTodo"));
    setButtonSymbol(remove, QStringLiteral("trash"));
    QPalette palette = remove->palette();
    palette.setColor(QPalette::ButtonText, Theme::destructiveText());
    remove->setPalette(palette);
    connect(remove, &QPushButton::clicked, this, &CalendarTodoDetail::confirmDelete);
    auto [buttons, confirm] = calendarSheetButtons(this, QStringLiteral("Done"));
    buttons->setContentsMargins(0, 0, 0, 0);
    connect(confirm, &QPushButton::clicked, this, &CalendarTodoDetail::done);
    buttons->insertWidget(0, remove);
    column->addLayout(buttons);
    // Must come after the priority picker is made and set, since the circle takes its tint from
    // that picker's selection.
    showCircle();
}

void CalendarTodoDetail::showCircle() {
    Todo shown = todo;
    shown.completedAt = completedAt;
    const bool isDone = shown.isDone();
    circle_->setIcon(symbolIcon(isDone ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                todoPriorityTint(priorityOfText(priority->selection()))));
    circle_->setToolTip(isDone ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done"));
    circle_->setAccessibleName(qtext(todo.title));
    circle_->setAccessibleDescription(isDone ? QStringLiteral("Done") : QStringLiteral("Not done"));
}

// Changes only the pending time and the circle. The store sees it when done() saves the draft, so
// Cancel drops it.
void CalendarTodoDetail::flipDone() {
    completedAt = completedAt ? std::nullopt : std::optional(secondsNow());
    showCircle();
}

Todo CalendarTodoDetail::draft() const {
    Todo copy = todo;
    const QString typed = title->text().trimmed();
    copy.title = typed.isEmpty() ? todo.title : typed.toStdString();
    copy.priority = priorityOfText(priority->selection());
    copy.projectID = projectOfText(project->selection());
    copy.dueDate = due->iso() ? std::optional(due->iso()->toStdString()) : std::nullopt;
    copy.detail = detail->toPlainText().toStdString();
    copy.completedAt = completedAt;
    return copy;
}

void CalendarTodoDetail::done() {
    const Todo copy = draft();
    if (copy != todo) model->saveTodo(copy);
    accept();
}

void CalendarTodoDetail::confirmDelete() {
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Todo?"),
                        u'\u201C' + qtext(todo.title) + QStringLiteral("\u201D will be deleted. This can't be undone."),
                        QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("calendar.confirmDeleteTodo"));
    QPushButton* button = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CalendarTodoDetail> self(this);
    connect(button, &QPushButton::clicked, this, [self] {
        if (self) self->remove();
    });
    box->open();
}

// Copies the id so the closure does not depend on this dialog. Edits still in the fields are
// dropped, since draft() is not consulted. The closure returns the id because changeTodos expects
// an id as its result.
void CalendarTodoDetail::remove() {
    const std::int64_t id = todo.id;
    model->changeTodos([id](ImportStore& store) {
        store.todos().deleteTodo(id);
        return id;
    });
    accept();
}

} // namespace qor

#include "moc_CalendarTodoSheets.cpp"
