// The info tab of a document's page over a real library: the sections of a receipt with items and
// a figure to check, corrections with their undo and redo, a refused change that leaves no undo
// step, the document date and its undo, hiding the checks, a line's category, the CSV export
// recorded in the chain of custody, and the page's archive copy carrying the custody key.

#include "appcore/TimeOfDay.h"
#include "guitesting/OpenedLibraryTest.h"

#include "appearance/AppStyle.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"
#include "appcore/AppTasks.h"
#include "custodyviews/CustodyTimeline.h"
#include "infopane/DocumentInfoView.h"
#include "documentpage/DocumentPageActions.h"
#include "documentpage/DocumentPageView.h"
#include "infopane/InfoSection.h"
#include "helpers/InfoText.h"

#include <base/HomeCurrency.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/cards/CardStore.h>
#include <store/documents/DocumentStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/CopyStore.h>
#include <store/documents/DocumentEditStore.h>
#include <store/documents/LibraryRowStore.h>
#include <custody/KeyedDigest.h>
#include <database/LibraryDatabase.h>
#include <store/cards/FigureRecheckStore.h>
#include <base/PlainError.h>
#include <pipeline/SampleLibrary.h>
#include <QorPages/SamplePDF.h>

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <fstream>

namespace qor {
namespace {

namespace fs = std::filesystem;

// The figures are chosen so that one check has something to find. The two items add up to the
// subtotal (2398 + 2568 = 4966 cents), but subtotal plus tax is 4966 + 248 = 5214, not the 4789 of
// the total, payment and transaction. Tests expect the total to read 47.89 and the date to be
// 2026-09-27, so changing either value here means changing them too.
DocumentCard receiptCard() {
    DocumentCard card;
    card.type = DocumentKind::receipt;
    card.date = CardDay::fromText("2026-09-27");
    card.issuer = "Greenleaf Märkt";
    card.title = "Greenleaf groceries";
    card.summary = "Groceries with member savings.";
    card.totalCents = 4789;
    card.subtotalCents = 4966;
    card.taxCents = 248;
    card.category = "Groceries & Supplies";
    // One entry has no letter and the other is written twice, so three entries must come out as a
    // single row under Key Numbers.
    card.keyNumbers = {"47.89", "Member 0047-2219", "Member 0047-2219"};
    // The beans carry no category and so fall back to the receipt's, while the oil has its own.
    // The category menus differ between these two cases. The beans' savings agree with their
    // prices: 2798 - 2398 = 400.
    CardItem beans;
    beans.description = "Coffee beans";
    beans.quantity = 2;
    beans.cents = 2398;
    beans.department = "Pantry";
    beans.regularCents = 2798;
    beans.savingsCents = 400;
    CardItem oil;
    oil.description = "Olive oil";
    oil.cents = 2568;
    oil.category = "Eating Out";
    card.items = {beans, oil};
    card.payments = {{"Visa", std::string("4417"), 4789, std::nullopt}};
    CardTransaction paid;
    paid.date = CardDay::fromText("2026-09-27");
    paid.merchant = "Greenleaf Märkt";
    paid.cents = 4789;
    paid.type = CardTransaction::BankType::pos;
    card.transactions = {paid};
    return card;
}

// Each test gets an opened library with the sample documents, in which one receipt holds the card
// from receiptCard(). A test that needs another card saves it over this one before calling open(),
// so the page loads the changed card from the start.
class DocumentInfoViewTest : public test::OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        // The currency code is set through a static call and outlives the fixture, so TearDown has
        // to clear it again. Fixing it here keeps the amounts independent of the machine's own
        // settings.
        HomeCurrency::setCachedCode("USD");
        ASSERT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::tagged), 6);
        // The sample receipt is found by its type, not by a fixed id. If several rows were
        // receipts, the last one would be used. Zero stands for none found, which the assertion
        // below turns into a stop before any card is saved under it.
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.type == std::optional<std::string>("receipt")) receipt = row.id;
        ASSERT_NE(receipt, 0);
        store->chunks().saveIndex(receiptCard(), {}, {}, std::nullopt, receipt, 1);
    }
    void TearDown() override {
        OpenedLibraryTest::TearDown();
        HomeCurrency::setCachedCode(std::nullopt);
    }
    // Builds the page, loads the document and returns only after loading has ended and the info
    // tab is chosen, so callers can look up widgets at once. Sections that arrive later, such as
    // the chain of custody, still need a wait of their own. The load check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<DocumentPageView> open(std::int64_t id, DocumentPageView::Options options = {}) {
        DocumentPageModel::Owner owner;
        owner.open = [this](std::int64_t other) { opened.push_back(other); };
        auto view = std::make_unique<DocumentPageView>(owner, std::move(options));
        // The stack is a child of the page and is created before the document is set, so it exists
        // by the time the page can register a step. The page owns it and deletes it.
        undo = new QUndoStack(view.get());
        view->resize(1000, 900);
        view->setDocument(id);
        view->show();
        EXPECT_TRUE(test::waitFor([&] { return !view->model()->loading(); }, 5000));
        view->setTab(DocumentPageView::Tab::info);
        return view;
    }
    // A one-page PDF taken in and not read yet.
    std::int64_t unread(const std::string& name, const std::string& text) {
        // The PDF is written to the test's temporary folder and imported through the ordinary
        // intake. The new document's id is then found by comparing the row's name with the full
        // file name, extension included. The result is 0 if no row has that name, so each call in
        // a test needs a name of its own.
        const QString pdf = out.filePath(QString::fromStdString(name));
        SamplePDF::write(std::vector<SamplePDF::Lines>{{text}}, pdf.toStdString(), 12, false);
        ImportIntake::intake({pdf.toStdString()}, *store, "picked");
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    // Waits for the page to show the state a change left.
    static bool settled(DocumentPageView& view, const std::function<bool(const DocumentDetail&)>& holds) {
        // Changes reach the page through the event loop, so a test polls for the state it expects
        // instead of reading it straight after a click. The predicate runs only when a detail is
        // present, but it must itself allow for a detail without a card if the document may have
        // none.
        return test::waitFor([&] { return view.infoView()->detail() && holds(*view.infoView()->detail()); }, 5000);
    }
    static QString shownValue(DocumentInfoView* info, const char* field) {
        // The row is looked up on every call, because the pane is made again after a save and a
        // kept pointer could refer to a row that is gone. A missing row gives an empty string,
        // which fails a comparison with a real value instead of crashing.
        auto* row = info->findChild<CardCorrectionRow*>(QStringLiteral("document.correction.") + field);
        if (!row) return {};
        return row->findChild<QLabel*>(QStringLiteral("document.correction.value"))->text();
    }
    // Counts the receipt's own export events whose payload contains the kind in quotation marks.
    // The quotes matter: a file name ending in .csv inside the payload does not match "csv" with a
    // quote on both sides. A null payload counts as empty text and so as no match.
    int exported(const std::string& kind) {
        const SQLRows found = store->database().withConnection([&](const SQLConnection& c) {
            return c.query("SELECT payload FROM custody_events WHERE type = 'exported' AND document_id = ?1",
                           {SQLValue(receipt)});
        });
        return static_cast<int>(std::count_if(found.begin(), found.end(), [&](const SQLRow& row) {
            return row[0].textValue().value_or("").find("\"" + kind + "\"") != std::string::npos;
        }));
    }

    std::int64_t receipt = 0;
    // Points to the stack of the page opened last, and is valid only while that page lives. A
    // second open() redirects it, so a test with two pages has to check the first one's steps
    // before opening the second.
    QUndoStack* undo = nullptr;
    std::vector<std::int64_t> opened;
    // Files that tests write go here, and the folder is removed together with the fixture.
    QTemporaryDir out;
};

