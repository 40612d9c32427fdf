// A card answer that goes round in a loop is ended where the loop begins, under the real importer,
// the real page service and the scripted inference service over the real connection: the service
// streams the loop and then writes nothing more until it is cancelled, so a document is saved only
// when the loop is seen. The card keeps what came before the loop and says it was read in part.
#include "ScriptedCardImport.h"

#include <gmock/gmock.h>

namespace qor::test {
namespace {
namespace looping {

using Json = nlohmann::json;

const SamplePDF::Lines loopedBill{
    "Northgrid Energy",       "Account 88120-4",      "Statement date: 5 March 2024",       "Previous reading 18,204",
    "Current reading 18,616", "Consumption: 412 kWh", "Amount due: $61.30 by 25 March 2024"};

const std::string cardHead = R"({ "document_type": "utility_bill", "date": "2024-03-05", "due_date": "2024-03-25", )"
                             R"("total_amount": 61.30, "issuer": "Northgrid Energy", "title": "Electricity bill", )"
                             R"("tags": [ "electric" ],"key_numbers": [ "61.30", "412" ],)";

struct LoopingCase {
    std::string name;
    std::string reply;
    std::string summary; // as saved
};

void PrintTo(const LoopingCase& c, std::ostream* out) { *out << c.name; }

std::string copiesOf(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

const std::vector<LoopingCase> loopingCases{
    {"OneSavingWrittenOverAndOver",
     cardHead + R"("summary": "An electricity bill for 412 kWh.", "items": [{ "description": "Electricity used", )" +
         R"("savings": [61.30, 9.30)" + copiesOf(", 9.30", 300),
     "An electricity bill for 412 kWh."},
    {"ASentenceWrittenOverAndOver",
     cardHead + R"("summary": "An electricity bill for 412 kWh. )" + copiesOf("It is due on 25 March. ", 100),
     "An electricity bill for 412 kWh. It is due on 25 March."},
    {"ASpaceWrittenOverAndOver", cardHead + R"("summary": "An electricity bill for 412 kWh.)" + std::string(3000, ' '),
     "An electricity bill for 412 kWh."},
};

// As tokens come: a few bytes each.
Json piecesOf(const std::string& reply) {
    Json pieces = Json::array();
    for (std::size_t at = 0; at < reply.size(); at += 4) pieces.push_back(reply.substr(at, 4));
    return pieces;
}

class LoopingCards : public ScriptedCardImport, public ::testing::WithParamInterface<LoopingCase> {};

TEST_P(LoopingCards, EndWhereTheLoopBeginsAndAreSavedAsReadInPart) {
    // The card hangs after its pieces until it is cancelled.
    answerWith(Json{{"pieces", piecesOf(GetParam().reply)}, {"hang", true}});
    const std::int64_t id = import(loopedBill);

    // Unseen, the loop would have held the card until the service gave up on it as cancelled.
    ASSERT_EQ(text("SELECT status || ' ' || coalesce(error, '') FROM documents WHERE id = ?1", id), "saved ");
    const auto generated = service->calls("generate");
    ASSERT_GE(generated.size(), 2u);
    const auto cancels = cancelsSeen();
    ASSERT_FALSE(cancels.empty()) << "the service was never told to stop the card's answer";
    for (const Json& cancel : cancels) EXPECT_EQ(cancel["id"], generated[1]["request"]["id"]);

    EXPECT_EQ(text("SELECT issuer || ' ' || total_cents || ' ' || date FROM cards WHERE document_id = ?1", id),
              "Northgrid Energy 6130 2024-03-05");
    EXPECT_EQ(text("SELECT summary FROM cards WHERE document_id = ?1", id), GetParam().summary);
    EXPECT_EQ(text("SELECT ifnull(group_concat(note), '') FROM pages WHERE document_id = ?1", id),
              "read incompletely: some fields may be missing");
}

INSTANTIATE_TEST_SUITE_P(Replies, LoopingCards, ::testing::ValuesIn(loopingCases),
                         [](const ::testing::TestParamInfo<LoopingCase>& c) { return c.param.name; });

// A receipt whose card loops in a line's savings after its two items, as the small model's cards
// did in their first: written on from before each loop, the card keeps what the model wrote after.
const SamplePDF::Lines bakeryReceipt{"Corner Bakery",         "12 Mill Road, Kestow",  "Receipt 4471  5 March 2024",
                                     "Sourdough loaf 4.20",   "Almond croissant 2.80", "TOTAL $7.00",
                                     "VISA ending 1234 $7.00"};

const std::string receiptItems =
    R"({ "document_type": "receipt", "date": "2024-03-05", "due_date": null, "total_amount": 7.00, )"
    R"("currency": "USD", "issuer": "Corner Bakery", "title": "Bakery receipt", "reference": "4471", )"
    R"("tags": [ "bakery" ], "key_numbers": [ "7.00", "4471" ], "summary": "A bakery receipt for $7.00.", )"
    R"("statement": null, "items": [{ "description": "Sourdough loaf", "quantity": 1, "savings": [], )"
    R"("amount": 4.20 }, { "description": "Almond croissant", "quantity": 1, "savings": [], "amount": 2.80 })";
const std::string loopingLine =
    R"(, { "description": "TOTAL", "quantity": 1, "savings": [7.00)" + copiesOf(", 7.00", 60);
const std::string payment = R"(, "payments": [{ "method": "VISA", "card_last_four": "1234", "amount": 7.00, )"
                            R"("date": null }])";
const std::string cardEnd = R"(, "holdings": [], "activity": [], "transactions": [{ "date": "2024-03-05", )"
                            R"("merchant": "Corner Bakery", "amount": 7.00, "kind": "purchase", "post_date": null, )"
                            R"("reference": null, "type": null, "balance": null }]})";

struct GoingOnCase {
    std::string name;
    int continuations;               // how often the indexer may write a looping answer on
    std::vector<std::string> parts;  // each streamed after the last one's start
    std::vector<std::string> starts; // the reply start each part after the first was asked with
    std::string items, payments, note;
};

void PrintTo(const GoingOnCase& c, std::ostream* out) { *out << c.name; }

const std::vector<GoingOnCase> goingOnCases{
    {"EndedAtTheLoopUnlessAsked",
     0,
     {receiptItems + loopingLine},
     {},
     "Sourdough loaf 420; Almond croissant 280",
     "",
     "read incompletely: some fields may be missing"},
    {"WrittenOnToItsEnd",
     2,
     {receiptItems + loopingLine, payment + cardEnd},
     {receiptItems + "]"},
     "Sourdough loaf 420; Almond croissant 280",
     "VISA 1234",
     ""},
    // Twice at most: a third loop ends the card there, with what came before it.
    {"LoopingEachTime",
     2,
     {receiptItems + loopingLine, R"(, "payments": [{ "method": ")" + copiesOf("VISA ", 100),
      R"(, "card_last_four": "1234", "amount": 7.00, "date": null }], "holdings": [], "activity": [], )"
      R"("transactions": [{ "date": "2024-03-05", "merchant": ")" +
          copiesOf("Corner Bakery ", 40)},
     {receiptItems + "]", receiptItems + R"(], "payments": [{ "method": "VISA VISA")"},
     "Sourdough loaf 420; Almond croissant 280",
     "VISA VISA 1234",
     "read incompletely: some fields may be missing"},
};

