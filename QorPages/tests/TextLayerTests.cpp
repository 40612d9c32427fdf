#include "PageReader.h"
#include "TempFolder.h"
#include "TextPDF.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

PageRequest textRequest(std::int64_t page)
{
    return PageRequest{page, 72, false, false, std::nullopt, false};
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += (out.empty() ? "" : "\n") + line;
    return out;
}

} // namespace

TEST(TextLayer, NonAsciiTextReadsBackExactly)
{
    const std::vector<std::vector<std::string>> pages{
        {"Café crème brûlée, naïve façade à Zürich", "“Quoted” and ‘single’ quotes: the ﬁle’s ﬂow",
         "Задание №: L", "Δ of the rate: €1 234,56 or £99.99"},
        {"Ελληνικά και Русский текст", "Prix : 12,50 € — Total : £7.20", "ﬁnancial ﬂows – “R Data Import/Export”"},
    };
    TempFolder folder;
    writeTextPDF(folder / "text.pdf", {stackedLines(pages[0]), stackedLines(pages[1])});
    const auto pdf = readFile(folder / "text.pdf");
    // The same page reads the same every time.
    for (int round = 0; round < 3; ++round)
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto reply = PageReader::read(textRequest(std::int64_t(p)), pdf);
            ASSERT_FALSE(reply.error) << *reply.error;
            EXPECT_EQ(reply.textLayer.value_or(""), joined(pages[p])) << "page " << p;
        }
}
