/*
 * Drives a DocumentPageModel without a widget, over a real library store that the tests fill with
 * small PDFs through the import intake. The fixture opens the store in AppTasks and lets
 * LibraryChanges follow it, so a commit made straight on the store reaches the model without a
 * call on the model. Loading is asynchronous: a test sets a document, waits until loading() is
 * false and then looks at the detail, bytes or lines. The tests play the reader themselves,
 * claiming, saving, finishing or failing a document by hand.
 */
#include "guitesting/TestSupport.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "documentpage/DocumentPageModel.h"
#include "documentpage/RecentPDFs.h"

#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <QorPages/SamplePDF.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qor {
namespace {

class DocumentPageModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        store = test::makeLibraryStore();
        AppTasks::shared().openLibrary(store);
        // As the library window does, for the pages of the library it shows.
        LibraryChanges::shared().follow(*store);
    }
    void TearDown() override {
        LibraryChanges::shared().stopFollowing(*store);
        // The spy must exist before the close begins. wait() counts only signals that arrive while
        // it waits, so this relies on libraryClosed coming after closeLibrary() has returned.
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(60000));
    }
    // Returns the id of the first row with this name, or 0 when the intake added none, so
    // documents in one test need different names.
    std::int64_t add(const std::string& name, const std::string& text) {
        const QString path = files.filePath(QString::fromStdString(name));
        SamplePDF::write({text, "Total 12.50"}, path.toStdString());
        ImportIntake::intake({path.toStdString()}, *store, "picked");
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    // Filled by position: no neighbours, the title shown until the detail has loaded, no open
    // callback, then the changed callback, whose flag is true for a deletion.
    DocumentPageModel::Owner owner() {
        return {{}, QStringLiteral("From the list"), {}, [this](bool deleted) { changes.push_back(deleted); }, {}};
    }
    static bool loaded(const DocumentPageModel& model) {
        return test::waitFor([&] { return !model.loading(); }, 5000);
    }

    std::shared_ptr<ImportStore> store;
    QTemporaryDir files;
    std::vector<bool> changes;
};

// The model hears the commits that move its document's status on, as the lists do: nothing polls
// the status, and nobody asks it to load again.
TEST_F(DocumentPageModelTest, TheStatusFollowsTheCommitsToTheDocument) {
    const auto id = add("Receipt.pdf", "Corner Bakery");
    const auto other = add("Letter.pdf", "Dear tenant");
    DocumentPageModel model(owner());
    model.setDocument(id);
    ASSERT_TRUE(loaded(model));
    ASSERT_FALSE(model.isBeingRead());
    ASSERT_FALSE(model.canReadAgain()); // queued
    // The document added first is claimed first, though the other one is queued as well.
    ASSERT_EQ(store->documents().claimNext()->id, id);
    ASSERT_TRUE(test::waitFor([&] { return model.isBeingRead(); }, 10000)) << "the status stayed queued";
    // Another document's commit changes nothing here; this one's, saved, is heard.
    store->documents().recordFailure(other, "", true);
    store->documents().setPageCount(1, id);
    store->documents().savePage(id, 1, "Corner Bakery", std::nullopt, std::nullopt, "text", std::nullopt, 0,
                                std::nullopt);
    store->documents().finishDocument(id);
    ASSERT_TRUE(test::waitFor([&] { return model.canReadAgain(); }, 10000)) << "the status stayed reading";
    EXPECT_FALSE(model.isBeingRead());
}

TEST_F(DocumentPageModelTest, LoadsDetailBytesAndLinesOfTheDocumentAskedForLast) {
    const auto first = add("Café bill.pdf", "Café Müller");
    const auto second = add("Rent.pdf", "Rent March");
    DocumentPageModel model(owner());
    EXPECT_EQ(model.title(), QStringLiteral("From the list"));
    model.setDocument(first);
    // Set without waiting in between, so two loads are under way at once and the answer for the
    // first is out of date when it arrives.
    model.setDocument(second);
    ASSERT_TRUE(loaded(model));
    // The first answer came back too, and was dropped: the page shows the second document.
    EXPECT_EQ(model.detail()->row.id, second);
    EXPECT_EQ(model.title(), QStringLiteral("Rent.pdf"));
    EXPECT_TRUE(model.pdf().startsWith("%PDF"));
    EXPECT_TRUE(RecentPDFs::shared().cachedFile(model.detail()->sha256).bytes);
    EXPECT_FALSE(model.canReadAgain());
    EXPECT_FALSE(model.isBeingRead());
}

