/*
 * Tests PageReader from the request to the reply: page size and crop, text layer, pictures, drawn
 * image, recognition, time budgets and error texts. Most tests build a PDF in memory or in a
 * temporary folder, pass its bytes to PageReader::read with a request, and compare the reply with
 * values worked out by hand. Drawing is also compared with the pdftoppm command, and hidden text
 * with pdftotext, so those tools and qpdf must be installed. Reads share one page gate with a
 * small number of places, and the tests on waiting and budgets depend on its limit and on places
 * being given back.
 */
#include "QorPages/BenchPDFs.h"
#include "QorPages/PageReader.h"
#include "QorPages/tests/PdfFixtures.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

using namespace qor;
using namespace qor::test;
using namespace std::chrono_literals;

namespace {

// A request for page number `page`, counted from 0, with its options off and no crop. Tests then
// switch on wantsImage, recognize or crop by name.
PageRequest request(std::int64_t page, double dpi = 72) {
    return PageRequest{page, dpi, false, false, std::nullopt, false};
}

// Page 1 of a PDF file as pdftoppm draws it at 72 dpi: its media box, nothing cut away.
Raster pdftoppm(const std::filesystem::path& pdf) {
    const auto prefix = pdf.parent_path() / "pdftoppm";
    // At 72 dpi one point is one pixel, so page coordinates can be compared directly. With
    // -singlefile the output name gets no page number, which is why ".ppm" alone is added below.
    EXPECT_EQ(std::system(("pdftoppm -r 72 -singlefile " + pdf.string() + " " + prefix.string()).c_str()), 0);
    std::istringstream in(readFile(prefix.string() + ".ppm"));
    std::string magic;
    Raster out;
    int depth = 0;
    in >> magic >> out.width >> out.height >> depth;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like blanks.
    in.get();
    out.pixels.resize(out.rowBytes() * std::size_t(out.height));
    in.read(reinterpret_cast<char*>(out.pixels.data()), std::streamsize(out.pixels.size()));
    return out;
}

// Mean absolute difference of the channels of two images of one size over a pixel rectangle.
double meanDifference(const Raster& a, const Raster& b, int left, int top, int right, int bottom) {
    // Both images must have three channels and the same width, as one offset serves both, and the
    // rectangle must not be empty, or the division is by zero. For left 200 and right 400, x runs
    // from 600 to 1199, which is 600 channel values a row.
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left * 3; x < right * 3; ++x) {
            const auto at = std::size_t(y) * a.rowBytes() + std::size_t(x);
            sum += std::abs(int(a.pixels[at]) - int(b.pixels[at]));
        }
    return sum / (double(right - left) * 3 * double(bottom - top));
}

} // namespace

TEST(PageReader, DigitalSampleGivesItsLinesBackExactly) {
    TempFolder folder;
    const SamplePDF::Lines page{"# Summary", "Opening balance", "Fernwood Fuel\t$42.10", "Cedar Hardware\t$9.99",
                                "",          "Closing words"};
    SamplePDF::write({page}, folder / "sample.pdf", 11, true);
    // At 144 dpi a point is two pixels, so a Letter page of 612 by 792 points gives 1224 by 1584.
    const auto reply = PageReader::read(request(0, 144), readFile(folder / "sample.pdf"));
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_EQ(reply.pageCount, 1);
    EXPECT_EQ(reply.pixelWidth, 1224);
    EXPECT_EQ(reply.pixelHeight, 1584);
    ASSERT_TRUE(reply.textLayer);
    // The heading comes back with three marks where the sample was written with one, tabs survive
    // as column separators, and the empty line leaves no trace.
    EXPECT_EQ(*reply.textLayer,
              "### Summary\nOpening balance\nFernwood Fuel\t$42.10\nCedar Hardware\t$9.99\nClosing words");
    EXPECT_EQ(reply.imageCoverage, 0);
    EXPECT_TRUE(reply.pictures.empty());
}

