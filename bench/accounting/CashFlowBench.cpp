// The month-end cash chart at size:
//   bench_cash_flow [entries]  a year of a small business's journal (20,000 entries by default):
//                              the 12-month chart's load, as the view runs it (one statement per
//                              month on the library's worker, the answer applied on the GUI thread),
//                              against one statement read of the whole year from the same store
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include <appcore/LibraryChanges.h>
#include <appcore/AppTasks.h>
#include <base/HomeCurrency.h>
#include <accounting/reports/PayablesCashChart.h>
#include <store/money/CashFlowStore.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <map>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Two-line entries over 2025 in the shapes of real books: cash and credit sales, customers
// paying, rent, supplies, card spending paid off, wages, equipment and loan repayments.
void fillJournal(LibraryDatabase& database, std::size_t entries) {
    // All inserts share one transaction, so the journal is written as a unit instead of entry by
    // entry.
    database.transaction([&](const SQLConnection& c) {
        // Account ids are looked up by code, because the journal lines store ids. The lookups
        // below use at(), which throws if the library's chart of accounts lacks one of the codes.
        std::map<std::string, std::int64_t> code;
        for (const SQLRow& row : c.query("SELECT code, id FROM accounts"))
            code[row[0].textValue().value_or("")] = row[1].intValue().value_or(0);
        struct Shape {
            const char* debit;
            const char* credit;
            std::int64_t cents;
        };
        const Shape shapes[] = {{"1000", "4000", 48000},  {"1100", "4100", 125000}, {"1000", "1100", 118000},
                                {"6110", "1000", 180000}, {"6000", "2100", 4299},   {"2100", "1000", 38000},
                                {"6170", "1000", 2650},   {"1500", "1000", 240000}, {"2500", "1000", 50000},
                                {"1000", "3000", 300000}};
        // The opening entry is dated the day before the charted year, so its 25,000.00 counts as
        // cash already there when January begins and not as a movement of 2025.
        c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (1, '2024-12-31', 'Opening', 0)");
        c.execute("INSERT INTO journal_lines VALUES (1, 0, ?1, 2500000, 0), (1, 1, ?2, 0, 2500000)",
                  {code.at("1000"), code.at("3000")});
        // Starts at 1 because the opening entry is already one of the requested count. Ids
        // therefore run from 2 up to entries, and a count of 0 or 1 leaves the opening entry
        // alone.
        for (std::size_t entry = 1; entry < entries; ++entry) {
            const Shape& shape = shapes[entry % std::size(shapes)];
            const std::int64_t id = std::int64_t(entry) + 1;
            // Spreads the entries evenly and in date order over months 0 to 11. With 20,000
            // entries, number 1,666 gives 19992 / 20000 = 0 (January) and number 1,667 gives 20004
            // / 20000 = 1 (February).
            const int month = int(entry * 12 / entries);
            // The day runs from 10 to 28, so it needs no padding and exists in every month. Only
            // the month needs a leading zero, up to index 8, which is September.
            const std::string day = "2025-" + std::string(month < 9 ? "0" : "") + std::to_string(month + 1) + "-" +
                                    std::to_string(10 + entry % 19);
            // Adds 0 to 996 cents so that entries of one shape differ in amount.
            const std::int64_t cents = shape.cents + std::int64_t(entry % 997);
            c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (?1, ?2, 'Bench', 0)", {id, day});
            // The amount ?3 is bound once and used as both debit and credit, which keeps each
            // entry balanced.
            c.execute("INSERT INTO journal_lines VALUES (?1, 0, ?2, ?3, 0), (?1, 1, ?4, 0, ?3)",
                      {id, code.at(shape.debit), cents, code.at(shape.credit)});
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication is constructed, since Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown only the program name, so the entry count stays in argv for this program to
    // read. QApplication keeps a reference to this variable, so it must outlive app.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    HomeCurrency::setCachedCode(std::string("USD"));
    const std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    BenchLibrary library("cash-flow");
    fillJournal(*library.database, entries);
    auto store = std::make_shared<ImportStore>(library.database, library.folder / "Files", SymmetricKey{});
    AppTasks::shared().openLibrary(store);

    PayablesCashChart chart(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"));
    // Times one load from the request until the chart reports its months. The timer ends the wait
    // after 60 seconds if no report comes, and it is dropped with the loop it targets.
    const auto chartLoad = [&](bool first) {
        QEventLoop loop;
        QObject::connect(&chart, &PayablesCashChart::monthsChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        const auto start = Clock::now();
        // Only the first load is started directly. Later ones announce a ledger change, which
        // makes the same chart object load again.
        if (first)
            chart.start();
        else
            emit LibraryChanges::shared().changed(ledgerChanges);
        loop.exec();
        return millisecondsSince(start);
    };
    std::vector<double> charted, whole;
    std::int64_t sink = 0;
    const int runs = 9;
    for (int run = 0; run < runs + 1; ++run) {
        const double chartRun = chartLoad(run == 0);
        const auto start = Clock::now();
        // The sum keeps the result in use, and it also serves the agreement check after the loop.
        sink += library.store->cashFlow().cashFlowStatement("2025-01-01", "2025-12-31").endingCash;
        const double wholeRun = millisecondsSince(start);
        // Skipped only after the sum was updated, so sink holds runs + 1 equal readings, not runs.
        if (run == 0) continue; // the first run warms the page cache for both
        charted.push_back(chartRun);
        whole.push_back(wholeRun);
    }
    // The last month must end with the same cash as the whole year. Dividing by runs + 1 gives
    // back one reading, and the size is tested first because back() needs a non-empty list.
    if (chart.months().size() != 12 || chart.months().back().ending != sink / (runs + 1)) {
        std::cerr << "the chart's months do not agree with the year's statement\n";
        return 1;
    }
    const double chartMs = median(charted), wholeMs = median(whole);
    std::cout << "12-month cash chart over " << entries << " journal entries (median of " << runs << "): load "
              << chartMs << " ms, one statement of the whole year " << wholeMs << " ms, ratio " << chartMs / wholeMs
              << "\n";
    AppTasks::shared().finishLibraryWork();
    return 0;
}
