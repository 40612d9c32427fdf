#include "cards/DateRepairs.h"

#include "base/DayReading.h"
#include "cards/CardDates.h"
#include "base/Regex.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <set>

namespace qor::DateRepairs {

namespace {

using Pair = std::array<int, 2>;

std::optional<int> integer(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> integer(const UText16& text) { return integer(utf8(text)); }

// Year, month and day of a "-"-joined date text.
std::optional<std::array<int, 3>> components(const std::string& date) {
    std::vector<int> parts;
    std::size_t start = 0;
    while (start <= date.size()) {
        const std::size_t end = std::min(date.find('-', start), date.size());
        if (end > start)
            if (const auto value = integer(date.substr(start, end - start))) parts.push_back(*value);
        start = end + 1;
    }
    if (parts.size() != 3) return std::nullopt;
    return std::array<int, 3>{parts[0], parts[1], parts[2]};
}

std::int64_t ordinal(std::int64_t year, std::int64_t month, std::int64_t day) { return (year * 12 + month) * 31 + day; }

std::string dateText(int year, int month, int day) {
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return out;
}

int monthOfThreeLetters(const UText16& word) {
    static const std::array<const char16_t*, 12> months{u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                                        u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    const UText16 first = lowered(slice(word, 0, 3));
    for (std::size_t i = 0; i < months.size(); ++i)
        if (first == UText16(months[i])) return static_cast<int>(i) + 1;
    return 0;
}

} // namespace

std::set<Pair> dayMonthPairs(std::string_view page) {
    static const Regex slashed(R"((?:^|[^\d\/])(\d{1,2})\/(\d{1,2})(?![\d\/]))");
    static const Regex wordFirst("\\b(january|february|march|april|may|june|july|august|september|october|november"
                                 "|december|jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec)\\.?\\ (\\d{1,2})"
                                 "(?!\\d|,?\\ ?\\d{4})",
                                 UREGEX_COMMENTS);
    static const Regex dayFirst(
        "(?:^|[^\\d\\/.-])(\\d{1,2})(?:st|nd|rd|th)?\\ (?:of\\ )?(january|february|march|april|may"
        "|june|july|august|september|october|november|december|jan|feb|mar|apr|jun|jul|aug"
        "|sept|sep|oct|nov|dec)\\b\\.?(?!,?\\ ?\\d)",
        UREGEX_COMMENTS | UREGEX_CASE_INSENSITIVE);
    const UText16 text = u16(page);
    std::set<Pair> out;
    for (const auto& m : slashed.matches(text)) {
        const auto month = integer(m.text(text, 1)), day = integer(m.text(text, 2));
        if (month && day) out.insert({*month, *day});
    }
    const UText16 lower = lowered(text);
    for (const auto& m : wordFirst.matches(lower))
        if (const auto day = integer(m.text(lower, 2))) out.insert({monthOfThreeLetters(m.text(lower, 1)), *day});
    for (const auto& m : dayFirst.matches(text)) {
        const UText16 word = m.text(text, 2);
        if (!u_isupper(word.char32At(0))) continue;
        if (const auto day = integer(m.text(text, 1))) out.insert({monthOfThreeLetters(word), *day});
    }
    return out;
}

std::optional<std::string> yearlessDate(const std::string& date, const std::set<Pair>& printedPairs,
                                        const std::optional<std::string>& reference) {
    const auto own = components(date), ref = components(reference.value_or(""));
    if (!own || !ref) return std::nullopt;
    // The date's own year plays no part: it is what the model may have made up.
    const int m1 = (*own)[1], d1 = (*own)[2];
    const auto [y2, m2, d2] = *ref;
    if (!printedPairs.count({m1, d1})) return std::nullopt;
    const std::int64_t r = ordinal(y2, m2, d2);
    int year = y2 + 1;
    for (const int candidate : {y2 - 1, y2}) {
        if (ordinal(candidate, m1, d1) - r >= -93) {
            year = candidate;
            break;
        }
    }
    return dateText(year, m1, d1);
}

std::optional<std::string> yearlessDate(const std::string& date, std::string_view page,
                                        const std::optional<std::string>& reference) {
    return yearlessDate(date, dayMonthPairs(page), reference);
}

std::set<Pair> monthYearPairs(std::string_view page, bool expiry) {
    static const Regex numeric(R"((?:^|[^\d\/.-])(\d{1,2})[\/-](\d{4})(?![\d\/]))");
    static const Regex worded(R"((\d\.?[ -]+)?\b(\p{L}{3,})\.?[\s-]+(\d{4})\b)");
    static const Regex expires("(?:\\bexp(?:ires?|iry|iration)?\\b|valid\\s+(?:thru|through|until|to)"
                               "|good\\s+(?:thru|through))\\.?"
                               "\\s*(?:date)?:?\\s*(\\d{1,2})\\s*[\\/-]\\s*(\\d{2})(?![\\d\\/])",
                               UREGEX_COMMENTS);
    const UText16 text = u16(page);
    const UText16 lower = lowered(text);
    std::set<Pair> found;
    for (const auto& m : numeric.matches(text)) {
        const auto month = integer(m.text(text, 1)), year = integer(m.text(text, 2));
        if (month && year) found.insert({*year, *month});
    }
    for (const auto& m : worded.matches(lower)) {
        if (m.took(1)) continue;
        const auto month = DayReading::monthWords().find(utf8(m.text(lower, 2)));
        const auto year = integer(m.text(lower, 3));
        if (month != DayReading::monthWords().end() && year) found.insert({*year, month->second});
    }
    if (expiry) {
        for (const auto& m : expires.matches(lower)) {
            const auto month = integer(m.text(lower, 1)), year = integer(m.text(lower, 2));
            if (month && year) found.insert({*year + 2000, *month});
        }
    }
    std::set<Pair> out;
    for (const auto& pair : found)
        if (pair[1] >= 1 && pair[1] <= 12) out.insert(pair);
    return out;
}

std::optional<std::string> monthEndDate(const std::string& date, std::string_view page) {
    const auto own = components(date);
    if (!own) return std::nullopt;
    const auto [y, m, d] = *own;
    const int last = CardPrompt::daysInMonth(m, y);
    if (!monthYearPairs(page, d == 1 || d == last).count({y, m})) return std::nullopt;
    return dateText(y, m, last);
}

namespace {

// The one day the page prints after any match of the label, within the label's own sentence
// ("Zahlbar bis 18.06.2025. Bei Zahlung bis 11.06.2025 2% Skonto."), read in the page's order of
// day and month; none where it prints none or several. A day's own points end no sentence
// ("29. 3. 2026", "16. maj 2026").
std::optional<std::string> dayAfterLabel(const Regex& label, std::string_view page) {
    static const Regex sentenceEnd(R"((?<=\d)\.(?:\s|$)(?!\s?\d)(?!\s?\p{L}{3,}\.?\s+\d{4})|\n)");
    const UText16 lower = lowered(u16(page));
    // The order of day and month is the whole page's, not the few words after the label.
    const std::set<std::string> printed = DayReading::printedInPageOrder(page);
    std::set<std::string> found;
    for (const auto& m : label.matches(lower)) {
        UText16 after = slice(lower, m.end(), std::min(lower.length(), m.end() + 40));
        if (const auto end = sentenceEnd.first(after)) after = slice(after, 0, end->start());
        for (const std::string& day : DayReading::printedEitherWay(utf8(after)))
            if (printed.contains(day)) found.insert(day);
    }
    // A day past its month's end ("30.02.2024") is none.
    if (found.size() != 1 || !DayReading::stored(*found.begin())) return std::nullopt;
    return *found.begin();
}

} // namespace

std::optional<std::string> labelledDueDate(std::string_view page) {
    static const Regex label(
        R"((?:due\s+date|payment\s+due|due\s+(?:by|on)|pay\s+by|payable\s+by|f[äa]llig(?:\s+am)?|)"
        R"(zahlbar(?:\s+ohne\s+abzug)?\s+bis|zu\s+zahlen\s+bis|zahlungsziel|)"
        R"([àa]\s+(?:payer|r[ée]gler)\s+avant\s+le|payable\s+[àa]\s+\d{1,3}\s+jours,?\s+soit\s+le|)"
        R"(date\s+limite\s+de\s+paiement|date\s+d['’][ée]ch[ée]ance|[ée]ch[ée]ance|)"
        R"((?:fecha\s+de\s+|data\s+(?:di|de)\s+)?vencimi?ento|fecha\s+l[íi]mite\s+de\s+pago|(?:data\s+di\s+)?scadenza|)"
        R"((?:da\s+)?pagare\s+entro(?:\s+il)?|pagar\s+at[ée]|vervaldatum|uiterste\s+betaal(?:datum|dag)|)"
        R"((?:te\s+)?betalen\s+v[óo]{1,2}r|)"
        R"(termin\s+(?:p[łlt]atno[śs]ci|zap[łlt]aty)|p[łlt]atne\s+do|f[öo]rfallo(?:dag|datum)(?:en)?|)"
        R"(sista\s+betalningsdag(?:en)?|(?:att\s+)?betala(?:s)?\s+senast|forfaldsdato|forfallsdato|betales\s+senest|)"
        R"(betalingsfrist|sidste\s+rettidige\s+betalingsdag|(?:datum\s+)?splatnosti|splatnost|er[äa]p[äa]iv[äa]|)"
        // A request to pay by a day ("Bitte überweisen Sie den offenen Betrag bis zum 16.03.2026"), its
        // umlauts written out too ("ueberweisen").
        R"((?:(?:ü|ue|u)berweisen|bezahlen|begleichen|zahlen)\b(?:[^.\n]|\.(?=\d)){0,60}?\bbis\s+)"
        R"((?:sp(?:ä|ae|a)testens\s+)?(?:zum\s+)?|)"
        R"((?:verzoeken|vragen|gelieve)\b(?:[^.\n]|\.(?=\d)){0,60}?\bv[óo]{1,2}r\s+|)"
        R"((?:abonar|abone|pagar|ingresar)\b(?:[^.\n]|\.(?=\d)){0,60}?\bantes\s+del?\s+|)"
        R"(\bpay\b(?:[^.\n]|\.(?=\d)){0,40}?\bby\s+|r[ée]gler\b(?:[^.\n]|\.(?=\d)){0,40}?\bavant\s+le\s+|)"
        R"(\bdue(?=\s+\d{1,2}[./-]\d{1,2}[./-]\d{2}|\s+\d{1,2}\s+\p{L}{3,}\.?\s+\d{4}|\s+\p{L}{3,}\.?\s+\d{1,2},?\s+\d{4})))"
        R"([\s:]*)");
    return dayAfterLabel(label, page);
}

std::optional<std::string> directDebitDate(std::string_view page) {
    static const Regex label(
        R"((?:(?:collected|taken|debited)\s+by\s+direct\s+debit\s+on|direct\s+debit\s+(?:on|date)|)"
        R"(abbuchung\s+(?:am|zum)|betrag\s+wird\s+am|lastschrift\s+(?:am|zum)|pr[ée]lev[ée]e?\s+le|pr[ée]l[èe]vement\s+le|)"
        // A sentence whose verb follows the day: "Het bedrag wordt op 28-05-2026 afgeschreven", "wird am
        // 02.06.2026 von Ihrem Konto abgebucht", "will be collected from your account on".
        R"((?:wordt|worden)\s+(?=[^.\n]{0,60}\b(?:afgeschreven|ge[ïi]ncasseerd))|)"
        R"(schrijven\b[^.\n]{0,40}?\baf\s+(?:op|rond|omstreeks)\s+|(?:automatische\s+)?incasso\s+(?:op|rond)\s+|)"
        R"(wird\s+(?=[^.\n]{0,60}\b(?:abgebucht|eingezogen))|)"
        R"(will\s+be\s+(?:collected|debited|taken)\b[^.\n]{0,40}?\bon\s+|)"
        R"(sera\s+pr[ée]lev[ée]e?\b[^.\n]{0,30}?\ble\s+|se\s+cargar[áa]\b[^.\n]{0,30}?\bel\s+|)"
        R"((?:verr[àa]|sar[àa])\s+addebitat[oa]\b[^.\n]{0,30}?\bil\s+|addebito\s+(?:in\s+conto\s+)?(?:il|del)\s+|)"
        R"(d[ée]bito\s+(?:direto\s+)?em\s+)[\s:]*)");
    return dayAfterLabel(label, page);
}

namespace {

// The days the page labels as its own, and the days that stand on lines of their own.
struct DocumentDays {
    std::set<std::string> labelled, alone;
};

// The days of a page, or of a part of one read in the whole page's order of day and month.
DocumentDays documentDays(std::string_view page, std::string_view whole) {
    // A label of the document's own date at a line's start, the date right after it: not a due,
    // order, delivery, service, payment or birth date, whose labels name what they date.
    // The longer labels first: "Date de facture" is no bare "Date" before words.
    static const Regex label(
        R"(^(?:date\s+(?:de\s+(?:la\s+)?facture|d['’]\s*[ée]mission|du\s+document|du\s+relev[ée]|d['’]\s*arr[êe]t[ée])|)"
        R"(arr[êe]t[ée]\s+au|)"
        R"(datum\s+vystaven[íi]|)"
        R"((?:(?:invoice|statement|issue|document|receipt|bill|billing|letter|notice|quote|quotation|credit\s+note)\s+)?)"
        R"(date(?:\s+of\s+(?:issue|notice))?|)"
        R"(dated|issued(?:\s+on)?|)"
        R"(datum\s+(?:overzicht|afschrift)|(?:overzichts|afschrift)datum|)"
        R"((?:rechnungs|beleg|ausstellungs|brief|dokument|kassen|auszugs|abrechnungs)?datum|)"
        R"((?:[ée]mise?|fait|factur[ée]e?)\s+le|)"
        R"(fecha(?:\s+de\s+(?:emisi[óo]n|(?:la\s+)?factura|expedici[óo]n))?|)"
        R"(data(?:\s+(?:di\s+emissione|(?:della\s+)?fattura|del\s+documento|de\s+emiss[ãa]o|da\s+fatura|wystawienia))?|)"
        R"(factuurdatum|datum\s+van\s+uitgifte|faktura(?:datum|dato)|(?:udstedelses)?dato|)"
        R"((?:laskun\s+)?p[äa]iv[äa]m[äa][äa]r[äa]|p[äa]iv[äa]ys|)"
        R"((?:invoice|receipt|rechnung|quittung|gutschrift|facture|re[çc]u)(?:\s+(?:no\.?|nr\.?|n°|#)\s*[\w/-]+)?)"
        R"(\s+(?:dated|of|vom|du))(\s*:)?(?:\s*[:\t.]\s*|\s+|$))");
    // The day itself, after an optional weekday, not the first day of a period.
    static const Regex day(
        R"(^(?:(?:monday|tuesday|wednesday|thursday|friday|saturday|sunday|montag|dienstag|mittwoch|donnerstag|)"
        R"(freitag|samstag|sonntag|lundi|mardi|mercredi|jeudi|vendredi|samedi|dimanche),?\s+)?(?:(?:le|den|dne|dnia|am|on)\s+)?)"
        R"((\d{4}-\d{1,2}-\d{1,2}|\d{1,2}[./-]\s?\d{1,2}[./-]\s?(?:\d{4}|\d{2})|)"
        R"(\d{1,2}(?:st|nd|rd|th|er)?\.?\s+(?:of\s+)?\p{L}{3,}\.?,?\s+\d{4}|\p{L}{3,}\.?\s+\d{1,2}(?:st|nd|rd|th)?,?\s+\d{4}))"
        R"((?![\d./-]*\d)(?!\s*(?:-|–|—|bis|au|to|until|through|thru|à)\s*\d))");
    // A line that holds only a day, after a place ("Lyon, le 11 août 2025"), or before a time
    // ("08/03/2025 09:42 Table 6").
    static const Regex other(
        R"(^\s*(?:,|;|/|or|oder|ou)\s+(\d{4}-\d{1,2}-\d{1,2}|\d{1,2}[./-]\s?\d{1,2}[./-]\s?(?:\d{4}|\d{2})|)"
        R"(\d{1,2}(?:st|nd|rd|th|er)?\.?\s+\p{L}{3,}\.?,?\s+\d{4}|\p{L}{3,}\.?\s+\d{1,2}(?:st|nd|rd|th)?,?\s+\d{4}))");
    static const Regex bare(R"((?:date|datum)\s*)");
    // "Lyon, le 11 août 2025"; without the comma where a word for "on the" leads the day in
    // ("Stockholm den 3 augusti 2026", "V Brně dne 4. října 2026").
    static const Regex placeBefore(R"(^\p{L}[\p{L} .'’-]{0,40}?(?:,\s*|\s+(?=(?:den|dne|dnia|le|am)\s+\d)))");
    static const Regex timeAfter(R"(^\s+\d{1,2}[:h.]\d{2}(?!\d))");
    const std::set<std::string> printed = DayReading::printedInPageOrder(whole);
    const auto days = [&](const UText16& text, std::set<std::string>& into) {
        for (const std::string& d : DayReading::printedEitherWay(utf8(text)))
            if (printed.contains(d)) into.insert(d);
    };
    // The day a text begins with, and whether nothing but a time follows it.
    struct Found {
        UText16 text;
        int32_t end;
        bool alone;
    };
    const auto dayAtStart = [&](const UText16& text) -> std::optional<Found> {
        const auto m = day.first(text);
        if (!m) return std::nullopt;
        const UText16 rest = trimmed(slice(text, m->end()));
        return Found{m->text(text, 1), m->end(), rest.isEmpty() || timeAfter.contains(UText16(u" ") + rest)};
    };
    std::vector<UText16> lines;
    for (const UText16& piece : runsOf(lowered(u16(page)), [](UChar32 c) { return c != '\n' && c != '\f'; })) {
        UText16 line = trimmed(piece);
        int32_t start = 0;
        while (start < line.length() &&
               (line.charAt(start) == u'#' || line.charAt(start) == u'*' || line.charAt(start) == u' '))
            ++start;
        lines.push_back(trimmed(slice(line, start)));
    }
    // Recognition joins a page's two columns into one line ("via dei mille 22, 50131 firenze data di
    // emissione: 20/04/2026"), and a text layer parts them by a tab: a label that names the
    // document's own date, with its colon, starts a part of the line after other words too.
    static const Regex joinedLabel(
        R"((?<=\s)(?<!previous\s)(?<!last\s)(?<!prior\s)(?<!original\s)(?:(?:invoice|statement|issue|document|receipt|billing|bill|notice)\s+date|date\s+of\s+(?:issue|notice)|)"
        R"(date\s+(?:de\s+(?:la\s+)?facture|d['’]\s*[ée]mission|du\s+document)|)"
        R"((?:rechnungs|beleg|ausstellungs|dokument|abrechnungs)datum|fecha\s+de\s+(?:emisi[óo]n|(?:la\s+)?factura)|)"
        R"(data\s+(?:di\s+emissione|(?:della\s+)?fattura|del\s+documento|de\s+emiss[ãa]o|da\s+fatura)|)"
        R"(factuurdatum|datum\s+van\s+uitgifte|datum\s+vystaven[íi]|(?:faktura|udstedelses)dato|)"
        R"(laskun\s+p[äa]iv[äa]m[äa][äa]r[äa])\s*:)");
    // A reminder names the invoice it reminds of by its day ("Rechnung Nr. 771 vom 02.02.2026"): that
    // day is the earlier paper's, and the reminder's own stands on a line of its own or by its label.
    static const Regex reminder(R"(mahnung|zahlungserinnerung|\breminder\b|\brappel\b|\brelance\b|sollecito|)"
                                R"(herinnering|aanmaning|recordat[óo]rio|requerimiento\s+de\s+pago)");
    static const Regex earlierPaper(R"(^(?:invoice|rechnung|facture|factura|fattura|factuur|fatura)\b)");
    const bool reminds = reminder.contains(lowered(u16(whole)));
    std::set<std::string> labelled, alone;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const UText16& line = lines[i];
        if (reminds && earlierPaper.contains(line)) continue;
        std::vector<int32_t> parts;
        for (const auto& m : joinedLabel.matches(line)) parts.push_back(m.start());
        for (int32_t tab = line.indexOf(u'\t'); tab >= 0; tab = line.indexOf(u'\t', tab + 1)) parts.push_back(tab + 1);
        for (const int32_t start : parts) {
            const UText16 part = trimmed(slice(line, start));
            if (const auto m = label.first(part))
                if (const auto found = dayAtStart(slice(part, m->end()))) days(found->text, labelled);
        }
        if (const auto m = label.first(line)) {
            const UText16 rest = slice(line, m->end());
            if (const auto found = dayAtStart(rest)) {
                days(found->text, labelled);
                // "Date: 02/03/2026 or 03/03/2026" gives no one day; "Due: ..." beside it dates another thing.
                const UText16 after = slice(rest, found->end);
                if (const auto more = other.first(after)) days(more->text(after, 1), labelled);
            } else if (trimmed(rest).isEmpty() && i + 1 < lines.size() && (m->took(1) || !bare.wholeMatch(line))) {
                // A label whose day stands on the next line, as a table's text layer gives it; a
                // bare "Date" heads a column of them.
                if (const auto next = dayAtStart(lines[i + 1]); next && next->alone) days(next->text, labelled);
            }
        }
        UText16 dated = line;
        if (const auto m = placeBefore.first(line)) dated = slice(line, m->end());
        if (const auto found = dayAtStart(dated); found && found->alone) days(found->text, alone);
    }
    return {std::move(labelled), std::move(alone)};
}

// The one real day of the set; none for several, or a day past its month's end ("30.02.2024").
std::optional<std::string> theOneDay(const std::set<std::string>& days) {
    if (days.size() != 1 || !DayReading::stored(*days.begin())) return std::nullopt;
    return *days.begin();
}

} // namespace

std::optional<std::string> printedDocumentDate(std::string_view page) { return printedDocumentDate(page, page); }

std::optional<std::string> printedDocumentDate(std::string_view part, std::string_view page) {
    const DocumentDays days = documentDays(part, page);
    if (!days.labelled.empty()) return theOneDay(days.labelled);
    return theOneDay(days.alone);
}

std::optional<std::string> labelledDocumentDate(std::string_view page) {
    return theOneDay(documentDays(page, page).labelled);
}

std::optional<std::string> dueDateFromTerms(std::string_view page, const std::optional<std::string>& issued) {
    static const Regex net(R"(\bnet ?(\d{1,3})\b(?![.,]\d)(?! ?(?:oz|g|kg|lbs?|ml|l|wt)\b))");
    static const Regex onReceipt(R"(\b(?:due|payable) (?:up)?on receipt\b)");
    static const Regex isoDay(R"(^(\d{4})-(\d{2})-(\d{2})$)");
    if (!issued) return std::nullopt;
    const UText16 day = u16(*issued);
    const auto parts = isoDay.first(day);
    if (!parts) return std::nullopt;
    std::tm calendar{};
    calendar.tm_year = integer(parts->text(day, 1)).value_or(0) - 1900;
    calendar.tm_mon = integer(parts->text(day, 2)).value_or(0) - 1;
    calendar.tm_mday = integer(parts->text(day, 3)).value_or(0);
    const std::tm asWritten = calendar;
    const std::time_t start = timegm(&calendar);
    // A day past its month's end is carried into the next month: such a date does not read.
    std::tm read{};
    if (start == -1 || !gmtime_r(&start, &read) || read.tm_mday != asWritten.tm_mday || read.tm_mon != asWritten.tm_mon)
        return std::nullopt;
    const UText16 lower = lowered(u16(page));
    std::int64_t days = -1;
    if (const auto terms = net.first(lower); terms)
        if (const auto n = integer(terms->text(lower, 1)); n && *n >= 7 && *n <= 120) days = *n;
    if (days < 0 && onReceipt.contains(lower)) days = 0;
    if (days < 0) return std::nullopt;
    const std::time_t due = start + static_cast<std::time_t>(days * 86400);
    std::tm out{};
    gmtime_r(&due, &out);
    return dateText(out.tm_year + 1900, out.tm_mon + 1, out.tm_mday);
}

} // namespace qor::DateRepairs
