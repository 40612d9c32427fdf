#include "bankfiles/BankColumnGuess.h"

#include "bank/BankCSVStatus.h"
#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "ledger/TransactionLabels.h"
#include "bankfiles/BankFileReading.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace qor {

namespace {

constexpr std::int64_t matchDays = 3;

std::size_t searchedRows(const BankRows& rows) { return std::min(rows.size(), bankHeaderSearchRows); }

std::optional<std::int64_t> headerRowValue(std::size_t i) {
    return i == 0 ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(i));
}

std::int64_t letterCount(const std::string& text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    std::int64_t letters = 0;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) letters += u_isalpha(u.char32At(i)) ? 1 : 0;
    return letters;
}

bool hasDigit(const std::string& text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (u_isdigit(u.char32At(i))) return true;
    return false;
}

// The day of a cell read month first, else day first; a cell without a digit is no date in any form.
std::optional<std::string> dayOf(const std::string& cell) {
    if (!hasDigit(cell)) return std::nullopt;
    auto day = DayReading::bankFile(cell, false);
    if (!day) day = DayReading::bankFile(cell, true);
    return day ? std::optional(day->iso()) : std::nullopt;
}

bool readsAsDay(const std::string& cell) { return dayOf(cell).has_value(); }

std::optional<std::int64_t> cents(const std::string& cell) {
    return BankCSV::markedCents(cell, HomeCurrency::minorUnitsPerUnit(), false);
}

// An amount as money is written: with decimals, a sign, brackets or a currency mark; a plain whole
// number is as likely a reference.
bool looksLikeMoney(const std::string& cell) {
    const std::string text = BankCSV::trimmed(cell);
    if (!cents(text)) return false;
    if (BankCSV::stripCurrency(text) != text || BankCSV::markedAmount(text).way) return true;
    if (text.starts_with('-') || text.starts_with('+') || text.starts_with('(') || text.ends_with('-')) return true;
    // Decimals, or a group of thousands, at the end.
    const std::size_t mark = text.find_last_of(".,");
    if (mark == std::string::npos) return false;
    const std::string tail = text.substr(mark + 1);
    return !tail.empty() && tail.size() <= 3 && tail.find_first_not_of("0123456789") == std::string::npos;
}

// Rows sampled for the guesses: enough to see a layout, few enough to stay quick on any file.
constexpr std::size_t sampledRows = 60;

// What the sampled cells of one column hold.
struct ColumnFacts {
    std::size_t filled = 0;
    std::size_t days = 0;     // read as a day, either way round
    std::size_t unixDays = 0; // read as a time since 1970
    std::set<std::string> dayTexts;
    std::size_t amounts = 0;
    std::size_t money = 0;
    std::size_t negatives = 0;
    std::size_t signs = 0; // amounts with a sign or a credit or debit marker written on them
    std::size_t texts = 0; // with letters and no amount
    std::int64_t letters = 0;
    std::set<std::string> distinctTexts;
    // Shapes of numbers that are no money: whole numbers, and of those years, counters and codes.
    std::size_t wholes = 0, years = 0, leadingZeros = 0;
    std::size_t smallCodes = 0;        // one to three digits, no sign
    std::vector<std::int64_t> numbers; // the whole numbers' sizes, in row order
    std::set<std::string> distinctCells;
    std::size_t codes = 0;                 // ISO currency codes
    std::size_t outWords = 0, inWords = 0; // words that say money out or in
    std::size_t markers = 0;               // "CR" and "DR"
};

struct Sample {
    std::vector<const std::vector<std::string>*> rows; // non-empty rows below the header
    std::vector<ColumnFacts> columns;
    std::size_t count() const { return rows.size(); }
    bool most(std::size_t n) const { return !rows.empty() && 2 * n >= rows.size(); }
};

// Digits alone, with a sign or brackets at most: a number that may as well count or code something.
std::optional<std::int64_t> wholeNumber(const std::string& cell) {
    std::string digits;
    for (const char c : cell)
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-' && c != '+' && c != '(' && c != ')')
            return std::nullopt;
    if (digits.empty() || digits.size() > 15) return std::nullopt;
    return std::stoll(digits);
}

// A code of three letters that names a currency, its own or one banks write for it ("RUR").
bool isCurrencyCode(const std::string& cell) {
    if (cell.size() != 3) return false;
    std::string code;
    for (const char c : cell) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return BankCSV::currency("1 " + code).has_value();
}

void noteCell(ColumnFacts& facts, const std::string& cell) {
    ++facts.filled;
    if (const auto day = dayOf(cell)) {
        ++facts.days;
        facts.dayTexts.insert(*day);
    } else if (const auto time = BankCSV::unixDay(cell)) {
        ++facts.unixDays;
        facts.dayTexts.insert(*time);
    }
    if (facts.distinctCells.size() < 8) facts.distinctCells.insert(cell);
    if (const auto value = cents(cell)) {
        ++facts.amounts;
        facts.money += looksLikeMoney(cell) ? 1 : 0;
        facts.negatives += *value < 0 ? 1 : 0;
        facts.signs += *value < 0 || cell.starts_with('+') || BankCSV::markedAmount(cell).way ? 1 : 0;
        if (const auto whole = wholeNumber(cell)) {
            ++facts.wholes;
            facts.numbers.push_back(*whole);
            facts.years += cell.size() == 4 && *whole >= 1900 && *whole <= 2100 ? 1 : 0;
            facts.leadingZeros += cell.size() > 1 && cell.starts_with('0') ? 1 : 0;
            facts.smallCodes += cell.size() <= 3 && cell.find_first_not_of("0123456789") == std::string::npos ? 1 : 0;
        }
        return;
    }
    if (const std::int64_t letters = letterCount(cell); letters > 0) {
        ++facts.texts;
        facts.letters += letters;
        facts.distinctTexts.insert(cell);
    }
    if (isCurrencyCode(cell)) ++facts.codes;
    if (const auto way = BankWords::direction(cell))
        ++(*way == BankWords::Direction::out ? facts.outWords : facts.inWords);
    if (BankCSV::creditMarker(cell)) ++facts.markers;
}

