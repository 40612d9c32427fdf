/*
 * Makes the widget for an accounting tab. accountingContent picks the page by tab and passes on
 * the action that opens a document where the page takes one; a tab without a page gets a
 * SectionStandIn, so the caller receives a widget for any tab. For transactions, the pending
 * TransactionsOpening is taken while the widget is being made.
 */
#include "accounting/AccountingContent.h"

#include "accounting/dashboard/AccountingDashboardPage.h"
#include "accounting/findings/AnomaliesPage.h"
#include "accounting/payables/BillsPage.h"
#include "accounting/budgets/BudgetsPage.h"
#include "accounting/books/ChartOfAccountsPage.h"
#include "accounting/budgets/ClassesPage.h"
#include "states/EmptyState.h"
#include "accounting/reconcile/FixedAssetsPage.h"
#include "accounting/books/JournalEntriesPage.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "controls/PageBody.h"
#include "accounting/payables/VendorsPage.h"
#include "accounting/reports/ReportsPage.h"
#include "accounting/findings/PossibleAssetsList.h"
#include "accounting/reconcile/ReconciliationPage.h"
#include "accounting/ledgerreports/ReportBuilderPage.h"
#include "accounting/books/RecurringEntriesPage.h"
#include "accounting/register/TransactionsDetail.h"
#include "accounting/register/TransactionsPage.h"

#include <QVBoxLayout>

namespace qor {
namespace {

// Joins the parts of the opening that narrow the list; the status "All" and empty fields add
// nothing. Status "Posted" with search "rent" and no range gives: Posted, “rent”. A range with one
// end set still shows the dash, with the other side blank.
QString openingText(const TransactionsOpening& opening) {
    QStringList parts;
    if (opening.status != QStringLiteral("All")) parts << opening.status;
    if (!opening.search.isEmpty()) parts << QStringLiteral("\u201C%1\u201D").arg(opening.search);
    if (!opening.start.isEmpty() || !opening.end.isEmpty())
        parts << QStringLiteral("%1 \u2013 %2").arg(opening.start, opening.end);
    return parts.join(QStringLiteral(", "));
}

} // namespace

SectionStandIn::SectionStandIn(AccountingTab tab, QWidget* parent) : QWidget(parent), shown(tab) {
    setObjectName(QStringLiteral("accounting.section.") + AccountingTabs::caseName(tab));
    if (tab == AccountingTab::transactions) taken = TransactionsOpening::take();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    const QString filter = openingText(taken);
    // Left unset when there is no filter text, so the title is given no detail instead of a bare
    // "Asked for: ".
    std::optional<QString> detail;
    if (!filter.isEmpty()) detail = QStringLiteral("Asked for: ") + filter;
    body->addSection(new LedgerTitle(AccountingTabs::title(tab), std::nullopt, detail, body));
    body->addSection(new EmptyState(
        QStringLiteral("clock"), AccountingTabs::title(tab) + QStringLiteral(" isn\u2019t here yet"),
        QStringLiteral("This section of your books comes with a later version of Quorrel."), std::nullopt, body));
    layout->addWidget(body);
}

QWidget* accountingContent(AccountingTab tab, const std::shared_ptr<ImportStore>&,
                           const std::function<void(std::int64_t)>& open, QWidget* parent) {
    if (tab == AccountingTab::dashboard) return new AccountingDashboardPage(open, parent);
    if (tab == AccountingTab::chartOfAccounts) return new ChartOfAccountsPage(parent);
    if (tab == AccountingTab::journalEntries) return new JournalEntriesPage(open, parent);
    if (tab == AccountingTab::recurring) return new RecurringEntriesPage(parent);
    if (tab == AccountingTab::anomalies) return new AnomaliesPage(open, parent);
    if (tab == AccountingTab::budgets) return new BudgetsPage(open, parent);
    if (tab == AccountingTab::classes) return new ClassesPage(open, parent);
    if (tab == AccountingTab::reconciliation) return new ReconciliationPage(open, parent);
    if (tab == AccountingTab::reportBuilder) return new ReportBuilderPage(open, parent);
    if (tab == AccountingTab::bills) return new BillsPage(open, parent);
    if (tab == AccountingTab::vendors) return new VendorsPage(open, parent);
    if (tab == AccountingTab::reports) return new ReportsPage(open, parent);
    if (tab == AccountingTab::assets) {
        auto* page = new FixedAssetsPage(open, parent);
        // The list hands a chosen candidate back to the page through this callback. It holds the
        // page as a raw pointer, so the page must exist first and the callback must not run after
        // the page is gone.
        page->setPossibleAssets(new PossibleAssetsList(
            [page](const LedgerPossibleAsset& candidate) { page->addPossible(candidate); }, open));
        return page;
    }
    if (tab == AccountingTab::transactions) {
        auto* page = new TransactionsPage(open, TransactionsOpening::take(), parent);
        // The detail is attached to a finished page, which already has its opening, and uses the
        // same open action.
        TransactionsDetail::attach(page, open);
        return page;
    }
    return new SectionStandIn(tab, parent);
}

} // namespace qor

#include "moc_AccountingContent.cpp"
