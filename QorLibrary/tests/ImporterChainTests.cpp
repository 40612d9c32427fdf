// Whole imports through the real page service and the real inference service with the tiny
// random-weight models, into a real encrypted library. The tiny model writes nonsense in the
// schema's shape, so a document may end failed on its card; what must hold whatever it writes:
// every page is read and stored as the page service read it, nothing is left reading, a failure
// is the card's or the model's and never the pages', and a service killed under a document costs
// that try only.
#include "HomeCurrency.h"
#include "Importer.h"
#include "Indexer.h"
#include "LibraryModels.h"
#include "ReadingLog.h"
#include "ReadingTestSupport.h"
#include "SealedFile.h"
#include "StorageTestSupport.h"

#include <BenchPDFs.h>
#include <PagesClient.h>

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace qor::test {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// This process's child running the named program (its first 15 characters, as /proc shows them).
pid_t child(const std::string& program) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        if (!(stat >> pid >> name >> state >> parent) || parent != ::getpid()) continue;
        if (name == "(" + program.substr(0, 15) + ")") return std::stoi(pid);
    }
    return 0;
}

class ImporterChain : public LibraryFolder {
protected:
    static void SetUpTestSuite() {
        HomeCurrency::setCachedCode(std::string("USD"));
        testing::useTwoCores();
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    }
    static void TearDownTestSuite() { ::unsetenv("QOR_SERVICE_DIR"); }

    void SetUp() override {
        LibraryFolder::SetUp();
        store = openStore();
        inference = std::make_unique<InferenceClient>();
        pages = std::make_unique<PagesClient>();
        models = std::make_shared<LibraryModels>(testing::tinySession(*inference, folder, 16384), *inference, *pages);
        const auto start = std::chrono::steady_clock::now();
        previous = ReadingLog::setRecorder([start](int, const std::string& category, const std::string& line) {
            std::cout << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " "
                      << category << ": " << line << std::endl;
        });
    }
    void TearDown() override {
        ReadingLog::setRecorder(previous);
        inference->quit();
        pages->quit();
        models.reset();
        pages.reset();
        inference.reset();
        store.reset();
        LibraryFolder::TearDown();
    }

    // The library's stages, with the card's and the people's answers held short: the tiny model
    // fills whatever room it is given.
    Importer::Stages stages() {
        Importer::Stages s = Importer::libraryStages(models);
        auto indexer = std::make_shared<Indexer>(Indexer::library(models));
        indexer->generate = [m = models](const GenerateRequest& request, std::stop_token stop) {
            GenerateRequest shorter = request;
            shorter.maxTokens = std::min<std::int64_t>(request.maxTokens, 192);
            return m->generate(shorter, false, {}, stop);
        };
        s.index = [indexer](ImportStore& st, std::int64_t id, Gate& slots, std::stop_token stop) {
            indexer->indexDocument(st, id, slots, stop);
        };
        s.people = [indexer](ImportStore& st, std::int64_t id, Gate& slots, std::stop_token stop) {
            indexer->documentPeople(st, id, slots, stop);
        };
        s.settings = [] { return SettingsPipeline{.markdown = false, .receiptProse = false}; };
        s.preload = {};
        return s;
    }

