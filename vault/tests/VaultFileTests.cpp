// The vault file: creating, opening with either secret, changing them, the file on disk and the
// working keys.

#include "vault/VaultCrypto.h"
#include "vault/VaultError.h"
#include "vault/VaultFile.h"

#include <tests/support/Mutations.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>

namespace qor {
namespace {

namespace fs = std::filesystem;

// The ü is outside ASCII, so the tests also take a multi-byte character through the password's way
// to a key.
const std::string password = "gr\xC3\xBCn horse battery";

class VaultFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and a random number keep test programs running at the same time out of
        // each other's folders.
        folder = fs::temp_directory_path() /
                 ("qor-vault-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device()()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Binary mode hands over the bytes as they lie on disk, so two texts can be compared exactly.
    std::string fileText() const {
        std::ifstream in(folder / VaultFile::fileName, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeText(const std::string& text) const {
        // The stream is a temporary, closed at the end of the statement, so the whole text is on
        // file before the next read. Truncating matters when a case is shorter than the one before
        // it.
        std::ofstream(folder / VaultFile::fileName, std::ios::binary | std::ios::trunc) << text;
    }
    // The failure text of reading the folder's vault file, "" when it read.
    std::string readFailure() const {
        // A folder without a vault file gives "" as well, since read then returns none and doesn't
        // throw. Exceptions other than VaultError pass through and fail the test.
        try {
            VaultFile::read(folder);
        } catch (const VaultError& error) {
            EXPECT_EQ(error.kind, VaultError::Kind::failed);
            return error.what();
        }
        return "";
    }

    fs::path folder;
};

// Gives back the error itself, so callers can compare it with wrongPassword() and the like or look
// at its kind and text. When nothing is thrown, the test is marked failed and goes on with an
// empty error.
VaultError failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const VaultError& error) {
        return error;
    }
    ADD_FAILURE() << "did not fail";
    return VaultError::failed("");
}

TEST_F(VaultFileTest, CreatedFileOpensWithEitherSecretToTheSameRootKeyAndReadsBackEqual) {
    const RecoveryCode code = RecoveryCode::generate();
    const auto [file, rootKey] = VaultFile::create(password, code);
    EXPECT_EQ(file.version, 1);
    // A wrap is 60 bytes: AES-GCM's 12-byte nonce, the 32-byte root key encrypted, and the 16-byte
    // tag.
    EXPECT_EQ(file.passwordWrap.size(), 60u);
    EXPECT_EQ(file.recoveryWrap.size(), 60u);
    EXPECT_EQ(file.kdf.salt.size(), 16u);
    EXPECT_EQ(file.open(password), rootKey);
    EXPECT_EQ(file.open(code), rootKey);

    // Before anything is written the folder has no vault file, which is none and not an error.
    EXPECT_EQ(VaultFile::read(folder), std::nullopt);
    file.write(folder);
    EXPECT_EQ(VaultFile::read(folder), file);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "vault.json").c_str(), &info), 0);
    // Only the owner may read and write: the mask 0777 leaves the permission bits and drops the
    // file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string text = fileText();
    // Listed in the order they must appear in the text: sorted by name at each level, with the
    // three settings inside "kdf".
    const std::vector<std::string> keys{"\"id\"",   "\"kdf\"",          "\"memLimit\"",     "\"opsLimit\"",
                                        "\"salt\"", "\"passwordWrap\"", "\"recoveryWrap\"", "\"version\""};
    std::size_t at = 0;
    for (const auto& key : keys) {
        const auto found = text.find(key);
        ASSERT_NE(found, std::string::npos) << key;
        // Each key must start after the one before it. The first passes against 0 because the
        // opening brace comes before "id".
        EXPECT_GT(found, at) << key << " out of order in\n" << text;
        at = found;
    }
    EXPECT_NE(text.find('\n'), std::string::npos);
    // Neither secret may appear in the file as typed.
    EXPECT_EQ(text.find(code.text()), std::string::npos);
    EXPECT_EQ(text.find(password), std::string::npos);
}

