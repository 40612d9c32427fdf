// The studio and the ledger notes through the real inference service with the tiny random-weight
// model: whatever it writes, the jobs finish with their parts in place or fail with their own text.
#include "testing/DocumentStoreTestSupport.h"
#include "testing/ReadingTestSupport.h"

#include "studio/LedgerInsights.h"
#include "reading/LibraryModels.h"
#include "studio/NotebookStudio.h"
#include "reading/PageReadError.h"
#include "base/PlainError.h"
#include "search/ReportCheck.h"

#include <QorPages/PagesClient.h>

#include <gmock/gmock.h>

namespace qor::test {
namespace {

class StudioChainTest : public DocumentStoreTest {};

TEST_F(StudioChainTest, ReportsTablesAndNotesRunThroughTheRealService) {
    HomeCurrency::setCachedCode(std::string("USD"));
    testing::useTwoCores();
    testing::Folder folder;
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    {
        // Declared before the session, the models and the asker, so it is destroyed after them.
        InferenceClient inference;
        const auto session = testing::tinySession(inference, folder.path);
        PagesClient unused("unused.pages");
        const auto models = std::make_shared<LibraryModels>(session, inference, unused);
        // The empty owner makes this pointer share the store without owning it: the fixture keeps
        // the store, which has to outlive the asker.
        Asker asker = Asker::library(std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get()), models);
        // The random-weight model rarely stops by itself: short answers keep the test quick.
        asker.stream = [send = asker.stream](const GenerateRequest& request, const Asker::Pieces& pieces,
                                             std::stop_token stop) {
            // The request arrives as const, so the lower limit is set on a copy.
            GenerateRequest shorter = request;
            shorter.maxTokens = 48;
            return send(shorter, pieces, stop);
        };
        // The capture takes the old closure before the assignment replaces it, so the wrapper
        // calls the real one and not itself.
        asker.generate = [send = asker.generate](const GenerateRequest& request, std::stop_token stop) {
            GenerateRequest shorter = request;
            // Taking the smaller value means the cap never raises a limit: 500 becomes 160, while
            // 100 stays 100.
            shorter.maxTokens = std::min<std::int64_t>(request.maxTokens, 160);
            return send(shorter, stop);
        };
        const std::vector<NotebookSource> sources{
            {addSaved("lease.pdf", cardOf("letter"), {"p"}, "Rent is 1,250.00 a month from 2024-03-01."), "Lease", "",
             true},
            {addSaved("bill.pdf", cardOf("utility_bill", 4210), {"p"}, "Water bill 42.10 for März."), "Bill", "",
             true}};
        // Built after both closures are replaced, so its requests carry the shortened limits.
        const NotebookStudio studio(asker);

        std::string shown;
        const auto report = studio.report(NotebookStudio::ReportFormat::timeline, "", sources,
                                          [&](const std::string& lines) { shown += lines; });
        EXPECT_GE(report.calls, 1);
        EXPECT_LE(report.calls, 3);
        EXPECT_FALSE(report.title.empty());
        ASSERT_EQ(report.reading.size(), 2u);
        EXPECT_EQ(report.reading[0].read, report.reading[0].whole);
        // A report made in a single call with any text in it must have passed some of that text to
        // the callback.
        EXPECT_FALSE(shown.empty() && !report.text.empty() && report.calls == 1);

        const auto map = studio.mindMap(sources);
        EXPECT_EQ(map.calls, 1);
        EXPECT_FALSE(map.title.empty());

        // Random weights may give a usable plan, a plan with no named column or one that is cut
        // off, so all three outcomes pass.
        try {
            // The empty progress function is allowed, since pieceRows tests it before each call.
            const auto [title, table] = studio.table("", sources, {});
            EXPECT_FALSE(title.empty());
            ASSERT_FALSE(table.columns.empty());
            EXPECT_EQ(table.columns.back(), "Source");
            // Each row holds one cell per planned column and the source title, even where the
            // model left a cell out.
            for (const auto& row : table.rows) EXPECT_EQ(row.size(), table.columns.size());
        } catch (const PlainError& error) {
            // This is the text tableSchema throws when no column is left after cleaning; a
            // PlainError with other words fails the test.
            EXPECT_EQ(error.errorDescription, "The sources have nothing to put in a table.");
        } catch (const nlohmann::json::exception&) {
            // A plan cut off at the shortened token cap does not read.
        }

        const std::vector<InsightFact> facts{{"Dining in March", InsightFact::Money{123456}, {}},
                                             {"Dining change", InsightFact::Percent{-30.66}, {}}};
        // Each note that comes back is checked again alone against the same facts and has to
        // survive, whatever the model wrote.
        try {
            for (const Insight& note : LedgerInsights::insights(facts, asker))
                EXPECT_EQ(LedgerInsights::checked({note}, facts).size(), 1u);
        } catch (const nlohmann::json::exception&) {
            // A reply cut off at the shortened token cap does not read.
        }
        // Asked before quit, while the service still runs, to show that the work above used the
        // loaded language model.
        EXPECT_TRUE(session->isLoaded(ModelRole::llm));
        inference.quit();
    }
    ::unsetenv("QOR_SERVICE_DIR");
}

} // namespace
} // namespace qor::test
