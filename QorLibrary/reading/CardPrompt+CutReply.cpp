#include "reading/CardPrompt.h"

#include "reading/JsonCutPoints.h"

#include <nlohmann/json.hpp>

namespace qor::CardPrompt {

namespace {

// The longest closed prefix that reads; a failed read only moves on to the next shorter one.
template <class Read>
auto longestReadable(std::string_view reply, Read read) -> std::optional<decltype(read(reply))> {
    const std::vector<JsonCutPoint> points = jsonCutPoints(reply);
    for (auto point = points.rbegin(); point != points.rend(); ++point) {
        try {
            return read(closedText(reply, *point));
        } catch (const ReplyDecodingError&) {}
    }
    return std::nullopt;
}

// A reply that began to repeat inside one member, where no shorter text reads: the members written
// before it, with the key numbers and summary a card needs left empty. The member being written is
// dropped whole, since that is where the model lost its way; a card with no type, issuer or title
// is not kept.
std::optional<DocumentCard> cardFromFinishedMembers(std::string_view reply) {
    const std::vector<std::size_t> ends = jsonMemberEnds(reply);
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        nlohmann::json members = nlohmann::json::parse(closedText(reply, {*end, "}"}), nullptr, false);
        if (!members.is_object()) continue;
        if (!members.contains("key_numbers") && !members.contains("keyNumbers"))
            members["key_numbers"] = nlohmann::json::array();
        if (!members.contains("summary")) members["summary"] = "";
        try {
            return card(members.dump());
        } catch (const ReplyDecodingError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<DocumentCard> cardFromCutReply(std::string_view reply) {
    if (auto kept = longestReadable(reply, [](std::string_view text) { return card(text); })) return kept;
    return cardFromFinishedMembers(reply);
}

std::optional<More> moreFromCutReply(std::string_view reply) {
    return longestReadable(reply, [](std::string_view text) { return more(text); });
}

} // namespace qor::CardPrompt
