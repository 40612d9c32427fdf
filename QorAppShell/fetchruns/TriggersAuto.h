#pragma once

// Statements fetched by themselves while a library is open: a pass over the fetch list as soon as
// the library opens and then a minute after each pass ends; every site that is due, not from mail,
// not still being read, with a recipe whose hosts are all approved, asking nothing of the person
// and not yet tried today is run headless, one after the other. Each run is a trigger run of its
// site that opens and closes with a scheduled step, the closing one naming its outcome; the
// outcome decides the notice. Locking the library cancels the loop: a run stops at its next
// quarter-second look and writes no outcome. GUI thread only; every wait suspends.

#include "browser/AgentSession.h"
#include "webagent/AgentRunner.h"
#include "fetching/TriggersAutoLog.h"
#include "fetchruns/SiteSession.h"

#include <records/AgentRecipe.h>
#include <records/TriggerSite.h>

#include <unicode/timezone.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qor {

class AppTasks;
class TriggersNotices;
class TriggersScreen;
struct AgentRunState;

class TriggersAuto : public QObject {
    Q_OBJECT
public:
    static inline const QString waitingForScreen = QStringLiteral("Waiting for the screen");
    static inline const QString fetchingByItself = QStringLiteral("Fetching by itself");

    // The waits of the loop; tests shorten them.
    struct Timing {
        std::chrono::milliseconds pass{60'000};
        std::chrono::milliseconds beforeCount{500};
        std::chrono::milliseconds betweenCounts{1000};
        std::chrono::milliseconds screenRetry{30'000};
        std::chrono::milliseconds look{250};
        std::chrono::milliseconds deadline{600'000};
    };

    static TriggersAuto& shared();
    TriggersAuto(AppTasks& tasks, TriggersNotices& notices, QObject* parent = nullptr);
    ~TriggersAuto() override;

    // Observed: the live status of each site the loop works on; told by statusChanged.
    const std::map<std::int64_t, QString>& status() const { return status_; }

    // Frames the probe must count in a second before a run may start.
    int minimumFrames = 10;
    Timing timing;
    // The waits of each run's runner.
    AgentRunner::Timing runnerTiming;
    // The demo bank served inside each run: every option off, remembering its sign-in.
    std::function<std::shared_ptr<AgentDemoBank>()> makeBank;
    // The browser of the runs, headless.
    BrowserLaunch launch;
    CustodyKey custodyKey;
    // Wall-clock now, in seconds since 1970, and the calendar's zone.
    std::function<double()> clock;
    std::function<std::unique_ptr<icu::TimeZone>()> zone;
    // Made on first use unless set; kept.
    std::function<std::unique_ptr<TriggersScreen>()> makeScreen;
    // Set once the shell started following the library; a second start does nothing.
    bool started = false;

    // Follows the vault session from now on: a loop while a library is open (veiled or unlocked).
    void watchLibrary();
    // A library opened (a new loop, in place of any other) or closed (the loop is cancelled).
    void follow(bool open);
    bool looping() const { return loop_ != nullptr; }
    // The application quits: the loop stops and the screen's probe ends.
    void quit();

    // An outcome's notification's title and body; none to tell.
    static std::optional<std::pair<QString, QString>> notice(TriggersAutoLog::RunResult outcome,
                                                             std::optional<TriggersAutoLog::Attention> attention,
                                                             const std::string& site);
    void clearStatus(std::int64_t site);

signals:
    void statusChanged();
    // A pass came to its end (tests wait on it).
    void passFinished();

private:
    struct Loop;
    void setStatus(std::int64_t site, const QString& text);
    TriggersScreen& screen();

    AppTasks& tasks_;
    TriggersNotices& notices_;
    std::map<std::int64_t, QString> status_;
    std::unique_ptr<TriggersScreen> screen_;
    std::shared_ptr<Loop> loop_;
    std::vector<std::weak_ptr<Loop>> loops_;
};

} // namespace qor
