#include "QorPages/PdfLimits.h"

#include "QorPages/BoundedDecoding.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <vector>

namespace qor::PdfLimits {

namespace {

std::int64_t integerOr(QPDFObjectHandle dictionary, const char* key, std::int64_t absent) {
    QPDFObjectHandle value = dictionary.getKey(key);
    return value.isInteger() ? value.getIntValue() : absent;
}

std::vector<QPDFObjectHandle> asList(QPDFObjectHandle value) {
    if (value.isArray()) return value.getArrayAsVector();
    return {value};
}

// The filter's parameters hold what the decoders allocate by: a predictor's row, a fax line.
bool filterWithin(const std::string& filter, QPDFObjectHandle parameters) {
    if (!parameters.isDictionary()) return true;
    if (filter == "/FlateDecode" || filter == "/Fl" || filter == "/LZWDecode" || filter == "/LZW") {
        if (integerOr(parameters, "/Predictor", 1) <= 1) return true;
        const std::int64_t columns = integerOr(parameters, "/Columns", 1);
        const std::int64_t colors = integerOr(parameters, "/Colors", 1);
        const std::int64_t bits = integerOr(parameters, "/BitsPerComponent", 8);
        // A value below 1 is refused by every decoder before it allocates anything.
        return columns < 1 || colors < 1 || bits < 1 || predictorRow(columns, colors, bits).has_value();
    }
    if (filter == "/CCITTFaxDecode" || filter == "/CCF") return integerOr(parameters, "/Columns", 1728) <= maxSide;
    return true;
}

} // namespace

std::optional<std::int64_t> predictorRow(std::int64_t columns, std::int64_t colors, std::int64_t bits) {
    constexpr std::int64_t mostBits = maxRowBytes * 8;
    if (columns < 1 || colors < 1 || bits < 1) return std::nullopt;
    if (columns > mostBits || colors > mostBits || bits > mostBits || columns * colors > mostBits ||
        columns * colors * bits > mostBits)
        return std::nullopt;
    return (columns * colors * bits + 7) / 8;
}

bool within(QPDFObjectHandle dictionary) {
    if (!dictionary.isDictionary()) return true;
    auto filters = asList(dictionary.getKey("/Filter"));
    auto parameters = asList(dictionary.getKey("/DecodeParms"));
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (!filters[i].isName()) continue;
        QPDFObjectHandle given = i < parameters.size() ? parameters[i] : QPDFObjectHandle::newNull();
        if (!filterWithin(filters[i].getName(), given)) return false;
    }
    const std::int64_t width = integerOr(dictionary, "/Width", 0);
    const std::int64_t height = integerOr(dictionary, "/Height", 0);
    if (width <= 0 || height <= 0) return true;
    return width <= maxSide && height <= maxSide && width * height <= maxPixels;
}

bool within(QPDF& pdf) {
    for (QPDFObjectHandle& object : pdf.getAllObjects())
        if (object.isStream() && !within(object.getDict())) return false;
    return true;
}

bool within(std::string_view pdf) {
    try {
        QPDF document;
        BoundedDecoding::open(document, "checked", pdf);
        return within(document);
    } catch (const QPDFExc& error) {
        return error.getErrorCode() == qpdf_e_password;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qor::PdfLimits
