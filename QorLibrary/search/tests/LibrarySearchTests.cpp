// The library search on a real library file: chunks embedded on demand, the vector index over
// them, full-text and vector candidates fused by rank, spread over documents and reranked.
#include "testing/DocumentStoreTestSupport.h"

#include "reading/LibraryModels.h"
#include "search/LibrarySearch.h"
#include "search/VectorIndex.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/documents/LibraryRowStore.h"

#include <QorPages/PagesClient.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <limits>

#include <unistd.h>

namespace qor::test {
namespace {

using ::testing::ElementsAre;

constexpr std::size_t width = 16;

// A bag of words folded into 16 buckets: texts that share words lie close.
std::vector<float> wordVector(const std::string& text) {
    std::vector<float> vector(width, 0.0f);
    for (const std::string& word : LibrarySearch::terms(text)) vector[std::hash<std::string>{}(word) % width] += 1.0f;
    return vector;
}

class LibrarySearchTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        DocumentStoreTest::SetUp();
        search.store = std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get());
        search.vectors = std::make_shared<VectorIndex>();
        search.embed = [this](const std::vector<std::string>& texts) {
            batches.push_back(texts.size());
            if (failAfter && batches.size() > *failAfter) throw std::runtime_error("embed: the service went away");
            std::vector<std::vector<float>> vectors;
            for (const std::string& text : texts)
                vectors.push_back(emptyReply ? std::vector<float>{} : widen(wordVector(text)));
            if (emptyReply) vectors.clear();
            return vectors;
        };
    }
    std::vector<float> widen(std::vector<float> vector) const {
        vector.resize(width * widthFactor, 0.0f);
        return vector;
    }
    std::int64_t saved(const std::string& name, const std::string& markdown) {
        return addSaved(name, cardOf("receipt", 1250, "2026-03-05", name), {"p"}, markdown);
    }
    std::int64_t embedded() { return value("SELECT count(*) FROM chunks WHERE length(vector) > 0"); }
    std::vector<std::int64_t> documentsOf(const std::vector<SearchResult>& results) {
        std::vector<std::int64_t> ids;
        for (const SearchResult& r : results) ids.push_back(r.documentID);
        return ids;
    }

    LibrarySearch search;
    std::vector<std::size_t> batches;
    std::optional<std::size_t> failAfter;
    bool emptyReply = false;
    std::size_t widthFactor = 1;
};

TEST(LibrarySearchWords, TermsKeepDecimalsAndAbbreviationsAndDropStopWords) {
    EXPECT_THAT(LibrarySearch::terms("What did I pay for the 2.5 GB plan?"), ElementsAre("pay", "2.5", "gb", "plan"));
    EXPECT_THAT(LibrarySearch::terms("e.g. ...plan... x Ünïcode café"), ElementsAre("e.g", "plan", "ünïcode", "café"));
    EXPECT_TRUE(LibrarySearch::terms("how much did I, a, do?").empty());
    EXPECT_EQ(LibrarySearch::stopWords().size(), 50u);
}

TEST(LibrarySearchFusion, BothSidesOutrankOneAndTiesGoByLowerId) {
    // 9 is first on both sides: 2/61. 4 and 7 each hold one second place: equal, lower id first.
    EXPECT_THAT(LibrarySearch::fuse({{9, 7, 5}, {9, 4}}), ElementsAre(9, 4, 7, 5));
    EXPECT_THAT(LibrarySearch::fuse({{}, {3, 1}}), ElementsAre(3, 1));
    EXPECT_TRUE(LibrarySearch::fuse({{}, {}}).empty());
}

TEST(LibrarySearchCandidates, OneChunkPerDocumentThenMoreOfTheTwoLeaders) {
    std::vector<StoredChunk> chunks;
    std::int64_t id = 1;
    // Document 1 leads with three chunks, document 2 second, then 60 documents with one chunk each.
    for (std::int64_t document : {1, 2, 1, 1, 2}) chunks.push_back({id++, document, 0, "text", "", "", ""});
    for (std::int64_t document = 3; document < 63; ++document)
        chunks.push_back({id++, document, 0, "text", "", "", ""});
    chunks.push_back({id++, 2, 0, "text", "", "", ""}); // a leader's chunk far down the list
    const std::vector<StoredChunk> picked = LibrarySearch::pickCandidates(chunks);
    ASSERT_EQ(picked.size(), 50u);
    // 50 documents fill the first pass, so no leader's second chunk fits in.
    std::set<std::int64_t> documents;
    for (const StoredChunk& chunk : picked) documents.insert(chunk.documentID);
    EXPECT_EQ(documents.size(), 50u);

    std::vector<StoredChunk> few(chunks.begin(), chunks.begin() + 8);
    few.push_back(chunks.back());
    std::vector<std::int64_t> ids;
    for (const StoredChunk& chunk : LibrarySearch::pickCandidates(few)) ids.push_back(chunk.id);
    EXPECT_THAT(ids, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, chunks.back().id));
}

