// Opening a library folder with the store wired, and the folder helpers around restores and erasing.

#include "cards/FileNamer.h"
#include "base/HomeCurrency.h"
#include "opening/Library.h"
#include "opening/VaultSession.h"
#include "reading/LibraryModels.h"
#include "testing/StorageTestSupport.h"
#include "store/documents/DocumentStore.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// Both keys come from the one seed, so a test reopens a library by asking for the same seed again
// and gets a mismatch by asking for another, as keys(1) and keys(2) do below.
LibraryKeys keys(std::uint8_t seed = 1) { return {databaseKey(seed), filesKey(seed)}; }

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

void execute(LibraryDatabase& db, const std::string& sql, const std::vector<SQLValue>& arguments = {}) {
    db.withConnection([&](const SQLConnection& c) { c.execute(sql, arguments); });
}

// Whether any four bytes in a row of secret are left where a T lay once the key was put in it and
// the T went, as a local on a worker's stack goes.
template <class T>
bool leftBehind(const std::function<void(T&, const std::vector<std::uint8_t>&)>& put,
                const std::vector<std::uint8_t>& secret) {
    alignas(T) unsigned char room[sizeof(T)] = {};
    // Built in place in the zeroed buffer, so that after the destructor has run the test can look
    // at the very bytes the object lay in; a piece of the secret found there came in through put.
    T* held = new (room) T{};
    put(*held, secret);
    // The key's bytes are written before it goes, as they would be by any use of them, and the
    // room is read afterwards as memory, not as the object that was there.
    asm volatile("" : : "r"(room) : "memory");
    // The buffer is plain bytes and would not run T's destructor by itself, so it is called by
    // hand; the wiping under test has to happen here.
    held->~T();
    // The empty asm below makes this pointer opaque to the compiler, so the search reads real
    // memory and not what the compiler may assume about an object whose life has ended.
    const unsigned char* left = room;
    asm volatile("" : "+r"(left) : : "memory");
    // Four bytes count as a find: a 32-byte secret gives 29 overlapping windows, starting at 0 to
    // 28. Adding to at, instead of subtracting from the size, keeps a secret shorter than four
    // bytes from wrapping round.
    for (std::size_t at = 0; at + 4 <= secret.size(); ++at)
        if (::memmem(left, sizeof room, secret.data() + at, 4)) return true;
    return false;
}

class LibraryTest : public LibraryFolder {
protected:
    fs::path library() const { return folder / "Quorrel" / "Library"; }
};

TEST(KeyHolders, EveryTypeThatHoldsKeyMaterialOverwritesItAsItGoes) {
    std::vector<std::uint8_t> secret(32);
    // The bytes run from 0xA0 to 0xBF, all different and none zero, so no window of the secret can
    // match the zeroed buffer or an object overwritten with zeros.
    for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = std::uint8_t(0xA0 + i);
    const auto into = [](auto& bytes, const std::vector<std::uint8_t>& from) {
        std::memcpy(bytes.data(), from.data(), bytes.size());
    };
    const std::vector<std::pair<const char*, bool>> cases{
        {"a key", leftBehind<SymmetricKey>([&](SymmetricKey& key, const auto& from) { into(key, from); }, secret)},
        {"a recovery key",
         leftBehind<RecoveryCode>([&](RecoveryCode& code, const auto& from) { into(code.bytes, from); }, secret)},
        {"a library's working keys",
         leftBehind<LibraryKeys>([&](LibraryKeys& keys, const auto& from) { into(keys.files, from); }, secret)},
        {"a restore's staged root key",
         leftBehind<VaultSession::StagedRestore>(
             [&](VaultSession::StagedRestore& staged, const auto& from) { into(staged.rootKey, from); }, secret)},
    };
    for (const auto& [holder, left] : cases) EXPECT_FALSE(left) << holder;
}

