// The document page and its window over a real library: the banners for each reading state, the
// text tab, a citation that opens the PDF at its page and finds its quote, the three exports with
// their custody events, deleting from the page and from the window, and our own windows refusing
// a document's file dragged out and dropped back.

#include "guitesting/PageScreens.h"
#include "guitesting/TestSupport.h"

#include "menus/AppCommands.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "controls/Banner.h"
#include "controls/QorProgressBar.h"
#include "documentpage/DocumentFileDrag.h"
#include "documentpage/DocumentPrint.h"
#include "documentpage/DocumentPageActions.h"
#include "documentpage/DocumentPageView.h"
#include "documentpage/DocumentToolbar.h"
#include "documentpage/DocumentWindow.h"
#include "library/ImportQueueModel.h"
#include "appcore/LibraryLock.h"
#include "library/LibraryReading.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPageField.h"
#include "documentpage/PdfPane.h"
#include "documentpage/PageViewer.h"
#include "feedback/FeedbackBundle.h"
#include "infopane/DocumentInfoView.h"
#include "feedback/FeedbackSheet.h"
#include "helpers/PrintPanel.h"
#include "shell/SettingsWindow.h"
#include "upload/UploadPage.h"

#include <documents/ImportBatch.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>
#include <pipeline/SampleLibrary.h>
#include <QorPages/SamplePDF.h>
#include <tests/support/ChildProcesses.h>
#include <tests/support/ChildRun.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

namespace qor {
namespace {

// Shows document pages and windows over a real store, with the library unlocked. AppTasks,
// LibraryLock and LibraryReading are shared by the whole process, so what a test changes there has
// to be put back in TearDown. Unlike the model's tests, this fixture doesn't make LibraryChanges
// follow the store: after a commit made by hand, a test calls reload() on the model or emits the
// change itself.
class DocumentPageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        test::resetShellState();
        store = test::makeLibraryStore();
        AppTasks::shared().openLibrary(store);
        // A document window opened while the library is locked closes itself, so the state has to
        // be unlocked before a test makes one.
        LibraryLock::shared().setState(LibraryLock::State::unlocked);
    }
    // Locking closes the library too, unless a test has locked it already.
    void TearDown() override {
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        // Read before the lock, because locking closes the library and hasLibrary() would no
        // longer tell whether a close is to be expected.
        const bool open = AppTasks::shared().hasLibrary();
        LibraryLock::shared().setState(LibraryLock::State::locked);
        // If the signal already came during setState(), waiting would run into the full 60
        // seconds, since wait() counts only signals that arrive while it waits. If a test has
        // locked the library itself, there is no close left to wait for.
        if (open && closed.isEmpty()) {
            ASSERT_TRUE(closed.wait(60000));
        }
        // The pause outlives the store, so a test that left reading paused would change the
        // banners of the next one.
        LibraryReading::setPaused(false);
    }
    // One page for each text.
    std::int64_t add(const std::string& name, const std::vector<std::string>& pages) {
        const QString path = files.filePath(QString::fromStdString(name));
        // Two levels of lists: the outer one holds the pages, the inner one the lines of a page.
        // {"Page one", "Page two"} becomes two pages of one line.
        std::vector<SamplePDF::Lines> onPages;
        for (const std::string& page : pages) onPages.push_back({page});
        SamplePDF::write(onPages, path.toStdString(), 12, false);
        ImportIntake::intake({path.toStdString()}, *store, "picked");
        // The intake's result isn't used; the id is looked up by name. Two documents of one name
        // in a test would both give the first row's id, and 0 means that nothing was added.
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    // Plays the reader for a whole document: the page count, then the text of the pages, then the
    // finish that moves the status on. It works on a queued document too, without claimNext().
    // Pages are numbered from 1 in the store, so pages[0] is saved as page 1.
    void save(std::int64_t id, const std::vector<std::string>& pages) {
        store->documents().setPageCount(std::int64_t(pages.size()), id);
        for (std::size_t i = 0; i < pages.size(); ++i)
            store->documents().savePage(id, std::int64_t(i + 1), pages[i], std::nullopt, std::nullopt, "text",
                                        std::nullopt, 0, std::nullopt);
        store->documents().finishDocument(id);
    }
    // Gives back a shown page that has finished loading, owned by the caller. A load that takes
    // longer than 5 seconds is reported, but the view is still returned, so the test goes on. The
    // owner has no neighbours and no open callback here; a test that needs them builds its own
    // view.
    std::unique_ptr<DocumentPageView> open(std::int64_t id, DocumentPageView::Options options = {}) {
        DocumentPageModel::Owner owner;
        owner.changed = [this](bool deleted) { changes.push_back(deleted); };
        auto view = std::make_unique<DocumentPageView>(owner, std::move(options));
        view->resize(900, 700);
        view->setDocument(id);
        view->show();
        EXPECT_TRUE(test::waitFor([&] { return !view->model()->loading(); }, 5000));
        return view;
    }
    // Widgets put into a shown page show once events have been processed.
    static QString bannerText(DocumentPageView& view) {
        QCoreApplication::processEvents();
        auto* banner = qobject_cast<Banner*>(view.readingBanner());
        // An empty string stands for "no banner", whether there is none or it is hidden.
        // isVisibleTo() asks about the banner within the page, so it doesn't depend on the page's
        // own window being visible.
        return banner && banner->isVisibleTo(&view) ? banner->spokenText() : QString();
    }
    // Counts the export events of one document whose payload holds the kind in quotation marks.
    // The quotes make it match a whole string: "pdfa" isn't found inside a longer word.
    int exported(std::int64_t id, const std::string& kind) {
        int n = 0;
        const SQLRows found = store->database().withConnection([id](const SQLConnection& c) {
            return c.query("SELECT payload FROM custody_events WHERE type = 'exported' AND document_id = ?",
                           {SQLValue(id)});
        });
        // A payload that is null counts as empty text and so as no match.
        for (const SQLRow& row : found)
            n += row[0].textValue().value_or("").find("\"" + kind + "\"") != std::string::npos;
        return n;
    }

    std::shared_ptr<ImportStore> store;
    QTemporaryDir files;
    // One entry for each call of the owner's changed callback: true after a deletion, false after
    // another change such as queueing the document again.
    std::vector<bool> changes;
};

// In a narrow window the title and where the file came from end in "…" with the whole text in
// the tip, and the buttons beside them stay whole; widened again, the whole title shows.
TEST_F(DocumentPageViewTest, ANarrowPageCutsTheTitleWithAnEllipsisNotTheEdge) {
    const QString name = QStringLiteral("Jahresabrechnung Stadtwerke Düsseldorf Wärme und Wasser 2025.pdf");
    auto view = open(add(name.toStdString(), {"Jahresabrechnung", "Summe 1.234,56 EUR"}));
    std::vector<QLabel*> names; // the title first
    // Empty labels are left out: they have no text to cut and would only blur the checks below.
    for (auto* label : view->toolbar()->findChildren<QLabel*>())
        if (!label->text().isEmpty()) names.push_back(label);
    ASSERT_FALSE(names.empty());
    // Narrow first, then wide, with the same view: the second round also shows that a title once
    // cut gets its whole text back.
    for (const int width : {420, 900}) {
        view->resize(width, 700);
        QCoreApplication::processEvents();
        for (QLabel* label : names) {
            // U+2026 is the "…" character. The tip must be there exactly when the text is cut, and
            // without its last character the cut text must be the beginning of the tip.
            const bool cut = label->text().endsWith(QChar(0x2026));
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << width;
            EXPECT_EQ(cut, !label->toolTip().isEmpty()) << width;
            if (cut) {
                EXPECT_TRUE(label->toolTip().startsWith(label->text().chopped(1))) << width;
            }
        }
        // The long title has to be cut at 420 and whole at 900. Without this, a title cut at both
        // widths would pass the checks above.
        EXPECT_EQ(names.front()->text().endsWith(QChar(0x2026)), width == 420) << names.front()->text().toStdString();
        EXPECT_GE(view->toolbar()->moreButton()->width(), view->toolbar()->moreButton()->minimumSizeHint().width());
    }
}

TEST_F(DocumentPageViewTest, TheReadingBannerFollowsTheStatusAndThePause) {
    const auto id = add("Bill.pdf", {"Water bill", "Total 12.50"});
    // Paused before the page is opened, so the first banner already has to take the pause into
    // account. The later changes of the pause come while the page is shown, and the banner follows
    // them without a reload.
    LibraryReading::setPaused(true);
    auto view = open(id);
    EXPECT_TRUE(bannerText(*view).startsWith(QStringLiteral("Reading is paused")));
    // Queued, it waits for its turn; it is being read only once taken.
    LibraryReading::setPaused(false);
    EXPECT_TRUE(bannerText(*view).startsWith(QStringLiteral("Waiting to be read")));
    EXPECT_FALSE(view->toolbar()->readAgainButton()->isEnabled()); // queued: delete yes, read again no
    EXPECT_TRUE(view->toolbar()->deleteButton()->isEnabled());

    // The claim takes the document from queued to being read. The page isn't told of commits here,
    // so it is reloaded by hand and the test waits for the new status.
    ASSERT_TRUE(store->documents().claimNext());
    view->model()->reload();
    ASSERT_TRUE(test::waitFor([&] { return view->model()->isBeingRead(); }, 5000));
    // The pause doesn't hide a reading that is under way: the banner keeps saying that the
    // document is being read, and deleting stays off until the reading has ended.
    LibraryReading::setPaused(true);
    EXPECT_TRUE(bannerText(*view).startsWith(QStringLiteral("Reading in progress")));
    EXPECT_FALSE(view->toolbar()->deleteButton()->isEnabled());
    EXPECT_EQ(view->toolbar()->deleteButton()->toolTip(), QStringLiteral("It can be deleted once it has been read"));

    // A failure recorded with an empty message and no error code still gives a full sentence, the
    // general one about not finishing.
    store->documents().recordFailure(id, "", true);
    view->model()->reload();
    ASSERT_TRUE(test::waitFor([&] { return view->model()->canReadAgain(); }, 5000));
    EXPECT_EQ(bannerText(*view), QStringLiteral("This document couldn't be read. Couldn't finish reading it. Choose "
                                                "Read Again to try again."));
    // Only the copy of the original can be exported from a failed document.
    const auto items = view->toolbar()->exportMenu()->actions();
    // The menu's order matters here: the first two entries need a reading, the third is the copy
    // of the original, which a failed document still has.
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isEnabled());
    // What can't be done is an empty callback in documentActions(), so a caller tests the callback
    // before it calls it.
    EXPECT_FALSE(view->documentActions().exportArchive);
    EXPECT_TRUE(view->documentActions().exportCopy);
}

