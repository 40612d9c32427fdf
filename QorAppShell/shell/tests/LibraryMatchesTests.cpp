// The list's search matches with a commit's rows put in: the same rows, ranks and order as the
// matches made afresh over every row after the commit, or a whole read where only that can tell.

#include "library/LibraryMatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace qor {
namespace {

// Runs a table of commits against one small library and compares two ways of getting its matches.
// Library stands in for the store: it lists its rows in order and builds a RowSearch from its
// words, text hits and scores. The test makes matches from the rows before a commit, patches them
// with the rows to be checked again, and makes them afresh from the rows after it. Both results
// are turned into text, so rows, ranks, order and strictness are compared at once. Where the patch
// reports no reordering, its left and came rows must also account for the change.
LibraryRow row(std::int64_t id, std::string name, std::optional<std::string> day, double added) {
    LibraryRow r;
    r.id = id;
    r.name = std::move(name);
    r.date = std::move(day);
    r.addedAt = added;
    return r;
}

// Rows, the words each document's text holds, and each document's best score.
struct Library {
    // The order here decides ties only, as listed() sorts stably by listedBefore.
    std::vector<LibraryRow> rows;
    std::map<std::string, std::set<std::int64_t>> text;
    std::map<std::int64_t, double> scores;
    std::uint64_t commits = 1; // to the full-text index

