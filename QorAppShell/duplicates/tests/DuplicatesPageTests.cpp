// The duplicates page over a real library fed real copies: a receipt imported twice and a statement
// downloaded again, with the receipt's
// decisions (keep both and its undo and redo through the banner and the window's undo stack, keep
// new, keep existing), a deletion refused while reading, an undo the store has nothing for, a
// comparison asked for by the copy banner, and the compare sheet's linked panes and flip view.

#include "guitesting/MenuClicks.h"
#include "guitesting/TestSupport.h"
#include "guitesting/WholeControls.h"

#include "appcore/AppTasks.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "controls/CopyBanner.h"
#include "controls/EntityPalette.h"
#include "controls/ToneLabel.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPane.h"
#include "documentpage/RecentPDFs.h"
#include "duplicates/ComparePanes.h"
#include "duplicates/DuplicateCompareView.h"
#include "duplicates/DuplicateFactsTable.h"
#include "duplicates/DuplicateHighlights.h"
#include "duplicates/DuplicatePreview.h"
#include "duplicates/DuplicateResolvedCard.h"
#include "duplicates/DuplicatesPage.h"
#include "duplicates/FlipView.h"
#include "duplicates/PendingDuplicateCard.h"
#include "library/ImportQueueModel.h"
#include "states/EmptyState.h"

#include <documents/ImportBatch.h>
#include <intake/ImportIntake.h>
#include <opening/Library.h>
#include <services/JsonCoding.h>
#include <store/ImportStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>
#include <testing/DocumentStoreTestSupport.h>
#include <QorPages/SamplePDF.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Six printed lines whose two prices add up to the total, 4.50 + 3.25 = 7.75. A line's index also
// sets its box on the page, so reordering the lines moves the boxes that import() stores.
const SamplePDF::Lines receipt = {
    "Corner Market", "123 Main Street, Springfield",  "Milk 2 percent organic 4.50", "Bread whole wheat loaf 3.25",
    "TOTAL 7.75",    "Thank you for shopping with us"};

// GoogleTest builds a new fixture object for each test, and SetUp() opens an encrypted library in
// it. A test then imports its documents, which sets original and copy, and calls show(), which
// puts a real page over a real model. Store and page work finishes through the event loop, so the
// tests wait on a condition before they check a result.
class DuplicatesPageTest : public ::testing::Test {
protected:
    // One test calls this again from its own body, so the folder name carries a counter:
    // library-1, then library-2, inside the same temporary directory. A second opening therefore
    // starts with no documents, reviews or custody events from the first.
    void SetUp() override {
        test::app();
        test::resetShellState();
        // Opened as the application opens a library, hooks and all: a copy is flagged when it is saved.
        const std::filesystem::path folder =
            libraries.filePath(QStringLiteral("library-%1").arg(++libraryCount)).toStdString();
        SymmetricKey filesKey{};
        filesKey.fill(7);
        store = Library::open(folder, LibraryKeys{DatabaseKey(32, 9), filesKey}).store;
        AppTasks::shared().openLibrary(store);
        RecentPDFs::shared().clear();
    }
    // The page goes first because it is a child of the window and also held by a unique_ptr:
    // deleting the window first would delete the page, and the pointer would then delete it a
    // second time. The model goes last of the three since the page was built on its raw pointer.
    void TearDown() override {
        page.reset();
        window.reset();
        model.reset();
        AppAppearances::apply(AppAppearance::light);
        // The compare request is reached through a static call and so outlives a test. Left in
        // place, it could open the sheet in the next test's page.
        DuplicatesModel::pendingCompare().reset();
        // The spy is connected before closeLibrary() so that the signal has a listener from the
        // start. wait() counts emissions that arrive while it runs the event loop, so this expects
        // the close to finish after the call has returned.
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
    }

