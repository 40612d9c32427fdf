/*
 * Checks stored mailboxes for new mail and keeps the state that pages show. A check reserves its
 * mailbox, gets the account, then loops: it takes a batch, starts the following fetch on another
 * thread, files the batch and rereads the mailbox to see whether that early fetch still fits.
 * Filing reports counts and notes back through the model's own methods. One mutex guards the
 * shared state and is let go before the store, the keyring or a listener is called, because those
 * callbacks may come back for it.
 */
#include "imap/IntakeSourcesModel.h"

#include "base/PlainError.h"
#include "imap/IntakeIMAPError.h"
#include "imap/MailboxAccount.h"

#include <mail/MailBatchOutcome.h>

#include <store/ImportStore.h>
#include <store/records/MailStore.h>
#include <vault/MailPassword.h>

#include <functional>
#include <future>
#include <memory>
#include <stop_token>

namespace qor {

namespace {

const char* const stoppedNote = "Stopped; the rest waits for the next check";

// The batch as the outcome reads it; the messages' bytes stay where the client keeps them.
MailFetchedBatch outcomeBatch(const IntakeIMAPFetched& fetched) {
    // Use the batch only while `fetched` is alive, since the message bytes are not its own.
    MailFetchedBatch batch{fetched.uidValidity, fetched.after, {}, fetched.more, std::nullopt};
    batch.messages.reserve(fetched.messages.size());
    for (const IntakeIMAPFetched::Message& message : fetched.messages)
        batch.messages.push_back({message.uid, message.data});
    if (fetched.refused) batch.refused = MailFetchedBatch::Refused{fetched.refused->uid, fetched.refused->reason};
    return batch;
}

// The fetch of the next batch, running while the one before it is filed; a fetch that is dropped
// is stopped and waited for.
class FetchAhead {
public:
    using Fetch = std::function<std::optional<IntakeIMAPFetched>(const MailSource&, std::stop_token)>;

    // A stop of the check is passed on to `stop_`, which the destructor can also trigger alone,
    // without ending the check. If the check was stopped already, the callback runs right here,
    // before the fetch starts.
    FetchAhead(MailSource from, const std::stop_token& check, const Fetch& fetch)
        : from_(std::move(from)), forward_(check, [this] { stop_.request_stop(); }),
          fetched_(std::async(std::launch::async, fetch, from_, stop_.get_token())) {}
    // `forward_` holds `this`, so the object must stay at one address.
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;
    ~FetchAhead() {
        // The fetch uses objects of the check that owns this one, so its thread must have ended
        // before they go. After take the future is no longer valid and there is nothing to wait
        // for.
        stop_.request_stop();
        if (fetched_.valid()) fetched_.wait();
    }

    // Whether the mailbox, as the filing left it, reads on from where this fetch began.
    bool startsAt(const MailSource& stored) const {
        // All three values decide what a fetch reads; if one differs, the early batch could skip
        // or repeat mail.
        return stored.uidValidity == from_.uidValidity && stored.lastUID == from_.lastUID &&
               stored.since == from_.since;
    }
    // Waits for the fetch and throws what it threw. The future gives its result once, so call this
    // once.
    std::optional<IntakeIMAPFetched> take() { return fetched_.get(); }

private:
    // The order of these members matters: `forward_` and `fetched_` are built from the two above
    // them and are destroyed before them.
    MailSource from_;
    std::stop_source stop_;
    std::stop_callback<std::function<void()>> forward_;
    std::future<std::optional<IntakeIMAPFetched>> fetched_;
};

// The callbacks keep a reference to the model, so the result must not outlive it.
MailBatchModel outcomeModel(IntakeSourcesModel& model, IntakeLog& log) {
    return {log, model.store(), [&model](std::int64_t id) { return model.taken(id); },
            [&model](std::int64_t id, std::int64_t count) { model.addTaken(id, count); },
            [&model](std::int64_t id, std::optional<std::string> note) { model.setNote(id, std::move(note)); }};
}

} // namespace

// The log is held by reference in both callbacks and must outlive the model that gets these
// providers.
IntakeSourcesModel::Providers IntakeSourcesModel::filing(LanedStore store, IntakeLog& log,
                                                         std::function<bool()> isLibraryOpen,
                                                         IntakeIMAPSessionOptions session) {
    return {std::move(store), std::move(isLibraryOpen),
            [&log](IntakeSourcesModel& model, const IntakeIMAPFetched& fetched, const MailSource& source,
                   const ImportFiles& importFiles) {
                MailBatchModel outcome = outcomeModel(model, log);
                return takeMailBatch(outcome, outcomeBatch(fetched), source, importFiles);
            },
            [&log](IntakeSourcesModel& model, const MailSource& source, const std::string& error) {
                MailBatchModel outcome = outcomeModel(model, log);
                recordMailFailure(outcome, source, error);
            },
            std::move(session)};
}

IntakeSourcesModel::IntakeSourcesModel(Providers providers) : providers_(std::move(providers)) {}

void IntakeSourcesModel::reload() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Two overlapping loads get numbers 1 and 2. If load 1 finishes last, it finds `loads_` at
        // 2 and leaves the newer list in place.
        generation = ++loads_;
    }
    LoadState loaded = Loading{};
    try {
        loaded = providers_.store([](ImportStore& store) { return store.mail().mailSources(); });
    } catch (const std::exception& error) {
        loaded = Failed{PlainError::report(error, "Couldn't read the mailboxes.")};
    }
    {
        std::lock_guard lock(mutex_);
        if (generation != loads_) return;
        sources_ = std::move(loaded);
    }
    notify();
}

