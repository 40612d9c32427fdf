#include "bank/BankCSV.h"

#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "base/Regex.h"
#include "bank/BankWords.h"

#include <unicode/brkiter.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <variant>

namespace qor {

namespace {

bool isLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Whether a line-break character begins at byte i of a UTF-8 text.
bool breaksLineAt(const std::string& text, std::size_t i) {
    const char c = text[i];
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
    return text.compare(i, 2, "\xC2\x85") == 0 || text.compare(i, 3, "\xE2\x80\xA8") == 0 ||
           text.compare(i, 3, "\xE2\x80\xA9") == 0;
}

bool isSpaceOrTab(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

UText16 trimmedCell(const UText16& t) {
    int32_t start = 0, end = t.length();
    while (start < end && isSpaceOrTab(t.char32At(start))) start = t.moveIndex32(start, 1);
    while (end > start && isSpaceOrTab(t.char32At(t.moveIndex32(end, -1)))) end = t.moveIndex32(end, -1);
    return slice(t, start, end);
}

std::string trimmedCell(const std::string& text) { return utf8(trimmedCell(u16(text))); }

// Direction marks and other invisible format characters come with right-to-left currency signs;
// like white space they are never part of an amount.
bool isBlankInAmount(UChar32 c) { return u_isUWhiteSpace(c) || u_charType(c) == U_FORMAT_CHAR; }

UText16 withoutWhiteSpace(const UText16& t) {
    UText16 out;
    for (int32_t i = 0; i < t.length(); i = t.moveIndex32(i, 1))
        if (!isBlankInAmount(t.char32At(i))) out.append(t.char32At(i));
    return out;
}

// Codes of currencies no longer in use (litas, lats, kroon, marks): old exports still name them.
const std::set<std::string>& withdrawnCodes() {
    static const std::set<std::string> codes = [] {
        std::set<std::string> out;
        UErrorCode status = U_ZERO_ERROR;
        UEnumeration* all = ucurr_openISOCurrencies(UCURR_DEPRECATED, &status);
        if (U_FAILURE(status)) return out;
        int32_t length = 0;
        while (const char* code = uenum_next(all, &length, &status)) {
            if (U_FAILURE(status)) break;
            if (length == 3) out.emplace(code, 3);
        }
        uenum_close(all);
        return out;
    }();
    return codes;
}

// Codes banks write for a currency besides its own: the code of one renamed at the same value
// ("RUR", which Russian banks still write for the rouble; "YTL" for the lira) and codes of their own
// making ("RMB", "NIS", "STG").
const std::map<std::string, std::string>& currencyAliases() {
    static const std::map<std::string, std::string> table{
        {"RUR", "RUB"}, {"YTL", "TRY"}, {"RMB", "CNY"}, {"CNH", "CNY"}, {"NIS", "ILS"}, {"NTD", "TWD"}, {"STG", "GBP"},
        {"UKL", "GBP"}, {"YEN", "JPY"}, {"SFR", "CHF"}, {"DKR", "DKK"}, {"NKR", "NOK"}, {"SKR", "SEK"}, {"HKS", "HKD"}};
    return table;
}

// The currency a code of three capital letters names: its own, or the one it is written for.
std::optional<std::string> codeOf(const UText16& text) {
    if (text.countChar32() != 3) return std::nullopt;
    const std::string code = utf8(text);
    if (const auto alias = currencyAliases().find(code); alias != currencyAliases().end()) return alias->second;
    if (HomeCurrency::knownCodes().count(code) > 0 || withdrawnCodes().count(code) > 0) return code;
    return std::nullopt;
}

bool isISOCode(const UText16& text) { return codeOf(text).has_value(); }

const std::map<std::string, std::string>& symbolCodes() {
    static const std::map<std::string, std::string> table{
        {"€", "EUR"},   {"£", "GBP"},   {"₹", "INR"},   {"₩", "KRW"},  {"₪", "ILS"},   {"₺", "TRY"},   {"₱", "PHP"},
        {"₫", "VND"},   {"฿", "THB"},   {"₴", "UAH"},   {"₦", "NGN"},  {"₽", "RUB"}, {"R$", "BRL"},  {"US$", "USD"},
        {"$US", "USD"}, {"A$", "AUD"},  {"AU$", "AUD"}, {"C$", "CAD"}, {"CA$", "CAD"}, {"NZ$", "NZD"}, {"HK$", "HKD"},
        {"S$", "SGD"},  {"MX$", "MXN"}, {"CN¥", "CNY"}, {"₸", "KZT"},  {"₼", "AZN"}, {"₾", "GEL"}, {"₵", "GHS"},
        {"₲", "PYG"},   {"₡", "CRC"},   {"₮", "MNT"},   {"₭", "LAK"},  {"៛", "KHR"},   {"৳", "BDT"},   {"؋", "AFN"}};
    return table;
}

// Currency signs written in letters, in any script, lower-cased, with their code where only one
// currency writes them so ("kr" and "ريال" are several countries' and name none).
const std::map<std::string, std::optional<std::string>>& letterSigns() {
    static const std::map<std::string, std::optional<std::string>> table{
        {"ر.س", "SAR"}, {"د.إ", "AED"},  {"د.ك", "KWD"},   {"د.ب", "BHD"}, {"ر.ق", "QAR"},  {"ر.ع", "OMR"},
        {"د.أ", "JOD"}, {"د.ا", "JOD"},  {"ج.م", "EGP"},   {"د.ج", "DZD"}, {"د.م", "MAD"},  {"د.ت", "TND"},
        {"ل.ل", "LBP"}, {"ل.س", "SYP"},  {"د.ع", "IQD"},   {"د.ل", "LYD"}, {"ریال", "IRR"}, {"ש״ח", "ILS"},
        {"ريال", {}},   {"درهم", {}},    {"دينار", {}},    {"جنيه", {}},   {"руб", "RUB"},  {"р", "RUB"},
        {"грн", "UAH"}, {"лв", "BGN"},   {"ден", "MKD"},   {"дин", "RSD"}, {"сом", "KGS"},  {"тг", "KZT"},
        {"zł", "PLN"},  {"kč", "CZK"},   {"ft", "HUF"},    {"lei", "RON"}, {"rm", "MYR"},   {"rp", "IDR"},
        {"kr", {}},     {"rs", {}},      {"円", "JPY"},    {"元", "CNY"},  {"원", "KRW"},   {"บาท", "THB"},
        {"tl", "TRY"},  {"euro", "EUR"}, {"euros", "EUR"}, {"zl", "PLN"}};
    return table;
}

struct LetterSign {
    int32_t start = 0, end = 0; // where it lies in the text
    std::optional<std::string> code;
};

// A sign of the table at the start or the end of a text, with or without a closing dot ("руб.").
std::optional<LetterSign> letterSign(const UText16& text) {
    const auto isSignChar = [](UChar32 c) { return isLetterChar(c) || c == '.' || c == 0x05F4; };
    int32_t head = 0;
    while (head < text.length() && isSignChar(text.char32At(head))) head = text.moveIndex32(head, 1);
    int32_t tail = text.length();
    while (tail > head && isSignChar(text.char32At(text.moveIndex32(tail, -1)))) tail = text.moveIndex32(tail, -1);
    const auto lookUp = [](const UText16& run) -> std::optional<std::optional<std::string>> {
        UText16 word = lowered(run);
        for (int pass = 0; pass < 2; ++pass) {
            const auto found = letterSigns().find(utf8(word));
            if (found != letterSigns().end()) return found->second;
            if (!word.endsWith(UText16(u"."))) break;
            word.truncate(word.length() - 1);
        }
        return std::nullopt;
    };
    if (head > 0)
        if (auto code = lookUp(slice(text, 0, head))) return LetterSign{0, head, *code};
    if (tail < text.length())
        if (auto code = lookUp(slice(text, tail))) return LetterSign{tail, text.length(), *code};
    return std::nullopt;
}

bool within(const std::optional<std::int64_t>& column, const std::vector<std::string>& row) {
    return column && *column >= 0 && *column < static_cast<std::int64_t>(row.size());
}

using BankWords::Column;
using HeaderCell = BankWords::HeaderCell;

// The columns whose tier is given, by tier and then from left to right; a tier of none leaves a column out.
std::vector<std::int64_t> ranked(const std::vector<HeaderCell>& cells,
                                 const std::function<std::optional<std::size_t>(const HeaderCell&)>& tier) {
    std::vector<std::pair<std::size_t, std::int64_t>> found;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (const auto t = tier(cells[i])) found.emplace_back(*t, static_cast<std::int64_t>(i));
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int64_t> columns;
    for (const auto& [t, column] : found) columns.push_back(column);
    return columns;
}

std::optional<std::int64_t> best(const std::vector<HeaderCell>& cells,
                                 const std::function<std::optional<std::size_t>(const HeaderCell&)>& tier) {
    const std::vector<std::int64_t> columns = ranked(cells, tier);
    return columns.empty() ? std::nullopt : std::optional<std::int64_t>(columns.front());
}

std::optional<std::size_t> dateTier(const HeaderCell& cell) {
    // The day of the money's movement, not of the statement it came on or of the interest it earns.
    static const std::set<std::string> plain{"utc",  "gmt",     "local", "time", "tz",   "zone", "of",   "on",
                                             "zeit", "uhrzeit", "heure", "ora",  "hora", "tid",  "aika", "laikas"};
    if (!names(cell, Column::date)) return std::nullopt;
    if (names(cell, Column::otherDate)) return 3;
    if (names(cell, Column::movingDate) || cell.words.size() == 1) return 0;
    const bool onlyPlain = std::all_of(cell.words.begin(), cell.words.end(), [&](const std::string& w) {
        return plain.count(w) > 0 || names(HeaderCell{w, {w}}, Column::date);
    });
    return onlyPlain ? 1 : 2;
}

std::optional<std::size_t> amountTier(const HeaderCell& cell) {
    const bool net = names(cell, Column::net), amount = names(cell, Column::amount), gross = names(cell, Column::gross);
    if ((!net && !amount && !gross) || names(cell, Column::date)) return std::nullopt;
    // Amounts of one part of a sale or of the account, not of the money that moved.
    if (names(cell, Column::partAmount) || names(cell, Column::fee)) return 4;
    if (net) return 0;
    if (amount && cell.words.size() == 1) return 1;
    return amount ? 2 : 3;
}

bool namesTheHolder(const HeaderCell& cell) {
    const auto has = [&](const char* word) {
        return std::find(cell.words.begin(), cell.words.end(), word) != cell.words.end();
    };
    return names(cell, Column::holder) || (has("account") && has("name"));
}

// A money column by its words: a debit or credit word, never in a header that names a day or a balance.
std::optional<std::size_t> moneyTier(const HeaderCell& cell, Column column) {
    if (names(cell, Column::date) || names(cell, Column::balance)) return std::nullopt;
    return BankWords::rank(cell, column);
}

} // namespace

BankCSVMapping BankCSV::columns(std::int64_t date, std::int64_t description, std::optional<std::int64_t> amount,
                                std::optional<std::int64_t> debit, std::optional<std::int64_t> credit) {
    BankCSVMapping mapping;
    mapping.date = date;
    mapping.description = description;
    mapping.amount = amount;
    mapping.debit = debit;
    mapping.credit = credit;
    return mapping;
}

BankCSV::HeaderColumns BankCSV::headerColumns(const std::vector<std::string>& row) {
    std::vector<HeaderCell> cells;
    for (const std::string& cell : row) cells.push_back(BankWords::headerCell(cell));
    HeaderColumns found;
    found.dates = ranked(cells, dateTier);
    // The header words in their order, each first as a whole cell and then within one.
    std::vector<std::int64_t> named = ranked(cells, [](const HeaderCell& cell) -> std::optional<std::size_t> {
        if (cell.words.size() != 1 || cell.words.front() != cell.text) return std::nullopt;
        return BankWords::rank(cell, Column::description);
    });
    for (const std::int64_t i :
         ranked(cells, [](const HeaderCell& c) { return BankWords::rank(c, Column::description); }))
        if (std::find(named.begin(), named.end(), i) == named.end()) named.push_back(i);
    std::stable_partition(named.begin(), named.end(),
                          [&](std::int64_t i) { return !namesTheHolder(cells[static_cast<std::size_t>(i)]); });
    found.descriptions = std::move(named);
    found.amounts = ranked(cells, amountTier);
    found.strongAmounts =
        static_cast<std::size_t>(std::count_if(found.amounts.begin(), found.amounts.end(), [&](auto i) {
            return amountTier(cells[static_cast<std::size_t>(i)]).value_or(9) <= 1;
        }));
    if (!found.amounts.empty() && amountTier(cells[static_cast<std::size_t>(found.amounts.front())]) == 0)
        found.net = found.amounts.front();
    found.fee = best(cells, [](const HeaderCell& c) -> std::optional<std::size_t> {
        if (names(c, Column::date) || names(c, Column::balance) || names(c, Column::net)) return std::nullopt;
        return BankWords::rank(c, Column::fee);
    });
    found.debit = best(cells, [](const HeaderCell& c) { return moneyTier(c, Column::debit); });
    found.credit = best(cells, [](const HeaderCell& c) { return moneyTier(c, Column::credit); });
    found.direction = best(cells, [](const HeaderCell& c) { return BankWords::rank(c, Column::direction); });
    // "Debit/Credit" names both in one cell: a column that says which.
    if (!found.direction && found.debit && found.credit && *found.debit == *found.credit) found.direction = found.debit;
    if (found.direction && found.debit == found.direction) found.debit.reset();
    if (found.direction && found.credit == found.direction) found.credit.reset();
    found.balance = best(cells, [](const HeaderCell& c) -> std::optional<std::size_t> {
        if (names(c, Column::date) || names(c, Column::amount) || names(c, Column::net)) return std::nullopt;
        return BankWords::rank(c, Column::balance);
    });
    // The account's own currency, not a purchase's abroad.
    const auto currencyTier = [](bool purchase) {
        return [purchase](const HeaderCell& c) -> std::optional<std::size_t> {
            if (names(c, Column::date) || names(c, Column::amount) || names(c, Column::foreign) != purchase)
                return std::nullopt;
            return BankWords::rank(c, Column::currency);
        };
    };
    found.currencies = ranked(cells, currencyTier(false));
    found.purchaseCurrencies = ranked(cells, currencyTier(true));
    if (!found.currencies.empty()) found.currency = found.currencies.front();
    found.status = best(cells, [](const HeaderCell& c) { return BankWords::rank(c, Column::status); });
    return found;
}

std::optional<BankCSVMapping> BankCSV::detect(const std::vector<std::string>& row) {
    const HeaderColumns found = headerColumns(row);
    if (found.dates.empty() || found.descriptions.empty()) return std::nullopt;
    const auto debit = found.debit, credit = found.credit;
    const bool pair = debit && credit && *debit != *credit;
    std::optional<std::int64_t> amount;
    if (found.strongAmounts > 0 || (!pair && !found.amounts.empty())) amount = found.amounts.front();
    BankCSVMapping mapping = columns(found.dates.front(), found.descriptions.front(), amount, debit, credit);
    if (found.direction && amount) {
        mapping.debit.reset();
        mapping.credit.reset();
        if (*amount != *found.direction) mapping.direction = found.direction;
    } else if (found.direction && !pair) {
        return std::nullopt;
    } else if (!amount && !debit && !credit) {
        return std::nullopt;
    }
    mapping.currency = found.currency;
    mapping.balance = found.balance;
    mapping.status = found.status;
    return mapping;
}

namespace BankCSV {

std::string delimiter(const std::string& text) {
    int commas = 0, semicolons = 0, tabs = 0;
    for (std::size_t i = 0; i < text.size() && !breaksLineAt(text, i); ++i) {
        commas += text[i] == ',';
        semicolons += text[i] == ';';
        tabs += text[i] == '\t';
    }
    if (tabs > commas && tabs > semicolons) return "\t";
    return commas < semicolons ? ";" : ",";
}

std::string delimiter(const std::string& text, const BankCSVMapping& mapping) {
    if (mapping.delimiter && mapping.delimiter->size() == 1 &&
        static_cast<unsigned char>((*mapping.delimiter)[0]) < 0x80)
        return *mapping.delimiter;
    return delimiter(text);
}

RowTooWide::RowTooWide(std::size_t row)
    : SplitRefused("Row " + std::to_string(row) + " of this file splits into more than " + std::to_string(maxColumns) +
                   " columns, far more than a bank or card export has. Choose the CSV file of one account's "
                   "statement.") {}

FileTooLong::FileTooLong()
    : SplitRefused("This file has more than " + std::to_string(maxRows) +
                   " rows, far more than a bank or card export has. Choose the CSV file of one account's "
                   "statement.") {}

std::vector<std::vector<std::string>> rows(const std::string& text, const std::optional<std::string>& delimiter) {
    return rows(text, delimiter, {});
}

std::vector<std::vector<std::string>> rows(const std::string& text, const std::optional<std::string>& chosen,
                                           const BankReadProgress& progress) {
    const std::string split = chosen && chosen->size() == 1 ? *chosen : delimiter(text);
    const char delim = split[0];
    const std::size_t size = text.size();
    const char* const bytes = text.data();
    // Walked by user-perceived characters over the UTF-8 bytes themselves: two ASCII characters always
    // have a boundary between them (but a carriage return and its line feed), so the break iterator is
    // asked only where a character beyond ASCII begins or follows.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, bytes, static_cast<int64_t>(size), &status), utext_close);
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) clusters->setText(utext.get(), status);
    const bool iterates = U_SUCCESS(status);
    const auto next = [&](std::size_t at) -> std::size_t {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        if (byte(at) < 0x80 && (at + 1 == size || byte(at + 1) < 0x80))
            return at + (bytes[at] == '\r' && at + 1 < size && bytes[at + 1] == '\n' ? 2 : 1);
        if (!iterates) {
            std::size_t end = at + 1;
            while (end < size && (byte(end) & 0xC0) == 0x80) ++end;
            return end;
        }
        const int32_t end = clusters->following(static_cast<int32_t>(at));
        return end == icu::BreakIterator::DONE ? size : static_cast<std::size_t>(end);
    };
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> row;
    std::string cell;
    // The cell at hand ends, and with a line break its row.
    const auto endCell = [&] {
        row.push_back(std::move(cell));
        cell.clear();
    };
    const auto endRow = [&] {
        endCell();
        if (out.size() == maxRows) throw FileTooLong();
        out.push_back(std::move(row));
        row.clear();
    };
    bool inQuotes = false;
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::size_t told = 0;
    while (at < size) {
        if (progress && at - told >= (1u << 20)) {
            progress(at, size);
            told = at;
        }
        const std::size_t end = next(at);
        const bool single = end == at + 1;
        const bool quote = single && bytes[at] == '"';
        if (inQuotes && quote && end < size && bytes[end] == '"' && next(end) == end + 1) {
            cell += '"';
            at = end + 1;
            continue;
        }
        if (quote && (inQuotes || cell.empty())) {
            inQuotes = !inQuotes;
        } else if (!inQuotes && single && bytes[at] == delim) {
            // This separator begins one cell more than a row may hold.
            if (row.size() + 1 >= maxColumns) throw RowTooWide(out.size() + 1);
            endCell();
        } else if (!inQuotes && breaksLineAt(text, at)) {
            endRow();
        } else {
            cell.append(bytes + at, end - at);
        }
        at = end;
    }
    if (!cell.empty() || !row.empty()) endRow();
    if (progress) progress(size, size);
    return out;
}

std::string trimmed(const std::string& cell) { return trimmedCell(cell); }

std::string stripCurrency(const std::string& text) {
    // Most cells are a plain figure, with nothing to strip.
    if (text.find_first_not_of("0123456789.,-+() ") == std::string::npos) return text;
    static const Regex marks("\\p{L}{0,3}\\p{Sc}\\p{L}{0,3}");
    UText16 t = marks.replacingAll(u16(text), UText16());
    if (const auto sign = letterSign(t)) t = slice(t, 0, sign->start) + slice(t, sign->end);
    if (t.countChar32() > 3 && isISOCode(slice(t, 0, t.moveIndex32(0, 3)))) t = slice(t, t.moveIndex32(0, 3));
    if (t.countChar32() > 3 && isISOCode(slice(t, t.moveIndex32(t.length(), -3))))
        t = slice(t, 0, t.moveIndex32(t.length(), -3));
    return utf8(t);
}

std::optional<std::string> currency(const std::string& cell) {
    if (cell.find_first_not_of("0123456789.,-+() ") == std::string::npos) return std::nullopt;
    static const Regex marks("[A-Z]{0,3}\\p{Sc}[A-Z]{0,3}");
    UText16 t = withoutWhiteSpace(u16(cell));
    if (const auto sign = letterSign(t)) return sign->code;
    t.toUpper(icu::Locale::getRoot());
    if (auto match = marks.first(t)) {
        const auto code = symbolCodes().find(utf8(match->text(t)));
        if (code != symbolCodes().end()) return code->second;
    }
    t = marks.replacingAll(t, UText16());
    if (t.countChar32() < 4) return std::nullopt;
    if (auto head = codeOf(slice(t, 0, t.moveIndex32(0, 3)))) return head;
    if (auto tail = codeOf(slice(t, t.moveIndex32(t.length(), -3)))) return tail;
    return std::nullopt;
}

std::optional<std::string> rowCurrency(const std::vector<std::string>& row, const BankCSVMapping& mapping) {
    if (within(mapping.currency, row)) {
        UText16 code = trimmedCell(u16(row[static_cast<std::size_t>(*mapping.currency)]));
        code.toUpper(icu::Locale::getRoot());
        if (auto known = codeOf(code)) return known;
    }
    const std::vector<std::optional<std::int64_t>> columns =
        mapping.amount ? std::vector{mapping.amount} : std::vector{mapping.debit, mapping.credit};
    for (const auto& column : columns)
        if (within(column, row))
            if (auto code = currency(row[static_cast<std::size_t>(*column)])) return code;
    return std::nullopt;
}

std::optional<BankWords::Direction> creditMarker(const std::string& cell) {
    static const std::map<std::string, BankWords::Direction> markers{{"cr", BankWords::Direction::in},
                                                                     {"dr", BankWords::Direction::out}};
    const auto found = markers.find(BankWords::folded(cell));
    if (found == markers.end()) return std::nullopt;
    return found->second;
}

MarkedAmount markedAmount(const std::string& cell) {
    // Asked of every money cell: one without the letters of a marker has none.
    if (cell.find_first_of("cCdD") == std::string::npos) return {cell, std::nullopt};
    const std::string text = trimmedCell(cell);
    const auto marker = [&](std::string_view piece) -> std::optional<BankWords::Direction> {
        std::string word(piece);
        if (word.ends_with('.')) word.pop_back();
        return word.size() == 2 ? creditMarker(word) : std::nullopt;
    };
    // At the end, after the figure ("45.10 DR", "45.10DR"), else at the start ("CR 45.10").
    const std::size_t cut = text.find_last_of("0123456789");
    if (cut != std::string::npos && cut + 1 < text.size())
        if (const auto way = marker(trimmedCell(text.substr(cut + 1))))
            return {trimmedCell(text.substr(0, cut + 1)), way};
    const std::size_t digit = text.find_first_of("0123456789+-(");
    if (digit != std::string::npos && digit > 0)
        if (const auto way = marker(trimmedCell(text.substr(0, digit)))) return {text.substr(digit), way};
    return {text, std::nullopt};
}

std::optional<std::int64_t> markedCents(const std::string& cell, std::int64_t minorUnits, bool semicolonDelimited) {
    const MarkedAmount marked = markedAmount(cell);
    const auto value = parseCents(marked.figure, minorUnits, semicolonDelimited);
    if (!value || !marked.way) return value;
    return *marked.way == BankWords::Direction::in ? std::llabs(*value) : -std::llabs(*value);
}

std::optional<std::int64_t> cellCents(const std::string& cell, const BankCSVMapping& mapping, bool semicolonDelimited) {
    const std::int64_t minorUnits = HomeCurrency::minorUnitsPerUnit();
    const auto value = markedCents(cell, minorUnits, semicolonDelimited);
    if (!mapping.amountsInMinorUnits || !value) return value;
    if (markedAmount(cell).figure.find_first_of(".,") != std::string::npos) return std::nullopt;
    return *value / minorUnits;
}

std::optional<std::int64_t> parseCents(const std::string& input, std::int64_t minorUnits, bool semicolonDelimited) {
    static const Regex grouped("[-+(]?\\d{1,3}(\\.\\d{3})+[)\\-]?");
    static const Regex decimalComma2(",(?=\\d{1,2}[)\\-]?$)");
    static const Regex decimalComma3(",(?=\\d{1,3}[)\\-]?$)");
    const int fraction = minorUnits == 1000 ? 3 : 2;
    UText16 kept;
    const UText16 raw = u16(input);
    for (int32_t i = 0; i < raw.length(); i = raw.moveIndex32(i, 1)) {
        const UChar32 c = raw.char32At(i);
        if (!isBlankInAmount(c) && c != 0x27 && c != 0x2019) kept.append(c);
    }
    std::string text = stripCurrency(utf8(kept));
    int digitsAfterComma = semicolonDelimited ? fraction : 2;
    const auto lastComma = text.rfind(','), lastDot = text.rfind('.');
    if (lastComma != std::string::npos && lastDot != std::string::npos && lastComma > lastDot) {
        text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
        digitsAfterComma = fraction;
    } else if (std::count(text.begin(), text.end(), '.') >= 2 && grouped.wholeMatch(u16(text))) {
        text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
    }
    if (text.find('.') == std::string::npos) {
        const UText16 t = u16(text);
        if (auto match = (digitsAfterComma == 3 ? decimalComma3 : decimalComma2).first(t))
            text = utf8(slice(t, 0, match->start()) + UText16(u".") + slice(t, match->end()));
    }
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    bool negative = false;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        text = text.substr(1, text.size() - 2);
        negative = true;
    }
    if (!text.empty() && text.back() == '-') {
        text.pop_back();
        negative = !negative;
    }
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = negative != (text.front() == '-');
        text.erase(0, 1);
    }
    // A bank's figure has at most 13 digits before the point, far inside 64 bits.
    if (text.substr(0, text.find('.')).size() > 13 || text.starts_with('+') || text.starts_with('-'))
        return std::nullopt;
    return Money::parse((negative ? "-" : "") + text, minorUnits, {'.', std::nullopt, false});
}

