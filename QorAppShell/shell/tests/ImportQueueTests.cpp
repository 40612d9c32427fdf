// The import queue model over a real library: summaries, the message line's timing, refreshes and
// the change feed, pause across a restart, single-document actions, deletion, and the
// list's filters, sort and search.

// Before any Qt header: the importer's stages name a field "slots".
#include <pipeline/Importer.h>
#include <QorInference/ModelCatalog.h>
#include <QorInference/ModelStore.h>

#include "appcore/LibraryChanges.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "library/ImportQueueModel.h"
#include "library/ImportLines.h"
#include "library/LibraryReading.h"
#include "library/LibraryRows.h"
#include "library/tests/ListedRows.h"
#include "models/ModelsBanner.h"
#include "models/ModelsModel.h"
#include "shell/ShellControls.h"
#include "upload/ReadingProgressCard.h"
#include "upload/UploadPage.h"
#include "guitesting/TestSupport.h"

#include <documents/ImportBatch.h>
#include <QorPages/SamplePDF.h>
#include <base/Chunker.h>
#include <store/chunks/ChunkStore.h>
#include <store/custody/CustodyStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowOrder.h>
#include <store/records/ChatStore.h>
#include <store/documents/DocumentEditStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace qor {
namespace {

using namespace std::chrono_literals;

// Serves the failure messages, where a whole list has to fit on one line.
std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "; ";
    return text;
}

// Gives each test a library of its own, opened in the process-wide AppTasks. The model isn't made
// in SetUp, because several tests first write settings or prepare a reading; open() must run
// before add(), settle(), names() or message(), which use the model unchecked.
class ImportQueueTest : public ::testing::Test {
protected:
    // Settings are cleared before a model exists, since it takes its sort, filters and pause from
    // them; a pause left by one test would hold back the reading in the next.
    void SetUp() override {
        test::app();
        test::clearSettings();
        store = test::makeLibraryStore();
        AppTasks::shared().openLibrary(store);
    }
    void TearDown() override {
        // The model goes while the library is still open. The spy is set up before the close is
        // asked for, so the signal can't slip by. A test that closes the library itself must open
        // it again, or this wait has no signal to hear.
        model.reset();
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
    }

    // Without a reading nothing starts by itself: documents stay queued until the test moves them
    // through the store. The assignment builds the new model before it destroys the old one, so a
    // test that replaces a model resets it first.
    ImportQueueModel& open(std::shared_ptr<LibraryReading> reading = {}) {
        model = std::make_unique<ImportQueueModel>(store, std::make_shared<ImportBatch>(), std::move(reading));
        settle();
        return *model;
    }
    // Waits until the model has no store work on its way.
    void settle() {
        // A failed ASSERT leaves just this helper, and the test that called it goes on; the same
        // holds for the other helpers here.
        ASSERT_TRUE(test::waitFor([this] { return !model->busy(); }, 10000));
    }

    // The name is printed on the page too, so two files with the same text still differ in content
    // and aren't taken for copies of each other.
    QUrl pdf(const QString& name, const std::string& text = "Corner Market") {
        const QString path = files.filePath(name);
        SamplePDF::write({text, name.toStdString(), "Total 12.50"}, path.toStdString());
        return QUrl::fromLocalFile(path);
    }
    // The callback marks the end of the intake, and the model may still be loading the new rows
    // then, hence the settle() after it.
    void add(const QList<QUrl>& urls) {
        bool done = false;
        model->add(urls, QStringLiteral("picked"), [&done] { done = true; });
        ASSERT_TRUE(test::waitFor([&done] { return done; }, 10000));
        settle();
    }
    // Reads the store and not the model, so it also finds documents the model hasn't loaded. 0
    // means there is no such document.
    std::int64_t idOf(const std::string& name) {
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    // Takes a document to saved in the store alone, in the steps of a reading: page count, page,
    // finish. The model learns of it through the change feed or a refresh(), so a test needs one
    // of the two.
    void save(std::int64_t id) {
        store->documents().setPageCount(1, id);
        store->documents().savePage(id, 1, "Corner Market", std::nullopt, std::nullopt, "text", std::nullopt, 0,
                                    std::nullopt);
        store->documents().finishDocument(id);
    }
    void fail(std::int64_t id) { store->documents().recordFailure(id, "The file is damaged.", true); }
    // The names in the order the list shows them, with the filters applied.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const LibraryRow& row : model->rows()) result.push_back(row.name);
        return result;
    }
    QString message() const { return model->message().value_or(QStringLiteral("<none>")); }
    // The rows the model holds are those the store reads now.
    bool holdsStoredRows() const { return test::holdsStoredRows(*store, *model); }

    std::shared_ptr<ImportStore> store;
    std::unique_ptr<ImportQueueModel> model;
    QTemporaryDir files;
};

TEST(ImportSummaryTest, SentencesForEveryCount) {
    test::app();
    // The braces fill the summary in order: added, already held, too large, not opened,
    // unsupported, whole sentences for refused files, CSV files among the unsupported, whole
    // sentences for files not opened, and unsupported pictures among the unsupported. The
    // sub-counts are taken out of their total: 3 unsupported with 2 pictures read as 1 and 2, and
    // 3 not opened with one sentence read as that sentence and "2 more files". "Added 0
    // documents." appears when there is nothing else to say.
    const struct {
        IntakeSummary summary;
        const char* text;
    } cases[] = {
        {{}, "Added 0 documents."},
        {{1, 0, 0, 0, 0, {}}, "Added 1 document."},
        {{3, 0, 0, 0, 0, {}}, "Added 3 documents."},
        {{0, 2, 0, 0, 0, {}}, "2 already in the library."},
        {{1, 0, 1, 0, 0, {}}, "Added 1 document. Skipped 1 larger than 200 MB."},
        {{0, 0, 0, 0, 2, {}}, "Skipped 2 that aren't a PDF, image or email."},
        {{0, 0, 0, 0, 2, {}, 1},
         "Skipped 2 that aren't a PDF, image or email. A CSV bank file goes in through Import CSV\u2026 on "
         "Accounting's Transactions page."},
        {{0, 0, 0, 1, 0, {}}, "Couldn't open 1 file."},
        {{2, 1, 1, 1, 1, {}},
         "Added 2 documents. 1 already in the library. Skipped 1 larger than 200 MB. Skipped 1 that isn't a PDF, "
         "image or email. Couldn't open 1 file."},
        {{0, 0, 0, 0, 1, {}, 0, {}, 1},
         "Skipped 1 GIF, BMP or WebP picture: only JPEG, PNG, HEIC and TIFF pictures are added. Save it as one of "
         "those and add it again."},
        {{0, 0, 0, 0, 3, {}, 0, {}, 2},
         "Skipped 1 that isn't a PDF, image or email. Skipped 2 GIF, BMP or WebP pictures: only JPEG, PNG, HEIC and "
         "TIFF pictures are added. Save them as one of those and add them again."},
        {{0, 0, 0, 3, 0, {}, 0, {"Couldn't open scan.tif: it isn't a picture, or it's damaged."}},
         "Couldn't open scan.tif: it isn't a picture, or it's damaged. Couldn't open 2 more files."},
        {{0, 0, 0, 0, 0, {"Not imported: big.png declares 70000 × 70000 pixels, more than a picture may have."}},
         "Not imported: big.png declares 70000 × 70000 pixels, more than a picture may have."},
        {{1, 0, 0, 0, 0, {"Not imported: a.eml has more than 1000 parts.", "Not imported: b.tif holds 300 pictures."}},
         "Added 1 document. Not imported: a.eml has more than 1000 parts. Not imported: b.tif holds 300 pictures."},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportQueueModel::summaryText(c.summary), QString::fromUtf8(c.text));
}

// Up to four names are written out with "and" before the last; from the fifth on the rest is a
// number, so five files end in "and 1 more".
TEST(ModelsMissingTextTest, NamesUpToFourFilesAndCountsTheRest) {
    test::app();
    const QString tail = QStringLiteral(". Download them, or put them in /home/zoë/Models. Documents wait until then.");
    const QString handTail = QStringLiteral(". This build doesn't download them: put them in /home/zoë/Models, and "
                                            "documents are read once the last one is there.");
    const struct {
        QStringList files;
        QString list;
    } cases[] = {
        {{"a.gguf"}, "a.gguf"},
        {{"a.gguf", "b.gguf"}, "a.gguf and b.gguf"},
        {{"a.gguf", "b.gguf", "c.gguf", "d.gguf"}, "a.gguf, b.gguf, c.gguf and d.gguf"},
        {{"a.gguf", "b.gguf", "c.gguf", "d.gguf", "e.gguf"}, "a.gguf, b.gguf, c.gguf, d.gguf and 1 more"},
        {{"a.gguf", "b.gguf", "c.gguf", "d.gguf", "e.gguf", "f.gguf"}, "a.gguf, b.gguf, c.gguf, d.gguf and 2 more"},
    };
    // The list is built alike whether or not the build can download the files; just the advice
    // after it changes.
    for (const auto& c : cases) {
        EXPECT_EQ(ModelsModel::missingText(c.files, QStringLiteral("/home/zoë/Models"), true),
                  QStringLiteral("Missing: ") + c.list + tail);
        EXPECT_EQ(ModelsModel::missingText(c.files, QStringLiteral("/home/zoë/Models"), false),
                  QStringLiteral("Missing: ") + c.list + handTail);
    }
    // With nothing missing there is no sentence, so a caller can take the empty text as the sign
    // to show none.
    EXPECT_EQ(ModelsModel::missingText({}, QStringLiteral("/home/zoë/Models"), false), QString());
}

