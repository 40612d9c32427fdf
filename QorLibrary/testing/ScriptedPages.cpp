/*
 * Makes the replies of a language model, an embedder and a reranker from the text of each request
 * by fixed rules, with no model behind them. generate finds the document, the question and any
 * tool results in the messages, and pageOf reads the document into a Page of dates, amounts and
 * names. Without a schema the reply is prose: Markdown of the document, or a cited line or report
 * from numbered excerpts. With a schema, fillWith walks it and fills the properties it knows by
 * name, leaving the rest as plain as the schema allows. Nothing is kept between calls except
 * constant tables and patterns.
 */
#include "ScriptedPages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <regex>
#include <set>

namespace qor::ScriptedPages {

namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// Works byte by byte through unsigned char, because std::tolower is undefined for negative char
// values other than EOF.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only the text is lowered, so the word must be given in lower case. The match is on any part of
// the text, not on whole words: "pay" is found in "Payment".
bool has(const std::string& text, const std::string& word) { return lower(text).find(word) != std::string::npos; }

// Strips spaces, tabs and carriage returns, so lines with Windows endings come out the same. Once
// a first kept character is found, the search for the last one can't fail.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    std::string word;
    // The added space closes the last word, which would otherwise be lost at the end of the text.
    for (const char c : text + " ") {
        // Bytes from 0x80 up belong to UTF-8 letters and signs outside ASCII and count as part of
        // a word, so an accented letter doesn't split it. "Total: $12.50" gives "total", "12" and
        // "50".
        if (std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80)) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            found.push_back(word);
            word.clear();
        }
    }
    return found;
}

// ---- the document's own text ----

struct Amount {
    // The amount as the document shows it, with its currency sign and commas; summaries and key
    // numbers quote this, while sums use the value.
    std::string printed;
    double value = 0;
    // The index into Page::lines, which lets pageOf go back to the wording around the amount.
    // Callers that only ask whether a line has figures pass 0.
    std::size_t line = 0;
};

// What pageOf could read from one document. An optional field is empty when the text gave nothing
// for it, and the schema's fields then turn it into null or leave it to the plain value.
struct Page {
    std::vector<std::string> lines;
    std::string text;
    std::string issuer;
    std::string type;
    std::optional<std::string> recipient, reference, date, due, currency;
    std::optional<Amount> total;
    // In the order of the lines, and within a line from left to right; pageOf relies on this when
    // it chooses the total.
    std::vector<Amount> amounts;
    std::vector<std::string> printedDates;
    // The recipient comes first when there is one, then the lines that hold just a titled name.
    std::vector<std::string> people;
    std::optional<std::string> cardLastFour;
};

// The position gives the month number less one. The names are in lower case because dayIn compares
// them with lowered text and bestLine with the output of words.
const char* const months[] = {"january", "february", "march",     "april",   "may",      "june",
                              "july",    "august",   "september", "october", "november", "december"};

std::string isoDay(int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// The first day a line prints, as "yyyy-MM-dd": 2025-11-20, 11/20/2025, November 20, 2025 or 20 Nov 2025.
std::optional<std::string> dayIn(const std::string& line, std::string* printed = nullptr) {
    static const std::regex iso(R"((\d{4})-(\d{2})-(\d{2}))");
    static const std::regex us(R"((\d{1,2})/(\d{1,2})/(\d{4}))");
    static const std::regex written(R"(([A-Za-z]{3,9})\.? (\d{1,2}),? (\d{4}))");
    static const std::regex european(R"((\d{1,2}) ([A-Za-z]{3,9})\.? (\d{4}))");
    std::smatch m;
    // Gives 1 to 12, or 0 for a word that starts no month's name. Three letters are enough: "Nov"
    // and "Sept" give 11 and 9. The 0 lets a line such as "Suite 12 2025" pass on to the next
    // pattern.
    const auto month = [](const std::string& name) {
        for (int i = 0; i < 12; ++i)
            if (lower(name).size() >= 3 && std::string(months[i]).starts_with(lower(name))) return i + 1;
        return 0;
    };
    // Checks the ranges only, so February 31 passes. The printed form is set just when the day is
    // accepted, and it is read from the last match, so take must run right after its own search.
    const auto take = [&](int year, int mon, int day) -> std::optional<std::string> {
        if (mon < 1 || mon > 12 || day < 1 || day > 31) return std::nullopt;
        if (printed) *printed = m.str(0);
        return isoDay(year, mon, day);
    };
    // The patterns are tried in a fixed order and the first that matches decides, even when take
    // then refuses the numbers: 20/11/2025 is read month first, 20 is no month, and the line has
    // no day.
    if (std::regex_search(line, m, iso)) return take(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
    if (std::regex_search(line, m, us)) return take(std::stoi(m[3]), std::stoi(m[1]), std::stoi(m[2]));
    if (std::regex_search(line, m, written) && month(m[1])) return take(std::stoi(m[3]), month(m[1]), std::stoi(m[2]));
    if (std::regex_search(line, m, european) && month(m[2])) return take(std::stoi(m[3]), month(m[2]), std::stoi(m[1]));
    return std::nullopt;
}

std::vector<Amount> amountsIn(const std::string& line, std::size_t index) {
    // Two decimals are required, which keeps years, counts and reference numbers out. Thousands
    // need commas in groups of three.
    static const std::regex money(R"((?:[$€£]\s?)?-?\d{1,3}(?:,\d{3})*\.\d{2}\b)");
    std::vector<Amount> found;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), money); it != std::sregex_iterator(); ++it) {
        const std::string printed = it->str();
        // The sign and the commas go before the number is parsed: "$1,234.50" becomes "1234.50"
        // and then 1234.5. The decimal point and a minus stay.
        std::string digits;
        for (const char c : printed)
            if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') digits += c;
        found.push_back({printed, std::stod(digits), index});
    }
    return found;
}