TEST_F(DocumentInfoViewTest, AReceiptShowsItsSectionsItemsAndAFigureToCheck) {
    AppAppearances::apply(AppAppearance::light);
    auto view = open(receipt);
    DocumentInfoView* info = view->infoView();
    // The custody section is the last title in the expected list and may come after the page has
    // loaded, so the exact comparison of titles has to wait for it.
    ASSERT_TRUE(
        test::waitFor([&] { return info->sectionTitles().contains(QStringLiteral("Chain of custody")); }, 5000));
    EXPECT_EQ(info->sectionTitles(),
              (QStringList{"Identity", "Date", "Check These Figures", "Summary", "Key Numbers", "Transactions", "Items",
                           "Paid With", "Details", "Export", "Chain of custody"}));
    EXPECT_EQ(info->section(QStringLiteral("Key Numbers"))->rowCount(), 1)
        << "a number without a letter is left out, and one written twice is shown once";
    EXPECT_EQ(shownValue(info, "payee"), QStringLiteral("Greenleaf Märkt"));
    EXPECT_EQ(info->findChild<QLabel*>(QStringLiteral("document.dateText"))->text(), InfoText::dayText("2026-09-27"));
    // The lines' categories come as menus once the library's categories are loaded.
    ASSERT_TRUE(
        test::waitFor([&] { return info->findChild<QToolButton*>(QStringLiteral("document.itemCategory")); }, 5000));
    const auto buttons = info->findChildren<QToolButton*>(QStringLiteral("document.itemCategory"));
    // One button for each item, in the order of the card: index 0 is the beans, which show the
    // receipt's category, and index 1 is the oil with its own. Only the second menu offers a way
    // back to the receipt's category, since the first item already follows it.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("The receipt's category. Choose one for this item."));
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("Category of Coffee beans: Groceries & Supplies"));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("This item's category"));
    EXPECT_TRUE(buttons[1]->menu()->findChild<QAction*>(QStringLiteral("document.sameAsReceipt")));
    EXPECT_FALSE(buttons[0]->menu()->findChild<QAction*>(QStringLiteral("document.sameAsReceipt")));
    // The chip takes its category's palette colour ("emerald") in each appearance.
    test::expectSheetsFollowEachSwitch(
        {{"the receipt's category chip", buttons[0]->findChild<QLabel*>(QStringLiteral("document.categoryChip")),
          [] { return QColor(0x10, 0xB9, 0x81).name(); }}});

    // Pictures are saved only when this variable names a folder. The block changes the appearance,
    // the scroll position and the width, so it puts back the light appearance and the 1000 by 900
    // size for the steps that follow.
    if (qEnvironmentVariableIsSet("QOR_INFO_SHOTS")) {
        const QString folder = qEnvironmentVariable("QOR_INFO_SHOTS");
        view->grab().save(folder + QStringLiteral("/info-light.png"));
        QScrollBar* scroll = view->findChild<QScrollArea*>(QStringLiteral("document.infoTab"))->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        view->grab().save(folder + QStringLiteral("/info-bottom.png"));
        scroll->setValue(0);
        AppAppearances::apply(AppAppearance::dark);
        QCoreApplication::processEvents();
        view->grab().save(folder + QStringLiteral("/info-dark.png"));
        view->resize(760, 900);
        QCoreApplication::processEvents();
        view->grab().save(folder + QStringLiteral("/info-narrow.png"));
        AppAppearances::apply(AppAppearance::light);
        view->resize(1000, 900);
    }

    // A line takes a category of its own; no undo step is registered for it.
    const int steps = undo->count();
    // The beans start without a category, so any value on item 0 proves that the choice was
    // stored. The wait comes before the count is compared, because a step registered along with
    // the save would otherwise be missed.
    buttons[0]->menu()->actions().at(0)->trigger();
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) { return d.card->items[0].category.has_value(); }));
    EXPECT_EQ(undo->count(), steps);
}

