#pragma once

// The document store's work at the store's fixed points, for the one who opens a library:
// the document kind after a classified page, copy detection when a document is saved, and the
// file names of stored cards at every opening.

#include "store/ImportStore.h"

namespace qor {

DocumentHooks documentStoreHooks();

} // namespace qor
