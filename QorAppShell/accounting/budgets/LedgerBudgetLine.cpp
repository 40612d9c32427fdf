#include "accounting/budgets/LedgerBudgetLine.h"

#include "base/Money.h"

#include <books/LedgerReports.h>
#include <base/Regex.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <set>

namespace qor {

double LedgerBudgetLine::usedFraction() const {
    if (!budget || *budget < 1) return 0;
    return std::clamp(static_cast<double>(spent) / static_cast<double>(*budget), 0.0, 1.0);
}

std::int64_t LedgerBudgetLine::monthlyAverage() const {
    std::int64_t total = 0;
    for (std::int64_t month : history) total = Money::add(total, month);
    return total / historyMonths;
}

std::map<std::string, std::int64_t>
LedgerBudgetLine::monthSpending(const std::string& month, const std::vector<LedgerTransaction>& transactions) {
    return monthSpending(month, transactions, LedgerProfitLoss::pairedCardPayments(transactions));
}

std::map<std::string, std::int64_t> LedgerBudgetLine::monthSpending(const std::string& month,
                                                                    const std::vector<LedgerTransaction>& transactions,
                                                                    const LedgerProfitLoss::PairedPayments& paired) {
    // Days compare as text, so "-31" closes every month whatever its length.
    const LedgerProfitLoss report(transactions, month + "-01", month + "-31", paired);
    std::map<std::string, std::int64_t> spending;
    for (const LedgerProfitLoss::Line& line : report.expenses) {
        std::int64_t& sum = spending[line.name];
        sum = Money::add(sum, line.cents);
    }
    return spending;
}

std::string LedgerBudgetLine::monthKey(const std::string& key, int monthsBefore) {
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= key.size()) {
        const std::size_t end = std::min(key.find('-', start), key.size());
        long long value = 0;
        const char* first = key.data() + start;
        const char* last = key.data() + end;
        const auto [at, error] = std::from_chars(first, last, value);
        if (end > start && error == std::errc() && at == last) numbers.push_back(value);
        start = end + 1;
    }
    if (numbers.size() != 2) return key;
    // Far outside any calendar the key is kept rather than wrapped.
    if (std::abs(numbers[0]) > 1'000'000 || std::abs(numbers[1]) > 1'000'000) return key;
    const long long n = numbers[0] * 12 + numbers[1] - monthsBefore - 1;
    const long long year = n >= 0 ? n / 12 : (n - 11) / 12;
    char text[48]; // room for two whole 64-bit numbers, as the compiler counts
    std::snprintf(text, sizeof text, "%04lld-%02lld", year, n - year * 12 + 1);
    return text;
}

namespace {

using MonthsSpending = std::array<std::map<std::string, std::int64_t>, LedgerBudgetLine::historyMonths>;

// Each month's spending, oldest first, from one walk over the rows: each further walk reads every
// row from memory again, and a month's statement copied each of its rows. None when the months
// are not all different (a key that is no month names itself each time).
std::optional<MonthsSpending> spendingByMonth(const std::string& month,
                                              const std::vector<LedgerTransaction>& transactions) {
    std::vector<std::string> months;
    for (int i = 0; i < LedgerBudgetLine::historyMonths; ++i)
        months.push_back(LedgerBudgetLine::monthKey(month, LedgerBudgetLine::historyMonths - 1 - i));
    const std::set<std::string> distinct(months.begin(), months.end());
    // Keys of one width order as their months do, so the whole span holds each month's.
    if (distinct.size() != months.size() ||
        std::any_of(months.begin(), months.end(), [](const std::string& key) { return key.size() != 7; }))
        return std::nullopt;
    std::vector<std::string> firsts, lasts;
    for (const std::string& key : months) {
        firsts.push_back(key + "-01");
        lasts.push_back(key + "-31");
    }
    const std::string from = *distinct.begin() + "-01", to = *distinct.rbegin() + "-31";
    // A day lies in a month's span exactly when it starts with the month and falls in its days,
    // as the month's own statement compares them; any other day of the whole span adds nothing.
    constexpr std::size_t outside = LedgerBudgetLine::historyMonths;
    const std::vector<LedgerProfitLoss> statements =
        LedgerProfitLoss::sumsOfGroups(transactions, from, to, [&](const LedgerTransaction&, const std::string& day) {
            const std::string_view key = std::string_view(day).substr(0, 7);
            for (std::size_t i = 0; i < months.size(); ++i)
                if (months[i] == key) return day >= months[i] + "-01" && day <= months[i] + "-31" ? i : outside;
            return outside;
        });
    MonthsSpending spending;
    for (std::size_t i = 0; i < months.size() && i < statements.size(); ++i)
        for (const LedgerProfitLoss::Line& line : statements[i].expenses) {
            std::int64_t& sum = spending[i][line.name];
            sum = Money::add(sum, line.cents);
        }
    return spending;
}

std::vector<LedgerBudgetLine> linesOf(const std::vector<TransactionCategory>& categories,
                                      const std::map<std::int64_t, std::int64_t>& budgets,
                                      const MonthsSpending& spending) {
    std::vector<LedgerBudgetLine> out;
    for (const TransactionCategory& category : categories) {
        const std::string name = lowered(category.name);
        if (name == "income" || name == "transfer") continue;
        LedgerBudgetLine line;
        line.category = category;
        if (auto budget = budgets.find(category.id); budget != budgets.end()) line.budget = budget->second;
        for (std::size_t i = 0; i < spending.size(); ++i) {
            const auto found = spending[i].find(category.name);
            line.history[i] = found == spending[i].end() ? 0 : found->second;
        }
        line.spent = line.history.back();
        out.push_back(std::move(line));
    }
    std::stable_sort(out.begin(), out.end(), [](const LedgerBudgetLine& a, const LedgerBudgetLine& b) {
        if (a.budget.has_value() != b.budget.has_value()) return a.budget.has_value();
        return a.category.name < b.category.name;
    });
    return out;
}

} // namespace

std::vector<LedgerBudgetLine> LedgerBudgetLine::lines(const std::vector<TransactionCategory>& categories,
                                                      const std::map<std::int64_t, std::int64_t>& budgets,
                                                      const std::vector<LedgerTransaction>& transactions,
                                                      const std::string& month) {
    if (categories.empty()) return {};
    if (std::optional<MonthsSpending> spending = spendingByMonth(month, transactions))
        return linesOf(categories, budgets, *spending);
    // The pairing looks across months, so it is worked out once over every row.
    return lines(categories, budgets, transactions, month, LedgerProfitLoss::pairedCardPayments(transactions));
}

std::vector<LedgerBudgetLine> LedgerBudgetLine::lines(const std::vector<TransactionCategory>& categories,
                                                      const std::map<std::int64_t, std::int64_t>& budgets,
                                                      const std::vector<LedgerTransaction>& transactions,
                                                      const std::string& month,
                                                      const LedgerProfitLoss::PairedPayments& paired) {
    if (categories.empty()) return {};
    MonthsSpending spending;
    for (int i = 0; i < historyMonths; ++i)
        spending[static_cast<std::size_t>(i)] =
            monthSpending(monthKey(month, historyMonths - 1 - i), transactions, paired);
    return linesOf(categories, budgets, spending);
}

} // namespace qor
