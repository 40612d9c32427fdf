#pragma once

// What tests of the library list compare: the rows a model shows with its menus' counts, whether its
// whole list is the one the store reads now, and which of its rows are still the objects read before.

#include "library/ImportQueueModel.h"

#include <store/ImportStore.h>
#include <store/documents/LibraryRowStore.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

// The names of the rows shown, then the menus' counts.
inline std::vector<std::string> shownRows(const ImportQueueModel& model) {
    std::vector<std::string> rows;
    for (const LibraryRow& row : model.rows()) rows.push_back(row.name);
    rows.push_back(std::to_string(model.duplicateCount()) + " copies, " + std::to_string(model.missingDateCount()) +
                   " undated, " + std::to_string(model.kinds().size()) + " kinds");
    return rows;
}

// The model's whole list is every row the store reads now, as it reads them.
inline bool holdsStoredRows(ImportStore& store, const ImportQueueModel& model) {
    std::map<std::int64_t, LibraryRow> stored;
    for (const LibraryRow& row : store.rows().libraryRows()) stored.emplace(row.id, row);
    if (stored.size() != model.wholeRows().size()) return false;
    for (const LibraryRow& row : model.wholeRows())
        if (!stored.count(row.id) || !(stored.at(row.id) == row)) return false;
    return true;
}

// Of the rows of the whole list before that are still there and not among the touched documents:
// how many there are, and how many of them are the same objects now.
inline std::pair<std::size_t, std::size_t> rowsKept(const std::vector<LibraryRowList::Row>& before,
                                                    const ImportQueueModel& model,
                                                    const std::set<std::int64_t>& touched = {}) {
    std::map<std::int64_t, const LibraryRow*> was;
    for (const LibraryRowList::Row& row : before) was.emplace(row->id, row.get());
    std::size_t kept = 0, same = 0;
    for (const LibraryRowList::Row& row : model.wholeRows().shared()) {
        const auto found = was.find(row->id);
        if (found == was.end() || touched.count(row->id)) continue;
        ++kept;
        same += row.get() == found->second ? 1 : 0;
    }
    return {kept, same};
}

} // namespace qor::test
