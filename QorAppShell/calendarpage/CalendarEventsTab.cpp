/*
 * Shows the calendar's events as a filtered list or a month grid, with search, bulk selection,
 * undo and the dialogs that change an event. The model holds the events; its signals, and changes
 * to the filter, selection, collapsed groups or chosen day, lead to refresh(), which works out the
 * visible events and sets the widgets from them. User actions go to the model, whose signals bring
 * the result back. The sign of an id matters throughout: a manual event has the negative of its
 * record's number. Callbacks that may run late hold the tab or model through QPointer.
 */
#include "calendarpage/CalendarEventsTab.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppInfo.h"
#include "appcore/AppNotifications.h"
#include "appcore/AppSettings.h"
#include "appcore/LedgerText.h"
#include "appcore/Undo.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/FieldHeight.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "accounting/payables/CalendarReminders.h"
#include "calendarkit/CalendarActionsLayout.h"
#include "calendarpage/CalendarCashFlow.h"
#include "calendarkit/CalendarControls.h"
#include "calendarpage/CalendarCorrectionSheet.h"
#include "calendarpage/CalendarDayStrip.h"
#include "calendarpage/CalendarMonthGrid.h"
#include "calendarpage/CalendarEventMenu.h"
#include "calendarpage/CalendarEventSheet.h"
#include "calendarpage/CalendarICS.h"
#include "calendarpage/CalendarPickDate.h"
#include "calendarpage/CalendarRecurrence.h"
#include "calendarpage/CalendarSummary.h"
#include "controls/Banner.h"
#include "controls/FlowLayout.h"
#include "controls/ToneLabel.h"
#include "reminders/CalendarReminderPresenter.h"
#include "states/LoadedView.h"

#include <calendar/ICalendarExport.h>
#include <theme/Theme.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor {

namespace {

const QString remindersKey = QStringLiteral("calendarReminders");
const QString bannerKey = QStringLiteral("calendarRemindersBannerDismissed");
const QString monthViewKey = QStringLiteral("calendar.monthView");

QString quoted(const CalendarEvent& event) { return u'\u201C' + qtext(event.title) + u'\u201D'; }

QColor faintAccent() {
    QColor colour = Theme::accent();
    colour.setAlphaF(0.1);
    return colour;
}

// The fallback counts only while nothing is stored; a stored false is returned as false even when
// the fallback is true.
bool storedFlag(const QString& key, bool fallback) {
    const QVariant value = AppSettings::shared().value(key);
    return value.isValid() ? value.toBool() : fallback;
}

QDateTime now() { return QDateTime::currentDateTime(); }

} // namespace

// build() comes first because the handlers touch its widgets. The model may already hold events
// when the tab is made, so eventsChanged() and showUndoBar() are run once by hand instead of
// waiting for a signal.
CalendarEventsTab::CalendarEventsTab(CalendarPageModel* model, std::function<void(std::int64_t)> open,
                                     const CalendarEventFilter& filter, QWidget* parent)
    : QWidget(parent), model(model), open(std::move(open)), filter_(filter) {
    setObjectName(QStringLiteral("calendar.events.tab"));
    build();
    connect(model, &CalendarPageModel::eventsChanged, this, &CalendarEventsTab::eventsChanged);
    connect(model, &CalendarPageModel::todosChanged, this, &CalendarEventsTab::refresh);
    connect(model, &CalendarPageModel::undoableChanged, this, [this] {
        showUndoBar();
        registerUndo();
    });
    eventsChanged();
    showUndoBar();
}

