/*
 * Builds bank statements whose content follows from the page and line numbers, either as text PDFs
 * or as PDFs that look scanned. The digital kind goes from generated lines straight to SamplePDF.
 * The scan kind first writes that same digital file to a temporary path, renders its pages, mixes
 * in noise, compresses them as JPEG and draws them into a new cairo PDF. The digital file is then
 * used a second time, as the source of the invisible text, so picture and text come from the same
 * lines.
 */
#include "QorPages/BenchPDFs.h"

#include "QorPages/PageDrawing.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/TextOverlay.h"

#include <cairo-pdf.h>

#include <sys/random.h>

#include <cstdio>
#include <memory>

namespace qor::BenchPDFs {

// lines() picks from these with a remainder of 8, so that number and the array's length must
// change together.
const std::array<const char*, 8> descriptions{
    "POS PURCHASE GREENLEAF MARKET", "ACH PAYMENT HARBORLIGHT MORTGAGE",   "CHECK CARD FERNWOOD FUEL STATION",
    "ONLINE TRANSFER TO SAVINGS",    "DIRECT DEPOSIT TARNWICK PAYROLL",    "ATM WITHDRAWAL MAIN ST BRANCH",
    "RECURRING STREAMWAVE MEDIA",    "POS PURCHASE CEDAR HARDWARE SUPPLY",
};

namespace {

// In points of 1/72 inch: 8.5 by 11 inches.
constexpr double pageWidth = 612;
constexpr double pageHeight = 792;

Raster noiseImage(int width, int height) {
    Raster noise{width, height, 1, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height))};
    std::size_t filled = 0;
    while (filled < noise.pixels.size()) {
        // getrandom may deliver fewer bytes than asked for, so the loop goes on from what is
        // filled already.
        const auto got = getrandom(noise.pixels.data() + filled, noise.pixels.size() - filled, 0);
        if (got < 0) throw FileError(FileError::Code::fileWriteUnknown);
        filled += std::size_t(got);
    }
    return noise;
}

// The page on gray paper with a trace of noise, as one JPEG at quality 0.5.
std::optional<std::string> scannedLook(const PdfPage& page, const Raster& noise) {
    auto drawn = PageReader::render(page, scanDPI);
    // The loop below indexes the drawn page and the noise with the same i, so both must have the
    // same size.
    if (!drawn || drawn->width != noise.width || drawn->height != noise.height) return std::nullopt;
    Raster gray{drawn->width, drawn->height, 1, std::vector<std::uint8_t>(noise.pixels.size())};
    for (std::size_t i = 0; i < gray.pixels.size(); ++i) {
        const auto* p = &drawn->pixels[3 * i];
        const double luminance = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        const double paper = luminance * 0.96;
        // The result stays within a byte without clamping: white, 255, becomes 244.8 as paper and
        // ends between 235 and 245 depending on the noise, while black ends between 0 and 10.
        gray.pixels[i] = std::uint8_t(paper * 0.96 + noise.pixels[i] * 0.04 + 0.5);
    }
    return encodeJPEG(gray, 50);
}

void writeDigital(const std::vector<std::vector<std::string>>& pages, const std::filesystem::path& to) {
    SamplePDF::write(pages, to, size, false);
}

void writeScan(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto document = PdfDocument::load(from);
    if (!document) throw FileError(FileError::Code::fileReadCorruptFile);
    // 612 points give 1700 pixels and 792 give 2200. The 200 has to agree with scanDPI, or
    // scannedLook turns down every page.
    const int width = int(pageWidth * 200 / 72);
    const int height = int(pageHeight * 200 / 72);
    const auto noise = noiseImage(width, height);
    auto* surface = cairo_pdf_surface_create(to.c_str(), pageWidth, pageHeight);
    auto* context = cairo_create(surface);
    // Both ways out of the block below call this, once each. Cairo hands back error objects rather
    // than null, so it also works when creation failed.
    auto release = [&] {
        cairo_destroy(context);
        cairo_surface_destroy(surface);
    };
    try {
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw FileError(FileError::Code::fileWriteUnknown);
        // A document that reports no pages still enters the loop, where a missing page is an error
        // instead of an empty result.
        const int count = std::max(1, document->pages());
        for (int k = 0; k < count; ++k) {
            const auto page = document->page(k);
            auto jpeg = page ? scannedLook(*page, noise) : std::nullopt;
            auto picture = jpeg ? decodeJPEG(*jpeg) : std::nullopt;
            if (!picture) throw FileError(FileError::Code::fileReadCorruptFile);
            drawPicture(context, *picture, &*jpeg);
            cairo_show_page(context);
        }
        // Finishing writes out what cairo still holds, so a failed write may show in the status
        // only after this.
        cairo_surface_finish(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw FileError(FileError::Code::fileWriteUnknown);
    } catch (...) {
        release();
        throw;
    }
    release();
    // The same lines as the digital pages, laid invisibly over each picture.
    overlayInvisibleText(to, from);
}

} // namespace

std::string_view rawValue(Kind k) { return k == Kind::digital ? "digital" : "scan"; }

// The inverse of rawValue; the match is exact, and any other spelling gives nothing.
std::optional<Kind> kind(std::string_view raw) {
    if (raw == "digital") return Kind::digital;
    if (raw == "scan") return Kind::scan;
    return std::nullopt;
}

std::vector<std::string> lines(std::int64_t p) {
    std::vector<std::string> out{"# Account statement, page " + std::to_string(p + 1)};
    char buffer[160];
    for (std::int64_t j = 1; j < linesPerPage; ++j) {
        const std::int64_t amount = (104729 * p + 7919 * j) % 250000 + 100;
        std::snprintf(buffer, sizeof buffer, "%02d/%02d  %s REF %06d  \t%d.%02d", int(p % 12 + 1),
                      int((7 * p + j) % 28 + 1), descriptions[std::size_t((p + j) % 8)],
                      int((977 * p + 31 * j) % 1000000), int(amount / 100), int(amount % 100));
        out.emplace_back(buffer);
    }
    return out;
}

Box lineBox(std::int64_t line) { return SamplePDF::lineBox(line, size); }

void write(std::int64_t pages, Kind k, const std::filesystem::path& to) {
    std::vector<std::vector<std::string>> all;
    for (std::int64_t p = 0; p < pages; ++p) all.push_back(lines(p));
    if (k == Kind::digital) {
        writeDigital(all, to);
        return;
    }
    // The scan needs a finished digital file to read from, and it can't be `to`, which cairo
    // writes while the pages are drawn.
    const auto temporary = textFileBeside(to);
    writeDigital(all, temporary);
    usingTemporaryFile(temporary, [&] { writeScan(temporary, to); });
}

} // namespace qor::BenchPDFs
