/*
 * Compares text by Unicode canonical equivalence and turns the generation, embedding, rerank,
 * count and classify messages into Json and back. Each message has one generic lambda pairing its
 * keys with its members; `write` hands it to `writeFields` and `read` hands the same one to
 * `readFields`, so both directions use the same keys. Stop reasons are read by looking their text
 * up through `rawValue`. Nothing here keeps state between calls, so they can come in any order.
 */
#include "services/GenerationMessages.h"

#include <algorithm>
#include <cmath>

#include <limits>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace qor {
namespace {

// Ill-formed UTF-8 gives none: substituted characters would make different bytes look equal.
std::optional<icu::UnicodeString> decodeUTF8(std::string_view text) {
    // ICU counts lengths in int32_t. The largest value itself is refused too, because `size + 1`
    // below would overflow: 2147483646 bytes still pass and ask for 2147483647 units.
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    const auto size = static_cast<int32_t>(text.size());
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    int32_t substitutions = 0;
    // UTF-16 never takes more units than UTF-8 takes bytes.
    char16_t* buffer = result.getBuffer(size + 1);
    // The count of substitutions tells damaged input from a genuine U+FFFD: the bytes EF BF BD
    // decode to that character with a count of 0, while a lone FF yields it with a count of 1.
    u_strFromUTF8WithSub(buffer, result.getCapacity(), &length, text.data(), size, 0xFFFD, &substitutions, &status);
    // The string can't be used while its buffer is open, so it is released on failure as well,
    // with length 0 because `length` then need not describe what was written.
    result.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (U_FAILURE(status) || substitutions > 0) return std::nullopt;
    return result;
}

} // namespace

// Both sides are brought to NFD and compared unit by unit. "é" as C3 A9 and as 65 CC 81 differ in
// bytes, yet both become U+0065 U+0301 and match. Case and compatibility forms stay distinct, so
// the ligature "ﬁ" does not equal "fi".
bool canonicallyEqual(std::string_view a, std::string_view b) {
    // Besides saving the work for identical text, this is the one way ill-formed or oversized text
    // can be equal: it matches its own exact bytes and nothing else.
    if (a == b) return true;
    const auto left = decodeUTF8(a);
    const auto right = decodeUTF8(b);
    if (!left || !right) return false;
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    // One check after both calls is enough, since an ICU call given a failed status does nothing
    // and leaves the failure in place.
    const auto leftNormal = nfd->normalize(*left, status);
    const auto rightNormal = nfd->normalize(*right, status);
    return U_SUCCESS(status) && leftNormal == rightNormal;
}

// These texts are what `stopReason` matches against, so changing one also changes what is accepted
// on reading. The pointers are to literals and stay valid for the whole run.
const char* rawValue(StopReason reason) {
    switch (reason) {
    case StopReason::endOfText:
        return "endOfText";
    case StopReason::maxTokens:
        return "maxTokens";
    case StopReason::repeating:
        return "repeating";
    case StopReason::cancelled:
        return "cancelled";
    case StopReason::error:
        return "error";
    }
    return "";
}

// The match is exact, including case: "maxTokens" is found, "MaxTokens" gives none.
std::optional<StopReason> stopReason(std::string_view text) {
    // A new reason has to join this list as well as the switch in `rawValue`, or its text won't be
    // recognised here.
    for (const auto reason : {StopReason::endOfText, StopReason::maxTokens, StopReason::repeating,
                              StopReason::cancelled, StopReason::error}) {
        if (text == rawValue(reason)) return reason;
    }
    return std::nullopt;
}

StopReason JsonCoding<StopReason>::read(const Json& json, const std::string& path) {
    const auto text = JsonCoding<std::string>::read(json, path);
    const auto reason = stopReason(text);
    // The dereference below relies on `fail` not returning. The message quotes the text that was
    // received.
    if (!reason) json_detail::fail(path, "\"" + text + "\" is not a stop reason");
    return *reason;
}

// The first token's cost lies in `timeToFirstToken`, so both that time and that token are left
// out. With 101 tokens, 2.5 s in total and 0.5 s to the first, the rate is 100 / 2.0 = 50.
double GenerateReply::decodeTokensPerSecond() const {
    const double span = totalSeconds - timeToFirstToken;
    // Written as a negation so that NaN also ends here, along with zero and negative spans.
    if (!(span > 0)) return 0;
    // With no tokens generated the count would be -1; the floor makes the rate 0, as it is for a
    // single token.
    return static_cast<double>(std::max<std::int64_t>(generatedTokens - 1, 0)) / span;
}

// `auto&` lets one list serve a const message being written and a mutable one being filled. The
// strings are the keys in the Json, so a member can be renamed without changing the format, but a
// key cannot.
constexpr auto chatMessageFields = [](auto& value, auto&& field) {
    field("role", value.role);
    field("content", value.content);
};

Json JsonCoding<ChatMessage>::write(const ChatMessage& value) { return writeFields(value, chatMessageFields); }

// The type is spelled out because no argument tells `readFields` which message to build.
ChatMessage JsonCoding<ChatMessage>::read(const Json& json, const std::string& path) {
    return readFields<ChatMessage>(json, path, chatMessageFields);
}

constexpr auto generateRequestFields = [](auto& value, auto&& field) {
    field("id", value.id);
    field("messages", value.messages);
    field("image", value.image);
    field("maxTokens", value.maxTokens);
    field("jsonSchema", value.jsonSchema);
    field("temperature", value.temperature);
    field("repeatPenalty", value.repeatPenalty);
    field("cachedPrefixMessages", value.cachedPrefixMessages);
    field("interactive", value.interactive);
    field("compactJSON", value.compactJSON);
    field("stopOnRepeat", value.stopOnRepeat);
    field("replyStart", value.replyStart);
};

