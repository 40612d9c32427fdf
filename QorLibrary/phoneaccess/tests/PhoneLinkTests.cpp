// Phone access end to end: a real listener on 127.0.0.1 with phone access behind it, the phone's
// own client on the other end, the phone store in a real gnome-keyring-daemon and real SQLCipher
// libraries behind the requests.

// Before any Qt header: the importer's and the models' records name fields "slots", which Qt's
// keyword macro eats.
#include <QorInference/InferenceClient.h>
#include <QorPages/BenchPDFs.h>
#include <QorPages/PagesClient.h>
#include <pipeline/Importer.h>
#include <QorInference/ModelStore.h>
#include <reading/LibraryModels.h>
#include <store/chunks/ChunkStore.h>
#include <testing/ReadingTestSupport.h>

#include "phoneaccess/PhoneAccess.h"
#include "phoneaccess/PhoneLibrary.h"
#include "phoneaccess/PhoneService.h"

#include "intake/ImportIntake.h"
#include "mail/StagingFolders.h"
#include "opening/VaultSession.h"
#include "pipeline/LibraryStages.h"
#include "store/documents/DocumentStore.h"
#include <store/documents/DuplicateStore.h>
#include <store/documents/LibraryRowStore.h>
#include "testing/AnswerTestSupport.h"
#include "testing/DocumentStoreTestSupport.h"

#include "QorLink/LinkClient/LinkDialer.h"
#include "QorLink/link/LinkError.h"
#include "QorLink/link/LinkFrame.h"
#include "QorLink/link/tests/TlsTestPeer.h"
#include "QorLink/sealing/HPKE.h"
#include "QorLink/sealing/SealedScan.h"

#include <platform/SecretService.h>
#include <tests/support/KeyringDaemon.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <future>
#include <thread>

namespace qor {

// A refusal as a failed expectation shows it.
inline void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << encodeLinkReply(LinkReply{LinkReply::Refused{refusal}});
}

