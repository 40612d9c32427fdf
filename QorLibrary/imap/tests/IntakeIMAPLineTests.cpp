// The pure parts of the IMAP client: the response reader, command chunks, response lines,
// mailbox names, the refusal mapping and resume points.

#include "imap/IntakeIMAPAccount.h"
#include "imap/IntakeIMAPCommand.h"
#include "imap/IntakeIMAPError.h"
#include "imap/IntakeIMAPLink.h"
#include "imap/IntakeIMAPReader.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using Part = IntakeIMAPCommand::Part;
using Strings = std::vector<std::string>;

// Calls next() once and gives back the sentence it failed with. A call that returns normally
// yields "no failure", so the caller's comparison fails with readable text. Each failure must also
// have `refused` false: a broken limit is not the server refusing a command. The reader comes by
// reference, so callers can look at what the failed call left in it.
std::string expectFailure(IntakeIMAPReader& reader) {
    try {
        reader.next();
    } catch (const IntakeIMAPError& error) {
        EXPECT_FALSE(error.refused);
        return error.errorDescription.value_or("");
    }
    return "no failure";
}

TEST(IntakeIMAPReader, CutsResponsesWithTheirLiterals) {
    struct Case {
        std::string bytes;
        std::vector<IntakeIMAPResponse> responses;
    };
    // The text of a response keeps each {n} marker but loses the CR LF after it, and the n bytes
    // go to the literal list in order. So "{5}\r\nhello)" becomes the text "{5})" with the literal
    // "hello". {0} still adds an empty literal, which keeps markers and list entries in step.
    const std::vector<Case> cases = {
        {"* OK ready\r\n", {{"* OK ready", {}}}},
        {"* 1 FETCH (BODY[] {5}\r\nhello)\r\n", {{"* 1 FETCH (BODY[] {5})", {"hello"}}}},
        {"* 1 FETCH (A {3}\r\nabc B {2}\r\nde)\r\n", {{"* 1 FETCH (A {3} B {2})", {"abc", "de"}}}},
        {"* OK one\r\n* OK two\r\n", {{"* OK one", {}}, {"* OK two", {}}}},
        {"* X {0}\r\n)\r\n", {{"* X {0})", {""}}}},
        {"* X {12+}\r\nhello, world)\r\n", {{"* X {12+})", {"hello, world"}}}},
        // No literal: the line is a complete response.
        {"* X {}\r\n", {{"* X {}", {}}}},
        {"* X {1a}\r\n", {{"* X {1a}", {}}}},
        {"* X { 5}\r\n", {{"* X { 5}", {}}}},
        {"* X {-5}\r\n", {{"* X {-5}", {}}}},
        {"* X {\xd9\xa3}\r\n", {{"* X {\xd9\xa3}", {}}}},
        {"* X 5}\r\n", {{"* X 5}", {}}}},
        {"* X {99999999999999999999}\r\n", {{"* X {99999999999999999999}", {}}}},
        // Only CR LF ends a line.
        {"* A\nB\rC\r\n", {{"* A\nB\rC", {}}}},
        // Invalid UTF-8 is repaired in the text, kept in literals.
        {"* \xff {2}\r\n\xff\xfe)\r\n", {{"* \xef\xbf\xbd {2})", {"\xff\xfe"}}}},
    };
    for (const Case& test : cases) {
        // A new reader for each row, so bytes or literals left by one case cannot change the next.
        IntakeIMAPReader reader;
        reader.buffer = test.bytes;
        std::vector<IntakeIMAPResponse> got;
        while (auto response = reader.next()) got.push_back(*response);
        EXPECT_EQ(got, test.responses) << test.bytes;
        // A finished response must take its pieces with it: text left in `partial` or entries left
        // in `literals` would run into the response that follows.
        EXPECT_TRUE(reader.buffer.empty() && reader.partial.empty() && reader.literals.empty()) << test.bytes;
    }
}