// Makes the widgets in the order they stand in the column. refresh() uses them without null
// checks, so it must not run before the last of them is made.
void CalendarEventsTab::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* turnOn = makeButton(QStringLiteral("Turn On"), ButtonVariant::outline, true, this);
    connect(turnOn, &QPushButton::clicked, this, [this] {
        // The desktop asks for no permission: turning the switch on is enough, then a fresh plan.
        AppSettings::shared().setValue(remindersKey, true);
        CalendarReminders::refresh();
        refresh();
    });
    auto* close = new QToolButton(this);
    close->setIcon(symbolIcon(QStringLiteral("xmark")));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Dismiss"));
    close->setAccessibleName(QStringLiteral("Dismiss"));
    connect(close, &QToolButton::clicked, this, [this] {
        AppSettings::shared().setValue(bannerKey, true);
        refresh();
    });
    remindersBanner = new Banner(Banner::Style::info, QStringLiteral("bell.slash"),
                                 QStringLiteral("Due date reminders are off"), std::nullopt, {turnOn, close}, this);
    column->addWidget(remindersBanner);

    // In a narrow window the buttons go under the count, each with its whole title.
    auto* top = new CalendarActionsLayout(8);
    countLine = new QWidget(this);
    countLine->setObjectName(QStringLiteral("calendar.count"));
    auto* count = new QHBoxLayout(countLine);
    count->setContentsMargins(0, 0, 0, 0);
    count->setSpacing(4);
    countNumber = new ToneLabel(
        {}, appLabelFont(), [] { return Theme::foreground(); }, countLine);
    countPhrase = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::mutedForeground(); }, countLine);
    countOverdue = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::destructiveText(); }, countLine);
    for (QLabel* part : {countNumber, countPhrase, countOverdue}) count->addWidget(part);
    count->addStretch();
    top->addWidget(countLine);
    buildToolbar(top);
    column->addLayout(top);

    summary_ = new CalendarSummary(this);
    // Each filter control changes one field on a copy of filter_ and passes the copy to
    // setFilter(), so the other filters stay as they are. Here an empty card lifts the card
    // filter.
    connect(summary_, &CalendarSummary::choose, this, [this](std::optional<CalendarCardFilter> card) {
        CalendarEventFilter next = filter_;
        next.card = card;
        setFilter(next);
    });
    column->addWidget(summary_);
    column->addWidget(buildUndoBar());
    cashFlow_ = new CalendarCashFlow(this);
    column->addWidget(cashFlow_);
    column->addWidget(buildSearchRow());
    column->addWidget(buildSelectionBar());

    // The list and its states are made in the stacks that show them.
    views = new QStackedWidget(this);
    loaded = new LoadedView(
        QStringLiteral("Events didn\u2019t load"), 3, [this] { model->load(); }, std::nullopt, views);
    content = new QStackedWidget(loaded);
    list_ = new CalendarEventList(content);
    connectList(list_);
    noEvents =
        new CalendarEmpty(QStringLiteral("calendar"), QStringLiteral("No events found"),
                          QStringLiteral("Documents with a due date printed on them show up here, and events you add."),
                          nullptr, content);
    noMatch = new CalendarEmpty(
        QStringLiteral("calendar"), QStringLiteral("No events match"),
        QStringLiteral("Try a different search or filter."), [this] { clearFilters(); }, content);
    content->addWidget(list_);
    content->addWidget(noEvents);
    content->addWidget(noMatch);
    loaded->setContent(content);
    // Page order matters: refresh() picks page 0 for the list and page 1 for the month by number.
    views->addWidget(loaded);
    views->addWidget(buildMonthView());
    column->addWidget(views, 1);
    // calendarView is set before the toggle, so if setOn() emits toggled, setMonthView() finds no
    // change and writes no setting.
    calendarView = storedFlag(monthViewKey, false);
    viewToggle->setOn(calendarView);
}

