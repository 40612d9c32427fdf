#include "QorPages/Gate.h"
#include "QorPages/ReaderProcesses.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/ServiceMemory.h"
#include "QorPages/tests/HostilePDFs.h"
#include "QorPages/tests/PdfFixtures.h"
#include "QorPages/tests/TempFolder.h"
#include "services/MessageCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <future>
#include <string>

using namespace qor;
using namespace qor::test;
using namespace std::chrono_literals;

namespace {

const ServiceLaunch readerProgram{std::filesystem::path(QOR_SERVICE_PROGRAMS) / "quorrel-pages", {}, {}};

PageReply read(ReaderProcesses& readers, const PageRequest& request, const SharedBytes& pdf) {
    return MessageCoding::decodeMessage<PageReply>(readers.read(MessageCoding::encode(request), request, pdf));
}

std::future<PageReply> readLater(ReaderProcesses& readers, const PageRequest& request, const SharedBytes& pdf) {
    return std::async(std::launch::async, [&readers, request, pdf] { return read(readers, request, pdf); });
}

// Waits for a reply with a deadline that holds on a loaded machine, and says so when it passes.
PageReply waited(std::future<PageReply>& reply, std::chrono::seconds most = 90s) {
    if (reply.wait_for(most) != std::future_status::ready) {
        ADD_FAILURE() << "no reply within " << most.count() << " s";
        PageReply none;
        none.error = "no reply";
        return none;
    }
    return reply.get();
}

// The processor time a process has had, in clock ticks.
long busyTicks(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return user + system;
}

const PageRequest drawn{0, 72, true, false, std::nullopt, false};

constexpr std::size_t MiB = std::size_t(1) << 20;

// That many small readers of `limit` each, and a large reader of `large`.
ServiceMemory::ReaderShares shares(int small, std::size_t limit = 1024 * MiB, std::size_t large = 1024 * MiB) {
    return {small, limit, large};
}

// Reads the page twice at once until two readers run, as a read that finds the other reader busy
// starts the next: on a loaded machine the first of a pair may be answered before the second
// begins, and both then go to one reader. Every read must give the page; the readers running at the
// end are counted.
std::size_t readTwiceAtOnceUntilTwoRun(ReaderProcesses& readers, const SharedBytes& pdf, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (readers.running().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        auto first = readLater(readers, drawn, pdf);
        auto second = readLater(readers, drawn, pdf);
        EXPECT_EQ(waited(first).textLayer.value_or(""), text);
        EXPECT_EQ(waited(second).textLayer.value_or(""), text);
    }
    return readers.running().size();
}

// The bytes in a sealed memory file, as the service receives them, known again by the file.
SharedBytes sealed(const std::string& bytes) {
    const SharedBytes plain(bytes);
    return SharedBytes::fromSealedFile(plain.sealedFile().value()).value();
}

// A page within every bound that still takes many seconds to draw: a 16384 × 16384 image, the most
// pixels an image may have, drawn 16 times.
SharedBytes slowPage() {
    std::string content;
    for (int i = 0; i < 16; ++i) content += "q 200 0 0 200 0 0 cm /Im0 Do Q\n";
    content += "BT /F1 24 Tf 20 100 Td (Slow) Tj ET";
    return SharedBytes(hostileFile(
        {{6, streamObject("/Type /XObject /Subtype /Image /Width 16384 /Height 16384 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8 /Filter /FlateDecode",
                          deflatedRepeats("", std::string(16384, '\x80'), 16384))}},
        "", content));
}

} // namespace

// A read that gives no answer within its budget ends its reader and is answered with the page and
// the budget; the other reader's reads, in flight meanwhile, are answered as usual, and the next
// read starts a fresh reader.
TEST(ReaderProcesses, AReadPastItsBudgetEndsItsReaderAloneAndTheNextReadGetsAFreshOne) {
    ReaderProcesses readers(shares(2), readerProgram, {3s, 3s, 0ms});
    OnePage small("BT /F1 24 Tf 72 700 Td (Small page) Tj ET");
    const SharedBytes good(small.bytes());
    // Both readers started, so that neither read below pays for a start within its budget.
    ASSERT_EQ(readTwiceAtOnceUntilTwoRun(readers, good, "Small page"), 2u);
    const auto before = readers.running();

    const auto started = std::chrono::steady_clock::now();
    auto slow = readLater(readers, drawn, slowPage());
    for (int i = 0; i < 3; ++i) {
        const auto reply = read(readers, drawn, good);
        EXPECT_FALSE(reply.error) << *reply.error;
        EXPECT_EQ(reply.textLayer.value_or(""), "Small page");
    }
    const auto stopped = waited(slow);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(stopped.error.value_or(""), "page 1 took longer than 3 seconds");
    EXPECT_GE(took.count(), 3.0);
    EXPECT_LT(took.count(), 30.0) << "the reader was not ended at its budget";
    const auto after = readers.running();
    ASSERT_EQ(after.size(), 1u) << "only the slow read's reader was ended";
    EXPECT_TRUE(after[0] == before[0] || after[0] == before[1]);

    EXPECT_EQ(read(readers, drawn, good).textLayer.value_or(""), "Small page");
    EXPECT_EQ(readTwiceAtOnceUntilTwoRun(readers, good, "Small page"), 2u) << "no fresh reader was started";
}

