// The figure check's entry: it builds the page, runs the passes, and keeps the
// key numbers and summary sentences whose figures the page or the card accounts for.
#include "cards/FigureCheck.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include "cards/FigureCheckText.h"
#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "base/Regex.h"
#include "cards/ProseCheck.h"

namespace qor::FigureCheck {

using namespace text;

namespace {

std::vector<UText16> sentencesOf(const UText16& text) {
    std::vector<UText16> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(
        icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return {text};
    sentences->setText(text);
    int32_t start = sentences->first();
    for (int32_t end = sentences->next(); end != icu::BreakIterator::DONE; start = end, end = sentences->next())
        out.push_back(slice(text, start, end));
    return out;
}

// Lower-cased, with each run of blanks one space.
UText16 squeezed(const UText16& text) {
    UText16 lower(text);
    lower.toLower();
    UText16 out;
    bool blank = false;
    for (int32_t i = 0; i < lower.length(); ++i) {
        const char16_t c = lower.charAt(i);
        if (c == u' ' || c == u'\t' || c == u'\u00A0') {
            blank = !out.isEmpty();
            continue;
        }
        if (blank) out.append(u' ');
        blank = false;
        out.append(c);
    }
    return out;
}

// The text stands whole on one of the page's lines as the model wrote it, not as a piece of a
// longer word or number.
bool printedAsWritten(const Page& page, const std::string& text) {
    const UText16 own = squeezed(trimmed(u16(text)));
    if (own.isEmpty()) return false;
    const auto joins = [](const UText16& line, int32_t at) {
        return at >= 0 && at < line.length() && u_isalnum(line.char32At(at));
    };
    return std::ranges::any_of(page.loweredLines(), [&](const UText16& lowered) {
        const UText16 line = squeezed(lowered);
        for (int32_t at = line.indexOf(own); at >= 0; at = line.indexOf(own, at + 1))
            if (!(joins(line, at - 1) && joins(own, 0)) &&
                !(joins(line, at + own.length()) && joins(own, own.length() - 1)))
                return true;
        return false;
    });
}

// A sentence that says one run of words again and again ("the patient's account is the patient's
// account, the patient's account is …") is a model that looped, not the paper's facts.
bool loops(const UText16& sentence) {
    const std::vector<UText16> words = letterRuns(lowered(sentence), true);
    constexpr std::size_t run = 3, times = 3;
    std::map<std::vector<UText16>, std::size_t> seen;
    for (std::size_t i = 0; i + run <= words.size(); ++i)
        if (++seen[std::vector<UText16>(words.begin() + static_cast<std::ptrdiff_t>(i),
                                        words.begin() + static_cast<std::ptrdiff_t>(i + run))] >= times)
            return true;
    return false;
}

bool isSeparator(char c) { return std::string_view(".,:/-").find(c) != std::string_view::npos; }

// The runs of ASCII digits with the single separators between them: "08/03/2025", "09:42", "4821".
std::vector<std::string> digitTokens(std::string_view text) {
    std::vector<std::string> tokens;
    const auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    for (std::size_t at = 0; at < text.size();) {
        if (!digit(at)) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (digit(end) || (end < text.size() && isSeparator(text[end]) && digit(end + 1))) ++end;
        tokens.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return tokens;
}

// The token is one of the page's, or a part of one between its separators: "2025" and "08/03" of
// "08/03/2025", but not "00:00" of "10,00".
bool printedToken(const std::string& token, const std::vector<std::string>& printed) {
    return std::ranges::any_of(printed, [&](const std::string& own) {
        for (std::size_t at = own.find(token); at != std::string::npos; at = own.find(token, at + 1)) {
            const std::size_t end = at + token.size();
            if ((at == 0 || isSeparator(own[at - 1])) && (end == own.size() || isSeparator(own[end]))) return true;
        }
        return false;
    });
}

// Every word with a letter also holds a digit ("1099-nec", "INV-2041"), and some word holds one:
// a number or a code, no words.
bool onlyACode(const UText16& text) {
    bool digits = false;
    for (const UText16& word : runsOf(text, [](UChar32 c) { return !isWhite(c); })) {
        const bool number = hasNumberChar(word);
        if (hasLetter(word) && !number) return false;
        digits = digits || number;
    }
    return digits;
}

// An amount alone, with its currency or as one of the card's ("189,90 EUR", "€ 12.40"): no
// sentence of the paper's, nor one of its numbers.
bool anAmountAlone(const std::string& text, const std::set<Cents>& amounts) {
    static const Regex currency(
        R"([€$£¥]|\b(?:\p{Lu}{3}|(?i:eur|usd|gbp|chf|cad|aud|sek|nok|dkk|pln|czk|huf|kr|kč))(?!\p{L}))");
    static const Regex amount(R"(^[-+]?\d{1,3}(?:[ .,'’\x{a0}]?\d{3})*[.,]\d{2}$)");
    const UText16 own = trimmed(u16(text));
    UText16 rest = trimmed(currency.replacingAll(own, u""));
    if (rest.endsWith(u".")) rest = trimmed(slice(rest, 0, rest.length() - 1));
    if (!amount.wholeMatch(rest)) return false;
    if (rest != own) return true;
    return std::ranges::any_of(text::keys(rest), [&](const std::string& key) {
        const auto value = Money::parse(key, HomeCurrency::minorUnitsPerUnit());
        return value && amounts.contains(std::llabs(*value));
    });
}

} // namespace

std::vector<Cents> cardAmounts(const DocumentCard& card) {
    std::vector<Cents> out;
    for (const auto& a : {card.subtotalCents, card.taxCents, card.tipCents, card.totalCents})
        if (a) out.push_back(*a);
    for (const auto& i : card.items) {
        out.push_back(i.cents);
        for (const auto& a : {i.unitCents, i.regularCents, i.savingsCents})
            if (a) out.push_back(*a);
    }
    for (const auto& p : card.payments) out.push_back(p.cents);
    for (const auto& t : card.transactions) {
        out.push_back(t.cents);
        if (t.balanceCents) out.push_back(*t.balanceCents);
    }
    if (const auto& s = card.statement)
        for (const auto& a : {s->openingCents, s->closingCents, s->depositsCents, s->withdrawalsCents, s->feesCents,
                              s->interestCents, s->minimumPaymentCents, s->creditLimitCents, s->availableCreditCents})
            if (a) out.push_back(*a);
    for (const auto& h : card.holdings)
        for (const auto& a : {h.priceCents, h.valueCents, h.costCents, h.gainCents})
            if (a) out.push_back(*a);
    for (const auto& a : card.activity)
        for (const auto& amount : {a.priceCents, a.amountCents})
            if (amount) out.push_back(*amount);
    return out;
}

bool keepsFigures(std::string_view text, const std::set<Cents>& amounts, const Page& page) {
    std::int64_t scale = HomeCurrency::minorUnitsPerUnit();
    for (const auto& figure : ProseCheck::figureRuns(u16(text))) {
        bool parsed = false, accounted = false;
        for (const auto& k : text::keys(figure)) {
            auto value = Money::parse(k, scale);
            if (!value) continue;
            parsed = true;
            std::string key = amountKey(*value);
            if (page.keys.count(key) || (key.find('.') == std::string::npos && page.wholes.count(key)) ||
                amounts.count(std::llabs(*value)))
                accounted = true;
        }
        if (!parsed || !accounted) return false;
    }
    return true;
}

namespace {

bool zeroDecimal(const std::optional<std::string>& currency) {
    const auto decimals = HomeCurrency::decimalsTable().find(currency.value_or(HomeCurrency::cachedCode()));
    return decimals != HomeCurrency::decimalsTable().end() && decimals->second == 0;
}

// Paperwork that is about money: where its pages print amounts, it is in their currency even when
// the reading kept none of its figures (a statement whose lines were cut off).
bool aboutMoney(DocumentKind type) {
    static constexpr DocumentKinds kinds{
        DocumentKind::receipt,          DocumentKind::invoice,       DocumentKind::quote,
        DocumentKind::bankStatement,    DocumentKind::cardStatement, DocumentKind::investmentStatement,
        DocumentKind::accountStatement, DocumentKind::utilityBill,   DocumentKind::taxDocument,
        DocumentKind::payStub};
    return kinds.contains(type);
}

} // namespace

Result check(const DocumentCard& read, std::string_view pages) {
    Page page(pages, zeroDecimal(read.currency));
    // The amounts are in the currency the pages print, whatever the model named; a card without
    // amounts has no currency to name, unless its document is about money and prints some.
    DocumentCard card = read;
    std::vector<std::string> currencyDropped;
    const bool holdsMoney =
        card.currency || !cardAmounts(card).empty() || (aboutMoney(card.type) && !page.keys.empty());
    if (const auto printed = page.printedCurrency(card); holdsMoney && printed && printed != card.currency) {
        if (card.currency) currencyDropped.push_back("currency " + *card.currency);
        card.currency = printed;
        if (zeroDecimal(card.currency) != zeroDecimal(read.currency)) page = Page(pages, zeroDecimal(card.currency));
    }
    // A currency named for pages that mark none goes before the amounts are weighed (see below), so
    // that what is left out of them is told in the currency they are read in, not in the guess.
    if (card.currency && !cardAmounts(card).empty() && !page.printsCurrencyMark() &&
        page.placeCurrencies() != std::set<std::string>{*card.currency}) {
        currencyDropped.push_back("currency " + *card.currency);
        card.currency.reset();
        if (zeroDecimal(card.currency) != zeroDecimal(read.currency)) page = Page(pages, zeroDecimal(card.currency));
    }
    Result result = checkTotals(card, page);
    // The total the pages print in place of the one read (a two-currency slip's "TOTAL GBP" over
    // the euros its card was charged) tells the currency as the read one did.
    if (result.card.totalCents && result.card.totalCents != card.totalCents && card.currency)
        if (const auto printed = page.printedCurrency(result.card);
            printed && printed != result.card.currency && zeroDecimal(printed) == zeroDecimal(card.currency)) {
            currencyDropped.push_back("currency " + *result.card.currency);
            result.card.currency = printed;
            card.currency = printed;
            result = checkTotals(card, page);
        }
    result.dropped.insert(result.dropped.end(), currencyDropped.begin(), currencyDropped.end());
    const std::set<std::string> days = DayReading::printedEitherWay(pages);
    checkAccounts(result.card, page, days, result.dropped);
    // A document's own number is printed whole, and is no rate ("TVA 20 %").
    if (const auto& reference = result.card.reference;
        reference && (reference->find('%') != std::string::npos || !page.printsWholeNumber(numberWords(*reference)))) {
        // A day or a rate the pages print is theirs as that, not as the document's number.
        const bool asDate = printedAsDays(*reference, days);
        const bool asRate = !asDate && reference->find('%') != std::string::npos && page.printsFigures(*reference);
        // Printed as written, with its digits apart among words: a description, no number.
        const bool asWords = !asDate && !asRate && printedAsWritten(page, *reference);
        result.dropped.push_back(asDate    ? printedAsEntry("reference", "a date", *reference)
                                 : asRate  ? printedAsEntry("reference", "a rate", *reference)
                                 : asWords ? printedAsEntry("reference", "words, not a number", *reference)
                                           : "reference " + *reference);
        result.card.reference.reset();
    }
    // What prints no amount has no currency, whatever the model named. Where the pages mark no
    // currency, one the model named is its guess (a small model names one for unmarked pages), kept
    // only where the places the pages print (an IBAN, a VAT number, addresses) are all of that
    // currency's country or countries; where they mark others, it is none of theirs.
    if (const auto named = result.card.currency; named && !page.printedCurrency(result.card)) {
        if (cardAmounts(result.card).empty()) {
            result.card.currency.reset();
        } else if (page.printsCurrencyMark() || page.placeCurrencies() != std::set<std::string>{*named}) {
            result.dropped.push_back("currency " + *named);
            result.card.currency.reset();
        }
    }
    std::set<Cents> amounts;
    for (Cents a : cardAmounts(result.card)) amounts.insert(std::llabs(a));

    // A number that is no amount (a reference, an account, a form's number, a year) stands on the
    // pages as written, or as a day they print: "1099-nec" or "400000000" that no page prints goes.
    const std::vector<std::string> printedTokens = digitTokens(pages);
    const auto printedWhole = [&](const std::string& text) {
        const UText16 own = u16(text);
        if (!hasNumberChar(own) || !ProseCheck::figureRuns(own).empty()) return true;
        if (page.printsWholeNumber(numberWords(text)) || printedAsDays(text, days)) return true;
        if (printedAsWritten(page, text)) return true;
        // "4821" of a card printed "VISA ****4821 10.71", or a time the pages print after a date; but a
        // code's letters are its own ("YE2025" is not "2025").
        const UText16 number = u16(numberWords(text));
        for (int32_t i = 0; i < number.length(); i = number.moveIndex32(i, 1))
            if (const UChar32 c = number.char32At(i); isLetterChar(c) && c != u'x' && c != u'X') return false;
        const std::vector<std::string> tokens = digitTokens(utf8(number));
        return std::ranges::all_of(tokens, [&](const std::string& t) { return printedToken(t, printedTokens); });
    };
    std::vector<std::string> keyNumbers;
    std::set<std::string> seen;
    for (const auto& number : result.card.keyNumbers) {
        // A number said twice says no more, and is left out once; an empty one says nothing, and is
        // no figure to hold to the pages or to name as left out.
        if (trimmed(u16(number)).isEmpty() || !seen.insert(number).second) continue;
        // A word without a digit ("mobile") is no number of the paper's.
        // An amount is no number of the paper's: the card holds it as its figure.
        if (anAmountAlone(number, amounts)) continue;
        if (hasNumberChar(u16(number)) && keepsFigures(number, amounts, page) && printedWhole(number))
            keyNumbers.push_back(number);
        else
            result.dropped.push_back("key number \"" + number + "\"");
    }
    result.card.keyNumbers = std::move(keyNumbers);

    // A day in a sentence or a tag is held to the pages as a figure is, and a run shaped as a day
    // that reads as none ("11.47.2025", a slip's time and its year) is no figure of theirs.
    static const Regex dayShape(
        R"((?<![\d.,/-])(?:\d{1,2}[./-]\d{1,2}[./-]\d{4}|\d{4}[./-]\d{1,2}[./-]\d{1,2})(?![\d.,/-]))");
    const auto printedDays = [&](const std::string& text) {
        const UText16 own16 = u16(text);
        for (const RegexMatch& shaped : dayShape.matches(own16))
            if (DayReading::printed(utf8(shaped.text(own16))).empty()) return false;
        const std::set<std::string> own = DayReading::printed(text);
        return std::all_of(own.begin(), own.end(), [&](const std::string& day) { return days.contains(day); });
    };
    UText16 kept;
    // A sentence said again word for word (a model that started over) says nothing more.
    std::set<std::vector<UText16>> said;
    for (const auto& sentence : sentencesOf(u16(result.card.summary))) {
        const std::string text = utf8(sentence);
        // A sentence is words: "2026-07-07" or "143,78" alone says nothing of the document, nor
        // does a code ("1099-nec") that no page prints.
        if (ProseCheck::saysMoreThanADay(sentence) && !loops(sentence) && keepsFigures(text, amounts, page) &&
            printedDays(text) && (!onlyACode(sentence) || printedWhole(utf8(trimmed(sentence)))) &&
            !anAmountAlone(text, amounts) && said.insert(letterRuns(lowered(sentence), true)).second)
            kept.append(sentence);
    }
    std::string summary = utf8(trimmed(kept));
    if (summary != result.card.summary) result.dropped.push_back("summary sentence");
    result.card.summary = std::move(summary);

    std::vector<std::string> tags;
    for (const std::string& tag : result.card.tags) {
        // A tag said twice says no more, and an amount alone ("120.00", "187,40 eur") is no word to
        // search by, printed or not; nor is a name written as a program writes its keys
        // ("bank_statement", "tax_classification"), which a small model copies from its schema.
        if (std::find(tags.begin(), tags.end(), tag) != tags.end() || ProseCheck::isFigure(trimmed(u16(tag))) ||
            anAmountAlone(tag, amounts) || tag.find('_') != std::string::npos)
            continue;
        if (keepsFigures(tag, amounts, page) && printedDays(tag) && printedWhole(tag)) {
            tags.push_back(tag);
            continue;
        }
        const std::string entry = "tag \"" + tag + "\"";
        if (std::find(result.dropped.begin(), result.dropped.end(), entry) == result.dropped.end())
            result.dropped.push_back(entry);
    }
    result.card.tags = std::move(tags);
    return result;
}

} // namespace qor::FigureCheck