// Used for the main list and for the list in the day strip, so both drive the same selection,
// collapse, status, menu and delete handlers.
void CalendarEventsTab::connectList(CalendarEventList* list) {
    connect(list, &CalendarEventList::sectionToggled, this, &CalendarEventsTab::toggleCollapse);
    connect(list, &CalendarEventList::selectionToggled, this, [this](const QString& key) {
        if (!selected.erase(key)) selected.insert(key);
        refresh();
    });
    connect(list, &CalendarEventList::statusChosen, this, &CalendarEventsTab::changeStatus);
    connect(list, &CalendarEventList::openRequested, this, &CalendarEventsTab::openEvent);
    connect(list, &CalendarEventList::menuRequested, this, [this](const CalendarEvent& event, const QPoint& at) {
        QMenu* menu = menuFor(event);
        // popup() returns at once, so the menu has to outlive this handler. It is deleted when it
        // closes; otherwise each request would leave one more child on the tab.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    connect(list, &CalendarEventList::deleteRequested, this, &CalendarEventsTab::confirmDelete);
}

// Builds two nested sets of states: monthStates switches between the placeholder and monthLoaded,
// and monthLoaded between a failure and the scrolled grid with its day strip. The placeholder must
// be added first, as refreshMonth() selects it by index 0.
QWidget* CalendarEventsTab::buildMonthView() {
    // While loading: a quiet block the grid's size, not skeleton rows.
    monthStates = new QStackedWidget(this);
    auto* placeholder = new ToneFill(
        [] {
            QColor c = Theme::muted();
            c.setAlphaF(0.5);
            return c;
        },
        6, monthStates);
    placeholder->setAccessibleName(QStringLiteral("Loading"));
    placeholder->setMinimumHeight(420);
    monthStates->addWidget(placeholder);
    monthLoaded = new LoadedView(
        QStringLiteral("Couldn\u2019t read events"), 3, [this] { model->load(); }, std::nullopt, monthStates);
    monthScroll = new QScrollArea(monthLoaded);
    monthScroll->setWidgetResizable(true);
    monthScroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(monthScroll->viewport());
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    grid = new CalendarMonthGrid(holder);
    grid->setMinimumHeight(420 + 72);
    connect(grid, &CalendarMonthGrid::selectedDayChanged, this, [this](const std::optional<QDate>& day) {
        selectedDay_ = day;
        refresh();
    });
    // Scrolling waits for the next turn of the event loop, when the strip that refresh() has just
    // made visible can have its place in the layout.
    connect(grid, &CalendarMonthGrid::picked, this,
            [this] { QTimer::singleShot(0, this, [this] { monthScroll->ensureWidgetVisible(strip, 0, 0); }); });
    connect(grid, &CalendarMonthGrid::openEvent, this, &CalendarEventsTab::openEvent);
    connect(grid, &CalendarMonthGrid::openTodo, this, [this](const Todo& todo) { model->setEditing(todo); });
    column->addWidget(grid, 1);
    strip = new CalendarDayStrip(holder);
    connectList(strip->list());
    connect(strip, &CalendarDayStrip::open, this, &CalendarEventsTab::openEvent);
    connect(strip, &CalendarDayStrip::openTodo, this, [this](const Todo& todo) { model->setEditing(todo); });
    connect(strip, &CalendarDayStrip::complete, this,
            [this](const CalendarEvent& event) { model->setStatus(EventStatus::completed, {event}); });
    connect(strip, &CalendarDayStrip::closeRequested, this, [this] { setSelectedDay(std::nullopt); });
    column->addWidget(strip);
    monthScroll->setWidget(holder);
    monthLoaded->setContent(monthScroll);
    monthStates->addWidget(monthLoaded);
    return monthStates;
}

// The chosen day and the selection belong to the view being left, so a switch drops both; the
// guard keeps a repeated call from clearing them or writing the setting. refresh() runs in either
// case, and actionsChanged tells listeners to ask actions() again, since its answer depends on the
// view.
void CalendarEventsTab::setMonthView(bool on) {
    if (on != calendarView) {
        calendarView = on;
        AppSettings::shared().setValue(monthViewKey, on);
        selectedDay_.reset();
        selecting_ = false;
        selected.clear();
        grid->setSelectedDay(std::nullopt);
        viewToggle->setOn(on);
    }
    refresh();
    emit actionsChanged();
}

void CalendarEventsTab::setSelectedDay(const std::optional<QDate>& day) {
    selectedDay_ = day;
    grid->setSelectedDay(day);
    refresh();
}

PageActionSet CalendarEventsTab::actions() { return calendarView ? grid->actions() : PageActionSet{}; }

// Called from refresh() in the month view only, so the grid keeps its old entries while the list
// is shown. The placeholder appears just while loading with nothing held yet; a reload with events
// still held keeps the month on screen.
void CalendarEventsTab::refreshMonth(const QDateTime& at) {
    const auto& events = model->events();
    if (events.phase == CalendarLoad<std::vector<CalendarEvent>>::Phase::loading && !events.loaded()) {
        monthStates->setCurrentIndex(0);
        return;
    }
    monthStates->setCurrentWidget(monthLoaded);
    if (events.phase == CalendarLoad<std::vector<CalendarEvent>>::Phase::failed) {
        monthLoaded->setFailed(events.failure);
        return;
    }
    std::vector<CalendarEvent> shown = filter_.applyForMonth(events.value, at);
    // The range is worked out once, before the first push_back, so the added repeats do not
    // themselves bring further repeats.
    for (CalendarEvent& repeat : upcomingRepeats(shown, 3, at)) shown.push_back(std::move(repeat));
    const std::vector<Todo> todos = model->todos().loaded() ? model->todos().value.todos : std::vector<Todo>{};
    grid->setEntries(shown, todos);
    strip->setVisible(selectedDay_.has_value());
    if (selectedDay_) {
        // Days are compared as text, so the chosen QDate goes through calendarDayString() first,
        // to get the form that dueDate has.
        const std::string day = calendarDayString(selectedDay_->startOfDay()).toStdString();
        std::vector<CalendarEvent> ofDay;
        for (const CalendarEvent& event : shown)
            if (event.dueDate == day) ofDay.push_back(event);
        std::vector<Todo> todosOfDay;
        for (const Todo& todo : todos)
            if (todo.dueDate == day) todosOfDay.push_back(todo);
        strip->show(*selectedDay_, ofDay, todosOfDay);
    }
    monthLoaded->setContent(monthScroll);
}

void CalendarEventsTab::buildToolbar(QLayout* row) {
    viewToggle = new CalendarToggle({QStringLiteral("list.bullet"), QStringLiteral("List view")},
                                    {QStringLiteral("calendar"), QStringLiteral("Calendar view")}, this);
    connect(viewToggle, &CalendarToggle::toggled, this, &CalendarEventsTab::setMonthView);
    row->addWidget(viewToggle);
    selectButton = new QToolButton(this);
    selectButton->setAutoRaise(true);
    connect(selectButton, &QToolButton::clicked, this, &CalendarEventsTab::toggleSelecting);
    row->addWidget(selectButton);
    exportButton = makeButton(QStringLiteral("Export Calendar\u2026"), ButtonVariant::outline, true, this);
    setButtonSymbol(exportButton, QStringLiteral("square.and.arrow.up"));
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const auto items =
            model->events().loaded() && model->todos().loaded()
                ? calendarExportItems(model->events().value, model->todos().value.todos, CalendarClock::now())
                : std::nullopt;
        if (items) exportCalendar(this, items->events, items->todos);
    });
    row->addWidget(exportButton);
    auto* add = makeButton(QStringLiteral("Add Event\u2026"), ButtonVariant::primary, true, this);
    setButtonSymbol(add, QStringLiteral("plus"));
    add->setObjectName(QStringLiteral("calendar.addEvent"));
    add->setToolTip(QStringLiteral("Add an event of your own (%1)").arg(CommandKeys::text(QStringLiteral("file.new"))));
    connect(add, &QPushButton::clicked, this, &CalendarEventsTab::addEvent);
    row->addWidget(add);
}

