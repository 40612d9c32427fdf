// Whole imports through the real page service and the real inference service with the tiny
// random-weight models, into a real encrypted library. The tiny model writes nonsense in the
// schema's shape, so a document may end failed on its card; what must hold whatever it writes:
// every page is read and stored as the page service read it, nothing is left reading, a failure
// is the card's or the model's and never the pages', and a service killed under a document costs
// that try only.
#include "base/HomeCurrency.h"
#include "pipeline/Importer.h"
#include "pipeline/LibraryStages.h"
#include "pipeline/Indexer.h"
#include "reading/LibraryModels.h"
#include "reading/ReadingLog.h"
#include "testing/ReadingTestSupport.h"
#include "database/SealedFile.h"
#include "testing/StorageTestSupport.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/DocumentStore.h"

#include <tests/support/ChildProcesses.h>

#include <QorPages/BenchPDFs.h>
#include <QorPages/PagesClient.h>
#include <QorPages/SamplePDF.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gmock/gmock.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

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
    for (const ChildProcess& process : childProcesses())
        if (process.name == program.substr(0, 15)) return process.pid;
    return 0;
}

// The digital statement's pages each turned another way: pages 2 to 4 by /Rotate 90, 180 and 270,
// page 5 by its drawing, turned a quarter on a landscape sheet with no /Rotate.
void turnPages(const std::filesystem::path& from, const std::filesystem::path& to) {
    QPDF pdf;
    pdf.processFile(from.c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (int k = 1; k <= 3; ++k) pages[k].getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(90 * k));
    auto turned = pages[4];
    auto box = turned.getAttribute("/MediaBox", false);
    const std::string width = box.getArrayItem(2).unparse(), height = box.getArrayItem(3).unparse();
    turned.getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + height + " " + width + "]"));
    turned.addPageContents(pdf.newStream("q 0 1 -1 0 " + height + " 0 cm\n"), true);
    turned.addPageContents(pdf.newStream("\nQ\n"), false);
    QPDFWriter(pdf, to.c_str()).write();
}

// Pages that are pictures only, with no text layer at all: a line of text drawn into each picture.
void writePictures(const std::filesystem::path& to, int count) {
    cairo_surface_t* surface = cairo_pdf_surface_create(to.c_str(), 612, 792);
    cairo_t* pdf = cairo_create(surface);
    for (int p = 0; p < count; ++p) {
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1275, 1650);
        cairo_t* draw = cairo_create(picture);
        cairo_set_source_rgb(draw, 1, 1, 1);
        cairo_paint(draw);
        cairo_set_source_rgb(draw, 0, 0, 0);
        // A face from its file: a toy face looked up by name leaves fontconfig's matches unfreed.
        cairo_set_font_face(draw, helveticaFace());
        cairo_set_font_size(draw, 48);
        cairo_move_to(draw, 120, 240);
        cairo_show_text(draw, ("Scanned letter, page " + std::to_string(p + 1)).c_str());
        cairo_destroy(draw);
        cairo_save(pdf);
        cairo_scale(pdf, 612.0 / 1275, 792.0 / 1650);
        cairo_set_source_surface(pdf, picture, 0, 0);
        cairo_paint(pdf);
        cairo_restore(pdf);
        cairo_show_page(pdf);
        cairo_surface_destroy(picture);
    }
    cairo_destroy(pdf);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// Text-layer pages and picture pages in one file, in the order the kinds give ('t' or 'p').
