// The vault session's core against a real keyring: creating, unlocking, the custody record,
// backing up, restoring and erasing, with the file format checked by an independent derivation.

#include "base/LowerHex.h"
#include "base/PlainError.h"
#include "database/SealedFile.h"
#include "testing/ArchiveTestSupport.h"
#include "testing/MemoryScan.h"
#include "testing/StorageTestSupport.h"
#include "opening/VaultSession.h"
#include "store/records/NotificationStore.h"
#include "store/custody/CustodyStore.h"
#include "store/documents/DocumentStore.h"

#include <vault/ChainHead.h>
#include <QorInference/InferenceClient.h>
#include <QorInference/ModelCatalog.h>
#include <QorPages/PagesClient.h>
#include <QorPages/SamplePDF.h>
#include <tests/support/ChildProcesses.h>
#include <tests/support/KeyringDaemon.h>
#include <platform/SystemLog.h>
#include <vault/VaultError.h>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sodium.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <string.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <iterator>
#include <algorithm>
#include <limits>
#include <map>

namespace qor::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string password = "Tr\xC3\xA4ume sind Schäume 42";
const std::string otherPassword = "a different library's password";

// A file that can't be opened reads as an empty string and doesn't fail, so two missing files
// would compare as equal.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A mount namespace of this process's own, made before any thread starts, so that a test can
// mount a small file system of its own and fill it or make it read-only. Needs root.
const bool ownMounts = [] {
    // The chain stops at the first step that fails, so true means that all three worked. unshare
    // moves only the calling thread, while threads made later inherit its namespace. The private
    // remount keeps the small disks mounted below from spreading to the rest of the system.
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// Gives a test case a folder that is, when asked for and possible, an 8 MB tmpfs of its own, and
// takes the mount away again at the end of its scope. A caller that asked for a disk must look at
// mounted before relying on it, since a refused mount leaves an ordinary folder.
class SmallDisk {
public:
    // Only a folder, not mounted, when small is false.
    SmallDisk(fs::path where, bool small) : at(std::move(where)) {
        fs::create_directories(at);
        mounted = small && ownMounts && ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=8m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
    // The kernel refuses this while a file on the disk is open for writing, so the session has to
    // be locked first.
    bool makeReadOnly() const { return ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
    // Writes a file until no byte more fits.
    void fill() const {
        // Starts with 4096-byte writes and halves the size whenever one fails or comes up short,
        // down to single bytes. A failed open gives -1; the writes then fail too and the loop
        // still ends.
        const int file = ::open((at / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'x');
        for (std::size_t size = block.size(); size > 0; size /= 2)
            while (::write(file, block.data(), size) == ssize_t(size)) {}
        ::close(file);
    }

    const fs::path at;
    bool mounted = false;
};

// Each test gets its own recovery key and library path, while one keyring daemon serves the whole
// suite. A test that stops the daemon therefore has to start it again before it ends, or the next
// tests would run without a keyring.
class VaultSessionTest : public LibraryFolder {
protected:
    static void SetUpTestSuite() { daemon.start(); }
    static void TearDownTestSuite() { daemon.remove(); }
    // The base class runs first because folder, from which the library's path is built, belongs to
    // it. The library itself isn't made here; that is left to each test and its call of create.
    void SetUp() override {
        LibraryFolder::SetUp();
        library = folder / "Quorrel" / "Library";
        code = RecoveryCode::generate();
    }
    // The keyring outlives the single test, so the records written to it are taken out here, or
    // the next test would start with them.
    void TearDown() override {
        ChainHead::removeAll();
        LibraryFolder::TearDown();
    }

    ImportStore& store(VaultSession& session) { return *session.library()->store; }
    // Seals the text under its own SHA-256 digest and then lists it under the same stem, which
    // ties the row to the file. The name is the first 12 bytes of the text, so "a first receipt"
    // becomes "a first rece.pdf". A failed assertion ends just this helper, not the test that
    // called it.
    void addDocument(VaultSession& session, const std::string& text) {
        const fs::path source = folder / "source";
        std::ofstream(source, std::ios::binary) << text;
        const std::string stem = sha256Hex(text);
        store(session).sealFile(source, stem);
        ASSERT_TRUE(store(session).documents().addDocument(stem, text.substr(0, 12) + ".pdf", std::int64_t(text.size()),
                                                           "saved", "test", {}));
    }
    // Opened from the vault file on disk with the recovery key, so it works while the session is
    // locked, but only as long as that file is one made with code.
    SymmetricKey rootKey() const { return VaultFile::read(library)->open(code); }
    std::string vaultID() const { return VaultFile::read(library)->id; }
    // What the keyring holds for this library: the number and hash of the last recorded event,
    // looked up by the vault's id with the custody key, or none when there is no entry.
    std::optional<std::pair<std::int64_t, Bytes>> record() const {
        return ChainHead::load(vaultID(), VaultFile::custodyKey(rootKey()));
    }
    std::int64_t documents(VaultSession& session) {
        return store(session).database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT count(*) FROM documents")[0][0].intValue().value_or(-1);
        });
    }
    // Turns an expected failure into its text and keeps it in failures, which the test on leaked
    // secrets searches. An operation that doesn't fail is itself reported and gives an empty text.
    std::string failureOf(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const std::exception& error) {
            failures.push_back(error.what());
            return error.what();
        }
        ADD_FAILURE() << "did not fail";
        return "";
    }
    // Every file below root with the digest of its contents.
    static std::map<std::string, std::string> filesBelow(const fs::path& root) {
        // The paths are relative to root, so two maps are equal when the same files hold the same
        // bytes. Empty folders and permissions aren't seen.
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                found[entry.path().lexically_relative(root)] = sha256Hex(contents(entry.path()));
        return found;
    }
    // The contents of every file below root.
    static std::vector<std::string> contentsBelow(const fs::path& root) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) found.push_back(contents(entry.path()));
        return found;
    }

    static testing::KeyringDaemon daemon;
    fs::path library;
    RecoveryCode code;
    std::vector<std::string> failures;
};

testing::KeyringDaemon VaultSessionTest::daemon;

