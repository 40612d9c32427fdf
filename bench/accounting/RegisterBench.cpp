// The register at size: bench_register [rows] times a search keystroke and a sort click over that
// many rows (50,000 by default) to the repainted page, against a QSortFilterProxyModel filtering
// and sorting the same strings under a plain table view; a full reload after a delete against the
// row loader alone; and Post to Books through the page over 10,000 categorised bank lines against
// the store's posting run alone, with the longest the GUI thread's event loop went unserved.
// bench_register ROWS --shots FOLDER instead saves the register over that many categorised bank
// lines with its page checked, and Financial Reports over them, as their windows show (run it
// under Xvfb with QT_QPA_PLATFORM=xcb for a real window).
#include "bench/BenchMedian.h"

#include <appcore/LedgerText.h>
#include "appcore/AppTasks.h"
#include "bench/BenchLibrary.h"
#include <ledger/PackedTransactions.h>
#include "accounting/register/TransactionsLoader.h"
#include "accounting/register/TransactionsPage.h"

#include "accounting/register/TransactionsFilters.h"
#include "accounting/register/TransactionsSelection.h"
#include "accounting/register/TransactionsTable.h"

#include <base/HomeCurrency.h>
#include <store/books/BankLineStore.h>
#include <store/books/PostingStore.h>

#include "accounting/reports/ReportsPage.h"
#include "controls/Checkbox.h"

#include <QApplication>
#include <QDate>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Reads the steady clock, so a change of the system time during a run can't skew or negate a
// duration. The result keeps its fraction of a millisecond, which the short keystroke timings
// need.
double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds each row from its index alone, so two runs with the same count time the same data. Names
// repeat every 8 rows and numbers every 977, which gives 7,816 different merchants before a pair
// comes round again.
std::vector<LedgerTransaction> makeRows(int count) {
    const char* names[] = {"Coffee Roasters",  "Hardware store", "Caf\u00e9 Z\u00fcrich",
                           "Electric company", "Rent",           "Farmers Market",
                           "Bakery",           "Salary"};
    std::vector<LedgerTransaction> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        LedgerTransaction t;
        t.id = "import-" + std::to_string(i);
        t.merchant = std::string(names[i % 8]) + " " + std::to_string(i % 977);
        // The multiplier scatters neighbouring amounts, so a sort by amount has real work to do.
        // Row 0 gets 1 cent and row 5 gets 5 * 7919 + 1 = 39,596 cents; the + 1 keeps a row from
        // having a zero amount.
        t.cents = (i * 7919) % 250000 + 1;
        // The month needs a padding zero only below October, while the day is a fixed 1 and one
        // digit, so it stays within 10 to 19 and exists in any month. Row 20 becomes 2024-09-10
        // and row 9 becomes 2024-10-19.
        t.date =
            "2024-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-1" + std::to_string(i % 10);
        t.account = i % 3 ? "Checking Account" : "Harbour Card";
        rows.push_back(std::move(t));
    }
    return rows;
}

// A library whose checking account holds that many bank lines filed under "Other", which posts.
void fillCategorised(LibraryDatabase& database, int count) {
    // The lines go in under one transaction, so filling the library doesn't pay for a commit per
    // line.
    database.transaction([&](const SQLConnection& c) {
        // Both lookups take the first cell unchecked: the new library must already hold an account
        // with code 1000 and a category named Other.
        const SQLValue account = c.query("SELECT id FROM accounts WHERE code = '1000'")[0][0];
        const SQLValue other = c.query("SELECT id FROM categories WHERE name = 'Other'")[0][0];
        for (int i = 0; i < count; ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at, "
                      "category_id) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
                      {account, "2024-0" + std::to_string(i % 9 + 1) + "-1" + std::to_string(i % 10),
                       "Hardware store " + std::to_string(i % 977), -static_cast<std::int64_t>(i % 25000 + 1),
                       static_cast<std::int64_t>(i), other});
    });
}

