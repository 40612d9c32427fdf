#include "QorPages/PageReader.h"

#include "QorPages/ContentScan.h"
#include "QorPages/PageGeometry.h"
#include "QorPages/PageOrientation.h"
#include "QorPages/RecognitionCores.h"
#include "QorPages/RecognitionLanguages.h"
#include "QorPages/RecognitionPicture.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/ServiceMemory.h"
#include "QorPages/TextLayerHeadings.h"
#include "QorPages/TextLayerRows.h"

#include <qpdf/QPDF.hh>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

Gate& visionGate() {
    static Gate gate(1);
    return gate;
}

// Two places: a read at the 10000-pixel cap holds about half a gigabyte while it draws and
// encodes, and up to a gigabyte with recognition, so two stay well inside the service's memory
// limit; poppler draws on one core, so two places keep two cores busy, which the application's
// page-by-page reading does not outrun. One place where the process may use only one core.
Gate& pageGate() {
    static Gate gate(std::clamp(usableCores(), 1, 2));
    return gate;
}

// Never destroyed: at exit, qpdf's and poppler's own statics may be gone before it would be.
DocumentCache& documentCache() {
    static auto* cache = new DocumentCache(4, std::size_t(256) << 20, std::size_t(pageGate().limit()));
    return *cache;
}