Json JsonCoding<GenerateRequest>::write(const GenerateRequest& value) {
    return writeFields(value, generateRequestFields);
}

GenerateRequest JsonCoding<GenerateRequest>::read(const Json& json, const std::string& path) {
    return readFields<GenerateRequest>(json, path, generateRequestFields);
}

// The decode rate is not carried: a reader works it out with `decodeTokensPerSecond` from
// `generatedTokens`, `timeToFirstToken` and `totalSeconds`, so those three must stay in the list.
constexpr auto generateReplyFields = [](auto& value, auto&& field) {
    field("id", value.id);
    field("text", value.text);
    field("stop", value.stop);
    field("promptTokens", value.promptTokens);
    field("cachedTokens", value.cachedTokens);
    field("generatedTokens", value.generatedTokens);
    field("draftedTokens", value.draftedTokens);
    field("acceptedTokens", value.acceptedTokens);
    field("timeToFirstToken", value.timeToFirstToken);
    field("totalSeconds", value.totalSeconds);
    field("error", value.error);
    field("errorCode", value.errorCode);
};

Json JsonCoding<GenerateReply>::write(const GenerateReply& value) { return writeFields(value, generateReplyFields); }

GenerateReply JsonCoding<GenerateReply>::read(const Json& json, const std::string& path) {
    return readFields<GenerateReply>(json, path, generateReplyFields);
}

constexpr auto embedRequestFields = [](auto& value, auto&& field) { field("texts", value.texts); };

Json JsonCoding<EmbedRequest>::write(const EmbedRequest& value) { return writeFields(value, embedRequestFields); }

EmbedRequest JsonCoding<EmbedRequest>::read(const Json& json, const std::string& path) {
    return readFields<EmbedRequest>(json, path, embedRequestFields);
}

// Failures travel inside the reply under `error` and `errorCode`, the same two keys in all five
// reply types here.
constexpr auto embedReplyFields = [](auto& value, auto&& field) {
    field("vectors", value.vectors);
    field("seconds", value.seconds);
    field("error", value.error);
    field("errorCode", value.errorCode);
};

Json JsonCoding<EmbedReply>::write(const EmbedReply& value) { return writeFields(value, embedReplyFields); }

EmbedReply JsonCoding<EmbedReply>::read(const Json& json, const std::string& path) {
    return readFields<EmbedReply>(json, path, embedReplyFields);
}

constexpr auto rerankRequestFields = [](auto& value, auto&& field) {
    field("query", value.query);
    field("documents", value.documents);
};

Json JsonCoding<RerankRequest>::write(const RerankRequest& value) { return writeFields(value, rerankRequestFields); }

RerankRequest JsonCoding<RerankRequest>::read(const Json& json, const std::string& path) {
    return readFields<RerankRequest>(json, path, rerankRequestFields);
}

// The reply repeats neither the query nor the documents and has no id, so making sense of the
// scores takes the request they answer.
constexpr auto rerankReplyFields = [](auto& value, auto&& field) {
    field("scores", value.scores);
    field("seconds", value.seconds);
    field("error", value.error);
    field("errorCode", value.errorCode);
};

Json JsonCoding<RerankReply>::write(const RerankReply& value) { return writeFields(value, rerankReplyFields); }

RerankReply JsonCoding<RerankReply>::read(const Json& json, const std::string& path) {
    return readFields<RerankReply>(json, path, rerankReplyFields);
}

// The same single key as in the embed request, but a list of its own, so either message can gain a
// field without altering the other.
constexpr auto countRequestFields = [](auto& value, auto&& field) { field("texts", value.texts); };

Json JsonCoding<CountRequest>::write(const CountRequest& value) { return writeFields(value, countRequestFields); }

CountRequest JsonCoding<CountRequest>::read(const Json& json, const std::string& path) {
    return readFields<CountRequest>(json, path, countRequestFields);
}

// No `seconds` here, unlike the embed, rerank and classify replies.
constexpr auto countReplyFields = [](auto& value, auto&& field) {
    field("tokens", value.tokens);
    field("error", value.error);
    field("errorCode", value.errorCode);
};

Json JsonCoding<CountReply>::write(const CountReply& value) { return writeFields(value, countReplyFields); }

CountReply JsonCoding<CountReply>::read(const Json& json, const std::string& path) {
    return readFields<CountReply>(json, path, countReplyFields);
}

constexpr auto classifyRequestFields = [](auto& value, auto&& field) { field("image", value.image); };

Json JsonCoding<ClassifyRequest>::write(const ClassifyRequest& value) {
    return writeFields(value, classifyRequestFields);
}

ClassifyRequest JsonCoding<ClassifyRequest>::read(const Json& json, const std::string& path) {
    return readFields<ClassifyRequest>(json, path, classifyRequestFields);
}

constexpr auto classifyReplyFields = [](auto& value, auto&& field) {
    field("answers", value.answers);
    field("promptTokens", value.promptTokens);
    field("seconds", value.seconds);
    field("error", value.error);
    field("errorCode", value.errorCode);
};

Json JsonCoding<ClassifyReply>::write(const ClassifyReply& value) { return writeFields(value, classifyReplyFields); }

ClassifyReply JsonCoding<ClassifyReply>::read(const Json& json, const std::string& path) {
    return readFields<ClassifyReply>(json, path, classifyReplyFields);
}

} // namespace qor