TEST_F(VaultSessionTest, ACreatedLibraryUnlocksWithEitherSecretAndKeepsItsHeadRecorded) {
    {
        VaultSession session(library);
        session.create(password, code);
        ASSERT_TRUE(session.library());
        EXPECT_EQ(session.custodyProblem(), std::nullopt);
        struct stat info {};
        ASSERT_EQ(::stat(library.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(store(session).custody().custodyTypes().front().first, "vault_created");
        const auto head = store(session).custody().custodyHead();
        // Creating already records the first head in the keyring, and later changes must move the
        // record along, which is checked again after the document is added.
        EXPECT_EQ(record(), (std::pair{head->sequence, head->hash}));
        addDocument(session, "a first receipt");
        EXPECT_EQ(record()->first, store(session).custody().custodyHead()->sequence);

        // Held past the lock on purpose: the lock closes the store itself, so whoever still has a
        // pointer to it gets an error instead of data.
        const std::shared_ptr<ImportStore> open = session.library()->store;
        session.lock("command");
        EXPECT_FALSE(session.library());
        EXPECT_EQ(failureOf([&] { open->documents().counts(); }), "The library is locked.");
        EXPECT_EQ(failureOf([] { VaultSession(fs::temp_directory_path() / "qor-no-library-here").unlock(password); }),
                  "There's no library in this folder.");
        EXPECT_EQ(failureOf([&] { session.create(password, code); }), "There's a library in this folder already.");
    }
    // A fresh session has to work from the folder alone. The second unlock below comes without a
    // lock in between, with the recovery key read back from its own text.
    VaultSession session(library);
    session.unlock(password);
    EXPECT_EQ(documents(session), 1);
    EXPECT_EQ(session.custodyProblem(), std::nullopt);
    session.unlock(RecoveryCode::parse(code.text()).value());
    EXPECT_EQ(documents(session), 1);
    EXPECT_EQ(session.custodyProblem(), std::nullopt);
}

// The library names the models and prompts in force when its first document is saved, and names
// them again only after they change.
TEST_F(VaultSessionTest, SavedDocumentsNameTheModelsInForce) {
    const ModelManifest inForce = ModelManifest::of(ModelCatalog::row(ModelCatalog::tierInForce()));
    const auto save = [&](VaultSession& session, const std::string& name) {
        ImportStore& s = store(session);
        ASSERT_TRUE(s.documents().addDocument(sha256Hex(name), name, 10, "queued", "test", {}));
        const std::int64_t id = s.database().withConnection([&](const SQLConnection& c) {
            return c.query("SELECT id FROM documents WHERE name = ?1", {name})[0][0].intValue().value_or(-1);
        });
        s.documents().setPageCount(1, id);
        s.documents().savePage(id, 1, "Total 12.50", std::nullopt, std::nullopt, "text-layer", std::nullopt, 0,
                               std::nullopt);
        s.documents().finishDocument(id);
    };
    const auto manifests = [&](VaultSession& session) {
        return store(session).database().withConnection([](const SQLConnection& c) {
            std::vector<std::string> found;
            for (const SQLRow& row : c.query("SELECT payload FROM custody_events WHERE type IN ('models', "
                                             "'document_saved') ORDER BY sequence"))
                found.push_back(nlohmann::json::parse(*row[0].textValue()).at("manifest"));
            return found;
        });
    };
    {
        VaultSession session(library);
        session.create(password, code);
        save(session, "first.pdf");
        EXPECT_EQ(manifests(session), (std::vector<std::string>{inForce.id, inForce.id}));
    }
    VaultSession session(library);
    session.unlock(password);
    save(session, "second.pdf");
    // One models event and two saved documents. The second save adds one entry, not two; had the
    // new session named the models again, there would be four.
    EXPECT_EQ(manifests(session), (std::vector<std::string>{inForce.id, inForce.id, inForce.id}));
    const auto models = store(session).database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT payload FROM custody_events WHERE type = 'models'"); });
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(*models[0][0].textValue()).at("prompts"), PromptVersion::current());
}

TEST_F(VaultSessionTest, WrongSecretsGiveTheirTextsAndChangeNothing) {
    VaultSession session(library);
    session.create(password, code);
    addDocument(session, "kept");
    session.lock("command");
    // Taken after the lock, when the closing event is written and the files are at rest. The
    // failed attempts below must leave these digests and the keyring's entry as they are.
    const auto before = filesBelow(library);
    const auto recorded = record();
    EXPECT_EQ(failureOf([&] { session.unlock(std::string("Tr\xC3\xA4ume sind Sch\xC3\xA4ume 43")); }),
              "That password isn't right.");
    EXPECT_EQ(failureOf([&] { session.unlock(RecoveryCode::generate()); }), "That recovery key isn't right.");
    EXPECT_FALSE(session.library());
    EXPECT_EQ(filesBelow(library), before);
    EXPECT_EQ(record(), recorded);
}

// The file format checked without the vault code: libsodium's Argon2id, OpenSSL's AES-GCM and
// HKDF called here directly, and the database opened with the raw key through SQLite itself.
TEST_F(VaultSessionTest, KeysDerivedIndependentlyOpenTheDatabaseAndTheSealedFiles) {
    // ASCII has the same bytes under every Unicode normalization, so the password can be handed to
    // libsodium below exactly as it was given to the session.
    const std::string ascii = "plain ascii password";
    {
        VaultSession session(library);
        session.create(ascii, code);
        addDocument(session, "independently read");
        // The opened library carries the custody key for the keyed digests of origins.
        ASSERT_TRUE(session.library()->custodyKey);
        EXPECT_EQ(*session.library()->custodyKey, VaultFile::custodyKey(rootKey()));
    }
    const auto json = nlohmann::json::parse(contents(library / "vault.json"));
    // EVP_DecodeBlock counts padding as data, so the = signs are taken off the size: a 16-byte
    // salt is 24 characters ending in ==, which decode to 18 bytes, less 2. A 60-byte wrap is 80
    // characters without padding.
    auto base64 = [](const std::string& text) {
        Bytes out(text.size());
        const int size =
            EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        out.resize(std::size_t(size) - std::count(text.end() - 2, text.end(), '='));
        return out;
    };
    const Bytes salt = base64(json["kdf"]["salt"]);
    ASSERT_EQ(salt.size(), 16u);
    // The two limits are part of the derivation: crypto_pwhash below is given the same 3 passes
    // and 268435456 bytes, which is 256 MiB, and other values would give another key.
    ASSERT_EQ(json["kdf"]["opsLimit"], 3);
    ASSERT_EQ(json["kdf"]["memLimit"], 268435456);
    const std::string id = json["id"];
    unsigned char passwordKey[32];
    ASSERT_EQ(crypto_pwhash(passwordKey, 32, ascii.data(), ascii.size(), salt.data(), 3, 268435456,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    // A wrap is a 12-byte nonce, the 32-byte encrypted root key from offset 12 and a 16-byte tag
    // from offset 44, 60 bytes in all. The added data names the wrap's purpose and the vault's id,
    // so a wrap moved to another vault or another use doesn't verify.
    auto unwrap = [&](const Bytes& wrap, const unsigned char* key, const std::string& aad) {
        EXPECT_EQ(wrap.size(), 60u);
        Bytes root(32);
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int n = 0;
        EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, wrap.data());
        EVP_DecryptUpdate(context, nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()), int(aad.size()));
        EVP_DecryptUpdate(context, root.data(), &n, wrap.data() + 12, 32);
        // The tag must be set before the final call, since that is where GCM compares it; a result
        // of 1 means that key, encrypted bytes and added data all fit together.
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t*>(wrap.data() + 44));
        EXPECT_EQ(EVP_DecryptFinal_ex(context, root.data() + 32, &n), 1) << aad;
        EVP_CIPHER_CTX_free(context);
        return root;
    };
    // No salt is set, so the info text alone tells apart the keys that come from one root key.
    auto hkdf = [](const Bytes& material, const std::string& info) {
        Bytes out(32);
        std::size_t size = out.size();
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
        EVP_PKEY_derive_init(context);
        EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256());
        EVP_PKEY_CTX_set1_hkdf_key(context, material.data(), int(material.size()));
        EVP_PKEY_CTX_add1_hkdf_info(context, reinterpret_cast<const unsigned char*>(info.data()), int(info.size()));
        EXPECT_EQ(EVP_PKEY_derive(context, out.data(), &size), 1);
        EVP_PKEY_CTX_free(context);
        return out;
    };
    const Bytes root = unwrap(base64(json["passwordWrap"]), passwordKey, "quorrel.vault.password." + id);
    // The recovery key goes through HKDF, without the slow password hash, and its wrap must yield
    // the same root key as the password's.
    const Bytes codeKey = hkdf(Bytes(code.bytes.begin(), code.bytes.end()), "quorrel.recovery");
    EXPECT_EQ(unwrap(base64(json["recoveryWrap"]), codeKey.data(), "quorrel.vault.recovery." + id), root);

    const Bytes databaseKey = hkdf(root, "quorrel.database");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((library / "library.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    SQLConnection connection{db};
    // Has to be the first statement, before anything reads the file. The x'...' form gives the 32
    // bytes as 64 hex digits to be used as the key itself and not as a passphrase.
    connection.query("PRAGMA key = \"x'" + lowerHex(databaseKey.data(), 32) + "'\"");
    const SQLRows rows = connection.query("SELECT sha256 FROM documents");
    sqlite3_close(db);
    ASSERT_EQ(rows.size(), 1u);
    const std::string stem = *rows[0][0].textValue();
    const Bytes files = hkdf(root, "quorrel.files");
    SymmetricKey filesKey;
    std::copy(files.begin(), files.end(), filesKey.begin());
    const auto document = SealedFile::read(library / "Files" / (stem + ".sealed"), stem, filesKey);
    EXPECT_EQ(std::string(document.begin(), document.end()), "independently read");
    const SymmetricKey custody = VaultFile::custodyKey(rootKey());
    EXPECT_EQ(hkdf(root, "quorrel.custody"), Bytes(custody.begin(), custody.end()));
}

TEST_F(VaultSessionTest, AnOlderCopyOfTheLibraryIsReportedAndHoldsTheRecord) {
    VaultSession session(library);
    session.create(password, code);
    session.lock("command");
    // Copied while the library is locked, with two events in it: its creation and this lock.
    fs::copy_file(library / "library.db", folder / "older.db");
    session.unlock(password);
    addDocument(session, "one");
    addDocument(session, "two");
    session.lock("command");
    const std::int64_t newest = record()->first;
    fs::copy_file(folder / "older.db", library / "library.db", fs::copy_options::overwrite_existing);
    // Left in place, the newer write-ahead log could be applied to the older database and spoil
    // the setup. Removing a file that isn't there is no error.
    fs::remove(library / "library.db-wal");
    fs::remove(library / "library.db-shm");

    const auto files = filesBelow(library / "Files");
    session.unlock(password);
    EXPECT_EQ(filesBelow(library / "Files"), files); // the documents the older copy doesn't list stay
    // The history ends at 2 because the check sees the copied database before this unlock adds an
    // event of its own.
    const std::string expected = "The library is older than its last recorded change (event " + std::to_string(newest) +
                                 ", but the history ends at 2). It may have been replaced with "
                                 "an earlier copy.";
    EXPECT_EQ(session.custodyProblem(), expected);
    EXPECT_EQ(store(session).bell().notifications(5).at(0).body, expected);
    // The record stays at the newest event even after a further change, as long as the older copy
    // hasn't been accepted. Moving it would wipe out the evidence that the library went back in
    // time.
    addDocument(session, "three");
    EXPECT_EQ(record()->first, newest);
}

TEST_F(VaultSessionTest, AMissingOrEmptyDatabaseIsAnErrorAndTheDocumentsStay) {
    VaultSession session(library);
    session.create(password, code);
    addDocument(session, "one");
    addDocument(session, "two");
    session.lock("command");
    const auto files = filesBelow(library / "Files");
    // The first case leaves an empty database file, the second removes it. Both must stop the
    // unlock, because a new empty database made in its place would list none of the sealed
    // documents.
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[&] { std::ofstream(library / "library.db", std::ios::trunc); },
         "The library's database is empty, so the library wasn't opened. Nothing was changed; restore the library "
         "from a backup."},
        {[&] { fs::remove(library / "library.db"); },
         "The library's database is missing, so the library wasn't opened. Nothing was changed; restore the "
         "library from a backup."},
    };
    for (const auto& [damage, sentence] : cases) {
        damage();
        // The log and its index are taken away with the database, so that nothing of the old
        // contents is left to open from.
        fs::remove(library / "library.db-wal");
        fs::remove(library / "library.db-shm");
        EXPECT_EQ(failureOf([&] { session.unlock(password); }), sentence);
        EXPECT_FALSE(session.library());
        EXPECT_EQ(filesBelow(library / "Files"), files);
    }
}

