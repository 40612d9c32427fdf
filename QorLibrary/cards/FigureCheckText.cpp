// The patterns and line readers the figure check's parts share, in their UTF-16 forms.
#include "cards/FigureCheckText.h"

#include <algorithm>

#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "cards/ProseCheck.h"

#include <unicode/uchar.h>

namespace qor::FigureCheck {

namespace text {

const Regex& percentage() {
    static const Regex rx(R"(\d+(?:[.,]\d+)?[ \t]*%)", u"%");
    return rx;
}
// The minus must open the line, follow white space or close the amount, so the dash of a range
// such as "10-12.00" makes nothing negative. One capital letter may follow a closing minus, as in
// "12.00-A".
const Regex& negativeAmount() {
    // "-$12.00", "-£36.00", "-€9,00", "12.00-".
    static const Regex rx(R"((^|\s)-\s?[$£€¥]?\d+[.,]\d{2}\b|\d[.,]\d{2}-[A-Z]?(\s|$))", u"-");
    return rx;
}
// Group 2 is the number; group 1 takes up the character before it. Digits stand in both excluded
// sets so that backtracking can't cut a piece out of a longer figure: "12.50" yields neither "12"
// nor "1".
const Regex& plainInteger() {
    static const Regex rx(R"((^|[^\d\/:.,%-])(\d{1,3}(?:,\d{3})+|\d+)(?![\d\/:.,%-]))");
    return rx;
}
const Regex& identifierLabel() {
    static const Regex rx(R"((invoice|receipt|ref|reg|no\.?|number|id|acct|account|store|phone|tel|#)\s*[:#.]?\s*$)",
                          {u"invoice", u"receipt", u"ref", u"reg", u"no", u"number", u"id", u"acct", u"account",
                           u"store", u"phone", u"tel", u"#"});
    return rx;
}
bool identifierLabelBefore(const UText16& line, int32_t end) {
    // A match ends in white space, at most one of ":#." and white space again; the
    // label before that is at most seven characters long.
    int32_t at = std::min(end, line.length());
    auto skipWhite = [&] {
        while (at > 0 && isWhite(line.char32At(line.moveIndex32(at, -1)))) at = line.moveIndex32(at, -1);
    };
    skipWhite();
    if (at > 0 && (line.charAt(at - 1) == u':' || line.charAt(at - 1) == u'#' || line.charAt(at - 1) == u'.')) {
        --at;
        skipWhite();
    }
    // Only the short tail before the number is searched. For "Ref: 4711" with `end` at 5, `at`
    // falls to 3, and the slice "Ref: " matches. Stepping back from a trail surrogate keeps the
    // slice from splitting a character.
    int32_t start = std::max(0, at - 8);
    if (start > 0 && U16_IS_TRAIL(line.charAt(start))) --start;
    return identifierLabel().contains(lowered(slice(line, start, end)));
}

const Regex& countPattern() {
    static const Regex rx(R"(\b(sub\s?-?\s?total|savings?|items?|points?|count|qty|sold|tax(es)?|vat)\b)",
                          {u"sub", u"saving", u"item", u"point", u"count", u"qty", u"sold", u"tax", u"vat"});
    return rx;
}
// "10.00" is no zero, because a digit stands before its "0.00", and "$0" counts only where no
// decimals or digits follow, so "$0.50" is left alone.
const Regex& zeroPattern() {
    static const Regex rx(R"((^|[^\d.,])0[.,]00\b|\$0(?![\d.,]))");
    return rx;
}

// Zeros are cut only behind a decimal point, so "24.90" and "24.9" share a key while "100" keeps
// its zeros. The point itself goes last: "12.0" becomes "12".
std::string key(const UText16& number) {
    UText16 k(number);
    if (k.indexOf(u'.') >= 0) {
        while (k.endsWith(u"0")) k.truncate(k.length() - 1);
        if (k.endsWith(u".")) k.truncate(k.length() - 1);
    }
    return utf8(k);
}

namespace {
// Four decimals or more: a rate or a unit's price ("0.7900 GBP/USD", "0,2845 €/kWh"), never an
// amount of money, which no currency writes so and no thousands group is.
bool isRate(const UText16& run) {
    static const Regex rate(R"([.,]\d{4,}$)");
    return rate.contains(run);
}
} // namespace

// Each path returns exactly one key, so `amountOfRuns` can take `back()` without a test.
std::vector<std::string> keys(const UText16& run) {
    static const Regex decimalComma(R"([\d.]*\d,\d{1,2})", u",");
    // Its digits as written, which no amount's key equals.
    if (isRate(run)) return {utf8(run)};
    // A comma before one or two last digits parts no thousands: "64,80" is 64.80, never 6480.
    if (decimalComma.wholeMatch(run)) {
        // Grouping points must go before the comma turns into a point, or the decimal point would
        // be removed with them: "1.234,50" becomes "1234.50", then the key "1234.5".
        UText16 decimal(run);
        decimal.findAndReplace(u".", u"");
        decimal.findAndReplace(u",", u".");
        return {key(decimal)};
    }
    UText16 plain(run);
    plain.findAndReplace(u",", u"");
    if (plain.endsWith(u".00")) plain.truncate(plain.length() - 3);
    return {key(plain)};
}

std::optional<Cents> lineAmount(const UText16& line) { return amountOfRuns(ProseCheck::numberRuns(line)); }

// The call is qualified because the member `keys` hides the function of that name here. The loop
// stops at the first character that is no number character; `amountOfRuns` later skips runs made
// of number characters alone.
NumberRun::NumberRun(const UText16& run) : text(run), keys(text::keys(run)) {
    for (int32_t i = 0; i < run.length() && onlyNumbers; i = run.moveIndex32(i, 1))
        onlyNumbers = isNumberChar(run.char32At(i));
}

std::vector<NumberRun> numberRunsOf(const UText16& line) {
    auto runs = ProseCheck::numberRuns(line);
    return {runs.begin(), runs.end()};
}

std::optional<Cents> amountOfRuns(const std::vector<UText16>& runs) {
    return amountOfRuns(std::vector<NumberRun>(runs.begin(), runs.end()), HomeCurrency::minorUnitsPerUnit());
}

std::optional<Cents> amountOfRuns(const std::vector<NumberRun>& runs, std::int64_t scale) {
    std::optional<Cents> amount;
    for (const auto& run : runs) {
        if (run.onlyNumbers || isRate(run.text)) continue;
        // A later amount replaces an earlier one, so the runs "2", "4.50" and "9.00" give 9.00. A
        // run that doesn't parse leaves the amount found before it in place.
        if (auto value = Money::parse(run.keys.back(), scale)) amount = value;
    }
    return amount;
}

bool isTotalLine(const UText16& line) {
    static const Regex total(R"(\btotal\b)", {u"total"});
    if (percentage().contains(line)) return false;
    UText16 low = lowered(line);
    // The word boundary already shuts out "subtotal"; `countPattern` is needed for "sub-total" and
    // "sub total", and for lines such as "total items 3" or "total tax".
    return total.contains(low) && !countPattern().contains(low);
}

// A cheap test run ahead of the `taxWord` pattern in `isTaxLine`. It may let too much through
// ("max"), but must never refuse a line the pattern would match, so a word added there needs its
// letters here. The search for "st" starts at 1 so that a character before it exists.
bool mayNameTax(const UText16& low) {
    if (low.indexOf(u"ax") >= 0 || low.indexOf(u"va") >= 0 || low.indexOf(u"tx") >= 0) return true;
    for (int32_t at = low.indexOf(u"st", 1); at > 0; at = low.indexOf(u"st", at + 1)) {
        char16_t before = low.charAt(at - 1);
        if (before == u'g' || before == u'h' || before == u'p' || before == u'q' || before == u'w') return true;
    }
    return false;
}

// Expects a lower-cased line.
bool isTaxLine(const UText16& low) {
    static const Regex taxWord(R"(\b(t ?ax(es)?|vat|gst|hst|pst|qst|mwst|iva|tva)(?![a-z])|[a-z]{2,}tx\b)", mayNameTax);
    static const Regex totalWord(R"(total|taxable)");
    static const Regex heading(R"(\b(qty|unit price|amount|description)\b)");
    static const Regex cents(R"(\d*[.,]\d{2}\b)");
    if (!taxWord.contains(low) || totalWord.contains(low)) return false;
    bool hasPercent = low.indexOf(u'%') >= 0;
    // A table's heading row may hold "tax" beside "qty" or "amount"; without a percentage or an
    // amount it is no tax line.
    if (heading.contains(low) && !hasPercent && !lineAmount(low)) return false;
    bool otherFigures = hasPercent || hasNumberChar(cents.replacingAll(low, u""));
    UText16 letters;
    for (const auto& run : letterRuns(low)) letters.append(run);
    // With "tax" as its only letters, a line needs a figure besides its cents amounts: "tax 3.20"
    // is refused, "tax 8.25% 3.20" accepted. "sales tax 3.20" passes without one. The letters are
    // joined first, so a broken "t ax" is treated like "tax".
    if (letters == u"tax") return otherFigures;
    return true;
}

// Amounts with cents are blanked, runs of spaces collapsed and edge punctuation trimmed: "Total:
// $12.50 |" gives "Total". Whole numbers stay in the label, and a line that is only an amount
// gives an empty one.
UText16 lineLabel(const UText16& line) {
    static const Regex amount(R"([-−]?\s?[$€£]?\s?\d[\d,]*[.,]\d{2}-?)");
    UText16 blanked = amount.replacingAll(line, u" ");
    UText16 joined;
    int32_t at = 0;
    while (at < blanked.length()) {
        int32_t space = blanked.indexOf(u' ', at);
        if (space < 0) space = blanked.length();
        if (space > at) {
            if (!joined.isEmpty()) joined.append(u' ');
            joined.append(blanked, at, space - at);
        }
        at = space + 1;
    }
    auto trim = [](UChar c) { return c == u' ' || c == u':' || c == u'|' || c == u'-'; };
    int32_t start = 0, end = joined.length();
    while (start < end && trim(joined.charAt(start))) ++start;
    while (end > start && trim(joined.charAt(end - 1))) --end;
    return slice(joined, start, end);
}

// Words are found as substrings, so "tea" counts in "steak".
int wordsFound(const UText16& low, const std::vector<UText16>& words) {
    int found = 0;
    for (const auto& word : words)
        if (low.indexOf(word) >= 0) ++found;
    return found;
}

bool holdsHalf(const UText16& low, const std::vector<UText16>& words) {
    // Without this, an empty list would pass, as 0 >= 0. An odd count rounds up: of three words,
    // two must be found.
    if (words.empty()) return false;
    return 2 * wordsFound(low, words) >= static_cast<int>(words.size());
}

// Counts are kept under the list's address, not its content, so a list must stay alive and
// unchanged while this object is used. Entry i belongs to line i.
const std::vector<int>& WordLines::counts(const std::vector<UText16>& words) {
    auto& counted = cache_[&words];
    if (counted.empty() && !lines_.empty())
        for (const auto& line : lines_) counted.push_back(wordsFound(line, words));
    return counted;
}

bool endsInDigit(const UText16& line, bool afterWhite, UChar32 lowest) {
    int32_t end = line.length();
    while (end > 0 && isWhite(line.charAt(end - 1))) --end;
    if (end == 0) return false;
    UChar32 last = line.char32At(line.moveIndex32(end, -1));
    // `lowest` bounds ASCII digits only; digits of other scripts pass whatever it is.
    if (!u_isdigit(last) || (last >= u'0' && last <= u'9' && last < lowest)) return false;
    if (!afterWhite) return true;
    int32_t before = line.moveIndex32(end, -1);
    // Demands a single digit standing alone after other text: "Coffee 2" passes, while "Coffee 12"
    // and a line of just "2" do not.
    return before > 0 && isWhite(line.char32At(line.moveIndex32(before, -1)));
}

DescriptionWords::DescriptionWords(const std::vector<std::string>& descriptions, int minimum) {
    for (const auto& description : descriptions) {
        auto words = wordsOf(u16(description), minimum);
        auto found = std::find(lists.begin(), lists.end(), words);
        // Taken before the `push_back`: for a new list, the distance to the end is the index it is
        // about to get. The descriptions "Coffee", "Tea", "Coffee" give two lists, `listOf` 0, 1,
        // 0 and `uses` 2, 1.
        listOf.push_back(static_cast<std::size_t>(found - lists.begin()));
        if (found != lists.end()) {
            ++uses[listOf.back()];
            continue;
        }
        lists.push_back(std::move(words));
        uses.push_back(1);
    }
}

// A description's own list is included only if another description shares it: with `uses` 2, 1 as
// above, `othersOf(0)` returns both lists and `othersOf(1)` only the first. The pointers lead into
// `lists`, so they hold only while this object does.
std::vector<const std::vector<UText16>*> DescriptionWords::othersOf(std::size_t at) const {
    std::vector<const std::vector<UText16>*> out;
    for (std::size_t k = 0; k < lists.size(); ++k)
        if (uses[k] - (listOf[at] == k ? 1 : 0) > 0) out.push_back(&lists[k]);
    return out;
}

// Words without a number character are dropped and the rest joined without spaces: "GB 123 4567
// 89" becomes "123456789". A text with no such word comes back whole, so the result is empty only
// for empty input.
std::string numberWords(const std::string& number) {
    std::string out;
    for (const UText16& word : runsOf(u16(number), [](UChar32 c) { return !isWhite(c); }))
        if (hasNumberChar(word)) out += utf8(word);
    return out.empty() ? number : out;
}

std::string money(Cents cents) { return HomeCurrency::currencyText(cents, HomeCurrency::cachedCode()); }

std::string money(Cents cents, const std::optional<std::string>& currency) {
    return HomeCurrency::documentAmountText(cents, currency);
}

} // namespace text

} // namespace qor::FigureCheck