// Tests the condition first, then sleeps until events arrive and tests again. The condition
// therefore has to become true through something the event loop delivers, and there is no timeout:
// one that never holds keeps the program waiting.
void runUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Post to Books pressed on the page until its reload shows the posted rows, against postToBooks
// alone over a library of the same lines, each run on a fresh library.
void postToBooks(int lines) {
    // One sample a round goes into each list. The posted count is overwritten by each round's run
    // of the store alone, so the printed figure is that of the last round.
    std::vector<double> page, alone, stalls;
    std::int64_t posted = 0;
    for (int round = 0; round < 3; ++round) {
        {
            // The inner block ends this library's life before the page's library is made. Filling
            // it stays outside the timer, so only the posting run is measured.
            BenchLibrary library("register-post-alone-" + std::to_string(round));
            fillCategorised(*library.database, lines);
            const auto start = Clock::now();
            posted = library.store->posting().postToBooks().posted;
            alone.push_back(since(start));
        }
        BenchLibrary library("register-post-page-" + std::to_string(round));
        fillCategorised(*library.database, lines);
        // Ownership moves out of the bench library so that the application's tasks can share the
        // store. From here on library.store is empty, which is why the lines are filled in
        // beforehand.
        std::shared_ptr<ImportStore> store(std::move(library.store));
        AppTasks::shared().openLibrary(store);
        {
            // The page lives in its own block, so it is gone before the library is closed below.
            TransactionsPage registerPage({}, TransactionsOpening{});
            registerPage.resize(1300, 900);
            registerPage.show();
            // Waiting for the first load keeps it out of the post's time, and keeps its events out
            // of the stall figure.
            runUntil([&] { return registerPage.loader()->phase() == TransactionsLoader::Phase::loaded; });
            // The event loop's longest gap while the post runs through the page.
            double longest = 0;
            // Holds the moment of the latest beat. A GUI thread that is busy for 40 ms can't
            // deliver the 1 ms timer, so the next beat finds a gap of at least about 40 ms.
            auto last = Clock::now();
            QTimer beat;
            beat.setInterval(1);
            QObject::connect(&beat, &QTimer::timeout, [&] {
                longest = std::max(longest, since(last));
                last = Clock::now();
            });
            bool done = false;
            // Connected before post() is called, so the signal can't be missed even if it comes
            // early.
            QObject::connect(&registerPage, &TransactionsPage::posted, [&] { done = true; });
            beat.start();
            const auto start = Clock::now();
            registerPage.post();
            runUntil([&] { return done; });
            // The version is read once the post has been reported, and the next wait ends when it
            // moves, so the time covers the reload as well. This counts on the reload finishing in
            // a later pass of the event loop than the one that delivered the signal.
            const std::uint64_t version = registerPage.loader()->version();
            runUntil([&] { return registerPage.loader()->version() != version; });
            page.push_back(since(start));
            // Adds the stretch from the last beat to the end, which no further beat would have
            // recorded.
            longest = std::max(longest, since(last));
            beat.stop();
            stalls.push_back(longest);
        }
        bool closed = false;
        // The handler writes to a local of this round. It is disconnected below because the next
        // round closes a library too, and its signal would otherwise write to a variable that no
        // longer exists.
        auto connection = QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [&] { closed = true; });
        AppTasks::shared().closeLibrary();
        runUntil([&] { return closed; });
        QObject::disconnect(connection);
    }
    // Times are medians of the three rounds, but the stall is the worst of them, since a single
    // long freeze is what a person notices.
    std::cout << "Post to Books at " << lines << " categorised lines (" << posted
              << " posted): through the page to its reload " << median(page) << " ms, posting run alone "
              << median(alone) << " ms, ratio " << median(page) / median(alone) << "; longest GUI stall "
              << *std::max_element(stalls.begin(), stalls.end()) << " ms\n";
}

