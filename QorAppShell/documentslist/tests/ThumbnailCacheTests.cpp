// First-page thumbnails from real sealed PDFs: the render, the keys per size, damaged input, and
// the cache emptied when the library locks.

#include "appcore/AppTasks.h"
#include "guitesting/TestSupport.h"
#include "documentslist/PdfThumbnail.h"
#include "documentslist/ThumbnailCache.h"

#include <intake/ImportPreparation.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <QorPages/SamplePDF.h>
#include <QorPages/tests/PeakMemory.h>

#include <QFile>
#include <fstream>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Follows a thumbnail from PDF bytes to the tile that shows it. render() is tried on its own
// first; the other tests take a file into a store, open the library in AppTasks and ask the shared
// cache, which answers with a null image at first and reports through ready once the page is
// there. The cache and AppTasks are shared by all tests in the process, so each library test
// starts with removeAll() and ends by closing its library and waiting for libraryClosed.
TEST(ThumbnailCacheTest, RendersTheFirstPageInsideTheSizeAndNothingForDamagedBytes) {
    test::app();
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("page.pdf")).toStdString();
    SamplePDF::write({"Stromrechnung M\u00e4rz", "Betrag 12,50 EUR"}, path);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QImage image = ThumbnailCache::render(bytes, QSize(128, 160));
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), 128);
    EXPECT_LE(image.height(), 160);
    // With the two upper bounds above, this says the page fills the box along at least one side:
    // it is neither left small nor stretched to both.
    EXPECT_TRUE(image.width() == 128 || image.height() == 160) << "fitted, aspect kept";
    EXPECT_TRUE(ThumbnailCache::render(QByteArray(), QSize(128, 160)).isNull());
    // The first third of a valid file keeps its header but loses its end, where a PDF has its
    // cross-reference and trailer.
    EXPECT_TRUE(ThumbnailCache::render(bytes.left(bytes.size() / 3), QSize(128, 160)).isNull());
    EXPECT_TRUE(ThumbnailCache::render(QByteArray("%PDF-1.7\n%%EOF"), QSize(128, 160)).isNull());
    // The key is the hash, a space and the size with one decimal each, so the same document at
    // another size gets another key.
    EXPECT_EQ(ThumbnailCache::key(std::string(64, 'a'), QSize(128, 160)),
              QString::fromStdString(std::string(64, 'a')) + QStringLiteral(" 128.0x160.0"));
}

TEST(ThumbnailCacheTest, EachSizeIsRenderedOnceAndALockEmptiesTheCache) {
    test::app();
    auto store = test::makeLibraryStore();
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath(QStringLiteral("Rechnung.pdf")).toStdString();
    SamplePDF::write({"Rechnung", "Betrag 12,50 EUR"}, path);
    ImportPreparation::takeIn({path}, *store, "picked");
    // The cache is asked by content hash, and the store's only row supplies it.
    const std::string sha = store->rows().libraryRows().front().sha256;
    AppTasks::shared().openLibrary(store);
    ThumbnailCache& cache = ThumbnailCache::shared();
    cache.removeAll();
    // The spy is in place before the first request, so no ready signal can slip by uncounted.
    QSignalSpy ready(&cache, &ThumbnailCache::ready);
    EXPECT_TRUE(cache.image(store, sha, QSize(128, 160)).isNull()) << "asked for, not yet there";
    EXPECT_TRUE(cache.image(store, sha, QSize(448, 576)).isNull());
    ASSERT_TRUE(test::waitFor([&] { return ready.count() == 2; }, 10000));
    EXPECT_EQ(cache.count(), 2u) << "the same document small and large is two entries";
    // The number of renders is noted once both sizes are in. The two calls below must return
    // images without raising it, which shows they came from the cache.
    const std::size_t renders = cache.renders();
    EXPECT_FALSE(cache.image(store, sha, QSize(128, 160)).isNull());
    EXPECT_FALSE(cache.image(store, sha, QSize(448, 576)).isNull());
    EXPECT_EQ(cache.renders(), renders);

    EXPECT_TRUE(cache.image(store, std::string(64, 'f'), QSize(128, 160)).isNull());
    // Nothing signals the end of this request here, so the test gives it a moment before it looks
    // at the count.
    QTest::qWait(200);
    EXPECT_EQ(cache.count(), 2u) << "a file that can't be read leaves nothing behind";

    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    // wait() notices only a signal that arrives while it waits, so the closing has to finish
    // through the event loop, after closeLibrary() has returned.
    ASSERT_TRUE(closed.wait(60000));
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_TRUE(cache.image(nullptr, sha, QSize(128, 160)).isNull());
}

