/*
 * Builds small PDFs in memory and checks what is read from them without rendering. The first tests
 * scan one page's operators into counts of shown text, paints and images, and into picture boxes
 * in thousandths of the shown page, measured from its top left corner. The next ones find pages by
 * number in well-formed and damaged page trees, where a tree-descending lookup is the measure for
 * the index that lists the tree once. The last test opens whole files and checks at which depth of
 * saved graphics states a drawing is refused.
 */
#include "QorPages/ContentBounds.h"
#include "QorPages/ContentScan.h"
#include "QorPages/DocumentCache.h"
#include "QorPages/PageGeometry.h"
#include "QorPages/tests/PdfFixtures.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

using namespace qor;
using qor::test::OnePage;

namespace {
// The matrix stretches the image over 612 by 792 units, the whole default page. Text rendering
// mode 3 neither fills nor strokes, so the text is there but shows nothing, as in a scan with a
// recognised text layer.
const std::string scannedPage = "q 612 0 0 792 0 0 cm /Im0 Do Q BT 3 Tr /F1 12 Tf 10 10 Td (hidden) Tj ET";
}

TEST(ContentScan, ScannedPageWithInvisibleText) {
    OnePage doc(scannedPage);
    auto scan = scanContent(doc.page);
    ASSERT_TRUE(scan);
    // The largest image is given as an area in page units, here that of the unit square after the
    // matrix: 612 times 792.
    EXPECT_DOUBLE_EQ(scan->largest, 612.0 * 792.0);
    EXPECT_GT(scan->hiddenShows, 0);
    EXPECT_EQ(scan->visibleShows, 0);
    // The image is not among the paints; it is counted in the list of images only.
    EXPECT_EQ(scan->paints, 0);
    EXPECT_EQ(scan->images.size(), 1u);
    EXPECT_EQ(pictureBoxes(doc.page), (std::vector<PageBox>{{0, 0, 1000, 1000}}));
    EXPECT_TRUE(soleImage(doc.page));
}

TEST(ContentScan, AFormDrawnBesidesCountsAsAPaint) {
    OnePage doc(scannedPage + " /Fm0 Do");
    auto scan = scanContent(doc.page);
    ASSERT_TRUE(scan);
    // The form is counted by its Do alone. One such paint is enough for the image no longer to be
    // the only thing on the page.
    EXPECT_EQ(scan->paints, 1);
    EXPECT_FALSE(soleImage(doc.page));
}

TEST(ContentScan, ImageHalfOffThePageIsClipped) {
    OnePage doc("q 612 0 0 396 306 0 cm /Im0 Do Q");
    // The image spans x from 306 to 918 and y from 0 to 396. Cut at the page edge, 306 to 612
    // becomes 500 to 1000 across; PDF's y runs upwards, so the lower half becomes 500 to 1000
    // down.
    EXPECT_EQ(pictureBoxes(doc.page), (std::vector<PageBox>{{500, 500, 1000, 1000}}));
}

TEST(ContentScan, TextModeFollowsSaveAndRestore) {
    // The leading Q has no saved state to restore and must not upset the scan. The mode set
    // between q and Q outlives ET but not Q, so (a) is hidden and (b) visible.
    OnePage doc("Q q BT 3 Tr (a) Tj ET Q BT (b) Tj ET");
    auto scan = scanContent(doc.page);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->hiddenShows, 1);
    EXPECT_EQ(scan->visibleShows, 1);
}

TEST(ContentScan, RotatedPageBoxesAreMeasuredOnTheShownPage) {
    // The image fills the left half of the unrotated page; turned 90° it is the top half.
    OnePage doc("q 306 0 0 792 0 0 cm /Im0 Do Q", "[0 0 612 792]", 90);
    EXPECT_EQ(pictureBoxes(doc.page), (std::vector<PageBox>{{0, 0, 1000, 500}}));
}

