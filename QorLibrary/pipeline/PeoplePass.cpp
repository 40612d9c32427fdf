// The people pass: saved documents whose people are unread, eight at a time, while nothing is queued.

#include "pipeline/PeoplePass.h"
#include "store/cards/PeopleStore.h"

#include "reading/ReadingLog.h"

#include <syslog.h>

namespace qor {

namespace {

// Caps the documents fetched per round and so the reader threads alive at once, since run starts
// one thread for each.
constexpr std::int64_t peopleBatch = 8;

} // namespace

void PeoplePass::run(const Importer::Steps& steps) {
    if (!importer_.stages_.people) return;
    // Stop, hold and queue are checked here between batches, so a job queued meanwhile waits for
    // the batch already running, not for the whole backlog.
    while (!steps.stop.stop_requested() && !steps.held.on) {
        const auto now = importer_.counts();
        if (!now || now->queued != 0) return;
        std::vector<std::int64_t> batch;
        try {
            batch =
                importer_.library()([](ImportStore& s) { return s.people().documentsWaitingForPeople(peopleBatch); });
        } catch (...) {
            return;
        }
        if (batch.empty()) return;
        // The jthreads join when this vector leaves scope at the end of the round. This keeps the
        // captured steps reference valid and lets no new batch be fetched while a reader still
        // runs.
        std::vector<std::jthread> readers;
        for (const std::int64_t id : batch)
            readers.emplace_back([this, id, &steps] {
                // An exception leaving a thread's function would end the process through
                // std::terminate.
                try {
                    readPeople(id, steps);
                } catch (...) {
                    // Only a failure to log or store a failure gets here; the read is retried later.
                }
            });
    }
}

void PeoplePass::readPeople(std::int64_t documentID, const Importer::Steps& steps) {
    // For a read cut short by a stop: clears the reading mark and saves no result, so a shutdown
    // is not logged or stored as a failed read.
    const auto giveBack = [&] {
        try {
            importer_.library()([&](ImportStore& s) { s.people().setPeopleReading(documentID, false); });
        } catch (...) {}
    };
    // The pause runs in the reader's own thread, which the round joins, so one failure also holds
    // back the next batch.
    const auto failedRead = [&](const std::string& text) {
        ReadingLog::write(LOG_ERR, "import", "people " + std::to_string(documentID) + ": " + text);
        importer_.pause(importer_.retryDelay, steps);
        try {
            importer_.library()([&](ImportStore& s) { s.people().savePeople(std::nullopt, documentID); });
        } catch (...) {}
    };
    try {
        importer_.library()([&](ImportStore& s) { s.people().setPeopleReading(documentID, true); });
    } catch (...) {
        if (steps.stop.stop_requested()) return giveBack();
        return failedRead(Importer::message(std::current_exception()));
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        importer_.stages_.people(importer_.library(), documentID, steps.slots, steps.stop);
    } catch (...) {
        if (steps.stop.stop_requested()) return giveBack();
        return failedRead(Importer::message(std::current_exception()));
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ReadingLog::write(LOG_NOTICE, "import", "document " + std::to_string(documentID) + ": people " + seconds + " s");
}

} // namespace qor
