#pragma once

// The intake log the e-mail intake page files through, made at first use: e-mails are printed by
// the mail printer, and the log reaches the library last shown on the page through the lane of
// the work that runs it (IntakeLaneScope), never from the GUI thread.

#include <mail/MailIntakeLog.h>
#include <vault/SymmetricKey.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace qor {

class ImportStore;

// The log, now filing into `store` (in the library folder given) with its custody key.
IntakeLog& intakePageLog(const std::shared_ptr<ImportStore>& store, const std::filesystem::path& libraryFolder,
                         std::shared_ptr<const SymmetricKey> custodyKey);

// The page's import of a batch's staged files: sealed into the store through the running work's
// lane, then removed from staging; `imported` hears it on the GUI thread.
IntakeLog::Send intakePageImport(std::shared_ptr<ImportStore> store, std::filesystem::path libraryFolder,
                                 std::function<void()> imported);

} // namespace qor
