// Exports of the document menu against a real library holding the sample documents: originals and
// archive copies into a folder with their custody events, free names, failures as summary lines,
// the searchable copy, and the menu's folder panel with its message line.

#include <documents/ArchiveExport.h>

#include "appcore/AppTasks.h"
#include "library/DocumentMenu.h"
#include "library/ImportQueueModel.h"
#include "guitesting/TestSupport.h"

#include <documents/ImportBatch.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/CopyStore.h>
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>
#include <custody/KeyedDigest.h>
#include <database/LibraryDatabase.h>
#include <pipeline/SampleLibrary.h>
#include <services/Utf8.h>

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace qor {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, since callers hash and compare them. A file
// that can't be opened reads as an empty string, so a missing export shows up as a mismatch and
// not as an exception.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The name an export writes a document under.
std::string fileNameOf(const LibraryRow& row) { return row.fileName.value_or(row.name); }

// The digest is lower-case hex, 64 characters long, the form in which the tests compare it with
// the "sha256" of an event's payload.
std::string sha256Of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// Each test gets its own store with the six sample documents and its own empty target folder. The
// rows are a snapshot taken once in SetUp: a test that changes the store afterwards still holds
// the old ids and names, which the test with a deleted document relies on.
class DocumentExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        test::resetShellState();
        store = test::makeLibraryStore();
        // A fatal assertion, because the tests index into rows and would read past its end if
        // samples were missing.
        ASSERT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::tagged), 6);
        for (const LibraryRow& row : store->rows().libraryRows()) rows.push_back(row);
        folder = out.path().toStdString();
    }
    // The "exported" events' documents, kinds and hashes, oldest first.
    std::vector<std::tuple<std::int64_t, std::string, std::string>> exported() {
        std::vector<std::tuple<std::int64_t, std::string, std::string>> events;
        const SQLRows found = store->database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT document_id, payload FROM custody_events WHERE type = 'exported' ORDER BY sequence");
        });
        for (const SQLRow& row : found) {
            // A null payload is read as an empty object and absent keys as empty strings, so an
            // incomplete event gives a tuple that fails the comparison instead of an exception
            // here.
            const auto data = nlohmann::json::parse(row[1].textValue().value_or("{}"));
            events.emplace_back(row[0].intValue().value_or(0), data.value("kind", ""), data.value("sha256", ""));
        }
        return events;
    }

    std::shared_ptr<ImportStore> store;
    std::vector<LibraryRow> rows;
    QTemporaryDir out;
    fs::path folder;
};

// The exporter is handed this function to turn a caught failure into text. Rethrowing is the way
// to get at the message behind an exception_ptr; anything not derived from std::exception leaves
// the function again.
std::string plainReason(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ArchiveExportNameTest, FreeNamesAcrossTheRunAndTheFolder) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::ofstream(folder / "Invoice.pdf") << "there already";
    // The same set goes into each call and gathers the names used so far, so the order of the
    // calls below matters: every expected number depends on the calls before it.
    std::set<std::string> taken;
    // The name is held by the file on disk, so the first free number is 2.
    EXPECT_EQ(ArchiveExport::availableName("Invoice.pdf", folder, taken), "Invoice 2.pdf");
    EXPECT_EQ(ArchiveExport::availableName("invoice.pdf", folder, taken), "invoice 3.pdf")
        << "names apart only in letter case are taken within a run";
    // No file is written between these two calls, so the 2 in the second answer comes from the set
    // alone and not from the folder.
    EXPECT_EQ(ArchiveExport::availableName("Rechnung Jänner.pdf", folder, taken), "Rechnung Jänner.pdf");
    EXPECT_EQ(ArchiveExport::availableName("Rechnung Jänner.pdf", folder, taken), "Rechnung Jänner 2.pdf");
    // 251 letters and the 4 bytes of ".pdf" make 255 bytes. With " 2" added, the stem has to give
    // up two letters: 249 + 2 + 4 is 255 again.
    const std::string longest = std::string(251, 'l') + ".pdf";
    EXPECT_EQ(ArchiveExport::availableName(longest, folder, taken), longest);
    EXPECT_EQ(ArchiveExport::availableName(longest, folder, taken), std::string(249, 'l') + " 2.pdf");
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\xEF\xBF\xBD"; // 300 bytes, as a name's bytes kept as text are
    // The extension leaves 251 bytes for the stem. Each character takes 3 bytes, so 83 of them
    // fit, which is 249 bytes; cutting at 251 would split the 84th.
    EXPECT_EQ(ArchiveExport::availableName(wide + ".pdf", folder, taken), wide.substr(0, 249) + ".pdf")
        << "cut where a character starts";
    // The summary is the number written and the list of failure lines. Zero takes the plural, one
    // the singular, and the part about failures is left out when the list is empty.
    EXPECT_EQ((ArchiveExport::Summary{0, {}}.text()), "Exported 0 documents.");
    EXPECT_EQ((ArchiveExport::Summary{1, {"a.pdf (x)", "b.pdf (y)"}}.text()),
              "Exported 1 document. 2 failed: a.pdf (x), b.pdf (y).");
}

