/*
 * Drives the fixed asset store together with the journal, chart of accounts and posting stores,
 * and checks what each step leaves in the books. Saving an asset with a paying account writes its
 * purchase entry, a depreciation run writes month entries and raises the asset's monthsPosted, and
 * saving it with a disposal date withdraws or adds months before the disposal entry. The tests
 * read the result back through the asset list and through journal memos, so the memo texts are
 * part of what they fix. Depreciation and disposal work on stored assets, which is why each test
 * saves before it posts or disposes.
 */
#include "testing/BooksTestSupport.h"
#include "base/HomeCurrency.h"
#include "store/books/BankLineStore.h"
#include "store/books/ChartOfAccountsStore.h"
#include "store/books/JournalStore.h"
#include "store/books/PostingStore.h"
#include "store/books/FixedAssetStore.h"

namespace qor::test {
namespace {

class FixedAssetBooksTest : public BooksTest {
protected:
    void SetUp() override {
        BooksTest::SetUp();
        // Depreciation rounds its monthly shares to a step that depends on the home currency. With
        // USD the step is one cent, so the amounts below come out as plain division.
        HomeCurrency::setCachedCode("USD");
    }
    void TearDown() override {
        BooksTest::TearDown();
        // The cached code is static and outlives the fixture, so it is cleared to keep USD from
        // reaching tests that run later in the same process.
        HomeCurrency::setCachedCode(std::nullopt);
    }

