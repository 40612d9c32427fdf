#include "services/SharedPayloads.h"

#include "services/LittleEndian.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <utility>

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
    std::memcpy(ring_ + offset, bytes.data(), bytes.size());
    written_ = start + bytes.size();
    touched_ = std::max(touched_, offset + bytes.size());
    return start;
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
