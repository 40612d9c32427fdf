// The card answer decodes strictly or not at all, and a cut-off answer keeps what was complete.
#include "reading/CardPrompt.h"
#include "reading/ReplyCard.h"
#include "reading/CardLines.h"
#include "base/HomeCurrency.h"
#include "reading/JsonCutPoints.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qor {
namespace {

using nlohmann::json;

// The small answer that the strict decoder accepts, with the optional members left out. The cases
// below add to it or spoil one member at a time.
json minimalReply() {
    return {{"document_type", "receipt"},
            {"issuer", "Corner Market"},
            {"title", "Receipt"},
            {"key_numbers", json::array()},
            {"summary", "A receipt."}};
}

// All eight members are written, the optional ones as null, so that a test can set one by name.
// The merchant has letters of more than one byte, which lets the cut tests work on real UTF-8.
json entry(double amount, const std::string& kind = "purchase") {
    return {{"date", "2024-03-05"}, {"merchant", "Café Ümlaut"}, {"amount", amount}, {"kind", kind},
            {"post_date", nullptr}, {"reference", nullptr},      {"type", nullptr},  {"balance", nullptr}};
}

class CardReply : public ::testing::Test {
protected:
    // Fixes two decimals, so an amount of 4 is 400 cents whatever currency was cached before.
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
};

// Only underscores between words are taken out, and a run of them counts as one; those at either
// end stay. Words are recased only when there is something to join, so unitPrice passes unchanged
// while UNIT_price becomes unitPrice.
TEST_F(CardReply, KeysMapFromSnakeCase) {
    EXPECT_EQ(CardPrompt::fieldName("card_last_four"), "cardLastFour");
    EXPECT_EQ(CardPrompt::fieldName("purchase_apr"), "purchaseApr");
    EXPECT_EQ(CardPrompt::fieldName("_gain__PCT_"), "_gainPct_");
    EXPECT_EQ(CardPrompt::fieldName("unitPrice"), "unitPrice");
    EXPECT_EQ(CardPrompt::fieldName("UNIT_price"), "unitPrice");
    EXPECT_EQ(CardPrompt::fieldName("___"), "___");
}

TEST_F(CardReply, NullAndMissingOptionalsDecodeAlikeAndUnknownKeysAreIgnored) {
    json withNull = minimalReply();
    withNull["total_amount"] = nullptr;
    withNull["statement"] = nullptr;
    withNull["confidence"] = 0.9;
    const auto a = CardPrompt::decodeReply(withNull.dump());
    const auto b = CardPrompt::decodeReply(minimalReply().dump());
    EXPECT_FALSE(a.totalAmount);
    EXPECT_FALSE(a.statement);
    EXPECT_FALSE(b.transactions);
    EXPECT_EQ(a.issuer, b.issuer);

    // unitPrice and Unit_Price map to the same field. The json object sorts its keys with capitals
    // first, so the text holds the 9 before the 2.5, and 2.5 is the value expected to stay.
    json item = {
        {"description", ""}, {"amount", 2.5}, {"unitPrice", 2.5}, {"Unit_Price", 9}, {"savings", json::array()}};
    json reply = minimalReply();
    reply["items"] = json::array({item});
    const auto decoded = CardPrompt::decodeReply(reply.dump());
    ASSERT_TRUE(decoded.items);
    EXPECT_EQ((*decoded.items)[0].description, "");
    EXPECT_EQ((*decoded.items)[0].unitPrice, 2.5);
    // An empty savings list decodes as an empty list, not as a missing one.
    EXPECT_EQ((*decoded.items)[0].savings, std::vector<double>{});
}

// The decoder converts nothing and skips nothing: one wrong type anywhere, even deep in a list,
// throws for the whole answer. Each case changes a fresh copy of the minimal reply, so a failure
// points to its one change.
TEST_F(CardReply, AnyTypeMismatchFailsTheWholeAnswer) {
    const std::vector<std::pair<std::string, std::function<void(json&)>>> cases{
        {"item amount in quotes",
         [](json& r) {
             r["items"] = json::array({{{"description", "MILK"}, {"amount", "4.00"}}});
         }},
        {"capitalised kind", [](json& r) { r["transactions"] = json::array({entry(1, "Purchase")}); }},
        {"bank type as kind", [](json& r) { r["transactions"] = json::array({entry(1, "withdrawal")}); }},
        {"empty bank type",
         [](json& r) {
             // An empty string is not the same as null: null means no bank type, while "" is a
             // value outside the list.
             json e = entry(1);
             e["type"] = "";
             r["transactions"] = json::array({e});
         }},
        {"null in savings",
         [](json& r) {
             r["items"] = json::array({{{"description", "A"}, {"amount", 1}, {"savings", json::array({nullptr})}}});
         }},
        {"missing summary", [](json& r) { r.erase("summary"); }},
        {"null issuer", [](json& r) { r["issuer"] = nullptr; }},
        {"boolean total", [](json& r) { r["total_amount"] = true; }},
        {"number as title", [](json& r) { r["title"] = 12; }},
        {"object as tags", [](json& r) { r["tags"] = json::object(); }},
        {"nested statement text as number",
         [](json& r) {
             // The inner braces make an object with one member, whose number is in quotes.
             r["statement"] = {{"opening_balance", "12"}};
         }},
    };
    for (const auto& [name, change] : cases) {
        json reply = minimalReply();
        change(reply);
        EXPECT_THROW(CardPrompt::decodeReply(reply.dump()), CardPrompt::ReplyDecodingError) << name;
    }
    // Text before the JSON is not skipped, and a top-level array is no answer.
    EXPECT_THROW(CardPrompt::decodeReply("Here is the card: " + minimalReply().dump()), CardPrompt::ReplyDecodingError);
    EXPECT_THROW(CardPrompt::decodeReply("[1,2]"), CardPrompt::ReplyDecodingError);
    // The text is written by hand because dump() itself throws on a byte that is not valid UTF-8.
    EXPECT_THROW(CardPrompt::decodeReply("{\"issuer\":\"\xff\"}"), CardPrompt::ReplyDecodingError);

    // The counterpart of the bank type case above: withdrawal is refused as a kind but is a valid
    // type.
    json withType = minimalReply();
    json line = entry(1);
    line["type"] = "withdrawal";
    withType["transactions"] = json::array({line});
    EXPECT_EQ((*CardPrompt::decodeReply(withType.dump()).transactions)[0].type, CardTransaction::BankType::withdrawal);
}

// A later part may have nothing to add, so {} with white space around it is a complete answer, and
// a null list equals a missing one.
TEST_F(CardReply, LaterPartAnswerMayLackEveryList) {
    const auto empty = CardPrompt::decodeMore(" {} \n");
    EXPECT_FALSE(empty.holdings || empty.activity || empty.transactions);
    EXPECT_EQ(ReplyCard::more(R"({"transactions":null})"), CardLines::More{});
    // Stored part lines, by contrast, need all three keys.
    EXPECT_THROW(CardLines::moreFromJson(json::parse(R"({"transactions":[]})")), CardDecodingError);
    // What toJson writes must satisfy the stricter reader, so a part that is stored comes back
    // equal.
    CardLines::More more = ReplyCard::more(json{{"transactions", json::array({entry(12.5)})}}.dump());
    EXPECT_EQ(CardLines::moreFromJson(CardLines::toJson(more)), more);
}

// A cut point is a length of text to keep and the brackets still open there. The string holds a
// bracket, an escaped quote and an escaped backslash, each of which would throw off a scan that
// did not follow the escapes.
TEST_F(CardReply, CutPointsIgnoreBracketsInsideStrings) {
    const std::string text = R"({"a":["x]\"}",{"b":"\\"},1],"c":2})";
    const auto points = jsonCutPoints(text);
    ASSERT_EQ(points.size(), 6u);
    // Right after the list opens, six bytes are kept. The closers are stored outermost first,
    // "}]", and closedText appends them in reverse, so the list closes before the object.
    EXPECT_EQ(points[0], (JsonCutPoint{6, "}]"}));
    EXPECT_EQ(closedText(text, points[0]), R"({"a":[]})");
    EXPECT_EQ(closedText(text, points[2]), R"({"a":["x]\"}",{"b":"\\"}]})");
    // Seven bytes from the end the list has just closed and only the outer object is still open.
    // The last point is the whole text with nothing left to close.
    EXPECT_EQ(points[4], (JsonCutPoint{text.size() - 7, "}"}));
    EXPECT_EQ(points.back(), (JsonCutPoint{text.size(), ""}));
    // The bracket is inside a string, so no list was opened, and a member of an unfinished object
    // gives no cut point by itself.
    EXPECT_TRUE(jsonCutPoints(R"({"a":1,"b":"[")").empty());
    // A stray closing bracket at the top ends the scan; what came before is kept.
    EXPECT_EQ(jsonCutPoints("[1]]  [").size(), 2u);
}

