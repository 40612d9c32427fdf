/*
 * Covers notebooks with their sources and generated items, then the chats tied to them, the
 * memories and the chat summaries. Documents are added first and linked to a notebook as sources;
 * an item remembers the state its sources had when it was made, which later edits are compared
 * against. Raw SQL sets change times and plants rows that the store's methods would not produce.
 * Many checks rely on listing order, since the first notebook in the list is the one touched last.
 */
#include "testing/DocumentStoreTestSupport.h"
#include "store/records/NotebookStore.h"
#include "store/records/ChatStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/DuplicateStore.h"

namespace qor::test {
namespace {

class NotebookTest : public DocumentStoreTest {
protected:
    // Gives the new ids in order of creation. Tests that call it more than once pass a different
    // prefix, which keeps the file names distinct.
    std::vector<std::int64_t> documents(int count, const std::string& prefix = "doc") {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < count; ++i) ids.push_back(addDocument(prefix + std::to_string(i) + ".pdf"));
        return ids;
    }
    // One flag per item, in the order the notebook lists them.
    std::vector<bool> changed(std::int64_t notebook) {
        std::vector<bool> flags;
        for (const NotebookItem& item : store->notebooks().notebookItems(notebook))
            flags.push_back(item.sourcesChanged);
        return flags;
    }
};

TEST_F(NotebookTest, RoomForAHundredSourcesInTheGivenOrder) {
    const auto notebook = store->notebooks().createNotebook("Taxes 2024");
    const auto first = documents(98);
    // The return value counts the documents left out for lack of room, not those added.
    EXPECT_EQ(store->notebooks().addNotebookSources(first, notebook), 0);
    auto more = documents(5, "more");
    more.insert(more.begin() + 1, first[0]); // already in: passed over, not counted
    more.push_back(more[0]);                 // given twice: added once
    // With 98 sources there is room for two. The first new document enters, the known one is
    // passed over, the second new one enters, and the remaining three are refused. The repeat at
    // the end is not a fourth refusal, because its document is already in.
    EXPECT_EQ(store->notebooks().addNotebookSources(more, notebook), 3);
    EXPECT_EQ(store->notebooks().notebooks()[0].sourceCount, 100);
    // The index is 2 because the known document was inserted at 1: more[0] and more[2] are the two
    // that fit, and more[3] is the first refused.
    EXPECT_EQ(value("SELECT count(*) FROM notebook_sources WHERE document_id IN (?1, ?2)", {more[0], more[2]}), 2);
    EXPECT_EQ(value("SELECT count(*) FROM notebook_sources WHERE document_id = ?1", {more[3]}), 0);

    // A full notebook adds nothing and still moves to the top.
    const auto other = store->notebooks().createNotebook("Other");
    // An old time puts this notebook below the other one, so that its return to the top can be
    // observed.
    execute("UPDATE notebooks SET updated_at = 1 WHERE id = ?1", {notebook});
    EXPECT_EQ(store->notebooks().notebooks()[0].id, other);
    EXPECT_EQ(store->notebooks().addNotebookSources(documents(2, "late"), notebook), 2);
    EXPECT_EQ(store->notebooks().notebooks()[0].id, notebook);
}

TEST_F(NotebookTest, ItemsKnowWhenTheirSourcesChanged) {
    const auto notebook = store->notebooks().createNotebook("N");
    const auto docs = documents(2);
    store->notebooks().addNotebookSources({docs[0], docs[1]}, notebook);
    // Adding an item records a fingerprint of the notebook's sources at that moment.
    const auto item = store->notebooks().addNotebookItem(NotebookItem::Kind::report, "Report", "Body", {}, notebook);
    // This row leaves made_from out, as an item does whose sources at the time are not known.
    execute(
        "INSERT INTO notebook_items (notebook_id, kind, title, content, updated_at) VALUES (?1, 'note', 'old', '', 0)",
        {notebook});
    EXPECT_EQ(changed(notebook), (std::vector<bool>{false, false}));
    // Switching a source off is not a change to it: no item is marked and the source still counts
    // towards the total.
    store->notebooks().setNotebookSource(docs[0], false, notebook);
    EXPECT_EQ(changed(notebook), (std::vector<bool>{false, false}));
    EXPECT_EQ(store->notebooks().notebooks()[0].sourceCount, 2);
    EXPECT_FALSE(store->notebooks().notebookSources(notebook)[0].enabled);
    // Half a second on one document's change time is enough to alter the fingerprint and mark the
    // item made before it.
    execute("UPDATE documents SET updated_at = updated_at + 0.5 WHERE id = ?1", {docs[1]});
    EXPECT_EQ(changed(notebook), (std::vector<bool>{true, false})); // a NULL made_from never shows as changed
    EXPECT_EQ(store->notebooks().notebookItems(notebook)[0].id, item);

    // Made after the edit, this item starts out matching the current sources, so only the removal
    // that follows can mark it. The removed source was switched off, which shows that such sources
    // are part of the fingerprint too.
    const auto fresh = store->notebooks().addNotebookItem(NotebookItem::Kind::note, "Again", "", {}, notebook);
    store->notebooks().removeNotebookSource(docs[0], notebook);
    EXPECT_EQ(store->notebooks().notebooks()[0].sourceCount, 1);
    // Looks the item up by id, so the check doesn't depend on where it stands among items changed
    // at nearly the same time.
    for (const NotebookItem& listed : store->notebooks().notebookItems(notebook))
        if (listed.id == fresh) {
            EXPECT_TRUE(listed.sourcesChanged);
        }
}

TEST_F(NotebookTest, FingerprintHashesIdsAndShortestChangeTimes) {
    const auto notebook = store->notebooks().createNotebook("N");
    const auto docs = documents(2);
    // Added in reverse, while the expected text lists docs[0] first, so the order of adding must
    // not influence the hash.
    store->notebooks().addNotebookSources({docs[1], docs[0]}, notebook);
    execute("UPDATE documents SET updated_at = 3.0 WHERE id = ?1", {docs[0]});
    execute("UPDATE documents SET updated_at = 2.5 WHERE id = ?1", {docs[1]});
    // Each source gives its id, a colon and its time, joined by commas. With ids 1 and 2 the
    // hashed text is "1:3.0,2:2.5". A whole number keeps its ".0"; another way of printing the
    // time would make existing items look changed.
    const std::string expected = sha256Hex(std::to_string(docs[0]) + ":3.0," + std::to_string(docs[1]) + ":2.5");
    EXPECT_EQ(store->database().withConnection(
                  [&](const SQLConnection& c) { return NotebookStore::sourcesFingerprint(c, notebook); }),
              expected);
    const auto empty = store->notebooks().createNotebook("Empty");
    EXPECT_EQ(store->database().withConnection(
                  [&](const SQLConnection& c) { return NotebookStore::sourcesFingerprint(c, empty); }),
              sha256Hex(""));
}

TEST_F(NotebookTest, ReadingListsTravelWithTheirItems) {
    const auto notebook = store->notebooks().createNotebook("N");
    const std::vector<SourceRead> reading{{"Relevé d’identité.pdf", 3, 7}, {"Lease", 0, 0}};
    // The content ends in a comment of its own, which has to survive and must not be mistaken for
    // the reading list stored with the item.
    store->notebooks().addNotebookItem(NotebookItem::Kind::mindMap, "Map", "# Plan\n\n<!-- a comment -->", reading,
                                       notebook);
    // The first row carries the marker of a reading list, but with a number as the name, so it
    // can't be read as one. The second has an unknown kind and is left out of the listing, which
    // is why two items are expected from three rows.
    execute("INSERT INTO notebook_items (notebook_id, kind, title, content, updated_at)\n"
            "VALUES (?1, 'table', 'Broken', ?2, 0), (?1, 'chart', 'Unknown', '', 0)",
            {notebook, "Text\n\n<!-- quorrel-reading [{\"name\":1}] -->"});
    const auto items = store->notebooks().notebookItems(notebook);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, NotebookItem::Kind::mindMap);
    EXPECT_EQ(items[0].content, "# Plan\n\n<!-- a comment -->");
    EXPECT_EQ(items[0].reading, reading);
    EXPECT_EQ(text("SELECT kind FROM notebook_items WHERE title = 'Map'"), "mind_map");
    EXPECT_EQ(items[1].content, "Text\n\n<!-- quorrel-reading [{\"name\":1}] -->"); // unreadable: kept whole
    EXPECT_TRUE(items[1].reading.empty());
}

