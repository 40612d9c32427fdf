// Pictures written as PDFs by the real page service, checked by rendering the written pages with
// poppler: page sizes from resolution, the eight orientations, JPEG pass-through without metadata,
// CMYK, gray, PNG with transparency, multi-page TIFF, HEIC, stable bytes, and damaged files.
#include "testing/PictureSamples.h"
#include "testing/StorageTestSupport.h"

#include "intake/PictureConversion.h"

#include <QorPages/FileError.h>
#include <QorPages/PagesClient.h>
#include <QorPages/PicturePDF.h>
#include <QorPages/tests/PeakMemory.h>
#include <services/MessageCoding.h>
#include <services/ServiceInterfaces.h>
#include <services/ServiceProcess.h>
#include <tests/support/Mutations.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdio>
#include <future>

namespace qor::test {
namespace {

namespace fs = std::filesystem;
using PicturePDF::Frame;

class PicturePDFTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1); }
    void SetUp() override {
        folder = fs::temp_directory_path() / ("pictures-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path picture(const std::string& name, const std::string& bytes) {
        writeFile(folder / name, bytes);
        return folder / name;
    }
    // Writes the PDF of the picture and renders its pages; `frames` holds what the service said of
    // their pictures.
    std::vector<RenderedPage> converted(const fs::path& source, double dpi = 200) {
        PictureConversion::stablePDFDigest(source, folder / "out.pdf", &frames);
        return renderPDF(folder / "out.pdf", dpi);
    }

    fs::path folder;
    std::vector<PixelSize> frames;
};

bool near(std::array<int, 3> colour, std::array<int, 3> expected, int tolerance = 40) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(colour[i] - expected[i]) > tolerance) return false;
    return true;
}

constexpr std::array<int, 3> red{255, 0, 0};
constexpr std::array<int, 3> white{255, 255, 255};

