// Reading printed figures off page lines: number keys, line amounts, local
// formats, whole numbers, check-box cells and tax parts.
#include "cards/PrintedAmounts.h"

#include <algorithm>

#include "cards/FigureCheckText.h"
#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "cards/ProseCheck.h"

#include <unicode/uchar.h>

namespace qor::FigureCheck {

namespace {

using namespace text;

const Regex& moneyLabel() {
    static const Regex rx(R"(\b(total|tip|gratuity|balance|amount|due|paid|cash|tax)\b)",
                          {u"total", u"tip", u"gratuity", u"balance", u"amount", u"due", u"paid", u"cash", u"tax"});
    return rx;
}
const Regex& foreignMoneyLabel() {
    static const Regex rx(R"(税|計|円|summe|gesamt|betrag|montant|importe)",
                          {u"税", u"計", u"円", u"summe", u"gesamt", u"betrag", u"montant", u"importe"});
    return rx;
}
const Regex& countLabel() {
    static const Regex rx(R"(\b(number|items?|points?|count|qty|sold)\b)",
                          {u"number", u"item", u"point", u"count", u"qty", u"sold"});
    return rx;
}

// Takes lowered text, since the label patterns are written in lower case. A count word vetoes the
// line even beside a money word, so "total items 3" is no money line. The foreign labels have no
// word boundaries and so match inside compounds such as "rechnungsbetrag".
bool isMoneyLine(const UText16& low) {
    return (moneyLabel().contains(low) || foreignMoneyLabel().contains(low)) && !countLabel().contains(low);
}

// A label with no figure of its own, such as "Total" alone on a line; its amount is then looked
// for on a neighbouring line.
bool labelOnly(const UText16& line) { return !hasNumberChar(line) && isMoneyLine(lowered(line)); }

bool isWideCurrencySign(UChar32 c) {
    return c == u'$' || c == u'€' || c == u'£' || c == u'¥' || c == u'₩' || c == u'₹';
}

// Counts code points, not code units, and reads the first one only after the count is known to be
// 1, so an empty or blank line gives false.
bool isSingleSign(const UText16& line) {
    UText16 t = trimmed(line);
    return t.countChar32() == 1 && isWideCurrencySign(t.char32At(0));
}

// Drops group separators of whatever kind, so "1.185" and "1 185" both become "1185". A decimal
// point goes too, so callers pass the whole part only and add the cents themselves.
UText16 numbersOf(const UText16& text) {
    UText16 out;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (isNumberChar(text.char32At(i))) out.append(text.char32At(i));
    return out;
}

UText16 withoutCommas(const UText16& text) {
    UText16 out(text);
    return out.findAndReplace(u",", u"");
}

// Only digits, currency signs, check boxes, separators and blanks make up a
// check-box line; anything else rules it out before any pattern runs.
bool mayBeCheckboxLine(const UText16& line) {
    static const UText16 allowed(u"$€£¥₩₹[]xX✓✔+=,.|");
    for (int32_t i = 0; i < line.length(); i = line.moveIndex32(i, 1)) {
        UChar32 c = line.char32At(i);
        if (!isNumberChar(c) && !isWhite(c) && allowed.indexOf(c) < 0) return false;
    }
    return true;
}

// Splits the line at its bars and strips the check box from each cell. No value means that this is
// no check-box line; an empty list means that it is one, but all its cells have cents. "[x] $5 | [
// ] 10.00" gives just "5". A bare "45" passes as well, which is why checkboxWholes16 also asks for
// a label nearby.
std::optional<std::vector<UText16>> cells(const UText16& line) {
    if (!mayBeCheckboxLine(line)) return std::nullopt;
    static const Regex box(R"(^\[\s*[xX✓✔]?\s*\]\s*)");
    static const Regex cell(R"(^(?:\[?[$€£¥₩₹]\]?|[+=])?\s*(\d{1,3}(?:,\d{3})+|\d+)([.,]\d{2})?$)");
    std::vector<UText16> kept;
    int32_t at = 0;
    while (at <= line.length()) {
        int32_t bar = line.indexOf(u'|', at);
        // Without a further bar the cell runs to the line's end, which puts the next start one
        // past the length and ends the loop.
        if (bar < 0) bar = line.length();
        UText16 c = trimmed(box.replacingAll(trimmed(slice(line, at, bar)), u""));
        if (!c.isEmpty()) kept.push_back(c);
        at = bar + 1;
    }
    if (kept.empty()) return std::nullopt;
    std::vector<UText16> wholeCells;
    for (const auto& c : kept) {
        auto m = cell.first(c);
        // One cell that is no figure rejects the whole line, not just that cell.
        if (!m || !cell.wholeMatch(c)) return std::nullopt;
        if (!m->took(2)) wholeCells.push_back(withoutCommas(m->text(c, 1)));
    }
    return wholeCells;
}

// Takes the whole cells of a check-box line only where a label without a figure stands next to it,
// because a line of bare numbers says nothing about money by itself.
std::set<std::string> checkboxWholes16(const std::vector<UText16>& lines) {
    std::set<std::string> out;
    auto isLabel = [&](std::size_t i) { return i < lines.size() && labelOnly(lines[i]); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto whole = cells(lines[i]);
        if (!whole || whole->empty()) continue;
        bool next = i + 1 < lines.size();
        // The label may be the line before, the line after, or the second line after if the one
        // between is a check-box line too. For "5", "10", "Tip" the first line counts through the
        // third case and the second through the plain one. The middle line needs only to be of
        // that form: an empty list of whole cells still counts.
        bool beside = (i > 0 && isLabel(i - 1)) || isLabel(i + 1) ||
                      (next && cells(lines[i + 1]) && i + 2 < lines.size() && isLabel(i + 2));
        if (!beside) continue;
        for (const auto& c : *whole) out.insert(utf8(c));
    }
    return out;
}

// Decides whether a number followed by a separator and a dash is money. `start` and `end` bound
// the number alone, so the text after it begins two characters past `end`. The tests run from
// strong to weak: nothing before the number, a currency before it, a currency as the only thing
// after it, and last any other text before it with nothing after. "Kaffee 12.-" passes by the last
// one, "Tisch 12.-" does not.
bool isDashAmount(const UText16& line, int32_t start, int32_t end) {
    static const Regex currencyBefore(R"((?i)(?:[$€£¥]|\b(?:chf|fr|sfr))\.?$)");
    // Used with a whole match, so the seat word must be the last thing before the number: "Tisch
    // 12.-" is refused, while "Tisch 5 Kaffee 12.-" is not.
    static const Regex seat(R"((?is).*\b(?:table|room|no|nr|seat|tisch|zimmer)\.?)");
    UText16 before = trimmed(slice(line, 0, start));
    UText16 after = slice(line, std::min(line.length(), line.moveIndex32(end, 2)));
    int32_t a = 0, b = after.length();
    auto skip = [](UChar32 c) { return isWhite(c) || c == u'|'; };
    while (a < b && skip(after.charAt(a))) ++a;
    while (b > a && skip(after.charAt(b - 1))) --b;
    after = slice(after, a, b);
    static const Regex currencyOnly(R"((?i)[$€£¥]|eur|chf|fr|sfr)");
    if (before.isEmpty()) return after.isEmpty() || currencyOnly.wholeMatch(after);
    if (currencyBefore.contains(before)) return true;
    // "Summe 12,- €": the currency after it, and nothing else.
    if (currencyOnly.wholeMatch(after) && !before.endsWith(u"#")) return !seat.wholeMatch(before);
    if (!after.isEmpty() || before.endsWith(u"#")) return false;
    return !seat.wholeMatch(before);
}

// False outside the text on either side, so the scans below can look past the end without a check
// of their own.
bool isDigitAt(const UText16& text, int32_t i) { return i >= 0 && i < text.length() && u_isdigit(text.charAt(i)); }

// Digits beyond the basic plane are rare; texts with them always go to the matcher.
bool hasSurrogate(const UText16& text) {
    for (int32_t i = 0; i < text.length(); ++i)
        if (U16_IS_SURROGATE(text.charAt(i))) return true;
    return false;
}

bool isSeparatorAt(const UText16& text, int32_t i) { return text.charAt(i) == u'.' || text.charAt(i) == u','; }

// A digit or separator, a point or comma and a digit that no further digit follows.
bool mayEndInOneDecimal(const UText16& text) {
    // Like the other scans handed to a pattern, this one may let through text that the pattern
    // then refuses, but must not turn away text that the pattern would match, or amounts would be
    // lost. Change it together with oneDecimal.
    if (hasSurrogate(text)) return true;
    for (int32_t i = 0; i + 2 < text.length(); ++i)
        if (isSeparatorAt(text, i + 1) && (isDigitAt(text, i) || isSeparatorAt(text, i)) && isDigitAt(text, i + 2) &&
            !isDigitAt(text, i + 3))
            return true;
    return false;
}

// Some digit, a group separator and three digits.
bool mayHoldGroupedThousands(const UText16& text) {
    static const UText16 separators(u" \u00a0\u202f\u2009'’");
    if (hasSurrogate(text)) return true;
    for (int32_t i = 0; i + 4 < text.length(); ++i)
        if (separators.indexOf(text.charAt(i + 1)) >= 0 && isDigitAt(text, i) && isDigitAt(text, i + 2) &&
            isDigitAt(text, i + 3) && isDigitAt(text, i + 4))
            return true;
    return false;
}

// A digit, a point or comma and a dash that no digit follows, as in "12.-" and "12,-".
bool separatorThenDash(const UText16& text) {
    for (int32_t at = 1; at + 1 < text.length(); ++at) {
        if (!isSeparatorAt(text, at)) continue;
        char16_t next = text.charAt(at + 1);
        if (next != u'-' && next != u'–' && next != u'—') continue;
        // Steps back by a whole code point, so a digit beyond the basic plane is seen here and
        // this scan needs no surrogate test.
        if (!u_isdigit(text.char32At(text.moveIndex32(at, -1)))) continue;
        if (at + 2 >= text.length() || !u_isdigit(text.char32At(at + 2))) return true;
    }
    return false;
}

// Some digit, a blank of a group and three digits that no further digit or separator follows.
bool mayHoldBlankGroups(const UText16& text) {
    static const UText16 blanks(u" \u00a0\u202f\u2009");
    if (hasSurrogate(text)) return true;
    for (int32_t i = 0; i + 4 < text.length(); ++i)
        if (blanks.indexOf(text.charAt(i + 1)) >= 0 && isDigitAt(text, i) && isDigitAt(text, i + 2) &&
            isDigitAt(text, i + 3) && isDigitAt(text, i + 4) && !isDigitAt(text, i + 5))
            return true;
    return false;
}

// Adds to `out` the amounts of one line that are printed in local ways: grouped thousands with
// cents, a dash for the cents, blank-parted whole amounts and a single decimal. The forms are
// tried independently, and since `out` is a set, an amount found by two of them is held once.
void addLocaleAmounts(const UText16& line, std::set<std::string>& out) {
    static const Regex grouped(R"((^|[^\d.,])(\d{1,3}(?:[ \x{A0}\x{202F}\x{2009}'’]\d{3})+)[.,](\d\d?)(?!\d))",
                               mayHoldGroupedThousands);
    static const Regex commaThenCurrency(
        R"(^,\d{1,2}\s*(?:[$€£¥]|(?i:usd|eur|gbp|chf|cad|sek|nok|dkk|pln|czk|huf|kr|zł|kč|ft)(?!\p{L})))");
    // Whole amounts with a dash for the cents, their thousands grouped or not: "12.–", "1.185,-".
    static const Regex dash(R"((^|[^\d.,'’])(\d{1,3}(?:[.'’]\d{3})+|\d+)[.,][-–—](?!\d))", separatorThenDash);
    // Whole amounts with their thousands parted by blanks, as French pages print them: "1 185 €".
    static const Regex blankWhole(R"((^|[^\d.,])(\d{1,3}(?:[ \x{A0}\x{202F}\x{2009}]\d{3})+)(?![\d.,]))",
                                  mayHoldBlankGroups);
    static const Regex oneDecimal(R"((^|[^\d.,])(\d[\d.,]*[.,]\d)(?![\d]|[.,]\d))", mayEndInOneDecimal);
    static const Regex currencyBefore(R"((?i)(?:[$€£¥]|\b(?:usd|eur|gbp|chf|cad))\s*$)");
    static const Regex labelBefore(R"((?i)\b(?:total|amount|due|balance|tax)\b[\s:|]*$)");
    static const Regex currencyAfter(
        R"(^\s*(?:[$€£¥]|(?i:usd|eur|gbp|chf|cad|sek|nok|dkk|pln|czk|huf|kr|zł|kč|ft)(?!\p{L})))");
    for (const auto& m : grouped.matches(line)) {
        UText16 group = m.text(line, 2);
        // A plain blank may part two numbers rather than thousands: "2 500.00" can be a quantity
        // and a price. Such a group needs a currency sign right before it, or comma cents with a
        // currency after them, as in "1 185,50 €". No-break blanks and apostrophes skip this test.
        if (group.indexOf(u' ') >= 0) {
            UText16 sign = m.text(line, 1);
            bool signBefore = sign == u"$" || sign == u"€" || sign == u"£" || sign == u"¥";
            if (!signBefore && !commaThenCurrency.contains(slice(line, m.end(2)))) continue;
        }
        UText16 number = numbersOf(group);
        number.append(u'.').append(m.text(line, 3));
        out.insert(keys(number).front());
    }
    for (const auto& m : dash.matches(line))
        if (isDashAmount(line, m.start(2), m.end(2))) out.insert(utf8(numbersOf(m.text(line, 2))));
    // Only beside a currency, before or after it: a count or a reading is grouped so too.
    for (const auto& m : blankWhole.matches(line))
        if (currencyBefore.contains(slice(line, 0, m.start(2))) || currencyAfter.contains(slice(line, m.end(2))))
            out.insert(utf8(numbersOf(m.text(line, 2))));
    for (const auto& m : oneDecimal.matches(line)) {
        UText16 before = slice(line, 0, m.start(2));
        UText16 after = slice(line, m.end(2));
        // A figure with one decimal is as often a quantity or a rating, so it needs a currency on
        // either side or a money label right before it: "Total: 5.5" counts, "5.5" alone does not.
        if (!currencyBefore.contains(before) && !labelBefore.contains(before) && !currencyAfter.contains(after))
            continue;
        for (auto& k : keys(m.text(line, 2))) out.insert(k);
    }
}

// A unit of measure right after a number: a meter reading, a weight or a term is no amount.
bool unitAfter(const UText16& line, int32_t end) {
    static const Regex unit(R"(^\s?(?:k?wh|mwh|kw|therms?|ccf|m3|m³|gal(?:lons?)?|lit(?:re|er)s?|kg|lbs?|km|miles?|mi|)"
                            R"(hours?|hrs?|minutes?|mins?|days?|weeks?|months?|years?)\b)");
    // The pattern is lower case and anchored at the number's end with at most one blank between,
    // so "120 kWh" is caught but a unit further along the line is not.
    return unit.contains(lowered(slice(line, end)));
}

// The years of the dates a line prints: a date's year is never an amount of money.
std::set<std::string> datedYears(const UText16& line, const UText16& low) {
    static const Regex monthYear(R"(\b(?:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*\.?,?\s+(\d{4})\b)");
    std::set<std::string> years;
    // The dates come back with the year first, so four characters are enough. Dates of just a
    // month and a year, such as "March 2027", are picked up by the pattern below, which needs the
    // lowered line.
    for (const std::string& date : DayReading::printed(utf8(line))) years.insert(date.substr(0, 4));
    for (const auto& m : monthYear.matches(low)) years.insert(utf8(m.text(low, 1)));
    return years;
}

// The day of a date written with its month's word and its year ("1 April 2027", "1er avril 2027"):
// a line of money prints such dates too ("Amount due by 1 April 2027: 41.20").
bool dayOfAWrittenDate(const UText16& low, int32_t start, int32_t end) {
    static const Regex monthAfter(R"(^(?:er|st|nd|rd|th)?\s+(\p{L}+)\.?,?\s+(?:19|20)\d\d(?!\d))");
    const std::string number = utf8(slice(low, start, end));
    // The length and digit checks must come before std::stoi, which throws on text without a
    // number and on values too large for an int.
    if (number.empty() || number.size() > 2 ||
        !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (const int day = std::stoi(number); day < 1 || day > 31) return false;
    const UText16 after = slice(low, end);
    const auto m = monthAfter.first(after);
    // The pattern accepts any word before the year, so the word must also be a known month: "1
    // april 2027" passes, "3 nights 2027" does not.
    return m && DayReading::monthWords().contains(utf8(m->text(after, 1)));
}

// What a whole number of a line stands for where it is no amount: a postcode before its town
// ("20095 Hamburg", "Kingston NY 12401"), a phone or fax number, an account's number, a customer's,
// policy's or document's number, or a date's year. None where it may be an amount: on a line that
// names a sum, or with a currency beside it.
std::optional<std::string> numberPrintedAs16(const UText16& line, const UText16& low, int32_t start, int32_t end) {
    static const Regex currencyBefore(
        R"((?:[$€£¥₩₹]|\b(?:usd|eur|gbp|chf|cad|aud|nzd|sek|nok|dkk|pln|czk|huf|jpy|inr|fr|sfr|kr|rs))\.?\s*$)",
        UREGEX_CASE_INSENSITIVE);
    static const Regex currencyAfter(
        R"(^\s*(?:[$€£¥₩₹]|(?:usd|eur|euros?|gbp|chf|cad|aud|sek|nok|dkk|pln|dollars?|pounds?|francs?|franken|kr|kronen?|kronor|zloty)\b))",
        UREGEX_CASE_INSENSITIVE);
    static const Regex townAfter(R"(^[ \t]+\p{Lu}\p{L})");
    // Run on the line as printed, as is the town pattern, because lowering would remove the
    // capitals that both depend on.
    static const Regex stateBefore(R"(\b\p{Lu}{2}[ \t]+$)");
    static const Regex phone(R"((?:\b(?:tel|telefon|telephone|téléphone|tél|phone|fon|fax|telefax|mobil|mobile|handy|)"
                             R"(hotline|móvil|cell|cellulare)\b|\+\d))");
    static const Regex account(R"(\b(?:iban|bic|swift|blz|rib|kontonummer|konto[- ]?nr|sort\s?code)\b|)"
                               R"(\b[a-z]{2}\d{2}(?:[ ]?[a-z0-9]{4}){3,})");
    static const Regex reference(
        R"(\b(?:\w*nummer|\w*nr|no|nº|n°|num|number|numéro|número|numero|kunde\w*|mitglied\w*|versicher\w*|)"
        R"(vertrag\w*|police|policy|polizza|póliza|member\w*|customer|client|cliente|contract|contrat|dossier|)"
        R"(pratica|référence|reference|ref|réf|aktenzeichen|zeichen|invoice|facture|rechnung\w*|order|)"
        R"(bestell\w*|auftrag\w*|ticket|id)(?!\p{L})[^\p{L}]*$)");
    // A company's or a taxpayer's registration, as the languages the library reads label it: "IČO",
    // "DIČ", "NIP", "REGON", "KRS", "USt-IdNr.", "Steuernummer", "SIRET", "KvK", "Org.nr", "CVR", "CIF",
    // "NIF", "P.IVA", "C.F.", "ABN", "EIN", "VAT Reg.".
    static const Regex registration(
        R"(\b(?:i[čc]o|di[čc]|nip|regon|krs|ust[- .]?id(?:[- .]?nr)?|st(?:euer)?[- .]?nr|steuernummer|siret|siren|)"
        R"(rcs|kvk|btw(?:[- .]?nr)?|org\.?[- ]?nr|cvr|cif|nif|nie|p\.?\s?iva|partita\s+iva|c\.?\s?f|)"
        R"(codice\s+fiscale|abn|ein|uid|vat\s+(?:reg\w*|no|number))\b[^\p{L}]*(?:\p{L}{2})?[^\p{L}]*$)");
    if (dayOfAWrittenDate(low, start, end)) return "a date";
    // Digits that go on a word's letters are part of a code ("WB1 4QT", "A4"), unless those letters
    // are a currency's ("EUR100").
    if (start > 0 && u_isalpha(line.char32At(line.moveIndex32(start, -1))) &&
        !currencyBefore.contains(slice(line, 0, start)))
        return registration.contains(slice(low, 0, start)) ? "a registration number" : "part of a code";
    if (isMoneyLine(low)) return std::nullopt;
    const UText16 before = slice(line, 0, start), after = slice(line, end);
    if (currencyBefore.contains(before) || currencyAfter.contains(after)) return std::nullopt;
    const UText16 lowBefore = slice(low, 0, start);
    const int32_t digits = end - start;
    if (digits >= 4 && digits <= 5 &&
        (townAfter.contains(after) || (stateBefore.contains(before) && trimmed(after).isEmpty())))
        return "a postcode";
    if (phone.contains(lowBefore)) return "a phone number";
    // Looks at the whole line, unlike its neighbours, which look only before the number: the
    // digits of an account number are printed in several groups, and each of them must be
    // recognised.
    if (account.contains(low)) return "an account number";
    if (reference.contains(lowBefore)) return "a reference number";
    if (registration.contains(lowBefore)) return "a registration number";
    if (digits == 4 && datedYears(line, low).contains(utf8(slice(line, start, end)))) return "a date";
    return std::nullopt;
}

// Collects the whole numbers that may be amounts. `lines`, `lows` and `integers` run in parallel,
// one entry a line; in each match group 1 is the sign and group 2 the number. A currency sign is
// enough by itself, while a number without one must be backed by its line, by the line before or
// by the home currency having no decimals.
std::set<std::string> wholes16(const std::vector<UText16>& lines, const std::vector<UText16>& lows, bool zeroDecimal,
                               const std::vector<std::vector<RegexMatch>>& integers) {
    static const Regex orderWord(R"(\border\b)", {u"order"});
    static const Regex underLabel(R"([$+=]?\s?(\d{1,3}(?:,\d{3})+|\d+))");
    std::set<std::string> out;
    // Carried from one line to the next, for amounts printed below their label or their currency
    // sign. Both are set anew at the end of each pass, so a blank line in between breaks the link.
    bool previousLabelOnly = false, previousSingleSign = false;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const UText16& line = lines[at];
        const UText16& low = lows[at];
        bool moneyLine = isMoneyLine(low);
        bool orderLine = orderWord.contains(low);
        // Counted only when a number depends on it.
        std::optional<std::size_t> figures;
        auto noFigures = [&] {
            if (!figures) figures = ProseCheck::figureRuns(line).size();
            return *figures == 0;
        };
        std::optional<std::set<std::string>> years;
        // Finding a line's dates is put off until a four-digit number asks for it, and is then
        // done once for the line.
        auto isYear = [&](const UText16& number) {
            if (number.length() != 4) return false;
            if (!years) years = datedYears(line, low);
            return years->contains(utf8(number));
        };
        if (previousLabelOnly) {
            UText16 t = trimmed(line);
            // Below a bare label the line must be a number and nothing else: after "Total",
            // "$1,250" gives "1250" but "1250 points" gives nothing here.
            if (auto m = underLabel.first(t); m && underLabel.wholeMatch(t))
                out.insert(utf8(withoutCommas(m->text(t, 1))));
        }
        const auto& matches = integers[at];
        for (std::size_t index = 0; index < matches.size(); ++index) {
            const auto& m = matches[index];
            UText16 number = withoutCommas(m.text(line, 2));
            UText16 sign = m.text(line, 1);
            // A signed number is taken before the order, identifier, year and unit tests, none of
            // which can then rule it out.
            if (!sign.isEmpty() && isWideCurrencySign(sign.char32At(0))) {
                out.insert(utf8(number));
                continue;
            }
            bool add = false;
            if (index > 0) {
                // On an order line the numbers without a sign are passed over, save a first one
                // that follows a line holding just a currency sign.
                if (orderLine) continue;
            } else {
                add = previousSingleSign;
                if (orderLine) {
                    if (add) out.insert(utf8(number));
                    continue;
                }
            }
            // These tests can only keep a number from being added on its line's account; one that
            // follows a lone currency sign has `add` set already and stays in.
            if (!identifierLabelBefore(line, m.start(2)) && !isYear(number) && !unitAfter(line, m.end(2))) {
                if (zeroDecimal || moneyLine)
                    add = true;
                else if (number.length() >= 3 && noFigures())
                    add = true;
            }
            if (add) out.insert(utf8(number));
        }
        previousLabelOnly = moneyLine && !hasNumberChar(line);
        previousSingleSign = isSingleSign(line);
    }
    auto boxes = checkboxWholes16(lines);
    out.insert(boxes.begin(), boxes.end());
    return out;
}

// Finds the amounts that belong to the tax line at `i`. With fewer than two rates it is the line's
// own amount, or else the next line's if that carries no label of its own. With more rates there
// must be one amount for each, or none are returned, as there would be no telling which is
// missing.
std::vector<Cents> taxAmounts(const std::vector<UText16>& lines, std::size_t i) {
    static const Regex excluded(R"(total|shipping|tip|discount|fee|tax|vat|gst|hst|pst)");
    static const Regex onlyAmount(R"(\s*\$?\s?\d[\d,]*[.,]\d{2}\s*(?:\(?[A-Za-z]{3}\)?)?\s*)");
    std::size_t rates = percentage().matches(lines[i]).size();
    // The rates are blanked out first, so that the figure of "8.25%" is not read as the amount.
    auto own = lineAmount(percentage().replacingAll(lines[i], u" "));
    if (rates < 2) {
        if (own) return {*own};
        if (i + 1 < lines.size() && !excluded.contains(lowered(lines[i + 1])))
            if (auto next = lineAmount(lines[i + 1])) return {*next};
        return {};
    }
    std::vector<Cents> collected;
    // Reads on only while the lines hold an amount and nothing else. "GST 5% PST 7%" followed by
    // "2.00" and "2.80" has two rates and no amount of its own, so it gives both of these.
    for (std::size_t j = i + 1; j < lines.size() && onlyAmount.wholeMatch(lines[j]); ++j)
        if (auto a = lineAmount(lines[j])) collected.push_back(*a);
    std::vector<Cents> out;
    if (own) out.push_back(*own);
    for (std::size_t k = 0; k < collected.size() && out.size() < rates; ++k) out.push_back(collected[k]);
    if (out.size() != rates) return {};
    return out;
}

// Returns two lists of equal length: the tax amounts, and for each whether its line carries a
// date. All amounts of one line share that line's flag.
std::pair<std::vector<Cents>, std::vector<bool>> taxParts16(const std::vector<UText16>& lines,
                                                            const std::vector<UText16>& lows) {
    static const Regex dated(R"(\b\d{1,2}[\/-]\d{1,2}\b
                              | \b\d{1,2}-(?:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)
                              | \b(?:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*\ \d{1,2}\b)",
                             UREGEX_COMMENTS);
    std::pair<std::vector<Cents>, std::vector<bool>> out;
    std::vector<std::pair<UText16, std::vector<Cents>>> taken;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const UText16& low = lows[i];
        if (!isTaxLine(low)) continue;
        auto amounts = taxAmounts(lines, i);
        if (amounts.empty()) continue;
        // A tax line repeated with the same amounts counts once. The amounts are compared as well
        // as the text, because equal lines may take different amounts from the lines below them.
        if (std::find(taken.begin(), taken.end(), std::make_pair(lines[i], amounts)) != taken.end()) continue;
        taken.emplace_back(lines[i], amounts);
        bool isDated = dated.contains(low);
        for (Cents a : amounts) {
            out.first.push_back(a);
            out.second.push_back(isDated);
        }
    }
    return out;
}

std::vector<UText16> lines16(const std::vector<std::string>& lines) {
    std::vector<UText16> out;
    out.reserve(lines.size());
    for (const auto& l : lines) out.push_back(u16(l));
    return out;
}

std::vector<UText16> loweredAll(const std::vector<UText16>& lines) {
    std::vector<UText16> out;
    out.reserve(lines.size());
    for (const auto& l : lines) out.push_back(lowered(l));
    return out;
}

} // namespace

