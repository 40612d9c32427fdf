// The checks of a read card against its printed pages: dates, figures and the issuer. What the
// pages do not bear out is removed; nothing here fails.

#include "pipeline/PrintedPageChecks.h"

#include "base/DayReading.h"
#include "base/DocumentKind.h"
#include "base/HomeCurrency.h"
#include "base/Regex.h"
#include "cards/FigureCheck.h"
#include "cards/PrintedAmounts.h"
#include "cards/ProseCheck.h"
#include "cards/FigureCheckText.h"
#include "reading/CardPrompt.h"
#include "reading/PageReadError.h"
#include "reading/PageSecondLook.h"
#include "reading/NameWords.h"
#include "reading/PrintedName.h"
#include "cards/DateRepairs.h"
#include "cards/PrintedCategory.h"
#include "cards/PrintedType.h"
#include "reading/ReadingLog.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <syslog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <set>

namespace qor {

namespace {

// A time written with a point ("20.41") is printed as one only beside a clock's word or after a
// day; elsewhere "13.00" is a price.
bool dottedTimeShown(const UText16& text, const RegexMatch& match) {
    static const Regex after(R"(^\s*(?:uhr|h|hod|godz|heures?)\b)", UREGEX_CASE_INSENSITIVE);
    static const Regex before(R"((?:\b(?:time|zeit|uhrzeit|heure|ora|hora|tijd|tid|klo|kl|godz|čas)\b[.:]?|)"
                              R"(\d{1,4}[./-]\d{1,2}[./-]\d{2,4},?)\s*$)",
                              UREGEX_CASE_INSENSITIVE);
    if (match.took(4)) return true;
    int32_t lineStart = match.start();
    while (lineStart > 0 && text.charAt(lineStart - 1) != u'\n') --lineStart;
    int32_t lineEnd = match.end();
    while (lineEnd < text.length() && text.charAt(lineEnd) != u'\n') ++lineEnd;
    return after.contains(slice(text, match.end(), lineEnd)) || before.contains(slice(text, lineStart, match.start()));
}

// The times of day the pages print, as HH:MM on the 24-hour clock. `shownOnly` keeps a time written
// with a point only where the page shows it as one.
std::set<std::string> printedTimes(const std::string& pages, bool shownOnly = true) {
    static const Regex clock(R"((?<![\d:.])(\d{1,2})([:.h])(\d{2})(?::\d{2})?(?![\d.,:]\d)(?:\s*([ap])\.?m\b\.?)?)",
                             u":.h", UREGEX_CASE_INSENSITIVE);
    std::set<std::string> times;
    const UText16 text = u16(pages);
    for (const RegexMatch& match : clock.matches(text)) {
        if (shownOnly && match.text(text, 2).charAt(0) == u'.' && !dottedTimeShown(text, match)) continue;
        int hour = std::stoi(utf8(match.text(text, 1)));
        const int minute = std::stoi(utf8(match.text(text, 3)));
        if (match.took(4)) {
            const bool pm = u_tolower(match.text(text, 4).charAt(0)) == u'p';
            if (hour < 1 || hour > 12) continue;
            hour = hour % 12 + (pm ? 12 : 0);
        }
        if (hour > 23 || minute > 59) continue;
        const auto twoDigits = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
        times.insert(twoDigits(hour) + ":" + twoDigits(minute));
    }
    return times;
}

// Lower-cased words: runs of letters and numbers.
std::vector<std::string> words(const std::string& text) {
    icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(text);
    lowered.toLower();
    std::vector<std::string> found;
    icu::UnicodeString word;
    const auto flush = [&] {
        if (word.isEmpty()) return;
        std::string utf8;
        word.toUTF8String(utf8);
        found.push_back(std::move(utf8));
        word.remove();
    };
    for (int32_t i = 0; i < lowered.length();) {
        const UChar32 c = lowered.char32At(i);
        if (u_isUAlphabetic(c) || (U_GET_GC_MASK(c) & U_GC_N_MASK)) {
            word.append(c);
        } else {
            flush();
        }
        i = lowered.moveIndex32(i, 1);
    }
    flush();
    return found;
}

// The document's own day as the pages print it: beside its label or on a line of its own, else
// the one day a till's slip prints, beside the time of the sale after its number ("Ticket 0087
// 21/02/2026 10:31"), where the pages print no other day.
std::optional<std::string> documentDay(std::string_view part, const std::string& pages) {
    if (auto day = DateRepairs::printedDocumentDate(part, pages)) return day;
    static const Regex timed(R"((?:\b\d{1,2}[./-]\d{1,2}[./-]\d{2,4}|\b\d{4}-\d{2}-\d{2})\s{1,8}[012]?\d:[0-5]\d\b)");
    const std::set<std::string> printed = DayReading::printedInPageOrder(pages);
    if (printed.size() != 1 || !timed.contains(u16(part))) return std::nullopt;
    return *printed.begin();
}

} // namespace

bool PrintedPageChecks::cardFromPageText(const std::optional<std::string>& kind) {
    static constexpr DocumentKinds kinds{DocumentKind::bankStatement,
                                         DocumentKind::cardStatement,
                                         DocumentKind::investmentStatement,
                                         DocumentKind::financialReport,
                                         DocumentKind::receipt,
                                         DocumentKind::invoice,
                                         DocumentKind::quote};
    return kinds.contains(kind);
}

namespace {

// The text of the first member of that name, read from a reply that may be cut off; none past the
// longest date a page prints or with an escape in it.
std::optional<std::string> firstMemberText(std::string_view reply, std::string_view name) {
    constexpr std::size_t longestDate = 64;
    const std::string key = "\"" + std::string(name) + "\"";
    const std::size_t at = reply.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t next = reply.find_first_not_of(" \t\r\n", at + key.size());
    if (next == std::string_view::npos || reply[next] != ':') return std::nullopt;
    next = reply.find_first_not_of(" \t\r\n", next + 1);
    if (next == std::string_view::npos || reply[next] != '"') return std::nullopt;
    const std::size_t end = reply.find_first_of("\"\\", next + 1);
    if (end == std::string_view::npos || reply[end] != '"' || end - next - 1 > longestDate) return std::nullopt;
    return std::string(reply.substr(next + 1, end - next - 1));
}

} // namespace

DocumentCard PrintedPageChecks::writtenDate(DocumentCard card, std::string_view reply, const std::string& text) {
    if (card.date) return card;
    // The card's own members come before every list's, so the first "date" is the card's. A due
    // date is not read so: the small model copies the issue date into it, a day the page prints.
    const std::optional<std::string> written = firstMemberText(reply, "date");
    const auto day = written ? DayReading::writtenCard(*written, DayReading::printedInPageOrder(text)) : std::nullopt;
    if (day) card.date = *day;
    return card;
}

DocumentCard PrintedPageChecks::printedDate(DocumentCard card, std::string_view reply, const std::string& text) {
    if (card.date) return card;
    // Only where the model wrote no date: one it wrote that no page prints is held to the pages
    // by the date check, which then takes the same day.
    const std::string key = "\"date\"";
    const std::size_t at = reply.find(key);
    if (at != std::string_view::npos) {
        std::size_t next = reply.find_first_not_of(" \t\r\n", at + key.size());
        if (next != std::string_view::npos && reply[next] == ':') next = reply.find_first_not_of(" \t\r\n", next + 1);
        if (next != std::string_view::npos && reply.substr(next, 4) != "null") return card;
    }
    if (const auto day = CardDay::fromText(documentDay(text, text))) {
        ReadingLog::write(LOG_NOTICE, "index", "date " + day->text() + " as the page prints it");
        card.date = day;
    }
    return card;
}

namespace {

// Whether a line of the pages prints the day beside a word of an end: an expiry, a validity, a
// renewal, a return-by or a contract's term.
bool printedBesideEndWord(const std::string& pages, const std::string& day, const std::set<std::string>& printed) {
    static const Regex end(R"(expir|valid|until|renew|return|ends?\b|good\s+thru|g[üu]ltig|ablauf|l[äa]uft|bis\b|)"
                           R"(verl[äa]nger|k[üu]ndig|[ée]ch[ée]ance|jusqu|expire|renouvel|validit|scad|vence|caduc|)"
                           R"(geldig|verloop|vervalt|platn|udl[øo]b|g[äa]ller|giltig|wa[żz]n)");
    std::size_t at = 0;
    while (at < pages.size()) {
        const std::size_t stop = std::min(pages.find('\n', at), pages.size());
        const std::string line = pages.substr(at, stop - at);
        at = stop + 1;
        if (!end.contains(lowered(u16(line)))) continue;
        const std::set<std::string> days = DayReading::printedEitherWay(line);
        if (days.contains(day) && printed.contains(day)) return true;
    }
    return false;
}

} // namespace

DocumentCard PrintedPageChecks::checkDates(DocumentCard card, const std::string& pages,
                                           std::optional<DocumentKind> type) {
    const std::set<std::string> printed = DayReading::printedInPageOrder(pages);
    const std::set<std::string> eitherWay = DayReading::printedEitherWay(pages);
    // The day as the pages print it: the card's own, or, where the pages print it with a day and
    // month that could each be the other, the card's the other way round, as a model reads
    // 02/03/2026 month first on a page that writes the day first.
    const auto asPrinted = [&](const std::optional<CardDay>& date) -> std::optional<CardDay> {
        const auto day = dayOf(date);
        if (!day) return std::nullopt;
        if (printed.contains(day->iso())) return date;
        if (!eitherWay.contains(day->iso()) || day->day() > 12 || day->day() == day->month()) return std::nullopt;
        const auto swapped = CalendarDay::of(day->year(), day->day(), day->month());
        if (swapped && printed.contains(swapped->iso())) return *swapped;
        return std::nullopt;
    };
    const std::optional<CardDay> written = card.date;
    card.date = asPrinted(card.date);
    // A small reader often writes a day the page does not print ("2025-04-04" for a receipt of
    // 12/04/2025): the card then takes the page's own document day, as where it wrote none. One
    // the page prints for another thing (a period's first day, the due date) gives way to the day
    // the page labels as its own.
    // A letter's head dates it on a line of its own ("2025-10-21" under the address), where the
    // model took a day of its body (the appointment's).
    const auto headDay = [&] {
        std::size_t end = 0;
        for (int line = 0; line < 6 && end < pages.size(); ++line) {
            const std::size_t feed = pages.find('\n', end);
            end = feed == std::string::npos ? pages.size() : feed + 1;
        }
        return DateRepairs::printedDocumentDate(std::string_view(pages).substr(0, std::min(end, pages.size())), pages);
    };
    std::optional<std::string> ownDay = card.date ? DateRepairs::labelledDocumentDate(pages) : std::nullopt;
    if (card.date && !ownDay) ownDay = headDay();
    const std::optional<CardDay> pageDay = CardDay::fromText(card.date ? ownDay : documentDay(pages, pages));
    if (pageDay && (!card.date || card.date->text() != pageDay->text())) {
        // Also where the model's day could not be read as one: "30 August 2025" leaves no card date.
        ReadingLog::write(LOG_NOTICE, "index",
                          "date " + pageDay->text() + " as the page prints it" +
                              (written ? ", not " + written->text() : std::string()));
        card.date = pageDay;
    }
    // A statement is dated by the end of the period it prints ("Relevé du 01/03/2025 au
    // 31/03/2025"), not by its start, and where the model gave no day the period's end is its day.
    static constexpr DocumentKinds statements{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                              DocumentKind::accountStatement, DocumentKind::investmentStatement};
    if (statements.contains(type.value_or(card.type))) {
        // A dash within an ISO day ("2025-03-31") parts no range; one after a day's year does.
        static const Regex range(
            R"(\b(?:au|to|bis|until|through|jusqu['’]au)\b|\s[-–—]\s|\d{4}\s?[-–—]\s?\d{1,2}[./]|\d[–—]\d)");
        std::vector<std::pair<std::string, std::string>> periods;
        std::size_t at = 0;
        while (at < pages.size()) {
            const std::size_t end = std::min(pages.find('\n', at), pages.size());
            const std::string_view line = std::string_view(pages).substr(at, end - at);
            at = end + 1;
            // In the whole page's order of day and month, not the line's own.
            std::set<std::string> days;
            for (const std::string& d : DayReading::printedEitherWay(line))
                if (printed.contains(d)) days.insert(d);
            const UText16 lineText = u16(line);
            const std::optional<RegexMatch> parted = range.first(lineText);
            if (!parted) continue;
            if (days.size() == 2) {
                periods.emplace_back(*days.begin(), *days.rbegin());
            } else if (days.size() == 1) {
                // "1 Oct - 31 Oct 2025": the first day is written without the year the last one gives.
                const std::string last = *days.begin();
                UText16 widened = lineText;
                widened.insert(parted->start(), u16(" " + last.substr(0, 4)));
                std::set<std::string> starts;
                for (const std::string& d : DayReading::printedEitherWay(utf8(widened)))
                    if (d < last && d.starts_with(last.substr(0, 4))) starts.insert(d);
                if (starts.size() == 1) periods.emplace_back(*starts.begin(), last);
            }
        }
        const std::optional<std::string> day = textOf(card.date);
        std::optional<std::string> periodEnd;
        for (const auto& [first, last] : periods)
            if (day == first) periodEnd = last;
        if (!day && periods.size() == 1) periodEnd = periods.front().second;
        if (const auto end = CardDay::fromText(periodEnd)) {
            ReadingLog::write(LOG_NOTICE, "index",
                              "date " + end->text() + ", the end of the period the statement prints" +
                                  (day ? ", not its start " + *day : std::string()));
            card.date = end;
        }
    }
    const std::optional<std::string> anchor = textOf(card.date);
    const auto printedOrYearless = [&](const std::optional<CardDay>& date) -> std::optional<CardDay> {
        if (!date) return std::nullopt;
        if (auto day = asPrinted(date)) return day;
        return CardDay::fromText(DateRepairs::yearlessDate(date->text(), pages, anchor));
    };
    const auto monthEnd = [&](const CardDay& date) {
        return CardDay::fromText(DateRepairs::monthEndDate(date.text(), pages));
    };

    std::optional<CardDay> due = printedOrYearless(card.dueDate);
    const DocumentKind documentType = type.value_or(card.type);
    // A receipt is paid: it has no due date, whatever it prints. Elsewhere the day the page labels
    // as due, or as a bill's direct debit (it is due the day it is collected), stands for one the
    // model wrote that the page prints for another thing (the small reader copies the issue date
    // into it).
    const bool bill = documentType == DocumentKind::utilityBill || documentType == DocumentKind::invoice ||
                      documentType == DocumentKind::taxDocument;
    std::optional<std::string> labelledDue;
    if (documentType != DocumentKind::receipt) labelledDue = DateRepairs::labelledDueDate(pages);
    if (!labelledDue && (bill || documentType == DocumentKind::cardStatement))
        labelledDue = DateRepairs::directDebitDate(pages);
    if (const auto labelled = CardDay::fromText(labelledDue)) {
        if (due && due->text() != labelled->text())
            ReadingLog::write(LOG_NOTICE, "index",
                              "due date " + labelled->text() + " as the page labels it, not " + due->text());
        due = labelled;
    }
    if (!due) {
        if (bill) {
            std::string lowered;
            icu::UnicodeString::fromUTF8(pages).toLower().toUTF8String(lowered);
            due = CardDay::fromText(DateRepairs::dueDateFromTerms(lowered, anchor));
        }
    }
    // A receipt was paid on its day: a due day that is that same day is the sale's, copied.
    if (documentType == DocumentKind::receipt && due && card.date && due->text() == card.date->text()) {
        ReadingLog::write(LOG_NOTICE, "index", "due date " + due->text() + " is the receipt's own day; left out");
        due.reset();
    }
    card.dueDate = due;

    for (CardPayment& payment : card.payments) payment.date = printedOrYearless(payment.date);

    if (!card.expiresAt) {
        card.expiresKind.reset();
    } else if (auto expiry = printedOrYearless(card.expiresAt)) {
        card.expiresAt = expiry;
    } else {
        card.expiresAt = monthEnd(*card.expiresAt);
        if (!card.expiresAt) card.expiresKind.reset();
    }
    // A paper ends nothing on the day it bears, nor a statement on its period's last day: such an
    // expiry is the small reader's copy of the document's own day, unless the pages print that day
    // beside an end's word ("Valid until", "Gültig bis", "Return by").
    if (card.expiresAt && card.date && card.expiresAt->text() == card.date->text() &&
        !printedBesideEndWord(pages, card.expiresAt->text(), printed)) {
        ReadingLog::write(LOG_NOTICE, "index",
                          "expiry " + card.expiresAt->text() + " is the document's own day; left out");
        card.expiresAt.reset();
        card.expiresKind.reset();
    }
    // Nor does a bill end on the day it is due ("Förfallodatum: 2026-06-03"): that is its due day
    // copied, where no line prints it beside an end's word.
    if (card.expiresAt && card.dueDate && card.expiresAt->text() == card.dueDate->text() &&
        (bill || documentType == DocumentKind::quote) &&
        !printedBesideEndWord(pages, card.expiresAt->text(), printed)) {
        ReadingLog::write(LOG_NOTICE, "index", "expiry " + card.expiresAt->text() + " is the due day; left out");
        card.expiresAt.reset();
        card.expiresKind.reset();
    }
    card.startsAt = printedOrYearless(card.startsAt);
    if (card.statement) {
        CardStatement& s = *card.statement;
        s.periodStart = printedOrYearless(s.periodStart);
        const std::optional<CardDay> end = printedOrYearless(s.periodEnd);
        s.periodEnd = end || !s.periodEnd ? end : monthEnd(*s.periodEnd);
    }
    // A time no page prints is the model's own.
    if (card.time) {
        const std::set<std::string> own = printedTimes(*card.time, false);
        card.time =
            own.size() == 1 && printedTimes(pages).contains(*own.begin()) ? std::optional(*own.begin()) : std::nullopt;
    }
    return card;
}

namespace {

// The figure check's entries by kind, each with its count: "3 unprinted amounts, 1 zero of a blank
// field".
std::string leftOutLine(const FigureCheck::Tally& counted) {
    std::string line;
    struct Kind {
        int count;
        const char *one, *more;
    };
    for (const Kind& kind :
         {Kind{counted.amounts, "unprinted amount", "unprinted amounts"},
          Kind{counted.printedAsOthers, "figure printed as another", "figures printed as others"},
          Kind{counted.others, "other unprinted figure", "other unprinted figures"},
          Kind{counted.words, "key number, tag or summary sentence", "key numbers, tags or summary sentences"},
          Kind{counted.zeros, "zero of a blank field", "zeros of blank fields"}})
        if (kind.count)
            line += (line.empty() ? "" : ", ") + std::to_string(kind.count) + " " +
                    (kind.count == 1 ? kind.one : kind.more);
    return line;
}

// The amount a bill's account stands in credit by, as its pages say it: a balance printed below
// zero ("Balance -£23.40", "Saldo: -12,00 €"), or one they say is in credit ("in credit by £18.60",
// "Guthaben 18,60 €", "solde créditeur", "saldo a favor"); none where they print no such amount,
// more than one, or an amount still to pay.
std::optional<Cents> creditBalance(const std::string& pages) {
    static const Regex below(R"(\b(?:balance|saldo|solde|kontostand)\b[^\d\n−–\-]*[−–\-]\s*\p{Sc}?\s*\d)");
    static const Regex credit(
        R"((?:\bin\s+credit\b|\bcredit\s+balance\b|\bguthaben\b|solde\s+cr[ée]diteur|en\s+votre\s+faveur|)"
        R"(\ba\s+(?:su|tu|vuestro)\s+favor\b|saldo\s+a\s+favor|a\s+(?:vostro|suo)\s+credito|\btegoed\b|)"
        R"(saldo\s+credor|\bem\s+cr[ée]dito\b)[^\d\n]*\d)");
    static const Regex owed(R"((?:\b(?:amount|balance|total)\s+(?:due|to\s+pay)\b|\bzu\s+zahlen\b|[àa]\s+payer\b|)"
                            R"(\ba\s+pagar\b|\bda\s+pagare\b|\bte\s+betalen\b)[^\d\n]*\d)");
    std::set<Cents> amounts;
    for (const std::string_view piece : PrintedName::wordedLines(pages)) {
        const UText16 line = lowered(u16(piece));
        const bool owes = owed.contains(line);
        const auto at = below.first(line);
        const auto said = credit.first(line);
        if (!at && !said) {
            if (owes && FigureCheck::lineAmount(utf8(line)).value_or(0) != 0) return std::nullopt;
            continue;
        }
        // The amount's magnitude: a sign before the currency's mark reads as no figure.
        UText16 rest = slice(line, at ? at->start() : said->start());
        for (const char16_t sign : {u'-', u'\u2212', u'\u2013'}) rest.findAndReplace(UText16(sign), u" ");
        if (const auto amount = FigureCheck::lineAmount(utf8(rest)); amount && *amount != 0)
            amounts.insert(*amount < 0 ? -*amount : *amount);
    }
    if (amounts.size() != 1) return std::nullopt;
    return *amounts.begin();
}

} // namespace

PrintedPageChecks::CheckedFigures PrintedPageChecks::checkFigures(const DocumentCard& card, std::int64_t documentID,
                                                                  const std::string& pages) {
    FigureCheck::Result result = FigureCheck::check(card, pages);
    if (!result.dropped.empty())
        ReadingLog::write(LOG_NOTICE, "index",
                          "document " + std::to_string(documentID) + ": the figure check left out " +
                              leftOutLine(FigureCheck::tally(result.dropped)));
    const bool amounts = result.dropsAmounts();
    // A bill's account in credit owes nothing: its total is what it stands in credit by, below
    // zero, never the previous balance or the credit shown as owed.
    static constexpr DocumentKinds billed{DocumentKind::utilityBill, DocumentKind::accountStatement};
    if (billed.contains(result.card.type) && result.card.totalCents && *result.card.totalCents > 0)
        if (const auto credit = creditBalance(pages)) {
            ReadingLog::write(LOG_NOTICE, "index",
                              "total in credit by " + FigureCheck::text::money(*credit, result.card.currency) +
                                  ", not " + FigureCheck::text::money(*result.card.totalCents, result.card.currency) +
                                  " owed");
            result.card.totalCents = -*credit;
        }
    return {std::move(result.card), std::move(result.dropped), amounts};
}

namespace {

struct PageWords {
    std::set<std::string> words;
    std::vector<std::string> tokens;
};

PageWords pageWordsOf(const std::string& pages) {
    PageWords page;
    const std::vector<std::string> pageWordList = words(pages);
    page.words.insert(pageWordList.begin(), pageWordList.end());
    page.tokens = NameWords::nameWords(pages);
    page.words.insert(page.tokens.begin(), page.tokens.end());
    return page;
}

// A name's words, without those a model writes where it read no name.
std::vector<std::string> nameWordsOf(const std::string& name) {
    std::vector<std::string> nameWords;
    for (std::string& word : words(name))
        if (word != "unknown" && word != "various" && word != "issuer") nameWords.push_back(std::move(word));
    return nameWords;
}

// The words a name is sought by: those of three letters or more, or all where it has none.
bool soughtWord(const std::string& word) { return icu::UnicodeString::fromUTF8(word).countChar32() >= 3; }

// The name printed run together or spelled out.
bool printedRunTogether(const std::vector<std::string>& nameWords, const PageWords& page) {
    std::string joined;
    for (const std::string& word : nameWords) joined += word;
    return icu::UnicodeString::fromUTF8(joined).countChar32() >= 3 && NameWords::runsTogether(joined, page.tokens);
}

// Most words of the name stand on a page ("Greenleaf Market Inc" of "Greenleaf Market", not "Bank of
// America" of "Harborlight Bank"), or the name is printed run together or spelled out.
bool printsName(const std::string& name, const PageWords& page) {
    const std::vector<std::string> nameWords = nameWordsOf(name);
    std::vector<std::string> sought;
    for (const std::string& word : nameWords)
        if (soughtWord(word)) sought.push_back(word);
    if (sought.empty()) sought = nameWords;
    const auto printed =
        std::count_if(sought.begin(), sought.end(), [&](const std::string& w) { return page.words.contains(w); });
    if (printed * 2 > static_cast<std::ptrdiff_t>(sought.size())) return true;
    return printedRunTogether(nameWords, page);
}

// A page's lines, each as its words lower-cased and folded.
struct PageLines {
    struct Word {
        std::string lowered, folded;
    };
    std::vector<std::vector<Word>> lines;
};

std::string foldedWord(const std::string& word) {
    std::string folded;
    for (const std::string& part : NameWords::nameWords(word)) folded += part;
    return folded;
}

PageLines pageLinesOf(std::string_view pages) {
    PageLines page;
    for (std::size_t start = 0; start <= pages.size();) {
        const std::size_t end = std::min(pages.find_first_of("\n\r\f", start), pages.size());
        std::vector<PageLines::Word> line;
        for (std::string& word : words(std::string(pages.substr(start, end - start))))
            line.push_back({word, foldedWord(word)});
        if (!line.empty()) page.lines.push_back(std::move(line));
        start = end + 1;
    }
    return page;
}

// The name's words stand together: on one line, or on one line running on to the next, most of its
// longer words in order, with no more other words between two of them than the name's own words
// they stand for (a misread word), but the small words that join a name ("&", "und", "et", "de");
// or every longer word on one line ("HOFFMANN, LENA"). Case and accents aside. Words of the name
// that stand on different lines ("Hôtel" and "Paris" of two payments) print no name.
bool printsNameTogether(const std::string& name, const PageWords& page, const PageLines& lines) {
    const std::vector<std::string> plainWords = nameWordsOf(name);
    std::vector<PageLines::Word> nameWords;
    for (const std::string& word : plainWords) nameWords.push_back({word, foldedWord(word)});
    std::vector<bool> sought(nameWords.size());
    std::size_t soughtCount = 0;
    for (std::size_t i = 0; i < nameWords.size(); ++i)
        if (soughtWord(nameWords[i].lowered)) sought[i] = true, ++soughtCount;
    if (soughtCount == 0) std::fill(sought.begin(), sought.end(), true), soughtCount = nameWords.size();
    const auto same = [](const PageLines::Word& a, const PageLines::Word& b) {
        return a.lowered == b.lowered || (!a.folded.empty() && a.folded == b.folded);
    };
    const auto isNameWord = [&](const PageLines::Word& word) {
        return std::ranges::any_of(nameWords, [&](const PageLines::Word& n) { return same(n, word); });
    };
    const auto enough = [&](std::size_t found) { return found * 2 > soughtCount; };
    for (std::size_t l = 0; soughtCount > 0 && l < lines.lines.size(); ++l) {
        const std::vector<PageLines::Word>& line = lines.lines[l];
        if (!std::ranges::any_of(line, isNameWord)) continue;
        std::size_t onLine = 0;
        for (std::size_t i = 0; i < nameWords.size(); ++i)
            if (sought[i] && std::ranges::any_of(line, [&](const PageLines::Word& w) { return same(w, nameWords[i]); }))
                ++onLine;
        if (onLine == soughtCount) return true;
        std::vector<PageLines::Word> window = line;
        if (l + 1 < lines.lines.size())
            window.insert(window.end(), lines.lines[l + 1].begin(), lines.lines[l + 1].end());
        // run[p][a]: the longer words of the name in the longest run that ends with window word p
        // standing for name word a; -1 where none does.
        const std::size_t reach = 2 * nameWords.size() + 2;
        std::vector<std::vector<int>> run(window.size(), std::vector<int>(nameWords.size(), -1));
        for (std::size_t q = 0; q < window.size(); ++q) {
            for (std::size_t b = 0; b < nameWords.size(); ++b) {
                if (!same(window[q], nameWords[b])) continue;
                // A run begins on the first line; one that begins on the next is that line's own.
                int longest = q < line.size() ? 0 : -1;
                std::size_t others = 0;
                for (std::size_t p = q; p-- > 0 && q - p <= reach;) {
                    for (std::size_t a = 0; a < b; ++a)
                        if (others <= b - a - 1) longest = std::max(longest, run[p][a]);
                    if (!PrintedName::smallWord(window[p].folded)) ++others;
                }
                if (longest < 0) continue;
                run[q][b] = longest + (sought[b] ? 1 : 0);
                if (enough(static_cast<std::size_t>(run[q][b]))) return true;
            }
        }
    }
    return printedRunTogether(plainWords, page);
}

// Whether every line of the pages whose words hold the name (as `holds` tells) is one that `fits`,
// and there is one.
template <class Holds, class Fits>
bool onlyOnLinesThat(std::string_view pages, const Holds& holds, const Fits& fits) {
    bool seen = false;
    for (std::size_t start = 0; start <= pages.size();) {
        const std::size_t end = std::min(pages.find_first_of("\n\f", start), pages.size());
        const std::string_view line = pages.substr(start, end - start);
        start = end + 1;
        if (!holds(NameWords::nameWords(line))) continue;
        if (!fits(line)) return false;
        seen = true;
    }
    return seen;
}

// A town the pages print only in addresses and beside a day ("20095 Hamburg", "Hamburg,
// 28.11.2025") is where a letter was sent from or to: neither what it is nor who sent it.
bool printedOnlyAsPlace(const std::string& name, std::string_view pages) {
    const std::vector<std::string> words = NameWords::nameWords(name);
    if (words.empty() || words.size() > 3) return false;
    return onlyOnLinesThat(
        pages,
        [&](const std::vector<std::string>& lineWords) { return !std::ranges::search(lineWords, words).empty(); },
        [](std::string_view line) { return PrintedName::isAddress(line) || !DayReading::printed(line).empty(); });
}

// Every place the pages print the number, a restaurant's table or covers word stands right before it.
bool printedOnlyAfterTableWord(const std::string& number, std::string_view pages) {
    static const Regex tableWord(
        R"((?:table|tisch|mesa|tavolo|tafel|stolik|stół|bord|couverts?|covers?|guests?|g[äa]ste|personen|pax)\.?\s*)"
        R"((?:no\.?|nr\.?|n[°º.]?|#)?\s*:?\s*$)",
        UREGEX_CASE_INSENSITIVE);
    UText16 trimmedNumber = u16(number);
    const std::string own = utf8(trimmedNumber.trim());
    if (own.empty() || own.find_first_not_of("0123456789") != std::string::npos) return false;
    bool seen = false;
    for (std::size_t at = pages.find(own); at != std::string_view::npos; at = pages.find(own, at + 1)) {
        const std::size_t end = at + own.size();
        // Only the number standing alone: "19/12/2026" holds no 12 of a table.
        const auto apart = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == ','; };
        if ((at > 0 && !apart(pages[at - 1]) && pages[at - 1] != '#') || (end < pages.size() && !apart(pages[end])))
            continue;
        const std::size_t lineStart = pages.find_last_of("\n\f", at == 0 ? 0 : at - 1);
        const std::size_t from = lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1;
        if (!tableWord.contains(u16(pages.substr(from, at - from)))) return false;
        seen = true;
    }
    return seen;
}

// The name's words stand only on lines that a thing's label opens ("Vehicle: 2019 Skoda Octavia,
// registration WX19 KLM", "Kennzeichen: HH-AB 123"): what the paper is about, no one it is for.
bool printedOnlyAfterThingsLabel(const std::string& name, std::string_view pages) {
    static const Regex thingsLabel(
        R"(^\W*(?:vehicle|car|make\s+and\s+model|model|registration|property|premises|item|product|device|)"
        R"(fahrzeug|kennzeichen|v[ée]hicule|immatriculation|veh[íi]culo|matr[íi]cula|veicolo|targa|voertuig|kenteken|)"
        R"(pojazd|fordon|registreringsnummer)\s*[:#-])",
        UREGEX_CASE_INSENSITIVE);
    const std::vector<std::string> words = NameWords::nameWords(name);
    if (words.empty()) return false;
    return onlyOnLinesThat(
        pages,
        [&](const std::vector<std::string>& lineWords) { return !std::ranges::search(lineWords, words).empty(); },
        [](std::string_view line) { return thingsLabel.contains(u16(line)); });
}

// Every longer word of the name stands only on lines that address the reader by a title ("Dhr. P.
// de Vries"): the reader's name, whatever letters of the letterhead it took ("B.V. P. de Vries").
bool printedOnlyOnReadersLines(const std::string& name, std::string_view pages) {
    std::vector<std::string> sought;
    for (const std::string& word : NameWords::nameWords(name))
        if (soughtWord(word)) sought.push_back(word);
    if (sought.empty()) return false;
    return onlyOnLinesThat(
        pages,
        [&](const std::vector<std::string>& lineWords) {
            return std::ranges::any_of(
                sought, [&](const std::string& word) { return std::ranges::find(lineWords, word) != lineWords.end(); });
        },
        [](std::string_view line) { return PrintedName::addressedByTitle(line); });
}

// The name stands only after the kind's words on the paper's title line ("DANOVY DOKLAD" of
// "FAKTURA - DANOVY DOKLAD £. 2026-0417"), as more words of the title, under a first line of
// another name: the letterhead's, which sent it. A name the title says it is from ("Invoice from
// Acme Ltd") stays.
bool printedOnlyOnTitleLines(const std::string& name, std::string_view pages) {
    const std::vector<std::string> words = NameWords::nameWords(name);
    const std::vector<std::string_view> lines = PrintedName::wordedLines(pages);
    if (words.empty() || lines.empty() || PrintedType::opensWithKind(lines.front()) ||
        NameWords::nameWords(lines.front()) == words)
        return false;
    static const std::set<std::string> from{"from", "von", "de", "du", "des", "od", "fran", "fra", "van"};
    return onlyOnLinesThat(
        pages,
        [&](const std::vector<std::string>& lineWords) { return !std::ranges::search(lineWords, words).empty(); },
        [&](std::string_view line) {
            const std::vector<std::string> lineWords = NameWords::nameWords(line);
            const auto at = std::ranges::search(lineWords, words).begin();
            return PrintedType::opensWithKind(line) && at != lineWords.begin() && !from.contains(*(at - 1));
        });
}

// Every word of the name that names (no joining word) stands only on lines that open with a day
// ("18 Mar  Northern Rail tickets", "05/03/2026 Salary Harbour Logistics"), of which the pages print
// a few: the lines of a ledger, whose words name what each line paid or was paid, never who sent
// the statement or what it is.
bool printedOnlyOnLedgerLines(const std::string& name, std::string_view pages) {
    static const Regex dayFirst(R"(^\W*(?:\d{4}-\d{1,2}-\d{1,2}|\d{1,2}[./-]\d{1,2}(?:[./-]\d{2,4})?|)"
                                R"(\d{1,2}\.?\s+(\p{L}{3,})\.?)(?![\d./-]))");
    const auto opensWithDay = [](std::string_view line) {
        const UText16 low = lowered(u16(line));
        const auto day = dayFirst.first(low);
        return day && (!day->took(1) || DayReading::monthWords().contains(utf8(day->text(low, 1))));
    };
    std::vector<std::string> words;
    for (const std::string& word : NameWords::nameWords(name))
        if (!PrintedName::smallWord(word)) words.push_back(word);
    if (words.empty()) return false;
    const std::vector<std::string_view> lines = PrintedName::wordedLines(pages);
    // A ledger lists a few lines at least.
    constexpr std::ptrdiff_t fewestLines = 3;
    if (std::ranges::count_if(lines, opensWithDay) < fewestLines) return false;
    for (const std::string& word : words) {
        bool seen = false;
        for (const std::string_view line : lines) {
            const std::vector<std::string> lineWords = NameWords::nameWords(line);
            if (std::ranges::find(lineWords, word) == lineWords.end()) continue;
            if (!opensWithDay(line)) return false;
            seen = true;
        }
        if (!seen) return false;
    }
    return true;
}

// A row of a table's headings: three cells or more parted by tabs, none with a digit
// ("Descrição⇥Qtd⇥Preço⇥Total").
bool headingRow(std::string_view line) {
    constexpr std::size_t fewestCells = 3;
    std::size_t cells = 0;
    for (const UText16& cell : runsOf(u16(line), [](UChar32 c) { return c != '\t'; })) {
        if (hasNumberChar(cell)) return false;
        if (hasLetter(cell)) ++cells;
    }
    return cells >= fewestCells;
}

// The pages print the name's words in a row only across the cells of a table's heading row, never
// within one cell or on another line: the column headings a small reader read as one name.
bool printedOnlyAcrossHeadings(const std::string& name, std::string_view pages) {
    const std::vector<std::string> words = NameWords::nameWords(name);
    if (words.empty()) return false;
    const auto holds = [&](const std::vector<std::string>& text) { return !std::ranges::search(text, words).empty(); };
    bool seen = false;
    for (const std::string_view line : PrintedName::wordedLines(pages)) {
        if (!holds(NameWords::nameWords(line))) continue;
        if (!headingRow(line)) return false;
        // A name of two words or more that one cell holds is printed as a name.
        if (words.size() > 1)
            for (const UText16& cell : runsOf(u16(line), [](UChar32 c) { return c != '\t'; }))
                if (holds(NameWords::nameWords(utf8(cell)))) return false;
        seen = true;
    }
    return seen;
}

} // namespace

