/*
 * Turns a picture file into a PDF with a page for each image and returns the SHA-256 of the
 * picture's bytes. stablePDFDigest maps the file, kindOf tells the format by its first bytes, and
 * a Source hands out one Image at a time, which writePage puts on a page through Writer. A JPEG's
 * compressed data is passed through, while other formats are decoded and compressed anew. Dates
 * are fixed and the file's ID comes from the digest, so neither depends on when the PDF is made.
 * Sources and images hold views into the mapping, which must outlive them.
 */
#include "intake/PicturePDF.h"

#include "intake/ImportIntake.h"

#include <QorPages/FileError.h>
#include <QorPages/Raster.h>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <openssl/evp.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace qor::PicturePDF {

namespace fs = std::filesystem;

namespace {

constexpr double pointsPerInch = 72;

[[noreturn]] void corrupt() { throw FileError(FileError::Code::fileReadCorruptFile); }

// One image of a picture file as its page takes it: JPEG data passed through, or 8-bit pixels
// (gray or RGB) with an optional alpha plane.
struct Image {
    int width = 0;
    int height = 0;
    // Dots per inch across and down as stored, before any turning. 0 means unknown; frame then
    // takes the other axis's value or lowestResolution.
    double dpiX = 0;
    double dpiY = 0;
    // Numbered as in EXIF and TIFF: 1 is upright, 2 to 4 are mirrored or upside down, and 5 to 8
    // have width and height swapped.
    int orientation = 1;
    int components = 3;
    // Views into the bytes the picture was read from, so they are valid only as long as those are.
    std::vector<std::string_view> jpeg; // the stream's pieces, in order
    std::string ownJPEG;                // what jpeg points into when written here
    bool invertedCMYK = false;          // Adobe's CMYK JPEGs store their inks inverted
    // Rows from the top without padding, width * height * components bytes. Empty when the image
    // is held as JPEG data.
    std::vector<std::uint8_t> pixels;
    // One byte a pixel, 255 for opaque; empty when the whole image is opaque.
    std::vector<std::uint8_t> alpha;
};

// A whole file mapped read-only and paged in at once: the picture is hashed and its JPEG data
// written out from here, never copied.
class MappedFile {
public:
    // A constructor that throws gets no destructor call, so each way out closes the descriptor by
    // hand. The mapping stays valid after the close.
    explicit MappedFile(const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw failed(file, errno);
        struct stat facts {};
        if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
            const int error = S_ISREG(facts.st_mode) ? errno : EINVAL;
            ::close(fd);
            throw failed(file, error);
        }
        size = static_cast<std::size_t>(facts.st_size);
        // mmap refuses a length of 0, so for an empty file data stays null and bytes() gives an
        // empty view, which sourceOf then rejects as no known kind.
        if (size > 0) data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        // Kept before close can overwrite errno; it is looked at only when mmap failed.
        const int error = errno;
        ::close(fd);
        if (data == MAP_FAILED) throw failed(file, error);
    }
    // A copy would unmap the same memory a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (data && data != MAP_FAILED) ::munmap(data, size);
    }
    std::string_view bytes() const {
        return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
    }

private:
    static fs::filesystem_error failed(const fs::path& file, int error) {
        return fs::filesystem_error("can't read", file, std::error_code(error, std::generic_category()));
    }
    void* data = nullptr;
    std::size_t size = 0;
};

