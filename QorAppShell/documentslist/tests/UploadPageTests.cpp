// The Import page over a real library: drops of pictures, e-mails and folders through the
// preparation and the intake, the adding row, the progress card's stages, counts and failure
// rows, and the stop confirmation.

// Before any Qt header: the importer's stages name a field "slots".
#include <pipeline/Importer.h>

#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "controls/Banner.h"
#include "upload/DropZone.h"
#include "library/ImportQueueModel.h"
#include "controls/QorProgressBar.h"
#include "upload/ReadingProgressCard.h"
#include "guitesting/PageScreens.h"
#include "guitesting/TestSupport.h"
#include "upload/UploadPage.h"
#include "upload/UploadWatchRow.h"
#include "theme/Theme.h"

#include <documents/ImportBatch.h>
#include <QorPages/Raster.h>
#include <QorPages/SamplePDF.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <testing/PictureSamples.h>
#include <base/PlainError.h>

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <fstream>

namespace qor {
namespace {

// Runs the Import page over a real store and queue model and checks what a person would see on it.
// The fixture builds the chain from store to model to page; a test then sends files in through
// drop() or model->add(), or writes readings and failures straight into the store and calls
// model->refresh() so that the page learns of them. Changes reach the model and then the card
// through the event loop, so a test waits for a state before it checks the widgets. Two pure text
// functions are checked without the fixture, and the UploadPageScreens tests take pictures of the
// same page.
class UploadPageTest : public ::testing::Test {
protected:
    // The order matters: settings are cleared before anything can read them, the library is open
    // before the model starts, and the model has finished its first load before the page is built
    // on it. Of the page's four actions, the first counts in chosen, the last notes the id in
    // opened, and the two between are left empty.
    void SetUp() override {
        test::app();
        test::clearSettings();
        store = test::makeLibraryStore();
        AppTasks::shared().openLibrary(store);
        model = std::make_unique<ImportQueueModel>(store, std::make_shared<ImportBatch>(), nullptr);
        settle();
        page = std::make_unique<UploadPage>(
            model.get(),
            UploadPage::Actions{[this] { ++chosen; }, {}, {}, [this](std::int64_t id) { opened.push_back(id); }});
        page->resize(900, 800);
        page->show();
    }
    // The page holds a plain pointer to the model, so it goes first and the model second; only
    // then is the library closed. The wait keeps the next test from opening its library while this
    // one is still closing.
    void TearDown() override {
        page.reset();
        model.reset();
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
    }
    // Waits until the model has no work running. A failed ASSERT here ends settle() alone: the
    // test is marked as failed, but its next lines still run.
    void settle() {
        ASSERT_TRUE(test::waitFor([this] { return !model->busy(); }, 20000));
    }

