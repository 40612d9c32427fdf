/*
 * Keeps a row cursor by identifier and drives it from one event filter installed on the column and
 * its rows. Clicks, cursor keys and keyboard focus all end in place(), which stores the
 * identifier, re-marks the rows, scrolls and emits. mark() writes each row's state into a dynamic
 * property, and the static state() and paint() read it back, so a row can paint itself without
 * knowing this object.
 */
#include "accounting/ledgerkit/RowKeys.h"

#include "helpers/TableKeys.h"

#include <theme/Theme.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QWidget>

namespace qor {
namespace {

const char* const stateProperty = "rowKeysState";

} // namespace

RowKeys::RowKeys(std::function<void(std::int64_t)> open, QObject* parent) : QObject(parent), open(std::move(open)) {}

// Neither the column nor a row may be null. The cursor is carried over without a signal: if a new
// row has its identifier, mark() shows it there at once, otherwise no row is marked.
void RowKeys::attach(QWidget* to, std::vector<std::pair<std::int64_t, QWidget*>> shown) {
    if (column) column->removeEventFilter(this);
    column = to;
    rows.clear();
    for (auto& [id, row] : shown) {
        rows.emplace_back(id, row);
        row->installEventFilter(this);
    }
    // The cursor ring stands in for the system focus ring.
    column->setFocusPolicy(Qt::StrongFocus);
    column->setAttribute(Qt::WA_MacShowFocusRect, false);
    column->installEventFilter(this);
    mark();
}

void RowKeys::select(std::int64_t id) {
    // Placed before focusing, so the FocusIn handler already finds the new cursor.
    place(id);
    if (column) column->setFocus(Qt::OtherFocusReason);
}

// A row that was never marked has no such property, which reads as 0, so plain must stay the first
// state.
RowKeys::State RowKeys::state(const QWidget* row) { return static_cast<State>(row->property(stateProperty).toInt()); }

void RowKeys::paint(QPainter& painter, const QWidget* row) {
    const State shown = state(row);
    if (shown == State::plain) return;
    QColor fill = Theme::accent();
    fill.setAlphaF(0.10f);
    painter.fillRect(row->rect(), fill);
    if (shown != State::focusedCursor) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::accentStrong(), 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred 3 pixels in, so the ring covers 2 to 4 pixels from the row's
    // edge.
    painter.drawRoundedRect(QRectF(row->rect()).adjusted(3, 3, -3, -3), 6, 6);
    painter.restore();
}

std::vector<std::int64_t> RowKeys::ids() const {
    std::vector<std::int64_t> out;
    out.reserve(rows.size());
    for (const auto& [id, row] : rows) out.push_back(id);
    return out;
}

void RowKeys::place(std::optional<std::int64_t> id) {
    const bool changed = id != current;
    current = id;
    mark();
    if (!changed) return;
    if (current) {
        for (const auto& [rowID, row] : rows) {
            if (rowID != *current || !row) continue;
            // Only the nearest scroll area whose content holds the row is scrolled.
            for (QWidget* up = row->parentWidget(); up; up = up->parentWidget()) {
                auto* area = qobject_cast<QScrollArea*>(up);
                if (area && area->widget() && area->widget()->isAncestorOf(row)) {
                    area->ensureWidgetVisible(row, 0, 0);
                    break;
                }
            }
        }
    }
    emit cursorChanged();
}

void RowKeys::mark() {
    const bool focused = column && column->hasFocus();
    for (const auto& [id, row] : rows) {
        // A row destroyed since attach() leaves a null pointer here.
        if (!row) continue;
        State shown = State::plain;
        if (current && *current == id) shown = focused ? State::focusedCursor : State::cursor;
        if (state(row) == shown) continue;
        row->setProperty(stateProperty, static_cast<int>(shown));
        row->update();
    }
}

bool RowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != column) {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            for (const auto& [id, row] : rows)
                if (row == watched) {
                    place(id);
                    // The mouse reason keeps the FocusIn branch from moving the cursor off the
                    // clicked row.
                    if (column) column->setFocus(Qt::MouseFocusReason);
                }
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn: {
        // A click places the cursor itself; the keyboard brings it to the first row.
        const auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() != Qt::MouseFocusReason && !(QApplication::mouseButtons() & Qt::LeftButton))
            place(TableKeys::cursorOnFocus(current, ids()));
        mark();
        return false;
    }
    case QEvent::FocusOut:
        mark();
        return false;
    case QEvent::KeyPress: {
        // Keys a row passed on stay with that row's own focus.
        if (!column->hasFocus()) return false;
        // Built afresh for each key press; toggling, selecting all and matching typed text do
        // nothing here, as there is a cursor but no selection.
        TableKeyActions actions;
        actions.open = open;
        actions.toggle = [](std::int64_t) {};
        actions.selectAll = [] {};
        actions.clear = [this] { place(std::nullopt); };
        actions.match = [](const QString&) { return std::optional<std::int64_t>(); };
        TableKeys keys(std::move(actions));
        return keys.key(*static_cast<QKeyEvent*>(event), current, ids(),
                        [this](std::optional<std::int64_t> id) { place(id); });
    }
    default:
        return false;
    }
}

} // namespace qor

#include "moc_RowKeys.cpp"