namespace PageReader {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::optional<Raster> cropped(const Raster& image, const std::optional<Box>& crop) {
    if (!crop || crop->size() != 4) return std::nullopt;
    const double W = image.width;
    const double H = image.height;
    const auto& c = *crop;
    const double left = std::max(0.0, W * double(c[0]) / 1000);
    const double top = std::max(0.0, H * double(c[1]) / 1000);
    const double width = std::min(W * double(c[2]) / 1000, W) - left;
    const double height = std::min(H * double(c[3]) / 1000, H) - top;
    if (!(std::fabs(width) >= 8 && std::fabs(height) >= 8)) return std::nullopt;
    // A rectangle given right to left or bottom to top is the same rectangle. It is cut to the
    // image in floating point, so that values from far outside never reach a pixel count.
    const double x0 = std::clamp(std::min(left, left + width), 0.0, W);
    const double x1 = std::clamp(std::max(left, left + width), 0.0, W);
    const double y0 = std::clamp(std::min(top, top + height), 0.0, H);
    const double y1 = std::clamp(std::max(top, top + height), 0.0, H);
    const auto out = croppedRaster(image, int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    if (out.width < 1 || out.height < 1) return std::nullopt;
    return out;
}

// poppler orders words as a page is shown, so text that does not run upright as shown (upright
// text on a page turned by /Rotate, or text drawn turned) is read from the copy of the file that
// shows it upright.
std::optional<std::string> readTextLayer(OpenDocument& document, const PdfPage& page, const Deadline& deadline) {
    auto text = attributedText(page, deadline);
    if (deadline.passed()) return std::nullopt;
    if (text.direction != rotation(page))
        if (auto* copy = document.turned(text.direction))
            if (const auto upright = copy->page(page.index)) text = attributedText(*upright, deadline);
    if (deadline.passed()) return std::nullopt;
    const auto marked = TextLayerHeadings::marked(TextLayerRows::tabulated(std::move(text)));
    // toUtf8 wrote it, so it is trimmed where it stands, only its ends decoded.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(marked.data());
    const auto length = std::int32_t(marked.size());
    std::int32_t first = 0;
    std::int32_t last = length;
    while (first < last) {
        std::int32_t next = first;
        UChar32 ch;
        U8_NEXT(bytes, next, length, ch);
        if (ch < 0 || !isWhiteSpace(char32_t(ch))) break;
        first = next;
    }
    while (last > first) {
        std::int32_t before = last;
        UChar32 ch;
        U8_PREV(bytes, first, before, ch);
        if (ch < 0 || !isWhiteSpace(char32_t(ch))) break;
        last = before;
    }
    if (first >= last) return std::nullopt;
    return marked.substr(std::size_t(first), std::size_t(last - first));
}

struct PageScan {
    double imageCoverage = 0;
    std::vector<Box> pictures;
    bool flat = false; // the media box as written has no area
    // The page's one image when the page is nothing but that image, drawn plainly: no annotation,
    // clip or graphics state but one that keeps it opaque.
    std::optional<ScannedImage> plainImage;
};

bool opaqueAsIs(QPDFObjectHandle state) {
    if (!state.isDictionary()) return false;
    for (auto& [key, value] : state.ditems()) {
        if (key == "/Type") continue;
        if ((key != "/CA" && key != "/ca") || !value.isNumber() || value.getNumericValue() != 1) return false;
    }
    return true;
}

std::optional<ScannedImage> plainImage(QPDFPageObjectHelper& page, const ScanState& scan) {
    auto image = soleImage(scan);
    if (!image || scan.clips != 0) return std::nullopt;
    if (auto annotations = page.getObjectHandle().getKey("/Annots"); !annotations.isNull())
        if (!annotations.isArray() || annotations.getArrayNItems() != 0) return std::nullopt;
    auto resources = page.getAttribute("/Resources", false);
    auto states = resources.isDictionary() ? resources.getKey("/ExtGState") : QPDFObjectHandle::newNull();
    for (const auto& name : scan.graphicsStates)
        if (!states.isDictionary() || !opaqueAsIs(states.getKey(name))) return std::nullopt;
    return image;
}

PageScan scanPage(OpenDocument& document, std::int64_t index) {
    PageScan out;
    try {
        auto found = document.parsedPage(index);
        if (!found) return out;
        auto& page = *found;
        const auto box = mediaBox(page);
        out.flat = !(box.width() * box.height() > 0);
        // A page without images has no pictures and no coverage; its content is not read.
        if (!namesImages(page)) return out;
        auto scan = scanContent(page);
        if (!scan) return out;
        if (scan->visibleShows <= scan->hiddenShows)
            out.imageCoverage = std::min(1.0, scan->largest / (box.width() * box.height()));
        out.pictures = pictureBoxes(page, *scan);
        out.plainImage = plainImage(page, *scan);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (std::exception&) {
        // A file the page scan cannot parse has no pictures to report.
    }
    return out;
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-3; }

// The pixels of the page's plain image when they are the page's pixels at this resolution: the
// image covers the media box, upright, pixel for pixel, on a page shown as it stands. Drawing it
// would only resample it, half a pixel off, through a filter; recognition reads it as it is.
std::optional<Raster> ownPixels(const PdfPage& page, const PageScan& scan, double dpi) {
    if (!scan.plainImage || rotation(page) != 0) return std::nullopt;
    const auto media = mediaBox(page);
    const auto crop = cropBox(page);
    if (!near(crop.x0, media.x0) || !near(crop.y0, media.y0) || !near(crop.x1, media.x1) || !near(crop.y1, media.y1))
        return std::nullopt;
    const auto& m = scan.plainImage->ctm;
    if (m.b != 0 || m.c != 0 || !near(m.a, media.width()) || !near(m.d, media.height()) || !near(m.e, media.x0) ||
        !near(m.f, media.y0))
        return std::nullopt;
    const auto size = renderSize(page, dpi);
    auto stream = scan.plainImage->stream;
    auto dictionary = stream.getDict();
    auto space = dictionary.getKey("/ColorSpace");
    auto bits = dictionary.getKey("/BitsPerComponent");
    const int components = space.isNameAndEquals("/DeviceGray") ? 1 : space.isNameAndEquals("/DeviceRGB") ? 3 : 0;
    if (!size || components == 0 || !bits.isInteger() || bits.getIntValue() != 8 || dictionary.hasKey("/OC"))
        return std::nullopt;
    auto image = SamplePDF::decodedImage(stream);
    if (!image || image->components != components || image->width != size->width || image->height != size->height)
        return std::nullopt;
    return image;
}

std::optional<Raster> recognizedPicture(const PdfPage& page, const PageScan& scan, double dpi,
                                        const Deadline& deadline) {
    if (auto own = ownPixels(page, scan, dpi)) return own;
    return render(page, dpi, deadline);
}

struct Recognition {
    std::int64_t paragraphs = 0;
    std::vector<std::string> lines;
    std::vector<PageElement> lineElements;
    // The letters and digits of the words the engine is sure of, and of all it read: print read
    // the wrong way up comes out as words it is unsure of.
    std::size_t sureCharacters = 0;
    std::size_t characters = 0;
    // The quarter turns clockwise that set the page upright, where its own print settles it: as it
    // lies, most of what the engine read it was unsure of; turned, most of it is sure.
    int upright = 0;
};

std::int64_t thousandths(double v) { return v <= 0 ? 0 : std::int64_t(std::round(std::min(v, 1.0) * 1000)); }

std::string trimmedLine(const char* text) {
    std::string line = text ? text : "";
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first);
}

// One engine for the process, with the languages it has loaded, first tried first; the vision
// gate keeps it to one recognition at a time. It is made (and so torn down) after the recognition
// data's process-wide cache. English is loaded first, to learn which languages are installed:
// naming one that isn't fills the service's output with the engine's complaints. Beside it, where
// its data is installed, the engine that finds how a page lies: it runs on the older engine's
// classifier, which the languages' recognition data doesn't hold.
struct Engine {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    std::vector<std::string> languages;
    std::unique_ptr<tesseract::TessBaseAPI> orientation{};
    // The languages loaded at the start, and every installed one the library reads: a page plainly
    // in one of these that isn't loaded is read again with it in front of the first ones.
    std::vector<std::string> chosen{};
    std::vector<std::string> readable{};

