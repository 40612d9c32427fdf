/*
 * Holds one window's navigation state and signals its changes; an equal page or tab is dropped
 * silently.
 */
#include "appcore/ShellModel.h"

namespace qor {

void ShellModel::requestPage(ShellPage page) {
    // With a router set, the page changes only if the router calls setPage.
    if (pageRouter) {
        pageRouter(page);
        return;
    }
    setPage(page);
}

void ShellModel::setPage(ShellPage page) {
    if (page == current) return;
    current = page;
    emit pageChanged(page);
}

void ShellModel::setAccountingTab(std::optional<AccountingTab> t) {
    if (t == tab) return;
    tab = t;
    emit accountingTabChanged();
}

void ShellModel::setCounts(const QHash<ShellPage, int>& counts) {
    waiting = counts;
    emit countsChanged();
}

} // namespace qor

#include "moc_ShellModel.cpp"
