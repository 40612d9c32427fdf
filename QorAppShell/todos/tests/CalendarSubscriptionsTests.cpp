// The subscriptions' rules (a site that already serves a charge, the suggested address, the month
// day, the due text, the search) and the fetch sheet storing a monthly site in a real library.
#include "todos/CalendarSubscriptions.h"

#include "guitesting/OpenedLibraryTest.h"
#include "accountspage/CalendarAccountsTab.h"
#include "appcore/LibraryChanges.h"
#include "guitesting/PageScreens.h"
#include <testing/RegisterLibrary.h>
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qor::test {
namespace {

// The id equals the merchant, so two charges for one merchant share an id. Some defaults carry
// weight in the tests below: 1299 cents becomes the stored detail "$12.99 a month", and the day in
// last becomes the site's day of the month.
RecurringCharge charge(std::string merchant, std::string last = "2026-11-14", std::int64_t cents = 1299) {
    RecurringCharge made;
    // Copied before the next line moves the string away; in the other order the id would be read
    // from a moved-from string.
    made.id = merchant;
    made.merchant = std::move(merchant);
    made.cents = cents;
    made.last = std::move(last);
    made.count = 4;
    return made;
}

// The source defaults to schedule because hasSite is expected to pass over an email site, even one
// whose title and host both match.
TriggerSite site(std::string title, std::string url, TriggerSite::Source source = TriggerSite::Source::schedule) {
    TriggerSite made;
    made.title = std::move(title);
    made.url = std::move(url);
    made.source = source;
    return made;
}

TEST(CalendarSubscriptionsLogicTest, ASiteServesAChargeWhoseWordsHoldItsTitleOrHostAsARun) {
    struct Case {
        const char* name;
        std::string merchant;
        TriggerSite site;
        bool served;
    };
    // The unrelated hosts leave the title to decide, and the title "Films" leaves the host to
    // decide. STREAMCO.COM counts as one dotted word, so the title "Streamco" misses it while the
    // host streamco.com hits. A host's label can also match alone, as streamco does in "Streamco
    // Premium", but not when it is as short as "tv" or made of digits like 1234.
    const std::vector<Case> cases{
        {"a title in the words", "GYM PLUS #4K2 Monthly", site("Gym Plus", "https://unrelated.example"), true},
        {"the words out of order", "GYM PLUS #4K2 Monthly", site("Plus Gym", "https://unrelated.example"), false},
        {"a mail intake's site never counts", "GYM PLUS #4K2 Monthly",
         site("Gym Plus", "https://gymplus.com", TriggerSite::Source::email), false},
        {"the host's last two labels", "STREAMCO.COM 12/03", site("Films", "https://streamco.com/bills"), true},
        {"a subdomain of that host", "STREAMCO.COM 12/03", site("Films", "https://my.streamco.com"), true},
        {"a title that is not the dotted word", "STREAMCO.COM 12/03", site("Streamco", "https://x.example"), false},
        {"the label before the last", "Streamco Premium", site("Films", "https://www.streamco.com"), true},
        {"a short label does not count alone", "TV Premium", site("Films", "https://tv.com"), false},
        {"a host of digits", "Hosting 1234", site("", "https://1234.net"), false},
        {"an address that does not read", "Gym Plus", site("", "not a web address"), false},
    };
    // Each site is tried alone, so a row cannot pass because of another row's site.
    for (const Case& c : cases) EXPECT_EQ(hasSite(charge(c.merchant), {c.site}), c.served) << c.name;
    EXPECT_FALSE(hasSite(charge("Gym Plus"), {}));
}

TEST(CalendarSubscriptionsLogicTest, SuggestionsMonthDaysDueTextsAndTheSearch) {
    struct Suggestion {
        QString merchant;
        std::optional<QString> address;
    };
    // The address is taken from a dotted word of the merchant and returned in lower case. In the
    // third row example.c0m comes first but is passed over, and Shop.COM gives shop.com. Without
    // such a word the result is nullopt, not an empty string.
    const std::vector<Suggestion> suggestions{
        {"STREAMCO.COM 866-579", QStringLiteral("streamco.com")},
        {"Streamco Premium", std::nullopt},
        {"Shop example.c0m and Shop.COM", QStringLiteral("shop.com")},
        {"", std::nullopt},
    };
    for (const Suggestion& s : suggestions) {
        EXPECT_EQ(suggestedWebAddress(s.merchant), s.address) << s.merchant.toStdString();
    }
    // The day is read from the charge's last date. An empty or unreadable date falls back to 1, so
    // the caller still gets a day that exists in each month.
    EXPECT_EQ(monthDay(charge("A", "2026-10-31")), 31);
    EXPECT_EQ(monthDay(charge("A", "2026-10-07")), 7);
    EXPECT_EQ(monthDay(charge("A", "")), 1);
    EXPECT_EQ(monthDay(charge("A", "2026-10-x")), 1);

    // A fixed clock decides the wording. One month after 2026-11-14 is 2026-12-14, still ahead of
    // December 1, hence "Next". One month after 2026-10-14 is 2026-11-14, already past, and it is
    // reported as missed rather than rolled on to a later month.
    const QDateTime now(QDate(2026, 12, 1), QTime(12, 0));
    EXPECT_EQ(nextDueLabel(charge("A", "2026-11-14"), now), "Next " + calendarDayText("2026-12-14", now));
    EXPECT_EQ(nextDueLabel(charge("A", "2026-10-14"), now), "Was due " + calendarDayText("2026-11-14", now));

    // The search trims blanks at both ends and ignores case, accented letters included. A search
    // of blanks alone counts as no search and keeps all three charges.
    const std::vector<RecurringCharge> charges{charge("Streamco Premium"), charge("Gym Plus"), charge("Crème Café")};
    EXPECT_EQ(searchedCharges(charges, "  \t").size(), 3u);
    ASSERT_EQ(searchedCharges(charges, " gym ").size(), 1u);
    EXPECT_EQ(searchedCharges(charges, "CRÈME").front().merchant, "Crème Café");
    EXPECT_TRUE(searchedCharges(charges, "bank").empty());
}

// The cached currency code is static state that outlives a test, so it is set after the base has
// opened the library and cleared again before the base takes it down.
class CalendarFetchSheetTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        // The stored detail is compared with a dollar text, which must not depend on the machine's
        // own currency.
        HomeCurrency::setCachedCode(std::string("USD"));
    }
    void TearDown() override {
        HomeCurrency::setCachedCode(std::nullopt);
        OpenedLibraryTest::TearDown();
    } // A card statement with a monthly charge and a one-off, and the accounts tab over it with the
    // subscriptions placed.
    CalendarAccountsTab* accountsWithSubscriptions(QWidget& window) {
        // Dates are counted back from the real day, so the charges stay recent whenever the test
        // runs.
        const QDate today = QDate::currentDate();
        std::vector<CardTransaction> lines;
        // Counting down puts the oldest line first: 120, 90, 60 and 30 days ago. Four equal
        // charges at even steps make the merchant recurring.
        for (int month = 4; month >= 1; --month)
            lines.push_back(cardLine("STREAMCO.COM 866-579", 1299, CardTransaction::Kind::purchase,
                                     today.addDays(-30 * month).toString(Qt::ISODate).toStdString()));
        // Bought once, so it must not be listed as a subscription; the filter test later searches
        // for it for that reason.
        lines.push_back(cardLine("Bäckerei Kranz", 450, CardTransaction::Kind::purchase,
                                 today.addDays(-3).toString(Qt::ISODate).toStdString()));
        savedCardStatement(*store, lines);
        auto* layout = new QVBoxLayout(&window);
        // Adding the tab to the window's layout gives it the window as parent. The returned
        // pointer is therefore valid only as long as the caller's window lives.
        auto* tab = new CalendarAccountsTab(AppTasks::shared(), [](std::int64_t) {});
        layout->addWidget(tab);
        placeCalendarSubscriptions(*tab, AppTasks::shared());
        window.resize(1000, 760);
        window.show();
        return tab;
    }
};