TEST_F(ImportQueueTest, PlainMessagesClearAfterEightSecondsAndErrorsStay) {
    open();
    // An error shown at the same time, on a queue of its own, must outlast both plain texts.
    ImportQueueModel errors(store, std::make_shared<ImportBatch>(), {});
    ASSERT_TRUE(test::waitFor([&] { return !errors.busy(); }, 10000));
    // The waits below are worked out from these eight seconds, so a new delay needs new waits.
    EXPECT_EQ(ImportQueueModel::messageDelay, 8000ms);
    QElapsedTimer clock;
    clock.start();
    model->showMessage(QStringLiteral("first"));
    errors.showMessage(QStringLiteral("Couldn't remove a.pdf."), true);
    EXPECT_TRUE(errors.messageIsError());
    // The second text comes at 5 s and is due to go at 13 s. Had the first text's timer run on, it
    // would have cleared the second at 8 s, which the look at 12.5 s would show.
    ASSERT_TRUE(test::waitFor([&] { return clock.elapsed() >= 5000; }, 6000));
    model->showMessage(QStringLiteral("second")); // its own full eight seconds
    ASSERT_TRUE(test::waitFor([&] { return clock.elapsed() >= 12500; }, 8000));
    EXPECT_EQ(message(), "second");
    ASSERT_TRUE(test::waitFor([&] { return !model->message(); }, 1500));
    // The lower bound lies 100 ms under 13 s to allow for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), 12900);

    EXPECT_EQ(errors.message().value_or(QStringLiteral("<none>")), "Couldn't remove a.pdf.");
    EXPECT_TRUE(errors.messageIsError());
    // Clearing the line also clears the error mark, so the next plain text doesn't inherit it.
    errors.showMessage(std::nullopt);
    EXPECT_FALSE(errors.message());
    EXPECT_FALSE(errors.messageIsError());
}

TEST_F(ImportQueueTest, DropsDuringAnIntakeShareOneSummary) {
    open();
    const QUrl a = pdf(QStringLiteral("a.pdf")), b = pdf(QStringLiteral("Zählerstand 2024.pdf"), "Stadtwerke");
    QSignalSpy messages(model.get(), &ImportQueueModel::messageChanged);
    int finished = 0;
    model->add({a}, QStringLiteral("drop"), [&] { ++finished; });
    // The intake counts as under way as soon as add() returns, before a file has been looked at.
    EXPECT_TRUE(model->adding());
    // This drop arrives while the first is still being taken in. Together they bring a and b as
    // new, a once more as a copy, and a web address that is no local file, which gives the 2, 1
    // and 1 of the summary.
    model->add({b, a, QUrl(QStringLiteral("https://example.com/c.pdf"))}, QStringLiteral("drop"), [&] { ++finished; });
    // Each drop's callback runs, although the two share one summary.
    ASSERT_TRUE(test::waitFor([&] { return finished == 2; }, 10000));
    settle();
    EXPECT_FALSE(model->adding());
    EXPECT_EQ(message(), "Added 2 documents. 1 already in the library. Couldn't open 1 file.");
    EXPECT_FALSE(model->messageIsError());
    // The summary stays past the time a passing text is shown, until it is dismissed.
    QTest::qWait(int(ImportQueueModel::messageDelay.count()) + 500);
    EXPECT_EQ(message(), "Added 2 documents. 1 already in the library. Couldn't open 1 file.");
    EXPECT_EQ(model->counts().queued, 2);
    EXPECT_EQ(model->batch().queued, 2);
    EXPECT_EQ(model->rows().size(), 2u);
    // One message shown for the two drops (the line is cleared once when the intake begins).
    EXPECT_LE(messages.count(), 2);
}

// A drop names its files as addresses, with bytes that are not UTF-8 escaped; the file with such
// a name comes in, and so does one named by its text.
TEST_F(ImportQueueTest, DroppedNamesThatAreNotUtf8ComeIn) {
    open();
    // The folder's name is taken as the bytes the file system uses, so that the names below can be
    // appended as bytes without passing through text.
    const QByteArray folder = QFile::encodeName(files.path());
    // E9 alone and FF FE are not valid UTF-8. The "." and the space after the escapes also end
    // them: a hex digit there would be read as part of the escape.
    const QByteArray fileNames[] = {"/caf\xE9.pdf", "/\xFF\xFE scan.pdf"};
    QByteArray list;
    std::vector<std::filesystem::path> written;
    for (const QByteArray& name : fileNames) {
        const QByteArray path = folder + name;
        written.emplace_back(std::string(path.constData(), std::size_t(path.size())));
        // The page holds the path in hex, which is plain ASCII and differs between the two files,
        // so neither counts as a copy of the other.
        SamplePDF::write({"Corner Market", path.toHex().toStdString(), "Total 12.50"}, written.back());
        // The bytes are percent-encoded except for the slashes, and the lines end in CR LF, as the
        // text/uri-list format asks.
        list += "file://" + path.toPercentEncoding("/") + "\r\n";
    }
    QMimeData dropped;
    dropped.setData(QStringLiteral("text/uri-list"), list);
    // Goes through the upload page's own reading of a drop, so the step from escaped address to
    // local file is tested along with the intake.
    const QList<QUrl> urls = UploadPage::localFiles(&dropped);
    ASSERT_EQ(urls.size(), 2);
    add(urls + QList<QUrl>{pdf(QStringLiteral("Zählerstand.pdf"))});
    EXPECT_EQ(model->counts().queued, 3);
    auto kept = names();
    std::sort(kept.begin(), kept.end());
    // The stored name is text, so each invalid byte becomes the replacement character, EF BF BD in
    // UTF-8: one for E9, two for FF FE. The list is sorted by bytes, which puts "Z" before "c" and
    // both before EF.
    EXPECT_EQ(kept, (std::vector<std::string>{"Zählerstand.pdf", "caf\xEF\xBF\xBD.pdf",
                                              "\xEF\xBF\xBD\xEF\xBF\xBD scan.pdf"}));
    // Qt lists no such names, so the temporary folder cannot remove them itself.
    for (const auto& file : written) std::filesystem::remove(file);
}

// The importer writes to the store behind the model's back; the feed brings each change in.
TEST_F(ImportQueueTest, TheLibrarysCommitsRefreshTheModelOnTheirOwn) {
    open();
    add({pdf(QStringLiteral("a.pdf"), "one"), pdf(QStringLiteral("b.pdf"), "two"),
         pdf(QStringLiteral("c.pdf"), "three")});
    // The feed is followed only now, after add() has settled, so the spy below counts the claim
    // and not the intake.
    LibraryChanges::shared().follow(*store);
    QSignalSpy rows(model.get(), &ImportQueueModel::rowsChanged);
    store->documents().claimNext();
    ASSERT_TRUE(test::waitFor([this] { return model->counts().reading == 1; }, 5000));
    settle();
    // One commit gives one rowsChanged; a second would mean that the model loaded the same change
    // twice.
    EXPECT_EQ(rows.count(), 1);

    const std::int64_t a = idOf("a.pdf"), b = idOf("b.pdf");
    // Three changes in a row, waited for by the last one: once the failure is counted, the save
    // before it must be counted too.
    save(a);
    store->documents().claimNext();
    fail(b);
    ASSERT_TRUE(test::waitFor([this] { return model->counts().failed == 1; }, 5000));
    settle();
    EXPECT_EQ(model->counts().saved, 1);
    ASSERT_EQ(model->failures().size(), 1u);
    EXPECT_EQ(model->failures()[0].name, "b.pdf");
    EXPECT_EQ(model->batch().saved, 1);
    // Queued, being read, saved and failed documents all stay in the batch's total: one saved, one
    // failed and one still queued.
    EXPECT_EQ(model->batch().total(), 3);

    rows.clear();
    // Waiting for the feed's own signal proves that the commit was announced. Without it the zero
    // below might just mean that the test looked too early.
    QSignalSpy changed(&LibraryChanges::shared(), &LibraryChanges::changed);
    store->chats().addMemory("likes tea");
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_FALSE(model->busy()) << "a change of another kind leaves the model alone";
    EXPECT_EQ(rows.count(), 0);
    // The feed is shared by the process, so it must let go of this test's store before the next
    // test opens another.
    LibraryChanges::shared().stopFollowing(*store);
}

// A page's commit moves no status: its refresh reads the reading progress alone. One that overtook
// the refresh of a status's commit still reads the counts that commit moved.
TEST_F(ImportQueueTest, APagesRefreshReadsTheProgressAndStillTheCountsItOvertook) {
    open();
    add({pdf(QStringLiteral("a.pdf"), "one"), pdf(QStringLiteral("b.pdf"), "two")});
    const auto job = store->documents().claimNext();
    ASSERT_TRUE(job);
    store->documents().setPageCount(2, job->id);
    // No feed is followed in this test; each refresh is asked for by hand, which fixes their
    // order.
    model->refresh();
    settle();
    ASSERT_EQ(model->counts().reading, 1);
    ASSERT_EQ(model->reading().size(), 1u);
    EXPECT_EQ(model->reading()[0].pagesRead, 0);

    store->documents().savePage(job->id, 1, "one", std::nullopt, std::nullopt, "text", std::nullopt, 0, std::nullopt);
    // Both flags off is what a page's commit asks for. The progress moves from 0 to 1 page, and
    // the counts keep their earlier values.
    model->refresh(false, false);
    settle();
    ASSERT_EQ(model->reading().size(), 1u);
    EXPECT_EQ(model->reading()[0].pagesRead, 1);
    EXPECT_EQ(model->counts().reading, 1);

    // The read lane held, so that the page's refresh overtakes the status's before it runs.
    std::promise<void> release;
    QObject holder;
    // This job keeps the read lane busy until the promise is set, so both refreshes below are
    // asked for before either can be answered.
    AppTasks::shared().libraryRead(
        &holder, [held = release.get_future().share()](ImportStore&) { held.wait(); }, [](const Outcome<Done>&) {});
    store->documents().savePage(job->id, 2, "two", std::nullopt, std::nullopt, "text", std::nullopt, 0, std::nullopt);
    store->documents().finishDocument(job->id);
    // The status's refresh is asked for first and the page's second. If the later one simply took
    // the place of the earlier, its narrower read would leave the document counted as being read;
    // saved must become 1 all the same.
    model->refresh(false, true);
    model->refresh(false, false);
    release.set_value();
    settle();
    EXPECT_EQ(model->counts().saved, 1);
    EXPECT_EQ(model->counts().reading, 0);
    EXPECT_TRUE(model->reading().empty());
}

