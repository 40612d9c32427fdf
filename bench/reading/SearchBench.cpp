// Search and spending figures:
//   bench_search vectors [largest]   the vector index's scoring of 10,000 / 100,000 / 1,000,000 rows of
//                                    768 floats against a bare cblas_sgemv over the same matrix
//   bench_search spending            a spending answer over 50,000 bank lines and 5,000 cards
//   bench_search hybrid [queries] [listing]
//                                    100 hybrid searches over 100,000 chunks with the tiny embedder
//                                    and reranker on the real inference service; the results of
//                                    each, scores bit for bit, written to the listing file when named;
//                                    QOR_SERVICE_DIR, when set, names the service programs to run
//   bench_search words [queries]     the word ranking alone over the same 100,000 chunks, one core,
//                                    its phrases' rows counted and kept, against the index's own
//                                    bm25 and a bare walk of the matches
#include "bench/BenchMedian.h"
#include "testing/ReadingTestSupport.h"

#include <base/HomeCurrency.h>
#include <base/SearchTerms.h>
#include <store/ImportStore.h>
#include <store/chunks/ChunkStore.h>
#include <reading/LibraryModels.h>
#include <search/LibrarySearch.h>
#include <QorPages/PagesClient.h>
#include <records/QuestionPlan.h>
#include <search/SpendingAnswer.h>
#include <search/VectorIndex.h>

#include <cblas.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the body once and returns its wall time in milliseconds, so waiting for the inference
// service or for a joined thread counts too. The modes collect such samples in vectors and mostly
// print their medians; whatever a body computes is carried out through captured variables, and
// data is prepared before the call to keep it out of the figure.
double millisecondsOf(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Grows the matrix tenfold per round while it stays within largest: 50000 measures only 10,000
// rows, and anything under 10000 prints nothing. At 1,000,000 rows the floats alone take about 3
// GB.
void vectors(std::size_t largest) {
    constexpr std::size_t width = 768;
    // The fixed seed gives every run of the same build the same query and rows.
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    std::vector<float> query(width);
    for (float& v : query) v = normal(random);
    for (std::size_t rows = 10000; rows <= largest; rows *= 10) {
        VectorIndex::Matrix matrix;
        matrix.dimension = width;
        matrix.values.resize(rows * width);
        for (float& v : matrix.values) v = normal(random);
        for (std::size_t r = 0; r < rows; ++r) {
            matrix.ids.push_back(static_cast<std::int64_t>(r + 1));
            // Eight neighbouring rows share a document: rows 0 to 7 belong to document 1, row 8
            // starts document 2.
            matrix.documents.push_back(static_cast<std::int64_t>(r / 8 + 1));
        }
        // Each pass over a million rows reads about 3 GB, so the largest size makes do with fewer
        // runs.
        const int runs = rows >= 1000000 ? 9 : 31;
        std::vector<float> out(rows);
        std::vector<double> bare, index;
        for (int i = 0; i < runs; ++i)
            bare.push_back(millisecondsOf([&] {
                // Computes out = matrix * query. The zero factor on out means earlier results are
                // overwritten, not added to, so the runs are independent.
                cblas_sgemv(CblasRowMajor, CblasNoTrans, static_cast<int>(rows), static_cast<int>(width), 1.0f,
                            matrix.values.data(), static_cast<int>(width), query.data(), 1, 0.0f, out.data(), 1);
            }));
        // The matrix is given away here, so the bare runs, which read its values directly, have to
        // be finished first.
        const VectorIndex vectors(std::move(matrix));
        for (int i = 0; i < runs; ++i)
            index.push_back(millisecondsOf([&] { vectors.scores(query, std::nullopt, 500); }));
        // Bytes per millisecond divided by a million is GB/s: 10,000 rows are 30.72 MB, so a pass
        // of 1 ms is 30.72 GB/s. In the ratio, 1 means the index costs no more than the bare
        // product, and less than 1 means it is slower.
        const double bytes = static_cast<double>(rows * width * sizeof(float));
        const double bareMs = median(bare), indexMs = median(index);
        std::cout << rows << " rows x " << width << ": bare sgemv " << bareMs << " ms (" << bytes / bareMs / 1e6
                  << " GB/s), index scores " << indexMs << " ms (" << bytes / indexMs / 1e6 << " GB/s), ratio "
                  << bareMs / indexMs << "\n";
    }
}

// A throwaway library in a temporary folder named after the process. Only one may be alive at a
// time in a process, since a second would clear and reuse the same folder.
struct BenchLibrary {
    fs::path folder = fs::temp_directory_path() / ("qor-bench-search-" + std::to_string(::getpid()));
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<ImportStore> store;
    BenchLibrary() {
        // Clears what a killed run with the same process number may have left, so the inserts
        // below start from an empty database.
        fs::remove_all(folder);
        fs::create_directories(folder / "Files");
        database = std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 7));
        store = std::make_shared<ImportStore>(database, folder / "Files", SymmetricKey{});
    }
    ~BenchLibrary() {
        // The store is closed before its folder is deleted from under it.
        store->close();
        fs::remove_all(folder);
    }
};

