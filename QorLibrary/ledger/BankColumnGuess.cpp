#include "ledger/BankColumnGuess.h"

#include "money/BankCSVStatus.h"
#include "base/DayText.h"
#include "base/HomeCurrency.h"
#include "ledger/TransactionLabels.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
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
    if (auto day = parseDay(cell, false)) return day;
    return parseDay(cell, true);
}

bool readsAsDay(const std::string& cell) { return dayOf(cell).has_value(); }

std::optional<std::int64_t> cents(const std::string& cell) {
    return BankCSV::parseCents(cell, HomeCurrency::minorUnitsPerUnit(), false);
}

// An amount as money is written: with decimals, a sign, brackets or a currency mark; a plain whole
// number is as likely a reference.
bool looksLikeMoney(const std::string& cell) {
    const std::string text = BankCSV::trimmed(cell);
    if (!cents(text)) return false;
    if (BankCSV::stripCurrency(text) != text) return true;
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
    std::size_t texts = 0; // with letters and no amount
    std::int64_t letters = 0;
    std::set<std::string> distinctTexts;
};

struct Sample {
    std::vector<const std::vector<std::string>*> rows; // non-empty rows below the header
    std::vector<ColumnFacts> columns;
    std::size_t count() const { return rows.size(); }
    bool most(std::size_t n) const { return !rows.empty() && 2 * n >= rows.size(); }
};

Sample sampleOf(const BankRows& rows, std::size_t first) {
    Sample sample;
    for (std::size_t i = first; i < rows.size() && sample.rows.size() < sampledRows; ++i) {
        const auto& row = rows[i];
        if (std::all_of(row.begin(), row.end(), [](const std::string& c) { return BankCSV::trimmed(c).empty(); }))
            continue;
        sample.rows.push_back(&row);
        if (sample.columns.size() < row.size()) sample.columns.resize(row.size());
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string cell = BankCSV::trimmed(row[c]);
            if (cell.empty()) continue;
            ColumnFacts& facts = sample.columns[c];
            ++facts.filled;
            if (const auto day = dayOf(cell)) {
                ++facts.days;
                facts.dayTexts.insert(*day);
            } else if (const auto time = BankCSV::unixDay(cell)) {
                ++facts.unixDays;
                facts.dayTexts.insert(*time);
            }
            if (cents(cell)) {
                ++facts.amounts;
                facts.money += looksLikeMoney(cell) ? 1 : 0;
            } else if (const std::int64_t letters = letterCount(cell); letters > 0) {
                ++facts.texts;
                facts.letters += letters;
                facts.distinctTexts.insert(cell);
            }
        }
    }
    return sample;
}

const ColumnFacts& factsOf(const Sample& sample, std::int64_t column) {
    static const ColumnFacts none;
    return column >= 0 && static_cast<std::size_t>(column) < sample.columns.size()
               ? sample.columns[static_cast<std::size_t>(column)]
               : none;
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
    // A column the header names as the date is kept even when its cells do not read: each row then
    // says why, and a date pattern can be given.
    if (!named.empty()) return named.front();
    return std::nullopt;
}

struct MoneyColumns {
    std::optional<std::int64_t> amount, debit, credit;
};

// Two neighbouring columns of which each row fills one: money out, then money in.
std::optional<MoneyColumns> splitColumns(const Sample& sample, std::int64_t date) {
    for (std::size_t c = 0; c + 1 < sample.columns.size(); ++c) {
        if (static_cast<std::int64_t>(c) == date || static_cast<std::int64_t>(c + 1) == date) continue;
        std::size_t out = 0, in = 0, both = 0;
        for (const auto* row : sample.rows) {
            const bool first = c < row->size() && cents((*row)[c]);
            const bool second = c + 1 < row->size() && cents((*row)[c + 1]);
            const bool firstBlank = c >= row->size() || BankCSV::trimmed((*row)[c]).empty();
            const bool secondBlank = c + 1 >= row->size() || BankCSV::trimmed((*row)[c + 1]).empty();
            out += first && secondBlank;
            in += second && firstBlank;
            both += first && second;
        }
        if (out > 0 && in > 0 && both == 0 && 10 * (out + in) >= 9 * sample.count())
            return MoneyColumns{std::nullopt, static_cast<std::int64_t>(c), static_cast<std::int64_t>(c + 1)};
    }
    return std::nullopt;
}

