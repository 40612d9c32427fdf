/*
 * Writes PDF files into a temporary folder, reads them back through PageReader and compares the
 * text layer as one string. For turned pages the reading of the upright page is the reference, and
 * the boxes of single words are also held against those pdftotext reports. The turned pages are
 * made in two ways, by /Rotate and by a matrix put around the content, and both must give the same
 * text. The qpdf and pdftotext programs have to be on the path. One test stands apart and sets the
 * character classes beside ICU.
 */
#include "QorPages/PageReader.h"
#include "QorPages/tests/TempFolder.h"
#include "QorPages/TextLayer.h"
#include "QorPages/tests/TextPDF.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <unicode/uchar.h>

#include <cstdlib>
#include <memory>
#include <regex>

using namespace qor;
using namespace qor::test;

namespace {

PageRequest textRequest(std::int64_t page) { return PageRequest{page, 72, false, false, std::nullopt, false}; }

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

// A statement page as banks print them: headings, two columns of prose and two tables.
std::vector<TextRun> statementPage() {
    std::vector<TextRun> runs{
        {"Account statement", 72, 72, 18, true},       {"Fernwood Savings Bank, March 2024", 72, 96, 10},
        {"Your balance rose this month", 72, 124, 10}, {"after the salary of March.", 72, 138, 10},
        {"Questions about a payment?", 330, 124, 10},  {"Call us on weekdays.", 330, 138, 10},
        {"Transactions", 72, 180, 12, true},
    };
    const std::vector<std::array<std::string, 3>> rows{{"01/03", "RECURRING STREAMWAVE MEDIA", "12.99"},
                                                       {"03/03", "POS PURCHASE GREENLEAF MARKET", "84.20"},
                                                       {"09/03", "DIRECT DEPOSIT TARNWICK PAYROLL", "2,310.00"},
                                                       {"17/03", "ATM WITHDRAWAL MAIN ST BRANCH", "200.00"}};
    // Both tables are placed from this running y. The four rows stand at 200, 215, 230 and 245,
    // which leaves y at 260; the bold header goes to 280 and the first country to 295.
    double y = 200;
    for (const auto& [date, description, amount] : rows) {
        runs.push_back({date, 72, y, 10});
        runs.push_back({description, 130, y, 10});
        runs.push_back({amount, 470, y, 10});
        y += 15;
    }
    runs.push_back({"Country", 72, y + 20, 10, true});
    runs.push_back({"Rate", 200, y + 20, 10, true});
    y += 35;
    for (const auto& [country, rate] : std::vector<std::pair<std::string, std::string>>{
             {"Austria", "20%"}, {"Belgium", "21%"}, {"Denmark", "25%"}, {"Finland", "24%"}}) {
        runs.push_back({country, 72, y, 10});
        runs.push_back({rate, 200, y, 10});
        y += 15;
    }
    return runs;
}

// Where pdftotext puts a word on the page as shown: left, top, right, bottom in points from the top-left.
std::array<double, 4> pdftotextBox(const std::filesystem::path& pdf, const std::string& word) {
    const auto html = commandOutput("pdftotext -q -bbox " + pdf.string() + " -");
    // The word goes into the pattern as it stands, so it has to be plain letters that pdftotext
    // prints as one whole word. The first match is taken.
    const std::regex pattern("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" +
                             word + "</word>");
    std::smatch found;
    if (!std::regex_search(html, found, pattern)) return {};
    return {std::stod(found[1]), std::stod(found[2]), std::stod(found[3]), std::stod(found[4])};
}

// The bounds of a word's character boxes, taken from page space to the page as shown.
std::array<double, 4> shownBox(const PdfPage& page, const AttributedText& text, const std::u32string& word) {
    const auto at = text.text.find(word);
    if (at == std::u32string::npos) return {};
    // Inside out to begin with, so the first box found sets all four sides. Characters without a
    // box are passed over.
    PdfRect bounds{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = at; i < at + word.size(); ++i)
        if (const auto& box = text.boxes[i])
            bounds = {std::min(bounds.x0, box->x0), std::min(bounds.y0, box->y0), std::max(bounds.x1, box->x1),
                      std::max(bounds.y1, box->y1)};
    const auto shown = bounds.transformed(drawingTransform(mediaBox(page), PageReader::rotation(page)));
    // The transformed box counts y from the bottom, pdftotext from the top. On a page 792 high, a
    // box from 690 to 700 becomes 92 to 102, which is why y1 gives the top and y0 the bottom.
    const double height = PageReader::shownSize(page).height;
    return {shown.x0, height - shown.y1, shown.x1, height - shown.y0};
}

// A copy of the one-page file whose page draws its content turned a number of quarter turns
// counterclockwise, on a sheet turned to fit, with no /Rotate.
void drawTurned(const std::filesystem::path& from, const std::filesystem::path& to, int quarters) {
    QPDF pdf;
    pdf.processFile(from.c_str());
    auto page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    auto box = page.getAttribute("/MediaBox", false);
    // Items 2 and 3 are the right and top edges. They stand for width and height because the box
    // starts at 0 0, as cairo writes it.
    const std::string w = box.getArrayItem(2).unparse(), h = box.getArrayItem(3).unparse();
    // One quarter turn sends (x, y) to (h - y, x). On a page of 612 by 792, the corner (0, 0)
    // lands on (792, 0) and (612, 792) on (0, 612), which fits a sheet of 792 by 612. The added h
    // or w brings the turned content back to positive coordinates.
    const std::string matrix = quarters == 1   ? "0 1 -1 0 " + h + " 0"
                               : quarters == 2 ? "-1 0 0 -1 " + w + " " + h
                                               : "0 -1 1 0 0 " + w;
    const std::string sheet = quarters == 2 ? "[0 0 " + w + " " + h + "]" : "[0 0 " + h + " " + w + "]";
    page.getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::parse(sheet));
    // The flag true puts a stream before the page's content and false after it, so the matrix
    // covers the whole page and Q restores the state at the end.
    page.addPageContents(pdf.newStream("q " + matrix + " cm\n"), true);
    page.addPageContents(pdf.newStream("\nQ\n"), false);
    QPDFWriter(pdf, to.c_str()).write();
}

} // namespace

