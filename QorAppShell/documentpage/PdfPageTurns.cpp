/*
 * Opens the PDF with qpdf, checks it against the limits before walking its pages, and collects one
 * normalised rotation per page.
 */
#include "documentpage/PdfPageTurns.h"

#include "QorPages/BoundedDecoding.h"
#include "QorPages/PdfLimits.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace qor::PdfPageTurns {

std::optional<std::vector<int>> of(std::string_view pdf) {
    try {
        QPDF document;
        BoundedDecoding::open(document, "shown.pdf", pdf);
        if (!PdfLimits::within(document)) return std::nullopt;
        std::vector<int> turns;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
            // getAttribute also finds a rotation inherited from a parent node of the page tree.
            QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
            const int degrees = rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
            // C++ keeps the sign in %, so -90 becomes 270 after adding 360; 100 drops to 90.
            turns.push_back(((degrees % 360) + 360) % 360 / 90 * 90);
        }
        return turns;
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password) return std::vector<int>{};
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace qor::PdfPageTurns