namespace {

using namespace std::chrono_literals;

// Holds letters outside ASCII, so the vault test also carries multi-byte UTF-8 through the
// password handling.
const std::string password = "Tr\xC3\xA4ume sind Sch\xC3\xA4ume 42";

// Waits for a condition that another thread makes true, at most ten seconds or the limit given.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 10s) {
    // The steady clock keeps the limit true even if the system time is changed. The condition is
    // tested before the deadline, so one that already holds returns without sleeping, and one that
    // comes true during the last sleep still counts.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A PDF of its own content: its name and some text that make its digest differ.
std::string pdfBytes(const std::string& text) {
    // The text goes into a PDF string as it is, so it must not hold backslashes or unpaired
    // parentheses. The length written below is the stream's size in bytes, where a letter such as
    // an umlaut counts as two.
    const std::string stream = "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
    return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >> endobj\n"
           "4 0 obj << /Length " +
           std::to_string(stream.size()) + " >> stream\n" + stream +
           "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

std::filesystem::path writeFile(const std::filesystem::path& folder, const std::string& name,
                                const std::string& bytes) {
    std::filesystem::create_directories(folder);
    const auto path = folder / name;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The library behind phone access: a store that the test opens and closes, or a vault session.
struct TestLibrary : PhoneLibrary {
    // Guards open, key and answering, which the listener's threads read while a test changes them.
    // It is not recursive, so code that holds it must not call store, rootKey or asker.
    std::mutex lock;
    std::shared_ptr<ImportStore> open;
    std::optional<SymmetricKey> key;
    std::filesystem::path root;
    std::function<void(const SymmetricKey&, const std::string&)> unlock;
    std::optional<Asker> answering;
    std::atomic<int> readingStarts{0};
    std::function<void()> reading; // what asking to read starts, beside the count
    // The number of answers being written at this moment: one up when an answer begins and one
    // down when it ends, so a balanced run returns to 0.
    std::atomic<int> written{0};

    std::shared_ptr<ImportStore> store() override {
        const std::lock_guard hold(lock);
        return open;
    }
    std::filesystem::path folder() override { return root; }
    std::optional<SymmetricKey> rootKey() override {
        const std::lock_guard hold(lock);
        // The key is handed out only while the library is open. Closing it for a test clears open
        // alone, and the key set earlier stays in place behind this check.
        return open ? key : std::nullopt;
    }
    void unlockFromPhone(const SymmetricKey& rootKey, const std::string& phoneName) override {
        // The mutex is not held over this method: store takes it here, and the function a test
        // gives as unlock takes it again to put the opened store in place.
        if (store()) return;
        if (!unlock) throw std::runtime_error("no vault");
        unlock(rootKey, phoneName);
    }
    void startReading() override {
        ++readingStarts;
        // Runs on the thread that asked for reading, after the count has gone up.
        if (reading) reading();
    }
    std::optional<Asker> asker() override {
        const std::lock_guard hold(lock);
        return answering;
    }
    void answerWritten(bool begins) override { written += begins ? 1 : -1; }
};

// The phone: its own key, the computer's pin from the invite, and one session at a time.
struct Phone {
    // Each Phone made here has a new key and is a different phone to the computer. A copy keeps
    // the key, so it stands for the same phone on another connection.
    LinkIdentity identity =
        LinkIdentity::make(LinkKey::generate(), "Phone", std::chrono::system_clock::now() - 1h, 3650);
    std::string macPin;
    std::uint16_t port = 0;
    std::shared_ptr<LinkSession> session;

    // The first reply on a new connection, or the refusal.
    std::variant<LinkReply, Refusal> open(const LinkRequest& first) {
        // The loopback address is dialled directly, so no test depends on finding the advertised
        // name on a network.
        const LinkRoute route{LinkRoute::Kind::away, LinkEndpoint{LinkEndpoint::Host{"127.0.0.1", port}}};
        try {
            auto dialled = LinkDialer::dial({route}, identity, macPin, first, 5, 30);
            // Reached only when dialling succeeds; after a refusal or an error the phone still
            // holds its earlier session.
            session = dialled.session;
            return dialled.reply;
        } catch (const LinkError& error) {
            // A refusal is a result that tests compare. An error without one means that no
            // conversation took place, and it goes on to the caller, where EXPECT_THROW looks for
            // it.
            if (error.refusal()) return *error.refusal();
            throw;
        }
    }
    std::variant<std::pair<LinkReply, Bytes>, Refusal> send(const LinkRequest& request, const Bytes& body = {}) {
        try {
            // Needs a session, so an open or hello must have succeeded before.
            return session->send(request, body);
        } catch (const LinkError& error) {
            if (error.refusal()) return *error.refusal();
            throw;
        }
    }
    // Dials a new connection on each call and folds both ways of being refused into a reply, so
    // that a caller can ask refusal() whichever way it came.
    LinkReply hello(std::optional<Bytes> secret = std::nullopt, std::int64_t version = LinkVersion::current) {
        auto reply = open(LinkRequest{LinkRequest::Hello{version, "Ana's phone", std::move(secret)}});
        if (const auto* refusal = std::get_if<Refusal>(&reply)) return LinkReply{LinkReply::Refused{*refusal}};
        return std::get<LinkReply>(reply);
    }
};

// A refusal can arrive as the error's refusal or inside an ordinary reply, and both count here.
// When there is none, the failure is recorded and an empty Refusal returned, so the caller's
// comparison still runs.
Refusal refusalOf(const std::variant<LinkReply, Refusal>& reply) {
    if (const auto* refusal = std::get_if<Refusal>(&reply)) return *refusal;
    if (const auto* refused = std::get<LinkReply>(reply).refusal()) return *refused;
    ADD_FAILURE() << "not refused";
    return {};
}

Refusal refusalOf(const std::variant<std::pair<LinkReply, Bytes>, Refusal>& reply) {
    if (const auto* refusal = std::get_if<Refusal>(&reply)) return *refusal;
    ADD_FAILURE() << "not refused: " << encodeLinkReply(std::get<0>(reply).first);
    return {};
}

// A refusal is recorded as a failure and answered with a default Case, so the test goes on. A
// reply of another case makes std::get throw, which ends the test.
template <class Case>
Case replyCase(const std::variant<std::pair<LinkReply, Bytes>, Refusal>& reply) {
    if (const auto* refusal = std::get_if<Refusal>(&reply)) {
        ADD_FAILURE() << "refused: " << refusal->text;
        return Case{};
    }
    return std::get<Case>(std::get<0>(reply).first.value);
}

class PhoneLinkTest : public test::DocumentStoreTest {
protected:
    // One keyring daemon serves the whole suite, so its contents outlive a single test.
    static void SetUpTestSuite() { daemon.start(); }
    static void TearDownTestSuite() { daemon.remove(); }

    void SetUp() override {
        DocumentStoreTest::SetUp();
        // Removes the record that an earlier test left in the shared keyring; otherwise this test
        // would start with that test's keys and phones.
        PhoneStore::erase();
        library = std::make_shared<TestLibrary>();
        // Its own staging folder: other tests stage beside the shared temporary folder.
        library->root = folder / "Library";
        // An aliasing pointer with an empty owner: it leads to the fixture's store without owning
        // it. Resetting it makes the library look closed to phone access, while the test can still
        // read the store.
        library->open = std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, store.get());
        library->key = SymmetricKey{};
        // A known value, so that the pairing test can compare it with what the phone's secret
        // opens.
        library->key->fill(0x42);
        makeAccess(PhoneAccess::Timing{});
    }
    void TearDown() override {
        // Phone access goes first because its threads reach the store through a pointer that
        // doesn't own it, and the base fixture takes that store down next.
        access.reset();
        DocumentStoreTest::TearDown();
    }

    void makeAccess(PhoneAccess::Timing timing) {
        // Only phone access sees the shifted clock, which lets a test jump minutes or days ahead
        // without waiting. The offset is atomic because the listener's threads read it.
        timing.now = [this] { return std::chrono::system_clock::now() + shift.load(); };
        // The earlier instance is gone before the next one is made, so two of them are never at
        // work on the same record.
        access.reset();
        access = std::make_unique<PhoneAccess>(library, timing);
        access->hostName = [] { return std::string("Ana's desk"); };
        access->findTailscale = [] { return std::nullopt; };
        // Port 0 lets the system choose a free port, which the phones then read from
        // listeningPort.
        access->start(0);
        // The listener comes up on its own time after start, and listeningPort is needed as soon
        // as the first phone is made.
        ASSERT_TRUE(eventually([&] { return access->snapshot().listening; }))
            << access->snapshot().problem.value_or("");
    }

    // Takes the pin and port as they are now, without pairing. After a reset both can be out of
    // date, and a test must renew them by hand.
    Phone phone() {
        Phone made;
        made.macPin = access->snapshot().store->identity().pin();
        made.port = *access->listeningPort();
        return made;
    }

    // Pairs through the invite and the person's answer; the reply to the pair request.
    std::variant<LinkReply, Refusal> pair(Phone& phone, std::optional<bool> allow = true,
                                          const std::string& name = "Ana's phone") {
        // Each call shows a new code, so the phone is given a token that hasn't been used. Without
        // a value in allow nobody answers, and the request is left to run out.
        access->showCode();
        const auto invite = access->snapshot().invite;
        return pairWith(phone, Bytes(invite->token.begin(), invite->token.end()), allow, name);
    }
    std::variant<LinkReply, Refusal> pairWith(Phone& phone, const Bytes& token, std::optional<bool> allow,
                                              const std::string& name = "Ana's phone") {
        // The phone's call blocks until the person has answered, so it runs on a thread of its own
        // while this one plays the person. The phone is held by reference, which holds good
        // because the reply is collected before returning.
        auto reply = std::async(std::launch::async, [&, token, name] {
            return phone.open(LinkRequest{LinkRequest::Pair{token, name}});
        });
        if (allow) {
            // A pair request refused straight away never shows up as a request to answer. Watching
            // the reply as well ends the wait at once in that case instead of after ten seconds,
            // and the second look at the request decides whether there is anything to answer.
            if (eventually(
                    [&] { return access->snapshot().request || reply.wait_for(0s) == std::future_status::ready; }) &&
                access->snapshot().request) {
                access->answer(*allow);
            }
        }
        return reply.get();
    }

    // A phone of the test's own, on raw TLS with its own key and framing, paired through the code
    // and the person's answer.
    test::TestPeer rawPaired() {
        test::TestPeer peer = test::TestPeer::make();
        access->showCode();
        const auto invite = *access->snapshot().invite;
        unsigned char token[64] = {};
        // Base64 takes four characters for every three bytes begun, and a zero byte ends it. The
        // 64 bytes hold a token of up to 45 bytes: 60 characters and the zero.
        EVP_EncodeBlock(token, invite.token.data(), static_cast<int>(invite.token.size()));
        test::RawTlsClient client;
        EXPECT_TRUE(client.open(*access->listeningPort(), {&peer}));
        // These are expectations rather than assertions because a GoogleTest assertion may only
        // stand in a function that returns void.
        client.write(test::frame(std::string(R"({"pair":{"token":")") + reinterpret_cast<const char*>(token) +
                                 R"(","phoneName":"Raw"}})"));
        EXPECT_TRUE(eventually([&] { return access->snapshot().request.has_value(); }));
        access->answer(true);
        const auto reply = client.readFrame();
        EXPECT_TRUE(reply && reply->json.starts_with(R"({"paired":)")) << (reply ? reply->json : "no reply");
        // The connection ends with the local client, but the key in the peer stays paired. Later
        // connections only have to present it.
        return peer;
    }

    // Leaves the new phone's secret in vaultSecret, over that of any phone paired before, so a
    // test that needs an earlier one must copy it first. The session is still the pairing
    // connection, and tests call hello before they send requests.
    Phone paired(const std::string& name = "Ana's phone") {
        Phone made = phone();
        const auto reply = pair(made, true, name);
        if (const auto* allowed = std::get_if<LinkReply>(&reply)) {
            if (const auto* paired = std::get_if<LinkReply::Paired>(&allowed->value)) vaultSecret = paired->vaultSecret;
        }
        // The text after the expectation is evaluated only when it fails. That matters because
        // refusalOf would itself record a failure for a phone that was paired.
        EXPECT_TRUE(std::holds_alternative<LinkReply>(reply) &&
                    std::holds_alternative<LinkReply::Paired>(std::get<LinkReply>(reply).value))
            << refusalOf(reply).text;
        return made;
    }

    // Closes the library for phone access only. The fixture's store stays open, so a test can
    // still look into it.
    void lock() {
        const std::lock_guard hold(library->lock);
        library->open.reset();
    }

    // The document read to the end with this card.
    void read(std::int64_t id, const DocumentCard& card, const std::string& markdown = "") {
        // Writes by hand what reading would leave behind, in its order: page count, page text,
        // card, end. No model or page service is needed.
        store->documents().setPageCount(1, id);
        store->documents().savePage(id, 1, "page one", std::nullopt, std::nullopt, "text", std::nullopt, 0.1,
                                    std::nullopt);
        index(id, card, markdown);
        finish(id);
    }

    std::int64_t imported(const std::string& name, const std::string& text) {
        const auto file = writeFile(folder / "incoming", name, pdfBytes(text));
        const auto summary = ImportIntake::intake({file}, *store, "upload");
        EXPECT_EQ(summary.queued, 1);
        // The highest id is taken as the document just added, so the order in which the rows are
        // listed doesn't matter.
        std::int64_t newest = 0;
        for (const auto& row : store->rows().libraryRows()) newest = std::max(newest, row.id);
        return newest;
    }

    static testing::KeyringDaemon daemon;
    std::shared_ptr<TestLibrary> library;
    std::unique_ptr<PhoneAccess> access;
    std::atomic<std::chrono::seconds> shift{0s};
    Bytes vaultSecret; // of the phone paired last
};

testing::KeyringDaemon PhoneLinkTest::daemon;

TEST_F(PhoneLinkTest, APhonePairsOnceWithTheCodeBothScreensShow) {
    // Kept from before pairing, to show that the invite and the reply carry the name and the key
    // already in the record.
    const PhoneStore before = *access->snapshot().store;
    // Reads the item itself rather than going through load: the record is written as soon as phone
    // access starts, and its list of phones is an empty array, not missing.
    const Bytes record = *SecretService::lookup("phone-access", "store");
    EXPECT_EQ(Json::parse(std::string(record.begin(), record.end()))["phones"], Json::array());

    Phone ana = phone();
    access->showCode();
    const PairingInvite invite = *access->snapshot().invite;
    // The two pins come from separate calls, which shows that making the identity anew doesn't
    // change what a phone has pinned.
    EXPECT_EQ(invite.macPin, ana.macPin);
    EXPECT_EQ(invite.macName, "Ana's desk");
    EXPECT_EQ(invite.service, before.bonjourName);
    const Bytes token(invite.token.begin(), invite.token.end());

    // A wrong code leaves the shown one working.
    Bytes wrong = token;
    // One changed bit is enough. No answer is given below because a wrong token never becomes a
    // request.
    wrong[0] ^= 1;
    EXPECT_EQ(refusalOf(pairWith(ana, wrong, std::nullopt)),
              (Refusal{Refusal::Reason::codeExpired, "This code has expired. On your computer, click New Code."}));
    ASSERT_TRUE(access->snapshot().invite);

    auto reply = std::async(std::launch::async, [&] {
        return ana.open(LinkRequest{LinkRequest::Pair{token, "Ana's phone"}});
    });
    ASSERT_TRUE(eventually([&] { return access->snapshot().request.has_value(); }));
    const auto request = *access->snapshot().request;
    EXPECT_EQ(request.phoneName, "Ana's phone");
    // The test works the code out from the token and both pins, as the phone can for itself. The
    // phone's pin reaches the computer through its connection, since the pair request carries only
    // the token and a name.
    EXPECT_EQ(request.code, pairingCode(invite.token, invite.macPin, ana.identity.pin()));
    EXPECT_FALSE(access->snapshot().invite) << "the code is used up before the person answers";

    // With the code used up pairing is closed: a second phone with the same code can't even connect.
    Phone bea = phone();
    // The error carries no refusal, so open passes it on: this phone is turned away while
    // connecting and gets no reply at all.
    EXPECT_THROW(bea.open(LinkRequest{LinkRequest::Pair{token, "Bea's phone"}}), LinkError);

    // The first phone's call has been blocked until here, so its reply may only be collected after
    // this answer.
    access->answer(true);
    const LinkReply allowed = std::get<LinkReply>(reply.get());
    const auto& pairedReply = std::get<LinkReply::Paired>(allowed.value);
    EXPECT_EQ(pairedReply.vaultSecret.size(), 32u);
    EXPECT_EQ(pairedReply.sealKey, before.sealPrivateKey().publicKey().rawRepresentation());
    EXPECT_EQ(pairedReply.macName, "Ana's desk");

    // Loaded from the Secret Service rather than taken from the snapshot: by the time the phone
    // has its reply, the pairing is saved.
    const PhoneStore after = *PhoneStore::load();
    ASSERT_EQ(after.phones.size(), 1u);
    EXPECT_EQ(after.phones[0].pin, ana.identity.pin());
    EXPECT_EQ(after.phones[0].wrappedRootKey.size(), 60u);
    // The record holds the sealed form alone, and it takes the secret from the phone's reply to
    // get the library's key back out.
    EXPECT_EQ(unwrapRootKey(after.phones[0].wrappedRootKey, pairedReply.vaultSecret), *library->key);
    EXPECT_EQ(custodyTypes(0).size(), 0u);
    EXPECT_EQ(text("SELECT json_extract(payload, '$.phone') FROM custody_events WHERE type = 'phone_paired'"),
              "Ana's phone");

    // Paired, the phone is welcomed on a connection of its own.
    const LinkReply welcome = ana.hello();
    EXPECT_EQ(std::get<LinkReply::Welcome>(welcome.value).welcome, (LinkWelcome{2, "Ana's desk", true}));
}

TEST_F(PhoneLinkTest, PairingIsRefusedWhenTheCodeIsStaleTheLibraryLockedOrThePersonSaysNo) {
    PhoneAccess::Timing quick;
    // A short wait for the person, so that the case in which nobody answers ends quickly.
    quick.allowTimeout = 0.3;
    makeAccess(quick);
    struct Case {
        const char* what;
        std::function<std::variant<LinkReply, Refusal>(Phone&)> run;
        Refusal refusal;
    };
    const Case cases[] = {
        {"don't allow",
         [&](Phone& p) { return pair(p, false); },
         {Refusal::Reason::notAllowed, "Your computer didn't allow this phone."}},
        {"no answer in time",
         [&](Phone& p) { return pair(p, std::nullopt); },
         {Refusal::Reason::notAllowed, "Your computer didn't allow this phone."}},
        {"an expired code",
         [&](Phone& p) {
             access->showCode();
             const auto invite = *access->snapshot().invite;
             // The code is shown at the real time and the clock moved afterwards, so that the code
             // ages by 301 seconds. The other order would show a code that is new on the shifted
             // clock.
             shift = 301s;
             auto reply = pairWith(p, Bytes(invite.token.begin(), invite.token.end()), true);
             shift = 0s;
             return reply;
         },
         {Refusal::Reason::codeExpired, "This code has expired. On your computer, click New Code."}},
        {"an older code after New Code",
         [&](Phone& p) {
             access->showCode();
             const auto first = *access->snapshot().invite;
             access->showCode();
             // Showing a code again replaces the token, and from then on the earlier one is
             // treated as expired.
             EXPECT_NE(access->snapshot().invite->token, first.token);
             return pairWith(p, Bytes(first.token.begin(), first.token.end()), true);
         },
         {Refusal::Reason::codeExpired, "This code has expired. On your computer, click New Code."}},
        {"a locked library",
         [&](Phone& p) {
             // Nothing opens the library again within this test, so this case has to stay last. A
             // locked library is refused before the person is asked, and the answer passed to pair
             // is never used.
             lock();
             auto reply = pair(p, true);
             EXPECT_FALSE(access->snapshot().invite) << "the code is used up all the same";
             return reply;
         },
         {Refusal::Reason::locked, "Unlock Quorrel on your computer to pair."}},
    };
    // Without a code on show an unknown phone is turned away before it can ask.
    Phone stranger = phone();
    // Has to run before the loop, because the first case shows a code and thereby opens pairing.
    EXPECT_THROW(stranger.open(LinkRequest{LinkRequest::Pair{Bytes(16, 1), "A"}}), LinkError);
    for (const auto& [what, run, refusal] : cases) {
        Phone p = phone();
        EXPECT_EQ(refusalOf(run(p)), refusal) << what;
        // Checked after each case, so a refusal that still stored the phone would be caught where
        // it happened.
        EXPECT_TRUE(access->snapshot().store->phones.empty()) << what;
    }
}

TEST_F(PhoneLinkTest, ANewerRequestRefusesTheOneStillWaiting) {
    Phone first = phone();
    Phone second = phone();
    access->showCode();
    const auto one = *access->snapshot().invite;
    auto firstReply = std::async(std::launch::async, [&] {
        return first.open(LinkRequest{LinkRequest::Pair{Bytes(one.token.begin(), one.token.end()), "First"}});
    });
    ASSERT_TRUE(eventually([&] { return access->snapshot().request.has_value(); }));
    // Kept for its id: the snapshot can go on showing this request for a moment after the second
    // phone has asked.
    const auto firstRequest = *access->snapshot().request;
    // The first request has used up its code, so the second phone needs a new one.
    access->showCode();
    const auto two = *access->snapshot().invite;
    auto secondReply = std::async(std::launch::async, [&] {
        return second.open(LinkRequest{LinkRequest::Pair{Bytes(two.token.begin(), two.token.end()), "Second"}});
    });
    // Nobody has answered yet. This call returns because the second request pushed the first one
    // out, and what the waiting phone hears is that it was not allowed.
    EXPECT_EQ(refusalOf(firstReply.get()).reason, Refusal::Reason::notAllowed);
    ASSERT_TRUE(eventually([&] {
        // Waiting for just any request could catch the first one again, so the id has to differ.
        const auto request = access->snapshot().request;
        return request && request->id != firstRequest.id;
    }));
    EXPECT_EQ(access->snapshot().request->phoneName, "Second");
    access->answer(true);
    EXPECT_TRUE(std::holds_alternative<LinkReply::Paired>(std::get<LinkReply>(secondReply.get()).value));
    access->answer(false); // nothing pending: changes nothing
    EXPECT_EQ(access->snapshot().store->phones.size(), 1u);
}

TEST_F(PhoneLinkTest, HelloSpeaksOneVersionAndEveryOtherRequestNeedsTheLibraryOpen) {
    Phone ana = paired();
    // The computer speaks version 2. A phone at 1 is behind and is told to update itself, while
    // one at 3 is ahead and the computer is the one to update.
    EXPECT_EQ(*ana.hello(std::nullopt, 1).refusal(),
              (Refusal{Refusal::Reason::updatePhone, "Update Quorrel on this phone."}));
    EXPECT_EQ(*ana.hello(std::nullopt, 3).refusal(),
              (Refusal{Refusal::Reason::updateMac, "Update Quorrel on your computer."}));
    ana.hello();
    lock();
    // A hello is welcomed even while the library is locked, and the welcome says so. That is how
    // the phone learns it has to unlock.
    const LinkReply lockedWelcome = ana.hello();
    EXPECT_FALSE(std::get<LinkReply::Welcome>(lockedWelcome.value).welcome.libraryOpen);
    const LinkRequest requests[] = {{LinkRequest::List{""}},
                                    {LinkRequest::Document{1}},
                                    {LinkRequest::Sent{}},
                                    {LinkRequest::Ask{"What is due?", {}}},
                                    {LinkRequest::Send{LinkUUID{}, 1, LinkDate{0}}}};
    // The document asked for doesn't exist and the scan has no body, yet both get the same
    // refusal: the lock is looked at before the request itself.
    for (const auto& request : requests) {
        EXPECT_EQ(refusalOf(ana.send(request)), (Refusal{Refusal::Reason::locked, "Your library is locked."}))
            << encodeLinkRequest(request);
    }
}

TEST_F(PhoneLinkTest, APairedPhoneUnlocksTheLibraryWithItsVaultSecret) {
    // A real vault takes the place of the fixture's store, because this test needs a library that
    // is closed and opened again with its key.
    VaultSession session(folder / "Vault");
    session.create(password, RecoveryCode::generate());
    {
        const std::lock_guard hold(library->lock);
        library->open = session.library()->store;
        // Set before pairing, so that the key sealed for the phone is the vault's own root key.
        library->key = session.vault()->open(password);
    }
    // Called on the thread that answers the phone. The session is opened before the mutex is
    // taken, so other threads that ask for the store don't wait for the vault.
    library->unlock = [&](const SymmetricKey& rootKey, const std::string& phoneName) {
        session.open(rootKey,
                     {CustodyEvent{"unlocked", std::nullopt, {{"method", "iphone"}, {"phone", phoneName}}, {}}});
        const std::lock_guard hold(library->lock);
        library->open = session.library()->store;
    };
    Phone ana = paired();
    const Bytes secret = vaultSecret;
    ASSERT_EQ(secret.size(), 32u);
    // Two steps are needed: this locks the vault, and the next drops the pointer that phone access
    // sees. With the pointer left in place the library would still count as open, and no unlocking
    // would be tried.
    session.lock("test");
    lock();

    Bytes wrong = secret;
    // Only a bit changes and the length stays right, so the failure comes from the decryption and
    // not from the check of the secret's size.
    wrong[31] ^= 1;
    EXPECT_EQ(*ana.hello(wrong).refusal(),
              (Refusal{Refusal::Reason::needsVaultKey, "Your library is locked. Unlock it on your computer once."}));
    // A failed try opens nothing and leaves no time of opening in the record.
    EXPECT_FALSE(session.library());
    EXPECT_FALSE(PhoneStore::load()->phones[0].lastOpened);

    const LinkReply welcome = ana.hello(secret);
    EXPECT_TRUE(std::get<LinkReply::Welcome>(welcome.value).welcome.libraryOpen);
    ASSERT_TRUE(session.library());
    const auto events = session.library()->store->database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT json_extract(payload, '$.method'), json_extract(payload, '$.phone') FROM custody_events "
                       "WHERE type = 'unlocked' ORDER BY sequence DESC LIMIT 1");
    });
    EXPECT_EQ(events[0][0].textValue(), "iphone");
    EXPECT_EQ(events[0][1].textValue(), "Ana's phone");
    const PairedPhone noted = PhoneStore::load()->phones[0];
    EXPECT_TRUE(noted.lastOpened);
    // Both are set from one moment when a hello opens the library, so they are equal to the tick.
    EXPECT_EQ(noted.lastOpened, noted.lastSeen);
    EXPECT_EQ(replyCase<LinkReply::Rows>(ana.send(LinkRequest{LinkRequest::List{""}})).rows.size(), 0u);

    // Once open, a secret is not needed and not used.
    EXPECT_TRUE(std::get<LinkReply::Welcome>(ana.hello(wrong).value).welcome.libraryOpen);
    {
        const std::lock_guard hold(library->lock);
        // The library's own pointer to the store is let go before the session closes it.
        library->open.reset();
    }
    session.close();
}

