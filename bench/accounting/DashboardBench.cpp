// A period switch on the accounting dashboard over 50,000 bank lines, from the choice to the
// repainted page in Advanced mode (figures, trend, checklist counts and charts), against the
// category profit and loss alone over the same rows and period; offscreen:
//   QT_QPA_PLATFORM=offscreen bench_dashboard [bank lines]
// Prints the median of seven switches of each kind and the ratio of the two, and the longest GUI
// thread turn seen during the switches (the repaint counted as one turn).
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include <accounting/dashboard/AccountingDashboardPage.h>
#include <appcore/AppSettings.h>
#include <appearance/AppStyle.h>
#include <appcore/AppTasks.h>
#include <helpers/CalendarLogic.h>
#include <base/HomeCurrency.h>
#include <ledgerreports/LedgerProfitLoss.h>
#include <store/cards/EntityNameStore.h>
#include <store/money/CategoryStore.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Some names hold non-ASCII letters, so text handling beyond plain ASCII is part of the load. The
// index in fill is i % 8 and must follow the length of this list.
const char* const merchants[] = {"CORNER GROCER", "Café Zürich",        "Müller Drogerie", "Stadtwerke Strom",
                                 "Rail Ticket",   "Bookshop Lindqvist", "Pharmacy Nord",   "Hardware Store"};

// Lines over the 24 months up to today: a salary a month, the rest spending, most of it categorised.
void fill(LibraryDatabase& database, ImportStore& store, int lines) {
    // Ids in the store's order. The insert loop picks from the first 14, so the library must come
    // with at least that many categories.
    std::vector<std::int64_t> categories;
    for (const TransactionCategory& category : store.categories().transactionCategories())
        categories.push_back(category.id);
    std::int64_t income = 0;
    for (const TransactionCategory& category : store.categories().transactionCategories())
        if (category.name == "Income") income = category.id;
    const QDate today = QDate::currentDate();
    database.transaction([&](const SQLConnection& c) {
        for (int i = 0; i < lines; ++i) {
            // Goes back one day per line and starts again at today after 730 lines, so 50,000
            // lines put 68 or 69 on each day.
            const QDate day = today.addDays(-(i % 730));
            // One line in 200 is a salary of 4,200.00, which makes 250 of them in 50,000 lines.
            const bool salary = i % 200 == 0;
            // The inner parentheses build a std::string first, since two C strings cannot be
            // added. Name and number together repeat every 1,000 lines.
            const std::string description =
                salary ? "Nordwind GmbH salary" : merchants[i % 8] + (" " + std::to_string(i % 500));
            // Spending is negative, from 1.00 to 250.99.
            const std::int64_t cents = salary ? 420000 : -(100 + (i * 37) % 25000);
            // The salary test must come first, because every multiple of 200 is also a multiple of
            // 5 and would otherwise be left without a category. Of the other lines, each fifth
            // gets a null category.
            const SQLValue category = salary       ? SQLValue(income)
                                      : i % 5 == 0 ? SQLValue()
                                                   : SQLValue(categories[i % 14]);
            // The line number goes in as the occurrence, so rows stay distinct even where day,
            // text and amount are the same.
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at, "
                      "category_id) VALUES (1, ?1, ?2, ?3, ?4, 0, ?5)",
                      {day.toString(Qt::ISODate).toStdString(), description, cents, std::int64_t(i), category});
        }
    });
}

