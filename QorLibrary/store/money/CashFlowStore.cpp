// The cash flow statement and the financial ratios, read from the journal, and the two account
// flags that drive them.

#include "money/CashFlowStatement.h"
#include "store/money/CashFlowStore.h"
#include "books/JournalEntry.h"
#include "books/LedgerAccount.h"
#include "base/Money.h"

namespace qor {

namespace {

// One account's summed journal lines over a range of days.
struct Movement {
    LedgerAccount account;
    // Sums in cents of the account's journal lines, kept apart rather than netted, because the
    // statement wants credits less debits while balance() picks its side by type.
    std::int64_t debit = 0;
    std::int64_t credit = 0;

    // Positive on the account's normal side: debits for assets and expenses, credits otherwise.
    std::int64_t balance() const {
        // With 500 debited and 200 credited, an asset's balance is 300 and a liability's is -300.
        const bool debitSide = account.type == AccountType::asset || account.type == AccountType::expense;
        return debitSide ? Money::subtract(debit, credit) : Money::subtract(credit, debit);
    }
};

// The accounts whose lines do not net to zero over the entries dated from `from` to `to`, both
// included, by code read as an integer, then code. SQLite's sum fails on overflow.
std::vector<Movement> movements(const SQLConnection& c, const std::string& from, const std::string& to) {
    // Dates are compared as text, which gives calendar order for year-month-day dates, and an
    // empty start takes in everything up to the end date. The joins leave out accounts without
    // lines in the range.
    const SQLRows rows = c.query("SELECT a.id, a.code, a.name, a.type, a.active, a.cash_flow, a.current,\n"
                                 "    sum(l.debit), sum(l.credit)\n"
                                 "FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id\n"
                                 "    JOIN accounts a ON a.id = l.account_id\n"
                                 "WHERE e.date >= ?1 AND e.date <= ?2\n"
                                 "GROUP BY a.id HAVING sum(l.debit) != sum(l.credit)\n"
                                 "ORDER BY CAST(a.code AS INTEGER), a.code",
                                 {from, to});
    std::vector<Movement> out;
    for (const SQLRow& row : rows) {
        // A row whose type text isn't recognized is skipped, so it counts in no figure built from
        // these movements.
        const auto type = accountType(row[3].textValue().value_or(""));
        if (!type) continue;
        Movement m;
        m.account.id = row[0].intValue().value_or(0);
        m.account.code = row[1].textValue().value_or("");
        m.account.name = row[2].textValue().value_or("");
        m.account.type = *type;
        // A missing flag reads as active.
        m.account.active = row[4].intValue().value_or(1) != 0;
        m.account.cashFlow = cashFlowSection(row[5].textValue().value_or(""));
        // A null column leaves the flag unset, which financialRatios reads as not current.
        if (const auto current = row[6].intValue()) m.account.current = *current != 0;
        m.debit = row[7].intValue().value_or(0);
        m.credit = row[8].intValue().value_or(0);
        out.push_back(std::move(m));
    }
    return out;
}

// Revenue and expense accounts are kept out of the statement's sections because they already reach
// it through net income.
bool isBalanceSheet(AccountType type) {
    return type == AccountType::asset || type == AccountType::liability || type == AccountType::equity;
}

// Revenue less expenses, and less only the cost of goods sold (expense codes beginning with 5).
struct Earnings {
    std::int64_t revenue = 0;
    std::int64_t netIncome = 0;
    std::int64_t grossProfit = 0;
};

// With revenue 1000, an expense of 400 under code 5100 and one of 250 under 6200, gross profit is
// 600 and net income 350.
Earnings earnings(const std::vector<Movement>& movements) {
    Earnings e;
    std::int64_t expenses = 0, costOfGoods = 0;
    for (const Movement& m : movements) {
        if (m.account.type == AccountType::revenue) e.revenue = Money::add(e.revenue, m.balance());
        if (m.account.type != AccountType::expense) continue;
        expenses = Money::add(expenses, m.balance());
        if (m.account.code.starts_with("5")) costOfGoods = Money::add(costOfGoods, m.balance());
    }
    e.netIncome = Money::subtract(e.revenue, expenses);
    e.grossProfit = Money::subtract(e.revenue, costOfGoods);
    return e;
}

// The bound is strict: entries dated on the given day belong to the period that starts there, so
// opening cash and the period's movement never count the same entry twice. With no matching lines
// the sum is 0.
std::int64_t beginningCash(const SQLConnection& c, const std::string& before) {
    const SQLRows rows = c.query("SELECT coalesce(sum(l.debit - l.credit), 0)\n"
                                 "FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id\n"
                                 "    JOIN accounts a ON a.id = l.account_id\n"
                                 "WHERE a.cash_flow = 'cash' AND e.date < ?1",
                                 {before});
    return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
}

// A zero divisor gives no ratio instead of an infinity or a NaN.
std::optional<double> ratio(std::int64_t numerator, std::int64_t divisor) {
    if (divisor == 0) return std::nullopt;
    return double(numerator) / double(divisor);
}

} // namespace

CashFlowStore::CashFlowStore(StoreCore& core) : core_(core) {}

std::int64_t CashFlowStatement::total(CashFlowSection section) const {
    // The operating section starts from net income, and its lines then adjust that figure.
    std::int64_t sum = section == CashFlowSection::operating ? netIncome : 0;
    if (section == CashFlowSection::cash) return 0;
    // A lookup with find adds no empty section to the map. Operating without lines is still net
    // income.
    const auto found = lines.find(section);
    if (found == lines.end()) return sum;
    for (const CashFlowLine& line : found->second) sum = Money::add(sum, line.cents);
    return sum;
}

// A sale of 100 on credit gives net income 100 and a receivable line of -100, so the net change is
// 0, as no cash moved.
std::int64_t CashFlowStatement::netChange() const {
    return Money::add(Money::add(total(CashFlowSection::operating), total(CashFlowSection::investing)),
                      total(CashFlowSection::financing));
}

std::optional<double> FinancialRatios::currentRatio() const { return ratio(currentAssets, currentLiabilities); }
std::optional<double> FinancialRatios::quickRatio() const { return ratio(quickAssets, currentLiabilities); }
std::optional<double> FinancialRatios::debtToEquity() const { return ratio(totalLiabilities, totalEquity); }
std::optional<double> FinancialRatios::grossMargin() const { return ratio(grossProfit, revenue); }
std::optional<double> FinancialRatios::netMargin() const { return ratio(netIncome, revenue); }

// Both columns are written on each call and none stores null, so a caller changing one flag must
// pass the other's present value too.
void CashFlowStore::setAccountCashFlow(std::int64_t account, std::optional<CashFlowSection> section,
                                       std::optional<bool> current) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE accounts SET cash_flow = ?2, current = ?3 WHERE id = ?1",
                  {account, section ? SQLValue(rawValue(*section)) : SQLValue::null(),
                   current ? SQLValue(std::int64_t(*current)) : SQLValue::null()});
    });
}

