// The reconciliation and fixed asset pages as a person sees them, saved as pictures into the folder
// QOR_SHOTS names: light, dark and a narrow window.

#include "accounting/reconcile/FixedAssetDialog.h"
#include "accounting/reconcile/CheckOffTable.h"
#include "accounting/reconcile/FixedAssetsPage.h"
#include "guitesting/ReconcileTestSupport.h"
#include "accounting/reconcile/ReconciliationPage.h"
#include "accounting/reconcile/ReconciliationSession.h"
#include "guitesting/PageScreens.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "accounting/reconcile/ReconciliationSetup.h"

#include <store/ImportStore.h>
#include <store/books/JournalStore.h>
#include <store/books/ReconciliationStore.h>
#include <store/books/FixedAssetStore.h>

#include <QApplication>
#include <QDir>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Renders the reconciliation and fixed asset pages at fixed sizes and writes pictures of them.
// Each test first fills the store with entries, statements or assets, then builds the page,
// because the page reads its data when it loads. It waits for that load and a little longer before
// it takes a picture. The fixture supplies the store, the window and the account ids by code;
// amounts passed to the store are whole cents. The assertions mostly guard the path to the next
// picture, so how a page looks is left to whoever views the images.
class ReconcileScreens : public test::PageScreens<test::ReconcileTest> {
protected:
    // Runs a real event loop for the given time, so timers and queued results are still delivered,
    // which a plain sleep would hold up. settle() then handles what the last events left behind.
    static void waitABit(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        settle();
    }
    std::int64_t checking() { return byCode["1000"]; }
};

TEST_F(ReconcileScreens, WaitingPeriodsWithManualSetup) {
    addStatement("Acme M\u00E4rz.pdf", "bank_statement", "2026-03-01", "2026-03-31", 120000, 245067);
    // A card statement without a period start or beginning balance, so the waiting list is also
    // drawn with gaps; its ending balance is negative, -304.50.
    addStatement("Harbor Card April.pdf", "card_statement", std::nullopt, "2026-04-30", std::nullopt, -30450,
                 "Harbor Card");
    auto* page = show(new ReconciliationPage([](std::int64_t) {}), {1280, 900});
    ASSERT_TRUE(waitForLoad(page));
    page->findChildren<QPushButton*>(QStringLiteral("reconcile.reconcile")).front()->click();
    waitABit(400);
    shootThree(window.get(), QStringLiteral("reconcile-waiting"));
    // The same page is narrowed rather than built again, so the set-up opened by the click above
    // stays in these pictures.
    window->resize(848, 900);
    shoot(window.get(), QStringLiteral("reconcile-waiting-848"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(window.get(), QStringLiteral("reconcile-waiting-848-dark"));
}

TEST_F(ReconcileScreens, CheckOffWithADifferenceAndUnpostedLines) {
    store->journal().postEntry("2026-03-02", "Salary March", {{checking(), 300000, 0}, {byCode["4000"], 0, 300000}});
    store->journal().postEntry("2026-03-05", "Rent", {{byCode["6110"], 120000, 0}, {checking(), 0, 120000}});
    store->journal().postEntry("2026-03-09", "Caf\u00E9 Kranzler", {{byCode["6110"], 1290, 0}, {checking(), 0, 1290}});
    // The fee goes straight into the imported bank lines with no journal entry behind it, which is
    // what makes it an unposted line inside the March period.
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                  "VALUES (?1, '2026-03-20', 'Unposted fee', -500, 0, 0)",
                  {checking()});
    });
    // The ending balance is the sum of the three entries: 300000 - 120000 - 1290 = 178710. Ticking
    // one line alone cannot reach it, whichever comes first, so the session shows a difference.
    const std::int64_t id = store->reconciling().startReconciliation(checking(), "2026-03-01", "2026-03-31", 0, 178710);
    const auto lines = store->reconciling().reconcileLines(id);
    store->reconciling().setCleared(true, lines[0].entryID, lines[0].ord, id);
    auto* page = show(new ReconciliationPage([](std::int64_t) {}), {1280, 900});
    ASSERT_TRUE(waitForLoad(page));
    waitABit(400);
    shootThree(window.get(), QStringLiteral("reconcile-session"));
}