    // Writes the bytes under the test's temporary folder and returns the full path. The stream is
    // a temporary, closed at the end of its statement, so the file is complete on return. A
    // subfolder in the name must exist already, as the stream doesn't create it.
    QString file(const QString& name, const std::string& bytes) {
        const QString path = files.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }
    // The name is printed on the page, so files with different names also have different contents
    // and can't be taken for the same document.
    QString pdf(const QString& name) {
        const QString path = files.filePath(name);
        SamplePDF::write({"Corner Market", name.toStdString(), "Total 12.50"}, path.toStdString());
        return path;
    }
    // A plain grey picture: 40 by 30 pixels with 3 bytes each, 3600 bytes all set to 200, encoded
    // as a JPEG.
    std::string photo() {
        Raster pixels{40, 30, 3, std::vector<std::uint8_t>(40 * 30 * 3, 200)};
        return *encodeJPEG(pixels, 90);
    }
    // Plays a drag from another program: first the enter event, then the drop, both delivered
    // before the function returns. The enter must be accepted exactly when the data holds a local
    // file, so an empty list checks the refusal. The drop is sent either way. The events only
    // point to the mime data, which is why it is deleted after both.
    void drop(const QList<QUrl>& urls) {
        auto* data = new QMimeData;
        data->setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), !UploadPage::localFiles(data).isEmpty());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page.get(), &dropped);
        delete data;
    }
    // Finds a document by the name the library shows and returns 0 if there is none, so tests
    // compare with 0 to see whether a file came in.
    std::int64_t idOf(const std::string& name) {
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    ReadingProgressCard& card() { return *page->progressCard(); }
    // Takes the files in and records each one's failure, stored as given, as a reading would.
    struct Failure {
        const char* name;
        const char* stored;
        ErrorCode code;
    };
    // Goes the whole way a failed reading leaves behind: the files are taken in, each failure is
    // written to the store by the document's id, and the model is refreshed because the store was
    // changed behind its back. It waits for exactly as many failures as it was given, so it needs
    // a page that shows none yet.
    void addFailed(const std::vector<Failure>& failures) {
        QList<QUrl> urls;
        for (const auto& f : failures) urls << QUrl::fromLocalFile(pdf(QString::fromUtf8(f.name)));
        bool done = false;
        model->add(urls, QStringLiteral("picked"), [&] { done = true; });
        ASSERT_TRUE(test::waitFor([&] { return done; }, 20000));
        settle();
        for (const auto& f : failures) store->documents().recordFailure(idOf(f.name), f.stored, f.code, true);
        model->refresh(true);
        ASSERT_TRUE(test::waitFor([&] { return model->failures().size() == failures.size(); }, 5000))
            << model->failures().size() << " rows";
    }
    // Saves a shot of the page under QOR_SHOTS, to look at by eye.
    // Also narrow and in the dark appearance.
    void shot(const char* name) {
        const char* folder = std::getenv("QOR_SHOTS");
        if (!folder) return;
        const QString stem = QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name);
        // Lets pending layout and paint work run first, so the picture shows the state the test
        // has just reached.
        QCoreApplication::processEvents();
        page->grab().save(stem + ".png");
        page->resize(760, 800);
        QCoreApplication::processEvents();
        page->grab().save(stem + "-narrow.png");
        // The windows take a switch over a few turns of their own.
        const auto restyled = [] { test::waitFor([] { return false; }, 500); };
        AppAppearances::apply(AppAppearance::dark);
        restyled();
        page->grab().save(stem + "-dark.png");
        // Puts the light appearance and the fixture's size back, so the checks after a shot meet
        // the same page whether pictures are taken or not.
        AppAppearances::apply(AppAppearance::light);
        page->resize(900, 800);
        restyled();
    }

    // Shared with AppTasks and the model, which each get the same pointer in SetUp.
    std::shared_ptr<ImportStore> store;
    std::unique_ptr<ImportQueueModel> model;
    std::unique_ptr<UploadPage> page;
    QTemporaryDir files;
    // How often the page asked to choose files.
    int chosen = 0;
    // The ids the page asked to open, in order.
    std::vector<std::int64_t> opened;
};

TEST(ReadingProgressTexts, StageAndCounts) {
    using State = ImportQueueModel::ReadingState;
    // The rows show which state wins when several hold. The first has all three flags set and
    // still says it is stopping; the second, without the first flag, says it is pausing although
    // its state is paused; with only the third flag set the state decides; with none set,
    // documents need a look.
    const struct {
        ReadingStage stage;
        const char* text;
    } stages[] = {
        {{true, true, true, State::running}, "Stopping and removing the files not read yet\u2026"},
        {{false, true, true, State::paused}, "Pausing after the pages being read\u2026"},
        {{false, false, true, State::paused}, "Paused"},
        {{false, false, true, State::waitingForModels}, "Waiting for the AI models"},
        {{false, false, true, State::running}, "Reading and filing\u2026"},
        {{false, false, false, State::paused}, "Some documents need a look"},
    };
    for (const auto& s : stages) EXPECT_EQ(readingStageText(s.stage), QString::fromUtf8(s.text));
    ImportCounts shown;
    shown.queued = 1;
    shown.saved = 1;
    shown.failed = 1;
    // One queued, one saved and one failed document make 3, and the failed one counts as done,
    // hence 2 of 3. With 0 pages in all the page part is left out.
    EXPECT_EQ(readingProgressText(shown, {0, 0}), QStringLiteral("2 of 3 documents"));
    EXPECT_EQ(readingProgressText(shown, {4, 9}), QStringLiteral("2 of 3 documents \u00b7 4 of 9 pages"));
}

