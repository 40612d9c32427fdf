// Studio jobs through the real connection to the scripted inference service: a report written and
// stored, and one stopped while the service still works on it, which cancels it there.

// The service's messages name a field "slots": they come before any Qt header.
#include "guitesting/InsightsTestSupport.h"

#include "guitesting/ChatTestSupport.h"
#include "notebooks/NotebookModel.h"

#include <store/records/NotebookStore.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Joins a real NotebookModel to a scripted service. A test passes its replies to open(), starts a
// job and then calls ended(), which waits for the job and for the reload after it.
class NotebookStudioServiceTest : public ChatLibraryTest {
protected:
    // The model goes first: its asker reads the scripted service, and both use the library that
    // the base class tears down last.
    void TearDown() override {
        notebooks.reset();
        scripted.reset();
        ChatLibraryTest::TearDown();
    }
    NotebookModel& open(const nlohmann::json& replies) {
        scripted = std::make_unique<ScriptedModels>(replies);
        const std::int64_t id = store->notebooks().createNotebook("Wohnung");
        store->notebooks().addNotebookSources({addSaved("Mietvertrag", "Die Miete beträgt 900 € im Monat.")}, id);
        // The asker is built when the model calls for one, through this fixture, so the scripted
        // service must stay alive as long as the model does.
        notebooks = std::make_unique<NotebookModel>(
            store, [this]() -> std::optional<Asker> { return Asker::library(store, scripted->models); });
        // The notebook is loaded in the background. EXPECT is used because ASSERT cannot stand in
        // a function that returns a value.
        EXPECT_TRUE(waitFor([this] { return !notebooks->loading(); }, 5000));
        return *notebooks;
    }
    // The spy starts here and misses a signal sent earlier, so call this before events have had a
    // chance to run after the job's end.
    bool ended() {
        QSignalSpy spy(notebooks.get(), &NotebookModel::jobEnded);
        return spy.wait(20000) && waitFor([this] { return !notebooks->loading(); }, 5000);
    }

    std::unique_ptr<ScriptedModels> scripted;
    std::unique_ptr<NotebookModel> notebooks;
};

TEST_F(NotebookStudioServiceTest, AReportFromTheServiceIsStored) {
    NotebookModel& model = open(nlohmann::json::array({{{"text", "# Miete\n\nDie Miete beträgt 900 € [1].\n"}}}));
    model.makeReport(NotebookStudio::ReportFormat::briefing, QString());
    ASSERT_TRUE(ended());
    EXPECT_FALSE(model.problem());
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_NE(model.items()[0].content.find("900 €"), std::string::npos);
    // Shows that the report came by way of the service.
    EXPECT_FALSE(scripted->calls("generate").empty());
}

TEST_F(NotebookStudioServiceTest, StoppingCancelsTheRequestAndKeepsNothing) {
    NotebookModel& model = open(nlohmann::json::array({{{"hang", true}, {"text", "Late text"}}}));
    // The count is static, shared by every model, so it is compared with its value before the job
    // and not with zero.
    const int before = NotebookModel::studioJobsRunning();
    model.makeReport(NotebookStudio::ReportFormat::timeline, QString());
    // The service must have the request before the stop; otherwise there would be nothing there to
    // cancel.
    ASSERT_TRUE(waitFor([this] { return !scripted->calls("generate").empty(); }, 20000));
    // working() turns false at once, while jobEnded comes later through the event loop. That is
    // why the state is checked both before and after the wait.
    model.stopStudioJob();
    EXPECT_FALSE(model.working());
    ASSERT_TRUE(ended());
    EXPECT_FALSE(model.working());
    EXPECT_EQ(model.partial(), QString());
    EXPECT_FALSE(model.problem());
    // Asks the store itself, so a report saved but missing from the model would be noticed.
    EXPECT_TRUE(store->notebooks().notebookItems(model.notebook()->id).empty());
    EXPECT_TRUE(waitFor([this] { return !scripted->calls("cancel").empty(); }, 5000));
    EXPECT_EQ(NotebookModel::studioJobsRunning(), before);
}

// A reply with an error ends the job like any other: jobEnded still comes, working() is false,
// problem() is set and no item is kept.
TEST_F(NotebookStudioServiceTest, AFailingServiceEndsTheJobWithItsMessage) {
    NotebookModel& model = open(nlohmann::json::array({{{"error", "The model stopped working."}}}));
    model.makeMindMap();
    ASSERT_TRUE(ended());
    EXPECT_FALSE(model.working());
    ASSERT_TRUE(model.problem());
    EXPECT_TRUE(model.items().empty());
}

} // namespace
} // namespace qor::test
