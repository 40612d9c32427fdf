#pragma once

// Small readable PDFs, a few hundred bytes each, that declare sizes far beyond what they hold:
// the text "Hostile" on one page, and one stream whose dictionary claims a predictor row of
// gigabytes, a fax line of 500 million pixels or an image mask of 10 billion, or a JPEG whose own
// header claims 65500 × 65500 pixels. pdftotext reads each in a hundredth of a second.

#include "QorPages/Raster.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qor::test {

struct HostilePDF {
    const char* what;
    std::string bytes;
    bool beyondLimits = true; // what the PDF's own dictionaries declare is past PdfLimits
};

inline std::string deflated(const std::string& data) {
    Pl_Buffer out("deflated");
    Pl_Flate flate("deflate", &out, Pl_Flate::a_deflate);
    flate.writeString(data);
    flate.finish();
    auto buffer = out.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

inline std::string streamObject(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects 1 to 6 are the catalog, the page tree, the page, its content, its font and an image of
// 8 × 8 pixels that its resources name /Im0. `objects` adds to them or takes their place.
inline std::string hostileFile(std::map<int, std::string> objects, const std::string& trailerExtra = "",
                               const std::string& content = "BT /F1 24 Tf 20 100 Td (Hostile) Tj ET") {
    std::map<int, std::string> all{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
            ">> /XObject << /Im0 6 0 R >> >> >>"},
        {4, streamObject("", content)},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {6, streamObject("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8",
                         std::string(64, '\x80'))},
    };
    for (auto& [number, body] : objects) all[number] = body;
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, std::size_t> offsets;
    for (const auto& [number, body] : all) {
        offsets[number] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // A trailer may name an object by its offset, written here as @N.
    std::string extra = trailerExtra;
    for (const auto& [number, offset] : offsets)
        for (std::size_t at; (at = extra.find("@" + std::to_string(number))) != std::string::npos;)
            extra.replace(at, 1 + std::to_string(number).size(), std::to_string(offset));
    const int size = all.rbegin()->first + 1;
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    char entry[32];
    for (int number = 1; number < size; ++number) {
        const bool used = offsets.count(number) != 0;
        std::snprintf(entry, sizeof entry, "%010zu 00000 %c \n", used ? offsets[number] : std::size_t(0),
                      used ? 'n' : 'f');
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R " + extra + ">>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::vector<HostilePDF> hostilePDFs() {
    const std::string rows = deflated(std::string("\x02\x01\x00\x10\x00", 5));
    const std::string text = deflated("BT /F1 24 Tf 20 100 Td (Hostile) Tj ET");
    const std::string pixels = deflated(std::string(300, '\x80'));
    const std::string drawn = "q 200 0 0 200 0 0 cm /Im0 Do Q BT /F1 24 Tf 20 100 Td (Hostile) Tj ET";
    auto image = [&](const std::string& dictionary) {
        return streamObject("/Type /XObject /Subtype /Image /ColorSpace /DeviceGray " + dictionary, pixels);
    };
    // The frame header (FF C0, its length, the precision, then height and width) claims the size.
    std::string jpeg = encodeJPEG(Raster{16, 16, 1, std::vector<std::uint8_t>(256, 128)}, 50).value();
    jpeg.replace(jpeg.find("\xFF\xC0") + 5, 4, "\xFF\xDC\xFF\xDC");
    return {
        {"a cross-reference stream named by the trailer declares 2147483647 columns",
         hostileFile({{7, streamObject("/Type /XRef /Size 8 /W [1 2 1] /Index [7 1] /Filter /FlateDecode "
                                       "/DecodeParms << /Columns 2147483647 /Predictor 12 >>",
                                       rows)}},
                     "/XRefStm @7 ")},
        {"the page's content declares 2147483647 columns of the TIFF predictor",
         hostileFile(
             {{4, streamObject("/Filter /FlateDecode /DecodeParms << /Columns 2147483647 /Predictor 2 >>", text)}})},
        {"the page's content declares 268435455 columns of a PNG predictor in LZW",
         hostileFile({{4, streamObject("/Filter /LZWDecode /DecodeParms << /Columns 268435455 /Predictor 15 >>",
                                       std::string("\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01", 9))}})},
        {"an image's fax stream declares 500000000 columns",
         hostileFile({{6, streamObject("/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace "
                                       "/DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << "
                                       "/Columns 500000000 /K -1 >>",
                                       std::string(4, '\0'))}},
                     "", drawn)},
        {"an image's mask declares 100000 × 100000 pixels",
         hostileFile({{6, image("/Width 10 /Height 10 /BitsPerComponent 8 /Filter /FlateDecode /Mask 7 0 R")},
                      {7, streamObject("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ImageMask true "
                                       "/BitsPerComponent 1 /Filter /FlateDecode",
                                       pixels)}},
                     "", drawn)},
        {"a page's sole image is a JPEG whose header declares 65500 × 65500 pixels",
         hostileFile({{6, streamObject("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 8 /Filter /DCTDecode",
                                       jpeg)}},
                     "", "q 200 0 0 200 0 0 cm /Im0 Do Q BT 3 Tr /F1 24 Tf 20 100 Td (Hostile) Tj ET"),
         false},
    };
}

} // namespace qor::test