TEST_F(LibraryTest, OpeningMakesThePrivateFoldersAndAWorkingStore) {
    const Library opened = Library::open(library(), keys());
    EXPECT_TRUE(fs::is_directory(library() / "Files"));
    EXPECT_EQ(modeOf(folder / "Quorrel"), 0700u);
    EXPECT_EQ(modeOf(library()), 0700u);
    EXPECT_EQ(modeOf(library() / "Files"), 0700u);
    EXPECT_EQ(opened.store->filesDirectory(), library() / "Files");
    EXPECT_TRUE(opened.store->documents().addDocument(std::string(64, 'a'), "scan.pdf", 1, "queued", "test", {}));
    EXPECT_EQ(opened.batch->progress(opened.store->documents().counts()).queued, 1);
    opened.store->close();

    // An existing "Files" stays as it is, contents and all.
    std::ofstream(library() / "Files" / "kept.sealed") << "x";
    const Library again = Library::open(library(), keys());
    EXPECT_TRUE(fs::exists(library() / "Files" / "kept.sealed"));
    // The document queued before the close is still counted, so the second opening found the same
    // database instead of starting a new one.
    EXPECT_EQ(again.store->documents().counts().queued, 1);
}

TEST_F(LibraryTest, AWrongDatabaseKeyFailsTheOpening) {
    Library::open(library(), keys(1)).store->close();
    try {
        Library::open(library(), keys(2));
        FAIL() << "opened with a wrong key";
    } catch (const SQLError& error) {
        EXPECT_TRUE(error.isWrongKey()) << error.what();
    }
    EXPECT_EQ(Library::databaseURL(library()), library() / "library.db");
}

TEST_F(LibraryTest, CardsWithOldFileNamesAreRenamedByTheirCardsAtOpen) {
    HomeCurrency::setCachedCode(std::string("USD"));
    {
        const Library opened = Library::open(library(), keys());
        LibraryDatabase& db = opened.store->database();
        // Document 3 gets no card, so the opening also meets a document that has nothing to be
        // named by, and the final query returns two rows for three documents.
        for (int id : {1, 2, 3})
            execute(db,
                    "INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at, status) "
                    "VALUES (?1, ?2, ?3, 1, 0, 0, 'saved')",
                    {id, std::string(64, char('0' + id)), "Scan " + std::to_string(id) + ".pdf"});
        // The literal is broken off before "ck" because a hex escape takes every hex digit that
        // follows it: \xBCck would swallow the c. The old name has spaces in it and has to be
        // replaced, while the second card's KeptName.pdf has none and stays.
        execute(db,
                "INSERT INTO cards (document_id, type, date, total_cents, issuer, title, summary, key_numbers, "
                "seconds, file_name, currency) VALUES (1, 'receipt', '2024-03-15', 1250, 'Caf\xC3\xA9 Z\xC3\xBCrich', "
                "'Fr\xC3\xBChst\xC3\xBC"
                "ck Quittung', 's', '[]', 0, 'Old Scan Name.pdf', 'CHF')");
        execute(db, "INSERT INTO card_payments (document_id, ord, method, last_four, cents) VALUES (1, 0, 'card', "
                    "'**** 4321', 1250)");
        execute(db, "INSERT INTO pages (document_id, page, text, seconds, elements) "
                    "VALUES (1, 1, '', 0, '[{\"text\":\"M. K.\",\"type\":\"signature\"}]')");
        execute(db, "INSERT INTO cards (document_id, type, issuer, title, summary, key_numbers, seconds, file_name) "
                    "VALUES (2, 'letter', 'City', 'Notice', 's', '[]', 0, 'KeptName.pdf')");
        opened.store->close();
    }
    DocumentCard card;
    card.type = DocumentKind::receipt;
    card.date = CardDay::fromText("2024-03-15");
    card.totalCents = 1250;
    card.issuer = "Caf\xC3\xA9 Z\xC3\xBCrich";
    card.title = "Fr\xC3\xBChst\xC3\xBC"
                 "ck Quittung";
    card.summary = "s";
    card.currency = "CHF";
    card.payments = {{"card", "**** 4321", 1250, std::nullopt}};
    // The expected name comes from the same namer, so the test doesn't fix its wording. It shows
    // that the opening names the file by the stored card, its payment and the page's signature,
    // which is given here as the flags {false, true}.
    const std::string expected = FileNamer::fileName(card, "Scan 1.pdf", HandwritingFlags{false, true});
    ASSERT_EQ(expected.find(' '), std::string::npos) << expected;
    EXPECT_NE(expected.find("4321"), std::string::npos) << expected;

    const Library opened = Library::open(library(), keys());
    EXPECT_EQ(opened.store->database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT document_id, file_name FROM cards ORDER BY document_id");
    }),
              (SQLRows{{1, expected}, {2, "KeptName.pdf"}}));
}