Sample sampleOf(const BankRows& rows, std::size_t first) {
    Sample sample;
    for (std::size_t i = first; i < rows.size() && sample.rows.size() < sampledRows; ++i) {
        const auto& row = rows[i];
        if (std::all_of(row.begin(), row.end(), [](const std::string& c) { return BankCSV::trimmed(c).empty(); }))
            continue;
        sample.rows.push_back(&row);
        if (sample.columns.size() < row.size()) sample.columns.resize(row.size());
        for (std::size_t c = 0; c < row.size(); ++c)
            if (const std::string cell = BankCSV::trimmed(row[c]); !cell.empty()) noteCell(sample.columns[c], cell);
    }
    return sample;
}

const ColumnFacts& factsOf(const Sample& sample, std::int64_t column) {
    static const ColumnFacts none;
    return column >= 0 && static_cast<std::size_t>(column) < sample.columns.size()
               ? sample.columns[static_cast<std::size_t>(column)]
               : none;
}

// A handful of small numbers, each on several rows: a record type or a kind of transaction, as codes.
bool recordCodes(const ColumnFacts& facts) {
    const std::size_t values = facts.distinctCells.size();
    return facts.filled > 0 && facts.smallCodes == facts.filled && values <= 5 && facts.filled >= values + 2;
}

// Whole numbers alike in shape to a year, a counter or a code, never money: four-digit years, sizes
// that step by one from row to row, numbers padded with zeros, one number on every row, or a few
// small ones repeated.
bool countsOrCodes(const ColumnFacts& facts) {
    if (facts.filled == 0 || facts.wholes < facts.filled) return false;
    if (facts.years == facts.filled || 2 * facts.leadingZeros > facts.filled) return true;
    if (recordCodes(facts)) return true;
    if (facts.filled >= 3 && facts.distinctCells.size() == 1) return true;
    std::size_t steps = 0, byOne = 0;
    for (std::size_t i = 1; i < facts.numbers.size(); ++i, ++steps)
        byOne += std::llabs(facts.numbers[i] - facts.numbers[i - 1]) == 1 ? 1 : 0;
    return steps >= 2 && 5 * byOne >= 4 * steps;
}

bool datesVary(const Sample& sample, const ColumnFacts& facts) {
    return sample.count() < 2 || facts.dayTexts.size() > 1;
}

// The transaction's own dates: those the header names in its order, dates that vary before dates
// that are all the same (a statement's first day repeated on every row); with no header word, the
// columns that read as days on most rows. Times since 1970 count only under a header word.
std::optional<std::int64_t> dateColumn(const Sample& sample, const std::vector<std::int64_t>& named) {
    std::vector<std::int64_t> reading;
    for (const std::int64_t c : named)
        if (sample.most(factsOf(sample, c).days + factsOf(sample, c).unixDays)) reading.push_back(c);
    for (std::size_t c = 0; c < sample.columns.size(); ++c)
        if (sample.most(sample.columns[c].days) &&
            std::find(reading.begin(), reading.end(), static_cast<std::int64_t>(c)) == reading.end())
            reading.push_back(static_cast<std::int64_t>(c));
    for (const std::int64_t c : reading)
        if (datesVary(sample, factsOf(sample, c))) return c;
    if (!reading.empty()) return reading.front();
    return std::nullopt;
}

// The pattern that reads every date of a column whose month words the usual forms miss, in part
// or in whole ("14 mrt 2024" is read by them as no day): the month words of the languages banks
// write are read under a pattern only.
std::optional<std::string> monthWordPattern(const Sample& sample, std::int64_t column) {
    static const char* const patterns[] = {"d MMM yyyy",  "d. MMM yyyy", "d-MMM-yyyy",   "d MMM yy",
                                           "MMM d, yyyy", "d MMMM yyyy", "d. MMMM yyyy", "MMMM d, yyyy"};
    std::vector<std::string> cells;
    bool missed = false;
    for (const auto* row : sample.rows) {
        if (column < 0 || static_cast<std::size_t>(column) >= row->size()) continue;
        std::string cell = BankCSV::trimmed((*row)[static_cast<std::size_t>(column)]);
        if (cell.empty()) continue;
        missed = missed || !readsAsDay(cell);
        cells.push_back(std::move(cell));
    }
    if (!missed) return std::nullopt;
    for (const char* pattern : patterns)
        if (std::all_of(cells.begin(), cells.end(),
                        [&](const std::string& cell) { return BankCSV::patternDay(cell, pattern).has_value(); }))
            return pattern;
    return std::nullopt;
}

struct MoneyColumns {
    std::optional<std::int64_t> amount, debit, credit, direction;
    std::optional<std::string> debitValue, creditValue;
    std::optional<std::int64_t> fee;
    bool feeTakenOff = false;
    bool byHeader = false; // the header's words name the columns
    bool operator==(const MoneyColumns&) const = default;
};

MoneyColumns moneyColumnsOf(std::optional<std::int64_t> amount, std::optional<std::int64_t> debit,
                            std::optional<std::int64_t> credit, bool byHeader) {
    MoneyColumns money;
    money.amount = amount;
    money.debit = debit;
    money.credit = credit;
    money.byHeader = byHeader;
    return money;
}

bool zeroOrBlank(const std::vector<std::string>& row, std::size_t c) {
    if (c >= row.size() || BankCSV::trimmed(row[c]).empty()) return true;
    const auto value = cents(row[c]);
    return value && *value == 0;
}

