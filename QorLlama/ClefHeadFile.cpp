#include "QorLlama/ClefHeadFile.h"

#include "QorLlama/EngineError.h"
#include "services/JsonCoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace qor {

namespace {

uint16_t read16(const char* p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

float halfToFloat(uint16_t h) {
    const uint32_t sign = (h >> 15) & 1;
    const uint32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FF;
    float value;
    if (exponent == 0) {
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    } else {
        value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    }
    return sign ? -value : value;
}

// A head's header names a few hundred tensors in a few kilobytes; an entry holds nine values.
constexpr uint64_t kMaxHeaderBytes = 16u << 20;
constexpr int kMaxHeaderDepth = 4;
constexpr size_t kMaxHeaderValues = 1u << 18;

uint64_t elementBytes(const std::string& dtype) {
    if (dtype == "F32") {
        return 4;
    }
    if (dtype == "F16" || dtype == "BF16") {
        return 2;
    }
    throw EngineError::classifier("unsupported dtype " + dtype);
}

bool isIntegerArray(const nlohmann::json& value) {
    if (!value.is_array()) {
        return false;
    }
    for (const auto& item : value) {
        if (!item.is_number_integer()) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<float> decodeTensorValues(std::string_view bytes, const std::string& dtype) {
    std::vector<float> values;
    if (dtype == "BF16") {
        for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
            values.push_back(std::bit_cast<float>(static_cast<uint32_t>(read16(bytes.data() + i)) << 16));
        }
        return values;
    }
    if (dtype == "F16") {
        for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
            values.push_back(halfToFloat(read16(bytes.data() + i)));
        }
        return values;
    }
    if (dtype == "F32") {
        values.resize(bytes.size() / 4);
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
        return values;
    }
    throw EngineError::classifier("unsupported dtype " + dtype);
}

HeadTensors readHeadTensors(std::string_view bytes) {
    if (bytes.size() < 8) {
        throw EngineError::classifier("head file too short");
    }
    uint64_t length = 0;
    for (int i = 7; i >= 0; --i) {
        length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    }
    // A length with the top bit set, or one past the end, names no header inside the file.
    if (length > bytes.size() - 8) {
        throw EngineError::classifier("head file header unreadable");
    }
    if (length > kMaxHeaderBytes) {
        throw EngineError::classifier("head file header too large");
    }
    const std::string_view headerText = bytes.substr(8, length);
    // A tree costs tens of bytes a value: the header is held to the shape a head's has first.
    if (const auto problem = jsonShapeProblem(headerText, kMaxHeaderDepth, kMaxHeaderValues)) {
        throw EngineError::classifier("head file header " + *problem);
    }
    const auto header = nlohmann::json::parse(headerText, nullptr, false);
    if (!header.is_object()) {
        throw EngineError::classifier("head file header unreadable");
    }
    const uint64_t dataStart = 8 + length;
    const uint64_t dataSize = bytes.size() - dataStart;
    struct Span {
        uint64_t begin;
        uint64_t end;
        std::string name;
    };
    std::vector<Span> spans;
    HeadTensors tensors;
    // Every entry is checked before any value is decoded: a header is the file's own word on
    // what its data holds, and a wrong one must cost nothing.
    for (const auto& [name, entry] : header.items()) {
        if (name == "__metadata__") {
            continue;
        }
        const auto unreadable = EngineError::classifier("tensor " + name + " unreadable");
        if (!entry.is_object() || !entry.contains("dtype") || !entry["dtype"].is_string() || !entry.contains("shape") ||
            !isIntegerArray(entry["shape"]) || !entry.contains("data_offsets") ||
            !isIntegerArray(entry["data_offsets"]) || entry["data_offsets"].size() != 2) {
            throw unreadable;
        }
        const auto& offsets = entry["data_offsets"];
        // Offsets are checked within the data area before any sum is formed.
        if (!offsets[0].is_number_unsigned() || !offsets[1].is_number_unsigned()) {
            throw unreadable;
        }
        const auto begin = offsets[0].get<uint64_t>();
        const auto end = offsets[1].get<uint64_t>();
        if (begin > end || end > dataSize) {
            throw unreadable;
        }
        const std::string dtype = entry["dtype"].get<std::string>();
        const uint64_t width = elementBytes(dtype);
        // The elements the shape names, stopped before their product could pass the data area.
        uint64_t elements = 1;
        for (const auto& dimension : entry["shape"]) {
            if (!dimension.is_number_unsigned()) {
                throw EngineError::classifier("tensor " + name + " does not match its shape");
            }
            const auto size = dimension.get<uint64_t>();
            if (size != 0 && elements > dataSize / size) {
                throw EngineError::classifier("tensor " + name + " does not match its shape");
            }
            elements *= size;
        }
        if (elements * width != end - begin) {
            throw EngineError::classifier("tensor " + name + " does not match its shape");
        }
        spans.push_back({begin, end, name});
        tensors[name].shape = entry["shape"].get<std::vector<int64_t>>();
    }
    // Tensors that share bytes would each be widened from them: a few megabytes named a thousand
    // times over would cost gigabytes.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    const Span* last = nullptr;
    for (const Span& span : spans) {
        if (span.begin == span.end) {
            continue;
        }
        if (last != nullptr && span.begin < last->end) {
            throw EngineError::classifier("tensor " + span.name + " overlaps tensor " + last->name);
        }
        last = &span;
    }
    for (const Span& span : spans) {
        tensors[span.name].values = decodeTensorValues(bytes.substr(dataStart + span.begin, span.end - span.begin),
                                                       header[span.name]["dtype"].get<std::string>());
    }
    return tensors;
}

} // namespace qor
