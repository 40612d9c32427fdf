#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace qor {
// The cores this process may run on.
int usableCores();
} // namespace qor

namespace qor::ServiceMemory {

// The page service's data limit: half the machine's memory, at most 4 GiB and at least 1 GiB.
// Two page reads at the 10000-pixel cap, with recognition, stay well inside it.
std::size_t defaultLimit();
// How the service's readers share its memory.
struct ReaderShares {
    int small = 1;              // readers of page-sized reads
    std::size_t smallLimit = 0; // the data limit of each
    std::size_t largeLimit = 0; // that of the one reader of what they can't hold
};
// The shares when `cores` cores are usable: one small reader a core and one more, at most eight,
// so that a core whose reader waits for its next read from the service has another read to run.
// They share half the limit with at least 256 MiB each, a page at 300 dpi with its text many
// times over; the large reader has the other half, so that a document of 300,000 pages opens
// there. Each half is at least 1 GiB, which a read at the 10000-pixel cap with recognition needs.
ReaderShares readerShares(int cores);
// Limits the process's data (heap and private mappings) to `bytes`, so that a read that would
// take more fails with std::bad_alloc, which answers that read alone. Without effect under the
// address sanitizer, whose shadow memory counts as data. From then on the allocations that find
// no memory are counted, also those whose std::bad_alloc a library catches. A service whose
// readers are lent limits of their own keeps its hard limit, which theirs may not pass.
void limit(std::size_t bytes, bool keepHard = false);
// How many allocations found no memory since the limit was set.
std::uint64_t failedAllocations();
// What `work` returns, or std::bad_alloc when an allocation found no memory meanwhile, whoever
// caught it: qpdf reads an object it has no memory for as null, so a page tree cut short that way
// would pass for one without pages, and a copy would lack the object.
template <class Work>
auto throwingWhenShort(Work&& work) {
    const auto failed = failedAllocations();
    auto result = work();
    if (failedAllocations() != failed) throw std::bad_alloc();
    return result;
}
// Lets the heap keep what reads free, rather than hand it back to the system and fault it in
// again on the next read; giveBack() returns it once it adds up.
void keepFreedMemory();
// Gives free heap memory back to the system once the process holds much of it resident, as
// after a large read; otherwise the heap keeps the peak of the largest read for ever.
void giveBack();

} // namespace qor::ServiceMemory