// The longest time the GUI thread stays awake between two waits for events.
class TurnWatch {
public:
    // Needs a running QApplication and must be created on the GUI thread, since instance() returns
    // the dispatcher of the calling thread. The connections hold this, so the object must not be
    // copied or moved while events are processed.
    TurnWatch() {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { begin(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { end(); });
    }
    // A second call before end() restarts the turn and drops the earlier start.
    void begin() { woke = Clock::now(); }
    // Does nothing when no turn is open, so the dispatcher's signal may follow a call made by hand
    // without counting time twice.
    void end() {
        if (!woke) return;
        worst = std::max(worst, millisecondsSince(*woke));
        woke.reset();
    }
    double worst = 0;

private:
    std::optional<Clock::time_point> woke;
};

// Waits in the event loop for the page's next period, then paints the whole window at once.
double switchTo(AccountingDashboardPage& page, QWidget& window, LedgerRange range, TurnWatch& turns) {
    // The clock starts before the choice is stored and stops after the repaint, so the result
    // covers the whole wait a user would see.
    const auto start = Clock::now();
    QEventLoop loop;
    QObject::connect(&page, &AccountingDashboardPage::periodShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    turns.begin();
    // Storing the range is the only trigger. The page picks up the choice itself and answers with
    // periodShown.
    LedgerRanges::store(range);
    loop.exec();
    // Opens a fresh turn so that the repaint is measured by itself. repaint() paints before it
    // returns, where update() would only queue the work.
    turns.begin();
    window.repaint();
    turns.end();
    return millisecondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    // Read before QApplication is constructed, because Qt may remove arguments it recognises from
    // argc and argv.
    const int lines = argc > 1 ? std::atoi(argv[1]) : 50000;
    QTemporaryDir settings;
    // setPath affects only QSettings objects created later, so it precedes everything that reads
    // or writes a setting.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorrelBench"));
    registerAppFonts();
    HomeCurrency::setCachedCode(std::string("USD"));
    // Selects Advanced mode before the page is built.
    AppSettings::shared().setValue(SettingKeys::accountingSimple, false);

    BenchLibrary library("dashboard");
    fill(*library.database, *library.store, lines);
    // Ownership moves out of library here, so library.store is empty from now on and the code
    // below uses store.
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks::shared().openLibrary(store);
    // Loaded once and outside the timings, so the reference measures the report and not the
    // reading of rows.
    const std::vector<LedgerTransaction> rows = loadLedgerTransactions(*store, false);

    QWidget window;
    auto* page = new AccountingDashboardPage([](std::int64_t) {}, &window);
    window.resize(1280, 2000);
    // No layout manages the page, so it is given the window's size by hand.
    page->resize(window.size());
    window.show();
    {
        // Waits for the page's first period, so that its initial load does not run into the first
        // timed switch.
        QEventLoop loop;
        QObject::connect(page, &AccountingDashboardPage::periodShown, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Neighbours differ, also where the list wraps from the last to the first, so each run after
    // the first changes the stored range. Seven runs use the first three ranges twice and the
    // fourth once.
    const LedgerRange ranges[] = {LedgerRange::lastMonth, LedgerRange::ytd, LedgerRange::thisQuarter,
                                  LedgerRange::thisMonth};
    std::vector<double> switches;
    std::vector<double> alone;
    std::size_t categories = 0;
    // Created after the first showing, so start-up work does not count towards the longest turn.
    TurnWatch turns;
    for (int run = 0; run < 7; ++run) {
        const LedgerRange range = ranges[run % 4];
        switches.push_back(switchTo(*page, window, range, turns));
        // Uses the range just switched to, so both timings of a run cover the same period.
        const LedgerRanges::Bounds bounds = LedgerRanges::bounds(range, QDateTime::currentDateTime());
        const auto start = Clock::now();
        const LedgerProfitLoss report(rows, calendarDayString(bounds.start).toStdString(),
                                      calendarDayString(bounds.end).toStdString());
        alone.push_back(millisecondsSince(start));
        // Overwritten on each run, so the printed count belongs to the last range, this quarter.
        categories = report.expenses.size();
    }
    // Where a switch's time goes: the figures alone, then with the trend, facts and budgets.
    DashboardBooks books;
    books.held = std::make_shared<const std::vector<LedgerTransaction>>(rows);
    books.insightContext.resolver = store->entityNames().entityResolver();
    books.insightContext.locale = systemLocaleName();
    // Built once ahead of the timings and shared by the runs below. It reads the held rows and the
    // resolver, so both must be set first.
    books.insightContext.patterns =
        std::make_shared<const LedgerInsightFacts::Patterns>(books.rows(), books.insightContext.resolver);
    const LedgerRanges::Bounds year = LedgerRanges::bounds(LedgerRange::ytd, QDateTime::currentDateTime());
    std::vector<double> figuresOnly;
    std::vector<double> factsOnly;
    std::vector<double> advanced;
    for (int run = 0; run < 5; ++run) {
        // The three measurements take turns within each run, so a slow spell on the machine does
        // not fall on one of them alone.
        auto start = Clock::now();
        const LedgerFigures figures(rows, year.start, year.end);
        figuresOnly.push_back(millisecondsSince(start));
        start = Clock::now();
        const std::vector<InsightFact> facts = LedgerInsightFacts::facts(
            rows, clockTime(year.start), clockTime(year.end), std::chrono::system_clock::now(), books.insightContext);
        factsOnly.push_back(millisecondsSince(start));
        start = Clock::now();
        const DashboardPeriod period = DashboardPeriod::compute(books, year, false);
        advanced.push_back(millisecondsSince(start));
    }
    std::cout << "year's figures alone:           " << median(figuresOnly) << " ms\n"
              << "year's insight facts alone:     " << median(factsOnly) << " ms\n"
              << "year's period, Advanced mode:   " << median(advanced) << " ms\n";
    const double shown = median(switches);
    const double reference = median(alone);
    std::cout << rows.size() << " rows, " << categories << " expense categories\n"
              << "period switch to repaint:      " << shown << " ms\n"
              << "category profit and loss alone: " << reference << " ms\n"
              << "ratio:                          " << shown / reference << " x\n"
              << "longest GUI turn in a switch:   " << turns.worst << " ms\n";
    // Deleting the page removes it from its parent, so the window does not delete it again. It
    // goes before the library work is finished and while the store still exists.
    delete page;
    AppTasks::shared().finishLibraryWork();
}
