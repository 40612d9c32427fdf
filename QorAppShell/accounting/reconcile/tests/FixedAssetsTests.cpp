// Fixed assets on a real library: the life texts, depreciation posted from the page, the asset
// dialog adding, locking and disposing, and removal.

#include "accounting/reconcile/FixedAssetDialog.h"
#include "appearance/AppStyle.h"
#include "accounting/reconcile/FixedAssetsPage.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "guitesting/ReconcileTestSupport.h"
#include <testing/RegisterLibrary.h>
#include "theme/Theme.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <store/books/PostingStore.h>
#include <store/books/FixedAssetStore.h>
#include <database/LibraryDatabase.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QDateEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace qor {
namespace {

// A life is shown in years when it is a whole number of them, else in months: 60 is 5 years, while
// 30 does not divide by 12 and stays in months.
TEST(AssetLifeTest, LivesReadAndShowInYearsOrMonths) {
    EXPECT_EQ(assetLifeText(60), QStringLiteral("5 yr"));
    EXPECT_EQ(assetLifeText(12), QStringLiteral("1 yr"));
    EXPECT_EQ(assetLifeText(30), QStringLiteral("30 mo"));
    EXPECT_EQ(assetLifeText(1), QStringLiteral("1 mo"));
    struct Case {
        QString years;
        std::optional<std::int64_t> months;
    };
    // The typed years are multiplied by 12 and rounded to whole months: 0.04 gives 0.48 and so 0,
    // and 0.125 gives 1.5 and so 2. Zero and negative lives come back as numbers, so a caller has
    // to judge them itself. 999999 is still read and 1e6 is not, and a decimal comma, a word, an
    // empty text, inf and nan give no value.
    const std::vector<Case> cases = {
        {"5", 60},
        {" 2.5 ", 30},
        {"0.04", 0},
        {"-1", -12},
        {"1e1", 120},
        {".5", 6},
        {"0.125", 2},
        {"1e6", std::nullopt},
        {"999999", 11999988},
        {"1,5", std::nullopt},
        {"five", std::nullopt},
        {"", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(lifeMonths(c.years), c.months) << c.years.toStdString();
}

// The cases write through the store of the base fixture and then look at a page opened on the same
// library, or act on the page and read the result back from the store.
class FixedAssetsTest : public test::ReconcileTest {
protected:
    // Saves past the dialog, so none of its field checks apply. The asset sits on account 1500,
    // and account 1000 is handed over as the one that paid.
    std::int64_t addAsset(const std::string& name, std::int64_t cost, std::int64_t life, const std::string& placed,
                          std::optional<std::string> disposed = std::nullopt, std::int64_t salvage = 0) {
        FixedAsset asset;
        asset.name = name;
        asset.costCents = cost;
        asset.salvageCents = salvage;
        asset.lifeMonths = life;
        asset.placed = placed;
        asset.accountID = byCode["1500"];
        asset.disposed = std::move(disposed);
        return store->assets().saveFixedAsset(asset, byCode["1000"]);
    }
    // Uses EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a pointer.
    FixedAssetsPage* openPage() {
        auto* page = show(new FixedAssetsPage([this](std::int64_t id) { opened.push_back(id); }), {1300, 900});
        EXPECT_TRUE(waitForLoad(page));
        settle();
        return page;
    }
    // The depreciation entries' dates and amounts, oldest first.
    std::vector<std::pair<std::string, std::int64_t>> depreciation() {
        // Reversals, reversed entries and entries noted in earlier are left out. The amount is the
        // debit of an entry's first line. The dates are written year first, so sorting them as
        // text puts them in order of time.
        std::vector<std::pair<std::string, std::int64_t>> months;
        for (const JournalEntry& entry : store->journal().journalEntries())
            if (entry.memo.rfind("Depreciation: ", 0) == 0 && !entry.reverses && !entry.reversedBy &&
                !earlier.contains(entry.id))
                months.emplace_back(entry.date, entry.lines.at(0).debit);
        std::sort(months.begin(), months.end());
        return months;
    }
    // The spy is set up before the call so that the signal cannot be missed, and the reload is
    // awaited so that the page shows the new state. A failed ASSERT here leaves this helper only;
    // the calling test goes on.
    void post(FixedAssetsPage* page, const QString& through) {
        QSignalSpy posted(page, &FixedAssetsPage::postFinished);
        page->postDepreciation(through);
        ASSERT_TRUE(posted.wait(10000));
        ASSERT_TRUE(waitForLoad(page));
    }
    // Takes the open dialog, or waits for one to open, and then waits for its loaded signal. The
    // spy sees only signals sent after it is made, so this must be called once for each dialog,
    // straight after it was asked for; a dialog that has already loaded would run into the time
    // limit.
    FixedAssetDialog* waitForDialog(FixedAssetsPage* page) {
        if (!page->dialog()) {
            QSignalSpy opened(page, &FixedAssetsPage::dialogOpened);
            EXPECT_TRUE(opened.wait(10000));
        }
        FixedAssetDialog* dialog = page->dialog();
        QSignalSpy filled(dialog, &FixedAssetDialog::loaded);
        EXPECT_TRUE(filled.wait(10000));
        return dialog;
    }
    std::vector<std::int64_t> opened;
    std::set<std::int64_t> earlier; // entries from before the case
};

// Each case posts from the page through a given day and compares the entries with the expected
// dates and amounts. The month in which the asset was placed counts in full, though it was placed
// on the 10th or the 15th.
TEST_F(FixedAssetsTest, PostDepreciationPostsEveryEndedMonth) {
    struct Case {
        const char* what;
        const char* currency;
        std::int64_t cost;
        std::int64_t life;
        std::string placed;
        std::optional<std::string> disposed;
        const char* through;
        std::vector<std::pair<std::string, std::int64_t>> months;
    };
    // 100000 over 3 months is 33333 a month, and the last takes what is left: 100000 - 66666 =
    // 33334. In JPY the monthly amount is 33300, a multiple of 100, so the last is 100000 - 66600
    // = 33400. The disposal on 20 March still brings that month's full 10000, dated on the day of
    // disposal, and nothing after it. Posting through 30 January finds no ended month.
    const std::vector<Case> cases = {
        {"a remainder in the last month",
         "USD",
         100000,
         3,
         "2025-01-10",
         std::nullopt,
         "2025-12-31",
         {{"2025-01-31", 33333}, {"2025-02-28", 33333}, {"2025-03-31", 33334}}},
        {"a leap February",
         "USD",
         36000,
         12,
         "2024-01-15",
         std::nullopt,
         "2024-02-29",
         {{"2024-01-31", 3000}, {"2024-02-29", 3000}}},
        {"the day before a month's end", "USD", 36000, 12, "2024-01-15", std::nullopt, "2024-01-30", {}},
        {"a zero-decimal home currency",
         "JPY",
         100000,
         3,
         "2025-01-10",
         std::nullopt,
         "2025-06-30",
         {{"2025-01-31", 33300}, {"2025-02-28", 33300}, {"2025-03-31", 33400}}},
        {"a disposal cutting months",
         "USD",
         120000,
         12,
         "2025-01-10",
         "2025-03-20",
         "2025-12-31",
         {{"2025-01-31", 10000}, {"2025-02-28", 10000}, {"2025-03-20", 10000}}},
    };
    for (const Case& c : cases) {
        // The cached currency is shared by the whole process, so each case sets its own and the
        // end of the test puts USD back for those that follow.
        HomeCurrency::setCachedCode(std::string(c.currency));
        // The cases share one library. The last case's asset is deleted by SQL, together with the
        // asset rows in ledger_sources, so that the next case starts without either.
        for (const FixedAsset& asset : store->assets().fixedAssets())
            store->database().withConnection([&](const SQLConnection& connection) {
                connection.execute("DELETE FROM fixed_assets WHERE id = ?1", {asset.id});
            });
        store->database().withConnection([&](const SQLConnection& connection) {
            connection.execute("DELETE FROM ledger_sources WHERE source LIKE 'asset:%'");
        });
        // Journal entries of earlier cases stay in the books. Their ids are noted before the new
        // asset is added, so that depreciation() counts this case's entries alone.
        earlier.clear();
        for (const JournalEntry& entry : store->journal().journalEntries()) earlier.insert(entry.id);
        addAsset("Laptop", c.cost, c.life, c.placed, c.disposed);
        FixedAssetsPage* page = openPage();
        post(page, QString::fromLatin1(c.through));
        EXPECT_EQ(depreciation(), c.months) << c.what;
        // Closes this case's window before the next case deletes the asset that it shows.
        window.reset();
        settle();
    }
    HomeCurrency::setCachedCode(std::string("USD"));
}

// The empty state must appear both for a library without assets and for a filter that matches
// none, and the post button stays hidden while no month is due.
TEST_F(FixedAssetsTest, TheTableShowsStatusDueMonthsAndEmptyFilters) {
    FixedAssetsPage* page = openPage();
    ASSERT_NE(page->emptyState(), nullptr);
    EXPECT_FALSE(page->postButton()->isVisible());
    page->setFilter(QStringLiteral("Disposed"));
    EXPECT_NE(page->emptyState(), nullptr);
    window.reset();

    // The camera has 12 months due, January to December 2020. The van was disposed of in March
    // 2020, so its months fall within those 12. The button therefore counts calendar months and
    // not entries, and says 12.
    addAsset("Camera", 120000, 12, "2020-01-10");
    addAsset("Van", 600000, 60, "2020-01-10", "2020-03-05");
    page = openPage();
    EXPECT_EQ(page->postButton()->text(), QStringLiteral("Post Depreciation (12 months)"));
    EXPECT_TRUE(page->postButton()->isVisible());
    // The day lies far beyond the last due month of both assets, so nothing is left to post and
    // the button goes away.
    post(page, QStringLiteral("2030-01-01"));
    EXPECT_FALSE(page->postButton()->isVisible());
    ASSERT_EQ(page->shownAssets().size(), 2u);
    // The camera has used up its 12 months. The van's life was cut short, and its status names the
    // disposal. Neither of them counts as Active, so that filter shows nothing.
    EXPECT_EQ(FixedAssetsPage::status(page->shownAssets()[0]), QStringLiteral("Fully Depreciated"));
    EXPECT_EQ(FixedAssetsPage::status(page->shownAssets()[1]), QStringLiteral("Disposed"));
    page->setFilter(QStringLiteral("Active"));
    EXPECT_TRUE(page->shownAssets().empty());
    page->setFilter(QStringLiteral("Disposed"));
    ASSERT_EQ(page->shownAssets().size(), 1u);
    EXPECT_EQ(page->table()->model()->index(0, 3).data().toString(), QStringLiteral("5 yr"));
    EXPECT_EQ(FixedAssetsPage::postButtonTitle(1), QStringLiteral("Post Depreciation (1 month)"));
    // A document id is read after "doc:" or from the number before the first bar. 0 is not taken
    // as an id, and the number after "import:" does not name a document.
    EXPECT_EQ(FixedAssetsPage::sourceDocumentID("doc:12"), 12);
    EXPECT_EQ(FixedAssetsPage::sourceDocumentID("12|2026-01-02|Shop|-5000"), 12);
    EXPECT_EQ(FixedAssetsPage::sourceDocumentID("0|2026-01-02|Shop|-5000"), std::nullopt);
    EXPECT_EQ(FixedAssetsPage::sourceDocumentID("import:12"), std::nullopt);
}

// Follows one asset through the dialog: the defaults, the messages for wrong amounts, the saved
// values with the purchase entry, and then what is still open to change after depreciation was
// posted.
TEST_F(FixedAssetsTest, TheDialogAddsAnAssetWithItsPurchaseAndLocksItOncePosted) {
    // Sets a known appearance before the colour check further down switches it.
    AppAppearances::apply(AppAppearance::light);
    FixedAssetsPage* page = openPage();
    page->newAsset();
    FixedAssetDialog* dialog = waitForDialog(page);
    // A new asset opens on account 1500 with a life of 5 years and no payer. Save stays off while
    // the name and the cost are missing.
    EXPECT_EQ(dialog->accountSelect()->selection(), QString::number(byCode["1500"]));
    EXPECT_EQ(dialog->yearsField()->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog->payerSelect()->selection(), QString());
    EXPECT_EQ(dialog->payerHelp(),
              QStringLiteral("The bank, card or loan that paid for it, so its cost reaches the books."));
    EXPECT_EQ(dialog->removeButton(), nullptr);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());

    QTest::keyClicks(dialog->nameField(), QStringLiteral("Drucker \u00DC-500"));
    // 0 is read as an amount but is too low, while -5 is not accepted as one, so the two give
    // different messages.
    QTest::keyClicks(dialog->costField(), QStringLiteral("0"));
    EXPECT_EQ(dialog->costMessage(), QStringLiteral("Enter an amount above 0"));
    dialog->costField()->setText(QStringLiteral("-5"));
    EXPECT_EQ(dialog->costMessage(), QStringLiteral("Enter an amount like 2400.00"));
    test::expectSheetsFollowEachSwitch({{"the wrong cost's mark", dialog->costField(), &Theme::destructive}});
    dialog->costField()->setText(QStringLiteral("2,400.00"));
    // The cost is right by now, so the negative salvage value alone keeps Save off. Clearing the
    // field again is enough, as a blank salvage value is allowed.
    dialog->salvageField()->setText(QStringLiteral("-1"));
    EXPECT_EQ(dialog->salvageMessage(), QStringLiteral("Enter an amount like 0 or 200.00"));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    dialog->salvageField()->clear();
    dialog->yearsField()->setText(QStringLiteral("2.5"));
    dialog->placedField()->setDate(QDate(2025, 1, 10));
    dialog->payerSelect()->setSelection(QString::number(byCode["1000"]));
    // The signal is sent by hand to act as a person's choice in the menu.
    emit dialog->payerSelect()->selected(QString::number(byCode["1000"]));
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    dialog->saveButton()->click();
    ASSERT_TRUE(waitForLoad(page));
    // 2,400.00 is stored as 240000 and 2.5 years as 30 months.
    const std::vector<FixedAsset> assets = store->assets().fixedAssets();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].name, "Drucker \u00DC-500");
    EXPECT_EQ(assets[0].costCents, 240000);
    EXPECT_EQ(assets[0].lifeMonths, 30);
    // The purchase entry is known by its memo, which holds the asset's id and name.
    bool bought = false;
    for (const JournalEntry& entry : store->journal().journalEntries())
        bought = bought || entry.memo == "Fixed asset #" + std::to_string(assets[0].id) + " bought: Drucker \u00DC-500";
    EXPECT_TRUE(bought);

