// Hostile PDFs through the application's own ways of opening a document: the document pane (qpdf
// reads the page turns, then QtPdf the pages), the list's thumbnail and the duplicates' cropped
// first page. A file whose dictionaries declare sizes past the limits never reaches QtPdf, and the
// pane says it can't be shown; every file costs this process no more than a small page.

#include "guitesting/TestSupport.h"

#include "documentpage/PdfController.h"
#include "documentpage/PdfPageTurns.h"
#include "documentpage/PdfPane.h"
#include "documentslist/ThumbnailCache.h"
#include "duplicates/PageCrop.h"

#include <QorPages/tests/HostilePDFs.h>
#include <QorPages/tests/PeakMemory.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

using test::MiB;
using test::peakResident;
using test::resetPeak;

TEST(HostilePDFs, CostTheApplicationNoMoreThanASmallPage) {
    test::app();
    for (const auto& file : test::hostilePDFs()) {
        SCOPED_TRACE(file.what);
        const QByteArray bytes(file.bytes.data(), qsizetype(file.bytes.size()));
        resetPeak();
        const std::size_t before = peakResident();
        EXPECT_EQ(PdfPageTurns::of(file.bytes).has_value(), !file.beyondLimits);
        {
            PdfController controller;
            PdfPane pane(&controller);
            pane.resize(900, 700);
            pane.show();
            pane.showDocument({bytes, {}, {}, 0, QStringLiteral("hostile")});
            ASSERT_TRUE(test::waitFor([&] { return controller.pages() > 0 || controller.failed(); }, 120'000));
            EXPECT_EQ(controller.failed(), file.beyondLimits);
        }
        EXPECT_EQ(ThumbnailCache::render(bytes, QSize(120, 160)).isNull(), file.beyondLimits);
        const PreviewSource preview{std::nullopt, std::make_shared<const std::string>(file.bytes)};
        EXPECT_EQ(cropFirstPage(preview, 1).has_value(), !file.beyondLimits);
        EXPECT_LT(peakResident() - before, test::smallReadCost) << peakResident() / MiB << " MiB at the peak";
    }
}

} // namespace
} // namespace qor
