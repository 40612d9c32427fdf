#pragma once

// "Fetch Statements": the statements still to fetch, the sites they come from and the history of
// browser runs, under three tabs. Every read and write goes through the task layer; the page reads
// again when it is shown, every 5 seconds while no browser is open and its data is loaded, when the
// library changes and after each of its own changes. Sites open in the web agent's browser.

#include "browser/AgentSession.h"
#include "controls/PageAction.h"
#include "fetchpage/TriggersQueueRows.h"

#include <fetching/TriggersData.h>
#include <vault/SymmetricKey.h>

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;

namespace qor {

class AgentSession;
class AppTasks;
class LoadedView;
class SectionPicker;
class TriggersHistoryTab;
class TriggersListEdits;
class TriggersQueueTab;
class TriggersRefresh;
class TriggersSitesTab;

enum class TriggersTab { queue, sites, history };
QString rawValue(TriggersTab tab);
std::optional<TriggersTab> triggersTab(const QString& title);

class TriggersPage : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void(std::int64_t)> open;
        std::function<std::shared_ptr<const SymmetricKey>()> custodyKey;
        // Where a site is opened; by default in the web agent's browser over the window.
        std::function<void(const QString& title, std::optional<std::int64_t> site, const QUrl& start, bool autoRun)>
            browse;
        // The moment the lists are worked out at; the machine's clock by default.
        std::function<double()> now;
        // The automatic runner's status text per site id ("Fetching by itself"); none by default.
        std::function<std::map<std::int64_t, QString>()> running;
        // How the web agent's browser is started for the sites the page opens.
        BrowserLaunch launch;
    };
    static inline const QString failureTitle = QStringLiteral("Couldn’t read the triggers");

    TriggersPage(AppTasks& tasks, Inputs inputs, QWidget* parent = nullptr);
    ~TriggersPage() override;

    void reload();
    void load();
    // The automatic runner's status changed: the To fetch rows follow.
    void showQueue();
    void selectTab(TriggersTab tab);
    TriggersTab tab() const { return tab_; }

    void runSite(const TriggerSite& site);
    void openAddress(const QUrl& address);
    void openDemoBank();
    // The browser closed: the page and the Sites tab read again.
    void browserClosed();
    void runBill(const TriggersQueueEntry& entry);
    void dismissBill(const CalendarEvent& bill);
    void dismissSite(const TriggerSite& site);
    void askToDeleteRun(const TriggerRun& run);
    void askToClearHistory();

    PageActionSet actions() const;

    // For tests and pictures.
    const TriggersData& data() const;
    bool failed() const;
    bool browsing() const;
    TriggersRefresh* refresh() const { return refresh_; }
    int browsedCount() const { return browsed_; }
    QLabel* problemLine() const { return problem_; }
    TriggersQueueTab* queueTab() const { return queue_; }
    TriggersSitesTab* sitesTab() const { return sites_; }
    TriggersHistoryTab* historyTab() const { return history_; }
    LoadedView* state() const { return state_; }
    QMessageBox* confirmation() const { return asking_; }
    TriggersListEdits* edits() const { return edits_; }

signals:
    // The page shows data it read again, or the failure.
    void dataShown();
    void actionsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showData();
    void setProblem(const std::optional<QString>& text);
    void setBillStatus(const CalendarEvent& bill, EventStatus status, std::function<void(bool)> done);
    void browse(const QString& title, const QUrl& start);
    void showSession(std::unique_ptr<AgentSession> session, const QString& error);
    double now() const;

    AppTasks& tasks;
    Inputs inputs;
    QObject sessions, writes;
    TriggersRefresh* refresh_;
    std::optional<TriggersData> shown_;
    TriggersTab tab_ = TriggersTab::queue;
    QString draft_;
    int browsed_ = 0;
    std::optional<TriggerSite> undoable_;
    SectionPicker* tabs_;
    QLabel* problem_;
    LoadedView* state_;
    QWidget* stack_;
    TriggersQueueTab* queue_;
    TriggersSitesTab* sites_;
    TriggersHistoryTab* history_;
    TriggersListEdits* edits_;
    QPointer<QMessageBox> asking_;
    QPointer<QWidget> sheet_;
};

} // namespace qor
