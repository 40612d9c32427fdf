/*
 * Builds a menu of mutually exclusive, checkable lead times, in which an empty optional stands for
 * the default and so stays distinct from a lead time of zero days.
 */
#include "calendarpage/CalendarRemindMenu.h"

#include "calendarkit/CalendarEventsLogic.h"

#include <QActionGroup>

namespace qor {

QMenu* remindMenu(std::optional<std::int64_t> current, std::int64_t standard,
                  std::function<void(std::optional<std::int64_t>)> choose, QWidget* parent) {
    auto* menu = new QMenu(remindMenuTitle(current, standard), parent);
    auto* group = new QActionGroup(menu);
    const auto add = [&](const QString& title, std::optional<std::int64_t> value) {
        QAction* action = menu->addAction(title);
        action->setCheckable(true);
        // Optionals are compared here: an empty current checks the default item, and a value
        // missing from the fixed choices leaves nothing checked.
        action->setChecked(value == current);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [choose, value] { choose(value); });
    };
    add(remindDefaultTitle(standard), std::nullopt);
    menu->addSeparator();
    for (std::int64_t days : remindChoices) add(leadText(days), days);
    return menu;
}

} // namespace qor
