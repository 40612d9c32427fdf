/*
 * Turns a picture held in memory into a PDF with one page for each image in it. The leading bytes
 * choose a Source, which hands out one Image at a time; frame() sizes and turns its page, and
 * Writer puts out the objects while counting bytes for the cross-reference table. One Budget is
 * shared by the whole run and is charged before pixels are decoded. JPEG data is copied undecoded,
 * while other pixels come as rows that can be read repeatedly. The picture's bytes must stay in
 * place until write() returns, since sources, JPEG pieces and row passes only view them. Damage
 * throws FileError, and a limit passed throws PictureRefused.
 */
#include "QorPages/PicturePDF.h"

#include "QorPages/FileError.h"
#include "QorPages/HeifBoxes.h"

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qor::PicturePDF {

namespace {

constexpr double pointsPerInch = 72;

// For input that contradicts itself or can't be decoded; refuse() is for input that may be sound
// but asks for more than the limits give.
[[noreturn]] void corrupt() { throw FileError(FileError::Code::fileReadCorruptFile); }

[[noreturn]] void refuse(const std::string& why) { throw PictureRefused(why); }

// Rounds down, so 268,435,456 reads as "268 million".
std::string millions(std::int64_t count) { return std::to_string(count / 1'000'000) + " million"; }

// Rounds up, so 1,500,000 bytes read as "2 MB" and a single byte as "1 MB".
std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + 999'999) / 1'000'000) + " MB"; }

// What a file declares, checked before anything is allocated for it; the pixels of all its
// images add up.
class Budget {
public:
    // The sign is tested before single() takes the sides as unsigned, where a negative one would
    // turn into a huge number. Each image is held to the limit for one picture before it joins the
    // total.
    void image(std::int64_t width, std::int64_t height) {
        if (width <= 0 || height <= 0) corrupt();
        single(width, height);
        total += width * height;
        if (total > maxFilePixels)
            refuse("declares " + millions(total) + " pixels in all, more than the " + millions(maxFilePixels) +
                   " a file may have");
    }
    // One image of the file, or a part of one, within what a picture may have.
    static void single(std::uint64_t width, std::uint64_t height) {
        // The sides come first, so the product is taken only of numbers already known to be small.
        if (width > std::uint64_t(maxSide) || height > std::uint64_t(maxSide) ||
            width * height > std::uint64_t(maxPixels))
            refuse("declares " + std::to_string(width) + " × " + std::to_string(height) +
                   " pixels, more than a picture may have (" + std::to_string(maxSide) + " on a side and " +
                   millions(maxPixels) + " in all)");
    }
    static void images(std::uint64_t count) {
        if (count > std::uint64_t(maxImages))
            refuse("holds " + std::to_string(count) + " pictures, more than the " + std::to_string(maxImages) +
                   " a file may have");
    }
    static void bits(std::int64_t perSample) {
        if (perSample < 1) corrupt();
        if (perSample > maxBitsPerSample)
            refuse("declares " + std::to_string(perSample) + " bits per sample, more than the " +
                   std::to_string(maxBitsPerSample) + " a picture may have");
    }
    // Weighs what one step holds at the same time. Unlike the pixels, these bytes aren't added up
    // from image to image.
    static void memory(std::uint64_t bytes) {
        if (bytes > maxDecodeBytes)
            refuse("needs " + megabytes(bytes) + " at once to decode, more than the " + megabytes(maxDecodeBytes) +
                   " a picture may take");
    }

private:
    std::int64_t total = 0;
};

using RowSink = std::function<void(const std::uint8_t*)>;

// The pixels of an image that isn't passed through as JPEG, read again from the top for each pass
// over them: each row holds `colour` samples (1 or 3) and with `alpha` one more for each pixel.
struct Rows {
    int colour = 3;
    bool alpha = false;
    // Must give the same rows on each call: writeImage may run it three times, to look for
    // transparency, to write the mask and to write the colours.
    std::function<void(const RowSink&)> pass;
};

// One image of a picture file as its page takes it: JPEG data passed through, or rows of 8-bit
// pixels (gray or RGB) with an optional alpha plane.
struct Image {
    int width = 0;
    int height = 0;
    // Dots per inch; 0 means the file states none, and frame() then chooses.
    double dpiX = 0;
    double dpiY = 0;
    // Numbered 1 to 8 as in EXIF and TIFF. The pixels stay as stored, and the page's matrix does
    // the turning.
    int orientation = 1;
    // Samples per pixel: 1 gray, 3 RGB, 4 for a CMYK JPEG. It decides the colour space named in
    // the PDF.
    int components = 3;
    std::vector<std::string_view> jpeg; // the stream's pieces, in order
    std::string ownJPEG;                // what jpeg points into when written here
    bool invertedCMYK = false;          // Adobe's CMYK JPEGs store their inks inverted
    // Used only when both `jpeg` and `ownJPEG` are empty.
    Rows rows;
};

// The pieces of a JPEG stream without its application segments and comments (the Adobe segment
// excepted); none when the bytes are no JPEG stream.
std::vector<std::string_view> jpegPieces(std::string_view jpeg) {
    if (!jpeg.starts_with("\xFF\xD8")) return {};
    std::vector<std::string_view> pieces{jpeg.substr(0, 2)};
    std::size_t at = 2;
    // A marker and its length take four bytes, so with fewer left no further segment can be read.
    while (at + 4 <= jpeg.size()) {
        if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return {};
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xFF) {
            // Any number of 0xFF bytes may stand before a marker's code, so the search moves one
            // byte and looks again.
            ++at; // fill byte
            continue;
        }
        // From the start of the scan on, the stream is taken as it is.
        if (marker == 0xDA) {
            // The scan's data has no length to step over, and everything up to the end of the
            // bytes belongs to this last piece.
            pieces.push_back(jpeg.substr(at));
            return pieces;
        }
        // The length is big-endian and counts its own two bytes but not the marker: 0x0010 is 16,
        // so the segment takes 18 bytes and the next marker is 18 further on. A length below 2
        // can't be real.
        const std::size_t length =
            std::size_t(static_cast<unsigned char>(jpeg[at + 2])) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
        if (length < 2 || at + 2 + length > jpeg.size()) return {};
        // 0xEE is the Adobe segment, which tells a decoder how the colours were transformed;
        // without it CMYK and some RGB data would come out in wrong colours.
        const bool application = marker >= 0xE0 && marker <= 0xEF && marker != 0xEE;
        if (!application && marker != 0xFE) pieces.push_back(jpeg.substr(at, 2 + length));
        at += 2 + length;
    }
    // The bytes ended before a scan began, so there is no picture to pass on.
    return {};
}

// Byte readers over a TIFF structure (the EXIF block of a JPEG); nothing when out of range.
struct TiffBytes {
    std::string_view bytes;
    bool little = true;
    std::optional<std::uint32_t> u16(std::size_t at) const {
        if (at + 2 > bytes.size()) return std::nullopt;
        // The cast keeps a byte of 0x80 or more from being widened as a negative number.
        const auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
        return little ? b(0) | b(1) << 8 : b(0) << 8 | b(1);
    }
    std::optional<std::uint32_t> u32(std::size_t at) const {
        // Two 16-bit halves, whose places depend on the byte order. Big-endian 00 01 00 02 gives
        // low 2 and high 1, so 65538; little-endian 02 00 01 00 gives the same.
        const auto low = u16(at + (little ? 0 : 2));
        const auto high = u16(at + (little ? 2 : 0));
        if (!low || !high) return std::nullopt;
        return *low | *high << 16;
    }
    double rational(std::size_t at) const {
        const auto numerator = u32(at), denominator = u32(at + 4);
        // 0 stands for no resolution, so a fraction out of range or with a zero denominator counts
        // as unstated.
        if (!numerator || !denominator || *denominator == 0) return 0;
        return double(*numerator) / double(*denominator);
    }
};

// The orientation and resolution of the first directory of an EXIF block.
void readExif(std::string_view block, Image& image) {
    // Six bytes of prefix and the eight of a TIFF header are the least that can be read. Offsets
    // inside the block count from just after the prefix.
    if (block.size() < 14 || block.substr(0, 6) != std::string_view("Exif\0\0", 6)) return;
    TiffBytes tiff{block.substr(6), block[6] == 'I'};
    // 42 follows the byte-order mark in a TIFF header; any other value means the order was misread
    // or this isn't TIFF data.
    if (tiff.u16(2) != 42u) return;
    const auto directory = tiff.u32(4);
    const auto count = directory ? tiff.u16(*directory) : std::nullopt;
    if (!count) return;
    double x = 0, y = 0;
    std::uint32_t unit = 2;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Entries of 12 bytes follow a 2-byte count: with the directory at 8, the second entry
        // starts at 8 + 2 + 12 = 22.
        const std::size_t entry = *directory + 2 + 12 * std::size_t(i);
        const auto tag = tiff.u16(entry);
        // An entry past the end of the block ends the reading. An orientation already found stays,
        // but the resolution is dropped.
        if (!tag) return;
        const auto offset = tiff.u32(entry + 8);
        // A 16-bit value lies in the first two bytes of the entry's value field in either byte
        // order. A resolution is eight bytes long and doesn't fit there, so its field holds an
        // offset instead.
        if (*tag == 0x0112) image.orientation = int(tiff.u16(entry + 8).value_or(1));
        if (*tag == 0x011A && offset) x = tiff.rational(*offset);
        if (*tag == 0x011B && offset) y = tiff.rational(*offset);
        if (*tag == 0x0128) unit = tiff.u16(entry + 8).value_or(2);
    }
    // A resolution already taken from the JFIF header wins. Unit 2 is the inch and 3 the
    // centimetre; with any other the numbers have no physical size.
    if (image.dpiX > 0 || image.dpiY > 0 || (unit != 2 && unit != 3)) return;
    // Dots per centimetre become dots per inch: 118.11 × 2.54 is about 300.
    const double scale = unit == 3 ? 2.54 : 1;
    image.dpiX = x * scale;
    image.dpiY = y * scale;
}

