/*
 * Makes image files in memory as byte strings and renders PDFs back to pixels, so a test can feed
 * a picture in and look at what came out. Ordinary JPEG, PNG, TIFF and HEIC samples go through the
 * format libraries, while odd ones are either patched into a real file or assembled field by field
 * with the small byte writers. The byte writers append to a string, so the order of calls is the
 * file layout. Offsets inside the hand-built files are computed from the sizes of the parts before
 * them, and a changed field means recomputing those sums.
 */
#include "testing/PictureSamples.h"

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tiffio.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>

namespace qor::test {

namespace fs = std::filesystem;

namespace {

// Appends the low byte first, so 0x0112 becomes 12 01; bits above the sixteenth are dropped.
void put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putBig32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(v >> shift & 0xFF);
}

// The length field counts the data alone, while the checksum covers type and data together, which
// is why the two are joined first.
void pngChunk(std::string& out, std::string_view type, const std::string& data) {
    putBig32(out, std::uint32_t(data.size()));
    const std::string body = std::string(type) + data;
    out += body;
    putBig32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An EXIF APP1 segment, little-endian: orientation, resolution and a GPS-like text.
std::string exifSegment(int orientation, double dpi) {
    // The explicit length keeps the NUL that ends the four-byte signature; the 8 after it says the
    // directory follows the header at once.
    std::string tiff = std::string("II*\0", 4);
    put32(tiff, 8);
    const int entries = dpi > 0 ? 5 : 2;
    // Values too long for an entry start after the header, the entry count, the entries and the
    // next-directory field: 8 + 2 + 60 + 4 = 74 with five entries, 38 with two. The count must
    // match the entry calls below.
    const std::uint32_t data = 8 + 2 + 12 * std::uint32_t(entries) + 4;
    put16(tiff, std::uint32_t(entries));
    const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        put16(tiff, tag);
        put16(tiff, type);
        put32(tiff, count);
        put32(tiff, value);
    };
    const std::string place = "GPS 48.8584 N 2.2945 E";
    entry(0x010E, 2, std::uint32_t(place.size() + 1), data); // description: where it was taken
    // A short sits in the first two bytes of the four-byte value field, and writing it as a
    // little-endian 32-bit number puts it there.
    entry(0x0112, 3, 1, std::uint32_t(orientation));
    if (dpi > 0) {
        // The resolution fraction follows the text and its NUL, at 74 + 23 = 97. Both axes point
        // to this one fraction.
        const std::uint32_t rationals = data + std::uint32_t(place.size() + 1);
        entry(0x011A, 5, 1, rationals);
        entry(0x011B, 5, 1, rationals);
        entry(0x0128, 3, 1, 2);
    }
    put32(tiff, 0);
    tiff += place;
    tiff += '\0';
    if (dpi > 0) {
        // Stored as hundredths over 100, so 300 dpi is 30000/100 and digits past the second
        // decimal are cut off.
        put32(tiff, std::uint32_t(dpi * 100));
        put32(tiff, 100);
    }
    // Offsets inside the TIFF block count from its own first byte, so the six-byte Exif prefix is
    // added only after they are settled.
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    std::string segment = "\xFF\xE1";
    // The segment length is big-endian, unlike the block inside, and counts its own two bytes but
    // not the marker. With a resolution the body is 111 bytes and the field holds 113.
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xFF);
    return segment + body;
}

// The manager must stay the first member: libjpeg hands back only a pointer to it, and failed
// casts that pointer to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that its error handler never return, and the default one ends the process. This
// one jumps back into encode, where the failure becomes an exception.
void failed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// Expects rows packed without padding, width * components bytes each, and throws
// std::runtime_error when libjpeg reports an error.
std::string encode(int width, int height, int components, J_COLOR_SPACE space,
                   const std::vector<std::uint8_t>& pixels) {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = failed;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_create_compress(&info);
    // Zero on the first pass; a later libjpeg error lands here again with 1. It has to be set
    // before any call below that may fail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        throw std::runtime_error("jpeg");
    }
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    // The defaults depend on the input colour space, so that is set first. Quality comes after
    // them, since they would reset it; TRUE keeps the quantization tables within baseline limits.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[std::size_t(info.next_scanline) * std::size_t(width * components)]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg allocated the buffer and sets its final address and size on finishing, so it is
    // copied only now and then released with free.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

} // namespace

