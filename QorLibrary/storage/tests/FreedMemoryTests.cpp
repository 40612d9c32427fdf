// A document's text in this process's own memory once its library closes, as the lock closes
// it. The program starts as the application does: what it frees is overwritten from then on.

#include "base/SerialExecutor.h"
#include "storage/FreedMemory.h"
#include "testing/MemoryScan.h"
#include "testing/StorageTestSupport.h"
#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Made as the test runs, so that no whole sentence lies in the program's own file.
std::string sentence(const std::string& head, int number, const std::string& tail) {
    return head + std::to_string(number) + tail;
}

class FreedMemoryTest : public LibraryFolder {};

// Started again, it keeps its name, and the programs it starts get the environment as it was.
TEST_F(FreedMemoryTest, TheProgramKeepsItsNameAndTheEnvironmentItWasGiven) {
    // The run's own setting, which the restart had to add to and then put back.
    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.mxfast=64");
    EXPECT_EQ(std::getenv("QOR_TUNABLES_BEFORE"), nullptr);
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    EXPECT_EQ(name, std::filesystem::read_symlink("/proc/self/exe").filename().string().substr(0, 15));
}

// It writes no core file, whatever limit it was started with, and no other process reads its memory.
TEST_F(FreedMemoryTest, TheProgramWritesNoCoreFileAndCantBeDumped) {
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
#endif
}

// The prose and the text layer are read on a worker, as the library's lane reads them for a
// document's page, and handed to this thread, which lets them go as the page does at lock.
TEST_F(FreedMemoryTest, NoTextOfAnOpenedDocumentStaysInMemoryOnceTheLibraryCloses) {
    MemoryScan scan({{"the prose", complemented(sentence("Zählerstände: ", 18204, " bis 18.616 kWh"))},
                     {"the text layer", complemented(sentence("Meter readings: ", 18204, " to 18,616 kWh, read"))}});
    SerialExecutor lane(8);
    std::shared_ptr<ImportStore> store = openStore();
    std::int64_t id = 0;
    {
        const std::string prose = "# Stadtwerke Lärchenau\n\n" + sentence("Zählerstände: ", 18204, " bis 18.616 kWh") +
                                  "\n\nAbrechnungszeitraum: 12. August bis 11. September 2026 (31 Tage)\n" +
                                  std::string(600, '-') + "\n";
        const std::string layer = sentence("Meter readings: ", 18204, " to 18,616 kWh, read on the 11th") + "\n" +
                                  std::string(500, ' ') + sentence("Energy, ", 412, " kWh at $0.1485 — $61.18");
        const std::string digest = sha256Hex("Stadtwerke");
        ASSERT_TRUE(store->documents().addDocument(digest, "Stadtwerke.pdf", 4096, "adding", "test", {}));
        id = scalar(store->database(), "SELECT id FROM documents WHERE sha256 = ?1", {digest});
        store->documents().savePage(id, 0, layer, std::nullopt, std::nullopt, "text layer", std::nullopt, 0,
                                    std::nullopt);
        store->documents().setPageCount(1, id);
        store->documents().saveProse(prose, id, 0);
        store->documents().finishDocument(id);
    }
    {
        struct Read {
            std::optional<DocumentDetail> detail;
            std::vector<std::pair<std::optional<std::string>, std::string>> pages;
        };
        std::promise<Read> reading;
        lane.submit([&] {
            reading.set_value(Read{store->documents().documentDetail(id), store->documents().pageElements(id)});
        });
        const Read read = reading.get_future().get();
        ASSERT_TRUE(read.detail && read.detail->prose);
        ASSERT_EQ(read.pages.size(), 1u);
        const auto open = scan.places();
        EXPECT_TRUE(open.contains("the prose"));
        EXPECT_TRUE(open.contains("the text layer"));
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

} // namespace
} // namespace qor::test

int main(int argc, char** argv) {
    // Core files allowed as far as this user may, as a shell might start it.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
    }
    qor::FreedMemory::overwriteFromNowOn(argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
