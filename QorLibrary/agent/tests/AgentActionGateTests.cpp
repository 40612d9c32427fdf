// The action gate's rules on a page's words and fields: which phrases stand in a text, which pages
// go back to the person and why, what may be typed where, and what of the agent's words is shown.
#include "agent/tests/AgentTestPages.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Each row pairs a list with a text and the expected answer. The near misses matter most: "Payees"
// and "Repayment" hold the letters of pay but not the word, and zero-width characters inside "Pay"
// must not hide it.
TEST(AgentActionGate, PhrasesMatchWholeWordsWhateverTheirCaseAndPunctuation) {
    struct Case {
        const PhraseList& phrases;
        const char* text;
        bool matches;
    } cases[] = {
        {secretFieldWords(), "Enter your One Time Code", true},
        {secretFieldWords(), "one-time-code", true},
        {secretFieldWords(), "PIN", true},
        {secretFieldWords(), "pinned spinner", false},
        {consequentialWords(), "Pay Now", true},
        {consequentialWords(), "Payees", false},
        {consequentialWords(), "Repayment schedule", false},
        {consequentialWords(), "P\u200Ba\u200Dy", true},
        {consequentialWords(), "\u202EPay\u202C bill", true},
        {consequentialWords(), "Überweisung: Pay—now!", true},
        {consequentialWords(), "Download statement", false},
        // A letter beyond ASCII is part of its word, not a break in it.
        {consequentialWords(), "Payé", false},
        {consequentialWords(), "ÉPAY", false},
        {consequentialWords(), "ΠΛΗΡΩΜΉ pay", true},
        {bannerWords(), "Alle akzeptieren", true},
        {bannerWords(), "Tout accepter", true},
        {bannerWords(), "Nur notwendige Cookies", true},
        {bannerWords(), "Cookie-Einstellungen", true},
        {bannerWords(), "Godkänn alla", true},
        {bannerWords(), "Akzeptieren", false},
        {bannerWords(), "Kontoauszüge", false},
        {bannerWords(), "Alle Kontoauszüge", false},
        {userNameWords(), "User-ID", true},
        {userNameWords(), "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesWords(c.phrases, c.text), c.matches) << c.text;
    // The zero-width space, the direction controls and the byte order mark go, but the word joiner
    // U+2060 stays: it is the one invisible character expected back in the result.
    EXPECT_EQ(withoutInvisibles("a\u200Bb\u200Fc\u202Ad\u2069e\uFEFFf\u2060g"), "abcdef\u2060g");
}

// Either the label or the selector is enough: "Weiter" counts only through its container. The last
// rows guard against loose matching, as #cmpany-nav merely begins like #cmp and must not count.
TEST(AgentActionGate, ABannersButtonIsKnownByItsWordsOrItsBannersMarks) {
    struct Case {
        const char* label;
        const char* css;
        bool banner;
    } cases[] = {
        {"Alle akzeptieren", "div > button", true},          {"OK", "#onetrust-accept-btn-handler", true},
        {"Weiter", "#usercentrics-root > button", true},     {"Got it", "#cmp > button:nth-of-type(2)", true},
        {"Kontoauszug September", "#statements > a", false}, {"Statements", "#cmpany-nav > a", false},
        {"Trusted devices", "#trusted > a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isBannerControl(c.label, c.css), c.banner) << c.label << " " << c.css;
}

// When several reasons apply, one wins: a CAPTCHA comes before a password, and a card field before
// a password as well. A user name field alone already asks for a sign-in, but a checkbox with the
// same label does not, as no text goes into it.
TEST(AgentActionGate, PagesThatNeedThePersonSayWhy) {
    // Shared by two rows, each adding a stronger reason that must win over it.
    const AgentElement password = field(0, "input", "password", "Password", "password current-password");
    struct Case {
        const char* name;
        AgentSnapshot page;
        std::optional<std::string> reason;
        bool clear;
    } cases[] = {
        {"captcha over password", {"u", "", "", {password}, true}, AgentGateText::captcha, false},
        {"card hint", pageWith({field(0, "input", "text", "Number", "card cc-number")}), AgentGateText::payment, false},
        {"code label", pageWith({field(0, "input", "text", "Verification code", "code")}), AgentGateText::code, true},
        {"password and card", pageWith({password, field(1, "input", "tel", "Card number", "cardno")}),
         AgentGateText::payment, false},
        {"user id only", pageWith({field(0, "input", "text", "User ID", "uid")}), AgentGateText::signIn, true},
        {"user id checkbox", pageWith({field(0, "input", "checkbox", "User ID", "")}), std::nullopt, true},
        {"passcode tel", pageWith({field(0, "input", "tel", "Enter it", "passcode")}), AgentGateText::signIn, true},
        {"one-time-code hint", pageWith({field(0, "input", "text", "", "one-time-code")}), AgentGateText::code, false},
        {"nothing asked", pageWith({link(0, "Statements", "/statements")}), std::nullopt, true},
        {"empty page", pageWith({}), std::nullopt, true},
    };
    // The two answers are checked apart because they are not opposites. A field labelled
    // "Verification code" is handed over and the page still counts as clear, while the
    // one-time-code hint gives the same reason and makes it not clear.
    for (const Case& c : cases) {
        EXPECT_EQ(handOffReason(c.page), c.reason) << c.name;
        EXPECT_EQ(pageIsClear(c.page), c.clear) << c.name;
    }
}

// The row picks an element by number, and the text offered to it decides the rest. Free text such
// as "delete" may go into a search field, whereas "Close account" in a select picks an option and
// is judged like a risky click.
TEST(AgentActionGate, TypingGoesOnlyIntoPlainFieldsAndNeverChoosesARiskyOption) {
    // Each number equals the element's place in the list, so page.elements[2] below is the select
    // with number 2. Number 6 is left out on purpose, to stand for an element that isn't there.
    const AgentSnapshot page =
        pageWith({field(0, "input", "text", "Search"), field(1, "input", "checkbox", "Remember"),
                  field(2, "select", "select-one", "Action", "what"), field(3, "textarea", "", "Note"),
                  field(4, "input", "password", "Password"), field(5, "input", "", "Search")});
    // The limit is 200 characters, not bytes: "ä" and 199 more letters take 201 bytes and still
    // pass, while 201 letters are refused. An empty text is allowed, but a missing one is refused.
    struct Case {
        std::int64_t ref;
        std::optional<std::string> text;
        AgentVerdict verdict;
    } cases[] = {
        {0, std::string(200, 'x'), AgentVerdict::allowed()},
        {0, std::string(201, 'x'), AgentVerdict::refused(AgentGateText::nothingToType)},
        {0, "ä" + std::string(199, 'x'), AgentVerdict::allowed()},
        {0, "", AgentVerdict::allowed()},
        {0, std::nullopt, AgentVerdict::refused(AgentGateText::nothingToType)},
        {0, "delete", AgentVerdict::allowed()},
        {1, "x", AgentVerdict::refused(AgentGateText::noSuchField)},
        {2, "Close account", riskyClickMessage(page.elements[2])},
        {2, "Statements 2026", AgentVerdict::allowed()},
        {3, "Thanks", AgentVerdict::allowed()},
        {4, "bramble", AgentVerdict::refused(AgentGateText::secretField)},
        {5, "x", AgentVerdict::allowed()},
        {6, "x", AgentVerdict::refused(AgentGateText::noSuchField)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkTyping(act(AgentActionKind::type, c.ref, c.text), page), c.verdict) << c.ref;
}

// Line breaks at the start are skipped, so "\n  Please sign in" gives its words. A first line of
// spaces still counts as the first line, so "   \nsecond" gives none rather than "second". Unicode
// line separators and wide spaces are treated like their ASCII kin.
TEST(AgentActionGate, WhatTheAgentSaidIsCutToItsFirstLine) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> words;
    } cases[] = {
        {"\n  Please sign in  \nthen continue", "Please sign in"},
        {"   \nsecond", std::nullopt},
        {"\u2028\u2029\r\nZeile\u0085mehr", "Zeile"},
        {"\u200B\u200B", std::nullopt},
        {"\u3000\u00A0Bitte anmelden\u2003\n", "Bitte anmelden"},
        {std::string(170, 'w'), std::string(160, 'w')},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(agentWords(c.text), c.words) << c.text.value_or("(none)");
    // The 160 is counted in characters: 170 umlauts are 340 bytes, and the 160 kept are 320, where
    // a cut by bytes would keep only 80.
    std::string umlauts;
    for (int i = 0; i < 170; ++i) umlauts += "ü";
    std::string kept;
    for (int i = 0; i < 160; ++i) kept += "ü";
    EXPECT_EQ(agentWords("\n " + umlauts), kept);
}

} // namespace
} // namespace qor::test
