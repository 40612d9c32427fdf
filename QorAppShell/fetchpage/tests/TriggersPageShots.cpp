// Pictures of the Fetch Statements page over a real library, saved when QOR_SHOTS names a folder.

#include "fetchpage/TriggersPage.h"

#include "fetchpage/TriggersHistoryTab.h"
#include "fetchpage/TriggersInboxRow.h"
#include "fetchpage/TriggersQueueTab.h"
#include "fetchpage/TriggersRunCard.h"
#include "fetchpage/TriggersSitesTab.h"
#include "fetchruns/TriggersRefresh.h"
#include "guitesting/OpenedLibraryTest.h"
#include "guitesting/PageScreens.h"

#include <fetching/FetchList.h>
#include <fetching/TriggersAutoLog.h>
#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QComboBox>
#include <QDateTime>
#include <QMessageBox>
#include <QUndoStack>
#include <QVBoxLayout>

#include <functional>
#include <map>

namespace qor {
namespace {

using Kind = TriggerStep::Kind;

// Each test here fills the library with fill(), builds a page in a window of its own with pageIn()
// and takes pictures as it moves through the tabs. The waits before a picture are needed, as the
// page reads the library in the background and would otherwise be caught half filled.
class TriggersPageShots : public test::PageScreens<test::OpenedLibraryTest> {
protected:
    TriggerSiteStore& triggers() { return store->triggers(); }
    RecipeStore& recipes() { return store->recipes(); }

    // Writes the steps that the automatic runner leaves behind: an opening step of kind scheduled,
    // the page it loaded, the click that failed, and a closing scheduled step whose detail is the
    // outcome. The outcome differs by caller, "Failed" or "Sign-in needed". All four carry the
    // same second, so they are added in the order in which they should be read.
    void automaticRun(std::int64_t site, const char* title, const char* outcome) {
        const std::int64_t run = triggers().startTriggerRun(site, title);
        const double at = static_cast<double>(QDateTime::currentSecsSinceEpoch());
        triggers().addTriggerStep({at, Kind::scheduled, TriggersAutoLog::openingDetail, "", {}, {}}, run);
        triggers().addTriggerStep({at, Kind::navigation, "login.volksbank.example/", "Opened", {}, {}}, run);
        triggers().addTriggerStep({at, Kind::failed, "Kontoauszüge", "The button wasn't on the page", {}, {}}, run);
        triggers().addTriggerStep({at, Kind::scheduled, outcome, "", {}, {}}, run);
    }