void IntakeSourcesModel::add(const IntakeIMAPAccount& account, const std::optional<std::string>& since,
                             std::stop_token stop) {
    // The row comes first because the keyring entry is stored under its id.
    const std::int64_t id = providers_.store([&](ImportStore& store) {
        return store.mail().addMailSource(account.host, account.port, account.username, account.mailbox, since);
    });
    try {
        MailPassword::store(account.password, id, account.username, account.host, stop);
        // Stopped once the keyring had answered: the person cancelled, so nothing of it stays.
        if (stop.stop_requested()) {
            MailPassword::remove(id, account.username, account.host);
            throw VaultKeyError("Saving the mail password was cancelled.");
        }
    } catch (...) {
        try {
            // Without its secret the row couldn't be checked, so it is taken back.
            providers_.store([&](ImportStore& store) { store.mail().deleteMailSource(id); });
        } catch (const std::exception&) {
            // The keyring's error is the one to tell.
        }
        // The inner handler has ended by now, so this rethrows the first error, not one from
        // deleting the row.
        throw;
    }
    reload();
}

void IntakeSourcesModel::remove(const MailSource& source) {
    // This only asks and doesn't wait. A check still running ends by itself when it rereads the
    // mailbox and finds no row.
    stop(source.id);
    try {
        // If deleting the row throws, the secret and the note are left alone, so the mailbox can
        // still be checked.
        providers_.store([&](ImportStore& store) { store.mail().deleteMailSource(source.id); });
        MailPassword::remove(source.id, source.username, source.host);
        {
            std::lock_guard lock(mutex_);
            notes_.erase(source.id);
            problem_.reset();
        }
    } catch (const std::exception& error) {
        const std::string text = PlainError::report(error, "Couldn't delete the mailbox.");
        std::lock_guard lock(mutex_);
        // Stays until a later removal succeeds and resets it.
        problem_ = text;
    }
    notify();
    reload();
}

void IntakeSourcesModel::stop(std::int64_t sourceID) {
    std::lock_guard lock(mutex_);
    // Copies of a stop_source share one state, so this reaches the source held by the running
    // check. A mailbox with no running check is passed over.
    if (const auto running = running_.find(sourceID); running != running_.end()) running->second.request_stop();
}

void IntakeSourcesModel::checkAll(const ImportFiles& importFiles, std::stop_token stop) {
    // Only ids are kept: a check can take long, and a mailbox may be edited or deleted before its
    // turn.
    std::vector<std::int64_t> ids;
    try {
        for (const MailSource& source : providers_.store([](ImportStore& store) { return store.mail().mailSources(); }))
            ids.push_back(source.id);
    } catch (const std::exception&) {
        return;
    }
    for (const std::int64_t id : ids) {
        if (stop.stop_requested()) return;
        std::optional<MailSource> source;
        try {
            source = storedSource(id);
        } catch (const std::exception&) {
            // A mailbox that can't be read now is skipped; the others still get their turn.
            continue;
        }
        if (source) check(*source, importFiles, stop);
    }
}

// Reads the whole list and picks one row; nullopt means the mailbox has been deleted.
std::optional<MailSource> IntakeSourcesModel::storedSource(std::int64_t sourceID) {
    for (MailSource& source : providers_.store([](ImportStore& store) { return store.mail().mailSources(); }))
        if (source.id == sourceID) return std::move(source);
    return std::nullopt;
}