TEST_F(LibraryTest, TheNewestSetAsideCopyComesBackWhenTheLibraryIsMissing) {
    EXPECT_EQ(Library::setAsidePrefix(library()), "Library before restore ");
    // An existing library, even an empty folder, must not be replaced by a copy set aside. With
    // the folder gone there is still no copy to bring back, so both calls answer with none.
    fs::create_directories(library());
    EXPECT_EQ(Library::recoverSetAside(library()), std::nullopt);
    fs::remove(library());
    EXPECT_EQ(Library::recoverSetAside(library()), std::nullopt);

    const fs::path parent = library().parent_path();
    fs::create_directories(parent / "Library before restore 2025-01-10T08-00-00Z");
    fs::create_directories(parent / "Library before restore 2025-03-02T08-00-00Z");
    // Only the March copy holds a vault file, so finding one in the library afterwards shows which
    // copy was moved; the January one has to stay where it is.
    std::ofstream(parent / "Library before restore 2025-03-02T08-00-00Z" / "vault.json") << "{}";
    EXPECT_EQ(Library::recoverSetAside(library()), "Library before restore 2025-03-02T08-00-00Z");
    EXPECT_TRUE(fs::exists(library() / "vault.json"));
    EXPECT_TRUE(fs::exists(parent / "Library before restore 2025-01-10T08-00-00Z"));
}

TEST_F(LibraryTest, RestoreStagingThatNoRunningRestoreHoldsIsRemoved) {
    const fs::path parent = library().parent_path();
    // Held in a named local until the test ends: the open descriptor marks .restore-A as in use,
    // and dropping it early would leave the folder looking like the abandoned .restore-B.
    const UniqueFd held = Library::makeRestoreFolder(parent / ".restore-A");
    fs::create_directories(parent / ".restore-B" / "Files");
    std::ofstream(parent / ".restore-B" / "Files" / "part") << "left by a restore that was stopped";
    // A plain file with the staging prefix goes too, while restore-D, which lacks the leading dot,
    // stays.
    std::ofstream(parent / ".restore-C") << "not a folder";
    fs::create_directories(parent / "restore-D");
    Library::removeStaleRestoreFolders(library());
    EXPECT_TRUE(fs::exists(parent / ".restore-A"));
    EXPECT_FALSE(fs::exists(parent / ".restore-B"));
    EXPECT_FALSE(fs::exists(parent / ".restore-C"));
    EXPECT_TRUE(fs::exists(parent / "restore-D"));
    Library::removeStaleRestoreFolders(folder / "missing" / "Library");
}

// Makes a file that nobody may remove, root included, for as long as the guard lives.
struct Undeletable {
    fs::path file;
    // Removing a file takes write permission on its folder, so taking that away stops an ordinary
    // user. Root passes over permission bits, and for root the file itself is made immutable. The
    // file is written first, since afterwards neither way would allow it.
    explicit Undeletable(fs::path path) : file(std::move(path)) {
        std::ofstream(file) << "x";
        if (::geteuid() == 0) {
            set(FS_IMMUTABLE_FL);
        } else {
            fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        }
    }
    ~Undeletable() {
        if (::geteuid() == 0)
            set(0);
        else
            fs::permissions(file.parent_path(), fs::perms::owner_all);
    }
    // Passing 0 clears the flag. The attributes are read first and only the immutable bit is
    // changed, so the file keeps its others. This is a void function of its own because ASSERT
    // returns from where it stands, which a constructor or destructor can't use.
    void set(int flags) const {
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int attributes = 0;
        ::ioctl(fd, FS_IOC_GETFLAGS, &attributes);
        attributes = (attributes & ~FS_IMMUTABLE_FL) | flags;
        EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &attributes), 0) << "the test can't make a file undeletable";
        ::close(fd);
    }
};