TEST_F(VaultSessionTest, WithoutAKeyringTheOpeningSaysSoAndAFailedRecordIsReported) {
    std::vector<std::string> log;
    // Catches the system log's entries in a local list. The earlier recorder is put back at the
    // end, because this one refers to that list and must not outlive it.
    auto previous = SystemLog::setRecorder(
        [&](SystemLog::Level, const std::string&, const std::string& entry) { log.push_back(entry); });
    VaultSession session(library);
    session.create(password, code);
    session.lock("command");
    daemon.stop();

    // A keyring that can't be reached doesn't stop the unlock; it shows as a custody problem on an
    // open library.
    session.unlock(password);
    ASSERT_TRUE(session.custodyProblem());
    EXPECT_EQ(session.custodyProblem()->rfind(
                  "This computer's record of the library's last change can't be read: No Secret Service", 0),
              0u)
        << *session.custodyProblem();
    // The record wasn't read at this opening, so the change isn't written to it either, and
    // holding it back isn't reported as a failed save.
    addDocument(session, "held while the record can't be read");
    EXPECT_EQ(session.headRecordFailure(), std::nullopt);

    daemon.start();
    // Opens again with the keyring back. The history is now ahead of the record by what was added
    // meanwhile, and that counts as no problem.
    session.unlock(password);
    EXPECT_EQ(session.custodyProblem(), std::nullopt);
    daemon.stop();
    log.clear();
    addDocument(session, "committed while the keyring is gone");
    ASSERT_TRUE(session.headRecordFailure());
    EXPECT_EQ(session.headRecordFailure()->rfind(
                  "This computer's record of the library's last change can't be saved: No Secret Service", 0),
              0u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("was not saved"), std::string::npos) << log[0];
    EXPECT_EQ(documents(session), 2);

    SystemLog::setRecorder(std::move(previous));
    daemon.start();
    // The next change that can be recorded clears the failure and brings the record up to the
    // current head, with no new unlock.
    addDocument(session, "recorded again");
    EXPECT_EQ(session.headRecordFailure(), std::nullopt);
    EXPECT_EQ(record()->first, store(session).custody().custodyHead()->sequence);
}