TEST_F(DocumentExportTest, OriginalsAreWrittenWithTheirCustodyEventsAndAGoneDocumentIsALine) {
    const LibraryRow& first = rows.at(0);
    const LibraryRow& second = rows.at(1);
    // Occupies the first document's name before the export, so that the export has to choose
    // another one.
    std::ofstream(folder / fileNameOf(first)) << "someone else's file";
    const std::int64_t gone = rows.at(2).id;
    // Deleted after the rows were read, so the id is still at hand but the store no longer knows
    // it.
    store->duplicates().deleteDocument(gone);

    // The gone document stands between the two others: the second one is written only if a failure
    // doesn't end the run. The flag chooses originals when true and archive copies when false.
    const auto summary = ArchiveExport::write({first.id, gone, second.id}, *store, folder, true, plainReason);
    EXPECT_EQ(summary.text(), "Exported 2 documents. 1 failed: a document (it's no longer in the library).");
    const fs::path renamed = folder / (fs::path(fileNameOf(first)).stem().string() + " 2.pdf");
    ASSERT_TRUE(fs::exists(renamed));
    // The file that was there first keeps its content, and the export beside it holds the stored
    // original byte for byte.
    EXPECT_EQ(fileText(folder / fileNameOf(first)), "someone else's file");
    const auto original = store->fileData(first.sha256);
    EXPECT_EQ(fileText(renamed), std::string(original.begin(), original.end()));
    const auto events = exported();
    // Three ids were asked for but only two events exist: the failed document leaves none.
    ASSERT_EQ(events.size(), 2u);
    // The recorded hash is that of the file as written, so it can be checked against the export
    // later.
    EXPECT_EQ(events[0], std::make_tuple(first.id, std::string("original"), sha256Of(fileText(renamed))));
    EXPECT_EQ(std::get<0>(events[1]), second.id);
}

