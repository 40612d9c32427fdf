// The transaction detail sheet and Browse All over a real library filled through the store: a bank
// file, a card statement and receipts with real PDF files.
#include "guitesting/TransactionDetailTestSupport.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "accounting/register/LedgerBrowseDocuments.h"
#include "accounting/register/LedgerCoveredLabel.h"
#include "accounting/register/LedgerRulesSheet.h"
#include "accounting/register/LedgerTransactionSheet.h"
#include "accounting/register/TransactionPreview.h"
#include "theme/Theme.h"

#include <store/ImportStore.h>
#include <store/books/BookRecordStore.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

using test::Link;

// Opens detail sheets over the fixture's library and notes each document id that a sheet asks to
// have opened.
class TransactionSheetTest : public test::TransactionLibraryTest {
protected:
    // Returns once the first load is in, so that tests can read documents() straight away. The
    // check is an EXPECT because gtest's ASSERT macros need a function that returns void. The
    // callback holds the fixture, so a sheet must not outlive the test.
    std::unique_ptr<LedgerTransactionSheet> sheet(LedgerTransaction txn) {
        auto made = std::make_unique<LedgerTransactionSheet>(std::move(txn), nullptr,
                                                             [this](std::int64_t id) { opened.push_back(id); });
        made->show();
        EXPECT_TRUE(test::waitFor([&] { return made->documents().has_value(); }, 5000));
        return made;
    }
    // Any state but loading counts as settled, a failure to show the file included; the tests
    // therefore check shown() afterwards.
    static bool previewSettled(const LedgerTransactionSheet& s) {
        return test::waitFor([&] { return s.preview()->shown() != TransactionPreview::Shown::loading; }, 5000);
    }
    // Keeps the order the sheet lists them in. documents() must hold a value, which it does once
    // sheet() has returned after a finished load.
    static std::vector<std::int64_t> listed(const LedgerTransactionSheet& s) {
        std::vector<std::int64_t> ids;
        for (const DocumentDetail& d : *s.documents()) ids.push_back(d.row.id);
        return ids;
    }

    std::vector<std::int64_t> opened;
};

// The document a line was read from is listed without any link row and cannot be detached, unlike
// an attached one.
TEST_F(TransactionSheetTest, AStatementLineListsItsOwnDocumentFirstAndPreviewsItsFile) {
    DocumentCard statement = card("card_statement", "Chase", "2026-03-31", std::nullopt);
    CardTransaction t;
    t.merchant = "Corner Market";
    t.cents = 4250;
    t.date = CardDay::fromText("2026-03-11");
    statement.transactions = {t};
    statement.statement = CardStatement{};
    const std::int64_t doc = saved("statement.pdf", statement);
    // The line is taken from the ledger as loaded rather than built by hand, so that it carries
    // its documentID. Should no row belong to the statement, line stays default and the merchant
    // check below stops the test.
    LedgerTransaction line;
    for (const LedgerTransaction& row : loadLedgerTransactions(*store, true))
        if (row.documentID == doc) line = row;
    ASSERT_EQ(line.merchant, "Corner Market");
    auto s = sheet(line);
    EXPECT_EQ(listed(*s), std::vector<std::int64_t>{doc});
    EXPECT_EQ(s->chosen(), doc);
    EXPECT_EQ(s->badge(doc), QStringLiteral("Source"));
    ASSERT_TRUE(previewSettled(*s));
    EXPECT_EQ(s->preview()->shown(), TransactionPreview::Shown::pdf);
    // isVisibleTo asks whether the button would show if the sheet did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(s->preview()->detachButton()->isVisibleTo(s.get()));
    // Its button shows its symbol in the room the button keeps for one.
    QPushButton* open = s->preview()->openButton();
    // Counts the pixels that are more than half opaque and asks for more than one row's worth: a
    // 16 by 16 image needs at least 17. A missing icon fails as well, as 0 is not greater than 0.
    const QImage symbol = open->icon().pixmap(open->iconSize()).toImage();
    int inked = 0;
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x) inked += symbol.pixelColor(x, y).alpha() > 128;
    EXPECT_GT(inked, symbol.width()) << "the Open Document button keeps an empty gap for its symbol";
    s->preview()->openButton()->click();
    EXPECT_EQ(opened, std::vector<std::int64_t>{doc});
}