TEST_F(VaultSessionTest, ARestoreReplacesTheLibraryWithTheBackupAndSetsTheOldOneAside) {
    VaultSession session(library);
    session.create(password, code);
    addDocument(session, "in the backup");
    const fs::path backup = folder / "Library backup.tar";
    session.backUp(backup);
    // Read after backUp and before the next document: this is the head that the restored library
    // and its record must return to.
    const auto backedUpHead = store(session).custody().custodyHead();
    addDocument(session, "after the backup");

    session.restore(backup, password);
    EXPECT_FALSE(session.library());
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(library.parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind(".restore-", 0), 0u) << name;
        if (name.rfind("Library before restore ", 0) == 0) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].size(), std::string("Library before restore 2025-03-01T09-30-00Z").size()) << aside[0];
    EXPECT_EQ(aside[0].find(':'), std::string::npos);
    // The record goes back together with the library. Left at the newer event, it would have the
    // next unlock report the restored library as an older copy.
    EXPECT_EQ(record(), (std::pair{backedUpHead->sequence, backedUpHead->hash}));

    session.unlock(password);
    EXPECT_EQ(documents(session), 1);
    EXPECT_EQ(session.custodyProblem(), std::nullopt);
    session.lock("command");
    session.restore(backup, code);
    session.unlock(code);
    EXPECT_EQ(documents(session), 1);
}

TEST_F(VaultSessionTest, ARestoreWithinTheSecondOfAnEarlierOneKeepsBothSetAside) {
    VaultSession session(library);
    session.create(password, code);
    addDocument(session, "in the backup");
    const fs::path backup = folder / "Library backup.tar";
    session.backUp(backup);
    // Libraries set aside by earlier restores in the seconds around this one, each with its own file.
    const auto now = CustodyClock::now();
    std::vector<fs::path> earlier;
    // Six stamps, from one second ago to four seconds ahead, so that a restore finishing within
    // that time finds its own name taken. Colons become dashes, as in the names a restore gives.
    for (int second = -1; second <= 4; ++second) {
        std::string stamp = custodyTimeText(now + std::chrono::seconds(second));
        std::replace(stamp.begin(), stamp.end(), ':', '-');
        const fs::path aside = library.parent_path() / (Library::setAsidePrefix(library) + stamp);
        fs::create_directories(aside);
        std::ofstream(aside / "earlier.txt") << stamp;
        earlier.push_back(aside);
    }

    session.restore(backup, password);
    // Each earlier folder still holds its own stamp and no vault file, so the restore neither
    // replaced it nor moved the library into it.
    for (const fs::path& aside : earlier) {
        EXPECT_EQ(contents(aside / "earlier.txt"),
                  aside.filename().string().substr(Library::setAsidePrefix(library).size()))
            << aside;
        EXPECT_FALSE(fs::exists(aside / "vault.json")) << aside;
    }
    int withLibrary = 0;
    for (const auto& entry : fs::directory_iterator(library.parent_path()))
        if (fs::exists(entry.path() / "vault.json") && entry.path() != library) ++withLibrary;
    EXPECT_EQ(withLibrary, 1) << "the library before this restore is set aside beside the earlier ones";
    session.unlock(password);
    EXPECT_EQ(documents(session), 1);
}

TEST_F(VaultSessionTest, ARestoreThatFailsLeavesTheLibraryAsItWas) {
    VaultSession session(library);
    session.create(password, code);
    addDocument(session, "the library that stays");
    const fs::path backup = folder / "backup.tar";
    session.backUp(backup);
    const std::string whole = contents(backup);
    // Cutting 700 bytes off the end leaves a file that still begins as an archive but stops short.
    std::ofstream(folder / "cut.tar", std::ios::binary) << whole.substr(0, whole.size() - 700);
    {
        VaultSession other(folder / "Other" / "Library");
        other.create(otherPassword, RecoveryCode::generate());
        other.library()->store->database().withConnection([](const SQLConnection& c) {
            // The trigger forbids updates of the log, so it has to go first. Event 1 is then
            // altered without a new hash, which breaks the chain that a restore checks.
            c.execute("DROP TRIGGER custody_no_update");
            c.execute("UPDATE custody_events SET payload = '{}' WHERE sequence = 1");
        });
        other.backUp(folder / "broken.tar");
    }
    std::ofstream(folder / "notes.txt") << "not an archive";
    const auto before = filesBelow(library / "Files");
    const auto vaultBefore = contents(library / "vault.json");
    const auto head = store(session).custody().custodyHead();

    // The four attempts fail for different reasons: no archive, a cut archive, a secret that
    // doesn't fit, and a history that doesn't hold although the password is right. The library is
    // open throughout and has to stay open.
    EXPECT_EQ(failureOf([&] { session.restore(folder / "notes.txt", password); }),
              "Backup: notes.txt isn't a library archive.");
    EXPECT_EQ(failureOf([&] { session.restore(folder / "cut.tar", password); }).rfind("Backup: cut.tar is damaged", 0),
              0u);
    EXPECT_EQ(failureOf([&] { session.restore(backup, otherPassword); }), "That password isn't right.");
    EXPECT_EQ(failureOf([&] { session.restore(folder / "broken.tar", otherPassword); }),
              "The archive's history doesn't hold: The library's history was changed at event 1.");
    ASSERT_TRUE(session.library());
    EXPECT_EQ(documents(session), 1);
    EXPECT_EQ(store(session).custody().custodyHead(), head);
    EXPECT_EQ(filesBelow(library / "Files"), before);
    EXPECT_EQ(contents(library / "vault.json"), vaultBefore);
    for (const auto& entry : fs::directory_iterator(library.parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".restore-", 0), 0u) << entry.path();
}

// A backup whose vault file asks for password settings out of range is refused before its secret
// is tried, by password or recovery key alike: tried, the settings would end in another text.
TEST_F(VaultSessionTest, ABackupWithPasswordSettingsOutOfRangeIsRefusedBeforeItsSecretIsTried) {
    VaultSession session(library);
    session.create(password, code);
    const auto vaultBefore = contents(library / "vault.json");
    const fs::path other = folder / "Other" / "Library";
    const RecoveryCode otherCode = RecoveryCode::generate();
    VaultSession making(other);
    making.create(otherPassword, otherCode);
    VaultFile changed = *VaultFile::read(other);
    // Each pair has something out of range: 13 passes, a memory limit as large as its type can
    // hold, 1 pass, and zero for both. The second keeps the 3 passes that a new vault has, so
    // there the memory is at fault.
    for (const auto& [passes, memory] : {std::pair<std::uint64_t, std::int64_t>{13, 67108864},
                                         {3, std::numeric_limits<std::int64_t>::max()},
                                         {1, 67108864},
                                         {0, 0}}) {
        changed.kdf.opsLimit = passes;
        changed.kdf.memLimit = memory;
        // The session making the backups stays open with the keys it has, so changing the vault
        // file under it doesn't keep it from packing that file.
        changed.write(other);
        making.backUp(folder / "odd.tar");
        for (const std::string& secret : {otherPassword, otherCode.text()}) {
            const std::string failure = failureOf([&] { session.restore(folder / "odd.tar", secret); });
            EXPECT_EQ(failure.rfind("The vault file asks for password settings out of range (" +
                                        std::to_string(passes) + " pass",
                                    0),
                      0u)
                << failure;
        }
    }
    ASSERT_TRUE(session.library());
    EXPECT_EQ(contents(library / "vault.json"), vaultBefore);
    for (const auto& entry : fs::directory_iterator(library.parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".restore-", 0), 0u) << entry.path();
}

