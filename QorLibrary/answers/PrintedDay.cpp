#include "answers/PrintedDay.h"

#include "answers/NamingPassages.h"
#include "answers/PrintedTotal.h"
#include "answers/SpendingSentences.h"
#include "base/DayReading.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "store/ImportStore.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace qor::PrintedDay {

namespace {

using Words = std::set<std::string>;

bool anyOf(const std::vector<std::string>& words, const Words& among) {
    return std::ranges::any_of(words, [&](const std::string& word) { return among.contains(word); });
}

// "fällig", "Fälligkeit", "Fälligkeitsdatum".
bool isDueWord(const std::string& word) {
    static const Words due{"due", "deadline", "échéance", "exigible", "limite", "zahlungsziel"};
    return due.contains(word) || word.starts_with("fällig");
}

const Words& whenWords() {
    static const Words words{"when",    "date", "dated", "day",  "wann", "datum",
                             "datiert", "tag",  "quand", "jour", "daté", "datée"};
    return words;
}

const Words& payWords() {
    static const Words words{"pay",        "paid",  "zahlen", "bezahlen", "gezahlt", "bezahlt",
                             "überweisen", "payer", "payé",   "régler",   "réglé"};
    return words;
}

// "When is the Crestline payment due?": the payment is the document's.
const Words& paymentWords() {
    static const Words words{"payment", "zahlung", "paiement", "règlement", "prélèvement"};
    return words;
}

// Words that make paying an obligation ("must I pay", "bis wann", "faut-il payer"), and those that
// make it past ("when did I pay": the day of the receipt).
const Words& mustWords() {
    static const Words words{"must", "have", "need", "should", "by",   "muss", "müssen",
                             "soll", "bis",  "dois", "doit",   "faut", "avant"};
    return words;
}
const Words& pastWords() {
    static const Words words{"did", "was", "paid", "gezahlt", "bezahlt", "habe", "hab", "war", "ai", "payé", "réglé"};
    return words;
}

// Words that ask for the day a document was made or a purchase was, and those that only point.
const Words& otherAskingWords() {
    static const Words words{"which",    "welchem",   "welcher",     "welches",     "welche",  "buy",     "bought",
                             "purchase", "purchased", "issued",      "sent",        "written", "get",     "got",
                             "kaufen",   "gekauft",   "ausgestellt", "geschrieben", "acheté",  "acheter", "émis",
                             "émise",    "écrit",     "écrite",      "envoyé",      "envoyée"};
    return words;
}

// A line that prints a day as the day to pay by.
bool namesDue(const std::vector<std::string>& words) {
    static const Words due{"pay",    "payable",     "collected", "debit",  "zahlbar",     "abgebucht", "abbuchung",
                           "zahlen", "lastschrift", "payer",     "régler", "prélèvement", "prélevé"};
    return std::ranges::any_of(words, [](const std::string& word) { return isDueWord(word) || due.contains(word); });
}

// Words of a line whose day is a payment's, a balance's, a delivery's, a meter's, an appointment's
// or one until which something holds.
bool namesAnEvent(const std::vector<std::string>& words) {
    static const Words event{"payment",     "paid",     "received",   "paiement",     "reçu",   "zahlung",
                             "gutschrift",  "bezahlt",  "payé",       "balance",      "solde",  "saldo",
                             "kontostand",  "delivery", "prestation", "intervention", "meter",  "zählerstand",
                             "appointment", "termin",   "rendez",     "expires",      "expiry", "valid",
                             "gültig",      "renewal",  "renews"};
    return std::ranges::any_of(words, [](const std::string& word) {
        return event.contains(word) || word.starts_with("liefer") || word.starts_with("leistung");
    });
}

// A line whose day is another than the document's own: a period's, a payment's, a balance's, a
// delivery's or one from which something holds.
bool namesAnotherDay(const std::vector<std::string>& words) {
    static const Words span{"period", "période", "from",  "until", "since", "ab",
                            "seit",   "bis",     "jusqu", "dès",   "partir"};
    return namesDue(words) || namesAnEvent(words) || std::ranges::any_of(words, [](const std::string& word) {
               return span.contains(word) || word.find("zeitraum") != std::string::npos;
           });
}

// Longer than a line a page prints: a transcript's run of text, no line to quote.
constexpr std::size_t longestLine = 200;

} // namespace

std::optional<Asked> asked(const std::string& question, const std::vector<std::string>& issuerWords) {
    const std::vector<std::string> words = PrintedTotal::wordsOf(question);
    const auto asking = [](const std::string& word) {
        return isDueWord(word) || whenWords().contains(word) || payWords().contains(word) ||
               mustWords().contains(word) || pastWords().contains(word) || otherAskingWords().contains(word) ||
               paymentWords().contains(word);
    };
    if (!PrintedTotal::asksOnly(question, issuerWords, asking)) return std::nullopt;
    const bool when = anyOf(words, whenWords());
    if (std::ranges::any_of(words, isDueWord)) return Asked::due;
    const bool paying = anyOf(words, payWords()) || anyOf(words, paymentWords());
    if (paying && anyOf(words, pastWords())) return when ? std::optional(Asked::paid) : std::nullopt;
    if (paying && (when || anyOf(words, mustWords()))) return Asked::due;
    if (when) return Asked::dated;
    return std::nullopt;
}