// Follows one receipt through attach, detach and undo, and compares the sheet with the stored row
// at each step. The sheet reloads after a change, so what it lists is waited for, not read at
// once.
TEST_F(TransactionSheetTest, AttachDetachAndUndoWriteTheLinkRowsAndThePreviewFollowsTheReload) {
    const std::int64_t receipt = saved("receipt.pdf", card("receipt", "Caf\xC3\xA9 M\xC3\xBCller", "2026-03-05", 1250));
    const LedgerTransaction line = bankLine("CAFE MULLER 0042", "2026-03-05", "-12.50");
    // Link rows are found by this key together with the document's id.
    const std::string key = line.storageKey();
    auto s = sheet(line);
    // Nothing is linked or matched yet: the list has loaded and is empty, which is different from
    // having no value.
    EXPECT_TRUE(s->documents()->empty());
    EXPECT_EQ(s->preview()->hint(), QStringLiteral("Use Browse All to attach a receipt or bill."));

    s->setLink(receipt, TransactionLink::attached);
    ASSERT_TRUE(test::waitFor([&] { return listed(*s) == std::vector<std::int64_t>{receipt}; }, 5000));
    EXPECT_EQ(linkRow(key, receipt), Link("attached"));
    EXPECT_EQ(s->chosen(), receipt);
    EXPECT_EQ(s->badge(receipt), QStringLiteral("Attached"));
    // The choice came before the reload listed it: the preview waits for it, never "Can't show".
    ASSERT_TRUE(previewSettled(*s));
    EXPECT_EQ(s->preview()->shown(), TransactionPreview::Shown::pdf);
    EXPECT_TRUE(s->preview()->detachButton()->isVisibleTo(s.get()));

    s->preview()->detachButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return !s->detachNotice().isEmpty(); }, 5000));
    EXPECT_EQ(s->detachNotice(), QStringLiteral("Detached Caf\u00E9 M\u00FCller."));
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Detached Caf\u00E9 M\u00FCller"));
    // The receipt was never the proposed match, so detaching it leaves no row at all. The next
    // test has the other case, where a rejection must be written.
    EXPECT_EQ(linkRow(key, receipt), std::nullopt);
    // The list may have no value while it reloads, so that is tested before looking inside.
    ASSERT_TRUE(test::waitFor([&] { return s->documents() && s->documents()->empty(); }, 5000));

    s->undoDetach();
    // The notice goes at once, while the restored row and the choice are waited for.
    EXPECT_TRUE(s->detachNotice().isEmpty());
    ASSERT_TRUE(
        test::waitFor([&] { return linkRow(key, receipt) == Link("attached") && s->chosen() == receipt; }, 5000));
    ASSERT_TRUE(test::waitFor([&] { return listed(*s) == std::vector<std::int64_t>{receipt}; }, 5000));
}

// A proposed match would be offered again if its link were merely removed, so detaching writes a
// rejection. Undo must then restore what was there before: no row in the first case, "attached" in
// the second.
TEST_F(TransactionSheetTest, DetachingTheProposedMatchRejectsItAndUndoBringsItBack) {
    const std::int64_t bill = saved("bill.pdf", card("invoice", "City Power", "2026-03-02", 8000));
    LedgerTransaction line = bankLine("CITY POWER", "2026-03-03", "-80.00");
    line.matchedDocument = bill;
    const std::string key = line.storageKey();
    struct Case {
        const char* name;
        std::optional<TransactionLink> before;
        Link written;
    };
    // An attached match is remembered as rejected too, so that it does not come back as a match.
    for (const Case& c : std::vector<Case>{{"no link row", std::nullopt, "rejected"},
                                           {"attached as well", TransactionLink::attached, "rejected"}}) {
        SCOPED_TRACE(c.name);
        // The store and the line are put into the same starting state. The line is shared by the
        // cases, so the links of the one before are cleared first.
        store->bookRecords().setTransactionLink(bill, key, c.before);
        line.links.clear();
        if (c.before) line.links[bill] = *c.before;
        auto s = sheet(line);
        // An attached link takes precedence over the match in the badge.
        EXPECT_EQ(s->badge(bill), c.before ? QStringLiteral("Attached") : QStringLiteral("Matched"));
        ASSERT_EQ(s->chosen(), bill);
        s->detach(bill);
        ASSERT_TRUE(test::waitFor([&] { return !s->detachNotice().isEmpty(); }, 5000));
        EXPECT_EQ(linkRow(key, bill), c.written);
        ASSERT_TRUE(test::waitFor([&] { return s->documents() && s->documents()->empty(); }, 5000));
        s->undoDetach();
        ASSERT_TRUE(test::waitFor([&] { return listed(*s) == std::vector<std::int64_t>{bill}; }, 5000));
        // Checks that undo does not simply attach: a match that had no row ends without one again.
        EXPECT_EQ(linkRow(key, bill), c.before ? Link("attached") : std::nullopt);
    }
}

