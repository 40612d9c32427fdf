#include "QorPages/LetterPages.h"
#include "QorPages/PDFAWriter.h"
#include "QorPages/PageMemory.h"
#include "QorPages/PageReader.h"
#include "QorPages/PagesClient.h"
#include "QorPages/PagesServiceHost.h"
#include "QorPages/PicturePDF.h"
#include "QorPages/tests/HostilePDFs.h"
#include "QorPages/tests/PdfFixtures.h"
#include "QorPages/tests/PeakMemory.h"
#include "QorPages/tests/PhotoPDF.h"
#include "QorPages/SampleLines.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/ServiceMemory.h"
#include "QorPages/tests/TempFolder.h"
#include "services/CopyMessages.h"
#include "services/MessageCoding.h"
#include "tests/support/ChildProcesses.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <future>
#include <thread>

using namespace qor;
using namespace qor::test;

namespace {

class PagesService : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1); }

    static PageRequest request(std::int64_t page, double dpi = 72) {
        return PageRequest{page, dpi, false, false, std::nullopt, false};
    }

    // A read through the proxy, so that the test knows the service's process.
    static PageReply readThrough(const std::shared_ptr<ServiceConnection>& service, const PageRequest& request,
                                 const SharedBytes& pdf) {
        auto answer = std::make_shared<std::promise<Result<Message>>>();
        auto future = answer->get_future();
        PagesProxy(service).read(MessageCoding::encode(request), pdf,
                                 [answer](Result<Message> reply) { answer->set_value(std::move(reply)); });
        PageReply reply;
        if (future.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
            reply.error = "no reply in 90 seconds";
            return reply;
        }
        auto message = future.get();
        if (!message) {
            reply.error = message.error().message;
            return reply;
        }
        return MessageCoding::decodeMessage<PageReply>(message.value());
    }

    // A call that writes a file, made by `start` with the file and the reply's callback: its reply,
    // and in `written` what it wrote.
    template <class Start>
    static CopyReply writing(Start start, std::string& written) {
        UniqueFd file(::memfd_create("written", MFD_CLOEXEC));
        auto answer = std::make_shared<std::promise<Result<Blob>>>();
        auto future = answer->get_future();
        start(UniqueFd(::dup(file.get())), [answer](Result<Blob> reply) { answer->set_value(std::move(reply)); });
        CopyReply reply;
        reply.error = "no reply in 120 seconds";
        if (future.wait_for(std::chrono::seconds(120)) == std::future_status::ready) {
            auto blob = future.get();
            if (blob)
                reply = MessageCoding::decode<CopyReply>(blob.value());
            else
                reply.error = blob.error().message;
        }
        written.assign(std::size_t(::lseek(file.get(), 0, SEEK_END)), '\0');
        EXPECT_EQ(::pread(file.get(), written.data(), written.size(), 0), ssize_t(written.size()));
        return reply;
    }

    static std::string textPDF() {
        TempFolder folder;
        SamplePDF::write({{"# Title", "First line"}, {"Second page"}}, folder / "text.pdf", 12, false);
        return readFile(folder / "text.pdf");
    }
};

// Compares recognised lines with the lines drawn, text exactly and boxes within a tolerance.
void expectRecognised(const std::vector<PageElement>& found, const std::vector<std::string>& lines, double size) {
    constexpr std::int64_t tolerance = 15; // thousandths of the page
    ASSERT_EQ(found.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(found[i].text, lines[i]);
        EXPECT_EQ(found[i].type, "vision");
        ASSERT_TRUE(found[i].box);
        const auto& box = *found[i].box;
        const auto known = SamplePDF::lineBox(std::int64_t(i), size);
        EXPECT_NEAR(double(box[0]), double(known[0]), tolerance) << lines[i];
        EXPECT_NEAR(double(box[1]), double(known[1]), tolerance) << lines[i];
        EXPECT_NEAR(double(box[3]), double(known[3]), tolerance) << lines[i];
        EXPECT_LE(box[2], known[2] + tolerance) << lines[i];
    }
}

} // namespace

TEST_F(PagesService, ConcurrentReadsFromTwoClientsAreAllAnswered) {
    const SharedBytes pdf(textPDF());
    PagesClient first("test.pages");
    PagesClient second("test.pages");
    std::vector<std::thread> readers;
    std::vector<PageReply> replies(6);
    for (int i = 0; i < 6; ++i)
        readers.emplace_back([&, i] { replies[std::size_t(i)] = (i % 2 ? first : second).read(request(i % 2), pdf); });
    for (auto& t : readers) t.join();
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(replies[std::size_t(i)].error);
        EXPECT_EQ(replies[std::size_t(i)].pageCount, 2);
        EXPECT_EQ(replies[std::size_t(i)].textLayer.value_or(""), i % 2 ? "Second page" : "### Title\nFirst line");
    }
}