class GoingOnCards : public ScriptedCardImport, public ::testing::WithParamInterface<GoingOnCase> {};

TEST_P(GoingOnCards, GoOnFromBeforeTheLoopWhenAskedAndKeepWhatFollows) {
    const GoingOnCase& c = GetParam();
    Json script = Json::array({Json{{"text", ""}, {"stop", "endOfText"}}});
    for (std::size_t part = 0; part < c.parts.size(); ++part) {
        // Every part loops and waits for its cancel, but the last of a card that ends whole.
        const bool hangs = part + 1 < c.parts.size() || !c.note.empty();
        script.push_back(Json{{"pieces", piecesOf(c.parts[part])}, {"hang", hangs}});
    }
    readWith(script);
    loopContinuations = c.continuations;
    const std::int64_t id = import(bakeryReceipt);
    ASSERT_EQ(text("SELECT status || ' ' || coalesce(error, '') FROM documents WHERE id = ?1", id), "saved ");

    const auto generated = service->calls("generate");
    ASSERT_GE(generated.size(), 1 + c.parts.size());
    const Json& first = generated[1]["request"];
    EXPECT_FALSE(first.contains("replyStart"));
    for (std::size_t part = 1; part < c.parts.size(); ++part) {
        const Json& onward = generated[1 + part]["request"];
        ASSERT_TRUE(onward.contains("replyStart")) << "part " << part << " was not asked to go on";
        EXPECT_EQ(onward["replyStart"], c.starts[part - 1]);
        EXPECT_EQ(onward["messages"], first["messages"]);
        EXPECT_EQ(onward["jsonSchema"], first["jsonSchema"]);
        EXPECT_NE(onward["id"], first["id"]);
        // Within what is left of the card's budget.
        EXPECT_LE(onward["maxTokens"].get<std::int64_t>(),
                  first["maxTokens"].get<std::int64_t>() - static_cast<std::int64_t>(c.starts[part - 1].size() / 4));
    }
    // No more than asked for: the call after the card's last part is the next question.
    if (generated.size() > 1 + c.parts.size()) {
        EXPECT_FALSE(generated[1 + c.parts.size()]["request"].contains("replyStart"))
            << "a loop was written on from once too often";
    }

    EXPECT_EQ(text("SELECT issuer || ' ' || total_cents || ' ' || date FROM cards WHERE document_id = ?1", id),
              "Corner Bakery 700 2024-03-05");
    EXPECT_EQ(text("SELECT ifnull(group_concat(description || ' ' || cents, '; '), '') FROM "
                   "(SELECT * FROM card_items WHERE document_id = ?1 ORDER BY ord)",
                   id),
              c.items);
    EXPECT_EQ(text("SELECT ifnull(group_concat(method || ' ' || ifnull(last_four, '-'), '; '), '') FROM "
                   "card_payments WHERE document_id = ?1",
                   id),
              c.payments);
    EXPECT_EQ(text("SELECT ifnull(group_concat(note), '') FROM pages WHERE document_id = ?1", id), c.note);
}

INSTANTIATE_TEST_SUITE_P(Replies, GoingOnCards, ::testing::ValuesIn(goingOnCases),
                         [](const ::testing::TestParamInfo<GoingOnCase>& c) { return c.param.name; });

} // namespace looping
} // namespace
} // namespace qor::test