TEST_F(UploadPageTest, DroppedPicturesMailsAndFoldersAreTakenIn) {
    EXPECT_FALSE(card().isVisible()); // nothing to report: no card at all
    // The folder is made first, because the helpers below write into it without creating it.
    QDir(files.path()).mkpath(QStringLiteral("Folder"));
    file(QStringLiteral("Folder/receipt.JPG"), photo());
    // A text file in a dropped folder is passed over: it adds no document and the message below
    // doesn't mention it.
    file(QStringLiteral("Folder/notes.txt"), "notes");
    pdf(QStringLiteral("Folder/bill.pdf"));
    // An e-mail with a single part, a JPEG named scan.jpg, put in as raw bytes. It should come in
    // as a document of its own under the picture's name.
    const QString mail =
        file(QStringLiteral("mail.eml"), "Subject: Scan\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                         "Content-Type: image/jpeg; name=\"scan.jpg\"\r\n\r\n" +
                                             photo() + "\r\n--b--\r\n");
    const QString broken = file(QStringLiteral("broken.png"), "not a picture");
    // Four addresses in one drop: a folder, a mail, a file that only claims to be a picture, and a
    // web address. The drag counts as acceptable since at least one is a local file.
    drop({QUrl::fromLocalFile(files.filePath(QStringLiteral("Folder"))), QUrl::fromLocalFile(mail),
          QUrl::fromLocalFile(broken), QUrl(QStringLiteral("https://example.com/x.pdf"))});
    // Checked right after the drop, before the event loop turns again: the adding must have begun
    // within the drop itself, with the zone closed to a second one.
    EXPECT_TRUE(model->adding());
    EXPECT_TRUE(page->addingRow()->isVisible());
    EXPECT_FALSE(page->dropZone()->isEnabled());
    shot("upload-adding");
    ASSERT_TRUE(test::waitFor([this] { return !model->adding(); }, 20000));
    settle();
    // The three are the picture and the PDF from the folder and the picture from the mail. The
    // broken file is named with its reason and doesn't keep the others out.
    EXPECT_EQ(model->message().value_or(QString()),
              QStringLiteral("Added 3 documents. Couldn't open broken.png: it isn't a picture, or it's damaged."));
    // Pictures are stored as PDFs and named so: receipt.JPG becomes receipt.pdf, scan.jpg becomes
    // scan.pdf.
    EXPECT_NE(idOf("receipt.pdf"), 0);
    EXPECT_NE(idOf("scan.pdf"), 0);
    EXPECT_NE(idOf("bill.pdf"), 0);
    EXPECT_FALSE(page->addingRow()->isVisible());
    EXPECT_TRUE(page->dropZone()->isEnabled());
    ASSERT_TRUE(test::waitFor([this] { return card().isVisible(); }, 5000));
    EXPECT_EQ(card().stage()->text(), QStringLiteral("Waiting for the AI models"));
    EXPECT_EQ(card().progress()->text(), QStringLiteral("0 of 3 documents"));
    shot("upload-waiting");

    // Without addresses the drag has to be refused, which drop() checks itself.
    drop({});
    QTest::mouseClick(page->dropZone(), Qt::LeftButton, {}, QPoint(8, 8)); // the corner is the zone too
    EXPECT_EQ(chosen, 1);
}