void spending() {
    HomeCurrency::setCachedCode(std::string("USD"));
    BenchLibrary library;
    // All rows go in as one transaction; otherwise SQLite would commit after each of the many
    // thousand inserts.
    library.database->transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO accounts (id, code, name, type) VALUES (900, '1900', 'Checking', 'asset')");
        for (int d = 1; d <= 5000; ++d) {
            // Adding 100 and dropping the first digit pads to two places: d = 12 gives 101 and
            // 113, so "01" and "13", and the day 2025-01-13. Days stop at 28, which every month
            // has.
            const std::string day =
                "2025-" + std::to_string(100 + d % 12 + 1).substr(1) + "-" + std::to_string(100 + d % 28 + 1).substr(1);
            // There are 300 shop names, so shop 42 gets the cards 42, 342 and so on up to 4842, 17
            // in all.
            const std::string shop = "Shop " + std::to_string(d % 300);
            // The document row comes first because the card and the transaction below refer to its
            // id.
            c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at)\n"
                      "VALUES (?1, ?2, 'receipt.pdf', 1, 'saved', 0, 0)",
                      {d, "doc" + std::to_string(d)});
            c.execute("INSERT INTO cards (document_id, type, date, total_cents, issuer, title, summary, key_numbers, "
                      "seconds) VALUES (?1, 'receipt', ?2, ?3, ?4, '', '', '[]', 0)",
                      {d, day, 1000 + d, shop});
            // The card's single purchase equals its total: card 42 has 1042 cents in both rows.
            c.execute("INSERT INTO transactions (document_id, ord, date, merchant, cents, kind) "
                      "VALUES (?1, 0, ?2, ?3, ?4, 'purchase')",
                      {d, day, shop, 1000 + d});
        }
        for (int b = 0; b < 50000; ++b)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at) "
                      "VALUES (900, ?1, ?2, ?3, ?4, 0)",
                      {"2025-" + std::to_string(100 + b % 12 + 1).substr(1) + "-" +
                           std::to_string(100 + b % 28 + 1).substr(1),
                       "SHOP " + std::to_string(b % 300), -(1000 + b % 5000), b});
    });
    std::vector<double> all, merchant;
    QuestionPlan plan(Aggregate::sum, "how much did I spend");
    QuestionPlan shop(Aggregate::sum, "how much at shop 42");
    shop.merchants = {"shop 42"};
    SpendingAnswer answer, narrowed;
    // The two questions take turns, so both meet similar cache conditions. The answers are kept
    // outside the timing for the item counts printed below.
    for (int i = 0; i < 5; ++i) {
        all.push_back(millisecondsOf([&] { answer = Spending::answer(plan, *library.store); }));
        merchant.push_back(millisecondsOf([&] { narrowed = Spending::answer(shop, *library.store); }));
    }
    std::cout << "spending answer over 50000 bank lines and 5000 cards: whole library " << median(all) << " ms ("
              << answer.count << " items), one merchant " << median(merchant) << " ms (" << narrowed.count
              << " items)\n";
}