// Pixels start white, and clearing green and blue leaves red. Halves round down, so a 5 by 5
// picture gets a 2 by 2 red corner.
Raster uprightPicture(int width, int height) {
    Raster image{width, height, 3, std::vector<std::uint8_t>(std::size_t(width * height * 3), 255)};
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            auto* p = &image.pixels[std::size_t((y * width + x) * 3)];
            p[1] = p[2] = 0;
        }
    return image;
}

// Walks the stored pixels and looks up which upright pixel each one shows. Orientations 5 to 8
// swap the sides. For example, with orientation 6 a 4 by 2 picture is stored 2 by 4, and stored
// (0, 0) takes dx = 4 - 1 - 0 = 3, dy = 0, the upright top right corner.
Raster storedFor(const Raster& upright, int orientation) {
    const bool turned = orientation >= 5;
    const int sw = turned ? upright.height : upright.width;
    const int sh = turned ? upright.width : upright.height;
    Raster stored{sw, sh, 3, std::vector<std::uint8_t>(std::size_t(sw * sh * 3))};
    for (int sy = 0; sy < sh; ++sy)
        for (int sx = 0; sx < sw; ++sx) {
            int dx = sx, dy = sy;
            switch (orientation) {
            case 2:
                dx = sw - 1 - sx;
                break;
            case 3:
                dx = sw - 1 - sx, dy = sh - 1 - sy;
                break;
            case 4:
                dy = sh - 1 - sy;
                break;
            case 5:
                dx = sy, dy = sx;
                break;
            case 6:
                dx = sh - 1 - sy, dy = sx;
                break;
            case 7:
                dx = sh - 1 - sy, dy = sw - 1 - sx;
                break;
            case 8:
                dx = sy, dy = sw - 1 - sx;
                break;
            default:
                break;
            }
            std::memcpy(&stored.pixels[std::size_t((sy * sw + sx) * 3)],
                        &upright.pixels[std::size_t((dy * upright.width + dx) * 3)], 3);
        }
    return stored;
}

// Both segments go in right after the two-byte start marker, ahead of what the encoder wrote. The
// pixels are taken as given, so the caller turns them with storedFor to match the tag.
std::string exifJPEG(const Raster& pixels, int orientation, double dpi) {
    const std::string plain = encode(pixels.width, pixels.height, 3, JCS_RGB, pixels.pixels);
    const std::string comment = "taken at home";
    std::string marker = "\xFF\xFE";
    marker += char(0);
    // The comment length fits one byte, 13 + 2 = 15, so the high byte above is simply 0.
    marker += char(comment.size() + 2);
    return plain.substr(0, 2) + exifSegment(orientation, dpi) + marker + comment + plain.substr(2);
}

// Arguments are ink amounts, with 255 as full ink; they are stored inverted, so full ink becomes 0
// and no ink 255.
std::string cmykJPEG(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
    std::vector<std::uint8_t> inks;
    for (int i = 0; i < width * height; ++i)
        inks.insert(inks.end(),
                    {std::uint8_t(255 - c), std::uint8_t(255 - m), std::uint8_t(255 - y), std::uint8_t(255 - k)});
    return encode(width, height, 4, JCS_CMYK, inks);
}

std::string grayJPEG(int width, int height, std::uint8_t level) {
    return encode(width, height, 1, JCS_GRAYSCALE, std::vector<std::uint8_t>(std::size_t(width * height), level));
}

std::string halfTransparentPNG(int width, int height) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rgba.insert(rgba.end(), {255, 0, 0, std::uint8_t(x < width / 2 ? 255 : 0)});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no output buffer this call only reports how much room is needed. The second call writes
    // the file and sets size to the bytes used, to which the string is then cut.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("png");
    out.resize(size);
    return out;
}

std::string multiPageTIFF(const std::vector<TiffPage>& pages) {
    // The process ID keeps test programs running side by side apart. Calls within one process
    // share the name, so they must not overlap.
    const fs::path path = fs::temp_directory_path() / ("pages-" + std::to_string(::getpid()) + ".tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("tiff");
    for (const TiffPage& page : pages) {
        // Page sizes are those of the upright picture; the tags below take the stored size, which
        // has its sides swapped for orientations 5 to 8.
        const Raster pixels = storedFor(uprightPicture(page.width, page.height), page.orientation);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(pixels.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(pixels.height));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(page.orientation));
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.dpi);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.dpiY > 0 ? page.dpiY : page.dpi);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        for (int y = 0; y < pixels.height; ++y)
            TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(&pixels.pixels[std::size_t(y) * pixels.rowBytes()]),
                              std::uint32_t(y), 0);
        // Ends this page and begins the next, so the tags have to be set afresh for each one.
        TIFFWriteDirectory(tiff);
    }
    // Closing flushes the file, so it must come before the bytes are read back.
    TIFFClose(tiff);
    std::string bytes = readFile(path);
    fs::remove(path);
    return bytes;
}

