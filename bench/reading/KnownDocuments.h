#pragma once

// The quality benchmark's documents: receipts, invoices, bills, bank and card statements and
// letters in English, German and French, printed with a text layer, scanned or photographed, some
// of two pages, each with the values a careful reader takes from it, a search by meaning that
// shares no word with it, for some a search by its own words, and for most a question its pages
// answer with the texts a right answer holds.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor::bench {

struct KnownDocument {
    enum class Source { text, scan, photo };
    enum class Layout { lines, table, letterhead };
    using Lines = std::vector<std::string>;

    std::string file;     // set by knownDocuments()
    std::string language; // "en", "de" or "fr"
    std::string kind;     // the card's type
    std::string issuer;
    std::string date;    // yyyy-MM-dd
    std::string dueDate; // yyyy-MM-dd; empty where none is printed
    std::optional<std::int64_t> totalCents;
    std::string currency; // empty where no amount is printed
    Source source = Source::text;
    Layout layout = Layout::table;
    // Printed lines by page: "# " starts a heading, a tab parts a label from its figure.
    std::vector<Lines> pages;
    std::string query;     // by meaning: no search word of it is printed on the document
    std::string wordQuery; // by the document's own words; empty where none
    std::string question;  // empty where none is asked
    Lines answers;         // a right answer holds one of these
    // Questions of its dates (when it is due, what day it bears), each with the texts a right answer
    // holds; asked after the questions above and counted apart from them.
    std::vector<std::pair<std::string, Lines>> dayQuestions;
};

const char* sourceName(KnownDocument::Source source);

std::vector<KnownDocument> knownDocuments();

// US Letter pages: text with a text layer; or the same drawn into a grey picture at 200 dpi, a
// little skewed and speckled, as a scanner gives it; or photographed, a colour picture of the page
// turned on a desk under uneven light, a little blurred.
void writeDocument(const KnownDocument& document, std::size_t seed, const std::filesystem::path& to);

// The documents of each language, written as their issuers print them.
std::vector<KnownDocument> englishDocuments();
std::vector<KnownDocument> germanDocuments();
std::vector<KnownDocument> frenchDocuments();

// Printing figures and dates as a language does.
namespace printed {

KnownDocument document(const char* language, const char* kind, const char* issuer, const char* date,
                       const char* currency, KnownDocument::Source source, KnownDocument::Layout layout);

// 123456 as "1,234.56" (en), "1.234,56" (de) or "1 234,56" (fr); a minus before a negative one.
std::string amount(std::int64_t cents, const std::string& language);
// "2025-03-08" as "8 March 2025", "8. März 2025" or "8 mars 2025".
std::string longDate(const std::string& date, const std::string& language);
// "2025-03-08" as "08/03/2025" (day first), "03/08/2025" (the US's month first) or "08.03.2025" (de).
std::string dayFirst(const std::string& date);
std::string monthFirst(const std::string& date);
std::string dotted(const std::string& date);

struct Item {
    std::string label;
    std::int64_t cents;
};
// Each item as its label, a tab and its amount; returns their sum.
std::int64_t itemLines(KnownDocument::Lines& lines, const std::vector<Item>& items, const std::string& language);

} // namespace printed

} // namespace qor::bench
