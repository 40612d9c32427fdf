// Studio tables with given model replies: the plan, the pieces, rows read per piece and halved
// when cut off, the assembled table and its CSV.
#include "testing/DocumentStoreTestSupport.h"

#include "studio/NotebookStudio.h"
#include "reading/PageReadError.h"
#include "base/PlainError.h"

#include <gmock/gmock.h>

#include <mutex>

namespace qor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The expected values pin which break is chosen and how the size limit is counted, so a change to
// either shows up here.
TEST(StudioTableText, PiecesAreHalvedAtLineBreaksAndPacked) {
    // 20000 is over 8000, and so is each half of 10000, so halving goes on to four pieces of 5000.
    // Two of those would exceed 8000 again, so they are not packed together.
    const auto four = StudioTable::splitIntoPieces({std::string(20000, 'x')}, 8000);
    ASSERT_EQ(four.size(), 4u);
    for (const std::string& piece : four) EXPECT_EQ(piece.size(), 5000u);
    // The first line break at or after the middle wins: nine characters have their middle at 4, so
    // the cut falls on the break at 6, not on the nearer one at 3.
    EXPECT_THAT(StudioTable::halveAtLineBreak("ab\n\ncd\nef"), ElementsAre("ab\n\ncd", "ef"));
    // With no break after the middle, the last one before it is used; only that one break is
    // consumed, so the first half keeps its other one.
    EXPECT_THAT(StudioTable::halveAtLineBreak("ab\n\ncdefgh"), ElementsAre("ab\n", "cdefgh"));
    EXPECT_THAT(StudioTable::halveAtLineBreak("abcdef\ng"), ElementsAre("abcdef", "g"));
    EXPECT_THAT(StudioTable::halveAtLineBreak("abcd"), ElementsAre("ab", "cd"));
    // Both halves are empty here, and empty halves are dropped.
    EXPECT_THAT(StudioTable::halveAtLineBreak("\n"), ElementsAre());
    // The blank line that joins two pieces counts towards the limit: 3 + 2 + 3 is exactly 8 and
    // still fits, while "cc" would not.
    EXPECT_THAT(StudioTable::splitIntoPieces({"aaa", "bbb", "cc"}, 8), ElementsAre("aaa\n\nbbb", "cc"));
    // The limit does not count bytes: "äö" takes four bytes in UTF-8 and still passes a limit of
    // 2, and no character is split.
    EXPECT_THAT(StudioTable::splitIntoPieces({"äöü€"}, 2), ElementsAre("äö", "ü€"));
    EXPECT_TRUE(StudioTable::splitIntoPieces({}, 8000).empty());
}

TEST(StudioTableText, SchemaRowsColumnsAndCsv) {
    EXPECT_EQ(
        StudioTable::rowsSchema({"Due \"Date\"", "Total"}),
        "{\"type\":\"object\",\"properties\":{\"rows\":{\"type\":\"array\",\"items\":{\"type\":\"object\",\n  "
        "\"properties\":{\"Due \\\"Date\\\"\":{\"type\":\"string\"},\"Total\":{\"type\":\"string\"}},"
        "\"required\":[\"Due \\\"Date\\\"\",\"Total\"],\n  \"additionalProperties\":false}}},\"required\":[\"rows\"]}");
    // A lone 0xff byte is not valid UTF-8, yet a column name containing it must still give a
    // schema that parses.
    EXPECT_TRUE(nlohmann::json::accept(StudioTable::rowsSchema({"\xff"})));
    EXPECT_TRUE(nlohmann::json::accept(StudioTable::planSchema));
    // The text stops inside the third row. Read as cut off, the two complete rows survive and the
    // missing "B" becomes an empty cell; read as a whole reply, the same text gives no rows.
    const std::string cut = R"({"rows":[{"A":"1","B":"x"},{"A":"2"},{"A":"3","B":"y)";
    EXPECT_EQ(StudioTable::parseRows(cut, {"A", "B"}, true),
              (std::vector<std::vector<std::string>>{{"1", "x"}, {"2", ""}}));
    EXPECT_TRUE(StudioTable::parseRows(cut, {"A", "B"}, false).empty());
    EXPECT_TRUE(StudioTable::parseRows(R"({"rows":[{"A":5}]})", {"A"}, false).empty());
    // Names are trimmed, blank ones dropped, and repeats numbered without regard to case. "Source"
    // is numbered even on its first use, because the finished table adds a column of that name
    // itself.
    const auto columns = StudioTable::cleanedColumns(
        {{"Due Date", "a"}, {"Source", "b"}, {"  ", "c"}, {"due date", "d"}, {" Total ", "e"}, {"due date", "f"}});
    std::vector<std::string> names;
    for (const auto& column : columns) names.push_back(column.name);
    EXPECT_THAT(names, ElementsAre("Due Date", "Source 2", "due date 2", "Total", "due date 3"));
    // A cell starting with "=" gets an apostrophe so that a spreadsheet shows it as text, while
    // the negative amount stays a plain number. Commas and quotes force quoting, with inner quotes
    // doubled.
    const TableData table{{"Name", "Amount"}, {{"=HYPERLINK(1)", "-12.50"}, {"A, B", "say \"hi\""}}};
    EXPECT_EQ(table.csvText(), "Name,Amount\r\n'=HYPERLINK(1),-12.50\r\n\"A, B\",\"say \"\"hi\"\"\"\r\n");
    EXPECT_EQ(tableDataFromJson(toJson(table)), table);
}

