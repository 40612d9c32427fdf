// This computer's records in the Secret Service, against a real gnome-keyring-daemon.

#include "vault/BiometricKey.h"
#include "vault/ChainHead.h"
#include "vault/MailPassword.h"
#include "vault/VaultError.h"
#include "vault/VaultKey.h"

#include <services/JsonCoding.h>
#include <tests/support/KeyringDaemon.h>
#include <platform/SecretService.h>
#include <platform/SystemLog.h>

#include <gtest/gtest.h>
#include <openssl/hmac.h>

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const alteredText = "This computer's record of the library's last change can't be read or was altered.";
const std::string vaultID = "0B6F3A52-8C1D-4E7F-9A2B-3C4D5E6F7A8B";

// One keyring daemon serves the whole suite, so what a test stores outlives that test. Each test
// therefore starts from the records the previous TearDown cleared, and a test that stops the
// daemon or makes it refuse items has to undo that itself.
class KeyringRecordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { daemon.start(); }
    static void TearDownTestSuite() { daemon.remove(); }
    void TearDown() override {
        ChainHead::removeAll();
        MailPassword::removeAll();
    }

    // A key of 32 equal bytes: key(1) and key(2) stand for two different custody keys, and the
    // same argument gives the same key again.
    static SymmetricKey key(std::uint8_t fill) {
        SymmetricKey key;
        key.fill(fill);
        return key;
    }
    static Bytes hash(std::uint8_t fill) { return Bytes(32, fill); }

    // Runs operation expecting a VaultError::failed and returns its text.
    static std::string failureOf(const std::function<void()>& operation) {
        // VaultKey and MailPassword throw VaultKeyError, which doesn't derive from VaultError, so
        // it has its own catch and its kind isn't checked. An exception of another type passes
        // through and fails the test.
        try {
            operation();
        } catch (const VaultError& error) {
            EXPECT_EQ(error.kind, VaultError::Kind::failed);
            return error.what();
        } catch (const VaultKeyError& error) {
            return error.what();
        }
        // ADD_FAILURE doesn't end the test, so the empty text goes back to the caller and its
        // comparison fails too.
        ADD_FAILURE() << "did not fail";
        return "";
    }

    // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object.
    static testing::KeyringDaemon daemon;
};

testing::KeyringDaemon KeyringRecordTest::daemon;

TEST_F(KeyringRecordTest, ChainHeadIsAddedReplacedAndFoundPerVault) {
    EXPECT_EQ(ChainHead::load(vaultID, key(1)), std::nullopt);
    ChainHead::store(5, hash(5), vaultID, key(1));
    EXPECT_EQ(ChainHead::load(vaultID, key(1)), (std::pair<std::int64_t, Bytes>{5, hash(5)}));
    // Storing again under the same vault id replaces the record: the next load gives event 9, not
    // 5.
    ChainHead::store(9, hash(9), vaultID, key(1));
    EXPECT_EQ(ChainHead::load(vaultID, key(1)), (std::pair<std::int64_t, Bytes>{9, hash(9)}));
    // This id differs from vaultID in its last character alone (A against B), so a record is found
    // by its exact vault id.
    EXPECT_EQ(ChainHead::load("0B6F3A52-8C1D-4E7F-9A2B-3C4D5E6F7A8C", key(1)), std::nullopt);

    ChainHead::remove(vaultID);
    EXPECT_EQ(ChainHead::load(vaultID, key(1)), std::nullopt);
}

TEST_F(KeyringRecordTest, ChainHeadMacCoversTheDigitsTheBarAndTheRawHash) {
    const Bytes raw = hash(0xAB);
    // For event 12 the authenticated bytes are the digits "12", a bar and the 32 raw hash bytes,
    // 35 in all. The hash goes in raw, although the stored JSON carries it as base64.
    Bytes data(3 + raw.size());
    data[0] = '1';
    data[1] = '2';
    data[2] = '|';
    std::copy(raw.begin(), raw.end(), data.begin() + 3);
    unsigned char expected[32];
    unsigned int size = 0;
    const SymmetricKey custody = key(3);
    // The expected MAC is computed with OpenSSL directly, so a change to the layout or the hash
    // function inside ChainHead::mac shows here. Records already in a keyring would no longer
    // verify after such a change.
    HMAC(EVP_sha256(), custody.data(), 32, data.data(), data.size(), expected, &size);
    EXPECT_EQ(ChainHead::mac(12, raw, custody), Bytes(expected, expected + size));

    ChainHead::store(12, raw, vaultID, custody);
    // Reading the item past ChainHead pins its stored form: a JSON object with the sequence as a
    // number and the hash and MAC as base64.
    const auto stored = SecretService::lookup(ChainHead::service, vaultID);
    ASSERT_TRUE(stored);
    const Json json = Json::parse(stored->begin(), stored->end());
    EXPECT_EQ(json["sequence"], 12);
    EXPECT_EQ(json["hash"], base64Encode(raw));
    EXPECT_EQ(json["mac"], base64Encode(Bytes(expected, expected + size)));
}

