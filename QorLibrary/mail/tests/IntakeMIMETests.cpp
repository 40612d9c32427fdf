/*
 * Checks the parser that turns the raw bytes of a message into an IntakeEmail. Whole messages,
 * from fixture files or built in place, go through parse; the later tests call the steps directly:
 * splitEntity for header fields, splitMultipart for parts, valueAndParameters, decodeWords,
 * decodeText and parseDate for single values. Many tests hold a limit at its edge by using the
 * parser's own constants. Bad input is expected to leave a field empty or a part out, not to
 * throw.
 */
#include "mail/IntakeMIME.h"

#include "MailFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace qor {
namespace {

using namespace std::chrono;
using mailtest::fixture;

IntakeEmail parsed(const std::string& name) { return IntakeMIME::parse(fixture(name)); }

TEST(IntakeMIME, ReadsAnInvoiceWithAlternativeBodiesALogoAndAPDF) {
    const IntakeEmail lf = parsed("invoice-lf.eml");
    // The same message with both kinds of line ends must give equal records, so the checks below
    // need to look at one of them only.
    EXPECT_EQ(lf, parsed("invoice-crlf.eml"));

    EXPECT_EQ(lf.subject, "Ihre Rechnung für März – Kundennummer 4711, bitte bis zum Monatsende begleichen");
    EXPECT_EQ(lf.from, "Zoë Müller <billing@stadtwerke-köln.de>");
    EXPECT_EQ(lf.date, IntakeEmail::Date(sys_days(2025y / March / 4) + 8h + 15min));
    EXPECT_EQ(lf.headers.at("message-id"), "<a1@stadtwerke.example>");
    // The header map keeps values as they were sent, with names in lower case; the subject and
    // sender fields above hold the decoded text.
    EXPECT_EQ(lf.headers.at("to"), "Anna <anna@example.org>, =?utf-8?q?J=C3=BCrgen?= <j@example.org>");
    EXPECT_EQ(lf.text, "Guten Tag,\nanbei Ihre Rechnung über 84,20 EUR.\n");
    ASSERT_TRUE(lf.html);
    // The HTML keeps its cid reference. The picture's data is stored apart under the content id
    // without angle brackets, and is put in when the page is written.
    EXPECT_NE(lf.html->find("<img src=\"cid:logo@sw\">"), std::string::npos);
    EXPECT_NE(lf.html->find("Rechnung &uuml;ber 84,20&nbsp;EUR."), std::string::npos) << "soft break joined";
    // The logo shows in the body, so beside a PDF it is a picture of the page only.
    ASSERT_EQ(lf.attachments.size(), 1u);
    EXPECT_EQ(lf.attachments[0].filename, "Rechnung März.pdf");
    EXPECT_FALSE(lf.attachments[0].image);
    EXPECT_TRUE(lf.attachments[0].data.starts_with("%PDF-1.4\n"));
    ASSERT_EQ(lf.pictures.size(), 1u);
    EXPECT_TRUE(lf.pictures.at("logo@sw").starts_with("data:image/png;base64,iVBORw0KGgo"));
}

// A forwarded message without a file name fills what the outer message lacks, here the HTML body
// and a PDF, while the outer text stays. With a file name nothing is taken from it.
TEST(IntakeMIME, AForwardedMessageAddsItsDocumentsOnlyWithoutAFileName) {
    const IntakeEmail forwarded = parsed("forwarded.eml");
    EXPECT_EQ(forwarded.subject, "Fwd: your order");
    EXPECT_EQ(forwarded.text, "See the forwarded message.\n");
    EXPECT_EQ(forwarded.html, "<p>Order confirmation</p>\n");
    ASSERT_EQ(forwarded.attachments.size(), 1u);
    EXPECT_EQ(forwarded.attachments[0].filename, "receipt.pdf");

    const IntakeEmail named = parsed("forwarded-named.eml");
    EXPECT_EQ(named.text, "See the forwarded message.\n");
    EXPECT_FALSE(named.html);
    EXPECT_TRUE(named.attachments.empty());
}

TEST(IntakeMIME, DecodesTransferEncodingsAndHeaderTextAsWritten) {
    const IntakeEmail fill = parsed("base64-fill.eml");
    ASSERT_EQ(fill.attachments.size(), 1u);
    EXPECT_EQ(fill.attachments[0].data, fixture("base64-fill.pdf")) << "base64 missing its last \"=\"";
    EXPECT_EQ(parsed("quoted-printable.eml").text, fixture("quoted-printable.txt"));
    EXPECT_EQ(parsed("subject-utf8.eml").subject, "Überweisung erhalten – 12 €");
    EXPECT_EQ(parsed("subject-latin1.eml").subject, "Überweisung für Jürgen");
    EXPECT_EQ(parsed("subject-words.eml").subject, fixture("subject-words.txt"));
    const IntakeEmail sections = parsed("rfc2231.eml");
    ASSERT_EQ(sections.attachments.size(), 1u);
    EXPECT_EQ(sections.attachments[0].filename, "Rechnung März 2025.pdf");
}

// Mail programs break base64 into lines, leave the last "=" off or add stray bytes: each group
// of letters counts, the rest is passed over.
TEST(IntakeMIME, DecodesBase64LettersWhereverTheyStand) {
    // Each letter carries 6 bits: "QQ" has 12 and gives one byte, "QUI" has 18 and gives two, and
    // the bits left over are dropped. Spaces, line ends and missing padding change nothing.
    const struct {
        std::string body;
        std::string bytes;
    } cases[] = {
        {"SGVsbG8=", "Hello"},
        {"SGVs\r\nbG8", "Hello"},
        {" S G V s b G 8 = = \r\n", "Hello"},
        {"QQ", "A"},
        {"QUI", "AB"},
        {"QUJDR", "ABC"}, // a last odd letter carries no byte
        {"w6TDtsO8", "\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"/+/+", "\xFF\xEF\xFE"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // A PDF part serves as the carrier because its bytes are kept as they are, with no charset
        // applied.
        const IntakeEmail email = IntakeMIME::parse("Content-Type: application/pdf; name=a.pdf\r\n"
                                                    "Content-Transfer-Encoding: base64\r\n\r\n" +
                                                    c.body);
        // A part that decodes to no bytes gives no attachment at all, so that case is read as an
        // empty string.
        const std::string got = email.attachments.empty() ? std::string() : email.attachments[0].data;
        EXPECT_EQ(got, c.bytes);
    }
}

TEST(IntakeMIME, HoldsEachLimitAtItsEdge) {
    const IntakeEmail atLimit = parsed("html-at-limit.eml");
    ASSERT_TRUE(atLimit.html);
    // The limit itself is still allowed; one part past it is skipped without taking the place of
    // the HTML body, so a later part can fill it.
    EXPECT_EQ(atLimit.html->size(), IntakeMIME::maxBodyTextBytes);
    EXPECT_EQ(parsed("html-over-limit.eml").html, "<p>small</p>") << "a later, smaller part is taken";

    // This limit is a lower one: a picture below it is too small to count as a document, and one
    // exactly at it is kept.
    EXPECT_EQ(parsed("picture-at-limit.eml").attachments.size(), 1u);
    EXPECT_TRUE(parsed("picture-under-limit.eml").attachments.empty());

    // Here the limit is an upper one again, for the size of a picture shown in the body and then
    // for the number of them; the first in the message are kept.
    EXPECT_EQ(parsed("inline-at-limit.eml").pictures.size(), 1u);
    EXPECT_TRUE(parsed("inline-over-limit.eml").pictures.empty());
    const IntakeEmail many = parsed("inline-21.eml");
    EXPECT_EQ(many.pictures.size(), IntakeMIME::maxInlinePictures);
    EXPECT_TRUE(many.pictures.contains("p19@x"));
    EXPECT_FALSE(many.pictures.contains("p20@x"));

    // Nesting one level deeper than allowed leaves the text unset, not empty.
    EXPECT_EQ(parsed("depth-15.eml").text, "deep text");
    EXPECT_FALSE(parsed("depth-16.eml").text);
}

// A message of a million one-byte PDF parts (37 MB) gave a million attachments, each to be staged
// and read: the first thousand are kept, and the parts after them still give their pictures.
TEST(IntakeMIME, KeepsTheFirstThousandDocumentsOfAMessage) {
    std::string message = "Content-Type: multipart/mixed; boundary=b\n\n";
    // Two parts more than the limit, so that 1001.pdf and 1002.pdf have to be dropped.
    for (std::size_t i = 1; i <= IntakeMIME::maxAttachments + 2; ++i)
        message += "--b\nContent-Type: application/pdf; name=\"" + std::to_string(i) + ".pdf\"\n\n%PDF-" +
                   std::to_string(i) + "\n";
    // The picture comes after the dropped documents, which shows that reading goes on once the
    // attachments are full.
    message += "--b\nContent-Type: image/png\nContent-ID: <logo>\n\npng\n--b--\n";
    const IntakeEmail email = IntakeMIME::parse(message);
    ASSERT_EQ(email.attachments.size(), IntakeMIME::maxAttachments);
    EXPECT_EQ(email.attachments.front().filename, "1.pdf");
    // The names are written out as numbers, so a change of maxAttachments needs a change here too.
    EXPECT_EQ(email.attachments.back().filename, "1000.pdf");
    // The line break before a delimiter belongs to the delimiter, so it isn't part of the data.
    EXPECT_EQ(email.attachments.back().data, "%PDF-1000");
    EXPECT_TRUE(email.pictures.contains("logo"));
}

TEST(IntakeMIME, AnythingGivesARecord) {
    const IntakeEmail empty = IntakeMIME::parse("");
    EXPECT_FALSE(empty.subject);
    EXPECT_FALSE(empty.from);
    EXPECT_FALSE(empty.date);
    EXPECT_TRUE(empty.headers.empty());
    EXPECT_EQ(empty.text, "") << "a message of no bytes is an empty plain text";

    const IntakeEmail headerOnly = IntakeMIME::parse("Subject:\nFrom: a@b.c");
    // A header that is present but empty gives an empty string; a missing one gives no value, as
    // in the empty message above.
    EXPECT_EQ(headerOnly.subject, "");
    EXPECT_EQ(headerOnly.text, "");

    const IntakeEmail noBoundary = IntakeMIME::parse("Content-Type: multipart/mixed\n\n--x\n\nhello\n--x--\n");
    EXPECT_EQ(noBoundary.text, std::nullopt) << "a multipart type is no text type";
    // Padding alone decodes to no bytes, and a document without bytes is left out.
    const IntakeEmail badBase64 =
        IntakeMIME::parse("Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n\n====\n");
    EXPECT_TRUE(badBase64.attachments.empty());
}

TEST(IntakeMIME, CutsMultipartBodiesAtDelimiterLinesOnly) {
    // A delimiter line may end in spaces but in nothing else, so "--bx" is content. Text before
    // the first delimiter and after the closing one is dropped, two delimiters in a row give an
    // empty part, and a last part that is never closed runs to the end and keeps its line break.
    struct Case {
        const char* body;
        std::vector<std::string> parts;
    } cases[] = {
        {"preamble\n--b\none\n--b  \ntwo\n--b--\nepilogue", {"one", "two"}},
        {"--b\none\n--bx\nstill one\n--b--", {"one\n--bx\nstill one"}},
        {"--b\n--b\nsecond\n--b--", {"", "second"}},
        {"--b\nunclosed\n", {"unclosed\n"}},
        {"no delimiter at all", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const std::string_view part : IntakeMIME::splitMultipart(c.body, "b")) got.emplace_back(part);
        EXPECT_EQ(got, c.parts) << c.body;
    }
}

TEST(IntakeMIME, KeepsTheFirstBodyOfEachKindAndDropsDispositionAttachments) {
    const IntakeEmail email =
        IntakeMIME::parse("Content-Type: multipart/mixed; boundary=b\n\n"
                          "--b\nContent-Type: text/plain\n\nfirst\n"
                          "--b\nContent-Type: text/plain\nContent-Disposition: attachment\n\nnot a body\n"
                          "--b\nContent-Type: text/plain\n\nsecond\n"
                          "--b\nContent-Type: application/octet-stream; name=\"SCAN.PDF\"\n\nbytes\n"
                          "--b\nContent-Type: application/pdf\n\n%PDF\n"
                          "--b\nContent-Type: image/gif; name=\"a.gif\"\nContent-ID: <g1>\n\nGIF89a\n"
                          "--b--\n");
    // The first text part wins. The one marked as an attachment is neither a body nor, being plain
    // text, a document.
    EXPECT_EQ(email.text, "first");
    ASSERT_EQ(email.attachments.size(), 2u);
    // The type says only bytes, so the ending of the name decides, in any case of letters. The PDF
    // without a name after it gets a default one.
    EXPECT_EQ(email.attachments[0].filename, "SCAN.PDF");
    EXPECT_EQ(email.attachments[1].filename, "attachment.pdf");
    EXPECT_EQ(email.pictures.at("g1"), "data:image/gif;base64,R0lGODlh");
}

TEST(IntakeMIMEHeaders, SplitsUnfoldsAndKeepsTheFirstField) {
    const auto entity = IntakeMIME::splitEntity("Received: one\nReceived: two\nSubject: a\n b\n\tc\nno colon here\n"
                                                ": empty name\n\nbody\n");
    // The first field of a name wins over later ones.
    EXPECT_EQ(entity.fields.at("received"), "one");
    // Unfolding takes out the line break alone; the space or tab that starts the next line stays
    // in the value.
    EXPECT_EQ(entity.fields.at("subject"), "a b\tc");
    EXPECT_EQ(entity.fields.at(""), "empty name");
    EXPECT_EQ(entity.fields.size(), 3u);
    EXPECT_EQ(entity.body, "body\n");

    // A blank line at the very start ends the header block at once, so what looks like a field is
    // body.
    const auto bodyOnly = IntakeMIME::splitEntity("\nSubject: not a header\n");
    EXPECT_TRUE(bodyOnly.fields.empty());
    EXPECT_EQ(bodyOnly.body, "Subject: not a header\n");
}

// A header block of a million distinct names held each, at some twenty times the block's bytes:
// the first thousand names are kept, the first of each still wins, and the body is read.
TEST(IntakeMIMEHeaders, KeepsTheFirstThousandNamesOfAHeaderBlock) {
    std::string message = "Subject: kept\nSubject: later\n";
    // The two subjects count as one name, so with a limit of 1,000 there is room for x-0 to x-998,
    // and x-999 is the first to be left out.
    for (std::size_t i = 0; i < 2 * IntakeMIME::maxFields; ++i) message += "X-" + std::to_string(i) + ": v\n";
    message += "Content-Type: text/html\n\nbody";
    const IntakeEmail email = IntakeMIME::parse(message);
    EXPECT_EQ(email.headers.size(), IntakeMIME::maxFields);
    EXPECT_EQ(email.subject, "kept");
    EXPECT_TRUE(email.headers.contains("x-998"));
    EXPECT_FALSE(email.headers.contains("x-999"));
    // Without a type the message counts as plain text, so the body lands in text and not in html.
    EXPECT_EQ(email.text, "body") << "the content type past the limit is unread";
}

// A field past the limit, on one line or folded over many, is left unread and the fields around
// it are read; one at the limit is read whole.
TEST(IntakeMIMEHeaders, LeavesAFieldLongerThanAMebibyteUnread) {
    const std::string name = "Subject: ";
    // The limit covers the name, the colon and the space too, so the value is that much shorter.
    const std::string atLimit = name + std::string(IntakeMIME::maxFieldBytes - name.size(), 's');
    // Unfolded, the line drops its line ends.
    std::string folded = name + "x";
    // Each round adds 8 bytes to the message but 7 to the unfolded line, as the line break is
    // dropped. The loop ends with the first line that is past the limit once unfolded.
    for (std::size_t unfolded = folded.size(); unfolded <= IntakeMIME::maxFieldBytes; unfolded += 7)
        folded += "\n folded";
    const struct {
        std::string field;
        std::optional<std::size_t> subject;
    } cases[] = {
        {atLimit, IntakeMIME::maxFieldBytes - name.size()},
        {atLimit + "s", std::nullopt},
        {folded, std::nullopt},
        {name + std::string(50'000'000, 's'), std::nullopt},
    };
    for (const auto& c : cases) {
        // The fields on both sides of the long one show that skipping it ends at the right place.
        const IntakeEmail email = IntakeMIME::parse("From: ann@example.com\n" + c.field + "\nDate: x\n\nbody\n");
        // Compares lengths instead of texts, so that a failure doesn't print a value of a
        // mebibyte.
        EXPECT_EQ(email.subject ? std::optional(email.subject->size()) : std::nullopt, c.subject) << c.field.size();
        EXPECT_EQ(email.from, "ann@example.com");
        EXPECT_TRUE(email.headers.contains("date"));
        EXPECT_EQ(email.text, "body\n");
    }
}

// A header value of a million parameters took a gigabyte to read: the first thousand are read, and
// a name past them is left unread as a field past the fields' limit is.
TEST(IntakeMIMEHeaders, ReadsTheFirstThousandParametersOfAValue) {
    // Puts the given number of parameters before the file name, which makes it number before + 1:
    // with 999 it is the thousandth and is read, with 1,000 it is one too many.
    const auto disposition = [](std::size_t before) {
        std::string text = "attachment";
        for (std::size_t i = 0; i < before; ++i) text += "; x" + std::to_string(i) + "=1";
        return text + "; filename=\"late.pdf\"";
    };
    const struct {
        std::size_t before;
        std::optional<std::string> filename;
    } cases[] = {{IntakeMIME::maxParameters - 1, "late.pdf"},
                 {IntakeMIME::maxParameters, std::nullopt},
                 {1'000'000, std::nullopt}};
    for (const auto& c : cases) {
        const auto [value, parameters] = IntakeMIME::valueAndParameters(disposition(c.before));
        EXPECT_EQ(value, "attachment");
        // The file name adds one to the count until the limit holds it: 999 before it give 1,000,
        // and 1,000 or a million before it give 1,000 as well.
        EXPECT_EQ(parameters.size(), std::min(c.before + 1, IntakeMIME::maxParameters)) << c.before;
        EXPECT_EQ(parameters.contains("filename") ? std::optional(parameters.at("filename")) : std::nullopt, c.filename)
            << c.before;
    }
    // The same through parse. A million parameters make a field of some 11 MB, which is past
    // maxFieldBytes as well; the PDF is still kept, under the default name.
    const IntakeEmail email = IntakeMIME::parse("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: "
                                                "application/pdf\nContent-Disposition: " +
                                                disposition(1'000'000) + "\n\n%PDF-1\n--b--\n");
    ASSERT_EQ(email.attachments.size(), 1u);
    EXPECT_EQ(email.attachments.front().filename, "attachment.pdf");
}

TEST(IntakeMIMEHeaders, KeepsARawUTF8CharacterWhoseLastByteLooksLikeANoBreakSpace) {
    // "à" is C3 A0 in UTF-8, and A0 read as one character per byte is a no-break space.
    const auto entity = IntakeMIME::splitEntity("Subject: voilà\n\n");
    // Trimming must take off ASCII white space only. Dropping the last byte as a space would leave
    // a lone C3, which is no valid UTF-8.
    EXPECT_EQ(entity.fields.at("subject"), "voilà");
}

TEST(IntakeMIMEHeaders, DecodesEncodedWords) {
    // The space between two encoded words is dropped, while one beside plain text stays. In the q
    // form "_" is a space and "=5F" a real underscore. An unknown charset is tried as UTF-8, and
    // if the bytes don't fit, the word stays as written.
    struct Case {
        const char* header;
        const char* text;
    } cases[] = {
        {"=?utf-8?q?Caf=C3=A9?= =?utf-8?q?_au_lait?=", "Café au lait"},
        {"=?utf-8?q?Caf=C3=A9?= time", "Café time"},
        {"=?x-unknown?q?Caf=C3=A9?=", "Café"},
        {"=?x-unknown?q?Caf=E9?=", "=?x-unknown?q?Caf=E9?="},
        {"=?iso-8859-1?q?Caf=E9?=", "Café"},
        {"=?utf-8?b?Q2Fmw6k?=", "Café"},
        {"=?UTF-8?B?Q2Fmw6k=?=", "Café"},
        {"=?utf-8?q?a_b=5Fc?=", "a b_c"},
        {"=?windows-1252?q?=80_5?=", "€ 5"},
        {"no words =? here", "no words =? here"},
        {"=?utf-8?q?a?= x =?utf-8?q?b?=", "a x b"},
    };
    for (const Case& c : cases) EXPECT_EQ(IntakeMIME::decodeWords(c.header), c.text) << c.header;
}

TEST(IntakeMIMEHeaders, ReadsStructuredValues) {
    // A semicolon inside quotes doesn't split, and a backslash keeps the quote behind it. The
    // value and the parameter names come out in lower case; "bare" has no equals sign and is
    // dropped.
    const auto [type, parameters] =
        IntakeMIME::valueAndParameters("Text/HTML; Charset=\"a;b\"; title=\"say \\\"hi\\\"\"; bare; ");
    EXPECT_EQ(type, "text/html");
    EXPECT_EQ(parameters.at("charset"), "a;b");
    EXPECT_EQ(parameters.at("title"), "say \"hi\"");
    EXPECT_EQ(parameters.size(), 2u);

    // The starred form names its charset and wins over the plain parameter of the same name: %FC
    // is "ü" in iso-8859-1.
    const auto [_, extended] = IntakeMIME::valueAndParameters(
        "attachment; filename=\"plain.pdf\"; filename*=iso-8859-1'de'Gr%FC%DFe.pdf; bad*=utf-8''%FF");
    EXPECT_EQ(extended.at("filename"), "Grüße.pdf");
    EXPECT_FALSE(extended.contains("bad")) << "bytes that are no UTF-8 give no value";
}

TEST(IntakeMIMEHeaders, ReadsDatesByTheFivePatterns) {
    // Builds the expected time in UTC. A zone is subtracted from the written time, so 09:15:07
    // +0100 is 08:15:07 and 09:15:07 -0500 is 14:15:07.
    const auto at = [](int hour, int minute, int second) {
        return IntakeEmail::Date(sys_days(2025y / March / 4) + hours(hour) + minutes(minute) + seconds(second));
    };
    // The weekday, the seconds and a comment in brackets may be there or not; an hour of 25 gives
    // no date instead of rolling over into the next day.
    struct Case {
        const char* text;
        std::optional<IntakeEmail::Date> date;
    } cases[] = {
        {"Tue, 4 Mar 2025 09:15:07 +0100", at(8, 15, 7)},
        {"Tue, 04 Mar 2025 09:15:07 +0100 (CET)", at(8, 15, 7)},
        {"4 Mar 2025 09:15:07 -0500", at(14, 15, 7)},
        {"Tue, 4 Mar 2025 09:15 +0000", at(9, 15, 0)},
        {"Tue, 4 Mar 2025 09:15:07 GMT", at(9, 15, 7)},
        {"4 Mar 2025 09:15:07 UTC", at(9, 15, 7)},
        {"Tue, 4 Mar 2025 25:15:07 +0000", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(IntakeMIME::parseDate(c.text), c.date) << c.text;
}

TEST(IntakeMIMEHeaders, DecodesCharsetsStrictly) {
    // Bytes that don't fit the charset give no text at all, not replacement characters, so a
    // caller can tell and fall back. An unknown charset is read as UTF-8 under the same rule, and
    // a language after "*" is cut off the charset's name.
    struct Case {
        const char* bytes;
        const char* charset;
        std::optional<std::string> text;
    } cases[] = {
        {"caf\xE9", "ISO-8859-1", "café"},
        {"caf\xE9", "latin1", "café"},
        {"\x93quoted\x94", "windows-1252", "“quoted”"},
        {"caf\xE9", "utf-8", std::nullopt},
        {"caf\xC3\xA9", "no-such-charset", "café"},
        {"caf\xE9", "no-such-charset", std::nullopt},
        {"caf\xC3\xA9", "utf-8*de", "café"},
        {"\x82\xA0", "Shift_JIS", "あ"},
        {"\xFF", "us-ascii", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(IntakeMIME::decodeText(c.bytes, c.charset), c.text) << c.charset;
}

TEST(IntakeEmail, ComparesEveryField) {
    const IntakeAttachment a("a.pdf", "1", false, false, std::nullopt);
    const IntakeAttachment b("b.pdf", "2", false, false, std::nullopt);
    const auto email = [](std::vector<IntakeAttachment> attachments) {
        return IntakeEmail("s", "f", std::nullopt, std::move(attachments), {}, std::nullopt, std::nullopt, {});
    };
    EXPECT_EQ(email({a, b}), email({a, b}));
    // The order of the attachments counts.
    EXPECT_NE(email({a, b}), email({b, a}));
    // The copy differs in convertedFrom alone, so this fails if the comparison of attachments
    // leaves that field out.
    IntakeAttachment converted = a;
    converted.convertedFrom = std::string(64, '0');
    EXPECT_NE(email({a}), email({converted}));
    const IntakeEmail tester("subject", "sender@example.com", std::nullopt, {}, {}, std::nullopt, std::nullopt, {});
    // A missing sender isn't equal to one that is present.
    EXPECT_NE(tester, IntakeEmail("subject", std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, {}));
}

} // namespace
} // namespace qor
