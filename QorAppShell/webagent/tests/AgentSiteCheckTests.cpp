// The action gate over the web agent's address rules: clicks judged by their element's words and
// where its link leads, and pages and addresses off the approved sites.
#include "webagent/AgentSiteRules.h"

#include <agent/tests/AgentTestPages.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

const AgentSiteCheck sites(AgentAllowList{{"bank.example"}});

TEST(AgentSiteCheck, ClicksAreJudgedByTheirElementWordsAndLink) {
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
    for (const Case& c : cases)
        for (const AgentActionKind kind : {AgentActionKind::click, AgentActionKind::download})
            EXPECT_EQ(checkAgentAction(act(kind, c.ref), page, sites), c.verdict) << c.ref.value_or(-1);
    EXPECT_EQ(riskyClickMessage({0, "a", "", "Pay\u200B now", "", std::nullopt}).text,
              "\u201CPay now\u201D could pay, order or change something. Automated steps only download: press it "
              "yourself if you mean to.");
}

TEST(AgentSiteCheck, PagesAndAddressesOffTheApprovedSitesAreNotWorkedOn) {
    const AgentSnapshot offSite = pageWith({}, "https://evil.example/");
    EXPECT_EQ(checkAgentAction(act(AgentActionKind::done), offSite, sites), AgentVerdict::allowed());
    for (const AgentActionKind kind : {AgentActionKind::scroll, AgentActionKind::wait, AgentActionKind::click})
        EXPECT_EQ(checkAgentAction(act(kind, 0), offSite, sites), AgentVerdict::handOver(AgentGateText::offSitePage));
    EXPECT_EQ(checkAgentAction(act(AgentActionKind::scroll), pageWith({}, "not a url"), sites).kind,
              AgentVerdict::Kind::handOver);
    EXPECT_EQ(checkAgentAction(act(AgentActionKind::need_human), pageWith({}), sites),
              AgentVerdict::handOver(AgentGateText::needsPerson));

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
        EXPECT_EQ(checkAgentAction(go, pageWith({}), sites),
                  c.allowed ? AgentVerdict::allowed() : AgentVerdict::refused(AgentGateText::offSiteAddress))
            << c.address.value_or("(none)");
    }
}

} // namespace
} // namespace qor::test
