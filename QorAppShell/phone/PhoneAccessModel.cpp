/*
 * Runs the phone access controller for the application and keeps a snapshot of its state. Requests
 * such as showCode() and remove() become steps in a queue; one at a time runs as a long job, after
 * which the snapshot is refreshed, changed() is emitted and the next step begins. The controller
 * reaches the library through an adapter that hands out copies under a lock and queues calls that
 * touch the session onto the adapter's own thread.
 */
#include "phone/PhoneAccessModel.h"

#include <phoneaccess/PhoneLibrary.h>

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>

#include <atomic>
#include <future>
#include <mutex>

namespace qor {

namespace {

// Answers now being written, for the whole process. Atomic, as it is changed through the library
// interface and read elsewhere without a lock.
std::atomic<int> phoneAnswers{0};

// The entry that opens the application at login, so that phones reach it after a restart.
void registerAtLogin() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart");
    if (!QDir().mkpath(folder)) return;
    QFile entry(folder + QStringLiteral("/") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop"));
    if (!entry.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    entry.write(
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorrel\nExec=\"%1\"\nX-GNOME-Autostart-enabled=true\n")
            .arg(QCoreApplication::applicationFilePath())
            .toUtf8());
}

// Stands between the controller, which may call from other threads, and the session. Store, key
// and models are copied in update() and read under the lock; what must act on the session is
// queued to the thread of context.
class VaultPhoneLibrary : public PhoneLibrary {
public:
    explicit VaultPhoneLibrary(VaultSessionModel& session) : session(session) {
        QObject::connect(&session, &VaultSessionModel::changed, &context, [this] { update(); });
        update();
    }

    std::shared_ptr<ImportStore> store() override {
        const std::lock_guard hold(lock);
        return open;
    }
    std::filesystem::path folder() override { return root; }
    std::optional<SymmetricKey> rootKey() override {
        const std::lock_guard hold(lock);
        return key;
    }
    // Blocks the caller until the session answers, so it must not run on the thread of context:
    // the queued call could not start there and the wait would end in the timeout.
    void unlockFromPhone(const SymmetricKey& rootKey, const std::string& phoneName) override {
        // Shared, because after a timeout this function is gone while the session may still answer
        // into the promise.
        auto answer = std::make_shared<std::promise<std::optional<QString>>>();
        auto answered = answer->get_future();
        QMetaObject::invokeMethod(
            &context,
            [this, rootKey, name = QString::fromStdString(phoneName), answer] {
                session.unlockFromPhone(rootKey, name,
                                        [answer](std::optional<QString> failure) { answer->set_value(failure); });
            },
            Qt::QueuedConnection);
        if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            throw std::runtime_error("The library didn't open in time.");
        }
        if (const auto failure = answered.get()) throw std::runtime_error(failure->toStdString());
    }
    void startReading() override {
        QMetaObject::invokeMethod(
            &context,
            [this] {
                // Finds the model where of() puts it, as a direct child of the session; with none
                // made, the request is dropped.
                if (auto* model = session.findChild<PhoneAccessModel*>(QString(), Qt::FindDirectChildrenOnly)) {
                    emit model->readingAsked();
                }
            },
            Qt::QueuedConnection);
    }
    std::optional<Asker> asker() override {
        const std::lock_guard hold(lock);
        if (!open || !models) return std::nullopt;
        return Asker::library(open, models);
    }
    void answerWritten(bool begins) override { phoneAnswers += begins ? 1 : -1; }

private:
    void update() {
        // One lock over all three, so asker() can't pair a new store with old models.
        const std::lock_guard hold(lock);
        open = session.library();
        key = session.rootKey();
        models = session.models();
    }

    VaultSessionModel& session;
    const std::filesystem::path root = session.root();
    QObject context;
    std::mutex lock;
    std::shared_ptr<ImportStore> open;
    std::optional<SymmetricKey> key;
    std::shared_ptr<const LibraryModels> models;
};

} // namespace

std::shared_ptr<PhoneLibrary> vaultPhoneLibrary(VaultSessionModel& session) {
    return std::make_shared<VaultPhoneLibrary>(session);
}

