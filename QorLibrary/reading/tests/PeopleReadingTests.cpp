// The people pass: comparison words, whether a name is printed, the whole name a page prints,
// merging the parts of a document, the request, and the reply kept only as far as the page bears
// it out.
#include "reading/CardPrompt.h"
#include "people/DocumentPeople.h"
#include "reading/PeoplePrompt.h"
#include "reading/PeopleReply.h"
#include "reading/NameWords.h"
#include "reading/PrintedName.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using Words = std::vector<std::string>;
using Name = DocumentPeople::Name;
using Relation = DocumentPeople::Relation;

// The role defaults to none, so an expected name written without one also asserts that the result
// carries no role: equality of names takes in the kind, the spelling and the role.
Name person(const std::string& name, std::optional<std::string> role = std::nullopt) {
    return {EntityKind::person, name, std::move(role)};
}
Name organization(const std::string& name, std::optional<std::string> role = std::nullopt) {
    return {EntityKind::organization, name, std::move(role)};
}

// A people reply that names one entry in one of its lists.
std::string replyNaming(const char* list, const char* name) {
    // The four lists are present even when empty, because PeopleReply::people throws on a reply
    // that lacks one of them, as RepliesOfTheWrongShapeFail shows.
    nlohmann::json reply = {{"people", nlohmann::json::array()},
                            {"organizations", nlohmann::json::array()},
                            {"places", nlohmann::json::array()},
                            {"relations", nlohmann::json::array()}};
    // The list must be spelled as one of the keys above: operator[] on a JSON object makes a
    // missing key, and push_back would then turn its null into a fifth list. The nested braces
    // become one object, since both pairs begin with a string.
    reply[list].push_back({{"name", name}, {"role", nullptr}});
    return reply.dump();
}

// The page is split once by documentWords, and isPrinted needs both halves of that result, the
// words and the tokens, so they must come from the same text.
bool printedIn(const std::string& name, const std::string& text) {
    const auto [words, tokens] = NameWords::documentWords(text);
    return NameWords::isPrinted(name, words, tokens);
}

TEST(PeopleNames, PredicatesAndKeys) {
    // One predicate here has a wording of its own. The others come back as given, an unknown one
    // and a capital letter included, so this call does not check that a predicate is allowed.
    EXPECT_EQ(DocumentPeople::canonicalPredicate("located_at"), "is at");
    EXPECT_EQ(DocumentPeople::canonicalPredicate("Works_for"), "Works_for");
    EXPECT_EQ(DocumentPeople::canonicalPredicate("employs"), "employs");
    EXPECT_EQ(PeoplePrompt::predicates().size(), 10u);
    // The order of the list is pinned as well as its length: works_for stands first.
    EXPECT_EQ(PeoplePrompt::predicates().front(), "works_for");
    // The key lowers the case, drops the point, takes the double space as one and turns the hyphen
    // into a space, so spellings that differ in these ways share a key.
    EXPECT_EQ(DocumentPeople::plainNameKey("Dr. Ana  Ruiz-Soto"), "dr ana ruiz soto");
    // A name made of marks alone has an empty key, so two such names cannot be told apart by it.
    EXPECT_EQ(DocumentPeople::plainNameKey("— · —"), "");
}

TEST(PeopleNames, ComparisonWords) {
    // A hyphen parts words, while an apostrophe mostly closes up: O'Brien is one word, and so is
    // O’Neil’s with its two curly ones. The number of apostrophes is therefore not what splits
    // rock'n'roll in three. Accents go, and ß becomes two letters, so a word can come out longer
    // than it was printed.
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
    for (const auto& [text, words] : cases) EXPECT_EQ(NameWords::nameWords(text), words) << text;
}

TEST(PeopleNames, RunningTogether) {
    // The run may start after other words: "to" is passed over, then "j" and "smith" join to
    // "jsmith".
    EXPECT_TRUE(NameWords::runsTogether("jsmith", {"to", "j", "smith"}));
    // Nine words of one letter join to the nine letters of the name, as on a form with a box for
    // each letter.
    EXPECT_TRUE(NameWords::runsTogether("johnsmith", {"j", "o", "h", "n", "s", "m", "i", "t", "h"}));
    // "mary" and "smith" would also join to exactly this name, yet they do not count. The two runs
    // accepted above hold at least one single letter; this one holds none.
    EXPECT_FALSE(NameWords::runsTogether("marysmith", {"mary", "smith"}));
    // An empty name would match a run of no words, so it is refused outright; so is any run sought
    // in an empty page.
    EXPECT_FALSE(NameWords::runsTogether("", {"a"}));
    EXPECT_FALSE(NameWords::runsTogether("ab", {}));
}

