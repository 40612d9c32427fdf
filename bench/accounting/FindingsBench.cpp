// Anomaly detection and the possible-assets list over the ledger's rows, against loading those
// rows: 50,000 bank lines, 5,000 of them one payee's monthly-ish charges, the rest spread over
// 2,000 merchants.
//   bench_findings [bank lines] [one payee's charges]
// Prints the median of five runs of each and their ratio.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include <findings/AnomalyDetection.h>
#include <ledger/LedgerTransaction.h>
#include <findings/PossibleAssets.h>
#include <store/cards/EntityNameStore.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Counts in years of 12 months of 28 days, so every date exists. Day 4999 gives year 14, month
// index 178 % 12 = 10 and day index 15, which is 2024-11-16. Dates start again at 2010-01-01 after
// 5,376 days.
std::string day(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d", 10 + n / 336 % 16, 1 + n / 28 % 12, 1 + n % 28);
    return text;
}

void fill(qor::LibraryDatabase& database, int lines, int payee) {
    database.transaction([&](const SQLConnection& c) {
        for (int i = 0; i < lines; ++i) {
            // The first lines all belong to the one payee, on consecutive days of the generator's
            // calendar. The rest share 5,000 days.
            const bool mine = i < payee;
            // The suffix applies to the other merchants only, on every 97th line, and makes a
            // description of its own.
            const std::string description =
                mine ? "CORNER GROCER 4711" : "SHOP " + std::to_string(i % 2000) + (i % 97 == 0 ? " FEE" : "");
            // All amounts are spending: 10.00 to 99.99 for the one payee, 1.00 to 4,000.99 for the
            // others.
            const std::int64_t cents = mine ? -(1000 + (i * 37) % 9000) : -(100 + (i * 13) % 400000);
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at) "
                      "VALUES (1, ?1, ?2, ?3, ?4, 0)",
                      {day(mine ? i : i % 5000), description, cents, std::int64_t(i)});
        }
    });
}

// Runs the work five times and returns the median, so the work must be repeatable. The callers
// below assign their results instead of adding to them.
template <class Work>
double timed(Work work) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        work();
        runs.push_back(millisecondsSince(start));
    }
    return median(runs);
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int payee = argc > 2 ? std::atoi(argv[2]) : 5000;
    BenchLibrary library("findings");
    fill(*library.database, lines, payee);
    const EntityResolver resolver = library.store->entityNames().entityResolver();
    std::vector<LedgerTransaction> rows;
    // The rows of the last load stay in place as input for both measurements below.
    const double load = timed([&] { rows = loadLedgerTransactions(*library.store, false); });
    std::size_t found = 0, candidates = 0;
    // The date lies after every generated line, since the latest that day() can produce is
    // 2025-12-28.
    const double detect = timed([&] { found = findAnomalies(rows, "2025-12-31", resolver, "USD").size(); });
    const double assets = timed([&] { candidates = possibleAssets(rows, {}, {}, {}, "USD").size(); });
    std::cout << rows.size() << " rows, " << found << " findings, " << candidates << " possible assets\n"
              << "load rows:        " << load << " ms\n"
              << "detect anomalies: " << detect << " ms (" << detect / load << " x load)\n"
              << "possible assets:  " << assets << " ms (" << assets / load << " x load)\n";
}
