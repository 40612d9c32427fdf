/*
 * Takes batches of mail sources through reading, screening and filing, and keeps a list of the
 * outcomes, newest first. handle() runs a batch and importHeld() later files a message that
 * screening had set aside. The mutex guards the shared state, but the slow work and the change
 * callback run without it. Both methods therefore note the generation at the start and compare it
 * afterwards: clear() raises it, and a run that finds it changed discards its staged files.
 */
#include "mail/IntakeLog.h"

#include "mail/IntakeMIME.h"
#include "mail/StagingFolders.h"

#include <intake/ImportPreparation.h>
#include <intake/MailAttachments.h>
#include <intake/OutsideFile.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/records/MailStore.h>
#include <store/documents/CopyStore.h>

namespace qor {
namespace fs = std::filesystem;
namespace {

// A whole e-mail file, or none when it can't be read or is larger than any message the intake takes.
std::optional<std::string> readEmailFile(const fs::path& location) {
    try {
        const UniqueFd in = OutsideFile::open(location);
        const std::uintmax_t size = OutsideFile::size(in, location);
        // The size is checked before the read, so an oversized file is never loaded into memory.
        if (size > MailAttachments::maxMessageBytes) return std::nullopt;
        return OutsideFile::read(in, location, std::size_t(size));
    } catch (const OutsideFile::NotAFile&) {
        return std::nullopt;
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

} // namespace

IntakeLog::IntakeLog(Providers providers) : providers_(std::move(providers)) {}

// Gives nothing both when no provider is set and when the provider has no store, so callers test
// the result before using it.
std::optional<LanedStore> IntakeLog::library() const {
    return providers_.library ? providers_.library() : std::nullopt;
}

std::uint64_t IntakeLog::generation() const {
    const std::lock_guard lock(mutex_);
    return generation_;
}

fs::path IntakeLog::stagingRoot() const {
    const fs::path root = stagingRoots(providers_.libraryFolder)[0];
    Library::makePrivateFolder(root);
    return root;
}

// The callback is copied under the lock and called after it is released, so it may call emails()
// or progress(), which take the same lock. Methods here let go of the lock before they call
// notify().
void IntakeLog::notify() const {
    std::function<void()> changed;
    {
        const std::lock_guard lock(mutex_);
        changed = changed_;
    }
    if (changed) changed();
}

void IntakeLog::setChanged(std::function<void()> changed) {
    const std::lock_guard lock(mutex_);
    changed_ = std::move(changed);
}

// Returns a copy, which stays valid while a running batch changes the list.
std::vector<IntakeProcessed> IntakeLog::emails() const {
    const std::lock_guard lock(mutex_);
    return emails_;
}

bool IntakeLog::working() const {
    const std::lock_guard lock(mutex_);
    return working_;
}

// The index of the source being worked on and the size of the batch, so the first of three shows
// as 0 and 3. importHeld() doesn't set it, so it can be empty while working() is true.
std::optional<std::pair<std::size_t, std::size_t>> IntakeLog::progress() const {
    const std::lock_guard lock(mutex_);
    return progress_;
}

std::optional<IntakeRepeatFailure> IntakeLog::stuck(std::int64_t sourceID) const {
    const std::lock_guard lock(mutex_);
    const auto found = stuck_.find(sourceID);
    if (found == stuck_.end()) return std::nullopt;
    return found->second;
}

// An empty `failure` removes the record of the source. Unlike the methods that change the entries,
// this one doesn't notify.
void IntakeLog::setStuck(std::int64_t sourceID, std::optional<IntakeRepeatFailure> failure) {
    const std::lock_guard lock(mutex_);
    if (failure)
        stuck_[sourceID] = *failure;
    else
        stuck_.erase(sourceID);
}

void IntakeLog::clear() {
    {
        const std::lock_guard lock(mutex_);
        emails_.clear();
        stuck_.clear();
        // Tells a running handle() or importHeld() that its results are no longer wanted.
        ++generation_;
    }
    notify();
}

// Leaves the generation and the stuck sources alone, so a running batch goes on and adds its later
// entries to the emptied list.
void IntakeLog::clearEntries() {
    {
        const std::lock_guard lock(mutex_);
        emails_.clear();
    }
    notify();
}

void IntakeLog::append(IntakeProcessed entry) {
    {
        const std::lock_guard lock(mutex_);
        emails_.insert(emails_.begin(), std::move(entry));
        // The newest entry is at the front, so the cut drops the oldest.
        if (emails_.size() > maxEntries) emails_.resize(maxEntries);
    }
    notify();
}

void IntakeLog::finishBatch() {
    {
        const std::lock_guard lock(mutex_);
        working_ = false;
        printed_.clear();
        progress_.reset();
    }
    notify();
}

// A source is either a path, whose file is read first, or the message itself. An unreadable file
// comes back as a result with an error text and no email; exceptions from parsing or screening
// pass to the caller.
IntakeRead IntakeLog::readSource(const IntakeSource& source, const std::vector<MailRule>& rules, bool keepAll) const {
    std::optional<std::string> bytes;
    if (const auto* location = std::get_if<fs::path>(&source.value)) {
        bytes = readEmailFile(*location);
        if (!bytes)
            return {std::nullopt, "Couldn't read " + location->filename().string(), {IntakeVerdict::Nothing{}}, {}};
    }
    IntakeRead read;
    read.email = IntakeMIME::parse(bytes ? *bytes : std::get<std::string>(source.value));
    read.verdict = screenEmail(*read.email, rules, keepAll);
    read.links = billLinks(*read.email);
    return read;
}

IntakeLog::Files IntakeLog::apply(const IntakeVerdict& verdict, const IntakeEmail& email, IntakeProcessed& entry,
                                  std::vector<MailOrigin>& origins) {
    if (const auto* attachments = std::get_if<IntakeVerdict::Attachments>(&verdict.value)) {
        Files files = file(email, attachments->body, entry, origins);
        // The spam note is added behind the status of a successful filing; a failure keeps its own
        // status alone.
        if (attachments->spam && !entry.failed) entry.status += ". " + *attachments->spam;
        return files;
    }
    if (const auto* skipped = std::get_if<IntakeVerdict::Skipped>(&verdict.value)) {
        // The entry keeps the whole message, which is what importHeld() needs to file it later.
        entry.held = email;
        entry.status = skipped->reason;
        entry.skipped = true;
        return {};
    }
    if (std::holds_alternative<IntakeVerdict::Body>(verdict.value)) return file(email, true, entry, origins);
    entry.status = "No PDF attachments";
    entry.held = email;
    return {};
}

// Returns the index of the first source that failed, or nothing when none did. If sources 1 and 3
// of five fail, the result is 1 either way, but with `stopAtFailure` sources 2 to 4 aren't read.
std::optional<std::size_t> IntakeLog::handle(const std::vector<IntakeSource>& sources, bool stopAtFailure,
                                             const std::string& origin, const Send& send) {
    if (sources.empty()) return std::nullopt;
    const std::size_t count = sources.size();
    std::uint64_t started = 0;
    {
        const std::lock_guard lock(mutex_);
        working_ = true;
        progress_ = {0, count};
        started = generation_;
    }
    notify();
    // The destructor ends the batch on each way out below, early returns and exceptions included.
    // It is declared ahead of the batch's other objects and so runs after they are destroyed.
    struct Finish {
        IntakeLog& log;
        ~Finish() { log.finishBatch(); }
    } finish{*this};

    std::vector<MailRule> rules;
    if (const auto store = library()) {
        try {
            rules = (*store)([](ImportStore& s) { return s.mail().mailRules(); });
        } catch (const std::exception&) {
            // Screening goes on without the person's rules.
        }
    }
    const bool keepAll = providers_.keepsAll && providers_.keepsAll();

    Files taken;
    std::vector<MailOrigin> origins;
    std::optional<std::size_t> failure;
    // Deletes what the batch has staged so far and writes no origins. The result 0 is the same as
    // for a failure at the first source.
    const auto abandon = [&] {
        discardStagedFiles(taken, providers_.libraryFolder);
        return std::optional<std::size_t>(0);
    };
    for (std::size_t i = 0; i < count; ++i) {
        {
            const std::lock_guard lock(mutex_);
            progress_ = {i, count};
        }
        notify();
        IntakeRead read;
        try {
            read = readSource(sources[i], rules, keepAll);
        } catch (const std::exception&) {
            // Without an error text, the entry below gets the general "Couldn't read this file".
            // One bad message doesn't end the batch by itself.
            read = {std::nullopt, std::nullopt, {IntakeVerdict::Nothing{}}, {}};
        }
        if (generation() != started) return abandon();

        IntakeProcessed entry;
        entry.id = ImportPreparation::newUUID();
        if (!read.email) {
            entry.subject = "(Unreadable email)";
            entry.status = read.error.value_or("Couldn't read this file");
            entry.failed = true;
            entry.origin = "eml";
        } else {
            const IntakeEmail& email = *read.email;
            entry.subject = email.subject && !email.subject->empty() ? *email.subject : "(No subject)";
            entry.from = email.from;
            entry.date = email.date;
            entry.links = std::move(read.links);
            entry.origin = origin;
            const Files files = apply(read.verdict, email, entry, origins);
            // The files join `taken` before the generation is compared, so abandon() also discards
            // those of the current message.
            taken.insert(taken.end(), files.begin(), files.end());
            if (generation() != started) return abandon();
        }
        // Read before the entry is moved into the list.
        const bool failed = entry.failed;
        append(std::move(entry));
        if (!failed) continue;
        if (!failure) failure = i;
        if (stopAtFailure) break;
    }
    // The origins of the whole batch in one transaction, before any of its files is taken in.
    writeOrigins(origins);
    // Files taken before a failure are still sent, also when the batch stopped early.
    if (!taken.empty() && send) send(taken);
    if (const auto store = library(); store && providers_.billLinkSites) providers_.billLinkSites(emails(), *store);
    return failure;
}

void IntakeLog::importHeld(const std::string& entryID, const Send& send) {
    IntakeProcessed copy;
    std::uint64_t started = 0;
    {
        const std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(emails_.begin(), emails_.end(), [&](const IntakeProcessed& e) { return e.id == entryID; });
        // Does nothing for an unknown entry, for one that holds no message, or while other work is
        // running.
        if (found == emails_.end() || !found->held || working_) return;
        working_ = true;
        started = generation_;
        copy = *found;
    }
    notify();
    // Copied out first, because the next line empties the entry's own copy. The changes are made
    // to `copy`, so the listed entry stays as it was if saving throws.
    const IntakeEmail email = *copy.held;
    copy.held.reset();
    copy.skipped = false;
    Files files;
    try {
        files = save(email, email.attachments.empty(), copy);
    } catch (...) {
        const std::lock_guard lock(mutex_);
        // Without this reset a failed save would leave the log marked as working, and later calls
        // would return at once.
        working_ = false;
        printed_.clear();
        throw;
    }
    bool current = false;
    {
        const std::lock_guard lock(mutex_);
        // The comparison and the update share one lock, so clear() can't come between them. The
        // entry is looked up again because the list may have changed meanwhile; if clearEntries()
        // removed it, the files are still sent.
        current = generation_ == started;
        if (current) {
            const auto found =
                std::find_if(emails_.begin(), emails_.end(), [&](const IntakeProcessed& e) { return e.id == entryID; });
            if (found != emails_.end()) *found = copy;
        }
    }
    if (!current) {
        discardStagedFiles(files, providers_.libraryFolder);
    } else {
        if (!files.empty() && send) send(files);
        if (const auto store = library(); store && providers_.billLinkSites) providers_.billLinkSites(emails(), *store);
    }
    {
        const std::lock_guard lock(mutex_);
        // Reset only after the files are sent, so a second importHeld() returns early until then.
        working_ = false;
        printed_.clear();
    }
    notify();
}

} // namespace qor
