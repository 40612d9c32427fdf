#pragma once

// The calendar's Accounts tab: the companies found in the documents, searched and filtered, in
// six sections by kind, with how many need attention; merging two or more into one and
// unmerging again, the only things it writes; and the whole list as a CSV file. Accounts load
// on the library lane and come back under the tab's ticket; a reload keeps the old list shown.
// GUI thread only.

#include "calendarkit/CalendarEventsLogic.h"

#include <accounts/CalendarAccount.h>

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class AppTasks;
class CalendarAccountRow;
class CalendarMergeDialog;
class CalendarSelect;
class LoadedView;

struct CalendarAccountGroup {
    QString label;
    std::set<QString> types;
};

struct CalendarAccountFilter {
    QString search;
    QString type = QStringLiteral("all");
    QString status = QStringLiteral("all");
    bool operator==(const CalendarAccountFilter&) const = default;

    // The accounts that pass, in their order: search in the institution and summary ignoring
    // case, in the number as typed.
    std::vector<CalendarAccount> apply(const std::vector<CalendarAccount>& accounts) const;
};

class CalendarAccountsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString loadFailed = QStringLiteral("Couldn't read the accounts. Try again.");
    static inline const QString changeFailed = QStringLiteral("The change wasn't saved. Try again.");

    static const std::vector<CalendarAccountGroup>& typeGroups();
    // "(1 needs attention)", "(3 need attention)".
    static QString attentionText(int needing);
    static const CalendarOptions& typeOptions();
    static const CalendarOptions& statusOptions();
    // Accounts whose earliest open event is overdue or due within 7 days.
    static int attentionCount(const std::vector<CalendarAccount>& accounts, const std::vector<CalendarEvent>& events,
                              const QDateTime& now);
    static const QStringList& csvHeader();
    static QList<QStringList> csvRows(const std::vector<CalendarAccount>& accounts);
    static QString exportName(const QDateTime& now);

    CalendarAccountsTab(AppTasks& tasks, std::function<void(std::int64_t)> open, QWidget* parent = nullptr);

    // The calendar's events, none while they are not loaded.
    void setEvents(const std::optional<std::vector<CalendarEvent>>& events);
    void reload();
    void merge(const QString& keeper);
    void unmerge(const std::vector<std::string>& keepers);
    void exportCSV();
    void clearFilters();
    void setFilter(const CalendarAccountFilter& filter);
    void toggleChoice(const QString& id);
    void setMerging(bool on);
    void confirmMerge();
    void focusSearch();
    // The list shown below the accounts, told the search text and whether a type or status filter
    // is set each time they change. The todos area makes it; this tab only places it.
    void setBelow(QWidget* view, std::function<void(const QString& search, bool filtered)> follow);
    QWidget* below() const { return below_; }

    bool isLoaded() const { return phase == Phase::loaded; }
    const std::vector<CalendarAccount>& accounts() const { return accounts_; }
    std::vector<CalendarAccount> filteredAccounts() const;
    std::vector<CalendarAccount> chosenAccounts() const;
    const CalendarAccountFilter& filter() const { return filter_; }
    bool isMerging() const { return merging; }
    QString countText() const;
    QLabel* attentionLabel() const { return attention; }
    QPushButton* mergeButton() const { return mergeToggle; }
    QPushButton* mergeChosenButton() const { return mergeChosen; }
    QPushButton* exportButton() const { return exportButton_; }
    CalendarMergeDialog* mergeDialog() const { return dialog; }
    std::vector<CalendarAccountRow*> rows() const;
    LoadedView* loadedView() const { return loaded; }

signals:
    // A merge or unmerge failed with this text, or succeeded (none).
    void problemReported(const std::optional<QString>& text);

protected:
    // The first showing loads the accounts; library changes reload them from then on.
    void showEvent(QShowEvent* event) override;

private:
    enum class Phase { loading, loaded, failed };

    QWidget* buildHeader();
    QWidget* buildControls();
    void refresh();
    QWidget* buildList(const std::vector<CalendarAccount>& shown, QWidget* parent);
    std::vector<CalendarEvent> openEventsOf(const CalendarAccount& account) const;
    void finishChange(const std::optional<QString>& failure);

    AppTasks& tasks;
    std::function<void(std::int64_t)> open;
    Phase phase = Phase::loading;
    std::vector<CalendarAccount> accounts_;
    std::optional<std::vector<CalendarEvent>> events;
    CalendarAccountFilter filter_;
    bool shown = false;
    bool merging = false;
    std::set<QString> chosen;
    std::set<QString> collapsed;
    QObject loads, changes;

    QLabel* count = nullptr;
    QLabel* attention = nullptr;
    QLabel* hint = nullptr;
    QPushButton* mergeChosen = nullptr;
    QPushButton* mergeToggle = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLineEdit* search = nullptr;
    CalendarSelect* typeSelect = nullptr;
    CalendarSelect* statusSelect = nullptr;
    LoadedView* loaded = nullptr;
    std::map<QString, CalendarAccountRow*> rows_;
    CalendarMergeDialog* dialog = nullptr;
    QWidget* below_ = nullptr;
    std::function<void(const QString&, bool)> followBelow;
};

} // namespace qor
