#pragma once

// A name a model read, held to the page's own text: the whole name the page prints where it prints
// the model's only inside a longer one ("Energy" on a page headed "Northgrid Energy"), and the words
// that mark an organisation's name in many languages, so that a company is never filed as a person.

#include "cards/DocumentCard.h"
#include "people/DocumentPeople.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

namespace qor::PrintedName {

// Some word of the name is one only an organisation's name carries: a trade ("Energy", "Clinic",
// "Bank", "Versicherung") or a company form ("Ltd", "GmbH", "AB", "Oy"); a form counts only beside
// another word.
bool namesOrganization(std::string_view name);
// A word written small within a name, a particle or a joining word ("de", "von", "of", "und").
bool smallWord(const std::string& word);
// Every word is such a word or a joining word ("Energy", "The Bank").
bool onlyOrganizationWords(std::string_view name);
// Every word with a letter is one of those, a label, a greeting or a month ("Energy", "Due Date",
// "Dear", "TVA 20 %", "20 August 2025"), or no word has a letter ("1"): no one's name.
bool namesNoOne(std::string_view name);
// A house number and a street ("Hafenstraße 1", "12 Kirkgate Road"): a place, never who sent a
// document or its reader.
bool isAddress(std::string_view name);
// The pages print the name where a document puts its reader: after a word for them ("Cardholder:
// Elena Ruiz", "Account holder", "Kunde", "Client :", "Billed to") or alone at a line's start with
// their address after it, on that line or the next ("Dana Whitlow\n42 Maple Lane"), never in a
// heading. Labelled only, it counts only a name after such a word: a sender's own name and
// address head its page alike.
bool readerOnPage(std::string_view name, std::string_view pages, bool labelledOnly = false);
// The pages' lines that hold a word of a name, in order; pages part at form feeds as lines do.
std::vector<std::string_view> wordedLines(std::string_view pages);
// A name as a person writes theirs: two to four words with capitals and no digits, joined by
// nothing a firm puts between its founders ("&", "+"), none of them a word that names a business
// ("Studio", "Management", "Partners"). Where the page puts its reader, such a name is a person.
bool personal(std::string_view name);
// Whether the name begins with a courtesy title, as a letter addresses its reader: "Frau Aydin",
// "Mme Inès Dubois", "Mr Osei", "Sra. Ortega".
bool titled(std::string_view name);
// Titled as a letter addresses its reader; "Dr" heads a sender's name as well ("Dr Morel").
bool addressedByTitle(std::string_view name);
// The text speaks to the reader: it begins with a word for the reader's own ("Ihr Beitrag",
// "Your policy", "Votre contrat", "Su factura", "Il vostro ordine") or is marked as the subject
// ("Betreff:", "Subject:", "Re:", "Objet :"). Such a line names what a letter is about, never who
// sent it.
bool addressesReader(std::string_view text);
// Every line of the pages that prints the name's words is a subject line, or a line above the
// letter's greeting that speaks to the reader: the name is words of the subject, no sender's.
bool onlyOnSubjectLines(std::string_view name, std::string_view pages);
// The subject a letter's first page prints above its greeting: the text after a subject mark, or a
// line that speaks to the reader; none on a page without one.
std::optional<std::string> subjectLine(std::string_view page);
// The name is the one a letter addresses its reader by: titled ("Frau Aydin", "Mme Inès Dubois"),
// or a person's name whose last word the greeting names ("Sehr geehrte Frau Aydin,", "Madame
// Dubois,", "Dear Ms Patel,").
bool greetedReader(std::string_view name, std::string_view pages);
// The name has two words or more, and every place the pages print them in a row, they print
// them without a capital, within a sentence ("call the cardiology clinic"): words, not a name.
bool onlyInSmallLetters(std::string_view name, std::string_view pages);
// Every word with a letter begins with a capital, but the particles and joining words within a
// name ("Boucherie du Pont Neuf", "Bank of the West"), which end none ("Im Auftrag von"): written
// as a name, not as words of a sentence ("Receipt for two coffees").
bool writtenAsName(std::string_view name);
// The runs of words of the text written as a name, each with its count of capitalised words:
// "Cardiology Clinic" (2) of "Appointment with the Cardiology Clinic", beside "Appointment" (1).
std::vector<std::pair<std::string, int>> namesWithin(std::string_view text);
// Every line of the pages that prints the name's words prints them alone before its colon
// ("Work: replaced the faucet", "Due date: 5 March"): a label of the page, no one's name.
bool onlyALabel(std::string_view name, std::string_view pages);
// A line of the page of its own that ends in a paper's word ("Motor Insurance Renewal Notice",
// "Planning Permission Decision"): the paper's title, naming what it is, not who sent it.
bool printedAsTitle(std::string_view name, std::string_view text);

// A word of a line: where it stands, its comparison words and whether it begins with a capital.
struct Token {
    int32_t start = 0;
    int32_t end = 0;
    std::vector<std::string> words;
    bool capital = false;
};

// The pages' lines cut into words once, for the names of one document.
class Page {
public:
    explicit Page(std::string_view pages);
    ~Page();

    // The name as the page prints it whole. Where a line prints the name's words in order, each
    // with a capital, as a name of their own, the name itself; where the lines print them only
    // inside longer names (runs of capitalised words on one line, joined by particles, and for an
    // organisation by "&" and "of"), the longer name printed most often, the first of equals; a
    // name that names no one takes a longer name wherever there is one. None when no line prints
    // the name's words so.
    std::optional<std::string> whole(std::string_view name, EntityKind kind) const;

private:
    struct Line {
        icu::UnicodeString text;
        std::vector<Token> tokens;
    };
    std::vector<Line> lines_;
};

// One name held to pages read for it alone.
std::optional<std::string> whole(std::string_view name, std::string_view pages, EntityKind kind);

// The goods and charges of a document: its card's items, and the lines of its pages that print an
// amount, each as its comparison words that hold a letter.
class TableLines {
public:
    TableLines(std::string_view pages, const std::vector<CardItem>& items);

    // The name is one of the items, or most of one.
    bool isItem(std::string_view name) const;
    // Every line that prints the name's words in order prints an amount beside them, and some line
    // does; with `mostOfTheLine` the name is also at least half of each such line's words.
    bool onlyPriced(std::string_view name, bool mostOfTheLine) const;
    // The same, but a line where the name follows a word of payment ("Transfer to Lee Park") names
    // who was paid.
    bool onlyPricedUnpaid(std::string_view name) const;

private:
    struct Line {
        std::vector<std::string> words;
        bool priced = false;
    };
    bool onlyPriced(std::string_view name, bool mostOfTheLine, bool paidCounts) const;
    std::vector<std::vector<std::string>> items_;
    std::vector<Line> lines_;
};

} // namespace qor::PrintedName
