#pragma once

#include "accounting/ledgerkit/LedgerContext.h"
#include "appcore/ShellPage.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

namespace qor {

class ImportStore;

// A section whose page is not built yet: its title and a plain line saying so, with no controls.
// The transactions register's stand-in takes the pending opening as the register will.
class SectionStandIn : public QWidget {
    Q_OBJECT
public:
    SectionStandIn(AccountingTab tab, QWidget* parent = nullptr);
    AccountingTab tab() const { return shown; }
    // What the register was opened with (transactions only).
    const TransactionsOpening& opening() const { return taken; }

private:
    AccountingTab shown;
    TransactionsOpening taken;
};

// The page of a section, made with the library store and the action that opens a document; the
// area never asks for currencies.
QWidget* accountingContent(AccountingTab tab, const std::shared_ptr<ImportStore>& store,
                           const std::function<void(std::int64_t)>& open, QWidget* parent);

} // namespace qor
