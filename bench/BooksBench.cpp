// The bookkeeping store at size:
//   bench_books posting [bank lines]  the posting run over that many categorised bank lines (50,000
//                                     by default) and a statement of 5,000 transactions, first and
//                                     again unchanged, with the longest wait of another store call
//   bench_books trial [lines]         the trial balance over that many journal lines (200,000 by
//                                     default), against the same statement stepped through the
//                                     sqlite3 C API on the same connection
#include "bench/CoverageData.h"

#include "bench/BenchLibrary.h"

#include <books/AccountBalancesSQL.h>
#include <store/ImportStore.h>
#include <store/books/BookStore.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void fillMovements(LibraryDatabase& database, const bench::CoverageData& data) {
    database.transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at)\n"
                  "VALUES (1, 'statement', 'statement.pdf', 1, 'saved', 0, 0)");
        c.execute("INSERT INTO cards (document_id, type, date, issuer, title, summary, key_numbers, seconds, "
                  "account_number) VALUES (1, 'card_statement', '2025-12-31', 'Chase', '', '', '[]', 0, '1234')");
        const std::int64_t card = c.query("SELECT id FROM accounts WHERE code = '2100'")[0][0].intValue().value_or(0);
        c.execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, ?2)",
                  {"chase \xE2\x80\xA2\xE2\x80\xA2"
                   "1234",
                   card});
        for (std::size_t i = 0; i < data.statement.size(); ++i)
            c.execute(
                "INSERT INTO transactions (document_id, ord, date, merchant, cents, kind) "
                "VALUES (1, ?1, ?2, ?3, ?4, 'purchase')",
                {std::int64_t(i), data.statement[i].date, "Shop " + std::to_string(i % 300), -data.statement[i].cents});
        const SQLValue other = c.query("SELECT id FROM categories WHERE name = 'Other'")[0][0];
        for (std::size_t i = 0; i < data.bank.size(); ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at, "
                      "category_id) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
                      {card, data.bank[i].date, "SHOP " + std::to_string(i % 300), data.bank[i].cents, std::int64_t(i),
                       other});
    });
}

// Runs the posting run while another thread keeps asking the store for its lock.
void timedRun(ImportStore& store, LibraryDatabase& database, const char* name) {
    std::atomic<bool> running = true;
    double longestWait = 0;
    std::thread prober([&] {
        while (running) {
            const auto start = Clock::now();
            database.withConnection([](const SQLConnection&) {});
            longestWait = std::max(longestWait, millisecondsSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = Clock::now();
    const LedgerPostResult result = store.books().postToBooks();
    const double elapsed = millisecondsSince(start);
    running = false;
    prober.join();
    std::cout << name << ": " << elapsed / 1000 << " s, posted " << result.posted << ", reversed " << result.reversed
              << ", longest wait of another store call " << longestWait / 1000 << " s\n";
}

void posting(std::size_t bankLines) {
    BenchLibrary library("books");
    fillMovements(*library.database, bench::coverageData(bankLines, 5000));
    timedRun(*library.store, *library.database, "first run");
    timedRun(*library.store, *library.database, "unchanged rerun");
}

void fillJournal(LibraryDatabase& database, std::size_t lines) {
    database.transaction([&](const SQLConnection& c) {
        const std::int64_t accounts = c.query("SELECT count(*) FROM accounts")[0][0].intValue().value_or(1);
        for (std::size_t entry = 0; entry < lines / 2; ++entry) {
            const std::int64_t id = std::int64_t(entry) + 1;
            const std::int64_t cents = std::int64_t(entry % 9973) + 1;
            c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (?1, ?2, 'Bench', 0)",
                      {id, "2025-" + std::string(entry % 12 < 9 ? "0" : "") + std::to_string(entry % 12 + 1) + "-15"});
            c.execute("INSERT INTO journal_lines VALUES (?1, 0, ?2, ?3, 0), (?1, 1, ?4, 0, ?3)",
                      {id, std::int64_t(entry) % accounts + 1, cents, std::int64_t(entry * 7 + 3) % accounts + 1});
        }
    });
}

// The same statement stepped by hand: the rows' sums, nothing built from them.
std::int64_t rawTrialBalance(LibraryDatabase& database) {
    return database.withConnection([](const SQLConnection& c) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(c.pointer, accountBalancesSQL, -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, "9999", 4, SQLITE_STATIC);
        std::int64_t debit = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) debit += sqlite3_column_int64(statement, 7);
        sqlite3_finalize(statement);
        return debit;
    });
}

void trial(std::size_t lines) {
    BenchLibrary library("books");
    fillJournal(*library.database, lines);
    const int runs = 20;
    double store = 0, raw = 0;
    std::int64_t sink = 0;
    for (int run = 0; run < runs + 1; ++run) {
        auto start = Clock::now();
        sink += library.store->books().trialBalance("9999").totalDebit();
        const double storeRun = millisecondsSince(start);
        start = Clock::now();
        sink += rawTrialBalance(*library.database);
        const double rawRun = millisecondsSince(start);
        if (run == 0) continue; // the first run warms the page cache for both
        store += storeRun;
        raw += rawRun;
    }
    std::cout << "trial balance over " << lines << " lines: store " << store / runs << " ms, sqlite3 C API "
              << raw / runs << " ms, ratio " << store / raw << " (" << sink % 10 << ")\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
    if (mode == "posting") {
        posting(count ? count : 50000);
    } else if (mode == "trial") {
        trial(count ? count : 200000);
    } else {
        std::cerr << "usage: bench_books posting|trial [count]\n";
        return 2;
    }
    return 0;
}
