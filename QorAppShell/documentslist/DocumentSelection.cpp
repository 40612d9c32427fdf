/*
 * Works out which document ids are checked and where the cursor stands after a click, a key or a
 * change of rows. It handles plain ids and no widget: the caller passes the row ids in table
 * order, and ranges follow that order, not the numeric one. Nothing here repaints or signals, so
 * the caller compares the state before and after.
 */
#include "documentslist/DocumentSelection.h"

#include "appcore/NavSwitch.h"

#include <algorithm>
#include <string>

namespace qor {

std::string documentNavKey(std::int64_t id) { return "doc:" + std::to_string(id); }

std::optional<std::vector<std::int64_t>> rangeIDs(std::optional<std::int64_t> anchor, std::int64_t target,
                                                  const std::vector<std::int64_t>& ids) {
    if (!anchor) return std::nullopt;
    const auto from = std::find(ids.begin(), ids.end(), *anchor);
    const auto to = std::find(ids.begin(), ids.end(), target);
    if (from == ids.end() || to == ids.end()) return std::nullopt;
    // The target may lie above the anchor: with ids 7, 3, 9, 4, anchor 4 and target 3 give 3, 9,
    // 4, still in row order.
    const auto [first, last] = std::minmax(from, to);
    return std::vector<std::int64_t>(first, last + 1);
}

std::set<std::int64_t> DocumentSelection::targets(std::int64_t id) const {
    return checked.count(id) ? checked : std::set<std::int64_t>{id};
}

void DocumentSelection::toggle(std::int64_t id) {
    if (!checked.erase(id)) checked.insert(id);
}

void DocumentSelection::toggleAll(const std::vector<std::int64_t>& ids) {
    if (!checked.empty()) return checked.clear();
    selectAll(ids);
}

void DocumentSelection::selectAll(const std::vector<std::int64_t>& ids) { checked = {ids.begin(), ids.end()}; }

void DocumentSelection::click(std::int64_t id, Click kind, const std::vector<std::int64_t>& ids) {
    if (kind == Click::command) toggle(id);
    // Reads the cursor as the range's anchor, so this must run before the cursor moves below.
    // Without a usable anchor nothing is checked and only the cursor moves.
    if (kind == Click::shift)
        if (const auto range = rangeIDs(cursor, id, ids)) checked.insert(range->begin(), range->end());
    if (cursor != id) NavSwitch::begin(documentNavKey(id), "click");
    cursor = id;
}

void DocumentSelection::moveCursor(std::optional<std::int64_t> id) {
    if (id && id != cursor) NavSwitch::begin(documentNavKey(*id), "arrow");
    cursor = id;
}

bool DocumentSelection::prune(const std::vector<std::int64_t>& ids) {
    const std::set<std::int64_t> shown(ids.begin(), ids.end());
    return std::erase_if(checked, [&](std::int64_t id) { return !shown.count(id); }) > 0;
}

} // namespace qor
