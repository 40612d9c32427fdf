/*
 * Turns 8-bit gray or RGB pixels into PNG or JPEG bytes and back, and cuts rectangles out of them.
 * Both codec libraries leave a failed call by a long jump: the codecs here set a landing point,
 * and an error lands there, destroys the library's state and returns nothing. The decoders check
 * the size the header declares before they allocate pixels for it. PNG bytes travel through
 * callbacks that find their string or read position by libpng's I/O pointer, while JPEG bytes use
 * libjpeg's own memory source and destination.
 */
#include "QorPages/Raster.h"

#include "QorPages/PdfLimits.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace qor {
namespace {

void appendPNG(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// libjpeg knows just the manager. It has to stay the first member, because jpegFailed casts its
// address back to the whole struct to reach the jump buffer.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which exits the process. An error_exit handler must not
// return to libjpeg, so this jumps back to the caller's setjmp.
void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// Takes libjpeg's warnings and trace messages and drops them; decoding carries on past them.
void jpegQuiet(j_common_ptr, int) {}

// The 64-bit parameters hold the libraries' unsigned 32-bit sizes without turning large ones
// negative. Both sides are bounded before they are multiplied.
bool sizeWithin(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= PdfLimits::maxSide && height <= PdfLimits::maxSide &&
           width * height <= PdfLimits::maxPixels;
}

struct PngSource {
    std::string_view bytes;
    std::size_t at = 0;
};

void readPNG(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding to the position, so a huge length can't wrap.
    // With 100 bytes and the position at 96, a request for 8 fails since 4 remain; png_error
    // doesn't return, so nothing is copied.
    if (length > source->bytes.size() - source->at) png_error(png, "cut short");
    std::memcpy(data, source->bytes.data() + source->at, length);
    source->at += length;
}

// One component is gray by definition. RGB is scanned until the first pixel whose three values
// differ: (10, 10, 11) is enough to keep the picture in colour.
bool allGray(const RasterRows& image) {
    if (image.components != 3) return image.components == 1;
    for (int y = 0; y < image.height; ++y) {
        const auto* p = image.row(y);
        for (std::size_t i = 0; i + 2 < image.rowBytes(); i += 3)
            if (p[i] != p[i + 1] || p[i] != p[i + 2]) return false;
    }
    return true;
}

} // namespace

RasterRows rowsOf(const Raster& image) {
    // An image that stands for its size alone has no rows.
    const bool whole = image.height > 0 && image.pixels.size() >= image.rowBytes() * std::size_t(image.height);
    // A 10 by 4 RGB image needs 120 bytes; with 119 the pointer is null, which encodePNG refuses.
    return {whole ? image.pixels.data() : nullptr, image.width, image.height, image.components, image.rowBytes()};
}

std::optional<std::string> encodePNG(const Raster& image) { return encodePNG(rowsOf(image)); }

std::optional<std::string> encodePNG(const RasterRows& image) {
    if (image.width <= 0 || image.height <= 0 || !image.pixels) return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    std::string out;
    // A page of black and white, or gray, is written as a gray picture: a third of the bytes
    // to compress.
    const bool gray = allGray(image);
    // Filled for RGB input that turned out gray; left empty, it tells the loop below to write the
    // rows as they are. Like the output string, it is constructed before setjmp, so an error's
    // jump skips no destructor.
    std::vector<std::uint8_t> grayRow(gray && image.components == 3 ? std::size_t(image.width) : 0);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, appendPNG, nullptr);
    // The fastest deflate and one fixed filter: a third of the time of the default choice of
    // filters per row, for a file about a tenth larger. Matching runs alone, which the filter's
    // differences from the row above are made of, takes a fifth less again on pages of text and on
    // scans, and makes both files smaller.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const auto* row = image.row(y);
        if (grayRow.empty()) {
            png_write_row(png, row);
            continue;
        }
        // The three values of a pixel are equal here, so the first stands for it: pixel 2 comes
        // from byte 6.
        for (std::size_t x = 0; x < grayRow.size(); ++x) grayRow[x] = row[3 * x];
        png_write_row(png, grayRow.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::optional<std::string> encodeJPEG(const Raster& image, int quality) {
    if (image.width <= 0 || image.height <= 0) return std::nullopt;
    jpeg_compress_struct info{};
    JpegErrors errors{};
    // The error handler has to be in place before jpeg_create_compress, which can already fail.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = image.components;
    info.in_color_space = image.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space set above, and they reset the quality, so
    // jpeg_set_quality comes after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type isn't const, but compression just reads the row. jpeg_write_scanlines
        // advances next_scanline, which moves this loop on.
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + std::size_t(info.next_scanline) * image.rowBytes());
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffer and size are final once jpeg_finish_compress has run. libjpeg allocated the buffer,
    // and it is the caller's to free after the copy.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

std::optional<Raster> decodeJPEG(std::string_view bytes) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegQuiet;
    Raster image;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Other component counts, such as the four of CMYK, are refused.
    if ((info.num_components != 1 && info.num_components != 3) || !sizeWithin(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = int(info.output_width);
    image.height = int(info.output_height);
    image.components = int(info.output_components);
    image.pixels.resize(image.rowBytes() * std::size_t(image.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixels.data() + std::size_t(info.output_scanline) * image.rowBytes();
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

std::optional<Raster> decodePNG(std::string_view bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    Raster image;
    PngSource source{bytes};
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &source, readPNG);
    png_read_info(png, info);
    // Interlaced pictures are refused because the loop below reads the rows in a single pass.
    if (!sizeWithin(png_get_image_width(png, info), png_get_image_height(png, info)) ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        png_error(png, "too large, or interlaced");
    // These conversions bring the accepted kinds to 8-bit gray or RGB: a 2-bit gray value of 3
    // becomes 255. png_read_update_info must follow them, so that the channels and row size read
    // next describe the converted rows.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_read_update_info(png, info);
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    image.components = int(png_get_channels(png, info));
    // png_read_row writes as many bytes as libpng's row size says, so that has to match the packed
    // row exactly.
    if ((image.components != 1 && image.components != 3) || png_get_rowbytes(png, info) != image.rowBytes())
        png_error(png, "not gray or RGB");
    image.pixels.resize(image.rowBytes() * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        png_read_row(png, image.pixels.data() + std::size_t(y) * image.rowBytes(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

Raster croppedRaster(const Raster& image, int left, int top, int width, int height) {
    left = std::clamp(left, 0, image.width);
    top = std::clamp(top, 0, image.height);
    // Bounded by the corner already clamped: in an image 100 wide, left 90 and width 30 give a
    // width of 10. A rectangle wholly outside comes out empty.
    width = std::clamp(width, 0, image.width - left);
    height = std::clamp(height, 0, image.height - top);
    Raster out{width, height, image.components, {}};
    // A crop of an image without pixels is again a size alone.
    if (image.pixels.empty()) return out;
    out.pixels.resize(out.rowBytes() * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(out.pixels.data() + std::size_t(y) * out.rowBytes(),
                    image.pixels.data() + std::size_t(top + y) * image.rowBytes() +
                        std::size_t(left) * std::size_t(image.components),
                    out.rowBytes());
    return out;
}

} // namespace qor