TEST(PictureFrame, PageSizeFollowsTheResolutionFloorAndTheTurn) {
    struct Case {
        int width, height;
        double dpiX, dpiY;
        int orientation;
        Frame expected;
    };
    const double tall = 4032 * 72.0 / 200, wide = 3024 * 72.0 / 200;
    const Case cases[] = {
        {3024, 4032, 72, 72, 1, {wide, tall, {1, 0, 0, 1, 0, 0}, false}},    // phone photo: raised to 200 dpi
        {2550, 3300, 300, 300, 1, {612, 792, {1, 0, 0, 1, 0, 0}, false}},    // a letter scan keeps its 300
        {200, 100, 150, 0, 1, {72, 36, {1, 0, 0, 1, 0, 0}, false}},          // one stated value stands for both
        {200, 100, 0, 0, 9, {72, 36, {1, 0, 0, 1, 0, 0}, false}},            // none: 200; unknown tag: upright
        {4032, 3024, 72, 72, 6, {wide, tall, {0, -1, 1, 0, 0, tall}, true}}, // portrait photo stored sideways
        {4032, 3024, 72, 72, 8, {wide, tall, {0, 1, -1, 0, wide, 0}, true}}, //
        {400, 200, 0, 0, 3, {144, 72, {-1, 0, 0, -1, 144, 72}, false}},      // upside down
        {400, 200, 400, 400, 2, {72, 36, {-1, 0, 0, 1, 72, 0}, false}},      // 400 dpi: kept, mirrored
        // A stated value past what cameras and scanners write counts as none.
        {400, 200, 300, 1e8, 1, {96, 48, {1, 0, 0, 1, 0, 0}, false}},
        {400, 200, 1e9, 1e-3, 1, {144, 72, {1, 0, 0, 1, 0, 0}, false}},
        {400, 200, std::nan(""), 9, 1, {144, 72, {1, 0, 0, 1, 0, 0}, false}},
        {400, 400, 10'000, 10'000, 1, {144, 144, {1, 0, 0, 1, 0, 0}, false}}, // 2.88 points: too small a page
        {400, 400, 9'600, 9'600, 1, {3, 3, {1, 0, 0, 1, 0, 0}, false}},       // 3 points: PDF's smallest
        {2550, 3300, 300, 12, 1, {918, 1188, {1, 0, 0, 1, 0, 0}, false}},     // 19800 points high: too high
        // Past PDF's limits at the lowest resolution too: the longer side brought to 14400 points
        // with the other, a side still below 3 points raised to it alone.
        {65535, 10, 0, 0, 1, {14'400, 3, {1, 0, 0, 1, 0, 0}, false}},
        {65535, 1000, 0, 0, 1, {14'400, 360 * 14'400 / 23592.6, {1, 0, 0, 1, 0, 0}, false}},
        {1, 1, 0, 0, 1, {3, 3, {1, 0, 0, 1, 0, 0}, false}},
        {1, 4000, 0, 0, 1, {3, 1440, {1, 0, 0, 1, 0, 0}, false}},
        {1, 4000, 0, 0, 6, {1440, 3, {0, -1, 1, 0, 0, 3}, true}},
    };
    for (const Case& c : cases) {
        const Frame f = PicturePDF::frame(c.width, c.height, c.dpiX, c.dpiY, c.orientation);
        EXPECT_NEAR(f.width, c.expected.width, 1e-9) << c.width << "x" << c.height << " " << c.orientation;
        EXPECT_NEAR(f.height, c.expected.height, 1e-9) << c.width << "x" << c.height << " " << c.orientation;
        EXPECT_EQ(f.turned, c.expected.turned);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(f.upright[std::size_t(i)], c.expected.upright[std::size_t(i)], 1e-9);
    }
}

TEST_F(PicturePDFTest, EveryOrientationStandsUprightOnItsPage) {
    const Raster upright = uprightPicture(64, 40);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const auto pages = converted(picture("o" + std::to_string(orientation) + ".jpg",
                                             exifJPEG(storedFor(upright, orientation), orientation)));
        ASSERT_EQ(pages.size(), 1u) << orientation;
        EXPECT_NEAR(pages[0].width, 64 * 72.0 / 200, 1e-3) << orientation;
        EXPECT_NEAR(pages[0].height, 40 * 72.0 / 200, 1e-3) << orientation;
        EXPECT_TRUE(near(pages[0].at(0.1, 0.1), red)) << orientation;
        EXPECT_TRUE(near(pages[0].at(0.9, 0.1), white)) << orientation;
        EXPECT_TRUE(near(pages[0].at(0.1, 0.9), white)) << orientation;
        EXPECT_TRUE(near(pages[0].at(0.9, 0.9), white)) << orientation;
    }
}

TEST_F(PicturePDFTest, JpegDataPassesThroughWithoutItsMetadata) {
    const std::string jpeg = exifJPEG(uprightPicture(80, 60), 1, 300);
    const fs::path source = picture("photo.JPG", jpeg);
    const auto pages = converted(source);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 80 * 72.0 / 300, 1e-3); // the EXIF resolution counted
    const std::string pdf = readFile(folder / "out.pdf");
    EXPECT_EQ(pdf.find("GPS 48.8584"), std::string::npos);
    EXPECT_EQ(pdf.find("taken at home"), std::string::npos);
    EXPECT_EQ(pdf.find("Exif"), std::string::npos);
    const std::string stripped = PicturePDF::strippedJPEG(jpeg);
    EXPECT_NE(pdf.find(stripped), std::string::npos); // the scan data as it was, not recompressed
    EXPECT_EQ(jpeg.substr(jpeg.size() - 200), stripped.substr(stripped.size() - 200));
    EXPECT_TRUE(PicturePDF::strippedJPEG("not a jpeg").empty());
    EXPECT_TRUE(PicturePDF::strippedJPEG(jpeg.substr(0, 30)).empty());
}

TEST_F(PicturePDFTest, CmykAndGrayJpegsKeepTheirColours) {
    const auto cmyk = converted(picture("cmyk.jpg", cmykJPEG(32, 32, 0, 255, 255, 0)));
    ASSERT_EQ(cmyk.size(), 1u);
    const auto colour = cmyk[0].at(0.5, 0.5);
    EXPECT_GT(colour[0], 180);
    EXPECT_LT(colour[1], 90);
    EXPECT_LT(colour[2], 90);
    const auto gray = converted(picture("gray.jpeg", grayJPEG(32, 32, 90)));
    ASSERT_EQ(gray.size(), 1u);
    EXPECT_TRUE(near(gray[0].at(0.5, 0.5), {90, 90, 90}, 8));
    EXPECT_NE(readFile(folder / "out.pdf").find("/DeviceGray"), std::string::npos);
}

