// The budget arithmetic of answer prompts: fair shares and recounted cuts, the chat's history
// before a question, and the tokens given to the chunks of chosen documents.
#include "testing/AnswerTestSupport.h"

#include "answers/ChatHistory.h"
#include "answers/ChosenPassages.h"
#include "answers/PassageBudget.h"

#include <gmock/gmock.h>

namespace qor::test {
namespace {

using ::testing::ElementsAre;

// The tests look only at the question and answer in the built prompt, so the other fields stay
// zero or empty.
ChatTurn historyTurn(std::string question, std::string answer) {
    return {0, std::move(question), std::move(answer), {}, {}};
}

TEST(PassageBudget, FairSharesAndCuts) {
    const std::vector<std::string> texts{std::string(2000, 'a'), std::string(10000, 'b'),
                                         std::string(29990, 'c') + "\nend.\n\n"};
    // An even share is 24,000 / 3 = 8,000. The first text needs only 2,000, which leaves 22,000
    // for two, or 11,000 each; the second needs 10,000, so the third gets the remaining 12,000 of
    // its 30,000.
    const auto fitted = fitPassages(texts, {2000, 10000, 30000}, 24000);
    ASSERT_EQ(fitted.size(), 3u);
    EXPECT_EQ(fitted[0], (Asker::ReadText{texts[0], 2000, 2000}));
    EXPECT_EQ(fitted[1], (Asker::ReadText{texts[1], 10000, 10000}));
    EXPECT_EQ(fitted[2].read, 12000);
    // The whole size is the count passed in, not the length of the string, which is 29,997.
    EXPECT_EQ(fitted[2].whole, 30000);
    EXPECT_LE(fitted[2].text.size(), 12001u);
}

TEST(PassageBudget, RecountedCutsNeverPassTheirShare) {
    Asker asker;
    std::int64_t calls = 0;
    // One call counts a whole batch of texts, so the counter grows per round of counting and not
    // per text.
    asker.count = [&](const std::vector<std::string>& texts, std::stop_token) {
        ++calls;
        return unevenCounts(texts);
    };
    // Digits first, words last: a cut by character share keeps far more tokens than its share.
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i) {
        std::string text;
        for (int line = 0; line < 400; ++line) text += "4711 0815 2024 1234567890 " + std::to_string(line) + "\n";
        for (int line = 0; line < 400; ++line) text += "Zeile über Strom und Wasser, Kunde Müller.\n";
        texts.push_back(text);
    }
    texts.push_back("short text 12");
    // An empty text has no tokens to share out, yet it goes through the same fitting as the long
    // ones.
    texts.push_back("");
    for (const std::int64_t budget : {0, 1, 50, 3000, 24000}) {
        const auto fitted = PassageBudget(asker).fitTexts(texts, budget);
        std::int64_t total = 0;
        for (const Asker::ReadText& text : fitted) {
            // The reported count may overstate what the cut text holds but must not understate it.
            EXPECT_LE(unevenTokens(text.text), text.read);
            total += unevenTokens(text.text);
        }
        EXPECT_LE(total, budget);
    }
    // The counter runs on over all five budgets, so this allows five rounds of counting per budget
    // on average.
    EXPECT_LE(calls, 5 * 5);
}

TEST(ChatHistory, HistoryBeforeTheQuestion) {
    EXPECT_EQ(withHistory("Now what?", {}), "Now what?");
    EXPECT_EQ(withHistory("And in May?", {historyTurn("Gas in April?", "48.10 [1]")}),
              "Earlier in this chat:\nUser: Gas in April?\nAssistant: 48.10 [1]\n\nNow: And in May?");
    std::vector<ChatTurn> turns;
    for (int i = 1; i <= 10; ++i) turns.push_back(historyTurn("Q" + std::to_string(i), "A"));
    // The é takes two bytes in UTF-8. The cut keeps 1,500 characters, 1499 x and one é, where a
    // cut at 1,500 bytes would split that é.
    turns.back().answer = std::string(1499, 'x') + "éé";
    const std::string asked = withHistory("Q", turns);
    // Of ten turns the last eight stay, so Q3 is the oldest one shown.
    EXPECT_EQ(asked.find("User: Q2\n"), std::string::npos);
    EXPECT_TRUE(asked.starts_with("Earlier in this chat:\nUser: Q3\nAssistant: A\nUser: Q4\n"));
    EXPECT_TRUE(asked.ends_with("User: Q10\nAssistant: " + std::string(1499, 'x') + "é\n\nNow: Q"));
}

// An id is enough here, because the token sizes come from a separate map keyed by it.
StoredChunk chunkOf(std::int64_t id) {
    StoredChunk chunk;
    chunk.id = id;
    return chunk;
}

TEST(ChosenPassages, ChunkAllotment) {
    // Two documents of 20,000 and 30,000 tokens, 24,000 to give: 6,000 each by rank, then whole chunks.
    const std::vector<std::vector<StoredChunk>> chunks{{chunkOf(1), chunkOf(2), chunkOf(3)},
                                                       {chunkOf(4), chunkOf(5), chunkOf(6)}};
    const std::map<std::int64_t, std::int64_t> tokens{{1, 10000}, {2, 5000},  {3, 5000},
                                                      {4, 10000}, {5, 10000}, {6, 10000}};
    EXPECT_THAT(tokenSums(chunks, tokens), ElementsAre(20000, 30000));
    // Chunk 3 takes 5,000 of the first document's 6,000 and chunk 2 the other 1,000, while chunk 5
    // takes the second document's 6,000. From the 12,000 left, 5 and 2 are filled up with 4,000
    // each. The last 4,000 stay unspent, since chunk 1 needs 10,000.
    const auto allotted = allotChunkTokens(chunks, {3, 5, 2, 1, 4, 6}, tokens, 24000);
    EXPECT_EQ(allotted, (std::map<std::int64_t, std::int64_t>{{2, 5000}, {3, 5000}, {5, 10000}}));

    // A chunk of 3,000 that got 1,000 is topped up only while 2,000 are left.
    const std::vector<std::vector<StoredChunk>> one{{chunkOf(7), chunkOf(8)}};
    const std::map<std::int64_t, std::int64_t> sizes{{7, 3000}, {8, 3000}};
    EXPECT_EQ(allotChunkTokens(one, {7, 8}, sizes, 2000), (std::map<std::int64_t, std::int64_t>{{7, 1000}}));
    // Half of 4,000 gives chunk 7 its first 2,000, and the 1,000 it lacks fits in the other half.
    // The final 1,000 is too little for chunk 8, which gets no entry.
    EXPECT_EQ(allotChunkTokens(one, {7, 8}, sizes, 4000), (std::map<std::int64_t, std::int64_t>{{7, 3000}}));
    // Unranked chunks go last, in stored order.
    EXPECT_EQ(allotChunkTokens(one, {}, sizes, 4000), (std::map<std::int64_t, std::int64_t>{{7, 2000}}));
}

} // namespace
} // namespace qor::test
