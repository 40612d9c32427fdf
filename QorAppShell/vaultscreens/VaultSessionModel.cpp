#include "vaultscreens/VaultSessionModel.h"

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/ComputeTask.h"
#include "appearance/Announce.h"
#include "vaultscreens/LockTriggers.h"
#include "helpers/Pasteboard.h"
#include "appcore/UserMessage.h"

#include <QorInference/AIMode.h>
#include <QorInference/UserDefaults.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <mail/StagingFolders.h>
#include <opening/Library.h>
#include <opening/LibraryArchive.h>
#include <vault/VaultCrypto.h>
#include <vault/Secret.h>
#include <vault/VaultError.h>
#include <opening/VaultSession.h>
#include <platform/PrivateMemory.h>

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTimer>

#include <mutex>

namespace qor {

namespace fs = std::filesystem;

struct VaultSessionModel::OpenedVault {
    VaultFile file;
    SymmetricKey key;
};

struct VaultSessionModel::HeldRestore {
    VaultSession::StagedRestore staged;
};

// Events waiting for the library's worker. A lock that comes first writes them ahead of its own.
struct VaultSessionModel::UnwrittenHistory {
    std::mutex mutex;
    std::vector<CustodyEvent> events;

    std::vector<CustodyEvent> take() {
        std::lock_guard guard(mutex);
        return std::exchange(events, {});
    }
};

namespace {

const QString historyFailure = QStringLiteral("It couldn't be written to the library's history.");
const QString restoreStoppedText =
    QStringLiteral("The restore stopped because the library was locked. Nothing was changed; enter the password or "
                   "recovery key again to restore.");

// The sentence after "Library restored." when the backup held entries a library doesn't.
QString skippedText(std::size_t skipped) {
    if (skipped == 0) return {};
    return skipped == 1 ? QStringLiteral(" 1 entry of the backup was left out: a library holds only its vault file, "
                                         "its database and its sealed documents.")
                        : QStringLiteral(" %1 entries of the backup were left out: a library holds only its vault "
                                         "file, its database and its sealed documents.")
                              .arg(skipped);
}

// Documents by name, in quotes: all of a few, the first five of more.
QString documentNames(const std::vector<std::string>& names) {
    constexpr std::size_t shown = 5;
    QStringList quoted;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i)
        quoted << QStringLiteral("“%1”").arg(QString::fromStdString(names[i]));
    if (names.size() > shown)
        return quoted.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - shown);
    const QString last = quoted.takeLast();
    return quoted.isEmpty() ? last : quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The sentence after "It opens with…" when a backup couldn't take some documents.
QString missingText(const std::vector<std::string>& missing) {
    if (missing.empty()) return {};
    if (missing.size() == 1)
        return QStringLiteral(" It doesn't hold %1, whose stored copy is missing from the library.")
            .arg(documentNames(missing));
    return QStringLiteral(" It doesn't hold %1 documents whose stored copies are missing from the library: %2.")
        .arg(missing.size())
        .arg(documentNames(missing));
}

// The sentence after "Library restored." when the backup's stored copies of some documents won't open.
QString unreadableText(const std::vector<std::string>& unreadable) {
    if (unreadable.empty()) return {};
    if (unreadable.size() == 1)
        return QStringLiteral(" The backup's stored copy of %1 is damaged or missing, so that document won't open.")
            .arg(documentNames(unreadable));
    return QStringLiteral(" The backup's stored copies of %1 documents are damaged or missing, so they won't open: %2.")
        .arg(unreadable.size())
        .arg(documentNames(unreadable));
}

CustodyEvent custodyEvent(std::string type, std::map<std::string, std::string> data = {}) {
    return {std::move(type), std::nullopt, std::move(data), std::nullopt};
}

QString textOf(const std::exception_ptr& error) { return userMessage(error); }

// A typed password or key as UTF-8 in wiped memory, written there straight from the field's text;
// shared, so that the work off the GUI thread holds it without a copy.
using TypedSecret = std::shared_ptr<const Secret>;

TypedSecret secretOf(const QString& typed) {
    QStringEncoder utf8(QStringEncoder::Utf8);
    Secret secret = Secret::withCapacity(static_cast<std::size_t>(utf8.requiredSpace(typed.size())));
    char* start = secret.data();
    const char* end = utf8.appendToBuffer(start, typed);
    secret.cutTo(static_cast<std::size_t>(end - start));
    return std::make_shared<const Secret>(std::move(secret));
}

VaultFile readVault(const VaultSession& engine) {
    auto vault = engine.vault();
    if (!vault) throw VaultError::failed("Set up the library first.");
    return std::move(*vault);
}

// Clears the X11 selection when it still holds text selected in one of our fields, so that a
// password or a recovery key never outlives the lock there.
void clearOwnSelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && clipboard->ownsSelection()) clipboard->clear(QClipboard::Selection);
}

} // namespace