void mixPages(const std::filesystem::path& text, const std::filesystem::path& pictures, const std::string& kinds,
              const std::filesystem::path& to) {
    QPDF fromText, fromPictures, mixed;
    fromText.processFile(text.c_str());
    fromPictures.processFile(pictures.c_str());
    mixed.emptyPDF();
    const auto textPages = QPDFPageDocumentHelper(fromText).getAllPages();
    const auto picturePages = QPDFPageDocumentHelper(fromPictures).getAllPages();
    QPDFPageDocumentHelper out(mixed);
    std::size_t t = 0, p = 0;
    for (char kind : kinds) out.addPage(kind == 't' ? textPages.at(t++) : picturePages.at(p++), false);
    QPDFWriter(mixed, to.c_str()).write();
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
        Importer::Stages s = LibraryStages::make(models);
        auto indexer = std::make_shared<Indexer>(Indexer::library(models));
        indexer->generate = [m = models](const GenerateRequest& request, const Indexer::Pieces& pieces,
                                         std::stop_token stop) {
            GenerateRequest shorter = request;
            shorter.maxTokens = std::min<std::int64_t>(request.maxTokens, 192);
            return m->generate(shorter, false, pieces.piece, stop, pieces.restart);
        };
        s.index = [indexer](const LanedStore& st, std::int64_t id, Gate& slots, std::stop_token stop) {
            indexer->indexDocument(st, id, slots, stop);
        };
        s.people = [indexer](const LanedStore& st, std::int64_t id, Gate& slots, std::stop_token stop) {
            indexer->documentPeople(st, id, slots, stop);
        };
        s.settings = [] { return SettingsPipeline{.markdown = false, .receiptProse = false}; };
        s.preload = {};
        return s;
    }

    std::int64_t addPDF(const std::string& name, std::int64_t pageCount, BenchPDFs::Kind kind) {
        const auto plain = folder / name;
        BenchPDFs::write(pageCount, kind, plain);
        return addFile(plain);
    }

    std::int64_t addFile(const std::filesystem::path& plain) {
        const std::string name = plain.filename().string();
        std::ifstream in(plain, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string sha = sha256Hex(bytes);
        store->documents().addDocument(sha, name, static_cast<std::int64_t>(bytes.size()), "queued", "test", {});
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
    EXPECT_EQ(store->documents().counts().reading, 0);
}

// Text read from pages turned by /Rotate or by their drawing comes out in reading order.
TEST_F(ImporterChain, RotatedPagesAreReadUpright) {
    BenchPDFs::write(5, BenchPDFs::Kind::digital, folder / "upright.pdf");
    turnPages(folder / "upright.pdf", folder / "turned.pdf");
    const std::int64_t turned = addFile(folder / "turned.pdf");
    store->database().withConnection([](const SQLConnection& c) { c.execute("UPDATE documents SET attempts = 2"); });
    run(stages());

    expectReadToTheEnd(turned, 5);
    for (std::int64_t page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(text("SELECT source FROM pages WHERE document_id = ?1 AND page = " + std::to_string(page), turned),
                  "text-layer");
        const std::string read =
            text("SELECT text FROM pages WHERE document_id = ?1 AND page = " + std::to_string(page), turned);
        EXPECT_THAT(read, HasSubstr("Account statement, page " + std::to_string(page + 1)));
        const std::vector<std::string> lines = BenchPDFs::lines(page);
        EXPECT_LT(read.find("Account statement"), read.find(lines[1].substr(0, 5)));
    }
}

// Text-layer pages keep their text; picture pages in the same file go to the readers of pictures.
TEST_F(ImporterChain, AMixedPDFReadsEachPageByItsKind) {
    BenchPDFs::write(2, BenchPDFs::Kind::digital, folder / "text.pdf");
    writePictures(folder / "pictures.pdf", 1);
    mixPages(folder / "text.pdf", folder / "pictures.pdf", "tpt", folder / "mixed.pdf");
    const std::int64_t mixed = addFile(folder / "mixed.pdf");
    store->database().withConnection([](const SQLConnection& c) { c.execute("UPDATE documents SET attempts = 2"); });
    run(stages());

    expectReadToTheEnd(mixed, 3);
    EXPECT_EQ(text("SELECT source FROM pages WHERE document_id = ?1 AND page = 0", mixed), "text-layer");
    EXPECT_THAT(text("SELECT source FROM pages WHERE document_id = ?1 AND page = 1", mixed), AnyOf("model", "vision"));
    EXPECT_EQ(text("SELECT source FROM pages WHERE document_id = ?1 AND page = 2", mixed), "text-layer");
    EXPECT_THAT(text("SELECT text FROM pages WHERE document_id = ?1 AND page = 2", mixed),
                HasSubstr("Account statement, page 2"));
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

// Files no reading opens fail on their first try, each told as it is by the real page service's
// code, although the service's words are the same for both.
TEST_F(ImporterChain, FilesThatNoReadingOpensFailAtOnceEachSaidAsItIs) {
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return addFile(folder / name);
    };
    BenchPDFs::write(1, BenchPDFs::Kind::digital, folder / "whole.pdf");
    std::ifstream in(folder / "whole.pdf", std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), {}};
    const std::int64_t letter = write("letter.pdf", "Dear landlord, the rent is late.\n");
    const std::int64_t torn = write("torn.pdf", whole.substr(0, whole.size() / 2));
    run(stages());
    EXPECT_EQ(text("SELECT status || '|' || attempts || '|' || error || '|' || error_code FROM documents WHERE id = ?1",
                   letter),
              "failed|1|not a readable PDF|notPDF");
    EXPECT_EQ(text("SELECT status || '|' || attempts || '|' || error || '|' || error_code FROM documents WHERE id = ?1",
                   torn),
              "failed|1|not a readable PDF|damaged");
    EXPECT_EQ(text("SELECT body FROM notifications WHERE document_id = ?1", letter),
              "This file isn't a PDF inside, so it can't be read.");
    EXPECT_THAT(text("SELECT body FROM notifications WHERE document_id = ?1", torn),
                StartsWith("The PDF is damaged, so it can't be read."));
}