// The moment a document was added reads in the style of its document date beside it, to the minute.
TEST_F(DocumentInfoViewTest, TheAddedMomentReadsInTheStyleOfTheDocumentDate) {
    // The seconds are 30 because no other part of this moment contains those digits: the day is
    // 27, the time 10:20 and the year 2026. Finding "30" in the text can therefore only mean that
    // the seconds are shown.
    const QDateTime added(QDate(2026, 9, 27), QTime(10, 20, 30));
    // The moment is written straight into the table before the page opens, since the import would
    // have stamped the current time.
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET added_at = ?1 WHERE id = ?2",
                  {SQLValue(std::int64_t(added.toSecsSinceEpoch())), SQLValue(receipt)});
    });
    auto view = open(receipt);
    DocumentInfoView* info = view->infoView();
    const QString day = info->findChild<QLabel*>(QStringLiteral("document.dateText"))->text();
    ASSERT_EQ(day, InfoText::dayText("2026-09-27"));
    QLabel* shown = nullptr;
    for (QWidget* row : info->findChildren<QWidget*>(QStringLiteral("info.row")))
        if (row->accessibleName() == QStringLiteral("Added"))
            shown = row->findChild<QLabel*>(QStringLiteral("info.value"));
    ASSERT_TRUE(shown) << "no Added row";
    EXPECT_EQ(shown->text(), day + QStringLiteral(", ") + timeOfDayText(QTime(10, 20)));
    EXPECT_FALSE(shown->text().contains(QStringLiteral("30")))
        << "the seconds are shown: " << shown->text().toStdString();
}

