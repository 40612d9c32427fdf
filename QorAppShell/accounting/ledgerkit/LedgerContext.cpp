/*
 * Hangs the accounting context on a widget as a dynamic property, finds it again by walking up the
 * parents, and keeps the filter waiting for the register. The current tab lives in the shell
 * model, so a context holds no tab of its own.
 */
#include "accounting/ledgerkit/LedgerContext.h"

#include "appcore/ShellModel.h"

#include <QVariant>
#include <QWidget>
#include <utility>

namespace qor {
namespace {

constexpr const char* contextProperty = "qor.ledgerContext";

} // namespace

TransactionsOpening& TransactionsOpening::pending() {
    static TransactionsOpening value;
    return value;
}

TransactionsOpening TransactionsOpening::take() { return std::exchange(pending(), TransactionsOpening{}); }

LedgerContext::LedgerContext(ShellModel* m, QObject* parent) : QObject(parent), model(m) {}

// The dashboard answers both for a model that is gone and for one with no tab set.
AccountingTab LedgerContext::tab() const {
    return model ? model->accountingTab().value_or(AccountingTab::dashboard) : AccountingTab::dashboard;
}

void LedgerContext::setTab(AccountingTab tab) {
    if (model) model->setAccountingTab(tab);
}

void LedgerContext::attach(QWidget* holder) {
    holder->setProperty(contextProperty, QVariant::fromValue<QObject*>(this));
}

LedgerContext* LedgerContext::of(const QWidget* widget) {
    // A widget without the property yields a null pointer, and the walk goes on to its parent.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* context = qobject_cast<LedgerContext*>(w->property(contextProperty).value<QObject*>()))
            return context;
    return nullptr;
}

} // namespace qor

#include "moc_LedgerContext.cpp"
