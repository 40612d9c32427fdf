/*
 * Turns a question into a model request held to a JSON schema, and the model's reply into a
 * QuestionPlan. request() joins the system text and narrows the shared schema to what NamedFilters
 * finds in the question; the caller sends it and hands the text to plan(), which parses it through
 * reply(). Malformed replies leave as exceptions, while a document type DocumentKind doesn't know
 * is dropped. plan() needs the same question as request(), since it merges the question's words
 * into the search text.
 */
#include "search/QueryPlanner.h"

#include "cards/CardDates.h"
#include "cards/DocumentCard.h"
#include "base/DocumentKind.h"
#include "base/HomeCurrency.h"
#include "reading/PageTranscript.h"
#include "search/NamedFilters.h"
#include "base/Regex.h"
#include "base/SearchTerms.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include <algorithm>
#include <climits>

namespace qor::QueryPlanner {

// Every key is required, so a filter that isn't wanted is written as null or an empty list.
// groundedSchema() parses this text on each call and addresses its keys by name, so both must
// change together.
const char* const schema = R"~({"type":"object","properties":{
  "aggregate":{"type":["string","null"],
    "enum":["sum","count","average","minimum","maximum",null]},
  "semantic_query":{"type":"string"},
  "document_types":{"type":"array","items":{"type":"string"},"maxItems":8},
  "merchant_names":{"type":"array","items":{"type":"string"},"maxItems":8},
  "content_keywords":{"type":"array","items":{"type":"string"},"maxItems":8},
  "date_from":{"type":["string","null"]},
  "date_to":{"type":["string","null"]},
  "date_years":{"type":"array","items":{"type":"integer"},"maxItems":8},
  "amount_min":{"type":["number","null"]},
  "amount_max":{"type":["number","null"]}},
 "required":["aggregate","semantic_query","document_types","merchant_names",
   "content_keywords","date_from","date_to","date_years","amount_min","amount_max"]})~";

namespace {

// First of three pieces joined by systemPrompt(): the type list follows "from: " and the day
// follows "against today, ", so the breaks between the pieces must stay at those places.
const char* const promptStart = R"~(You turn a question about a personal document library into a search plan, as JSON.
aggregate: "sum" (how much the user spent or paid), "count" (how many of the user's documents or purchases), "average", "minimum", "maximum", or null when the question asks to find or read something, including a number written inside a document ("how many employees", "what was the revenue") or a quantity that isn't money ("how much electricity did I use").
semantic_query: the question's meaning for keyword and embedding search, expanded with synonyms and category words; every meaningful word kept, typos corrected, no dates.
document_types: card types, only when the user names a kind of document ("receipts", "invoices", "statements"), never guessed from the topic; from: )~";

const char* const promptTypesEnd = R"~(. Empty when not named.
merchant_names: businesses or people the money went to or the document came from, only when the user clearly names one ("Costco", "the ski shop" -> "ski shop"). Lowercase. A kind of thing ("gas", "groceries", "restaurants") is a content_keyword, not a merchant.
content_keywords: words a matching document must contain, for things bought or topics ("gas", "glasses"), only for clear constraints; include close synonyms ("gas", "fuel", "gasoline").
date_from, date_to: YYYY-MM-DD bounds when the question names a period; resolve "last month", "this year" and the like against today, )~";

const char* const promptEnd =
    R"~(. A year runs Jan 1 to Dec 31, a month its first to last day, a quarter three months ("Q3 2025" -> 2025-07-01 to 2025-09-30). date_years: a list of whole years for disjoint years ("2022 and 2024"), else empty.
amount_min, amount_max: dollar bounds ("over $50" -> amount_min 50), else null.
Leave a filter empty or null whenever the question doesn't clearly constrain it.

Examples (today 2026-04-21):
"how much did I spend on gas last month" -> aggregate "sum", semantic_query "gas fuel gasoline station purchase", content_keywords ["gas", "fuel", "gasoline"], date_from "2026-03-01", date_to "2026-03-31".
"costco recpts over $50 from 2025" -> aggregate null, semantic_query "costco receipt purchase" (typo corrected), document_types ["receipt"], merchant_names ["costco"], date_from "2025-01-01", date_to "2025-12-31", amount_min 50.
"invoices from 2024" -> aggregate null, semantic_query "invoice bill", document_types ["invoice"], date_from "2024-01-01", date_to "2024-12-31".
"how much electricity did I use last month" -> aggregate null, semantic_query "electricity usage kilowatt hours kwh electric bill", content_keywords ["electric", "electricity"], date_from "2026-03-01", date_to "2026-03-31".
"how much gas did I buy and did I get a car wash" -> aggregate null, semantic_query "gas fuel gallons car wash receipt", every filter empty.
"kelvo legal deal" -> aggregate null, semantic_query "kelvo legal deal contract settlement agreement", every filter empty.
"what did the oil change on the jiffy lube receipt cost" -> aggregate null (one item's price is read from the document, not added up), semantic_query "jiffy lube oil change price receipt", merchant_names ["jiffy lube"].
"what is my accountant's email address" -> aggregate null, semantic_query "accountant cpa email address contact", document_types empty (no kind of document is named).)~";

