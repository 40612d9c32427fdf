// A reader's recognition pictures under its data limit. Apart from the other tests: Leptonica's
// header names a Box of its own.
#include "QorPages/ReaderProcesses.h"
#include "QorPages/tests/PeakMemory.h"

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A picture that recognition finds no memory for ends the reader as out of memory, so that its read
// is answered as such and goes to the large reader, where the engine wrote it through a null pointer.
TEST(RecognitionMemory, APictureWithoutMemoryEndsTheReaderAsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory counts as data, so no data limit can hold under it";
#endif
    EXPECT_EXIT(
        {
            qor::ReaderProcess::become(qor::test::dataBytes() + (std::size_t(64) << 20));
            // 20000 × 20000 at 32 bits: 1.6 GB.
            Pix* picture = pixCreate(20'000, 20'000, 32);
            std::exit(picture ? 2 : 1);
        },
        ::testing::ExitedWithCode(qor::ReaderProcesses::outOfMemory), "");
}

} // namespace