TEST_F(KeyringRecordTest, AlteredRecordsAndAnotherKeyAreRefused) {
    ChainHead::store(7, hash(7), vaultID, key(1));
    const auto stored = SecretService::lookup(ChainHead::service, vaultID);
    ASSERT_TRUE(stored);
    const Json good = Json::parse(stored->begin(), stored->end());
    // Each edit starts again from the good record and changes one field, leaving the others,
    // including the MAC, as they were stored for event 7.
    auto edited = [&](const char* field, Json value) {
        Json json = good;
        json[field] = std::move(value);
        return json.dump();
    };
    // The first three records parse, but their MAC no longer fits: over event 8, over another
    // hash, or itself replaced by zeros. The others fail on shape: a sequence given as text,
    // missing fields, no JSON and an empty item. All end in the same text, and an empty item
    // counts as altered, not as absent.
    for (const std::string& text :
         {edited("sequence", 8), edited("hash", base64Encode(hash(8))), edited("mac", base64Encode(hash(0))),
          edited("sequence", "7"), std::string("{\"sequence\":7}"), std::string("not json"), std::string()}) {
        SecretService::store(ChainHead::service, vaultID, "edited", Bytes(text.begin(), text.end()));
        EXPECT_EQ(failureOf([] { ChainHead::load(vaultID, key(1)); }), alteredText) << text;
    }
    // The untouched record is put back first, so the failure that follows can come only from the
    // other key.
    ChainHead::store(7, hash(7), vaultID, key(1));
    EXPECT_EQ(failureOf([] { ChainHead::load(vaultID, key(2)); }), alteredText);
}

TEST_F(KeyringRecordTest, RemovingAllRecordsLeavesMailPasswordsAlone) {
    ChainHead::store(1, hash(1), vaultID, key(1));
    ChainHead::store(2, hash(2), "11111111-2222-4333-8444-555555555555", key(1));
    MailPassword::store("mail secret", 4, "me", "imap.example.org");
    // Removal covers the records of both vaults, not just the last one stored, and stops at
    // ChainHead's own service.
    ChainHead::removeAll();
    EXPECT_EQ(ChainHead::load(vaultID, key(1)), std::nullopt);
    EXPECT_EQ(ChainHead::load("11111111-2222-4333-8444-555555555555", key(1)), std::nullopt);
    EXPECT_EQ(MailPassword::read(4, "me", "imap.example.org"), "mail secret");
}

TEST_F(KeyringRecordTest, MailPasswordsFollowHostCaseNotUserCaseAndReplaceTheOlderForm) {
    EXPECT_EQ(MailPassword::account(4, "Me.Name", "IMAP.Example.ORG"), "4 Me.Name@imap.example.org");
    MailPassword::store("p\xC3\xA4sswort", 4, "Me.Name", "IMAP.Example.ORG");
    EXPECT_EQ(MailPassword::read(4, "Me.Name", "imap.example.org"), "p\xC3\xA4sswort");
    // "me.name" makes a different account, so nothing is found, and the text tells the person to
    // enter the password again.
    EXPECT_EQ(failureOf([] { MailPassword::read(4, "me.name", "imap.example.org"); }),
              "This mailbox's password isn't saved on this computer. Choose Edit and enter it again.");

    // The older form has the bare number as its account. Both storing and removing a password
    // delete it, so the item is planted twice, once before each.
    SecretService::store(MailPassword::service, "4", "older form", {'o', 'l', 'd'});
    MailPassword::store("new", 4, "Me.Name", "imap.example.org");
    EXPECT_EQ(SecretService::lookup(MailPassword::service, "4"), std::nullopt);
    SecretService::store(MailPassword::service, "4", "older form", {'o', 'l', 'd'});
    MailPassword::remove(4, "Me.Name", "imap.example.org");
    EXPECT_EQ(SecretService::lookup(MailPassword::service, "4"), std::nullopt);
    EXPECT_EQ(SecretService::lookup(MailPassword::service, "4 Me.Name@imap.example.org"), std::nullopt);
}

