#pragma once

// The rows that match the library list's search, in the search's order, with the rank of each and
// the search they were matched by: enough to test a commit's rows and put them in their places
// among the matches without reading the library again.

#include "library/LibraryRowList.h"

#include <store/documents/RowSearch.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qor {

struct LibraryMatches {
    using Row = LibraryRowList::Row;

    std::shared_ptr<const RowSearch> search;
    std::shared_ptr<const LibraryRowList> rows;
    std::vector<RowRank> ranks; // one a row
    bool strict = true;         // the strict pass kept them; the loose pass keeps rows only when it kept none

    // The matches among every row of the library, listed in the store's order.
    static LibraryMatches of(std::shared_ptr<const RowSearch> search, const std::vector<Row>& listed);

    // What a commit's rows made of the matches: the matches now, the rows that left them and those
    // that came, unless the rows that stayed moved among themselves.
    struct Patch;
    // The matches once the documents rechecked read as now has them (one without a row has left the
    // library), when reread is the search read again after the full-text index changed. The other
    // rows match as they did: their fields are as they were, and so are their hits unless rechecked.
    // None when no row is left that the strict pass keeps of a search of several words: only every
    // row can tell which the loose pass keeps then.
    std::optional<Patch> patched(const std::set<std::int64_t>& rechecked, const std::vector<Row>& now,
                                 std::shared_ptr<const RowSearch> reread = nullptr) const;

private:
    std::optional<Patch> finished(Patch patch, LibraryRowList matched, std::vector<RowRank> placed, bool strictNow,
                                  const RowSearch& by, std::shared_ptr<const RowSearch> searched) const;
};

struct LibraryMatches::Patch {
    LibraryMatches matches;
    std::vector<const LibraryRow*> left; // rows of the matches before, which still hold them
    std::vector<Row> came;               // the rechecked rows among the matches now
    bool reordered = false;              // the rows that stayed moved: left and came don't tell it all
};

} // namespace qor