struct PictureJpegErrors {
    // Has to be the first member: pictureJpegFailed gets a pointer to the manager and casts it
    // back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg expects its error handler not to return, and its default one ends the process. This one
// jumps to the setjmp of the function that made the call.
void pictureJpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<PictureJpegErrors*>(info->err)->jump, 1); }

void pictureJpegQuiet(j_common_ptr, int) {}

// Reads the header; the data itself goes into the PDF undecoded, so a stream cut short (no end
// marker after its scan) is all that is told apart here. False when the stream is unusable.
bool inspectJPEG(std::string_view bytes, Image& image, int& precision, std::string& exif) {
    jpeg_decompress_struct info{};
    PictureJpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = pictureJpegFailed;
    errors.manager.emit_message = pictureJpegQuiet;
    jpeg_create_decompress(&info);
    // Errors raised by the libjpeg calls below land here, where the decoder is freed and the
    // stream reported as unusable.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // libjpeg drops application segments unless told beforehand to keep them, so this comes before
    // the header is read. EXIF data travels in APP1.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    image.width = int(info.image_width);
    image.height = int(info.image_height);
    image.components = info.num_components;
    precision = info.data_precision;
    // With four components, the Adobe marker is taken as the sign that the inks are stored
    // inverted; writeImage then adds a /Decode array that turns them back.
    image.invertedCMYK = info.num_components == 4 && info.saw_Adobe_marker;
    // Density unit 0 gives only the shape of a pixel, not a resolution, and is left out.
    if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2)) {
        const double scale = info.density_unit == 2 ? 2.54 : 1;
        image.dpiX = info.X_density * scale;
        image.dpiY = info.Y_density * scale;
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && exif.empty())
            exif.assign(reinterpret_cast<const char*>(marker->data), marker->data_length);
    // Reading the header has used up everything through the start of the scan, so this is where
    // the coded data begins. It has to be worked out before the decoder and its source are freed.
    const std::size_t scan = bytes.size() - info.src->bytes_in_buffer;
    jpeg_destroy_decompress(&info);
    const std::size_t end = bytes.rfind("\xFF\xD9");
    // An end marker before the scan, such as that of a thumbnail inside the EXIF block, doesn't
    // count as the picture's own.
    return end != std::string::npos && end > scan;
}

Image jpegImage(std::string_view bytes, Budget& budget) {
    Image image;
    int precision = 0;
    std::string exif;
    if (!inspectJPEG(bytes, image, precision, exif)) corrupt();
    // Comes before the checks on precision and components, so a picture past the limits is refused
    // rather than called damaged.
    budget.image(image.width, image.height);
    // The PDF takes the data as it is, and PDF's DCT data has 8 bits.
    if (precision != 8) corrupt();
    if (image.components != 1 && image.components != 3 && image.components != 4) corrupt();
    // Follows inspectJPEG, which has already stored any JFIF resolution; EXIF fills it in only
    // where that is missing.
    readExif(exif, image);
    image.jpeg = jpegPieces(bytes);
    if (image.jpeg.empty()) corrupt();
    return image;
}