TEST_F(PagesService, HostileInputsGetTheirTextsAndTheServiceGoesOn) {
    PagesClient client("test.pages");
    const auto good = textPDF();
    TempFolder folder;
    writeFile(folder / "plain.pdf", good);
    ASSERT_EQ(std::system(("qpdf --encrypt user owner 256 -- " + (folder / "plain.pdf").string() + " " +
                           (folder / "locked.pdf").string())
                              .c_str()),
              0);
    OnePage flat("BT (x) Tj ET", "[0 0 0 0]");
    auto loop = OnePage::selfDrawingForm();
    const auto hostile = hostilePDFs();
    const auto beyondLimits =
        std::find_if(hostile.begin(), hostile.end(), [](const HostilePDF& file) { return file.beyondLimits; });
    ASSERT_NE(beyondLimits, hostile.end());
    const auto refusedTree = hostilePageTrees().front();
    ASSERT_TRUE(refusedTree.refusal);
    // The code tells the kind of failure apart where the words for people are the same.
    struct Case {
        std::string pdf;
        PageRequest request;
        std::string error;
        std::optional<ErrorCode> code;
    };
    for (const auto& c : std::vector<Case>{
             {good.substr(0, good.size() / 2), request(0), "not a readable PDF", ErrorCode::damaged},
             {"Dear landlord, the rent is late.\n", request(0), "not a readable PDF", ErrorCode::notPDF},
             {beyondLimits->bytes, request(0), "not a readable PDF", ErrorCode::tooLarge},
             {refusedTree.bytes, request(0), *refusedTree.refusal, ErrorCode::tooLarge},
             {readFile(folder / "locked.pdf"), request(0), "the PDF is password-protected", ErrorCode::locked},
             {good, request(9), "cannot render page 9 of 2", ErrorCode::failed},
             {flat.bytes(), request(0), "cannot render page 0 of 1", ErrorCode::pageDamaged},
             {loop.bytes(), request(0), "", std::nullopt}}) {
        const auto reply = client.read(c.request, SharedBytes(c.pdf));
        EXPECT_EQ(reply.error.value_or(""), c.error);
        EXPECT_EQ(reply.errorCode, c.code) << c.error;
        // The failure's numbers come as fields too, the same that its text names.
        EXPECT_EQ(reply.failure, pageFailure(c.error)) << c.error;
        // A service of an earlier build sent the text alone; the client reads the same fields from it.
        PageReply earlier = reply;
        earlier.failure.reset();
        EXPECT_EQ(PagesClient::withFailureFields(earlier).failure, reply.failure) << c.error;
    }
    // Requests the decoder refuses are answered with only its complaint: one without lineBoxes,
    // and one whose crop holds a number that is not an integer.
    auto service = std::make_shared<ServiceConnection>("test.pages");
    for (const auto& [json, key] : std::vector<std::pair<std::string, std::string>>{
             {R"({"page":0,"dpi":72,"wantsImage":false,"recognize":false})", "lineBoxes"},
             {R"({"page":0,"dpi":72,"wantsImage":false,"recognize":false,"crop":["nan",0,500,500],"lineBoxes":false})",
              "crop"}}) {
        auto answer = std::make_shared<std::promise<Result<Message>>>();
        PagesProxy(service).read(json, SharedBytes(good),
                                 [answer](Result<Message> r) { answer->set_value(std::move(r)); });
        auto message = answer->get_future().get();
        ASSERT_TRUE(message.ok());
        const auto undecodable = MessageCoding::decodeMessage<PageReply>(message.value());
        ASSERT_TRUE(undecodable.error);
        EXPECT_NE(undecodable.error->find(key), std::string::npos) << *undecodable.error;
        EXPECT_EQ(undecodable.pageCount, 0);
    }
    EXPECT_EQ(client.read(request(1), SharedBytes(good)).textLayer.value_or(""), "Second page");
}

// What a shown document asks: the sizes of pages (none past the last), one page fitted into a box
// of pixels, and the text of pages with a box for each character, on the page as shown.
TEST_F(PagesService, ViewRequestsAnswerSizesPicturesAndTexts) {
    PagesClient client("view.pages");
    const SharedBytes pdf(textPDF());
    const auto view = [&](std::int64_t page, PageView asked) {
        PageRequest request = PagesService::request(page);
        request.view = asked;
        return client.read(request, pdf, std::chrono::seconds(90));
    };
    const auto sizes = view(0, {PageView::sizes, 5, 0, 0});
    ASSERT_FALSE(sizes.error) << *sizes.error;
    EXPECT_EQ(sizes.pageCount, 2);
    ASSERT_TRUE(sizes.sizes);
    EXPECT_EQ(*sizes.sizes, (std::vector<PageSize>{{612, 792}, {612, 792}}));
    EXPECT_EQ(view(1, {PageView::sizes, 1, 0, 0}).sizes->size(), 1u);
    EXPECT_TRUE(view(2, {PageView::sizes, 1, 0, 0}).sizes->empty());

    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{100, 100}, {400, 200}, {1, 1}}) {
        const auto picture = view(0, {PageView::picture, 1, width, height});
        ASSERT_FALSE(picture.error) << *picture.error;
        ASSERT_TRUE(picture.png);
        EXPECT_LE(picture.pixelWidth, width);
        EXPECT_LE(picture.pixelHeight, height);
        EXPECT_TRUE(picture.pixelWidth == width || picture.pixelHeight == height) << width << "x" << height;
        EXPECT_FALSE(picture.textLayer) << "a picture is drawn alone";
    }
    EXPECT_EQ(view(5, {PageView::picture, 1, 100, 100}).error.value_or(""), "cannot draw page 6");
    EXPECT_TRUE(view(0, {"nonsense", 1, 0, 0}).error);

    const auto texts = view(0, {PageView::text, 2, 0, 0});
    ASSERT_FALSE(texts.error) << *texts.error;
    ASSERT_TRUE(texts.texts);
    ASSERT_EQ(texts.texts->size(), 2u);
    const PageText& first = texts.texts->front();
    EXPECT_EQ(first.text, "Title\nFirst line");
    ASSERT_EQ(first.boxes.size(), first.text.size());
    // The second line's first letter lies under the first line's, on the page's upper part.
    const Box& title = first.boxes[0];
    const Box& line = first.boxes[6];
    ASSERT_EQ(title.size(), 4u);
    ASSERT_EQ(line.size(), 4u);
    EXPECT_GT(line[1], title[3] - 5);
    EXPECT_LT(line[3], 500);
    EXPECT_TRUE(first.boxes[5].empty()) << "the line break has no box";
    EXPECT_EQ(texts.texts->back().text, "Second page");
}

// Page trees that loop, nest deeper than any document needs or hold millions of entries are
// refused before qpdf or poppler follows them, with their reasons, and the service goes on; a tree
// that declares more pages than it holds is read for the pages it holds.
TEST_F(PagesService, HostilePageTreesAreRefusedBeforeAnyReaderFollowsThem) {
    PagesClient client("trees.pages");
    const auto good = textPDF();
    ASSERT_FALSE(client.read(request(0), SharedBytes(good), std::chrono::seconds(90)).error);
    const auto services = [] {
        std::vector<pid_t> running;
        for (const ChildProcess& child : childProcesses())
            if (child.name == "quorrel-pages" && !child.ended) running.push_back(child.pid);
        return running;
    };
    const auto before = services();
    for (const auto& tree : hostilePageTrees()) {
        SCOPED_TRACE(tree.what);
        PageRequest sizes = request(0);
        sizes.view = PageView{PageView::sizes, PageView::mostSizes, 0, 0};
        const auto measured = client.read(sizes, SharedBytes(tree.bytes), std::chrono::seconds(90));
        const auto read = client.read(request(0), SharedBytes(tree.bytes), std::chrono::seconds(90));
        if (tree.refusal) {
            EXPECT_EQ(measured.error.value_or(""), *tree.refusal);
            EXPECT_EQ(read.error.value_or(""), *tree.refusal);
            // The refusal names its kind and its numbers as fields, the same as its text does.
            ASSERT_TRUE(read.failure);
            EXPECT_TRUE(read.failure->refusesPageTree() || read.failure->kind == PageFailure::Kind::noPages);
            EXPECT_EQ(read.failure, pageFailure(*tree.refusal));
            EXPECT_EQ(measured.failure, read.failure);
        } else {
            EXPECT_FALSE(measured.error) << *measured.error;
            EXPECT_EQ(measured.pageCount, 1);
            EXPECT_EQ(read.textLayer.value_or(""), "Hostile");
        }
    }
    EXPECT_EQ(client.read(request(1), SharedBytes(good), std::chrono::seconds(90)).textLayer.value_or(""),
              "Second page");
    EXPECT_EQ(services(), before) << "the same service answered throughout";
}

