#pragma once

#include <string>

namespace qor {

// One finished part of a reading step, or a whole prose: its text and the seconds it took (model
// time of every call that went into it, discarded replies included).
struct ProseResult {
    std::string text;
    double seconds = 0;
    bool operator==(const ProseResult&) const = default;
};

} // namespace qor
