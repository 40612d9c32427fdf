#pragma once

// The order of the library list's sorts, for callers that sort rows by reference.

#include "store/documents/LibraryRow.h"

namespace qor {

// The order of sorted before any reversal.
bool sortsBefore(LibrarySort sort, const LibraryRow& a, const LibraryRow& b);

} // namespace qor
