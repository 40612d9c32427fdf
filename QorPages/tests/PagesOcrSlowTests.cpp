#include "QorPages/BenchPDFs.h"
#include "QorPages/PageReader.h"
#include "QorPages/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace qor;
using namespace qor::test;

namespace {

std::string words(const std::string& text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

} // namespace

// A whole scanned statement page recognised at its own 200 dpi: at least 36 of its 39
// transaction lines read exactly (blanks aside), and every line box lies within 1 % of
// the page of the known one. The scan's noise is random, so a line or two may vary from
// run to run.
TEST(PagesOcr, ScannedBenchmarkPageReadsBackItsLinesAndBoxes) {
    TempFolder folder;
    BenchPDFs::write(1, BenchPDFs::Kind::scan, folder / "scan.pdf");
    const PageRequest request{0, BenchPDFs::scanDPI, false, false, std::nullopt, true};
    // The scan carries an invisible text layer; recognition reads only the picture.
    const auto reply = PageReader::read(request, readFile(folder / "scan.pdf"));
    ASSERT_FALSE(reply.error);
    ASSERT_TRUE(reply.visionLines);
    const auto expected = BenchPDFs::lines(0);
    ASSERT_EQ(reply.visionLines->size(), expected.size());
    int exact = 0;
    std::string misread;
    for (std::size_t i = 1; i < expected.size(); ++i) {
        const auto& found = (*reply.visionLines)[i];
        if (words(found.text) == words(expected[i]))
            ++exact;
        else
            misread += "\n  read \"" + found.text + "\" for \"" + expected[i] + "\"";
        const auto known = BenchPDFs::lineBox(std::int64_t(i));
        ASSERT_TRUE(found.box);
        EXPECT_NEAR(double((*found.box)[0]), double(known[0]), 10) << found.text;
        EXPECT_NEAR(double((*found.box)[1]), double(known[1]), 10) << found.text;
        EXPECT_NEAR(double((*found.box)[3]), double(known[3]), 10) << found.text;
        EXPECT_NEAR(double((*found.box)[2]), double(known[2]), 10) << found.text;
    }
    EXPECT_GE(exact, 36) << misread;
}
