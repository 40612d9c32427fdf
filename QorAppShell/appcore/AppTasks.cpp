#include "appcore/AppTasks.h"

#include "store/ImportStore.h"
#include "ledger/SharedLedgerRows.h"
#include "base/PlainError.h"
#include "base/SerialExecutor.h"
#include "base/WorkerPool.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <sched.h>
#include <syslog.h>

namespace qor {
namespace {

// Enough for every page's newest read with room to spare; past it the library is busy.
constexpr std::size_t libraryQueueCapacity = 64;
// Enough for a screenful of thumbnails and every page's figures; past it Quorrel is busy.
constexpr std::size_t computeQueueCapacity = 256;

std::exception_ptr lockedError() { return std::make_exception_ptr(SQLError(libraryLockedText)); }
std::exception_ptr libraryBusyError() {
    return std::make_exception_ptr(PlainError("The library is busy. Try again in a moment."));
}

// One core is left to the GUI thread and the library lane.
std::size_t computeThreads() {
    cpu_set_t usable;
    const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 2;
    return static_cast<std::size_t>(std::clamp(cores - 1, 2, 8));
}

} // namespace

// One opening of the library; closing is set on the GUI thread or the worker, read on the worker.
struct AppTasks::Session {
    std::shared_ptr<ImportStore> store;
    std::atomic<bool> closing{false};
    std::vector<std::function<void()>> closingSteps; // GUI thread until closing

    // Long jobs' steps, each handed the store or, once it has closed, none. While the library
    // closes they wait here for the worker, which runs them beside the closing steps: a closing
    // step may be waiting for the very job that asked.
    using LaneStep = std::function<void(ImportStore*)>;
    std::mutex laneMutex;
    std::condition_variable laneWake;
    std::deque<LaneStep> late;
    bool ending = false; // the closing is queued on the worker
    bool stepsDone = false;
    bool closed = false;