namespace {

// A number written with a letter or two ("F-2025-064", "RE 2025/0412") is a document's or an
// account's, no one's name; a name with a number in it ("7-Eleven", "1&1", "O2") holds more letters
// or fewer digits.
// A field's label with its figure ("Rechnungsdatum: 17.02.2026", "Tel.: 031 318 44 20") is a line
// of the paper's head, not who sent it.
bool labelledFigure(std::string_view name) {
    static const Regex field(R"(^[\p{L}][\p{L} .'’/-]{1,40}:\s*[+(]?\d)");
    return field.contains(u16(name));
}

bool numberNotName(std::string_view name) {
    std::size_t digits = 0, letters = 0;
    for (const unsigned char c : name) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (std::isalpha(c) || c >= 0xC0)
            ++letters;
    }
    return digits >= 4 && digits > letters;
}

// A place written with the day beside it, as a letter heads its date ("Rotterdam, 6 mei 2026",
// "Lyon, le 3 mars 2026", "Berlin, den 02.03.2026"): the place alone, or nothing where only the day
// is there. Text that holds no day stays as it is.
std::string placeBeforeDay(const std::string& place) {
    if (DayReading::printed(place).empty()) return place;
    static const std::set<std::string> leadIns{"le", "den", "am", "il", "el", "op", "de", "the", "on", "du", "dnia"};
    // Up to the first comma's part that holds the day; within that part, up to its first digit.
    std::size_t from = 0;
    for (std::size_t comma = place.find(','); comma != std::string::npos; comma = place.find(',', from)) {
        if (!DayReading::printed(place.substr(from, comma - from)).empty()) break;
        from = comma + 1;
    }
    std::string kept = place.substr(0, place.find_first_of("0123456789", from));
    for (bool cut = true; cut;) {
        while (!kept.empty() && std::string_view(" \t,.;:-").find(kept.back()) != std::string_view::npos)
            kept.pop_back();
        const std::size_t blank = kept.find_last_of(" \t,");
        const std::string last = utf8(lowered(u16(kept.substr(blank == std::string::npos ? 0 : blank + 1))));
        cut = !last.empty() && (leadIns.contains(last) || DayReading::monthWords().contains(last));
        if (cut) kept.erase(blank == std::string::npos ? 0 : blank);
    }
    return kept;
}

