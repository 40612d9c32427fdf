#pragma once

// Freed memory overwritten at once: once what showed a document is gone (the library locked),
// no copy of its text is left in the heap for anyone who reads this process's memory.
namespace qor::FreedMemory {

// Every block freed from now on is overwritten, those of glibc's per-thread caches of small
// blocks included: such a cache keeps a freed block as it was, and the allocator reads whether to
// keep one only as a process starts, so the process starts once more without them. Call first in
// main with main's argv; it returns in the process that runs so, whose environment is again as
// it was for the programs it starts. Under a sanitizer, its own allocator's options decide. The
// process that runs on also writes no core file and can't be dumped or traced by another process
// of this user.
void overwriteFromNowOn(char** argv);

} // namespace qor::FreedMemory
