/*
 * Keeps a payables table's sort and announces it, without reordering rows itself: a head click
 * passes through clicked(), mark() moves the chevron, and then the signal carries the new sort.
 */
#include "accounting/ledgerkit/PayablesTable.h"

namespace qor {

// With column 2 ascending, a click on 2 gives 2 descending and a click on 0 gives 0 ascending.
PayablesSort PayablesSort::clicked(const std::optional<PayablesSort>& current, int column) {
    if (current && current->column == column) return {column, !current->ascending};
    return {column, true};
}

PayablesTable::PayablesTable(std::vector<LedgerColumn> columns, bool bordered, QWidget* parent)
    : LedgerTable(std::move(columns), false, parent) {
    setObjectName(QStringLiteral("ledgerTable"));
    setBordered(bordered);
    heads()->setMarkAlwaysAfter(true);
}

void PayablesTable::enablePayablesSort(std::optional<PayablesSort> initial) {
    value = initial;
    heads()->setSortable(true);
    mark();
}

// A sort whose column is past the last one marks no head.
void PayablesTable::mark() {
    // The stored sort stays as it is, so payablesSort() still reports an out-of-range column.
    const bool inRange = value && value->column >= 0 && value->column < static_cast<int>(columns().size());
    markHeads(inRange ? value->column : -1, value ? value->ascending : true);
}

void PayablesTable::headClicked(int column) {
    value = PayablesSort::clicked(value, column);
    mark();
    emit payablesSortChanged(value);
}

} // namespace qor

#include "moc_PayablesTable.cpp"
