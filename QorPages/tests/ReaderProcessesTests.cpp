#include "QorPages/Gate.h"
#include "QorPages/ReaderProcesses.h"
#include "QorPages/ServiceMemory.h"
#include "QorPages/tests/HostilePDFs.h"
#include "QorPages/tests/PdfFixtures.h"
#include "services/MessageCoding.h"

#include <gtest/gtest.h>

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
    return XPCCoding::decodeMessage<PageReply>(readers.read(XPCCoding::encode(request), request, pdf));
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
    Gate places(2);
    ReaderProcesses readers(places, readerProgram, ServiceMemory::readerLimit(2), {3s, 3s, 0ms});
    OnePage small("BT /F1 24 Tf 72 700 Td (Small page) Tj ET");
    const SharedBytes good(small.bytes());
    // Both readers started, so that neither read below pays for a start within its budget.
    auto first = readLater(readers, drawn, good);
    auto second = readLater(readers, drawn, good);
    ASSERT_FALSE(waited(first).error);
    ASSERT_FALSE(waited(second).error);
    const auto before = readers.running();
    ASSERT_EQ(before.size(), 2u);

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
    auto again = readLater(readers, drawn, good);
    EXPECT_EQ(read(readers, drawn, good).textLayer.value_or(""), "Small page");
    EXPECT_EQ(waited(again).textLayer.value_or(""), "Small page");
    EXPECT_EQ(readers.running().size(), 2u);
}

// Memory that runs out inside a read, whichever library asked for it, is that read's failure: a
// reader held to 256 MiB is asked for a 7727 × 10000 picture to crop (221 MiB, and the crop on top),
// while the other reader's reads go on. The same reader then reads the next page.
TEST(ReaderProcesses, MemoryRunningOutInAReadIsThatReadsFailureAlone) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory counts as data, so no data limit can hold under it";
#endif
    Gate places(2);
    ReaderProcesses readers(places, readerProgram, std::size_t(256) << 20, {60s, 110s});
    OnePage small("BT /F1 24 Tf 72 700 Td (Small page) Tj ET");
    const SharedBytes good(small.bytes());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto large = readLater(readers, PageRequest{0, 1200, true, false, Box{0, 0, 1000, 1000}, false}, good);
        const auto other = read(readers, drawn, good);
        EXPECT_FALSE(other.error) << *other.error;
        EXPECT_EQ(other.textLayer.value_or(""), "Small page");
        EXPECT_EQ(waited(large).error.value_or(""), "not enough memory to read page 0");
    }
    EXPECT_EQ(read(readers, drawn, good).textLayer.value_or(""), "Small page");
}
// A reader that ends in the middle of a read, as when the system ends it, fails that read with the
// reason, and the next read starts a fresh reader.
TEST(ReaderProcesses, AReaderThatEndsInAReadFailsThatReadAndTheNextGetsAFreshOne) {
    Gate places(1);
    ReaderProcesses readers(places, readerProgram, ServiceMemory::readerLimit(1), {60s, 110s});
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
