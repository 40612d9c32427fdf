/*
 * Serves model calls from one engine thread that alternates between queued tasks and generation
 * passes. Public calls mostly post a task; status answers from a published copy under its own
 * lock, and classification goes straight to a worker. A generate call becomes a slot that moves
 * from waiting_ to active_ when a sequence is free, is prepared and started, and is decoded one
 * step per pass until it finishes and gives its sequence back. Models, slots and the prefix cache
 * belong to the engine thread and have no lock, so code touching them must run there.
 */
#include "QorLlama/LlamaEngine.h"

#include "QorLlama/ClassifierWorker.h"
#include "QorLlama/DecodeStep.h"
#include "QorLlama/EngineError.h"
#include "QorLlama/LlamaModel.h"
#include "QorLlama/PoolingModel.h"
#include "QorLlama/RequestPreparation.h"
#include "platform/KeepAwake.h"
#include "services/ServiceMessages.h"
#include "QorLlama/TextModel.h"

#include "llama.h"

#include <algorithm>
#include <syslog.h>
#include <unistd.h>

namespace qor {

namespace {

// The barrier of the engine thread: a task or pass that throws past its own handling is
// logged, and the engine goes on serving with its models loaded.
template <typename Work>
void guarded(const char* what, Work&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        syslog(LOG_ERR, "inference engine: %s failed: %s", what, e.what());
    }
}

// Runs work on a fresh reply and measures it. An exception becomes an error in the reply, and
// whatever work had filled in before is discarded, so a caller does not see half a result beside
// an error.
template <typename Reply, typename Work>
Reply timed(Work work) {
    Reply reply;
    const auto start = Clock::now();
    try {
        work(reply);
    } catch (const std::exception& e) {
        reply = Reply();
        reply.error = e.what();
        reply.errorCode = errorCodeOf(e);
    }
    reply.seconds = secondsSince(start);
    return reply;
}

} // namespace

LlamaEngine::LlamaEngine()
    : activity_(std::make_unique<KeepAwake>("idle", "quorrel-inference", "Generating text")),
      classifier_(std::make_unique<ClassifierWorker>()) {
    // Log capture comes before any model work, and the first publish gives status an answer before
    // the thread runs. The thread starts last, since run uses the other members at once.
    engineLog::install();
    publish();
    thread_ = std::thread([this] { run(); });
}

LlamaEngine::~LlamaEngine() {
    {
        std::lock_guard guard(lock_);
        // Set under the lock that the wait in run uses; otherwise the engine thread could test the
        // flag, miss the notification and sleep on.
        stopping_ = true;
    }
    wake_.notify_all();
    // Tasks on the engine thread use classifier_, so the thread ends before the worker is
    // destroyed. The worker's callbacks post to queue_, which still exists at that point.
    thread_.join();
    classifier_.reset();
}

