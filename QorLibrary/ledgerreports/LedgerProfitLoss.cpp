#include "ledgerreports/LedgerProfitLoss.h"

#include "base/CalendarDay.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "base/Regex.h"
#include "books/LedgerReports.h"
#include "bank/StatementMatch.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace qor {

namespace {

using Kind = CardTransaction::Kind;

constexpr std::int64_t pairingDays = 4;
const std::string uncategorized = "Uncategorized";

// The serial day of a stored day.
std::optional<std::int64_t> readDay(const std::optional<std::string>& text) {
    const std::optional<CalendarDay> day = text ? CalendarDay::fromIso(*text) : std::nullopt;
    if (!day) return std::nullopt;
    return day->days().time_since_epoch().count();
}

// Whether each category name of a walk is transfer or income, ignoring case, worked out once per
// name: lowering a name that is not ASCII takes a case map, which for every row cost more than the
// rest of the walk, and a library's rows bear few names.
class CategoryNames {
public:
    struct Named {
        bool transfer = false;
        bool income = false;
    };
    const Named& of(const std::string& name) {
        if (const auto found = named.find(name); found != named.end()) return found->second;
        const std::string lower = lowered(name);
        return named.emplace(name, Named{lower == "transfer", lower == "income"}).first->second;
    }

private:
    std::unordered_map<std::string, Named> named;
};

// What a section keeps of each line's rows besides the sum.
enum class Keep { nothing, copies, places };

// Lines by name within one section, in the order they were made until sorted.
class Section {
public:
    Section(Keep k, const LedgerTransaction* f) : keep(k), first(f) {}

    void add(const std::string& name, std::int64_t cents, const LedgerTransaction& transaction) {
        auto [at, made] = index.try_emplace(name, lines.size());
        if (made) {
            lines.push_back({name, 0, {}});
            if (keep != Keep::nothing) kept.emplace_back();
        }
        LedgerProfitLoss::Line& line = lines[at->second];
        line.cents = Money::add(line.cents, cents);
        if (keep != Keep::nothing) kept[at->second].push_back(&transaction);
    }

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

const LedgerTransaction& rowOf(const LedgerTransaction& row) { return row; }
const LedgerTransaction& rowOf(const LedgerTransaction* row) { return *row; }

// A walk asks for the fields it reads this many rows ahead: each row is a few hundred bytes, and
// rows taken from memory one after another otherwise wait for each of their cache lines in turn.
constexpr std::size_t prefetchAhead = 6;

void prefetchFields(const LedgerTransaction& t) {
    const char* const start = reinterpret_cast<const char*>(&t);
    const char* const end = reinterpret_cast<const char*>(&t.bankImport + 1);
    for (const char* line = start; line < end; line += 64) __builtin_prefetch(line);
}

// What a row of the period adds to its category's line: nothing, revenue or spending, or, for an
// uncategorised deposit or refund, revenue unless it pairs with a card payment.
enum class Share { none, revenue, expense, unlessPaired };

struct RowShare {
    Share share = Share::none;
    std::int64_t cents = 0;
};

RowShare shareOf(const LedgerTransaction& t, bool credit, CategoryNames& names) {
    bool income = false;
    if (t.category) {
        const CategoryNames::Named& named = names.of(t.category->name);
        if (named.transfer) return {};
        income = named.income;
    }
    if (!credit) return t.isSpending() ? RowShare{Share::expense, t.cents} : RowShare{};
    if (t.statement && t.matchedDocument) return {};
    if (income) return {Share::revenue, t.cents};
    // A refund lowers the spending of its category.
    if (t.category) return {Share::expense, Money::subtract(0, t.cents)};
    if (t.kind == Kind::deposit || t.kind == Kind::refund) return {Share::unlessPaired, t.cents};
    return {};
}

const std::string& lineName(const LedgerTransaction& t) { return t.category ? t.category->name : uncategorized; }

// Calls add(revenue, name, cents, row) for each row of the period that has a line, in row order.
template <class Rows, class Add>
void eachLineRow(const Rows& rows, std::string_view from, std::string_view to,
                 const LedgerProfitLoss::PairedPayments& paired, Add add) {
    CategoryNames names;
    for (const auto& row : rows) {
        const LedgerTransaction& t = rowOf(row);
        const std::string* day = ledgerReportDay(t);
        if (!day || *day < from || *day > to) continue;
        const RowShare share = shareOf(t, t.isCredit(), names);
        if (share.share == Share::none || (share.share == Share::unlessPaired && paired.contains(t.id))) continue;
        add(share.share != Share::expense, lineName(t), share.cents, t);
    }
}

// The card payments among rows and the credits that may pair with them, gathered in a walk over
// the rows that may be made for something else: the rows are large, and each further walk reads
// them all from memory again.
class PaymentPairing {
public:
    void see(std::size_t order, const LedgerTransaction& t, bool credit) {
        if (credit) {
            if (!t.category && t.bankImport) credits.push_back(&t);
            return;
        }
        if (t.kind != Kind::payment || t.category || !t.statement) return;
        // An undated payment pairs with nothing.
        if (const std::optional<std::int64_t> day = readDay(t.date)) candidates[t.cents].push_back({*day, order, &t});
    }

