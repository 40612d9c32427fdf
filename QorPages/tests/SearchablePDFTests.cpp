/*
 * Checks the copies SearchablePDF makes, in which recognised lines become an invisible text layer
 * over the page's picture. A copy is judged from two sides: pdftotext shows what text tools find
 * in it, and Opened with the content helpers shows how its pages are built. data() copies a whole
 * document, with elements for each page and the document's info, while page() copies the one page
 * at a zero-based index. The new lines share no words with the originals, so a search tells which
 * text was found.
 */
#include "QorPages/ContentScan.h"
#include "QorPages/PageReader.h"
#include "QorPages/tests/HostilePDFs.h"
#include "QorPages/tests/PdfFixtures.h"
#include "QorPages/tests/PeakMemory.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/SearchablePDF.h"
#include "QorPages/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <cstdlib>

using namespace qor;
using namespace qor::test;

namespace {

// The trailing dash sends the text to standard output, where commandOutput picks it up. The folder
// has to live until the command has ended, as it holds the command's input.
std::string pdftotext(const std::string& pdf) {
    TempFolder folder;
    writeFile(folder / "in.pdf", pdf);
    return commandOutput("pdftotext -q " + (folder / "in.pdf").string() + " -");
}

// qpdf reads the bytes in place and resolves objects as they are asked for, so the string must
// outlive every look into the pages. The page helpers refer to `pdf` and are declared after it, so
// they go first.
struct Opened {
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;

    explicit Opened(const std::string& bytes) {
        pdf.processMemoryFile("copy", bytes.data(), bytes.size());
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    }
};

std::string scanned(SamplePDF::ScanText text) {
    TempFolder folder;
    SamplePDF::writeScan(SamplePDF::Lines{"Hello scanned world", "Second line"}, folder / "scan.pdf", 50, text);
    return readFile(folder / "scan.pdf");
}

// Two lines should reach the layer and two should not: one has no text and one has no box to be
// placed in. The empty one shares its box with the last line, so it also shows that an empty
// element doesn't take the place of a later one.
std::vector<PageElement> newLines() {
    return {{"Fresh words here", SamplePDF::lineBox(0, 24), "vision"},
            {"", SamplePDF::lineBox(1, 24), "vision"},
            {"Unboxed", std::nullopt, "vision"},
            {"Another fresh line", SamplePDF::lineBox(1, 24), "vision"}};
}

} // namespace

TEST(SearchablePDF, ImageOnlyScanGetsAnInvisibleLayerThatTextToolsRead) {
    const auto original = scanned(SamplePDF::ScanText::none);
    // pdftotext ends a page with a form feed even when it finds no text, so only characters other
    // than blanks and line or page breaks would count as text.
    EXPECT_EQ(pdftotext(original).find_first_not_of("\n\f "), std::string::npos);
    // The outer list has one entry for each page. The title must arrive in the copy's info, the
    // empty author must leave no /Author at all, and with no creator given a default one is
    // written.
    const auto copy = SearchablePDF::data(original, std::vector<std::optional<std::vector<PageElement>>>{newLines()},
                                          {{"kCGPDFContextTitle", "Scan"}, {"kCGPDFContextAuthor", ""}}, true);
    const auto text = pdftotext(copy);
    EXPECT_NE(text.find("Fresh words here"), std::string::npos) << text;
    EXPECT_NE(text.find("Another fresh line"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unboxed"), std::string::npos);

    Opened opened(copy);
    ASSERT_EQ(opened.pages.size(), 1u);
    auto scan = scanContent(opened.pages[0]);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->visibleShows, 0);
    EXPECT_GT(scan->hiddenShows, 0);
    EXPECT_TRUE(soleImage(opened.pages[0]));
    auto info = opened.pdf.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Creator").getUTF8Value(), "Quorrel");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Scan");
    EXPECT_FALSE(info.hasKey("/Author"));
    // A classic cross-reference table, as the archive writer needs.
    EXPECT_NE(copy.find("\nxref\n"), std::string::npos);
}

// An invisible layer can be dropped without changing how the page looks, but visible text can't:
// that page is drawn into one JPEG, so its words stay to be seen and are no longer found as text
// beside the new lines.
TEST(SearchablePDF, EarlierInvisibleLayerIsDroppedAndVisibleTextBecomesAPicture) {
    const auto copy = SearchablePDF::page(0, scanned(SamplePDF::ScanText::hidden), newLines());
    const auto text = pdftotext(copy);
    EXPECT_EQ(text.find("Hello"), std::string::npos) << text;
    EXPECT_NE(text.find("Fresh words here"), std::string::npos);

    OnePage visible("BT /F1 24 Tf 72 700 Td (Visible words) Tj ET");
    const auto pictured = SearchablePDF::page(0, visible.bytes(), newLines());
    Opened opened(pictured);
    auto image = soleImage(opened.pages.at(0));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->stream.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    EXPECT_EQ(pdftotext(pictured).find("Visible"), std::string::npos);
}