    // A PDF of the pages written at this size, imported and read: its elements are its lines with
    // their boxes, its text the lines the reading found (the same for two copies of one receipt).
    std::int64_t import(const std::string& name, const std::vector<SamplePDF::Lines>& pages, double size = 12,
                        const std::optional<std::vector<std::string>>& text = std::nullopt,
                        const std::optional<DocumentCard>& card = std::nullopt) {
        const QString path = files.filePath(QString::fromStdString(name));
        SamplePDF::write(pages, path.toStdString(), size, false);
        ImportIntake::intake({path.toStdString()}, *store, "picked");
        // The id is looked up by file name among the library's rows. Names must differ within one
        // library: with two rows of the same name the last one listed would win, and with no match
        // the id stays 0.
        std::int64_t id = 0;
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) id = row.id;
        store->documents().setPageCount(std::int64_t(pages.size()), id);
        for (std::size_t p = 0; p < pages.size(); ++p) {
            std::vector<PageElement> elements;
            std::string pageText;
            for (std::size_t i = 0; i < pages[p].size(); ++i) {
                // The box is computed from the line's index on its page and the same font size the
                // PDF was written with, so stored boxes lie over the printed lines. A different
                // size here would put the difference outlines beside the text.
                elements.push_back({pages[p][i], SamplePDF::lineBox(std::int64_t(i), size), "line"});
                pageText += pages[p][i] + "\n";
            }
            // A given text replaces the saved page text and nothing else: the elements still hold
            // the lines as printed. That lets two files read the same and yet differ in print. It
            // needs one entry for each page, because it is indexed by page without a check.
            if (text) pageText = (*text)[p];
            // Pages are stored counting from 1, while the loop counts from 0. The elements go in
            // as JSON next to the text, so the text and the printed lines can disagree on purpose.
            store->documents().savePage(id, std::int64_t(p + 1), pageText, std::nullopt, toJson(elements).dump(),
                                        "text", std::nullopt, 0, std::nullopt);
        }
        // The card is stored before finishDocument(), so its figures are already in the library
        // when the document is finished and compared with the others. The statement test depends
        // on this, as its two page texts differ.
        if (card) store->chunks().saveIndex(*card, {}, {}, std::nullopt, id, 1.0);
        store->documents().finishDocument(id);
        return id;
    }
    // A receipt and a copy of it that prints one line more; the reading found the same text.
    void importPair() {
        // The receipt goes in first, so the second import is the one flagged and its duplicate_of
        // names this id.
        original = import("receipt.pdf", {receipt});
        SamplePDF::Lines again = receipt;
        again.push_back("Reprinted copy");
        // Built just as import() builds a page's text, each line followed by a newline, so both
        // documents store the same string. The copy's elements have a seventh line that this text
        // leaves out: the pair matches by its text and differs by one printed line.
        std::string text;
        for (const std::string& line : receipt) text += line + "\n";
        copy = import("receipt (1).pdf", {again}, 12, std::vector{text});
        ASSERT_EQ(value("SELECT duplicate_of FROM documents WHERE id = " + std::to_string(copy)), original);
    }
    void show(bool withUndo = true, QSize size = {1100, 860}) {
        // The model gets a new, empty batch, because the documents were imported straight into the
        // store and not through the model.
        model = std::make_unique<ImportQueueModel>(store, std::make_shared<ImportBatch>(), nullptr);
        window = std::make_unique<QWidget>();
        // The stack is a child of the window and is there before the page is built. With withUndo
        // false the window has no stack, and the banner's Undo has to work without one.
        if (withUndo) undo = new QUndoStack(window.get());
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        page.reset(new DuplicatesPage(
            model.get(), [this](qint64 id) { opened.push_back(id); }, window.get()));
        box->addWidget(page.get());
        window->resize(size);
        window->show();
        model->refresh(true);
        settle();
    }
    void settle() {
        // The wait has two stages. First the queue model must be idle and the page's own load
        // finished; then 30 ms of events let work that the load set off get started, and the last
        // wait sees that work through. One wait alone could return in the gap between the two.
        ASSERT_TRUE(test::waitFor(
            [this] { return !model->busy() && page->model()->load() != DuplicatesModel::Load::loading; }, 10000));
        QTest::qWait(30);
        ASSERT_TRUE(test::waitFor([this] { return !model->busy(); }, 10000));
    }
    // Gives the first column of the first row as a number, and -1 both for no row and for NULL. A
    // test for a cleared duplicate_of therefore asks for "duplicate_of IS NULL" and expects 1,
    // which a missing document can't produce.
    std::int64_t value(const std::string& sql) {
        return store->database().withConnection([&](const SQLConnection& c) {
            const SQLRows rows = c.query(sql);
            return rows.empty() ? -1 : rows[0][0].intValue().value_or(-1);
        });
    }
    // Gives an empty string both for no row and for NULL, so a check against a non-empty status
    // fails in either case.
    std::string text(const std::string& sql) {
        return store->database().withConnection([&](const SQLConnection& c) {
            const SQLRows rows = c.query(sql);
            return rows.empty() ? std::string() : rows[0][0].textValue().value_or("");
        });
    }
    // Ordered by rowid, so back() is the event written last. The events are found by document id
    // without joining documents, which lets a test read the history of a document that has been
    // deleted. Callers use back() directly, so the id must have at least one event.
    std::vector<std::string> custody(std::int64_t id) {
        return store->database().withConnection([&](const SQLConnection& c) {
            std::vector<std::string> types;
            for (const SQLRow& row :
                 c.query("SELECT type FROM custody_events WHERE document_id = ?1 ORDER BY rowid", {SQLValue(id)}))
                types.push_back(row[0].textValue().value_or(""));
            return types;
        });
    }
    // Looked up anew on each call, because a decision removes the card and an undo brings back
    // another one. It is null while the pair isn't pending, and the tests use that to see a card
    // come and go. Don't keep the pointer across a wait.
    PendingDuplicateCard* card() { return page->card(copy); }
    // Does nothing unless QOR_SCREENSHOTS names a folder, so normal runs skip the 80 ms pause as
    // well. The result of save() is ignored: a picture that can't be written doesn't fail the
    // test.
    void shoot(QWidget* what, const char* name) {
        const QByteArray folder = qgetenv("QOR_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(80);
        what->grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name) + ".png");
    }
    // Ready means that both sides have left the loading state, not that they have a picture; a
    // test that needs the page checks preview->page() itself. The card is fetched again at each
    // poll since a refresh may replace it.
    bool waitForPreviews() {
        return test::waitFor(
            [this] {
                return card() && card()->preview(true) && card()->preview(false) &&
                       card()->preview(true)->state() != DuplicatePreview::State::loading &&
                       card()->preview(false)->state() != DuplicatePreview::State::loading;
            },
            10000);
    }

    // Declared before the store, so it is destroyed after it: the library's last reference in the
    // fixture is released before the temporary directory removes the folder. The same reverse
    // order takes down page, window and model as TearDown() does.
    QTemporaryDir libraries;
    int libraryCount = 0;
    std::shared_ptr<ImportStore> store;
    std::unique_ptr<ImportQueueModel> model;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<DuplicatesPage> page;
    // Owned by the window, so it is valid until the window is reset. show(false) leaves it as it
    // was, and such a test must not use it.
    QUndoStack* undo = nullptr;
    std::vector<qint64> opened;
    QTemporaryDir files;
    std::int64_t original = 0, copy = 0;
};

