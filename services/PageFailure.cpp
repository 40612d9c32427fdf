/*
 * Converts a page failure between three forms: its fields, the sentence shown for it, and a JSON
 * object. text() builds the sentence from the word tables below, and pageFailure() takes it apart
 * with the same tables, so a change to a word affects both writing and reading. The JSON form uses
 * separate name tables, and there an unknown name turns the failure into the kind `other`.
 */
#include "services/PageFailure.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace qor {

namespace {

using Kind = PageFailure::Kind;
using Step = PageFailure::Step;

// The names of the JSON form. The declared count must equal the number of pairs: a larger one
// would leave entries with a null name, which valueNamed would then compare as a string.
constexpr std::array<std::pair<Kind, const char*>, 10> kindNames{{
    {Kind::other, "other"},
    {Kind::unreadable, "unreadable"},
    {Kind::passwordProtected, "passwordProtected"},
    {Kind::noPages, "noPages"},
    {Kind::treeLoops, "treeLoops"},
    {Kind::treeTooDeep, "treeTooDeep"},
    {Kind::treeTooLarge, "treeTooLarge"},
    {Kind::undrawn, "undrawn"},
    {Kind::tooLong, "tooLong"},
    {Kind::deadline, "deadline"},
}};
// These serve JSON only; the sentence uses stepWords, where readText is "read its text".
constexpr std::array<std::pair<Step, const char*>, 4> stepNames{{
    {Step::draw, "draw"},
    {Step::readText, "readText"},
    {Step::recognize, "recognize"},
    {Step::measure, "measure"},
}};

// The words of each step in the failure's text, after "to".
constexpr std::array<std::pair<Step, const char*>, 4> stepWords{{
    {Step::draw, "draw"},
    {Step::readText, "read its text"},
    {Step::recognize, "recognize its text"},
    {Step::measure, "measure"},
}};

// The texts of the failures without numbers.
constexpr std::array<std::pair<Kind, const char*>, 3> plainTexts{{
    {Kind::unreadable, "not a readable PDF"},
    {Kind::passwordProtected, "the PDF is password-protected"},
    {Kind::noPages, "the PDF has no pages"},
}};

// Sentences already stored are matched against these exact pieces, spaces included, so rewording
// one makes the older texts unrecognizable.
constexpr std::string_view treeText = "the PDF's ";
constexpr std::string_view loopWords = "page tree leads back into itself";
constexpr std::string_view deepWords[2] = {"page tree is nested more than ", " levels deep"};
constexpr std::string_view largeWords[2] = {"page tree holds more than ", " entries"};
constexpr std::string_view undrawnWords[2] = {"cannot render page ", " of "};
constexpr std::string_view longWords[3] = {"page ", " took longer than ", " seconds"};

// Gives the empty text for a value the table lacks, as plainTexts does for most kinds.
template <class Value, std::size_t N>
const char* nameOf(const std::array<std::pair<Value, const char*>, N>& names, Value value) {
    for (const auto& [known, name] : names)
        if (known == value) return name;
    return "";
}

// The reverse of nameOf: an exact, case-sensitive match of the whole name.
template <class Value, std::size_t N>
std::optional<Value> valueNamed(const std::array<std::pair<Value, const char*>, N>& names, std::string_view name) {
    for (const auto& [known, text] : names)
        if (text == name) return known;
    return std::nullopt;
}

// Digits in groups of three, as the refusals write their limits: "1,000,000".
std::string grouped(std::int64_t number) {
    std::string digits = std::to_string(number);
    const std::size_t sign = digits.starts_with('-') ? 1 : 0;
    // Works from the right, so a comma already inserted doesn't shift the places still to come:
    // 1234567 becomes 1234,567 and then 1,234,567. Counting from `sign` keeps -123 from becoming
    // -,123.
    for (auto at = digits.size(); at > sign + 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// The whole text as a number: digits alone, or with commas between groups of three when grouped.
std::optional<std::int64_t> number(std::string_view text, bool groupedDigits = false) {
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A comma is dropped only where a multiple of four characters remains, itself included: in
        // "1,000,000" that is 8 and then 4. A comma elsewhere stays in `digits` and makes the
        // parse below stop early.
        if (text[i] == ',' && groupedDigits && i > 0 && (text.size() - i) % 4 == 0) continue;
        digits += text[i];
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Refuses an empty text, a number too large for 64 bits, trailing characters and negative
    // values.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0)
        return std::nullopt;
    return value;
}

// The text between `before` and `after` that makes up the whole of `text`.
std::optional<std::string_view> between(std::string_view text, std::string_view before, std::string_view after) {
    // The length test keeps the two ends from sharing characters. "page tree is nested more than
    // levels deep" starts and ends as required, but both ends claim the same space; without the
    // test the length below would wrap around.
    if (!text.starts_with(before) || !text.ends_with(after) || text.size() < before.size() + after.size())
        return std::nullopt;
    return text.substr(before.size(), text.size() - before.size() - after.size());
}

// Reads "page 3 took longer than 60 seconds to draw" piece by piece: page 3, 60 seconds, and then
// the optional step. Any piece that doesn't fit gives none.
std::optional<PageFailure> tooLongOf(std::string_view text) {
    if (!text.starts_with(longWords[0])) return std::nullopt;
    const auto took = text.find(longWords[1]);
    if (took == std::string_view::npos) return std::nullopt;
    const auto page = number(text.substr(longWords[0].size(), took - longWords[0].size()));
    std::string_view rest = text.substr(took + longWords[1].size());
    const auto unit = rest.find(longWords[2]);
    if (!page || unit == std::string_view::npos) return std::nullopt;
    const std::string_view seconds = rest.substr(0, unit);
    // strtod alone would also accept a sign, "inf" or an exponent.
    if (seconds.empty() || seconds.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    PageFailure failure{Kind::tooLong, *page};
    failure.seconds = std::strtod(std::string(seconds).c_str(), nullptr);
    rest.remove_prefix(unit + longWords[2].size());
    // With a step the kind stays tooLong even if the seconds have a point, as in "0.500000 seconds
    // to draw"; the point decides only when nothing follows.
    if (!rest.empty()) {
        if (!rest.starts_with(" to ")) return std::nullopt;
        failure.step = valueNamed(stepWords, rest.substr(4));
        if (!failure.step) return std::nullopt;
    } else if (seconds.find('.') != std::string_view::npos) {
        // Only the application's deadline is written with a point in whole seconds.
        failure.kind = Kind::deadline;
    }
    return failure;
}

} // namespace

// The same three kinds for which pageTreeWords has words.
bool PageFailure::refusesPageTree() const {
    return kind == Kind::treeLoops || kind == Kind::treeTooDeep || kind == Kind::treeTooLarge;
}

std::string pageTreeWords(const PageFailure& failure) {
    // A missing limit is written as 0.
    const std::string limit = grouped(failure.limit.value_or(0));
    switch (failure.kind) {
    case Kind::treeLoops:
        return std::string(loopWords);
    case Kind::treeTooDeep:
        return std::string(deepWords[0]) + limit + std::string(deepWords[1]);
    case Kind::treeTooLarge:
        return std::string(largeWords[0]) + limit + std::string(largeWords[1]);
    default:
        return "";
    }
}

std::string secondsText(const PageFailure& failure) {
    const double seconds = failure.seconds.value_or(0);
    if (failure.kind == Kind::deadline) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", seconds);
        std::string text = buffer;
        // %g writes 120 as "120", which would read back as a budget; the added ".0" is what lets
        // tooLongOf recognize a deadline. 2.5 already has its point, and a text with an exponent
        // is left as it is.
        if (text.find_first_of(".e") == std::string::npos) text += ".0";
        return text;
    }
    // The bound keeps the cast within the integer's range; infinity and NaN fail the condition
    // too. A fraction falls through to six decimals, 0.5 as "0.500000".
    if (std::floor(seconds) == seconds && std::fabs(seconds) < 1e15)
        return std::to_string(static_cast<std::int64_t>(seconds));
    return std::to_string(seconds);
}

std::string text(const PageFailure& failure) {
    // A failure without a page is worded as being about page 1.
    const std::string page = std::to_string(failure.page.value_or(1));
    switch (failure.kind) {
    case Kind::unreadable:
    case Kind::passwordProtected:
    case Kind::noPages:
        return nameOf(plainTexts, failure.kind);
    case Kind::treeLoops:
    case Kind::treeTooDeep:
    case Kind::treeTooLarge:
        return std::string(treeText) + pageTreeWords(failure);
    case Kind::undrawn:
        // The sentence counts pages from 0 and the field from 1, so page 3 of 12 is written "page
        // 2 of 12". pageFailure adds the 1 back.
        return std::string(undrawnWords[0]) + std::to_string(failure.page.value_or(1) - 1) +
               std::string(undrawnWords[1]) + std::to_string(failure.pages.value_or(0));
    case Kind::tooLong:
    case Kind::deadline: {
        std::string said = std::string(longWords[0]) + page + std::string(longWords[1]) + secondsText(failure) +
                           std::string(longWords[2]);
        if (failure.step) said += std::string(" to ") + nameOf(stepWords, *failure.step);
        return said;
    }
    case Kind::other:
        break;
    }
    // The kind `other` has no words of its own, so a caller needs the reply's text for it.
    return "";
}

// Tries the fixed sentences first, then each opening in turn. Once an opening matches, that branch
// gives the final answer, except that whatever doesn't open like a tree or drawing failure is left
// to tooLongOf.
std::optional<PageFailure> pageFailure(std::string_view text) {
    if (const auto plain = valueNamed(plainTexts, text)) return PageFailure{*plain};
    if (const auto words = between(text, treeText, "")) {
        if (*words == loopWords) return PageFailure{Kind::treeLoops};
        // Both limits are read with their commas: "page tree holds more than 1,000 entries" gives
        // treeTooLarge with the limit 1000.
        for (const auto& [kind, around] :
             {std::pair{Kind::treeTooDeep, deepWords}, std::pair{Kind::treeTooLarge, largeWords}})
            if (const auto limit = between(*words, around[0], around[1]))
                if (const auto value = number(*limit, true)) {
                    PageFailure failure{kind};
                    failure.limit = *value;
                    return failure;
                }
        return std::nullopt;
    }
    if (const auto numbers = between(text, undrawnWords[0], "")) {
        const auto of = numbers->find(undrawnWords[1]);
        if (of == std::string_view::npos) return std::nullopt;
        const auto index = number(numbers->substr(0, of));
        const auto pages = number(numbers->substr(of + undrawnWords[1].size()));
        // Both numbers must be digits alone, so "cannot render page 2 of many" names no failure.
        if (!index || !pages) return std::nullopt;
        return PageFailure{Kind::undrawn, *index + 1, *pages};
    }
    return tooLongOf(text);
}

const char* rawValue(PageFailure::Kind kind) { return nameOf(kindNames, kind); }
const char* rawValue(PageFailure::Step step) { return nameOf(stepNames, step); }

Json JsonCoding<PageFailure>::write(const PageFailure& value) {
    JsonObjectWriter writer;
    writer.add("kind", std::string(rawValue(value.kind)));
    writer.add("page", value.page);
    writer.add("pages", value.pages);
    writer.add("seconds", value.seconds);
    writer.add("limit", value.limit);
    // The step needs this test because rawValue takes a step, not an optional one.
    if (value.step) writer.add("step", std::string(rawValue(*value.step)));
    return writer.take();
}

PageFailure JsonCoding<PageFailure>::read(const Json& json, const std::string& path) {
    const JsonObjectReader reader(json, path);
    // Kind and step are read as plain strings and looked up afterwards, so an unknown name reaches
    // the fallback below instead of an error.
    std::string kind;
    std::optional<std::string> step;
    PageFailure value;
    reader.get("kind", kind);
    reader.get("page", value.page);
    reader.get("pages", value.pages);
    reader.get("seconds", value.seconds);
    reader.get("limit", value.limit);
    reader.get("step", step);
    value.kind = valueNamed(kindNames, kind).value_or(Kind::other);
    if (step) {
        value.step = valueNamed(stepNames, *step);
        // Must follow the assignment of the kind, which would otherwise overwrite this. A known
        // kind is given up as well, since its sentence would lack the step; the numbers already
        // read stay in place.
        if (!value.step) value.kind = Kind::other;
    }
    return value;
}

} // namespace qor
