#pragma once

// A saved document the import list points out: notes of pages that were read badly and open checks
// of its card's figures, as sentences.

#include <cstdint>
#include <string>
#include <vector>

namespace qor {

struct FlaggedDocument {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> notes; // page notes first, then check notes
    bool operator==(const FlaggedDocument&) const = default;
};

} // namespace qor