QWidget* CalendarEventsTab::buildSearchRow() {
    searchRow = new QWidget(this);
    // The filters go onto a further line rather than widen a narrow window.
    auto* row = new FlowLayout(8, searchRow);
    search = new QLineEdit(searchRow);
    search->setObjectName(QStringLiteral("calendar.search"));
    search->setPlaceholderText(QStringLiteral("Search events"));
    search->setAccessibleName(QStringLiteral("Search events"));
    search->setClearButtonEnabled(true);
    search->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    search->setFixedWidth(200);
    setFieldHeight(search, 32);
    connect(search, &QLineEdit::textChanged, this, [this](const QString& typed) {
        CalendarEventFilter next = filter_;
        next.search = typed;
        setFilter(next);
    });
    row->addWidget(search);
    auto* funnel = new QLabel(searchRow);
    funnel->setPixmap(
        symbolPixmap(QStringLiteral("line.3.horizontal.decrease"), Theme::mutedForeground(), 14, devicePixelRatioF()));
    funnel->setAlignment(Qt::AlignCenter);
    funnel->setFixedHeight(search->minimumHeight());
    row->addWidget(funnel);
    statusSelect = new CalendarSelect(statusFilterOptions(), 150, QStringLiteral("Filter by status"), searchRow);
    connect(statusSelect, &CalendarSelect::chosen, this, [this](const QString& value) {
        CalendarEventFilter next = filter_;
        next.status = value;
        setFilter(next);
    });
    row->addWidget(statusSelect);
    prioritySelect = new CalendarSelect(priorityFilterOptions(), 150, QStringLiteral("Filter by priority"), searchRow);
    connect(prioritySelect, &CalendarSelect::chosen, this, [this](const QString& value) {
        CalendarEventFilter next = filter_;
        next.priority = value;
        setFilter(next);
    });
    row->addWidget(prioritySelect);
    return searchRow;
}

// Built once, then shown or hidden by showSelectionBar(). Its buttons ask selectedEvents() or
// shownEvents() at the click, so they act on the state of that moment.
QWidget* CalendarEventsTab::buildSelectionBar() {
    selectionBar_ = new ToneFill(faintAccent, 8, this);
    selectionBar_->setObjectName(QStringLiteral("calendar.selectionBar"));
    // The buttons go onto a further line rather than widen a narrow window.
    auto* row = new FlowLayout(8, selectionBar_);
    row->setContentsMargins(8, 8, 8, 8);
    selectedCount = new ToneLabel(
        {}, appLabelFont(), [] { return Theme::accent(); }, selectionBar_);
    selectedCount->setMinimumHeight(36); // a compact button's height, so that the count lines up with them
    row->addWidget(selectedCount);
    bulk = new QWidget(selectionBar_);
    auto* bulkRow = new QHBoxLayout(bulk);
    bulkRow->setContentsMargins(0, 0, 0, 0);
    bulkRow->setSpacing(8);
    auto* complete = makeButton(QStringLiteral("Complete"), ButtonVariant::outline, true, bulk);
    connect(complete, &QPushButton::clicked, this, [this] { applyStatus(EventStatus::completed, selectedEvents()); });
    auto* dismiss = makeButton(QStringLiteral("Dismiss"), ButtonVariant::outline, true, bulk);
    connect(dismiss, &QPushButton::clicked, this, [this] { applyStatus(EventStatus::dismissed, selectedEvents()); });
    auto* priority = makeButton(QStringLiteral("Priority"), ButtonVariant::outline, true, bulk);
    // No current priority is passed, as the selected events may differ in theirs, so no item is
    // checked. The selection stays after the choice, unlike in applyStatus(), which clears it.
    priority->setMenu(priorityMenu(
        std::nullopt, [this](std::optional<std::int64_t> chosen) { model->setPriority(chosen, selectedEvents()); },
        priority));
    for (QWidget* button :
         {static_cast<QWidget*>(complete), static_cast<QWidget*>(dismiss), static_cast<QWidget*>(priority)})
        bulkRow->addWidget(button);
    row->addWidget(bulk);
    selectAllButton = makeButton(QStringLiteral("Select All"), ButtonVariant::ghost, true, selectionBar_);
    connect(selectAllButton, &QPushButton::clicked, this, [this] { selectAll(shownEvents()); });
    row->addWidget(selectAllButton);
    deselectAllButton = makeButton(QStringLiteral("Deselect All"), ButtonVariant::ghost, true, selectionBar_);
    connect(deselectAllButton, &QPushButton::clicked, this, &CalendarEventsTab::deselectAll);
    row->addWidget(deselectAllButton);
    return selectionBar_;
}