TEST(PeopleNames, PrintedInTheDocument) {
    EXPECT_TRUE(printedIn("J. Smith", "Paid to J Smith"));
    EXPECT_TRUE(printedIn("José Díaz", "PATIENT: JOSE DIAZ"));
    // Six spaced letters are enough to be read as a name, but the three of "Ann" below are not:
    // short runs of single letters turn up by chance. These two cases leave open where between
    // three and six the limit lies.
    EXPECT_TRUE(printedIn("Maxine", "M A X I N E"));
    EXPECT_FALSE(printedIn("Ann", "A N N"));
    EXPECT_FALSE(printedIn("Maren Vasko", "Dear customer"));
    // Several words are one name where they stand together, in either order, across a line's end.
    const std::string bill = "Energy used: 412 kWh\nBill to: Dana\nWhitfield\nO Brien Ltd";
    EXPECT_TRUE(printedIn("Dana Whitfield", bill));
    // The comma and the turned order do not matter to isPrinted. PrintedName::whole is stricter:
    // it finds no whole name for "Whitfield Dana" on a page that prints "Dana Whitfield".
    EXPECT_TRUE(printedIn("Whitfield, Dana", bill));
    // The name gives the words "obrien" and "ltd" while the page gives "o", "brien" and "ltd", so
    // the match has to join the first two words of the page.
    EXPECT_TRUE(printedIn("O'Brien Ltd", bill));
    // Both words are on the page, "used" in the first line and "to" in the second, but "412 kWh
    // Bill" stands between them. Being printed somewhere is not enough; the words must be
    // neighbours.
    EXPECT_FALSE(printedIn("used to", bill));
    EXPECT_FALSE(printedIn("Dana Energy", bill));
}

TEST(PeopleNames, APartOfAPrintedNameTakesTheWholeName) {
    // An empty whole means that the page bears out no name at all, which differs from a whole
    // equal to the name given, where the name is printed and has nothing to add.
    struct Case {
        std::string name;
        EntityKind kind;
        std::string page;
        std::optional<std::string> whole;
    };
    // Inside this test these constants hide the helper functions of the same names, so person is a
    // kind here and cannot be called to build a Name.
    const auto person = EntityKind::person, organization = EntityKind::organization;
    // The answer takes the page's spelling, so "northgrid" comes back as "NORTHGRID ENERGY". A
    // name can grow to either side: "Energie" gains "Stadtwerke Nord" before it and "GmbH" after
    // it, but not "Rechnung der". "Dana" stays short where the page also greets her by that name
    // alone, whereas "Energy" before "used" does not keep Northgrid Energy from being found.
    const std::vector<Case> cases{
        {"Energy", organization, "Northgrid Energy\nEnergy used: 412 kWh\nEnergy charge\t$71.40", "Northgrid Energy"},
        {"Energy", organization, "Energy used: 412 kWh", "Energy"},
        {"northgrid", organization, "NORTHGRID ENERGY\nAccount 88120-4", "NORTHGRID ENERGY"},
        {"Northwind", organization, "Northwind Power & Light\n123 Grid Street", "Northwind Power & Light"},
        {"Bank", organization, "Bank of the West, 5 Main St", "Bank of the West"},
        {"Energie", organization, "Rechnung der Stadtwerke Nord Energie GmbH", "Stadtwerke Nord Energie GmbH"},
        // A company's form after a comma ends the name it closes, with its point; a place's is no form.
        {"Lda", organization, "Eletro Boavista Unipessoal, Lda.", "Eletro Boavista Unipessoal, Lda."},
        {"Acme Tools", organization, "Acme Tools, Inc.\n12 Main St", "Acme Tools, Inc."},
        {"Harbour Print", organization, "Harbour Print, Adelaide, SA 5000", "Harbour Print"},
        {"Whitfield", person, "Bill to: Dana Whitfield", "Dana Whitfield"},
        {"Cruz", person, "Patient: Ana de la Cruz", "Ana de la Cruz"},
        {"Dana", person, "Dana Whitfield\nDear Dana,", "Dana"},
        // Greetings, titles and the words around a name stay out of it.
        {"Dana Whitfield", person, "Dear Dana Whitfield,", "Dana Whitfield"},
        {"Ruth Alvarez", person, "on 2025-11-12 at 10:30 with Dr. Ruth Alvarez.", "Ruth Alvarez"},
        {"Dana Ruiz", person, "Statement for Dana Ruiz and Lee Park, 12 Elm St", "Dana Ruiz"},
        {"Aoife Brennan", person, "Employee: Aoife Brennan Employee no. 0417", "Aoife Brennan"},
        {"Rachel Kim", person, "Member: Rachel Kim Member ID BPH 441 902 117", "Rachel Kim"},
        {"Lee Park", person, "Dana Ruiz & Lee Park", "Lee Park"},
        // Not printed as words of their own in that order: no whole name.
        {"Ann", person, "Anne's Bakery", std::nullopt},
        {"Whitfield Dana", person, "Bill to: Dana Whitfield", std::nullopt},
        {"Maren Vasko", person, "Dear customer", std::nullopt},
        {"due date", person, "Due date: 2025-12-01", std::nullopt},
        {"used to", person, "Energy used to heat", std::nullopt},
    };
    // Each case compares the optional itself, so an expected nullopt fails if any text comes back,
    // an empty one included.
    for (const Case& c : cases)
        EXPECT_EQ(PrintedName::whole(c.name, c.page, c.kind), c.whole) << c.name << " / " << c.page;
}