// A refused replacement leaves the stored secret, and the older form, alone.
TEST_F(KeyringRecordTest, AMailPasswordTheKeyringRefusesLeavesTheStoredOne) {
    MailPassword::store("rotated-refresh-1", 6, "me", "outlook.example");
    SecretService::store(MailPassword::service, "6", "older form", {'o', 'l', 'd'});
    // If the daemon didn't take the switch, the store below would succeed and the rest would prove
    // nothing, hence ASSERT.
    ASSERT_TRUE(daemon.refuseNewItems(true));
    EXPECT_EQ(failureOf([] { MailPassword::store("rotated-refresh-2", 6, "me", "outlook.example"); }),
              "The desktop keyring has no default keyring to keep the password in. Make one of its keyrings the "
              "default in your desktop's password manager, then try again.");
    EXPECT_EQ(MailPassword::read(6, "me", "outlook.example"), "rotated-refresh-1");
    // The older item may go only after the new one is stored. Deleted first, it would be lost
    // whenever the keyring refuses the replacement.
    EXPECT_EQ(SecretService::lookup(MailPassword::service, "6"), (Bytes{'o', 'l', 'd'}));
    // The daemon is shared, so it has to accept items again for the rest of the suite.
    ASSERT_TRUE(daemon.refuseNewItems(false));
    MailPassword::store("rotated-refresh-2", 6, "me", "outlook.example");
    EXPECT_EQ(MailPassword::read(6, "me", "outlook.example"), "rotated-refresh-2");
}

TEST_F(KeyringRecordTest, AStoredPasswordThatIsNotUTF8ReadsWithReplacementCharacters) {
    SecretService::store(MailPassword::service, "5 me@host", "bad", {'a', 0xFF, 'b'});
    // The byte 0xFF never occurs in UTF-8 and reads as U+FFFD, the bytes EF BF BD. The literal is
    // split because "\xBDb" would be taken as one hex escape.
    EXPECT_EQ(MailPassword::read(5, "me", "host"), "a\xEF\xBF\xBD"
                                                   "b");
}

TEST_F(KeyringRecordTest, TheOlderLibraryKeyIsNeverFoundAndNoRootKeyIsKept) {
    // With the keyring running but no such item in it, load gives the text for a missing key, not
    // the one for a keyring error.
    EXPECT_EQ(failureOf([] { VaultKey::load(); }),
              "The library's key is missing from the keyring, so the library can't be opened. Nothing was changed.");
    EXPECT_FALSE(BiometricKey::isAvailable());
    try {
        BiometricKey::store(key(9), vaultID);
        ADD_FAILURE() << "kept a root key";
    } catch (const BiometricKey::Failure& failure) {
        EXPECT_EQ(failure.description(), "A fingerprint can't protect a key on this computer.");
    }
    EXPECT_FALSE(BiometricKey::isStored(vaultID));
    // Looks in the keyring itself, so a root key left behind by the refused store would be found
    // even if isStored denied it.
    EXPECT_EQ(SecretService::lookup("vault.touch-id", vaultID), std::nullopt);
    EXPECT_THROW(BiometricKey::read(vaultID, "unlock your library"), BiometricKey::Failure);
}

TEST_F(KeyringRecordTest, WithoutASecretServiceFailuresSaySoAndAFailedHeadRecordIsLoggedAndReported) {
    std::vector<std::string> log;
    auto previous = SystemLog::setRecorder([&](SystemLog::Level, const std::string& category,
                                               const std::string& entry) { log.push_back(category + ": " + entry); });
    daemon.stop();

    const std::string loadFailure = failureOf([] { ChainHead::load(vaultID, key(1)); });
    // Only the start of the text is compared (rfind at position 0 finds nothing but a prefix), as
    // the rest describes the connection failure.
    EXPECT_EQ(
        loadFailure.rfind("This computer's record of the library's last change can't be read: No Secret Service", 0),
        0u)
        << loadFailure;
    // A keyring that can't be reached must not read as tampering, so the two cases keep different
    // texts.
    EXPECT_NE(loadFailure, alteredText);

    const std::string storeFailure = failureOf([] { ChainHead::store(3, hash(3), vaultID, key(1)); });
    EXPECT_EQ(
        storeFailure.rfind("This computer's record of the library's last change can't be saved: No Secret Service", 0),
        0u)
        << storeFailure;
    // One entry after both calls: the failed load only throws, while the failed store logs the
    // event number and throws as well.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("vault: the record of the library's last change (event 3) was not saved"), std::string::npos)
        << log[0];

    // Storing without a keyring gives advice on starting one, whereas reading below passes on the
    // keyring's own error.
    EXPECT_EQ(failureOf([] { MailPassword::store("x", 1, "me", "host"); }),
              "No desktop keyring is running to keep the password. Start your desktop's keyring, or sign in to a "
              "desktop session that has one, then try again.");
    EXPECT_EQ(failureOf([] {
                  MailPassword::read(1, "me", "host");
              }).rfind("Keyring error reading the mail password: No Secret Service", 0),
              0u);
    EXPECT_EQ(failureOf([] { VaultKey::load(); }).rfind("Keyring error reading the library key: No Secret Service", 0),
              0u);
    // The removals must return quietly without a keyring; an exception from any of the three would
    // fail the test.
    MailPassword::remove(1, "me", "host");
    MailPassword::removeAll();
    ChainHead::remove(vaultID);

    SystemLog::setRecorder(std::move(previous));
    // Later tests in the suite need the daemon, so it runs again before this one ends.
    daemon.start();
}

} // namespace
} // namespace qor
