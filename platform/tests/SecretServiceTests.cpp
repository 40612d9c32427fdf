// The Secret Service layer against a real gnome-keyring-daemon on a private session bus.

#include "platform/SecretService.h"

#include <tests/support/KeyringDaemon.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

class SecretServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { daemon.start(); }
    static void TearDownTestSuite() { daemon.remove(); }

    static testing::KeyringDaemon daemon;
};

testing::KeyringDaemon SecretServiceTest::daemon;

TEST_F(SecretServiceTest, KeepsReplacesAndRemovesBytesByServiceAndAccount) {
    const Bytes first{0x00, 0xFF, 'a', 0x00, 0x80};
    const Bytes second{'b'};
    SecretService::store("qor.test", "account one", "Quorrel test item", first);
    SecretService::store("qor.test", "account two", "Quorrel test item", second);
    EXPECT_EQ(SecretService::lookup("qor.test", "account one"), first);
    EXPECT_EQ(SecretService::lookup("qor.test", "Account one"), std::nullopt);
    EXPECT_EQ(SecretService::lookup("qor.other", "account one"), std::nullopt);

    SecretService::store("qor.test", "account one", "Quorrel test item", second);
    EXPECT_EQ(SecretService::lookup("qor.test", "account one"), second);

    EXPECT_TRUE(SecretService::remove("qor.test", "account one"));
    EXPECT_FALSE(SecretService::remove("qor.test", "account one"));
    EXPECT_EQ(SecretService::lookup("qor.test", "account one"), std::nullopt);
    EXPECT_EQ(SecretService::lookup("qor.test", "account two"), second);
    SecretService::remove("qor.test", std::nullopt);
}

TEST_F(SecretServiceTest, RemovingAServiceRemovesEveryAccountOfItAndNothingElse) {
    SecretService::store("qor.many", "1 me@example.org", "Quorrel test item", {'1'});
    SecretService::store("qor.many", "2 me@example.org", "Quorrel test item", {'2'});
    SecretService::store("qor.kept", "1 me@example.org", "Quorrel test item", {'3'});

    EXPECT_TRUE(SecretService::remove("qor.many", std::nullopt));
    EXPECT_EQ(SecretService::lookup("qor.many", "1 me@example.org"), std::nullopt);
    EXPECT_EQ(SecretService::lookup("qor.many", "2 me@example.org"), std::nullopt);
    EXPECT_EQ(SecretService::lookup("qor.kept", "1 me@example.org"), Bytes{'3'});
    SecretService::remove("qor.kept", std::nullopt);
}

TEST_F(SecretServiceTest, TheKeyringFilesHoldNoValueInTheClear) {
    const std::string value = "a value that must not reach a file in the clear";
    SecretService::store("qor.test", "clear", "Quorrel test item", Bytes(value.begin(), value.end()));
    ASSERT_TRUE(std::filesystem::exists(daemon.keyrings()));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(daemon.keyrings())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(contents.find(value), std::string::npos) << entry.path();
    }
    SecretService::remove("qor.test", "clear");
}

TEST_F(SecretServiceTest, WithoutASecretServiceEveryCallSaysSoAndTheNextKeyringIsFound) {
    daemon.stop();
    auto expectUnavailable = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "succeeded without a Secret Service";
        } catch (const SecretServiceError& error) {
            EXPECT_EQ(error.kind, SecretServiceError::Kind::unavailable);
            EXPECT_NE(std::string(error.what()).find("No Secret Service"), std::string::npos) << error.what();
        }
    };
    expectUnavailable([] { SecretService::store("qor.test", "a", "Quorrel test item", {'x'}); });
    expectUnavailable([] { SecretService::lookup("qor.test", "a"); });
    expectUnavailable([] { SecretService::remove("qor.test", std::nullopt); });

    daemon.start();
    SecretService::store("qor.test", "a", "Quorrel test item", {'x'});
    EXPECT_EQ(SecretService::lookup("qor.test", "a"), Bytes{'x'});
    SecretService::remove("qor.test", std::nullopt);
}

// With no default collection the service still answers: a new item is refused as such, not as a
// missing Secret Service, and the items kept are still read and removed.
TEST_F(SecretServiceTest, AKeyringWithoutADefaultCollectionSaysSoOnStore) {
    SecretService::store("qor.test", "kept", "Quorrel test item", {'k'});
    ASSERT_TRUE(daemon.refuseNewItems(true));
    try {
        SecretService::store("qor.test", "new", "Quorrel test item", {'n'});
        ADD_FAILURE() << "stored without a default collection";
    } catch (const SecretServiceError& error) {
        EXPECT_EQ(error.kind, SecretServiceError::Kind::noDefaultCollection) << error.what();
    }
    EXPECT_EQ(SecretService::lookup("qor.test", "kept"), Bytes{'k'});
    EXPECT_TRUE(SecretService::remove("qor.test", "kept"));
    ASSERT_TRUE(daemon.refuseNewItems(false));
    SecretService::store("qor.test", "new", "Quorrel test item", {'n'});
    EXPECT_EQ(SecretService::lookup("qor.test", "new"), Bytes{'n'});
    SecretService::remove("qor.test", std::nullopt);
}

// A locked keyring gives its items no secret and no error; that must not read as a missing item,
// which callers replace.
TEST_F(SecretServiceTest, AnItemOfALockedKeyringIsAFailureNotAMissingItem) {
    SecretService::store("qor.test", "kept", "Quorrel test item", {'k'});
    ASSERT_TRUE(daemon.lockKeyring());
    EXPECT_THROW(SecretService::lookup("qor.test", "kept"), SecretServiceError);
    EXPECT_EQ(SecretService::lookup("qor.test", "never stored"), std::nullopt) << "a missing item stays missing";
    daemon.stop();
    daemon.start();
    EXPECT_EQ(SecretService::lookup("qor.test", "kept"), Bytes{'k'});
    SecretService::remove("qor.test", std::nullopt);
}

} // namespace
} // namespace qor