// The copy of a hostile file costs no more than a small page: a file whose declared sizes the page
// reader refuses is refused as too large before anything is decoded, and of the others qpdf decodes
// within the limits, the sole image's check decodes no more than its pixels and the page's picture
// is drawn by the page reader within its bounds.
TEST(SearchablePDF, CopiesOfHostileFilesCostNoMoreThanASmallPage) {
    for (const auto& file : hostilePDFs()) {
        SCOPED_TRACE(file.what);
        // The peak is reset for each file, so the growth measured below is this file's own and not
        // that of a larger one before it.
        resetPeak();
        const std::size_t before = peakResident();
        // Both outcomes are held against beyondLimits: a file beyond the limits must not be
        // copied, and one within them must not be refused. The memory bound after the catch holds
        // for refusals too.
        try {
            EXPECT_FALSE(SearchablePDF::page(0, file.bytes, newLines()).empty());
            EXPECT_FALSE(file.beyondLimits) << "copied";
        } catch (const SearchablePDF::WriteError& error) {
            EXPECT_TRUE(file.beyondLimits) << error.what();
            EXPECT_EQ(error.code, ErrorCode::tooLarge) << error.what();
        }
        EXPECT_LT(peakResident() - before, smallReadCost) << peakResident() / MiB << " MiB at the peak";
    }
}

// No elements for the document, and a page whose only element is a picture, both give no lines to
// lay over it. The page then keeps its real text instead of being drawn as a picture.
TEST(SearchablePDF, PagesWithoutElementsKeepTheirOwnContent) {
    OnePage visible("BT /F1 24 Tf 72 700 Td (Visible words) Tj ET");
    const std::vector<PageElement> pictures{{"a picture", Box{0, 0, 500, 500}, PageElement::picture}};
    for (const auto& elements : std::vector<SearchablePDF::Elements>{
             std::nullopt, std::vector<std::optional<std::vector<PageElement>>>{pictures}}) {
        const auto copy = SearchablePDF::data(visible.bytes(), elements, {{"kCGPDFContextCreator", "Someone"}}, false);
        EXPECT_NE(pdftotext(copy).find("Visible words"), std::string::npos);
        Opened opened(copy);
        EXPECT_EQ(opened.pdf.getTrailer().getKey("/Info").getKey("/Creator").getUTF8Value(), "Someone");
    }
}

TEST(SearchablePDF, RotatedPageComesOutUpright) {
    // The picture fills the left half of the page, 306 of 612 points. Turned 90 degrees clockwise
    // the left side becomes the top, so the upright copy is 792 by 612 with the picture across its
    // upper half: 0 to 1000 wide, 0 to 500 high.
    OnePage turned("q 306 0 0 792 0 0 cm /Im0 Do Q", "[0 0 612 792]", 90);
    const auto copy = SearchablePDF::data(turned.bytes(), std::nullopt, {}, false);
    Opened opened(copy);
    const auto size = shownSize(opened.pages.at(0));
    EXPECT_DOUBLE_EQ(size.width, 792);
    EXPECT_DOUBLE_EQ(size.height, 612);
    EXPECT_EQ(rotation(opened.pages[0]), 0);
    EXPECT_EQ(pictureBoxes(opened.pages[0]), (std::vector<PageBox>{{0, 0, 1000, 500}}));
}

TEST(SearchablePDF, RectsFailuresAndEmptyDocuments) {
    // Boxes count down from the top, PDF points up from the bottom. The lower edge at 400
    // thousandths therefore gives y0 = 792 × (1 − 0.4) = 475.2, and the left edge at 100 gives x0
    // = 61.2.
    const auto r = SearchablePDF::rect({"x", Box{100, 200, 300, 400}, "vision"}, {0, 0, 612, 792});
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->x0, 61.2, 1e-9);
    EXPECT_NEAR(r->y0, 475.2, 1e-9);
    EXPECT_NEAR(r->width(), 122.4, 1e-9);
    EXPECT_NEAR(r->height(), 158.4, 1e-9);
    // A box with a coordinate too few, or with no width because both sides are at 100, gives no
    // rectangle.
    EXPECT_FALSE(SearchablePDF::rect({"x", Box{100, 200, 300}, "vision"}, {0, 0, 612, 792}));
    EXPECT_FALSE(SearchablePDF::rect({"x", Box{100, 200, 100, 400}, "vision"}, {0, 0, 612, 792}));

    try {
        SearchablePDF::data("not a pdf", std::nullopt, {}, false);
        FAIL();
    } catch (const SearchablePDF::WriteError& e) {
        EXPECT_STREQ(e.what(), "not a readable PDF");
        EXPECT_EQ(e.code, ErrorCode::notPDF);
    }
    OnePage one("");
    // An index past the last page gives a PDF without pages, not an error. The bytes are a
    // temporary that is gone after this line, so only the page list already read is looked at.
    Opened past(SearchablePDF::page(3, one.bytes(), newLines()));
    EXPECT_TRUE(past.pages.empty());
}
