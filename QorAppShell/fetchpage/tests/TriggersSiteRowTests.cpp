/*
 * Checks row building and new-site checking as plain functions over tables of cases, with no
 * library or window. Row cases send sites, approved hosts and recipes through makeRows, then
 * flatten each row with inboxRow into text, so a single comparison covers content, count and
 * order. The later tests look at single row fields, the address a host row opens, the shortened
 * address text, and the result of checkNewSite for typed input. The tests share only the small
 * builders at the top and keep no state between them.
 */
#include "fetchpage/TriggersCreateCard.h"
#include "fetchpage/TriggersSiteRow.h"

#include "fetchpage/tests/FetchPageTestSupport.h"
#include "guitesting/TestSupport.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// Gives every step the same target, since the captions compared here need only the number of
// steps. The start is the host's root over https; a test that needs a deeper page or another
// scheme overwrites it afterwards.
AgentRecipe recipe(const std::string& host, std::size_t steps) {
    AgentRecipe made;
    made.host = host;
    made.start = "https://" + host + "/";
    made.steps.assign(steps, AgentRecipe::Target{"#a", "a", "Statements"});
    return made;
}

using Source = TriggerSite::Source;

// What a row shows: its id, title, detail and caption.
struct Shown {
    std::string id, title;
    QString detail, caption;
    // The defaulted comparison takes in all four fields, so comparing two lists also catches a
    // missing, extra or misplaced row.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Shown. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Shown& shown, std::ostream* out) {
    *out << shown.id << " | " << shown.title << " | " << shown.detail.toStdString() << " | "
         << shown.caption.toStdString();
}

// Takes the id and title from the row itself but the detail and caption from inboxRow, so each
// table case exercises both makeRows and inboxRow.
std::vector<Shown> shown(const std::vector<TriggersSiteRow>& rows) {
    std::vector<Shown> list;
    for (const TriggersSiteRow& row : rows) {
        const TriggersInboxRow inbox = TriggersSiteRows::inboxRow(row);
        list.push_back({row.id(), row.title, inbox.detail, inbox.caption});
    }
    return list;
}

TEST(TriggersSiteRows, OrderCoverageAndCaptions) {
    struct Case {
        const char* name;
        std::vector<TriggerSite> sites;
        std::vector<std::string> hosts;
        std::vector<AgentRecipe> recipes;
        std::vector<Shown> rows;
    };
    // Ids are "site." with the site's number or "host." with the host name. In the third case
    // a.shop.example and b.shop.example share the domain shop.example, so only the first gets a
    // row, while card.example gets its own with the singular "1 step". A recipe with zero steps
    // reads "Recipe: 0 steps", which is distinct from "No recipe".
    const std::vector<Case> cases{
        {"e-mail sites alone make no rows",
         {test::fetchSite(1, Source::email, "Power bill", "https://power.example/bill")},
         {},
         {},
         {}},
        {"a site covers an approved host of its domain",
         {test::fetchSite(2, Source::manual, "Bank", "https://online.bank.example/login")},
         {"bank.example", "www.bank.example"},
         {},
         {{"site.2", "Bank", "online.bank.example", "No recipe"}}},
        {"two approved hosts of one domain: the first in store order",
         {},
         {"a.shop.example", "b.shop.example", "card.example"},
         {recipe("card.example", 1)},
         {{"host.a.shop.example", "a.shop.example", "", "No recipe"},
          {"host.card.example", "card.example", "", "Recipe: 1 step"}}},
        {"an e-mail site covers nothing",
         {test::fetchSite(3, Source::email, "Power", "https://power.example/"),
          test::fetchSite(4, Source::schedule, "Gas", "https://gas.example/", 5)},
         {"power.example"},
         {},
         {{"site.4", "Gas", "gas.example", "No recipe"}, {"host.power.example", "power.example", "", "No recipe"}}},
        {"a recipe under www. or a subdomain is found; zero steps still count",
         {test::fetchSite(5, Source::manual, "Card", "https://card.example/"),
          test::fetchSite(6, Source::manual, "Shop", "https://shop.example/")},
         {},
         {recipe("www.card.example", 3), recipe("pay.shop.example", 0)},
         {{"site.5", "Card", "card.example", "Recipe: 3 steps"},
          {"site.6", "Shop", "shop.example", "Recipe: 0 steps"}}},
        {"a site without a host: no recipe and the bare scheme's detail",
         {test::fetchSite(7, Source::manual, "Odd", "not an address")},
         {},
         {recipe("bank.example", 2)},
         {{"site.7", "Odd", "https://", "No recipe"}}},
        {"sites keep their order before hosts; a path-less host stays a host",
         {test::fetchSite(9, Source::manual, "Zed", "https://zed.example/"),
          test::fetchSite(8, Source::manual, "Alpha", "https://alpha.example/x")},
         {"later.example"},
         {},
         {{"site.9", "Zed", "zed.example", "No recipe"},
          {"site.8", "Alpha", "alpha.example", "No recipe"},
          {"host.later.example", "later.example", "", "No recipe"}}},
    };
    // The case name is streamed into the failure text, and EXPECT_EQ lets the remaining cases run
    // after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(shown(TriggersSiteRows::makeRows(c.sites, c.hosts, c.recipes)), c.rows) << c.name;
}