// With the library closed the write fails, and the sheet must then show an alert and leave its
// notice, announcement and links as they were.
TEST_F(TransactionSheetTest, ADetachTheStoreRefusedSaysNothingAndKeepsTheLinks) {
    const std::int64_t receipt = saved("receipt.pdf", card("receipt", "Bakery", "2026-03-05", 500));
    LedgerTransaction line = bankLine("BAKERY", "2026-03-05", "-5.00");
    store->bookRecords().setTransactionLink(receipt, line.storageKey(), TransactionLink::attached);
    line.links[receipt] = TransactionLink::attached;
    auto s = sheet(line);
    ASSERT_EQ(listed(*s), std::vector<std::int64_t>{receipt});
    // A known last announcement, so that the check at the end can tell that the failed detach
    // added none.
    announce(s.get(), QStringLiteral("before"));
    // The spy comes before the call, so that the signal is caught however soon it arrives.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    s->detach(receipt);
    // The alert is a child of the sheet, and findChild returns null until it is there.
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (alert = s->findChild<QMessageBox*>()) != nullptr; }, 5000));
    EXPECT_FALSE(alert->text().isEmpty());
    EXPECT_TRUE(s->detachNotice().isEmpty());
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("before"));
    EXPECT_EQ(s->links().at(receipt), TransactionLink::attached);
}

// Runs attachCandidates over plain rows, with no store or window.
TEST(AttachCandidatesTest, SavedDocumentsNearestTheDayFirstInStoreOrderOtherwise) {
    auto row = [](std::int64_t id, std::optional<std::string> date, ImportStatus status = ImportStatus::saved) {
        LibraryRow r;
        r.id = id;
        r.date = std::move(date);
        r.status = status;
        return r;
    };
    // For 5 March, row 2 is 15 days off and follows the three rows that are 3 days off. Row 5 is
    // still being read and is left out whatever the day.
    const std::vector<LibraryRow> rows = {row(1, std::nullopt),
                                          row(2, "2026-03-20"),
                                          row(3, "2026-03-08"),
                                          row(4, "2026-03-02"),
                                          row(5, "2026-03-05", ImportStatus::reading),
                                          row(6, "March"),
                                          row(7, "2026-03-08")};
    struct Case {
        // Both a missing day and a text that is no day mean there is nothing to measure from, so
        // the rows keep the order they came in.
        std::optional<std::string> day;
        std::vector<std::int64_t> ids;
    };
    // 3 and 4 are three days away each and keep their order; undated and unreadable rows come last.
    for (const Case& c : std::vector<Case>{{"2026-03-05", {3, 4, 7, 2, 1, 6}},
                                           {std::nullopt, {1, 2, 3, 4, 6, 7}},
                                           {"not a day", {1, 2, 3, 4, 6, 7}}}) {
        std::vector<std::int64_t> ids;
        for (const LibraryRow& r : attachCandidates(rows, c.day)) ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids) << c.day.value_or("none");
    }
}