TEST_F(PicturePDFTest, TransparentPngPartsShowThePage) {
    const auto pages = converted(picture("logo.png", halfTransparentPNG(200, 100)));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 72, 1e-9); // no resolution: 200 dpi
    EXPECT_TRUE(near(pages[0].at(0.25, 0.5), red));
    EXPECT_TRUE(near(pages[0].at(0.75, 0.5), white));
    EXPECT_NE(readFile(folder / "out.pdf").find("/SMask"), std::string::npos);
}

TEST_F(PicturePDFTest, EveryTiffPageBecomesAPageOfItsOwn) {
    const auto pages =
        converted(picture("scan.tiff", multiPageTIFF({{60, 80, 300, 1}, {80, 40, 100, 3}, {50, 30, 200, 6}})));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NEAR(pages[0].width, 60 * 72.0 / 300, 1e-3);
    EXPECT_NEAR(pages[0].height, 80 * 72.0 / 300, 1e-3);
    EXPECT_NEAR(pages[1].width, 80 * 72.0 / 200, 1e-3); // 100 dpi raised to 200
    EXPECT_NEAR(pages[2].width, 50 * 72.0 / 200, 1e-3);
    EXPECT_NEAR(pages[2].height, 30 * 72.0 / 200, 1e-3);
    for (const RenderedPage& page : pages) {
        EXPECT_TRUE(near(page.at(0.1, 0.1), red, 10));
        EXPECT_TRUE(near(page.at(0.9, 0.9), white, 10));
    }
    // The pixels the service tells, which the mail intake checks in place of reading the PDF, are
    // those of the images it wrote.
    const std::string pdf = readFile(folder / "out.pdf");
    std::vector<PixelSize> written;
    for (std::size_t at = 0; (at = pdf.find("/Width ", at)) != std::string::npos; ++at) {
        long long width = 0, height = 0;
        ASSERT_EQ(std::sscanf(pdf.c_str() + at, "/Width %lld /Height %lld", &width, &height), 2);
        written.push_back({width, height});
    }
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(frames, written);
}

// A PNG's pHYs chunk of the given pixels per metre, put in after its header.
std::string withResolution(const std::string& png, std::uint32_t perMetreX, std::uint32_t perMetreY) {
    std::string chunk = "pHYs";
    for (std::uint32_t value : {perMetreX, perMetreY})
        for (int shift = 24; shift >= 0; shift -= 8) chunk += char(value >> shift & 0xFF);
    chunk += '\1'; // metres
    const auto crc = std::uint32_t(
        ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const unsigned char*>(chunk.data()), unsigned(chunk.size())));
    std::string piece("\0\0\0\x09", 4);
    piece += chunk;
    for (int shift = 24; shift >= 0; shift -= 8) piece += char(crc >> shift & 0xFF);
    return png.substr(0, 33) + piece + png.substr(33); // the signature and IHDR take 33 bytes
}

// Pictures whose stated resolutions would give a page of no height or one longer than the Earth
// are read at the lowest resolution instead, and the page service reads their pages.
TEST_F(PicturePDFTest, ResolutionsPastWhatScannersWriteGiveThePageOfTheLowest) {
    struct Case {
        const char* name;
        std::string bytes;
        double dpi; // what the page is taken at
    };
    const Case cases[] = {
        {"huge.png", withResolution(halfTransparentPNG(40, 30), 4'294'967'295u, 4'294'967'295u), 200},
        {"flat.png", withResolution(halfTransparentPNG(40, 30), 11'811, 4'294'967'295u), 300},
        {"tall.tif", multiPageTIFF({{40, 30, 1e9f, 1, 1e-3f}}), 200},
        {"narrow.tif", multiPageTIFF({{40, 30, 300, 1, 1e-4f}}), 300},
    };
    PagesClient service("resolutions.pages");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = converted(picture(c.name, c.bytes), 72);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NEAR(pages[0].width, 40 * 72.0 / c.dpi, 1e-2);
        EXPECT_NEAR(pages[0].height, 30 * 72.0 / c.dpi, 1e-2);
        const auto read =
            service.read({0, 72, true, false, std::nullopt, false}, SharedBytes(readFile(folder / "out.pdf")));
        EXPECT_EQ(read.error.value_or(""), "");
        EXPECT_EQ(read.pixelWidth, int(40 * 72.0 / c.dpi));
    }
}