TEST(LibrarySearchCandidates, ReadInPiecesTheyAreThoseOfAllTheFusedChunks) {
    // Fused chunks by their documents: each its own; the two leaders' many chunks first, so that 50
    // documents come only in a later piece; fewer than 50 documents in all; ids left out as deleted.
    struct Case {
        std::string name;
        std::vector<std::int64_t> documents;
        std::size_t mostRead;
    };
    std::vector<Case> cases{{"one chunk each", {}, 100}, {"leaders first", {}, 300}, {"few", {}, 1000}};
    for (std::int64_t i = 0; i < 1000; ++i) {
        cases[0].documents.push_back(i);
        cases[1].documents.push_back(i < 160 ? i % 2 : i);
        cases[2].documents.push_back(i % 30);
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<StoredChunk> all;
        std::vector<std::int64_t> fused;
        for (std::size_t i = 0; i < test.documents.size(); ++i) {
            fused.push_back(static_cast<std::int64_t>(1000 - i));
            if (i % 7 != 3) all.push_back({fused.back(), test.documents[i], 0, "text", "", "", ""});
        }
        std::size_t read = 0;
        const auto candidates = LibrarySearch::candidatesOf(fused, [&](const std::vector<std::int64_t>& ids) {
            read += ids.size();
            std::vector<StoredChunk> found;
            for (const StoredChunk& chunk : all)
                if (std::find(ids.begin(), ids.end(), chunk.id) != ids.end()) found.push_back(chunk);
            return found;
        });
        std::vector<std::int64_t> got, expected;
        for (const StoredChunk& chunk : candidates) got.push_back(chunk.id);
        for (const StoredChunk& chunk : LibrarySearch::pickCandidates(all)) expected.push_back(chunk.id);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(read, test.mostRead);
    }
    EXPECT_TRUE(LibrarySearch::candidatesOf({}, [](const auto&) { return std::vector<StoredChunk>{}; }).empty());
}

// The process's threads by id, each with its state and its CPU time in clock ticks.
std::map<int, std::pair<char, long>> threadsOfProcess() {
    std::map<int, std::pair<char, long>> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t name = stat.rfind(')');
        if (name == std::string::npos) continue;
        std::istringstream fields(stat.substr(name + 2));
        char state = '?';
        std::string skipped;
        long user = 0, system = 0;
        fields >> state;
        for (int i = 0; i < 10; ++i) fields >> skipped;
        fields >> user >> system;
        threads[std::stoi(entry.path().filename().string())] = {state, user + system};
    }
    return threads;
}

bool openBlasLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libopenblas") != std::string::npos) return true;
    return false;
}

// After scoring, the library's own threads sleep at once rather than spin on the cores the
// reranker decodes on next: their CPU time stays that of the scoring.
TEST(VectorIndexScores, TheLibrarysThreadsSleepRightAfterScoring) {
    if (openBlasLoaded()) GTEST_SKIP() << "an earlier test of this process loaded the library";
    VectorIndex::quietIdleThreads();
    constexpr std::size_t rows = 20000, width = 256;
    VectorIndex::Matrix matrix;
    matrix.dimension = width;
    for (std::size_t i = 0; i < rows; ++i) {
        matrix.ids.push_back(static_cast<std::int64_t>(i));
        matrix.documents.push_back(static_cast<std::int64_t>(i / 10));
    }
    matrix.values.resize(rows * width);
    for (std::size_t i = 0; i < matrix.values.size(); ++i) matrix.values[i] = static_cast<float>(i % 97) / 97.0f;
    const VectorIndex index(std::move(matrix));
    const std::vector<float> query(width, 0.5f);
    const auto before = threadsOfProcess();
    ASSERT_EQ(index.scores(query, std::nullopt, 5).size(), 5u);
    std::vector<int> library;
    for (const auto& [id, thread] : threadsOfProcess())
        if (!before.contains(id)) library.push_back(id);
    if (library.empty()) GTEST_SKIP() << "one core: the library runs no threads of its own";
    long ticks = 0;
    for (int round = 0; round < 6; ++round) {
        index.scores(query, std::nullopt, 5);
        // Each round ends once every thread of the library sleeps.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::map<int, std::pair<char, long>> now;
        for (;;) {
            now = threadsOfProcess();
            if (std::all_of(library.begin(), library.end(),
                            [&](int id) { return !now.contains(id) || now[id].first != 'R'; }))
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the library's threads still run a minute on";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ticks = 0;
        for (const int id : library) ticks += now.contains(id) ? now[id].second : 0;
    }
    // A spinning thread takes about a tenth of a second a round; the scoring itself, a few ms.
    const long ms = ticks * 1000 / ::sysconf(_SC_CLK_TCK);
    EXPECT_LT(ms, 150) << library.size() << " threads of the library took " << ms << " ms of CPU in 7 scorings";
}

TEST(VectorIndexScores, TiesNaNAndFiltersAreOrderedAndBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A document of each row: its mean is the row, which keeps the rows' ties.
    VectorIndex index(
        VectorIndex::Matrix{{10, 11, 12, 13}, {1, 4, 2, 3}, 2, {1, 0, 0, 1, 1, 0, nan, 0}, {4, 4, 13, 7}});
    const auto all = index.scores({2, 0}, std::nullopt, 10);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], (std::pair<std::int64_t, float>{10, 2.0f}));
    EXPECT_EQ(all[1], (std::pair<std::int64_t, float>{12, 2.0f}));
    EXPECT_EQ(all[2], (std::pair<std::int64_t, float>{11, 0.0f}));
    EXPECT_EQ(all[3].first, 13); // NaN ranks last
    EXPECT_EQ(index.scores({2, 0}, std::nullopt, 1).size(), 1u);
    EXPECT_TRUE(index.scores({2, 0}, std::set<std::int64_t>{9}, 10).empty());
    EXPECT_TRUE(index.scores({2, 0}, std::set<std::int64_t>{}, 10).empty());
    EXPECT_EQ(index.scores({2, 0}, std::set<std::int64_t>{2}, 10).front().first, 12);
    EXPECT_TRUE(index.scores({2, 0, 0}, std::nullopt, 10).empty());
    EXPECT_TRUE(index.scores({}, std::nullopt, 10).empty());
    EXPECT_TRUE(VectorIndex().scores({1}, std::nullopt, 10).empty());
}