TEST_F(DocumentPageModelTest, ACopyDroppedOutIsRecordedAsExportedOnlyOnceWritten) {
    const auto id = add("Statement May.pdf", "Statement May");
    DocumentPageModel model(owner());
    model.setDocument(id);
    ASSERT_TRUE(loaded(model));
    const auto exported = [&] {
        int n = 0;
        for (const auto& [type, document] : store->custody().custodyTypes()) n += type == "exported" && document == id;
        return n;
    };
    test::PrivateRuntimeFolder runtime;
    auto file = model.dragFile();
    ASSERT_TRUE(file);
    auto drag = std::make_unique<DocumentFileDrag>(*file);
    ASSERT_TRUE(test::waitFor([&] { return drag->ready(); }));
    QTest::qWait(200);
    EXPECT_EQ(exported(), 0);
    // Being ready isn't an export: the count is still 0 after 200 ms. Asking for the URLs hands
    // the copy out, and the custody event follows a little later, hence the wait for the count to
    // reach 1.
    ASSERT_EQ(drag->urls().size(), 1);
    const QString path = drag->urls().first().toLocalFile();
    ASSERT_TRUE(test::waitFor([&] { return exported() == 1; }, 5000));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), model.pdf());
}

TEST_F(DocumentPageModelTest, ADocumentNotInTheLibrarySaysSo) {
    DocumentPageModel model({});
    model.setDocument(4242);
    ASSERT_TRUE(loaded(model));
    EXPECT_EQ(model.problem(), DocumentPageModel::goneText);
    // With no title from the owner and no row in the store, the title falls back to a plain word.
    EXPECT_EQ(model.title(), QStringLiteral("Document"));
}

TEST_F(DocumentPageModelTest, FollowsAQueuedDocumentUntilItIsRead) {
    const auto id = add("Scan.pdf", "Amount due 81.40");
    DocumentPageModel model(owner());
    model.setDocument(id);
    ASSERT_TRUE(loaded(model));
    ASSERT_EQ(model.detail()->row.status, ImportStatus::queued);
    store->documents().setPageCount(1, id);
    store->documents().savePage(id, 1, "Amount due 81.40", std::nullopt,
                                std::string(R"([{"text":"Amount due 81.40","box":[117,0,882,40],"type":"line"}])"),
                                "model", std::nullopt, 0, std::nullopt);
    store->documents().finishDocument(id);
    ASSERT_TRUE(test::waitFor([&] { return model.canReadAgain(); }, 6000));
    ASSERT_EQ(model.lines().pageCount(), 1u);
    ASSERT_TRUE(model.lines().pages()[0]);
    ASSERT_EQ(model.lines().pages()[0]->size(), 1u);
    EXPECT_EQ(model.lines().pages()[0]->front().text, "Amount due 81.40");
    // The page made no change: its owner's list hears the commit from the store, not twice.
    EXPECT_TRUE(changes.empty());
}

TEST_F(DocumentPageModelTest, NeighboursStopAtTheEndsOfTheList) {
    std::vector<std::int64_t> opened;
    DocumentPageModel model({{4, 7, 9}, std::nullopt, [&](std::int64_t id) { opened.push_back(id); }, {}, {}});
    model.setDocument(7);
    EXPECT_EQ(model.neighbor(-1), 4);
    EXPECT_EQ(model.neighbor(1), 9);
    model.setDocument(9);
    EXPECT_EQ(model.neighbor(1), std::nullopt);
    // Stepping asks the owner to open the neighbour and leaves the model where it is. At 9, a step
    // of -1 opens 7; the model is still at 9, so a step of 1 finds nothing. Had it moved to 7
    // itself, the second step would have opened 9 too.
    model.stepDocument(-1);
    model.stepDocument(1);
    model.setDocument(5);
    // 5 isn't in the owner's list, so it has no neighbours.
    EXPECT_EQ(model.neighbor(-1), std::nullopt);
    EXPECT_EQ(opened, std::vector<std::int64_t>{7});
}

} // namespace
} // namespace qor