// A picture one pixel high or wide, or 65,535 pixels long, that states no resolution becomes a page
// whose sides PDF allows, as the page service writes it: at 200 dpi a pixel is 0.36 points and
// 65,535 pixels are 23,592, so the longer side is brought to 14,400 points and a side under 3
// points is raised to 3.
TEST_F(PicturePDFTest, PicturesOfExtremeShapeGivePagesOfSidesPdfAllows) {
    struct Case {
        const char* name;
        int width, height;
        double pageWidth, pageHeight;
    };
    const Case cases[] = {
        {"row.png", 2000, 1, 720, 3},
        {"column.png", 1, 2000, 3, 720},
        {"long.png", 65'535, 2, 14'400, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = converted(picture(c.name, halfTransparentPNG(c.width, c.height)), 72);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NEAR(pages[0].width, c.pageWidth, 1e-2);
        EXPECT_NEAR(pages[0].height, c.pageHeight, 1e-2);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].width, c.width);
        EXPECT_EQ(frames[0].height, c.height);
    }
}

TEST_F(PicturePDFTest, HeicIsWrittenAsJpegOnce) {
    const auto bytes = heic(uprightPicture(64, 48));
    if (!bytes) GTEST_SKIP() << "this libheif has no HEVC encoder";
    const fs::path source = picture("IMG_0001.HEIC", *bytes);
    const auto pages = converted(source);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 64 * 72.0 / 200, 1e-3);
    EXPECT_TRUE(near(pages[0].at(0.1, 0.1), red, 60));
    EXPECT_TRUE(near(pages[0].at(0.9, 0.9), white, 60));
    const std::string first = readFile(folder / "out.pdf");
    EXPECT_NE(first.find("/DCTDecode"), std::string::npos);
    PictureConversion::stablePDFDigest(source, folder / "again.pdf");
    EXPECT_EQ(readFile(folder / "again.pdf"), first);
}

TEST_F(PicturePDFTest, BytesDependOnThePictureAlone) {
    const std::string jpeg = exifJPEG(uprightPicture(40, 40), 6);
    const fs::path source = picture("same.jpg", jpeg);
    const std::string digest = PictureConversion::stablePDFDigest(source, folder / "a.pdf");
    EXPECT_EQ(PictureConversion::stablePDFDigest(source, folder / "b.pdf"), digest);
    const std::string a = readFile(folder / "a.pdf");
    EXPECT_EQ(readFile(folder / "b.pdf"), a);
    EXPECT_EQ(digest, sha256Hex(jpeg));
    EXPECT_NE(a.find("/ID [<" + digest.substr(0, 32) + "> <" + digest.substr(0, 32) + ">]"), std::string::npos);
    EXPECT_NE(a.find("/CreationDate (D:20010101000000Z)"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "a.pdf.partial"));
}

TEST_F(PicturePDFTest, DamagedPicturesWriteNothing) {
    const std::string jpeg = exifJPEG(uprightPicture(64, 64), 1);
    const std::string png = halfTransparentPNG(16, 16);
    struct Case {
        std::string name, bytes;
    };
    const Case cases[] = {
        {"text.png", "just some notes"},
        {"empty.jpg", ""},
        {"cut.jpg", jpeg.substr(0, jpeg.size() / 2)},
        {"cut.png", png.substr(0, png.size() - 30)},
        {"header.tif", std::string("II*\0\x08\0\0\0", 8)},
        {"fake.heic", std::string("\0\0\0\x18"
                                  "ftypheic",
                                  12) +
                          std::string(40, '\0')},
    };
    for (const Case& c : cases) {
        const fs::path pdf = folder / (c.name + ".pdf");
        try {
            PictureConversion::stablePDFDigest(picture(c.name, c.bytes), pdf);
            ADD_FAILURE() << c.name << " was written";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code, FileError::Code::fileReadCorruptFile) << c.name;
        }
        EXPECT_FALSE(fs::exists(pdf)) << c.name;
    }
    EXPECT_THROW(PictureConversion::stablePDFDigest(folder / "missing.jpg", folder / "m.pdf"), fs::filesystem_error);
}

