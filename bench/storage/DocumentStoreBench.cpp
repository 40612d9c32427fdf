// Document store figures, each against a reference measured in the same run:
// - full-text search in a library of 100,000 chunks of realistic text, through the store, against the
//   same statement with the same values run straight through the sqlite3 C interface on the same open
//   file (median and worst of 100 queries of one word and of three words);
// - intake of 1,000 PDFs of 1 MiB, against sha256sum of the same files plus sealing them.

#include <store/chunks/ChunkStore.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <database/SealedFile.h>
#include <base/SearchTerms.h>

#include <QorPages/SamplePDF.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The document count follows from these two: 100000 / 20 = 5000 documents. Raising it above 10000
// would make the made-up digests in SearchLibrary repeat.
constexpr int chunkCount = 100000;
constexpr int chunksPerDocument = 20;
constexpr int queriesPerKind = 100;

// The process id keeps two runs at the same time out of each other's folder, and whatever an
// earlier process with the same id left there is deleted first. "Files" is created here because
// the stores below are handed that path for their sealed files.
fs::path scratchFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("qor-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder / "Files");
    return folder;
}

// Words of paperwork with a long tail: common words often, merchants and numbers now and then.
const std::vector<std::string>& vocabulary() {
    // The order matters, because callers pick by index: 0 to 51 are the paperwork words, 52 to 66
    // the names, and 67 to 466 the item numbers. A word moved towards the front becomes more
    // frequent in the texts.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w{
            "payment",  "due",      "total",    "invoice",  "account",  "balance",    "statement", "amount",
            "date",     "service",  "charge",   "tax",      "credit",   "card",       "bank",      "period",
            "fee",      "interest", "monthly",  "annual",   "policy",   "insurance",  "premium",   "water",
            "electric", "gas",      "rent",     "lease",    "deposit",  "withdrawal", "transfer",  "refund",
            "receipt",  "order",    "shipping", "subtotal", "discount", "customer",   "reference", "number",
            "thank",    "you",      "please",   "pay",      "by",       "the",        "of",        "and",
            "for",      "your",     "on",       "to"};
        for (const char* m : {"Springfield", "Acme", "Corner Market", "Northwind", "Contoso", "Fabrikam", "Globex",
                              "Initech", "Umbrella", "Stark", "Wayne", "Tyrell", "Cyberdyne", "Hooli", "Vandelay"})
            w.push_back(m);
        for (int i = 0; i < 400; ++i) w.push_back("item" + std::to_string(i));
        return w;
    }();
    return words;
}

// The same generator state gives the same text again, so the library's contents do not change
// between runs of one build. The generator is taken by reference and moves on, which is why
// successive chunks differ.
std::string realisticText(std::mt19937& random, int words) {
    const auto& vocab = vocabulary();
    // Index 0 comes up in 8% of draws and each later index 0.92 times as often as the one before.
    // About 1.3% of draws get past the 52 paperwork words, which makes the long tail.
    std::geometric_distribution<std::size_t> common(0.08);
    std::uniform_int_distribution<int> cents(100, 99999);
    std::string text;
    for (int i = 0; i < words; ++i) {
        // An amount goes in before every ninth word, so a text of 120 words gets 13 of them. The
        // part before the point runs from 1 to 999, and 10 + x % 90 keeps the part after it at two
        // digits.
        if (i % 9 == 8)
            text += std::to_string(cents(random) / 100) + "." + std::to_string(10 + cents(random) % 90) + " ";
        // The geometric draw has no upper bound, so it is clamped to the last entry. Every
        // fourteenth word ends a sentence and a line, which gives 8 line ends in 120 words.
        text += vocab[std::min(common(random), vocab.size() - 1)] + (i % 14 == 13 ? ".\n" : " ");
    }
    return text;
}

// Building this is slow and untimed. The folder is declared first because the constructor puts
// both the database and the sealed files inside it.
struct SearchLibrary {
    fs::path folder = scratchFolder("search");
    std::unique_ptr<ImportStore> store;
    sqlite3* handle = nullptr;