// Every word of the text stands on one line of the pages, or on one and the next ("Hafenweg 3, 28217
// Bremen" of an address set on two lines); words gathered from lines apart are no one thing.
bool onOneLine(const std::string& text, const std::string& pages) {
    const std::vector<std::string> words = NameWords::nameWords(text);
    if (words.empty()) return false;
    const std::vector<std::string_view> lines = PrintedName::wordedLines(pages);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> near = NameWords::nameWords(lines[i]);
        if (i + 1 < lines.size())
            for (std::string& word : NameWords::nameWords(lines[i + 1])) near.push_back(std::move(word));
        if (std::ranges::all_of(words, [&](const std::string& w) { return std::ranges::find(near, w) != near.end(); }))
            return true;
    }
    return false;
}

// A registration's label with its number ("VAT Reg. GB 402 1187 33", "NIP 676-24-18-330", "USt-IdNr.
// DE 811 234 567"): a line of the paper's foot or head, no title of it.
bool registrationOnly(std::string_view text) {
    static const std::set<std::string> labels{
        "vat",   "reg",   "registration", "registered",   "no",   "nr",  "number",   "tva",     "ust",
        "idnr",  "id",    "ustid",        "steuernummer", "stnr", "nip", "regon",    "krs",     "nif",
        "cif",   "siret", "siren",        "rcs",          "iban", "bic", "swift",    "kvk",     "btw",
        "orgnr", "org",   "abn",          "ein",          "piva", "iva", "cf",       "company", "tax",
        "uid",   "mwst",  "moms",         "cvr",          "ico",  "dic", "sortcode", "sort",    "code"};
    std::size_t digits = 0;
    bool word = false;
    for (const UText16& run : runsOf(u16(text), [](UChar32 c) -> bool { return u_isalpha(c); })) {
        const std::string low = utf8(lowered(run));
        // A country's code as a registration number begins ("GB", "DE").
        const bool country = run.countChar32() == 2 && u_isupper(run.char32At(0)) && u_isupper(run.char32At(1));
        if (!labels.contains(low) && !country) return false;
        word = true;
    }
    for (const unsigned char c : text) digits += (c >= '0' && c <= '9') ? 1 : 0;
    return word && digits >= 4;
}

} // namespace