// With nothing to review the page says so in one block: its icon, title and text stay together.
TEST_F(DuplicatesPageTest, TheEmptyPageKeepsItsTitleAndTextTogether) {
    show();
    for (int height : {600, 900}) {
        window->resize(1100, height);
        QWidget* empty = nullptr;
        ASSERT_TRUE(test::waitFor(
            [&] {
                empty = page->findChild<QWidget*>(QStringLiteral("duplicates.empty"));
                return empty && empty->isVisible();
            },
            20000));
        QApplication::processEvents();
        EXPECT_EQ(test::stretchedLabels(empty), QStringList()) << "at " << height;
    }
}

TEST_F(DuplicatesPageTest, AnExpandedPairShowsItsFactsAndBothFirstPagesWithTheLineOnlyOnePrints) {
    importPair();
    show();
    EXPECT_EQ(page->countText(), QStringLiteral("1 possible duplicate to review"));
    ASSERT_TRUE(card());
    EXPECT_TRUE(card()->isExpanded()); // the first pair opens by itself
    EXPECT_TRUE(card()->headerText().startsWith(QStringLiteral("receipt (1).pdf")));
    ASSERT_TRUE(waitForPreviews());
    // The differing lines can come later than the pictures, hence a second wait. They are found
    // from the stored elements: the copy has seven lines, the receipt six, and the one without a
    // partner is "Reprinted copy".
    ASSERT_TRUE(test::waitFor([&] { return card()->preview(true)->highlights()->lines().size() == 1; }, 5000));
    EXPECT_EQ(card()->preview(true)->highlights()->lines()[0].text, "Reprinted copy");
    EXPECT_TRUE(card()->preview(false)->highlights()->lines().empty());
    EXPECT_EQ(card()->preview(true)->highlights()->accessibleName(), QStringLiteral("1 line differs"));
    // The crop holds the read lines, so the box lands inside the picture.
    const DuplicatePreview* preview = card()->preview(true);
    ASSERT_TRUE(preview->page());
    EXPECT_EQ(preview->page()->image.width(), 1400);
    // The line's box is mapped from page coordinates through the crop onto the drawn picture, here
    // placed at the origin. The check below allows 3 pixels on each side for an outline drawn
    // around a line at the edge.
    const auto boxes = DuplicateHighlights::boxes(preview->highlights()->lines(), preview->page()->crop.rect,
                                                  QRectF(QPointF(), preview->imageRect().size()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(QRectF(QPointF(), preview->imageRect().size()).adjusted(-3, -3, 3, 3).contains(boxes[0]));
    ASSERT_TRUE(card()->facts());
    // The facts compare what was read, and the highlights compare what is printed. This pair has
    // the same text and no cards, so nothing differs here although one line is outlined above.
    EXPECT_EQ(card()->facts()->heading(), QStringLiteral("Nothing differs in what was read"));
    shoot(window.get(), "duplicates-pair-expanded");
    AppAppearances::apply(AppAppearance::dark);
    shoot(window.get(), "duplicates-pair-expanded-dark");
    AppAppearances::apply(AppAppearance::light);
    window->resize(640, 860);
    QApplication::processEvents();
    shoot(window.get(), "duplicates-narrow");
}

// A statement downloaded again differs from the first file by its download stamp alone, so its text
// is not the same: the figures the reading found pair it, and the stamp is the line each side lacks.
TEST_F(DuplicatesPageTest, AStatementDownloadedAgainIsPairedByItsFiguresAndOnlyItsStampDiffers) {
    const SamplePDF::Lines body = {"Premi\u00e8re Banque du Nord",
                                   "Statement of account ending 4821",
                                   "1 Mar 2026 \u2013 31 Mar 2026",
                                   "03/05 Caf\u00e9 Z\u00fcrich \u22124.50",
                                   "03/09 Hauptstra\u00dfe B\u00e4ckerei \u221212.80",
                                   "03/15 Payroll \u00d8rsted ApS +2,400.00",
                                   "Closing balance 3,117.35"};
    DocumentCard statement;
    statement.type = DocumentKind::bankStatement;
    statement.issuer = "Premi\u00e8re Banque du Nord";
    statement.date = CardDay::fromText("2026-03-31");
    statement.totalCents = 311735;
    statement.statement = CardStatement{};
    statement.statement->accountNumber = "****4821";
    statement.statement->closingCents = 311735;
    using K = CardTransaction::Kind;
    using test::line;
    statement.transactions = {line("Caf\u00e9 Z\u00fcrich", 450, K::purchase, "2026-03-05"),
                              line("Hauptstra\u00dfe B\u00e4ckerei", 1280, K::purchase, "2026-03-09"),
                              line("Payroll \u00d8rsted ApS", 240000, K::deposit, "2026-03-15")};
    SamplePDF::Lines first = body, again = body;
    first.push_back("Downloaded 19 Dec 2026 09:14");
    again.push_back("Downloaded 20 Dec 2026 18:02");
    // No text is passed in, so the stored text includes the download stamp and the two texts are
    // unequal. A match can then come from the card alone, which the reason checked below confirms.
    original = import("statement-2026-03.pdf", {first}, 12, std::nullopt, statement);
    copy = import("statement-2026-03 (1).pdf", {again}, 12, std::nullopt, statement);
    EXPECT_EQ(text("SELECT duplicate_reason FROM documents WHERE id = " + std::to_string(copy)),
              "the same statement (issuer, date, total, transactions)");
    show();
    ASSERT_TRUE(card());
    // Both sides sum up to the same figures.
    const QString summary = QStringLiteral("Premi\u00e8re Banque du Nord \u00b7 Bank statement \u00b7 Mar 31, 2026");
    EXPECT_TRUE(card()->headerText().startsWith(summary));
    EXPECT_TRUE(card()->headerText().contains(QStringLiteral(" \u2194 ") + summary));
    ASSERT_TRUE(waitForPreviews());
    // Gives the text of the differing line if there is exactly one, and an empty string for none
    // or several. Waiting for both sides to be non-empty thus also proves that nothing but the
    // stamp was marked.
    const auto stamp = [&](bool isNew) {
        const auto& lines = card()->preview(isNew)->highlights()->lines();
        return lines.size() == 1 ? QString::fromStdString(lines[0].text) : QString();
    };
    ASSERT_TRUE(test::waitFor([&] { return !stamp(true).isEmpty() && !stamp(false).isEmpty(); }, 5000));
    EXPECT_EQ(stamp(true), QStringLiteral("Downloaded 20 Dec 2026 18:02"));
    EXPECT_EQ(stamp(false), QStringLiteral("Downloaded 19 Dec 2026 09:14"));
    ASSERT_TRUE(card()->facts());
    EXPECT_EQ(card()->facts()->heading(), QStringLiteral("Nothing differs in what was read"));
    // Starts false, so the check also fails if the facts have no "Number" row at all. The card's
    // "****4821" is shown as "ending 4821".
    bool ending = false;
    for (const DuplicateFact& fact : card()->facts()->facts())
        if (fact.label == QStringLiteral("Number"))
            ending = fact.same() && fact.newValue == QStringLiteral("ending 4821");
    EXPECT_TRUE(ending);

    // Keeping the first download deletes the second, its transactions with it.
    card()->keepThisOne(false)->click();
    ASSERT_TRUE(page->confirmation());
    page->confirmation()->findChild<QPushButton*>(QStringLiteral("document.confirmDelete"))->click();
    ASSERT_TRUE(test::waitFor([&] { return page->model()->resolved() == 1; }, 5000));
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 1);
    EXPECT_EQ(value("SELECT count(*) FROM transactions WHERE document_id = " + std::to_string(copy)), 0);
    EXPECT_EQ(value("SELECT count(*) FROM transactions WHERE document_id = " + std::to_string(original)), 3);
}

TEST_F(DuplicatesPageTest, KeepBothUndoesAndRedoesThroughTheBannerAndTheWindowsUndoStack) {
    importPair();
    show();
    ASSERT_TRUE(card() && card()->keepButton());
    card()->keepButton()->click();
    // The click only starts the decision; kept() is filled once the store has answered. The checks
    // on the database and the undo stack have to come after that.
    ASSERT_TRUE(test::waitFor([&] { return page->model()->kept().has_value(); }, 5000));
    settle();
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Kept both documents."));
    EXPECT_EQ(text("SELECT status FROM duplicate_reviews WHERE document_id = " + std::to_string(copy)), "dismissed");
    EXPECT_EQ(custody(copy).back(), "duplicate_kept");
    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Keep Both"));
    EXPECT_EQ(page->model()->resolved(), 1);
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("duplicates.kept"))->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("duplicates.allReviewed")));
    shoot(window.get(), "duplicates-all-reviewed");

    // The banner's Undo goes through the undo stack.
    page->findChild<QPushButton*>(QStringLiteral("duplicates.undo"))->click();
    ASSERT_TRUE(test::waitFor([&] { return card() != nullptr; }, 5000));
    settle();
    // Undo takes back all of the decision: the banner's state, the resolved count and the review
    // row. The copy's last custody event is duplicate_flagged again, as before the decision.
    EXPECT_FALSE(page->model()->kept());
    EXPECT_EQ(page->model()->resolved(), 0);
    EXPECT_EQ(value("SELECT count(*) FROM duplicate_reviews"), 0);
    EXPECT_EQ(custody(copy).back(), "duplicate_flagged");
    EXPECT_TRUE(undo->canRedo());

    // Redo and undo again from the Edit menu's commands.
    undo->redo();
    ASSERT_TRUE(test::waitFor([&] { return card() == nullptr; }, 5000));
    settle();
    // Keeping both clears duplicate_of, and the undo below must put the same original's id back,
    // not just any flag.
    EXPECT_EQ(value("SELECT duplicate_of IS NULL FROM documents WHERE id = " + std::to_string(copy)), 1);
    undo->undo();
    ASSERT_TRUE(test::waitFor([&] { return card() != nullptr; }, 5000));
    EXPECT_EQ(value("SELECT duplicate_of FROM documents WHERE id = " + std::to_string(copy)), original);
    EXPECT_EQ(undo->count(), 1); // registered once
}

