// Financial Reports' full load over 50,000 bank lines and 20,000 journal entries that post some of
// them, from the request to the repainted page (rows, journal, unposted count, name resolver and
// the profit and loss with its insights column), against the register's row loader alone over the
// same library; offscreen:
//   QT_QPA_PLATFORM=offscreen bench_reports_page [bank lines] [journal entries]
// Prints the median of seven loads of each kind and the ratio of the two; then opens the profit and
// loss line with the most rows, to its repainted rows, against a plain table of as many rows.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "bench/accounting/PlainRows.h"

#include <appcore/AppSettings.h>
#include <appearance/AppStyle.h>
#include <appcore/AppTasks.h>
#include <base/HomeCurrency.h>
#include <ledger/LedgerTransaction.h>
#include <accounting/budgets/LedgerProfitLossCard.h>
#include <accounting/reports/ReportsPage.h>
#include <store/money/CategoryStore.h>

#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <cstdlib>
#include <iostream>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

const char* const merchants[] = {"CORNER GROCER", "Café Zürich",        "Müller Drogerie", "Stadtwerke Strom",
                                 "Rail Ticket",   "Bookshop Lindqvist", "Pharmacy Nord",   "Hardware Store"};

// Lines over the 24 months up to today, most of them categorised; the first entries lines post
// their line, so the journal holds them.
void fill(LibraryDatabase& database, ImportStore& store, int lines, int entries) {
    std::vector<std::int64_t> categories;
    std::int64_t income = 0;
    for (const TransactionCategory& category : store.categories().transactionCategories()) {
        categories.push_back(category.id);
        if (category.name == "Income") income = category.id;
    }
    const QDate today = QDate::currentDate();
    database.transaction([&](const SQLConnection& c) {
        const std::int64_t accounts = c.query("SELECT count(*) FROM accounts")[0][0].intValue().value_or(2);
        for (int i = 0; i < lines; ++i) {
            const std::string day = today.addDays(-(i % 730)).toString(Qt::ISODate).toStdString();
            const bool salary = i % 200 == 0;
            const std::string description =
                salary ? "Nordwind GmbH salary" : merchants[i % 8] + (" " + std::to_string(i % 500));
            const std::int64_t cents = salary ? 420000 : -(100 + (i * 37) % 25000);
            const SQLValue category = salary       ? SQLValue(income)
                                      : i % 5 == 0 ? SQLValue()
                                                   : SQLValue(categories[i % 14]);
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at, "
                      "category_id) VALUES (1, ?1, ?2, ?3, ?4, 0, ?5)",
                      {day, description, cents, std::int64_t(i), category});
            if (i >= entries) continue;
            const std::int64_t id = i + 1;
            const std::int64_t amount = cents < 0 ? -cents : cents;
            c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (?1, ?2, ?3, 0)",
                      {id, day, description});
            c.execute("INSERT INTO journal_lines VALUES (?1, 0, 1, ?2, 0), (?1, 1, ?3, 0, ?2)",
                      {id, amount, std::int64_t(i % (accounts - 1)) + 2});
        }
    });
}

// Asks the page for a full load, waits in the event loop for its answer, then paints the window.
double loadOnce(ReportsPage& page, QWidget& window) {
    const auto start = Clock::now();
    QEventLoop loop;
    QObject::connect(&page, &ReportsPage::transactionsFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    page.load();
    loop.exec();
    window.repaint();
    return millisecondsSince(start);
}

// The line of the period's statement with the most rows, and how many.
std::pair<QString, std::size_t> largestLine(const LedgerProfitLoss& report) {
    std::pair<QString, std::size_t> largest;
    const auto look = [&](const std::vector<LedgerProfitLoss::Line>& lines, bool expenses) {
        for (const LedgerProfitLoss::Line& line : lines) {
            const std::size_t count = std::max(line.places.size(), line.transactions.size());
            if (count > largest.second) largest = {LedgerProfitLossCard::lineKey(expenses, line.name), count};
        }
    };
    look(report.revenue, false);
    look(report.expenses, true);
    return largest;
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 20000;
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorrelBench"));
    registerAppFonts();
    HomeCurrency::setCachedCode(std::string("USD"));
    AppSettings::shared().setValue(SettingKeys::accountingSimple, true);

    BenchLibrary library("reports-page");
    fill(*library.database, *library.store, lines, entries);
    std::shared_ptr<ImportStore> store(std::move(library.store));
    AppTasks::shared().openLibrary(store);

    QWidget window;
    auto* page = new ReportsPage([](std::int64_t) {}, &window);
    window.resize(1280, 2000);
    page->resize(window.size());
    window.show();
    loadOnce(*page, window); // the first showing's own load

    std::vector<double> loads;
    std::vector<double> alone;
    std::vector<double> read;
    std::size_t rows = 0;
    std::int64_t unposted = 0;
    for (int run = 0; run < 7; ++run) {
        loads.push_back(loadOnce(*page, window));
        unposted = page->unposted();
        auto start = Clock::now();
        rows = loadLedgerTransactions(*store, false).size();
        alone.push_back(millisecondsSince(start));
        start = Clock::now();
        const ReportsBooks books = ReportsBooks::load(*store);
        read.push_back(millisecondsSince(start));
    }
    const double shown = median(loads);
    const double reference = median(alone);
    std::cout << rows << " rows, " << entries << " journal entries, " << unposted << " unposted\n"
              << "page's reads alone:          " << median(read) << " ms\n"
              << "full load to repaint:        " << shown << " ms\n"
              << "row loader alone:            " << reference << " ms\n"
              << "ratio:                       " << shown / reference << " x\n";

    auto* card = page->findChild<LedgerProfitLossCard*>();
    if (!card) {
        std::cout << "no profit and loss card shown\n";
        return 1;
    }
    const auto [key, lineRows] = largestLine(card->report());
    std::vector<double> opens;
    std::vector<double> plain;
    for (int run = 0; run < 7; ++run) {
        auto start = Clock::now();
        card->toggle(key);
        window.repaint();
        opens.push_back(millisecondsSince(start));
        card->toggle(key);
        window.repaint();
        start = Clock::now();
        auto* table = new QTableView(&window);
        table->setModel(new PlainRows(static_cast<int>(lineRows), 5, table));
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(36);
        table->resize(1000, 500);
        table->show();
        window.repaint();
        plain.push_back(millisecondsSince(start));
        delete table;
    }
    std::cout << "opened line \"" << key.toStdString() << "\": " << lineRows << " rows\n"
              << "line open to repaint:        " << median(opens) << " ms\n"
              << "plain table of its rows:     " << median(plain) << " ms\n"
              << "ratio:                       " << median(opens) / median(plain) << " x\n";
    delete page;
    AppTasks::shared().finishLibraryWork();
}