PhoneAccessModel& PhoneAccessModel::of(VaultSessionModel& session) {
    if (auto* made = session.findChild<PhoneAccessModel*>(QString(), Qt::FindDirectChildrenOnly)) return *made;
    return *new PhoneAccessModel(vaultPhoneLibrary(session), PhoneAccess::Timing{}, &session);
}

PhoneAccessModel::PhoneAccessModel(std::shared_ptr<PhoneLibrary> library, PhoneAccess::Timing timing, QObject* parent)
    : QObject(parent), controller(std::make_unique<PhoneAccess>(std::move(library), std::move(timing))),
      expiry(new QTimer(this)) {
    // May be called from a step's thread; queuing brings refresh() to the thread of this object.
    controller->changed = [this] {
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    };
    expiry->setSingleShot(true);
    connect(expiry, &QTimer::timeout, this, [this] { run([](PhoneAccess& access) { access.withdrawExpired(); }); });
}

PhoneAccessModel::~PhoneAccessModel() {
    // Cleared first, so that stop() can't queue a refresh on an object being destroyed.
    controller->changed = nullptr;
    controller->stop();
}

bool PhoneAccessModel::isOn() { return AppSettings::shared().value(QString::fromLatin1(onKey)).toBool(); }

int PhoneAccessModel::answersInProgress() { return phoneAnswers; }

void PhoneAccessModel::setOn(bool on) {
    // Stored before the step runs, so isOn() tells what was chosen, not whether the controller has
    // started.
    AppSettings::shared().setValue(QString::fromLatin1(onKey), on);
    if (on) registerAtLogin();
    run([on](PhoneAccess& access) {
        if (on) return access.start();
        access.stop();
    });
    emit changed();
}

void PhoneAccessModel::resume() {
    if (isOn()) run([](PhoneAccess& access) { access.start(); });
}

void PhoneAccessModel::showCode() {
    run([](PhoneAccess& access) { access.showCode(); });
}

// Quick and lock-guarded: answered at once, so the phone waiting hears it without a queue.
void PhoneAccessModel::answer(bool allowed, std::optional<std::uint64_t> id) { controller->answer(allowed, id); }

void PhoneAccessModel::remove(const PairedPhone& phone) {
    run([phone](PhoneAccess& access) { access.remove(phone); });
}

void PhoneAccessModel::reset() {
    run([on = isOn()](PhoneAccess& access) { access.reset(on); });
}

void PhoneAccessModel::whenIdle(std::function<void()> then) {
    // Called at once when nothing runs or waits; otherwise next() calls it once the queue has
    // drained.
    if (!running && steps.empty()) return then();
    idle.push_back(std::move(then));
}

void PhoneAccessModel::run(std::function<void(PhoneAccess&)> step) {
    steps.push_back(std::move(step));
    if (!running) next();
}

void PhoneAccessModel::next() {
    if (steps.empty()) {
        while (!idle.empty()) {
            auto then = std::move(idle.front());
            idle.pop_front();
            then();
        }
        return;
    }
    running = true;
    auto step = std::move(steps.front());
    steps.pop_front();
    AppTasks::shared().longJob(
        this, [step = std::move(step), access = controller.get()](const LongJob&) { step(*access); },
        [this](const Outcome<Done>&) {
            // The outcome isn't looked at: after a failed step too, the snapshot is refreshed and
            // the queue goes on. While running is set, run() only queues.
            running = false;
            refresh();
            next();
        });
}

void PhoneAccessModel::refresh() {
    current = controller->snapshot();
    if (current.inviteExpires) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*current.inviteExpires - controller->timing().now());
        // The extra 50 ms put the timer just past the expiry: 1200 ms left gives 1250, a time
        // already past gives 50. If the invite outlasts the step, refresh() arms the timer again.
        expiry->start(static_cast<int>(std::max<std::int64_t>(0, left.count()) + 50));
    } else {
        expiry->stop();
    }
    emit changed();
}

} // namespace qor

#include "moc_PhoneAccessModel.cpp"
