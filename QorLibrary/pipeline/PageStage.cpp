// The page stages: the first page with the pages read ahead beside its transcription, and the
// missing pages four at a time.

#include "pipeline/PageStage.h"

#include "base/ReadingFailure.h"
#include "base/StoreTime.h"

#include "reading/PageReadError.h"
#include "reading/ReadingLog.h"
#include "store/documents/DocumentStore.h"

#include <services/MessageCoding.h>

#include <syslog.h>

namespace qor {

namespace {

using Clock = std::chrono::steady_clock;

// Reads a document's pages and saves each as text, tables and elements. Pages read ahead stay in
// memory as prepared replies until keepPage saves them; readMorePages takes such replies in its
// work list and reads the pages that come without one. Both ways end in keepPage, which
// transcribes a pending reply first. A failed read is dropped when reading ahead, but in
// readMorePages it ends the stage or, on later attempts, becomes an unread page.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// The page read directly when a model transcribes pending pages (the transcription takes the
// run's gate), inside the gate otherwise.
PageReply readOne(const SharedBytes& pdf, std::int64_t page, const Importer::Steps& steps) {
    if (steps.stages.transcribe) return steps.stages.readPage(pdf, page, steps.stop);
    return steps.slots.run([&] { return steps.stages.readPage(pdf, page, steps.stop); });
}

} // namespace

std::int64_t PageStage::keepPage(const LanedStore& store, Prepared prepared, std::int64_t page, std::int64_t documentID,
                                 const Steps& steps) {
    PageReply reply = std::move(prepared.reply);
    // Thrown before the store is touched, so a failed reply saves nothing for its page here.
    if (reply.error) throw PageReadError(ReadingFailure::ofPage(page, reply.pageCount, *reply.error), reply.errorCode);
    // The time saved is reading plus the work from here on, the wait for a slot included: 2 s of
    // reading and 3 s here give 5. The time a prepared page lay waiting to be kept is not counted.
    const auto start = Clock::now();
    if (steps.stages.transcribe && reply.source == "pending")
        reply = steps.slots.run([&] { return steps.stages.transcribe(reply, page, steps.stop); });
    std::optional<std::string> tables;
    if (!reply.tables.empty()) tables = MessageCoding::encode(reply.tables);
    std::optional<std::string> elements;
    if (reply.elements) elements = MessageCoding::encode(*reply.elements);
    std::optional<std::string> note = reply.note;
    // Tested after the transcription, so a pending page that came back from the model without
    // lines is marked too. A note the reply already has is kept.
    if (!note && reply.source == "model" && reply.lines.empty()) note = "empty";
    const std::string text = joined(reply.lines);
    const double seconds = prepared.seconds + secondsSince(start);
    store([&](ImportStore& s) {
        s.documents().savePage(documentID, page, text, tables, elements, reply.source, reply.classes, seconds, note);
    });
    return reply.pageCount;
}

std::map<std::int64_t, Importer::Prepared> PageStage::prepareAhead(const std::vector<std::int64_t>& pages,
                                                                   const SharedBytes& pdf, const Steps& steps,
                                                                   const Held& stopAhead) {
    std::map<std::int64_t, Prepared> prepared;
    for (const std::int64_t page : pages) {
        // Looked at between pages only; the pages prepared so far are still returned.
        if (stopAhead.on || steps.stop.stop_requested()) break;
        const auto start = Clock::now();
        try {
            PageReply reply = readOne(pdf, page, steps);
            if (!reply.error) prepared.emplace(page, Prepared{std::move(reply), secondsSince(start)});
        } catch (...) {
            // The missing-pages stage reads the page again, and its failure counts there.
        }
    }
    return prepared;
}

void PageStage::readMorePages(const LanedStore& store,
                              const std::vector<std::pair<std::int64_t, std::optional<Prepared>>>& work,
                              const SharedBytes& pdf, const ImportJob& job, const Steps& steps) {
    // This gate limits pages, the one in steps limits the slots taken inside them. With one gate
    // for both, a page would hold a slot while waiting for another, and the stage could lock up.
    Gate pages(Importer::workers);
    // With attempts at 2 a page that can't be read ends the stage; at 3 it is noted and the others
    // go on.
    const bool tolerant = job.attempts > 2;
    struct Failed {
        std::int64_t page;
        std::string text;
        ErrorCode code;
    };
    using PageFailure = std::optional<Failed>;
    const std::vector<PageFailure> outcomes =
        pages.map(work, [&](const std::pair<std::int64_t, std::optional<Prepared>>& item) -> PageFailure {
            const auto& [page, ahead] = item;
            try {
                if (ahead) {
                    keepPage(store, *ahead, page, job.id, steps);
                } else {
                    const auto start = Clock::now();
                    PageReply reply = readOne(pdf, page, steps);
                    keepPage(store, Prepared{std::move(reply), secondsSince(start)}, page, job.id, steps);
                }
                return std::nullopt;
            } catch (const PageReadError& error) {
                // A stop passes through even when tolerant, so a page cut short by it isn't saved
                // as unread. Other exceptions, such as a failing store, are not caught here.
                if (!tolerant || steps.stop.stop_requested()) throw;
                return Failed{page, error.errorDescription, error.code};
            }
        });
    std::vector<Failed> failures;
    for (const PageFailure& outcome : outcomes)
        if (outcome) failures.push_back(*outcome);
    if (failures.empty()) return;
    // Asked before the unread pages are saved, since those would count as stored. A document
    // without one stored page thus fails with its first failure and isn't kept as blank pages.
    if (store([&](ImportStore& s) { return s.documents().storedPageNumbers(job.id).empty(); }))
        throw PageReadError(failures.front().text, failures.front().code);
    // Pages count from zero, so page 4 is logged as page 5.
    for (const Failed& failure : failures)
        ReadingLog::write(LOG_ERR, "import",
                          "document " + std::to_string(job.id) + " page " + std::to_string(failure.page + 1) +
                              " left out: " + failure.text);
    store([&](ImportStore& s) {
        for (const auto& failure : failures)
            s.documents().savePage(job.id, failure.page, "", std::nullopt, std::nullopt, "unread", std::nullopt, 0,
                                   std::string("couldn't be read"));
    });
}

} // namespace qor
