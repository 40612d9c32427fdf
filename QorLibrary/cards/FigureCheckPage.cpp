// The page model of the figure check and the questions asked of it.
#include "cards/FigureCheckPage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "cards/FigureCheckText.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "cards/PrintedAmounts.h"
#include "cards/ProseCheck.h"

namespace qor::FigureCheck {

using namespace text;

namespace {

// Covers LF, VT, FF, CR, NEL and the Unicode line and paragraph separators. A CR followed by an LF
// makes no extra line, because nonEmptyLines takes the runs between such characters.
bool isNewline(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Keeps empty pieces, so n separators give n + 1 pieces: "a\f\fb" becomes "a", "" and "b". The
// page numbers in Page rely on this, since an empty page must still count.
std::vector<UText16> splitAt(const UText16& text, UChar separator) {
    std::vector<UText16> out;
    int32_t at = 0;
    while (true) {
        int32_t next = text.indexOf(separator, at);
        if (next < 0) {
            out.push_back(slice(text, at));
            return out;
        }
        out.push_back(slice(text, at, next));
        at = next + 1;
    }
}

// Empty lines vanish here. The line "above" or "below" in the questions asked of a page, index i -
// 1 or i + 1, is therefore the nearest line that is not empty, however wide the gap on the paper
// and even across a page break.
std::vector<UText16> nonEmptyLines(const UText16& text) {
    return runsOf(text, [](UChar32 c) { return !isNewline(c); });
}

// Sums of two or more neighbouring discount lines, for a card that gives several discounts as one
// figure. Amounts 100, 200 and 50 on three lines in a row give 300, 350 and 250. A line without a
// negative amount is a nullopt here and ends the run. A single line adds nothing, as its amount is
// already printed by itself.
std::set<Cents> savingsRunsOf(const std::vector<std::optional<Cents>>& negatives) {
    std::set<Cents> out;
    for (std::size_t start = 0; start < negatives.size(); ++start) {
        std::optional<Cents> sum = 0;
        for (std::size_t i = start; sum && i < negatives.size() && negatives[i]; ++i) {
            // A run stops where its sum leaves 64 bits.
            sum = Money::ifFits([&] { return Money::add(*sum, *negatives[i]); });
            if (sum && i > start) out.insert(*sum);
        }
    }
    return out;
}

// The price after its discount, which the pages may leave unprinted: a line with an amount and no
// minus, followed by a negative line. An amount of 1000 over a discount of 250 gives 750. The
// upper line must hold exactly one number run with a point; with two it is unclear which of them
// the discount lowers.
std::set<Cents> netsOf(const std::vector<UText16>& lines, const std::vector<std::vector<NumberRun>>& runs,
                       const std::vector<std::optional<Cents>>& amounts, const std::vector<bool>& negative) {
    static const Regex itemCode(R"(\/(\d{4,}))", u"/");
    std::set<Cents> out;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!negative[i + 1] || negative[i]) continue;
        if (std::count_if(runs[i].begin(), runs[i].end(),
                          [](const NumberRun& r) { return r.text.indexOf(u'.') >= 0; }) != 1)
            continue;
        if (!amounts[i] || !amounts[i + 1]) continue;
        // A discount line may name its item by a code after a slash. Where the line above does not
        // hold that code, the discount is for some other item, and subtracting it here would
        // invent a net price.
        if (auto code = itemCode.first(lines[i + 1]); code && lines[i].indexOf(code->text(lines[i + 1], 1)) < 0)
            continue;
        out.insert(*amounts[i] - *amounts[i + 1]);
    }
    return out;
}

// An item printed line by line may stand on the card as one sum. A line of 250 found three times
// gives 500 and 750, so a card may hold the multiple although no page prints it.
std::set<Cents> repeatsOf(const std::vector<UText16>& lines, const std::vector<std::optional<Cents>>& amounts) {
    std::vector<UText16> trimmedLines;
    for (const auto& line : lines) trimmedLines.push_back(trimmed(line));
    std::set<Cents> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!amounts[i]) continue;
        Cents count = 0;
        // Looks at the line itself and the three after it, so a count reaches four at most. The
        // equal lines need not touch: a discount or a note may stand between them. Comparison is
        // on the whole trimmed text, so two items that merely share a price are not taken for a
        // repeat.
        for (std::size_t j = i; j < lines.size() && j <= i + 3; ++j)
            if (trimmedLines[j] == trimmedLines[i]) ++count;
        // A repeat that leaves 64 bits is no figure.
        for (Cents k = 2; k <= count; ++k)
            if (const auto repeated = Money::ifFits([&] { return Money::multiply(*amounts[i], k); }))
                out.insert(*repeated);
    }
    return out;
}

// Counts of items, as the digits before "@", "x" or "×", or after "qty", "quantity", "x" or "×":
// "3 @ 1.50" gives "3" and "qty: 2" gives "2". The character before a leading count may not be a
// digit, point, comma or slash, so "1.25 x" does not yield 25.
std::set<std::string> quantitiesOf(const std::vector<UText16>& lines) {
    static const Regex quantity(R"((?:^|[^\d.,\/])(\d+)\s?(?:@|x\b|×)|\b(?:qty|quantity|[x×])\s?:?\s?(\d+)\b)",
                                u"@x×q");
    UText16 joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The lines are joined by a newline, which the pattern's optional blank also accepts. A
        // count at the end of one line and its "@" at the start of the next are still read
        // together.
        if (i > 0) joined.append(u'\n');
        joined.append(lines[i]);
    }
    joined = lowered(joined);
    std::set<std::string> out;
    for (const auto& m : quantity.matches(joined)) out.insert(utf8(m.text(joined, m.took(1) ? 1 : 2)));
    return out;
}

// Whole numbers that a line (its percentages blanked) shows as money, by the
// rules of the whole-number path; `integers` are its plain-integer matches.
std::vector<std::string> wholeNumbersOfLine(const UText16& plain, const UText16& plainLower,
                                            const std::vector<RegexMatch>& integers) {
    static const Regex countOrOrder(R"(\b(number|items?|points?|count|qty|sold|order)\b)",
                                    {u"number", u"item", u"point", u"count", u"qty", u"sold", u"order"});
    // One such word rules out the whole line: in "Items sold 12" or "Order 4821" the bare number
    // counts or names something, and must not vouch for an amount of money.
    if (integers.empty() || countOrOrder.contains(plainLower)) return {};
    std::vector<std::string> out;
    for (const auto& m : integers) {
        if (identifierLabelBefore(plain, m.start(2))) continue;
        UText16 number = m.text(plain, 2);
        // Commas go so that "1,250" is filed under "1250", the form in which lineIndices looks up
        // a whole amount.
        out.push_back(utf8(number.findAndReplace(u",", u"")));
    }
    return out;
}

