// Stored chats and turns in a real library file: listing, order, what a stored citation keeps,
// rolled-back saves and unreadable rows.
#include "testing/DocumentStoreTestSupport.h"
#include "answers/FollowUp.h"
#include "store/records/NotebookStore.h"
#include "store/records/ChatStore.h"

namespace qor::test {
namespace {

// Fills the optional parts as well, reading and quotes among them, and uses text outside ASCII, so
// a field lost or damaged in storage shows up in a comparison.
Citation source(std::int64_t number, std::int64_t documentID) {
    Citation citation;
    citation.number = number;
    citation.documentID = documentID;
    citation.name = "Rechnung Müller.pdf";
    citation.section = "Beträge";
    citation.text = "Summe 48,10 €";
    citation.score = 0.5;
    citation.reading = SourceRead{"Rechnung Müller.pdf", 400, 900};
    citation.quotes = std::vector<std::string>{"Summe 48,10 €"};
    return citation;
}

// The route matters to the store: with the agent route the citations lose their reading when the
// turn is saved.
Answer answerOf(const std::string& text, std::vector<Citation> citations, QuestionRoute route = QuestionRoute::search) {
    Answer answer;
    answer.question = "q";
    answer.plan = QuestionPlan(std::nullopt, "q");
    answer.plan.route = route;
    answer.answer = text;
    answer.citations = std::move(citations);
    return answer;
}

class ChatStoreTest : public DocumentStoreTest {};

TEST_F(ChatStoreTest, TurnsComeBackInOrderWithoutPassages) {
    const std::int64_t doc = addDocument("bill.pdf");
    // Without a chat ID a save opens a new chat and returns its ID. The arguments after the answer
    // are chat, notebook, item and whether the library was searched.
    const std::int64_t first = store->chats().saveTurn("Was kostete Gas?", answerOf("48,10 € [1]", {source(1, doc)}),
                                                       std::nullopt, std::nullopt, std::nullopt, true);
    const std::int64_t second =
        store->chats().saveTurn("Other", answerOf("none", {}), std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_EQ(value("SELECT count(*) FROM chats WHERE notebook_id IS NULL AND item_id IS NULL"), 2);
    // Puts both chats far in the past. The next save then gets a clearly later time, and the order
    // of the list doesn't hang on saves made within the same moment.
    execute("UPDATE chats SET updated_at = 1");
    // With a chat ID the turn is added to that chat and the same ID comes back.
    EXPECT_EQ(store->chats().saveTurn("And agents?", answerOf("[1]", {source(1, doc)}, QuestionRoute::agent), first,
                                      std::nullopt, std::nullopt, true),
              first);

    const std::vector<ChatSummary> chats = store->chats().chats(std::nullopt);
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].id, first); // the later turn moved it to the top
    // The title is the chat's first question; the later turn moves the chat up but doesn't rename
    // it.
    EXPECT_EQ(chats[0].title, "Was kostete Gas?");
    EXPECT_EQ(chats[1].id, second);
    EXPECT_GT(chats[0].updatedAt, 1);

