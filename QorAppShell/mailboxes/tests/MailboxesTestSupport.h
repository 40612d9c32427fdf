/*
 * Gives each test a new encrypted library and a checking model on top of it, while the mail server
 * and the keyring daemon start once for the suite. During a check the model hands fetched batches
 * to a handler here, which writes the last UID back through the lane. The lane and the tests' own
 * reads take the same lock. A test can hold a batch with duringBatch, and TearDown waits for
 * running checks before the model goes.
 */
#pragma once

// The mailbox pages over real parts: dovecot on 127.0.0.1 with its own CA, a private
// gnome-keyring on the test's session bus, and a real library whose store the checking model
// reaches through a lane that lets one step in at a time.

#include "guitesting/TestSupport.h"

#include <imap/IntakeSourcesModel.h>
#include <imap/tests/ImapTestServers.h>
#include <database/LibraryDatabase.h>
#include <database/SQLConnection.h>
#include <store/ImportStore.h>
#include <store/records/MailStore.h>
#include <tests/support/KeyringDaemon.h>
#include <vault/MailPassword.h>

#include "appearance/Announce.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

namespace qor::test {

class MailboxesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The authority comes first because the server is built with it; teardown goes the other
        // way round.
        ca_ = new qor::testing::TestCA;
        server_ = new qor::testing::DovecotServer(*ca_);
        server_->addFolder("Bills");
        daemon_ = new qor::testing::KeyringDaemon;
        daemon_->start();
    }
    static void TearDownTestSuite() {
        daemon_->remove();
        delete daemon_;
        delete server_;
        delete ca_;
    }

    void SetUp() override {
        app();
        std::filesystem::create_directories(folder() / "Files");
        SymmetricKey filesKey{};
        filesKey.fill(7);
        store = std::make_shared<ImportStore>(std::make_shared<LibraryDatabase>(folder() / "library.db", key()),
                                              folder() / "Files", filesKey);
        // The lock is held for the whole step and is not recursive, so a step that entered the
        // lane again or called sources() would deadlock.
        StoreLane lane = [this](const StoreStep& step) {
            std::lock_guard one(laneLock);
            step(*store);
        };
        model = std::make_shared<IntakeSourcesModel>(IntakeSourcesModel::Providers{
            LanedStore(*store, lane),
            [] { return true; },
            [this](IntakeSourcesModel& m, const IntakeIMAPFetched& fetched, const MailSource& source, const auto&) {
                // Runs before anything is recorded and outside the lane, so a test can hold a
                // batch here and still read the store.
                if (duringBatch) duringBatch();
                m.addTaken(source.id, std::ssize(fetched.messages));
                // The whole batch counts as taken without any file being imported; just the sync
                // position reaches the store.
                m.store()([&](ImportStore& s) {
                    s.mail().recordMailSync(source.id, fetched.uidValidity,
                                            fetched.lastUID(std::ssize(fetched.messages), true));
                });
                return fetched.more;
            },
            [](IntakeSourcesModel& m, const MailSource& source, const std::string& error) {
                m.store()([&](ImportStore& s) { s.mail().recordMailError(source.id, error); });
            },
            {}});
    }
    void TearDown() override {
        // Jobs still reading the model end before it goes.
        EXPECT_TRUE(QTest::qWaitFor([this] { return model->checking().empty(); }, 20000));
        // The daemon outlives the test, so passwords left behind would be counted by mailItems in
        // the next one.
        MailPassword::removeAll();
        daemon_->refuseNewItems(false);
    }

    static DatabaseKey key() { return DatabaseKey(32, 9); }
    std::filesystem::path folder() const { return std::filesystem::path(dir.path().toStdString()); }

    // Takes the lane's lock because a check may be writing from its own thread.
    std::vector<MailSource> sources() {
        std::lock_guard one(laneLock);
        return store->mail().mailSources();
    }
    // Adding goes through the model, so the password lands in the keyring as it would from the
    // page. The new row is taken from the back of the list, which relies on sources coming in the
    // order they were added.
    MailSource addStored(const std::string& password, const std::string& mailbox = "INBOX") {
        model->add({"127.0.0.1", server_->tlsPort(), "anna", password, mailbox}, std::string("2024-01-01"));
        return sources().back();
    }

    // How many items of the mail passwords the Secret Service holds.
    static int mailItems() {
        FILE* pipe = ::popen("gdbus call --session --dest org.freedesktop.secrets --object-path "
                             "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.SearchItems "
                             "\"{'service': 'mail-source'}\"",
                             "r");
        std::string out;
        char buffer[512];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
        ::pclose(pipe);
        int count = 0;
        // The reply lists unlocked and then locked items as object paths, and both kinds count.
        // Stepping one character past each match start finds the next path, so a reply with two
        // item paths gives 2.
        for (std::size_t at = 0; (at = out.find("/org/freedesktop/secrets/collection/", at)) != std::string::npos; ++at)
            ++count;
        return count;
    }

    // Every text and blob of every table, read with the raw key straight through SQLCipher.
    std::string everythingStored() const {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2((folder() / "library.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        SQLConnection connection{db};
        // The key has to be set before anything is read from the file. The x'...' form passes the
        // 32 bytes as 64 hex digits, with no passphrase derivation.
        connection.query("PRAGMA key = \"x'" + hexKey() + "'\"");
        std::string all;
        for (const SQLRow& table : connection.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
            for (const SQLRow& row : connection.query("SELECT * FROM \"" + *table[0].textValue() + "\"")) {
                for (const SQLValue& value : row) {
                    // Numbers and nulls add nothing to the result; text gets a line break after
                    // it, blobs are appended as raw bytes.
                    if (const auto text = value.textValue()) all += *text + "\n";
                    if (const auto blob = value.blobValue()) all.append(blob->begin(), blob->end());
                }
            }
        }
        sqlite3_close(db);
        return all;
    }
    static std::string hexKey() {
        std::string hex;
        for (const std::uint8_t byte : key()) {
            static const char* digits = "0123456789abcdef";
            // The high half of the byte goes first: 9 gives 0 and then 9, so "09".
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        return hex;
    }

    // Shared by the suite's tests, whereas the members below are new for each test.
    static inline qor::testing::TestCA* ca_ = nullptr;
    static inline qor::testing::DovecotServer* server_ = nullptr;
    static inline qor::testing::KeyringDaemon* daemon_ = nullptr;

    QTemporaryDir dir;
    std::shared_ptr<ImportStore> store;
    std::shared_ptr<IntakeSourcesModel> model;
    std::mutex laneLock;
    std::function<void()> duringBatch;
};

} // namespace qor::test