// A failure row says what happened by the kind stored with it, and offers Read Again only where
// another reading can help; Retry Failed stays for all of them.
TEST_F(UploadPageTest, AFailuresReasonAndReadAgainFollowItsKind) {
    // Three kinds and what becomes of their stored text. The first gives way to a general
    // sentence, without the page number. The second loses its page prefix and offers no new
    // reading, as a password stays in the way. The third keeps its sentence but names the row's
    // own button, Read Again, in place of Retry Failed.
    const struct {
        Failure failure;
        const char* shown;
        bool readAgain;
    } cases[] = {
        {{"a.pdf", "page 2 of 3: The file is damaged.", ErrorCode::failed},
         "Couldn't finish reading it. Choose Read Again to try again.",
         true},
        {{"b.pdf", "Page 1 of 2: the PDF is password-protected", ErrorCode::locked},
         "The PDF is password-protected.",
         false},
        {{"c.pdf", "It has more than 500 pages. Choose Retry Failed to read them all.", ErrorCode::tooManyPages},
         "It has more than 500 pages. Choose Read Again to read them all.",
         true},
    };
    std::vector<Failure> failures;
    for (const auto& c : cases) failures.push_back(c.failure);
    addFailed(failures);
    // The model has the failures already, but the card follows later, so the rows are read only
    // once its stage has changed.
    ASSERT_TRUE(test::waitFor([this] { return card().stage()->text() == "Some documents need a look"; }, 5000));
    QStringList shown;
    // Gathers the text of every label in the card; a reason counts as shown wherever it stands.
    for (const QLabel* label : card().findChildren<QLabel*>()) shown << label->text();
    QStringList offered;
    // The buttons share one object name, and their accessible names tell them apart, such as "Read
    // Again, a.pdf".
    for (const QPushButton* button : card().findChildren<QPushButton*>(QStringLiteral("import.readAgainFailed")))
        offered << button->accessibleName();
    for (const auto& c : cases) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.shown))) << c.failure.stored;
        EXPECT_EQ(offered.contains(QStringLiteral("Read Again, ") + QString::fromLatin1(c.failure.name)), c.readAgain)
            << c.failure.name;
    }
    // Two of the three, a.pdf and c.pdf; the count also rules out a button for anything else.
    EXPECT_EQ(offered.size(), 2);
    EXPECT_TRUE(card().findChild<QPushButton*>(QStringLiteral("import.retryFailed")));
}

TEST_F(UploadPageTest, FailuresAskForALookAndTheStopIsConfirmed) {
    const QString a = pdf(QStringLiteral("a.pdf")), b = pdf(QStringLiteral("b.pdf"));
    bool done = false;
    model->add({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, QStringLiteral("picked"), [&] { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return done; }, 20000));
    settle();
    auto* cancel = card().findChild<QPushButton*>(QStringLiteral("import.cancel"));
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->isVisible());
    cancel->click();
    EXPECT_TRUE(card().confirmation()->isVisible());
    shot("upload-confirm");
    // Escape closes the question without stopping the import: both documents are still there to
    // receive their failures below.
    QTest::keyClick(&card(), Qt::Key_Escape);
    EXPECT_FALSE(card().confirmation()->isVisible());

    // This form of the call gives no error kind, unlike the one in addFailed().
    store->documents().recordFailure(idOf("a.pdf"), "page 2 of 3: The file is damaged.", true);
    store->documents().recordFailure(idOf("b.pdf"), "The file is damaged.", true);
    model->refresh(true);
    ASSERT_TRUE(test::waitFor([this] { return card().stage()->text() == "Some documents need a look"; }, 5000));
    EXPECT_EQ(card().findChild<QLabel*>(QStringLiteral("import.count.Failed"))->text(), QStringLiteral("2 failed"));
    // Both documents are finished, though neither was saved, so the bar is full and nothing
    // remains to cancel.
    EXPECT_DOUBLE_EQ(card().bar()->fraction(), 1.0);
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(card().findChildren<QPushButton*>(QStringLiteral("import.removeFailed")).size(), 2);
    shot("upload-failed");
    // Removing one row takes only that document out: the failed count goes from 2 to 1.
    card().findChildren<QPushButton*>(QStringLiteral("import.removeFailed")).first()->click();
    ASSERT_TRUE(test::waitFor([this] { return model->counts().failed == 1; }, 5000));
    EXPECT_TRUE(model->message().value_or(QString()).startsWith(QStringLiteral("Removed ")));
}