// Two neighbouring columns of which each row fills one, the other left blank or at zero: money out,
// then money in.
std::optional<MoneyColumns> splitColumns(const Sample& sample, std::int64_t date) {
    for (std::size_t c = 0; c + 1 < sample.columns.size(); ++c) {
        if (static_cast<std::int64_t>(c) == date || static_cast<std::int64_t>(c + 1) == date) continue;
        if (countsOrCodes(sample.columns[c]) || countsOrCodes(sample.columns[c + 1])) continue;
        std::size_t out = 0, in = 0, both = 0, neither = 0;
        for (const auto* row : sample.rows) {
            const bool first = c < row->size() && cents((*row)[c]) && !zeroOrBlank(*row, c);
            const bool second = c + 1 < row->size() && cents((*row)[c + 1]) && !zeroOrBlank(*row, c + 1);
            out += first && zeroOrBlank(*row, c + 1);
            in += second && zeroOrBlank(*row, c);
            both += first && second;
            neither += zeroOrBlank(*row, c) && zeroOrBlank(*row, c + 1) && c + 1 < row->size() && cents((*row)[c]) &&
                       cents((*row)[c + 1]);
        }
        if (out > 0 && in > 0 && both == 0 && 10 * (out + in + neither) >= 9 * sample.count())
            return moneyColumnsOf(std::nullopt, static_cast<std::int64_t>(c), static_cast<std::int64_t>(c + 1), false);
    }
    return std::nullopt;
}

// What the header and the rows say can hold the money, the likeliest first: net amounts, the amount
// and gross ones the header names (each only when filled on most rows), a pair of debit and credit
// columns the header names, a pair the rows fill in turn, then the columns whose cells read as money
// on most rows, else as amounts. Never a date, a balance, a currency or a column of counters or codes.
std::vector<MoneyColumns> moneyCandidates(const Sample& sample, const BankCSV::HeaderColumns& header,
                                          std::int64_t date) {
    std::vector<MoneyColumns> found;
    const auto add = [&](MoneyColumns money) {
        if (std::find(found.begin(), found.end(), money) == found.end()) found.push_back(std::move(money));
    };
    const auto filled = [&](std::int64_t c) {
        return sample.most(factsOf(sample, c).amounts) && !countsOrCodes(factsOf(sample, c));
    };
    const auto single = [](std::int64_t c, bool byHeader) {
        return moneyColumnsOf(c, std::nullopt, std::nullopt, byHeader);
    };
    for (std::size_t i = 0; i < header.strongAmounts; ++i)
        if (filled(header.amounts[i])) add(single(header.amounts[i], true));
    if (header.debit && header.credit && *header.debit != *header.credit)
        add(moneyColumnsOf(std::nullopt, header.debit, header.credit, true));
    for (std::size_t i = header.strongAmounts; i < header.amounts.size(); ++i)
        if (filled(header.amounts[i])) add(single(header.amounts[i], true));
    if (found.empty() && header.debit) add(moneyColumnsOf(std::nullopt, header.debit, std::nullopt, true));
    if (found.empty() && header.credit) add(moneyColumnsOf(std::nullopt, std::nullopt, header.credit, true));
    if (auto split = splitColumns(sample, date)) add(*split);
    const auto aside = [&](std::size_t c) {
        const auto column = static_cast<std::int64_t>(c);
        return column == date || column == header.balance || column == header.currency ||
               countsOrCodes(sample.columns[c]);
    };
    for (const bool written : {true, false})
        for (std::size_t c = 0; c < sample.columns.size(); ++c) {
            const ColumnFacts& facts = sample.columns[c];
            if (!aside(c) && sample.most(written ? facts.money : facts.amounts) &&
                (!written || 2 * facts.money >= facts.filled))
                add(single(static_cast<std::int64_t>(c), false));
        }
    if (found.empty() && !header.amounts.empty()) add(single(header.amounts.front(), true));
    if (found.empty()) add(single(2, false));
    return found;
}

// A column whose cells all say money out or money in, both of them, on most rows.
std::optional<std::int64_t> directionByCells(const Sample& sample, std::int64_t date) {
    for (std::size_t c = 0; c < sample.columns.size(); ++c) {
        const ColumnFacts& facts = sample.columns[c];
        if (static_cast<std::int64_t>(c) != date && facts.outWords > 0 && facts.inWords > 0 &&
            facts.outWords + facts.inWords == facts.filled && sample.most(facts.filled))
            return static_cast<std::int64_t>(c);
    }
    return std::nullopt;
}

// A column that marks some lines only, its other cells blank: "CR" beside the credits of a file
// whose other amounts follow its own way of writing them.
std::optional<std::int64_t> markersByCells(const Sample& sample, std::int64_t date) {
    for (std::size_t c = 0; c < sample.columns.size(); ++c) {
        const ColumnFacts& facts = sample.columns[c];
        if (static_cast<std::int64_t>(c) != date && facts.filled > 0 && facts.markers == facts.filled &&
            facts.filled < sample.count() && (facts.outWords == 0 || facts.inWords == 0))
            return static_cast<std::int64_t>(c);
    }
    return std::nullopt;
}

// Columns of two short values on every row, which may say money out or in in words the tables do not know.
std::vector<std::int64_t> twoValuedColumns(const Sample& sample, std::int64_t date) {
    std::vector<std::int64_t> found;
    for (std::size_t c = 0; c < sample.columns.size(); ++c) {
        const ColumnFacts& facts = sample.columns[c];
        if (static_cast<std::int64_t>(c) != date && facts.amounts == 0 && facts.filled == sample.count() &&
            facts.distinctCells.size() == 2 &&
            std::all_of(facts.distinctCells.begin(), facts.distinctCells.end(),
                        [](const std::string& v) { return v.size() <= 16; }))
            found.push_back(static_cast<std::int64_t>(c));
    }
    return found;
}

