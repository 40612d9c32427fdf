// Recovery codes: the text form, forgiving parsing and the code's key.

#include "vault/RecoveryCode.h"

#include <tests/support/Mutations.h>

#include <gtest/gtest.h>

#include <set>

namespace qor {
namespace {

// The bytes 1, 2, 3 and so on give a known text. Each character carries five bits: 01 02 03 starts
// with 00000 00100 00001 00000, the values 0, 4, 1, 0, hence "0410".
RecoveryCode counting() {
    RecoveryCode code;
    for (std::size_t i = 0; i < code.bytes.size(); ++i) code.bytes[i] = static_cast<std::uint8_t>(i + 1);
    return code;
}

TEST(RecoveryCodeTest, TextIsEightGroupsOfFourAlphabetCharactersAndParsesBack) {
    EXPECT_EQ(counting().text(), "0410-6105-0R3G-G28A-1C60-T3GF-208H-44RM");
    std::set<std::string> texts;
    for (int i = 0; i < 200; ++i) {
        const RecoveryCode code = RecoveryCode::generate();
        const std::string text = code.text();
        // Eight groups of four characters and seven dashes make 39.
        ASSERT_EQ(text.size(), 39u);
        for (std::size_t at = 0; at < text.size(); ++at) {
            // Counting from 0, the dashes sit at 4, 9, 14 and so on up to 34.
            if (at % 5 == 4)
                EXPECT_EQ(text[at], '-') << text;
            else
                EXPECT_NE(RecoveryCode::alphabet.find(text[at]), std::string_view::npos) << text;
        }
        EXPECT_EQ(RecoveryCode::parse(text), code);
        texts.insert(text);
    }
    // A set keeps one copy of equal texts, so 200 entries mean that no code was generated twice.
    EXPECT_EQ(texts.size(), 200u);
}

TEST(RecoveryCodeTest, TypingVariantsParseToTheSameCode) {
    const RecoveryCode code = counting();
    // Dashes, spaces, tabs and line feeds are skipped wherever they stand, letter case doesn't
    // matter, o is read as 0, and i and L are read as 1.
    for (const char* typed :
         {"0410-6105-0R3G-G28A-1C60-T3GF-208H-44RM", "04106105 0r3gg28a 1c60t3gf 208h44rm",
          "0410-6105-0R3G-G28A\n1C60-T3GF-208H-44RM\n", "\t0410 - 6105-0R3G-G28A-1C60-T3GF-208H-44RM",
          "o41o-61o5-oR3G-G28A-iC6O-T3GF-2O8H-44RM", "0410-6105-0r3g-g28a-LC60-t3gf-208h-44rm"}) {
        EXPECT_EQ(RecoveryCode::parse(typed), code) << typed;
    }
}

TEST(RecoveryCodeTest, TextsThatAreNoCodeGiveNone) {
    for (const char* typed : {"", "0410-6105-0R3G-G28A-1C60-T3GF-208H-44R", "0410-6105-0R3G-G28A-1C60-T3GF-208H-44RMA",
                              "0410-6105-0R3G-G28A-1C60-T3GF-208H-44RU", "0410-6105-0R3G-G28A-1C60-T3GF-208H-44R\r",
                              "0410-6105-0R3G-G28A-1C60-T3GF-208H-44R!", "0410_6105_0R3G_G28A_1C60_T3GF_208H_44RM",
                              "0410-6105-0R3G-G28A-1C60-T3GF-208H-44R\xC3\x89"}) {
        EXPECT_EQ(RecoveryCode::parse(typed), std::nullopt) << typed;
    }
}

TEST(RecoveryCodeTest, KeyIsHKDFOverTheCodeBytes) {
    const SymmetricKey key = counting().key();
    // A fixed result pins the derivation. If it changed, recovery codes already written down would
    // no longer open their vaults.
    const SymmetricKey expected{0xde, 0xb2, 0x9f, 0x8f, 0x55, 0x2d, 0x38, 0xa0, 0x79, 0xbb, 0xfc,
                                0xf7, 0x7e, 0xf6, 0x92, 0x8f, 0xe4, 0xe7, 0x24, 0x03, 0xde, 0xea,
                                0x7b, 0x52, 0x69, 0x85, 0x66, 0xa3, 0x8e, 0x64, 0xe0, 0x99};
    EXPECT_EQ(key, expected);
}

TEST(RecoveryCodeTest, MangledTextsParseToNoneOrToACodeThatPrintsAgain) {
    const std::vector<std::string> seeds{counting().text(), RecoveryCode::generate().text()};
    testing::fuzzLoop(seeds, 3000, std::chrono::seconds(3), 11, [](const std::string& text) {
        // A mangled text may still be a code, as a changed character can be another valid one.
        // What parses must then survive printing and parsing again.
        if (auto code = RecoveryCode::parse(text)) {
            EXPECT_EQ(RecoveryCode::parse(code->text()), code);
        }
    });
}

} // namespace
} // namespace qor
