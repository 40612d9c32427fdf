// The report builder at size: bench_report_builder [entries] [rows] over that many journal entries
// of two lines each and that many bank lines of the register (100,000 of each by default):
//   - the builder's load (every entry with its lines, the register's rows, the chart, the classes,
//     the name resolver and the saved reports) against the same tables' rows stepped through the
//     sqlite3 C API on the same file;
//   - the page from the load's start until its first table shows;
//   - one settings change of the page (categories by month over a year) to its redrawn table, and
//     its grid computed alone, against the category profit and loss of that year over the same rows.
#include "bench/BenchMedian.h"

#include "appcore/AppTasks.h"
#include "bench/BenchLibrary.h"
#include "accounting/ledgerreports/LedgerReportControls.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "accounting/ledgerreports/ReportBuilderPage.h"

#include <ledgerreports/LedgerReportSource.h>

#include <base/HomeCurrency.h>
#include <ledgerreports/LedgerProfitLoss.h>
#include <store/books/BookRecordStore.h>

#include <sqlite3.h>

#include <QApplication>
#include <QMenu>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Walks through the 24 months of 2024 and 2025 with days 10 to 27, which exist in any month and
// need no padding. Index 31 has month 7 and day 10 + 13, giving 2024-08-23.
std::string dayOf(std::size_t i) {
    const std::size_t month = i % 24;
    return std::to_string(2024 + month / 12) + "-" + (month % 12 < 9 ? "0" : "") + std::to_string(month % 12 + 1) +
           "-" + std::to_string(10 + i % 18);
}

void fill(LibraryDatabase& database, std::size_t entries, std::size_t rows) {
    database.transaction([&](const SQLConnection& c) {
        // The count serves as a modulus for account ids, so it relies on the chart's ids running
        // from 1 without gaps.
        const std::int64_t accounts = c.query("SELECT count(*) FROM accounts")[0][0].intValue().value_or(1);
        for (std::size_t entry = 0; entry < entries; ++entry) {
            // The id is chosen here rather than by the database, so the two lines below can refer
            // to their entry without asking for it.
            const std::int64_t id = std::int64_t(entry) + 1;
            const std::int64_t cents = std::int64_t(entry % 9973) + 1;
            c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (?1, ?2, ?3, 0)",
                      {id, dayOf(entry), "Rechnung M\u00FCller " + std::to_string(entry % 977)});
            // Both lines take the same ?3, once as debit and once as credit, so the entry
            // balances: entry 10 has 11 cents on each side. There is no column list, so the values
            // depend on the table's column order.
            c.execute("INSERT INTO journal_lines VALUES (?1, 0, ?2, ?3, 0), (?1, 1, ?4, 0, ?3)",
                      {id, std::int64_t(entry) % accounts + 1, cents, std::int64_t(entry * 7 + 3) % accounts + 1});
        }
        const SQLValue account = c.query("SELECT id FROM accounts WHERE code = '1000'")[0][0];
        // Rows cycle through the whole list by remainder, so it must not be empty.
        const SQLRows categories = c.query("SELECT id FROM categories ORDER BY id");
        const char* names[] = {"Kaffeer\u00F6sterei", "Baumarkt", "Stadtwerke", "Miete B\u00FCro", "EDEKA", "Gehalt"};
        // The step of 13 shares no factor with 24, so the dates jump about but still reach all the
        // months. Each sixth row is income: row 5 is +6 cents, row 6 is -7.
        for (std::size_t i = 0; i < rows; ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at, "
                      "category_id) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
                      {account, dayOf(i * 13), std::string(names[i % 6]) + " " + std::to_string(i % 401),
                       (i % 6 == 5 ? 1 : -1) * std::int64_t(i % 25000 + 1), std::int64_t(i),
                       categories[i % categories.size()][0]});
        // Gives the saved reports' read a row to return on both sides of the comparison.
        c.execute("INSERT INTO saved_reports (name, spec, saved_at) VALUES ('Monthly', '{}', 0)");
    });
}