TEST_F(VaultFileTest, WrongSecretsChangeNothingAndAWrapOfAnotherVaultDoesNotOpen) {
    const RecoveryCode code = RecoveryCode::generate();
    const auto [file, rootKey] = VaultFile::create(password, code);
    file.write(folder);
    const std::string before = fileText();

    // Only the case of the last letter differs from the right password.
    EXPECT_EQ(failureOf([&] { file.open("gr\xC3\xBCn horse batterY"); }), VaultError::wrongPassword());
    EXPECT_EQ(failureOf([&] { file.open(RecoveryCode::generate()); }), VaultError::wrongRecoveryKey());
    EXPECT_EQ(std::string(VaultError::wrongPassword().what()), "That password isn't right.");
    EXPECT_EQ(std::string(VaultError::wrongRecoveryKey().what()), "That recovery key isn't right.");
    // Failed attempts leave the file on disk as it was, byte for byte.
    EXPECT_EQ(fileText(), before);

    // The wraps are untouched and the secrets are right, but each wrap is bound to the vault's id.
    // Under another id neither opens, and the result can't be told from a wrong secret.
    VaultFile other = file;
    other.id = "6F1C2A0E-0000-4000-8000-000000000001";
    EXPECT_EQ(failureOf([&] { other.open(password); }), VaultError::wrongPassword());
    EXPECT_EQ(failureOf([&] { other.open(code); }), VaultError::wrongRecoveryKey());
    VaultFile swapped = file;
    // Each wrap has its own key and label, so the recovery code can't open the password's wrap put
    // in its place.
    std::swap(swapped.passwordWrap, swapped.recoveryWrap);
    EXPECT_EQ(failureOf([&] { swapped.open(code); }), VaultError::wrongRecoveryKey());
}

TEST_F(VaultFileTest, ANewPasswordRenewsTheSettingsAndKeepsTheRecoveryCode) {
    const RecoveryCode code = RecoveryCode::generate();
    const auto [file, rootKey] = VaultFile::create(password, code);
    // The change takes the root key, not the old password, so it also works for someone who got in
    // with the recovery code.
    const VaultFile changed = file.withPassword("another long passphrase", rootKey);
    EXPECT_EQ(changed.id, file.id);
    EXPECT_EQ(changed.recoveryWrap, file.recoveryWrap);
    // A new password comes with a new salt, so the old salt must not be carried over.
    EXPECT_NE(changed.kdf.salt, file.kdf.salt);
    EXPECT_EQ(changed.open("another long passphrase"), rootKey);
    EXPECT_EQ(changed.open(code), rootKey);
    // The root key stays the same, so only the replaced wrap shuts the old password out of the new
    // copy.
    EXPECT_EQ(failureOf([&] { changed.open(password); }), VaultError::wrongPassword());
}

TEST_F(VaultFileTest, ANewRecoveryCodeRetiresTheOldOne) {
    const RecoveryCode code = RecoveryCode::generate();
    const RecoveryCode newCode = RecoveryCode::generate();
    const auto [file, rootKey] = VaultFile::create(password, code);
    const VaultFile changed = file.withRecoveryCode(newCode, rootKey);
    // The password side, settings and wrap, is carried over unchanged, which is why the password
    // still opens the copy below.
    EXPECT_EQ(changed.kdf, file.kdf);
    EXPECT_EQ(changed.passwordWrap, file.passwordWrap);
    EXPECT_EQ(changed.open(newCode), rootKey);
    // The old code fails against the copy alone; file itself still holds the wrap made for it.
    EXPECT_EQ(failureOf([&] { changed.open(code); }), VaultError::wrongRecoveryKey());
    EXPECT_EQ(changed.open(password), rootKey);
}