// The pieces of a JPEG stream without its application segments and comments (the Adobe segment
// excepted); none when the bytes are no JPEG stream.
std::vector<std::string_view> jpegPieces(std::string_view jpeg) {
    if (!jpeg.starts_with("\xFF\xD8")) return {};
    std::vector<std::string_view> pieces{jpeg.substr(0, 2)};
    std::size_t at = 2;
    // A segment starts with two marker bytes and two length bytes, so fewer than four left can't
    // hold one. Leaving the loop means no scan was found, and the pieces gathered so far are
    // dropped.
    while (at + 4 <= jpeg.size()) {
        if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return {};
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        // A marker may be preceded by any number of 0xFF bytes. Going on by one byte makes the
        // last of them the start of the marker.
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // From the start of the scan on, the stream is taken as it is.
        if (marker == 0xDA) {
            pieces.push_back(jpeg.substr(at));
            return pieces;
        }
        // Big-endian, and counting its own two bytes but not the marker: FF E1 00 10 gives 16, so
        // the whole segment takes 18 bytes. A length under 2 is impossible, and one past the end
        // means a broken stream.
        const std::size_t length =
            std::size_t(static_cast<unsigned char>(jpeg[at + 2])) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
        if (length < 2 || at + 2 + length > jpeg.size()) return {};
        // 0xE0 to 0xEF are application segments. 0xEE is kept because Adobe's segment there tells
        // a decoder which colour transform the data uses; without it colours could come out wrong.
        const bool application = marker >= 0xE0 && marker <= 0xEF && marker != 0xEE;
        if (!application && marker != 0xFE) pieces.push_back(jpeg.substr(at, 2 + length));
        at += 2 + length;
    }
    return {};
}

// Byte readers over a TIFF structure (the EXIF block of a JPEG); nothing when out of range.
struct TiffBytes {
    std::string_view bytes;
    bool little = true;
    std::optional<std::uint32_t> u16(std::size_t at) const {
        if (at + 2 > bytes.size()) return std::nullopt;
        const auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
        return little ? b(0) | b(1) << 8 : b(0) << 8 | b(1);
    }
    std::optional<std::uint32_t> u32(std::size_t at) const {
        // The two halves are read by u16 in the block's byte order, and only their places are
        // swapped here. Big-endian 00 00 01 2C has its high half, 0, first and its low half, 300,
        // at offset 2.
        const auto low = u16(at + (little ? 0 : 2));
        const auto high = u16(at + (little ? 2 : 0));
        if (!low || !high) return std::nullopt;
        return *low | *high << 16;
    }
    // A numerator followed by a denominator, four bytes each: 3000000 and 10000 give 300. A value
    // out of range or a zero denominator gives 0, which counts as unknown.
    double rational(std::size_t at) const {
        const auto numerator = u32(at), denominator = u32(at + 4);
        if (!numerator || !denominator || *denominator == 0) return 0;
        return double(*numerator) / double(*denominator);
    }
};

// The orientation and resolution of the first directory of an EXIF block.
void readExif(std::string_view block, Image& image) {
    // Six bytes of signature and the eight of the TIFF header are the least that can be read
    // below.
    if (block.size() < 14 || block.substr(0, 6) != std::string_view("Exif\0\0", 6)) return;
    // Offsets inside the block count from the TIFF header, so the signature is cut off first.
    // Anything but 'I' is read as big-endian; with the wrong order the 42 checked next would read
    // as 10752.
    TiffBytes tiff{block.substr(6), block[6] == 'I'};
    if (tiff.u16(2) != 42u) return;
    const auto directory = tiff.u32(4);
    const auto count = directory ? tiff.u16(*directory) : std::nullopt;
    if (!count) return;
    double x = 0, y = 0;
    std::uint32_t unit = 2;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Entries of 12 bytes follow the two-byte count: with the directory at 8, the second entry
        // starts at 8 + 2 + 12 = 22. In an entry the tag is at 0 and the value at 8. Orientation
        // and unit are short enough to sit there themselves; a resolution takes eight bytes, so
        // the field holds its offset.
        const std::size_t entry = *directory + 2 + 12 * std::size_t(i);
        const auto tag = tiff.u16(entry);
        if (!tag) return;
        const auto offset = tiff.u32(entry + 8);
        if (*tag == 0x0112) image.orientation = int(tiff.u16(entry + 8).value_or(1));
        if (*tag == 0x011A && offset) x = tiff.rational(*offset);
        if (*tag == 0x011B && offset) y = tiff.rational(*offset);
        if (*tag == 0x0128) unit = tiff.u16(entry + 8).value_or(2);
    }
    // A resolution already found in the JFIF header wins over the EXIF one. The orientation has
    // been taken by now and is kept either way. Unit 2 is inches and 3 centimetres, so 100 dots
    // per centimetre become 254 per inch.
    if (image.dpiX > 0 || image.dpiY > 0 || (unit != 2 && unit != 3)) return;
    const double scale = unit == 3 ? 2.54 : 1;
    image.dpiX = x * scale;
    image.dpiY = y * scale;
}