// The rows a guess is checked on: the header and enough rows below it to see the balance move.
constexpr std::size_t checkedRows = 200;

void withMoney(BankCSVMapping& mapping, const MoneyColumns& money) {
    mapping.amount = money.amount;
    mapping.debit = money.debit;
    mapping.credit = money.credit;
    mapping.direction = money.direction;
    mapping.debitValue = money.debitValue;
    mapping.creditValue = money.creditValue;
    mapping.fee = money.fee;
    mapping.feeTakenOff = money.feeTakenOff;
}

// A fee column beside the money: every cell it fills an amount, one at least, and no column the
// money is read from. A net amount has its fee taken off already.
bool takesFee(const Sample& sample, const BankCSV::HeaderColumns& header, const MoneyColumns& money,
              std::int64_t date) {
    if (!header.fee || money.fee || (money.amount && money.amount == header.net)) return false;
    const std::int64_t fee = *header.fee;
    const ColumnFacts& facts = factsOf(sample, fee);
    return facts.filled > 0 && facts.amounts == facts.filled && fee != date && fee != header.balance &&
           fee != money.amount && fee != money.debit && fee != money.credit && fee != money.direction;
}

// Whether the file writes its fees as charges, positive, to be taken off: as most of its fees on
// lines of money in are written, else as most of its fees are, else as its first fee further down
// is. A fee written negative is the money it moves, added. None when no row has a fee.
std::optional<bool> feesWrittenAsCharges(const BankRows& checked, const BankRows& rows, BankCSVMapping mapping,
                                         const MoneyColumns& money, std::int64_t fee) {
    withMoney(mapping, money);
    mapping.fee.reset();
    const auto feeOf = [&](const std::vector<std::string>& row) -> std::optional<std::int64_t> {
        if (static_cast<std::size_t>(fee) >= row.size()) return std::nullopt;
        const auto value = BankCSV::cellCents(row[static_cast<std::size_t>(fee)], mapping, false);
        return value && *value != 0 ? value : std::nullopt;
    };
    const BankCSVLines parsed = BankCSV::parse(checked, mapping, HomeCurrency::cachedCode(), false);
    std::size_t positive = 0, negative = 0, positiveIn = 0, negativeIn = 0;
    for (std::size_t i = 0; i < parsed.lines.size() && i < parsed.lineRows.size(); ++i) {
        const auto value = feeOf(checked[static_cast<std::size_t>(parsed.lineRows[i] - 1)]);
        if (!value) continue;
        ++(*value > 0 ? positive : negative);
        if (parsed.lines[i].cents > 0) ++(*value > 0 ? positiveIn : negativeIn);
    }
    if (positiveIn != negativeIn) return positiveIn > negativeIn;
    if (positive != negative) return positive > negative;
    if (positive > 0) return false;
    for (std::size_t i = checked.size(); i < rows.size(); ++i)
        if (const auto value = feeOf(rows[i])) return *value > 0;
    return std::nullopt;
}

// Each reading of the money that can take the header's fee in: with the fee as the file's figures
// say it is written, with it the other way, and without it, in that order. A fee column of zeros
// only changes no line and is left out.
void withFeeReadings(std::vector<MoneyColumns>& candidates, const BankRows& checked, const BankRows& rows,
                     const Sample& sample, const BankCSV::HeaderColumns& header, const BankCSVMapping& mapping) {
    std::vector<MoneyColumns> expanded;
    for (const MoneyColumns& money : candidates) {
        const std::optional<bool> charges = takesFee(sample, header, money, mapping.date)
                                                ? feesWrittenAsCharges(checked, rows, mapping, money, *header.fee)
                                                : std::nullopt;
        if (charges) {
            for (const bool takenOff : {*charges, !*charges}) {
                MoneyColumns withFee = money;
                withFee.fee = header.fee;
                withFee.feeTakenOff = takenOff;
                expanded.push_back(withFee);
            }
        }
        expanded.push_back(money);
    }
    candidates = std::move(expanded);
}

struct Checked {
    std::size_t agreeing = 0, checked = 0;
    bool turned = false;
    bool eitherSign = false; // the rows' order, which the file does not show, decides the sign
    std::optional<std::int64_t> balance;
    bool whole() const { return checked >= 2 && agreeing == checked; }
};

// How well a reading of the money takes the file's balance along, against the best balance column.
Checked checkedAgainst(const BankRows& rows, BankCSVMapping mapping, const MoneyColumns& money,
                       const std::vector<std::int64_t>& balances) {
    withMoney(mapping, money);
    const BankCSVLines parsed = BankCSV::parse(rows, mapping, HomeCurrency::cachedCode(), false);
    Checked best;
    for (const std::int64_t balance : balances) {
        if (balance == money.amount || balance == money.debit || balance == money.credit || balance == money.fee)
            continue;
        const auto check = balanceCheck(rows, parsed, mapping, balance, false);
        if (!check) continue;
        Checked seen{check->checked - check->disagreeing.size(), check->checked, check->turned, check->eitherSign,
                     balance};
        if (seen.agreeing > best.agreeing || (seen.agreeing == best.agreeing && seen.checked < best.checked) ||
            !best.balance)
            best = seen;
    }
    return best;
}

