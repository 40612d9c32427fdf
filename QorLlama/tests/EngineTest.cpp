/*
 * Runs the engine on small test models and checks loading, generation, embedding, reranking,
 * pictures, drafting, queueing and thread counts. EngineWork shares one loaded engine among its
 * tests, so those run against whatever state earlier ones left; tests that load, unload or count
 * things build an engine of their own. A few go below the engine and use TextModel, PoolingModel
 * or LlamaModel directly, where they need to see kept tiles, vectors or contexts. Since replies
 * come from a model, the checks compare runs with each other or test rules rather than fixed
 * texts.
 */
#include "QorLlama/tests/EngineFixture.h"
#include "QorLlama/tests/PictureChunks.h"
#include "QorLlama/ImageInput.h"
#include "QorLlama/LlamaModel.h"
#include "QorLlama/PoolingModel.h"
#include "QorLlama/TextModel.h"
#include "QorLlama/bridge/QorBridge.h"

#include "llama.h"
#include "mtmd.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace qor {
namespace {

using testing::chat;
using testing::EngineCalls;
using testing::poolingLoad;
using testing::textLoad;

// The test macros split their arguments at commas that stand outside parentheses, so a bare braced
// list can't be passed to EXPECT_EQ; inside a call it can.
std::vector<ModelRole> roles(std::initializer_list<ModelRole> list) { return list; }

TEST(EngineLoad, StatusListsExactlyTheLoadedRoles) {
    const auto& models = testModels();
    EngineCalls calls(std::make_shared<LlamaEngine>());

    // A projector and a draft work for the llm, so neither can be loaded before it.
    EXPECT_EQ(calls.load(ModelRole::projector, {models.projector}, textLoad()).error, "llm not loaded");
    EXPECT_EQ(calls.load(ModelRole::draft, {models.text}, textLoad()).error, "llm not loaded");

    const auto text = calls.load(ModelRole::llm, {models.text}, textLoad());
    ASSERT_FALSE(text.error) << *text.error;
    EXPECT_GT(text.modelBytes, 0u);
    EXPECT_GT(text.warmupSeconds, 0);
    // With the llm in place, a projector load that brings no file is still answered with this
    // text.
    EXPECT_EQ(calls.load(ModelRole::projector, {}, textLoad()).error, "llm not loaded");
    // textLoad() asks for 0 draft tokens, so the llm's batch and sequences were laid out without
    // drafts, and a later draft load can't change that.
    EXPECT_EQ(calls.load(ModelRole::draft, {models.text}, textLoad()).error,
              "model load failed: the llm was loaded without room for drafts");
    ASSERT_FALSE(calls.load(ModelRole::projector, {models.projector}, textLoad()).error);
    ASSERT_FALSE(calls.load(ModelRole::reranker, {models.reranker}, poolingLoad(ModelRole::reranker)).error);

    auto status = calls.status();
    EXPECT_EQ(status.loaded, roles({ModelRole::llm, ModelRole::projector, ModelRole::reranker}));
    EXPECT_EQ(status.pid, getpid());

    // Unloading the llm takes the projector with it, while the reranker, a model of its own,
    // stays. An unknown role name changes nothing and still gets the status as its answer.
    status = calls.unload("llm");
    EXPECT_EQ(status.loaded, roles({ModelRole::reranker}));
    status = calls.unload("nonsense");
    EXPECT_EQ(status.loaded, roles({ModelRole::reranker}));
    EXPECT_TRUE(calls.unload("all").loaded.empty());
}

TEST(EngineLoad, DraftHeadNeedsRoomInTheBatch) {
    const auto& models = testModels();
    EngineCalls calls(std::make_shared<LlamaEngine>());
    // Four sequences drafting two tokens each need 12 places a step.
    ASSERT_FALSE(calls.load(ModelRole::llm, {models.text}, textLoad(4, 4, 8)).error);
    // The llm itself accepts a batch of 8, so the shortage is reported when the draft comes. The
    // place count is 4 * (1 + 2) = 12: each sequence needs one place for its sampled token and two
    // for drafts.
    EXPECT_EQ(calls.load(ModelRole::draft, {models.text}, textLoad()).error,
              "model load failed: the llm was loaded without room for drafts");
    // Loading the llm again replaces the one before, so no unload is needed in between.
    ASSERT_FALSE(calls.load(ModelRole::llm, {models.text}, textLoad(4, 4, 12)).error);
    const auto draft = calls.load(ModelRole::draft, {models.text}, textLoad());
    ASSERT_FALSE(draft.error) << *draft.error;
    EXPECT_EQ(calls.status().loaded, roles({ModelRole::llm, ModelRole::draft}));
}

TEST(EngineLoad, BadFilesAndCountsFailAndTheEngineKeepsServing) {
    const auto& models = testModels();
    const auto folder = std::filesystem::temp_directory_path() / ("qor-bad-gguf-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string bytes;
    {
        std::ifstream in(models.text, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto truncated = folder / "truncated.gguf";
    // Two thirds of the file are gone, so its header promises more than is there.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    // Bytes 0 to 7, the magic and the version, stay intact, so the file passes as GGUF and the
    // reader gets as far as the counts.
    auto hostile = bytes;
    // The tensor count, then the metadata count: absurd values.
    for (size_t i = 8; i < 24; ++i) {
        hostile[i] = '\xff';
    }
    const auto hostilePath = folder / "hostile.gguf";
    std::ofstream(hostilePath, std::ios::binary) << hostile;

    EngineCalls calls(std::make_shared<LlamaEngine>());
    // Both loaders are tried, since the chat and pooling models are opened for different roles and
    // each has to report the failure as a reply.
    for (const auto& path : {truncated, hostilePath}) {
        const auto reply = calls.load(ModelRole::llm, {path}, textLoad());
        ASSERT_TRUE(reply.error);
        EXPECT_TRUE(reply.error->starts_with("model load failed: ")) << *reply.error;
        const auto embedder = calls.load(ModelRole::embedder, {path}, poolingLoad(ModelRole::embedder));
        ASSERT_TRUE(embedder.error);
    }
    auto negative = textLoad();
    negative.contextLength = -1;
    const auto refused = calls.load(ModelRole::llm, {models.text}, negative);
    ASSERT_TRUE(refused.error);
    EXPECT_NE(refused.error->find("contextLength -1 is out of range"), std::string::npos) << *refused.error;
    // A batch of 2 can't hold one token for each of the 4 slots.
    auto smallBatch = textLoad(4, 0, 2);
    EXPECT_TRUE(calls.load(ModelRole::llm, {models.text}, smallBatch).error);

    // The engine that refused all of these still loads a good model and answers, so no failed load
    // may leave it half set up.
    ASSERT_FALSE(calls.load(ModelRole::llm, {models.text}, textLoad()).error);
    EXPECT_EQ(calls.count({"hello"}).tokens.size(), 1u);
    std::filesystem::remove_all(folder);
}

// Holds one engine with a chat model, an embedder and a reranker for the whole suite, so the
// models are loaded once. Kept prefixes and early cancels live on from test to test; a new test
// should use request ids of its own and wait for its replies before it ends.
class EngineWork : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto& models = testModels();
        calls = new EngineCalls(std::make_shared<LlamaEngine>());
        ASSERT_FALSE(calls->load(ModelRole::llm, {models.text}, textLoad()).error);
        ASSERT_FALSE(calls->load(ModelRole::embedder, {models.embedding}, poolingLoad(ModelRole::embedder)).error);
        ASSERT_FALSE(calls->load(ModelRole::reranker, {models.reranker}, poolingLoad(ModelRole::reranker)).error);
    }
    static void TearDownTestSuite() {
        // The engine goes at the end of the suite rather than at program exit, and the pointer is
        // cleared so that it can't be used afterwards.
        delete calls;
        calls = nullptr;
    }
    static EngineCalls* calls;
};

EngineCalls* EngineWork::calls = nullptr;

TEST_F(EngineWork, CountsMatchTheTokenizer) {
    const auto reply = calls->count({"", "hello world", "<|im_start|>"});
    ASSERT_FALSE(reply.error);
    ASSERT_EQ(reply.tokens.size(), 3u);
    // An empty text counts 0, so no begin token is added to the counts. "hello world" has 11
    // bytes, which is the most tokens it could take at one per byte.
    EXPECT_EQ(reply.tokens[0], 0);
    EXPECT_GT(reply.tokens[1], 1);
    EXPECT_LE(reply.tokens[1], 11);
    EXPECT_EQ(reply.tokens[2], 1); // special-token text is parsed
}

TEST_F(EngineWork, EmbeddingsAreUnitLengthAndStableAcrossBatches) {
    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i) {
        texts.push_back("document number " + std::to_string(i));
    }
    // An empty text has to get a vector of length 1 like the others, so it can't be skipped or
    // come back as zeros.
    texts.push_back("");
    const auto all = calls->embed(texts);
    ASSERT_FALSE(all.error) << *all.error;
    ASSERT_EQ(all.vectors.size(), texts.size());
    for (const auto& vector : all.vectors) {
        ASSERT_EQ(vector.size(), static_cast<size_t>(test_models::embeddingLength));
        double sum = 0;
        for (float v : vector) {
            sum += v * v;
        }
        EXPECT_NEAR(sum, 1.0, 1e-4);
    }
    // The first, a middle and the last numbered text are embedded alone, to show that neighbours
    // in a batch don't change a vector and that the order is kept.
    for (size_t i : {size_t{0}, size_t{5}, size_t{9}}) {
        const auto alone = calls->embed({texts[i]});
        ASSERT_EQ(alone.vectors.size(), 1u);
        for (size_t d = 0; d < alone.vectors[0].size(); ++d) {
            // Batches of other sizes take other kernel paths: equal up to float rounding.
            ASSERT_NEAR(alone.vectors[0][d], all.vectors[i][d], 1e-4) << i;
        }
    }
    // The same texts in the same batches take the same path, so here the vectors are compared
    // exactly.
    EXPECT_EQ(calls->embed(texts).vectors, all.vectors);
    const auto empty = calls->embed({});
    EXPECT_TRUE(empty.vectors.empty());
    EXPECT_FALSE(empty.error);
}

TEST_F(EngineWork, LongEmbeddingTextIsCutToTheBatch) {
    std::string longText;
    // Four hundred distinct words go well past the batch of 128 that poolingLoad sets; the text is
    // shortened instead of refused.
    for (int i = 0; i < 400; ++i) {
        longText += "x" + std::to_string(i) + " ";
    }
    const auto reply = calls->embed({longText});
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_EQ(reply.vectors.size(), 1u);
}

// With a window shorter than the model file's length, a text that fits it is embedded as it always
// was, and a longer one in windows: its last words count, where cut to the batch they count for
// nothing.
TEST(EngineWindow, ALongTextIsEmbeddedInWindowsAndAShortOneAsBefore) {
    const auto& models = testModels();
    const auto files = testing::openFiles({models.embedding, models.embedding});
    LoadRequest windowed = poolingLoad(ModelRole::embedder);
    windowed.window = 32;
    PoolingModel whole({files[0]}, PoolingModel::Kind::embedding, poolingLoad(ModelRole::embedder));
    PoolingModel inWindows({files[1]}, PoolingModel::Kind::embedding, windowed);
    // Closing the descriptors before the first embed is fine because both models have finished
    // reading their files when their constructors return.
    for (int fd : files) {
        close(fd);
    }
    // The window has to be shorter than what the model file allows, or both models would read the
    // long texts alike and the test would show nothing.
    ASSERT_GT(whole.longestText, 32);
    EXPECT_EQ(inWindows.window, 32);
    std::string longText;
    for (int i = 0; i < 200; ++i) {
        longText += "x" + std::to_string(i) + " ";
    }
    // The first three texts fit into 32 tokens. The last two are equal up to their final word, far
    // behind the cut, so that word alone can make their vectors differ.
    const std::vector<std::string> texts{"", "hello", "a short line", longText + "apple", longText + "river"};
    const auto before = whole.embed(texts);
    const auto after = inWindows.embed(texts);
    ASSERT_EQ(after.size(), texts.size());
    // Compared exactly: a text that fits the window must go the same way as without one.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after[i], before[i]) << texts[i];
    }
    EXPECT_EQ(before[3], before[4]) << "past the batch a text's words are cut off";
    EXPECT_NE(after[3], after[4]);
    EXPECT_NE(after[3], before[3]);
    for (const auto& vector : after) {
        // A vector joined from several windows has to be scaled to length 1 again.
        double sum = 0;
        for (float v : vector) {
            sum += v * v;
        }
        EXPECT_NEAR(sum, 1.0, 1e-4);
    }
    // A text's windows are its own: alone or among others it gets the same vector.
    EXPECT_EQ(inWindows.embed({texts[3]}).front(), after[3]);
}

