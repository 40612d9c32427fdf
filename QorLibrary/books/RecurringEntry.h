#pragma once

// Templates of journal entries that fall due weekly, monthly, quarterly or yearly.

#include "books/JournalEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

enum class RecurringFrequency { weekly, monthly, quarterly, yearly };

std::string rawValue(RecurringFrequency frequency);
// Any other text reads as monthly.
RecurringFrequency recurringFrequency(const std::string& rawValue);
// "Weekly", "Monthly" ...
std::string title(RecurringFrequency frequency);

struct RecurringEntry {
    std::int64_t id = 0; // 0 until saved
    std::string name;    // also the memo of every entry it posts
    RecurringFrequency frequency = RecurringFrequency::monthly;
    std::string start;
    std::optional<std::string> end; // inclusive
    std::vector<JournalLine> lines;
    bool active = true;
    std::int64_t runs = 0; // posted or skipped; the next run is run number `runs`
    bool operator==(const RecurringEntry&) const = default;

    // The day of run n counted from the start, never from the previous run: month ends clamp
    // to the target month's last day. None after the end or for an unreadable start.
    std::optional<std::string> runDate(std::int64_t n) const;
    std::vector<std::string> dueDates(const std::string& through, std::int64_t limit) const;
    std::optional<std::string> nextDate() const { return runDate(runs); }
    std::optional<std::string> lastDate() const { return runs > 0 ? runDate(runs - 1) : std::nullopt; }
};

struct RecurringRun {
    RecurringEntry entry;
    std::string date;
    std::string id() const { return std::to_string(entry.id) + "|" + date; }
    bool operator==(const RecurringRun&) const = default;
};

// "account:debit:credit" joined by ";"; reading drops pieces that are not three integers.
std::string linesText(const std::vector<JournalLine>& lines);
std::vector<JournalLine> linesFromText(const std::string& text);

} // namespace qor