// A commit's rows are read alone and put in the list loaded before: the other rows stay the same
// objects, the table repaints, removes or inserts just those, and the list is the store's own.
TEST_F(ImportQueueTest, ACommitChangesOnlyTheRowsItNames) {
    open();
    add({pdf(QStringLiteral("a.pdf"), "one"), pdf(QStringLiteral("b.pdf"), "two"),
         pdf(QStringLiteral("c.pdf"), "three")});
    LibraryChanges::shared().follow(*store);
    LibraryRows table(model.get());
    // A reset makes a view drop its selection and scroll position, so the table must report just
    // the rows that changed.
    QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
    // Returns the shared pointer and not a copy of the row, so that comparing two results tells
    // whether it is still the same object.
    const auto rowOf = [this](std::int64_t id) -> LibraryRowList::Row {
        for (const LibraryRowList::Row& row : model->wholeRows().shared())
            if (row->id == id) return row;
        return nullptr;
    };
    // Every row as a whole reload would read it, in the order the list shows.
    const auto asStored = [this] {
        std::map<std::int64_t, LibraryRow> stored;
        for (const LibraryRow& row : store->rows().libraryRows()) stored.emplace(row.id, row);
        if (stored.size() != model->wholeRows().size()) return false;
        for (const LibraryRow& row : model->wholeRows())
            if (!stored.count(row.id) || !(stored.at(row.id) == row)) return false;
        return std::is_sorted(model->rows().begin(), model->rows().end(), [](const LibraryRow& x, const LibraryRow& y) {
            return sortsBefore(LibrarySort::date, x, y);
        });
    };
    const std::int64_t a = idOf("a.pdf"), b = idOf("b.pdf"), c = idOf("c.pdf");
    // Holding the pointer keeps the old object alive, so a row read anew can't land at the same
    // address and pass for the old one.
    const LibraryRowList::Row before = rowOf(b);
    ASSERT_TRUE(before);

    save(a);
    ASSERT_TRUE(test::waitFor([&] { return rowOf(a) && rowOf(a)->status == ImportStatus::saved; }, 10000))
        << "a.pdf's row still reads " << (rowOf(a) ? LibraryRows::statusText(*rowOf(a)).toStdString() : "nothing");
    settle();
    EXPECT_EQ(rowOf(b), before) << "a row no commit named is the one loaded before";
    EXPECT_TRUE(asStored());
    EXPECT_EQ(table.rowCount(), 3);

    // The row leaves the model because the commit names a document the store no longer has; the
    // two others stay in place.
    store->duplicates().deleteDocument(c);
    ASSERT_TRUE(test::waitFor([&] { return !rowOf(c); }, 10000)) << model->wholeRows().size() << " rows";
    settle();
    EXPECT_EQ(rowOf(b), before);
    EXPECT_TRUE(asStored());
    EXPECT_EQ(table.rowCount(), 2);
    // Both the update and the removal must have gone through as changes of single rows.
    EXPECT_EQ(resets.count(), 0) << "the table changed only the rows named";
    LibraryChanges::shared().stopFollowing(*store);
}

// A commit's row is read on the library's lane, behind the work queued there. A refresh asked
// meanwhile (a pause, a retry) and answered first must not drop it: the row is read in its place.
TEST_F(ImportQueueTest, ACommitsRowStillComesWhenAnotherRefreshIsAnsweredFirst) {
    // Heard before the model hears the change, so that the lane is held ahead of the row's read.
    QObject holder;
    // The job below waits on this promise. Its future is shared because the closures that carry it
    // are copied.
    std::promise<void> release;
    bool armed = false;
    // Qt calls the slots of a signal in the order they were connected. This one is connected
    // before open() makes the model, so its job is on the library's lane before the model queues
    // its read of the row.
    QObject::connect(&LibraryChanges::shared(), &LibraryChanges::changed, &holder,
                     [&, held = release.get_future().share()] {
                         // Holds the lane once: the flag drops at the first change, since save()
                         // commits several times and further jobs are not needed.
                         if (!std::exchange(armed, false)) return;
                         AppTasks::shared().library(
                             &holder, [held](ImportStore&) { held.wait(); }, [](const Outcome<Done>&) {});
                     });
    open();
    add({pdf(QStringLiteral("a.pdf"), "one"), pdf(QStringLiteral("b.pdf"), "two")});
    LibraryChanges::shared().follow(*store);
    const std::int64_t a = idOf("a.pdf");
    const auto status = [&]() -> std::optional<ImportStatus> {
        for (const LibraryRowList::Row& row : model->wholeRows().shared())
            if (row->id == a) return row->status;
        return std::nullopt;
    };
    ASSERT_TRUE(status());
    // Armed only after the documents are in, as a held lane would have stopped their intake.
    // save() writes from this thread straight to the store and so isn't held up.
    armed = true;
    save(a);
    // The counts come from the read lane while the row's read waits; then another refresh is asked.
    ASSERT_TRUE(test::waitFor([&] { return model->counts().saved == 1; }, 60000)) << model->counts().saved;
    // Asked while the row's read still waits, and answered on the other lane before it. If this
    // answer cancelled the waiting read, the row would go on showing its old status although the
    // counts say saved.
    model->refresh(false);
    release.set_value();
    EXPECT_TRUE(test::waitFor([&] { return status() == ImportStatus::saved; }, 10000))
        << "a.pdf's row still reads " << (status() ? static_cast<int>(*status()) : -1);
    LibraryChanges::shared().stopFollowing(*store);
}

// A commit's row is read through the library's own connection: it shows while a long read holds
// the read connection, where the counts wait.
TEST_F(ImportQueueTest, ACommitsRowShowsWhileTheReadConnectionIsBusy) {
    open();
    add({pdf(QStringLiteral("a.pdf"), "one")});
    LibraryChanges::shared().follow(*store);
    const std::int64_t a = idOf("a.pdf");
    std::promise<void> release;
    std::promise<void> reading;
    // A thread of its own occupies the store's read connection until release is set, as a long
    // search would.
    std::thread reader([&] {
        const bool read = store->database().tryReading([&](const SQLConnection&) {
            reading.set_value();
            release.get_future().wait();
        });
        // If the read was refused, the promise is still unset and the test would wait forever. If
        // it ran, the promise was set inside, and setting it twice would throw.
        if (!read) reading.set_value();
    });
    // The save must come after the connection is taken, or the counts might get through before it.
    reading.get_future().wait();
    save(a);
    const auto status = [&]() -> std::optional<ImportStatus> {
        for (const LibraryRowList::Row& row : model->wholeRows().shared())
            if (row->id == a) return row->status;
        return std::nullopt;
    };
    // The outcome is kept and checked after the join. An ASSERT here would leave the test with the
    // thread still running, and destroying a joinable std::thread ends the process.
    const bool shown = test::waitFor([&] { return status() == ImportStatus::saved; }, 60000);
    release.set_value();
    reader.join();
    EXPECT_TRUE(shown) << "a.pdf's row still reads " << (status() ? static_cast<int>(*status()) : -1);
    // With the connection free again, the counts that waited for it must come in by themselves.
    EXPECT_TRUE(test::waitFor([&] { return model->counts().saved == 1; }, 60000)) << model->counts().saved;
    LibraryChanges::shared().stopFollowing(*store);
}