// A model file gone from the folder is not the document's fault: the run ends with the document
// back in the queue, its pages kept and no try spent, so that it is read once the file is back.
TEST_F(ImporterChain, ADocumentWaitsForAMissingModelFileWithoutSpendingATry) {
    const std::int64_t id = addPDF("statement.pdf", 2, BenchPDFs::Kind::digital);
    std::filesystem::remove(folder / ModelCatalog::row(MemoryTier::lite).llmFiles().front());
    run(stages());
    EXPECT_EQ(text("SELECT status || '|' || attempts FROM documents WHERE id = ?1", id), "queued|0");
    EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM pages WHERE document_id = ?1", {id}), 2);
}

// A prompt larger than the loaded context fails the same way on every try: the document fails on
// its first.
TEST_F(ImporterChain, ARequestLargerThanTheModelTakesFailsOnTheFirstTry) {
    const std::filesystem::path small = folder / "small-context";
    std::filesystem::create_directory(small);
    models = std::make_shared<LibraryModels>(testing::tinySession(*inference, small, 256), *inference, *pages);
    const std::int64_t id = addPDF("statement.pdf", 2, BenchPDFs::Kind::digital);
    run(stages());
    EXPECT_EQ(text("SELECT status || '|' || attempts FROM documents WHERE id = ?1", id), "failed|1");
    EXPECT_THAT(text("SELECT error FROM documents WHERE id = ?1", id), HasSubstr("fills the context 256"));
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

// The inference service killed again and again while several scanned PDFs are read, each time
// under a page's transcription: the calls it took run again on a fresh service, so no document
// loses a try, let alone ends failed.
TEST_F(ImporterChain, AServiceKilledDuringAnImportCostsNoDocumentATry) {
    std::vector<std::int64_t> scans;
    for (int i = 0; i < 4; ++i) scans.push_back(addPDF("Scan " + std::to_string(i) + ".pdf", 1, BenchPDFs::Kind::scan));
    Importer::Stages s = stages();
    // Only the transcriptions ask the model, so that the tiny model's cards can't fail a document.
    s.index = [](const LanedStore& st, std::int64_t id, Gate&, std::stop_token) {
        st([&](ImportStore& library) {
            library.chunks().saveIndex(DocumentCard::blank(), {}, {}, std::nullopt, id, 0);
        });
    };
    s.people = {};
    std::atomic<int> transcribing{0};
    const auto transcribe = s.transcribe;
    s.transcribe = [&, transcribe](const PageReply& reply, std::int64_t page, std::stop_token stop) {
        ++transcribing;
        const PageReply read = transcribe(reply, page, stop);
        --transcribing;
        return read;
    };
    std::atomic<bool> done{false};
    int kills = 0;
    std::jthread killer([&] {
        // As many losses as a minute allows the restarts for.
        while (kills < 3 && !done) {
            if (transcribing == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // Inside the model call, past its load.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const pid_t service = child("quorrel-inference");
            if (service && transcribing > 0 && ::kill(service, SIGKILL) == 0) ++kills;
            while (child("quorrel-inference") == service && !done)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    run(s);
    done = true;
    killer.join();
    EXPECT_GE(kills, 2);
    for (const std::int64_t id : scans)
        EXPECT_EQ(
            text("SELECT status || '|' || attempts || '|' || ifnull(error, '-') FROM documents WHERE id = ?1", id),
            "saved|1|-");
}

} // namespace
} // namespace qor::test