// Either pointer may be null, which stands for no lines. The result is sorted and free of
// duplicates, and the callers of lineIndices depend on that: they take the first index as the
// topmost line and count one entry a line.
std::vector<int> merged(const std::vector<int>* a, const std::vector<int>* b) {
    std::vector<int> out;
    if (a) out = *a;
    if (b) out.insert(out.end(), b->begin(), b->end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// A digit, a blank and three digits, then a decimal comma: what a blank-grouped amount needs.
bool mayHoldBlankGroupsBeforeCents(const UText16& text) {
    for (int32_t i = text.indexOf(u','); i >= 4; i = text.indexOf(u',', i + 1))
        if (u_isdigit(text.charAt(i - 1)) && u_isdigit(text.charAt(i - 2)) && u_isdigit(text.charAt(i - 3))) {
            const char16_t blank = text.charAt(i - 4);
            if (blank == u' ' || blank == u'\u00a0' || blank == u'\u202f' || blank == u'\u2009') return true;
        }
    return false;
}

// "Total TTC<tab>2 412,00": a column's figure grouped by spaces is one amount, not a 2 and a
// 412,00. Set apart from its label (a tab, two blanks, a colon or the line's start) and with a
// decimal comma, it is read whole; "Zimmer 2 450,00" may be a number and an amount, and stays.
UText16 joinSpacedThousands(const UText16& text) {
    static const Regex spaced(R"((?m)(^|\t|  |: )(\d{1,3}(?:[ \x{A0}\x{202F}\x{2009}]\d{3})+),(\d\d)(?!\d))");
    // Recognition gives a tab as one blank: "Net à payer 1 153,35". Where a word of a sum stands
    // right before it and the line ends with it, a quantity can't stand before the price.
    static const Regex afterSumWord(
        R"((?mi)(\b(?:total|ttc|ht|payer|montant|summe|gesamt\w*|endbetrag|rechnungsbetrag|betrag|saldo|solde|)"
        R"(balance|due|net|netto|brutto)\s?:?[ \x{A0}])(\d{1,3}(?:[ \x{A0}\x{202F}\x{2009}]\d{3})+),(\d\d))"
        R"((?=[ \x{A0}]?(?:€|eur|chf)?[ \t]*$))");
    // A figure grouped by blanks, its cents after a decimal comma and a currency after it, is one
    // amount, as the printed amounts read it ("Celkem k úhradě 12 450,90 Kč", "Att betala 14 375,00
    // kr"). Only where it ends the line: in "2 450,00 € 900,00 €" the 2 is a quantity; and not after a
    // room's, table's or seat's word, whose number stands before its price ("Zimmer 2 450,00 €").
    static const Regex beforeCurrency(
        R"((?m)(^|[^\d.,])(\d{1,3}(?:[ \x{A0}\x{202F}\x{2009}]\d{3})+),(\d\d)(?=[ \x{A0}\x{202F}]?(?:[$€£¥]|)"
        R"((?i:usd|eur|gbp|chf|cad|sek|nok|dkk|pln|czk|huf|kr|zł|kč|ft)(?!\p{L}))\.?[ \t]*$))",
        mayHoldBlankGroupsBeforeCents);
    // Recognition misreads a currency's letters ("Kč" as "Ké"): on a line that names the sum and ends
    // with the figure, words only between the two, a figure grouped by blanks is the sum whatever
    // short word follows it ("Celkem k úhradě 12 450,90 Ké").
    static const Regex afterSumLabel(
        R"((?mi)(\b(?:total\w*|summ[ae]|celkem|celkom|razem|úhrad[ěe]|zap[łl]aty|betal[ae]n?|pagar|pagare|payer)\b)"
        R"([\p{L} .:]*?[ \x{A0}])(\d{1,3}(?:[ \x{A0}\x{202F}\x{2009}]\d{3})+),(\d\d))"
        R"((?=[ \x{A0}]?(?:[$€£¥]|\p{L}{1,3}\.?)?[ \t]*$))");
    // Tested against the text from the line's start up to the figure, and anchored at its end, so
    // it looks at the word right before the figure. In "Zimmer 2 450,00 €" the 2 belongs to the
    // room, and joining would make 2450,00 of it.
    static const Regex numberWordBefore(
        R"((?i)\b(?:table|room|no|nr|seat|tisch|zimmer|qty|number|items?|points?|count|sold)\.?\s*$)");
    std::vector<RegexMatch> found = spaced.matches(text);
    const auto add = [&](const RegexMatch& m) {
        // The patterns overlap, so one figure can be found by several of them. It is kept once, by
        // where its digits begin; a second entry would make the rebuilding loop below copy the
        // same digits twice.
        if (std::none_of(found.begin(), found.end(), [&](const RegexMatch& f) { return f.start(2) == m.start(2); }))
            found.push_back(m);
    };
    for (const auto& m : afterSumWord.matches(text)) add(m);
    for (const Regex* joins : {&beforeCurrency, &afterSumLabel})
        for (const auto& m : joins->matches(text)) {
            // lastIndexOf gives -1 on the first line, and adding one turns that into 0, the start
            // of the text. Words on earlier lines thus have no say over this figure.
            const int32_t lineStart = text.lastIndexOf(u'\n', 0, m.start(2)) + 1;
            if (!numberWordBefore.contains(slice(text, lineStart, m.start(2)))) add(m);
        }
    // The matches come from four passes and are in no common order, while the rebuilding below
    // walks the text once from left to right and needs them by position.
    std::sort(found.begin(), found.end(),
              [](const RegexMatch& a, const RegexMatch& b) { return a.start(2) < b.start(2); });
    UText16 joined;
    int32_t at = 0;
    for (const auto& m : found) {
        joined.append(text, at, m.start(2) - at);
        const UText16 group = m.text(text, 2);
        // Copies the digits and leaves out whatever blanks grouped them. The decimal comma and the
        // cents lie outside group 2 and follow with the next stretch of plain text: "1 153,35"
        // becomes "1153" and then ",35".
        for (int32_t i = 0; i < group.length(); ++i)
            if (u_isdigit(group.charAt(i))) joined.append(group.charAt(i));
        at = m.end(2);
    }
    return joined.append(text, at, text.length() - at);
}

// Mends amounts that recognition tore apart, in three steps: thousands grouped by blanks are
// joined, cents without a leading zero get one, and dollars printed below their cents are put back
// before them. The line steps work on the text that the first steps left, so the order matters.
UText16 mendSplitAmounts16(const UText16& input) {
    const UText16 text = joinSpacedThousands(input);
    // A point at the start or after a blank, dollar sign, parenthesis or dash.
    static const Regex splitCents(R"((^|[ $(-])\.(\d{2})(?!\d))", [](const UText16& t) {
        for (int32_t at = t.indexOf(u'.'); at >= 0; at = t.indexOf(u'.', at + 1)) {
            if (at == 0) return true;
            char16_t before = t.charAt(at - 1);
            if (before == u' ' || before == u'$' || before == u'(' || before == u'-') return true;
        }
        return false;
    });
    static const Regex dollarsAbove(R"(\$ (\d{2}))");
    static const Regex dollars(R"([1-9]\d{0,3})");
    UText16 mended;
    int32_t at = 0;
    // "$.99" becomes "$0.99". The character before the point is put back as group 1, and "1.99" is
    // left alone because a digit stands before its point. Cents followed by a third digit are no
    // cents and stay too.
    for (const auto& m : splitCents.matches(text)) {
        mended.append(text, at, m.start() - at).append(m.text(text, 1)).append(u"0.").append(m.text(text, 2));
        at = m.end();
    }
    mended.append(text, at, text.length() - at);
    auto lines = splitAt(mended, u'\n');
    // Looks for a line that is just "$ 99" over a line that is just "12" and makes "$12.99" of the
    // two. Both must match as a whole: with any other word on either line they are no halves of
    // one price.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        UText16 above = trimmed(lines[i - 1]), here = trimmed(lines[i]);
        if (!dollarsAbove.wholeMatch(above) || !dollars.wholeMatch(here)) continue;
        UText16 cents = dollarsAbove.first(above)->text(above, 1);
        lines[i - 1] = UText16(u"$").append(here).append(u'.').append(cents);
        // After the erase, index i is the line that followed the pair, and the loop moves past it
        // to compare it with its own successor. The mended line needs no second look, since
        // "$12.99" no longer has the shape of cents alone.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    UText16 out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.append(u'\n');
        out.append(lines[i]);
    }
    return out;
}

} // namespace

// The same mending that the Page constructor applies to its text, offered on UTF-8 so that other
// code can see amounts as the page model reads them.
std::string mendSplitAmounts(std::string_view text) { return utf8(mendSplitAmounts16(u16(text))); }

// Builds all that later questions draw on. The text is mended, cut into pages at form feeds and
// then into lines, and each line is read once. From those readings come the sets of printed
// figures (keys, wholes, percents, quantities), the figures that follow from them (savingsRuns,
// nets, repeats) and the two indexes from a figure to its lines. With zeroDecimal set, wholesOf is
// told that the currency has no cents.
Page::Page(std::string_view pageText, bool zeroDecimal) {
    std::int64_t scale = HomeCurrency::minorUnitsPerUnit();
    UText16 original = u16(pageText);
    auto pages = splitAt(mendSplitAmounts16(original), u'\f');
    // lines16_ and pageOfLine grow in step and share an index; a line added to one without the
    // other would shift the page of all lines after it. Pages count from 0, and an empty page
    // takes a number though it adds no line.
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (auto& line : nonEmptyLines(pages[p])) {
            lines16_.push_back(std::move(line));
            pageOfLine.push_back(static_cast<int>(p));
        }
    std::size_t count = lines16_.size();
    lines.reserve(count);
    lower16_.reserve(count);
    amounts_.reserve(count);
    // Each line is read once: its text without percentages, lower-cased forms,
    // number runs with their keys, amount and sign serve every later question.
    std::vector<UText16> plain, plainLower;
    // plainRuns gets an entry for each line in turn, while percentageRuns is sized beforehand,
    // because it is filled by index and just for lines that hold a percentage. The entries of
    // other lines stay empty, and printedRuns below picks the right one.
    std::vector<std::vector<NumberRun>> plainRuns, percentageRuns(count);
    std::vector<std::optional<Cents>> plainAmounts;
    std::vector<bool> plainNegative;
    plain.reserve(count);
    plainLower.reserve(count);
    plainRuns.reserve(count);
    plainAmounts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const UText16& line = lines16_[i];
        lines.push_back(utf8(line));
        lower16_.push_back(lowered(line));
        bool hasPercentage = percentage().contains(line);
        percentage_.push_back(hasPercentage);
        // A percentage gives way to a blank, not to nothing, so that the text on its two sides
        // does not grow together into a new number.
        plain.push_back(hasPercentage ? percentage().replacingAll(line, u" ") : line);
        plainLower.push_back(hasPercentage ? lowered(plain.back()) : lower16_.back());
        plainRuns.push_back(numberRunsOf(plain.back()));
        plainAmounts.push_back(amountOfRuns(plainRuns.back(), scale));
        if (hasPercentage) percentageRuns[i] = numberRunsOf(line);
        amounts_.push_back(hasPercentage ? amountOfRuns(percentageRuns[i], scale) : plainAmounts.back());
        negative_.push_back(negativeAmount().contains(line));
        // The sign is asked again once the percentages are gone, so that a minus belonging to a
        // rate does not turn the line into a discount for savingsRuns and nets. Without a
        // percentage both forms are equal and the first answer is reused.
        plainNegative.push_back(hasPercentage ? negativeAmount().contains(plain.back()) : negative_.back());
    }
    // The numbers of the line as printed, percentages included. The index of lines is built from
    // these, while keys comes from the lines without percentages. An amount can thus have a line
    // in runLines_ and still not be in keys, which is why many questions below skip percentage
    // lines.
    auto printedRuns = [&](std::size_t i) -> const std::vector<NumberRun>& {
        return percentage_[i] ? percentageRuns[i] : plainRuns[i];
    };
    std::tie(taxParts, taxDated) = taxPartsOf(lines16_, lower16_);

    static const Regex spaceBeforePoint(R"((\d+) \.(\d{2})\b)", [](const UText16& t) { return t.indexOf(u" .") >= 0; });
    // Ends in a digit, a point or comma and a digit: only the last four code units can tell.
    static const Regex oneDecimalRun(R"(.*\d[.,]\d)", [](const UText16& t) {
        int32_t n = t.length();
        auto separator = [&](int32_t at) { return at >= 0 && (t.charAt(at) == u'.' || t.charAt(at) == u','); };
        return n >= 3 && (separator(n - 2) || separator(n - 3));
    });
    // Which number runs may vouch for an amount. A run marked onlyNumbers is left out, and so is
    // one with a single decimal such as "4.5", which is no way to print cents.
    auto addKeys = [&](const NumberRun& run) {
        if (run.onlyNumbers || oneDecimalRun.wholeMatch(run.text)) return;
        keys.insert(run.keys.begin(), run.keys.end());
    };
    for (const auto& found : plainRuns)
        for (const auto& run : found) addKeys(run);
    // The unmended text is read a second time for amounts with a blank before the point. In "12
    // .50" the mending sees cents without a zero and writes "12 0.50", which loses the 12.50.
    // These amounts enter keys alone, so prints can say yes where lineIndices finds no line.
    UText16 unmended(original);
    unmended.findAndReplace(u"\f", u"\n");
    for (const auto& line : nonEmptyLines(unmended)) {
        UText16 noPercent = percentage().replacingAll(line, u" ");
        for (const auto& m : spaceBeforePoint.matches(noPercent))
            addKeys(NumberRun(UText16(m.text(noPercent, 1)).append(u'.').append(m.text(noPercent, 2))));
    }
    for (const auto& line : plain) localeAmountsOf(line, keys);

    std::vector<std::vector<RegexMatch>> integers;
    // Each line's plain integers are matched once and used twice, by wholesOf here and by
    // wholeNumbersOfLine in the last loop. Both index this vector by line number, so it must keep
    // an entry for lines without any.
    integers.reserve(count);
    for (const auto& line : plain) integers.push_back(plainInteger().matches(line));
    wholes = wholesOf(plain, plainLower, zeroDecimal, integers);
    for (const auto& line : lines16_)
        for (const auto& m : percentage().matches(line)) {
            UText16 number = m.text(line);
            number.truncate(number.indexOf(u'%'));
            for (const auto& k : text::keys(trimmed(number))) percents.insert(k);
        }
    quantities = quantitiesOf(plain);

    std::vector<std::optional<Cents>> negatives;
    // Keeps one entry a line, with a nullopt where the line is no discount, because savingsRunsOf
    // tells neighbouring lines by their index.
    for (std::size_t i = 0; i < count; ++i) negatives.push_back(plainNegative[i] ? plainAmounts[i] : std::nullopt);
    savingsRuns = savingsRunsOf(negatives);
    nets = netsOf(plain, plainRuns, plainAmounts, plainNegative);
    repeats = repeatsOf(plain, plainAmounts);

    for (int i = 0; i < lineCount(); ++i) {
        auto line = static_cast<std::size_t>(i);
        for (const auto& run : printedRuns(line))
            for (const auto& k : run.keys) {
                auto& at = runLines_[k];
                // Lines are visited from top to bottom, so comparing with the last entry is enough
                // to list a line once, and each list stays sorted without further work.
                if (at.empty() || at.back() != i) at.push_back(i);
            }
        for (auto& number : wholeNumbersOfLine(plain[line], plainLower[line], integers[line])) {
            auto& at = wholeLines_[number];
            if (at.empty() || at.back() != i) at.push_back(i);
        }
    }
}