// The most that a read made any of a page service's processes grow, from when it was made: the
// service itself and its readers, a reader started since then counted whole.
class Growth {
public:
    explicit Growth(std::string service) : service_(std::move(service)) {
        for (const auto& process : processes()) {
            resetPeak(process);
            before_[process] = peakResident(process);
        }
    }

    std::size_t most() const {
        std::size_t out = 0;
        for (const auto& process : processes()) {
            const auto known = before_.find(process);
            const std::size_t from = known == before_.end() ? 0 : known->second;
            out = std::max(out, peakResident(process) - std::min(from, peakResident(process)));
        }
        return out;
    }

private:
    std::vector<std::string> processes() const {
        auto all = childrenOf(service_);
        all.push_back(service_);
        return all;
    }

    std::string service_;
    std::map<std::string, std::size_t> before_;
};

// Each hostile file costs the service and its readers no more than a small page, one at a time and
// all at once: a file whose dictionaries or image headers declare sizes past the limits is refused
// as unreadable, the others are read. The service then reads the next good file.
TEST_F(PagesService, HostileDeclaredSizesCostNoMoreThanASmallRead) {
    auto service = std::make_shared<ServiceConnection>("hostile.pages");
    PagesProxy pages(service);
    auto start = [&](const std::string& pdf) {
        auto answer = std::make_shared<std::promise<Result<Message>>>();
        auto future = answer->get_future();
        const auto drawn = PageRequest{0, 72, true, false, std::nullopt, false};
        pages.read(MessageCoding::encode(drawn), SharedBytes(pdf),
                   [answer](Result<Message> reply) { answer->set_value(std::move(reply)); });
        return future;
    };
    auto answered = [](std::future<Result<Message>> future) {
        if (future.wait_for(std::chrono::seconds(90)) != std::future_status::ready) return std::string("no reply");
        auto message = future.get();
        if (!message) return message.error().message;
        const auto reply = MessageCoding::decodeMessage<PageReply>(message.value());
        return reply.error.value_or(reply.textLayer.value_or(""));
    };
    const auto good = textPDF();
    ASSERT_EQ(answered(start(good)), "### Title\nFirst line");
    const std::string pid = std::to_string(service->runningConnection()->processId());
    ASSERT_EQ(childrenOf(pid).size(), 1u) << "the read was made by a reader";
    const auto hostile = hostilePDFs();
    for (const auto& file : hostile) {
        SCOPED_TRACE(file.what);
        const Growth growth(pid);
        EXPECT_EQ(answered(start(file.bytes)), file.beyondLimits ? "not a readable PDF" : "Hostile");
        EXPECT_LT(growth.most(), smallReadCost) << growth.most() / MiB << " MiB at the peak";
    }
    const Growth growth(pid);
    std::vector<std::future<Result<Message>>> inFlight;
    for (const auto& file : hostile) inFlight.push_back(start(file.bytes));
    for (std::size_t i = 0; i < hostile.size(); ++i)
        EXPECT_EQ(answered(std::move(inFlight[i])), hostile[i].beyondLimits ? "not a readable PDF" : "Hostile");
    EXPECT_LT(growth.most(), smallReadCost) << growth.most() / MiB << " MiB at the peak";
    EXPECT_EQ(answered(start(good)), "### Title\nFirst line");
}

// A page whose content nests, draws or maps more than drawing it may cost is refused for each way
// it is read, with the reason, well inside the read's budget and in the memory of a small page;
// the document's other reads and the next document go on.
TEST_F(PagesService, HostilePagesAreRefusedWithTheirReasonsInBoundedMemoryAndTime) {
    auto service = std::make_shared<ServiceConnection>("pages.pages");
    const auto read = [&](const PageRequest& asked, const SharedBytes& pdf) {
        return readThrough(service, asked, pdf);
    };
    const auto good = textPDF();
    ASSERT_FALSE(read(request(0), SharedBytes(good)).error);
    const std::string pid = std::to_string(service->runningConnection()->processId());
    ASSERT_EQ(childrenOf(pid).size(), 1u) << "the read was made by a reader";
    for (const auto& hostile : hostilePages()) {
        SCOPED_TRACE(hostile.what);
        const SharedBytes pdf(hostile.bytes);
        EXPECT_LT(pdf.size(), std::size_t(64) << 10);
        PageRequest drawn = request(0);
        drawn.wantsImage = true;
        PageRequest picture = request(0);
        picture.view = PageView{PageView::picture, 1, 200, 200};
        PageRequest text = request(0);
        text.view = PageView{PageView::text, 1, 0, 0};
        PageRequest sizes = request(0);
        sizes.view = PageView{PageView::sizes, 1, 0, 0};
        const Growth growth(pid);
        const auto started = std::chrono::steady_clock::now();
        // Refused the same way on every try, as too large to read.
        const auto drawnReply = read(drawn, pdf);
        EXPECT_EQ(drawnReply.error.value_or(""), hostile.refusal);
        EXPECT_EQ(drawnReply.errorCode, ErrorCode::tooLarge);
        const auto pictureReply = read(picture, pdf);
        EXPECT_EQ(pictureReply.error.value_or(""), hostile.refusal);
        EXPECT_EQ(pictureReply.errorCode, ErrorCode::tooLarge);
        const auto texts = read(text, pdf);
        EXPECT_FALSE(texts.error) << *texts.error;
        EXPECT_EQ(texts.texts, (std::vector<PageText>{PageText{}})) << "a refused page has no text";
        const auto measured = read(sizes, pdf);
        EXPECT_EQ(measured.sizes, (std::vector<PageSize>{{200, 200}}));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took, PageReader::readBudget) << took.count() << " s for the four reads";
        EXPECT_LT(growth.most(), smallReadCost) << growth.most() / MiB << " MiB at the peak";
    }
    EXPECT_EQ(read(request(1), SharedBytes(good)).textLayer.value_or(""), "Second page");
}

