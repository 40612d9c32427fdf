#pragma once

#include "accounting/ledgerkit/LedgerTabLink.h"

#include <cstdint>

namespace qor {

// A row that names something needing attention, how many there are, and opens the section that
// handles them, with the register's filter when it carries one.
class LedgerAttentionRow : public LedgerTabLink {
    Q_OBJECT
public:
    LedgerAttentionRow(const QString& icon, const QString& title, std::int64_t count, AccountingTab tab,
                       std::optional<TransactionsOpening> opening, QWidget* parent = nullptr);
    // The count in the person's locale, with its grouping.
    static QString countText(std::int64_t count);
};

} // namespace qor
