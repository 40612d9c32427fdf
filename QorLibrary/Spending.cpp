/*
 * Counts days between two date texts by parsing each strictly into a calendar day and subtracting.
 */
#include "Spending.h"

#include <chrono>

namespace qor::Spending {

namespace {

std::optional<std::chrono::sys_days> day(const std::optional<std::string>& text)
{
    if (!text || text->size() != 10 || (*text)[4] != '-' || (*text)[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < lengths[p]; ++i) {
            char c = (*text)[static_cast<std::size_t>(starts[p] + i)];
            if (c < '0' || c > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    std::chrono::year_month_day ymd{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                                    std::chrono::day{static_cast<unsigned>(parts[2])}};
    // Digits alone are not enough: 2024-02-29 passes, but 2023-02-29 is no real day and gives
    // nothing.
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days{ymd};
}

}

std::optional<long> daysBetween(const std::optional<std::string>& from, const std::optional<std::string>& to)
{
    auto a = day(from), b = day(to);
    if (!a || !b) return std::nullopt;
    // From 2024-02-28 to 2024-03-01 is 2, as the leap day counts; the result is negative when the
    // second day is earlier.
    return static_cast<long>((*b - *a).count());
}

}
