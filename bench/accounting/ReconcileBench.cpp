// The reconciliation and fixed asset pages' work at size, offscreen:
//   QT_QPA_PLATFORM=offscreen bench_reconcile
// 1. A tick to the updated difference, with 10,000 journal lines on the account and 50 past
//    reconciliations: the store's tick, the page's data read, the lines read again and put into the
//    check-off table, against the store's tick and reconciliation read alone.
// 2. Check All over 1,000 lines, with the same reads after it, against the same ticks looped alone.
// 3. Post Depreciation for 100 assets over 60 months with the page's reload, against the store call alone.
// 4. 20,000 lines put into a new check-off table and shown, then put again with one ticked, against a
//    plain table of as many rows shown.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "bench/accounting/PlainRows.h"

#include <accounting/reconcile/CheckOffTable.h>
#include <base/HomeCurrency.h>
#include <accounting/reconcile/ReconciliationData.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/ReconciliationStore.h>
#include <store/books/FixedAssetStore.h>

#include <QApplication>
#include <QTableView>

#include <cstdio>
#include <iostream>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Reads the whole chart on each call and gives 0 when no account has the code. The benches look
// their ids up before starting the clock, so this read is not in any figure.
std::int64_t accountID(ImportStore& store, const std::string& code) {
    for (const LedgerAccount& account : store.chart().accounts())
        if (account.code == code) return account.id;
    return 0;
}

// The zero padding makes dates sort as text in calendar order. The numbers are not checked, so
// callers keep the day to 28 at most, which exists in every month.
std::string day(int year, int month, int dayOfMonth) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, dayOfMonth);
    return text;
}

// Lines dated after 50 finished monthly reconciliations of the account, and one open reconciliation.
std::int64_t fillAccount(BenchLibrary& library, int lines) {
    // The steps are in order: the past reconciliations are started and finished while the account
    // has none of the bench lines, then the lines go in, and the one left open comes last.
    ImportStore& store = *library.store;
    const std::int64_t checking = accountID(store, "1000");
    // Month m runs from January 2000 to February 2004: m = 49 gives 2004, month 2. Each one is
    // finished before the next is started.
    for (int m = 0; m < 50; ++m) {
        const std::int64_t id = store.reconciling().startReconciliation(checking, day(2000 + m / 12, m % 12 + 1, 1),
                                                                        day(2000 + m / 12, m % 12 + 1, 28), 0, 0);
        store.reconciling().finishReconciliation(id);
    }
    const std::int64_t income = accountID(store, "4000");
    // One transaction covers all the entries, which keeps the setup short.
    library.database->transaction([&](const SQLConnection& c) {
        for (int i = 0; i < lines; ++i) {
            // Ids from a million up keep clear of the low ids that other entries in the library
            // would have.
            const std::int64_t entry = 1'000'000 + i;
            // The year moves on every 3,000 entries, so 10,000 of them run from 2010 into 2013,
            // after the finished reconciliations and before the open one.
            c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (?1, ?2, 'Bench line', 0)",
                      {entry, day(2010 + i / 3000, i % 12 + 1, i % 28 + 1)});
            c.execute("INSERT INTO journal_lines VALUES (?1, 0, ?2, ?3, 0), (?1, 1, ?4, 0, ?3)",
                      {entry, checking, static_cast<std::int64_t>(i % 997 + 1), income});
        }
    });
    return store.reconciling().startReconciliation(checking, "2030-01-01", "2030-12-31", 0, 123456);
}

// What the page does after a change: its data, then the lines into the table.
void reread(ImportStore& store, std::int64_t reconciliation, CheckOffTable& table) {
    // The event loop is run before returning, so that layout and painting the new lines have asked
    // for fall inside the caller's time. The check for an open reconciliation shows on the error
    // stream if the setup has stopped giving the page real work.
    const ReconciliationData data = ReconciliationData::load(store);
    table.setLines(store.reconciling().reconcileLines(reconciliation));
    QApplication::processEvents();
    if (!data.open()) std::cerr << "no open reconciliation\n";
}

// Takes milliseconds for both sides; a page at 30 ms against a reference of 10 prints a ratio of
// 3.
void report(const char* what, double page, double reference) {
    std::cout << what << ": page " << page << " ms, reference " << reference << " ms, ratio " << page / reference
              << "\n";
}

