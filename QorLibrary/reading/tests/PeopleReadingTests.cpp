// The people pass: comparison words, whether a name is printed, merging the parts of a document,
// the request, and the reply kept only as far as the page bears it out.
#include "reading/CardPrompt.h"
#include "people/DocumentPeople.h"
#include "reading/PeoplePrompt.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using Words = std::vector<std::string>;
using Name = DocumentPeople::Name;
using Relation = DocumentPeople::Relation;

Name person(const std::string& name, std::optional<std::string> role = std::nullopt) {
    return {EntityKind::person, name, std::move(role)};
}
Name organization(const std::string& name, std::optional<std::string> role = std::nullopt) {
    return {EntityKind::organization, name, std::move(role)};
}

bool printedIn(const std::string& name, const std::string& text) {
    const auto [words, tokens] = PeoplePrompt::documentWords(text);
    return PeoplePrompt::isPrinted(name, words, tokens);
}

TEST(PeopleNames, PredicatesAndKeys) {
    EXPECT_EQ(DocumentPeople::canonicalPredicate("located_at"), "is at");
    EXPECT_EQ(DocumentPeople::canonicalPredicate("Works_for"), "Works_for");
    EXPECT_EQ(DocumentPeople::canonicalPredicate("employs"), "employs");
    EXPECT_EQ(PeoplePrompt::predicates().size(), 10u);
    EXPECT_EQ(PeoplePrompt::predicates().front(), "works_for");
    EXPECT_EQ(DocumentPeople::plainNameKey("Dr. Ana  Ruiz-Soto"), "dr ana ruiz soto");
    EXPECT_EQ(DocumentPeople::plainNameKey("— · —"), "");
}

TEST(PeopleNames, ComparisonWords) {
    const std::vector<std::pair<std::string, Words>> cases{
        {"Zoë O'Brien-Smith", {"zoe", "obrien", "smith"}},
        {"Baker's", {"bakers"}},
        {"'tis", {"tis"}},
        {"rock'n'roll", {"rock", "n", "roll"}},
        {"O’Neil’s", {"oneils"}},
        {"JOSÉ Díaz", {"jose", "diaz"}},
        {"Straße", {"strasse"}},
        {"", {}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(PeoplePrompt::nameWords(text), words) << text;
}

TEST(PeopleNames, RunningTogether) {
    EXPECT_TRUE(PeoplePrompt::runsTogether("jsmith", {"to", "j", "smith"}));
    EXPECT_TRUE(PeoplePrompt::runsTogether("johnsmith", {"j", "o", "h", "n", "s", "m", "i", "t", "h"}));
    EXPECT_FALSE(PeoplePrompt::runsTogether("marysmith", {"mary", "smith"}));
    EXPECT_FALSE(PeoplePrompt::runsTogether("", {"a"}));
    EXPECT_FALSE(PeoplePrompt::runsTogether("ab", {}));
}

TEST(PeopleNames, PrintedInTheDocument) {
    EXPECT_TRUE(printedIn("J. Smith", "Paid to J Smith"));
    EXPECT_TRUE(printedIn("José Díaz", "PATIENT: JOSE DIAZ"));
    EXPECT_TRUE(printedIn("Maxine", "M A X I N E"));
    EXPECT_FALSE(printedIn("Ann", "A N N"));
    EXPECT_FALSE(printedIn("Maren Vasko", "Dear customer"));
}

TEST(PeopleNames, MergingPartsKeepsTheFirstSpelling) {
    const DocumentPeople first{{organization("ACME Corp."), person("Lee Park", "employee")}, {{1, "works_for", 0}}};
    const DocumentPeople second{{organization("Acme Corp", "lender"), person("Lee Park"), person("LEE PARK")},
                                {{1, "works_for", 0}, {1, "customer_of", 0}, {1, "spouse_of", 2}, {5, "lives_at", 0}}};
    const DocumentPeople merged = DocumentPeople::merged({first, second});
    EXPECT_EQ(merged.names, (std::vector<Name>{organization("ACME Corp."), person("Lee Park", "employee")}));
    EXPECT_EQ(merged.relations, (std::vector<Relation>{{1, "works_for", 0}, {1, "customer_of", 0}}));
    EXPECT_EQ(DocumentPeople::merged({}), DocumentPeople{});
}

TEST(PeopleRequest, IssuerLineAndTheFirstCharacters) {
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "ü";
    const auto request = PeoplePrompt::request(text, "Harborlight Bank");
    ASSERT_EQ(request.messages.size(), 2u);
    EXPECT_EQ(request.messages[0].content, PeoplePrompt::prompt);
    EXPECT_EQ(request.messages[1].content, "Issuer: Harborlight Bank\n\n" + text.substr(0, 48000));
    EXPECT_EQ(request.jsonSchema, PeoplePrompt::schema());
    EXPECT_EQ(request.maxTokens, 2048);
    EXPECT_TRUE(request.compactJSON);
    EXPECT_EQ(request.cachedPrefixMessages, 1);
    EXPECT_EQ(PeoplePrompt::request("Hi", "").messages[1].content, "Hi");
}

const std::string page = "Harborlight Bank\nStatement for Dana Ruiz and Lee Park, 12 Elm St\nMother Earth Foods 12.50\n"
                         "Signed: Grandpa";

TEST(PeopleReply, OnlyWhatThePagePrintsOnce) {
    const std::string reply =
        R"({"people":[{"name":"Dana Ruiz","role":"account holder"},{"name":"  Lee Park ","role":"  "},
        {"name":"Grandpa","role":null},{"name":"Maren Vasko","role":"agent"}],
      "organizations":[{"name":"dana ruiz","role":null},{"name":"Mother Earth Foods","role":""}],
      "places":[{"name":"12 Elm St","role":"home"}],
      "relations":[{"subject":"Dana Ruiz","predicate":"account_at","object":"Harborlight Bank"},
        {"subject":"Lee Park","predicate":"customer_of","object":"HARBORLIGHT BANK"},
        {"subject":"Maren Vasko","predicate":"represents","object":"Dana Ruiz"},
        {"subject":"Dana Ruiz","predicate":"employs","object":"Lee Park"},
        {"subject":"Dana Ruiz","predicate":"Works_for","object":"Mother Earth Foods"},
        {"subject":"Dana Ruiz","predicate":"spouse_of","object":"DANA RUIZ"},
        {"subject":"Dana Ruiz","predicate":"lives_at","object":"12 Elm St"},
        {"subject":"Dana Ruiz","predicate":"lives_at","object":"12 elm st."}]})";
    const DocumentPeople people = PeoplePrompt::people(reply, page, "Harborlight Bank");
    EXPECT_EQ(people.names, (std::vector<Name>{person("Dana Ruiz", "account holder"),
                                               person("Lee Park"),
                                               organization("Mother Earth Foods"),
                                               {EntityKind::place, "12 Elm St", "home"},
                                               organization("Harborlight Bank")}));
    EXPECT_EQ(people.relations,
              (std::vector<Relation>{{0, "account_at", 4}, {1, "customer_of", 4}, {0, "lives_at", 3}}));
}