QWidget* CalendarEventsTab::buildUndoBar() {
    undoBar_ = new ToneFill([] { return Theme::muted(); }, 6, this);
    undoBar_->setObjectName(QStringLiteral("calendar.undoBar"));
    auto* row = new QHBoxLayout(undoBar_);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    auto* mark = new QLabel(undoBar_);
    mark->setPixmap(symbolPixmap(QStringLiteral("checkmark.circle"), Theme::success(), 14, devicePixelRatioF()));
    row->addWidget(mark);
    undoText = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::foreground(); }, undoBar_);
    row->addWidget(undoText, 1);
    row->addSpacing(8);
    auto* undo = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true, undoBar_);
    // showUndoBar() finds the button by this object name to set its spoken label; renaming it here
    // alone would drop that label without an error.
    undo->setObjectName(QStringLiteral("calendar.undo"));
    connect(undo, &QPushButton::clicked, this, [this] {
        if (model->undoable()) undoLast(*model->undoable());
    });
    row->addWidget(undo);
    return undoBar_;
}

// The equality check ends the circle from refresh() to the search field, its textChanged and back
// here, and saves a refresh when nothing changed.
void CalendarEventsTab::setFilter(const CalendarEventFilter& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    refresh();
}

// setLoading() is held back while earlier events are still loaded, so a reload keeps the rows on
// screen.
void CalendarEventsTab::eventsChanged() {
    const auto& events = model->events();
    if (events.phase == CalendarLoad<std::vector<CalendarEvent>>::Phase::loading && !events.loaded())
        loaded->setLoading();
    if (events.phase == CalendarLoad<std::vector<CalendarEvent>>::Phase::failed) loaded->setFailed(events.failure);
    refresh();
    std::vector<std::string> keys;
    if (events.loaded())
        for (const CalendarEvent& event : events.value) keys.push_back(event.key());
    // revealEvent() runs only when the ordered list of keys differs from the last one or a
    // reminder link waits, so an update that leaves the keys alone does not move the view.
    if (keys != loadedKeys || AppNotifications::shared().pendingCalendarLink) {
        loadedKeys = std::move(keys);
        revealEvent();
    }
}

// Every derived list and every control's state, worked out again from the inputs.
void CalendarEventsTab::refresh() {
    const QDateTime at = now();
    const auto& events = model->events();
    const bool hasEvents = events.loaded() && !events.value.empty();
    // Comes first, since the count, the selection bar and the list below read visible. While
    // nothing is loaded it is emptied, so no old rows are counted or selected.
    visible = events.loaded() ? filter_.apply(events.value, at) : std::vector<CalendarEvent>{};

    // With neither key stored, reminders count as on and the banner stays hidden; it takes a
    // stored false for reminders and no dismissal to show it.
    remindersBanner->setVisible(!storedFlag(remindersKey, true) && !storedFlag(bannerKey, false));
    // The qor:: is needed because the member countLine hides the free function of that name.
    const auto [line, overdue] = qor::countLine(visible, filter_, at);
    const QString number = QString::number(visible.size());
    countNumber->setText(number);
    // The number has a label of its own, so it is cut from the front of the line together with the
    // character after it: for 12 events this is mid(3). The line must therefore begin with this
    // same number and one separator.
    countPhrase->setText(line.mid(number.size() + 1));
    countOverdue->setText(overdue.value_or(QString()));
    countOverdue->setVisible(overdue.has_value());
    countLine->setAccessibleName(overdue ? line + u' ' + *overdue : line);

    summary_->setVisible(hasEvents);
    // The summary and the cash flow get the loaded events, not the filtered ones, so a search does
    // not narrow what they work from.
    if (hasEvents) summary_->show(events.value, filter_.card, at);
    searchRow->setVisible(hasEvents);
    cashFlow_->setVisible(hasEvents && !calendarView);
    if (hasEvents && !calendarView) cashFlow_->setEvents(openEventsWithRepeats(events.value, at));
    // Writing equal text is avoided because setText() would move the cursor to the end while the
    // user types in the middle.
    if (search->text() != filter_.search) search->setText(filter_.search);
    statusSelect->setSelection(filter_.status);
    prioritySelect->setSelection(filter_.priority);

    selectButton->setVisible(hasEvents && !calendarView);
    statusSelect->setVisible(!calendarView);
    showStackPage(views, calendarView ? 1 : 0);
    selectButton->setIcon(
        symbolIcon(selecting_ ? QStringLiteral("checkmark.square.fill") : QStringLiteral("checkmark.square")));
    selectButton->setToolTip(selecting_ ? QStringLiteral("Stop selecting") : QStringLiteral("Select events"));
    selectButton->setAccessibleName(selecting_ ? QStringLiteral("Stop selecting")
                                               : QStringLiteral("Select multiple events"));
    const bool exportable =
        model->events().loaded() && model->todos().loaded() &&
        calendarExportItems(model->events().value, model->todos().value.todos, CalendarClock::now());
    exportButton->setEnabled(exportable);
    exportButton->setToolTip(exportable
                                 ? QStringLiteral("Save active events and todos with due dates as a calendar file")
                                 : QStringLiteral("Nothing to save yet: no active events or todos with due dates"));
    showSelectionBar();

    if (calendarView) refreshMonth(at);
    // With nothing loaded, the list page is left as eventsChanged() set it, loading or failed.
    if (!events.loaded()) return;
    CalendarListInput input{visible, collapsed, std::nullopt, focused};
    // An empty optional means not selecting; in selection mode the set is passed even when it
    // holds nothing, so the two cases stay apart.
    if (selecting_) input.selected = selected;
    list_->show(input, at);
    // An empty list under the default filter gets the page about adding events; with another
    // filter it gets the one that offers to clear it.
    if (!visible.empty())
        content->setCurrentWidget(list_);
    else
        content->setCurrentWidget(filter_ == CalendarEventFilter{} ? noEvents : noMatch);
    loaded->setContent(content);
}