// "Bill to: Dana Whitfield" gives the label and the value.
std::optional<std::pair<std::string, std::string>> labelled(const std::string& line) {
    // A label must be 1 to 40 bytes long, so a colon far into a sentence doesn't make a label. The
    // label comes back in lower case, ready for the set of recipient labels, while the value keeps
    // its case.
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 40) return std::nullopt;
    const std::string value = trimmed(line.substr(colon + 1));
    if (value.empty()) return std::nullopt;
    return std::make_pair(lower(trimmed(line.substr(0, colon))), value);
}

// The first rule that fits wins, so the order matters: an invoice that also says "amount paid" is
// a receipt, and a water bill that says "invoice" is an invoice.
std::string typeOf(const std::string& text) {
    if (has(text, "receipt") || has(text, "total paid") || has(text, "amount paid")) return "receipt";
    if (has(text, "invoice")) return "invoice";
    if ((has(text, "electric") || has(text, "utility") || has(text, "water") || has(text, "power") ||
         has(text, "internet")) &&
        has(text, "bill"))
        return "utility_bill";
    if (has(text, "bank statement") || has(text, "account statement") || has(text, "statement period"))
        return "bank_statement";
    if (has(text, "estimate") || has(text, "quote")) return "quote";
    if (has(text, "dear ")) return "letter";
    return "other";
}