// MARK: Where an amount stands

bool Page::prints(Cents cents) const {
    // An amount with cents must be printed as such. One whose key has no point may also stand as a
    // bare whole number, and that second way is open just to those wholesOf accepted as money.
    std::string k = amountKey(cents);
    if (keys.count(k)) return true;
    return k.find('.') == std::string::npos && wholes.count(k);
}

// For numbers that are not held as cents, such as a count. A whole number below 1000 has to appear
// as a quantity, since small integers stand all over a page and would prove nothing. Other numbers
// are looked up among the printed figures.
bool Page::printsNumber(double number) const {
    if (!std::isfinite(number)) return false;
    if (number == std::floor(number) && std::fabs(number) < 1000)
        return quantities.count(std::to_string(static_cast<long long>(number))) > 0;
    // The bounds keep the fixed notation short enough for the buffer. Beyond them lies nothing a
    // page would print as a count or a price.
    double magnitude = std::fabs(number);
    if (magnitude >= 1e16 || magnitude < 1e-4) return false;
    char buffer[64];
    // to_chars writes the shortest digits that read back as the same double, so 0.1 is "0.1" and
    // not a long tail that no page prints. A whole number comes out without a point and gets ".0"
    // below, so that 1500 is looked up as a decimal like the rest.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    if (error != std::errc()) return false;
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return keys.count(numberKeys(text).front()) > 0;
}

// The lines that print an amount, topmost first and each once, from the index of number runs and,
// for a whole amount that wholes accepts, the index of bare integers. Percentage lines can be
// among them, so a caller that must not confuse a rate with an amount has to check
// isPercentageLine.
std::vector<int> Page::lineIndices(Cents cents) const {
    std::string k = amountKey(cents);
    const std::vector<int>* byWhole = nullptr;
    if (k.find('.') == std::string::npos && wholes.count(k))
        if (auto it = wholeLines_.find(k); it != wholeLines_.end()) byWhole = &it->second;
    auto it = runLines_.find(k);
    return merged(byWhole, it == runLines_.end() ? nullptr : &it->second);
}

std::vector<std::string> Page::linesHolding(Cents cents) const {
    std::vector<std::string> out;
    for (int i : lineIndices(cents)) out.push_back(lines[static_cast<std::size_t>(i)]);
    return out;
}

bool Page::printsNegative(Cents cents) const {
    // One negative line is enough, even if the same amount also stands elsewhere without a minus.
    auto at = lineIndices(cents);
    return std::any_of(at.begin(), at.end(), [&](int i) { return showsNegative(i); });
}

int Page::negativeLineCount(Cents cents) const {
    // Counts lines, not occurrences: an amount printed twice on one negative line counts once.
    auto at = lineIndices(cents);
    return static_cast<int>(std::count_if(at.begin(), at.end(), [&](int i) { return showsNegative(i); }));
}

bool Page::printsNear(Cents cents, std::string_view label) const {
    auto words = wordsOf(u16(label), 3);
    // A label that yields no words to look for can't confirm anything, so the answer is no, not a
    // match on whichever line holds the amount.
    if (words.empty()) return false;
    for (int i : lineIndices(cents))
        if (holdsHalf(lower16(i), words)) return true;
    return false;
}

// The label may stand on the amount's own line or on the one above, as where a column sets figures
// under their names. It is matched against lower-cased lines, so a pattern passed in must be
// written in lower case.
bool Page::printsBeside(Cents cents, const Regex& label) const {
    for (int i : lineIndices(cents))
        if (label.contains(lower16(i)) || (i > 0 && label.contains(lower16(i - 1)))) return true;
    return false;
}

bool Page::printsAsRefund(Cents cents) const {
    for (int i : lineIndices(cents))
        if (isRefundLine(lines[static_cast<std::size_t>(i)])) return true;
    return false;
}

bool isRefundLine(std::string_view printed) {
    // In "Coffee - $3.00" the dash parts the name from the price and is no minus. It is blanked
    // before the sign is asked, or an ordinary sale would pass for a refund.
    static const Regex separatorDash(R"(\s-\s+(?=\$\d))");
    static const Regex inParentheses(R"(\(\$?[\d,]+\.\d{2}\))", u"(");
    // Phrases about the shop's rules are cut out before the refund words are searched: "Return
    // policy: 30 days" leaves ": 30 days" and is no refund, while "Refund 12.00" keeps its word.
    static const Regex policy(
        R"(\b(no\s+refunds?|refund\s+policy|returns?\s*(policy|accepted|within|:\s*\d+\s*days?)))");
    static const Regex refundWord(R"(\b(refund|return))");
    UText16 line = u16(printed);
    if (negativeAmount().contains(separatorDash.replacingAll(line, u" "))) return true;
    if (inParentheses.contains(line)) return true;
    return refundWord.contains(policy.replacingAll(lowered(line), u""));
}

// MARK: Totals, taxes and tips

namespace {
// Kept in one place so that namesTax and printsBesideTaxWord agree on what names a tax. The
// optional blank in "t ax" allows for a word split by recognition, and the main words are closed
// by "no letter follows", which lets a rate stand directly behind them, as in "vat20".
const Regex& taxWord() {
    static const Regex word(
        R"(\b(t ?ax(es)?|taxe|vat|gst|hst|pst|qst|mwst|ust|iva|tva|btw|moms|mva|alv|igv|dph|steuer|impuesto|imposta)(?![a-z])|\bda[ňn][ěe]?\b|\báfa\b|[a-z]{2,}tx\b)");
    return word;
}
} // namespace

bool Page::namesTax() const {
    for (int i = 0; i < lineCount(); ++i)
        if (taxWord().contains(lower16(i))) return true;
    return false;
}

bool Page::printsBesideTaxWord(Cents cents) const { return printsBeside(cents, taxWord()); }

bool Page::namesTip() const {
    static const Regex tipWord(R"(\btips?\b|gratuity|trinkgeld|propina|pourboire|mancia|\bfooi\b|dricks)");
    for (int i = 0; i < lineCount(); ++i)
        if (tipWord.contains(lower16(i))) return true;
    return false;
}

bool Page::sumsTaxParts(Cents tax) const {
    // Three ways to add the parts up: all of them, those flagged in taxDated, and those not
    // flagged. With parts 100, 200 and 300, the first two flagged, a tax of 600 or of 300 passes
    // the first or second way.
    std::vector<Cents> groups[3];
    for (std::size_t i = 0; i < taxParts.size(); ++i) {
        groups[0].push_back(taxParts[i]);
        // A part without a flag of its own still counts in the group of all parts, and the check
        // keeps the index within taxDated.
        if (i >= taxDated.size()) continue;
        groups[taxDated[i] ? 1 : 2].push_back(taxParts[i]);
    }
    // A group needs two parts, since one part is a printed figure and no sum. A sum that leaves 64
    // bits counts as no match.
    for (const auto& group : groups)
        if (group.size() >= 2 && Money::orElse(false, [&] { return Money::sum(group) == tax; })) return true;
    return false;
}

