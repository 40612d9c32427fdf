#include "accounting/budgets/LedgerBudgetLine.h"

#include "base/Money.h"

#include <books/LedgerReports.h>
#include <base/Regex.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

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

std::vector<LedgerBudgetLine> LedgerBudgetLine::lines(const std::vector<TransactionCategory>& categories,
                                                      const std::map<std::int64_t, std::int64_t>& budgets,
                                                      const std::vector<LedgerTransaction>& transactions,
                                                      const std::string& month) {
    if (categories.empty()) return {};
    // The pairing looks across months, so it is worked out once over every row.
    return lines(categories, budgets, transactions, month, LedgerProfitLoss::pairedCardPayments(transactions));
}

std::vector<LedgerBudgetLine> LedgerBudgetLine::lines(const std::vector<TransactionCategory>& categories,
                                                      const std::map<std::int64_t, std::int64_t>& budgets,
                                                      const std::vector<LedgerTransaction>& transactions,
                                                      const std::string& month,
                                                      const LedgerProfitLoss::PairedPayments& paired) {
    std::vector<LedgerBudgetLine> out;
    if (categories.empty()) return out;
    std::array<std::map<std::string, std::int64_t>, historyMonths> spending;
    for (int i = 0; i < historyMonths; ++i)
        spending[static_cast<std::size_t>(i)] =
            monthSpending(monthKey(month, historyMonths - 1 - i), transactions, paired);
    for (const TransactionCategory& category : categories) {
        const std::string name = lowered(category.name);
        if (name == "income" || name == "transfer") continue;
        LedgerBudgetLine line;
        line.category = category;
        if (auto budget = budgets.find(category.id); budget != budgets.end()) line.budget = budget->second;
        for (int i = 0; i < historyMonths; ++i) {
            const auto& monthly = spending[static_cast<std::size_t>(i)];
            const auto found = monthly.find(category.name);
            line.history[static_cast<std::size_t>(i)] = found == monthly.end() ? 0 : found->second;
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

} // namespace qor