// A chunk that alone lies nearest the question ranks below one whose whole document is nearer: the
// document's vector (of its pages), or the mean of its rows where it has none of the rows' width,
// counts beside the chunk's own. The similarity given stays the chunk's own.
TEST(VectorIndexScores, AChunkRanksWithItsWholeDocument) {
    // For the query (1, 0): document 1 holds a chunk near it and one that is not; document 2 one
    // chunk a little less near.
    const VectorIndex::Matrix rows{{1, 2, 3}, {1, 1, 2}, 2, {0.8f, 0.6f, -0.6f, 0.8f, 0.6f, 0.8f}, {3, 3, 3, 2}};
    struct Case {
        std::string name;
        std::map<std::int64_t, std::vector<float>> documents;
        std::vector<std::int64_t> order;
    };
    const Case cases[] = {
        {"the means of the rows", {}, {3, 1, 2}},
        {"the pages say document 1 is near", {{1, {1, 0}}, {2, {0, 1}}}, {1, 3, 2}},
        {"pages of another width", {{1, {1, 0, 0}}, {2, {0, 1, 0}}}, {3, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VectorIndex index(rows, c.documents);
        const auto scored = index.scores({1, 0}, std::nullopt, 10);
        std::vector<std::int64_t> order;
        for (const auto& [id, similarity] : scored) order.push_back(id);
        EXPECT_EQ(order, c.order);
        for (const auto& [id, similarity] : scored)
            EXPECT_FLOAT_EQ(similarity, id == 1 ? 0.8f : id == 2 ? -0.6f : 0.6f) << id;
    }
}

// The math library, which starts a thread for each core as it loads, comes in with the first
// scores and not with the program. In a program of its own, which has scored nothing yet.
TEST(VectorIndexScores, TheMathLibraryIsLoadedByTheFirstScoresOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto mapped = [] {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find("libopenblas") != std::string::npos) return true;
        return false;
    };
    EXPECT_EXIT(
        {
            const bool before = mapped();
            VectorIndex index(VectorIndex::Matrix{{1, 2}, {1, 1}, 2, {1, 0, 0, 1}, {2, 2}});
            const auto best = index.scores({0, 1}, std::nullopt, 1);
            const bool scored = best.size() == 1 && best[0].first == 2 && best[0].second == 1.0f;
            std::exit((before ? 1 : 0) | (mapped() ? 0 : 2) | (scored ? 0 : 4));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LibrarySearchTest, TheIndexReloadsOnlyWhenTheStoreChangesAndKeepsTheFirstWidth) {
    const std::int64_t a = saved("a.pdf", "Water bill for March.");
    const std::int64_t chunk = value("SELECT id FROM chunks WHERE document_id = ?1", {a});
    VectorIndex index;
    index.refresh(*store);
    EXPECT_EQ(index.rowCount(), 0u);
    EXPECT_EQ(index.dimension(), 0u);
    store->chunks().setVector({1, 2, 3}, chunk);
    index.refresh(*store);
    EXPECT_EQ(index.rowCount(), 1u);
    EXPECT_EQ(index.dimension(), 3u);
    // A chunk without a vector changes the state: the index reloads, and holds the same row.
    const std::int64_t b = saved("b.pdf", "Gas bill.");
    index.refresh(*store);
    EXPECT_EQ(index.rowCount(), 1u);
    // Rows of another width are left out; the first embedded row decides the width.
    store->chunks().setVector({1, 2}, value("SELECT id FROM chunks WHERE document_id = ?1", {b}));
    index.refresh(*store);
    EXPECT_EQ(index.rowCount(), 1u);
    EXPECT_EQ(index.dimension(), 3u);
    store->close();
    EXPECT_THROW(index.refresh(*store), std::exception);
    EXPECT_EQ(index.scores({1, 0, 0}, std::nullopt, 5).size(), 1u);
}

TEST_F(LibrarySearchTest, MissingVectorsAreEmbeddedInBatchesOfSixteenBeforeTheQuery) {
    for (int i = 0; i < 20; ++i) saved("doc" + std::to_string(i) + ".pdf", "Invoice number " + std::to_string(i));
    const std::int64_t chunks = value("SELECT count(*) FROM chunks");
    ASSERT_GE(chunks, 20);
    const auto results = search.search("invoice", std::nullopt, std::nullopt, 0);
    EXPECT_TRUE(results.empty()); // a limit of 0 finds nothing, but the backfill ran
    EXPECT_EQ(embedded(), chunks);
    std::vector<std::size_t> expected;
    for (std::int64_t left = chunks; left > 0; left -= 16) expected.push_back(std::min<std::int64_t>(left, 16));
    expected.insert(expected.end(), {16, 4}); // then the pages of the 20 documents
    expected.push_back(1);                    // the query
    EXPECT_EQ(batches, expected);
    EXPECT_EQ(value("SELECT count(*) FROM document_vectors"), 20);
}

// A library kept from a build that embedded its chunks another way: the next search makes every
// vector again before its query, once, and the index the search had loaded reads the new ones.
TEST_F(LibrarySearchTest, AKeptLibrarysVectorsMadeAnotherWayAreMadeAgainOnce) {
    const std::int64_t water = saved("water.pdf", "City water bill for March, meter reading 1234.");
    const std::int64_t cake = saved("cake.pdf", "Birthday cake from the bakery.");
    search.search("water", std::nullopt, std::nullopt, 5);
    const SQLRows made = rows("SELECT id, vector FROM chunks ORDER BY id");
    const std::int64_t chunks = value("SELECT count(*) FROM chunks");
    ASSERT_EQ(embedded(), chunks);
    // As that build left it: its schema, no record of how the vectors were made, and vectors that
    // the current way would not give (each document's chunks hold the other's first vector).
    const auto firstVector = [&](std::int64_t document) {
        return rows("SELECT vector FROM chunks WHERE document_id = ?1 ORDER BY id LIMIT 1", {document})[0][0];
    };
    const SQLValue waterVector = firstVector(water), cakeVector = firstVector(cake);
    execute("UPDATE chunks SET vector = ?1 WHERE document_id = ?2", {cakeVector, water});
    execute("UPDATE chunks SET vector = ?1 WHERE document_id = ?2", {waterVector, cake});
    execute("DROP TABLE chunk_embedding");
    execute("DROP TABLE document_vectors");
    execute("PRAGMA user_version = 63");
    store = openStore({}, std::nullopt, documentStoreHooks());
    search.store = std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get());
    search.vectors = std::make_shared<VectorIndex>();
    search.vectors->refresh(*store);
    ASSERT_NE(rows("SELECT id, vector FROM chunks ORDER BY id"), made);

    batches.clear();
    const auto results = search.search("water bill", std::string("zzz"), std::nullopt, 5);
    EXPECT_EQ(batches, (std::vector<std::size_t>{static_cast<std::size_t>(chunks), 2, 1}));
    EXPECT_EQ(rows("SELECT id, vector FROM chunks ORDER BY id"), made);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().documentID, water) << "found by meaning alone";
    EXPECT_EQ(value("SELECT version FROM chunk_embedding"), chunkEmbeddingVersion);

    batches.clear();
    search.search("water bill", std::nullopt, std::nullopt, 5);
    EXPECT_EQ(batches, std::vector<std::size_t>{1}) << "made again once";
}

TEST_F(LibrarySearchTest, AFailingEmbedderKeepsWhatWasStoredAndEndsTheSearch) {
    for (int i = 0; i < 20; ++i) saved("doc" + std::to_string(i) + ".pdf", "Invoice " + std::to_string(i));
    failAfter = 1;
    EXPECT_THROW(search.search("invoice", std::nullopt, std::nullopt, 5), std::runtime_error);
    EXPECT_EQ(embedded(), 16);
}

// Pages a failing embedder left without their vector wait for it: the next search makes those
// and no others, and the one after that embeds only its query.
TEST_F(LibrarySearchTest, PagesAFailureLeftWithoutAVectorAreMadeByTheNextSearch) {
    for (int i = 0; i < 20; ++i) saved("doc" + std::to_string(i) + ".pdf", "Invoice " + std::to_string(i));
    const auto chunks = static_cast<std::size_t>(value("SELECT count(*) FROM chunks"));
    failAfter = (chunks + 15) / 16 + 1; // the chunks and the first 16 pages are stored
    EXPECT_THROW(search.search("invoice", std::nullopt, std::nullopt, 5), std::runtime_error);
    ASSERT_EQ(value("SELECT count(*) FROM document_vectors"), 16);
    failAfter.reset();
    batches.clear();
    EXPECT_FALSE(search.search("invoice", std::nullopt, std::nullopt, 5).empty());
    EXPECT_EQ(batches, (std::vector<std::size_t>{4, 1}));
    EXPECT_EQ(value("SELECT count(*) FROM document_vectors WHERE length(vector) > 0"), 20);
    batches.clear();
    search.search("invoice", std::nullopt, std::nullopt, 5);
    EXPECT_EQ(batches, std::vector<std::size_t>{1});
}

TEST_F(LibrarySearchTest, WordsAndMeaningAreFusedOneResultPerDocument) {
    const std::int64_t water = saved("water.pdf", "City water bill for March, meter reading 1234.");
    const std::int64_t gas = saved("gas.pdf", "Gas bill, therms used in March.");
    saved("cake.pdf", "Birthday cake from the bakery.");
    const auto results = search.search("water bill", std::nullopt, std::nullopt, 10);
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[0].documentID, water);
    EXPECT_EQ(results[0].name, "water.pdf");
    EXPECT_FALSE(results[0].score);
    EXPECT_TRUE(results[0].more.empty());
    const std::vector<std::int64_t> ids = documentsOf(results);
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), results.size());
    // The keyword text steers the word side; the document set confines both.
    EXPECT_EQ(search.search("water bill", std::string("therms"), std::set<std::int64_t>{gas}, 10).size(), 1u);
    EXPECT_TRUE(search.search("water bill", std::nullopt, std::set<std::int64_t>{}, 10).empty());
}