// Fonts within the bounds are drawn as before: an embedded Type 1 program of some 800 glyphs (Nimbus
// Sans, as installed) and a Type 3 font of two small glyphs.
TEST_F(PagesService, FontsWithinTheirBoundsAreDrawn) {
    std::ifstream in("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", std::ios::binary);
    const std::string program{std::istreambuf_iterator<char>(in), {}};
    const auto clear = program.find("eexec") + 6;
    ASSERT_NE(eexec(program.substr(clear), false).find("/CharStrings 855 dict"), std::string::npos);
    const std::string type1 = hostileFile(
        {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 7 0 R >>"},
         {7, "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-200 -300 1200 1000] "
             "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 8 0 R >>"},
         {8, streamObject("/Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(program.size() - clear) +
                              " /Length3 0",
                          program)}});
    const std::string type3 = compressedFile(type3Font("<< /g0 7 0 R /g1 7 0 R >>"),
                                             {{4, streamObject("", "BT /F1 24 Tf 20 100 Td (HoHo) Tj ET")},
                                              {7, streamObject("", "600 0 d0 0 0 m 500 0 l 500 500 l h f")}});
    PagesClient client("fonts.pages");
    for (const auto& [what, pdf] : {std::pair{"Type 1", type1}, std::pair{"Type 3", type3}}) {
        SCOPED_TRACE(what);
        PageRequest drawn = request(0);
        drawn.view = PageView{PageView::picture, 1, 200, 200};
        const auto reply = client.read(drawn, SharedBytes(pdf), std::chrono::seconds(90));
        ASSERT_FALSE(reply.error) << *reply.error;
        ASSERT_TRUE(reply.png);
        const auto picture =
            decodePNG(std::string_view(reinterpret_cast<const char*>(reply.png->data()), reply.png->size()));
        ASSERT_TRUE(picture);
        EXPECT_LT(*std::min_element(picture->pixels.begin(), picture->pixels.end()), 128) << "something dark is drawn";
    }
    EXPECT_EQ(client.read(request(0), SharedBytes(type1), std::chrono::seconds(90)).textLayer.value_or(""), "Hostile");
}

// Searchable copies are made by a reader like a page read: a file whose page tree a read refuses is
// refused with the reason and its kind, without a byte written, in a quarter of the memory a reader
// may take at least; a good file's copy passes qpdf's check, its first page, which shows text, is
// drawn again under the text laid over it and its second keeps its own text.
TEST_F(PagesService, CopiesAreMadeByAReaderAndHostileFilesAreRefused) {
    auto service = std::make_shared<ServiceConnection>("copies.pages");
    const auto copy = [&](const std::string& pdf, const CopyRequest& asked, std::string& written) {
        return writing(
            [&](UniqueFd file, BlobReply reply) {
                PagesProxy(service).copy(MessageCoding::encode(asked), SharedBytes(pdf), std::move(file),
                                         std::move(reply));
            },
            written);
    };
    const CopyRequest asked{{{{"Laid over the page", Box{100, 100, 900, 200}, "vision"}}},
                            {{"kCGPDFContextTitle", "Copy"}}};
    std::string written;
    ASSERT_FALSE(copy(textPDF(), asked, written).error);
    const std::string pid = std::to_string(service->runningConnection()->processId());
    for (auto& tree : hostilePageTrees()) {
        if (!tree.refusal || *tree.refusal == "the PDF has no pages") continue;
        SCOPED_TRACE(tree.what);
        const Growth growth(pid);
        const auto reply = copy(tree.bytes, asked, written);
        EXPECT_EQ(reply.error.value_or(""), *tree.refusal);
        EXPECT_EQ(reply.errorCode, ErrorCode::tooLarge);
        EXPECT_TRUE(written.empty());
        EXPECT_LT(growth.most(), 256 * MiB) << growth.most() / MiB << " MiB at the peak";
    }
    const auto reply = copy(textPDF(), asked, written);
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_EQ(reply.bytes, std::int64_t(written.size()));
    TempFolder folder;
    writeFile(folder / "copy.pdf", written);
    EXPECT_EQ(std::system(("qpdf --check " + (folder / "copy.pdf").string() + " > /dev/null").c_str()), 0);
    const auto text = commandOutput("pdftotext -q " + (folder / "copy.pdf").string() + " -");
    EXPECT_NE(text.find("Laid over the page"), std::string::npos) << text;
    EXPECT_EQ(text.find("First line"), std::string::npos) << text;
    EXPECT_NE(text.find("Second page"), std::string::npos) << text;
}

