// The inference service as the application meets it: the real program, started on demand,
// models passed as open descriptors, replies and streamed pieces over its connection.
#include "QorLlama/tests/ServiceClient.h"
#include "services/ServiceName.h"
#include "tests/tools/TestModels.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace qor {
namespace {

using testing::Service;

GenerateRequest chat(const std::string& id, const std::string& text, int64_t maxTokens) {
    GenerateRequest request;
    request.id = id;
    request.messages = {ChatMessage{"user", text}};
    request.maxTokens = maxTokens;
    return request;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const auto& piece : pieces) {
        text += piece;
    }
    return text;
}

// Whole characters only: no piece starts with a continuation byte or ends inside a character.
bool wholeCharacters(const std::vector<std::string>& pieces) {
    for (const auto& piece : pieces) {
        if (piece.empty() || (static_cast<unsigned char>(piece.front()) & 0xC0) == 0x80) {
            return false;
        }
        const auto last = static_cast<unsigned char>(piece.back());
        if (last >= 0xC0) {
            return false;
        }
    }
    return true;
}

TEST(InferenceService, LoadsRolesFromDescriptorsAndServesThem) {
    const auto& models = testModels();
    Service service(QOR_INFERENCE_PROGRAM);
    // Asked before the loads, so that the status after them must not be the one coded then.
    EXPECT_TRUE(service.status().loaded.empty());
    EXPECT_EQ(service.load(ModelRole::projector, models.projector, {}).error, "llm not loaded");
    const auto text = service.load(ModelRole::llm, models.text, {ModelRole::llm, 2048, 4, 256, 256, 0});
    ASSERT_FALSE(text.error) << *text.error;
    EXPECT_GT(text.modelBytes, 0u);
    ASSERT_FALSE(service.load(ModelRole::embedder, models.embedding, {ModelRole::embedder, 512, 4, 128, 128, 0}).error);
    ASSERT_FALSE(service.load(ModelRole::reranker, models.reranker, {ModelRole::reranker, 512, 4, 128, 128, 0}).error);
    EXPECT_EQ(service.status().loaded, (std::vector{ModelRole::llm, ModelRole::embedder, ModelRole::reranker}));

    const auto counts = Service::expect<CountReply>([&](BlobReply reply) {
                            service.proxy.count(MessageCoding::encode(CountRequest{{"", "abc"}}), std::move(reply));
                        }).get();
    EXPECT_EQ(counts.tokens, (std::vector<int64_t>{0, 3}));
    const auto vectors = Service::expect<EmbedReply>([&](BlobReply reply) {
                             service.proxy.embed(MessageCoding::encode(EmbedRequest{{"one", "two"}}), std::move(reply));
                         }).get();
    ASSERT_EQ(vectors.vectors.size(), 2u);
    const auto scores =
        Service::expect<RerankReply>([&](BlobReply reply) {
            service.proxy.rerank(MessageCoding::encode(RerankRequest{"q", {"a", "b", "c"}}), std::move(reply));
        }).get();
    EXPECT_EQ(scores.scores.size(), 3u);

    // A file that is no model fails its load; the service goes on serving.
    const auto bad = std::filesystem::temp_directory_path() / ("qor-truncated-" + std::to_string(getpid()) + ".gguf");
    std::ofstream(bad, std::ios::binary) << "GGUF\x03\0\0\0garbage";
    const auto failed = service.load(ModelRole::embedder, bad, {ModelRole::embedder, 512, 4, 128, 128, 0});
    std::filesystem::remove(bad);
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->starts_with("model load failed: ")) << *failed.error;
    EXPECT_EQ(failed.errorCode, ErrorCode::modelNotLoaded);
    EXPECT_EQ(service.status().loaded, (std::vector{ModelRole::llm, ModelRole::reranker}));
}

