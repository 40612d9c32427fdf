// The statements of the books at size:
//   bench_ledger_reports [lines]  the balance sheet and the trial balance over that many journal lines
//                                 (1,000,000 by default): the report's load (the store's read and the
//                                 statement summed from it, as the library's worker runs it) and the
//                                 view it builds on the GUI thread, against the same statement
//                                 stepped through the sqlite3 C API on the same library file and
//                                 summed into a plain array
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "bench/accounting/RawAccountSums.h"

#include <accounting/ledgerreports/LedgerStatements.h>
#include <books/LedgerReports.h>
#include <store/books/LedgerReportStore.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

constexpr const char* asOf = "2026-06-30";

// Entries of two lines each over three years, between the accounts of the default chart.
void fillJournal(LibraryDatabase& database, std::size_t lines) {
    database.transaction([&](const SQLConnection& c) {
        const std::int64_t accounts = c.query("SELECT count(*) FROM accounts")[0][0].intValue().value_or(1);
        for (std::size_t entry = 0; entry < lines / 2; ++entry) {
            const std::int64_t id = std::int64_t(entry) + 1;
            const std::int64_t cents = std::int64_t(entry % 99991) + 1;
            const int month = int(entry % 36);
            const std::string day = std::to_string(2024 + month / 12) + "-" + (month % 12 < 9 ? "0" : "") +
                                    std::to_string(month % 12 + 1) + "-" + std::to_string(10 + entry % 19);
            c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (?1, ?2, 'Bench', 0)", {id, day});
            c.execute("INSERT INTO journal_lines VALUES (?1, 0, ?2, ?3, 0), (?1, 1, ?4, 0, ?3)",
                      {id, std::int64_t(entry) % accounts + 1, cents, std::int64_t(entry * 7 + 3) % accounts + 1});
        }
    });
}

std::int64_t rawBalances(LibraryDatabase& database) {
    return database.withConnection([](const SQLConnection& c) { return rawAccountSums(c, asOf); });
}

struct Figures {
    std::vector<double> load, view, raw;
};

template <class Load, class Build>
Figures measure(BenchLibrary& library, Load load, Build build, int runs) {
    Figures f;
    std::int64_t sink = 0;
    for (int run = 0; run < runs + 1; ++run) {
        auto start = Clock::now();
        const auto statement = load(*library.store);
        const double loadRun = millisecondsSince(start);
        start = Clock::now();
        std::unique_ptr<QWidget> view(build(*statement));
        view->resize(1000, view->sizeHint().height());
        const double viewRun = millisecondsSince(start);
        start = Clock::now();
        sink += rawBalances(*library.database);
        const double rawRun = millisecondsSince(start);
        if (run == 0) continue; // the first run warms the page cache for both
        f.load.push_back(loadRun);
        f.view.push_back(viewRun);
        f.raw.push_back(rawRun);
    }
    if (sink == 42) std::cout << "";
    return f;
}

void report(const char* name, std::size_t lines, const Figures& f) {
    const double load = median(f.load), raw = median(f.raw), view = median(f.view);
    std::cout << name << " over " << lines << " journal lines (median of " << f.load.size() << "): load " << load
              << " ms, sqlite3 C API " << raw << " ms, ratio " << load / raw << "; view built on the GUI thread "
              << view << " ms\n";
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    BenchLibrary library("ledger-reports");
    const auto fillStart = Clock::now();
    fillJournal(*library.database, lines);
    std::cout << "filled " << lines << " journal lines in " << millisecondsSince(fillStart) / 1000 << " s\n";
    const int runs = 9;
    report("balance sheet", lines,
           measure(
               library,
               [](ImportStore& store) {
                   return std::make_shared<const BalanceSheetStatement>(store.ledgerReports().balanceSheet(asOf));
               },
               [](const BalanceSheetStatement& s) { return makeBalanceSheetView(s); }, runs));
    report("trial balance", lines,
           measure(
               library,
               [](ImportStore& store) {
                   return std::make_shared<const TrialBalanceStatement>(store.ledgerReports().trialBalance(asOf));
               },
               [](const TrialBalanceStatement& s) { return makeTrialBalanceCard(s); }, runs));
    return 0;
}