void LlamaEngine::post(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

// Calls queued meanwhile run between generation passes, so new requests, cancels,
// status and loads are never held up by more than one pass.
void LlamaEngine::run() {
    while (true) {
        std::deque<std::function<void()>> tasks;
        {
            std::unique_lock guard(lock_);
            // While generation work is left the condition holds at once, so the loop goes from
            // pass to pass without sleeping. Otherwise it sleeps until a task or the stop arrives.
            wake_.wait(guard, [&] { return stopping_ || !queue_.empty() || hasGenerationWork(); });
            // The stop comes before queued tasks: those still in queue_ are not run.
            if (stopping_) {
                break;
            }
            // Taking the whole queue lets tasks run without lock_. A task that posts another would
            // otherwise lock the mutex it already holds; the new task waits for the next round.
            tasks.swap(queue_);
        }
        for (auto& task : tasks) {
            guarded("a task", task);
        }
        publish();
        if (hasGenerationWork()) {
            activity_->hold();
            guarded("a generation pass", [this] { generationPass(); });
            publish();
        }
        // Asked again after the pass, which may have finished the last request; the hold then ends
        // before the thread sleeps.
        if (!hasGenerationWork()) {
            activity_->release();
        }
    }
    // Requests still open get their cancelled reply while the text model exists, and the model
    // goes after them.
    cancelAll();
    dropText();
}

void LlamaEngine::load(LoadRequest request, std::vector<int> files, Reply<LoadReply> reply) {
    if (request.role == ModelRole::classifier) {
        post([this, files = std::move(files), reply = std::move(reply)]() mutable {
            loadClassifier(std::move(files), std::move(reply));
        });
        return;
    }
    post([this, request = std::move(request), files = std::move(files), reply = std::move(reply)] {
        LoadReply result = loadNow(request, files);
        // The descriptors are closed after loadNow returns, whether the load worked or not,
        // because the model is opened through them.
        for (int fd : files) {
            close(fd);
        }
        publish();
        reply(result);
    });
}

// Loads one role and reports failure in the reply instead of throwing, so load goes on to close
// the files and answer. Projector and draft belong to the text model: they need it loaded first
// and go away with it.
LoadReply LlamaEngine::loadNow(const LoadRequest& request, const std::vector<int>& files) {
    const auto start = Clock::now();
    LoadReply reply;
    try {
        switch (request.role) {
        case ModelRole::llm:
            loadText(request, files, reply);
            break;
        case ModelRole::projector:
            if (!text_ || files.empty()) {
                throw EngineError::notLoaded("llm");
            }
            text_->loadProjector(files.front());
            break;
        case ModelRole::draft:
            if (!text_ || files.empty()) {
                throw EngineError::notLoaded("llm");
            }
            text_->loadDraft(files.front());
            break;
        case ModelRole::embedder:
            // The old model is released before the new one is read, so the two do not take up
            // memory together. If the new load throws, the role stays empty.
            embedder_.reset();
            embedder_ = std::make_unique<PoolingModel>(files, PoolingModel::Kind::embedding, request);
            reply.modelBytes = llama_model_size(embedder_->model->pointer);
            break;
        case ModelRole::reranker:
            reranker_.reset();
            reranker_ = std::make_unique<PoolingModel>(files, PoolingModel::Kind::rerank, request);
            reply.modelBytes = llama_model_size(reranker_->model->pointer);
            break;
        // load hands this role to loadClassifier before it gets here.
        case ModelRole::classifier:
            break;
        }
    } catch (const std::exception& e) {
        reply.error = e.what();
        reply.errorCode = ErrorCode::modelNotLoaded;
    }
    reply.seconds = secondsSince(start);
    reply.log = engineLog::take();
    return reply;
}

void LlamaEngine::loadText(const LoadRequest& request, const std::vector<int>& files, LoadReply& reply) {
    // Running requests hold sequences of the old model, so they end before it is dropped. A failed
    // load therefore leaves no chat model, not the former one.
    cancelAll();
    dropText();
    validateLoadCounts(request);
    auto model = LlamaModel::load(files, -1);
    auto text = std::make_unique<TextModel>(model, request);
    reply.warmupSeconds = text->warmUp();
    reply.modelBytes = llama_model_size(model->pointer);
    // Stored after warm-up, so a model that throws while warming up does not become the one that
    // serves.
    text_ = std::move(text);
}

// The classifier loads on its own thread; the engine goes on serving meanwhile.
void LlamaEngine::loadClassifier(std::vector<int> files, Reply<LoadReply> reply) {
    // Cleared and published first, so status does not list the classifier while it is being
    // replaced.
    classifierLoaded_ = false;
    publish();
    const auto start = Clock::now();
    classifier_->load(std::move(files),
                      [this, start, reply = std::move(reply)](uint64_t size, std::optional<std::string> error) {
                          // The result comes from the worker, while classifierLoaded_ belongs to
                          // the engine thread; posting brings the update there. The time is taken
                          // from the start of the load, so it includes the wait in the queue.
                          post([this, start, size, error, reply] {
                              classifierLoaded_ = !error;
                              publish();
                              LoadReply result;
                              result.modelBytes = size;
                              result.error = error;
                              if (error) result.errorCode = ErrorCode::modelNotLoaded;
                              result.seconds = secondsSince(start);
                              result.log = engineLog::take();
                              reply(result);
                          });
                      });
}

void LlamaEngine::classify(ClassifyRequest request, Reply<ClassifyReply> reply) {
    // Bypasses the engine's queue, so a long generation pass does not delay it.
    classifier_->classify(std::move(request.image), std::move(reply));
}

void LlamaEngine::dropText() {
    text_.reset();
    // Saved prefix states fit the model and context that made them, so they go with the text
    // model.
    prefixes_.entries.clear();
}

void LlamaEngine::unload(std::string role, Reply<ServiceStatus> reply) {
    post([this, role = std::move(role), reply = std::move(reply)] {
        ServiceStatus status = unloadNow(role);
        publish();
        // The other roles are finished by now and answered at once. For "all" and "classifier" the
        // answer waits until the worker has unloaded, and is then built afresh so it no longer
        // lists the classifier.
        if (role != "all" && role != "classifier") {
            reply(status);
            return;
        }
        classifier_->unload([this, reply] {
            post([this, reply] {
                classifierLoaded_ = false;
                publish();
                reply(statusNow());
            });
        });
    });
}

// An unknown role, or one that is not loaded, changes nothing and still gets the current status.
ServiceStatus LlamaEngine::unloadNow(const std::string& role) {
    if (role == "all" || role == "llm") {
        cancelAll();
        dropText();
    }
    if (role == "all") {
        embedder_.reset();
        reranker_.reset();
    }
    if (role == "projector" && text_) {
        text_->unloadProjector();
    }
    if (role == "draft" && text_) {
        text_->unloadDraft();
    }
    if (role == "embedder") {
        embedder_.reset();
    }
    if (role == "reranker") {
        reranker_.reset();
    }
    return statusNow();
}

void LlamaEngine::status(Reply<ServiceStatus> reply) { reply(published()); }

std::string LlamaEngine::statusMessage() const {
    std::lock_guard guard(statusLock_);
    // Encoded on the first request after a publish and then reused; publish empties the text to
    // force a new encoding.
    if (publishedMessage_.empty()) publishedMessage_ = MessageCoding::encode(published_);
    return publishedMessage_;
}

void LlamaEngine::publish() {
    // Built before the lock is taken, so readers wait just for the assignment. It reads engine
    // state, so publish belongs on the engine thread, or in the constructor before that thread
    // exists.
    ServiceStatus now = statusNow();
    std::lock_guard guard(statusLock_);
    published_ = std::move(now);
    publishedMessage_.clear();
}

ServiceStatus LlamaEngine::published() const {
    std::lock_guard guard(statusLock_);
    return published_;
}

ServiceStatus LlamaEngine::statusNow() const {
    ServiceStatus status;
    status.pid = static_cast<int32_t>(getpid());
    if (text_) {
        status.loaded.push_back(ModelRole::llm);
        if (text_->projector != nullptr) {
            status.loaded.push_back(ModelRole::projector);
        }
        if (text_->spec != nullptr) {
            status.loaded.push_back(ModelRole::draft);
        }
    }
    if (embedder_) {
        status.loaded.push_back(ModelRole::embedder);
    }
    if (reranker_) {
        status.loaded.push_back(ModelRole::reranker);
    }
    if (classifierLoaded_) {
        status.loaded.push_back(ModelRole::classifier);
    }
    // Finished slots stay in active_ until the next reapFinished, so they are left out of the
    // count here.
    const auto unfinished = [](const auto& slots) {
        return std::count_if(slots.begin(), slots.end(), [](const auto& slot) { return !slot->isFinished; });
    };
    status.activeRequests = static_cast<int64_t>(unfinished(active_) + unfinished(waiting_));
    return status;
}

void LlamaEngine::prefixCacheBytes(Reply<size_t> reply) {
    post([this, reply = std::move(reply)] { reply(prefixes_.bytes()); });
}

void LlamaEngine::imageEncodes(Reply<ImageEncodeCounts> reply) {
    // The counters live in the text model and change on the engine thread, hence the post. Without
    // a text model the counts keep their defaults.
    post([this, reply = std::move(reply)] {
        ImageEncodeCounts counts;
        if (text_) {
            counts = text_->encodes;
            counts.keptBytes = text_->pictures.bytes();
            counts.keptPictures = text_->pictures.size();
        }
        reply(counts);
    });
}

void LlamaEngine::cancelAll() {
    for (auto* list : {&waiting_, &active_}) {
        for (const auto& slot : *list) {
            slot->finish(StopReason::cancelled, std::nullopt);
            // A waiting slot has not been given a sequence yet and has nothing to return. For the
            // others the sequence is emptied before its number goes back to the free list.
            if (slot->sequence >= 0 && text_) {
                text_->removeSequence(slot->sequence);
                text_->freeSequences.push_back(slot->sequence);
            }
        }
        list->clear();
    }
}

void LlamaEngine::embed(EmbedRequest request, Reply<EmbedReply> reply) {
    post([this, request = std::move(request), reply = std::move(reply)] {
        reply(timed<EmbedReply>([&](EmbedReply& result) {
            // The throw is caught by timed and reaches the caller as an error reply.
            if (!embedder_) {
                throw EngineError::notLoaded("embedder");
            }
            result.vectors = embedder_->embed(request.texts);
        }));
    });
}

void LlamaEngine::rerank(RerankRequest request, Reply<RerankReply> reply) {
    post([this, request = std::move(request), reply = std::move(reply)] {
        reply(timed<RerankReply>([&](RerankReply& result) {
            if (!reranker_) {
                throw EngineError::notLoaded("reranker");
            }
            result.scores = reranker_->rerank(request.query, request.documents);
        }));
    });
}

void LlamaEngine::count(CountRequest request, Reply<CountReply> reply) {
    post([this, request = std::move(request), reply = std::move(reply)] {
        CountReply result;
        if (!text_) {
            result.error = EngineError::notLoaded("llm").what();
            reply(result);
            return;
        }
        try {
            for (const auto& text : request.texts) {
                // Special tokens are not added, so this counts the text alone, unlike a prompt in
                // prepare.
                result.tokens.push_back(static_cast<int64_t>(text_->model->tokenize(text, false).size()));
            }
        } catch (const std::exception& e) {
            // One failing text discards the counts before it, so tokens either matches the texts
            // one for one or the reply is an error.
            result = CountReply();
            result.error = e.what();
            result.errorCode = errorCodeOf(e);
        }
        reply(result);
    });
}

void LlamaEngine::generate(GenerateRequest request, Slot::TokenHandler onToken, Reply<GenerateReply> reply) {
    post([this, request = std::move(request), onToken = std::move(onToken), reply = std::move(reply)]() mutable {
        // A status asked right after the reply must no longer count this request.
        auto answer = [this, reply = std::move(reply)](const GenerateReply& result) {
            publish();
            reply(result);
        };
        auto slot = std::make_shared<Slot>(std::move(request), std::move(onToken), std::move(answer));
        // Looked up even when the request is refused below, so that a cancel for this id is used
        // up.
        slot->cancelled = takeEarlyCancel(slot->request.id);
        if (!text_) {
            slot->finish(StopReason::error, EngineError::notLoaded("llm").what());
            return;
        }
        // With 4 sequences up to 32 requests wait and the next is refused at once.
        if (static_cast<int64_t>(waiting_.size()) >= waitingPerSequence * text_->sequences) {
            slot->finish(StopReason::error, "the inference service is busy: too many requests waiting");
            return;
        }
        waiting_.push_back(std::move(slot));
    });
}

void LlamaEngine::cancel(std::string id) {
    post([this, id = std::move(id)] {
        bool found = false;
        for (auto* list : {&waiting_, &active_}) {
            for (const auto& slot : *list) {
                if (slot->request.id == id) {
                    // Just a mark: the slot is finished by a later pass, at its start or on
                    // admission, where its sequence can be returned in order.
                    slot->cancelled = true;
                    found = true;
                }
            }
        }
        if (found) {
            return;
        }
        takeEarlyCancel(id); // the expired go, and an earlier cancel for this id
        // Expired entries and this id are gone by now, so at 64 entries the oldest one makes room.
        if (earlyCancels_.size() == earlyCancelsKept) {
            earlyCancels_.pop_front();
        }
        earlyCancels_.emplace_back(id, Clock::now());
    });
}

bool LlamaEngine::takeEarlyCancel(const std::string& id) {
    const auto now = Clock::now();
    // Entries are added at the back, so the oldest are in front and the loop can stop at the first
    // that is young enough.
    while (!earlyCancels_.empty() && now - earlyCancels_.front().second > earlyCancelKept) {
        earlyCancels_.pop_front();
    }
    const auto found =
        std::find_if(earlyCancels_.begin(), earlyCancels_.end(), [&](const auto& early) { return early.first == id; });
    if (found == earlyCancels_.end()) {
        return false;
    }
    // Removed when found, so one cancel stops one request and not a later one with the same id.
    earlyCancels_.erase(found);
    return true;
}

bool LlamaEngine::hasGenerationWork() const { return text_ && (!waiting_.empty() || !active_.empty()); }

// A failure that no single request owns ends every request of the pass; the models stay
// loaded and the next pass starts afresh.
void LlamaEngine::generationPass() {
    try {
        // Cancelled requests are finished and reaped first, so their sequences are free for
        // admitWaiting in this same pass and no decoding is spent on them.
        for (const auto& slot : active_) {
            if (slot->cancelled) {
                slot->finish(StopReason::cancelled, std::nullopt);
            }
        }
        reapFinished();
        admitWaiting();
        startPending();
        if (!active_.empty()) {
            DecodeStep(*text_, prefixes_, active_).run();
        }
    } catch (const std::exception& error) {
        endActive(failureText("generation", error), errorCodeOf(error));
    }
    // Also runs after a failure, when endActive has finished the active slots; their sequences are
    // back before the next pass. Waiting requests are untouched.
    reapFinished();
}

void LlamaEngine::endActive(const std::string& error, ErrorCode code) {
    for (const auto& slot : active_) {
        slot->finish(StopReason::error, error, code);
    }
}

void LlamaEngine::reapFinished() {
    for (const auto& slot : active_) {
        if (!slot->isFinished) {
            continue;
        }
        // The sequence is cleared before its number is offered again, or the next request would
        // read on after old tokens. This must come before the erase, which drops the slot.
        text_->removeSequence(slot->sequence);
        text_->freeSequences.push_back(slot->sequence);
    }
    std::erase_if(active_, [](const auto& slot) { return slot->isFinished; });
}

void LlamaEngine::admitWaiting() {
    while (!waiting_.empty() && !text_->freeSequences.empty()) {
        auto slot = waiting_.front();
        waiting_.erase(waiting_.begin());
        slot->sequence = text_->freeSequences.back();
        text_->freeSequences.pop_back();
        // The slot joins active_ before it is prepared, because reapFinished returns sequences of
        // active slots. A cancelled one thus gives its number back too.
        active_.push_back(slot);
        if (slot->cancelled) {
            slot->finish(StopReason::cancelled, std::nullopt);
            continue;
        }
        forRequest(*slot, "preparation", [&] { prepareRequest(*text_, *slot); });
    }
}

void LlamaEngine::startPending() {
    std::vector<Slot*> order;
    int64_t used = 0;
    for (const auto& slot : active_) {
        if (slot->isFinished) {
            continue;
        }
        if (slot->started) {
            // All sequences share one context, so a started request reserves its prompt and its
            // full answer length, not just what it has used so far.
            used += slot->reply.promptTokens + slot->maxTokens;
        }
    }
    // Interactive requests come first; within both groups the order of admission is kept.
    for (bool interactive : {true, false}) {
        for (const auto& slot : active_) {
            if (!slot->isFinished && !slot->started && slot->request.interactive == interactive) {
                order.push_back(slot.get());
            }
        }
    }
    std::vector<Slot*> taken;
    for (Slot* slot : order) {
        const int64_t need = slot->reply.promptTokens + slot->maxTokens;
        if (used + need > text_->contextLength) {
            // Stops at the first that does not fit instead of trying smaller ones, which could
            // otherwise keep overtaking it. With 8192 positions and 6000 reserved, a need of 2000
            // is taken; a following 300 makes 8300 and waits.
            break;
        }
        used += need;
        taken.push_back(slot);
    }
    for (Slot* slot : taken) {
        forRequest(*slot, "start", [&] { startRequest(*text_, prefixes_, *slot); });
    }
}

} // namespace qor
