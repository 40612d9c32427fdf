#pragma once

// The application's side of the mail intake. It keeps the one intake log, which prints e-mails
// with the mail printer and files them into the open library, and, for each library that opens,
// one mailbox model over that library's store. Where the machine runs background work, a check
// schedule goes with the model: every mailbox is checked when the library opens and then on
// schedule, until the library locks. Locking clears the log and ends the schedule before the
// library's store closes, so that nothing is staged once the staging folders are gone.
//
// GUI thread only. Mail work (a batch of e-mails, a check) waits on the network, the printer and
// the store: it runs as a long job of the task layer, never on the GUI thread.

#include <imap/IntakeSourcesModel.h>
#include <mail/MailIntakeLog.h>
#include <mail/MailSchedule.h>

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

namespace qor {

class ImportStore;
class MailPrinter;
class VaultSessionModel;

class MailChecks : public QObject {
    Q_OBJECT
public:
    // The schedule's seams: the clock, the time zone and the wait between passes. The defaults
    // are the real ones (a 60-second sleep on the clock that counts suspend).
    using ScheduleHooks = IntakeSchedule::Loop::Hooks;

    static MailChecks& shared();
    explicit MailChecks(QObject* parent = nullptr);
    ~MailChecks() override;

    // Follows the session's library: a model for each library that opens, dropped when it
    // closes; with `schedule`, a check loop too. The log stages into the session's folder.
    void follow(VaultSessionModel& session, bool schedule);

    // The application's one intake log, made on first use.
    static IntakeLog& intakeLog();
    // The mailbox model of the open library when `store` is that library's, else none.
    static std::shared_ptr<IntakeSourcesModel> modelFor(const ImportStore& store);

    // Runs mail work as a long job with the open library reachable from the log and the model
    // (the library lane, its custody key); `done` hears its end on the GUI thread unless owner
    // went first. The stop is the job's.
    void runMailWork(QObject* owner, std::function<void(std::stop_token)> work,
                     std::function<void(std::exception_ptr)> done = {});

    // The schedule's import of the files a check has sealed into the library: the library window
    // showing that library picks them up and reads them. Returns at once.
    static void sendToImport(const IntakeLog::Files& files, const ImportStore& store);

    // For tests: the schedule's hooks used by the next library that opens.
    void setScheduleHooks(ScheduleHooks hooks);
    // For tests and the benchmark: the printer the log prints with instead of the browser's.
    void setPrintPDF(std::function<std::string(const std::string& html)> print);

signals:
    // The open library's model changed (its mailboxes, checks or notes); heard on the GUI thread.
    void sourcesChanged();
    // The log's entries, working or progress changed; heard on the GUI thread.
    void logChanged();
    // A check pass of the schedule ended.
    void checked();

private:
    struct Open;
    void libraryChanged(VaultSessionModel& session);
    void start(VaultSessionModel& session);
    void endLoop();

    std::filesystem::path folder;
    std::unique_ptr<IntakeLog> log;
    std::unique_ptr<MailPrinter> printer;
    std::function<std::string(const std::string&)> printOverride;
    std::shared_ptr<Open> open;
    ScheduleHooks scheduleHooks;
    bool scheduled = false;
};

} // namespace qor
