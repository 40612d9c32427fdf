// Texts compare by the scalar values of their composed forms, whether or not they arrive composed.
#include "base/TextOrder.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TEST(TextOrderTest, ComposedAndDecomposedTextsOrderAlike) {
    const TextLess less;
    struct Case {
        const char* a;
        const char* b;
        int order; // -1: a first, 0: equal, 1: b first
    };
    const Case cases[] = {
        {"Acme", "acme", -1},
        {"acme", "acme", 0},
        {"\u00e9", "e\u0301", 0},
        {"e\u0301", "f", 1}, // é is U+00E9, after f
        {"Zo\u00eb", "Zoe\u0308", 0},
        {"Zoe\u0308 A", "Zo\u00eb B", -1},
        {"\u00e4", "b", 1},
        {"", "a", -1},
        {"\u1100\u1161", "\uac00", 0}, // a Hangul syllable and its jamo
    };
    for (const Case& c : cases) {
        EXPECT_EQ(less(c.a, c.b), c.order < 0) << c.a << " / " << c.b;
        EXPECT_EQ(less(c.b, c.a), c.order > 0) << c.b << " / " << c.a;
    }
    EXPECT_EQ(composed("e\u0301t\u00e9"), "\u00e9t\u00e9");
    EXPECT_EQ(composed("plain"), "plain");
}

} // namespace
} // namespace qor::test
