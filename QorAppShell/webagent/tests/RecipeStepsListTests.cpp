#include "webagent/RecipeStepsList.h"

#include "appcore/AppTasks.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "theme/Theme.h"
#include "webagent/AgentRunPanel.h"
#include "WebAgentTestSupport.h"
#include "guitesting/TestSupport.h"
#include "webagent/AgentRunner.h"

#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// A session on the site's statements page; the list only asks where it is.
class PageAt : public AgentPage {
public:
    std::optional<QUrl> currentURL() const override { return QUrl(QStringLiteral("https://www.bank.example/docs")); }
    QUrl startURL() const override { return QUrl(QStringLiteral("https://www.bank.example/")); }
    bool isLoading() const override { return false; }
    std::int64_t downloadCount() const override { return 0; }
    void load(const QUrl&) override {}
    void evaluate(const std::string&, Answer<std::optional<std::string>> done) override { done(std::nullopt); }
    void takeSnapshot(Answer<std::optional<AgentSnapshot>> done) override { done(std::nullopt); }
    void findTarget(const AgentRecipe::Target&, Answer<std::optional<AgentElement>> done) override {
        done(std::nullopt);
    }
    void clickElement(std::int64_t, const std::string&, Answer<std::optional<std::string>> done) override {
        done("gone");
    }
    void typeIntoElement(std::int64_t, const std::string&, Answer<std::optional<std::string>> done) override {
        done("gone");
    }
    void runPageScript(const std::string&, Answer<std::optional<std::string>> done) override { done(std::nullopt); }
    void logStep(TriggerStep::Kind, const std::string&, const std::string&,
                 const std::optional<std::string>&) override {}
    void setWorking(bool) override {}
};

class RecipeStepsListTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        store = makeLibraryStore();
        AppTasks::shared().openLibrary(store);
        runner.session = &page;
        windowHolder = std::make_unique<QWidget>();
        undo = new QUndoStack(windowHolder.get());
    }
    void TearDown() override {
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        closed.wait(patience);
    }
    void save(const AgentRecipe& recipe) {
        const std::int64_t edits = runner.edits();
        runner.saveRecipe(recipe, std::nullopt);
        ASSERT_TRUE(waitFor([&] { return runner.edits() > edits; }, patience));
    }
    std::vector<AgentRecipe::Target> stored() {
        const auto recipes = store->recipes().fetchRecipes();
        return recipes.empty() ? std::vector<AgentRecipe::Target>{} : recipes.front().steps;
    }
    bool editedTo(std::int64_t edits) {
        return waitFor([&] { return runner.edits() == edits; }, patience);
    }

    std::shared_ptr<ImportStore> store;
    PageAt page;
    AgentRunner runner;
    std::unique_ptr<QWidget> windowHolder;
    QUndoStack* undo = nullptr;
};

const AgentRecipe twoSteps{"bank.example",
                           "https://www.bank.example/",
                           {{"#docs", "A", ""}, {"td > a", "a", "Kontoauszug September 2026"}},
                           {"www.bank.example"},
                           std::nullopt};

TEST_F(RecipeStepsListTest, RowsNameEachStepAndItsRemoveButton) {
    auto* list = new RecipeStepsList(runner, twoSteps, windowHolder.get());
    QStringList texts;
    for (const QLabel* label : list->findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("This site's recipe"), QStringLiteral("1. Unnamed a"),
                                  QStringLiteral("2. Kontoauszug September 2026")}));
    EXPECT_EQ(list->removeButton(0)->accessibleName(), QStringLiteral("Remove step 1, Unnamed a"));
    EXPECT_EQ(list->removeButton(1)->accessibleName(), QStringLiteral("Remove step 2, Kontoauszug September 2026"));
    EXPECT_EQ(list->removeButton(2), nullptr);
}

