#include "webagent/AgentSiteRules.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

std::optional<std::string> normalized(const std::string& typed) {
    const auto url = normalizedWebAddress(typed);
    if (!url) return std::nullopt;
    return url->toString(QUrl::FullyEncoded).toStdString();
}

std::optional<QUrl> url(const char* text) { return QUrl(QString::fromUtf8(text)); }

TEST(AgentSiteRules, TypedAddressesBecomeSecureAddressesOrNothing) {
    struct Case {
        const char* typed;
        std::optional<std::string> address;
    } cases[] = {
        {"  bank.example \n", "https://bank.example"},
        {"HTTP://Online.Bank.EXAMPLE/Statements?Year=2026&Sort=Desc",
         "https://online.bank.example/Statements?Year=2026&Sort=Desc"},
        {"https://bank.example/a#Top", "https://bank.example/a#Top"},
        {"localhost:8443/login", "https://localhost:8443/login"},
        {"bücher.example/konto", "https://xn--bcher-kva.example/konto"},
        {"http://", std::nullopt},
        {"ftp://files.example/statement.pdf", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"bank example.com", std::nullopt},
        {"bank.example/a\tb", std::nullopt},
        {"intranet", std::nullopt},
        {"https://user:secret@bank.example/", std::nullopt},
        {"https://user@bank.example/", std::nullopt},
        {"", std::nullopt},
        {" \n\t", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(normalized(c.typed), c.address) << c.typed;
}

TEST(AgentSiteRules, EverySiteHasItsOwnCookieStore) {
    const QUuid bare = siteDataStoreID("bank.example");
    EXPECT_EQ(siteDataStoreID("WWW.Bank.Example"), bare);
    EXPECT_NE(siteDataStoreID("bank.example."), bare);
    EXPECT_NE(siteDataStoreID("online.bank.example"), bare);
    EXPECT_NE(siteDataStoreID("www.www.bank.example"), bare);
    // The identifier is the first half of the digest as it stands, so that every reader derives it alike.
    EXPECT_EQ(siteDataStoreID("").toString(QUuid::WithoutBraces),
              QStringLiteral("6e83690f-fe3b-3ea1-741e-17237289f0b4"));
}

TEST(AgentSiteRules, ApprovedHostsAdmitTheirSubdomainsAndBareForms) {
    const AgentAllowList list{{"bank.example", "www.card.example"}};
    struct Case {
        std::optional<std::string> host;
        bool allowed;
    } cases[] = {
        {"bank.example", true},
        {"www.bank.example", true},
        {"online.eu.bank.example", true},
        {"BANK.EXAMPLE.", true},
        {"mybank.example", false},
        {"bank.example.evil.example", false},
        {"card.example", true},
        {"www.card.example", true},
        {"pay.card.example", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) EXPECT_EQ(list.allows(c.host), c.allowed) << c.host.value_or("(none)");

    struct Address {
        const char* address;
        bool allowed;
    } addresses[] = {
        {"https://online.bank.example/x", true},
        {"http://bank.example/", false},
        {"quorrel-demo://bank.example/", true},
        {"quorrel-demo://harborline.bank/", false},
        {"wss://bank.example/", false},
        {"about:blank", true},
        {"bank.example", false},
    };
    for (const Address& a : addresses) EXPECT_EQ(list.allows(url(a.address)), a.allowed) << a.address;
    EXPECT_TRUE(AgentAllowList{}.allows(url("about:blank")));
    EXPECT_FALSE(list.allows(std::optional<QUrl>()));
}

TEST(AgentSiteRules, ASitesHostsAreGatheredFromItsRecipesAndAddresses) {
    const std::vector<AgentRecipe> recipes{
        {"online.bank.example", "https://WWW.Bank.Example./login", {}, {"login.bank.example", "cdn.other.example"}, {}},
        {"other.example", "not an address", {}, {}, {}},
        {"bank.example", "::", {}, {"secure.bank.example"}, {}}};
    EXPECT_EQ(
        hostsOfSite("www.bank.example", recipes, {"https://statements.bank.example/x", "%%", "https://x.example"}),
        (std::set<std::string>{"online.bank.example", "bank.example", "login.bank.example", "secure.bank.example",
                               "statements.bank.example"}));
    EXPECT_EQ(hostsOfSite("", recipes, {}), std::set<std::string>{});
}

TEST(AgentSiteRules, ADownloadCountsAsTheSitesOnlyAfterARecentClickThere) {
    const std::vector<std::optional<QUrl>> pages{std::nullopt, url("about:blank"),
                                                 url("https://www.bank.example/docs")};
    EXPECT_TRUE(isSameSiteDownload(url("https://files.bank.example/s.pdf"), pages, true));
    EXPECT_FALSE(isSameSiteDownload(url("https://files.bank.example/s.pdf"), pages, false));
    EXPECT_FALSE(isSameSiteDownload(url("https://ads.example/s.pdf"), pages, true));
    EXPECT_FALSE(isSameSiteDownload(url("data:application/pdf,%25PDF-1.4"), pages, true));
    EXPECT_FALSE(isSameSiteDownload(std::nullopt, pages, true));
}

TEST(AgentSiteRules, StepAddressesNeverCarryQueriesOrCredentials) {
    struct Case {
        std::optional<QUrl> address;
        std::optional<std::string> step;
    } cases[] = {
        {url("https://bank.example"), "bank.example"},
        {url("https://bank.example/"), "bank.example"},
        {url("https://user:pw@bank.example:8443/verify/code?otp=905173&session=abc#step2"), "bank.example/verify/code"},
        {url("quorrel-demo://harborline.bank/verified?code=905173"), "harborline.bank/verified"},
        {url("https://bank.example/K%C3%BCndigung"), "bank.example/K%C3%BCndigung"},
        {url("about:blank"), "about:blank"},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(stepAddress(c.address), c.step);
    EXPECT_EQ(stepAddressText(std::nullopt), "");
}

} // namespace
} // namespace qor::test