void IntakeSourcesModel::check(const MailSource& source, const ImportFiles& importFiles, std::stop_token stop) {
    if (!providers_.isLibraryOpen()) return;
    std::stop_source own;
    {
        std::lock_guard lock(mutex_);
        // Two checks of one mailbox would file the same mail, so the second returns without a
        // word. From here on the function must reach the erasures at its end, or the mailbox would
        // stay busy.
        if (!checking_.insert(source.id).second) return;
        running_[source.id] = own;
    }
    notify();
    // A stop of the caller and a stop of this mailbox both end the check.
    const std::stop_callback forward(stop, [&own] { own.request_stop(); });
    const std::stop_token stopping = own.get_token();
    try {
        // Made once and used for each batch, so the keyring and a token request are waited for
        // once per check.
        const IntakeIMAPAccount account = mailboxAccount(source, providers_.session.microsoft, stopping);
        {
            std::lock_guard lock(mutex_);
            // addTaken counts only while this entry exists.
            taken_[source.id] = 0;
        }
        notify();
        // Declared after `account`, which the early fetch refers to, so on leaving the block it is
        // destroyed first and its thread ends while the account still exists.
        std::unique_ptr<FetchAhead> ahead;
        for (int batch = 0; batch < batchesPerCheck && !stopping.stop_requested(); ++batch) {
            // Filing the last batch may have moved the stored position, so it is read again each
            // time round.
            const std::optional<MailSource> fresh = storedSource(source.id);
            if (!fresh) break;
            // Say the last batch ended at UID 150 and the early fetch began there. If the mailbox
            // now stands at 150, that fetch is used; if filing stopped at 120, it is dropped and a
            // new one starts from 120.
            const bool readAhead = ahead && ahead->startsAt(*fresh);
            std::optional<IntakeIMAPFetched> fetched;
            if (readAhead) fetched = ahead->take();
            // Stops and waits for an early fetch that doesn't fit, before another session is
            // opened for the mailbox.
            ahead.reset();
            if (!readAhead) fetched = fetchNewMail(*fresh, account, stopping);
            // None means the library closed during the fetch.
            if (!fetched) break;
            // The next batch comes over the network while this one is filed.
            if (fetched->more && !fetched->refused && batch + 1 < batchesPerCheck) {
                // A guess that the whole batch will be filed; startsAt tests it on the next round.
                // No fetch starts ahead of a refused message or on the last round (`batch` 19 of 0
                // to 19), where its result would have no use.
                MailSource next = *fresh;
                next.uidValidity = fetched->uidValidity;
                next.lastUID = fetched->lastUID(std::ssize(fetched->messages), true);
                ahead = std::make_unique<FetchAhead>(
                    std::move(next), stopping, [this, &account](const MailSource& from, std::stop_token aheadStop) {
                        return fetchNewMail(from, account, std::move(aheadStop));
                    });
            }
            const bool readOn = providers_.takeBatch(*this, *fetched, *fresh, importFiles);
            // An empty batch with nothing refused can't move the position on, so reading again
            // would bring the same answer.
            if (!readOn || (fetched->messages.empty() && !fetched->refused)) break;
        }
    } catch (...) {
        // The early fetch has ended by now, as unwinding destroyed `ahead`.
        failed(source, std::current_exception(), stopping.stop_requested());
    }
    {
        std::lock_guard lock(mutex_);
        // Erased under one lock, so no reader sees a mailbox that is free but still has a count or
        // a stop source.
        taken_.erase(source.id);
        checking_.erase(source.id);
        running_.erase(source.id);
    }
    notify();
    // Brings the list up to date with what the check stored.
    reload();
}

void IntakeSourcesModel::failed(const MailSource& source, const std::exception_ptr& error, bool stopped) {
    try {
        // Thrown again only to sort it by type.
        std::rethrow_exception(error);
    } catch (const IntakeIMAPCancelled&) {
        setNote(source.id, stoppedNote);
    } catch (const std::exception& failure) {
        // A stop can surface as some other error, such as a broken connection; it gets the stopped
        // note and isn't recorded as a failure.
        if (stopped) {
            setNote(source.id, stoppedNote);
            return;
        }
        providers_.recordFailure(*this, source, PlainError::report(failure, "Couldn't check the mailbox."));
    }
}