TEST_F(CalendarFetchSheetTest, TheSheetStoresAMonthlySiteOnceAndRefusesWhatIsNoAddress) {
    int added = 0;
    auto sheet = std::make_unique<CalendarFetchSheet>(AppTasks::shared(), charge("STREAMCO.COM 866-579", "2026-10-31"),
                                                      [&] { ++added; });
    // The sheet has to be shown, since a child of a hidden widget reports isVisible() as false and
    // the hint checks below would fail.
    sheet->show();
    EXPECT_EQ(sheet->nameField()->text(), "STREAMCO.COM 866-579");
    EXPECT_EQ(sheet->addressField()->text(), "streamco.com");
    sheet->nameField()->setText(QStringLiteral("Streamco"));
    sheet->addressField()->setText(QStringLiteral("stream co"));
    // A space cannot stand in a host, so the address is refused within the call itself; the hint
    // is checked without any waiting.
    sheet->add();
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_EQ(sheet->errorLabel()->text(), "Enter a web address like https://www.example.com.");
    sheet->addressField()->setText(QStringLiteral("streamco.com/billing"));
    EXPECT_FALSE(sheet->errorLabel()->isVisible()) << "an edit clears the hint";
    sheet->add();
    // Storing finishes later and reports through the callback, so the store is read only after the
    // count has gone up.
    ASSERT_TRUE(waitFor([&] { return added == 1; }, 10000));
    std::vector<TriggerSite> sites = store->triggers().triggerSites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].source, TriggerSite::Source::schedule);
    EXPECT_EQ(sites[0].title, "Streamco");
    EXPECT_EQ(sites[0].url, "https://streamco.com/billing");
    // Comes from the charge's last date, 2026-10-31.
    EXPECT_EQ(sites[0].day, 31);
    EXPECT_EQ(sites[0].detail, "$12.99 a month");
    EXPECT_TRUE(hasSite(charge("STREAMCO.COM 866-579"), sites));

    // The same address again refreshes that site.
    auto again = std::make_unique<CalendarFetchSheet>(AppTasks::shared(), charge("STREAMCO.COM 866-579", "2026-11-02"),
                                                      [&] { ++added; });
    // Typed in full this time, it equals the stored form of the first address, and that makes it
    // the same site.
    again->addressField()->setText(QStringLiteral("https://streamco.com/billing"));
    again->nameField()->setText(QStringLiteral("  Streamco films "));
    again->add();
    ASSERT_TRUE(waitFor([&] { return added == 2; }, 10000));
    sites = store->triggers().triggerSites();
    ASSERT_EQ(sites.size(), 1u);
    // The blanks around the typed name are trimmed, and the new name and day replace the old ones.
    EXPECT_EQ(sites[0].title, "Streamco films");
    EXPECT_EQ(sites[0].day, 2);
}

