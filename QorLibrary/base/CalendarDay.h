#pragma once

// A day of the calendar, without a time of day or a zone: a document's date, a bank line's day, a
// ledger entry's day. The library keeps days as "yyyy-MM-dd" texts; code that orders days, counts
// between them or steps through them does it on this type, so that a text that is no day is
// refused where it is read rather than compared as text.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

class CalendarDay {
public:
    // Years of four digits that no reading takes for a two-digit year: "0024-01-02" would be read
    // back as 2024.
    static constexpr int firstYear = 100;
    static constexpr int lastYear = 9999;

    // The day, or none for a date the calendar lacks or a year outside firstYear to lastYear.
    static std::optional<CalendarDay> of(int year, int month, int day);
    static std::optional<CalendarDay> of(std::chrono::sys_days days);
    // The day of a stored "yyyy-MM-dd" text: exactly that form, and a real day.
    static std::optional<CalendarDay> fromIso(std::string_view text);

    int year() const;
    int month() const;
    int day() const;
    std::chrono::sys_days days() const { return days_; }
    // "yyyy-MM-dd", the form fromIso reads.
    std::string iso() const;

    // The day count days later (earlier when negative); none past the years a day may have.
    std::optional<CalendarDay> plusDays(std::int64_t count) const;
    // Whole days from this day to the other, negative when the other is earlier.
    std::int64_t daysUntil(CalendarDay other) const { return (other.days_ - days_).count(); }

    friend bool operator==(CalendarDay, CalendarDay) = default;
    friend std::strong_ordering operator<=>(CalendarDay a, CalendarDay b) { return a.days_ <=> b.days_; }

private:
    explicit CalendarDay(std::chrono::sys_days days) : days_(days) {}

    std::chrono::sys_days days_;
};

} // namespace qor
