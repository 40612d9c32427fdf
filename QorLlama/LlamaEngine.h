#pragma once

#include "services/GenerationMessages.h"
#include "services/ModelMessages.h"
#include "QorLlama/ImageEmbeddings.h"
#include "QorLlama/Slot.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qor {

class ClassifierWorker;
class KeepAwake;
class PoolingModel;
class TextModel;

// The one model engine of the service process. Every call runs on its own serial
// executor thread, one at a time; the generation loop runs one pass between calls.
// Replies are delivered on that thread through the given handlers.
class LlamaEngine {
public:
    template <typename T>
    using Reply = std::function<void(const T&)>;

    // Requests that may wait for a sequence, per sequence of the chat model. Eight behind
    // each running request queue a burst of the application's work; more would only hold
    // memory and leave the last of them waiting for minutes, so they are told "busy".
    static constexpr int64_t waitingPerSequence = 8;
    // A cancel can arrive before its request does (a Stop right after the send): it is kept this
    // long for the request to come, and at most this many such cancels are kept.
    static constexpr std::chrono::seconds earlyCancelKept{10};
    static constexpr size_t earlyCancelsKept = 64;

    LlamaEngine();
    ~LlamaEngine();
    LlamaEngine(const LlamaEngine&) = delete;
    LlamaEngine& operator=(const LlamaEngine&) = delete;

    // Takes ownership of the descriptors and closes them once the load is done.
    void load(LoadRequest request, std::vector<int> files, Reply<LoadReply> reply);
    void unload(std::string role, Reply<ServiceStatus> reply);
    void generate(GenerateRequest request, Slot::TokenHandler onToken, Reply<GenerateReply> reply);
    void cancel(std::string id);
    void embed(EmbedRequest request, Reply<EmbedReply> reply);
    void rerank(RerankRequest request, Reply<RerankReply> reply);
    void count(CountRequest request, Reply<CountReply> reply);
    void classify(ClassifyRequest request, Reply<ClassifyReply> reply);
    // Answered at once, on the calling thread, with what the engine last published: after every
    // call it ran and every generation pass, and before it answers a load or an unload.
    void status(Reply<ServiceStatus> reply);
    // The same as the message a status call answers with: coded once for each published state,
    // however often it is asked for.
    std::string statusMessage() const;
    // Bytes held by saved prompt prefixes; answered on the executor.
    void prefixCacheBytes(Reply<size_t> reply);
    // Pictures encoded and taken from the kept encodes since the projector was loaded; on the executor.
    void imageEncodes(Reply<ImageEncodeCounts> reply);

private:
    void post(std::function<void()> task);
    void run();

    LoadReply loadNow(const LoadRequest& request, const std::vector<int>& files);
    void loadText(const LoadRequest& request, const std::vector<int>& files, LoadReply& reply);
    void loadClassifier(std::vector<int> files, Reply<LoadReply> reply);
    ServiceStatus unloadNow(const std::string& role);
    ServiceStatus statusNow() const;
    // On the engine's thread: makes its state the one that status answers.
    void publish();
    ServiceStatus published() const;
    void cancelAll();
    void dropText();

    // Generation, one pass at a time.
    bool hasGenerationWork() const;
    void generationPass();
    void reapFinished();
    void admitWaiting();
    void startPending();
    void endActive(const std::string& error, ErrorCode code);

    std::unique_ptr<TextModel> text_;
    std::unique_ptr<PoolingModel> embedder_;
    std::unique_ptr<PoolingModel> reranker_;
    std::vector<std::shared_ptr<Slot>> waiting_;
    std::vector<std::shared_ptr<Slot>> active_;
    // Cancels for ids no request had yet, oldest first; on the engine's thread.
    std::deque<std::pair<std::string, Clock::time_point>> earlyCancels_;
    bool takeEarlyCancel(const std::string& id);
    PrefixCache prefixes_;
    std::unique_ptr<KeepAwake> activity_;
    bool classifierLoaded_ = false;

    mutable std::mutex statusLock_;
    ServiceStatus published_;              // under statusLock_
    mutable std::string publishedMessage_; // under statusLock_: published_ coded, empty until asked for
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    // Runs beside the engine; its replies come back through the engine's queue.
    std::unique_ptr<ClassifierWorker> classifier_;
    std::thread thread_;
};

} // namespace qor