TEST(PeopleNames, WordsThatNameAnOrganization) {
    // A trade word is enough, even alone as in "Energy", and so is a company's form beside a name.
    // The form by itself is not: "Oy" is among the names refused below.
    for (const char* name : {"Northgrid Energy", "Energy", "Lumo Dental Oy", "AB Volvo", "Müller Versicherung",
                             "Clínica del Sol", "Harborlight Bank", "Tapiola Vakuutus", "Raiffeisen Oberland eG"})
        EXPECT_TRUE(PrintedName::namesOrganization(name)) << name;
    // Written as a name, a company's form in the case the law writes it included.
    for (const char* name : {"Raiffeisen Oberland eG", "Holzbau Krämer mbH", "Boucherie du Pont Neuf"})
        EXPECT_TRUE(PrintedName::writtenAsName(name)) << name;
    // The case of a form counts: "eG" passes above, but "eg" here, with "bank" in small letters
    // too, does not. Small joining words such as "du" do no harm.
    for (const char* name : {"Receipt for two coffees", "Oberland eg bank"})
        EXPECT_FALSE(PrintedName::writtenAsName(name)) << name;
    // A firm may fail this check: "Mother Earth Foods" holds no word that is known here. In
    // OnlyWhatThePagePrintsOnce it is still filed as an organization, because the reply lists it
    // as one.
    for (const char* name : {"Dana Whitfield", "Oy", "Ana de la Cruz", "Mother Earth Foods", ""})
        EXPECT_FALSE(PrintedName::namesOrganization(name)) << name;
    // An article or a company's form beside a trade word adds no name of its own, so these stay
    // bare trade words.
    for (const char* name : {"Energy", "The Bank", "Insurance Ltd"})
        EXPECT_TRUE(PrintedName::onlyOrganizationWords(name)) << name;
    // One word outside the trade, "Northgrid", is enough to fail. The empty name fails too, though
    // it has no word that could break the rule.
    for (const char* name : {"Northgrid Energy", "Dana", ""})
        EXPECT_FALSE(PrintedName::onlyOrganizationWords(name)) << name;
    // Labels, bare numbers, tax lines and account numbers are no one's name. "Energy" is here as
    // well as among the organization's words: it can be a part of a firm's name, but does not
    // stand for a firm by itself.
    for (const char* name :
         {"Energy", "Due Date", "Dear", "Statement", "1", "2041", "TVA 20 %", "Total HT", "This month's charges",
          "Not registered for VAT", "No", "IBAN FR76 3000 4000 0312 3456 7890 143", "DE89 3704 0044 0532 0130 00"})
        EXPECT_TRUE(PrintedName::namesNoOne(name)) << name;
    // A digit does not rule a name out: "3M" has a letter joined to it, and the others have words
    // beside their numbers that are no labels. Addresses pass here as well, since telling them
    // apart is the work of isAddress.
    for (const char* name : {"Dana Whitfield", "Route 66 Diner", "3M", "69001 Lyon", "Flat 12, 20452 Hamburg"})
        EXPECT_FALSE(PrintedName::namesNoOne(name)) << name;
    // A house number is not required, as "Hillcrest Road" shows, nor is a street, where a postcode
    // stands with its town as in "13008 Marseille". The postcode may be split by a space or a
    // hyphen, or follow the town.
    for (const char* name :
         {"Hafenstraße 1", "42 Maple Lane", "8 rue des Tanneurs", "Lindenweg 4",
          "Flat 4, 27 Lansdown Crescent, Cheltenham GL50 2JY", "Cheltenham GL50 2JY", "Am Sägewerk 3, 72070 Tübingen",
          "13008 Marseille", "1180 Route 9, Kingston NY 12401", "Hillcrest Road", "rue des Tanneurs", "Berliner Straße",
          "Keringstraat 9", "3811 CV Amersfoort", "Keringstraat 9, 3811CV Amersfoort", "Rua das Flores 112",
          "4050-262 Porto", "Via dei Mille 22", "Piazza Duomo 4"})
        EXPECT_TRUE(PrintedName::isAddress(name)) << name;
    EXPECT_TRUE(PrintedName::isAddress("Lindenstr. 12")) << "the street's word cut short";
    // Nordic streets, one word with the street's or the street's word apart.
    for (const char* name :
         {"Vesterbrogade 112, 1620 København V", "Strandvejen 4", "Storgatan 22", "Karl Johans gate 7", "Puijonkatu 18",
          "Mannerheimintie 12", "Aboulevarden 9, 8000 Aarhus C"})
        EXPECT_TRUE(PrintedName::isAddress(name)) << name;
    // These names hold street words or numbers and are still no addresses. In "Maple Lane Bakery"
    // a word follows the street's; "Road" has nothing before it; "Colgate 2000" ends like a Nordic
    // street and has a number, as "Karl Johans gate 7" does. A looser rule for streets is likely
    // to break here first.
    for (const char* name :
         {"Maple Lane Bakery", "Route 66 Diner", "7-Eleven", "Bristol", "Hartwell Property Management",
          "Crescent Dental Care", "B4 Studio", "Studio 54", "Abbey Road Studios", "Park Lane Dental Practice", "Road",
          "Bakkerij De Molen", "Studio 1984", "Largo Consulting", "Nordlys Energi A/S", "Colgate 2000"})
        EXPECT_FALSE(PrintedName::isAddress(name)) << name;
}