QString CalendarEventsTab::countText() const { return countLine->accessibleName(); }

void CalendarEventsTab::showSelectionBar() {
    selectionBar_->setVisible(selecting_ && !calendarView && model->events().loaded() &&
                              !model->events().value.empty());
    if (!selectionBar_->isVisible()) return;
    // n counts selected events that pass the filter, m the events in open groups. With 2 of 5
    // chosen, Select All and Deselect All both show; with none, the bulk buttons are disabled and
    // Deselect All is hidden.
    const auto n = selectedEvents().size();
    const auto m = shownEvents().size();
    selectedCount->setText(QStringLiteral("%1 selected").arg(n));
    bulk->setEnabled(n > 0);
    selectAllButton->setVisible(n < m);
    selectAllButton->setToolTip(selectAllHelp(static_cast<std::int64_t>(m)));
    deselectAllButton->setVisible(n > 0);
}

void CalendarEventsTab::showUndoBar() {
    const auto& undo = model->undoable();
    undoBar_->setVisible(undo.has_value());
    if (!undo) return;
    undoText->setText(qtext(undo->text));
    if (auto* button = undoBar_->findChild<QPushButton*>(QStringLiteral("calendar.undo")))
        button->setAccessibleName(QStringLiteral("Undo: ") + qtext(undo->text));
}

// Puts the latest status change on the undo stack, once per record: registeredUndo stops a
// repeated undoableChanged from adding a second step for it.
void CalendarEventsTab::registerUndo() {
    const auto& undo = model->undoable();
    if (!undo || registeredUndo == undo->id) return;
    registeredUndo = undo->id;
    undoStack = undoManager(this);
    if (!undoStack) return;
    // The step keeps its own copy of the record, as the model's may change, and holds the model
    // weakly, so running it after the model is gone does nothing. Undo applies the record; redo
    // writes its status to its events again.
    const CalendarUndo record = *undo;
    QPointer<CalendarPageModel> target(model);
    UndoStep::registerStep(
        undoActionName(record.status),
        [target, record] {
            if (target) target->apply(record);
        },
        [target, record] {
            if (target) target->writeStatus(record.status, record.events);
        },
        undoStack);
    // Taken after the step is registered; undoLast() compares it with the stack's index to see
    // whether the stack has moved since.
    undoIndex = undoStack->index();
}

// Leaves out the rows of collapsed groups, which visible still contains, so Select All adds just
// what is open to view. Groups are matched by title, the same text toggleCollapse() stores.
std::vector<CalendarEvent> CalendarEventsTab::shownEvents() const {
    const QDateTime at = now();
    std::vector<CalendarEvent> shown;
    for (const CalendarEvent& event : visible)
        if (!collapsed.contains(CalendarEventGroup(event, at).title())) shown.push_back(event);
    return shown;
}

// Starts from visible, not from the stored keys: with 3 keys selected and 1 filtered out, bulk
// actions get 2 events. The third key stays in selected and counts again when the filter lets its
// event through.
std::vector<CalendarEvent> CalendarEventsTab::selectedEvents() const {
    std::vector<CalendarEvent> chosen;
    for (const CalendarEvent& event : visible)
        if (selected.contains(qtext(event.key()))) chosen.push_back(event);
    return chosen;
}

void CalendarEventsTab::toggleSelecting() {
    selecting_ = !selecting_;
    selected.clear();
    refresh();
    if (selecting_) list_->setFocus();
}