std::optional<IntakeIMAPFetched>
IntakeSourcesModel::fetchNewMail(const MailSource& source, const IntakeIMAPAccount& account, std::stop_token stop) {
    // A copy, so the stop belongs to this session alone and the shared options stay as they are.
    IntakeIMAPSessionOptions options = providers_.session;
    options.stop = std::move(stop);
    const std::unique_ptr<IntakeIMAPConnection> connection = IntakeIMAPConnection::connect(account, options);
    std::optional<IntakeIMAPFetched> fetched;
    try {
        connection->login(account);
        const std::int64_t validity = connection->examine(account);
        // UIDs hold only under the UIDVALIDITY they were read with. With 7 and UID 150 stored, a
        // server that now reports 8 is read from 0 again.
        const std::int64_t after = source.uidValidity == validity ? source.lastUID : 0;
        fetched = connection->fetch(validity, after, source.since, std::nullopt);
    } catch (...) {
        // A failed session is logged out too, before its error goes on.
        connection->logout();
        throw;
    }
    connection->logout();
    if (!providers_.isLibraryOpen()) return std::nullopt;
    return fetched;
}

// Shares `checking_` with check, so each keeps the other out. No stop source is set, so stop has
// no effect on claimed work.
bool IntakeSourcesModel::claim(std::int64_t sourceID) {
    {
        std::lock_guard lock(mutex_);
        if (!checking_.insert(sourceID).second) return false;
    }
    notify();
    return true;
}

// Call this only after a claim that returned true; otherwise it would free a mailbox that a check
// still holds.
void IntakeSourcesModel::release(std::int64_t sourceID) {
    {
        std::lock_guard lock(mutex_);
        checking_.erase(sourceID);
    }
    notify();
}

std::string IntakeSourcesModel::progressNote(std::int64_t sourceID) const {
    // Before the account is ready there is no count, and it reads as 0.
    const std::int64_t count = taken(sourceID).value_or(0);
    if (count == 0) return "Checking…";
    if (count == 1) return "Checking… 1 email so far";
    return "Checking… " + std::to_string(count) + " emails so far";
}

IntakeSourcesModel::LoadState IntakeSourcesModel::sources() const {
    std::lock_guard lock(mutex_);
    // The getters return copies, since a reference would be read after the lock is gone.
    return sources_;
}

std::set<std::int64_t> IntakeSourcesModel::checking() const {
    std::lock_guard lock(mutex_);
    return checking_;
}

std::map<std::int64_t, std::string> IntakeSourcesModel::notes() const {
    std::lock_guard lock(mutex_);
    return notes_;
}

std::optional<std::string> IntakeSourcesModel::problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

std::optional<std::int64_t> IntakeSourcesModel::taken(std::int64_t sourceID) const {
    std::lock_guard lock(mutex_);
    const auto found = taken_.find(sourceID);
    if (found == taken_.end()) return std::nullopt;
    return found->second;
}

void IntakeSourcesModel::addTaken(std::int64_t sourceID, std::int64_t count) {
    {
        std::lock_guard lock(mutex_);
        const auto found = taken_.find(sourceID);
        // No entry means no check is counting, so the number is dropped and nobody is notified.
        if (found == taken_.end()) return;
        found->second += count;
    }
    notify();
}

void IntakeSourcesModel::setNote(std::int64_t sourceID, std::optional<std::string> note) {
    {
        std::lock_guard lock(mutex_);
        if (note)
            notes_[sourceID] = std::move(*note);
        else
            notes_.erase(sourceID);
    }
    notify();
}

void IntakeSourcesModel::setChanged(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    changed_ = std::move(changed);
}

std::uint64_t IntakeSourcesModel::listen(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    // Numbers start at 1 and aren't used again after forget.
    listeners_.emplace(++nextListener_, std::move(changed));
    return nextListener_;
}

void IntakeSourcesModel::forget(std::uint64_t listener) {
    std::lock_guard lock(mutex_);
    // A notify already running on another thread works from its own copies, so the listener may be
    // heard once more after this returns.
    listeners_.erase(listener);
}

void IntakeSourcesModel::notify() const {
    // Copied under the lock and called without it: listeners read the model through getters that
    // take the same mutex, which can't be locked twice by one thread.
    std::vector<std::function<void()>> heard;
    {
        std::lock_guard lock(mutex_);
        if (changed_) heard.push_back(changed_);
        for (const auto& [number, listener] : listeners_) heard.push_back(listener);
    }
    for (const auto& changed : heard) changed();
}

} // namespace qor