TEST_F(PhoneLinkTest, AFrequentPhoneIsNotedOnceAMinute) {
    Phone ana = paired();
    ana.hello();
    const auto seen = PhoneStore::load()->phones[0].lastSeen;
    ASSERT_TRUE(seen);
    // Falls within the same minute, so the saved time stays as it was and the record isn't written
    // again for each request.
    ana.send(LinkRequest{LinkRequest::List{""}});
    EXPECT_EQ(PhoneStore::load()->phones[0].lastSeen, seen);
    // Just over a minute on, the next request moves the saved time forward.
    shift = 61s;
    ana.send(LinkRequest{LinkRequest::List{""}});
    EXPECT_GT(*PhoneStore::load()->phones[0].lastSeen, *seen);
    EXPECT_TRUE(access->phoneInUse());
    // The phone was last noted about 61 seconds ahead. This clock stands a full 300 seconds after
    // that, and the phone no longer counts as in use.
    shift = 61s + 300s;
    EXPECT_FALSE(access->phoneInUse());
}

TEST_F(PhoneLinkTest, UnpairingAnswersDoneThenClosesThePhonesConnections) {
    Phone ana = paired();
    ana.hello();
    // The copy has the same key and pin. Its hello replaces only its own session, so two
    // connections of one phone are now open.
    Phone other = ana;
    other.hello(); // a second connection of the same phone
    lock();        // unpairing works while locked
    const auto done = ana.send(LinkRequest{LinkRequest::Unpair{}});
    EXPECT_EQ(replyCase<LinkReply::Done>(done), LinkReply::Done{}) << "done arrives before the connection closes";
    EXPECT_TRUE(access->snapshot().store->phones.empty());
    EXPECT_EQ(access->snapshot().store->removed, std::vector<std::string>{ana.identity.pin()});
    // The other connection may close a moment after the reply, so it is tried repeatedly. A
    // refusal still comes over a working connection and doesn't count as closed; any other error
    // does.
    EXPECT_TRUE(eventually([&] {
        try {
            other.session->send(LinkRequest{LinkRequest::List{""}});
        } catch (const LinkError& error) {
            return error.kind() != LinkError::Kind::refused;
        } catch (const std::exception&) {
            return true;
        }
        return false;
    })) << "the phone's other connection is closed";
    // The pin is on the removed list, so the phone gets through far enough to be told why it is
    // refused. A phone the computer has never known gets no reply, only a failed connection.
    EXPECT_EQ(refusalOf(ana.open(LinkRequest{LinkRequest::Hello{2, "Ana's phone", std::nullopt}})),
              (Refusal{Refusal::Reason::notPaired, "This phone was removed from your computer."}));
}