TEST(ContentScan, EmptyStreamAndEmptyMediaBox) {
    OnePage empty("");
    auto scan = scanContent(empty.page);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->paints + scan->visibleShows + scan->hiddenShows, 0);
    EXPECT_TRUE(pictureBoxes(empty.page).empty());
    EXPECT_FALSE(soleImage(empty.page));

    // A page without height has no area to measure against, so there is no scan result at all,
    // unlike the empty stream above, which gives one with zero counts.
    OnePage flat(scannedPage, "[0 0 612 0]");
    EXPECT_FALSE(scanContent(flat.page));
    EXPECT_TRUE(pictureBoxes(flat.page).empty());
}

TEST(ContentScan, MalformedAndDeeplyNestedStreamsKeepWhatWasCounted) {
    // The cm lacks four of its operands and the arrays never close. The first text and the Do are
    // still counted; the text after the brackets is not, which leaves one visible show and one
    // paint.
    OnePage broken("BT (a) Tj ET 1 2 cm /Nope Do " + std::string(5000, '[') + " (x) Tj");
    auto scan = scanContent(broken.page);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->visibleShows, 1);
    EXPECT_EQ(scan->paints, 1);
}

TEST(ContentScan, StopsAtItsBoundOnAHugeStream) {
    // An image, then 16 MiB of strokes from a flate stream of a few hundred kilobytes.
    auto doc = OnePage::inflating("q 612 0 0 792 0 0 cm /Im0 Do Q\n", "0 0 m 100 100 l S\n", std::size_t(16) << 20);
    auto scan = scanContent(doc.page);
    ASSERT_TRUE(scan);
    EXPECT_FALSE(scan->complete);
    EXPECT_EQ(scan->images.size(), 1u);
    EXPECT_GT(scan->paints, 0);
    // Each stroke takes three operators (m, l, S) and only S paints, so at most a third of the
    // operators read can be paints.
    EXPECT_LE(scan->paints, maxScannedOperators / 3);
    EXPECT_EQ(pictureBoxes(doc.page), (std::vector<PageBox>{{0, 0, 1000, 1000}}));
    // What was not read might paint over the image.
    EXPECT_FALSE(soleImage(doc.page));

    OnePage small(scannedPage);
    EXPECT_TRUE(scanContent(small.page)->complete);
}

TEST(PageGeometry, PageAtDescendsTheTreeByCounts) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (int k = 0; k < 5; ++k) {
        auto dict = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>");
        // The rotation serves as the page's mark: pages 0 to 4 carry 0, 90, 180, 270 and 0, so a
        // neighbour found by mistake shows at once.
        dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90 * (k % 4)));
        pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
    }
    // A nested subtree holding pages 1 and 2, with a lying count further down.
    auto root = pdf.getRoot().getKey("/Pages");
    auto kids = root.getKey("/Kids");
    auto subtree = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Count 2 /Kids [] >>"));
    subtree.getKey("/Kids").appendItem(kids.getArrayItem(1));
    subtree.getKey("/Kids").appendItem(kids.getArrayItem(2));
    // The root now has four kids for five pages: page 0, the subtree with pages 1 and 2, then
    // pages 3 and 4. A lookup that took kid numbers for page numbers would miss from page 2 on.
    kids.setArrayFromVector({kids.getArrayItem(0), subtree, kids.getArrayItem(3), kids.getArrayItem(4)});
    for (int k = 0; k < 5; ++k) {
        auto page = pageAt(pdf, k);
        ASSERT_TRUE(page) << k;
        EXPECT_EQ(rotation(*page), 90 * (k % 4)) << k;
    }
    EXPECT_FALSE(pageAt(pdf, 5));
    EXPECT_FALSE(pageAt(pdf, -1));
    // With seven pages claimed, page 3 seems to lie inside the subtree, which holds only two. It
    // must still be found, by its rotation of 270.
    subtree.replaceKey("/Count", QPDFObjectHandle::newInteger(7));
    auto listed = pageAt(pdf, 3);
    ASSERT_TRUE(listed);
    EXPECT_EQ(rotation(*listed), 270);
}

