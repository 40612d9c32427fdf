#pragma once

// Fields of a message from the browser engine, read as outside input: a field that is missing or
// of another kind reads as empty (or the fallback given), never as an error thrown at the reader.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace qor::engine {

inline const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline bool has(const nlohmann::json& object, const char* key) { return member(object, key) != nullptr; }

inline std::string text(const nlohmann::json& object, const char* key, std::string fallback = {}) {
    const nlohmann::json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

inline double number(const nlohmann::json& object, const char* key, double fallback = 0) {
    const nlohmann::json* value = member(object, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

// A whole number in the range of int64; anything else (a fraction, a text, a huge value) is the fallback.
inline std::int64_t integer(const nlohmann::json& object, const char* key, std::int64_t fallback = 0) {
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_number_integer()) return fallback;
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return fallback;
    return value->get<std::int64_t>();
}

inline bool flag(const nlohmann::json& object, const char* key, bool fallback = false) {
    const nlohmann::json* value = member(object, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

inline const nlohmann::json& object(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none = nlohmann::json::object();
    const nlohmann::json* value = member(object, key);
    return value && value->is_object() ? *value : none;
}

inline const nlohmann::json& array(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none = nlohmann::json::array();
    const nlohmann::json* value = member(object, key);
    return value && value->is_array() ? *value : none;
}

// Any value of the field, null when it is missing.
inline const nlohmann::json& any(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none;
    const nlohmann::json* value = member(object, key);
    return value ? *value : none;
}

} // namespace qor::engine
