/*
 * Checks how recipes for fetching statements are written as JSON, read back, kept per host and
 * matched to a downloaded bank file. The fixture reads recipes and site events back through the
 * store, so most tests compare the list of hosts or the recorded events after a change. Host
 * approval is covered alongside, because removing a host also removes recipes stored under its
 * names.
 */
#include "testing/DocumentStoreTestSupport.h"
#include "store/records/RecipeStore.h"
#include "store/custody/CustodyStore.h"

namespace qor::test {
namespace {

// A minimal valid recipe with one step and no CSV import. Two calls with the same host compare
// equal, which the tests use to check what was stored.
AgentRecipe recipe(const std::string& host) {
    return {host, "https://" + host + "/login", {{"#statements", "a", "Kontoauszüge"}}, {host}, std::nullopt};
}

// Without a header the import accepts any file. The account number 42 need not exist, since these
// tests do not import anything.
AgentRecipe::CSVImport csvImport(std::optional<std::vector<std::string>> header, bool hasHeader = true) {
    BankCSVMapping mapping;
    mapping.date = 0;
    mapping.description = 1;
    mapping.amount = 2;
    mapping.hasHeader = hasHeader;
    return {42, mapping, std::move(header)};
}

class AgentRecipeTest : public DocumentStoreTest {
protected:
    std::vector<std::string> hostsOfRecipes() {
        std::vector<std::string> list;
        for (const AgentRecipe& stored : store->recipes().fetchRecipes()) list.push_back(stored.host);
        return list;
    }
    // The prefix selects both sites_approved and site_removed and leaves out the events of other
    // parts of the store.
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> siteEvents() {
        std::vector<std::pair<std::string, std::optional<std::int64_t>>> list;
        for (const auto& event : store->custody().custodyTypes())
            if (event.first.starts_with("site")) list.push_back(event);
        return list;
    }
};

// The exact text is checked, so the order of members is part of the expected form. An absent
// csvImport or header is left out entirely and not written as null.
TEST_F(AgentRecipeTest, JSONFormWritesOptionalMembersOnlyWhenPresent) {
    AgentRecipe bare = recipe("bank.example");
    EXPECT_EQ(recipeJSON(bare),
              "{\"host\":\"bank.example\",\"start\":\"https://bank.example/login\",\"steps\":[{\"css\":"
              "\"#statements\",\"tag\":\"a\",\"label\":\"Kontoauszüge\"}],\"hosts\":[\"bank.example\"]}");
    bare.csvImport = csvImport(std::nullopt);
    const std::string json = recipeJSON(bare);
    EXPECT_NE(json.find("\"csvImport\":{\"account\":42,\"mapping\":{\"date\":0,\"description\":1,\"amount\":2,"
                        "\"hasHeader\":true,\"chargesPositive\":false,\"dayFirst\":false}}"),
              std::string::npos);
    EXPECT_EQ(recipeFromJSON(json), bare);
    bare.csvImport->header = std::vector<std::string>{"Datum", "Beschreibung", "Betrag"};
    EXPECT_EQ(recipeFromJSON(recipeJSON(bare)), bare);
}

// A null optional member, an unknown member and another order of members are all accepted. A
// missing or null required member, a step without its label or an account given as text makes the
// whole recipe unreadable.
TEST_F(AgentRecipeTest, ReadersSkipRecipesTheyCannotRead) {
    // Left without its closing brace so that the cases can append members.
    const std::string base = R"({"host":"a","start":"s","steps":[],"hosts":["a"])";
    struct Case {
        std::string json;
        bool readable;
    };
    for (
        const Case& c : std::vector<Case>{
            {base + "}", true},
            {base + R"(,"csvImport":null,"extra":1})", true},
            {R"({"start":"s","steps":[],"hosts":[],"host":"a"})", true},
            {R"({"host":"a","start":"s","steps":[]})", false},
            {R"({"host":"a","start":"s","steps":[{"css":"x","tag":"a"}],"hosts":[]})", false},
            {R"({"host":null,"start":"s","steps":[],"hosts":[]})", false},
            {base + R"(,"csvImport":{"account":"1","mapping":{}}})", false},
            {base +
                 R"(,"csvImport":{"account":1,"mapping":{"date":0,"description":1,"hasHeader":true,"chargesPositive":false}}})",
             false},
            {"not json", false},
            {"", false}})
        EXPECT_EQ(recipeFromJSON(c.json).has_value(), c.readable) << c.json;

    store->recipes().saveRecipe(recipe("good.example"));
    // One row lacks the required hosts and the other holds a blob instead of text. Their
    // updated_at lies far ahead, which sorts them before the good recipe, so the list has to skip
    // them and carry on.
    execute("INSERT INTO fetch_recipes (host, recipe, updated_at) VALUES ('broken', ?1, 9e12), ('blob', X'7B7D', 9e12)",
            {R"({"host":"broken","start":"s","steps":[]})"});
    EXPECT_EQ(hostsOfRecipes(), (std::vector<std::string>{"good.example"}));
    EXPECT_EQ(store->recipes().recipe("broken"), std::nullopt);
    EXPECT_EQ(store->recipes().recipe("good.example"), recipe("good.example"));
}

TEST_F(AgentRecipeTest, SavingReplacesAndMovesARecipeToTheFront) {
    store->recipes().saveRecipe(recipe("b.example"));
    store->recipes().saveRecipe(recipe("a.example"));
    // Equal times make the host name decide the order, here a before b. They also lie far in the
    // past, so the next save is certain to be newer and to move its recipe to the front.
    execute("UPDATE fetch_recipes SET updated_at = 5");
    EXPECT_EQ(hostsOfRecipes(), (std::vector<std::string>{"a.example", "b.example"}));
    AgentRecipe changed = recipe("b.example");
    changed.steps.clear();
    store->recipes().saveRecipe(changed);
    EXPECT_EQ(hostsOfRecipes(), (std::vector<std::string>{"b.example", "a.example"}));
    EXPECT_EQ(store->recipes().fetchRecipes()[0], changed);
    store->recipes().deleteRecipe("b.example");
    EXPECT_EQ(hostsOfRecipes(), (std::vector<std::string>{"a.example"}));
}

// Approval and recipes are stored separately: a recipe goes even if its host was not approved, but
// an event is written only when an approved host is removed.
TEST_F(AgentRecipeTest, RemovingAHostTakesTheRecipesOfItsNamesWithItsEvent) {
    for (const char* host : {"www.bank.example", "bank.example", "other.example"})
        store->recipes().saveRecipe(recipe(host));
    store->recipes().removeHost("bank.example"); // never approved: no event, its recipe goes all the same
    EXPECT_EQ(store->recipes().recipe("bank.example"), std::nullopt);
    EXPECT_TRUE(store->recipes().recipe("www.bank.example").has_value());
    EXPECT_TRUE(siteEvents().empty());

    store->recipes().saveRecipe(recipe("bank.example"));
    store->recipes().approveHosts({"WWW.bank.example"});
    store->recipes().removeHost("WWW.bank.example");
    // The bare name goes with the www. form (its case aside); the www. recipe is under another text.
    const auto left = hostsOfRecipes();
    // Compared as a set because the order of the list depends on when each recipe was saved.
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()),
              (std::set<std::string>{"other.example", "www.bank.example"}));
    EXPECT_TRUE(store->recipes().fetchHosts().empty());
    EXPECT_EQ(siteEvents().back().first, "site_removed");
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);
}

