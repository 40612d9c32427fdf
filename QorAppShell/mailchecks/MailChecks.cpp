/*
 * Ties one intake log, which outlives library after library, to whichever library is open at the
 * moment. libraryChanged compares the session's store with the current one and swaps the
 * OpenMailLibrary record, which counts the running mail work and holds its stop sources.
 * runMailWork puts that record in a thread-local for the length of a job, and the log's providers
 * read it there to find the store, lane and key. Closing runs in a fixed order: refuse the store,
 * stop the jobs, clear the log, wait for the count to reach zero, end the printer.
 */
#include "mailchecks/MailChecks.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "library/ImportQueueModel.h"
#include "mailprint/MailPrinter.h"
#include "vaultscreens/VaultSessionModel.h"

#include <base/StoreTime.h>
#include <fetching/FetchList.h>
#include <intake/ImportIntake.h>
#include <mail/StagingFolders.h>
#include <opening/Library.h>
#include <store/ImportStore.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace qor {

// One open library as its mail work reaches it, and that work, which its closing ends.
// The mail printer, made for the first e-mail printed. Its browser read the library's e-mails, so
// it goes when the library closes, not after its idle time; the next e-mail starts another.
struct MailPrinterSlot {
    std::mutex mutex;
    std::shared_ptr<MailPrinter> printer; // a print in progress holds it too

    void end() {
        const std::lock_guard lock(mutex);
        printer.reset();
    }
};

// Held by shared_ptr from MailChecks, from each job and from the closing step, so it outlives
// MailChecks::end() until the last of them lets go.
struct OpenMailLibrary {
    std::shared_ptr<ImportStore> store;
    StoreLane lane;
    std::shared_ptr<const SymmetricKey> custodyKey;
    // A shared flag of its own, so that the model's callback can hold it without holding this
    // struct, which owns the model and would then never be freed.
    std::shared_ptr<std::atomic<bool>> isOpen = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<IntakeSourcesModel> model;

    std::mutex mutex;
    std::condition_variable ended;
    // Work begun and not yet finished. Each begin() needs exactly one finish(), or waitForWork()
    // never returns.
    int working = 0;
    std::vector<std::stop_source> stops;

    void begin() {
        const std::lock_guard lock(mutex);
        ++working;
    }
    void stopsWith(std::stop_source stop) {
        const std::lock_guard lock(mutex);
        stops.push_back(std::move(stop));
    }
    void finish() {
        const std::lock_guard lock(mutex);
        --working;
        ended.notify_all();
    }
    // The flag falls before the stops are requested, so work that looks for the library from then
    // on finds none. Both end() and the closing step call this; the second call changes nothing.
    void stopWork() {
        isOpen->store(false);
        const std::lock_guard lock(mutex);
        for (std::stop_source& stop : stops) stop.request_stop();
    }
    void waitForWork() {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return working == 0; });
    }
};

namespace {

const QString keepAllKey = QStringLiteral("emailKeepAll");
const QString checkTimesKey = QStringLiteral("emailCheckTimes");
const QString checkMinuteKey = QStringLiteral("emailCheckMinute");

MailChecks* current = nullptr;

// The library the mail work on this thread is for.
thread_local std::shared_ptr<OpenMailLibrary> workingFor;

class WorkingFor {
public:
    // The constructor copies the library in and keeps what was there, so nested scopes put the
    // outer library back. A null library is allowed: the work then runs with none.
    explicit WorkingFor(std::shared_ptr<OpenMailLibrary> library) : previous(std::exchange(workingFor, library)) {}
    ~WorkingFor() { workingFor = std::move(previous); }
    WorkingFor(const WorkingFor&) = delete;
    WorkingFor& operator=(const WorkingFor&) = delete;

private:
    std::shared_ptr<OpenMailLibrary> previous;
};

// Heard on context's thread once for however many changes came from other threads meanwhile.
std::function<void()> coalesced(QObject* context, std::function<void()> heard) {
    // Shared by all copies of the returned function. If five changes come before the event loop
    // turns, the first sets the flag and queues a call, the other four return, and heard runs
    // once.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    return [context, pending, heard = std::move(heard)] {
        if (pending->exchange(true)) return;
        QMetaObject::invokeMethod(
            context,
            [pending, heard] {
                // Cleared before heard runs, so that a change made while it runs queues another
                // call. Cleared afterwards, that change would go unheard.
                pending->store(false);
                heard();
            },
            Qt::QueuedConnection);
    };
}

// A setting that was never stored is passed on as nullopt. A minute that is no whole number counts
// as not stored too: "30" gives 30, "abc" gives nullopt.
std::string storedCheckTimes() {
    const QVariant times = AppSettings::shared().value(checkTimesKey);
    const QVariant minute = AppSettings::shared().value(checkMinuteKey);
    bool whole = false;
    const qlonglong minutes = minute.toLongLong(&whole);
    return IntakeSchedule::storedTimes(times.isValid() ? std::optional(times.toString().toStdString()) : std::nullopt,
                                       minute.isValid() && whole ? std::optional<std::int64_t>(minutes) : std::nullopt);
}

} // namespace