// The error of a prompt longer than the context is the counts alone, and its code says that no
// try of the same request can pass.
TEST_F(EngineWork, APromptThatFillsTheContextFailsWithItsCounts) {
    std::string longText;
    // Three thousand distinct words are meant to overrun the context; the check on promptTokens
    // below confirms it, so the test can't pass on a prompt that fits. The limit in the message is
    // the full 2048, not a quarter of it for each of the four slots.
    for (int i = 0; i < 3000; ++i) longText += "w" + std::to_string(i) + " ";
    const auto reply = calls->generate(chat("long", longText, 5));
    EXPECT_EQ(reply.stop, StopReason::error);
    ASSERT_GT(reply.promptTokens, 2048);
    EXPECT_EQ(reply.error.value_or(""),
              "chat template: prompt " + std::to_string(reply.promptTokens) + " tokens fills the context 2048");
    EXPECT_EQ(reply.errorCode, ErrorCode::tooLongForModel);
}

TEST_F(EngineWork, RerankScoresEveryDocumentInOrder) {
    // The empty document in the middle has to keep its place: dropped, it would shift the scores
    // after it, and the comparison with each document scored alone would fail.
    const std::vector<std::string> documents = {"alpha", "beta gamma", "", "delta epsilon zeta", "eta"};
    const auto reply = calls->rerank("which letter", documents);
    ASSERT_FALSE(reply.error) << *reply.error;
    ASSERT_EQ(reply.scores.size(), documents.size());
    for (size_t i = 0; i < documents.size(); ++i) {
        const auto alone = calls->rerank("which letter", {documents[i]});
        ASSERT_EQ(alone.scores.size(), 1u);
        EXPECT_NEAR(alone.scores[0], reply.scores[i], 1e-3);
        EXPECT_TRUE(std::isfinite(reply.scores[i]));
    }
}