    // Posting through the end of February is what locks the asset. When it is opened again, its 30
    // months read as 2.50 years, cost and service date are disabled, and the Remove button and the
    // payer menu are not there at all.
    post(page, QStringLiteral("2025-02-28"));
    page->edit(store->assets().fixedAssets()[0]);
    dialog = waitForDialog(page);
    EXPECT_EQ(dialog->yearsField()->text(), QStringLiteral("2.50"));
    EXPECT_FALSE(dialog->costField()->isEnabled()) << "locked after posting";
    EXPECT_FALSE(dialog->placedField()->isEnabled());
    EXPECT_EQ(dialog->removeButton(), nullptr);
    EXPECT_EQ(dialog->payerSelect(), nullptr);
    // Disposal can still be entered after posting, even for a day before the last posted month's
    // end: 15 February is accepted although February was posted.
    dialog->disposedToggle()->setChecked(true);
    dialog->disposedField()->setDate(QDate(2025, 2, 15));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitForLoad(page));
    EXPECT_EQ(store->assets().fixedAssets()[0].disposed, std::optional<std::string>("2025-02-15"));
    EXPECT_EQ(FixedAssetsPage::status(page->shownAssets()[0]), QStringLiteral("Disposed"));

    // The dialog offers no Remove here, so the page is asked directly. removeFinished is sent for
    // a refusal too, which is why the test looks at the store to see that the asset is still
    // there.
    QSignalSpy removed(page, &FixedAssetsPage::removeFinished);
    page->remove(store->assets().fixedAssets()[0]);
    ASSERT_TRUE(removed.wait(10000));
    EXPECT_EQ(store->assets().fixedAssets().size(), 1u) << "removal is refused after posting";
}