// A backup's vault file may hold anything: one far larger than a vault file, or nested deeper, is
// refused before it is read whole, and the library stays as it was.
TEST_F(VaultSessionTest, ABackupWhoseVaultFileIsFarLargerOrDeeperIsRefusedUnread) {
    VaultSession session(library);
    session.create(password, code);
    const auto vaultBefore = contents(library / "vault.json");
    const fs::path other = folder / "Other" / "Library";
    VaultSession making(other);
    making.create(otherPassword, RecoveryCode::generate());
    const std::string good = contents(other / "vault.json");
    const std::size_t close = good.rfind('}');
    ASSERT_NE(close, std::string::npos);
    // Both texts are still valid JSON, so only the limits can refuse them: 2 MiB of trailing
    // spaces for the size, and a pad of arrays nested past 8 levels, put in before the closing
    // brace, for the depth.
    const std::pair<std::string, std::string> cases[] = {
        {good + std::string(2 << 20, ' '), "the file is larger than a vault file can be"},
        {good.substr(0, close) + R"(, "pad": [[[[[[[[[[]]]]]]]]]]})", "the file nests deeper than 8 levels"},
    };
    for (const auto& [text, reason] : cases) {
        std::ofstream(other / "vault.json", std::ios::binary | std::ios::trunc) << text;
        making.backUp(folder / "odd.tar");
        EXPECT_EQ(failureOf([&] { session.restore(folder / "odd.tar", otherPassword); }),
                  "The vault file can't be read: " + reason);
    }
    ASSERT_TRUE(session.library());
    EXPECT_EQ(contents(library / "vault.json"), vaultBefore);
    for (const auto& entry : fs::directory_iterator(library.parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".restore-", 0), 0u) << entry.path();
}

// A backup whose database unpacks larger than the archive holds, or that holds an entry twice, is
// refused while it is unpacked and the library stays as it was; the same backup, unchanged,
// restores.
TEST_F(VaultSessionTest, ABackupWhoseEntriesUnpackPastTheirDataOrTwiceIsRefused) {
    VaultSession session(library);
    session.create(password, code);
    const auto vaultBefore = contents(library / "vault.json");
    const auto databaseBefore = fs::file_size(library / "library.db");
    VaultSession making(folder / "Other" / "Library");
    making.create(otherPassword, RecoveryCode::generate());
    const fs::path good = folder / "good.tar";
    making.backUp(good);
    std::vector<MadeEntry> entries;
    for (const auto& [name, entry] : archiveEntries(good)) entries.emplace_back(name, entry.type, entry.data);
    auto padded = entries;
    // The database entry is made to unpack to 1 << 30 bytes, 1 GiB, far more than the archive file
    // itself takes up.
    for (MadeEntry& entry : padded)
        if (entry.path == "library.db") entry = paddedEntry(entry.path, entry.data, std::int64_t{1} << 30);
    auto twice = entries;
    // Written as ./vault.json, the second entry has a different path but lands in the same file,
    // so the check for doubles has to see both names as one.
    twice.emplace_back("./vault.json", AE_IFREG, contents(folder / "Other" / "Library" / "vault.json"));
    const std::pair<std::vector<MadeEntry>, std::string> cases[] = {
        {padded, "Backup: odd.tar is damaged (library.db is larger than the archive)."},
        {twice, "Backup: odd.tar is damaged (it holds vault.json twice)."},
    };
    for (const auto& [made, failure] : cases) {
        writeArchive(folder / "odd.tar", made);
        EXPECT_EQ(failureOf([&] { session.restore(folder / "odd.tar", otherPassword); }), failure);
    }
    ASSERT_TRUE(session.library());
    EXPECT_EQ(contents(library / "vault.json"), vaultBefore);
    EXPECT_EQ(fs::file_size(library / "library.db"), databaseBefore);
    for (const auto& entry : fs::directory_iterator(library.parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".restore-", 0), 0u) << entry.path();
    // The unchanged backup restores, which shows that the refusals came from the altered entries
    // and not from the way the backup was made.
    session.restore(good, otherPassword);
    EXPECT_EQ(contents(library / "vault.json"), contents(folder / "Other" / "Library" / "vault.json"));
}

// Stages a restore in a process of its own: its exit status and what it wrote, or none when it
// had not ended by the deadline, when it is killed.
std::optional<std::pair<int, std::string>> stagedApart(const fs::path& library, const fs::path& archive,
                                                       const std::string& secret, std::chrono::seconds deadline) {
    // The child's standard error goes to a file beside the archive, so the parent has no pipe to
    // drain while it waits.
    const fs::path said = archive.string() + ".said";
    const pid_t child = ::fork();
    // The child does little more than redirect its errors and exec. If the exec fails, _exit
    // leaves with 127 at once, so the copy of the test process doesn't go on with the tests or run
    // their cleanup.
    if (child == 0) {
        const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 2);
        ::execl(QOR_RESTORE_CHILD, QOR_RESTORE_CHILD, library.c_str(), archive.c_str(), secret.c_str(), nullptr);
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    // WNOHANG makes the wait a poll every 20 ms, so that the deadline can be checked. A restore
    // stuck inside a query may not stop by itself, but a process can be killed; the second wait
    // then reaps it.
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string text = contents(said);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // A child ended by a signal has no exit status and is given as -1, which matches none of the
    // expected results.
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// A backup's database holds what its maker put there: a view, or a trigger that no library has,
// is refused before any of it runs. A view of endless rows held the restore, its stop and the
// quit for good; a foreign trigger was restored into the library, to run at its first delete.
TEST_F(VaultSessionTest, ABackupWhoseDatabaseHoldsAViewOrTriggerNoLibraryHasIsRefusedBeforeItRuns) {
    // The recursion has no limit, so a query that reads n to its end never returns. Merely
    // creating a view or trigger with it runs nothing.
    const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"an endless view in the custody log's place",
         {"ALTER TABLE custody_events RENAME TO custody_kept",
          "CREATE VIEW custody_events AS " + endless +
              "SELECT i AS sequence, 'import' AS type, NULL AS document_id, '' AS created_at, '' AS payload, "
              "x'00' AS hash FROM n"}},
        {"an endless trigger of a schema trigger's name",
         {"DROP TRIGGER todos_keep_last_id",
          "CREATE TRIGGER todos_keep_last_id AFTER DELETE ON todos BEGIN " + endless + "SELECT count(*) FROM n; END"}},
        {"a trigger no library has", {"CREATE TRIGGER extra AFTER INSERT ON documents BEGIN SELECT 1; END"}},
        {"a view no library has", {"CREATE VIEW extra AS SELECT 1"}},
    };
    // Each case makes its library in a folder of its own, because create refuses a folder that
    // already has one.
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const auto& [what, statements] = cases[n];
        VaultSession making(folder / ("Other " + std::to_string(n)) / "Library");
        making.create(otherPassword, RecoveryCode::generate());
        making.library()->store->database().withConnection([&](const SQLConnection& c) {
            for (const std::string& statement : statements) c.execute(statement);
        });
        const fs::path archive = folder / ("odd " + std::to_string(n) + ".tar");
        making.backUp(archive);
        // Staged in a separate process with 60 seconds to finish, so that a check that does run
        // the endless query fails its one case and doesn't hang the whole suite.
        const auto staged = stagedApart(library, archive, otherPassword, std::chrono::seconds(60));
        if (!staged) {
            ADD_FAILURE() << what << ": still checking after 60 s";
            continue;
        }
        EXPECT_EQ(*staged, (std::pair<int, std::string>{1, foreignSchemaText})) << what;
    }
    for (const auto& entry : fs::directory_iterator(library.parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".restore-", 0), 0u) << entry.path();
    // A backup of a library as its schema made it is staged.
    VaultSession plain(folder / "Plain" / "Library");
    plain.create(otherPassword, RecoveryCode::generate());
    plain.backUp(folder / "plain.tar");
    EXPECT_EQ(stagedApart(library, folder / "plain.tar", otherPassword, std::chrono::seconds(60)),
              (std::pair<int, std::string>{0, ""}));
}

