#include "calendarpage/CalendarPage.h"

#include "accountspage/CalendarAccountsTab.h"
#include "appcore/AppNotifications.h"
#include "appcore/LibraryChanges.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "calendarkit/CalendarControls.h"
#include "calendarpage/CalendarEventsTab.h"
#include "controls/Banner.h"
#include "controls/SectionPicker.h"
#include "helpers/CalendarLogic.h"

#include <theme/Theme.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qor {

namespace {

// The picker's index is turned into a tab through this array, while the picker and the stack are
// set from the enum's number. This order, the enum's and the order in which buildTab adds the tabs
// must therefore agree.
constexpr CalendarTab allTabs[] = {CalendarTab::events, CalendarTab::accounts, CalendarTab::todos};

// The events' due days, states and the manual events, and the documents they come from.
constexpr StoreChanges calendarChanges =
    StoreChange::documents | StoreChange::cards | StoreChange::money | StoreChange::records | StoreChange::books;

// A wall-clock day change is looked for at least this often, so a resume or a new zone is noticed.
constexpr int dayCheckMs = 60 * 1000;

} // namespace

// These texts are both the picker's titles and the links tabOf matches, so rewording one also
// changes which link opens that tab.
QString rawValue(CalendarTab tab) {
    switch (tab) {
    case CalendarTab::events:
        return QStringLiteral("Events");
    case CalendarTab::accounts:
        return QStringLiteral("Accounts");
    case CalendarTab::todos:
        return QStringLiteral("Todos");
    }
    return {};
}

CalendarTab CalendarPage::tabOf(const std::optional<QString>& link) {
    if (!link) return CalendarTab::events;
    for (CalendarTab tab : allTabs)
        if (rawValue(tab) == *link) return tab;
    if (*link == QStringLiteral("Overdue Todos") || *link == QStringLiteral("New Todo")) return CalendarTab::todos;
    return CalendarTab::events;
}

CalendarEventFilter CalendarPage::filterOf(const std::optional<QString>& link) {
    CalendarEventFilter filter;
    if (link) filter.card = calendarCardFilter(*link);
    return filter;
}