TEST(IntakeIMAPReader, WaitsForALiteralSplitOverReceives) {
    const std::string bytes = "* 7 FETCH (UID 7 BODY[] {10}\r\n0123456789)\r\n* OK next\r\n";
    // The 11 is the length of "* OK next\r\n", the second response. The input has 54 bytes, so
    // pieces run from 1 to 42 and the first one never holds the whole 43-byte FETCH response.
    // Pieces of 29 bytes, for one, split the CR LF after {10}.
    for (std::size_t cut = 1; cut < bytes.size() - 11; ++cut) {
        IntakeIMAPReader reader;
        std::vector<IntakeIMAPResponse> got;
        for (std::size_t at = 0; at < bytes.size(); at += cut) {
            // The last piece may be shorter, as substr stops at the end. The reader is drained
            // after each piece, so it is also asked while a marker, a literal or a CR LF is
            // incomplete, and must then give nothing and lose nothing.
            reader.buffer += bytes.substr(at, cut);
            while (auto response = reader.next()) got.push_back(*response);
        }
        const std::vector<IntakeIMAPResponse> expected = {{"* 7 FETCH (UID 7 BODY[] {10})", {"0123456789"}},
                                                          {"* OK next", {}}};
        EXPECT_EQ(got, expected) << "pieces of " << cut;
    }
}

TEST(IntakeIMAPReader, HoldsItsLimitsOnBothSides) {
    IntakeIMAPReader waiting;
    // Exactly maxLineBytes without a line end is still allowed and means waiting for more; the
    // next byte makes it a failure.
    waiting.buffer.assign(IntakeIMAPReader::maxLineBytes, 'x');
    EXPECT_EQ(waiting.next(), std::nullopt);
    waiting.buffer += 'x';
    EXPECT_EQ(expectFailure(waiting), "The mail server sent a line too long to read.");
    // The failing call takes nothing out of the buffer.
    EXPECT_EQ(waiting.buffer.size(), IntakeIMAPReader::maxLineBytes + 1);

    // A pending literal's bytes are not a line.
    IntakeIMAPReader pending;
    pending.buffer = "* 1 FETCH (BODY[] {3000000}\r\n" + std::string(2'000'000, 'y');
    EXPECT_EQ(pending.next(), std::nullopt);

    IntakeIMAPReader largest;
    // The announced size is judged before any byte of the literal arrives. 268435456 bytes (256
    // MiB) is the largest accepted, so the reader just waits.
    largest.buffer = "* 1 FETCH (BODY[] {268435456}\r\n";
    EXPECT_EQ(largest.next(), std::nullopt);

    IntakeIMAPReader tooLarge;
    tooLarge.buffer = "* 1 FETCH (A {1}\r\na B {268435457}\r\n";
    EXPECT_EQ(expectFailure(tooLarge), "The mail server sent a message too large to read.");
    // The first literal was already cut out when the second marker failed, so the state is that of
    // a half-read response: "a" in the list, the text up to its marker in `partial`, and the
    // refused line still in the buffer.
    EXPECT_EQ(tooLarge.buffer, " B {268435457}\r\n");
    EXPECT_EQ(tooLarge.partial, "* 1 FETCH (A {1}");
    EXPECT_EQ(tooLarge.literals, Strings{"a"});

    // One response's literals: at most 64, and no more bytes together than one literal may have.
    const auto fetchOf = [](std::size_t count) {
        // fetchOf(2) gives "* 1 FETCH (X {1}\r\nx X {1}\r\nx )\r\n": each literal is the single
        // byte "x", so the count reaches its limit long before the total size does.
        std::string bytes = "* 1 FETCH (";
        for (std::size_t i = 0; i < count; ++i) bytes += "X {1}\r\nx ";
        return bytes + ")\r\n";
    };
    IntakeIMAPReader most;
    most.buffer = fetchOf(IntakeIMAPReader::maxLiterals);
    ASSERT_NE(most.next(), std::nullopt);
    EXPECT_EQ(most.next(), std::nullopt) << "the count starts again with the next response";
    most.buffer = fetchOf(IntakeIMAPReader::maxLiterals);
    EXPECT_NE(most.next(), std::nullopt);
    IntakeIMAPReader tooMany;
    tooMany.buffer = fetchOf(IntakeIMAPReader::maxLiterals + 1);
    EXPECT_EQ(expectFailure(tooMany), IntakeIMAPReader::tooMuch);
    // The literal over the limit is turned down before it is stored, so the list stays at its
    // maximum.
    EXPECT_EQ(tooMany.literals.size(), IntakeIMAPReader::maxLiterals);

    IntakeIMAPReader together;
    // 1 + 268435455 is exactly the limit for one response, so this waits.
    together.buffer = "* 1 FETCH (A {1}\r\na B {268435455}\r\n";
    EXPECT_EQ(together.next(), std::nullopt);
    // The second literal alone would pass, as `largest` shows. Together with the byte before it
    // the sum goes over, and the failure is `tooMuch`, not the sentence for a single literal that
    // is too large.
    together.buffer = "* 1 FETCH (A {1}\r\na B {268435456}\r\n";
    EXPECT_EQ(expectFailure(together), IntakeIMAPReader::tooMuch);
}