// The menus' counts follow a commit's rows alone while nothing is filtered; after each commit they
// are what a model loading the whole library counts, with a filter on and off between them too.
TEST_F(ImportQueueTest, ACommitsRowsMoveTheCountsAsAWholeLoadCountsThem) {
    open();
    add({pdf(QStringLiteral("a.pdf"), "one"), pdf(QStringLiteral("b.pdf"), "two"),
         pdf(QStringLiteral("c.pdf"), "three"), pdf(QStringLiteral("d.pdf"), "four")});
    const std::int64_t a = idOf("a.pdf"), b = idOf("b.pdf"), c = idOf("c.pdf"), d = idOf("d.pdf");
    // Three documents are saved and d stays queued, so the steps below reach both a finished and a
    // waiting row.
    save(a);
    save(b);
    save(c);
    // The saves happened before the feed was followed, so their rows are asked for here.
    model->refresh(true);
    settle();
    LibraryChanges::shared().follow(*store);
    // What the menus and the list show, in one value, so a difference in one of them fails the
    // comparison.
    struct Counts {
        std::int64_t duplicates = 0;
        std::int64_t undated = 0;
        std::vector<std::string> kinds;
        std::int64_t hidden = 0;
        std::vector<std::string> names;
        bool operator==(const Counts&) const = default;
    };
    const auto countsOf = [](const ImportQueueModel& m) {
        std::vector<std::string> shown;
        for (const LibraryRow& row : m.rows()) shown.push_back(row.name);
        return Counts{m.duplicateCount(), m.missingDateCount(), m.kinds(), m.emailsHidden(), shown};
    };
    const auto describe = [](const Counts& x) {
        std::string text = std::to_string(x.duplicates) + " duplicates, " + std::to_string(x.undated) + " undated,";
        for (const std::string& kind : x.kinds) text += " " + kind;
        for (const std::string& name : x.names) text += " " + name;
        return text;
    };
    const auto current = [this] { return holdsStoredRows(); };
    // The steps build on each other. For example a becomes a letter and later a bill: as it was
    // the one letter, the kind must leave the menu, which a count that just adds new kinds would
    // miss.
    const struct {
        const char* step;
        std::string sql;
        std::int64_t id;
    } steps[] = {
        {"a kind", "UPDATE documents SET kind = 'letter' WHERE id = ?1", a},
        {"a duplicate",
         "UPDATE documents SET duplicate_of = " + std::to_string(b) + ", duplicate_reason = 'same file' WHERE id = ?1",
         c},
        {"a date that moves the row", "UPDATE documents SET user_date = '2020-05-01' WHERE id = ?1", a},
        {"the kind's last row takes another", "UPDATE documents SET kind = 'bill' WHERE id = ?1", a},
        {"a kind while filtered", "UPDATE documents SET kind = 'letter' WHERE id = ?1", b},
        {"no longer a duplicate", "UPDATE documents SET duplicate_of = NULL WHERE id = ?1", c},
        {"a date on a waiting row", "UPDATE documents SET user_date = '2021-01-01' WHERE id = ?1", d},
        {"a deleted row", "", b},
    };
    for (const auto& step : steps) {
        // This step's commit arrives while the list shows saved rows alone. The filter comes off
        // before the comparison, so the counts must be right again after it has been switched on
        // and off.
        const bool filtered = std::string_view(step.step) == "a kind while filtered";
        if (filtered) model->setStatus(ImportStatus::saved);
        if (step.sql.empty())
            store->duplicates().deleteDocument(step.id);
        else
            store->database().withConnection(
                [&](const SQLConnection& connection) { connection.execute(step.sql, {step.id}); });
        ASSERT_TRUE(test::waitFor(current, 60000)) << step.step << ": the model's rows are not the store's";
        settle();
        if (filtered) model->setStatus(std::nullopt);
        // A second model reads the whole library from nothing and gives the expected counts; no
        // number has to be kept in step with the table above.
        ImportQueueModel whole(store, std::make_shared<ImportBatch>(), nullptr);
        ASSERT_TRUE(test::waitFor([&] { return !whole.busy(); }, 60000)) << step.step << ": the load never ended";
        const Counts seen = countsOf(*model), expected = countsOf(whole);
        EXPECT_EQ(seen, expected) << step.step << ": " << describe(seen) << " against " << describe(expected);
    }
    LibraryChanges::shared().stopFollowing(*store);
}

// Under a sort of their own, forwards and reversed, a commit's rows take the places a sort of the
// whole list gives them, also when a row is equal to another by the sort.
TEST_F(ImportQueueTest, UnderAnotherSortACommitsRowsGoWhereASortOfTheWholeListPutsThem) {
    // Written before open(), because a model reads its sort when it is made.
    AppSettings::shared().setValue(QStringLiteral("librarySort"), QStringLiteral("Name"));
    open();
    add({pdf(QStringLiteral("a.pdf"), "one"), pdf(QStringLiteral("b.pdf"), "two"),
         pdf(QStringLiteral("c.pdf"), "three"), pdf(QStringLiteral("d.pdf"), "four"),
         pdf(QStringLiteral("e.pdf"), "five"), pdf(QStringLiteral("f.pdf"), "six")});
    // The steps name documents by their first names, and this map keeps the ids, since the names
    // change on the way.
    std::map<std::string, std::int64_t> id;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}) id[name] = idOf(name);
    save(id["a.pdf"]);
    save(id["b.pdf"]);
    model->refresh(true);
    settle();
    LibraryChanges::shared().follow(*store);
    // The id goes in front of the name, because rows with equal names could otherwise swap places
    // unnoticed.
    const auto shown = [](const ImportQueueModel& m) {
        std::vector<std::string> rows;
        for (const LibraryRow& row : m.rows()) rows.push_back(std::to_string(row.id) + " " + row.name);
        return rows;
    };
    // Traced through the steps: a and c are both m.pdf after the third, b is z.pdf, and d goes.
    // Reversed, e becomes 0.pdf, f joins b at z.pdf, and c moves on to k.pdf. The list then reads
    // the two z.pdf, m, k and 0.
    const struct {
        const char* step;
        const char* document;
        const char* name; // none deletes it
        bool reversed;
    } steps[] = {
        {"renamed to the middle", "a.pdf", "m.pdf", false},
        {"renamed to the end", "b.pdf", "z.pdf", false},
        {"renamed equal to another", "c.pdf", "m.pdf", false},
        {"deleted", "d.pdf", nullptr, false},
        {"renamed to the front, reversed", "e.pdf", "0.pdf", true},
        {"renamed equal to another, reversed", "f.pdf", "z.pdf", true},
        {"renamed apart again, reversed", "c.pdf", "k.pdf", true},
    };
    for (const auto& step : steps) {
        // Set just where the direction changes, so the steps in between rely on the order the
        // commits left behind.
        if (model->reversed() != step.reversed) model->setReversed(step.reversed);
        const std::int64_t document = id[step.document];
        if (step.name)
            store->database().withConnection([&](const SQLConnection& connection) {
                connection.execute("UPDATE documents SET name = ?2 WHERE id = ?1", {document, std::string(step.name)});
            });
        else
            store->duplicates().deleteDocument(document);
        // Done once the row shows the step's name or, for a deletion, once no row has the id.
        ASSERT_TRUE(test::waitFor(
            [&] {
                for (const LibraryRow& row : model->rows())
                    if (row.id == document) return step.name && row.name == step.name;
                return !step.name;
            },
            60000))
            << step.step << ": " << joined(shown(*model));
        settle();
        // The reference model takes the sort and its direction from the settings, where
        // setReversed() stores the latter, so both lists are under the same order.
        ImportQueueModel whole(store, std::make_shared<ImportBatch>(), nullptr);
        ASSERT_TRUE(test::waitFor([&] { return !whole.busy(); }, 60000)) << step.step << ": the load never ended";
        EXPECT_EQ(shown(*model), shown(whole))
            << step.step << ": " << joined(shown(*model)) << " against " << joined(shown(whole));
    }
    LibraryChanges::shared().stopFollowing(*store);
}