std::optional<std::string> heic(const Raster& pixels) {
    // Lets a test tell a missing HEVC encoder from a broken picture and skip itself; a failed
    // encode also ends in nullopt, through the empty string below.
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) return std::nullopt;
    heif_image* image = nullptr;
    heif_image_create(pixels.width, pixels.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, pixels.width, pixels.height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // The plane's stride may be wider than a row of pixels, so rows are copied one by one.
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(plane + std::size_t(y * stride), &pixels.pixels[std::size_t(y) * pixels.rowBytes()],
                    pixels.rowBytes());
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    const heif_error encoded = heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    heif_encoder_release(encoder);
    heif_image_release(image);
    std::string out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // libheif passes the pointer given to heif_context_write back as target, here the output
    // string.
    writer.write = [](heif_context*, const void* data, size_t size, void* target) {
        static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (encoded.code == heif_error_Ok) heif_context_write(context, &writer, &out);
    heif_context_free(context);
    if (out.empty()) return std::nullopt;
    return out;
}

// A PNG whose header declares the size, and a few zero bytes of image data.
std::string declaredPNG(std::uint32_t width, std::uint32_t height, int bits, int colourType, bool interlaced) {
    std::string header;
    putBig32(header, width);
    putBig32(header, height);
    header += char(bits);
    header += char(colourType);
    // Compression and filter method, both 0, the only values PNG defines.
    header += std::string(2, '\0');
    header += char(interlaced ? 1 : 0);
    std::string out = "\x89PNG\r\n\x1A\n";
    pngChunk(out, "IHDR", header);
    // The stream is valid zlib but unpacks to just 64 bytes, whatever size the header claims.
    std::string zeros(64, '\0');
    uLongf size = compressBound(uLong(zeros.size()));
    std::string data(size, '\0');
    compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
             uLong(zeros.size()));
    data.resize(size);
    pngChunk(out, "IDAT", data);
    pngChunk(out, "IEND", "");
    return out;
}

