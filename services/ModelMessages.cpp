/*
 * Maps the model messages to and from JSON. Each record has one lambda that pairs JSON names with
 * members, and both its write and its read pass through that lambda, so the two directions can't
 * drift apart. Roles cross as the texts of rawValue, which modelRole turns back by searching
 * allModelRoles.
 */
#include "services/ModelMessages.h"

namespace qor {

const char* rawValue(ModelRole role) {
    switch (role) {
    case ModelRole::llm:
        return "llm";
    case ModelRole::projector:
        return "projector";
    case ModelRole::draft:
        return "draft";
    case ModelRole::embedder:
        return "embedder";
    case ModelRole::reranker:
        return "reranker";
    case ModelRole::classifier:
        return "classifier";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new role lacks its text.
    return "";
}

std::optional<ModelRole> modelRole(std::string_view text) {
    // A role missing from allModelRoles would still be written but never recognized here, so a new
    // enumerator needs an entry there too.
    for (const auto role : allModelRoles) {
        if (text == rawValue(role)) return role;
    }
    return std::nullopt;
}

ModelRole JsonCoding<ModelRole>::read(const Json& json, const std::string& path) {
    const auto text = JsonCoding<std::string>::read(json, path);
    const auto role = modelRole(text);
    // The dereference below relies on fail not returning.
    if (!role) json_detail::fail(path, "\"" + text + "\" is not a model role");
    return *role;
}

// The value's type is left open so that the same list serves a const record being written and a
// mutable one being read. Renaming a string here changes the JSON that the other side must
// understand.
constexpr auto loadRequestFields = [](auto& value, auto&& field) {
    field("role", value.role);
    field("contextLength", value.contextLength);
    field("slots", value.slots);
    field("batchSize", value.batchSize);
    field("microBatchSize", value.microBatchSize);
    field("draftTokens", value.draftTokens);
    field("window", value.window);
};

Json JsonCoding<LoadRequest>::write(const LoadRequest& value) { return writeFields(value, loadRequestFields); }

LoadRequest JsonCoding<LoadRequest>::read(const Json& json, const std::string& path) {
    return readFields<LoadRequest>(json, path, loadRequestFields);
}

constexpr auto metalMemoryFields = [](auto& value, auto&& field) {
    field("allocated", value.allocated);
    field("recommendedMax", value.recommendedMax);
};

Json JsonCoding<MetalMemory>::write(const MetalMemory& value) { return writeFields(value, metalMemoryFields); }

MetalMemory JsonCoding<MetalMemory>::read(const Json& json, const std::string& path) {
    return readFields<MetalMemory>(json, path, metalMemoryFields);
}

// `metal` is a record of its own and nests as an object with the fields listed in
// metalMemoryFields.
constexpr auto loadReplyFields = [](auto& value, auto&& field) {
    field("seconds", value.seconds);
    field("warmupSeconds", value.warmupSeconds);
    field("modelBytes", value.modelBytes);
    field("metal", value.metal);
    field("log", value.log);
    field("error", value.error);
    field("errorCode", value.errorCode);
};

Json JsonCoding<LoadReply>::write(const LoadReply& value) { return writeFields(value, loadReplyFields); }

LoadReply JsonCoding<LoadReply>::read(const Json& json, const std::string& path) {
    return readFields<LoadReply>(json, path, loadReplyFields);
}

constexpr auto serviceStatusFields = [](auto& value, auto&& field) {
    field("pid", value.pid);
    field("bundleID", value.bundleID);
    field("loaded", value.loaded);
    field("activeRequests", value.activeRequests);
    field("metal", value.metal);
};

Json JsonCoding<ServiceStatus>::write(const ServiceStatus& value) { return writeFields(value, serviceStatusFields); }

ServiceStatus JsonCoding<ServiceStatus>::read(const Json& json, const std::string& path) {
    return readFields<ServiceStatus>(json, path, serviceStatusFields);
}

} // namespace qor