// Every row of the statement stepped, each column read as the store reads it, texts copied.
std::int64_t stepped(sqlite3* db, const char* sql, const std::vector<std::string>& texts = {}) {
    sqlite3_stmt* statement = nullptr;
    // A statement that doesn't fit the tables ends the program with SQLite's message, so a changed
    // schema can't yield a figure for half the reads.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::cerr << sqlite3_errmsg(db) << "\n";
        std::exit(1);
    }
    // SQLite numbers its parameters from 1, hence the + 1. SQLITE_TRANSIENT has it copy the text,
    // so the caller's strings needn't stay alive.
    for (std::size_t i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(statement, int(i) + 1, texts[i].c_str(), -1, SQLITE_TRANSIENT);
    // Sums text lengths and integers so that the reads have a result that is used. The caller
    // prints a digit of it, which keeps the work from being dropped as pointless.
    std::int64_t sink = 0;
    std::string text;
    while (sqlite3_step(statement) == SQLITE_ROW)
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
                // SQLite's pointer holds only until the next step, so a reader has to copy the
                // text. Reusing one string spares most of the allocations, which keeps this
                // reference a low bar.
                text.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                            std::size_t(sqlite3_column_bytes(statement, column)));
                sink += std::int64_t(text.size());
            } else {
                // Columns that aren't text are read as integers; a NULL comes back as 0 and adds
                // nothing.
                sink += sqlite3_column_int64(statement, column);
            }
        }
    sqlite3_finalize(statement);
    return sink;
}

// The rows the load reads: the journal's lines and entries as the store asks for them, the bank
// lines, the chart, the classes, the categories and the saved reports.
std::int64_t rawReads(LibraryDatabase& database) {
    return database.withConnection([](const SQLConnection& c) {
        sqlite3* db = c.pointer;
        // Dates are compared as text, so any date of this fill, such as 2025-12-15, sorts below
        // the upper bound.
        const std::vector<std::string> bounds = {"", "9999"};
        std::int64_t sink = stepped(db,
                                    "SELECT entry_id, account_id, debit, credit FROM journal_lines\n"
                                    "WHERE entry_id IN (SELECT e.id FROM journal_entries e WHERE e.date >= ?1 AND "
                                    "e.date <= ?2)\nORDER BY entry_id, ord",
                                    bounds);
        // The nested selects run for each entry and look for its reversal, its source and its
        // document, so this statement costs far more than stepping the bare table would.
        sink += stepped(db,
                        "SELECT e.id, e.date, e.memo, e.document_id, e.reverses,\n"
                        "    (SELECT r.id FROM journal_entries r WHERE r.reverses = e.id),\n"
                        "    EXISTS (SELECT 1 FROM ledger_sources s LEFT JOIN documents d ON d.sha256 = s.sha256\n"
                        "            WHERE s.entry_id = e.id AND (s.sha256 IS NULL OR d.id IS NOT NULL))\n"
                        "        OR EXISTS (SELECT 1 FROM reconciliations c WHERE c.opening_entry = e.id),\n"
                        "    coalesce((SELECT d.id FROM ledger_sources s JOIN documents d ON d.sha256 = s.sha256\n"
                        "              WHERE s.entry_id = e.id),\n"
                        "             (SELECT d.id FROM documents d WHERE d.id = e.document_id))\n"
                        "FROM journal_entries e WHERE e.date >= ?1 AND e.date <= ?2 ORDER BY e.date, e.id",
                        bounds);
        sink += stepped(db, "SELECT id, account_id, date, description, cents, category_id\n"
                            "FROM bank_imports ORDER BY date DESC, id");
        // Fetches whole rows here and in the next two reads, so added columns would raise the
        // reference time.
        sink += stepped(db, "SELECT * FROM accounts");
        sink += stepped(db, "SELECT * FROM classes");
        sink += stepped(db, "SELECT * FROM categories");
        sink += stepped(db, "SELECT id, name, spec FROM saved_reports ORDER BY name COLLATE NOCASE");
        return sink;
    });
}