TEST(PeopleNames, MergingPartsKeepsTheFirstSpelling) {
    // A relation is a subject, a predicate and an object, where both ends are places in the names
    // of the same part, counted from 0. Here 1 is Lee Park and 0 is ACME Corp.
    const DocumentPeople first{{organization("ACME Corp."), person("Lee Park", "employee")}, {{1, "works_for", 0}}};
    // Merging has to renumber this part: its names 0, 1 and 2 become 0, 1 and 1, because both
    // spellings of Lee Park are the one already known.
    const DocumentPeople second{{organization("Acme Corp", "lender"), person("Lee Park"), person("LEE PARK")},
                                {{1, "works_for", 0}, {1, "customer_of", 0}, {1, "spouse_of", 2}, {5, "lives_at", 0}}};
    const DocumentPeople merged = DocumentPeople::merged({first, second});
    // The first part decides the role as well as the spelling: ACME Corp. had none, and the later
    // "lender" is not filled in.
    EXPECT_EQ(merged.names, (std::vector<Name>{organization("ACME Corp."), person("Lee Park", "employee")}));
    // Of the second part's four relations one is new. works_for repeats the first part's;
    // spouse_of runs from 1 to 2, which both become 1, so it would tie Lee Park to himself; and 5
    // lies past the part's three names.
    EXPECT_EQ(merged.relations, (std::vector<Relation>{{1, "works_for", 0}, {1, "customer_of", 0}}));
    EXPECT_EQ(DocumentPeople::merged({}), DocumentPeople{});
}

TEST(PeopleRequest, IssuerLineAndTheFirstCharacters) {
    std::string text;
    // The letter takes two bytes in UTF-8, so the text is 60000 bytes long and must be cut. The
    // 48000 bytes expected below are 24000 whole letters, with no letter split at the end.
    for (int i = 0; i < 30000; ++i) text += "ü";
    const auto request = PeoplePrompt::request(text, "Harborlight Bank");
    // The lines below index into the messages, so a wrong count has to end the test here.
    ASSERT_EQ(request.messages.size(), 2u);
    EXPECT_EQ(request.messages[0].content, PeoplePrompt::prompt);
    // The issuer's line and the blank line after it come on top of the 48000 bytes and take
    // nothing from the document's share.
    EXPECT_EQ(request.messages[1].content, "Issuer: Harborlight Bank\n\n" + text.substr(0, 48000));
    EXPECT_EQ(request.jsonSchema, PeoplePrompt::schema());
    EXPECT_EQ(request.maxTokens, 2048);
    EXPECT_TRUE(request.compactJSON);
    // The first message is the fixed prompt, the same for any document, while the second changes
    // with the text, so the prefix that can be cached ends after one message.
    EXPECT_EQ(request.cachedPrefixMessages, 1);
    // With no issuer the line is left out altogether, and the message is the text alone.
    EXPECT_EQ(PeoplePrompt::request("Hi", "").messages[1].content, "Hi");
}

// Several tests below share this page, and their expected names rest on its words: "Maren Vasko"
// must stay absent from it, and "Grandpa" must stay printed.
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
    // Being printed is needed but not enough: "Grandpa" is on the page and is still left out,
    // while "Maren Vasko" is not on it at all. "dana ruiz" among the organizations is the person
    // already taken, so the first list to name her decides her kind.
    const DocumentPeople people = PeopleReply::people(reply, page, "Harborlight Bank");
    // Spaces around a name are trimmed, and a role that is blank or empty becomes none. The issuer
    // comes last, after the places, although no list names it: it is added because kept relations
    // end at it. Other tests pass an issuer with no relation and do not get it back.
    EXPECT_EQ(people.names, (std::vector<Name>{person("Dana Ruiz", "account holder"),
                                               person("Lee Park"),
                                               organization("Mother Earth Foods"),
                                               {EntityKind::place, "12 Elm St", "home"},
                                               organization("Harborlight Bank")}));
    // Eight relations leave three. Maren Vasko is no kept name, "employs" and the capital in
    // "Works_for" are not accepted as predicates, and spouse_of joins Dana Ruiz to herself. The
    // two lives_at differ only in case and a point, so they are one.
    EXPECT_EQ(people.relations,
              (std::vector<Relation>{{0, "account_at", 4}, {1, "customer_of", 4}, {0, "lives_at", 3}}));
}

