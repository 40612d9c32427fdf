/*
 * Makes a copy of a PDF in which given text elements lie as a text layer over their pages. The
 * original is first put to the page reader and opened with qpdf; then each page is either carried
 * over, rebuilt around its only image, or replaced by a JPEG of its drawing. Cairo draws the text
 * into a second PDF, one page for each page that has elements, and these are laid over the copy's
 * pages in the same order. The public functions all end in the same copying routine and differ in
 * how they take the original, which pages they keep and where the bytes go.
 */
#include "QorPages/SearchablePDF.h"

#include "QorPages/BoundedDecoding.h"
#include "QorPages/ContentScan.h"
#include "QorPages/PageReader.h"
#include "QorPages/Raster.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/TextOverlay.h"

#include <cairo-pdf.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <fstream>
#include <memory>

namespace qor::SearchablePDF {

const char* const creator = "Quorrel";

namespace {

const char* const imageName = "/QorScan";

// Members are destroyed in reverse order, so the page helpers go before the document they point
// into, and the bytes it was opened over go last. Keep the fields in this order.
struct Source {
    SharedBytes bytes;
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

// With `own` the page keeps its content, text included. The other two build a new page from a
// picture, which leaves the page's old text behind.
enum class Content { own, soleImage, raster };

// Nothing when there are no elements at all, when the list ends before this page, or when the page
// has only pictures. Such a page gets no text layer and keeps its own content.
std::optional<std::vector<PageElement>> elementsOf(const Elements& elements, std::size_t pageIndex) {
    if (!elements || pageIndex >= elements->size() || !(*elements)[pageIndex]) return std::nullopt;
    const auto& list = *(*elements)[pageIndex];
    if (PageElement::onlyPictures(list)) return std::nullopt;
    return list;
}

// A page gives up its content only if it gets a layer and already shows text, visible or hidden;
// otherwise the copy would hold the text twice. A page whose content can't be scanned stays as it
// is. `image` may be set even when the answer is `raster`, so use it only with `soleImage`.
Content contentOf(QPDFPageObjectHelper& page, bool hasElements, std::optional<ScannedImage>& image) {
    if (!hasElements) return Content::own;
    auto scan = scanContent(page);
    if (!scan || scan->visibleShows + scan->hiddenShows == 0) return Content::own;
    image = soleImage(page);
    // Decoding is only a test here and its pixels are dropped; the stream itself goes into the
    // copy.
    if (image && SamplePDF::decodedImage(image->stream)) return Content::soleImage;
    return Content::raster;
}

std::string matrixText(const Affine& m) {
    char buffer[256];
    // Fixed decimals, because PDF numbers have no exponent form.
    std::snprintf(buffer, sizeof buffer, "%.6f %.6f %.6f %.6f %.6f %.6f cm", m.a, m.b, m.c, m.d, m.e, m.f);
    return buffer;
}

// PDF draws an image into the unit square, so `placement` says where that square lands: {612, 0,
// 0, 792, 0, 0} fills a Letter page. The new page has the size as shown and no rotation of its
// own.
QPDFObjectHandle pageWithImage(QPDF& out, const ShownSize& size, QPDFObjectHandle image, const Affine& placement) {
    auto resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey(imageName, image);
    auto dict = QPDFObjectHandle::parse("<< /Type /Page >>");
    dict.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, size.width, size.height}));
    dict.replaceKey("/Resources", resources);
    dict.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(&out, "q " + matrixText(placement) + " " + imageName + " Do Q\n"));
    return out.makeIndirectObject(dict);
}

// The page as the page reader draws it, within its bounds; nothing when it can't.
std::optional<Raster> drawnPage(Source& source, std::size_t index, double dpi) {
    const PageReply reply =
        PageReader::read({std::int64_t(index), dpi, true, false, std::nullopt, false}, source.bytes);
    if (reply.error || !reply.png) return std::nullopt;
    return decodePNG(std::string_view(reinterpret_cast<const char*>(reply.png->data()), reply.png->size()));
}

// Why the page reader would not open the file, as a copy's failure.
void refuseWhatReadsRefuse(const SharedBytes& original) {
    if (const auto refused = PageReader::refusal(original)) throw WriteError(refused->text, refused->code);
}

