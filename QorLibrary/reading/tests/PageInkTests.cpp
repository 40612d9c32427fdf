// The page reader's check of a reading model's answer of handwriting against the page itself,
// through the real page service: its recognition of the page beside the page's text layer.
#include "reading/ModelPageReader.h"

#include "reading/tests/ScriptedPageReader.h"

#include <QorPages/PagesClient.h>
#include <QorPages/SamplePDF.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qor {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::ScriptedService;

// A printed invoice page with a text layer, and, with `note`, a line drawn as outlines over it, as
// a pen leaves it: ink the text layer does not hold.
SharedBytes printedInvoice(const std::filesystem::path& file, const char* note) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 612, 792);
    cairo_t* pdf = cairo_create(surface);
    cairo_set_font_face(pdf, helveticaFace());
    cairo_set_font_size(pdf, 14);
    const char* lines[] = {"Northwind Traders",
                           "14 Harbour Road, Leeds",
                           "Invoice 2024-117, 3 March 2026",
                           "Consulting, two days      1,200.00",
                           "Travel                       85.40",
                           "Total due GBP             1,285.40"};
    for (int i = 0; i < 6; ++i) {
        cairo_move_to(pdf, 72, 100 + 28 * i);
        cairo_show_text(pdf, lines[i]);
    }
    if (note != nullptr) {
        cairo_set_font_size(pdf, 22);
        cairo_move_to(pdf, 90, 420);
        cairo_text_path(pdf, note);
        cairo_fill(pdf);
    }
    cairo_show_page(pdf);
    cairo_destroy(pdf);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    std::ifstream in(file, std::ios::binary);
    return SharedBytes(std::string{std::istreambuf_iterator<char>(in), {}});
}

// Through the real page service: its recognition of a printed page reads the text layer's own
// words, so the reading model's yes to handwriting costs no read; a note drawn over the print is
// ink the layer lacks, and the page goes to the model for it.
TEST(PageReaderChain, RecognitionVouchesForATextLayerOrFindsTheNoteItLacks) {
    testing::Folder folder;
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    PagesClient pages;
    ScriptedService service(nlohmann::json::array());
    const auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles);
    ModelPageReader reader = ModelPageReader::library(session, service.client, pages);
    ASSERT_TRUE(reader.readerClassifies);
    reader.classify = [](const Bytes&, std::stop_token) {
        ClassifyReply classified;
        classified.answers = ClassifierAnswers{{"has_handwriting", {{"true", 1.0}, {"false", 0.0}}},
                                               {"is_document", {{"true", 1.0}, {"false", 0.0}}}};
        return classified;
    };
    const PageReply printed = reader.readPage(printedInvoice(folder.path / "printed.pdf", nullptr), 0);
    ASSERT_FALSE(printed.error) << *printed.error;
    EXPECT_EQ(printed.source, "text-layer");
    EXPECT_THAT(printed.lines, Contains("Total due GBP\t1,285.40"));
    const PageReply noted = reader.readPage(printedInvoice(folder.path / "noted.pdf", "Paid in cash, thanks J.W."), 0);
    ASSERT_FALSE(noted.error) << *noted.error;
    EXPECT_EQ(noted.source, "pending");
    ASSERT_TRUE(noted.visionLines);
    std::string recognised;
    for (const PageElement& line : *noted.visionLines) recognised += line.text + "\n";
    EXPECT_THAT(recognised, HasSubstr("cash")) << recognised;
    EXPECT_TRUE(service.calls("generate").empty());
    pages.quit();
    ::unsetenv("QOR_SERVICE_DIR");
}

} // namespace
} // namespace qor
