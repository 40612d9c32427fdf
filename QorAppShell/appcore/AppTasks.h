#pragma once

#include <store/StoreLane.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qor {

class ImportStore;
class SerialExecutor;
class WorkerPool;

// What a piece of work came to: its value, or the error it ended with.
template <class T>
class Outcome {
public:
    Outcome(T value) : result(std::move(value)) {}
    Outcome(std::exception_ptr error) : result(std::move(error)) {}
    bool ok() const { return result.index() == 0; }
    const T& value() const { return std::get<0>(result); }
    std::exception_ptr error() const { return ok() ? nullptr : std::get<1>(result); }

private:
    std::variant<T, std::exception_ptr> result;
};

// The value of work that returns nothing.
struct Done {};

// What a long job is handed on its own thread: its stop, a line of progress for its owner, and the
// library that was open when it started, reached through the library lane.
class LongJob {
public:
    std::stop_token stop() const { return stop_; }
    // Heard by the owner on the GUI thread while the job's answer is still wanted.
    void progress(const QString& line) const {
        if (progress_) progress_(line);
    }
    // Each step waits for its turn on the library lane; once that library closes, steps fail with
    // "The library is locked.".
    const StoreLane& lane() const { return lane_; }

private:
    friend class AppTasks;
    std::stop_token stop_;
    std::function<void(const QString&)> progress_;
    StoreLane lane_;
};

// The application's task layer, owner of every thread the application starts: the GUI thread never
// waits on the database, a service or the disk. There are three lanes. The library lane is one
// worker that alone runs the library's work, in order; beside it a read lane runs pages' loads on
// the library's read connection, so that a load never waits for a long write. The compute pool runs pure work side by
// side. Long jobs (answers, insights, waits for reading to stop) run on threads of their own, with
// a stop and a join at quit. Each answer comes back on the GUI thread under a generation ticket of
// its owner: the ticket moves on with every request of the owner, and the owner's going ends it, so
// an owner receives the answer to its newest request only and one that is gone receives nothing.
// Requests come from the GUI thread.
class AppTasks : public QObject {
    Q_OBJECT
public:
    static inline const QString busyText = QStringLiteral("Quorrel is busy. Try again in a moment.");

    // The application's own; tests may make more.
    static AppTasks& shared();
    AppTasks();
    ~AppTasks() override;

    // The opened library: its work runs against this store from now on.
    void openLibrary(std::shared_ptr<ImportStore> store);
    // Work not yet started fails with "The library is locked.", the running one ends, then the
    // store closes on the worker and libraryClosed follows. Until a library opens again, its work
    // fails at once. last runs on the store just before it closes (to record why it closed).
    void closeLibrary(std::function<void(ImportStore&)> last = {});
    // Runs on the worker when the opened library closes, before anything else of the closing:
    // work of its own that uses the store ends there, off the GUI thread. Without a library, nothing.
    void whenClosing(std::function<void()> step);
    // At quit, in this order: finishing is told, so that owners still alive hand over their ending
    // work; nothing new is taken; long jobs are asked to stop and are joined; pure work that feeds
    // the library runs out, and so does ending work, the rest is dropped unstarted; the library's
    // queued work runs (the queue is bounded) and the library closes; then the steps of
    // whenFinished run. Returns once all of it has, so nothing runs on while the process exits.
    void finishLibraryWork();
    // Runs on the GUI thread at the end of finishLibraryWork, unless context is gone by then.
    void whenFinished(QObject* context, std::function<void()> step);
    bool hasLibrary() const { return session != nullptr; }
    // The open library's lane, for work on a thread the caller keeps: once that library closes,
    // its steps fail with "The library is locked.", and without one they fail at once.
    StoreLane libraryLane() { return laneOf(session); }

    // Runs work(store) on the library lane and hands its Outcome to deliver on the GUI thread.
    template <class Work, class Deliver>
    void library(QObject* owner, Work work, Deliver deliver) {
        onStoreLane(&AppTasks::runOnLibrary, owner, std::move(work), std::move(deliver));
    }

    // Runs work(store) on the read lane and hands its Outcome to deliver on the GUI thread. It reads
    // the last commit and never waits behind the library lane's work, so it is for loads that write
    // nothing (a write there fails) and that a change heard later loads again.
    template <class Work, class Deliver>
    void libraryRead(QObject* owner, Work work, Deliver deliver) {
        onStoreLane(&AppTasks::runOnReader, owner, std::move(work), std::move(deliver));
    }

