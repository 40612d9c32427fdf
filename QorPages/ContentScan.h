#pragma once

#include "QorPages/PageGeometry.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

using PageBox = std::vector<std::int64_t>; // left, top, right, bottom in thousandths

struct ScannedImage {
    QPDFObjectHandle stream;
    Affine ctm;
};

// What one light pass over a page's content stream found. Image streams belong
// to the page's document and stay valid only while it is open.
struct ScanState {
    Affine ctm;
    int textMode = 0;
    std::vector<std::pair<Affine, int>> saved;
    double largest = 0;
    std::vector<PdfRect> placements;
    int visibleShows = 0;
    int hiddenShows = 0;
    std::vector<ScannedImage> images;
    int paints = 0;
    // Clipping paths set, by a path or by text shown in a clipping mode.
    int clips = 0;
    // The names of the graphics states the content sets, in order.
    std::vector<std::string> graphicsStates;
    // False when the scan stopped at its bound on the content read (see scanContent).
    bool complete = true;
};

// How much of a page's content one scan reads: bytes decoded, and operators run.
inline constexpr std::size_t maxScannedBytes = std::size_t(4) << 20;
inline constexpr int maxScannedOperators = 100'000;

// Nothing when the media box has no area. A stream with errors yields what was
// gathered before them; form XObjects are not entered. A page whose content runs past
// either bound is scanned up to it and marked incomplete: images placed after it are
// missing from the placements and the largest area, later shows and paints are not
// counted, and such a page has no sole image.
std::optional<ScanState> scanContent(QPDFPageObjectHelper& page);
std::vector<PageBox> pictureBoxes(QPDFPageObjectHelper& page);
// Whether the page's resources name an image XObject, without which it draws no images.
bool namesImages(QPDFPageObjectHelper& page);
// The same from a scan already made of the page.
std::vector<PageBox> pictureBoxes(QPDFPageObjectHelper& page, const ScanState& scan);
// The one image of a page that paints nothing else and shows no visible text.
std::optional<ScannedImage> soleImage(QPDFPageObjectHelper& page);
// The same from a scan already made of the page.
std::optional<ScannedImage> soleImage(const ScanState& scan);

} // namespace qor
