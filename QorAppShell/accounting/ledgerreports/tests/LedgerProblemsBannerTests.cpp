/*
 * Tests the warning that posted journal entries no longer match the history log, first as plain
 * text built from a list of ids, then as a widget over an opened library. The widget tests post
 * entries through the store, go behind it with raw SQL, and then let the banner compare the two. A
 * check's result arrives through a signal, so a test has to wait for it before reading the banner.
 * Data changed after the banner exists is noticed through an emitted library change, which is why
 * later steps pair the SQL with that signal.
 */
#include "appcore/LibraryChanges.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "controls/Banner.h"
#include "accounting/ledgerreports/LedgerProblemsBanner.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "guitesting/OpenedLibraryTest.h"

#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Counts up from the first id, so ids(1, 11) gives 1 to 11, one more than the text will name; a
// count of zero gives an empty list.
std::vector<std::int64_t> ids(std::int64_t from, std::int64_t count) {
    std::vector<std::int64_t> listed;
    for (std::int64_t id = from; id < from + count; ++id) listed.push_back(id);
    return listed;
}

TEST(LedgerProblemsBannerText, NamesTenEntriesAtMostAndAdvisesForTheMode) {
    const QString middle = QStringLiteral(
        " don't match what the history log recorded when they posted, so reports that include them may be wrong. ");
    const QString advanced =
        QStringLiteral("Check them against their documents on Journal Entries, and reverse any that are wrong.");
    const QString simple =
        QStringLiteral("Switch on Advanced to check them against their documents on Journal Entries.");
    // Ten and eleven ids stand on either side of the limit: the tenth ends the list plainly, the
    // eleventh is replaced by an ellipsis set directly after #10. 9007199254740993 is 2^53 + 1,
    // which a double can't hold, so an id that passed through one would print as ...992.
    const struct {
        std::vector<std::int64_t> problems;
        bool simple;
        QString expected;
    } cases[] = {
        {{12, 40}, false, QStringLiteral("Entries #12, #40") + middle + advanced},
        {{7}, true, QStringLiteral("Entries #7") + middle + simple},
        {ids(1, 10), false, QStringLiteral("Entries #1, #2, #3, #4, #5, #6, #7, #8, #9, #10") + middle + advanced},
        {ids(1, 11), false,
         QStringLiteral("Entries #1, #2, #3, #4, #5, #6, #7, #8, #9, #10\u2026") + middle + advanced},
        {{9007199254740993, -1}, true, QStringLiteral("Entries #9007199254740993, #-1") + middle + simple},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LedgerProblemsBanner::detailText(c.problems, c.simple), c.expected) << c.problems.size();
}

