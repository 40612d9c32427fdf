#pragma once

// Files from outside the library wait in two staging folders until the intake has sealed them,
// each batch in a folder of its own, and go afterwards. Both folders lie in this user's private
// folder beside the library (on its filesystem, mode 0700), never in the shared temporary folder,
// and are emptied at start, at quit and when the library locks or a restore begins.

#include "mail/IntakeEmail.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// "Email Intake", then "Browser Downloads"; made once per process, nothing created on disk. The
// calls without a library folder take the default one's (Library::defaultFolder()); a session
// opened on another folder passes its own.
const std::vector<std::filesystem::path>& stagingRoots();
std::vector<std::filesystem::path> stagingRoots(const std::filesystem::path& libraryFolder);
// The intake staging folder, created when missing; throws std::filesystem::filesystem_error.
std::filesystem::path stagingFolder();
// The download staging folder, created when missing; throws std::filesystem::filesystem_error.
std::filesystem::path browserDownloadsFolder();

// Writes the attachments' data into a new batch folder of the root and returns their files in
// order; throws at the first failure, after removing the batch folder with what was written.
std::vector<std::filesystem::path> stageAttachments(const std::vector<IntakeAttachment>& attachments,
                                                    const std::filesystem::path& root);
// The file name for a staged PDF: safe for the file system, at most 180 bytes before ".pdf",
// numbered where the batch already gave out the same name in another case. `taken` holds the
// lower-cased names given out so far.
std::string attachmentFileName(std::string_view proposed, std::set<std::string>& taken);
std::string withoutControlCharacters(std::string_view text);
// The longest prefix of whole characters (grapheme clusters) that takes at most maxBytes bytes.
std::string utf8Prefix(std::string_view text, std::size_t maxBytes);

// Removes the files that lie in batch folders below a staging root, with their folders once empty,
// after the intake has taken them; anything else stays. Never fails.
void discardStagedFiles(const std::vector<std::filesystem::path>& files);
void discardStagedFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& libraryFolder);
// Removes both roots with everything in them. Never fails.
void removeStagingFolders();
void removeStagingFolders(const std::filesystem::path& libraryFolder);
// Once per process and library folder, on the main thread: removes both roots, and hands
// `atQuit` the removal to run when the application quits.
void prepareStagingFolders(const std::function<void(std::function<void()>)>& atQuit);
void prepareStagingFolders(const std::filesystem::path& libraryFolder,
                           const std::function<void(std::function<void()>)>& atQuit);

} // namespace qor
