#include "answers/AnswerField.h"

#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "base/SearchTerms.h"
#include "cards/ProseCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include <unicode/uchar.h>

namespace qor::AnswerField {

namespace {

// A number the question names by what it numbers: "my passport number", "the policy no.", "meine
// Kundennummer", "mon numéro de passeport". A total or another count of things ("the total number
// of transactions") is no one's number.
std::vector<std::string> identifierNames(const std::string& question) {
    static const Regex english("\\b(?:my|the|our|your)\\s+(?!(?:total|overall|whole|average|exact|same|"
                               "maximum|minimum|largest|smallest)\\s+number\\b)((?:\\p{L}+\\s+){0,2}?\\p{L}+)\\s+"
                               "(?:number|no|id|reference|code)\\b",
                               UREGEX_CASE_INSENSITIVE);
    static const Regex german("\\b(?:meine?[rns]?|die|der|unsere?[rns]?|ihre?[rns]?|deine?[rns]?)\\s+(\\p{L}+?)-?"
                              "(?:nummer|nr)\\b",
                              UREGEX_CASE_INSENSITIVE);
    static const Regex french("\\b(?:mon|ma|le|la|notre|votre)\\s+(?:numéro|n°|no|référence|code)\\s+"
                              "(?:de\\s+|d['’]|du\\s+)(?:la\\s+|l['’])?(\\p{L}+)",
                              UREGEX_CASE_INSENSITIVE);
    const UText16 wide = u16(question);
    for (const Regex* pattern : {&english, &german, &french})
        if (const auto match = pattern->first(wide)) {
            std::vector<std::string> names;
            for (const UText16& word : letterRuns(lowered(match->text(wide, 1)))) names.push_back(utf8(word));
            return names;
        }
    return {};
}

// In English, German and French: "when", "which day", "wann", "bis wann", "quand", "la date".
bool asksDate(const std::string& question) {
    static const Regex when("^\\W*(?:when|wann|quand)\\b|\\b(?:what|which)\\s+(?:date|day)\\b|\\bbis\\s+wann\\b|"
                            "\\b(?:welche[mns]?|das)\\s+(?:datum|tag)\\b|\\bde\\s+quand\\b|\\b(?:la|quelle)\\s+date\\b",
                            UREGEX_CASE_INSENSITIVE);
    return when.contains(question);
}

// A rate: "auf wie viel Prozent", "le taux", "5%".
const Regex& rateWords() {
    static const Regex rate("\\b(?:percent|percentage|prozent|prozentsatz|pourcentage|taux|zinssatz)\\b|%",
                            UREGEX_CASE_INSENSITIVE);
    return rate;
}

// "How much did I spend", "what did the plumber charge", "the total"; not "how much data", "how
// many" nor "the total energy". In German and French: "wie viel hat" (not "wie viel Strom"), "was
// kostet", "wie hoch ist die Rechnung", "der Saldo", "combien", "le montant", "le total"; not "wie
// viele" nor "combien de fois". A rate asked for ("auf wie viel Prozent") is no amount.
bool asksAmount(const std::string& question) {
    static const Regex many("\\bhow many\\b|\\bwie\\s*viele\\b|"
                            "\\bcombien\\s+(?:de|d['’])\\s*(?!(?:argent|intérêts?|frais|euros?)\\b)",
                            UREGEX_CASE_INSENSITIVE);
    if (rateWords().contains(question)) return false;
    static const Regex money(
        "\\bhow much\\s+(?:did|do|does|is|was|were|will|would|have|has|had|am|are|money|i|it|my|the|in|on|for|to)\\b|"
        "\\bhow much\\s*\\?*\\s*$|\\b(?:costs?|price|paid|pay|pays|spend|spent|owe|owed|owing|charged?|charges|fees?|"
        "premium|balance)\\b|"
        // "What was the total at the hardware store", not "the total energy I used".
        "\\b(?:the|a|my)\\s+(?:grand\\s+)?total\\b(?!\\s+(?:number|count|usage|use|consumption|energy|weight|"
        "distance|time|hours|days|minutes|pages|items|units|kwh|data|of\\s+(?:kwh|hours|days|minutes|pages|items|"
        "units|transactions))\\b)|"
        // German, where amounts are often the end of a compound: "Rechnungsbetrag", "Kaltmiete".
        "\\bwie\\s*viel\\s+(?:hat|habe|haben|hast|ist|war|waren|wird|wurde|wurden|muss|musste|soll|sollte|kostet|"
        "kostete|kosten|zahle|zahlt|verlangt|betr[äa]gt|geld|ich|wir|der|die|das|den|dem|des|für|an|im|in|bei|beim|"
        "insgesamt)\\b|\\bwie\\s*viel\\s*\\?*\\s*$|"
        "\\b(?:kostet|kosten|kostete|gekostet|bezahlt|gezahlt|zahle|zahlt|zahlen|bezahlen|überwiesen|verlangt|"
        "berechnet|schulde)\\b|\\b\\p{L}*(?:betrag|summe|saldo|kontostand|miete|preis|gebühr|"
        "gebühren|beitrag|nachzahlung|guthaben)\\b|\\brenten?\\b|\\bwie\\s+hoch\\b.*\\b\\p{L}*rechnung\\b|"
        // French: "combien" but "combien de fois", "combien de jours".
        "\\bcombien\\b(?!\\s+(?:de|d['’]))|\\bcombien\\s+(?:de|d['’])\\s*(?:argent|intérêts?|frais|euros?)\\b|"
        "\\b(?:coûte|coûtent|coûté|coût|prix|payé|payée|payer|dépensé|facturé|montant|solde|loyer|somme|cotisation|"
        "frais|mensualité)\\b|\\b(?:le|du|au)\\s+total\\b",
        UREGEX_CASE_INSENSITIVE);
    return !many.contains(question) && money.contains(question);
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += text + "\n";
    return all;
}

UText16 withoutMarks(const std::string& answer) {
    static const Regex marks("\\[\\d+\\]");
    return marks.replacingAll(u16(answer), UText16());
}

struct Printed {
    int32_t start = 0;
    int32_t end = 0;
    std::int64_t cents = 0;
};

// The figures a text prints as money with two decimals in the ways English, German and French
// pages print them: "1,745.30", "1.745,30", "3 255,07", "24,23". A figure whose thousands are parted
// by spaces is read both joined and as its last group alone: "Qty 2 455,00" may be either.
std::vector<Printed> moneyFigures(const UText16& text) {
    static const Regex grouped(
        "(?<![\\d.,])(?:\\d{1,3}([.,\\x{20}\\x{A0}\\x{202F}])\\d{3}(?:\\1\\d{3})*|\\d+)([.,])(\\d\\d)"
        "(?![\\d]|[.,]\\d)");
    static const Regex unspaced(
        "(?<![\\d.,])(?:\\d{1,3}([.,])\\d{3}(?:\\1\\d{3})*|\\d+)([.,])(\\d\\d)(?![\\d]|[.,]\\d)");
    std::vector<Printed> figures;
    for (const Regex* pattern : {&grouped, &unspaced})
        for (const RegexMatch& match : pattern->matches(text)) {
            if (match.took(1) && match.text(text, 1) == match.text(text, 2)) continue;
            std::string whole;
            for (const char c : utf8(slice(text, match.start(), match.start(2))))
                if (std::isdigit(static_cast<unsigned char>(c))) whole += c;
            if (const auto cents =
                    Money::parse(whole + "." + utf8(match.text(text, 3)), HomeCurrency::minorUnitsPerUnit()))
                figures.push_back({match.start(), match.end(), *cents});
        }
    return figures;
}

std::set<std::int64_t> printedMoney(const UText16& text) {
    std::set<std::int64_t> amounts;
    for (const Printed& figure : moneyFigures(text)) amounts.insert(figure.cents);
    return amounts;
}

// The amounts the answer's numbers may spell: 65.4 is 6540 cents, "1.745,30" 174530 and the
// German thousands of "1.745" 174500.
std::set<std::int64_t> answerAmounts(const std::string& answer) {
    static const Regex number("\\d[\\d,]*(?:\\.\\d+)?");
    static const Regex pointThousands("(?<![\\d.,])\\d{1,3}(?:\\.\\d{3})+(?![\\d]|[.,]\\d)");
    std::set<std::int64_t> amounts;
    const UText16 text = withoutMarks(answer);
    for (const RegexMatch& match : number.matches(text))
        for (const std::int64_t cents : ProseCheck::spellings(match.text(text))) amounts.insert(cents);
    for (const RegexMatch& match : pointThousands.matches(text)) {
        std::string whole = utf8(match.text(text));
        std::erase(whole, '.');
        if (const auto cents = Money::parse(whole, HomeCurrency::minorUnitsPerUnit())) amounts.insert(*cents);
    }
    amounts.merge(printedMoney(text));
    return amounts;
}

bool anyOf(const std::set<std::int64_t>& amounts, const std::set<std::int64_t>& among) {
    return std::ranges::any_of(amounts, [&](std::int64_t cents) { return among.contains(cents); });
}

// The amounts a text prints as money: 65.4 for $65.40, never the 18.6 of "18.6 GB".
std::set<std::int64_t> amountsOf(const UText16& text) {
    std::set<std::int64_t> amounts = printedMoney(text);
    for (const UText16& figure : ProseCheck::figureRuns(text))
        for (const std::int64_t cents : ProseCheck::spellings(figure)) amounts.insert(cents);
    return amounts;
}

// Some number of the answer is one of the amounts a passage prints.
bool printsAmount(const std::string& answer, const std::vector<std::string>& passages) {
    std::set<std::int64_t> money;
    for (const std::string& passage : passages) money.merge(amountsOf(u16(passage)));
    return anyOf(answerAmounts(answer), money);
}

// "gbp" of "Total due GBP": a currency's code, folded as the words are.
bool isCurrencyCode(const std::string& word) {
    std::string code = word;
    std::ranges::transform(code, code.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return code.size() == 3 && HomeCurrency::knownCodes().contains(code);
}

// Whether the question holds the word, declined or not: "neuer" of a label for the question's "neue".
bool asks(const std::set<std::string>& words, const std::string& word) {
    if (words.contains(word)) return true;
    const std::size_t letters = u16(word).countChar32();
    return std::ranges::any_of(words, [&](const std::string& asked) {
        const std::string& shorter = asked.size() < word.size() ? asked : word;
        const std::string& longer = asked.size() < word.size() ? word : asked;
        const std::size_t fewer = std::min<std::size_t>(letters, u16(asked).countChar32());
        return fewer >= 4 && longer.starts_with(shorter) && longer.size() - shorter.size() <= 2;
    });
}

// Where the question names a passage's line by a label of two words or more ("the total due" for
// "Total due GBP 9,648.00"), an amount of the answer is one that line prints: a small model answers
// with the figure beside it, the subtotal. A single word ("total", "gas") names no line for sure.
bool givesTheNamedLine(const std::string& question, const std::string& answer,
                       const std::vector<std::string>& passages) {
    const std::vector<std::string> asked = foldedWords(question);
    const std::set<std::string> words(asked.begin(), asked.end());
    std::set<std::int64_t> named;
    for (const std::string& passage : passages)
        for (const UText16& line : runsOf(u16(passage), [](UChar32 c) { return c != '\n'; })) {
            int32_t digit = 0;
            while (digit < line.length() && !u_isdigit(line.char32At(digit))) digit = line.moveIndex32(digit, 1);
            std::vector<std::string> label;
            // Small words name nothing: "au" of "Nouveau solde au 31/03/2025 3 255,07" is the date's.
            for (const std::string& word : foldedWords(utf8(slice(line, 0, digit))))
                if (!isCurrencyCode(word) && u16(word).countChar32() > 2) label.push_back(word);
            if (label.size() < 2 || !std::ranges::all_of(label, [&](const std::string& w) { return asks(words, w); }))
                continue;
            named.merge(amountsOf(slice(line, digit)));
        }
    return named.empty() || anyOf(answerAmounts(answer), named);
}

bool namesAMonth(const std::string& text) {
    for (const UText16& word : letterRuns(lowered(u16(text))))
        if (DayReading::monthWords().contains(utf8(word))) return true;
    return false;
}

// The rates a text writes, as "2.4": "2,4 %", "19%", "3.5 percent", "5 Prozent".
std::set<std::string> ratesOf(const std::string& text) {
    static const Regex rate("(\\d+(?:[.,]\\d+)?)\\s?(?:%|percent\\b|per\\s?cent\\b|prozent\\b|pour\\s?cent\\b)",
                            UREGEX_CASE_INSENSITIVE);
    std::set<std::string> rates;
    const UText16 wide = u16(text);
    for (const RegexMatch& match : rate.matches(wide)) {
        std::string figure = utf8(match.text(wide, 1));
        std::ranges::replace(figure, ',', '.');
        rates.insert(figure);
    }
    return rates;
}

// The answer writes a rate, and each it writes is one a passage prints.
bool printsRate(const std::string& answer, const std::vector<std::string>& passages) {
    const std::set<std::string> written = ratesOf(utf8(withoutMarks(answer)));
    if (written.empty()) return false;
    const std::set<std::string> printed = ratesOf(joined(passages));
    return std::ranges::includes(printed, written);
}

bool printsDate(const std::string& answer, const std::vector<std::string>& passages) {
    const std::set<std::string> written = DayReading::printed(answer);
    if (written.empty()) return namesAMonth(answer);
    const std::set<std::string> printed = DayReading::printed(joined(passages));
    return std::ranges::any_of(written, [&](const std::string& day) { return printed.contains(day); });
}

bool printsIdentifier(const std::string& answer, const std::vector<std::string>& names,
                      const std::vector<std::string>& passages) {
    const std::vector<std::string> numbers = ProseCheck::numberRuns(answer);
    return std::ranges::any_of(passages, [&](const std::string& passage) {
        const std::string words = lowered(passage);
        if (!std::ranges::all_of(names, [&](const std::string& name) { return words.find(name) != std::string::npos; }))
            return false;
        const std::vector<std::string> printed = ProseCheck::numberRuns(passage);
        return std::ranges::any_of(
            numbers, [&](const std::string& number) { return std::ranges::find(printed, number) != printed.end(); });
    });
}

// "43 €", "EUR 43", "$43": a whole amount beside its currency.
std::set<std::int64_t> wholesBesideCurrency(const UText16& text) {
    static const Regex beside(
        "(?:[$€£¥]|\\b(?:eur|usd|gbp|chf|cad)\\b)\\s*(\\d+)(?![\\d]|[.,]\\d)|(?<![\\d.,])(\\d+)\\s*"
        "(?:[$€£¥]|(?:eur|usd|gbp|chf|cad|euros?|dollars?)\\b)",
        UREGEX_CASE_INSENSITIVE);
    std::set<std::int64_t> amounts;
    for (const RegexMatch& match : beside.matches(text))
        if (const auto cents =
                Money::parse(utf8(match.text(text, match.took(1) ? 1 : 2)), HomeCurrency::minorUnitsPerUnit()))
            amounts.insert(*cents);
    return amounts;
}

std::set<std::string> identifierRuns(const std::string& text) {
    std::set<std::string> runs;
    for (const std::string& run : ProseCheck::numberRuns(text))
        if (std::ranges::count_if(run, [](unsigned char c) { return std::isdigit(c); }) >= 4) runs.insert(run);
    return runs;
}

template <class T>
bool anyBut(const std::set<T>& written, const std::set<T>& besides) {
    return std::ranges::any_of(written, [&](const T& figure) { return !besides.contains(figure); });
}

} // namespace

bool asksRate(const std::string& question) { return rateWords().contains(question); }

Asked asked(const std::string& question) {
    // "Did I pay 62.30 for the gas?" asks yes or no, whatever figure it names; "Was kostet" asks an amount.
    static const Regex yesOrNo(
        "^\\W*(?:did|do|does|is|was(?!\\s+(?:kostet|kostete|kosten|war|ist|sind|hat|habe|muss|soll|wird|wurde|verlangt|"
        "betr[äa]gt|schulde|zahle|zahlt)\\b)|were|are|am|has|have|had|can|could|will|would|should|"
        "habe|hat|hast|haben|ist|war|waren|sind|wurde|wurden|bin|kann|muss|gibt|gab|"
        "est-ce|ai-je|as-tu|a-t-il|a-t-elle|avons-nous|dois-je|suis-je|y\\s+a-t-il)\\b",
        UREGEX_CASE_INSENSITIVE);
    if (yesOrNo.contains(question)) return {};
    if (asksDate(question)) return {Field::date, {}};
    if (asksAmount(question)) return {Field::amount, {}};
    if (std::vector<std::string> names = identifierNames(question); !names.empty())
        return {Field::identifier, std::move(names)};
    return {};
}

bool answers(const std::string& question, const std::string& answer, const std::vector<std::string>& cited) {
    // A figure of two digits or more, outside the citation marks.
    static const Regex figure("\\d\\d");
    if (!figure.contains(withoutMarks(answer))) return true;
    // "Auf wie viel Prozent steigt der Beitrag?" was answered with the letter's deadline.
    if (asksRate(question)) return printsRate(answer, cited);
    const Asked field = asked(question);
    switch (field.field) {
    case Field::amount:
        return printsAmount(answer, cited) && givesTheNamedLine(question, answer, cited);
    case Field::date:
        return printsDate(answer, cited);
    case Field::identifier:
        return printsIdentifier(answer, field.names, cited);
    case Field::any:
        break;
    }
    // "What is the total due?" asks for an amount by the line that prints it.
    return givesTheNamedLine(question, answer, cited);
}

std::set<std::int64_t> printedAmounts(const std::string& text) { return printedMoney(u16(text)); }

std::string withoutAmounts(const std::string& text, const std::set<std::int64_t>& amounts) {
    const UText16 wide = u16(text);
    std::vector<bool> gone(static_cast<std::size_t>(wide.length()), false);
    for (const Printed& figure : moneyFigures(wide))
        if (amounts.contains(figure.cents)) std::fill(gone.begin() + figure.start, gone.begin() + figure.end, true);
    UText16 kept;
    for (int32_t i = 0; i < wide.length(); ++i) kept.append(gone[static_cast<std::size_t>(i)] ? u' ' : wide.charAt(i));
    return utf8(kept);
}

bool writesField(const std::string& question, const std::string& text, const std::string& besides) {
    const UText16 wide = withoutMarks(text);
    switch (asked(question).field) {
    case Field::amount: {
        std::set<std::int64_t> written = printedMoney(wide);
        written.merge(wholesBesideCurrency(wide));
        return anyBut(written, answerAmounts(besides));
    }
    case Field::date:
        return anyBut(DayReading::printed(utf8(wide)), DayReading::printed(besides));
    case Field::identifier:
        return anyBut(identifierRuns(utf8(wide)), identifierRuns(besides));
    case Field::any:
        break;
    }
    return false;
}

} // namespace qor::AnswerField