TEST_F(DocumentPageViewTest, ReadAgainAsksFirstThenQueuesTheFailedDocument) {
    const auto id = add("Scan.pdf", {"Scan"});
    ASSERT_TRUE(store->documents().claimNext());
    store->documents().recordFailure(id, "Page 1 of 1: not a readable PDF", true);
    auto view = open(id);
    // The stored message begins with "Page 1 of 1: ". The banner drops that part, and what is left
    // gets a capital letter and a full stop.
    EXPECT_TRUE(bannerText(*view).endsWith(QStringLiteral("Not a readable PDF.")));
    auto* again = view->findChild<QPushButton*>(QStringLiteral("document.banner.readAgain"));
    ASSERT_TRUE(again);
    again->click();
    QMessageBox* box = view->actions()->confirmationBox();
    ASSERT_TRUE(box);
    // The click has only asked the question. The status changes after the answer, so it must still
    // be failed here.
    EXPECT_TRUE(store->rows().status(id) == ImportStatus::failed);
    box->findChild<QPushButton*>(QStringLiteral("document.confirmReadAgain"))->click();
    ASSERT_TRUE(test::waitFor([&] { return !view->model()->canReadAgain(); }, 5000));
    EXPECT_TRUE(store->rows().status(id) == ImportStatus::queued);
    EXPECT_TRUE(bannerText(*view).startsWith(QStringLiteral("Waiting to be read")));
    // False: the document has changed but is still in the library.
    EXPECT_EQ(changes, std::vector<bool>{false});
}

// A failure says what happened by its kind, and Read Again is offered, on the banner, the toolbar
// and the menu, only where another reading can end otherwise.
TEST_F(DocumentPageViewTest, AFailedDocumentSaysWhatHappenedAndOffersReadAgainOnlyWhereItCanHelp) {
    const std::string remedy = " Save it again as a new PDF from the app that opens it, or scan it, and import that.";
    // code is the kind of failure, stored the reader's own message and says the sentence expected
    // after the banner's common opening. offered tells whether Read Again is there, in all the
    // places at once.
    struct Case {
        ErrorCode code;
        std::string stored;
        std::string says;
        bool offered;
    };
    // The code picks the sentence, not the stored message: "page 1 of 2: recognition failed" shows
    // up nowhere in what the banner says. For a damaged or a locked file another reading would end
    // the same way, so those two don't offer it.
    for (const Case& c : std::vector<Case>{
             {ErrorCode::damaged, "not a readable PDF", "The PDF is damaged, so it can't be read." + remedy, false},
             {ErrorCode::locked, "the PDF is password-protected", "The PDF is password-protected.", false},
             {ErrorCode::outOfMemory, "not enough memory to read page 0",
              "There wasn't enough memory to read it. Close other apps, then choose Read Again.", true},
             {ErrorCode::failed, "page 1 of 2: recognition failed",
              "Couldn't finish reading it. Choose Read Again to try again.", true}}) {
        SCOPED_TRACE(rawValue(c.code));
        // Name and text both come from the code, so the four documents differ and the lookup by
        // name finds the right one.
        const auto id = add(std::string(rawValue(c.code)) + ".pdf", {rawValue(c.code)});
        // The documents of the earlier rounds have failed and left the queue, so the claim takes
        // the one just added.
        ASSERT_TRUE(store->documents().claimNext());
        store->documents().recordFailure(id, c.stored, c.code, true);
        auto view = open(id);
        ASSERT_TRUE(test::waitFor([&] { return bannerText(*view).startsWith("This document couldn't be read"); }, 5000))
            << bannerText(*view).toStdString();
        EXPECT_EQ(bannerText(*view),
                  QStringLiteral("This document couldn't be read. ") + QString::fromStdString(c.says));
        EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("document.banner.readAgain")) != nullptr, c.offered);
        EXPECT_EQ(view->toolbar()->readAgainButton()->isEnabled(), c.offered);
        // Both sides are compared as truth values: the tip about ending the same way must be there
        // where Read Again isn't offered, and must be missing where it is.
        EXPECT_EQ(view->toolbar()->readAgainButton()->toolTip() ==
                      QStringLiteral("Reading this file again would end the same way"),
                  !c.offered);
        EXPECT_EQ(bool(view->documentActions().readAgain), c.offered);
    }
}

