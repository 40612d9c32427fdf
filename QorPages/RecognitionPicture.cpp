// Apart from the page reader: Leptonica's header names a Box of its own.
#include "QorPages/RecognitionPicture.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace qor::RecognitionPicture {

namespace {

struct PixFree {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// The image's luminance as one 8-bit channel, made straight from its rows: a colour copy in
// Leptonica's 32 bits a pixel would cost more than the page's own pixels.
PixPtr grayPix(const Raster& image) {
    if ((image.components != 1 && image.components != 3) || image.width < 1 || image.height < 1 ||
        image.pixels.size() < image.rowBytes() * std::size_t(image.height))
        return nullptr;
    PixPtr pix(pixCreate(image.width, image.height, 8));
    if (!pix) return nullptr;
    const auto wpl = std::size_t(pixGetWpl(pix.get()));
    l_uint32* data = pixGetData(pix.get());
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + std::size_t(y) * image.rowBytes();
        l_uint32* line = data + std::size_t(y) * wpl;
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = row + std::size_t(x) * std::size_t(image.components);
            const int gray = image.components == 1 ? p[0] : (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8;
            SET_DATA_BYTE(line, x, gray);
        }
    }
    return pix;
}

Raster rasterOf(Pix* pix) {
    Raster out{int(pixGetWidth(pix)), int(pixGetHeight(pix)), 1, {}};
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    const auto wpl = std::size_t(pixGetWpl(pix));
    const l_uint32* data = pixGetData(pix);
    for (int y = 0; y < out.height; ++y) {
        const l_uint32* line = data + std::size_t(y) * wpl;
        std::uint8_t* row = out.pixels.data() + std::size_t(y) * std::size_t(out.width);
        for (int x = 0; x < out.width; ++x) row[x] = std::uint8_t(GET_DATA_BYTE(line, x));
    }
    return out;
}

// The least range of a tile that holds print, of the 256 levels: paper's noise has less.
constexpr int kLeastRange = 55;

// The share of a picture's pixels, at either end of its levels, taken for strays (specks, glare)
// when its levels are measured.
constexpr float kStrays = 0.005f;

// The picture's darkest and lightest levels, the strays at either end left out.
std::optional<std::pair<int, int>> levels(Pix* gray) {
    l_uint32 darkest = 0, lightest = 255;
    if (pixGetRankValue(gray, 2, kStrays, &darkest) != 0 || pixGetRankValue(gray, 2, 1 - kStrays, &lightest) != 0)
        return std::nullopt;
    return std::pair(int(darkest), int(lightest));
}

// Levels that span this much of the range are left as they are.
constexpr int kWideSpan = 200;
// The least range of a tile that holds print once the levels are stretched.
constexpr int kStretchedRange = 100;

// The share of a tile's pixels darker than the level taken for its paper: print seldom covers more.
constexpr double kPaperRank = 0.9;
// Tiles' paper levels that lie this close, the darkest and lightest twentieth of the tiles left out,
// are paper under even light, as a scanner gives it.
constexpr int kEvenSpan = 24;

// Whether the picture's paper is lit evenly: each tile's paper level, the level below which most
// of its pixels lie, is nearly the same across the page. A scanner's noise and specks give every
// tile of bare paper some range; stretched to the full range, they read as print.
bool evenlyLit(Pix* gray, int tile) {
    const int width = int(pixGetWidth(gray)), height = int(pixGetHeight(gray));
    const auto wpl = std::size_t(pixGetWpl(gray));
    const l_uint32* data = pixGetData(gray);
    std::vector<int> paper;
    for (int top = 0; top + tile <= height; top += tile)
        for (int left = 0; left + tile <= width; left += tile) {
            std::array<int, 256> counts{};
            for (int y = top; y < top + tile; ++y) {
                const l_uint32* line = data + std::size_t(y) * wpl;
                for (int x = left; x < left + tile; ++x) ++counts[std::size_t(GET_DATA_BYTE(line, x))];
            }
            const int wanted = int(std::ceil(kPaperRank * tile * tile));
            int level = 0;
            for (int seen = 0; level < 255 && (seen += counts[std::size_t(level)]) < wanted;) ++level;
            paper.push_back(level);
        }
    if (paper.size() < 4) return false;
    std::ranges::sort(paper);
    const std::size_t cut = paper.size() / 20;
    return paper[paper.size() - 1 - cut] - paper[cut] <= kEvenSpan;
}

// Below a degree the engine finds the lines as they lie, and turning a noisy scan only blurs it;
// a photo taken by hand lies a few degrees askew, where its long lines break apart.
constexpr float kLeastTurn = 1.0f;
// Leptonica's own floor for a skew it trusts.
constexpr float kLeastConfidence = 3.0f;

// The picture turned about its middle in the same frame where it lies a degree or more askew: the
// lines' boxes are those of the page set upright.
PixPtr uprightPix(PixPtr picture) {
    PixPtr binary(pixConvertTo1(picture.get(), 130));
    l_float32 angle = 0, confidence = 0;
    const bool askew = binary && pixFindSkew(binary.get(), &angle, &confidence) == 0 &&
                       confidence >= kLeastConfidence && std::fabs(angle) >= kLeastTurn;
    binary.reset();
    if (askew)
        if (PixPtr turned{
                pixRotate(picture.get(), float(angle * M_PI / 180), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0)})
            picture = std::move(turned);
    return picture;
}

Raster upright(PixPtr picture) { return rasterOf(uprightPix(std::move(picture)).get()); }

// Paper whose levels spread this far, as a standard deviation, is noisy.
constexpr double kNoisyPaper = 3;

// An evenly lit page on noisy paper with its paper made white: the engine reads the gray of each
// line, where a scanner's noise misleads it about thin strokes ("71,58" read "71,98", "2.25" read
// "220"). The levels are stretched from the print's to a white point well clear of the paper's
// noise, which keeps the gray edges of the strokes that the engine reads letters by; lone dark
// pixels (dust) go. Clean paper is left as it is.
Raster clearedPaper(PixPtr gray) {
    l_uint32 ink = 0, quarter = 0, paper = 255;
    if (pixGetRankValue(gray.get(), 1, 0.001f, &ink) != 0 || pixGetRankValue(gray.get(), 1, 0.25f, &quarter) != 0 ||
        pixGetRankValue(gray.get(), 1, 0.5f, &paper) != 0)
        return rasterOf(gray.get());
    const double noise = double(paper - quarter) / 0.674;
    const int white = int(double(paper) - 5 * noise);
    if (noise < kNoisyPaper || white <= int(ink) + kLeastRange) return rasterOf(gray.get());
    PixPtr cleared(pixGammaTRC(nullptr, gray.get(), 1.0f, int(ink), white));
    if (!cleared) return rasterOf(gray.get());
    PixPtr print(pixThresholdToBinary(gray.get(), (int(ink) + white) / 2));
    PixPtr kept(print ? pixSelectBySize(print.get(), 1, 1, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr) : nullptr);
    if (PixPtr dust{kept ? pixXor(nullptr, print.get(), kept.get()) : nullptr})
        pixSetMasked(cleared.get(), dust.get(), 255);
    return rasterOf(cleared.get());
}

} // namespace