TEST(PeopleReply, APartOfAPrintedNameIsFiledWholeAndACompanyNeverAsAPerson) {
    const std::string bill = "Northgrid Energy\nBill to: Dana Whitfield\nEnergy used: 412 kWh\n"
                             "Meter checked by Lumo Dental Oy\nAmount due\t$61.30\nDue date: 2025-12-01";
    const std::string reply =
        R"({"people":[{"name":"Energy","role":null},{"name":"Whitfield","role":"customer"},
        {"name":"Lumo Dental Oy","role":null},{"name":"Dana Whitfield","role":null},
        {"name":"used to","role":null},{"name":"due date","role":null},{"name":"Due","role":null}],
      "organizations":[{"name":"Energy","role":null},{"name":"Northgrid Energy","role":"utility"}],
      "places":[],
      "relations":[{"subject":"Whitfield","predicate":"customer_of","object":"Energy"}]})";
    // The issuer is given by its short name too, and must lead to the same "Northgrid Energy" as
    // the entries do, not to a second organization.
    const DocumentPeople people = PeopleReply::people(reply, bill, "Energy");
    // "Energy" comes first among the people, so the firm takes place 0 although its kind is
    // changed. Its role stays empty: the later entry with "utility" is the same name and adds
    // nothing. "Whitfield" grows to "Dana Whitfield" and keeps "customer" when the full name
    // follows without a role.
    EXPECT_EQ(people.names, (std::vector<Name>{organization("Northgrid Energy"), person("Dana Whitfield", "customer"),
                                               organization("Lumo Dental Oy")}));
    // The relation uses the short names, so its ends must be matched by what they grew to:
    // "Whitfield" to 1 and "Energy" to 0.
    EXPECT_EQ(people.relations, (std::vector<Relation>{{1, "customer_of", 0}}));
    // Trade words that no printed name holds name no one.
    EXPECT_EQ(PeopleReply::people(reply, "ELECTRICITY BILL\nEnergy used: 412 kWh", "").names, std::vector<Name>{});
}

// A small model files the page's labels as places: only a place the page prints with a word of
// its own is one.
TEST(PeopleReply, ALabelIsNoPlace) {
    // Kept and refused names share lines here: "Service address" is a label, but what follows its
    // colon is a place, and the dates after other colons are not.
    const std::string bill = "Northgrid Energy\n123 Grid Street, Springfield\nStatement date: 2025-11-05\n"
                             "Amount due\t$84.12\nDue date: 2025-12-01\nService address: 9 Birch Lane\n"
                             "Paid to Stadtwerke Talheim";
    struct Case {
        std::string place;
        bool kept;
    };
    const std::vector<Case> cases{
        {"Due Date", false},
        {"Statement date", false},
        {"Amount due", false},
        {"Energy", false},
        {"2025-12-01", false},
        {"123 Grid Street", true},
        {"9 Birch Lane", true},
        {"Springfield", true},
        // The issuer and a company's name are organisations, no places.
        {"Northgrid Energy", false},
        {"Stadtwerke Talheim", false},
    };
    for (const Case& c : cases) {
        // The place is put into the JSON as it stands, without escaping, so a case must not hold a
        // quote or a backslash.
        const std::string reply =
            R"({"people":[],"organizations":[],"places":[{"name":")" + c.place + R"(","role":null}],"relations":[]})";
        // No relation names the issuer, so it is not added to the result and the comparison sees
        // just the entry under test.
        const DocumentPeople people = PeopleReply::people(reply, bill, "Northgrid Energy");
        const std::vector<Name> kept{{EntityKind::place, c.place, std::nullopt}};
        EXPECT_EQ(people.names, c.kept ? kept : std::vector<Name>{}) << c.place;
    }
}