TEST_F(EngineWork, GenerationStreamsWholeCharactersInOrder) {
    // The handler may run on a thread of the engine, so what it writes is kept under a lock.
    std::mutex lock;
    std::string streamed;
    bool wholeCharacters = true;
    auto request = chat("one", "Say something.", 40);
    const auto reply = calls->generate(request, [&](const std::string& piece) {
        std::lock_guard guard(lock);
        // A piece is whole when the length of its complete UTF-8 characters is its full length. A
        // model may split a character over several tokens, so the engine has to hold bytes back
        // until the character is finished.
        wholeCharacters = wholeCharacters && completeUTF8Length(piece) == piece.size() && !piece.empty();
        streamed += piece;
    });
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_TRUE(reply.stop == StopReason::maxTokens || reply.stop == StopReason::endOfText);
    EXPECT_TRUE(wholeCharacters);
    // The streamed text has to be the beginning of the reply, not all of it, since the reply may
    // end in bytes that were never streamed.
    EXPECT_TRUE(reply.text.starts_with(streamed));
    EXPECT_GT(reply.promptTokens, 10);
    EXPECT_GT(reply.timeToFirstToken, 0);
    EXPECT_GE(reply.totalSeconds, reply.timeToFirstToken);
}

TEST_F(EngineWork, FourAtOnceWithOneCancelledAndOneWaiting) {
    std::mutex lock;
    std::map<std::string, std::string> streamed;
    std::vector<std::future<GenerateReply>> futures;
    // textLoad() gives four slots, so the fifth request has to wait until one is free. The id is
    // copied into the handler because the loop's variable ends before the handler runs.
    for (int i = 0; i < 5; ++i) {
        const std::string id = "r" + std::to_string(i);
        futures.push_back(
            calls->start(chat(id, "Tell story " + std::to_string(i), 40), [&, id](const std::string& piece) {
                std::lock_guard guard(lock);
                streamed[id] += piece;
            }));
    }
    // The cancel may find the request waiting or already writing; either way it ends as cancelled
    // and without an error.
    calls->engine->cancel("r1");
    std::vector<GenerateReply> replies;
    // The replies are all collected before `streamed` is read without the lock, since no handler
    // runs for a request that has been answered.
    for (auto& future : futures) {
        replies.push_back(future.get());
    }
    EXPECT_EQ(replies[1].stop, StopReason::cancelled);
    EXPECT_FALSE(replies[1].error);
    for (int i : {0, 2, 3, 4}) {
        ASSERT_FALSE(replies[i].error) << *replies[i].error;
        EXPECT_NE(replies[i].stop, StopReason::cancelled);
        // Each reply is checked against the pieces of its own id, so text that strayed between
        // sequences running together would show.
        EXPECT_TRUE(replies[i].text.starts_with(streamed[replies[i].id]));
    }
    EXPECT_EQ(calls->status().activeRequests, 0);
}

