/*
 * Fixes the JSON form of link requests and replies, the limits on a request's shape and the small
 * rules kept beside them. A message is an object with one known case key whose value holds the
 * payload; the decoders either give a message or throw DecodingError. Replies are compared with
 * their exact text and then read back, so a change of key order or spelling fails here even if
 * encoder and decoder still agree with each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorLink/link/LinkMessages.h"

namespace qor {
namespace {

LinkRow bareRow() {
    LinkRow row;
    row.id = 7;
    row.title = "Gas bill";
    row.addedAt = LinkDate{1.5};
    return row;
}

TEST(LinkMessages, RequestsReadByTheirOneCaseKey) {
    struct Case {
        const char* json;
        bool reads;
        const char* why;
    };
    // Unknown keys are ignored both beside the case key and inside its payload, but exactly one
    // known case key must be present. Numbers are not converted: 3.5 and "3" are no integers, and
    // 9223372036854775808 is one more than a signed 64-bit integer holds.
    const std::vector<Case> cases = {
        {R"({"sent":{}})", true, "a case without payload"},
        {R"({"unpair":{"extra":1}})", true, "an empty case with keys of its own"},
        {R"({"list":{"query":"x"},"future":{"a":1},"z":2})", true, "unknown top-level keys are ignored"},
        {R"({"document":{"id":3,"unknown":"y"}})", true, "unknown payload keys are ignored"},
        {R"({"hello":{"version":2,"phoneName":"P","vaultSecret":null}})", true, "a null optional is absent"},
        {R"({})", false, "no key"},
        {R"({"welcome":{}})", false, "only a reply's case key"},
        {R"({"list":{"query":"x"},"document":{"id":1}})", false, "two case keys"},
        {R"({"sent":[]})", false, "a case value that is no object"},
        {R"({"document":{"id":3.5}})", false, "an integer with a fraction"},
        {R"({"document":{"id":"3"}})", false, "an integer written as text"},
        {R"({"document":{"id":9223372036854775808}})", false, "beyond 64 bits"},
        {R"({"pair":{"token":"not base64!","phoneName":"P"}})", false, "bad base64"},
        {R"({"send":{"id":"nope","pages":1,"scannedAt":0}})", false, "not a UUID"},
        {R"({"send":{"id":"00000000-0000-0000-0000-000000000000","pages":1,"scannedAt":"0"}})", false,
         "a time as text"},
        {R"({"hello":{"phoneName":"P"}})", false, "a required key missing"},
        {R"([1])", false, "not an object"},
        {R"({"list":)", false, "not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.reads) {
            EXPECT_NO_THROW(decodeLinkRequest(c.json));
        } else {
            EXPECT_THROW(decodeLinkRequest(c.json), DecodingError);
        }
    }
}

// A peer that isn't paired may send 1 MiB of JSON. What a phone never sends is refused before a tree
// of values is made of it, whatever the rest of the request holds; text inside strings is not shape.
TEST(LinkMessages, ARequestNestedOrFilledPastWhatAPhoneSendsIsRefusedBeforeItIsRead) {
    // The pad sits inside two objects, so nested(30) makes 32 levels and nested(31) makes 33.
    const auto hello = [](const std::string& pad) {
        return R"({"hello":{"version":2,"phoneName":"P","pad":)" + pad + "}}";
    };
    const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    std::string zeros = "[0";
    for (int i = 1; i < 70'000; ++i) zeros += ",0";
    zeros += "]";
    // Each run of five brackets is replaced by five other characters, so the length stays 100,000.
    // The escaped quote must not be taken for the end of the string, and the brackets must not
    // count as nesting.
    std::string question(100'000, '[');
    for (std::size_t i = 0; i < question.size(); i += 5) question.replace(i, 5, R"([\"{,)");
    std::string turns;
    for (int i = 0; i < 2'000; ++i) turns += std::string(i ? "," : "") + R"({"question":"q","answer":"a"})";
    // The exact text tells which check refused. The unclosed megabyte of brackets is not valid
    // JSON either, yet its depth is what gets reported. Where the phone name ends in an escaped
    // backslash, the next quote does close the string; a scan that took that quote as escaped
    // would overlook the nesting after it.
    const struct {
        std::string json;
        const char* refusal; // none when it reads
        const char* why;
    } cases[] = {
        {hello(nested(30)), nullptr, "32 levels in all"},
        {hello(nested(31)), "a request nests deeper than 32 levels", "33 levels"},
        {hello(nested(100'000)), "a request nests deeper than 32 levels", "100,000 levels, closed"},
        {std::string(1'048'576, '['), "a request nests deeper than 32 levels", "1 MiB of ["},
        {hello(zeros), "a request holds more than 65536 values", "an unknown member of 70,000 values"},
        {R"({"hello":{"version":2,"phoneName":"P\\","pad":)" + nested(31) + "}}",
         "a request nests deeper than 32 levels", "a string that ends in a backslash"},
        {R"({"ask":{"question":")" + question + R"(","history":[]}})", nullptr, "brackets and quotes in a string"},
        {R"({"ask":{"question":"q","history":[)" + turns + "]}}", nullptr, "a long chat's 2,000 turns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (!c.refusal) {
            EXPECT_NO_THROW(decodeLinkRequest(c.json));
            continue;
        }
        try {
            decodeLinkRequest(c.json);
            ADD_FAILURE() << "read";
        } catch (const DecodingError& error) {
            EXPECT_STREQ(error.what(), c.refusal);
        }
    }
}

TEST(LinkMessages, WrongKeyCountSaysSoInTheDecodersWords) {
    // In the last text the payload of ask is incomplete as well, but the number of case keys is
    // what the error must report.
    for (const char* json : {R"({})", R"({"nothing":{}})", R"({"list":{"query":""},"ask":{}})"}) {
        try {
            decodeLinkRequest(json);
            ADD_FAILURE() << json;
        } catch (const DecodingError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
}

TEST(LinkMessages, TheSentCaseDiffersBetweenRequestAndReply) {
    // The same key means different things in the two directions: a request's sent has no payload,
    // while a reply's carries a list under _0, so the empty object is refused there.
    EXPECT_TRUE(std::holds_alternative<LinkRequest::Sent>(decodeLinkRequest(R"({"sent":{}})").value));
    EXPECT_THROW(decodeLinkReply(R"({"sent":{}})"), DecodingError);
    EXPECT_TRUE(std::holds_alternative<LinkReply::Done>(decodeLinkReply(R"({"done":{}})").value));
}

TEST(LinkMessages, WritesExactlyTheWireForm) {
    struct Case {
        LinkReply reply;
        std::string json;
    };
    LinkRow full = bareRow();
    full.issuer = "Städtische Werke";
    full.totalCents = 12345;
    full.currency = "EUR";
    full.pages = 2;
    full.waiting = true;
    LinkSentItem item;
    item.id = *LinkUUID::parse("0a1b2c3d-4e5f-6789-abcd-ef0123456789");
    item.receivedAt = LinkDate{1766000000};
    // Keys keep a fixed order, with issuer between title and addedAt. Unset fields are left out
    // and not written as null, while waiting is written even when false. Whole seconds have no
    // fraction, UUIDs are in upper case and bytes are base64, so 1, 2, 3 becomes AQID.
    const std::vector<Case> cases = {
        {LinkReply{LinkReply::Rows{{bareRow()}}},
         R"({"rows":{"_0":[{"id":7,"title":"Gas bill","addedAt":1.5,"waiting":false}]}})"},
        {LinkReply{LinkReply::Rows{{full}}},
         R"({"rows":{"_0":[{"id":7,"title":"Gas bill","issuer":"Städtische Werke","addedAt":1.5,"totalCents":12345,"currency":"EUR","pages":2,"waiting":true}]}})"},
        {LinkReply{LinkReply::Sent{{item}}},
         R"({"sent":{"_0":[{"id":"0A1B2C3D-4E5F-6789-ABCD-EF0123456789","receivedAt":1766000000}]}})"},
        {LinkReply{LinkReply::Done{}}, R"({"done":{}})"},
        {LinkReply{LinkReply::Refused{Refusal{Refusal::Reason::needsVaultKey, "Unlock first."}}},
         R"({"refused":{"_0":{"reason":"needsVaultKey","text":"Unlock first."}}})"},
        {LinkReply{LinkReply::Paired{Bytes(32, 0xAB), Bytes{1, 2, 3}, "Desk"}},
         R"({"paired":{"vaultSecret":"q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s=","sealKey":"AQID","macName":"Desk"}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeLinkReply(c.reply), c.json);
        EXPECT_EQ(decodeLinkReply(c.json), c.reply);
    }
}

TEST(LinkMessages, EveryRequestReadsBackEqual) {
    LinkRequest::Ask ask{"Was ist fällig? 🧾", {LinkTurn{"q", "a"}}};
    const std::vector<LinkRequest> requests = {
        {LinkRequest::Hello{2, "Pixel", std::nullopt}},
        {LinkRequest::Hello{2, "Pixel", Bytes(32, 7)}},
        {LinkRequest::Pair{Bytes(16, 1), "Ana’s phone"}},
        {LinkRequest::List{""}},
        {LinkRequest::Document{-4}},
        {LinkRequest::Send{*LinkUUID::parse("ffffffff-0000-1111-2222-333333333333"), 3, LinkDate{0.25}}},
        {LinkRequest::Sent{}},
        {LinkRequest::Unpair{}},
        {ask},
    };
    for (const auto& request : requests) {
        const std::string json = encodeLinkRequest(request);
        EXPECT_EQ(json.find("null"), std::string::npos) << json;
        EXPECT_EQ(decodeLinkRequest(json), request) << json;
    }
}

TEST(LinkMessages, RefusalReasonsAreMatchedExactly) {
    EXPECT_NO_THROW(decodeLinkReply(R"({"refused":{"_0":{"reason":"busy","text":""}}})"));
    for (const char* reason : {"Busy", "later", ""}) {
        const std::string json = std::string(R"({"refused":{"_0":{"reason":")") + reason + R"(","text":"t"}}})";
        EXPECT_THROW(decodeLinkReply(json), DecodingError) << reason;
    }
}

TEST(LinkMessages, UUIDsReadInEitherCaseAndWriteUpper) {
    const auto lower = LinkUUID::parse("0a1b2c3d-4e5f-6789-abcd-ef0123456789");
    const auto upper = LinkUUID::parse("0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->text(), "0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    // The first has the right 36 characters with its dashes in the wrong places, the second ends
    // in a letter that is no hex digit, and the third is one character short.
    for (const char* bad : {"0a1b2c3d4e5f-6789-abcd-ef0123456789-", "0a1b2c3d-4e5f-6789-abcd-ef012345678g",
                            "0a1b2c3d-4e5f-6789-abcd-ef012345678"}) {
        EXPECT_FALSE(LinkUUID::parse(bad)) << bad;
    }
}

TEST(LinkMessages, VersionsAreComparedWithTheCurrentOne) {
    EXPECT_EQ(versionRefusal(1), Refusal::Reason::updatePhone);
    EXPECT_EQ(versionRefusal(3), Refusal::Reason::updateMac);
    EXPECT_EQ(versionRefusal(2), std::nullopt);
}

std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(LinkMessages, QuestionsAreCutByCharactersAsSeen) {
    // "é" as e + combining accent is one character of three bytes.
    const std::string accented = "e\u0301";
    LinkRequest::Ask ask;
    // White space at both ends, the no-break space included, is trimmed before counting. With it
    // the question would have 2,005 characters and be refused; without it there are exactly 2,000.
    ask.question = "  \n" + repeated(accented, 2000) + "\u00a0\n";
    for (int i = 0; i < 10; ++i) ask.history.push_back({repeated("q", 2500 + i), repeated(accented, 1600)});
    const auto limited = limitedAsk(ask);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->question, repeated(accented, 2000));
    // Ten turns go in and eight are kept, with their questions cut to 2,000 characters and their
    // answers to 1,500. A new question that is too long is refused instead of cut.
    ASSERT_EQ(limited->history.size(), 8u);
    EXPECT_EQ(limited->history.front().question, repeated("q", 2000));
    EXPECT_EQ(limited->history.front().answer, repeated(accented, 1500));

    // Each family is three emoji tied by two joiners, 18 bytes but one character as seen, so 2,000
    // of them still pass.
    ask.question = repeated("👩‍👩‍👧", 2001);
    EXPECT_FALSE(limitedAsk(ask));
    ask.question = repeated("👩‍👩‍👧", 2000);
    EXPECT_TRUE(limitedAsk(ask));
}

TEST(LinkMessages, BytesOf32AreFortyFourBase64Characters) {
    const std::string json = encodeLinkRequest(LinkRequest{LinkRequest::Hello{2, "P", Bytes(32, 0)}});
    // 15 is the length of the searched text, which puts at on the first base64 character. Ten
    // groups of three bytes give 40 characters, and the last two bytes give three more and one
    // equals sign.
    const auto at = json.find(R"("vaultSecret":")") + 15;
    const auto end = json.find('"', at);
    EXPECT_EQ(end - at, 44u);
    EXPECT_EQ(json[end - 1], '=');
}

} // namespace
} // namespace qor