TEST_F(CalendarFetchSheetTest, WithNoChargesTheSectionIsAbsent) {
    CalendarSubscriptions section(AppTasks::shared());
    // The spy is attached before the section is shown, so the signal cannot be sent before anyone
    // listens.
    QSignalSpy loaded(&section, &CalendarSubscriptions::loaded);
    section.show();
    ASSERT_TRUE(loaded.wait(10000));
    // Loaded and empty is a different state from still loading; the section hides itself although
    // show() was called on it.
    EXPECT_TRUE(section.data().loaded());
    EXPECT_TRUE(section.listed().empty());
    EXPECT_FALSE(section.isVisible());
}

// The accounts tab rebuilds its list on every change; the subscriptions below it must survive each
// rebuild, follow the search and step aside while a filter is set.
TEST_F(CalendarFetchSheetTest, TheAccountsTabShowsTheSubscriptionsBelowItsAccountsAndFollowsItsFilters) {
    LibraryChanges::shared().follow(*store);
    QWidget window;
    CalendarAccountsTab* tab = accountsWithSubscriptions(window);
    auto* view = qobject_cast<CalendarSubscriptions*>(tab->below());
    ASSERT_NE(view, nullptr);
    // The raw pointer would dangle if a rebuild deleted the view. This one turns null instead,
    // which the check after the reload relies on.
    QPointer<CalendarSubscriptions> alive(view);
    ASSERT_TRUE(waitFor([&] { return tab->isLoaded() && view->data().loaded() && view->isVisible(); }, 10000));
    ASSERT_EQ(view->listed().size(), 1u);
    EXPECT_EQ(view->listed().front().merchant, "STREAMCO.COM 866-579");
    auto* list = tab->findChild<QScrollArea*>(QStringLiteral("accounts.list"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->widget()->isAncestorOf(view)) << "inside the scrolling list, below the sections";

    tab->setFilter({QStringLiteral("stream"), QStringLiteral("all"), QStringLiteral("all")});
    EXPECT_TRUE(view->isVisible());
    // The merchant is on the statement, but as a single purchase it is not among the listed
    // charges, so the section has nothing to show.
    tab->setFilter({QStringLiteral("Kranz"), QStringLiteral("all"), QStringLiteral("all")});
    EXPECT_FALSE(view->isVisible()) << "no charge holds the search";
    // The search is emptied here so that the status alone is what hides the section.
    tab->setFilter({QString(), QStringLiteral("all"), QStringLiteral("closed")});
    EXPECT_FALSE(view->isVisible()) << "a status filter hides the section";
    tab->clearFilters();
    EXPECT_TRUE(view->isVisible());

    // A change reloads the accounts and rebuilds the list; the view is carried over, not lost.
    tab->reload();
    ASSERT_TRUE(waitFor([&] { return tab->isLoaded(); }, 10000));
    // Widgets given up with deleteLater() are destroyed here. Without this step a view already
    // marked for deletion would still look alive on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(view->isVisible());
    // The list is looked up afresh, because the rebuild may have replaced the widgets found
    // earlier.
    EXPECT_TRUE(tab->findChild<QScrollArea*>(QStringLiteral("accounts.list"))->widget()->isAncestorOf(view));
    // The follower is shared by the whole process, so it lets go of this test's store before
    // TearDown runs.
    LibraryChanges::shared().stopFollowing(*store);
}

using FetchSheetScreens = PageScreens<CalendarFetchSheetTest>;

TEST_F(FetchSheetScreens, TheFetchSheet) {
    CalendarFetchSheet sheet(AppTasks::shared(), charge("STREAMCO.COM 866-579", "2026-10-31"), [] {});
    sheet.show();
    shootThree(&sheet, QStringLiteral("subscriptions-fetch-sheet"));
    sheet.addressField()->setText(QStringLiteral("stream co"));
    // The refused address stores nothing and leaves the hint on screen for the second picture.
    sheet.add();
    shoot(&sheet, QStringLiteral("subscriptions-fetch-sheet-hint"));
}

TEST_F(FetchSheetScreens, TheAccountsTabWithItsSubscriptions) {
    QWidget window;
    CalendarAccountsTab* tab = accountsWithSubscriptions(window);
    auto* view = qobject_cast<CalendarSubscriptions*>(tab->below());
    // Tab and section load separately; a picture taken before both are done could miss the
    // charges.
    ASSERT_TRUE(waitFor([&] { return tab->isLoaded() && view->data().loaded() && view->isVisible(); }, 10000));
    shootThree(&window, QStringLiteral("accounts-subscriptions"));
}

} // namespace
} // namespace qor::test
