/*
 * Reads a page's content stream once, following just enough graphics state to say where its images
 * land and what else it paints. A parser callback gathers operands until an operator arrives, then
 * updates a shared ScanState. The functions below it decode the page's streams up to a byte bound,
 * feed them to that callback, and turn the result into page boxes or a single image. Callers that
 * need several answers should scan once and pass the state on, since the overloads taking a page
 * each scan it anew.
 */
#include "QorPages/ContentScan.h"

#include "QorPages/BoundedDecoding.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace qor {
namespace {

class Scanner : public QPDFObjectHandle::ParserCallbacks {
public:
    Scanner(ScanState& state, QPDFObjectHandle xobjects) : state_(state), xobjects_(std::move(xobjects)) {}

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        // The first 100,000 operators run; the next one marks the scan incomplete.
        // terminateParsing leaves by an exception that qpdf catches itself, so run is not reached
        // for that operator.
        if (++operators_ > maxScannedOperators) {
            state_.complete = false;
            terminateParsing();
        }
        run(object.getOperatorValue());
        operands_.clear();
    }

    void handleEOF() override {}

private:
    void run(const std::string& op) {
        static const std::set<std::string> shows{"Tj", "TJ", "'", "\""};
        static const std::set<std::string> paints{"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "sh", "BI"};
        // The text mode is saved with the matrix because PDF keeps both in the graphics state, so
        // a mode set between q and Q ends at the Q.
        if (op == "q")
            state_.saved.emplace_back(state_.ctm, state_.textMode);
        else if (op == "Q")
            restore();
        else if (op == "cm")
            concat();
        else if (op == "Do")
            draw();
        else if (op == "Tr")
            setTextMode();
        else if (op == "W" || op == "W*")
            ++state_.clips;
        else if (op == "gs")
            setGraphicsState();
        else if (shows.count(op))
            show();
        else if (paints.count(op))
            ++state_.paints;
    }

    void restore() {
        // A Q without its q is ignored, as back() on an empty vector would be undefined.
        if (state_.saved.empty()) return;
        std::tie(state_.ctm, state_.textMode) = state_.saved.back();
        state_.saved.pop_back();
    }

    void concat() {
        // Only the last six operands count. With fewer, or with one that is no number, the matrix
        // stays as it was.
        if (operands_.size() < 6) return;
        double v[6];
        for (int i = 0; i < 6; ++i) {
            auto& operand = operands_[operands_.size() - 6 + i];
            if (!operand.isNumber()) return;
            v[i] = operand.getNumericValue();
        }
        state_.ctm = state_.ctm.after({v[0], v[1], v[2], v[3], v[4], v[5]});
    }

    void show() {
        // Modes 3 and 7 put no ink on the page. Mode 7 thus counts as a hidden show and a clip,
        // mode 5 as a visible show and a clip.
        ++(state_.textMode == 3 || state_.textMode == 7 ? state_.hiddenShows : state_.visibleShows);
        // Modes 4 to 7 add the glyphs to the clipping path.
        if (state_.textMode >= 4 && state_.textMode <= 7) ++state_.clips;
    }

    void setGraphicsState() {
        if (!operands_.empty() && operands_.back().isName())
            state_.graphicsStates.push_back(operands_.back().getName());
    }

    void setTextMode() {
        if (operands_.empty() || !operands_.back().isInteger()) return;
        state_.textMode = operands_.back().getIntValueAsInt();
    }

    void draw() {
        auto image = imageNamed();
        // A form, or a name that leads to no image, counts as a paint, which keeps soleImage from
        // answering for a page whose other drawing is unknown.
        if (!image) {
            ++state_.paints;
            return;
        }
        const auto& ctm = state_.ctm;
        state_.largest = std::max(state_.largest, std::fabs(ctm.areaScale()));
        // PDF draws an image into the unit square, so that square under the current matrix is its
        // place on the page.
        state_.placements.push_back(PdfRect{0, 0, 1, 1}.transformed(ctm));
        state_.images.push_back({*image, ctm});
    }

    std::optional<QPDFObjectHandle> imageNamed() {
        if (operands_.empty() || !operands_.back().isName() || !xobjects_.isDictionary()) return std::nullopt;
        auto object = xobjects_.getKey(operands_.back().getName());
        if (!object.isStream()) return std::nullopt;
        if (!object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) return std::nullopt;
        return object;
    }

    ScanState& state_;
    QPDFObjectHandle xobjects_;
    // Operands seen since the last operator, which stands after them in a content stream.
    std::vector<QPDFObjectHandle> operands_;
    int operators_ = 0;
};

// The page's content streams, decoded and joined by line ends, up to the byte bound.
std::string boundedContent(QPDFPageObjectHelper& page, bool& complete) {
    std::string content;
    auto contents = page.getObjectHandle().getKey("/Contents");
    auto streams = contents.isArray() ? contents.getArrayAsVector() : std::vector<QPDFObjectHandle>{contents};
    for (auto& stream : streams) {
        if (!stream.isStream()) continue;
        if (!content.empty()) content += '\n';
        // The size is below the bound when a pass begins and grows by at most the line end before
        // this, so the subtraction cannot wrap.
        content += BoundedDecoding::decoded(stream, maxScannedBytes - content.size(), qpdf_dl_specialized).bytes;
        // Content that exactly reaches the bound is also marked incomplete.
        if (content.size() >= maxScannedBytes) {
            complete = false;
            break;
        }
    }
    return content;
}

std::int64_t thousandths(double value) { return std::int64_t(std::round(value * 1000)); }

} // namespace

