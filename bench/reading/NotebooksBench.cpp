// Notebooks on a library of 10,000 documents: the time from a keystroke in the add-sources sheet to
// its updated list, less the 0.3 s pause that typing waits for, against the store's row search for
// the same text alone, and, for words no row holds, against the library search by meaning it then
// makes (an embedder in this process, so the ratio is the sheet's own cost over the search); and the
// time from opening a notebook of 100 sources and 200 items to the model holding them, against the
// same store reads made directly. Offscreen.

#include "appcore/AppTasks.h"
#include "bench/BenchMedian.h"
#include "notebooks/NotebookAddSources.h"
#include "notebooks/NotebookModel.h"

#include <base/Chunker.h>
#include <cards/DocumentCard.h>
#include <search/LibrarySearch.h>
#include <search/VectorIndex.h>
#include <custody/Custody.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <store/chunks/ChunkStore.h>
#include <store/documents/DocumentStore.h>
#include <store/records/NotebookStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qor;

constexpr int documentCount = 10000;
constexpr int runs = 15;
const char* const issuers[] = {"Stadtwerke", "Finanzamt", "Allianz", "Vodafone", "Müller GmbH", "Café Central"};

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string hexOf(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

void fill(ImportStore& store) {
    store.database().withConnection([](const SQLConnection& c) {
        c.execute("BEGIN IMMEDIATE");
        for (int n = 0; n < documentCount; ++n) {
            const std::string name = std::string(issuers[n % 6]) + " Rechnung " + std::to_string(n) + ".pdf";
            auto outcome = DocumentStore::documentAddition(c, hexOf(n), name, 123456, "queued", "bench", {});
            appendCustodyEvents(outcome.events, c);
        }
        c.execute("UPDATE documents SET status = 'saved'");
        c.execute("COMMIT");
    });
}

// Words hashed into 64 dimensions: what an embedder gives, made in this process.
std::vector<float> meaningOf(const std::string& text) {
    std::vector<float> vector(64, 0.01f);
    for (const std::string& word : LibrarySearch::terms(text)) vector[std::hash<std::string>{}(word) % 64] += 1.0f;
    return vector;
}

std::vector<std::vector<float>> embedAll(const std::vector<std::string>& texts) {
    std::vector<std::vector<float>> vectors;
    for (const std::string& text : texts) vectors.push_back(meaningOf(text));
    return vectors;
}

// A short page of text and its vectors for every document, as reading leaves them.
void index(ImportStore& store) {
    for (int n = 1; n <= documentCount; ++n) {
        DocumentCard card;
        card.title = std::string(issuers[n % 6]) + " Rechnung " + std::to_string(n);
        const std::string text = card.title + "\n\nBetrag " + std::to_string(n % 997) +
                                 ",50 EUR, Strom und Gas, Kunde " + std::to_string(n * 7);
        const std::vector<Chunk> chunks = Chunker::chunks(text, card.title);
        std::vector<std::string> texts;
        for (const Chunk& chunk : chunks) texts.push_back(chunk.text);
        store.chunks().saveIndex(card, chunks, embedAll(texts), std::nullopt, n, 1.0);
    }
}

double since(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// Types each word in turn into one sheet: the time from the text to the updated list, less the
// pause typing waits for; after each, `reference` times what the text is measured against.
std::vector<double> keystrokes(const std::shared_ptr<ImportStore>& store, std::optional<LibrarySearch> search,
                               const std::vector<const char*>& words,
                               const std::function<void(const std::string&, const NotebookAddSources&)>& reference) {
    NotebookAddSources::Given given;
    given.store = store;
    given.search = std::move(search);
    given.add = [](const std::vector<std::int64_t>&) {};
    NotebookAddSources sheet(std::move(given), nullptr);
    sheet.show();
    waitUntil([&] { return !sheet.running() && !sheet.shownRows().empty(); });
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const QString typed = QString::fromUtf8(words[std::size_t(run) % words.size()]);
        QElapsedTimer clock;
        clock.start();
        sheet.searchField()->setText(typed);
        waitUntil([&] { return !sheet.running(); });
        times.push_back(since(clock) - NotebookAddSources::pauseMilliseconds);
        reference(typed.toStdString(), sheet);
    }
    return times;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::filesystem::create_directories(folder / "Files");
    SymmetricKey filesKey{};
    filesKey.fill(7);
    auto store = std::make_shared<ImportStore>(
        std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 9)), folder / "Files", filesKey);
    fill(*store);
    AppTasks::shared().openLibrary(store);

    // A keystroke by words: the sheet's list against the store's search for the same text.
    std::vector<double> queryTimes;
    const std::vector<double> sheetTimes =
        keystrokes(store, std::nullopt, {"stadtwerke", "finanzamt 12", "café", "rechnung 99"},
                   [&](const std::string& typed, const NotebookAddSources&) {
                       QElapsedTimer clock;
                       clock.start();
                       const auto rows = store->rows().libraryRows(typed);
                       queryTimes.push_back(since(clock));
                       if (rows.empty()) std::printf("nothing matched %s\n", typed.c_str());
                   });

    // A keystroke by meaning: words no document holds, so the sheet searches by meaning among all.
    index(*store);
    LibrarySearch search;
    search.store = store;
    search.vectors = std::make_shared<VectorIndex>();
    search.embed = embedAll;
    std::set<std::int64_t> all;
    for (const LibraryRow& row : store->rows().libraryRows()) all.insert(row.id);
    std::vector<double> wordTimes, searchTimes;
    const std::vector<double> meaningTimes =
        keystrokes(store, search, {"energie", "heizung abschlag", "kilowatt", "versorger netz"},
                   [&](const std::string& typed, const NotebookAddSources& sheet) {
                       if (sheet.shownRows().empty()) std::printf("nothing found by meaning for %s\n", typed.c_str());
                       // What the sheet asks in turn: the rows by words, then the search by meaning.
                       QElapsedTimer clock;
                       clock.start();
                       const auto rows = store->rows().libraryRows(typed);
                       wordTimes.push_back(since(clock));
                       clock.restart();
                       const auto found = search.search(typed, std::nullopt, all, NotebookAddSources::meaningLimit);
                       searchTimes.push_back(since(clock));
                       if (!rows.empty()) std::printf("%s matched by words\n", typed.c_str());
                   });

    // Opening a notebook of 100 sources and 200 items: the model against its store reads.
    const std::int64_t notebook = store->notebooks().createNotebook("Steuern 2025");
    std::vector<std::int64_t> documents;
    for (int n = 1; n <= 100; ++n) documents.push_back(n * 37);
    store->notebooks().addNotebookSources(documents, notebook);
    for (int n = 0; n < 200; ++n)
        store->notebooks().addNotebookItem(NotebookItem::Kind::note, "Notiz " + std::to_string(n),
                                           std::string(2000, 'x'), {}, notebook);
    const std::int64_t other = store->notebooks().createNotebook("Wohnung");
    std::vector<double> openTimes, readTimes;
    {
        NotebookModel model(
            store, [] { return std::optional<Asker>(); }, other);
        waitUntil([&] { return !model.loading(); });
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            model.open(run % 2 ? other : notebook);
            waitUntil([&] { return !model.loading(); });
            if (run % 2 == 0 && model.items().size() != 200) std::printf("the items did not arrive\n");
            if (run % 2 == 0) openTimes.push_back(since(clock));
            if (run % 2) continue;
            clock.restart();
            store->notebooks().touchNotebook(notebook);
            const auto all = store->notebooks().notebooks();
            const auto sources = store->notebooks().notebookSources(notebook);
            const auto items = store->notebooks().notebookItems(notebook);
            readTimes.push_back(since(clock));
            if (all.empty() || sources.size() != 100 || items.size() != 200) std::printf("the reads came back short\n");
        }
    }
    AppTasks::shared().finishLibraryWork();

    const double keystroke = median(sheetTimes), query = median(queryTimes);
    const double opening = median(openTimes), reads = median(readTimes);
    std::printf("add-sources keystroke by words, %d documents: %.2f ms after the pause, full-text query alone %.2f ms, "
                "ratio %.2f\n",
                documentCount, keystroke, query, query > 0 ? keystroke / query : 0);
    const double byMeaning = median(meaningTimes), searched = median(searchTimes), worded = median(wordTimes);
    std::printf(
        "add-sources keystroke by meaning, %d documents: %.2f ms after the pause, the rows by words %.2f ms and "
        "the library search %.2f ms alone, ratio %.2f\n",
        documentCount, byMeaning, worded, searched, worded + searched > 0 ? byMeaning / (worded + searched) : 0);
    std::printf("opening a notebook of 100 sources and 200 items: %.2f ms, store reads alone %.2f ms, ratio %.2f\n",
                opening, reads, reads > 0 ? opening / reads : 0);
    return 0;
}