TEST(InferenceService, RunsGenerationsTogetherOnOneConnection) {
    const auto& models = testModels();
    Service service(QOR_INFERENCE_PROGRAM);
    ASSERT_FALSE(service.load(ModelRole::llm, models.text, {ModelRole::llm, 2048, 4, 256, 256, 0}).error);
    std::vector<std::future<GenerateReply>> replies;
    for (int i = 0; i < 5; ++i) {
        // The one to cancel runs long; each call travels on its own, so it is cancelled only
        // once it has streamed.
        const int64_t maxTokens = i == 2 ? 1500 : 30;
        replies.push_back(service.generate(
            MessageCoding::encode(chat("g" + std::to_string(i), "Story " + std::to_string(i), maxTokens))));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (service.pieces->of("g2").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A status answers while the engine is in the middle of its passes, and counts what runs.
    EXPECT_GE(service.status().activeRequests, 1);
    service.proxy.cancel("g2");
    for (int i = 0; i < 5; ++i) {
        const auto reply = replies[i].get();
        const auto pieces = service.pieces->of(reply.id);
        if (i == 2) {
            EXPECT_EQ(reply.stop, StopReason::cancelled);
            EXPECT_LT(reply.generatedTokens, 1500);
            continue;
        }
        ASSERT_FALSE(reply.error) << *reply.error;
        EXPECT_NE(reply.stop, StopReason::cancelled);
        EXPECT_TRUE(wholeCharacters(pieces));
        // Pieces arrive before their reply and join into its text.
        EXPECT_TRUE(reply.text.starts_with(joined(pieces)));
        EXPECT_GE(reply.text.size(), joined(pieces).size());
    }
}

// A request whose grammar leads where no character can follow fails in the middle of a pass:
// it ends alone, the generation beside it runs to its end, and the service keeps serving.
TEST(InferenceService, AFailingGenerationEndsAloneAndTheServiceGoesOn) {
    const auto& models = testModels();
    Service service(QOR_INFERENCE_PROGRAM);
    ASSERT_FALSE(service.load(ModelRole::llm, models.text, {ModelRole::llm, 2048, 4, 256, 256, 0}).error);
    auto healthy = chat("healthy", "Write on.", 200);
    healthy.temperature = 1.0f;
    // Letters can always follow and the string can never close, so the request runs its whole
    // length (a length bound is no bound: one token of the model is 100 characters).
    healthy.jsonSchema = R"({"type":"string","pattern":"^[a-z]*[^\\x00-\\U003FFFFF]$"})";
    auto running = service.generate(MessageCoding::encode(healthy));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (service.pieces->of("healthy").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Greedy and drawn: either way the sampler is left with only tokens the grammar refuses.
    for (const float temperature : {0.0f, 1.0f}) {
        auto deadEnd = chat("dead-end", "Answer.", 50);
        deadEnd.temperature = temperature;
        // After the opening quote and "a" the pattern asks for a character outside every value a
        // byte sequence decodes to; past U+10FFFF alone, a four-byte token would still match.
        deadEnd.jsonSchema = R"({"type":"string","pattern":"^a[^\\x00-\\U003FFFFF]$"})";
        const auto failed = service.generate(MessageCoding::encode(deadEnd)).get();
        EXPECT_EQ(failed.stop, StopReason::error) << ::testing::PrintToString(failed.text);
        EXPECT_EQ(failed.error, "grammar: no token can continue the output");
        EXPECT_EQ(failed.errorCode, ErrorCode::failed);
        EXPECT_EQ(failed.text, "\"a");
    }
    EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "ended before the failures";

    const auto finished = running.get();
    ASSERT_FALSE(finished.error) << *finished.error;
    EXPECT_EQ(finished.stop, StopReason::maxTokens);
    EXPECT_EQ(finished.generatedTokens, 200);
    EXPECT_EQ(service.status().loaded, std::vector{ModelRole::llm});
    const auto after = service.generate(MessageCoding::encode(chat("after", "Again.", 8))).get();
    EXPECT_FALSE(after.error) << *after.error;
    EXPECT_FALSE(after.errorCode);

    // A prompt the context can never hold says so by its code, whatever its words.
    std::string longText;
    for (int i = 0; i < 3000; ++i) longText += "w" + std::to_string(i) + " ";
    const auto tooLong = service.generate(MessageCoding::encode(chat("long", longText, 5))).get();
    EXPECT_EQ(tooLong.stop, StopReason::error);
    EXPECT_EQ(tooLong.errorCode, ErrorCode::tooLongForModel) << tooLong.error.value_or("");
}

// Documents past the reranker's trained context, with a batch that would take them whole, are cut
// around the document; the service goes on serving.
TEST(InferenceService, RerankDocumentsLongerThanTheModelsContextAreCut) {
    Service service(QOR_INFERENCE_PROGRAM);
    ASSERT_FALSE(
        service.load(ModelRole::reranker, testModels().reranker, {ModelRole::reranker, 4096, 4, 2048, 2048, 0}).error);
    std::string longDocument;
    while (longDocument.size() < std::size_t{3} * test_models::rerankerContextLength)
        longDocument += "Straße 7, Zürich — ";
    for (int round = 0; round < 2; ++round) {
        const auto scores =
            Service::expect<RerankReply>([&](BlobReply reply) {
                service.proxy.rerank(MessageCoding::encode(RerankRequest{"Zürich", {longDocument, "short"}}),
                                     std::move(reply));
            }).get();
        ASSERT_FALSE(scores.error) << *scores.error;
        EXPECT_EQ(scores.scores.size(), 2u);
    }
}

// Loaded as the application loads them, with a batch that would take several passages at once,
// each text is decoded alone: its score or vector is the same whatever else the request holds.
TEST(InferenceService, AScoreOrAVectorIsTheSameAloneAndInALargerRequest) {
    const auto& models = testModels();
    Service service(QOR_INFERENCE_PROGRAM);
    ASSERT_FALSE(
        service.load(ModelRole::reranker, models.reranker, {ModelRole::reranker, 4096, 16, 2048, 512, 0}).error);
    ASSERT_FALSE(
        service.load(ModelRole::embedder, models.embedding, {ModelRole::embedder, 4096, 16, 2048, 512, 0}).error);
    const std::vector<std::string> words{"invoice", "water", "bill", "rent", "lease", "Zürich", "coffee", "tax"};
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 24; ++i) {
        std::string text;
        while (text.size() < 120 + 37 * (i % 9)) text += words[(text.size() + i) % words.size()] + " ";
        texts.push_back(text);
    }
    const auto rerank = [&](std::vector<std::string> documents) {
        const auto reply = Service::expect<RerankReply>([&](BlobReply done) {
                               service.proxy.rerank(MessageCoding::encode(RerankRequest{"the water bill", documents}),
                                                    std::move(done));
                           }).get();
        EXPECT_FALSE(reply.error) << *reply.error;
        EXPECT_EQ(reply.scores.size(), documents.size());
        return reply.scores;
    };
    const auto embed = [&](std::vector<std::string> batch) {
        const auto reply = Service::expect<EmbedReply>([&](BlobReply done) {
                               service.proxy.embed(MessageCoding::encode(EmbedRequest{batch}), std::move(done));
                           }).get();
        EXPECT_FALSE(reply.error) << *reply.error;
        EXPECT_EQ(reply.vectors.size(), batch.size());
        return reply.vectors;
    };
    const std::vector<double> together = rerank(texts);
    std::vector<double> cut = rerank({texts.begin(), texts.begin() + 7});
    for (double score : rerank({texts.begin() + 7, texts.end()})) cut.push_back(score);
    const std::vector<std::vector<float>> vectors = embed(texts);
    ASSERT_EQ(together.size(), texts.size());
    ASSERT_EQ(cut.size(), texts.size());
    ASSERT_EQ(vectors.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rerank({texts[i]}).at(0), together[i]);
        EXPECT_EQ(cut[i], together[i]);
        EXPECT_EQ(embed({texts[i]}).at(0), vectors[i]);
    }
}

// A system bus that takes the connection and never answers: the sleep inhibitor's question
// hangs there (sd-bus allows a call 25 s), the engine's generations do not.
// OpenBLAS starts a thread per core when it loads, and each spins on sched_yield for a while
// after every product. Only the classifier uses it, so a service that answers without it has
// neither loaded it nor started those threads.
TEST(InferenceService, AServiceThatHasNotClassifiedHasNoOpenBLASThreads) {
    Service service(QOR_INFERENCE_PROGRAM);
    ASSERT_FALSE(service.load(ModelRole::llm, testModels().text, {ModelRole::llm, 2048, 4, 256, 256, 0}).error);
    auto reply = service.generate(MessageCoding::encode(chat("plain", "Hello.", 4)));
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    EXPECT_FALSE(reply.get().error);
    const pid_t pid = service.connection->runningConnection()->processId();
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) EXPECT_EQ(line.find("libopenblas"), std::string::npos) << line;
}