namespace {
// A line that names the total, or the amount due, in the languages the library reads; a subtotal
// (also one before tax: "Total ilíquido", "Totale imponibile", "Totaal excl. btw"), a total of the
// tax or of the net amounts and a count of items are no total.
bool isTotalWordLine(const Page& page, int i) {
    static const Regex total(
        R"(\b(?:total|totale|totaal|summe|summa|suma|gesamt(?:betrag|summe)?|endbetrag|rechnungsbetrag)\b|)"
        R"(\b(?:rechnungs|gesamt|end|schluss)total\b|)"
        R"(\b(?:amount|balance)\s+due\b|\bzu\s+zahlen\b|\bmontant\s+(?:ttc|d[uû])\b|)"
        R"(\b[àa]\s+payer\b|\b(?:valor|importe|montante)\s+a\s+pagar\b|\bda\s+pagare\b|)"
        R"(\bte\s+betalen\b|\bdo\s+zap[łlt]aty\b|\bat{1,2}\s+betal[ae]\b|)"
        R"(\b(?:celkem|celkom|spolu|razem|totalt|yhteens[äa]|maksettava)\b|\bk\s+(?:úhrad[ěe]|zaplacen[íi])\b)");
    // Wins over the list above: "Total excl. VAT 100.00" holds a total word and is still refused.
    // A word added to the first list may need its net or subtotal form added here.
    static const Regex notTotal(
        R"(\bsub\s?-?\s?tota(?:l|le|al)|zwischen(?:summe|total)|sous-total|\bnet(?:to)?\b|\bexcl|\bhors\s+taxes?\b|)"
        R"(\bht\b|\btota(?:l|le|al)\s+(?:vat|tax|taxes|mwst|ust|tva|gst|iva|btw)\b|)"
        R"(\b(?:vat|tax|mwst|ust|tva|gst|iva|btw)\s+total\b|\bsavings?\b|\bdiscounts?\b|rabatt|remise|)"
        R"(\bil[ií]quido\b|imponibile|imponible|tribut[áa]vel|\b(?:sem|sin|senza|zonder)\s+(?:iva|btw)\b|)"
        R"(\bs/\s?iva\b|descuento|desconto|sconto|korting|\bexkl|\butan\s+moms\b|\bbez\s+(?:dph|vat)\b|z[áa]klad|)"
        R"(\bveroton\b)");
    const UText16& low = page.lower16(i);
    return !page.isPercentageLine(i) && total.contains(low) && !notTotal.contains(low) && !countPattern().contains(low);
}
} // namespace

bool Page::printsZeroTotal() const {
    for (int i = 0; i < lineCount(); ++i) {
        if (!isTotalWordLine(*this, i)) continue;
        // A number on the total's own line settles the matter: with "Total 12.00" a 0.00 on the
        // next line is not looked at. The line below counts just where the label stands without
        // any number.
        bool shown = hasNumberChar(line16(i)) ? zeroPattern().contains(line16(i))
                                              : i + 1 < lineCount() && zeroPattern().contains(line16(i + 1));
        if (shown) return true;
    }
    return false;
}

namespace {
// "Total 1'234.56" and "Total 1 234,56 €" print one amount, not 234.56.
// A line below a label that prints no figure is the label's figure only where it prints one figure
// alone ("USD 1,250.00"): a sentence of figures below it ("GBP 987.50 at 0.7900 GBP/USD") is
// another thing, as a text layer sets a column's figures apart from their labels.
bool oneFigureOnly(const Page& page, int i) { return ProseCheck::numberRuns(page.line16(i)).size() == 1; }

std::optional<Cents> groupedAmountOf(const Page& page, int i) {
    // Keys with a point are taken first, as these are amounts read with their grouping and their
    // cents. Where there is none that parses, the line's ordinary amount is used.
    std::set<std::string> grouped;
    localeAmountsOf(page.line16(i), grouped);
    for (const std::string& key : grouped)
        if (key.find('.') != std::string::npos)
            if (auto cents = Money::parse(key, HomeCurrency::minorUnitsPerUnit())) return cents;
    return page.amountOfLine(i);
}
} // namespace

std::optional<Cents> Page::printedTotal() const {
    static const Regex notATotal(R"(\b(balance|change|net\s+due|tax|tip|sub\s?-?\s?total)\b)",
                                 {u"balance", u"change", u"net", u"tax", u"tip", u"sub"});
    const auto amountOf = [&](int i) { return groupedAmountOf(*this, i); };
    // A set, so that a total printed several times with the same value is still one answer. Two
    // different values leave the total undecided, and the function returns none rather than choose
    // between them.
    std::set<Cents> found;
    for (int i = 0; i < lineCount(); ++i) {
        if (!isTotalWordLine(*this, i)) continue;
        if (auto amount = amountOf(i); amount && *amount != 0) {
            // The line's minus is put on the amount here, so a refund's total comes back negative.
            // printedAmountDue differs in this: it leaves negative lines out.
            found.insert(showsNegative(i) ? -*amount : *amount);
            continue;
        }
        // A total line that holds some number, even a zero amount or a count, does not borrow the
        // figure below it. A bare label does, provided that the next line is no total of its own,
        // names no balance, change, tax or tip, and prints a single figure.
        if (hasNumberChar(line16(i)) || i + 1 >= lineCount()) continue;
        if (text::isTotalLine(line16(i + 1)) || notATotal.contains(lower16(i + 1)) || !oneFigureOnly(*this, i + 1))
            continue;
        if (auto next = amountOfLine(i + 1); next && *next != 0) found.insert(showsNegative(i + 1) ? -*next : *next);
    }
    if (found.size() != 1) return std::nullopt;
    return *found.begin();
}

namespace {
// What a bill asks where it is paid after its day ("Amount due after 05/20/2026 $153.98", "If paid
// after the due date"): a larger figure beside the amount due, never the one it asks.
bool paidLate(const UText16& low) {
    static const Regex late(
        R"(\bafter\s+(?:the\s+due\s+date|\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4}|\d{4}-\d{2}-\d{2}|(?:\d{1,2}\s+)?)"
        R"((?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sept?(?:ember)?|)"
        R"(oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\b\.?(?:\s+\d{1,2}\b)?)|)"
        R"(\bnach\s+dem\s+(?:f[äa]lligkeitsdatum|\d{1,2}\.)|\bapr[èe]s\s+le\s+\d{1,2}\b)");
    return late.contains(low);
}
} // namespace

std::optional<Cents> Page::printedAmountDue() const {
    static const Regex due(R"(\b(?:amount|balance|total)\s+(?:now\s+)?due\b|\bamount\s+payable\b|\bzu\s+zahlen\b|)"
                           R"(\b(?:amount|balance|total)\s+(?:you\s+owe|owed|owing)\b|)"
                           R"(\bnachzahlung\b|\b(?:offener|f[äa]lliger)\s+betrag\b|\brestbetrag\b|\bmontant\s+d[uû]\b|)"
                           R"(\b(?:reste|net|montant|total|solde)\s+[àa]\s+payer\b|)"
                           R"(\b(?:total|valor|importe|montante)\s+a\s+pagar\b|\b(?:totale|importo)\s+da\s+pagare\b|)"
                           R"(\bnetto\s+(?:a|da)\s+pagare\b|\bl[íi]quido\s+a\s+pagar\b|)"
                           R"(\b(?:totaal\s+)?te\s+betalen\b|\bdo\s+zap[łlt]aty\b|\bat{1,2}\s+betal[ae]\b|)"
                           R"(\bk\s+(?:úhrad[ěe]|zaplacen[íi])\b|\bmaksettava\b)");
    // A card statement's smallest payment is also called an amount due, but it is not what the
    // document asks in full.
    static const Regex notDue(R"(\bminimum\b|\bmindest)");
    std::set<Cents> found;
    for (int i = 0; i < lineCount(); ++i) {
        const UText16& low = lower16(i);
        if (isPercentageLine(i) || !due.contains(low) || notDue.contains(low) || paidLate(low)) continue;
        std::optional<Cents> amount = groupedAmountOf(*this, i);
        int at = i;
        // The assignment inside the call moves `at` to the line the amount came from, so that the
        // sign tested next is that line's and not the label's.
        if (!amount && !hasNumberChar(line16(i)) && i + 1 < lineCount() && oneFigureOnly(*this, i + 1))
            amount = groupedAmountOf(*this, at = i + 1);
        if (amount && *amount > 0 && !showsNegative(at)) found.insert(*amount);
    }
    // As with the total, differing amounts give no answer, while one amount repeated on a payment
    // slip still counts as one.
    if (found.size() != 1) return std::nullopt;
    return *found.begin();
}

namespace {

// The first of a line's amounts, where it prints several: a pay stub's period before its year to date.
std::optional<Cents> firstAmountOf(const Page& page, int i) {
    // Each run is read by itself, which keeps the amounts in printed order: "Net pay 1,250.00
    // 15,000.00" gives 1,250.00. With fewer than two amounts there is nothing to choose, and the
    // line is read as a whole with its grouping.
    std::vector<Cents> amounts;
    for (const NumberRun& run : numberRunsOf(page.line16(i)))
        if (const auto amount = amountOfRuns({run}, HomeCurrency::minorUnitsPerUnit())) amounts.push_back(*amount);
    return amounts.size() > 1 ? std::optional(amounts.front()) : groupedAmountOf(page, i);
}

// The one amount, its sign aside, that the lines naming the label print, or the line below one
// that prints no figure; none where they print none or several (a zero counts where `zeroCounts`).
// A line's first amount counts where `firstOfLine`, else its last.
std::optional<Cents> labelledAmount(const Page& page, const Regex& label, bool zeroCounts, bool firstOfLine = false) {
    std::set<Cents> found;
    for (int i = 0; i < page.lineCount(); ++i) {
        if (page.isPercentageLine(i) || !label.contains(page.lower16(i))) continue;
        std::optional<Cents> amount = firstOfLine ? firstAmountOf(page, i) : groupedAmountOf(page, i);
        if (!amount && !hasNumberChar(page.line16(i)) && i + 1 < page.lineCount() && oneFigureOnly(page, i + 1))
            amount = groupedAmountOf(page, i + 1);
        // Stored without its sign, so "50.00" and "-50.00" on two lines are one amount and not a
        // contradiction.
        if (amount && (zeroCounts || *amount != 0)) found.insert(*amount < 0 ? -*amount : *amount);
    }
    if (found.size() != 1) return std::nullopt;
    return *found.begin();
}

} // namespace