// A Stop can reach the engine before its request does. The request is then cancelled as it
// arrives, once; only the latest cancels for absent ids are kept.
TEST_F(EngineWork, ACancelThatComesBeforeItsRequestStillStopsIt) {
    calls->engine->cancel("early");
    const auto early = calls->generate(chat("early", "Tell a story.", 40));
    EXPECT_FALSE(early.error);
    EXPECT_EQ(early.stop, StopReason::cancelled);
    // The same id runs normally the second time: the early cancel was used up by the request it
    // stopped.
    EXPECT_EQ(calls->generate(chat("early", "Tell a story.", 4)).stop == StopReason::cancelled, false);

    // The loop sends one cancel more than the engine keeps, so the oldest, gone0, falls out and
    // gone1 becomes the oldest one still held.
    for (size_t i = 0; i <= LlamaEngine::earlyCancelsKept; ++i) calls->engine->cancel("gone" + std::to_string(i));
    const struct {
        std::string id;
        bool cancelled;
    } cases[] = {{"gone0", false},
                 {"gone1", true},
                 {"gone" + std::to_string(LlamaEngine::earlyCancelsKept), true},
                 {"never cancelled", false}};
    for (const auto& c : cases) {
        const auto reply = calls->generate(chat(c.id, "Tell a story.", 4));
        EXPECT_FALSE(reply.error) << c.id;
        EXPECT_EQ(reply.stop == StopReason::cancelled, c.cancelled) << c.id;
    }
}

TEST_F(EngineWork, JsonSchemaRepliesParseAndMatch) {
    // The name may hold any character but U+FFFD: from a model that writes single bytes, that
    // character is its own three bytes now and then, so only the grammar can tell it from a
    // sequence the sampler let break.
    const std::string schema = R"({"type":"object","properties":{
        "name":{"type":"string","pattern":"^[^\"\\\\\\u0000-\\u001F\\u007F\\uFFFD]{0,12}$"},
        "count":{"type":"integer"},
        "kind":{"enum":["bill","letter","receipt"]}},
        "required":["name","count","kind"],"additionalProperties":false})";
    // Once greedy with white space allowed, once sampled at temperature 1 in compact form: the
    // grammar has to hold the reply to the schema in both.
    for (const auto& [compact, temperature] : {std::pair{false, 0.0f}, std::pair{true, 1.0f}}) {
        {
            auto request = chat(compact ? "c" : "j", "Describe the document as JSON.", 300);
            request.jsonSchema = schema;
            request.compactJSON = compact;
            request.temperature = temperature;
            const auto reply = calls->generate(request);
            ASSERT_FALSE(reply.error) << *reply.error;
            // The reply must end by itself. One cut off at 300 tokens would be unfinished JSON,
            // and the parse below would throw.
            ASSERT_EQ(reply.stop, StopReason::endOfText) << reply.text;
            const auto json = nlohmann::json::parse(reply.text);
            ASSERT_TRUE(json.is_object()) << reply.text;
            EXPECT_EQ(json.size(), 3u);
            EXPECT_TRUE(json["name"].is_string());
            const std::string name = json["name"];
            EXPECT_EQ(name.find("\xEF\xBF\xBD"), std::string::npos) << reply.text;
            EXPECT_TRUE(json["count"].is_number_integer());
            const std::string kind = json["kind"];
            EXPECT_TRUE(kind == "bill" || kind == "letter" || kind == "receipt");
        }
    }
    auto bad = chat("bad", "x", 5);
    // A schema that can't be read fails its own request with an error that names the grammar, and
    // no unconstrained text is written in its place.
    bad.jsonSchema = "{not a schema";
    const auto failed = calls->generate(bad);
    EXPECT_EQ(failed.stop, StopReason::error);
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->starts_with("grammar: ")) << *failed.error;
}

TEST_F(EngineWork, AReplyGoesOnFromItsStartInsideTheSchema) {
    const std::string schema = R"({"type":"object","properties":{
        "name":{"type":"string"},"tags":{"type":"array","items":{"type":"string"}},
        "kind":{"enum":["bill","letter","receipt"]}},
        "required":["name","tags","kind"],"additionalProperties":false})";
    // The start breaks off after a finished property, so the next thing the grammar allows is the
    // comma before "kind".
    const std::string start = R"({"name":"Northgrid","tags":["energy"])";
    auto whole = chat("whole", "Describe the document as JSON.", 200);
    whole.jsonSchema = schema;
    whole.compactJSON = true;
    // This run without a start gives the number of prompt tokens that the second run is measured
    // against.
    const auto fresh = calls->generate(whole);
    ASSERT_FALSE(fresh.error) << *fresh.error;

    auto onward = whole;
    onward.id = "onward";
    onward.replyStart = start;
    std::string streamed;
    const auto reply = calls->generate(onward, [&](const std::string& piece) { streamed += piece; });
    ASSERT_FALSE(reply.error) << *reply.error;
    ASSERT_EQ(reply.stop, StopReason::endOfText) << reply.text;
    // The start is read as prompt, after the assistant's header; only what follows streams.
    EXPECT_EQ(streamed, reply.text);
    // The sum comes out only if the start is tokenized on its own and put behind the prompt;
    // joined as text, tokens could merge across the border.
    EXPECT_EQ(reply.promptTokens, fresh.promptTokens + static_cast<int64_t>(calls->count({start}).tokens.at(0)));
    // The reply leaves out the start, so the two have to be joined before they make whole JSON.
    const auto json = nlohmann::json::parse(start + reply.text);
    EXPECT_EQ(json["name"], "Northgrid");
    EXPECT_EQ(json["tags"], nlohmann::json::array({"energy"}));
    const std::string kind = json["kind"];
    EXPECT_TRUE(kind == "bill" || kind == "letter" || kind == "receipt") << reply.text;

    // A start the schema cannot read is refused, not written on from.
    for (const std::string& wrong : {std::string(R"({"size":)"), std::string(R"({"name":"a","kind":"bill")")}) {
        // The first wrong start names a property the schema doesn't have. The second uses known
        // ones but goes from name to kind without tags, which is required and stands between them.
        auto refused = whole;
        refused.id = "refused";
        refused.replyStart = wrong;
        const auto failed = calls->generate(refused);
        EXPECT_EQ(failed.stop, StopReason::error) << wrong << " gave " << failed.text;
        ASSERT_TRUE(failed.error) << wrong;
        EXPECT_NE(failed.error->find("the reply start does not fit the schema"), std::string::npos) << *failed.error;
    }
}

