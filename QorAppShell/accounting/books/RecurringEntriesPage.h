#pragma once

// The recurring entries: templates of journal entries with their schedule and state, filtered by
// state; templates are created and edited in the entry dialog, paused and resumed, and their due
// runs reviewed in the due sheet.

#include <books/LedgerAccount.h>
#include <books/RecurringEntry.h>

#include <QWidget>
#include <optional>
#include <vector>

class QPushButton;
class QStandardItemModel;

namespace qor {

class LedgerFilters;
class LedgerTable;
class LedgerTitle;
class LoadedView;

struct RecurringData {
    std::vector<RecurringEntry> entries;
    std::vector<RecurringRun> due;
    std::vector<LedgerAccount> accounts;
};

class RecurringEntriesPage : public QWidget {
    Q_OBJECT
public:
    explicit RecurringEntriesPage(QWidget* parent = nullptr);

    // "Paused", "Active" while a run is left, else "Ended".
    static QString statusText(const RecurringEntry& entry);
    static std::vector<RecurringEntry> visible(const std::vector<RecurringEntry>& entries, const QString& filter);

    void reload();
    void setFilter(const QString& filter);
    void edit(const RecurringEntry& entry);
    void newTemplate();
    void setActive(const RecurringEntry& entry);
    void review();
    const std::optional<RecurringData>& data() const { return loaded; }
    QPushButton* reviewButton() const { return reviewDue; }

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill();

    QString filter = QStringLiteral("All");
    std::optional<RecurringData> loaded;
    LedgerTitle* title;
    QPushButton* reviewDue;
    LedgerFilters* filters;
    LoadedView* view;
    QObject* writes;
};

} // namespace qor