MailChecks& MailChecks::shared() {
    if (!current) current = new MailChecks;
    return *current;
}

MailChecks::MailChecks(QObject* parent) : QObject(parent), printing(std::make_shared<MailPrinterSlot>()) {
    // The newest instance takes over. The destructor clears the pointer only if it is still its
    // own, so an older instance that goes later leaves the newer one in place.
    current = this;
}

MailChecks::~MailChecks() {
    end();
    if (intake) intake->setChanged({});
    if (current == this) current = nullptr;
}

IntakeLog& MailChecks::intakeLog() { return shared().log(); }

// Makes the log on the first call and fixes its staging folder then. The providers look up the
// library at each call instead of capturing one, which lets the same log serve every library that
// opens.
IntakeLog& MailChecks::log() {
    if (intake) return *intake;
    if (folder.empty()) folder = Library::defaultFolder();
    IntakeLog::Providers providers;
    // Gives nothing on a thread that runs no mail work, and nothing once closing has begun, even
    // to a job still running.
    providers.library = []() -> std::optional<LanedStore> {
        if (!workingFor || !workingFor->isOpen->load()) return std::nullopt;
        return LanedStore(*workingFor->store, workingFor->lane);
    };
    providers.keepsAll = [] { return AppSettings::shared().boolValue(keepAllKey); };
    providers.custodyKey = [] { return workingFor ? workingFor->custodyKey : nullptr; };
    providers.printPDF = [this](const std::string& html) {
        return printOverride ? printOverride(html) : mailPrinter()->render(html);
    };
    // Every handling offers the log's bill links to the fetch list as sites from mail.
    providers.billLinkSites = [](const std::vector<IntakeProcessed>& entries, const LanedStore& store) {
        const double now = secondsSince1970();
        store([&](ImportStore& open) { addBillLinkSites(entries, open.triggers(), now); });
    };
    providers.libraryFolder = folder;
    intake = std::make_unique<IntakeLog>(std::move(providers));
    intake->setChanged(coalesced(this, [this] { emit logChanged(); }));
    // The browser goes once the work that prints has been joined.
    AppTasks::shared().whenFinished(this, [slot = printing] { slot->end(); });
    return *intake;
}

// Made for the first e-mail printed, on the mail work's thread: a start that prints none, the first
// one above all, runs no browser thread and makes no profile folder.
std::shared_ptr<MailPrinter> MailChecks::mailPrinter() {
    // Held while the printer is made, so that two jobs printing their first e-mail together share
    // one browser and one profile folder.
    const std::lock_guard lock(printing->mutex);
    if (printing->printer) return printing->printer;
    const std::filesystem::path profile = Library::temporaryFolder(folder) / "Mail Printer";
    Library::makePrivateFolder(profile);
    BrowserLaunch launch;
    launch.headless = true;
    // Chromium refuses to start as root with its sandbox on.
    launch.sandbox = ::geteuid() != 0;
    printing->printer = std::make_shared<MailPrinter>(launch, profile);
    return printing->printer;
}

std::shared_ptr<IntakeSourcesModel> MailChecks::modelFor(const ImportStore& store) {
    const MailChecks& checks = shared();
    // Compared by address: a library locked and opened again has a new store, and the old one no
    // longer finds a model.
    if (!checks.open || checks.open->store.get() != &store) return nullptr;
    return checks.open->model;
}

void MailChecks::follow(VaultSessionModel& followed, bool schedule) {
    session = &followed;
    scheduled = schedule;
    // The log keeps the folder it was made with, so a session followed later does not move it.
    if (!intake) folder = followed.root();
    log();
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, &MailChecks::libraryChanged);
    connect(&followed, &VaultSessionModel::changed, this, &MailChecks::libraryChanged);
    // QPointer is already null when destroyed is heard, so libraryChanged sees no session and ends
    // the library's work.
    connect(&followed, &QObject::destroyed, this, &MailChecks::libraryChanged);
    libraryChanged();
}

void MailChecks::libraryChanged() {
    const LibraryLock::State state = LibraryLock::shared().state();
    const bool isOpen = state == LibraryLock::State::unlocked || state == LibraryLock::State::veiled;
    std::shared_ptr<ImportStore> store =
        isOpen && session && AppTasks::shared().hasLibrary() ? session->library() : nullptr;
    // Several signals can tell of one change, and going from unlocked to veiled keeps the same
    // store. Without this return each would stop the running checks and build a new model.
    if (store == (open ? open->store : nullptr)) return;
    end();
    if (store) start(std::move(store));
    emit sourcesChanged();
}

