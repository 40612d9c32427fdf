// The run loop: reading sweeps, the stages of one document, failures and the end-of-run notice.

#include "pipeline/Importer.h"

#include "pipeline/PageStage.h"
#include "pipeline/PeoplePass.h"
#include "pipeline/PictureStage.h"
#include "pipeline/SecondLookStage.h"
#include "base/StoreTime.h"

#include "reading/PageReadError.h"
#include "reading/PageTexts.h"
#include "base/PlainError.h"
#include "reading/ReadingLog.h"
#include "store/cards/CardStore.h"
#include "store/cards/PeopleStore.h"
#include "store/records/NotificationStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/PageStore.h"

#include <QorInference/ModelFiles.h>
#include <services/Inflected.h>
#include <platform/KeepAwake.h>
#include <services/UserFacingError.h>

#include <syslog.h>

#include <cstdio>

namespace qor {

namespace {

using Clock = std::chrono::steady_clock;

using ReadingLog::tenths;

void log(int priority, const std::string& text) { ReadingLog::write(priority, "import", text); }

// Takes its start from a steady clock, so a change of the system time during a long stage can't
// distort the seconds logged.
void logStage(std::int64_t documentID, const std::string& stage, Clock::time_point start) {
    log(LOG_NOTICE, "document " + std::to_string(documentID) + ": " + stage + " " + tenths(secondsSince(start)) + " s");
}

} // namespace

// Only stores what it is given. No thread exists until start(), which leaves the owner time to set
// launch and the two delays.
Importer::Importer(std::shared_ptr<ImportStore> store, Stages stages)
    : store_(std::move(store)), stages_(std::move(stages)) {}

// The run's body holds a plain pointer to this object, and under a launch its thread isn't run_,
// so joining run_ would not be enough: the wait is for running_ to clear. Never destroy the
// importer from a thread of its own run, which would then wait for itself.
Importer::~Importer() {
    cancel();
    waitUntilFinished();
}

bool Importer::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

// Turns false while the people pass runs, though isRunning() stays true. Both flags are read under
// one lock, so they belong to the same moment.
bool Importer::isReadingDocuments() const {
    std::lock_guard lock(mutex_);
    return running_ && !readingPeople_;
}

// The mutex is held until stop_ is stored, so a run that ends at once blocks at its first lock
// until start() is done. For the same reason a launch that ran the body on the calling thread
// would deadlock.
void Importer::start() {
    std::lock_guard lock(mutex_);
    if (running_) return;
    running_ = true;
    if (launch) {
        stop_ = launch([this](std::stop_token stop, StoreLane lane) { run(stop, std::move(lane)); });
        // A refused run never reaches the end of run(), where the flag is otherwise cleared. Left
        // set, it would turn every later start() away and block waitUntilFinished() for good.
        if (!stop_.stop_possible()) running_ = false;
        return;
    }
    // Joining with the mutex held can't deadlock: the old thread cleared running_ in its last
    // locked section and doesn't ask for the mutex again.
    if (run_.joinable()) run_.join(); // the last run has ended; its thread only remains
    run_ = std::jthread([this](std::stop_token stop) { run(stop, {}); });
    stop_ = run_.get_stop_source();
}

// The reason is cleared before the flag is set, so that a person's pause isn't taken for a wait
// for models, which would hold back the finished notice.
void Importer::setHeld(bool on) {
    held_->forModels = false;
    held_->on = on;
}

// Only asks and returns at once; call waitUntilFinished() to know the run is over. Without a run
// it does nothing.
void Importer::cancel() {
    std::lock_guard lock(mutex_);
    if (running_) stop_.request_stop();
}

// Waits for the flag and not for a thread, so it works alike for the importer's own thread and for
// one its owner keeps.
void Importer::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return !running_; });
}

// There is no default label: a code not listed falls through to another try. Note the pair that
// differ: a damaged file is final, a damaged page is retried.
Importer::AfterFailure Importer::afterFailure(ErrorCode code) {
    switch (code) {
    case ErrorCode::notPDF:
    case ErrorCode::damaged:
    case ErrorCode::locked:
    case ErrorCode::noPages:
    case ErrorCode::tooLarge:
    case ErrorCode::tooLongForModel:
    case ErrorCode::tooManyPages:
        return AfterFailure::final;
    case ErrorCode::modelNotLoaded:
    case ErrorCode::modelMissing:
        return AfterFailure::wait;
    case ErrorCode::failed:
    case ErrorCode::pageDamaged:
    case ErrorCode::outOfMemory:
    case ErrorCode::timedOut:
    case ErrorCode::serviceEnded:
    case ErrorCode::memoryInUse:
        break;
    }
    return AfterFailure::tryAgain;
}