namespace {

std::string dayText(long long year, long long month, long long day) {
    char out[48];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", year, month, day);
    return out;
}

// The civil day of a count of days since 1970-01-01 (the proleptic Gregorian calendar).
std::string civilDay(long long days) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long ofEra = days - era * 146097;
    const long long yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
    const long long ofYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shifted = (5 * ofYear + 2) / 153;
    const long long day = ofYear - (153 * shifted + 2) / 5 + 1;
    const long long month = shifted < 10 ? shifted + 3 : shifted - 9;
    return dayText(era * 400 + yearOfEra + (month <= 2 ? 1 : 0), month, day);
}

} // namespace

// Seconds since 1970 written with ten digits, or milliseconds with thirteen, optionally with a
// fraction; only times from 2000 to 2099 count, so that no other long number passes for one.
std::optional<std::string> unixDay(const std::string& cell) {
    const std::string text = trimmedCell(cell);
    const std::string whole = text.substr(0, text.find('.'));
    const std::string fraction = whole.size() < text.size() ? text.substr(whole.size() + 1) : std::string("0");
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(whole) || !digits(fraction) || (whole.size() != 10 && whole.size() != 13)) return std::nullopt;
    long long seconds = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    if (whole.size() == 13) seconds /= 1000;
    constexpr long long from = 946684800, until = 4102444800; // 2000-01-01 and 2100-01-01
    if (seconds < from || seconds >= until) return std::nullopt;
    return civilDay(seconds / 86400);
}