TEST_F(PhoneLinkTest, RemovalAndResetLeaveTheOldPhoneOutside) {
    Phone ana = paired();
    Phone bea = paired("Bea's phone");
    access->remove(*access->phone(bea.identity.pin()));
    EXPECT_EQ(refusalOf(bea.hello()).reason, Refusal::Reason::notPaired);
    EXPECT_EQ(text("SELECT json_extract(payload, '$.phone') FROM custody_events WHERE type = 'phone_removed'"),
              "Bea's phone");
    // Paired again, the phone leaves the removed list and takes the last place.
    Phone again = bea;
    ASSERT_TRUE(std::holds_alternative<LinkReply>(pair(again, true, "Bea's phone")));
    EXPECT_EQ(access->snapshot().store->phones.back().pin, bea.identity.pin());
    // The list is empty rather than absent: removing the phone created it, and pairing again took
    // the only pin out.
    EXPECT_EQ(access->snapshot().store->removed, std::vector<std::string>{});

    const PhoneStore before = *access->snapshot().store;
    // Makes new keys and goes on listening. The listener starts afresh, hence the wait and the
    // port read again below.
    access->reset(true);
    ASSERT_TRUE(eventually([&] { return access->snapshot().listening; }));
    const PhoneStore after = *access->snapshot().store;
    EXPECT_NE(after.linkKey, before.linkKey);
    EXPECT_NE(after.sealKey, before.sealKey);
    EXPECT_TRUE(after.phones.empty());
    ana.port = *access->listeningPort();
    // Here the phone itself breaks off, because the computer shows a key other than the pinned
    // one.
    EXPECT_THROW(ana.hello(), std::exception) << "the phone's pinned key no longer matches";
    // With the new pin the phone accepts the computer, and now the computer turns the phone away:
    // it is neither paired nor on the list of removed ones.
    ana.macPin = after.identity().pin();
    EXPECT_THROW(ana.hello(), LinkError) << "under the new keys the phone is a stranger";

    // Without starting again, a reset leaves no record in memory, no open port and no item in the
    // Secret Service.
    access->reset(false);
    EXPECT_FALSE(access->snapshot().store);
    EXPECT_FALSE(access->listeningPort());
    EXPECT_EQ(PhoneStore::load(), std::nullopt);
}