namespace {

// A longer word of a name stands on a page, or one a letter or two away (a scan's misread "Ashdovn").
bool printsWord(const std::string& word, const PageWords& page) {
    if (!soughtWord(word) || page.words.contains(word) || page.words.contains(foldedWord(word))) return true;
    const std::int32_t length = icu::UnicodeString::fromUTF8(word).countChar32();
    const std::size_t misread = std::max<std::size_t>(1, static_cast<std::size_t>(length) / 5);
    return std::ranges::any_of(page.words, [&](const std::string& printed) {
        const std::int32_t other = icu::UnicodeString::fromUTF8(printed).countChar32();
        return std::abs(other - length) <= static_cast<std::int32_t>(misread) &&
               PageSecondLook::editDistance(word, printed) <= misread;
    });
}

// The name without the words of it no page prints, the model's own beside printed ones
// ("Insurance Plumbing & Heating" where the page prints "licensed and insured"): the name itself
// where every word stands on a page or it is printed run together.
std::string printedWordsOf(const std::string& name, const PageWords& page) {
    if (printedRunTogether(nameWordsOf(name), page)) return name;
    std::string kept;
    for (const UText16& piece : runsOf(u16(name), [](UChar32 c) { return !u_isspace(c); })) {
        const std::string part = utf8(piece);
        const std::vector<std::string> partWords = nameWordsOf(part);
        if (!std::ranges::all_of(partWords, [&](const std::string& word) { return printsWord(word, page); })) continue;
        kept += (kept.empty() ? "" : " ") + part;
    }
    return kept;
}

// "Mobile" of "Brightpeak Mobile": some of the words of a name, which name no one of their own.
bool partOfName(const std::string& name, const std::string& whole) {
    const std::vector<std::string> part = NameWords::nameWords(name), all = NameWords::nameWords(whole);
    return !part.empty() && part.size() < all.size() && std::ranges::all_of(part, [&](const std::string& word) {
        return std::ranges::find(all, word) != all.end();
    });
}

} // namespace

