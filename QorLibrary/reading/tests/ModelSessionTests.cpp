// The model session against the scripted service (which loads nothing but answers like the real
// one and writes down every call), and the deadline that bounds a model call.
#include "reading/ModelSession.h"

#include "testing/ReadingTestSupport.h"

#include <QorInference/ModelStore.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <condition_variable>
#include <fstream>
#include <thread>

namespace qor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LogLines;
using testing::ScriptedService;
using namespace std::chrono_literals;

// Takes the role out of every recorded load call, in call order, so a test can compare whole
// sequences. The at() lookups throw when a key is absent, so a call without a request or role ends
// the test instead of being passed over.
std::vector<std::string> roles(const std::vector<nlohmann::json>& loads) {
    std::vector<std::string> out;
    for (const auto& load : loads) out.push_back(load.at("request").at("role"));
    return out;
}

// Four threads ask at once, yet the service must see one load for each role, in the order llm,
// projector, draft. Had two callers each started a load, roles would repeat in that list. The
// started callback must likewise fire once with true, not once per caller.
TEST(ModelSession, CallersTogetherShareOneLoadAndALoadedModelIsNotSentAgain) {
    ScriptedService service(nlohmann::json::array());
    TierModels models = ModelCatalog::row(MemoryTier::max);
    std::vector<bool> started;
    const auto session =
        ModelSession::make(service.client, models, {}, testing::noFiles, [&](bool up) { started.push_back(up); });
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) callers.emplace_back([&] { session->loadLanguageModel(); });
    for (auto& caller : callers) caller.join();
    EXPECT_THAT(roles(service.calls("load")), ElementsAre("llm", "projector", "draft"));
    // Taken by value, so the checks below read a copy of the first load request, the one for llm.
    const auto llm = service.calls("load").front().at("request");
    EXPECT_EQ(llm.at("contextLength"), 65536);
    EXPECT_EQ(llm.at("slots"), 5);
    EXPECT_EQ(llm.at("draftTokens"), 4);
    EXPECT_THAT(started, ElementsAre(true));

    // With the models up, another call has to return without sending anything: the count stays at
    // the three loads from before.
    session->loadLanguageModel();
    EXPECT_EQ(service.calls("load").size(), 3u);
    EXPECT_TRUE(session->isLoaded(ModelRole::projector));
    // After close() nothing counts as loaded, and asking again throws ModelCancelled rather than
    // starting a new load.
    session->close();
    EXPECT_FALSE(session->isLoaded(ModelRole::projector));
    EXPECT_THROW(session->loadLanguageModel(), ModelCancelled);
}

// The lite row yields no reranker load even though loadAll is asked for everything: the role is
// left unloaded and no error is raised. The matcher ignores order because the sequence of these
// loads is not part of what is checked.
TEST(ModelSession, PoolingModelsLoadOnceAndMissingPacksLoadNothing) {
    ScriptedService service(nlohmann::json::array());
    const auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles);
    session->loadAll(true, true);
    EXPECT_THAT(roles(service.calls("load")), ::testing::UnorderedElementsAre("llm", "projector", "embedder"));
    EXPECT_FALSE(session->isLoaded(ModelRole::reranker));
    // The embedder is up from loadAll, so asking for it by role must add no fourth call.
    session->ensureLoaded(ModelRole::embedder);
    EXPECT_EQ(service.calls("load").size(), 3u);
}

// The service is scripted to refuse the projector. Each of the two attempts sends llm and then
// projector, which gives four calls, and each reports false through the callback, so a failure is
// not remembered as a final answer.
TEST(ModelSession, AFailedLoadIsReportedAndTriedAgain) {
    ScriptedService service(nlohmann::json::array(), "projector:no memory");
    std::vector<bool> started;
    const auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles,
                                            [&](bool up) { started.push_back(up); });
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            session->loadLanguageModel();
            // FAIL() returns from the test instead of throwing, so the catch below can't swallow
            // it.
            FAIL() << "loaded";
        } catch (const PageReadError& error) {
            EXPECT_EQ(error.errorDescription, "projector: no memory");
        }
    }
    EXPECT_THAT(started, ElementsAre(false, false));
    // The language model was up already the second time: only the projector goes again.
    EXPECT_THAT(roles(service.calls("load")), ElementsAre("llm", "projector", "llm", "projector"));
}

