/*
 * Builds the report table from journal entries or from register transactions. The three builders
 * share one path: amounts are gathered under column numbers given out as the keys first occur,
 * then reportColumns settles the final column list and the sums move to their places in it. That
 * second step has to wait until the rows have been walked, because the keys seen decide whether
 * quiet periods can be listed. The rows are then put in a fixed order, and withTotalColumn comes
 * last.
 */
#include "ledgerreports/LedgerReportGrid.h"

#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "base/Regex.h"
#include "findings/MerchantGrouping.h"
#include "ledgerreports/LedgerProfitLoss.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_map>

namespace qor {

namespace {

using Columns = LedgerReportChoices::Columns;

// Ten years of months, such as 2015-01 to 2024-12, just fit; one month more makes
// reportPeriodColumns give up.
constexpr std::size_t periodLimit = 120;
const std::string totalKey = "Total";

// The first `count` characters of a text, counted in code points so a stray non-ASCII day text is
// never cut inside a character.
std::string_view leading(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        // Stops at the first byte of the character after the last wanted one, so that last
        // character keeps its trailing bytes. A shorter text comes back whole.
        if (seen++ == count) break;
    }
    return text.substr(0, at);
}

// The characters from `from` on, at most `count` of them.
std::string_view middle(std::string_view text, std::size_t from, std::size_t count) {
    // For "2025-03-14" with from 5 and count 2 this skips "2025-" and leaves "03".
    const std::size_t skipped = leading(text, from).size();
    return leading(text.substr(skipped), count);
}

// An optional sign and at least one ASCII digit, nothing else.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Eighteen digits stay below 10^18, which fits 64 bits, so the loop below cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

bool byPeriod(Columns columns) {
    return columns == Columns::month || columns == Columns::quarter || columns == Columns::year;
}

// Column keys numbered in the order they first occur, so cells can sit in plain vectors.
class ColumnKeys {
public:
    // Numbers run from 0 without gaps, and keys[n] is the text of number n. A key already known
    // keeps its number, since try_emplace then changes nothing.
    std::size_t number(const std::string& key) {
        const auto [at, fresh] = numbers.try_emplace(key, keys.size());
        if (fresh) keys.push_back(key);
        return at->second;
    }

    // The columns the settings ask for over the keys seen ("Total" when none was), and each key's position.
    std::pair<std::vector<std::string>, std::vector<std::size_t>> columns(const LedgerReportChoices& spec) const {
        std::vector<std::string> list = reportColumns(spec, std::set<std::string>(keys.begin(), keys.end()));
        if (list.empty()) list = {totalKey};
        // These views point into list's strings, so list must not change until the positions are
        // read.
        std::unordered_map<std::string_view, std::size_t> positions;
        for (std::size_t i = 0; i < list.size(); ++i) positions.emplace(list[i], i);
        std::vector<std::size_t> position;
        position.reserve(keys.size());
        // at() finds every key: reportColumns returns either periods that include all keys seen or
        // those keys themselves.
        for (const std::string& key : keys) position.push_back(positions.at(key));
        return {std::move(list), std::move(position)};
    }

private:
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::size_t> numbers;
};

// Grows the row only as far as the column in use, so rows may differ in length until laidOut evens
// them. A first amount in column 2 makes {0, 0, amount}.
void addCell(std::vector<std::int64_t>& sums, std::size_t column, std::int64_t cents) {
    if (sums.size() <= column) sums.resize(column + 1, 0);
    sums[column] = Money::add(sums[column], cents);
}

// A row's sums by column number laid out in the grid's column order.
std::vector<std::int64_t> laidOut(const std::vector<std::int64_t>& sums, const std::vector<std::size_t>& position,
                                  std::size_t width) {
    // Columns without a sum stay 0. If March was seen before January in a grid of January to
    // March, position is {2, 0}, and sums {50, 70} become {70, 0, 50}.
    std::vector<std::int64_t> cents(width, 0);
    for (std::size_t key = 0; key < sums.size(); ++key) cents[position[key]] = sums[key];
    return cents;
}

std::int64_t rowSum(const std::vector<std::int64_t>& cents) {
    std::int64_t sum = 0;
    for (std::int64_t value : cents) sum = Money::add(sum, value);
    return sum;
}

// Asset lines count debit − credit; every other type credit − debit, so spending shows below zero.
std::int64_t lineAmount(const JournalLine& line, AccountType type) {
    // Revenue credited 900 and an expense debited 400 give 900 and -400, so adding the rows of a
    // column gives the net 500.
    if (type == AccountType::asset) return Money::subtract(line.debit, line.credit);
    return Money::subtract(line.credit, line.debit);
}

bool hasBalanceTypes(const std::set<AccountType>& types) {
    return types.contains(AccountType::asset) || types.contains(AccountType::liability) ||
           types.contains(AccountType::equity);
}

} // namespace