// Pictures are decoded by a reader of the page service, never by the service itself, so that a
// decoder's crash, hang or growth ends that reader alone; a HEIC grid whose data declares 30000 ×
// 30000 behind a 64 × 64 size property is refused by what it declares, at the cost of a small
// picture, and the next picture is written.
TEST_F(PicturePDFTest, PicturesAreDecodedByAReaderAndBombsCostNoMoreThanASmallOne) {
    auto service = std::make_shared<ServiceConnection>("pictures-test.pages");
    const auto convert = [&](const std::string& bytes) {
        auto answer = std::make_shared<std::promise<Result<Blob>>>();
        auto reply = answer->get_future();
        PagesProxy(service).convert(MessageCoding::encode(PictureRequest{sha256Hex(bytes)}), SharedBytes(bytes),
                                    UniqueFd(::memfd_create("picture", MFD_CLOEXEC)),
                                    [answer](Result<Blob> blob) { answer->set_value(std::move(blob)); });
        PictureReply decoded;
        decoded.error = "no reply in 120 seconds";
        if (reply.wait_for(std::chrono::seconds(120)) != std::future_status::ready) return decoded;
        auto blob = reply.get();
        if (!blob) decoded.error = blob.error().message;
        return blob ? MessageCoding::decode<PictureReply>(blob.value()) : decoded;
    };
    const PictureReply first = convert(halfTransparentPNG(40, 30));
    EXPECT_EQ(first.pageCount, 1) << first.error.value_or("") << first.refusal.value_or("");
    const std::string pid = std::to_string(service->runningConnection()->processId());
    const std::vector<std::string> readers = childrenOf(pid);
    EXPECT_EQ(readers.size(), 1u) << "the service wrote the picture itself";
    const auto tile = heic(uprightPicture(32, 32));
    if (!tile) GTEST_SKIP() << "this libheif has no HEVC encoder";
    for (const std::string& process : readers) resetPeak(process);
    resetPeak(pid);
    const auto began = std::chrono::steady_clock::now();
    const PictureReply bomb = convert(heicGrid(*tile, {2, 2, 30'000, 30'000, 64, 64}));
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_NE(bomb.refusal.value_or("").find("declares 30000 × 30000 pixels"), std::string::npos)
        << bomb.refusal.value_or(bomb.error.value_or(""));
    std::size_t peak = peakResident(pid);
    for (const std::string& process : readers) peak = std::max(peak, peakResident(process));
    EXPECT_LT(peak, 128 * MiB) << peak / MiB << " MiB at the peak of a process of the service";
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_EQ(convert(exifJPEG(uprightPicture(24, 16), 1)).pageCount, 1);
}

TEST_F(PicturePDFTest, MutatedPicturesGiveAPdfOrAnError) {
    const std::vector<std::string> seeds{exifJPEG(uprightPicture(24, 16), 6, 72), halfTransparentPNG(12, 8),
                                         multiPageTIFF({{12, 8, 300, 1}, {8, 12, 72, 8}}),
                                         cmykJPEG(8, 8, 10, 20, 30, 40)};
    const fs::path source = folder / "fuzz.img";
    const fs::path pdf = folder / "fuzz.pdf";
    // Each variant crosses to the service and back, so a busy machine runs few in the time; the
    // first 64 run however long they take.
    const std::size_t ran = qor::testing::fuzzLoop(
        seeds, 2000, std::chrono::seconds(4), 7,
        [&](const std::string& bytes) {
            writeFile(source, bytes);
            try {
                PictureConversion::stablePDFDigest(source, pdf);
                EXPECT_FALSE(renderPDF(pdf, 20).empty());
            } catch (const FileError&) {
            } catch (const PictureRefused&) {}
        },
        64);
    EXPECT_GT(ran, 50u);
}

} // namespace
} // namespace qor::test