TEST(PageReader, BenchmarkPageTextLayerMatchesItsKnownLines) {
    TempFolder folder;
    BenchPDFs::write(2, BenchPDFs::Kind::digital, folder / "bench.pdf");
    const auto pdf = readFile(folder / "bench.pdf");
    for (std::int64_t p = 0; p < 2; ++p) {
        const auto reply = PageReader::read(request(p), pdf);
        ASSERT_TRUE(reply.textLayer);
        // Drops the two characters of the heading mark and puts the reader's own mark in their
        // place.
        std::string expected = "### " + BenchPDFs::lines(p)[0].substr(2);
        for (std::size_t j = 1; j < BenchPDFs::lines(p).size(); ++j) {
            auto line = BenchPDFs::lines(p)[j];
            // Runs of blanks read back as one separator.
            const auto tab = line.find("  \t");
            // The line needs both gaps for this arithmetic. For "D", two blanks, "M", two blanks,
            // a tab and "V", date is 1 and tab is 4, so the middle part is one character long, the
            // last part starts at 7, and the result is "D M", a tab and "V".
            const auto date = line.find("  ");
            expected +=
                "\n" + line.substr(0, date) + " " + line.substr(date + 2, tab - date - 2) + "\t" + line.substr(tab + 3);
        }
        EXPECT_EQ(*reply.textLayer, expected);
    }
}

TEST(PageReader, HiddenTextScanIsOneFullPagePicture) {
    TempFolder folder;
    SamplePDF::writeScan(SamplePDF::Lines{"Hello scanned world"}, folder / "scan.pdf", 50, SamplePDF::ScanText::hidden);
    EXPECT_FALSE(std::filesystem::exists(folder / "scan.text.pdf"));
    auto req = request(0, 36);
    req.wantsImage = true;
    const auto reply = PageReader::read(req, readFile(folder / "scan.pdf"));
    ASSERT_FALSE(reply.error);
    EXPECT_NEAR(reply.imageCoverage, 1.0, 1e-9);
    // Boxes are in thousandths of the page, so this one covers it from corner to corner.
    EXPECT_EQ(reply.pictures, (std::vector<Box>{{0, 0, 1000, 1000}}));
    EXPECT_EQ(reply.textLayer.value_or(""), "Hello scanned world");
    ASSERT_TRUE(reply.png);
    // These four bytes open the PNG signature, which shows the image is really encoded as PNG.
    EXPECT_EQ(std::string(reply.png->begin(), reply.png->begin() + 4), "\x89PNG");
    // A second tool has to find the hidden text too, so the test doesn't rest on PageReader alone.
    // On failure the dump shows the bytes that differ.
    EXPECT_EQ(commandOutput("pdftotext -q " + (folder / "scan.pdf").string() + " - | head -1"), "Hello scanned world\n")
        << commandOutput("pdftotext -q " + (folder / "scan.pdf").string() + " - | od -c | head");
}