// libjpeg hands back only a pointer to manager, which jpegFailed casts to this struct to reach
// jump. That works only while manager is the first member.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit doesn't return, so control goes back to the setjmp in
// inspectJPEG. The jump runs no destructors: code after that setjmp must not make local objects
// that own something.
void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// The default handler would print warnings to the standard error stream.
void jpegQuiet(j_common_ptr, int) {}

// Reads the header; the data itself goes into the PDF undecoded, so a stream cut short (no end
// marker after its scan) is all that is told apart here. False when the stream is unusable.
bool inspectJPEG(std::string_view bytes, Image& image, std::string& exif) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegQuiet;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // Has to precede jpeg_read_header, which otherwise skips the APP1 segments that hold the EXIF
    // block. 0xFFFF keeps them at full length.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    image.width = int(info.image_width);
    image.height = int(info.image_height);
    image.components = info.num_components;
    image.invertedCMYK = info.num_components == 4 && info.saw_Adobe_marker;
    // Density unit 0 gives only the shape of a pixel, no resolution, so it is passed over. Unit 2
    // is dots per centimetre.
    if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2)) {
        const double scale = info.density_unit == 2 ? 2.54 : 1;
        image.dpiX = info.X_density * scale;
        image.dpiY = info.Y_density * scale;
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && exif.empty())
            exif.assign(reinterpret_cast<const char*>(marker->data), marker->data_length);
    // The header has been read up to the start of the compressed data, so what is left in the
    // buffer gives that position. It is worked out before the destroy call, which frees info.src.
    const std::size_t scan = bytes.size() - info.src->bytes_in_buffer;
    jpeg_destroy_decompress(&info);
    const std::size_t end = bytes.rfind("\xFF\xD9");
    // An end marker before the scan belongs to something else, such as the thumbnail inside an
    // EXIF block, and doesn't show that the picture is whole. The component counts are those
    // colourSpace can name.
    return end != std::string::npos && end > scan && image.width > 0 && image.height > 0 &&
           (image.components == 1 || image.components == 3 || image.components == 4);
}

Image jpegImage(std::string_view bytes) {
    Image image;
    std::string exif;
    if (!inspectJPEG(bytes, image, exif)) corrupt();
    // Comes after inspectJPEG, because readExif leaves a resolution that is already set.
    readExif(exif, image);
    image.jpeg = jpegPieces(bytes);
    if (image.jpeg.empty()) corrupt();
    return image;
}

// The resolution of a PNG's pHYs chunk, in dots per inch; 0 without one in metres.
void readPNGResolution(std::string_view bytes, Image& image) {
    TiffBytes big{bytes, false};
    // Chunks start after the 8-byte signature, each with a length, a type, its data and a
    // checksum, so a chunk takes 12 bytes more than its data. A length that leads past the end
    // just ends the loop.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = big.u32(at).value_or(0);
        const std::string_view type = bytes.substr(at + 4, 4);
        // The data holds pixels per unit across at 8 and down at 12, then the unit at 16, where 1
        // is the metre. 11811 per metre times 0.0254 gives 299.9994 dots per inch.
        if (type == "pHYs" && length == 9 && at + 17 <= bytes.size() && bytes[at + 16] == 1) {
            image.dpiX = big.u32(at + 8).value_or(0) * 0.0254;
            image.dpiY = big.u32(at + 12).value_or(0) * 0.0254;
            return;
        }
        // pHYs has to come before the image data, so there is no use looking further.
        if (type == "IDAT" || type == "IEND") return;
        at += 12 + std::size_t(length);
    }
}

