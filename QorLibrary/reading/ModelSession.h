#pragma once

// The one owner of the local models while a library is open: it makes sure the inference service
// holds the model a caller needs before the caller sends work to it, loads each model once even
// when many callers ask at the same moment, and bounds every model call by the call time-out and
// by the caller giving up.
//
// Whether a model is loaded is always asked of the service, never remembered: a service that
// restarted and lost its models gets them again on the next call. Calls block the calling thread;
// a caller that stops its stop token leaves at once with ModelCancelled while a load it joined
// goes on for the others. Each load runs on a thread the session owns; closing the session stops
// the loads and joins their threads.

#include "reading/PageReadError.h"

#include <QorInference/InferenceClient.h>
#include <QorInference/ModelCatalog.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qor {

class ModelSession {
public:
    using Status = std::function<ServiceStatus()>;
    // Read handles of the named files of a pack, in order; throws what the model store throws.
    using Files = std::function<std::vector<UniqueFd>(const std::vector<std::string>& names, const std::string& pack)>;
    // Told whether the language model came up, on the loading thread.
    using Started = std::function<void(bool)>;

    static constexpr const char* modelStarted = "QuorrelDocsModelStarted";
    static constexpr bool draftHeadEnabled = true;

    // The client must outlive the session. Without a status call the client is asked, and a
    // stopped load stops waiting for its answer; without a file opener the model store of this
    // computer opens the files.
    static std::shared_ptr<ModelSession> make(InferenceClient& client, TierModels models, Status status = {},
                                              Files files = {}, Started started = {});
    ~ModelSession();
    ModelSession(const ModelSession&) = delete;
    ModelSession& operator=(const ModelSession&) = delete;

    // Returns once the language model and its projector are loaded in the service.
    void loadLanguageModel(std::stop_token stop = {});
    // embedder, reranker or classifier; returns at once when the set has no such model.
    void ensureLoaded(ModelRole role, std::stop_token stop = {});
    // Warms every model in parallel; failures are dropped. Stopping leaves at once, the loads go on.
    void loadAll(bool classifier, bool reranker, std::stop_token stop = {});
    // Stops the loads in progress and waits for their threads; later loads fail with ModelCancelled.
    void close();
    bool isLoaded(ModelRole role);

    const TierModels& models() const { return models_; }
    LoadRequest languageModelRequest() const { return models_.loadRequest(ModelRole::llm); }

    static void logGeneration(const GenerateReply& reply);
    // Of the model set of the AI mode in force.
    static std::chrono::seconds callTimeout();
    // The query prefix and the document prefix put before texts this set's embedder embeds.
    std::pair<std::string, std::string> embeddingPrefixes() const {
        return {models_.queryPrefix(), models_.documentPrefix()};
    }

private:
    ModelSession(InferenceClient& client, TierModels models, Status status, Files files, Started started);

    using Body = void (ModelSession::*)(ModelRole, std::stop_token);
    // A load's thread with its outcome, ready once the thread is about to end.
    struct Loader {
        std::shared_future<void> outcome;
        std::jthread thread;
    };

    void join(ModelRole key, Body body, std::stop_token stop);
    void loadMainModels(ModelRole, std::stop_token stop);
    void loadPoolingModel(ModelRole role, std::stop_token stop);
    bool serviceHolds(const std::vector<ModelRole>& roles, std::stop_token stop = {});
    LoadReply load(ModelRole role, const std::vector<std::string>& names, const std::string& pack,
                   std::stop_token stop);

    InferenceClient& client_;
    const TierModels models_;
    const Status status_;
    const Files files_;
    const Started started_;

    std::mutex lock_;
    bool closed_ = false;
    // The running load of each role; the language model's load, which brings its projector and
    // draft head along, runs under llm.
    std::map<ModelRole, std::shared_future<void>> loads_;
    std::vector<Loader> loaders_;
};

// Waits for a reply the service sends, giving up with ModelCancelled once stop is requested.
template <class Reply>
Reply awaitReply(InferenceClient& client, std::future<Reply>& reply, std::stop_token stop) {
    using namespace std::chrono_literals;
    while (client.waitFor(reply, 20ms) != std::future_status::ready)
        if (stop.stop_requested()) throw ModelCancelled();
    return reply.get();
}

// Runs one model call, given its own stop token, on a thread of its own and waits for it: at most
// timeout on a clock that keeps counting through suspend, then the service is told to cancel the
// request and PageReadError "model took longer than … seconds" is thrown. When the caller stops,
// the service is told to cancel and ModelCancelled is thrown. A reply that stopped as cancelled
// becomes PageReadError "model call cancelled". cancel must not block.
GenerateReply withModelDeadline(const std::string& id, const std::function<void(const std::string&)>& cancel,
                                const std::function<GenerateReply(std::stop_token)>& operation,
                                std::stop_token stop = {},
                                std::chrono::duration<double> timeout = ModelSession::callTimeout());

} // namespace qor