// Text that varies from row to row: the header's description words in their order, else the column
// with the most letters a cell; never amounts, dates or one value repeated on every row.
std::int64_t descriptionColumn(const Sample& sample, const std::vector<std::int64_t>& named,
                               const std::set<std::int64_t>& taken, std::int64_t date) {
    const auto text = [&](std::int64_t c) {
        const ColumnFacts& facts = factsOf(sample, c);
        return !taken.count(c) && facts.texts > 0 && 2 * facts.texts >= facts.filled && facts.days < facts.filled;
    };
    const auto varies = [&](std::int64_t c) {
        return sample.count() < 2 || factsOf(sample, c).distinctTexts.size() > 1;
    };
    for (const std::int64_t c : named)
        if (text(c) && varies(c)) return c;
    std::optional<std::int64_t> best;
    double most = 0;
    for (const bool varying : {true, false}) {
        for (std::size_t c = 0; c < sample.columns.size(); ++c) {
            const auto column = static_cast<std::int64_t>(c);
            if (!text(column) || (varying && !varies(column))) continue;
            const ColumnFacts& facts = sample.columns[c];
            const double letters = static_cast<double>(facts.letters) / static_cast<double>(facts.texts);
            if (!best || letters > most) best = column, most = letters;
        }
        if (best) return *best;
    }
    for (const std::int64_t c : named)
        if (!taken.count(c)) return c;
    return date == 0 ? 1 : 0;
}

bool blankRow(const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& c) { return BankCSV::trimmed(c).empty(); });
}

// A header by its words: a date or description word and a money word, in cells of words: none a
// date or money, and at most one a plain number. A row of only description and money words needs
// three cells or more, so that a title line ("Account name, Net balance") is not taken for one. A
// line whose text names a direct debit and its purpose is no header: it has a date and an amount.
bool headerByWords(const std::vector<std::string>& row, const BankCSV::HeaderColumns& header, bool dated) {
    const bool money = !header.amounts.empty() || header.debit || header.credit;
    if (!money || (dated ? header.dates.empty() : header.descriptions.empty())) return false;
    std::size_t amounts = 0, cells = 0;
    for (const std::string& cell : row) {
        if (BankCSV::trimmed(cell).empty()) continue;
        if (readsAsDay(cell) || looksLikeMoney(cell)) return false;
        ++cells;
        amounts += cents(cell) ? 1 : 0;
    }
    return amounts <= 1 && (dated || cells >= 3);
}

// Cells of text only, two or more of them, none a day or an amount: a header whose words are not known.
bool looksLikeHeader(const std::vector<std::string>& row) {
    std::size_t texts = 0;
    for (const std::string& cell : row) {
        const std::string text = BankCSV::trimmed(cell);
        if (text.empty()) continue;
        if (readsAsDay(text) || cents(text)) return false;
        ++texts;
    }
    return texts >= 2;
}

// The first row that holds a day and, in another cell, an amount.
std::optional<std::size_t> firstDataRow(const BankRows& rows) {
    for (std::size_t i = 0; i < searchedRows(rows); ++i) {
        const auto& row = rows[i];
        for (std::size_t d = 0; d < row.size(); ++d) {
            if (!readsAsDay(row[d])) continue;
            for (std::size_t a = 0; a < row.size(); ++a)
                if (a != d && cents(row[a])) return i;
        }
    }
    return std::nullopt;
}

// The account's currency: a column the header names whose cells are currency codes, else a column of
// bare codes on most rows that the header does not name as a purchase's currency abroad.
std::optional<std::int64_t> currencyColumn(const Sample& sample, const BankCSV::HeaderColumns& header,
                                           std::int64_t date) {
    const auto codes = [&](std::int64_t c) {
        const ColumnFacts& facts = factsOf(sample, c);
        return facts.filled > 0 && 10 * facts.codes >= 9 * facts.filled;
    };
    for (const std::int64_t c : header.currencies)
        if (codes(c)) return c;
    for (std::size_t c = 0; c < sample.columns.size(); ++c) {
        const auto column = static_cast<std::int64_t>(c);
        if (column != date && codes(column) && sample.most(sample.columns[c].filled) &&
            std::find(header.purchaseCurrencies.begin(), header.purchaseCurrencies.end(), column) ==
                header.purchaseCurrencies.end())
            return column;
    }
    return std::nullopt;
}

// A column of record types: codes of two or more kinds, where the rows of the kinds other than the
// one most rows have are no transactions of their own, with no description or no date.
std::optional<std::int64_t> recordTypeColumn(const Sample& sample, const BankCSVMapping& mapping,
                                             const std::set<std::int64_t>& taken) {
    const auto cellOf = [](const std::vector<std::string>& row, std::int64_t c) {
        return c >= 0 && static_cast<std::size_t>(c) < row.size() ? BankCSV::trimmed(row[static_cast<std::size_t>(c)])
                                                                  : std::string();
    };
    for (std::size_t c = 0; c < sample.columns.size(); ++c) {
        const auto column = static_cast<std::int64_t>(c);
        const ColumnFacts& facts = sample.columns[c];
        if (taken.count(column) || !recordCodes(facts) || facts.distinctCells.size() < 2) continue;
        std::map<std::string, std::size_t> counts;
        for (const auto* row : sample.rows) ++counts[cellOf(*row, column)];
        counts.erase("");
        const auto lines = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
        const bool summaries = std::all_of(sample.rows.begin(), sample.rows.end(), [&](const auto* row) {
            const std::string code = cellOf(*row, column);
            return code.empty() || code == lines->first || cellOf(*row, mapping.description).empty() ||
                   !BankCSV::day(cellOf(*row, mapping.date), mapping);
        });
        if (summaries) return column;
    }
    return std::nullopt;
}

struct MoneyChoice {
    MoneyColumns money;
    std::optional<std::int64_t> balance;
    bool unsure = false;
    bool feeUnsure = false;
};