// In the room a 760 px window leaves the documents' preview, the pane needs no sideways scroll, with
// the custody timeline's widest header too, and a payee too long for its transaction line ends in an
// ellipsis, whole in its tooltip; the same name as the card's From stays on one line where it fits.
TEST_F(DocumentInfoViewTest, ANarrowPaneNeedsNoSidewaysScrollAndCutsALongPayee) {
    // The name is set both as the transaction's merchant and as the issuer, because the two places
    // treat it differently: the transaction line may cut it, while the From row has to show it
    // whole on one line.
    const std::string payee = "Greenleaf M\u00e4rkt Fresh Foods";
    DocumentCard card = receiptCard();
    card.transactions[0].merchant = payee;
    card.issuer = payee;
    store->chunks().saveIndex(card, {}, {}, std::nullopt, receipt, 1);
    // This puts the custody timeline into its state with the widest header. The setting is static
    // and is not tied to this page, so it is cleared at the end of the test.
    CustodyTimeline::setSessionProblem(
        [] { return QStringLiteral("This computer has no record of the library's last change."); });
    auto view = open(receipt);
    DocumentInfoView* info = view->infoView();
    ASSERT_TRUE(test::waitFor(
        [&] {
            // The widths mean nothing until the wide header is really there, so the test waits for
            // the pill's text and not just for the section.
            const auto* pill = info->findChild<QLabel*>(QStringLiteral("document.custody.pill"));
            return pill && pill->text() == QStringLiteral("History changed");
        },
        5000));
    auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("document.infoTab"));
    for (const int width : {1000, 500, 420}) {
        SCOPED_TRACE(width);
        view->resize(width, 900);
        // Handling one layout event can post further ones as child widgets pass their new sizes
        // on, so a single pass could measure a half-finished layout.
        for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
        std::string wide;
        // Collects the visible widgets whose right edge lies beyond the viewport, with their least
        // widths. It decides nothing itself; it only makes the failure message below name the
        // widgets that force the pane wider.
        for (QWidget* part : info->findChildren<QWidget*>())
            if (part->isVisible() && part->mapTo(info, QPoint(part->width(), 0)).x() > scroll->viewport()->width())
                wide += " " + std::string(part->metaObject()->className()) + "#" + part->objectName().toStdString() +
                        " (least " + std::to_string(part->minimumSizeHint().width()) + ")";
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
            << "the pane is " << info->width() << " wide in a view " << scroll->viewport()->width() << ":" << wide;
        auto* line = info->findChild<QWidget*>(QStringLiteral("info.line"));
        const auto texts = line->findChildren<QLabel*>();
        // The label is found by its tooltip, which holds the full name at every width, since its
        // text may already be shortened.
        const auto shown = std::find_if(texts.begin(), texts.end(), [&](QLabel* label) {
            return label->toolTip() == QString::fromStdString(payee);
        });
        ASSERT_NE(shown, texts.end()) << "the payee's tooltip";
        const QString words = (*shown)->text();
        EXPECT_LE((*shown)->fontMetrics().horizontalAdvance(words), (*shown)->width()) << words.toStdString();
        // The name has to be whole at 1000 and cut at 500 and 420. Checking both directions also
        // catches a label that shortens its text when there is room for it.
        EXPECT_EQ(words.endsWith(QChar(0x2026)), width < 1000) << words.toStdString();
        auto* from = info->findChild<CardCorrectionRow*>(QStringLiteral("document.correction.payee"))
                         ->findChild<QLabel*>(QStringLiteral("document.correction.value"));
        // At 4000 pixels the name surely takes one line, so an equal height at the real width
        // means that it does not wrap there either. The same comparison serves for the hint in the
        // narrow pane further down.
        EXPECT_EQ(from->heightForWidth(from->width()), from->heightForWidth(4000))
            << "From wraps in " << from->width() << " pixels";
        if (qEnvironmentVariableIsSet("QOR_INFO_SHOTS"))
            view->grab().save(qEnvironmentVariable("QOR_INFO_SHOTS") + QStringLiteral("/info-%1.png").arg(width));
    }
    CustodyTimeline::setSessionProblem({});
}