// The json object writes its keys in sorted order, so transactions comes last and the required
// members stand before it. A cut in the list therefore leaves them whole.
TEST_F(CardReply, CutOffStatementKeepsTheCompleteLines) {
    json reply = minimalReply();
    reply["document_type"] = "bank_statement";
    reply["transactions"] = json::array();
    for (int i = 1; i <= 5; ++i) reply["transactions"].push_back(entry(i));
    const std::string whole = reply.dump();
    const auto complete = ReplyCard::cardFromCutReply(whole);
    ASSERT_TRUE(complete);
    // An answer that was not cut gives the same card by this path as by the strict one.
    EXPECT_EQ(*complete, ReplyCard::card(whole));

    // Cut inside the merchant of the fifth line.
    const std::size_t fifth = whole.rfind("Café");
    // Three bytes on, the text ends after "Caf", inside an open string. The fifth line is dropped
    // whole, its complete amount included, and the fourth is the last one kept.
    const auto cut = ReplyCard::cardFromCutReply(whole.substr(0, fifth + 3));
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->transactions.size(), 4u);
    EXPECT_EQ(cut->transactions[3].cents, 400);
    EXPECT_EQ(cut->transactions[3].merchant, "Café Ümlaut");

    // A required key after the only list: no shorter text can hold it.
    const std::string late = R"({"transactions":[)" + entry(1).dump() + R"(],"document_type":"other","issuer":"x")";
    // The text stops before any title, so going back to an earlier cut point cannot help; it would
    // lose the type and issuer as well.
    EXPECT_FALSE(ReplyCard::cardFromCutReply(late));
    EXPECT_FALSE(ReplyCard::cardFromCutReply(R"({"document_type":"other","issuer":"x)"));
    // A later part has no required members, so the one complete line is enough; the second breaks
    // off in its date.
    EXPECT_EQ(
        ReplyCard::moreFromCutReply(R"({"transactions":[)" + entry(2).dump() + R"(,{"date":"20)")->transactions.size(),
        1u);
}