// Internal entry points for the page model, which holds its lines as UTF-16.
namespace text {
std::set<std::string> wholesOf(const std::vector<UText16>& lines, const std::vector<UText16>& lows, bool zeroDecimal,
                               const std::vector<std::vector<RegexMatch>>& integers) {
    return wholes16(lines, lows, zeroDecimal, integers);
}
std::pair<std::vector<Cents>, std::vector<bool>> taxPartsOf(const std::vector<UText16>& lines,
                                                            const std::vector<UText16>& lows) {
    return taxParts16(lines, lows);
}
void localeAmountsOf(const UText16& line, std::set<std::string>& out) { addLocaleAmounts(line, out); }
std::optional<std::string> numberPrintedAs(const UText16& line, const UText16& low, int32_t start, int32_t end) {
    return numberPrintedAs16(line, low, start, end);
}
} // namespace text

std::string numberKey(std::string_view number) { return text::key(u16(number)); }
std::vector<std::string> numberKeys(std::string_view number) { return text::keys(u16(number)); }

// Builds the key from integers alone. The sign is dropped, so a refund and a charge of the same
// size share one key.
std::string amountKey(Cents cents) {
    std::int64_t scale = HomeCurrency::minorUnitsPerUnit();
    // Negating as unsigned keeps the most negative value from overflowing.
    std::uint64_t magnitude = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    std::uint64_t whole = magnitude / static_cast<std::uint64_t>(scale),
                  rest = magnitude % static_cast<std::uint64_t>(scale);
    // Brings the rest to thousandths, to be padded to three digits. With a scale of 100, 1205
    // gives whole 12 and rest 5, then "50", "050" and at last "12.05"; without the padding it
    // would read as 12.5. With a scale of 1 the rest is 0, the fraction empties and the key is
    // "1205".
    std::string fraction = std::to_string(scale == 100 ? rest * 10 : rest);
    fraction.insert(0, 3 - fraction.size(), '0');
    // The number key of whole.fraction: trailing zeros and a bare point dropped.
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? std::to_string(whole) : std::to_string(whole) + "." + fraction;
}