std::int64_t CashFlowStore::beginningCash(const std::string& before) {
    // The qualified name is needed: inside the class the member of the same name hides the free
    // function.
    return core_.database().withConnection([&](const SQLConnection& c) { return qor::beginningCash(c, before); });
}

CashFlowStatement CashFlowStore::cashFlowStatement(const std::string& from, const std::string& to) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        CashFlowStatement statement;
        statement.from = from;
        statement.to = to;
        const std::vector<Movement> period = movements(c, from, to);
        std::int64_t cashMovement = 0;
        for (const Movement& m : period) {
            if (!isBalanceSheet(m.account.type)) continue;
            // An account without a section counts as operating, so its movement still reaches the
            // statement.
            const CashFlowSection section = m.account.cashFlow.value_or(CashFlowSection::operating);
            if (section == CashFlowSection::cash) {
                // Cash accounts get no line. Their debits less credits are the change in cash,
                // positive when money comes in.
                cashMovement = Money::add(cashMovement, Money::subtract(m.debit, m.credit));
                continue;
            }
            // Credits less debits for assets and liabilities alike gives the effect on cash:
            // receivables up by 300 show as -300, a new loan of 1000 as 1000.
            statement.lines[section].push_back({m.account, Money::subtract(m.credit, m.debit)});
        }
        statement.netIncome = earnings(period).netIncome;
        statement.beginningCash = qor::beginningCash(c, from);
        statement.endingCash = Money::add(statement.beginningCash, cashMovement);
        return statement;
    });
}

FinancialRatios CashFlowStore::financialRatios(const std::string& asOf) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        FinancialRatios r;
        r.asOf = asOf;
        // The empty start date makes these balances cumulative, as a balance sheet needs, unlike
        // the year's figures below.
        const std::vector<Movement> sheet = movements(c, "", asOf);
        for (const Movement& m : sheet) {
            const bool current = m.account.current.value_or(false);
            if (m.account.type == AccountType::asset && current) {
                r.currentAssets = Money::add(r.currentAssets, m.balance());
                // Quick assets are the current assets that are flagged as cash or whose code
                // begins with 11, so other current assets count in the current ratio only.
                if (m.account.cashFlow == CashFlowSection::cash || m.account.code.starts_with("11"))
                    r.quickAssets = Money::add(r.quickAssets, m.balance());
            }
            if (m.account.type == AccountType::liability) {
                r.totalLiabilities = Money::add(r.totalLiabilities, m.balance());
                if (current) r.currentLiabilities = Money::add(r.currentLiabilities, m.balance());
            }
            if (m.account.type == AccountType::equity) r.totalEquity = Money::add(r.totalEquity, m.balance());
        }
        // Earnings not yet moved to an equity account are added here. Where closing entries have
        // emptied the revenue and expense accounts, those accounts add nothing, so no profit
        // counts twice.
        r.totalEquity = Money::add(r.totalEquity, earnings(sheet).netIncome);
        // The margins cover the year to date: for 2024-08-15 the range starts at 2024-01-01. The
        // date must begin with a four-digit year.
        const std::string yearStart = asOf.substr(0, 4) + "-01-01";
        const Earnings year = earnings(movements(c, yearStart, asOf));
        r.revenue = year.revenue;
        r.netIncome = year.netIncome;
        r.grossProfit = year.grossProfit;
        return r;
    });
}

} // namespace qor