// With no running balance to say, the balances and totals the file states choose among the readings
// of the fee of the money chosen (the first readings: with the fee either way, then without it): the
// first whose lines agree with every one of them.
MoneyChoice withFeeByStatedFigures(MoneyChoice choice, const std::vector<MoneyColumns>& candidates,
                                   const BankRows& rows, BankCSVMapping mapping) {
    if (!choice.money.fee || candidates.size() < 3 || !(candidates.front() == choice.money)) return choice;
    for (std::size_t i = 0; i < 3; ++i) {
        withMoney(mapping, candidates[i]);
        const BankCSVLines parsed = BankCSV::parse(rows, mapping, HomeCurrency::cachedCode(), false);
        const auto agree = [](const std::vector<BankStatedCheck>& checks) {
            return !checks.empty() &&
                   std::all_of(checks.begin(), checks.end(), [](const BankStatedCheck& c) { return c.agrees(); });
        };
        // Nothing stated: nothing to choose by.
        if (statedChecks(parsed, false).empty()) return choice;
        if (agree(statedChecks(parsed, false)) || agree(statedChecks(parsed, true))) {
            choice.money = candidates[i];
            choice.feeUnsure = false;
            return choice;
        }
    }
    return choice;
}

// The money columns the header and the rows rank first, unless the file's running balance says
// otherwise: then the first reading whose every amount takes the balance along, or one that takes
// it along much better. A pair of columns the rows alone found, read against the balance's way, is
// turned round; a column of two values the tables do not know says money out by the value that takes
// the balance along; a fee column beside a gross amount is in the line's money, either way, or not,
// as the balance moves. With no balance to tell, a guess from the cells alone among several columns
// is unsure, and so are the order of a pair the rows alone found and a fee read in.
MoneyChoice moneyChoice(const BankRows& rows, std::size_t first, const Sample& sample,
                        const BankCSV::HeaderColumns& header, const BankCSVMapping& mapping) {
    std::vector<MoneyColumns> candidates = moneyCandidates(sample, header, mapping.date);
    const auto named = header.direction ? header.direction : directionByCells(sample, mapping.date);
    const auto marking = markersByCells(sample, mapping.date);
    for (MoneyColumns& money : candidates) {
        if (money.amount && named && *named != *money.amount &&
            (header.direction || factsOf(sample, *money.amount).negatives == 0))
            money.direction = named;
        if (money.amount && !money.direction && marking && *marking != *money.amount) money.direction = marking;
    }
    const auto byCells = std::count_if(candidates.begin(), candidates.end(),
                                       [](const MoneyColumns& m) { return !m.byHeader && m.amount; });
    const BankRows prefix(rows.begin(),
                          rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), first + checkedRows)));
    withFeeReadings(candidates, prefix, rows, sample, header, mapping);
    MoneyChoice choice{candidates.front(), std::nullopt, false};
    choice.unsure = !choice.money.byHeader && (byCells > 1 || !choice.money.amount);
    // Until the balance says whether the fee is in the line's money, and which way, the fee is a guess.
    choice.feeUnsure = choice.money.fee.has_value();
    std::vector<std::int64_t> balances;
    if (header.balance && sample.most(factsOf(sample, *header.balance).amounts)) {
        balances.push_back(*header.balance);
        choice.balance = header.balance;
    } else {
        for (std::size_t c = 0; c < sample.columns.size(); ++c)
            if (static_cast<std::int64_t>(c) != mapping.date && sample.most(sample.columns[c].money) &&
                !countsOrCodes(sample.columns[c]))
                balances.push_back(static_cast<std::int64_t>(c));
    }
    if (balances.empty() || !sample.most(factsOf(sample, mapping.date).days + factsOf(sample, mapping.date).unixDays))
        return withFeeByStatedFigures(choice, candidates, rows, mapping);
    std::vector<Checked> results;
    for (const MoneyColumns& money : candidates) results.push_back(checkedAgainst(prefix, mapping, money, balances));
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < results.size() && !chosen; ++i)
        if (results[i].whole()) chosen = i;
    // Words the tables do not know may say money out or in: each value in turn, where the amounts carry no sign.
    for (std::size_t i = 0; i < candidates.size() && !chosen; ++i) {
        if (!candidates[i].amount || candidates[i].direction || factsOf(sample, *candidates[i].amount).negatives > 0)
            continue;
        for (const std::int64_t column : twoValuedColumns(sample, mapping.date)) {
            const ColumnFacts& facts = factsOf(sample, column);
            const std::string one = *facts.distinctCells.begin(), other = *facts.distinctCells.rbegin();
            for (const bool firstOut : {true, false}) {
                MoneyColumns money = candidates[i];
                money.direction = column;
                money.debitValue = firstOut ? one : other;
                money.creditValue = firstOut ? other : one;
                const Checked seen = checkedAgainst(prefix, mapping, money, balances);
                if (!seen.whole() || seen.turned || seen.eitherSign) continue;
                candidates.push_back(money);
                results.push_back(seen);
                chosen = candidates.size() - 1;
                break;
            }
            if (chosen) break;
        }
    }
    if (!chosen) {
        const auto most = std::max_element(results.begin(), results.end(),
                                           [](const Checked& a, const Checked& b) { return a.agreeing < b.agreeing; });
        if (most->checked >= 2 && 10 * most->agreeing >= 9 * most->checked && most->agreeing > results.front().agreeing)
            chosen = static_cast<std::size_t>(most - results.begin());
    }
    if (!chosen) return withFeeByStatedFigures(choice, candidates, rows, mapping);
    choice.money = candidates[*chosen];
    choice.balance = results[*chosen].balance;
    // A pair the rows alone found is put the balance's way round, where the rows' order shows it.
    const bool pairByCells = !choice.money.byHeader && !choice.money.amount;
    choice.unsure = pairByCells && results[*chosen].eitherSign;
    choice.feeUnsure = false;
    if (results[*chosen].turned && pairByCells && !results[*chosen].eitherSign)
        std::swap(choice.money.debit, choice.money.credit);
    return choice;
}

std::size_t pairs(const std::vector<BankLine>& a, const std::vector<BankLine>& b) {
    return matchBankLines(a, b, matchDays).size();
}

} // namespace