// A JPEG of rows of RGB samples, `step` bytes a pixel (a fourth byte is left out).
std::string jpegOfRows(int width, int height, int step, const std::function<const std::uint8_t*(int)>& row) {
    jpeg_compress_struct info{};
    PictureJpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = pictureJpegFailed;
    // libjpeg allocates this with malloc and may replace it as it grows. It isn't freed with the
    // compressor, so both ways out of this function free it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw FileError(FileError::Code::fileWriteUnknown);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = step;
    // RGBX is libjpeg-turbo's layout for four bytes a pixel with the last ignored. It has to be
    // set before jpeg_set_defaults, which picks the file's colour space from it.
    info.in_color_space = step == 4 ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, heifQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's interface asks for a writable row but only reads it when compressing.
        JSAMPROW line = const_cast<JSAMPROW>(row(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// The resolution of a PNG's pHYs chunk, in dots per inch; 0 without one in metres.
void readPNGResolution(std::string_view bytes, Image& image) {
    // PNG numbers are big-endian, so the TIFF byte reader serves here with its little-endian flag
    // off.
    TiffBytes big{bytes, false};
    // Chunks start after the 8-byte signature. Each has four bytes of length, four of type, its
    // data and four of checksum, so a 9-byte pHYs chunk takes 21.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = big.u32(at).value_or(0);
        const std::string_view type = bytes.substr(at + 4, 4);
        // The ninth data byte is the unit, where 1 means the metre; any other leaves the
        // resolution unstated.
        if (type == "pHYs" && length == 9 && at + 17 <= bytes.size() && bytes[at + 16] == 1) {
            // Dots per metre to dots per inch: 11811 × 0.0254 is about 300.
            image.dpiX = big.u32(at + 8).value_or(0) * 0.0254;
            image.dpiY = big.u32(at + 12).value_or(0) * 0.0254;
            return;
        }
        // A pHYs chunk has to stand before the image data, so there is no use in looking further.
        if (type == "IDAT" || type == "IEND") return;
        at += 12 + std::size_t(length);
    }
}

// libpng's error handler must not return either; the jump goes to the setjmp of whichever
// PngDecoder method is running.
void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void pngQuiet(png_structp, png_const_charp) {}

// libpng over the bytes in memory. Each pass over the rows reads the stream again from its start.
class PngDecoder {
public:
    explicit PngDecoder(std::string_view bytes) : bytes(bytes) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngQuiet);
        if (png) info = png_create_info_struct(png);
        if (!info) {
            // A constructor that throws doesn't get its destructor run, so what was made has to be
            // freed here.
            png_destroy_read_struct(&png, nullptr, nullptr);
            throw std::bad_alloc();
        }
        // libpng keeps this object's address for its reads, so the object must not move; copying
        // is deleted for that reason too.
        png_set_read_fn(png, this, readData);
    }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;
    ~PngDecoder() { png_destroy_read_struct(&png, &info, nullptr); }

    // The header's facts; false when the bytes are no PNG.
    bool header() {
        // Each method that calls libpng sets its own jump target, because one set by a function
        // that has returned can't be jumped to.
        if (setjmp(png_jmpbuf(png))) return false;
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        bits = png_get_bit_depth(png, info);
        const int type = png_get_color_type(png, info);
        // A palette type has the colour bit set too, and rows() expands it to RGB, so it counts as
        // 3.
        colour = (type & PNG_COLOR_MASK_COLOR) ? 3 : 1;
        // A tRNS chunk makes a colour or palette entries transparent; rows() turns that into a
        // real alpha sample, so it is announced as one here.
        alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
        interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
        return true;
    }

    // After the header: hands each row, as 8-bit samples, to `row`; an interlaced picture is read
    // whole first, as its rows come complete only on its last pass. False when the stream is damaged.
    bool rows(const RowSink& row) {
        // Both vectors are declared before the setjmp so that a jump out of libpng doesn't skip
        // their destruction.
        std::vector<std::uint8_t> buffer;
        std::vector<png_bytep> lines;
        if (setjmp(png_jmpbuf(png))) return false;
        const int type = png_get_color_type(png, info);
        // These steps bring the various PNG layouts to 8-bit gray or RGB with an optional alpha.
        // They have to be requested before png_read_update_info, which works out the resulting row
        // size.
        png_set_strip_16(png);
        png_set_packing(png);
        if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        // Packing alone would only spread the samples over bytes; this also scales them, so a
        // 1-bit white becomes 255 and not 1.
        if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        const std::uint32_t lineCount = png_get_image_height(png, info);
        // Readers of a row step through it by colour and alpha as header() announced them. A row
        // laid out otherwise would be read past its end, so the picture is given up instead.
        if (png_get_channels(png, info) != colour + (alpha ? 1 : 0) ||
            rowBytes != std::size_t(width) * png_get_channels(png, info))
            return false;
        if (passes == 1) {
            buffer.resize(rowBytes);
            for (std::uint32_t y = 0; y < lineCount; ++y) {
                png_read_row(png, buffer.data(), nullptr);
                row(buffer.data());
            }
            return true;
        }
        // The whole picture is held here; pngImage has charged this size to the budget beforehand.
        buffer.resize(rowBytes * lineCount);
        for (std::uint32_t y = 0; y < lineCount; ++y) lines.push_back(buffer.data() + std::size_t(y) * rowBytes);
        png_read_image(png, lines.data());
        for (png_bytep line : lines) row(line);
        return true;
    }

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bits = 0;
    int colour = 3;
    bool alpha = false;
    bool interlaced = false;

private:
    static void readData(png_structp png, png_bytep out, png_size_t size) {
        auto* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
        // `at` never passes the end, so the subtraction can't wrap. png_error doesn't return, and
        // the copy below is reached only when all the bytes asked for are there.
        if (size > self->bytes.size() - self->at) png_error(png, "cut short");
        std::memcpy(out, self->bytes.data() + self->at, size);
        self->at += size;
    }

    std::string_view bytes;
    std::size_t at = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

Image pngImage(std::string_view bytes, Budget& budget) {
    PngDecoder decoder(bytes);
    if (!decoder.header()) corrupt();
    budget.image(decoder.width, decoder.height);
    Budget::bits(decoder.bits);
    const int step = decoder.colour + (decoder.alpha ? 1 : 0);
    // Only an interlaced picture is held whole: 10000 × 10000 with alpha takes 400 MB. Otherwise
    // one row at a time is enough.
    if (decoder.interlaced) Budget::memory(std::uint64_t(decoder.width) * decoder.height * std::uint64_t(step));
    Image image;
    image.width = int(decoder.width);
    image.height = int(decoder.height);
    image.components = decoder.colour;
    // A new decoder for each pass is what starts the rows over from the top. Damage in the pixel
    // data shows up only here, when part of the PDF may already be written.
    image.rows = {decoder.colour, decoder.alpha, [bytes](const RowSink& row) {
                      PngDecoder pass(bytes);
                      if (!pass.header() || !pass.rows(row)) corrupt();
                  }};
    readPNGResolution(bytes, image);
    return image;
}

// The pictures of a file, decoded one at a time as their pages are written.
class Source {
public:
    virtual ~Source() = default;
    virtual int count() const = 0;
    virtual Image image(int index) = 0;
};

class SingleSource : public Source {
public:
    explicit SingleSource(Image first) : first(std::move(first)) {}
    int count() const override { return 1; }
    // Moves the image out, so it can be asked for only once.
    Image image(int) override { return std::move(first); }

private:
    Image first;
};

void silentTIFF(const char*, const char*, va_list) {}

// TIFF through libtiff's memory reader: every directory is a page, read a strip or a row of tiles
// at a time.
class TiffSource : public Source {
public:
    TiffSource(std::string_view bytes, Budget& budget) : bytes(bytes), budget(budget) {
        // libtiff's handlers belong to the whole process, so they are set once, before the first
        // file is opened.
        static const bool quiet = [] {
            TIFFSetErrorHandler(silentTIFF);
            TIFFSetWarningHandler(silentTIFF);
            return true;
        }();
        (void)quiet;
        // No single block libtiff takes for a directory, a strip or a tile may pass the budget.
        const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                                   TIFFOpenOptionsFree);
        if (!options) throw std::bad_alloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(maxDecodeBytes));
        // The callbacks get this object as their handle and read through `bytes` and `offset`. The
        // "m" turns off memory mapping, which mapProc declines as well.
        tiff.reset(TIFFClientOpenExt("picture", "rm", this, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                     unmapProc, options.get()));
        if (!tiff) corrupt();
        const tdir_t directories = TIFFNumberOfDirectories(tiff.get());
        if (directories < 1) corrupt();
        Budget::images(directories);
        pages = int(directories);
    }
    int count() const override { return pages; }
    Image image(int index) override {
        // Selects the directory for the whole handle. The rows of an image are read from the
        // current directory, so they have to be used up before the next image is asked for.
        if (!TIFFSetDirectory(tiff.get(), tdir_t(index))) corrupt();
        Image image;
        std::uint32_t width = 0, height = 0;
        // These stand in for tags the file leaves out; the sides have no default and stay 0, which
        // the budget reports as damage.
        std::uint16_t orientation = ORIENTATION_TOPLEFT, unit = RESUNIT_INCH, samples = 1, photometric = 0, bits = 1,
                      planes = PLANARCONFIG_CONTIG;
        float x = 0, y = 0;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planes);
        budget.image(width, height);
        Budget::bits(bits);
        // The budget has already ruled out empty sides, which bandRows relies on. Both this and
        // the strip check come before any pixel is read.
        const std::uint32_t band = bandRows(width, height, planes);
        checkStriles();
        if (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) {
            const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
            if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x)) image.dpiX = x * scale;
            if (TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y)) image.dpiY = y * scale;
        }
        image.width = int(width);
        image.height = int(height);
        image.orientation = orientation;
        // The pixels as stored: the page's transform sets them upright.
        const std::shared_ptr<TIFFRGBAImage> begun(new TIFFRGBAImage{}, [](TIFFRGBAImage* reader) {
            TIFFRGBAImageEnd(reader);
            delete reader;
        });
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tiff.get(), message) || !TIFFRGBAImageBegin(begun.get(), tiff.get(), 0, message))
            corrupt();
        // Asking for the orientation the file already has keeps libtiff from flipping rows, which
        // would turn the picture twice once the page's matrix is applied.
        begun->req_orientation = orientation;
        // One sample isn't enough to call it gray: a palette picture has one too, but its colours
        // need RGB.
        const bool gray =
            samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
        image.components = gray ? 1 : 3;
        image.rows = {image.components, begun->alpha != 0, [begun, width, height, band, gray](const RowSink& row) {
                          const bool alpha = begun->alpha != 0;
                          const std::size_t step = (gray ? 1 : 3) + (alpha ? 1 : 0);
                          std::vector<std::uint32_t> abgr(std::size_t(width) * band);
                          std::vector<std::uint8_t> line(std::size_t(width) * step);
                          // The last band may be shorter: 100 rows in bands of 64 are read as 64
                          // from row 0 and 36 from row 64.
                          for (std::uint32_t top = 0; top < height; top += band) {
                              const std::uint32_t count = std::min(band, height - top);
                              // The offset tells libtiff which rows to read; without it each band
                              // would repeat the first one.
                              begun->row_offset = int(top);
                              begun->col_offset = 0;
                              if (!TIFFRGBAImageGet(begun.get(), abgr.data(), width, count)) corrupt();
                              for (std::uint32_t r = 0; r < count; ++r) {
                                  const std::uint32_t* in = abgr.data() + std::size_t(r) * width;
                                  std::uint8_t* out = line.data();
                                  // Each pixel comes as one 32-bit word. For gray the three
                                  // colours are equal and red alone is kept.
                                  for (std::uint32_t i = 0; i < width; ++i) {
                                      *out++ = std::uint8_t(TIFFGetR(in[i]));
                                      if (!gray) {
                                          *out++ = std::uint8_t(TIFFGetG(in[i]));
                                          *out++ = std::uint8_t(TIFFGetB(in[i]));
                                      }
                                      if (alpha) *out++ = std::uint8_t(TIFFGetA(in[i]));
                                  }
                                  row(line.data());
                              }
                          }
                      }};
        return image;
    }

