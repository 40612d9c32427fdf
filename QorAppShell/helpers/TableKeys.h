#pragma once

// The keyboard of a list of rows with a cursor: the arrows move the cursor (stopping at both ends),
// Return opens it, Space toggles it, Ctrl+A checks every row, Escape unchecks them, and typing jumps
// to a row. Return and Space are taken even without a cursor.

#include "helpers/TypeSelect.h"

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace qor {

struct TableKeyActions {
    std::function<void(std::int64_t)> open;
    std::function<void(std::int64_t)> toggle;
    std::function<void()> selectAll;
    std::function<void()> clear;
    TypeSelect::Match match;
};

class TableKeys {
public:
    using SetCursor = std::function<void(std::optional<std::int64_t>)>;

    explicit TableKeys(TableKeyActions actions) : actions(std::move(actions)) {}

    // Whether the key was handled.
    bool key(const QKeyEvent& event, std::optional<std::int64_t> cursor, const std::vector<std::int64_t>& ids,
             const SetCursor& setCursor, const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Focus came by the keyboard: a cursor that is no row goes to the first row.
    static std::optional<std::int64_t> cursorOnFocus(std::optional<std::int64_t> cursor,
                                                     const std::vector<std::int64_t>& ids);

private:
    TableKeyActions actions;
    TypeSelect typing;
};

} // namespace qor