TEST_F(DocumentPageViewTest, TheTextTabShowsTheSummaryOrSaysWhyThereIsNone) {
    const auto id = add("Lease.pdf", {"Lease"});
    save(id, {"Lease"});
    auto view = open(id);
    view->setTab(DocumentPageView::Tab::markdown);
    // Collects the labels afresh at each call, because the tab's content changes with a reload and
    // pointers kept from an earlier call might be gone.
    auto shownText = [&] {
        QStringList texts;
        for (auto* label : view->findChild<QScrollArea*>(QStringLiteral("document.textTab"))->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    EXPECT_TRUE(shownText().contains(QStringLiteral("No text summary for this document")));
    EXPECT_TRUE(shownText().contains(
        QStringLiteral("Read Again writes one; long digital documents are searched from their own text meanwhile.")));
    store->documents().saveProse("# Acme Homes \u2014 Lease, 2024-03-31\n\nRent is due monthly.", id, 1);
    view->model()->reload();
    // contains() on a string list compares whole entries, so there must be a label that says just
    // "Lease". The first line of the prose is therefore taken apart for display and not shown as
    // it was written.
    ASSERT_TRUE(test::waitFor([&] { return shownText().contains(QStringLiteral("Lease")); }, 5000));
    EXPECT_FALSE(shownText().contains(QStringLiteral("No text summary for this document")));
}

// Opening a document builds the PDF tab alone; the Text and Info tabs are built when first shown,
// from the document as it is then, changes made meanwhile included.
TEST_F(DocumentPageViewTest, TheTextAndInfoTabsAreBuiltWhenFirstShown) {
    const auto id = add("Mietvertrag M\u00e4rz.pdf", {"Mietvertrag"});
    save(id, {"Mietvertrag"});
    auto view = open(id);
    auto* textTab = view->findChild<QScrollArea*>(QStringLiteral("document.textTab"));
    // An empty scroll area is there from the start; its content widget is what gets built later.
    // The info view doesn't exist at all yet.
    EXPECT_EQ(textTab->widget(), nullptr);
    EXPECT_EQ(view->findChild<DocumentInfoView*>(), nullptr);
    store->documents().saveProse("# Hausverwaltung Nord \u2014 Mietvertrag, 2024-03-01\n\nMiete monatlich.", id, 1);
    view->model()->reload();
    // The detail from the first load has no prose, so waiting for the prose, and not just for a
    // detail, proves that the reload has come in before the tab is built.
    ASSERT_TRUE(test::waitFor([&] { return view->model()->detail() && view->model()->detail()->prose; }, 5000));
    view->setTab(DocumentPageView::Tab::markdown);
    ASSERT_NE(textTab->widget(), nullptr);
    QStringList texts;
    for (auto* label : textTab->findChildren<QLabel*>()) texts << label->text();
    // The tab is shown for the first time after the prose was saved, so it must be built from the
    // reloaded detail. Built from the first one, it would lack this label.
    EXPECT_TRUE(texts.contains(QStringLiteral("Mietvertrag"))) << texts.join(QLatin1Char('|')).toStdString();
    view->setTab(DocumentPageView::Tab::info);
    auto* info = view->findChild<DocumentInfoView*>();
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->detail());
    EXPECT_EQ(info->detail()->row.id, id);
}

TEST_F(DocumentPageViewTest, ALongTextFillsTheTabAndScrollsWithIt) {
    const auto id = add("Jahresabrechnung.pdf", {"Abrechnung"});
    save(id, {"Abrechnung"});
    std::string prose = "# Stadtwerke Nord \u2014 Jahresabrechnung, 2025-12-31\n\n## Verbrauch\n";
    // Sixty entries make the text taller than the 700 pixel page, without which the tab would have
    // nothing to scroll and the check below would fail.
    for (int month = 1; month <= 60; ++month)
        prose += "- Zählerstand " + std::to_string(month) + ": 1.204,10 kWh, Abschlag 84,20 €\n";
    store->documents().saveProse(prose, id, 1);
    auto view = open(id);
    view->setTab(DocumentPageView::Tab::markdown);
    auto* tab = view->findChild<QScrollArea*>(QStringLiteral("document.textTab"));
    ASSERT_TRUE(test::waitFor([&] { return tab->findChild<QTextBrowser*>(QStringLiteral("document.text.rest")); }));
    auto* rest = tab->findChild<QTextBrowser*>(QStringLiteral("document.text.rest"));
    // Layout changes are posted as events. They are delivered here, for all widgets, before
    // anything is measured; otherwise the heights could still be those from before the text was
    // laid out.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    // The whole text is laid out in the tab, which alone scrolls.
    EXPECT_EQ(rest->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(rest->height(), static_cast<int>(rest->document()->size().height()));
    EXPECT_GT(tab->verticalScrollBar()->maximum(), 0);
    // Narrower lines wrap more often, so the same text needs more height. The browser has to grow
    // with it, or it would start to scroll inside the tab that scrolls already.
    view->resize(600, 700);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    EXPECT_EQ(rest->verticalScrollBar()->maximum(), 0) << "narrower, the text grows taller";
}

TEST_F(DocumentPageViewTest, ACitationOpensThePdfAtItsPageAndFindsItsQuoteOnce) {
    const auto id = add("Statement.pdf", {"Opening balance", "Café Müller 12.50", "Closing balance"});
    // The citation waits in a shared place for the next page that opens. Its page counts from 0,
    // so 1 means the second page, and its quote is written without capitals and accents to show
    // that the search finds "Café Müller" all the same.
    DocumentPageModel::pendingCitation() = DocumentPageModel::Citation{id, 1, QStringLiteral("cafe muller")};
    auto view = open(id);
    // Opening the page takes the citation away, so that a later page doesn't jump to it again.
    EXPECT_FALSE(DocumentPageModel::pendingCitation());
    EXPECT_EQ(view->model()->startPage(), 1);
    PdfController& controller = view->model()->pdfController();
    ASSERT_TRUE(test::waitFor([&] { return !controller.matches().isEmpty(); }, 30000))
        << "the quote was never found; pages " << controller.pages();
    // Two ways of counting: a match gives its page from 0, the controller gives the page shown
    // from 1. Match page 1 and shown page 2 are the same page.
    EXPECT_EQ(controller.matches().front().page, 1);
    EXPECT_EQ(controller.page(), 2);

    // This citation names another document. The page opened must start at its beginning, yet the
    // citation is used up all the same.
    DocumentPageModel::pendingCitation() = DocumentPageModel::Citation{id + 100, 2, QStringLiteral("balance")};
    auto again = open(id);
    EXPECT_EQ(again->model()->startPage(), 0);
    EXPECT_FALSE(DocumentPageModel::pendingCitation());
    // The search for a quote starts only after a pause, so a check made at once would prove
    // nothing. The test waits 200 ms past that pause and then makes sure that nothing was
    // searched.
    QTest::qWait(int(DocumentPageModel::citationPause.count()) + 200);
    EXPECT_TRUE(again->model()->pdfController().searched().isEmpty());
}

TEST_F(DocumentPageViewTest, ExportsWriteTheThreeFormsWithTheirCustodyEvents) {
    ASSERT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::tagged), 6);
    const LibraryRow row = store->rows().libraryRows().front();
    auto view = open(row.id);
    QTemporaryDir out;
    using Kind = DocumentPageActions::ExportKind;
    // Runs one export through its file dialog and returns the path once the page names it as the
    // saved copy, which is the sign that the writing is over. An empty path means that no dialog
    // appeared; an ASSERT can't be used in a lambda that returns a value.
    const auto write = [&](Kind kind, const QString& name) {
        view->actions()->exportAs(kind);
        QFileDialog* panel = view->actions()->exportPanel();
        EXPECT_TRUE(panel);
        if (!panel) return QString();
        const QString path = out.filePath(name);
        panel->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(panel)->accept();
        EXPECT_TRUE(test::waitFor([&] { return view->actions()->savedCopy() == path; }, 20000));
        return path;
    };
    const QString copy = write(Kind::copy, QStringLiteral("copy.pdf"));
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The copy has to be the stored file byte for byte; the other two forms are written anew and
    // can't be compared in this way.
    EXPECT_EQ(written.readAll(), view->model()->pdf());
    EXPECT_EQ(exported(row.id, "original"), 1);
    // The third value is the kind as the custody event records it, which isn't always the name
    // used here: the archive form is recorded as "pdfa".
    for (const auto& [kind, name, recorded] :
         {std::tuple{Kind::searchable, QStringLiteral("searchable.pdf"), "searchable"},
          std::tuple{Kind::archive, QStringLiteral("archive.pdf"), "pdfa"}}) {
        const QString path = write(kind, name);
        QProcess check;
        // The check is left to qpdf, which must be on the path. It ends with 0 when it has found
        // neither errors nor warnings.
        check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        ASSERT_TRUE(check.waitForFinished());
        EXPECT_EQ(check.exitCode(), 0) << name.toStdString();
        QProcess text;
        // The "-" sends the text to standard output. Any text at all shows that the file can be
        // searched.
        text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished());
        EXPECT_FALSE(text.readAllStandardOutput().trimmed().isEmpty()) << name.toStdString();
        EXPECT_EQ(exported(row.id, recorded), 1) << name.toStdString();
    }
}

