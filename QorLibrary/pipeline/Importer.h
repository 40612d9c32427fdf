#pragma once

// The worker that reads a library's queued documents: reading sweeps of four workers, each taking
// one claimed document through its stages (first page, more pages, pictures, prose, card and index,
// second look), then the people pass over saved documents. Every stage keeps what it finished in
// the store, so a failed, stopped or crashed try resumes where it ended; a failure is retried
// until the third try, and a permanent one is final at once.
//
// One run at a time on a thread of its own, or of its owner's; the workers run on threads of the
// run, joined before it ends, and block on the services, never on the caller's thread. Every model
// and page call of a run's stages passes the run's gate of four places, shared by the four workers.

#include "store/ImportStore.h"
#include "store/LanedStore.h"
#include "pipeline/SettingsPipeline.h"

#include <QorPages/Gate.h>
#include <services/PageMessages.h>
#include <services/SharedBytes.h>
#include "store/documents/DocumentStore.h"
#include "reading/ProseResult.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qor {

class Importer {
public:
    // The pause flag, shared with the work of a run already under way.
    struct Held {
        std::atomic<bool> on = false;
        // Set by a document that waits for its models rather than by the person's pause.
        std::atomic<bool> forModels = false;
    };

    // A page read but not yet stored, with the seconds its reading took.
    struct Prepared {
        PageReply reply;
        double seconds = 0;
    };

    using ReadPage = std::function<PageReply(const SharedBytes& pdf, std::int64_t page, std::stop_token)>;
    // A reply that is not "pending" comes back unchanged.
    using Transcribe = std::function<PageReply(const PageReply& reply, std::int64_t page, std::stop_token)>;
    // Told of every finished part, possibly from several threads at once; a failure fails the writer.
    using SavePart = std::function<void(std::size_t ord, const ProseResult&)>;
    using WriteProse = std::function<ProseResult(
        const std::vector<std::string>& pages, const std::optional<std::string>& kind, Gate& slots,
        std::map<std::size_t, ProseResult> done, const SavePart& save, std::stop_token)>;
    // Reads, checks and stores the card and chunks of one document; or its people.
    using DocumentStep = std::function<void(const LanedStore&, std::int64_t documentID, Gate& slots, std::stop_token)>;
    using Recheck = std::function<std::vector<PageElement>(const SharedBytes& pdf, std::int64_t page,
                                                           const std::vector<PageElement>& lines,
                                                           const std::string& mismatch, std::stop_token)>;
    using Describe =
        std::function<std::string(const SharedBytes& pdf, std::int64_t page, const Box& box, std::stop_token)>;

    // The stage closures; any but readPage and settings may be empty, and what it would do is skipped.
    struct Stages {
        ReadPage readPage;
        Transcribe transcribe;
        WriteProse writeProse;
        DocumentStep index;
        DocumentStep people;
        Recheck recheck;
        Describe describe;
        std::function<SettingsPipeline()> settings = [] { return SettingsPipeline{}; };
        // Warms the models while the run starts; the run's stop ends its wait.
        std::function<void(std::stop_token)> preload;
    };

    // What every worker and stage of one run is handed.
    struct Steps {
        const Stages& stages;
        Gate& slots;
        Held& held;
        std::stop_token stop;
    };

    static constexpr std::int64_t pageLimit = 500;
    static constexpr int workers = 4;
    static constexpr const char* tooManyPages = "It has more than 500 pages. Choose Retry Failed to read them all.";

    Importer(std::shared_ptr<ImportStore> store, Stages stages);
    // Cancels the run and waits for it.
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    bool isRunning() const;
    bool isReadingDocuments() const;
    // Starts a run unless one exists.
    void start();
    // True lets the documents under way finish and starts nothing further; false does not start a run.
    void setHeld(bool on);
    // The documents under way go back to the queue with their try given back.
    void cancel();
    void waitUntilFinished();

    // The waits of a run: before a retryable failure is recorded, and between reading sweeps.
    std::chrono::duration<double> retryDelay = std::chrono::seconds(10);
    std::chrono::duration<double> sweepPause = std::chrono::seconds(1);

    // Starts a run's body on a thread that its owner keeps and joins, never on the calling thread,
    // and gives the stop that ends it; a source that cannot stop says the owner refused the run.
    // The body is handed the lane through which the run's threads reach the store: each read and
    // write a step on the thread that owns the store. Without a launch, a run has a thread of the
    // importer's own and calls the store where it runs. Set before the first start.
    using Launch = std::function<std::stop_source(std::function<void(std::stop_token, StoreLane)> body)>;
    Launch launch;

    // What a failed try leads to: another try after the retry delay (until the third), the end of
    // the document's reading at once, or the document back in the queue, its try given back, with
    // nothing more read until reading is started again.
    enum class AfterFailure { tryAgain, final, wait };
    // Decided by the kind of failure alone: a file no reading can open or a request larger than the
    // model can take is final; a model file that isn't here or a model that can't load is no
    // document's fault, so they wait.
    static AfterFailure afterFailure(ErrorCode code);
    // The kind a failure says it is; a missing model file is told by its error type.
    static ErrorCode errorCodeOf(const std::exception_ptr& error);
    // The text a failure is stored and shown with.
    static std::string message(const std::exception_ptr& error);

    // The prose stage: nothing when a prose is stored (also an empty one); an empty prose when the
    // settings or the document's length skip it; otherwise the writer, handed the parts kept so far.
    static void writeProse(const LanedStore& store, std::int64_t documentID, const SettingsPipeline& settings,
                           const Steps& steps);

private:
    friend class PeoplePass;

    void run(std::stop_token stop, StoreLane lane);
    void readQueue(std::stop_token stop);
    bool readingSweeps(const Steps& steps);
    void worker(const Steps& steps);
    void readDocument(const ImportJob& job, const Steps& steps);
    void readStages(const ImportJob& job, const Steps& steps);
    // The first page stored; the pages read ahead meanwhile, and the file's page count.
    std::pair<std::int64_t, std::map<std::int64_t, Prepared>> firstPage(const ImportJob& job, const SharedBytes& pdf,
                                                                        const Steps& steps);
    void failed(const ImportJob& job, const std::exception_ptr& error, const Steps& steps) noexcept;
    void notifyFinished(std::int64_t saved, std::int64_t failed);
    std::optional<ImportCounts> counts();
    LanedStore library() const { return LanedStore(*store_, lane_); }
    // Waits unless stop or the pause flag comes first; false when the wait was cut short.
    bool pause(std::chrono::duration<double> length, const Steps& steps);

    const std::shared_ptr<ImportStore> store_;
    const Stages stages_;
    const std::shared_ptr<Held> held_ = std::make_shared<Held>();

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool running_ = false;
    bool readingPeople_ = false;
    std::stop_source stop_;
    std::jthread run_; // without a launch
    StoreLane lane_;   // the running run's, set as it starts
    // The counts at the start of a run that ended waiting for its models: the next run goes on from
    // them, so that the import's notice, when it comes, counts every document it read. Touched by
    // the runs only, one after the other.
    std::optional<ImportCounts> carried_;
};

// The body of the notice at the end of an import: "4 documents read, 1 couldn't be", and when
// nothing could be read "5 documents couldn't be read".
std::string importFinishedText(std::int64_t saved, std::int64_t failed);

} // namespace qor