    const std::vector<ChatTurn> turns = store->chats().turns(first);
    ASSERT_EQ(turns.size(), 2u);
    Citation kept = source(1, doc);
    // The passage is the one thing not stored for a search answer. Number, name, section, score,
    // reading and quotes must come back unchanged, so the expected citation differs from the saved
    // one only here.
    kept.text.clear();
    EXPECT_EQ(turns[0].question, "Was kostete Gas?");
    EXPECT_EQ(turns[0].answer, "48,10 € [1]");
    EXPECT_EQ(turns[0].citations, std::vector<Citation>{kept});
    EXPECT_EQ(turns[0].searched, true);
    kept.reading.reset();
    EXPECT_EQ(turns[1].citations, std::vector<Citation>{kept}); // an agent's answer keeps no receipts
    EXPECT_LT(turns[0].id, turns[1].id);
    EXPECT_EQ(store->chats().turns(second)[0].searched, false);
}

TEST_F(ChatStoreTest, NotebookAndItemChats) {
    // One chat is tied to an item in the notebook, the other to the notebook alone. The difference
    // decides where each of them is listed.
    const std::int64_t notebook = store->notebooks().createNotebook("Taxes");
    const std::int64_t item = store->notebooks().addNotebookItem(NotebookItem::Kind::note, "Note", "", {}, notebook);
    const std::int64_t bound =
        store->chats().saveTurn("On the note", answerOf("a", {}), std::nullopt, notebook, item, false);
    const std::int64_t loose =
        store->chats().saveTurn("In the notebook", answerOf("b", {}), std::nullopt, notebook, std::nullopt, false);
    EXPECT_EQ(store->chats().chatID(item), bound);
    // An item without a chat gives no value and no error.
    EXPECT_EQ(store->chats().chatID(item + 100), std::nullopt);
    // Listing without a notebook leaves out chats that belong to one.
    EXPECT_TRUE(store->chats().chats(std::nullopt).empty());
    // The item's chat is found through its item and stays out of the notebook's list for as long
    // as the item exists.
    ASSERT_EQ(store->chats().chats(notebook).size(), 1u);
    EXPECT_EQ(store->chats().chats(notebook)[0].id, loose);

    // Without its item the chat shows among the notebook's; without its notebook it is gone.
    store->notebooks().deleteNotebookItem(item);
    EXPECT_EQ(store->chats().chats(notebook).size(), 2u);
    store->chats().renameChat(bound, "Renamed");
    EXPECT_EQ(text("SELECT title FROM chats WHERE id = ?1", {bound}), "Renamed");
    // Deleting the notebook takes its chats along, and the chats take their turns, so neither
    // table keeps orphaned rows.
    store->notebooks().deleteNotebook(notebook);
    EXPECT_EQ(value("SELECT count(*) FROM chats"), 0);
    EXPECT_EQ(value("SELECT count(*) FROM chat_turns"), 0);
}

TEST_F(ChatStoreTest, FailedSavesLeaveNothingAndBadRowsStillRead) {
    // A chat that no longer exists: the turn's foreign key fails and nothing stays.
    EXPECT_FALSE(failureText([&] {
                     store->chats().saveTurn("q", answerOf("a", {}), 4242, std::nullopt, std::nullopt, true);
                 }).empty());
    // Text that is not UTF-8 cannot be coded as JSON; the database is not touched.
    Citation broken = source(1, 1);
    // The byte \xff can't occur in valid UTF-8, so writing this name as JSON fails.
    broken.name = "bad \xff name";
    EXPECT_FALSE(failureText([&] {
                     store->chats().saveTurn("q", answerOf("[1]", {broken}), std::nullopt, std::nullopt, std::nullopt,
                                             true);
                 }).empty());
    // The second save would have opened a new chat. The empty table shows that no chat is left
    // behind without its turn.
    EXPECT_EQ(value("SELECT count(*) FROM chats"), 0);
    EXPECT_EQ(value("SELECT count(*) FROM chat_turns"), 0);

    const std::int64_t chat =
        store->chats().saveTurn("q", answerOf("a", {}), std::nullopt, std::nullopt, std::nullopt, true);
    // Written straight into the table, because saveTurn wouldn't produce such a row. The JSON
    // lacks its closing brace, and "searched" is NULL.
    execute("INSERT INTO chat_turns (chat_id, question, answer, citations, searched) VALUES (?1, 'old', 'x', "
            "'[{\"number\": 1}', NULL)",
            {chat});
    // Valid JSON without score, reading or quotes. Such a citation must still read, so those keys
    // have to stay optional.
    execute("INSERT INTO chat_turns (chat_id, question, answer, citations, searched) VALUES (?1, 'older', 'y', "
            "'[{\"number\":1,\"documentID\":2,\"name\":\"n\",\"section\":\"\",\"text\":\"\"}]', NULL)",
            {chat});
    const std::vector<ChatTurn> turns = store->chats().turns(chat);
    ASSERT_EQ(turns.size(), 3u);
    // The unreadable citations cost only themselves: the turn is still listed, with an empty list.
    EXPECT_TRUE(turns[1].citations.empty());
    // When "searched" is NULL the answer is taken from the citations: none means not searched, one
    // or more means searched. So the two hand-written rows give different results.
    EXPECT_FALSE(turns[1].wasSearched());
    EXPECT_EQ(turns[2].citations.size(), 1u);
    EXPECT_TRUE(turns[2].wasSearched());

    store->chats().deleteChat(chat);
    EXPECT_EQ(value("SELECT count(*) FROM chat_turns"), 0);
    // From here on each operation must fail with the same message. An empty result would look like
    // a library without chats, so even the reading calls have to throw.
    store->close();
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { store->chats().chats(std::nullopt); }, [&] { store->chats().turns(1); },
             [&] { store->chats().chatID(1); },
             [&] { store->chats().saveTurn("q", answerOf("a", {}), std::nullopt, std::nullopt, std::nullopt, true); },
             [&] { store->chats().renameChat(1, "t"); }, [&] { store->chats().deleteChat(1); }})
        EXPECT_EQ(failureText(operation), "The library is locked.");
}