namespace {

// The means a payment is made by, each as the pages print it: cash, a card, a cheque, a transfer, in
// the languages the library reads.
std::array<const Regex*, 4> meansOfPayment() {
    static const Regex cash(R"(\b(?:cash|bar|bargeld|barzahlung|esp[èe]ces|liquide|efectivo|contanti|contant|dinheiro|)"
                            R"(numer[áa]rio|kontant(?:er)?|got[óo]wk[aą])\b)",
                            UREGEX_CASE_INSENSITIVE);
    static const Regex card(
        R"(\b(?:card|karte|kartenzahlung|girocard|ec|ec-karte|maestro|visa|master\s?card|amex|)"
        R"(american\s+express|contactless|kontaktlos|carte(?:\s+bancaire)?|cb|sans\s+contact|)"
        R"(tarjeta|carta|bancomat|pinpas|pinnen|gepind|multibanco|kort|kortbetalning|karta|kart[aą]|)"
        R"(apple\s+pay|google\s+pay|v\s?pay)\b)",
        UREGEX_CASE_INSENSITIVE);
    static const Regex cheque(R"(\b(?:cheque|ch[èe]que|scheck|assegno|check\s+(?:no\b|#|number))\b)",
                              UREGEX_CASE_INSENSITIVE);
    static const Regex transfer(R"(\b(?:bank\s+transfer|transfer|[üu]berweisung|virement|transferencia|bonifico|)"
                                R"(overschrijving|overboeking|direct\s+debit|lastschrift|pr[ée]l[èe]vement|sepa)\b)",
                                UREGEX_CASE_INSENSITIVE);
    return {&cash, &card, &cheque, &transfer};
}

// A name that is only a means of payment's words ("VISA", "Girocard", "Carte bancaire"): a till's
// payment line, never who sold or bought.
bool meansOfPaymentOnly(const std::string& name) {
    std::string letters;
    for (const std::string& word : nameWordsOf(name))
        if (std::ranges::none_of(word, [](unsigned char c) { return std::isdigit(c); }))
            letters += (letters.empty() ? "" : " ") + word;
    if (letters.empty()) return false;
    const UText16 text = u16(letters);
    return std::ranges::any_of(meansOfPayment(), [&](const Regex* means) { return means->wholeMatch(text); });
}

} // namespace

DocumentCard PrintedPageChecks::checkIssuer(DocumentCard card, const std::string& pages) {
    // A card's figures vouch for none of its names: a name no page prints is the model's own.
    const PageWords page = pageWordsOf(pages);
    const PageLines lines = pageLinesOf(pages);
    // Nor is one of its goods or the label of a priced line ("Website redesign", "Rent October")
    // the company that sent it, nor the kind of document a page is titled by ("Kontoauszug",
    // "Relevé de compte").
    const PrintedName::TableLines table(pages, card.items);
    // Nor is a card's or cash's word on a sale's or a bill's paper ("VISA" of "VISA **** 8812"); a
    // card's statement may come from its network.
    const bool sale = !CardPrompt::statementTypes().contains(card.type);
    const auto sends = [&](const std::string& name) {
        return printsNameTogether(name, page, lines) && !numberNotName(name) && !labelledFigure(name) &&
               !(sale && meansOfPaymentOnly(name)) && !PrintedName::isAddress(name) && !PrintedType::titleKind(name) &&
               !table.isItem(name) && !table.onlyPriced(name, false) && !printedOnlyAsPlace(name, pages) &&
               !printedOnlyOnLedgerLines(name, pages) && !printedOnlyAcrossHeadings(name, pages) &&
               !PrintedName::addressesReader(name) && !PrintedName::onlyOnSubjectLines(name, pages) &&
               !printedOnlyOnReadersLines(name, pages) && !printedOnlyOnTitleLines(name, pages) &&
               !PrintedName::printedAsTitle(name, pages);
    };
    // Nor is one of the goods, or a word printed only beside a price, anyone the paper is by or for.
    // Nor is a street's name, a field's label with its figure, or the paper's title.
    const auto names = [&](const std::string& name) {
        return printsNameTogether(name, page, lines) && !PrintedName::namesNoOne(name) &&
               !(sale && meansOfPaymentOnly(name)) && !PrintedName::isAddress(name) && !table.isItem(name) &&
               !table.onlyPriced(name, false) && !labelledFigure(name) && !printedOnlyAsPlace(name, pages) &&
               !PrintedType::titleKind(name) && !printedOnlyAfterThingsLabel(name, pages);
    };
    if (!card.issuer.empty() && !sends(card.issuer)) {
        ReadingLog::write(LOG_NOTICE, "index", "issuer \"" + card.issuer + "\" is not printed as a name");
        card.issuer.clear();
    }
    // The rest of such a name stands for the printed name it is part of, or for none.
    if (const std::string printed = printedWordsOf(card.issuer, page); printed != card.issuer) {
        const std::optional<std::string> whole =
            nameWordsOf(printed).empty() ? std::nullopt : PrintedName::whole(printed, pages, EntityKind::organization);
        ReadingLog::write(LOG_NOTICE, "index",
                          "issuer \"" + card.issuer + "\" holds a word no page prints" +
                              (whole ? ", the page prints \"" + *whole + "\"" : std::string()));
        card.issuer = whole.value_or("");
    }
    // A name with a word no page prints ("Van Lier & Co., Ltd." of "Van Lier & Co") is the rest of it.
    for (std::optional<std::string>* name : {&card.author, &card.recipient})
        if (*name)
            if (std::string printed = printedWordsOf(**name, page); printed != **name) {
                while (!printed.empty() && (printed.back() == ',' || printed.back() == ' ')) printed.pop_back();
                ReadingLog::write(LOG_NOTICE, "index", "\"" + **name + "\" holds a word no page prints");
                *name = nameWordsOf(printed).empty() ? std::nullopt : std::optional(printed);
            }
    for (std::optional<std::string>* name : {&card.author, &card.recipient})
        if (*name && (!names(**name) || partOfName(**name, card.issuer))) name->reset();
    // A sale's or a bill's reader, labelled so ("Bill to: Moorland Walking Club", "Client : M. Hugo
    // Barbier"), is who it is for, not by: a small reader writes that name as the author too.
    if (card.type != DocumentKind::letter && card.author && PrintedName::readerOnPage(*card.author, pages, true)) {
        ReadingLog::write(LOG_NOTICE, "index", "author \"" + *card.author + "\" is the one the document is for");
        if (!card.recipient || !PrintedName::readerOnPage(*card.recipient, pages, true)) card.recipient = card.author;
        card.author.reset();
    }
    // A small reader writes a letter's signer as its reader too. Where the page addresses someone
    // else, by a title or by the name its greeting takes ("Mr Daniel Okafor" over "Dear Mr
    // Okafor,"), that one is the reader.
    if (card.author && card.recipient && NameWords::nameWords(*card.author) == NameWords::nameWords(*card.recipient) &&
        !PrintedName::greetedReader(*card.recipient, pages)) {
        constexpr std::size_t longestName = 5;
        for (const std::string_view line : PrintedName::wordedLines(pages)) {
            const std::string name = utf8(trimmed(u16(line)));
            const std::size_t count = NameWords::nameWords(name).size();
            if (count < 2 || count > longestName || hasNumberChar(u16(name)) || !names(name) ||
                !(PrintedName::addressedByTitle(name) || PrintedName::personal(name)) ||
                !PrintedName::greetedReader(name, pages))
                continue;
            ReadingLog::write(LOG_NOTICE, "index",
                              "recipient \"" + name + "\", not the signer \"" + *card.recipient + "\"");
            card.recipient = name;
            break;
        }
    }
    // ...or the reader as its author. Where the author, alone or as the recipient too, is the one
    // the page greets, that one is the reader, and the author is the person's name that stands on a
    // line of its own below the greeting, as a letter is signed, or none.
    if (card.author &&
        (!card.recipient || NameWords::nameWords(*card.author) == NameWords::nameWords(*card.recipient)) &&
        PrintedName::greetedReader(*card.author, pages)) {
        static const std::set<std::string> closings{
            "regards",     "wishes",       "sincerely", "faithfully",   "truly",         "gruesse",
            "grusse",      "grüße",        "grüßen",    "grussen",      "gruessen",      "gruß",
            "salutations", "cordialement", "saludos",   "atentamente",  "saluti",        "cordiali",
            "distinti",    "groeten",      "groet",     "cumprimentos", "atenciosamente"};
        std::optional<std::string> signer;
        bool greeted = false;
        for (const std::string_view line : PrintedName::wordedLines(pages)) {
            const std::string name = utf8(trimmed(u16(line)));
            if (!greeted) {
                greeted = PrintedType::greets(name);
                continue;
            }
            const std::vector<std::string> words = NameWords::nameWords(name);
            // Signed by the name it greets: a letter to oneself, and the author stands.
            if (words == NameWords::nameWords(*card.author)) {
                signer = card.author;
                break;
            }
            if (words.size() < 2 || words.size() > 4 || hasNumberChar(u16(name)) || !PrintedName::personal(name) ||
                PrintedName::titled(name) || PrintedName::greetedReader(name, pages) ||
                std::ranges::any_of(words, [](const std::string& w) { return closings.contains(w); }))
                continue;
            signer = name;
            break;
        }
        // Without a greeting the page tells nothing of who reads it.
        if (greeted) {
            ReadingLog::write(LOG_NOTICE, "index",
                              "author " + (signer ? "\"" + *signer + "\"" : std::string("left out")) +
                                  ", not the reader \"" + *card.author + "\"");
            if (!card.recipient) card.recipient = card.author;
            card.author = signer;
        }
    }
    // A name written as both the author and the reader, that the page addresses by a title ("Mr
    // Daniel Reyes" over his address), is the reader's: no one signs their own name so.
    if (card.author && card.recipient && NameWords::nameWords(*card.author) == NameWords::nameWords(*card.recipient) &&
        PrintedName::addressedByTitle(*card.author)) {
        ReadingLog::write(LOG_NOTICE, "index", "author \"" + *card.author + "\" is the reader, addressed so");
        card.author.reset();
    }
    // So is the author alone, or beside the name heading the page as its reader, where the page prints
    // that name over an address below its first line: the reader's block ("Ms Hannah Price" over "22
    // Alder Close"). The name at the head sent it, and is no reader.
    if (card.author && PrintedName::addressedByTitle(*card.author) && PrintedName::readerOnPage(*card.author, pages)) {
        const std::vector<std::string_view> worded = PrintedName::wordedLines(pages);
        const std::vector<std::string> words = NameWords::nameWords(*card.author);
        const std::vector<std::string> head =
            worded.empty() ? std::vector<std::string>() : NameWords::nameWords(worded[0]);
        const bool headReads = card.recipient && !head.empty() && NameWords::nameWords(*card.recipient) == head;
        if ((!card.recipient || headReads) && std::ranges::search(head, words).empty()) {
            ReadingLog::write(LOG_NOTICE, "index", "author \"" + *card.author + "\" is the reader, addressed so");
            card.recipient = card.author;
            card.author.reset();
        }
    }
    // A place or an account's type is held to the pages alike, and a label, alone or with its
    // figure ("Rechnungsdatum: 30.03.2026"), is neither. Nor is a person the page addresses by a
    // title ("Herrn Jonas Weißgerber") a place or a bank.
    const auto words = [&](const std::string& text) {
        return printsName(text, page) && !PrintedName::namesNoOne(text) && !labelledFigure(text);
    };
    if (card.location && (!words(*card.location) || PrintedName::addressedByTitle(*card.location)))
        card.location.reset();
    // A letter's place beside its day ("Rotterdam, 6 mei 2026") is the place alone.
    if (card.location) *card.location = placeBeforeDay(*card.location);
    if (card.location && card.location->empty()) card.location.reset();
    // Nor is a registration's label with its number ("USt-IdNr. DE 287 114 905"), the one the paper
    // is by or for, or words that no line prints together ("Harrogate, Leeds, homeware").
    const auto same = [](const std::string& place, const std::optional<std::string>& name) {
        return name && NameWords::nameWords(place) == NameWords::nameWords(*name);
    };
    // Nor is a kind of document with its number ("Gutschrift Nr. GS-2026-014"), the paper's title.
    if (card.location && (registrationOnly(*card.location) || same(*card.location, card.author) ||
                          same(*card.location, card.recipient) || !onOneLine(*card.location, pages) ||
                          PrintedType::titleKind(*card.location))) {
        ReadingLog::write(LOG_NOTICE, "index", "location \"" + *card.location + "\" is no printed place");
        card.location.reset();
    }
    if (card.statement) {
        CardStatement& s = *card.statement;
        if (s.institution &&
            (!sends(*s.institution) || PrintedName::addressedByTitle(*s.institution) ||
             PrintedName::namesNoOne(*s.institution) || PrintedName::onlyInSmallLetters(*s.institution, pages)))
            s.institution.reset();
        // Most of its words printed, with one the model added ("Van Lier & Co., Ltd."): the issuer
        // where the rest is the issuer's name or part of it, else the whole name the pages print, or
        // none.
        if (s.institution)
            if (std::string printed = printedWordsOf(*s.institution, page); printed != *s.institution) {
                while (!printed.empty() && (printed.back() == ',' || printed.back() == ' ')) printed.pop_back();
                const std::vector<std::string> rest = NameWords::nameWords(printed);
                std::optional<std::string> whole;
                if (!rest.empty() && !card.issuer.empty() &&
                    (rest == NameWords::nameWords(card.issuer) || partOfName(printed, card.issuer)))
                    whole = card.issuer;
                else if (!nameWordsOf(printed).empty())
                    whole = PrintedName::whole(printed, pages, EntityKind::organization);
                ReadingLog::write(LOG_NOTICE, "index",
                                  "institution \"" + *s.institution + "\" holds a word no page prints");
                s.institution = whole;
            }
        if (s.accountHolder && !names(*s.accountHolder)) s.accountHolder.reset();
        // Nor is an address an account's number ("12 rue des Tanneurs"): its digits are a house's.
        if (s.accountNumber && PrintedName::isAddress(*s.accountNumber)) s.accountNumber.reset();
        if (s.accountType && !words(*s.accountType)) s.accountType.reset();
    }
    // An address is no number of the paper's either ("22 Alder Close", "Westbridge WB3 7HL"): its
    // digits are a house's or a postcode's, and the card keeps the place apart. A number under its
    // label ("Kundennummer 48213") names no place, though its five figures look like a postcode.
    std::erase_if(card.keyNumbers, [](const std::string& number) {
        const auto worded = std::ranges::count_if(NameWords::nameWords(number),
                                                  [](const std::string& word) { return hasLetter(u16(word)); });
        if (worded < 2 || !PrintedName::isAddress(number)) return false;
        ReadingLog::write(LOG_NOTICE, "index", "key number \"" + number + "\" is an address");
        return true;
    });
    return card;
}

