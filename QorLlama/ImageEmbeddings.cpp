/*
 * Keeps picture embeddings in a vector ordered by use, keyed by the SHA-256 of the picture's
 * bytes. lookup moves a hit to the back and insert evicts from the front, while bytes_ tracks the
 * total that the byte limit is held against.
 */
#include "QorLlama/ImageEmbeddings.h"

#include <openssl/evp.h>

#include <algorithm>

namespace qor {

ImageEmbeddings::Digest ImageEmbeddings::digest(const std::vector<uint8_t>& picture) {
    Digest digest{};
    unsigned int length = 0;
    EVP_Digest(picture.data(), picture.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

ImageEmbeddings::Chunks* ImageEmbeddings::lookup(const Digest& key) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (found == entries_.end()) {
        return nullptr;
    }
    // With entries A, B, C, a hit on A leaves B, C, A.
    std::rotate(found, found + 1, entries_.end());
    return &entries_.back().second;
}

void ImageEmbeddings::insert(const Digest& key, Chunks chunks) {
    const size_t size = byteCount(chunks);
    if (size > byteLimit_) {
        return;
    }
    // An entry with the same key goes first, so its bytes don't cause needless evictions.
    const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (same != entries_.end()) {
        bytes_ -= byteCount(same->second);
        entries_.erase(same);
    }
    while (!entries_.empty() && (entries_.size() >= capacity_ || bytes_ + size > byteLimit_)) {
        bytes_ -= byteCount(entries_.front().second);
        entries_.erase(entries_.begin());
    }
    bytes_ += size;
    entries_.emplace_back(key, std::move(chunks));
}

void ImageEmbeddings::clear() {
    entries_.clear();
    bytes_ = 0;
}

// Sizes are recomputed at removal, so chunks reached through lookup must not be resized, or bytes_
// drifts.
size_t ImageEmbeddings::byteCount(const Chunks& chunks) {
    size_t size = 0;
    for (const auto& chunk : chunks) {
        size += chunk.size() * sizeof(float);
    }
    return size;
}

} // namespace qor
