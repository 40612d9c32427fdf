// One search by meaning in a library of 100,000 documents (or as many as the first argument says),
// each with two pages of text, three chunks in the full-text index with their vectors and a vector
// of its pages, as a person's library holds once read: the search the question pipeline runs
// (LibrarySearch::search through the store's lane, without a reranker), a typed query to its ranked
// results, for queries whose words no document holds. The reference is the vector index's own
// scores of the same query, embedded the same way: what a search by meaning can't do without.
// The embedder is a stand-in of the small sentence encoder's width that draws each text's vector
// from its hash; a model's call would cost the same on both sides and only hide the store's part.
// Runs go in turns, the search then the reference, each over every query, pinned as the caller
// pins the program; the medians of the runs, their ratio, and the load average. The store's reads
// that a search makes before it scores are timed beside, each alone.
//
//   bench_search_by_meaning [documents] [folder]
// A folder keeps the library between runs: filled once, opened again by later runs.

#include "bench/BenchMedian.h"
#include "bench/library/PaperworkText.h"

#include <database/LibraryDatabase.h>
#include <search/LibrarySearch.h>
#include <search/VectorIndex.h>
#include <store/ImportStore.h>
#include <store/chunks/ChunkStore.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t width = 384;
constexpr int chunksEach = 3;
constexpr int runs = 5;

