// What the library leaves of a document in this process's memory once it closes, and what the
// process keeps from others. Nothing overwrites freed memory for the whole process: the database
// wipes what it frees, the values it reads are wiped as they go, and the holders of what it gave
// out wipe their own, as this test does.

#include "base/SerialExecutor.h"
#include "base/WorkerPool.h"
#include "testing/MemoryScan.h"
#include "testing/StorageTestSupport.h"
#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/LibraryRowStore.h"

#include <platform/PrivateMemory.h>
#include <platform/ProcessHeap.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Made as the test runs, so that no whole sentence lies in the program's own file, and written into
// a buffer that already has room, so that no growing copy of it is freed unwiped.
void append(std::string& text, const std::string& head, int number, const std::string& tail) {
    text.append(head).append(std::to_string(number)).append(tail);
}

void wipe(std::string& text) { explicit_bzero(text.data(), text.size()); }

Bytes needle(const std::string& head, int number, const std::string& tail) {
    std::string text;
    text.reserve(256);
    append(text, head, number, tail);
    Bytes complement = complemented(text);
    wipe(text);
    return complement;
}

class PrivateMemoryTest : public LibraryFolder {};

// It writes no core file, whatever limit it was started with, and no other process reads its memory.
TEST_F(PrivateMemoryTest, TheProgramWritesNoCoreFileAndCantBeDumped) {
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
#endif
}

// The prose and the text layer are stored, then read on a worker, as the library's lane reads them
// for a document's page, and handed to this thread, which wipes them and lets them go. Once the
// library closes, neither its page cache nor the rows it read hold them.
TEST_F(PrivateMemoryTest, NothingOfADocumentStaysInTheLibrarysMemoryOnceItCloses) {
    MemoryScan scan({{"the prose", needle("Zählerstände: ", 18204, " bis 18.616 kWh")},
                     {"the text layer", needle("Meter readings: ", 18204, " to 18,616 kWh, read")}});
    SerialExecutor lane(8);
    std::shared_ptr<ImportStore> store = openStore();
    std::int64_t id = 0;
    {
        std::string prose, layer;
        prose.reserve(1024);
        layer.reserve(1024);
        prose.append("# Stadtwerke Lärchenau\n\n");
        append(prose, "Zählerstände: ", 18204, " bis 18.616 kWh");
        prose.append("\n\nAbrechnungszeitraum: 12. August bis 11. September 2026 (31 Tage)\n")
            .append(600, '-')
            .append("\n");
        append(layer, "Meter readings: ", 18204, " to 18,616 kWh, read on the 11th");
        layer.append("\n").append(500, ' ');
        append(layer, "Energy, ", 412, " kWh at $0.1485 — $61.18");
        const std::string digest = sha256Hex("Stadtwerke");
        ASSERT_TRUE(store->documents().addDocument(digest, "Stadtwerke.pdf", 4096, "adding", "test", {}));
        id = scalar(store->database(), "SELECT id FROM documents WHERE sha256 = ?1", {digest});
        store->documents().savePage(id, 0, layer, std::nullopt, std::nullopt, "text layer", std::nullopt, 0,
                                    std::nullopt);
        store->documents().setPageCount(1, id);
        store->documents().saveProse(prose, id, 0);
        store->documents().finishDocument(id);
        wipe(prose);
        wipe(layer);
    }
    {
        struct Read {
            std::optional<DocumentDetail> detail;
            std::vector<std::pair<std::optional<std::string>, std::string>> pages;
        };
        std::promise<Read> reading;
        lane.submit([&] {
            reading.set_value(Read{store->rows().documentDetail(id), store->documents().pageElements(id)});
        });
        Read read = reading.get_future().get();
        ASSERT_TRUE(read.detail && read.detail->prose);
        ASSERT_EQ(read.pages.size(), 1u);
        const auto open = scan.places();
        EXPECT_TRUE(open.contains("the prose"));
        EXPECT_TRUE(open.contains("the text layer"));
        wipe(*read.detail->prose);
        for (auto& [elements, text] : read.pages) {
            if (elements) wipe(*elements);
            wipe(text);
        }
    }
    std::promise<void> closing;
    lane.submit([&] {
        store->close();
        closing.set_value();
    });
    closing.get_future().get();
    for (const auto& [text, places] : scan.places())
        for (const std::string& place : places) ADD_FAILURE() << text << " left in " << place;
}

// Small blocks freed on this thread and on another are merged at once: none waits in a fast list
// for a later large request to gather it.
TEST_F(PrivateMemoryTest, FreedSmallBlocksWaitInNoFastList) {
    const auto allocateAndFree = [] {
        std::vector<void*> blocks(20000);
        for (void*& block : blocks) block = std::malloc(40);
        for (void* block : blocks) std::free(block);
    };
    allocateAndFree();
    std::async(std::launch::async, allocateAndFree).get();
    EXPECT_EQ(mallinfo2().fsmblks, 0u);
}

// Lays the needle's plain bytes over a buffer of the frame, as parsing a statement would.
[[gnu::noinline]] void spreadOnStack(const Bytes& complement) {
    unsigned char buffer[4096];
    for (std::size_t at = 0; at + complement.size() <= sizeof buffer; at += complement.size())
        for (std::size_t i = 0; i < complement.size(); ++i) buffer[at + i] = static_cast<unsigned char>(~complement[i]);
    asm volatile("" : : "r"(buffer) : "memory");
}

// What a job wrote on its worker's stack is gone once the pool is idle: the frames it left would
// otherwise keep a locked library's text until a later job reached as deep.
TEST(WorkerStack, AJobLeavesNothingOnItsWorkersStack) {
    std::string marker = "QW" + std::to_string(::getpid()) + "x" +
                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const Bytes complement = complemented(marker);
    explicit_bzero(marker.data(), marker.size());
    MemoryScan scan({{"the job's text", complement}});
    WorkerPool pool(2, 10);
    for (int i = 0; i < 4; ++i) pool.submit([&complement] { spreadOnStack(complement); });
    pool.waitUntilIdle();
    const auto left = scan.places();
    EXPECT_TRUE(left.empty()) << left.begin()->second.size() << " copies, the first " << left.begin()->second.front();
}

} // namespace
} // namespace qor::test

int main(int argc, char** argv) {
    // Core files allowed as far as this user may, as a shell might start it.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
    }
    qor::PrivateMemory::keepFromOthers();
    qor::ProcessHeap::mergeFreedBlocksAtOnce();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