// Splits interleaved samples into colour and alpha.
void takePixels(Image& image, const std::uint8_t* samples, int colour, bool alpha, std::size_t stride) {
    // samples holds the rows from the top, stride bytes apart, which may be more than the pixels
    // of a row need. The copy closes those gaps. image.width and image.height must be set before
    // the call, as the sizes come from them.
    image.components = colour;
    image.pixels.resize(std::size_t(image.width) * std::size_t(image.height) * std::size_t(colour));
    if (alpha) image.alpha.resize(std::size_t(image.width) * std::size_t(image.height));
    bool opaque = true;
    const int step = colour + (alpha ? 1 : 0);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = samples + std::size_t(y) * stride;
        for (int x = 0; x < image.width; ++x, in += step) {
            const std::size_t at = std::size_t(y) * std::size_t(image.width) + std::size_t(x);
            std::memcpy(&image.pixels[at * std::size_t(colour)], in, std::size_t(colour));
            if (!alpha) continue;
            image.alpha[at] = in[colour];
            opaque = opaque && in[colour] == 255;
        }
    }
    // An alpha channel that hides nothing is dropped. The page then needs no soft mask, and
    // HeifSource can write the image as JPEG.
    if (opaque) image.alpha.clear();
}

Image pngImage(std::string_view bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) corrupt();
    const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
    const bool colour = png.format & PNG_FORMAT_FLAG_COLOR;
    // Asking for one of these four formats makes libpng convert palettes and 16-bit samples to 8
    // bits. It is set before PNG_IMAGE_SIZE and PNG_IMAGE_ROW_STRIDE, which both compute from it.
    png.format = colour ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
    std::vector<std::uint8_t> samples(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr)) {
        png_image_free(&png);
        corrupt();
    }
    Image image;
    image.width = int(png.width);
    image.height = int(png.height);
    takePixels(image, samples.data(), colour ? 3 : 1, alpha, PNG_IMAGE_ROW_STRIDE(png));
    readPNGResolution(bytes, image);
    return image;
}

// The pictures of a file, decoded one at a time as their pages are written.
class Source {
public:
    virtual ~Source() = default;
    virtual int count() const = 0;
    // For indexes from 0 to count() - 1, each asked for once, since an implementation may give its
    // picture away.
    virtual Image image(int index) = 0;
};

class SingleSource : public Source {
public:
    explicit SingleSource(Image first) : first(std::move(first)) {}
    int count() const override { return 1; }
    // Moves the picture out, so a second call would return an emptied image.
    Image image(int) override { return std::move(first); }

private:
    Image first;
};

void silentTIFF(const char*, const char*, va_list) {}

// TIFF through libtiff's memory reader: every directory is a page.
class TiffSource : public Source {
public:
    explicit TiffSource(std::string_view bytes) : bytes(bytes) {
        // The handlers are global to libtiff, so they are set once, when the first TIFF is opened.
        static const bool quiet = [] {
            TIFFSetErrorHandler(silentTIFF);
            TIFFSetWarningHandler(silentTIFF);
            return true;
        }();
        (void)quiet;
        // this is handed to the callbacks, so the object must stay where it is while tiff is open.
        // The "m" in the mode turns memory mapping off, and reads go through readProc.
        tiff.reset(TIFFClientOpen("picture", "rm", this, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc));
        if (!tiff) corrupt();
        pages = TIFFNumberOfDirectories(tiff.get());
        if (pages < 1) corrupt();
    }
    int count() const override { return pages; }
    Image image(int index) override {
        if (!TIFFSetDirectory(tiff.get(), tdir_t(index))) corrupt();
        Image image;
        std::uint32_t width = 0, height = 0;
        std::uint16_t orientation = ORIENTATION_TOPLEFT, unit = RESUNIT_INCH, samples = 1, photometric = 0;
        float x = 0, y = 0;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        // At most 2^28 pixels, which 16384 by 16384 just reaches; each of the two four-byte
        // buffers below then takes 1 GiB. The product is taken in 64 bits so that it can't wrap,
        // and the limit also makes both sides fit an int.
        if (width == 0 || height == 0 || std::uint64_t(width) * height > (std::uint64_t(1) << 28)) corrupt();
        // Without an absolute unit the two values give only a ratio, so the resolution stays
        // unknown.
        if (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) {
            const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
            if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x)) image.dpiX = x * scale;
            if (TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y)) image.dpiY = y * scale;
        }
        image.width = int(width);
        image.height = int(height);
        image.orientation = orientation;
        // The pixels as stored: the page's transform sets them upright.
        TIFFRGBAImage reader{};
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tiff.get(), message) || !TIFFRGBAImageBegin(&reader, tiff.get(), 0, message)) corrupt();
        // Requesting the orientation the file has makes libtiff flip nothing. It must be set after
        // TIFFRGBAImageBegin, which puts its own default there.
        reader.req_orientation = orientation;
        std::vector<std::uint32_t> abgr(std::size_t(width) * height);
        const int read = TIFFRGBAImageGet(&reader, abgr.data(), width, height);
        TIFFRGBAImageEnd(&reader);
        if (!read) corrupt();
        // libtiff gives gray images as equal red, green and blue with 0 as black, also where the
        // file stores white as 0. One of the three is therefore enough, with no inverting.
        const bool gray =
            samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
        std::vector<std::uint8_t> rgba(abgr.size() * 4);
        for (std::size_t i = 0; i < abgr.size(); ++i) {
            const std::uint32_t p = abgr[i];
            // The macros take the channels by value, whatever the machine's byte order: 0xFF0000C8
            // gives red 200, green 0, blue 0 and alpha 255.
            rgba[i * 4] = std::uint8_t(TIFFGetR(p));
            rgba[i * 4 + 1] = std::uint8_t(TIFFGetG(p));
            rgba[i * 4 + 2] = std::uint8_t(TIFFGetB(p));
            rgba[i * 4 + 3] = std::uint8_t(TIFFGetA(p));
        }
        takePixels(image, rgba.data(), 3, true, std::size_t(width) * 4);
        if (gray) {
            // Can be done in place because the index read, i * 3, is never behind the one written.
            for (std::size_t i = 0; i < abgr.size(); ++i) image.pixels[i] = image.pixels[i * 3];
            image.pixels.resize(abgr.size());
            image.components = 1;
        }
        return image;
    }

