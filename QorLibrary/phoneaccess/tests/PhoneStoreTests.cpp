// The phone store in a real gnome-keyring-daemon, the gate it loads, and the root key sealed for a
// phone.

#include "phoneaccess/PhoneAccess.h"
#include "phoneaccess/PhoneGate.h"
#include "phoneaccess/PhoneLibrary.h"
#include "phoneaccess/PhoneStore.h"

#include "QorLink/sealing/CryptoError.h"

#include <platform/SecretService.h>
#include <tests/support/KeyringDaemon.h>

#include <gtest/gtest.h>

#include <regex>

namespace qor {
namespace {

using namespace std::chrono_literals;

// Runs the store against one keyring daemon shared by the whole suite, with the record erased
// before each test, so a test finds only what it put there. The helpers build stores with made-up
// pins and reach the raw record beneath PhoneStore, so a test can check the stored JSON or plant a
// malformed one. Some tests stop or lock the daemon to tell a record that cannot be reached from
// one that is absent; each of them starts it again for the next test. The gate and the wrapping of
// the root key are tried in memory, without a save.
std::string pinOf(char fill) { return std::string(64, fill); }

// Starts from fresh(), which makes new keys on each call, so two stores from here differ in more
// than their phones.
PhoneStore storeWith(std::vector<PairedPhone> phones) {
    PhoneStore store = PhoneStore::fresh();
    store.phones = std::move(phones);
    return store;
}

// A missing record and an empty one both come back as an empty string.
std::string rawRecord() {
    const auto data = SecretService::lookup(PhoneStore::service, PhoneStore::account);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// Writes the text unchecked under the service and account that load() reads, which is how
// malformed records get into the keyring.
void putRecord(const std::string& json) {
    SecretService::store(PhoneStore::service, PhoneStore::account, "test", Bytes(json.begin(), json.end()));
}

// A library that stays locked: the store tests need none.
struct NoLibrary : PhoneLibrary {
    std::shared_ptr<ImportStore> store() override { return nullptr; }
    std::filesystem::path folder() override { return {}; }
    std::optional<SymmetricKey> rootKey() override { return std::nullopt; }
    // The one override that throws; the others return empty values or do nothing.
    void unlockFromPhone(const SymmetricKey&, const std::string&) override { throw std::runtime_error("locked"); }
    void startReading() override {}
    std::optional<Asker> asker() override { return std::nullopt; }
    void answerWritten(bool) override {}
};

class PhoneStoreTest : public ::testing::Test {
protected:
    // The daemon is static and starts once, so a test that stops it must start it again: the next
    // SetUp already needs it to erase the record.
    static void SetUpTestSuite() { daemon.start(); }
    static void TearDownTestSuite() { daemon.remove(); }
    // Erasing before the test rather than after it also removes what a failed test left behind.
    void SetUp() override { PhoneStore::erase(); }

    static testing::KeyringDaemon daemon;
};

testing::KeyringDaemon PhoneStoreTest::daemon;

TEST_F(PhoneStoreTest, TheRecordIsTheJsonOfTheStoreWithDatesSince2001) {
    // An absent record is an empty result, not an exception; the tests without a reachable keyring
    // rely on that difference.
    EXPECT_EQ(PhoneStore::load(), std::nullopt);
    // The name holds a dash and accented letters, so the round trip covers text outside ASCII. The
    // three empty fields are the optional ones that the second phone fills in.
    PairedPhone bare{pinOf('a'), "Ana's phone \u2013 \u00E9t\u00E9", phoneTime(1.5), {}, {}, {}, Bytes(60, 7)};
    PairedPhone used = bare;
    used.pin = pinOf('b');
    // The fractional times here, 1.5 and 100.25, are exact in binary, so the doubles can be
    // compared for equality after the round trip.
    used.lastSeen = phoneTime(100.25);
    used.lastRoute = "away";
    used.lastOpened = phoneTime(200);
    PhoneStore store = storeWith({bare, used});
    store.save();

    const Json json = Json::parse(rawRecord());
    EXPECT_EQ(json["bonjourName"], store.bonjourName);
    // An unset optional is left out of the JSON, not written as null; the loop below checks the
    // same for a phone's fields.
    EXPECT_FALSE(json.contains("removed"));
    EXPECT_EQ(json["phones"][0]["pairedAt"].get<double>(), 1.5);
    for (const char* key : {"lastSeen", "lastRoute", "lastOpened"})
        EXPECT_FALSE(json["phones"][0].contains(key)) << key;
    EXPECT_EQ(json["phones"][1]["lastSeen"].get<double>(), 100.25);
    EXPECT_EQ(base64Decode(json["phones"][1]["wrappedRootKey"].get<std::string>()), Bytes(60, 7));
    EXPECT_EQ(PhoneStore::load(), store);

    // The clock of the record starts at 2001-01-01 00:00:00 UTC.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(phoneTime(0)), 978'307'200);
}

TEST_F(PhoneStoreTest, ARecordNotInItsExactFormReadsAsNone) {
    // Each case changes one thing in a copy of this record, so a failure points at that one
    // change.
    const Json good =
        Json::parse(PhoneStore::encode(storeWith({PairedPhone{pinOf('a'), "A", phoneTime(1), {}, {}, {}, Bytes(60)}})));
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
    };
    const Case cases[] = {
        {"no bonjourName", [](Json& json) { json.erase("bonjourName"); }},
        {"a number for the name", [](Json& json) { json["bonjourName"] = 7; }},
        {"a phone without its pin", [](Json& json) { json["phones"][0].erase("pin"); }},
        {"a date as text", [](Json& json) { json["phones"][0]["pairedAt"] = "yesterday"; }},
        {"a key that is not base64", [](Json& json) { json["linkKey"] = "***"; }},
        {"removed pins that are numbers", [](Json& json) { json["removed"] = Json::array({1}); }},
    };
    for (const auto& [what, change] : cases) {
        Json json = good;
        change(json);
        putRecord(json.dump());
        EXPECT_EQ(PhoneStore::load(), std::nullopt) << what;
    }
    putRecord("not json {");
    EXPECT_EQ(PhoneStore::load(), std::nullopt);
    // The unchanged record must still load; otherwise the cases above could be refused for a
    // reason they all share.
    putRecord(good.dump());
    EXPECT_TRUE(PhoneStore::load());
}

TEST_F(PhoneStoreTest, AFreshStoreHasItsOwnKeysAndAnAdvertisedName) {
    const PhoneStore first = PhoneStore::fresh();
    const PhoneStore second = PhoneStore::fresh();
    for (const auto* store : {&first, &second}) {
        EXPECT_TRUE(std::regex_match(store->bonjourName, std::regex("Quorrel [0-9A-F]{4}"))) << store->bonjourName;
        EXPECT_TRUE(store->phones.empty());
        // A new store has no list at all rather than an empty one, which is why the JSON has no
        // such key.
        EXPECT_FALSE(store->removed);
        EXPECT_EQ(store->sealPrivateKey().publicKey().rawRepresentation().size(), XWingMLKEM768X25519::publicKeySize);
    }
    EXPECT_NE(first.linkKey, second.linkKey);
    EXPECT_NE(first.sealKey, second.sealKey);
    EXPECT_EQ(first.identity().pin(), first.identity().pin()) << "the pin stays while the certificate is made anew";

    PhoneStore altered = first;
    // One flipped bit leaves the length right, so it is the content of the key that is refused.
    altered.sealKey.back() ^= 1;
    EXPECT_THROW(altered.sealPrivateKey(), CryptoError);
    altered.linkKey = Bytes(32, 0);
    EXPECT_ANY_THROW(altered.identity());
}

TEST_F(PhoneStoreTest, ForgettingKeepsTheNewest20RemovedPinsOnceEach) {
    PhoneStore store = storeWith({PairedPhone{pinOf('a'), "A", phoneTime(1), {}, {}, {}, {}},
                                  PairedPhone{pinOf('b'), "B", phoneTime(2), {}, {}, {}, {}}});
    store.forget(pinOf('a'));
    ASSERT_EQ(store.phones.size(), 1u);
    EXPECT_EQ(store.phones[0].pin, pinOf('b'));
    EXPECT_EQ(store.removed, std::vector<std::string>{pinOf('a')});

    store.forget(pinOf('z')); // never paired: still recorded
    // Forgetting a listed pin moves it to the end instead of adding it twice: a, z becomes z, a.
    store.forget(pinOf('a'));
    EXPECT_EQ(store.removed, (std::vector<std::string>{pinOf('z'), pinOf('a')}));

    // The list holds z and a, and 19 more make 21, one over the limit of 20. The oldest, z, drops
    // out and a becomes the first.
    for (int index = 0; index < 19; ++index) store.forget("pin" + std::to_string(index));
    ASSERT_EQ(store.removed->size(), 20u);
    EXPECT_EQ(store.removed->front(), pinOf('a')) << "the 21st removal drops the oldest";
    EXPECT_EQ(store.removed->back(), "pin18");
}

TEST_F(PhoneStoreTest, TheRootKeyOpensOnlyWithThePhonesVaultSecret) {
    SymmetricKey root{};
    root.fill(0x5A);
    const auto [secret, wrapped] = wrapRootKey(root);
    // The same root key wrapped twice gives a new secret and a new box each time, so one phone's
    // secret does not open another's box.
    const auto [otherSecret, otherWrapped] = wrapRootKey(root);
    EXPECT_EQ(wrapped.size(), 60u);
    EXPECT_NE(secret, otherSecret);
    EXPECT_NE(wrapped, otherWrapped);
    EXPECT_EQ(unwrapRootKey(wrapped, Bytes(secret.begin(), secret.end())), root);

    // Returns failed when nothing was thrown. None of the checks below expects that kind, so a box
    // that opens by mistake fails the test.
    const auto kindOf = [](const Bytes& box, const Bytes& key) {
        try {
            unwrapRootKey(box, key);
        } catch (const CryptoError& error) {
            return error.kind;
        }
        return CryptoError::Kind::failed;
    };
    Bytes altered = wrapped;
    altered[20] ^= 1;
    EXPECT_EQ(kindOf(wrapped, Bytes(otherSecret.begin(), otherSecret.end())), CryptoError::Kind::authenticationFailure);
    EXPECT_EQ(kindOf(altered, Bytes(secret.begin(), secret.end())), CryptoError::Kind::authenticationFailure);
    // A box that is too short is refused for its size even with the right secret, while a secret
    // of the wrong length counts as a wrong secret.
    EXPECT_EQ(kindOf(Bytes(27), Bytes(secret.begin(), secret.end())), CryptoError::Kind::invalidParameter);
    EXPECT_EQ(kindOf(wrapped, Bytes(5)), CryptoError::Kind::authenticationFailure);
}

TEST_F(PhoneStoreTest, TheGateAnswersFromTheStoreItLastLoaded) {
    PhoneGate gate;
    EXPECT_FALSE(gate.isPaired(pinOf('a')) || gate.pairing() || gate.isRemoved(pinOf('a')));
    PhoneStore store = storeWith({PairedPhone{pinOf('a'), "A", phoneTime(1), {}, {}, {}, {}}});
    gate.load(store);
    EXPECT_TRUE(gate.isPaired(pinOf('a')));
    EXPECT_FALSE(gate.isPaired(pinOf('A'))) << "pins differ by letter case";
    store.forget(pinOf('a'));
    EXPECT_TRUE(gate.isPaired(pinOf('a'))) << "until it is loaded again";
    gate.load(store);
    EXPECT_FALSE(gate.isPaired(pinOf('a')));
    EXPECT_TRUE(gate.isRemoved(pinOf('a')));
    // Pairing is set on the gate itself and takes effect without another load.
    gate.setPairing(true);
    EXPECT_TRUE(gate.pairing());
}

// A Secret Service not running yet is a moment, not a missing record: nothing is replaced.
TEST_F(PhoneStoreTest, AStartWithoutTheSecretServiceKeepsTheRecordAndSaysSo) {
    PhoneStore kept = storeWith({PairedPhone{pinOf('a'), "A", phoneTime(1), {}, {}, {}, Bytes(60, 1)}});
    kept.save();
    daemon.stop();
    {
        EXPECT_THROW(PhoneStore::load(), SecretServiceError);
        PhoneAccess access(std::make_shared<NoLibrary>());
        // Finds nothing, so the result does not depend on what the machine running the test has
        // installed.
        access.findTailscale = [] { return std::nullopt; };
        // start() does not throw here: the failure shows in the snapshot as a problem, with no
        // store and no listening port.
        access.start(0);
        const auto state = access.snapshot();
        EXPECT_EQ(state.problem,
                  "Quorrel couldn't read or save this. Try again; if it keeps happening, quit and reopen Quorrel.");
        EXPECT_FALSE(state.store);
        EXPECT_FALSE(access.listeningPort());
    }
    daemon.start();
    // Compares the whole store, keys included, so a fresh one saved in its place would show.
    EXPECT_EQ(PhoneStore::load(), kept);
}

// A keyring still locked at start holds the record it cannot give: that is no missing record either.
TEST_F(PhoneStoreTest, AStartWithALockedKeyringKeepsTheRecordAndSaysSo) {
    PhoneStore kept = storeWith({PairedPhone{pinOf('b'), "B", phoneTime(2), {}, {}, {}, Bytes(60, 2)}});
    kept.save();
    // Stops the test here if the keyring did not lock, since the checks below would then prove
    // nothing.
    ASSERT_TRUE(daemon.lockKeyring());
    {
        // Written out instead of EXPECT_THROW so that a failure can say whether a record or none
        // was read.
        try {
            const auto read = PhoneStore::load();
            ADD_FAILURE() << "read " << (read ? "the record" : "no record") << " from a locked keyring";
        } catch (const SecretServiceError&) {}
        PhoneAccess access(std::make_shared<NoLibrary>());
        access.findTailscale = [] { return std::nullopt; };
        access.start(0);
        const auto state = access.snapshot();
        EXPECT_TRUE(state.problem.has_value());
        EXPECT_FALSE(state.store);
        EXPECT_FALSE(access.listeningPort());
    }
    // The restart is how this test gets a readable keyring back.
    daemon.stop();
    daemon.start();
    EXPECT_EQ(PhoneStore::load(), kept) << "nothing was replaced while the keyring was locked";
}

TEST_F(PhoneStoreTest, ASaveThatFailsSaysWhy) {
    daemon.stop();
    try {
        PhoneStore::fresh().save();
        ADD_FAILURE() << "saved without a Secret Service";
    } catch (const PhoneStoreError& error) {
        // A failed save throws the store's own error, unlike a failed load. The reason after the
        // colon is left open.
        EXPECT_TRUE(std::string(error.what()).starts_with("Phone access couldn't save its keys: ")) << error.what();
    }
    daemon.start();
}

} // namespace
} // namespace qor
