// The bookkeeping store at size:
//   bench_books posting [bank lines]  the posting run over that many categorised bank lines (50,000
//                                     by default), a statement of 5,000 transactions and 1,000 bills,
//                                     first and again unchanged, run on a library lane as the
//                                     application runs it: with the longest wait of another store
//                                     call, and of the pages' loads issued every 20 ms on the read
//                                     lane (or, with "same-lane" last, queued behind it): a register
//                                     load and a trial balance in turn, and beside them the bills,
//                                     the dashboard and a journal page, each from a thread of its own
//   bench_books trial [lines]         the trial balance over that many journal lines (200,000 by
//                                     default), against the same statement stepped through the
//                                     sqlite3 C API on the same connection
#include "bench/accounting/CoverageData.h"

#include "bench/BenchLibrary.h"
#include "bench/accounting/RawAccountSums.h"

#include "accounting/dashboard/AccountingDashboardPage.h"
#include "accounting/payables/PayablesBill.h"

#include <base/SerialExecutor.h>
#include <ledger/LedgerRows.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <store/books/LedgerReportStore.h>
#include <store/books/PostingStore.h>
#include <store/cards/CardStore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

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

// Bills of 200 vendors, half of them due in the statement's year.
void fillBills(LibraryDatabase& database, int count) {
    saveReadDocuments(database, count, [](int n) {
        DocumentCard card;
        card.type = n % 3 == 0 ? DocumentKind::utilityBill : DocumentKind::invoice;
        card.totalCents = 1000 + (n * 37) % 90000;
        card.date =
            CardDay::fromText("2025-" + std::string(n % 12 < 9 ? "0" : "") + std::to_string(n % 12 + 1) + "-05");
        if (n % 2 == 0)
            card.dueDate =
                CardDay::fromText("2025-" + std::string(n % 12 < 9 ? "0" : "") + std::to_string(n % 12 + 1) + "-25");
        card.issuer = "Vendor " + std::to_string(n % 200);
        card.currency = "USD";
        return std::pair("bill-" + std::to_string(n) + ".pdf", card);
    });
}

double threadCPUMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The lanes of the application's task layer: one that alone writes, and one that reads.
struct Lanes {
    qor::SerialExecutor library{64};
    qor::SerialExecutor reads{64};
    bool sameLane = false;

    template <class Work>
    auto run(qor::SerialExecutor& lane, Work work) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto done = task.get_future();
        lane.submit([&task] { task(); });
        return done.get();
    }
    // A page's read, as the application hands it to its lanes.
    template <class Work>
    auto read(LibraryDatabase& database, Work work) {
        if (sameLane) return run(library, std::move(work));
        return run(reads, [&database, work = std::move(work)] {
            LibraryDatabase::ReadingThread reading(database);
            return work();
        });
    }
    // The bills page's load: on the library lane when the bills must be written first.
    std::size_t bills(ImportStore& store) {
        if (sameLane) return run(library, [&] { return loadPayablesBills(store).size(); });
        const auto read = run(reads, [&] {
            LibraryDatabase::ReadingThread reading(store.database());
            return readPayablesBills(store);
        });
        if (read) return read->size();
        return run(library, [&] { return loadPayablesBills(store).size(); });
    }
};

// The longest wait of each page's load.
struct Waits {
    double registerLoad = 0, trialBalance = 0, bills = 0, dashboard = 0, journal = 0;
    std::atomic<std::size_t> seen = 0; // keeps the loads' answers in use

    template <class Load>
    void time(double& longest, Load load) {
        const auto start = Clock::now();
        seen += std::size_t(load());
        longest = std::max(longest, millisecondsSince(start));
    }
};

// Runs the posting run on the library lane while one thread keeps asking the store for its lock and
// others keep issuing the pages' reads.
void timedRun(ImportStore& store, LibraryDatabase& database, Lanes& lanes, const char* name) {
    std::atomic<bool> running = true;
    double longestHold = 0;
    Waits waits;
    std::thread prober([&] {
        while (running) {
            const auto start = Clock::now();
            database.withConnection([](const SQLConnection&) {});
            longestHold = std::max(longestHold, millisecondsSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // One page's load after another, every 20 ms, as the register and the reports ask; each other
    // page asks on a thread of its own, so that each has loads that meet the run.
    std::vector<std::thread> readers;
    readers.emplace_back([&] {
        while (running) {
            waits.time(waits.registerLoad,
                       [&] { return lanes.read(database, [&] { return LedgerRows::load(store).uncovered.size(); }); });
            waits.time(waits.trialBalance, [&] {
                return lanes.read(database,
                                  [&] { return store.ledgerReports().trialBalance("9999").totalDebit() > 0; });
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto keepLoading = [&](double& longest, std::function<std::size_t()> load) {
        readers.emplace_back([&, load = std::move(load)] {
            while (running) {
                waits.time(longest, load);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    };
    keepLoading(waits.bills, [&] { return lanes.bills(store); });
    keepLoading(waits.dashboard,
                [&] { return lanes.read(database, [&] { return DashboardBooks::load(store).rows().size(); }); });
    keepLoading(waits.journal, [&] {
        return lanes.read(database, [&] {
            return store.journal().journalPage(std::nullopt, 50, 0).entries.size() + store.chart().accounts().size();
        });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double cpu = 0;
    const auto start = Clock::now();
    const LedgerPostResult result = lanes.run(lanes.library, [&] {
        const double before = threadCPUMilliseconds();
        LedgerPostResult posted = store.posting().postToBooks();
        cpu = threadCPUMilliseconds() - before;
        return posted;
    });
    const double elapsed = millisecondsSince(start);
    running = false;
    prober.join();
    for (std::thread& reader : readers) reader.join();
    std::cout << name << ": " << elapsed / 1000 << " s (its thread's CPU " << cpu / 1000 << " s), posted "
              << result.posted << ", reversed " << result.reversed << "; longest wait of another store call "
              << longestHold / 1000 << " s; longest register load " << waits.registerLoad / 1000 << " s, trial balance "
              << waits.trialBalance / 1000 << " s, bills " << waits.bills / 1000 << " s, dashboard "
              << waits.dashboard / 1000 << " s, journal page " << waits.journal / 1000 << " s"
              << (lanes.sameLane ? " (same lane)" : "") << " (" << waits.seen % 10 << ")\n";
}

void posting(std::size_t bankLines, bool sameLane) {
    BenchLibrary library("books");
    fillMovements(*library.database, bench::coverageData(bankLines, 5000));
    fillBills(*library.database, 1000);
    Lanes lanes;
    lanes.sameLane = sameLane;
    timedRun(*library.store, *library.database, lanes, "first run");
    timedRun(*library.store, *library.database, lanes, "unchanged rerun");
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

// The same statement stepped by hand and summed into a plain array, nothing built from the sums.
std::int64_t rawTrialBalance(LibraryDatabase& database) {
    return database.withConnection([](const SQLConnection& c) { return rawAccountSums(c, "9999"); });
}

void trial(std::size_t lines) {
    BenchLibrary library("books");
    fillJournal(*library.database, lines);
    const int runs = 20;
    double store = 0, raw = 0;
    std::int64_t sink = 0;
    for (int run = 0; run < runs + 1; ++run) {
        auto start = Clock::now();
        sink += library.store->ledgerReports().trialBalance("9999").totalDebit();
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
        posting(count ? count : 50000, std::string(argv[argc - 1]) == "same-lane");
    } else if (mode == "trial") {
        trial(count ? count : 200000);
    } else {
        std::cerr << "usage: bench_books posting [count] [same-lane] | trial [count]\n";
        return 2;
    }
    return 0;
}
