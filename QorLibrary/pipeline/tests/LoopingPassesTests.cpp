// The people pass and the whole-statement pass end an answer that goes round in a loop where the
// loop begins, under the scripted inference service over the real connection: the service streams
// the loop and then writes nothing more until it is cancelled. What came before the loop is kept.
#include "ScriptedCardImport.h"

#include "reading/PeoplePrompt.h"
#include "reading/StatementPrompt.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"

#include <gmock/gmock.h>

namespace qor::test {
namespace {
namespace loopingPasses {

using Json = nlohmann::json;

std::string copiesOf(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// As tokens come: a few bytes each, then nothing until the cancel.
Json hangingAfter(const std::string& reply) {
    Json pieces = Json::array();
    for (std::size_t at = 0; at < reply.size(); at += 4) pieces.push_back(reply.substr(at, 4));
    return Json{{"pieces", pieces}, {"hang", true}};
}

struct LoopingCase {
    std::string name;
    std::string reply;
    std::string kept; // as saved
};

void PrintTo(const LoopingCase& c, std::ostream* out) { *out << c.name; }

class LoopingPasses : public ScriptedCardImport, public ::testing::WithParamInterface<LoopingCase> {
protected:
    // The one request of the pass whose system prompt is given was cancelled, and only it.
    void expectOnlyCancelled(const std::string& prompt) {
        std::optional<Json> asked;
        for (const Json& call : service->calls("generate"))
            if (call["request"]["messages"][0]["content"] == prompt) asked = call["request"];
        ASSERT_TRUE(asked) << "the pass was never asked";
        const auto cancels = cancelsSeen();
        ASSERT_FALSE(cancels.empty()) << "the service was never told to stop the looping answer";
        for (const Json& cancel : cancels) EXPECT_EQ(cancel["id"], (*asked)["id"]);
    }
};

// The people of a bill: who the page names, then a role or place written over and over.
const SamplePDF::Lines namedBill{
    "Northgrid Energy", "Account 88120-4",  "Account holders:",      "Maren T. Vasko",
    "Dana Ruiz",        "Service address:", "14 Alder Lane, Kestow", "Amount due: $61.30 by 25 March 2024"};

const Json billCard{{"document_type", "utility_bill"},
                    {"date", "2024-03-05"},
                    {"due_date", "2024-03-25"},
                    {"total_amount", 61.30},
                    {"issuer", "Northgrid Energy"},
                    {"title", "Electricity bill"},
                    {"key_numbers", Json::array({"61.30"})},
                    {"summary", "An electricity bill."}};

const std::string twoHolders = R"({"people": [{"name": "Maren T. Vasko", "role": "account holder"}, )"
                               R"({"name": "Dana Ruiz", "role": )";

const std::vector<LoopingCase> peopleCases{
    {"ARoleWrittenOverAndOver", twoHolders + R"(")" + copiesOf("Joint account holder. ", 100),
     "person Maren T. Vasko; person Dana Ruiz"},
    {"APlaceRoleWrittenOverAndOverAfterThePeople",
     twoHolders + R"("account holder"}], "organizations": [], "places": [{"name": "14 Alder Lane, Kestow", )" +
         R"("role": ")" + copiesOf(R"(service address\n)", 100),
     "person Maren T. Vasko; person Dana Ruiz; place 14 Alder Lane, Kestow"},
};

class LoopingPeople : public LoopingPasses {};

TEST_P(LoopingPeople, EndWhereTheLoopBeginsAndKeepTheNamesBeforeIt) {
    readWith(Json::array(
        {Json{{"text", ""}, {"stop", "endOfText"}}, Json{{"text", billCard.dump()}}, hangingAfter(GetParam().reply)}));
    const std::int64_t id = import(namedBill);
    ASSERT_EQ(text("SELECT status FROM documents WHERE id = ?1", id), "saved");

    // Unseen, the loop would have held the pass until the service gave up on it as cancelled, and
    // the document's people would be left unread.
    EXPECT_EQ(text("SELECT ifnull(people_read, 'unset') || '' FROM cards WHERE document_id = ?1", id), "1");
    EXPECT_EQ(text("SELECT ifnull(group_concat(kind || ' ' || name, '; '), '') FROM (SELECT e.kind, e.name FROM "
                   "entity_mentions m JOIN entities e ON e.id = m.entity_id WHERE m.document_id = ?1 "
                   "AND e.kind <> 'organization' ORDER BY e.id)",
                   id),
              GetParam().kept);
    EXPECT_TRUE(logged("people cut off (repeating")) << "the cut was not logged";
    expectOnlyCancelled(PeoplePrompt::prompt);
}

INSTANTIATE_TEST_SUITE_P(Replies, LoopingPeople, ::testing::ValuesIn(peopleCases),
                         [](const ::testing::TestParamInfo<LoopingCase>& c) { return c.param.name; });

// A statement long enough to be read in two parts, whose whole pass loops; its pages as stored.
std::vector<std::string> statementPages() {
    std::vector<std::string> pages;
    for (int page = 0; page < 2; ++page) {
        std::string text = "First Harbor Bank\nChecking account 4411\nAccount holder: Dana Ruiz\n"
                           "Statement 1-31 May 2024\nOpening balance 1,200.00\n";
        for (int row = 1; row <= 160; ++row)
            text += "05/" + std::to_string(10 + row % 20) + " Corner Grocery purchase " + std::to_string(row) +
                    " -4.50 1,195.50\n";
        text += "Closing balance 2,970.00";
        pages.push_back(text);
    }
    return pages;
}

const Json firstPart{{"document_type", "bank_statement"}, {"date", "2024-05-31"},    {"issuer", "First Harbor Bank"},
                     {"title", "Checking statement"},     {"total_amount", nullptr}, {"key_numbers", Json::array()},
                     {"summary", "A checking statement."}};

const std::string wholeHead = R"({"summary": "The May 2024 statement of checking account 4411. )";

const std::vector<LoopingCase> statementCases{
    {"ASentenceOfTheSummaryWrittenOverAndOver", wholeHead + copiesOf("It closes at 2,970.00. ", 100),
     "The May 2024 statement of checking account 4411. It closes at 2,970.00.|"},
    {"AStatementFieldWrittenOverAndOver",
     wholeHead + R"(", "due_date": null, "statement": {"account_number": "4411", "account_holder": "Dana Ruiz", )" +
         R"("institution": ")" + copiesOf(R"(First Harbor Bank\n)", 100),
     "The May 2024 statement of checking account 4411.|4411 Dana Ruiz"},
};