// Documents saved with gaps, which Home counts and sends here, are listed with their notes: the
// row opens its document, Read Again queues it again and Dismiss takes it off the list; the card
// stays while one is left.
TEST_F(UploadPageTest, DocumentsSavedWithGapsAreListedToOpenReadAgainOrDismiss) {
    const char* names[] = {"Wasserrechnung.pdf", "Zahnarzt.pdf"};
    for (int n = 0; n < 2; ++n) {
        // These documents are written straight into the store without a file. The hashes, 64 times
        // 'a' and 64 times 'b', only need to differ.
        ASSERT_TRUE(store->documents().addDocument(std::string(64, static_cast<char>('a' + n)), names[n], 10, "queued",
                                                   "test", {}));
        const std::int64_t id = idOf(names[n]);
        store->documents().setPageCount(1, id);
        // The first note is short, the second long enough to wrap; the layout checks below need
        // the long one.
        const std::string note = n == 0 ? "the total is hard to read"
                                        : "read incompletely: some fields may be missing, and the figures of the "
                                          "second table, the meter reads and the tax, could not be told apart";
        // The note is saved with the page, and finishing the document is what brings it among the
        // flagged ones.
        store->documents().savePage(id, 0, "Stadtwerke", std::nullopt, std::nullopt, "text", std::nullopt, 0, note);
        store->documents().finishDocument(id);
    }
    model->refresh(true);
    ASSERT_TRUE(test::waitFor([this] { return model->flagged().size() == 2u; }, 5000));
    // Looks the buttons up anew on each call, since the card may replace its rows whenever the
    // list changes; a list kept from earlier could point to deleted ones.
    const auto rows = [this] { return card().findChildren<QPushButton*>(QStringLiteral("import.openGap")); };
    ASSERT_TRUE(test::waitFor([&] { return rows().size() == 2; }, 5000)) << rows().size() << " rows";
    EXPECT_TRUE(card().isVisible()) << "nothing on the Import page says which documents have gaps";
    EXPECT_EQ(card().stage()->text(), QStringLiteral("Some documents need a look"));
    // The last row holds the note of the document added first, so the list runs from the newest to
    // the oldest.
    const QString spoken = rows().last()->accessibleName();
    EXPECT_TRUE(spoken.contains(QStringLiteral("hard to read"))) << spoken.toStdString();
    // A long note wraps whole within its row, in a wide page and in a narrow one.
    for (const int width : {900, 600}) {
        page->resize(width, 800);
        // The new width passes down through nested layouts, which can take more than one turn of
        // the event loop.
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
        for (QPushButton* row : rows())
            for (QLabel* text : row->findChildren<QLabel*>()) {
                // Labels that don't wrap have no height that depends on their width, so they are
                // left out.
                if (!text->wordWrap()) continue;
                const QRect seen(text->mapTo(row, QPoint()), text->size());
                EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width << ": the notes are cut";
                // QRect::bottom() is the last row of pixels inside, one less than top plus height.
                // In a row 60 pixels high the text may reach 59.
                EXPECT_LE(seen.bottom(), row->height() - 1) << width << ": the notes run past their row";
            }
    }
    page->resize(900, 800);
    shot("upload-gaps");

    // The id is taken before the click, and compared again after the dismissal to see that the
    // right document left the list.
    const std::int64_t first = model->flagged().front().id;
    rows().first()->click();
    EXPECT_EQ(opened, std::vector<std::int64_t>{first});
    const auto dismiss = card().findChildren<QPushButton*>(QStringLiteral("import.dismissGap"));
    ASSERT_EQ(dismiss.size(), 2);
    EXPECT_EQ(dismiss.first()->accessibleName(),
              QStringLiteral("Dismiss, ") + QString::fromStdString(model->flagged().front().name));
    dismiss.first()->click();
    // The model and the card are both waited for: the list shrinks first, and the row goes when
    // the card has followed.
    ASSERT_TRUE(test::waitFor([&] { return model->flagged().size() == 1u && rows().size() == 1; }, 5000));
    EXPECT_TRUE(card().isVisible());
    EXPECT_NE(model->flagged().front().id, first);

    const auto again = card().findChildren<QPushButton*>(QStringLiteral("import.readAgainGap"));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.first()->toolTip(), QStringLiteral("Read this document again with the current AI models"));
}