// The engine's load log runs to hundreds of lines; the error keeps what it says went wrong.
TEST(ModelLoadError, KeepsTheLinesOfTheLogThatSayWhatWentWrong) {
    // The first line carries the prefix "model load failed: " and then plain information. The
    // expected text keeps the prefix, drops the information and the blank line, and joins the
    // error and hint lines with "; ". In the last case below no line reads as an error or a hint,
    // and the log's final line is kept; a message of one line passes whole.
    const std::string log = "model load failed: clip_model_loader: model name:   tiny-projector\n"
                            "load_hparams: n_embd:             32\n\n"
                            "mtmd_init_from_file: error: mismatch between text model (n_embd = 576) and mmproj "
                            "(n_embd = 128)\nhint: you may be using wrong mmproj\n";
    struct Case {
        std::string serviceError;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {"no memory", "projector: no memory"},
             {log, "projector: model load failed: mtmd_init_from_file: error: mismatch between text model (n_embd = "
                   "576) and mmproj (n_embd = 128); hint: you may be using wrong mmproj"},
             {"model load failed: llama_model_load: loading\nllama_model_load: stopped at tensor 12",
              "projector: model load failed: llama_model_load: stopped at tensor 12"},
         })
        EXPECT_EQ(ModelLoadError("projector", c.serviceError).errorDescription, c.expected);
}

// The opener runs a real ModelStore over an empty folder. Its ModelStoreError must reach the
// caller with its type intact, and the failure must come before any load is sent.
TEST(ModelSession, AFileThatCannotBeOpenedFailsWithTheStoresError) {
    ScriptedService service(nlohmann::json::array());
    testing::Folder empty;
    const auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {},
                                            [&](const auto& names, const auto& pack) {
                                                ModelStore store;
                                                store.directory = empty.path;
                                                return store.fileHandles(names, pack);
                                            });
    EXPECT_THROW(session->loadLanguageModel(), ModelStoreError);
    EXPECT_TRUE(service.calls("load").empty());
}

// A file put in by hand whose header declares 80,000 tensors took the engine 45 s to refuse; the
// session refuses it before the service is asked.
TEST(ModelSession, AFileWhoseHeaderDeclaresMoreThanAModelHasIsNotSentToTheService) {
    ScriptedService service(nlohmann::json::array());
    testing::Folder folder;
    const auto file = folder.path / "model.gguf";
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end. These eight bytes are the GGUF magic and version 3 in little-endian order.
    std::string header("GGUF\3\0\0\0", 8);
    // Appends the tensor count and then the metadata count as 64-bit little-endian numbers. 80,000
    // is 0x13880, so its bytes are 80 38 01 followed by five zeros. The whole file is 24 bytes:
    // the refusal can rest only on the declared count.
    for (const std::uint64_t count : {std::uint64_t{80'000}, std::uint64_t{0}})
        for (int i = 0; i < 8; ++i) header += static_cast<char>(count >> (8 * i) & 0xFF);
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the session opens it.
    std::ofstream(file, std::ios::binary) << header;
    const auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {},
                                            [&](const auto& names, const auto&) {
                                                std::vector<UniqueFd> files;
                                                // One descriptor per requested name, all on the same
                                                // file. Each is opened separately because each
                                                // UniqueFd closes its own.
                                                for (std::size_t i = 0; i < names.size(); ++i)
                                                    files.emplace_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
                                                return files;
                                            });
    try {
        session->loadLanguageModel();
        FAIL() << "loaded";
    } catch (const ModelStoreError& error) {
        EXPECT_THAT(error.what(), HasSubstr("can't be used: its header declares 80000 tensors"));
    }
    EXPECT_TRUE(service.calls("load").empty());
}

// Closing the session stops its load and waits for the load's thread, here held in the status
// call; the caller that stopped first has left at once, while the load went on.
TEST(ModelSession, ClosingStopsTheLoadsAndJoinsTheirThreads) {
    ScriptedService service(nlohmann::json::array());
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool released = false;
    bool answered = false;
    // Stands in for the status query and blocks until released. It sets asked so the test knows
    // the load has got this far, and answered so the test can tell whether the call ran to its
    // end.
    const auto status = [&] {
        std::unique_lock lock(mutex);
        asked = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        answered = true;
        return ServiceStatus{};
    };
    auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), status, testing::noFiles);
    std::stop_source caller;
    std::thread waiting([&] { EXPECT_THROW(session->loadLanguageModel(caller.get_token()), ModelCancelled); });
    {
        // The stop must come while the load is held in status, not before it. The predicate also
        // covers a notification sent before this wait began.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return asked; }));
    }
    // Status is still blocked here, so the caller can leave only if its own stop frees it without
    // waiting for the load. Joining it also ends its use of session before the reset below.
    testing::endsWithin(10s, [&] {
        caller.request_stop();
        waiting.join();
    });
    // The delay gives the reset below time to begin waiting while status is still held.
    std::thread release([&] {
        std::this_thread::sleep_for(50ms);
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    });
    testing::endsWithin(10s, [&] { session.reset(); });
    {
        // If reset had returned without joining the load's thread, answered could still be false.
        // The join also matters for the locals that status captures by reference.
        std::lock_guard lock(mutex);
        EXPECT_TRUE(answered);
    }
    release.join();
    // Status did answer, but the session was closing by then, so no load followed.
    EXPECT_TRUE(service.calls("load").empty());
}