    // The languages a page whose recognised text this is is read in again, or none: the loaded
    // ones with the page's own language first.
    std::optional<std::vector<std::string>> orderFor(std::string_view text) const {
        auto candidates = languages;
        for (const auto& name : readable)
            if (std::ranges::find(candidates, name) == candidates.end()) candidates.push_back(name);
        const auto own = RecognitionLanguages::plainLanguage(text, candidates);
        if (!own) return std::nullopt;
        const bool loaded = std::ranges::find(languages, *own) != languages.end();
        return RecognitionLanguages::withFirst(loaded ? languages : chosen, *own);
    }

    bool load(const std::vector<std::string>& order) {
        api->End();
        if (api->Init(nullptr, RecognitionLanguages::joined(order).c_str(), tesseract::OEM_LSTM_ONLY) == 0) {
            languages = order;
            return true;
        }
        api->End();
        languages = {"eng"};
        if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) api.reset();
        return false;
    }
};

Engine& engine() {
    static Engine made = [] {
        Engine out{std::make_unique<tesseract::TessBaseAPI>(), {"eng"}};
        if (out.api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
            out.api.reset();
            return out;
        }
        std::vector<std::string> installed;
        out.api->GetAvailableLanguagesAsVector(&installed);
        if (std::ranges::find(installed, "osd") != installed.end()) {
            out.orientation = std::make_unique<tesseract::TessBaseAPI>();
            if (out.orientation->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) == 0)
                out.orientation->SetPageSegMode(tesseract::PSM_OSD_ONLY);
            else
                out.orientation.reset();
        }
        out.chosen = RecognitionLanguages::chosen(RecognitionLanguages::processLocale(), installed);
        out.readable = RecognitionLanguages::readable(installed);
        if (out.chosen != out.languages && !out.load(out.chosen)) out.chosen = out.languages;
        return out;
    }();
    return made;
}