// With a search typed, a commit's rows are tested against it and put among its matches, and the
// rows no commit named stay the objects read before; after each commit the list and the menus'
// counts are those of a model reading the whole library with the same search, under the stored
// order and under another sort, reversed. Only a search of two words whose last strict match goes
// needs the whole library read again.
TEST_F(ImportQueueTest, ACommitWhileASearchIsTypedShowsTheRowsOfAWholeReload) {
    int documents = 0;
    // The hash is a running number written as 64 hex digits, so no two documents count as the same
    // file. EXPECT is used because an ASSERT can't leave a function that returns a value.
    const auto addDocument = [&](const std::string& name) {
        char sha[65];
        std::snprintf(sha, sizeof sha, "%064x", ++documents);
        EXPECT_TRUE(store->documents().addDocument(sha, name, 10, "queued", "test", {}));
        return idOf(name);
    };
    // Gives a document text that can be searched. The vectors, one for each chunk, are empty, so
    // matches come from the words alone.
    const auto index = [this](std::int64_t document, const std::string& text) {
        const std::vector<Chunk> chunks = Chunker::chunks(text, "");
        DocumentCard card;
        card.type = DocumentKind::letter;
        store->chunks().saveIndex(card, chunks, std::vector<std::vector<float>>(chunks.size()), std::nullopt, document,
                                  1.5);
    };
    const auto sql = [this](const std::string& statement, std::int64_t document) {
        store->database().withConnection([&](const SQLConnection& c) { c.execute(statement, {document}); });
    };
    std::map<std::string, std::int64_t> id;
    for (const char* name : {"water.pdf", "gas.pdf", "rent.pdf", "notes.pdf"}) id[name] = addDocument(name);
    // This one matches "water" by its text while its name says nothing of it, so the search has to
    // look at both.
    index(id["rent.pdf"], "The water meter was read in March.");
    open();
    LibraryChanges::shared().follow(*store);
    const auto shown = [](const ImportQueueModel& m) { return test::shownRows(m); };
    const auto current = [this] { return holdsStoredRows(); };
    // Each step returns the ids it touched; the other rows must stay the same objects. Matches for
    // "water" begin as water.pdf by name and rent.pdf by text, then come and go with the steps.
    // For "bill tax" no document has both words at first, tax bill.pdf then does, and the last
    // step takes that match away again.
    const struct {
        const char* step;
        const char* query;
        std::function<std::set<std::int64_t>()> commit; // the documents whose rows it changes or tests again
        bool byName = false;                            // the list sorted by name, reversed
    } steps[] = {
        {"a new row that matches", "water",
         [&] { return std::set{id["water bill.pdf"] = addDocument("water bill.pdf")}; }},
        {"a new row that doesn't", "water", [&] { return std::set{id["tax.pdf"] = addDocument("tax.pdf")}; }},
        {"a row that stops matching", "water",
         [&] {
             sql("UPDATE documents SET name = 'paid.pdf' WHERE id = ?1", id["water.pdf"]);
             return std::set{id["water.pdf"]};
         }},
        {"a row whose text comes to match", "water",
         [&] {
             index(id["gas.pdf"], "A water heater was fitted.");
             return std::set{id["gas.pdf"]};
         }},
        {"text that goes while no commit names its row, then another commit", "water",
         [&] {
             // Deleting the chunks directly names no row in the feed, so the list still shows
             // rent.pdf. The rename after it is a commit the feed does bring, and by then rent.pdf
             // must be tested again as well.
             sql("DELETE FROM chunks WHERE document_id = ?1", id["rent.pdf"]);
             sql("UPDATE documents SET name = 'notes 2.pdf' WHERE id = ?1", id["notes.pdf"]);
             // rent.pdf counts as touched although the commit doesn't name it, since its row has
             // to leave the matches.
             return std::set{id["rent.pdf"], id["notes.pdf"]};
         }},
        {"a row marked a copy of another", "water",
         [&] {
             sql("UPDATE documents SET duplicate_of = " + std::to_string(id["tax.pdf"]) + " WHERE id = ?1",
                 id["notes.pdf"]);
             return std::set{id["notes.pdf"]};
         },
         true},
        {"a deleted row", "water",
         [&] {
             store->duplicates().deleteDocument(id["gas.pdf"]);
             return std::set{id["gas.pdf"]};
         },
         true},
        {"loose matches that turn strict", "bill tax",
         [&] {
             sql("UPDATE documents SET name = 'tax bill.pdf' WHERE id = ?1", id["tax.pdf"]);
             return std::set{id["tax.pdf"]};
         },
         true},
        {"the last strict match of two words gone", "bill tax",
         [&] {
             sql("UPDATE documents SET name = 'tax.pdf' WHERE id = ?1", id["tax.pdf"]);
             return std::set{id["tax.pdf"]};
         },
         true},
    };
    for (const auto& step : steps) {
        // The sort is changed once, at the first step that asks for it; the steps after it keep
        // that order.
        if (step.byName && model->sort() != LibrarySort::name) {
            model->setSort(LibrarySort::name);
            model->setReversed(true);
        }
        // A new search is settled before the snapshot below, so its own load isn't mistaken for
        // the work of the commit.
        if (model->query() != QLatin1String(step.query)) {
            model->setQuery(QString::fromUtf8(step.query));
            settle();
        }
        // A copy of the shared pointers. It keeps the old rows alive, so equal addresses later
        // mean the same objects.
        const std::vector<LibraryRowList::Row> before = model->wholeRows().shared();
        const std::set<std::int64_t> touched = step.commit();
        ASSERT_TRUE(test::waitFor(current, 60000)) << step.step << ": the model's rows are not the store's";
        settle();
        // Loads the library afresh with the same search typed, and so gives the rows the step
        // should end in.
        ImportQueueModel whole(store, std::make_shared<ImportBatch>(), nullptr);
        whole.setQuery(QString::fromUtf8(step.query));
        ASSERT_TRUE(test::waitFor([&] { return !whole.busy(); }, 60000)) << step.step << ": the load never ended";
        EXPECT_EQ(shown(*model), shown(whole))
            << step.step << ": " << joined(shown(*model)) << " against " << joined(shown(whole));
        // Counts the rows outside the touched ones that were there before and after, and how many
        // of them are the same object. The first number must not be zero, or the comparison of the
        // two would prove nothing.
        const auto [kept, same] = test::rowsKept(before, *model, touched);
        EXPECT_GT(kept, 0u) << step.step;
        // Matches that only every row can tell are searched again among the rows held, not read again.
        EXPECT_EQ(same, kept) << step.step << ": " << same << " of the " << kept
                              << " rows no commit named are the objects read before";
    }
    LibraryChanges::shared().stopFollowing(*store);
}

TEST_F(ImportQueueTest, FirstRefreshOfALibraryWithSavedDocumentsLoadsIt) {
    open();
    add({pdf(QStringLiteral("a.pdf"))});
    save(idOf("a.pdf"));
    // The first model goes before the second is made, as when a library is opened again later.
    model.reset();
    open();
    EXPECT_EQ(model->counts().saved, 1);
    EXPECT_EQ(model->rows().size(), 1u);
    EXPECT_EQ(model->libraryLoad(), ImportQueueModel::LibraryLoad::loaded);
    // The process-wide pointer must name the second model and not the one just destroyed.
    EXPECT_EQ(ImportQueueModel::current(), model.get());
}

TEST_F(ImportQueueTest, AClosedLibraryIsReportedAndTheRowsStay) {
    open();
    add({pdf(QStringLiteral("a.pdf"))});
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    // The library is closed but the model still lives. The reload fails and says so, and the row
    // loaded before stays on show instead of leaving an empty list.
    model->refresh(true);
    settle();
    EXPECT_EQ(model->libraryLoad(), ImportQueueModel::LibraryLoad::failed);
    EXPECT_TRUE(model->messageIsError());
    EXPECT_EQ(model->rows().size(), 1u);
    // TearDown closes the library and waits for the signal, so there must be an open one again.
    AppTasks::shared().openLibrary(store);
}

// An importer whose page reads wait until told, so that a run is under way while the test looks.
struct HeldImporter {
    // The importer's thread and the test both use these two values, hence the atomics. reads is
    // never set back, so a test compares it with an earlier value.
    std::atomic<int> reads = 0;
    std::atomic<bool> release = false;
    std::shared_ptr<Importer> importer;
    explicit HeldImporter(std::shared_ptr<ImportStore> store) {
        Importer::Stages stages;
        // Counts the call, then waits until it is released or asked to stop, and throws in either
        // case. No page gets read, so a document never becomes saved through this importer.
        stages.readPage = [this](const SharedBytes&, std::int64_t, std::stop_token stop) -> PageReply {
            ++reads;
            while (!release && !stop.stop_requested()) std::this_thread::sleep_for(10ms);
            throw std::runtime_error("The page service is not running.");
        };
        importer = std::make_shared<Importer>(std::move(store), stages);
        // Without a delay a failed read is tried again at once, and the tests needn't sit out the
        // usual pause.
        importer->retryDelay = 0s;
    }
    // The stage uses this object's members, so a waiting read is let go first and the importer is
    // given up while they still exist. A LibraryReading holds the importer too, so a test must let
    // go of it, and of a model using it, before this runs.
    ~HeldImporter() {
        release = true;
        importer.reset();
    }
};

TEST_F(ImportQueueTest, APauseOutlivesTheModelAndHoldsReadingBack) {
    HeldImporter held(store);
    // The second argument tells whether the models are ready; here it says yes, so nothing but a
    // pause can hold the reading back.
    auto reading = std::make_shared<LibraryReading>(held.importer, [] { return true; });
    open(reading);
    add({pdf(QStringLiteral("a.pdf"))});
    ASSERT_TRUE(test::waitFor([&] { return held.reads > 0; }, 5000)) << "adding files starts reading";
    EXPECT_EQ(model->readingState(), ImportQueueModel::ReadingState::running);

    bool paused = false;
    // Pausing takes effect in two steps: the state reads paused at once, and the callback comes
    // when the run under way has ended.
    model->pause([&] { paused = true; });
    EXPECT_TRUE(model->pausing());
    EXPECT_EQ(model->readingState(), ImportQueueModel::ReadingState::paused);
    ASSERT_TRUE(test::waitFor([&] { return paused; }, 5000));
    EXPECT_FALSE(model->pausing());
    EXPECT_FALSE(held.importer->isRunning());
    settle();
    // Stopping in the middle of a page costs the document nothing: it isn't counted as failed and
    // is read after the pause.
    EXPECT_EQ(model->counts().queued, 1) << "the document under way went back to the queue";

    model.reset();
    // The new model shares the reading but finds the pause in the settings, which is how it lasts
    // through a restart.
    open(reading);
    EXPECT_TRUE(model->paused());
    const int before = held.reads;
    // Neither a direct start nor newly added files may lift the pause; the message for the added
    // file says why nothing happens.
    model->startReading();
    add({pdf(QStringLiteral("b.pdf"), "other")});
    EXPECT_EQ(message(), "Added 1 document. Reading is paused.");
    // Time for a wrong start to show itself, since checking at once would pass even if one were on
    // its way.
    QTest::qWait(300);
    EXPECT_FALSE(held.importer->isRunning());
    EXPECT_EQ(held.reads, before);

    model->resume();
    // The default given is true, so a missing key would fail here: resuming must write false.
    EXPECT_FALSE(AppSettings::shared().boolValue(QStringLiteral("importPaused"), true));
    ASSERT_TRUE(test::waitFor([&] { return held.reads > before; }, 5000));
    bool stopped = false;
    // The run is ended before the model goes, so that no page read is left when held is destroyed.
    model->pause([&] { stopped = true; });
    ASSERT_TRUE(test::waitFor([&] { return stopped; }, 5000));
    model.reset(); // the importer's stages point into held
}

