#include "appcore/StoredDate.h"

#include <base/DayReading.h>

namespace qor {

QDate qDate(CalendarDay day) { return QDate(day.year(), day.month(), day.day()); }

QDate storedDate(std::string_view text) {
    const auto day = DayReading::stored(text);
    return day ? qDate(*day) : QDate();
}

QDate storedDate(const QString& text) {
    // A stored day is ten ASCII characters; anything longer is no day, and is not converted.
    if (text.size() != 10) return QDate();
    return storedDate(text.toStdString());
}

} // namespace qor