    SearchLibrary() {
        store =
            std::make_unique<ImportStore>(std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 7)),
                                          folder / "Files", SymmetricKey{});
        std::mt19937 random(3);
        for (int d = 0; d < chunkCount / chunksPerDocument; ++d) {
            // A number of one to four digits plus 60 zeros gives 61 to 64 characters, so nothing
            // is cut for the 5000 documents here and their differing lengths keep 1, 10 and 100
            // apart. From 10000 on the cut would bite: 10000 and 1000 would both become a 1
            // followed by 63 zeros.
            const std::string sha = std::to_string(d) + std::string(60, '0');
            store->documents().addDocument(sha.substr(0, 64), "Document " + std::to_string(d) + ".pdf", 1000, "queued",
                                           "bench", {});
            std::vector<Chunk> chunks;
            // The last field, c / 3, runs from 0 to 6: three chunks share each value, except that
            // 6 gets only chunks 18 and 19.
            for (int c = 0; c < chunksPerDocument; ++c)
                chunks.push_back({Chunk::Kind::text,
                                  {"Details"},
                                  "Document: Statement " + std::to_string(d) + "\nSection: Details",
                                  realisticText(random, 120),
                                  c / 3});
            DocumentCard card;
            card.type = DocumentKind::bankStatement;
            // Passing d + 1 relies on a new library numbering its documents from 1 in the order
            // they were added. The vectors are one empty entry per chunk, so the list matches the
            // chunks in length without holding any embedding.
            store->chunks().saveIndex(card, chunks, std::vector<std::vector<float>>(chunks.size()), std::nullopt, d + 1,
                                      1);
        }
        // The pointer is kept beyond the callback so that rawSearch runs on the store's own
        // connection, with the same page cache and settings. It belongs to the store and must not
        // be closed here or used after the store is gone.
        handle = store->database().withConnection([](const SQLConnection& c) { return c.pointer; });
    }
    ~SearchLibrary() {
        // The store is released before its folder is deleted, so that the files are not removed
        // under an open database.
        store.reset();
        fs::remove_all(folder);
    }
};

SearchLibrary& searchLibrary() {
    // Built on the first call and shared by the one-word and three-word runs; the folder goes when
    // the static is destroyed at exit.
    static SearchLibrary library;
    return library;
}