// Attached documents are left out of the offer while rejected ones stay in it, so a rejection can
// still be reversed by hand.
TEST_F(TransactionSheetTest, BrowseAllOffersOtherSavedDocumentsAndAttachesFromTheSearch) {
    LedgerTransaction line = bankLine("HARDWARE STORE", "2026-03-05", "-30.00");
    std::vector<std::int64_t> picked;
    {
        // This one loads before anything is saved and is gone before the documents below are
        // added, so its empty text is the one for a library without documents.
        LedgerBrowseDocuments empty(line, [&](std::int64_t id) { picked.push_back(id); });
        ASSERT_TRUE(test::waitFor([&] { return !empty.isLoading(); }, 5000));
        EXPECT_EQ(empty.emptyText(), QStringLiteral("No saved documents."));
    }
    // Measured from 5 March, the rejected receipt is one day away and the invoice 58, which gives
    // the order expected below. The attached one must not appear.
    const std::int64_t attached = saved("a.pdf", card("receipt", "Hardware", "2026-03-05", 3000));
    const std::int64_t rejected = saved("b.pdf", card("receipt", "Lumber", "2026-03-06", 3000));
    const std::int64_t far = saved("c.pdf", card("invoice", "Paint", "2026-01-06", 3000));
    line.links = {{attached, TransactionLink::attached}, {rejected, TransactionLink::rejected}};
    LedgerBrowseDocuments browse(line, [&](std::int64_t id) { picked.push_back(id); });
    ASSERT_TRUE(test::waitFor([&] { return !browse.isLoading(); }, 5000));
    EXPECT_EQ(browse.listedIDs(), (std::vector<std::int64_t>{rejected, far}));
    EXPECT_FALSE(browse.attachButton()->isEnabled());
    // Submitting with nothing chosen must not call back, just as the button is disabled.
    browse.submit();
    EXPECT_TRUE(picked.empty());
    QTest::keyClicks(browse.searchField(), QStringLiteral("zzz"));
    ASSERT_TRUE(test::waitFor([&] { return !browse.isLoading(); }, 5000));
    EXPECT_EQ(browse.emptyText(), QStringLiteral("No documents match."));
    browse.searchField()->setText(QStringLiteral("Paint"));
    // The list was empty after the last search, so waiting for one row as well makes sure that the
    // result of this search has come in.
    ASSERT_TRUE(test::waitFor([&] { return !browse.isLoading() && browse.listedIDs().size() == 1; }, 5000));
    // Return in the search field attaches the one hit without a click on its row. That picked
    // holds a single id also shows that the earlier submit added none.
    QTest::keyClick(browse.searchField(), Qt::Key_Return);
    EXPECT_EQ(picked, std::vector<std::int64_t>{far});
}

// The sheet's parts, Browse All, the rules and a line the bank file lacks, made in light, take each
// switch of appearance: each sheet carries the colour of the appearance switched to.
TEST_F(TransactionSheetTest, ItsPartsTakeEachAppearance) {
    // The widgets have to be built under light, so that the switches that follow test restyling
    // and not first styling.
    AppAppearances::apply(AppAppearance::light);
    LedgerTransaction line = bankLine("HARDWARE STORE", "2026-03-05", "-30.00");
    auto s = sheet(line);
    // The callback stays empty because nothing is attached in this test.
    LedgerBrowseDocuments browse(line, {});
    ASSERT_TRUE(test::waitFor([&] { return !browse.isLoading(); }, 5000));
    browse.show();
    LedgerRulesSheet rules({});
    QSignalSpy loadsDone(&rules, &LedgerRulesSheet::loadFinished);
    ASSERT_TRUE(loadsDone.wait(60000));
    CoveredLine lacking;
    lacking.document = 7;
    LedgerCoveredLabel covered(lacking);
    // Finds a label by its object name. A renamed label comes back as null, so the names here must
    // follow those in the widgets.
    const auto named = [](const QWidget& in, const char* name) {
        return in.findChild<QLabel*>(QString::fromLatin1(name));
    };
    // Colours are passed as functions, not values: they are read again after a switch, where a
    // stored colour would stay that of the light appearance.
    test::expectSheetsFollowEachSwitch({
        test::ThemedSheet::drawn("the line's detail", named(*s, "transactionDetail"), &Theme::mutedForeground),
        {"the empty list of documents", named(*s, "noMatchingDocuments"), &Theme::mutedForeground},
        test::ThemedSheet::drawn("the preview's hint", named(*s, "previewHint"), &Theme::mutedForeground),
        {"Browse All's empty line", named(browse, "browseEmpty"), &Theme::mutedForeground},
        // A window of its own, whose sheet holds the window's too.
        {"Browse All's face", &browse,
         [] {
             // Must match the window's own sheet text exactly, and is built anew on each call from
             // the colours then in force.
             return QStringLiteral("#browseDocuments { background: %1; border: 1px solid %2; }")
                 .arg(Theme::background().name(), Theme::border().name());
         }},
        test::ThemedSheet::drawn("the empty list of rules", named(rules, "noRules"), &Theme::mutedForeground),
        test::ThemedSheet::drawn("the line the bank file lacks", covered.label(), &Theme::warning),
    });
}

// The preview's fills, set through its palette, take each switch of appearance.
TEST_F(TransactionSheetTest, ThePreviewsFillFollowsEachSwitch) {
    AppAppearances::apply(AppAppearance::light);
    // A preview on its own, without sheet or document: showLoading brings up the page whose fill
    // is tested.
    TransactionPreview preview;
    preview.resize(480, 360);
    preview.showLoading(false);
    preview.show();
    test::expectSheetsFollowEachSwitch({test::ThemedSheet::drawn(
        "the loading page", preview.findChild<QWidget*>(QStringLiteral("previewLoading")), &Theme::muted)});
}

} // namespace
} // namespace qor