TEST(TextLayer, TurnedPagesReadAsUprightOnesWithBoxesOnTheirWords) {
    TempFolder folder;
    writeTextPDF(folder / "upright.pdf", {statementPage()});
    std::string upright;
    // 0 has to come first: it fills upright, which the later angles and the drawn pages are
    // compared with.
    for (int rotate : {0, 90, 180, 270}) {
        const auto path = folder / ("turned-" + std::to_string(rotate) + ".pdf");
        ASSERT_EQ(std::system(("qpdf " + (folder / "upright.pdf").string() + " --rotate=+" + std::to_string(rotate) +
                               " " + path.string())
                                  .c_str()),
                  0);
        const auto reply = PageReader::read(textRequest(0), readFile(path));
        ASSERT_TRUE(reply.textLayer) << rotate;
        if (rotate == 0) upright = *reply.textLayer;
        EXPECT_EQ(*reply.textLayer, upright) << rotate;

        // Equal text says nothing about where the characters are, so the boxes are compared apart,
        // to within a point on each side.
        const auto document = PdfDocument::load(path);
        const auto page = *document->page(0);
        const auto text = attributedText(page);
        for (const auto& word : {"Transactions", "PAYROLL", "Denmark"}) {
            const auto expected = pdftotextBox(path, word);
            const auto found = shownBox(page, text, fromUtf8(word));
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(found[std::size_t(k)], expected[std::size_t(k)], 1.0) << word << " turned " << rotate;
        }
    }
    // Text drawn turned on an unturned page reads the same: poppler's order of its blocks as shown
    // put the heading after the lines.
    for (int quarters : {1, 2, 3}) {
        const auto path = folder / ("drawn-" + std::to_string(quarters) + ".pdf");
        drawTurned(folder / "upright.pdf", path, quarters);
        const auto reply = PageReader::read(textRequest(0), readFile(path));
        ASSERT_TRUE(reply.textLayer) << quarters;
        EXPECT_EQ(*reply.textLayer, upright) << "drawn turned " << quarters;
    }
    // The comparisons above are only between readings. These lines make sure that the upright one
    // is right itself: otherwise the same mistake at every angle would pass.
    for (const auto& line : {"### Account statement", "#### Transactions", "01/03\tRECURRING STREAMWAVE MEDIA\t12.99",
                             "09/03\tDIRECT DEPOSIT TARNWICK PAYROLL\t2,310.00", "Denmark\t25%"})
        EXPECT_NE(upright.find(line), std::string::npos) << line << " in\n" << upright;
}

TEST(TextLayer, NonAsciiTextReadsBackExactly) {
    // The drawn strings are also the expected ones, so nothing may be normalized on the way: the
    // single character ﬁ must come back as itself and not as f and i.
    const std::vector<std::vector<std::string>> pages{
        {"Café crème brûlée, naïve façade à Zürich", "“Quoted” and ‘single’ quotes: the ﬁle’s ﬂow", "Задание №: L",
         "Δ of the rate: €1 234,56 or £99.99"},
        {"Ελληνικά και Русский текст", "Prix : 12,50 € — Total : £7.20", "ﬁnancial ﬂows – “R Data Import/Export”"},
    };
    TempFolder folder;
    writeTextPDF(folder / "text.pdf", {stackedLines(pages[0]), stackedLines(pages[1])});
    const auto pdf = readFile(folder / "text.pdf");
    // The same page reads the same every time.
    for (int round = 0; round < 3; ++round)
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto reply = PageReader::read(textRequest(std::int64_t(p)), pdf);
            // The message is evaluated just when the assertion fails, so error holds a value
            // whenever it is read.
            ASSERT_FALSE(reply.error) << *reply.error;
            EXPECT_EQ(reply.textLayer.value_or(""), joined(pages[p])) << "page " << p;
        }
}