TEST_F(DocumentInfoViewTest, ACorrectionSavesUndoesAndRedoesAndARefusalLeavesNoUndoStep) {
    auto view = open(receipt);
    DocumentInfoView* info = view->infoView();
    info->findChild<QPushButton*>(QStringLiteral("document.edit.total"))->click();
    auto* row = info->findChild<CardCorrectionRow*>(QStringLiteral("document.correction.total"));
    ASSERT_TRUE(row->isEditing());
    EXPECT_EQ(row->textField()->text(), QStringLiteral("47.89"));
    // With three digits after the point, this could be a little over one or more than a thousand.
    // The editor has to show its hint and block saving instead of picking a reading.
    row->textField()->setText(QStringLiteral("1.234"));
    EXPECT_TRUE(row->hint()->isVisibleTo(row));
    EXPECT_FALSE(row->saveButton()->isEnabled());
    if (qEnvironmentVariableIsSet("QOR_INFO_SHOTS"))
        view->grab().save(qEnvironmentVariable("QOR_INFO_SHOTS") + QStringLiteral("/info-editing.png"));
    // A comma followed by two digits is clear, so it is accepted as a decimal separator: "50,10"
    // becomes 5010 cents.
    row->textField()->setText(QStringLiteral("50,10"));
    EXPECT_FALSE(row->hint()->isVisibleTo(row));
    QTest::keyClick(row->textField(), Qt::Key_Return);
    // The save makes the pane again, so from here on the widgets are looked up afresh and the
    // earlier row pointer is no longer used.
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) { return d.card->totalCents == 5010; }));
    EXPECT_TRUE(info->findChild<QLabel*>(QStringLiteral("document.correction.read"))
                    ->text()
                    .startsWith(QStringLiteral("Corrected; read as ")));
    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Change Total"));
    undo->undo();
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) { return d.card->totalCents == 4789; }));
    // Undo has to remove the correction itself. Storing 4789 as a new correction would show the
    // same amount but leave the field marked as corrected.
    EXPECT_FALSE(info->detail()->corrections.contains(CardField::total));
    undo->redo();
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) { return d.card->totalCents == 5010; }));

    // The store refuses an empty payee: the page says so and Undo offers nothing new.
    info->findChild<QPushButton*>(QStringLiteral("document.edit.payee"))->click();
    auto* payee = info->findChild<CardCorrectionRow*>(QStringLiteral("document.correction.payee"));
    EXPECT_FALSE(info->findChild<CardCorrectionRow*>(QStringLiteral("document.correction.total"))->isEditing())
        << "one editor at a time";
    // Only spaces and a tab, so the text is not empty as typed but has no name in it. This shows
    // that blank input is refused as well.
    payee->textField()->setText(QStringLiteral("  \t"));
    payee->commit();
    ASSERT_TRUE(test::waitFor([&] { return view->actions()->lastNotice().has_value(); }, 5000));
    EXPECT_EQ(*view->actions()->lastNotice(), (DocumentPageActions::Notice{QStringLiteral("Couldn't Change the Payee"),
                                                                           QStringLiteral("Enter the payee's name.")}));
    // The count and the text together show that the refusal neither added a step nor replaced the
    // earlier one: Undo still offers the change of the total.
    EXPECT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Change Total"));
}

// Saving or cancelling from the keyboard leaves the focus on the button that opened the editor, in
// the pane made again after the save, not on whatever comes next in the window.
TEST_F(DocumentInfoViewTest, AClosedEditorHandsTheFocusBackToItsButton) {
    auto view = open(receipt);
    view->activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus checks would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    DocumentInfoView* info = view->infoView();
    const auto focusedName = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    // Covers one save and two cancels. The total doubles as the switch: where it is set, the loop
    // types a new amount and waits for the save; where it is empty, Escape closes the editor and
    // there is no stored change to wait for.
    const struct {
        const char* opener;
        const char* editor;
        Qt::Key key;
        std::optional<std::int64_t> total; // what the save leaves; none for a cancel
    } cases[] = {
        {"document.edit.total", "document.field.total", Qt::Key_Return, 5010},
        {"document.edit.payee", "document.field.payee", Qt::Key_Escape, std::nullopt},
        {"document.editDate", "document.date", Qt::Key_Escape, std::nullopt},
    };
    for (const auto& c : cases) {
        info->findChild<QPushButton*>(QString::fromLatin1(c.opener))->click();
        ASSERT_TRUE(test::waitFor([&] { return focusedName() == QLatin1String(c.editor); })) << c.opener;
        if (c.total) info->findChild<QLineEdit*>(QString::fromLatin1(c.editor))->setText(QStringLiteral("50.10"));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        if (c.total) {
            ASSERT_TRUE(settled(*view, [&](const DocumentDetail& d) { return d.card->totalCents == c.total; }));
        }
        QApplication::processEvents();
        EXPECT_EQ(focusedName(), QLatin1String(c.opener)) << c.opener;
        // The name alone is not enough, since a button of the same name from the pane before the
        // save could still hold the focus. The focused widget also has to belong to the present
        // pane.
        EXPECT_TRUE(info->isAncestorOf(QApplication::focusWidget())) << c.opener;
    }
}