class LoopingStatement : public LoopingPasses {};

TEST_P(LoopingStatement, EndsWhereTheLoopBeginsAndKeepsWhatCameBefore) {
    readWith(Json::array(
        {Json{{"text", firstPart.dump()}}, Json{{"text", R"({"transactions": []})"}}, hangingAfter(GetParam().reply)}));
    const std::vector<std::string> pages = statementPages();
    store->documents().addDocument(sha256Hex("statement"), "statement.pdf", 10, "queued", "test", {});
    const std::int64_t id = scalar(store->database(), "SELECT id FROM documents WHERE name = 'statement.pdf'", {});
    for (std::size_t page = 0; page < pages.size(); ++page)
        store->documents().savePage(id, static_cast<std::int64_t>(page), pages[page], std::nullopt, std::nullopt,
                                    "text-layer", std::nullopt, 0, std::nullopt);
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET kind = 'bank_statement', page_count = 2 WHERE id = ?1", {id});
    });

    Indexer indexer = Indexer::library(models);
    indexer.embed = [](const std::vector<std::string>& texts, std::stop_token) {
        return std::vector<std::vector<float>>(texts.size(), std::vector<float>{1.0f, 0.5f});
    };
    Gate slots{2};
    // Unseen, the loop would have held the pass until the service gave up on it as cancelled.
    ASSERT_NO_THROW(indexer.indexDocument(*store, id, slots));

    const std::optional<DocumentCard> card = store->cards().card(id);
    ASSERT_TRUE(card);
    const std::string statement = card->statement ? card->statement->accountNumber.value_or("") + " " +
                                                        card->statement->accountHolder.value_or("")
                                                  : std::string();
    EXPECT_EQ(card->summary + "|" + statement, GetParam().kept);
    EXPECT_TRUE(logged("statement summary cut off (repeating): kept what came before")) << "the cut was not logged";
    expectOnlyCancelled(StatementPrompt::wholePrompt);
}

INSTANTIATE_TEST_SUITE_P(Replies, LoopingStatement, ::testing::ValuesIn(statementCases),
                         [](const ::testing::TestParamInfo<LoopingCase>& c) { return c.param.name; });

} // namespace loopingPasses
} // namespace
} // namespace qor::test
