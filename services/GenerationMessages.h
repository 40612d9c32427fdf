#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ErrorCode.h"
#include "services/JsonCoding.h"

// Putting the loaded models to work: generation, embedding, reranking, counting, classifying.
namespace qor {

// Text equality under Unicode canonical equivalence (a precomposed letter equals the letter
// followed by its combining mark).
bool canonicallyEqual(std::string_view a, std::string_view b);

struct ChatMessage {
    std::string role{};
    std::string content{};

    friend bool operator==(const ChatMessage& a, const ChatMessage& b) {
        return canonicallyEqual(a.role, b.role) && canonicallyEqual(a.content, b.content);
    }
};

struct GenerateRequest {
    std::string id{};
    std::vector<ChatMessage> messages{};
    std::optional<Bytes> image{};
    std::int64_t maxTokens = 0;
    std::optional<std::string> jsonSchema{};
    float temperature = 0;
    float repeatPenalty = 0;
    std::int64_t cachedPrefixMessages = 0;
    bool interactive = false;
    bool compactJSON = false;
    bool stopOnRepeat = false;
    // The reply's own beginning, already written: the model goes on from its end, inside the
    // reply's schema when it has one. The reply's text holds only what comes after it.
    std::optional<std::string> replyStart{};
};

enum class StopReason { endOfText, maxTokens, repeating, cancelled, error };

const char* rawValue(StopReason reason);
// Exact, case-sensitive match of a raw value; anything else gives none.
std::optional<StopReason> stopReason(std::string_view rawValue);

struct GenerateReply {
    std::string id{};
    std::string text{};
    StopReason stop = StopReason::error;
    std::int64_t promptTokens = 0;
    std::int64_t cachedTokens = 0;
    std::int64_t generatedTokens = 0;
    std::int64_t draftedTokens = 0;
    std::int64_t acceptedTokens = 0;
    double timeToFirstToken = 0;
    double totalSeconds = 0;
    std::optional<std::string> error{};
    std::optional<ErrorCode> errorCode{};

    // Tokens after the first, per second after the first; 0 when that span is empty.
    double decodeTokensPerSecond() const;
};

struct EmbedRequest {
    std::vector<std::string> texts{};
};

struct EmbedReply {
    std::vector<std::vector<float>> vectors{};
    double seconds = 0;
    std::optional<std::string> error{};
    std::optional<ErrorCode> errorCode{};
};

struct RerankRequest {
    std::string query{};
    std::vector<std::string> documents{};
};

struct RerankReply {
    std::vector<double> scores{};
    double seconds = 0;
    std::optional<std::string> error{};
    std::optional<ErrorCode> errorCode{};
};

struct CountRequest {
    std::vector<std::string> texts{};
};

struct CountReply {
    std::vector<std::int64_t> tokens{};
    std::optional<std::string> error{};
    std::optional<ErrorCode> errorCode{};
};

struct ClassifyRequest {
    Bytes image{};
};

// For each question of the classifier's schema, a score for each of its options.
using ClassifierAnswers = std::map<std::string, std::map<std::string, double>>;

struct ClassifyReply {
    ClassifierAnswers answers{};
    std::int64_t promptTokens = 0;
    double seconds = 0;
    std::optional<std::string> error{};
    std::optional<ErrorCode> errorCode{};
};

template <>
struct JsonCoding<StopReason> {
    static Json write(StopReason reason) { return rawValue(reason); }
    static StopReason read(const Json& json, const std::string& path);
};

QOR_DECLARE_JSON_CODING(ChatMessage);
QOR_DECLARE_JSON_CODING(GenerateRequest);
QOR_DECLARE_JSON_CODING(GenerateReply);
QOR_DECLARE_JSON_CODING(EmbedRequest);
QOR_DECLARE_JSON_CODING(EmbedReply);
QOR_DECLARE_JSON_CODING(RerankRequest);
QOR_DECLARE_JSON_CODING(RerankReply);
QOR_DECLARE_JSON_CODING(CountRequest);
QOR_DECLARE_JSON_CODING(CountReply);
QOR_DECLARE_JSON_CODING(ClassifyRequest);
QOR_DECLARE_JSON_CODING(ClassifyReply);

} // namespace qor