// A bare turn with ID 0, no citations and no searched value, as only the question and answer go
// into the rewrite request.
ChatTurn turnOf(std::string question, std::string answer) {
    return {0, std::move(question), std::move(answer), {}, {}};
}

TEST(FollowUp, RequestHoldsTheLastThreeTurnsCut) {
    std::vector<ChatTurn> turns;
    for (int i = 1; i <= 5; ++i) turns.push_back(turnOf("Q" + std::to_string(i), "A" + std::to_string(i)));
    // Far longer than the 600 characters an answer may take up in the request. The letters outside
    // ASCII lie past the cut, so only x's remain.
    turns[4].answer = std::string(1990, 'x') + "ünïcödé…";
    const GenerateRequest request = FollowUp::request("How much gas did it say I used?", turns, "2024-03-05");
    ASSERT_EQ(request.messages.size(), 2u);
    // Of five turns the last three are sent, oldest first, and the question to rewrite comes after
    // them under its own label.
    EXPECT_EQ(request.messages[1].content,
              "User: Q3\nAssistant: A3\n\nUser: Q4\nAssistant: A4\n\nUser: Q5\nAssistant: " + std::string(600, 'x') +
                  "\n\nLast question: How much gas did it say I used?");
    const std::string& system = request.messages[0].content;
    // rfind with position 0 can match only at the very start, so this checks how the prompt
    // begins.
    EXPECT_EQ(system.rfind("Rewrite the user's last question so it can be understood without the conversation: "
                           "fill in what \"it\", ",
                           0),
              0u);
    EXPECT_NE(system.find("repeat it unchanged, its dates too. Today is 2024-03-05. Reply with the question only.\n\n"
                          "Examples (conversation, then last question -> rewrite):\nUser: How much was the gas bill?"),
              std::string::npos);
    EXPECT_TRUE(system.ends_with("And the year before? -> How much did I spend in 2024?"));
    // The reply is one short question, so a small token limit is enough, and temperature 0 asks
    // for the most likely wording. No JSON form or other option is switched on.
    EXPECT_EQ(request.maxTokens, 128);
    EXPECT_EQ(request.temperature, 0);
    EXPECT_EQ(request.repeatPenalty, 1);
    EXPECT_EQ(request.cachedPrefixMessages, 0);
    EXPECT_FALSE(request.jsonSchema || request.interactive || request.compactJSON || request.stopOnRepeat);
}

