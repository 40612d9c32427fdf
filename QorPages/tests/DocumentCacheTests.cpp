#include "QorPages/DocumentCache.h"
#include "QorPages/tests/PdfFixtures.h"

#include <gtest/gtest.h>

#include "QorPages/PdfDocument.h"

#include <mutex>
#include <set>
#include <thread>

using namespace qor;
using qor::test::OnePage;

namespace {

std::string pdfSaying(const std::string& text) {
    return OnePage("BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET").bytes();
}

} // namespace

TEST(DocumentCache, PagesOfOneFileReuseItsObjects) {
    DocumentCache cache(4, std::size_t(1) << 20, 2);
    const auto pdf = pdfSaying("one");
    OpenDocument* first = nullptr;
    {
        const auto lease = cache.checkOut(pdf);
        first = &*lease;
        ASSERT_TRUE(lease->rendered());
        EXPECT_EQ(lease->rendered()->pages(), 1);
        EXPECT_TRUE(lease->parsed());
        EXPECT_EQ(lease->bytes(), pdf);
    }
    EXPECT_EQ(&*cache.checkOut(pdf), first);
    // The same bytes in another buffer are the same file.
    EXPECT_EQ(&*cache.checkOut(std::string(pdf)), first);
}

TEST(DocumentCache, ReadsAtTheSameTimeGetSetsOfTheirOwn) {
    DocumentCache cache(4, std::size_t(1) << 20, 2);
    const auto pdf = pdfSaying("shared");
    std::mutex mutex;
    std::set<OpenDocument*> inUse;
    bool shared = false;
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t)
        readers.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                const auto lease = cache.checkOut(pdf);
                {
                    std::lock_guard lock(mutex);
                    shared |= !inUse.insert(&*lease).second;
                }
                EXPECT_EQ(lease->rendered()->pages(), 1);
                std::lock_guard lock(mutex);
                inUse.erase(&*lease);
            }
        });
    for (auto& reader : readers) reader.join();
    EXPECT_FALSE(shared);
    // At most two sets per file wait for the next reads.
    EXPECT_LE(cache.idleSets(), 2u);
    EXPECT_GE(cache.idleSets(), 1u);
}

TEST(DocumentCache, OldestFilesGoPastTheBoundsAndClearDropsAll) {
    DocumentCache cache(3, std::size_t(1) << 20, 2);
    std::vector<std::string> files;
    for (int k = 0; k < 5; ++k) {
        files.push_back(pdfSaying("file " + std::to_string(k)));
        cache.checkOut(files.back());
    }
    EXPECT_EQ(cache.idleSets(), 3u);
    // Files past the byte bound go too, but the newest always stays.
    DocumentCache small(3, files[0].size() + 1, 2);
    small.checkOut(files[0]);
    small.checkOut(files[1]);
    EXPECT_EQ(small.idleSets(), 1u);

    auto lease = cache.checkOut(files[4]);
    cache.clear();
    EXPECT_EQ(cache.idleSets(), 0u);
    // A set out at the time of the clear is not kept when it comes back.
    { auto ended = std::move(lease); }
    EXPECT_EQ(cache.idleSets(), 0u);
}

TEST(DocumentCache, UnreadableBytesGiveNoDocuments) {
    DocumentCache cache(4, std::size_t(1) << 20, 2);
    for (const std::string& bytes : {std::string(), std::string("not a pdf at all")}) {
        const auto lease = cache.checkOut(bytes);
        EXPECT_FALSE(lease->rendered());
        EXPECT_FALSE(lease->parsed());
        EXPECT_FALSE(lease->turned(0));
    }
}

namespace {

SharedBytes received(const std::string& pdf) {
    auto file = SharedBytes(pdf).sealedFile();
    EXPECT_TRUE(file);
    auto mapped = SharedBytes::fromSealedFile(file.value());
    EXPECT_TRUE(mapped);
    return mapped.value();
}

} // namespace

TEST(DocumentCache, BytesInASealedFileAreFoundByTheFileAndNeverTakenForOthers) {
    DocumentCache cache(3, std::size_t(1) << 20, 2);
    const auto pdf = pdfSaying("sealed");
    const auto first = received(pdf);
    ASSERT_TRUE(first.mappedFile());
    OpenDocument* opened = nullptr;
    {
        const auto lease = cache.checkOut(first);
        opened = &*lease;
        EXPECT_EQ(lease->bytes(), pdf);
    }
    EXPECT_EQ(&*cache.checkOut(first), opened);
    // Another file, or plain bytes, with the same contents is the same document.
    EXPECT_EQ(&*cache.checkOut(received(pdf)), opened);
    EXPECT_EQ(&*cache.checkOut(pdf), opened);
    // Files come and go past the bounds while others are made; each is read as what it holds,
    // also when the system hands a new file the number of one whose entry went.
    for (int k = 0; k < 12; ++k) {
        const auto text = pdfSaying("file " + std::to_string(k));
        const auto lease = cache.checkOut(received(text));
        EXPECT_EQ(lease->bytes(), text) << k;
        ASSERT_TRUE(lease->rendered());
    }
}
