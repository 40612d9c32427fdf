#pragma once

// The searchable chunks of saved documents as the store keeps them: their rows, their embedding
// vectors as half-precision floats, and the full-text match expression of search words.

#include <cstdint>
#include <string>
#include <vector>

#include "SQLConnection.h"

namespace qor {

struct StoredChunk {
    std::int64_t id = 0;
    std::int64_t documentID = 0;
    std::int64_t parent = 0;
    std::string kind;
    std::string section;
    std::string context;
    std::string text;
    bool operator==(const StoredChunk&) const = default;
};

struct StoredVector {
    std::int64_t id = 0;
    std::int64_t documentID = 0;
    std::vector<float> vector;
    bool operator==(const StoredVector&) const = default;
};

// Each element as an IEEE 754 half-precision float, two bytes little-endian, rounded to nearest.
SQLBlob vectorData(const std::vector<float>& vector);
// The floats of a blob; a last odd byte is ignored.
std::vector<float> vectorFromData(const SQLBlob& data);

// Each term a quoted FTS5 phrase, its own double quotes removed, joined by " OR ": whatever the
// person typed is searched as plain words. NUL characters go too: FTS5 reads its expression only
// up to the first one and would refuse the rest as an unterminated string.
std::string ftsQuery(const std::vector<std::string>& terms);

// Texts of section texts paired with chunks: the chunk's text, headed by "### " and its section
// when that differs from the paired one.
std::vector<std::string> sectionHeadedTexts(const std::vector<std::string>& previous,
                                            const std::vector<StoredChunk>& chunks);
// Each chunk's text, headed by its section where the section changes.
std::vector<std::string> chunkTexts(const std::vector<StoredChunk>& chunks);

} // namespace qor
