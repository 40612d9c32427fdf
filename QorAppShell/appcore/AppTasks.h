#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace qor {

class ImportStore;
class SerialExecutor;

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

// The application's task layer: the GUI thread never waits on the database or a service. Work
// runs off it, the library's in order on one worker, and each answer comes back on the GUI thread
// under a generation ticket of its owner. The ticket moves on with every request of the owner, and
// the owner's going ends it, so an owner receives the answer to its newest request only and one
// that is gone receives nothing. Requests come from the GUI thread.
class AppTasks : public QObject {
    Q_OBJECT
public:
    static AppTasks& shared();

    // The opened library: its work runs against this store from now on.
    void openLibrary(std::shared_ptr<ImportStore> store);
    // Work not yet started fails with "The library is locked.", the running one ends, then the
    // store closes on the worker and libraryClosed follows. Until a library opens again, its work
    // fails at once. last runs on the store just before it closes (to record why it closed).
    void closeLibrary(std::function<void(ImportStore&)> last = {});
    // Runs on the worker when the opened library closes, before anything else of the closing:
    // work of its own that uses the store ends there, off the GUI thread. Without a library, nothing.
    void whenClosing(std::function<void()> step);
    // At quit: the opened library closes behind the work already queued, and this returns once the
    // worker has run all of it, so no library work runs on while the process exits.
    void finishLibraryWork();
    bool hasLibrary() const { return session != nullptr; }

    // Runs work(store) on the library's worker and hands its Outcome to deliver on the GUI thread.
    template <class Work, class Deliver>
    void library(QObject* owner, Work work, Deliver deliver) {
        using Result = std::invoke_result_t<Work&, ImportStore&>;
        using Value = std::conditional_t<std::is_void_v<Result>, Done, Result>;
        auto answer = reply<Value>(owner, std::move(deliver));
        runOnLibrary(
            [work = std::move(work), answer](ImportStore& store) mutable {
                try {
                    if constexpr (std::is_void_v<Result>) {
                        work(store);
                        answer(Done{});
                    } else {
                        answer(work(store));
                    }
                } catch (...) {
                    answer(std::current_exception());
                }
            },
            [answer](std::exception_ptr error) { answer(std::move(error)); });
    }

    // A callback that may be called once, from any thread and at any time (also at once, on the
    // GUI thread): it takes a ticket of owner now and hands its Outcome to deliver later, on the
    // GUI thread. For answers that come from a service's reply handler.
    template <class Value, class Deliver>
    std::function<void(Outcome<Value>)> reply(QObject* owner, Deliver deliver) {
        const quint64 ticket = nextTicket(owner);
        QPointer<QObject> guard(owner);
        return [this, guard, ticket,
                deliver = std::function<void(const Outcome<Value>&)>(std::move(deliver))](Outcome<Value> outcome) {
            post([this, guard, ticket, deliver, outcome = std::move(outcome)] {
                if (!guard || !isCurrent(guard.data(), ticket)) return;
                deliver(outcome);
            });
        };
    }

    // Answers still on their way to owner are dropped.
    void drop(QObject* owner) { nextTicket(owner); }

signals:
    void libraryClosed();

private:
    struct Session;
    AppTasks();
    ~AppTasks() override;
    quint64 nextTicket(QObject* owner);
    bool isCurrent(QObject* owner, quint64 ticket) const { return generations.value(owner) == ticket; }
    void post(std::function<void()> delivery);
    void runOnLibrary(std::function<void(ImportStore&)> job, std::function<void(std::exception_ptr)> fail);

    std::unique_ptr<SerialExecutor> libraryWorker;
    std::shared_ptr<Session> session;
    QHash<QObject*, quint64> generations;
    quint64 lastTicket = 0;
};

} // namespace qor