std::optional<Raster> prepared(const Raster& image, double dpi) {
    // Tiles of half an inch: each holds paper beside its print. A picture of fewer than two a side
    // has too little paper to measure, and is read as it is.
    const int tile = std::max(8, int(std::lround(dpi / 2)));
    if (image.width < 2 * tile || image.height < 2 * tile) return std::nullopt;
    PixPtr gray = grayPix(image);
    if (!gray) return std::nullopt;
    // Under even light a tile's range is the paper's noise or print: the page is only set upright
    // and its paper made white.
    if (evenlyLit(gray.get(), tile)) return clearedPaper(uprightPix(std::move(gray)));
    // A photo of grey paper in flat light holds its paper and its print in a narrow band of levels,
    // where few tiles reach print's range and most of the page is taken for bare paper: its levels
    // are stretched across the range first, and the paper's noise grows with them, so a tile then
    // holds print only at a wider range. Levels that span less than print's range are left as
    // they are: stretched, a dark photo's noise reads as words.
    const auto span = levels(gray.get());
    int leastRange = kLeastRange;
    if (span && span->second - span->first >= kLeastRange && span->second - span->first < kWideSpan)
        if (PixPtr wider{pixGammaTRC(nullptr, gray.get(), 1.0f, span->first, span->second)}) {
            gray = std::move(wider);
            leastRange = kStretchedRange;
        }
    // Each tile's darkest and lightest stretched to the full range, smoothed across its neighbours:
    // under uneven light the engine's one threshold for the whole page otherwise drops the print
    // where the light falls off, or takes a dark desk around the page for its ink. A tile of bare
    // paper, of too little range, takes its neighbours' stretch.
    PixPtr even(pixContrastNorm(nullptr, gray.get(), tile, tile, leastRange, 1, 1));
    if (!even) return std::nullopt;
    gray.reset();
    return upright(std::move(even));
}

} // namespace qor::RecognitionPicture