void CalendarEventsTab::selectAll(const std::vector<CalendarEvent>& events) {
    for (const CalendarEvent& event : events) selected.insert(qtext(event.key()));
    refresh();
}

void CalendarEventsTab::deselectAll() {
    selected.clear();
    refresh();
}

// isCollapsed is the state before the toggle, so true opens the group.
void CalendarEventsTab::toggleCollapse(const QString& title, bool isCollapsed) {
    if (isCollapsed)
        collapsed.erase(title);
    else
        collapsed.insert(title);
    refresh();
}

void CalendarEventsTab::announceUnlessProblem(const QString& spoken) {
    // Spoken once the write is in: a failed one leaves the problem text and says nothing.
    QPointer<CalendarEventsTab> self(this);
    // The helper object is the connection's context: deleting it ends the connection, so the text
    // is spoken for one eventsChanged and no more. deleteLater() is used because the object is the
    // receiver of the signal being handled.
    auto* once = new QObject(this);
    connect(model, &CalendarPageModel::eventsChanged, once, [self, once, spoken] {
        once->deleteLater();
        if (self && !self->model->problem()) announce(self, spoken);
    });
}

void CalendarEventsTab::applyStatus(EventStatus status, const std::vector<CalendarEvent>& events) {
    if (events.empty()) return;
    model->setStatus(status, events);
    selected.clear();
    refresh();
    CalendarUndo preview(status, events);
    announceUnlessProblem(qtext(preview.text));
}

void CalendarEventsTab::changeStatus(const CalendarEvent& event, EventStatus status) {
    model->setStatus(status, {event});
    announceUnlessProblem(isOpen(status) ? QStringLiteral("Reopened ") + quoted(event) + u'.'
                                         : qtext(CalendarUndo(status, {event}).text));
}

void CalendarEventsTab::undoLast(const CalendarUndo& undo) {
    // Through the stack only while its top is this record's own step, so Redo stays offered.
    if (undoStack && registeredUndo == undo.id && undoStack->canUndo() && undoStack->index() == undoIndex &&
        undoStack->undoText() == undoActionName(undo.status)) {
        undoStack->undo();
        return;
    }
    // Reached when the stack has moved on: if the step left the index at 4 and another was pushed,
    // index() is 5 and undo() would take back that other step, so the record is applied directly.
    model->apply(undo);
}

// Clearing the field already runs setFilter() through textChanged, with just the search emptied;
// the second call then resets the remaining filters, or does nothing if none was set.
void CalendarEventsTab::clearFilters() {
    search->clear();
    setFilter(CalendarEventFilter{});
}

void CalendarEventsTab::focusSearch() {
    if (!searchRow->isVisible()) return;
    search->setFocus();
    search->selectAll();
}

// Notes the ids of the manual events present now, so that revealEvent() can tell the new one: with
// -3 and -5 noted, a later -8 is the addition. A day chosen in the month view becomes the due date
// offered.
void CalendarEventsTab::addEvent() {
    adding.emplace();
    if (model->events().loaded())
        for (const CalendarEvent& event : model->events().value)
            if (event.id < 0) adding->insert(event.id);
    ManualEvent made;
    if (selectedDay_) made.dueDate = calendarDayString(selectedDay_->startOfDay()).toStdString();
    showSheet(made);
}

// Ids of 0 and up go to the callback given to the constructor. A negative id is a manual event's
// record number negated, so -7 reads record 7. The answer may come after the tab is gone, hence
// the QPointer.
void CalendarEventsTab::openEvent(std::int64_t id) {
    if (id >= 0) {
        if (open) open(id);
        return;
    }
    QPointer<CalendarEventsTab> self(this);
    model->readManualEvent(-id, openFailed, [self](const std::optional<ManualEvent>& event) {
        if (self && event) self->showSheet(*event);
    });
}

// Handles two reasons to bring an event into view: one just added, and one named by a waiting
// reminder link. Until events are loaded it returns with both still pending, to be tried at a
// later eventsChanged().
void CalendarEventsTab::revealEvent() {
    if (!model->events().loaded()) return;
    const QDateTime at = now();
    const auto& events = model->events().value;
    if (adding) {
        for (const CalendarEvent& event : events) {
            if (event.id >= 0 || adding->contains(event.id)) continue;
            // Running the filter over this one event tells whether it would be hidden; the filters
            // are cleared only then.
            if (filter_.apply({event}, at).empty()) clearFilters();
            adding.reset();
            break;
        }
    }
    auto& pending = AppNotifications::shared().pendingCalendarLink;
    if (!pending || !pending->startsWith(QStringLiteral("calendar.event."))) return;
    // The text is copied before the reset destroys it. Resetting ahead of the lookup also means
    // that an identifier matching no event is tried just once.
    const QString identifier = *pending;
    pending.reset();
    const auto event = eventForReminder(identifier, events);
    if (!event) return;
    if (filter_.apply({*event}, at).empty()) clearFilters();
    if (calendarView) {
        const auto day = calendarDate(qtext(event->dueDate));
        setSelectedDay(day ? std::optional(day->date()) : std::nullopt);
        QTimer::singleShot(0, this, [this] { monthScroll->ensureWidgetVisible(strip, 0, 0); });
        return;
    }
    // The group is opened and focused is set before refresh(), because the row is looked up in the
    // list as refresh() has just shown it.
    collapsed.erase(CalendarEventGroup(*event, at).title());
    focused = qtext(event->key());
    refresh();
    const int row = list_->rowOf(*focused);
    if (row >= 0) list_->scrollTo(list_->entries()->index(row), QAbstractItemView::PositionAtCenter);
}

