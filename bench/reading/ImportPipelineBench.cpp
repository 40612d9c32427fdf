// The page stages of an import (first page, read-ahead, missing pages four at a time, storing)
// for a 20-page text-layer PDF and a 20-page scanned PDF, through the real page service and the
// real inference service with the tiny generated models, into a real encrypted library; against
// the same pages read and transcribed one after the other with no pipeline around them. Prints
// pages per minute, the ratio of the two and the peak resident memory of this process.
//
// Run by hand: bench_import_pipeline [pages] [digital|scan]

#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <pipeline/Importer.h>
#include <pipeline/LibraryStages.h>
#include <reading/LibraryModels.h>
#include <QorInference/ModelStore.h>
#include <QorPages/PagesClient.h>
#include <testing/ReadingTestSupport.h>
#include <database/SealedFile.h>

#include <QorPages/BenchPDFs.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Figures {
    double pipeline = 0;
    double bare = 0;
};

Figures measure(BenchPDFs::Kind kind, std::int64_t pageCount) {
    testing::Folder folder;
    const auto file = folder.path / "document.pdf";
    BenchPDFs::write(pageCount, kind, file);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const SharedBytes pdf(bytes);

    InferenceClient inference;
    PagesClient pages;
    auto session = testing::tinySession(inference, folder.path, 16384);
    session->loadLanguageModel();
    auto models = std::make_shared<LibraryModels>(session, inference, pages);

    DatabaseKey databaseKey(32, 7);
    SymmetricKey filesKey{};
    std::filesystem::create_directories(folder.path / "Files");
    auto store = std::make_shared<ImportStore>(
        std::make_shared<LibraryDatabase>(folder.path / "library.db", databaseKey), folder.path / "Files", filesKey);
    const auto [sha256, size] = ImportIntake::sha256(file);
    store->documents().addDocument(sha256, "document.pdf", size, "queued", "bench", {});
    SealedFile::write(file, store->sealedFileURL(sha256), sha256, filesKey);

    // Both sides run on warm services: the page service started with this file open and the
    // language model past its first generation. Otherwise the pipeline, measured first, pays the
    // starts for the reference.
    const ModelPageReader reader = LibraryModels::pageReader(models);
    const auto readOne = [&](std::int64_t page) {
        try {
            reader.transcribe(reader.readPage(pdf, page), page);
        } catch (const std::exception&) {
            // The tiny model's reply may be refused; its time counts all the same.
        }
    };
    readOne(0);

    Importer::Stages stages = LibraryStages::make(models);
    stages.index = {};
    stages.people = {};
    stages.describe = {};
    stages.preload = {};
    stages.settings = [] { return SettingsPipeline{.markdown = false, .receiptProse = false}; };
    Figures figures;
    {
        Importer importer(store, stages);
        const auto start = Clock::now();
        importer.start();
        importer.waitUntilFinished();
        figures.pipeline = since(start);
    }
    const auto counts = store->documents().counts();
    if (counts.saved != 1) std::fprintf(stderr, "the document was not saved\n");

    const auto start = Clock::now();
    for (std::int64_t page = 0; page < pageCount; ++page) readOne(page);
    figures.bare = since(start);
    inference.quit();
    pages.quit();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t pageCount = argc > 1 ? std::atoll(argv[1]) : 20;
    testing::useTwoCores();
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    const auto only = argc > 2 ? BenchPDFs::kind(argv[2]) : std::nullopt;
    for (const auto kind : BenchPDFs::allKinds) {
        if (only && kind != *only) continue;
        const Figures f = measure(kind, pageCount);
        std::printf("%s, %lld pages: pipeline %.1f s (%.1f pages/min), pages read one by one %.1f s "
                    "(%.1f pages/min), ratio %.2f\n",
                    std::string(BenchPDFs::rawValue(kind)).c_str(), static_cast<long long>(pageCount), f.pipeline,
                    60.0 * static_cast<double>(pageCount) / f.pipeline, f.bare,
                    60.0 * static_cast<double>(pageCount) / f.bare, f.pipeline / f.bare);
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory of this process: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
