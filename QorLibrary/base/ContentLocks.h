#pragma once

// One lock per document content within this process, held while a sealed file is written and its
// row added, and while a deleted document's sealed file is removed: a file never leaves while an
// intake of the same content relies on it.

#include <mutex>
#include <string>

namespace qor {

std::unique_lock<std::mutex> lockContent(const std::string& sha256);

} // namespace qor
