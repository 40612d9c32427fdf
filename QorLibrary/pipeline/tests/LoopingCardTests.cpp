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
     "An electricity bill for 412 kWh. It is due on 25 March. It is due on 25 March."},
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

} // namespace looping
} // namespace
} // namespace qor::test
