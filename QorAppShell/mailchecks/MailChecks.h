#pragma once

// The application's side of the mail intake. It keeps the one intake log, which prints e-mails
// with the mail printer and files them into the open library, and, for each library that opens,
// one mailbox model over that library's store. Where the machine runs background work, a check
// schedule goes with the model: every mailbox is checked when the library opens and then on
// schedule, until the library locks. Locking clears the log and ends the library's mail work
// before its store closes, so that nothing is staged once the staging folders are gone.
//
// GUI thread only. Mail work (a batch of e-mails, a check) waits on the network, the printer and
// the store: it runs as a long job of the task layer, never on the GUI thread.

#include <imap/IntakeSourcesModel.h>
#include <mail/IntakeLog.h>
#include <mail/MailSchedule.h>

#include <QObject>
#include <QPointer>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

namespace qor {

class ImportStore;
class MailPrinter;
class VaultSessionModel;
struct MailPrinterSlot;
struct OpenMailLibrary;

class MailChecks : public QObject {
    Q_OBJECT
public:
    // The schedule's clock, time zone and wait between passes; the defaults are the real ones
    // (a 60-second sleep on the clock that counts suspend).
    using ScheduleHooks = IntakeSchedule::Loop::Hooks;

    // The one the application made last (made on first use when none is).
    static MailChecks& shared();
    explicit MailChecks(QObject* parent = nullptr);
    ~MailChecks() override;

    // Follows the session's library: a model for each library that opens, dropped when it
    // closes; with `schedule`, its check loop too. The log stages into the session's folder.
    void follow(VaultSessionModel& session, bool schedule);

    // The application's one intake log.
    static IntakeLog& intakeLog();
    // The mailbox model of the open library when `store` is that library's, else none.
    static std::shared_ptr<IntakeSourcesModel> modelFor(const ImportStore& store);

    // Runs mail work (IntakeLog::handle, a check of one mailbox) as a long job that the open
    // library's log and model reach it from; the library's closing stops it and waits for it.
    // `done` hears its end on the GUI thread unless owner went first.
    void runMailWork(QObject* owner, std::function<void(std::stop_token)> work,
                     std::function<void(std::exception_ptr)> done = {});

    // The schedule's import of the files a check has sealed into the library: the library window
    // showing that library reads them. Returns at once; from any thread.
    static void sendToImport(const IntakeLog::Files& files, const ImportStore& store);
    // The import of e-mails brought in by hand: the staged files are sealed into the library the
    // running mail work is for, removed from staging, and read as the schedule's are. From mail
    // work only; with no open library the files are only removed.
    static void importStaged(const IntakeLog::Files& files);

    // For tests: the schedule's clock, zone and wait for the libraries that open from now on.
    void setScheduleHooks(ScheduleHooks hooks);
    // For tests: what prints the e-mails instead of the browser engine.
    void setPrintPDF(std::function<std::string(const std::string& html)> print);

signals:
    // The open library's model changed (its mailboxes, checks or notes), or another library
    // opened or none is; heard on the GUI thread.
    void sourcesChanged();
    // The log's entries, working or progress changed; heard on the GUI thread.
    void logChanged();
    // A pass of the schedule checked the mailboxes.
    void checked();

private:
    IntakeLog& log();
    std::shared_ptr<MailPrinter> mailPrinter();
    void libraryChanged();
    void start(std::shared_ptr<ImportStore> store);
    void end();

    // The session may go before this shared object does (a window set closed and made anew).
    QPointer<VaultSessionModel> session;
    bool scheduled = false;
    std::filesystem::path folder;
    std::shared_ptr<MailPrinterSlot> printing; // the printer, made on mail work's threads
    std::unique_ptr<IntakeLog> intake;
    std::function<std::string(const std::string&)> printOverride;
    std::shared_ptr<OpenMailLibrary> open;
    ScheduleHooks scheduleHooks;
};

} // namespace qor
