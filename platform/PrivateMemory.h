#pragma once

// This process's memory kept to itself: no core file is written, and no other process of this user
// reads its memory or traces it. Secrets and a document's text are wiped by their holders, and
// what SQLite frees by the library's database (QorLibrary/database/LibraryDatabase.h), not by the
// allocator for every block of the process.
namespace qor::PrivateMemory {

// Call first in main. Under a sanitizer the process stays traceable: LeakSanitizer stops its
// threads by tracing them.
void keepFromOthers();

// Gives the pages that freed memory fills whole back to the system, which reads them as zeros
// from then on: at a lock, once what showed the library has let it go, the larger pieces of it
// (a bank file's text, the rows read from it) leave the process. Smaller pieces may stay in
// freed memory until it is used again.
void giveBackFreed();

} // namespace qor::PrivateMemory
