// Library storage figures: queued documents with their custody events on SQLCipher against the
// same statements on an unencrypted file from the same amalgamation; sealing and unsealing a
// 256 MiB document against hashing the file alone and opening its chunks on one core; migrating an
// empty library.

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <base/LowerHex.h>
#include <database/SealedFile.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

namespace {

using namespace qor;
namespace fs = std::filesystem;

constexpr int documentsPerRun = 10000;

// The root can be chosen so that the same benchmark runs on disk or in /dev/shm. Names need to
// differ only within one root, since the process id is part of them.
fs::path scratchFolder(const std::string& name, const fs::path& root = fs::temp_directory_path()) {
    const fs::path folder = root / ("qor-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder / "Files");
    return folder;
}

DatabaseKey benchKey() { return DatabaseKey(32, 7); }

// Gives a distinct, repeatable identity of 64 hex characters, shaped like a real document digest:
// hexOf(7) is the SHA-256 of the one-byte text "7". It is computed inside the timed loops, equally
// for the encrypted and the plain case.
std::string hexOf(int n) {
    unsigned char digest[32];
    const std::string text = std::to_string(n);
    EVP_Digest(text.data(), text.size(), digest, nullptr, EVP_sha256(), nullptr);
    return lowerHex(digest, sizeof digest);
}

// The statements of adding one document and its "document_added" event, in one transaction.
void addOne(const SQLConnection& c, int n) {
    c.execute("BEGIN IMMEDIATE");
    auto outcome = DocumentStore::documentAddition(c, hexOf(n), "Document " + std::to_string(n) + ".pdf", 123456,
                                                   "queued", "bench", {{"folder", "/home/me/Scans"}});
    appendCustodyEvents(outcome.events, c);
    c.execute("COMMIT");
}

// Same pragmas as the library connection, without the key: a plain SQLite file.
SQLConnection openPlain(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SQLConnection c{db};
    c.query("PRAGMA journal_mode = WAL");
    c.query("PRAGMA foreign_keys = ON");
    c.query("PRAGMA busy_timeout = 5000");
    c.execute("BEGIN IMMEDIATE");
    ImportStore::migrate(c, ImportStore::migrationSteps());
    c.execute("COMMIT");
    return c;
}

// Measures the whole path through the store, while BM_AddDocumentsStatements runs the statements
// without it; the gap between the two is what the store adds. Each iteration begins with an empty
// library, since the same 10000 identities are added every time.
void BM_AddDocumentsEncryptedStore(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = scratchFolder("store");
        auto store = std::make_unique<ImportStore>(std::make_shared<LibraryDatabase>(folder / "library.db", benchKey()),
                                                   folder / "Files", SymmetricKey{});
        state.ResumeTiming();
        for (int n = 0; n < documentsPerRun; ++n)
            store->documents().addDocument(hexOf(n), "Document " + std::to_string(n) + ".pdf", 123456, "queued",
                                           "bench", {{"folder", "/home/me/Scans"}});
        // Closing and deleting are kept off the clock. Timing is resumed again at the end because
        // the framework expects a running timer when it decides on the next iteration.
        state.PauseTiming();
        store.reset();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * documentsPerRun);
}

void BM_AddDocumentsStatements(benchmark::State& state) {
    const bool encrypted = state.range(0) == 1;
    // On Linux /dev/shm is held in memory, so a commit there does not wait for a disk.
    const fs::path root = state.range(1) == 0 ? fs::temp_directory_path() : fs::path("/dev/shm");
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = scratchFolder(encrypted ? "cipher" : "plain", root);
        std::shared_ptr<LibraryDatabase> library;
        SQLConnection plain;
        if (encrypted) {
            // No ImportStore is created here, so the tables have to be made by running the
            // migrations directly; openPlain does the same for the plain file.
            library = std::make_shared<LibraryDatabase>(folder / "library.db", benchKey());
            library->transaction(
                [](const SQLConnection& c) { ImportStore::migrate(c, ImportStore::migrationSteps()); });
        } else {
            plain = openPlain(folder / "library.db");
        }
        state.ResumeTiming();
        for (int n = 0; n < documentsPerRun; ++n) {
            // This uses withConnection and not transaction, because addOne issues its own BEGIN
            // and SQLite refuses one inside another. The plain case calls addOne directly on its
            // handle.
            if (encrypted)
                library->withConnection([&](const SQLConnection& c) { addOne(c, n); });
            else
                addOne(plain, n);
        }
        state.PauseTiming();
        // The encrypted connection goes with its shared pointer, while the plain handle was opened
        // by hand and is closed by hand. Both happen before the folder is deleted.
        library.reset();
        if (plain.pointer) sqlite3_close_v2(plain.pointer);
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * documentsPerRun);
    state.SetLabel(std::string(encrypted ? "sqlcipher" : "plain sqlite") +
                   (state.range(1) == 0 ? ", disk" : ", memory"));
}

constexpr std::size_t sealedDocumentSize = 256u << 20;

// Holds one random source file and the place where its sealed form goes. The folder must stay
// declared before the source, since members are initialised in declaration order and the source
// path is built from the folder.
struct SealFixture {
    fs::path folder;
    fs::path source;
    std::string identity;
    SymmetricKey key{};