TEST_F(EngineWork, SecondRequestRestoresTheSavedPrefix) {
    std::string background;
    for (int i = 0; i < 20; ++i) {
        background += "Line " + std::to_string(i) + " of the shared background text. ";
    }
    auto first = chat("p1", "First question?", 4);
    // The messages are now the system text, the background, the assistant's answer and the
    // question, and the first three make up the prefix to keep.
    first.messages.insert(first.messages.begin() + 1, ChatMessage{"user", background});
    first.messages.insert(first.messages.begin() + 2, ChatMessage{"assistant", "Understood."});
    first.cachedPrefixMessages = 3;
    const auto a = calls->generate(first);
    ASSERT_FALSE(a.error) << *a.error;
    // Nothing was saved under this prefix yet, so the first request reads it all and leaves the
    // state for the next.
    EXPECT_EQ(a.cachedTokens, 0);

    auto second = first;
    second.id = "p2";
    second.messages.back().content = "A different second question?";
    const auto b = calls->generate(second);
    ASSERT_FALSE(b.error) << *b.error;
    // The prefix is restored, but the changed question behind it still has to be read, so the
    // count stays below the whole prompt.
    EXPECT_GT(b.cachedTokens, 500);
    EXPECT_LT(b.cachedTokens, b.promptTokens);

    auto none = second;
    none.id = "p3";
    // A prefix of all four messages leaves nothing after it to read, and then nothing is restored,
    // though the shorter prefix is still kept.
    none.cachedPrefixMessages = static_cast<int64_t>(none.messages.size());
    EXPECT_EQ(calls->generate(none).cachedTokens, 0);
}

TEST_F(EngineWork, RequestsWithoutTheModelOrTheProjectorFail) {
    auto image = chat("img", "What is this?", 4);
    // These three bytes aren't a picture either, but the error speaks of the projector, so its
    // absence is noticed before any decoding is tried.
    image.image = Bytes{1, 2, 3};
    const auto reply = calls->generate(image);
    EXPECT_EQ(reply.stop, StopReason::error);
    EXPECT_EQ(reply.error, "projector not loaded");
}

TEST(EngineImages, ImageRequestsGoThroughTheProjector) {
    const auto& models = testModels();
    EngineCalls calls(std::make_shared<LlamaEngine>());
    ASSERT_FALSE(calls.load(ModelRole::llm, {models.text}, textLoad()).error);
    ASSERT_FALSE(calls.load(ModelRole::projector, {models.projector}, textLoad()).error);

    // The same chat without a picture gives the base for the token count.
    auto plain = chat("plain", "What is this?", 6);
    const auto withoutImage = calls.generate(plain);
    auto request = plain;
    request.id = "image";
    request.image = testing::bitmap(40, 30);
    request.cachedPrefixMessages = 1;
    const auto reply = calls.generate(request);
    ASSERT_FALSE(reply.error) << *reply.error;
    // The prefix here is one short system message, sent for the first time, so nothing can come
    // from a kept state. No draft model is loaded, so no tokens are drafted.
    EXPECT_EQ(reply.cachedTokens, 0);
    EXPECT_EQ(reply.draftedTokens, 0);
    // The image's tokens and the marker's line stand in the prompt besides the text.
    EXPECT_GE(reply.promptTokens, withoutImage.promptTokens + test_models::imageTokens);
    EXPECT_GT(reply.timeToFirstToken, 0);

    request.image = Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // The same request with bytes that are no picture: it fails alone, and the plain chat after it
    // still gets its answer.
    const auto undecodable = calls.generate(request);
    EXPECT_EQ(undecodable.stop, StopReason::error);
    EXPECT_EQ(undecodable.error, "chat template: image decode failed");
    EXPECT_FALSE(calls.generate(plain).error);
}

TEST(EngineImages, APictureIsEncodedOnceForTheRequestsThatShowIt) {
    const auto& models = testModels();
    EngineCalls calls(std::make_shared<LlamaEngine>());
    ASSERT_FALSE(calls.load(ModelRole::llm, {models.text}, textLoad()).error);
    ASSERT_FALSE(calls.load(ModelRole::projector, {models.projector}, textLoad()).error);
    // Reads three counters at once: pictures encoded, encodes used again and pictures now kept.
    // {1, 2, 1} means one encode served three requests.
    const auto counts = [&] {
        const ImageEncodeCounts c = calls.imageEncodes();
        return std::vector<int64_t>{c.encoded, c.reused, static_cast<int64_t>(c.keptPictures)};
    };
    const auto ask = [&](std::string id, std::string question, Bytes picture) {
        auto request = chat(std::move(id), std::move(question), 6);
        request.image = std::move(picture);
        const auto reply = calls.generate(request);
        EXPECT_FALSE(reply.error) << request.id << ": " << reply.error.value_or("");
        return reply;
    };
    const Bytes page = testing::bitmap(40, 30);

    const auto first = ask("question", "What kind of page is this?", page);
    EXPECT_EQ(counts(), (std::vector<int64_t>{1, 0, 1}));
    EXPECT_GT(calls.imageEncodes().keptBytes, 0u);
    // Another question about the same bytes leaves the encode count at 1, so the picture is
    // recognized by itself and not by the prompt around it.
    ask("transcription", "Write out the page.", page);
    EXPECT_EQ(counts(), (std::vector<int64_t>{1, 1, 1}));
    // The kept encode reads as the fresh one did.
    const auto again = ask("question again", "What kind of page is this?", page);
    EXPECT_EQ(again.text, first.text);
    EXPECT_EQ(again.promptTokens, first.promptTokens);
    EXPECT_EQ(counts(), (std::vector<int64_t>{1, 2, 1}));

    // One more row of pixels makes another picture. It gets an encode of its own, and the first
    // stays kept beside it.
    ask("other page", "What kind of page is this?", testing::bitmap(40, 31));
    EXPECT_EQ(counts(), (std::vector<int64_t>{2, 2, 2}));
    auto undecodable = chat("broken", "What is this?", 4);
    undecodable.image = Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_TRUE(calls.generate(undecodable).error);
    // A picture that fails to decode counts as neither encoded nor reused and pushes out nothing
    // that is kept.
    EXPECT_EQ(counts(), (std::vector<int64_t>{2, 2, 2}));

    // A projector loaded again starts with nothing kept.
    calls.unload("projector");
    // The counters belong to the loaded projector, so they start again from zero with it.
    EXPECT_EQ(counts(), (std::vector<int64_t>{0, 0, 0}));
    EXPECT_EQ(calls.imageEncodes().keptBytes, 0u);
    ASSERT_FALSE(calls.load(ModelRole::projector, {models.projector}, textLoad()).error);
    ask("after reload", "What kind of page is this?", page);
    EXPECT_EQ(counts(), (std::vector<int64_t>{1, 0, 1}));
    // The projector goes with the llm, and its kept encodes and counters go too.
    calls.unload("llm");
    EXPECT_EQ(counts(), (std::vector<int64_t>{0, 0, 0}));
}