// Runs the studio against the fixture's store with a scripted model: each request is recorded in
// requests and then passed to answer, which a test must set before it asks for a table, since
// calling an empty std::function throws.
class StudioTableTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        DocumentStoreTest::SetUp();
        // Aliasing an empty shared_ptr gives a pointer that owns nothing, so the store stays the
        // fixture's to destroy and must outlive every use of asker.
        asker.store = std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get());
        asker.count = [](const std::vector<std::string>& texts, std::stop_token) {
            return std::vector<std::int64_t>(texts.size(), 10);
        };
        asker.generate = [this](const GenerateRequest& request, std::stop_token) {
            // Held while recording and answering, so requests and whatever answer touches stay
            // consistent even if pieces are asked for on several threads.
            std::lock_guard hold(lock);
            requests.push_back(request);
            return answer(request);
        };
    }
    std::function<GenerateReply(const GenerateRequest&)> answer;
    Asker asker;
    std::mutex lock;
    std::vector<GenerateRequest> requests;
};

GenerateReply reply(const std::string& text, StopReason stop = StopReason::endOfText) {
    GenerateReply r;
    r.text = text;
    r.stop = stop;
    return r;
}

TEST_F(StudioTableTest, RowsOfEveryPieceAreMergedInSourceOrderWithTheirSource) {
    const std::int64_t a =
        addSaved("a.pdf", cardOf("invoice", 1250, "2026-03-05", "ACME Corp"), {"p"}, "Invoice 1 from ACME");
    const std::int64_t b =
        addSaved("b.pdf", cardOf("invoice", 999, "2026-03-06", "Bolt"), {"p"}, std::string(1500, 'z'));
    // A source with empty text adds neither a rows request nor a row, as the counts below show.
    const std::int64_t empty = addSaved("c.pdf", cardOf("letter", std::nullopt, std::nullopt, ""), {"p"}, "");
    const std::vector<NotebookSource> sources{
        {a, "Invoice A", "", true}, {b, "Invoice B", "", true}, {empty, "Letter", "", true}};
    answer = [](const GenerateRequest& request) {
        const std::string& user = request.messages[1].content;
        // The token limit is how the script tells the plan request from the rows requests.
        if (request.maxTokens == 1024)
            return reply(R"({"row_entity":"Invoice","columns":[{"name":"Vendor","description":"who"},)"
                         R"({"name":"Source","description":"s"},{"name":"Total","description":"t"}]})");
        if (user.find("Invoice A") != std::string::npos)
            return reply(R"({"rows":[{"Vendor":" ACME Corp ","Total":"$12.50","Source 2":"x"}]})");
        // Invoice B's whole piece is cut off; its halves answer whole.
        if (user.size() > 1400) return reply(R"({"rows":[{"Vendor":"Bolt","Total":"$9)", StopReason::maxTokens);
        return reply(R"({"rows":[{"Vendor":"Bolt half","Total":"$4.99"}]})");
    };
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const auto [title, table] = NotebookStudio(asker).table(
        "", sources, [&](std::size_t done, std::size_t all) { progress.emplace_back(done, all); });
    EXPECT_EQ(title, "Invoice Table");
    // The planned "Source" column was renamed to "Source 2", which leaves "Source" free for the
    // title of the source each row came from.
    EXPECT_THAT(table.columns, ElementsAre("Vendor", "Source 2", "Total", "Source"));
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_THAT(table.rows[0], ElementsAre("ACME Corp", "x", "$12.50", "Invoice A"));
    // The two halves of Invoice B give identical rows and both stay: rows are not deduplicated.
    // The column missing from the reply becomes an empty cell.
    EXPECT_THAT(table.rows[1], ElementsAre("Bolt half", "", "$4.99", "Invoice B"));
    EXPECT_THAT(table.rows[2], ElementsAre("Bolt half", "", "$4.99", "Invoice B"));
    // Asking again in halves does not raise the total: five requests are made, but progress still
    // ends at three of three.
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    // The plan asked for the most natural structure; the rows requests carry the rows schema.
    EXPECT_THAT(requests[0].messages[0].content, HasSubstr("most natural table structure"));
    EXPECT_EQ(requests[0].messages[1].content.find("User request"), std::string::npos);
    // One plan, one request for Invoice A, and three for Invoice B: the whole piece and its two
    // halves.
    EXPECT_EQ(requests.size(), 1u + 1u + 3u);
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_THAT(*requests[i].jsonSchema, HasSubstr("\"Vendor\""));
}

TEST_F(StudioTableTest, APlanWithoutColumnsOrAFailingPieceEndsTheJob) {
    const std::int64_t a = addSaved("a.pdf", cardOf("invoice", 1250, "2026-03-05", "ACME"), {"p"}, "Invoice text");
    const std::vector<NotebookSource> sources{{a, "A", "", true}};
    // The only planned column has a blank name, so none is left after cleaning.
    answer = [](const GenerateRequest&) {
        return reply(R"({"row_entity":"Thing","columns":[{"name":"  ","description":""}]})");
    };
    try {
        NotebookStudio(asker).table("", sources, {});
        ADD_FAILURE() << "a plan without columns made a table";
    } catch (const PlainError& error) {
        EXPECT_EQ(error.errorDescription, "The sources have nothing to put in a table.");
    }
    answer = [](const GenerateRequest& request) {
        if (request.maxTokens == 1024)
            return reply(R"({"row_entity":"Thing","columns":[{"name":"A","description":""}]})");
        GenerateReply failed = reply("", StopReason::error);
        failed.error = "the model went away";
        return failed;
    };
    // One failed piece fails the whole table instead of leaving its rows out.
    EXPECT_THROW(NotebookStudio(asker).table(std::string(200, 'r'), sources, {}), PageReadError);
    // Counted from the end because requests still holds the first run's plan. With one plan and
    // one rows request in this run, the second to last is the plan.
    EXPECT_THAT(requests[requests.size() - 2].messages[1].content, HasSubstr("User request: rrr"));
}

} // namespace
} // namespace qor::test