std::string reportColumnKey(std::string_view day, LedgerReportChoices::Columns columns) {
    switch (columns) {
    case Columns::month:
        return std::string(leading(day, 7));
    case Columns::quarter: {
        // Months 1 to 3 give Q1 and 4 to 6 give Q2: for month 4, (4 - 1) / 3 + 1 is 2. A month
        // that is no number counts as January.
        const std::int64_t month = decimalInteger(middle(day, 5, 2)).value_or(1);
        return std::string(leading(day, 4)) + " Q" + std::to_string((month - 1) / 3 + 1);
    }
    case Columns::year:
        return std::string(leading(day, 4));
    // No class can be told from a day, so both put every day under one key; forCategories makes
    // its class keys itself.
    case Columns::classes:
    case Columns::total:
        break;
    }
    return totalKey;
}

std::optional<std::int64_t> reportMonthIndex(std::string_view day) {
    const std::optional<std::int64_t> year = decimalInteger(leading(day, 4));
    const std::optional<std::int64_t> month = decimalInteger(middle(day, 5, 2));
    if (!year || !month) return std::nullopt;
    // Counting from January as 0 makes neighbouring months differ by 1 across a year's end:
    // "2025-03" gives 2025 * 12 + 2 = 24302.
    return *year * 12 + *month - 1;
}

std::vector<std::string> reportPeriodColumns(const LedgerReportChoices& spec) {
    const std::optional<std::int64_t> first = reportMonthIndex(spec.start);
    const std::optional<std::int64_t> last = reportMonthIndex(spec.end);
    if (!first || !last || *last < *first) return {};
    std::vector<std::string> keys;
    for (std::int64_t i = *first; i <= *last; ++i) {
        char day[48];
        // Undoes reportMonthIndex: 24302 / 12 is 2025 and 24302 % 12 + 1 is 3, giving
        // "2025-03-01".
        std::snprintf(day, sizeof day, "%04lld-%02lld-01", static_cast<long long>(i / 12),
                      static_cast<long long>(i % 12 + 1));
        std::string key = reportColumnKey(day, spec.columns);
        // The months of one quarter or year share a key. They come in order, so comparing with the
        // last key is enough to list each once.
        if (!keys.empty() && keys.back() == key) continue;
        keys.push_back(std::move(key));
        // Gives an empty list rather than a cut one, which makes reportColumns fall back to the
        // keys seen.
        if (keys.size() > periodLimit) return {};
    }
    return keys;
}

std::vector<std::string> reportColumns(const LedgerReportChoices& spec, const std::set<std::string>& seen) {
    if (byPeriod(spec.columns) && !seen.empty()) {
        std::vector<std::string> periods = reportPeriodColumns(spec);
        const std::set<std::string> listed(periods.begin(), periods.end());
        // std::includes needs both ranges sorted, as sets are. A day written "2025-1-5" lies
        // within 2025 as text but makes the month key "2025-1-", which no period matches, so the
        // keys seen are used instead.
        if (std::includes(listed.begin(), listed.end(), seen.begin(), seen.end())) return periods;
    }
    return {seen.begin(), seen.end()};
}

