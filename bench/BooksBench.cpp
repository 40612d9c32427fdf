// The bookkeeping store at size:
//   bench_books posting [bank lines]  the posting run over that many categorised bank lines (50,000
//                                     by default) and a statement of 5,000 transactions, first and
//                                     again unchanged, run on a library lane as the application
//                                     runs it: with the longest wait of another store call, and of
//                                     a register load and a trial balance issued every 20 ms on the
//                                     read lane (or, with "same-lane" last, queued behind it)
//   bench_books trial [lines]         the trial balance over that many journal lines (200,000 by
//                                     default), against the same statement stepped through the
//                                     sqlite3 C API on the same connection
#include "bench/CoverageData.h"

#include "bench/BenchLibrary.h"

#include <base/SerialExecutor.h>
#include <books/AccountBalancesSQL.h>
#include <ledger/LedgerRows.h>
#include <store/ImportStore.h>
#include <store/books/BookStore.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Fills the input of the posting run in one transaction: a saved card statement with its
// transactions, the account that funds that card, and the categorised bank lines. Statement
// amounts are stored with their sign turned, bank amounts as they come.
void fillMovements(LibraryDatabase& database, const bench::CoverageData& data) {
    database.transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at)\n"
                  "VALUES (1, 'statement', 'statement.pdf', 1, 'saved', 0, 0)");
        c.execute("INSERT INTO cards (document_id, type, date, issuer, title, summary, key_numbers, seconds, "
                  "account_number) VALUES (1, 'card_statement', '2025-12-31', 'Chase', '', '', '[]', 0, '1234')");
        const std::int64_t card = c.query("SELECT id FROM accounts WHERE code = '2100'")[0][0].intValue().value_or(0);
        // The literal is split before 1234 because a hex escape takes in every hex digit after it,
        // so the digits would otherwise become part of the last escape.
        c.execute("INSERT INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, ?2)",
                  {"chase \xE2\x80\xA2\xE2\x80\xA2"
                   "1234",
                   card});
        // Names repeat every 300 rows, so transaction 300 is "Shop 0" again, while ord stays
        // unique within the document.
        for (std::size_t i = 0; i < data.statement.size(); ++i)
            c.execute(
                "INSERT INTO transactions (document_id, ord, date, merchant, cents, kind) "
                "VALUES (1, ?1, ?2, ?3, ?4, 'purchase')",
                {std::int64_t(i), data.statement[i].date, "Shop " + std::to_string(i % 300), -data.statement[i].cents});
        const SQLValue other = c.query("SELECT id FROM categories WHERE name = 'Other'")[0][0];
        // The index goes in as occurrence, so two lines with the same date, description and cents
        // still differ in one column.
        for (std::size_t i = 0; i < data.bank.size(); ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at, "
                      "category_id) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
                      {card, data.bank[i].date, "SHOP " + std::to_string(i % 300), data.bank[i].cents, std::int64_t(i),
                       other});
    });
}

// CPU time of the calling thread alone; time it spends asleep or waiting for a lock doesn't count.
// Two readings can be subtracted only when the same thread took both. A reading of 2 s and
// 500,000,000 ns gives 2500.
double threadCPUMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The lanes of the application's task layer: one that alone writes, and one that reads.
struct Lanes {
    qor::SerialExecutor library{64};
    qor::SerialExecutor reads{64};
    // When set, read() queues on the library lane and so waits behind a posting run already there.
    bool sameLane = false;

    // Hands work to a lane and blocks the caller until its result is there. An exception thrown by
    // work reaches the caller through the future.
    template <class Work>
    auto run(qor::SerialExecutor& lane, Work work) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto done = task.get_future();
        // The lane gets only a reference to task, which lives in this frame; the get() below keeps
        // the frame in place until the result is set.
        lane.submit([&task] { task(); });
        return done.get();
    }
    // A page's read, as the application hands it to its lanes.
    template <class Work>
    auto read(LibraryDatabase& database, Work work) {
        if (sameLane) return run(library, std::move(work));
        return run(reads, [&database, work = std::move(work)] {
            // Made inside the task, so that it is constructed on the read lane's own thread and
            // lasts until work has returned.
            LibraryDatabase::ReadingThread reading(database);
            return work();
        });
    }
};