void MailChecks::start(std::shared_ptr<ImportStore> store) {
    auto library = std::make_shared<OpenMailLibrary>();
    library->store = std::move(store);
    library->lane = AppTasks::shared().libraryLane();
    library->custodyKey = session->custodyKey();
    library->model = std::make_shared<IntakeSourcesModel>(IntakeSourcesModel::filing(
        LanedStore(*library->store, library->lane), log(), [isOpen = library->isOpen] { return isOpen->load(); }));
    library->model->setChanged(coalesced(this, [this] { emit sourcesChanged(); }));
    open = library;
    // Before the store closes: the log gives up its batch, the checks stop, and everything staged
    // has been handed on or removed by the time the staging folders go.
    AppTasks::shared().whenClosing([library, log = &log(), printer = printing] {
        // The printer ends last because a job still running could print again and start a new
        // browser in the emptied slot.
        library->stopWork();
        log->clear();
        library->waitForWork();
        printer->end();
    });
    if (!scheduled) return;

    ScheduleHooks hooks = scheduleHooks;
    hooks.storedTimes = storedCheckTimes;
    // The plain store pointer holds because the job that runs the loop keeps the library record,
    // and with it the store, until the work returns.
    hooks.check = [this, model = library->model, store = library->store.get()](std::stop_token stop) {
        model->reload();
        model->checkAll([store](const IntakeLog::Files& files) { sendToImport(files, *store); }, stop);
        // The check runs on the job's thread, so the signal is queued to this object's. It is also
        // sent after a check that returned early because it was stopped.
        QMetaObject::invokeMethod(
            this, [this] { emit checked(); }, Qt::QueuedConnection);
    };
    runMailWork(this, [hooks](std::stop_token stop) { IntakeSchedule::Loop::run(hooks, stop); });
}

// Asks the work to stop but does not wait; the waiting is left to the closing step. The model's
// callback is dropped because a page may still hold the model.
void MailChecks::end() {
    if (!open) return;
    open->stopWork();
    open->model->setChanged({});
    open.reset();
}

void MailChecks::runMailWork(QObject* owner, std::function<void(std::stop_token)> work,
                             std::function<void(std::exception_ptr)> done) {
    std::shared_ptr<OpenMailLibrary> library = open;
    // Counted here, not when the job starts, so that a library closing while the job is still
    // queued waits for it too.
    if (library) library->begin();
    std::stop_source stop = AppTasks::shared().longJob(
        owner,
        [library, work = std::move(work)](const LongJob& job) {
            // Declared before scope and so destroyed after it: the thread has let go of the
            // library before the work counts as finished. It also counts work that ends by an
            // exception.
            const struct Finished {
                OpenMailLibrary* library;
                ~Finished() {
                    if (library) library->finish();
                }
            } finished{library.get()};
            const WorkingFor scope(library);
            work(job.stop());
        },
        [done = std::move(done)](const Outcome<Done>& outcome) {
            if (done) done(outcome.error());
        });
    if (!library) return;
    // A job that was refused never runs to say it ended.
    if (!stop.stop_possible()) return library->finish();
    library->stopsWith(std::move(stop));
}

// The list only tells whether there is anything to read. The store's address is compared on the
// application's thread and never followed, so the store may be gone by then.
void MailChecks::sendToImport(const IntakeLog::Files& files, const ImportStore& store) {
    if (files.empty()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [store = &store] {
            ImportQueueModel* model = ImportQueueModel::current();
            if (!model || model->store().get() != store) return;
            model->startReading();
            model->refresh(false);
        },
        Qt::QueuedConnection);
}

void MailChecks::importStaged(const IntakeLog::Files& files) {
    if (files.empty()) return;
    // A copy of its own keeps the store alive to the end of the import, even if the library starts
    // closing after the check below.
    const std::shared_ptr<OpenMailLibrary> library = workingFor;
    const std::filesystem::path staging = intakeLog().libraryFolder();
    if (!library || !library->isOpen->load()) return discardStagedFiles(files, staging);
    try {
        // Sealing happens on this thread; only adding the sealed files goes through the library's
        // lane.
        const ImportIntake::Sealed sealed = ImportIntake::seal(files, *library->store);
        onLane(library->lane, *library->store, [&](ImportStore& store) { ImportIntake::add(sealed, store, "drop"); });
    } catch (const std::exception&) {
        // A library that closed meanwhile takes nothing; the staged files go either way.
    }
    discardStagedFiles(files, staging);
    sendToImport(files, *library->store);
}

// start() copies the hooks for each library and then sets storedTimes and check itself, so values
// given here for those two are replaced.
void MailChecks::setScheduleHooks(ScheduleHooks hooks) { scheduleHooks = std::move(hooks); }

// Read at each print on the mail work's thread without a lock, so set it before any mail work
// starts. An empty function brings the mail printer back.
void MailChecks::setPrintPDF(std::function<std::string(const std::string& html)> print) {
    printOverride = std::move(print);
}

} // namespace qor

#include "moc_MailChecks.cpp"