Page pageOf(const std::string& text) {
    Page page;
    page.text = text;
    std::size_t start = 0;
    while (start <= text.size()) {
        // At the last line find gives npos, which is cut to the text's size; start then becomes
        // size + 1 and ends the loop. An empty text passes once and adds no line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        // Markdown marks of the retrieval text go; the page headings the reader adds are no lines.
        // A heading is the retrieval text's title, not a line of the document.
        if (line.starts_with("#")) continue;
        // Trimming after each mark removes nested ones as well: "> - Total" becomes "Total".
        while (!line.empty() && (line[0] == '-' || line[0] == '*' || line[0] == '|' || line[0] == '>'))
            line = trimmed(line.substr(1));
        line.erase(std::remove(line.begin(), line.end(), '*'), line.end());
        if (line.empty() || (line.starts_with("Page ") && line.size() < 10)) continue;
        page.lines.push_back(line);
    }
    // The people's prompt names the card's issuer above the document.
    if (!page.lines.empty() && page.lines.front().starts_with("Issuer: ")) {
        page.issuer = trimmed(page.lines.front().substr(8));
        // The issuer line is taken out so that the rest of the lines are the document's alone.
        // Without such a line the document's first line serves as issuer and stays among the
        // lines.
        page.lines.erase(page.lines.begin());
    } else if (!page.lines.empty()) {
        page.issuer = page.lines.front();
    }
    page.type = typeOf(text);
    static const std::set<std::string> recipientLabels{"bill to", "patient",  "received from",  "customer",
                                                       "sold to", "name",     "account holder", "to",
                                                       "insured", "employee", "billed to"};
    static const std::regex titled(R"(^(Dr|Mr|Mrs|Ms|Mx)\. [A-Z][a-z]+(?: [A-Z][a-z]+)+$)");
    static const std::regex reference(
        R"((?:invoice|receipt|order|account number|reference|no\.|#)\s*:?\s*#?\s*([A-Z0-9][A-Z0-9-]{2,}))",
        std::regex::icase);
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
        const std::string& line = page.lines[i];
        for (const Amount& amount : amountsIn(line, i)) page.amounts.push_back(amount);
        std::string printed;
        if (const auto day = dayIn(line, &printed)) {
            // Each line gives at most one day. A line with "due" can set only the due day, so a
            // due day printed above the issue day isn't taken for the document's date; in both
            // cases the first one found stays.
            page.printedDates.push_back(printed);
            if (has(line, "due")) {
                if (!page.due) page.due = day;
            } else if (!page.date) {
                page.date = day;
            }
        }
        // A label such as "to" can also stand before the end of a period or a sum, so a value with
        // a day or an amount in it is refused as a name: "To: 11/30/2025" gives no recipient.
        if (const auto pair = labelled(line); pair && recipientLabels.contains(pair->first) && !page.recipient &&
                                              !dayIn(pair->second) && amountsIn(pair->second, i).empty())
            page.recipient = pair->second;
        std::smatch m;
        // The first line is left out. The digit test is needed because the pattern ignores case
        // and would take the word after "invoice" in "Invoice date"; the day test keeps out dates.
        // "Invoice #A-1042" gives "A-1042".
        if (!page.reference && i > 0 && std::regex_search(line, m, reference) &&
            std::any_of(m.str(1).begin(), m.str(1).end(), [](char c) { return std::isdigit(c); }) && !dayIn(m.str(1)))
            page.reference = m.str(1);
        if (std::regex_match(line, titled)) page.people.push_back(line);
        static const std::regex lastFour(R"((?:ending|ending in|last four|x{2,}|\*{2,})\s*(\d{4})\b)",
                                         std::regex::icase);
        if (!page.cardLastFour && std::regex_search(line, m, lastFour)) page.cardLastFour = m.str(1);
    }
    if (page.recipient) page.people.insert(page.people.begin(), *page.recipient);
    // Runs after all lines are read. The first amount on a total line is taken, and later total
    // lines replace it only when they speak of what is due or paid: "Total 100.00" followed by
    // "Amount due 60.00" gives 60.00.
    for (const Amount& amount : page.amounts) {
        const std::string& line = page.lines[amount.line];
        const bool totalLine = has(line, "total") || has(line, "amount due") || has(line, "balance due") ||
                               has(line, "amount paid") || has(line, "please pay");
        if (totalLine && (!page.total || has(line, "due") || has(line, "paid"))) page.total = amount;
    }
    // With no total line, the largest amount stands in for it. A page without amounts keeps no
    // total.
    if (!page.total && !page.amounts.empty())
        page.total = *std::max_element(page.amounts.begin(), page.amounts.end(),
                                       [](const Amount& a, const Amount& b) { return a.value < b.value; });
    // A receipt is for something already paid, so it carries no due day even when a line mentions
    // one.
    if (page.type == "receipt") page.due.reset();
    // The euro and pound signs are looked for as UTF-8 bytes. The euro is tested first and the
    // dollar last, and one sign anywhere in the text decides for the whole page.
    if (text.find("\xE2\x82\xAC") != std::string::npos)
        page.currency = "EUR";
    else if (text.find("\xC2\xA3") != std::string::npos)
        page.currency = "GBP";
    else if (text.find('$') != std::string::npos)
        page.currency = "USD";
    return page;
}

// The first group with a word in the text decides, so a clinic's page that also prints "phone" is
// Health and not Bills & Utilities. The names must match the categories a schema lists, or oneOf
// passes them over.
std::string categoryOf(const Page& page) {
    const std::string& t = page.text;
    if (has(t, "dental") || has(t, "clinic") || has(t, "dr.") || has(t, "pharmacy") || has(t, "medical"))
        return "Health";
    if (has(t, "electric") || has(t, "power") || has(t, "water") || has(t, "internet") || has(t, "phone"))
        return "Bills & Utilities";
    if (has(t, "restaurant") || has(t, "cafe") || has(t, "coffee")) return "Eating Out";
    if (has(t, "grocery") || has(t, "market")) return "Groceries & Supplies";
    if (has(t, "insurance")) return "Insurance";
    if (has(t, "rent")) return "Rent";
    return "Other";
}

// A short title: the document's own heading (a line in capitals such as "INVOICE 2025-318"), else
// its kind and month.
std::string titleOf(const Page& page) {
    for (std::size_t i = 1; i < page.lines.size() && i < 6; ++i) {
        const std::string& line = page.lines[i];
        const bool capitals = std::any_of(line.begin(), line.end(), [](char c) { return std::isupper(c); }) &&
                              std::none_of(line.begin(), line.end(), [](char c) { return std::islower(c); });
        if (!capitals || line.size() < 4) continue;
        std::string title;
        bool start = true;
        for (const char c : line) {
            // Keeps the capital at the start of each word and lowers the rest, so "INVOICE
            // 2025-318" becomes "Invoice 2025-318".
            title += start ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            start = c == ' ';
        }
        return title;
    }
    static const std::map<std::string, std::string> names{
        {"receipt", "Receipt"}, {"invoice", "Invoice"}, {"utility_bill", "Bill"}, {"bank_statement", "Statement"},
        {"quote", "Quote"},     {"letter", "Letter"},   {"other", "Document"}};
    const auto name = names.find(page.type);
    std::string title = name == names.end() ? "Document" : name->second;
    // The first seven characters of an ISO day are its year and month, which gives a title such as
    // "Receipt 2025-11".
    if (page.date) title += " " + page.date->substr(0, 7);
    return title;
}