std::string bankCSVColumnsKey(const std::vector<std::string>& headerCells) {
    std::string key = "bankCSVColumns.";
    for (std::size_t i = 0; i < headerCells.size(); ++i) key += (i ? "," : "") + BankCSV::trimmed(headerCells[i]);
    return key;
}

std::optional<BankCSVMapping> rememberedMapping(const BankRows& rows, const BankMappingMemory& memory) {
    for (std::size_t i = 0; i < searchedRows(rows); ++i) {
        const auto stored = memory.read(bankCSVColumnsKey(rows[i]));
        if (!stored) continue;
        try {
            BankCSVMapping mapping = bankCSVMappingFromJson(nlohmann::json::parse(*stored));
            mapping.headerRow = headerRowValue(i);
            return mapping;
        } catch (const nlohmann::json::exception&) {}
    }
    return std::nullopt;
}

void rememberMapping(const BankCSVMapping& mapping, const BankRows& rows, const BankMappingMemory& memory) {
    if (!mapping.hasHeader) return;
    const std::int64_t row = mapping.headerRow.value_or(0);
    if (row < 0 || row >= static_cast<std::int64_t>(rows.size())) return;
    memory.write(bankCSVColumnsKey(rows[static_cast<std::size_t>(row)]), toJson(mapping).dump());
}

BankColumnGuess guessedColumns(const BankRows& rows) {
    BankColumnGuess guess{BankCSV::columns(0, 1, std::nullopt), true};
    if (rows.empty()) {
        guess.mapping.dayFirst = localeWritesDayFirst();
        return guess;
    }
    // The header: a row the known words name, a date word first; else a row of text above the first
    // row of data; else none, and the columns come from the cells alone.
    std::optional<std::size_t> headerRow;
    BankCSV::HeaderColumns header;
    for (const bool dated : {true, false})
        for (std::size_t i = 0; i < searchedRows(rows) && !headerRow; ++i) {
            BankCSV::HeaderColumns found = BankCSV::headerColumns(rows[i]);
            if (headerByWords(rows[i], found, dated)) headerRow = i, header = std::move(found);
        }
    if (!headerRow) {
        if (const auto data = firstDataRow(rows)) {
            for (std::size_t i = *data; i-- > 0 && !headerRow;)
                if (!blankRow(rows[i])) headerRow = i;
        } else {
            for (std::size_t i = 0; i < searchedRows(rows) && !headerRow; ++i)
                if (looksLikeHeader(rows[i])) headerRow = i;
        }
        if (headerRow) header = BankCSV::headerColumns(rows[*headerRow]);
    }
    const std::size_t first = headerRow ? *headerRow + 1 : 0;
    const Sample sample = sampleOf(rows, first);
    std::optional<std::int64_t> date = dateColumn(sample, header.dates);
    std::optional<std::string> datePattern;
    for (const auto& column : {date, header.dates.empty() ? std::nullopt : std::optional(header.dates.front())})
        if (column && !datePattern)
            if ((datePattern = monthWordPattern(sample, *column))) date = column;
    guess.dateFound = date.has_value();
    // A column the header names as the date stands in when no cells read as days: the person then
    // picks the column, and gives its date pattern.
    const std::int64_t dateAt = date.value_or(header.dates.empty() ? 0 : header.dates.front());
    BankCSVMapping& mapping = guess.mapping;
    mapping = BankCSV::columns(dateAt, 0, std::nullopt);
    mapping.hasHeader = headerRow.has_value();
    mapping.headerRow = headerRow && *headerRow > 0 ? std::optional<std::int64_t>(*headerRow) : std::nullopt;
    mapping.datePattern = datePattern;
    const DayOrder order = dayOrderOf(rows, mapping);
    mapping.dayFirst = order == DayOrder::dayFirst || (order != DayOrder::monthFirst && localeWritesDayFirst());
    mapping.currency = currencyColumn(sample, header, dateAt);
    mapping.status = header.status;
    const MoneyChoice money = moneyChoice(rows, first, sample, header, mapping);
    guess.amountUnsure = money.unsure;
    guess.feeUnsure = money.feeUnsure;
    withMoney(mapping, money.money);
    mapping.balance = money.balance;
    // Amounts no header names and none of which carries a sign, with no balance or direction to
    // say which way they go: whether they are money out is a guess.
    guess.signUnsure = !money.money.byHeader && mapping.amount && !mapping.direction && !mapping.balance &&
                       factsOf(sample, *mapping.amount).signs == 0;
    std::set<std::int64_t> taken{dateAt};
    for (const auto& column : {mapping.amount, mapping.debit, mapping.credit, mapping.currency, mapping.direction,
                               mapping.balance, mapping.status, mapping.fee, header.direction, header.balance})
        if (column) taken.insert(*column);
    mapping.description = descriptionColumn(sample, header.descriptions, taken, dateAt);
    taken.insert(mapping.description);
    mapping.recordType = recordTypeColumn(sample, mapping, taken);
    return guess;
}

BankCSVMapping guessedMapping(const BankRows& rows) { return guessedColumns(rows).mapping; }

BankCSVMapping withDatesOfItsColumn(const BankRows& rows, BankCSVMapping mapping) {
    if (!mapping.datePatternTyped) {
        const std::size_t first = mapping.hasHeader ? static_cast<std::size_t>(mapping.headerRow.value_or(0)) + 1 : 0;
        mapping.datePattern = monthWordPattern(sampleOf(rows, first), mapping.date);
    }
    if (!mapping.dayOrderKnown) {
        const DayOrder order = dayOrderOf(rows, mapping);
        if (order == DayOrder::dayFirst || order == DayOrder::monthFirst)
            mapping.dayFirst = order == DayOrder::dayFirst;
    }
    return mapping;
}

BankCSVMapping withColumnsChanged(const BankRows& rows, const BankCSVMapping& before, BankCSVMapping after) {
    if (after.date == before.date) return after;
    // A day order belongs to the dates it was known for.
    if (after.dayFirst == before.dayFirst) after.dayOrderKnown = false;
    return withDatesOfItsColumn(rows, std::move(after));
}