TEST_F(DocumentPageViewTest, ACancelledExportFinishesItsWriteThenRemovesTheFile) {
    const auto id = add("Rent.pdf", {"Rent March"});
    auto view = open(id);
    QTemporaryDir out;
    view->actions()->exportAs(DocumentPageActions::ExportKind::copy);
    QFileDialog* panel = view->actions()->exportPanel();
    ASSERT_TRUE(panel);
    // The page is busy from the moment the dialog opens, before a file has been chosen, and offers
    // no second export meanwhile.
    EXPECT_TRUE(view->actions()->busy());
    EXPECT_FALSE(view->documentActions().exportCopy); // a second export waits for this one
    const QString path = out.filePath(QStringLiteral("rent.pdf"));
    panel->selectFile(path);
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(view->actions()->exporting());
    view->findChild<QPushButton*>(QStringLiteral("export.cancel"))->click();
    // Cancelling doesn't end the export at once: the write under way is finished first, and then
    // the file is removed. The file can be checked only after exporting() has turned false.
    ASSERT_TRUE(test::waitFor([&] { return !view->actions()->exporting(); }, 5000));
    EXPECT_FALSE(QFile::exists(path));
    // A cancelled export is neither a success nor a failure: no notice is shown and no saved copy
    // is remembered.
    EXPECT_FALSE(view->actions()->lastNotice());
    EXPECT_FALSE(view->actions()->savedCopy());
}

TEST_F(DocumentPageViewTest, DeletingFromThePageAsksThenTellsTheOwner) {
    const auto id = add("Old bill.pdf", {"Old bill"});
    save(id, {"Old bill"});
    auto view = open(id);
    view->toolbar()->deleteButton()->click();
    QMessageBox* box = view->actions()->confirmationBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Delete \u201cOld bill.pdf\u201d?"));
    box->findChild<QPushButton*>(QStringLiteral("document.confirmDelete"))->click();
    // The deletion runs in the background after the answer, and the owner's callback is the sign
    // that it is done.
    ASSERT_TRUE(test::waitFor([&] { return !changes.empty(); }, 5000));
    EXPECT_EQ(changes, std::vector<bool>{true});
    // status() has no value for a document that is no longer in the library.
    EXPECT_FALSE(store->rows().status(id));
}

TEST_F(DocumentPageViewTest, TheWindowClosesOnItsOwnDeleteAndOnLockAndRebuildsWhenTheDocumentGoes) {
    const auto first = add("One.pdf", {"One"});
    const auto second = add("Two.pdf", {"Two"});
    // A document window deletes itself once closed. The QPointer then turns null, which is how the
    // test sees that it has gone.
    QPointer<DocumentWindow> window = new DocumentWindow(first, {});
    window->show();
    EXPECT_EQ(window->size(), QSize(900, 860));
    EXPECT_EQ(window->minimumSize(), QSize(640, 480));
    ASSERT_TRUE(test::waitFor([&] { return window->windowTitle() == QStringLiteral("One.pdf"); }, 5000));
    window->page()->setTab(DocumentPageView::Tab::info);
    // Deleted through the store, behind the window's back, and announced by hand. The window
    // mustn't close for this: it builds its page anew, so the generation goes from 1 to 2, says
    // that the document is gone and keeps the Info tab.
    store->duplicates().deleteDocument(first);
    emit LibraryChanges::shared().changed(StoreChange::documents);
    ASSERT_TRUE(test::waitFor([&] { return window->generation() == 2; }, 5000));
    ASSERT_TRUE(test::waitFor([&] { return window->page()->model()->problem().has_value(); }, 5000));
    EXPECT_EQ(window->page()->model()->problem(), DocumentPageModel::goneText);
    EXPECT_EQ(window->page()->tab(), DocumentPageView::Tab::info);

    QPointer<DocumentWindow> other = new DocumentWindow(second, {});
    other->show();
    ASSERT_TRUE(test::waitFor([&] { return other->page()->model()->detail().has_value(); }, 5000));
    emit LibraryChanges::shared().changed(StoreChange::documents); // the document is still there: the page stays
    // The window needs time to react wrongly; checked at once, the generation would still be 1 in
    // any case.
    QTest::qWait(300);
    EXPECT_EQ(other->generation(), 1);
    // Deleted from its own page, the document takes the window with it, unlike the deletion from
    // outside above.
    other->page()->actions()->deleteDocument();
    ASSERT_TRUE(test::waitFor([&] { return other.isNull(); }, 5000));

    // The first window is still open with its message that the document is gone, and the lock has
    // to close it too.
    LibraryLock::shared().setState(LibraryLock::State::locked);
    ASSERT_TRUE(test::waitFor([&] { return window.isNull(); }, 5000));
    QPointer<DocumentWindow> late = new DocumentWindow(second, {}); // opened while locked
    EXPECT_TRUE(test::waitFor([&] { return late.isNull(); }, 5000));
}

// In the child: the document's window draws its pages at one scale after another, and the quit
// comes while pictures are on their way, the window closed just before or still open. The exit code
// says what went wrong.
int quitDuringRenders(std::int64_t id, bool closeFirst) {
    QPointer<DocumentWindow> window = new DocumentWindow(id, {});
    window->show();
    PdfController& pdf = window->page()->model()->pdfController();
    // Without pages there is nothing to draw, so a failed or endless load gets a code of its own.
    if (!test::waitFor([&] { return pdf.pages() > 0 || pdf.failed(); }, 30000) || pdf.failed()) return 2;
    PdfDocumentView* view = window->page()->pdfPane()->view();
    // repaint() paints at once, where update() would put it off and merge the steps. So the view
    // asks for pictures at one scale after another, and nothing here waits for them to arrive.
    for (int i = 0; i < 6; ++i) {
        pdf.zoomIn();
        view->viewport()->repaint();
    }
    // Checks the test's own condition: with no picture on its way, the quit would meet no drawing
    // and a good result would mean nothing.
    if (view->viewer().waiting() == 0) return 3;
    if (closeFirst) {
        window->close();
        if (!test::waitFor([&] { return window.isNull(); }, 5000)) return 5;
    }
    // Has to end the page service as well, which runs as a child process; one still found in the
    // list afterwards gives code 4.
    AppTasks::shared().finishLibraryWork();
    for (const test::ChildProcess& child : test::childProcesses())
        if (child.name == "quorrel-pages") return 4;
    return 0;
}

