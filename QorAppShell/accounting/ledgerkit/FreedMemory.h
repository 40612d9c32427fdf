#pragma once

// Memory a page has let go of, handed back to the system. The heap keeps what is freed for later
// allocations, and the many small strings of a million rows, read and unpacked on the task layer's
// threads, leave pages of free memory resident long after their rows are gone.

namespace qor {

// Once a second has passed without another call, the heap hands its free pages back to the system,
// on the task layer's compute pool. GUI thread only.
void handBackFreedMemorySoon();

} // namespace qor