// Documents begin reading, fail and end while the person reaches for Pause, Cancel the Rest or Go
// to Documents: the buttons stay where they were, and the stop confirmation opens below them.
// QOR_SHOTS keeps a picture of each step.
TEST_F(UploadPageTest, TheButtonsKeepTheirPlaceWhileRowsComeAndGo) {
    QList<QUrl> urls;
    // Two of the four will be claimed and fail; the other two stay queued to the end, so there is
    // still something to pause or cancel in every step.
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"})
        urls << QUrl::fromLocalFile(pdf(QString::fromLatin1(name)));
    bool done = false;
    model->add(urls, QStringLiteral("picked"), [&] { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return done; }, 20000));
    settle();
    ASSERT_TRUE(test::waitFor([this] { return card().isVisible(); }, 5000));
    const QStringList names{QStringLiteral("import.pause"), QStringLiteral("import.cancel"),
                            QStringLiteral("import.openDocuments")};
    // How far down the card each button stands; a scroll bar the page may take narrows it.
    const auto places = [&] {
        // Positions are valid only after the pending layout has run, so each measurement lets it
        // finish first.
        QCoreApplication::processEvents();
        std::vector<int> at;
        for (const QString& name : names) {
            const auto* button = card().findChild<QPushButton*>(name);
            // A missing or hidden button counts as -1. The first measurement is required to be 0
            // or more, so a button that disappears later shows up as a difference.
            at.push_back(button && button->isVisible() ? button->mapTo(&card(), QPoint()).y() : -1);
        }
        return at;
    };
    const std::vector<int> first = places();
    for (const int at : first) ASSERT_GE(at, 0);
    shot("upload-rows-queued");
    const auto rowsShown = [&](int reading, int failed) {
        // The steps below change the store directly, so the model is told to read it again before
        // the wait. The wait covers the model's list and the card's rows, since the positions mean
        // nothing until the card has caught up.
        model->refresh(true);
        return test::waitFor(
            [&] {
                return static_cast<int>(model->reading().size()) == reading &&
                       card().findChildren<QPushButton*>(QStringLiteral("import.removeFailed")).size() == failed;
            },
            10000);
    };

    // Claims two queued documents the way a reader would, which moves them to the list of those
    // being read.
    const std::optional<ImportJob> one = store->documents().claimNext(), two = store->documents().claimNext();
    ASSERT_TRUE(one && two);
    ASSERT_TRUE(rowsShown(2, 0));
    EXPECT_EQ(places(), first) << "two documents being read";
    shot("upload-rows-reading");
    // The first claimed document goes from being read to failed, so the rows change from 2 and 0
    // to 1 and 1.
    store->documents().recordFailure(one->id, "The file is damaged.", true);
    ASSERT_TRUE(rowsShown(1, 1));
    EXPECT_EQ(places(), first) << "one read, one failed";
    store->documents().recordFailure(two->id, "Page 1 of 2: the PDF is password-protected", true);
    ASSERT_TRUE(rowsShown(0, 2));
    EXPECT_EQ(places(), first) << "none read, two failed";
    shot("upload-rows-failed");
    card().findChild<QPushButton*>(QStringLiteral("import.cancel"))->click();
    EXPECT_EQ(places(), first) << "the stop confirmation open";
    const auto* cancel = card().findChild<QPushButton*>(QStringLiteral("import.cancel"));
    // Both are measured from the top of the card, so a larger value is further down: the question
    // opens under the button and doesn't push it away.
    EXPECT_GT(card().confirmation()->mapTo(&card(), QPoint()).y(), cancel->mapTo(&card(), QPoint()).y());
    shot("upload-rows-confirm");
}