// Every call has a ticket owner of its own, so that answers of different operations never drop
// one another; the owner goes with its answer, and deleting it sooner drops the answer.
template <class Work, class Then>
void VaultSessionModel::offMain(Work work, Then then, QObject* owner) {
    using Result = std::invoke_result_t<Work&>;
    if (!owner) owner = new QObject(this);
    computeTask(owner, std::move(work), [owner, then = std::move(then)](const Outcome<Result>& outcome) mutable {
        owner->deleteLater();
        if (outcome.ok())
            then(std::optional<Result>(outcome.value()), nullptr);
        else
            then(std::nullopt, outcome.error());
    });
}

QString VaultSessionModel::dialogStart(PathChoice choice, const QString& suggested) {
    QString folder = QDir::homePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (choice != PathChoice::saveRecoveryKey && !documents.isEmpty() && QDir(documents).exists()) folder = documents;
    if (choice == PathChoice::openBackup) return folder;
    return QDir(folder).filePath(suggested);
}

VaultSessionModel& VaultSessionModel::shared() {
    static VaultSessionModel* session = [] {
        auto* made = new VaultSessionModel(Library::defaultFolder());
        made->core->useApplicationServices();
        return made;
    }();
    return *session;
}

VaultSessionModel::VaultSessionModel(fs::path root, QObject* parent)
    : QObject(parent), folder(std::move(root)), clearingCopy(new QTimer(this)), historyWrites(new QObject(this)),
      unwritten(std::make_shared<UnwrittenHistory>()) {
    core = std::make_shared<VaultSession>(folder);
    // Only whether the files are there: the vault file is read off the GUI thread when it is used.
    std::error_code ignored;
    if (!fs::exists(folder / VaultFile::fileName, ignored)) {
        existing = fs::exists(Library::databaseURL(folder), ignored);
        current = State::setUp;
    }
    if (core->putBackAtStart())
        noticeText = QStringLiteral("A restore stopped before it finished. The library that was here is back.");
    clearingCopy->setSingleShot(true);
    clearingCopy->setInterval(60'000);
    connect(clearingCopy, &QTimer::timeout, this, [] { clearPasteboardCopy(); });
    connect(&AppTasks::shared(), &AppTasks::libraryClosed, this, [this] {
        if (opened) return;
        busyFlag = false;
        for (auto& closed : std::exchange(whenClosed, {})) closed();
        emit libraryClosed();
        emit changed();
        // Once the windows and pages that went with the library have been deleted.
        QTimer::singleShot(0, this, [] { PrivateMemory::giveBackFreed(); });
    });
    LibraryLock::shared().setLockHandler([this](const QString& reason) { lock(reason); });
    LibraryLock::shared().setState(current);
    // What backups killed mid-write left goes off the GUI thread: it may lie on a slow drive.
    AppTasks::shared().tryCompute([root = folder] { LibraryArchive::removeUnfinished(root); });
}

VaultSessionModel::~VaultSessionModel() = default;

void VaultSessionModel::setMessage(const QString& text) {
    if (messageText == text) return;
    messageText = text;
    emit changed();
}

void VaultSessionModel::dismissNotice() {
    if (noticeText.isEmpty() && noticeTitleText.isEmpty() && noticeFolderPath.isEmpty()) return;
    noticeText.clear();
    noticeTitleText.clear();
    noticeFolderPath.clear();
    emit changed();
}

void VaultSessionModel::setRestoreArchive(const QString& path) {
    if (archive == path) return;
    archive = path;
    emit changed();
}

void VaultSessionModel::setNotice(const QString& text, const QString& title) {
    noticeText = text;
    noticeTitleText = title;
    emit changed();
}

void VaultSessionModel::setState(State state) {
    if (current == state) return;
    current = state;
    emit changed();
}

bool VaultSessionModel::begin() {
    if (working()) return false;
    busyFlag = true;
    emit changed();
    return true;
}

void VaultSessionModel::succeed() {
    messageText.clear();
    busyFlag = false;
    emit changed();
}

void VaultSessionModel::fail(const std::exception_ptr& error) {
    messageText = textOf(error);
    busyFlag = false;
    emit changed();
}

int VaultSessionModel::autoLockMinutes() {
    const QVariant stored = AppSettings::shared().value(QStringLiteral("autoLockMinutes"));
    bool ok = false;
    const int minutes = stored.toInt(&ok);
    return stored.isValid() && ok ? minutes : 30;
}

bool VaultSessionModel::keepWorkingWhileLocked() {
    return AppSettings::shared().boolValue(QStringLiteral("keepWorkingWhileLocked"), true);
}

QString VaultSessionModel::defaultBackupName() {
    return QStringLiteral("%1 Library %2.aar")
        .arg(appName(), QDateTime::currentDateTimeUtc().toString(Qt::ISODate).left(10));
}

// The library the core opened and checked off the GUI thread is published; the state turns unlocked.
void VaultSessionModel::publishOpened() {
    problemText = core->custodyProblem() ? QString::fromStdString(*core->custodyProblem()) : QString();
    opened = core->library()->store;
    openedModels = core->library()->models;
    openedCustodyKey = core->library()->custodyKey;
    LibraryLock::shared().open(opened);
    setState(State::unlocked);
    emit changed();
}

// A veiled library stayed open: its history has learnt of the unlock, off the GUI thread.
void VaultSessionModel::unveil() {
    if (current != State::veiled || !opened) return;
    LibraryLock::shared().setState(State::unlocked);
    setState(State::unlocked);
}

// Set-up ends as an unlock does: the library published with the vault it was opened with.
void VaultSessionModel::setUp(const QString& password, const RecoveryCode& recovery, bool) {
    if (current != State::setUp || !begin()) return;
    std::shared_ptr<VaultSession> engine = core;
    offMain(
        [engine, typed = secretOf(password), recovery] {
            const SymmetricKey rootKey = engine->create(typed->view(), recovery);
            return std::shared_ptr<const OpenedVault>(new OpenedVault{readVault(*engine), rootKey});
        },
        [this](std::optional<std::shared_ptr<const OpenedVault>> made, std::exception_ptr error) {
            if (!made) {
                if (core->library()) core->close();
                if (fs::exists(folder / VaultFile::fileName)) setState(State::locked);
                return fail(error);
            }
            knownVault = (*made)->file;
            unlockedVault = *made;
            publishOpened();
            succeed();
        });
}

// The key is derived off the GUI thread under an owner of its own: crypto_pwhash can't be
// interrupted, so a cancel or a lock deletes the owner, which drops the answer, and the key derived
// meanwhile is wiped as it goes.
void VaultSessionModel::unlock(const QString& password) {
    if (current == State::setUp || busyFlag) return;
    derivation = new QObject(this); // before the screens hear of the work, so that they offer to cancel
    begin();
    std::shared_ptr<VaultSession> engine = core;
    offMain(
        [engine, typed = secretOf(password)] {
            const VaultFile vault = readVault(*engine);
            return std::shared_ptr<const OpenedVault>(new OpenedVault{vault, vault.open(typed->view())});
        },
        [this](std::optional<std::shared_ptr<const OpenedVault>> vault, std::exception_ptr error) {
            derivation = nullptr; // past the derivation: the database opens in a moment
            if (!vault) return fail(error);
            knownVault = (*vault)->file;
            emit changed();
            openWith(*vault, {custodyEvent("unlocked", {{"method", "password"}})});
        },
        derivation);
}

void VaultSessionModel::cancelUnlock() {
    if (!derivation) return;
    delete derivation;
    busyFlag = false;
    emit changed();
}

// A veiled library is still open: only its history learns of the unlock. Otherwise the database
// opens and its history is checked off the GUI thread, with the key; only the opened library is
// published here.
void VaultSessionModel::openWith(std::shared_ptr<const OpenedVault> vault, std::vector<CustodyEvent> events,
                                 std::function<void(bool)> after) {
    if (current == State::veiled && opened) {
        offMain(
            [store = opened, events] {
                store->appendCustody(events);
                return true;
            },
            [this](std::optional<bool> done, std::exception_ptr error) {
                if (!done) return fail(error);
                unveil();
                succeed();
            });
        return;
    }
    std::shared_ptr<VaultSession> engine = core;
    offMain(
        [engine, vault, events] {
            engine->open(vault->key, events);
            return true;
        },
        [this, vault, after = std::move(after)](std::optional<bool> done, std::exception_ptr error) {
            if (!done) {
                fail(error);
            } else {
                unlockedVault = vault;
                publishOpened();
                succeed();
            }
            if (after) after(done.has_value());
        });
}

std::optional<SymmetricKey> VaultSessionModel::rootKey() const {
    if (current != State::unlocked || !unlockedVault) return std::nullopt;
    return unlockedVault->key;
}

void VaultSessionModel::unlockFromPhone(const SymmetricKey& rootKey, const QString& phoneName,
                                        std::function<void(std::optional<QString>)> done) {
    if (current != State::locked || !begin()) return done(QStringLiteral("The library isn't locked."));
    offMain(
        [folder = folder, rootKey] {
            const auto file = VaultFile::read(folder);
            if (!file) throw std::runtime_error("no vault file");
            return std::shared_ptr<const OpenedVault>(new OpenedVault{*file, rootKey});
        },
        [this, phoneName, done](std::optional<std::shared_ptr<const OpenedVault>> vault, std::exception_ptr error) {
            if (!vault) {
                fail(error);
                return done(messageText);
            }
            knownVault = (*vault)->file;
            const std::string name = phoneName.toStdString();
            openWith(*vault, {custodyEvent("unlocked", {{"method", "iphone"}, {"phone", name}})},
                     [this, phoneName, done](bool opened) {
                         if (!opened) return done(messageText);
                         setNotice(phoneName + QStringLiteral(" opened your library at ") +
                                   QLocale().toString(QTime::currentTime(), QLocale::ShortFormat) +
                                   QStringLiteral("."));
                         done(std::nullopt);
                     });
        });
}

void VaultSessionModel::switchMode(const QString& rawMode, std::function<void()> stored,
                                   std::function<void(std::optional<QString>)> done) {
    if (current != State::unlocked || busyFlag || !opened) return done(std::nullopt);
    const auto vault = unlockedVault;
    closeLibrary(QStringLiteral("ai_mode"), [this, vault, rawMode, stored = std::move(stored), done] {
        UserDefaults::standard()->setValue(AIModes::storageKey, rawMode.toStdString());
        if (stored) stored();
        if (!vault || current != State::unlocked) {
            setState(State::locked);
            return done(QStringLiteral("The library didn't reopen."));
        }
        busyFlag = true;
        emit changed();
        std::shared_ptr<VaultSession> engine = core;
        const std::vector<CustodyEvent> events{custodyEvent("unlocked", {{"method", "password"}})};
        offMain(
            [engine, vault, events] {
                engine->open(vault->key, events);
                return true;
            },
            [this, vault, done](std::optional<bool> reopened, std::exception_ptr error) {
                if (!reopened) {
                    setState(State::locked);
                    fail(error);
                    return done(messageText.isEmpty() ? QStringLiteral("The library didn't reopen.") : messageText);
                }
                unlockedVault = vault;
                publishOpened();
                succeed();
                done(std::nullopt);
            });
    });
}

void VaultSessionModel::recover(const QString& code, const QString& newPassword) {
    if (current == State::setUp || !begin()) return;
    // A veiled library is still open: only its history learns of the reset and the unlock.
    const std::shared_ptr<ImportStore> veiled = current == State::veiled ? opened : nullptr;
    std::shared_ptr<VaultSession> engine = core;
    offMain(
        [typedCode = secretOf(code), next = secretOf(newPassword), engine, veiled] {
            const VaultFile vault = readVault(*engine);
            const auto parsed = RecoveryCode::parse(typedCode->view());
            if (!parsed) throw VaultError::wrongRecoveryKey();
            if (VaultFile::passwordLength(next->view()) < VaultFile::minimumPasswordLength)
                throw VaultError::passwordTooShort();
            const SymmetricKey rootKey = vault.open(*parsed);
            auto recovered =
                std::shared_ptr<const OpenedVault>(new OpenedVault{vault.withPassword(next->view(), rootKey), rootKey});
            const std::vector<CustodyEvent> events{custodyEvent("password_reset"),
                                                   custodyEvent("unlocked", {{"method", "recovery_key"}})};
            engine->replaceVault(recovered->file, vault, "The vault changed. Start again.");
            if (veiled)
                veiled->appendCustody(events);
            else
                engine->open(rootKey, events);
            return recovered;
        },
        [this, wasVeiled = veiled != nullptr](std::optional<std::shared_ptr<const OpenedVault>> recovered,
                                              std::exception_ptr error) {
            if (!recovered) return fail(error);
            knownVault = (*recovered)->file;
            if (wasVeiled) {
                unveil();
            } else {
                unlockedVault = *recovered;
                publishOpened();
            }
            succeed();
        });
}

void VaultSessionModel::setTouchID(bool) {
    // No fingerprint unlock on this platform: nothing is ever stored.
    emit changed();
}

void VaultSessionModel::lock(const QString& reason, std::function<void()> closed) {
    cancelUnlock();
    stopRestoreFor(reason);
    if (current != State::unlocked && current != State::veiled) {
        if (closed) closed();
        return;
    }
    // A backup reads the library's folder: it ends with the library, within a block of the stop.
    if (backupStop && !cancelling) {
        backupStoppedByLock = true;
        backupStop->request_stop();
    }
    setState(State::locked);
    messageText.clear();
    clearingCopy->stop();
    clearPasteboardCopy();
    clearOwnSelection();
    closeLibrary(reason, std::move(closed));
}

void VaultSessionModel::closeLibrary(const QString& reason, std::function<void()> closed) {
    if (!opened) {
        if (closed) closed();
        return;
    }
    if (closed) whenClosed.push_back(std::move(closed));
    opened.reset();
    openedModels.reset();
    openedCustodyKey.reset();
    unlockedVault.reset();
    std::function<void()> endServices = core->servicesEnder();
    core->release();
    busyFlag = true;
    emit changed();
    QPointer<VaultSessionModel> self(this);
    LibraryLock::shared().leave(State::locked, [self, reason = reason.toStdString(), unwritten = unwritten,
                                                folder = folder, endServices](ImportStore& store) {
        try {
            std::vector<CustodyEvent> events = unwritten->take();
            events.push_back(custodyEvent("locked", {{"reason", reason}}));
            store.appendCustody(events);
        } catch (const std::exception&) {
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (self) self->setNotice(historyFailure);
                },
                Qt::QueuedConnection);
        }
        // After the intakes queued before the lock.
        removeStagingFolders(folder);
        // Behind the library's last read: the services forget every document it showed them.
        endServices();
    });
}