// A string goes out quoted, with backslash and quote escaped, when it is short printable ASCII;
// otherwise as a literal. A literal ends its chunk at {n} and its bytes open the next one, because
// an IMAP client has to wait for the server's go-ahead in between. The n counts bytes, not
// characters: "caf\xc3\xa9" is {5}.
TEST(IntakeIMAPCommand, WritesChunks) {
    struct Case {
        std::vector<Part> parts;
        Strings chunks;
    };
    // The two sides of the length limit: 999 bytes are still quoted, 1000 become a literal.
    const std::string long999(999, 'a'), long1000(1000, 'b');
    const std::vector<Case> cases = {
        {{Part::atom("LOGIN"), Part::string("anna"), Part::string("Pa55word!xyz")},
         {"E1 LOGIN \"anna\" \"Pa55word!xyz\"\r\n"}},
        {{Part::string("a\\\"b")}, {"E1 \"a\\\\\\\"b\"\r\n"}},
        {{Part::string("")}, {"E1 \"\"\r\n"}},
        {{Part::string(long999)}, {"E1 \"" + long999 + "\"\r\n"}},
        {{Part::string(long1000)}, {"E1 {1000}\r\n", long1000 + "\r\n"}},
        {{Part::atom("LOGIN"), Part::string("anna"), Part::string("caf\xc3\xa9")},
         {"E1 LOGIN \"anna\" {5}\r\n", "caf\xc3\xa9\r\n"}},
        {{Part::string("tab\there")}, {"E1 {8}\r\n", "tab\there\r\n"}},
        {{Part::string("del\x7f")}, {"E1 {4}\r\n", "del\x7f\r\n"}},
        {{Part::string(long1000), Part::string("\xc3\xbc"), Part::atom("X")},
         {"E1 {1000}\r\n", long1000 + " {2}\r\n", "\xc3\xbc X\r\n"}},
    };
    for (const Case& test : cases) EXPECT_EQ(IntakeIMAPCommand::chunks("E1", test.parts), test.chunks);
}