// After posting, the fields that can no longer change are drawn dimmed, the name stays a field.
TEST_F(FixedAssetsTest, ALockedAssetsFieldsAreDrawnDimmed) {
    addAsset("Gabelstapler \u00D6ko", 1'800'000, 60, "2024-01-15");
    // Posted through the store before the page opens, so the dialog finds the asset locked from
    // the start.
    store->assets().postDepreciation("2024-06-30");
    FixedAssetsPage* page = openPage();
    page->edit(store->assets().fixedAssets().front());
    FixedAssetDialog* dialog = waitForDialog(page);
    ASSERT_NE(dialog->accountSelect(), nullptr);
    settle();
    // The fill just inside a field's top edge, clear of its text.
    const auto fill = [](QWidget* field) {
        return field->grab().toImage().pixelColor(field->width() / 2, 4).name().toStdString();
    };
    EXPECT_EQ(fill(dialog->nameField()), Theme::background().name().toStdString()) << "the name can still change";
    const std::vector<std::pair<const char*, QWidget*>> locked = {
        {"cost", dialog->costField()},        {"salvage", dialog->salvageField()},
        {"life", dialog->yearsField()},       {"In Service", dialog->placedField()->field()},
        {"account", dialog->accountSelect()},
    };
    // Both are checked because a disabled field could still be painted with the fill of an open
    // one.
    for (const auto& [what, field] : locked) {
        EXPECT_FALSE(field->isEnabled()) << what;
        EXPECT_EQ(fill(field), Theme::muted().name().toStdString()) << what;
    }
}

