/*
 * Gives storage tests a throwaway library on disk, repeatable keys to open it with, and helpers
 * that inspect or damage what it holds. The fixture creates the folders before a test, and its
 * open calls then build a database or store over the same paths, so a test can open one library
 * several times. Sealing a document directly uses the same default files key that the store
 * receives, so the two must stay in step. The query and custody helpers go through the database
 * connection, while the byte helpers work on plain files.
 */
#include "testing/StorageTestSupport.h"

#include "base/LowerHex.h"
#include "database/SealedFile.h"
#include "store/documents/DocumentStore.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace qor::test {

void LibraryFolder::SetUp() {
    std::random_device random;
    // The process id and a random number keep tests running at the same time out of each other's
    // folders.
    scratch_ = std::filesystem::temp_directory_path() /
               ("qor-storage-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    folder = scratch_ / "Library";
    std::filesystem::create_directories(folder / "Files");
}

void LibraryFolder::TearDown() {
    // With an error code, a failed removal doesn't throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
}

DatabaseKey databaseKey(std::uint8_t seed) {
    DatabaseKey key(32);
    // The cast wraps modulo 256, so any seed gives a full key: seed 1 yields the bytes 31, 32 and
    // so on up to 62.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return key;
}

SymmetricKey filesKey(std::uint8_t seed) {
    SymmetricKey key;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed * 17 + i);
    return key;
}

std::shared_ptr<LibraryDatabase> LibraryFolder::openDatabase(const DatabaseKey& key) const {
    return std::make_shared<LibraryDatabase>(databasePath(), key);
}

std::unique_ptr<ImportStore> LibraryFolder::openStore(ImportStore::CustodyHeadCallback onHead,
                                                      std::optional<ModelManifest> manifest,
                                                      DocumentHooks hooks) const {
    return std::make_unique<ImportStore>(openDatabase(), folder / "Files", filesKey(), std::move(onHead),
                                         std::move(manifest), std::move(hooks));
}

std::string failureText(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

std::int64_t scalar(LibraryDatabase& database, const std::string& sql, const std::vector<SQLValue>& arguments) {
    return database.withConnection([&](const SQLConnection& c) {
        const SQLRows rows = c.query(sql, arguments);
        // No row and a value that isn't an integer both give -1, so a stored -1 can't be told from
        // them.
        return rows.empty() ? -1 : rows[0][0].intValue().value_or(-1);
    });
}

std::string scalarText(LibraryDatabase& database, const std::string& sql, const std::vector<SQLValue>& arguments) {
    return database.withConnection([&](const SQLConnection& c) {
        const SQLRows rows = c.query(sql, arguments);
        return rows.empty() ? std::string() : rows[0][0].textValue().value_or("");
    });
}

std::int64_t brokenCustodySequence(LibraryDatabase& database) {
    const SQLRows rows = database.withConnection([](const SQLConnection& c) {
        return c.query("SELECT sequence, type, document_id, created_at, payload, hash FROM custody_events "
                       "ORDER BY sequence");
    });
    std::optional<std::vector<std::uint8_t>> previous;
    std::int64_t expected = 1;
    for (const SQLRow& row : rows) {
        const std::int64_t sequence = row[0].intValue().value_or(0);
        const std::string text = custodyHashedText(sequence, *row[1].textValue(), row[2].intValue(),
                                                   *row[3].textValue(), *row[4].textValue());
        // The expected number advances on each row, so a gap counts as a break: with 1, 2, 4
        // stored, the third row expects 3 and 4 is returned. The first row is hashed with no
        // previous hash.
        if (sequence != expected++ || custodyHash(previous, text) != row[5].blobValue()) return sequence;
        previous = row[5].blobValue();
    }
    return 0;
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return lowerHex(digest, length);
}

std::int64_t queueSealed(ImportStore& store, const std::filesystem::path& file, const std::string& name) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string sha = sha256Hex(bytes);
    store.documents().addDocument(sha, name, static_cast<std::int64_t>(bytes.size()), "queued", "test", {});
    // The hash of the unsealed bytes names both the row and the sealed file, which ties them
    // together.
    SealedFile::write(file, store.sealedFileURL(sha), sha, filesKey());
    return scalar(store.database(), "SELECT id FROM documents WHERE sha256 = ?1", {sha});
}

std::string randomBytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        // The last word is cut to fit: size 20 copies 8, 8 and then 4 bytes.
        std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

void flipByte(const std::filesystem::path& file, std::streamoff offset) {
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekg(offset);
    const int byte = bytes.get();
    if (!bytes) throw std::runtime_error("no byte at " + std::to_string(offset) + " in " + file.string());
    // Reading moved the position on by one, so it must go back before the write.
    bytes.seekp(offset);
    bytes.put(static_cast<char>(byte ^ 0xFF));
    // Flushing here makes a failed write throw instead of being lost when the stream closes.
    if (!bytes.flush()) throw std::runtime_error("couldn't change " + file.string());
}

} // namespace qor::test