TEST_F(RecipeStepsListTest, ARemovedStepComesBackWithUndoAndGoesAgainWithRedo) {
    save(twoSteps);
    auto* list = new RecipeStepsList(runner, twoSteps, windowHolder.get());
    list->removeButton(0)->click();
    ASSERT_TRUE(editedTo(2));
    EXPECT_EQ(stored(), std::vector<AgentRecipe::Target>{twoSteps.steps[1]});
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Step 1 removed. Undo is in Edit."));
    EXPECT_EQ(undo->undoText(), QStringLiteral("Remove Step"));
    undo->undo();
    ASSERT_TRUE(editedTo(3));
    EXPECT_EQ(stored(), twoSteps.steps);
    undo->redo();
    ASSERT_TRUE(editedTo(4));
    EXPECT_EQ(stored(), std::vector<AgentRecipe::Target>{twoSteps.steps[1]});

    // Redo after the stored recipe lost its steps otherwise changes nothing.
    undo->undo();
    ASSERT_TRUE(editedTo(5));
    save({twoSteps.host, twoSteps.start, {}, twoSteps.hosts, std::nullopt});
    undo->redo();
    QTest::qWait(50);
    EXPECT_EQ(runner.edits(), 6);
    EXPECT_TRUE(stored().empty());
}

TEST_F(RecipeStepsListTest, TheOnlyStepGoesOnlyWithTheRecipeAfterAConfirmation) {
    AgentRecipe oneStep = twoSteps;
    oneStep.steps.pop_back();
    save(oneStep);
    auto* list = new RecipeStepsList(runner, oneStep, windowHolder.get());
    list->removeButton(0)->click();
    ASSERT_TRUE(list->removingLast());
    EXPECT_EQ(list->deleteDialog()->text(), QStringLiteral("This is its only step, so removing it deletes the recipe "
                                                           "for this site. This can't be undone; Record a Recipe makes "
                                                           "a new one."));
    list->deleteDialog()->button(QMessageBox::Cancel)->click();
    EXPECT_FALSE(list->removingLast());
    QTest::qWait(30);
    EXPECT_EQ(stored(), oneStep.steps);

    list->removeButton(0)->click();
    list->deleteDialog()->findChild<QPushButton*>(QStringLiteral("browserAgent.deleteRecipe"))->click();
    ASSERT_TRUE(editedTo(2));
    EXPECT_TRUE(store->recipes().fetchRecipes().empty());
    EXPECT_EQ(undo->count(), 0);

    // Deleted meanwhile: nothing more happens.
    list->removeButton(0)->click();
    list->deleteDialog()->findChild<QPushButton*>(QStringLiteral("browserAgent.deleteRecipe"))->click();
    QTest::qWait(50);
    EXPECT_EQ(runner.edits(), 2);
}

TEST_F(RecipeStepsListTest, WithoutAnUndoStackARemovalStandsAndIsAnnouncedAlike) {
    save(twoSteps);
    QWidget bare;
    auto* list = new RecipeStepsList(runner, twoSteps, &bare);
    list->removeButton(1)->click();
    ASSERT_TRUE(editedTo(2));
    EXPECT_EQ(stored(), std::vector<AgentRecipe::Target>{twoSteps.steps[0]});
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Step 2 removed. Undo is in Edit."));
}

// The run panel's messages are drawn in their tones, in the appearance they were made in and after
// each switch.
TEST_F(RecipeStepsListTest, TheRunPanelsMessagesAreDrawnInTheirTonesAcrossSwitches) {
    AppAppearances::apply(AppAppearance::light);
    AgentRunPanel panel(runner);
    panel.resize(360, 480);
    panel.show();
    const auto said = [&](const char* start) -> QWidget* {
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(QString::fromUtf8(start))) return label;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return said("A recipe is") != nullptr; }, patience)) << "no note of the missing recipe";
    runner.startRecording();
    runner.stopRecording();
    ASSERT_TRUE(waitFor([&] { return said("Nothing was saved") && said("A recipe is"); }, patience))
        << "no failure over the note";
    expectSheetsFollowEachSwitch({ThemedSheet::drawn("the failure", said("Nothing was saved"), &Theme::destructive),
                                  ThemedSheet::drawn("the note", said("A recipe is"), &Theme::mutedForeground)});
}

} // namespace
} // namespace qor::test
