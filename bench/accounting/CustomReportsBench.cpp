// The custom report's grid at size: bench_custom_reports [entries] [rows] times one recompute of
// the grid over that many journal entries (100,000 by default) and register rows (100,000), held
// in memory as the report builder holds them, by month over two years, for account, category
// (by month and by class) and payee rows. The reference, measured in turns within the same run,
// is the category profit and loss of the same rows over the same period.
#include "bench/BenchMedian.h"

#include <ledgerreports/LedgerReportGrid.h>

#include <ledgerreports/LedgerProfitLoss.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;
using Kind = CardTransaction::Kind;

constexpr int runs = 15;

const char* const categoryNames[] = {"Groceries", "Rent",     "Dining", "Transport", "Utilities", "Insurance",
                                     "Software",  "Phone",    "Income", "Travel",    "Health",    "Transfer",
                                     "Household", "Clothing", "Gifts",  "Education"};

std::string day(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 2024 + (i % 24) / 12, i % 12 + 1, 1 + (i * 7) % 28);
    return text;
}

std::vector<LedgerAccount> chart() {
    const std::pair<const char*, AccountType> kinds[] = {{"1", AccountType::asset},
                                                         {"2", AccountType::liability},
                                                         {"3", AccountType::equity},
                                                         {"4", AccountType::revenue},
                                                         {"6", AccountType::expense}};
    std::vector<LedgerAccount> accounts;
    for (const auto& [lead, type] : kinds)
        for (int n = 0; n < 12; ++n) {
            LedgerAccount account;
            account.id = static_cast<std::int64_t>(accounts.size()) + 1;
            account.code = std::string(lead) + std::to_string(n) + "00";
            account.name = "Konto " + std::to_string(n) + " \u00fcbersicht";
            account.type = type;
            accounts.push_back(account);
        }
    return accounts;
}

// Two or three lines an entry, as posting makes them: spending, income and transfers between the
// balance accounts.
std::vector<JournalEntry> journal(int count) {
    std::vector<JournalEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        JournalEntry entry;
        entry.id = i + 1;
        entry.date = day(i);
        const std::int64_t cents = (i * 7919L) % 250000 + 100;
        const std::int64_t cash = 1 + i % 12, other = 1 + (i / 12) % 60;
        entry.lines = {{other, 0, cents}, {cash, cents, 0}};
        if (i % 5 == 0) entry.lines = {{cash, 0, cents}, {other, cents / 2, 0}, {49 + i % 12, cents - cents / 2, 0}};
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Bank lines and statement lines over two years: a few hundred payees written with store numbers,
// categories, classes, refunds now and then and statement lines matched to receipts.
std::vector<LedgerTransaction> register_(int count) {
    std::vector<LedgerTransaction> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        LedgerTransaction t;
        t.id = "import-" + std::to_string(i);
        t.date = day(i);
        if (i % 9 == 0) t.paidDate = day(i + 1);
        t.merchant = "Payee " + std::to_string(i % 300) + " M\u00fcnchen " + std::to_string(i % 97);
        t.cents = (i * 7919L) % 25000 + 100;
        t.kind = i % 41 == 0 ? Kind::refund : (i % 53 == 0 ? Kind::deposit : Kind::purchase);
        t.bank = i % 2 == 0;
        t.statement = i % 3 == 0;
        t.account = t.bank ? "Girokonto" : "Visa \u2022\u20224242";
        if (i % 7 != 0) t.category = TransactionCategory{i % 16 + 1, categoryNames[i % 16], "", ""};
        if (i % 4 == 0) t.classID = 1 + i % 5;
        if (t.statement && i % 6 == 0) t.matchedDocument = i / 6;
        if (!t.statement) t.documentID = i;
        rows.push_back(std::move(t));
    }
    return rows;
}

double milliseconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int entryCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rowCount = argc > 2 ? std::atoi(argv[2]) : 100000;
    const std::vector<LedgerAccount> accounts = chart();
    const std::vector<JournalEntry> entries = journal(entryCount);
    const std::vector<LedgerTransaction> rows = register_(rowCount);
    std::vector<LedgerClass> classes;
    for (int c = 1; c <= 5; ++c) classes.push_back({c, "Class " + std::to_string(c), c != 3});
    std::map<std::string, std::int64_t, TextLess> printed;
    for (int p = 0; p < 300; p += 3) printed["Payee " + std::to_string(p) + " GmbH"] = 2;
    const EntityResolver resolver(printed, {}, {});

    LedgerReportChoices spec;
    spec.start = "2024-01-01";
    spec.end = "2025-12-31";
    LedgerReportChoices allTypes = spec;
    allTypes.types = {AccountType::asset, AccountType::liability, AccountType::equity, AccountType::revenue,
                      AccountType::expense};
    LedgerReportChoices byClass = spec;
    byClass.columns = LedgerReportChoices::Columns::classes;

    struct Measure {
        const char* name;
        std::function<std::size_t()> work; // the row count, so nothing is optimised away
        std::vector<double> times;
    };
    std::vector<Measure> measures = {
        {"category profit and loss (reference)",
         [&] {
             const LedgerProfitLoss report(rows, spec.start, spec.end);
             return report.revenue.size() + report.expenses.size();
         },
         {}},
        {"grid: accounts by month, all types",
         [&] { return LedgerReportGrid::forAccounts(allTypes, entries, accounts).rows.size(); },
         {}},
        {"grid: categories by month",
         [&] { return LedgerReportGrid::forCategories(spec, rows, classes).rows.size(); },
         {}},
        {"grid: categories by class",
         [&] { return LedgerReportGrid::forCategories(byClass, rows, classes).rows.size(); },
         {}},
        {"grid: payees by month", [&] { return LedgerReportGrid::forPayees(spec, rows, resolver).rows.size(); }, {}},
    };
    std::size_t seen = 0;
    for (int run = 0; run < runs; ++run)
        for (Measure& measure : measures) measure.times.push_back(milliseconds([&] { seen += measure.work(); }));

    std::printf("%d journal entries, %d register rows, %d runs in turns (median ms; %zu rows seen)\n", entryCount,
                rowCount, runs, seen);
    const double reference = median(measures.front().times);
    for (const Measure& measure : measures)
        std::printf("  %-40s %9.2f ms  x%.2f\n", measure.name, median(measure.times),
                    median(measure.times) / reference);
    return 0;
}
