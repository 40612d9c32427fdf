// A streamed JSON reply is ended where a string or an unbounded list begins to loop, and what was
// written before the loop reads as a card; what a page may print again is no loop.
#include "reading/JsonLoopWatch.h"

#include "base/HomeCurrency.h"
#include "reading/CardPrompt.h"
#include "reading/ReplyCard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qor {
namespace {
namespace loops {

// The head of a card reply as the small model writes it, spaced and in schema order.
const std::string cardHead =
    R"({ "document_type": "utility_bill", "date": "2024-02-01", "issuer": "Northgrid Energy", )"
    R"("title": "Electricity bill", "total_amount": 113.09, "tags": [ "electric", "bill" ],)";

std::string copies(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The page the bill was read from, which prints its standing charge three times; another page
// prints a rule of 40 dashes.
const std::string billPage = "Northgrid Energy\nStanding charge 9.30\nStanding charge 9.30\nStanding charge 9.30\n"
                             "Call-out 70.00\nTotal 113.09";
const std::string ruledPage = billPage + "\nReading " + std::string(40, '-') + " 2024";

struct LoopCase {
    const char* name;
    std::string reply;
    std::optional<std::string> kept; // the reply before its loop, closed; none for no loop
    std::string page = billPage;
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

const std::string itemStart = R"("key_numbers": [ "113.09" ],"summary": "An electricity bill.", "items": [ { )"
                              R"("description": "Electricity used", "quantity": null, "savings": [)";
const std::string billLine = R"({ "description": "Standing charge", "amount": 9.3 })";
const std::string otherLine = R"({ "description": "Call-out", "amount": 70 })";

const std::vector<LoopCase> loopCases{
    // One saving written to the cap, as the small model did: two copies are kept.
    {"AValueWrittenAgain", cardHead + itemStart + "9.30, 5.39" + copies(", 9.30", 40),
     cardHead + itemStart + "9.30, 5.39, 9.30, 9.30]}]}"},
    {"ACycleOfValues", cardHead + itemStart + "1" + copies(", 113.09, 3, 12", 10),
     cardHead + itemStart + "1, 113.09, 3, 12, 113.09, 3, 12]}]}"},
    {"AValueTwiceOnly", cardHead + itemStart + R"(9.30, 9.30 ], "amount": 9.3 } ] })", std::nullopt},
    // The grammar ends a list with a bound; ending the answer there would lose the summary.
    {"ABoundedListOfCopies", cardHead + R"("key_numbers": [ "9.30", "9.30", "9.30", "9.30" ],"summary": "A bill.")",
     std::nullopt},
    {"ASentenceWrittenAThirdTime",
     cardHead + R"("key_numbers": [],"summary": "The bill is from Northgrid. )" + copies("It is due soon. ", 6),
     cardHead + R"("key_numbers": [],"summary": "The bill is from Northgrid. It is due soon. It is due soon."})"},
    {"LinesWrittenAThirdTime",
     cardHead + R"("key_numbers": [],"summary": "Charges:\n)" + copies(R"(Standing charge 9.30\n)", 5),
     cardHead + R"("key_numbers": [],"summary": "Charges:\nStanding charge 9.30\nStanding charge 9.30\n"})"},
    // A page prints a line once for each of a thing scanned apart, and copies the model ended
    // itself are no loop it is caught in.
    {"ALineAsOftenAsThePagePrintsIt", cardHead + R"("items": [)" + billLine + copies("," + billLine, 2) + ",",
     std::nullopt},
    {"ALineOnceMoreThanThePagePrintsIt", cardHead + R"("items": [)" + billLine + copies("," + billLine, 8),
     cardHead + R"("items": [)" + billLine + "," + billLine + "," + billLine + "]}"},
    {"ALineThePageDoesNotPrintAThirdTime", cardHead + R"("items": [)" + otherLine + copies("," + otherLine, 8),
     cardHead + R"("items": [)" + otherLine + "," + otherLine + "]}"},
    {"ALineFourTimesInAListThatEnded", cardHead + R"("items": [)" + billLine + copies("," + billLine, 3) + "]}",
     std::nullopt},
    {"ASentenceThriceInAStringThatEnded",
     cardHead + R"("key_numbers": [],"summary": "It is due soon. It is due soon. It is due soon.", "items": [])",
     std::nullopt},
    // A string that runs on in one character, or a few, with no end, keeps two copies, or as many
    // as the page prints in a row.
    {"ACharacterThatRunsOn", cardHead + R"("key_numbers": [ "113.09", "12)" + std::string(300, '0'),
     cardHead + R"("key_numbers": [ "113.09", "1200"]})"},
    {"AFewWordsThatRunOn", cardHead + R"("key_numbers": [],"summary": "From )" + copies("Northgrid Energy ", 6),
     cardHead + R"("key_numbers": [],"summary": "From Northgrid Energy Northgrid Energy"})"},
    {"AnAddressThatRunsOn",
     cardHead + R"("key_numbers": [],"location": ")" + copies("14 Alder Lane, Kestow KS4 7XB, Dale, ", 12),
     cardHead + R"("key_numbers": [],"location": "14 Alder Lane, Kestow KS4 7XB, Dale, 14 Alder Lane, Kestow KS4 7XB, )"
                R"(Dale,"})"},
    {"LineBreaksThatRunOn", cardHead + R"("key_numbers": [],"summary": "Charges:)" + copies(R"(\n)", 40),
     cardHead + R"("key_numbers": [],"summary": "Charges:\n\n"})"},
    {"ARuleAsLongAsThePagePrintsIt",
     cardHead + R"("key_numbers": [],"summary": "Reading )" + std::string(40, '-') + R"( 2024", "items": [])",
     std::nullopt, ruledPage},
    {"ARuleLongerThanThePagePrintsIt", cardHead + R"("key_numbers": [],"summary": "Reading )" + std::string(200, '-'),
     cardHead + R"("key_numbers": [],"summary": "Reading )" + std::string(40, '-') + R"("})", ruledPage},
    {"ADigitTwiceInANumberLikeValue",
     cardHead + R"("key_numbers": [ "0000 1111 2222 3333" ],"summary": "A bill.", "items": [])", std::nullopt},
    // Brackets, commas and quotes inside strings are text.
    {"CommasAndBracketsInsideStrings",
     cardHead + R"("key_numbers": [],"summary": "Rates [a, b], \"fixed\", 3, 3, 3 and 3, 3.", "items": [])",
     std::nullopt},
};

class JsonLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(JsonLoops, EndWhereAStringOrAnUnboundedListLoops) {
    const LoopCase& c = GetParam();
    JsonLoopWatch watch(CardPrompt::schema(std::nullopt, CardPrompt::categoryNames()), c.page);
    bool looped = false;
    // A few bytes at a time, as tokens come.
    for (std::size_t at = 0; at < c.reply.size() && !looped; at += 3) looped = watch.pass(c.reply.substr(at, 3));
    EXPECT_EQ(looped, c.kept.has_value());
    EXPECT_EQ(watch.beforeLoop(), c.kept);
    // What is kept is closed JSON, whatever it was cut in.
    if (const auto kept = watch.beforeLoop()) {
        EXPECT_TRUE(nlohmann::json::accept(*kept)) << *kept;
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, JsonLoops, ::testing::ValuesIn(loopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& c) { return std::string(c.param.name); });

TEST(JsonLoopWatch, WhatCameBeforeTheLoopReadsAsACardAndARestartForgetsTheFirstTry) {
    HomeCurrency::setCachedCode(std::string("USD"));
    JsonLoopWatch watch(CardPrompt::schema(std::nullopt, CardPrompt::categoryNames()));
    const std::string reply = loopCases.front().reply;
    ASSERT_TRUE(watch.pass(reply));
    // The item being written when the loop began goes; the members before it stay.
    const auto card = ReplyCard::cardFromCutReply(*watch.beforeLoop());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->issuer, "Northgrid Energy");
    EXPECT_EQ(card->totalCents, 11309);
    EXPECT_EQ(card->summary, "An electricity bill.");
    EXPECT_TRUE(card->items.empty());