private:
    struct Close {
        void operator()(TIFF* t) const { TIFFClose(t); }
    };
    static tmsize_t readProc(thandle_t self, void* buffer, tmsize_t size) {
        auto* source = static_cast<TiffSource*>(self);
        // A seek may have gone past the end; min keeps the subtraction from wrapping, so that
        // nothing is left and the read gives 0 bytes.
        const std::size_t left = source->bytes.size() - std::min(source->offset, source->bytes.size());
        const std::size_t n = std::min(left, std::size_t(size));
        std::memcpy(buffer, source->bytes.data() + source->offset, n);
        source->offset += n;
        return tmsize_t(n);
    }
    static tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }
    // The position isn't checked against the end here; readProc deals with one that lies beyond.
    static toff_t seekProc(thandle_t self, toff_t at, int whence) {
        auto* source = static_cast<TiffSource*>(self);
        const std::size_t base = whence == SEEK_CUR ? source->offset : whence == SEEK_END ? source->bytes.size() : 0;
        source->offset = base + std::size_t(at);
        return toff_t(source->offset);
    }
    // There is nothing to close: the bytes belong to whoever made the source.
    static int closeProc(thandle_t) { return 0; }
    static toff_t sizeProc(thandle_t self) { return toff_t(static_cast<TiffSource*>(self)->bytes.size()); }
    static int mapProc(thandle_t, void**, toff_t*) { return 0; }
    static void unmapProc(thandle_t, void*, toff_t) {}

    std::string_view bytes;
    std::size_t offset = 0;
    std::unique_ptr<TIFF, Close> tiff;
    int pages = 0;
};

