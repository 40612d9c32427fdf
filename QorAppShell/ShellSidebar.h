#pragma once

#include "ShellPage.h"

#include <QHash>
#include <QListWidget>
#include <QObject>
#include <QWidget>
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

class NotificationBell;

// The left column: the brand header (a Home button) with the bell, and the pages
// in their groups with badges, plus the accounting tabs under Accounting.
class ShellSidebar : public QWidget {
    Q_OBJECT
public:
    ShellSidebar(ShellModel* model, QWidget* bell, QWidget* parent = nullptr);

    // Bounds of each page row in the sidebar's coordinates, for the tour.
    QHash<ShellPage, QRect> tourAnchors() const;
    QListWidget* list() const { return rows; }
    int refusedCount() const { return refused; }
    void setKeysBlocked(bool blocked) { keysBlocked = blocked; }
    // Selects a row as a click would.
    void choose(QListWidgetItem* item);
    QListWidgetItem* itemForPage(ShellPage page) const;
    QListWidgetItem* itemForTab(AccountingTab tab) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void syncSelection();
    ShellModel* model;
    QListWidget* rows;
    int refused = 0;
    bool keysBlocked = false;
    bool syncing = false;
};

} // namespace qor