TEST_F(PhoneLinkTest, ThePhoneListsAndOpensDocumentsOfTheLibrary) {
    const std::int64_t bill = imported("Stadtwerke M\xC3\xA4rz.pdf", "Stadtwerke bill");
    DocumentCard card = test::cardOf("bill", 12'345, "2026-03-01", "Stadtwerke");
    card.title = "Strom M\xC3\xA4rz";
    card.summary = "Electricity for March.";
    card.dueDate = CardDay::fromText("2026-03-20");
    card.category = "Utilities";
    card.reference = "INV-77";
    card.keyNumbers = {"12345678", "Kunde K-991"};
    read(bill, card);
    // This one is never read, so it has no card and must be listed as waiting.
    const std::int64_t waiting = imported("untitled scan.pdf", "still waiting");

    Phone ana = paired();
    ana.hello();
    const auto rows = replyCase<LinkReply::Rows>(ana.send(LinkRequest{LinkRequest::List{""}})).rows;
    std::vector<LinkRow> expected;
    for (const auto& row : store->rows().libraryRows()) expected.push_back(linkRow(row));
    // The expected rows go through linkRow as well, so this checks that none is missing and the
    // order is kept. The expectations below check the fields themselves.
    EXPECT_EQ(rows, expected) << "in the store's order";
    const auto byID = [&](std::int64_t id) {
        return *std::find_if(rows.begin(), rows.end(), [&](const LinkRow& row) { return row.id == id; });
    };
    EXPECT_EQ(byID(bill).title, "Strom M\xC3\xA4rz");
    EXPECT_EQ(byID(bill).totalCents, 12'345);
    EXPECT_FALSE(byID(bill).waiting);
    EXPECT_EQ(byID(waiting).title, "untitled scan.pdf") << "listed under its stored name";
    EXPECT_TRUE(byID(waiting).waiting);

    const auto opened = ana.send(LinkRequest{LinkRequest::Document{bill}});
    const auto& [reply, body] = std::get<0>(opened);
    const auto& document = std::get<LinkReply::Document>(reply.value).document;
    // The document's file travels as the body beside the reply, byte for byte as it was imported.
    EXPECT_EQ(std::string(body.begin(), body.end()), pdfBytes("Stadtwerke bill"));
    EXPECT_EQ(document.summary, "Electricity for March.");
    EXPECT_EQ(document.fileName, store->rows().documentDetail(bill)->row.fileName);
    std::vector<std::string> labels;
    for (const auto& fact : document.facts) labels.push_back(fact.label + ": " + fact.value);
    // The facts come in a fixed order. Of the card's two key numbers only the second becomes a
    // fact.
    EXPECT_EQ(labels, (std::vector<std::string>{"Due: Mar 20, 2026", "Category: Utilities", "Reference: INV-77",
                                                "Key number: Kunde K-991"}));

    store->duplicates().deleteDocument(bill);
    EXPECT_EQ(refusalOf(ana.send(LinkRequest{LinkRequest::Document{bill}})),
              (Refusal{Refusal::Reason::notFound, "This document was removed on your computer."}));
}

TEST_F(PhoneLinkTest, AQueryNoRowMatchesListsWhatIsFoundByMeaningOnceTheModelsAreThere) {
    const std::int64_t bill = imported("Stadtwerke.pdf", "Stadtwerke bill");
    // The word searched for below stands neither in this text nor in the row; the text has only
    // the unit's short form. A match on words alone would not find it.
    read(bill, test::cardOf("bill", 12'345, "2026-03-01", "Stadtwerke"), "Strom f\xC3\xBCr M\xC3\xA4rz: 412 kWh");
    Phone ana = paired();
    ana.hello();
    const auto listed = [&](const std::string& query) {
        std::vector<std::int64_t> ids;
        for (const LinkRow& row : replyCase<LinkReply::Rows>(ana.send(LinkRequest{LinkRequest::List{query}})).rows)
            ids.push_back(row.id);
        return ids;
    };
    // Without models the list is simply empty. Unlike a question, a search is not refused for want
    // of them.
    EXPECT_TRUE(listed("kilowatt").empty()) << "no models, no search by meaning";
    {
        // The connection's thread reads the asker under the same mutex.
        const std::lock_guard hold(library->lock);
        library->answering = test::wordSearchAsker(*store);
    }
    EXPECT_EQ(listed("kilowatt"), std::vector<std::int64_t>{bill});
    EXPECT_EQ(listed("Stadtwerke"), std::vector<std::int64_t>{bill}) << "found by its row, listed once";
}

TEST_F(PhoneLinkTest, AListOfThousandsSendsTheRowsThatFitOneReply) {
    std::vector<LibraryRow> rows(6000);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        rows[index].id = static_cast<std::int64_t>(index + 1);
        // Long names with letters of several bytes make the size in bytes differ from the count of
        // characters, and it is the bytes that a frame limits.
        rows[index].name = "Kontoauszug Girokonto Nr. " + std::to_string(index) +
                           " \xE2\x80\x94 Sparkasse M\xC3\xBCnchen, "
                           "Jahresabschluss und Zinsbescheinigung.pdf";
        rows[index].title = rows[index].name;
        rows[index].issuer = "Stadtsparkasse M\xC3\xBCnchen";
        rows[index].date = "2025-12-31";
        rows[index].totalCents = 123'456'789;
        rows[index].currency = "EUR";
        rows[index].pages = 12;
    }
    const auto listed = listedRows(rows);
    ASSERT_LT(listed.size(), rows.size());
    ASSERT_GT(listed.size(), 1000u);
    // What is sent is an unbroken run from the top: no row is skipped to make room for a shorter
    // one after it.
    for (std::size_t index = 0; index < listed.size(); ++index) ASSERT_EQ(listed[index].id, rows[index].id);
    const auto size = encodeLinkReply(LinkReply{LinkReply::Rows{listed}}).size();
    EXPECT_LE(size, LinkFrame::maxJSON);
    // The cut is exact. The list as it stands fits, and with the next row added it would be over
    // the limit, so stopping too early fails this test as well.
    auto oneMore = listed;
    oneMore.push_back(linkRow(rows[listed.size()]));
    EXPECT_GT(encodeLinkReply(LinkReply{LinkReply::Rows{oneMore}}).size(), LinkFrame::maxJSON);
}

TEST_F(PhoneLinkTest, AScanFromThePhoneIsTakenInLikeAnImport) {
    Phone ana = paired();
    ana.hello();
    const Bytes sealKey = access->snapshot().store->sealPrivateKey().publicKey().rawRepresentation();
    const std::string pdf = pdfBytes("Quittung B\xC3\xA4"
                                     "ckerei");
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 2;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    // Leaves it to the C library whether summer time applies. Building the time from local parts
    // gives the file name expected below in any time zone. The month counts from 0, so 2 is March.
    local.tm_isdst = -1;
    const auto scannedAt = std::chrono::system_clock::from_time_t(std::mktime(&local));
    const auto sealed =
        SealedScan::seal(Bytes(pdf.begin(), pdf.end()),
                         SealedScan::Header{"Brot f\xC3\xBCr Sonntag", 1, ScanTime::from(scannedAt)}, sealKey);
    const LinkUUID scanID = *LinkUUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const LinkRequest send{LinkRequest::Send{scanID, 1, LinkDate{0}}};
    // The same scan is sent twice under one id, as a phone does when it missed the first reply.
    // The first is reported as new and the second as already there, and just one document results.
    EXPECT_EQ(replyCase<LinkReply::Received>(ana.send(send, sealed)), LinkReply::Received{false});
    EXPECT_EQ(replyCase<LinkReply::Received>(ana.send(send, sealed)), LinkReply::Received{true});
    // Reading is asked for after both sends, the repeated one included.
    EXPECT_EQ(library->readingStarts, 2);

    const auto rows = store->rows().libraryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Phone scan 2026-03-02 09.05.07.pdf");
    const auto origin = Json::parse(
        text("SELECT payload FROM custody_events WHERE type = 'document_added' ORDER BY sequence DESC LIMIT 1"));
    EXPECT_EQ(origin["origin"], "iphone");
    EXPECT_EQ(origin["phone"], "Ana's phone");
    EXPECT_EQ(origin["phone_pin"], ana.identity.pin());
    EXPECT_EQ(origin["scan_id"], scanID.text());
    EXPECT_EQ(origin["note"], "Brot f\xC3\xBCr Sonntag");
    const Bytes kept = store->fileData(rows[0].sha256);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), pdf);
    // The staged copy must be gone once the scan is in the library, so anything found below the
    // staging folder is a failure.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(stagingRoots(library->root).front())) {
        ADD_FAILURE() << "left in staging: " << entry.path();
    }

    // The note is the document's last fact.
    const auto opened = replyCase<LinkReply::Document>(ana.send(LinkRequest{LinkRequest::Document{rows[0].id}}));
    EXPECT_EQ(opened.document.facts.back(), (LinkFact{"Note", "Brot f\xC3\xBCr Sonntag"}));

    const auto sent = replyCase<LinkReply::Sent>(ana.send(LinkRequest{LinkRequest::Sent{}})).items;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, scanID);
    EXPECT_TRUE(sent[0].row && sent[0].row->waiting);
    EXPECT_EQ(sent[0].waitingReason, "Your computer has 1 documents to read");
    // One second more than the 604,800 of seven days: a scan sent that long ago is no longer
    // listed.
    shift = std::chrono::seconds(604'801);
    EXPECT_TRUE(replyCase<LinkReply::Sent>(ana.send(LinkRequest{LinkRequest::Sent{}})).items.empty());
    shift = 0s;

    Bytes broken = sealed;
    // Changes the last byte of the sealed part. The body has to open even when the scan's id is
    // already known, so this is refused rather than reported as received.
    broken.back() ^= 1;
    EXPECT_EQ(refusalOf(ana.send(send, broken)).reason, Refusal::Reason::failed);
}