    // Blanks give a default RowSearch. Otherwise a first RowSearch without hits serves only to
    // split the query into words, and the second takes one set of ids for each word, in the words'
    // order. A word that no text holds still adds an empty set, or the sets after it would belong
    // to the wrong words.
    RowSearch search(const std::string& typed) const {
        const std::string query = RowSearch::trimmed(typed);
        if (query.empty()) return {};
        RowSearch words(query, {}, {});
        std::vector<std::set<std::int64_t>> hits;
        for (const std::string& word : words.words())
            hits.push_back(text.count(word) ? text.at(word) : std::set<std::int64_t>());
        return RowSearch(query, hits, scores, commits);
    }
    // In the store's order.
    std::vector<LibraryMatches::Row> listed() const {
        // Every call copies the rows into new objects, so the same document has another address in
        // each list. The test's pointer comparisons depend on that.
        std::vector<LibraryMatches::Row> shared;
        for (const LibraryRow& r : rows) shared.push_back(std::make_shared<const LibraryRow>(r));
        std::stable_sort(shared.begin(), shared.end(),
                         [](const auto& a, const auto& b) { return listedBefore(*a, *b); });
        return shared;
    }
    // The id must be among the rows, as the search's result is dereferenced without a check.
    LibraryRow& named(std::int64_t id) {
        return *std::find_if(rows.begin(), rows.end(), [id](const LibraryRow& r) { return r.id == id; });
    }
};

// ranks runs parallel to rows, so ranks[i] belongs to the row at i. A score is printed with six
// decimals, and smaller differences don't show.
std::string described(const LibraryMatches& matches) {
    std::string text = matches.strict ? "strict:" : "loose:";
    for (std::size_t i = 0; i < matches.rows->size(); ++i)
        text += " " + std::to_string((*matches.rows)[i].id) + "(" + std::to_string(matches.ranks[i].fieldMatches) +
                "," + std::to_string(matches.ranks[i].score) + ")";
    return text;
}

TEST(LibraryMatchesTest, ACommitsRowsGoWhereMatchingEveryRowAgainPutsThem) {
    // For "water", rows 1 and 2 match by name, rows 3 and 4 by text alone, and row 5 not at all.
    const Library start{{row(1, "Water bill.pdf", "2026-03-01", 1), row(2, "Gas and water.pdf", "2026-02-01", 2),
                         row(3, "Rent.pdf", "2026-01-01", 3), row(4, "Notes.pdf", std::nullopt, 4),
                         row(5, "Gas.pdf", std::nullopt, 5)},
                        {{"water", {3, 4}}},
                        {{3, -2.0}, {4, -1.0}}};
    const struct {
        const char* change;
        const char* query;
        std::function<void(Library&)> commit;
        // The ids the commit itself names. Rows whose text hits alone changed are left out here,
        // and must come from hitsChangedSince.
        std::set<std::int64_t> named;
        bool indexed;       // the full-text index changed too
        bool whole = false; // only every row can tell the matches
    } cases[] = {
        {"a new row that matches by its name",
         "water",
         [](Library& l) { l.rows.push_back(row(6, "Water again.pdf", "2026-02-15", 6)); },
         {6},
         false},
        {"a new row that matches nothing",
         "water",
         [](Library& l) { l.rows.push_back(row(6, "Tax.pdf", "2026-02-15", 6)); },
         {6},
         false},
        {"a new row that matches by its text, scoring best",
         "water",
         [](Library& l) {
             l.rows.push_back(row(6, "Scan.pdf", std::nullopt, 6));
             l.text["water"].insert(6);
             // Lower is better: -5 goes ahead of the -2 and -1 of rows 3 and 4.
             l.scores[6] = -5.0;
         },
         {6},
         true},
        {"a row renamed out of the matches", "water", [](Library& l) { l.named(1).name = "Bill.pdf"; }, {1}, false},
        {"a row whose issuer takes it to the top",
         "water rent",
         [](Library& l) { l.named(3).issuer = "Water Rent Co"; },
         {3},
         false},
        {"a row dated anew, which moves it", "water", [](Library& l) { l.named(1).date = "2025-12-01"; }, {1}, false},
        {"a deleted row", "water", [](Library& l) { l.rows.erase(l.rows.begin()); }, {1}, false},
        {"new scores that reorder the rows staying",
         "water",
         [](Library& l) {
             // The text hits stay as they were while row 4 takes the lower score from row 3.
             l.scores = {{3, -1.0}, {4, -3.0}};
         },
         {},
         true},
        {"a row's text that went, the row unnamed",
         "water",
         [](Library& l) {
             // Row 3 is called Rent.pdf, so without its text nothing in it matches "water". No id
             // is named, which leaves the changed hits as the only sign of it.
             l.text["water"].erase(3);
             l.scores.erase(3);
         },
         {},
         true},
        {"a loose match that stays loose",
         "water power",
         [](Library& l) { l.rows.push_back(row(6, "Power meter.pdf", "2026-04-01", 6)); },
         {6},
         false},
        {"loose matches that turn strict, one row holding every word",
         "water power",
         [](Library& l) { l.named(5).name = "Water and power.pdf"; },
         {5},
         false},
        {"the last match of one word gone",
         "water",
         [](Library& l) {
             // Rows 1 and 2 lose their names' match and rows 3 and 4 their text's, so the list of
             // matches ends up empty.
             for (std::int64_t id : {1, 2}) l.named(id).name = "Paid.pdf";
             l.text["water"].clear();
         },
         {1, 2},
         true},
        {"the last strict match of two words gone, the loose ones unknown",
         "water rent",
         [](Library& l) { l.named(3).name = "Lease.pdf"; },
         {3},
         false,
         true},
        {"blanks, which every row matches",
         "  ",
         [](Library& l) { l.rows.push_back(row(6, "Any.pdf", "2026-02-15", 6)); },
         {6},
         false},
    };
    for (const auto& c : cases) {
        const Library& before = start;
        // A copy for each case, so that no commit carries over into the next.
        Library after = start;
        c.commit(after);
        // Counted before the search is built, since RowSearch is given the count.
        if (c.indexed) ++after.commits;
        const auto was = std::make_shared<const RowSearch>(before.search(c.query));
        const auto now = std::make_shared<const RowSearch>(after.search(c.query));
        const LibraryMatches held = LibraryMatches::of(was, before.listed());
        // A deleted row's id stays in this set but finds no row in read, which is how the patch
        // can tell that it went.
        std::set<std::int64_t> rechecked = c.named;
        if (c.indexed)
            for (std::int64_t id : now->hitsChangedSince(*was)) rechecked.insert(id);
        std::vector<LibraryMatches::Row> read;
        for (const LibraryMatches::Row& r : after.listed())
            if (rechecked.count(r->id)) read.push_back(r);
        const auto patched = held.patched(rechecked, read, c.indexed ? now : nullptr);
        const LibraryMatches afresh = LibraryMatches::of(now, after.listed());
        // For "water rent" only row 3 holds both words, so the matches held are that row alone.
        // Once it is renamed to Lease.pdf, rows matching one word would do, but rows 1, 2 and 4
        // are neither held nor read. The message dereferences patched only when the expectation
        // fails, that is, when there is a value.
        if (c.whole) {
            EXPECT_FALSE(patched) << c.change << ": " << described(patched->matches);
            continue;
        }
        ASSERT_TRUE(patched) << c.change << ": asked for a whole read";
        EXPECT_EQ(described(patched->matches), described(afresh)) << c.change << ", held " << described(held);
        // Compares the pointers: without an index change the patch gets no new search and must
        // keep the one it had.
        EXPECT_EQ(patched->matches.search, c.indexed ? now : was) << c.change;
        // The rows that left and came, which the list shown follows, make the matches now of those before.
        if (patched->reordered) continue;
        // Compared by address, so a row that stayed must still be the very object held before, not
        // an equal copy. Erasing a left row must remove exactly one entry, which shows that it was
        // among the matches held.
        std::multiset<const LibraryRow*> rows;
        for (const LibraryMatches::Row& r : held.rows->shared()) rows.insert(r.get());
        for (const LibraryRow* r : patched->left) EXPECT_EQ(rows.erase(r), 1u) << c.change;
        for (const LibraryMatches::Row& r : patched->came) rows.insert(r.get());
        std::multiset<const LibraryRow*> matched;
        for (const LibraryMatches::Row& r : patched->matches.rows->shared()) matched.insert(r.get());
        EXPECT_EQ(rows, matched) << c.change;
    }
}

} // namespace
} // namespace qor
