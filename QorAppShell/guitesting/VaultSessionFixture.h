#pragma once

// The vault tests' shared fixture: a session model over a fresh library folder, with a real
// keyring on the test's private bus, and the custody events read back from the database.

#include "guitesting/TestSupport.h"
#include "vaultscreens/VaultSessionModel.h"

#include <vault/ChainHead.h>
#include <tests/support/KeyringDaemon.h>
#include <database/LibraryDatabase.h>
#include <database/SQLConnection.h>
#include <database/SealedFile.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <testing/StorageTestSupport.h>
#include <vault/VaultFile.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

namespace qor::test {

namespace fs = std::filesystem;
using State = VaultSessionModel::State;

inline const QString password = QStringLiteral("Träume sind Schäume 42");
inline const QString newPassword = QStringLiteral("amber lantern meadow elk");

// A session over a fresh library folder, with a real keyring on the test's private bus.
class VaultSessionFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { daemon.start(); }
    static void TearDownTestSuite() { daemon.remove(); }
    void SetUp() override {
        clearSettings();
        root = fs::path(dir.path().toStdString()) / "Quorrel" / "Library";
        session = std::make_unique<VaultSessionModel>(root);
        code = RecoveryCode::generate();
    }
    void TearDown() override {
        lockAndWait(*session);
        session.reset();
        ChainHead::removeAll();
    }

    void settle(VaultSessionModel& model) {
        ASSERT_TRUE(waitFor([&] { return !model.working() && !model.erasing() && !model.backingUp(); }, 60000));
    }
    void setUpLibrary(VaultSessionModel& model) {
        model.setUp(password, code, false);
        settle(model);
        ASSERT_EQ(model.state(), State::unlocked) << model.message().toStdString();
    }
    void lockAndWait(VaultSessionModel& model, const QString& reason = QStringLiteral("command")) {
        bool closed = false;
        model.lock(reason, [&] { closed = true; });
        ASSERT_TRUE(waitFor([&] { return closed; }, 30000));
    }
    // The custody events of the library at root, by type with their payload, oldest first.
    std::vector<std::pair<std::string, std::string>> events(const fs::path& folder) {
        const auto vault = VaultFile::read(folder);
        const SymmetricKey database = VaultFile::databaseKey(vault->open(code));
        LibraryDatabase db(folder / "library.db", DatabaseKey(database.begin(), database.end()));
        return db.withConnection([](const SQLConnection& c) {
            std::vector<std::pair<std::string, std::string>> found;
            for (const auto& row : c.query("SELECT type, payload FROM custody_events ORDER BY sequence"))
                found.emplace_back(row[0].textValue().value_or(""), row[1].textValue().value_or(""));
            return found;
        });
    }
    static bool holds(const std::pair<std::string, std::string>& event, const std::string& type,
                      const std::string& data = {}) {
        return event.first == type && event.second.find(data) != std::string::npos;
    }
    // Documents of 4 MiB sealed with the library's own key: enough that a backup of a few dozen
    // takes a while to write.
    void addDocuments(VaultSessionModel& model, const fs::path& folder, int count, std::uint64_t seed = 0) {
        const SymmetricKey files = VaultFile::filesKey(VaultFile::read(folder)->open(code));
        const fs::path source = fs::path(dir.path().toStdString()) / "source.pdf";
        for (int n = 0; n < count; ++n) {
            const std::string bytes = randomBytes(SealedFile::chunkSize, seed + std::uint64_t(n));
            std::ofstream(source, std::ios::binary) << bytes;
            const std::string stem = sha256Hex(bytes);
            SealedFile::write(source, model.library()->sealedFileURL(stem), stem, files);
            ASSERT_TRUE(model.library()->documents().addDocument(stem, "Beleg " + std::to_string(seed + n) + ".pdf",
                                                                 std::int64_t(bytes.size()), "saved", "test", {}));
        }
    }
    // Turns the event loop without a pause until condition holds, so that a stop lands as soon as
    // the work has reached the point the test waits for.
    static bool spinUntil(const std::function<bool()>& condition, int milliseconds = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents();
        }
        return true;
    }
    // Whether the archive a backup writes in its hidden folder beside destination holds its first
    // block yet.
    static bool archiveBeingWritten(const fs::path& destination) {
        for (const auto& entry : fs::directory_iterator(destination.parent_path())) {
            if (entry.path().filename().string().rfind("." + destination.filename().string() + "-", 0) != 0) continue;
            std::error_code error;
            return fs::file_size(entry.path() / destination.filename(), error) >= (1u << 20) && !error;
        }
        return false;
    }
    std::string vaultText() const {
        std::ifstream in(root / "vault.json");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    inline static testing::KeyringDaemon daemon;
    QTemporaryDir dir;
    fs::path root;
    RecoveryCode code;
    std::unique_ptr<VaultSessionModel> session;
};

} // namespace qor::test