    explicit SealFixture(const fs::path& root) : folder(scratchFolder("seal", root)), source(folder / "source.pdf") {
        std::vector<char> data(sealedDocumentSize);
        std::mt19937_64 random(1);
        // Fills the buffer eight bytes at a time; 268,435,456 is a multiple of 8, so no tail stays
        // zero. The fixed seed gives the disk and memory fixtures the same bytes and so the same
        // identity.
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
            const std::uint64_t word = random();
            std::memcpy(data.data() + i, &word, 8);
        }
        std::ofstream(source, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        unsigned char digest[32];
        EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_sha256(), nullptr);
        // The identity is the digest of the plain content. It names the sealed file and is also
        // passed to SealedFile for both writing and reading.
        identity = lowerHex(digest, sizeof digest);
    }
    ~SealFixture() { fs::remove_all(folder); }
    fs::path sealed() const { return folder / "Files" / (identity + ".sealed"); }
};

// Argument 0: the disk's temporary folder, where the flush to storage is real; 1: memory (/dev/shm),
// which leaves the digest, the cipher and the copies alone.
SealFixture& sealFixture(std::int64_t where) {
    // Both fixtures are built on the first call, whichever is asked for. Even a run limited to the
    // disk therefore needs 256 MiB free in /dev/shm, and sealing there needs about as much again.
    static SealFixture disk(fs::temp_directory_path());
    static SealFixture memory("/dev/shm");
    return where == 0 ? disk : memory;
}

void BM_Seal256MiB(benchmark::State& state) {
    auto& f = sealFixture(state.range(0));
    for (auto _ : state) {
        // Intake never seals over an existing file: freeing the previous run's copy is not sealing.
        state.PauseTiming();
        // On the first iteration there is nothing to remove, which fs::remove accepts without an
        // error.
        fs::remove(f.sealed());
        state.ResumeTiming();
        SealedFile::write(f.source, f.sealed(), f.identity, f.key);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sealedDocumentSize));
}

void BM_Unseal256MiB(benchmark::State& state) {
    auto& f = sealFixture(state.range(0));
    // Normally the sealing benchmark has left this file behind. When a filter runs this one alone,
    // it is made here, before the timed loop.
    if (!fs::exists(f.sealed())) SealedFile::write(f.source, f.sealed(), f.identity, f.key);
    for (auto _ : state) benchmark::DoNotOptimize(SealedFile::read(f.sealed(), f.identity, f.key));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sealedDocumentSize));
}

// The sealing's floor: the source read in chunks and hashed, as a plain SHA-256 of the file does it.
void BM_DigestFile256MiB(benchmark::State& state) {
    auto& f = sealFixture(state.range(0));
    // Reading in SealedFile's own chunk size keeps the read pattern comparable with the sealing.
    std::vector<unsigned char> chunk(SealedFile::chunkSize);
    for (auto _ : state) {
        std::ifstream in(f.source, std::ios::binary);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        // A short last read sets the stream's fail state but still delivers bytes, so gcount is
        // checked as well; without it the tail would be left out of the digest. The read after
        // that delivers 0 bytes and ends the loop.
        while (in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size())) ||
               in.gcount() > 0)
            EVP_DigestUpdate(context, chunk.data(), static_cast<std::size_t>(in.gcount()));
        unsigned char digest[32];
        EVP_DigestFinal_ex(context, digest, nullptr);
        EVP_MD_CTX_free(context);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sealedDocumentSize));
}

// The unsealing's reference: AES-256-GCM opening the same chunks in memory, on one core.
void BM_OpenChunksOneCore256MiB(benchmark::State& state) {
    std::vector<unsigned char> text(SealedFile::chunkSize, 7);
    std::vector<unsigned char> output(sealedDocumentSize);
    const unsigned char key[32] = {1}, nonce[12] = {2};
    unsigned char tag[16] = {};
    for (auto _ : state) {
        // The same input chunk is decrypted again and again, each time to the next part of the
        // output. The output is filled exactly, without running past its end, only while chunkSize
        // divides 256 MiB evenly.
        for (std::size_t at = 0; at < sealedDocumentSize; at += text.size()) {
            // A new context per chunk puts the key setup and the allocation into the reference
            // each time.
            EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
            int length = 0;
            EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce);
            // GCM writes the decrypted bytes here, before the tag is looked at, so the cipher and
            // authentication work is done in full even though the final check fails.
            EVP_DecryptUpdate(context, output.data() + at, &length, text.data(), static_cast<int>(text.size()));
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, sizeof tag, tag);
            EVP_DecryptFinal_ex(context, output.data() + at + length, &length); // the tag is wrong: no matter
            EVP_CIPHER_CTX_free(context);
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sealedDocumentSize));
}

void BM_MigrateEmptyLibrary(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = scratchFolder("migrate");
        auto library = std::make_shared<LibraryDatabase>(folder / "library.db", benchKey());
        state.ResumeTiming();
        // Only the migration transaction is timed; the database object is constructed before the
        // clock resumes.
        library->transaction([](const SQLConnection& c) { ImportStore::migrate(c, ImportStore::migrationSteps()); });
        state.PauseTiming();
        library.reset();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_AddDocumentsEncryptedStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Arguments: encrypted (1) or plain (0); the disk's temporary folder (0), where every commit waits
// for its flush, or memory (1), which leaves the statements and the page cipher alone.
BENCHMARK(BM_AddDocumentsStatements)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
// Benchmarks run in the order they are registered, so sealing leaves the file that the unsealing
// below reads.
BENCHMARK(BM_Seal256MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DigestFile256MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Unseal256MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Takes no argument for disk or memory, because it touches no files.
BENCHMARK(BM_OpenChunksOneCore256MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_MigrateEmptyLibrary)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