TEST_F(VaultFileTest, PasswordsBelowTheFloorOfEightCharactersAreRefused) {
    const RecoveryCode code = RecoveryCode::generate();
    // Seven characters, one below the floor. The text still asks for 12, the length the pages
    // want, although this layer accepts 8.
    EXPECT_EQ(failureOf([&] { VaultFile::create("seven c", code); }), VaultError::passwordTooShort());
    EXPECT_EQ(std::string(VaultError::passwordTooShort().what()), "Use at least 12 characters.");
    // Characters as seen: a decomposed accent and a family emoji are one character each.
    EXPECT_EQ(VaultFile::passwordLength("cafe\xCC\x81"), 4);
    // Three emoji of four bytes each, held together by two zero-width joiners of three bytes: 18
    // bytes, seen as one character.
    EXPECT_EQ(VaultFile::passwordLength("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"), 1);
    // Nine bytes and eight code points, but seven characters as seen, because the accent belongs
    // to the f. Counting bytes or code points would let this password through.
    EXPECT_EQ(failureOf([&] { VaultFile::create("abcdef\xCC\x81g", code); }), VaultError::passwordTooShort());
    // Exactly eight characters are enough here, though fewer than minimumPasswordLength.
    const auto [file, rootKey] = VaultFile::create("eight ch", code);
    EXPECT_EQ(failureOf([&] { file.withPassword("abcdefg", rootKey); }), VaultError::passwordTooShort());
}

TEST_F(VaultFileTest, WorkingKeysAreDistinctStableAndBoundToTheRootKey) {
    SymmetricKey root{};
    root.fill(0x42);
    SymmetricKey otherRoot = root;
    // One flipped bit in the last byte has to change all three working keys, which shows that the
    // whole root key goes into them.
    otherRoot[31] ^= 1;
    const auto database = VaultFile::databaseKey(root);
    const auto files = VaultFile::filesKey(root);
    const auto custody = VaultFile::custodyKey(root);
    EXPECT_NE(database, files);
    EXPECT_NE(files, custody);
    EXPECT_NE(database, custody);
    EXPECT_NE(database, root);
    // The same root key must give the same working key each time, or data encrypted earlier could
    // not be read again.
    EXPECT_EQ(VaultFile::databaseKey(root), database);
    EXPECT_NE(VaultFile::databaseKey(otherRoot), database);
    EXPECT_NE(VaultFile::filesKey(otherRoot), files);
    EXPECT_NE(VaultFile::custodyKey(otherRoot), custody);
}

TEST_F(VaultFileTest, DamagedFilesAreRefusedWithTheirOwnWords) {
    const auto [file, rootKey] = VaultFile::create(password, RecoveryCode::generate());
    file.write(folder);
    const std::string good = fileText();
    // Builds one damaged file from the good text by replacing the first occurrence. The check on
    // the position catches a case whose pattern no longer matches how the file is written.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::string salt = base64Encode(file.kdf.salt);
    const std::string wrap = base64Encode(file.passwordWrap);
    // A damaged part is named as the person knows it, with what to do.
    const std::string restore = " Restore the library from a backup to open it.";
    const std::string settingsDamaged = "The vault file can't be read: its password settings are damaged." + restore;
    const std::string passwordWrapDamaged =
        "The vault file can't be read: its key sealed under the password is damaged." + restore;
    const std::string idDamaged = "The vault file can't be read: its library identifier is damaged." + restore;
    // Each case damages one thing. The 60-byte wrap is 80 base64 characters: keeping 76 and adding
    // "AA==" is valid base64 for 58 bytes, so the length is at fault, while dropping one character
    // leaves 79, which is no whole number of groups. The id keeps its 36 characters but ends in G,
    // which is no hexadecimal digit. A negative number, a text and null are all refused as
    // settings.
    const std::vector<std::pair<std::string, std::string>> cases{
        {good.substr(0, good.size() / 2), "The vault file can't be read: the file is not JSON"},
        {"", "The vault file can't be read: the file is not JSON"},
        {replaced("\"version\": 1", "\"version\": 2"),
         "The vault file can't be read: it is of version 2, which this app doesn't know"},
        {replaced("\"version\": 1", "\"version\": \"1\""),
         "The vault file can't be read: its version is damaged." + restore},
        {replaced(wrap, wrap.substr(0, 76) + "AA=="), passwordWrapDamaged},
        {replaced(wrap, wrap.substr(1)), passwordWrapDamaged},
        {replaced(salt, "%%" + salt.substr(2)), settingsDamaged},
        {replaced("\"id\"", "\"identifier\""), idDamaged},
        {replaced(file.id, file.id.substr(0, 35) + "G"), idDamaged},
        {replaced("\"opsLimit\": 3", "\"opsLimit\": -3"), settingsDamaged},
        {replaced("\"memLimit\": 268435456", "\"memLimit\": \"256 MiB\""), settingsDamaged},
        {replaced("\"opsLimit\": 3", "\"opsLimit\": null"), settingsDamaged},
    };
    for (const auto& [text, expected] : cases) {
        writeText(text);
        const std::string failure = readFailure();
        EXPECT_EQ(failure, expected);
        // The person reads these texts, so they must not carry a type name from the code or a
        // value from the file.
        EXPECT_EQ(failure.find("VaultFile"), std::string::npos);
        EXPECT_EQ(failure.find(salt), std::string::npos);
    }

    // A 15-byte salt is valid base64, so the file still reads. Its length is checked only when a
    // password is tried, and the failure then comes from the key derivation.
    writeText(replaced(salt, base64Encode(std::vector<std::uint8_t>(15, 1))));
    const auto shortSalt = VaultFile::read(folder);
    ASSERT_TRUE(shortSalt);
    EXPECT_EQ(failureOf([&] { shortSalt->open(password); }),
              VaultError::failed("the vault's salt has the wrong length"));
}