double millisecondsOf(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string loadAverage() {
    double one = 0, five = 0, fifteen = 0;
    std::ifstream in("/proc/loadavg");
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

std::vector<float> unitVector(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<float> normal;
    std::vector<float> vector(width);
    double sum = 0;
    for (float& v : vector) {
        v = normal(random);
        sum += double(v) * v;
    }
    for (float& v : vector) v = static_cast<float>(v / std::sqrt(sum));
    return vector;
}

std::vector<std::vector<float>> standInEmbed(const std::vector<std::string>& texts) {
    std::vector<std::vector<float>> vectors;
    for (const std::string& text : texts) vectors.push_back(unitVector(std::hash<std::string>{}(text)));
    return vectors;
}

// Questions in words that none of the documents, made of words of paperwork, hold.
const std::array<const char*, 8> queries{"what did the plumber quote for fixing the boiler",
                                         "my dog's vaccinations at the vet",
                                         "train ticket to the airport in spring",
                                         "new glasses from the optician",
                                         "the roof repair after the storm",
                                         "school trip for my daughter",
                                         "rent of the garden allotment",
                                         "who fixed my bicycle brakes"};

std::string pageText(int n, int part) {
    return bench::paperworkText(static_cast<unsigned>(n * 31 + part * 7 + 1), 50, 10);
}

void fill(LibraryDatabase& database, int count) {
    database.transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO chunk_embedding (id, version) VALUES (1, ?1)", {chunkEmbeddingVersion});
        for (int n = 0; n < count; ++n) {
            char digest[65];
            std::snprintf(digest, sizeof digest, "%064x", n);
            const auto id = static_cast<std::int64_t>(n + 1);
            c.execute("INSERT INTO documents (id, sha256, name, bytes, status, page_count, added_at, updated_at)\n"
                      "VALUES (?1, ?2, ?3, 123456, 'saved', 2, 0, 0)",
                      {id, std::string(digest), "Document " + std::to_string(n) + ".pdf"});
            for (int part = 0; part < 2; ++part)
                c.execute("INSERT INTO pages (document_id, page, text, seconds) VALUES (?1, ?2, ?3, 1)",
                          {id, static_cast<std::int64_t>(part), pageText(n, part)});
            for (int part = 0; part < chunksEach; ++part)
                c.execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                          "VALUES (?1, ?2, 'text', 0, '', 'Document', ?3, ?4)",
                          {id, static_cast<std::int64_t>(part), pageText(n, part),
                           vectorData(unitVector(static_cast<std::uint64_t>(n) * 8 + part))});
            c.execute("INSERT INTO document_vectors (document_id, vector) VALUES (?1, ?2)",
                      {id, vectorData(unitVector(static_cast<std::uint64_t>(n) * 8 + 7))});
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    // The application quiets the vector library's idle threads before the library loads. This
    // program links the library, which loads before main, so it starts again with the setting.
    if (!std::getenv("OPENBLAS_THREAD_TIMEOUT")) {
        VectorIndex::quietIdleThreads();
        ::execv("/proc/self/exe", argv);
    }
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const bool kept = argc > 2;
    const fs::path folder =
        kept ? fs::path(argv[2]) : fs::temp_directory_path() / ("qor-bench-meaning-" + std::to_string(::getpid()));
    const bool filled = fs::exists(folder / "library.db");
    fs::create_directories(folder / "Files");
    {
        auto database = std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 7));
        auto store = std::make_shared<ImportStore>(database, folder / "Files", SymmetricKey{});
        if (!filled) {
            const double ms = millisecondsOf([&] { fill(*database, count); });
            std::printf("filled %d documents in %.1f s\n", count, ms / 1000);
        }
        const auto stats = store->chunks().chunkStats();
        const auto documentStats = store->chunks().documentVectorStats();
        std::printf("library: %lld chunks, %lld with a vector, %lld document vectors\n",
                    static_cast<long long>(stats[0]), static_cast<long long>(stats[1]),
                    static_cast<long long>(documentStats[0]));

        LibrarySearch search{store, std::make_shared<VectorIndex>(), standInEmbed, nullptr};
        search.lane = [&](const StoreStep& step) { step(*store); };
        const double first = millisecondsOf([&] { search.search(queries[0], std::nullopt, std::nullopt, 10); });
        std::printf("the first search, which loads the vector index: %.0f ms\n", first);

        std::vector<double> searched, reference;
        std::vector<double> waitingDocuments, documentCounts, chunkCounts, refreshes, heldWords;
        for (int run = 0; run < runs; ++run) {
            std::vector<double> each;
            for (const char* query : queries)
                each.push_back(millisecondsOf([&] {
                    if (search.search(query, std::nullopt, std::nullopt, 10).empty()) std::exit(1);
                }));
            searched.push_back(median(each));
            each.clear();
            for (const char* query : queries)
                each.push_back(millisecondsOf([&] {
                    const std::vector<float> vector = search.embed({search.queryPrefix + query}).front();
                    if (search.vectors->scores(vector, std::nullopt, LibrarySearch::vectorCandidates).empty())
                        std::exit(1);
                }));
            reference.push_back(median(each));
            waitingDocuments.push_back(millisecondsOf([&] { store->chunks().documentsWithoutVectors(""); }));
            documentCounts.push_back(millisecondsOf([&] { store->chunks().documentVectorStats(); }));
            chunkCounts.push_back(millisecondsOf([&] { store->chunks().chunkStats(); }));
            refreshes.push_back(millisecondsOf([&] { search.vectors->refresh(*store); }));
            heldWords.push_back(millisecondsOf([&] {
                store->chunks().documentsHoldingMostWords(LibrarySearch::terms(queries[run % queries.size()]),
                                                          std::nullopt);
            }));
            std::printf("run %d: search %.1f ms, reference %.1f ms (medians of %zu queries); load %s\n", run + 1,
                        searched.back(), reference.back(), queries.size(), loadAverage().c_str());
        }
        std::printf("documents: %d, %d runs in turns; load average %s\n", count, runs, loadAverage().c_str());
        std::printf("one search by meaning: %.1f ms (median of the runs); the vector index's scores alone %.1f ms; "
                    "search / reference %.2f\n",
                    median(searched), median(reference), median(searched) / median(reference));
        std::printf("  each alone: the documents waiting for a vector %.2f ms, the document vectors' counts %.2f ms, "
                    "the chunks' counts %.2f ms, the index's refresh %.2f ms, the documents holding the words "
                    "%.2f ms\n",
                    median(waitingDocuments), median(documentCounts), median(chunkCounts), median(refreshes),
                    median(heldWords));
        store->close();
    }
    if (!kept) fs::remove_all(folder);
    return 0;
}
