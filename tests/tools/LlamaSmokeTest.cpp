// llama.cpp as built here, run on the generated test models: each loads from an open
// descriptor, the way the inference service receives model files.
#include "tests/tools/TestModels.h"

#include <common/chat.h>
#include <llama-cpp.h>
#include <llama.h>
#include <mtmd-helper.h>
#include <mtmd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qor {
namespace {

namespace fs = std::filesystem;

// Runs small generated text, embedding, reranker and projector models through llama.cpp and mtmd
// on the CPU, checking sizes, exact round trips and that results are usable, not that answers make
// sense. Most tests get a model from loadModel, which holds a Descriptor open during the load,
// then a context from newContext, and feed it tokens from tokenize. The model must outlive its
// context, so each test declares the model first and lets reverse destruction free the context
// before it. The last test writes the models again and compares bytes.
class Descriptor {
public:
    // A failed open leaves -1 here, and the test notices later, when the load through path() gives
    // no model.
    explicit Descriptor(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same number twice, and the second close could hit an unrelated file
    // that had since been given that number.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // The path names this process's own descriptor, so it works only while the object lives;
    // descriptor 5 gives "/dev/fd/5".
    std::string path() const { return "/dev/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// The descriptor closes on return, after the load has finished. A failed load returns an empty
// pointer, so callers assert on the result before using it.
llama_model_ptr loadModel(const fs::path& path) {
    const Descriptor descriptor(path);
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = 0;
    return llama_model_ptr(llama_model_load_from_file(descriptor.path().c_str(), params));
}

// The batch and micro-batch sizes match because llama_encode needs the whole input in a single
// micro-batch; with both at 512, an input may fill the context.
llama_context_ptr newContext(llama_model* model, bool embeddings) {
    llama_context_params params = llama_context_default_params();
    params.n_ctx = 512;
    params.n_batch = 512;
    params.n_ubatch = 512;
    params.n_threads = 2;
    params.n_threads_batch = 2;
    params.embeddings = embeddings;
    return llama_context_ptr(llama_init_from_model(model, params));
}

// Special tokens written out in the text are parsed as such, whatever addSpecial says; that flag
// only governs the ones the vocabulary adds itself.
std::vector<llama_token> tokenize(const llama_model* model, const std::string& text, bool addSpecial) {
    const llama_vocab* vocab = llama_model_get_vocab(model);
    // Leaves one slot per byte plus eight for added special tokens, so " the" gets 12 slots.
    std::vector<llama_token> tokens(text.size() + 8);
    const int n = llama_tokenize(vocab, text.c_str(), static_cast<int32_t>(text.size()), tokens.data(),
                                 static_cast<int32_t>(tokens.size()), addSpecial, true);
    // A negative count means the buffer was too small; it becomes an empty result, like empty
    // input.
    tokens.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return tokens;
}

std::string detokenize(const llama_model* model, const std::vector<llama_token>& tokens) {
    std::string text(tokens.size() * 32, '\0');
    // The first flag drops the special tokens added around the text, such as the leading BOS, so
    // the result can equal the original prompt; the second keeps other special tokens from being
    // written out.
    const int n = llama_detokenize(llama_model_get_vocab(model), tokens.data(), static_cast<int32_t>(tokens.size()),
                                   text.data(), static_cast<int32_t>(text.size()), true, false);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

class LlamaSmoke : public testing::Test {
protected:
    static void SetUpTestSuite() { llama_backend_init(); }
    const TestModelFiles& models = testModels();
};

TEST_F(LlamaSmoke, TextModelTokenizesDecodesAndSamples) {
    const llama_model_ptr model = loadModel(models.text);
    ASSERT_TRUE(model);
    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    EXPECT_EQ(llama_model_n_embd(model.get()), test_models::textEmbeddingLength);
    EXPECT_EQ(llama_model_n_ctx_train(model.get()), test_models::textContextLength);

    // The two escaped bytes are one UTF-8 character, so the round trip also covers text outside
    // ASCII. The space after them ends the hex escape.
    const std::string prompt = "Once upon a time, the caf\xc3\xa9 opened.";
    const std::vector<llama_token> tokens = tokenize(model.get(), prompt, true);
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.front(), llama_vocab_bos(vocab));
    EXPECT_EQ(detokenize(model.get(), tokens), prompt);
    // Without merges these four bytes would come back as several tokens.
    EXPECT_EQ(tokenize(model.get(), " the", false).size(), 1u) << "merges make multi-byte tokens";
    EXPECT_EQ(tokenize(model.get(), test_models::imEnd, false), std::vector<llama_token>{llama_vocab_eot(vocab)});
    EXPECT_TRUE(llama_vocab_is_eog(vocab, llama_vocab_eot(vocab)));

    const llama_context_ptr context = newContext(model.get(), false);
    ASSERT_TRUE(context);
    // llama_batch_get_one takes a mutable pointer and copies nothing, so the const tokens are
    // copied into a buffer that lives through the decode.
    std::vector<llama_token> input = tokens;
    ASSERT_EQ(llama_decode(context.get(), llama_batch_get_one(input.data(), static_cast<int32_t>(input.size()))), 0);

    llama_sampler_ptr sampler(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    // The chain takes ownership of the samplers added to it. Order matters: top-k narrows the
    // candidates to 40, then the seeded draw picks one of them.
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_top_k(40));
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_dist(42));
    for (int i = 0; i < 8; ++i) {
        // Index -1 reads the logits of the last decoded token, so each sampled token is decoded
        // before the next draw.
        llama_token next = llama_sampler_sample(sampler.get(), context.get(), -1);
        ASSERT_GE(next, 0);
        ASSERT_LT(next, llama_vocab_n_tokens(vocab));
        ASSERT_EQ(llama_decode(context.get(), llama_batch_get_one(&next, 1)), 0);
    }
}

TEST_F(LlamaSmoke, LoadsFromAFilePointerOnceRewound) {
    // Declared before the model, so the file is closed after the model is freed.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(models.text.c_str(), "rb"), std::fclose);
    ASSERT_TRUE(file);
    std::fseek(file.get(), 64, SEEK_SET); // as a descriptor someone has read from
    // Loading starts at the current position, where offset 64 would miss the file header.
    std::rewind(file.get());
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = 0;
    const llama_model_ptr model(llama_model_load_from_file_ptr(file.get(), params));
    ASSERT_TRUE(model);
    EXPECT_EQ(llama_model_n_embd(model.get()), test_models::textEmbeddingLength);
}

TEST_F(LlamaSmoke, ChatTemplateAppliesBothWays) {
    const llama_model_ptr model = loadModel(models.text);
    ASSERT_TRUE(model);
    const char* source = llama_model_chat_template(model.get(), nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source, test_models::chatTemplate);
    const std::string expected =
        "<|im_start|>system\nBe brief.<|im_end|>\n<|im_start|>user\nHi<|im_end|>\n<|im_start|>assistant\n";

    const llama_chat_message messages[] = {{"system", "Be brief."}, {"user", "Hi"}};
    // The expected text is 91 bytes, well within 256; the returned length, not a terminator, marks
    // its end.
    std::string builtIn(256, '\0');
    const int n =
        llama_chat_apply_template(source, messages, 2, true, builtIn.data(), static_cast<int32_t>(builtIn.size()));
    ASSERT_GT(n, 0);
    builtIn.resize(static_cast<size_t>(n));
    EXPECT_EQ(builtIn, expected);

    // The empty override selects the model's own template, this time rendered by the common
    // library, which must agree with the C function above.
    const common_chat_templates_ptr templates = common_chat_templates_init(model.get(), "");
    common_chat_templates_inputs inputs;
    for (const auto& [role, content] : {std::pair{"system", "Be brief."}, std::pair{"user", "Hi"}}) {
        common_chat_msg message;
        message.role = role;
        message.content = content;
        inputs.messages.push_back(message);
    }
    EXPECT_EQ(common_chat_templates_apply(templates.get(), inputs).prompt, expected);
}

TEST_F(LlamaSmoke, EmbeddingModelReturnsVectorsOfItsWidth) {
    const llama_model_ptr model = loadModel(models.embedding);
    ASSERT_TRUE(model);
    ASSERT_EQ(llama_model_n_embd(model.get()), test_models::embeddingLength);
    const llama_context_ptr context = newContext(model.get(), true);
    ASSERT_TRUE(context);
    EXPECT_EQ(llama_pooling_type(context.get()), LLAMA_POOLING_TYPE_MEAN);

    // Uses EXPECT because ASSERT returns without a value, which a lambda returning a vector can't
    // do.
    auto embed = [&](const std::string& text) {
        std::vector<llama_token> tokens = tokenize(model.get(), text, true);
        EXPECT_EQ(llama_encode(context.get(), llama_batch_get_one(tokens.data(), static_cast<int32_t>(tokens.size()))),
                  0);
        const float* vector = llama_get_embeddings_seq(context.get(), 0);
        EXPECT_NE(vector, nullptr);
        // Copied out because the context owns the memory and the next encode reuses it.
        return vector ? std::vector<float>(vector, vector + test_models::embeddingLength) : std::vector<float>{};
    };
    const std::vector<float> invoice = embed("invoice from the plumber");
    const std::vector<float> passport = embed("passport renewal");
    double norm = 0;
    for (const float value : invoice) {
        ASSERT_TRUE(std::isfinite(value));
        norm += value * value;
    }
    // This is the squared length; it rules out an all-zero or empty vector.
    EXPECT_GT(norm, 0.0);
    EXPECT_NE(invoice, passport);
}

TEST_F(LlamaSmoke, RerankerScoresPairs) {
    const llama_model_ptr model = loadModel(models.reranker);
    ASSERT_TRUE(model);
    ASSERT_EQ(llama_model_n_cls_out(model.get()), 1u);
    const llama_context_ptr context = newContext(model.get(), true);
    ASSERT_TRUE(context);
    EXPECT_EQ(llama_pooling_type(context.get()), LLAMA_POOLING_TYPE_RANK);
    const llama_vocab* vocab = llama_model_get_vocab(model.get());

    // Joins the pair into one sequence, query, separator, document, end; rank pooling then leaves
    // one score for sequence 0.
    auto score = [&](const std::string& query, const std::string& document) {
        std::vector<llama_token> tokens = tokenize(model.get(), query, true);
        tokens.push_back(llama_vocab_sep(vocab));
        for (const llama_token token : tokenize(model.get(), document, false)) {
            tokens.push_back(token);
        }
        tokens.push_back(llama_vocab_eos(vocab));
        EXPECT_EQ(llama_encode(context.get(), llama_batch_get_one(tokens.data(), static_cast<int32_t>(tokens.size()))),
                  0);
        const float* result = llama_get_embeddings_seq(context.get(), 0);
        // NAN makes a missing result fail the finite checks below.
        return result ? *result : NAN;
    };
    const float plumber = score("who fixed the sink", "invoice from the plumber");
    const float passport = score("who fixed the sink", "passport renewal");
    EXPECT_TRUE(std::isfinite(plumber));
    EXPECT_TRUE(std::isfinite(passport));
    // Only a difference is required; which document ranks higher is not checked.
    EXPECT_NE(plumber, passport);
}

TEST_F(LlamaSmoke, ProjectorEncodesAnImageIntoTheTextModel) {
    const llama_model_ptr model = loadModel(models.text);
    ASSERT_TRUE(model);
    const llama_context_ptr context = newContext(model.get(), false);
    ASSERT_TRUE(context);

    const Descriptor projector(models.projector);
    mtmd_context_params params = mtmd_context_params_default();
    params.use_gpu = false;
    params.n_threads = 2;
    params.print_timings = false;
    params.warmup = false;
    const mtmd::context_ptr mtmd(mtmd_init_from_file(projector.path().c_str(), model.get(), params));
    ASSERT_TRUE(mtmd);
    EXPECT_TRUE(mtmd_support_vision(mtmd.get()));

    constexpr uint32_t width = 40;
    constexpr uint32_t height = 30;
    std::vector<unsigned char> rgb(width * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Wraps at 256, so byte 36 is 252 and byte 37 is 3, giving a varied image rather than a
        // flat one.
        rgb[i] = static_cast<unsigned char>(i * 7);
    }
    const mtmd::bitmap_ptr bitmap(mtmd_bitmap_init(width, height, rgb.data()));
    // The prompt needs one marker per bitmap passed, or mtmd_tokenize fails.
    const std::string prompt = std::string("What is in ") + mtmd_default_marker() + "?";
    const mtmd_input_text text{prompt.c_str(), prompt.size(), true, true};
    const mtmd::input_chunks_ptr chunks(mtmd_input_chunks_init());
    const mtmd_bitmap* bitmaps[] = {bitmap.get()};
    ASSERT_EQ(mtmd_tokenize(mtmd.get(), chunks.get(), &text, bitmaps, 1), 0);

    size_t imageTokens = 0;
    for (size_t i = 0; i < mtmd_input_chunks_size(chunks.get()); ++i) {
        const mtmd_input_chunk* chunk = mtmd_input_chunks_get(chunks.get(), i);
        if (mtmd_input_chunk_get_type(chunk) == MTMD_INPUT_CHUNK_TYPE_IMAGE) {
            imageTokens += mtmd_input_chunk_get_n_tokens(chunk);
        }
    }
    EXPECT_EQ(imageTokens, static_cast<size_t>(test_models::imageTokens));

    llama_pos past = 0;
    // Starts at position 0 in sequence 0, with batches of up to 64 tokens, and asks for logits at
    // the end, which the sampler below reads.
    ASSERT_EQ(mtmd_helper_eval_chunks(mtmd.get(), context.get(), chunks.get(), 0, 0, 64, true, &past), 0);
    // Compares positions, not tokens, as an image may take fewer positions than tokens.
    EXPECT_EQ(past, static_cast<llama_pos>(mtmd_helper_get_n_pos(chunks.get())));
    llama_sampler_ptr greedy(llama_sampler_init_greedy());
    EXPECT_GE(llama_sampler_sample(greedy.get(), context.get(), -1), 0);
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(LlamaSmoke, GeneratorWritesTheSameBytesEveryTime) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path folder = fs::path(testing::TempDir()) / ("qor-test-models-" + std::to_string(::getpid()));
    const TestModelFiles again = writeTestModels(folder);
    // EXPECT lets a mismatch still reach the folder's removal.
    EXPECT_EQ(contents(again.text), contents(models.text));
    EXPECT_EQ(contents(again.embedding), contents(models.embedding));
    EXPECT_EQ(contents(again.reranker), contents(models.reranker));
    EXPECT_EQ(contents(again.projector), contents(models.projector));
    fs::remove_all(folder);
}

} // namespace
} // namespace qor