    // The ids of the credits that meet a payment of the same amount from another account.
    LedgerProfitLoss::PairedPayments paired() && {
        LedgerProfitLoss::PairedPayments paired;
        if (candidates.empty()) return paired;
        for (auto& [cents, payments] : candidates) std::sort(payments.begin(), payments.end());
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
            for (auto at =
                     std::lower_bound(payments.begin(), payments.end(), Payment{*creditDay - pairingDays, 0, nullptr});
                 at != payments.end() && at->day <= *creditDay + pairingDays; ++at)
                if ((!first || at->order < first->order) && at->row->account != credit.account &&
                    !taken.contains(at->row))
                    first = &*at;
            if (!first) continue;
            taken.insert(first->row);
            paired.insert(credit.id);
        }
        return paired;
    }

private:
    // The payments of each amount by day, then list order, so a credit looks only at the days near
    // its own: with one account's many equal transfers, trying every payment of the amount for
    // every credit grew with the square of the rows.
    struct Payment {
        std::int64_t day;
        std::size_t order;
        const LedgerTransaction* row;
        bool operator<(const Payment& other) const { return std::tie(day, order) < std::tie(other.day, other.order); }
    };
    std::unordered_map<std::int64_t, std::vector<Payment>> candidates;
    std::vector<const LedgerTransaction*> credits;
};

template <class Rows>
std::pair<std::vector<LedgerProfitLoss::Line>, std::vector<LedgerProfitLoss::Line>>
sortIntoLines(const Rows& rows, std::string_view from, std::string_view to,
              const LedgerProfitLoss::PairedPayments& paired, Keep keep, const LedgerTransaction* first = nullptr) {
    Section revenueLines(keep, first), expenseLines(keep, first);
    eachLineRow(rows, from, to, paired,
                [&](bool revenue, const std::string& name, std::int64_t cents, const LedgerTransaction& t) {
                    (revenue ? revenueLines : expenseLines).add(name, cents, t);
                });
    return {std::move(revenueLines).sorted(), std::move(expenseLines).sorted()};
}

std::int64_t total(const std::vector<LedgerProfitLoss::Line>& lines) {
    std::int64_t sum = 0;
    for (const LedgerProfitLoss::Line& line : lines) sum = Money::add(sum, line.cents);
    return sum;
}

std::string amountText(std::int64_t cents) { return HomeCurrency::plainAmountText(cents, HomeCurrency::cachedCode()); }

} // namespace

const std::string* ledgerReportDay(const LedgerTransaction& transaction) {
    if (transaction.paidDate) return &*transaction.paidDate;
    return transaction.date ? &*transaction.date : nullptr;
}

LedgerProfitLoss::LedgerProfitLoss(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                   std::string_view to)
    : LedgerProfitLoss(transactions, from, to, pairedCardPayments(transactions)) {}