class LedgerProblemsBannerTest : public test::OpenedLibraryTest {
protected:
    // The base opens the library first, since the chart read on the next line comes from its
    // store.
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        for (const LedgerAccount& account : store->chart().accounts()) byCode[account.code] = account.id;
        // The setting sits in a shared object that outlives a single test, and one test below
        // switches it on, so each test starts by putting it back to the advanced mode.
        AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
        host = std::make_unique<QWidget>();
        new QVBoxLayout(host.get());
    }
    // The failure test closes the library itself; the base teardown runs only while there is still
    // one to close.
    void TearDown() override {
        if (AppTasks::shared().hasLibrary()) OpenedLibraryTest::TearDown();
    }

    // The debit goes in first and the credit second. changeAmount relies on that order when it
    // addresses the lines as ord 0 and ord 1.
    std::int64_t post(const std::string& date, std::int64_t cents) {
        return store->journal().postEntry(date, "Rent \u00e9t\u00e9",
                                          {{byCode.at("6110"), cents, 0}, {byCode.at("1000"), 0, cents}});
    }

    // What someone with the library's key could do: drop the guard and rewrite a posted amount.
    void changeAmount(std::int64_t entry, std::int64_t cents) {
        store->database().withConnection([&](const SQLConnection& c) {
            // The trigger has to go before the updates can get through. Nothing here puts it back
            // and the statement has no IF EXISTS, so this helper works once per library.
            c.execute("DROP TRIGGER journal_lines_no_update");
            // Both sides get the same new amount, so the entry still balances and only the
            // comparison with the history log can give it away.
            c.execute("UPDATE journal_lines SET debit = ?2 WHERE entry_id = ?1 AND ord = 0", {entry, cents});
            c.execute("UPDATE journal_lines SET credit = ?2 WHERE entry_id = ?1 AND ord = 1", {entry, cents});
        });
    }

    // The host owns the banner through Qt's parent link, so the returned pointer is good for as
    // long as the fixture lives. The host is shown because isVisible() is false for a child of a
    // hidden window.
    LedgerProblemsBanner* makeBanner() {
        auto* banner = new LedgerProblemsBanner(host.get());
        host->layout()->addWidget(banner);
        host->show();
        return banner;
    }

    // The spy is made after the check was set off, which works because the result comes in through
    // the event loop that wait() runs. A failed ASSERT leaves only this helper, not the calling
    // test.
    static void waitChecked(LedgerProblemsBanner* banner) {
        QSignalSpy checked(banner, &LedgerProblemsBanner::checked);
        ASSERT_TRUE(checked.wait(60000));
    }

    // Needs a banner with content: banner() is null when there is nothing to report, so callers
    // assert on it or expect a problem first.
    static QString detail(LedgerProblemsBanner* banner) {
        return banner->banner()->findChild<QLabel*>(QStringLiteral("bannerDetail"))->text();
    }

    std::map<std::string, std::int64_t> byCode;
    // Destroyed with the fixture, after TearDown, so the banner is still alive while the library
    // closes.
    std::unique_ptr<QWidget> host;
};

TEST_F(LedgerProblemsBannerTest, AllWellShowsNothing) {
    post("2026-03-01", 150000);
    LedgerProblemsBanner* banner = makeBanner();
    waitChecked(banner);
    EXPECT_TRUE(banner->problems().empty());
    EXPECT_FALSE(banner->failed());
    EXPECT_EQ(banner->banner(), nullptr);
    EXPECT_FALSE(banner->isVisible());
}

