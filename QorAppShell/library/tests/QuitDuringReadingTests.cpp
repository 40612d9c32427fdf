// Quitting while the library is being read, as the application quits: real page and inference
// services with the tiny models, a real encrypted library, reading started the one way the
// application starts it. The quit stops the reading and ends within seconds; every document and
// its file is kept, the tries of the documents under way are given back, no service is left
// running, and the library opens clean. A process of its own: its quit ends the task layer.

// Before any Qt header: the importer's and the models' records name fields "slots", which Qt's
// keyword macro eats.
#include <tests/support/ChildProcesses.h>

#include <QorInference/InferenceClient.h>
#include <QorPages/BenchPDFs.h>
#include <QorPages/PagesClient.h>
#include <intake/ImportPreparation.h>
#include <pipeline/Importer.h>
#include <reading/LibraryModels.h>
#include <database/SealedFile.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <testing/ReadingTestSupport.h>
#include <testing/StorageTestSupport.h>

#include "appcore/AppTasks.h"
#include "guitesting/TestSupport.h"
#include "library/LibraryReading.h"
#include "pipeline/LibraryStages.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace qor::test {
namespace {

using namespace std::chrono_literals;

// This process's children, by their program's name as /proc shows it.
std::set<std::string> children() {
    std::set<std::string> names;
    for (const ChildProcess& process : childProcesses())
        if (!process.ended) names.insert(process.name);
    return names;
}

class QuitDuringReading : public LibraryFolder {};

TEST_F(QuitDuringReading, StopsTheReadingEndsWithinSecondsAndKeepsEveryDocument) {
    app();
    testing::useTwoCores();
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    std::shared_ptr<ImportStore> store = openStore();
    std::vector<std::pair<std::int64_t, std::string>> documents;
    for (int i = 0; i < 6; ++i) {
        const auto plain = folder / ("Rechnung " + std::to_string(i) + ".pdf");
        BenchPDFs::write(1 + i / 2, i % 2 ? BenchPDFs::Kind::digital : BenchPDFs::Kind::scan, plain);
        std::ifstream in(plain, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string sha = sha256Hex(bytes);
        ASSERT_TRUE(store->documents().addDocument(sha, plain.filename().string(),
                                                   static_cast<std::int64_t>(bytes.size()), "queued", "test", {}));
        SealedFile::write(plain, store->sealedFileURL(sha), sha, filesKey());
        documents.emplace_back(scalar(store->database(), "SELECT id FROM documents WHERE sha256 = ?1", {sha}), bytes);
    }
    {
        InferenceClient inference;
        PagesClient pages;
        testing::Folder models;
        const auto library =
            std::make_shared<LibraryModels>(testing::tinySession(inference, models.path, 16384), inference, pages);
        AppTasks::shared().openLibrary(store);
        // The tiny models stand in for the catalog's: they are ready.
        LibraryReading reading(std::make_shared<Importer>(store, LibraryStages::make(library)), [] { return true; });
        LibraryReading::setPaused(false);
        reading.start();
        ASSERT_TRUE(waitFor(
            [&] { return store->documents().counts().reading > 0 && inference.status().get().activeRequests > 0; },
            120000));

        // Files taken in just as the quit begins: hashed and sealed on the pool, added on the lane.
        QObject owner;
        std::vector<std::filesystem::path> incoming;
        std::filesystem::create_directories(folder / "Incoming");
        for (int i = 0; i < 3; ++i) {
            incoming.push_back(folder / "Incoming" / ("Überweisung " + std::to_string(i) + ".pdf"));
            BenchPDFs::write(4 + i, BenchPDFs::Kind::digital, incoming.back());
        }
        for (const auto& file : incoming)
            AppTasks::shared().computeThenLibrary(
                &owner, [file](const ImportStore& opened) { return ImportPreparation::prepareAndSeal({file}, opened); },
                [](ImportStore& s, const ImportPreparation::Sealed& made) {
                    return ImportPreparation::addSealed(made, s, "drop");
                },
                [](const Outcome<IntakeSummary>&) {});

        QElapsedTimer quitting;
        quitting.start();
        AppTasks::shared().finishLibraryWork();
        RecordProperty("quitMilliseconds", static_cast<int>(quitting.elapsed()));
        EXPECT_LT(quitting.elapsed(), 10000);
        EXPECT_FALSE(reading.isRunning());
        EXPECT_TRUE(store->isClosed());
    }
    EXPECT_EQ(children(), std::set<std::string>{});

    store = openStore();
    EXPECT_EQ(store->documents().counts().reading, 0);
    EXPECT_EQ(store->rows().libraryRows().size(), documents.size() + 3);
    for (const auto& [id, bytes] : documents) {
        SCOPED_TRACE(id);
        const std::int64_t attempts = scalar(store->database(), "SELECT attempts FROM documents WHERE id = ?1", {id});
        const std::int64_t queued =
            scalar(store->database(), "SELECT status = 'queued' FROM documents WHERE id = ?1", {id});
        // Read to the end before the quit, or back in the queue with no try spent: a failed try
        // waits ten seconds before it counts, and the quit comes well before that.
        if (queued) {
            EXPECT_EQ(attempts, 0);
        } else {
            EXPECT_EQ(scalar(store->database(), "SELECT status = 'saved' FROM documents WHERE id = ?1", {id}), 1);
        }
        const std::vector<std::uint8_t> kept = store->fileData(sha256Hex(bytes));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), bytes);
    }
}

} // namespace
} // namespace qor::test