LedgerReportGrid LedgerReportGrid::forAccounts(const LedgerReportChoices& spec,
                                               const std::vector<JournalEntry>& entries,
                                               const std::vector<LedgerAccount>& accounts) {
    std::unordered_map<std::int64_t, const LedgerAccount*> byID;
    // The map points into accounts; if an id occurs twice, the first account keeps it.
    for (const LedgerAccount& account : accounts) byID.emplace(account.id, &account);
    ColumnKeys keys;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> sums;
    for (const JournalEntry& entry : entries) {
        if (entry.date < spec.start || entry.date > spec.end) continue;
        // Set at the first line that counts and reused for the rest of the entry. An entry with no
        // line of a chosen type therefore adds no column.
        std::optional<std::size_t> column;
        for (const JournalLine& line : entry.lines) {
            const auto found = byID.find(line.accountID);
            if (found == byID.end() || !spec.types.contains(found->second->type)) continue;
            if (!column) column = keys.number(reportColumnKey(entry.date, spec.columns));
            addCell(sums[line.accountID], *column, lineAmount(line, found->second->type));
        }
    }

    LedgerReportGrid grid;
    std::vector<std::size_t> position;
    std::tie(grid.columns, position) = keys.columns(spec);
    std::vector<const LedgerAccount*> listed;
    // An account gets a row once a line of it counted, even if its sums come to zero; accounts
    // without such a line are left out.
    for (const auto& [id, cents] : sums) listed.push_back(byID.at(id));
    std::sort(listed.begin(), listed.end(), [](const LedgerAccount* a, const LedgerAccount* b) {
        // The id settles equal codes, since the hash map's own order is not fixed.
        return a->code != b->code ? a->code < b->code : a->id < b->id;
    });
    for (const LedgerAccount* account : listed)
        grid.rows.push_back(
            {account->code + " \u00b7 " + account->name, laidOut(sums.at(account->id), position, grid.columns.size())});
    grid.heading = hasBalanceTypes(spec.types) ? "Account (change in the period)" : "Account";
    // Assets are signed the other way from the other types, so a Total row appears only for a
    // single type or none, or when only revenue and expense are mixed. Asset with liability gets
    // no Total row.
    grid.showsTotal = spec.types.size() < 2 || std::all_of(spec.types.begin(), spec.types.end(), [](AccountType t) {
                          return t == AccountType::revenue || t == AccountType::expense;
                      });
    return std::move(grid).withTotalColumn();
}