// An embedder that knows what words mean: each word it knows counts towards its topic, so that
// "pastries" lies near "croissant" though the two share no letter of a search word.
std::vector<float> topicVector(const std::string& text) {
    static const std::map<std::string, std::size_t> topics{
        {"pastries", 0},     {"breakfast", 0},   {"drink", 0},    {"croissant", 0}, {"cinnamon", 0},
        {"bun", 0},          {"café", 0},        {"brot", 0},     {"gebäck", 0},    {"morgen", 0},
        {"laugenbrezel", 0}, {"milchkaffee", 0}, {"bäckerei", 0}, {"power", 1},     {"lighting", 1},
        {"electricity", 1},  {"kwh", 1},         {"energy", 1},   {"strom", 1},     {"gas", 1},
        {"plumbing", 2},     {"valve", 2},       {"water", 2},    {"tap", 2},       {"pharmacy", 3},
        {"paracetamol", 3},  {"lozenges", 3},    {"remedies", 3}, {"cold", 3},      {"flat", 4},
        {"rent", 4},         {"home", 4},        {"tenant", 4},   {"property", 4},  {"bank", 5},
        {"salary", 5},       {"balance", 5},     {"und", 6},      {"am", 6},        {"für", 6},
        {"das", 6},          {"jahr", 6},        {"vielen", 6},   {"dank", 6},      {"bis", 6},
        {"bald", 6},         {"summe", 6},       {"betrag", 6},   {"abbuchung", 6}, {"stadtwerke", 6},
    };
    std::vector<float> vector(width, 0.0f);
    for (const std::string& word : LibrarySearch::terms(text))
        if (const auto topic = topics.find(word); topic != topics.end()) vector[topic->second] += 1.0f;
    float length = 0;
    for (const float value : vector) length += value * value;
    if (length > 0)
        for (float& value : vector) value /= std::sqrt(length);
    return vector;
}