// The image as one channel when all its pixels are gray; nothing otherwise.
std::optional<Raster> grayCopy(const Raster& image) {
    if (image.components != 3) return std::nullopt;
    Raster gray{image.width, image.height, 1, std::vector<std::uint8_t>(image.pixels.size() / 3)};
    for (std::size_t i = 0; i < gray.pixels.size(); ++i) {
        const auto* p = &image.pixels[3 * i];
        if (p[0] != p[1] || p[0] != p[2]) return std::nullopt;
        gray.pixels[i] = p[0];
    }
    return gray;
}

struct RecognitionWatch {
    const Deadline& deadline;
    RecognitionCores& cores;
};

// The engine asks after each word whether to stop: the same turn keeps the page off the cores
// that other recognitions took since it began.
bool cancelPast(void* watch, int) {
    auto& seen = *static_cast<RecognitionWatch*>(watch);
    seen.cores.look();
    return seen.deadline.passed();
}

// The confidence, of the engine's 100, from which a word counts as read.
constexpr float kSureWord = 75;

// The letters and digits of a word: ASCII ones, and every character beyond ASCII.
std::size_t wordCharacters(const char* word) {
    std::size_t count = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(word); *p; ++p)
        if (std::isalnum(*p) || (*p >= 0xC0)) ++count;
    return count;
}

// One pass of the engine over the image: its paragraphs and lines, each line with its box where
// it lies on the page before the picture was turned by so many quarter turns. A page that runs past
// the deadline is given up, so that it doesn't hold the engine past its budget.
std::optional<Recognition> pass(tesseract::TessBaseAPI& api, const Raster& seen, int quarterTurns, double dpi,
                                RecognitionWatch& watch) {
    api.SetImage(seen.pixels.data(), seen.width, seen.height, seen.components, int(seen.rowBytes()));
    api.SetSourceResolution(int(std::clamp(dpi, 70.0, 2400.0)));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelPast;
    monitor.cancel_this = &watch;
    if (api.Recognize(&monitor) != 0 || watch.deadline.passed()) {
        api.Clear();
        return std::nullopt;
    }
    Recognition out;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_PARA));
            if (!trimmedLine(text.get()).empty()) ++out.paragraphs;
        } while (it->Next(tesseract::RIL_PARA));
    }
    it.reset(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            const auto line = RecognitionLanguages::mendedLine(trimmedLine(text.get()));
            int l = 0, t = 0, r = 0, b = 0;
            if (line.empty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) continue;
            out.lines.push_back(line);
            const double W = seen.width;
            const double H = seen.height;
            const Box box{thousandths(l / W), thousandths(t / H), thousandths(r / W), thousandths(b / H)};
            out.lineElements.push_back({line, unturned(box, quarterTurns), "vision"});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    it.reset(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            const std::size_t letters = text ? wordCharacters(text.get()) : 0;
            out.characters += letters;
            if (letters >= 2 && it->Confidence(tesseract::RIL_WORD) >= kSureWord) out.sureCharacters += letters;
        } while (it->Next(tesseract::RIL_WORD));
    }
    api.Clear();
    return out;
}

// The least print, in letters and digits, that a reading must hold to be read again turned.
constexpr std::size_t kPrintToTurn = 40;

// Most of what the engine read it is sure of.
bool readsAsWords(const Recognition& reading) { return 2 * reading.sureCharacters >= reading.characters; }