// Wires the menu's actions to this tab. The lambdas hold the event by value, so they act on it as
// it was when the menu was made, and those that need the tab hold it through QPointer. The menu is
// a child of the tab; deleting it sooner is up to the caller.
QMenu* CalendarEventsTab::menuFor(const CalendarEvent& event) {
    QPointer<CalendarEventsTab> self(this);
    CalendarEventActions actions;
    actions.setStatus = [self, event](EventStatus status) {
        if (self) self->changeStatus(event, status);
    };
    actions.snooze = [self, event](const QString& day) {
        if (!self) return;
        self->model->snooze(event, day.toStdString());
        self->announceUnlessProblem(
            QStringLiteral("Snoozed %1 until %2").arg(qtext(event.title), calendarDayText(day, now())));
    };
    actions.move = [self, event](const QString& day) {
        if (!self) return;
        self->model->reschedule(event, day.toStdString());
        self->announceUnlessProblem(
            QStringLiteral("Moved %1 to %2").arg(qtext(event.title), calendarDayText(day, now())));
    };
    actions.pickDate = [self, event] {
        if (self) self->pickDate(event);
    };
    actions.copyTitle = [event] { QGuiApplication::clipboard()->setText(qtext(event.title)); };
    actions.copyAmount = [event] {
        if (event.cents) QGuiApplication::clipboard()->setText(ledgerMoneyText(*event.cents, false));
    };
    actions.repeat = [self, event] {
        if (self) self->editRecurrence(event);
    };
    actions.setPriority = [self, event](std::optional<std::int64_t> priority) {
        if (self) self->model->setPriority(priority, {event});
    };
    actions.setRemindDays = [self, event](std::optional<std::int64_t> days) {
        if (self) self->model->writeRemindDays(days, {event.stateKey()});
    };
    actions.edit = [self, event] {
        if (self) self->openEvent(event.id);
    };
    actions.correct = [self, event] {
        if (self) self->correct(event);
    };
    actions.remove = [self, event] {
        if (self) self->confirmDelete(event);
    };
    return eventMenu(event, actions, CalendarReminderPresenter::leadDays(), now(), this);
}

// Events that are not manual are ignored, whoever calls. The minus turns the calendar's id back
// into the record's, -7 into 7. The callback holds just the model, as it needs nothing else of the
// tab.
void CalendarEventsTab::confirmDelete(const CalendarEvent& event) {
    if (!event.isManual()) return;
    QPointer<CalendarPageModel> target(model);
    confirmEventDelete(this, qtext(event.title), [target, id = -event.id] {
        if (target) target->deleteManualEvent(id);
    });
}

void CalendarEventsTab::pickDate(const CalendarEvent& event) {
    auto* picker = new CalendarPickDate(qtext(event.dueDate), this);
    QPointer<CalendarEventsTab> self(this);
    connect(picker, &CalendarPickDate::moveTo, this, [self, event](const QString& day) {
        if (!self) return;
        self->model->reschedule(event, day.toStdString());
        self->announceUnlessProblem(
            QStringLiteral("Moved %1 to %2").arg(qtext(event.title), calendarDayText(day, now())));
    });
    picker->popUp(list_->viewport()->mapToGlobal(list_->viewport()->rect().center()));
}

// open() returns at once and leaves the dialog window-modal, so it is made on the heap and deletes
// itself on closing. sheet_ is set to the latest one opened; correct() and showSheet() work the
// same way.
void CalendarEventsTab::editRecurrence(const CalendarEvent& event) {
    auto* dialog = new CalendarRecurrenceDialog(model, event, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = dialog;
    dialog->open();
}

void CalendarEventsTab::correct(const CalendarEvent& event) {
    auto* sheet = new CalendarCorrectionSheet(model, event, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    sheet->open();
}

void CalendarEventsTab::showSheet(const ManualEvent& event) {
    auto* sheet = new CalendarEventSheet(model, event, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    sheet->open();
}

// Escape closes the day strip and is used up by that. Without a chosen day it goes on to QWidget,
// as does Select All outside selection mode, so that a parent can handle them.
void CalendarEventsTab::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && calendarView && selectedDay_) {
        setSelectedDay(std::nullopt);
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && selecting_) {
        selectAll(shownEvents());
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qor

#include "moc_CalendarEventsTab.cpp"