TEST_F(LibrarySearchTest, AQuestionSharingOneWordWithAnotherDocumentStillFindsItsOwnByMeaning) {
    search.embed = [](const std::vector<std::string>& texts) {
        std::vector<std::vector<float>> vectors;
        for (const std::string& text : texts) vectors.push_back(topicVector(text));
        return vectors;
    };
    const std::map<std::string, std::int64_t> documents{
        {"bakery",
         saved("a.pdf", "Copper Kettle Café\n\nFlat white 3.40\nCinnamon bun 2.95\nCroissant 1.80\nTOTAL 8.15")},
        {"plumber", saved("b.pdf", "Ashdown Plumbing invoice A-7719\n\nReplace hot water valve 68.00\nFix cold tap "
                                   "40.00\nAmount due 108.00")},
        {"energy", saved("c.pdf", "Brightwater Energy\n\nElectricity used 386 kWh 94.57\nStanding charge 16.54\n"
                                  "Amount due 111.11")},
        {"pharmacy", saved("d.pdf", "Meadowbrook Pharmacy\n\nParacetamol 1.89\nThroat lozenges 4.49\nTOTAL 6.38")},
        {"landlord", saved("e.pdf", "Hartwell Property Management\n\nDear tenant, from 1 June the monthly rent for "
                                    "your home at 4 Elm Close will be 1,185.00.")},
        {"bank", saved("f.pdf", "Kingsbridge Bank\n\nSalary 2,980.00\nRent -1,150.00\nBalance carried forward "
                                "3,211.57")},
        {"bäckerei", saved("g.pdf", "Bäckerei Sonnenkorn\n\nLaugenbrezel 1,90\nMilchkaffee 3,30\nSUMME EUR 5,20\n"
                                    "Vielen Dank, bis bald")},
        {"stadtwerke", saved("h.pdf", "Stadtwerke Talheim\n\nStrom und Gas für das Jahr\nAbbuchung am 10.02.2025\n"
                                      "Betrag 122,85")},
    };
    struct Case {
        std::string query;
        std::string first;
    };
    // The first four share no word with their document, and one with another ("hot", "flat",
    // "cold", "und" and "am"); the others find their document by its own words, which the
    // embedder does not know.
    const Case cases[] = {
        {"pastries with a hot drink for breakfast", "bakery"},
        {"power for lighting the flat", "energy"},
        {"remedies against a cold", "pharmacy"},
        {"Brot und Gebäck am Morgen", "bäckerei"},
        {"Meadowbrook", "pharmacy"},
        {"invoice 7719", "plumber"},
        {"Hartwell 1,185.00", "landlord"},
        {"Stadtwerke Betrag", "stadtwerke"},
        {"hot water valve", "plumber"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto results = search.search(c.query, std::nullopt, std::nullopt, 3);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.front().documentID, documents.at(c.first)) << "first: " << results.front().name;
    }
}