// The windows as a person sees them, grabbed from the screen.
int saveShots(int count, const QString& folder) {
    BenchLibrary library("register-shots");
    library.database->transaction([&](const SQLConnection& c) {
        const SQLValue account = c.query("SELECT id FROM accounts WHERE code = '1000'")[0][0];
        // Rows pick a category by i % 6, so the library must hold at least six. Rows divisible by
        // 3 get an empty value instead, so a third of the register is uncategorised and only
        // positions 1, 2, 4 and 5 are used.
        const SQLRows categories = c.query("SELECT id FROM categories ORDER BY id LIMIT 6");
        const char* names[] = {"Grocer", "Caf\u00e9 Z\u00fcrich", "Fuel", "Pharmacy", "Books", "Rail"};
        for (int i = 0; i < count; ++i) {
            // Spreads the rows evenly over the 1,095 days up to the end of 2026, newest first: the
            // middle row of 50,000 lies 547 days back, on 2025-07-02. The LL makes the product 64
            // bits wide, so large counts don't overflow it.
            const QDate day = QDate(2026, 12, 31).addDays(-(i * 1095LL / count));
            // One row in 250, starting with row 0, is income of 420,000 cents. The others are
            // spending of 100 to 25,099 cents: row 700 gives 700 * 37 % 25000 = 900, plus 100, so
            // -1,000.
            const bool salary = i % 250 == 0;
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at, "
                      "category_id) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
                      {account, day.toString(Qt::ISODate).toStdString(),
                       salary ? std::string("Salary") : std::string(names[i % 6]) + " " + std::to_string(i % 997),
                       salary ? std::int64_t(420000) : -static_cast<std::int64_t>(100 + i * 37 % 25000),
                       static_cast<std::int64_t>(i),
                       i % 3 ? categories[static_cast<std::size_t>(i % 6)][0] : SQLValue()});
        }
    });
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks::shared().openLibrary(store);
    // Pending events run first so that outstanding paints reach the window before the screen is
    // read. The folder must already exist, as saving an image doesn't create it.
    const auto shoot = [&](QWidget& window, const QString& name) {
        QApplication::processEvents();
        QApplication::primaryScreen()->grabWindow(window.winId()).save(folder + "/" + name + ".png");
    };
    {
        TransactionsPage page({}, TransactionsOpening{});
        page.resize(1280, 860);
        page.show();
        const auto start = Clock::now();
        // Accepts any end of loading, not just success, and also waits for the page to settle. The
        // clock started after show(), so building the page isn't in the printed time.
        runUntil([&] { return page.loader()->phase() != TransactionsLoader::Phase::loading && page.settled(); });
        std::cout << count << " rows shown in " << since(start) << " ms; held "
                  << page.loader()->rows().heldBytes() / 1048576.0 << " MiB\n";
        // Clicks the box in the table's header, then lets the page settle again so the picture
        // shows the result of the click.
        page.table()->headerBox()->click();
        runUntil([&] { return page.settled(); });
        shoot(page, "register-" + QString::number(count) + "-page-selected");
    }
    {
        ReportsPage reports([](std::int64_t) {});
        reports.resize(1280, 1000);
        reports.show();
        runUntil([&] { return reports.transactionsLoaded(); });
        // The insights come a moment later.
        bool waited = false;
        // The timer's own event also wakes runUntil, so the wait ends even if nothing else happens
        // in the window.
        QTimer::singleShot(3000, [&] { waited = true; });
        runUntil([&] { return waited; });
        shoot(reports, "reports-" + QString::number(count) + "-loaded");
    }
    bool closed = false;
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [&] { closed = true; });
    AppTasks::shared().closeLibrary();
    runUntil([&] { return closed; });
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, because that is when Qt picks its platform
    // plugin. A value already in the environment wins, which lets the shots use a real window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HomeCurrency::setCachedCode(std::string("USD"));
    // An argument that isn't a number reads as 0 rows, not as the default.
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    if (argc > 3 && std::strcmp(argv[2], "--shots") == 0) return saveShots(count, QString::fromLocal8Bit(argv[3]));
    // Covers both the making and the packing, since the time is read after the two are done.
    const auto made = Clock::now();
    const std::vector<LedgerTransaction> txns = makeRows(count);
    const PackedTransactions rows(txns, pagesLocale());
    std::cout << "rows made and packed: " << since(made) << " ms; held " << rows.heldBytes() / 1048576.0
              << " MiB for their own " << rows.ownBytes() / 1048576.0 << " MiB, ratio "
              << static_cast<double>(rows.heldBytes()) / static_cast<double>(rows.ownBytes()) << "\n";

    // The table keeps a pointer to the selection, so the selection is declared first and destroyed
    // last.
    TransactionsSelection selection;
    TransactionsTable table(&selection);
    table.resize(1200, 800);
    table.show();
    TransactionsFilters filters;
    std::vector<TransactionRow> pageRows;
    // Does the register's work for one change: filters and sorts over the whole set, then makes
    // display rows for the first page only. The proxy's side has its display strings made in
    // advance.
    const auto page = [&] {
        const std::vector<int> kept = filters.filtered(rows);
        pageRows.clear();
        for (std::size_t i = 0; i < kept.size() && i < TransactionsFilters::pageSize; ++i)
            pageRows.push_back(TransactionRow::make(rows.transaction(static_cast<std::size_t>(kept[i])), "USD"));
        // Pointers are collected only after pageRows is complete, since a push_back could move the
        // rows. pageRows lives outside the lambda because the table goes on pointing into it until
        // the next call.
        std::vector<const TransactionRow*> shown;
        for (const TransactionRow& row : pageRows) shown.push_back(&row);
        // Static because the table is handed its address and may read it after this call returns.
        static const std::set<std::string> posted;
        table.setPage(std::move(shown), &posted);
        // repaint() draws at once, where update() would only queue the drawing and leave it out of
        // the timing.
        table.repaint();
    };

    QStandardItemModel source(count, 4);
    for (int r = 0; r < count; ++r) {
        const TransactionRow row = TransactionRow::make(txns[static_cast<std::size_t>(r)], "USD");
        source.setItem(r, 0, new QStandardItem(row.day));
        source.setItem(r, 1, new QStandardItem(row.description));
        source.setItem(r, 2, new QStandardItem(QString::fromStdString(row.txn.account)));
        source.setItem(r, 3, new QStandardItem(row.amount));
    }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    // Column -1 makes the proxy match against all columns, so it searches the date, account and
    // amount texts as well as the description.
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    QTableView view;
    view.setModel(&proxy);
    view.resize(1200, 800);
    view.show();

    std::vector<double> ours, theirs, oursSort, theirsSort;
    // Mixes a word being typed, an accented name's beginning, digits, part of an amount and a text
    // that no row contains, so the median isn't that of one kind of match.
    const QStringList typed = {"c", "co", "cof", "coff", "caf", "12", "12.5", "rent", "zz", ""};
    for (int round = 0; round < 3; ++round)
        for (const QString& search : typed) {
            auto start = Clock::now();
            filters.search = search;
            page();
            ours.push_back(since(start));
            start = Clock::now();
            proxy.setFilterFixedString(search);
            view.repaint();
            theirs.push_back(since(start));
        }
    // Clears the search on both sides, so the sorts below run over the full set of rows.
    filters.search.clear();
    proxy.setFilterFixedString(QString());
    const QStringList heads = {"Description", "Amount", "Date", "Account"};
    for (int round = 0; round < 3; ++round)
        for (int h = 0; h < heads.size(); ++h) {
            auto start = Clock::now();
            // Rounds 0 and 2 sort one way and round 1 the other; the proxy's order below follows
            // the same test.
            filters.sort = LedgerSort{heads[h], round % 2 == 0};
            page();
            oursSort.push_back(since(start));
            start = Clock::now();
            // Translates the heading to the model's column; Amount is the remaining case, 3. The
            // model holds strings, so the proxy orders amounts and dates as text.
            const int column = heads[h] == "Date" ? 0 : heads[h] == "Description" ? 1 : heads[h] == "Account" ? 2 : 3;
            proxy.sort(column, round % 2 == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
            view.repaint();
            theirsSort.push_back(since(start));
        }
    std::cout << count << " rows\n"
              << "search keystroke to repainted page: register " << median(ours) << " ms, proxy " << median(theirs)
              << " ms, ratio " << median(ours) / median(theirs) << "\n"
              << "sort click to repainted page: register " << median(oursSort) << " ms, proxy " << median(theirsSort)
              << " ms, ratio " << median(oursSort) / median(theirsSort) << "\n";

    // A full reload after a delete, against the row loader alone, over bank lines of the library.
    BenchLibrary library("register");
    library.database->transaction([&](const SQLConnection& c) {
        for (int i = 0; i < count; ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at) "
                      "VALUES (1, ?1, ?2, ?3, ?4, 0)",
                      {txns[static_cast<std::size_t>(i)].date.value_or(""), txns[static_cast<std::size_t>(i)].merchant,
                       -txns[static_cast<std::size_t>(i)].cents, static_cast<std::int64_t>(i)});
    });
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks::shared().openLibrary(store);
    TransactionsLoader loader;
    std::vector<double> reloads, alone;
    for (int round = 0; round < 3; ++round) {
        // Removes a different id each round, before the clock starts, so the delete's own cost
        // isn't counted.
        store->bankLines().deleteBankImports({static_cast<std::int64_t>(round + 1)});
        // Read before load(), so the loop below can't miss the change that marks the new rows.
        const std::uint64_t before = loader.version();
        auto start = Clock::now();
        loader.load();
        while (loader.version() == before) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        reloads.push_back(since(start));
        start = Clock::now();
        loadLedgerTransactions(*store, true);
        alone.push_back(since(start));
    }
    std::cout << "full reload after a delete: register " << median(reloads) << " ms, row loader alone " << median(alone)
              << " ms, ratio " << median(reloads) / median(alone) << "\n";
    bool closed = false;
    // Stays connected while postToBooks closes further libraries. That works because closed
    // belongs to main and outlives those calls.
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [&] { closed = true; });
    AppTasks::shared().closeLibrary();
    while (!closed) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Runs last because it opens libraries of its own through the same shared tasks, so this one
    // has to be closed first.
    postToBooks(10000);
    return 0;
}