// A small model files a line's label ("Work: replaced the faucet") as a person: a name the page
// prints only before a line's colon is no one; the names after the colons stand.
TEST(PeopleReply, ALineLabelIsNoOne) {
    // "Work" stands inside a table row, so a label must be known behind the bar as well as at the
    // start of a line. "Maren Vasko" is printed after a colon and again in the thanks.
    const std::string invoice = "# Oakline Plumbing\nInvoice 2026-0318\nBilled to: Dana Whitlow, 42 Maple Lane\n"
                                "| Work: replaced the kitchen faucet | $180.00 |\nTechnician: Maren Vasko\n"
                                "Thank you, Maren Vasko";
    struct Case {
        const char* name;
        const char* list;
        bool kept;
    };
    const std::vector<Case> cases{
        {"Work", "people", false},
        {"Work", "organizations", false},
        {"Technician", "people", false},
        {"Billed to", "places", false},
        {"Dana Whitlow", "people", true},
        {"Maren Vasko", "people", true},
        {"Oakline Plumbing", "organizations", true},
    };
    for (const Case& c : cases) {
        const DocumentPeople people = PeopleReply::people(replyNaming(c.list, c.name), invoice, "Oakline Plumbing");
        // Counting is enough because the reply holds a single entry, and the issuer adds none
        // without a relation.
        EXPECT_EQ(people.names.size(), c.kept ? 1u : 0u) << c.name << " as " << c.list;
    }
    EXPECT_TRUE(PrintedName::onlyALabel("Work", "Work: replaced the faucet\nTotal: $180.00"));
    // One use away from a colon is enough to save the word: "Work order 12" is such a use, so
    // "Work" is no longer just a label.
    EXPECT_FALSE(PrintedName::onlyALabel("Work", "Work: replaced the faucet\nWork order 12"));
    // A word that is not printed is no label either; the answer is false here, not true for want
    // of a counterexample.
    EXPECT_FALSE(PrintedName::onlyALabel("Work", "Total: $180.00"));
}

// The paper's title line ("Motor Insurance Renewal Notice", "Patient Statement") is what it is, not
// who sent it.
TEST(PeopleReply, ThePapersTitleIsNoOne) {
    const std::string notice = "Harbourline Insurance Ltd\n12 Quay Street, Bristol\nMotor Insurance Renewal Notice\n"
                               "Policyholder: Mr Daniel Okafor\nTotal renewal premium 462.11 GBP";
    const std::string statement =
        "Riverside Medical Group\nPatient Statement\nPatient: Maria Lopez\nAmount you owe 80.00";
    const std::string decision = "Ashford Borough Council\nPlanning Permission Decision\nDear Mr Lowe,";
    // The page is held by reference, so the three texts above must outlive the cases. A page
    // written directly into a case would be gone before the loop reads it.
    struct Case {
        const char* name;
        const std::string& page;
        const char* issuer;
        bool kept;
    };
    // The titles hold words that could pass for a firm's, such as "Insurance", so a trade word
    // must not be enough to keep a title. The two issuers, printed on the first line of the same
    // pages, show that a heading's place alone does not drop a name.
    const std::vector<Case> cases{
        {"Motor Insurance Renewal Notice", notice, "Harbourline Insurance Ltd", false},
        {"Patient Statement", statement, "Riverside Medical Group", false},
        {"Planning Permission Decision", decision, "Ashford Borough Council", false},
        {"Harbourline Insurance Ltd", notice, "Harbourline Insurance Ltd", true},
        {"Riverside Medical Group", statement, "Riverside Medical Group", true},
    };
    for (const Case& c : cases) {
        const DocumentPeople people = PeopleReply::people(replyNaming("organizations", c.name), c.page, c.issuer);
        EXPECT_EQ(people.names.size(), c.kept ? 1u : 0u) << c.name;
    }
}