TEST(TriggersSiteRows, SourceAndRunTargets) {
    // Sites come before hosts, so rows 0 and 1 are Rent and Bank, and rows 2 and 3 are localhost
    // and intranet in the order given.
    const auto rows =
        TriggersSiteRows::makeRows({test::fetchSite(1, Source::schedule, "Rent", "https://rent.example/", 14),
                                    test::fetchSite(2, Source::manual, "Bank", "https://Bank.Example/")},
                                   {"localhost", "intranet"}, {});
    // Has to be an ASSERT: with fewer rows the indexing below would read past the end.
    ASSERT_EQ(rows.size(), 4U);
    // The 14 handed to fetchSite comes back as the day in the source text; a manual site has no
    // day and reads just "Site".
    EXPECT_EQ(TriggersSiteRows::inboxRow(rows[0]).source, QStringLiteral("Every month on day 14"));
    EXPECT_EQ(TriggersSiteRows::inboxRow(rows[1]).source, QStringLiteral("Site"));
    EXPECT_EQ(TriggersSiteRows::inboxRow(rows[1]).dismissLabel, QStringLiteral("Remove"));
    EXPECT_FALSE(TriggersSiteRows::inboxRow(rows[0]).status.has_value());
    // A host row opens its host as a secure address, unless the host makes none.
    EXPECT_EQ(TriggersSiteRows::hostAddress(rows[2]), QUrl(QStringLiteral("https://localhost")));
    // A name without a dot makes no address, with localhost as the exception above. The add-site
    // card refuses "intranet" in the same way.
    EXPECT_EQ(TriggersSiteRows::hostAddress(rows[3]), std::nullopt);

    // A host approved by a recording opens where its recipe starts: the demo bank under its own
    // scheme, a bank's page deep in its site.
    AgentRecipe demo = recipe("harborline.bank", 1);
    demo.start = "quorrel-demo://harborline.bank/statements";
    AgentRecipe deep = recipe("bank.example", 2);
    deep.start = "https://bank.example/online/statements";
    const auto recorded = TriggersSiteRows::makeRows({}, {"bank.example", "harborline.bank"}, {deep, demo});
    ASSERT_EQ(recorded.size(), 2U);
    // A missing address becomes an empty string here, so it fails as a readable text mismatch.
    const auto opens = [](const TriggersSiteRow& row) {
        return TriggersSiteRows::hostAddress(row).value_or(QUrl()).toString().toStdString();
    };
    EXPECT_EQ(opens(recorded[0]), "https://bank.example/online/statements");
    EXPECT_EQ(opens(recorded[1]), "quorrel-demo://harborline.bank/statements");
}