// Puts together only the parts the page has, for instance "A statement from Harbour Bank, $50.00,
// dated 2024-03-31." The result depends on the page alone, so the card and the Markdown carry the
// same summary.
std::string summaryOf(const Page& page) {
    static const std::map<std::string, std::string> kinds{{"receipt", "a receipt"},   {"invoice", "an invoice"},
                                                          {"utility_bill", "a bill"}, {"bank_statement", "a statement"},
                                                          {"quote", "a quote"},       {"letter", "a letter"}};
    const auto kind = kinds.find(page.type);
    std::string text = (kind == kinds.end() ? std::string("a document") : kind->second) + " from " + page.issuer;
    // The text always starts with "a" or "an", so there is a first character to raise.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (page.recipient) text += " for " + *page.recipient;
    if (page.total) text += ", " + page.total->printed;
    if (page.date) text += ", dated " + *page.date;
    text += ".";
    if (page.due) text += " It is due on " + *page.due + ".";
    return text;
}

// ---- the reply a schema asks for ----

struct Context {
    Page page;
    // The text questionOf found; it also serves as the search query of a first step.
    std::string question;
    // The messages that hold tool results, to which answerOf adds the user's messages. stepField
    // takes an empty list to mean that nothing has been searched yet.
    std::vector<std::string> results;
};

// JSON Schema lets "type" be one name or a list of names, and both forms are handled. A schema
// without "type" allows nothing here.
bool allows(const Json& schema, const std::string& type) {
    if (!schema.contains("type")) return false;
    const Json& t = schema.at("type");
    if (t.is_string()) return t == type;
    return std::find(t.begin(), t.end(), type) != t.end();
}

// A property can permit null in two ways, in its own type list or as one alternative of anyOf.
// Nested anyOf lists are not followed.
bool nullable(const Json& schema) {
    if (allows(schema, "null")) return true;
    if (schema.contains("anyOf"))
        for (const Json& one : schema.at("anyOf"))
            if (allows(one, "null")) return true;
    return false;
}

// The first alternative that is not null.
Json concrete(const Json& schema) {
    // Calls itself on the alternative it picks, so an anyOf inside an anyOf is opened too. When
    // every alternative is null, the schema comes back as it was.
    if (schema.contains("anyOf"))
        for (const Json& one : schema.at("anyOf"))
            if (!(one.contains("type") && one.at("type") == "null")) return concrete(one);
    return schema;
}

std::vector<std::string> enumOf(const Json& schema) {
    const Json one = concrete(schema);
    std::vector<std::string> values;
    if (one.contains("enum"))
        for (const Json& value : one.at("enum"))
            if (value.is_string()) values.push_back(value);
    return values;
}

// The order of the wanted values decides, not the order of the schema. With {"invoice", "other"}
// allowed and {"quote", "other"} wanted the answer is "other"; if none is allowed, the first
// allowed value keeps the reply within the schema.
std::string oneOf(const std::vector<std::string>& allowed, const std::vector<std::string>& wanted) {
    for (const std::string& want : wanted)
        if (std::find(allowed.begin(), allowed.end(), want) != allowed.end()) return want;
    return allowed.empty() ? std::string() : allowed.front();
}

// The smallest value a schema accepts by its type. Null is tried before all else, then the first
// enum value, then an empty value of the type; objects are built with all their properties, each
// made the same way.
Ordered plain(const Json& schema) {
    if (nullable(schema)) return nullptr;
    const Json one = concrete(schema);
    if (one.contains("enum") && !one.at("enum").empty()) return one.at("enum").front();
    if (allows(one, "object")) {
        Ordered object = Ordered::object();
        if (one.contains("properties"))
            for (const auto& [key, value] : one.at("properties").items()) object[key] = plain(value);
        return object;
    }
    if (allows(one, "array")) return Ordered::array();
    if (allows(one, "number") || allows(one, "integer")) return 0;
    if (allows(one, "boolean")) return false;
    return "";
}

// An object of the schema with the values given, the rest as plain as the schema allows.
Ordered objectOf(const Json& schema, const Ordered& given) {
    Ordered object = Ordered::object();
    const Json one = concrete(schema);
    if (one.contains("properties"))
        for (const auto& [key, value] : one.at("properties").items())
            object[key] = given.contains(key) ? given.at(key) : plain(value);
    return object;
}