// Paired phones of the test's own start bodies that announce the most a frame carries on many
// connections and send little of them: the application's memory grows by what they sent, not by
// what they announced, and its listener goes on answering.
TEST_F(PhoneLinkTest, StalledBodiesOnManyConnectionsCostOnlyWhatArrived) {
    std::vector<test::TestPeer> phones;
    for (int i = 0; i < 3; ++i) phones.push_back(rawPaired());
    const std::uint16_t port = *access->listeningPort();
    // Called after the pairings, so the peak measured below comes from the stalled connections and
    // not from setting the phones up.
    test::resetPeakResident();
    const long before = test::peakResidentKiB();
    std::vector<std::unique_ptr<test::RawTlsClient>> stalled;
    // Two phones send a first MiB; every other body waits for room, its header read.
    for (const auto& phone : phones) {
        for (int connection = 0; connection < 3; ++connection) {
            // The addresses tell which phone of the vector this is: of nine connections, the first
            // of each of the first two phones sends 1 MiB, and the other seven send the header
            // alone.
            const bool sends = connection == 0 && &phone != &phones.back();
            stalled.push_back(std::make_unique<test::RawTlsClient>());
            ASSERT_TRUE(stalled.back()->open(port, {&phone}));
            ASSERT_TRUE(stalled.back()->write(test::startedSend(LinkFrame::maxBody, sends ? 1 << 20 : 0)));
        }
    }
    ASSERT_TRUE(eventually(
        [&] {
            // Memory is measured only when each connection's bytes have been taken or the listener
            // has ended it. An earlier reading could miss data still under way.
            return std::all_of(stalled.begin(), stalled.end(), [](const auto& client) {
                return test::takenByListener(client->fd()) || test::endedByListener(client->fd());
            });
        },
        60s));
    // The limit is 64 MiB in KiB, raised by a factor for builds with sanitizers. The bodies
    // announced come to about 1,890 MiB, so setting memory aside by announcement would go far past
    // it.
    EXPECT_LT(test::peakResidentKiB() - before, 64 * 1024 * test::sanitizedMemory)
        << "nine bodies of 210 MiB announced";
    test::RawTlsClient list;
    // The first phone already has three stalled connections, and a fourth one from it must still
    // be answered.
    ASSERT_TRUE(list.open(port, {&phones[0]}));
    ASSERT_TRUE(list.write(test::frame(R"({"list":{"query":""}})")));
    const auto rows = list.readFrame();
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->json.starts_with(R"({"rows":)")) << rows->json;
}