// HEIC and HEIF: each top-level image, the primary first, decoded upright and written as JPEG
// once (a PDF can't hold HEVC); an image with transparency keeps its pixels.
class HeifSource : public Source {
public:
    // The context reads straight from bytes, which must stay mapped until it is freed.
    explicit HeifSource(std::string_view bytes) : context(heif_context_alloc(), heif_context_free) {
        if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
            heif_error_Ok)
            corrupt();
        ids.resize(std::size_t(heif_context_get_number_of_top_level_images(context.get())));
        heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), int(ids.size()));
        heif_item_id primary = 0;
        // Brings the primary image to the front and keeps the others in order: 3, 5, 7 with 5 as
        // the primary becomes 5, 3, 7. If there is no primary, the file's order stands.
        if (heif_context_get_primary_image_ID(context.get(), &primary).code == heif_error_Ok)
            std::stable_partition(ids.begin(), ids.end(), [primary](heif_item_id id) { return id == primary; });
        if (ids.empty()) corrupt();
    }
    int count() const override { return int(ids.size()); }
    Image image(int index) override {
        heif_image_handle* handle = nullptr;
        if (heif_context_get_image_handle(context.get(), ids[std::size_t(index)], &handle).code != heif_error_Ok)
            corrupt();
        // Owned at once, so that the handle is released when corrupt() throws further down; the
        // decoded image is held the same way.
        const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> owned(handle,
                                                                                           heif_image_handle_release);
        const bool alpha = heif_image_handle_has_alpha_channel(handle);
        heif_image* decoded = nullptr;
        // With default options libheif applies the file's own rotations and mirrorings, so
        // orientation stays at 1 and must not be applied again.
        if (heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                .code != heif_error_Ok)
            corrupt();
        const std::unique_ptr<heif_image, void (*)(const heif_image*)> picture(decoded, heif_image_release);
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        Image image;
        image.width = heif_image_get_primary_width(decoded);
        image.height = heif_image_get_primary_height(decoded);
        if (!plane || image.width <= 0 || image.height <= 0) corrupt();
        takePixels(image, plane, 3, alpha, std::size_t(stride));
        // takePixels has already dropped an alpha channel that is opaque throughout, so only real
        // transparency ends here. JPEG has no alpha, hence the pixels.
        if (!image.alpha.empty()) return image;
        Raster raster{image.width, image.height, 3, std::move(image.pixels)};
        auto jpeg = encodeJPEG(raster, heifQuality);
        if (!jpeg) corrupt();
        image.pixels.clear();
        image.ownJPEG = std::move(*jpeg);
        return image;
    }

private:
    std::unique_ptr<heif_context, void (*)(heif_context*)> context;
    std::vector<heif_item_id> ids;
};

enum class Kind { jpeg, png, tiff, heif, other };

Kind kindOf(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF")) return Kind::jpeg;
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return Kind::png;
    // The length is given because the signature contains a zero byte, at which a plain literal
    // would be cut. "II" marks little-endian files and "MM" big-endian ones.
    if (bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4)))
        return Kind::tiff;
    // The first box starts with its four-byte size, then "ftyp" and the major brand. Only the
    // major brand is compared, not the compatible ones listed after it.
    if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") {
        const std::string_view brand = bytes.substr(8, 4);
        for (const char* known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
            if (brand == known) return Kind::heif;
    }
    return Kind::other;
}

// JPEG and PNG are decoded here already, so a damaged one is refused before stablePDFDigest makes
// its temporary file. TIFF and HEIF are only opened, and their images may still fail later.
std::unique_ptr<Source> sourceOf(std::string_view bytes) {
    switch (kindOf(bytes)) {
    case Kind::jpeg:
        return std::make_unique<SingleSource>(jpegImage(bytes));
    case Kind::png:
        return std::make_unique<SingleSource>(pngImage(bytes));
    case Kind::tiff:
        return std::make_unique<TiffSource>(bytes);
    case Kind::heif:
        return std::make_unique<HeifSource>(bytes);
    case Kind::other:
        break;
    }
    corrupt();
}

// A number as PDF writes it: at most four decimals, no trailing zeros, never "-0".
std::string number(double value) {
    char text[64];
    // Unlike printf, to_chars pays no heed to the locale, so the decimal sign is a point
    // everywhere. 595.2 is written as 595.2000 and cut to "595.2". 100 ends as "100", since the
    // cutting stops once the point is gone.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
    std::string out(text, end);
    while (out.find('.') != std::string::npos && (out.back() == '0' || out.back() == '.')) out.pop_back();
    // A tiny negative value such as -0.00001 rounds to -0.0000 and is cut to "-0".
    return out == "-0" ? "0" : out;
}