TEST_F(DocumentPageViewTest, AQuitWhilePagesAreDrawnEndsTheirServiceFirstAndTheProcessEndsCleanly) {
    // The test starts itself again as a child with this variable set. The child takes this branch
    // and exits with a code, while the parent, without the variable, goes on below and judges how
    // the child ended.
    if (const QString how = qEnvironmentVariable("QOR_QUIT_DURING_RENDERS"); !how.isEmpty()) {
        const int code = quitDuringRenders(add("Statement.pdf", {"Opening balance 100.00", "Closing balance 92.70"}),
                                           how == QStringLiteral("closed"));
        files.remove(); // the exit skips the fixture's end
        // exit() still runs the destructors of static objects, so the child goes through the end
        // of the process that this test is about.
        std::exit(code);
    }
    const std::map<int, std::string> meanings = {{2, "the document wasn't shown"},
                                                 {3, "no picture was on its way at the quit"},
                                                 {4, "a page service was left after the quit"},
                                                 {5, "the window wasn't closed"}};
    // "closed" closes the window before the quit, and "open" leaves it there; any value other than
    // "closed" counts as open in the child.
    for (const QString& how : {QStringLiteral("closed"), QStringLiteral("open")}) {
        SCOPED_TRACE(how.toStdString());
        QProcessEnvironment variables;
        variables.insert(QStringLiteral("QOR_QUIT_DURING_RENDERS"), how);
        const test::ChildRun child = test::runTestAgain(variables);
        ASSERT_TRUE(child.finished) << "the child did not end within 120 s\n" << child.output;
        ASSERT_EQ(child.status, QProcess::NormalExit) << "the child crashed\n" << child.output;
        const auto meaning = meanings.find(child.code);
        EXPECT_EQ(child.code, 0) << (meaning != meanings.end() ? meaning->second : "") << "\n" << child.output;
        // Qt only prints a warning when a locked mutex is destroyed, and the exit code stays 0, so
        // the output has to be searched for it.
        EXPECT_EQ(child.output.find("destroying locked mutex"), std::string::npos) << child.output;
    }
}

TEST_F(DocumentPageViewTest, EscapeGoesBackToTheListAndTheMenuBarGetsBackAndOpenInWindow) {
    const auto id = add("Note.pdf", {"Note"});
    int back = 0;
    std::vector<std::int64_t> windows;
    DocumentPageView::Options options;
    options.toList = [&] { ++back; };
    options.openInNewWindow = [&](std::int64_t to) { windows.push_back(to); };
    auto view = open(id, options);
    // These values are what the menus go by: the document they could open in a window, the way
    // back and the document's actions.
    FocusedValues* values = FocusedValues::of(view.get());
    EXPECT_TRUE(values->documentToOpen == id);
    ASSERT_TRUE(values->backAction);
    EXPECT_EQ(values->backAction->title, QStringLiteral("Back to the List"));
    // The menus rebuild on each change: hiding and showing the page tells them once each.
    QSignalSpy told(values, &FocusedValues::changed);
    // A hidden page must offer the menus no document. Hiding takes the value away and showing puts
    // it back, one change each, which makes the two signals counted below.
    view->hide();
    EXPECT_FALSE(values->documentToOpen);
    view->show();
    EXPECT_EQ(told.count(), 2);
    EXPECT_TRUE(values->documentToOpen == id);
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(back, 1);
    // More holds the window and the report of a bad reading.
    const QList<QAction*> more = view->toolbar()->moreButton()->menu()->actions();
    // Two entries because this page was given a way to open a new window; without it, only the
    // report would be left.
    ASSERT_EQ(more.size(), 2);
    EXPECT_EQ(more.front()->text(), QStringLiteral("Open in New Window"));
    EXPECT_EQ(more.back()->text(), QStringLiteral("Report a Bad Reading\u2026"));
    more.front()->trigger();
    EXPECT_EQ(windows, std::vector<std::int64_t>{id});
}

// The report opens the feedback form titled "Bad reading", with the document's id, type and page
// count in its diagnostics and nothing of its name; a second report brings the same form forward.
TEST_F(DocumentPageViewTest, ReportingABadReadingOpensTheFormAboutThisDocument) {
    const auto id = add("Kündigung Wohnung.pdf", {"Kündigung", "Seite zwei"});
    save(id, {"Kündigung", "Seite zwei"});
    auto view = open(id);
    ASSERT_TRUE(test::waitFor([&] { return view->model()->detail().has_value(); }, 5000));
    QAction* report = view->toolbar()->moreButton()->menu()->actions().back();
    ASSERT_EQ(report->text(), QStringLiteral("Report a Bad Reading\u2026"));
    report->trigger();
    FeedbackSheet* sheet = view->reportSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("Bad reading"));
    // The title is filled in already, so the description is what is still missing.
    EXPECT_EQ(sheet->problem(), QStringLiteral("Add a description to open your email program."));
    // The diagnostics are gathered after the form has opened. The spy is set up before the event
    // loop runs again, so their signal isn't missed.
    QSignalSpy ready(sheet, &FeedbackSheet::diagnosticsReady);
    ASSERT_TRUE(ready.wait(20000));
    const LibraryRow& row = view->model()->detail()->row;
    EXPECT_TRUE(sheet->diagnostics().contains(FeedbackBundle::documentLine(row))) << sheet->diagnostics().toStdString();
    EXPECT_TRUE(sheet->diagnostics().contains(QStringLiteral("Reported document: id %1, type ").arg(id)));
    // The word stands in the file's name and in its text as well, so neither may have got into the
    // diagnostics.
    EXPECT_FALSE(sheet->diagnostics().contains(QStringLiteral("Kündigung")));
    // Triggered again while the form is open: the same form must come back, and counting the forms
    // below shows that no second one was made beside it.
    report->trigger();
    EXPECT_EQ(view->reportSheet(), sheet);
    EXPECT_EQ(view->findChildren<FeedbackSheet*>().size(), 1);
    sheet->cancel();
    EXPECT_TRUE(test::waitFor([&] { return view->reportSheet() == nullptr; }, 5000));
}

TEST_F(DocumentPageViewTest, EscapeAndCtrlWCloseTheDocumentAndSettingsWindows) {
    const auto id = add("Kündigung.pdf", {"Kündigung"});
    save(id, {"Kündigung"});
    const std::vector<std::pair<const char*, QKeySequence>> keys{{"Escape", QKeySequence(Qt::Key_Escape)},
                                                                 {"Ctrl+W", QKeySequence(Qt::CTRL | Qt::Key_W)}};
    // Two keys times two kinds of window make four rounds, each with a new window, since the key
    // is meant to destroy it.
    for (const auto& [name, key] : keys)
        for (const bool settings : {false, true}) {
            QPointer<QWidget> window;
            if (settings)
                window = new SettingsWindow;
            else
                window = new DocumentWindow(id, {});
            window->show();
            window->activateWindow();
            // Shortcuts work in the active window only, so a key sent any earlier could be lost.
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            if (!settings) {
                ASSERT_TRUE(test::waitFor(
                    [&] { return !static_cast<DocumentWindow*>(window.data())->page()->model()->loading(); }, 5000));
            }
            // Keys normally go to the widget that has the focus. If none has it yet, the window
            // itself gets them.
            QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
            QTest::keySequence(focused, key);
            EXPECT_TRUE(test::waitFor([&] { return window.isNull(); }, 2000))
                << name << (settings ? " settings" : " document");
            // Null if the window has closed itself, and then this does nothing. If the key failed,
            // it removes the window so that the next round doesn't start with it still open.
            delete window.data();
        }
}