namespace {

// One reader per pattern and thread: a format is costly to make and not safe to share while it parses.
struct PatternReader {
    std::string pattern;
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::unique_ptr<icu::Calendar> calendar;
};

PatternReader* patternReader(const std::string& pattern) {
    thread_local PatternReader reader;
    if (reader.format && reader.pattern == pattern) return &reader;
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                          icu::Locale("en_US_POSIX"), status);
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), status);
    if (U_FAILURE(status)) return nullptr;
    format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    format->setLenient(false);
    reader = {pattern, std::move(format), std::move(calendar)};
    return &reader;
}

using LineOrProblem = std::variant<BankLine, BankRowProblem>;

// What the whole file says of how its lines write their signs.
struct SignMarks {
    // Some amounts carry a "+" and others no sign at all: the "+" marks money in.
    bool plus = false;
    // The direction column marks some lines only (a "CR" beside a credit), the others blank.
    bool someMarked = false;
};

// A line read, and whether its sign is written on it: a "+" where others carry none, a credit or
// debit marker in its amount, a marker beside it. Turning the file's amounts leaves such a line as
// it is written.
struct ReadLine {
    LineOrProblem line;
    bool signWritten = false;
};

bool startsWithPlus(const std::string& cell) {
    const std::size_t first = cell.find_first_not_of(" \t");
    return first != std::string::npos && cell[first] == '+';
}