// The archive copy of a searchable copy is written by a reader too: the copy's bytes stay at its
// start, qpdf finds no damage and pdfinfo the PDF/A identification and the provenance. A copy whose
// cross-reference table lists one object 20,000 times, which would be written again for each, is
// refused with its reason before it costs the reader more than a small file.
TEST_F(PagesService, ArchiveCopiesAreWrittenByAReaderAndOverlappingObjectsAreRefused) {
    auto service = std::make_shared<ServiceConnection>("archives.pages");
    const auto archive = [&](const std::string& copy, std::string& written) {
        ArchiveProvenance provenance;
        provenance.originalSHA256 = std::string(64, 'a');
        provenance.custodyEvent = 7;
        provenance.history = {{"exported", "2025-01-31T09:05:00Z", "Quorrel", "seq 7"}};
        const ArchiveRequest asked{{{"a.md", "text/markdown", "# A", "Alternative"}}, {}, provenance, 1'738'314'300};
        return writing(
            [&](UniqueFd file, BlobReply reply) {
                PagesProxy(service).archive(MessageCoding::encode(asked), SharedBytes(copy), std::move(file),
                                            std::move(reply));
            },
            written);
    };
    std::string copy;
    ASSERT_FALSE(writing(
                     [&](UniqueFd file, BlobReply reply) {
                         PagesProxy(service).copy(MessageCoding::encode(CopyRequest{}), SharedBytes(textPDF()),
                                                  std::move(file), std::move(reply));
                     },
                     copy)
                     .error);
    std::string written;
    const auto reply = archive(copy, written);
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_EQ(reply.bytes, std::int64_t(written.size()));
    EXPECT_EQ(written.substr(0, copy.size()), copy);
    TempFolder folder;
    writeFile(folder / "archive.pdf", written);
    EXPECT_EQ(std::system(("qpdf --check " + (folder / "archive.pdf").string() + " > /dev/null").c_str()), 0);
    const auto meta = commandOutput("pdfinfo -meta " + (folder / "archive.pdf").string());
    EXPECT_NE(meta.find("pdfaid:part>3<"), std::string::npos) << meta;
    EXPECT_NE(meta.find("custodyEvent>7<"), std::string::npos) << meta;
    EXPECT_NE(commandOutput("pdfdetach -list " + (folder / "archive.pdf").string()).find("a.md"), std::string::npos);

    const Growth growth(std::to_string(service->runningConnection()->processId()));
    const auto refused = archive(overlappingCopy(), written);
    EXPECT_EQ(refused.error.value_or(""), PDFAWriter::overlappingObjects);
    EXPECT_EQ(refused.errorCode, ErrorCode::damaged);
    EXPECT_LT(growth.most(), 256 * MiB) << growth.most() / MiB << " MiB at the peak";
}

// A printed tall page is cut into Letter pages by a reader; what reads refuse (page trees that
// loop, nest 100,000 levels or hold 2,000,000 entries) is refused with the read's reason, and a page
// 10^30 points tall as too long, each at the cost of a small page.
TEST_F(PagesService, LetterPagesAreCutByAReaderAndHostilePrintsAreRefused) {
    auto service = std::make_shared<ServiceConnection>("letters.pages");
    const auto letters = [&](const std::string& printed, std::string& written) {
        return writing(
            [&](UniqueFd file, BlobReply reply) {
                PagesProxy(service).letters("{}", SharedBytes(printed), std::move(file), std::move(reply));
            },
            written);
    };
    const auto tall = [](const std::string& height) {
        return hostileFile({{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 " + height +
                                    "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"}});
    };
    std::string written;
    const auto reply = letters(tall("1600"), written);
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_EQ(reply.bytes, std::int64_t(written.size()));
    TempFolder folder;
    writeFile(folder / "letters.pdf", written);
    const auto info = commandOutput("pdfinfo " + (folder / "letters.pdf").string());
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
    EXPECT_NE(commandOutput("pdftotext " + (folder / "letters.pdf").string() + " -").find("Hostile"),
              std::string::npos);

    std::vector<std::pair<std::string, std::string>> refused{
        {tall("1" + std::string(30, '0') + ".0"), LetterPages::tooLong}};
    for (auto& tree : hostilePageTrees())
        if (tree.refusal && *tree.refusal != "the PDF has no pages") refused.emplace_back(tree.bytes, *tree.refusal);
    ASSERT_EQ(refused.size(), 4u);
    const std::string pid = std::to_string(service->runningConnection()->processId());
    for (const auto& [printed, says] : refused) {
        SCOPED_TRACE(says);
        const Growth growth(pid);
        const auto answer = letters(printed, written);
        EXPECT_EQ(answer.error.value_or(""), says);
        EXPECT_EQ(answer.errorCode, ErrorCode::tooLarge);
        EXPECT_TRUE(written.empty());
        EXPECT_LT(growth.most(), 256 * MiB) << growth.most() / MiB << " MiB at the peak";
    }

    // Cutting copies a page's content without drawing it: pages whose content reads refuse are cut
    // or refused, never followed past a small page's cost, and the service answers a good page after.
    for (const auto& hostile : hostilePages()) {
        SCOPED_TRACE(hostile.what);
        const Growth growth(pid);
        const auto answer = letters(hostile.bytes, written);
        EXPECT_NE(answer.errorCode, ErrorCode::serviceEnded) << answer.error.value_or("");
        EXPECT_NE(answer.errorCode, ErrorCode::timedOut) << answer.error.value_or("");
        EXPECT_LT(growth.most(), 256 * MiB) << growth.most() / MiB << " MiB at the peak";
    }
    EXPECT_FALSE(letters(tall("1600"), written).error);
}

// Samples are written from lines of text by a reader, digital (tagged or not) or drawn as a scan,
// so that the application needs no PDF writer; the client's writer takes back what the service wrote.
TEST_F(PagesService, SamplesAreWrittenByAReaderFromLinesOfText) {
    auto service = std::make_shared<ServiceConnection>("samples.pages");
    const auto sample = [&](const SampleRequest& request, std::string& written) {
        return writing(
            [&](UniqueFd file, BlobReply reply) {
                PagesProxy(service).samples(MessageCoding::encode(request), SharedBytes(), std::move(file),
                                            std::move(reply));
            },
            written);
    };
    const std::vector<SamplePDF::Lines> pages{{"# Demo Bank", "Closing balance\t$3,018.44"}, {"Second page"}};
    const struct {
        const char* what;
        SampleRequest request;
        bool text;
    } cases[] = {{"digital", {pages, 12, false, std::nullopt}, true},
                 {"tagged", {pages, 12, true, std::nullopt}, true},
                 {"scan", {pages, 12, false, 100.0}, false}};
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string written;
        const auto reply = sample(c.request, written);
        ASSERT_FALSE(reply.error) << *reply.error;
        EXPECT_EQ(reply.bytes, std::int64_t(written.size()));
        const auto file = folder / (std::string(c.what) + ".pdf");
        writeFile(file, written);
        const auto info = commandOutput("pdfinfo " + file.string());
        EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
        EXPECT_EQ(written.find("/StructTreeRoot") != std::string::npos, c.request.tagged);
        const auto text = commandOutput("pdftotext " + file.string() + " -");
        EXPECT_EQ(text.find("3,018.44") != std::string::npos, c.text) << text;
        EXPECT_EQ(text.find("Second page") != std::string::npos, c.text) << text;
    }

    const auto client = folder / "client.pdf";
    SampleFiles::write({{{"Statement for May 2026"}}, 12, false, std::nullopt}, client);
    EXPECT_NE(commandOutput("pdftotext " + client.string() + " -").find("Statement for May 2026"), std::string::npos);
    EXPECT_THROW(SampleFiles::write({{{"a line"}}, 12, false, std::nullopt}, folder / "missing" / "x.pdf"), FileError);
}

// A content stream may end in a comment without a line break after it: the page is drawn all the
// same, as a shown document asks for it.
TEST_F(PagesService, APageWhoseContentEndsInACommentIsDrawn) {
    PagesClient client("comment.pages");
    for (const std::string ending : {"% drawn above", "% drawn above\n", "%"}) {
        SCOPED_TRACE(ending);
        OnePage page("0 0 0 rg 100 300 400 200 re f\n" + ending);
        PageRequest shown = request(0);
        shown.view = PageView{PageView::picture, 1, 306, 396};
        const auto reply = client.read(shown, SharedBytes(page.bytes()), std::chrono::seconds(90));
        ASSERT_FALSE(reply.error) << *reply.error;
        ASSERT_TRUE(reply.png);
        const auto picture =
            decodePNG(std::string_view(reinterpret_cast<const char*>(reply.png->data()), reply.png->size()));
        ASSERT_TRUE(picture);
        // The black rectangle covers the middle of the page; the corner stays white.
        const auto pixel = [&](int x, int y) {
            return picture->pixels[std::size_t(y) * picture->rowBytes() + std::size_t(x * picture->components)];
        };
        EXPECT_LT(pixel(picture->width / 2, picture->height / 2), 64);
        EXPECT_GT(pixel(2, 2), 192);
    }
}