// Recognises the whole image in the languages loaded, and again with the page's own language
// first where its words are plainly in another of them; the engine keeps that order for the next
// page, which is most often of the same document. The first reading stands where the second one
// can't be had.
std::optional<Recognition> recognize(const Raster& image, bool pictured, bool orientable, double dpi,
                                     const Deadline& deadline, std::string& failure) {
    auto& recognizer = engine();
    if (!recognizer.api) {
        failure = "the recognition data cannot be loaded";
        return std::nullopt;
    }
    RecognitionCores cores;
    // A scan or a photo is evened out first, as gray; another page in shades of gray is handed
    // over as gray: the engine then thresholds one channel, not three.
    const auto prepared = pictured ? RecognitionPicture::prepared(image, dpi) : std::nullopt;
    const auto gray = prepared ? std::nullopt : grayCopy(image);
    const Raster& seen = prepared ? *prepared : gray ? *gray : image;
    RecognitionWatch watch{deadline, cores};
    int turns = 0;
    auto first = pass(*recognizer.api, seen, turns, dpi, watch);
    if (!first) {
        failure = "recognition failed";
        return std::nullopt;
    }
    // A scan or a photo whose print doesn't read as words may lie turned: it is read again turned
    // each other way, the way the engine's orientation detection names first, until a reading reads
    // as words; the reading of clearly the most words read surely stands. The detection alone
    // decides nothing: on a noisy photo of a few lines it names a wrong way, or upright, as often
    // as not. A picture of little print is left as it lies.
    if (prepared && orientable && first->characters >= kPrintToTurn && !readsAsWords(*first)) {
        std::vector<int> order{1, 2, 3};
        if (recognizer.orientation)
            if (const auto lies = PageOrientation::quarterTurns(*recognizer.orientation, seen, dpi); lies && *lies != 0)
                std::ranges::rotate(order, std::ranges::find(order, *lies));
        // One turned copy at a time: turning it again costs far less than reading it.
        for (const int k : order) {
            auto reading = pass(*recognizer.api, PageOrientation::turned(seen, k), k, dpi, watch);
            if (!reading) break;
            if (reading->sureCharacters > first->sureCharacters + kPrintToTurn / 2) {
                first = std::move(reading);
                turns = k;
            }
            if (readsAsWords(*first)) break;
        }
    }
    // A turn stands for the picture too only where the turned reading reads as words.
    const int upright = turns != 0 && readsAsWords(*first) ? turns : 0;
    first->upright = upright;
    std::string text;
    for (const auto& line : first->lines) text += line + "\n";
    const auto order = recognizer.orderFor(text);
    if (!order || !recognizer.load(*order)) return first;
    auto again = turns == 0 ? pass(*recognizer.api, seen, 0, dpi, watch)
                            : pass(*recognizer.api, PageOrientation::turned(seen, turns), turns, dpi, watch);
    if (!again) return first;
    again->upright = upright;
    return again;
}

void fail(PageReply& reply, std::string text, ErrorCode code) {
    reply.error = std::move(text);
    reply.errorCode = code;
}

// A failure that names its numbers, in its text and as fields.
void fail(PageReply& reply, const PageFailure& failure, ErrorCode code) {
    fail(reply, qor::text(failure), code);
    reply.failure = failure;
}

// The read's failure once its budget has run out at a step of the page (counted from 0).
void failTooLong(PageReply& reply, std::int64_t page, std::chrono::seconds budget, PageFailure::Step step) {
    PageFailure failure{PageFailure::Kind::tooLong, page + 1};
    failure.seconds = double(budget.count());
    failure.step = step;
    fail(reply, failure, ErrorCode::timedOut);
}

// A page that can't be drawn: past its budget, or damaged where it is.
template <class Failure>
void failUndrawn(PageReply& reply, const Deadline& deadline, std::int64_t page, std::chrono::seconds budget,
                 const Failure& failure) {
    if (deadline.passed()) return failTooLong(reply, page, budget, PageFailure::Step::draw);
    fail(reply, failure, ErrorCode::pageDamaged);
}

