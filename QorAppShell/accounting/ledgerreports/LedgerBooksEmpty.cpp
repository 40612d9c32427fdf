/*
 * Keeps one EmptyState in the widget and swaps it when the widget moves into or out of a
 * LedgerContext. Parent changes and shows both lead to refresh(), which returns early when the
 * state on display already fits.
 */
#include "accounting/ledgerreports/LedgerBooksEmpty.h"

#include "states/EmptyState.h"
#include "accounting/ledgerkit/LedgerContext.h"

#include <QEvent>
#include <QVBoxLayout>

namespace qor {

LedgerBooksEmpty::LedgerBooksEmpty(QString t, QWidget* parent) : QWidget(parent), title(std::move(t)) {
    setObjectName(QStringLiteral("ledgerBooksEmpty"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

bool LedgerBooksEmpty::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) refresh();
    return QWidget::event(e);
}

void LedgerBooksEmpty::refresh() {
    const bool inArea = LedgerContext::of(this) != nullptr;
    // The first call must build a state even when inArea equals the false that offersTransactions
    // starts with, hence the test of shown.
    if (shown && inArea == offersTransactions) return;
    offersTransactions = inArea;
    std::optional<EmptyState::Action> action;
    if (inArea)
        action = EmptyState::Action{QStringLiteral("Go to Transactions"), [this] {
                                        // Looked up again at the click, as the context may have
                                        // changed since the button was made.
                                        if (LedgerContext* context = LedgerContext::of(this))
                                            context->setTab(AccountingTab::transactions);
                                    }};
    auto* state = new EmptyState(QStringLiteral("book"), title,
                                 QStringLiteral("This report reads your books. Post your categorized transactions to "
                                                "your books on Transactions to fill it in."),
                                 std::move(action), this);
    if (shown) {
        // replaceWidget() hands back the old layout item, which is the caller's to delete.
        delete layout()->replaceWidget(shown, state);
        shown->hide();
        shown->deleteLater();
    } else {
        layout()->addWidget(state);
    }
    shown = state;
}

} // namespace qor

#include "moc_LedgerBooksEmpty.cpp"
