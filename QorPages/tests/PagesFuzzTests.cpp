#include "tests/support/Mutations.h"
#include "QorPages/PageReader.h"
#include "QorPages/PagesClient.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/tests/TempFolder.h"
#include "QorPages/tests/TextPDF.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qor;
using namespace qor::test;

namespace {

// Real files of the three kinds the service reads: a sample statement, a page of non-Latin
// text with ligatures and curly quotes, and a scanned page with its hidden text layer.
std::vector<std::string> seeds() {
    TempFolder folder;
    SamplePDF::write({{"# Summary", "Opening balance", "Fernwood Fuel\t$42.10", "Cedar Hardware\t$9.99"}},
                     folder / "sample.pdf", 11, true);
    writeTextPDF(folder / "text.pdf", {stackedLines({"Задание №: 42 — Δ €1 234,56", "“Quoted” ﬁle ﬂow, £9.99"})});
    SamplePDF::writeScan(SamplePDF::Lines{"Hello scanned world"}, folder / "scan.pdf", 30, SamplePDF::ScanText::hidden);
    return {readFile(folder / "sample.pdf"), readFile(folder / "text.pdf"), readFile(folder / "scan.pdf")};
}

// The cheap part of a read: open the file and read page 0's text layer at a low resolution.
const PageRequest cheapRead{0, 18, false, false, std::nullopt, false};

bool isAnswer(const PageReply& reply) {
    if (reply.error) return !reply.error->empty();
    return reply.pageCount >= 1 && reply.pixelWidth >= 1 && reply.pixelHeight >= 1;
}

} // namespace

TEST(PagesFuzz, MutatedFilesAreAnsweredByTheReader) {
    const auto files = seeds();
    std::size_t answered = 0;
    const auto ran = qor::testing::fuzzLoop(files, 3000, std::chrono::seconds(4), 0x9a6e5, [&](const std::string& pdf) {
        const auto reply = PageReader::read(cheapRead, pdf);
        answered += isAnswer(reply);
        EXPECT_TRUE(isAnswer(reply)) << reply.error.value_or("");
    });
    EXPECT_GE(ran, 16u);
    EXPECT_EQ(answered, ran);
}

TEST(PagesFuzz, MutatedFilesAreAnsweredByTheService) {
    setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    const auto files = seeds();
    PagesClient client("fuzz.pages");
    std::size_t answered = 0;
    const auto ran = qor::testing::fuzzLoop(files, 300, std::chrono::seconds(4), 0x5e7c1, [&](const std::string& pdf) {
        // A crash of the service fails the call with a connection error instead of a reply.
        const auto reply = client.read(cheapRead, SharedBytes(pdf));
        answered += isAnswer(reply);
        EXPECT_TRUE(isAnswer(reply)) << reply.error.value_or("");
    });
    EXPECT_GE(ran, 16u);
    EXPECT_EQ(answered, ran);
}
