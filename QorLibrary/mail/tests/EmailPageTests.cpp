/*
 * Checks the way from a parsed email to printed letter pages: the HTML page built from an
 * IntakeEmail, the clean-up of its markup, and the cutting of one tall PDF page into 612 by 792
 * point sheets. The HTML tests compare strings in memory. The PDF tests draw their input with
 * cairo, pass it to letterPages, write the result into a temporary folder and question it with
 * pdfinfo, pdftotext and pdfimages, so these commands must be on the path.
 */
#include "mail/EmailPage.h"
#include "mail/IntakeMIME.h"
#include "MailFixtures.h"

#include <QorPages/tests/HostilePDFs.h>
#include <QorPages/tests/PeakMemory.h>
#include <base/PlainError.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <stdlib.h>

namespace qor {
namespace {

using namespace std::chrono;

IntakeEmail emptyEmail() {
    return IntakeEmail(std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, {});
}

// Takes what follows the opening div and cuts the page's fixed closing tags off by their length.
// The page must hold that div, as the result of the search isn't checked; a change of the closing
// tags shows up as a wrong body in the tests that compare it.
std::string bodyOf(const std::string& page) {
    const std::string open = "<div class=\"email-body\">";
    const std::size_t start = page.find(open) + open.size();
    return page.substr(start, page.size() - start - std::string("</div></body></html>").size());
}

TEST(EmailPage, WritesTheHeaderRowsEscaped) {
    IntakeEmail email = emptyEmail();
    email.from = "Shop & Co <billing@shop.example>";
    email.subject = "";
    email.date = IntakeEmail::Date(sys_days(2025y / March / 4) + 9h);
    // The header is given as an encoded word, the form in which the parser keeps its header map,
    // so the page has to decode it first and escape it afterwards.
    email.headers = {{"to", "=?utf-8?q?J=C3=BCrgen?= <j@example.org>"}};
    const std::string page = emailPageHTML(email);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body { font-family: "));
    EXPECT_NE(page.find("pre { white-space: pre-wrap; font-family: inherit; }</style></head><body>"
                        "<div class=\"email-header\"><dl><dt>From:</dt><dd>Shop &amp; Co &lt;billing@shop.example&gt;"
                        "</dd><dt>To:</dt><dd>Jürgen &lt;j@example.org&gt;</dd><dt>Date:</dt><dd>"),
              std::string::npos);
    // The year alone is looked for, which leaves the wording of the rest of the date free.
    EXPECT_NE(page.find("2025"), std::string::npos);
    EXPECT_NE(page.find("</dd><dt>Subject:</dt><dd></dd></dl></div>"), std::string::npos)
        << "an empty value keeps its row";
    EXPECT_EQ(bodyOf(page), "<p><em>(empty email body)</em></p>");
}

// HTML is used when it has words, then the plain text inside a pre element, then a placeholder. In
// the last step the HTML wins again because it now says "Hi", and the two quoted cid references
// become the picture's data while the unquoted one loses its src.
TEST(EmailPage, ChoosesTheBody) {
    IntakeEmail email = emptyEmail();
    email.html = "<img src=\"cid:logo\">";
    email.text = "a < b & c > d";
    EXPECT_EQ(bodyOf(emailPageHTML(email)), "<pre>a &lt; b &amp; c &gt; d</pre>") << "HTML without words is not used";
    email.text = "";
    EXPECT_EQ(bodyOf(emailPageHTML(email)), "<p><em>(empty email body)</em></p>");
    email.html = "<p>Hi <img src=\"cid:logo\"> <img src='cid:logo'> <img src=cid:logo></p>";
    email.pictures = {{"logo", "data:image/png;base64,AAAA"}};
    EXPECT_EQ(bodyOf(emailPageHTML(email)),
              "<p>Hi <img src=\"data:image/png;base64,AAAA\"> <img src='data:image/png;base64,AAAA'> <img></p>");
}

// Counts matches that don't overlap, as the search goes on behind each match. The part must not be
// empty, or the search would never move forward.
std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A picture is written out for each of its showings: a 100 KB logo shown 2,000 times made a page
// of 270 MB. Every picture shows once, and the showings after that add at most their room.
TEST(EmailPage, APictureShownAgainAndAgainAddsNoMoreThanItsRoom) {
    const IntakeEmail email = IntakeMIME::parse(mailtest::fixture("logo-shown-again.eml"));
    ASSERT_EQ(email.pictures.size(), 2u);
    const std::string &logo = email.pictures.at("logo@shop"), &photo = email.pictures.at("photo@shop");
    const std::string page = emailPageHTML(email);
    // The first showing is free and the later ones share the room, so the division counts the
    // whole copies that fit: with a room of 1,000 bytes and a picture of 300 it would be 1 + 3 =
    // 4. The sizes are those of the data text written into the page, not of the decoded picture.
    EXPECT_EQ(occurrences(page, logo), 1 + repeatedPictureBytes / logo.size());
    EXPECT_EQ(occurrences(page, photo), 1u) << "the logo's showings leave the photo its own";
    EXPECT_EQ(occurrences(page, "<img>"), 2000 - occurrences(page, logo)) << "a showing past the room has no picture";
    // The bound has one copy of each picture plus the fixed room, so it doesn't grow with the
    // number of showings.
    EXPECT_LE(page.size(), email.html->size() + logo.size() + photo.size() + repeatedPictureBytes);
}

TEST(EmailPage, RemovesActiveAndRemoteContent) {
    // Removal goes by text patterns, which is why "src=word" vanishes outside a tag too. A handler
    // needs a letter right after "on", so on=1 and on-x=2 stay. Data addresses and the href of an
    // anchor stay, other sources go. An @import is cut up to its semicolon, or to the end of the
    // input if none follows. An unclosed script loses its opening tag and keeps the text behind
    // it, while an unclosed noscript or template is left as it stands.
    struct Case {
        const char* html;
        const char* sanitized;
    } cases[] = {
        {"<p onclick=\"x()\" onLoad='y' ONERROR=z on=1 on-x=2>t</p>", "<p on=1 on-x=2>t</p>"},
        {"<img src=\"https://t.example/p.gif\" alt=x><img SRC= 'DATA:image/png;base64,AA'>",
         "<img alt=x><img SRC= 'DATA:image/png;base64,AA'>"},
        {"<video poster=http://x/p background=data:x>", "<video background=data:x>"},
        {"Text outside src=word stays", "Text outside stays"},
        {"<script>alert(1)</script><p>a</p><script src=x>b", "<p>a</p>b"},
        {"<iframe src=x></iframe><object data=x>o</object><embed src=x><form action=/a>f</form>k", "k"},
        {"<noscript>n<template>t", "<noscript>n<template>t"},
        {"<style>@import url(a.css); p{}</style>", "<style> p{}</style>"},
        {"<style>@import 'a.css'</style><p>gone", "<style>"},
        {"<div style=\"background:url(a.png)\">", "<div style=\"background:none\">"},
        {"<div style=\"background:url( 'data:image/png;base64,AA')\">",
         "<div style=\"background:url( 'data:image/png;base64,AA')\">"},
        {"<div style=\"background:url(a.png\">x", "<div style=\"background:url(a.png\">x"},
        {"<a href=\"https://bank.example/\" target=_blank>link</a><table><tr><td>1</td></tr></table>",
         "<a href=\"https://bank.example/\" target=_blank>link</a><table><tr><td>1</td></tr></table>"},
        {"<link rel=stylesheet href=x><meta http-equiv=refresh><base href=x><input><button>b</button>", "b</button>"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitizedHTML(c.html), c.sanitized) << c.html;
}

// Runs a command and returns what it printed.
std::string output(const std::string& command) {
    std::string out;
    // The pointer's deleter closes the pipe and waits for the command on every return. The exit
    // status is dropped, so a command that can't be run gives an empty text and fails the caller's
    // expectation instead.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
    return out;
}

// The value of one "Name:   value" line of pdfinfo.
std::string infoField(const std::string& info, const std::string& name) {
    // The leading line break ties the name to the start of a line, so a name inside another line
    // doesn't match. The very first line of the output can't be found this way.
    const std::size_t start = info.find("\n" + name + ":");
    if (start == std::string::npos) return {};
    // Skips the line break, the name and the colon: for "Pages" that is 1 + 5 + 1 = 7 characters
    // from the match, and the loop then passes the padding spaces.
    std::size_t value = start + name.size() + 2;
    while (value < info.size() && info[value] == ' ') ++value;
    return info.substr(value, info.find('\n', value) - value);
}

// Cairo's write callback. It may be called many times with pieces of the file, so it appends to
// the string behind the closure; a status other than success would put the surface into an error
// state.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A tall page, "Part k" written at each 396 points from the top.
std::string tallPDF(double width, double height, int parts) {
    std::string pdf;
    // The surface keeps the address of pdf and writes to it until it is finished, so the string
    // has to live longer than the surface.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendTo, &pdf, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    for (int k = 0; k < parts; ++k) {
        cairo_move_to(cr, 20, 50 + 396.0 * k);
        cairo_show_text(cr, ("Part" + std::to_string(k)).c_str());
    }
    // The context goes first because it holds a reference to the surface. Finishing the surface
    // writes the remaining bytes, among them the end of the file, so pdf is complete only after
    // that call.
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

// Gives each test a temporary folder of its own and removes it with its contents afterwards.
class LetterPages : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-letter-XXXXXX").string();
        // mkdtemp replaces the six X in place, so the pattern must be a changeable string, and the
        // folder's name is right only after this call.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Each call overwrites the same out.pdf, so a returned path stands for the PDF written last.
    std::string written(const std::string& pdf) {
        const std::string file = (folder / "out.pdf").string();
        // The stream is a temporary that is flushed and closed at the end of this statement,
        // before another process opens the file.
        std::ofstream(file, std::ios::binary) << pdf;
        return file;
    }
    std::filesystem::path folder;
};

TEST_F(LetterPages, CutsATallPageIntoLetterPagesOfVectors) {
    // A width of 306 is scaled by 2 to 612, so the height becomes 3,000 points, and 3,000 / 792 =
    // 3.8 takes four pages. The label k stands at 50 + 396k, which becomes 100 + 792k: 100 points
    // below the top of its own page.
    const std::string sliced = letterPages(tallPDF(306, 1'500, 4));
    const std::string file = written(sliced);
    const std::string info = output("pdfinfo '" + file + "'");
    EXPECT_EQ(infoField(info, "Pages"), "4");
    EXPECT_EQ(infoField(info, "Page size"), "612 x 792 pts (letter)");
    for (int page = 1; page <= 4; ++page) {
        const std::string text =
            output("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + file + "' -");
        // Looks for all four labels on each page, so a label that is repeated on a neighbouring
        // page fails as well as one that is lost.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(text.find("Part" + std::to_string(k)) != std::string::npos, k == page - 1)
                << "page " << page << ": " << text;
    }
    // Pages turned into pixels would be listed here as images, one line each below the two heading
    // lines.
    const std::string images = output("pdfimages -list '" + file + "'");
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << "only the list's heading: " << images;
}

TEST_F(LetterPages, GivesNoPageForARemainderOfOnePoint) {
    // 612 wide at scale 1: 792 and 1 point more is one page; 2 points more are two.
    const std::string one = written(letterPages(tallPDF(612, 793, 1)));
    EXPECT_EQ(infoField(output("pdfinfo '" + one + "'"), "Pages"), "1");
    // Written after the first file has been read, since it replaces that file.
    const std::string two = written(letterPages(tallPDF(612, 794, 1)));
    EXPECT_EQ(infoField(output("pdfinfo '" + two + "'"), "Pages"), "2");
}

// What reads refuse is refused with a sentence by the page service, and costs this process no more
// than a small page: bytes that are no PDF, page trees that loop, nest 100,000 levels or hold
// 2,000,000 entries, and a page 10^30 points tall, which would never be used up. A good page is
// still cut after them.
TEST_F(LetterPages, WhatTheServiceRefusesFailsWithASentenceAtTheCostOfASmallPage) {
    std::vector<std::pair<std::string, std::string>> cases{
        {"not a pdf", "The printed email couldn't be cut into pages."},
        {"%PDF-1.4\ntrailer<<>>\n%%EOF", "The printed email couldn't be cut into pages."},
        {test::hostileFile({{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 1" + std::string(30, '0') +
                                    ".0] /Contents 4 0 R >>"}}),
         "The printed email is too large to cut into pages."}};
    // Takes the page trees that are refused for their size or shape; one that is merely without
    // pages is passed over, as its sentence would differ.
    for (auto& tree : test::hostilePageTrees())
        if (tree.refusal && *tree.refusal != "the PDF has no pages")
            cases.emplace_back(tree.bytes, "The printed email is too large to cut into pages.");
    // Three cases from above and three page trees. The count keeps a changed fixture list from
    // quietly testing less.
    ASSERT_EQ(cases.size(), 6u);
    for (const auto& [input, says] : cases) {
        SCOPED_TRACE(input.substr(0, 40));
        // The peak only ever rises, so it is reset before each input; otherwise an earlier input's
        // peak would hide what this one costs.
        test::resetPeak();
        const std::size_t before = test::peakResident();
        try {
            letterPages(input);
            // Reached when letterPages returns instead of throwing.
            ADD_FAILURE() << "cut";
        } catch (const PlainError& error) {
            EXPECT_EQ(error.userDescription(), says);
        }
        EXPECT_LT(test::peakResident() - before, test::smallReadCost)
            << test::peakResident() / test::MiB << " MiB at the peak";
    }
    const std::string file = written(letterPages(tallPDF(612, 794, 1)));
    EXPECT_EQ(infoField(output("pdfinfo '" + file + "'"), "Pages"), "2");
}

} // namespace
} // namespace qor