TEST_F(LibrarySearchTest, QueriesAndPassagesGetThePrefixesOfTheSessionsOwnEmbedder) {
    saved("water.pdf", "City water bill for March.");
    InferenceClient inference("unused.inference");
    PagesClient pages("unused.pages");
    struct Case {
        TierModels set;
        std::string query, passage;
    };
    // The development set beside the product's: whatever set is in force, each embeds as its own.
    const Case cases[] = {
        {ModelCatalog::smallSet(), "", ""},
        {ModelCatalog::row(MemoryTier::pro), "task: search result | query: ", "title: none | text: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set.embedderPack);
        const auto models = std::make_shared<LibraryModels>(ModelSession::make(inference, c.set), inference, pages);
        LibrarySearch own = LibrarySearch::library(search.store, models);
        own.rerank = {};
        std::vector<std::string> embedded;
        own.embed = [&](const std::vector<std::string>& texts) {
            embedded.insert(embedded.end(), texts.begin(), texts.end());
            return std::vector<std::vector<float>>(texts.size(), std::vector<float>(width, 1.0f));
        };
        store->chunks().clearVectors(1);
        own.search("water", std::nullopt, std::nullopt, 5);
        ASSERT_EQ(embedded.size(), 3u);
        // The card has no title: its chunk's context names nothing, and the passage is its text alone.
        EXPECT_EQ(embedded[0], c.passage + "City water bill for March.");
        EXPECT_EQ(embedded[1], c.passage + "p"); // the document's page
        EXPECT_EQ(embedded[2], c.query + "water");
    }
}

TEST_F(LibrarySearchTest, AnEmbedderWithNoVectorNeverEmptiesTheStoredOnesAndWordsDecide) {
    const std::int64_t water = saved("water.pdf", "City water bill for March.");
    saved("gas.pdf", "Gas bill.");
    search.search("anything", std::nullopt, std::nullopt, 5);
    const std::int64_t before = embedded();
    ASSERT_GT(before, 0);
    emptyReply = true;
    const auto results = search.search("water", std::nullopt, std::nullopt, 5);
    EXPECT_EQ(embedded(), before);
    EXPECT_THAT(documentsOf(results), ElementsAre(water));
}

TEST_F(LibrarySearchTest, ANewEmbedderWidthReembedsTheWholeLibraryThenSearches) {
    saved("water.pdf", "City water bill for March.");
    saved("gas.pdf", "Gas bill.");
    search.search("water", std::nullopt, std::nullopt, 5);
    const std::int64_t chunks = value("SELECT count(*) FROM chunks");
    widthFactor = 2;
    batches.clear();
    const auto results = search.search("water", std::nullopt, std::nullopt, 5);
    EXPECT_FALSE(results.empty());
    EXPECT_EQ(value("SELECT count(*) FROM chunks WHERE length(vector) = ?1", {std::int64_t(4 * width)}), chunks);
    EXPECT_EQ(search.vectors->dimension(), 2 * width);
    EXPECT_EQ(batches.size(), 3u); // the query, then the whole library's chunks and pages again
}

TEST_F(LibrarySearchTest, TheRerankerOrdersScoresAndAShortReplyDropsTheTail) {
    const std::map<std::string, std::pair<std::int64_t, double>> known{
        {"Water", {saved("water.pdf", "Water bill for March."), 0.5}},
        {"Gas", {saved("gas.pdf", "Gas bill for March."), 0.01}},
        {"Cake", {saved("cake.pdf", "Cake bill from the bakery."), 0.9}}};
    auto of = [&](const std::string& passage) {
        for (const auto& [word, entry] : known)
            if (passage.find(word) != std::string::npos) return entry;
        ADD_FAILURE() << passage;
        return std::pair<std::int64_t, double>{0, 0};
    };
    std::vector<std::string> passages;
    search.rerank = [&](const std::string& query, const std::vector<std::string>& texts) {
        EXPECT_EQ(query, "bill");
        passages = texts;
        std::vector<double> scores;
        for (const std::string& text : texts) scores.push_back(of(text).second);
        scores.pop_back();
        return scores;
    };
    const auto results = search.search("bill", std::nullopt, std::nullopt, 10);
    ASSERT_EQ(passages.size(), 3u);
    EXPECT_NE(passages[0].find("\n\n"), std::string::npos); // context, blank line, text
    std::vector<std::pair<double, std::int64_t>> scored{{of(passages[0]).second, of(passages[0]).first},
                                                        {of(passages[1]).second, of(passages[1]).first}};
    std::sort(scored.rbegin(), scored.rend());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].documentID, scored[0].second);
    EXPECT_EQ(results[1].documentID, scored[1].second);
    EXPECT_EQ(results[0].score, scored[0].first);
}