void recognizeInto(const Raster& image, const PageRequest& request, const Deadline& deadline,
                   std::chrono::seconds budget, PageReply& reply) {
    std::string failure;
    std::optional<Recognition> result;
    double seconds = 0;
    visionGate().run([&] {
        const auto start = Clock::now();
        // A page that carries its own text layer is read as it stands: its print runs as the layer says.
        const bool pictured = reply.imageCoverage >= 0.5;
        result = recognize(image, pictured, pictured && !reply.textLayer, request.dpi, deadline, failure);
        seconds = secondsSince(start);
    });
    if (!result && deadline.passed()) {
        failTooLong(reply, request.page, budget, PageFailure::Step::recognize);
        return;
    }
    if (request.recognize) {
        if (!result) {
            fail(reply, "Vision: " + failure, ErrorCode::failed);
        } else {
            reply.recognizeSeconds = seconds;
            reply.paragraphs = result->paragraphs;
            reply.lines = result->lines;
        }
    }
    if (request.lineBoxes && result) reply.visionLines = result->lineElements;
    if (result && result->upright != 0) reply.upright = result->upright;
}

std::optional<Bytes> pngOf(const RasterRows& rows) {
    auto encoded = encodePNG(rows);
    if (!encoded) return std::nullopt;
    return Bytes(encoded->begin(), encoded->end());
}

// A blank image of the page's rendered size, for reads that use no pixels.
std::optional<Raster> sizeOnly(const PdfPage& page, double dpi) {
    const auto size = renderSize(page, dpi);
    if (!size) return std::nullopt;
    return Raster{size->width, size->height, 3, {}};
}

} // namespace

std::optional<Bytes> png(const Raster& image) { return pngOf(rowsOf(image)); }

std::optional<Raster> recognizedPicture(std::string_view pdf, std::int64_t index, double dpi) {
    const auto opened = documentCache().checkOut(pdf);
    auto* document = opened->rendered();
    const auto page = document && !document->locked() ? document->page(int(index)) : std::nullopt;
    if (!page || opened->drawingRefused(index, {})) return std::nullopt;
    return recognizedPicture(*page, scanPage(*opened, index), dpi, {});
}