    // From the GUI thread: the steps of long jobs from now on wait for end, which closeStep runs.
    void submitEnd(SerialExecutor& worker, std::function<void()> closeStep);
    // On the worker: the closing steps run while the lane still serves long jobs' steps, then the
    // steps still waiting fail and the store closes.
    void end(const std::function<void(ImportStore&)>& last);
};

AppTasks& AppTasks::shared() {
    static auto* tasks = [] {
        // Never destroyed, so its threads outlive main: the application object's end waits for
        // the library's work (a second finish does nothing), also in a program that never finishes
        // it itself.
        qAddPostRoutine([] { AppTasks::shared().finishLibraryWork(); });
        return new AppTasks;
    }();
    return *tasks;
}

AppTasks::AppTasks()
    : libraryWorker(std::make_unique<SerialExecutor>(libraryQueueCapacity)),
      readWorker(std::make_unique<SerialExecutor>(libraryQueueCapacity)),
      computePool(std::make_unique<WorkerPool>(computeThreads(), computeQueueCapacity)) {}

AppTasks::~AppTasks() {
    if (accepting) finishLibraryWork();
}

void AppTasks::openLibrary(std::shared_ptr<ImportStore> store) {
    closeLibrary();
    // The pages' reads of the whole ledger at once are one read.
    shareLedgerRows(store);
    session = std::make_shared<Session>();
    session->store = std::move(store);
}

void AppTasks::closeLibrary(std::function<void(ImportStore&)> last) {
    if (!session) return;
    auto closing = std::exchange(session, nullptr);
    closing->closing.store(true);
    ++closesUnderway;
    // Behind the running work and the queued: a page's fails without touching the store, a long
    // job's still runs on it.
    closing->submitEnd(*libraryWorker, [this, closing, last = std::move(last)] {
        closing->end(last);
        post([this] { closed(); });
    });
}

void AppTasks::closed() {
    if (--closesUnderway == 0) emit libraryClosed();
}

void AppTasks::Session::submitEnd(SerialExecutor& worker, std::function<void()> closeStep) {
    std::lock_guard lock(laneMutex);
    ending = true;
    worker.submit(std::move(closeStep));
}

void AppTasks::Session::end(const std::function<void(ImportStore&)>& last) {
    closing.store(true);
    const auto stepsEnd = [this] {
        std::lock_guard lock(laneMutex);
        stepsDone = true;
        laneWake.notify_all();
    };
    auto steps = std::exchange(closingSteps, {});
    std::jthread stepping;
    if (steps.empty()) {
        stepsEnd();
    } else {
        stepping = std::jthread([&] {
            for (auto& step : steps) step();
            stepsEnd();
        });
    }
    for (;;) {
        std::unique_lock lock(laneMutex);
        laneWake.wait(lock, [this] { return !late.empty() || stepsDone; });
        if (late.empty()) break;
        auto step = std::move(late.front());
        late.pop_front();
        lock.unlock();
        step(store.get());
    }
    if (stepping.joinable()) stepping.join();
    std::deque<LaneStep> refused;
    {
        std::lock_guard lock(laneMutex);
        closed = true;
        refused = std::exchange(late, {});
    }
    for (auto& step : refused) step(nullptr);
    if (last) last(*store);
    store->close();
}

void AppTasks::finishLibraryWork() {
    Q_ASSERT(QThread::currentThread() == thread());
    // Only the first finish tells the owners: a later one has nothing left to end.
    if (accepting) emit finishing();
    accepting = false;
    for (auto& [id, job] : jobs) job.request_stop();
    // A job may wait on the library lane while it ends: the lane still runs.
    jobs.clear();
    quitting.store(true);
    computePool->waitUntilIdle();
    std::promise<void> drained;
    if (auto open = std::exchange(session, nullptr)) {
        ++closesUnderway;
        // Behind the queued work, which runs: what was accepted is stored before the store closes.
        open->submitEnd(*libraryWorker, [this, open, &drained] {
            open->end({});
            post([this] { closed(); });
            drained.set_value();
        });
    } else
        libraryWorker->submit([&drained] { drained.set_value(); });
    drained.get_future().wait();
    // The reads still queued fail against the closed library before the finishing steps run.
    std::promise<void> readsDrained;
    readWorker->submit([&readsDrained] { readsDrained.set_value(); });
    readsDrained.get_future().wait();
    for (auto& [context, step] : std::exchange(finishingSteps, {}))
        if (context) step();
}

void AppTasks::whenFinished(QObject* context, std::function<void()> step) {
    finishingSteps.emplace_back(context, std::move(step));
}

void AppTasks::whenClosing(std::function<void()> step) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (session) session->closingSteps.push_back(std::move(step));
}

const ImportStore& AppTasks::storeOf(const Session& open) { return *open.store; }

std::shared_ptr<AppTasks::Session> AppTasks::acceptedSession(const Fail& fail) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (session && accepting) return session;
    fail(lockedError());
    return nullptr;
}

void AppTasks::runOnLibrary(std::function<void(ImportStore&)> job, Fail fail) {
    auto open = acceptedSession(fail);
    if (!open) return;
    const bool taken = libraryWorker->trySubmit([open, job = std::move(job), fail] {
        if (open->closing.load()) return fail(lockedError());
        // The job's answer is on its way before a long commit's log moves into the file.
        LibraryDatabase::CheckpointAfter checkpoint(open->store->database());
        job(*open->store);
    });
    if (!taken) fail(libraryBusyError());
}

void AppTasks::runOnReader(std::function<void(ImportStore&)> job, Fail fail) {
    auto open = acceptedSession(fail);
    if (!open) return;
    const bool taken = readWorker->trySubmit([open, job = std::move(job), fail] {
        if (open->closing.load()) return fail(lockedError());
        LibraryDatabase::ReadingThread reading(open->store->database());
        job(*open->store);
    });
    if (!taken) fail(libraryBusyError());
}