std::optional<Cents> Page::printedCreditTotal() const {
    static const Regex credit(
        R"(\bgutschrifts?(?:betrag|summe)\b|\bbetrag\s+der\s+gutschrift\b|)"
        R"(\b(?:credit|refund)\s+(?:total|amount)\b|\btotal\s+(?:credit|refund)(?:ed)?\b|)"
        R"(\bamount\s+(?:credited|refunded)\b|\bmontant\s+(?:de\s+l['’]\s*avoir|cr[ée]dit[ée]|rembours[ée])\b|)"
        R"(\btotal\s+(?:de\s+l['’]\s*)?avoir\b|\bimporte\s+(?:a\s+)?abonado\b|\bcreditbedrag\b|)"
        R"(\btotale\s+(?:nota\s+di\s+)?credito\b|\bvalor\s+(?:a\s+)?creditado\b)");
    return labelledAmount(*this, credit, false);
}

std::optional<Cents> Page::printedNewBalance() const {
    static const Regex balance(
        R"(\b(?:new|closing|statement|current)\s+balance\b|\bneuer\s+saldo\b|\bsaldo\s+neu\b|)"
        R"(\bnouveau\s+solde\b|\bsolde\s+(?:nouveau|final)\b|\bnuevo\s+saldo\b|)"
        R"(\bsaldo\s+(?:final|nuovo|novo)\b|\bnuovo\s+saldo\b|\bnieuw\s+saldo\b|\bnovo\s+saldo\b|)"
        R"(\bny\s+saldo\b|\bnowe?\s+saldo\b)");
    // Zero counts here: a balance of 0.00 is a real balance, while a credit, a payment received or
    // a net pay of zero is passed over.
    return labelledAmount(*this, balance, true);
}

std::optional<Cents> Page::printedAmountReceived() const {
    static const Regex received(
        R"(\b(?:amount|sum|total)\s+(?:received|paid)\b|\b(?:betrag|summe)\s+(?:dankend\s+)?erhalten\b|)"
        R"(\berhaltener\s+betrag\b|\bmontant\s+(?:re[çc]u|pay[ée])\b|\bsomme\s+re[çc]ue\b|)"
        R"(\bimporte\s+(?:recibido|pagado)\b|\bimporto\s+(?:ricevuto|pagato)\b|\bbedrag\s+ontvangen\b|)"
        R"(\bvalor\s+(?:recebido|pago)\b)");
    return labelledAmount(*this, received, false);
}

std::optional<Cents> Page::printedNetPay() const {
    static const Regex net(
        R"(\bnet\s+(?:pay|paid|salary|wages?|earnings)\b|\btake[\s-]home\s+pay\b|)"
        R"(\bnetto(?:lohn|gehalt|verdienst|bez[üu]ge|entgelt)\b|\bauszahlungsbetrag\b|\bnet\s+[àa]\s+payer\b|)"
        R"(\bnetto\s+(?:a|da)\s+pagare\b|\bnetto\s+in\s+busta\b|\bl[íi]quido\s+a\s+(?:percibir|receber)\b|)"
        R"(\bnettoloon\b|\bnetto\s+uitbetaling\b|\bnettol[øoö]n\b|\budbetalt\b|\butbetalt?\b)");
    // The last argument asks for the first amount of the line, the one before any year-to-date
    // column.
    return labelledAmount(*this, net, false, true);
}

bool Page::printsOnBalanceLine(Cents cents) const {
    static const Regex balance(R"(\btotal|\bsumme\b|gesamt|balance|\bsolde\b|\bsaldo\b|kontostand|)"
                               R"(\bamount\s+due\b|\bzu\s+zahlen\b|\bmontant\s+d[uû]\b|[àa]\s+payer\b|)"
                               R"(\bvalue\b|\bwert\b|depotwert|\bvaleur\b)");
    static const Regex opening(R"(previous|opening|beginning|brought\s+forward|balance\s+forward|\balt(?:er|es)?\b|)"
                               R"(vortrag|anfangs|ancien|pr[ée]c[ée]dent|initial|\breport\b)");
    // "Previous balance 80.00" names a balance and is still refused, since what the account opened
    // with is not what it stands at. Both patterns see the lower-cased line.
    const auto names = [&](int i) { return balance.contains(lower16(i)) && !opening.contains(lower16(i)); };
    // The label may also be the line above, but just where that line prints no number; with one of
    // its own, it labels that number and not this amount. printsOnTotalLine keeps the same rule.
    for (int i : lineIndices(cents))
        if (names(i) || (i > 0 && !hasNumberChar(line16(i - 1)) && names(i - 1))) return true;
    return false;
}

bool Page::printsOnTotalLine(Cents cents) const {
    for (int i : lineIndices(cents))
        if (isTotalWordLine(*this, i) || (i > 0 && isTotalWordLine(*this, i - 1) && !hasNumberChar(line16(i - 1))))
            return true;
    return false;
}

bool Page::printsPercent(double percent) const {
    // The bound keeps the text within the buffer and the product below well within 64 bits. The
    // sign is dropped throughout, so -5 is found where the pages print 5 %.
    if (!std::isfinite(percent) || std::fabs(percent) >= 1e6) return false;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", std::fabs(percent));
    if (percents.count(numberKey(buffer))) return true;
    // "APR 24.99" without its sign, on a line that names the rate.
    static const Regex rate(R"(\b(?:apr|rate|zins\w*|taux)\b)");
    // The rate as if it were an amount, 24.99 as 2499 with a hundred minor units, because a number
    // without a percent sign is indexed as one. Rounding matters: the product can fall a hair
    // below the whole number, and cutting it off would look up the wrong figure.
    const Cents asAmount = std::llround(std::fabs(percent) * static_cast<double>(HomeCurrency::minorUnitsPerUnit()));
    for (int i : lineIndices(asAmount))
        if (rate.contains(lower16(i))) return true;
    return false;
}

bool Page::printsFigures(std::string_view text, const Regex* label) const {
    const auto named = [&](int i) {
        return !label || label->contains(lower16(i)) || (i > 0 && label->contains(lower16(i - 1)));
    };
    // All numbers of the text must be printed, and one that is not ends the search. A text without
    // any number has nothing to disprove and is accepted.
    for (const auto& run : numberRunsOf(u16(text))) {
        bool printed = false;
        if (!label)
            for (const auto& k : run.keys)
                printed = printed || keys.count(k) ||
                          (k.find('.') == std::string::npos && (wholes.count(k) || quantities.count(k)));
        // Reached with a label, or where the sets did not know the number. A label narrows the
        // search to lines that name it or stand directly below one that does. Equal text is
        // accepted besides equal keys, so a number printed the same way passes without being read
        // as an amount.
        for (int i = 0; i < lineCount() && !printed; ++i) {
            if (!named(i)) continue;
            for (const auto& own : numberRunsOf(line16(i)))
                if (own.text == run.text || own.keys == run.keys) printed = true;
        }
        if (!printed) return false;
    }
    return true;
}

namespace {
// Steps by code point, not by code unit, so a character outside the basic plane is tested and
// copied whole.
UText16 kept(const UText16& text, bool (*keep)(UChar32)) {
    UText16 out;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (keep(text.char32At(i))) out.append(text.char32At(i));
    return out;
}
bool isLetterOrNumber(UChar32 c) { return isLetterChar(c) || isNumberChar(c); }
} // namespace

// Tells what the pages print a whole amount as, where it is there just as some other number. No
// answer comes back if the amount has cents, stands among the printed keys or is not among the
// whole numbers at all.
std::optional<std::string> Page::printedOnlyAsNumber(Cents cents) const {
    const std::string key = amountKey(cents);
    if (key.find('.') != std::string::npos || keys.count(key) || !wholes.count(key)) return std::nullopt;
    std::optional<std::string> what;
    for (int i = 0; i < lineCount(); ++i)
        for (const RegexMatch& m : plainInteger().matches(line16(i))) {
            UText16 number = m.text(line16(i), 2);
            if (utf8(number.findAndReplace(u",", u"")) != key) continue;
            const std::optional<std::string> printedAs = numberPrintedAs(line16(i), lower16(i), m.start(2), m.end(2));
            // A single place where the number is not explained as something else may be the amount
            // itself, so it outweighs all the others.
            if (!printedAs) return std::nullopt;
            if (!what) what = printedAs;
        }
    return what;
}