// A card's menu, opened with a right click on its header, while the pair is settled elsewhere: the
// card goes and its menu with it. Then Keep Both picked from a new card's menu keeps both.
TEST_F(DuplicatesPageTest, ACardsMenuGoesWithTheCardAndKeepsBothAsPicked) {
    importPair();
    show();
    ASSERT_TRUE(card());
    // A QPointer turns null when its object is deleted, so it shows that this very card went.
    // card() could not tell that from a card replaced by a new one.
    QPointer<PendingDuplicateCard> shown(card());
    EXPECT_TRUE(test::withMenuOpen([&] { test::rightClickThroughWindow(shown->header()); },
                                   [&](QMenu* menu) {
                                       EXPECT_TRUE(test::menuTitles(menu).contains(QStringLiteral("Keep Both")));
                                       // Decides through the model while the menu is still open,
                                       // so the card is removed under its own menu. The wait
                                       // inside the callback keeps the menu up until the card is
                                       // gone.
                                       page->model()->keepBoth(*page->model()->row(copy));
                                       EXPECT_TRUE(test::waitFor([&] { return !shown; }, 10000));
                                   }));
    settle();
    undo->undo();
    ASSERT_TRUE(test::waitFor([&] { return card() != nullptr; }, 5000));
    settle();
    // The new card exists before it is laid out and shown. The right click is sent through the
    // window to the header's place, so the header has to be visible first.
    ASSERT_TRUE(test::waitFor([&] { return card()->header()->isVisible(); }, 5000));
    EXPECT_TRUE(
        test::pickFromMenu([&] { test::rightClickThroughWindow(card()->header()); }, QStringLiteral("Keep Both")));
    ASSERT_TRUE(test::waitFor([&] { return card() == nullptr; }, 10000));
    EXPECT_EQ(text("SELECT status FROM duplicate_reviews WHERE document_id = " + std::to_string(copy)), "dismissed");
}