TEST_F(DocumentPageViewTest, OurWindowsRefuseADocumentFileDroppedBackOnThem) {
    const auto id = add("Dragged.pdf", {"Dragged"});
    auto view = open(id);
    auto file = view->model()->dragFile();
    ASSERT_TRUE(file);
    ImportQueueModel queue(store, std::make_shared<ImportBatch>(), nullptr);
    UploadPage upload(&queue, {});
    upload.show();
    DocumentFileDrag drag(*file);
    // The drag events are built by hand and sent straight to the page, so no real drag with the
    // mouse is needed. The page sees the same mime data object that a real drag from the document
    // page would carry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&upload, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&upload, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(drag.writtenPath().isEmpty()); // no copy was handed out for it either
    QTest::qWait(200);
    // The one row is the document added at the start, so the refused drop has imported nothing.
    EXPECT_EQ(store->rows().libraryRows().size(), 1u);

    // The very same file, now offered as a plain URL as a file manager would. It is accepted,
    // which shows that the refusal above came from the kind of drag and not from the file's path
    // or type.
    QMimeData plain;
    plain.setUrls({QUrl::fromLocalFile(files.filePath(QStringLiteral("Dragged.pdf")))});
    QDragEnterEvent outside(QPoint(10, 10), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&upload, &outside);
    EXPECT_TRUE(outside.isAccepted());
}

TEST_F(DocumentPageViewTest, TheMenuBarOfADocumentWindowShowsTabsAndZoomsThePdf) {
    const auto id = add("Menu.pdf", {"Page one", "Page two"});
    QPointer<DocumentWindow> window = new DocumentWindow(id, {}, AppCommands::AppActions{});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(test::waitFor([&] { return window->page()->pdfPane()->view()->ready(); }, 30000));
    // Looks a menu item up by its object name. A name that doesn't exist gives null, and the calls
    // below would then crash.
    const auto item = [&](const char* name) {
        return window->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
    };
    // Published by hand so that the menu items are up to date before their state is checked.
    FocusedValues::of(window)->publish();
    EXPECT_TRUE(item("view.tabPDF")->isChecked());
    EXPECT_TRUE(item("view.zoomIn")->isEnabled());
    EXPECT_FALSE(item("file.openInWindow")->isEnabled()); // a window of its own offers no other window
    EXPECT_FALSE(item("go.back")->isEnabled());
    // More holds the report alone: a window of its own offers no other window.
    const QList<QAction*> more = window->page()->toolbar()->moreButton()->menu()->actions();
    ASSERT_EQ(more.size(), 1);
    EXPECT_EQ(more.front()->text(), QStringLiteral("Report a Bad Reading\u2026"));
    PdfController& pdf = window->page()->model()->pdfController();
    // Sets the scale to 1.0, so that the steps after it have known results whatever scale the
    // window opened with: one step in makes 1.25.
    item("view.actualSize")->trigger();
    item("view.zoomIn")->trigger();
    EXPECT_DOUBLE_EQ(pdf.scale(), 1.25);
    // The keys reach the menu items alone: the pane leaves them to the menu bar.
    window->page()->pdfPane()->view()->setFocus();
    // One step out from 1.25 gives exactly 1.0. Were the pane to handle the key as well as the
    // menu bar, there would be two steps and a scale below 1.0.
    QTest::keyClick(window->page()->pdfPane()->view(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(pdf.scale(), 1.0);
    QTest::keyClick(window->page()->pdfPane()->view(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(pdf.focus() == PdfController::Field::find);

    item("view.tabText")->trigger();
    EXPECT_EQ(window->page()->tab(), DocumentPageView::Tab::markdown);
    // A checkable item would normally lose its tick when triggered again. The tab and the tick
    // must both stay.
    item("view.tabText")->trigger(); // the ticked item keeps its tab
    EXPECT_EQ(window->page()->tab(), DocumentPageView::Tab::markdown);
    EXPECT_TRUE(item("view.tabText")->isChecked());
    // Zooming belongs to the PDF tab, so its items are off while the text is shown.
    EXPECT_FALSE(item("view.zoomIn")->isEnabled());
    EXPECT_FALSE(item("view.actualSize")->isEnabled());
    QTest::keyClick(window->page()->pdfPane()->view(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return window.isNull(); }, 2000));
}

// Zooming and turning a page change the pane and its fields alone: the page is not rebuilt and the
// menus are not told. Where the keyboard is changes what they offer (no Next while a field is
// edited), so a field taking or leaving it tells them once.
TEST_F(DocumentPageViewTest, ZoomingAndTurningAPageChangeOnlyThePdfPane) {
    const auto id = add("Zwei Seiten.pdf", {"Seite eins", "Seite zwei"});
    const auto next = add("N\u00e4chste.pdf", {"Weiter"});
    DocumentPageModel::Owner owner;
    // The second document and an open callback are needed for a Next action to exist; without them
    // the two focus cases below would have nothing to take away or give back.
    owner.neighbors = {id, next};
    owner.open = [](std::int64_t) {};
    DocumentPageView view(owner, {});
    view.resize(900, 700);
    view.setDocument(id);
    view.show();
    PdfController& pdf = view.model()->pdfController();
    ASSERT_TRUE(test::waitFor([&] { return pdf.pages() == 2; }, 5000));
    // Starts from 100 percent, so that the cases can name exact figures: one step in shows 125,
    // one step out shows 100 again.
    pdf.actualSize();
    FocusedValues* values = FocusedValues::of(&view);
    QLineEdit* pageField = view.pdfPane()->pageField()->field();
    const auto percent = [&] {
        for (auto* label : view.pdfPane()->findChildren<QLabel*>())
            if (label->accessibleName().startsWith(QStringLiteral("Zoom "))) return label->accessibleName();
        return QString();
    };
    // The cases run in order on one view and build on each other. change does the step, shown
    // tells whether its effect can be seen, and told is how often the menus may hear of it: 0 for
    // zooming and page turns, 1 when a field takes or leaves the keyboard.
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
        int told;
    } cases[] = {
        {"zoom in", [&] { pdf.zoomIn(); }, [&] { return percent() == QStringLiteral("Zoom 125 percent"); }, 0},
        {"page 2", [&] { pdf.goToPage(2); }, [&] { return pageField->text() == QStringLiteral("2"); }, 0},
        {"zoom out", [&] { pdf.zoomOut(); }, [&] { return percent() == QStringLiteral("Zoom 100 percent"); }, 0},
        {"the page field", [&] { pdf.setFocus(PdfController::Field::page); },
         [&] { return values->documentActions && !values->documentActions->next; }, 1},
        {"out of the field", [&] { pdf.setFocus(std::nullopt); },
         [&] { return values->documentActions && values->documentActions->next; }, 1},
    };
    QWidget* strip = view.readingBanner();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New spies for each case, so the counts start at 0 and hold only what this step caused.
        QSignalSpy told(values, &FocusedValues::changed);
        QSignalSpy rebuilt(view.model(), &DocumentPageModel::changed);
        c.change();
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.shown());
        EXPECT_EQ(told.count(), c.told);
        EXPECT_EQ(rebuilt.count(), 0);
        // The same banner object as before the cases. A rebuilt page would have made a new one.
        EXPECT_EQ(view.readingBanner(), strip);
    }
}

// The print panel of the view's print, chosen to write a PDF into path, accepted as chosen.
QPrintDialog* printToFile(const DocumentActions& actions, const QString& path) {
    // The module has to be set before the print starts, since that is what brings up the dialog.
    PrintPanel::setModule(QStringLiteral(QOR_PRINT_MODULE));
    actions.printDocument();
    QPrintDialog* dialog = nullptr;
    // The dialog isn't handed back by the print action, so it is looked for among the
    // application's windows. The result is null if none came up.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QPrintDialog*>(window)) dialog = found;
    if (!dialog) return nullptr;
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(path);
    dialog->QDialog::done(QDialog::Accepted); // as chosen, without the dialog reading its own fields back
    return dialog;
}

