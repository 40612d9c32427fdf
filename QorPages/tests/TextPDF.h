#pragma once

#include "QorPages/SamplePDF.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qor::test {

// One run of text as a real document places it: its own position (points from the page's
// top-left corner), size and weight.
struct TextRun {
    std::string text;
    double x = 72;
    double y = 72;
    double size = 11;
    bool bold = false;
};

// Writes one page per list of runs with cairo, in DejaVu Sans, a font with Latin, Greek and
// Cyrillic letters, ligatures, curly quotes and currency signs. Its faces come from their files,
// kept for the process: a toy face looked up by name leaves fontconfig's matches behind where the
// leak checker cannot follow them.
inline void writeTextPDF(const std::filesystem::path& to, const std::vector<std::vector<TextRun>>& pages,
                         double width = 612, double height = 792) {
    auto* surface = cairo_pdf_surface_create(to.c_str(), width, height);
    auto* context = cairo_create(surface);
    for (const auto& runs : pages) {
        for (const auto& run : runs) {
            cairo_set_font_face(context, fontFileFace(run.bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                                               : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
            cairo_set_font_size(context, run.size);
            cairo_move_to(context, run.x, run.y);
            cairo_show_text(context, run.text.c_str());
        }
        cairo_show_page(context);
    }
    cairo_destroy(context);
    cairo_surface_destroy(surface);
}

// The runs of a page set one under the other from the top margin, each line 1.5 sizes below the last.
inline std::vector<TextRun> stackedLines(const std::vector<std::string>& lines, double size = 11) {
    std::vector<TextRun> runs;
    double y = 72;
    for (const auto& line : lines) {
        runs.push_back({line, 72, y, size, false});
        y += 1.5 * size;
    }
    return runs;
}

} // namespace qor::test
