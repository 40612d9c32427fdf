/*
 * Pins down the twelve-byte frame header, the Once helper and the texts and equality of LinkError.
 * Most headers are built with linkFrameHeader through the short helper below and then read by
 * parseLinkFrameHeader, so the limits are tested on the same bytes the writer makes.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "QorLink/link/LinkError.h"
#include "QorLink/link/LinkFrame.h"

namespace qor {
namespace {

// Takes 64-bit numbers but keeps only the low 32 bits of the JSON length, so that argument must
// not exceed 0xFFFFFFFF.
Bytes header(std::uint64_t json, std::uint64_t body) {
    const auto bytes = linkFrameHeader(static_cast<std::uint32_t>(json), body);
    return Bytes(bytes.begin(), bytes.end());
}

TEST(LinkFrame, HeaderIsBigEndian) {
    EXPECT_EQ(header(0x01020304, 0x05060708090A0B0C),
              (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C}));
}

TEST(LinkFrame, HeaderLimitsAtTheirEdges) {
    struct Case {
        Bytes header;
        std::int64_t maxBody;
        std::optional<LinkError::Kind> error;
    };
    const std::int64_t limit = LinkFrame::maxBody;
    // JSON may be 1 to 1,048,576 bytes long, and a body up to the given limit, here 210 MiB. A
    // negative limit acts like zero: with -5 an empty body passes and one byte is too large. The
    // largest 64-bit length must not turn negative and slip under the limit.
    const std::vector<Case> cases = {
        {header(0, 0), limit, LinkError::Kind::malformed},
        {header(1, 0), limit, std::nullopt},
        {header(1'048'576, 0), limit, std::nullopt},
        {header(1'048'577, 0), limit, LinkError::Kind::malformed},
        {header(0xFFFFFFFF, 0), limit, LinkError::Kind::malformed},
        {header(10, 220'200'960), limit, std::nullopt},
        {header(10, 220'200'961), limit, LinkError::Kind::tooLarge},
        {header(10, std::numeric_limits<std::uint64_t>::max()), limit, LinkError::Kind::tooLarge},
        {header(10, 0), -5, std::nullopt},
        {header(10, 1), -5, LinkError::Kind::tooLarge},
        {header(10, 1), 0, LinkError::Kind::tooLarge},
        // The JSON length is checked first.
        {header(0, 1), 0, LinkError::Kind::malformed},
        {Bytes(11, 0), limit, LinkError::Kind::malformed},
        {Bytes(13, 0), limit, LinkError::Kind::malformed},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        if (!c.error) {
            EXPECT_NO_THROW(parseLinkFrameHeader(c.header, c.maxBody));
            continue;
        }
        try {
            parseLinkFrameHeader(c.header, c.maxBody);
            ADD_FAILURE() << "accepted";
        } catch (const LinkError& error) {
            EXPECT_EQ(error.kind(), *c.error);
        }
    }
    EXPECT_EQ(parseLinkFrameHeader(header(1'048'576, 220'200'960), limit),
              (std::pair<std::uint64_t, std::uint64_t>{1'048'576, 220'200'960}));
}

TEST(LinkFrame, OnceFiresItsHandlerOnceWithTheFirstValue) {
    Once<int> once;
    std::vector<int> seen;
    once.setHandler([&](int value) { seen.push_back(value); });
    once.fire(1);
    once.fire(2);
    // A handler set after the first fire is not run, neither at once nor by a later fire;
    // otherwise 101 or 103 would show up in seen.
    once.setHandler([&](int value) { seen.push_back(100 + value); });
    once.fire(3);
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(LinkErrors, DescriptionsAndEquality) {
    const Refusal busy{Refusal::Reason::busy, "Busy answering."};
    EXPECT_STREQ(LinkError(busy).what(), "Busy answering.");
    // An empty refusal text is passed on as it is, with no general sentence put in its place.
    EXPECT_STREQ(LinkError(Refusal{Refusal::Reason::busy, ""}).what(), "");
    EXPECT_EQ(LinkError(busy), LinkError(busy));
    EXPECT_NE(LinkError(busy), LinkError(Refusal{Refusal::Reason::busy, "Other."}));
    EXPECT_NE(LinkError(busy), LinkError(LinkError::Kind::closed));
    EXPECT_STREQ(LinkError(LinkError::Kind::closed).what(), "The connection to the computer closed.");
    EXPECT_STREQ(LinkError(LinkError::Kind::malformed).what(),
                 "The computer sent something this version doesn't understand.");
    EXPECT_EQ(LinkError(LinkError::Kind::tooLarge).userDescription(), "The file is too large to send.");
}

} // namespace
} // namespace qor
