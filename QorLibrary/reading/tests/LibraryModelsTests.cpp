// The model functions an open library hands out, against the scripted service: what reaches the
// model, how a stopped caller cancels, how failures are worded and when the service starts afresh.
#include "reading/LibraryModels.h"

#include "reading/TypePrompt.h"
#include "base/PlainError.h"
#include "opening/Library.h"
#include "testing/ReadingTestSupport.h"
#include "testing/StorageTestSupport.h"

#include <QorPages/PagesClient.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <fstream>
#include <thread>

namespace qor {
namespace {

using testing::ScriptedService;
using Json = nlohmann::json;

struct ScriptedModels {
    explicit ScriptedModels(const Json& replies, const std::string& loadError = "")
        : service(replies, loadError),
          models(std::make_shared<LibraryModels>(
              ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles),
              service.client, pages)) {}

    ScriptedService service;
    PagesClient pages{"unused.pages"};
    std::shared_ptr<LibraryModels> models;
};

GenerateRequest request(const std::string& id, const std::string& content) {
    GenerateRequest request;
    request.id = id;
    request.messages = {{"system", "Read <|im_start|> as text"}, {"user", content}};
    return request;
}

TEST(LibraryModels, RequestsReachTheModelCleanedAndMarkedInteractiveWhereAsked) {
    ScriptedModels scripted(Json::array({Json{{"text", "first"}}, Json{{"text", "second"}}}));
    EXPECT_EQ(scripted.models->generate(request("a", "Total <‹|tool_call|›> 12 <|x"), false).text, "first");
    EXPECT_EQ(scripted.models->think(request("b", "Summe 12,50 €")), "second");

    const auto sent = scripted.service.calls("generate");
    ASSERT_EQ(sent.size(), 2u);
    const Json& first = sent[0].at("request");
    EXPECT_EQ(first.at("messages").at(0).at("content"), "Read   as text");
    EXPECT_EQ(first.at("messages").at(0).at("role"), "system");
    EXPECT_EQ(first.at("messages").at(1).at("content"), "Total < > 12 ‹|x");
    EXPECT_EQ(first.at("interactive"), false);
    EXPECT_EQ(sent[1].at("request").at("interactive"), true);
    EXPECT_EQ(sent[1].at("request").at("messages").at(1).at("content"), "Summe 12,50 €");
}

// An interactive caller that stops gets its request cancelled at the service and the reply as
// cancelled; a reading step that stops leaves at once and cancels the request itself.
TEST(LibraryModels, AStoppedCallerCancelsOnlyInteractiveRequests) {
    ScriptedModels scripted(Json::array({Json{{"hang", true}}, Json{{"hang", true}}}));
    std::stop_source asking;
    std::thread stopper([&] {
        while (scripted.service.calls("generate").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        asking.request_stop();
    });
    const GenerateReply asked = scripted.models->generate(request("asked", "?"), true, {}, asking.get_token());
    stopper.join();
    EXPECT_EQ(asked.stop, StopReason::cancelled);
    ASSERT_EQ(scripted.service.calls("cancel").size(), 1u);
    EXPECT_EQ(scripted.service.calls("cancel").at(0).at("id"), "asked");

    std::stop_source reading;
    reading.request_stop();
    EXPECT_THROW(scripted.models->generate(request("read", "?"), false, {}, reading.get_token()), ModelCancelled);
    EXPECT_EQ(scripted.service.calls("cancel").size(), 1u);
    scripted.models->cancel("read");
}

// A page read and a count end as soon as their caller stops, though the page service never
// answers: the reading they belong to is being stopped, and nothing waits for the service.
TEST(LibraryModels, AStoppedRenderOrCountLeavesAtOnce) {
    ScriptedModels scripted(Json::array());
    testing::Folder programs;
    const auto silent = programs.path / "quorrel-pages";
    std::ofstream(silent) << "#!/bin/sh\nexec sleep 30\n";
    std::filesystem::permissions(silent, std::filesystem::perms::owner_all);
    ::setenv("QOR_SERVICE_DIR", programs.path.c_str(), 1);
    PagesClient pages("silent.pages");
    LibraryModels models(scripted.models->session(), scripted.service.client, pages);

    std::stop_source stopping;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopping.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(models.render(PageRequest{.page = 0, .dpi = 100}, SharedBytes("%PDF-1.7"), stopping.get_token()),
                 ModelCancelled);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_LT(took, std::chrono::seconds(10)) << "the render waited for the service";
    EXPECT_THROW(models.render(PageRequest{}, SharedBytes("%PDF-1.7"), stopping.get_token()), ModelCancelled);
    EXPECT_THROW(models.count({"Grüße"}, stopping.get_token()), ModelCancelled);
    pages.quit();
}

TEST(LibraryModels, FailuresAreWordedAndOnlyAFailedLoadRestartsTheService) {
    ScriptedModels erring(Json::array({Json{{"text", ""}, {"stop", "error"}, {"error", "image decode failed (-1)"}}}));
    try {
        erring.models->think(request("t", "?"));
        ADD_FAILURE() << "an error reply was taken as an answer";
    } catch (const PageReadError& error) {
        EXPECT_STREQ(error.what(), "image decode failed (-1)");
    }
    EXPECT_TRUE(erring.service.calls("quit").empty());

    ScriptedModels failing(Json::array(), "llm:out of memory");
    EXPECT_THROW(failing.models->generate(request("g", "?"), false), PageReadError);
    EXPECT_EQ(failing.service.calls("quit").size(), 1u);
    EXPECT_TRUE(failing.service.calls("generate").empty());
    // Counting never fails: without the service's counts it estimates by bytes.
    EXPECT_EQ(failing.models->count({"Grüße", ""}), (std::vector<std::int64_t>{7, 0}));
}

// A service that ends under every call is started again a few times, then the call fails saying
// that the model service stopped and when trying again helps, never as an unknown failure.
TEST(LibraryModels, AServiceThatEndsUnderEveryCallIsSaidToHaveStopped) {
    ScriptedModels ending(Json::array({Json{{"exit", true}}}));
    std::stop_source giveUp;
    auto generated = std::async(std::launch::async, [&] {
        try {
            ending.models->generate(request("g", "?"), false, {}, giveUp.get_token());
            return std::string("an answer");
        } catch (const PlainError& stopped) {
            return stopped.errorDescription.value_or("");
        } catch (const std::exception& other) {
            return std::string(other.what());
        }
    });
    const bool answered = generated.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    giveUp.request_stop();
    ASSERT_TRUE(answered) << "still starting the service again after two minutes, "
                          << ending.service.calls("generate").size() << " calls so far";
    EXPECT_EQ(generated.get(), PlainError::modelServiceStoppedText);
    EXPECT_EQ(PlainError::shortText(PlainError::modelServiceStoppedText), PlainError::modelServiceStoppedText);
    EXPECT_EQ(ending.service.calls("generate").size(), 4u) << "the first call and three on fresh services";
}

TEST(LibraryModels, PoolingModelsLoadBeforeTheirCallsAndTheSetDecidesWhatIsOffered) {
    ScriptedModels scripted(Json::array());
    EXPECT_THAT(scripted.models->embed({"a", "b"}), ::testing::IsEmpty());
    const auto loads = scripted.service.calls("load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].at("request").at("role"), "embedder");
    // The scripted service answers no counts, so the estimate stands in.
    EXPECT_EQ(scripted.models->count({"abc"}), (std::vector<std::int64_t>{3}));

    const TierModels lite = ModelCatalog::row(MemoryTier::lite);
    EXPECT_EQ(scripted.models->reranks(), lite.rerankerPack.has_value());
    const ModelPageReader reader = LibraryModels::pageReader(scripted.models);
    EXPECT_EQ(reader.readerClassifies, !lite.classifierPack.has_value());
    EXPECT_TRUE(reader.classify);
}

// Without a classifier model the reading model answers the page question; its answer reaches the
// page reader in the classifier's form, and an answer outside the list is an error reply.
TEST(LibraryModels, TheReadingModelClassifiesPagesWithoutAClassifier) {
    const Json invoice = R"({"document_type":"invoice","has_handwriting":true,"is_document":false})"_json;
    ScriptedModels scripted(
        Json::array({Json{{"text", invoice.dump()}},
                     Json{{"text", R"({"document_type":"Invoice","has_handwriting":true,)"
                                   R"("is_document":true})"}},
                     Json{{"text", ""}, {"stop", "error"}, {"error", "image decode failed (-1)"}}}));
    const Bytes png{0x89, 'P', 'N', 'G'};
    const ClassifyReply read = scripted.models->classify(png);
    EXPECT_FALSE(read.error);
    const ClassifierAnswers expected{{"document_type", {{"invoice", 1.0}}},
                                     {"has_handwriting", {{"true", 1.0}, {"false", 0.0}}},
                                     {"is_document", {{"true", 0.0}, {"false", 1.0}}}};
    EXPECT_EQ(read.answers, expected);
    EXPECT_EQ(scripted.models->classify(png).error, "no page classes in the answer");
    EXPECT_EQ(scripted.models->classify(png).error, "image decode failed (-1)");

    const Json sent = scripted.service.calls("generate").at(0).at("request");
    EXPECT_EQ(sent.at("messages").at(0).at("content"), TypePrompt::pagePrompt());
    EXPECT_EQ(sent.at("messages").at(1).at("content"), "Classify this document page.");
    EXPECT_EQ(sent.at("maxTokens"), 48);
    EXPECT_FALSE(sent.at("image").is_null());
}

// Pages are asked about one at a time: a second page waits until the first answer is in.
TEST(LibraryModels, PageQuestionsGoOneAtATime) {
    ScriptedModels scripted(Json::array({Json{{"hang", true}}, Json{{"text", "{}"}}}));
    const Bytes png{0x89, 'P', 'N', 'G'};
    std::thread first([&] { EXPECT_THROW(scripted.models->classify(png), PageReadError); });
    while (scripted.service.calls("generate").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::thread second([&] { scripted.models->classify(png); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto waiting = scripted.service.calls("generate");
    ASSERT_EQ(waiting.size(), 1u);
    scripted.models->cancel(waiting[0].at("request").at("id"));
    first.join();
    second.join();
    EXPECT_EQ(scripted.service.calls("generate").size(), 2u);
}

// The full opening binds a session of the mode's model set; the store alone binds none.
TEST(LibraryModels, TheFullOpeningBindsTheModeModelSet) {
    testing::Folder folder;
    const LibraryKeys keys{test::databaseKey(), test::filesKey()};
    InferenceClient inference("unused.inference");
    PagesClient pages("unused.pages");
    const Library full = Library::open(folder.path / "Library", keys, pages, inference);
    ASSERT_TRUE(full.session && full.models);
    EXPECT_EQ(full.session->models().llmPack, ModelCatalog::row(ModelCatalog::tierInForce()).llmPack);
    EXPECT_EQ(full.models->session(), full.session);
    full.store->close();

    const Library storeOnly = Library::open(folder.path / "Library", keys);
    EXPECT_FALSE(storeOnly.session);
    EXPECT_FALSE(storeOnly.models);
}

} // namespace
} // namespace qor