// Compares letters and digits alone, lower-cased, so that separators do not matter: "400 000 000"
// on the page matches "400000000", and "INV-2041" matches "inv2041".
bool Page::printsWholeNumber(std::string_view number) const {
    const UText16 wanted = kept(lowered(u16(number)), isLetterOrNumber);
    if (wanted.isEmpty()) return false;
    const auto digitsOnly = [](const UText16& word) { return kept(word, isNumberChar).length() == word.length(); };
    for (int i = 0; i < lineCount(); ++i) {
        const std::vector<UText16> words = runsOf(lower16(i), isLetterOrNumber);
        for (std::size_t first = 0; first < words.size(); ++first) {
            UText16 joined;
            // Words are joined from each starting point until the text is as long as the wanted
            // number. A page word that merely contains it does not match, since the joined text
            // has to be equal.
            for (std::size_t last = first; last < words.size() && joined.length() < wanted.length(); ++last) {
                joined.append(words[last]);
                if (joined != wanted) continue;
                // Digits beside digits mean a longer number of which this would be a piece:
                // "345678" is refused in "12 345 678", and "2025" in "08/03/2025". A letter word
                // beside it does no harm, so "2041" is found in "INV-2041".
                const bool before = first > 0 && digitsOnly(words[first - 1]) && digitsOnly(words[first]);
                const bool after = last + 1 < words.size() && digitsOnly(words[last + 1]) && digitsOnly(words[last]);
                if (!before && !after) return true;
            }
        }
    }
    return false;
}

namespace {

// The currencies a bare "$" can be settled on. One that is not in this set, such as the Mexican
// peso, is not chosen for the sign even where the pages print its code.
const std::set<std::string>& dollarCodes() {
    static const std::set<std::string> codes{"USD", "CAD", "AUD", "NZD", "SGD", "HKD"};
    return codes;
}

// The crowns, which all print "kr".
const std::set<std::string>& crownCodes() {
    static const std::set<std::string> codes{"SEK", "NOK", "DKK", "ISK"};
    return codes;
}

// The currency marks of each line, as printed: a sign or code before or after its figure ("€12,50",
// "12,50 EUR", "EUR12.50"), or a currency named in words ("Beträge in Euro"); a dollar sign as "$"
// and a crown as "kr", for the page to settle.
std::vector<std::set<std::string>> rawMarks(const Page& page) {
    // A sign before a point, a blank and a number abbreviates a word ("DOKLAD £. 2026-0417" is how
    // recognition writes "č."), as money never stands.
    // Codes stand apart from letters, not from digits; "Fr." ("Fr. Keller" is a Frau) is a mark
    // only beside a figure, and so are the codes that are also words ("TRY 2 FOR 5.00", "MR RON
    // HALL"), beside a figure with its cents.
    static const Regex mark(
        R"((?<![\p{L}])(?:US|CA|C|AU|A|NZ|HK|S|R)\$|[€£¥₹₩₺₽₪₱₴₫฿$](?!\.\s+\d)|)"
        R"((?<![\p{L}])(?:EUR|GBP|USD|CHF|CAD|AUD|NZD|JPY|SEK|NOK|DKK|PLN|CZK|HUF|INR|CNY|SGD|HKD)(?![\p{L}])|)"
        R"((?<=[.,]\d\d)\s?(?:ISK|RON|BGN|TRY|ZAR|BRL|MXN|ILS|AED|KRW|THB)(?![\p{L}])|)"
        R"((?<![\p{L}])(?:ISK|RON|BGN|TRY|ZAR|BRL|MXN|ILS|AED|KRW|THB)(?=\s?\d{1,3}(?:[.,' ]?\d{3})*[.,]\d\d(?!\d))|)"
        R"(\b(?:Fr|SFr)\.(?=\s?\d)|(?<=\d)\s?(?:Fr|SFr)\.|(?<![\p{L}])(?:zł|Kč)(?![\p{L}]))");
    // In the lower-cased line: codes in lower case beside a figure with its cents, "euro" and "kr"
    // beside a figure, and the currencies named in words.
    static const Regex lowerMark(R"((?<=[.,]\d\d)\s?(?:eur|gbp|usd|chf)(?![\p{L}])|)"
                                 R"((?<![\p{L}])(?:eur|gbp|usd|chf)(?=\s?\d{1,3}(?:[.,' ]?\d{3})*[.,]\d\d(?!\d))|)"
                                 R"((?<=\d)\s?euros?\b|\beuros?(?=\s?\d)|\b(?:in|en)\seuros?\b|)"
                                 R"((?<=\d|,-)\s?kr\.?(?![\p{L}])|(?<![\p{L}])kr\.?(?=\s?\d)|\bkron[oe]r\b|)"
                                 R"(\b(?:pounds?\ssterling|schweizer\sfranken|francs?\ssuisses?|us\sdollars?)\b)",
                                 {u"eur", u"gbp", u"usd", u"chf", u"kr", u"sterling", u"fran", u"dollar"});
    // Looked up by the mark exactly as printed, before any change of case, since "Kč" and "Fr."
    // are told by their spelling. A bare "$" is missing on purpose: it passes through as itself
    // for currencyMarks to settle.
    static const std::map<std::string, std::string> ofSign{
        {"€", "EUR"},   {"£", "GBP"},   {"¥", "JPY"},  {"₹", "INR"},   {"₩", "KRW"},  {"₺", "TRY"},   {"₽", "RUB"},
        {"₪", "ILS"},   {"₱", "PHP"},   {"₴", "UAH"},  {"₫", "VND"},   {"฿", "THB"},  {"Fr.", "CHF"}, {"SFr.", "CHF"},
        {"US$", "USD"}, {"CA$", "CAD"}, {"C$", "CAD"}, {"AU$", "AUD"}, {"A$", "AUD"}, {"NZ$", "NZD"}, {"HK$", "HKD"},
        {"S$", "SGD"},  {"R$", "BRL"},  {"zł", "PLN"}, {"Kč", "CZK"}};
    // Words, by what their lower case holds.
    static const std::vector<std::pair<std::string, std::string>> ofWord{
        {"euro", "EUR"}, {"sterling", "GBP"}, {"fran", "CHF"}, {"dollar", "USD"}, {"kronor", "SEK"}, {"kr", "kr"}};
    std::vector<std::set<std::string>> out(static_cast<std::size_t>(page.lineCount()));
    for (int i = 0; i < page.lineCount(); ++i)
        for (const auto& [regex, line] : {std::pair{&mark, &page.line16(i)}, std::pair{&lowerMark, &page.lower16(i)}})
            for (const auto& m : regex->matches(*line)) {
                // The patterns may take in the blank between figure and mark, which would keep it
                // from being found in the table.
                const std::string found = utf8(trimmed(m.text(*line)));
                std::string code = utf8(u16(found).toUpper());
                if (const auto named = ofSign.find(found); named != ofSign.end()) {
                    code = named->second;
                } else if (code.size() != 3 ||
                           !std::ranges::all_of(code, [](char c) { return c >= 'A' && c <= 'Z'; })) {
                    const std::string lower = lowered(found);
                    // The first word that fits wins, so the order of the list matters: "kronor"
                    // holds "kr" as well and must be tried before it, or the Swedish word would
                    // lose its meaning. A mark like "kr." also arrives here, since its point keeps
                    // it from passing as a three-letter code.
                    for (const auto& [word, of] : ofWord)
                        if (lower.find(word) != std::string::npos) {
                            code = of;
                            break;
                        }
                }
                out[static_cast<std::size_t>(i)].insert(code);
            }
    return out;
}

// The one code of the set that the pages print, else the one the reading named, else the one of
// the places the pages print.
std::optional<std::string> settled(const std::set<std::string>& among, const std::set<std::string>& printed,
                                   const std::optional<std::string>& read, const std::set<std::string>& places) {
    // Each source speaks just where it is unambiguous. Two dollar codes on the pages settle
    // nothing, and the question passes to the reading's currency and then to the places.
    std::set<std::string> codes;
    std::ranges::set_intersection(printed, among, std::inserter(codes, codes.end()));
    if (codes.size() == 1) return *codes.begin();
    if (read && among.contains(*read)) return read;
    codes.clear();
    std::ranges::set_intersection(places, among, std::inserter(codes, codes.end()));
    if (codes.size() == 1) return *codes.begin();
    return std::nullopt;
}

} // namespace

std::vector<std::set<std::string>> Page::currencyMarks(const std::optional<std::string>& read) const {
    std::vector<std::set<std::string>> marks = rawMarks(*this);
    std::set<std::string> printed;
    for (const auto& line : marks) printed.insert(line.begin(), line.end());
    // A dollar sign alone is the dollar the pages name by its code, else the one of the places they
    // print where those are of one dollar's country (a small reader names "USD" for any "$"), else
    // the one the reading named, else the American one. A crown is the one the pages name by its
    // code, the reading names or their places are of, else none that the pages tell.
    std::optional<std::string> placed;
    // Passes no reading on purpose, so that the places are heard before it: a "$" on pages with an
    // Australian postcode is AUD even if the card says USD. The next line then tries the reading,
    // and falls back to USD.
    if (printed.contains("$")) placed = settled(dollarCodes(), printed, std::nullopt, placeCurrencies());
    const std::string dollar = placed ? *placed : settled(dollarCodes(), printed, read, {}).value_or("USD");
    const std::optional<std::string> crown =
        printed.contains("kr") ? settled(crownCodes(), printed, read, placeCurrencies()) : std::nullopt;
    for (auto& line : marks) {
        if (line.erase("$")) line.insert(dollar);
        // The erase comes first in the condition, so an unsettled "kr" is removed too and does not
        // reach callers as if it were a currency code. Such a line then marks nothing unless it
        // holds another mark.
        if (line.erase("kr") && crown) line.insert(*crown);
    }
    return marks;
}

bool Page::printsCurrencyMark() const {
    // Uses the raw marks, so a "kr" that currencyMarks can't settle still counts: the pages do
    // mark a currency, even if it is unclear which.
    const std::vector<std::set<std::string>> marks = rawMarks(*this);
    return std::ranges::any_of(marks, [](const auto& line) { return !line.empty(); });
}