// The watch line wraps whole, left of its buttons, for the plain line and for a long watched path,
// which has no spaces: from the page beside the sidebar in the narrowest window to a wide one.
TEST_F(UploadPageTest, TheWatchLineWrapsWholeInANarrowPage) {
    auto* row = page->findChild<UploadWatchRow*>();
    ASSERT_TRUE(row);
    // The row fetches its state after it is built; until then its text and buttons aren't the ones
    // to measure.
    ASSERT_TRUE(test::waitFor([row] { return row->loaded(); }, 5000));
    const QString deep = files.filePath(QStringLiteral("Steuerunterlagen und Belege/2024/Kontoauszüge Girokonto"));
    // The order counts: the plain line is measured first, because choosing a folder changes the
    // row for the rest of the test.
    for (const bool watching : {false, true}) {
        if (watching) {
            ASSERT_TRUE(QDir().mkpath(deep));
            QSignalSpy reloaded(row, &UploadWatchRow::reloaded);
            row->choose(deep);
            ASSERT_TRUE(reloaded.wait(60000));
            ASSERT_TRUE(row->stopButton()->isVisible());
        }
        // The row offers one button or the other, depending on whether a folder is watched, and
        // the line has to leave room for the one in use.
        QPushButton* button = watching ? row->stopButton() : row->watchButton();
        for (const int width : {485, 585, 1165}) {
            SCOPED_TRACE(testing::Message() << (watching ? "watching" : "not watching") << " at " << width);
            page->resize(width, 800);
            QCoreApplication::processEvents();
            QLabel* line = row->line();
            const QRect room = line->contentsRect();
            // As the label lays its text out: on one line unless it wraps.
            const int flags = line->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
            // Measures the text in a box of the line's width and a height far beyond need, so the
            // height comes out as the text requires. For a line that doesn't wrap the width can
            // exceed the box, which the next check catches.
            const QRect needed =
                line->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, line->text());
            EXPECT_LE(needed.width(), room.width());
            EXPECT_LE(needed.height(), room.height());
            const QRect lineAt(line->mapTo(page.get(), QPoint(0, 0)), line->size());
            const QRect buttonAt(button->mapTo(page.get(), QPoint(0, 0)), button->size());
            EXPECT_LT(lineAt.right(), buttonAt.left());
            EXPECT_LE(buttonAt.right(), page->width());
            // A button squeezed below its size hint would cut its caption, even if it stood in the
            // right place.
            EXPECT_GE(button->width(), button->sizeHint().width());
        }
    }
}

// The watch line, before and while a folder is watched, and the import's message take each switch
// of appearance.
TEST_F(UploadPageTest, TheWatchAndMessageLinesTakeEachAppearance) {
    // A known starting point, since the appearance belongs to the whole application and an earlier
    // test may have changed it.
    AppAppearances::apply(AppAppearance::light);
    auto* row = page->findChild<UploadWatchRow*>();
    ASSERT_TRUE(row);
    ASSERT_TRUE(test::waitFor([row] { return row->loaded(); }, 5000));
    model->showMessage(QStringLiteral("Added 2 documents."));
    QCoreApplication::processEvents();
    QLabel* message = page->findChild<QLabel*>(QStringLiteral("import.message"));
    test::expectSheetsFollowEachSwitch({
        test::ThemedSheet::drawn("the watch line", row->line(), &Theme::mutedForeground),
        test::ThemedSheet::drawn("the import's message", message, &Theme::mutedForeground),
    });
    QSignalSpy reloaded(row, &UploadWatchRow::reloaded);
    // Watching a folder changes the line's colour from mutedForeground to foreground, so the line
    // is checked again after the row has reloaded.
    row->choose(files.path());
    ASSERT_TRUE(reloaded.wait(60000));
    test::expectSheetsFollowEachSwitch(
        {test::ThemedSheet::drawn("the line of a watched folder", row->line(), &Theme::foreground)});
}

// The message line keeps its height for a width only while its text stays: a longer message at the
// same width is measured again, as a fresh label would measure it.
TEST_F(UploadPageTest, TheMessageLineIsMeasuredAgainForANewMessage) {
    const QString longer = QStringLiteral("Added 20 documents. 3 already in the library. Skipped 2 that aren't a PDF, "
                                          "image or email. They're read once the AI models are downloaded.");
    // Short, long and short again: a height kept from the message before would be too small at the
    // second step and too large at the third.
    for (const QString& text : {QStringLiteral("Added 1 document."), longer, QStringLiteral("Added 2 documents.")}) {
        model->showMessage(text);
        QCoreApplication::processEvents();
        auto* line = page->findChild<QLabel*>(QStringLiteral("import.message"));
        ASSERT_TRUE(line);
        // The yardstick is a label that has never held another text. It takes over the font, the
        // wrapping and the interaction flags, as these affect how a label lays out its text.
        QLabel fresh(text);
        fresh.setFont(line->font());
        fresh.setWordWrap(true);
        fresh.setTextInteractionFlags(line->textInteractionFlags());
        for (const int width : {240, 600})
            EXPECT_EQ(line->heightForWidth(width), fresh.heightForWidth(width))
                << text.toStdString() << " at " << width;
    }
}