// The library's reading waits for the model files of the set in force: documents added before
// are not tried, the models banner names the files that are missing, and the files arriving one
// by one start the reading once the last is there and the check has passed, with no other call.
TEST_F(ImportQueueTest, DocumentsWaitForTheModelFilesAndAreReadOnceTheLastArrives) {
    QTemporaryDir models;
    // The models folder comes from this variable, and it starts empty, so every file of the set is
    // missing.
    qputenv("QOR_TEST_MODELS", models.path().toLocal8Bit());
    auto& state = ModelsModel::shared();
    // As the shell has it while a library is unlocked.
    const auto libraryOpen = std::exchange(state.libraryOpen, [] { return true; });
    // A refresh looks at the disk in the background, so the folder is known to be taken up only
    // when the state reports it.
    const auto lookedAt = [&state](const QString& folder) {
        state.refresh();
        return test::waitFor([&] { return state.folder() == folder; }, 5000);
    };
    ASSERT_TRUE(lookedAt(models.path()));
    // The names are asked from the catalogue for the set in force, so the test holds for whichever
    // set that is.
    const std::vector<std::string> files = ModelStore::files(ModelCatalog::row(ModelCatalog::tierInForce()).allPacks());
    ASSERT_EQ(state.missingFiles().size(), static_cast<qsizetype>(files.size()));

    HeldImporter held(store);
    // The reading asks for readiness each time, so it can be refused now and allowed later without
    // being made anew.
    auto reading = std::make_shared<LibraryReading>(held.importer, [] { return ModelsModel::shared().ready(); });
    open(reading);
    ModelsBanner banner(state);
    add({pdf(QStringLiteral("Stromrechnung März.pdf"), "Stadtwerke")});
    EXPECT_EQ(model->readingState(), ImportQueueModel::ReadingState::waitingForModels);
    EXPECT_EQ(homeImportText(*model), "Waiting for the AI models \u00b7 0 of 1 read");
    // The message about the intake stays plain: that the models are missing is the banner's to
    // say.
    EXPECT_EQ(message(), "Added 1 document.");
    EXPECT_FALSE(banner.isHidden());
    auto* sentence = banner.findChild<QLabel*>(QStringLiteral("models.missing.text"));
    ASSERT_TRUE(sentence);
    // The tooltip has to name each of the files, where the visible sentence stops at four and
    // counts the rest.
    for (const std::string& file : files)
        EXPECT_TRUE(sentence->toolTip().contains(QString::fromStdString(file))) << file;
    EXPECT_TRUE(sentence->toolTip().contains(models.path()));

    // Writes the files except the last. Comparing i + 1 with the size avoids size() - 1, which
    // would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < files.size(); ++i)
        std::ofstream(std::filesystem::path(models.path().toStdString()) / files[i]) << "GGUF";
    // Nobody calls refresh() here: the state must notice the new files by itself, and with one
    // still missing the reading must stay off.
    ASSERT_TRUE(test::waitFor([&] { return state.missingFiles().size() == 1; }, 5000));
    EXPECT_EQ(held.reads, 0);
    EXPECT_EQ(model->counts().queued, 1);
    // Had the reading begun and failed for want of a model, an attempt would be recorded here and
    // be lacking later.
    store->database().withConnection([](const SQLConnection& c) {
        EXPECT_EQ(c.query("SELECT attempts FROM documents").at(0)[0].intValue(), 0) << "no try was spent";
    });

    std::ofstream(std::filesystem::path(models.path().toStdString()) / files.back()) << "GGUF";
    // The chain runs from the file on disk through the readiness check to the importer, with no
    // call from the test.
    ASSERT_TRUE(test::waitFor([&] { return held.reads > 0; }, 5000)) << "the last file starts the reading";
    EXPECT_TRUE(state.ready());
    EXPECT_TRUE(banner.isHidden());
    EXPECT_EQ(model->readingState(), ImportQueueModel::ReadingState::running);
    // The three places that show the reading count it alike: the documents done of all of them.
    const ImportCounts& batch = model->batch();
    EXPECT_TRUE(homeImportText(*model).startsWith(QStringLiteral("Reading \u00b7 0 of 1 read")))
        << homeImportText(*model).toStdString();
    EXPECT_EQ(importIndicatorText({batch.queued, batch.reading, batch.done(), batch.total()}, std::nullopt)->shortText,
              QStringLiteral("Reading 0/1"));
    EXPECT_EQ(readingProgressText(batch, {0, 0}), QStringLiteral("0 of 1 documents"));

    bool stopped = false;
    model->pause([&] { stopped = true; });
    ASSERT_TRUE(test::waitFor([&] { return stopped; }, 5000));
    model.reset(); // the importer's stages point into held
    // The shared state is pointed away from the temporary folder before that folder is deleted,
    // and the change is waited for, so a later test doesn't find this one's files.
    qputenv("QOR_TEST_MODELS", "/nonexistent");
    ASSERT_TRUE(lookedAt(QStringLiteral("/nonexistent")));
    state.libraryOpen = libraryOpen;
}

// A page read that does not heed a stop, as a service call in flight: letting go of the window
// must not wait for it on the GUI thread, and the store closes only after the run has ended.
TEST_F(ImportQueueTest, ClosingTheLibraryEndsReadingOnTheWorkerNotTheGUIThread) {
    std::atomic<bool> release = false;
    std::atomic<bool> readWhileOpen = false;
    std::atomic<int> reads = 0;
    Importer::Stages stages;
    // The stop token has no name because it goes unused: this read ends when release is set and
    // not before.
    stages.readPage = [&](const SharedBytes&, std::int64_t, std::stop_token) -> PageReply {
        ++reads;
        while (!release) std::this_thread::sleep_for(10ms);
        // Taken at the last moment of the read. It comes out false if the store was closed while
        // the read was still running.
        readWhileOpen = !store->isClosed();
        throw std::runtime_error("The page service is not running.");
    };
    auto importer = std::make_shared<Importer>(store, stages);
    // Watches the importer's life without prolonging it; the strong pointer is moved into the
    // reading, so the test keeps none.
    std::weak_ptr<Importer> watched = importer;
    auto reading = std::make_shared<LibraryReading>(std::move(importer), [] { return true; });
    open(reading);
    add({pdf(QStringLiteral("a.pdf"))});
    ASSERT_TRUE(test::waitFor([&] { return reads > 0; }, 60000));

    // Only this watchdog lets the read end while the GUI thread is in the resets below.
    std::promise<void> resetsDone;
    // Ends the read after 60 seconds at the latest. If the resets below waited for the page,
    // release would be true by the time they return and the check would fail, where otherwise the
    // test would hang.
    std::thread watchdog([&release, done = resetsDone.get_future()] {
        done.wait_for(60s);
        release = true;
    });
    // Model and reading are the window's two holds on the importer; giving up both must return
    // while the page is still being read.
    model.reset();
    reading.reset();
    EXPECT_FALSE(release) << "the GUI thread waited for the page read";
    resetsDone.set_value();
    // The importer must outlive the window's holds, because its thread is still inside the stage.
    EXPECT_FALSE(watched.expired()) << "the closing step keeps the importer";

    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    release = true;
    ASSERT_TRUE(closed.wait(60000));
    watchdog.join();
    // Once the library reports itself closed, the run has ended and the last hold on the importer
    // is gone.
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(readWhileOpen) << "the store closed under a running read";
    // Opened again for TearDown, which closes it and waits for that.
    AppTasks::shared().openLibrary(store);
}

TEST_F(ImportQueueTest, StopRemovesTheUnreadDocumentsAndResumes) {
    open();
    add({pdf(QStringLiteral("a.pdf"), "one"), pdf(QStringLiteral("b.pdf"), "two"),
         pdf(QStringLiteral("c.pdf"), "three")});
    save(idOf("a.pdf"));
    bool done = false;
    // Stopping removes what is still queued and keeps what was read: of three documents, the saved
    // one remains.
    model->stop([&] { done = true; });
    EXPECT_TRUE(model->cancelling());
    ASSERT_TRUE(test::waitFor([&] { return done; }, 5000));
    settle();
    EXPECT_EQ(message(), "Removed 2 files that weren't read yet.");
    // To stop isn't to pause: files added later are read without resuming first.
    EXPECT_FALSE(model->paused());
    EXPECT_FALSE(model->cancelling());
    EXPECT_EQ(model->counts().total(), 1);

    // With nothing left to remove the callback still comes, so a caller waiting for it isn't left
    // hanging.
    done = false;
    model->stop([&] { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return done; }, 5000));
    EXPECT_EQ(message(), "Removed 0 files that weren't read yet.");
}

TEST_F(ImportQueueTest, FailedDocumentsAreRetriedOrRemoved) {
    open();
    add({pdf(QStringLiteral("Scan.pdf"), "one"), pdf(QStringLiteral("b.pdf"), "two"),
         pdf(QStringLiteral("c.pdf"), "three")});
    const std::int64_t scan = idOf("Scan.pdf"), b = idOf("b.pdf");
    fail(scan);
    save(b);
    // A saved document is sent back to the queue and then fails. It has been read before, which
    // sets it apart from Scan.pdf, whose only reading failed.
    store->edits().readAgain(b);
    fail(b); // saved once, so never removed as a failed file
    // Runs an action, waits for its callback and then for the model's reload, so message and
    // counts can be checked at once. The parameter is auto because each call passes a closure of
    // its own type.
    const auto wait = [this](auto action) {
        bool done = false;
        action([&done] { done = true; });
        ASSERT_TRUE(test::waitFor([&done] { return done; }, 5000));
        settle();
    };

    wait([&](auto done) { model->removeFailed(b, QStringLiteral("b.pdf"), done); });
    EXPECT_EQ(message(), "Couldn't remove b.pdf.");
    EXPECT_TRUE(model->messageIsError());

    wait([&](auto done) { model->removeFailed(scan, QStringLiteral("Scan.pdf"), done); });
    EXPECT_EQ(message(), "Removed Scan.pdf. You can add it again any time.");
    EXPECT_FALSE(model->messageIsError());
    // 0 is what idOf() gives for a name the store doesn't have: the document itself is gone, not
    // just its row in the list.
    EXPECT_EQ(idOf("Scan.pdf"), 0);

    // The refused removal left b as the one failed document. Queued again, it joins c, which was
    // never read, and makes two.
    wait([&](auto done) { model->retryFailed(done); });
    EXPECT_EQ(message(), "Trying 1 failed file again.");
    EXPECT_EQ(model->counts().failed, 0);
    EXPECT_EQ(model->counts().queued, 2);

    // A claimed document is being read at this moment, so asking for another reading is refused
    // with an error.
    const auto reading = store->documents().claimNext();
    ASSERT_TRUE(reading);
    wait([&](auto done) { model->readAgain(reading->id, done); });
    EXPECT_EQ(message(), "That didn't work. Try again.");
    EXPECT_TRUE(model->messageIsError());
}

