/*
 * Stores a reading receipt at the end of a text, takes it off again, and words it for display. The
 * receipt is a JSON list inside an HTML comment; embedding appends it and splitting accepts it
 * only when it is whole and well formed, otherwise handing back the stored text untouched. The
 * wording functions skip sources without a size and say "all" only when nothing is left unread,
 * leaving 1 to 99 percent for the rest.
 */
#include "records/ReadingReceipt.h"

#include <nlohmann/json.hpp>
#include <unicode/numberformatter.h>

#include <algorithm>

namespace qor {

namespace {

// The two line breaks belong to the marker, so splitting removes them with the receipt. Texts
// already stored carry these exact characters; with another marker their receipts would stay in
// the text.
constexpr std::string_view marker = "\n\n<!-- quorrel-reading ";
constexpr std::string_view closing = " -->";

} // namespace

std::string embedReadingReceipt(const std::string& text, const std::vector<SourceRead>& reading) {
    if (reading.empty()) return text;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SourceRead& source : reading)
        list.push_back({{"name", source.name}, {"read", source.read}, {"whole", source.whole}});
    return text + std::string(marker) + list.dump() + std::string(closing);
}

std::pair<std::string, std::vector<SourceRead>> splitReadingReceipt(const std::string& stored) {
    const std::string_view text = stored;
    if (!text.ends_with(closing)) return {stored, {}};
    // The last marker is the receipt's own: JSON escapes line breaks within names, so the marker's
    // raw ones can't occur inside the list.
    const std::size_t at = text.rfind(marker);
    // The marker ends and the closing begins with a space. In a text ending "quorrel-reading -->"
    // they share it, and without this check the body length below would wrap around.
    if (at == std::string_view::npos || at + marker.size() > text.size() - closing.size()) return {stored, {}};
    const std::string_view body = text.substr(at + marker.size(), text.size() - closing.size() - at - marker.size());
    // With exceptions turned off, malformed JSON gives a discarded value, which is no array and so
    // fails the next check.
    const nlohmann::json list = nlohmann::json::parse(body, nullptr, false);
    if (!list.is_array()) return {stored, {}};
    std::vector<SourceRead> reading;
    // One bad entry rejects the whole receipt, so a partial list is never returned.
    for (const nlohmann::json& entry : list) {
        if (!entry.is_object()) return {stored, {}};
        const auto name = entry.find("name");
        const auto read = entry.find("read");
        const auto whole = entry.find("whole");
        if (name == entry.end() || read == entry.end() || whole == entry.end() || !name->is_string() ||
            !read->is_number_integer() || !whole->is_number_integer())
            return {stored, {}};
        reading.push_back({name->get<std::string>(), read->get<std::int64_t>(), whole->get<std::int64_t>()});
    }
    return {std::string(text.substr(0, at)), reading};
}

namespace ReadingReceipt {

namespace {

// Wide enough that a hundred times any sum of 64-bit counts fits.
__extension__ typedef __int128 Wide;

// Adding half of whole rounds to nearest: 2 of 3 gives (200 + 1) / 3 = 67. The clamp turns 999 of
// 1000, which rounds to 100, into 99, and nothing read into 1.
std::int64_t widePercent(Wide read, Wide whole) {
    if (whole <= 0) return 1;
    return static_cast<std::int64_t>(std::clamp<Wide>((read * 100 + whole / 2) / whole, 1, 99));
}

} // namespace

std::int64_t percent(std::int64_t read, std::int64_t whole) { return widePercent(read, whole); }

std::string percentText(std::int64_t percent) {
    UErrorCode status = U_ZERO_ERROR;
    // The percent unit adds the sign without scaling, so 42 is shown as 42 percent, not 4200.
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                               .unit(icu::NoUnit::percent())
                               .precision(icu::number::Precision::integer())
                               .formatInt(percent, status);
    std::string text;
    if (U_FAILURE(status)) return std::to_string(percent) + "%";
    return formatted.toString(status).toUTF8String(text);
}

std::optional<std::string> summary(const std::vector<SourceRead>& reading) {
    std::vector<SourceRead> sized;
    std::copy_if(reading.begin(), reading.end(), std::back_inserter(sized),
                 [](const SourceRead& s) { return s.whole > 0; });
    if (sized.empty()) return std::nullopt;
    const std::string noun = sized.size() == 1 ? "your source" : "your sources";
    // Checked source by source, not on the sums: 200 read of 100 would otherwise hide a second
    // source with 0 read of 100.
    if (std::all_of(sized.begin(), sized.end(), [](const SourceRead& s) { return s.read >= s.whole; }))
        return "Read all of " + noun;
    // Summing weights sources by size: 10 of 10 and 0 of 90 make 10 percent, not the average of
    // 50.
    Wide read = 0, whole = 0;
    for (const SourceRead& s : sized) {
        read += s.read;
        whole += s.whole;
    }
    return "Read about " + percentText(widePercent(read, whole)) + " of " + noun;
}

std::vector<std::string> lines(const std::vector<SourceRead>& reading) {
    std::vector<std::string> out;
    for (const SourceRead& s : reading) {
        if (s.whole <= 0) continue;
        const std::string name = s.name.empty() ? "A document" : s.name;
        out.push_back(name + (s.read >= s.whole ? ": all of it" : ": about " + percentText(percent(s.read, s.whole))));
    }
    return out;
}

} // namespace ReadingReceipt

} // namespace qor
