/*
 * Builds the popup menu for one calendar event, and the priority submenu that can also stand
 * alone. The event's status, amount, recurrence and manual flag decide which items appear, and a
 * click runs the matching std::function from CalendarEventActions. What an action then does is up
 * to the caller that filled in that struct.
 */
#include "calendarpage/CalendarEventMenu.h"

#include "appearance/Symbols.h"
#include "calendarpage/CalendarRemindMenu.h"

namespace qor {

// A current of none checks no item, since an empty optional equals no number; 2 checks the second.
// The callback is copied into each connection because the parameter is gone by the time of a
// click.
QMenu* priorityMenu(std::optional<std::int64_t> current, std::function<void(std::optional<std::int64_t>)> choose,
                    QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("Priority"), parent);
    for (std::int64_t priority = 1; priority <= 4; ++priority) {
        QAction* action = menu->addAction(priorityMenuTitle(priority));
        if (current == priority) action->setIcon(symbolIcon(QStringLiteral("checkmark")));
        QObject::connect(action, &QAction::triggered, menu, [choose, priority] { choose(priority); });
    }
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("No Priority")), &QAction::triggered, menu,
                     [choose] { choose(std::nullopt); });
    return menu;
}

// The action behind each offered item must be set, as calling an empty std::function throws
// std::bad_function_call; correct alone is tested first.
QMenu* eventMenu(const CalendarEvent& event, const CalendarEventActions& actions, std::int64_t standardLeadDays,
                 const QDateTime& now, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const auto add = [menu](QMenu* into, const QString& title, std::function<void()> run) {
        QAction* action = into->addAction(title);
        QObject::connect(action, &QAction::triggered, menu, [run = std::move(run)] { run(); });
        return action;
    };
    const EventStatus status = event.status();
    // A pending event gets Mark Completed and Dismiss. A completed one gets Dismiss and, with an
    // amount, Mark Unpaid, else Reopen; both titles send pending.
    if (!event.isOpen())
        add(menu,
            status == EventStatus::completed && event.cents ? QStringLiteral("Mark Unpaid") : QStringLiteral("Reopen"),
            [actions] { actions.setStatus(EventStatus::pending); });
    if (status != EventStatus::completed)
        add(menu, QStringLiteral("Mark Completed"), [actions] { actions.setStatus(EventStatus::completed); });
    if (status != EventStatus::dismissed)
        add(menu, QStringLiteral("Dismiss"), [actions] { actions.setStatus(EventStatus::dismissed); });
    if (event.isOpen()) {
        QMenu* snooze = menu->addMenu(QStringLiteral("Snooze"));
        for (const CalendarDayChoice& choice : snoozeChoices(now))
            add(snooze, choice.title(), [actions, day = choice.day] { actions.snooze(day); });
        QMenu* reschedule = menu->addMenu(QStringLiteral("Reschedule"));
        for (const CalendarDayChoice& choice : rescheduleChoices(now))
            add(reschedule, choice.title(), [actions, day = choice.day] { actions.move(day); });
        reschedule->addSeparator();
        add(reschedule, QStringLiteral("Pick a Date\u2026"), actions.pickDate);
    }
    menu->addSeparator();
    add(menu, QStringLiteral("Copy Title"), actions.copyTitle);
    if (event.cents) add(menu, QStringLiteral("Copy Amount"), actions.copyAmount);
    menu->addSeparator();
    add(menu, event.recurrence ? QStringLiteral("Edit Recurrence") : QStringLiteral("Make Recurring"), actions.repeat)
        ->setIcon(symbolIcon(QStringLiteral("repeat")));
    // QMenu::addMenu() takes no ownership of a menu passed in, so menu is given as parent and
    // frees both submenus with itself.
    menu->addMenu(priorityMenu(event.priority, actions.setPriority, menu));
    menu->addMenu(remindMenu(event.remindDays, standardLeadDays, actions.setRemindDays, menu));
    // If no item follows, this separator ends the menu, where QMenu hides it by default.
    menu->addSeparator();
    if (event.isManual()) {
        add(menu, QStringLiteral("Edit\u2026"), actions.edit);
        add(menu, QStringLiteral("Delete\u2026"), actions.remove);
    } else if (actions.correct) {
        add(menu, QStringLiteral("Correct\u2026"), actions.correct)
            ->setToolTip(QStringLiteral("Correct the total, payee or date the AI read"));
        // QMenu shows no action tooltips unless told to.
        menu->setToolTipsVisible(true);
    }
    return menu;
}

} // namespace qor