// The search's store steps through a lane that runs them where they are asked for, telling the
// word side (the step asked for off the searching thread) from the rest.
class SearchBesideTest : public LibrarySearchTest {
protected:
    void SetUp() override {
        LibrarySearchTest::SetUp();
        water = saved("water.pdf", "City water bill for March.");
        saved("gas.pdf", "Gas bill for March.");
        search.search("water", std::nullopt, std::nullopt, 5); // every chunk embedded
        const LibrarySearch::Embed embedder = search.embed;
        search.embed = [this, embedder](const std::vector<std::string>& texts) {
            mark(embedding);
            if (embedFails) throw std::runtime_error("embed: the service went away");
            awaited(wordsStarted, seenByEmbed);
            return embedder(texts);
        };
        search.lane = [this](const StoreStep& step) {
            if (std::this_thread::get_id() == searching) return step(*store);
            mark(wordsStarted);
            awaited(embedding, seenByWords);
            if (holdWordsForRerank) awaited(reranking, seenRerankByWords);
            struct Ended {
                SearchBesideTest& test;
                ~Ended() { test.mark(test.wordsEnded); }
            } ended{*this};
            if (wordsFail) throw std::runtime_error("the word index went away");
            step(*store);
        };
    }
    void mark(bool& flag) {
        std::lock_guard lock(mutex);
        flag = true;
        changed.notify_all();
    }
    // Waits a minute at most for the other side, and notes whether it came.
    void awaited(const bool& flag, std::optional<bool>& seen) {
        std::unique_lock lock(mutex);
        seen = changed.wait_for(lock, std::chrono::minutes(1), [&] { return flag; });
    }
    bool ended() {
        std::lock_guard lock(mutex);
        return wordsEnded;
    }

    std::int64_t water = 0;
    const std::thread::id searching = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool embedding = false, wordsStarted = false, wordsEnded = false, reranking = false;
    std::optional<bool> seenByEmbed, seenByWords, seenRerankByWords;
    bool embedFails = false, wordsFail = false, holdWordsForRerank = false;
};

TEST_F(SearchBesideTest, TheWordSideRunsWhileTheQueryIsEmbedded) {
    const auto results = search.search("water bill", std::nullopt, std::nullopt, 5);
    ASSERT_TRUE(seenByWords) << "the word side never ran off the searching thread";
    EXPECT_TRUE(*seenByWords) << "the word side waited a minute and the query's embedding never began";
    EXPECT_EQ(seenByEmbed, true) << "the query's embedding waited a minute for the word side";
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].documentID, water);
}

TEST_F(SearchBesideTest, TheMeaningSidesBestAreRerankedWhileTheWordSideRuns) {
    std::vector<bool> wordsEndedAtCall;
    std::vector<std::string> asked;
    search.rerank = [&](const std::string&, const std::vector<std::string>& passages) {
        wordsEndedAtCall.push_back(ended());
        mark(reranking);
        std::vector<double> scores;
        for (const std::string& passage : passages) {
            asked.push_back(passage);
            scores.push_back(passage.find("water") != std::string::npos ? 0.9 : 0.1);
        }
        return scores;
    };
    holdWordsForRerank = true;
    const auto results = search.search("water bill", std::nullopt, std::nullopt, 5);
    EXPECT_EQ(seenRerankByWords, true) << "the word side waited a minute and no rerank began";
    ASSERT_FALSE(wordsEndedAtCall.empty());
    EXPECT_FALSE(wordsEndedAtCall.front()) << "the first rerank began after the word side ended";
    // Each candidate was asked for once, early or after the fusion.
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].documentID, water);
    EXPECT_EQ(results[0].score, 0.9);
}

TEST_F(SearchBesideTest, AFailureOfEitherSideEndsTheSearchOnceTheWordSideEnded) {
    const struct {
        bool embedFails, wordsFail;
        std::string reported;
    } cases[] = {{false, true, "the word index went away"},
                 {true, true, "embed: the service went away"},
                 {true, false, "embed: the service went away"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported + (c.wordsFail ? ", words failing" : ""));
        embedding = wordsStarted = wordsEnded = false;
        embedFails = c.embedFails;
        wordsFail = c.wordsFail;
        try {
            search.search("water bill", std::nullopt, std::nullopt, 5);
            ADD_FAILURE() << "the search ended without a failure";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.reported);
            EXPECT_TRUE(ended()) << "the search ended while its word side still ran";
        }
        EXPECT_EQ(seenByWords, true);
    }
}

