#include "services/SharedPayloads.h"

#include "services/LittleEndian.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <string.h>

namespace qor {
namespace {

// What keeps a mapped file from shrinking under its reader, who would fault on the missing pages.
constexpr int kFixedSize = F_SEAL_SHRINK | F_SEAL_GROW;

UniqueFd sizedFile(const char* name, std::size_t bytes) {
    UniqueFd file(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file || ::ftruncate(file.get(), static_cast<off_t>(bytes)) != 0) return {};
    return file;
}

void* mapShared(int file, std::size_t bytes, int protection) {
    void* mapped = ::mmap(nullptr, bytes, protection, MAP_SHARED, file, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
}

bool hasSizeAndSeals(int file, std::size_t bytes) {
    const int seals = ::fcntl(file, F_GET_SEALS);
    struct stat status {};
    return seals >= 0 && (seals & kFixedSize) == kFixedSize && ::fstat(file, &status) == 0 &&
           static_cast<std::size_t>(status.st_size) == bytes;
}

std::uint64_t roundUpToRing(std::uint64_t position) {
    return (position + kSharedRingBytes - 1) / kSharedRingBytes * kSharedRingBytes;
}

// Copies this large are timed: they are larger than a core's own cache, so what they leave in it
// is not what the peer reads.
constexpr std::size_t kTimedCopyBytes = 256 * 1024;
// One large copy in this many is made the other way, so that its cost is known when the cores
// the two processes run on change.
constexpr unsigned kOtherCopyEvery = 32;

// Stores that go past the cache to memory: no line is first fetched for writing, which costs a
// trip to the peer's core for each line it has just read out of the ring.
void streamedCopy(char* to, const char* from, std::size_t size) {
#if defined(__SSE2__)
    std::size_t done = std::min<std::size_t>((16 - reinterpret_cast<std::uintptr_t>(to) % 16) % 16, size);
    std::memcpy(to, from, done);
    for (; done + 64 <= size; done += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + done), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + done + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + done + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + done + 48), d);
    }
    std::memcpy(to + done, from + done, size - done);
    // The peer may read the payload as soon as its frame is queued.
    _mm_sfence();
#else
    std::memcpy(to, from, size);
#endif
}

} // namespace

std::string SharedPlace::encoded() const {
    std::string out(kSharedPlaceBytes, '\0');
    putLittleAt(out.data(), position);
    putLittleAt(out.data() + 8, length);
    out[12] = static_cast<char>(type);
    return out;
}

SharedPlace SharedPlace::decoded(std::string_view bytes) {
    return {getLittle<std::uint64_t>(bytes.data()), getLittle<std::uint32_t>(bytes.data() + 8),
            static_cast<std::uint8_t>(bytes[12])};
}

SharedPayloadRing::~SharedPayloadRing() {
    if (ring_) {
        explicit_bzero(ring_, touched_);
        ::munmap(ring_, kSharedRingBytes);
    }
    if (note_) ::munmap(note_, kSharedNoteBytes);
}

bool SharedPayloadRing::ready() {
    if (!tried_) {
        tried_ = true;
        make();
    }
    return ring_ != nullptr;
}

void SharedPayloadRing::make() {
    UniqueFd ringFile = sizedFile("qor-payloads", kSharedRingBytes);
    UniqueFd noteFile = sizedFile("qor-payloads-taken", kSharedNoteBytes);
    if (!ringFile || !noteFile) return;
    void* ring = mapShared(ringFile.get(), kSharedRingBytes, PROT_READ | PROT_WRITE);
    if (!ring) return;
    void* note = mapShared(noteFile.get(), kSharedNoteBytes, PROT_READ | PROT_WRITE);
    // The peer only reads the ring: once this process has mapped it for writing, no one else can.
    if (!note || ::fcntl(ringFile.get(), F_ADD_SEALS, kFixedSize | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL) != 0 ||
        ::fcntl(noteFile.get(), F_ADD_SEALS, kFixedSize | F_SEAL_SEAL) != 0) {
        ::munmap(ring, kSharedRingBytes);
        if (note) ::munmap(note, kSharedNoteBytes);
        return;
    }
    ringFile_ = std::move(ringFile);
    noteFile_ = std::move(noteFile);
    ring_ = static_cast<char*>(ring);
    note_ = static_cast<std::uint64_t*>(note);
}

std::vector<UniqueFd> SharedPayloadRing::forPeer() const {
    std::vector<UniqueFd> files;
    files.emplace_back(::fcntl(ringFile_.get(), F_DUPFD_CLOEXEC, 0));
    files.emplace_back(::fcntl(noteFile_.get(), F_DUPFD_CLOEXEC, 0));
    if (!files[0] || !files[1]) files.clear();
    return files;
}

