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
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor::test {

struct HostilePDF {
    const char* what;
    std::string bytes;
    bool beyondLimits = true; // what the PDF's own dictionaries or image headers declare is past PdfLimits
};

// A page that declares more than drawing it may cost, and the page reader's reason.
struct HostilePage {
    const char* what;
    std::string bytes;
    std::string refusal;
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

// The same objects (numbered from 1, the catalog first) packed into one compressed object stream
// behind a compressed cross-reference stream, so that a file of a million objects takes kilobytes;
// `streams` are written as objects of their own, which an object stream may not hold.
inline std::string compressedFile(const std::map<int, std::string>& objects,
                                  const std::map<int, std::string>& streams) {
    int highest = 0;
    for (const auto& [number, body] : objects) highest = std::max(highest, number);
    for (const auto& [number, body] : streams) highest = std::max(highest, number);
    const int packed = highest + 1, table = highest + 2;
    std::string header, bodies;
    std::map<int, int> places; // object number → index in the object stream
    for (const auto& [number, body] : objects) {
        places[number] = int(places.size());
        header += std::to_string(number) + " " + std::to_string(bodies.size()) + " ";
        bodies += body + "\n";
    }
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, std::size_t> offsets;
    const auto add = [&](int number, const std::string& body) {
        offsets[number] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    for (const auto& [number, body] : streams) add(number, body);
    add(packed, streamObject("/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                                 std::to_string(header.size()) + " /Filter /FlateDecode",
                             deflated(header + bodies)));
    // Each entry: a type byte, then four bytes each of offset or object stream, and of generation or
    // index in the stream.
    std::string entries;
    const auto put = [&](std::uint32_t field) {
        for (int shift = 24; shift >= 0; shift -= 8) entries += char((field >> shift) & 0xFF);
    };
    const auto entry = [&](int type, std::uint32_t field, std::uint32_t index) {
        entries += char(type);
        put(field);
        put(index);
    };
    offsets[table] = out.size();
    for (int number = 0; number <= table; ++number) {
        if (places.count(number))
            entry(2, std::uint32_t(packed), std::uint32_t(places[number]));
        else if (offsets.count(number))
            entry(1, std::uint32_t(offsets[number]), 0);
        else
            entry(0, 0, number == 0 ? 0xFFFF : 0);
    }
    out +=
        std::to_string(table) + " 0 obj\n" +
        streamObject("/Type /XRef /Size " + std::to_string(table + 1) + " /W [1 4 4] /Root 1 0 R /Filter /FlateDecode",
                     deflated(entries)) +
        "\nendobj\nstartxref\n" + std::to_string(offsets[table]) + "\n%%EOF\n";
    return out;
}

// A document of that many pages of 200 × 300 points, each showing "Page", in a compressed file: a
// few bytes a page, which the readers take far more memory to open.
inline std::string manyPages(int pages) {
    std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                       {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
    std::string kids;
    for (int page = 0; page < pages; ++page) {
        const int number = 10 + page;
        objects[number] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R /Resources << /Font "
                          "<< /F1 5 0 R >> >> >>";
        kids += std::to_string(number) + " 0 R ";
    }
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return compressedFile(objects,
                          {{4, streamObject("", "BT /F1 48 Tf 40 140 Td (Page) Tj ET 0 0 1 rg 0 0 200 300 re S")}});
}

// `start`, `count` copies of `text` and `end`, deflated a block at a time so that the whole is
// never held.
inline std::string deflatedRepeats(const std::string& start, const std::string& text, std::size_t count,
                                   const std::string& end = "") {
    Pl_Buffer out("deflated");
    Pl_Flate flate("deflate", &out, Pl_Flate::a_deflate);
    std::string block = start;
    for (std::size_t i = 0; i < count; ++i) {
        block += text;
        if (block.size() < (std::size_t(1) << 16)) continue;
        flate.writeString(block);
        block.clear();
    }
    flate.writeString(block + end);
    flate.finish();
    auto buffer = out.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

inline std::string be32(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16 & 0xFF), char(value >> 8 & 0xFF), char(value & 0xFF)};
}

// A page tree the readers must not follow as it is: what it does, the file, and the page reader's
// text when it is refused (none when the file is read after all).
struct HostileTree {
    const char* what;
    std::string bytes;
    std::optional<std::string> refusal;
};

// The catalog (1), the page (3) with its content (4) and font (5), and the page tree's root (2)
// with kids given here; nodes of the tree from object 10 on.
inline std::vector<HostileTree> hostilePageTrees() {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources "
                             "<< /Font << /F1 5 0 R >> >> >>";
    const std::map<int, std::string> content{{4, streamObject("", "BT /F1 24 Tf 20 100 Td (Hostile) Tj ET")}};
    auto tree = [&](const std::string& root, std::map<int, std::string> nodes = {}) {
        nodes[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        nodes[2] = root;
        nodes[3] = page;
        nodes[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
        return compressedFile(nodes, content);
    };
    std::map<int, std::string> deep;
    constexpr int levels = 100'000;
    for (int level = 0; level < levels; ++level) {
        const int number = 10 + level;
        const std::string kid = level + 1 < levels ? std::to_string(number + 1) : "3";
        deep[number] = "<< /Type /Pages /Kids [" + kid + " 0 R] /Count 1 /Parent " +
                       std::to_string(level == 0 ? 2 : number - 1) + " 0 R >>";
    }
    std::string many;
    many.reserve(12'000'000);
    for (int i = 0; i < 2'000'000; ++i) many += "3 0 R ";
    return {
        {"a page tree whose node lists the root among its kids",
         tree("<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 >>",
              {{10, "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>"}}),
         "the PDF's page tree leads back into itself"},
        {"a page tree nested 100000 levels deep", tree("<< /Type /Pages /Kids [10 0 R] /Count 1 >>", deep),
         "the PDF's page tree is nested more than 64 levels deep"},
        {"a page tree of 2000000 entries", tree("<< /Type /Pages /Kids [" + many + "] /Count 2000000 >>"),
         "the PDF's page tree holds more than 1,000,000 entries"},
        // poppler believes no count beyond the file's objects: the file has no pages it will draw.
        {"a page tree that declares 2147483647 pages and holds one",
         tree("<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>"), "the PDF has no pages"},
        {"a page tree that declares 5 pages and holds one", tree("<< /Type /Pages /Kids [3 0 R] /Count 5 >>"),
         std::nullopt},
    };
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
    const std::string smallJpeg = jpeg;
    std::string wideJpeg = jpeg;
    jpeg.replace(jpeg.find("\xFF\xC0") + 5, 4, "\xFF\xDC\xFF\xDC");
    wideJpeg.replace(wideJpeg.find("\xFF\xC0") + 5, 4, std::string("\x4E\x20\x4E\x20", 4)); // 20000 × 20000
    // A JPEG 2000 code stream: its SIZ segment declares 60000 × 60000 pixels in one tile of one
    // 8-bit component; a JP2 file wraps the same in its boxes.
    const std::string codeStream = std::string("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8) + be32(60000) + be32(60000) +
                                   be32(0) + be32(0) + be32(60000) + be32(60000) + be32(0) + be32(0) +
                                   std::string("\x00\x01\x07\x01\x01", 5) + std::string("\xFF\xD9", 2);
    const std::string jp2 = be32(12) + "jP  " + be32(0x0D0A870A) + be32(20) + "ftypjp2 " + be32(0) + "jp2 " +
                            be32(std::uint32_t(8 + codeStream.size())) + "jp2c" + codeStream;
    // A JBIG2 stream of one segment, the page's information: 8 pixels wide and 2^31 rows high.
    const std::string jbig2 = be32(0) + std::string("\x30\x00\x01", 3) + be32(19) + be32(8) + be32(0x80000000u) +
                              be32(0) + be32(0) + std::string("\x00\x00\x00", 3);
    auto encoded = [&](const std::string& filter, const std::string& data) {
        return hostileFile(
            {{6, streamObject("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace "
                              "/DeviceGray /BitsPerComponent " +
                                  std::string(filter == "/JBIG2Decode" ? "1" : "8") + " /Filter " + filter,
                              data)}},
            "", drawn);
    };
    // Header boxes, each to the end of its parent, nested half a million deep: no size, deflated to a few KB.
    std::string nestedBoxes;
    for (int level = 0; level < (4 << 20) / 8 - 8; ++level) nestedBoxes += be32(0) + "jp2h";
    std::string padding = "\xFF\xD8";
    for (int i = 0; i < 80; ++i) padding += std::string("\xFF\xE1\xFF\xFF", 4) + std::string(65533, 'x');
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
                     "", "q 200 0 0 200 0 0 cm /Im0 Do Q BT 3 Tr /F1 24 Tf 20 100 Td (Hostile) Tj ET")},
        {"an image's JPEG header declares 20000 × 20000 pixels behind a dictionary of 16 × 16",
         encoded("/DCTDecode", wideJpeg)},
        {"an image's JPEG 2000 code stream declares 60000 × 60000 pixels", encoded("/JPXDecode", codeStream)},
        {"an image's JP2 file declares 60000 × 60000 pixels in its code stream", encoded("/JPXDecode", jp2)},
        {"an image's JBIG2 page declares 2147483648 rows", encoded("/JBIG2Decode", jbig2)},
        {"an image's JP2 file nests its header boxes half a million deep, all deflated",
         encoded("[/FlateDecode /JPXDecode]", deflated(nestedBoxes)), false},
        {"an image's JPEG header lies past 5 MiB of padding, all deflated",
         encoded("[/FlateDecode /DCTDecode]", deflated(padding + jpeg.substr(2)))},
        {"an image's deflated JPEG declares 20000 × 20000 pixels",
         encoded("[/FlateDecode /DCTDecode]", deflated(wideJpeg))},
        {"a good deflated JPEG of 16 × 16 declares nothing past the limits",
         encoded("[/FlateDecode /DCTDecode]", deflated(smallJpeg)), false},
        {"a good JPEG 2000 code stream of 16 × 16 declares nothing past the limits",
         encoded("/JPXDecode",
                 [&] {
                     auto small = codeStream;
                     for (std::size_t at : {8u, 12u, 24u, 28u}) small.replace(at, 4, be32(16));
                     return small;
                 }()),
         false},
    };
}

// Pages whose content, fonts or inline images declare more than drawing them may cost: a few
// kilobytes each, which inflate to megabytes of operators or maps.
// A Type 1 font program's encrypted part, encrypted or decrypted as eexec does.
inline std::string eexec(const std::string& bytes, bool encrypt) {
    std::uint16_t r = 55665;
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        const auto other = static_cast<unsigned char>(c ^ (r >> 8));
        const unsigned char cipher = encrypt ? other : c;
        r = static_cast<std::uint16_t>((cipher + r) * 52845u + 22719u);
        out += char(other);
    }
    return out;
}

// A font program whose private part declares `glyphs` glyphs and holds one, as a FontFile stream.
inline std::string type1Program(const std::string& glyphs) {
    const std::string clear = "%!PS-AdobeFont-1.0: Tiny 001\n12 dict begin /FontName /Tiny def /FontType 1 def "
                              "/PaintType 0 def /FontMatrix [0.001 0 0 0.001 0 0] readonly def /FontBBox {0 0 1000 "
                              "1000} readonly def /Encoding StandardEncoding def currentdict end\ncurrentfile eexec\n";
    const std::string secret = "\x01\x02\x03\x04dup /Private 8 dict dup begin /RD {string currentfile exch readstring "
                               "pop} executeonly def /ND {noaccess def} executeonly def /BlueValues [] def /password "
                               "5839 def 2 index /CharStrings " +
                               glyphs +
                               " dict dup begin\n/.notdef 4 RD \x01\x02\x03\x04 ND\nend\nend\nreadonly put\n"
                               "dup /FontName get exch definefont pop\nmark currentfile closefile\n";
    const std::string trailer = "\n" + std::string(512, '0') + "\ncleartomark\n";
    return streamObject("/Length1 " + std::to_string(clear.size()) + " /Length2 " + std::to_string(secret.size()) +
                            " /Length3 " + std::to_string(trailer.size()),
                        clear + eexec(secret, true) + trailer);
}

// A page in a Type 3 font (object 5) whose glyphs are `procedures`, a dictionary of names and
// their streams.
inline std::map<int, std::string> type3Font(const std::string& procedures) {
    return {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 "
                "0 R >> >> >>"},
            {5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/CharProcs 8 0 R /Encoding << /Type /Encoding /Differences [72 /g0 111 /g1] >> /FirstChar 72 "
                "/LastChar 111 /Widths [" +
                    [] {
                        std::string widths;
                        for (int code = 72; code <= 111; ++code) widths += "600 ";
                        return widths;
                    }() +
                    "] >>"},
            {8, procedures}};
}

inline std::vector<HostilePage> hostilePages() {
    const auto contentOf = [](const std::string& deflatedContent) {
        return hostileFile({{4, streamObject("/Filter /FlateDecode", deflatedContent)}});
    };
    const std::string text = "BT /F1 24 Tf 20 100 Td (Hostile) Tj ET\n";
    const std::string pixels = std::string(64, '\x80');
    return {
        {"2000000 nested q", contentOf(deflatedRepeats(text, "q ", 2'000'000)),
         "page 1 nests its graphics states more than 1,000 levels deep"},
        {"one path of 4000000 segments", contentOf(deflatedRepeats(text + "0 0 m\n", "1 1 l ", 4'000'000, "S\n")),
         "page 1 draws more than 2,000,000 path segments"},
        {"a form drawn 3000 times, each of 1000 segments",
         hostileFile({{4, streamObject("/Filter /FlateDecode", deflatedRepeats(text, "/Fm0 Do\n", 3000))},
                      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                          "/Font << /F1 5 0 R >> /XObject << /Fm0 7 0 R >> >> >>"},
                      {7, streamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode",
                                       deflatedRepeats("0 0 m ", "1 1 l ", 999, "S"))}}),
         "page 1 draws more than 2,000,000 path segments"},
        {"a form drawn first, then 2000001 segments of the page's own",
         hostileFile({{4, streamObject("/Filter /FlateDecode",
                                       deflatedRepeats(text + "/Fm0 Do\n0 0 m\n", "1 1 l ", 2'000'000, "S\n"))},
                      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                          "/Font << /F1 5 0 R >> /XObject << /Fm0 7 0 R >> >> >>"},
                      {7, streamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 1 1 l S")}}),
         "page 1 draws more than 2,000,000 path segments"},
        {"a font whose ToUnicode map inflates to 8 MiB",
         hostileFile({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>"},
                      {7, streamObject("/Filter /FlateDecode", deflatedRepeats("", "% map\n", (8 << 20) / 6))}}),
         "page 1 uses a font whose character map is larger than 4 MiB"},
        {"an inline image whose predictor declares 268435455 columns",
         contentOf(deflated(text + "BI /W 8 /H 8 /BPC 8 /CS /G /F /Fl /DP << /Predictor 15 /Columns 268435455 >> ID " +
                            deflated(pixels) + "\nEI\n")),
         "page 1 holds an image whose rows are longer than an image's row may be"},
        {"an inline image of 100000 × 100000 pixels",
         contentOf(deflated(text + "BI /W 100000 /H 100000 /BPC 8 /CS /G ID " + pixels + "\nEI\n")),
         "page 1 holds an image of more pixels than an image may have"},
        {"an embedded Type 1 program that declares 99999999 glyphs",
         hostileFile({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Tiny /FontDescriptor 7 0 R >>"},
                      {7, "<< /Type /FontDescriptor /FontName /Tiny /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                          "/Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 8 0 R >>"},
                      {8, type1Program("99999999")}}),
         "page 1 uses a font that declares more than 65,535 glyphs"},
        {"a Type 3 glyph of 3000000 segments",
         compressedFile(
             type3Font("<< /g0 7 0 R /g1 7 0 R >>"),
             {{4, streamObject("", text)},
              {7, streamObject("/Filter /FlateDecode", deflatedRepeats("600 0 d0 0 0 m ", "1 1 l ", 3'000'000, "S"))}}),
         "page 1 uses a font whose glyph draws more than 2,000,000 path segments"},
        {"a font whose widths list 300000 entries",
         compressedFile({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                             "/Font << /F1 5 0 R >> >> >>"},
                         {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar 299999 "
                             "/Widths [" +
                                 [] {
                                     std::string widths;
                                     for (int i = 0; i < 300'000; ++i) widths += "500 ";
                                     return widths;
                                 }() +
                                 "] >>"}},
                        {{4, streamObject("", text)}}),
         "page 1 uses a font whose widths take more than 196,608 entries"},
    };
}

// A copy for an archive whose cross-reference table lists one font object of 60 KB, that the
// archive writes again with its glyph map, 20,000 times: 400 KB that would ask for 1.2 GB.
inline std::string overlappingCopy() {
    std::string out = "%PDF-1.5\n";
    const std::size_t catalog = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const std::size_t pages = out.size();
    out += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const std::size_t font = out.size();
    out += "3 0 obj\n<< /Type /Font /Subtype /CIDFontType2 /Pad (" + std::string(60'000, 'x') + ") >>\nendobj\n";
    constexpr int copies = 20'000;
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(copies + 3) + "\n0000000000 65535 f \n";
    char entry[32];
    for (const std::size_t offset : {catalog, pages}) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", font);
    for (int i = 0; i < copies; ++i) out += entry;
    out += "trailer\n<< /Size " + std::to_string(copies + 3) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
}

} // namespace qor::test
