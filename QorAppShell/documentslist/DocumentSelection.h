#pragma once

// The documents table's checked rows and its cursor, kept apart: a plain click moves the cursor
// and never checks; the checkbox, Space, Ctrl-click, Shift-click, Ctrl+A and the header checkbox
// check. Navigation marks are started for every change of the cursor that a person made.

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace qor {

// The ids from anchor to target, both included, in row order; none when either is not a row.
std::optional<std::vector<std::int64_t>> rangeIDs(std::optional<std::int64_t> anchor, std::int64_t target,
                                                  const std::vector<std::int64_t>& ids);

struct DocumentSelection {
    enum class Click { plain, command, shift };

    std::set<std::int64_t> checked;
    std::optional<std::int64_t> cursor;

    // The whole selection when id is checked, else id alone: what a menu, drag or action acts on.
    std::set<std::int64_t> targets(std::int64_t id) const;
    void toggle(std::int64_t id);
    // A non-empty selection is emptied, an empty one takes every row.
    void toggleAll(const std::vector<std::int64_t>& ids);
    void selectAll(const std::vector<std::int64_t>& ids);
    void click(std::int64_t id, Click kind, const std::vector<std::int64_t>& ids);
    // Writes the cursor as a keyboard move does, with the "arrow" mark for a new row.
    void moveCursor(std::optional<std::int64_t> id);
    // Drops the checked ids that are no longer rows.
    bool prune(const std::vector<std::int64_t>& ids);
};

// "doc:12"
std::string documentNavKey(std::int64_t id);

} // namespace qor
