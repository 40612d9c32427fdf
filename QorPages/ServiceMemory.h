#pragma once

#include <cstddef>

namespace qor::ServiceMemory {

// The page service's data limit: half the machine's memory, at most 4 GiB and at least 1 GiB.
// Two page reads at the 10000-pixel cap, with recognition, stay well inside it.
std::size_t defaultLimit();
// Each reader's share of it, when that many read at once: at least 1 GiB, which a read at the
// 10000-pixel cap with recognition needs.
std::size_t readerLimit(int readers);
// Limits the process's data (heap and private mappings) to `bytes`, so that a read that would
// take more fails with std::bad_alloc, which answers that read alone. Without effect under the
// address sanitizer, whose shadow memory counts as data.
void limit(std::size_t bytes);
// Lets the heap keep what reads free, rather than hand it back to the system and fault it in
// again on the next read; giveBack() returns it once it adds up.
void keepFreedMemory();
// Gives free heap memory back to the system once the process holds much of it resident, as
// after a large read; otherwise the heap keeps the peak of the largest read for ever.
void giveBack();

} // namespace qor::ServiceMemory