namespace {

// What finding a page gave: the object found, nothing, or a failure.
template <class Find>
std::string foundAs(Find find) {
    // A lookup that throws becomes a result like the others, so two lookups that both fail compare
    // equal, whatever their messages say.
    try {
        const auto page = find();
        // The object and generation number stand for the page, which makes results from two
        // separate documents comparable.
        return page ? page->getObjectHandle().getObjGen().unparse(' ') : "none";
    } catch (const std::exception&) {
        return "failed";
    }
}

// Five pages under a root whose kids and count `shape` sets.
using TreeShape = void (*)(QPDF&, QPDFObjectHandle root, std::vector<QPDFObjectHandle>& pages);

void makeTree(QPDF& pdf, TreeShape shape) {
    pdf.emptyPDF();
    // Several of the shapes are damaged on purpose, and qpdf would print a warning for what it
    // mends.
    pdf.setSuppressWarnings(true);
    std::vector<QPDFObjectHandle> pages;
    for (int k = 0; k < 5; ++k) {
        auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>");
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90 * k));
        // The pages become objects in the same order in every document, before the shape adds any
        // nodes, so equal numbers mean equal pages across two documents made with one shape.
        pages.push_back(pdf.makeIndirectObject(page));
    }
    shape(pdf, pdf.getRoot().getKey("/Pages"), pages);
}

// Writes the count as given, without comparing it with the kids, and sets no /Parent in them; the
// damaged trees depend on this.
QPDFObjectHandle node(QPDF& pdf, std::int64_t count, const std::vector<QPDFObjectHandle>& kids) {
    auto made = QPDFObjectHandle::parse("<< /Type /Pages >>");
    made.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    made.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
    return pdf.makeIndirectObject(made);
}

// Changes the root in place, so the catalogue's reference to it keeps leading to the new kids.
void setKids(QPDFObjectHandle root, std::int64_t count, const std::vector<QPDFObjectHandle>& kids) {
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    root.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
}

} // namespace