TEST(PeopleReply, WithoutAnIssuerUnknownEndsAddNothing) {
    const std::string reply = R"({"people":[{"name":"Lee Park","role":null}],"organizations":[],"places":[],
        "relations":[{"subject":"Lee Park","predicate":"works_for","object":"Harborlight Bank"}]})";
    const DocumentPeople people = PeoplePrompt::people(reply, page, "");
    EXPECT_EQ(people.names, (std::vector<Name>{person("Lee Park")}));
    EXPECT_TRUE(people.relations.empty());
}

TEST(PeopleReply, RepliesOfTheWrongShapeFail) {
    for (const char* reply : {
             "",
             "not json",
             "[]",
             R"({"people":[],"organizations":[],"places":[]})",
             R"({"people":[{"role":"x"}],"organizations":[],"places":[],"relations":[]})",
             R"({"people":[{"name":7,"role":null}],"organizations":[],"places":[],"relations":[]})",
             R"({"people":[],"organizations":[],"places":[],"relations":[{"subject":"a","predicate":"works_for"}]})",
             R"({"people":{},"organizations":[],"places":[],"relations":[]})",
             R"({"people":[],"organizations":[],"places":[],"relations":null})",
             R"({"people":[],"organizations":[],"places":[{"name":"x","role":3}],"relations":[]})",
             R"({"people":[],"organizations":[],"places":[],"relations":[)",
         })
        EXPECT_THROW(PeoplePrompt::people(reply, page, "Harborlight Bank"), CardPrompt::ReplyDecodingError) << reply;
    EXPECT_EQ(PeoplePrompt::people(R"({"people":[],"organizations":[],"places":[],"relations":[]})", page, ""),
              DocumentPeople{});
}

} // namespace
} // namespace qor
