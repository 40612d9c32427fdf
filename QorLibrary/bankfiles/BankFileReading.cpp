#include "bankfiles/BankFileReading.h"

#include "base/HomeCurrency.h"

#include <algorithm>
#include <array>
#include <set>

namespace qor {

namespace {

std::optional<std::int64_t> balanceOf(const BankRows& rows, std::int64_t rowNumber, const BankCSVMapping& mapping,
                                      std::int64_t column, bool semicolon) {
    if (rowNumber < 1 || rowNumber > static_cast<std::int64_t>(rows.size()) || column < 0) return std::nullopt;
    const auto& row = rows[static_cast<std::size_t>(rowNumber - 1)];
    if (static_cast<std::size_t>(column) >= row.size()) return std::nullopt;
    return BankCSV::cellCents(row[static_cast<std::size_t>(column)], mapping, semicolon);
}

// Every amount turned but those whose sign is written on their line.
std::shared_ptr<const BankCSVLines> turnedLines(const BankCSVLines& lines) {
    auto copy = std::make_shared<BankCSVLines>(lines);
    for (std::size_t i = 0; i < copy->lines.size(); ++i)
        if (i >= copy->signWritten.size() || !copy->signWritten[i]) copy->lines[i].cents = -copy->lines[i].cents;
    return copy;
}

// The lines whose sign the file leaves to its way of writing amounts.
std::vector<BankLine> unwrittenLines(const BankCSVLines& parsed) {
    std::vector<BankLine> lines;
    for (std::size_t i = 0; i < parsed.lines.size(); ++i)
        if (i >= parsed.signWritten.size() || !parsed.signWritten[i]) lines.push_back(parsed.lines[i]);
    return lines;
}

} // namespace

std::optional<bool> linesRunNewestFirst(const BankCSVLines& parsed) {
    std::size_t up = 0, down = 0;
    for (std::size_t i = 1; i < parsed.lines.size(); ++i) {
        const std::string &before = parsed.lines[i - 1].date, &after = parsed.lines[i].date;
        up += before < after ? 1 : 0;
        down += after < before ? 1 : 0;
    }
    if (up == down) return std::nullopt;
    return down > up;
}

namespace {

// One reading of the balance: written after each line's amount or before it, the amounts as read
// or turned round.
struct BalanceReading {
    bool before = false, turned = false;
    std::size_t checked = 0;
    std::vector<std::int64_t> disagreeing;
    std::size_t agreeing() const { return checked - disagreeing.size(); }
};

struct TimedLine {
    std::int64_t row;
    const std::string* day;
    std::int64_t cents;
    std::optional<std::int64_t> balance;
};

// The reading over the lines in the order of time. After each line, its balance is the one before
// it moved by its amount and by those of the lines between without a balance; a day's balance
// written on each of its lines stands after the last of them. Before each line, the other way.
// A row refused or in another currency between two lines leaves their step unchecked.
BalanceReading readingOf(const std::vector<TimedLine>& lines, const std::set<std::int64_t>& breaks, bool before,
                         bool turned) {
    BalanceReading reading{before, turned, 0, {}};
    std::vector<bool> usable(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto sharesDay = [&](std::size_t j) {
            return j < lines.size() && *lines[j].day == *lines[i].day && lines[j].balance == lines[i].balance;
        };
        usable[i] = lines[i].balance && !(before ? i > 0 && sharesDay(i - 1) : sharesDay(i + 1));
    }
    std::optional<std::size_t> last;
    std::int64_t moving = 0; // the amounts the next balance moves by
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!before) moving += lines[i].cents;
        if (usable[i]) {
            if (last) {
                const std::int64_t low = std::min(lines[*last].row, lines[i].row);
                const std::int64_t high = std::max(lines[*last].row, lines[i].row);
                if (breaks.lower_bound(low) == breaks.lower_bound(high)) {
                    ++reading.checked;
                    if (*lines[i].balance - *lines[*last].balance != (turned ? -moving : moving))
                        reading.disagreeing.push_back(before ? lines[*last].row : lines[i].row);
                }
            }
            last = i;
            moving = 0;
        }
        if (before) moving += lines[i].cents;
    }
    std::sort(reading.disagreeing.begin(), reading.disagreeing.end());
    return reading;
}

} // namespace