// A vault file holds a few hundred bytes, and one from a backup may hold anything: one past the
// bound is refused without being read whole, and one nested deep or holding many values before it
// is read into a tree. Within them the file reads as before.
TEST_F(VaultFileTest, AFileFarLargerOrDeeperThanAVaultIsRefusedUnread) {
    const auto [file, rootKey] = VaultFile::create(password, RecoveryCode::generate());
    file.write(folder);
    const std::string good = fileText();
    const std::size_t close = good.rfind('}');
    ASSERT_NE(close, std::string::npos);
    // Adds a member the vault file doesn't know just before the closing brace. Unknown members are
    // tolerated, so only the depth or the number of values can cause a refusal.
    const auto withMember = [&](const std::string& value) {
        return good.substr(0, close) + ", \"pad\": " + value + "}";
    };
    std::string values = "[0";
    // Together with the first 0 the array holds 2001 values, well past the limit of 1024.
    for (int i = 0; i < 2000; ++i) values += ",0";
    values += "]";
    const std::string prefix = "The vault file can't be read: ";
    constexpr std::size_t bound = std::size_t(1) << 20;
    // Spaces after the closing brace are still valid JSON, so padding tests the size alone:
    // exactly 1048576 bytes read, one more doesn't. For depth, the file's own object counts as a
    // level: with seven arrays inside it reaches 8 and reads, with ten it reaches 11 and is
    // refused.
    const std::vector<std::pair<std::string, std::string>> cases{
        {good + std::string(bound - good.size(), ' '), ""},
        {good + std::string(bound - good.size() + 1, ' '), prefix + "the file is larger than a vault file can be"},
        {withMember("[[[[[[[[[[]]]]]]]]]]"), prefix + "the file nests deeper than 8 levels"},
        {withMember(values), prefix + "the file holds more than 1024 values"},
        {withMember("[[[[[[[0]]]]]]]"), ""},
    };
    for (const auto& [text, expected] : cases) {
        // The cases are alike up to the closing brace, so a failure shows the 40 characters from
        // there and not up to a megabyte of text.
        SCOPED_TRACE(text.substr(close, 40));
        writeText(text);
        EXPECT_EQ(readFailure(), expected);
    }
    // A file whose size says 1 GiB: sparse, so it costs the disk nothing.
    writeText(good);
    fs::resize_file(folder / VaultFile::fileName, std::uintmax_t(1) << 30);
    EXPECT_EQ(readFailure(), prefix + "the file is larger than a vault file can be");
}