// A thumbnail's file is decrypted once, into memory the page service maps as it is: a 150 MB
// document costs the application about its own size on the way, where it was copied three times.
TEST(ThumbnailCacheTest, AThumbnailHoldsItsFileOnceOnTheWay) {
    test::app();
    auto store = test::makeLibraryStore();
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath(QStringLiteral("Large.pdf")).toStdString();
    constexpr std::size_t fileBytes = 150u << 20;
    {
        // The stream closes with this scope, so the header is on disk before the file is resized.
        std::ofstream out(path, std::ios::binary);
        out << "%PDF-1.7\n";
    }
    // Growing the file fills it with zero bytes: 150 MiB behind a PDF header, with no page in it.
    // The wait below therefore takes a failure as an end too.
    std::filesystem::resize_file(path, fileBytes);
    ImportPreparation::takeIn({path}, *store, "picked");
    const std::string sha = store->rows().libraryRows().front().sha256;
    AppTasks::shared().openLibrary(store);
    ThumbnailCache& cache = ThumbnailCache::shared();
    cache.removeAll();
    // The peak is reset after the import, so the memory used to take the file in doesn't count
    // toward the thumbnail's.
    test::resetPeak();
    const std::size_t before = test::peakResident();
    QSignalSpy ready(&cache, &ThumbnailCache::ready);
    const QString key = ThumbnailCache::key(sha, QSize(128, 160));
    EXPECT_TRUE(cache.image(store, sha, QSize(128, 160)).isNull());
    ASSERT_TRUE(test::waitFor([&] { return ready.count() > 0 || cache.failed(key); }, 120000))
        << "no thumbnail and no failure in two minutes";
    // The sizes are unsigned. Taking the smaller of the two values gives 0, not a huge number, if
    // the peak now is below the one noted before.
    const std::size_t growth = test::peakResident() - std::min(before, test::peakResident());
    // The limit is 225 MiB for a file of 150 MiB: one copy and some overhead fit, a second copy
    // would bring it to 300 MiB and fail.
    EXPECT_LT(growth, fileBytes * 3 / 2) << growth / (1 << 20) << " MiB for a file of " << (fileBytes >> 20) << " MiB";
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
}

TEST(ThumbnailCacheTest, ATileIsEmptyUntilItsPageIsRenderedThenShowsIt) {
    test::app();
    auto store = test::makeLibraryStore();
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath(QStringLiteral("Quittung.pdf")).toStdString();
    SamplePDF::write({"Quittung", "Summe 7,20 EUR"}, path);
    ImportPreparation::takeIn({path}, *store, "picked");
    AppTasks::shared().openLibrary(store);
    // Clears what an earlier test left in the shared cache, so the tile starts without an image.
    ThumbnailCache::shared().removeAll();
    PdfThumbnail tile(store, store->rows().libraryRows().front().sha256, false);
    EXPECT_EQ(tile.size(), QSize(64, 80));
    EXPECT_FALSE(tile.hasImage());
    tile.show();
    EXPECT_TRUE(test::waitFor([&] { return tile.hasImage(); }, 10000));
    // The last argument picks the large tile, 224 by 288 instead of 64 by 80. No document has this
    // hash.
    PdfThumbnail missing(store, std::string(64, 'f'), true);
    EXPECT_EQ(missing.size(), QSize(224, 288));
    QTest::qWait(200);
    EXPECT_FALSE(missing.hasImage()) << "a file that can't be read stays an empty tile";
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
}

} // namespace
} // namespace qor