    // Runs pure work() on the compute pool and hands its Outcome to deliver on the GUI thread; the
    // answer is Quorrel being busy while the pool's queue is full.
    template <class Work, class Deliver>
    void compute(QObject* owner, Work work, Deliver deliver) {
        using Result = std::invoke_result_t<Work&>;
        using Value = std::conditional_t<std::is_void_v<Result>, Done, Result>;
        auto answer = reply<Value>(owner, std::move(deliver));
        runOnPool(
            false, [work = std::move(work), answer]() mutable { answer(attempt(work)); },
            [answer](std::exception_ptr error) { answer(std::move(error)); });
    }

    // Pure work for the library: make(store) runs on the compute pool, reading no row, then
    // write(store, made) on the library lane, and its Outcome goes to deliver. Once taken it runs to
    // the end even at quit, so what was accepted is stored; a library that closes in between fails
    // the write.
    template <class Make, class Write, class Deliver>
    void computeThenLibrary(QObject* owner, Make make, Write write, Deliver deliver) {
        using Made = std::invoke_result_t<Make&, const ImportStore&>;
        using Result = std::invoke_result_t<Write&, ImportStore&, const Made&>;
        using Value = std::conditional_t<std::is_void_v<Result>, Done, Result>;
        auto answer = reply<Value>(owner, std::move(deliver));
        auto fail = [answer](std::exception_ptr error) { answer(std::move(error)); };
        auto open = acceptedSession(fail);
        if (!open) return;
        runOnPool(
            true,
            [this, open, make = std::move(make), write = std::move(write), answer, fail]() mutable {
                std::shared_ptr<const Made> made;
                try {
                    made = std::make_shared<const Made>(make(storeOf(*open)));
                } catch (...) {
                    return answer(std::current_exception());
                }
                runOnSession(
                    open,
                    [write = std::move(write), made, answer](ImportStore& store) mutable {
                        answer(attempt([&](ImportStore& s) { return write(s, *made); }, store));
                    },
                    fail);
            },
            fail);
    }

    // Pure work that answers in its own way (a cache that keeps every result); false when the
    // pool's queue is full. Dropped unstarted at quit.
    bool tryCompute(std::function<void()> job);
    // Work on the compute pool that ends what an owner leaves running (a service and the requests it
    // was sent), so that nothing of it runs on while the process exits: it runs even at quit, and
    // finishLibraryWork returns after it. False when the pool's queue is full or the quit has begun
    // (after finishing); the caller ends it itself then.
    bool tryEnd(std::function<void()> job);

    // Starts work(job) on a thread of its own and hands its Outcome to deliver on the GUI thread, and
    // each progress line to hear. Whatever the work throws ends the job and reaches the owner as
    // the Outcome's error, never the process. The returned source asks the job to stop; at quit
    // every job is asked and joined.
    template <class Work, class Deliver>
    std::stop_source longJob(QObject* owner, Work work, Deliver deliver,
                             std::function<void(const QString&)> hear = {}) {
        using Result = std::invoke_result_t<Work&, const LongJob&>;
        using Value = std::conditional_t<std::is_void_v<Result>, Done, Result>;
        const Ticket ticket = take(owner);
        auto answer = answerTo<Value>(ticket, std::move(deliver));
        return startJob([work = std::move(work), answer](const LongJob& job) mutable { answer(attempt(work, job)); },
                        hear ? linesTo(ticket, std::move(hear)) : nullptr,
                        [answer](std::exception_ptr error) { answer(std::move(error)); });
    }

    // A callback that may be called once, from any thread and at any time (also at once, on the
    // GUI thread): it takes a ticket of owner now and hands its Outcome to deliver later, on the
    // GUI thread. For answers that come from a service's reply handler.
    template <class Value, class Deliver>
    std::function<void(Outcome<Value>)> reply(QObject* owner, Deliver deliver) {
        return answerTo<Value>(take(owner), std::move(deliver));
    }

    // Answers still on their way to owner are dropped.
    void drop(QObject* owner) { nextTicket(owner); }

signals:
    // Once the stores of every close asked so far have closed: closes that run back to back (an
    // opening closes the library before it) are heard once, after the last, so that whoever hears
    // it knows that no closing library's files are still written.
    void libraryClosed();
    // At the start of finishLibraryWork, on the GUI thread: what still runs for an owner is ended
    // now, through tryEnd.
    void finishing();

private:
    struct Session;
    struct Ticket {
        QPointer<QObject> owner;
        quint64 number = 0;
    };
    using Fail = std::function<void(std::exception_ptr)>;

