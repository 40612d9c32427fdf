/*
 * Pins down, table by table, the rules that decide whether an agent's action on a page is allowed,
 * refused or handed to the person. Small builders make the elements, pages and actions, and the
 * tests compare whole verdicts or texts with the expected ones. The first test covers the word
 * matching, the next the judgement of a whole page, and those after it the single actions: clicks,
 * typing, and navigation with the site check. The last covers the shortening of the agent's own
 * words.
 */
#include "webagent/AgentActionGate.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

// An input without a link target; the hint carries further words about the field, such as
// "cc-number", which the gate reads along with the label.
AgentElement field(std::int64_t ref, std::string tag, std::string type, std::string label, std::string hint = "") {
    return {ref, std::move(tag), std::move(type), std::move(label), std::move(hint), std::nullopt};
}

AgentElement link(std::int64_t ref, std::string label, std::string href) {
    return {ref, "a", "", std::move(label), "", std::move(href)};
}

// The default address lies on a subdomain of the approved site, so tests that leave it alone get
// past the site check. The closing false is the captcha mark.
AgentSnapshot pageWith(std::vector<AgentElement> elements, std::string url = "https://online.bank.example/accounts") {
    return {std::move(url), "Konto", "", std::move(elements), false};
}

AgentAction act(AgentActionKind kind, std::optional<std::int64_t> ref = std::nullopt,
                std::optional<std::string> text = std::nullopt) {
    return {kind, ref, std::move(text), std::nullopt, std::nullopt};
}

// Only the bare domain is listed; the allowed actions on online.bank.example show that its
// subdomains count as approved too.
const std::set<std::string> approved{"bank.example"};

// "Payees" and "Repayment" contain "pay" but are not the word, so they must not match. Hyphens,
// colons and dashes separate words, which lets "one-time-code" match as "One Time Code" does, and
// invisible characters inside "Pay" must not split it.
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
        {userNameWords(), "User-ID", true},
        {userNameWords(), "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesWords(c.phrases, c.text), c.matches) << c.text;
    // The zero-width space, the direction marks and the byte order mark go, while the word joiner
    // U+2060 stays.
    EXPECT_EQ(withoutInvisibles("a\u200Bb\u200Fc\u202Ad\u2069e\uFEFFf\u2060g"), "abcdef\u2060g");
}

// The order of the reasons matters: a captcha wins over a password field, and a card field wins
// over a password beside it. The two functions are not opposites: a page asking only for a user ID
// gives a reason to hand over and still counts as clear.
TEST(AgentActionGate, PagesThatNeedThePersonSayWhy) {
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
    for (const Case& c : cases) {
        EXPECT_EQ(handOffReason(c.page), c.reason) << c.name;
        EXPECT_EQ(pageIsClear(c.page), c.clear) << c.name;
    }
}

// Each ref equals the element's place in the list, so 9 is one past the last. "Pay bill" is held
// back by its label although its link is harmless, and the partner link is refused for plain http
// although its host is approved. The relative link "docs/2026" is allowed, as it stays on the
// page's site.
TEST(AgentActionGate, ClicksAreJudgedByTheirElementWordsAndLink) {
    const AgentSnapshot page = pageWith({link(0, "Pay bill", "/statements"),
                                         link(1, "Payees", "/payees"),
                                         link(2, "Statements", "docs/2026"),
                                         link(3, "Partner", "http://bank.example/partner"),
                                         link(4, "Mail", "mailto:help@bank.example"),
                                         field(5, "input", "text", "", "cc-number"),
                                         link(6, "Offers", "https://offers.example/"),
                                         link(7, "Statements", "https://online.bank.example/docs"),
                                         {8, "button", "submit", "", "", std::nullopt}});
    struct Case {
        std::optional<std::int64_t> ref;
        AgentVerdict verdict;
    } cases[] = {
        {0, riskyClickMessage(page.elements[0])},
        {1, AgentVerdict::allowed()},
        {2, AgentVerdict::allowed()},
        {3, AgentVerdict::refused(AgentGateText::leavesSites)},
        {4, AgentVerdict::allowed()},
        {5, AgentVerdict::refused(AgentGateText::secretField)},
        {6, AgentVerdict::refused(AgentGateText::leavesSites)},
        {7, AgentVerdict::allowed()},
        {8, AgentVerdict::allowed()},
        {9, AgentVerdict::refused(AgentGateText::noSuchElement)},
        {std::nullopt, AgentVerdict::refused(AgentGateText::noSuchElement)},
    };
    // Click and download must get the same verdict for every row; the -1 only labels the row
    // without a ref in a failure message.
    for (const Case& c : cases)
        for (const AgentActionKind kind : {AgentActionKind::click, AgentActionKind::download})
            EXPECT_EQ(checkAgentAction(act(kind, c.ref), page, approved), c.verdict) << c.ref.value_or(-1);
    // The label is quoted without its zero-width space, so the person reads the words as they
    // appear on the page.
    EXPECT_EQ(riskyClickMessage({0, "a", "", "Pay\u200B now", "", std::nullopt}).text,
              "\u201CPay now\u201D could pay, order or change something. Automated steps only download: press it "
              "yourself if you mean to.");
}

