/*
 * Recognises questions that ask for a list of documents, turns them into a plan, runs the plan
 * against the store and words the result. listingPlan decides from the question's words: upload
 * words ask about when documents were added, while "list" or "show all" asks for documents of a
 * type or merchant. Leftover topic words become a keyword phrase in a plain listing, but send an
 * upload question to the planner route. listedDocuments builds one SQL query from the plan, and
 * listingReply numbers its rows in the order they come.
 */
#include "search/DocumentListing.h"

#include "base/CalendarDay.h"
#include "base/HomeCurrency.h"
#include "store/ImportStore.h"
#include "search/PlanFilter.h"
#include "search/QuestionRouter.h"
#include "base/Regex.h"
#include "search/SpendingAnswer.h"

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace qor::DocumentListing {

namespace {

const std::set<std::string> recencyWords{"recent", "latest", "newest"};
const std::set<std::string> singleDocumentWords{"document", "file"};

bool has(const std::vector<std::string>& words, const std::set<std::string>& set) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return set.count(w) > 0; });
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

} // namespace

const std::set<std::string>& uploadWords() {
    static const std::set<std::string> words{"upload", "uploaded", "uploads", "added", "imported"};
    return words;
}

const std::set<std::string>& listingWords() {
    static const std::set<std::string> words{"list",   "show", "every", "all",    "anything", "any",
                                             "files",  "file", "most",  "recent", "recently", "latest",
                                             "newest", "hour", "hours", "first",  "second",   "half"};
    return words;
}

// "list" is enough as the first word, but "show" also needs "every" or "all" somewhere, so "show
// my lease" is no listing request.
bool isListingRequest(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    if (words.front() == "list") return true;
    return words.front() == "show" && (has(words, {"every", "all"}));
}

// Gives the moment, in seconds since 1970, from which documents count as added: "last 3 hours" is
// now minus 10800. Without a number, as in "past hour", it is one hour.
std::optional<double> addedSince(std::string_view question, std::chrono::system_clock::time_point now) {
    static const Regex pastHours("\\b(?:past|last) (?:([0-9]+) )?hours?\\b");
    const UText16 lower = u16(lowered(question));
    const auto match = pastHours.first(lower);
    if (!match) return std::nullopt;
    double hours = 1;
    if (match->took(1)) {
        const std::string digits = utf8(match->text(lower, 1));
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A number that doesn't fit a double leaves the default of one hour.
        if (error == std::errc() && end == digits.data() + digits.size()) hours = value;
    }
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    return seconds - hours * 3600;
}

// An explicit number wins, so "latest 5" gives 5. Otherwise a recency word together with the
// singular "document" or "file" means one: "newest file" gives 1, "newest files" no limit.
std::optional<std::int64_t> listLimit(std::string_view question, const std::vector<std::string>& words) {
    static const Regex lastCount("\\b(?:last|latest|newest|recent) ([0-9]+)\\b");
    const UText16 lower = u16(lowered(question));
    if (const auto match = lastCount.first(lower)) {
        const std::string digits = utf8(match->text(lower, 1));
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A number too large for 64 bits means no limit rather than a cut-off one.
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return value;
    }
    if (has(words, recencyWords) && has(words, singleDocumentWords)) return 1;
    return std::nullopt;
}

// A topic word is what remains once merchant names, the router's known and type words, the listing
// and upload words and whole numbers are taken out. A word missing from those sets therefore
// changes the plan, as it counts as a topic.
bool isTopicWord(const std::string& word, const std::set<std::string>& mentionWords) {
    return !mentionWords.count(word) && !QuestionRouter::knownWords().count(word) &&
           !QuestionRouter::typeWords().count(word) && !listingWords().count(word) && !uploadWords().count(word) &&
           !QuestionRouter::isWholeNumber(word, true);
}

