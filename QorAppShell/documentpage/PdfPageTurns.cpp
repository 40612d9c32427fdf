#include "documentpage/PdfPageTurns.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <string>

namespace qor::PdfPageTurns {

std::vector<int> of(std::string_view pdf) {
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        const std::string bytes(pdf);
        document.processMemoryFile("shown.pdf", bytes.data(), bytes.size());
        std::vector<int> turns;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
            QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
            const int degrees = rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
            turns.push_back(((degrees % 360) + 360) % 360 / 90 * 90);
        }
        return turns;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace qor::PdfPageTurns
