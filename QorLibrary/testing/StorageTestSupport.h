#pragma once

#include "store/ImportStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qor::test {

DatabaseKey databaseKey(std::uint8_t seed = 1);
SymmetricKey filesKey(std::uint8_t seed = 2);

// A fresh library folder under the system's temporary folder, removed afterwards. It lies in a
// folder of the test's own, which also takes what a library keeps beside itself (its staging
// folder), apart from every other test's.
class LibraryFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path databasePath() const { return folder / "library.db"; }
    std::shared_ptr<LibraryDatabase> openDatabase(const DatabaseKey& key = databaseKey()) const;
    std::unique_ptr<ImportStore> openStore(ImportStore::CustodyHeadCallback onHead = {},
                                           std::optional<ModelManifest> manifest = {}, DocumentHooks hooks = {}) const;

    std::filesystem::path folder;

private:
    std::filesystem::path scratch_;
};

// Runs a statement expected to fail and returns its message ("" when it did not fail).
std::string failureText(const std::function<void()>& operation);

std::int64_t scalar(LibraryDatabase& database, const std::string& sql, const std::vector<SQLValue>& arguments = {});
// The first column of the first row as text; "" for none or NULL.
std::string scalarText(LibraryDatabase& database, const std::string& sql, const std::vector<SQLValue>& arguments = {});

// Recomputes every hash of the log; the first broken sequence, or 0 when the chain holds.
std::int64_t brokenCustodySequence(LibraryDatabase& database);

std::string sha256Hex(const std::string& bytes);

// The file sealed into the library and queued as an import leaves it, under the name; its id.
std::int64_t queueSealed(ImportStore& store, const std::filesystem::path& file, const std::string& name);

// Bytes that don't compress, the same for the same seed: documents whose archive takes a while to write.
std::string randomBytes(std::size_t size, std::uint64_t seed);

// Changes the byte at offset of a file in place: flipped, so that it differs whatever the byte was
// (a sealed file's bytes are new with each nonce, and a written constant may be the byte already).
void flipByte(const std::filesystem::path& file, std::streamoff offset);

} // namespace qor::test
