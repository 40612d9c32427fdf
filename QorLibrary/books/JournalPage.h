#pragma once

// One page of the journal as the journal page shows it.

#include "books/JournalEntry.h"

#include <cstdint>
#include <vector>

namespace qor {

struct JournalPage {
    std::vector<JournalEntry> entries; // newest first: by date, then id, both descending
    std::int64_t matching = 0;         // entries the filter keeps
    std::int64_t all = 0;              // every entry of the journal
    bool operator==(const JournalPage&) const = default;
};

} // namespace qor