// Each row says what happened by the kind stored with the failure, not by its text: the same text
// stored as two kinds reads as two sentences, and only a failure that another reading may mend
// offers Read Again, on the card too.
TEST_F(ImportQueueTest, FailureRowsSayWhatHappenedByTheirKind) {
    // The sentence is appended where the file itself is at fault and another reading can't help;
    // the rows that offer Read Again do without it.
    const std::string remedy = " Save it again as a new PDF from the app that opens it, or scan it, and import that.";
    struct Case {
        ErrorCode code;
        std::string stored;
        std::string says;
        bool readAgain;
    };
    // The second and third cases store the same text under two kinds. Of the two tooLarge ones,
    // the page tree's text is shown as it stands, while the font's gives way to a general
    // sentence. The last one's stored advice names another button and is put into the words of
    // this one.
    const std::vector<Case> cases{
        {ErrorCode::failed, "page 2 of 3: the model went away",
         "Couldn't finish reading it. Choose Read Again to try again.", true},
        {ErrorCode::notPDF, "not a readable PDF", "This file isn't a PDF inside, so it can't be read.", false},
        {ErrorCode::damaged, "not a readable PDF", "The PDF is damaged, so it can't be read." + remedy, false},
        {ErrorCode::locked, "the PDF is password-protected", "The PDF is password-protected.", false},
        {ErrorCode::noPages, "the PDF has no pages", "The PDF has no pages.", false},
        {ErrorCode::tooLarge, "the PDF's page tree is nested more than 64 levels deep",
         "The PDF's page tree is nested more than 64 levels deep." + remedy, false},
        {ErrorCode::tooLarge, "page 1 uses a font that declares more than 65,535 glyphs",
         "The PDF is too large to read: it declares more than a document may hold." + remedy, false},
        {ErrorCode::pageDamaged, "cannot render page 0 of 1",
         "The page can't be drawn: the file may be damaged there." + remedy, false},
        {ErrorCode::outOfMemory, "not enough memory to read page 0",
         "There wasn't enough memory to read it. Close other apps, then choose Read Again.", true},
        {ErrorCode::timedOut, "the copy took longer than 60 seconds",
         "Reading it took longer than it may, so it was given up. Choose Read Again when the computer is less busy.",
         true},
        {ErrorCode::serviceEnded, "reading page 1 ended the page reader",
         "Reading it stopped the page reader on every try: the file may be damaged or too large to read." + remedy,
         false},
        {ErrorCode::tooManyPages, "It has more than 500 pages. Choose Retry Failed to read them all.",
         "It has more than 500 pages. Choose Read Again to read them all.", true},
    };
    open();
    QList<QUrl> urls;
    // The number in the file name is the case's place in the table, by which each failure is
    // matched to its case again.
    for (std::size_t i = 0; i < cases.size(); ++i) urls.push_back(pdf(QStringLiteral("f%1.pdf").arg(i)));
    add(urls);
    for (std::size_t i = 0; i < cases.size(); ++i)
        store->documents().recordFailure(idOf("f" + std::to_string(i) + ".pdf"), cases[i].stored, cases[i].code, true);
    // The failures went straight into the store with no feed followed, so the model has to be
    // asked to look.
    model->refresh();
    ASSERT_TRUE(test::waitFor([&] { return model->failures().size() == cases.size(); }, 5000))
        << model->failures().size() << " rows";
    settle();
    // Looked up by name, because the order in which the model lists failures isn't the order of
    // the table.
    std::map<std::string, ImportFailure> rows;
    for (const ImportFailure& failure : model->failures()) rows.emplace(failure.name, failure);
    int offered = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Adds the kind and the stored text to each failure message below, as the checks in the
        // loop look alike for every case.
        SCOPED_TRACE(rawValue(c.code) + (": " + c.stored));
        const ImportFailure& row = rows.at("f" + std::to_string(i) + ".pdf");
        EXPECT_EQ(row.code, c.code);
        EXPECT_EQ(ImportQueueModel::failureText(row).toStdString(), c.says);
        EXPECT_EQ(ImportQueueModel::readingAgainCanHelp(row), c.readAgain);
        // Counted from the table, where four of the twelve cases qualify, and compared with the
        // buttons the card really shows.
        offered += c.readAgain ? 1 : 0;
    }

    ReadingProgressCard card(model.get(), {});
    const auto buttons = card.findChildren<QPushButton*>(QStringLiteral("import.readAgainFailed"));
    EXPECT_EQ(int(buttons.size()), offered);
    for (QPushButton* button : buttons)
        EXPECT_TRUE(button->accessibleName().startsWith(QStringLiteral("Read Again, f")))
            << button->accessibleName().toStdString();
    // Stops before front() is called on an empty list.
    ASSERT_FALSE(buttons.empty());
    // One click queues one document again, so eleven failures remain of the twelve.
    buttons.front()->click();
    ASSERT_TRUE(test::waitFor([&] { return model->counts().failed == std::int64_t(cases.size()) - 1; }, 5000))
        << "Read Again on a row queues that document again";
}

TEST_F(ImportQueueTest, DeletingDocumentsRecordsTheirCustodyEvents) {
    open();
    add({pdf(QStringLiteral("a.pdf"), "one"), pdf(QStringLiteral("b.pdf"), "two")});
    const std::int64_t a = idOf("a.pdf"), b = idOf("b.pdf");
    save(a);
    // With a saved, b is the one document left in the queue, so the claim falls on it.
    store->documents().claimNext(); // b is being read
    model->refresh();
    settle();
    LibraryChanges::shared().follow(*store);
    QSignalSpy changed(&LibraryChanges::shared(), &LibraryChanges::changed);
    bool done = false;
    // One document can be deleted and one can't. The refusal of b must not undo or prevent the
    // deletion of a, and the message gives a number for each.
    model->deleteDocuments({a, b}, [&] { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return done; }, 5000));
    settle();
    EXPECT_EQ(message(),
              "Deleted 1 document. 1 document couldn't be deleted: it's being read right now. Try again shortly.");
    EXPECT_TRUE(model->messageIsError()) << "a summary with failures stays until it is read";
    // Deleting is a commit like any other, so the feed must have announced it for other parts that
    // list documents.
    EXPECT_FALSE(changed.isEmpty());
    LibraryChanges::shared().stopFollowing(*store);
    ASSERT_EQ(model->rows().size(), 1u);
    EXPECT_EQ(model->rows()[0].id, b);
    // The event keeps the document's id after its row is gone, so the record of the deletion
    // outlasts the document.
    const auto events = store->custody().custodyTypes();
    EXPECT_NE(std::find(events.begin(), events.end(),
                        std::pair<std::string, std::optional<std::int64_t>>{"document_deleted", a}),
              events.end());
}

TEST_F(ImportQueueTest, FiltersAndSortWorkOnTheLoadedRows) {
    AppSettings::shared().setValue(QStringLiteral("librarySort"), QStringLiteral("Name"));
    // A stored value that names no filter must read as all; otherwise a bad setting could leave
    // the list empty.
    AppSettings::shared().setValue(QStringLiteral("documentsEmails"), QStringLiteral("bogus"));
    open();
    EXPECT_EQ(model->sort(), LibrarySort::name);
    EXPECT_EQ(model->emails(), EmailFilter::all);
    add({pdf(QStringLiteral("b.pdf"), "two"), pdf(QStringLiteral("a.pdf"), "one"),
         pdf(QStringLiteral("Ärger.pdf"), "three")});
    save(idOf("a.pdf"));
    // The model follows no feed here: the save's row is asked for.
    model->refresh(true);
    settle();
    const auto before = names();
    EXPECT_EQ(before.size(), 3u);

    // Reversing gives the exact mirror of the list before, and the direction is written to the
    // settings at once.
    model->setReversed(true);
    auto reversed = before;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(names(), reversed);
    EXPECT_TRUE(AppSettings::shared().boolValue(QStringLiteral("librarySortReversed")));
    model->setReversed(false);

    model->setStatus(ImportStatus::saved);
    EXPECT_EQ(names(), std::vector<std::string>{"a.pdf"});
    // a.pdf is saved and has no date, so it stays in the list when both filters are on.
    model->setMissingDateOnly(true);
    EXPECT_EQ(names(), std::vector<std::string>{"a.pdf"});
    EXPECT_EQ(model->missingDateCount(), 1);
    // The two filters now exclude each other: a document not yet read can't be said to lack a
    // date.
    model->setStatus(ImportStatus::queued);
    EXPECT_TRUE(names().empty()) << "a queued row without a date is not missing one";

    model->setMissingDateOnly(false);
    model->setStatus(std::nullopt);
    // No row has this kind, so the list is empty, but the kind stays in the menu as long as it is
    // chosen; without it there the person couldn't see what hides the rows.
    model->setKind("Invoice");
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(model->kinds(), std::vector<std::string>{"Invoice"});

    // The filter refuses to switch on where it would have nothing to show.
    model->setDuplicatesOnly(true);
    EXPECT_FALSE(model->duplicatesOnly()) << "no row is a duplicate";

    model->setEmails(EmailFilter::emails);
    EXPECT_EQ(AppSettings::shared().value(QStringLiteral("documentsEmails")).toString(), "emails");
    // With the kind cleared, the email filter alone empties the list, and the three PDFs it holds
    // back are counted.
    model->setKind(std::nullopt);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(model->emailsHidden(), 3);

    // Resetting clears the filters and leaves the sort, which hides nothing.
    model->resetFilters();
    settle();
    EXPECT_EQ(model->emails(), EmailFilter::all);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(model->sort(), LibrarySort::name);
}