// A missing key and a null both give nothing; a value of the wrong type still throws from get().
template <class T>
std::optional<T> optionalKey(const nlohmann::json& json, const char* key) {
    if (!json.contains(key) || json.at(key).is_null()) return std::nullopt;
    return json.at(key).get<T>();
}

// Without spaces and tabs at either end; line breaks stay.
std::string trimmedSpaces(const std::string& text) {
    UText16 t = u16(text);
    int32_t start = 0, end = t.length();
    // U_SPACE_SEPARATOR also takes in the no-break space. The loops step by code point, so a
    // surrogate pair is never cut in half.
    auto blank = [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; };
    while (start < end && blank(t.char32At(start))) start = t.moveIndex32(start, 1);
    while (end > start && blank(t.char32At(t.moveIndex32(end, -1)))) end = t.moveIndex32(end, -1);
    return utf8(slice(t, start, end));
}

// Each once: a small model repeats a name or keyword until the list's bound stops it, and the
// answer then names the business three times.
std::vector<std::string> loweredNonEmpty(const std::vector<std::string>& texts) {
    std::vector<std::string> kept;
    for (const std::string& text : texts)
        if (std::string word = lowered(text); !word.empty() && std::ranges::find(kept, word) == kept.end())
            kept.push_back(std::move(word));
    return kept;
}

// Bounds of the reply a small model would otherwise fill to the brim: it writes list items and
// text until a bound stops it, and every token costs the answer's wait.
constexpr std::size_t maxSearchLength = 160;
constexpr std::size_t maxNames = 3;
constexpr std::size_t maxNameLength = 40;
constexpr std::size_t maxKeywords = 4;
constexpr std::size_t maxKeywordLength = 24;
// listsOf() writes out every subset up to this many values, 64 lists for six; each further value
// would double that.
constexpr std::size_t maxEnumerated = 6;
const char* const isoDatePattern = "^[0-9]{4}-[0-9]{2}-[0-9]{2}$";

// The lists a question allows of these values: each in order and at most once, so that a model
// that keeps writing items has none left to repeat; past a few values, any of them up to as many.
template <class T>
nlohmann::ordered_json listsOf(const std::vector<T>& values) {
    if (values.empty()) return {{"const", nlohmann::ordered_json::array()}};
    if (values.size() > maxEnumerated)
        return {{"type", "array"}, {"items", {{"enum", values}}}, {"maxItems", values.size()}};
    nlohmann::ordered_json lists = nlohmann::ordered_json::array();
    // Each bit of mask says whether the value at that place is in the list. For 2022 and 2024 the
    // masks 0 to 3 give [], [2022], [2024] and [2022, 2024], so neither [2024, 2022] nor a repeat
    // is allowed.
    for (std::size_t mask = 0; mask < (std::size_t{1} << values.size()); ++mask) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < values.size(); ++i)
            if (mask & (std::size_t{1} << i)) list.push_back(values[i]);
        lists.push_back(list);
    }
    return {{"enum", lists}};
}

// With most at 0 the empty list is the one value allowed; otherwise minLength keeps empty strings
// out of the list.
nlohmann::ordered_json listOf(std::size_t length, std::size_t most) {
    if (most == 0) return {{"const", nlohmann::ordered_json::array()}};
    return {{"type", "array"},
            {"items", {{"type", "string"}, {"minLength", 1}, {"maxLength", length}}},
            {"maxItems", most}};
}

std::optional<std::int64_t> cents(const std::optional<double>& amount) {
    // An absent bound stays absent: turned into 0, it would become a real limit on the amount.
    if (!amount) return std::nullopt;
    return HomeCurrency::minorUnits(*amount, HomeCurrency::cachedCode());
}

} // namespace

std::string systemPrompt(const std::string& today) {
    std::string types;
    for (const std::string& type : DocumentCard::documentTypes()) types += (types.empty() ? "" : ", ") + type;
    return promptStart + types + promptTypesEnd + today + promptEnd;
}

// These must follow the ranges written in promptEnd: "last month" seen from 2026-04-21, the whole
// years 2025 and 2024, and Q3 2025. A changed example there needs the same change here.
const std::vector<DateFilter>& exampleRanges() {
    static const std::vector<DateFilter> ranges{{"2026-03-01", "2026-03-31", {}},
                                                {"2025-01-01", "2025-12-31", {}},
                                                {"2024-01-01", "2024-12-31", {}},
                                                {"2025-07-01", "2025-09-30", {}}};
    return ranges;
}

