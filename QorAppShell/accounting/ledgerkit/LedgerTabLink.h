#pragma once

#include "accounting/ledgerkit/LedgerContext.h"
#include "appcore/ShellPage.h"

#include <QPushButton>
#include <optional>

namespace qor {

// A button that switches the accounting area to a section, first leaving a filter for the
// transactions register when it carries one. Outside the area it is disabled. Callers style it
// and give it its content.
class LedgerTabLink : public QPushButton {
    Q_OBJECT
public:
    LedgerTabLink(AccountingTab tab, std::optional<TransactionsOpening> opening, QWidget* parent = nullptr);
    void follow();

protected:
    bool event(QEvent* event) override;

private:
    AccountingTab target;
    std::optional<TransactionsOpening> filter;
};

} // namespace qor