TEST_F(CardReply, AReplyThatRepeatsInOneMemberKeepsTheMembersBeforeIt) {
    // As a small model wrote it for a one-page invoice: the repeat watch stopped it inside a tag.
    const std::string looped =
        R"({ "document_type": "invoice", "date": "2024-03-14", "total_amount": 145.00, "currency": "USD",)"
        R"( "issuer": "Northwind Veterinary Clinic", "recipient": "Jordan Avery", "title": "Invoice 4471",)"
        R"( "category": "Health", "tags": ["health", "health_service", "health_service_service_service_se)";
    // Neither key_numbers nor summary was written, and the strict decoder would refuse that. Here
    // they are left empty, and the members finished before the tags give the card.
    const auto kept = ReplyCard::cardFromCutReply(looped);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->type, "invoice");
    EXPECT_EQ(kept->issuer, "Northwind Veterinary Clinic");
    EXPECT_EQ(kept->totalCents, 14500);
    EXPECT_EQ(kept->recipient, "Jordan Avery");
    // The two tags that were complete go too, since the list they stand in was never closed.
    EXPECT_TRUE(kept->tags.empty()) << "the member it looped in is dropped whole";
    EXPECT_TRUE(kept->summary.empty());

    // Cut in the summary, after the lists: the lists stay.
    const auto inSummary = ReplyCard::cardFromCutReply(
        R"({"document_type":"receipt","issuer":"Corner Market","title":"Receipt","key_numbers":["4471"],)"
        R"("summary":"A rec)");
    // The cut falls in the last member: the closed key_numbers list survives, and the half-written
    // summary is left empty instead of being kept as "A rec".
    ASSERT_TRUE(inSummary);
    EXPECT_EQ(inSummary->keyNumbers, std::vector<std::string>{"4471"});
    EXPECT_TRUE(inSummary->summary.empty());

    // Before the title, nothing names the document: no card.
    EXPECT_FALSE(ReplyCard::cardFromCutReply(R"({"document_type":"receipt","issuer":"Corner Market","title":"Rec)"));
}

} // namespace
} // namespace qor
