#include "QorPages/ServiceMemory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>

namespace qor::ServiceMemory {
namespace {

constexpr std::size_t GiB = std::size_t(1) << 30;
// Resident memory above which a finished read gives free memory back.
constexpr std::size_t trimAbove = std::size_t(256) << 20;

std::atomic<std::uint64_t> failed{0};

void noMemory() {
    failed.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
}

std::size_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? resident * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace

std::size_t defaultLimit() {
    const auto physical = std::size_t(sysconf(_SC_PHYS_PAGES)) * std::size_t(sysconf(_SC_PAGESIZE));
    return std::clamp(physical / 2, GiB, 4 * GiB);
}

ReaderShares readerShares(int cores) {
    constexpr std::size_t leastSmall = std::size_t(256) << 20;
    const std::size_t half = std::max(GiB, defaultLimit() / 2);
    const int small = std::clamp(std::min(cores + 1, int(half / leastSmall)), 1, 8);
    return {small, half / std::size_t(small), half};
}

void limit(std::size_t bytes) {
    std::set_new_handler(noMemory);
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit data{bytes, bytes};
    setrlimit(RLIMIT_DATA, &data);
#else
    (void)bytes;
#endif
}

std::uint64_t failedAllocations() { return failed.load(std::memory_order_relaxed); }

void keepFreedMemory() {
    // Blocks up to 32 MiB come from the heap, larger ones (the pictures of large renders) are
    // mapped and unmapped on their own; up to 64 MiB free at the heap's top stay there.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void giveBack() {
    if (residentBytes() > trimAbove) malloc_trim(0);
}

} // namespace qor::ServiceMemory