TEST(TriggersSiteRows, DisplayAddress) {
    EXPECT_EQ(displayAddress(std::nullopt), "");
    EXPECT_EQ(displayAddress(QUrl(QStringLiteral("https://bank.example/"))), "bank.example");
    EXPECT_EQ(displayAddress(QUrl(QStringLiteral("https://bank.example/login?code=1"))), "bank.example/login");
    EXPECT_EQ(displayAddress(QUrl(QStringLiteral("mailto:bills"))), "mailto:bills");
}

TEST(TriggersCreateCard, Checks) {
    struct Case {
        const char* name;
        QString title, address;
        bool everyMonth;
        std::int64_t day;
        // Each case expects either a site or an error, not both. A null QString equals an empty
        // one, so {} in the error column means that no message is shown.
        std::optional<TriggersNewSite> site;
        QString error;
    };
    const QString nameError = QStringLiteral("Enter a name for the site, like My bank.");
    const QString addressError =
        QStringLiteral("Enter a web address the browser can open, like https://www.bank.example.");
    const QString demoError = QStringLiteral("The Demo Bank is pretend: add it Once, or try it from History.");
    const std::vector<Case> cases{
        {"blank name, bad address: only the name",
         QStringLiteral(" \t "),
         QStringLiteral("no where"),
         false,
         1,
         {},
         nameError},
        {"name trimmed, http becomes https",
         QStringLiteral("  Bäckerei Bank "),
         QStringLiteral("http://Bank.Example/in"),
         false,
         9,
         TriggersNewSite{Source::manual, "Bäckerei Bank", "https://bank.example/in", {}},
         {}},
        {"blank address", QStringLiteral("Bank"), QStringLiteral("   "), false, 1, {}, addressError},
        {"blank inside", QStringLiteral("Bank"), QStringLiteral("bank .example"), false, 1, {}, addressError},
        {"user in the address",
         QStringLiteral("Bank"),
         QStringLiteral("https://me@bank.example"),
         false,
         1,
         {},
         addressError},
        {"host without a dot", QStringLiteral("Bank"), QStringLiteral("intranet"), false, 1, {}, addressError},
        {"other scheme", QStringLiteral("Bank"), QStringLiteral("ftp://bank.example"), false, 1, {}, addressError},
        {"demo bank once, as typed",
         QStringLiteral("Demo"),
         QStringLiteral("Quorrel-Demo://bank/start"),
         false,
         4,
         TriggersNewSite{Source::manual, "Demo", "quorrel-demo://bank/start", {}},
         {}},
        {"demo bank every month",
         QStringLiteral("Demo"),
         QStringLiteral("quorrel-demo://bank/start"),
         true,
         4,
         {},
         demoError},
        {"every month, day 0 becomes 1",
         QStringLiteral("Rent"),
         QStringLiteral("rent.example"),
         true,
         0,
         TriggersNewSite{Source::schedule, "Rent", "https://rent.example", 1},
         {}},
        {"every month, day 45 becomes 31",
         QStringLiteral("Rent"),
         QStringLiteral("rent.example"),
         true,
         45,
         TriggersNewSite{Source::schedule, "Rent", "https://rent.example", 31},
         {}},
        {"once ignores the day",
         QStringLiteral("Rent"),
         QStringLiteral("rent.example"),
         false,
         12,
         TriggersNewSite{Source::manual, "Rent", "https://rent.example", {}},
         {}},
    };
    for (const Case& c : cases) {
        const TriggersCreateCheck check = checkNewSite(c.title, c.address, c.everyMonth, c.day);
        EXPECT_EQ(check.site, c.site) << c.name;
        EXPECT_EQ(check.error, c.error) << c.name;
    }
}

} // namespace
} // namespace qor