Ordered listOf(const Json& schema, const std::vector<Ordered>& entries) {
    const Json one = concrete(schema);
    // The list is cut to maxItems so that the reply stays valid: three entries with maxItems 2
    // keep the first two.
    const std::size_t most = one.contains("maxItems") ? one.at("maxItems").get<std::size_t>() : entries.size();
    Ordered list = Ordered::array();
    for (std::size_t i = 0; i < entries.size() && i < most; ++i)
        list.push_back(one.contains("items") ? objectOf(one.at("items"), entries[i]) : entries[i]);
    return list;
}

Ordered textOrNull(const std::optional<std::string>& text) { return text ? Ordered(*text) : Ordered(nullptr); }

// Up to three words of the issuer's name, in their order; words of one or two bytes, such as "of",
// are passed over.
std::vector<std::string> issuerWords(const Page& page) {
    std::vector<std::string> tags;
    for (const std::string& word : words(page.issuer))
        if (word.size() > 2 && tags.size() < 3) tags.push_back(word);
    return tags;
}

// What the card's and the people's fields hold, by name.
std::optional<Ordered> cardField(const std::string& name, const Json& schema, const Context& c) {
    // An empty result means that the name is unknown here or the page lacks what it needs, and
    // fillWith then falls back to the schema. A null value is different: it is the answer itself.
    const Page& p = c.page;
    const bool bill = p.type == "invoice" || p.type == "utility_bill";
    if (name == "document_type") return Ordered(oneOf(enumOf(schema), {p.type, "other"}));
    if (name == "is_document") return Ordered(true);
    if (name == "has_handwriting") return Ordered(false);
    if (name == "date") return textOrNull(p.date);
    if (name == "due_date") return textOrNull(p.due);
    if (name == "total_amount") return p.total ? Ordered(p.total->value) : Ordered(nullptr);
    if (name == "currency") return textOrNull(p.currency);
    if (name == "issuer") return Ordered(p.issuer);
    if (name == "recipient") return textOrNull(p.recipient);
    if (name == "title") return Ordered(titleOf(p));
    if (name == "reference") return textOrNull(p.reference);
    if (name == "category") {
        // Statements, letters and documents of no known kind get no category. For the others, a
        // category the schema doesn't list falls back to "Other".
        const auto allowed = enumOf(schema);
        if (allowed.empty() || p.type == "bank_statement" || p.type == "letter" || p.type == "other")
            return Ordered(nullptr);
        return Ordered(oneOf(allowed, {categoryOf(p), "Other"}));
    }
    if (name == "tags") return Ordered(issuerWords(p));
    if (name == "key_numbers") {
        Ordered numbers = Ordered::array();
        // Amounts go in first, then days, then the reference, and the list is cut from its end at
        // twelve; a page with fourteen amounts keeps the first twelve and no days.
        for (const Amount& amount : p.amounts) numbers.push_back(amount.printed);
        for (const std::string& day : p.printedDates) numbers.push_back(day);
        if (p.reference) numbers.push_back(*p.reference);
        while (numbers.size() > 12) numbers.erase(numbers.size() - 1);
        return numbers;
    }
    if (name == "summary") return Ordered(summaryOf(p));
    // A bill, an invoice or a receipt counts as one transaction over its total. The amount is
    // given without its sign, as the kind tells what it is.
    if (name == "transactions" && p.total && (bill || p.type == "receipt")) {
        const auto items = concrete(schema).value("items", Json::object());
        const auto kinds = enumOf(items.value("properties", Json::object()).value("kind", Json::object()));
        const std::string kind = oneOf(kinds, {bill ? "bill" : "purchase"});
        return listOf(schema, {Ordered{{"date", textOrNull(p.date)},
                                       {"merchant", p.issuer},
                                       {"amount", std::fabs(p.total->value)},
                                       {"kind", kind}}});
    }
    // A payment needs a receipt with both a total and the last four digits of a card; otherwise
    // the field falls back to its plain value.
    if (name == "payments" && p.type == "receipt" && p.total && p.cardLastFour)
        return listOf(schema, {Ordered{{"method", "card"},
                                       {"card_last_four", *p.cardLastFour},
                                       {"amount", p.total->value},
                                       {"date", textOrNull(p.date)}}});
    if (name == "people") {
        std::vector<Ordered> people;
        for (const std::string& person : p.people)
            people.push_back(Ordered{{"name", person}, {"role", p.recipient == person ? "customer" : nullptr}});
        return listOf(schema, people);
    }
    if (name == "relations" && p.recipient) {
        const auto items = concrete(schema).value("items", Json::object());
        const auto predicates = enumOf(items.value("properties", Json::object()).value("predicate", Json::object()));
        // "customer_of" is named twice on purpose of the fallback: a health page whose schema has
        // no "patient_of" still gets a fitting predicate.
        const std::string predicate =
            oneOf(predicates, {categoryOf(p) == "Health" ? "patient_of" : "customer_of", "customer_of"});
        return listOf(schema, {Ordered{{"subject", *p.recipient}, {"predicate", predicate}, {"object", p.issuer}}});
    }
    return std::nullopt;
}