// The first value `name` has in a process's environment: the one a program reading it sees.
std::optional<std::string> environmentOf(pid_t process, const std::string& name) {
    std::ifstream environ("/proc/" + std::to_string(process) + "/environ");
    std::string entry;
    while (std::getline(environ, entry, '\0')) {
        if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

// The OpenMP runtime reads its wait policy as it loads, before the service's main runs, so the
// launcher puts it in the service's environment; one the application itself was given wins.
TEST(InferenceService, StartsWithTheLaunchersWaitPolicyUnlessTheApplicationHasOne) {
    const char* given = std::getenv("OMP_WAIT_POLICY");
    const std::string restore = given != nullptr ? given : "";
    for (const char* own : {static_cast<const char*>(nullptr), "active", "passive"}) {
        SCOPED_TRACE(own != nullptr ? own : "none of its own");
        own != nullptr ? ::setenv("OMP_WAIT_POLICY", own, 1) : ::unsetenv("OMP_WAIT_POLICY");
        const auto launch = launchForService(ServiceName::inference("com.example.quorrel"));
        ASSERT_TRUE(launch);
        Service service(QOR_INFERENCE_PROGRAM, launch->environment);
        service.status();
        const pid_t pid = service.connection->runningConnection()->processId();
        EXPECT_EQ(environmentOf(pid, "OMP_WAIT_POLICY"),
                  own != nullptr ? std::optional<std::string>(own) : std::nullopt);
        EXPECT_EQ(environmentOf(pid, "GOMP_SPINCOUNT"),
                  own != nullptr ? std::nullopt : std::optional<std::string>("300000"));
    }
    given != nullptr ? ::setenv("OMP_WAIT_POLICY", restore.c_str(), 1) : ::unsetenv("OMP_WAIT_POLICY");
}

TEST(InferenceService, GenerationDoesNotWaitForTheSystemBus) {
    const auto path = std::filesystem::temp_directory_path() / ("qor-silent-bus-" + std::to_string(getpid()));
    std::filesystem::remove(path);
    const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(bus, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(bus, 16), 0);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    Service service(QOR_INFERENCE_PROGRAM, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                                            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + path.string()});
    ASSERT_FALSE(service.load(ModelRole::llm, testModels().text, {ModelRole::llm, 2048, 4, 256, 256, 0}).error);

    // Two idle-to-busy changes, each asking the bus anew.
    for (const char* id : {"first", "second"}) {
        auto reply = service.generate(MessageCoding::encode(chat(id, "Hello.", 4)));
        ASSERT_EQ(reply.wait_for(std::chrono::seconds(15)), std::future_status::ready) << id;
        EXPECT_FALSE(reply.get().error);
    }
    pollfd asked{bus, POLLIN, 0};
    EXPECT_EQ(::poll(&asked, 1, 10000), 1) << "the service never called the bus";
    ::close(bus);
    std::filesystem::remove(path);
}

TEST(InferenceService, UndecodableRequestsGetTheirFallbacks) {
    const auto& models = testModels();
    Service service(QOR_INFERENCE_PROGRAM);
    const auto generated = service.generate("{not json").get();
    EXPECT_EQ(generated.stop, StopReason::error);
    EXPECT_EQ(generated.error, "undecodable request");
    EXPECT_TRUE(generated.id.empty());
    EXPECT_TRUE(service.pieces->received.empty());

    const auto classified = Service::expect<ClassifyReply>([&](BlobReply reply) {
                                service.proxy.classify(Blob("[]"), std::move(reply));
                            }).get();
    EXPECT_EQ(classified.error, "undecodable request");

    const auto loaded = Service::expect<LoadReply>([&](BlobReply reply) {
                            service.proxy.load("{\"role\":\"llm\"}", {}, std::move(reply));
                        }).get();
    ASSERT_TRUE(loaded.error);
    EXPECT_FALSE(loaded.error->empty());

    ASSERT_FALSE(service.load(ModelRole::embedder, models.embedding, {ModelRole::embedder, 512, 4, 128, 128, 0}).error);
    const auto embedded =
        Service::expect<EmbedReply>([&](BlobReply reply) { service.proxy.embed("garbage", std::move(reply)); }).get();
    EXPECT_TRUE(embedded.vectors.empty());
    EXPECT_FALSE(embedded.error);
    const auto counted =
        Service::expect<CountReply>([&](BlobReply reply) { service.proxy.count("garbage", std::move(reply)); }).get();
    EXPECT_EQ(counted.error, "llm not loaded");
}

} // namespace
} // namespace qor