ReadLine readRow(const std::vector<std::string>& row, const BankCSVMapping& mapping, bool semicolonDelimited,
                 const SignMarks& marks) {
    auto cell = [&](const std::optional<std::int64_t>& column) -> std::optional<std::string> {
        if (!within(column, row)) return std::nullopt;
        std::string text = trimmedCell(row[static_cast<std::size_t>(*column)]);
        if (text.empty()) return std::nullopt;
        return text;
    };
    auto cents = [&](const std::optional<std::int64_t>& column) -> std::optional<std::int64_t> {
        if (!within(column, row)) return std::nullopt;
        return cellCents(row[static_cast<std::size_t>(*column)], mapping, semicolonDelimited);
    };
    std::string description;
    if (within(mapping.description, row)) {
        const std::string& text = row[static_cast<std::size_t>(mapping.description)];
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            if (end > at) description += (description.empty() ? "" : " ") + text.substr(at, end - at);
            at = end + 1;
        }
    }
    if (!cell(mapping.date)) return {BankRowProblem::noDate};
    const auto date = qor::BankCSV::day(row[static_cast<std::size_t>(mapping.date)], mapping);
    if (!date) return {BankRowProblem::date};
    std::int64_t amount = 0;
    bool written = false;
    if (!mapping.amount) {
        const auto debit = cents(mapping.debit), credit = cents(mapping.credit);
        if (!debit && !credit)
            return {cell(mapping.debit) || cell(mapping.credit) ? BankRowProblem::amount : BankRowProblem::noAmount};
        amount = std::llabs(credit.value_or(0)) - std::llabs(debit.value_or(0));
    } else {
        const auto value = cents(mapping.amount);
        if (!value) return {cell(mapping.amount) ? BankRowProblem::amount : BankRowProblem::noAmount};
        amount = *value;
        const std::string& money = row[static_cast<std::size_t>(*mapping.amount)];
        written = markedAmount(money).way.has_value() || (marks.plus && startsWithPlus(money));
        if (mapping.direction) {
            const bool blank = !cell(mapping.direction);
            if (!(blank && marks.someMarked)) {
                if (!within(mapping.direction, row)) return {BankRowProblem::direction};
                const auto way = directionOf(row[static_cast<std::size_t>(*mapping.direction)], mapping);
                if (!way) return {BankRowProblem::direction};
                amount = *way == BankWords::Direction::out ? -std::llabs(amount) : std::llabs(amount);
                written = written || marks.someMarked;
            }
        }
    }
    // An empty fee cell is no fee; one that reads as no amount leaves the line's money unknown.
    if (cell(mapping.fee)) {
        const auto fee = cents(mapping.fee);
        if (!fee) return {BankRowProblem::amount};
        amount += mapping.feeTakenOff ? -*fee : *fee;
    }
    if (mapping.chargesPositive && !written) amount = -amount;
    return {BankLine{*date, description.empty() ? "No description" : description, amount, std::nullopt}, written};
}