CalendarPage::CalendarPage(AppTasks& tasks, std::function<void(std::int64_t)> open, const std::optional<QString>& link,
                           QWidget* parent)
    : QWidget(parent), model_(new CalendarPageModel(tasks, this)), tasks_(tasks), open(std::move(open)), link(link),
      tab_(tabOf(link)), today(calendarDayString(QDateTime::currentDateTime())) {
    setObjectName(QStringLiteral("calendar.page"));
    setAccessibleName(QStringLiteral("Calendar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    QStringList titles;
    for (CalendarTab tab : allTabs) titles << rawValue(tab);
    picker = new SectionPicker(QStringLiteral("Calendar sections"), titles, static_cast<int>(tab_), this);
    connect(picker, &SectionPicker::selectionChanged, this, [this](int index) { setTab(allTabs[index]); });
    column->addWidget(picker, 0, Qt::AlignLeft);

    auto* dismiss = makeButton(QStringLiteral("Dismiss"), ButtonVariant::ghost, true, this);
    // Clears the problem in the model instead of hiding the banner, which follows the model's
    // state.
    connect(dismiss, &QPushButton::clicked, this, [this] { model_->setProblem(std::nullopt); });
    banner = new Banner(Banner::Style::destructive, QStringLiteral("exclamationmark.triangle"),
                        QStringLiteral("Couldn't save the change"), QString(), {dismiss}, this);
    banner->setObjectName(QStringLiteral("calendar.problem"));
    column->addWidget(banner);
    // A window shorter than a tab needs scrolls the tab as a whole rather than squeezing its parts.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setProperty("pageScroll", true);
    scroll->setFocusPolicy(Qt::NoFocus);
    tabs = new QStackedWidget(scroll->viewport());
    scroll->setWidget(tabs);
    column->addWidget(scroll, 1);
    buildTab();
    showProblem();
    connect(model_, &CalendarPageModel::problemChanged, this, [this] {
        showProblem();
        // Spoken only when there is a problem, not when one is cleared.
        if (model_->problem()) announce(this, QStringLiteral("Couldn't save the change. ") + *model_->problem());
    });
    connect(model_, &CalendarPageModel::eventsChanged, this, &CalendarPage::showEvents);
    LibraryChanges::onChange(this, calendarChanges, [this] { refresh(); });
    midnight.setSingleShot(true);
    connect(&midnight, &QTimer::timeout, this, &CalendarPage::checkDay);
    // The day was already set at construction, so this call mainly arms the timer for the first
    // time.
    checkDay();
}

void CalendarPage::setTab(CalendarTab tab) {
    // Nothing is rebuilt, and the link's preset is kept, when the tab is already shown.
    if (tab == tab_) return;
    tab_ = tab;
    // A tab shown later starts with its own defaults, not with the link's preset.
    link.reset();
    picker->setSelected(static_cast<int>(tab));
    showStackPage(tabs, static_cast<int>(tab));
    if (tab == CalendarTab::events) buildTab();
    emit actionsChanged();
}

// Throws away the current tabs and makes new ones from link, tab_ and makeTodos, so those must be
// set before the call.
void CalendarPage::buildTab() {
    while (tabs->count() > 0) {
        QWidget* old = tabs->widget(0);
        tabs->removeWidget(old);
        // Deleted later rather than at once, so a tab that is still inside one of its own calls
        // can finish it.
        old->deleteLater();
    }
    events_ = new CalendarEventsTab(model_, open, filterOf(link), tabs);
    connect(events_, &CalendarEventsTab::actionsChanged, this, &CalendarPage::actionsChanged);
    tabs->addWidget(events_);
    accounts_ = new CalendarAccountsTab(tasks_, open, tabs);
    connect(accounts_, &CalendarAccountsTab::problemReported, model_, &CalendarPageModel::setProblem);
    // The new accounts tab gets the events the model already holds, without waiting for the next
    // eventsChanged.
    showEvents();
    tabs->addWidget(accounts_);
    // Until setTodosTab supplies a maker, a placeholder fills the third place, so the stack's
    // indexes still match the tabs.
    todos_ = makeTodos ? makeTodos(model_, link, tabs)
                       : new CalendarEmpty(QStringLiteral("checklist"), QStringLiteral("Todos come later"),
                                           QStringLiteral("Your todos will be listed here in a later version."),
                                           nullptr, tabs);
    tabs->addWidget(todos_);
    showStackPage(tabs, static_cast<int>(tab_));
}

void CalendarPage::setTodosTab(CalendarTabMaker make) {
    // The constructor has already built the placeholder, so the tabs are made again with the
    // maker.
    makeTodos = std::move(make);
    buildTab();
    emit actionsChanged();
}

void CalendarPage::showEvents() {
    if (!accounts_) return;
    const auto& events = model_->events();
    // Passes no value while the events are not loaded, which keeps that case distinct from a
    // loaded but empty list.
    accounts_->setEvents(events.loaded() ? std::optional(events.value) : std::nullopt);
}

void CalendarPage::showProblem() {
    banner->setVisible(model_->problem().has_value());
    if (model_->problem()) banner->setText(QStringLiteral("Couldn't save the change"), *model_->problem());
}

void CalendarPage::refresh() {
    model_->loadTodos();
    model_->load();
}

void CalendarPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Another page asked for a tab or a preset: the page starts again on it. A reminder's item
    // is for the tab that shows it.
    auto& pending = AppNotifications::shared().pendingCalendarLink;
    if (pending && !pending->startsWith(QStringLiteral("calendar."))) {
        // The link is copied before the pending one is cleared, and cleared so that the next
        // showing does not apply it again. A link starting with "calendar." is left pending here;
        // this page just switches to the tab that shows such an item.
        link = *pending;
        pending.reset();
        tab_ = tabOf(link);
        picker->setSelected(static_cast<int>(tab_));
        buildTab();
        emit actionsChanged();
    } else if (pending && pending->startsWith(QStringLiteral("calendar.event.")) && tab_ != CalendarTab::events) {
        setTab(CalendarTab::events);
    } else if (pending && pending->startsWith(QStringLiteral("calendar.todo.")) && tab_ != CalendarTab::todos) {
        setTab(CalendarTab::todos);
    }
    // Comes after the switch above, which may have replaced events_ with a new tab.
    if (events_) events_->revealEvent();
    refresh();
}

// Re-armed for the next local midnight, and at least every minute so that a resume, a clock
// change or a new time zone is noticed.
void CalendarPage::checkDay() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = calendarDayString(now);
    // The tabs are built again on a new day, which also puts their state back to the defaults or
    // the link's preset.
    if (day != today) {
        today = day;
        buildTab();
        refresh();
        emit actionsChanged();
    }
    // The 50 ms put the timer just past midnight. At 23:59:30 it is set to 30050 ms; at noon the
    // limit cuts it to 60000. The lower bound keeps the delay positive.
    const qint64 untilMidnight = now.msecsTo(now.date().addDays(1).startOfDay());
    midnight.start(static_cast<int>(std::clamp<qint64>(untilMidnight + 50, 50, dayCheckMs)));
}

// Collects what the menus can do on the current tab. The callbacks hold guarded pointers, because
// buildTab may delete the tab while a caller still keeps the set.
PageActionSet CalendarPage::actions() const {
    PageActionSet set;
    if (tab_ == CalendarTab::todos)
        if (const auto* shown = dynamic_cast<const CalendarPageTab*>(todos_)) return shown->actions();
    if (tab_ == CalendarTab::accounts && accounts_) {
        QPointer<CalendarAccountsTab> tab(accounts_);
        set.find = [tab] {
            if (tab) tab->focusSearch();
        };
        return set;
    }
    if (tab_ != CalendarTab::events || !events_) return set;
    QPointer<CalendarEventsTab> tab(events_);
    set.newAction = PageAction{QStringLiteral("New Event\u2026"),
                               [tab] {
                                   if (tab) tab->addEvent();
                               },
                               std::nullopt, true};
    set.find = [tab] {
        if (tab) tab->focusSearch();
    };
    // Takes the events tab's view and step actions but keeps the new and find actions set above.
    const PageActionSet month = events_->actions();
    set.view = month.view;
    set.previous = month.previous;
    set.next = month.next;
    return set;
}

} // namespace qor

#include "moc_CalendarPage.cpp"
