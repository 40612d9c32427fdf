#include "appcore/AppTasks.h"

#include "store/ImportStore.h"
#include "base/PlainError.h"
#include "base/SerialExecutor.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <future>
#include <vector>

namespace qor {
namespace {

// Enough for every page's newest read with room to spare; past it the library is busy.
constexpr std::size_t libraryQueueCapacity = 64;

std::exception_ptr lockedError() { return std::make_exception_ptr(SQLError(libraryLockedText)); }

} // namespace

// One opening of the library; closing is set on the GUI thread, read on the worker.
struct AppTasks::Session {
    std::shared_ptr<ImportStore> store;
    std::atomic<bool> closing{false};
    std::vector<std::function<void()>> closingSteps; // GUI thread until closing
};

AppTasks& AppTasks::shared() {
    static auto* tasks = new AppTasks;
    return *tasks;
}

AppTasks::AppTasks() : libraryWorker(std::make_unique<SerialExecutor>(libraryQueueCapacity)) {}

AppTasks::~AppTasks() = default;

void AppTasks::openLibrary(std::shared_ptr<ImportStore> store) {
    closeLibrary();
    session = std::make_shared<Session>();
    session->store = std::move(store);
}

void AppTasks::closeLibrary(std::function<void(ImportStore&)> last) {
    if (!session) return;
    auto closing = std::exchange(session, nullptr);
    closing->closing.store(true);
    // Behind the running job and the queued ones, which fail without touching the store.
    libraryWorker->submit([this, closing, last = std::move(last)] {
        for (auto& step : std::exchange(closing->closingSteps, {})) step();
        if (last) last(*closing->store);
        closing->store->close();
        post([this] { emit libraryClosed(); });
    });
}

void AppTasks::finishLibraryWork() {
    closeLibrary();
    std::promise<void> reached;
    libraryWorker->submit([&reached] { reached.set_value(); });
    reached.get_future().wait();
}

void AppTasks::whenClosing(std::function<void()> step) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (session) session->closingSteps.push_back(std::move(step));
}

void AppTasks::runOnLibrary(std::function<void(ImportStore&)> job, std::function<void(std::exception_ptr)> fail) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!session) {
        fail(lockedError());
        return;
    }
    const bool taken = libraryWorker->trySubmit([open = session, job = std::move(job), fail] {
        if (open->closing.load()) {
            fail(lockedError());
            return;
        }
        job(*open->store);
    });
    if (!taken) fail(std::make_exception_ptr(PlainError("The library is busy. Try again in a moment.")));
}

quint64 AppTasks::nextTicket(QObject* owner) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!generations.contains(owner))
        connect(owner, &QObject::destroyed, this, [this, owner] { generations.remove(owner); });
    generations.insert(owner, ++lastTicket);
    return lastTicket;
}

void AppTasks::post(std::function<void()> delivery) {
    // Posted to this object, which lives as long as the process: never to an owner that another
    // thread may be deleting.
    QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
}

} // namespace qor