TEST_F(PagesService, HugeContentStreamIsReadAndTheNextReadIsAnsweredNormally) {
    PagesClient client("test.pages");
    const auto inflating = OnePage::inflating("BT /F1 24 Tf 72 700 Td (Inflated page) Tj ET\n", "0 0 m 100 100 l S\n",
                                              std::size_t(16) << 20)
                               .bytes();
    ASSERT_LT(inflating.size(), std::size_t(1) << 20);
    const auto reply = client.read(request(0), SharedBytes(inflating));
    EXPECT_FALSE(reply.error);
    EXPECT_EQ(reply.textLayer.value_or(""), "Inflated page");
    EXPECT_EQ(client.read(request(1), SharedBytes(textPDF())).textLayer.value_or(""), "Second page");
}

TEST(PagesServiceHost, ReadThatRunsOutOfMemoryIsAnsweredAloneWithItsText) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory counts as data, so no data limit can hold under it";
#endif
    OnePage page("BT /F1 24 Tf 72 700 Td (Small page) Tj ET");
    const SharedBytes pdf(page.bytes());
    auto call = [&](PagesServiceHost& host, const PageRequest& request) {
        PageReply reply;
        host.read(MessageCoding::encode(request), pdf,
                  [&](Result<Message> message) { reply = MessageCoding::decodeMessage<PageReply>(message.value()); });
        return reply;
    };
    // In a child process, whose data the limit holds to 64 MiB more than it has: a 7727 × 10000
    // picture needs 220 MiB.
    EXPECT_EXIT(
        {
            ServiceMemory::limit(dataBytes() + (std::size_t(64) << 20));
            PagesServiceHost host;
            const auto large = call(host, PageRequest{0, 1200, true, false, std::nullopt, false});
            const auto small = call(host, PageRequest{0, 72, true, false, std::nullopt, false});
            const bool answered = large.error == "not enough memory to read page 0" &&
                                  large.errorCode == ErrorCode::outOfMemory && !small.error &&
                                  small.textLayer == "Small page" && small.png;
            std::exit(answered ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PagesService, DeadlineEndsTheServiceAndTheNextReadStartsAFreshOne) {
    PagesClient client("test.pages");
    OnePage big("");
    const SharedBytes pdf(big.bytes());
    EXPECT_FALSE(client.read(request(0), pdf, std::chrono::seconds(60)).error);
    auto slow = request(0, 5000); // a 7727 × 10000 picture, drawn and encoded
    slow.wantsImage = true;
    try {
        client.read(slow, pdf, std::chrono::milliseconds(1));
        FAIL() << "no timeout";
    } catch (const PagesTimeout& timeout) {
        EXPECT_STREQ(timeout.what(), "page 1 took longer than 0.001 seconds");
    }
    EXPECT_EQ(client.read(request(0), pdf).pageCount, 1);
    client.quit();
    EXPECT_EQ(client.read(request(0), pdf).pageCount, 1);
}

// A read whose service waits for memory that others hold is answered once they give it back, long
// past the read's deadline: the deadline counts the read, not the wait for others.
TEST_F(PagesService, AReaderWaitingForMemoryOthersHoldIsNotTimedOut) {
    using namespace std::chrono_literals;
    const SharedBytes pdf(textPDF());
    PageMemory& memory = PageMemory::shared();
    // All but the service's own share is held elsewhere: its start waits for the room of its reader.
    auto others = memory.take(memory.budget() - memory.held() - PageMemory::serviceShare, false);
    ASSERT_TRUE(others);
    PagesClient client("waiting.pages");
    constexpr auto deadline = 3s;
    std::optional<PageReply> reply;
    std::string timedOut;
    std::atomic<bool> finished = false;
    std::thread reading([&] {
        try {
            reply = client.read(request(0), pdf, deadline);
        } catch (const PagesTimeout& late) {
            timedOut = late.what();
        }
        finished = true;
    });
    // Given back once the reader has waited past the read's whole deadline.
    const auto patience = std::chrono::steady_clock::now() + 25s;
    while (!finished && client.memoryWaited() < deadline + 1s && std::chrono::steady_clock::now() < patience)
        std::this_thread::sleep_for(20ms);
    const auto waited = client.memoryWaited();
    others.reset();
    reading.join();
    EXPECT_GE(waited, deadline + 1s) << "the reader never waited for memory that long";
    EXPECT_EQ(timedOut, "");
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->error) << *reply->error;
    EXPECT_EQ(reply->pageCount, 2);
}

// All of the application's page memory but `free` held elsewhere, under a wait bound of its own,
// while it lives.
struct HeldElsewhere {
    HeldElsewhere(std::size_t free, std::chrono::seconds bound) : bound(bound) {
        PageMemory& memory = PageMemory::shared();
        memory.setWaitBound(bound);
        if (memory.held() + free <= memory.budget())
            others = memory.take(memory.budget() - memory.held() - free, false);
    }
    ~HeldElsewhere() {
        others.reset();
        PageMemory::shared().setWaitBound(std::chrono::seconds(30));
    }
    const std::chrono::seconds bound;
    PageMemory::Lease others;
};

// A service whose start waits for memory holds up no one else: while it waits, the budget still
// asks the others for their idle readers and ends an idle service, and the start is had from that.
TEST_F(PagesService, AServiceStartWaitingForMemoryIsMetByEndingAnIdleService) {
    using namespace std::chrono_literals;
    const SharedBytes pdf(textPDF());
    // Made first, so that the budget asks its service before the idle one.
    PagesClient starting("starting.pages");
    PagesClient idle("idle.pages");
    ASSERT_FALSE(idle.read(request(0), pdf).error);
    // Only what the idle service and its reader hold can come back.
    const HeldElsewhere held(0, 40s);
    ASSERT_TRUE(held.others);
    const auto asked = std::chrono::steady_clock::now();
    const PageReply reply = starting.read(request(0), pdf);
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_FALSE(reply.error) << *reply.error << " after " << waited.count() << " s";
    EXPECT_EQ(reply.pageCount, 2);
    EXPECT_LT(waited, held.bound / 2) << "the start waited for the reclaiming it held up";
}

// Two services asked at once where the budget holds both their shares but not a reader more:
// each would hold its share while its reader waits, neither idle, until both were refused. A
// start takes room for its first reader, so the second waits for the first to be done instead.
TEST_F(PagesService, TwoServicesAskedAtOnceWhereOnlyTheirSharesFitAreBothAnswered) {
    using namespace std::chrono_literals;
    const SharedBytes pdf(textPDF());
    const std::size_t reader = ServiceMemory::readerShares(usableCores()).smallLimit;
    const HeldElsewhere held(2 * PageMemory::serviceShare + reader / 2, 40s);
    ASSERT_TRUE(held.others);
    PagesClient first("first.pages");
    PagesClient second("second.pages");
    const auto asked = std::chrono::steady_clock::now();
    PageReply replies[2];
    std::thread reading([&] { replies[1] = second.read(request(0), pdf); });
    replies[0] = first.read(request(0), pdf);
    reading.join();
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - asked);
    for (const PageReply& reply : replies) {
        EXPECT_FALSE(reply.error) << *reply.error << " after " << waited.count() << " s";
        EXPECT_EQ(reply.pageCount, 2);
    }
    EXPECT_LT(waited, held.bound / 2);
}