private:
    struct Close {
        void operator()(TIFF* t) const { TIFFClose(t); }
    };

    // The rows read at once, a strip's or a tile's, once what they take is known to fit.
    std::uint32_t bandRows(std::uint32_t width, std::uint32_t height, std::uint16_t planes) {
        // Separate planes are read into a buffer for each of up to four samples.
        const std::uint64_t planeFactor = planes == PLANARCONFIG_SEPARATE ? 4 : 1;
        std::uint32_t rows = 0;
        std::uint64_t block = 0;
        if (TIFFIsTiled(tiff.get())) {
            std::uint32_t tileWidth = 0;
            TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &rows);
            if (tileWidth == 0 || rows == 0 || tileWidth > std::uint32_t(maxSide) || rows > std::uint32_t(maxSide))
                corrupt();
            block = TIFFTileSize64(tiff.get());
        } else {
            // Without the tag libtiff reports a huge number, meaning one strip for the whole
            // image; the clamp below brings it down to the height.
            TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &rows);
            block = TIFFStripSize64(tiff.get());
        }
        rows = std::clamp<std::uint32_t>(rows, 1, height);
        // libtiff reports a size it can't work out as 0.
        if (block == 0) corrupt();
        // What libtiff reads plus the band of 4-byte pixels it is turned into. An RGB strip of
        // 2480 × 64 takes 476,160 bytes and its band 634,880, in all 1,111,040.
        Budget::memory(block * planeFactor + std::uint64_t(width) * rows * 4);
        return rows;
    }

    // Every strip or tile lies inside the file.
    void checkStriles() {
        const std::uint32_t count =
            TIFFIsTiled(tiff.get()) ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
        if (count == 0) corrupt();
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t offset = TIFFGetStrileOffset(tiff.get(), i);
            const std::uint64_t length = TIFFGetStrileByteCount(tiff.get(), i);
            // Written as a subtraction because offset plus length could wrap around. In a file of
            // 1000 bytes, a strip of 200 may start at 800 at the latest.
            if (length > bytes.size() || offset > bytes.size() - length) corrupt();
        }
    }

    static tmsize_t readProc(thandle_t self, void* buffer, tmsize_t size) {
        auto* source = static_cast<TiffSource*>(self);
        // A seek may have left the offset past the end; the minimum then makes the rest 0 and the
        // read returns nothing. At 90 of 100 bytes, a request for 20 gets 10.
        const std::size_t left = source->bytes.size() - std::min(source->offset, source->bytes.size());
        const std::size_t n = std::min(left, std::size_t(size));
        std::memcpy(buffer, source->bytes.data() + std::min(source->offset, source->bytes.size()), n);
        source->offset += n;
        return tmsize_t(n);
    }
    static tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }
    // Any position is accepted, since readProc checks the range. A negative step arrives as a
    // large unsigned number, and the addition wraps it back to the place meant.
    static toff_t seekProc(thandle_t self, toff_t at, int whence) {
        auto* source = static_cast<TiffSource*>(self);
        const std::size_t base = whence == SEEK_CUR ? source->offset : whence == SEEK_END ? source->bytes.size() : 0;
        source->offset = base + std::size_t(at);
        return toff_t(source->offset);
    }
    static int closeProc(thandle_t) { return 0; }
    static toff_t sizeProc(thandle_t self) { return toff_t(static_cast<TiffSource*>(self)->bytes.size()); }
    static int mapProc(thandle_t, void**, toff_t*) { return 0; }
    static void unmapProc(thandle_t, void*, toff_t) {}

    std::string_view bytes;
    // Charged again by each image() call, so the budget must outlive the source.
    Budget& budget;
    std::size_t offset = 0;
    // Declared after the bytes and the offset, so the file is closed while its callbacks can still
    // use them.
    std::unique_ptr<TIFF, Close> tiff;
    int pages = 0;
};

