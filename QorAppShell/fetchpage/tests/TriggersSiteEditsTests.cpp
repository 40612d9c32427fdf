// Site removal, "Remove from List" with its undo, and the add-site card, over a real library on the
// task layer.

#include "fetchpage/TriggersCreateCard.h"
#include "fetchpage/TriggersListEdits.h"
#include "fetchpage/TriggersSiteRemoval.h"

#include "appcore/Undo.h"
#include "appcore/UserMessage.h"
#include "appearance/Announce.h"
#include "browser/SiteProfiles.h"
#include "guitesting/OpenedLibraryTest.h"
#include "webagent/AgentSiteRules.h"

#include <store/ImportStore.h>
#include <store/custody/CustodyStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>

#include <cstdlib>
#include <filesystem>

namespace qor {
namespace {

// Tests here work through AppTasks::shared(), one object for the whole process, so a test that
// closes the library opens it again with the same store before it ends.
class TriggersSiteEditsTest : public test::OpenedLibraryTest {
protected:
    // The variable holds for the whole process, so each test points it anew at its own temporary
    // folder, and this has to happen before a profile is created.
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        // Browser profiles go beside the library folder: keep them in a folder of the test's own.
        ASSERT_TRUE(data.isValid());
        ::setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
    }

    TriggerSiteStore& triggers() { return store->triggers(); }
    RecipeStore& recipes() { return store->recipes(); }

    // Counts over the library's whole custody log, so the numbers expected below are running
    // totals: the same total after a removal means it wrote no event.
    std::int64_t siteRemovedEvents() {
        std::int64_t count = 0;
        for (const auto& event : store->custody().custodyTypes()) count += event.first == "site_removed" ? 1 : 0;
        return count;
    }

    // Builds the path by hand, from the host's id in capitals without braces, because the tests
    // use SiteProfiles::folder to create profiles and a check must not create what it looks for.
    static bool hasProfile(const std::string& host) {
        return std::filesystem::exists(SiteProfiles::root() /
                                       siteDataStoreID(host).toString(QUuid::WithoutBraces).toUpper().toStdString());
    }

    static AgentRecipe recipe(const std::string& host, std::vector<std::string> hosts = {}) {
        AgentRecipe made;
        made.host = host;
        made.start = "https://" + host + "/";
        made.steps = {{"#statements", "a", "Kontoauszüge"}};
        made.hosts = std::move(hosts);
        return made;
    }

    // Turns the removal's callback into a plain return value: null for success, else the error.
    // The callback writes to locals, so the method waits for it, up to 30 seconds, before they go
    // out of scope.
    std::exception_ptr removeRow(const TriggersSiteRow& row) {
        QObject owner;
        bool finished = false;
        std::exception_ptr failure;
        TriggersSiteRemoval::remove(&owner, AppTasks::shared(), row, [&](std::exception_ptr error) {
            // Stored before the flag, which ends the wait.
            failure = error;
            finished = true;
        });
        EXPECT_TRUE(test::waitFor([&] { return finished; }, 30000));
        return failure;
    }