std::optional<std::string> Page::otherCurrencyOf(Cents cents, const std::string& currency) const {
    // A zero is the same in all currencies, and the lines that print one say nothing about the
    // card's.
    if (cents == 0) return std::nullopt;
    const std::vector<std::set<std::string>> marks = currencyMarks(currency);
    std::set<std::string> codes;
    // Looks at all lines with the amount, whatever its sign. The amount is foreign just if each of
    // them marks some other currency and all agree on one; an amount that no line prints leaves
    // codes empty and gives no answer.
    for (int i : lineIndices(std::llabs(cents))) {
        const auto& own = marks[static_cast<std::size_t>(i)];
        // A line that marks no currency, or the card's, may print the card's amount.
        if (isPercentageLine(i) || own.empty() || own.contains(currency)) return std::nullopt;
        codes.insert(own.begin(), own.end());
    }
    if (codes.size() != 1) return std::nullopt;
    return *codes.begin();
}

std::optional<std::string> Page::printedCurrency(const DocumentCard& card) const {
    // The order counts, because the first figure whose lines mark a single currency decides: the
    // total, then the closing balance, then the opening one.
    std::vector<Cents> figures;
    if (card.totalCents) figures.push_back(*card.totalCents);
    if (card.statement)
        for (const auto& balance : {card.statement->closingCents, card.statement->openingCents})
            if (balance) figures.push_back(*balance);
    return printedCurrency(card.currency, figures);
}

std::optional<std::string> Page::printedCurrency(const std::optional<std::string>& read,
                                                 const std::vector<Cents>& figures) const {
    // The reading's currency helps to settle a bare "$" or "kr" here, and is heard once more at
    // the end, when no figure has decided among several marks.
    const std::vector<std::set<std::string>> marks = currencyMarks(read);
    std::set<std::string> codes;
    for (const auto& line : marks) codes.insert(line.begin(), line.end());
    if (codes.size() <= 1) return codes.empty() ? std::nullopt : std::optional(*codes.begin());
    // Several: the total or the balance says which one the document is in, by the mark on its line,
    // else on the nearest label or column head above it on its page that holds no figure ("Total
    // EUR" over "12,50", "Betrag (EUR)" over the lines of a statement).
    const auto markOver = [&](int i) {
        for (int above = i;
             above >= 0 && pageOfLine[static_cast<std::size_t>(above)] == pageOfLine[static_cast<std::size_t>(i)];
             --above)
            if (const auto& own = marks[static_cast<std::size_t>(above)];
                !own.empty() && (above == i || !hasNumberChar(line16(above))))
                return own;
        return std::set<std::string>{};
    };
    std::vector<std::optional<Cents>> deciding(figures.begin(), figures.end());
    // The card's own figures go first. The total and the amount due found on the pages follow, for
    // a card whose figures were misread or left out.
    deciding.insert(deciding.end(), {printedTotal(), printedAmountDue()});
    for (const std::optional<Cents> figure : deciding) {
        if (!figure || *figure == 0) continue;
        std::set<std::string> beside;
        for (int i : lineIndices(std::llabs(*figure))) {
            if (isPercentageLine(i)) continue;
            const std::set<std::string> own = markOver(i);
            beside.insert(own.begin(), own.end());
        }
        // If the figure's lines carry two currencies, as where one number stands in both columns,
        // it decides nothing and the next figure is tried.
        if (beside.size() == 1) return *beside.begin();
    }
    // Among several currencies the reading is believed just if the pages mark the one it names;
    // otherwise none is returned.
    if (read && codes.contains(*read)) return read;
    return std::nullopt;
}

std::set<std::string> Page::placeCurrencies() const {
    // An IBAN or a VAT number names the country of the account or of the business; where that
    // country has one currency, it is the one its amounts are in.
    static const Regex account(
        R"((?i:\b(?:iban|vat|tva|iva|btw|ust|mwst)\b[^\n\d]{0,24}?)\b([A-Z]{2})\s?\d{2}[\dA-Z ]{6,})");
    static const std::map<std::string, std::string> ofCountry{
        {"AT", "EUR"}, {"BE", "EUR"}, {"CY", "EUR"}, {"DE", "EUR"}, {"EE", "EUR"}, {"ES", "EUR"}, {"FI", "EUR"},
        {"FR", "EUR"}, {"GR", "EUR"}, {"EL", "EUR"}, {"HR", "EUR"}, {"IE", "EUR"}, {"IT", "EUR"}, {"LT", "EUR"},
        {"LU", "EUR"}, {"LV", "EUR"}, {"MT", "EUR"}, {"NL", "EUR"}, {"PT", "EUR"}, {"SI", "EUR"}, {"SK", "EUR"},
        {"MC", "EUR"}, {"SM", "EUR"}, {"GB", "GBP"}, {"CH", "CHF"}, {"LI", "CHF"}, {"SE", "SEK"}, {"NO", "NOK"},
        {"DK", "DKK"}, {"IS", "ISK"}, {"PL", "PLN"}, {"CZ", "CZK"}, {"HU", "HUF"}};
    // Addresses: a British sort code or postcode ("LS1 4AP"), an American state and ZIP code
    // ("Dayton OH 45402"), and five digits before a town at the start of a line or after a comma
    // ("72070 Tübingen", "69001 Lyon"), as the euro countries write them.
    static const Regex british(R"((?i:\bsort\s?code\b)|\b[A-Z]{1,2}\d[A-Z\d]?\s\d[A-Z]{2}\b)");
    static const Regex american(R"(\b(?:AL|AK|AZ|AR|CA|CO|CT|DC|DE|FL|GA|HI|ID|IL|IN|IA|KS|KY|LA|ME|MD|MA|MI|MN|MS|)"
                                R"(MO|MT|NE|NV|NH|NJ|NM|NY|NC|ND|OH|OK|OR|PA|RI|SC|SD|TN|TX|UT|VT|VA|WA|WV|WI|WY))"
                                R"(\s+\d{5}(?:-\d{4})?\b)");
    static const Regex continental(R"((?:^|[,·]\s*)(?:[A-Z]{1,2}-)?\d{5}\s+\p{Lu}\p{Ll}+)");
    // An Australian state and postcode ("Annandale NSW 2038") or business number ("ABN 51 824 753
    // 556"); a Canadian province and postal code ("Kamloops BC V2C 1A1").
    static const Regex australian(R"(\b(?:NSW|VIC|QLD|SA|WA|TAS|ACT|NT)\s+\d{4}\b|)"
                                  R"((?i:\babn\b)\s*:?\s*\d{2}\s?\d{3}\s?\d{3}\s?\d{3}\b)");
    static const Regex canadian(R"(\b(?:AB|BC|MB|NB|NL|NS|NT|NU|ON|PE|QC|SK|YT)\s+[A-Z]\d[A-Z]\s?\d[A-Z]\d\b)");
    // A company's number in a Nordic register, as its papers print it: a Danish CVR number of eight
    // figures, a Swedish organisation number "556712-4431", a Norwegian one of nine figures.
    static const Regex danish(R"((?i:\bcvr(?:-?nr\.?)?)\s*:?\s*\d{2}\s?\d{2}\s?\d{2}\s?\d{2}\b)");
    static const Regex swedish(R"((?i:\borg\.?\s?-?nr\.?)\s*:?\s*\d{6}-\d{4}\b)");
    static const Regex norwegian(R"((?i:\borg\.?\s?-?nr\.?)\s*:?\s*\d{3}\s?\d{3}\s?\d{3}\b(?!-))");
    static const std::pair<const Regex*, const char*> registers[]{
        {&danish, "DKK"}, {&swedish, "SEK"}, {&norwegian, "NOK"}};
    // Gathers the currencies of all the places found, without choosing. The check accepts a
    // currency on this evidence just if it is the sole one here, so a letter with a German sender
    // and a Swiss recipient proves nothing.
    std::set<std::string> out;
    for (int i = 0; i < lineCount(); ++i) {
        // The line in its printed case: the postcodes, state codes and country prefixes are told
        // from ordinary words by their capitals.
        const UText16& line = line16(i);
        for (const auto& [number, currency] : registers)
            if (number->contains(line)) out.insert(currency);
        for (const auto& m : account.matches(line))
            if (const auto country = ofCountry.find(utf8(m.text(line, 1))); country != ofCountry.end())
                out.insert(country->second);
        if (british.contains(line)) out.insert("GBP");
        if (american.contains(line)) out.insert("USD");
        if (australian.contains(line)) out.insert("AUD");
        if (canadian.contains(line)) out.insert("CAD");
        if (continental.contains(trimmed(line))) out.insert("EUR");
    }
    return out;
}

bool Page::printsOnSubtotalLine(Cents cents) const {
    static const Regex subtotal(R"(\bsub\s?-?\s?total\b)", {u"sub"});
    for (int i : lineIndices(cents)) {
        if (isPercentageLine(i)) continue;
        if (subtotal.contains(lower16(i)) || (i > 0 && subtotal.contains(lower16(i - 1)))) return true;
    }
    return false;
}

bool Page::printsOnTaxLine(Cents cents) const {
    static const Regex taxName(R"(\b(t ?ax(es)?|vat|gst|hst|pst|qst|mwst|iva|tva)\b)", mayNameTax);
    for (int i : lineIndices(cents)) {
        // A line such as "Total incl. VAT 24.00" names the tax but prints the total. Lines with
        // "total" in them, subtotals included, are therefore passed over.
        if (lower16(i).indexOf(u"total") >= 0) continue;
        if (taxName.contains(lower16(i)) || (i > 0 && taxName.contains(lower16(i - 1)))) return true;
    }
    return false;
}

