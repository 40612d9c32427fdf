// Issuer names grouped under the person's decisions, and the people, organisations and places
// documents name, with their reading state.
#include "testing/DocumentStoreTestSupport.h"
#include "store/documents/DocumentStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/cards/PeopleStore.h"

namespace qor::test {
namespace {

using PeopleTest = DocumentStoreTest;
using Name = DocumentPeople::Name;

// A key is lower case with runs of white space made one space. Trailing punctuation and legal
// forms are then removed from the end, repeatedly, as long as a real name is left over.
TEST(EntityNameTest, KeysDropTrailingPunctuationAndLegalForms) {
    // "Acme Inc Ltd" loses both endings, but "Company", "The Company" and "A Co" keep theirs
    // because nothing meaningful would remain. In "Acme, Inc. (US)" the legal form is not at the
    // end, so it stays. The last row shows that case and spacing are handled beyond ASCII.
    const std::pair<const char*, const char*> keys[] = {
        {"The Acme Co., Inc.", "the acme"},
        {"Acme, Inc.", "acme"},
        {"ACME LTD.", "acme"},
        {"Acme Inc Ltd", "acme"},
        {"Acme L.L.C.", "acme"},
        {"Company", "company"},
        {"The Company", "the company"},
        {"A Co", "a co"},
        {"Inc.", "inc"},
        {"Dr. Smith & Co.", "dr. smith &"},
        {"Acme, Inc. (US)", "acme, inc. (us)"},
        {"Store 1234 Main St", "store 1234 main st"},
        {"...", ""},
        {" \n\t ", ""},
        {"ÉCOLE  Lumière\u2003SA.", "école lumière sa"},
    };
    for (const auto& [name, key] : keys) EXPECT_EQ(EntityName::key(name), key) << name;
    // The loose key also drops whole words that contain a digit, so "7-Eleven" leaves nothing. The
    // Roman numeral character counts as a number as well.
    EXPECT_EQ(EntityName::looseKey("Store 1234 Main St"), "store main st");
    EXPECT_EQ(EntityName::looseKey("7-Eleven"), "");
    EXPECT_EQ(EntityName::looseKey("Shop Ⅻ"), "shop");
}

TEST(EntityNameTest, MergesJoinOldestFirstUnlessASeparationNamesBothGroups) {
    const std::vector<EntityDecision> decisions{EntityDecision::ordered("c", "b", true),
                                                EntityDecision::ordered("b", "a", true)};
    // Two merges chain three names into one group, whose root is the alphabetically first member.
    EXPECT_EQ(EntityResolver::rootsOf({}, decisions), (TextMap{{"a", "a"}, {"b", "a"}, {"c", "a"}}));
    std::vector<EntityDecision> separated = decisions;
    separated.push_back(EntityDecision::ordered("a", "c", false));
    // Merges are taken from the end of the list. First b joins a; then c may not join b, because
    // that group now holds a, which is separated from c. Taken from the front, c and b would have
    // joined and a would have been left alone. The name d has no decision and is its own root.
    EXPECT_EQ(EntityResolver::rootsOf({"d"}, separated), (TextMap{{"a", "a"}, {"b", "a"}, {"c", "c"}, {"d", "d"}}));
    // A pair is put in alphabetical order, so the same two names always make the same decision
    // whichever is given first.
    EXPECT_EQ(EntityDecision::ordered("zeta", "alpha", false).first, "alpha");
    // A name merged with itself must give a plain group of one and no endless search for its root.
    EXPECT_EQ(EntityResolver::rootsOf({}, {EntityDecision::ordered("x", "x", true)}), (TextMap{{"x", "x"}}));
}

TEST(EntityNameTest, AGroupShowsItsConfirmedNameElseItsMostPrintedOne) {
    // The first three spellings share the key "acme", and two of them are tied at 3, so the choice
    // between those needs a fixed rule to be repeatable.
    const std::map<std::string, std::int64_t, TextLess> counts{{"ACME", 3}, {"Acme", 3}, {"Acme Corp", 1}, {"Beta", 5}};
    const EntityResolver plain(counts, {}, {});
    EXPECT_EQ(plain.nameFor("acme inc."), "ACME");
    EXPECT_EQ(plain.namesFor("Acme"), (std::vector<std::string>{"ACME", "Acme", "Acme Corp"}));
    // A name the counts don't contain comes back as given, only trimmed.
    EXPECT_EQ(plain.nameFor("  Nobody Knows \n"), "Nobody Knows");
    EXPECT_EQ(plain.rootOf("Acme 0042"), "acme"); // the looser key finds the plain name
    // The merged group has the root "acme" while the confirmed name is filed under "beta", so the
    // search for a confirmed name must cover all members and not just the root.
    const EntityResolver merged(counts, {EntityDecision::ordered("acme", "beta", true)},
                                {{"beta", "Beta Corporation"}});
    EXPECT_EQ(merged.rootOf("Beta Ltd"), "acme");
    EXPECT_EQ(merged.nameFor("acme"), "Beta Corporation"); // the less printed member is the confirmed one
    // Both members are printed twice, which leaves the choice to the tie rule alone.
    const EntityResolver tie({{"acme 10", 2}, {"Acme 2", 2}}, {EntityDecision::ordered("acme 10", "acme 2", true)}, {});
    EXPECT_EQ(tie.nameFor("acme 10"), "Acme 2");
}

TEST_F(PeopleTest, DecisionsAndConfirmedNamesShapeTheLibrarysResolver) {
    // The two spellings differ in case, commas and spaces but have the same key, so they already
    // form one group without a decision.
    addSaved("a.pdf", cardOf("receipt", 1, "2026-01-01", " Acme Inc "));
    addSaved("b.pdf", cardOf("receipt", 1, "2026-01-01", "ACME, INC."));
    addSaved("c.pdf", cardOf("receipt", 1, "2026-01-01", "Beta"));
    store->entityNames().recordEntityDecisions({EntityDecision::ordered("acme", "beta", true)});
    // A pair holds one decision at a time: the separation replaces the merge recorded before, and
    // Beta is its own root again.
    store->entityNames().recordEntityDecision(
        EntityDecision::ordered("acme", "beta", false)); // replaces, and is newest
    EXPECT_EQ(store->entityNames().entityDecisions(), (std::vector<EntityDecision>{{"acme", "beta", false}}));
    EXPECT_EQ(store->entityNames().entityResolver().rootOf("Beta"), "beta");
    // The pair is given in reverse and is still found. Removing a pair that was never decided does
    // nothing.
    store->entityNames().removeEntityDecision("beta", "acme");
    store->entityNames().removeEntityDecision("nobody", "acme");
    EXPECT_TRUE(store->entityNames().entityDecisions().empty());
    // A blank name, or a name without any keys, saves nothing, as the count of 0 below confirms.
    store->entityNames().saveOrganizationName("  \n", {"acme"});
    store->entityNames().saveOrganizationName("Acme Corporation", {});
    EXPECT_EQ(value("SELECT count(*) FROM entities"), 0);
    store->entityNames().saveOrganizationName(" Acme Corporation ", {"acme", "beta"});
    EXPECT_EQ(store->entityNames().entityResolver().nameFor("acme inc"), "Acme Corporation");
    EXPECT_EQ(store->entityNames().entityResolver().nameFor("beta"), "Beta"); // beta was never confirmed: not renamed
}

TEST_F(PeopleTest, SavingPeopleReplacesTheDocumentsMentionsAndPrunesTheRest) {
    const std::int64_t a = addSaved("a.pdf", cardOf("receipt", 1));
    const std::int64_t b = addSaved("b.pdf", cardOf("receipt", 1));
    // Relations point at people by position in this list. Positions 1 and 2 share the key "acme"
    // and become one entity, so the first two relations are the same, the third relates Acme to
    // itself, and the position 7 of the last doesn't exist.
    DocumentPeople people{{Name{EntityKind::person, "Dr. Ana  Ruiz-Soto", "patient"},
                           Name{EntityKind::organization, "Acme, Inc.", std::nullopt},
                           Name{EntityKind::organization, "ACME INC", "insurer"}},
                          {{0, "insured_by", 1}, {0, "insured_by", 2}, {1, "represents", 2}, {0, "works_for", 7}}};
    store->people().savePeople(people, a);
    // The first spelling read is the one kept. A person's key also loses inner punctuation: the
    // dot goes and the hyphen separates words.
    EXPECT_EQ(rows("SELECT kind, name, name_key FROM entities ORDER BY id"),
              (SQLRows{{"person", "Dr. Ana  Ruiz-Soto", "dr ana ruiz soto"}, {"organization", "Acme, Inc.", "acme"}}));
    EXPECT_EQ(store->people().entityRelations().size(), 1u); // stated twice, once stored; self and out-of-range skipped
    EXPECT_EQ(value("SELECT people_read FROM cards WHERE document_id = ?1", {a}), 1);

    store->people().savePeople(DocumentPeople{{Name{EntityKind::place, "Springfield", std::nullopt}}, {}}, b);
    const std::int64_t acme = value("SELECT id FROM entities WHERE kind = 'organization'");
    // Confirming protects an entity from being pruned when its last mention goes.
    store->people().setEntityConfirmed(acme, true);
    // Clears what this document contributed. Ana is then mentioned nowhere and is removed, Acme
    // stays because it is confirmed, and Springfield stays because the other document names it.
    store->people().savePeople(std::nullopt, a); // the reading ended without a result
    EXPECT_EQ(value("SELECT people_read FROM cards WHERE document_id = ?1", {a}), 0);
    EXPECT_EQ(rows("SELECT name FROM entities ORDER BY id"), (SQLRows{{"Acme, Inc."}, {"Springfield"}}));
    const auto graph = store->people().entityGraph();
    ASSERT_EQ(graph.size(), 2u);
    EXPECT_TRUE(graph[0].documents.empty()); // confirmed, mentioned nowhere
    EXPECT_EQ(graph[1].documents, (std::vector<std::int64_t>{b}));

    // Hiding outlasts a new reading: saving the same people again gives the hidden entity neither
    // mentions nor relations.
    store->people().hideEntity(acme);
    store->people().savePeople(people, a);
    EXPECT_EQ(value("SELECT count(*) FROM entity_mentions WHERE entity_id = ?1", {acme}), 0);
    EXPECT_TRUE(store->people().entityRelations().empty());
    // A blank name is ignored, so an entity can't lose its name this way.
    store->people().renameEntity(acme, " \n ");
    EXPECT_EQ(text("SELECT name FROM entities WHERE id = ?1", {acme}), "Acme, Inc.");
}

// A small model files one document's reader as a person and another's as a company: one name is
// one entity, the person, with the company's mentions and relations, unless the user confirmed
// the company.
TEST_F(PeopleTest, ANameIsNeverBothAPersonAndAnOrganisation) {
    const std::int64_t bill = addSaved("bill.pdf", cardOf("utility_bill", 1));
    const std::int64_t phone = addSaved("phone.pdf", cardOf("utility_bill", 1));
    const std::int64_t receipt = addSaved("receipt.pdf", cardOf("receipt", 1));
    const auto kinds = [&] { return rows("SELECT kind, name FROM entities ORDER BY kind, name"); };
    // The name is first filed as an organisation and gets a relation, so that there is something
    // to carry over when it turns out to be a person.
    store->people().savePeople(DocumentPeople{{Name{EntityKind::organization, "Dana Whitlow", std::nullopt},
                                               Name{EntityKind::organization, "Larkspur Electric", std::nullopt}},
                                              {{0, "customer_of", 1}}},
                               bill);
    store->people().savePeople(DocumentPeople{{Name{EntityKind::person, "Dana Whitlow", "account holder"}}, {}}, phone);
    EXPECT_EQ(kinds(), (SQLRows{{"organization", "Larkspur Electric"}, {"person", "Dana Whitlow"}}));
    // Looked up after the second save, so the checks hold whichever of the rows was kept. The two
    // mentions come from the bill and the phone document, and the relation is the bill's.
    const std::int64_t dana = value("SELECT id FROM entities WHERE kind = 'person'");
    EXPECT_EQ(value("SELECT count(*) FROM entity_mentions WHERE entity_id = ?1", {dana}), 2);
    EXPECT_EQ(value("SELECT count(*) FROM entity_relations WHERE subject_id = ?1", {dana}), 1);
    // A later company reading of the name lands on the person.
    store->people().savePeople(DocumentPeople{{Name{EntityKind::organization, "DANA WHITLOW", std::nullopt}}, {}},
                               receipt);
    EXPECT_EQ(kinds(), (SQLRows{{"organization", "Larkspur Electric"}, {"person", "Dana Whitlow"}}));
    EXPECT_EQ(value("SELECT count(*) FROM entity_mentions WHERE entity_id = ?1", {dana}), 3);
    // A company the user confirmed stays one, and the person's reading lands on it.
    store->people().savePeople(DocumentPeople{{Name{EntityKind::organization, "Elena Ruiz", std::nullopt}}, {}}, bill);
    // Confirmation has to come before the person's reading, since it is what turns the outcome
    // round.
    store->people().setEntityConfirmed(value("SELECT id FROM entities WHERE name = 'Elena Ruiz'"), true);
    store->people().savePeople(DocumentPeople{{Name{EntityKind::person, "Elena Ruiz", std::nullopt}}, {}}, phone);
    EXPECT_EQ(rows("SELECT kind FROM entities WHERE name = 'Elena Ruiz'"), (SQLRows{{"organization"}}));
    // A document that names the company as well as the person keeps both.
    store->people().savePeople(DocumentPeople{{Name{EntityKind::organization, "Lee Park Ltd", std::nullopt},
                                               Name{EntityKind::person, "Lee Park", "director"}},
                                              {{1, "works_for", 0}}},
                               receipt);
    // Without its legal form the company has the same key as the person, so nothing but the shared
    // document keeps the two apart.
    EXPECT_EQ(rows("SELECT kind FROM entities WHERE name LIKE 'Lee Park%' ORDER BY kind"),
              (SQLRows{{"organization"}, {"person"}}));
    // Had the two been made one entity, this would have become a relation to itself and been
    // skipped.
    EXPECT_EQ(value("SELECT count(*) FROM entity_relations WHERE document_id = ?1", {receipt}), 1);
}

// The column people_read carries the attempts. The first interrupted reading leaves -2, which
// still waits; the second start gives -3, and an interruption there gives -4, which no longer
// waits. Without this limit, a document that brings the app down would do so at every start.
TEST_F(PeopleTest, TheReadingStateGivesEachDocumentTwoAttemptsThatAnEndCanCutOff) {
    const std::int64_t a = addSaved("a.pdf", cardOf("receipt", 1));
    EXPECT_EQ(store->people().documentsWaitingForPeople(8), (std::vector<std::int64_t>{a}));
    store->people().setPeopleReading(a, true);
    // A document being read still counts as outstanding but is no longer handed out, so it can't
    // be read twice at once.
    EXPECT_EQ(store->people().peopleWaitingCount(), 1);
    EXPECT_TRUE(store->people().documentsWaitingForPeople(8).empty());
    // Opening the library anew without releasing the reading first is what counts as an
    // interruption.
    store = openStore({}, std::nullopt, documentStoreHooks()); // the app ended while reading
    EXPECT_EQ(value("SELECT people_read FROM cards"), -2);
    EXPECT_EQ(store->people().documentsWaitingForPeople(8), (std::vector<std::int64_t>{a}));
    store->people().setPeopleReading(a, true);
    EXPECT_EQ(value("SELECT people_read FROM cards"), -3);
    // Takes -3 back to -2, so the second attempt is still available and is used by the next start.
    store->documents().releaseReading(); // an orderly quit does not count
    EXPECT_EQ(value("SELECT people_read FROM cards"), -2);
    store->people().setPeopleReading(a, true);
    store = openStore({}, std::nullopt, documentStoreHooks());
    EXPECT_EQ(value("SELECT people_read FROM cards"), -4);
    EXPECT_TRUE(store->people().documentsWaitingForPeople(8).empty());
    EXPECT_EQ(store->people().peopleWaitingCount(), 0);
    // Ending a reading must not revive a document that has used up its attempts.
    store->people().setPeopleReading(a, false);
    EXPECT_EQ(value("SELECT people_read FROM cards"), -4);
    // An ended reading without a result replaces the -4, and requeueing the empty reads then makes
    // the document wait again.
    store->people().savePeople(std::nullopt, a);
    store->people().requeueEmptyPeopleReads();
    EXPECT_EQ(store->people().documentsWaitingForPeople(8), (std::vector<std::int64_t>{a}));
}

} // namespace
} // namespace qor::test
