#include "accounting/reconcile/CheckOffTable.h"

#include "controls/Checkbox.h"
#include "appcore/LedgerText.h"
#include "accounting/reconcile/ReconciliationData.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace qor {
namespace {

constexpr int padding = 16;

// The row's own look from the table's delegate, with the tick box drawn over the empty cell.
class TickDelegate : public QStyledItemDelegate {
public:
    TickDelegate(QAbstractItemDelegate* rowLook, QObject* parent) : QStyledItemDelegate(parent), base(rowLook) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        base->paint(painter, option, index);
        const QVariant cleared = index.data(CheckOffTable::clearedRole);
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

void fillRow(QStandardItemModel* model, int row, const ReconcileLine& line) {
    auto set = [&](int column, const QString& text) {
        QStandardItem* item = model->item(row, column);
        if (!item) model->setItem(row, column, item = new QStandardItem);
        if (item->text() != text) item->setText(text);
    };
    set(0, QString());
    set(1, reconcileDayText(line.date));
    set(2, QString::fromStdString(line.memo));
    set(3, ledgerMoneyText(line.cents, false));
    QStandardItem* first = model->item(row, 0);
    first->setData(QString::fromStdString(line.id()), LedgerTable::idRole);
    first->setData(line.cleared, CheckOffTable::clearedRole);
    first->setData(lineLabel(line), Qt::AccessibleTextRole);
    first->setData(line.cleared ? QStringLiteral("Cleared") : QString(), Qt::AccessibleDescriptionRole);
}

} // namespace

const std::vector<LedgerColumn>& CheckOffTable::checkOffColumns() {
    static const std::vector<LedgerColumn> columns = {
        {QStringLiteral("Cleared"), 88, std::nullopt, false, false},
        {QStringLiteral("Date"), 136, std::nullopt, false, false},
        {QStringLiteral("Description"), std::nullopt, std::nullopt, false, false},
        {QStringLiteral("Amount"), 176, std::nullopt, true, false},
    };
    return columns;
}

CheckOffTable::CheckOffTable(QWidget* parent)
    : LedgerTable(checkOffColumns(), false, parent), rows(new QStandardItemModel(0, 4, this)) {
    setObjectName(QStringLiteral("reconcile.lines"));
    setMinimumWidth(*minimumWidth(checkOffColumns()));
    setItemDelegateForColumn(0, new TickDelegate(itemDelegate(), this));
    setModel(rows);
}

void CheckOffTable::setLines(const std::vector<ReconcileLine>& lines) {
    const bool sameRows = lines.size() == shown.size() &&
                          std::equal(lines.begin(), lines.end(), shown.begin(), [](const auto& a, const auto& b) {
                              return a.entryID == b.entryID && a.ord == b.ord;
                          });
    shown = lines;
    if (sameRows) {
        for (std::size_t r = 0; r < lines.size(); ++r) fillRow(rows, static_cast<int>(r), lines[r]);
        viewport()->update();
        return;
    }
    rows->setRowCount(0);
    rows->setRowCount(static_cast<int>(lines.size()));
    for (std::size_t r = 0; r < lines.size(); ++r) fillRow(rows, static_cast<int>(r), lines[r]);
}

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
    if (row < 0 || row >= static_cast<int>(shown.size())) return;
    if (boxRect(row).contains(at)) emit tickRequested(shown[static_cast<std::size_t>(row)]);
}

} // namespace qor
