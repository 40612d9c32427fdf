// The column of pages laid out from runs of sizes: places found without a step per page, sizes
// that come in pieces, and documents of any length.

#include "documentpage/PdfPageLayout.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

const PdfPageLayout::Metrics metrics{2.0, 8.0, 10.0};
const QSizeF a4(595, 842), letter(612, 792), wide(842, 595);

// The same places worked out page by page.
double topByHand(const std::vector<QSizeF>& sizes, int page) {
    double y = metrics.margin;
    for (int i = 0; i < page; ++i) y += sizes[std::size_t(i)].height() * metrics.pixelsPerPoint + metrics.spacing;
    return y;
}

TEST(PdfPageLayout, PlacesEveryPageAsALayoutPageByPageWould) {
    struct Case {
        const char* what;
        int pages;
        std::vector<std::pair<int, std::vector<QSizeF>>> pieces; // first page, sizes
    };
    const std::vector<Case> cases = {
        {"all assumed", 5, {}},
        {"the first piece", 5, {{0, {letter, letter}}}},
        {"a piece in the middle", 7, {{3, {wide, a4, wide}}}},
        {"pieces over each other", 6, {{0, {wide, wide, wide}}, {1, {letter}}, {2, {a4, a4, a4, a4}}}},
        {"a piece past the end is cut", 4, {{2, {wide, wide, wide, wide}}}},
        {"the last page", 4, {{3, {wide}}}},
    };
    for (const auto& c : cases) {
        PdfPageLayout layout;
        layout.reset(c.pages, a4);
        std::vector<QSizeF> sizes(std::size_t(c.pages), a4);
        for (const auto& [first, piece] : c.pieces) {
            layout.setSizes(first, piece);
            for (std::size_t i = 0; i < piece.size() && first + int(i) < c.pages; ++i)
                sizes[std::size_t(first) + i] = piece[i];
        }
        double widest = 0;
        for (int page = 0; page < c.pages; ++page) {
            EXPECT_EQ(layout.size(page), sizes[std::size_t(page)]) << c.what << " page " << page;
            const double top = topByHand(sizes, page);
            EXPECT_DOUBLE_EQ(layout.top(page, metrics), top) << c.what << " page " << page;
            // Both sides of the page's top: the page itself there, the one before just above.
            EXPECT_EQ(layout.pageAt(top, metrics), page) << c.what << " page " << page;
            EXPECT_EQ(layout.pageAt(top - 0.01, metrics), std::max(0, page - 1)) << c.what << " page " << page;
            widest = std::max(widest, sizes[std::size_t(page)].width());
        }
        EXPECT_DOUBLE_EQ(layout.height(metrics), topByHand(sizes, c.pages) - metrics.spacing + metrics.margin)
            << c.what;
        EXPECT_EQ(layout.pageAt(-100, metrics), 0) << c.what;
        EXPECT_EQ(layout.pageAt(1e12, metrics), c.pages - 1) << c.what;
        if (!c.pieces.empty()) {
            EXPECT_DOUBLE_EQ(layout.widest(), widest) << c.what;
        }
    }
}

TEST(PdfPageLayout, KnowsWhichSizesHaveComeAndMergesEqualOnes) {
    PdfPageLayout layout;
    layout.reset(1000, letter);
    EXPECT_FALSE(layout.known(0));
    EXPECT_EQ(layout.runs(), 1u);
    layout.setSizes(0, std::vector<QSizeF>(256, letter));
    EXPECT_TRUE(layout.known(255));
    EXPECT_FALSE(layout.known(256));
    EXPECT_EQ(layout.runs(), 2u) << "measured and assumed pages of one size stay apart";
    layout.setSizes(256, std::vector<QSizeF>(256, letter));
    EXPECT_EQ(layout.runs(), 2u) << "a piece of the same size joins the run before it";
    layout.setSizes(600, {wide});
    EXPECT_EQ(layout.runs(), 4u);
    EXPECT_TRUE(layout.known(600));
    EXPECT_FALSE(layout.known(599));
    EXPECT_FALSE(layout.known(-1));
    EXPECT_FALSE(layout.known(1000));
    EXPECT_EQ(layout.size(1000), QSizeF());
}

// A document of a million pages is held in as little as one of three hundred: a run for the pages measured
// and one for the rest, and its places are worked out from them.
TEST(PdfPageLayout, AMillionPagesAreTwoRuns) {
    for (const int pages : {300, 1'000'000}) {
        PdfPageLayout layout;
        layout.reset(pages, letter);
        layout.setSizes(0, std::vector<QSizeF>(256, letter));
        EXPECT_EQ(layout.runs(), 2u) << pages;
        for (const int page : {0, pages / 2, pages - 1}) {
            EXPECT_EQ(layout.pageAt(layout.top(page, metrics), metrics), page) << pages;
            EXPECT_DOUBLE_EQ(layout.top(page, metrics),
                             metrics.margin + page * (letter.height() * metrics.pixelsPerPoint + metrics.spacing));
        }
    }
}

} // namespace
} // namespace qor
