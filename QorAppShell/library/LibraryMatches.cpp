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
bool rankedBefore(const RowRank& a, const LibraryRow& rowA, const RowRank& b, const LibraryRow& rowB) {
    if (ranksBefore(a, b)) return true;
    if (ranksBefore(b, a)) return false;
    return listedBefore(rowA, rowB);
}

bool before(const Ranked& a, const Ranked& b) { return rankedBefore(a.rank, *a.row, b.rank, *b.row); }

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

std::optional<LibraryMatches::Patch> LibraryMatches::patched(const std::set<std::int64_t>& rechecked,
                                                             const std::vector<Row>& now,
                                                             std::shared_ptr<const RowSearch> reread) const {
    const RowSearch& by = reread ? *reread : *search;
    const RowIDs retested(rechecked);
    std::vector<std::pair<Ranked, RowSearch::Test>> tested;
    tested.reserve(now.size());
    for (const Row& row : now) {
        const RowSearch::Test test = by.test(*row);
        tested.push_back({{row, test.rank}, test});
    }
    // The rows kept before, and the others, match the strict pass as they did: only a rechecked row
    // can make the loose matches strict, and the strict ones are then the rechecked rows it keeps.
    bool strictNow =
        strict || std::any_of(tested.begin(), tested.end(), [](const auto& row) { return row.second.strict; });
    const bool restarted = !strict && strictNow;
    Patch patch;
    std::vector<Ranked> come;
    for (auto& [row, test] : tested)
        if (strictNow ? test.strict : test.loose) come.push_back(std::move(row));
    for (const Ranked& row : come) patch.came.push_back(row.row);
    std::stable_sort(come.begin(), come.end(), before);
    if (restarted || (reread && reread->scoredAt() != search->scoredAt())) {
        std::vector<Row> matched;
        std::vector<RowRank> placed;
        matched.reserve(rows->size() + come.size());
        placed.reserve(rows->size() + come.size());
        auto next = come.begin();
        // A row that comes goes after the rows that stay and rank and list alike.
        const auto stay = [&](const Row& row, const RowRank& rank) {
            for (; next != come.end() && rankedBefore(next->rank, *next->row, rank, *row); ++next) {
                matched.push_back(std::move(next->row));
                placed.push_back(next->rank);
            }
            matched.push_back(row);
            placed.push_back(rank);
        };
        if (restarted) {
            patch.reordered = true;
        } else {
            // New scores may move the rows that stay; those still in order are not sorted again.
            std::vector<Ranked> staying;
            staying.reserve(rows->size());
            rows->each([&](const Row& row, std::int64_t id, std::size_t at) {
                if (retested.contains(id))
                    patch.left.push_back(row.get());
                else
                    staying.push_back({row, {ranks[at].fieldMatches, by.score(id)}});
            });
            if (!std::is_sorted(staying.begin(), staying.end(), before)) {
                std::stable_sort(staying.begin(), staying.end(), before);
                patch.reordered = true;
            }
            for (const Ranked& row : staying) stay(row.row, row.rank);
        }
        for (; next != come.end(); ++next) {
            matched.push_back(std::move(next->row));
            placed.push_back(next->rank);
        }
        return finished(std::move(patch), LibraryRowList(std::move(matched)), std::move(placed), strictNow, by,
                        reread ? std::move(reread) : search);
    }
    // The rows that stay keep their places and their objects: the rows that leave go, and each that
    // comes goes where the search's order puts it, after the rows that rank and list alike. The
    // matches are in that order, so its place is found by halves.
    LibraryRowList::Edit edit(*rows);
    std::vector<RowRank> placed = ranks;
    std::vector<std::size_t> leaving;
    rows->each([&](const Row& row, std::int64_t id, std::size_t at) {
        if (!retested.contains(id)) return;
        patch.left.push_back(row.get());
        leaving.push_back(at);
    });
    for (auto at = leaving.rbegin(); at != leaving.rend(); ++at) {
        edit.erase(*at);
        placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    std::size_t from = 0;
    for (Ranked& row : come) {
        std::size_t low = from;
        std::size_t high = edit.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (rankedBefore(row.rank, *row.row, placed[middle], *edit.row(middle)))
                high = middle;
            else
                low = middle + 1;
        }
        edit.insert(low, std::move(row.row));
        placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(low), row.rank);
        from = low + 1;
    }
    return finished(std::move(patch), std::move(edit).done(), std::move(placed), strictNow, by,
                    reread ? std::move(reread) : search);
}

std::optional<LibraryMatches::Patch> LibraryMatches::finished(Patch patch, LibraryRowList matched,
                                                              std::vector<RowRank> placed, bool strictNow,
                                                              const RowSearch& by,
                                                              std::shared_ptr<const RowSearch> searched) const {
    if (strict && matched.empty()) {
        // Of one word, a row the loose pass keeps the strict one keeps too: it keeps none either.
        if (by.words().size() > 1) return std::nullopt;
        strictNow = false;
    }
    patch.matches = {std::move(searched), std::make_shared<const LibraryRowList>(std::move(matched)), std::move(placed),
                     strictNow};
    return patch;
}

} // namespace qor