// Names as long as a folder holds, and longer once bytes that aren't UTF-8 are kept as text, taken
// in from real files: each is written, twice, under a name the folder holds, cut where a character
// starts, and holds the bytes it came with.
TEST_F(DocumentExportTest, NamesAsLongAsAFolderHoldsAreWrittenUnderNamesItHolds) {
    QTemporaryDir taken;
    const fs::path in = taken.path().toStdString();
    // Qt reads names as text: those that aren't UTF-8 go by their bytes.
    const struct Emptied {
        const fs::path& folder;
        // Declared after the temporary folder, so it is destroyed before it and has emptied the
        // folder by the time QTemporaryDir removes it. It holds a reference to the path, which has
        // to outlive it.
        ~Emptied() {
            // Opening the folder and removing an entry report errors here instead of throwing, as
            // an exception leaving a destructor would end the program.
            std::error_code ignored;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored))
                fs::remove(entry.path(), ignored);
        }
    } emptied{in};
    // 83 characters of 3 bytes are 249 bytes, 253 with the extension: within 255, but too long to
    // take " 2" in the second run without losing a character.
    std::string cjk;
    for (int i = 0; i < 83; ++i) cjk += "\xE6\x9B\xB8";
    // The first two names are 255 bytes each, one plain ASCII and one of bytes that aren't UTF-8.
    const std::vector<std::string> names{std::string(251, 'n') + ".pdf", std::string(251, '\xE9') + ".pdf",
                                         cjk + ".pdf"};
    std::vector<fs::path> files;
    for (const std::string& name : names) {
        files.push_back(in / name);
        // The start of the name and its size keep the three contents apart. The size alone
        // wouldn't, since the first two names both have 255 bytes.
        std::ofstream(files.back()) << "%PDF-1.4 " << name.substr(0, 4) << name.size();
    }
    ASSERT_EQ(ImportIntake::intake(files, *store, "picked").queued, 3);
    std::vector<std::int64_t> ids;
    // The library also holds the samples from SetUp; the length of the name picks out the three
    // files taken in here, and the count below confirms it.
    for (const LibraryRow& row : store->rows().libraryRows())
        if (row.name.size() > 200) ids.push_back(row.id);
    ASSERT_EQ(ids.size(), 3u);

    // The second run finds the names of the first one in the folder, so names already at the limit
    // must be shortened to make room for a number.
    for (const int run : {1, 2}) {
        EXPECT_EQ(ArchiveExport::write(ids, *store, folder, true, plainReason).text(), "Exported 3 documents.")
            << "run " << run;
    }
    // Multisets, because each content has to turn up exactly twice; plain sets would hide a lost
    // second copy.
    std::multiset<std::string> written, given;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(isUtf8(name) && name.ends_with(".pdf")) << name;
        written.insert(fileText(entry.path()));
    }
    // Each file is entered twice, once for each run, so six files are expected in the folder.
    for (const fs::path& file : files) given.insert({fileText(file), fileText(file)});
    EXPECT_EQ(written, given);
    EXPECT_TRUE(fs::exists(folder / names[0])) << "a name the folder holds is kept whole";
}

TEST_F(DocumentExportTest, ArchiveCopiesCarryTheCardTheTextAndTheCustodyRows) {
    const LibraryRow& row = rows.at(0);
    const auto summary = ArchiveExport::write({row.id}, *store, folder, false, plainReason);
    ASSERT_EQ(summary.text(), "Exported 1 document.") << summary.text();
    const std::string copy = fileText(folder / fileNameOf(row));
    EXPECT_TRUE(copy.starts_with("%PDF"));
    const std::string base = fs::path(fileNameOf(row)).stem().string();
    // The attachments are named after the exported file without its extension. Their names are
    // searched for in the raw bytes of the PDF.
    for (const std::string& attachment : {base + ".card.json", base + ".md", base + ".custody.jsonl"})
        EXPECT_NE(copy.find(attachment), std::string::npos) << attachment;
    // The prefix of the XMP properties by which a PDF declares itself PDF/A.
    EXPECT_NE(copy.find("pdfaid"), std::string::npos);
    const auto events = exported();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_tuple(row.id, std::string("pdfa"), sha256Of(copy)));

    const fs::path searchable = folder / "Durchsuchbar Ärztin.pdf";
    // Unlike the folder export, this call takes the full path of the target. It adds an event of
    // its own, of the kind "searchable", after the one for the archive copy.
    ArchiveExport::writeSearchableCopy(*store, row.id, row.sha256, searchable);
    EXPECT_TRUE(fileText(searchable).starts_with("%PDF"));
    ASSERT_EQ(exported().size(), 2u);
    EXPECT_EQ(std::get<1>(exported()[1]), "searchable");
}