LedgerProfitLoss::LedgerProfitLoss(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                   std::string_view to, const PairedPayments& paired) {
    std::tie(revenue, expenses) = sortIntoLines(transactions, from, to, paired, Keep::copies);
}

LedgerProfitLoss LedgerProfitLoss::sums(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                        std::string_view to, const PairedPayments& paired) {
    LedgerProfitLoss report;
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
                                                             std::string_view from, std::string_view to,
                                                             const GroupOf& groupOf) {
    std::vector<std::pair<Section, Section>> sections;
    PaymentPairing pairing;
    struct Waiting {
        const LedgerTransaction* row;
        std::size_t group;
    };
    std::vector<Waiting> waiting; // uncategorised credits, until the pairs are known
    CategoryNames names;
    static const std::string undated;
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        const LedgerTransaction& t = transactions[i];
        if (i + prefetchAhead < transactions.size()) prefetchFields(transactions[i + prefetchAhead]);
        const bool credit = t.isCredit();
        pairing.see(i, t, credit);
        const std::string* day = ledgerReportDay(t);
        const std::string& dayText = day ? *day : undated;
        if (dayText < from || dayText > to) continue;
        const std::size_t group = groupOf(t, dayText);
        while (sections.size() <= group)
            sections.emplace_back(Section(Keep::nothing, nullptr), Section(Keep::nothing, nullptr));
        if (!day) continue;
        const RowShare share = shareOf(t, credit, names);
        if (share.share == Share::none) continue;
        if (share.share == Share::unlessPaired) {
            waiting.push_back({&t, group});
            continue;
        }
        (share.share == Share::revenue ? sections[group].first : sections[group].second)
            .add(lineName(t), share.cents, t);
    }
    // Only the uncategorised revenue line takes these rows, so adding them after the others, in
    // their order, makes the same sums.
    if (!waiting.empty()) {
        const PairedPayments paired = std::move(pairing).paired();
        for (const Waiting& row : waiting)
            if (!paired.contains(row.row->id)) sections[row.group].first.add(uncategorized, row.row->cents, *row.row);
    }
    std::vector<LedgerProfitLoss> reports(sections.size());
    for (std::size_t g = 0; g < sections.size(); ++g) {
        reports[g].revenue = std::move(sections[g].first).sorted();
        reports[g].expenses = std::move(sections[g].second).sorted();
    }
    return reports;
}

LedgerProfitLoss LedgerProfitLoss::placed(const std::vector<LedgerTransaction>& transactions, std::string_view from,
                                          std::string_view to, const PairedPayments& paired) {
    LedgerProfitLoss report;
    std::tie(report.revenue, report.expenses) =
        sortIntoLines(transactions, from, to, paired, Keep::places, transactions.data());
    return report;
}

namespace {
template <class Rows>
LedgerProfitLoss::LineRows linesOf(const Rows& transactions, std::string_view from, std::string_view to,
                                   const LedgerProfitLoss::PairedPayments& paired) {
    LedgerProfitLoss::LineRows rows;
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
    PaymentPairing pairing;
    for (std::size_t i = 0; i < transactions.size(); ++i) pairing.see(i, transactions[i], transactions[i].isCredit());
    return std::move(pairing).paired();
}

std::int64_t LedgerProfitLoss::revenueCents() const { return total(revenue); }

std::int64_t LedgerProfitLoss::expenseCents() const { return total(expenses); }

std::int64_t LedgerProfitLoss::netIncome() const { return Money::subtract(revenueCents(), expenseCents()); }

std::vector<std::vector<std::string>> LedgerProfitLoss::csvRows() const {
    std::vector<std::vector<std::string>> rows;
    for (const Line& line : revenue) rows.push_back({"Revenue", line.name, amountText(line.cents)});
    rows.push_back({"Revenue", "Total Revenue", amountText(revenueCents())});
    for (const Line& line : expenses) rows.push_back({"Expenses", line.name, amountText(line.cents)});
    rows.push_back({"Expenses", "Total Expenses", amountText(expenseCents())});
    rows.push_back({"", "Net Income", amountText(netIncome())});
    return rows;
}

} // namespace qor
