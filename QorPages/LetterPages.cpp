/*
 * Cuts the first page of a printed PDF into Letter pages by drawing that one page again and again
 * at different heights. data first asks PageReader whether the file is refused, then slicedPDF
 * opens it, turns its first page into a form, copies the form once into a new document and adds a
 * page per slice that refers to it. Failures leave data as WriteError, except for lack of memory.
 */
#include "QorPages/LetterPages.h"

#include "QorPages/BoundedDecoding.h"
#include "QorPages/PageReader.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <exception>
#include <string>

namespace qor::LetterPages {
namespace {

// Fixed notation with up to six decimals, because PDF content has no exponent form.
std::string number(double value) { return QUtil::double_to_string(value, 6); }

std::string slicedPDF(std::string_view pdf) {
    QPDF in;
    BoundedDecoding::open(in, "printed page", pdf);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(in).getAllPages();
    if (pages.empty()) return std::string(pdf);
    QPDFPageObjectHelper first = pages.front();
    QPDFObjectHandle mediaBox = first.getMediaBox();
    if (!mediaBox.isRectangle()) return std::string(pdf);
    const QPDFObjectHandle::Rectangle box = mediaBox.getArrayAsRectangle();
    const double left = std::min(box.llx, box.urx);
    const double bottom = std::min(box.lly, box.ury);
    const double width = std::abs(box.urx - box.llx);
    const double height = std::abs(box.ury - box.lly);
    if (!(width > 0) || !(height > 0)) return std::string(pdf);

    QPDFObjectHandle form = first.getFormXObjectForPage(false);
    // The form's box becomes the whole media box, the same rectangle the slices are measured by,
    // so a smaller page box can't clip them.
    form.replaceKey(
        "/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(left, bottom, left + width, bottom + height)));
    QPDF out;
    out.emptyPDF();
    QPDFObjectHandle drawn = out.copyForeignObject(form);
    // A slice is measured in the source page's units. A width of 1224 gives scale 0.5 and slice
    // 1584, so a height of 4000 makes three pages, with tops at 4000, 2416 and 832.
    const double scale = letterWidth / width;
    const double slice = letterHeight / scale;
    // Counted before any page is made: a height of 10^30 points would never be used up.
    if (!(height / slice < double(mostPages))) throw WriteError(tooLong, ErrorCode::tooLarge);
    QPDFPageDocumentHelper outPages(out);
    for (double top = std::max(box.lly, box.ury); bottom + 1 < top; top -= slice) {
        // The shift applies before the scale, so it and the clip are in source units: for top 832
        // and slice 1584 the shift is 752, and the top lands at 1584 * 0.5 = 792.
        const std::string content = "q " + number(scale) + " 0 0 " + number(scale) + " 0 0 cm 1 0 0 1 " +
                                    number(-left) + " " + number(slice - top) + " cm " + number(left) + " " +
                                    number(top - slice) + " " + number(width) + " " + number(slice) +
                                    " re W n /Page Do Q\n";
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Page", drawn);
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox",
                        QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, letterWidth, letterHeight)));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
        outPages.addPage(QPDFPageObjectHelper(out.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(out);
    writer.setOutputMemory();
    writer.setCompressStreams(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

} // namespace

const char* const tooLong = "the printed page is longer than 2000 Letter pages";

std::string data(const SharedBytes& printed) {
    if (const auto refused = PageReader::refusal(printed)) throw WriteError(refused->text, refused->code);
    try {
        return slicedPDF(printed.view());
    } catch (const std::bad_alloc&) {
        // These two handlers must precede the general one, which would report lack of memory or a
        // page that is too long as a damaged file.
        throw;
    } catch (const WriteError&) {
        throw;
    } catch (const std::exception&) {
        throw WriteError(text(PageFailure{PageFailure::Kind::unreadable}), ErrorCode::damaged);
    }
}

} // namespace qor::LetterPages
