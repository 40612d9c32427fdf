#pragma once

// An event's own reminder lead time in its row menu: "Remind Me (3 Days Before)" over the default
// item and the fixed choices, the event's value checked. A pick only calls choose.

#include <QMenu>

#include <cstdint>
#include <functional>
#include <optional>

namespace qor {

QMenu* remindMenu(std::optional<std::int64_t> current, std::int64_t standard,
                  std::function<void(std::optional<std::int64_t>)> choose, QWidget* parent);

} // namespace qor