// A later request with a picture reads the decoded tiles of the first request that showed it, in
// the projector's own layout of the later prompt; whatever that layout can't take is tokenized
// afresh.
TEST(EngineImages, APicturesKeptTilesReadAsTheProjectorsOwnTokenizationOfEachPrompt) {
    const auto& models = testModels();
    const auto files = testing::openFiles({models.text, models.projector});
    // The models are used without an engine here because the kept tiles can be seen only on a
    // picture prompt itself.
    TextModel text(LlamaModel::load({files[0]}, -1), textLoad());
    text.loadProjector(files[1]);
    for (int fd : files) close(fd);
    const Bytes page = testing::bitmap(40, 30);
    const std::string marker = mtmd_default_marker();
    // withMediaMarker prepares the messages before the template runs. The third prompt already has
    // a marker in the middle of its text, so it covers a picture with words on both sides.
    const auto chatPrompt = [&](std::vector<ChatMessage> messages) {
        return text.templates->apply(withMediaMarker(std::move(messages)), true);
    };
    // Besides the chat prompts, the bare ones put the picture alone, at the very start and at the
    // very end, where a layout has no text chunk on one side or on both.
    const std::vector<std::string> prompts{
        chatPrompt({{"system", "You are terse."}, {"user", "Classify this document page."}}),
        chatPrompt({{"user", "Write out the page."}}),
        chatPrompt({{"user", "Before the picture " + marker + " and after it."}}),
        marker,
        marker + "after",
        "before" + marker,
    };
    const auto kept = testing::expectKeptTilesReadAsTheWholePrompt(text, page, prompts);
    // A null keptTiles means the picture was new and was tokenized in full. Asking for it also
    // makes it the second one kept, and the check after this shows that the first was not pushed
    // out.
    EXPECT_EQ(picturePrompt(text, testing::bitmap(40, 31), prompts[0]).keptTiles, nullptr);
    EXPECT_EQ(picturePrompt(text, page, prompts[1]).keptTiles, kept) << "two pictures are kept";
    // The projector takes one picture a request, kept or not.
    for (const std::string& prompt : {std::string("no picture"), marker + " and " + marker}) {
        // A prompt without a marker and one with two are both refused, even though the tiles of
        // this picture are already kept.
        EXPECT_THROW(picturePrompt(text, page, prompt), EngineError) << prompt;
    }
    EXPECT_THROW(picturePrompt(text, Bytes{'n', 'o', 't'}, prompts[0]), EngineError);
    // Chunks with other pictures, or none, do not stand in for a layout's.
    const testing::OwnedChunks layout(tokenizeLayout(40, 30, prompts[1], text.projector), mtmd_input_chunks_free);
    ASSERT_NE(layout, nullptr);
    const testing::OwnedChunks textOnly(mtmd_input_chunks_init(), mtmd_input_chunks_free);
    // The 10 is the length of the text in bytes; the two flags add special tokens and parse them
    // in the text.
    const mtmd_input_text words{"no picture", 10, true, true};
    ASSERT_EQ(mtmd_tokenize(text.projector, textOnly.get(), &words, nullptr, 0), 0);
    // The swap works only where both sides hold the same pictures: the layout gives the places and
    // the kept chunks the tiles. A side without a picture makes it return false.
    EXPECT_TRUE(withKeptPictures(layout.get(), kept.get()));
    EXPECT_FALSE(withKeptPictures(layout.get(), textOnly.get()));
    EXPECT_FALSE(withKeptPictures(textOnly.get(), kept.get()));
    // A projector loaded again keeps nothing of the one before.
    const int again = ::open(models.projector.c_str(), O_RDONLY | O_CLOEXEC);
    text.loadProjector(again);
    close(again);
    // The first picture was kept until now, so a null here shows that loading the projector
    // dropped it.
    EXPECT_EQ(picturePrompt(text, page, prompts[1]).keptTiles, nullptr);
}

