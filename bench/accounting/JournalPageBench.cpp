// The journal page at size: bench_journal_page [entries] reads the last page of 50 entries of a
// journal of that many entries (100,000 by default), newest first, through the store and through
// the same three statements stepped by hand with the sqlite3 C API on the same connection.
#include "bench/BenchMedian.h"

#include "bench/BenchLibrary.h"

#include <store/ImportStore.h>
#include <store/books/JournalStore.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Two lines an entry; every tenth entry is reversed by a later one.
void fillJournal(LibraryDatabase& database, std::int64_t entries) {
    // One transaction holds all the inserts, as a commit for each would make filling far slower.
    database.transaction([&](const SQLConnection& c) {
        const std::int64_t accounts = c.query("SELECT count(*) FROM accounts")[0][0].intValue().value_or(1);
        for (std::int64_t id = 1; id <= entries; ++id) {
            // Entry 10 reverses entry 1, 20 reverses 11 and so on: the reversed entry always has
            // the lower id and is already inserted.
            const bool reversal = id % 10 == 0;
            const std::int64_t cents = id % 9973 + 1;
            // The month is id % 12 + 1 with a leading zero below 10: id 8 gives "09", id 9 gives
            // "10". Every date is a 15th, so many entries share one.
            c.execute(
                "INSERT INTO journal_entries (id, date, memo, reverses, posted_at) VALUES (?1, ?2, 'Bench', ?3, 0)",
                {id, "2025-" + std::string(id % 12 < 9 ? "0" : "") + std::to_string(id % 12 + 1) + "-15",
                 reversal ? SQLValue(id - 9) : SQLValue::null()});
            // The first line debits and the second credits the same cents, so each entry balances.
            // Account ids are taken to run from 1 to the count.
            c.execute("INSERT INTO journal_lines VALUES (?1, 0, ?2, ?3, 0), (?1, 1, ?4, 0, ?3)",
                      {id, id % accounts + 1, cents, (id * 7 + 3) % accounts + 1});
        }
    });
}

// The id breaks ties between equal dates; without it the page's content would not be fixed. ?1 is
// the page size and ?2 the offset, also where this text is nested in the statements below.
const std::string pageIDs = "SELECT x.id FROM journal_entries x WHERE 1 ORDER BY x.date DESC, x.id DESC LIMIT ?1 "
                            "OFFSET ?2";
// Has no parameters, which step() relies on to leave it unbound.
const std::string countsSQL = "SELECT (SELECT count(*) FROM journal_entries x WHERE 1), (SELECT count(*) FROM "
                              "journal_entries)";
const std::string linesSQL = "SELECT entry_id, account_id, debit, credit FROM journal_lines\n"
                             "WHERE entry_id IN (SELECT e.id FROM journal_entries e WHERE e.id IN (" +
                             pageIDs + "))\nORDER BY entry_id, ord";
// The inner query picks the page newest first, but the rows come out oldest first. The subqueries
// run for each entry of the page: the entry that reverses it, whether it has a source, and its
// document.
const std::string entriesSQL =
    "SELECT e.id, e.date, e.memo, e.document_id, e.reverses,\n"
    "    (SELECT r.id FROM journal_entries r WHERE r.reverses = e.id),\n"
    "    EXISTS (SELECT 1 FROM ledger_sources s LEFT JOIN documents d ON d.sha256 = s.sha256\n"
    "            WHERE s.entry_id = e.id AND (s.sha256 IS NULL OR d.id IS NOT NULL))\n"
    "        OR EXISTS (SELECT 1 FROM reconciliations c WHERE c.opening_entry = e.id),\n"
    "    coalesce((SELECT d.id FROM ledger_sources s JOIN documents d ON d.sha256 = s.sha256\n"
    "              WHERE s.entry_id = e.id),\n"
    "             (SELECT d.id FROM documents d WHERE d.id = e.document_id))\n"
    "FROM journal_entries e WHERE e.id IN (" +
    pageIDs + ") ORDER BY e.date, e.id";

// Steps one statement, summing its first column; nothing is built from the rows.
std::int64_t step(sqlite3* db, const std::string& sql, std::int64_t limit, std::int64_t offset) {
    // Prepared and finalized on each call, so the raw time includes compiling the SQL.
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    // The counts statement has no parameters and ignores limit and offset; the other two have
    // both. SQLite numbers parameters from 1.
    if (sqlite3_bind_parameter_count(statement) >= 2) {
        sqlite3_bind_int64(statement, 1, limit);
        sqlite3_bind_int64(statement, 2, offset);
    }
    std::int64_t sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) sum += sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return sum;
}

// Runs the counts, the lines and the entries one after another within a single use of the
// connection.
std::int64_t rawPage(LibraryDatabase& database, std::int64_t offset) {
    return database.withConnection([&](const SQLConnection& c) {
        return step(c.pointer, countsSQL, 0, 0) + step(c.pointer, linesSQL, 50, offset) +
               step(c.pointer, entriesSQL, 50, offset);
    });
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t entries = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 100000;
    BenchLibrary library("journal");
    fillJournal(*library.database, entries);
    // Integer division finds the start of the last page: 100,000 entries give 99,950 and 101 give
    // 100. The - 1 keeps an exact multiple from landing on an empty page: 100 gives 50, not 100.
    const std::int64_t offset = (entries - 1) / 50 * 50;
    std::vector<double> store, raw;
    // Collects something from each result and is printed at the end, so that the measured work has
    // a visible use.
    std::int64_t sink = 0;
    // 21 runs with the first left out leave 20 in each median.
    for (int run = 0; run < 21; ++run) {
        auto start = Clock::now();
        sink +=
            static_cast<std::int64_t>(library.store->journal().journalPage(std::nullopt, 50, offset).entries.size());
        const double storeRun = millisecondsSince(start);
        start = Clock::now();
        sink += rawPage(*library.database, offset);
        const double rawRun = millisecondsSince(start);
        if (run == 0) continue; // the first run warms the page cache for both
        store.push_back(storeRun);
        raw.push_back(rawRun);
    }
    std::cout << "journal last page at " << entries << " entries: store " << median(store) << " ms, sqlite3 C API "
              << median(raw) << " ms, ratio " << median(store) / median(raw) << " (" << sink % 10 << ")\n";
    return 0;
}