std::optional<ScanState> scanContent(QPDFPageObjectHelper& page) {
    const auto box = mediaBox(page);
    // Written as a negated test so that an area that is NaN is turned away too.
    if (!(box.width() * box.height() > 0)) return std::nullopt;
    ScanState state;
    auto resources = page.getAttribute("/Resources", false);
    auto xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
    Scanner scanner(state, xobjects);
    try {
        // The content is parsed as a stream of a scratch document, so the page's own document
        // gains no objects from the scan.
        QPDF scratch;
        scratch.setSuppressWarnings(true);
        scratch.emptyPDF();
        const auto content = boundedContent(page, state.complete);
        QPDFObjectHandle::parseContentStream(QPDFObjectHandle::newStream(&scratch, content), &scanner);
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on, not taken for a fault in the content.
        throw;
    } catch (std::exception&) {
        // What was counted before the error stands.
    }
    return state;
}

std::vector<PageBox> pictureBoxes(QPDFPageObjectHelper& page) {
    auto scan = scanContent(page);
    if (!scan) return {};
    return pictureBoxes(page, *scan);
}

// Looks only at the resources, without decoding content, so it can be true for a page that never
// draws the image.
bool namesImages(QPDFPageObjectHelper& page) {
    auto resources = page.getAttribute("/Resources", false);
    auto xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
    if (!xobjects.isDictionary()) return false;
    for (auto& [name, object] : xobjects.ditems())
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) return true;
    return false;
}

std::vector<PageBox> pictureBoxes(QPDFPageObjectHelper& page, const ScanState& scan) {
    const auto shown = shownSize(page);
    const auto transform = drawingTransform(page);
    const PdfRect pageRect{0, 0, shown.width, shown.height};
    std::vector<PageBox> boxes;
    for (const auto& placement : scan.placements) {
        // Cutting to the page keeps the fractions between 0 and 1; images wholly outside it give
        // no box.
        auto r = placement.transformed(transform).intersected(pageRect);
        if (!(r.width() > 0 && r.height() > 0)) continue;
        // Heights are measured from the bottom until here and from the top in the box: on a page
        // 800 high, an image from y 200 to 700 gets top 125 and bottom 750.
        boxes.push_back({thousandths(r.x0 / shown.width), thousandths((shown.height - r.y1) / shown.height),
                         thousandths(r.x1 / shown.width), thousandths((shown.height - r.y0) / shown.height)});
    }
    return boxes;
}

std::optional<ScannedImage> soleImage(QPDFPageObjectHelper& page) {
    const auto scan = scanContent(page);
    return scan ? soleImage(*scan) : std::nullopt;
}

std::optional<ScannedImage> soleImage(const ScanState& scan) {
    // An image drawn twice is listed twice and so is not sole. Hidden text, clips and graphics
    // states do not rule an image out; a caller that minds them must read them from the scan.
    if (!scan.complete || scan.paints != 0 || scan.visibleShows != 0 || scan.images.size() != 1) return std::nullopt;
    return scan.images.front();
}

} // namespace qor
