#pragma once

// In the client's library, so that the application tells these failures apart without the reader.

#include <set>
#include <string>

namespace qor::PageReader {

// The failure texts of a page read that the application compares replies with.
extern const char* const unreadable;
extern const char* const passwordProtected;
extern const char* const noPages;
// A page tree refused before it is read (QorPages/PageTree.h).
extern const char* const pageTreeLoops;
extern const char* const pageTreeTooDeep;
extern const char* const pageTreeTooLarge;
// The texts that mean that the file itself cannot be read.
const std::set<std::string>& hopeless();

} // namespace qor::PageReader
