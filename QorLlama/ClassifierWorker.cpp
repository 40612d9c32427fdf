/*
 * Answers a fixed set of questions about a page image by running a language model over prefix
 * tokens, image and remaining tokens, and scoring the hidden states with a separate head.
 * ClassifierModel loads and checks the files and does one page at a time; its decode steps append
 * one row of floats per token to a shared vector, and the schema's spans point into those rows.
 * ClassifierWorker owns one thread that runs load, unload and classify in the order posted, so the
 * model is used by that thread alone and replies are called on it.
 */
#include "QorLlama/ClassifierWorker.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/TextModel.h"
#include "QorLlama/bridge/QorBridge.h"

#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

#include <unistd.h>

namespace qor {

namespace {

// Both the token batch and the context's n_batch take this size, and decoding splits its input by
// it. They have to agree, as llama_decode takes no more than n_batch tokens at once.
constexpr int32_t kBatch = 2048;

std::string readAll(int fd) {
    std::string bytes;
    char buffer[65536];
    // The descriptor may have been read before, so reading starts at the beginning whatever its
    // offset. It is left open for the caller.
    lseek(fd, 0, SEEK_SET);
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            throw EngineError::classifier("a classifier file could not be read");
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// Carries state through the C callback's void pointer. The context is borrowed, and failed lets
// the caller tell missing states from a decode that went wrong.
struct HiddenCollector {
    llama_context* context;
    int64_t dimension;
    std::vector<float> values;
    bool failed = false;
};

// Runs after each decoded batch of image embeddings; a non-zero return stops the decoding. Rows
// are appended, so batches of 2048 and 152 tokens end as 2200 rows in order.
int32_t collectHiddenStates(llama_batch batch, void* data) {
    auto* collector = static_cast<HiddenCollector*>(data);
    if (collector == nullptr) {
        return 1;
    }
    const float* states = qor_hidden_states(collector->context);
    if (states == nullptr) {
        collector->failed = true;
        return 1;
    }
    collector->values.insert(collector->values.end(), states, states + batch.n_tokens * collector->dimension);
    return 0;
}

} // namespace

// The last three files are projector, head and schema, in that order, and all before them belong
// to the model: of five files, two are model parts. Schema and head are read and checked against
// each other first, so a mismatch is found before the large model is loaded.
ClassifierModel::ClassifierModel(const std::vector<int>& files) {
    batch = std::make_unique<TokenBatch>(kBatch);
    if (files.size() < 4) {
        throw EngineError::classifier("needs model, projector, head and schema files");
    }
    schema = ClefSchema::decode(readAll(files[files.size() - 1]));
    const HeadTensors tensors = readHeadTensors(readAll(files[files.size() - 2]));
    head = ClefHead{schema.head.width, schema.head.heads, ClefWeights::load(tensors)};
    head.weights.validate(schema.head.hiddenSize, head.width, head.heads);
    schema.validate(head.weights);
    model = LlamaModel::load(std::vector<int>(files.begin(), files.end() - 3), -1);
    dimension = llama_model_n_embd(model->pointer);
    // The head reads each row as hiddenSize floats, so a model of another width would shift every
    // row after the first.
    if (dimension != schema.head.hiddenSize) {
        throw EngineError::classifier("model width " + std::to_string(dimension) + ", head expects " +
                                      std::to_string(schema.head.hiddenSize));
    }
    // Checked once here, so that classify can pass the schema's tokens to the decoder without
    // testing them for every page.
    for (int32_t id : schema.prefixIds) {
        if (id < 0 || id >= llama_vocab_n_tokens(model->vocab)) {
            throw EngineError::classifier("schema token " + std::to_string(id) + " is not in the vocabulary");
        }
    }
    for (int32_t id : schema.restIds) {
        if (id < 0 || id >= llama_vocab_n_tokens(model->vocab)) {
            throw EngineError::classifier("schema token " + std::to_string(id) + " is not in the vocabulary");
        }
    }
    mtmd_context_params projectorParams = mtmd_context_params_default();
    projectorParams.use_gpu = false;
    projectorParams.n_threads = promptThreads();
    // The projector is opened by path, so the descriptor is turned into one.
    const std::string path = fdPath(files[files.size() - 3]);
    projector = mtmd_init_from_file(path.c_str(), model->pointer, projectorParams);
    if (projector == nullptr) {
        throw EngineError::loadFailed(engineLog::take());
    }
    llama_context_params params = llama_context_default_params();
    params.n_threads = decodeThreads();
    params.n_threads_batch = promptThreads();
    // Prefix, image and remaining tokens of one page share these 8192 positions.
    params.n_ctx = 8192;
    params.n_batch = kBatch;
    params.n_ubatch = 512;
    params.n_seq_max = 1;
    // Without pooling the model keeps a state for each token, which the head's spans need.
    params.pooling_type = LLAMA_POOLING_TYPE_NONE;
    context = llama_init_from_model(model->pointer, params);
    if (context == nullptr) {
        // The destructor doesn't run when a constructor throws, so the raw projector pointer has
        // to be freed by hand.
        mtmd_free(projector);
        projector = nullptr;
        throw EngineError::contextFailed(engineLog::take());
    }
    qor_hidden_states_enable(context);
}

// The body runs before the members are destroyed, so the model still exists while the projector
// and context made from it are freed.
ClassifierModel::~ClassifierModel() {
    if (projector != nullptr) {
        mtmd_free(projector);
    }
    if (context != nullptr) {
        llama_free(context);
    }
}

// Returns the position after the last token, for the next part to continue from. 5000 tokens from
// position 0 go in batches of 2048, 2048 and 904 and return 5000; an empty list decodes nothing
// and returns from.
int32_t ClassifierModel::decodeTokens(const std::vector<int32_t>& ids, int32_t from, std::vector<float>& hidden) {
    int32_t position = from;
    for (size_t start = 0; start < ids.size(); start += kBatch) {
        batch->clear();
        const size_t end = std::min(ids.size(), start + kBatch);
        for (size_t i = start; i < end; ++i) {
            batch->add(ids[i], position++, 0, false);
        }
        if (llama_decode(context, batch->raw) != 0) {
            throw EngineError::classifier("text decode failed");
        }
        const float* states = qor_hidden_states(context);
        if (states == nullptr) {
            throw EngineError::classifier("no hidden states");
        }
        hidden.insert(hidden.end(), states, states + batch->raw.n_tokens * dimension);
    }
    return position;
}

int32_t ClassifierModel::decodeImage(const Bytes& image, int32_t from, std::vector<float>& hidden) {
    mtmd_input_chunks* chunks = tokenizeImage(image, mtmd_default_marker(), projector);
    // Frees the chunks on the return inside the loop and on each throw.
    const auto freeChunks =
        std::unique_ptr<mtmd_input_chunks, void (*)(mtmd_input_chunks*)>(chunks, mtmd_input_chunks_free);
    for (size_t i = 0; i < mtmd_input_chunks_size(chunks); ++i) {
        const mtmd_input_chunk* chunk = mtmd_input_chunks_get(chunks, i);
        // The first image chunk is decoded and ends the loop; text chunks around it are skipped
        // and add no rows.
        if (mtmd_input_chunk_get_type(chunk) != MTMD_INPUT_CHUNK_TYPE_IMAGE) {
            continue;
        }
        float* embeddings = nullptr;
        // The embeddings are fetched only once encoding has succeeded, as the right side of ||
        // runs after a zero result.
        if (mtmd_encode_chunk(projector, chunk) != 0 || (embeddings = mtmd_get_output_embd(projector)) == nullptr) {
            throw EngineError::classifier("image encode failed");
        }
        HiddenCollector collector{context, dimension, {}, false};
        llama_pos position = from;
        const int32_t r = mtmd_helper_decode_image_chunk(projector, context, chunk, embeddings, from, 0, kBatch,
                                                         &position, collectHiddenStates, &collector);
        if (r != 0 || collector.failed) {
            throw EngineError::classifier("image decode failed (" + std::to_string(r) + ")");
        }
        hidden.insert(hidden.end(), collector.values.begin(), collector.values.end());
        return position;
    }
    // Reached when the tokenized input held no image chunk.
    throw EngineError::classifier("image encode failed");
}

ClassifierAnswers ClassifierModel::classify(const Bytes& image, int64_t& promptTokens) {
    // Drops what the previous page left in the context, since each page starts again at position
    // 0.
    llama_memory_clear(llama_get_memory(context), true);
    std::vector<float> hidden;
    int32_t position = decodeTokens(schema.prefixIds, 0, hidden);
    position = decodeImage(image, position, hidden);
    // Counted in rows, not positions: some models advance the position by less than the image's
    // token count. With 10 prefix rows and 300 image rows, the remaining tokens start at row 310.
    const auto offset = static_cast<int64_t>(hidden.size()) / dimension;
    decodeTokens(schema.restIds, position, hidden);
    const auto rows = static_cast<int64_t>(hidden.size()) / dimension;
    const auto questions = headQuestions(schema, offset);
    // Spans are half-open and must not be empty: with 400 rows, 310 to 400 fits and 395 to 401
    // doesn't.
    const auto inside = [&](const RowSpan& span) {
        return span.first >= 0 && span.end <= rows && span.first < span.end;
    };
    // The spans come from a file and the rows from the page, so they can first be compared here,
    // before the head uses them to find its rows.
    for (const auto& question : questions) {
        bool fits = inside(question.span);
        for (const auto& span : question.optionSpans) {
            fits = fits && inside(span);
        }
        if (!fits) {
            throw EngineError::classifier("a schema span lies outside the page's rows");
        }
    }
    const auto logits = head.score(rows, dimension, hidden, questions);
    ClassifierAnswers answers;
    // Logits pair with questions, and probabilities with options, by index, so the order of
    // headQuestions and the schema has to stay the same.
    for (size_t k = 0; k < schema.questions.size() && k < logits.size(); ++k) {
        const auto probabilities = softmax(logits[k]);
        std::map<std::string, double> answer;
        for (size_t i = 0; i < probabilities.size(); ++i) {
            answer[schema.questions[k].options[i].id] = static_cast<double>(probabilities[i]);
        }
        answers[schema.questions[k].id] = std::move(answer);
    }
    // Counts the image's rows as well as the text tokens, and is set only when the page succeeded.
    promptTokens = rows;
    return answers;
}

// The thread may run before the constructor is done, so the lock, condition, queue and flag it
// uses must be declared ahead of thread_ in the class.
ClassifierWorker::ClassifierWorker()
    : thread_([this] {
          while (true) {
              std::function<void()> task;
              {
                  std::unique_lock guard(lock_);
                  wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
                  // Stopping wins over waiting work: tasks still queued are dropped and their
                  // replies are not called.
                  if (stopping_) {
                      return;
                  }
                  task = std::move(queue_.front());
                  queue_.pop_front();
              }
              // Runs without the lock, so others can post during a long task. An exception leaving
              // the task would end the process, which is why load and classify catch inside
              // theirs.
              task();
          }
      }) {}

// The flag is set under the lock so that the waiting thread can't miss it between its test and its
// sleep. join waits for the running task, so the worker must not be destroyed from one of its own
// replies.
ClassifierWorker::~ClassifierWorker() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ClassifierWorker::post(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

// Takes over the descriptors and closes them after the attempt, whether it succeeded or threw.
void ClassifierWorker::load(std::vector<int> files, std::function<void(uint64_t, std::optional<std::string>)> reply) {
    post([this, files = std::move(files), reply = std::move(reply)] {
        // The old model goes first, so two are never held at once. If loading then fails, none is
        // left and classify answers with notLoaded.
        model_.reset();
        uint64_t size = 0;
        std::optional<std::string> error;
        try {
            auto loaded = std::make_unique<ClassifierModel>(files);
            size = llama_model_size(loaded->model->pointer);
            model_ = std::move(loaded);
        } catch (const std::exception& e) {
            // A reader's text may quote the file's own bytes.
            error = repairUTF8(e.what());
        }
        for (int fd : files) {
            close(fd);
        }
        reply(size, error);
    });
}

// Goes through the queue like the rest, so pages posted earlier are finished before the model is
// freed.
void ClassifierWorker::unload(std::function<void()> done) {
    post([this, done = std::move(done)] {
        model_.reset();
        done();
    });
}

void ClassifierWorker::classify(Bytes image, std::function<void(const ClassifyReply&)> reply) {
    post([this, image = std::move(image), reply = std::move(reply)] {
        // Taken inside the task, so the time spent waiting in the queue isn't counted.
        const auto start = Clock::now();
        ClassifyReply result;
        try {
            if (!model_) {
                throw EngineError::notLoaded("classifier");
            }
            result.answers = model_->classify(image, result.promptTokens);
        } catch (const std::exception& e) {
            // Starts from an empty reply, so that an error never comes with answers or a token
            // count.
            result = ClassifyReply();
            result.error = e.what();
            result.errorCode = errorCodeOf(e);
        }
        result.seconds = secondsSince(start);
        reply(result);
    });
}

} // namespace qor