std::optional<std::string> dayLine(const std::string& page, const std::string& day, Asked asked, bool statement) {
    const std::set<std::string> pageDays = DayReading::printedInPageOrder(page);
    if (!pageDays.contains(day)) return std::nullopt;
    for (const UText16& run : runsOf(u16(page), [](UChar32 c) { return c != '\n'; })) {
        const std::string line = utf8(run);
        std::set<std::string> days;
        for (const std::string& printed : DayReading::printedEitherWay(line))
            if (pageDays.contains(printed)) days.insert(printed);
        if (!days.contains(day)) continue;
        const std::vector<std::string> words = PrintedTotal::wordsOf(line);
        // A statement is dated the last day of the period it covers ("Relevé du 01/03 au 31/03").
        const bool periodEnd =
            statement && days.size() == 2 && *days.rbegin() == day && !namesDue(words) && !namesAnEvent(words);
        const bool fits =
            asked == Asked::due ? namesDue(words) : (days.size() == 1 && !namesAnotherDay(words)) || periodEnd;
        if (!fits) continue;
        std::string text = PrintedTotal::lineText(line);
        if (text.size() <= longestLine) return text;
    }
    return std::nullopt;
}

std::optional<std::string> printedDueDay(const std::vector<std::string>& pages) {
    std::optional<std::string> found;
    for (const std::string& page : pages) {
        const std::set<std::string> pageDays = DayReading::printedInPageOrder(page);
        for (const UText16& run : runsOf(u16(page), [](UChar32 c) { return c != '\n'; })) {
            const std::string line = utf8(run);
            std::set<std::string> days;
            for (const std::string& printed : DayReading::printedEitherWay(line))
                if (pageDays.contains(printed)) days.insert(printed);
            if (days.size() != 1 || !namesDue(PrintedTotal::wordsOf(line))) continue;
            if (found && *found != *days.begin()) return std::nullopt;
            found = *days.begin();
        }
    }
    return found;
}

bool gives(const std::string& answer, const std::string& day) {
    return DayReading::printedEitherWay(answer).contains(day);
}

namespace {

bool asksADay(const std::vector<std::string>& words) {
    return anyOf(words, whenWords()) || anyOf(words, payWords()) || std::ranges::any_of(words, isDueWord);
}

// The day asked of the document, by the words the question may name it with.
std::optional<Printed> printedDay(const std::string& question, const PrintedTotal::NamedDocument& document,
                                  const std::vector<std::string>& own, const QuestionDates::Day& today,
                                  ImportStore& store) {
    const std::optional<Asked> field = asked(question, own);
    if (!field) return std::nullopt;
    const std::optional<DocumentCard> card = store.cards().card(document.id);
    if (!card || !PrintedTotal::within(QuestionDates::filter(question, today), *card)) return std::nullopt;
    if (*field == Asked::paid && card->type != DocumentKind::receipt) return std::nullopt;
    const std::optional<CardDay>& asked = *field == Asked::due ? card->dueDate : card->date;
    const std::vector<std::string> pages = store.documents().pageTexts(document.id);
    // A card that lacks the day to pay by leaves the pages' own, where they print one.
    const std::optional<std::string> day = dayOf(asked)           ? std::optional(asked->text())
                                           : *field == Asked::due ? printedDueDay(pages)
                                                                  : std::nullopt;
    if (!day) return std::nullopt;
    const std::string& text = *day;
    static constexpr DocumentKinds statementKinds{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                                  DocumentKind::accountStatement, DocumentKind::investmentStatement};
    for (const std::string& page : pages) {
        const std::optional<std::string> line =
            dayLine(page, text, *field, *field == Asked::dated && statementKinds.contains(card->type));
        if (!line) continue;
        const auto shown = SpendingSentences::dayDate(text);
        if (!shown) return std::nullopt;
        Printed printed;
        printed.day = text;
        printed.answer.answer = PrintedTotal::documentPhrase(*card, document) +
                                (*field == Asked::due ? " is due on " : " is dated ") +
                                SpendingSentences::longDate(*shown) + ": \"" + *line + "\" [1].";
        printed.answer.citations = {PrintedTotal::pageCitation(document, *card, page)};
        printed.answer.matched = true;
        return printed;
    }
    return std::nullopt;
}

} // namespace

std::optional<Printed> answer(const std::string& question, const QuestionDates::Day& today, ImportStore& store,
                              PrintedTotal::NamedLookup& named) {
    // Naming a document reads every card: only for a question that asks a day at all.
    if (!asksADay(PrintedTotal::wordsOf(question))) return std::nullopt;
    const std::optional<PrintedTotal::NamedDocument>& found = named.in(store);
    if (!found) return std::nullopt;
    return printedDay(question, *found, PrintedTotal::ownWords(*found), today, store);
}

std::optional<Printed> citedAnswer(const std::string& question, const Citation& cited, const QuestionDates::Day& today,
                                   ImportStore& store) {
    const std::vector<std::string> words = PrintedTotal::wordsOf(question);
    if (!asksADay(words)) return std::nullopt;
    const std::optional<PrintedTotal::NamedDocument> bill = PrintedTotal::citedBill(cited, store);
    if (!bill) return std::nullopt;
    // Named by what it is for ("the electricity bill") or by a word its pages print ("the dentist
    // bill" of an invoice that names the treating dentist); "my bill" names none of the cited one.
    std::vector<std::string> naming;
    std::ranges::copy_if(words, std::back_inserter(naming), PrintedTotal::isServiceWord);
    std::string pages;
    for (const std::string& page : store.documents().pageTexts(bill->id)) pages += page + "\n";
    for (const std::string& thing : NamingPassages::thingWords(question))
        if (NamingPassages::printsAny(pages, {thing})) naming.push_back(thing);
    if (naming.empty()) return std::nullopt;
    std::vector<std::string> own = PrintedTotal::ownWords(*bill);
    own.insert(own.end(), naming.begin(), naming.end());
    return printedDay(question, *bill, own, today, store);
}

} // namespace qor::PrintedDay