TEST_F(DuplicatesPageTest, KeepingOneSideDeletesTheOtherAfterTheConfirmation) {
    const struct {
        const char* name;
        bool keepNew; // the new document stays
    } cases[] = {{"keep new", true}, {"keep existing", false}};
    for (const auto& c : cases) {
        importPair();
        show();
        ASSERT_TRUE(card() && card()->keepThisOne(c.keepNew)) << c.name;
        card()->keepThisOne(c.keepNew)->click();
        ASSERT_TRUE(page->confirmation()) << c.name;
        // The button names the side that stays, so the other one is deleted: keepThisOne(true)
        // removes receipt.pdf, the original, and keepThisOne(false) removes "receipt (1).pdf", the
        // copy.
        const std::int64_t gone = c.keepNew ? original : copy, stays = c.keepNew ? copy : original;
        const std::string goneName = c.keepNew ? "receipt.pdf" : "receipt (1).pdf";
        EXPECT_EQ(page->confirmation()->text(),
                  QString::fromUtf8(c.keepNew ? "Keep the new document and delete the existing \u201C"
                                              : "Keep the existing document and delete the new \u201C") +
                      QString::fromStdString(goneName) + QStringLiteral("\u201D?"))
            << c.name;
        if (!c.keepNew) shoot(window.get(), "duplicates-delete-confirmation");
        page->confirmation()->findChild<QPushButton*>(QStringLiteral("document.confirmDelete"))->click();
        ASSERT_TRUE(test::waitFor([&] { return page->model()->resolved() == 1; }, 5000)) << c.name;
        settle();
        EXPECT_EQ(lastAnnouncement(),
                  QStringLiteral("Deleted \u201C") + QString::fromStdString(goneName) + QStringLiteral("\u201D."));
        EXPECT_EQ(value("SELECT count(*) FROM documents WHERE id = " + std::to_string(gone)), 0) << c.name;
        EXPECT_EQ(value("SELECT count(*) FROM documents WHERE id = " + std::to_string(stays)), 1) << c.name;
        // The custody history outlasts the document: its row is gone from documents, yet its last
        // event can still be read.
        EXPECT_EQ(custody(gone).back(), "document_deleted") << c.name;
        // The review tells the two sides apart: "original deleted" when the new document stays,
        // "deleted" when the copy goes. The query needs no WHERE because each case runs in its own
        // library with one pair.
        EXPECT_EQ(text("SELECT status FROM duplicate_reviews"), c.keepNew ? "original deleted" : "deleted") << c.name;
        // The decision shows under All as a resolved card.
        page->findChild<QComboBox*>(QStringLiteral("duplicates.filter"))->setCurrentText(QStringLiteral("All"));
        EXPECT_EQ(page->countText(), QStringLiteral("1 duplicate"));
        EXPECT_TRUE(page->findChild<DuplicateResolvedCard*>()) << c.name;
        if (c.keepNew) shoot(window.get(), "duplicates-resolved-all");
        page.reset();
        window.reset();
        // Closes this case's library and opens an empty one for the next. After the last case this
        // leaves a library open, which GoogleTest's own TearDown() then closes; without it that
        // call would wait for a close signal with no library to close.
        TearDown();
        SetUp();
    }
}