// Sockets that connect from the phone's address and never speak keep nobody out.
TEST_F(PhoneLinkTest, IdleSocketsOnThePhonesAddressDoNotKeepItOut) {
    Phone ana = paired();
    // Holds the sockets open until the hello has been answered; they get as far as TCP and never
    // begin TLS.
    std::vector<std::unique_ptr<test::RawTlsClient>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<test::RawTlsClient>());
        ASSERT_TRUE(idle.back()->connectTcp(ana.port));
    }
    EXPECT_TRUE(std::holds_alternative<LinkReply::Welcome>(ana.hello().value));
}

// A scan is taken in only when its bytes are a PDF's, whatever it is called: anything else is
// refused before the phone hears "received", and nothing of it stays.
TEST_F(PhoneLinkTest, AScanThatIsNotAPdfIsRefusedBeforeItIsReceived) {
    Phone ana = paired();
    ana.hello();
    const Bytes sealKey = access->snapshot().store->sealPrivateKey().publicKey().rawRepresentation();
    struct Case {
        const char* what;
        std::string bytes;
        bool taken;
    };
    // The photo's length is given because its bytes include zeros, where a plain C string would
    // end. The web page does hold a PDF's opening mark, but after other bytes, so finding it
    // somewhere in the file must not be enough.
    const Case cases[] = {
        {"a photo", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12) + std::string(4000, '\x7F'), false},
        {"text",
         "Kassenbon B\xC3\xA4"
         "ckerei M\xC3\xBC"
         "ller 3,20 \xE2\x82\xAC\n",
         false},
        {"a web page naming a PDF", "<html><body>%PDF-1.7</body></html>", false},
        {"nothing", "", false},
        {"a PDF", pdfBytes("Quittung"), true},
    };
    for (const auto& [what, bytes, taken] : cases) {
        const auto sealed = SealedScan::seal(
            Bytes(bytes.begin(), bytes.end()),
            SealedScan::Header{std::nullopt, 1, ScanTime::from(std::chrono::system_clock::now())}, sealKey);
        // Counted anew for each case, so the check doesn't depend on which cases came before.
        const auto before = store->rows().libraryRows().size();
        const auto reply = ana.send(LinkRequest{LinkRequest::Send{LinkUUID{}, 1, LinkDate{0}}}, sealed);
        if (taken) {
            EXPECT_EQ(replyCase<LinkReply::Received>(reply), LinkReply::Received{false}) << what;
            EXPECT_EQ(store->rows().libraryRows().size(), before + 1) << what;
            continue;
        }
        EXPECT_EQ(refusalOf(reply), (Refusal{Refusal::Reason::failed, "Your computer couldn't add this scan."}))
            << what;
        EXPECT_EQ(store->rows().libraryRows().size(), before) << what;
    }
    std::error_code none;
    // The error code makes a staging folder that isn't there count as empty instead of throwing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(stagingRoots(library->root).front(), none)) {
        ADD_FAILURE() << "left in staging: " << entry.path();
    }
}