// A real JPEG with its frame header's size replaced.
std::string jpegDeclaring(std::uint16_t width, std::uint16_t height) {
    std::string jpeg = grayJPEG(16, 16, 90);
    // From the marker, two bytes of marker, two of length and one of sample precision precede the
    // size, so height is at 5 and width at 7. A height of 300 is written as 01 2C.
    const std::size_t frame = jpeg.find("\xFF\xC0");
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

// A real JPEG whose first Huffman table claims more codes than a table holds.
std::string jpegWithBogusHuffmanTable() {
    std::string jpeg = grayJPEG(16, 16, 90);
    // The 16 counts of codes per length follow marker, length and table number, hence offset 5.
    // All at 255 they add up to 4080, where a table holds at most 256.
    const std::size_t table = jpeg.find("\xFF\xC4");
    for (std::size_t i = 0; i < 16; ++i) jpeg[table + 5 + i] = char(0xFF);
    return jpeg;
}

std::string heicDeclaring(std::string heic, std::uint32_t width, std::uint32_t height) {
    std::string size;
    putBig32(size, width);
    putBig32(size, height);
    // Width and height lie 8 bytes past the start of the type, after the type itself and the
    // version and flags. The bound keeps the replacement inside the string.
    for (std::size_t box = heic.find("ispe"); box != std::string::npos && box + 16 <= heic.size();
         box = heic.find("ispe", box + 4))
        heic.replace(box + 8, 8, size);
    return heic;
}

namespace {

void putBig16(std::string& out, std::uint32_t v) {
    out += char(v >> 8 & 0xFF);
    out += char(v & 0xFF);
}

// The size counts its own four bytes and the type, so a 12-byte body gives 20.
std::string box(std::string_view type, const std::string& body) {
    std::string out;
    putBig32(out, std::uint32_t(8 + body.size()));
    return out + std::string(type) + body;
}

// The version is the top byte and the flags the lower three: 0x02000001 is version 2 with flag 1.
std::string fullBox(std::string_view type, std::uint32_t versionAndFlags, const std::string& body) {
    std::string head;
    putBig32(head, versionAndFlags);
    return box(type, head + body);
}

// The whole box of that type inside the bytes (its size just before the type), or nothing.
std::string boxIn(const std::string& bytes, std::string_view type) {
    // Finds the type by its bytes alone, without walking the box structure, so the first match
    // wins. The result includes the 8-byte header.
    const std::size_t at = bytes.find(type);
    if (at == std::string::npos || at < 4) return {};
    std::uint32_t size = 0;
    for (std::size_t i = at - 4; i < at; ++i) size = size << 8 | static_cast<unsigned char>(bytes[i]);
    return bytes.substr(at - 4, size);
}

} // namespace

// Item 1 is the coded tile and item 2 the grid, which refers to item 1 once per cell. Rows and
// columns must each be 1 to 256, and their product must fit the 16-bit reference count.
std::string heicGrid(const std::string& tileHeic, const DeclaredGrid& grid) {
    const std::string hvcC = boxIn(tileHeic, "hvcC");
    // The whole payload becomes item 1, so the source should hold a single picture. Without an
    // mdat box, substr throws std::out_of_range.
    const std::string tileData = boxIn(tileHeic, "mdat").substr(8);
    const std::string tileIspe = boxIn(tileHeic, "ispe");
    const std::uint32_t tiles = grid.columns * grid.rows;
    // Version 0, flag 1 for 32-bit output sizes, then rows and columns less one: 0, 1, 1, 1 for a
    // 2 by 2 grid.
    std::string gridData{'\0', '\1', char(grid.rows - 1), char(grid.columns - 1)};
    putBig32(gridData, grid.outputWidth);
    putBig32(gridData, grid.outputHeight);
    std::string ispe;
    putBig32(ispe, grid.ispeWidth);
    putBig32(ispe, grid.ispeHeight);
    const auto meta = [&](std::uint32_t dataOffset) {
        std::string hdlr(4, '\0');
        hdlr += "pict" + std::string(13, '\0');
        std::string pitm;
        // The primary item is the grid, so a reader opens that and not the lone tile.
        putBig16(pitm, 2);
        std::string infes;
        putBig16(infes, 2);
        // Flag 1 marks the tile as hidden. The explicit lengths here keep the NULs inside the
        // literals.
        infes += fullBox("infe", 0x02000001, std::string("\0\1\0\0hvc1\0", 9));
        infes += fullBox("infe", 0x02000000, std::string("\0\2\0\0grid\0", 9));
        std::string dimg;
        putBig16(dimg, 2);
        putBig16(dimg, tiles);
        for (std::uint32_t i = 0; i < tiles; ++i) putBig16(dimg, 1);
        std::string iloc;
        // Offsets and lengths take four bytes each, and there is no base offset, so none is
        // written below.
        putBig16(iloc, 0x4400);
        putBig16(iloc, 2);
        // Method 0 counts the offset from the start of the file, method 1 from the start of the
        // idat payload. That is why only the tile needs dataOffset.
        for (const auto& [id, method, offset, length] :
             {std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::size_t>{1, 0, dataOffset, tileData.size()},
              {2, 1, 0, gridData.size()}}) {
            putBig16(iloc, id);
            putBig16(iloc, method);
            putBig16(iloc, 0);
            putBig16(iloc, 1);
            putBig32(iloc, offset);
            putBig32(iloc, std::uint32_t(length));
        }
        std::string ipma;
        putBig32(ipma, 2);
        // Property numbers are positions in ipco, from 1: the tile uses 1, its decoder setup,
        // marked essential by the top bit, and 2, its size; the grid uses 3. Reordering ipco means
        // changing these bytes.
        ipma += std::string("\0\1\2\x81\2", 5);
        ipma += std::string("\0\2\1\3", 4);
        const std::string properties =
            box("ipco", hvcC + tileIspe + fullBox("ispe", 0, ispe)) + fullBox("ipma", 0, ipma);
        return fullBox("meta", 0,
                       fullBox("hdlr", 0, hdlr) + fullBox("pitm", 0, pitm) + fullBox("iinf", 0, infes) +
                           fullBox("iref", 0, box("dimg", dimg)) + fullBox("iloc", 0x01000000, iloc) +
                           box("idat", gridData) + box("iprp", properties));
    };
    const std::string ftyp = box("ftyp", std::string("heic\0\0\0\0mif1heic", 16));
    // The offset takes four bytes whatever its value, so a trial meta with 0 has the final length.
    // The 8 steps over the mdat header.
    const std::uint32_t dataOffset = std::uint32_t(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(dataOffset) + box("mdat", tileData);
}

// A little-endian TIFF of one strip or tile of 16 bytes, its directory repeated as asked.
std::string declaredTIFF(const DeclaredTiff& d) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type; // 3 short, 4 long
        std::uint32_t value;
    };
    // Stands for the data offset, unknown until the entries are counted. Any entry with this value
    // is replaced when written, so a declared width of 0xFFFFFFFF would be too.
    constexpr std::uint32_t dataPlace = 0xFFFFFFFF;
    std::vector<Entry> entries{
        {256, 4, d.width}, {257, 4, d.height}, {258, 3, d.bits}, {259, 3, d.compression}, {262, 3, 1}};
    // TIFF wants entries in ascending tag order, so the strip and tile sets are each appended
    // whole, with larger tags than those above.
    if (d.tileWidth > 0)
        entries.insert(entries.end(),
                       {{277, 3, 1}, {322, 4, d.tileWidth}, {323, 4, d.tileLength}, {324, 4, dataPlace}, {325, 4, 16}});
    else
        entries.insert(entries.end(), {{273, 4, dataPlace}, {277, 3, 1}, {278, 4, d.rowsPerStrip}, {279, 4, 16}});
    // Nine entries for strips make 2 + 108 + 4 = 114 bytes. Three such directories start at 8, 122
    // and 236, and the data they share at 350.
    const std::uint32_t directoryBytes = 2 + 12 * std::uint32_t(entries.size()) + 4;
    const std::uint32_t data = 8 + directoryBytes * d.directories;
    std::string out("II*\0", 4);
    put32(out, 8);
    for (std::uint32_t n = 0; n < d.directories; ++n) {
        put16(out, std::uint32_t(entries.size()));
        for (const Entry& entry : entries) {
            put16(out, entry.tag);
            put16(out, entry.type);
            put32(out, 1);
            put32(out, entry.value != dataPlace ? entry.value : d.dataOffset ? d.dataOffset : data);
        }
        // Each directory points to the next, and 0 ends the chain.
        put32(out, n + 1 < d.directories ? 8 + directoryBytes * (n + 1) : 0);
    }
    return out + std::string(16, '\x7F');
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::array<int, 3> RenderedPage::at(double x, double y) const {
    // A fraction of 1 would land one past the edge, so it is held to the last pixel; 0.25 of 200
    // pixels is column 50.
    const int px = std::min(pixels.width - 1, int(x * pixels.width));
    const int py = std::min(pixels.height - 1, int(y * pixels.height));
    const auto* p = &pixels.pixels[std::size_t(py) * pixels.rowBytes() + std::size_t(px) * 3];
    return {p[0], p[1], p[2]};
}

std::vector<RenderedPage> renderPDF(const fs::path& pdf, double dpi) {
    std::vector<RenderedPage> pages;
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf.string()));
    // A PDF that can't be loaded gives no pages, so a test should check the count before it
    // indexes.
    if (!document) return pages;
    for (int i = 0; i < document->pages(); ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        // The media box is in points and doesn't change with dpi, unlike the pixel size of the
        // drawn image.
        const poppler::rectf box = page->page_rect(poppler::media_box);
        poppler::page_renderer renderer;
        renderer.set_image_format(poppler::image::format_rgb24);
        const poppler::image drawn = renderer.render_page(page.get(), dpi, dpi);
        RenderedPage rendered{box.width(), box.height(), {drawn.width(), drawn.height(), 3, {}}};
        const auto* data = reinterpret_cast<const std::uint8_t*>(drawn.const_data());
        // Poppler's rows may carry padding, which is left out so that the raster is packed as at
        // expects.
        for (int y = 0; y < drawn.height(); ++y) {
            const auto* row = data + std::size_t(y) * std::size_t(drawn.bytes_per_row());
            rendered.pixels.pixels.insert(rendered.pixels.pixels.end(), row, row + rendered.pixels.rowBytes());
        }
        pages.push_back(std::move(rendered));
    }
    return pages;
}

} // namespace qor::test
