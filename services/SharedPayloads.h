#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/UniqueFd.h"

namespace qor {

// Large payloads of a connection go through memory both processes map rather than through the
// socket, which copies each twice and holds the whole message in freshly allocated buffer pages.
// The sender writes a payload into its ring, a memory file the receiver maps read-only, and the
// frame names only its place; the receiver copies it out and notes how far it has taken the ring
// in a page the sender gave it for that. A payload that finds no room goes in the frame itself.
// What a payload leaves in a ring stays there until a later one overwrites it, or until the
// connection ends and the sender overwrites all its ring held.
inline constexpr std::size_t kSharedPayloadMinBytes = 64 * 1024;
inline constexpr std::size_t kSharedRingBytes = std::size_t{8} << 20;
inline constexpr std::size_t kSharedNoteBytes = 4096;
// A payload's place in a frame: u64 position in the ring, u32 length, u8 the argument's type.
inline constexpr std::size_t kSharedPlaceBytes = 13;

struct SharedPlace {
    std::uint64_t position = 0;
    std::uint32_t length = 0;
    std::uint8_t type = 0;

    std::string encoded() const;
    static SharedPlace decoded(std::string_view bytes); // of kSharedPlaceBytes
};

// The sending side: this process's ring, and the page in which the peer notes what it took.
class SharedPayloadRing {
public:
    SharedPayloadRing() = default;
    ~SharedPayloadRing(); // overwrites what payloads left in the ring, then unmaps it
    SharedPayloadRing(const SharedPayloadRing&) = delete;
    SharedPayloadRing& operator=(const SharedPayloadRing&) = delete;

    // Makes the ring on the first call; false when the system cannot, and payloads stay in frames.
    bool ready();
    // The ring and the note page for the peer, sent once before the first payload placed.
    std::vector<UniqueFd> forPeer() const;
    // Copies `bytes` into room the peer has taken; their position, or none while there is no room.
    std::optional<std::uint64_t> place(std::string_view bytes);

private:
    void make(); // maps the ring and its note page only when both are made and sealed
    void copyIn(char* to, std::string_view bytes, bool timed);

    bool tried_ = false;
    UniqueFd ringFile_;
    UniqueFd noteFile_;
    char* ring_ = nullptr;
    std::uint64_t* note_ = nullptr;
    std::uint64_t written_ = 0; // positions grow without end; the ring holds them modulo its size
    std::uint64_t taken_ = 0;   // by the peer's note, as far as it can be believed
    std::size_t touched_ = 0;   // the ring's bytes ever written, overwritten at the end
    // Recent cost of a large copy into the ring, in nanoseconds a KiB, through the cache and past
    // it; 0 until timed. The one past it is used while it costs under two thirds of the other.
    double cachedCost_ = 0;
    double streamedCost_ = 0;
    unsigned largeCopies_ = 0;
};

// The receiving side: the peer's ring, mapped read-only, and the note page it gave for it.
class SharedPayloadSource {
public:
    SharedPayloadSource() = default;
    ~SharedPayloadSource();
    SharedPayloadSource(const SharedPayloadSource&) = delete;
    SharedPayloadSource& operator=(const SharedPayloadSource&) = delete;

    // Maps the ring and note page the peer sent; what is wrong with them, or none.
    std::optional<std::string> adopt(std::vector<UniqueFd> files);
    bool adopted() const { return ring_ != nullptr; }
    // Copies out the payload at `position` and notes it taken; false when it lies outside the ring.
    bool take(std::uint64_t position, std::size_t length, std::string& out);

private:
    const char* ring_ = nullptr;
    std::uint64_t* note_ = nullptr;
};

} // namespace qor