// Runs the posting run on the library lane while one thread keeps asking the store for its lock and
// another keeps issuing a page's reads.
void timedRun(ImportStore& store, LibraryDatabase& database, Lanes& lanes, const char* name) {
    std::atomic<bool> running = true;
    // These plain variables need no lock: each is written by one thread only, and read here only
    // after that thread was joined.
    double longestHold = 0, longestRegister = 0, longestReport = 0;
    std::size_t reads = 0;
    std::thread prober([&] {
        while (running) {
            const auto start = Clock::now();
            // The callback does nothing, so the time measured is the wait for the connection. A
            // call that blocks for 300 ms shows up as one sample of 300 ms.
            database.withConnection([](const SQLConnection&) {});
            longestHold = std::max(longestHold, millisecondsSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread reader([&] {
        while (running) {
            auto start = Clock::now();
            const std::size_t rows = lanes.read(database, [&] { return LedgerRows::load(store).uncovered.size(); });
            // The time runs from before the submit, so it holds the wait in the lane's queue as
            // well as the load itself.
            longestRegister = std::max(longestRegister, millisecondsSince(start));
            start = Clock::now();
            const std::int64_t debit =
                lanes.read(database, [&] { return store.books().trialBalance("9999").totalDebit(); });
            longestReport = std::max(longestReport, millisecondsSince(start));
            // Both results go into the sum whose last digit is printed, so the reads have a
            // visible use.
            reads += rows + std::size_t(debit > 0);
            // The pause starts after both reads have ended, so slow reads also make the next pair
            // start later.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Lets both threads get going before the posting starts. Their longest times therefore include
    // calls made before the run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double cpu = 0;
    // The clock starts before the submit; on a shared lane, elapsed also includes a read that was
    // queued first.
    const auto start = Clock::now();
    const LedgerPostResult result = lanes.run(lanes.library, [&] {
        // Both CPU readings are taken inside the task, because the clock belongs to the thread
        // that asks and the posting runs on the lane's thread.
        const double before = threadCPUMilliseconds();
        LedgerPostResult posted = store.books().postToBooks();
        cpu = threadCPUMilliseconds() - before;
        return posted;
    });
    const double elapsed = millisecondsSince(start);
    // Cleared after elapsed is taken, so the joins don't count. Each thread still finishes the
    // round it is in.
    running = false;
    prober.join();
    reader.join();
    std::cout << name << ": " << elapsed / 1000 << " s (its thread's CPU " << cpu / 1000 << " s), posted "
              << result.posted << ", reversed " << result.reversed << "; longest wait of another store call "
              << longestHold / 1000 << " s; longest register load " << longestRegister / 1000 << " s, trial balance "
              << longestReport / 1000 << " s" << (lanes.sameLane ? " (same lane)" : "") << " (" << reads % 10 << ")\n";
}

// Both runs use one library, so the second finds the books as the first left them.
void posting(std::size_t bankLines, bool sameLane) {
    BenchLibrary library("books");
    fillMovements(*library.database, bench::coverageData(bankLines, 5000));
    Lanes lanes;
    lanes.sameLane = sameLane;
    timedRun(*library.store, *library.database, lanes, "first run");
    timedRun(*library.store, *library.database, lanes, "unchanged rerun");
}

// Writes two lines per entry, so an odd count loses one: 5 lines give 2 entries with 4 lines.
void fillJournal(LibraryDatabase& database, std::size_t lines) {
    database.transaction([&](const SQLConnection& c) {
        // Account ids are picked as 1 up to this count, which needs the ids in the table to run
        // without gaps.
        const std::int64_t accounts = c.query("SELECT count(*) FROM accounts")[0][0].intValue().value_or(1);
        for (std::size_t entry = 0; entry < lines / 2; ++entry) {
            const std::int64_t id = std::int64_t(entry) + 1;
            // Amounts go from 1 to 9973 cents and then start again: entry 9973 has 1 cent.
            const std::int64_t cents = std::int64_t(entry % 9973) + 1;
            // The zero is added for months below 10: entry 8 gives 2025-09-15, entry 9 gives
            // 2025-10-15.
            c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (?1, ?2, 'Bench', 0)",
                      {id, "2025-" + std::string(entry % 12 < 9 ? "0" : "") + std::to_string(entry % 12 + 1) + "-15"});
            // The same amount stands in opposite columns of the two lines, so each entry balances.
            // With 10 accounts, entry 4 would pair accounts 5 and 2.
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
        // SQLITE_STATIC makes no copy of the text, which is fine for literals, as they outlive the
        // statement.
        sqlite3_bind_text(statement, 1, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, "9999", 4, SQLITE_STATIC);
        // Columns count from 0, so this adds up the eighth one.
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
    // One round more than is counted: 21 rounds, of which the last 20 go into the sums that are
    // divided by runs.
    for (int run = 0; run < runs + 1; ++run) {
        auto start = Clock::now();
        sink += library.store->books().trialBalance("9999").totalDebit();
        const double storeRun = millisecondsSince(start);
        // Both ways are timed in the same round, so a slow spell of the machine tends to hit both
        // rather than one.
        start = Clock::now();
        sink += rawTrialBalance(*library.database);
        const double rawRun = millisecondsSince(start);
        if (run == 0) continue; // the first run warms the page cache for both
        store += storeRun;
        raw += rawRun;
    }
    // A ratio above 1 means the store is slower: 30 ms against 20 ms gives 1.5.
    std::cout << "trial balance over " << lines << " lines: store " << store / runs << " ms, sqlite3 C API "
              << raw / runs << " ms, ratio " << store / raw << " (" << sink % 10 << ")\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // A missing count or one that isn't a number becomes 0, which selects the mode's default. So
    // "posting same-lane" runs with 50,000 lines.
    const std::size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
    if (mode == "posting") {
        // A mode was matched, so argc is at least 2 and the last argument exists; it may be the
        // mode itself.
        posting(count ? count : 50000, std::string(argv[argc - 1]) == "same-lane");
    } else if (mode == "trial") {
        trial(count ? count : 200000);
    } else {
        std::cerr << "usage: bench_books posting [count] [same-lane] | trial [count]\n";
        return 2;
    }
    return 0;
}