// The index lists a tree once and finds its pages from the list: on every tree, in any order of
// lookups, also after qpdf mended the tree for a lookup the list could not answer, it finds what
// pageAt finds on the same tree.
TEST(PageGeometry, PageIndexFindsWhatPageAtFindsOnEveryTree) {
    const std::vector<std::pair<const char*, TreeShape>> trees = {
        {"flat", [](QPDF&, QPDFObjectHandle root, auto& p) { setKids(root, 5, p); }},
        {"nested",
         [](QPDF& pdf, QPDFObjectHandle root, auto& p) {
             setKids(root, 5, {p[0], node(pdf, 2, {p[1], node(pdf, 1, {p[2]})}), p[3], p[4]});
         }},
        {"a count that lies",
         [](QPDF& pdf, QPDFObjectHandle root, auto& p) {
             // The node claims three pages and holds two, so going by counts, page 3 would be
             // sought inside it.
             setKids(root, 5, {p[0], node(pdf, 3, {p[1], p[2]}), p[3], p[4]});
         }},
        {"a page without its type",
         [](QPDF&, QPDFObjectHandle root, auto& p) {
             p[2].removeKey("/Type");
             setKids(root, 5, p);
         }},
        {"a page written in place",
         [](QPDF&, QPDFObjectHandle root, auto& p) {
             // The copy is a direct dictionary without an object number of its own, placed
             // straight into the kids.
             setKids(root, 5, {p[0], p[1], p[2].shallowCopy(), p[3], p[4]});
         }},
        {"a page listed twice",
         [](QPDF&, QPDFObjectHandle root, auto& p) {
             setKids(root, 5, {p[0], p[1], p[1], p[3], p[4]});
         }},
        {"a node without kids",
         [](QPDF& pdf, QPDFObjectHandle root, auto& p) {
             auto empty = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Count 0 >>"));
             // The empty node takes a place among the kids but none among the pages: p[1] is still
             // page 1.
             setKids(root, 5, {p[0], empty, p[1], p[2], p[3], p[4]});
         }},
        {"a page with kids",
         [](QPDF&, QPDFObjectHandle root, auto& p) {
             p[2].replaceKey("/Kids", QPDFObjectHandle::newArray());
             setKids(root, 5, p);
         }},
        {"a kid that is no dictionary",
         [](QPDF&, QPDFObjectHandle root, auto& p) {
             setKids(root, 5, {p[0], p[1], QPDFObjectHandle::newInteger(7), p[2], p[3], p[4]});
         }},
        {"a root under a parent",
         [](QPDF& pdf, QPDFObjectHandle root, auto& p) {
             setKids(root, 2, {p[0], p[1]});
             // The catalogue leads to a root with two pages, while that root's parent holds all
             // five, with p[2] before the root's own.
             auto outer = node(pdf, 5, {p[2], root, p[3], p[4]});
             root.replaceKey("/Parent", outer);
         }},
        {"a node that holds itself",
         [](QPDF& pdf, QPDFObjectHandle root, auto& p) {
             auto loop = node(pdf, 1, {p[0]});
             // The node is its own second kid, so a walk that keeps no track of where it has been
             // would never end here.
             loop.getKey("/Kids").appendItem(loop);
             setKids(root, 5, {loop, p[1], p[2], p[3], p[4]});
         }},
        {"nodes nested deeper than pageAt descends",
         [](QPDF& pdf, QPDFObjectHandle root, auto& p) {
             auto inner = node(pdf, 4, {p[1], p[2], p[3], p[4]});
             // Each of the 70 levels has one kid and a true count of 4, so only the depth is
             // unusual.
             for (int level = 0; level < 70; ++level) inner = node(pdf, 4, {inner});
             setKids(root, 5, {p[0], inner});
         }},
    };
    // Past the last page, pageAt lists the pages as qpdf mends them; the pages before are looked up again.
    const std::vector<std::int64_t> lookups = {2, -1, 0, 1, 2, 3, 4, 5, 6, 4, 3, 2, 1, 0};
    for (const auto& [name, shape] : trees) {
        // Each way of looking up gets its own document: a lookup can make qpdf mend the tree, and
        // a shared one would let one side profit from the other's mending.
        QPDF listed;
        QPDF descended;
        makeTree(listed, shape);
        makeTree(descended, shape);
        // One index serves the whole list of lookups, so it is also asked again after the tree was
        // mended.
        PageIndex index(listed);
        for (const auto k : lookups)
            EXPECT_EQ(foundAs([&] { return index.at(k); }), foundAs([&] { return pageAt(descended, k); }))
                << name << ", page " << k;
    }
}

// What a page's strings hold is not counted, whatever escaped or nested parentheses they hold and
// wherever the stream's pieces end; the operators between them are, each one: a thousand graphics
// states saved are drawn, one more is refused, in a plain stream and in a deflated one.
TEST(ContentBounds, CountsEveryOperatorBetweenStringsAndNoneInThem) {
    // Only the last q is an operator. The string holds an escaped parenthesis, a nested pair and a
    // q of its own; it ends after the two backslashes, which are one escaped backslash and do not
    // escape the parenthesis behind them.
    const std::string unit = R"((a line of written text that runs on past \) (nested) q \n\\) q )";
    for (const bool deflate : {false, true})
        for (const int saved : {1000, 1001}) {
            std::string content = "BT /F1 12 Tf 72 700 Td ";
            // No Q follows, so the depth reached equals the number of units.
            for (int k = 0; k < saved; ++k) content += unit;
            content += "ET";
            auto doc = deflate ? OnePage::deflated(content) : OnePage(content);
            OpenDocument opened(SharedBytes(doc.bytes()));
            const auto refused = opened.drawingRefused(0, {});
            if (saved > maxNesting)
                EXPECT_EQ(refused.value_or(""), "page 1 nests its graphics states more than 1,000 levels deep")
                    << "deflated " << deflate;
            else
                EXPECT_FALSE(refused) << *refused << ", deflated " << deflate;
        }
}