TEST_F(VaultSessionTest, ErasingRemovesTheLibraryItsLeftoversAndItsRecords) {
    VaultSession session(library);
    session.create(password, code);
    // Read now, because both come from the vault file, which the erasing removes; without them the
    // keyring couldn't be asked at the end.
    const std::string id = vaultID();
    const SymmetricKey custody = VaultFile::custodyKey(rootKey());
    session.backUp(folder / "backup.tar");
    // Leaves a set-aside copy beside the library, so that the erasing has one to remove.
    session.restore(folder / "backup.tar", password);
    fs::create_directories(Library::temporaryFolder(library) / "Archive-left-over");
    session.eraseEverything();
    for (const auto& entry : fs::directory_iterator(library.parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.rfind(".quorrel-staging-", 0) == 0 && fs::is_empty(entry.path())) << name;
    }
    EXPECT_EQ(ChainHead::load(id, custody), std::nullopt);
}

// Makes a file that can't be removed: immutable for root, in a read-only folder otherwise.
bool pin(const fs::path& file, bool on) {
    if (::geteuid() != 0) {
        fs::permissions(file.parent_path(), on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
        return true;
    }
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are set only when they could be read, so the file's other attributes are kept. The
    // result tells the caller whether the file could be pinned on this file system at all.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

TEST_F(VaultSessionTest, ErasingGoesOnPastFilesThatStayAndReportsThem) {
    VaultSession session(library);
    session.create(password, code);
    const std::string id = vaultID();
    const SymmetricKey custody = VaultFile::custodyKey(rootKey());
    // Makes sure there is a record to begin with; otherwise finding none at the end would prove
    // nothing.
    ASSERT_TRUE(ChainHead::load(id, custody));
    const fs::path stuck = library / "Stuck" / "kept.txt";
    fs::create_directories(stuck.parent_path());
    std::ofstream(stuck) << "still here";
    fs::create_directories(Library::temporaryFolder(library) / "Archive-left-over");
    if (!pin(stuck, true)) GTEST_SKIP() << "this filesystem can't keep a file from being removed";
    const std::string failure = failureOf([&] { session.eraseEverything(); });
    // Released before the checks, so that the file no longer stands in the way when the test's
    // folder is cleaned up.
    pin(stuck, false);
    // One file that can't go doesn't stop the rest: the keyring's record, the temporary folder and
    // the vault file are gone although the call ends in an error.
    EXPECT_NE(failure.find("can't remove"), std::string::npos) << failure;
    EXPECT_EQ(ChainHead::load(id, custody), std::nullopt);
    EXPECT_FALSE(fs::exists(Library::temporaryFolder(library)));
    EXPECT_FALSE(fs::exists(library / "vault.json"));
}

// Each event type with its payload, oldest first.
std::vector<std::pair<std::string, std::string>> eventsOf(ImportStore& store) {
    return store.database().withConnection([](const SQLConnection& c) {
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& row : c.query("SELECT type, payload FROM custody_events ORDER BY sequence"))
            found.emplace_back(row[0].textValue().value_or(""), row[1].textValue().value_or(""));
        return found;
    });
}

TEST_F(VaultSessionTest, EveryOpeningAndClosingIsRecordedWithItsMethodOrReason) {
    VaultSession session(library);
    session.create(password, code);
    EXPECT_EQ(session.lock("idle"), std::nullopt);
    session.unlock(password);
    session.lock("sleep");
    session.unlock(code);
    // Read while the library is open for the third time, the creation counting as the first, with
    // two locks in between: five events, and no lock yet for the current opening.
    const auto events = eventsOf(store(session));
    const std::vector<std::pair<std::string, std::string>> expected{{"vault_created", R"("existing_library":"false")"},
                                                                    {"locked", R"("reason":"idle")"},
                                                                    {"unlocked", R"("method":"password")"},
                                                                    {"locked", R"("reason":"sleep")"},
                                                                    {"unlocked", R"("method":"recovery_key")"}};
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].first, expected[i].first);
        EXPECT_NE(events[i].second.find(expected[i].second), std::string::npos) << events[i].second;
    }
}

TEST_F(VaultSessionTest, AVaultFileIsReplacedOnlyOverTheFileItWasMadeFrom) {
    VaultSession session(library);
    session.create(password, code);
    const VaultFile basis = *session.vault();
    // The same root key under another password: the library's contents needn't be encrypted again,
    // and the final unlock opens the same database.
    const VaultFile renewed = basis.withPassword(otherPassword, rootKey());
    // Another library (a restore) took the folder's vault file meanwhile.
    VaultFile restored = basis;
    restored.id = "00000000-0000-4000-8000-000000000000";
    restored.write(library);
    EXPECT_EQ(failureOf([&] { session.replaceVault(renewed, basis, "changed"); }), "changed");
    EXPECT_EQ(VaultFile::read(library)->id, restored.id);
    basis.write(library);
    session.replaceVault(renewed, basis, "changed");
    session.close();
    session.unlock(otherPassword);
    EXPECT_TRUE(session.library());
}