void VaultSessionModel::veil() {
    if (current != State::unlocked) return;
    LibraryLock::shared().setState(State::veiled);
    setState(State::veiled);
}

// Busy is asked behind the library's other work: documents being read keep a library veiled.
void VaultSessionModel::checkIdle() {
    if ((current != State::unlocked && current != State::veiled) || !opened) return;
    AppTasks::shared().library(
        this, [](ImportStore& store) { return !store.documents().readingProgress().empty(); },
        [this](const Outcome<bool>& outcome) {
            const bool busy = (outcome.ok() && outcome.value()) || (otherWork && otherWork());
            if (current == State::unlocked) {
                const long long minutes = autoLockMinutes();
                if (minutes < 1) return;
                const double idle = idleSeconds ? idleSeconds() : 0;
                if (idle < static_cast<double>(minutes) * 60) return;
                if (busy && keepWorkingWhileLocked()) return veil();
                return lock(QStringLiteral("idle"));
            }
            if (current == State::veiled && !busy) lock(QStringLiteral("import_finished"));
        });
}

void VaultSessionModel::screenLocked() {
    // A restore would open the restored library behind the veil and lift it: it is locked instead.
    if (keepWorkingWhileLocked() && !restoring()) return veil();
    lock(QStringLiteral("screen_lock"));
}

