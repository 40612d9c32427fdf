#pragma once

#include "accounting/ledgerkit/LedgerTable.h"

namespace qor {

// The sort of a payables table, by the position of its column.
struct PayablesSort {
    int column = 0;
    bool ascending = true;
    bool operator==(const PayablesSort&) const = default;
    // A click on the sort column turns it round; on any other sortable column it sorts by that
    // column ascending. No click clears it.
    static PayablesSort clicked(const std::optional<PayablesSort>& current, int column);
};

// The table of the bills, a bill's detail and the vendors: the kit's table whose chevron always
// follows the title, sorted by column position, with or without its rounded outline. Rows without
// an identifier are no cursor rows.
class PayablesTable : public LedgerTable {
    Q_OBJECT
public:
    PayablesTable(std::vector<LedgerColumn> columns, bool bordered, QWidget* parent = nullptr);
    void enablePayablesSort(std::optional<PayablesSort> initial);
    std::optional<PayablesSort> payablesSort() const { return value; }

signals:
    void payablesSortChanged(const std::optional<qor::PayablesSort>& sort);

protected:
    void headClicked(int column) override;

private:
    void mark();
    std::optional<PayablesSort> value;
};

} // namespace qor