TEST_F(VaultSessionTest, AChangedHistoryIsAcceptedOnlyWhenItHoldsInItself) {
    VaultSession session(library);
    session.create(password, code);
    session.lock("command");
    // The library is set back to an earlier database, as in the test for older copies above; what
    // follows is the way out of that state.
    fs::copy_file(library / "library.db", folder / "older.db");
    session.unlock(password);
    addDocument(session, "later");
    session.lock("command");
    fs::copy_file(folder / "older.db", library / "library.db", fs::copy_options::overwrite_existing);
    fs::remove(library / "library.db-wal");
    fs::remove(library / "library.db-shm");
    session.unlock(password);
    ASSERT_TRUE(session.custodyProblem());
    // Accepting gives no text back when it succeeds. It adds an event of its own and moves the
    // record to it, although that event's number may be lower than the one recorded before.
    EXPECT_EQ(session.acceptChangedHistory(), std::nullopt);
    EXPECT_EQ(session.custodyProblem(), std::nullopt);
    EXPECT_EQ(eventsOf(store(session)).back().first, "custody_accepted");
    EXPECT_EQ(record()->first, store(session).custody().custodyHead()->sequence);
    session.lock("command");
    session.unlock(password);
    EXPECT_EQ(session.custodyProblem(), std::nullopt);
}

TEST_F(VaultSessionTest, ARestoreReadsTheSecretAsARecoveryKeyFirstAndAStartPutsASetAsideLibraryBack) {
    VaultSession session(library);
    session.create(password, code);
    session.backUp(folder / "backup.tar");
    // The same string parameter takes either secret. The key's text is recognized as a recovery
    // key, while the password isn't one and is then tried as a password.
    const auto byKey = VaultSession::stageRestore(library, folder / "backup.tar", code.text());
    EXPECT_EQ(byKey.method, "recovery_key");
    // Staging alone leaves its folder to the caller, so it is removed by hand before the next one.
    fs::remove_all(byKey.staging);
    const auto byPassword = VaultSession::stageRestore(library, folder / "backup.tar", password);
    EXPECT_EQ(byPassword.method, "password");
    // A restore that stopped after setting the library aside, before moving the new one in.
    session.close();
    const std::string aside = Library::setAsidePrefix(library) + "2025-06-01T10-20-30Z";
    fs::rename(library, library.parent_path() / aside);
    VaultSession next(library);
    EXPECT_EQ(next.putBackAtStart(), aside);
    next.unlock(password);
    EXPECT_TRUE(next.library());
}

// What the person reads when the library's files fail them: each failure in its own sentence.
TEST_F(VaultSessionTest, EachFailureOfTheLibrarysFilesSaysWhatHappened) {
    // The text in brackets is what a failure without a sentence of its own would give, so such a
    // failure can't pass for the expected one.
    const auto sentenceOf = [](const std::function<void()>& operation) {
        try {
            operation();
        } catch (const std::exception& error) {
            return PlainError::report(error, "(the general sentence)");
        }
        return std::string("(no failure)");
    };
    // One way for the files to fail: damage runs after the library is created at its path,
    // operation is the step that must then fail, and sentence is the whole text expected. With
    // smallDisk the case needs a mount of its own and is skipped without one.
    struct Case {
        const char* what;
        bool smallDisk;
        std::function<void(VaultSession&, const fs::path&, const SmallDisk&)> damage;
        std::function<void(VaultSession&)> operation;
        std::string sentence;
    };
    std::string stem;
    const std::vector<Case> cases{
        {"a sealed file changed on disk", false,
         [&](VaultSession& session, const fs::path&, const SmallDisk&) {
             addDocument(session, "Grüße from a receipt");
             stem = sha256Hex("Grüße from a receipt");
             flipByte(store(session).sealedFileURL(stem), 20);
         },
         [&](VaultSession& session) { store(session).fileData(stem); }, sealedFileDamagedText},
        {"a database file that is no database", false,
         [](VaultSession& session, const fs::path& at, const SmallDisk&) {
             session.lock("command");
             std::string garbage(8192, '\0');
             for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 2654435761u) >> 13);
             std::ofstream(at / "library.db", std::ios::binary | std::ios::trunc) << garbage;
         },
         [](VaultSession& session) { session.unlock(password); },
         "The library's database is damaged or isn't this library's. Nothing was changed; restore the library from "
         "a backup."},
        {"a read-only library folder", true,
         [](VaultSession& session, const fs::path&, const SmallDisk& disk) {
             session.lock("command");
             ASSERT_TRUE(disk.makeReadOnly());
         },
         [](VaultSession& session) { session.unlock(password); },
         "The library's folder can't be written to. Check that its disk isn't read-only and that the folder is "
         "yours, then try again."},
        {"a full disk at unlock", true,
         [](VaultSession& session, const fs::path&, const SmallDisk& disk) {
             session.lock("command");
             // Unlocking writes to the library too, at the least its own event, so a full disk
             // stops it.
             disk.fill();
         },
         [](VaultSession& session) { session.unlock(password); },
         "There isn't enough space on the disk for the library's changes. Free some space, then try again."},
        {"a backup whose database doesn't open with its vault file", false,
         [&](VaultSession& session, const fs::path& at, const SmallDisk&) {
             VaultSession other(at.parent_path() / "Other");
             other.create(otherPassword, RecoveryCode::generate());
             // Another library's vault file stands in the folder just while the backup is made, so
             // the archive pairs it with this library's database. The other password opens that
             // vault file, but the root key it gives doesn't open the database.
             const std::string own = contents(at / "vault.json");
             fs::copy_file(at.parent_path() / "Other" / "vault.json", at / "vault.json",
                           fs::copy_options::overwrite_existing);
             session.backUp(at.parent_path() / "mixed.tar");
             std::ofstream(at / "vault.json", std::ios::trunc) << own;
         },
         [](VaultSession& session) { session.restore(session.folder().parent_path() / "mixed.tar", otherPassword); },
         backupMismatchText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path parent = folder / c.what;
        // Declared before the session, so it goes after it: locals end in reverse order, and the
        // session has ended before the disk under it is unmounted.
        const SmallDisk disk(parent, c.smallDisk);
        if (c.smallDisk && !disk.mounted) {
            std::cout << "skipped without a file system of its own: " << c.what << "\n";
            continue;
        }
        const fs::path at = parent / "Library";
        VaultSession session(at);
        session.create(password, code);
        c.damage(session, at, disk);
        EXPECT_EQ(sentenceOf([&] { c.operation(session); }), c.sentence);
    }
}

