/*
 * Sorts the register's rows of a span of days into revenue and expense lines by category name and
 * totals them. The constructors, sums, sumsOfGroups, placed and rowsOfLines all go through
 * eachLineRow, which alone decides a row's section, name and sign, so their results agree for the
 * same rows, span and pairs. They differ in what they keep beside the sums: copies, places,
 * pointers or nothing. pairedCardPayments has to come first, since its set of credit ids tells
 * eachLineRow which uncategorized credits are not revenue.
 */
#include "accounting/budgets/LedgerProfitLoss.h"

#include "base/Money.h"

#include <base/HomeCurrency.h>
#include <books/LedgerReports.h>
#include <base/Regex.h>
#include <money/StatementMatch.h>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <unordered_map>

namespace qor {

namespace {

using Kind = CardTransaction::Kind;

// Counted both ways with both ends included: a credit of the 10th may pair with a payment of the
// 6th to the 14th.
constexpr std::int64_t pairingDays = 4;
const std::string uncategorized = "Uncategorized";

// The serial day of a "yyyy-MM-dd" text naming a real calendar day.
std::optional<std::int64_t> readDay(const std::optional<std::string>& text) {
    // The length is tested before the dashes, so the fixed positions read here and below lie
    // within the text.
    if (!text || text->size() != 10 || (*text)[4] != '-' || (*text)[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            const char c = (*text)[i];
            if (c < '0' || c > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    const std::chrono::year_month_day day{std::chrono::year(parts[0]),
                                          std::chrono::month(static_cast<unsigned>(parts[1])),
                                          std::chrono::day(static_cast<unsigned>(parts[2]))};
    // Digits alone do not make a date: "2023-02-30" gets this far, and sys_days would turn it into
    // 2 March.
    if (!day.ok()) return std::nullopt;
    return std::chrono::sys_days(day).time_since_epoch().count();
}

// Only name is lowered, so lowerName has to be given in lower case already.
bool namedIgnoringCase(const std::string& name, std::string_view lowerName) { return lowered(name) == lowerName; }

// What a section keeps of each line's rows besides the sum.
enum class Keep { nothing, copies, places };

// Lines by name within one section, in the order they were made until sorted.
class Section {
public:
    // f matters for Keep::places alone, where it is the start of the array that the added rows
    // belong to.
    Section(Keep k, const LedgerTransaction* f) : keep(k), first(f) {}

    void add(const std::string& name, std::int64_t cents, const LedgerTransaction& transaction) {
        // A new name gets the index of the line about to be made. lines and kept grow together, so
        // that index serves both.
        auto [at, made] = index.try_emplace(name, lines.size());
        if (made) {
            lines.push_back({name, 0, {}});
            if (keep != Keep::nothing) kept.emplace_back();
        }
        LedgerProfitLoss::Line& line = lines[at->second];
        line.cents = Money::add(line.cents, cents);
        if (keep != Keep::nothing) kept[at->second].push_back(&transaction);
    }

    // Moves the lines out, so the section is used up afterwards. With Keep::nothing kept is empty
    // and the loop does nothing.
    std::vector<LedgerProfitLoss::Line> sorted() && {
        // Each line's rows, or their places, are kept once, in a vector of their exact size.
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (keep == Keep::copies) {
                lines[i].transactions.reserve(kept[i].size());
                for (const LedgerTransaction* t : kept[i]) lines[i].transactions.push_back(*t);
            } else {
                lines[i].places.reserve(kept[i].size());
                for (const LedgerTransaction* t : kept[i])
                    lines[i].places.push_back(static_cast<std::uint32_t>(t - first));
            }
        }
        // Largest amount first, equal amounts by name; names are unique within a section, so the
        // order is fully settled. It has to follow the loop above, because sorting breaks the
        // match between lines and kept.
        std::sort(lines.begin(), lines.end(), [](const LedgerProfitLoss::Line& a, const LedgerProfitLoss::Line& b) {
            if (a.cents != b.cents) return a.cents > b.cents;
            return a.name < b.name;
        });
        return std::move(lines);
    }

private:
    Keep keep;
    const LedgerTransaction* first; // of the rows whose places are kept
    std::vector<LedgerProfitLoss::Line> lines;
    std::vector<std::vector<const LedgerTransaction*>> kept; // each line's rows while they are sorted
    std::unordered_map<std::string, std::size_t> index;
};

// The two overloads let eachLineRow walk a vector of rows or a vector of pointers with the same
// code; a pointer must not be null.
const LedgerTransaction& rowOf(const LedgerTransaction& row) { return row; }
const LedgerTransaction& rowOf(const LedgerTransaction* row) { return *row; }

// Calls add(revenue, name, cents, row) for each row of the period that has a line, in row order.
template <class Rows, class Add>
void eachLineRow(const Rows& rows, std::string_view from, std::string_view to,
                 const LedgerProfitLoss::PairedPayments& paired, Add add) {
    for (const auto& row : rows) {
        const LedgerTransaction& t = rowOf(row);
        const std::optional<std::string>& day = ledgerReportDay(t);
        // The days are compared as text, which is calendar order for "yyyy-MM-dd". Both ends
        // belong to the period, and a row with no day is left out.
        if (!day || *day < from || *day > to) continue;
        bool income = false;
        if (t.category) {
            if (namedIgnoringCase(t.category->name, "transfer")) continue;
            income = namedIgnoringCase(t.category->name, "income");
        }
        // Rows without a category share one line with those of a category spelled exactly
        // "Uncategorized".
        const std::string& name = t.category ? t.category->name : uncategorized;
        if (!t.isCredit()) {
            // A charge counts as an expense even under a category named income, so that name can
            // have a line in both sections.
            if (t.isSpending()) add(false, name, t.cents, t);
            continue;
        }
        // Tested before the category, so such a credit is left out whether or not it has one.
        if (t.statement && t.matchedDocument) continue;
        if (income) {
            add(true, name, t.cents, t);
        } else if (t.category) {
            // A refund lowers the spending of its category.
            add(false, name, Money::subtract(0, t.cents), t);
        } else if ((t.kind == Kind::deposit || t.kind == Kind::refund) && !paired.contains(t.id)) {
            // Without a category, a credit is revenue only as a deposit or refund that was not
            // paired with a card payment; other kinds get no line.
            add(true, name, t.cents, t);
        }
    }
}

template <class Rows>
std::pair<std::vector<LedgerProfitLoss::Line>, std::vector<LedgerProfitLoss::Line>>
sortIntoLines(const Rows& rows, std::string_view from, std::string_view to,
              const LedgerProfitLoss::PairedPayments& paired, Keep keep, const LedgerTransaction* first = nullptr) {
    Section revenueLines(keep, first), expenseLines(keep, first);
    eachLineRow(rows, from, to, paired,
                [&](bool revenue, const std::string& name, std::int64_t cents, const LedgerTransaction& t) {
                    (revenue ? revenueLines : expenseLines).add(name, cents, t);
                });
    // Revenue comes first in the pair, and the callers' std::tie relies on that order.
    return {std::move(revenueLines).sorted(), std::move(expenseLines).sorted()};
}

std::int64_t total(const std::vector<LedgerProfitLoss::Line>& lines) {
    std::int64_t sum = 0;
    for (const LedgerProfitLoss::Line& line : lines) sum = Money::add(sum, line.cents);
    return sum;
}

QString amountText(std::int64_t cents) {
    return QString::fromStdString(HomeCurrency::plainAmountText(cents, HomeCurrency::cachedCode()));
}

} // namespace

// The paid date wins over the row's own date. The result refers into the transaction, so it is
// valid only as long as that row is.
const std::optional<std::string>& ledgerReportDay(const LedgerTransaction& transaction) {
    return transaction.paidDate ? transaction.paidDate : transaction.date;
}

// The pairs are sought among all the rows given, not just those of the span, so a payment of 31
// January can still pair with a credit of 2 February in a February report.
LedgerProfitLoss::LedgerProfitLoss(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                   std::string_view to)
    : LedgerProfitLoss(transactions, from, to, pairedCardPayments(transactions)) {}

LedgerProfitLoss::LedgerProfitLoss(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                   std::string_view to, const PairedPayments& paired) {
    // The lines hold copies of their rows, so the report can outlive the vector it was made from.
    std::tie(revenue, expenses) = sortIntoLines(transactions, from, to, paired, Keep::copies);
}

LedgerProfitLoss LedgerProfitLoss::sums(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                        std::string_view to, const PairedPayments& paired) {
    LedgerProfitLoss report;
    // The lines carry names and sums but no rows, so whoever wants to show the rows needs
    // rowsOfLines or another source.
    std::tie(report.revenue, report.expenses) = sortIntoLines(transactions, from, to, paired, Keep::nothing);
    return report;
}

LedgerProfitLoss LedgerProfitLoss::sums(const std::vector<const LedgerTransaction*>& transactions,
                                        std::string_view from, std::string_view to, const PairedPayments& paired) {
    LedgerProfitLoss report;
    std::tie(report.revenue, report.expenses) = sortIntoLines(transactions, from, to, paired, Keep::nothing);
    return report;
}

std::vector<LedgerProfitLoss> LedgerProfitLoss::sumsOfGroups(const std::vector<LedgerTransaction>& transactions,
                                                             const std::vector<std::uint32_t>& groups,
                                                             std::size_t count, std::string_view from,
                                                             std::string_view to, const PairedPayments& paired) {
    // One walk over the rows fills the sections of all the groups. groups holds a group number for
    // each row, in the order of transactions, and must be at least as long.
    std::vector<std::pair<Section, Section>> sections;
    sections.reserve(count);
    for (std::size_t g = 0; g < count; ++g)
        sections.emplace_back(Section(Keep::nothing, nullptr), Section(Keep::nothing, nullptr));
    eachLineRow(transactions, from, to, paired,
                [&](bool revenue, const std::string& name, std::int64_t cents, const LedgerTransaction& t) {
                    // The row's index comes from its address, which works because eachLineRow
                    // hands on references to the vector's own elements.
                    const std::uint32_t group = groups[static_cast<std::size_t>(&t - transactions.data())];
                    // A group number of count or more leaves the row out of all the reports.
                    if (group >= count) return;
                    (revenue ? sections[group].first : sections[group].second).add(name, cents, t);
                });
    std::vector<LedgerProfitLoss> reports(count);
    for (std::size_t g = 0; g < count; ++g) {
        reports[g].revenue = std::move(sections[g].first).sorted();
        reports[g].expenses = std::move(sections[g].second).sorted();
    }
    return reports;
}

LedgerProfitLoss LedgerProfitLoss::placed(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                          std::string_view to, const PairedPayments& paired) {
    LedgerProfitLoss report;
    // The lines keep 32-bit indexes into transactions in place of copies, so they hold only while
    // that vector keeps its order.
    std::tie(report.revenue, report.expenses) =
        sortIntoLines(transactions, from, to, paired, Keep::places, transactions.data());
    return report;
}

namespace {
template <class Rows>
LedgerProfitLoss::LineRows linesOf(const Rows& transactions, std::string_view from, std::string_view to,
                                   const LedgerProfitLoss::PairedPayments& paired) {
    LedgerProfitLoss::LineRows rows;
    // Pointers are collected under each name in row order, not by amount; they stay valid only
    // while the rows stay where they are.
    eachLineRow(transactions, from, to, paired,
                [&](bool revenue, const std::string& name, std::int64_t, const LedgerTransaction& t) {
                    (revenue ? rows.revenue : rows.expenses)[name].push_back(&t);
                });
    return rows;
}
} // namespace

LedgerProfitLoss::LineRows LedgerProfitLoss::rowsOfLines(const std::vector<LedgerTransaction>& transactions,
                                                         std::string_view from, std::string_view to,
                                                         const PairedPayments& paired) {
    return linesOf(transactions, from, to, paired);
}

LedgerProfitLoss::LineRows LedgerProfitLoss::rowsOfLines(const std::vector<const LedgerTransaction*>& transactions,
                                                         std::string_view from, std::string_view to,
                                                         const PairedPayments& paired) {
    return linesOf(transactions, from, to, paired);
}

LedgerProfitLoss::PairedPayments
LedgerProfitLoss::pairedCardPayments(const std::vector<LedgerTransaction>& transactions) {
    // The payments of each amount by day, then list order, so a credit looks only at the days near
    // its own: with one account's many equal transfers, trying every payment of the amount for
    // every credit grew with the square of the rows.
    struct Payment {
        std::int64_t day;
        std::size_t order;
        const LedgerTransaction* row;
        bool operator<(const Payment& other) const { return std::tie(day, order) < std::tie(other.day, other.order); }
    };
    // One walk over the rows finds the payments and the credits that may pair with them: the rows
    // are large, and a second walk reads them all from memory again.
    std::unordered_map<std::int64_t, std::vector<Payment>> candidates;
    std::vector<const LedgerTransaction*> credits;
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        const LedgerTransaction& t = transactions[i];
        if (t.isCredit()) {
            // Both sides of a pair must be uncategorized: the credit from a bank import, the
            // payment from a statement. Giving either one a category ends the pairing.
            if (!t.category && t.bankImport) credits.push_back(&t);
            continue;
        }
        if (t.kind != Kind::payment || t.category || !t.statement) continue;
        // An undated payment pairs with nothing.
        if (const std::optional<std::int64_t> day = readDay(t.date)) candidates[t.cents].push_back({*day, i, &t});
    }

    PairedPayments paired;
    if (candidates.empty()) return paired;
    for (auto& [cents, payments] : candidates) std::sort(payments.begin(), payments.end());
    // A payment pairs once: two equal credits need two payments, and the credit earlier in the
    // list chooses first.
    std::unordered_set<const LedgerTransaction*> taken;
    for (const LedgerTransaction* row : credits) {
        const LedgerTransaction& credit = *row;
        if (!isPaymentOrTransferText(credit.merchant)) continue;
        const std::optional<std::int64_t> creditDay = readDay(credit.date);
        if (!creditDay) continue;
        auto group = candidates.find(credit.cents);
        if (group == candidates.end()) continue;
        const std::vector<Payment>& payments = group->second;
        // The first one in list order from another account within the days.
        const Payment* first = nullptr;
        // Order 0 puts the search key ahead of the other payments of its day, so the walk starts
        // at the first payment in range. It goes on to the end of the range, because the payments
        // lie by day while the choice goes by list order: with payments of the 3rd and the 9th, a
        // credit of the 6th takes whichever is listed first.
        for (auto at =
                 std::lower_bound(payments.begin(), payments.end(), Payment{*creditDay - pairingDays, 0, nullptr});
             at != payments.end() && at->day <= *creditDay + pairingDays; ++at)
            if ((!first || at->order < first->order) && at->row->account != credit.account && !taken.contains(at->row))
                first = &*at;
        if (!first) continue;
        taken.insert(first->row);
        paired.insert(credit.id);
    }
    return paired;
}

std::int64_t LedgerProfitLoss::revenueCents() const { return total(revenue); }

std::int64_t LedgerProfitLoss::expenseCents() const { return total(expenses); }

std::int64_t LedgerProfitLoss::netIncome() const { return Money::subtract(revenueCents(), expenseCents()); }

// The totals are written even for a section without lines, and the net income row leaves its
// section column empty.
QList<QStringList> LedgerProfitLoss::csvRows() const {
    QList<QStringList> rows;
    for (const Line& line : revenue)
        rows.append({QStringLiteral("Revenue"), QString::fromStdString(line.name), amountText(line.cents)});
    rows.append({QStringLiteral("Revenue"), QStringLiteral("Total Revenue"), amountText(revenueCents())});
    for (const Line& line : expenses)
        rows.append({QStringLiteral("Expenses"), QString::fromStdString(line.name), amountText(line.cents)});
    rows.append({QStringLiteral("Expenses"), QStringLiteral("Total Expenses"), amountText(expenseCents())});
    rows.append({QString(), QStringLiteral("Net Income"), amountText(netIncome())});
    return rows;
}

} // namespace qor
