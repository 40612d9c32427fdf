// The chat model over a real library: conversations, asking with the answer streamed off the GUI
// thread, the two stops of a read-everything answer, failures, and the citation helpers.

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "chat/ChatModel.h"
#include "guitesting/ChatTestSupport.h"
#include "appcore/LedgerText.h"
#include "guitesting/TestSupport.h"
#include "models/ModeSwitching.h"
#include "shell/QuorrelScenes.h"

#include <QSignalSpy>
#include <QorInference/ModelStore.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qor::test {
namespace {

// Runs ChatModel over a real library, with answers scripted by the fixture: its flags choose the
// pieces, a failure, or a pause in the middle of an answer. A typical test creates the model, puts
// a spy on answerEnded, asks, acts while the answer is under way, and reads turns, chats, draft
// and problem once it has ended. A paused answer goes on when the gate opens or ends when it is
// stopped. The ChatPassages tests need no library and call the static citation helpers directly.
class ChatModelTest : public ChatLibraryTest {};

TEST_F(ChatModelTest, TheDocumentsChoiceIsReadAndAlwaysWritten) {
    // QVariant itself would convert the string "yes" to true, so the false below shows that the
    // stored type is checked and a value of another type counts as off.
    AppSettings::shared().setValue(ChatModel::searchesDocumentsKey, QStringLiteral("yes"));
    EXPECT_FALSE(makeModel().searchesDocuments());
    AppSettings::shared().setValue(ChatModel::searchesDocumentsKey, true);
    ChatModel& chat = makeModel();
    EXPECT_TRUE(chat.searchesDocuments());
    // The model already holds true here. With the key removed first, its return proves that the
    // setter writes even when the choice does not change.
    AppSettings::shared().remove(ChatModel::searchesDocumentsKey);
    chat.setSearchesDocuments(true);
    EXPECT_EQ(AppSettings::shared().value(ChatModel::searchesDocumentsKey), QVariant(true));
}

TEST_F(ChatModelTest, AGeneralAnswerStreamsAndIsSavedAsANewChat) {
    ChatModel& chat = makeModel();
    QStringList seen;
    QObject::connect(&chat, &ChatModel::partialChanged, [&] { seen << chat.partial(); });
    ASSERT_TRUE(askAndWait(QStringLiteral("What is a lease?")));
    // The partial text grows with each piece, so the last one seen is the whole answer. It also
    // shows that clearing the text at the end is not announced as one more partial.
    EXPECT_EQ(seen.last(), QStringLiteral("The answer is here."));
    EXPECT_FALSE(chat.pending());
    EXPECT_FALSE(chat.problem());
    ASSERT_TRUE(chat.chat());
    ASSERT_EQ(chat.turns().size(), 1u);
    EXPECT_EQ(chat.turns()[0].answer, "The answer is here.");
    EXPECT_FALSE(chat.turns()[0].wasSearched());
    ASSERT_EQ(chat.chats().size(), 1u);
    EXPECT_EQ(chat.chats()[0].title, "What is a lease?");
    EXPECT_EQ(ChatModel::answersInProgress(), 0);

    // The next question goes into the same chat, now searching the documents.
    chat.setSearchesDocuments(true);
    ASSERT_TRUE(askAndWait(QStringLiteral("And mine?")));
    ASSERT_EQ(chat.turns().size(), 2u);
    EXPECT_TRUE(chat.turns()[1].wasSearched());
    EXPECT_EQ(chat.chats().size(), 1u);
}

TEST_F(ChatModelTest, StopKeepsTheWrittenTextAndDropsWhatComesAfter) {
    ChatModel& chat = makeModel();
    hold = true;
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    chat.ask(QStringLiteral("Tell me about rent"), false);
    EXPECT_EQ(ChatModel::answersInProgress(), 1);
    // The held answer pauses after its first piece. Waiting for that piece makes sure the stop
    // finds written text to keep.
    ASSERT_TRUE(waitFor([&] { return chat.partial() == QStringLiteral("The answer "); }, 5000));
    chat.stop();
    EXPECT_FALSE(chat.pending());
    ASSERT_TRUE(chat.stopped());
    // The kept text loses its trailing blank: "The answer " becomes "The answer". All of this is
    // in place as soon as stop() returns, while the work behind the answer ends later with
    // answerEnded.
    EXPECT_EQ(*chat.stopped(),
              (ChatModel::Stopped{QStringLiteral("Tell me about rent"), QStringLiteral("The answer")}));
    EXPECT_EQ(chat.partial(), QString());
    EXPECT_EQ(chat.draft(), QStringLiteral("Tell me about rent"));
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_EQ(chat.partial(), QString()); // the late piece was dropped
    EXPECT_FALSE(chat.problem());
    EXPECT_TRUE(chat.turns().empty());
    EXPECT_EQ(ChatModel::answersInProgress(), 0);
}

// An answer written whole is being saved: a Stop then has nothing to stop, so the answer keeps its
// place among the turns and is not shown once more below them as stopped.
TEST_F(ChatModelTest, AStopWhileTheWholeAnswerIsSavedChangesNothing) {
    ChatModel& chat = makeModel();
    ASSERT_TRUE(askAndWait(QStringLiteral("What is a lease?")));
    // The library's worker is held, so the next answer's save waits behind it.
    std::atomic<bool> letGo = false;
    auto* blocker = new QObject(&chat);
    // This job occupies the library's worker until letGo is set, which stretches the short moment
    // of saving long enough for the test to press Stop in it.
    AppTasks::shared().library(
        blocker,
        [&letGo](ImportStore&) {
            while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 0;
        },
        [](const Outcome<int>&) {});
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    chat.ask(QStringLiteral("And a deposit?"), false);
    ASSERT_TRUE(waitFor([&] { return chat.saving(); }, 10000)) << "the answer never came to be saved";
    chat.stop();
    EXPECT_TRUE(chat.pending());
    EXPECT_FALSE(chat.stopped());
    letGo = true;
    // QSignalSpy::wait waits for a further signal, so one that has already arrived must be looked
    // for first, or the wait would run out.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(10000));
    ASSERT_EQ(chat.turns().size(), 2u);
    EXPECT_EQ(chat.turns()[0].question, "What is a lease?");
    EXPECT_EQ(chat.turns()[1].question, "And a deposit?");
    EXPECT_FALSE(chat.stopped());
    EXPECT_FALSE(chat.pending());
    EXPECT_EQ(chat.draft(), QString());
}

// The application's AI mode switch asks the chats: while an answer is written it is refused with
// its reason, and once the answer has ended nothing stands in the way.
TEST_F(ChatModelTest, TheAIModeIsNotSwitchedWhileAnAnswerIsWritten) {
    QuorrelScenes scenes;
    const auto reason = modeSwitchRefusal;
    EXPECT_EQ(reason(), std::nullopt);
    ChatModel& chat = makeModel();
    hold = true;
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    chat.ask(QStringLiteral("Tell me about rent"), false);
    // The refusal holds from the moment of asking; no piece of the answer has been waited for.
    EXPECT_EQ(reason(), QStringLiteral("An answer is being written. Switch once it's done."));
    chat.stop();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_EQ(reason(), std::nullopt);
}

TEST_F(ChatModelTest, StopWithOnlyBlanksWrittenKeepsNothing) {
    // The first piece is nothing but blanks and a line break, and the hold keeps "rest" from
    // following it.
    pieces = {" \n ", "rest"};
    hold = true;
    ChatModel& chat = makeModel();
    chat.setDraft(QStringLiteral("typed meanwhile"));
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    chat.ask(QStringLiteral("Q"), false);
    // Blanks do reach the partial text. Without this wait the stop could come before anything was
    // written, which is a different case.
    ASSERT_TRUE(waitFor([&] { return !chat.partial().isEmpty(); }, 5000));
    chat.stop();
    EXPECT_FALSE(chat.stopped());
    // The composer was not empty, so the stopped question does not replace what was typed there.
    EXPECT_EQ(chat.draft(), QStringLiteral("typed meanwhile"));
    ASSERT_TRUE(ended.wait(60000));
}

TEST_F(ChatModelTest, ReadingEverythingStopsInTwoStages) {
    std::string text;
    // Each line has 57 bytes, so a paragraph ends after 123 lines with 7011 bytes. Three such
    // paragraphs leave parts still unread when the first stop comes.
    for (int part = 0; part < 3; ++part) {
        std::string paragraph;
        while (paragraph.size() < 7000) paragraph += "The lease of the flat ends on 2025-06-30 unless renewed.\n";
        text += (text.empty() ? "" : "\n\n") + paragraph;
    }
    const std::int64_t lease = addSaved("lease.pdf", text);
    ChatModel& chat = makeModel();
    chat.sources = std::vector<std::int64_t>{lease};
    holdParts = true;

    // The first stop: the reading ends after the part under way and the answer is written and saved.
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    chat.ask(QStringLiteral("When does the lease end?"), true);
    EXPECT_TRUE(chat.readsEverything());
    // A count above zero means a model call has begun. It is held there, so the stop falls in the
    // middle of a part.
    ASSERT_TRUE(waitFor([&] { return generated > 0; }, 5000));
    chat.stop();
    EXPECT_TRUE(chat.hurried());
    // Unlike the stop of a general answer, this one leaves the question pending, because an answer
    // is still to be written from what has been read.
    EXPECT_TRUE(chat.pending());
    EXPECT_EQ(chat.progress(), QStringList{ChatModel::stoppedWritingText});
    gate.open();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(chat.progress(), QStringList{ChatModel::stoppedWritingText}); // later lines were dropped
    EXPECT_FALSE(chat.pending());
    EXPECT_FALSE(chat.readsEverything());
    ASSERT_EQ(chat.turns().size(), 1u);
    EXPECT_TRUE(chat.turns()[0].wasSearched());
}

TEST_F(ChatModelTest, ASecondStopCancelsTheReading) {
    std::string text;
    while (text.size() < 7000) text += "Water bill of 45.50 for March.\n";
    // The same text twice, 226 lines of 31 bytes or 7006 bytes each time, so that there is more
    // than one part to read.
    const std::int64_t bill = addSaved("water.pdf", text + "\n\n" + text);
    ChatModel& chat = makeModel();
    chat.sources = std::vector<std::int64_t>{bill};
    holdParts = true;
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    chat.ask(QStringLiteral("What did water cost?"), true);
    ASSERT_TRUE(waitFor([&] { return generated > 0; }, 5000));
    chat.stop();
    // The first stop just hurries the reading; the second gives it up and returns the question to
    // the composer. The gate stays shut in this test, so the end has to come from the
    // cancellation.
    chat.stop();
    EXPECT_FALSE(chat.pending());
    EXPECT_EQ(chat.draft(), QStringLiteral("What did water cost?"));
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(chat.turns().empty());
    EXPECT_FALSE(chat.problem());
    EXPECT_EQ(ChatModel::answersInProgress(), 0);
}

TEST_F(ChatModelTest, RefusedAndFailedQuestionsGoBackToTheComposer) {
    ready = false;
    ChatModel& chat = makeModel();
    chat.ask(QStringLiteral("Q1"), false);
    // A refusal is decided within ask() itself, so there is no answerEnded to wait for.
    EXPECT_EQ(chat.problem(), ChatModel::needsModelsText());
    // It says what this build does: one that downloads nothing names the folder the files go in.
    EXPECT_EQ(chat.problem()->contains(QStringLiteral("Download them")), ModelStore{}.canDownload());
    EXPECT_TRUE(chat.needsModels());
    EXPECT_EQ(chat.draft(), QStringLiteral("Q1"));
    chat.ask(QStringLiteral("Q2"), false);
    EXPECT_EQ(chat.draft(), QStringLiteral("Q1")); // a draft in the composer stays

    ready = true;
    // Emptied before each further case, since a draft left in the composer would keep the next
    // question from returning to it.
    chat.setDraft({});
    // An empty list means a chat with nothing to read, and it is refused. Having no list at all,
    // as after the reset below, is no obstacle.
    chat.sources = std::vector<std::int64_t>{};
    chat.ask(QStringLiteral("Q3"), false);
    EXPECT_EQ(chat.problem(), ChatModel::noSourcesText);
    EXPECT_FALSE(chat.pending());

    chat.sources.reset();
    chat.setDraft({});
    failure = true;
    // askAndWait reports that the answer ended, not that it succeeded, so it is true for a failure
    // as well.
    ASSERT_TRUE(askAndWait(QStringLiteral("Q4")));
    EXPECT_EQ(chat.problem(), ChatModel::failedText);
    EXPECT_FALSE(chat.needsModels());
    EXPECT_EQ(chat.draft(), QStringLiteral("Q4"));
    EXPECT_FALSE(chat.pending());
    EXPECT_TRUE(chat.turns().empty());

    // The service's own words stay in the log: the person reads the sentence.
    failure = false;
    serviceError = "grammar: text 0 exceeds 512 tokens";
    chat.setDraft({});
    ASSERT_TRUE(askAndWait(QStringLiteral("Q5")));
    EXPECT_EQ(chat.problem(), ChatModel::failedText);
    EXPECT_TRUE(chat.turns().empty());
}

TEST_F(ChatModelTest, ConversationsOpenRenameAndDelete) {
    ChatModel& chat = makeModel();
    ASSERT_TRUE(askAndWait(QStringLiteral("First")));
    const std::int64_t first = *chat.chat();
    // Opening no chat leaves the first one saved and lets the next question start a new one.
    chat.open(std::nullopt);
    EXPECT_TRUE(chat.turns().empty());
    ASSERT_TRUE(askAndWait(QStringLiteral("Second")));
    const std::int64_t second = *chat.chat();
    ASSERT_NE(first, second);
    ASSERT_EQ(chat.chats().size(), 2u);
    // The newest chat stands first in the list.
    EXPECT_EQ(chat.chats()[0].id, second);

    // Opening waits for nothing: the turns come from the store a moment later.
    chat.open(first);
    EXPECT_TRUE(chat.turns().empty());
    ASSERT_TRUE(waitFor([&] { return chat.turns().size() == 1; }));
    EXPECT_EQ(chat.turns()[0].question, "First");

    QSignalSpy listed(&chat, &ChatModel::chatsChanged);
    chat.renameChat(first, QStringLiteral("   "));
    // The blank name before this one is passed over. This one is trimmed and then cut: 300 letters
    // between blanks become 255, counted in characters and not in bytes, as each é takes two bytes
    // in UTF-8.
    chat.renameChat(first, QStringLiteral("  \n") + QString(300, QChar(0x00E9)) + QStringLiteral("\n "));
    ASSERT_TRUE(listed.wait(60000));
    ASSERT_EQ(chat.chats().size(), 2u);
    // The renamed chat is still second, so a new name does not move a chat up the list.
    EXPECT_EQ(QString::fromStdString(chat.chats()[1].title), QString(255, QChar(0x00E9)));

    // Deleting another chat leaves the open one; deleting the open one starts a new chat.
    chat.deleteChat(second);
    ASSERT_TRUE(waitFor([&] { return chat.chats().size() == 1; }));
    EXPECT_EQ(chat.chat(), first);
    EXPECT_EQ(chat.turns().size(), 1u);
    chat.deleteChat(first);
    // The open chat is left at once, before the store has finished deleting; the list follows
    // later and is waited for.
    EXPECT_FALSE(chat.chat());
    EXPECT_TRUE(chat.turns().empty());
    ASSERT_TRUE(waitFor([&] { return chat.chats().empty(); }));
}

TEST_F(ChatModelTest, NothingChangesChatsWhileAQuestionIsPending) {
    ChatModel& chat = makeModel();
    ASSERT_TRUE(askAndWait(QStringLiteral("First")));
    const std::int64_t first = *chat.chat();
    hold = true;
    QSignalSpy ended(&chat, &ChatModel::answerEnded);
    chat.ask(QStringLiteral("Second"), false);
    // Both calls must be without effect: the pending answer still has to be saved into the chat it
    // was asked in, where it becomes the second turn below.
    chat.open(std::nullopt);
    chat.deleteChat(first);
    EXPECT_EQ(chat.chat(), first);
    EXPECT_EQ(chat.turns().size(), 1u);
    gate.open();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_EQ(chat.turns().size(), 2u);
    EXPECT_EQ(chat.chats().size(), 1u);
}

TEST_F(ChatModelTest, AnItemsChatOpensItsLowestChat) {
    ChatModel& chat = makeModel();
    ASSERT_TRUE(askAndWait(QStringLiteral("Library question")));
    EXPECT_EQ(chat.chats().size(), 1u);
    // A chat bound to no notebook's item is not the item's.
    ChatModel& item = makeModel(std::nullopt, 424242);
    EXPECT_FALSE(item.chat());
    // The list still holds the library's chat although none is open for this item.
    EXPECT_EQ(item.chats().size(), 1u);
}

TEST(ChatPassages, TheRecordGivesThePassageFirst) {
    Citation quoted;
    quoted.quotes = std::vector<std::string>{"A", "B"};
    quoted.text = "whole text";
    EXPECT_EQ(ChatModel::recordedPassage(quoted), QStringLiteral("A\nB"));
    Citation texted;
    // A list of quotes that is present but empty counts as no quotes, so the text is used instead.
    texted.quotes = std::vector<std::string>{};
    texted.text = "whole text";
    EXPECT_EQ(ChatModel::recordedPassage(texted), QStringLiteral("whole text"));
    Citation paid;
    paid.cents = -4550;
    paid.date = "2024-03-05";
    EXPECT_EQ(ChatModel::recordedPassage(paid), QStringLiteral("2024-03-05 · ") + ledgerMoneyText(-4550, false));
    paid.date.reset();
    EXPECT_EQ(ChatModel::recordedPassage(paid), ledgerMoneyText(-4550, false));
    EXPECT_FALSE(ChatModel::recordedPassage(Citation{}));
}

TEST(ChatPassages, FindTexts) {
    Citation paid;
    paid.cents = -4550;
    // An amount goes before the passage given, and its sign is dropped: -4550 cents are looked for
    // as 45 and its decimals, without a minus.
    const QString found = *ChatModel::findText(paid, QStringLiteral("ignored"));
    EXPECT_FALSE(found.contains(QLatin1Char('-')));
    EXPECT_TRUE(found.contains(QStringLiteral("45")));
    const Citation plain;
    const struct {
        std::optional<QString> passage;
        std::optional<QString> find;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("\n\n \t\n"), std::nullopt},
        {QStringLiteral("\n\t  Rent due\u2028second"), QStringLiteral("Rent due")},
        {QString(70, QLatin1Char('x')), QString(60, QLatin1Char('x'))},
        {QStringLiteral("Grüße aus Köln\r\nnext"), QStringLiteral("Grüße aus Köln")},
    };
    // The find text is the first line that is not blank, trimmed and cut to 60 characters. In the
    // third case the empty first line is skipped, the tab and blanks go, and U+2028 ends the line,
    // which leaves "Rent due".
    for (const auto& c : cases)
        EXPECT_EQ(ChatModel::findText(plain, c.passage), c.find)
            << c.passage.value_or(QStringLiteral("-")).toStdString();
}