// Sleep waits for the close: the desktop's delay is given back only once the store has closed.
void VaultSessionModel::follow(LockTriggers& triggers) {
    QPointer<LockTriggers> watched(&triggers);
    idleSeconds = [watched] { return watched ? watched->idleSeconds() : 0.0; };
    connect(&triggers, &LockTriggers::screenLocked, this, &VaultSessionModel::screenLocked);
    connect(&triggers, &LockTriggers::sleeping, this, [this, watched] {
        lock(QStringLiteral("sleep"), [watched] {
            if (watched) watched->allowSleep();
        });
    });
    auto* idleCheck = new QTimer(this);
    idleCheck->setInterval(30'000);
    connect(idleCheck, &QTimer::timeout, this, &VaultSessionModel::checkIdle);
    idleCheck->start();
}

void VaultSessionModel::record(const CustodyEvent& entry, const QString& context) {
    if (!opened) return;
    {
        std::lock_guard guard(unwritten->mutex);
        unwritten->events.push_back(entry);
    }
    AppTasks::shared().library(
        historyWrites,
        [unwritten = unwritten](ImportStore& store) {
            const auto events = unwritten->take();
            if (!events.empty()) store.appendCustody(events);
            return true;
        },
        // Turned away by a lock, the event is written by the lock itself.
        [this, context](const Outcome<bool>& outcome) {
            if (outcome.ok() || current == State::locked) return;
            setNotice(context.isEmpty() ? historyFailure : context + QLatin1Char(' ') + historyFailure,
                      noticeTitleText);
        });
}

void VaultSessionModel::changePassword(const QString& currentPassword, const QString& next,
                                       std::function<void(QString)> done) {
    // The vault may have been replaced (a restore) since it was opened or while the key was
    // derived: the new file is written only over the very file it was made from.
    std::shared_ptr<VaultSession> engine = core;
    offMain(
        [engine, known = knownVault, typed = secretOf(currentPassword), chosen = secretOf(next)] {
            if (VaultFile::passwordLength(chosen->view()) < VaultFile::minimumPasswordLength)
                throw VaultError::passwordTooShort();
            const VaultFile basis = known ? *known : readVault(*engine);
            SymmetricKey key = basis.open(typed->view());
            VaultFile file = basis.withPassword(chosen->view(), key);
            VaultCrypto::wipe(key.data(), key.size());
            engine->replaceVault(file, basis,
                                 "The library changed while the password was being changed. Nothing was saved; "
                                 "try again.");
            return file;
        },
        [this, done](std::optional<VaultFile> changed, std::exception_ptr error) {
            if (!changed) return done(textOf(error));
            knownVault = std::move(changed);
            record(custodyEvent("password_changed"), {});
            done({});
        });
}

void VaultSessionModel::copyConcealed(const QString& text) {
    copyToPasteboard(text);
    clearingCopy->start();
}

void VaultSessionModel::backUp() {
    const QString locked = QStringLiteral("Unlock the library to back it up.");
    if (current != State::unlocked || !opened) return setNotice(locked);
    if (backingUp()) return setNotice(QStringLiteral("A backup is already being written."));
    const QString chosen = choosePath ? choosePath(PathChoice::saveBackup, defaultBackupName()) : QString();
    if (chosen.isEmpty()) return;
    if (current != State::unlocked || !opened) return setNotice(locked);
    writeBackup(chosen);
}

void VaultSessionModel::writeBackup(const QString& destination) {
    if (backingUp()) return;
    activityText = QStringLiteral("Backing up the library…");
    announce(nullptr, QStringLiteral("Backing up the library"));
    cancelling = false;
    backupStoppedByLock = false;
    stoppingForQuit = false;
    auto* owner = new QObject(this);
    // The job holds no store: it reaches the library through the lane, and only to copy the
    // database, so a lock closes the library at once.
    backupStop = AppTasks::shared().longJob(
        owner,
        [root = folder, to = fs::path(destination.toStdString())](const LongJob& job) {
            return LibraryArchive::write(job.lane(), root, to, job.stop());
        },
        [this, owner, started = std::weak_ptr<ImportStore>(opened),
         destination](const Outcome<std::vector<std::string>>& written) {
            owner->deleteLater();
            if (stoppingForQuit) return endBackup();
            if (cancelling) {
                // Only an archive that was complete before the cancel reached the destination.
                std::error_code ignored;
                if (written.ok()) fs::remove(destination.toStdString(), ignored);
                announce(nullptr, QStringLiteral("Backup cancelled"));
            } else if (written.ok()) {
                setNotice(QStringLiteral("It opens with this library's password or recovery key.") +
                              missingText(written.value()),
                          QStringLiteral("Backup Saved"));
                announce(nullptr, QStringLiteral("Backup saved"));
                if (current == State::unlocked && opened && opened == started.lock())
                    record(custodyEvent("backed_up"), noticeText);
            } else if (backupStoppedByLock) {
                setNotice(QStringLiteral("The library was locked before the backup was finished, so no backup was "
                                         "saved. Back up again once it's unlocked."),
                          QStringLiteral("Backup Failed"));
                announce(nullptr, QStringLiteral("The backup failed"));
            } else {
                setNotice(textOf(written.error()) +
                              QStringLiteral(" Check that the destination has enough free space, then try again."),
                          QStringLiteral("Backup Failed"));
                announce(nullptr, QStringLiteral("The backup failed"));
            }
            endBackup();
        });
    emit changed();
}

void VaultSessionModel::endBackup() {
    activityText.clear();
    backupStop.reset();
    cancelling = false;
    backupStoppedByLock = false;
    stoppingForQuit = false;
    emit changed();
}

void VaultSessionModel::cancelBackup() {
    if (!backupStop || cancelling) return;
    cancelling = true;
    activityText = QStringLiteral("Cancelling the backup…");
    backupStop->request_stop();
    emit changed();
}

QString VaultSessionModel::workInProgress() const {
    if (backingUp()) return QStringLiteral("backup");
    if (busyFlag && !archive.isEmpty()) return QStringLiteral("restore");
    return {};
}

// The jobs are joined at quit. A stopped backup removes its own unfinished archive, which never
// lies at the destination; an earlier file there stays as it was.
void VaultSessionModel::stopForQuit() {
    if (backupStop) {
        stoppingForQuit = true;
        backupStop->request_stop();
    }
    if (restoreStop) {
        restoreInterrupted = true;
        restoreStop->request_stop();
    }
}

void VaultSessionModel::stopRestoreFor(const QString& reason) {
    if (restoreStop) {
        restoreInterrupted = true;
        restoreStop->request_stop();
    } else if (placingRestore) {
        lockAfterRestore = reason;
    }
}

void VaultSessionModel::restore() {
    const QString chosen = choosePath ? choosePath(PathChoice::openBackup, {}) : QString();
    if (chosen.isEmpty()) return;
    messageText.clear();
    setRestoreArchive(chosen);
}

void VaultSessionModel::restore(const QString& secret) {
    if (archive.isEmpty()) return;
    if (backingUp()) return setMessage(QStringLiteral("A backup is still being written. Restore once it's saved."));
    if (!begin()) return;
    restoreInterrupted = false;
    auto* owner = new QObject(this);
    restoreStop = AppTasks::shared().longJob(
        owner,
        [root = folder, from = fs::path(archive.toStdString()), typed = secretOf(secret)](const LongJob& job) {
            return std::shared_ptr<HeldRestore>(
                new HeldRestore{VaultSession::stageRestore(root, from, typed->view(), job.stop())});
        },
        [this, owner](const Outcome<std::shared_ptr<HeldRestore>>& staged) {
            owner->deleteLater();
            restoreStop.reset();
            if (std::exchange(restoreInterrupted, false)) {
                // Staged just before the stop: it goes unused, off the GUI thread.
                if (staged.ok())
                    AppTasks::shared().tryCompute([folder = staged.value()->staged.staging] {
                        std::error_code ignored;
                        fs::remove_all(folder, ignored);
                    });
                messageText = restoreStoppedText;
                busyFlag = false;
                emit changed();
                return;
            }
            if (!staged.ok()) return fail(staged.error());
            auto held = staged.value();
            busyFlag = false; // the lock below waits for the close under its own flag
            lock(QStringLiteral("restore"), [this, held] { placeRestore(held); });
            placingRestore = true; // from now on a lock waits for the restored library to open
        });
}

// The restored library goes in place and opens on a long job; the one that was here is set aside,
// and put back when the restored one won't open. Quitting before it starts leaves everything as
// it was; once started it runs to its end, and quitting waits for it.
void VaultSessionModel::placeRestore(std::shared_ptr<HeldRestore> held) {
    struct Installed {
        std::optional<std::string> kept;
        std::exception_ptr openFailure;
        bool putBack = false;
        std::shared_ptr<const OpenedVault> opened; // what the restored library was opened with
    };
    busyFlag = true;
    placingRestore = true;
    emit changed();
    auto* owner = new QObject(this);
    std::shared_ptr<VaultSession> engine = core;
    AppTasks::shared().longJob(
        owner,
        [engine, held, folder = folder](const LongJob& job) {
            VaultSession::StagedRestore& staged = held->staged;
            // The staged key goes as soon as the library has opened with it, or failed to.
            const struct Wiped {
                SymmetricKey& key;
                ~Wiped() { VaultCrypto::wipe(key.data(), key.size()); }
            } wiped{staged.rootKey};
            if (job.stop().stop_requested()) {
                std::error_code ignored;
                fs::remove_all(staged.staging, ignored);
                throw RestoreCancelled();
            }
            Installed installed;
            removeStagingFolders(folder);
            installed.kept = engine->installRestore(staged);
            try {
                engine->open(staged.rootKey,
                             {custodyEvent("restored", {{"archive_sequence",
                                                         std::to_string(staged.head ? staged.head->sequence : 0)}}),
                              custodyEvent("unlocked", {{"method", staged.method}})});
                installed.opened = std::shared_ptr<const OpenedVault>(new OpenedVault{staged.vault, staged.rootKey});
            } catch (...) {
                installed.openFailure = std::current_exception();
                installed.putBack = installed.kept && engine->putBack(*installed.kept);
            }
            return installed;
        },
        [this, owner, held](const Outcome<Installed>& outcome) {
            owner->deleteLater();
            placingRestore = false;
            knownVault.reset();
            const QString lockReason = std::exchange(lockAfterRestore, {});
            if (!outcome.ok()) return fail(outcome.error());
            const Installed& installed = outcome.value();
            const auto& kept = installed.kept;
            const QString keptText = kept ? QStringLiteral("“%1”.").arg(QString::fromStdString(*kept)) : QString();
            archive.clear();
            lockedDraft.clear();
            if (installed.openFailure) {
                setState(State::locked);
                if (kept && !installed.putBack)
                    noticeText =
                        QStringLiteral("The restore didn't finish. The library that was here is kept as ") + keptText;
                return fail(installed.openFailure);
            }
            knownVault = held->staged.vault;
            unlockedVault = installed.opened;
            publishOpened();
            QString text = QStringLiteral("Library restored. It opens with the password and recovery key "
                                          "it had when it was backed up.");
            if (kept) text += QStringLiteral(" The library that was here is kept as ") + keptText;
            noticeText = text + skippedText(held->staged.skipped) + unreadableText(held->staged.unreadable);
            succeed();
            // A lock asked for while the library was put in place closes it now it has opened.
            if (!lockReason.isEmpty()) lock(lockReason);
        });
}

void VaultSessionModel::eraseEverything() {
    if (backingUp())
        return setNotice(QStringLiteral("A backup is still being written. Erase Everything once it's saved."));
    erasingFlag = true;
    emit changed();
    // The files go off the GUI thread, once the library has closed.
    lock(QStringLiteral("erase"), [this] {
        lockedDraft.clear();
        std::shared_ptr<VaultSession> engine = core;
        offMain(
            [engine] {
                engine->eraseEverything();
                return true;
            },
            [this](std::optional<bool> erased, std::exception_ptr error) {
                const QString failureText = erased ? QString() : textOf(error);
                QSettings().clear();
                const QString autostart = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
                                          QStringLiteral("/autostart/") + QGuiApplication::desktopFileName() +
                                          QStringLiteral(".desktop");
                QFile::remove(autostart);
                problemText.clear();
                knownVault.reset();
                existing = false;
                LibraryLock::shared().setState(State::setUp);
                setState(State::setUp);
                if (!failureText.isEmpty()) {
                    noticeFolderPath = QString::fromStdString(folder.parent_path().string());
                    noticeText =
                        QStringLiteral("Your keys and settings are gone, but some files couldn't be deleted (%1). "
                                       "Show them in Files and move them to the Trash yourself.")
                            .arg(failureText);
                }
                erasingFlag = false;
                emit changed();
            });
    });
}

void VaultSessionModel::prepareNewRecoveryKey(const QString& password,
                                              std::function<void(std::optional<NewRecoveryKey>, QString)> done) {
    std::shared_ptr<VaultSession> engine = core;
    offMain(
        [engine, known = knownVault, typed = secretOf(password), code = RecoveryCode::generate()] {
            const VaultFile basis = known ? *known : readVault(*engine);
            SymmetricKey key = basis.open(typed->view());
            NewRecoveryKey made{code, basis.withRecoveryCode(code, key)};
            VaultCrypto::wipe(key.data(), key.size());
            return made;
        },
        [done](std::optional<NewRecoveryKey> made, std::exception_ptr error) {
            done(made, made ? QString() : textOf(error));
        });
}

void VaultSessionModel::makeNewRecoveryKey(const VaultFile& file, std::function<void(QString)> done) {
    std::shared_ptr<VaultSession> engine = core;
    offMain(
        [engine, file] {
            const auto vault = engine->vault();
            if (!vault || vault->passwordWrap != file.passwordWrap)
                throw VaultError::failed("The vault changed. Start again.");
            engine->replaceVault(file, *vault, "The vault changed. Start again.");
            return true;
        },
        [this, done, file](std::optional<bool> saved, std::exception_ptr error) {
            if (!saved) return done(textOf(error));
            knownVault = file;
            record(custodyEvent("recovery_key_changed"), QStringLiteral("New key saved."));
            done({});
        });
}

// The whole history is read again, on the library's worker, where a lock that comes first turns
// it away.
void VaultSessionModel::acceptChangedHistory() {
    if (!opened || problemText.isEmpty()) return;
    const VaultSession::Acceptance accept = core->acceptance();
    if (!accept || !begin()) return;
    auto* owner = new QObject(this);
    AppTasks::shared().library(
        owner, [accept](ImportStore& store) { return accept(store).value_or(""); },
        [this, owner](const Outcome<std::string>& outcome) {
            owner->deleteLater();
            busyFlag = false;
            if (!outcome.ok()) return setNotice(textOf(outcome.error()));
            if (!outcome.value().empty())
                return setNotice(QString::fromStdString(outcome.value()) +
                                 QStringLiteral(" A history that was changed can't be accepted."));
            if (current != State::unlocked && current != State::veiled) return emit changed();
            core->historyAccepted();
            problemText.clear();
            emit changed();
        });
}

} // namespace qor

#include "moc_VaultSessionModel.cpp"