TEST(IntakeIMAPCommand, BuildsSearchesDatesAndXOAuth2) {
    using IntakeIMAPCommand::search;
    // SEARCH needs at least one criterion, so ALL stands in when there is neither a UID nor a
    // date.
    EXPECT_EQ(search(0, std::nullopt, std::nullopt),
              (std::vector<Part>{Part::atom("UID"), Part::atom("SEARCH"), Part::atom("ALL")}));
    // The number is the last UID already handled: 100 asks for 101 and up.
    EXPECT_EQ(search(100, "2024-01-15", std::nullopt),
              (std::vector<Part>{Part::atom("UID"), Part::atom("SEARCH"), Part::atom("UID"), Part::atom("101:*"),
                                 Part::atom("SINCE"), Part::atom("15-Jan-2024")}));
    // A UID of zero or less adds no range, and a day that cannot be read drops its own criterion
    // while the other one stays.
    EXPECT_EQ(
        search(-3, "2024-13-01", "2024-12-31"),
        (std::vector<Part>{Part::atom("UID"), Part::atom("SEARCH"), Part::atom("BEFORE"), Part::atom("31-Dec-2024")}));
    // Pieces between dashes that are empty or not numbers are passed over, so "x-2024-02-09" still
    // reads as 2024, 2, 9. Fewer than three numbers, month 13, or day 0 or 32 give no date. The
    // day is written without a leading zero.
    const std::vector<std::pair<std::string, std::optional<std::string>>> days = {
        {"2024-03-05", "5-Mar-2024"},   {"2024-3-5", "5-Mar-2024"},     {"2024-13-01", std::nullopt},
        {"2024-01-00", std::nullopt},   {"2024-01", std::nullopt},      {"2024-01-32", std::nullopt},
        {"2024--02--09", "9-Feb-2024"}, {"x-2024-02-09", "9-Feb-2024"}, {"", std::nullopt}};
    for (const auto& [day, expected] : days) EXPECT_EQ(IntakeIMAPCommand::date(day), expected) << day;

    const auto parts = IntakeIMAPCommand::xoauth2("anna@example.com", "tok");
    // ASSERT rather than EXPECT, since the lines below index into the list.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], Part::atom("AUTHENTICATE"));
    EXPECT_EQ(parts[1], Part::atom("XOAUTH2"));
    // base64 of "user=anna@example.com\x01auth=Bearer tok\x01\x01"
    EXPECT_EQ(parts[2].text, "dXNlcj1hbm5hQGV4YW1wbGUuY29tAWF1dGg9QmVhcmVyIHRvawEB");
}

TEST(IntakeIMAPResponse, ReadsLines) {
    EXPECT_EQ(IntakeIMAPResponse::tag("E3 ok done"), "E3");
    EXPECT_EQ(IntakeIMAPResponse::tag("alone"), "alone");
    EXPECT_EQ(IntakeIMAPResponse::status("E3 ok done"), "OK");
    EXPECT_EQ(IntakeIMAPResponse::status("* PREAUTH welcome"), "PREAUTH");
    // No status word gives none; a number in its place, as in "* 3 EXISTS", does not count as one.
    EXPECT_EQ(IntakeIMAPResponse::status("word"), std::nullopt);
    EXPECT_EQ(IntakeIMAPResponse::status("* 3 EXISTS"), std::nullopt);
    EXPECT_EQ(IntakeIMAPResponse::message("E3 NO"), "");
    // Extra spaces before the status word are skipped, but just one is removed after it, so the
    // message keeps the second.
    EXPECT_EQ(IntakeIMAPResponse::message("E3  NO  [ALERT] x"), " [ALERT] x");

    using Names = std::set<std::string>;
    // Capabilities are read from a bracketed code in a status line as well as from a CAPABILITY
    // response. Names are upper-cased and kept in a set, so repeats merge.
    EXPECT_EQ(IntakeIMAPResponse::capabilities("* OK [CAPABILITY imap4rev1 StartTLS] hi"),
              (Names{"IMAP4REV1", "STARTTLS"}));
    EXPECT_EQ(IntakeIMAPResponse::capabilities("E1 OK [CAPABILITY IMAP4rev1 STARTTLS] done"),
              (Names{"IMAP4REV1", "STARTTLS"}));
    EXPECT_EQ(IntakeIMAPResponse::capabilities("* CAPABILITY IMAP4rev1 AUTH=PLAIN IMAP4rev1"),
              (Names{"IMAP4REV1", "AUTH=PLAIN"}));
    // Without the space after the word this is no capability list at all; with it, the list is
    // present but empty.
    EXPECT_EQ(IntakeIMAPResponse::capabilities("* CAPABILITY"), std::nullopt);
    EXPECT_EQ(IntakeIMAPResponse::capabilities("* CAPABILITY "), Names{});

    using UIDs = std::vector<std::int64_t>;
    EXPECT_EQ(IntakeIMAPResponse::searchUIDs("* SEARCH 3 5 x 9"), (UIDs{3, 5, 9}));
    // A search without matches is an empty list, while a line that is no SEARCH response gives
    // none. Callers can tell "nothing found" from "not the answer".
    EXPECT_EQ(IntakeIMAPResponse::searchUIDs("* search"), UIDs{});
    // A number too large for 64 bits is skipped like a word; it is neither clamped nor wrapped.
    EXPECT_EQ(IntakeIMAPResponse::searchUIDs("* SEARCH 99999999999999999999 -2"), UIDs{-2});
    EXPECT_EQ(IntakeIMAPResponse::searchUIDs("* 2 EXISTS"), std::nullopt);

    EXPECT_EQ(IntakeIMAPResponse::fetchUID("* 12 FETCH (uid 42 BODY[] {3})"), 42);
    EXPECT_EQ(IntakeIMAPResponse::fetchUID("* 12 FETCH (FLAGS (\\Seen) UID 7)"), 7);
    EXPECT_EQ(IntakeIMAPResponse::fetchUID("* 12 FETCH (FLAGS (\\Seen))"), std::nullopt);
    EXPECT_EQ(IntakeIMAPResponse::fetchUID("* 12 FETCH (UID x)"), std::nullopt);
    EXPECT_EQ(IntakeIMAPResponse::fetchUID("* 12 EXPUNGE (UID 4)"), std::nullopt);
    EXPECT_EQ(IntakeIMAPResponse::fetchUID("* 12 FETCH (UID 99999999999999999999)"), std::nullopt);
}

