#include "library/LibraryMatches.h"

#include <algorithm>
#include <iterator>

namespace qor {
namespace {

struct Ranked {
    LibraryMatches::Row row;
    RowRank rank;
};

// The search's order; rows ranked and listed alike keep the order they had.
bool before(const Ranked& a, const Ranked& b) {
    if (ranksBefore(a.rank, b.rank)) return true;
    if (ranksBefore(b.rank, a.rank)) return false;
    return listedBefore(*a.row, *b.row);
}

} // namespace

LibraryMatches LibraryMatches::of(std::shared_ptr<const RowSearch> search, const std::vector<Row>& listed) {
    std::vector<const LibraryRow*> rows;
    rows.reserve(listed.size());
    for (const Row& row : listed) rows.push_back(row.get());
    const RowSearch::Kept kept = search->keep(rows);
    std::vector<Row> matched;
    matched.reserve(kept.positions.size());
    for (std::size_t at : kept.positions) matched.push_back(listed[at]);
    return {std::move(search), std::make_shared<const LibraryRowList>(std::move(matched)), kept.ranks, kept.strict};
}

std::optional<LibraryMatches> LibraryMatches::patched(const std::set<std::int64_t>& rechecked,
                                                      const std::vector<Row>& now,
                                                      std::shared_ptr<const RowSearch> reread) const {
    const RowSearch& by = reread ? *reread : *search;
    std::vector<Ranked> stay;
    stay.reserve(rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const Row& row = rows->shared()[i];
        if (rechecked.count(row->id)) continue;
        stay.push_back({row, {ranks[i].fieldMatches, reread ? by.score(row->id) : ranks[i].score}});
    }
    std::vector<std::pair<Ranked, RowSearch::Test>> tested;
    tested.reserve(now.size());
    for (const Row& row : now) {
        const RowSearch::Test test = by.test(*row);
        tested.push_back({{row, test.rank}, test});
    }
    // The rows kept before, and the others, match the strict pass as they did: only a rechecked row
    // can make the loose matches strict, and the strict ones are the rows it keeps alone.
    bool strictNow =
        strict || std::any_of(tested.begin(), tested.end(), [](const auto& row) { return row.second.strict; });
    if (!strict && strictNow) stay.clear();
    std::vector<Ranked> come;
    for (auto& [row, test] : tested)
        if (strictNow ? test.strict : test.loose) come.push_back(std::move(row));
    if (strict && stay.empty() && come.empty()) {
        // Of one word, a row the loose pass keeps the strict one keeps too: it keeps none either.
        if (by.words().size() > 1) return std::nullopt;
        strictNow = false;
    }
    // New scores may move the rows that stay; those already in order are not sorted again.
    if (reread && !std::is_sorted(stay.begin(), stay.end(), before)) std::stable_sort(stay.begin(), stay.end(), before);
    std::stable_sort(come.begin(), come.end(), before);
    std::vector<Ranked> merged;
    merged.reserve(stay.size() + come.size());
    // A row that comes goes after the rows that stay and rank and list alike.
    std::merge(std::make_move_iterator(stay.begin()), std::make_move_iterator(stay.end()),
               std::make_move_iterator(come.begin()), std::make_move_iterator(come.end()), std::back_inserter(merged),
               before);
    LibraryMatches next{reread ? std::move(reread) : search, nullptr, {}, strictNow};
    std::vector<Row> matched;
    matched.reserve(merged.size());
    next.ranks.reserve(merged.size());
    for (Ranked& row : merged) {
        matched.push_back(std::move(row.row));
        next.ranks.push_back(row.rank);
    }
    next.rows = std::make_shared<const LibraryRowList>(std::move(matched));
    return next;
}

} // namespace qor