// The first column beside the date whose cells read as money on most rows, else as amounts.
std::optional<std::int64_t> amountByCells(const Sample& sample, std::int64_t date) {
    for (const bool written : {true, false})
        for (std::size_t c = 0; c < sample.columns.size(); ++c) {
            const ColumnFacts& facts = sample.columns[c];
            if (static_cast<std::int64_t>(c) != date && sample.most(written ? facts.money : facts.amounts) &&
                (!written || 2 * facts.money >= facts.filled))
                return static_cast<std::int64_t>(c);
        }
    return std::nullopt;
}

// Net amounts before the amount and gross ones, each only when filled on most rows; a pair of debit
// and credit columns when the header has one and no stronger amount; else what the cells show.
MoneyColumns moneyColumns(const Sample& sample, const BankCSV::HeaderColumns& header, std::int64_t date) {
    const auto filled = [&](std::int64_t c) { return sample.most(factsOf(sample, c).amounts); };
    for (std::size_t i = 0; i < header.strongAmounts; ++i)
        if (filled(header.amounts[i])) return MoneyColumns{header.amounts[i], std::nullopt, std::nullopt};
    if (header.debit && header.credit && *header.debit != *header.credit)
        return MoneyColumns{std::nullopt, header.debit, header.credit};
    for (std::size_t i = header.strongAmounts; i < header.amounts.size(); ++i)
        if (filled(header.amounts[i])) return MoneyColumns{header.amounts[i], std::nullopt, std::nullopt};
    if (header.debit && header.debit != header.direction) return MoneyColumns{std::nullopt, header.debit, std::nullopt};
    if (header.credit && header.credit != header.direction)
        return MoneyColumns{std::nullopt, std::nullopt, header.credit};
    if (auto split = splitColumns(sample, date)) return *split;
    if (auto amount = amountByCells(sample, date)) return MoneyColumns{amount, std::nullopt, std::nullopt};
    if (!header.amounts.empty()) return MoneyColumns{header.amounts.front(), std::nullopt, std::nullopt};
    return MoneyColumns{2, std::nullopt, std::nullopt};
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

// A header by its words: a date or description word and a money word, with at most one cell that
// reads as an amount. A row of only description and money words needs three cells or more, so
// that a title line ("Account name, Net balance") is not taken for one.
bool headerByWords(const std::vector<std::string>& row, const BankCSV::HeaderColumns& header, bool dated) {
    const bool money = !header.amounts.empty() || header.debit || header.credit;
    if (!money || (dated ? header.dates.empty() : header.descriptions.empty())) return false;
    std::size_t amounts = 0, cells = 0;
    for (const std::string& cell : row) {
        if (BankCSV::trimmed(cell).empty()) continue;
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
    const Sample sample = sampleOf(rows, headerRow ? *headerRow + 1 : 0);
    const std::optional<std::int64_t> date = dateColumn(sample, header.dates);
    guess.dateFound = date.has_value();
    const std::int64_t dateAt = date.value_or(0);
    const MoneyColumns money = moneyColumns(sample, header, dateAt);
    std::set<std::int64_t> taken{dateAt};
    for (const auto& column : {money.amount, money.debit, money.credit, header.currency, header.direction})
        if (column) taken.insert(*column);
    BankCSVMapping& mapping = guess.mapping;
    mapping = BankCSV::columns(dateAt, descriptionColumn(sample, header.descriptions, taken, dateAt), money.amount,
                               money.debit, money.credit);
    if (money.amount && header.direction && *header.direction != *money.amount) mapping.direction = header.direction;
    mapping.currency = header.currency;
    mapping.hasHeader = headerRow.has_value();
    mapping.headerRow = headerRow && *headerRow > 0 ? std::optional<std::int64_t>(*headerRow) : std::nullopt;
    const DayOrder order = dayOrderOf(rows, mapping);
    mapping.dayFirst = order == DayOrder::dayFirst || (order != DayOrder::monthFirst && localeWritesDayFirst());
    return guess;
}

BankCSVMapping guessedMapping(const BankRows& rows) { return guessedColumns(rows).mapping; }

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
        const auto dayFirst = parseDay(cell, true), monthFirst = parseDay(cell, false);
        if (dayFirst && monthFirst && *dayFirst != *monthFirst)
            readings.push_back({BankCSV::trimmed(cell), *dayFirst, *monthFirst});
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
