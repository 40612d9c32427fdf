#pragma once

#include "QorLlama/ClefHead.h"
#include "services/GenerationMessages.h"
#include "QorLlama/LlamaModel.h"
#include "QorLlama/Slot.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct llama_context;
struct mtmd_context;

namespace qor {

// A loaded page classifier: the language model with its own context, the projector,
// the head and the schema.
class ClassifierModel {
public:
    // Files: the model's files, then the projector, the head weights and the schema.
    explicit ClassifierModel(const std::vector<int>& files);
    ~ClassifierModel();
    ClassifierModel(const ClassifierModel&) = delete;
    ClassifierModel& operator=(const ClassifierModel&) = delete;

    ClassifierAnswers classify(const Bytes& image, int64_t& promptTokens);

    std::shared_ptr<LlamaModel> model;
    llama_context* context = nullptr;
    mtmd_context* projector = nullptr;
    ClefHead head;
    ClefSchema schema;
    std::unique_ptr<TokenBatch> batch;
    int64_t dimension = 0;

private:
    int32_t decodeTokens(const std::vector<int32_t>& ids, int32_t from, std::vector<float>& hidden);
    int32_t decodeImage(const Bytes& image, int32_t from, std::vector<float>& hidden);
};

// Runs the classifier on its own serial thread, beside the engine.
class ClassifierWorker {
public:
    ClassifierWorker();
    ~ClassifierWorker();
    ClassifierWorker(const ClassifierWorker&) = delete;
    ClassifierWorker& operator=(const ClassifierWorker&) = delete;

    // Takes ownership of the descriptors. Replies with the model's size or the error text.
    void load(std::vector<int> files, std::function<void(uint64_t, std::optional<std::string>)> reply);
    void unload(std::function<void()> done);
    void classify(Bytes image, std::function<void(const ClassifyReply&)> reply);

private:
    void post(std::function<void()> task);

    std::unique_ptr<ClassifierModel> model_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace qor
