// Hostile pictures decoded in this process, so that the sanitizer build watches the decoders:
// sizes, counts and bit depths past the limits are refused before anything is allocated for them,
// damaged files (cut short, bad tables, strips outside the file, zero sizes) are errors, and
// mutations of real pictures give a PDF or an error, never a crash.
#include "testing/PictureSamples.h"

#include <QorPages/FileError.h>
#include <QorPages/PicturePDF.h>
#include <tests/support/Mutations.h>

#include <gtest/gtest.h>

#include <sstream>

namespace qor::test {
namespace {

const std::string someDigest(64, 'a');

// How a call to write must end: written is a return, refused a PictureRefused, damaged a FileError
// whose code is fileReadCorruptFile.
enum class Expect { written, refused, damaged };

struct HostileCase {
    std::string name;
    std::string bytes;
    Expect expect;
    std::string says; // a part of the refusal's text
};

// Builds the table. Cut cases are prefixes of sound pictures, so their headers are intact and the
// data runs out; zero sides count as damaged, not as past a limit.
std::vector<HostileCase> hostilePictures() {
    const std::string png = halfTransparentPNG(16, 16);
    const std::string jpeg = exifJPEG(uprightPicture(32, 32), 1);
    const std::string tiff = multiPageTIFF({{16, 16, 300, 1}});
    // The numbers isolate one limit each. 70000 × 10 is only 700,000 pixels, so its side alone
    // refuses it. 11586 × 11586 is 134,235,396 pixels and is refused, while 11585 × 11585 is
    // 134,212,225, passes the limit and fails for want of data. The one-strip TIFF has 132,000,000
    // pixels, under that limit, so it is the strip decoded whole that refuses it; the tiled one is
    // a mere 1000 × 1000 with huge tiles. 300 directories are too many, 256 are still written.
    std::vector<HostileCase> cases{
        {"png past a side", declaredPNG(70'000, 10, 8, 2, false), Expect::refused, "declares 70000 × 10 pixels"},
        {"png past the pixels", declaredPNG(20'000, 20'000, 8, 6, true), Expect::refused, "20000 × 20000"},
        {"png just past the pixels", declaredPNG(11'586, 11'586, 8, 0, false), Expect::refused, "134 million in all"},
        {"png just within, no data", declaredPNG(11'585, 11'585, 16, 6, false), Expect::damaged, ""},
        {"png zero width", declaredPNG(0, 10, 8, 2, false), Expect::damaged, ""},
        {"png cut short", png.substr(0, png.size() / 2), Expect::damaged, ""},
        {"jpeg past the pixels", jpegDeclaring(65'000, 65'000), Expect::refused, "declares 65000 × 65000 pixels"},
        {"jpeg zero height", jpegDeclaring(16, 0), Expect::damaged, ""},
        {"jpeg bogus huffman table", jpegWithBogusHuffmanTable(), Expect::damaged, ""},
        {"jpeg cut short", jpeg.substr(0, jpeg.size() * 2 / 3), Expect::damaged, ""},
        {"tiff past a side", declaredTIFF({.width = 70'000, .height = 1}), Expect::refused, "declares 70000 × 1"},
        {"tiff one strip of every row",
         declaredTIFF({.width = 11'000, .height = 12'000, .compression = 8, .rowsPerStrip = 12'000}), Expect::refused,
         "at once to decode"},
        {"tiff huge tiles", declaredTIFF({.width = 1000, .height = 1000, .tileWidth = 65'520, .tileLength = 65'520}),
         Expect::refused, "at once to decode"},
        {"tiff 32 bits", declaredTIFF({.bits = 32}), Expect::refused, "declares 32 bits per sample"},
        {"tiff too many pages", declaredTIFF({.directories = 300}), Expect::refused, "holds 300 pictures"},
        {"tiff strip past the end", declaredTIFF({.dataOffset = 1'000'000}), Expect::damaged, ""},
        {"tiff zero width", declaredTIFF({.width = 0}), Expect::damaged, ""},
        {"tiff cut short", tiff.substr(0, tiff.size() / 2), Expect::damaged, ""},
        {"tiff of as many pages as may be", declaredTIFF({.directories = 256}), Expect::written, ""},
    };
    // Without an HEVC encoder heic() gives nothing, and these six cases drop out while the rest of
    // the table still runs.
    if (auto heif = heic(uprightPicture(32, 32))) {
        // libheif itself refuses sides past 32768.
        cases.push_back({"heif past libheif's side", heicDeclaring(*heif, 100'000, 100'000), Expect::damaged, ""});
        // 20000 is under libheif's side limit, so the 400 million pixels reach the check that
        // refuses them by name.
        cases.push_back({"heif past the pixels", heicDeclaring(*heif, 20'000, 20'000), Expect::refused,
                         "declares 20000 × 20000 pixels"});
        cases.push_back({"heif cut short", heif->substr(0, heif->size() / 2), Expect::damaged, ""});
        // A grid is made at the output size in its data, whatever its size property says.
        cases.push_back(
            {"heif grid as large as it says", heicGrid(*heif, {2, 2, 64, 64, 64, 64}), Expect::written, ""});
        cases.push_back({"heif grid past its size property", heicGrid(*heif, {2, 2, 30'000, 30'000, 64, 64}),
                         Expect::refused, "declares 30000 × 30000 pixels"});
        // The grid's own output is a modest 512 × 512, but it names 16 × 16 tiles that each
        // declare 1000 × 1000: 256 tiles of a million pixels make the 256 million in the message.
        cases.push_back({"heif tiles past the pixels",
                         heicGrid(heicDeclaring(*heif, 1000, 1000), {16, 16, 512, 512, 512, 512}), Expect::refused,
                         "declares tiles of 256 million pixels"});
    }
    return cases;
}

TEST(PictureLimits, HostilePicturesAreRefusedOrDamagedBeforeTheyCostMemory) {
    for (const HostileCase& c : hostilePictures()) {
        std::ostringstream out;
        // An exception of another type is caught by neither handler, so it fails the test and the
        // cases after it do not run.
        try {
            const std::size_t pages = PicturePDF::write(c.bytes, someDigest, out).size();
            EXPECT_EQ(c.expect, Expect::written) << c.name << " gave " << pages << " pages";
        } catch (const PictureRefused& refused) {
            EXPECT_EQ(c.expect, Expect::refused) << c.name << ": " << refused.what();
            // The text is checked too, so that a picture refused for a different limit than the
            // one its case is about does not pass.
            EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos) << c.name << ": " << refused.what();
        } catch (const FileError& error) {
            EXPECT_EQ(c.expect, Expect::damaged) << c.name;
            EXPECT_EQ(error.code, FileError::Code::fileReadCorruptFile) << c.name;
        }
    }
}

TEST(PictureLimits, MutatedPicturesOfEveryKindGiveAPdfOrAnError) {
    std::vector<std::string> seeds{exifJPEG(uprightPicture(24, 16), 6, 72), cmykJPEG(8, 8, 10, 20, 30, 40),
                                   halfTransparentPNG(12, 8), multiPageTIFF({{12, 8, 300, 1}, {8, 12, 72, 8}}),
                                   declaredTIFF({.directories = 3})};
    // With no encoder the loop runs on the five seeds above.
    if (auto heif = heic(uprightPicture(16, 16))) seeds.push_back(*heif);
    std::size_t written = 0;
    const std::size_t ran =
        qor::testing::fuzzLoop(seeds, 3000, std::chrono::seconds(5), 11, [&](const std::string& bytes) {
            std::ostringstream out;
            // Both exceptions are good endings for a mutated picture, so nothing is asserted about
            // a single variant; a crash or a sanitizer report is what would show a fault.
            try {
                if (!PicturePDF::write(bytes, someDigest, out).empty()) ++written;
            } catch (const FileError&) {
            } catch (const PictureRefused&) {}
        });
    // The loop is bounded by time as well as by count, so this makes sure that it tried a fair
    // number of variants.
    EXPECT_GT(ran, 200u);
    // At least one variant must still come out as pages; otherwise the mutations would have
    // exercised only the error paths.
    EXPECT_GT(written, 0u);
}

} // namespace
} // namespace qor::test