// The lines of the numbered excerpts, by their numbers: only lines inside an excerpt's markers, each
// under the last "[n]" above it (a number the excerpt's first line or the line before it gives).
std::vector<std::pair<int, std::vector<std::string>>> excerptsOf(const std::vector<std::string>& blocks) {
    static const std::regex numbered(R"(^\[(\d+)\])");
    std::vector<std::pair<int, std::vector<std::string>>> excerpts;
    for (const std::string& block : blocks) {
        // Each block starts again at number 1 and outside any marker, so a block without numbers
        // is cited as source 1 and an unclosed marker doesn't reach into the next block.
        int current = 1;
        bool inside = false;
        std::size_t start = 0;
        while (start < block.size()) {
            const std::size_t end = std::min(block.find('\n', start), block.size());
            const std::string line = trimmed(block.substr(start, end - start));
            start = end + 1;
            std::smatch m;
            if (std::regex_search(line, m, numbered)) {
                current = std::stoi(m[1]);
                continue;
            }
            if (line.starts_with("</")) {
                inside = false;
                continue;
            }
            if (line.starts_with("<") && line.find('>') != std::string::npos) {
                inside = true;
                continue;
            }
            if (!inside || line.empty()) continue;
            // A new entry starts only when the number changes, so neighbouring excerpts of one
            // source are joined. The line is added at once, so no entry is ever without lines;
            // reportOf counts on that when it takes the first.
            if (excerpts.empty() || excerpts.back().first != current) excerpts.push_back({current, {}});
            excerpts.back().second.push_back(line);
        }
    }
    return excerpts;
}

// The line of the excerpts that bears most on the question, with the number of its source: the
// words it shares with the question count most, a printed figure or day the question asks for next.
std::pair<std::string, int> bestLine(const Context& c) {
    static const std::set<std::string> common{"a",    "an",  "the",  "is",    "was", "are", "of",  "to",   "for",
                                              "in",   "on",  "my",   "i",     "me",  "did", "do",  "does", "when",
                                              "what", "how", "much", "which", "who", "it",  "and", "from"};
    // The question's words without the common ones: "How much was the water bill?" leaves "water"
    // and "bill".
    std::set<std::string> wanted;
    for (const std::string& word : words(c.question))
        if (!common.contains(word)) wanted.insert(word);
    const auto asks = [&](std::initializer_list<const char*> any) {
        return std::any_of(any.begin(), any.end(), [&](const char* word) { return has(c.question, word); });
    };
    const bool asksAmount = asks({"how much", "cost", "total", "amount", "pay", "price", "spend", "spent"});
    const bool asksDay = asks({"when", "date", "due", "day"});
    std::string best;
    int source = 1, bestScore = 0;
    for (const auto& [number, lines] : excerptsOf(c.results))
        for (const std::string& line : lines) {
            int score = 0;
            // Three points for each shared word, counted again when the line repeats it. For the
            // question above, "Water bill total $48.20" gets 6 for its words, 1 for holding a
            // figure and 4 because an amount is asked for: 11.
            for (const std::string& word : words(line)) score += wanted.contains(word) ? 3 : 0;
            const std::optional<std::string> day = dayIn(line);
            const bool figure = !amountsIn(line, 0).empty();
            if (figure || day) ++score;
            if (figure && asksAmount) score += 4;
            if (day && asksDay) score += 4;
            // Lets a month named in the question match a day printed in digits: "november" gives 3
            // points to a line with 2025-11-20. Without a day in the line the loop doesn't run.
            for (int month = 0; month < 12 && day; ++month)
                if (wanted.contains(months[month]) && day->substr(5, 2) == isoDay(2000, month + 1, 1).substr(5, 2))
                    score += 3;
            // The comparison is strict, so the earliest of equal lines wins and a line without
            // points is never chosen. The text is then empty, which the callers turn into a reply
            // that nothing was found.
            if (score > bestScore) {
                bestScore = score;
                best = line;
                source = number;
            }
        }
    return {trimmed(best), source};
}

// A report over numbered sources: a heading, then each source's line with the most figures, cited.
std::string reportOf(const Context& c) {
    std::string heading, bullets;
    std::set<std::string> said;
    for (const auto& [number, lines] : excerptsOf(c.results)) {
        // The first line is the choice until a line with a figure or a day beats it. "Paid $20.00
        // on 2025-11-20" counts 2; on a tie the earlier line stays.
        std::string chosen = lines.front();
        std::size_t most = 0;
        for (const std::string& line : lines) {
            const std::size_t figures = amountsIn(line, 0).size() + (dayIn(line) ? 1 : 0);
            if (figures > most) most = figures, chosen = line;
        }
        // A line that an earlier source already gave is not listed again, and the citation stays
        // with the first source.
        if (!said.insert(chosen).second) continue;
        if (heading.empty()) heading = lines.front();
        bullets += "- " + chosen + " [" + std::to_string(number) + "]\n";
    }
    if (bullets.empty()) return "# Notes\n\nThe sources hold no text to report on.\n";
    return "# What the sources say, from " + heading + " on\n\n## Key points\n\n" + bullets;
}

