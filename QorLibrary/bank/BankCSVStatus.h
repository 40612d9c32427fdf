#pragma once

// How each line of a bank or card CSV file stands against the lines its account already holds.

#include "bank/StatementCoverage.h"

#include <vector>

namespace qor::BankCSV {

enum class Status { new_, duplicate, flipped };

// How many days apart a near match may lie.
inline constexpr std::int64_t nearMatchDays = 3;

// One status per file line, in order. Existing lines are used up in their given order: exact
// duplicates first, then the same line with the opposite sign, then (with near matches) lines of
// the same amount within 3 days inside the days both sides share.
std::vector<Status> statuses(const std::vector<BankLine>& file, const std::vector<BankLine>& existing,
                             bool nearMatches);

} // namespace qor::BankCSV