// Blocks between events rather than spinning, and returns at once if the condition already holds.
// What is waited for has to arrive through the event loop.
void runUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double since(Clock::time_point start) { return millisecondsSince(start); }

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, since Qt reads it there. It replaces any value from
    // the environment, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HomeCurrency::setCachedCode(std::string("USD"));
    const std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    BenchLibrary library("report-builder");
    fill(*library.database, entries, rows);

    std::vector<double> load, raw;
    std::int64_t sink = 0;
    // Six runs leave five samples a side. The builder reads first and the raw reads follow in each
    // run.
    for (int run = 0; run < 6; ++run) {
        auto start = Clock::now();
        const LedgerReportSource source = LedgerReportSource::read(*library.store);
        // The saved reports are fetched within the timed stretch because the raw side steps their
        // table too.
        sink += std::int64_t(source.entries.size() + source.all.size() +
                             library.store->bookRecords().savedReports().size());
        const double loaded = since(start);
        start = Clock::now();
        sink += rawReads(*library.database);
        const double stepped = since(start);
        if (run == 0) continue; // the first run warms the page cache for both
        load.push_back(loaded);
        raw.push_back(stepped);
    }
    std::cout << "builder load at " << entries << " journal entries and " << rows << " bank lines: " << median(load)
              << " ms, the same reads through the sqlite3 C API " << median(raw) << " ms, ratio "
              << median(load) / median(raw) << " (" << sink % 10 << ")\n";

    // The store leaves the bench library here, so later reads go through this pointer and
    // library.store is empty.
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks::shared().openLibrary(store);
    std::vector<double> shown, click, gridAlone, profitLoss;
    {
        // Started before the page is constructed, so its construction counts towards the first
        // table. This gives a single sample, and the median printed is that one value.
        const auto start = Clock::now();
        ReportBuilderPage page({});
        page.resize(1300, 900);
        page.show();
        runUntil([&] { return page.shownGrid().has_value(); });
        shown.push_back(since(start));

        // A separate copy for the grid and the profit and loss below, read outside their timers so
        // that they measure computing alone.
        const LedgerReportSource source = LedgerReportSource::read(*store);
        for (int run = 0; run < 5; ++run) {
            // A year of categories by month, then back to accounts, each to its redrawn table.
            const auto choose = [&](const QString& title) {
                bool drawn = false;
                // Connected before the action is triggered, in case the page redraws within the
                // call. The connection is dropped afterwards because drawn is local to this call
                // and the page goes on emitting.
                auto connection = QObject::connect(&page, &ReportBuilderPage::gridShown, [&] { drawn = true; });
                const auto clicked = Clock::now();
                // Finds the choice by its shown text. The title must match an action exactly, or
                // no redraw follows and the wait below doesn't end.
                for (QAction* item : page.controls()->rowsPicker()->options()->actions())
                    if (item->text() == title) item->trigger();
                runUntil([&] { return drawn; });
                QObject::disconnect(connection);
                return since(clicked);
            };
            // The range is set before the rows are chosen, so the timed redraw and the spec read
            // back below both use last year.
            page.settings().range = QStringLiteral("last_year");
            page.controls()->refresh();
            click.push_back(choose(QStringLiteral("Categories")));
            // Left untimed: it puts the page back on accounts, so that Categories is a real change
            // again in the next run.
            choose(QStringLiteral("Accounts"));
            LedgerReportChoices spec = page.currentSpec();
            // The page is showing accounts by now, so its spec has to be turned back to categories
            // to compute the grid that was timed above.
            spec.rows = LedgerReportChoices::Rows::categories;
            const auto computed = Clock::now();
            sink += std::int64_t(reportGrid(spec, source).rows.size());
            gridAlone.push_back(since(computed));
            const auto start = Clock::now();
            // Pairing the card payments happens inside the timed stretch, as its result is an
            // argument of the constructor.
            const LedgerProfitLoss report(source.all, spec.start, spec.end,
                                          LedgerProfitLoss::pairedCardPayments(source.all));
            profitLoss.push_back(since(start));
            sink += report.netIncome();
        }
    }
    // The ratio sets the whole change, events and drawing included, against the bare calculation;
    // the grid's own time shows how much of it is computing.
    std::cout << "page from its load to its first table: " << median(shown)
              << " ms; a change to categories by month over last year to the redrawn table " << median(click)
              << " ms (its grid alone " << median(gridAlone) << " ms), the category profit and loss of that year alone "
              << median(profitLoss) << " ms, ratio " << median(click) / median(profitLoss) << " (" << sink % 10
              << ")\n";
    // The page's block has ended by now, so no page is still using the library when it closes.
    bool closed = false;
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [&] { closed = true; });
    AppTasks::shared().closeLibrary();
    runUntil([&] { return closed; });
    return 0;
}
