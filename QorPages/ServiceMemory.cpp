#include "QorPages/ServiceMemory.h"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>

namespace qor {

int usableCores() {
    cpu_set_t cores;
    return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

} // namespace qor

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

// The most the process ever held resident, and so at least what it holds now; asked of the kernel
// without a file to open and read.
std::size_t peakResidentBytes() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return SIZE_MAX;
    return std::size_t(usage.ru_maxrss) * 1024;
}

// Read through a descriptor kept open: opening the file costs several times what reading it does.
// A process forked from the one that opened it opens its own, as the kept one tells of its parent.
std::size_t residentBytes() {
    static const pid_t opener = ::getpid();
    static const int kept = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    const bool own = opener == ::getpid();
    const int statm = own ? kept : ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0) return 0;
    char text[128];
    const auto got = ::pread(statm, text, sizeof text - 1, 0);
    if (!own) ::close(statm);
    if (got <= 0) return 0;
    text[got] = '\0';
    unsigned long size = 0, resident = 0;
    if (std::sscanf(text, "%lu %lu", &size, &resident) != 2) return 0;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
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

void limit(std::size_t bytes, bool keepHard) {
    std::set_new_handler(noMemory);
#if !defined(__SANITIZE_ADDRESS__)
    rlimit data{bytes, bytes};
    if (keepHard && getrlimit(RLIMIT_DATA, &data) == 0) data.rlim_cur = std::min<rlim_t>(bytes, data.rlim_max);
    setrlimit(RLIMIT_DATA, &data);
#else
    (void)bytes;
    (void)keepHard;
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
    if (peakResidentBytes() <= trimAbove) return;
    if (residentBytes() > trimAbove) malloc_trim(0);
}

} // namespace qor::ServiceMemory
