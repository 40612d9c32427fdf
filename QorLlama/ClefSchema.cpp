/*
 * Turns the JSON text of a classifier request into a ClefSchema and checks it against a head's
 * weights. decode first rewrites every object key to camel case, then reads each field through
 * range-checked number conversions, and throws when a field is missing or malformed. validate runs
 * on the decoded schema once the weights are at hand, since the permitted question types depend on
 * them. Both stop at the first problem found.
 */
#include "QorLlama/ClefSchema.h"

#include "QorLlama/EngineError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <type_traits>

namespace qor {

namespace {

// "prefix_ids" and "prefixIds" name the same field.
std::string camelCase(const std::string& key) {
    // A key without an underscore must return unchanged: the lowercasing below would turn
    // "prefixIds" into "prefixids".
    if (key.find('_') == std::string::npos) {
        return key;
    }
    std::string out;
    bool first = true;
    size_t start = 0;
    // For "prefix_ids" the words are [0, 6) and [7, 10), then start becomes 11 and the loop ends.
    // A trailing underscore leaves start equal to the size, which yields one harmless empty word.
    while (start <= key.size()) {
        const size_t end = std::min(key.find('_', start), key.size());
        std::string word = key.substr(start, end - start);
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        // An empty first word still counts as the first, so "_ids" becomes "Ids".
        if (!first && !word.empty()) {
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        }
        out += word;
        first = false;
        start = end + 1;
    }
    return out;
}

// Rebuilds the whole tree recursively; only keys change, so ids held as string values keep their
// spelling.
nlohmann::json camelKeys(const nlohmann::json& value) {
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : value) {
            out.push_back(camelKeys(item));
        }
        return out;
    }
    if (!value.is_object()) {
        return value;
    }
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : value.items()) {
        // When an object has both spellings, the one visited last wins. Keys are visited in sorted
        // order and '_' sorts after capitals, so "prefix_ids" replaces "prefixIds".
        out[camelCase(key)] = camelKeys(item);
    }
    return out;
}

// nlohmann would truncate a float where an integer belongs, narrow a large integer and
// convert a number out of the target's range with undefined behaviour: the schema's numbers
// are checked first. A value that is no number keeps the JSON reader's own error.
template <typename T>
T number(const nlohmann::json& value) {
    if (!value.is_number()) {
        return value.get<T>();
    }
    // The test is on how the JSON number is written, not on its value: 3.0 is refused as well as
    // 3.5.
    if (std::is_integral_v<T> && value.is_number_float()) {
        throw EngineError::classifier("schema value " + value.dump() + " is not a whole number");
    }
    bool fits = true;
    if constexpr (std::is_integral_v<T>) {
        // Unsigned values are compared as uint64_t, because one above the int64_t maximum would
        // turn negative in the signed branch. For int32_t, 2147483648 fails here while 2147483647
        // passes.
        fits = value.is_number_unsigned()
                   ? value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max())
                   : value.get<int64_t>() >= std::numeric_limits<T>::min() &&
                         value.get<int64_t>() <= std::numeric_limits<T>::max();
    } else {
        const double d = value.get<double>();
        // For float, 1e39 is finite as a double but beyond the largest float, so it is refused
        // before the narrowing.
        fits = std::isfinite(d) && std::abs(d) <= std::numeric_limits<T>::max();
    }
    if (!fits) {
        throw EngineError::classifier("schema value " + value.dump() + " is out of range");
    }
    return value.get<T>();
}

template <typename T>
std::vector<T> numbers(const nlohmann::json& value) {
    if (!value.is_array()) {
        return value.get<std::vector<T>>();
    }
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        out.push_back(number<T>(item));
    }
    return out;
}

} // namespace

ClefSchema ClefSchema::decode(std::string_view bytes) {
    const auto json = camelKeys(nlohmann::json::parse(bytes));
    ClefSchema schema;
    schema.prefixIds = numbers<int32_t>(json.at("prefixIds"));
    schema.restIds = numbers<int32_t>(json.at("restIds"));
    for (const auto& q : json.at("questions")) {
        Question question;
        question.id = q.at("id").get<std::string>();
        question.type = number<int64_t>(q.at("type"));
        question.span = numbers<int64_t>(q.at("span"));
        for (const auto& o : q.at("options")) {
            question.options.push_back(Option{o.at("id").get<std::string>(), numbers<int64_t>(o.at("span"))});
        }
        schema.questions.push_back(std::move(question));
    }
    for (const auto& row : json.at("lexical")) {
        schema.lexical.push_back(numbers<float>(row));
    }
    const auto& head = json.at("head");
    schema.head = Head{number<int64_t>(head.at("hiddenSize")), number<int64_t>(head.at("width")),
                       number<int64_t>(head.at("heads"))};
    // Lexical rows run across all questions, one per option: two questions with 3 and 2 options
    // need exactly 5 rows.
    size_t options = 0;
    for (const auto& question : schema.questions) {
        options += question.options.size();
    }
    if (schema.lexical.size() != options) {
        throw EngineError::classifier("schema has " + std::to_string(schema.lexical.size()) + " lexical rows");
    }
    return schema;
}

void ClefSchema::validate(const ClefWeights& weights) const {
    // Always throws, so the checks below may rely on the conditions tested before them.
    const auto fail = [](const std::string& text) { throw EngineError::classifier("schema " + text); };
    if (questions.empty()) {
        fail("has no questions");
    }
    // The end is exclusive: with 10 rest tokens, [7, 10] passes, while [10, 10] and [7, 11] fail.
    // The length is tested first so that both reads are in bounds; entries past the second are
    // ignored.
    const auto checkSpan = [&](const std::vector<int64_t>& span, const std::string& owner) {
        // A span may reach back before the rest tokens; that is checked once rows are known.
        if (span.size() < 2 || span[1] <= span[0] || span[1] > static_cast<int64_t>(restIds.size())) {
            fail("span of " + owner + " is not a span of the rest tokens");
        }
    };
    for (const auto& question : questions) {
        checkSpan(question.span, question.id);
        // The type is a row index into the type embedding, hence the exclusive upper bound.
        if (question.type < 0 || question.type >= weights.typeEmbedding.rows) {
            fail("type of " + question.id + " is not a type of the head");
        }
        // A fresh set per question: option ids must be unique within one question but may recur in
        // another.
        std::set<std::string> ids;
        for (const auto& option : question.options) {
            checkSpan(option.span, question.id + "/" + option.id);
            if (!ids.insert(option.id).second) {
                fail("repeats option " + option.id + " in " + question.id);
            }
        }
    }
    for (const auto& row : lexical) {
        if (static_cast<int64_t>(row.size()) != head.hiddenSize) {
            fail("lexical row length differs from hiddenSize");
        }
    }
}

} // namespace qor