TEST_F(ImportQueueTest, OnlyTheLastSearchPublishes) {
    open();
    add({pdf(QStringLiteral("rent.pdf"), "Rent"), pdf(QStringLiteral("water.pdf"), "Water bill")});
    std::atomic<int> meaningRuns = 0;
    // Stands in for the search by meaning: it counts its runs and fails for "wat" after the count,
    // so that both outcomes can be seen.
    model->meaningSearch = [&](ImportStore& s, const std::string& text) {
        ++meaningRuns;
        auto rows = s.rows().libraryRows(text);
        if (text == "wat") throw std::runtime_error("no embedder");
        return rows;
    };
    // Three texts in quick succession, as in typing. The search by meaning hasn't begun when the
    // last call returns, and the first two texts must not start one.
    model->setQuery(QStringLiteral("r"));
    model->setQuery(QStringLiteral("re"));
    model->setQuery(QStringLiteral("rent"));
    EXPECT_FALSE(model->searchingByMeaning());
    settle();
    ASSERT_TRUE(test::waitFor([&] { return !model->searchingByMeaning() && meaningRuns > 0; }, 3000));
    // Leaves time for a late run of an earlier text to appear before the runs are counted.
    QTest::qWait(300);
    settle();
    EXPECT_EQ(meaningRuns, 1);
    EXPECT_EQ(names(), std::vector<std::string>{"rent.pdf"});
    EXPECT_FALSE(model->wordMatchesOnly());

    // When the search by meaning fails, the word matches stay and the model says that they are all
    // there is; the search must not go on looking busy.
    model->setQuery(QStringLiteral("wat"));
    ASSERT_TRUE(test::waitFor([&] { return model->wordMatchesOnly(); }, 3000));
    EXPECT_FALSE(model->searchingByMeaning());

    // The text is blank but not empty, and it must count as no search, not as one that nothing
    // matches.
    model->setQuery(QStringLiteral("   "));
    settle();
    ASSERT_TRUE(test::waitFor([&] { return !model->searchingByMeaning(); }, 3000));
    EXPECT_EQ(model->rows().size(), 2u) << "blanks match every row";
}

TEST_F(ImportQueueTest, SamplesAreAddedOnceWithoutModelsAndDeletedLikeAnyDocument) {
    open(); // no models: the samples need none
    int finished = 0;
    model->addSampleDocuments([&] { ++finished; });
    EXPECT_TRUE(model->adding());
    // A second call doesn't add a second set: its callback runs before it returns, while the first
    // is still writing.
    model->addSampleDocuments([&] { ++finished; });
    EXPECT_EQ(finished, 1); // the second call found the first one running
    ASSERT_TRUE(test::waitFor([&] { return finished == 2; }, 20000));
    settle();
    EXPECT_EQ(message(), "Added 6 sample documents. Delete them like any other document.");
    EXPECT_FALSE(model->messageIsError());
    EXPECT_FALSE(model->adding());
    EXPECT_EQ(model->counts().saved, 6);
    ASSERT_EQ(model->rows().size(), 6u);
    for (const LibraryRow& row : model->rows()) EXPECT_EQ(row.status, ImportStatus::saved) << row.name;

    // From here a sample is treated as an ordinary document, down to the custody event its
    // deletion leaves.
    const std::int64_t sample = model->rows().front().id;
    bool deleted = false;
    model->deleteDocuments({sample}, [&] { deleted = true; });
    ASSERT_TRUE(test::waitFor([&] { return deleted; }, 5000));
    settle();
    EXPECT_EQ(message(), "Deleted 1 document.");
    EXPECT_EQ(model->rows().size(), 5u);
    const auto events = store->custody().custodyTypes();
    EXPECT_NE(std::find(events.begin(), events.end(),
                        std::pair<std::string, std::optional<std::int64_t>>{"document_deleted", sample}),
              events.end());

    // Files handed over while the samples are written are taken in once they are.
    bool taken = false;
    // Five samples are still there, so this adds back the deleted one alone. The drop right after
    // it has to wait its turn and not be lost or refused.
    model->addSampleDocuments();
    model->add({pdf(QStringLiteral("Zählerstand Jänner.pdf"))}, QStringLiteral("drop"), [&] { taken = true; });
    ASSERT_TRUE(test::waitFor([&] { return taken; }, 20000));
    settle();
    // The line ends on the later action, the drop, and not on the sample that came back.
    EXPECT_EQ(message(), "Added 1 document.");
    EXPECT_NE(idOf("Zählerstand Jänner.pdf"), 0);
    EXPECT_EQ(model->counts().saved, 6); // the deleted sample came back
}

// A build without the samples' page service, or with its program not executable: the person reads
// which program and what to do, nothing is added, and once the program runs the same action adds
// all six. The samples' service is made at their first use in the process, so its folder is named
// before that.
TEST_F(ImportQueueTest, SamplesWithoutTheirPageServiceSayWhatIsMissingAndAddNothing) {
    namespace fs = std::filesystem;
    // The variable must be set where the tests run, as the string is built straight from what
    // getenv returns. The value is kept to find the real program and to put the variable back at
    // the end.
    const std::string built = std::getenv("QOR_SERVICE_DIR");
    const std::string folder = files.filePath(QStringLiteral("programs")).toStdString();
    const std::string program = folder + "/quorrel-pages";
    fs::create_directory(folder);
    ::setenv("QOR_SERVICE_DIR", folder.c_str(), 1);
    open();
    // One helper for the failing and the working attempts: the callback has to come in both, or
    // the window would wait without end.
    const auto addSamples = [&] {
        bool finished = false;
        model->addSampleDocuments([&] { finished = true; });
        ASSERT_TRUE(test::waitFor([&] { return finished; }, 60000)) << "adding the samples never ended";
        settle();
    };
    // The cases run in order in the same folder: first it is empty, then it holds a file that
    // lacks the permission to run.
    const struct {
        const char* what;
        std::function<void()> make;
        std::string shown;
    } cases[] = {
        {"missing", [] {},
         "Couldn't add the samples. Quorrel's program quorrel-pages isn't in " + folder +
             ": this build doesn't have it. Build all of Quorrel's programs (scripts/build, naming no target), then "
             "try again."},
        {"not executable",
         [&] {
             // The content doesn't matter here. The owner may read and write the file but not
             // execute it, which is the one thing the second message is about.
             std::ofstream(program) << "#!/bin/sh\n";
             fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
         },
         "Couldn't add the samples. Quorrel's program " + program +
             " can't be run: it isn't executable. Make it executable (chmod +x " + program +
             ") or build Quorrel again, then try again."},
    };
    for (const auto& c : cases) {
        c.make();
        addSamples();
        EXPECT_EQ(message().toStdString(), c.shown) << c.what;
        EXPECT_TRUE(model->messageIsError()) << c.what;
        EXPECT_FALSE(model->adding()) << c.what;
        // Both the model's count and the store itself are checked, so a document left half added
        // would be found either way.
        EXPECT_EQ(model->counts().total(), 0) << c.what;
        EXPECT_TRUE(store->rows().libraryRows().empty()) << c.what;
    }

    // The file from the last case has to go first, since a link can't be made where a name is
    // already taken.
    fs::remove(program);
    fs::create_symlink(built + "/quorrel-pages", program);
    // Same process, same folder, same action: the earlier failures must not be remembered once the
    // program can run.
    addSamples();
    EXPECT_EQ(message(), "Added 6 sample documents. Delete them like any other document.");
    EXPECT_EQ(model->counts().saved, 6);
    ::setenv("QOR_SERVICE_DIR", built.c_str(), 1);
}

TEST_F(ImportQueueTest, FlaggedDocumentsAreCappedAtFiftyAndFollowDismissal) {
    // One document more than the list holds, which is the smallest number that shows the cap.
    for (int n = 0; n < 51; ++n) {
        // 64 hex digits and the closing zero. The counter makes each hash different, so none of
        // the documents is turned away as a copy.
        char sha[65];
        std::snprintf(sha, sizeof sha, "%064x", n);
        const std::string name = "Rechnung " + std::to_string(n) + ".pdf";
        ASSERT_TRUE(store->documents().addDocument(sha, name, 10, "queued", "test", {}));
        const std::int64_t id = idOf(name);
        store->documents().setPageCount(1, id);
        // The last argument is a note about the page, and a document with such a note is listed as
        // flagged, although it is saved like the others.
        store->documents().savePage(id, 0, "Stadtwerke", std::nullopt, std::nullopt, "text", std::nullopt, 0,
                                    "the total is hard to read");
        store->documents().finishDocument(id);
    }
    open();
    ASSERT_TRUE(test::waitFor([this] { return model->flagged().size() == 50u; }, 5000));
    // The fiftieth entry is the last one listed, and this tells the page that more are waiting
    // behind it.
    EXPECT_TRUE(model->flaggedMore());
    EXPECT_EQ(model->flagged().front().name, "Rechnung 50.pdf"); // newest first

    bool done = false;
    // Dismissing number 50 lets number 0 move up into the list: 49 down to 0 are exactly fifty, so
    // the list stays full and nothing is left behind it.
    model->dismissFlags(model->flagged().front().id, [&] { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return done; }, 5000));
    settle();
    EXPECT_EQ(model->flagged().size(), 50u);
    EXPECT_FALSE(model->flaggedMore());
    EXPECT_EQ(model->flagged().front().name, "Rechnung 49.pdf");
}

} // namespace
} // namespace qor