    std::int64_t addPDF(const std::string& name, std::int64_t pageCount, BenchPDFs::Kind kind) {
        const auto plain = folder / name;
        BenchPDFs::write(pageCount, kind, plain);
        std::ifstream in(plain, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string sha = sha256Hex(bytes);
        store->addDocument(sha, name, static_cast<std::int64_t>(bytes.size()), "queued", "test", {});
        SealedFile::write(plain, store->sealedFileURL(sha), sha, filesKey());
        return scalar(store->database(), "SELECT id FROM documents WHERE sha256 = ?1", {sha});
    }

    std::string text(const std::string& sql, std::int64_t id) {
        std::string found;
        store->database().withConnection([&](const SQLConnection& c) {
            const auto rows = c.query(sql, {id});
            if (!rows.empty()) found = rows[0][0].textValue().value_or("");
        });
        return found;
    }

    void run(Importer::Stages s) {
        Importer importer(std::shared_ptr<ImportStore>(store.get(), [](ImportStore*) {}), std::move(s));
        importer.retryDelay = std::chrono::milliseconds(0);
        importer.sweepPause = std::chrono::milliseconds(10);
        importer.start();
        importer.waitUntilFinished();
    }

    // Read to the end: saved with every page, or failed on its card or a model call.
    void expectReadToTheEnd(std::int64_t id, std::int64_t pageCount) {
        const std::string status = text("SELECT status FROM documents WHERE id = ?1", id);
        EXPECT_THAT(status, AnyOf("saved", "failed"));
        EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM pages WHERE document_id = ?1", {id}), pageCount);
        if (status != "failed") return;
        EXPECT_THAT(text("SELECT error FROM documents WHERE id = ?1", id),
                    AnyOf(StartsWith("card: "), StartsWith("model "), StartsWith("embed")));
    }

    std::unique_ptr<ImportStore> store;
    std::unique_ptr<InferenceClient> inference;
    std::unique_ptr<PagesClient> pages;
    std::shared_ptr<LibraryModels> models;
    ReadingLog::Recorder previous;
};

// The heavy ones: a killed service and the full set of tries that follows.
using ImporterChainSlow = ImporterChain;

// Each on its third try, so that a card the tiny model cuts off fails at once: the card prompt
// alone takes the tiny model seconds.
TEST_F(ImporterChain, ATextLayerAndAScannedPDFAreReadThroughBothServices) {
    const std::int64_t digital = addPDF("statement.pdf", 2, BenchPDFs::Kind::digital);
    const std::int64_t scan = addPDF("scan.pdf", 1, BenchPDFs::Kind::scan);
    store->database().withConnection([](const SQLConnection& c) { c.execute("UPDATE documents SET attempts = 2"); });
    const auto start = std::chrono::steady_clock::now();
    run(stages());
    std::cout << "import took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
              << " s\n";

    expectReadToTheEnd(digital, 2);
    expectReadToTheEnd(scan, 1);
    EXPECT_EQ(text("SELECT group_concat(source) FROM pages WHERE document_id = ?1", digital), "text-layer,text-layer");
    EXPECT_THAT(text("SELECT text FROM pages WHERE document_id = ?1 AND page = 1", digital),
                HasSubstr("Account statement, page 2"));
    EXPECT_THAT(text("SELECT source FROM pages WHERE document_id = ?1", scan), AnyOf("model", "vision"));
    EXPECT_EQ(store->counts().reading, 0);
}

TEST_F(ImporterChain, APDFOfMoreThanFiveHundredPagesFailsAtOnce) {
    const std::int64_t tooLong = addPDF("long.pdf", 501, BenchPDFs::Kind::digital);
    const auto start = std::chrono::steady_clock::now();
    run(stages());
    std::cout << "import took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
              << " s\n";
    EXPECT_EQ(text("SELECT status || '|' || attempts || '|' || error FROM documents WHERE id = ?1", tooLong),
              "failed|1|" + std::string(Importer::tooManyPages));
    EXPECT_EQ(scalar(store->database(), "SELECT page_count FROM documents WHERE id = ?1", {tooLong}), 501);
}

// The inference service killed under a document's model call: that try fails, the queue goes on.
TEST_F(ImporterChainSlow, AServiceKilledUnderADocumentCostsThatTryOnly) {
    const std::int64_t first = addPDF("first.pdf", 1, BenchPDFs::Kind::scan);
    const std::int64_t second = addPDF("second.pdf", 1, BenchPDFs::Kind::digital);
    Importer::Stages s = stages();
    std::atomic<bool> killed = false;
    const auto transcribe = s.transcribe;
    s.transcribe = [&, transcribe](const PageReply& reply, std::int64_t page, std::stop_token stop) {
        if (!killed.exchange(true)) {
            if (const pid_t service = child("quorrel-inference")) ::kill(service, SIGKILL);
        }
        return transcribe(reply, page, stop);
    };
    run(s);
    expectReadToTheEnd(first, 1);
    expectReadToTheEnd(second, 1);
    EXPECT_GE(scalar(store->database(), "SELECT attempts FROM documents WHERE id = ?1", {first}), 1);
}

} // namespace
} // namespace qor::test
