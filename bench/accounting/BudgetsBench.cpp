// The budgets page at size: bench_budgets [rows] [categories] times a month step over that many
// register rows (50,000 by default) and categories (60) to the repainted table, against the
// category profit and loss of one month over the same rows. bench_budgets --growth [rows]
// [categories] times the budget lines over that many rows and ten times as many, in turns.
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include "appcore/AppTasks.h"
#include "accounting/budgets/BudgetsPage.h"
#include "accounting/budgets/LedgerBudgetLine.h"

#include <bank/BankCSV.h>
#include <base/HomeCurrency.h>
#include <ledgerreports/LedgerProfitLoss.h>
#include <store/money/CategoryStore.h>
#include <store/books/BankLineStore.h>
#include <store/books/ChartOfAccountsStore.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <iostream>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

constexpr int runs = 15;

// Spending over two years: a payee per category, a refund now and then, a salary a month.
std::string bankFile(int count, int categories) {
    std::string csv = "Date,Description,Amount\n";
    char line[160];
    for (int i = 0; i < count; ++i) {
        const int month = i % 24;
        const int year = 2024 + month / 12;
        const int day = 1 + (i * 7) % 28;
        const long cents = (i * 7919L) % 25000 + 100;
        const bool refund = i % 41 == 0;
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,Payee %02d M\u00fcnchen %d,%s%ld.%02ld\n", year,
                      month % 12 + 1, day, i % categories, i % 97, refund ? "" : "-", cents / 100, cents % 100);
        csv += line;
    }
    return csv;
}

// Runs the event loop until the page shows its lines; false after a minute without them.
bool linesShown(BudgetsPage& page, const std::function<void()>& start) {
    QEventLoop loop;
    bool shown = false;
    const auto connection = QObject::connect(&page, &BudgetsPage::linesShown, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    start();
    if (!shown) loop.exec();
    QObject::disconnect(connection);
    return shown;
}

// A library of count bank lines of two years, each payee's spending ruled to a category of its own,
// every other category with a budget, and the register's rows read from it.
struct Books {
    BenchLibrary library;
    std::shared_ptr<ImportStore> store;
    std::vector<TransactionCategory> categories;
    std::map<std::int64_t, std::int64_t> budgets;
    std::vector<LedgerTransaction> rows;

    Books(const std::string& name, int count, int categoryCount) : library(name) {
        store.reset(library.store.release());
        categories = store->categories().transactionCategories();
        for (int i = static_cast<int>(categories.size()); i < categoryCount + 2; ++i)
            store->categories().addCategory("Kategorie " + std::to_string(i) + " \u00c4");
        categories = store->categories().transactionCategories();
        int ruled = 0;
        for (const TransactionCategory& category : categories) {
            if (category.name == "Income" || category.name == "Transfer") continue;
            char key[32];
            std::snprintf(key, sizeof key, "payee %02d ", ruled);
            store->categories().setMerchantRule(key, category.id);
            if (ruled % 2 == 0) store->categories().setBudget(50000 + ruled * 1000, category.id);
            ++ruled;
        }
        std::int64_t checking = 0;
        for (const LedgerAccount& account : store->chart().accounts())
            if (account.code == "1000") checking = account.id;
        const auto imported = Clock::now();
        store->bankLines().importBankCSV(bankFile(count, ruled), BankCSV::columns(0, 1, 2), checking);
        std::cout << count << " bank lines imported in " << millisecondsSince(imported) << " ms, " << ruled
                  << " spending categories\n";
        budgets = store->categories().budgets();
        rows = loadLedgerTransactions(*store, false);
    }
};

double linesMilliseconds(const Books& books) {
    const auto start = Clock::now();
    const auto computed = LedgerBudgetLine::lines(books.categories, books.budgets, books.rows, "2025-06");
    if (computed.empty()) std::cout << "no lines?\n";
    return millisecondsSince(start);
}

// The budget lines over count rows and over ten times as many, timed in turns so that both meet the
// same load: the growth for ten times the rows, each turn's and the medians'.
int growth(int count, int categoryCount) {
    const Books one("budgets", count, categoryCount);
    const Books ten("budgets-10x", 10 * count, categoryCount);
    std::vector<double> small, large, ratios;
    for (int i = 0; i < 3 * runs; ++i) {
        small.push_back(linesMilliseconds(one));
        large.push_back(linesMilliseconds(ten));
        ratios.push_back(large.back() / small.back());
    }
    std::cout << "budget lines of a month, in turns (medians of " << small.size() << "): " << median(small) << " ms at "
              << count << " rows, " << median(large) << " ms at " << 10 * count << ", growth "
              << median(large) / median(small) << "x (each turn's median " << median(ratios) << "x, highest "
              << *std::max_element(ratios.begin(), ratios.end()) << "x)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HomeCurrency::setCachedCode(std::string("USD"));
    if (argc > 1 && std::string(argv[1]) == "--growth")
        return growth(argc > 2 ? std::atoi(argv[2]) : 50000, argc > 3 ? std::atoi(argv[3]) : 60);
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int categoryCount = argc > 2 ? std::atoi(argv[2]) : 60;

    const Books books("budgets", count, categoryCount);
    const std::shared_ptr<ImportStore>& store = books.store;
    const std::vector<TransactionCategory>& categories = books.categories;
    const std::vector<LedgerTransaction>& rows = books.rows;
    std::vector<double> statement, lines, steps, shown, painted;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const LedgerProfitLoss report(rows, "2025-06-01", "2025-06-31");
        statement.push_back(millisecondsSince(start));
        if (report.expenses.empty()) std::cout << "no expenses?\n";
    }
    const std::map<std::int64_t, std::int64_t>& budgets = books.budgets;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const auto computed = LedgerBudgetLine::lines(categories, budgets, rows, "2025-06");
        lines.push_back(millisecondsSince(start));
        if (computed.empty()) std::cout << "no lines?\n";
    }
    // The lines from one walk over the rows agree with those of each month's own statement.
    if (LedgerBudgetLine::lines(categories, budgets, rows, "2025-06") !=
        LedgerBudgetLine::lines(categories, budgets, rows, "2025-06", LedgerProfitLoss::pairedCardPayments(rows))) {
        std::cerr << "the budget lines differ from each month's statement\n";
        return 1;
    }

    AppTasks::shared().openLibrary(store);
    BudgetsPage page({});
    page.resize(1280, 900);
    if (!linesShown(page, [&] { page.show(); })) return 1;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!linesShown(page, [&] { page.step(i % 2 ? 1 : -1); })) return 1;
        shown.push_back(millisecondsSince(start));
        const auto paint = Clock::now();
        page.repaint();
        painted.push_back(millisecondsSince(paint));
        steps.push_back(millisecondsSince(start));
    }
    const double reference = median(statement);
    std::cout << "one month's profit and loss: " << reference << " ms (median of " << runs << ")\n"
              << "budget lines of a month (six months of history): " << median(lines) << " ms, "
              << median(lines) / reference << "x\n"
              << "month step to the repainted table: " << median(steps) << " ms, " << median(steps) / reference
              << "x the profit and loss (lines in the table " << median(shown) << " ms, repaint " << median(painted)
              << " ms)\n";
    AppTasks::shared().finishLibraryWork();
    return 0;
}