TEST_F(PagesService, RecognisesAScannedPageWithLineBoxes) {
    TempFolder folder;
    const SamplePDF::Lines lines{"Invoice number 4711", "Total due 128.40"};
    SamplePDF::writeScan(lines, folder / "scan.pdf", 150, SamplePDF::ScanText::none);
    PagesClient client("test.pages");
    auto req = request(0, 100);
    req.recognize = true;
    req.lineBoxes = true;
    const auto reply = client.read(req, SharedBytes(readFile(folder / "scan.pdf")));
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_FALSE(reply.textLayer);
    EXPECT_NEAR(reply.imageCoverage, 1.0, 1e-9);
    EXPECT_GE(reply.paragraphs, 1);
    EXPECT_GT(reply.recognizeSeconds, 0);
    EXPECT_EQ(reply.lines, (std::vector<std::string>{lines.begin(), lines.end()}));
    ASSERT_TRUE(reply.visionLines);
    expectRecognised(*reply.visionLines, lines, 24);
    EXPECT_TRUE(reply.tables.empty());
}

// A till receipt's runs in a thin monospaced face: its heading, then each row's label from the left
// edge and its figure set flush to the right one, 6 points a letter, a row every 16.5 points.
std::vector<TextRun> receiptRuns(const TextRun& heading, const std::vector<std::pair<std::string, std::string>>& rows,
                                 double left, double right, double top) {
    std::vector<TextRun> receipt{heading};
    double y = top;
    for (const auto& [label, figure] : rows) {
        receipt.push_back({label, left, y, 10});
        if (!figure.empty()) receipt.push_back({figure, right - 6 * double(figure.size()), y, 10});
        y += 16.5;
    }
    return receipt;
}

// The page of the file as the page reader asks for a page it sends to the model: its lines at 200 dpi.
PageReply recognisedLines(PagesClient& client, const std::filesystem::path& file) {
    return client.read(PageRequest{0, 200, false, false, std::nullopt, true}, SharedBytes(readFile(file)),
                       std::chrono::seconds(120));
}

std::string linesText(const std::vector<PageElement>& lines) {
    std::string text;
    for (const auto& line : lines) text += line.text + "\n";
    return text;
}

// A bakery's till receipt.
std::vector<TextRun> bakeryReceipt() {
    const std::vector<std::pair<std::string, std::string>> rows{{"27 Mill Road, Tewkesbury", ""},
                                                                {"03/11/2026  09:42  Till 2", ""},
                                                                {"Sourdough loaf", "4.20"},
                                                                {"Almond croissant x2", "5.60"},
                                                                {"Flat white", "3.10"},
                                                                {"TOTAL", "12.90"},
                                                                {"CARD", "12.90"},
                                                                {"Thank you for visiting", ""}};
    return receiptRuns({"KESTREL LANE BAKERY", 220, 80, 16, true}, rows, 200, 410, 110);
}

// A phone's photo of a till receipt, in a thin monospaced face, turned on a desk under a lamp:
// recognition reads its shop's name and its total wherever the lamp stands and the page turns, and
// on grey paper in flat light, where paper and print lie close together in the levels, and reads
// nothing of the desk around it.
TEST_F(PagesService, RecognisesAPhotographedReceiptUnderUnevenLight) {
    const auto receipt = bakeryReceipt();
    TempFolder folder;
    PagesClient client("test.pages");
    for (const PhotoTaking& taking :
         {PhotoTaking{3.0, 0.66, true}, PhotoTaking{-2.5, 0.62, false}, PhotoTaking{1.0, 0.9, true, 0.55, 0.35}}) {
        const auto file = folder / "receipt.pdf";
        writePhotoPDF(file, receipt, taking);
        const auto reply = recognisedLines(client, file);
        ASSERT_FALSE(reply.error) << *reply.error;
        ASSERT_TRUE(reply.visionLines);
        const std::string read = linesText(*reply.visionLines);
        const auto holds = [&](const std::string& text) { return read.find(text) != std::string::npos; };
        EXPECT_TRUE(holds("KESTREL LANE BAKERY")) << "turned " << taking.turn << "°, read:\n" << read;
        EXPECT_LE(reply.visionLines->size(), receipt.size()) << "turned " << taking.turn << "°, read:\n" << read;
        EXPECT_TRUE(std::ranges::any_of(
            *reply.visionLines,
            [](const PageElement& line) { return line.text.starts_with("TOTAL") && line.text.ends_with("12.90"); }))
            << "turned " << taking.turn << "°, read:\n"
            << read;
    }
}

// A till receipt scanned on a flatbed: a narrow column of thin print on a page of bare paper, the
// scanner's noise and dust all over it. Recognition reads it as plain recognition of the same
// picture does: the shop, every line, the total's figure, and no line of the paper's noise.
TEST_F(PagesService, RecognisesAScannedReceiptOnANoisyPage) {
    const std::vector<std::pair<std::string, std::string>> rows{{"4 Station Parade, Harrogate", ""},
                                                                {"27/01/2025 17:31", ""},
                                                                {"Paracetamol 500mg 32 tabs", "1.89"},
                                                                {"Throat lozenges", "4.49"},
                                                                {"Vitamin D 1000IU", "5.99"},
                                                                {"Hand cream", "2.25"},
                                                                {"TOTAL GBP", "14.62"},
                                                                {"Cash", "20.00"},
                                                                {"Change", "5.38"}};
    const auto receipt = receiptRuns({"Meadowbrook Pharmacy", 218, 90, 16, true}, rows, 196, 416, 125);
    TempFolder folder;
    PagesClient client("test.pages");
    for (const ScanTaking& taking : {ScanTaking{0.4}, ScanTaking{-0.7, 12}, ScanTaking{0.2, 6, 1500}}) {
        const auto file = folder / "receipt.pdf";
        writeScannedPDF(file, receipt, taking);
        const auto reply = recognisedLines(client, file);
        ASSERT_FALSE(reply.error) << *reply.error;
        ASSERT_TRUE(reply.visionLines);
        const std::string read = linesText(*reply.visionLines);
        const auto said = [&] {
            return "skewed " + std::to_string(taking.skew) + "°, noise " + std::to_string(taking.noise) + ", read:\n" +
                   read;
        };
        EXPECT_NE(read.find("Meadowbrook Pharmacy"), std::string::npos) << said();
        // The noise on the thin face's strokes misleads the engine about its digits, unless the
        // picture is first made black print on white paper.
        for (const auto& [label, figure] : rows)
            EXPECT_TRUE(std::ranges::any_of(
                *reply.visionLines,
                [&](const PageElement& line) { return line.text.starts_with(label) && line.text.ends_with(figure); }))
                << label << " " << figure << " not one line; " << said();
        EXPECT_GE(reply.visionLines->size(), rows.size()) << said();
        EXPECT_LE(reply.visionLines->size(), rows.size() + 1) << said();
    }
}

