// The journal page's read: one page of entries, newest first, with its counts.

#include "store/books/BookStore.h"

#include <algorithm>

namespace qor {

namespace {

std::string reversedCondition(std::optional<bool> reversed) {
    if (!reversed) return "1";
    return std::string(*reversed ? "" : "NOT ") + "EXISTS (SELECT 1 FROM journal_entries r WHERE r.reverses = x.id)";
}

} // namespace

JournalPage BookStore::journalPage(std::optional<bool> reversed, std::int64_t limit, std::int64_t offset) {
    const std::string filter = reversedCondition(reversed);
    return core_.database().withConnection([&](const SQLConnection& c) {
        JournalPage page;
        const SQLRows counts = c.query("SELECT (SELECT count(*) FROM journal_entries x WHERE " + filter +
                                       "), (SELECT count(*) FROM journal_entries)");
        page.matching = counts[0][0].intValue().value_or(0);
        page.all = counts[0][1].intValue().value_or(0);
        limit = std::max<std::int64_t>(limit, 0);
        offset = std::max<std::int64_t>(offset, 0);
        // An offset steps over every entry before it, so a page past the middle is counted from the
        // oldest end instead: the last pages cost as little as the first.
        const std::int64_t fromOldest = page.matching - offset - limit;
        const bool oldestEnd = offset > page.matching / 2;
        const std::string order = oldestEnd ? " ORDER BY x.date, x.id" : " ORDER BY x.date DESC, x.id DESC";
        const std::vector<SQLValue> slice =
            oldestEnd ? std::vector<SQLValue>{std::max<std::int64_t>(limit + std::min<std::int64_t>(fromOldest, 0), 0),
                                              std::max<std::int64_t>(fromOldest, 0)}
                      : std::vector<SQLValue>{limit, offset};
        page.entries = readJournalEntries(
            "e.id IN (SELECT x.id FROM journal_entries x WHERE " + filter + order + " LIMIT ?1 OFFSET ?2)", slice, c);
        std::reverse(page.entries.begin(), page.entries.end());
        return page;
    });
}

} // namespace qor