// The hybrid bench's chunks, their vectors of the given width drawn as there so that the texts match.
void fillChunks(BenchLibrary& library, std::size_t width, const std::vector<std::string>& words) {
    // One generator draws both words and vectors, so the order of draws matters: each vector moves
    // the generator on, and from the second chunk the texts depend on the width. Reordering the
    // draws or the word list changes the whole library.
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    library.database->transaction([&](const SQLConnection& c) {
        for (int d = 1; d <= 10000; ++d)
            c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at)\n"
                      "VALUES (?1, ?2, 'doc.pdf', 1, 'saved', 0, 0)",
                      {d, "doc" + std::to_string(d)});
        // Ten chunks go to each document: k = 0 to 9 belong to document 1, and k = 99999 is the
        // last chunk of document 10000.
        for (int k = 0; k < 100000; ++k) {
            std::string text;
            // With 40 draws from 13 words, a given word is missing from only about 4% of the
            // chunks. A query word thus matches nearly the whole library, which makes the word
            // ranking work hard.
            for (int w = 0; w < 40; ++w) text += words[random() % words.size()] + " ";
            std::vector<float> vector(width);
            for (float& v : vector) v = normal(random);
            // Every chunk is stored with a vector, so no chunk is left waiting for one.
            c.execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector) "
                      "VALUES (?1, ?2, 'text', 0, '', 'Document', ?3, ?4)",
                      {k / 10 + 1, k % 10, text, vectorData(vector)});
        }
    });
}

const std::vector<std::string> benchWords{"invoice",   "water",  "bill", "rent",   "lease",  "receipt", "coffee",
                                          "insurance", "policy", "tax",  "refund", "market", "electric"};

// Question 1 is "what was the water insurance". Both indexes repeat after 13 questions, so a run
// of 100 asks 13 distinct ones, and question 0 names "invoice" twice.
std::string benchQuery(int q) {
    return "what was the " + benchWords[q % benchWords.size()] + " " + benchWords[(q * 7) % benchWords.size()];
}