namespace {

// The name a head line starts with, without what stands beside it: a page's head often sets the
// sender's name and the document's title side by side, and a text layer parts the two by a tab
// ("Talleres Ribera S.L.<tab>FACTURA") where recognised text joins them by a blank ("Malerei Brunner
// AG Rechnung"). The first cell is the name's; a title of the page's kind that ends it, with its
// number or day, is no part of the name.
std::string nameCell(const std::string& line) {
    std::string cell = line.substr(0, line.find('\t'));
    // A cell that is a title as a whole names no one: "Current Account statement" is not "Current".
    if (PrintedType::titleKind(cell)) return {};
    for (std::size_t blank = cell.find(' '); blank != std::string::npos; blank = cell.find(' ', blank + 1))
        if (PrintedType::titleKind(cell.substr(blank + 1))) {
            cell.erase(blank);
            break;
        }
    const auto last = cell.find_last_not_of(" \t\r");
    return last == std::string::npos ? std::string() : cell.substr(0, last + 1);
}

// The first heading among a page's first lines that names someone: no kind of document, no label,
// no address. Where the page marks no heading there, as a scan's recognised text does not, its
// first line when that is an organisation's name, written as one.
std::optional<std::string> letterhead(const std::string& page) {
    constexpr std::size_t headLines = 6, longestName = 8;
    std::size_t seen = 0;
    bool headings = false;
    std::optional<std::string> firstLine;
    // A shop's welcome or thanks at a slip's head names no one ("Willkommen im Markt", "Merci de
    // votre visite").
    static const std::set<std::string> greetings{"welcome",   "willkommen", "herzlich", "bienvenue", "bienvenido",
                                                 "benvenuto", "welkom",     "thank",    "thanks",    "danke",
                                                 "dank",      "merci",      "gracias",  "grazie",    "bedankt"};
    const auto namesSomeone = [](const std::string& line) {
        const std::vector<std::string> words = NameWords::nameWords(line);
        return !words.empty() && words.size() <= longestName && hasLetter(u16(line)) &&
               std::ranges::none_of(words, [](const std::string& w) { return greetings.contains(w); }) &&
               !PrintedName::namesNoOne(line) && !PrintedName::isAddress(line) && !PrintedType::printedKind(line) &&
               !PrintedName::addressesReader(line);
    };
    for (std::size_t at = 0; at <= page.size() && seen < headLines;) {
        const std::size_t end = std::min(page.find('\n', at), page.size());
        std::string line = page.substr(at, end - at);
        at = end + 1;
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        if (++seen == 1) firstLine = nameCell(line.substr(first));
        if (line[first] != '#') continue;
        headings = true;
        const auto start = line.find_first_not_of("#*_ \t", first);
        const auto last = line.find_last_not_of("*_ \t\r");
        if (start == std::string::npos || last < start) continue;
        line = nameCell(line.substr(start, last - start + 1));
        const auto kept = line.find_last_not_of("*_ ");
        line.erase(kept == std::string::npos ? 0 : kept + 1);
        if (namesSomeone(line)) return line;
    }
    if (!headings && firstLine && namesSomeone(*firstLine) && PrintedName::writtenAsName(*firstLine) &&
        !hasNumberChar(u16(*firstLine))) {
        // A scan's first line names its sender, whether or not its words are a company's ("Kestrel
        // Mobilnetz"), where it is no name the page greets or titles as its reader's.
        const std::size_t words = NameWords::nameWords(*firstLine).size();
        if (PrintedName::namesOrganization(*firstLine) ||
            (words >= 2 && words <= 5 && !PrintedName::greetedReader(*firstLine, page)))
            return firstLine;
    }
    return std::nullopt;
}

} // namespace

namespace {

// The line the page prints right below its letterhead's, its marks and emphasis aside: where a
// sender names its department or office under its own name ("Københavns Kommune" over
// "Borgerservice").
std::optional<std::string> lineBelowHead(const std::string& page, const std::string& head) {
    constexpr std::size_t headLines = 6;
    const std::vector<std::string> top = NameWords::nameWords(head);
    bool below = false;
    std::size_t seen = 0;
    for (std::size_t at = 0; at <= page.size() && seen < headLines + 1;) {
        const std::size_t end = std::min(page.find('\n', at), page.size());
        const std::string line = page.substr(at, end - at);
        at = end + 1;
        const auto start = line.find_first_not_of("#*_ \t");
        if (start == std::string::npos) continue;
        ++seen;
        const std::string text = nameCell(line.substr(start, line.find_last_not_of("*_ \t\r") - start + 1));
        if (below) return text;
        below = NameWords::nameWords(text) == top;
    }
    return std::nullopt;
}

} // namespace

