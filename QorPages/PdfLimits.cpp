/*
 * Checks the sizes a PDF declares before a library allocates memory by them. The check of a whole
 * document opens the bytes with qpdf and holds each stream to two tests: its dictionary's own
 * numbers, then the headers inside its encoded image data. Both tests read a missing key as the
 * value a decoder would assume. Nothing is kept between calls, and the first stream past a limit
 * ends the search.
 */
#include "QorPages/PdfLimits.h"

#include "QorPages/BoundedDecoding.h"
#include "QorPages/ImageHeaders.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <vector>

namespace qor::PdfLimits {

namespace {

// A value that is missing or of another type reads as `absent`, so callers pass the default a
// decoder would use.
std::int64_t integerOr(QPDFObjectHandle dictionary, const char* key, std::int64_t absent) {
    QPDFObjectHandle value = dictionary.getKey(key);
    return value.isInteger() ? value.getIntValue() : absent;
}

// A PDF may give one filter bare or several in an array. A missing key comes back as a list
// holding one null, not as an empty list, so callers still test the type of what they find.
std::vector<QPDFObjectHandle> asList(QPDFObjectHandle value) {
    if (value.isArray()) return value.getArrayAsVector();
    return {value};
}

// The filter's parameters hold what the decoders allocate by: a predictor's row, a fax line.
bool filterWithin(const std::string& filter, QPDFObjectHandle parameters) {
    // Without parameters a decoder uses its defaults, which are small.
    if (!parameters.isDictionary()) return true;
    if (filter == "/FlateDecode" || filter == "/Fl" || filter == "/LZWDecode" || filter == "/LZW") {
        // Predictor 1, also the default, means no prediction, so no row is allocated and the other
        // numbers don't matter.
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

bool declaredWithin(const ImageHeaders::Declared& size) {
    // The sides are tested first, so their product stays below 2^32 when it is taken.
    return size.width <= maxSide && size.height <= maxSide && size.width * size.height <= maxPixels &&
           size.components <= maxComponents && size.tiles <= maxTiles;
}

using Parse = ImageHeaders::Seen (*)(std::string_view);

// Null means the filter isn't an image codec with headers to read; the caller then has nothing
// more to check.
Parse headerParse(const std::string& filter) {
    if (filter == "/DCTDecode" || filter == "/DCT") return ImageHeaders::jpeg;
    if (filter == "/JPXDecode") return ImageHeaders::jpx;
    if (filter == "/JBIG2Decode") return ImageHeaders::jbig2;
    return nullptr;
}

// The data with every filter but the image's own undone: qpdf undoes none of a stream's filters
// when it cannot undo them all.
QPDFObjectHandle imageData(QPDF& scratch, QPDFObjectHandle stream, std::vector<QPDFObjectHandle> filters,
                           std::vector<QPDFObjectHandle> parameters) {
    filters.pop_back();
    // Cutting or padding to the filters' count drops the codec's own parameters and gives null to
    // filters that came without any.
    parameters.resize(filters.size(), QPDFObjectHandle::newNull());
    auto data = QPDFObjectHandle::newStream(&scratch, stream.getRawStreamData());
    data.replaceDict(QPDFObjectHandle::newDictionary(
        {{"/Filter", QPDFObjectHandle::newArray(filters)}, {"/DecodeParms", QPDFObjectHandle::newArray(parameters)}}));
    return data;
}

// The headers come first: most of the data is read only where they are not in its first part.
bool headersWithin(QPDFObjectHandle stream, Parse parse) {
    // 64 KiB is enough for most headers; 4 MiB is tried only when the first window found none and
    // the data goes on. Data that ends within a window is judged by the largest size seen in it.
    for (const std::size_t window : {std::size_t(64) << 10, std::size_t(4) << 20}) {
        const auto data = BoundedDecoding::decoded(stream, window, qpdf_dl_generalized);
        const auto seen = parse(data.bytes);
        if (seen.found || data.whole) return declaredWithin(seen.largest);
    }
    return false;
}

} // namespace

bool encodedWithin(QPDFObjectHandle stream) {
    if (!stream.isStream()) return true;
    auto dictionary = stream.getDict();
    auto filters = asList(dictionary.getKey("/Filter"));
    if (filters.empty() || !filters.back().isName()) return true;
    const Parse parse = headerParse(filters.back().getName());
    if (!parse) return true;
    auto parameters = asList(dictionary.getKey("/DecodeParms"));
    // With one filter the raw data already is the image's data. With more, the filters before the
    // codec must be undone first, on a copy owned by a scratch document that outlives it.
    if (filters.size() == 1 && !headersWithin(stream, parse)) return false;
    if (filters.size() > 1) {
        QPDF scratch;
        scratch.setSuppressWarnings(true);
        scratch.emptyPDF();
        if (!headersWithin(imageData(scratch, stream, filters, parameters), parse)) return false;
    }
    // The size test keeps the index in range, as the parameters may be fewer than the filters.
    // Only JBIG2 has shared segments, and they are parsed like the image itself.
    if (parameters.size() < filters.size() || !parameters[filters.size() - 1].isDictionary()) return true;
    auto globals = parameters[filters.size() - 1].getKey("/JBIG2Globals");
    return parse != ImageHeaders::jbig2 || !globals.isStream() || headersWithin(globals, parse);
}

std::optional<std::int64_t> predictorRow(std::int64_t columns, std::int64_t colors, std::int64_t bits) {
    constexpr std::int64_t mostBits = maxRowBytes * 8;
    if (columns < 1 || colors < 1 || bits < 1) return std::nullopt;
    // Each factor is held to 2^25 before it is multiplied, so no product passes 2^50 and none
    // overflows.
    if (columns > mostBits || colors > mostBits || bits > mostBits || columns * colors > mostBits ||
        columns * colors * bits > mostBits)
        return std::nullopt;
    // Rounds up to whole bytes: 10 columns of 1 colour and 1 bit make 17 / 8 = 2 bytes.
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
    // Both limits count: 20000 × 14000 has sides in range, but its 280 million pixels are past the
    // 268 million allowed.
    return width <= maxSide && height <= maxSide && width * height <= maxPixels;
}

bool within(QPDF& pdf) {
    for (QPDFObjectHandle& object : pdf.getAllObjects())
        if (object.isStream() && !(within(object.getDict()) && encodedWithin(object))) return false;
    return true;
}

bool within(std::string_view pdf) {
    try {
        QPDF document;
        BoundedDecoding::open(document, "checked", pdf);
        return within(document);
    } catch (const QPDFExc& error) {
        // This handler has to stand before the general one, as QPDFExc is itself a std::exception.
        return error.getErrorCode() == qpdf_e_password;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qor::PdfLimits