LineOrProblem read(const std::vector<std::string>& row, const BankCSVMapping& mapping, bool semicolonDelimited) {
    return readRow(row, mapping, semicolonDelimited, {}).line;
}

// How the rows below the header write their signs.
SignMarks signMarks(const std::vector<std::vector<std::string>>& all, const BankCSVMapping& mapping, std::size_t from) {
    SignMarks marks;
    if (!mapping.amount) return marks;
    bool plus = false, bare = false, blank = false;
    std::set<BankWords::Direction> ways;
    for (std::size_t i = from; i < all.size(); ++i) {
        const auto& row = all[i];
        if (!within(mapping.amount, row)) continue;
        // Read from the bytes, as it is asked of every row: a figure with a digit other than 0,
        // signed or not.
        const std::string& money = row[static_cast<std::size_t>(*mapping.amount)];
        const std::size_t first = money.find_first_not_of(" \t"), last = money.find_last_not_of(" \t");
        if (first == std::string::npos || money.find_first_of("123456789") == std::string::npos) continue;
        if (money[first] == '+')
            plus = true;
        else if (money[first] != '-' && money[first] != '(' && money[last] != '-' && !markedAmount(money).way)
            bare = true;
        if (!mapping.direction) continue;
        const std::string way =
            within(mapping.direction, row) ? trimmedCell(row[static_cast<std::size_t>(*mapping.direction)]) : "";
        if (way.empty())
            blank = true;
        else if (const auto said = directionOf(way, mapping))
            ways.insert(*said);
        else
            ways.insert(BankWords::Direction::out), ways.insert(BankWords::Direction::in);
    }
    marks.plus = plus && bare;
    marks.someMarked = blank && ways.size() == 1;
    return marks;
}

} // namespace

namespace {

// A cell whose month is named in another language, with the name written as the pattern reads it in
// English: "14 Mär 2024" for "dd MMM yyyy" is "14 Mar 2024". The same cell when it names no month.
UText16 withEnglishMonth(const UText16& text, const std::string& pattern) {
    static const char* const shortNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const longNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
    const std::size_t at = pattern.find("MMM");
    if (at == std::string::npos) return text;
    const bool wide = pattern.compare(at, 4, "MMMM") == 0;
    const std::size_t after = pattern.find_first_not_of('M', at);
    const bool dotAfter = after != std::string::npos && pattern[after] == '.';
    for (int32_t i = 0; i < text.length();) {
        if (!isLetterChar(text.char32At(i))) {
            i = text.moveIndex32(i, 1);
            continue;
        }
        int32_t end = i;
        while (end < text.length() && isLetterChar(text.char32At(end))) end = text.moveIndex32(end, 1);
        if (const auto month = BankWords::month(utf8(slice(text, i, end)))) {
            // A short name's own dot goes with it, unless the pattern writes one there.
            const int32_t tail = !dotAfter && end < text.length() && text.charAt(end) == u'.' ? end + 1 : end;
            return slice(text, 0, i) + u16(wide ? longNames[*month - 1] : shortNames[*month - 1]) + slice(text, tail);
        }
        i = end;
    }
    return text;
}

} // namespace