    // Sample data with one site for each source, email, schedule and manual, and the demo bank
    // besides. The scheduled site gets three failed runs in a row and the card site one that needs
    // a sign-in, so the lists show more than sites that are merely due. Must run before pageIn(),
    // whose page reads the library as it shows.
    void fill() {
        triggers().addTriggerSite(TriggerSite::Source::email, "Ihre Stromrechnung März", "from Stadtwerke Nord",
                                  "https://kundenportal.stadtwerke-nord.example/rechnung/2026-03", std::nullopt,
                                  std::nullopt);
        const std::int64_t paused = triggers().addTriggerSite(TriggerSite::Source::schedule, "Volksbank Girokonto", "",
                                                              "https://login.volksbank.example/", 1, 1'700'000'000);
        const std::int64_t signedOut =
            triggers().addTriggerSite(TriggerSite::Source::manual, "Visa card", "Gold",
                                      "https://cards.example/statements", std::nullopt, 1'700'000'000);
        triggers().addTriggerSite(TriggerSite::Source::manual, "Demo Bank", "", "quorrel-demo://bank/start",
                                  std::nullopt, std::nullopt);
        for (int i = 0; i < 3; ++i) automaticRun(paused, "Volksbank Girokonto", "Failed");
        automaticRun(signedOut, "Visa card", "Sign-in needed");
        // A run without a site, written after the automatic ones: a page, a click and a download,
        // 20 seconds apart, so the history also has a run that succeeded.
        const std::int64_t run = triggers().startTriggerRun(std::nullopt, "Demo Bank");
        const double at = static_cast<double>(QDateTime::currentSecsSinceEpoch());
        for (const TriggerStep& step :
             {TriggerStep{at, Kind::navigation, "bank/start", "Opened Demo Bank", {}, {}},
              TriggerStep{at + 20, Kind::action, "Statements", "Clicked “Statements”", {}, {}},
              TriggerStep{at + 40, Kind::download, "Kontoauszug_2026-03.pdf", "Sent to the library", "ab12", {}}})
            triggers().addTriggerStep(step, run);
        // The first host also has a site and a recipe; the second is approved and nothing more,
        // which gives Sites an approval that stands alone.
        recipes().approveHosts({"login.volksbank.example", "portal.insurance.example"});
        AgentRecipe recipe;
        recipe.host = "login.volksbank.example";
        recipe.start = "https://login.volksbank.example/";
        recipe.steps = {{"#konto", "a", "Konto"}, {"#auszug", "a", "Auszüge"}, {"#pdf", "button", "PDF"}};
        recipes().saveRecipe(recipe);
    }

    // The page filling a window of that size, once it has shown its data; none when it didn't.
    static TriggersPage* pageIn(QWidget& window, const TriggersPage::Inputs& inputs, QSize size) {
        // The page puts its removals on the undo stack of its window, so the stack is made before
        // the page. The window owns it.
        new QUndoStack(&window);
        auto* page = new TriggersPage(AppTasks::shared(), inputs, &window);
        auto* frame = new QVBoxLayout(&window);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(page);
        window.resize(size);
        // Connected before show(), since showing the page is what starts its first read.
        QSignalSpy shown(page, &TriggersPage::dataShown);
        window.show();
        return shown.wait(30000) ? page : nullptr;
    }

    // A confirmation in light and in dark, asked anew in each appearance and gone before the next:
    // the appearance never changes under a box that waits for its deletion.
    void shootAsking(const std::function<QMessageBox*()>& ask, const QString& name) {
        // For each appearance: apply it, ask, take the picture, cancel, and let the box be
        // deleted. For "fetch-confirm-clear" that makes "fetch-confirm-clear-light" and
        // "fetch-confirm-clear-dark".
        for (const auto& [appearance, suffix] : {std::pair{AppAppearance::light, QStringLiteral("-light")},
                                                 std::pair{AppAppearance::dark, QStringLiteral("-dark")}}) {
            AppAppearances::apply(appearance);
            QMessageBox* box = ask();
            ASSERT_NE(box, nullptr) << name.toStdString();
            shoot(box, name + suffix);
            // Rejecting is the same as Cancel: the library stays as it was, so ask() finds the
            // same site or run again for the dark picture.
            box->reject();
            // processEvents() alone doesn't carry out a deletion that was put off, so those events
            // are sent by name. Several rounds, because handling one event can post another.
            for (int i = 0; i < 3; ++i) {
                QApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        // The appearance belongs to the whole application; pictures taken after this start from
        // light again.
        AppAppearances::apply(AppAppearance::light);
    }

    // The due date counts from today, so the picture looks alike on any day: -2 is a bill two days
    // overdue, 5 one due in five days.
    CalendarEvent bill(std::int64_t id, const std::string& title, int days) {
        CalendarEvent event;
        event.id = id;
        event.title = title;
        event.cardType = "utility_bill";
        event.dueDate = QDate::currentDate().addDays(days).toString(Qt::ISODate).toStdString();
        return event;
    }
};

TEST_F(TriggersPageShots, Pages) {
    fill();
    QWidget window;
    // The automatic runner's status of the demo bank's site, as a run by itself shows it.
    std::map<std::int64_t, QString> running;
    TriggersPage::Inputs inputs;
    // Captured by reference: the map is filled further down, once the ids are known, and the page
    // then sees the new entry.
    inputs.running = [&running] { return running; };
    TriggersPage* page = pageIn(window, inputs, QSize(1100, 1500));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return page->queueTab()->entries().size() >= 3; }, 30000));

    // The demo bank's id is known only from the data that the page has read, so this can't move up
    // to where the map is made.
    for (const TriggerSite& site : page->data().sites)
        if (site.title == "Demo Bank") running[site.id] = QStringLiteral("Fetching by itself");
    // Bills due soon come from documents read into the calendar; two stand in for them here.
    const auto zone = fetchTimeZone();
    // Puts the entries straight into the tab, past the page's own read. The next read builds the
    // queue without the two bills, so the picture follows at once. The zone is held in a local
    // because the call gets only a bare pointer to it.
    page->queueTab()->setEntries(
        TriggersQueueRows::entries(page->data(), {bill(901, "Stadtwerke Nord", -2), bill(902, "Haftpflicht", 5)},
                                   running, {static_cast<double>(QDateTime::currentSecsSinceEpoch()), zone.get()}),
        true);
    shootThree(&window, QStringLiteral("fetch-queue"));

    // The first site is no scheduled one, so it goes without a question and the undo banner
    // appears. A scheduled site would open the confirmation instead.
    page->dismissSite(page->data().sites.front());
    ASSERT_TRUE(test::waitFor([&] { return !page->queueTab()->banner()->isHidden(); }, 30000));
    shootThree(&window, QStringLiteral("fetch-undo-banner"));

    shootAsking(
        [&] {
            // Dismissing a scheduled site only asks. As shootAsking() cancels, the site is still
            // there for the second round.
            for (const TriggerSite& site : page->data().sites)
                if (site.source == TriggerSite::Source::schedule) page->dismissSite(site);
            return page->confirmation();
        },
        QStringLiteral("fetch-confirm-remove"));

    page->selectTab(TriggersTab::sites);
    page->sitesTab()->setDraft(QStringLiteral("Haftpflicht"));
    ASSERT_TRUE(test::waitFor([&] { return !page->sitesTab()->rows().empty(); }, 30000));
    shootThree(&window, QStringLiteral("fetch-sites"));
    shootAsking(
        [&] {
            page->sitesTab()->askToRemove(page->sitesTab()->rows().front());
            return page->sitesTab()->confirmation();
        },
        QStringLiteral("fetch-confirm-remove-site"));

    page->selectTab(TriggersTab::history);
    const std::int64_t newest = page->data().runs.front().id;
    // Opened up, the card shows the run's steps as well as its heading.
    page->historyTab()->card(newest)->setExpanded(true);
    shootThree(&window, QStringLiteral("fetch-history"));
    shootAsking(
        [&] {
            page->askToDeleteRun(page->data().runs.front());
            return page->confirmation();
        },
        QStringLiteral("fetch-confirm-delete"));
    shootAsking(
        [&] {
            page->askToClearHistory();
            return page->confirmation();
        },
        QStringLiteral("fetch-confirm-clear"));
}

// Add a Site in the page as the main window holds it at its default size (1280 by 860, less the
// sidebar and the menu bar) and in a window of 900 by 600.
TEST_F(TriggersPageShots, AddASiteAtTheDefaultSizeAndInASmallWindow) {
    fill();
    QWidget window;
    // Without inputs: the page has no automatic runner to ask, and nothing is shown as running.
    TriggersPage* page = pageIn(window, {}, QSize(1040, 830));
    ASSERT_NE(page, nullptr);
    page->selectTab(TriggersTab::sites);
    page->sitesTab()->setDraft(QStringLiteral("Haftpflicht"));
    ASSERT_TRUE(test::waitFor([&] { return !page->sitesTab()->rows().empty(); }, 30000));
    // Every month, so that the day field and its arrows are in use.
    for (auto* repeat : window.findChildren<QComboBox*>())
        if (repeat->accessibleName() == QStringLiteral("Repeat")) repeat->setCurrentIndex(1);
    shootThree(&window, QStringLiteral("fetch-add-site"));
    // Repeated every month: the day of the month is asked for.
    auto* repeat = page->sitesTab()->findChild<QComboBox*>(QStringLiteral("triggers.repeat"));
    ASSERT_NE(repeat, nullptr);
    repeat->setCurrentIndex(1);
    shootThree(&window, QStringLiteral("fetch-add-site-monthly"));
    // The page's share of a window of 900 by 600. The sidebar takes 240 of the width and the menu
    // bar 30 of the height, as in the default size: 1280 - 240 = 1040 and 860 - 30 = 830, here 900
    // - 240 = 660 and 600 - 30 = 570.
    window.resize(660, 570);
    shoot(&window, QStringLiteral("fetch-add-site-900x600"));
}

} // namespace
} // namespace qor
