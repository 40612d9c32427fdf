#pragma once

#include "appcore/ShellModel.h"
#include "appcore/ShellPage.h"

#include <QHash>
#include <QListWidget>
#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>

namespace qor {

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
