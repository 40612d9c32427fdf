/*
 * Shows reconciliation lines as table rows with a drawn tick box, and reports a wish to tick one
 * instead of changing it. setLines() replaces the vector in shown, which the model reads on
 * demand, so nothing is copied into cells. A key press or a click on the box emits tickRequested;
 * the cleared flag changes on screen when a caller hands in new lines. The delegate that paints
 * the box and boxRect(), which tests the click, compute the same position from the same padding,
 * so they have to change together.
 */
#include "accounting/reconcile/CheckOffTable.h"

#include "controls/Checkbox.h"
#include "appcore/LedgerText.h"
#include "accounting/reconcile/ReconciliationData.h"

#include <QAbstractTableModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace qor {
namespace {

constexpr int padding = 16;

// The row's own look from the table's delegate, with the tick box drawn over the empty cell.
class TickDelegate : public QStyledItemDelegate {
public:
    TickDelegate(QAbstractItemDelegate* rowLook, QObject* parent) : QStyledItemDelegate(parent), base(rowLook) {}

    // The wrapped delegate paints first; the other way round, its row background could cover the
    // box.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        base->paint(painter, option, index);
        const QVariant cleared = index.data(CheckOffTable::clearedRole);
        // An index outside the rows has no cleared value, so no box is drawn for it.
        if (!cleared.isValid()) return;
        painter->save();
        const QPointF centre(option.rect.left() + padding + Checkbox::box / 2.0 + 0.5, option.rect.center().y() + 0.5);
        Checkbox::paint(*painter, centre, Checkbox::look(cleared.toBool(), false));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return base->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate* base;
};

// The box's state leads, so an unticked line is never heard as cleared.
QString lineLabel(const ReconcileLine& line) {
    return (line.cleared ? QStringLiteral("Cleared, ") : QStringLiteral("Not cleared, ")) +
           QString::fromStdString(line.memo) + QStringLiteral(", ") + ledgerMoneyText(line.cents, false);
}

} // namespace

// The shown lines as the table's rows, each cell's text made when it is drawn or asked for.
class CheckOffTable::Lines : public QAbstractTableModel {
public:
    explicit Lines(CheckOffTable* owner) : QAbstractTableModel(owner), table(owner) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(table->shown.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }

    // Column 0 answers the roles that concern the whole row: its id, its cleared flag and its
    // spoken text. Its display text is empty to leave room for the box. The other columns answer
    // the display role alone.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const ReconcileLine& line = table->shown[static_cast<std::size_t>(index.row())];
        if (index.column() == 0) {
            switch (role) {
            case Qt::DisplayRole:
                return QString();
            case LedgerTable::idRole:
                return QString::fromStdString(line.id());
            case CheckOffTable::clearedRole:
                return line.cleared;
            case Qt::AccessibleTextRole:
                return lineLabel(line);
            case Qt::AccessibleDescriptionRole:
                return line.cleared ? QStringLiteral("Cleared") : QString();
            default:
                return {};
            }
        }
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
        case 1:
            return reconcileDayText(line.date);
        case 2:
            return QString::fromStdString(line.memo);
        default:
            return ledgerMoneyText(line.cents, false);
        }
    }

    // Other rows: the view forgets the old ones while the lines change.
    template <typename Change>
    void resetAround(Change change) {
        // The change has to happen between the two calls, because rowCount() reads shown directly
        // and the view must not see a new count before it is told of the reset.
        beginResetModel();
        change();
        endResetModel();
    }
    void changedAll() {
        // An empty table has no last row to name, so nothing is emitted for it.
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

private:
    const CheckOffTable* table;
};

const std::vector<LedgerColumn>& CheckOffTable::checkOffColumns() {
    // The order here is the column numbering that data() switches on, and the count must match the
    // 4 in columnCount().
    static const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Cleared"), 88, std::nullopt, false, false},
        {QStringLiteral("Date"), 136, std::nullopt, false, false},
        {QStringLiteral("Description"), std::nullopt, std::nullopt, false, false},
        {QStringLiteral("Amount"), 176, std::nullopt, true, false},
    };
    return columns;
}

// The model is made before the shown member is constructed, so the Lines constructor may keep the
// pointer but must not read rows through it.
CheckOffTable::CheckOffTable(QWidget* parent) : LedgerTable(checkOffColumns(), true, parent), rows(new Lines(this)) {
    setObjectName(QStringLiteral("reconcile.lines"));
    setMinimumWidth(*minimumWidth(checkOffColumns()));
    setItemDelegateForColumn(0, new TickDelegate(itemDelegate(), this));
    setModel(rows);
}

void CheckOffTable::setLines(const std::vector<ReconcileLine>& lines) {
    // Rows match when entryID and ord agree in the same order. Ticking one line of three leaves
    // all three pairs equal, so the cells are refreshed without a reset; a line added, dropped or
    // moved takes the reset path. Sizes are compared first because std::equal would otherwise read
    // past the end of shown.
    const bool sameRows = lines.size() == shown.size() &&
                          std::equal(lines.begin(), lines.end(), shown.begin(), [](const auto& a, const auto& b) {
                              return a.entryID == b.entryID && a.ord == b.ord;
                          });
    if (sameRows) {
        shown = lines;
        rows->changedAll();
        viewport()->update();
        return;
    }
    rows->resetAround([&] { shown = lines; });
}

// The pointer leads into shown, so it must not be kept across a call to setLines().
const ReconcileLine* CheckOffTable::cursorLine() const {
    const QString id = cursor().toString();
    if (id.isEmpty()) return nullptr;
    for (const ReconcileLine& line : shown)
        if (QString::fromStdString(line.id()) == id) return &line;
    return nullptr;
}

QRect CheckOffTable::boxRect(int row) const {
    const QRect cell = visualRect(model()->index(row, 0));
    return Checkbox::hitArea(QPointF(cell.left() + padding + Checkbox::box / 2.0, cell.center().y())).toRect();
}

void CheckOffTable::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // These keys are consumed even when no line is under the cursor, so they don't reach the base
    // table's handling.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (const ReconcileLine* line = cursorLine()) emit tickRequested(*line);
        event->accept();
        return;
    }
    LedgerTable::keyPressEvent(event);
}

void CheckOffTable::mousePressEvent(QMouseEvent* event) {
    LedgerTable::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || loading()) return;
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    // A click below the last line or outside the rows has no line to tick.
    if (row < 0 || row >= static_cast<int>(shown.size())) return;
    if (boxRect(row).contains(at)) emit tickRequested(shown[static_cast<std::size_t>(row)]);
}

} // namespace qor

#include "moc_CheckOffTable.cpp"