void AppTasks::runOnSession(std::shared_ptr<Session> open, std::function<void(ImportStore&)> job, Fail fail) {
    // Never refused: the work before it is done and would be lost. Its producers are bounded.
    libraryWorker->submit([open = std::move(open), job = std::move(job), fail = std::move(fail)] {
        if (open->closing.load()) return fail(lockedError());
        LibraryDatabase::CheckpointAfter checkpoint(open->store->database());
        job(*open->store);
    });
}

void AppTasks::runOnPool(bool kept, std::function<void()> job, Fail fail) {
    if (!accepting) return fail(lockedError());
    // Pure work nobody is left to hear is dropped at quit; work that feeds the library runs.
    const bool taken = computePool->trySubmit([this, kept, job = std::move(job)] {
        if (kept || !quitting.load()) job();
    });
    if (!taken) fail(std::make_exception_ptr(PlainError(busyText.toStdString())));
}

bool AppTasks::tryCompute(std::function<void()> job) {
    if (!accepting) return false;
    return computePool->trySubmit([this, job = std::move(job)] {
        if (!quitting.load()) job();
    });
}

bool AppTasks::tryEnd(std::function<void()> job) {
    // Taken until the owners have been told of the quit: finishLibraryWork waits for it then.
    if (!accepting) return false;
    return computePool->trySubmit(std::move(job));
}

StoreLane AppTasks::laneOf(std::shared_ptr<Session> open) {
    return [this, open = std::move(open)](const StoreStep& step) {
        if (!open) throw SQLError(libraryLockedText);
        auto ran = std::make_shared<std::promise<void>>();
        auto done = ran->get_future();
        Session::LaneStep run = [&step, ran](ImportStore* store) {
            if (!store) return ran->set_exception(lockedError());
            try {
                step(*store);
                ran->set_value();
            } catch (...) {
                ran->set_exception(std::current_exception());
            }
        };
        {
            std::lock_guard lock(open->laneMutex);
            if (open->closed) throw SQLError(libraryLockedText);
            if (open->ending) {
                open->late.push_back(std::move(run));
                open->laneWake.notify_all();
            } else {
                // Never refused: its producers are bounded, and ahead of the closing it runs on an
                // open store.
                libraryWorker->submit([open, run = std::move(run)] { run(open->store.get()); });
            }
        }
        done.get(); // the caller waits, so the step it lent stays alive
    };
}

std::stop_source AppTasks::startJob(std::function<void(const LongJob&)> body,
                                    std::function<void(const QString&)> progress, Fail fail) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!accepting) {
        fail(lockedError());
        // A source that cannot stop tells the caller that the job never started.
        return std::stop_source(std::nostopstate);
    }
    LongJob job;
    job.progress_ = std::move(progress);
    job.lane_ = laneOf(session);
    const quint64 id = ++lastJob;
    std::jthread thread([this, id, job = std::move(job), body = std::move(body)](std::stop_token stop) mutable {
        job.stop_ = std::move(stop);
        try {
            body(job);
        } catch (...) {
            // body hands its own failures to the owner; one that escapes that must not end the process.
            syslog(LOG_ERR, "a long job failed");
        }
        post([this, id] { reap(id); });
    });
    std::stop_source stop = thread.get_stop_source();
    jobs.emplace(id, std::move(thread));
    return stop;
}

void AppTasks::reap(quint64 id) {
    // The job's own last step posted this: its thread is ending, and the join is short.
    jobs.erase(id);
}

std::function<void(const QString&)> AppTasks::linesTo(const Ticket& ticket, std::function<void(const QString&)> hear) {
    return [this, ticket, hear = std::move(hear)](const QString& line) {
        post([this, ticket, hear, line] {
            if (isCurrent(ticket)) hear(line);
        });
    };
}

quint64 AppTasks::nextTicket(QObject* owner) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!generations.contains(owner))
        connect(owner, &QObject::destroyed, this, [this, owner] { generations.remove(owner); });
    generations.insert(owner, ++lastTicket);
    return lastTicket;
}

void AppTasks::post(std::function<void()> delivery) {
    // Posted to this object, which outlives every request: never to an owner that another thread
    // may be deleting.
    QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
}

} // namespace qor

#include "moc_AppTasks.cpp"
