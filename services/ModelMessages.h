#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ErrorCode.h"
#include "services/JsonCoding.h"

// Loading models into the inference service and asking what it holds.
namespace qor {

enum class ModelRole { llm, projector, draft, embedder, reranker, classifier };

// Declaration order, which is also the order in which a status lists loaded roles.
inline constexpr std::array<ModelRole, 6> allModelRoles{ModelRole::llm,      ModelRole::projector,
                                                        ModelRole::draft,    ModelRole::embedder,
                                                        ModelRole::reranker, ModelRole::classifier};

const char* rawValue(ModelRole role);
// Exact, case-sensitive match of a raw value; anything else (including "all") gives none.
std::optional<ModelRole> modelRole(std::string_view rawValue);

struct LoadRequest {
    ModelRole role = ModelRole::llm;
    std::int64_t contextLength = 0;
    std::int64_t slots = 0;
    std::int64_t batchSize = 0;
    std::int64_t microBatchSize = 0;
    std::int64_t draftTokens = 0;
    // For the embedder: the longest text, in tokens, it was trained on, where the model file allows
    // more. A longer text is embedded in windows of this many tokens, their vectors pooled into one.
    std::optional<std::int64_t> window{};
};

// Graphics memory in bytes; both 0 on a machine without a graphics device.
struct MetalMemory {
    std::uint64_t allocated = 0;
    std::uint64_t recommendedMax = 0;
};

struct LoadReply {
    double seconds = 0;
    double warmupSeconds = 0;
    std::uint64_t modelBytes = 0;
    MetalMemory metal{};
    std::string log{};
    std::optional<std::string> error{};
    std::optional<ErrorCode> errorCode{};
};

struct ServiceStatus {
    std::int32_t pid = 0;
    std::string bundleID{};
    std::vector<ModelRole> loaded{};
    std::int64_t activeRequests = 0;
    MetalMemory metal{};
};

template <>
struct JsonCoding<ModelRole> {
    static Json write(ModelRole role) { return rawValue(role); }
    static ModelRole read(const Json& json, const std::string& path);
};

QOR_DECLARE_JSON_CODING(LoadRequest);
QOR_DECLARE_JSON_CODING(MetalMemory);
QOR_DECLARE_JSON_CODING(LoadReply);
QOR_DECLARE_JSON_CODING(ServiceStatus);

} // namespace qor