std::optional<BankBalanceCheck> balanceCheck(const BankRows& rows, const BankCSVLines& parsed,
                                             const BankCSVMapping& mapping, std::int64_t column, bool semicolon) {
    // Rows between two lines that may have moved the balance unseen: refused ones and foreign ones.
    std::set<std::int64_t> breaks(parsed.rejected.begin(), parsed.rejected.end());
    for (const auto& [row, code] : parsed.foreign) breaks.insert(row);
    std::vector<TimedLine> lines;
    for (std::size_t i = 0; i < parsed.lines.size() && i < parsed.lineRows.size(); ++i) {
        const std::int64_t row = parsed.lineRows[i];
        lines.push_back(
            {row, &parsed.lines[i].date, parsed.lines[i].cents, balanceOf(rows, row, mapping, column, semicolon)});
    }
    // The order of time is the dates' (and within one day the rows', as the file runs), else the
    // person's word, else the file's own order, which then says nothing of the amounts' sign.
    const std::optional<bool> byDates = linesRunNewestFirst(parsed);
    const std::optional<bool> newestFirst = byDates ? byDates : mapping.newestFirst;
    if (newestFirst.value_or(false)) std::reverse(lines.begin(), lines.end());
    const auto earlier = [](const TimedLine& a, const TimedLine& b) { return *a.day < *b.day; };
    // Most files are written in one order of time already.
    if (!std::is_sorted(lines.begin(), lines.end(), earlier)) std::stable_sort(lines.begin(), lines.end(), earlier);
    std::vector<BalanceReading> readings;
    for (const bool before : {false, true})
        for (const bool turned : {false, true}) readings.push_back(readingOf(lines, breaks, before, turned));
    if (readings.front().checked == 0) return std::nullopt;
    const auto best = std::max_element(readings.begin(), readings.end(),
                                       [](const auto& a, const auto& b) { return a.agreeing() < b.agreeing(); });
    BankBalanceCheck check;
    check.column = column;
    check.newestFirst = newestFirst.value_or(false);
    check.turned = best->turned;
    check.before = best->before;
    check.checked = best->checked;
    check.disagreeing = best->disagreeing;
    // Read either way round in time, the balance fits the amounts one way and turned the other.
    const bool tied = std::any_of(readings.begin(), readings.end(), [&](const BalanceReading& r) {
        return r.turned != best->turned && r.agreeing() == best->agreeing();
    });
    check.orderShown = newestFirst.has_value();
    check.eitherSign = best->agreeing() > 0 && (!newestFirst || tied);
    return check;
}

std::vector<BankStatedCheck> statedChecks(const BankCSVLines& parsed, bool turned) {
    return statedChecks(parsed, parsed.stated, turned);
}

std::vector<BankStatedCheck> statedChecks(const BankCSVLines& parsed, const BankStatedFigures& stated, bool turned) {
    std::vector<BankStatedCheck> checks;
    if (!parsed.foreign.empty()) return checks;
    std::int64_t sum = 0, out = 0, in = 0;
    for (const BankLine& line : parsed.lines) {
        sum += line.cents;
        (line.cents < 0 ? out : in) += std::llabs(line.cents);
    }
    if (stated.opening && stated.closing)
        checks.push_back({BankStatedCheck::Kind::balances, *stated.closing, *stated.opening + (turned ? -sum : sum),
                          *stated.opening});
    if (stated.moneyOut) checks.push_back({BankStatedCheck::Kind::moneyOut, *stated.moneyOut, out, 0});
    if (stated.moneyIn) checks.push_back({BankStatedCheck::Kind::moneyIn, *stated.moneyIn, in, 0});
    if (stated.total) {
        const bool either = std::llabs(*stated.total) == std::llabs(sum);
        checks.push_back({BankStatedCheck::Kind::total, *stated.total, either ? *stated.total : sum, 0});
    }
    return checks;
}

std::optional<BankDirectionQuestion> directionQuestion(const BankRows& rows, const BankCSVMapping& mapping) {
    if (!mapping.direction || *mapping.direction < 0) return std::nullopt;
    const auto column = static_cast<std::size_t>(*mapping.direction);
    const std::size_t first = mapping.hasHeader ? static_cast<std::size_t>(mapping.headerRow.value_or(0)) + 1 : 0;
    BankDirectionQuestion question{*mapping.direction, {}};
    std::set<std::string> seen;
    bool unknown = false;
    for (std::size_t i = first; i < rows.size(); ++i) {
        if (column >= rows[i].size()) continue;
        const std::string value = BankCSV::trimmed(rows[i][column]);
        if (value.empty() || !seen.insert(BankWords::folded(value)).second) continue;
        // A third value makes the column no plain debit-or-credit one: its rows say what they lack.
        if (seen.size() > 2) return std::nullopt;
        question.values.push_back(value);
        unknown = unknown || !BankWords::direction(value);
    }
    if (!unknown || question.values.size() != 2) return std::nullopt;
    return question;
}

BankFileReading::BankFileReading(std::shared_ptr<const BankRows> r, bool semicolonDelimited, std::string homeCurrency)
    : rows(std::move(r)), semicolon(semicolonDelimited), home(std::move(homeCurrency)) {}

BankColumnGuess BankFileReading::guess() const { return guessedColumns(*rows); }

