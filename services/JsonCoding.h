#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/Utf8.h"

// The JSON rules shared by every service message: exact integer widths, non-finite reals as the
// texts "inf", "-inf" and "nan", bytes as padded standard base64, absent optionals left out
// (null read as absent), unknown members ignored and no defaults applied on reading.
namespace qor {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// A message that does not decode; what() names the member that was missing or malformed. The text
// may quote the message, so bytes that are not UTF-8 are replaced: the reason has to fit into a reply.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(std::string_view what) : std::runtime_error(validUtf8(what)) {}
};

std::string base64Encode(const Bytes& bytes);
// Standard alphabet with padding; anything else (bad length, stray characters, misplaced
// padding, stray bits) gives none.
std::optional<Bytes> base64Decode(std::string_view text);

// Read into a tree, a JSON text costs tens of bytes a value: 1 MiB of "[" takes 80 MB, 1 MiB of "0,"
// 18 MB. A text from a peer is held to the nesting and the count of values its messages have, on
// one pass over it before it is read. None when it keeps to both; else what it does past them
// ("nests deeper than 32 levels", "holds more than 65536 values").
std::optional<std::string> jsonShapeProblem(std::string_view text, int mostDepth, std::size_t mostValues);

// JsonCoding<T>::write(value) -> Json and JsonCoding<T>::read(json, path) -> T, where path names
// the value in failure texts.
template <class T>
struct JsonCoding;

namespace json_detail {

[[noreturn]] void fail(const std::string& path, std::string_view problem);
std::string memberPath(const std::string& path, std::string_view key);
std::string elementPath(const std::string& path, std::size_t index);
Json writeReal(double value);
double readReal(const Json& json, const std::string& path);
float readFloat(const Json& json, const std::string& path);
std::int64_t readSigned(const Json& json, const std::string& path, std::int64_t min, std::int64_t max,
                        std::string_view kind);
std::uint64_t readUnsigned(const Json& json, const std::string& path, std::uint64_t max, std::string_view kind);

template <class T>
constexpr std::string_view integerKind() {
    if constexpr (std::is_signed_v<T>)
        return sizeof(T) == 4 ? "a signed 32-bit integer" : "a signed 64-bit integer";
    else
        return sizeof(T) == 4 ? "an unsigned 32-bit integer" : "an unsigned 64-bit integer";
}

template <class T>
concept Named = requires {
    JsonCoding<T>::name;
};

} // namespace json_detail

template <class T>
Json toJson(const T& value) {
    return JsonCoding<T>::write(value);
}

// Reads a whole value; a record's failure texts start with its type name.
template <class T>
T fromJson(const Json& json) {
    if constexpr (json_detail::Named<T>)
        return JsonCoding<T>::read(json, JsonCoding<T>::name);
    else
        return JsonCoding<T>::read(json, {});
}

template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonCoding<T> {
    static Json write(T value) { return Json(value); }
    static T read(const Json& json, const std::string& path) {
        constexpr auto kind = json_detail::integerKind<T>();
        if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(json_detail::readSigned(json, path, std::numeric_limits<T>::min(),
                                                          std::numeric_limits<T>::max(), kind));
        } else {
            return static_cast<T>(json_detail::readUnsigned(json, path, std::numeric_limits<T>::max(), kind));
        }
    }
};

template <>
struct JsonCoding<bool> {
    static Json write(bool value) { return Json(value); }
    static bool read(const Json& json, const std::string& path);
};

template <>
struct JsonCoding<double> {
    static Json write(double value) { return json_detail::writeReal(value); }
    static double read(const Json& json, const std::string& path) { return json_detail::readReal(json, path); }
};

template <>
struct JsonCoding<float> {
    static Json write(float value);
    static float read(const Json& json, const std::string& path) { return json_detail::readFloat(json, path); }
};

template <>
struct JsonCoding<std::string> {
    static Json write(const std::string& value) { return Json(value); }
    static std::string read(const Json& json, const std::string& path);
};

template <>
struct JsonCoding<Bytes> {
    static Json write(const Bytes& value) { return Json(base64Encode(value)); }
    static Bytes read(const Json& json, const std::string& path);
};

template <class T>
struct JsonCoding<std::vector<T>> {
    static Json write(const std::vector<T>& values) {
        Json array = Json::array();
        for (const auto& value : values) array.push_back(JsonCoding<T>::write(value));
        return array;
    }
    static std::vector<T> read(const Json& json, const std::string& path) {
        if (!json.is_array()) json_detail::fail(path, "expected an array");
        std::vector<T> values;
        values.reserve(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            values.push_back(JsonCoding<T>::read(json[i], json_detail::elementPath(path, i)));
        }
        return values;
    }
};

template <class T>
struct JsonCoding<std::map<std::string, T>> {
    static Json write(const std::map<std::string, T>& values) {
        Json object = Json::object();
        for (const auto& [key, value] : values) object[key] = JsonCoding<T>::write(value);
        return object;
    }
    static std::map<std::string, T> read(const Json& json, const std::string& path) {
        if (!json.is_object()) json_detail::fail(path, "expected an object");
        std::map<std::string, T> values;
        for (const auto& [key, value] : json.items()) {
            values.emplace(key, JsonCoding<T>::read(value, json_detail::memberPath(path, key)));
        }
        return values;
    }
};

// Writes a record's members in the order they are added; absent optionals are left out.
class JsonObjectWriter {
public:
    template <class T>
    JsonObjectWriter& add(const char* key, const T& value) {
        object_[key] = JsonCoding<T>::write(value);
        return *this;
    }
    template <class T>
    JsonObjectWriter& add(const char* key, const std::optional<T>& value) {
        if (value) add(key, *value);
        return *this;
    }
    Json take() { return std::move(object_); }

private:
    Json object_ = Json::object();
};

// Reads a record's members by name: a plain field must be present and not null, an optional one
// may be missing or null.
class JsonObjectReader {
public:
    JsonObjectReader(const Json& json, std::string path);

    template <class T>
    void get(const char* key, T& out) const {
        const Json* member = find(key);
        if (member == nullptr) json_detail::fail(json_detail::memberPath(path_, key), "required member is missing");
        out = JsonCoding<T>::read(*member, json_detail::memberPath(path_, key));
    }
    template <class T>
    void get(const char* key, std::optional<T>& out) const {
        const Json* member = find(key);
        if (member == nullptr) {
            out.reset();
            return;
        }
        out = JsonCoding<T>::read(*member, json_detail::memberPath(path_, key));
    }

private:
    // The member, or none when it is missing or null.
    const Json* find(const char* key) const;

    const Json& json_;
    std::string path_;
};

// A record's coding from one list of its members: fields(record, field) calls field(key, member)
// for each member in declaration order, for writing and for reading alike.
template <class T, class Fields>
Json writeFields(const T& value, const Fields& fields) {
    JsonObjectWriter writer;
    fields(value, [&](const char* key, const auto& member) { writer.add(key, member); });
    return writer.take();
}

template <class T, class Fields>
T readFields(const Json& json, const std::string& path, const Fields& fields) {
    const JsonObjectReader reader(json, path);
    T value;
    fields(value, [&](const char* key, auto& member) { reader.get(key, member); });
    return value;
}

// Declares the coding of a record, defined with writeFields and readFields.
#define QOR_DECLARE_JSON_CODING(Type)                                                                                  \
    template <>                                                                                                        \
    struct JsonCoding<Type> {                                                                                          \
        static constexpr const char* name = #Type;                                                                     \
        static Json write(const Type& value);                                                                          \
        static Type read(const Json& json, const std::string& path);                                                   \
    }

} // namespace qor