std::size_t rawSearch(sqlite3* db, const std::string& match, std::int64_t limit) {
    sqlite3_stmt* statement = nullptr;
    // bm25 gives better matches lower values, so plain ascending order puts the best first; a hit
    // in the first column weighs twice one in the second. The statement is prepared and finalized
    // on each call, so both costs are part of the direct figure.
    sqlite3_prepare_v2(
        db, "SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH ?1\nORDER BY bm25(chunks_fts, 2.0, 1.0) LIMIT ?2", -1,
        &statement, nullptr);
    sqlite3_bind_text(statement, 1, match.c_str(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, limit);
    std::size_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The time the framework reports covers both sides together. The comparison is in the counters,
// which come from the separate clocks around each query.
void BM_FullTextSearch(benchmark::State& state) {
    auto& library = searchLibrary();
    const int words = static_cast<int>(state.range(0));
    std::mt19937 random(11);
    std::vector<std::vector<std::string>> queries;
    for (int q = 0; q < queriesPerKind; ++q) {
        std::vector<std::string> terms;
        // Index 0 to 79 covers the paperwork words, the names and item0 to item12. The draw is
        // even, unlike the one that wrote the texts, so rare terms are searched as often as common
        // ones.
        for (int w = 0; w < words; ++w) terms.push_back(vocabulary()[random() % 80]);
        queries.push_back(terms);
    }
    std::vector<double> viaStore, direct;
    std::size_t hits = 0;
    for (auto _ : state) {
        for (std::size_t q = 0; q < queries.size(); ++q) {
            const auto& terms = queries[q];
            auto viaStoreOnce = [&] {
                const auto start = Clock::now();
                hits += library.store->chunks().searchChunks(terms, 2000).size();
                viaStore.push_back(microseconds(Clock::now() - start));
            };
            auto directOnce = [&] {
                const auto start = Clock::now();
                // Building the match expression with ftsQuery is inside the timed span, so the
                // direct side pays for it too.
                hits += rawSearch(library.handle, ftsQuery(terms), 2000);
                direct.push_back(microseconds(Clock::now() - start));
            };
            // Each side goes first on every other query, so that neither always finds the pages
            // the other just read.
            if (q % 2 == 0) {
                viaStoreOnce();
                directOnce();
            } else {
                directOnce();
                viaStoreOnce();
            }
        }
    }
    // The vector is taken by value, so sorting leaves the caller's samples in order. With 100
    // samples it returns v[50], the upper of the two middle values; an empty list would be out of
    // range.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["store_median_us"] = median(viaStore);
    state.counters["store_worst_us"] = *std::max_element(viaStore.begin(), viaStore.end());
    state.counters["direct_median_us"] = median(direct);
    state.counters["direct_worst_us"] = *std::max_element(direct.begin(), direct.end());
    state.counters["median_ratio"] = median(viaStore) / median(direct);
    // Both sides add to hits, hence the 2: if each found 40 rows for all 100 queries, 8000 / (2 *
    // 100) gives 40.
    state.counters["hits_per_query"] = static_cast<double>(hits) / (2.0 * static_cast<double>(viaStore.size()));
    state.SetLabel(std::to_string(words) + (words == 1 ? " word" : " words") + ", " + std::to_string(chunkCount) +
                   " chunks");
}

constexpr int intakeFiles = 1000;
constexpr std::size_t intakeFileBytes = 1u << 20;

// 1,000 distinct PDFs of exactly 1 MiB: one real scanned page, each copy padded with its own comment.
// They are written once and removed when the run ends.
struct IntakeFiles {
    fs::path inbox = write();
    // The inbox is a subfolder of the scratch folder, so the parent is removed to take base.pdf
    // along.
    ~IntakeFiles() { fs::remove_all(inbox.parent_path()); }

    static fs::path write() {
        const fs::path folder = scratchFolder("intake-files") / "Inbox";
        fs::create_directories(folder);
        // The template stays outside the inbox, otherwise intake would find 1001 files and the
        // count check would fail.
        const fs::path base = folder.parent_path() / "base.pdf";
        SamplePDF::writeScan({"Springfield Water Department", "Account 4411-02", "Amount due 88.00"}, base, 300,
                             SamplePDF::ScanText::visible);
        std::ifstream in(base, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // At most 1,048,576 - 4,096 = 1,044,480 bytes of the scan are kept, which leaves room for
        // the comment lines that follow; a smaller scan is not enlarged here.
        bytes.resize(std::min(bytes.size(), intakeFileBytes - 4096));
        std::mt19937 random(5);
        for (int n = 0; n < intakeFiles; ++n) {
            // The copy number makes each file's digest its own, so no file is a duplicate of
            // another. The filler is letters only, because a line break would end the PDF comment;
            // the closing line break is the last of the 1,048,576 bytes.
            std::string file = bytes + "\n%copy " + std::to_string(n) + "\n%";
            while (file.size() < intakeFileBytes - 1) file.push_back(static_cast<char>('a' + random() % 26));
            file.push_back('\n');
            std::ofstream(folder / ("scan-" + std::to_string(n) + ".pdf"), std::ios::binary) << file;
        }
        return folder;
    }
};

const fs::path& intakeFolder() {
    static const IntakeFiles files;
    return files.inbox;
}

void BM_Intake(benchmark::State& state) {
    const fs::path inbox = intakeFolder();
    double intakeSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        // Each round starts with an empty library, so no file is already known from the round
        // before.
        const fs::path library = scratchFolder("intake-library");
        ImportStore store(std::make_shared<LibraryDatabase>(library / "library.db", DatabaseKey(32, 7)),
                          library / "Files", SymmetricKey{});
        auto start = Clock::now();
        const IntakeSummary summary = ImportIntake::intake({inbox}, store, "bench");
        intakeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        // A file that was refused or taken for a duplicate costs less work, so a short count fails
        // the run instead of showing a better rate.
        if (summary.queued != intakeFiles) state.SkipWithError("not every file was taken");

        // The reference: hashing the files as sha256sum does, then sealing each under its known digest.
        const fs::path sealed = scratchFolder("intake-sealed");
        // The digests are collected before the clock starts, so the reference pays for hashing
        // once, in sha256sum, and not a second time here.
        std::vector<std::pair<fs::path, std::string>> digests;
        for (const auto& entry : fs::directory_iterator(inbox))
            digests.emplace_back(entry.path(), ImportIntake::sha256(entry.path()).first);
        start = Clock::now();
        if (std::system(("sha256sum " + (inbox / "*.pdf").string() + " > /dev/null").c_str()) != 0)
            state.SkipWithError("sha256sum failed");
        for (const auto& [file, digest] : digests)
            SealedFile::write(file, sealed / "Files" / (digest + ".sealed"), digest, SymmetricKey{});
        referenceSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        fs::remove_all(library);
        fs::remove_all(sealed);
    }
    const double runs = static_cast<double>(state.iterations());
    // With 3 rounds that took 6 seconds in total, this gives 1000 * 3 / 6 = 500 files per second.
    // In time_ratio, a value above 1 means intake took longer than the reference.
    state.counters["intake_files_per_s"] = intakeFiles * runs / intakeSeconds;
    state.counters["reference_files_per_s"] = intakeFiles * runs / referenceSeconds;
    state.counters["time_ratio"] = intakeSeconds / referenceSeconds;
    state.SetLabel("1,000 PDFs of 1 MiB; reference: sha256sum of the files, then sealing each");
}

// One iteration is enough, since the 100 queries are repeated inside it; further iterations would
// run the same queries again on pages already read.
BENCHMARK(BM_FullTextSearch)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Intake)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
