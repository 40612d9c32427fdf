/*
 * Turns key presses into cursor moves and row actions over the ids the caller passes in display
 * order. Keys without a case of their own go to the type-select member, the only state that
 * changes between presses.
 */
#include "helpers/TableKeys.h"

#include <QKeyEvent>
#include <algorithm>

namespace qor {

std::optional<std::int64_t> TableKeys::cursorOnFocus(std::optional<std::int64_t> cursor,
                                                     const std::vector<std::int64_t>& ids) {
    if (cursor && std::find(ids.begin(), ids.end(), *cursor) != ids.end()) return cursor;
    return ids.empty() ? std::nullopt : std::optional<std::int64_t>(ids.front());
}

bool TableKeys::key(const QKeyEvent& event, std::optional<std::int64_t> cursor, const std::vector<std::int64_t>& ids,
                    const SetCursor& setCursor, const QDateTime& now) {
    const auto mods = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const auto at = cursor ? std::find(ids.begin(), ids.end(), *cursor) : ids.end();
        // A cursor that is no row counts as -1, so Down goes to the first row and Up gives -2,
        // which is refused. With ids 10, 20, 30 and the cursor on 30, Down gives 3 and the cursor
        // stays, yet the key still counts as handled.
        const long index = at == ids.end() ? -1 : static_cast<long>(at - ids.begin());
        const long next = index + (event.key() == Qt::Key_Up ? -1 : 1);
        if (next >= 0 && next < static_cast<long>(ids.size())) setCursor(ids[static_cast<std::size_t>(next)]);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cursor) actions.open(*cursor);
        return true;
    case Qt::Key_Space:
        if (cursor) actions.toggle(*cursor);
        return true;
    case Qt::Key_Escape:
        actions.clear();
        return true;
    case Qt::Key_A:
        // An exact match: Ctrl+Shift+A fails it and is left unhandled below, while A alone or with
        // Shift goes on to type-select.
        if (mods == Qt::ControlModifier) {
            actions.selectAll();
            return true;
        }
        if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        break;
    default:
        break;
    }
    const auto found = typing.press(event.text(), mods, now, actions.match);
    if (!found) return false;
    setCursor(*found);
    return true;
}

} // namespace qor