// Nothing when the page can't be drawn or encoded; the caller then keeps the page's own content.
std::optional<QPDFObjectHandle> rasterImage(QPDF& out, Source& source, std::size_t index, const ShownSize& size) {
    const double area = std::max(1.0, size.width * size.height);
    // Holds the picture to about 40 million pixels and at most 300 dpi. A Letter page would allow
    // some 654 and so gets 300; a sheet of 3000 x 3000 points gets 72 x sqrt(40 / 9), about 152.
    // The floor of 1 on the area avoids a division by zero.
    const double dpi = std::min(72 * std::sqrt(40000000 / area), 300.0);
    auto image = drawnPage(source, index, dpi);
    auto jpeg = image ? encodeJPEG(*image, 85) : std::nullopt;
    if (!jpeg) return std::nullopt;
    auto stream = QPDFObjectHandle::newStream(&out);
    // The data is already JPEG, so it is stored with its filter named and no decode parameters.
    stream.replaceStreamData(*jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    auto dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image->width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image->height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return stream;
}

QPDFPageObjectHelper ownContent(QPDF& out, QPDFPageObjectHelper& page) {
    QPDFPageDocumentHelper(out).addPage(page, false);
    // `page` still belongs to the source, so the copy is fetched from `out` before it is changed.
    auto copy = QPDFPageDocumentHelper(out).getAllPages().back();
    // Rotation is worked into the content, because the text layer is laid out for the page as
    // shown.
    copy.flattenRotation();
    // Annotations were drawn into the content beforehand where possible; left in, they would show
    // twice.
    copy.getObjectHandle().removeKey("/Annots");
    return copy;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Fits each text to its box: the height sets the size, and the width is stretched to match. A box
// 200 wide and 20 high gives size 16; if the text naturally runs 160, its horizontal scale becomes
// 16 x 200 / 160 = 20. `pageRect` must start at 0, 0, as only its height is used to turn y over.
void drawTextLayer(cairo_t* context, const std::vector<PageElement>& elements, const PdfRect& pageRect) {
    cairo_set_font_face(context, helveticaFace());
    for (const auto& element : elements) {
        const auto box = rect(element, pageRect);
        if (!box || element.text.empty()) continue;
        const double s = 0.8 * box->height();
        cairo_set_font_size(context, s);
        cairo_text_extents_t natural;
        cairo_text_extents(context, element.text.c_str(), &natural);
        // Text without advance can't be stretched to a width, and the division below needs more
        // than zero. Written this way, the test also turns away a NaN.
        if (!(natural.x_advance > 0)) continue;
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, s * box->width() / natural.x_advance, s);
        cairo_set_font_matrix(context, &matrix);
        cairo_font_extents_t font;
        cairo_font_extents(context, &font);
        // The baseline sits one descent above the box's bottom, so letters reaching below it stay
        // inside. The descent is measured after the matrix is set and so belongs to the final
        // size.
        cairo_move_to(context, box->x0, pageRect.height() - (box->y0 + font.descent));
        cairo_show_text(context, element.text.c_str());
    }
}

// The text layers of the copy, one page each, drawn by cairo into a PDF of their own.
std::string textLayers(const std::vector<std::pair<ShownSize, std::vector<PageElement>>>& layers) {
    std::string bytes;
    // Without this, cairo would still write a page; the caller takes empty bytes as having no
    // layers.
    if (layers.empty()) return bytes;
    auto* surface =
        cairo_pdf_surface_create_for_stream(appendBytes, &bytes, layers[0].first.width, layers[0].first.height);
    auto* context = cairo_create(surface);
    for (const auto& [size, elements] : layers) {
        // The size applies to the current page and must be set before anything is drawn on it.
        cairo_pdf_surface_set_size(surface, size.width, size.height);
        drawTextLayer(context, elements, {0, 0, size.width, size.height});
        cairo_show_page(context);
    }
    cairo_destroy(context);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) throw WriteError("cannot create the copy");
    return bytes;
}

void setInfo(QPDF& out, const InfoMap& info) {
    static const std::map<std::string, std::string> keys{
        {"kCGPDFContextTitle", "/Title"},     {"kCGPDFContextAuthor", "/Author"},
        {"kCGPDFContextSubject", "/Subject"}, {"kCGPDFContextKeywords", "/Keywords"},
        {"kCGPDFContextCreator", "/Creator"},
    };
    auto dict = QPDFObjectHandle::newDictionary();
    // Stands unless `info` brings a creator that isn't empty. Unknown keys and empty values are
    // passed over, and nothing is taken from the original's own information.
    dict.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(creator));
    for (const auto& [key, value] : info) {
        auto name = keys.find(key);
        if (name != keys.end() && !value.empty())
            dict.replaceKey(name->second, QPDFObjectHandle::newUnicodeString(value));
    }
    out.getTrailer().replaceKey("/Info", out.makeIndirectObject(dict));
}

