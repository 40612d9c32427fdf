#pragma once

// The chat tests' library: a real store opened on the task layer, documents saved with their
// chunks, and an answer pipeline whose model replies a test gives by hand, piece by piece.

#include "chat/ChatModel.h"
#include "models/ModeSwitching.h"
#include "guitesting/OpenedLibraryTest.h"

#include <answers/Asker.h>
#include <base/Chunker.h>
#include <cards/DocumentCard.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/LibraryRowStore.h>
#include <reading/TokenBudget.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qor::test {

inline GenerateReply replyOf(std::string text, StopReason stop = StopReason::endOfText) {
    GenerateReply reply;
    reply.text = std::move(text);
    reply.stop = stop;
    return reply;
}

// A gate the model's closures wait at until the test opens it or the answer is stopped.
class Gate {
public:
    void open() {
        std::lock_guard guard(lock);
        opened = true;
        changed.notify_all();
    }
    // True when opened, false when stopped first.
    bool wait(std::stop_token stop) {
        std::stop_callback wake(stop, [this] {
            std::lock_guard inner(lock);
            changed.notify_all();
        });
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return opened || stop.stop_requested(); });
        return opened;
    }

    void reset() {
        std::lock_guard guard(lock);
        opened = false;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool opened = false;
};

// Why the AI mode can't be switched now, as the switch answers; none when it can.
inline std::optional<QString> modeSwitchRefusal() {
    std::optional<std::optional<QString>> said;
    ModeSwitching::shared().busyReason([&said](std::optional<QString> text) { said = std::move(text); });
    EXPECT_TRUE(waitFor([&] { return said.has_value(); }, 5000));
    return said.value_or(std::nullopt);
}

class ChatLibraryTest : public OpenedLibraryTest {
protected:
    void TearDown() override {
        gate.open();
        model.reset();
        OpenedLibraryTest::TearDown();
    }

    // The streamed answer: each piece of `pieces`, waiting at the gate after the first when `hold`.
    Asker asker() {
        Asker made;
        made.store = store;
        made.count = TokenBudget::byteCounts;
        made.generate = [this](const GenerateRequest&, std::stop_token stop) {
            ++generated;
            if (holdParts && !gate.wait(stop)) return replyOf("", StopReason::cancelled);
            return replyOf(R"({"sentences":[]})");
        };
        made.stream = [this](const GenerateRequest&, const Asker::Pieces& onPiece, std::stop_token stop) {
            if (failure) throw std::runtime_error("the service went away");
            if (serviceError) {
                GenerateReply refused = replyOf("");
                refused.error = *serviceError;
                return refused;
            }
            std::string text;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                onPiece(pieces[i]);
                text += pieces[i];
                if (i == 0 && hold && !gate.wait(stop)) {
                    onPiece("late");
                    return replyOf(text, StopReason::cancelled);
                }
            }
            return replyOf(text);
        };
        return made;
    }
    ChatModel& makeModel(std::optional<std::int64_t> notebook = {}, std::optional<std::int64_t> item = {}) {
        model = std::make_unique<ChatModel>(
            store, [this]() -> std::optional<Asker> { return ready ? std::optional<Asker>(asker()) : std::nullopt; },
            notebook, item);
        EXPECT_TRUE(waitFor([this] { return !model->loadingChats() && !model->loadingTurns(); }, 5000));
        return *model;
    }
    bool askAndWait(const QString& question, bool everything = false) {
        QSignalSpy ended(model.get(), &ChatModel::answerEnded);
        model->ask(question, everything);
        return ended.count() > 0 || ended.wait(10000);
    }
    // A saved document whose text is the markdown, read into chunks.
    std::int64_t addSaved(const std::string& name, const std::string& markdown) {
        static int next = 0;
        const std::string number = std::to_string(++next);
        const std::string sha = std::string(64 - number.size(), 'a') + number;
        EXPECT_TRUE(store->documents().addDocument(sha, name, 1000, "reading", "test", {}));
        std::int64_t id = 0;
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) id = row.id;
        store->documents().savePage(id, 0, markdown, std::nullopt, std::nullopt, "vision", std::nullopt, 0,
                                    std::nullopt);
        store->documents().setPageCount(1, id);
        DocumentCard card;
        card.title = name;
        const std::vector<Chunk> chunks = Chunker::chunks(markdown, card.title);
        store->chunks().saveIndex(card, chunks, std::vector<std::vector<float>>(chunks.size()), std::nullopt, id, 1.5);
        store->documents().finishDocument(id);
        return id;
    }

    std::unique_ptr<ChatModel> model;
    std::vector<std::string> pieces{"The answer ", "is ", "here."};
    bool ready = true;
    bool hold = false;
    bool holdParts = false;
    bool failure = false;
    std::optional<std::string> serviceError; // the service's own words in its reply to the answer
    std::atomic<int> generated = 0;
    Gate gate;
};

} // namespace qor::test