// The table is shown and filled once before the loop, so the passes time an update of a table in
// use and not its first filling.
void tickBench() {
    BenchLibrary library("reconcile-tick");
    ImportStore& store = *library.store;
    const std::int64_t id = fillAccount(library, 10'000);
    CheckOffTable table;
    table.resize(900, 700);
    table.show();
    table.setLines(store.reconciling().reconcileLines(id));
    const std::vector<ReconcileLine> lines = store.reconciling().reconcileLines(id);
    std::vector<double> page, reference;
    // The step of 37 spreads the ticks down the list, up to index 740. An odd number of passes
    // gives the median a true middle value.
    for (int i = 0; i < 21; ++i) {
        const ReconcileLine& line = lines[static_cast<std::size_t>(i * 37)];
        auto start = Clock::now();
        store.reconciling().setCleared(true, line.entryID, line.ord, id);
        reread(store, id, table);
        page.push_back(millisecondsSince(start));
        start = Clock::now();
        // The reference clears the tick the page side has just set, so it does one store write of
        // the same kind and also puts the account back for the next pass.
        store.reconciling().setCleared(false, line.entryID, line.ord, id);
        (void)store.reconciling().reconciliations();
        reference.push_back(millisecondsSince(start));
    }
    report("tick to updated difference (10,000 lines, 50 past reconciliations)", median(page), median(reference));
}

// Every line gets its own store call on both sides, and the page reads again once after the whole
// loop. The ratio therefore shows what that single reread adds to 1,000 ticks.
void checkAllBench() {
    BenchLibrary library("reconcile-check-all");
    ImportStore& store = *library.store;
    const std::int64_t id = fillAccount(library, 1'000);
    CheckOffTable table;
    table.resize(900, 700);
    table.show();
    const std::vector<ReconcileLine> lines = store.reconciling().reconcileLines(id);
    table.setLines(lines);
    std::vector<double> page, reference;
    for (int i = 0; i < 7; ++i) {
        auto start = Clock::now();
        for (const ReconcileLine& line : lines) store.reconciling().setCleared(true, line.entryID, line.ord, id);
        reread(store, id, table);
        page.push_back(millisecondsSince(start));
        start = Clock::now();
        // Unticking all the lines is both the reference and the reset: without it, the next pass
        // would tick lines that are already ticked.
        for (const ReconcileLine& line : lines) store.reconciling().setCleared(false, line.entryID, line.ord, id);
        reference.push_back(millisecondsSince(start));
    }
    report("Check All over 1,000 lines", median(page), median(reference));
}

void depreciationBench() {
    std::vector<double> page, reference;
    // Posting uses up the months that are due, so each run needs a new library with its own
    // assets. Even runs time the page and odd runs the store call alone, five of each.
    for (int run = 0; run < 10; ++run) {
        BenchLibrary library("reconcile-depreciation");
        ImportStore& store = *library.store;
        const std::int64_t equipment = accountID(store, "1500");
        const std::int64_t checking = accountID(store, "1000");
        for (int a = 0; a < 100; ++a) {
            FixedAsset asset;
            asset.name = "Asset " + std::to_string(a);
            // The costs differ by 101 cents, so most do not divide evenly over the life: 600,000
            // over 60 months is 10,000 a month, but 600,101 leaves a remainder.
            asset.costCents = 600'000 + a * 101;
            asset.lifeMonths = 60;
            asset.placed = "2020-01-15";
            asset.accountID = equipment;
            store.assets().saveFixedAsset(asset, checking);
        }
        const auto start = Clock::now();
        // January 2020 to December 2024 is 60 calendar months, the full life of each asset, so one
        // call has the whole schedule to post.
        store.assets().postDepreciation("2024-12-31");
        if (run % 2 == 0) {
            // Reads the assets back and counts the months still due, inside the page's time. A
            // count other than 0 means that the posting left work undone and the figure is not
            // comparable.
            std::int64_t due = 0;
            for (const FixedAsset& asset : store.assets().fixedAssets())
                due += static_cast<std::int64_t>(asset.dueMonths("2024-12-31").size());
            if (due != 0) std::cerr << "months left due\n";
            page.push_back(millisecondsSince(start));
        } else {
            reference.push_back(millisecondsSince(start));
        }
    }
    report("Post Depreciation, 100 assets over 60 months", median(page), median(reference));
}

// Needs no library: the lines are made in memory, so the figures hold the table's work and no
// store reads.
void longListBench() {
    constexpr int count = 20'000;
    std::vector<ReconcileLine> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(
            {i + 1, 0, day(2030, i % 12 + 1, i % 28 + 1), "Bench line " + std::to_string(i), i % 997 + 1, false});
    std::vector<double> fresh, again, plain;
    for (int run = 0; run < 3; ++run) {
        // A new table for each run, as a second filling of the same one is the separate case
        // measured below.
        CheckOffTable table;
        table.resize(900, 700);
        table.show();
        auto start = Clock::now();
        table.setLines(lines);
        QApplication::processEvents();
        fresh.push_back(millisecondsSince(start));
        std::vector<ReconcileLine> ticked = lines;
        ticked[static_cast<std::size_t>(run * 37)].cleared = true;
        start = Clock::now();
        table.setLines(ticked);
        QApplication::processEvents();
        again.push_back(millisecondsSince(start));
        QTableView view;
        view.resize(900, 700);
        view.show();
        start = Clock::now();
        // The view is the model's parent and deletes it at the end of the run, since setModel does
        // not take ownership. Making the model is part of the time, but it holds two numbers and
        // no rows.
        view.setModel(new PlainRows(count, 4, &view));
        QApplication::processEvents();
        plain.push_back(millisecondsSince(start));
    }
    report("20,000 lines into a new check-off table", median(fresh), median(plain));
    // Shares the plain table's median with the line above, so the two ratios can be compared
    // directly.
    report("the same lines again, one ticked", median(again), median(plain));
}

} // namespace

int main(int argc, char** argv) {
    // The application object has to exist before the first widget is made, and the currency is set
    // before any table can show an amount.
    QApplication app(argc, argv);
    HomeCurrency::setCachedCode(std::string("USD"));
    tickBench();
    checkAllBench();
    depreciationBench();
    longListBench();
    return 0;
}
