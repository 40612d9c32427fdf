/*
 * Checks inflected, which takes a format and its counts, and inflectText, which takes finished
 * text, against literal results. In both, a phrase marked for inflection loses its markup, and its
 * noun turns plural unless the number before it is 1.
 */
#include "services/Inflected.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(Inflected, NounAgreesWithItsCount) {
    struct Case {
        long long count;
        const char* expected;
    };
    // Only 1 itself stays singular; 11 would catch a rule that looks at the last digit.
    const Case cases[] = {
        {0, "0 documents"}, {1, "1 document"}, {2, "2 documents"}, {-1, "-1 documents"}, {11, "11 documents"}};
    for (const auto& c : cases) EXPECT_EQ(inflected("^[%lld document](inflect: true)", c.count), c.expected);
}

TEST(Inflected, EachPhraseFollowsItsOwnCount) {
    EXPECT_EQ(inflected("Read ^[%lld page](inflect: true) of ^[%lld PDF](inflect: true).", 1LL, 3LL),
              "Read 1 page of 3 PDFs.");
    EXPECT_EQ(inflected("^[%lld day](inflect: true) and ^[%lld todo](inflect: true) left", 2LL, 1LL),
              "2 days and 1 todo left");
}

TEST(Inflected, CountedNounsTakeAnS) {
    for (const char* noun : {"document", "account", "day", "item", "todo", "source", "event", "file", "photo", "PDF",
                             "email", "month", "line", "transaction", "bill", "step", "page", "download"}) {
        EXPECT_EQ(inflectText("^[2 " + std::string(noun) + "](inflect: true)"), "2 " + std::string(noun) + "s");
    }
    EXPECT_EQ(inflectText("^[2 entry](inflect: true), ^[3 box](inflect: true)"), "2 entries, 3 boxes");
}

TEST(Inflected, TextWithoutCompleteMarkupIsKept) {
    EXPECT_EQ(inflectText("no phrase"), "no phrase");
    EXPECT_EQ(inflectText("^[2 document](bold)"), "^[2 document](bold)");
    EXPECT_EQ(inflectText("^[many document](inflect: true)"), "many document");
    // The number also governs a noun behind an adjective, and a bare percent sign is kept as text.
    EXPECT_EQ(inflectText("50% ^[2 new document](inflect: true)"), "50% 2 new documents");
}

} // namespace
} // namespace qor
