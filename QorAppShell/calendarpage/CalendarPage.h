#pragma once

// The library window's page for due dates: the Events, Accounts and Todos tabs over one calendar
// model, the "Couldn't save the change" banner, and the loads: on show, on every change of the
// library's due dates and at local midnight, when the shown tab starts again. A link text picks
// the tab or a preset of it. GUI thread only.

#include "calendarpage/CalendarPageModel.h"
#include "controls/PageAction.h"
#include "helpers/CalendarEventFilter.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace qor {

class Banner;
class CalendarAccountsTab;
class CalendarEventsTab;
class SectionPicker;

enum class CalendarTab { events, accounts, todos };
QString rawValue(CalendarTab tab);

// A tab that an area above this one builds, over the page's model and with the link the page was
// opened with; while it is shown, the page publishes its actions.
class CalendarPageTab {
public:
    virtual ~CalendarPageTab() = default;
    virtual PageActionSet actions() const = 0;
};
using CalendarTabMaker =
    std::function<QWidget*(CalendarPageModel* model, const std::optional<QString>& link, QWidget* parent)>;

class CalendarPage : public QWidget {
    Q_OBJECT
public:
    CalendarPage(AppTasks& tasks, std::function<void(std::int64_t)> open, const std::optional<QString>& link = {},
                 QWidget* parent = nullptr);

    // The tab a link opens, and the events tab's first filter.
    static CalendarTab tabOf(const std::optional<QString>& link);
    static CalendarEventFilter filterOf(const std::optional<QString>& link);

    CalendarPageModel* model() const { return model_; }
    CalendarTab tab() const { return tab_; }
    void setTab(CalendarTab tab);
    CalendarEventsTab* eventsTab() const { return events_; }
    // The Todos tab; a stand-in says they come later until one is given.
    void setTodosTab(CalendarTabMaker make);
    QWidget* todosTab() const { return todos_; }
    CalendarAccountsTab* accountsTab() const { return accounts_; }
    Banner* problemBanner() const { return banner; }
    // Reloads todos and events without waiting for them.
    void refresh();
    // New Event… and Find while the events tab is shown; Find on the accounts tab.
    PageActionSet actions() const;

signals:
    void actionsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildTab();
    void showProblem();
    void showEvents();
    void checkDay();

    CalendarPageModel* model_;
    AppTasks& tasks_;
    std::function<void(std::int64_t)> open;
    std::optional<QString> link;
    CalendarTab tab_;
    QString today;
    SectionPicker* picker;
    Banner* banner;
    QStackedWidget* tabs;
    CalendarEventsTab* events_ = nullptr;
    CalendarTabMaker makeTodos;
    QWidget* todos_ = nullptr;
    CalendarAccountsTab* accounts_ = nullptr;
    QTimer midnight;
};

} // namespace qor