TEST_F(DocumentInfoViewTest, TheDocumentDateAndTheFigureChecksComeBackWithUndo) {
    auto view = open(receipt);
    DocumentInfoView* info = view->infoView();
    // The day comes from the card and nobody has set it by hand. This is the starting state that
    // undo has to bring back, along with the day itself.
    EXPECT_FALSE(store->edits().hasUserDate(receipt));
    info->findChild<QPushButton*>(QStringLiteral("document.editDate"))->click();
    ASSERT_TRUE(info->dateField());
    EXPECT_EQ(info->dateField()->date(), QDate(2026, 9, 27)) << "the stored day in every time zone";
    info->dateField()->setDate(QDate(2026, 10, 2));
    QTest::keyClick(info->dateField(), Qt::Key_Return);
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) {
        return textOf(d.card->date) == std::optional<std::string>("2026-10-02");
    }));
    EXPECT_TRUE(store->edits().hasUserDate(receipt));
    EXPECT_FALSE(info->dateField()) << "the editor closes";
    EXPECT_EQ(undo->undoText(), QStringLiteral("Change Date"));
    undo->undo();
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) {
        return textOf(d.card->date) == std::optional<std::string>("2026-09-27");
    }));
    // Putting back 2026-09-27 is only half of the undo. If the flag stayed set, a date that was
    // merely read would from then on count as one the person chose.
    EXPECT_FALSE(store->edits().hasUserDate(receipt)) << "a read date is not turned into the person's";

    info->findChild<QPushButton*>(QStringLiteral("document.theseAreFine"))->click();
    // Hiding the checks takes them out of the loaded detail, and the section goes with them. The
    // undo below has to bring back both.
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) { return d.checks().empty(); }));
    EXPECT_FALSE(info->sectionTitles().contains(QStringLiteral("Check These Figures")));
    EXPECT_EQ(undo->undoText(), QStringLiteral("Hide Checks"));
    undo->undo();
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) { return !d.checks().empty(); }));
    EXPECT_TRUE(info->sectionTitles().contains(QStringLiteral("Check These Figures")));

    // Cancel stores nothing and registers nothing.
    const int steps = undo->count();
    info->findChild<QPushButton*>(QStringLiteral("document.editDate"))->click();
    QTest::keyClick(info->dateField(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !info->dateField(); }));
    EXPECT_EQ(undo->count(), steps);
}

TEST_F(DocumentInfoViewTest, TheChecksNameWhatWasLeftOutAndWhatThePagesDoNotPrint) {
    DocumentCard card = receiptCard();
    card.expiresAt = CardDay::fromText("2026-12-31");
    card.expiresKind = "return_by";
    store->chunks().saveIndex(card, {}, {}, std::nullopt, receipt, 1);
    // The figure's words are stored before the page opens and appear unchanged inside the
    // sentence, after "the".
    store->figureRechecks().recordFiguresLeftOut(receipt, {"purchase APR 2026%"}, false);
    auto view = open(receipt);
    DocumentInfoView* info = view->infoView();
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) { return !d.notOnPage.empty(); }));
    // Joins the text of every label in a section, so a sentence can be found without knowing which
    // label holds it. A missing section gives an empty string, and the check then fails with its
    // message.
    const auto shown = [&](const QString& name) {
        QStringList texts;
        if (auto* section = info->findChild<QWidget*>(name))
            for (const QLabel* label : section->findChildren<QLabel*>()) texts << label->text();
        return texts.join(QLatin1Char('\n'));
    };
    EXPECT_TRUE(shown(QStringLiteral("document.checks"))
                    .contains(QStringLiteral("Left out because no page prints it: the purchase APR 2026%.")));
    EXPECT_TRUE(shown(QStringLiteral("document.notOnPage"))
                    .contains(QStringLiteral("The pages don't print the expiry date the card holds.")))
        << shown(QStringLiteral("document.notOnPage")).toStdString();
    // What to check is drawn in the warning colour in both appearances, not the body text's.
    auto* checks = info->findChild<QWidget*>(QStringLiteral("document.checks"));
    ASSERT_TRUE(checks);
    QLabel* sentence = nullptr;
    for (QLabel* label : checks->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Left out"))) sentence = label;
    ASSERT_TRUE(sentence);
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        QStringList drawn;
        // The repaint after a switch may take a few turns of the event loop, so the label is drawn
        // again on each try. The list is emptied each time; otherwise pixels from the previous
        // appearance would count towards this one.
        ASSERT_TRUE(test::waitFor([&] {
            QApplication::processEvents();
            const QImage image = sentence->grab().toImage();
            drawn.clear();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) drawn << image.pixelColor(x, y).name();
            return drawn.contains(Theme::warning().name());
        })) << AppAppearances::rawValue(appearance).toStdString()
            << ": no pixel in the warning colour";
        // Finding the warning colour alone would also pass if only part of the sentence had it. No
        // pixel may have the body text's colour either.
        EXPECT_FALSE(drawn.contains(Theme::foreground().name())) << AppAppearances::rawValue(appearance).toStdString();
    }
    AppAppearances::apply(AppAppearance::light);
}