// The entry dated March 9 is posted first yet expected last, behind 77 dated March 1, so the order
// comes from the dates and not from the order of posting. The entries of March 2 and 5 are
// untouched and must stay out.
TEST_F(LedgerProblemsBannerTest, AChangedAmountAndAnUnrecordedEntryAreNamedInJournalOrder) {
    const std::int64_t later = post("2026-03-09", 150000);
    const std::int64_t earlier = post("2026-03-02", 2500);
    post("2026-03-05", 900);
    changeAmount(later, 1);
    // An entry written straight into the journal has no digest in the history log.
    store->database().withConnection([&](const SQLConnection& c) {
        // The id is given outright so the expectations can name it, and the two lines balance at 5
        // cents, leaving the absent digest as the only thing wrong.
        c.execute("INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (77, '2026-03-01', 'Side door', 0)");
        c.execute("INSERT INTO journal_lines VALUES (77, 0, ?1, 5, 0), (77, 1, ?2, 0, 5)",
                  {byCode.at("6110"), byCode.at("1000")});
    });
    LedgerProblemsBanner* banner = makeBanner();
    waitChecked(banner);
    EXPECT_EQ(banner->problems(), (std::vector<std::int64_t>{77, later}));
    ASSERT_NE(banner->banner(), nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->banner()->findChild<QLabel*>(QStringLiteral("bannerTitle"))->text(),
              QStringLiteral("Some journal entries have changed since they were recorded"));
    // Ending the match at " don't" also proves that no third id follows.
    EXPECT_TRUE(detail(banner).startsWith(QStringLiteral("Entries #77, #") + QString::number(later) + " don't"));
    auto* link = banner->findChild<LedgerTabLink*>(QStringLiteral("ledgerProblems.journal"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Journal Entries"));
    EXPECT_FALSE(link->isEnabled()); // outside the accounting area there is no tab to switch
    EXPECT_NE(earlier, later);

    // The simple mode takes the button away and changes the advice at once, without a new check.
    QSignalSpy checked(banner, &LedgerProblemsBanner::checked);
    // The test runs no event loop between this change and the expectations, so the link must
    // already have left the banner's children and the text must already be rewritten.
    AppSettings::shared().setValue(SettingKeys::accountingSimple, true);
    EXPECT_EQ(checked.count(), 0);
    EXPECT_EQ(banner->findChild<LedgerTabLink*>(), nullptr);
    EXPECT_TRUE(detail(banner).endsWith(
        QStringLiteral("Switch on Advanced to check them against their documents on Journal Entries.")));
}

TEST_F(LedgerProblemsBannerTest, ElevenChangedEntriesNameTheFirstTenThenAnEllipsis) {
    std::vector<std::int64_t> posted;
    for (int day = 1; day <= 11; ++day)
        posted.push_back(post("2026-04-" + QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')).toStdString(), 100));
    // Dated past the cutoff in the update below, so this twelfth entry stays as posted and must
    // not be listed.
    post("2026-04-20", 100);
    store->database().withConnection([](const SQLConnection& c) {
        c.execute("DROP TRIGGER journal_lines_no_update");
        c.execute("UPDATE journal_lines SET debit = debit + (debit > 0), credit = credit + (credit > 0)\n"
                  "WHERE entry_id IN (SELECT id FROM journal_entries WHERE date < '2026-04-12')");
    });
    LedgerProblemsBanner* banner = makeBanner();
    waitChecked(banner);
    // All eleven are kept in problems(); only the text stops at ten.
    EXPECT_EQ(banner->problems(), posted);
    QStringList named;
    for (std::size_t i = 0; i < 10; ++i) named << QStringLiteral("#") + QString::number(posted[i]);
    EXPECT_TRUE(detail(banner).startsWith(QStringLiteral("Entries ") + named.join(QStringLiteral(", ")) +
                                          QStringLiteral("\u2026 don't match")))
        << detail(banner).toStdString();
}

TEST_F(LedgerProblemsBannerTest, AFailedCheckSaysSoUntilALaterCheckSucceeds) {
    const std::int64_t entry = post("2026-03-01", 150000);
    LedgerProblemsBanner* banner = makeBanner();
    waitChecked(banner);
    ASSERT_EQ(banner->banner(), nullptr);

    auto execute = [&](const char* sql) {
        store->database().withConnection([&](const SQLConnection& c) { c.execute(sql); });
    };
    // With the table gone under its usual name the check can't read the lines, which makes it fail
    // without closing the library.
    execute("ALTER TABLE journal_lines RENAME TO journal_lines_away");
    emit LibraryChanges::shared().changed(ledgerChanges);
    waitChecked(banner);
    EXPECT_TRUE(banner->failed());
    ASSERT_NE(banner->banner(), nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->banner()->findChild<QLabel*>(QStringLiteral("bannerTitle"))->text(),
              QStringLiteral("Couldn't check the journal against the history log"));
    EXPECT_EQ(detail(banner), QStringLiteral("Reports may include entries changed after they were posted."));
    EXPECT_EQ(banner->findChild<LedgerTabLink*>(), nullptr);

    // The name has to be back before changeAmount, which updates journal_lines by that name. The
    // trigger stays with the table through both renames, so it is still there to be dropped.
    execute("ALTER TABLE journal_lines_away RENAME TO journal_lines");
    changeAmount(entry, 149999);
    emit LibraryChanges::shared().changed(ledgerChanges);
    waitChecked(banner);
    EXPECT_FALSE(banner->failed());
    EXPECT_EQ(banner->problems(), std::vector<std::int64_t>{entry});
    EXPECT_TRUE(detail(banner).startsWith(QStringLiteral("Entries #") + QString::number(entry) + " don't"));

    // A locked library fails the check too; the entries last found stay known behind the failure.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    // From here on there is no library, which is the case TearDown looks out for.
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    emit LibraryChanges::shared().changed(ledgerChanges);
    waitChecked(banner);
    EXPECT_TRUE(banner->failed());
    EXPECT_EQ(banner->problems(), std::vector<std::int64_t>{entry});
    EXPECT_EQ(detail(banner), QStringLiteral("Reports may include entries changed after they were posted."));
}

} // namespace
} // namespace qor