// A small model files a receipt's groceries as people and places, and a bill's charges as companies.
TEST(PeopleReply, TheGoodsAndChargesOfTableLinesAreNoOne) {
    // The rows carry goods that the card below does not list: "Bananas" and "Baby spinach" are on
    // the page alone, so they have to be refused without help from the card's items.
    const std::string receipt = "Greenleaf Market\n118 Orchard Road, Springfield\n| Item | Amount |\n"
                                "| Bananas | $1.45 |\n| Baby spinach | $4.99 |\n| Cheddar cheese | $4.79 |\n"
                                "Cashier: Maren Vasko\nTotal 11.23\nThank you, Dana Whitlow";
    const std::string bill = "Stadtwerke Nordhafen\nFrau Dana Whitlow\nGrundpreis 14,00 €\nArbeitspreis Strom 61,18 €\n"
                             "Zu zahlen 75,18 €";
    const std::string statement = "Harborlight Bank\nDana Whitlow, card ending 4417\n09/12 Greenleaf Market $112.63\n"
                                  "09/20 Transfer to Lee Park $200.00";
    DocumentCard groceries;
    groceries.type = DocumentKind::receipt;
    // The amount is in cents: 479 is the $4.79 printed on the cheese's row.
    groceries.items = {CardItem{"Cheddar cheese", {}, 479, {}, {}, {}, {}, {}, {}, {}}};
    DocumentCard energy;
    energy.type = DocumentKind::utilityBill;
    DocumentCard card;
    card.type = DocumentKind::cardStatement;
    struct Case {
        const char* name;
        EntityKind kind;
        const std::string& text;
        std::optional<DocumentCard> card;
        bool kept;
    };
    // The kind of paper changes what a line with an amount means. On the receipt and the energy
    // bill it names goods or charges; on the card statement "Greenleaf Market" is a firm that was
    // paid. It is kept there as an organization but not as a person. "Grundpreis" is refused even
    // with no card.
    const std::vector<Case> cases{
        {"Bananas", EntityKind::person, receipt, groceries, false},
        {"Baby spinach", EntityKind::place, receipt, groceries, false},
        {"Cheddar cheese", EntityKind::organization, receipt, groceries, false},
        {"Bananas", EntityKind::organization, receipt, groceries, false},
        {"Dana Whitlow", EntityKind::person, receipt, groceries, true},
        {"118 Orchard Road", EntityKind::place, receipt, groceries, true},
        {"Arbeitspreis Strom", EntityKind::organization, bill, energy, false},
        {"Grundpreis", EntityKind::person, bill, std::nullopt, false},
        {"Dana Whitlow", EntityKind::person, bill, energy, true},
        // A statement's lines name who was paid.
        {"Greenleaf Market", EntityKind::organization, statement, card, true},
        {"Greenleaf Market", EntityKind::person, statement, card, false},
        {"Lee Park", EntityKind::person, statement, card, true},
    };
    // The card's reader, filed as a company, is the person the card is for.
    DocumentCard forDana = energy;
    // The recipient is set on a copy, so energy stays without one for the checks that follow,
    // where the page has to settle the kind by itself.
    forDana.recipient = "Dana Whitlow";
    const std::string readerReply = R"({"people":[],"organizations":[{"name":"Dana Whitlow","role":null},)"
                                    R"({"name":"Stadtwerke Nordhafen","role":null}],"places":[],"relations":[]})";
    EXPECT_EQ(PeopleReply::people(readerReply, bill + "\nStadtwerke Nordhafen", "", forDana).names,
              (std::vector<Name>{person("Dana Whitlow"), organization("Stadtwerke Nordhafen")}));
    // So is one the page addresses as Frau, Ms or Madame.
    EXPECT_EQ(PeopleReply::people(readerReply, bill + "\nStadtwerke Nordhafen", "", energy).names,
              (std::vector<Name>{person("Dana Whitlow"), organization("Stadtwerke Nordhafen")}));
    // With neither "Frau" on the page nor a recipient on the card, nothing speaks against the
    // reply, and the name stays the organization it was filed as.
    EXPECT_EQ(PeopleReply::people(readerReply, "Dana Whitlow\nStadtwerke Nordhafen", "", energy).names,
              (std::vector<Name>{organization("Dana Whitlow"), organization("Stadtwerke Nordhafen")}));
    const std::map<EntityKind, const char*> lists{
        {EntityKind::person, "people"}, {EntityKind::organization, "organizations"}, {EntityKind::place, "places"}};
    // The issuer is left empty, so the result rests on the entry, the page and the card. The map
    // is const and is read with at, which throws for a kind that has no list.
    for (const Case& c : cases) {
        const DocumentPeople people = PeopleReply::people(replyNaming(lists.at(c.kind), c.name), c.text, "", c.card);
        EXPECT_EQ(people.names.size(), c.kept ? 1u : 0u) << c.name << " as " << lists.at(c.kind);
    }
}