// Empty names are dropped and a name given twice counts once. A call that leaves no new host
// writes no event at all.
TEST_F(AgentRecipeTest, ApprovingCountsOnlyNewHostsInOneEvent) {
    store->recipes().approveHosts({});
    store->recipes().approveHosts({"", ""});
    EXPECT_TRUE(siteEvents().empty());
    store->recipes().approveHosts({"bank.example", "bank.example", ""});
    const SQLRows first = rows("SELECT host, approved_at FROM fetch_hosts");
    EXPECT_EQ(text("SELECT payload ->> 'count' FROM custody_events WHERE type = 'sites_approved'"), "1");
    store->recipes().approveHosts({"bank.example"});
    // Approving a host again must keep its first approved_at, so the rows are compared including
    // the time.
    EXPECT_EQ(rows("SELECT host, approved_at FROM fetch_hosts"), first);
    store->recipes().approveHosts({"z.example", "bank.example", "a.example"});
    // The two events come from the first approval and from the call that adds z and a. The
    // repeated approval between them added none.
    EXPECT_EQ(siteEvents().size(), 2u);
    EXPECT_EQ(store->recipes().fetchHosts(), (std::vector<std::string>{"a.example", "bank.example", "z.example"}));
}

// A file matches when its header has the same column names in the same order. The separator,
// quotes, a byte order mark and blanks around names do not matter, and é matches in composed and
// decomposed form; a difference in case or an extra column does.
TEST_F(AgentRecipeTest, BankFilesMatchTheStoredHeader) {
    const std::vector<std::string> header{"Date", "Libellé", "Montant"};
    EXPECT_TRUE(csvImport(std::nullopt).matches("anything"));
    // A mapping that says the file has no header cannot match a stored one, even if the first line
    // happens to be equal.
    EXPECT_FALSE(csvImport(header, false).matches("Date,Libellé,Montant\n"));
    struct Case {
        std::string csv;
        bool matches;
    };
    for (const Case& c : std::vector<Case>{
             {"Date,Libellé,Montant\n2025-01-02,Café,-3.50\n", true},
             {"\xEF\xBB\xBF Date ;\tLibelle\xCC\x81 ; Montant\r\n1;2;3\r\n", true}, // BOM, blanks, decomposed é
             {"Date,Libellé,Montant,Solde\n", false},
             {"date,Libellé,Montant\n", false},
             {"\"Date\",\"Libellé\",\"Montant\"", true},
             {"", false}})
        EXPECT_EQ(csvImport(header).matches(c.csv), c.matches) << c.csv;
    auto second = csvImport(header);
    // Rows count from 0, so 1 skips the account line above the header. Row 5 lies past the end of
    // the two-line text and gives false instead of failing.
    second.mapping.headerRow = 1;
    EXPECT_TRUE(second.matches("Konto 123\nDate,Libellé,Montant\n"));
    second.mapping.headerRow = 5;
    EXPECT_FALSE(second.matches("Konto 123\nDate,Libellé,Montant\n"));
}

} // namespace
} // namespace qor::test