std::string makeCopy(const SharedBytes& original, const Elements& elements, const InfoMap& info,
                     std::optional<std::size_t> onlyPage) {
    // Comes before qpdf opens the file, so that a refusal carries the reader's own text and code
    // and not the general one below.
    refuseWhatReadsRefuse(original);
    Source source{original, {}, {}};
    try {
        BoundedDecoding::open(source.pdf, "original", original.view());
        source.pages = QPDFPageDocumentHelper(source.pdf).getAllPages();
    } catch (const std::bad_alloc&) {
        // Passed on as it is, so that a lack of memory isn't reported as a damaged file.
        throw;
    } catch (std::exception&) {
        throw WriteError(text(PageFailure{PageFailure::Kind::unreadable}), ErrorCode::damaged);
    }
    QPDF out;
    out.emptyPDF();
    // The original's page numbers that go into the copy. `contents` and `images` run parallel to
    // this list, not to the original: with only page 4 asked for, contents[0] is about page 4.
    std::vector<std::size_t> indexes;
    for (std::size_t k = 0; k < source.pages.size(); ++k)
        if (!onlyPage || *onlyPage == k) indexes.push_back(k);
    // Decide every page's content before annotations become content.
    std::vector<Content> contents;
    std::vector<std::optional<ScannedImage>> images(indexes.size());
    for (std::size_t i = 0; i < indexes.size(); ++i)
        contents.push_back(
            contentOf(source.pages[indexes[i]], elementsOf(elements, indexes[i]).has_value(), images[i]));
    try {
        // Changes only the pages held by qpdf. Rasters are drawn from the source's bytes, which
        // stay as they came.
        QPDFPageDocumentHelper(source.pdf).flattenAnnotations();
    } catch (std::exception&) {
        // Annotations that cannot be drawn are left out.
    }
    std::vector<std::pair<ShownSize, std::vector<PageElement>>> layers;
    std::vector<QPDFPageObjectHelper> layered;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        auto& page = source.pages[indexes[i]];
        const auto size = shownSize(page);
        if (contents[i] == Content::soleImage) {
            auto image = out.copyForeignObject(images[i]->stream);
            // The image's own matrix applies first, then the one that brings the page to its shown
            // position.
            auto placed = pageWithImage(out, size, image, drawingTransform(page).after(images[i]->ctm));
            QPDFPageDocumentHelper(out).addPage(QPDFPageObjectHelper(placed), false);
        } else if (contents[i] == Content::raster) {
            if (auto raster = rasterImage(out, source, indexes[i], size))
                QPDFPageDocumentHelper(out).addPage(
                    QPDFPageObjectHelper(pageWithImage(out, size, *raster, {size.width, 0, 0, size.height, 0, 0})),
                    false);
            else
                ownContent(out, page);
        } else {
            ownContent(out, page);
        }
        // Each branch above has added exactly one page, so the last one is this page's.
        auto target = QPDFPageDocumentHelper(out).getAllPages().back();
        if (auto list = elementsOf(elements, indexes[i])) {
            // Both lists grow together, so layer page j belongs to layered[j] even when pages
            // between have no elements.
            layers.emplace_back(size, *list);
            layered.push_back(target);
        }
    }
    const auto layerBytes = textLayers(layers);
    QPDF layerPDF;
    if (!layerBytes.empty()) {
        // qpdf reads this memory in place and may fetch streams from it as late as the final
        // write, so `layerBytes` and `layerPDF` are declared outside this block and must live
        // until then.
        layerPDF.processMemoryFile("text layer", layerBytes.data(), layerBytes.size());
        auto layerPages = QPDFPageDocumentHelper(layerPDF).getAllPages();
        for (std::size_t j = 0; j < layered.size() && j < layerPages.size(); ++j) {
            overlayPage(out, layered[j], layerPages[j], true);
        }
    }
    setInfo(out, info);
    QPDFWriter writer(out);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setNewlineBeforeEndstream(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

} // namespace

// Boxes are left, top, right, bottom in thousandths, counted from the top, while PDF counts from
// the bottom. On a page of 612 x 792, {117, 100, 882, 130} gives x from 71.6 to 539.8 and y from
// 689.0 to 712.8. A box without exactly four numbers, or without width or height, gives nothing.
std::optional<PdfRect> rect(const PageElement& element, const PdfRect& p) {
    if (!element.box || element.box->size() != 4) return std::nullopt;
    const auto& b = *element.box;
    if (!(b[0] < b[2] && b[1] < b[3])) return std::nullopt;
    const double left = p.x0 + p.width() * double(b[0]) / 1000;
    const double right = p.x0 + p.width() * double(b[2]) / 1000;
    const double top = p.y1 - p.height() * double(b[1]) / 1000;
    const double bottom = p.y1 - p.height() * double(b[3]) / 1000;
    return PdfRect{left, bottom, right, top};
}

std::string data(std::string_view original, const Elements& elements, const InfoMap& info, bool) {
    return makeCopy(SharedBytes(std::string(original)), elements, info, std::nullopt);
}

std::string data(const SharedBytes& original, const Elements& elements, const InfoMap& info) {
    return makeCopy(original, elements, info, std::nullopt);
}

void write(std::string_view original, const Elements& elements, const InfoMap& info, const std::filesystem::path& to) {
    // The copy is made in full before the file is opened, so a failure in making it leaves a file
    // already at `to` untouched.
    const auto bytes = makeCopy(SharedBytes(std::string(original)), elements, info, std::nullopt);
    std::ofstream file(to, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    if (!file) throw WriteError("cannot create the copy");
}

std::string page(std::int64_t index, std::string_view original, const std::vector<PageElement>& lines) {
    if (index < 0) index = 0;
    // Elements are found by page number, so empty entries fill the places before this page: index
    // 2 gives nothing, nothing, `lines`. A negative index counts as the first page.
    Elements elements = std::vector<std::optional<std::vector<PageElement>>>(std::size_t(index));
    elements->push_back(lines);
    return makeCopy(SharedBytes(std::string(original)), elements, {}, std::size_t(index));
}

} // namespace qor::SearchablePDF