std::optional<Ordered> stepField(const std::string& name, const Json& schema, const Context& c) {
    // The whole exchange has two steps: with no results yet the reply asks for a search with the
    // person's question, and once there are results it answers. So the tool loop ends after one
    // search that returns something.
    const bool answered = !c.results.empty();
    if (name == "tool") return Ordered(answered ? "answer" : oneOf(enumOf(schema), {"search_documents", "answer"}));
    if (name == "why") return Ordered(answered ? "The results hold the answer." : "Look in the documents first.");
    if (name == "query") return answered ? Ordered(nullptr) : Ordered(c.question);
    if (name == "text") {
        if (!answered) return Ordered(nullptr);
        const auto [line, source] = bestLine(c);
        if (line.empty()) return Ordered("I couldn't find that in your documents.");
        return Ordered(line + " [" + std::to_string(source) + "]");
    }
    return std::nullopt;
}

std::optional<Ordered> questionField(const std::string& name, const Context& c) {
    if (name == "semantic_query" || name == "query" || name == "question") return Ordered(c.question);
    return std::nullopt;
}

// Says which set of field names fillWith uses, as the same name can mean different things: "query"
// is null in a step that answers, but is the question itself in a plain question schema.
enum class Kind { card, step, question };

// Tries the known names first, then goes down into an object so that its properties can be matched
// by name too, and otherwise takes the plain value. An unknown object that may be null is not
// entered and becomes null.
Ordered fillWith(const Json& schema, const std::string& name, const Context& c, Kind kind) {
    std::optional<Ordered> value;
    if (kind == Kind::card) value = cardField(name, schema, c);
    if (kind == Kind::step) value = stepField(name, schema, c);
    if (kind == Kind::question) value = questionField(name, c);
    if (value) return *value;
    const Json one = concrete(schema);
    if (allows(one, "object") && !nullable(schema)) {
        Ordered object = Ordered::object();
        if (one.contains("properties"))
            for (const auto& [key, sub] : one.at("properties").items()) object[key] = fillWith(sub, key, c, kind);
        return object;
    }
    return plain(schema);
}

// ---- which request this is ----

std::string contentOf(const Json& message) { return message.value("content", std::string()); }

std::string systemOf(const Json& request) {
    for (const Json& message : request.value("messages", Json::array()))
        if (message.value("role", "") == "system") return contentOf(message);
    return "";
}

// The document between the reader's markers, or the last thing the person or the app said.
std::string documentOf(const Json& request) {
    const Json messages = request.value("messages", Json::array());
    // Searches from the newest message back, so when several hold a document the latest one
    // counts.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const std::string content = contentOf(*it);
        const auto open = content.find("<DOC-");
        if (open == std::string::npos) continue;
        const auto body = content.find('>', open);
        // When no opening marker's end was found, this search starts at npos and fails as well, so
        // the test below covers both cases.
        const auto close = content.find("</DOC-", body);
        if (body != std::string::npos && close != std::string::npos) return content.substr(body + 1, close - body - 1);
    }
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->value("role", "") == "user") return contentOf(*it);
    return "";
}

// The person's question: the first thing said that is not a tool's result.
std::string questionOf(const Json& request) {
    const Json messages = request.value("messages", Json::array());
    std::string question;
    for (const Json& message : messages) {
        const std::string content = contentOf(message);
        // Tool results also arrive as messages, so those with a result marker are passed over.
        // Each message that remains replaces the one before, and the last one is kept.
        if (message.value("role", "") != "user" || content.find("<RESULT-") != std::string::npos) continue;
        question = content;
    }
    static const std::regex asked(R"((?:^|\n)(?:Question|question):\s*(.+))");
    std::smatch m;
    if (std::regex_search(question, m, asked)) return trimmed(m.str(1));
    // Without a "Question:" line the start of the message has to do, at most 400 bytes of it.
    return trimmed(question.substr(0, 400));
}

std::vector<std::string> resultsOf(const Json& request) {
    std::vector<std::string> results;
    for (const Json& message : request.value("messages", Json::array())) {
        const std::string content = contentOf(message);
        if (content.find("<RESULT-") != std::string::npos) results.push_back(content);
    }
    return results;
}