std::optional<std::uint64_t> SharedPayloadRing::place(std::string_view bytes) {
    if (!ready() || bytes.empty() || bytes.size() > kSharedRingBytes) return std::nullopt;
    // The peer's word, so never behind what it took before nor past what was written.
    const std::uint64_t noted = std::atomic_ref<std::uint64_t>(*note_).load(std::memory_order_acquire);
    taken_ = std::clamp(noted, taken_, written_);
    std::uint64_t start = written_;
    if (taken_ == written_) {
        // All taken: back to the ring's front, whose pages are warm.
        start = roundUpToRing(written_);
        taken_ = start;
    }
    if (start % kSharedRingBytes + bytes.size() > kSharedRingBytes) start = roundUpToRing(start);
    if (start + bytes.size() - taken_ > kSharedRingBytes) return std::nullopt;
    const std::size_t offset = start % kSharedRingBytes;
    // The first copy into a part of the ring also pays for its pages, which says nothing of the next.
    copyIn(ring_ + offset, bytes, offset + bytes.size() <= touched_);
    written_ = start + bytes.size();
    touched_ = std::max(touched_, offset + bytes.size());
    return start;
}

// When the two processes run on cores far apart, a copy through the cache into lines the peer has
// just read costs this side two to three times one past it. On cores that share a cache the two
// cost this side about the same, and the copy through the cache is the cheaper one, as the peer
// then reads the payload from that cache rather than from memory. Where the processes run changes
// while they run, so both costs are kept.
void SharedPayloadRing::copyIn(char* to, std::string_view bytes, bool timed) {
    if (!timed || bytes.size() < kTimedCopyBytes) {
        std::memcpy(to, bytes.data(), bytes.size());
        return;
    }
    // Each way is timed once before either is chosen.
    bool streamed = cachedCost_ > 0;
    if (cachedCost_ > 0 && streamedCost_ > 0) {
        streamed = 3 * streamedCost_ < 2 * cachedCost_;
        if (++largeCopies_ % kOtherCopyEvery == 0) streamed = !streamed;
    }
    const auto started = std::chrono::steady_clock::now();
    if (streamed)
        streamedCopy(to, bytes.data(), bytes.size());
    else
        std::memcpy(to, bytes.data(), bytes.size());
    const double perKiB = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count() /
                          (static_cast<double>(bytes.size()) / 1024);
    // A copy slowed by a preemption moves the estimate by half at most; cores changed show within
    // three copies.
    double& cost = streamed ? streamedCost_ : cachedCost_;
    cost = cost == 0 ? perKiB : (cost + std::min(perKiB, 2 * cost)) / 2;
}

SharedPayloadSource::~SharedPayloadSource() {
    if (ring_) ::munmap(const_cast<char*>(ring_), kSharedRingBytes);
    if (note_) ::munmap(note_, kSharedNoteBytes);
}

std::optional<std::string> SharedPayloadSource::adopt(std::vector<UniqueFd> files) {
    if (adopted()) return "the peer offered its shared memory twice";
    if (files.size() != 2) return "the peer's shared memory came without its two files";
    if (!hasSizeAndSeals(files[0].get(), kSharedRingBytes) || !hasSizeAndSeals(files[1].get(), kSharedNoteBytes))
        return "the peer's shared memory is not a sealed memory file of the right size";
    auto unmappable = [] { return std::string("the peer's shared memory cannot be mapped: ") + std::strerror(errno); };
    void* ring = mapShared(files[0].get(), kSharedRingBytes, PROT_READ);
    if (!ring) return unmappable();
    void* note = mapShared(files[1].get(), kSharedNoteBytes, PROT_READ | PROT_WRITE);
    if (!note) {
        std::string problem = unmappable();
        ::munmap(ring, kSharedRingBytes);
        return problem;
    }
    ring_ = static_cast<const char*>(ring);
    note_ = static_cast<std::uint64_t*>(note);
    return std::nullopt;
}

bool SharedPayloadSource::take(std::uint64_t position, std::size_t length, std::string& out) {
    const std::size_t offset = position % kSharedRingBytes;
    if (!adopted() || length > kSharedRingBytes - offset) return false;
    // One copy: the peer may change the ring meanwhile, and what is read is only what was copied.
    out.assign(ring_ + offset, length);
    std::atomic_ref<std::uint64_t>(*note_).store(position + length, std::memory_order_release);
    return true;
}

} // namespace qor
