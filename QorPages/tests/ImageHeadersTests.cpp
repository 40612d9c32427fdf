#include "QorPages/ImageHeaders.h"
#include "QorPages/PdfLimits.h"
#include "QorPages/Raster.h"
#include "QorPages/tests/HostilePDFs.h"

#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

std::string be16(std::uint32_t value) { return {char(value >> 8 & 0xFF), char(value & 0xFF)}; }

// A real JPEG of 16 × 16 whose frame header then claims `width` × `height`.
std::string jpegClaiming(std::uint32_t width, std::uint32_t height) {
    std::string jpeg = encodeJPEG(Raster{16, 16, 1, std::vector<std::uint8_t>(256, 128)}, 50).value();
    jpeg.replace(jpeg.find("\xFF\xC0") + 5, 4, be16(height) + be16(width));
    return jpeg;
}

// A JPEG 2000 code stream's start and SIZ segment: the image and tile sizes, then one component.
std::string codeStream(std::uint32_t width, std::uint32_t height, std::uint32_t tile) {
    return std::string("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8) + be32(width) + be32(height) + be32(0) + be32(0) +
           be32(tile) + be32(tile) + be32(0) + be32(0) + std::string("\x00\x01\x07\x01\x01", 5);
}

// One JBIG2 segment: its number, type, a page association of 1 and its data.
std::string segment(std::uint32_t number, int type, const std::string& data) {
    return be32(number) + char(type) + std::string("\x00\x01", 2) + be32(std::uint32_t(data.size())) + data;
}

} // namespace

TEST(ImageHeaders, SizesAreReadFromEachFormatsOwnHeaders) {
    struct Case {
        const char* what;
        ImageHeaders::Seen seen;
        ImageHeaders::Declared expected;
        bool found;
    };
    const std::string page = segment(0, 48, be32(8) + be32(0xFFFFFFFFu) + be32(0) + be32(0) + std::string(3, '\0'));
    const std::string code = codeStream(60000, 7, 60000);
    const std::string jp2 = be32(12) + "jP  " + be32(0x0D0A870A) + be32(std::uint32_t(8 + code.size())) + "jp2c" + code;
    const std::string region = be32(300) + be32(40) + be32(0) + be32(0) + std::string(1, '\0');
    const Case cases[] = {
        {"a JPEG's frame", ImageHeaders::jpeg(jpegClaiming(20000, 300)), {20000, 300, 1, 1}, true},
        {"a JPEG cut before its frame", ImageHeaders::jpeg(jpegClaiming(20, 30).substr(0, 20)), {}, false},
        {"a JPEG 2000 code stream and its tiles", ImageHeaders::jpx(codeStream(100, 50, 10)), {100, 50, 1, 50}, true},
        {"a JP2 file's code stream", ImageHeaders::jpx(jp2), {60000, 7, 1, 1}, true},
        {"a JBIG2 page of unknown height and its stripe's end",
         ImageHeaders::jbig2(page + segment(1, 50, be32(99)) + segment(2, 38, region)),
         {300, 100, 1, 1},
         true},
        {"a JBIG2 segment cut short", ImageHeaders::jbig2(page.substr(0, 15)), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.seen.found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(c.seen.largest.width, c.expected.width);
        EXPECT_EQ(c.seen.largest.height, c.expected.height);
        EXPECT_EQ(c.seen.largest.components, c.expected.components);
        EXPECT_EQ(c.seen.largest.tiles, c.expected.tiles);
    }
}

// An image's own header is held to the limits of its dictionary, on both sides of each.
TEST(ImageHeaders, DeclaredSizesAreHeldToTheLimitsOnBothSides) {
    QPDF pdf;
    pdf.emptyPDF();
    const auto within = [&](const std::string& filter, const std::string& data) {
        auto stream = QPDFObjectHandle::newStream(&pdf, data);
        stream.getDict().replaceKey("/Filter", QPDFObjectHandle::parse(filter));
        return PdfLimits::encodedWithin(stream);
    };
    EXPECT_TRUE(within("/DCTDecode", jpegClaiming(16384, 16384)));
    EXPECT_FALSE(within("/DCTDecode", jpegClaiming(16384, 16385)));
    EXPECT_TRUE(within("[/FlateDecode /DCTDecode]", deflated(jpegClaiming(65535, 4096))));
    EXPECT_FALSE(within("[/FlateDecode /DCTDecode]", deflated(jpegClaiming(65535, 4097))));
    EXPECT_TRUE(within("/JPXDecode", codeStream(65535, 16, 65535)));
    EXPECT_FALSE(within("/JPXDecode", codeStream(65536, 16, 65536)));
    EXPECT_TRUE(within("/JPXDecode", codeStream(255, 257, 1))); // 65535 tiles of one pixel
    EXPECT_FALSE(within("/JPXDecode", codeStream(256, 257, 1)));
}

// A JP2 header box may hold boxes, and a file may nest header boxes in header boxes as deep as its
// data goes: 4 MiB of them, which deflate to a few KB, are walked like a flat file, and a size
// declared at the bottom is still seen.
TEST(ImageHeaders, HeaderBoxesNestedAsDeepAsTheDataGoesAreWalked) {
    const std::string code = codeStream(60000, 7, 60000);
    std::string toTheEnd;
    for (int level = 0; level < (4 << 20) / 8; ++level) toTheEnd += be32(0) + "jp2h";
    const auto nested = ImageHeaders::jpx(toTheEnd + be32(std::uint32_t(8 + code.size())) + "jp2c" + code);
    EXPECT_TRUE(nested.found);
    EXPECT_EQ(nested.largest.width, 60000);
    // Boxes that give their lengths, each the rest of its parent.
    std::string sized = be32(std::uint32_t(8 + code.size())) + "jp2c" + code;
    std::string prefix;
    const int levels = 100'000;
    for (int level = levels; level > 0; --level) prefix += be32(std::uint32_t(8 * level + sized.size())) + "jp2h";
    const auto measured = ImageHeaders::jpx(prefix + sized);
    EXPECT_TRUE(measured.found);
    EXPECT_EQ(measured.largest.height, 7);

    QPDF pdf;
    pdf.emptyPDF();
    auto stream = QPDFObjectHandle::newStream(&pdf, deflated(toTheEnd));
    stream.getDict().replaceKey("/Filter", QPDFObjectHandle::parse("[/FlateDecode /JPXDecode]"));
    EXPECT_TRUE(PdfLimits::encodedWithin(stream)) << "a file that declares no size";
}