// Settings out of range are refused with their text before the password is tried: tried, they
// would run for hours, take the memory or open with a weak key, and end in another text. Inside
// the range the password opens a file whose wrap was made under them.
TEST_F(VaultFileTest, PasswordSettingsOutOfRangeAreRefusedBeforeThePasswordIsTried) {
    const auto [file, rootKey] = VaultFile::create(password, RecoveryCode::generate());
    constexpr std::int64_t mib = 1024 * 1024;
    // Only the settings change. The wrap is still the one made under the original settings, so
    // trying the password would end in wrongPassword, and the text checked below shows that the
    // range was looked at first.
    const auto under = [&](std::uint64_t passes, std::int64_t memory) {
        VaultFile changed = file;
        changed.kdf = {file.kdf.salt, passes, memory};
        return changed;
    };
    // Both limits are passed on both sides: 13 passes against 12, 1 against 2, 1 GiB plus 1024
    // bytes, 64 MiB less 1024 bytes, and the extremes, down to zero and up to the largest number.
    for (const auto& [passes, memory] : {std::pair<std::uint64_t, std::int64_t>{4294967295, 256 * mib},
                                         {13, 256 * mib},
                                         {3, 1024 * mib + 1024},
                                         {3, std::numeric_limits<std::int64_t>::max()},
                                         {1, 256 * mib},
                                         {3, 64 * mib - 1024},
                                         {0, 256 * mib},
                                         {3, 0}}) {
        const VaultError failure = failureOf([&] { under(passes, memory).open(password); });
        EXPECT_EQ(failure.kind, VaultError::Kind::failed);
        EXPECT_EQ(std::string(failure.what()).rfind("The vault file asks for password settings out of range (", 0), 0u)
            << failure.what();
    }
    for (const auto& [passes, memory] : {std::pair<std::uint64_t, std::int64_t>{2, 64 * mib}, {12, 64 * mib}}) {
        VaultFile inside = under(passes, memory);
        // To open under other settings the root key has to be sealed again: the key is derived
        // with them, and the label joined with the id must be the same text that open uses, or the
        // wrap would not open.
        const SymmetricKey key = PasswordKey::derive(password, inside.kdf);
        inside.passwordWrap = *VaultCrypto::wrap(rootKey, key, "quorrel.vault.password." + inside.id);
        EXPECT_EQ(inside.open(password), rootKey) << passes << " passes over " << memory;
    }
}

TEST_F(VaultFileTest, ALowerCaseIDReadsAsItsCanonicalFormAndStillOpens) {
    const auto [file, rootKey] = VaultFile::create(password, RecoveryCode::generate());
    VaultFile lower = file;
    // The wraps were made with the upper-case id, so read has to bring the id back to that form.
    // Taken as written, it would no longer match what the wraps are bound to, and the right
    // password would be refused.
    std::transform(lower.id.begin(), lower.id.end(), lower.id.begin(), [](char c) { return char(std::tolower(c)); });
    lower.write(folder);
    const auto read = VaultFile::read(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, file.id);
    EXPECT_EQ(read->open(password), rootKey);
}

TEST_F(VaultFileTest, MangledFilesReadOrFailWithTheVaultText) {
    const auto [file, rootKey] = VaultFile::create(password, RecoveryCode::generate());
    file.write(folder);
    const std::vector<std::string> seeds{fileText()};
    testing::fuzzLoop(seeds, 2000, std::chrono::seconds(3), 5, [&](const std::string& text) {
        writeText(text);
        const std::string failure = readFailure();
        // Mangling may leave a file that still reads, which is fine. What fails must do so as a
        // VaultError with the usual opening words, as an exception from the JSON library would
        // pass through readFailure and fail the test.
        if (!failure.empty()) {
            EXPECT_EQ(failure.rfind("The vault file can't be read: ", 0), 0u) << failure;
        }
    });
}

} // namespace
} // namespace qor