void hybrid(int count, const char* listingPath) {
    // Stays empty without a path, and the result loop then writes nothing; an existing file of
    // that name is overwritten.
    std::optional<std::ofstream> listing;
    if (listingPath) listing.emplace(listingPath);
    testing::useTwoCores();
    testing::Folder folder;
    // A folder named already sets one build's service against another's.
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    // The tiny test models are linked under the file names that the standard tier expects, so the
    // usual lookup by name finds them in this folder. The tier has to name a reranker, as its
    // optional file name is read without a test.
    TierModels models = ModelCatalog::row(MemoryTier::standard);
    const TestModelFiles& tiny = testModels();
    fs::create_symlink(tiny.text, folder.path / models.llmFiles().front());
    fs::create_symlink(tiny.projector, folder.path / models.projectorFile());
    fs::create_symlink(tiny.embedding, folder.path / models.embedderFile());
    fs::create_symlink(tiny.reranker, folder.path / *models.rerankerFile());
    // Declared outside the block below, so that the session and the model functions using it are
    // gone before it is told to quit.
    InferenceClient inference;
    {
        const auto session = ModelSession::make(inference, models, {}, [&](const auto& names, const auto& pack) {
            ModelStore files;
            files.directory = folder.path;
            return files.fileHandles(names, pack);
        });
        // LibraryModels takes a pages client, but this bench reads no pages.
        PagesClient unused("unused.pages");
        const auto functions = std::make_shared<LibraryModels>(session, inference, unused);
        BenchLibrary library;
        // Asks the embedder for one vector to learn its width, so that the stored vectors and the
        // query vectors have the same length. The embedder's first call also falls here, outside
        // every timing.
        const std::size_t width = functions->embed({"width"}).front().size();
        fillChunks(library, width, benchWords);
        LibrarySearch search{library.store, std::make_shared<VectorIndex>(),
                             [&](const std::vector<std::string>& texts) { return functions->embed(texts); },
                             [&](const std::string& query, const std::vector<std::string>& passages) {
                                 return functions->rerank(query, passages);
                             }};
        // This refresh fills an empty index with 100,000 vectors. The "index refresh" step further
        // down repeats it on an unchanged library, which is what a later search pays.
        const double firstLoad = millisecondsOf([&] { search.vectors->refresh(*library.store); });
        // Where one search spends its time, step by step.
        const std::string probe = "what was the water bill";
        // The steps run in order and hand results on: the query's vector goes to the scoring, the
        // ids of both rankings to the fusion, and the chunks read there to the reranking.
        std::vector<std::pair<std::string, double>> steps;
        steps.emplace_back("backfill check", millisecondsOf([&] { search.embedMissingVectors(); }));
        std::vector<float> vector;
        steps.emplace_back("query embedding", millisecondsOf([&] { vector = functions->embed({probe}).front(); }));
        steps.emplace_back("width check",
                           millisecondsOf([&] { library.store->chunks().clearVectors(std::int64_t(width)); }));
        steps.emplace_back("index refresh", millisecondsOf([&] { search.vectors->refresh(*library.store); }));
        std::vector<std::int64_t> meaning, matched;
        steps.emplace_back("vector scores", millisecondsOf([&] {
                               for (const auto& [id, similarity] : search.vectors->scores(vector, std::nullopt, 500))
                                   meaning.push_back(id);
                           }));
        // The first word search after filling, so it may include cold reads; the warm figures
        // follow below.
        steps.emplace_back("full-text", millisecondsOf([&] {
                               matched = library.store->chunks().searchChunks(LibrarySearch::terms(probe), 2000);
                           }));
        // The search ranks the words of a library it owns in two halves at once, one on each
        // connection; both figures warm, the median of three.
        const std::vector<std::string> probeWords = LibrarySearch::terms(probe);
        // The two ranges meet without gap or overlap: with a middle of 50000 one half ends at id
        // 50000 and the other begins at 50001. The thread joins when the lambda ends, so the time
        // covers the slower half. Both rankings are dropped; merging them is not part of the
        // figure.
        auto rankHalves = [&] {
            const std::int64_t middle = library.store->chunks().chunkStats()[2] / 2;
            std::jthread upper([&] {
                // Stands for the whole of this thread's ranking, so that it does not share the
                // connection of the lower half.
                LibraryDatabase::ReadingThread reading(*library.database);
                library.store->chunks().rankChunks(probeWords, 2000, std::nullopt, middle + 1,
                                                   std::numeric_limits<std::int64_t>::max());
            });
            library.store->chunks().rankChunks(probeWords, 2000, std::nullopt, std::numeric_limits<std::int64_t>::min(),
                                               middle);
        };
        std::vector<double> whole, halves;
        // Whole and halved rankings alternate, so a drift in the machine's speed touches both
        // alike.
        for (int i = 0; i < 3; ++i) {
            whole.push_back(millisecondsOf([&] { library.store->chunks().searchChunks(probeWords, 2000); }));
            halves.push_back(millisecondsOf(rankHalves));
        }
        steps.emplace_back("full-text again, warm", median(whole));
        steps.emplace_back("full-text in two halves side by side, warm", median(halves));
        std::vector<StoredChunk> chunks;
        steps.emplace_back("fuse and read", millisecondsOf([&] {
                               // Cuts the word matches to 500, the same number asked of the vector
                               // scores, before the two lists are fused.
                               if (matched.size() > 500) matched.resize(500);
                               chunks = library.store->chunks().chunks(LibrarySearch::fuse({meaning, matched}));
                           }));
        // These candidates serve every reranking measurement below, so the figures can be compared
        // with each other.
        const std::vector<StoredChunk> candidates = LibrarySearch::pickCandidates(chunks);
        steps.emplace_back("rerank 50", millisecondsOf([&] { search.reranked(candidates, probe); }));
        for (const auto& [step, ms] : steps) std::cout << "  " << step << ": " << ms << " ms\n";
        // What the reranker costs per candidate, warm: a fixed part per call and a part per passage.
        for (std::size_t n : {1, 5, 10, 25, 50}) {
            // Needs at least 50 candidates, since the largest n takes the range up to begin() +
            // 50.
            const std::vector<StoredChunk> first(candidates.begin(),
                                                 candidates.begin() + static_cast<std::ptrdiff_t>(n));
            std::vector<double> runs;
            // If a call cost 20 ms and a passage 4 ms, one candidate would show 24 ms each and
            // fifty 4.4 ms each, so the fall in the last column shows the fixed part.
            for (int i = 0; i < 3; ++i) runs.push_back(millisecondsOf([&] { search.reranked(first, probe); }));
            std::cout << "  rerank " << n << " candidates: " << median(runs) << " ms, " << median(runs) / double(n)
                      << " ms each\n";
        }
        // How the reranker's candidates are batched: the client sends all 50 in one request, and the
        // service decodes them one at a time.
        // Beside it the same passages one request each, and what the service itself counts.
        {
            std::vector<std::string> passages;
            std::size_t bytes = 0;
            for (const StoredChunk& chunk : candidates) {
                passages.push_back(chunk.context + "\n\n" + chunk.text);
                bytes += passages.back().size();
            }
            // The probe is 23 bytes long, so the estimate below is the average passage length plus
            // 26.
            const std::string& query = probe;
            // The tiny reranker reads one token a byte, with three marks around the query and passage.
            const std::size_t tokens = bytes / passages.size() + query.size() + 3;
            // Wall times are measured here and include the trip to the service; the service times
            // are the seconds it reports in its replies, turned into milliseconds. The gap between
            // them is the cost around the decoding.
            std::vector<double> oneWall, oneService, eachWall, eachService, clientWall;
            for (int i = 0; i < 3; ++i) {
                double service = 0;
                oneWall.push_back(millisecondsOf([&] {
                    // get() waits for the reply; without it only the sending would be timed.
                    service = inference.rerank(RerankRequest{query, passages}).get().seconds * 1000;
                }));
                oneService.push_back(service);
                double each = 0;
                // Each request is answered before the next is sent, so the wall time holds one
                // round trip per passage and the service's own times can be added up.
                eachWall.push_back(millisecondsOf([&] {
                    for (const std::string& passage : passages)
                        each += inference.rerank(RerankRequest{query, {passage}}).get().seconds * 1000;
                }));
                eachService.push_back(each);
                clientWall.push_back(millisecondsOf([&] { search.reranked(candidates, probe); }));
            }
            std::cout << "  rerank batching: " << passages.size() << " passages of " << bytes / passages.size()
                      << " bytes (about " << tokens << " tokens), one to a decode\n"
                      << "    one request of " << passages.size() << ": " << median(oneWall) << " ms, service "
                      << median(oneService) << " ms; through the search's rerank " << median(clientWall) << " ms\n"
                      << "    " << passages.size() << " requests of one: " << median(eachWall) << " ms, service "
                      << median(eachService) << " ms; batched " << median(eachWall) / median(oneWall) << "x as fast\n";
        }
        // The embedder shares the reranker's decoding: the backfill's request of 16 chunks against
        // the same chunks one request each, and whether a chunk's vector depends on the others.
        {
            std::vector<std::string> texts;
            // Takes one backfill batch, or fewer texts when there are not that many candidates.
            for (std::size_t i = 0; i < LibrarySearch::embedBatch && i < candidates.size(); ++i)
                texts.push_back(candidates[i].text);
            std::vector<double> oneWall, eachWall;
            std::vector<std::vector<float>> together;
            for (int i = 0; i < 3; ++i) {
                oneWall.push_back(
                    millisecondsOf([&] { together = inference.embed(EmbedRequest{texts}).get().vectors; }));
                eachWall.push_back(millisecondsOf([&] {
                    for (const std::string& text : texts) inference.embed(EmbedRequest{{text}}).get();
                }));
            }
            // Counts vectors that are not equal float for float, so a change in the last bit
            // counts as a difference. The vectors in together come from the last timed run; these
            // calls are not timed.
            std::size_t differ = 0;
            for (std::size_t i = 0; i < texts.size() && i < together.size(); ++i)
                differ += inference.embed(EmbedRequest{{texts[i]}}).get().vectors.at(0) != together[i];
            std::cout << "  embedding batching: one request of " << texts.size() << " chunks " << median(oneWall)
                      << " ms, " << texts.size() << " requests of one " << median(eachWall) << " ms; alone " << differ
                      << " of " << texts.size() << " vectors differ\n";
        }
        // Whether a passage's score depends on the passages decoded beside it: the same passages
        // alone, and in two requests cut after the 17th, against one request of all.
        {
            std::vector<std::string> passages;
            for (const StoredChunk& chunk : candidates) passages.push_back(chunk.context + "\n\n" + chunk.text);
            const std::vector<double> together = inference.rerank(RerankRequest{probe, passages}).get().scores;
            // The cut needs at least 17 passages. With 50, the requests hold 17 and 33, and
            // joining their scores in that order lets position i mean the same passage in all
            // three lists.
            std::vector<double> cut =
                inference.rerank(RerankRequest{probe, {passages.begin(), passages.begin() + 17}}).get().scores;
            const std::vector<double> rest =
                inference.rerank(RerankRequest{probe, {passages.begin() + 17, passages.end()}}).get().scores;
            cut.insert(cut.end(), rest.begin(), rest.end());
            std::size_t aloneDiffer = 0, cutDiffer = 0;
            double widest = 0;
            for (std::size_t i = 0; i < passages.size() && i < together.size() && i < cut.size(); ++i) {
                const double alone = inference.rerank(RerankRequest{probe, {passages[i]}}).get().scores.at(0);
                // Scores are compared exactly, so the counters show any change at all, while
                // widest tells how large it gets for passages scored alone.
                aloneDiffer += alone != together[i];
                cutDiffer += cut[i] != together[i];
                widest = std::max(widest, std::abs(alone - together[i]));
            }
            std::cout << "  rerank scores against one request of " << passages.size() << ": alone " << aloneDiffer
                      << " differ (by at most " << widest << "), in requests of 17 and " << passages.size() - 17 << " "
                      << cutDiffer << " differ\n";
        }
        // What running the reranking beside the word ranking would gain, both on the search's cores.
        double rerankEach = 0;
        {
            std::vector<double> ranking, reranking, beside;
            for (int i = 0; i < 5; ++i) {
                ranking.push_back(millisecondsOf(rankHalves));
                reranking.push_back(millisecondsOf([&] { search.reranked(candidates, probe); }));
                // The thread joins at the end of the timed body, so this is the time until both
                // are done. If ranking took 30 ms and reranking 50, a figure near 50 would mean
                // they hardly disturb each other, and near 80 that nothing is gained.
                beside.push_back(millisecondsOf([&] {
                    std::jthread rerank([&] { search.reranked(candidates, probe); });
                    rankHalves();
                }));
            }
            rerankEach = median(reranking) / double(candidates.size());
            std::cout << "  word ranking " << median(ranking) << " ms, rerank 50 " << median(reranking)
                      << " ms, the two side by side " << median(beside) << " ms\n";
        }
        // The reference: the model calls the search makes, the query's embedding and the reranking
        // of its own candidates, as a search of the query asked them, made bare just before the
        // search is timed.
        std::vector<std::vector<std::string>> embedded;
        std::vector<std::pair<std::string, std::vector<std::string>>> reranks;
        // A copy of the search whose model calls are written down before being passed on. The
        // timed search keeps the plain functions, so the recording adds nothing to its time.
        LibrarySearch recorded = search;
        recorded.embed = [&](const std::vector<std::string>& texts) {
            embedded.push_back(texts);
            return functions->embed(texts);
        };
        recorded.rerank = [&](const std::string& query, const std::vector<std::string>& passages) {
            reranks.emplace_back(query, passages);
            return functions->rerank(query, passages);
        };
        const int queries = count;
        std::vector<double> times, bare;
        // The library always has more than 50 documents, so every search picks 50 candidates: the
        // passages reranked beyond them were reranked early and not picked.
        std::size_t calls = 0, passagesAsked = 0;
        for (int q = 0; q < queries; ++q) {
            const std::string query = benchQuery(q);
            // Emptied for each question, or the bare run would repeat the calls of the questions
            // before.
            embedded.clear();
            reranks.clear();
            // Takes the same arguments as the timed search below. It also means each question has
            // been searched once before it is timed, so the timed search runs warm.
            recorded.search(query, std::nullopt, std::nullopt, 15);
            calls += reranks.size();
            for (const auto& [asked, passages] : reranks) passagesAsked += passages.size();
            // Repeats the recorded calls one after another and drops the results: what remains of
            // the search's time beyond this is its own work.
            bare.push_back(millisecondsOf([&] {
                for (const auto& texts : embedded) functions->embed(texts);
                for (const auto& [asked, passages] : reranks) functions->rerank(asked, passages);
            }));
            std::vector<SearchResult> found;
            times.push_back(millisecondsOf([&] { found = search.search(query, std::nullopt, std::nullopt, 15); }));
            if (listing) {
                *listing << query << "\n";
                // Each line holds the document, the chunk, the score and further ids. The score is
                // the double's bit pattern as a whole number, 1.0 giving 4607182418800017408, so
                // two listings compare exactly where printed decimals would round; a result
                // without a score gets a dash.
                for (const SearchResult& result : found) {
                    *listing << "  " << result.documentID << " " << result.chunkID << " "
                             << (result.score ? std::to_string(std::bit_cast<std::uint64_t>(*result.score)) : "-");
                    for (const std::int64_t more : result.more) *listing << " " << more;
                    *listing << "\n";
                }
            }
        }
        // A bare / search value near 1 means the time is nearly all model calls. With 50
        // candidates per search, 100 queries that sent 5200 passages would show 200 not picked.
        std::cout << "hybrid search over 100000 chunks (" << width << " floats, first load " << firstLoad
                  << " ms): median " << median(times) << " ms, worst " << *std::max_element(times.begin(), times.end())
                  << " ms over " << queries << " queries; bare model calls median " << median(bare)
                  << " ms; bare / search " << median(bare) / median(times) << "\n"
                  << "  reranked " << passagesAsked << " passages in " << calls << " calls for "
                  << std::size_t(queries) * LibrarySearch::candidateChunks
                  << " candidates: " << passagesAsked - std::size_t(queries) * LibrarySearch::candidateChunks
                  << " not picked, about " << rerankEach << " ms each\n";
    }
    inference.quit();
    ::unsetenv("QOR_SERVICE_DIR");
}