std::optional<Cents> lineAmount(std::string_view line) { return text::lineAmount(u16(line)); }

std::set<std::string> localeAmounts(const std::vector<std::string>& lines) {
    std::set<std::string> out;
    for (const auto& line : lines) addLocaleAmounts(u16(line), out);
    return out;
}

std::set<std::string> wholes(const std::vector<std::string>& lines, bool zeroDecimal) {
    auto all = lines16(lines);
    std::vector<std::vector<RegexMatch>> integers;
    // One entry for each line, empty ones included, since wholes16 looks the matches up by line
    // number.
    for (const auto& line : all) integers.push_back(plainInteger().matches(line));
    return wholes16(all, loweredAll(all), zeroDecimal, integers);
}

bool isLabelOnlyLine(std::string_view line) { return labelOnly(u16(line)); }

std::optional<std::vector<std::string>> checkboxCells(std::string_view line) {
    auto found = cells(u16(line));
    // Keeps "no check-box line" apart from a check-box line without whole amounts, which comes
    // back as an empty list.
    if (!found) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& c : *found) out.push_back(utf8(c));
    return out;
}

std::set<std::string> checkboxWholes(const std::vector<std::string>& lines) { return checkboxWholes16(lines16(lines)); }

std::pair<std::vector<Cents>, std::vector<bool>> taxParts(const std::vector<std::string>& lines) {
    auto all = lines16(lines);
    return taxParts16(all, loweredAll(all));
}

bool isTaxLine(std::string_view low) { return text::isTaxLine(u16(low)); }

bool isTotalLine(std::string_view line) { return text::isTotalLine(u16(line)); }

std::string lineLabel(std::string_view line) { return utf8(text::lineLabel(u16(line))); }

std::vector<std::string> letterWords(std::string_view chars) {
    std::vector<std::string> out;
    for (const auto& run : letterRuns(u16(chars))) out.push_back(utf8(run));
    return out;
}

} // namespace qor::FigureCheck