// A long text before a picture, as every page question's system prompt, is read once: a later
// request that begins with it starts from its kept state and reads as the first did.
TEST(EngineImages, TheLongTextBeforeAPictureIsReadOnceForTheRequestsThatBeginWithIt) {
    const auto& models = testModels();
    EngineCalls calls(std::make_shared<LlamaEngine>());
    ASSERT_FALSE(calls.load(ModelRole::llm, {models.text}, textLoad()).error);
    ASSERT_FALSE(calls.load(ModelRole::projector, {models.projector}, textLoad()).error);
    std::string rules;
    // Forty rules make a text long enough to be worth keeping; the short system prompt further
    // down stays below that size.
    for (int i = 0; i < 40; ++i) rules += "Rule " + std::to_string(i) + ": answer with the page's kind. ";
    const auto ask = [&](std::string id, const std::string& system, Bytes picture) {
        auto request = chat(std::move(id), "Classify this document page.", 8);
        request.messages.front().content = system;
        request.image = std::move(picture);
        const auto reply = calls.generate(request);
        EXPECT_FALSE(reply.error) << request.id << ": " << reply.error.value_or("");
        return reply;
    };

    const auto first = ask("first page", rules, testing::bitmap(40, 30));
    EXPECT_EQ(first.cachedTokens, 0);
    const auto second = ask("second page", rules, testing::bitmap(40, 31));
    // The pictures differ, so only the text in front of them can have been restored.
    EXPECT_GT(second.cachedTokens, 64);
    // The kept state ends before the picture: even without the picture's tokens, some of the
    // prompt, the question behind it, is still read afresh.
    EXPECT_LT(second.cachedTokens, second.promptTokens - test_models::imageTokens);
    // Restored tokens count as prompt tokens like the others, so the total doesn't change with the
    // cache.
    EXPECT_EQ(second.promptTokens, first.promptTokens);
    // Put back, the kept text reads the same picture as a fresh read did.
    const auto again = ask("first page again", rules, testing::bitmap(40, 30));
    EXPECT_EQ(again.cachedTokens, second.cachedTokens);
    EXPECT_EQ(again.text, first.text);
    // Other text before the picture, or only a few tokens of it, is read whole.
    EXPECT_EQ(ask("other rules", rules + "Rule 40: be brief.", testing::bitmap(40, 30)).cachedTokens, 0);
    // The second of these two would find a state if the first had left one, so two zeros show that
    // a short text isn't kept at all.
    EXPECT_EQ(ask("short", "You are terse.", testing::bitmap(40, 30)).cachedTokens, 0);
    EXPECT_EQ(ask("short again", "You are terse.", testing::bitmap(40, 30)).cachedTokens, 0);
    // The states go with the model.
    calls.unload("llm");
    ASSERT_FALSE(calls.load(ModelRole::llm, {models.text}, textLoad()).error);
    ASSERT_FALSE(calls.load(ModelRole::projector, {models.projector}, textLoad()).error);
    // The model file is the same, but a kept state belongs to the context it came from, so the
    // long text is read again from its start.
    EXPECT_EQ(ask("after reload", rules, testing::bitmap(40, 30)).cachedTokens, 0);
}

TEST(EngineDrafting, DraftsMatchTheGreedyTextOfTheChatModel) {
    const auto& models = testModels();
    EngineCalls calls(std::make_shared<LlamaEngine>());
    // Room for drafts is set aside now, though no draft model is there yet: 2 sequences with up to
    // 4 drafts need 2 * (1 + 4) = 10 places, and the batch has 64.
    ASSERT_FALSE(calls.load(ModelRole::llm, {models.text}, textLoad(2, 4, 64)).error);
    const auto plain = calls.generate(chat("plain", "Count for me.", 48));
    ASSERT_FALSE(plain.error) << *plain.error;
    EXPECT_EQ(plain.draftedTokens, 0);

    // The chat model drafting for itself proposes exactly what it then samples.
    ASSERT_FALSE(calls.load(ModelRole::draft, {models.text}, textLoad()).error);
    const auto drafted = calls.generate(chat("drafted", "Count for me.", 48));
    ASSERT_FALSE(drafted.error) << *drafted.error;
    // Drafting may change the speed but not the words: a drafted token stays only where the chat
    // model would have chosen it.
    EXPECT_EQ(drafted.text, plain.text);
    EXPECT_EQ(drafted.generatedTokens, plain.generatedTokens);
    EXPECT_GT(drafted.draftedTokens, 0);
    // Both models have the same weights, so a low share of accepted tokens would mean that the
    // draft has lost track of the text.
    EXPECT_GT(drafted.acceptedTokens, drafted.draftedTokens / 2);

    // Two requests drafting side by side have to give the same text as one alone, so neither may
    // disturb the other's state.
    auto a = calls.start(chat("a", "Count for me.", 48));
    auto b = calls.start(chat("b", "Count for me.", 48));
    EXPECT_EQ(a.get().text, plain.text);
    EXPECT_EQ(b.get().text, plain.text);
}

TEST(EngineQueue, RequestsBeyondTheWaitingCapAreToldBusyAtOnce) {
    EngineCalls calls(std::make_shared<LlamaEngine>());
    ASSERT_FALSE(calls.load(ModelRole::llm, {testModels().text}, textLoad(1)).error);
    // Set from the stream's handler and read by the test, hence atomic.
    std::atomic<bool> streaming = false;
    auto holder = chat("holder", "Write on.", 1000);
    holder.temperature = 1.0f;
    // Letters can always follow and the string can never close, so the request holds the one
    // sequence until cancelled.
    holder.jsonSchema = R"({"type":"string","pattern":"^[a-z]*[^\\x00-\\U003FFFFF]$"})";
    auto running = calls.start(holder, [&](const std::string&) { streaming = true; });
    // The others may start only once the holder is writing. Before that it could itself be in the
    // queue, and the counts below would be off by one.
    while (!streaming) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::vector<std::future<GenerateReply>> waiting;
    // With one sequence the cap is waitingPerSequence, and the loop starts one request more than
    // that, so the last is the one turned away.
    for (int i = 0; i <= LlamaEngine::waitingPerSequence; ++i) {
        waiting.push_back(calls.start(chat("w" + std::to_string(i), "Hi.", 2)));
    }
    // This returns while the holder still runs, which the timeout below confirms: a refusal
    // doesn't wait for a free sequence.
    const auto refused = waiting.back().get();
    EXPECT_EQ(refused.stop, StopReason::error);
    EXPECT_EQ(refused.error, "the inference service is busy: too many requests waiting");
    EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // The waiting requests and the holder count as active; the refused one doesn't.
    EXPECT_EQ(calls.status().activeRequests, LlamaEngine::waitingPerSequence + 1);

    calls.engine->cancel("holder");
    EXPECT_EQ(running.get().stop, StopReason::cancelled);
    // The refused request's future has already been read, and a second get() on it would be an
    // error.
    waiting.pop_back();
    for (auto& future : waiting) {
        const auto reply = future.get();
        EXPECT_FALSE(reply.error) << *reply.error;
    }
}