DocumentCard PrintedPageChecks::letterheadIssuer(DocumentCard card, const std::string& firstPage) {
    const auto same = [](const std::optional<std::string>& a, const std::string& b) {
        const std::vector<std::string> words = NameWords::nameWords(b);
        return a && !words.empty() && NameWords::nameWords(*a) == words;
    };
    // A receipt, an invoice, a quote or a letter has no account's holder: a small model writes the
    // sender's name there too.
    static constexpr DocumentKinds unheld{DocumentKind::receipt, DocumentKind::invoice, DocumentKind::quote,
                                          DocumentKind::letter};
    std::optional<std::string>* holder =
        card.statement && !unheld.contains(card.type) ? &card.statement->accountHolder : nullptr;
    const auto isReader = [&](const std::string& name) {
        return same(card.recipient, name) || (holder && same(*holder, name));
    };
    // A person's name the page prints where its reader stands ("Account holder: Dana Whitlow")
    // is the reader's, though the model named no reader; so is a company's the page labels as its
    // reader ("Bill to: Marlow & Finch Ltd"), which a small model took for an invoice's sender.
    const auto printedAsReader = [&](const std::string& name) {
        return (PrintedName::personal(name) && !PrintedName::namesOrganization(name) &&
                PrintedName::readerOnPage(name, firstPage)) ||
               PrintedName::readerOnPage(name, firstPage, true);
    };
    const std::optional<std::string> head = letterhead(firstPage);
    // A small model writes one name into the issuer, the bank and the reader alike: the letterhead
    // tells which it is. The company at the head sent it, and is no reader; another name is the
    // reader's, and sent nothing. Without a letterhead nothing tells but a title, and the names stay.
    // The letterhead names the issuer when its words begin with the issuer's ("Oakridge" of
    // "Oakridge Dental Care").
    const auto heads = [&](const std::string& name) {
        const std::vector<std::string> words = NameWords::nameWords(name), top = NameWords::nameWords(*head);
        return !words.empty() && top.size() >= words.size() && std::equal(words.begin(), words.end(), top.begin());
    };
    // "Frau Aydin", "Madame Dubois": so a letter addresses its reader; a sender signs without the
    // title and heads the page with its name. A person so titled is the reader without a
    // letterhead too: a plain letter's first line may be its sender's, and no one signs "Mme".
    const bool titledReader = !card.issuer.empty() && PrintedName::titled(card.issuer) &&
                              PrintedName::personal(card.issuer) && !PrintedName::namesOrganization(card.issuer);
    // "Livret A de Mme Anne Morel", "Konto von Herrn Jonas Keller": a name with a titled person
    // inside is the reader's account, which sends nothing.
    const auto holdsTitledName = [](const std::string& name) {
        const std::vector<std::string> words = NameWords::nameWords(name);
        for (std::size_t i = 1; i + 1 < words.size(); ++i)
            if (PrintedName::titled(words[i] + " " + words[i + 1])) return true;
        return false;
    };
    if (!card.issuer.empty() && holdsTitledName(card.issuer)) {
        ReadingLog::write(LOG_NOTICE, "index", "issuer \"" + card.issuer + "\" names the reader's account");
        card.issuer.clear();
    }
    if (card.statement && card.statement->institution && holdsTitledName(*card.statement->institution))
        card.statement->institution.reset();
    if (!head && titledReader) {
        ReadingLog::write(LOG_NOTICE, "index", "issuer \"" + card.issuer + "\" is the one the document is for");
        if (!card.recipient) card.recipient = card.issuer;
        card.issuer.clear();
    }
    if (head && !card.issuer.empty() &&
        (isReader(card.issuer) || printedAsReader(card.issuer) || PrintedName::addressedByTitle(card.issuer))) {
        if (heads(card.issuer)) {
            if (same(card.recipient, card.issuer)) card.recipient.reset();
            if (holder && same(*holder, card.issuer)) holder->reset();
        } else {
            ReadingLog::write(LOG_NOTICE, "index", "issuer \"" + card.issuer + "\" is the one the document is for");
            // Written the other way round, the letterhead as the reader: the sender heads the page.
            if (!card.recipient || heads(*card.recipient)) card.recipient = card.issuer;
            card.issuer.clear();
        }
    }
    if (card.statement && card.statement->institution && isReader(*card.statement->institution))
        card.statement->institution.reset();
    // A department printed under the sender's name at the head is the sender's, not a sender of
    // its own: one that names an organisation by its form or trade ("Northgrid Energy Ltd") stays.
    if (head && !card.issuer.empty() && !heads(card.issuer) && !PrintedName::namesOrganization(card.issuer) &&
        !isReader(card.issuer)) {
        const std::optional<std::string> below = lineBelowHead(firstPage, *head);
        const std::vector<std::string> words = NameWords::nameWords(card.issuer);
        if (below && !words.empty() && NameWords::nameWords(*below) == words) {
            ReadingLog::write(LOG_NOTICE, "index",
                              "issuer \"" + *head + "\" from the letterhead above its department \"" + card.issuer +
                                  "\"");
            card.issuer = *head;
        }
    }
    if (!card.issuer.empty()) return card;
    // A statement's bank, held to the pages as the issuer is, is its issuer; a receipt's, an
    // invoice's, a quote's or a letter's is the small model's, and its letterhead names who sent it.
    if (card.statement && card.statement->institution && (!unheld.contains(card.type) || !head)) {
        card.issuer = *card.statement->institution;
        return card;
    }
    // An organisation's name with its address under it, heading a page that greets someone else
    // ("Dear Dana Whitfield,"), is the sender's, though a small model wrote it as the reader: the
    // reader is the one greeted.
    const auto sendersHead = [&] {
        if (!PrintedName::namesOrganization(*head) || PrintedName::greetedReader(*head, firstPage)) return false;
        const std::optional<std::string> below = lineBelowHead(firstPage, *head);
        if (!below || !PrintedName::isAddress(*below)) return false;
        return std::ranges::any_of(PrintedName::wordedLines(firstPage),
                                   [](std::string_view line) { return PrintedType::greets(line); });
    };
    if (head && isReader(*head) && sendersHead()) {
        ReadingLog::write(LOG_NOTICE, "index", "\"" + *head + "\" heads the page that greets its reader: the sender");
        if (same(card.recipient, *head)) card.recipient.reset();
        if (holder && same(*holder, *head)) holder->reset();
    }
    if (head && !isReader(*head)) {
        ReadingLog::write(LOG_NOTICE, "index", "issuer \"" + *head + "\" from the first page's letterhead");
        card.issuer = *head;
        // A name made of the sender's own words ("Lda. Marques" of "Serralharia Marques, Lda.") is
        // the sender's, not the one the paper is by or for.
        for (std::optional<std::string>* name : {&card.author, &card.recipient})
            if (*name && partOfName(**name, card.issuer)) name->reset();
    }
    return card;
}

std::string PrintedPageChecks::titlesApart(const std::string& firstPage) {
    constexpr std::size_t headLines = 6;
    std::string apart;
    std::size_t seen = 0;
    for (std::size_t at = 0; at <= firstPage.size();) {
        const std::size_t end = std::min(firstPage.find('\n', at), firstPage.size());
        std::string line = firstPage.substr(at, end - at);
        at = end + 1;
        if (line.find_first_not_of(" \t\r") != std::string::npos && seen++ < headLines &&
            line.find('\t') == std::string::npos) {
            // A name written as one, then a title of a kind of document that ends the line.
            const std::string name = nameCell(line);
            const auto start = line.find_first_not_of("#*_ ");
            const auto title = line.find_first_not_of(" \r", name.size());
            if (start != std::string::npos && name.size() > start && title != std::string::npos &&
                PrintedName::writtenAsName(name.substr(start)))
                line = name + "\n" + line.substr(title);
        }
        apart += line;
        if (end < firstPage.size()) apart += '\n';
    }
    return apart;
}

DocumentCard PrintedPageChecks::wholeIssuer(DocumentCard card, const std::string& pages) {
    if (card.issuer.empty()) return card;
    const std::string read = card.issuer;
    if (auto printed = PrintedName::whole(card.issuer, pages, EntityKind::organization)) card.issuer = *printed;
    if (PrintedName::namesNoOne(card.issuer) || PrintedName::onlyInSmallLetters(card.issuer, pages))
        card.issuer.clear();
    if (card.issuer != read)
        ReadingLog::write(LOG_NOTICE, "index", "issuer \"" + card.issuer + "\", not \"" + read + "\"");
    return card;
}

namespace {

// A day written in figures, with or without the time after it ("02/03/2026", "2026-03-14 15:22"):
// what dates a slip, never its number or a line of its goods.
bool onlyADay(const UText16& text) {
    static const Regex numericDay(R"(^(?:\d{1,2}[./-]\d{1,2}[./-](?:\d{4}|\d{2})|\d{4}-\d{1,2}-\d{1,2}))"
                                  R"((?:,?\s+\d{1,2}[:.h]\d{2}(?::\d{2})?)?$)");
    return numericDay.contains(qor::trimmed(text));
}

// An amount alone ("18,69", "€ 1.020,00"): what a line costs, never the line, a payment's means or
// a document's number.
bool onlyAnAmount(const UText16& text) {
    static const Regex amount(R"(^[-+]?\s*[$€£]?\s*\d{1,3}(?:[.,' ]?\d{3})*[.,]\d{2}\s*(?:[$€£]|[A-Z]{3})?$)");
    return amount.contains(qor::trimmed(text));
}

} // namespace

DocumentCard PrintedPageChecks::checkLines(DocumentCard card, const std::string& pages,
                                           std::vector<std::string>& leftOut) {
    const PageWords page = pageWordsOf(pages);
    std::optional<FigureCheck::Page> figures;
    std::vector<CardItem> items;
    for (CardItem& item : card.items) {
        if ((hasLetter(u16(item.description)) && !printsName(item.description, page)) ||
            onlyADay(u16(item.description)) || onlyAnAmount(u16(item.description))) {
            leftOut.push_back("item " + FigureCheck::text::money(item.cents, card.currency));
            continue;
        }
        if (item.quantity) {
            if (!figures) figures.emplace(pages, false);
            if (!figures->printsNumber(*item.quantity)) item.quantity.reset();
        }
        if (item.taxCode && u16(*item.taxCode).countChar32() > 3) item.taxCode.reset();
        items.push_back(std::move(item));
    }
    card.items = std::move(items);
    // A line's payee the pages don't print, or print without a word the model added ("& Co., Ltd."
    // of "& Co"), or one of the goods ("Zeitung  3,20"), is the issuer; so is the reader the paper
    // is for, who pays it ("Cliente: Talleres Olmedo S.L."), and an address ("Lindenlaan 7, 3583 RB
    // Utrecht"), which names a place and no one paid.
    if (!CardPrompt::statementTypes().contains(card.type)) {
        const auto sameName = [](const std::optional<std::string>& field, const std::string& name) {
            return field && !NameWords::nameWords(name).empty() &&
                   NameWords::nameWords(name) == NameWords::nameWords(*field);
        };
        const auto readers = [&](const std::string& name) { return sameName(card.recipient, name); };
        // Nor is the place the card keeps ("Kassel" of "Kassel, 14.01.2027") anyone who was paid.
        const auto place = [&](const std::string& name) { return sameName(card.location, name); };
        const PrintedName::TableLines table(pages, card.items);
        for (CardTransaction& line : card.transactions)
            if (!line.merchant.empty() && line.merchant != card.issuer &&
                (!printsName(line.merchant, page) || table.isItem(line.merchant) ||
                 table.onlyPriced(line.merchant, true) || partOfName(line.merchant, card.issuer) ||
                 meansOfPaymentOnly(line.merchant) || readers(line.merchant) || place(line.merchant) ||
                 PrintedName::isAddress(line.merchant) || printedWordsOf(line.merchant, page) != line.merchant))
                line.merchant = card.issuer;
    }
    return card;
}