// Add as Asset: a vehicle title opens on the vehicles account dated today, a purchase on
// equipment with its own name, cost and day.
TEST_F(FixedAssetsTest, AddAsAssetFillsTheDialogFromThePossibleAsset) {
    FixedAssetsPage* page = openPage();
    // Has neither a cost nor a day, so the dialog falls back on today's date and the usual life of
    // 5 years.
    LedgerPossibleAsset title{"doc:41", "Golf \u00DC Title", std::nullopt, "", 41, std::nullopt};
    page->addPossible(title);
    FixedAssetDialog* dialog = waitForDialog(page);
    EXPECT_EQ(dialog->accountSelect()->selection(), QString::number(byCode["1520"]));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Golf \u00DC Title"));
    EXPECT_EQ(dialog->placedField()->date(), QDate::currentDate());
    EXPECT_EQ(dialog->yearsField()->text(), QStringLiteral("5"));
    // waitForDialog() takes any dialog that is still open for the new one, so the first must be
    // gone before the next is asked for.
    dialog->close();
    settle();

    LedgerPossibleAsset laptop{"import:9", "Laptop Store", 250000, "2025-02-03", std::nullopt, "bank:9"};
    page->addPossible(laptop);
    dialog = waitForDialog(page);
    EXPECT_EQ(dialog->accountSelect()->selection(), QString::number(byCode["1500"]));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Laptop Store"));
    EXPECT_EQ(dialog->placedField()->date(), QDate(2025, 2, 3));
    // Accepts the cost with or without a thousands separator.
    EXPECT_TRUE(dialog->costField()->text().contains(QStringLiteral("2500")) ||
                dialog->costField()->text().contains(QStringLiteral("2,500")))
        << dialog->costField()->text().toStdString();
}