TEST(IntakeIMAPMailbox, EncodesAndDecodesModifiedUTF7) {
    // Text outside printable ASCII is written as base64 of its UTF-16 units between "&" and "-",
    // with "," for "/". For U+00FC the bits 000000 001111 110000 give "APw". A plain "&" becomes
    // "&-".
    const std::vector<std::pair<std::string, std::string>> names = {
        {"INBOX", "INBOX"},
        {"Tom & Jerry", "Tom &- Jerry"},
        {"Entw\xc3\xbcrfe", "Entw&APw-rfe"},
        {"\xe5\x8f\xb0\xe5\x8c\x97", "&U,BTFw-"},   // two CJK characters share one run
        {"\xc3\xa4-\xc3\xb6", "&AOQ--&APY-"},       // a printable character closes the run
        {"\xf0\x9f\x93\xa7 Mail", "&2D3c5w- Mail"}, // a surrogate pair in one run
        {"~/Archiv", "~/Archiv"},
    };
    for (const auto& [name, encoded] : names) {
        EXPECT_EQ(IntakeIMAPCommand::mailbox(name), encoded) << name;
        EXPECT_EQ(IntakeIMAPResponse::mailboxName(encoded), name) << encoded;
    }
    // What does not decode stays as it came.
    for (const std::string kept : {"a&*bad*-b", "&AP-", "x&AOQ", "tail &APw", "&2D0-"})
        EXPECT_EQ(IntakeIMAPResponse::mailboxName(kept), kept);
}