TEST(LlamaModelPieces, APieceLongerThanAFixedBufferComesWhole) {
    const auto files = testing::openFiles({testModels().text});
    const auto model = LlamaModel::load(files, -1);
    for (int fd : files) {
        close(fd);
    }
    // The whole text must be a single token, or the length of its piece would not be put to the
    // test.
    const auto tokens = model->tokenize(test_models::longPiece(), false);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(model->piece(tokens[0]), test_models::longPiece());
    EXPECT_EQ(model->piece(model->tokenize("a", false)[0]), "a");
}

// The physical core a cpu belongs to; the cpu itself where the system does not say.
std::string coreOf(int cpu) {
    // Core numbers repeat from one package to the next, so both numbers make the name: core 3 of
    // package 0 is "0/3". Where the files can't be read, each cpu counts as a core of its own.
    const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    std::ifstream package(topology + "physical_package_id");
    std::ifstream core(topology + "core_id");
    std::string packageId;
    std::string coreId;
    return package >> packageId && core >> coreId ? packageId + "/" + coreId : "cpu" + std::to_string(cpu);
}

// `count` cpus of `allowed` on as many physical cores, and one more on a core already taken
// when `sibling` is set and the machine has one; nullopt when it has too few.
std::optional<cpu_set_t> cpusOnCores(const cpu_set_t& allowed, int count, bool sibling) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::set<std::string> taken;
    for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(taken.size()) < count; ++cpu) {
        // insert reports true for the first cpu of a core and false for its siblings. With cpus 0
        // and 1 on one core and 2 and 3 on the next, a count of 2 gives the mask {0, 2}.
        if (CPU_ISSET(cpu, &allowed) && taken.insert(coreOf(cpu)).second) {
            CPU_SET(cpu, &mask);
        }
    }
    if (static_cast<int>(taken.size()) < count) {
        return std::nullopt;
    }
    if (!sibling) {
        return mask;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        // Adds the first allowed cpu that isn't in the mask yet but shares a core with one that
        // is; in the example above that is cpu 1.
        if (CPU_ISSET(cpu, &allowed) && !CPU_ISSET(cpu, &mask) && taken.count(coreOf(cpu)) != 0) {
            CPU_SET(cpu, &mask);
            return mask;
        }
    }
    // No core taken has a second allowed cpu, so the case can't be set up here and the caller
    // skips it.
    return std::nullopt;
}

// Contexts read prompts on the physical cores the process may use, one left to the service's
// own threads once there are more than two, and may decode single tokens on all of them up to
// four, each step choosing how many it takes; a hyperthread sibling counts for nothing. Whatever
// llama.cpp's defaults.
TEST(DecodeThreads, ContextsFollowThePhysicalCoresThisProcessMayUse) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const auto& models = testModels();
    struct Case {
        int cores;
        bool sibling;
        int decoding;
        int reading;
    };
    // Decoding is the smaller of the core count and 4. Reading is the core count up to 2 and one
    // less above that: 3 cores give 2, 8 give 7. The cases with a sibling expect the numbers of
    // the same cores without it, since the extra cpu adds no core.
    const std::vector<Case> cases = {{1, false, 1, 1}, {2, false, 2, 2}, {3, false, 3, 2}, {4, false, 4, 3},
                                     {6, false, 4, 5}, {8, false, 4, 7}, {1, true, 1, 1},  {4, true, 4, 3}};
    int tried = 0;
    for (const Case& c : cases) {
        const auto mask = cpusOnCores(allowed, c.cores, c.sibling);
        if (!mask) {
            continue;
        }
        ++tried;
        SCOPED_TRACE(std::to_string(c.cores) + " cores" + (c.sibling ? " and a sibling" : ""));
        // A thread of its own, so the narrowed mask ends with it.
        std::thread([&, mask = *mask] {
            // For thread id 0 the call narrows the calling thread alone. It has to come before the
            // models are made, because their contexts take their thread counts from the cpus
            // allowed at that time.
            ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
            const auto files = testing::openFiles({models.text, models.text, models.embedding});
            TextModel text(LlamaModel::load({files[0]}, -1), textLoad(2, 4, 64));
            text.loadDraft(files[1]);
            PoolingModel embedder({files[2]}, PoolingModel::Kind::embedding, poolingLoad(ModelRole::embedder));
            for (int fd : files) {
                close(fd);
            }
            // The chat context, the draft's and the embedder's are made in different places, so
            // each is checked for the same counts.
            for (llama_context* context : {text.context, qor_spec_context(text.spec), embedder.context}) {
                EXPECT_EQ(llama_n_threads(context), c.decoding);
                EXPECT_EQ(llama_n_threads_batch(context), c.reading);
            }
        }).join();
    }
    // Cases the machine has too few cores for are skipped, so this makes sure that at least one
    // was really checked.
    EXPECT_GT(tried, 0);
}

TEST(EngineWithoutModels, AnswersNotLoaded) {
    EngineCalls calls(std::make_shared<LlamaEngine>());
    const auto reply = calls.generate(chat("x", "hi", 4));
    EXPECT_EQ(reply.stop, StopReason::error);
    EXPECT_EQ(reply.error, "llm not loaded");
    // Even a request refused at once reports the time it took.
    EXPECT_GT(reply.totalSeconds, 0);
    EXPECT_EQ(calls.embed({"a"}).error, "embedder not loaded");
    EXPECT_EQ(calls.rerank("q", {"a"}).error, "reranker not loaded");
    // Counting uses the llm's tokenizer, so it needs the llm and not the embedder.
    EXPECT_EQ(calls.count({"a"}).error, "llm not loaded");
}

} // namespace
} // namespace qor