namespace {

// A character's box on the page as shown, in thousandths from its top-left corner.
Box shownBox(const PdfRect& inPageSpace, const Affine& toShown, const ShownSize& shown) {
    const auto r = inPageSpace.transformed(toShown);
    return {thousandths(r.x0 / shown.width), thousandths(1 - r.y1 / shown.height), thousandths(r.x1 / shown.width),
            thousandths(1 - r.y0 / shown.height)};
}

PageText pageText(const PdfPage& page, const Deadline& deadline) {
    const auto text = attributedText(page, deadline);
    const auto shown = shownSize(page);
    PageText out{toUtf8(text.text), {}};
    if (!(shown.width > 0 && shown.height > 0)) return out;
    const auto toShown = drawingTransform(mediaBox(page), rotation(page));
    out.boxes.reserve(text.boxes.size());
    for (const auto& box : text.boxes) out.boxes.push_back(box ? shownBox(*box, toShown, shown) : Box{});
    return out;
}

// The pages from the request's page on, at most `most` of them and none past the document.
std::pair<std::int64_t, std::int64_t> viewedPages(const PageRequest& request, std::int64_t most,
                                                  std::int64_t pageCount) {
    const auto first = std::clamp<std::int64_t>(request.page, 0, pageCount);
    const auto count = std::clamp<std::int64_t>(request.view->count, 0, most);
    return {first, std::min(pageCount, first + count)};
}

// Sizes and texts of pages, or one page drawn fitted into a box, for a person to look at: nothing
// is recognised, and no picture is kept but the one asked for.
void answerView(const PageRequest& request, OpenDocument& opened, const PdfDocument& document, const Deadline& deadline,
                std::chrono::seconds budget, PageReply& reply) {
    const PageView& view = *request.view;
    if (view.kind == PageView::sizes) {
        const auto [first, end] = viewedPages(request, PageView::mostSizes, reply.pageCount);
        std::vector<PageSize> sizes;
        for (auto index = first; index < end; ++index) {
            const auto page = document.page(int(index));
            const auto shown = page ? shownSize(*page) : ShownSize{};
            sizes.push_back({shown.width, shown.height});
            if (deadline.passed()) {
                failTooLong(reply, index, budget, PageFailure::Step::measure);
                return;
            }
        }
        reply.sizes = std::move(sizes);
        return;
    }
    if (view.kind == PageView::text) {
        const auto [first, end] = viewedPages(request, PageView::mostTexts, reply.pageCount);
        std::vector<PageText> texts;
        for (auto index = first; index < end; ++index) {
            // A page that may not be drawn has no text to show either; its picture says why.
            const auto page = opened.drawingRefused(index, deadline) ? std::nullopt : document.page(int(index));
            texts.push_back(page && !deadline.passed() ? pageText(*page, deadline) : PageText{});
            if (deadline.passed()) {
                failTooLong(reply, index, budget, PageFailure::Step::readText);
                return;
            }
        }
        reply.texts = std::move(texts);
        return;
    }
    if (view.kind != PageView::picture) {
        fail(reply, "no such view of a page: " + view.kind, ErrorCode::failed);
        return;
    }
    const auto page =
        request.page >= 0 && request.page < reply.pageCount ? document.page(int(request.page)) : std::nullopt;
    const auto shown = page ? shownSize(*page) : ShownSize{};
    const auto failure = "cannot draw page " + std::to_string(request.page + 1);
    if (!(shown.width > 0 && shown.height > 0 && view.width > 0 && view.height > 0)) {
        fail(reply, failure, page ? ErrorCode::pageDamaged : ErrorCode::failed);
        return;
    }
    if (auto refused = opened.drawingRefused(request.page, deadline)) {
        fail(reply, std::move(*refused), ErrorCode::tooLarge);
        return;
    }
    const double dpi = 72 * std::min(double(view.width) / shown.width, double(view.height) / shown.height);
    std::optional<Raster> image;
    bool drawn = false;
    if (request.crop) {
        image = render(*page, dpi, deadline);
        if (image)
            if (auto kept = cropped(*image, request.crop)) image = std::move(kept);
        drawn = image.has_value();
        if (image) {
            reply.pixelWidth = image->width;
            reply.pixelHeight = image->height;
            reply.png = png(*image);
        }
    } else {
        drawn = draw(*page, dpi, deadline, [&](const RasterRows& rows) {
            reply.pixelWidth = rows.width;
            reply.pixelHeight = rows.height;
            reply.png = pngOf(rows);
        });
    }
    if (!drawn || !reply.png) failUndrawn(reply, deadline, request.page, budget, failure);
}

template <class Pdf>
PageReply readPage(const PageRequest& request, const Pdf& pdf, std::chrono::seconds budget,
                   std::chrono::seconds recognizing) {
    PageReply reply;
    const auto start = Clock::now();
    const Deadline deadline{start + budget};
    const auto opened = documentCache().checkOut(pdf);
    auto* document = opened->rendered();
    if (!document) {
        fail(reply, opened->refusal().value_or(PageFailure{PageFailure::Kind::unreadable}), opened->unreadableAs());
        return reply;
    }
    if (document->locked()) {
        fail(reply, PageFailure{PageFailure::Kind::passwordProtected}, ErrorCode::locked);
        return reply;
    }
    reply.pageCount = std::min<std::int64_t>(document->pages(), opened->pageCount().value_or(document->pages()));
    if (reply.pageCount < 1) {
        fail(reply, PageFailure{PageFailure::Kind::noPages}, ErrorCode::noPages);
        return reply;
    }
    if (request.view) {
        answerView(request, *opened, *document, deadline, budget, reply);
        return reply;
    }
    const PageFailure failure{PageFailure::Kind::undrawn, request.page + 1, reply.pageCount};
    if (request.page < 0 || request.page >= reply.pageCount) {
        fail(reply, failure, ErrorCode::failed);
        return reply;
    }
    if (auto refused = opened->drawingRefused(request.page, deadline)) {
        fail(reply, std::move(*refused), ErrorCode::tooLarge);
        return reply;
    }
    // The renderer puts a default size in place of an empty media box; such a page has nothing to show.
    auto scan = scanPage(*opened, request.page);
    const auto page = document->page(int(request.page));
    // A read that uses no pixels is spared the drawing; its sizes are the same. One that wants
    // only the whole picture has it encoded from poppler's drawing, which is not copied first.
    const bool recognized = request.recognize || request.lineBoxes;
    const bool encodedOnly = request.wantsImage && !recognized && !request.crop;
    std::optional<Raster> image;
    std::optional<Bytes> encoded;
    if (page && !scan.flat) {
        if (!request.wantsImage && !recognized)
            image = sizeOnly(*page, request.dpi);
        else if (!request.wantsImage)
            image = recognizedPicture(*page, scan, request.dpi, deadline);
        else if (!encodedOnly)
            image = render(*page, request.dpi, deadline);
        else if (draw(*page, request.dpi, deadline, [&](const RasterRows& rows) { encoded = pngOf(rows); }))
            image = sizeOnly(*page, request.dpi);
    }
    if (!image) {
        failUndrawn(reply, deadline, request.page, budget, failure);
        return reply;
    }
    reply.renderSeconds = secondsSince(start);
    const auto kept = cropped(*image, request.crop);
    const Raster& shown = kept ? *kept : *image;
    reply.pixelWidth = shown.width;
    reply.pixelHeight = shown.height;
    if (request.wantsImage) reply.png = encodedOnly ? std::move(encoded) : png(shown);
    reply.textLayer = readTextLayer(*opened, *page, deadline);
    if (deadline.passed()) {
        failTooLong(reply, request.page, budget, PageFailure::Step::readText);
        return reply;
    }
    reply.imageCoverage = scan.imageCoverage;
    reply.pictures = std::move(scan.pictures);
    if (request.recognize || request.lineBoxes)
        recognizeInto(*image, request, Deadline{start + recognizing}, recognizing, reply);
    // A model reads print as it lies as poorly as recognition does: a page that recognition set
    // upright is handed over upright, asked for its picture or not, the lines' boxes staying where
    // they lie on the page as shown.
    if (reply.upright && !reply.error && !kept) {
        reply.png = png(PageOrientation::turned(*image, int(*reply.upright)));
        if (*reply.upright % 2 != 0) std::swap(reply.pixelWidth, reply.pixelHeight);
    }
    return reply;
}

template <class Pdf>
PageReply readGated(const PageRequest& request, const Pdf& pdf, std::chrono::seconds budget,
                    std::chrono::seconds recognizing) {
    return pageGate().run([&] {
        try {
            return ServiceMemory::throwingWhenShort([&] { return readPage(request, pdf, budget, recognizing); });
        } catch (const std::bad_alloc&) {
            // Not one of the hopeless texts: the same page may read once memory is free.
            documentCache().clear();
            PageReply reply;
            fail(reply, "not enough memory to read page " + std::to_string(request.page), ErrorCode::outOfMemory);
            return reply;
        }
    });
}

} // namespace

PageReply read(const PageRequest& request, std::string_view pdf, std::chrono::seconds budget,
               std::chrono::seconds recognizing) {
    return readGated(request, pdf, budget, recognizing);
}

PageReply read(const PageRequest& request, const SharedBytes& pdf, std::chrono::seconds budget,
               std::chrono::seconds recognizing) {
    return readGated(request, pdf, budget, recognizing);
}

std::optional<Refusal> refusal(const SharedBytes& pdf) {
    const auto opened = documentCache().checkOut(pdf);
    if (!opened->rendered())
        return Refusal{text(opened->refusal().value_or(PageFailure{PageFailure::Kind::unreadable})),
                       opened->unreadableAs()};
    if (opened->rendered()->locked())
        return Refusal{text(PageFailure{PageFailure::Kind::passwordProtected}), ErrorCode::locked};
    return std::nullopt;
}

} // namespace PageReader
} // namespace qor