// A page read with gaps is named over what to do about it, each on lines as wide as the pane: beside
// the long note, the hint had a column a word or two wide in a narrow pane.
TEST_F(DocumentInfoViewTest, AGapIsNamedOverWhatToDoAboutItInANarrowPane) {
    store->chunks().saveIndex(receiptCard(), {}, {}, std::string("read incompletely: some fields may be missing"),
                              receipt, 1);
    auto view = open(receipt);
    DocumentInfoView* info = view->infoView();
    ASSERT_TRUE(settled(*view, [](const DocumentDetail& d) { return !d.pageNotes.empty(); }));
    view->resize(380, 700);
    QApplication::processEvents();
    QLabel* hint = nullptr;
    for (QLabel* label : info->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Choose Read Again to read it")) hint = label;
    ASSERT_TRUE(hint);
    // The hint has no useful width until the layout has run, and comparing heights for a width of
    // zero would say nothing.
    ASSERT_TRUE(test::waitFor([&] {
        QApplication::processEvents();
        return hint->width() > 0;
    }));
    EXPECT_EQ(hint->heightForWidth(hint->width()), hint->heightForWidth(4000))
        << "the hint wraps in " << hint->width() << " pixels";
}

TEST_F(DocumentInfoViewTest, ADateUndoRefusesWhenItCannotTellWhoseTheDateWas) {
    store->edits().setDocumentDate(receipt, std::string("2026-10-02"), true);
    try {
        // dateUndo returns a function that is then run on the store. Its last argument tells
        // whether the earlier date was set by the person. With no value there, running it throws a
        // PlainError, and the checks after the catch show that the date and its flag are as they
        // were.
        DocumentInfoView::dateUndo(receipt, std::string("2026-09-27"), std::nullopt)(*store);
        FAIL() << "the undo went through";
    } catch (const PlainError& refused) {
        EXPECT_NE(std::string(refused.what()).find("can't be put back"), std::string::npos);
    }
    EXPECT_TRUE(store->edits().hasUserDate(receipt));
    EXPECT_EQ(textOf(store->cards().card(receipt)->date), std::optional<std::string>("2026-10-02"));
    // With the flag known, the same undo goes through: the day returns to 2026-09-27 and still
    // counts as the person's, because the argument says that it was.
    DocumentInfoView::dateUndo(receipt, std::string("2026-09-27"), true)(*store);
    EXPECT_EQ(textOf(store->cards().card(receipt)->date), std::optional<std::string>("2026-09-27"));
    EXPECT_TRUE(store->edits().hasUserDate(receipt));
}

TEST_F(DocumentInfoViewTest, TheCSVExportIsRecordedAndADocumentWithoutACardShowsLess) {
    auto view = open(receipt);
    DocumentInfoView* info = view->infoView();
    const QString path = out.filePath(QStringLiteral("Grüne Quittung.csv"));
    // The umlaut in the file name checks that a path beyond ASCII survives the export, and the
    // file is read back byte for byte.
    info->exportFile(path, "a,b\n1,2\n");
    ASSERT_TRUE(test::waitFor([&] { return info->exportCount() == 1; }, 5000));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("a,b\n1,2\n"));
    EXPECT_EQ(exported("csv"), 1);
    // The folder does not exist, so the write fails. The person gets a notice, and neither the
    // page's count nor the chain of custody may record an export that never produced a file.
    info->exportFile(out.filePath(QStringLiteral("missing/folder/x.csv")), "x");
    ASSERT_TRUE(test::waitFor([&] { return view->actions()->lastNotice().has_value(); }, 5000));
    EXPECT_EQ(view->actions()->lastNotice()->title, QStringLiteral("Couldn't Export"));
    EXPECT_EQ(info->exportCount(), 1);
    EXPECT_EQ(exported("csv"), 1);

    auto bare = open(unread("Unread.pdf", "Nothing read yet"));
    ASSERT_TRUE(test::waitFor(
        [&] { return bare->infoView()->sectionTitles().contains(QStringLiteral("Chain of custody")); }, 5000));
    EXPECT_EQ(bare->infoView()->sectionTitles(), (QStringList{"Identity", "Date", "Chain of custody"}));
    const auto& row = bare->infoView()->detail()->row;
    // Two rows are there in any case. The type and the page count add one each only if the import
    // already knew them, so the expected number is worked out from the row.
    EXPECT_EQ(bare->infoView()->section(QStringLiteral("Identity"))->rowCount(),
              2 + (row.type ? 1 : 0) + (row.pages ? 1 : 0));
}