// The same receipt photographed sideways either way or upside down reads as it does upright, as a
// PDF of the photo and as a camera's picture file made into a PDF: its lines' boxes are where the
// lines lie on the page as it is shown, and the picture handed over for the model is the page set
// upright, which reads as it is. A photo of bare paper reads to nothing and stays as it lies.
TEST_F(PagesService, RecognisesAPhotographedReceiptWhicheverWayItLies) {
    struct Case {
        const char* name;
        PhotoTaking taking;
        bool pictureFile = false;
        bool printed = true;
        std::optional<std::int64_t> upright{};
    };
    const Case cases[] = {
        {"upright", {1.5, 0.7, true}},
        {"a quarter turn to the left", {90, 0.7, true}, false, true, 1},
        {"upside down", {180, 0.7, false}, false, true, 2},
        {"a quarter turn to the right, a picture file", {270, 0.7, true}, true, true, 3},
        {"upside down, a picture file", {181, 0.7, true}, true, true, 2},
        {"bare paper turned sideways", {90, 0.7, true}, false, false},
    };
    const auto receipt = bakeryReceipt();
    // The middle of the TOTAL line on the paper, in points from its top-left corner.
    const auto& total = *std::ranges::find_if(receipt, [](const TextRun& run) { return run.text == "TOTAL"; });
    const double totalX = 305, totalY = total.y - 3.5;
    TempFolder folder;
    PagesClient client("test.pages");
    for (const auto& c : cases) {
        const std::vector<TextRun> runs = c.printed ? receipt : std::vector<TextRun>{};
        std::string pdf;
        if (c.pictureFile) {
            const auto jpeg = encodeJPEG(photoPixels(runs, c.taking), 90);
            ASSERT_TRUE(jpeg);
            std::ostringstream written;
            PicturePDF::write(*jpeg, std::string(64, '0'), written);
            pdf = written.str();
        } else {
            writePhotoPDF(folder / "receipt.pdf", runs, c.taking);
            pdf = readFile(folder / "receipt.pdf");
        }
        // As the page reader asks for a page it sends to the model: its lines at 200 dpi.
        const auto reply = client.read(PageRequest{0, 200, false, false, std::nullopt, true}, SharedBytes(pdf),
                                       std::chrono::seconds(120));
        ASSERT_FALSE(reply.error) << c.name << ": " << *reply.error;
        ASSERT_TRUE(reply.visionLines) << c.name;
        std::string read;
        for (const auto& line : *reply.visionLines) read += line.text + "\n";
        EXPECT_EQ(reply.upright, c.upright) << c.name << ", read:\n" << read;
        EXPECT_EQ(reply.png.has_value(), c.upright.has_value()) << c.name;
        if (reply.png && c.upright) {
            const auto shown =
                decodePNG(std::string_view(reinterpret_cast<const char*>(reply.png->data()), reply.png->size()));
            ASSERT_TRUE(shown) << c.name;
            EXPECT_EQ(shown->width, reply.pixelWidth) << c.name;
            EXPECT_EQ(shown->height, reply.pixelHeight) << c.name;
            // Read again as a picture of its own, it lies upright.
            std::ostringstream written;
            PicturePDF::write(std::string_view(reinterpret_cast<const char*>(reply.png->data()), reply.png->size()),
                              std::string(64, '0'), written);
            const auto again = client.read(PageRequest{0, 200, false, false, std::nullopt, true},
                                           SharedBytes(written.str()), std::chrono::seconds(120));
            ASSERT_FALSE(again.error) << c.name << ": " << *again.error;
            EXPECT_FALSE(again.upright) << c.name;
            std::string readAgain;
            for (const auto& line : again.visionLines.value_or(std::vector<PageElement>{}))
                readAgain += line.text + "\n";
            EXPECT_NE(readAgain.find("KESTREL LANE BAKERY"), std::string::npos)
                << c.name << ", the picture handed over read:\n"
                << readAgain;
        }
        if (!c.printed) {
            EXPECT_TRUE(
                std::ranges::none_of(*reply.visionLines, [](const PageElement& line) { return line.text.size() >= 4; }))
                << c.name << ", read:\n"
                << read;
            continue;
        }
        EXPECT_NE(read.find("KESTREL LANE BAKERY"), std::string::npos) << c.name << ", read:\n" << read;
        const auto found = std::ranges::find_if(*reply.visionLines, [](const PageElement& line) {
            return line.text.starts_with("TOTAL") && line.text.ends_with("12.90");
        });
        if (found == reply.visionLines->end()) {
            ADD_FAILURE() << c.name << ": no TOTAL line with its figure, read:\n" << read;
            continue;
        }
        const auto [x, y] = placeInPhoto(totalX, totalY, c.taking);
        const auto& box = *found->box;
        EXPECT_TRUE(box[0] - 10 <= x && x <= box[2] + 10 && box[1] - 10 <= y && y <= box[3] + 10)
            << c.name << ": the TOTAL line's middle lies at " << x << ", " << y << " of the photo, its box is "
            << box[0] << ", " << box[1] << " to " << box[2] << ", " << box[3];
    }
}

TEST(PageReaderRecognition, BlankPageGivesAnEmptyListAndTwoReadsTakeTurns) {
    OnePage blank("");
    auto req = PageRequest{0, 50, false, false, std::nullopt, true};
    std::vector<PageReply> replies(2);
    std::thread a([&] { replies[0] = PageReader::read(req, blank.bytes()); });
    std::thread b([&] { replies[1] = PageReader::read(req, blank.bytes()); });
    a.join();
    b.join();
    for (const auto& reply : replies) {
        ASSERT_TRUE(reply.visionLines);
        EXPECT_TRUE(reply.visionLines->empty());
        EXPECT_EQ(reply.recognizeSeconds, 0);
        EXPECT_TRUE(reply.lines.empty());
    }
}