TEST_F(NotebookTest, SourcesShowCardTitlesOrNamesWithoutRegardToCase) {
    const auto notebook = store->notebooks().createNotebook("N");
    DocumentCard titled = cardOf("invoice");
    titled.title = "zinc roof";
    titled.summary = "Roof repair";
    DocumentCard untitled = cardOf("invoice");
    untitled.summary = "Empty title";
    const auto a = addSaved("Alpha.pdf", titled);
    const auto b = addSaved("beta.pdf", untitled);
    const auto c = addDocument("Ärger.pdf");
    store->notebooks().addNotebookSources({a, b, c}, notebook);
    const auto sources = store->notebooks().notebookSources(notebook);
    ASSERT_EQ(sources.size(), 3u);
    // Sorting goes by the label shown, not by the file name: Alpha.pdf appears as "zinc roof" and
    // so follows beta.pdf, whose card has no title. The document without a card gets its file name
    // and an empty summary.
    EXPECT_EQ(sources[0], (NotebookSource{b, "beta.pdf", "Empty title", true}));
    EXPECT_EQ(sources[1], (NotebookSource{a, "zinc roof", "Roof repair", true}));
    EXPECT_EQ(sources[2], (NotebookSource{c, "Ärger.pdf", "", true}));
    // A document without a card is missing from the map rather than present with an empty summary.
    EXPECT_EQ(store->notebooks().cardSummaries({a, c}), (std::map<std::int64_t, std::string>{{a, "Roof repair"}}));
    EXPECT_TRUE(store->notebooks().cardSummaries({}).empty());
}

