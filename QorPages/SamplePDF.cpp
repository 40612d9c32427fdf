/*
 * Writes lines of text as US Letter PDFs through cairo, and reads simple image streams back into
 * pixels. A digital PDF is drawn straight from the lines; a scan begins as that same digital PDF,
 * is opened again, rendered at the asked resolution and painted as pictures into a second PDF. The
 * multi-page paths build everything in memory and write a file only from finished bytes, while the
 * single-page scan has cairo write to its path, since hidden text is laid over that file
 * afterwards. Wherever cairo writes, the context is released before the surface is finished, and
 * the output counts only after that.
 */
#include "QorPages/SamplePDF.h"

#include "QorPages/BoundedDecoding.h"
#include "QorPages/PageDrawing.h"
#include "QorPages/PdfLimits.h"
#include "QorPages/TextOverlay.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

namespace qor {

namespace {

const char* const helveticaPath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
// In points, 72 to the inch: 8.5 x 72 = 612 and 11 x 72 = 792.
constexpr double pageWidth = 612;
constexpr double pageHeight = 792;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// cairo reports a failed creation through the surface's status and not by a null pointer, so the
// status is asked at once. The file is complete only after finish().
Surface pdfSurface(const std::filesystem::path& to) {
    Surface surface(cairo_pdf_surface_create(to.c_str(), pageWidth, pageHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw FileError(FileError::Code::fileWriteUnknown);
    return surface;
}

// The same written into `out`, which outlives the surface.
Surface pdfSurface(std::string& out) {
    // cairo hands the PDF over in pieces, in order. The lambda captures nothing because cairo
    // takes a plain function pointer; the string comes back through `closure`.
    const auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    Surface surface(cairo_pdf_surface_create_for_stream(append, &out, pageWidth, pageHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw FileError(FileError::Code::fileWriteUnknown);
    return surface;
}

// Finishing writes what cairo still holds back, the end of the PDF included, so an error may show
// only now. The status has to be read after it and before the surface is destroyed.
void finish(cairo_surface_t* surface) {
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw FileError(FileError::Code::fileWriteUnknown);
}

struct Pieces {
    std::string left;
    std::optional<std::string> right;
};

// Leading tabs are dropped, then the first tab splits: "\tRent\t900" gives "Rent" and "900".
// "Rent\t" has no right part, and tabs after the split stay in the right one. An empty line, or
// one of tabs alone, gives nothing.
std::optional<Pieces> pieces(const std::string& line) {
    const auto start = line.find_first_not_of('\t');
    if (start == std::string::npos) return std::nullopt;
    const auto tab = line.find('\t', start);
    Pieces out{line.substr(start, tab == std::string::npos ? std::string::npos : tab - start), std::nullopt};
    if (tab != std::string::npos && tab + 1 < line.size()) out.right = line.substr(tab + 1);
    return out;
}

std::unique_ptr<PdfDocument> openDocument(const std::filesystem::path& path) {
    auto document = PdfDocument::load(path);
    if (!document || document->locked()) throw FileError(FileError::Code::fileReadCorruptFile);
    return document;
}

Raster renderedPage(const PdfDocument& document, int index, double dpi) {
    const auto page = document.page(index);
    auto image = page ? PageReader::render(*page, dpi) : std::nullopt;
    if (!image) throw FileError(FileError::Code::fileReadCorruptFile);
    return *image;
}

// Needed for a request without pages, as cairo can't write such a PDF. Whatever qpdf throws
// becomes the FileError that the other writers here throw.
std::string emptyPDF() {
    try {
        QPDF empty;
        empty.emptyPDF();
        QPDFWriter writer(empty);
        writer.setOutputMemory();
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
    } catch (std::exception&) {
        throw FileError(FileError::Code::fileWriteUnknown);
    }
}

// Replaces a file already at `to`. The stream is asked only after close, because a full disk may
// not show until the buffer is flushed.
void writeFile(const std::filesystem::path& to, const std::string& bytes) {
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw FileError(FileError::Code::fileWriteUnknown);
}

// The pages' PDF, digital or drawn as a scan, made in memory: nothing of it lands on a disk.
std::string digitalPDF(const std::vector<SamplePDF::Lines>& pages, double size, bool tagged) {
    // cairo always writes at least one page.
    if (pages.empty()) return emptyPDF();
    // Declared before the surface so that it outlives it, also when an exception unwinds: cairo
    // may append to it until the surface is gone.
    std::string bytes;
    auto surface = pdfSurface(bytes);
    Context context(cairo_create(surface.get()));
    for (const auto& page : pages) {
        SamplePDF::draw(page, context.get(), tagged, size);
        cairo_show_page(context.get());
    }
    // The context holds a reference to the surface, so it goes first. The bytes are a whole PDF
    // only once finish() has returned.
    context.reset();
    finish(surface.get());
    surface.reset();
    return bytes;
}

// The text goes in untagged, as only its look survives the rendering. Each page is rendered and
// painted in turn, so one page's raster is held at a time.
std::string scannedPDF(const std::vector<SamplePDF::Lines>& pages, double size, double dpi) {
    auto document = PdfDocument::holding(digitalPDF(pages, size, false));
    if (!document || document->locked()) throw FileError(FileError::Code::fileReadCorruptFile);
    std::string bytes;
    auto surface = pdfSurface(bytes);
    Context context(cairo_create(surface.get()));
    const int count = std::max(1, document->pages());
    for (int k = 0; k < count; ++k) {
        drawPicture(context.get(), renderedPage(*document, k, dpi));
        cairo_show_page(context.get());
    }
    context.reset();
    finish(surface.get());
    surface.reset();
    return bytes;
}

} // namespace

// The picture is stretched to the page in both directions, whatever its proportions. A Letter page
// rendered at 200 dpi is 1700 pixels wide, so a pixel becomes 612 / 1700 = 0.36 points. With three
// components the bytes are red, green and blue; otherwise the first byte serves for all three.
void drawPicture(cairo_t* context, const Raster& image, const std::string* jpeg) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height));
    // cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
    // without them it may paint from stale data.
    cairo_surface_flush(surface.get());
    auto* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < image.height; ++y) {
        // Rows in cairo's buffer lie `stride` bytes apart, which may be more than four per pixel,
        // while the raster has its own row length. Each side is stepped by its own.
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        const auto* source = image.pixels.data() + std::size_t(y) * image.rowBytes();
        for (int x = 0; x < image.width; ++x) {
            const auto* p = source + std::size_t(x) * std::size_t(image.components);
            const std::uint32_t r = p[0];
            const std::uint32_t g = image.components == 3 ? p[1] : p[0];
            const std::uint32_t b = image.components == 3 ? p[2] : p[0];
            // A pixel is one 32-bit word in the machine's byte order, with red in bits 16 to 23
            // and blue lowest: 255, 128, 0 becomes 0xFFFF8000.
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    if (jpeg) {
        // cairo may read the JPEG as late as finishing, when the caller's string can be gone, so
        // it gets a copy of its own and deletes it through the callback.
        auto* owned = new std::string(*jpeg);
        cairo_surface_set_mime_data(
            surface.get(), CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(owned->data()), owned->size(),
            [](void* bytes) { delete static_cast<std::string*>(bytes); }, owned);
    }
    // Saved and restored so that the scale doesn't reach what is drawn next, such as the visible
    // text of a scan.
    cairo_save(context);
    cairo_scale(context, pageWidth / image.width, pageHeight / image.height);
    cairo_set_source_surface(context, surface.get(), 0, 0);
    cairo_paint(context);
    cairo_restore(context);
}

// The lock covers both the search and the making, so threads asking for the same file at once
// share one face. The map keeps the reference: callers borrow the face and must not destroy it.
cairo_font_face_t* fontFileFace(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, cairo_font_face_t*> faces;
    std::lock_guard lock(mutex);
    auto& face = faces[path];
    if (face) return face;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, 0);
    face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    return face;
}

cairo_font_face_t* helveticaFace() { return fontFileFace(helveticaPath); }

namespace SamplePDF {

void draw(const Lines& lines, cairo_t* context, bool tagged, double size) {
    cairo_set_font_face(context, helveticaFace());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        const bool heading = line.rfind("# ", 0) == 0;
        if (heading) line = line.substr(2);
        cairo_set_font_size(context, heading ? 2 * size : size);
        if (tagged) cairo_tag_begin(context, "P", "");
        const double y = size * double(i) * (-5) / 3 + 700;
        // A blank line draws nothing but still takes its place, since the baseline follows from
        // the line's index.
        if (auto parts = pieces(line)) {
            cairo_move_to(context, 72, pageHeight - y);
            cairo_show_text(context, parts->left.c_str());
            if (parts->right) {
                cairo_text_extents_t extents;
                cairo_text_extents(context, parts->right->c_str(), &extents);
                // 540 is the right margin, 612 - 72. The part starts its own advance to the left
                // of it: one 100 points wide starts at 440. It is measured after the font size is
                // set, so a heading is measured at its double size.
                cairo_move_to(context, 540 - extents.x_advance, pageHeight - y);
                cairo_show_text(context, parts->right->c_str());
            }
        }
        if (tagged) cairo_tag_end(context, "P");
    }
}

void write(const std::vector<Lines>& pages, const std::filesystem::path& to, double size, bool tagged) {
    writeFile(to, digitalPDF(pages, size, tagged));
}

void write(const Lines& lines, const std::filesystem::path& to) { write(std::vector<Lines>{lines}, to, 24, false); }

void writeScan(const std::vector<Lines>& pages, const std::filesystem::path& to, double size, double dpi) {
    writeFile(to, scannedPDF(pages, size, dpi));
}

// Visible text is drawn at 24, the size write() gave the lines that were rendered, so it falls
// exactly on their picture.
void writeScan(const Lines& lines, const std::filesystem::path& to, double dpi, ScanText text) {
    const auto textFile = textFileBeside(to);
    write(lines, textFile);
    usingTemporaryFile(textFile, [&] {
        const auto image = renderedPage(*openDocument(textFile), 0, dpi);
        auto surface = pdfSurface(to);
        Context context(cairo_create(surface.get()));
        drawPicture(context.get(), image);
        if (text == ScanText::visible) draw(lines, context.get(), false, 24);
        cairo_show_page(context.get());
        context.reset();
        finish(surface.get());
        surface.reset();
        // Runs only after the surface is finished, as the overlay needs a complete PDF at `to`,
        // and inside the callback, while the text file is still there.
        if (text == ScanText::hidden) overlayInvisibleText(to, textFile);
    });
}

// The resolution alone makes it a scan; `tagged` then has no effect.
std::string data(const SampleRequest& request) {
    return request.scanDPI ? scannedPDF(request.pages, request.size, *request.scanDPI)
                           : digitalPDF(request.pages, request.size, request.tagged);
}

namespace {

// Accepts only spaces whose stored samples can be taken directly as gray or RGB: the two device
// names, or an ICC profile declaring 1 or 3 components. Others, such as indexed colour or CMYK,
// give nothing.
std::optional<int> componentCount(QPDFObjectHandle dictionary) {
    auto space = dictionary.getKey("/ColorSpace");
    if (space.isName()) {
        if (space.getName() == "/DeviceGray") return 1;
        if (space.getName() == "/DeviceRGB") return 3;
        return std::nullopt;
    }
    if (!space.isArray() || space.getArrayNItems() < 2 || !space.getArrayItem(0).isNameAndEquals("/ICCBased"))
        return std::nullopt;
    auto profile = space.getArrayItem(1);
    if (!profile.isStream()) return std::nullopt;
    auto n = profile.getDict().getKey("/N");
    if (!n.isInteger() || (n.getIntValue() != 1 && n.getIntValue() != 3)) return std::nullopt;
    return int(n.getIntValue());
}

std::optional<Raster> rawImage(const std::string& data, QPDFObjectHandle dictionary) {
    auto width = dictionary.getKey("/Width");
    auto height = dictionary.getKey("/Height");
    auto bits = dictionary.getKey("/BitsPerComponent");
    const auto components = componentCount(dictionary);
    if (!width.isInteger() || !height.isInteger() || !bits.isInteger() || !components) return std::nullopt;
    const long long w = width.getIntValue();
    const long long h = height.getIntValue();
    // The cap on both sides keeps the products below far within 64 bits: at most 100000 x 100000 x
    // 3.
    if (w <= 0 || h <= 0 || w > 100000 || h > 100000) return std::nullopt;
    Raster out{int(w), int(h), *components, {}};
    if (bits.getIntValue() == 1 && *components == 1) {
        // Each 1-bit row is padded to a whole byte: 10 pixels take (10 + 7) / 8 = 2 bytes. The
        // data must have exactly the expected length, so the loop can't read past its end.
        const auto rowBytes = std::size_t((w + 7) / 8);
        if (data.size() != rowBytes * std::size_t(h)) return std::nullopt;
        out.pixels.resize(std::size_t(w * h));
        for (long long y = 0; y < h; ++y)
            for (long long x = 0; x < w; ++x) {
                const auto byte = static_cast<unsigned char>(data[std::size_t(y) * rowBytes + std::size_t(x / 8)]);
                // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 7 -
                // 2 = 5. A set bit is white, as 1 is in device gray.
                out.pixels[std::size_t(y * w + x)] = (byte >> (7 - x % 8)) & 1 ? 255 : 0;
            }
        return out;
    }
    if (bits.getIntValue() != 8 || data.size() != std::size_t(w * h * *components)) return std::nullopt;
    out.pixels.assign(data.begin(), data.end());
    return out;
}

// Filters are undone in the order listed, so an image codec stands last: [/FlateDecode /DCTDecode]
// gives /DCTDecode.
std::string lastFilter(QPDFObjectHandle dictionary) {
    auto filter = dictionary.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() > 0) filter = filter.getArrayItem(filter.getArrayNItems() - 1);
    return filter.isName() ? filter.getName() : std::string();
}

} // namespace

std::optional<Raster> decodedImage(QPDFObjectHandle stream) {
    if (!stream.isStream()) return std::nullopt;
    auto dictionary = stream.getDict();
    // These change what the samples mean or which of them show, so the mere presence of a key is
    // enough to decline.
    for (const char* key : {"/Decode", "/SMask", "/Mask", "/ImageMask"})
        if (dictionary.hasKey(key)) return std::nullopt;
    const auto filter = lastFilter(dictionary);
    if (filter == "/JPXDecode" || filter == "/JBIG2Decode" || filter == "/CCITTFaxDecode") return std::nullopt;
    auto width = dictionary.getKey("/Width");
    auto height = dictionary.getKey("/Height");
    if (!width.isInteger() || !height.isInteger() || width.getIntValue() < 1 || height.getIntValue() < 1 ||
        !PdfLimits::within(dictionary))
        return std::nullopt;
    try {
        // JPEG bytes are taken as they are; any other filter is undone first, but never to more
        // bytes than the image's pixels take, whatever the stream would inflate to.
        const bool plainJPEG = dictionary.getKey("/Filter").isNameAndEquals("/DCTDecode");
        std::string bytes;
        if (plainJPEG) {
            const auto data = stream.getRawStreamData();
            bytes.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        } else {
            const auto pixels = std::size_t(width.getIntValue()) * std::size_t(height.getIntValue());
            // Room for three bytes a pixel and one more per row: a 1000 x 800 image may yield
            // 2,400,800 bytes.
            auto data =
                BoundedDecoding::decoded(stream, 3 * pixels + std::size_t(height.getIntValue()), qpdf_dl_generalized);
            if (!data.filtered || !data.whole) return std::nullopt;
            bytes = std::move(data.bytes);
        }
        // Generalized decoding leaves DCT data alone, so behind an outer filter the bytes are
        // still a JPEG here.
        if (filter == "/DCTDecode") return decodeJPEG(bytes);
        return rawImage(bytes, dictionary);
    } catch (std::exception&) {
        return std::nullopt;
    }
}

} // namespace SamplePDF
} // namespace qor