// HEIC and HEIF: each top-level image, the primary first, decoded upright (libheif decodes an
// image whole) and written as JPEG once (a PDF can't hold HEVC); an image with transparency keeps
// its pixels.
class HeifSource : public Source {
public:
    HeifSource(std::string_view bytes, Budget& budget)
        : context(heif_context_alloc(), heif_context_free), budget(budget) {
        if (!context) throw std::bad_alloc();
        // libheif reads from the caller's bytes for as long as the context lives.
        if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
            heif_error_Ok)
            corrupt();
        const int count = heif_context_get_number_of_top_level_images(context.get());
        if (count < 1) corrupt();
        Budget::images(std::uint64_t(count));
        ids.resize(std::size_t(count));
        // The library may list fewer images than it counted, and the list is cut to what it gave.
        ids.resize(std::size_t(heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), count)));
        heif_item_id primary = 0;
        // Moves the primary image to the front and keeps the order of the others. If the file
        // names none, the order stays as listed.
        if (heif_context_get_primary_image_ID(context.get(), &primary).code == heif_error_Ok)
            std::stable_partition(ids.begin(), ids.end(), [primary](heif_item_id id) { return id == primary; });
        if (ids.empty()) corrupt();
        // Every image is weighed before any is decoded: the parts the boxes declare first (tiles,
        // alpha planes, thumbnails), then each top-level image at the largest size it declares.
        const auto declared = HeifBoxes::items(bytes);
        for (const auto& [id, item] : declared) {
            Budget::single(item.ispe.width, item.ispe.height);
            Budget::single(item.output.width, item.output.height);
            // A grid's tiles are decoded to build one image, so together they are held to one
            // picture's pixels: 48 tiles of 512 × 512 are 12,582,912. A tile used twice counts
            // twice.
            std::uint64_t tilePixels = 0;
            for (const std::uint32_t tile : item.tiles)
                if (const auto found = declared.find(tile); found != declared.end())
                    tilePixels += found->second.ispe.width * found->second.ispe.height;
            if (tilePixels > std::uint64_t(maxPixels))
                refuse("declares tiles of " + millions(std::int64_t(tilePixels)) + " pixels in all, more than the " +
                       millions(maxPixels) + " a picture may have");
        }
        for (const heif_item_id id : ids) {
            const Handle handle = this->handle(id);
            // The coded size, which decoding takes, before a crop makes the shown one smaller; a
            // grid or an overlay is made at its output size.
            const int codedWidth = heif_image_handle_get_ispe_width(handle.get());
            const int codedHeight = heif_image_handle_get_ispe_height(handle.get());
            const bool coded = codedWidth > 0 && codedHeight > 0;
            std::int64_t width = coded ? codedWidth : heif_image_handle_get_width(handle.get());
            std::int64_t height = coded ? codedHeight : heif_image_handle_get_height(handle.get());
            // Takes the larger of the two declarations for each side, so a small size in one place
            // can't hide a large one in the other.
            if (const auto found = declared.find(id); found != declared.end() && found->second.output.width > 0) {
                width = std::max(width, std::int64_t(found->second.output.width));
                height = std::max(height, std::int64_t(found->second.output.height));
            }
            budget.image(width, height);
            if (const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get()); bits > 0) Budget::bits(bits);
            // The codec's planes, the RGBA image made of them and the codec's own frames.
            Budget::memory(std::uint64_t(width) * std::uint64_t(height) * 8);
            sizes.emplace_back(width, height);
        }
    }
    int count() const override { return int(ids.size()); }
    Image image(int index) override {
        const Handle owned = handle(ids[std::size_t(index)]);
        heif_image_handle* handle = owned.get();
        const auto [declaredWidth, declaredHeight] = sizes[std::size_t(index)];
        const bool alpha = heif_image_handle_has_alpha_channel(handle);
        heif_image* decoded = nullptr;
        // libheif applies the file's own turns and crops here, so the image's orientation is left
        // at its default of 1.
        if (heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                .code != heif_error_Ok)
            corrupt();
        const std::shared_ptr<heif_image> picture(decoded, heif_image_release);
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        Image image;
        image.width = heif_image_get_primary_width(decoded);
        image.height = heif_image_get_primary_height(decoded);
        if (!plane || image.width <= 0 || image.height <= 0 || stride <= 0) corrupt();
        // Compares areas and not sides, because a turn swaps the sides and a crop makes them
        // smaller. More pixels than were declared means the budget was charged too little.
        if (std::int64_t(image.width) * image.height > std::int64_t(declaredWidth) * declaredHeight) corrupt();
        const int step = alpha ? 4 : 3;
        // Rows may be padded, so the stride and not the width leads from one to the next.
        const auto rowAt = [plane, stride](int y) { return plane + std::size_t(y) * std::size_t(stride); };
        // An alpha channel whose values are all 255 hides nothing, so such an image can still
        // become a JPEG. The search stops at the first other value.
        bool opaque = true;
        for (int y = 0; alpha && opaque && y < image.height; ++y)
            for (int x = 0; opaque && x < image.width; ++x) opaque = rowAt(y)[x * 4 + 3] == 255;
        if (!opaque) {
            // Holding `picture` keeps the decoded plane alive for as long as the rows may be read.
            image.rows = {3, true, [picture, rowAt, height = image.height](const RowSink& row) {
                              for (int y = 0; y < height; ++y) row(rowAt(y));
                          }};
            return image;
        }
        image.ownJPEG = jpegOfRows(image.width, image.height, step, rowAt);
        return image;
    }