// A small model files a bill's reader and a cardholder as companies: a name that a person writes
// as theirs, printed where the page puts its reader, is a person; a firm's name stays a firm's.
TEST(PeopleReply, ANamePrintedWhereTheReaderStandsIsAPerson) {
    struct Case {
        const char* page;
        const char* name;
        const char* issuer;
        EntityKind kind;
    };
    // The place on the page is not enough: "Billed to:" is followed by a person in one case and by
    // a design studio in another. A name above an address is a person for "Ana de la Cruz", but
    // not for "Kessler & Brandt", for a name that is also the issuer, or for one in a heading
    // marked with "#". "Northwind", a single word, stays a firm even after "Customer:".
    const std::vector<Case> cases{
        {"Crestline Card Services\nCrestline Rewards Card\nCardholder: Elena Ruiz\nAccount ending 5521", "Elena Ruiz",
         "Crestline Card Services", EntityKind::person},
        {"Larkspur Electric Cooperative\nAccount holder: Dana Whitlow\nService address: 42 Maple Lane", "Dana Whitlow",
         "", EntityKind::person},
        {"Stadtwerke Talheim\nKunde: Jonas Becker\nKundennummer 400 219 83", "Jonas Becker", "", EntityKind::person},
        {"Atelier Brun\nClient : Dana Whitlow, 3 place Bellecour, 69002 Lyon", "Dana Whitlow", "", EntityKind::person},
        {"Invoice PG-2025-031\nBilled to: Dana Whitlow\nTotal due 850.00", "Dana Whitlow", "", EntityKind::person},
        {"Oakline Plumbing\nInvoice 2026-0318\nDana Whitlow\n42 Maple Lane, Springfield", "Dana Whitlow",
         "Oakline Plumbing", EntityKind::person},
        {"Ana de la Cruz\n12 Mill Road, Reading RG4 7XB", "Ana de la Cruz", "", EntityKind::person},
        // Firms where a reader stands, a letterhead over its address, and a name in a heading.
        {"Invoice\nBilled to: Pixelgrove Design Studio\nTotal due 850.00", "Pixelgrove Design Studio", "",
         EntityKind::organization},
        {"Hartwell Property Management\n3 Regent Place, Cheltenham GL50 1HB", "Hartwell Property Management", "",
         EntityKind::organization},
        {"Kessler & Brandt\n12 Harbour Road", "Kessler & Brandt", "", EntityKind::organization},
        {"Greenway Gardens\n14 Mill Road", "Greenway Gardens", "Greenway Gardens", EntityKind::organization},
        {"# Maple Ridge\n14 Mill Road", "Maple Ridge", "", EntityKind::organization},
        {"Customer: Northwind\nTotal 12.00", "Northwind", "", EntityKind::organization},
        // A name that begins with its title is a person's, as a letter addresses its reader.
        {"Mutuelle Horizon\nMme Inès Dubois\nMadame,", "Mme Inès Dubois", "Mutuelle Horizon", EntityKind::person},
        {"Krankenkasse Vitalis\nSehr geehrte Frau Aydin,", "Frau Aydin", "", EntityKind::person},
    };
    // The reply files each name as an organization, so an expected person proves that the kind was
    // changed, and an expected organization that it was left alone.
    for (const Case& c : cases) {
        const DocumentPeople people =
            PeopleReply::people(replyNaming("organizations", c.name), c.page, c.issuer, std::nullopt);
        // names[0] below needs an entry to exist. A failure here ends the whole test, so the cases
        // after it are not run.
        ASSERT_EQ(people.names.size(), 1u) << c.name;
        EXPECT_EQ(people.names[0].kind, c.kind) << c.name << " on " << c.page;
    }
}

TEST(PeopleReply, WithoutAnIssuerUnknownEndsAddNothing) {
    const std::string reply = R"({"people":[{"name":"Lee Park","role":null}],"organizations":[],"places":[],
        "relations":[{"subject":"Lee Park","predicate":"works_for","object":"Harborlight Bank"}]})";
    // The page prints "Harborlight Bank", but that does not help: a relation's end must be a kept
    // name or the issuer, and here it is neither. The relation is dropped, and its end is not
    // added as a name.
    const DocumentPeople people = PeopleReply::people(reply, page, "");
    EXPECT_EQ(people.names, (std::vector<Name>{person("Lee Park")}));
    EXPECT_TRUE(people.relations.empty());
}

TEST(PeopleReply, RepliesOfTheWrongShapeFail) {
    // One bad entry fails the whole reply; the good parts are not kept. The last case is an answer
    // that breaks off, which this call refuses and peopleFromCutReply takes.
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
        EXPECT_THROW(PeopleReply::people(reply, page, "Harborlight Bank"), CardPrompt::ReplyDecodingError) << reply;
    // Empty lists are a valid answer that names no one, and must not be taken for a failure.
    EXPECT_EQ(PeopleReply::people(R"({"people":[],"organizations":[],"places":[],"relations":[]})", page, ""),
              DocumentPeople{});
}

// An answer cut off at its cap keeps the entries it finished; the lists it never reached are empty.
TEST(PeopleReply, ACutAnswerKeepsTheEntriesItFinished) {
    const std::string whole =
        R"({"people":[{"name":"Dana Ruiz","role":"account holder"},{"name":"Lee Park","role":null}],)"
        R"("organizations":[{"name":"Mother Earth Foods","role":null}],"places":[],"relations":[]})";
    struct Case {
        std::size_t cutAfter; // bytes of the whole answer written
        std::vector<Name> kept;
    };
    // The cuts are measured from places found in the text, so a change to an earlier entry moves
    // them along with it.
    const std::size_t secondPerson = whole.find(R"({"name":"Lee)");
    const std::size_t organizations = whole.find(R"("organizations")");
    // The second cut falls after the "L" of Lee Park, the third after "Moth", and the last inside
    // the key "places", before its closing quote. An entry broken off in the middle is dropped
    // whole, and a half name is not passed on.
    const std::vector<Case> cases{
        {0, {}},
        {secondPerson + 10, {person("Dana Ruiz", "account holder")}},
        {organizations + 30, {person("Dana Ruiz", "account holder"), person("Lee Park")}},
        {whole.size() - 20,
         {person("Dana Ruiz", "account holder"), person("Lee Park"), organization("Mother Earth Foods")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeopleReply::peopleFromCutReply(whole.substr(0, c.cutAfter), page, "").names, c.kept) << c.cutAfter;
}

} // namespace
} // namespace qor
