// A signpost while nothing records costs one check: it allocates nothing. This binary replaces the
// global operator new to count the allocations of each thread.
#include "services/Perf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

thread_local std::size_t allocations = 0;

} // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace qor {
namespace {

TEST(PerfAllocation, SignpostsAllocateNothingWhileNothingRecords) {
    if (Perf::enabled()) GTEST_SKIP() << "a trace file is being written (QOR_TRACE)";
    Perf::event("read.cacheHit"); // the signposter itself is made on first use
    const std::string key = "doc:12";
    const std::size_t before = allocations;
    for (int i = 0; i < 100; ++i) {
        const Perf::State lock = Perf::begin("db.lock");
        Perf::end("db.lock", lock);
        EXPECT_EQ(Perf::interval("db.run", {}, [] { return 1; }), 1);
        const Perf::State navigation = Perf::begin("nav.switch", [&] { return key + " click"; });
        Perf::end("nav.switch", navigation, [&] { return key + " done"; });
        Perf::event("read.cacheHit", [&] { return key; });
    }
    EXPECT_EQ(allocations - before, 0u);
}

} // namespace
} // namespace qor