private:
    using Handle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;
    Handle handle(heif_item_id id) {
        heif_image_handle* found = nullptr;
        if (heif_context_get_image_handle(context.get(), id, &found).code != heif_error_Ok) corrupt();
        return Handle(found, heif_image_handle_release);
    }

    std::unique_ptr<heif_context, void (*)(heif_context*)> context;
    Budget& budget;
    std::vector<heif_item_id> ids;
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes; // declared, by index
};

enum class Kind { jpeg, png, tiff, heif, other };

Kind kindOf(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF")) return Kind::jpeg;
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return Kind::png;
    // The lengths are given because these marks contain a zero byte, at which a plain literal
    // would be cut short.
    if (bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4)))
        return Kind::tiff;
    // A file of this family opens with a box whose type is at byte 4 and whose main brand is at
    // byte 8. The list of compatible brands after it isn't consulted.
    if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") {
        const std::string_view brand = bytes.substr(8, 4);
        for (const char* known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
            if (brand == known) return Kind::heif;
    }
    return Kind::other;
}

std::unique_ptr<Source> sourceOf(std::string_view bytes, Budget& budget) {
    switch (kindOf(bytes)) {
    case Kind::jpeg:
        return std::make_unique<SingleSource>(jpegImage(bytes, budget));
    case Kind::png:
        return std::make_unique<SingleSource>(pngImage(bytes, budget));
    case Kind::tiff:
        return std::make_unique<TiffSource>(bytes, budget);
    case Kind::heif:
        return std::make_unique<HeifSource>(bytes, budget);
    case Kind::other:
        break;
    }
    corrupt();
}

// A number as PDF writes it: at most four decimals, no trailing zeros, never "-0".
std::string number(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
    // Zeros are taken off only while a point is left, so "612.0000" becomes "612" and "100.0000"
    // stops at "100". A tiny negative value ends as "-0" and is written as "0".
    std::string out(text, end);
    while (out.find('.') != std::string::npos && (out.back() == '0' || out.back() == '.')) out.pop_back();
    return out == "-0" ? "0" : out;
}

using Feed = std::function<void(const std::uint8_t*, std::size_t)>;

