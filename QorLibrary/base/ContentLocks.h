#pragma once

// One lock per document content within this process, held while a sealed file is written and its
// row added, and while a deleted document's sealed file is removed: a file never leaves while an
// intake of the same content relies on it.

#include <mutex>
#include <string>
#include <vector>

namespace qor {

std::unique_lock<std::mutex> lockContent(const std::string& sha256);
// The locks of several contents at once, taken in one fixed order so that two holders of several
// never wait for each other; a lock that two contents share is taken once.
std::vector<std::unique_lock<std::mutex>> lockContents(const std::vector<std::string>& sha256s);

} // namespace qor