    // An unsaved asset carries id 0, and saving it returns the id it was given. The defaults cost
    // 1,200.00 over 12 months with no salvage value, which makes each monthly share exactly 10000
    // cents.
    FixedAsset laptop(std::int64_t cost = 120000, std::int64_t life = 12, const std::string& placed = "2024-01-15") {
        return {0, "Laptop", cost, 0, placed, life, account("1500"), std::nullopt, 0, std::nullopt};
    }
    // Reads the asset back from the store, so tests see what was written and not their own copy.
    // ADD_FAILURE doesn't stop the test, so an unknown id is recorded and an empty asset is
    // returned.
    FixedAsset stored(std::int64_t id) {
        for (const FixedAsset& asset : store->assets().fixedAssets())
            if (asset.id == id) return asset;
        ADD_FAILURE() << "no asset " << id;
        return {};
    }
    // Starts from the stored asset so that its current monthsPosted goes back with the disposal
    // date. No paying account is passed.
    std::int64_t dispose(std::int64_t id, const std::string& day) {
        FixedAsset asset = stored(id);
        asset.disposed = day;
        return store->assets().saveFixedAsset(asset);
    }
    // Finds entries by the start of their memo and leaves out both halves of a reversal, the entry
    // taken back and the one that reverses it. The match is a plain prefix: "Fixed asset #1" would
    // also find asset 10, so a caller who needs one asset must include the text or space after the
    // number.
    std::vector<JournalEntry> standing(const std::string& memoStart) {
        std::vector<JournalEntry> found;
        for (const JournalEntry& entry : store->journal().journalEntries())
            if (entry.memo.starts_with(memoStart) && !entry.reverses && !entry.reversedBy) found.push_back(entry);
        return found;
    }
    std::vector<std::string> dates(const std::vector<JournalEntry>& entries) {
        std::vector<std::string> result;
        for (const JournalEntry& entry : entries) result.push_back(entry.date);
        return result;
    }
    // A journal line holds the account, the debit and the credit in that order, with the unused
    // side at zero.
    JournalLine debit(const std::string& code, std::int64_t cents) { return {account(code), cents, 0}; }
    JournalLine credit(const std::string& code, std::int64_t cents) { return {account(code), 0, cents}; }
};

// The run date alone decides which months are due, and the asset's own counter keeps a repeated
// run from posting them twice.
TEST_F(FixedAssetBooksTest, DepreciationPostsEveryEndedMonthOnce) {
    const std::int64_t id = store->assets().saveFixedAsset(laptop(), account("1000"));
    // By 30 March only January and February have ended. March is added by the next call, a day
    // later.
    EXPECT_EQ(store->assets().postDepreciation("2024-03-30"), 2);
    EXPECT_EQ(store->assets().postDepreciation("2024-03-31"), 1);
    EXPECT_EQ(store->assets().postDepreciation("2024-03-31"), 0);
    EXPECT_EQ(stored(id).monthsPosted, 3);
    const auto months = standing("Depreciation: Laptop");
    // January gets a full share although the asset was placed in service on the 15th, and entries
    // are dated on the last day of the month, here 29 February in a leap year.
    EXPECT_EQ(dates(months), (std::vector<std::string>{"2024-01-31", "2024-02-29", "2024-03-31"}));
    EXPECT_EQ(months.at(2).memo, "Depreciation: Laptop (month 3 of 12)");
    EXPECT_EQ(months.at(2).lines, (std::vector<JournalLine>{debit("6040", 10000), credit("1600", 10000)}));
    EXPECT_EQ(standing("Fixed asset #" + std::to_string(id) + " bought: Laptop").at(0).lines,
              (std::vector<JournalLine>{debit("1500", 120000), credit("1000", 120000)}));
    // Its entries follow the asset, neither the posting run nor a hand reversal takes them back.
    EXPECT_EQ(store->posting().postToBooks(), (LedgerPostResult{0, 0, {}}));
    EXPECT_EQ(failureText([&] { store->journal().reverseEntry(months.at(0).id); }),
              "This entry follows its fixed asset: change the asset instead.");

    // Ten minor units over 36 months: nothing to post until the last month, which takes them all.
    const std::int64_t small = store->assets().saveFixedAsset(laptop(10, 36, "2024-01-01"));
    // The run returns the number of entries, not of months. The small asset moves on 35 months,
    // through November 2026, with a share of zero each time and no entry, while the first asset
    // still has April to December to post.
    EXPECT_EQ(store->assets().postDepreciation("2026-11-30"), 9) << "only the first asset's last nine months";
    EXPECT_EQ(stored(small).monthsPosted, 35);
    EXPECT_EQ(store->assets().postDepreciation("2026-12-31"), 1);
    // Memos count months from 1, so the last of 36 is "month 36 of 36".
    EXPECT_EQ(standing("Depreciation: Laptop (month 36 of 36)").at(0).lines,
              (std::vector<JournalLine>{debit("6040", 10), credit("1600", 10)}));
}

// The accounts are checked when there is something to post, so an inactive account doesn't get in
// the way of a run that has no work.
TEST_F(FixedAssetBooksTest, InactiveDepreciationAccountsStopOnlyARunWithMonthsDue) {
    store->assets().saveFixedAsset(laptop());
    store->chart().setAccountActive(account("6040"), false);
    // The asset is placed in service in January 2024, so no month has ended by this date and the
    // inactive 6040 goes unnoticed.
    EXPECT_EQ(store->assets().postDepreciation("2023-12-31"), 0);
    EXPECT_EQ(failureText([&] { store->assets().postDepreciation("2024-02-29"); }),
              "Depreciation posts to accounts 6040 and 1600: make them active in the Chart of Accounts.");
    EXPECT_EQ(store->assets().fixedAssets().at(0).monthsPosted, 0);
    // The journal can be expected to be empty because the asset was saved without a paying account
    // and so has no purchase entry either.
    EXPECT_TRUE(store->journal().journalEntries().empty());
}

// A refused asset must leave no row behind, whether its own fields or its purchase entry cause the
// refusal.
TEST_F(FixedAssetBooksTest, ChecksRefuseBadAssetsBeforeWriting) {
    struct Case {
        FixedAsset asset;
        std::string message;
    };
    // Each case starts from a valid laptop and breaks one thing. 1201 months is one more than 100
    // years, and the huge cost is refused with the same message as a cost of zero. The date
    // "2024-1-15" gets the disposal message although no disposal is set.
    FixedAsset blank = laptop(), zero = laptop(0), overSalvage = laptop(), huge = laptop(1'000'000'000'000'000),
               longLife = laptop(120000, 1201), shortDay = laptop(120000, 12, "2024-1-15"), early = laptop();
    // A name made of spaces, line breaks and tabs counts as no name.
    blank.name = " \n\t";
    // A salvage value equal to the cost is already refused, since it leaves nothing to depreciate.
    overSalvage.salvageCents = overSalvage.costCents;
    // One day before the In Service date of 15 January.
    early.disposed = "2024-01-14";
    const std::string cost = "Enter a cost above zero, with a salvage value below the cost.";
    const std::string dated = "The disposal date can't be before the In Service date.";
    for (const Case& c :
         {Case{blank, "An asset needs a name."}, Case{zero, cost}, Case{overSalvage, cost}, Case{huge, cost},
          Case{longLife, "The life is 1 month to 100 years."}, Case{shortDay, dated}, Case{early, dated}})
        EXPECT_EQ(failureText([&] { store->assets().saveFixedAsset(c.asset, account("1000")); }), c.message);
    EXPECT_TRUE(store->assets().fixedAssets().empty());
    // This asset passes its own checks, but its purchase entry can't be posted to an inactive
    // account. The asset must then not stay behind without its entry.
    store->chart().setAccountActive(account("1010"), false);
    EXPECT_EQ(failureText([&] { store->assets().saveFixedAsset(laptop(), account("1010")); }),
              "Every line needs an active account.");
    EXPECT_TRUE(store->assets().fixedAssets().empty());
}

// Follows one asset through a rename, a new cost and its first depreciation, after which its cost
// and In Service date are fixed.
TEST_F(FixedAssetBooksTest, SavingKeepsThePurchaseEntryInStep) {
    FixedAsset asset = laptop();
    asset.id = store->assets().saveFixedAsset(asset, account("1000"));
    const std::size_t before = store->journal().journalEntries().size();
    asset.name = "  Work laptop ";
    // Another paying account is passed for an asset that already has its purchase entry. The
    // journal doesn't grow, and the entry checked further down still credits 1000. The spaces
    // around the name are trimmed.
    store->assets().saveFixedAsset(asset, account("1010"));
    EXPECT_EQ(store->journal().journalEntries().size(), before) << "a rename alone re-posted";
    EXPECT_EQ(stored(asset.id).name, "Work laptop");

    asset.costCents = 150000;
    // A new cost replaces the purchase entry. The save names no paying account, so 1000 has to
    // come from what the books already hold.
    store->assets().saveFixedAsset(asset);
    EXPECT_EQ(standing("Fixed asset #").at(0).lines,
              (std::vector<JournalLine>{debit("1500", 150000), credit("1000", 150000)}));

    // January's entry is the turning point: the save below succeeds without an error but keeps the
    // stored cost and date.
    store->assets().postDepreciation("2024-01-31");
    asset.costCents = 99999;
    asset.placed = "2024-01-01";
    store->assets().saveFixedAsset(asset);
    EXPECT_EQ(stored(asset.id).costCents, 150000);
    EXPECT_EQ(stored(asset.id).placed, "2024-01-15");
    EXPECT_EQ(failureText([&] { store->assets().deleteFixedAsset(asset); }),
              "Depreciation has posted for this asset, so it stays in the books. Mark it disposed of instead.");

    // An asset without posted months can still be deleted, and its purchase entry no longer stands
    // afterwards.
    const std::int64_t other = store->assets().saveFixedAsset(laptop(), account("1000"));
    store->assets().deleteFixedAsset(stored(other));
    EXPECT_EQ(store->assets().fixedAssets().size(), 1u);
    EXPECT_TRUE(standing("Fixed asset #" + std::to_string(other) + " ").empty());
    // The other values would pass the checks, so the refusal comes from the id: an asset with an
    // id that isn't stored is not added as a new one.
    const FixedAsset gone{other, "Gone", 100, 0, "2024-01-01", 1, account("1500"), std::nullopt, 0, std::nullopt};
    EXPECT_EQ(failureText([&] { store->assets().saveFixedAsset(gone); }), "That asset is no longer in the books.");
}

// The month of the disposal is the last one depreciated. Later months already posted are reversed,
// and earlier ones still open are posted first, so the disposal entry works from the right
// accumulated amount.
TEST_F(FixedAssetBooksTest, DisposalWithdrawsLateMonthsAndCatchesUpOpenOnes) {
    const std::int64_t id = store->assets().saveFixedAsset(laptop(120000, 12, "2024-01-10"), account("1000"));
    EXPECT_EQ(store->assets().postDepreciation("2024-08-31"), 8);
    // January to August are posted. A disposal in June takes back July and August, which leaves
    // six months; June keeps its date of 30 June because it was posted before.
    dispose(id, "2024-06-10");
    EXPECT_EQ(stored(id).monthsPosted, 6);
    EXPECT_EQ(dates(standing("Depreciation: ")), (std::vector<std::string>{"2024-01-31", "2024-02-29", "2024-03-31",
                                                                           "2024-04-30", "2024-05-31", "2024-06-30"}));
    const auto disposal = standing("Fixed asset #" + std::to_string(id) + " disposed of: Laptop");
    ASSERT_EQ(disposal.size(), 1u);
    EXPECT_EQ(disposal[0].date, "2024-06-10");
    // Six months of 10000 make 60000 accumulated, which is cleared from 1600. The 60000 not yet
    // depreciated goes to 6910, and 1500 gives up the full cost of 120000.
    EXPECT_EQ(disposal[0].lines,
              (std::vector<JournalLine>{debit("1600", 60000), debit("6910", 60000), credit("1500", 120000)}));
    // Counts the whole journal, since an entry reversed and posted again would look unchanged
    // through standing().
    const std::size_t before = store->journal().journalEntries().size();
    dispose(id, "2024-06-10");
    EXPECT_EQ(store->journal().journalEntries().size(), before) << "saving the same disposal again re-posted";

    // Clearing the disposal takes its entry back; the withdrawn months post again later.
    FixedAsset again = stored(id);
    again.disposed.reset();
    store->assets().saveFixedAsset(again);
    EXPECT_TRUE(standing("Fixed asset #" + std::to_string(id) + " disposed of").empty());
    EXPECT_EQ(store->assets().postDepreciation("2024-08-31"), 2);

    // Posted through April and disposed in June: May and June post before the disposal entry.
    FixedAsset tablet = laptop(120000, 12, "2024-01-10");
    tablet.name = "Tablet";
    const std::int64_t late = store->assets().saveFixedAsset(tablet, account("1000"));
    store->assets().postDepreciation("2024-04-30");
    dispose(late, "2024-06-10");
    // June is posted as part of the disposal here, so it is dated on the day of disposal, 10 June,
    // and not on the month's last day, which would fall after it.
    EXPECT_EQ(
        dates(standing("Depreciation: Tablet")),
        (std::vector<std::string>{"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31", "2024-06-10"}));
    EXPECT_EQ(stored(late).monthsPosted, 6);
    EXPECT_EQ(dates(standing("Fixed asset #" + std::to_string(late) + " disposed of")),
              std::vector<std::string>{"2024-06-10"});
}

// Memo, date and amounts aren't enough to tell whose depreciation entry it is, so the withdrawal
// has to find the entries that belong to the disposed asset.
TEST_F(FixedAssetBooksTest, DisposalLeavesOtherAssetsAndHandEntriesAlone) {
    // Two assets alike in name, cost and life post depreciation entries alike in memo, date and lines,
    // the first asset's ahead of the second's; a hand-made entry early in August looks the same too.
    const std::int64_t first = store->assets().saveFixedAsset(laptop(), account("1000"));
    const std::int64_t second = store->assets().saveFixedAsset(laptop(), account("1000"));
    EXPECT_EQ(store->assets().postDepreciation("2024-08-31"), 16);
    // Dated 1 August, this entry sorts between the July and August entries and takes index 14 in
    // the list below.
    const std::int64_t hand = store->journal().postEntry("2024-08-01", "Depreciation: Laptop (month 8 of 12)",
                                                         {debit("6040", 10000), credit("1600", 10000)});
    const auto months = standing("Depreciation: Laptop (month ");
    // Eight months for each of two assets, and the hand-made entry.
    ASSERT_EQ(months.size(), 17u);
    dispose(second, "2024-06-10");
    // The list above was read before the disposal, so the reversals have to be looked up in the
    // journal again by entry id.
    std::map<std::int64_t, bool> reversed;
    for (const JournalEntry& entry : store->journal().journalEntries())
        reversed[entry.id] = entry.reversedBy.has_value();
    EXPECT_FALSE(reversed.at(hand)) << "a hand-made entry was reversed";
    // Months in date and id order: 12 and 15 are the first asset's July and August, 13 and 16 the second's.
    EXPECT_FALSE(reversed.at(months[12].id));
    EXPECT_FALSE(reversed.at(months[15].id));
    EXPECT_TRUE(reversed.at(months[13].id));
    EXPECT_TRUE(reversed.at(months[16].id));
    EXPECT_EQ(stored(first).monthsPosted, 8);
    EXPECT_EQ(stored(second).monthsPosted, 6);
}

// Saved without a paying account, the asset has no purchase entry that brought its cost into the
// books, so its disposal has no cost to take out. March and April are still withdrawn, which
// leaves two months.
TEST_F(FixedAssetBooksTest, AnAssetWithoutPurchaseEntryDisposesWithoutEntry) {
    const std::int64_t id = store->assets().saveFixedAsset(laptop());
    store->assets().postDepreciation("2024-04-30");
    dispose(id, "2024-02-10");
    EXPECT_EQ(stored(id).monthsPosted, 2);
    EXPECT_EQ(standing("Depreciation: ").size(), 2u);
    EXPECT_TRUE(standing("Fixed asset #").empty());
}

// The account is looked up with the key "import:" and the bank line's id.
TEST_F(FixedAssetBooksTest, PostedAccountFindsTheBankLinesPosting) {
    const BankImportResult imported = store->bankLines().importBankCSV(
        "Date,Description,Amount\n2024-03-05,Laptop shop,-1200.00\n", BankCSV::columns(0, 1, 2), account("1000"));
    const std::int64_t line = imported.ids.at(0);
    const std::int64_t equipment = account("1500");
    // Sets the category's account and the line's category straight in the database, so that
    // posting has a reason to use 1500. The second update needs no condition because a single line
    // was imported.
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE categories SET account_id = ?1 WHERE name = 'Other'", {equipment});
        c.execute("UPDATE bank_imports SET category_id = (SELECT id FROM categories WHERE name = 'Other')");
    });
    store->posting().postToBooks();
    EXPECT_EQ(store->posting().postedAccount("import:" + std::to_string(line)), account("1500"));
    EXPECT_EQ(store->posting().postedAccount("import:999"), std::nullopt);
    // A key of another form gives no account, just like an unknown id, and doesn't throw.
    EXPECT_EQ(store->posting().postedAccount("12|2024-03-05|Shop|x|-120000"), std::nullopt);
}

} // namespace
} // namespace qor::test
