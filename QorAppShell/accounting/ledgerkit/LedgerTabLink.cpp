#include "accounting/ledgerkit/LedgerTabLink.h"

#include <QEvent>

namespace qor {

LedgerTabLink::LedgerTabLink(AccountingTab tab, std::optional<TransactionsOpening> opening, QWidget* parent)
    : QPushButton(parent), target(tab), filter(std::move(opening)) {
    setCursor(Qt::PointingHandCursor);
    setEnabled(LedgerContext::of(this) != nullptr);
    connect(this, &QPushButton::clicked, this, &LedgerTabLink::follow);
}

void LedgerTabLink::follow() {
    LedgerContext* context = LedgerContext::of(this);
    if (!context) return;
    if (filter) TransactionsOpening::pending() = *filter;
    context->setTab(target);
}

// The area is found through the widgets that hold the link, which change as it is placed.
bool LedgerTabLink::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) setEnabled(LedgerContext::of(this) != nullptr);
    return QPushButton::event(e);
}

} // namespace qor

#include "moc_LedgerTabLink.cpp"
