// The Sites tab over a real library: its rows follow the sites and the browsing count, the draft
// opens the add-site card, removal asks, then announces and rebuilds the rows.

#include "fetchpage/TriggersSitesTab.h"

#include "appcore/LibraryChanges.h"
#include "appearance/Announce.h"
#include "fetchpage/TriggersCreateCard.h"
#include "fetchpage/TriggersEmptyCard.h"
#include "fetchpage/TriggersInboxRow.h"
#include "guitesting/OpenedLibraryTest.h"

#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

namespace qor {
namespace {

// Gives each test a new tab whose four hooks write into the members below, so a test can read what
// the tab asked its page to do without having a page.
class TriggersSitesTabTest : public test::OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        ::setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
        // Made after XDG_DATA_HOME points at the temporary folder, so data paths looked up from
        // that variable by the tab land there.
        tab = std::make_unique<TriggersSitesTab>(
            AppTasks::shared(),
            TriggersSitesTab::Hooks{[this] { ++changed; }, [this](const QUrl& url) { opened.push_back(url); },
                                    [this](const TriggerSite& site) { ran.push_back(site.id); },
                                    [this](const QString& text) { draft = text; }});
    }
    // Hands the tab the stored sites under a version number and runs the event loop until the rows
    // are shown, for at most 30 seconds. The spy is connected before the work starts. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    void show(int version) {
        QSignalSpy shown(tab.get(), &TriggersSitesTab::rowsShown);
        tab->setSites(store->triggers().triggerSites(), version);
        ASSERT_TRUE(shown.wait(30000));
    }
    // Reads the tab's present rows on every call, so it can be polled while a rebuild is under
    // way.
    std::vector<QString> captions() const {
        std::vector<QString> list;
        for (const TriggersSiteRow& row : tab->rows()) list.push_back(TriggersSiteRows::inboxRow(row).caption);
        return list;
    }

    // Declared before the tab and so destroyed after it: the folder outlives the tab.
    QTemporaryDir data;
    std::unique_ptr<TriggersSitesTab> tab;
    int changed = 0;
    std::vector<QUrl> opened;
    std::vector<std::int64_t> ran;
    QString draft;
};

TEST_F(TriggersSitesTabTest, RowsFollowTheBrowsingCountAndRunWhatTheyStandFor) {
    const std::int64_t bank = store->triggers().addTriggerSite(TriggerSite::Source::manual, "Bank", "",
                                                               "https://bank.example/", std::nullopt, std::nullopt);
    store->recipes().approveHosts({"card.example"});
    tab->show();
    show(0);
    // The first row is the stored site, the second the approved host card.example, which no site
    // covers.
    EXPECT_EQ(captions(), (std::vector<QString>{QStringLiteral("No recipe"), QStringLiteral("No recipe")}));
    EXPECT_TRUE(tab->emptyCard()->isHidden());

    // A recipe recorded in the browser shows once the page's browsing count moves, sites unchanged.
    AgentRecipe recipe;
    recipe.host = "bank.example";
    recipe.start = "https://bank.example/";
    recipe.steps = {{"#a", "a", "Konto"}, {"#b", "a", "Auszüge"}};
    store->recipes().saveRecipe(recipe);
    show(1);
    EXPECT_EQ(captions(), (std::vector<QString>{QStringLiteral("Recipe: 2 steps"), QStringLiteral("No recipe")}));

    // Emits the list's signal directly in place of a click. Row 0 stands for a site and reaches
    // the run hook with its id; row 1 stands for a host and reaches the open hook with an address.
    tab->list()->runRequested(0);
    tab->list()->runRequested(1);
    EXPECT_EQ(ran, (std::vector<std::int64_t>{bank}));
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(QStringLiteral("https://card.example"))}));

    // A step removed in the browser shows while the browser is still open, the count unchanged.
    LibraryChanges::shared().follow(*store);
    // Leaves one of the two steps. show() is not called this time, so the new caption has to come
    // from following the store.
    recipe.steps.pop_back();
    store->recipes().saveRecipe(recipe);
    EXPECT_TRUE(test::waitFor([&] { return captions().front() == QStringLiteral("Recipe: 1 step"); }, 30000))
        << captions().front().toStdString();
    // The follower is shared by the whole process, so following ends with the test that began it.
    LibraryChanges::shared().stopFollowing(*store);
}

TEST_F(TriggersSitesTabTest, DraftOpensTheCardAndCancelEmptiesIt) {
    tab->show();
    show(0);
    // The library has neither sites nor approved hosts here, so the empty card takes the place of
    // rows.
    EXPECT_FALSE(tab->emptyCard()->isHidden());
    EXPECT_EQ(tab->createCard(), nullptr);
    tab->setDraft(QStringLiteral("Stadtwerke"));
    // The create card exists only while a site is being added: it is null before a draft arrives
    // and again after cancelling or saving.
    ASSERT_NE(tab->createCard(), nullptr);
    EXPECT_EQ(tab->createCard()->nameField()->text(), QStringLiteral("Stadtwerke"));
    tab->createCard()->cancelButton()->click();
    EXPECT_EQ(tab->createCard(), nullptr);
    EXPECT_TRUE(draft.isEmpty());

    tab->addButton()->click();
    ASSERT_NE(tab->createCard(), nullptr);
    tab->createCard()->nameField()->setText(QStringLiteral("Miete"));
    tab->createCard()->addressField()->setText(QStringLiteral("miete.example"));
    tab->createCard()->addButton()->click();
    // Saving finishes later, so the test waits for the changed hook before it looks at the card.
    ASSERT_TRUE(test::waitFor([&] { return changed == 1; }, 30000));
    EXPECT_EQ(tab->createCard(), nullptr); // saved: adding ends and the draft is empty
}

TEST_F(TriggersSitesTabTest, RemovalAsksThenAnnouncesOrShowsTheError) {
    store->triggers().addTriggerSite(TriggerSite::Source::manual, "Volksbank", "", "https://volksbank.example/",
                                     std::nullopt, std::nullopt);
    tab->show();
    show(0);
    // This only opens the question; the site stays stored until the confirming button is clicked.
    tab->list()->dismissRequested(0);
    ASSERT_NE(tab->confirmation(), nullptr);
    EXPECT_EQ(tab->confirmation()->text(),
              QStringLiteral("Its schedule, recipe and approval are deleted, and the browser forgets your sign-in "
                             "there. Documents you downloaded stay in your library."));
    // Connected after the first rows were shown, so the signal awaited below belongs to the
    // rebuild after the removal. The locked half waits on the same spy again.
    QSignalSpy shown(tab.get(), &TriggersSitesTab::rowsShown);
    for (QAbstractButton* button : tab->confirmation()->buttons())
        if (button->text() == QStringLiteral("Remove Site")) button->click();
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Removed Volksbank."));
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(store->triggers().triggerSites().empty());
    EXPECT_TRUE(tab->problem()->isHidden());

    // Locked: the error shows, the page is still asked to read, the rows are built again.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    // Closing is asynchronous; the wait for libraryClosed makes sure that the removal below meets
    // a locked library.
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(30000));
    // Calls the removal directly, past the confirmation. The site was never stored, which doesn't
    // matter because the locked library stops the removal first.
    tab->remove({"Gone", "gone.example", std::nullopt, std::nullopt, {}});
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_EQ(tab->problem()->text(), QStringLiteral("The library is locked."));
    EXPECT_FALSE(tab->problem()->isHidden());
    EXPECT_EQ(changed, 2);
    // The shared tasks outlive this test, so the library is handed back to them open.
    AppTasks::shared().openLibrary(store);
}

} // namespace
} // namespace qor