// The error is thrown again so that the handlers can sort it by type. Whatever none of them knows
// becomes failed, which afterFailure() retries.
ErrorCode Importer::errorCodeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PageReadError& failure) {
        return failure.code;
    } catch (const ModelStoreError&) {
        return ErrorCode::modelMissing;
    } catch (const std::bad_alloc&) {
        return ErrorCode::outOfMemory;
    } catch (...) {}
    return ErrorCode::failed;
}

std::string Importer::message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& failure) {
        if (auto text = failure.userDescription()) return *text;
        // A UserFacingError need not be a std::exception, hence the cast across to the other base.
        // When that fails too, control leaves the handler and the fixed text at the end is
        // returned.
        if (const auto* described = dynamic_cast<const std::exception*>(&failure)) return described->what();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {}
    return "unknown failure";
}

// Empty means unknown, not zero. The callers then give no notice and start no further sweep,
// rather than act on a wrong number.
std::optional<ImportCounts> Importer::counts() {
    try {
        return library()([](ImportStore& s) { return s.documents().counts(); });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Sleeps on a condition that nobody notifies, so the time or the stop ends it. The predicate is
// constantly false, which makes wait_for return false in both cases; the second test is what tells
// a full wait from a stopped one.
bool Importer::pause(std::chrono::duration<double> length, const Steps& steps) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    return !never.wait_for(lock, steps.stop, length, [] { return false; }) && !steps.stop.stop_requested();
}

// The barrier of the run: whatever escapes the loop ends the run, logged, and never the process;
// the run is marked ended however it ends, so a waiter is never left waiting.
void Importer::run(std::stop_token stop, StoreLane lane) {
    // library() reads the lane without a lock, so it has to be set here, before the run starts its
    // first worker or the preload.
    lane_ = std::move(lane);
    try {
        readQueue(stop);
    } catch (...) {
        try {
            log(LOG_CRIT, "run ended: " + message(std::current_exception()));
        } catch (...) {}
    }
    // Notified with the mutex still held, so a waiting destructor can't go on to destroy wake_
    // while it is being notified.
    std::lock_guard lock(mutex_);
    readingPeople_ = false;
    running_ = false;
    wake_.notify_all();
}

// Alternates reading sweeps with a people pass until a stop, a pause or an empty queue. The queue
// is counted again after the people pass, so documents added during it get another round in the
// same run.
void Importer::readQueue(std::stop_token stop) {
    // Released when the run ends, however it ends.
    KeepAwake awake("sleep:idle", "Quorrel", "Importing documents");
    awake.hold();
    // One gate for the whole run, handed on by reference. It and steps must outlive the workers,
    // which readingSweeps() joins before it returns.
    Gate slots(workers);
    Steps steps{stages_, slots, *held_, stop};
    // Taken and cleared in one go, so the counts are used by one run only. If a run began at 10
    // saved, read 2 and then waited for its models, the next run still counts from 10, and after 3
    // more its notice says 5.
    std::optional<ImportCounts> start = std::exchange(carried_, std::nullopt);
    if (!start) start = counts();
    std::jthread preload;
    if (start && start->queued > 0 && stages_.preload)
        preload = std::jthread([this](std::stop_token own) {
            // Warming up is optional: a failure is dropped here, since an exception leaving the
            // thread would end the process.
            try {
                stages_.preload(own);
            } catch (...) {}
        });
    // The preload thread has a stop of its own, so the run's stop must be passed on to it. If no
    // preload was started the source is empty and the request does nothing.
    const std::stop_callback endPreload(stop,
                                        [warming = preload.get_stop_source()]() mutable { warming.request_stop(); });
    if (stages_.people) {
        try {
            library()([](ImportStore& s) { s.people().requeueEmptyPeopleReads(); });
        } catch (...) {}
    }
    for (;;) {
        readingSweeps(steps);
        // Held for its models, the import goes on once they load: its notice waits for that run.
        if (held_->on && held_->forModels) {
            carried_ = start;
            break;
        }
        if (!stop.stop_requested() && start) {
            // The notice gets the differences. From 10 saved and 1 failed to 13 and 2 it reports 3
            // and 1; start then moves up, so a further round doesn't report them again.
            if (auto now = counts()) {
                notifyFinished(now->saved - start->saved, now->failed - start->failed);
                start = now;
            }
        }
        {
            std::lock_guard lock(mutex_);
            readingPeople_ = true;
        }
        // Should the pass throw, the lines below are skipped, and run() clears the flag instead.
        PeoplePass(*this).run(steps);
        {
            std::lock_guard lock(mutex_);
            readingPeople_ = false;
        }
        if (stop.stop_requested() || held_->on) break;
        const auto now = counts();
        if (!now || now->queued == 0) break;
    }
    // Joined here so that the warming may finish; the jthread's destructor would first ask it to
    // stop. endPreload still exists at this point, so a cancel ends the wait.
    if (preload.joinable()) preload.join();
}

// Runs sweep after sweep while documents are queued. A worker leaves once it finds the queue
// empty, but another may put a failed document back later, and the next sweep picks that up after
// the pause.
bool Importer::readingSweeps(const Steps& steps) {
    for (;;) {
        {
            // The inner block matters: leaving it joins all the workers, so the counts below are
            // taken with no document under way.
            std::vector<std::jthread> sweep;
            for (int n = 0; n < workers; ++n) sweep.emplace_back([&] { worker(steps); });
        }
        if (steps.stop.stop_requested() || steps.held.on) return true;
        const auto now = counts();
        if (!now || now->queued == 0) return true;
        if (!pause(sweepPause, steps)) return true;
    }
}

// The barrier of a worker: a claimed document always reaches failed() or the end of its stages,
// and what escapes the loop ends this worker only.
void Importer::worker(const Steps& steps) {
    try {
        // Stop and pause are looked at between documents only. A pause thus lets the current
        // document finish, while a stop also reaches into it through the token in steps.
        while (!steps.stop.stop_requested() && !steps.held.on) {
            std::optional<ImportJob> job;
            try {
                job = library()([](ImportStore& s) { return s.documents().claimNext(); });
            } catch (...) {
                // Leaves rather than tries again at once, which would spin on a failing store. A
                // later sweep starts new workers if the counts can still be read.
                log(LOG_ERR, "import queue unreadable: " + message(std::current_exception()));
                return;
            }
            if (!job) return;
            readDocument(*job, steps);
        }
    } catch (...) {
        try {
            log(LOG_CRIT, "worker ended: " + message(std::current_exception()));
        } catch (...) {}
    }
}

// finishDocument() is inside the try, so a result that can't be marked finished counts as a failed
// try. The last log line is outside it, so an error in logging can't turn a saved document into a
// failed one.
void Importer::readDocument(const ImportJob& job, const Steps& steps) {
    const auto start = Clock::now();
    try {
        log(LOG_NOTICE, "document " + std::to_string(job.id) + ": claimed, try " + std::to_string(job.attempts));
        readStages(job, steps);
        library()([&](ImportStore& s) { s.documents().finishDocument(job.id); });
    } catch (...) {
        failed(job, std::current_exception(), steps);
        return;
    }
    log(LOG_NOTICE, "document " + std::to_string(job.id) + ": saved, " + tenths(secondsSince(start)) + " s");
}

void Importer::readStages(const ImportJob& job, const Steps& steps) {
    const LanedStore store = library();
    const SharedBytes pdf = store([&](ImportStore& s) { return s.fileBytes(job.sha256); });
    std::int64_t pageCount = job.pageCount.value_or(0);
    std::map<std::int64_t, Prepared> prepared;
    // A stored count means an earlier try got this far, and firstPage() is passed over. If that
    // try ended before page 0 was kept, the loop below, which starts at 0, picks it up.
    if (!job.pageCount) {
        const auto stage = Clock::now();
        std::tie(pageCount, prepared) = firstPage(job, pdf, steps);
        logStage(job.id, "first page", stage);
        store([&](ImportStore& s) { s.documents().setPageCount(pageCount, job.id); });
        // Thrown after the count is stored, and that order is what lets a retry read everything: a
        // job that carries its count doesn't come through this check again. Exactly 500 pages
        // pass, 501 don't.
        if (pageCount > pageLimit) throw PageReadError(tooManyPages, ErrorCode::tooManyPages);
    }
    auto stage = Clock::now();
    const std::set<std::int64_t> stored =
        store([&](ImportStore& s) { return s.documents().storedPageNumbers(job.id); });
    std::vector<std::pair<std::int64_t, std::optional<Prepared>>> work;
    for (std::int64_t page = 0; page < pageCount; ++page) {
        if (stored.contains(page)) continue;
        const auto ahead = prepared.find(page);
        // No value means the page is still to be read. For a new document of 6 pages, page 0 is
        // stored, pages 1 to 4 may have been read ahead, and page 5 has none.
        work.emplace_back(page, ahead == prepared.end() ? std::nullopt : std::optional(std::move(ahead->second)));
    }
    prepared.clear();
    PageStage::readMorePages(store, work, pdf, job, steps);
    logStage(job.id, std::to_string(work.size()) + " more pages", stage);
    if (store([&](ImportStore& s) { return s.documents().noteDocumentReadToNothing(job.id); }))
        log(LOG_NOTICE, "document " + std::to_string(job.id) + ": no page holds any text; its pages are noted empty");

    stage = Clock::now();
    PictureStage::describePictures(store, job, pdf, steps);
    logStage(job.id, "pictures", stage);

    // Fetched once per document, so the prose and the second look work by the same settings even
    // if they are changed in between.
    const SettingsPipeline settings = stages_.settings();
    stage = Clock::now();
    writeProse(store, job.id, settings, steps);
    logStage(job.id, "prose", stage);

    // Returning here skips the second look too: it runs only in a try that has just made the card
    // and index.
    if (!stages_.index || store([&](ImportStore& s) { return s.cards().hasCardWithoutEarlierPart(job.id); })) return;
    stage = Clock::now();
    stages_.index(store, job.id, steps.slots, steps.stop);
    logStage(job.id, "card and index", stage);
    stage = Clock::now();
    SecondLookStage::secondLook(store, job, pdf, settings, steps);
    logStage(job.id, "second look", stage);
}

// Keeps page 0 on this thread while a second one reads up to four pages ahead. The second thread
// is joined on both ways out, because it works on locals of this function.
std::pair<std::int64_t, std::map<std::int64_t, Importer::Prepared>>
Importer::firstPage(const ImportJob& job, const SharedBytes& pdf, const Steps& steps) {
    const auto start = Clock::now();
    const PageReply reply = stages_.transcribe ? stages_.readPage(pdf, 0, steps.stop)
                                               : steps.slots.run([&] { return stages_.readPage(pdf, 0, steps.stop); });
    // The count is known before the model reads the page, which may take minutes: the progress says
    // "page 1 of N" meanwhile, not that the file is still being opened.
    if (!reply.error && reply.pageCount > 0 && reply.pageCount <= pageLimit)
        library()([&](ImportStore& s) { s.documents().setPageCount(reply.pageCount, job.id); });
    std::vector<std::int64_t> ahead;
    // Reads ahead pages 1 to 4 at most: 3 pages give 1 and 2, 10 pages give 1 to 4, and a count of
    // 0 or 1 gives none.
    if (stages_.transcribe && reply.source == "pending")
        for (std::int64_t page = 1; page < std::min<std::int64_t>(std::max<std::int64_t>(reply.pageCount, 1), 5);
             ++page)
            ahead.push_back(page);
    // A flag apart from the run's pause: raised once page 0 is stored, it keeps the reader from
    // starting further pages and leaves the other workers alone.
    Held stopAhead;
    std::map<std::int64_t, Prepared> prepared;
    // Cancels the reading ahead alone, either when the run is stopped or when page 0 fails.
    std::stop_source cancelAhead;
    std::stop_callback forward(steps.stop, [&] { cancelAhead.request_stop(); });
    const Steps aheadSteps{steps.stages, steps.slots, steps.held, cancelAhead.get_token()};
    // Written by the reader's thread, so prepared must not be touched before the join.
    std::jthread reader([&] { prepared = PageStage::prepareAhead(ahead, pdf, aheadSteps, stopAhead); });
    std::int64_t pageCount = 0;
    try {
        pageCount = PageStage::keepPage(library(), Prepared{reply, secondsSince(start)}, 0, job.id, steps);
    } catch (...) {
        // The reader doesn't watch its jthread's own stop, so without this request the join would
        // wait for pages nobody will use.
        cancelAhead.request_stop();
        reader.join();
        throw;
    }
    stopAhead.on = true;
    reader.join();
    return {pageCount, std::move(prepared)};
}

void Importer::writeProse(const LanedStore& store, std::int64_t documentID, const SettingsPipeline& settings,
                          const Steps& steps) {
    if (!steps.stages.writeProse) return;
    struct Start {
        bool written = false;
        std::vector<std::pair<std::optional<std::string>, std::string>> pages;
        bool textLayer = false;
        std::optional<std::string> kind;
        std::map<std::size_t, ProseResult> done;
    };
    // Read in one store step, so that the pages, the kind and the kept parts belong together.
    Start start = store([&](ImportStore& s) {
        Start read;
        read.written = s.documents().prose(documentID).has_value();
        if (read.written) return read;
        read.pages = s.documents().pageElements(documentID);
        read.textLayer = s.documents().mostlyTextLayer(documentID);
        read.kind = s.corrections().documentKind(documentID);
        for (auto& [ord, part] : s.pages().stepParts(documentID, "prose"))
            read.done.emplace(static_cast<std::size_t>(ord), part);
        return read;
    });
    if (start.written) return;
    // Pages that hold no text give the model nothing to write from but its own guesses.
    const bool nothingRead = std::ranges::all_of(start.pages, [](const auto& page) { return page.second.empty(); });
    // With a text layer, 30 pages still get a prose and 31 don't. A document without pages counts
    // as nothing read.
    if (nothingRead || (start.textLayer && start.pages.size() >= 31) ||
        settings.skipsProse(start.textLayer, start.kind)) {
        // An empty prose is stored rather than none: it marks the stage as done, so a later try
        // returns early, and indexing falls back to the pages' own text.
        store([&](ImportStore& s) { s.documents().saveProse("", documentID, 0); });
        return;
    }
    const std::vector<std::string> texts = PageTexts::markedPageTexts(start.pages);
    // Each part is stored as soon as it is finished, under the number by which the next try finds
    // it in done. The store is captured by reference, so the writer must not keep this callback
    // after it returns.
    const SavePart save = [&store, documentID](std::size_t ord, const ProseResult& part) {
        store([&](ImportStore& s) {
            s.pages().saveStepPart(static_cast<std::int64_t>(ord), documentID, "prose", part.text, part.seconds);
        });
    };
    const ProseResult written =
        steps.stages.writeProse(texts, start.kind, steps.slots, std::move(start.done), save, steps.stop);
    store([&](ImportStore& s) { s.documents().saveProse(written.text, documentID, written.seconds); });
}

// Never throws: a document whose failure cannot be stored stays reading, and the next opening of
// the library queues it again.
void Importer::failed(const ImportJob& job, const std::exception_ptr& error, const Steps& steps) noexcept {
    // Looked at first, because a stop makes the calls under way fail as well, and such an error
    // says nothing about the document.
    if (steps.stop.stop_requested()) {
        try {
            library()([&](ImportStore& s) { s.documents().release(job.id); });
        } catch (...) {}
        return;
    }
    try {
        const std::string text = message(error);
        log(LOG_ERR, "document " + std::to_string(job.id) + " try " + std::to_string(job.attempts) + ": " + text);
        const ErrorCode code = errorCodeOf(error);
        const AfterFailure after = afterFailure(code);
        // Not the document's fault: nothing more is read until reading is started again once the
        // files are here and load.
        if (after == AfterFailure::wait) {
            // The reason is set before the flag, so whoever sees the pause also sees why. Both
            // come before the release; otherwise another worker could claim the document again and
            // meet the same missing model.
            steps.held.forModels = true;
            steps.held.on = true;
            library()([&](ImportStore& s) { s.documents().release(job.id); });
            return;
        }
        const bool final = after == AfterFailure::final;
        // The document stays claimed during the wait, so no other worker takes it up early. Only
        // this worker is held up, and a stop shortens the wait, after which the failure is still
        // recorded.
        if (!final) pause(retryDelay, steps);
        library()([&](ImportStore& s) { s.documents().recordFailure(job.id, text, code, final); });
    } catch (...) {
        try {
            log(LOG_CRIT,
                "cannot record failure of " + std::to_string(job.id) + ": " + message(std::current_exception()));
        } catch (...) {}
    }
}

// Only the first number has a noun to inflect: 1 and 0 give "1 document read". Both at zero would
// read oddly, which notifyFinished() rules out.
std::string importFinishedText(std::int64_t saved, std::int64_t failed) {
    if (saved == 0)
        return inflected("^[%lld document](inflect: true)", static_cast<long long>(failed)) + " couldn't be read";
    std::string body = inflected("^[%lld document](inflect: true)", static_cast<long long>(saved)) + " read";
    if (failed > 0) body += ", " + std::to_string(failed) + " couldn't be";
    return body;
}

// A notice that can't be stored is dropped, since it must not end the run that has done its
// reading.
void Importer::notifyFinished(std::int64_t saved, std::int64_t failed) {
    if (saved + failed <= 0) return;
    try {
        const std::string body = importFinishedText(saved, failed);
        library()([&](ImportStore& s) {
            s.bell().notify(BellNotification::Kind::importFinished, "Import finished", body, std::nullopt,
                            std::nullopt);
        });
    } catch (...) {}
}

} // namespace qor