TEST_F(DocumentExportTest, AnArchiveCopyNamesTheMessageIDOnlyWhenTheOriginProvesToBeThatEmail) {
    const LibraryRow& row = rows.at(0);
    // Stored with a leading space and a line end, while the digest below is taken over the bare
    // ID. The match further down therefore needs the ID to be trimmed first.
    const std::string messageID = " <r\u00e9sum\u00e9-42@mail.example>\r\n";
    ASSERT_TRUE(store->copies().recordMailOrigin(row.sha256, messageID, "Rechnung.pdf", false));
    SymmetricKey key{};
    key.fill(7);
    SymmetricKey other{};
    const std::string digest = keyedDigestHex("<r\u00e9sum\u00e9-42@mail.example>", key);
    // 64 hex characters are 32 bytes, and an empty text gives a digest of the same length.
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(keyedDigestHex("", key).size(), 64u);
    EXPECT_NE(keyedDigestHex("<r\u00e9sum\u00e9-42@mail.example>", other), digest);

    // Builds a custody export with a single "document_added" row carrying the given origin, and
    // returns the source that the provenance names for it. The key goes to the preparation of the
    // document, where a null pointer stands for no custody key.
    const auto sourceFor = [&](const std::string& origin, const SymmetricKey* with) {
        CustodyExport exported;
        CustodyRow added;
        added.type = "document_added";
        added.payload = nlohmann::json{{"origin", origin}}.dump();
        exported.rows.push_back(added);
        return ArchiveExport::provenance(exported, ArchiveExport::prepare(row.id, *store, with)).source;
    };
    // The one case that names the message ID: the digest in the origin is the one this key gives
    // for the recorded ID. In the cases below the origin is passed on unchanged, even "file",
    // although a mail origin is recorded for the document.
    EXPECT_EQ(sourceFor("email:" + digest, &key), "<r\u00e9sum\u00e9-42@mail.example>");
    EXPECT_EQ(sourceFor("email:" + digest, nullptr), "email:" + digest) << "no custody key";
    EXPECT_EQ(sourceFor("email:" + digest, &other), "email:" + digest) << "another library's key";
    EXPECT_EQ(sourceFor("email:0000", &key), "email:0000");
    EXPECT_EQ(sourceFor("file", &key), "file");
}

TEST_F(DocumentExportTest, TheMenuAsksForAFolderAndReportsTheOutcome) {
    AppTasks::shared().openLibrary(store);
    ImportQueueModel model(store, std::make_shared<ImportBatch>(), nullptr);
    // The model loads its rows in the background, so they may be used only once it is no longer
    // busy.
    ASSERT_TRUE(test::waitFor([&] { return !model.busy() && model.rows().size() == 6; }, 10000));
    DocumentMenu menus(&model, {});
    QWidget window;
    window.show();
    const std::int64_t id = model.rows().front().id;

    // Held by a unique_ptr declared after the window, so the menu is deleted before the window is.
    std::unique_ptr<QMenu> menu(menus.menu({id}, &window));
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Export Archive Copy (PDF/A)\u2026")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Export Searchable Copy\u2026")));
    QAction* originals = menu->findChild<QAction*>(QStringLiteral("documents.exportOriginals"));
    ASSERT_TRUE(originals);
    originals->trigger();
    // Triggering returns while the panel is still open, which is what lets the test work the panel
    // from here.
    ASSERT_TRUE(menus.exportPanel());
    EXPECT_TRUE(menus.exporting());
    // Menus built while an export is under way show the action disabled, so a second one can't be
    // started beside it. An open panel already counts as under way.
    std::unique_ptr<QMenu> during(menus.menu({id}, &window));
    EXPECT_FALSE(during->findChild<QAction*>(QStringLiteral("documents.exportOriginals"))->isEnabled());
    menus.exportPanel()->reject();
    EXPECT_FALSE(menus.exporting());
    EXPECT_FALSE(model.message()) << "a cancelled panel says nothing";

    menus.exportCopies({id}, true, &window);
    QFileDialog* panel = menus.exportPanel();
    ASSERT_TRUE(panel);
    panel->setDirectory(out.path());
    panel->selectFile(out.path());
    // The call is virtual, so QFileDialog's own handling of the selection still runs.
    static_cast<QDialog*>(panel)->accept(); // QFileDialog hides its accept
    // Checked without running the event loop: the message is set by the time accept returns. The
    // outcome replaces it when the export is done.
    EXPECT_EQ(model.message().value_or(QString()), QStringLiteral("Exporting 1 document\u2026"));
    ASSERT_TRUE(test::waitFor([&] { return !menus.exporting(); }, 10000));
    EXPECT_EQ(model.message().value_or(QString()), QStringLiteral("Exported 1 document."));
    EXPECT_FALSE(model.messageIsError());
    EXPECT_TRUE(fs::exists(folder / fileNameOf(model.rows().front())));

    // Objects given to deleteLater otherwise wait until control returns to an event loop, which
    // may not happen before the library closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed panels
    // The spy has to exist before closing starts, or the signal could be missed.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
}

} // namespace
} // namespace qor