TEST(IntakeIMAPMailbox, ReadsFoldersOfListResponses) {
    struct Case {
        std::string text;
        Strings literals;
        // None when the line is not a well-formed LIST response, when the name is empty, or when
        // an attribute, in any letter case, marks the folder as one that cannot be opened. The
        // separator has to be quoted or NIL.
        std::optional<std::string> folder;
    };
    const std::vector<Case> cases = {
        {"* LIST (\\HasNoChildren) \"/\" \"Entw&APw-rfe\"", {}, "Entw\xc3\xbcrfe"},
        {"* list (\\HasNoChildren) \".\" INBOX", {}, "INBOX"},
        {"* LIST (\\Noselect \\HasChildren) \"/\" \"[Gmail]\"", {}, std::nullopt},
        {"* LIST (\\noselect) \"/\" Parent", {}, std::nullopt},
        {"* LIST (\\NonExistent) \"/\" Gone", {}, std::nullopt},
        {"* LIST () NIL Atom  ", {}, "Atom"},
        {"* LIST () nil \"Say \\\"hi\\\"\" trailing", {}, "Say \"hi\""},
        {"* LIST () \"/\" {9}", {"Literal \xff"}, "Literal \xef\xbf\xbd"},
        {"* LIST () / Name", {}, std::nullopt},
        {"* LSUB () \"/\" Name", {}, std::nullopt},
        {"* LIST (\\HasNoChildren \"/\" Name", {}, std::nullopt},
        {"* LIST () \"/\" \"\"", {}, std::nullopt},
        // A quoted name that never closes is read as the rest of the line.
        {"* LIST () \"/\" \"unclosed", {}, "\"unclosed"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(IntakeIMAPResponse::folder(test.text, test.literals), test.folder) << test.text;
}

TEST(IntakeIMAPError, MapsRefusals) {
    struct Case {
        std::string line;
        std::string message;
        // True just for a tagged NO whose code is not UNAVAILABLE or AUTHENTICATIONFAILED. BAD,
        // BYE and an untagged NO stay false. Where no message follows the status, as in "E4 NO",
        // the whole line serves as the message.
        bool refused;
    };
    const std::vector<Case> cases = {
        {"E4 NO [UNAVAILABLE] Try later", "[UNAVAILABLE] Try later", false},
        {"E4 NO [unavailable] Try later", "[unavailable] Try later", false},
        {"E4 NO [AUTHENTICATIONFAILED] Bad", "[AUTHENTICATIONFAILED] Bad", false},
        {"E4 NO [NONEXISTENT] No such mailbox", "[NONEXISTENT] No such mailbox", true},
        {"E4 NO message gone", "message gone", true},
        {"E4 NO", "E4 NO", true},
        {"E4 BAD syntax", "syntax", false},
        {"* NO warning", "warning", false},
        {"* BYE shutting down", "shutting down", false},
        {"E4 something", "E4 something", false},
        {"", "The mail server refused.", false},
    };
    for (const Case& test : cases) {
        const IntakeIMAPError error = IntakeIMAPError::refusal(test.line);
        EXPECT_EQ(error, IntakeIMAPError(test.message, test.refused)) << test.line;
    }
}

TEST(IntakeIMAPLink, KnowsLoopbackHosts) {
    for (const char* host : {"127.0.0.1", "localhost", "LOCALHOST", "Localhost", "::1"})
        EXPECT_TRUE(IntakeIMAPLink::isLoopbackHost(host)) << host;
    for (const char* host : {"127.0.0.2", "0:0:0:0:0:0:0:1", " localhost", "localhost.", "::ffff:127.0.0.1"})
        EXPECT_FALSE(IntakeIMAPLink::isLoopbackHost(host)) << host;
}

TEST(IntakeIMAPFetched, GivesResumePoints) {
    IntakeIMAPFetched empty{7, 5, {}, false, std::nullopt};
    // With no messages, the resume point stays at the UID the fetch started from, here 5.
    EXPECT_EQ(empty.lastUID(0, true), 5);
    EXPECT_EQ(empty.lastUID(0, false), 5);
    IntakeIMAPFetched batch{7, 5, {{8, "a"}, {11, "b"}, {12, "c"}}, true, std::nullopt};
    // With `all` true the count is ignored and the last message's UID is given. Otherwise it is
    // the UID of the last one saved: 2 saved of 8, 11, 12 gives 11, and none saved gives the
    // start, 5, so unsaved messages are asked for again.
    const std::vector<std::tuple<std::int64_t, bool, std::int64_t>> cases = {
        {3, true, 12}, {0, true, 12}, {0, false, 5}, {1, false, 8}, {2, false, 11}, {3, false, 12}};
    for (const auto& [saved, all, uid] : cases) EXPECT_EQ(batch.lastUID(saved, all), uid) << saved << all;
}

} // namespace
} // namespace qor