TEST_F(DuplicatesPageTest, ADeletionRefusedWhileReadingLeavesThePairAndSaysWhy) {
    importPair();
    show();
    // The status is changed straight in the database, which the model doesn't notice by itself, so
    // the refresh that follows is needed before the page is used.
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET status = 'reading' WHERE id = ?1", {SQLValue(copy)});
    });
    model->refresh(true);
    settle();
    page->model()->deleteFocused(); // the Delete key: the new one, after the confirmation
    ASSERT_TRUE(page->confirmation());
    page->confirmation()->findChild<QPushButton*>(QStringLiteral("document.confirmDelete"))->click();
    ASSERT_TRUE(test::waitFor([&] { return page->model()->problem().has_value(); }, 5000));
    EXPECT_EQ(*page->model()->problem(),
              QStringLiteral("That didn't work: It's being read right now. Try again shortly."));
    EXPECT_EQ(lastAnnouncement(), *page->model()->problem());
    EXPECT_TRUE(page->findChild<EntityErrorBox*>()->isVisible());
    EXPECT_EQ(page->model()->resolved(), 0);
    // The refusal must also end the pending deletion; otherwise the page would still count as
    // asking, with no question on screen.
    EXPECT_FALSE(page->model()->deleting());
    EXPECT_TRUE(card());
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 2);
    // Once the copy is read the refusal's cause is gone, and so is its notice.
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET status = 'saved' WHERE id = ?1", {SQLValue(copy)});
    });
    model->refresh(true);
    EXPECT_TRUE(test::waitFor([&] { return !page->model()->problem(); }, 20000))
        << page->model()->problem().value_or(QString()).toStdString();
    EXPECT_FALSE(page->findChild<EntityErrorBox*>()->isVisible());
}

// The kept banner's undo after the matched document went: the store restores no flag, so nothing is
// announced and the counts and the banner stay.
TEST_F(DuplicatesPageTest, AnUndoTheStoreHasNothingForChangesNothing) {
    importPair();
    show(false);
    card()->keepButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return page->model()->kept().has_value(); }, 5000));
    settle();
    // The original is deleted through the store, behind the page's back, so the banner still
    // offers an undo that would need it.
    store->duplicates().deleteDocument(original);
    settle();
    const QString before = lastAnnouncement();
    page->findChild<QPushButton*>(QStringLiteral("duplicates.undo"))->click();
    // The expected outcome is that nothing happens, so there is no condition to wait for. The
    // fixed 300 ms gives a wrong announcement or a changed count time to show up.
    QTest::qWait(300);
    settle();
    EXPECT_EQ(lastAnnouncement(), before);
    EXPECT_EQ(page->model()->resolved(), 1);
    EXPECT_TRUE(page->model()->kept());
    EXPECT_FALSE(page->model()->problem());
    EXPECT_EQ(value("SELECT duplicate_of IS NULL FROM documents WHERE id = " + std::to_string(copy)), 1);
}

TEST_F(DuplicatesPageTest, EmptyStatesByFilter) {
    show();
    const struct {
        const char* filter;
        const char* title;
    } cases[] = {{"Pending", "No duplicates to review"},
                 {"All", "No duplicates to review"},
                 {"Kept Both", "No pairs kept"},
                 {"Deleted", "No copies deleted"}};
    for (const auto& c : cases) {
        page->findChild<QComboBox*>(QStringLiteral("duplicates.filter"))->setCurrentText(QString::fromLatin1(c.filter));
        // The wording is checked through the model's function for the chosen filter, and the next
        // line checks that the page shows an empty state at all. "Pending" and "All" share one
        // title.
        EXPECT_EQ(DuplicatesModel::emptyTitle(page->model()->filter()), QString::fromLatin1(c.title)) << c.filter;
        EXPECT_TRUE(page->findChild<EmptyState*>(QStringLiteral("duplicates.empty"))) << c.filter;
    }
    page->findChild<QComboBox*>(QStringLiteral("duplicates.filter"))->setCurrentText(QStringLiteral("Pending"));
    shoot(window.get(), "duplicates-empty");
}

TEST_F(DuplicatesPageTest, TheCopyBannersCompareOpensTheSheetOnThatPair) {
    importPair();
    show();
    ASSERT_FALSE(page->sheet());
    // The banner stands alone, without a parent or a link to the page. Its request travels through
    // DuplicatesModel::pendingCompare(), where the page picks it up; the slot must be empty once
    // the sheet is open, or the request could be served twice.
    CopyBanner banner(copy, QStringLiteral("receipt.pdf"), QStringLiteral("the same text"), {}, {});
    banner.compare();
    ASSERT_TRUE(test::waitFor([&] { return page->sheet() && page->compareView(); }, 5000));
    EXPECT_FALSE(DuplicatesModel::pendingCompare());
    DuplicateCompareView* view = page->compareView();
    ASSERT_TRUE(test::waitFor([&] { return view->state() == DuplicateCompareView::State::loaded; }, 10000));
    EXPECT_EQ(view->pairText(), QStringLiteral("Pair 1 of 1"));
    EXPECT_FALSE(view->previous()->isEnabled());
    EXPECT_FALSE(view->next()->isEnabled());
    EXPECT_EQ(view->panes()->caption(true), QStringLiteral("1 line differs from the existing one"));
    EXPECT_EQ(view->panes()->caption(false), QStringLiteral("No lines differ"));
    // Both documents are read by the page service; the outlines come with them.
    const auto parsed = [&](bool isNew) { return view->panes()->pane(isNew)->view()->ready(); };
    ASSERT_TRUE(test::waitFor([&] { return parsed(true) && parsed(false); }, 30000));
    // Outlines are kept by page, counting from 0. A document with no differing line has no entry
    // at all rather than an entry with an empty list, so the other side is tested with empty().
    ASSERT_EQ(view->panes()->pane(true)->view()->outlines().pages.count(0), 1u);
    EXPECT_EQ(view->panes()->pane(true)->view()->outlines().pages.at(0).size(), 1u);
    EXPECT_TRUE(view->panes()->pane(false)->view()->outlines().pages.empty());
    EXPECT_EQ(view->fileItems().size(), 3);
    shoot(page->sheet(), "duplicates-sheet-side-by-side");
    AppAppearances::apply(AppAppearance::dark);
    shoot(page->sheet(), "duplicates-sheet-dark");
    AppAppearances::apply(AppAppearance::light);

    // Keep New asks over the sheet; the keep items leave the File menu meanwhile.
    view->button(QStringLiteral("Keep New"))->click();
    ASSERT_TRUE(page->confirmation());
    EXPECT_EQ(page->confirmation()->parentWidget(), page->sheet());
    EXPECT_TRUE(view->fileItems().isEmpty());
    shoot(page->sheet(), "duplicates-sheet-delete-confirmation");
    // Rejecting must end the pending deletion and leave both documents in the store; the sheet
    // stays open and is closed by its own button afterwards.
    page->confirmation()->reject();
    ASSERT_TRUE(test::waitFor([&] { return !page->model()->deleting(); }, 2000));
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 2);
    view->button(QStringLiteral("Close"))->click();
    EXPECT_FALSE(page->model()->comparing());
}