// Finds the progress window by its object name. It must also be visible, because one that has been
// closed may still exist for a while.
QDialog* printProgress() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QDialog*>(window);
            found && found->objectName() == QStringLiteral("print.progress") && found->isVisible())
            return found;
    return nullptr;
}

// Takes null as well and then says so in words, so that it can be used both in the wait and in the
// message of a failed check.
QString progressPage(QDialog* progress) {
    auto* label = progress ? progress->findChild<QLabel*>(QStringLiteral("print.progress.page")) : nullptr;
    return label ? label->text() : QStringLiteral("no progress shown");
}

// A long print says which page it is at and stops when asked, within moments and without the rest
// of its pages; one of more pages than a print takes is refused before any page is drawn.
TEST_F(DocumentPageViewTest, ALongPrintShowsItsProgressAndStopsWhenAsked) {
    const auto id = add("Long.pdf", std::vector<std::string>(120, "A page of a long print"));
    auto view = open(id);
    ASSERT_TRUE(test::waitFor([&] { return view->pdfPane()->view()->ready(); }, 30000));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("printed.pdf"));
    ASSERT_TRUE(printToFile(view->documentActions(), path));
    QDialog* progress = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            progress = printProgress();
            return progressPage(progress) == QStringLiteral("Printing page 3 of 120\u2026");
        },
        60000))
        << progressPage(progress).toStdString();
    // The bar counts finished pages, the text names the page in work: at page 3 of 120 two are
    // done, which is 2/120.
    EXPECT_DOUBLE_EQ(progress->findChild<QorProgressBar*>()->fraction(), 2.0 / 120);
    auto* stop = progress->findChild<QPushButton*>();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Printing"));
    const auto stopped = std::chrono::steady_clock::now();
    stop->click();
    ASSERT_TRUE(test::waitFor([&] { return !printProgress(); }, 10000)) << "still printing after its stop";
    // The wait above allows 10 seconds so that a slow stop is told apart from none at all; the
    // stop itself has to take less than 5.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    QTest::qWait(500);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished());
    const QByteArray said = info.readAllStandardOutput();
    // pdfinfo pads its columns with spaces, and simplified() makes one space of them: "Pages:
    // 120" becomes "Pages: 120". A stopped print may leave a file that pdfinfo can't read, which
    // passes too, as it isn't the whole document.
    EXPECT_FALSE(said.simplified().contains("Pages: 120")) << said.toStdString();

    // One page over the limit, the smallest document that must be refused: 2,001 pages where 2,000
    // are allowed.
    const auto longer = add("Longer.pdf", std::vector<std::string>(mostPrintedPages + 1, "One page too many"));
    auto other = open(longer);
    ASSERT_TRUE(test::waitFor([&] { return other->pdfPane()->view()->ready(); }, 30000));
    const QString refusedPath = out.filePath(QStringLiteral("refused.pdf"));
    ASSERT_TRUE(printToFile(other->documentActions(), refusedPath));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) alert = box;
            return alert != nullptr;
        },
        10000));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("2,001 pages were chosen, and a print takes at most 2,000. Print "
                             "again with a range of pages."));
    // Refused before it began: there is no progress window, and not even an empty file was made.
    EXPECT_FALSE(printProgress());
    EXPECT_FALSE(QFile::exists(refusedPath));
    alert->close();
}

// The same fixture under another name. Google Test takes the suite's name from the class, so these
// screens can be run or left out by themselves.
class DocumentPageScreens : public test::PageScreens<DocumentPageViewTest> {};

// A long print's progress over its document, with the way to stop it.
TEST_F(DocumentPageScreens, ALongPrintsProgress) {
    // So many pages keep the print going while the pictures are taken.
    auto view = open(add("Jahresbericht.pdf", std::vector<std::string>(400, "Eine Seite")));
    ASSERT_TRUE(test::waitFor([&] { return view->pdfPane()->view()->ready(); }, 30000));
    QTemporaryDir out;
    ASSERT_TRUE(printToFile(view->documentActions(), out.filePath(QStringLiteral("printed.pdf"))));
    QDialog* progress = nullptr;
    // Waits until at least one page is done, so that the bar in the picture isn't empty.
    ASSERT_TRUE(test::waitFor(
        [&] { return (progress = printProgress()) && progress->findChild<QorProgressBar*>()->fraction() > 0; }, 60000));
    shootThree(progress, QStringLiteral("print-progress"));
    // The window's one button stops the print; otherwise the remaining pages would be printed
    // while the test ends.
    progress->findChild<QPushButton*>()->click();
}

TEST_F(DocumentPageViewTest, PrintingWritesEveryPageFittedToThePaper) {
    const auto id = add("Print.pdf", {"Page one", "Page two", "Page three"});
    auto view = open(id);
    ASSERT_TRUE(test::waitFor([&] { return view->pdfPane()->view()->ready(); }, 30000));
    const DocumentActions actions = view->documentActions();
    ASSERT_TRUE(actions.printDocument);
    PrintPanel::setModule(QStringLiteral(QOR_PRINT_MODULE));
    actions.printDocument();
    QPrintDialog* dialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QPrintDialog*>(window)) dialog = found;
    ASSERT_TRUE(dialog);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("printed.pdf"));
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(path);
    dialog->printer()->setResolution(600);
    dialog->QDialog::done(QDialog::Accepted); // as chosen, without the dialog reading its own fields back
    // The pages are drawn by the page service one after another; the file is whole once it ends.
    ASSERT_TRUE(test::waitFor(
        [&] {
            // The file exists long before it is complete. A PDF ends with "%%EOF", and trimmed()
            // takes off the line break that may follow it.
            QFile printed(path);
            return printed.open(QIODevice::ReadOnly) && printed.readAll().trimmed().endsWith("%%EOF");
        },
        60000));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished());
    // The error output is added for the message of a failed check, where it says why pdfinfo
    // couldn't read the file.
    const QByteArray said = info.readAllStandardOutput() + info.readAllStandardError();
    EXPECT_TRUE(said.simplified().contains("Pages: 3")) << said.toStdString();
}

// Saves the pages of documents that failed, one that Read Again can help and one it can't, into
// the folder named by QOR_SCREENSHOTS, for a person to look at.
TEST_F(DocumentPageViewTest, FailureScreenshots) {
    const QString into = qEnvironmentVariable("QOR_SCREENSHOTS");
    if (into.isEmpty()) GTEST_SKIP() << "QOR_SCREENSHOTS is not set";
    const auto damaged = add("Torn invoice.pdf", {"Invoice"});
    // Claimed and failed before the next document is added, so that the second claim can only take
    // the second one.
    ASSERT_TRUE(store->documents().claimNext());
    store->documents().recordFailure(damaged, "not a readable PDF", ErrorCode::damaged, true);
    const auto starved = add("Water bill.pdf", {"Water"});
    ASSERT_TRUE(store->documents().claimNext());
    store->documents().recordFailure(starved, "not enough memory to read page 0", ErrorCode::outOfMemory, true);
    for (const auto appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        const QString suffix = appearance == AppAppearance::dark ? QStringLiteral("-dark") : QString();
        for (const auto& [id, name] : {std::pair{damaged, QStringLiteral("page-failed-damaged")},
                                       std::pair{starved, QStringLiteral("page-failed-memory")}}) {
            auto view = open(id);
            QTest::qWait(400);
            view->grab().save(QDir(into).filePath(name + suffix + QStringLiteral(".png")));
            view->resize(560, 700);
            QTest::qWait(400);
            view->grab().save(QDir(into).filePath(name + QStringLiteral("-narrow") + suffix + QStringLiteral(".png")));
        }
    }
    // The appearance holds for the whole application, so it is set back for the tests that follow.
    AppAppearances::apply(AppAppearance::light);
}

