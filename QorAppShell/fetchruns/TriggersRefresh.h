#pragma once

// The Fetch Statements page's data and when it is read: once when the page is shown, every five
// seconds on the continuous clock while the data is loaded and no browser session is open, when
// the library's documents change, after the page's own changes and when the browser closes. Every
// read runs on the library lane; the newest read's answer is the one kept. GUI thread only.

#include "fetching/TriggersData.h"

#include <calendar/CalendarEvent.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qor {

class AppTasks;
class ContinuousTimer;
struct IntakeProcessed;

struct TriggersLoad {
    enum class Phase { loading, loaded, failed };
    Phase phase = Phase::loading;
    TriggersData data;
    // The error's one line while failed.
    QString failure;
    bool loaded() const { return phase == Phase::loaded; }
};

class TriggersRefresh : public QObject {
    Q_OBJECT
public:
    explicit TriggersRefresh(AppTasks& tasks, QObject* parent = nullptr);
    ~TriggersRefresh() override;

    const TriggersLoad& data() const { return data_; }
    // The bills due soon, from the calendar's last good read.
    const std::vector<CalendarEvent>& bills() const { return bills_; }
    bool browsing() const { return browsing_; }

    // The e-mails the mail intake handled, whose bill links join the fetch list before each read.
    std::function<std::vector<IntakeProcessed>()> mailEmails;
    // Now, in seconds since 1970.
    std::function<double()> clock;
    // Between the periodic passes; tests shorten it.
    std::chrono::milliseconds period{5000};

    // The data only; a failure becomes the failed state.
    void reload();
    // The data, then the bills; a failed calendar read keeps the bills.
    void load();
    // The page is shown: a load now, then the periodic pass, and a load whenever documents change.
    void start();
    // The page is gone: no more passes, and answers still on their way are dropped.
    void stop();
    // While a browser session is open the periodic pass does nothing; its closing loads at once.
    void setBrowsing(bool open);

signals:
    void dataChanged();
    void billsChanged();

private:
    void pass();

    AppTasks& tasks_;
    TriggersLoad data_;
    std::vector<CalendarEvent> bills_;
    bool browsing_ = false;
    // Owners of the two kinds of read, so that each keeps only its newest answer.
    QObject dataReads_;
    QObject billReads_;
    std::unique_ptr<ContinuousTimer> timer_;
    // Alive while the page is shown: library changes are heard through it.
    std::unique_ptr<QObject> following_;
};

} // namespace qor
