/*
 * Turns answers and their citations into JSON and back, and finds, rewrites and filters the
 * citation marks in an answer's text. Writing leaves out optional fields that hold nothing, and
 * reading takes a left-out key as none, so the two directions must keep the same keys. Reading
 * checks types itself and reports trouble with the JSON library's exceptions. On the text side,
 * marks are first brought to the form "[n]" by writtenCitations or expandCitationRuns;
 * citedNumbers sees only that form, and keepCited builds on citedNumbers.
 */
#include "records/AnswerRecords.h"

#include <algorithm>
#include <regex>
#include <set>

namespace qor {

namespace {

// An empty optional adds no key at all, not a null. The readers depend on this: they test for the
// key alone, and a null under it would throw.
template <typename T, typename Json>
void putOptional(Json& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

template <typename T>
std::optional<T> optionalAt(const nlohmann::json& json, const char* key) {
    if (!json.contains(key)) return std::nullopt;
    return json.at(key).get<T>();
}

// Checks the kind of a value before it is converted, because the library's own conversion is
// lenient between numbers: 3.7 read as an integer would quietly become 3. A missing key throws
// from at(), a wrong kind throws here, and both are nlohmann::json::exception. The returned
// reference points into the given json and lives no longer than it.
const nlohmann::json& typed(const nlohmann::json& json, const char* key, bool (nlohmann::json::*is)() const noexcept) {
    const nlohmann::json& value = json.at(key);
    if (!(value.*is)())
        throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" is of another type", &value);
    return value;
}

std::string textAt(const nlohmann::json& json, const char* key) {
    return typed(json, key, &nlohmann::json::is_string).get<std::string>();
}

std::int64_t integerAt(const nlohmann::json& json, const char* key) {
    return typed(json, key, &nlohmann::json::is_number_integer).get<std::int64_t>();
}

// Reads the same three keys that toJson(Citation) writes under "reading"; all are required once
// that object is there.
SourceRead sourceReadFromJson(const nlohmann::json& json) {
    return {textAt(json, "name"), integerAt(json, "read"), integerAt(json, "whole")};
}

} // namespace

// Nothing sets the flag back, so after the first call asked() stays true for the life of the
// object. The lock lets one thread ask while another is reading.
void AnswerNow::ask() {
    std::lock_guard guard(lock_);
    asked_ = true;
}

bool AnswerNow::asked() const {
    std::lock_guard guard(lock_);
    return asked_;
}

// The ordered JSON type keeps the keys in the order they are added here, so equal citations give
// equal text.
nlohmann::ordered_json toJson(const Citation& citation) {
    nlohmann::ordered_json json = {{"number", citation.number},
                                   {"documentID", citation.documentID},
                                   {"name", citation.name},
                                   {"section", citation.section},
                                   {"text", citation.text}};
    putOptional(json, "score", citation.score);
    putOptional(json, "cents", citation.cents);
    putOptional(json, "date", citation.date);
    if (citation.reading)
        json["reading"] = {
            {"name", citation.reading->name}, {"read", citation.reading->read}, {"whole", citation.reading->whole}};
    putOptional(json, "quotes", citation.quotes);
    return json;
}

nlohmann::ordered_json toJson(const std::vector<Citation>& citations) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Citation& citation : citations) list.push_back(toJson(citation));
    return list;
}

nlohmann::ordered_json toJson(const Answer& answer) {
    nlohmann::ordered_json json = {
        {"question", answer.question}, {"plan", toJson(answer.plan)}, {"answer", answer.answer}};
    putOptional(json, "value", answer.value);
    json["citations"] = toJson(answer.citations);
    json["seconds"] = answer.seconds;
    putOptional(json, "proposal", answer.proposal);
    putOptional(json, "summary", answer.summary);
    return json;
}

Citation citationFromJson(const nlohmann::json& json) {
    Citation citation;
    citation.number = integerAt(json, "number");
    citation.documentID = integerAt(json, "documentID");
    citation.name = textAt(json, "name");
    citation.section = textAt(json, "section");
    citation.text = textAt(json, "text");
    citation.score = optionalAt<double>(json, "score");
    // Goes through integerAt and not optionalAt, so that 12.5 is refused instead of being cut to
    // 12.
    citation.cents = json.contains("cents") ? std::optional(integerAt(json, "cents")) : std::nullopt;
    citation.date = json.contains("date") ? std::optional(textAt(json, "date")) : std::nullopt;
    if (json.contains("reading")) citation.reading = sourceReadFromJson(json.at("reading"));
    citation.quotes = optionalAt<std::vector<std::string>>(json, "quotes");
    return citation;
}