TEST(PageReader, SizesCropsAndCaps) {
    struct Case {
        std::string mediaBox;
        int rotate;
        double dpi;
        std::optional<Box> crop;
        std::int64_t width, height;
    };
    // Sizes are points times dpi over 72, so 612 at 300 dpi is 2550. The 14400 point page would be
    // 60000 by 30000 pixels and is scaled down to 10000 by 5000, keeping its shape. Crops are
    // thousandths with corners in either order: {500, 1000, 0, 750} is half the width and a
    // quarter of the height, 306 by 198. A crop that is too thin, has three values or is empty
    // after cutting is ignored, and the whole page comes back.
    for (const auto& c : std::vector<Case>{
             {"[0 0 612 792]", 0, 300, std::nullopt, 2550, 3300},
             {"[0 0 612 792]", 90, 72, std::nullopt, 792, 612},
             {"[0 0 14400 7200]", 0, 300, std::nullopt, 10000, 5000},
             {"[0 0 612 792]", 0, 72, Box{0, 0, 1000, 1000}, 612, 792},
             {"[0 0 612 792]", 0, 72, Box{0, 0, 500, 250}, 306, 198},
             {"[0 0 612 792]", 0, 72, Box{0, 0, 10, 1000}, 612, 792},
             {"[0 0 612 792]", 0, 72, Box{0, 0, 1000}, 612, 792},
             {"[0 0 612 792]", 0, 72, Box{500, 1000, 0, 750}, 306, 198},
             // Far-out values are cut to the image: what is left of the rectangle is kept.
             {"[0 0 612 792]", 0, 72, Box{5'000'000'000'000, 5'000'000'000'000, 500, 500}, 306, 396},
             {"[0 0 612 792]", 0, 72, Box{500, 500, -5'000'000'000'000, -5'000'000'000'000}, 306, 396},
             {"[0 0 612 792]", 0, 72, Box{-5'000'000'000'000, -5'000'000'000'000, 5'000'000'000'000, 5'000'000'000'000},
              612, 792},
             {"[0 0 612 792]", 0, 72, Box{5'000'000'000'000, 0, 1000, 1000}, 612, 792},
         }) {
        OnePage doc("", c.mediaBox, c.rotate);
        auto req = request(0, c.dpi);
        req.crop = c.crop;
        const auto reply = PageReader::read(req, doc.bytes());
        ASSERT_FALSE(reply.error) << *reply.error;
        EXPECT_EQ(reply.pixelWidth, c.width) << c.mediaBox << " " << c.dpi;
        EXPECT_EQ(reply.pixelHeight, c.height) << c.mediaBox << " " << c.dpi;
        EXPECT_FALSE(reply.textLayer);
    }
}

TEST(PageReader, DrawsTheMediaBoxWithTheCropBoxInPlace) {
    // Shapes and text across the whole Letter page; the crop box keeps [200 300 400 500] of it.
    const std::string content = "0 0 0.6 rg 50 50 512 692 re f 1 1 0 rg 180 280 120 140 re f "
                                "0 1 0 rg 320 430 200 200 re f BT /F1 30 Tf 1 g 190 380 Td (Cropped) Tj ET";
    // PDF counts y from the bottom and pixels from the top, so unrotated the box's top is 792 -
    // 500 = 292 and its bottom 792 - 300 = 492. Turned by 90 degrees the page is 792 wide, and the
    // box's y range 300 to 500 becomes its horizontal range.
    struct Case {
        int rotate;
        int left, top, right, bottom; // where the crop box shows, in pixels at 72 dpi
    };
    TempFolder folder;
    for (const auto& c : std::vector<Case>{
             {0, 200, 292, 400, 492}, {90, 300, 200, 500, 400}, {180, 212, 300, 412, 500}, {270, 292, 212, 492, 412}}) {
        OnePage doc(content, "[0 0 612 792]", c.rotate);
        doc.page.getObjectHandle().replaceKey("/CropBox", QPDFObjectHandle::parse("[200 300 400 500]"));
        const auto path = folder / "cropped.pdf";
        writeFile(path, doc.bytes());
        const auto document = PdfDocument::load(path);
        const auto drawn = PageReader::render(*document->page(0), 72);
        const auto reference = pdftoppm(path);
        ASSERT_TRUE(drawn);
        ASSERT_EQ(drawn->width, reference.width);
        ASSERT_EQ(drawn->height, reference.height);
        // The limit of 1 out of 255 leaves room for the two renderers' different edge smoothing
        // but not for a shifted or scaled page.
        EXPECT_LT(meanDifference(*drawn, reference, c.left, c.top, c.right, c.bottom), 1.0) << c.rotate;
        // Outside the crop box nothing shows, where pdftoppm shows the page's blue ground.
        const Raster white{drawn->width, drawn->height, 3, std::vector<std::uint8_t>(drawn->pixels.size(), 255)};
        EXPECT_LT(meanDifference(*drawn, white, 0, 0, drawn->width, c.top), 1.0) << c.rotate;
        // Shows that this strip really has content in the file, so the white found above comes
        // from the crop box and not from an empty page.
        EXPECT_GT(meanDifference(reference, white, 0, 0, reference.width, c.top), 50.0) << c.rotate;
    }
}