std::string deflated(const std::vector<std::uint8_t>& data) {
    // compressBound gives the most the result can take, so the buffer can't be too small.
    // compress2 then puts the real length in size.
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(), uLong(data.size()), 6) != Z_OK)
        throw FileError(FileError::Code::fileWriteUnknown);
    out.resize(size);
    return out;
}

// The PDF file, object by object, written as it is made.
class Writer {
public:
    // The second line is a comment with bytes above 127, which marks the file as binary for
    // programs that transfer it.
    explicit Writer(std::ostream& out) : out(out) { put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"); }
    // Gives out a number before its object is written, so that objects can refer to ones that come
    // later. Each number reserved must be written before finish, or its table entry would point to
    // offset 0.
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
        // The length stands in the dictionary ahead of the data, so the pieces are added up first.
        // The line break before endstream isn't part of it.
        std::size_t length = 0;
        for (std::string_view piece : pieces) length += piece.size();
        begin(number);
        put("<< " + dictionary + " /Length " + std::to_string(length) + " >>\nstream\n");
        for (std::string_view piece : pieces) put(piece);
        put("\nendstream\nendobj\n");
    }
    // Comes last, as the table needs the offset of each object. Its own offset is taken first, for
    // startxref.
    void finish(int root, int info, const std::string& id) {
        const std::size_t xref = written;
        put("xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n");
        char entry[32];
        for (std::size_t i = 1; i < offsets.size(); ++i) {
            // An entry has to be exactly 20 bytes, which the blank before the line break makes up.
            // The first object written follows the 15-byte header, so its entry is "0000000015
            // 00000 n ".
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[i]);
            put(entry);
        }
        put("trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root " + ref(root) + " /Info " + ref(info) +
            " /ID [<" + id + "> <" + id + ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    }
    static std::string ref(int number) { return std::to_string(number) + " 0 R"; }

private:
    void put(std::string_view bytes) {
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Offsets are counted here, not asked from the stream. A failed write shows in the
        // stream's state, which stablePDFDigest checks after closing it.
        written += bytes.size();
    }
    void begin(int number) {
        offsets[std::size_t(number)] = written;
        put(std::to_string(number) + " 0 obj\n");
    }
    std::ostream& out;
    std::size_t written = 0;
    // Indexed by object number; the first element stands for object 0, which is never written and
    // heads the list of free entries.
    std::vector<std::size_t> offsets{0};
};

const char* colourSpace(int components) {
    return components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
}