TEST(ChatPassages, SearchWordsKeepLettersAndNumbersOfThreeOrMore) {
    // Three characters are the least that stay: "How" is kept, while "is", "it", "a" and "b" go.
    // The hyphen separates two words, and order, case and umlauts are preserved.
    EXPECT_EQ(ChatModel::searchWords(QStringLiteral("How much is it? Müll-Gebühr 2024, a b")),
              (std::vector<std::string>{"How", "much", "Müll", "Gebühr", "2024"}));
    EXPECT_TRUE(ChatModel::searchWords(QStringLiteral("is it a?")).empty());
}

TEST_F(ChatModelTest, AMissingPassageIsLookedUpInTheDocument) {
    const std::int64_t bill = addSaved("water.pdf", "# Water\n\nWater bill of 45.50 for March.");
    Citation citation;
    citation.documentID = bill;
    // The citation carries neither quotes nor text, just the document. "it" is too short to be a
    // search word, and yet a passage is found.
    const auto found = ChatModel::passage(*store, citation, "it");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->contains(QStringLiteral("45.50")));
    citation.documentID = 999;
    // An unknown document gives no passage, even with a usable word to search for.
    EXPECT_FALSE(ChatModel::passage(*store, citation, "water"));
}

} // namespace
} // namespace qor::test
