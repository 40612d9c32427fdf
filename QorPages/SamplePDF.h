#pragma once

#include "QorPages/FileError.h"
#include "QorPages/SampleLines.h"
#include "services/CopyMessages.h"
#include "services/PageMessages.h"
#include "QorPages/Raster.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cairo.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// Small PDFs written from lines of text, digital or scanned-looking, on US Letter
// pages, with the box of every line known. "# " starts a heading line; the first
// tab of a line splits it into a left part and a part set flush right.
namespace SamplePDF {

enum class ScanText { none, hidden, visible };

void write(const std::vector<Lines>& pages, const std::filesystem::path& to, double size, bool tagged);
void write(const Lines& lines, const std::filesystem::path& to);
void writeScan(const std::vector<Lines>& pages, const std::filesystem::path& to, double size, double dpi);
void writeScan(const Lines& lines, const std::filesystem::path& to, double dpi, ScanText text);
// The PDF a sample request asks for, as written in a folder of its own under the temporary folder.
std::string data(const SampleRequest& request);
// Draws one page's lines into a cairo context whose page has begun.
void draw(const Lines& lines, cairo_t* context, bool tagged, double size);

// The samples of a simple image XObject: raw 1-bit gray or 8-bit gray or RGB of the
// expected length, or JPEG; nothing for anything else or anything masked.
std::optional<Raster> decodedImage(QPDFObjectHandle stream);

} // namespace SamplePDF

// Draws a picture over the whole US Letter page; with `jpeg`, the PDF keeps those bytes as the image.
void drawPicture(cairo_t* context, const Raster& image, const std::string* jpeg = nullptr);

// A face of the font file, made once per file and kept for the life of the process: found by its
// file, not looked up by name through cairo's toy faces.
cairo_font_face_t* fontFileFace(const std::string& path);
// Nimbus Sans, the metric twin of Helvetica, embedded in every PDF we write.
cairo_font_face_t* helveticaFace();

} // namespace qor