bool Page::printsOnTotalLineBelow(Cents cents, Cents total) const {
    static const Regex totalWord(R"(\btotal\b)", {u"total"});
    // The topmost line that prints the total as an amount. Anything further down on a total line
    // of its own is below it, such as a sum repeated in another currency or after a payment.
    std::optional<int> first;
    for (int i : lineIndices(total))
        if (!isPercentageLine(i)) {
            first = i;
            break;
        }
    if (!first) return false;
    for (int i : lineIndices(cents)) {
        if (i <= *first || isPercentageLine(i)) continue;
        // The word may be a line above the amount or up to two below it, as columns are not always
        // read in order. Both ends are held within the page's lines.
        for (int j = std::max(0, i - 1); j <= std::min(lineCount() - 1, i + 2); ++j)
            if (!isPercentageLine(j) && totalWord.contains(lower16(j))) return true;
    }
    return false;
}

bool Page::printedOnlyAbove(Cents cents, int line) const {
    auto at = lineIndices(cents);
    // An amount that stands nowhere is not "above", so it must not pass through all_of, which is
    // true for an empty list.
    if (at.empty()) return false;
    std::vector<int> samePage;
    for (int i : at)
        if (pageOfLine[static_cast<std::size_t>(i)] == pageOfLine[static_cast<std::size_t>(line)])
            samePage.push_back(i);
    // Lines of the same page decide where there are any, and the other pages just where there are
    // none. The given line itself does not count as above.
    const auto& considered = samePage.empty() ? at : samePage;
    return std::all_of(considered.begin(), considered.end(), [&](int i) { return i < line; });
}

// MARK: Items

namespace {

bool endsWithWhole(const UText16& line, const UText16& low, const std::string& key, const std::vector<UText16>& words) {
    static const Regex endingNumber(R"((^|[^\d\/:.,%-])(\d{1,3}(?:,\d{3})+|\d+)\s*$)");
    static const Regex notMoney(R"(\b(order|phone|tel|fax)\b)", {u"order", u"phone", u"tel", u"fax"});
    UText16 end = trimmed(line);
    if (!end.endsWith(u16(key))) return false;
    auto m = endingNumber.first(line);
    if (!m) return false;
    UText16 number = m->text(line, 2);
    if (utf8(number.findAndReplace(u",", u"")) != key) return false;
    // A single digit at the end of a line is too weak to be taken for a price.
    if (key.size() < 2) return false;
    // A line that prints a proper figure has its price already, and the bare number at its end is
    // something else.
    if (!ProseCheck::figureRuns(line).empty()) return false;
    if (notMoney.contains(low)) return false;
    if (identifierLabelBefore(line, m->start())) return false;
    // At least one word of the label must be on the line: "Haircut 45" confirms 45 for a haircut,
    // and not for another item.
    return wordsFound(low, words) > 0;
}

std::vector<UText16> alphanumericWords(std::string_view text) {
    std::vector<UText16> out;
    for (auto& run : letterRuns(lowered(u16(text)), true))
        if (charCount(run) > 2) out.push_back(run);
    return out;
}

} // namespace

bool Page::printsWholeBesideLabel(Cents cents, std::string_view label) const {
    std::string k = amountKey(cents);
    auto words = wordsOf(u16(label), 3);
    if (k.find('.') != std::string::npos || words.empty()) return false;
    for (int i = 0; i < lineCount(); ++i)
        if (endsInDigit(line16(i), false) && endsWithWhole(line16(i), lower16(i), k, words)) return true;
    return false;
}

bool Page::showsFree(std::string_view label, const std::vector<std::string>& others) const {
    static const Regex summaryWord(R"(\b(?:sub ?total|total|tax|vat)\b)", {u"total", u"tax", u"vat"});
    static const Regex freeWord(R"(\b(free|no charge|included|complimentary|comp|waived|none)\b)",
                                {u"free", u"no charge", u"included", u"comp", u"waived", u"none"});
    auto words = alphanumericWords(label);
    std::vector<std::vector<UText16>> otherWords;
    for (const auto& other : others) otherWords.push_back(alphanumericWords(other));
    // A line belongs to something else if it is a summary line or holds half the words of another
    // item. Its "free" or 0.00 must not be credited to this label.
    auto claimed = [&](int j) {
        if (summaryWord.contains(lower16(j))) return true;
        return std::any_of(otherWords.begin(), otherWords.end(),
                           [&](const auto& w) { return holdsHalf(lower16(j), w); });
    };
    auto free = [&](int j) { return freeWord.contains(lower16(j)) || zeroPattern().contains(lower16(j)); };
    for (int i = 0; i < lineCount(); ++i) {
        if (!holdsHalf(lower16(i), words)) continue;
        if (free(i)) return true;
        // Looks at most two lines down and stops at the first claimed one, because what follows
        // belongs to that item: "Delivery", "Express", "Free" confirms Delivery, but not if
        // Express is an item itself.
        for (int j = i + 1; j <= i + 2 && j < lineCount() && !claimed(j); ++j)
            if (free(j)) return true;
    }
    return false;
}

bool Page::printsSavingsBelow(std::string_view description, Cents cents) const {
    auto words = wordsOf(u16(description), 3);
    if (words.empty()) return false;
    std::string k = amountKey(cents);
    for (int i = 0; i + 1 < lineCount(); ++i) {
        // The discount must be on the line directly below the description and show a minus. The
        // amount is then compared with each number on that line, so it need not be the last.
        if (!holdsHalf(lower16(i), words) || !showsNegative(i + 1)) continue;
        for (const auto& run : ProseCheck::numberRuns(line16(i + 1))) {
            auto runKeys = text::keys(run);
            if (std::find(runKeys.begin(), runKeys.end(), k) != runKeys.end()) return true;
        }
    }
    return false;
}

std::optional<std::string> Page::discountLabel(Cents cents) const {
    // Takes the topmost line that has a label with a letter in it; lines that print the amount by
    // itself are passed over.
    for (int i : lineIndices(cents)) {
        UText16 label = text::lineLabel(line16(i));
        if (hasLetter(label)) return utf8(label);
    }
    return std::nullopt;
}

std::vector<int> Page::quantitiesBeside(std::string_view description, const std::vector<std::string>& others) const {
    // The description goes in first, so index 0 means this item in the two calls below, and all
    // others are its rivals. A caller with many items can use the overload and share one WordLines
    // among them, instead of building it anew for each.
    std::vector<std::string> all{std::string(description)};
    all.insert(all.end(), others.begin(), others.end());
    DescriptionWords words(all, 3);
    WordLines found(lower16_);
    return quantitiesBeside(words.of(0), words.othersOf(0), found);
}

std::vector<int> Page::quantitiesBeside(const std::vector<UText16>& words,
                                        const std::vector<const std::vector<UText16>*>& others,
                                        WordLines& wordLines) const {
    static const Regex smallNumber(R"(\d{1,2})");
    if (words.empty()) return {};
    // This reference and the pointers in `theirs` are held while further words are looked up, so
    // WordLines has to keep earlier counts in place when it adds new ones.
    const auto& mine = wordLines.counts(words);
    std::vector<std::pair<const std::vector<int>*, int>> theirs;
    for (const auto* w : others) theirs.emplace_back(&wordLines.counts(*w), static_cast<int>(w->size()));
    auto claimedByOther = [&](int j) {
        return std::any_of(theirs.begin(), theirs.end(), [&](const auto& t) {
            return t.second > 0 && 2 * (*t.first)[static_cast<std::size_t>(j)] >= t.second;
        });
    };
    std::vector<int> out;
    for (int c = 0; c < lineCount(); ++c) {
        int found = mine[static_cast<std::size_t>(c)];
        // At least half the words must be on the line, written without division: of three words,
        // two are enough (4 against 3) and one is not (2 against 3).
        if (2 * found < static_cast<int>(words.size())) continue;
        double share = static_cast<double>(found) / static_cast<double>(words.size());
        bool beaten = std::any_of(theirs.begin(), theirs.end(), [&](const auto& t) {
            int o = (*t.first)[static_cast<std::size_t>(c)];
            double other = t.second == 0 ? 0.0 : static_cast<double>(o) / static_cast<double>(t.second);
            // The line stays this item's just if each rival has a smaller share of its words
            // there, or an equal share made of fewer words. Two of three words lose to a rival's
            // two of two, and a complete tie goes to neither.
            return !(other < share || (other == share && o < found));
        });
        if (beaten) continue;
        bool downOpen = true, upOpen = true;
        // Nearest lines first, down before up. Each direction closes at a line another item
        // claims, so a count beyond it is not taken, while the other direction stays open.
        for (int offset : {1, -1, 2, -2}) {
            int j = c + offset;
            bool& open = offset > 0 ? downOpen : upOpen;
            if (!open || j < 0 || j >= lineCount()) continue;
            if (claimedByOther(j)) {
                open = false;
                continue;
            }
            UText16 t = trimmed(line16(j));
            // A count in a column of its own is read as a line of one or two digits and nothing
            // else.
            if (!smallNumber.wholeMatch(t)) continue;
            int q = std::stoi(utf8(t));
            // A count of one changes no price and is left out. The same number can be listed twice
            // when the item's words stand on several lines.
            if (q > 1) out.push_back(q);
        }
    }
    return out;
}

std::optional<std::string> Page::discountedProductLabel(Cents cents, std::string_view description) const {
    auto words = wordsOf(u16(description), 4);
    // The amount must stand with a minus somewhere, as the discount, and the loop then seeks the
    // line without a minus that prints the same amount: the product it was taken off.
    if (!printsNegative(cents)) return std::nullopt;
    for (int i : lineIndices(cents)) {
        if (showsNegative(i) || words.empty()) continue;
        int found = wordsFound(lower16(i), words);
        // Some of the description's words must be there, but not all. With none the line is
        // unrelated, and with all of them it is the description itself, whose label would tell
        // nothing new.
        if (found == 0 || found == static_cast<int>(words.size())) continue;
        UText16 label = text::lineLabel(line16(i));
        if (hasLetter(label)) return utf8(label);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qor::FigureCheck