TEST_F(LibraryTest, ErasingRemovesEveryLeftoverAndReportsTheFirstItCouldNot) {
    const fs::path parent = library().parent_path();
    const fs::path temporary = Library::temporaryFolder(library());
    // Other and Kept match none of the erased names and must outlive the erasing. The rest is the
    // library, two set-aside copies, a staging folder and a left-over archive folder.
    for (const fs::path& item : {library() / "Files", parent / "Library before restore 2025-01-10T08-00-00Z",
                                 parent / "Library before restore 2025-03-02T08-00-00Z", parent / ".restore-X",
                                 temporary / "Archive-1", parent / "Other", temporary / "Kept"})
        fs::create_directories(item);
    std::ofstream(parent / "Library before restore 2025-01-10T08-00-00Z" / "library.db") << "x";
    // An optional, so that the guard can be ended in the middle of the test. It is built in place,
    // because a temporary copied in would undo the protection when it went.
    std::optional<Undeletable> stuck;
    stuck.emplace(parent / "Library before restore 2025-03-02T08-00-00Z" / "library.db");

    const std::string failure = failureText([&] { Library::eraseFiles(library(), temporary); });
    EXPECT_NE(failure.find("Library before restore 2025-03-02T08-00-00Z"), std::string::npos) << failure;
    for (const fs::path& gone : {library(), parent / "Library before restore 2025-01-10T08-00-00Z",
                                 parent / ".restore-X", temporary / "Archive-1"})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(fs::exists(parent / "Other"));
    EXPECT_TRUE(fs::exists(temporary / "Kept"));
    stuck.reset();
    // With the file free again a second call finishes the work, although the library folder itself
    // is already gone.
    Library::eraseFiles(library(), temporary);
    EXPECT_FALSE(fs::exists(parent / "Library before restore 2025-03-02T08-00-00Z"));
}

TEST_F(LibraryTest, PrivateFoldersRefuseAFolderOfAnotherUserAndTightenTheMode) {
    const fs::path open = folder / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    Library::makePrivateFolder(open);
    EXPECT_EQ(modeOf(open), 0700u);
    std::ofstream(folder / "file") << "x";
    EXPECT_NE(failureText([&] { Library::makePrivateFolder(folder / "file"); }), "");

    if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
    const fs::path foreign = folder / "foreign";
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_NE(failureText([&] { Library::makePrivateFolder(foreign); }).find("not a folder of this user's own"),
              std::string::npos);
}

TEST(SanitizeGenerateRequestTest, ControlTokensInContentBecomeOneSpaceAndOtherFieldsStay) {
    // As the cases show, a marker is an opener, up to 32 characters without a space, and a closer.
    // It becomes one space, so the first case ends with three in a row. With 33 characters, a
    // space inside or no closer it isn't a marker, and just its < turns into ‹. The empty marker
    // <||> counts, and a closer alone stays.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"before <|im_start|> after", "before   after"},
        {"a\u2039|eot_id|\u203Ab", "a b"},
        {"<|\u65E5\u672C|><||>", "  "},
        {"a <| b", "a \u2039| b"},
        {"<|two words|>", "\u2039|two words|>"},
        {"<|" + std::string(32, 'x') + "|>", " "},
        {"<|" + std::string(33, 'x') + "|>", "\u2039|" + std::string(33, 'x') + "|>"},
        {"x |> y | z", "x |> y | z"},
        {"", ""},
    };
    for (const auto& [content, cleaned] : cases) {
        GenerateRequest request;
        request.id = "r1";
        request.maxTokens = 7;
        request.messages = {{"system", "<|keep the role|>"}, {"user", content}};
        // The role looks like a marker itself: the cleaning is for content, so the role has to
        // come back letter for letter.
        request.messages[0].role = "<|system|>";
        const GenerateRequest result = sanitizeGenerateRequest(request);
        ASSERT_EQ(result.messages.size(), 2u);
        EXPECT_EQ(result.messages[1].content, cleaned) << content;
        EXPECT_EQ(result.messages[0].role, "<|system|>");
        EXPECT_EQ(result.messages[1].role, "user");
        EXPECT_EQ(result.id, "r1");
        EXPECT_EQ(result.maxTokens, 7);
    }
}

} // namespace
} // namespace qor::test
