/*
 * Reads a bank file's rows into lines and tests that reading against the file's own evidence: its
 * running balance and its stated figures. BankFileReading::read parses with amounts as the file
 * writes them and gathers the checks; chargesPositive then judges from that result whether charges
 * are written as positive amounts. withSign makes the reading for either answer by turning
 * amounts, without parsing again, so it must be given what read returned and not a reading it has
 * already turned.
 */
#include "ledger/BankFileReading.h"

#include "base/HomeCurrency.h"

#include <algorithm>
#include <array>
#include <set>

namespace qor {

namespace {

std::optional<std::int64_t> balanceOf(const BankRows& rows, std::int64_t rowNumber, const BankCSVMapping& mapping,
                                      std::int64_t column, bool semicolon) {
    // Row numbers count from 1 while rows are indexed from 0. A row too short to reach the column
    // has no balance, the same as a number out of range.
    if (rowNumber < 1 || rowNumber > static_cast<std::int64_t>(rows.size()) || column < 0) return std::nullopt;
    const auto& row = rows[static_cast<std::size_t>(rowNumber - 1)];
    if (static_cast<std::size_t>(column) >= row.size()) return std::nullopt;
    return BankCSV::cellCents(row[static_cast<std::size_t>(column)], mapping, semicolon);
}

// Every amount turned but those whose sign is written on their line.
std::shared_ptr<const BankCSVLines> turnedLines(const BankCSVLines& lines) {
    auto copy = std::make_shared<BankCSVLines>(lines);
    // A line beyond the end of signWritten counts as unwritten and is turned too; unwrittenLines
    // follows the same rule.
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

std::optional<BankBalanceCheck> balanceCheck(const BankRows& rows, const BankCSVLines& parsed,
                                             const BankCSVMapping& mapping, std::int64_t column, bool semicolon) {
    // Rows between two lines that may have moved the balance unseen: refused ones and foreign ones.
    std::set<std::int64_t> breaks(parsed.rejected.begin(), parsed.rejected.end());
    // A foreign row is no line in the sums here, yet the balance beside it may have moved, so a
    // step across it proves nothing.
    for (const auto& [row, code] : parsed.foreign) breaks.insert(row);
    struct Step {
        std::int64_t earlier, later; // row numbers
        std::int64_t moved;          // the later balance less the earlier one
        std::int64_t earlierCents, laterCents;
    };
    std::vector<Step> steps;
    std::optional<std::int64_t> previous;
    for (std::size_t i = 0; i < parsed.lines.size() && i < parsed.lineRows.size(); ++i) {
        const std::int64_t row = parsed.lineRows[i];
        const auto balance = balanceOf(rows, row, mapping, column, semicolon);
        if (balance && previous) {
            const std::int64_t before = parsed.lineRows[i - 1];
            // Both searches end at the same place only when no break lies from before up to, but
            // not including, row. With lines at rows 4 and 7, a break at 5 gives 5 and the end, so
            // the step is dropped; a break at 9 gives 9 twice, so it stays.
            const bool broken = breaks.lower_bound(before) != breaks.lower_bound(row);
            if (!broken)
                steps.push_back({before, row, *balance - *previous, parsed.lines[i - 1].cents, parsed.lines[i].cents});
        }
        // Set even when this line has no balance, so that a step joins only two neighbouring lines
        // and never skips over one whose amount would be missing from it.
        previous = balance;
    }
    if (steps.empty()) return std::nullopt;
    // Oldest first or newest first, the balance counting money held or money owed: the way most steps agree.
    const auto agrees = [](const Step& step, bool newestFirst, bool turned) {
        // Oldest first, a balance going from 10000 to 7000 moved by -3000, the later line's cents.
        // Newest first, the same two rows run from 7000 to 10000: the move of 3000 undoes the
        // earlier row's -3000. A balance of money owed moves the opposite way.
        const std::int64_t expected = newestFirst ? -step.earlierCents : step.laterCents;
        return step.moved == (turned ? -expected : expected);
    };
    std::array<std::size_t, 4> counts{};
    for (const Step& step : steps)
        for (std::size_t way = 0; way < 4; ++way) counts[way] += agrees(step, way & 1, way & 2) ? 1 : 0;
    // Bit 0 of way means newest first and bit 1 means turned. On a tie max_element gives the
    // first, so oldest first with money held wins over the others.
    const std::size_t way = static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    BankBalanceCheck check;
    check.column = column;
    check.newestFirst = way & 1;
    check.turned = way & 2;
    check.checked = steps.size();
    for (const Step& step : steps)
        if (!agrees(step, check.newestFirst, check.turned))
            check.disagreeing.push_back(check.newestFirst ? step.earlier : step.later);
    return check;
}

std::vector<BankStatedCheck> statedChecks(const BankCSVLines& parsed, bool turned) {
    std::vector<BankStatedCheck> checks;
    // Foreign rows are left out of the sums, while the file's stated figures may count them, so no
    // comparison is made at all.
    if (!parsed.foreign.empty()) return checks;
    std::int64_t sum = 0, out = 0, in = 0;
    for (const BankLine& line : parsed.lines) {
        sum += line.cents;
        (line.cents < 0 ? out : in) += std::llabs(line.cents);
    }
    const BankStatedFigures& stated = parsed.stated;
    // With an opening balance of 10000 and lines summing to -3000, the closing balance should be
    // 7000, or 13000 when the balance counts money owed.
    if (stated.opening && stated.closing)
        checks.push_back({BankStatedCheck::Kind::balances, *stated.closing, *stated.opening + (turned ? -sum : sum),
                          *stated.opening});
    if (stated.moneyOut) checks.push_back({BankStatedCheck::Kind::moneyOut, *stated.moneyOut, out, 0});
    if (stated.moneyIn) checks.push_back({BankStatedCheck::Kind::moneyIn, *stated.moneyIn, in, 0});
    if (stated.total) {
        // A total may be stated without its sign: 4500 against a sum of -4500 is put down as
        // agreeing, by giving the stated figure as the computed one.
        const bool either = std::llabs(*stated.total) == std::llabs(sum);
        checks.push_back({BankStatedCheck::Kind::total, *stated.total, either ? *stated.total : sum, 0});
    }
    return checks;
}

std::optional<BankDirectionQuestion> directionQuestion(const BankRows& rows, const BankCSVMapping& mapping) {
    if (!mapping.direction || *mapping.direction < 0) return std::nullopt;
    const auto column = static_cast<std::size_t>(*mapping.direction);
    // Rows above the header are skipped along with it; a header at index 2 makes row index 3 the
    // first one looked at.
    const std::size_t first = mapping.hasHeader ? static_cast<std::size_t>(mapping.headerRow.value_or(0)) + 1 : 0;
    BankDirectionQuestion question{*mapping.direction, {}};
    std::set<std::string> seen;
    bool unknown = false;
    for (std::size_t i = first; i < rows.size(); ++i) {
        if (column >= rows[i].size()) continue;
        const std::string value = BankCSV::trimmed(rows[i][column]);
        // Values are told apart in folded form, but the question keeps the spelling met first.
        if (value.empty() || !seen.insert(BankWords::folded(value)).second) continue;
        // A third value makes the column no plain debit-or-credit one: its rows say what they lack.
        if (seen.size() > 2) return std::nullopt;
        question.values.push_back(value);
        unknown = unknown || !BankWords::direction(value);
    }
    // There is something to ask only when the column holds exactly two values and
    // BankWords::direction does not recognise at least one of them.
    if (!unknown || question.values.size() != 2) return std::nullopt;
    return question;
}

// The rows must not be null, since guess and read dereference them.
BankFileReading::BankFileReading(std::shared_ptr<const BankRows> r, bool semicolonDelimited, std::string homeCurrency)
    : rows(std::move(r)), semicolon(semicolonDelimited), home(std::move(homeCurrency)) {}

BankColumnGuess BankFileReading::guess() const { return guessedColumns(*rows); }

BankFileRead BankFileReading::read(const BankCSVMapping& mapping, const BankReadProgress& progress) const {
    BankFileRead read;
    read.mapping = mapping;
    BankCSVMapping plain = mapping;
    // The caller's choice stays in read.mapping, but the parse ignores it, so that withSign and
    // chargesPositive start from unturned amounts.
    plain.chargesPositive = false;
    read.parsed = std::make_shared<const BankCSVLines>(BankCSV::parse(*rows, plain, home, semicolon, progress));
    read.dayOrder = dayOrderOf(*rows, mapping);
    if (read.dayOrder == DayOrder::either) read.readings = dayReadings(*rows, mapping, 3);
    if (mapping.balance) read.balances = balanceCheck(*rows, *read.parsed, mapping, *mapping.balance, semicolon);
    read.stated = statedChecks(*read.parsed, read.balances && read.balances->turned);
    read.direction = directionQuestion(*rows, mapping);
    read.recordTypes = BankCSV::recordTypes(*rows, mapping);
    return read;
}

BankFileRead BankFileReading::withSign(const BankFileRead& read, bool chargesPositive, bool card) {
    BankFileRead signed_ = read;
    signed_.mapping.chargesPositive = chargesPositive;
    if (chargesPositive) signed_.parsed = turnedLines(*read.parsed);
    // With the amounts negated, a balance that ran against them now runs with them, so the flag
    // flips and the steps need not be checked again.
    if (signed_.balances && chargesPositive) signed_.balances->turned = !signed_.balances->turned;
    signed_.stated = statedChecks(*signed_.parsed, signed_.balances && signed_.balances->turned);
    // A card's stated balances may count what is owed, with no running balance to tell.
    if (card && !signed_.balances) {
        const std::vector<BankStatedCheck> owed = statedChecks(*signed_.parsed, true);
        const auto agree = [](const std::vector<BankStatedCheck>& checks) {
            return std::all_of(checks.begin(), checks.end(), [](const BankStatedCheck& c) { return c.agrees(); });
        };
        // The owed sense is taken only when it makes every check agree and the usual sense does
        // not. With no checks both count as agreeing, and nothing changes.
        if (!agree(signed_.stated) && agree(owed)) signed_.stated = owed;
    }
    return signed_;
}

bool BankFileReading::chargesPositive(const BankFileRead& read, const std::vector<BankLine>& known, bool card) {
    // The running balance decides alone only for an account that is no card, with no known lines
    // to compare, and when under half of the steps disagree: 3 of 7 passes, 4 of 8 does not. A
    // turned balance there means it falls as the written amounts rise, so charges are positive.
    // Otherwise the guess rests on the lines without a written sign.
    if (known.empty() && !card && read.balances && read.balances->disagreeing.size() * 2 < read.balances->checked)
        return read.balances->turned;
    return chargesLookPositive(unwrittenLines(*read.parsed), known, card);
}

} // namespace qor