std::optional<std::string> patternDay(const std::string& cell, const std::string& pattern) {
    PatternReader* reader = patternReader(pattern);
    if (!reader) return std::nullopt;
    UText16 text = trimmedCell(u16(cell));
    icu::ParsePosition at(0);
    UDate date = reader->format->parse(text, at);
    if (at.getErrorIndex() >= 0 || at.getIndex() == 0) {
        UText16 english = withEnglishMonth(text, pattern);
        if (english == text) return std::nullopt;
        text = std::move(english);
        at = icu::ParsePosition(0);
        date = reader->format->parse(text, at);
        if (at.getErrorIndex() >= 0 || at.getIndex() == 0) return std::nullopt;
    }
    // What follows the date may only be its time.
    if (at.getIndex() < text.length() && text.charAt(at.getIndex()) != u' ' && text.charAt(at.getIndex()) != u'T')
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    reader->calendar->setTime(date, status);
    const int year = reader->calendar->get(UCAL_EXTENDED_YEAR, status);
    const int month = reader->calendar->get(UCAL_MONTH, status) + 1;
    const int dayOfMonth = reader->calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status) || year < 1900 || year > 9999) return std::nullopt;
    return dayText(year, month, dayOfMonth);
}

bool readsWholeDates(const std::string& pattern) {
    bool quoted = false, dayField = false, monthField = false, yearField = false;
    for (const char c : pattern) {
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        dayField = dayField || c == 'd';
        monthField = monthField || c == 'M' || c == 'L';
        yearField = yearField || c == 'y' || c == 'u';
    }
    return dayField && monthField && yearField && patternReader(pattern) != nullptr;
}

std::optional<std::string> day(const std::string& cell, const BankCSVMapping& mapping) {
    if (mapping.datePattern) return patternDay(cell, *mapping.datePattern);
    // Every printed date has digits: a plain text without one is passed over before the costly
    // readings (digits of other scripts lie beyond ASCII).
    if (std::none_of(cell.begin(), cell.end(), [](char c) { return (c >= '0' && c <= '9') || (c & 0x80); }))
        return std::nullopt;
    if (auto found = DayReading::bankFile(cell, mapping.dayFirst)) return found->iso();
    return unixDay(cell);
}

std::optional<BankLine> line(const std::vector<std::string>& row, const BankCSVMapping& mapping,
                             bool semicolonDelimited) {
    LineOrProblem read = qor::BankCSV::read(row, mapping, semicolonDelimited);
    if (auto* found = std::get_if<BankLine>(&read)) return std::move(*found);
    return std::nullopt;
}

std::optional<BankRowProblem> problem(const std::vector<std::string>& row, const BankCSVMapping& mapping,
                                      bool semicolonDelimited) {
    const LineOrProblem read = qor::BankCSV::read(row, mapping, semicolonDelimited);
    if (const auto* found = std::get_if<BankRowProblem>(&read)) return *found;
    return std::nullopt;
}

BankCSVLines parse(const std::string& text, const BankCSVMapping& mapping, const std::string& homeCurrency) {
    const std::string split = delimiter(text, mapping);
    return parse(rows(text, split), mapping, homeCurrency, split == ";");
}

