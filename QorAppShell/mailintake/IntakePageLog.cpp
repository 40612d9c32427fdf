/*
 * Keeps a single intake log for the whole process and builds the callback that imports a batch's
 * staged files. Each call of intakePageLog first puts the given store and key into shared state
 * under a mutex. The log's providers read that state back under the same mutex when asked, so a
 * log built once still follows the library shown last.
 */
#include "mailintake/IntakePageLog.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "mailintake/IntakeMailModel.h"
#include "mailprint/MailPrinter.h"

#include <intake/ImportIntake.h>
#include <mail/StagingFolders.h>
#include <opening/Library.h>
#include <store/ImportStore.h>

#include <QCoreApplication>

#include <mutex>
#include <unistd.h>

namespace qor {
namespace {

struct Shown {
    std::mutex mutex;
    // Held weakly, so this state doesn't keep a closed library's store alive; once the store is
    // gone, the library provider answers nothing.
    std::weak_ptr<ImportStore> store;
    std::shared_ptr<const SymmetricKey> custodyKey;
    std::unique_ptr<MailPrinter> printer;
};

Shown& shown() {
    static Shown kept;
    return kept;
}

} // namespace

IntakeLog& intakePageLog(const std::shared_ptr<ImportStore>& store, const std::filesystem::path& libraryFolder,
                         std::shared_ptr<const SymmetricKey> custodyKey) {
    {
        std::lock_guard lock(shown().mutex);
        shown().store = store;
        shown().custodyKey = std::move(custodyKey);
    }
    // The initializer runs on the first call only. Its by-reference captures end with that call,
    // so the providers, which live on, capture none of them and go through shown() instead.
    static IntakeLog* log = [&] {
        const std::filesystem::path profile = Library::temporaryFolder(libraryFolder) / "Mail Printer";
        Library::makePrivateFolder(profile);
        BrowserLaunch launch;
        launch.headless = true;
        launch.sandbox = ::geteuid() != 0;
        shown().printer = std::make_unique<MailPrinter>(launch, profile);
        IntakeLog::Providers providers;
        providers.library = []() -> std::optional<LanedStore> {
            const StoreLane* lane = currentIntakeLane();
            std::lock_guard lock(shown().mutex);
            const std::shared_ptr<ImportStore> open = shown().store.lock();
            // Work that runs outside an intake lane gets no store, just as when the store is gone.
            if (!lane || !open) return std::nullopt;
            return LanedStore(*open, *lane);
        };
        providers.keepsAll = [] { return AppSettings::shared().boolValue(QStringLiteral("emailKeepAll")); };
        providers.custodyKey = []() -> std::shared_ptr<const SymmetricKey> {
            std::lock_guard lock(shown().mutex);
            return shown().custodyKey;
        };
        providers.printPDF = [](const std::string& html) { return shown().printer->render(html); };
        providers.libraryFolder = libraryFolder;
        return new IntakeLog(std::move(providers));
    }();
    return *log;
}

IntakeLog::Send intakePageImport(std::shared_ptr<ImportStore> store, std::filesystem::path libraryFolder,
                                 std::function<void()> imported) {
    // The closure owns the store, unlike the weak pointer above, so the store lives at least as
    // long as the callback.
    return [store = std::move(store), folder = std::move(libraryFolder),
            imported = std::move(imported)](const IntakeLog::Files& files) {
        try {
            onLane(currentIntakeLane() ? *currentIntakeLane() : StoreLane{}, *store,
                   [&](ImportStore& open) { ImportIntake::intake(files, open, "drop"); });
        } catch (const std::exception&) {
            // A library that closed meanwhile takes nothing; the staged files go either way.
        }
        discardStagedFiles(files, folder);
        // Given qApp as context, Qt runs the callback on the application object's thread, queued
        // when this is another thread. It comes after the staged files are discarded.
        if (imported) QMetaObject::invokeMethod(qApp, imported);
    };
}

} // namespace qor
