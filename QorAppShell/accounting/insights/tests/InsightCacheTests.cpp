// Notes made through the scripted inference service: what the model is asked, which notes are
// kept, and how stopping, failing, locking and another library leave the cache.

#include "guitesting/InsightsTestSupport.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Json = nlohmann::json;

// Each test scripts the service's replies, which are used up in order, starts a make on the shared
// cache and waits until working() is empty before it reads made() and problem(). A reply marked
// "hang" holds its make open until stop() is called, which gives a test time to act while the make
// runs. The facts are both the input of a make and the key its notes are found under, so the tests
// pass the same list to make() and made().
class InsightCacheTest : public InsightsTest {};

TEST_F(InsightCacheTest, AMakeSendsTheFactsAndKeepsOnlyNotesWhoseFiguresMatch) {
    // The middle note is the one to be dropped: $999.99 is in no fact, while $420.10 and 12.5%
    // both stand in the figures sent to the model.
    ScriptedModels& service = script(Json::array({notesReply({
        {"Groceries came to $420.10", "Most of it at Rewe Markt."},
        {"Dining doubled", "You spent $999.99 on dining out."},
        {"Spending fell 12.5%", "Expenses fell 12.5% against the previous period."},
    })}));
    const auto facts = marchFacts();
    // The spy has to listen before make() is called, or a signal sent during that call would be
    // missed.
    QSignalSpy changed(&cache(), &InsightCache::changed);
    cache().make(facts);
    // Read before any event is processed: make() has set working() by the time it returns.
    EXPECT_EQ(cache().working(), facts);
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 10000));
    EXPECT_GE(changed.count(), 2);

    // A null pointer means no notes are held for these facts, so the test has to end here rather
    // than read through it.
    const InsightCache::Made* made = cache().made(facts);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->insights,
              (std::vector<Insight>{{"Groceries came to $420.10", "Most of it at Rewe Markt."},
                                    {"Spending fell 12.5%", "Expenses fell 12.5% against the previous period."}}));
    EXPECT_FALSE(cache().problem());

    const auto sent = service.calls("generate");
    ASSERT_EQ(sent.size(), 1u);
    const Json& request = sent[0].at("request");
    EXPECT_EQ(request.at("maxTokens"), 1024);
    EXPECT_EQ(request.at("interactive"), true);
    EXPECT_EQ(request.at("jsonSchema"), LedgerInsights::schema);
    // One line for each fact, in the order of the list. The merchants of the rows behind a fact
    // are not sent, yet the note naming Rewe Markt was kept above: figures decide, not names.
    EXPECT_EQ(request.at("messages").back().at("content"),
              "Figures:\n- Expenses, this period: $1,842.50\n- Expenses vs previous: -12.5%\n"
              "- Expenses: Groceries, this period: $420.10\n"
              "- Finding, Fee Charged: Overdraft fee on Mar 5, 2026 (A fee or interest charge): $35.00");
    EXPECT_NE(request.at("messages").front().at("content").get<std::string>().find("3 to 5 short insights"),
              std::string::npos);
}

// A make asked for while the model files are missing says what the person must do and asks the
// service nothing, though the library has its model functions.
TEST_F(InsightCacheTest, WithoutTheModelFilesAMakeSaysSoAndAsksNothing) {
    // A good reply stands ready, so the empty list of calls at the end shows that the service was
    // not asked, not that it had nothing to answer.
    ScriptedModels& service = script(Json::array({notesReply({{"Fees", "An overdraft fee of $35.00."}})}));
    modelFiles.reset();
    EXPECT_FALSE(cache().modelsReady());
    const auto facts = marchFacts();
    ASSERT_TRUE(makeAndWait(facts));
    EXPECT_EQ(cache().problem(), InsightCache::needsModelsText());
    EXPECT_EQ(cache().problemFacts(), facts);
    EXPECT_EQ(cache().made(facts), nullptr);
    EXPECT_TRUE(service.calls("generate").empty());
}

TEST_F(InsightCacheTest, NotesAreKeptUnderTheWholeListOfFactsRowsIncluded) {
    script(Json::array({notesReply({{"Fees", "An overdraft fee of $35.00 may be worth a look."}})}));
    const auto facts = marchFacts();
    ASSERT_TRUE(makeAndWait(facts));
    ASSERT_NE(cache().made(facts), nullptr);
    EXPECT_EQ(cache().made(facts)->insights.size(), 1u);

    // Only a row is added here. The fact's label and amount stay as they were, and still the
    // lookup finds nothing.
    std::vector<InsightFact> newLine = facts;
    newLine[2].rows.push_back({"2026-03-30", "Rewe Markt", 1, std::nullopt});
    EXPECT_EQ(cache().made(newLine), nullptr);
    // The same four facts with the first two swapped count as another list.
    std::vector<InsightFact> reordered{facts[1], facts[0], facts[2], facts[3]};
    EXPECT_EQ(cache().made(reordered), nullptr);
    // An equal copy gives the very same entry, so facts are compared by value and not by address.
    std::vector<InsightFact> copy = facts;
    EXPECT_EQ(cache().made(copy), cache().made(facts));
}

TEST_F(InsightCacheTest, WhenEveryNoteIsDroppedAnEmptyListIsKept) {
    // Neither $120.00 nor 40% is a figure of the March facts, so both notes are dropped.
    script(Json::array({notesReply({{"Rent rose", "Rent rose by $120.00."}, {"Savings", "You saved 40%."}})}));
    const auto facts = marchFacts();
    ASSERT_TRUE(makeAndWait(facts));
    // Not null but empty: this is how "made, and nothing matched" differs from "never made", which
    // gives null.
    ASSERT_NE(cache().made(facts), nullptr);
    EXPECT_TRUE(cache().made(facts)->insights.empty());
    EXPECT_FALSE(cache().problem());
}

