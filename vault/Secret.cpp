#include "vault/Secret.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace qor {

Secret::Secret(std::string_view text) : Secret(withCapacity(text.size())) {
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
    length = text.size();
}

Secret Secret::withCapacity(std::size_t capacity) {
    if (sodium_init() < 0) throw std::bad_alloc();
    Secret secret;
    // sodium_malloc of nothing still gives a guarded page, so that view() always has a pointer.
    secret.bytes = static_cast<char*>(sodium_malloc(std::max<std::size_t>(capacity, 1)));
    if (!secret.bytes) throw std::bad_alloc();
    secret.room = capacity;
    secret.length = capacity;
    return secret;
}

Secret::Secret(Secret&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), length(std::exchange(other.length, 0)),
      room(std::exchange(other.room, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this == &other) return *this;
    if (bytes) sodium_free(bytes);
    bytes = std::exchange(other.bytes, nullptr);
    length = std::exchange(other.length, 0);
    room = std::exchange(other.room, 0);
    return *this;
}

// sodium_free overwrites the bytes before it gives the pages back.
Secret::~Secret() {
    if (bytes) sodium_free(bytes);
}

void Secret::cutTo(std::size_t size) { length = std::min(size, room); }

} // namespace qor
