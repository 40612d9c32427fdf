#pragma once

// Moments on the wall clock of a named time zone, for the fetch list's tests.

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>

namespace qor::test {

inline std::unique_ptr<icu::TimeZone> zoneNamed(const char* name) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
}

// Seconds since 1970 of the wall time in the zone.
inline double wallTime(const icu::TimeZone& zone, int year, int month, int day, int hour = 12, int minute = 0) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone, status);
    calendar.clear();
    calendar.set(year, month - 1, day, hour, minute, 0);
    return calendar.getTime(status) / 1000;
}

} // namespace qor::test