// Adds a longer pair to the fixture, for tests that scroll, zoom, stack and flip. openSheet()
// gives back the loaded view, and expectInStep() checks that one pane follows the other.
class ComparePanesTest : public DuplicatesPageTest {
protected:
    // The sheet open on a pair of a five-page and a three-page document.
    DuplicateCompareView* openSheet(QSize size = {1300, 900}) {
        // The first three pages have the same lines in both documents, so the longer one has 2
        // pages of 30 lines to itself: the 60 differing lines that the tests count.
        std::vector<SamplePDF::Lines> five, three;
        for (int p = 0; p < 5; ++p) {
            SamplePDF::Lines lines;
            for (int i = 0; i < 30; ++i)
                lines.push_back("Statement page " + std::to_string(p + 1) + " line " + std::to_string(i));
            five.push_back(lines);
            if (p < 3) three.push_back(lines);
        }
        original = import("statement.pdf", three);
        // Written at size 11 against the original's 12, so equal lines lie at different heights.
        // They still have to match, which shows that lines are paired by their words and not by
        // their place.
        copy = import("statement again.pdf", five, 11);
        // The flag is written by hand, so the pair doesn't depend on a matching rule for documents
        // of unequal length. It must happen before show(), whose first load reads it.
        store->database().withConnection([&](const SQLConnection& c) {
            c.execute("UPDATE documents SET duplicate_of = ?1, duplicate_reason = 'the same text' WHERE id = ?2",
                      {SQLValue(original), SQLValue(copy)});
        });
        show(true, size);
        page->model()->compare(*page->model()->row(copy), true);
        // EXPECT is used here because a failed ASSERT returns without a value, which doesn't
        // compile in a function that returns a pointer.
        EXPECT_TRUE(test::waitFor([&] { return page->compareView() != nullptr; }, 5000));
        DuplicateCompareView* view = page->compareView();
        EXPECT_TRUE(test::waitFor([&] { return view->state() == DuplicateCompareView::State::loaded; }, 10000));
        // Both documents are read by the page service; their outlines come with them.
        EXPECT_TRUE(test::waitFor(
            [&] { return view->panes()->pane(true)->view()->ready() && view->panes()->pane(false)->view()->ready(); },
            30000));
        QTest::qWait(100);
        return view;
    }
    // The first view is the one that was moved, the second the one that should have followed. The
    // point at each view's top left corner is compared as a page and a position on it, which works
    // whatever the scroll bars' ranges are.
    static void expectInStep(PdfDocumentView* a, PdfDocumentView* b, const char* what) {
        const auto pa = a->pagePoint({0, 0}), pb = b->pagePoint({0, 0});
        ASSERT_TRUE(pa && pb) << what;
        const int last = b->pageCount() - 1;
        // A leader on a page that the follower lacks leaves the follower on its last page: with
        // the leader at index 4 of five pages and a three-page follower, min(4, 2) expects 2.
        // Positions are then not compared, since the pages differ.
        EXPECT_EQ(pb->first, std::min(pa->first, last)) << what;
        if (pa->first <= last) {
            // Across only as far as the follower can scroll: a page narrower than its view is centred.
            if (b->horizontalScrollBar()->maximum() > 0) {
                EXPECT_NEAR(pa->second.x(), pb->second.x(), 1.0) << what;
            }
            // A follower at the end of its range can't scroll further and may rightly lag behind,
            // so the height is compared only while it has room left.
            if (b->verticalScrollBar()->value() < b->verticalScrollBar()->maximum()) {
                EXPECT_NEAR(pa->second.y(), pb->second.y(), 1.0) << what;
            }
        }
        EXPECT_NEAR(a->scaleFactor(), b->scaleFactor(), 0.001) << what;
    }
};