// Returns none when the question is no listing, so the caller can try another way of answering.
// The search text is the question as it was asked.
std::optional<QuestionPlan> listingPlan(std::string_view question, const std::vector<std::string>& names,
                                        std::chrono::system_clock::time_point now, const QuestionDates::Day& today) {
    const std::vector<std::string> words = QuestionRouter::words(question);
    const bool adding = has(words, uploadWords());
    if (!adding && !isListingRequest(words)) return std::nullopt;
    QuestionPlan plan(std::nullopt, std::string(question));
    plan.route = QuestionRoute::list;
    std::set<std::string> mentionWords;
    // Must run before the topics are gathered: the words of a merchant's name would otherwise
    // count as topics too.
    for (const auto& mention : QuestionRouter::merchantMentions(words, names)) {
        plan.merchants.push_back(joined(mention));
        mentionWords.insert(mention.begin(), mention.end());
    }
    plan.types = QuestionRouter::cardTypes(words);
    std::vector<std::string> topics;
    for (const std::string& word : words)
        if (isTopicWord(word, mentionWords)) topics.push_back(word);
    const DateFilter period = QuestionDates::filter(question, today);
    if (!adding) {
        // Without a type or a merchant there is nothing definite to list, so "list" followed only
        // by other words is left to other routes.
        if (plan.types.empty() && plan.merchants.empty()) return std::nullopt;
        plan.dates = period;
        plan.list = ListOrder::byDate;
        // The topics form one phrase, not separate keywords: "roof" and "repair" become "roof
        // repair".
        if (!topics.empty()) plan.keywords = {joined(topics)};
        return plan;
    }
    // In an upload question the period tells when documents were added, so it goes to added and
    // leaves dates, the documents' own, empty. An empty period stays unset because hasFilters
    // counts a set one.
    if (!period.isEmpty()) plan.added = period;
    plan.addedSince = addedSince(question, now);
    // The topics themselves are not put in the plan here; only the search text carries them.
    if (!topics.empty()) {
        plan.route = QuestionRoute::planner;
        return plan;
    }
    // A count needs neither order nor limit, so it returns before both are set.
    if (QuestionRouter::aggregate(question) == Aggregate::count) {
        plan.aggregate = Aggregate::count;
        return plan;
    }
    plan.list = ListOrder::newest;
    plan.limit = listLimit(question, words);
    return plan;
}

// Lists saved documents that are no duplicates. The left join keeps those without a card, whose
// date, issuer and total are then null.
std::vector<ListedDocument> listedDocuments(const QuestionPlan& plan, ImportStore& store) {
    std::vector<std::string> conditions{"d.status = 'saved'", "d.duplicate_of IS NULL"};
    std::vector<SQLValue> values;
    planFilterSQL(conditions, values, plan, {"c.date", "c.total_cents", std::nullopt, false, true},
                  Spending::merchantNames(plan, store));
    std::string sql = "SELECT d.id, d.name, c.date, c.issuer, c.total_cents\n"
                      "FROM documents d LEFT JOIN cards c ON c.document_id = d.id\nWHERE ";
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : "") + conditions[i];
    // The id breaks ties, so documents with the same date or time of adding keep a stable order,
    // which matters when a limit cuts the list. Any list order but newest, none included, sorts by
    // date.
    sql += std::string(" ORDER BY ") + (plan.list == ListOrder::newest ? "d.added_at DESC, d.id DESC" : "c.date, d.id");
    if (plan.limit) sql += " LIMIT " + std::to_string(*plan.limit);
    const SQLRows rows = store.database().withConnection([&](const SQLConnection& c) { return c.query(sql, values); });
    std::vector<ListedDocument> documents;
    // The row indexes follow the SELECT's column order, so the two must change together.
    for (const SQLRow& row : rows)
        documents.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].textValue(),
                             row[3].textValue(), row[4].intValue()});
    return documents;
}

// Gives none for a text that is no calendar day; listingLine then leaves the date out.
std::optional<std::string> longDateText(const std::string& day) {
    const std::optional<CalendarDay> calendarDay = CalendarDay::fromIso(day);
    if (!calendarDay) return std::nullopt;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kLong));
    if (!format) return std::nullopt;
    // The day is formatted as midnight UTC. In the computer's own zone, anywhere west of UTC would
    // show the day before. The format takes ownership of the zone.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    const auto millis = calendarDay->days().time_since_epoch() / std::chrono::milliseconds(1);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millis), text);
    return utf8(text);
}

// A missing or empty issuer falls back to the document's name, and absent parts leave no stray
// comma: with only a name the line is "- Lease.pdf [1]". A total of 0 is still shown, as only a
// missing one is skipped.
std::string listingLine(const ListedDocument& document, std::size_t position) {
    std::vector<std::string> parts{document.issuer && !document.issuer->empty() ? *document.issuer : document.name};
    if (document.date)
        if (auto day = longDateText(*document.date)) parts.push_back(*day);
    if (document.cents) parts.push_back(HomeCurrency::currencyText(*document.cents, HomeCurrency::cachedCode()));
    std::string line = "- ";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : "") + parts[i];
    return line + " [" + std::to_string(position) + "]";
}

std::string listingReply(const std::vector<ListedDocument>& documents, const QuestionPlan& plan) {
    if (documents.empty()) return "I found no documents" + planScopeText(plan, {}) + ".";
    std::string reply;
    // Positions count from 1, so the number in brackets is the vector index plus one; reordering
    // the documents afterwards would break that link.
    for (std::size_t i = 0; i < documents.size(); ++i) reply += (i ? "\n" : "") + listingLine(documents[i], i + 1);
    return reply;
}

} // namespace qor::DocumentListing
