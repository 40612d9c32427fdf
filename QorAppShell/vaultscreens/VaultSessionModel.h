#pragma once

// The vault session as the screens see it: one observable model on the GUI thread over the
// session's core. It knows whether a library exists, whether it is locked, veiled or unlocked,
// and runs every operation that changes the vault. The slow steps (Argon2id, unpacking, archive
// writing) run off the GUI thread, backups and restores as long jobs that a cancel, a lock or
// quitting stops; failures never reach the screens as errors but as message, notice and the
// other fields.

#include "appcore/LibraryLock.h"

#include "custody/Custody.h"
#include "opening/VaultSession.h"

#include <vault/RecoveryCode.h>
#include <vault/VaultFile.h>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace qor {

class ImportStore;
class LockTriggers;

class VaultSessionModel : public QObject {
    Q_OBJECT
public:
    using State = LibraryLock::State;
    enum class PathChoice { saveBackup, openBackup, saveRecoveryKey };
    // Where a file dialog for the choice opens: a folder that exists (the documents folder, else
    // home; home for a recovery key), with the suggested name for a save.
    static QString dialogStart(PathChoice choice, const QString& suggested);
    // A prepared recovery-key change: the new key and the vault file rewrapped for it.
    struct NewRecoveryKey {
        RecoveryCode code;
        VaultFile file;
    };

    // Made for the default library folder on first use.
    static VaultSessionModel& shared();
    explicit VaultSessionModel(std::filesystem::path root, QObject* parent = nullptr);
    ~VaultSessionModel() override;

    const std::filesystem::path& root() const { return folder; }
    State state() const { return current; }
    // The payload of the set-up state: the folder holds a library database but no vault file.
    bool existingLibrary() const { return existing; }
    // The opened library's store while unlocked or veiled.
    std::shared_ptr<ImportStore> library() const { return opened; }
    // The open library's model functions; none while locked or when it was opened without services.
    std::shared_ptr<const LibraryModels> models() const { return openedModels; }
    std::shared_ptr<const SymmetricKey> custodyKey() const { return openedCustodyKey; }
    // A stopped restore is still working until its staging has given up.
    bool working() const { return busyFlag || restoreStop.has_value(); }
    // An unlock is deriving its key, which cancelUnlock abandons.
    bool derivingKey() const { return !derivation.isNull(); }
    bool erasing() const { return erasingFlag; }
    bool backingUp() const { return backupStop.has_value(); }
    bool cancellingBackup() const { return cancelling; }
    bool touchIDStored() const { return false; }
    const QString& message() const { return messageText; }
    const QString& notice() const { return noticeText; }
    const QString& noticeTitle() const { return noticeTitleText; }
    const QString& noticeFolder() const { return noticeFolderPath; }
    const QString& activity() const { return activityText; }
    const QString& custodyProblem() const { return problemText; }
    const QString& restoreArchive() const { return archive; }
    QString lockedDraft;

    void setMessage(const QString& text);
    // The notice has been read: it goes with its title and folder.
    void dismissNotice();
    void setRestoreArchive(const QString& path);

    void setUp(const QString& password, const RecoveryCode& recovery, bool touchID);
    // Derives the key off the GUI thread; cancelUnlock, or a lock, abandons it at once.
    void unlock(const QString& password);
    void cancelUnlock();
    void recover(const QString& code, const QString& newPassword);
    void setTouchID(bool on);
    // closed runs once the library's store has closed (at once when none was open).
    void lock(const QString& reason, std::function<void()> closed = {});
    void veil();
    // One step of the idle check.
    void checkIdle();
    // The screen locked: veils while imports may finish behind the lock screen, locks otherwise.
    void screenLocked();
    // Locks or veils on the desktop's triggers and checks the idle time every 30 seconds.
    void follow(LockTriggers& triggers);
    // done gets no text on success, else the failure to show.
    void changePassword(const QString& current, const QString& next, std::function<void(QString)> done);
    void copyConcealed(const QString& text);
    void backUp();
    void writeBackup(const QString& destination);
    void cancelBackup();
    void restore();
    void restore(const QString& secret);
    void eraseEverything();
    // done gets the prepared change, or the failure text.
    void prepareNewRecoveryKey(const QString& password,
                               std::function<void(std::optional<NewRecoveryKey>, QString)> done);
    // Writes the prepared file off the GUI thread; done gets the failure text, or none.
    void makeNewRecoveryKey(const VaultFile& file, std::function<void(QString)> done);
    void acceptChangedHistory();
    // The root key the open library was unlocked with, while unlocked.
    std::optional<SymmetricKey> rootKey() const;
    // Opens a locked library with a root key a paired phone unwrapped, recording "unlocked" with
    // the method "iphone" and the phone's name; done gets none once open, else the failure's
    // text. Declined with a text unless locked and idle.
    void unlockFromPhone(const SymmetricKey& rootKey, const QString& phoneName,
                         std::function<void(std::optional<QString>)> done);
    // Switches the AI mode of an unlocked library: it closes with the reason "ai_mode", the mode's
    // raw value is stored under "aiMode", stored runs, and the library opens again with the key it
    // was unlocked with. done gets none after a reopen, else the text of the failure; a library
    // that did not reopen is locked. Declined (done at once, with none) unless unlocked and idle.
    void switchMode(const QString& rawMode, std::function<void()> stored,
                    std::function<void(std::optional<QString>)> done);
    // "backup" or "restore" while quitting would interrupt one; empty otherwise.
    QString workInProgress() const;
    void stopForQuit();

