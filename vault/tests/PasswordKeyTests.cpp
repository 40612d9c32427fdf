// The password key: Argon2id over the NFC form of the password, under the stored settings.

#include "vault/PasswordKey.h"
#include "vault/VaultError.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <tuple>

namespace qor {
namespace {

// The cheapest settings Argon2id accepts keep these tests fast; new vault files never use them.
PasswordKey::Parameters cheap(std::size_t saltSize = 16) { return {std::vector<std::uint8_t>(saltSize, 7), 1, 8192}; }

// An operation that succeeds is no failure here: it gives "", which the range test relies on for
// settings that are accepted.
std::string failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const VaultError& error) {
        EXPECT_EQ(error.kind, VaultError::Kind::failed);
        return error.what();
    }
    return "";
}

TEST(PasswordKeyTest, NewSettingsHaveAFreshSaltAndTheModerateLimits) {
    const auto a = PasswordKey::Parameters::make();
    const auto b = PasswordKey::Parameters::make();
    EXPECT_EQ(a.salt.size(), 16u);
    // Two calls must not share a salt, or one password would give the same key in two vaults.
    EXPECT_NE(a.salt, b.salt);
    EXPECT_EQ(a.opsLimit, 3u);
    EXPECT_EQ(a.memLimit, 268435456);
    // The limits are pinned twice, as numbers (3 passes, 268435456 bytes = 256 MiB) and against
    // libsodium's moderate settings, so a change on either side is noticed.
    EXPECT_EQ(a.opsLimit, crypto_pwhash_opslimit_moderate());
    EXPECT_EQ(static_cast<std::size_t>(a.memLimit), crypto_pwhash_memlimit_moderate());
}

TEST(PasswordKeyTest, ComposedAndDecomposedAccentsGiveOneKeyLetterCaseDoesNot) {
    // Here é is the single code point C3 A9, while the other string spells it as e followed by the
    // combining accent CC 81. The last "e" stands in a literal of its own because "\xA9e" would be
    // read as one hex escape.
    const std::string composed = "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                 "e";
    const std::string decomposed = "Cafe\xCC\x81 cre\xCC\x80me bru\xCC\x82le\xCC\x81"
                                   "e";
    // The bytes must differ, or equal keys would say nothing about normalization.
    ASSERT_NE(composed, decomposed);
    EXPECT_EQ(PasswordKey::derive(composed, cheap()), PasswordKey::derive(decomposed, cheap()));
    EXPECT_NE(PasswordKey::derive("correct horse", cheap()), PasswordKey::derive("Correct horse", cheap()));
}

TEST(PasswordKeyTest, IsArgon2idOfTheUTF8Bytes) {
    const std::string password = "s\xC3\xA9same ouvre-toi";
    SymmetricKey expected{};
    const auto parameters = cheap();
    // libsodium is called directly with the same salt, one pass and 8192 bytes. The é is already
    // composed, so NFC leaves these bytes as they are and both sides hash the same input.
    ASSERT_EQ(crypto_pwhash(expected.data(), expected.size(), password.data(), password.size(), parameters.salt.data(),
                            1, 8192, crypto_pwhash_ALG_ARGON2ID13),
              0);
    EXPECT_EQ(PasswordKey::derive(password, parameters), expected);
}

TEST(PasswordKeyTest, SettingsItCannotUseFailWithTheirTexts) {
    // The salt has to be exactly 16 bytes: one fewer, one more and none at all are each refused.
    EXPECT_EQ(failureOf([] { PasswordKey::derive("a long enough password", cheap(15)); }),
              "the vault's salt has the wrong length");
    EXPECT_EQ(failureOf([] { PasswordKey::derive("a long enough password", cheap(17)); }),
              "the vault's salt has the wrong length");
    EXPECT_EQ(failureOf([] { PasswordKey::derive("a long enough password", cheap(0)); }),
              "the vault's salt has the wrong length");
    // The salts are of the right length, so the limits alone cause the failure: negative memory,
    // memory below Argon2id's minimum of 8192 bytes, no passes, and more memory than can be had.
    // All four share one text.
    for (const auto& parameters :
         {PasswordKey::Parameters{std::vector<std::uint8_t>(16), 1, -1},
          PasswordKey::Parameters{std::vector<std::uint8_t>(16), 1, 1024},
          PasswordKey::Parameters{std::vector<std::uint8_t>(16), 0, 8192},
          PasswordKey::Parameters{std::vector<std::uint8_t>(16), 1, std::numeric_limits<std::int64_t>::max()}}) {
        EXPECT_EQ(failureOf([&] { PasswordKey::derive("a long enough password", parameters); }),
                  "not enough memory to check the password");
    }
}

// The range a vault file's settings must fall in, each edge seen from both sides; checking derives
// nothing.
TEST(PasswordKeyTest, TheRangeTakesItsEdgesAndNothingBeyond) {
    constexpr std::int64_t mib = 1024 * 1024;
    // Passes, memory in bytes, and how the failure shows them, with "" for settings that are
    // accepted. Memory appears in the largest unit that divides it evenly: 64 MiB less 1024 bytes
    // is 65535 KiB, while 1 GiB plus one byte can only be shown in bytes. A single pass takes the
    // singular.
    const std::vector<std::tuple<std::uint64_t, std::int64_t, std::string>> cases{
        {3, 256 * mib, ""},
        {2, 64 * mib, ""},
        {12, 1024 * mib, ""},
        {1, 256 * mib, "1 pass over 256 MiB"},
        {13, 256 * mib, "13 passes over 256 MiB"},
        {0, 256 * mib, "0 passes over 256 MiB"},
        {4294967295, 256 * mib, "4294967295 passes over 256 MiB"},
        {3, 64 * mib - 1024, "3 passes over 65535 KiB"},
        {3, 1024 * mib + 1, "3 passes over 1073741825 bytes"},
        {3, 0, "3 passes over 0 bytes"},
        {3, -1, "3 passes over -1 bytes"},
        {3, 4398046511104, "3 passes over 4096 GiB"},
    };
    for (const auto& [passes, memory, shown] : cases) {
        const std::string failure = failureOf([&] {
            PasswordKey::checkRange({std::vector<std::uint8_t>(16), passes, memory});
        });
        if (shown.empty()) {
            EXPECT_EQ(failure, "") << passes << " " << memory;
            continue;
        }
        EXPECT_EQ(failure, "The vault file asks for password settings out of range (" + shown +
                               "; this app takes 2 to 12 passes over 64 MiB to 1 GiB), so no password is tried "
                               "with it.");
    }
}

} // namespace
} // namespace qor