std::string groundedSchema(std::string_view question, const QuestionDates::Day& today) {
    const NamedFilters::Named named = NamedFilters::named(question, today);
    // ordered_json keeps the keys in the order the schema writes them; plain json would sort them
    // by name and put amount_max ahead of semantic_query.
    nlohmann::ordered_json grounded = nlohmann::ordered_json::parse(schema);
    nlohmann::ordered_json& keys = grounded["properties"];
    keys["semantic_query"]["maxLength"] = maxSearchLength;
    keys["document_types"] = listsOf(named.types);
    // The count of possible name words in the question also caps the list: one such word allows
    // one name, and none leaves the empty list as the only choice.
    keys["merchant_names"] = listOf(maxNameLength, std::min(named.nameWords, maxNames));
    // Keywords aren't tied to the question's own words, because the prompt asks for synonyms such
    // as "fuel" for "gas".
    keys["content_keywords"] = listOf(maxKeywordLength, maxKeywords);
    const nlohmann::ordered_json none{{"const", nullptr}};
    // The pattern is added beside the key's string-or-null type, so null stays allowed in a
    // question with a period. It fixes the shape alone: 2026-02-31 matches too, and plan() still
    // passes both dates through isoDate().
    for (const char* key : {"date_from", "date_to"})
        if (named.period)
            keys[key]["pattern"] = isoDatePattern;
        else
            keys[key] = none;
    keys["date_years"] = listsOf(named.years);
    if (!named.amounts) keys["amount_min"] = keys["amount_max"] = none;
    return grounded.dump();
}

GenerateRequest request(std::string_view question, const QuestionDates::Day& today) {
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = {{"system", systemPrompt(QuestionDates::dayText(today))}, {"user", std::string(question)}};
    // A reply cut off at this bound is incomplete JSON and makes reply() throw, so the schema's
    // length limits and this figure belong together.
    request.maxTokens = 512;
    request.jsonSchema = groundedSchema(question, today);
    request.temperature = 0;
    request.repeatPenalty = 1;
    request.cachedPrefixMessages = 1;
    return request;
}

Reply reply(std::string_view text) {
    // parse(), at() and get() all throw types derived from nlohmann::json::exception, so the
    // caller needs a single handler for bad syntax, missing keys and wrong types.
    const nlohmann::json json = nlohmann::json::parse(text);
    Reply r;
    if (auto raw = optionalKey<std::string>(json, "aggregate")) {
        // Null means that no aggregate is asked for, but an unknown word is an error; it is thrown
        // as a json exception to keep to that one handler.
        r.aggregate = aggregate(*raw);
        if (!r.aggregate)
            throw nlohmann::json::type_error::create(302, "\"aggregate\" holds an unknown value", nullptr);
    }
    r.semanticQuery = json.at("semantic_query").get<std::string>();
    r.documentTypes = json.at("document_types").get<std::vector<std::string>>();
    r.merchantNames = json.at("merchant_names").get<std::vector<std::string>>();
    r.contentKeywords = json.at("content_keywords").get<std::vector<std::string>>();
    r.dateFrom = optionalKey<std::string>(json, "date_from");
    r.dateTo = optionalKey<std::string>(json, "date_to");
    r.dateYears = json.at("date_years").get<std::vector<std::int64_t>>();
    r.amountMin = optionalKey<double>(json, "amount_min");
    r.amountMax = optionalKey<double>(json, "amount_max");
    return r;
}

QuestionPlan plan(std::string_view replyText, std::string_view question) {
    const Reply r = reply(replyText);
    std::string search = trimmedSpaces(r.semanticQuery);
    // A blank semantic_query would leave nothing to search for, so the question itself stands in.
    if (search.empty()) search = std::string(question);
    // Every word of the question stays searched: a small planner writes "cost" for a question that
    // names the business, and the words would then never look for its name.
    std::vector<std::string> planned = searchTerms(search);
    // Words are compared as searchTerms() gives them, and missing ones go to the end, so the
    // model's wording stays in front. A search text "gas price" for a question with the term
    // "costco" becomes "gas price costco".
    for (const std::string& word : searchTerms(question)) {
        if (std::ranges::find(planned, word) != planned.end()) continue;
        search += " " + word;
        // Recorded as well, so that a word the question repeats is added once.
        planned.push_back(word);
    }
    QuestionPlan plan(r.aggregate, search);
    for (const std::string& type : r.documentTypes)
        if (DocumentKind::named(type)) plan.types.push_back(type);
    plan.merchants = loweredNonEmpty(r.merchantNames);
    plan.keywords = loweredNonEmpty(r.contentKeywords);
    plan.dates.from = CardPrompt::isoDate(r.dateFrom);
    plan.dates.to = CardPrompt::isoDate(r.dateTo);
    // Clamped before the cast, because a narrowed 64-bit number could land on a plausible year:
    // 4294969320 would wrap to 2024, but clamped it becomes 2147483647 and can't pass for a real
    // one.
    for (std::int64_t year : r.dateYears)
        plan.dates.years.push_back(static_cast<int>(std::clamp<std::int64_t>(year, INT32_MIN, INT32_MAX)));
    plan.minCents = cents(r.amountMin);
    plan.maxCents = cents(r.amountMax);
    plan.route = QuestionRoute::planner;
    return plan;
}

} // namespace qor::QueryPlanner
