/*
 * Implements the non-template half of the JSON coding: base64, a shape check on raw text, number
 * conversion and the scalar readers and writers. The record, vector and map templates in the
 * header call down into these functions and pass a path along. A reader that meets a wrong kind or
 * range ends in fail, which throws with that path, so no partly read value is returned.
 */
#include "services/JsonCoding.h"

#include "services/JsonScan.h"

#include <array>
#include <charconv>
#include <cmath>

namespace qor {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a base64 character, or -1.
constexpr std::array<int, 256> decodingTable() {
    std::array<int, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

// A finite double that is an integer within [min, limit).
bool exactInteger(double value, double min, double limit) {
    return std::isfinite(value) && std::trunc(value) == value && value >= min && value < limit;
}

} // namespace

std::string base64Encode(const Bytes& bytes) {
    // Four characters for each started group of three bytes, filled with '=' beforehand, so the
    // tail only overwrites what it has data for. The single byte 0x4D gives "TQ==".
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    char* out = text.data();
    const std::uint8_t* in = bytes.data();
    const std::size_t whole = bytes.size() / 3 * 3;
    for (std::size_t i = 0; i < whole; i += 3, out += 4) {
        const std::uint32_t triple = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out[0] = alphabet[(triple >> 18) & 63];
        out[1] = alphabet[(triple >> 12) & 63];
        out[2] = alphabet[(triple >> 6) & 63];
        out[3] = alphabet[triple & 63];
    }
    const std::size_t rest = bytes.size() - whole;
    if (rest == 0) return text;
    const std::uint32_t triple = (in[whole] << 16) | (rest == 2 ? in[whole + 1] << 8 : 0);
    out[0] = alphabet[(triple >> 18) & 63];
    out[1] = alphabet[(triple >> 12) & 63];
    if (rest == 2) out[2] = alphabet[(triple >> 6) & 63];
    return text;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    static constexpr auto table = decodingTable();
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // A non-empty text has at least four characters here, so looking at the one before the last
    // stays in bounds.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes bytes(text.size() / 4 * 3 - padding);
    std::uint8_t* out = bytes.data();
    const std::size_t end = text.size() - padding;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const int value = table[static_cast<unsigned char>(text[i])];
        // '=' has no entry in the table either, so padding anywhere but at the end is refused
        // here, as is "====".
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            out[0] = static_cast<std::uint8_t>(bits >> 16);
            out[1] = static_cast<std::uint8_t>(bits >> 8);
            out[2] = static_cast<std::uint8_t>(bits);
            out += 3;
            bits = 0;
        }
    }
    // The bits beyond the last whole byte must be zero, as every encoder writes them.
    if (padding == 2) {
        if ((bits & 0xF) != 0) return std::nullopt;
        out[0] = static_cast<std::uint8_t>(bits >> 4);
    } else if (padding == 1) {
        if ((bits & 0x3) != 0) return std::nullopt;
        out[0] = static_cast<std::uint8_t>(bits >> 10);
        out[1] = static_cast<std::uint8_t>(bits >> 2);
    }
    return bytes;
}

std::optional<std::string> jsonShapeProblem(std::string_view text, int mostDepth, std::size_t mostValues) {
    int depth = 0;
    // Starts at 1 for the top-level value; each opening bracket, colon and comma then adds one.
    // "[1,2]" counts 3, and {"a":1} also counts 3, as its key is counted too.
    std::size_t values = 1;
    for (std::size_t at = 0; (at = text.find_first_of("\"[{]},:", at)) != std::string_view::npos;) {
        const char c = text[at];
        if (c == '"') {
            // Strings are skipped whole, so brackets and commas inside them count for nothing.
            at = jsonStringEnd(text, at);
            continue;
        }
        ++at;
        if (c == ']' || c == '}') {
            --depth;
            continue;
        }
        if ((c == '[' || c == '{') && ++depth > mostDepth)
            return "nests deeper than " + std::to_string(mostDepth) + " levels";
        if (++values > mostValues) return "holds more than " + std::to_string(mostValues) + " values";
    }
    return std::nullopt;
}