// The word side, run off the searching thread through the lane, waits until the reranker has been
// asked for the passages the search reranks early, so that many are asked before the fusion.
class EarlyRerankTest : public LibrarySearchTest {
protected:
    void SetUp() override {
        LibrarySearchTest::SetUp();
        const std::vector<std::string> words{"water",  "bill",   "march", "rent",  "coffee", "receipt", "tax",
                                             "refund", "policy", "meter", "lease", "market", "electric"};
        // More documents than the 50 candidates, so the fusion decides which are reranked.
        std::uint32_t state = 7;
        for (std::size_t d = 0; d < 70; ++d) {
            std::string text = "Note " + std::to_string(d) + ":";
            for (std::size_t w = 0; w < 6; ++w) {
                state = state * 1664525u + 1013904223u;
                text += " " + words[(state >> 16) % words.size()];
            }
            saved("doc" + std::to_string(d) + ".pdf", text);
        }
        search.search("water", std::nullopt, std::nullopt, 5); // every chunk embedded
        search.lane = [this](const StoreStep& step) {
            if (std::this_thread::get_id() != searching) {
                std::unique_lock lock(mutex);
                if (!changed.wait_for(lock, std::chrono::minutes(1), [&] { return asked.size() >= wanted; }))
                    ADD_FAILURE() << "the word side waited a minute; the reranker was asked for " << asked.size()
                                  << " passages of " << wanted;
            }
            step(*store);
        };
        search.rerank = [this](const std::string&, const std::vector<std::string>& passages) {
            std::lock_guard lock(mutex);
            std::vector<double> scores;
            for (const std::string& passage : passages) {
                asked.push_back(passage);
                scores.push_back(static_cast<double>(std::hash<std::string>{}(passage) % 1000) / 1000.0);
            }
            changed.notify_all();
            return scores;
        };
    }

    const std::thread::id searching = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> asked;
    std::size_t wanted = 0;
};

TEST_F(EarlyRerankTest, TheSplitSearchFindsWhatTheUnsplitFinds) {
    const struct {
        std::string query;
        std::optional<std::string> keywords;
    } queries[] = {{"water bill", std::nullopt},
                   {"what was the march rent", std::nullopt},
                   {"coffee receipt", std::nullopt},
                   {"tax refund policy", std::nullopt},
                   {"electric meter", std::string("market lease")}};
    for (const auto& q : queries) {
        SCOPED_TRACE(q.query);
        search.earlyCandidates = 0;
        asked.clear();
        const auto unsplit = search.search(q.query, q.keywords, std::nullopt, 15);
        ASSERT_FALSE(unsplit.empty());
        ASSERT_TRUE(unsplit[0].score);
        const std::set<std::string> candidates(asked.begin(), asked.end());
        for (const std::size_t early : {1, 5, 16}) {
            SCOPED_TRACE(early);
            search.earlyCandidates = early;
            asked.clear();
            wanted = early;
            EXPECT_EQ(search.search(q.query, q.keywords, std::nullopt, 15), unsplit);
            // Every candidate was asked for, none twice.
            const std::set<std::string> split(asked.begin(), asked.end());
            EXPECT_EQ(split.size(), asked.size());
            EXPECT_TRUE(std::includes(split.begin(), split.end(), candidates.begin(), candidates.end()));
            wanted = 0;
        }
        // The store's own two connections, where how many are reranked early depends on the timing.
        const StoreLane lane = std::exchange(search.lane, StoreLane{});
        EXPECT_EQ(search.search(q.query, q.keywords, std::nullopt, 15), unsplit);
        search.lane = lane;
    }
}

TEST_F(LibrarySearchTest, FewWordMatchesAreWidenedByMeaningWhileTheEmbedderIsLoaded) {
    const std::int64_t water = saved("water.pdf", "City water bill for March.");
    const std::int64_t meter = saved("meter.pdf", "Meter reading of the water supply.");
    auto ids = [](const std::vector<LibraryRow>& rows) {
        std::vector<std::int64_t> found;
        for (const LibraryRow& row : rows) found.push_back(row.id);
        return found;
    };
    const auto plain = ids(store->rows().libraryRows("bill"));
    EXPECT_EQ(ids(matchingRows("bill", *store, std::nullopt, [] { return true; })), plain);
    EXPECT_EQ(ids(matchingRows("bill", *store, search, [] { return false; })), plain);
    const auto widened = ids(matchingRows("bill", *store, search, [] { return true; }));
    EXPECT_EQ(std::vector<std::int64_t>(widened.begin(), widened.begin() + static_cast<std::ptrdiff_t>(plain.size())),
              plain);
    EXPECT_EQ(std::set<std::int64_t>(widened.begin(), widened.end()), (std::set<std::int64_t>{water, meter}));
    EXPECT_EQ(widened.size(), 2u);
    failAfter = 0;
    EXPECT_EQ(ids(matchingRows("bill", *store, search, [] { return true; })), plain);
}

TEST(SearchResultJson, RoundTripsAndLeavesOutAnAbsentScore) {
    const SearchResult scored{4, "Bill ü.pdf", 17, "Totals", "Due 12.50", 0.25, {18, 19}};
    EXPECT_EQ(searchResultFromJson(nlohmann::json::parse(toJson(scored).dump())), scored);
    const SearchResult plain{4, "", 17, "", "", std::nullopt, {}};
    EXPECT_FALSE(toJson(plain).contains("score"));
    EXPECT_EQ(searchResultFromJson(toJson(plain)), plain);
    EXPECT_THROW(searchResultFromJson(nlohmann::json::object()), nlohmann::json::exception);

    std::vector<SearchResult> results;
    for (double score : {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.5, 0.04})
        results.push_back({0, "", 0, "", "", score, {}});
    results.push_back({0, "", 0, "", "", std::nullopt, {}});
    EXPECT_EQ(SearchResult::keepStrong(results).size(), 7u);
}

} // namespace
} // namespace qor::test
