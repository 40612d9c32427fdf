/*
 * Stores a list of sources behind a text as JSON inside a trailing HTML comment, and takes the two
 * apart again. Splitting is all or nothing: unless the whole receipt reads well, the stored text
 * comes back untouched with an empty list.
 */
#include "ReadingReceipt.h"

#include <nlohmann/json.hpp>

namespace qor {

namespace {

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
    // The last marker is the receipt's own, even if the text holds another: JSON escapes newlines,
    // so a source name can't contain the marker's raw ones.
    const std::size_t at = text.rfind(marker);
    // Marker and closing could share one space, as in "quorrel-reading -->"; the length below
    // would then wrap round.
    if (at == std::string_view::npos || at + marker.size() > text.size() - closing.size()) return {stored, {}};
    const std::string_view body = text.substr(at + marker.size(), text.size() - closing.size() - at - marker.size());
    // With exceptions off, bad JSON gives a discarded value, which is not an array.
    const nlohmann::json list = nlohmann::json::parse(body, nullptr, false);
    if (!list.is_array()) return {stored, {}};
    std::vector<SourceRead> reading;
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

} // namespace qor