// Paid From offers where money can come from (bank, card, loan, the owner's equity), and for a
// purchase already in the books the account it sits under; no other revenue or expense account.
TEST_F(FixedAssetsTest, PaidFromOffersTheAccountsMoneyComesFrom) {
    // Brings a purchase into the books before the page opens: the line is imported, given a
    // category by SQL and then posted, which places it under an expense account.
    const std::int64_t line = test::importLines(*store, "2025-02-03,Laptop Store,-2500.00\n").at(0);
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE bank_imports SET category_id = (SELECT id FROM categories WHERE name = 'Office & Supplies')"
                  " WHERE id = ?1",
                  {line});
    });
    store->posting().postToBooks();
    const std::string key = "import:" + std::to_string(line);
    const std::optional<std::int64_t> booked = store->posting().postedAccount(key);
    ASSERT_TRUE(booked);
    std::map<std::int64_t, AccountType> types;
    for (const LedgerAccount& account : store->chart().accounts()) types[account.id] = account.type;
    // The second case depends on this. An asset, liability or equity account would be offered
    // anyway, and finding it in the menu would prove nothing.
    ASSERT_EQ(types.at(*booked), AccountType::expense);

    FixedAssetsPage* page = openPage();
    struct Case {
        const char* name;
        std::optional<LedgerPossibleAsset> possible;
        std::optional<std::int64_t> alsoOffered;
    };
    for (const Case& c :
         {Case{"a blank asset", std::nullopt, std::nullopt},
          Case{"a purchase in the books",
               LedgerPossibleAsset{key, "Laptop Store", 250000, "2025-02-03", std::nullopt, key}, booked}}) {
        SCOPED_TRACE(c.name);
        if (c.possible)
            page->addPossible(*c.possible);
        else
            page->newAsset();
        FixedAssetDialog* dialog = waitForDialog(page);
        ASSERT_TRUE(dialog && dialog->payerSelect());
        // Collects the types of the offered accounts and not the accounts themselves. A single
        // revenue or expense account besides the booked one adds a type to the set and fails the
        // comparison.
        std::set<AccountType> offered;
        bool alsoOffered = false;
        for (QAction* option : dialog->payerSelect()->options()->actions()) {
            // The entry with empty data stands for no choice and has no account to look up.
            if (option->data().toString().isEmpty()) continue;
            const std::int64_t id = option->data().toLongLong();
            if (c.alsoOffered && id == *c.alsoOffered) {
                alsoOffered = true;
                continue;
            }
            offered.insert(types.at(id));
        }
        EXPECT_EQ(offered, (std::set<AccountType>{AccountType::asset, AccountType::liability, AccountType::equity}));
        EXPECT_EQ(alsoOffered, c.alsoOffered.has_value());
        // The booked account is not just offered but already selected; a blank asset starts with
        // no payer.
        const QString chosen = c.alsoOffered ? QString::number(*c.alsoOffered) : QString();
        EXPECT_EQ(dialog->payerSelect()->selection(), chosen);
        dialog->close();
        settle();
    }
}

