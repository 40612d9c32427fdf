// Vault and backup figures: unlocking (Argon2id, then opening the library and checking its
// custody log) and the backup archive of a library of 1,000 documents (about 1 GiB of sealed
// files), written and unpacked, against tar creating (with its own small records and with 1 MiB ones) and
// extracting the same folder on the same disk.

#include <store/custody/CustodyStore.h>
#include <store/documents/DocumentStore.h>
#include <opening/Library.h>
#include <opening/LibraryArchive.h>
#include <base/LowerHex.h>
#include <database/SealedFile.h>
#include <vault/VaultFile.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace {

using namespace qor;
namespace fs = std::filesystem;

constexpr int documentCount = 1000;
constexpr std::size_t documentSize = 1u << 20;
const std::string password = "a password for the benchmark";

// One library shared by all benchmarks here. The archives and unpacked copies go into root beside
// the library folder, never inside it, so no backup or tar run packs an earlier result.
struct BenchLibrary {
    fs::path root = fs::temp_directory_path() / ("qor-bench-vault-" + std::to_string(::getpid()));
    fs::path folder = root / "Library";
    VaultFile vault;
    LibraryKeys keys;
    // Counts the sealed files only, without the database or archive headers. All backup and tar
    // figures use it as their byte count, so their rates compare directly.
    std::int64_t sealedBytes = 0;

    BenchLibrary() {
        fs::remove_all(root);
        // The recovery code is not kept, so afterwards the library is reached through the password
        // or the keys stored here.
        auto [file, rootKey] = VaultFile::create(password, RecoveryCode::generate());
        vault = file;
        const SymmetricKey database = VaultFile::databaseKey(rootKey);
        keys = {{database.begin(), database.end()}, VaultFile::filesKey(rootKey)};
        Library::makePrivateFolder(folder);
        // The folder has to exist before the vault file is written into it, and the library is
        // opened only after that, with the keys derived from the same root key.
        vault.write(folder);
        const Library library = Library::open(folder, keys);
        std::vector<char> data(documentSize);
        std::mt19937_64 random(7);
        const fs::path source = root / "source.pdf";
        for (int n = 0; n < documentCount; ++n) {
            // The generator runs on from one document to the next, so each gets different bytes
            // and its own digest. Equal contents would lead to the same sealed file name.
            for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
                const std::uint64_t word = random();
                std::memcpy(data.data() + i, &word, 8);
            }
            std::ofstream(source, std::ios::binary).write(data.data(), std::streamsize(data.size()));
            unsigned char digest[32];
            EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_sha256(), nullptr);
            const std::string stem = lowerHex(digest, sizeof digest);
            // The sealed file is written before the document is added, so no entry ever refers to
            // a file that is not there yet.
            SealedFile::write(source, library.store->sealedFileURL(stem), stem, keys.files);
            library.store->documents().addDocument(stem, "Document " + std::to_string(n) + ".pdf",
                                                   std::int64_t(documentSize), "saved", "bench", {});
            sealedBytes += std::int64_t(fs::file_size(library.store->sealedFileURL(stem)));
        }
        fs::remove(source);
        // Closed here because each benchmark opens the library again for itself.
        library.store->close();
    }
    ~BenchLibrary() { fs::remove_all(root); }
};

BenchLibrary& benchLibrary() {
    static BenchLibrary library;
    return library;
}

// A non-zero exit status becomes an exception, so a failed tar or sync cannot pass as a fast one.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

void BM_Unlock(benchmark::State& state) {
    // The first call builds the whole library of 1,000 documents; it stands outside the loop so
    // that this is not timed.
    auto& b = benchLibrary();
    for (auto _ : state) {
        // Starts from the password each time, so the key derivation is paid in every iteration.
        // Closing the library is timed as well.
        const SymmetricKey rootKey = b.vault.open(password);
        const SymmetricKey database = VaultFile::databaseKey(rootKey);
        const Library library =
            Library::open(b.folder, {{database.begin(), database.end()}, VaultFile::filesKey(rootKey)});
        benchmark::DoNotOptimize(library.store->custody().verifyCustody(std::nullopt, false));
        library.store->close();
    }
}

void BM_Backup(benchmark::State& state) {
    auto& b = benchLibrary();
    // Opened once before the loop, so the figure is the archive alone. The last archive stays on
    // disk for BM_Restore.
    const Library library = Library::open(b.folder, b.keys);
    const fs::path archive = b.root / "backup.tar";
    for (auto _ : state) LibraryArchive::write(*library.store, b.folder, archive);
    library.store->close();
    state.SetBytesProcessed(state.iterations() * b.sealedBytes);
}

void BM_TarCreate(benchmark::State& state) {
    auto& b = benchLibrary();
    const fs::path archive = b.root / "reference.tar";
    for (auto _ : state)
        run("tar -cf '" + archive.string() + "' -C '" + b.folder.string() + "' . && sync '" + archive.string() + "'");
    state.SetBytesProcessed(state.iterations() * b.sealedBytes);
}

// The same with records of 1 MiB instead of tar's 10 KiB: the copy alone, without many small writes.
void BM_TarCreateLargeRecords(benchmark::State& state) {
    auto& b = benchLibrary();
    const fs::path archive = b.root / "reference-large.tar";
    for (auto _ : state)
        run("tar -b 2048 -cf '" + archive.string() + "' -C '" + b.folder.string() + "' . && sync '" + archive.string() +
            "'");
    state.SetBytesProcessed(state.iterations() * b.sealedBytes);
}

void BM_Restore(benchmark::State& state) {
    auto& b = benchLibrary();
    const fs::path archive = b.root / "backup.tar";
    // Lets this benchmark run alone under a filter; after a full run the archive from BM_Backup is
    // already there.
    if (!fs::exists(archive)) {
        const Library library = Library::open(b.folder, b.keys);
        LibraryArchive::write(*library.store, b.folder, archive);
        library.store->close();
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Removing the previous copy is not timed, and each round unpacks to a path that does not
        // exist yet.
        fs::remove_all(b.root / "restored");
        state.ResumeTiming();
        LibraryArchive::unpack(archive, b.root / "restored");
    }
    state.SetBytesProcessed(state.iterations() * b.sealedBytes);
}

void BM_TarExtract(benchmark::State& state) {
    auto& b = benchLibrary();
    const fs::path archive = b.root / "reference.tar";
    if (!fs::exists(archive)) run("tar -cf '" + archive.string() + "' -C '" + b.folder.string() + "' .");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(b.root / "extracted");
        // tar does not create the folder named by -C, so it has to be made before the command
        // runs.
        fs::create_directories(b.root / "extracted");
        state.ResumeTiming();
        run("tar -xf '" + archive.string() + "' -C '" + (b.root / "extracted").string() + "'");
    }
    state.SetBytesProcessed(state.iterations() * b.sealedBytes);
}

BENCHMARK(BM_Unlock)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Each pair runs back to back on the same files, so the page cache treats both alike.
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_TarCreate)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_TarCreateLargeRecords)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Stays after BM_Backup and BM_TarCreate, whose archives this and the next one unpack.
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_TarExtract)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