namespace {

// A row with a cell that reads as a day and another that reads as an amount other than 0.
bool holdsDateAndAmount(const std::vector<std::string>& row, const BankCSVMapping& mapping, bool semicolon) {
    std::optional<std::size_t> dated;
    for (std::size_t c = 0; c < row.size() && !dated; ++c)
        if (!trimmedCell(row[c]).empty() && day(row[c], mapping)) dated = c;
    if (!dated) return false;
    for (std::size_t c = 0; c < row.size(); ++c)
        if (c != *dated && cellCents(row[c], mapping, semicolon).value_or(0) != 0) return true;
    return false;
}

std::optional<std::int64_t> columnCents(const std::vector<std::string>& row, const std::optional<std::int64_t>& column,
                                        const BankCSVMapping& mapping, bool semicolon) {
    if (!within(column, row)) return std::nullopt;
    return cellCents(row[static_cast<std::size_t>(*column)], mapping, semicolon);
}

// The row's money as its money columns hold it, without a direction: the amount, or money in less money out.
std::optional<std::int64_t> moneyOf(const std::vector<std::string>& row, const BankCSVMapping& mapping,
                                    bool semicolon) {
    if (mapping.amount) return columnCents(row, mapping.amount, mapping, semicolon);
    const auto debit = columnCents(row, mapping.debit, mapping, semicolon);
    const auto credit = columnCents(row, mapping.credit, mapping, semicolon);
    if (!debit && !credit) return std::nullopt;
    return std::llabs(credit.value_or(0)) - std::llabs(debit.value_or(0));
}

// The last money cell of the row but its date, for a figure the mapping's columns do not hold.
std::optional<std::int64_t> lastMoney(const std::vector<std::string>& row, const BankCSVMapping& mapping,
                                      bool semicolon) {
    for (std::size_t c = row.size(); c-- > 0;)
        if (static_cast<std::int64_t>(c) != mapping.date)
            if (auto value = cellCents(row[c], mapping, semicolon)) return value;
    return std::nullopt;
}

// The balance a statement row states: in the balance column, else in its money columns, else its last money cell.
std::optional<std::int64_t> balanceFigure(const std::vector<std::string>& row, const BankCSVMapping& mapping,
                                          bool semicolon) {
    if (auto balance = columnCents(row, mapping.balance, mapping, semicolon)) return balance;
    if (auto money = moneyOf(row, mapping, semicolon)) return money;
    return lastMoney(row, mapping, semicolon);
}

// The figure a statement row states: its balance for a balance, its money-out or money-in cell or
// its amount for a total; the last money cell of the row when the mapping's columns hold none.
void noteStated(const std::vector<std::string>& row, const BankCSVMapping& mapping, bool semicolon,
                BankWords::Summary kind, bool placed, BankStatedFigures& stated) {
    const auto cents = [&](const std::optional<std::int64_t>& column) {
        return columnCents(row, column, mapping, semicolon);
    };
    const auto last = [&] { return lastMoney(row, mapping, semicolon); };
    using BankWords::Summary;
    const auto debit = cents(mapping.debit), credit = cents(mapping.credit);
    const std::optional<std::int64_t> amount = moneyOf(row, mapping, semicolon);
    const auto magnitude = [](std::optional<std::int64_t> v) {
        return v ? std::optional<std::int64_t>(std::llabs(*v)) : std::nullopt;
    };
    switch (kind) {
    case Summary::opening:
        // A balance named as the opening one wins over one taken for it by its place, which then was
        // the closing one of a file written newest first.
        if (stated.opening && !(stated.openingPlaced && !placed)) return;
        if (stated.opening && !stated.closing) stated.closing = stated.opening, stated.closingPlaced = true;
        stated.opening = balanceFigure(row, mapping, semicolon);
        stated.openingPlaced = placed;
        return;
    case Summary::balance:
    case Summary::closing:
        if (stated.closing && stated.closingPlaced == false && placed) return;
        stated.closing = balanceFigure(row, mapping, semicolon);
        stated.closingPlaced = placed;
        return;
    case Summary::moneyOut:
        stated.moneyOut = magnitude(!mapping.amount && debit ? debit : amount ? amount : last());
        return;
    case Summary::moneyIn:
        stated.moneyIn = magnitude(!mapping.amount && credit ? credit : amount ? amount : last());
        return;
    case Summary::total:
        if (!mapping.amount && debit && credit) {
            stated.moneyOut = std::llabs(*debit);
            stated.moneyIn = std::llabs(*credit);
        } else {
            stated.total = amount ? amount : last();
        }
        return;
    }
}

// A record type as banks write it on each row: a plain number of one to three digits.
std::optional<int> recordCode(const std::vector<std::string>& row, const BankCSVMapping& mapping) {
    if (!within(mapping.recordType, row)) return std::nullopt;
    const std::string cell = trimmedCell(row[static_cast<std::size_t>(*mapping.recordType)]);
    if (cell.empty() || cell.size() > 3 || cell.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(cell);
}

// How many rows have a record type, and where its first and last rows lie.
struct RecordTally {
    std::size_t count = 0, first = 0, last = 0;
};

std::map<int, RecordTally> recordTally(const std::vector<std::vector<std::string>>& all, const BankCSVMapping& mapping,
                                       std::size_t from) {
    std::map<int, RecordTally> seen;
    if (!mapping.recordType) return seen;
    for (std::size_t i = from; i < all.size(); ++i) {
        const auto code = recordCode(all[i], mapping);
        if (!code) continue;
        RecordTally& tally = seen[*code];
        if (!tally.count++) tally.first = i;
        tally.last = i;
    }
    return seen;
}

// The record type of the lines themselves: the person's, else the one most rows have.
struct LineRecords {
    int code = 0;
    std::size_t first = 0, last = 0;
};

std::optional<LineRecords> lineRecords(const std::map<int, RecordTally>& seen, const BankCSVMapping& mapping) {
    if (seen.empty()) return std::nullopt;
    if (mapping.lineRecordType)
        for (const auto& [code, tally] : seen)
            if (code == *mapping.lineRecordType) return LineRecords{code, tally.first, tally.last};
    std::size_t firstCoded = seen.begin()->second.first, lastCoded = 0;
    for (const auto& [code, tally] : seen) {
        firstCoded = std::min(firstCoded, tally.first);
        lastCoded = std::max(lastCoded, tally.last);
    }
    // On a tie, the type that neither opens nor closes the file.
    const auto inner = [&](const RecordTally& r) { return r.first != firstCoded && r.last != lastCoded; };
    const std::pair<const int, RecordTally>* best = nullptr;
    for (const auto& each : seen) {
        const std::size_t n = each.second.count, most = best ? best->second.count : 0;
        if (!best || n > most || (n == most && inner(each.second) && !inner(best->second))) best = &each;
    }
    return LineRecords{best->first, best->second.first, best->second.last};
}

// What one file's lines may move in all, money out and in together: a hundred times the largest
// amount, so that every sum, total and balance the checks make of them stays far inside 64 bits.
constexpr std::int64_t movedLimit = 100 * HomeCurrency::amountLimit;

// What the lines read so far come to.
struct RunningSum {
    std::int64_t sum = 0, out = 0, in = 0;
    std::optional<std::int64_t> lastBalance; // the balance cell of the last line
};

// A row that moves the running balance by its own amount is a line, of another record type.
bool movesBalance(const std::vector<std::string>& row, const BankCSVMapping& mapping, bool semicolon,
                  const RunningSum& running) {
    const auto amount = moneyOf(row, mapping, semicolon);
    const auto balance = columnCents(row, mapping.balance, mapping, semicolon);
    if (!amount || *amount == 0 || !balance || !running.lastBalance) return false;
    const std::int64_t moved = *balance - *running.lastBalance;
    return moved == *amount || moved == -*amount;
}

// What a row of another record type than the lines' says, or none when it is a line itself: above
// the lines the opening balance, unless its amount moves a balance of its own; between them a balance
// that the lines so far bear out; below them a closing balance, or a total its figure equals.
std::optional<BankWords::Summary> recordSummary(const std::vector<std::string>& row, std::size_t at,
                                                const LineRecords& lines, const BankCSVMapping& mapping, bool semicolon,
                                                const BankCSVLines& parsed, const RunningSum& running) {
    using BankWords::Summary;
    if (at < lines.first) {
        const auto amount = moneyOf(row, mapping, semicolon);
        const auto balance = columnCents(row, mapping.balance, mapping, semicolon);
        if (balance && amount && *amount != 0 && *amount != *balance) return std::nullopt;
        return Summary::opening;
    }
    const auto figure = balanceFigure(row, mapping, semicolon);
    const bool summed = parsed.foreign.empty() && parsed.rejected.empty();
    const bool reached =
        figure && summed && parsed.stated.opening &&
        (*figure == *parsed.stated.opening + running.sum || *figure == *parsed.stated.opening - running.sum);
    if (at < lines.last) {
        if (reached || (figure && figure == running.lastBalance && !movesBalance(row, mapping, semicolon, running)))
            return Summary::balance;
        return std::nullopt;
    }
    if (movesBalance(row, mapping, semicolon, running)) return std::nullopt;
    if (reached || !figure || !summed) return Summary::closing;
    const std::int64_t size = std::llabs(*figure);
    if (running.sum != 0 && size == std::llabs(running.sum)) return Summary::total;
    if (running.out != 0 && size == running.out) return Summary::moneyOut;
    if (running.in != 0 && size == running.in) return Summary::moneyIn;
    return Summary::closing;
}

BankRowAside asideOf(BankWords::Summary kind) {
    using BankWords::Summary;
    switch (kind) {
    case Summary::opening:
        return BankRowAside::opening;
    case Summary::closing:
    case Summary::balance:
        return BankRowAside::closing;
    case Summary::moneyOut:
    case Summary::moneyIn:
    case Summary::total:
        return BankRowAside::total;
    }
    return BankRowAside::total;
}

// A cell that may hold words: one whose first byte past its spaces and marks is a letter or no
// ASCII at all ("|SALDO FINALE"). Read from the bytes, as it is asked of every cell of every row.
bool mayHoldWords(const std::string& cell) {
    for (const char c : cell) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || std::isalpha(byte)) return true;
        if (std::isdigit(byte)) return false;
    }
    return false;
}

// Whether a magnitude is one of the balances the rows so far state or reach: the balance after the
// last line, the opening balance moved by the lines either way round, or the row's own balance.
bool isBalanceSoFar(std::int64_t size, const std::vector<std::string>& row, const BankCSVMapping& mapping,
                    bool semicolon, const BankCSVLines& parsed, const RunningSum& running) {
    const auto same = [&](std::optional<std::int64_t> figure) { return figure && std::llabs(*figure) == size; };
    if (same(running.lastBalance) || same(columnCents(row, mapping.balance, mapping, semicolon))) return true;
    if (!parsed.stated.opening || !parsed.foreign.empty() || !parsed.rejected.empty()) return false;
    return same(*parsed.stated.opening + running.sum) || same(*parsed.stated.opening - running.sum);
}

