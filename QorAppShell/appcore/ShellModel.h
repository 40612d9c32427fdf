#pragma once

#include "appcore/ShellPage.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

namespace qor {

// The shared state of one main window: the page shown, the accounting tab, the
// waiting counts. Writes go through requestPage so that the owner can decline
// (the settings page opens the settings window instead).
class ShellModel : public QObject {
    Q_OBJECT
public:
    explicit ShellModel(QObject* parent = nullptr) : QObject(parent) {}

    ShellPage page() const { return current; }
    std::optional<AccountingTab> accountingTab() const { return tab; }
    QHash<ShellPage, int> counts() const { return waiting; }
    int count(ShellPage page) const { return waiting.value(page, 0); }

    // The owner's rule for page writes; without one every write is taken.
    void setPageRouter(std::function<void(ShellPage)> router) { pageRouter = std::move(router); }
    void requestPage(ShellPage page);
    // Sets the page without asking the owner (the owner's own router calls it).
    void setPage(ShellPage page);
    void setAccountingTab(std::optional<AccountingTab> tab);
    void setCounts(const QHash<ShellPage, int>& counts);

signals:
    void pageChanged(qor::ShellPage page);
    void accountingTabChanged();
    void countsChanged();

private:
    ShellPage current = ShellPage::home;
    std::optional<AccountingTab> tab;
    QHash<ShellPage, int> waiting;
    std::function<void(ShellPage)> pageRouter;
};

} // namespace qor