TEST_F(DocumentInfoViewTest, ADateCorrectedOnADocumentNotYetReadShowsOnItsPageAndInTheList) {
    const std::int64_t lease = unread("Mietvertrag ungelesen.pdf", "Mietvertrag");
    auto view = open(lease);
    DocumentInfoView* info = view->infoView();
    const auto shownDay = [&] {
        auto* label = info->findChild<QLabel*>(QStringLiteral("document.dateText"));
        return label ? label->text() : QString();
    };
    // A document without a date shows a dash, so the later wait for a day cannot be met by text
    // that was there from the start.
    EXPECT_EQ(shownDay(), QStringLiteral("\u2014"));
    info->findChild<QPushButton*>(QStringLiteral("document.editDate"))->click();
    ASSERT_TRUE(info->dateField());
    info->dateField()->setDate(QDate(2025, 2, 28));
    QTest::keyClick(info->dateField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return shownDay() == InfoText::dayText("2025-02-28"); }, 5000))
        << shownDay().toStdString();
    // The page and the library list read the date separately, so the stored row is checked too,
    // not just the label.
    const auto rows = store->rows().libraryRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const LibraryRow& r) { return r.id == lease; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->date, std::optional<std::string>("2025-02-28"));
}

TEST_F(DocumentInfoViewTest, ThePagesArchiveCopyNamesTheEmailItCameIn) {
    const std::string messageID = "<quittung-42@mail.example>";
    auto key = std::make_shared<SymmetricKey>();
    key->fill(9);
    const QString pdf = out.filePath(QStringLiteral("Mailed.pdf"));
    SamplePDF::write(std::vector<SamplePDF::Lines>{{"Rechnung 12,50 EUR"}}, pdf.toStdString(), 12, false);
    // The origin holds only a keyed digest of the message ID, from which the ID cannot be read
    // back. The readable ID is recorded separately below under the file's SHA-256, which is why
    // the row has to be found first.
    ImportIntake::intake({pdf.toStdString()}, *store, "email:" + keyedDigestHex(messageID, *key));
    std::optional<LibraryRow> mailed;
    for (const LibraryRow& row : store->rows().libraryRows())
        if (row.name == "Mailed.pdf") mailed = row;
    ASSERT_TRUE(mailed);
    ASSERT_TRUE(store->copies().recordMailOrigin(mailed->sha256, messageID, "Mailed.pdf", false));

    // Opens a page with the given key, exports the archive copy through the real file dialog and
    // returns the bytes of the saved file. An empty string means that no dialog appeared, and the
    // EXPECT has then already failed the test.
    const auto exportWith = [&](DocumentPageActions::CustodyKey custodyKey, const QString& name) {
        DocumentPageView::Options options;
        options.custodyKey = std::move(custodyKey);
        auto view = open(mailed->id, std::move(options));
        view->actions()->exportAs(DocumentPageActions::ExportKind::archive);
        QFileDialog* panel = view->actions()->exportPanel();
        EXPECT_TRUE(panel);
        if (!panel) return std::string();
        const QString path = out.filePath(name);
        panel->selectFile(path);
        // QFileDialog makes accept() protected, while it is public in QDialog. The call through
        // the base class still reaches the dialog's own version, because the method is virtual.
        static_cast<QDialog*>(panel)->accept();
        EXPECT_TRUE(test::waitFor([&] { return view->actions()->savedCopy() == path; }, 20000));
        std::ifstream in(path.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The search leaves out the angle brackets, so it does not depend on how the copy writes them.
    // Both halves are needed: with the key the copy names the message, and without it the ID must
    // not appear at all.
    EXPECT_NE(exportWith([key] { return key; }, QStringLiteral("keyed.pdf")).find("quittung-42@mail.example"),
              std::string::npos);
    EXPECT_EQ(exportWith({}, QStringLiteral("unkeyed.pdf")).find("quittung-42@mail.example"), std::string::npos);
}

} // namespace
} // namespace qor