LedgerReportGrid LedgerReportGrid::forCategories(const LedgerReportChoices& spec,
                                                 const std::vector<LedgerTransaction>& transactions,
                                                 const std::vector<LedgerClass>& classes) {
    std::map<std::int64_t, std::string> classNames;
    for (const LedgerClass& ledgerClass : classes) classNames.emplace(ledgerClass.id, ledgerClass.name);
    // A row's column key: its report day's, or with class columns the name of its class ("No Class"
    // without a known one). It is looked up only when it differs from the last row's, so a million
    // rows do not each search the keys.
    static const std::string noClass = "No Class";
    ColumnKeys keys;
    std::string key, lastKey;
    std::size_t last = 0;
    // Needed because lastKey starts empty: an empty first key would match it and never get a
    // number.
    bool any = false;
    // Group numbers are the column numbers from keys, so statement n holds the sums of the column
    // numbered n.
    const std::vector<LedgerProfitLoss> statements = LedgerProfitLoss::sumsOfGroups(
        transactions, spec.start, spec.end, [&](const LedgerTransaction& t, const std::string& day) {
            if (spec.columns == Columns::classes) {
                // Columns go by class name, so classes of the same name share one, and a class id
                // not in the list falls under noClass.
                const auto named = t.classID ? classNames.find(*t.classID) : classNames.end();
                key = named == classNames.end() ? noClass : named->second;
            } else {
                key = reportColumnKey(day, spec.columns);
            }
            if (!any || key != lastKey) {
                last = keys.number(key);
                lastKey = key;
                any = true;
            }
            return last;
        });

    LedgerReportGrid grid;
    std::vector<std::size_t> position;
    std::tie(grid.columns, position) = keys.columns(spec);
    // Revenue lines come first, each side in the order of its names.
    enum class Side { revenue, expense };
    // The pair sorts by side and then by name, so Side must declare revenue before expense.
    std::map<std::pair<Side, std::string>, std::vector<std::int64_t>> cells;
    const auto cell = [&](Side side, const std::string& name) -> std::vector<std::int64_t>& {
        std::vector<std::int64_t>& cents = cells[{side, name}];
        // A new row starts with a zero in each column; for a row already made this changes
        // nothing.
        cents.resize(grid.columns.size(), 0);
        return cents;
    };
    for (std::size_t group = 0; group < statements.size(); ++group) {
        const std::size_t i = position[group];
        // Plain assignment is enough: a statement has one line per name on each side, and each
        // group has a column of its own.
        for (const LedgerProfitLoss::Line& line : statements[group].revenue)
            cell(Side::revenue, line.name)[i] = line.cents;
        // An expense line of 400 goes in as -400, so the Total row comes out as revenue less
        // expenses.
        for (const LedgerProfitLoss::Line& line : statements[group].expenses)
            cell(Side::expense, line.name)[i] = Money::subtract(0, line.cents);
    }
    for (auto& [line, cents] : cells)
        grid.rows.push_back(
            {(line.first == Side::revenue ? "Revenue: " : "Expense: ") + line.second, std::move(cents)});
    grid.heading = "Category";
    grid.showsTotal = true;
    return std::move(grid).withTotalColumn();
}

std::set<std::int64_t> LedgerReportGrid::paidBillDocuments(const std::map<EventKey, EventState>& states) {
    std::set<std::int64_t> paid;
    for (const auto& [key, state] : states)
        if (state.status == EventStatus::completed) paid.insert(key.documentID);
    return paid;
}