namespace {

// The stated figures in the order of time: an opening and a closing balance told apart by where
// they stand are the other way round in a file written newest first.
BankStatedFigures inTimeOrder(BankStatedFigures figures, bool newestFirst) {
    const bool placed = (figures.opening || figures.closing) && (!figures.opening || figures.openingPlaced) &&
                        (!figures.closing || figures.closingPlaced);
    if (newestFirst && placed) std::swap(figures.opening, figures.closing);
    return figures;
}

// Opening and closing balances named as such settle the sign that a balance read in an order the
// file does not show leaves open: the lines take the one to the other as read, or turned round.
void settledByStatedBalances(BankBalanceCheck& check, const BankCSVLines& parsed, const BankStatedFigures& figures) {
    if (!check.eitherSign || !figures.opening || !figures.closing || figures.openingPlaced || figures.closingPlaced ||
        !parsed.foreign.empty() || !parsed.rejected.empty())
        return;
    std::int64_t sum = 0;
    for (const BankLine& line : parsed.lines) sum += line.cents;
    const bool asRead = *figures.closing == *figures.opening + sum, turned = *figures.closing == *figures.opening - sum;
    if (asRead == turned) return;
    // Read the other way round in time, the balance stands before each line where it stood after
    // it, and moves by the amounts turned.
    if (!check.orderShown && check.turned != turned) {
        check.newestFirst = !check.newestFirst;
        check.before = !check.before;
    }
    check.turned = turned;
    check.orderShown = true;
    check.eitherSign = false;
}

// The file's own figures against its lines: the running balance followed in the order of time, the
// balances and totals it states in that order, and the sign that balances named as such settle.
void checkFigures(BankFileRead& read) {
    const BankCSVMapping& mapping = read.mapping;
    read.balances.reset();
    if (mapping.balance)
        read.balances = balanceCheck(*read.rows, *read.parsed, mapping, *mapping.balance, read.semicolon);
    const bool newestFirst = read.balances
                                 ? read.balances->newestFirst
                                 : linesRunNewestFirst(*read.parsed).value_or(mapping.newestFirst.value_or(false));
    read.figures = inTimeOrder(read.parsed->stated, newestFirst);
    if (read.balances) settledByStatedBalances(*read.balances, *read.parsed, read.figures);
    read.stated =
        statedChecks(*read.parsed, read.figures, read.balances && read.balances->turned && !read.balances->eitherSign);
}

} // namespace

BankFileRead BankFileReading::read(const BankCSVMapping& mapping, const BankReadProgress& progress) const {
    BankFileRead read;
    read.mapping = mapping;
    read.rows = rows;
    read.semicolon = semicolon;
    BankCSVMapping plain = mapping;
    plain.chargesPositive = false;
    read.parsed = std::make_shared<const BankCSVLines>(BankCSV::parse(*rows, plain, home, semicolon, progress));
    read.dayOrder = dayOrderOf(*rows, mapping);
    if (read.dayOrder == DayOrder::either) read.readings = dayReadings(*rows, mapping, 3);
    checkFigures(read);
    read.direction = directionQuestion(*rows, mapping);
    read.recordTypes = BankCSV::recordTypes(*rows, mapping);
    return read;
}

BankFileRead BankFileReading::withSign(const BankFileRead& read, bool chargesPositive, bool card) {
    BankFileRead signed_ = read;
    signed_.mapping.chargesPositive = chargesPositive;
    if (chargesPositive) signed_.parsed = turnedLines(*read.parsed);
    const auto& written = read.parsed->signWritten;
    if (chargesPositive && read.rows && std::find(written.begin(), written.end(), true) != written.end()) {
        // Lines whose sign is written stay as they are: the balance is followed again.
        checkFigures(signed_);
    } else {
        if (signed_.balances && chargesPositive) signed_.balances->turned = !signed_.balances->turned;
        signed_.stated = statedChecks(*signed_.parsed, signed_.figures,
                                      signed_.balances && signed_.balances->turned && !signed_.balances->eitherSign);
    }
    // A card's stated balances may count what is owed, with no running balance to tell.
    if (card && !signed_.balances) {
        const std::vector<BankStatedCheck> owed = statedChecks(*signed_.parsed, signed_.figures, true);
        const auto agree = [](const std::vector<BankStatedCheck>& checks) {
            return std::all_of(checks.begin(), checks.end(), [](const BankStatedCheck& c) { return c.agrees(); });
        };
        if (!agree(signed_.stated) && agree(owed)) signed_.stated = owed;
    }
    return signed_;
}

bool BankFileReading::chargesPositive(const BankFileRead& read, const std::vector<BankLine>& known, bool card) {
    if (known.empty() && !card && read.balances && !read.balances->eitherSign &&
        read.balances->disagreeing.size() * 2 < read.balances->checked)
        return read.balances->turned;
    return chargesLookPositive(unwrittenLines(*read.parsed), known, card);
}

} // namespace qor