// Puts the picture taking of PageScreens around the same fixture, so these tests have its store,
// model, page and helpers.
class UploadPageScreens : public test::PageScreens<UploadPageTest> {};

// A long summary after an import, with the way to dismiss it beside its text.
TEST_F(UploadPageScreens, ALongSummaryStaysWithItsDismiss) {
    page->show();
    IntakeSummary summary{20, 3, 1, 2, 4, {}, 1, {"Couldn't open scan.tif: it isn't a picture, or it's damaged."}, 2};
    // The text comes from the same function an import's summary goes through, so the picture shows
    // the real wording and its length.
    model->showSummary(ImportQueueModel::summaryText(summary));
    shootThree(page.get(), QStringLiteral("import-summary"));
}

// Failure rows of each kind: what happened, Read Again where it can help, Remove beside it.
TEST_F(UploadPageScreens, FailureRowsSayWhatHappened) {
    // Five different kinds with texts as a reading would store them; one name is too long for a
    // single line, to show how a row copes with it.
    addFailed({
        {"Stromrechnung März.pdf", "page 2 took longer than 60 seconds to draw", ErrorCode::timedOut},
        {"Kontoauszug 2024-11 mit einem sehr langen Namen, der nicht in eine Zeile passt.pdf",
         "the PDF's page tree is nested more than 64 levels deep", ErrorCode::tooLarge},
        {"scan.pdf", "not a readable PDF", ErrorCode::damaged},
        {"Steuerbescheid.pdf", "not enough memory to read page 0", ErrorCode::outOfMemory},
        {"locked.pdf", "the PDF is password-protected", ErrorCode::locked},
    });
    page->resize(900, 900);
    page->show();
    shootThree(page.get(), QStringLiteral("import-failures"));
}

// What an import says of files it can't take: a pipe and a link to a device named as pictures,
// and a HEIC grid that declares more pixels than its bytes hold; beside them, a document whose
// reading stopped with the AI model service.
TEST_F(UploadPageScreens, RefusedFilesAndAStoppedModelServiceSayWhatHappened) {
    // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here.
    // The adding can only end if the file is turned down without waiting for its contents.
    ASSERT_EQ(::mkfifo(files.filePath(QStringLiteral("pipe.png")).toLocal8Bit().constData(), 0600), 0);
    // The device behind this link delivers zeros without end, so reading it to the end would never
    // finish.
    QFile::link(QStringLiteral("/dev/zero"), files.filePath(QStringLiteral("zero.png")));
    QList<QUrl> dropped{QUrl::fromLocalFile(files.filePath(QStringLiteral("pipe.png"))),
                        QUrl::fromLocalFile(files.filePath(QStringLiteral("zero.png")))};
    // Where no HEIC sample can be made, the test goes on with the pipe and the link alone.
    if (const auto tile = test::heic(test::uprightPicture(32, 32)))
        dropped.append(QUrl::fromLocalFile(
            file(QStringLiteral("IMG_0420.HEIC"), test::heicGrid(*tile, {2, 2, 30'000, 30'000, 64, 64}))));
    drop(dropped);
    ASSERT_TRUE(test::waitFor([this] { return !model->adding(); }, 60000));
    settle();
    shootThree(page.get(), QStringLiteral("import-refusals"));
    // Refused files never become documents and leave no failure rows, so the single failure added
    // here is the only one addFailed() waits for.
    addFailed({{"Kontoauszug.pdf", PlainError::modelServiceStoppedText, ErrorCode::failed}});
    shootThree(page.get(), QStringLiteral("import-model-service-stopped"));
}

} // namespace
} // namespace qor