// Every working key goes when the library locks, also while pages still hold the closed store:
// none of them is left anywhere in the process's memory, freed memory included.
TEST_F(VaultSessionTest, NoKeyOfTheLibraryStaysInMemoryOnceItLocks) {
    VaultSession session(library);
    session.create(password, code);
    addDocument(session, "a receipt read before the lock");
    const std::string stem = sha256Hex("a receipt read before the lock");
    // Reading a document back puts the files key to use, so the scan also covers what decrypting
    // may leave behind. The text is 30 bytes long.
    ASSERT_EQ(store(session).fileData(stem).size(), 30u);
    std::map<std::string, Bytes> needles;
    {
        // Made in place, so that no temporary copy is left on this stack.
        SymmetricKey keys[4] = {rootKey(), VaultFile::databaseKey(keys[0]), VaultFile::filesKey(keys[0]),
                                VaultFile::custodyKey(keys[0])};
        // The array above is filled in order, so keys[0] holds the root key by the time the other
        // three are derived from it. The names follow the same order.
        const char* names[4] = {"root key", "database key", "files key", "custody key"};
        // Kept in complemented form, so that the list of what to look for isn't itself found as a
        // key left in memory.
        for (int i = 0; i < 4; ++i) needles[names[i]] = complemented(keys[i].data(), keys[i].size());
        // The database key also as the digits of its key statement.
        std::string digits = lowerHex(keys[1].data(), keys[1].size());
        needles["database key digits"] =
            complemented(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size());
        // These copies are the test's own and would be found as well. sodium_memzero isn't dropped
        // by the compiler, as a memset of memory about to go can be.
        sodium_memzero(digits.data(), digits.size());
        sodium_memzero(keys, sizeof keys);
    }
    MemoryScan scan(std::move(needles));
    // The scan sees the keys of an open library.
    const auto open = scan.places();
    // Finding nothing after the lock proves something only if the scan can find keys at all, so it
    // first has to see two of them in the open library.
    EXPECT_TRUE(open.contains("files key"));
    EXPECT_TRUE(open.contains("custody key"));

    // Someone still holding the store mustn't keep its keys alive: the lock has to clear them
    // while the object lives, not leave them to its destructor.
    const std::shared_ptr<ImportStore> kept = session.library()->store;
    session.lock("command");
    EXPECT_EQ(failureOf([&] { kept->fileData(stem); }), "The library is locked.");
    for (const auto& [key, places] : scan.places())
        for (const std::string& place : places) ADD_FAILURE() << key << " left in " << place;
}

TEST_F(VaultSessionTest, NoSecretReachesALogAnErrorTextOrAFileInTheClear) {
    std::vector<std::string> log;
    auto previousSystem = SystemLog::setRecorder(
        [&](SystemLog::Level, const std::string&, const std::string& entry) { log.push_back(entry); });
    auto previousPlain = PlainError::setLogRecorder([&](const std::string& entry) { log.push_back(entry); });
    {
        VaultSession session(library);
        session.create(password, code);
        addDocument(session, "a document");
        session.backUp(folder / "backup.tar");
        session.lock("command");
        // The wrong password here and the one at the restore contain the right one, so a message
        // that quoted what was typed would be caught by the search.
        failureOf([&] { session.unlock(password + "!"); });
        failureOf([&] { session.unlock(RecoveryCode::generate()); });
        failureOf([&] { session.restore(folder / "backup.tar", password + "?"); });
        std::ofstream(folder / "cut.tar") << contents(folder / "backup.tar").substr(0, 5000);
        failureOf([&] { session.restore(folder / "cut.tar", password); });
        daemon.stop();
        session.unlock(password);
        if (session.custodyProblem()) failures.push_back(*session.custodyProblem());
        daemon.start();
        session.unlock(password);
        daemon.stop();
        addDocument(session, "while the keyring is away");
        if (session.headRecordFailure()) failures.push_back(*session.headRecordFailure());
        daemon.start();
        session.restore(folder / "backup.tar", code);
    }
    PlainError::setLogRecorder(std::move(previousPlain));
    SystemLog::setRecorder(std::move(previousSystem));
    ASSERT_FALSE(log.empty());
    // The failed operations above give four texts, so a fifth must come from the keyring's
    // absence. Together with the check on the log this keeps the search from passing because it
    // had nothing to look through.
    ASSERT_GE(failures.size(), 5u);

    // Taken after the restore. The backup is this library's own, so code still opens the vault
    // file and the keys are the same as before.
    const SymmetricKey root = rootKey();
    std::vector<std::string> secrets{password, code.text(), std::string(code.bytes.begin(), code.bytes.end())};
    std::string compact = code.text();
    compact.erase(std::remove(compact.begin(), compact.end(), '-'), compact.end());
    secrets.push_back(compact);
    for (const SymmetricKey& key :
         {root, VaultFile::databaseKey(root), VaultFile::filesKey(root), VaultFile::custodyKey(root)}) {
        secrets.emplace_back(key.begin(), key.end());
        secrets.push_back(lowerHex(key.data(), key.size()));
    }
    std::vector<std::string> haystacks = log;
    haystacks.insert(haystacks.end(), failures.begin(), failures.end());
    for (const fs::path& top : {library.parent_path(), folder}) {
        const auto files = contentsBelow(top);
        haystacks.insert(haystacks.end(), files.begin(), files.end());
    }
    // The keyring's own files count too: the record is stored there, but no key of the library may
    // be.
    const auto keyringFiles = contentsBelow(daemon.keyrings());
    haystacks.insert(haystacks.end(), keyringFiles.begin(), keyringFiles.end());
    for (const std::string& haystack : haystacks)
        for (const std::string& secret : secrets)
            EXPECT_EQ(haystack.find(secret), std::string::npos) << "found in: " << haystack.substr(0, 120);
}

// The running page services this process started, by their process ids.
std::vector<pid_t> pageServices() {
    std::vector<pid_t> found;
    for (const ChildProcess& process : childProcesses())
        if (process.name == "quorrel-pages" && !process.ended) found.push_back(process.pid);
    return found;
}

// The session's own page service and one that another part of the application started to show a
// document, which the session knows nothing of.
TEST_F(VaultSessionTest, ALockEndsEveryPageServiceThatReadTheLibrarysDocuments) {
    PagesClient pages("lock.pages");
    PagesClient shown("shown.pages");
    InferenceClient inference("lock.inference"); // never started: its quit sends nothing
    VaultSession session(library);
    session.useServices(pages, inference);
    session.create(password, code);
    const fs::path pdf = library / "letter.pdf";
    SamplePDF::write(SamplePDF::Lines{"Grüße aus Köln", "Total 12.50"}, pdf);
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (PagesClient* client : {&pages, &shown}) {
        const PageReply read =
            client->read(PageRequest{.page = 0, .dpi = 72}, SharedBytes(bytes), std::chrono::seconds(90));
        ASSERT_FALSE(read.error) << *read.error;
    }
    // Without two running services first, finding none after the lock would say nothing.
    ASSERT_EQ(pageServices().size(), 2u) << "each client started a page service of its own";

    session.lock("command");
    std::vector<pid_t> left = pageServices();
    // Looks every 100 ms and up to 600 times, a minute in all, since a service may still take a
    // moment to end once the lock has returned.
    for (int i = 0; i < 600 && !left.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = pageServices();
    }
    EXPECT_TRUE(left.empty()) << "a page service still runs a minute after the lock";
}

} // namespace
} // namespace qor::test
