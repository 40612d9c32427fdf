#pragma once

// The pages' dates of the library's calendar days: the date controls and the locale's formats take
// a QDate, the library keeps "yyyy-MM-dd" days.

#include <base/CalendarDay.h>

#include <QDate>
#include <QString>

#include <string_view>

namespace qor {

QDate qDate(CalendarDay day);
// The date a stored "yyyy-MM-dd" day names; an invalid date for any other text.
QDate storedDate(std::string_view text);
QDate storedDate(const QString& text);

} // namespace qor
