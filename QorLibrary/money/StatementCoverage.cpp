/*
 * Works out which days statements cover and pairs bank lines with candidate lines of the same
 * amount. dayNumber turns a date text into a running day count, which dateRuns groups into spans
 * and matchBankLines uses to measure gaps. The pairing gives as many bank lines as possible a
 * partner of their own, moving earlier pairs when that makes room.
 */
#include "money/StatementCoverage.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace qor {

// A condition for a query that names its documents table d. It keeps documents with no page note
// starting with either phrase.
const char* const incompleteReadingFilter = "NOT EXISTS (SELECT 1 FROM pages p WHERE p.document_id = d.id AND "
                                            "(p.note LIKE 'cut off%' OR p.note LIKE 'read incompletely%'))";

namespace {

// Rounds down where plain division rounds towards zero: -7 by 2 gives -4, not -3.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

std::optional<std::int64_t> dayNumber(const std::string& text) {
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('-', start), text.size());
        std::string_view piece(text.data() + start, end - start);
        // from_chars does not accept a leading plus sign.
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (end > start && ec == std::errc() && ptr == piece.data() + piece.size() && std::abs(value) < 100000000)
            numbers.push_back(value);
        start = end + 1;
    }
    if (numbers.size() != 3 || numbers[1] < 1 || numbers[1] > 12 || numbers[0] <= 0) return std::nullopt;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. So 2024-02-28 and 2024-03-01 come out 2 days apart.
    const bool early = numbers[1] <= 2;
    const std::int64_t y = numbers[0] - (early ? 1 : 0), m = numbers[1] + (early ? 12 : 0);
    return 365 * y + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400) + floorDiv(153 * m - 457, 5) + numbers[2] - 1;
}

// The set sorts the days and drops repeats; texts that are no date are skipped. Days 1, 8 and 16
// give the runs 1 to 8 and 16 to 16, since a gap of 7 still joins.
std::vector<std::pair<std::int64_t, std::int64_t>> dateRuns(const std::vector<std::string>& texts) {
    std::set<std::int64_t> days;
    for (const std::string& text : texts)
        if (auto day = dayNumber(text)) days.insert(*day);
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (std::int64_t day : days) {
        if (!runs.empty() && day - runs.back().second <= 7)
            runs.back().second = day;
        else
            runs.emplace_back(day, day);
    }
    return runs;
}

// Returns bank-side index to candidate index. Amounts must be equal with their sign, and a bank
// line without a readable date stays unpaired.
std::map<std::size_t, std::size_t> matchBankLines(const std::vector<BankLine>& bankSide,
                                                  const std::vector<BankLine>& candidates, std::int64_t toleranceDays) {
    std::map<std::int64_t, std::vector<std::size_t>> byCents;
    for (std::size_t c = 0; c < candidates.size(); ++c) byCents[candidates[c].cents].push_back(c);
    std::vector<std::vector<std::size_t>> edges(bankSide.size());
    for (std::size_t i = 0; i < bankSide.size(); ++i) {
        const auto day = dayNumber(bankSide[i].date);
        const auto group = byCents.find(bankSide[i].cents);
        if (!day || group == byCents.end()) continue;
        std::vector<std::pair<std::int64_t, std::size_t>> gaps;
        for (std::size_t c : group->second) {
            std::optional<std::int64_t> gap;
            // The nearer of the candidate's two dates counts.
            for (const auto& text : {std::optional(candidates[c].date), candidates[c].postDate})
                if (auto other = text ? dayNumber(*text) : std::nullopt)
                    gap = std::min(gap.value_or(INT64_MAX), std::abs(*other - *day));
            if (gap && *gap <= toleranceDays) gaps.emplace_back(*gap, c);
        }
        // Nearest day first, then the lower index, so each search tries the closest candidate
        // first.
        std::sort(gaps.begin(), gaps.end());
        for (const auto& edge : gaps) edges[i].push_back(edge.second);
    }
    std::vector<std::optional<std::size_t>> holder(candidates.size());
    // Searches are iterative (a long run of equal amounts would otherwise recurse once per line)
    // and mark visited candidates with the search's number instead of clearing a set each time.
    std::vector<std::size_t> visited(candidates.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> path; // bank-side line, next edge to try
    for (std::size_t root = 0; root < bankSide.size(); ++root) {
        // Starts at 1, because 0 in visited means not yet seen.
        const std::size_t search = root + 1;
        path.assign(1, {root, 0});
        while (!path.empty()) {
            auto& [i, next] = path.back();
            if (next == edges[i].size()) {
                path.pop_back();
                continue;
            }
            const std::size_t c = edges[i][next++];
            if (visited[c] == search) continue;
            visited[c] = search;
            if (holder[c]) {
                path.emplace_back(*holder[c], 0);
                continue;
            }
            // A free candidate ends the search. Each line on the path takes the edge it last
            // tried, and next is already one past it, hence after - 1. Lines paired before keep a
            // partner, though perhaps another one.
            for (const auto& [line, after] : path) holder[edges[line][after - 1]] = line;
            break;
        }
    }
    std::map<std::size_t, std::size_t> pairs;
    for (std::size_t c = 0; c < candidates.size(); ++c)
        if (holder[c]) pairs[*holder[c]] = c;
    return pairs;
}

} // namespace qor