// What the words of a row say it is, a figure of the statement, or none when it is a transaction.
// On a row that is no dated transaction with an amount, words in any cell say so, a bare word
// ("Total", "Saldo") too. On a dated row with an amount, only words in its description or its first
// cell, and a bare word there only as the whole text of its cell or with an amount that is a
// balance or a total of the rows so far; words in another cell only with an amount that is a
// balance so far. So a column that says "Umsatz gebucht" on every line marks none of them.
std::optional<BankWords::SummaryWord> summaryOf(const std::vector<std::string>& row, const BankCSVMapping& mapping,
                                                bool semicolon, const BankCSVLines& parsed, const RunningSum& running) {
    struct Found {
        BankWords::SummaryWord word;
        std::size_t column;
    };
    std::vector<Found> found;
    for (std::size_t c = 0; c < row.size(); ++c) {
        const auto column = static_cast<std::int64_t>(c);
        if (column == mapping.amount || column == mapping.debit || column == mapping.credit ||
            column == mapping.balance || !mayHoldWords(row[c]))
            continue;
        if (const auto word = BankWords::summary(row[c])) found.push_back({*word, c});
    }
    if (found.empty()) return std::nullopt;
    const bool dated = within(mapping.date, row) && !trimmedCell(row[static_cast<std::size_t>(mapping.date)]).empty() &&
                       day(row[static_cast<std::size_t>(mapping.date)], mapping);
    const std::optional<std::int64_t> amount = dated ? moneyOf(row, mapping, semicolon) : std::nullopt;
    if (!amount || *amount == 0) {
        for (const Found& f : found)
            if (!f.word.bare || !dated || balanceFigure(row, mapping, semicolon)) return f.word;
        return std::nullopt;
    }
    const std::int64_t size = std::llabs(*amount);
    const bool balance = isBalanceSoFar(size, row, mapping, semicolon, parsed, running);
    const bool total =
        parsed.lines.size() >= 2 && (size == std::llabs(running.sum) || size == running.out || size == running.in);
    for (const Found& f : found) {
        const bool leading = static_cast<std::int64_t>(f.column) == mapping.description || f.column == 0;
        if (!leading) {
            if (!f.word.bare && balance) return f.word;
            continue;
        }
        if (!f.word.bare || f.word.whole || balance || total) return f.word;
    }
    return std::nullopt;
}

} // namespace

BankRecordTypes recordTypes(const std::vector<std::vector<std::string>>& all, const BankCSVMapping& mapping) {
    const std::int64_t lastSkipped = mapping.hasHeader ? mapping.headerRow.value_or(0) : -1;
    const std::map<int, RecordTally> seen = recordTally(all, mapping, static_cast<std::size_t>(lastSkipped + 1));
    BankRecordTypes types;
    for (const auto& [code, tally] : seen) types.rows[code] = tally.count;
    if (const auto lines = lineRecords(seen, mapping)) types.lines = lines->code;
    return types;
}

std::optional<BankWords::Direction> directionOf(const std::string& cell, const BankCSVMapping& mapping) {
    if (mapping.debitValue || mapping.creditValue) {
        const std::string text = BankWords::folded(cell);
        if (mapping.debitValue && text == BankWords::folded(*mapping.debitValue)) return BankWords::Direction::out;
        if (mapping.creditValue && text == BankWords::folded(*mapping.creditValue)) return BankWords::Direction::in;
    }
    return BankWords::direction(cell);
}

BankCSVLines parse(const std::vector<std::vector<std::string>>& all, const BankCSVMapping& mapping,
                   const std::string& homeCurrency, bool semicolon, const BankReadProgress& progress) {
    const std::int64_t lastSkipped = mapping.hasHeader ? mapping.headerRow.value_or(0) : -1;
    BankCSVLines parsed;
    const std::optional<LineRecords> records =
        lineRecords(recordTally(all, mapping, static_cast<std::size_t>(lastSkipped + 1)), mapping);
    const SignMarks marks = signMarks(all, mapping, static_cast<std::size_t>(lastSkipped + 1));
    RunningSum running;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (progress && i % 8192 == 0) progress(i, all.size());
        const std::int64_t n = static_cast<std::int64_t>(i) + 1;
        const auto& row = all[i];
        if (static_cast<std::int64_t>(i) <= lastSkipped) {
            if (holdsDateAndAmount(row, mapping, semicolon)) parsed.setAside[n] = BankRowAside::aboveHeader;
            continue;
        }
        if (std::all_of(row.begin(), row.end(), [](const std::string& c) { return trimmedCell(c).empty(); })) continue;
        if (const auto word = summaryOf(row, mapping, semicolon, parsed, running)) {
            // A bare balance before the first line is the one the lines start from, one below them the
            // one they end at: told by where it stands, which a file written newest first turns round.
            BankWords::Summary kind = word->kind;
            const bool placed = kind == BankWords::Summary::balance;
            if (placed && parsed.lines.empty() && parsed.foreign.empty()) kind = BankWords::Summary::opening;
            noteStated(row, mapping, semicolon, kind, placed, parsed.stated);
            parsed.setAside[n] = asideOf(kind);
            continue;
        }
        if (const auto code = records ? recordCode(row, mapping) : std::nullopt; code && *code != records->code)
            if (const auto kind = recordSummary(row, i, *records, mapping, semicolon, parsed, running)) {
                if (*kind == BankWords::Summary::balance) {
                    parsed.setAside[n] = BankRowAside::balance;
                    continue;
                }
                noteStated(row, mapping, semicolon, *kind, true, parsed.stated);
                parsed.setAside[n] = asideOf(*kind);
                continue;
            }
        if (within(mapping.status, row) && BankWords::notBooked(row[static_cast<std::size_t>(*mapping.status)])) {
            parsed.setAside[n] = BankRowAside::notBooked;
            continue;
        }
        ReadLine read = readRow(row, mapping, semicolon, marks);
        if (const auto* problem = std::get_if<BankRowProblem>(&read.line)) {
            parsed.rejected.push_back(n);
            parsed.problems[n] = *problem;
            continue;
        }
        BankLine& readLine = std::get<BankLine>(read.line);
        if (readLine.cents == 0) {
            parsed.setAside[n] = BankRowAside::zero;
            continue;
        }
        if (auto code = rowCurrency(row, mapping); code && *code != homeCurrency) {
            parsed.foreign[n] = *code;
            continue;
        }
        if (std::llabs(readLine.cents) > movedLimit - running.out - running.in) throw AmountTooLarge();
        running.sum += readLine.cents;
        (readLine.cents < 0 ? running.out : running.in) += std::llabs(readLine.cents);
        running.lastBalance = columnCents(row, mapping.balance, mapping, semicolon);
        parsed.lines.push_back(std::move(readLine));
        parsed.lineRows.push_back(n);
        parsed.signWritten.push_back(read.signWritten);
    }
    if (progress) progress(all.size(), all.size());
    return parsed;
}

std::string csvField(const std::string& input) {
    static const Regex plainAmount("[-+]?\\p{Sc}?[0-9][0-9,]*(\\.[0-9]+)?");
    std::string text = input;
    const UText16 t = u16(text);
    if (t.length() > 0) {
        const UChar32 first = t.char32At(0);
        if ((first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r') &&
            !plainAmount.wholeMatch(t))
            text = "'" + text;
    }
    const UText16 guarded = u16(text);
    bool quote = false;
    for (int32_t i = 0; i < guarded.length() && !quote; i = guarded.moveIndex32(i, 1)) {
        const UChar32 c = guarded.char32At(i);
        quote = c == ',' || c == '"' || isLineBreak(c);
    }
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

} // namespace BankCSV

} // namespace qor
