/*
 * Runs siteStartURL over a table of sites, each row giving a source, an address as typed or
 * mailed, and the start address expected or none. The rows share one list of recipes, so a row
 * also shows that recipes of other hosts leave it alone.
 */
#include "fetchruns/SiteStart.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Source = TriggerSite::Source;

// Sets just the host and the start page; the other fields keep their defaults, as the table's
// expectations rest on these two.
AgentRecipe recipe(std::string host, std::string start) {
    AgentRecipe r;
    r.host = std::move(host);
    r.start = std::move(start);
    return r;
}

TEST(SiteStart, AFetchStartsFromTheSitesAddressOrItsRecipesStartPage) {
    const std::vector<AgentRecipe> recipes = {
        recipe("portal.example", "https://Portal.Example/login"),
        recipe("oldbank.example", "http://oldbank.example/start"), // neither secure nor the demo bank
        recipe("harborline.bank", "quorrel-demo://harborline.bank/"),
        recipe("stadtwerke.example", "https://stadtwerke.example/kundenportal"),
    };
    struct Case {
        const char* name;
        Source source;
        const char* url;
        // nullopt means the site must get no start address at all.
        std::optional<const char*> start;
    };
    const Case cases[] = {
        {"typed without a scheme", Source::manual, " bank.example/statements\n", "https://bank.example/statements"},
        {"plain http becomes secure", Source::schedule, "HTTP://Bank.Example/x", "https://bank.example/x"},
        {"the demo bank as written", Source::manual, "quorrel-demo://harborline.bank/",
         "quorrel-demo://harborline.bank/"},
        {"another scheme", Source::manual, "ftp://files.example/statement.pdf", std::nullopt},
        {"a blank inside", Source::manual, "bank example.com", std::nullopt},
        {"no host", Source::manual, "", std::nullopt},
        {"a user name", Source::manual, "https://me@bank.example/", std::nullopt},
        {"a deep mail link starts at the recipe", Source::email, "https://www.portal.example/bill/7?token=abc",
         "https://portal.example/login"},
        {"a subdomain's mail link", Source::email, "https://rechnung.stadtwerke.example./r/1",
         "https://stadtwerke.example/kundenportal"},
        {"a recipe of another scheme", Source::email, "https://oldbank.example/doc/1", "https://oldbank.example/doc/1"},
        {"a demo-bank recipe", Source::email, "https://www.harborline.bank/stmt", "quorrel-demo://harborline.bank/"},
        {"a mail link without a recipe", Source::email, "https://shop.example/invoice/1",
         "https://shop.example/invoice/1"},
        {"a manual site keeps its own page", Source::manual, "https://portal.example/other",
         "https://portal.example/other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerSite site;
        site.source = c.source;
        site.url = c.url;
        const auto start = siteStartURL(site, recipes);
        // Both sides become optional strings, so texts are compared and not char pointers, and a
        // missing address differs from an empty one.
        EXPECT_EQ(start ? std::optional(start->toString().toStdString()) : std::nullopt,
                  c.start ? std::optional<std::string>(*c.start) : std::nullopt);
    }
}

} // namespace
} // namespace qor::test