// Memory that runs out inside a read, whichever library asked for it, is that read's failure when
// the large reader can't hold it either: readers held to 256 MiB are asked for a 7727 × 10000
// picture to crop (221 MiB, and the crop on top), which goes to the large reader at once, and for
// the page tree of 100,000 pages, which a small reader tries first; the small readers' reads go
// on meanwhile. The readers then read the next pages.
TEST(ReaderProcesses, AReadTooLargeForTheLargeReaderIsRefusedWithItsReasonAlone) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory counts as data, so no data limit can hold under it";
#endif
    ReaderProcesses readers(shares(2, 256 * MiB, 256 * MiB), readerProgram, {60s, 110s});
    OnePage small("BT /F1 24 Tf 72 700 Td (Small page) Tj ET");
    const SharedBytes good(small.bytes());
    const SharedBytes many = sealed(manyPages(100'000));
    const PageRequest sizes{0, 72, false, false, std::nullopt, false, PageView{PageView::sizes, 10, 0, 0}};
    const std::vector<std::pair<PageRequest, SharedBytes>> cases{
        {PageRequest{0, 1200, true, false, Box{0, 0, 1000, 1000}, false}, good}, {sizes, many}};
    for (const auto& [request, pdf] : cases) {
        SCOPED_TRACE(request.view ? "page tree" : "picture");
        auto large = readLater(readers, request, pdf);
        const auto other = read(readers, drawn, good);
        EXPECT_FALSE(other.error) << *other.error;
        EXPECT_EQ(other.textLayer.value_or(""), "Small page");
        const auto refused = waited(large);
        EXPECT_EQ(refused.error.value_or(""), "not enough memory to read page 0");
        EXPECT_EQ(refused.errorCode, ErrorCode::outOfMemory);
    }
    const auto after = read(readers, drawn, good);
    EXPECT_FALSE(after.error) << *after.error;
    EXPECT_EQ(after.textLayer.value_or(""), "Small page");
}

// A read that needs more than a small reader may hold is read again by the large reader: the page
// tree of 100,000 pages, which a reader of 256 MiB can't open. Its file's next reads go to the large
// reader at once, which keeps it open, and the small readers read other files meanwhile.
TEST(ReaderProcesses, AReadTooLargeForASmallReaderIsReadByTheLargeOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory counts as data, so no data limit can hold under it";
#endif
    ReaderProcesses readers(shares(2, 256 * MiB), readerProgram, {60s, 110s});
    OnePage small("BT /F1 24 Tf 72 700 Td (Small page) Tj ET");
    const SharedBytes good(small.bytes());
    const SharedBytes many = sealed(manyPages(100'000));
    const auto view = [](std::int64_t page, const char* kind) {
        return PageRequest{page, 72, false, false, std::nullopt, false, PageView{kind, 1, 0, 0}};
    };
    auto opened = readLater(readers, view(0, PageView::sizes), many);
    EXPECT_EQ(read(readers, drawn, good).textLayer.value_or(""), "Small page");
    const auto first = waited(opened);
    ASSERT_FALSE(first.error) << *first.error;
    EXPECT_EQ(first.pageCount, 100'000);
    ASSERT_TRUE(readers.runningLarge()) << "the large reader did not read the file";
    const pid_t large = *readers.runningLarge();
    const auto smallReaders = readers.running();

    const auto last = read(readers, view(99'999, PageView::text), many);
    ASSERT_FALSE(last.error) << *last.error;
    ASSERT_TRUE(last.texts && last.texts->size() == 1);
    EXPECT_EQ(last.texts->front().text, "Page");
    EXPECT_EQ(readers.runningLarge(), large);
    EXPECT_EQ(readers.running(), smallReaders) << "a small reader ran out of memory on the file again";
    EXPECT_EQ(read(readers, drawn, good).textLayer.value_or(""), "Small page");
}

// The reads of pages as they come, a scan of a whole letter page recognised at 300 dpi with its
// line boxes among them, fit a small reader: here every reader, the large one too, holds 256 MiB.
TEST(ReaderProcesses, ARecognisedLetterPageAt300DpiFitsASmallReader) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory counts as data, so no data limit can hold under it";
#endif
    ReaderProcesses readers(shares(1, 256 * MiB, 256 * MiB), readerProgram, {60s, 110s});
    TempFolder folder;
    const SamplePDF::Lines lines{"Invoice number 4711", "Total due 128.40", "Paid by transfer"};
    SamplePDF::writeScan(lines, folder / "scan.pdf", 300, SamplePDF::ScanText::none);
    const SharedBytes scan(readFile(folder / "scan.pdf"));
    const auto reply = read(readers, PageRequest{0, 300, true, true, std::nullopt, true}, scan);
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_EQ(reply.lines, (std::vector<std::string>{lines.begin(), lines.end()}));
    EXPECT_EQ(reply.pixelWidth, 2550);
}

// However many cores, the readers' limits add up to no more than the service's, with a small
// reader a core and one more, and the large reader keeps half of it.
TEST(ReaderProcesses, TheReadersShareTheServicesMemory) {
    const std::size_t bound = std::max(ServiceMemory::defaultLimit(), 2048 * MiB);
    for (int cores : {1, 2, 4, 8, 15}) {
        SCOPED_TRACE(cores);
        const auto split = ServiceMemory::readerShares(cores);
        EXPECT_GE(split.small, 1);
        EXPECT_LE(split.small, std::min(cores + 1, 8));
        EXPECT_GE(split.smallLimit, 256 * MiB);
        EXPECT_GE(split.largeLimit, ServiceMemory::defaultLimit() / 2);
        EXPECT_LE(std::size_t(split.small) * split.smallLimit + split.largeLimit, bound);
    }
}

// A reader that ends in the middle of a read, as when the system ends it, fails that read with the
// reason, and the next read starts a fresh reader.
TEST(ReaderProcesses, AReaderThatEndsInAReadFailsThatReadAndTheNextGetsAFreshOne) {
    ReaderProcesses readers(shares(1), readerProgram, {60s, 110s});
    OnePage small("BT /F1 24 Tf 72 700 Td (Small page) Tj ET");
    const SharedBytes good(small.bytes());
    ASSERT_FALSE(read(readers, drawn, good).error);
    const auto reader = readers.running();
    ASSERT_EQ(reader.size(), 1u);
    const long idle = busyTicks(reader[0]);
    auto slow = readLater(readers, drawn, slowPage());
    // Ended once it is drawing the page.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (busyTicks(reader[0]) < idle + 10 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(busyTicks(reader[0]), idle + 10) << "the reader did not start on the page in 30 s";
    ::kill(reader[0], SIGKILL);
    EXPECT_EQ(waited(slow).error.value_or(""), "reading page 1 ended the page reader");
    EXPECT_EQ(read(readers, drawn, good).textLayer.value_or(""), "Small page");
    EXPECT_NE(readers.running(), reader);
}

// A reader that runs out of memory while qpdf reads a page tree says so, whatever qpdf made of it
// (it reads an object it has no memory for as null), and never that the file has no pages; the
// large reader then reads the tree again and answers with the tree's own reason. Here the small
// reader holds 128 MiB, too little for the trees of 100,000 levels and of 2,000,000 entries, and the
// large one holds that too or 1 GiB.
TEST(ReaderProcesses, AReaderOutOfMemoryOnAPageTreeSaysSoAndTheLargeReaderGivesTheTreesReason) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory counts as data, so no data limit can hold under it";
#endif
    PageRequest sizes = drawn;
    sizes.wantsImage = false;
    sizes.view = PageView{PageView::sizes, PageView::mostSizes, 0, 0};
    const auto trees = hostilePageTrees();
    for (const std::size_t large : {128 * MiB, 1024 * MiB}) {
        SCOPED_TRACE(std::to_string(large / MiB) + " MiB for the large reader");
        ReaderProcesses readers(shares(1, 128 * MiB, large), readerProgram, {60s, 110s});
        for (const auto& tree : trees) {
            SCOPED_TRACE(tree.what);
            for (const auto& request : {sizes, drawn}) {
                const auto reply = read(readers, request, SharedBytes(tree.bytes));
                const std::string answer = reply.error.value_or(reply.textLayer.value_or(""));
                const std::string expected = tree.refusal.value_or(request.view ? "" : "Hostile");
                if (large > 128 * MiB || answer != "not enough memory to read page 0")
                    EXPECT_EQ(answer, expected);
                else
                    EXPECT_EQ(reply.errorCode, ErrorCode::outOfMemory);
            }
        }
    }
}
