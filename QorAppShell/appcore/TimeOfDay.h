#pragma once

// A time of day as the computer writes it (its LC_TIME), to the minute: some locales' short
// format carries seconds, which no time the pages show needs.

#include <QString>

class QTime;

namespace qor {

// The system locale's short time format without its seconds ("h:mm AP", "HH:mm").
QString minuteTimeFormat();
QString timeOfDayText(const QTime& time);

} // namespace qor
