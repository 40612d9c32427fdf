#pragma once

// How much of each source a model-written text was made from, kept after the text itself.

#include <cstdint>
#include <optional>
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

namespace ReadingReceipt {

// The rounded percent of a source read (whole above 0), kept between 1 and 99.
std::int64_t percent(std::int64_t read, std::int64_t whole);
// A whole percent in the user's locale ("42%").
std::string percentText(std::int64_t percent);
// "Read all of your sources", "Read about 42% of your source"; none when no source has a size.
std::optional<std::string> summary(const std::vector<SourceRead>& reading);
// One line per source with a size: "Lease.pdf: all of it", "A document: about 42%".
std::vector<std::string> lines(const std::vector<SourceRead>& reading);

} // namespace ReadingReceipt

} // namespace qor
