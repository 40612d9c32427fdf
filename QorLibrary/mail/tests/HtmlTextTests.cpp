/*
 * Checks the reading of words and links out of email HTML: htmlText and the helpers that escape,
 * decode and remove markup, then billLinks, which gathers https links whose words speak of a bill
 * from the HTML's anchors and after them from the lines of the plain text. Inputs are short
 * strings in memory, many of them broken on purpose, since mail often holds unclosed tags and odd
 * references.
 */
#include "mail/BillLinks.h"
#include "mail/HtmlText.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(HtmlText, ReadsTheVisibleWords) {
    // The fields are std::string because one expected text holds a zero byte, which needs its
    // length of 35 given. References are decoded once, so "&amp;lt;" ends as "&lt;"; numbers that
    // are no Unicode character and names outside the known set stay as written. White space and
    // no-break spaces shrink to one space.
    struct Case {
        std::string html;
        std::string text;
    } cases[] = {
        {"<html><head><title>T</title><style>p{}</style></head><!-- c --><script>x()</script></html>", ""},
        {"<p>Amount&nbsp;due:\n<b>$12.50</b></p>", "Amount due: $12.50"},
        {"<p>one<!-- never closed <b>two</b> three", "one two three"},
        {"<script>alert(1)<p>words stay", "alert(1) words stay"},
        {"<SCRIPT>hidden</script ><p>shown</p></style>", "shown"},
        {"<style>a</styles>b</style>c", "c"},
        {"&amp;lt; &#0; &#xD800; &#x110000; &copy; &AMP;", std::string("&lt; \0 &#xD800; &#x110000; &copy; &", 35)},
        {std::string(150, 'w'), std::string(100, 'w')},
    };
    for (const Case& c : cases) EXPECT_EQ(htmlText(c.html), c.text) << c.html;
}

TEST(HtmlText, ReadsOnlyTheFirstBytesAndRepairsACutCharacter) {
    // The two bytes of "é" lie across the limit, so the first is read and the second isn't.
    std::string html(htmlReadBytes - 1, 'a');
    html += "é and more";
    const std::string text = htmlText(html);
    EXPECT_EQ(text.size(), 100u) << "one long word, cut to 100 characters";
    // Short words escape the cut at 100 characters and keep the end visible. With a limit of 8 the
    // loop stops at 8 bytes, the resize leaves "a a a a", and the first byte of "é" is the eighth;
    // that half character must come out as U+FFFD.
    std::string spaced;
    while (spaced.size() + 1 < htmlReadBytes) spaced += "a ";
    spaced.resize(htmlReadBytes - 1);
    spaced += "é";
    EXPECT_TRUE(htmlText(spaced).ends_with(" a\xEF\xBF\xBD"));
}

TEST(HtmlText, EscapesAndDecodes) {
    // An existing reference is escaped again, as the input counts as plain text. The single quote
    // stays, so the result fits text and double-quoted attributes, not single-quoted ones.
    EXPECT_EQ(escapeHTML("&amp; <b> \"q\" 'a'"), "&amp;amp; &lt;b&gt; &quot;q&quot; 'a'");
    EXPECT_EQ(decodeEntities("a &lt;&LT;&#65;&#x42;&#X43; &bogus; & &#;"), "a <<ABC &bogus; & &#;");
    EXPECT_EQ(decodeEntities("no references"), "no references");
}

TEST(HtmlText, RemovesElementsAndTags) {
    // The first list names elements removed with their content, the second lone tags. The
    // replacement stands in for the element; the link tag leaves nothing behind.
    EXPECT_EQ(removeElements("a<script>x</SCRIPT  >b<link rel=x>c", {"script"}, {"link"}, "_"), "a_bc");
    EXPECT_EQ(removeElements("a<script>b<script>c", {"script"}, {"script"}, ""), "abc")
        << "an unclosed element loses only its opening tags";
    EXPECT_EQ(removeElements("<noscript>x", {"noscript"}, {}, ""), "<noscript>x");
    EXPECT_EQ(removeElements("<p>x</script>", {"script"}, {}, ""), "<p>x</script>");
    EXPECT_EQ(removeElements("<link <link", {}, {"link"}, ""), "<link <link") << "no \">\" is left";
}

TEST(BillLinks, FindsBillLinksInAnchorsAndPlainLines) {
    IntakeEmail email(std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, {});
    // Anchors without words, with plain http or with a relative address give no link, and neither
    // does another element with an href. The "&amp;" in the first address is decoded.
    email.html = "<p><a href=\"https://pay.example.com/s?id=1&amp;t=2\">View your statement</a>"
                 "<a HREF='https://example.com/logo'><img src=x></a>"
                 "<abbr href=\"https://x.example.com/\">View your bill</abbr>"
                 "<a href=\"http://plain.example.com/bill\">View your bill</a>"
                 "<a href=\"/relative/bill\">Download invoice</a>"
                 "<a class=x href=https://bare.example.com/r>Get your receipt</a></p>";
    // The words of a link are its line without its own address, so a line with two links gives
    // each the other's address as text. The last line repeats an address found in the HTML, and
    // the first find keeps its words.
    email.text = "Hello\r\n"
                 "download your invoice: https://files.example.com/inv/7.\n"
                 "https://only.example.com/alone\n"
                 "View the bill https://a.example.com/1 or the statement https://b.example.com/2\n"
                 "see your bill at HTTPS://caps.example.com/x\n"
                 "View your statement again: https://pay.example.com/s?id=1&t=2\n";
    std::vector<std::pair<std::string, std::string>> got;
    for (const IntakeBillLink& link : billLinks(email)) got.emplace_back(link.url.text, link.text);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"https://pay.example.com/s?id=1&t=2", "View your statement"},
        {"https://bare.example.com/r", "Get your receipt"},
        {"https://files.example.com/inv/7", "download your invoice"},
        {"https://a.example.com/1", "View the bill  or the statement https://b.example.com/2"},
        {"https://b.example.com/2", "View the bill https://a.example.com/1 or the statement"},
    };
    EXPECT_EQ(got, expected);
}

TEST(BillLinks, AnUnclosedAnchorEndsTheScan) {
    const auto anchors =
        htmlAnchors("<a href=\"https://one.example.com/\">one</a> <a href=\"https://two.example.com/\">two");
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].text, "one");
    // The name has to match whole, so data-href is passed over; spaces around the equals sign are
    // allowed.
    EXPECT_EQ(attributeValue("href", "data-href=\"x\" href = 'y'"), "y");
    EXPECT_EQ(attributeValue("href", "data-href=\"x\""), std::nullopt);
    EXPECT_FALSE(secureLink("https:///no-host"));
    EXPECT_FALSE(secureLink("https://example.com/a b"));
    // White space around the address is trimmed, and the port isn't part of the host.
    EXPECT_EQ(secureLink(" https://example.com:8443/a\t")->host, "example.com");
}

} // namespace
} // namespace qor