namespace json_detail {

// Never returns, which lets readers go on after a call as if the check had passed.
void fail(const std::string& path, std::string_view problem) {
    if (path.empty()) throw DecodingError(std::string(problem));
    throw DecodingError(path + ": " + std::string(problem));
}

// Together with elementPath this builds texts such as "GenerateRequest.messages[2].role"; an empty
// path adds no leading dot.
std::string memberPath(const std::string& path, std::string_view key) {
    if (path.empty()) return std::string(key);
    return path + "." + std::string(key);
}

std::string elementPath(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

Json writeReal(double value) {
    // JSON has no notation for these, and the library would print them as null, which a reader
    // takes for a missing member.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Whole values are written without a fraction ("0", not "0.0"); readers take either.
    // -0 keeps its sign as a real.
    const bool negativeZero = value == 0 && std::signbit(value);
    // Within this range a double holds whole numbers exactly and the cast cannot overflow. From
    // 2^53 upwards the value stays a real.
    if (exactInteger(value, -0x1p53, 0x1p53) && !negativeZero) return static_cast<std::int64_t>(value);
    return value;
}

double readReal(const Json& json, const std::string& path) {
    if (json.is_number()) return json.get<double>();
    if (json.is_string()) {
        const auto& text = json.get_ref<const std::string&>();
        if (text == "inf") return std::numeric_limits<double>::infinity();
        if (text == "-inf") return -std::numeric_limits<double>::infinity();
        if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
        fail(path, "\"" + text + "\" is not a number");
    }
    fail(path, "expected a number");
}

float readFloat(const Json& json, const std::string& path) {
    const double value = readReal(json, path);
    // Halfway between the largest float and the next power of two rounds to infinity.
    if (std::isfinite(value) && std::fabs(value) >= 0x1.ffffffp127) {
        fail(path, "number does not fit a 32-bit float");
    }
    return static_cast<float>(value);
}

std::int64_t readSigned(const Json& json, const std::string& path, std::int64_t min, std::int64_t max,
                        std::string_view kind) {
    const auto outOfRange = [&] { fail(path, "number does not fit " + std::string(kind)); };
    // Has to come before the is_number_integer test, which is true for unsigned numbers as well:
    // reading one above 2^63 - 1 as signed would turn it negative and hide the overflow.
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(max)) outOfRange();
        return static_cast<std::int64_t>(value);
    }
    if (json.is_number_integer()) {
        const auto value = json.get<std::int64_t>();
        if (value < min || value > max) outOfRange();
        return value;
    }
    if (!json.is_number_float()) fail(path, "expected " + std::string(kind));
    const double value = json.get<double>();
    // A real is accepted when it is whole: 3.0 reads as 3, while 3.5 fails as the wrong kind
    // rather than as out of range.
    if (!std::isfinite(value) || std::trunc(value) != value) fail(path, "expected " + std::string(kind));
    // max + 1 is a power of two, so the bound is exact as a double.
    if (!exactInteger(value, static_cast<double>(min), static_cast<double>(max) + 1.0)) outOfRange();
    return static_cast<std::int64_t>(value);
}

std::uint64_t readUnsigned(const Json& json, const std::string& path, std::uint64_t max, std::string_view kind) {
    const auto outOfRange = [&] { fail(path, "number does not fit " + std::string(kind)); };
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > max) outOfRange();
        return value;
    }
    if (json.is_number_integer()) outOfRange(); // negative
    if (!json.is_number_float()) fail(path, "expected " + std::string(kind));
    const double value = json.get<double>();
    if (!std::isfinite(value) || std::trunc(value) != value) fail(path, "expected " + std::string(kind));
    // The same exclusive limit as in readSigned: for 64 bits max converts to 2^64, so 2^64 itself
    // is refused.
    if (!exactInteger(value, 0.0, static_cast<double>(max) + 1.0)) outOfRange();
    return static_cast<std::uint64_t>(value);
}

} // namespace json_detail

bool JsonCoding<bool>::read(const Json& json, const std::string& path) {
    // Checking the kind first makes a mismatch a DecodingError with its path instead of the
    // library's own type error. Numbers such as 0 and 1 are not taken as booleans.
    if (!json.is_boolean()) json_detail::fail(path, "expected true or false");
    return json.get<bool>();
}

Json JsonCoding<float>::write(float value) {
    if (!std::isfinite(value)) return json_detail::writeReal(value);
    // The shortest text that reads back as this float, so 0.1f is written as 0.1.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    // Widening 0.1f directly gives 0.10000000149011612. Going through the text "0.1" gives the
    // double nearest to 0.1, which prints short and still narrows back to the same float.
    double shortest = value;
    std::from_chars(text, written.ptr, shortest);
    return json_detail::writeReal(shortest);
}

std::string JsonCoding<std::string>::read(const Json& json, const std::string& path) {
    if (!json.is_string()) json_detail::fail(path, "expected a string");
    return json.get<std::string>();
}

Bytes JsonCoding<Bytes>::read(const Json& json, const std::string& path) {
    if (!json.is_string()) json_detail::fail(path, "expected a base64 string");
    auto bytes = base64Decode(json.get_ref<const std::string&>());
    if (!bytes) json_detail::fail(path, "not valid base64");
    // Moves the buffer out of the optional; returning *bytes alone would copy it.
    return std::move(*bytes);
}

// Keeps a reference to json, so the tree must outlive the reader. The body uses path_, because
// path has been moved from by then.
JsonObjectReader::JsonObjectReader(const Json& json, std::string path) : json_(json), path_(std::move(path)) {
    if (!json_.is_object()) json_detail::fail(path_, "expected an object");
}

const Json* JsonObjectReader::find(const char* key) const {
    const auto member = json_.find(key);
    // Treating null as absent here gives both get overloads the same rule: a plain member fails as
    // missing, an optional one is reset. The pointer returned leads into the caller's tree.
    if (member == json_.end() || member->is_null()) return nullptr;
    return &*member;
}

} // namespace qor