// The search's word side alone, on one core: its ranking of the whole library for each of the
// hybrid bench's queries, against the index's own bm25 over the same matches and a walk of the
// matches that ranks nothing.
void words(int count) {
    // Ties this thread to the first core it is allowed on. It comes before the library is opened
    // because threads started later inherit the setting. If the allowed cores cannot be read, the
    // bench runs on without the limit.
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_ZERO(&allowed);
                CPU_SET(cpu, &allowed);
                ::sched_setaffinity(0, sizeof allowed, &allowed);
                break;
            }
    BenchLibrary library;
    // No model runs in this mode, so the width need not fit an embedder; the vectors are only
    // stored along with the texts.
    fillChunks(library, 96, benchWords);
    // The widest id range, so one call ranks the whole library on this thread instead of the two
    // halves the hybrid bench uses.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    // Steps through every matching row and ignores it. The statements have no order or limit, so a
    // ranking function named in one is worked out for each match.
    auto walk = [&](const std::string& sql, const std::string& match) {
        library.database->withConnection([&](const SQLConnection& c) { c.each(sql, {match}, [](const SQLStep&) {}); });
    };
    std::vector<double> ranked, counted, kept, bm25, bare;
    for (int q = 0; q < count; ++q) {
        // The terms and the match expression are prepared outside the timings; all five
        // measurements of a round work from the same words.
        const std::vector<std::string> terms = LibrarySearch::terms(benchQuery(q));
        const std::string match = ftsQuery(terms);
        ranked.push_back(
            millisecondsOf([&] { library.store->chunks().rankChunks(terms, 2000, std::nullopt, lowest, highest); }));
        // Without the expression the ranking counts each phrase's rows; with it, it may keep them.
        counted.push_back(millisecondsOf([&] {
            walk("SELECT rowid, chunk_rank(chunks_fts, 2.0, 1.0) FROM chunks_fts WHERE chunks_fts MATCH ?1", match);
        }));
        // The numbered parameter appears twice but is bound once, so the function gets exactly the
        // expression that selects the rows.
        kept.push_back(millisecondsOf([&] {
            walk("SELECT rowid, chunk_rank(chunks_fts, 2.0, 1.0, ?1) FROM chunks_fts WHERE chunks_fts MATCH ?1", match);
        }));
        // Uses the same column weights as chunk_rank above, which keeps the two comparable.
        bm25.push_back(millisecondsOf([&] {
            walk("SELECT rowid, bm25(chunks_fts, 2.0, 1.0) FROM chunks_fts WHERE chunks_fts MATCH ?1", match);
        }));
        // Names no ranking function, so subtracting this figure from the others leaves the cost of
        // ranking alone.
        bare.push_back(millisecondsOf([&] { walk("SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH ?1", match); }));
    }
    std::cout << "word ranking over 100000 chunks, " << count << " queries on one core: the search's " << median(ranked)
              << " ms; its walk counting the phrases' rows " << median(counted) << " ms, keeping them " << median(kept)
              << " ms; the index's bm25 over the same matches " << median(bm25) << " ms, the matches alone "
              << median(bare) << " ms\n";
}

} // namespace

int main(int argc, char** argv) {
    // The application quiets the vector library's idle threads before the library loads. This
    // program links the library, which loads before main, so it starts again with the setting.
    if (!std::getenv("OPENBLAS_THREAD_TIMEOUT")) {
        // This call has to set the variable tested above, or the program would restart forever.
        // The arguments are passed on unchanged, and if execv fails it returns and the run goes on
        // without the restart.
        VectorIndex::quietIdleThreads();
        ::execv("/proc/self/exe", argv);
    }
    // Without arguments the vector bench runs up to 1,000,000 rows. A name that matches none of
    // the modes runs nothing and ends normally.
    const std::string what = argc > 1 ? argv[1] : "vectors";
    if (what == "vectors") vectors(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000);
    if (what == "spending") spending();
    if (what == "words") words(argc > 2 ? std::atoi(argv[2]) : 100);
    if (what == "hybrid") hybrid(argc > 2 ? std::atoi(argv[2]) : 100, argc > 3 ? argv[3] : nullptr);
}