// A sealed scan in the form a phone writes, with its header given as raw text.
Bytes sealedWithHeader(const std::string& header, const std::string& pdf, const Bytes& sealKey) {
    // SealedScan::seal takes its header as a struct and so can't produce a malformed one. Writing
    // the layout by hand gives a scan that decrypts correctly and fails only at its header.
    HPKE::Sender sender(XWingMLKEM768X25519::PublicKey(sealKey),
                        {reinterpret_cast<const std::uint8_t*>(SealedScan::info.data()), SealedScan::info.size()});
    const auto size = static_cast<std::uint32_t>(header.size());
    // The header's length goes first, in four bytes with the highest first: the eight characters
    // of "pages: 1" give 0, 0, 0, 8. It is sealed together with the header and the PDF.
    const std::uint8_t prefix[4] = {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                                    static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    // The spans only borrow the prefix, the header and the PDF, so these must live until seal has
    // run.
    const HPKE::ByteSpan parts[] = {prefix,
                                    {reinterpret_cast<const std::uint8_t*>(header.data()), header.size()},
                                    {reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()}};
    const Bytes& encapsulated = sender.encapsulatedKey();
    const auto keySize = static_cast<std::uint32_t>(encapsulated.size());
    // Outside the encryption stand the length of the encapsulated key and the key itself, which
    // the receiver needs before it can decrypt. Both must be in place before seal adds the
    // ciphertext behind them.
    Bytes sealed = {static_cast<std::uint8_t>(keySize >> 24), static_cast<std::uint8_t>(keySize >> 16),
                    static_cast<std::uint8_t>(keySize >> 8), static_cast<std::uint8_t>(keySize)};
    sealed.insert(sealed.end(), encapsulated.begin(), encapsulated.end());
    sender.seal(parts, {}, sealed);
    return sealed;
}

// What goes wrong with a scan reaches the phone as a sentence for the person: never the words of
// the code that found it, and never another platform's computer.
TEST_F(PhoneLinkTest, AScanThatCannotBeTakenInIsRefusedInASentence) {
    Phone ana = paired();
    ana.hello();
    const Bytes sealKey = access->snapshot().store->sealPrivateKey().publicKey().rawRepresentation();
    const std::string pdf = pdfBytes("Lieferschein");
    const Bytes sealed = SealedScan::seal(Bytes(pdf.begin(), pdf.end()),
                                          SealedScan::Header{std::nullopt, 1, ScanTime{800'000'000}}, sealKey);
    Bytes changed = sealed;
    // Lands in the middle of the scan and keeps its length, so only decryption can notice it.
    changed[changed.size() / 2] ^= 1;
    const std::string cannotOpen = "Your computer couldn't open this scan. Send it again.";
    struct Case {
        const char* what;
        Bytes body;
        std::function<void()> before;
        std::string text;
    };
    // The first case keeps three bytes, fewer than the length in front needs. The two with a bad
    // header decrypt well and fail afterwards, yet the phone gets the same sentence. The staging
    // case comes last because the file it leaves behind would block any scan after it.
    const Case cases[] = {
        {"cut short", Bytes(sealed.begin(), sealed.begin() + 3), {}, cannotOpen},
        {"changed on the way", changed, {}, cannotOpen},
        {"a header that is no JSON", sealedWithHeader("pages: 1", pdf, sealKey), {}, cannotOpen},
        {"a header without its time", sealedWithHeader(R"({"pages":1})", pdf, sealKey), {}, cannotOpen},
        {"no folder to stage it in", sealed,
         [&] {
             // A plain file takes the staging folder's place, so the folder can't be created. This
             // works only while no folder of that name exists, and so the scans before it must
             // have failed before they were staged.
             const auto staging = stagingRoots(library->root).front();
             writeFile(staging.parent_path(), staging.filename().string(), "not a folder");
         },
         "Your computer couldn't finish this. Try again."},
    };
    for (const auto& [what, body, before, text] : cases) {
        if (before) before();
        const Refusal refused = refusalOf(ana.send(LinkRequest{LinkRequest::Send{LinkUUID{}, 1, LinkDate{0}}}, body));
        EXPECT_EQ(refused, (Refusal{Refusal::Reason::failed, text})) << what;
    }
    // None of the refused scans may leave a document behind.
    EXPECT_TRUE(store->rows().libraryRows().empty());
}

// The scan read as the library reads an import: the real page and inference services with the
// tiny models behind the reading that the scan's arrival starts, its pages read and kept and its
// prose written by the model; only the card is left blank.
TEST_F(PhoneLinkTest, AScanFromThePhoneIsReadToItsTextWithTheModels) {
    testing::useTwoCores();
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    InferenceClient inference;
    PagesClient pages;
    testing::Folder models;
    const auto reader =
        std::make_shared<LibraryModels>(testing::tinySession(inference, models.path, 16384), inference, pages);
    Importer::Stages stages = LibraryStages::make(reader);
    // The card stays blank: the tiny model's cards are nonsense, cut off at any length.
    stages.index = [](const LanedStore& laned, std::int64_t id, Gate&, std::stop_token) {
        laned([&](ImportStore& opened) {
            opened.chunks().saveIndex(DocumentCard::blank(), {}, {}, std::nullopt, id, 0);
        });
    };
    stages.people = {};
    Importer importer(library->open, std::move(stages));
    importer.retryDelay = 0s;
    // The test never starts the importer itself. The scan's arrival calls startReading, and that
    // runs this function.
    library->reading = [&] { importer.start(); };

    Phone ana = paired();
    ana.hello();
    BenchPDFs::write(1, BenchPDFs::Kind::digital, folder / "scan.pdf");
    std::ifstream in(folder / "scan.pdf", std::ios::binary);
    const std::string pdf{std::istreambuf_iterator<char>(in), {}};
    const Bytes sealKey = access->snapshot().store->sealPrivateKey().publicKey().rawRepresentation();
    const auto sealed = SealedScan::seal(
        Bytes(pdf.begin(), pdf.end()),
        SealedScan::Header{std::nullopt, 1, ScanTime::from(std::chrono::system_clock::now())}, sealKey);
    const LinkRequest send{LinkRequest::Send{*LinkUUID::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0"), 1, LinkDate{0}}};
    EXPECT_EQ(replyCase<LinkReply::Received>(ana.send(send, sealed)), LinkReply::Received{false});
    // Receiving only starts the reading, which goes on after the phone has its reply, so the
    // checks below have to wait for its end.
    importer.waitUntilFinished();
    // The function refers to the local importer and must not outlast it, as the library lives on
    // until the fixture is taken down.
    library->reading = {};

    const auto rows = store->rows().libraryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text("SELECT status FROM documents WHERE id = ?1", {rows[0].id}), "saved");
    EXPECT_EQ(store->documents().counts().reading, 0);
    // Shows that the page's text was taken from the PDF's own text layer.
    EXPECT_EQ(text("SELECT group_concat(source) FROM pages WHERE document_id = ?1", {rows[0].id}), "text-layer");
    const std::string page = text("SELECT text FROM pages WHERE document_id = ?1", {rows[0].id});
    EXPECT_NE(page.find("Account statement, page 1"), std::string::npos) << page;
    const auto opened = replyCase<LinkReply::Document>(ana.send(LinkRequest{LinkRequest::Document{rows[0].id}}));
    EXPECT_FALSE(opened.document.row.waiting);
    // Compared with the stored prose and not with fixed words, because a model wrote it. The next
    // line is needed as well, since two empty texts would also be equal.
    EXPECT_EQ(opened.document.text, store->documents().prose(rows[0].id)) << "the phone opens it with its text";
    EXPECT_FALSE(opened.document.text.value_or("").empty());
    inference.quit();
    pages.quit();
    ::unsetenv("QOR_SERVICE_DIR");
}

TEST_F(PhoneLinkTest, QuestionsAreAnsweredOneAtATimeWithinTheirLimits) {
    const std::int64_t bill = imported("Heizung.pdf", "boiler");
    Phone ana = paired();
    ana.hello();
    // No asker is set yet, which is how the library says that the models aren't there.
    EXPECT_EQ(refusalOf(ana.send(LinkRequest{LinkRequest::Ask{"What is due?", {}}})),
              (Refusal{Refusal::Reason::failed, phoneNeedsModelsText()}));
    EXPECT_EQ(phoneNeedsModelsText().find("Download them") != std::string::npos, ModelStore{}.canDownload())
        << "a build that downloads nothing says so";

    // Holds the model's answer back until the test lets go, so the first question is certain to be
    // still under way when the second one arrives.
    std::promise<void> release;
    // Shared, so that it can be waited on more than once if the model is called again.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    Asker asker = test::wordSearchAsker(*store);
    // The boiler's document is not read yet: the answer can only be the model's own, marked so.
    asker.generate = [&](const GenerateRequest&, std::stop_token) {
        ++calls;
        released.wait();
        return test::replyOf("Not from your documents: boilers are serviced yearly.\n| Date | Amount |\n|---|---|\n"
                             "| 2026-01-05 | 40 \xE2\x82\xAC |\n| 2026-02-05 | 42 \xE2\x82\xAC |\nSee [1].");
    };
    // Refers to the local asker, and the copy placed in the library does the same. That asker must
    // therefore live until the first question has been answered.
    asker.stream = [&](const GenerateRequest& request, const Asker::Pieces&, std::stop_token stop) {
        return asker.generate(request, stop);
    };
    {
        const std::lock_guard hold(library->lock);
        library->answering = asker;
    }
    // One question is too long and the other is nothing but white space; both are refused with the
    // same words.
    for (const std::string& question : {std::string(2001, 'x'), std::string(" \n\t ")}) {
        EXPECT_EQ(refusalOf(ana.send(LinkRequest{LinkRequest::Ask{question, {}}})),
                  (Refusal{Refusal::Reason::tooLarge, "Ask that in fewer words."}));
    }
    // The refused questions never reached the point where an answer begins.
    EXPECT_EQ(library->written, 0);

    // A second phone, because the limit of one question at a time holds across phones and not for
    // each one.
    Phone bea = paired("Bea's phone");
    bea.hello();
    auto first = std::async(std::launch::async, [&] {
        return ana.send(LinkRequest{LinkRequest::Ask{"what did the boiler cost", {}}});
    });
    // Once the model has been called, the first question certainly holds the place, and the checks
    // below don't depend on timing.
    ASSERT_TRUE(eventually([&] { return calls > 0; }));
    EXPECT_TRUE(PhoneService::answering());
    EXPECT_EQ(library->written, 1);
    // Refused at once and not queued. The first answer is let go only after this reply, so a
    // question that waited its turn would never get here.
    EXPECT_EQ(refusalOf(bea.send(LinkRequest{LinkRequest::Ask{"and the water?", {}}})),
              (Refusal{Refusal::Reason::busy, "Your computer is answering another question. Try again soon."}));
    release.set_value();
    const auto answered = first.get();
    EXPECT_FALSE(PhoneService::answering());
    EXPECT_EQ(library->written, 0);
    if (const auto* refusal = std::get_if<Refusal>(&answered)) {
        ADD_FAILURE() << refusal->text;
    } else {
        const auto& answer = std::get<LinkReply::Answer>(std::get<0>(answered).first.value).answer;
        // The model's table reaches the phone without its bars: the header row that starts with
        // Date and the rule below it are dropped, and each remaining row becomes one line of
        // cells.
        EXPECT_EQ(answer.text.find('|'), std::string::npos) << answer.text;
        EXPECT_NE(answer.text.find("2026-01-05 \xC2\xB7 40 \xE2\x82\xAC"), std::string::npos) << answer.text;
        (void)bill;
    }
}

TEST(PlainAnswerText, TablesBecomeLinesOfCells) {
    struct Case {
        const char* text;
        const char* plain;
    };
    // The header of the first table is dropped because it starts with Date, while the second table
    // keeps its own and loses only the rule. In the third case a single row without a rule is
    // still taken for cells, its empty middle cell is skipped, and the sentence and blank line
    // before it stay as they are.
    const Case cases[] = {
        {"| Date | Amount |\n|---|---|\n| 2026-01-05 | 40 |\n| 2026-02-05 | 42 |",
         "2026-01-05 \xC2\xB7 40\n2026-02-05 \xC2\xB7 42"},
        {"| Shop | Amount |\n|---|---|\n| B\xC3\xA4"
         "cker | 4 |",
         "Shop \xC2\xB7 Amount\nB\xC3\xA4"
         "cker \xC2\xB7 4"},
        {"Total [1].\n\n|  a ||  b  |", "Total [1].\n\na \xC2\xB7 b"},
        {"", ""},
    };
    for (const auto& [text, plain] : cases) EXPECT_EQ(plainAnswerText(text), plain) << text;
}

} // namespace
} // namespace qor