LedgerReportGrid LedgerReportGrid::forPayees(const LedgerReportChoices& spec,
                                             const std::vector<LedgerTransaction>& transactions,
                                             const EntityResolver& resolver, const std::set<std::int64_t>* paidBills) {
    struct Payee {
        std::vector<std::int64_t> sums;
        bool statementClear = false; // with the day, what chose the display name
        // The day and the merchant point into transactions, which must stay unchanged until the
        // rows are built.
        std::string_view day;
        const std::string* merchant = nullptr;
    };
    // Learns from all transactions, those outside the period included, so the grouping does not
    // depend on the report's dates.
    const MerchantGrouping grouping = learnMerchantAliases(transactions, resolver);
    // Merchant texts repeat a lot; their keys are worked out once per text.
    std::unordered_map<std::string, std::string> keyOf[2];
    ColumnKeys keys;
    std::unordered_map<std::string, Payee> payees;
    for (const LedgerTransaction& t : transactions) {
        if (t.category && lowered(t.category->name) == "transfer") continue;
        // Without paidBills, bills pass whether paid or not. With it, a bill needs a paid date or
        // a document in the set.
        if (paidBills && t.kind == CardTransaction::Kind::bill && !t.paidDate &&
            !(t.documentID && paidBills->contains(*t.documentID)))
            continue;
        std::int64_t amount = 0;
        if (t.isCredit()) {
            // A credit that remains lowers what was spent at the payee: spending of 8000 and a
            // credit of 3000 leave 5000. Uncategorised credits, income and statement credits
            // matched to a document are left out.
            if ((t.statement && t.matchedDocument) || !t.category || lowered(t.category->name) == "income") continue;
            amount = Money::subtract(0, t.cents);
        } else {
            if (!t.isSpending()) continue;
            amount = t.cents;
        }
        const std::string* day = ledgerReportDay(t);
        if (!day || *day < spec.start || *day > spec.end) continue;
        // Rows with a statement and rows without one have separate caches, because grouping.key is
        // given the whole row and the same merchant text may get a different key.
        auto [known, fresh] = keyOf[t.statement ? 1 : 0].try_emplace(t.merchant);
        if (fresh) known->second = grouping.key(t);
        Payee& payee = payees[known->second];
        addCell(payee.sums, keys.number(reportColumnKey(*day, spec.columns)), amount);
        const bool statementClear = !t.statement;
        // Picks the merchant text to show. A row without a statement beats one with a statement
        // whatever their days; otherwise the later day wins, and on equal days the later row. A
        // statement row of March 20 does not replace another kind of row from March 1.
        if (!payee.merchant || std::tie(statementClear, *day) >= std::tie(payee.statementClear, payee.day)) {
            payee.statementClear = statementClear;
            payee.day = *day;
            payee.merchant = &t.merchant;
        }
    }

    LedgerReportGrid grid;
    std::vector<std::size_t> position;
    std::tie(grid.columns, position) = keys.columns(spec);
    struct Ranked {
        std::int64_t sum;
        // Points at the key inside payees, so that map must not change before the sort is done.
        const std::string* key;
        LedgerReportGrid::Row row;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(payees.size());
    for (const auto& [key, payee] : payees) {
        std::vector<std::int64_t> cents = laidOut(payee.sums, position, grid.columns.size());
        const std::int64_t sum = rowSum(cents);
        ranked.push_back({sum, &key, {resolver.nameFor(*payee.merchant), std::move(cents)}});
    }
    // Largest sum first. Two payees can share both sum and label, and their unique keys then keep
    // the order the same on every run.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.sum != b.sum) return a.sum > b.sum;
        if (a.row.label != b.row.label) return a.row.label < b.row.label;
        return *a.key < *b.key;
    });
    for (Ranked& entry : ranked) grid.rows.push_back(std::move(entry.row));
    grid.heading = "Payee";
    grid.showsTotal = true;
    return std::move(grid).withTotalColumn();
}

std::vector<std::int64_t> LedgerReportGrid::columnTotals() const {
    // Once withTotalColumn has run, the Total column is summed like the others, so its last figure
    // is the sum of all row sums.
    std::vector<std::int64_t> totals(columns.size(), 0);
    for (const Row& row : rows)
        for (std::size_t i = 0; i < totals.size() && i < row.cents.size(); ++i)
            totals[i] = Money::add(totals[i], row.cents[i]);
    return totals;
}

std::vector<std::vector<std::string>> LedgerReportGrid::csvRows() const {
    // Read once, so all amounts of one export are written in the same currency.
    const std::string code = HomeCurrency::cachedCode();
    const auto line = [&](const std::string& label, const std::vector<std::int64_t>& cents) {
        std::vector<std::string> cells{label};
        for (std::int64_t value : cents) cells.push_back(HomeCurrency::plainAmountText(value, code));
        return cells;
    };
    std::vector<std::vector<std::string>> lines;
    for (const Row& row : rows) lines.push_back(line(row.label, row.cents));
    if (showsTotal) lines.push_back(line(totalKey, columnTotals()));
    return lines;
}

// Must run once, after the last row is in: a second call would add the first Total column into a
// new sum.
LedgerReportGrid LedgerReportGrid::withTotalColumn() && {
    // With a single column, a total would only repeat it.
    if (columns.size() >= 2) {
        columns.push_back(totalKey);
        for (Row& row : rows) row.cents.push_back(rowSum(row.cents));
    }
    return std::move(*this);
}

} // namespace qor
