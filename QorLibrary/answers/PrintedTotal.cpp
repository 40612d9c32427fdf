#include "answers/PrintedTotal.h"

#include "answers/AnswerField.h"
#include "answers/AnswerText.h"
#include "answers/NamingPassages.h"
#include "answers/SpendingSentences.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "base/SearchTerms.h"
#include "cards/ProseCheck.h"
#include "search/QuestionRouter.h"
#include "store/ImportStore.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <array>
#include <ranges>
#include <set>

namespace qor::PrintedTotal {

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    for (const UText16& run : runsOf(lowered(u16(text)), [](UChar32 c) { return u_isalnum(c) != 0; }))
        words.push_back(utf8(run));
    return words;
}

namespace {

bool ascii(const std::string& word) {
    return std::ranges::all_of(word, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string folded(const std::string& word) {
    std::string joined;
    for (const std::string& part : foldedWords(word)) joined += part;
    return joined;
}

} // namespace

bool sameWord(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // "Télécom" of a question is a reader's "telecom"; most words are plain letters, compared as they are.
    if (!ascii(a) || !ascii(b)) {
        const std::string foldedA = folded(a), foldedB = folded(b);
        if (foldedA != a || foldedB != b) return sameWord(foldedA, foldedB);
    }
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    return u16(shorter).countChar32() >= 5 && longer.starts_with(shorter) &&
           u16(longer).countChar32() - u16(shorter).countChar32() <= 2;
}

bool namedBy(const std::string& asked, const std::string& printed) {
    if (sameWord(asked, printed)) return true;
    const std::string& shorter = asked.size() < printed.size() ? asked : printed;
    const std::string& longer = asked.size() < printed.size() ? printed : asked;
    return u16(shorter).countChar32() >= 5 && (longer.starts_with(shorter) || longer.ends_with(shorter));
}

namespace {

bool anySame(const std::string& word, const std::vector<std::string>& words) {
    return std::ranges::any_of(words, [&](const std::string& other) { return sameWord(word, other); });
}

// A set of the words a text lists, parted by spaces.
std::set<std::string> listed(std::string_view spaced) {
    std::set<std::string> words;
    for (std::size_t at = 0; at < spaced.size();) {
        const std::size_t end = std::min(spaced.find(' ', at), spaced.size());
        if (end > at) words.emplace(spaced.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Words that ask for an amount a document comes to, in the languages of the library.
const std::set<std::string>& amountWords() {
    static const std::set<std::string> words =
        listed("much total amount owe owed due cost costs charge charged pay paid balance spend spent "
               "hoch viel betrag summe kostet kosten kostete gekostet verlangt verlangen verlangte berechnet zahlen "
               "gezahlt bezahlt nachzahlung rechnungsbetrag gesamtbetrag "
               "ausgegeben saldo kontostand combien montant coûte payer payé dois ttc solde dépensé "
               "cuánto cuánta cuesta cuestan costó importe pagar pagué pagado debo gasté gastado");
    return words;
}

// Small words of a question in English, German, French and Spanish, and words that ask and point.
const std::set<std::string>& smallWords() {
    static const std::set<std::string> words =
        listed("a an the is was were are what how did do does i my me we our on of at to for from in by this that it "
               "its must should will would have has had ask asks asking come comes came s new closing end "
               "wie was ist war sind der die das den dem des ein eine einen bei von vom für an am im in zu zum zur ich "
               "mein meine meiner meinen muss soll habe hat diese dieser diesen denn noch neuer neue neuen ende "
               "quel quelle est le la les l de du des d à au aux ai je j mon ma mes ce cette qu que il elle a t doit "
               "pour en nouveau fin chez "
               "qué cuál cuáles cuándo dónde quién cuántos cuántas es el los las del al un una mi mis su con por "
               "para fue");
    return words;
}

// A word for one document of a kind: "bill", "Rechnung" (and "Gasrechnung"), "facture".
const std::set<std::string>& kindWords() {
    static const std::set<std::string> words =
        listed("bill invoice receipt statement rechnung quittung beleg bon kassenbon abrechnung auszug kontoauszug "
               "facture ticket reçu relevé note quittance letter brief schreiben lettre courrier");
    return words;
}

bool isKindWord(const std::string& word) { return kindWords().contains(word) || kindOfThing(word); }

bool isMonthWord(const std::string& word) {
    static const std::set<std::string> months =
        listed("january february march april may june july august september october november december "
               "januar februar märz mai juni juli oktober dezember "
               "janvier février mars avril juin juillet août septembre octobre novembre décembre");
    return months.contains(word);
}

// The words of a label that name a total, and those that name a part of one.
bool namesTotal(const std::vector<std::string>& label) {
    static const std::set<std::string> partial =
        listed("subtotal sub vat tax tip previous opening brought last netto mwst ust vorher vormonat abzüglich alter "
               "ht tva précédent ancien acompte");
    // "Gesamtbetrag inkl. MwSt", "Total incl. VAT": the tax is in the total the line names.
    static const std::set<std::string> including = listed("incl including inc inkl inklusive einschl compris");
    static const std::set<std::string> whole =
        listed("total due payable owing balance nachzahlung zahlen fällig kontostand montant payer ttc solde saldo");
    for (std::size_t i = 0; i < label.size(); ++i) {
        const std::string& word = label[i];
        if (i > 0 && including.contains(label[i - 1])) continue;
        if (partial.contains(word) || word.starts_with("zwischen") || word.starts_with("sous") ||
            word.starts_with("abschl"))
            return false;
    }
    return std::ranges::any_of(label, [](const std::string& word) {
        return whole.contains(word) || word.find("betrag") != std::string::npos ||
               word.find("summe") != std::string::npos || word.starts_with("gesamt");
    });
}

std::string kindNoun(const DocumentKind& kind) {
    if (kind == DocumentKind::other) return "document";
    // "The medical from …" names nothing: a kind whose name is an adjective is a document of it.
    if (kind == DocumentKind::medical || kind == DocumentKind::legal) return std::string(kind.text()) + " document";
    std::string noun(kind.text());
    std::ranges::replace(noun, '_', ' ');
    return noun;
}

// Where the card holds no issuer, the name a page heads itself with: its first heading that is no
// page's number ("### Ashdown Plumbing & Heating"), else its first line of words.
std::string headingName(const std::string& page) {
    std::string first;
    for (const UText16& line : runsOf(u16(page), [](UChar32 c) { return c != '\n'; })) {
        const std::string text = AnswerText::trimmed(utf8(line));
        const std::size_t start = text.find_first_not_of('#');
        if (start == std::string::npos) continue;
        const std::string words = AnswerText::trimmed(text.substr(start));
        if (words.empty() || words.starts_with("Page ")) continue;
        if (start > 0) return words;
        if (first.empty() && !wordsOf(words).empty()) first = words;
    }
    return first;
}

// The end of a word that makes it a kind of document named by what it is for.
std::optional<std::string_view> kindEnd(const std::string& word) {
    if (kindWords().contains(word)) return std::nullopt;
    for (const std::string_view end : {"rechnung", "quittung"})
        if (word.size() > end.size() && word.ends_with(end)) return end;
    return std::nullopt;
}

} // namespace

bool kindOfThing(const std::string& word) { return kindEnd(word).has_value(); }

std::optional<std::string> thingOfKind(const std::string& word) {
    const std::optional<std::string_view> end = kindEnd(word);
    if (!end) return std::nullopt;
    std::string thing = word.substr(0, word.size() - end->size());
    if (u16(thing).countChar32() < 3) return std::nullopt;
    return thing;
}

bool namesNothing(const std::string& word) {
    return smallWords().contains(word) || isKindWord(word) || isMonthWord(word) ||
           std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

bool askingWord(const std::string& word) { return amountWords().contains(word) || namesNothing(word); }

bool asksOnly(const std::string& question, const std::vector<std::string>& issuerWords,
              const std::function<bool(const std::string&)>& asking) {
    return std::ranges::all_of(wordsOf(question), [&](const std::string& word) {
        const bool number = std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
        return asking(word) || number || smallWords().contains(word) || isKindWord(word) || isMonthWord(word) ||
               anySame(word, issuerWords);
    });
}

bool asksTotal(const std::string& question, const std::vector<std::string>& issuerWords) {
    const auto amount = [](const std::string& word) { return amountWords().contains(word); };
    return std::ranges::any_of(wordsOf(question), amount) && asksOnly(question, issuerWords, amount);
}

std::string lineText(const std::string& line) {
    std::string text;
    for (const UText16& piece :
         runsOf(u16(line), [](UChar32 c) { return c != '|' && c != '*' && c != '#' && c != '\t' && c != '_'; })) {
        const std::string part(AnswerText::trimmed(utf8(piece)));
        if (!part.empty()) text += (text.empty() ? "" : " ") + part;
    }
    return text;
}

std::string documentPhrase(const DocumentCard& card, const NamedDocument& document) {
    return "The " + kindNoun(card.type) + " from " + document.issuer;
}

Citation pageCitation(const NamedDocument& document, const DocumentCard& card, const std::string& page) {
    Citation citation;
    citation.number = 1;
    citation.documentID = document.id;
    citation.name = document.name;
    citation.text = page;
    citation.cents = card.totalCents;
    if (card.date) citation.date = card.date->text();
    return citation;
}

namespace {

// "2 412,00": thousands parted by a space, as French and other pages print them, joined up.
UText16 joinedGroups(const UText16& text) {
    static const Regex grouped("(?<=\\d)[ \\x{00A0}\\x{202F}](?=\\d{3}(?!\\d))");
    return grouped.replacingAll(text, UText16());
}

// Whether the run reads as the amount: "9,648.00", "122,85", and "3.909,15" as German pages print it.
bool readsAs(const UText16& run, std::int64_t cents) {
    const std::vector<std::int64_t> read = ProseCheck::spellings(run);
    return std::ranges::find(read, cents) != read.end() || AnswerField::printedAmounts(utf8(run)).contains(cents);
}

} // namespace

bool holdsAmount(const std::string& text, std::int64_t cents) {
    return std::ranges::any_of(ProseCheck::numberRuns(joinedGroups(u16(text))),
                               [&](const UText16& run) { return readsAs(run, cents); });
}

std::optional<std::string> totalLine(const std::string& page, std::int64_t cents) {
    std::optional<std::string> found;
    for (const UText16& line : runsOf(u16(page), [](UChar32 c) { return c != '\n'; })) {
        const UText16 joined = joinedGroups(line);
        for (const UText16& run : ProseCheck::numberRuns(joined)) {
            if (!readsAs(run, cents)) continue;
            if (!namesTotal(wordsOf(utf8(slice(joined, 0, joined.indexOf(run)))))) continue;
            found = lineText(utf8(line));
        }
    }
    return found;
}

namespace {

// Where no amount of the card is printed on a total line, the line of a page whose label names a
// total (by a word the question asks with, unless anyTotal) ("Nouveau solde au 31/03/2025 3 255,07" for "le nouveau
// solde"), when the pages print one such amount only: the line, its page and its amount in cents.
struct AskedLine {
    std::string line;
    std::size_t page = 0;
    std::int64_t cents = 0;
};
// The one amount of the lines that end in an amount in cents and whose label fits: the line, its
// page and the amount; none where such lines print two amounts.
std::optional<AskedLine> pricedLine(const std::vector<std::string>& pages,
                                    const std::function<bool(const std::vector<std::string>&)>& fits) {
    static const Regex cents("^\\d[\\d,.]*[.,]\\d{2}$");
    std::optional<AskedLine> found;
    for (std::size_t page = 0; page < pages.size(); ++page)
        for (const UText16& line : runsOf(u16(pages[page]), [](UChar32 c) { return c != '\n'; })) {
            const UText16 joined = joinedGroups(line);
            const std::vector<UText16> runs = ProseCheck::numberRuns(joined);
            if (runs.empty() || !cents.contains(runs.back())) continue;
            if (!fits(wordsOf(utf8(slice(joined, 0, joined.lastIndexOf(runs.back())))))) continue;
            std::int64_t value = 0;
            for (const char c : utf8(runs.back()))
                if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
            if (found && found->cents != value) return std::nullopt;
            found = AskedLine{lineText(utf8(line)), page, value};
        }
    return found;
}

std::optional<AskedLine> askedLine(const std::vector<std::string>& pages, const std::string& question, bool anyTotal) {
    std::vector<std::string> asking;
    for (const std::string& word : wordsOf(question))
        if (amountWords().contains(word)) asking.push_back(word);
    return pricedLine(pages, [&](const std::vector<std::string>& label) {
        return namesTotal(label) &&
               (anyTotal || std::ranges::any_of(label, [&](const std::string& word) { return anySame(word, asking); }));
    });
}

constexpr std::size_t mostHeadingsRead = 200;

// Words that ask for a whole with a part in it: "including service", "inklusive MwSt", "TTC".
const std::set<std::string>& includingWords() {
    static const std::set<std::string> words =
        listed("including incl inclusive inkl inklusive einschließlich einschliesslich compris ttc");
    return words;
}

} // namespace

// The one saved document whose issuer the question names by a word of its own ("Pixelgrove",
// "Talheim"); none where it names none or several.
std::optional<NamedDocument> named(const std::string& question, ImportStore& store) {
    std::vector<NamedDocument> documents;
    store.database().withConnection([&](const SQLConnection& c) {
        for (const auto& row :
             c.query("SELECT d.id, d.name, c.issuer FROM documents d JOIN cards c ON c.document_id = d.id "
                     "WHERE d.status = 'saved' AND d.duplicate_of IS NULL ORDER BY d.id"))
            documents.push_back(
                {row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].textValue().value_or(""), ""});
    });
    // A first page is read and decrypted for every question that needs it, so only the newest of
    // them are, however many the library holds, and each once.
    std::map<std::int64_t, std::string> firstPages;
    const auto firstPage = [&](std::int64_t id) -> const std::string& {
        auto [at, fresh] = firstPages.try_emplace(id);
        if (fresh)
            store.database().withConnection([&](const SQLConnection& c) {
                const SQLRows first =
                    c.query("SELECT text FROM pages WHERE document_id = ?1 ORDER BY page LIMIT 1", {id});
                if (!first.empty()) at->second = first[0][0].textValue().value_or("");
            });
        return at->second;
    };
    // A card without an issuer is named by its first page's heading.
    std::size_t headingsRead = 0;
    for (NamedDocument& document : std::views::reverse(documents))
        if (document.issuer.empty() && headingsRead++ < mostHeadingsRead)
            document.issuer = headingName(firstPage(document.id));
    const std::vector<std::string> asked = wordsOf(question);
    std::vector<const NamedDocument*> naming;
    std::vector<const NamedDocument*> wholly; // every word of their own named
    for (const NamedDocument& document : documents) {
        std::size_t own = 0, named = 0;
        for (const std::string& word : wordsOf(document.issuer)) {
            if (u16(word).countChar32() < 4 || QuestionRouter::nameNoiseWords().contains(word) ||
                amountWords().contains(word) || isKindWord(word))
                continue;
            ++own;
            if (anySame(word, asked)) ++named;
        }
        if (named) naming.push_back(&document);
        if (named && named == own) wholly.push_back(&document);
    }
    const auto headed = [&](const NamedDocument& document) {
        NamedDocument found = document;
        found.heading = headingName(firstPage(document.id));
        return found;
    };
    if (naming.size() == 1) return headed(*naming.front());
    // Of issuers that share a word ("Télécom Horizon", "Mutuelle Horizon"), the one the question
    // names whole.
    if (wholly.size() == 1) return headed(*wholly.front());
    if (!naming.empty()) return std::nullopt;
    // A card's issuer may be whom the document is sent to: where no issuer is named, the one page
    // among the newest first pages that prints every word the question names a thing by.
    const std::vector<std::string> names = NamingPassages::namingWords(question);
    if (names.empty()) return std::nullopt;
    std::optional<NamedDocument> printing;
    std::size_t firstPagesRead = 0;
    for (NamedDocument& document : std::views::reverse(documents)) {
        if (firstPagesRead++ == mostHeadingsRead) break;
        const std::string& page = firstPage(document.id);
        const std::vector<std::string> words = wordsOf(page);
        if (!std::ranges::all_of(names, [&](const std::string& name) { return anySame(name, words); })) continue;
        if (printing) return std::nullopt;
        printing = NamedDocument{document.id, document.name, headingName(page), headingName(page)};
    }
    return printing;
}

std::vector<std::string> ownWords(const NamedDocument& document) {
    std::vector<std::string> words = wordsOf(document.issuer);
    for (std::string& word : wordsOf(document.heading)) words.push_back(std::move(word));
    return words;
}

const std::optional<NamedDocument>& NamedLookup::in(ImportStore& store) {
    if (!found_) found_ = named(question_, store);
    return *found_;
}

bool within(const DateFilter& period, const DocumentCard& card) {
    if (period.isEmpty()) return true;
    // "Evergreen Gas by 3 December" names the bill by the day it is due.
    return std::ranges::any_of(std::array{&card.date, &card.dueDate}, [&](const std::optional<CardDay>* date) {
        const std::optional<std::string> day = textOf(*date);
        if (!day || !dayOf(*date)) return false;
        if ((period.from && *day < *period.from) || (period.to && *day > *period.to)) return false;
        return period.years.empty() ||
               std::ranges::find(period.years, std::stoi(day->substr(0, 4))) != period.years.end();
    });
}

bool isServiceWord(const std::string& word) {
    static const std::set<std::string> words =
        listed("phone telephone mobile cell internet broadband electricity electric energy gas water heating rent "
               "insurance utility utilities subscription telefon handy mobilfunk strom energie wasser heizung miete "
               "versicherung abo abonnement téléphone portable électricité énergie gaz eau chauffage loyer assurance");
    return words.contains(word);
}

namespace {

bool asksAnAmount(const std::string& question) {
    return std::ranges::any_of(wordsOf(question), [](const std::string& word) { return amountWords().contains(word); });
}

// The card's total, or its closing balance, where its page prints it on a line that names a total,
// else the page's one line that names a total by a word the question asks with.
// "The receipt from …, dated …, shows "TOTAL 9,80" [1].", citing the page.
ComposedAnswer shownLine(const DocumentCard& card, const NamedDocument& document, const std::string& line,
                         const std::string& page, std::int64_t cents) {
    std::string dated;
    if (card.date)
        if (const auto day = SpendingSentences::dayDate(card.date->text()))
            dated = ", dated " + SpendingSentences::longDate(*day) + ",";
    ComposedAnswer composed;
    composed.answer = documentPhrase(card, document) + dated + " shows \"" + line + "\" [1].";
    composed.citations = {pageCitation(document, card, page)};
    composed.value = cents;
    composed.matched = true;
    return composed;
}

std::optional<ComposedAnswer> totalAnswer(const std::string& question, const NamedDocument& document,
                                          const QuestionDates::Day& today, ImportStore& store) {
    const std::optional<DocumentCard> card = store.cards().card(document.id);
    // A period the question names is for the routes that filter by it, unless it holds the one
    // document named: "my Kingsbridge statement for May" is May's.
    if (!card || !within(QuestionDates::filter(question, today), *card)) return std::nullopt;
    // A statement's balance is its closing one where the card keeps it; asked for a balance, that
    // before the total.
    std::vector<std::int64_t> amounts;
    if (card->totalCents) amounts.push_back(*card->totalCents);
    if (card->statement && card->statement->closingCents) {
        const bool balance = std::ranges::any_of(wordsOf(question), [](const std::string& word) {
            return listed("balance saldo kontostand solde").contains(word);
        });
        amounts.insert(balance ? amounts.begin() : amounts.end(), *card->statement->closingCents);
    }
    const std::vector<std::string> pages = store.documents().pageTexts(document.id);
    const auto shown = [&](const std::string& line, const std::string& page, std::int64_t cents) {
        return shownLine(*card, document, line, page, cents);
    };
    for (const std::int64_t cents : amounts) {
        if (cents <= 0) continue;
        for (const std::string& page : pages)
            if (const std::optional<std::string> line = totalLine(page, cents)) return shown(*line, page, cents);
    }
    if (const std::optional<AskedLine> asked = askedLine(pages, question, false))
        return shown(asked->line, pages[asked->page], asked->cents);
    // A card that holds no amount leaves the page's one total to answer for the total asked.
    if (amounts.empty())
        if (const std::optional<AskedLine> total = askedLine(pages, question, true))
            return shown(total->line, pages[total->page], total->cents);
    return std::nullopt;
}

} // namespace

std::optional<ComposedAnswer> answer(const std::string& question, const QuestionDates::Day& today, ImportStore& store,
                                     NamedLookup& named) {
    if (!asksAnAmount(question)) return std::nullopt;
    const std::optional<NamedDocument>& found = named.in(store);
    if (!found || !asksTotal(question, ownWords(*found))) return std::nullopt;
    return totalAnswer(question, *found, today, store);
}

std::optional<ComposedAnswer> lineAnswer(const std::string& question, const QuestionDates::Day& today,
                                         ImportStore& store, NamedLookup& named) {
    // "… cost including service" asks the total the service is part of.
    // Nor is a day or a total asked by it: "When is the payment due?", "the total after the discount".
    static const std::set<std::string> days = listed("when wann quand date datum day tag jour until bis");
    const std::vector<std::string> asked = wordsOf(question);
    if (!asksAnAmount(question) || namesTotal(asked) || std::ranges::any_of(asked, [](const std::string& word) {
            return includingWords().contains(word) || days.contains(word);
        }))
        return std::nullopt;
    const std::optional<NamedDocument>& found = named.in(store);
    if (!found || asksTotal(question, ownWords(*found))) return std::nullopt;
    // The words the question names the thing by: none that asks, points or names the document or
    // its account ("auf das Konto bei der Volksbank").
    static const std::set<std::string> account = listed("account konto compte");
    const std::vector<std::string> own = ownWords(*found);
    std::vector<std::string> things;
    for (const std::string& word : asked)
        if (u16(word).countChar32() >= 4 && !askingWord(word) && !anySame(word, own) &&
            !QuestionRouter::nameNoiseWords().contains(word) && !account.contains(word))
            things.push_back(word);
    if (things.empty()) return std::nullopt;
    const std::optional<DocumentCard> card = store.cards().card(found->id);
    if (!card || !within(QuestionDates::filter(question, today), *card)) return std::nullopt;
    const std::vector<std::string> pages = store.documents().pageTexts(found->id);
    // A total's line is the total's to answer for; a part's names the thing among its own words.
    const std::optional<AskedLine> line = pricedLine(pages, [&](const std::vector<std::string>& label) {
        return !namesTotal(label) && std::ranges::any_of(label, [&](const std::string& word) {
            return std::ranges::any_of(things, [&](const std::string& thing) { return namedBy(thing, word); });
        });
    });
    if (!line) return std::nullopt;
    return shownLine(*card, *found, line->line, pages[line->page], line->cents);
}

std::optional<ComposedAnswer> includingAnswer(const std::string& question, const ComposedAnswer& answered,
                                              ImportStore& store) {
    const std::vector<std::string> asked = wordsOf(question);
    const auto at =
        std::ranges::find_if(asked, [](const std::string& word) { return includingWords().contains(word); });
    // What was paid at a place ("at the pharmacy", "beim Bäcker") is the purchase there.
    static const std::set<std::string> placeWords = listed("at bei beim chez");
    const auto place = std::ranges::find_if(asked, [](const std::string& word) { return placeWords.contains(word); });
    const bool including = at != asked.end();
    if ((!including && place == asked.end()) || !asksAnAmount(question) || answered.citations.empty())
        return std::nullopt;
    const std::int64_t id = answered.citations.front().documentID;
    if (!std::ranges::all_of(answered.citations, [&](const Citation& c) { return c.documentID == id; }))
        return std::nullopt;
    const std::optional<DocumentCard> card = store.cards().card(id);
    if (!card || !card->totalCents || *card->totalCents <= 0 || holdsAmount(answered.answer, *card->totalCents))
        return std::nullopt;
    const std::vector<std::string> pages = store.documents().pageTexts(id);
    // The thing asked before "including" is the whole purchase where no priced line names it: "the
    // meal", not "the delivery". Before a place, any thing asked is a part of what was bought there.
    const std::vector<std::string> issuer = wordsOf(card->issuer);
    std::vector<std::string> things;
    for (auto word = asked.begin(); word != (including ? at : place); ++word)
        if (u16(*word).countChar32() >= 4 && !askingWord(*word) && !anySame(*word, issuer) &&
            !QuestionRouter::nameNoiseWords().contains(*word))
            things.push_back(*word);
    // The ledger's exact sum at a business stands, and a statement's lines are no purchase of its own.
    if (!including && (!things.empty() || answered.value || !citedBill(answered.citations.front(), store)))
        return std::nullopt;
    const bool part =
        pricedLine(pages, [&](const std::vector<std::string>& label) {
            return std::ranges::any_of(label, [&](const std::string& word) {
                return std::ranges::any_of(things, [&](const std::string& thing) { return namedBy(thing, word); });
            });
        }).has_value();
    if (part) return std::nullopt;
    for (std::size_t page = 0; page < pages.size(); ++page)
        if (const std::optional<std::string> line = totalLine(pages[page], *card->totalCents)) {
            const NamedDocument document{id, answered.citations.front().name, card->issuer, ""};
            return shownLine(*card, document, *line, pages[page], *card->totalCents);
        }
    return std::nullopt;
}

std::optional<ComposedAnswer> citedAnswer(const std::string& question, const Citation& cited,
                                          const QuestionDates::Day& today, ImportStore& store) {
    const auto amount = [](const std::string& word) { return amountWords().contains(word); };
    if (!asksAnAmount(question) ||
        !asksOnly(question, {}, [&](const std::string& word) { return amount(word) || isServiceWord(word); }))
        return std::nullopt;
    const std::optional<NamedDocument> document = citedBill(cited, store);
    if (!document) return std::nullopt;
    return totalAnswer(question, *document, today, store);
}

std::optional<NamedDocument> citedBill(const Citation& cited, ImportStore& store) {
    // A statement's balance or a payslip's pay is no bill's amount, whatever it lists.
    static constexpr DocumentKinds bills{DocumentKind::receipt, DocumentKind::invoice, DocumentKind::utilityBill,
                                         DocumentKind::insurance, DocumentKind::medical};
    const std::optional<DocumentCard> card = store.cards().card(cited.documentID);
    if (!card || !bills.contains(card->type) || card->statement) return std::nullopt;
    NamedDocument document{cited.documentID, cited.name, card->issuer, ""};
    if (document.issuer.empty()) {
        const std::vector<std::string> pages = store.documents().pageTexts(cited.documentID);
        if (!pages.empty()) document.issuer = headingName(pages.front());
    }
    return document;
}

} // namespace qor::PrintedTotal