namespace {

// The runs of a title's words that name someone: what is left of it without the words that name a
// kind of document ("Invoice INV-2041", "Electricity bill", "Ticket de caisse"), a currency's code
// and its figures, each run as its words parted by blanks.
std::vector<std::string> nameRuns(const UText16& title) {
    const auto wordChar = [](UChar32 c) {
        const auto& marks = NameWords::apostrophes();
        return isLetterChar(c) || isNumberChar(c) || std::find(marks.begin(), marks.end(), c) != marks.end();
    };
    struct Word {
        int32_t start, end;
    };
    std::vector<Word> all;
    for (int32_t i = 0; i < title.length();) {
        if (!wordChar(title.char32At(i))) {
            i = title.moveIndex32(i, 1);
            continue;
        }
        Word word{i, i};
        while (word.end < title.length() && wordChar(title.char32At(word.end)))
            word.end = title.moveIndex32(word.end, 1);
        all.push_back(word);
        i = word.end;
    }
    std::vector<bool> kind(all.size(), false);
    for (std::size_t first = 0; first < all.size(); ++first)
        for (std::size_t last = all.size(); last-- > first;)
            if (PrintedType::printedKind(utf8(slice(title, all[first].start, all[last].end)))) {
                std::fill(kind.begin() + static_cast<std::ptrdiff_t>(first),
                          kind.begin() + static_cast<std::ptrdiff_t>(last) + 1, true);
                break;
            }
    std::vector<std::string> runs(1);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const UText16 word = slice(title, all[i].start, all[i].end);
        UText16 capitals = word;
        const bool code = capitals.toUpper() == word && HomeCurrency::knownCodes().contains(utf8(word));
        if (kind[i] || !hasLetter(word) || code) {
            if (!runs.back().empty()) runs.emplace_back();
            continue;
        }
        runs.back() += (runs.back().empty() ? "" : " ") + utf8(word);
    }
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

} // namespace

namespace {

// A line of an address the pages print: the text is a whole line of its own with a number among
// its words ("5 Cotham Hill", "Via Ghibellina 40"), under a name and right above a line the postcode
// marks as a place ("Bristol BS6 6JX", "50122 Firenze"). The page's own layout tells it, whatever
// the street's word; a page's first line is its sender's name ("Studio 54").
bool printedAsAddressLine(const std::string& text, std::string_view pages) {
    const std::vector<std::string> words = NameWords::nameWords(text);
    const bool numbered = std::ranges::any_of(words, [](const std::string& w) {
        return std::ranges::all_of(w, [](char c) { return c >= '0' && c <= '9'; });
    });
    if (!numbered || words.size() > 6) return false;
    const std::vector<std::string_view> lines = PrintedName::wordedLines(pages);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        if (NameWords::nameWords(lines[i]) == words && PrintedName::isAddress(lines[i + 1])) return true;
    return false;
}

} // namespace

DocumentCard PrintedPageChecks::checkTitle(DocumentCard card, const std::string& pages) {
    if (card.title.empty()) return card;
    // A small model titles a letter by the addressee's line: the subject says what it is.
    if (PrintedName::greetedReader(card.title, pages) ||
        (card.recipient && NameWords::nameWords(*card.recipient) == NameWords::nameWords(card.title))) {
        const std::string read = card.title;
        card.title = PrintedName::subjectLine(pages).value_or("");
        ReadingLog::write(LOG_NOTICE, "index", "title \"" + card.title + "\", not the reader's name \"" + read + "\"");
        if (card.title.empty()) return card;
    }
    const UText16 title = u16(card.title);
    bool words = false;
    for (const UText16& word : runsOf(title, [](UChar32 c) { return !isWhite(c); }))
        words = words || (hasLetter(word) && !PrintedName::namesNoOne(utf8(word)));
    bool printed = words && ProseCheck::saysMoreThanADay(title) && !PrintedName::isAddress(card.title) &&
                   !printedAsAddressLine(card.title, pages);
    // Its words stand on the pages, or it names a kind of document in words of its own
    // ("Electricity bill" of a Stromrechnung); a misread name ("Ihr Bank") is neither.
    const PageWords printedWords = pageWordsOf(pages);
    if (printed)
        printed = printsName(card.title, printedWords) || PrintedType::printedKind("# " + card.title).has_value();
    // Nor is a line of the goods ("Baguette tradition  1,30").
    if (printed) {
        const PrintedName::TableLines table(pages, card.items);
        printed = !table.isItem(card.title) && !table.onlyPriced(card.title, true) &&
                  !printedOnlyAsPlace(card.title, pages) && !printedOnlyOnLedgerLines(card.title, pages);
    }
    // A name beside the kind's words is printed whole, each of its words, and as a name: one
    // misread word makes another name ("Boucherie du Pont Neuf" of "Boulangerie du Pont Neuf"), and
    // words of a sentence are none ("the cardiology clinic").
    std::vector<std::string> names;
    for (const std::string& run : printed ? nameRuns(title) : std::vector<std::string>{})
        // The whole run written as a name, or a name of two words or more within words of a sentence.
        for (auto& [name, capitals] : PrintedName::namesWithin(run))
            if (name == run || capitals >= 2) names.push_back(std::move(name));
    for (const std::string& name : names) {
        std::string joined;
        bool every = true;
        for (const std::string& word : NameWords::nameWords(name)) {
            joined += word;
            every = every && printedWords.words.contains(word);
        }
        printed = (every || NameWords::runsTogether(joined, printedWords.tokens)) &&
                  !PrintedName::onlyInSmallLetters(name, pages);
        if (!printed) break;
    }
    if (printed) {
        const std::set<std::string> days = DayReading::printedEitherWay(pages);
        for (const std::string& day : DayReading::printed(card.title)) printed = printed && days.contains(day);
        // Its other figures, but a year, as the pages print them.
        static const Regex year(R"((?:19|20)\d\d)");
        std::optional<FigureCheck::Page> page;
        for (const UText16& run : ProseCheck::numberRuns(title)) {
            if (!printed || year.wholeMatch(run) || !DayReading::printed(utf8(run)).empty()) continue;
            if (!page) page.emplace(pages, false);
            printed = page->printsFigures(utf8(run));
        }
    }
    if (printed && registrationOnly(card.title)) printed = false;
    if (!printed) {
        ReadingLog::write(LOG_NOTICE, "index", "title \"" + card.title + "\" is no printed title");
        card.title.clear();
    }
    return card;
}

DocumentCard PrintedPageChecks::checkReference(DocumentCard card, const std::string& pages) {
    if (!card.reference) return card;
    const UText16 reference = lowered(trimmed(u16(*card.reference)));
    const auto names = [&](const std::optional<std::string>& name) {
        return name && lowered(trimmed(u16(*name))) == reference;
    };
    const bool words = !hasNumberChar(reference) && reference.indexOf(u' ') >= 0;
    // A label ("Receipt", "Total") or an address the page prints is no document's number either.
    const bool label =
        (hasLetter(reference) && PrintedName::namesNoOne(*card.reference)) || PrintedName::isAddress(*card.reference);
    if (reference.isEmpty() || words || label || names(card.issuer) || names(card.recipient) || names(card.author)) {
        card.reference.reset();
        return card;
    }
    // Nor is a day, which dates the document rather than numbering it ("02/03/2026"), or a table's
    // column heading ("Qtd").
    const bool day = onlyADay(reference) || onlyAnAmount(reference) ||
                     (hasLetter(reference) && !ProseCheck::saysMoreThanADay(reference) &&
                      !DayReading::printed(*card.reference).empty());
    if (day || (!hasNumberChar(reference) && printedOnlyAcrossHeadings(*card.reference, pages))) {
        card.reference.reset();
        return card;
    }
    // Nor is a restaurant table's or a till's seat number ("Table 12  Server: Priya"), where the pages
    // print the number only after such a word.
    if (printedOnlyAfterTableWord(*card.reference, pages)) {
        card.reference.reset();
        return card;
    }
    // Nor is a word of the goods ("Zeitung  3,20"), which has no digit of a number.
    if (!hasNumberChar(reference)) {
        const PrintedName::TableLines table(pages, card.items);
        if (table.isItem(*card.reference) || table.onlyPriced(*card.reference, true)) card.reference.reset();
    }
    return card;
}

// A payment's method is what the pages print: one whose words no page prints ("cash" on a slip that
// prints "Card payment 20.44") is the one means the pages print, in their words, or none where they
// print none or several.
std::vector<CardPayment> PrintedPageChecks::printedMethods(std::vector<CardPayment> payments,
                                                           const std::string& pages) {
    if (payments.empty()) return payments;
    const PageWords page = pageWordsOf(pages);
    const UText16 text = u16(pages);
    std::vector<std::string> printedMeans;
    for (const Regex* means : meansOfPayment())
        if (const std::optional<RegexMatch> found = means->first(text)) printedMeans.push_back(utf8(found->text(text)));
    for (CardPayment& payment : payments) {
        const std::vector<std::string> methodWords = nameWordsOf(payment.method);
        // A figure ("18,69") names no means of payment, printed or not.
        if (std::ranges::any_of(methodWords, [&](const std::string& word) {
                return icu::UnicodeString::fromUTF8(word).countChar32() >= 2 && hasLetter(u16(word)) &&
                       page.words.contains(word);
            }))
            continue;
        const std::string written = payment.method;
        payment.method = printedMeans.size() == 1 ? printedMeans.front() : std::string();
        ReadingLog::write(
            LOG_NOTICE, "index",
            "payment method \"" + written + "\" is printed on no page; " +
                (payment.method.empty() ? std::string("left out") : "\"" + payment.method + "\" as printed"));
    }
    return payments;
}

DocumentCard PrintedPageChecks::checkPaidLines(DocumentCard card, const std::string& pages, DocumentKind type) {
    // "Card payment 10.69" has no digits of the card: four digits stand as the end of a number the
    // pages print ("VISA **** 4417", "XXXXXXXXXXXX4417").
    const auto printsLastFour = [&](const std::string& digits) {
        for (std::size_t at = pages.find(digits); at != std::string::npos; at = pages.find(digits, at + 1)) {
            const std::size_t end = at + digits.size();
            if (end == pages.size() || !std::isdigit(static_cast<unsigned char>(pages[end]))) return true;
        }
        return false;
    };
    for (CardPayment& payment : card.payments)
        if (payment.lastFour && !printsLastFour(*payment.lastFour)) payment.lastFour.reset();
    card.payments = printedMethods(std::move(card.payments), pages);
    if (CardPrompt::statementTypes().contains(type)) return card;
    const std::set<std::string> printed = DayReading::printedEitherWay(pages);
    std::erase_if(card.transactions, [&](const CardTransaction& line) {
        const std::optional<CalendarDay> day = dayOf(line.date);
        return day && !printed.contains(day->iso());
    });
    return card;
}

DocumentCard PrintedPageChecks::checkCategory(DocumentCard card, const std::string& pages) {
    // A statement's money is its lines', each spent on its own thing: the statement has no
    // category ("Bank Fees" on a store card's statement that charged none).
    static constexpr DocumentKinds statements{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                              DocumentKind::accountStatement, DocumentKind::investmentStatement};
    if (card.category && statements.contains(card.type)) {
        ReadingLog::write(LOG_NOTICE, "index", "category " + *card.category + " of a statement; left out");
        card.category.reset();
    }
    if (card.category && !PrintedCategory::supported(*card.category, pages)) {
        ReadingLog::write(LOG_NOTICE, "index", "category " + *card.category + " is borne out by no page; left out");
        card.category.reset();
    }
    return card;
}

} // namespace qor
