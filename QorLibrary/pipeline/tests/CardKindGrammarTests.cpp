// The grammar of a document's card answer follows the kind its head prints, under the real
// importer, the real page service and the scripted inference service: what the card prompt gives
// as null or empty for that kind is asked for so, and a page that prints no kind is asked with the
// whole schema. The scripted answer is saved as it would be without the narrowing.
#include "ScriptedCardImport.h"

#include "reading/CardPrompt.h"

#include <gmock/gmock.h>

namespace qor::test {
namespace {

using Json = nlohmann::json;

struct KindCase {
    std::string name;
    SamplePDF::Lines lines;
    // Each an empty list in the grammar.
    std::vector<std::string> emptyLists;
    // The statement block keeps its figures.
    bool figures;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

const std::vector<KindCase> kindCases{
    {"AReceipt",
     {"Mill Lane Bakery", "Receipt", "14 Mill Lane, Tilbury", "Sourdough loaf 4.20", "Rye roll 1.10", "Total 5.30",
      "Paid by card"},
     {"holdings", "activity"},
     false},
    {"AnInvoiceThatABillMayBe",
     {"Fenwick Joinery Ltd", "Invoice 2207", "Invoice date: 3 February 2025", "Oak shelf fitted 180.00",
      "Amount due 180.00 by 3 March 2025"},
     {"holdings", "activity"},
     false},
    {"ALetter",
     {"Harbour Rowing Club", "12 Quay Road, Whitby", "Dear Ms Patel,", "Our spring meeting is on 4 May at the boathouse.",
      "Kind regards, the secretary"},
     {"holdings", "activity", "items", "payments", "transactions"},
     false},
    {"ABankStatement",
     {"First Harbor Bank", "Bank statement", "Checking account 4411", "Opening balance 1,200.00",
      "03/15 Salary 2,720.00", "Closing balance 3,920.00"},
     {"holdings", "activity"},
     true},
};

class CardKindGrammar : public ScriptedCardImport, public ::testing::WithParamInterface<KindCase> {};

TEST_P(CardKindGrammar, TheCardIsAskedWithoutTheBlocksItsPrintedKindHasNot) {
    const KindCase& c = GetParam();
    answerWith(Json{{"text", Json{{"document_type", "receipt"},
                                  {"issuer", c.lines.front()},
                                  {"title", c.lines.front()},
                                  {"date", nullptr},
                                  {"due_date", nullptr},
                                  {"total_amount", nullptr},
                                  {"key_numbers", Json::array()},
                                  {"summary", "A page of " + c.lines.front() + "."}}
                                 .dump()},
                    {"stop", "endOfText"}});
    const std::int64_t id = import(c.lines);
    ASSERT_EQ(text("SELECT status || ' ' || coalesce(error, '') FROM documents WHERE id = ?1", id), "saved ");
    EXPECT_EQ(text("SELECT issuer FROM cards WHERE document_id = ?1", id), c.lines.front());

    const auto generated = service->calls("generate");
    const auto card = std::find_if(generated.begin(), generated.end(), [](const Json& call) {
        return call["request"]["messages"][0]["content"] == CardPrompt::documentPrompt;
    });
    ASSERT_NE(card, generated.end()) << "no card was asked for";
    const Json schema = Json::parse((*card)["request"]["jsonSchema"].get<std::string>());
    const Json& properties = schema["properties"];
    const Json empty = {{"type", "array"}, {"items", {{"type", "string"}}}, {"maxItems", 0}};
    for (const char* list : {"holdings", "activity", "items", "payments", "transactions"}) {
        const bool emptied = std::ranges::find(c.emptyLists, list) != c.emptyLists.end();
        EXPECT_EQ(properties[list] == empty, emptied) << list << ": " << properties[list].dump();
    }
    // The account's names stay on any kind: a bill may be headed so.
    const Json& block = properties["statement"]["anyOf"][0]["properties"];
    ASSERT_EQ(block.size(), 20u);
    for (const char* name : {"account_number", "institution", "period_end"})
        EXPECT_EQ(block[name], Json::parse(R"({"type":["string","null"]})")) << name;
    for (const char* figure : {"opening_balance", "closing_balance", "purchase_apr", "rewards_earned"})
        EXPECT_EQ(block[figure] == Json::parse(R"({"type":"null"})"), !c.figures) << figure << ": " << block[figure].dump();
    // Every member is still asked for, in the schema's order.
    EXPECT_EQ(schema["required"], Json::parse(CardPrompt::schema(std::nullopt, CardPrompt::categoryNames()))["required"]);
}

INSTANTIATE_TEST_SUITE_P(PrintedKinds, CardKindGrammar, ::testing::ValuesIn(kindCases),
                         [](const ::testing::TestParamInfo<KindCase>& c) { return c.param.name; });

TEST_F(ScriptedCardImport, APageThatPrintsNoKindIsAskedWithTheWholeSchema) {
    answerWith(Json{{"text", R"({"document_type":"receipt","issuer":"","title":"","key_numbers":[],"summary":""})"},
                    {"stop", "endOfText"}});
    import({"Chairs stacked in the hall: 14", "Tables folded: 3", "Keys returned to the caretaker"});
    const auto generated = service->calls("generate");
    const auto card = std::find_if(generated.begin(), generated.end(), [](const Json& call) {
        return call["request"]["messages"][0]["content"] == CardPrompt::documentPrompt;
    });
    ASSERT_NE(card, generated.end()) << "no card was asked for";
    EXPECT_EQ((*card)["request"]["jsonSchema"], CardPrompt::schema(std::nullopt, CardPrompt::categoryNames()));
}

} // namespace
} // namespace qor::test