// Prose for the retrieval index: the document's lines under its issuer.
std::string markdownOf(const Page& page) {
    // Keeps the document's lines as they were read, so a search finds its own wording, and puts a
    // title before them and the summary after them.
    std::string text = "# " + titleOf(page) + "\n";
    for (const std::string& line : page.lines) text += "\n" + line;
    return text + "\n\n" + summaryOf(page) + "\n";
}

// A written answer over numbered sources: the line that bears most on the question, cited.
std::string answerOf(const Json& request, const Context& base) {
    // Works on a copy because the numbered sources of a written answer stand in the user's
    // messages, which generate didn't count as results.
    Context c = base;
    for (const Json& message : request.value("messages", Json::array()))
        if (message.value("role", "") == "user") c.results.push_back(contentOf(message));
    // The system prompt tells the two forms apart: one that speaks of a report or a heading gets
    // the bulleted report, any other a single cited line.
    if (has(systemOf(request), "report") || has(systemOf(request), "heading")) return reportOf(c);
    const auto [line, source] = bestLine(c);
    if (line.empty()) return "I couldn't find that in your documents.";
    return line + " [" + std::to_string(source) + "]";
}

} // namespace

std::string generate(const Json& request) {
    const std::string system = systemOf(request);
    Context c{pageOf(documentOf(request)), questionOf(request), resultsOf(request)};
    // The schema arrives as JSON text inside a string. A value that is absent or of another type
    // leaves this empty, and the reply is then prose.
    const std::string schemaText =
        request.value("jsonSchema", Json()).is_string() ? request.at("jsonSchema").get<std::string>() : "";
    if (schemaText.empty()) {
        if (system.find("Markdown") != std::string::npos && system.find("document") != std::string::npos)
            return markdownOf(c.page);
        // A picture is read by nothing here: a page without a text layer gets no transcript.
        if (request.contains("image") && !request.at("image").is_null()) return "";
        return answerOf(request, c);
    }
    // With exceptions turned off, a broken schema gives a discarded value, answered with an empty
    // object instead of ending the service.
    const Json schema = Json::parse(schemaText, nullptr, false);
    if (schema.is_discarded()) return "{}";
    Kind kind = Kind::question;
    // The kind is read from the property names at the top of the schema. "tool" is tested first,
    // so a step schema stays a step even if it also has a card's fields.
    const Json properties = concrete(schema).value("properties", Json::object());
    if (properties.contains("tool"))
        kind = Kind::step;
    else if (properties.contains("issuer") || properties.contains("people") || properties.contains("document_type"))
        kind = Kind::card;
    // The root has no name, and the empty string matches no known field, so filling starts with
    // the root's properties.
    return fillWith(schema, "", c, kind).dump();
}

// One vector of 256 numbers per text, in the order given. Each word adds 1 at a place chosen by
// its hash, so texts with words in common point in similar directions; two words may also share a
// place.
std::vector<std::vector<float>> embed(const std::vector<std::string>& texts) {
    constexpr std::size_t width = 256;
    std::vector<std::vector<float>> vectors;
    for (const std::string& text : texts) {
        std::vector<float> vector(width, 0.0f);
        for (const std::string& word : words(text)) vector[std::hash<std::string>{}(word) % width] += 1.0f;
        double length = 0;
        for (const float value : vector) length += double(value) * value;
        // A text without words would have length 0 and be divided by it, so it gets a fixed unit
        // vector instead.
        if (length == 0) vector[0] = 1.0f, length = 1;
        // Scaled to length 1, so the dot product of two vectors is their cosine. Counts of 2 and 1
        // have the length 2.236 and become about 0.894 and 0.447.
        for (float& value : vector) value = static_cast<float>(value / std::sqrt(length));
        vectors.push_back(std::move(vector));
    }
    return vectors;
}

// Scores each document by the share of the query's different words it holds, from 0 to 1, in the
// order given: two of three words give 0.667. Repeating a word changes nothing.
std::vector<double> rerank(const std::string& query, const std::vector<std::string>& documents) {
    const auto asked = words(query);
    const std::set<std::string> wanted(asked.begin(), asked.end());
    std::vector<double> scores;
    for (const std::string& document : documents) {
        const auto held = words(document);
        const std::set<std::string> present(held.begin(), held.end());
        std::size_t shared = 0;
        for (const std::string& word : wanted) shared += present.contains(word) ? 1 : 0;
        // A query without words scores 0 everywhere, which avoids dividing by zero.
        scores.push_back(wanted.empty() ? 0.0 : double(shared) / double(wanted.size()));
    }
    return scores;
}

std::vector<std::int64_t> count(const std::vector<std::string>& texts) {
    std::vector<std::int64_t> tokens;
    // An estimate of one token per four bytes, plus one, so no text counts as zero: ten bytes give
    // 3 and an empty text 1.
    for (const std::string& text : texts) tokens.push_back(static_cast<std::int64_t>(text.size() / 4 + 1));
    return tokens;
}

} // namespace qor::ScriptedPages
