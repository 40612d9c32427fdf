#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor {

// The projector's output for a picture, one list of floats per image chunk, kept so that a
// second request with the same picture (a page's question, then its transcription) skips the
// vision encode. Least recently used first; bounded in entries and in bytes.
class ImageEmbeddings {
public:
    using Digest = std::array<uint8_t, 32>;
    using Chunks = std::vector<std::vector<float>>;

    // A few pages' worth: a page is asked about, then transcribed, perhaps twice.
    explicit ImageEmbeddings(size_t capacity = 4, size_t byteLimit = size_t{256} << 20)
        : capacity_(capacity), byteLimit_(byteLimit) {}

    static Digest digest(const std::vector<uint8_t>& picture);

    // The entry's own embeddings, valid until the cache changes again.
    Chunks* lookup(const Digest& key);
    // An entry larger than the byte limit is not kept.
    void insert(const Digest& key, Chunks chunks);
    void clear();
    size_t bytes() const { return bytes_; }
    size_t size() const { return entries_.size(); }

private:
    static size_t byteCount(const Chunks& chunks);

    size_t capacity_;
    size_t byteLimit_;
    std::vector<std::pair<Digest, Chunks>> entries_;
    size_t bytes_ = 0;
};

// What the engine reports of its picture encodes since the projector was loaded.
struct ImageEncodeCounts {
    int64_t encoded = 0;
    int64_t reused = 0;
    size_t keptBytes = 0;
    size_t keptPictures = 0;
};

} // namespace qor
