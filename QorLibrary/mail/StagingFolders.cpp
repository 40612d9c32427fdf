/*
 * Keeps files that came from outside in batch folders below two staging roots and removes them
 * again. Attachments get a cleaned, unique name and are written through a partial file into a new
 * batch; after a failure the whole batch goes. Discarding takes files back out one by one, but
 * only below a staging root. prepareStagingFolders has to run before anything is staged for its
 * library folder, since its first call empties both roots.
 */
#include "mail/StagingFolders.h"

#include "mail/MailText.h"

#include <intake/ImportIntake.h>
#include <intake/ImportPreparation.h>
#include <opening/Library.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

namespace qor {
namespace fs = std::filesystem;
namespace {

// Takes the reason from errno, so callers that clean up first save errno and put it back before
// the call.
[[noreturn]] void fail(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// A temporary file in the batch folder moved into place.
void writeAtomically(const fs::path& file, std::string_view data) {
    // The partial file lies in the same folder, so the rename stays within one file system and
    // replaces the name in one step. Under the final name there is never a half-written file.
    const fs::path partial = file.parent_path() / ("." + file.filename().string() + ".partial");
    const int descriptor = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) fail("can't write the staged file", partial);
    for (std::size_t written = 0; written < data.size();) {
        const ssize_t n = ::write(descriptor, data.data() + written, data.size() - written);
        // A signal can interrupt a write before any byte went out; the same piece is then tried
        // again. A short write just moves `written` on.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int why = errno;
            ::close(descriptor);
            ::unlink(partial.c_str());
            errno = why;
            fail("can't write the staged file", partial);
        }
        written += static_cast<std::size_t>(n);
    }
    // close can report a write error that came late, so the file is renamed only after it
    // succeeds.
    if (::close(descriptor) != 0 || ::rename(partial.c_str(), file.c_str()) != 0) {
        const int why = errno;
        ::unlink(partial.c_str());
        errno = why;
        fail("can't put the staged file in place", file);
    }
}

// Resolves links and ".." as far as the path exists, so two spellings of one folder compare equal.
// The closing "/" makes a prefix test stop at whole folder names: "/x/Email Intake 2/" doesn't
// start with "/x/Email Intake/".
std::string resolvedFolder(const fs::path& folder) {
    std::error_code error;
    std::string text = fs::weakly_canonical(folder, error).string();
    if (error) text = folder.lexically_normal().string();
    if (!text.ends_with('/')) text += '/';
    return text;
}

} // namespace

std::vector<fs::path> stagingRoots(const fs::path& libraryFolder) {
    const fs::path base = Library::temporaryFolder(libraryFolder);
    // The order matters: stagingFolder takes the first entry and browserDownloadsFolder the
    // second.
    return {base / "Email Intake", base / "Browser Downloads"};
}

const std::vector<fs::path>& stagingRoots() {
    static const std::vector<fs::path> roots = stagingRoots(Library::defaultFolder());
    return roots;
}

fs::path stagingFolder() {
    Library::makePrivateFolder(stagingRoots()[0]);
    return stagingRoots()[0];
}

fs::path browserDownloadsFolder() {
    Library::makePrivateFolder(stagingRoots()[1]);
    return stagingRoots()[1];
}

std::string withoutControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    MailText::forEachChar(text, [&](char32_t c, std::size_t start, std::size_t end) {
        // Copies the original bytes of each character it keeps, so malformed bytes pass through
        // unchanged.
        if (u_charType(static_cast<UChar32>(c)) != U_CONTROL_CHAR) out.append(text.substr(start, end - start));
    });
    return out;
}

std::string utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without ICU's break data the cut falls between code points instead: it steps back while the
    // byte at the cut continues a character. Reading text[cut] is in range because the text is
    // longer than maxBytes.
    if (U_FAILURE(status)) {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        return std::string(text.substr(0, cut));
    }
    characters->setText(utext.get(), status);
    std::size_t kept = 0;
    // The boundaries are byte offsets, because the iterator runs over the UTF-8 text itself. For
    // "aé" and a limit of 2 they are 1 and 3, so only "a" is kept. A first cluster longer than the
    // limit gives an empty string.
    for (int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE; boundary = characters->next()) {
        if (static_cast<std::size_t>(boundary) > maxBytes) break;
        kept = static_cast<std::size_t>(boundary);
    }
    return std::string(text.substr(0, kept));
}

