#include "bank/StatementCoverage.h"

#include "base/CalendarDay.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace qor {

const char* const incompleteReadingFilter = "NOT EXISTS (SELECT 1 FROM pages p WHERE p.document_id = d.id AND "
                                            "(p.note LIKE 'cut off%' OR p.note LIKE 'read incompletely%'))";

std::optional<std::int64_t> dayNumber(const std::string& text) {
    const std::optional<CalendarDay> day = CalendarDay::fromIso(text);
    if (!day) return std::nullopt;
    return day->days().time_since_epoch().count();
}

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

std::map<std::size_t, std::size_t> matchBankLines(const std::vector<BankLine>& bankSide,
                                                  const std::vector<BankLine>& candidates, std::int64_t toleranceDays) {
    // With no line on one side there is nothing to pair: an import whose stored lines all matched
    // exactly then doesn't index its whole file by amount and day.
    if (bankSide.empty() || candidates.empty()) return {};
    // Each amount's candidates by the day of their date and, apart, of their post date, so that a
    // line looks only at the days within the tolerance of its own.
    struct Days {
        std::vector<std::pair<std::int64_t, std::size_t>> dated, posted;
    };
    std::map<std::int64_t, Days> byCents;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        Days& days = byCents[candidates[c].cents];
        if (auto day = dayNumber(candidates[c].date)) days.dated.emplace_back(*day, c);
        if (auto day = candidates[c].postDate ? dayNumber(*candidates[c].postDate) : std::nullopt)
            days.posted.emplace_back(*day, c);
    }
    for (auto& [cents, days] : byCents) {
        std::sort(days.dated.begin(), days.dated.end());
        std::sort(days.posted.begin(), days.posted.end());
    }
    std::vector<std::vector<std::size_t>> edges(bankSide.size());
    std::vector<std::pair<std::int64_t, std::size_t>> gaps;
    for (std::size_t i = 0; i < bankSide.size(); ++i) {
        const auto day = dayNumber(bankSide[i].date);
        const auto group = byCents.find(bankSide[i].cents);
        if (!day || group == byCents.end()) continue;
        gaps.clear();
        for (const auto* side : {&group->second.dated, &group->second.posted})
            for (auto at =
                     std::lower_bound(side->begin(), side->end(), std::pair(*day - toleranceDays, std::size_t(0)));
                 at != side->end() && at->first <= *day + toleranceDays; ++at)
                gaps.emplace_back(std::abs(at->first - *day), at->second);
        // A candidate near by both its dates counts once, by the nearer.
        std::sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) {
            return std::tie(a.second, a.first) < std::tie(b.second, b.first);
        });
        gaps.erase(
            std::unique(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a.second == b.second; }),
            gaps.end());
        std::sort(gaps.begin(), gaps.end());
        for (const auto& edge : gaps) edges[i].push_back(edge.second);
    }
    std::vector<std::optional<std::size_t>> holder(candidates.size());
    // Searches are iterative (a long run of equal amounts would otherwise recurse once per line)
    // and mark visited candidates with the search's number instead of clearing a set each time.
    std::vector<std::size_t> visited(candidates.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> path; // bank-side line, next edge to try
    for (std::size_t root = 0; root < bankSide.size(); ++root) {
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
