// Stop in the chat over the real inference service and the tiny model: once the answer has ended,
// the service writes nothing more for it, in each way a chat answer is written.

// Before any Qt header: the models' records name fields "slots", which Qt's keyword macro eats.
#include <QorInference/InferenceClient.h>
#include <QorPages/PagesClient.h>
#include <reading/LibraryModels.h>
#include <testing/ReadingTestSupport.h>

#include "chat/ChatModel.h"
#include "guitesting/ChatTestSupport.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>

namespace qor::test {
namespace {

using namespace std::chrono_literals;

class ChatStopServiceTest : public ChatLibraryTest {};

TEST_F(ChatStopServiceTest, AfterStopTheServiceWritesNothingMoreForTheAnswer) {
    testing::useTwoCores();
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    testing::Folder folder;
    InferenceClient inference;
    PagesClient unused("unused.pages");
    const auto models =
        std::make_shared<LibraryModels>(testing::tinySession(inference, folder.path, 8192), inference, unused);
    addSaved("rent.pdf", "# Rent\n\nThe rent for March is 950.00, paid to Ålesund Lettings on 2024-03-01.");

    // The model calls of the answers that returned a reply written to its end although their stop came first.
    const auto writtenForNobody = std::make_shared<std::atomic<int>>(0);
    const auto counted = [writtenForNobody](const GenerateReply& reply, std::stop_token stop) {
        if (stop.stop_requested() && reply.stop != StopReason::cancelled) ++*writtenForNobody;
        return reply;
    };
    const auto source = [&]() -> std::optional<Asker> {
        Asker asker = Asker::library(store, models);
        asker.generate = [counted, inner = asker.generate](const GenerateRequest& r, std::stop_token stop) {
            return counted(inner(r, stop), stop);
        };
        asker.stream = [counted, inner = asker.stream](const GenerateRequest& r, const Asker::Pieces& p,
                                                       std::stop_token stop) {
            return counted(inner(r, p, stop), stop);
        };
        return asker;
    };
    // A failed check returns early: the chat's work must end before the service and the source it uses.
    const auto endChat = qScopeGuard([&] { model.reset(); });
    enum class When { atOnce, serviceAtWork, afterAPiece };
    struct Moment {
        const char* name;
        bool searches;
        When when;
    };
    // The first stop comes while the service is still loading its model.
    const Moment moments[] = {
        {"a general answer, right after asking", false, When::atOnce},
        {"a general answer, once the service works on it", false, When::serviceAtWork},
        {"a general answer, after its first piece", false, When::afterAPiece},
        {"an answer from the documents, right after asking", true, When::atOnce},
        {"an answer from the documents, once the service works on it", true, When::serviceAtWork},
        {"an answer from the documents, after its first piece", true, When::afterAPiece},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        model = std::make_unique<ChatModel>(store, source);
        ChatModel& chat = *model;
        ASSERT_TRUE(waitFor([&] { return !chat.loadingChats() && !chat.loadingTurns(); }, 5000));
        chat.setSearchesDocuments(moment.searches);
        QSignalSpy ended(&chat, &ChatModel::answerEnded);
        chat.ask(QStringLiteral("Tell me a long story about the rent, in many words"), false);
        ASSERT_TRUE(waitFor(
            [&] {
                if (!ended.isEmpty() || moment.when == When::atOnce) return true;
                if (moment.when == When::afterAPiece) return !chat.partial().isEmpty();
                return inference.status().get().activeRequests > 0;
            },
            60000));
        if (!ended.isEmpty()) {
            ADD_FAILURE() << "the answer ended before it could be stopped";
            continue;
        }
        chat.stop();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
        EXPECT_TRUE(testing::becomesTrue([&] { return inference.status().get().activeRequests == 0; }, 10s));
        EXPECT_EQ(*writtenForNobody, 0);
        EXPECT_TRUE(chat.turns().empty());
        EXPECT_EQ(chat.draft(), QStringLiteral("Tell me a long story about the rent, in many words"));
    }
    model.reset();
    inference.quit();
}

} // namespace
} // namespace qor::test