    // The work's result as an Outcome, with whatever it threw as the error.
    template <class Work, class... Args>
    static auto attempt(Work&& work, Args&&... args) {
        using Result = std::invoke_result_t<Work&, Args...>;
        using Value = std::conditional_t<std::is_void_v<Result>, Done, Result>;
        try {
            if constexpr (std::is_void_v<Result>) {
                work(std::forward<Args>(args)...);
                return Outcome<Value>(Done{});
            } else {
                return Outcome<Value>(work(std::forward<Args>(args)...));
            }
        } catch (...) {
            return Outcome<Value>(std::current_exception());
        }
    }

    Ticket take(QObject* owner) { return {owner, nextTicket(owner)}; }
    template <class Value, class Deliver>
    std::function<void(Outcome<Value>)> answerTo(const Ticket& ticket, Deliver deliver) {
        return [this, ticket,
                deliver = std::function<void(const Outcome<Value>&)>(std::move(deliver))](Outcome<Value> outcome) {
            post([this, ticket, deliver, outcome = std::move(outcome)] {
                if (isCurrent(ticket)) deliver(outcome);
            });
        };
    }
    std::function<void(const QString&)> linesTo(const Ticket& ticket, std::function<void(const QString&)> hear);

    quint64 nextTicket(QObject* owner);
    bool isCurrent(const Ticket& ticket) const {
        return ticket.owner && generations.value(ticket.owner.data()) == ticket.number;
    }
    void post(std::function<void()> delivery);
    static const ImportStore& storeOf(const Session& open);
    // The open library's session, or none after fail was told why not.
    std::shared_ptr<Session> acceptedSession(const Fail& fail);
    void runOnLibrary(std::function<void(ImportStore&)> job, Fail fail);
    void runOnReader(std::function<void(ImportStore&)> job, Fail fail);
    // Runs work(store) through run, one of the two above, with its Outcome delivered on the GUI thread.
    template <class Work, class Deliver>
    void onStoreLane(void (AppTasks::*run)(std::function<void(ImportStore&)>, Fail), QObject* owner, Work work,
                     Deliver deliver) {
        using Result = std::invoke_result_t<Work&, ImportStore&>;
        using Value = std::conditional_t<std::is_void_v<Result>, Done, Result>;
        auto answer = reply<Value>(owner, std::move(deliver));
        (this->*run)([work = std::move(work), answer](ImportStore& store) mutable { answer(attempt(work, store)); },
                     [answer](std::exception_ptr error) { answer(std::move(error)); });
    }
    // From any thread: runs job on the library lane against open, or fails once open is closing.
    void runOnSession(std::shared_ptr<Session> open, std::function<void(ImportStore&)> job, Fail fail);
    void runOnPool(bool kept, std::function<void()> job, Fail fail);
    std::stop_source startJob(std::function<void(const LongJob&)> body, std::function<void(const QString&)> progress,
                              Fail fail);
    void reap(quint64 job);
    // On the GUI thread, as one close's store has closed.
    void closed();
    StoreLane laneOf(std::shared_ptr<Session> open);

    std::unique_ptr<SerialExecutor> libraryWorker;
    std::unique_ptr<SerialExecutor> readWorker;
    std::unique_ptr<WorkerPool> computePool;
    std::shared_ptr<Session> session;
    std::map<quint64, std::jthread> jobs;
    quint64 lastJob = 0;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> finishingSteps;
    bool accepting = true;
    int closesUnderway = 0;            // asked on the GUI thread and not yet heard there
    std::atomic<bool> quitting{false}; // read on the pool's threads
    QHash<QObject*, quint64> generations;
    quint64 lastTicket = 0;
};

// Frees what is held on the compute pool, so that letting go of a million rows never holds up the
// window; with the pool's queue full it is freed here after all. Each is a smart pointer; nothing
// is queued when all are empty.
template <class... Held>
void releaseOffWindow(Held&&... held) {
    if ((... && !held)) return;
    AppTasks::shared().tryCompute([... held = std::forward<Held>(held)]() mutable { (held.reset(), ...); });
}

} // namespace qor
