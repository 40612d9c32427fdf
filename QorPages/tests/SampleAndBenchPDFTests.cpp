/*
 * Checks the makers of the sample and benchmark PDFs by writing small files into a temporary
 * folder and reading them back through PageReader or qpdf. What is printed and where is pinned to
 * exact values, with boxes in thousandths of the page, counted from its top left corner. Scans get
 * extra care: the text file beside a scan, named as textFileBeside gives it, must be absent
 * afterwards whether the scan was written or failed. Failures are compared by their FileError
 * code, which the helper failure() catches and returns.
 */
#include "QorPages/BenchPDFs.h"
#include "QorPages/ContentScan.h"
#include "QorPages/PageReader.h"
#include "QorPages/tests/PdfFixtures.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

using namespace qor;
using namespace qor::test;

namespace {

PageRequest request(std::int64_t page) { return PageRequest{page, 72, false, false, std::nullopt, false}; }

std::size_t pageCount(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return QPDFPageDocumentHelper(pdf).getAllPages().size();
}

// Only a FileError is turned into a code; another exception passes through and fails the test by
// itself. When nothing is thrown, ADD_FAILURE has already failed the test, so the code returned
// then can't let it pass, even where the caller expects fileWriteUnknown.
FileError::Code failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const FileError& e) {
        return e.code;
    }
    ADD_FAILURE() << "no error";
    return FileError::Code::fileWriteUnknown;
}

// The data goes in as it stands, so it must already be encoded the way the dictionary's /Filter
// says. The dictionary is replaced whole, which lets a test leave out a key or contradict the
// data. The stream belongs to `pdf`, which must outlive it.
QPDFObjectHandle imageStream(QPDF& pdf, const std::string& data, const std::string& dictionary) {
    auto stream = QPDFObjectHandle::newStream(&pdf, data);
    stream.replaceDict(QPDFObjectHandle::parse(dictionary));
    return stream;
}

} // namespace

TEST(SamplePDF, LineBoxesAndLayout) {
    EXPECT_EQ(SamplePDF::lineBox(0, 11), (Box{117, 102, 882, 119}));
    EXPECT_EQ(SamplePDF::lineBox(3, 12), (Box{117, 176, 882, 195}));
    EXPECT_EQ(textFileBeside("/x/sample.pdf"), "/x/sample.text.pdf");
    EXPECT_EQ(textFileBeside("/x/bench"), "/x/bench.text.pdf");

    TempFolder folder;
    // The first tab parts the left column from the right one and comes back as a tab, while a
    // second tab in the same line reads as a space. The empty line leaves no line in the text, and
    // a line that starts with a tab comes back without it.
    SamplePDF::write({{"Left only", "", "\t$42.10", "Fernwood Fuel\t$42.10\textra"}}, folder / "layout.pdf", 12, false);
    const auto reply = PageReader::read(request(0), readFile(folder / "layout.pdf"));
    EXPECT_EQ(reply.textLayer.value_or(""), "Left only\n$42.10\nFernwood Fuel\t$42.10 extra");
}

// A scan of no pages is reported as a corrupt file, and its text file must not stay behind. The
// second call writes into a folder that was never made, which is a write error instead.
TEST(SamplePDF, ScanOfNothingFailsAndCleansUp) {
    TempFolder folder;
    EXPECT_EQ(failure([&] { SamplePDF::writeScan(std::vector<SamplePDF::Lines>{}, folder / "s.pdf", 11, 150); }),
              FileError::Code::fileReadCorruptFile);
    EXPECT_FALSE(std::filesystem::exists(folder / "s.text.pdf"));
    EXPECT_EQ(failure([&] { SamplePDF::write({{"x"}}, folder / "missing" / "x.pdf", 11, false); }),
              FileError::Code::fileWriteUnknown);
}