    // A service lost under the request runs it again from its start.
    watch.restart();
    EXPECT_FALSE(watch.beforeLoop());
    EXPECT_FALSE(watch.pass(reply.substr(0, reply.size() / 4)));
    EXPECT_TRUE(watch.pass(reply.substr(reply.size() / 4)));
}

TEST(JsonLoopWatch, AReplyGoesOnFromBeforeItsLoopAndIsWatchedFromThere) {
    HomeCurrency::setCachedCode(std::string("USD"));
    const std::string schema = CardPrompt::schema(std::nullopt, CardPrompt::categoryNames());
    const std::string noItems = R"("key_numbers": [ "113.09" ],"summary": "An electricity bill.", "items": [])";
    // Only the string or list that loops is closed, and a line that loops in a list of its own is
    // left out with it: the members after them are still to be written.
    const std::vector<std::pair<std::string, std::string>> opened{
        {cardHead + itemStart + "9.30, 5.39" + copies(", 9.30", 40), cardHead + noItems},
        {cardHead + R"("items": [)" + billLine + R"(, { "description": "Call-out", "savings": [70)" +
             copies(", 70", 20),
         cardHead + R"("items": [)" + billLine + "]"},
        {cardHead + R"("items": [)" + otherLine + copies("," + otherLine, 8),
         cardHead + R"("items": [)" + otherLine + "," + otherLine + "]"},
        {cardHead + R"("key_numbers": [],"summary": "The bill is from Northgrid. )" + copies("It is due soon. ", 6),
         cardHead + R"("key_numbers": [],"summary": "The bill is from Northgrid. It is due soon. It is due soon.")"},
        {cardHead + R"("key_numbers": [ "113.09", "12)" + std::string(300, '0'),
         cardHead + R"("key_numbers": [ "113.09", "1200")"},
    };
    const auto passed = [](JsonLoopWatch& watch, const std::string& reply) {
        bool looped = false;
        for (std::size_t at = 0; at < reply.size() && !looped; at += 3) looped = watch.pass(reply.substr(at, 3));
        return looped;
    };
    for (const auto& [reply, open] : opened) {
        JsonLoopWatch watch(schema, billPage);
        ASSERT_TRUE(passed(watch, reply)) << reply;
        EXPECT_EQ(watch.openBeforeLoop(), open);
    }

    // Written on from the first: the payments after the items, then a merchant that runs on.
    const std::string start = opened.front().second;
    const std::string rest = R"(, "payments": [ { "method": "card", "card_last_four": null, "amount": 113.09, )"
                             R"("date": null } ], "transactions": [ { "date": "2024-02-01", "merchant": ")" +
                             copies("Northgrid Energy ", 6);
    JsonLoopWatch onward(schema, billPage, start);
    EXPECT_FALSE(onward.beforeLoop());
    ASSERT_TRUE(passed(onward, rest));
    const std::string second = start + rest.substr(0, rest.find("Northgrid")) + R"(Northgrid Energy Northgrid Energy")";
    EXPECT_EQ(onward.openBeforeLoop(), second);
    const auto card = ReplyCard::cardFromCutReply(*onward.beforeLoop());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->summary, "An electricity bill.");
    ASSERT_EQ(card->payments.size(), 1u);
    EXPECT_EQ(card->payments.front().cents, 11309);
    // A restart goes back to the start, not to nothing.
    onward.restart();
    EXPECT_FALSE(onward.beforeLoop());
    ASSERT_TRUE(passed(onward, rest));
    EXPECT_EQ(onward.openBeforeLoop(), second);
}

} // namespace loops
} // namespace
} // namespace qor
