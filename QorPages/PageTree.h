#pragma once

// A PDF's page tree walked before any library is handed the file: qpdf lists pages by recursion,
// so a tree nested some ten thousand levels deep ends the process with its stack, and a tree whose
// kids lead back to a node, or one of millions of entries, costs the readers minutes and
// gigabytes. The walk itself keeps no stack of its own beyond the nodes still to visit.

#include "services/PageFailure.h"

#include <cstdint>
#include <optional>

class QPDF;

namespace qor::PageTree {

inline constexpr int mostLevels = 64;
inline constexpr std::int64_t mostEntries = 1'000'000;

struct Walked {
    // The pages found, in all; none when the tree could not be read to the end.
    std::optional<std::int64_t> pages;
    std::optional<PageFailure> refusal; // of a page-tree kind
};

Walked walk(QPDF& pdf);

} // namespace qor::PageTree