TEST_F(ComparePanesTest, EitherPaneScrolledOrZoomedTakesTheOtherAlong) {
    DuplicateCompareView* view = openSheet();
    ComparePanes* panes = view->panes();
    ASSERT_FALSE(panes->stacked());
    PdfDocumentView* left = panes->pane(true)->view();
    PdfDocumentView* right = panes->pane(false)->view();
    ASSERT_TRUE(test::waitFor([&] { return left->ready() && right->ready(); }, 30000));
    EXPECT_EQ(panes->caption(true), QStringLiteral("60 lines differ from the existing one"));
    left->verticalScrollBar()->setValue(left->verticalScrollBar()->value() + 900);
    expectInStep(left, right, "left scrolled");
    // The roles are swapped here and the arguments with them, which proves that the link works
    // both ways and that the following pane doesn't push its own move back.
    right->verticalScrollBar()->setValue(right->verticalScrollBar()->value() + 300);
    expectInStep(right, left, "right scrolled");
    view->left()->zoomIn();
    expectInStep(left, right, "left zoomed");
    view->right()->zoomOut();
    expectInStep(right, left, "right zoomed");
    // Past the shorter document's end it stays on its last page.
    left->verticalScrollBar()->setValue(left->verticalScrollBar()->maximum());
    // currentPage() counts from 0 and page() from 1, so index 2 and page 3 are the same last page
    // of the three-page document.
    EXPECT_EQ(right->currentPage(), 2);
    EXPECT_EQ(view->right()->page(), 3);
}

TEST_F(ComparePanesTest, BelowSevenHundredSixtyThePanesStackAndLinkAgain) {
    DuplicateCompareView* view = openSheet();
    ComparePanes* panes = view->panes();
    // 759 and 760 lie on either side of the limit, and 700 stacks the panes again after they stood
    // side by side. Each change must leave them linked once, which the outline counts below would
    // show.
    const struct {
        int width;
        bool stacked;
    } cases[] = {{759, true}, {760, false}, {700, true}};
    for (const auto& c : cases) {
        page->sheet()->resize(c.width, 800);
        QApplication::processEvents();
        // The limit applies to the panes' width, while the test sizes the sheet. This makes sure
        // the two are equal before the stacking is judged.
        ASSERT_EQ(panes->width(), c.width);
        EXPECT_EQ(panes->stacked(), c.stacked) << c.width;
        EXPECT_EQ(panes->divider()->width() == 1, !c.stacked) << c.width;
        EXPECT_TRUE(panes->link()->linked()) << c.width;
        // The two pages only the longer one has, each line outlined once, not once per link.
        EXPECT_EQ(panes->pane(true)->view()->outlines().pages.size(), 2u) << c.width;
        EXPECT_EQ(panes->pane(true)->view()->outlines().pages.at(3).size(), 30u) << c.width;
    }
    shoot(page->sheet(), "duplicates-sheet-stacked");
}

TEST_F(ComparePanesTest, TheFlipViewSwapsTheTwoInOneSpot) {
    DuplicateCompareView* view = openSheet();
    // Pages are counted from 1 here, so the flip view starts at index 4. The three-page document
    // has no such page and shows min(4, 2) = 2, named "Page 3" in its label.
    view->left()->goToPage(5);
    view->setFlip(true);
    FlipView* flip = view->panes()->flipView();
    ASSERT_TRUE(flip);
    EXPECT_EQ(view->viewItem(), QStringLiteral("Stop Flip"));
    ASSERT_TRUE(test::waitFor([&] { return flip->shown(true) && flip->shown(false); }, 10000));
    EXPECT_EQ(flip->shown(true)->page, 4);
    EXPECT_EQ(flip->shown(false)->page, 2); // the shorter one shows its last page
    EXPECT_EQ(std::max(flip->shown(true)->image.width(), flip->shown(true)->image.height()), 1400);
    EXPECT_EQ(flip->pictureLabel(), QStringLiteral("Page 5 of the new document"));

    // Motion is switched on explicitly, so the result doesn't depend on the machine's own setting.
    // Blinking then starts by itself.
    flip->setStill(false);
    EXPECT_TRUE(flip->blinkSwitch()->isVisibleTo(flip));
    EXPECT_TRUE(flip->timer().isActive());
    // Waits for a real tick of the blink timer. The new document was showing, so after the first
    // swap the existing one is, and the click that follows brings the new one back.
    QSignalSpy swapped(&flip->timer(), &QTimer::timeout);
    ASSERT_TRUE(swapped.wait(60000));
    EXPECT_FALSE(flip->showingNew());
    flip->showOther()->click(); // stops the blinking
    EXPECT_TRUE(flip->showingNew());
    EXPECT_FALSE(flip->blinking());
    EXPECT_FALSE(flip->blinkSwitch()->isChecked());
    EXPECT_FALSE(flip->timer().isActive());
    flip->blinkSwitch()->setChecked(true);
    EXPECT_TRUE(flip->timer().isActive());
    shoot(page->sheet(), "duplicates-flip");

    flip->setStill(true); // reduced motion: no switch, no swapping by itself
    EXPECT_FALSE(flip->blinkSwitch()->isVisibleTo(flip));
    EXPECT_FALSE(flip->timer().isActive());
    // With motion reduced the button still swaps by hand: from the new document to the existing
    // one, with the timer staying off.
    flip->showOther()->click();
    EXPECT_FALSE(flip->showingNew());
    EXPECT_EQ(flip->pictureLabel(), QStringLiteral("Page 3 of the existing document"));
    view->setFlip(false);
    EXPECT_FALSE(view->panes()->flipView());
}

} // namespace
} // namespace qor
