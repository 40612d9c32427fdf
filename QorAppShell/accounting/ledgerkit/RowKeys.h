#pragma once

// The keyboard row cursor over a column of row widgets, for the ledger tables that are not the kit's
// table view: the column takes the keyboard focus, the arrows move the cursor, Return opens its row,
// Escape clears it, a click puts it on a row, and the cursor row is scrolled into view. Rows ask
// `state(row)` when they paint.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QWidget;

namespace qor {

class RowKeys : public QObject {
    Q_OBJECT
public:
    enum class State { plain, cursor, focusedCursor };

    RowKeys(std::function<void(std::int64_t)> open, QObject* parent);

    // A new column and its rows in display order; the cursor keeps its identifier.
    void attach(QWidget* column, std::vector<std::pair<std::int64_t, QWidget*>> rows);
    std::optional<std::int64_t> cursor() const { return current; }
    // Puts the cursor on that row and gives the column the keyboard focus.
    void select(std::int64_t id);

    static State state(const QWidget* row);
    // The pale accent fill of the cursor row and, while its column has the focus, the accent ring.
    static void paint(QPainter& painter, const QWidget* row);

signals:
    void cursorChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(std::optional<std::int64_t> id);
    void mark();
    std::vector<std::int64_t> ids() const;

    std::function<void(std::int64_t)> open;
    QPointer<QWidget> column;
    std::vector<std::pair<std::int64_t, QPointer<QWidget>>> rows;
    std::optional<std::int64_t> current;
};

} // namespace qor
