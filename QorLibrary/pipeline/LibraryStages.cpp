// The stage closures an opened library hands its importer, over its model functions.

#include "pipeline/LibraryStages.h"

#include "pipeline/Indexer.h"
#include "reading/LibraryModels.h"
#include "reading/PagePictures.h"
#include "reading/PageSecondLook.h"
#include "reading/ProseWriter.h"

#include <QorInference/UserDefaults.h>

namespace qor {

// Wires the importer's stages to one reader, one writer and one indexer, built once per call over
// the same models. The closures hold them through shared pointers captured by value, so they
// outlive this function and last as long as a copy of a closure that uses them. Reading,
// transcribing, rechecking and describing a page go to the same reader; indexing and people go to
// the same indexer. Both are const, and a document's state travels in the arguments.
Importer::Stages LibraryStages::make(std::shared_ptr<const LibraryModels> models) {
    auto reader = std::make_shared<const ModelPageReader>(LibraryModels::pageReader(models));
    auto writer = std::make_shared<const ProseWriter>(ProseWriter::library(models));
    auto indexer = std::make_shared<const Indexer>(Indexer::library(models));
    Importer::Stages stages;
    stages.readPage = [reader](const SharedBytes& pdf, std::int64_t page, std::stop_token stop) {
        return reader->readPage(pdf, page, stop);
    };
    stages.transcribe = [reader](const PageReply& reply, std::int64_t page, std::stop_token stop) {
        return reader->transcribe(reply, page, stop);
    };
    stages.writeProse = [writer](const std::vector<std::string>& pages, const std::optional<std::string>& kind,
                                 Gate& slots, std::map<std::size_t, ProseResult> done, const Importer::SavePart& save,
                                 std::stop_token stop) {
        // The parts already done arrive by value and are moved on, so the writer gets the map
        // without a second copy.
        return writer->write(pages, kind, slots, std::move(done), save, stop);
    };
    stages.index = [indexer](const LanedStore& store, std::int64_t id, Gate& slots, std::stop_token stop) {
        indexer->indexDocument(store, id, slots, stop);
    };
    stages.people = [indexer](const LanedStore& store, std::int64_t id, Gate& slots, std::stop_token stop) {
        indexer->documentPeople(store, id, slots, stop);
    };
    stages.recheck = [reader](const SharedBytes& pdf, std::int64_t page, const std::vector<PageElement>& lines,
                              const std::string& mismatch, std::stop_token stop) {
        return reader->secondLook().recheck(pdf, page, lines, mismatch, stop);
    };
    stages.describe = [reader](const SharedBytes& pdf, std::int64_t page, const Box& box, std::stop_token stop) {
        return reader->pictures().describe(pdf, page, box, stop);
    };
    // Read at every call and not captured here, so a setting changed after the library was opened
    // counts from the next call.
    stages.settings = [] { return SettingsPipeline::read(*UserDefaults::standard()); };
    // The session is fetched once, while this function runs, and the closure keeps its own hold on
    // it.
    stages.preload = [session = models->session()](std::stop_token stop) { session->loadAll(true, false, stop); };
    return stages;
}

} // namespace qor