// A first reconciliation as an owner makes it, light and dark: the statement's period filled in
// from Reconcile, the session after Start with the history before the period as its beginning
// balance, every line ticked, and the page after Finish.
TEST_F(ReconcileScreens, AReconciliationFromSetUpToFinished) {
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        const QString look = appearance == AppAppearance::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // Both passes share one store, and the light pass leaves its account reconciled through
        // March. The dark pass therefore needs an account of its own, or its start for the same
        // period would be refused.
        const std::int64_t account = byCode[appearance == AppAppearance::dark ? "1010" : "1000"];
        store->journal().postEntry("2026-02-10", "Salary February",
                                   {{account, 1958037, 0}, {byCode["4000"], 0, 1958037}});
        store->journal().postEntry("2026-03-02", "Salary March", {{account, 300000, 0}, {byCode["4000"], 0, 300000}});
        store->journal().postEntry("2026-03-05", "Rent M\u00E4rz", {{byCode["6110"], 120000, 0}, {account, 0, 120000}});
        store->journal().postEntry("2026-03-09", "Caf\u00E9 Kranzler", {{byCode["6110"], 1290, 0}, {account, 0, 1290}});
        AppAppearances::apply(appearance);
        auto* page = show(new ReconciliationPage([](std::int64_t) {}), {1280, 900});
        ASSERT_TRUE(waitForLoad(page));
        page->setManualOpen(true);
        ReconciliationSetup* setup = page->setup();
        ASSERT_TRUE(setup);
        emit setup->accountSelect()->selected(QString::number(account));
        setup->findChild<PayablesDateField*>(QStringLiteral("reconcile.statementDate"))
            ->field()
            ->setDate(QDate(2026, 3, 31));
        setup->beginningField()->setText(QStringLiteral("19,580.37"));
        // QLineEdit sends textEdited only for typing, not for setText, so the test sends it by
        // hand for the form to take the value.
        emit setup->beginningField()->textEdited(setup->beginningField()->text());
        // 19,580.37 + 3,000.00 - 1,200.00 - 12.90 = 21,367.47, so ticking all of March leaves no
        // difference and the reconciliation can finish.
        setup->endingField()->setText(QStringLiteral("21,367.47"));
        emit setup->endingField()->textEdited(setup->endingField()->text());
        waitABit(300);
        shoot(window.get(), QStringLiteral("reconcile-flow-1-setup") + look);
        setup->start();
        ASSERT_TRUE(waitForLoad(page));
        ASSERT_TRUE(page->session());
        // The lines are read apart from the page's own load. The wait is only for an empty table,
        // since a signal sent earlier would not come again and the wait would time out.
        if (page->session()->table()->lines().empty()) {
            QSignalSpy lines(page->session(), &ReconciliationSession::linesRead);
            ASSERT_TRUE(lines.wait(30000)) << "the lines never came";
        }
        waitABit(300);
        shoot(window.get(), QStringLiteral("reconcile-flow-2-session") + look);
        QSignalSpy ticked(page->session(), &ReconciliationSession::linesRead);
        page->session()->checkAll();
        ASSERT_TRUE(ticked.wait(30000)) << "the ticked lines never came back";
        waitABit(300);
        shoot(window.get(), QStringLiteral("reconcile-flow-3-ticked") + look);
        page->session()->finish();
        ASSERT_TRUE(waitForLoad(page));
        waitABit(300);
        ASSERT_FALSE(page->session()) << "the reconciliation did not finish";
        shoot(window.get(), QStringLiteral("reconcile-flow-4-finished") + look);
        // The window goes before the next pass, which builds a new page over the same store.
        window.reset();
        settle();
    }
}

TEST_F(ReconcileScreens, HistoryWithReopen) {
    for (int month = 1; month <= 3; ++month) {
        // The last day of the month is found by stepping a month on and a day back, so February
        // gives 2026-02-28.
        const QString end = QDate(2026, month, 1).addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        const std::int64_t id = store->reconciling().startReconciliation(
            checking(), QDate(2026, month, 1).toString(QStringLiteral("yyyy-MM-dd")).toStdString(), end.toStdString(),
            0, 0);
        store->reconciling().finishReconciliation(id);
    }
    auto* page = show(new ReconciliationPage([](std::int64_t) {}), {1280, 900});
    ASSERT_TRUE(waitForLoad(page));
    waitABit(200);
    shootThree(window.get(), QStringLiteral("reconcile-history"));
}

TEST_F(ReconcileScreens, FixedAssetsAndTheDialogAfterPosting) {
    FixedAsset asset;
    asset.name = "Cargo van";
    asset.costCents = 3'200'000;
    asset.salvageCents = 400'000;
    asset.lifeMonths = 60;
    asset.placed = "2024-04-12";
    asset.accountID = byCode["1520"];
    store->assets().saveFixedAsset(asset, checking());
    // The struct is reused, so all six fields are set again; one left out would carry over the
    // van's value.
    asset.name = "Laptop \u00DCltra 14\u2033";
    asset.costCents = 240'000;
    asset.salvageCents = 0;
    asset.lifeMonths = 30;
    asset.placed = "2025-11-03";
    asset.accountID = byCode["1500"];
    store->assets().saveFixedAsset(asset, checking());
    // The laptop is placed in service after this date, so the van is the asset with depreciation
    // to post.
    store->assets().postDepreciation("2025-06-30");
    auto* page = show(new FixedAssetsPage([](std::int64_t) {}), {1280, 900});
    ASSERT_TRUE(waitForLoad(page));
    waitABit(200);
    shootThree(window.get(), QStringLiteral("assets-page"));
    // The dialog pictures are meant to show an asset with posted depreciation, so this relies on
    // the van coming first in the list.
    page->edit(store->assets().fixedAssets().front());
    waitABit(500);
    ASSERT_NE(page->dialog(), nullptr);
    shoot(page->dialog(), QStringLiteral("asset-dialog-posted-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(page->dialog(), QStringLiteral("asset-dialog-posted-dark"));
}

} // namespace
} // namespace qor