// The character classes answer ASCII themselves: they must answer as ICU does, for every ASCII
// character and past it.
TEST(TextLayer, CharacterClassesAreUnicodes) {
    std::vector<char32_t> characters;
    for (char32_t ch = 0; ch < 0x80; ++ch) characters.push_back(ch);
    // Number characters are wider than digits: ½ (0xBD) and the Roman numeral at 0x2167 have a
    // numeric type too, and the latter is alphabetic as well. 0x85, 0xA0, 0x2028 and 0x3000 are
    // whitespace beyond ASCII.
    for (char32_t ch : {0x80, 0x85, 0xA0, 0xAA, 0xB2, 0xBD, 0xDF, 0xE9, 0x0663, 0x2028, 0x3000, 0x2167, 0xFFFD})
        characters.push_back(ch);
    for (const char32_t ch : characters) {
        SCOPED_TRACE(int(ch));
        EXPECT_EQ(isLetter(ch), bool(u_hasBinaryProperty(UChar32(ch), UCHAR_ALPHABETIC)));
        EXPECT_EQ(isNumberChar(ch), u_getIntPropertyValue(UChar32(ch), UCHAR_NUMERIC_TYPE) != U_NT_NONE);
        EXPECT_EQ(isWhiteSpace(ch), bool(u_hasBinaryProperty(UChar32(ch), UCHAR_WHITE_SPACE)));
        EXPECT_EQ(isLowercase(ch), bool(u_hasBinaryProperty(UChar32(ch), UCHAR_LOWERCASE)));
    }
}

// Invoices of languages that write the currency after the figure: each total's figure stays on
// its label's line, whatever line follows it.
TEST(TextLayer, AFigureWithItsCurrencyAfterItKeepsItsLabelsLine) {
    // An empty figure means a label alone on its line. Every list closes with a total and then
    // such a line, with digits of its own that must not draw the figure away.
    const std::vector<std::vector<std::pair<std::string, std::string>>> invoices{
        {{"FAKTURA 10388", ""},
         {"Byte av blandare kök", "3 450,00"},
         {"Arbete 5 tim", "4 250,00"},
         {"Summa exkl. moms", "11 500,00"},
         {"Moms 25 %", "2 875,00"},
         {"Att betala", "14 375,00 kr"},
         {"Bankgiro 5312-4409", ""}},
        {{"FAKTURA - DAŇOVÝ DOKLAD č. 2026-0417", ""},
         {"Grafický návrh katalogu", "6 400,00 Kč"},
         {"Základ daně", "10 290,00 Kč"},
         {"DPH 21 %", "2 160,90 Kč"},
         {"Celkem k úhradě", "12 450,90 Kč"},
         {"Bankovní spojení: 2801234567/2010", ""}},
        {{"RACHUNEK nr 17/2026", ""},
         {"Szafa wnękowa na wymiar", "2 950,00 zł"},
         {"Montaż", "452,50 zł"},
         {"Razem do zapłaty", "3 402,50 zł"},
         {"Słownie: trzy tysiące czterysta dwa 50/100", ""}},
        {{"INVOICE 2211", ""},
         {"Consulting, 3 days", "1 800.00 CHF"},
         {"VAT 8.1 %", "145.80 CHF"},
         {"Amount due", "1 945.80 CHF"},
         {"IBAN CH93 0076 2011 6238 5295 7", ""}},
    };
    TempFolder folder;
    std::vector<std::vector<TextRun>> pages;
    for (const auto& lines : invoices) {
        std::vector<TextRun> runs;
        double y = 72;
        for (const auto& [label, figure] : lines) {
            // Label and figure share y. The figure starts 6.2 points left of 540 for each byte:
            // "14 375,00 kr" has 12 and starts at 465.6. A letter such as ł takes two bytes and
            // moves the start a little further left.
            runs.push_back({label, 72, y, 11});
            // Set flush right, as invoices print their figures.
            if (!figure.empty()) runs.push_back({figure, 540 - 6.2 * double(figure.size()), y, 11});
            y += 18;
        }
        pages.push_back(std::move(runs));
    }
    writeTextPDF(folder / "invoices.pdf", pages);
    const auto pdf = readFile(folder / "invoices.pdf");
    for (std::size_t p = 0; p < invoices.size(); ++p) {
        const auto reply = PageReader::read(textRequest(std::int64_t(p)), pdf);
        ASSERT_TRUE(reply.textLayer) << p;
        // All runs are 11 points and regular, so no line is expected to carry a heading mark.
        std::string expected;
        for (const auto& [label, figure] : invoices[p])
            expected += (expected.empty() ? "" : "\n") + label + (figure.empty() ? "" : "\t" + figure);
        EXPECT_EQ(*reply.textLayer, expected) << "page " << p + 1;
    }
}