// A caller whose stop was requested before the call leaves at once with ModelCancelled, and the
// request is cancelled at the service; the wait must not take the reply's lock a second time.
TEST(ModelDeadline, AStopRequestedBeforeTheCallEndsIt) {
    std::stop_source caller;
    caller.request_stop();
    std::vector<std::string> cancelled;
    const auto hang = [](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        throw ModelCancelled();
        // Never reached; it is there so the lambda's return type is deduced as GenerateReply and
        // not void.
        return GenerateReply{};
    };
    // The deadline is 900 s and the guard 10 s, so only the stop can end the call in time. The
    // exception has to come out through endsWithin for the outer check to see it.
    EXPECT_THROW(testing::endsWithin(10s,
                                     [&] {
                                         withModelDeadline(
                                             "req-0", [&](const std::string& id) { cancelled.push_back(id); }, hang,
                                             caller.get_token(), std::chrono::seconds(900));
                                     }),
                 ModelCancelled);
    EXPECT_THAT(cancelled, ElementsAre("req-0"));
}

// The same hanging call ends in two ways. When the timer runs out, the ModelCancelled thrown by
// the call comes out as a PageReadError naming the limit, 250 ms printed as 0.25 seconds. When the
// caller stops, it stays ModelCancelled. Both send one cancel with the request's id.
TEST(ModelDeadline, TheTimerCancelsTheRequestAtTheService) {
    std::vector<std::string> cancelled;
    const auto hang = [](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        throw ModelCancelled();
        return GenerateReply{};
    };
    try {
        withModelDeadline(
            "req-1", [&](const std::string& id) { cancelled.push_back(id); }, hang, {}, std::chrono::milliseconds(250));
        FAIL() << "returned";
    } catch (const PageReadError& error) {
        EXPECT_EQ(error.errorDescription, "model took longer than 0.25 seconds");
    }
    EXPECT_THAT(cancelled, ElementsAre("req-1"));

    std::stop_source caller;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        caller.request_stop();
    });
    EXPECT_THROW(withModelDeadline(
                     "req-2", [&](const std::string& id) { cancelled.push_back(id); }, hang, caller.get_token(),
                     std::chrono::seconds(900)),
                 ModelCancelled);
    stopper.join();
    EXPECT_THAT(cancelled, ElementsAre("req-1", "req-2"));
}

TEST(ModelDeadline, RepliesPassAndACancelledReplyFails) {
    const auto answer = [](StopReason stop) {
        // The reason is captured by value because the inner lambda outlives the parameter of the
        // outer one.
        return [stop](std::stop_token) {
            GenerateReply reply;
            reply.stop = stop;
            reply.text = "ok";
            return reply;
        };
    };
    // None of these calls times out or is stopped, so a cancel sent to the service fails the test.
    const auto never = [](const std::string&) { FAIL() << "cancelled"; };
    EXPECT_EQ(withModelDeadline("a", never, answer(StopReason::maxTokens)).text, "ok");
    EXPECT_THROW(
        {
            try {
                withModelDeadline("b", never, answer(StopReason::cancelled));
            } catch (const PageReadError& error) {
                // Checks the text, then rethrows so that the surrounding EXPECT_THROW still sees
                // the exception.
                EXPECT_EQ(error.errorDescription, "model call cancelled");
                throw;
            }
        },
        PageReadError);
    EXPECT_THROW(
        withModelDeadline("c", never, [](std::stop_token) -> GenerateReply { throw std::runtime_error("gone"); }),
        std::runtime_error);
}

// The rate leaves out the first token and the time spent waiting for it: (95 - 1) / (2.5 - 0.5) =
// 47.0 tok/s. With a single token nothing remains to count, and the rate is 0.0.
TEST(ModelSession, GenerationLogLineCarriesCountsAndRate) {
    LogLines log;
    GenerateReply reply;
    reply.promptTokens = 812;
    reply.cachedTokens = 640;
    reply.generatedTokens = 95;
    reply.stop = StopReason::endOfText;
    reply.draftedTokens = 40;
    reply.acceptedTokens = 31;
    reply.timeToFirstToken = 0.5;
    reply.totalSeconds = 2.5;
    ModelSession::logGeneration(reply);
    reply.generatedTokens = 1;
    ModelSession::logGeneration(reply);
    EXPECT_THAT(log.lines(),
                ElementsAre("model: generate: prompt 812 (cached 640), out 95, endOfText, drafted 40 accepted 31; "
                            "first token 0.5 s, total 2.5 s, 47.0 tok/s",
                            HasSubstr("total 2.5 s, 0.0 tok/s")));
    EXPECT_EQ(ModelSession::callTimeout(), std::chrono::seconds(900));
}

} // namespace
} // namespace qor