// The image's XObject (and its soft mask); returns the XObject's number.
int writeImage(Writer& pdf, const Image& image) {
    const std::string size = "/Width " + std::to_string(image.width) + " /Height " + std::to_string(image.height);
    std::string mask;
    if (!image.alpha.empty()) {
        const int number = pdf.reserve();
        // The mask is written first because the picture's dictionary needs its number. The
        // deflated string is a temporary that lives until the call returns, so the view of it
        // holds.
        pdf.stream(number,
                   "/Type /XObject /Subtype /Image " + size +
                       " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                   {deflated(image.alpha)});
        mask = " /SMask " + Writer::ref(number);
    }
    const int number = pdf.reserve();
    std::string dictionary = "/Type /XObject /Subtype /Image " + size + " /ColorSpace " +
                             colourSpace(image.components) + " /BitsPerComponent 8" + mask;
    if (image.jpeg.empty() && image.ownJPEG.empty()) {
        pdf.stream(number, dictionary + " /Filter /FlateDecode", {deflated(image.pixels)});
        return number;
    }
    // Maps each of the four inks from 0..1 to 1..0, so that a stored 255 means no ink.
    if (image.invertedCMYK) dictionary += " /Decode [1 0 1 0 1 0 1 0]";
    pdf.stream(number, dictionary + " /Filter /DCTDecode",
               image.ownJPEG.empty() ? image.jpeg : std::vector<std::string_view>{image.ownJPEG});
    return number;
}

int writePage(Writer& pdf, const Image& image, int parent) {
    const Frame f = frame(image.width, image.height, image.dpiX, image.dpiY, image.orientation);
    // f gives the sides of the upright page, but the picture is drawn as stored and turned
    // afterwards. For a turned one the sides are therefore swapped back.
    const double drawnWidth = f.turned ? f.height : f.width;
    const double drawnHeight = f.turned ? f.width : f.height;
    const int picture = writeImage(pdf, image);
    std::string content = "q\n";
    // The matrix written last acts on the picture first: the unit square that an image fills is
    // stretched to its drawn size, and then upright turns it and moves it onto the page.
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

std::string sha256Hex(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return hexString(digest);
}

} // namespace

Frame frame(int pixelWidth, int pixelHeight, double dpiX, double dpiY, int orientation) {
    // An axis without a resolution takes that of the other. When the greater is below
    // lowestResolution, both are raised by the same factor, so the picture gets smaller but keeps
    // its shape. At 300 by 150 dpi, with s at 1, 600 by 300 pixels make 600 * 72 / 300 = 144 by
    // 300 * 72 / 150 = 144 points.
    const double m = std::max(dpiX, dpiY);
    double x = lowestResolution, y = lowestResolution;
    if (m > 0) {
        const double s = std::max(lowestResolution / m, 1.0);
        x = s * (dpiX > 0 ? dpiX : m);
        y = s * (dpiY > 0 ? dpiY : m);
    }
    const double w = pixelWidth * pointsPerInch / x;
    const double h = pixelHeight * pointsPerInch / y;
    Frame f;
    f.turned = orientation >= 5 && orientation <= 8;
    f.width = f.turned ? h : w;
    f.height = f.turned ? w : h;
    const double W = f.width, H = f.height;
    // The six numbers a b c d e f take a point to (a x + c y + e, b x + d y + f), with y upwards.
    // With orientation 6 and a picture drawn 200 by 100, the page is 100 wide and 200 high. The
    // stored top left corner (0, 100) goes to (100, 200), the page's top right, which is a quarter
    // turn clockwise. Orientation 1 and unknown values keep the matrix that Frame starts with.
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

// Joins the same pieces that a page takes from a JPEG. The result is empty when jpegPieces finds
// no usable stream.
std::string strippedJPEG(std::string_view jpeg) {
    std::string out;
    for (std::string_view piece : jpegPieces(jpeg)) out += piece;
    return out;
}

std::string stablePDFDigest(const fs::path& picture, const fs::path& pdf) {
    // Declared before source so that it is destroyed after it: the source reads from the mapping
    // to the end.
    const MappedFile file(picture);
    const std::string digest = sha256Hex(file.bytes());
    const std::unique_ptr<Source> source = sourceOf(file.bytes());
    // Written beside the target and moved over it once whole.
    fs::path partial = pdf;
    partial += ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    try {
        if (!out) throw FileError(FileError::Code::fileWriteUnknown);
        Writer writer(out);
        // Reserved before any page, since each page names its parent. They become 1, 2 and 3; the
        // first page's picture is then 4, its contents 5 and the page 6, or one more each with a
        // soft mask.
        const int catalog = writer.reserve();
        const int pages = writer.reserve();
        const int info = writer.reserve();
        std::string kids;
        // Each image is a temporary, freed once its page is written, so the pixels of one picture
        // at a time are held.
        for (int i = 0; i < source->count(); ++i) kids += Writer::ref(writePage(writer, source->image(i), pages)) + " ";
        writer.object(catalog, "<< /Type /Catalog /Pages " + Writer::ref(pages) + " >>");
        writer.object(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(source->count()) + " >>");
        const std::string date = std::string("(D:") + fixedDate + "Z)";
        writer.object(info, "<< /CreationDate " + date + " /ModDate " + date + " >>");
        // The first 32 hexadecimal digits make an ID of 16 bytes.
        writer.finish(catalog, info, digest.substr(0, 32));
        // Closing writes out what is still buffered, so the check after it covers the last bytes
        // as well as the earlier ones. Only then does the file take the target's name.
        out.close();
        if (!out) throw FileError(FileError::Code::fileWriteUnknown);
        fs::rename(partial, pdf);
    } catch (...) {
        out.close();
        std::error_code ignored;
        // A failure to remove is ignored so that the caller gets the exception that led here.
        fs::remove(partial, ignored);
        throw;
    }
    return digest;
}

} // namespace qor::PicturePDF