// The limit of 200 counts characters, not bytes: "ä" and 199 more letters take 201 bytes in UTF-8
// and pass, while 201 plain letters do not. An empty text is allowed, a missing one is refused.
// "delete" may be typed into a search field, but in a select the text picks an option, so "Close
// account" is judged like a risky click.
TEST(AgentActionGate, TypingGoesOnlyIntoPlainFieldsAndNeverChoosesARiskyOption) {
    const AgentSnapshot page =
        pageWith({field(0, "input", "text", "Search"), field(1, "input", "checkbox", "Remember"),
                  field(2, "select", "select-one", "Action", "what"), field(3, "textarea", "", "Note"),
                  field(4, "input", "password", "Password"), field(5, "input", "", "Search")});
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
        EXPECT_EQ(checkAgentAction(act(AgentActionKind::type, c.ref, c.text), page, approved), c.verdict) << c.ref;
}

TEST(AgentActionGate, PagesAndAddressesOffTheApprovedSitesAreNotWorkedOn) {
    const AgentSnapshot offSite = pageWith({}, "https://evil.example/");
    EXPECT_EQ(checkAgentAction(act(AgentActionKind::done), offSite, approved), AgentVerdict::allowed());
    // The page has no elements, so ref 0 names nothing; the handover shows that the page's site is
    // checked before the element.
    for (const AgentActionKind kind : {AgentActionKind::scroll, AgentActionKind::wait, AgentActionKind::click})
        EXPECT_EQ(checkAgentAction(act(kind, 0), offSite, approved),
                  AgentVerdict::handOver(AgentGateText::offSitePage));
    EXPECT_EQ(checkAgentAction(act(AgentActionKind::scroll), pageWith({}, "not a url"), approved).kind,
              AgentVerdict::Kind::handOver);
    EXPECT_EQ(checkAgentAction(act(AgentActionKind::need_human), pageWith({}), approved),
              AgentVerdict::handOver(AgentGateText::needsPerson));

    // Scheme and host are compared without regard to case. An address needs an accepted scheme as
    // well as an approved host, so the bare "bank.example" is refused, and so is one that carries
    // a user name and password. The demo scheme is held to the same list of hosts.
    struct Case {
        std::optional<std::string> address;
        bool allowed;
    } cases[] = {
        {"HTTPS://Online.BANK.example/Docs", true},
        {"http://bank.example/", false},
        {"bank.example", false},
        {"https://evil.example/", false},
        {"quorrel-demo://bank.example/x", true},
        {"quorrel-demo://harborline.bank/", false},
        {"https://user:pw@bank.example/", false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        AgentAction go = act(AgentActionKind::navigate);
        go.address = c.address;
        EXPECT_EQ(checkAgentAction(go, pageWith({}), approved),
                  c.allowed ? AgentVerdict::allowed() : AgentVerdict::refused(AgentGateText::offSiteAddress))
            << c.address.value_or("(none)");
    }
}

// Line breaks at the start are skipped, including the Unicode ones, but a line of blanks counts as
// the first line and gives nothing. The same holds for a text of invisible characters only.
TEST(AgentActionGate, WhatTheAgentSaidIsCutToItsFirstLine) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> words;
    } cases[] = {
        {"\n  Please sign in  \nthen continue", "Please sign in"},
        {"   \nsecond", std::nullopt},
        {"\u2028\u2029\r\nZeile\u0085mehr", "Zeile"},
        {"\u200B\u200B", std::nullopt},
        {std::string(170, 'w'), std::string(160, 'w')},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(agentWords(c.text), c.words) << c.text.value_or("(none)");
    // Each "ü" takes two bytes, so the kept 160 characters are 320 bytes; a cut counted in bytes
    // would leave only 80 of them.
    std::string umlauts;
    for (int i = 0; i < 170; ++i) umlauts += "ü";
    std::string kept;
    for (int i = 0; i < 160; ++i) kept += "ü";
    EXPECT_EQ(agentWords("\n " + umlauts), kept);
}

} // namespace
} // namespace qor::test