// Saves the page's screens into the folder named by QOR_SCREENSHOTS, for a person to look at.
TEST_F(DocumentPageViewTest, Screenshots) {
    const QString into = qEnvironmentVariable("QOR_SCREENSHOTS");
    if (into.isEmpty()) GTEST_SKIP() << "QOR_SCREENSHOTS is not set";
    const auto statement = add("Statement March.pdf", {"Opening balance 1,204.10", "Café Müller 12.50",
                                                       "Cafe Mueller refund 3.00", "Closing balance 1,188.60"});
    save(statement, {"Opening balance", "Café Müller 12.50", "Cafe Mueller refund 3.00", "Closing balance"});
    store->documents().saveProse(
        "# First Bank \u2014 Statement, 2026-03-31\n\n**Your March statement: two card payments at Café "
        "Müller and one refund, closing 16.50 lower than it opened, with no fees charged.**\n\n- "
        "Opening balance 1,204.10\n- Closing balance 1,188.60\n\n## Card payments\n\n"
        "| Date | Payee | Amount |\n|---|---|---|\n| 03-04 | Café Müller | 12.50 |\n| 03-19 | Café Müller | 6.90 "
        "|\n| 03-22 | Cafe Mueller refund | -3.00 |\n\n## Notes\n\nThe refund of 3.00 on March 22 returns part of "
        "the first payment. No interest was charged this month; the overdraft limit of 500.00 was not used. "
        "The next statement is due on April 30.",
        statement, 1);
    const auto reading = add("Insurance letter.pdf", {"Policy renewal"});
    const auto failed = add("Receipt.pdf", {"Receipt"});
    // The statement is finished already, so the two claims take the insurance letter and the
    // receipt. Only the receipt then fails, which leaves the letter being read for its picture.
    ASSERT_TRUE(store->documents().claimNext());
    ASSERT_TRUE(store->documents().claimNext());
    store->documents().recordFailure(failed, "Page 1 of 1: not a readable PDF", true);
    const auto shoot = [&](QWidget& widget, const QString& name) {
        QTest::qWait(400);
        widget.grab().save(QDir(into).filePath(name + QStringLiteral(".png")));
    };
    for (const auto appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        const QString suffix = appearance == AppAppearance::dark ? QStringLiteral("-dark") : QString();
        DocumentPageView::Options options;
        options.toList = [] {};
        options.openInNewWindow = [](std::int64_t) {};
        auto view = open(statement, options);
        PdfController& controller = view->model()->pdfController();
        controller.setQuery(QStringLiteral("cafe"));
        controller.search();
        // "cafe" is found in "Café Müller" and in "Cafe Mueller", which makes the two matches.
        ASSERT_TRUE(test::waitFor([&] { return controller.matches().size() == 2; }, 5000));
        shoot(*view, QStringLiteral("page-find") + suffix);
        view->resize(760, 700);
        shoot(*view, QStringLiteral("page-narrow") + suffix);
        view->setTab(DocumentPageView::Tab::markdown);
        shoot(*view, QStringLiteral("page-text") + suffix);
        view->setTab(DocumentPageView::Tab::info);
        shoot(*view, QStringLiteral("page-info") + suffix);

        DocumentWindow window(statement, {});
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return !window.page()->model()->pdf().isEmpty(); }, 5000));
        QTest::qWait(300);
        window.page()->model()->pdfController().actualSize();
        for (int i = 0; i < 4; ++i) window.page()->model()->pdfController().zoomIn();
        window.page()->model()->pdfController().setQuery(QStringLiteral("müller"));
        window.page()->model()->pdfController().search();
        shoot(window, QStringLiteral("window-200") + suffix);

        auto read = open(reading);
        shoot(*read, QStringLiteral("page-reading") + suffix);
        auto broken = open(failed);
        shoot(*broken, QStringLiteral("page-failed") + suffix);
        // No document has this id, so the page shows its message about a missing one.
        auto gone = open(424242);
        shoot(*gone, QStringLiteral("page-gone") + suffix);

        auto menu = open(statement);
        QMenu* exports = menu->toolbar()->exportMenu();
        // Set before the menu opens, because showMenu() doesn't return until the menu has closed.
        // The timer fires in the menu's own event loop, takes the picture and closes the menu;
        // without it the test would hang there.
        QTimer::singleShot(400, exports, [&] {
            QWidget* shownMenu = QApplication::activePopupWidget();
            QPixmap shot = menu->grab();
            if (shownMenu) {
                QPainter paint(&shot);
                // The menu is a window of its own and is missing from a picture of the page. It is
                // painted in at the distance between the two on the screen.
                paint.drawPixmap(shownMenu->mapToGlobal(QPoint()) - menu->mapToGlobal(QPoint()), shownMenu->grab());
            }
            shot.save(QDir(into).filePath(QStringLiteral("page-export-menu") + suffix + QStringLiteral(".png")));
            exports->close();
        });
        menu->toolbar()->exportButton()->showMenu();
    }
    AppAppearances::apply(AppAppearance::light);
}

// The page's questions as they are shown, framed by the window system when there is one, into the
// folder named by QOR_SCREENSHOTS: asking to read again and to delete, in light, dark and over a
// narrow window.
TEST_F(DocumentPageViewTest, QuestionScreenshots) {
    const QString into = qEnvironmentVariable("QOR_SCREENSHOTS");
    if (into.isEmpty()) GTEST_SKIP() << "QOR_SCREENSHOTS is not set";
    const auto id = add("Scan of the electricity bill.pdf", {"Scan"});
    ASSERT_TRUE(store->documents().claimNext());
    store->documents().recordFailure(id, "Page 1 of 1: not a readable PDF", true);
    // Copies the area from the screen, because grabbing the widget would leave out the frame that
    // the window system draws around it.
    const auto framed = [](QWidget* window) {
        const QRect frame = window->frameGeometry();
        return window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    };
    for (const auto& [appearance, width, suffix] : {std::tuple{AppAppearance::light, 900, QStringLiteral("-light")},
                                                    std::tuple{AppAppearance::dark, 900, QStringLiteral("-dark")},
                                                    std::tuple{AppAppearance::light, 560, QStringLiteral("-narrow")}}) {
        AppAppearances::apply(appearance);
        auto view = open(id);
        view->resize(width, 700);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The two lambdas have different types, so both are wrapped in std::function to stand in
        // one list.
        for (const auto& [ask, name] :
             {std::pair<std::function<void()>, QString>{[&] { view->actions()->confirmReadAgain(); },
                                                        QStringLiteral("question-read-again")},
              std::pair<std::function<void()>, QString>{[&] { view->actions()->confirmDelete(); },
                                                        QStringLiteral("question-delete")}}) {
            ask();
            QMessageBox* box = view->actions()->confirmationBox();
            ASSERT_TRUE(box);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            QTest::qWait(600); // the window system's frame comes after the window
            framed(box).save(QDir(into).filePath(name + suffix + QStringLiteral(".png")));
            // Rejecting leaves the document as it was, failed and in the library, so the same one
            // serves for the next question and the next round.
            box->reject();
            // The next question is asked only after this one has gone, so confirmationBox() can't
            // return the old box.
            ASSERT_TRUE(test::waitFor([&] { return !view->actions()->confirming(); }, 5000));
        }
    }
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor
