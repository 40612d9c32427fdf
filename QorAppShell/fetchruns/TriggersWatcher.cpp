/*
 * Turns the fate of fetched downloads into notices by asking the library again and again. The
 * entries live in TriggersWatch, keyed by SHA-256, while this class owns the timer: a new entry or
 * resume() starts the loop, check() looks all entries up in one task, and next() arms the timer
 * again or, with nothing pending, ends the loop. The watching flag tells others whether the loop
 * goes on.
 */
#include "fetchruns/TriggersWatcher.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "fetchruns/TriggersNotices.h"
#include "fetchruns/TriggersUndo.h"
#include "webagent/TriggersWatch.h"

#include <base/StoreTime.h>
#include <store/ImportStore.h>
#include <store/core/ImportStatus.h>
#include <store/records/TriggerSiteStore.h>

#include <map>
#include <optional>

namespace qor {

namespace {

using Found = std::map<std::string, std::optional<ImportStatus>>;

} // namespace

TriggersWatcher& TriggersWatcher::shared() {
    static TriggersWatcher* watcher =
        new TriggersWatcher(AppTasks::shared(), TriggersNotices::shared(), TriggersUndo::shared());
    return *watcher;
}

TriggersWatcher::TriggersWatcher(AppTasks& tasks, TriggersNotices& notices, TriggersUndo& undo, QObject* parent)
    : QObject(parent), clock(secondsSince1970), libraryOpen([] {
          const auto state = LibraryLock::shared().state();
          return state == LibraryLock::State::unlocked || state == LibraryLock::State::veiled;
      }),
      tasks_(tasks), notices_(notices), undo_(undo) {
    // Single shot, so the pause runs from the end of a check: a slow library stretches the
    // interval and checks don't pile up.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TriggersWatcher::check);
    connect(&TriggersWatch::shared(), &TriggersWatch::pendingChanged, this, [this] {
        if (!TriggersWatch::shared().pending.empty()) startLoop();
    });
}

void TriggersWatcher::startLoop() {
    auto& watch = TriggersWatch::shared();
    // A loop under way isn't restarted, since starting an active timer anew would put the next
    // check off by a full pause with each new download.
    if (checking_ || timer_.isActive()) {
        watch.watching = true;
        return;
    }
    watch.watching = true;
    timer_.start(pause);
}

void TriggersWatcher::next() {
    auto& watch = TriggersWatch::shared();
    if (watch.pending.empty()) {
        watch.watching = false;
        return;
    }
    timer_.start(pause);
}

void TriggersWatcher::resume() {
    // Nothing happens here when nothing is queued.
    undo_.undo(undo_.queued);
    tasks_.library(
        this, [](ImportStore& store) { return store.triggers().triggerDownloads(); },
        [this](const Outcome<std::vector<TriggerDownload>>& outcome) {
            if (!outcome.ok() || outcome.value().empty()) return;
            auto& watch = TriggersWatch::shared();
            // Keyed by checksum, so a download that is already pending is overwritten and not
            // watched twice.
            for (const TriggerDownload& download : outcome.value())
                watch.pending[download.sha256] = {download.name, download.site, download.at};
            startLoop();
        });
}

void TriggersWatcher::check() {
    auto& watch = TriggersWatch::shared();
    // With a closed library the look is skipped but the loop stays alive, and the entries are kept
    // for a later round.
    if (!libraryOpen() || checking_) return next();
    std::vector<std::string> checksums;
    for (const auto& [sha256, pending] : watch.pending) checksums.push_back(sha256);
    checking_ = true;
    auto* request = new QObject(this);
    tasks_.library(
        request,
        [checksums](ImportStore& store) {
            Found found;
            for (const std::string& sha256 : checksums) {
                // One lookup that throws must not cost the others their answer; it counts as a
                // document the library doesn't know.
                try {
                    const auto document = store.triggers().documentStatus(sha256);
                    found[sha256] = document ? std::optional(document->second) : std::nullopt;
                } catch (const std::exception&) {
                    found[sha256] = std::nullopt;
                }
            }
            return found;
        },
        [this, request](const Outcome<Found>& outcome) {
            request->deleteLater();
            checking_ = false;
            auto& pending = TriggersWatch::shared().pending;
            const double now = clock();
            // A failed task is walked as an empty result, so the entries stay and the next check
            // tries again. The walk is over the result, which leaves the loop free to erase from
            // pending.
            for (const auto& [sha256, status] : outcome.ok() ? outcome.value() : Found{}) {
                const auto entry = pending.find(sha256);
                // The entry may have gone while the task ran.
                if (entry == pending.end()) continue;
                const QString name = QString::fromStdString(entry->second.name);
                const QString from = QStringLiteral("From ") + QString::fromStdString(entry->second.site);
                // An unknown document equals neither status and falls through to the age test. A
                // document with any other status matches no branch and stays pending, however old
                // it is.
                if (status == ImportStatus::saved) {
                    notices_.notify(QStringLiteral("Saved: ") + name,
                                    from + QStringLiteral(", read and saved in your library."));
                    pending.erase(entry);
                } else if (status == ImportStatus::failed) {
                    notices_.notify(QStringLiteral("Couldn't read ") + name,
                                    from + QStringLiteral(". The Import page has the reason."));
                    pending.erase(entry);
                } else if (!status && now - entry->second.added > forgetAfter) {
                    // Dropped without a notice: an entry added at 1000 is still kept at 4600,
                    // exactly 3600 seconds later, and goes at 4605.
                    pending.erase(entry);
                }
            }
            // While entries remain, this signal reaches startLoop() through the constructor's
            // connection and arms the timer; next() then restarts it with the same pause, or ends
            // the loop when nothing is left.
            emit TriggersWatch::shared().pendingChanged();
            emit checked();
            next();
        });
}

} // namespace qor

#include "moc_TriggersWatcher.cpp"