namespace {

std::vector<std::string> datePieces(const std::string& head) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : head) {
        if (c != '/' && c != '-' && c != '.') {
            piece += c;
            continue;
        }
        if (!piece.empty()) pieces.push_back(piece);
        piece.clear();
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::optional<int> smallNumber(const std::string& text) {
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

template <class Visit>
void eachDateCell(const BankRows& rows, const BankCSVMapping& mapping, Visit visit) {
    const std::size_t first = mapping.hasHeader ? static_cast<std::size_t>(mapping.headerRow.value_or(0)) + 1 : 0;
    if (mapping.date < 0) return;
    const auto column = static_cast<std::size_t>(mapping.date);
    for (std::size_t i = first; i < rows.size(); ++i)
        if (column < rows[i].size() && !visit(rows[i][column])) return;
}

} // namespace

DayOrder dayOrderOf(const BankRows& rows, const BankCSVMapping& mapping) {
    if (mapping.datePattern) return DayOrder::same;
    std::optional<DayOrder> settled;
    bool dotted = false, differs = false;
    eachDateCell(rows, mapping, [&](const std::string& cell) {
        const std::string text = BankCSV::trimmed(cell);
        const std::string head = text.substr(0, text.find(' '));
        const std::vector<std::string> pieces = datePieces(head);
        if (pieces.size() != 3) return true;
        const auto first = smallNumber(pieces[0]), second = smallNumber(pieces[1]);
        if (!first || !second) return true;
        if (*first > 12) settled = DayOrder::dayFirst;
        if (!settled && *second > 12) settled = DayOrder::monthFirst;
        dotted = dotted || head.find('.') != std::string::npos;
        differs = differs || *first != *second;
        return !settled;
    });
    if (settled) return *settled;
    if (dotted) return DayOrder::dayFirst;
    return differs ? DayOrder::either : DayOrder::same;
}

std::vector<DayReadings> dayReadings(const BankRows& rows, const BankCSVMapping& mapping, std::size_t count) {
    std::vector<DayReadings> readings;
    eachDateCell(rows, mapping, [&](const std::string& cell) {
        const auto dayFirst = DayReading::bankFile(cell, true), monthFirst = DayReading::bankFile(cell, false);
        const std::string text = BankCSV::trimmed(cell);
        const bool listed = std::any_of(readings.begin(), readings.end(),
                                        [&](const DayReadings& reading) { return reading.cell == text; });
        if (dayFirst && monthFirst && *dayFirst != *monthFirst && !listed)
            readings.push_back({text, dayFirst->iso(), monthFirst->iso()});
        return readings.size() < count;
    });
    return readings;
}

std::vector<BankLine> linesWithSignTurned(const std::vector<BankLine>& lines) {
    std::vector<BankLine> turned;
    turned.reserve(lines.size());
    for (const BankLine& line : lines) turned.push_back({line.date, "", -line.cents, std::nullopt});
    return turned;
}

std::vector<BankLine> bankLinesOf(const std::vector<BankImport>& imports) {
    std::vector<BankLine> lines;
    lines.reserve(imports.size());
    for (const BankImport& line : imports) lines.push_back({line.date, line.description, line.cents, std::nullopt});
    return lines;
}

std::vector<BankImport> importsNear(const std::vector<BankLine>& lines, const std::vector<BankImport>& imports) {
    std::optional<std::int64_t> first, last;
    for (const BankLine& line : lines)
        if (const auto day = dayNumber(line.date)) {
            first = std::min(first.value_or(*day), *day);
            last = std::max(last.value_or(*day), *day);
        }
    std::vector<BankImport> near;
    if (!first) return near;
    for (const BankImport& line : imports) {
        const auto day = dayNumber(line.date);
        if (!day || (*day >= *first - matchDays && *day <= *last + matchDays)) near.push_back(line);
    }
    return near;
}

std::optional<HeldLines> accountHoldingLines(const std::vector<BankLine>& lines, const std::vector<BankImport>& imports,
                                             std::optional<std::int64_t> excluding) {
    std::map<std::int64_t, std::vector<BankImport>> byAccount;
    for (const BankImport& line : imports)
        if (line.accountID != excluding) byAccount[line.accountID].push_back(line);
    std::optional<HeldLines> best;
    for (const auto& [account, held] : byAccount) {
        std::int64_t count = 0;
        for (BankCSV::Status status : BankCSV::statuses(lines, bankLinesOf(held), false))
            count += status != BankCSV::Status::new_ ? 1 : 0;
        if (count > 0 && (!best || count > best->count)) best = HeldLines{account, count};
    }
    return best;
}

std::optional<std::int64_t> suggestedAccount(const std::vector<BankLine>& lines, const std::vector<BankImport>& imports,
                                             const std::map<std::int64_t, std::vector<BankLine>>& statements) {
    if (auto held = accountHoldingLines(lines, imports, std::nullopt)) return held->account;
    const std::vector<BankLine> turned = linesWithSignTurned(lines);
    std::optional<std::int64_t> best;
    std::size_t bestScore = 0;
    for (const auto& [account, known] : statements) {
        const std::size_t score = std::max(pairs(lines, known), pairs(turned, known));
        if (score > bestScore) bestScore = score, best = account;
    }
    return best;
}

bool chargesLookPositive(const std::vector<BankLine>& lines, const std::vector<BankLine>& known, bool isCard) {
    if (!known.empty()) return pairs(linesWithSignTurned(lines), known) > pairs(lines, known);
    if (!isCard) return false;
    std::size_t positive = 0;
    for (const BankLine& line : lines) positive += line.cents > 0 ? 1 : 0;
    return 2 * positive > lines.size();
}

} // namespace qor