std::vector<Citation> citationsFromJson(const nlohmann::json& json) {
    // Without this check a null would loop zero times and pass for an empty list, and an object
    // would be walked value by value.
    if (!json.is_array()) throw nlohmann::json::type_error::create(302, "citations are not a list", &json);
    std::vector<Citation> citations;
    for (const nlohmann::json& entry : json) citations.push_back(citationFromJson(entry));
    return citations;
}

Answer answerFromJson(const nlohmann::json& json) {
    Answer answer;
    answer.question = textAt(json, "question");
    answer.plan = questionPlanFromJson(json.at("plan"));
    answer.answer = textAt(json, "answer");
    answer.value = json.contains("value") ? std::optional(integerAt(json, "value")) : std::nullopt;
    answer.citations = citationsFromJson(json.at("citations"));
    // A whole number such as 2 is accepted here too and becomes 2.0.
    answer.seconds = typed(json, "seconds", &nlohmann::json::is_number).get<double>();
    answer.proposal = json.contains("proposal") ? std::optional(textAt(json, "proposal")) : std::nullopt;
    answer.summary = json.contains("summary") ? std::optional(textAt(json, "summary")) : std::nullopt;
    return answer;
}

std::string expandCitationRuns(std::string_view text) {
    // Needs at least two numbers, so "[1]" does not match and is copied through as plain text.
    static const std::regex run(R"(\[(\d+(?:\s*,\s*\d+)+)\])");
    static const std::regex number(R"(\d+)");
    std::string out;
    // Marks the end of the last match. Each round copies the text between there and the next
    // match, and the append after the loop adds the tail: "see [1, 3]." is built from "see ",
    // "[1][3]" and ".".
    auto rest = text.begin();
    for (std::cregex_iterator it(text.begin(), text.end(), run), end; it != end; ++it) {
        const std::cmatch& match = *it;
        out.append(rest, match[0].first);
        for (std::cregex_iterator n(match[1].first, match[1].second, number); n != end; ++n)
            out += "[" + n->str() + "]";
        rest = match[0].second;
    }
    out.append(rest, text.end());
    return out;
}

std::string writtenCitations(std::string_view text) {
    // The numbers and names pieces are joined into mark, so they must be initialized before it.
    static const std::string numbers = R"((\d+(?:\s*(?:,|and|&)\s*\d+)*))";
    static const std::string names = R"((?:sources?|excerpts?|documents?|docs?|passages?)\s*#?\s*)";
    // The wide brackets are alternatives and not a character class, because std::regex works on
    // single bytes here and a class would match parts of a multi-byte character. In the
    // round-bracket form the naming word is required, which is what leaves "(1)" alone.
    static const std::regex mark("(?:\\[|【|［)\\s*(?:\\^|" + names + ")?" + numbers + "\\s*(?:\\]|】|］)|\\(\\s*" +
                                     names + numbers + "\\s*\\)",
                                 std::regex::icase);
    static const std::regex number(R"(\d+)");
    std::string out;
    auto rest = text.begin();
    for (std::cregex_iterator it(text.begin(), text.end(), mark), end; it != end; ++it) {
        const std::cmatch& match = *it;
        out.append(rest, match[0].first);
        // Each half of the pattern has its own capture of the numbers: "[Sources 1 and 2]" fills
        // group 1, "(Excerpt 3)" fills group 2.
        const auto& run = match[1].matched ? match[1] : match[2];
        for (std::cregex_iterator n(run.first, run.second, number); n != end; ++n) out += "[" + n->str() + "]";
        rest = match[0].second;
    }
    out.append(rest, text.end());
    return out;
}

std::vector<std::int64_t> citedNumbers(std::string_view text) {
    static const std::regex cited(R"(\[(\d+)\])");
    std::vector<std::int64_t> numbers;
    for (std::cregex_iterator it(text.begin(), text.end(), cited), end; it != end; ++it) {
        const std::string digits = (*it)[1].str();
        // Any 18-digit number fits in 64 bits, so stoll cannot throw for range. A longer one is
        // skipped as if it were not cited.
        if (digits.size() <= 18) numbers.push_back(std::stoll(digits));
    }
    return numbers;
}

// Kept citations stay in the order of the list, not of the text: with sources 1, 2 and 3, the text
// "[3] [1] [3]" keeps 1 and 3. If the text cites only numbers that no source has, the result is
// empty, even when a source was read in part.
std::vector<Citation> keepCited(const std::vector<Citation>& citations, std::string_view text) {
    const std::vector<std::int64_t> numbers = citedNumbers(text);
    if (numbers.empty()) {
        const bool partly = std::ranges::any_of(citations, &Citation::readInPart);
        return partly ? citations : std::vector<Citation>{};
    }
    const std::set<std::int64_t> cited(numbers.begin(), numbers.end());
    std::vector<Citation> kept;
    std::ranges::copy_if(citations, std::back_inserter(kept),
                         [&](const Citation& citation) { return cited.contains(citation.number); });
    return kept;
}

} // namespace qor