    // Seams the application and the tests fill: the file chooser, the work that keeps a library
    // veiled, and the seconds since the person's last input.
    std::function<QString(PathChoice, const QString& suggested)> choosePath;
    std::function<double()> idleSeconds;
    // Work of the application's own that keeps an idle library veiled while it runs (studio jobs).
    std::function<bool()> otherWork;
    // Minutes of idle time before the library locks (0 or less: never), and whether a screen
    // lock or idle time during an import veils instead.
    static int autoLockMinutes();
    static bool keepWorkingWhileLocked();
    static QString defaultBackupName();

signals:
    void changed();
    // The library's store has closed after a lock.
    void libraryClosed();

private:
    // A vault file with its root key, wiped when its last holder lets go of it, also when its
    // answer is dropped.
    struct OpenedVault;
    // A restore staged by its long job, its root key wiped when the last holder lets go of it.
    struct HeldRestore;

    // Runs work with the app's compute tasks; then gets its value, or none and the error, on the
    // GUI thread, unless owner (by default one of the call's own) is deleted before.
    template <class Work, class Then>
    void offMain(Work work, Then then, QObject* owner = nullptr);
    // Opens the library with the vault's key, recording the events; a veiled one only records them.
    // after hears whether a library was opened.
    void openWith(std::shared_ptr<const OpenedVault> vault, std::vector<CustodyEvent> events,
                  std::function<void(bool)> after = {});
    bool begin();
    void succeed();
    void fail(const std::exception_ptr& error);
    void setState(State state);
    void publishOpened(); // the library the core opened, to the windows
    void unveil();
    void placeRestore(std::shared_ptr<HeldRestore> held);
    bool restoring() const { return restoreStop.has_value() || placingRestore; }
    // A lock stops a restore that is still being staged; one being put in place is locked once it
    // has opened.
    void stopRestoreFor(const QString& reason);
    void closeLibrary(const QString& reason, std::function<void()> closed);
    void record(const CustodyEvent& event, const QString& context);
    void endBackup();
    void setNotice(const QString& text, const QString& title = {});

    std::filesystem::path folder;
    // Shared with the work off the GUI thread, which may end after this model (an unlock cancelled,
    // then the window closed).
    std::shared_ptr<VaultSession> core;
    State current = State::locked;
    bool existing = false;
    std::shared_ptr<ImportStore> opened;
    std::shared_ptr<const LibraryModels> openedModels;
    std::shared_ptr<const SymmetricKey> openedCustodyKey;
    // The vault the open library was unlocked with, for a reopen after a mode switch.
    std::shared_ptr<const OpenedVault> unlockedVault;
    bool busyFlag = false;
    bool erasingFlag = false;
    bool cancelling = false;
    std::optional<std::stop_source> backupStop;
    bool backupStoppedByLock = false;
    bool stoppingForQuit = false;
    std::optional<std::stop_source> restoreStop; // while the restore is staged
    bool restoreInterrupted = false;
    bool placingRestore = false;
    QString lockAfterRestore;
    QString messageText, noticeText, noticeTitleText, noticeFolderPath, activityText, problemText, archive;
    std::vector<std::function<void()>> whenClosed;
    QTimer* clearingCopy;
    QObject* historyWrites;       // its own tickets: the idle check's answers never drop a failure
    QPointer<QObject> derivation; // the owner of the unlock's key derivation in flight
    // The vault file as this model last read or wrote it, off the GUI thread: a password or key
    // change is made from it, so that a file replaced since is never written over.
    std::optional<VaultFile> knownVault;
    struct UnwrittenHistory;
    std::shared_ptr<UnwrittenHistory> unwritten;
};

} // namespace qor
