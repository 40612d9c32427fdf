// Answer records: the stored JSON form of citations and answers, and which cited sources an
// answer keeps.
#include "records/AnswerRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace qor {
namespace {

using ::testing::ElementsAre;

// Checks how citations and answers are written to JSON and read back, how the ways a model writes
// source numbers become single brackets, and how those brackets decide which citations stay.
// source() fills just the required fields and sets documentID to 40 plus the number, so a mix-up
// of the two fields shows. The text steps have an order: runs such as [2, 3] are split first, then
// keepCited matches the single numbers against the list. numbers() reduces its result to what the
// tests compare.
Citation source(std::int64_t number, std::string name = "Lease – Müller.pdf") {
    Citation citation;
    citation.number = number;
    citation.documentID = 40 + number;
    citation.name = std::move(name);
    citation.text = "Rent €1.200,00 due on the 1st";
    return citation;
}

// Keeps the order of the input, so the comparisons check the order of the kept citations as well
// as their numbers.
std::vector<std::int64_t> numbers(const std::vector<Citation>& citations) {
    std::vector<std::int64_t> out;
    for (const Citation& citation : citations) out.push_back(citation.number);
    return out;
}

TEST(AnswerRecords, BareCitationWritesOnlyItsFiveRequiredKeys) {
    // ordered_json keeps keys in the order they were written; plain nlohmann::json would sort them
    // by name and hide a change of order.
    const nlohmann::ordered_json json = toJson(source(1));
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("number", "documentID", "name", "section", "text"));
    EXPECT_EQ(citationFromJson(json), source(1));
}

TEST(AnswerRecords, FullAnswerSurvivesItsJsonForm) {
    Citation full = source(2);
    full.section = "Payments";
    full.score = 0.25;
    full.cents = -4000;
    full.date = "2024-03-05";
    full.reading = SourceRead{"Lease.pdf", 300, 1200};
    // The empty second quote must come back as an element of its own, not be dropped.
    full.quotes = std::vector<std::string>{"Rent is due", ""};
    Answer answer;
    answer.question = "What is my rent?";
    answer.plan = QuestionPlan{};
    answer.plan.search = "rent";
    answer.answer = "Rent is €1.200,00 [2].";
    // Zero is a set value and differs from no value: it must be written as "value":0, while after
    // reset() the key is left out altogether.
    answer.value = 0;
    answer.citations = {source(1), full};
    answer.seconds = 0.5;
    answer.summary = "Asked about rent.";

    // Going through dumped text and parse, not just a JSON object, also checks that the euro sign
    // and the umlaut survive as UTF-8.
    const std::string stored = toJson(answer).dump();
    EXPECT_EQ(answerFromJson(nlohmann::json::parse(stored)), answer);
    EXPECT_NE(stored.find("\"value\":0"), std::string::npos);

    answer.value.reset();
    EXPECT_EQ(toJson(answer).dump().find("\"value\""), std::string::npos);
}

TEST(AnswerRecords, DecodingFailsOnMissingOrMistypedRequiredKeys) {
    const nlohmann::json good = toJson(source(1));
    for (const char* key : {"number", "documentID", "name", "section", "text"}) {
        // A fresh copy each round, so exactly one key is missing at a time.
        nlohmann::json missing = good;
        missing.erase(key);
        EXPECT_THROW(citationFromJson(missing), nlohmann::json::exception) << key;
    }
    nlohmann::json mistyped = good;
    mistyped["number"] = "1";
    EXPECT_THROW(citationFromJson(mistyped), nlohmann::json::exception);
    mistyped = good;
    // The date may be absent, but when present it has to be a string; a number throws.
    mistyped["date"] = 20240305;
    EXPECT_THROW(citationFromJson(mistyped), nlohmann::json::exception);
    // An empty object is refused, not read as an empty list.
    EXPECT_THROW(citationsFromJson(nlohmann::json::object()), nlohmann::json::exception);

    nlohmann::json extra = good;
    // Unknown keys are ignored, so a record with additional fields still decodes.
    extra["later"] = true;
    EXPECT_EQ(citationFromJson(extra), source(1));
}

TEST(AnswerRecords, CitationRunsExpandIntoOneBracketEach) {
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"Paid [2, 3].", "Paid [2][3]."},
        {"[1,2 ,  10] and [4]", "[1][2][10] and [4]"},
        {"[1,] [,2] [a, 1] [1, 2", "[1,] [,2] [a, 1] [1, 2"},
        {"ünïcode [7,8]", "ünïcode [7][8]"},
        {"", ""},
    };
    // A run is split only when each item is a number: [1,2 ,  10] gives [1][2][10], while [1,] and
    // [a, 1] stay untouched.
    for (const auto& c : cases) EXPECT_EQ(expandCitationRuns(c.text), c.expanded) << c.text;
}

TEST(AnswerRecords, CitationsWrittenOtherWaysBecomeBrackets) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"Paid $61.30 【1】.", "Paid $61.30 [1]."},
        {"Paid ［2］ and [^3]", "Paid [2] and [3]"},
        {"It is due [Source 1], see [source 2, 3].", "It is due [1], see [2][3]."},
        {"[Sources 1 and 2] (Excerpt 4) (document #5)", "[1][2] [4] [5]"},
        {"[1] and [2, 4] stay for the runs", "[1] and [2][4] stay for the runs"},
        // Not citations: a list's own number, an amount in brackets, a word without a number.
        {"(1) the meter, (2) the bill", "(1) the meter, (2) the bill"},
        {"[12.50] [Source] (source) 【a】", "[12.50] [Source] (source) 【a】"},
        {"", ""},
    };
    // A number in round brackets counts only after a source word: (Excerpt 4) becomes [4], but (1)
    // stays.
    for (const auto& c : cases) EXPECT_EQ(writtenCitations(c.text), c.written) << c.text;
}

TEST(AnswerRecords, OnlyCitedSourcesStayWithTheirOwnNumbers) {
    const std::vector<Citation> all = {source(1), source(2), source(3)};
    EXPECT_THAT(numbers(keepCited(all, expandCitationRuns("It was $45.50 [2, 3]."))), ElementsAre(2, 3));
    // [9] matches no source and is dropped, and the repeated [3] keeps its citation once.
    EXPECT_THAT(numbers(keepCited(all, "See [3] and [9] and [3].")), ElementsAre(3));
    EXPECT_TRUE(keepCited(all, "Nothing cited.").empty());
    // More digits than a 64-bit integer holds: this must neither throw nor match a source.
    EXPECT_TRUE(keepCited(all, "[99999999999999999999999]").empty());

    std::vector<Citation> partly = all;
    // One citation with a reading is enough to keep the whole list, even when the text cites
    // nothing.
    partly[1].reading = SourceRead{"Lease.pdf", 10, 50};
    EXPECT_EQ(keepCited(partly, "Nothing cited."), partly);
}

TEST(AnswerRecords, AnswerNowIsSeenAcrossThreads) {
    AnswerNow now;
    EXPECT_FALSE(now.asked());
    // join() finishes the other thread before the check, so the result doesn't depend on timing.
    std::thread([&] { now.ask(); }).join();
    EXPECT_TRUE(now.asked());
}

} // namespace
} // namespace qor
