// The page reader's check of a reading model's answer of handwriting against the page itself,
// through the real page service: its recognition of the page beside the page's text layer.
#include "reading/ModelPageReader.h"

#include "reading/tests/ScriptedPageReader.h"

#include <QorPages/PagesClient.h>
#include <QorPages/SamplePDF.h>
#include <QorPages/tests/PhotoPDF.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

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

// Through the real page service: a classifier's no to a phone's photo of a letter on a desk is not
// borne out by the page's recognition, so the letter is read, and where the model reads nothing of
// it, its recognised lines are its text; a photo of bare paper is still passed over without a read.
TEST(PageReaderChain, APhotographedLetterCalledNoDocumentIsReadForItsRecognisedLines) {
    testing::Folder folder;
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    PagesClient pages;
    ScriptedService service(nlohmann::json::array({testing::reply("(no text)")}));
    const auto session = ModelSession::make(service.client, ModelCatalog::row(MemoryTier::lite), {}, testing::noFiles);
    ModelPageReader reader = ModelPageReader::library(session, service.client, pages);
    reader.classify = [](const Bytes&, std::stop_token) {
        ClassifyReply classified;
        classified.answers = ClassifierAnswers{{"has_handwriting", {{"true", 0.0}, {"false", 1.0}}},
                                               {"is_document", {{"true", 0.03}, {"false", 0.97}}}};
        return classified;
    };
    const auto photographed = [&](const char* name, const std::vector<const char*>& lines) {
        std::vector<test::TextRun> runs;
        for (std::size_t i = 0; i < lines.size(); ++i) runs.push_back({lines[i], 90, 100 + 22 * double(i), 12});
        test::writePhotoPDF(folder.path / name, runs, test::PhotoTaking{});
        std::ifstream in(folder.path / name, std::ios::binary);
        return SharedBytes(std::string{std::istreambuf_iterator<char>(in), {}});
    };
    const PageReply blank = reader.readPage(photographed("blank.pdf", {}), 0);
    ASSERT_FALSE(blank.error) << *blank.error;
    EXPECT_EQ(blank.source, "skipped");

    const PageReply pending = reader.readPage(
        photographed("letter.pdf",
                     {"Fernbrook Allotment Society", "Dear members,", "the spring meeting is on Thursday 14 March",
                      "at half past seven in the village hall.", "Plot fees of 18.50 are due by the end of April."}),
        0);
    ASSERT_FALSE(pending.error) << *pending.error;
    ASSERT_EQ(pending.source, "pending");
    const PageReply page = reader.transcribe(pending, 0);
    EXPECT_EQ(page.source, "vision");
    std::string text;
    for (const std::string& line : page.lines) text += line + "\n";
    for (const char* printed : {"Fernbrook", "Allotment", "meeting", "village", "18.50", "April"})
        EXPECT_THAT(text, HasSubstr(printed)) << text;
    EXPECT_EQ(service.calls("generate").size(), 1u);
    pages.quit();
    ::unsetenv("QOR_SERVICE_DIR");
}

} // namespace
} // namespace qor