// The PDF file, object by object, written as it is made.
class Writer {
public:
    // The comment line of bytes above 127 tells programs that move files to treat this one as
    // binary.
    explicit Writer(std::ostream& out) : out(out) { put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"); }
    // Gives out a number before its object exists, so that others can refer to it. Each reserved
    // number has to be written later, or its table entry would keep the offset 0.
    int reserve() {
        offsets.push_back(0);
        return int(offsets.size()) - 1;
    }
    void object(int number, const std::string& body) {
        begin(number);
        put(body);
        put("\nendobj\n");
    }
    void stream(int number, const std::string& dictionary, const std::vector<std::string_view>& pieces) {
        // The length stands before the data, so the pieces are added up first; the line break
        // before "endstream" isn't part of it.
        std::size_t length = 0;
        for (std::string_view piece : pieces) length += piece.size();
        begin(number);
        put("<< " + dictionary + " /Length " + std::to_string(length) + " >>\nstream\n");
        for (std::string_view piece : pieces) put(piece);
        put("\nendstream\nendobj\n");
    }
    // A stream of what `produce` feeds, deflated and written as it comes; its length, known only at
    // the end, is an object of its own after it.
    void deflatedStream(int number, const std::string& dictionary, const std::function<void(const Feed&)>& produce) {
        const int length = reserve();
        begin(number);
        put("<< " + dictionary + " /Filter /FlateDecode /Length " + ref(length) + " >>\nstream\n");
        z_stream zip{};
        if (deflateInit(&zip, 6) != Z_OK) throw std::bad_alloc();
        // Frees zlib's state on every way out, including an exception from `produce` or from a
        // failed write.
        const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&zip, deflateEnd);
        std::vector<unsigned char> chunk(std::size_t(1) << 16);
        // Counts only this stream's compressed bytes; put() counts the file's bytes in the member
        // of the same name.
        std::size_t written = 0;
        const auto push = [&](const std::uint8_t* data, std::size_t size, int flush) {
            zip.next_in = const_cast<Bytef*>(data);
            zip.avail_in = uInt(size);
            do {
                zip.next_out = chunk.data();
                zip.avail_out = uInt(chunk.size());
                // Only Z_STREAM_ERROR is a failure. Z_BUF_ERROR merely says there was nothing left
                // to do, which happens when the last output filled the chunk exactly.
                if (deflate(&zip, flush) == Z_STREAM_ERROR) throw FileError(FileError::Code::fileWriteUnknown);
                const std::size_t made = chunk.size() - zip.avail_out;
                put(std::string_view(reinterpret_cast<const char*>(chunk.data()), made));
                // A full chunk may mean more output is waiting, so the loop goes on until some
                // room is left; by then all the input has been taken.
                written += made;
            } while (zip.avail_out == 0);
        };
        produce([&](const std::uint8_t* data, std::size_t size) { push(data, size, Z_NO_FLUSH); });
        // Without this last call the data zlib still holds back would be lost and the stream would
        // have no end.
        push(nullptr, 0, Z_FINISH);
        put("\nendstream\nendobj\n");
        object(length, std::to_string(written));
    }
    void finish(int root, int info, const std::string& id) {
        // Taken before the table is written, as the trailer has to point at its first byte.
        const std::size_t xref = written;
        put("xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n");
        char entry[32];
        for (std::size_t i = 1; i < offsets.size(); ++i) {
            // An entry must be exactly 20 bytes, with the space before the line break included,
            // because readers find entries by multiplying. Offset 15 is written as 0000000015.
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[i]);
            put(entry);
        }
        put("trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root " + ref(root) + " /Info " + ref(info) +
            " /ID [<" + id + "> <" + id + ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    }
    static std::string ref(int number) { return std::to_string(number) + " 0 R"; }

private:
    void put(std::string_view bytes) {
        // All output has to pass through here: a byte written past this count would shift each
        // later offset in the table.
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw FileError(FileError::Code::fileWriteUnknown);
        written += bytes.size();
    }
    void begin(int number) {
        offsets[std::size_t(number)] = written;
        put(std::to_string(number) + " 0 obj\n");
    }
    std::ostream& out;
    std::size_t written = 0;
    // Indexed by object number. Number 0 is the free entry that every table starts with, so real
    // objects begin at 1.
    std::vector<std::size_t> offsets{0};
};

const char* colourSpace(int components) {
    return components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
}

bool opaque(const Rows& rows, int width) {
    if (!rows.alpha) return true;
    const std::size_t step = std::size_t(rows.colour) + 1;
    bool all = true;
    // A pass can't be stopped halfway, so after the first transparent pixel the remaining rows are
    // still decoded but no longer compared.
    rows.pass([&](const std::uint8_t* row) {
        for (std::size_t x = 0; all && x < std::size_t(width); ++x)
            all = row[x * step + std::size_t(rows.colour)] == 255;
    });
    return all;
}

// Feeds one pass's samples from `first` on, `count` of every pixel's samples.
void feedSamples(const Rows& rows, int width, std::size_t first, std::size_t count, const Feed& feed) {
    const std::size_t step = std::size_t(rows.colour) + (rows.alpha ? 1 : 0);
    std::vector<std::uint8_t> line(std::size_t(width) * count);
    rows.pass([&](const std::uint8_t* row) {
        // When all of a pixel's samples are wanted, the row is handed on without a copy. Otherwise
        // they are picked out: from RGBA the colours are 3 samples from 0, the mask 1 sample from
        // 3.
        if (step == count) return feed(row, line.size());
        for (std::size_t x = 0; x < std::size_t(width); ++x)
            std::memcpy(&line[x * count], row + x * step + first, count);
        feed(line.data(), line.size());
    });
}

// The image's XObject (and its soft mask); returns the XObject's number.
int writeImage(Writer& pdf, const Image& image) {
    const std::string size = "/Width " + std::to_string(image.width) + " /Height " + std::to_string(image.height);
    const bool pixels = image.jpeg.empty() && image.ownJPEG.empty();
    std::string mask;
    // Fully opaque pixels get no mask, which saves a stream and spares viewers the blending.
    if (pixels && !opaque(image.rows, image.width)) {
        const int number = pdf.reserve();
        pdf.deflatedStream(
            number, "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 8",
            [&](const Feed& feed) { feedSamples(image.rows, image.width, std::size_t(image.rows.colour), 1, feed); });
        mask = " /SMask " + Writer::ref(number);
    }
    const int number = pdf.reserve();
    std::string dictionary = "/Type /XObject /Subtype /Image " + size + " /ColorSpace " +
                             colourSpace(image.components) + " /BitsPerComponent 8" + mask;
    if (pixels) {
        pdf.deflatedStream(number, dictionary, [&](const Feed& feed) {
            feedSamples(image.rows, image.width, 0, std::size_t(image.rows.colour), feed);
        });
        return number;
    }
    // Maps each ink's stored 0 to full and its highest value to none, which undoes the inversion
    // without touching the data.
    if (image.invertedCMYK) dictionary += " /Decode [1 0 1 0 1 0 1 0]";
    pdf.stream(number, dictionary + " /Filter /DCTDecode",
               image.ownJPEG.empty() ? image.jpeg : std::vector<std::string_view>{image.ownJPEG});
    return number;
}

