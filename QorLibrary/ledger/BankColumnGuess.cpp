#include "ledger/BankColumnGuess.h"

#include "money/BankCSVStatus.h"
#include "base/DayText.h"
#include "base/HomeCurrency.h"
#include "ledger/TransactionLabels.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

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

BankCSVMapping columnsOfFirstRow(const std::vector<std::string>& row) {
    std::optional<std::size_t> date;
    for (std::size_t i = 0; i < row.size() && !date; ++i)
        if (parseDay(row[i], false) || parseDay(row[i], true)) date = i;
    const std::size_t dateColumn = date.value_or(0);
    std::optional<std::size_t> amount;
    for (std::size_t i = 0; i < row.size() && !amount; ++i)
        if (i != dateColumn && BankCSV::parseCents(row[i], HomeCurrency::minorUnitsPerUnit(), false)) amount = i;
    std::optional<std::size_t> description;
    std::int64_t most = -1;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i == dateColumn || (amount && i == *amount)) continue;
        if (const std::int64_t letters = letterCount(row[i]); letters > most) most = letters, description = i;
    }
    BankCSVMapping mapping = BankCSV::columns(static_cast<std::int64_t>(dateColumn),
                                              static_cast<std::int64_t>(description.value_or(dateColumn == 0 ? 1 : 0)),
                                              static_cast<std::int64_t>(amount.value_or(2)));
    mapping.hasHeader = false;
    return mapping;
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

BankCSVMapping guessedMapping(const BankRows& rows) {
    BankCSVMapping mapping = BankCSV::columns(0, 1, std::nullopt);
    bool found = rows.empty();
    for (std::size_t i = 0; i < searchedRows(rows) && !found; ++i)
        if (auto header = BankCSV::detect(rows[i])) {
            mapping = *header;
            mapping.headerRow = headerRowValue(i);
            found = true;
        }
    if (!found) mapping = columnsOfFirstRow(rows.front());
    const std::size_t firstData = mapping.hasHeader ? static_cast<std::size_t>(mapping.headerRow.value_or(0)) + 1 : 0;
    std::vector<std::string> dates;
    for (std::size_t i = firstData; i < rows.size(); ++i)
        if (mapping.date >= 0 && static_cast<std::size_t>(mapping.date) < rows[i].size())
            dates.push_back(rows[i][static_cast<std::size_t>(mapping.date)]);
    mapping.dayFirst = guessDayFirst(dates, localeWritesDayFirst());
    return mapping;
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