    QTemporaryDir data;
};

// The removed row belongs to online.bank.example, which is neither approved nor has a recipe; the
// rest is reached through the domain bank.example it shares. The shop.example entries are there to
// show that another domain is left alone.
TEST_F(TriggersSiteEditsTest, RemovalWithdrawsTheDomainAndForgetsItsSignIns) {
    const std::int64_t bank = triggers().addTriggerSite(TriggerSite::Source::manual, "Bank", "",
                                                        "https://online.bank.example/in", std::nullopt, std::nullopt);
    const std::int64_t other = triggers().addTriggerSite(TriggerSite::Source::schedule, "Bank cards", "",
                                                         "https://cards.bank.example/", 3, std::nullopt);
    // Two of these three hosts lie in the domain, which gives the two site_removed events expected
    // below, one for each approval withdrawn.
    recipes().approveHosts({"www.bank.example", "login.bank.example", "shop.example"});
    recipes().saveRecipe(recipe("www.bank.example"));
    recipes().saveRecipe(recipe("bank.example")); // the bare twin of an approved www. host
    // files.bank.example is named only in this recipe's further hosts. The recipe outlives the
    // removal, yet the profile of that host is forgotten with the others.
    recipes().saveRecipe(recipe("statements.bank.example", {"files.bank.example"})); // never approved
    recipes().saveRecipe(recipe("shop.example"));
    for (const char* host :
         {"online.bank.example", "cards.bank.example", "files.bank.example", "bank.example", "shop.example"})
        SiteProfiles::folder(siteDataStoreID(host));

    const auto rows =
        TriggersSiteRows::makeRows(triggers().triggerSites(), recipes().fetchHosts(), recipes().fetchRecipes());
    // The checks after the removal hold for the online.bank.example site alone, so the test stops
    // if another row comes first.
    ASSERT_EQ(rows.front().site->id, bank);
    ASSERT_EQ(removeRow(rows.front()), nullptr);

    // Only the row's site leaves the list; every approved host of the domain goes, with its recipes.
    std::vector<std::int64_t> left;
    for (const TriggerSite& site : triggers().triggerSites()) left.push_back(site.id);
    EXPECT_EQ(left, (std::vector<std::int64_t>{other}));
    EXPECT_EQ(recipes().fetchHosts(), (std::vector<std::string>{"shop.example"}));
    std::set<std::string> kept;
    for (const AgentRecipe& saved : recipes().fetchRecipes()) kept.insert(saved.host);
    EXPECT_EQ(kept, (std::set<std::string>{"statements.bank.example", "shop.example"}));
    EXPECT_EQ(siteRemovedEvents(), 2);
    // Every host of the domain is forgotten, the other site's too; other domains keep theirs.
    for (const char* host : {"online.bank.example", "cards.bank.example", "files.bank.example", "bank.example"})
        EXPECT_FALSE(hasProfile(host)) << host;
    EXPECT_TRUE(hasProfile("shop.example"));

    // The other site keeps only the domain's recipe that was never approved; removing a domain with
    // nothing approved writes no event.
    const auto after =
        TriggersSiteRows::makeRows(triggers().triggerSites(), recipes().fetchHosts(), recipes().fetchRecipes());
    // What is left is the Bank cards site and the approved host shop.example. The first row's one
    // step comes from the statements.bank.example recipe.
    ASSERT_EQ(after.size(), 2U);
    EXPECT_EQ(after[0].steps, 1);
    ASSERT_EQ(removeRow(after[0]), nullptr);
    EXPECT_EQ(siteRemovedEvents(), 2);
}

TEST_F(TriggersSiteEditsTest, HostRowRemovalDismissesNoSiteAndLockedLibraryFails) {
    const std::int64_t site = triggers().addTriggerSite(TriggerSite::Source::email, "Power bill", "",
                                                        "https://power.example/bill", std::nullopt, std::nullopt);
    recipes().approveHosts({"power.example", "www.power.example"});
    SiteProfiles::folder(siteDataStoreID("power.example"));
    const auto rows = TriggersSiteRows::makeRows(triggers().triggerSites(), recipes().fetchHosts(), {});
    ASSERT_EQ(rows.size(), 1U);
    ASSERT_EQ(removeRow(rows[0]), nullptr);
    ASSERT_EQ(triggers().triggerSites().size(), 1U);
    EXPECT_EQ(triggers().triggerSites()[0].id, site);
    EXPECT_TRUE(recipes().fetchHosts().empty());
    // One row, but two approvals withdrawn, hence two events.
    EXPECT_EQ(siteRemovedEvents(), 2);
    EXPECT_FALSE(hasProfile("power.example"));

    recipes().approveHosts({"bank.example"});
    // This profile gives the failing removal something to lose: that it survives shows the store
    // part comes before the profiles are touched.
    SiteProfiles::folder(siteDataStoreID("bank.example"));
    // The spy has to exist before the library is closed, or the signal could be missed; closing
    // ends later, while wait runs the event loop.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(30000));
    const std::exception_ptr failure = removeRow({"bank.example", "bank.example", std::nullopt, std::nullopt, {}});
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(userMessage(failure), QStringLiteral("The library is locked."));
    EXPECT_TRUE(hasProfile("bank.example")); // a failed store part forgets nothing
    AppTasks::shared().openLibrary(store);
}

class EditsPage : public QWidget {
public:
    EditsPage() {
        // The stack is a child of the page and isn't handed to TriggersListEdits, which gets the
        // page alone; the tests still expect its steps here.
        stack = new QUndoStack(this);
        edits = new TriggersListEdits(AppTasks::shared(), this,
                                      {[this] { ++reloads; }, [this](const QString& text) { problem = text; },
                                       [this](const std::optional<TriggerSite>& site) { undoable = site; }});
    }
    QUndoStack* stack;
    TriggersListEdits* edits;
    int reloads = 0;
    QString problem;
    // Holds the site while its removal can be undone and is empty again after the undo, so tests
    // can wait on it.
    std::optional<TriggerSite> undoable;
};

TEST_F(TriggersSiteEditsTest, RemoveFromListUndoesOnTheWindowStack) {
    const std::int64_t id = triggers().addTriggerSite(TriggerSite::Source::email, "Strom", "",
                                                      "https://strom.example/rechnung", std::nullopt, std::nullopt);
    const TriggerSite site = triggers().triggerSites().at(0);
    EditsPage page;
    page.edits->removeSite(site);
    ASSERT_TRUE(test::waitFor([&] { return page.undoable.has_value(); }, 30000));
    EXPECT_TRUE(triggers().triggerSites().empty());
    EXPECT_EQ(page.stack->undoText(), QStringLiteral("Remove from List"));
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Took “strom.example” off the list. Undo is available."));

    // The banner's Undo goes through the stack while the removal is its newest step...
    page.edits->undoRemoval(site);
    ASSERT_TRUE(test::waitFor([&] { return !page.undoable.has_value(); }, 30000));
    ASSERT_EQ(triggers().triggerSites().size(), 1U);
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Put “strom.example” back."));
    // Redo takes the site off again through the task layer, so its effect has to be waited for.
    page.stack->redo();
    ASSERT_TRUE(test::waitFor([&] { return triggers().triggerSites().empty(); }, 30000));

    // ...and puts the site back itself once another page's step is on top, which stays.
    bool otherUndone = false;
    // With this step on top, a plain undo of the stack would run it and set otherUndone, which is
    // how the test would notice.
    UndoStep::registerStep(
        QStringLiteral("Rename Notebook"), [&] { otherUndone = true; }, [] {}, page.stack);
    page.edits->undoRemoval(site);
    ASSERT_TRUE(test::waitFor([&] { return triggers().triggerSites().size() == 1; }, 30000));
    EXPECT_EQ(triggers().triggerSites()[0].id, id);
    EXPECT_FALSE(otherUndone);
    // Four writes: the removal, the undo, the redo and the direct return.
    EXPECT_TRUE(test::waitFor([&] { return page.reloads >= 4; }, 30000)); // every write reads the list again
}

TEST_F(TriggersSiteEditsTest, FailedRemovalRegistersNoUndo) {
    TriggerSite site;
    site.id = 41;
    site.title = "Gone";
    EditsPage page;
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(30000));
    // A failed removal leaves undoable empty, so the next reload is the sign that it has ended;
    // the earlier count tells that reload from any before it.
    const int before = page.reloads;
    page.edits->removeSite(site);
    ASSERT_TRUE(test::waitFor([&] { return page.reloads > before; }, 30000));
    EXPECT_EQ(page.problem, QStringLiteral("The library is locked."));
    EXPECT_EQ(page.stack->count(), 0);
    EXPECT_FALSE(page.undoable.has_value());
    AppTasks::shared().openLibrary(store);
}