TEST_F(InsightCacheTest, StopCancelsTheRunningMakeAndRecordsNoFailure) {
    // The first make gets notes to keep; the second hangs, so it is still running when stop()
    // comes.
    ScriptedModels& service =
        script(Json::array({notesReply({{"Fees", "An overdraft fee of $35.00."}}), Json{{"hang", true}}}));
    const auto facts = marchFacts();
    ASSERT_TRUE(makeAndWait(facts));
    // Kept as a copy, to show at the end that the stopped make did not replace the earlier entry.
    const QDateTime before = cache().made(facts)->date;

    cache().make(facts);
    // The request must have reached the service first, or there might be no call for the stop to
    // cancel.
    ASSERT_TRUE(waitFor([&] { return service.calls("generate").size() == 2; }, 10000));
    // A second make while one runs starts nothing; Stop reaches the one that runs.
    cache().make({facts[0]});
    EXPECT_EQ(cache().working(), facts);
    cache().stop();
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 10000));
    EXPECT_EQ(service.calls("cancel").size(), 1u);
    // The two calls are the finished make and the stopped one. The make for facts[0] would have
    // been a third.
    EXPECT_EQ(service.calls("generate").size(), 2u);
    EXPECT_FALSE(cache().problem());
    ASSERT_NE(cache().made(facts), nullptr);
    EXPECT_EQ(cache().made(facts)->date, before);
}

TEST_F(InsightCacheTest, AFailureStaysWithItsFactsBesideEarlierNotes) {
    // Three replies for three makes: notes, an error, then notes again for the other facts.
    script(Json::array({notesReply({{"Fees", "An overdraft fee of $35.00."}}), Json{{"error", "the model stopped"}},
                        notesReply({{"Fees", "An overdraft fee of $35.00."}})}));
    const auto facts = marchFacts();
    const std::vector<InsightFact> other{facts[0]};
    ASSERT_TRUE(makeAndWait(facts));
    ASSERT_TRUE(makeAndWait(facts));
    // The person reads the cache's own fixed text, not the service's "the model stopped".
    EXPECT_EQ(cache().problem(), InsightCache::failedText);
    EXPECT_EQ(cache().problemFacts(), facts);
    ASSERT_NE(cache().made(facts), nullptr);
    EXPECT_EQ(cache().made(facts)->insights.size(), 1u);

    // The next make clears the failure, whatever its facts.
    ASSERT_TRUE(makeAndWait(other));
    EXPECT_FALSE(cache().problem());
    EXPECT_FALSE(cache().problemFacts());
}

TEST_F(InsightCacheTest, LockingForgetsTheNotesAndAMakeInFlightKeepsNothing) {
    script(Json::array({notesReply({{"Fees", "An overdraft fee of $35.00."}}), Json{{"hang", true}}}));
    const auto facts = marchFacts();
    ASSERT_TRUE(makeAndWait(facts));
    // Taken before the lock, because the number has to grow when the notes are forgotten.
    const std::int64_t generation = cache().generation();

    cache().make({facts[0]});
    ASSERT_TRUE(waitFor([&] { return scripted->calls("generate").size() == 2; }, 10000));
    library.reset(); // locked
    // Asked straight after the library went, with no wait between: the notes are already gone,
    // though the make in flight still counts as working.
    EXPECT_EQ(cache().made(facts), nullptr);
    EXPECT_GT(cache().generation(), generation);
    EXPECT_EQ(cache().working(), std::vector<InsightFact>{facts[0]});
    // Nothing starts without a library.
    cache().stop();
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 10000));
    cache().make(facts);
    EXPECT_FALSE(cache().working());

    // The same store comes back, but its earlier notes do not: they have to be made again.
    library = store; // unlocked again
    EXPECT_EQ(cache().made(facts), nullptr);
    EXPECT_EQ(cache().made({facts[0]}), nullptr);
    EXPECT_FALSE(cache().problem());
}

// The service answers a cancelled request with the whole reply: the list comes back after the reset.
TEST_F(InsightCacheTest, AnotherLibraryStartsEmptyAndAResultThatComesLateIsDropped) {
    // This reply both hangs and carries notes, so stopping it still brings a list back.
    Json late = notesReply({{"Fees", "An overdraft fee of $35.00."}});
    late["hang"] = true;
    script(Json::array({late, late}));
    const auto facts = marchFacts();
    cache().make(facts);
    ASSERT_TRUE(waitFor([&] { return scripted->calls("generate").size() == 1; }, 10000));
    const std::shared_ptr<ImportStore> other = makeLibraryStore();
    library = other;
    // The order matters: the cache must notice the other library before stop() lets the late list
    // in, so that the list meets a cache that was already reset.
    cache().checkLibrary();
    cache().stop();
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 10000));
    EXPECT_EQ(cache().made(facts), nullptr);
    EXPECT_FALSE(cache().problem());

    // Without a reset, a list that still comes back after Stop is kept.
    cache().make(facts);
    ASSERT_TRUE(waitFor([&] { return scripted->calls("generate").size() == 2; }, 10000));
    cache().stop();
    ASSERT_TRUE(waitFor([] { return !cache().working(); }, 10000));
    ASSERT_NE(cache().made(facts), nullptr);
    EXPECT_EQ(cache().made(facts)->insights.size(), 1u);
}

} // namespace
} // namespace qor::test
