// The crop of a first page: from the read boxes, else from the ink of a small probe, else the whole
// page; rendered 1400 pixels wide unless that makes it taller than 6000, turned pages upright.
#include "duplicates/PageCrop.h"

#include "guitesting/TestSupport.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// A one-page PDF of the media size whose content is drawn as written, turned by rotate.
std::shared_ptr<const std::string> pdf(const std::string& content, int rotate = 0, int width = 612, int height = 792) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Rotate " + std::to_string(rotate) + " /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::make_shared<const std::string>(out);
}

PageElement boxed(Box box, const std::string& type = "line") { return {"text", std::move(box), type}; }

TEST(PageCrop, FromTheUsableBoxesGrownAndCutToThePage) {
    const struct {
        const char* name;
        std::vector<Box> boxes;
        std::optional<QRect> crop;
    } cases[] = {
        {"one block", {{100, 200, 300, 260}}, QRect(85, 185, 230, 90)},
        {"two blocks", {{100, 200, 300, 260}, {500, 100, 600, 150}}, QRect(85, 85, 530, 190)},
        {"at the edges", {{0, 0, 1000, 1000}}, QRect(0, 0, 1000, 1000)},
        {"unusable boxes are left out",
         {{1, 2, 3}, {300, 300, 300, 400}, {500, 600, 400, 700}, {10, 10, 20, 20}},
         QRect(0, 0, 35, 35)},
        {"none usable", {{5, 5, 5, 5}, {}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto crop = PageCrop::fromBoxes(c.boxes);
        ASSERT_EQ(crop.has_value(), c.crop.has_value()) << c.name;
        if (crop) {
            EXPECT_EQ(crop->rect, *c.crop) << c.name;
        }
    }
}

TEST(PageCrop, FromTheInkOfAProbe) {
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    EXPECT_FALSE(PageCrop::fromInk(page)); // blank
    page.setPixelColor(150, 40, QColor(230, 230, 230));
    EXPECT_FALSE(PageCrop::fromInk(page)); // near-white is no ink
    page.setPixelColor(40, 20, QColor(229, 255, 255));
    page.setPixelColor(59, 49, Qt::black);
    // Columns 40 to 59 and rows 20 to 49 of 200 by 100: [200, 200, 300, 500], grown by 15.
    EXPECT_EQ(PageCrop::fromInk(page)->rect, QRect(185, 185, 130, 330));
    EXPECT_FALSE(PageCrop::fromInk(page.convertToFormat(QImage::Format_Grayscale8)));
    EXPECT_FALSE(PageCrop::fromInk(QImage()));
}

TEST(PageCrop, TheFirstPageIsRenderedCroppedUprightAndBounded) {
    test::app();
    const auto ink = pdf("0 g 100 500 200 100 re f"); // a block in the upper half
    const struct {
        const char* name;
        PreviewSource source;
        QRect crop;
        QSize pixels;
        int slack = 0; // thousandths, for crops taken from anti-aliased ink
    } cases[] = {
        {"the read lines' boxes",
         {std::vector{boxed({200, 100, 400, 300})}, ink},
         QRect(185, 85, 230, 230),
         QSize(1400, 1811)},
        {"pictures count as content",
         {std::vector{boxed({0, 0, 500, 1000}, "picture")}, ink},
         QRect(0, 0, 515, 1000),
         QSize(1400, 3518)},
        // 612 × 792 points: the block is x 100–300 and y 192–292 from the top.
        {"the ink when nothing has a box",
         {std::vector{PageElement{"a", std::nullopt, "line"}}, ink},
         QRect(148, 227, 357, 157),
         QSize(1400, 797),
         8},
        {"a blank page is shown whole", {std::nullopt, pdf("")}, QRect(0, 0, 1000, 1000), QSize(1400, 1812)},
        {"a receipt is bounded in height",
         {std::vector{boxed({450, 0, 550, 1000})}, ink},
         QRect(435, 0, 130, 1000),
         QSize(603, 6000)},
        // The left half of the unturned page is the top half of the page turned by 90 degrees.
        {"a turned page", {std::nullopt, pdf("0 g 0 0 306 792 re f", 90)}, QRect(0, 0, 1000, 515), QSize(1400, 557), 8},
    };
    for (const auto& c : cases) {
        const auto page = cropFirstPage(c.source, 7);
        ASSERT_TRUE(page) << c.name;
        const QRect& got = page->crop.rect;
        for (const auto& [a, b] : {std::pair{got.x(), c.crop.x()},
                                   {got.y(), c.crop.y()},
                                   {got.width(), c.crop.width()},
                                   {got.height(), c.crop.height()}})
            EXPECT_NEAR(a, b, c.slack) << c.name;
        const double pixelSlack = 2 + c.slack * 0.06 * c.pixels.height();
        EXPECT_NEAR(page->image.width(), c.pixels.width(), 2) << c.name;
        EXPECT_NEAR(page->image.height(), c.pixels.height(), pixelSlack) << c.name;
        EXPECT_NEAR(page->image.width() / page->image.devicePixelRatio(), page->points.width(), 0.5) << c.name;
    }
    // The turned page's ink stands at the top of its picture.
    const auto turned = cropFirstPage({std::nullopt, pdf("0 g 0 0 306 792 re f", 90)}, 7);
    EXPECT_LT(qGray(turned->image.pixel(700, 100)), 60);
    EXPECT_GT(qGray(turned->image.pixel(700, turned->image.height() - 3)), 200);

    EXPECT_FALSE(cropFirstPage({std::nullopt, std::make_shared<const std::string>("not a pdf")}, 7));
    EXPECT_FALSE(cropFirstPage({std::nullopt, nullptr}, 7));
}

} // namespace
} // namespace qor