int writePage(Writer& pdf, const Image& image, int parent) {
    const Frame f = frame(image.width, image.height, image.dpiX, image.dpiY, image.orientation);
    // The frame gives the upright page's sides, but the image is drawn as stored and then turned.
    // 3000 × 2000 pixels at 300 dots per inch with orientation 6 are drawn 720 × 480 on a page of
    // 480 × 720.
    const double drawnWidth = f.turned ? f.height : f.width;
    const double drawnHeight = f.turned ? f.width : f.height;
    const int picture = writeImage(pdf, image);
    // PDF draws an image into a square of side 1. The matrix given last works first: the square is
    // stretched to the drawn size, then set upright on the page.
    std::string content = "q\n";
    for (double v : f.upright) content += number(v) + " ";
    content += "cm\n" + number(drawnWidth) + " 0 0 " + number(drawnHeight) + " 0 0 cm\n/Im0 Do\nQ\n";
    const int contents = pdf.reserve();
    pdf.stream(contents, "", {content});
    const int page = pdf.reserve();
    pdf.object(page, "<< /Type /Page /Parent " + Writer::ref(parent) + " /MediaBox [0 0 " + number(f.width) + " " +
                         number(f.height) + "] /Resources << /XObject << /Im0 " + Writer::ref(picture) +
                         " >> >> /Contents " + Writer::ref(contents) + " >>");
    return page;
}

} // namespace

namespace {

// The page's width and height in points for the stated resolutions, each 0 when none: the larger
// raised to the lowest resolution, the other with it.
std::pair<double, double> pageSides(int pixelWidth, int pixelHeight, double dpiX, double dpiY) {
    const double m = std::max(dpiX, dpiY);
    double x = lowestResolution, y = lowestResolution;
    // When only one direction is stated, the other takes the same value.
    if (m > 0) {
        // The factor is never below 1, so resolutions are raised but not lowered, and both by the
        // same factor to keep the pixel's shape. If the lowest were 100, then 50 × 25 would become
        // 100 × 50.
        const double s = std::max(lowestResolution / m, 1.0);
        x = s * (dpiX > 0 ? dpiX : m);
        y = s * (dpiY > 0 ? dpiY : m);
    }
    return {pixelWidth * pointsPerInch / x, pixelHeight * pointsPerInch / y};
}

// A resolution outside the believable range counts as unstated; so does a NaN, for which both
// comparisons are false.
double stated(double dpi) { return dpi >= fewestStatedDots && dpi <= mostStatedDots ? dpi : 0; }

bool withinPage(double side) { return side >= shortestPageSide && side <= longestPageSide; }

} // namespace

Frame frame(int pixelWidth, int pixelHeight, double dpiX, double dpiY, int orientation) {
    auto sides = pageSides(pixelWidth, pixelHeight, stated(dpiX), stated(dpiY));
    // If the stated resolution gives a page too small or too large, it is dropped for both
    // directions and the lowest resolution is used.
    if (!withinPage(sides.first) || !withinPage(sides.second)) sides = pageSides(pixelWidth, pixelHeight, 0, 0);
    // A picture of an extreme shape still makes a page PDF allows: its longer side, past the
    // longest a page may have, is brought to it with the other, and a side shorter than the
    // shortest is raised to it on its own.
    const double longer = std::max(sides.first, sides.second);
    if (longer > longestPageSide) {
        sides.first *= longestPageSide / longer;
        sides.second *= longestPageSide / longer;
    }
    sides.first = std::max(sides.first, shortestPageSide);
    sides.second = std::max(sides.second, shortestPageSide);
    const auto [w, h] = sides;
    Frame f;
    // Orientations 5 to 8 lay the stored rows along the page's height, so the sides change places.
    f.turned = orientation >= 5 && orientation <= 8;
    f.width = f.turned ? h : w;
    f.height = f.turned ? w : h;
    const double W = f.width, H = f.height;
    // Each matrix turns or mirrors the drawing about the origin and then shifts it back onto the
    // page. For 6, a point (x, y) goes to (y, H − x): the stored top left corner (0, W) lands at
    // (W, H), the top right. Orientation 1 and unknown values keep the Frame's own default.
    switch (orientation) {
    case 2:
        f.upright = {-1, 0, 0, 1, W, 0};
        break;
    case 3:
        f.upright = {-1, 0, 0, -1, W, H};
        break;
    case 4:
        f.upright = {1, 0, 0, -1, 0, H};
        break;
    case 5:
        f.upright = {0, -1, -1, 0, W, H};
        break;
    case 6:
        f.upright = {0, -1, 1, 0, 0, H};
        break;
    case 7:
        f.upright = {0, 1, 1, 0, 0, 0};
        break;
    case 8:
        f.upright = {0, 1, -1, 0, W, 0};
        break;
    default:
        break;
    }
    return f;
}

// Gives an empty string when the bytes aren't a JPEG stream or hold no scan.
std::string strippedJPEG(std::string_view jpeg) {
    std::string out;
    for (std::string_view piece : jpegPieces(jpeg)) out += piece;
    return out;
}

std::vector<PixelSize> write(std::string_view picture, std::string_view digest, std::ostream& out) {
    // Checked before anything is written, since the first 32 digits go as they are between the
    // angle brackets of the file's ID. Capital letters aren't accepted.
    if (digest.size() < 32 || digest.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        throw std::invalid_argument("the picture's digest isn't hexadecimal");
    // Declared before the source, which keeps a reference to it.
    Budget budget;
    const std::unique_ptr<Source> source = sourceOf(picture, budget);
    Writer writer(out);
    // These three numbers are reserved first because each page names its parent, while the list of
    // pages can be written only once all of them are known.
    const int catalog = writer.reserve();
    const int pages = writer.reserve();
    const int info = writer.reserve();
    std::string kids;
    std::vector<PixelSize> frames;
    for (int i = 0; i < source->count(); ++i) {
        // The image lives for one round of the loop, so its pixels are released before the next is
        // decoded. An error in a later image leaves what was already written in `out`.
        const Image& image = source->image(i);
        kids += Writer::ref(writePage(writer, image, pages)) + " ";
        // The size is in pixels as the image stores them, not turned by its orientation.
        frames.push_back({image.width, image.height});
    }
    writer.object(catalog, "<< /Type /Catalog /Pages " + Writer::ref(pages) + " >>");
    writer.object(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(source->count()) + " >>");
    // A fixed date, with an ID taken from the digest, keeps the clock out of the file, so
    // converting a picture again doesn't change these fields.
    const std::string date = std::string("(D:") + fixedDate + "Z)";
    writer.object(info, "<< /CreationDate " + date + " /ModDate " + date + " >>");
    writer.finish(catalog, info, std::string(digest.substr(0, 32)));
    // A buffered stream may report a failed write only when it is flushed, so success is judged
    // after that.
    out.flush();
    if (!out) throw FileError(FileError::Code::fileWriteUnknown);
    return frames;
}

} // namespace qor::PicturePDF