// Recognition reads a page that is only its image, laid pixel for pixel over the page at the
// read's resolution, from the image itself; any other page, or the same at another resolution, it
// reads as drawn. The image is a checkerboard, which drawing resamples.
TEST(PageReader, RecognitionReadsAPageThatIsOnlyItsImageFromItsOwnPixels) {
    // One byte per sample, alternating between a light and a dark grey. Any resampling blends
    // neighbours, so untouched pixels can be told from drawn ones.
    std::vector<std::uint8_t> checkerboard;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) checkerboard.push_back((x + y) % 2 ? 0x20 : 0xE0);
    // The matrix stretches the image's unit square over the 8 by 8 point page. At 72 dpi that puts
    // one sample on one pixel.
    const std::string placed = "q 8 0 0 8 0 0 cm /Im0 Do Q";
    struct Case {
        std::string content;
        double dpi;
        bool ownPixels;
        std::string why;
        std::function<void(OnePage&)> change = [](OnePage&) {};
    };
    // Adds an entry to one of the page's resource dictionaries, creating that dictionary first if
    // the page has none of the kind.
    auto resource = [](const char* kind, const char* name, const char* value) {
        return [=](OnePage& doc) {
            auto resources = doc.page.getAttribute("/Resources", false);
            if (!resources.hasKey(kind)) resources.replaceKey(kind, QPDFObjectHandle::newDictionary());
            resources.getKey(kind).replaceKey(name, QPDFObjectHandle::parse(value));
        };
    };
    // Sets a key on the page dictionary itself, for changes that lie outside the content stream.
    auto key = [](const char* name, const char* value) {
        return [=](OnePage& doc) { doc.page.getObjectHandle().replaceKey(name, QPDFObjectHandle::parse(value)); };
    };
    // In the flipped case the two matrices cancel out: the inner one maps height v to 8 - 8v and
    // the outer one to 8 - (8 - 8v) = 8v, so the image is upright again. Text mode 3 paints
    // nothing and may stay, but mode 7 adds to the clip and rules the shortcut out.
    for (const auto& c : std::vector<Case>{
             {placed, 72, true, "the image is the page"},
             {"1 0 0 -1 0 8 cm q 8 0 0 -8 0 8 cm /Opaque gs /Im0 Do Q", 72, true, "flipped twice, opaque state",
              resource("/ExtGState", "/Opaque", "<< /CA 1 /ca 1 >>")},
             {placed + " BT /F1 4 Tf 3 Tr 0 0 Td (hidden) Tj ET", 72, true, "hidden text paints nothing"},
             {placed, 144, false, "another resolution"},
             {"q 4 0 0 4 0 0 cm /Im0 Do Q", 36, false, "a smaller placement"},
             {"q 8 0 0 -8 0 8 cm /Im0 Do Q", 72, false, "upside down"},
             {"0 0 4 4 re W n " + placed, 72, false, "a clip"},
             {placed + " BT /F1 4 Tf 7 Tr 0 0 Td (clip) Tj ET", 72, false, "text that clips"},
             {placed + " 0 0 1 1 re f", 72, false, "a paint"},
             {placed + " BT /F1 4 Tf 0 0 Td (shown) Tj ET", 72, false, "visible text"},
             {"/Half gs " + placed, 72, false, "a translucent state", resource("/ExtGState", "/Half", "<< /ca 0.5 >>")},
             {placed, 72, false, "turned", key("/Rotate", "90")},
             {placed, 72, false, "cropped", key("/CropBox", "[0 0 4 8]")},
             {placed, 72, false, "an annotation",
              key("/Annots", "[<< /Type /Annot /Subtype /Square /Rect [0 0 4 4] /C [1 0 0] >>]")},
         }) {
        OnePage doc(c.content, "[0 0 8 8]");
        // The null filter and parameters say that the bytes are stored uncompressed, so the
        // samples in the file are exactly the checkerboard.
        doc.page.getAttribute("/Resources", false)
            .getKey("/XObject")
            .getKey("/Im0")
            .replaceStreamData(std::string(checkerboard.begin(), checkerboard.end()), QPDFObjectHandle::newNull(),
                               QPDFObjectHandle::newNull());
        // The change must come before bytes() writes the document out, or the PDF under test
        // wouldn't have it.
        c.change(doc);
        const auto pdf = doc.bytes();
        const auto picture = PageReader::recognizedPicture(pdf, 0, c.dpi);
        ASSERT_TRUE(picture) << c.why;
        const auto document = PdfDocument::over(pdf);
        const auto drawn = PageReader::render(*document->page(0), c.dpi);
        ASSERT_TRUE(drawn) << c.why;
        if (c.ownPixels) {
            EXPECT_EQ(picture->components, 1) << c.why;
            EXPECT_EQ(picture->pixels, checkerboard) << c.why;
            // Drawn, the same page is not its own pixels.
            std::vector<std::uint8_t> drawnGray;
            // The drawn page has three channels, so one in three values is taken to compare it
            // with the grey samples.
            for (std::size_t i = 0; i < drawn->pixels.size(); i += 3) drawnGray.push_back(drawn->pixels[i]);
            // Without this difference the check above would pass even if the picture had been
            // drawn.
            EXPECT_NE(drawnGray, checkerboard) << c.why;
            continue;
        }
        EXPECT_EQ(picture->width, drawn->width) << c.why;
        EXPECT_EQ(picture->components, 3) << c.why;
        EXPECT_EQ(picture->pixels, drawn->pixels) << c.why;
    }
}