TEST_F(NotebookTest, HoldingMeansHoldingEveryDocument) {
    const auto docs = documents(3);
    const auto both = store->notebooks().createNotebook("Both");
    const auto one = store->notebooks().createNotebook("One");
    store->notebooks().addNotebookSources({docs[0], docs[1]}, both);
    store->notebooks().addNotebookSources({docs[0]}, one);
    // The notebook with only one of the two documents doesn't qualify; every document asked for
    // must be among the sources.
    EXPECT_EQ(store->notebooks().notebooksHolding({docs[0], docs[1]}), (std::set<std::int64_t>{both}));
    EXPECT_EQ(store->notebooks().notebooksHolding({docs[0]}), (std::set<std::int64_t>{both, one}));
    store->close();
    EXPECT_TRUE(store->notebooks().notebooksHolding({}).empty()); // answered without the database
}

TEST_F(NotebookTest, DeletionsCascadeAndNothingDangles) {
    const auto notebook = store->notebooks().createNotebook("N");
    const auto docs = documents(2);
    store->notebooks().addNotebookSources(docs, notebook);
    const auto item = store->notebooks().addNotebookItem(NotebookItem::Kind::note, "Note", "x", {}, notebook);
    // Chat 1 belongs to the notebook and to the item, chat 2 only to the notebook, and chat 3 to
    // neither, so each deletion below can be told apart by its effect.
    execute("INSERT INTO chats (id, title, updated_at, notebook_id, item_id) VALUES (1, 'a', 0, ?1, ?2),\n"
            "(2, 'b', 0, ?1, NULL), (3, 'c', 0, NULL, NULL)",
            {notebook, item});
    store->duplicates().deleteDocument(docs[0]);
    EXPECT_EQ(store->notebooks().notebooks()[0].sourceCount, 1);
    // Deleting an item only clears the reference in chat 1; the chat itself stays.
    store->notebooks().deleteNotebookItem(item);
    EXPECT_EQ(rows("SELECT id, item_id FROM chats ORDER BY id"),
              (SQLRows{{1, SQLValue()}, {2, SQLValue()}, {3, SQLValue()}}));
    // Read just before renaming, since the earlier steps may have touched the time. Exact equality
    // is meant: a rename must not move the notebook in the list.
    const double before = store->notebooks().notebooks()[0].updatedAt;
    store->notebooks().renameNotebook(notebook, "Renamed");
    EXPECT_EQ(store->notebooks().notebooks()[0].updatedAt, before);
    // Unlike an item, a notebook takes its chats along, so only chat 3 is left.
    store->notebooks().deleteNotebook(notebook);
    EXPECT_EQ(value("SELECT count(*) FROM notebook_sources"), 0);
    EXPECT_EQ(value("SELECT count(*) FROM notebook_items"), 0);
    EXPECT_EQ(rows("SELECT id FROM chats"), (SQLRows{{3}}));
}

TEST_F(NotebookTest, MemoriesKeepTheirPlaceAndSummariesTellEmptyFromNone) {
    for (const char* note : {"a", "b", "c"}) store->chats().addMemory(note);
    // Removes "b" from the middle. The next memory goes to the end instead of filling the gap, and
    // rewriting the first one doesn't move it.
    store->chats().deleteMemory(store->chats().memories()[1].id);
    store->chats().addMemory("d — ünïcode");
    store->chats().updateMemory(store->chats().memories()[0].id, "a2");
    std::vector<std::string> texts;
    for (const Memory& memory : store->chats().memories()) texts.push_back(memory.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a2", "c", "d — ünïcode"}));

    execute("INSERT INTO chats (id, title, updated_at) VALUES (1, 'chat', 0)");
    EXPECT_EQ(store->chats().chatSummary(1), std::nullopt);
    // An empty summary is a stored value and must read back as such, distinct from a chat that
    // never had one.
    store->chats().setChatSummary("", 1);
    EXPECT_EQ(store->chats().chatSummary(1), "");
    EXPECT_EQ(store->chats().chatSummary(99), std::nullopt);
    // Setting a summary for a chat that doesn't exist passes without a failure.
    store->chats().setChatSummary("x", 99);
    store->close();
    EXPECT_EQ(failureText([&] { store->chats().memories(); }), "The library is locked.");
}

} // namespace
} // namespace qor::test