// A click into a field that holds a value, then typing, replaces the value: the Life field's 5
// becomes 3, not 53.
TEST_F(FixedAssetsTest, TypingIntoAFilledFieldReplacesItsValue) {
    FixedAssetsPage* page = openPage();
    page->newAsset();
    FixedAssetDialog* dialog = waitForDialog(page);
    ASSERT_TRUE(dialog);
    // Focus goes to widgets of the active window, so the dialog has to be active before the clicks
    // are tried.
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    struct Case {
        QLineEdit* field;
        QString before;
        QString typed;
    };
    for (const Case& c : {Case{dialog->yearsField(), QStringLiteral("5"), QStringLiteral("3")},
                          Case{dialog->costField(), QStringLiteral("2400.00"), QStringLiteral("1800")}}) {
        c.field->setText(c.before);
        // Puts the focus in another field first, so that the click is what brings it into the one
        // under test.
        dialog->nameField()->setFocus(Qt::OtherFocusReason);
        // Clicks near the right edge, behind the text. Without the selection, typing would add to
        // the end, and 5 would become 53.
        QTest::mouseClick(c.field, Qt::LeftButton, {}, QPoint(c.field->width() - 8, c.field->height() / 2));
        // The selection comes a turn after the click.
        ASSERT_TRUE(test::waitFor([&] { return c.field->hasSelectedText(); }, 30000))
            << c.before.toStdString() << ": the click left the text unselected";
        QTest::keyClicks(c.field, c.typed);
        EXPECT_EQ(c.field->text(), c.typed);
        // A second click inside the field places the cursor as usual.
        QTest::mouseClick(c.field, Qt::LeftButton, {}, QPoint(4, c.field->height() / 2));
        QApplication::processEvents();
        EXPECT_FALSE(c.field->hasSelectedText());
    }
}

TEST_F(FixedAssetsTest, RemovalReversesTheAssetsOwnEntriesOnly) {
    const std::int64_t id = addAsset("Desk", 50000, 60, "2025-01-10");
    // Has the same beginning and asset id as the memo of the real purchase. A removal that went by
    // the start of the memo would reverse this entry as well.
    const std::string memo = "Fixed asset #" + std::to_string(id) + " bought: my own note";
    const std::int64_t handWritten =
        store->journal().postEntry("2025-01-11", memo, {{byCode["1500"], 700, 0}, {byCode["1000"], 0, 700}});
    FixedAssetsPage* page = openPage();
    page->edit(store->assets().fixedAssets()[0]);
    FixedAssetDialog* dialog = waitForDialog(page);
    // Nothing has been depreciated yet, so the dialog offers Remove, unlike for an asset with
    // posted months.
    ASSERT_NE(dialog->removeButton(), nullptr);
    dialog->remove();
    ASSERT_TRUE(waitForLoad(page));
    EXPECT_TRUE(store->assets().fixedAssets().empty());
    // The asset's row is gone, but its purchase stays in the journal and is marked as reversed.
    // The hand-written entry must carry no such mark.
    for (const JournalEntry& entry : store->journal().journalEntries()) {
        if (entry.id == handWritten) {
            EXPECT_FALSE(entry.reversedBy) << "the hand-written entry stays";
        } else if (entry.memo.rfind("Fixed asset #" + std::to_string(id) + " bought: Desk", 0) == 0) {
            EXPECT_TRUE(entry.reversedBy) << "the purchase is reversed";
        }
    }
}

} // namespace
} // namespace qor
