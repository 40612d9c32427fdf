#pragma once

// A secret the person typed (a password, a recovery key as entered), held from the field it was
// read from to the key derived from it in memory that libsodium keeps out of swap and wipes when
// the secret goes. It moves and is never copied, so no stray copy outlives it.

#include <cstddef>
#include <string_view>

namespace qor {

class Secret {
public:
    Secret() = default;
    explicit Secret(std::string_view text);
    // Room for capacity bytes, written through data() and then cut to the bytes used.
    static Secret withCapacity(std::size_t capacity);
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret();

    std::string_view view() const { return {bytes, length}; }
    char* data() { return bytes; }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    // Keeps the first size bytes; the rest stays in the wiped memory until the secret goes.
    void cutTo(std::size_t size);

private:
    char* bytes = nullptr;
    std::size_t length = 0;
    std::size_t room = 0;
};

} // namespace qor