// The steps build on each other: control characters go first, separators become dashes, then white
// space and leading dots are trimmed, and only then is ".pdf" taken off and the length cut. The
// name is recorded in `taken`, so one set has to serve the whole batch.
std::string attachmentFileName(std::string_view proposed, std::set<std::string>& taken) {
    std::string name = withoutControlCharacters(proposed);
    for (char& c : name)
        if (c == '/' || c == ':') c = '-';
    // From here on a view into `name`, which must not change any more.
    std::string_view trimmed = name;
    const auto white = [](std::string_view text, bool fromEnd) {
        if (text.empty()) return false;
        if (!fromEnd) {
            std::size_t at = 0;
            return MailText::isWhite(MailText::decodeAt(text, at));
        }
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        return MailText::isWhite(MailText::decodeAt(text, start));
    };
    while (white(trimmed, false)) {
        std::size_t at = 0;
        MailText::decodeAt(trimmed, at);
        trimmed.remove_prefix(at);
    }
    while (white(trimmed, true)) {
        std::size_t start = trimmed.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(trimmed[start]) & 0xC0) == 0x80) --start;
        trimmed = trimmed.substr(0, start);
    }
    while (trimmed.starts_with('.')) trimmed.remove_prefix(1);
    // asciiLower keeps the length, so the four bytes found in the copy are the same four here.
    if (MailText::asciiLower(trimmed).ends_with(".pdf")) trimmed.remove_suffix(4);
    // The limit leaves room for a number and ".pdf", and for the dot and ".partial" that
    // writeAtomically puts around the name.
    std::string base = utf8Prefix(trimmed, 180);
    // Blanks left between dots would make a name of nothing but a blank.
    const bool onlyDotsAndBlanks = std::all_of(base.begin(), base.end(), [](char c) { return c == '.' || c == ' '; });
    // Also reached with an empty name, for which the test above holds as well. ". .pdf" loses its
    // leading dot and its ending, and the blank that is left becomes "attachment".
    if (onlyDotsAndBlanks) base = "attachment";
    std::string candidate = base + ".pdf";
    // "Invoice.PDF" is given out as "Invoice.pdf"; a later "invoice.pdf" finds that name taken in
    // lower case and becomes "invoice 2.pdf".
    for (int number = 2; taken.contains(MailText::lower(candidate)); ++number)
        candidate = base + " " + std::to_string(number) + ".pdf";
    taken.insert(MailText::lower(candidate));
    return candidate;
}

std::vector<fs::path> stageAttachments(const std::vector<IntakeAttachment>& attachments, const fs::path& root) {
    if (attachments.empty()) return {};
    // Made outside the try block: when this throws there is no batch to remove yet.
    const fs::path batch = ImportPreparation::newStagingFolder(root);
    std::set<std::string> taken;
    std::vector<fs::path> files;
    try {
        for (const IntakeAttachment& attachment : attachments) {
            const fs::path file = batch / attachmentFileName(attachment.filename, taken);
            writeAtomically(file, attachment.data);
            files.push_back(file);
        }
    } catch (...) {
        // Half an e-mail's files would be filed as if they were all of it.
        std::error_code ignored;
        // The error code form keeps a failed cleanup from taking the place of the exception that
        // is passed on.
        fs::remove_all(batch, ignored);
        throw;
    }
    return files;
}

void discardStagedFiles(const std::vector<fs::path>& files) { discardStagedFiles(files, Library::defaultFolder()); }

void discardStagedFiles(const std::vector<fs::path>& files, const fs::path& libraryFolder) {
    // Runs for all the files given, also for those that the check below leaves on disk.
    ImportIntake::forgetOrigins(files);
    std::vector<std::string> roots;
    for (const fs::path& root : stagingRoots(libraryFolder)) roots.push_back(resolvedFolder(root));
    for (const fs::path& file : files) {
        const std::string parent = resolvedFolder(file.parent_path());
        const bool staged = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
            // The parent has to lie strictly below a root. A file directly in "Email Intake" has
            // the root itself as its parent and stays, as does any file elsewhere.
            return parent.size() > root.size() && parent.starts_with(root);
        });
        if (!staged) continue;
        std::error_code ignored;
        fs::remove(file, ignored);
        // The batch folder goes with its last file; until then it stays for the others. If it
        // can't be read, it is left alone.
        if (fs::is_empty(file.parent_path(), ignored) && !ignored) fs::remove(file.parent_path(), ignored);
    }
}

void removeStagingFolders() { removeStagingFolders(Library::defaultFolder()); }

void removeStagingFolders(const fs::path& libraryFolder) {
    for (const fs::path& root : stagingRoots(libraryFolder)) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
}

void prepareStagingFolders(const std::function<void(std::function<void()>)>& atQuit) {
    prepareStagingFolders(Library::defaultFolder(), atQuit);
}

void prepareStagingFolders(const fs::path& libraryFolder, const std::function<void(std::function<void()>)>& atQuit) {
    // Remembers the folders already prepared, so a second call can't wipe batches that are waiting
    // in the running session. The set has no lock, hence the rule of the main thread.
    static std::set<fs::path> started;
    if (!started.insert(libraryFolder.lexically_normal()).second) return;
    removeStagingFolders(libraryFolder);
    // The folder is captured by value, as the reference may be gone by the time the application
    // quits.
    if (atQuit) atQuit([libraryFolder] { removeStagingFolders(libraryFolder); });
}

} // namespace qor