TEST_F(TriggersSiteEditsTest, CardStoresTheSiteAndKeepsTypingOnFailure) {
    QString draft = QStringLiteral("Sparkasse");
    int created = 0;
    // The card doesn't own the draft name: it reports changes through the first callback, which is
    // why draft is empty after a successful add.
    TriggersCreateCard card(
        AppTasks::shared(), draft, [&](const QString& name) { draft = name; }, [&] { ++created; }, [] {});
    card.show();
    EXPECT_EQ(card.focusWidget(), card.addressField()); // a suggested name starts in the address
    EXPECT_FALSE(card.addButton()->isEnabled());
    EXPECT_FALSE(card.dayRow()->isEnabled());
    // The address is tidied before it is stored: http becomes https and the host is lowered, while
    // the path /login stays.
    QTest::keyClicks(card.addressField(), QStringLiteral("http://Sparkasse.Example/login"));
    // Choosing a monthly repeat opens the day field and makes the stored site a scheduled one with
    // day 28.
    card.repeatField()->setCurrentText(TriggersCreateCard::everyMonth);
    EXPECT_TRUE(card.dayRow()->isEnabled());
    card.dayField()->setValue(28);
    QTest::keyClick(card.addressField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return created == 1; }, 30000));
    const auto sites = triggers().triggerSites();
    ASSERT_EQ(sites.size(), 1U);
    EXPECT_EQ(sites[0].source, TriggerSite::Source::schedule);
    EXPECT_EQ(sites[0].title, "Sparkasse");
    EXPECT_EQ(sites[0].url, "https://sparkasse.example/login");
    EXPECT_EQ(sites[0].day, 28);
    EXPECT_TRUE(draft.isEmpty());
    EXPECT_TRUE(card.addressField()->text().isEmpty());
    EXPECT_EQ(card.repeatField()->currentText(), TriggersCreateCard::everyMonth); // repeat and day stay
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Added Sparkasse."));

    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(30000));
    // The first add emptied both fields, so these keys give the whole text. After the failure the
    // same text must still be there, ready for another try.
    QTest::keyClicks(card.nameField(), QStringLiteral("Card"));
    QTest::keyClicks(card.addressField(), QStringLiteral("card.example"));
    card.addButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return card.errorLabel()->isVisibleTo(&card); }, 30000));
    EXPECT_EQ(card.errorLabel()->text(), QStringLiteral("The library is locked."));
    EXPECT_EQ(card.nameField()->text(), QStringLiteral("Card"));
    EXPECT_EQ(card.addressField()->text(), QStringLiteral("card.example"));
    EXPECT_EQ(created, 1);
    AppTasks::shared().openLibrary(store);
}

} // namespace
} // namespace qor
