#pragma once

// The few small helpers the Accounts tab's views share.

#include "calendarkit/CalendarEventsLogic.h"

#include <theme/Theme.h>

#include <QColor>
#include <optional>
#include <string>

namespace qor {

inline QString qtext(const std::optional<std::string>& text) { return text ? qtext(*text) : QString(); }
// Secondary text, read from the theme at each call so that it follows the appearance.
inline QColor mutedInk() { return Theme::mutedForeground(); }

} // namespace qor