TEST(SamplePDF, DecodesOnlySimpleImages) {
    QPDF pdf;
    pdf.emptyPDF();
    const std::string gray = "<< /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>";
    // The length is given because the first byte is zero: without it the string would end there
    // and be empty.
    auto decoded = SamplePDF::decodedImage(imageStream(pdf, std::string("\x00\x40\x80\xff", 4), gray));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, (std::vector<std::uint8_t>{0x00, 0x40, 0x80, 0xff}));
    // At one bit a pixel each row starts on a new byte, and a set bit is white. 0x80 is 100 in its
    // first three bits, so the first row is 255, 0, 0; 0x40 is 010, so the second is 0, 255, 0.
    auto bits = SamplePDF::decodedImage(imageStream(
        pdf, std::string("\x80\x40", 2), "<< /Width 3 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray >>"));
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0}));
    Raster rgb{4, 4, 3, std::vector<std::uint8_t>(48, 200)};
    auto jpeg = imageStream(pdf, *encodeJPEG(rgb, 90),
                            "<< /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode >>");
    ASSERT_TRUE(SamplePDF::decodedImage(jpeg));
    EXPECT_EQ(SamplePDF::decodedImage(jpeg)->width, 4);
    // The first three dictionaries fit the four bytes exactly, so they are refused for the mask,
    // the CMYK colours and the 16 bits, not for their length. The last is a plain RGB picture that
    // would need 2 × 2 × 3 = 12 bytes and has four.
    for (const auto& dictionary :
         std::vector<std::string>{"<< /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask true >>",
                                  "<< /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK >>",
                                  "<< /Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray >>",
                                  "<< /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>"})
        EXPECT_FALSE(SamplePDF::decodedImage(imageStream(pdf, std::string("\x00\x40\x80\xff", 4), dictionary)))
            << dictionary;
}

TEST(BenchPDFs, KnownLines) {
    const auto page0 = BenchPDFs::lines(0);
    ASSERT_EQ(page0.size(), 40u);
    EXPECT_EQ(page0[0], "# Account statement, page 1");
    EXPECT_EQ(page0[1], "01/02  ACH PAYMENT HARBORLIGHT MORTGAGE REF 000031  \t80.19");
    EXPECT_EQ(page0[2], "01/03  CHECK CARD FERNWOOD FUEL STATION REF 000062  \t159.38");
    EXPECT_EQ(page0[39], "01/12  POS PURCHASE CEDAR HARDWARE SUPPLY REF 001209  \t589.41");
    EXPECT_EQ(BenchPDFs::lines(1)[1], "02/09  CHECK CARD FERNWOOD FUEL STATION REF 001008  \t1127.48");
    // The first five characters are the date, which is the same again twelve pages later. The rest
    // of the line must still differ, or the two pages could not be told apart by their text.
    EXPECT_EQ(BenchPDFs::lines(12)[5].substr(0, 5), page0[5].substr(0, 5));
    EXPECT_NE(BenchPDFs::lines(12)[5], page0[5]);
    EXPECT_EQ(BenchPDFs::lineBox(0), (Box{117, 103, 882, 119}));
    EXPECT_EQ(BenchPDFs::lineBox(1), (Box{117, 124, 882, 140}));
    EXPECT_EQ(BenchPDFs::lineBox(39), (Box{117, 924, 882, 940}));
    EXPECT_EQ(BenchPDFs::kind("scan"), BenchPDFs::Kind::scan);
    EXPECT_FALSE(BenchPDFs::kind("Scan"));
    EXPECT_EQ(BenchPDFs::rawValue(BenchPDFs::Kind::digital), "digital");
}

TEST(BenchPDFs, ScanPagesCarryTheDigitalTextInvisibly) {
    TempFolder folder;
    BenchPDFs::write(1, BenchPDFs::Kind::digital, folder / "digital.pdf");
    BenchPDFs::write(1, BenchPDFs::Kind::scan, folder / "scan.pdf");
    EXPECT_FALSE(std::filesystem::exists(folder / "scan.text.pdf"));
    const auto digital = PageReader::read(request(0), readFile(folder / "digital.pdf"));
    const auto scan = PageReader::read(request(0), readFile(folder / "scan.pdf"));
    // Without this, two replies that both lack a text layer would compare equal below.
    ASSERT_TRUE(scan.textLayer);
    EXPECT_EQ(scan.textLayer, digital.textLayer);
    EXPECT_NEAR(scan.imageCoverage, 1.0, 1e-9);
    EXPECT_EQ(digital.imageCoverage, 0);

    QPDF pdf;
    pdf.processFile((folder / "scan.pdf").c_str());
    auto page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    auto image = soleImage(page);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->stream.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    // 1700 pixels across is what a page 612 points wide, 8.5 inches, gives at 200 dots an inch.
    EXPECT_EQ(image->stream.getDict().getKey("/Width").getIntValue(), 1700);
}

// No pages make a valid digital PDF with an empty page list, but a scan of none is an error. The
// scan's name has no extension here, so its text file would be bench.text.pdf.
TEST(BenchPDFs, EmptyDocuments) {
    TempFolder folder;
    BenchPDFs::write(0, BenchPDFs::Kind::digital, folder / "empty.pdf");
    EXPECT_EQ(pageCount(folder / "empty.pdf"), 0u);
    EXPECT_EQ(failure([&] { BenchPDFs::write(0, BenchPDFs::Kind::scan, folder / "bench"); }),
              FileError::Code::fileReadCorruptFile);
    EXPECT_FALSE(std::filesystem::exists(folder / "bench.text.pdf"));
}
