#pragma once

// What the importer is doing with a document it reads, as the import page shows it.

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

struct ReadingStep {
    enum class Kind { pages, summary, card };
    Kind kind = Kind::pages;
    std::int64_t pagesRead = 0;            // pages only
    std::optional<std::int64_t> pageCount; // pages only
    bool operator==(const ReadingStep&) const = default;
};

struct ReadingProgress {
    std::int64_t id = 0;
    std::string name;
    std::int64_t pagesRead = 0;
    std::optional<std::int64_t> pageCount;
    ReadingStep step;
    bool operator==(const ReadingProgress&) const = default;
};

} // namespace qor
