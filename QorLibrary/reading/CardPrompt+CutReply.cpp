#include "reading/CardPrompt.h"

#include "reading/JsonCutPoints.h"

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

} // namespace

std::optional<DocumentCard> cardFromCutReply(std::string_view reply) {
    return longestReadable(reply, [](std::string_view text) { return card(text); });
}

std::optional<More> moreFromCutReply(std::string_view reply) {
    return longestReadable(reply, [](std::string_view text) { return more(text); });
}

} // namespace qor::CardPrompt