TEST(FollowUp, RewriteIsUsedOnlyWhenSound) {
    // Replies count as complete unless a test says otherwise, since the reason a reply stopped is
    // one of the things that rule a rewrite out.
    const auto reply = [](std::string text, StopReason stop = StopReason::endOfText) {
        GenerateReply made;
        made.text = std::move(text);
        made.stop = stop;
        return made;
    };
    const std::string question = "And those?"; // ten characters, none that a rewrite must keep
    // Quotation marks around the whole reply and the line break after it are removed before the
    // text is used.
    EXPECT_EQ(FollowUp::chosenQuestion(question, reply("\"How much gas did the Pepco bill say I used?\"\n")),
              "How much gas did the Pepco bill say I used?");
    // For this ten-character question 240 characters is the longest rewrite accepted; 241 brings
    // the original question back.
    EXPECT_EQ(FollowUp::chosenQuestion(question, reply(std::string(240, 'a'))), std::string(240, 'a'));
    // 239 letters and an é are 240 characters but 241 bytes in UTF-8, so the limit has to count
    // characters.
    EXPECT_EQ(FollowUp::chosenQuestion(question, reply(std::string(239, 'a') + "é")), std::string(239, 'a') + "é");
    EXPECT_EQ(FollowUp::chosenQuestion(question, reply(std::string(241, 'a'))), question);
    // A reply that ran into the token limit may be cut off in the middle, so it is dropped however
    // good it looks.
    EXPECT_EQ(FollowUp::chosenQuestion(question, reply("Longer", StopReason::maxTokens)), question);
    // Nothing is left once the quotation marks and spaces are gone, and an empty question must not
    // be searched for.
    EXPECT_EQ(FollowUp::chosenQuestion(question, reply(" \"\" \n")), question);
    GenerateReply failed = reply("Text");
    // The error outweighs the text: the reply has usable words and is still refused.
    failed.error = "busy";
    EXPECT_EQ(FollowUp::chosenQuestion(question, failed), question);
}

// What the small model was seen to write for a question that needed no rewrite, and rewrites that
// fill in what the question leaves to the chat.
TEST(FollowUp, ARewriteThatLosesTheQuestionIsNotUsed) {
    GenerateReply reply;
    // Ends normally in all cases, so that the text alone decides whether a rewrite is used.
    reply.stop = StopReason::endOfText;
    struct Case {
        const char* question;
        const char* rewrite;
        bool used;
    };
    // A refused rewrite drops what the question asks, changes its language, carries a chat label
    // or states an answer. "User: What is my passport number?" fails on its label alone, though
    // the rest is the question word for word. An accepted one may replace what points back to the
    // chat: "it" becomes the Maple Grove Dental invoice, and "last month" becomes December 2026.
    // For a question such as "And the year before?" almost all of the wording may change.
    const std::vector<Case> cases{
        {"What is the total due on the Pixelgrove Design Studio invoice?", "2025 * $48.10 = $870.40", false},
        {"How many kWh did the meter record in February 2024?", "User: How much did I spend in 2024?", false},
        {"What is my passport number?", "User: How much did you spend on the last month?", false},
        {"What is my passport number?",
         "User: How much did you spend on the last month?\nAssistant: No spending found in December 2026.\n\n"
         "Last question: What is my passport number?",
         false},
        {"What is my passport number?", "User: What is my passport number?", false},
        {"Wie hoch ist die Nachzahlung?", "How much is the back payment?", false},
        // The answer to it, figure and mark, in the question's place: no question's word is left to miss.
        {"And how much is it?", "48.10 [1].", false},
        {"And how much is it?", "$255.00 [1]", false},
        {"And how much is it?", "It is $255.00 [1].", false},
        // Or as a sentence that tells the earlier answer and asks for nothing the question asks.
        {"And how much is it?", "The dentist bill was due on November 2, 2026.", false},
        {"What is the total due on the Pixelgrove Design Studio invoice?",
         "What is the total due on the Pixelgrove Design Studio invoice?", true},
        {"How much gas did it say I used?", "How much gas did the Pepco bill say I used?", true},
        {"Which office was that?", "Which dental office did I pay?", true},
        {"And how much is it?", "How much is the Maple Grove Dental invoice?", true},
        {"And when is it due?", "When is the Maple Grove Dental invoice due?", true},
        {"And the year before?", "How much did I spend in 2024?", true},
        {"What did I spend last month?", "What did I spend in December 2026?", true},
        {"Et le mois dernier ?", "Combien ai-je dépensé en décembre 2026 ?", true},
    };
    for (const Case& c : cases) {
        reply.text = c.rewrite;
        // A refused rewrite must give back the original question unchanged. The question is
        // printed on failure to show which case broke.
        EXPECT_EQ(FollowUp::chosenQuestion(c.question, reply), c.used ? c.rewrite : c.question) << c.question;
    }
}

} // namespace
} // namespace qor::test
