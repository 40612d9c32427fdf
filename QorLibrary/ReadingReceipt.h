#pragma once

// How much of each source a model-written text was made from, kept after the text itself.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qor {

struct SourceRead {
    std::string name;
    std::int64_t read = 0;
    std::int64_t whole = 0; // an entry of 0 or less is not shown
    bool operator==(const SourceRead&) const = default;
};

// The text followed by its receipt; the text alone when the list is empty.
std::string embedReadingReceipt(const std::string& text, const std::vector<SourceRead>& reading);
// The text before its receipt and the receipt's list; the whole text and no list when the
// receipt is missing or unreadable.
std::pair<std::string, std::vector<SourceRead>> splitReadingReceipt(const std::string& stored);

} // namespace qor