TEST(PageReader, ReadsBeyondThePageGateWaitForAPlace) {
    OnePage page("0 0 1 rg 100 100 400 500 re f");
    const auto pdf = page.bytes();
    auto req = request(0, 200);
    req.wantsImage = true;
    const int limit = pageGate().limit();
    ASSERT_GE(limit, 1);
    // The counts below hold for other limits as well, but at most two pages may be drawn at a
    // time.
    ASSERT_LE(limit, 2);
    // Sized once and never grown, because each thread writes through a reference to its own
    // element.
    std::vector<PageReply> replies(std::size_t(limit + 3));
    std::vector<std::thread> readers;
    for (auto& reply : replies) readers.emplace_back([&] { reply = PageReader::read(req, pdf); });
    // Every read but `limit` waits in line while those draw and encode their pages.
    bool lined = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The full line lasts just as long as the first pages take to draw, so it is polled at short
    // intervals. The time limit ends the loop if the line never forms.
    while (!lined && std::chrono::steady_clock::now() < end) {
        // There are limit + 3 reads, so with all places taken exactly three are waiting.
        lined = pageGate().waiters() == 3;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Joined before the first check of the results, since the threads are still writing their
    // replies until then.
    for (auto& reader : readers) reader.join();
    EXPECT_TRUE(lined);
    for (const auto& reply : replies) {
        EXPECT_FALSE(reply.error);
        EXPECT_EQ(reply.pixelWidth, 1700);
        EXPECT_TRUE(reply.png);
    }
}

// A page of nearly two million strokes takes seconds to lay out, and longer to draw. Past its budget a
// read is answered with the reason, and its place goes to the next read at once.
TEST(PageReader, APageThatRunsPastItsBudgetIsAnsweredAndGivesItsPlaceBack) {
    auto strokes = OnePage::inflating("BT /F1 24 Tf 72 700 Td (Many strokes) Tj ET\n", "0 0 m 500 500 l S\n",
                                      std::size_t(16) << 20);
    // Text is read without drawing the strokes, so its page holds words enough to take seconds.
    auto words =
        OnePage::inflating("BT /F1 24 Tf 72 700 Td (Many words) Tj ET\n",
                           "BT /F1 9 Tf 72 700 Td (many small words on the page) Tj ET\n", std::size_t(16) << 20);
    const auto strokesPdf = strokes.bytes();
    const auto wordsPdf = words.bytes();
    OnePage plain("BT /F1 24 Tf 72 700 Td (Plain page) Tj ET");
    const auto plainPdf = plain.bytes();
    struct Case {
        bool wantsImage;
        const std::string& pdf;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{{true, strokesPdf, "page 1 took longer than 1 seconds to draw"},
                                           {false, wordsPdf, "page 1 took longer than 1 seconds to read its text"}}) {
        const auto& pdf = c.pdf;
        auto req = request(0);
        req.wantsImage = c.wantsImage;
        // One read more than the gate has places, so one of them waits for a place first.
        std::vector<std::future<PageReply>> slow;
        // The loop's <= gives limit + 1 reads. The one left over has to wait for a place and must
        // still get the budget message, not an error about waiting.
        for (int k = 0; k <= pageGate().limit(); ++k)
            slow.push_back(std::async(std::launch::async, [&] { return PageReader::read(req, pdf, 1s); }));
        for (auto& reply : slow) {
            // The long wait is there so that a read that never ends fails the test with a message.
            // It isn't the time expected.
            ASSERT_EQ(reply.wait_for(60s), std::future_status::ready) << c.error;
            const auto answer = reply.get();
            EXPECT_EQ(answer.error.value_or(""), c.error);
            // The page count is known before the slow step starts, so it is returned along with
            // the error, while image and text are left out.
            EXPECT_EQ(answer.pageCount, 1);
            EXPECT_FALSE(answer.png);
            EXPECT_FALSE(answer.textLayer);
        }
        // If a read that was given up kept its place, this one would wait behind it. It has the
        // same budget of one second, which a plain page meets easily.
        auto next = std::async(std::launch::async, [&] { return PageReader::read(req, plainPdf, 1s); });
        ASSERT_EQ(next.wait_for(60s), std::future_status::ready);
        const auto reply = next.get();
        EXPECT_FALSE(reply.error) << *reply.error;
        EXPECT_EQ(reply.textLayer.value_or(""), "Plain page");
    }
}

// Recognition is the slowest step of a scanned page; past the read's budget it is given up with the
// reason, and the engine is free for the next page.
TEST(PageReader, RecognitionPastTheBudgetIsGivenUpWithTheReason) {
    // The ' operator moves down by the leading of 8 before it shows text, so the 90 lines run from
    // y 762 down to 770 - 90 * 8 = 50 and all stay on the page.
    std::string content = "BT /F1 7 Tf 8 TL 20 770 Td\n";
    for (int line = 0; line < 90; ++line) {
        content += "(";
        // Numbering makes the words differ: 14 pairs on each of 90 lines count from 0 to 1259.
        for (int word = 0; word < 14; ++word) content += "Quarterly " + std::to_string(line * 14 + word) + " ";
        content += ") '\n";
    }
    content += "ET";
    OnePage dense(content);
    const auto pdf = dense.bytes();
    auto req = request(0, 200); // recognised in many times its budget
    req.recognize = true;
    // The first duration is the budget for drawing and text, the second for recognition. With 60
    // seconds for the first, just the second can run out.
    const auto reply = PageReader::read(req, pdf, 60s, 1s);
    EXPECT_EQ(reply.error.value_or(""), "page 1 took longer than 1 seconds to recognize its text");
    // Lines recognized before the time ran out are not handed back as if they were the whole page.
    EXPECT_TRUE(reply.lines.empty());

    OnePage plain("BT /F1 36 Tf 72 700 Td (Plain page) Tj ET");
    const auto plainPdf = plain.bytes();
    auto small = request(0, 150);
    small.recognize = true;
    // Recognition must work again straight after the abandoned run, which it couldn't if the
    // engine were still busy with the dense page.
    const auto next = PageReader::read(small, plainPdf, 60s, 60s);
    EXPECT_FALSE(next.error) << *next.error;
    EXPECT_EQ(next.lines, std::vector<std::string>{"Plain page"});
}

TEST(PageReader, FailuresComeBackAsTheirTexts) {
    OnePage threeLess("");
    const auto pdf = threeLess.bytes();
    struct Case {
        std::string name;
        std::string pdf;
        PageRequest request;
        std::string error;
        std::int64_t pageCount;
    };
    OnePage flat("BT (x) Tj ET", "[0 0 612 0]");
    auto loop = OnePage::selfDrawingForm();
    // Nesting this deep would exhaust the stack of a parser that recurses for each level.
    OnePage nested(std::string(100000, 'q') + " 1 0 0 1 0 0 cm " + std::string(50000, '[') + "0 0 m 10 10 l S");
    // A damaged file (its offsets no longer fit) with an object far past the most a PDF may hold.
    auto farObject = pdf;
    farObject.insert(farObject.find("\n1 0 obj") + 1, "9999999 0 obj\nnull\nendobj\n");
    // A file that can't be opened reports 0 pages, while a bad page number, resolution or size
    // reports the real count. The number in "cannot render" is the one requested, counted from 0,
    // unlike the budget messages, which count from 1. An empty error means the read has to finish
    // normally, as for the looping form and the deep nesting.
    for (const auto& c : std::vector<Case>{
             {"not a pdf", "hello", request(0), "not a readable PDF", 0},
             {"empty", "", request(0), "not a readable PDF", 0},
             {"truncated", pdf.substr(0, pdf.size() / 3), request(0), "not a readable PDF", 0},
             {"past the end", pdf, request(5), "cannot render page 5 of 1", 1},
             {"negative", pdf, request(-1), "cannot render page -1 of 1", 1},
             {"zero dpi", pdf, request(0, 0), "cannot render page 0 of 1", 1},
             {"nan dpi", pdf, request(0, std::nan("")), "cannot render page 0 of 1", 1},
             {"zero-size media box", flat.bytes(), request(0), "cannot render page 0 of 1", 1},
             {"looping form", loop.bytes(), request(0), "", 1},
             {"deep nesting", nested.bytes(), request(0), "", 1},
             {"object past the limit", farObject, request(0), "not a readable PDF", 0},
         }) {
        const auto reply = PageReader::read(c.request, c.pdf);
        EXPECT_EQ(reply.error.value_or(""), c.error) << c.name;
        EXPECT_EQ(reply.pageCount, c.pageCount) << c.name;
    }
}

TEST(PageReader, EncryptedFiles) {
    TempFolder folder;
    OnePage doc("BT /F1 24 Tf 72 700 Td (Secret page) Tj ET");
    writeFile(folder / "plain.pdf", doc.bytes());
    const auto plain = (folder / "plain.pdf").string();
    // The empty first argument is the user password, so the file is encrypted but opens without
    // asking. The second file has a user password and can't be opened without it.
    ASSERT_EQ(std::system(("qpdf --encrypt '' owner 256 -- " + plain + " " + (folder / "open.pdf").string()).c_str()),
              0);
    ASSERT_EQ(
        std::system(("qpdf --encrypt user owner 256 -- " + plain + " " + (folder / "locked.pdf").string()).c_str()), 0);
    const auto open = PageReader::read(request(0), readFile(folder / "open.pdf"));
    EXPECT_FALSE(open.error);
    EXPECT_EQ(open.textLayer.value_or(""), "Secret page");
    const auto locked = PageReader::read(request(0), readFile(folder / "locked.pdf"));
    // Gets its own text, distinct from the one for an unreadable file, so the two cases can be
    // told apart.
    EXPECT_EQ(locked.error.value_or(""), "the PDF is password-protected");
    EXPECT_EQ(locked.pageCount, 0);
}
