// Library rows with their card fields and mail part, the word search of the documents list, and its
// sort orders.
#include "testing/DocumentStoreTestSupport.h"
#include "store/cards/CardStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/DuplicateStore.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/LibraryRowStore.h"
#include "store/documents/RowSearch.h"
#include "database/ChunkPhrases.h"
#include "base/SearchTerms.h"

#include <functional>
#include <map>
#include <set>

namespace qor::test {
namespace {

using LibraryRowTest = DocumentStoreTest;

TEST_F(LibraryRowTest, RowsCarryTheirCardAndFallBackWhenThereIsNone) {
    const std::int64_t queued = addDocument("scan.pdf");
    execute("UPDATE documents SET kind = 'letter', status = 'weird' WHERE id = ?1", {queued});
    DocumentCard card = cardOf("invoice", 4200, "2026-03-01", "");
    card.currency = "usd";
    const std::int64_t saved = addSaved("bill.pdf", card);
    const auto rows = store->rows().libraryRows();
    ASSERT_EQ(rows.size(), 2u);
    const LibraryRow& bill = rows[0];
    EXPECT_EQ(bill.id, saved);
    EXPECT_EQ(bill.title, std::nullopt);
    EXPECT_EQ(bill.issuer, std::nullopt);
    EXPECT_EQ(bill.displayName(), "bill.pdf");
    EXPECT_EQ(bill.totalCents, 4200);
    EXPECT_TRUE(bill.savedAt.has_value());
    EXPECT_FALSE(bill.isHomeCurrency()); // another letter case is another code
    const LibraryRow& scan = rows[1];
    EXPECT_EQ(scan.status, ImportStatus::queued);
    EXPECT_EQ(scan.type, "letter");
    EXPECT_EQ(scan.date, std::nullopt);
    EXPECT_EQ(scan.savedAt, std::nullopt);
    EXPECT_FALSE(scan.showsCard());
    EXPECT_EQ(store->rows().status(saved), ImportStatus::saved);
    EXPECT_EQ(store->rows().status(queued), std::nullopt);
    EXPECT_EQ(store->rows().status(404), std::nullopt);
}

// A commit's few documents are looked up one by one, a longer list through one query: either way
// each named row reads as it does in the whole list, and a document that is gone has none.
TEST_F(LibraryRowTest, RowsReadByTheirIDsAreTheWholeListsRows) {
    std::vector<std::int64_t> ids;
    for (int n = 0; n < 12; ++n)
        ids.push_back(n % 3 == 0 ? addDocument("queued " + std::to_string(n) + ".pdf")
                                 : addSaved("bill " + std::to_string(n) + ".pdf",
                                            cardOf("invoice", 100 + n, "2026-03-0" + std::to_string(1 + n % 9), "")));
    std::map<std::int64_t, LibraryRow> whole;
    for (const LibraryRow& row : store->rows().libraryRows()) whole.emplace(row.id, row);
    for (const std::size_t count : {std::size_t(1), std::size_t(3), ids.size()}) {
        SCOPED_TRACE(count);
        std::set<std::int64_t> asked(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
        asked.insert(9999); // no such document
        const std::vector<LibraryRow> rows = store->rows().libraryRows(asked);
        ASSERT_EQ(rows.size(), count);
        for (const LibraryRow& row : rows) {
            ASSERT_TRUE(whole.count(row.id)) << row.id;
            EXPECT_EQ(row, whole.at(row.id));
        }
    }
}

TEST_F(LibraryRowTest, SearchKeepsDocumentsMatchingEveryWordElseAny) {
    const std::int64_t both =
        addSaved("a.pdf", cardOf("receipt", 1, "2026-01-01", "Shop"), {"p"}, "Electricity and water usage for March.");
    const std::int64_t one = addSaved("b.pdf", cardOf("receipt", 1, "2026-02-01", "Shop"), {"p"}, "Water only.");
    const std::int64_t named =
        addSaved("Electricity Co.pdf", cardOf("receipt", 1, "2026-03-01", "Other"), {"p"}, "Gas.");
    auto ids = [&](const std::string& query) {
        std::vector<std::int64_t> found;
        for (const LibraryRow& row : store->rows().libraryRows(query)) found.push_back(row.id);
        return found;
    };
    EXPECT_EQ(ids("  electricity water \n"), (std::vector<std::int64_t>{both}));
    EXPECT_EQ(ids("electricity gas"), (std::vector<std::int64_t>{named})); // a field match counts as a hit
    EXPECT_EQ(ids("water solar"), (std::vector<std::int64_t>{one, both})); // the shorter text scores better
    EXPECT_EQ(ids("electri"), (std::vector<std::int64_t>{named}));         // stems shorter than the prefix do not match
    EXPECT_EQ(ids("usag"), (std::vector<std::int64_t>{both}));             // the last word is a prefix
    EXPECT_EQ(ids("the a"), (std::vector<std::int64_t>{}));
    EXPECT_EQ(ids("Co.pdf"), (std::vector<std::int64_t>{named}));
    EXPECT_EQ(ids(""), (std::vector<std::int64_t>{named, one, both}));
}

// A search brought up to the index after commits tests again only the documents they changed, and
// keeps what a search read afresh keeps, in the same order (the others' scores keep the weights of
// the index as it was read, which move the scores and not, here, the order). Searches of whole
// words, a prefix, a stem and a word written with an accent are brought up side by side; lines of
// another document fill the index, so that a commit's rows move its totals too little for a read
// of the whole index, until they go.
TEST_F(LibraryRowTest, ASearchBroughtUpToTheIndexIsTheSearchReadAgain) {
    const std::int64_t water = addSaved("a.pdf", cardOf("bill", 1, "2026-01-01", "Utility"), {"p"}, "Water usage.");
    const std::int64_t other =
        addSaved("b.pdf", cardOf("bill", 1, "2026-02-01", "Utility"), {"p"}, "Electricity usage for March.");
    execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)\n"
            "SELECT ?1, i, 'text', 0, '', '', 'Filler line ' || i, x'' FROM n",
            {other});
    const std::vector<std::string> queries{"water usage", "usag", "electric", "wäter", "march water"};
    std::vector<RowSearch> earlier;
    for (const std::string& query : queries) earlier.push_back(store->rows().rowSearch(query));
    const auto kept = [&](const RowSearch& search) {
        const std::vector<LibraryRow> rows = store->rows().libraryRows();
        std::vector<const LibraryRow*> listed;
        for (const LibraryRow& row : rows) listed.push_back(&row);
        std::vector<std::int64_t> ids;
        for (std::size_t at : search.keep(listed).positions) ids.push_back(rows[at].id);
        return ids;
    };
    const struct {
        const char* what;
        std::function<void()> commit;
    } commits[] = {
        {"a new document that matches", [&] { addSaved("c.pdf", cardOf("bill", 1, "2026-03-01"), {"p"}, "Water."); }},
        {"a document read again without the words", [&] { index(water, cardOf("bill", 1), "Gas only."); }},
        {"two documents in turn",
         [&] {
             addSaved("d.pdf", cardOf("bill", 1, "2026-04-01"), {"p"}, "Water usage, water and more water.");
             addSaved("e.pdf", cardOf("bill", 1, "2026-05-01"), {"p"}, "Nothing here.");
         }},
        {"a document whose heading holds the words",
         [&] {
             addSaved("f.pdf", cardOf("bill", 1, "2026-06-01"), {"p"},
                      "# Water and electricity usage\n\nThe electrical meters of March.");
         }},
        {"a deletion", [&] { store->duplicates().deleteDocument(water); }},
        {"chunks changed by a statement that names no document", [&] { execute("DELETE FROM chunks WHERE ord > 0"); }},
    };
    int retested = 0;
    for (const auto& c : commits) {
        c.commit();
        for (std::size_t q = 0; q < queries.size(); ++q) {
            const RowSearch brought = store->rows().rowSearch(earlier[q]);
            retested += brought.scoredAt() == earlier[q].scoredAt() ? 1 : 0;
            const RowSearch fresh = store->rows().rowSearch(queries[q]);
            EXPECT_EQ(brought.fullTextCommits(), store->rows().fullTextCommits()) << c.what << ", " << queries[q];
            EXPECT_EQ(kept(brought), kept(fresh)) << c.what << ", " << queries[q];
            EXPECT_TRUE(brought.hitsChangedSince(fresh).empty()) << c.what << ", " << queries[q];
            earlier[q] = brought;
        }
    }
    EXPECT_GE(retested, 3 * static_cast<int>(queries.size())) << "the commits read the whole index again";
}

// Chunks tested in memory match the rows the index matches, and score what bm25 gives them over
// the same totals, to the bit: the index's tokenizer with its stems, case and accents, phrases of
// several tokens, the last word as a prefix, and a heading's weight.
TEST_F(LibraryRowTest, ChunksTestedInMemoryMatchAndScoreAsTheIndexDoes) {
    addSaved("a.pdf", cardOf("bill", 1, "2026-01-01", "Utility"), {"p"},
             "# Electricity Bill\n\nElectricity usage of 3.5 kWh, read at the meter. Café opening hours.");
    addSaved("b.pdf", cardOf("bill", 1, "2026-02-01", "Utility"), {"p"},
             "Water usage for March. The meters were read; readings follow.\n\n## Readings\n\nMeter 3 5 kWh.");
    addSaved("c.pdf", cardOf("letter", 1, "2026-03-01"), {"p"}, "An electrician called about the CAFE's wiring.");
    for (const std::string query :
         {"electricity", "electric", "meter readings", "3.5 kwh", "cafe", "CAFÉ wir", "usage m", "read", "nothing"}) {
        store->database().withConnection([&](const SQLConnection& c) {
            const std::vector<std::string> words = searchTerms(query);
            const std::vector<std::string> phrases = RowSearch::phrases(words);
            std::string joined;
            for (const std::string& phrase : phrases) joined += (joined.empty() ? "" : " OR ") + phrase;
            ChunkIndexTotals totals = chunkIndexTotals(c);
            for (const std::string& phrase : phrases)
                totals.phraseRows.push_back(
                    *c.query("SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH ?1", {phrase})[0][0].intValue());
            std::map<std::int64_t, double> indexed;
            for (const SQLRow& row : c.query("SELECT rowid, bm25(chunks_fts, 2.0, 1.0) FROM chunks_fts "
                                             "WHERE chunks_fts MATCH ?1",
                                             {joined}))
                indexed.emplace(*row[0].intValue(), *row[1].doubleValue());
            const SQLRows counted = c.query("SELECT count(*) FROM chunks");
            EXPECT_EQ(totals.rows, counted[0][0].intValue());
            const ChunkPhrases tested(c, words);
            std::map<std::int64_t, double> inMemory;
            c.each("SELECT id, context, text FROM chunks", {}, [&](const SQLStep& row) {
                const ChunkPhrases::Match match = tested.match(row.text(1), row.text(2));
                if (match.any()) inMemory.emplace(*row.integer(0), ChunkPhrases::bm25(match, totals));
            });
            EXPECT_EQ(inMemory, indexed) << query;
        });
    }
}

// A search's hits of each word and each document's best score are those the index's own match
// gives its chunks' documents, whether the words are in a few chunks of many or in most of them, in
// one phrase or several; a chunk of one document and of another score apart.
TEST_F(LibraryRowTest, ASearchsHitsAndScoresAreTheIndexsOwnForFewChunksAndForMost) {
    const std::int64_t water =
        addSaved("a.pdf", cardOf("bill", 1, "2026-01-01", "Utility"), {"p"}, "Water usage for the boiler.");
    const std::int64_t filled = addSaved("b.pdf", cardOf("bill", 1, "2026-02-01", "Utility"), {"p"}, "Gas usage.");
    const std::int64_t other = addSaved("c.pdf", cardOf("letter", 1, "2026-03-01"), {"p"}, "A boiler letter.");
    // The other document's lines first: the chunks' ids don't follow their documents'.
    for (const std::int64_t document : {other, filled})
        execute("INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector)\n"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)\n"
                "SELECT ?1, i, 'text', 0, '', '', 'Filler line ' || i || CASE WHEN i % 50 = 0 THEN ' water' ELSE '' "
                "END, x'' FROM n",
                {document});
    for (const std::string query :
         {"water", "filler", "boiler", "usage", "water filler", "line boil", "usage water", "none"}) {
        const RowSearch search = store->rows().rowSearch(query);
        // The same read through a join of every match to its chunk's row.
        std::vector<std::set<std::int64_t>> hits;
        std::map<std::int64_t, double> scores;
        std::vector<std::int64_t> phraseRows;
        store->database().withConnection([&](const SQLConnection& c) {
            std::string all;
            for (const std::string& phrase : RowSearch::phrases(searchTerms(query))) {
                all += (all.empty() ? "" : " OR ") + phrase;
                hits.emplace_back();
                for (const SQLRow& row : c.query("SELECT c.document_id FROM chunks_fts JOIN chunks c ON c.id = "
                                                 "chunks_fts.rowid WHERE chunks_fts MATCH ?1",
                                                 {phrase}))
                    hits.back().insert(*row[0].intValue());
                phraseRows.push_back(
                    *c.query("SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH ?1", {phrase})[0][0].intValue());
            }
            for (const SQLRow& row : c.query("SELECT c.document_id, bm25(chunks_fts, 2.0, 1.0) FROM chunks_fts JOIN "
                                             "chunks c ON c.id = chunks_fts.rowid WHERE chunks_fts MATCH ?1",
                                             {all})) {
                const auto [at, added] = scores.emplace(*row[0].intValue(), *row[1].doubleValue());
                if (!added) at->second = std::min(at->second, *row[1].doubleValue());
            }
        });
        const RowSearch joined(query, hits, scores);
        EXPECT_TRUE(search.hitsChangedSince(joined).empty()) << query;
        EXPECT_EQ(search.totals().phraseRows, phraseRows) << query;
        for (const std::int64_t document : {water, filled, other})
            EXPECT_EQ(search.score(document), joined.score(document)) << query << ", document " << document;
    }
}

// A row's name, title or issuer holds a word as their lower case would, in any script, whether the
// field is written in ASCII or not: a word of other letters is in no field of ASCII alone.
TEST(RowSearchFieldsTest, AFieldHoldsAWordAsItsLowerCaseWould) {
    const struct {
        const char* name;
        const char* title;
        const char* query;
        bool holds;
    } cases[] = {
        {"WATER Bill.pdf", "", "water", true},
        {"water bill.pdf", "", "BILL", true},
        {"Water.pdf", "", "wäter", false},
        {"Wäter.pdf", "", "WÄTER", true},
        {"ÉLECTRICITÉ Müller.pdf", "", "électricité müller", true},
        {"Electricite.pdf", "", "électricité", false},
        {"Straße.pdf", "", "strasse", false},
        {"5 K.pdf", "", "\u212a", true}, // the Kelvin sign's lower case is a k
        {"5 \u212a.pdf", "", "k", true},
        {"scan.pdf", "Council Tax", "tax", true},
        {"scan.pdf", "Зимний счёт", "СЧЁТ", true},
        {"scan.pdf", "Council", "council tax", false},
        {"a.pdf", "", "a.pdf", true},
    };
    for (const auto& c : cases) {
        LibraryRow row;
        row.id = 1;
        row.name = c.name;
        if (*c.title) row.title = c.title;
        const RowSearch search(c.query, std::vector<std::set<std::int64_t>>(searchTerms(c.query).size()), {});
        EXPECT_EQ(search.test(row).strict, c.holds) << c.name << " / " << c.title << ": " << c.query;
    }
}

TEST_F(LibraryRowTest, SortOrdersAndTheirStoredNames) {
    auto row = [](std::int64_t id, ImportStatus status, std::optional<std::string> date,
                  std::optional<std::int64_t> total, double added, std::optional<std::string> issuer,
                  std::optional<std::string> type) {
        LibraryRow r;
        r.id = id;
        r.status = status;
        r.date = std::move(date);
        r.totalCents = total;
        r.addedAt = added;
        r.issuer = std::move(issuer);
        r.type = std::move(type);
        r.name = "n";
        return r;
    };
    const std::vector<LibraryRow> rows{
        row(1, ImportStatus::saved, "2026-01-01", 500, 1, "item 10", "receipt"),
        row(2, ImportStatus::queued, std::nullopt, std::nullopt, 2, "Item 9", std::nullopt),
        row(3, ImportStatus::failed, "2026-03-01", 900, 3, "apple", "invoice")};
    auto order = [&](LibrarySort sort, bool reversed) {
        std::vector<std::int64_t> ids;
        for (const LibraryRow& r : sorted(sort, rows, reversed)) ids.push_back(r.id);
        return ids;
    };
    EXPECT_EQ(order(LibrarySort::date, false), (std::vector<std::int64_t>{2, 3, 1}));
    EXPECT_EQ(order(LibrarySort::added, false), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(order(LibrarySort::name, false), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(order(LibrarySort::type, false), (std::vector<std::int64_t>{3, 1, 2}));
    EXPECT_EQ(order(LibrarySort::amount, true), (std::vector<std::int64_t>{2, 1, 3}));
    EXPECT_EQ(librarySort("Document Date"), LibrarySort::date);
    EXPECT_EQ(librarySort("date"), std::nullopt);
    EXPECT_EQ(emailFilter("attachments"), EmailFilter::attachments);
    EXPECT_EQ(title(EmailFilter::none), "Hide Emails");
    EXPECT_TRUE(matches(EmailFilter::none, rows[0]));
    EXPECT_FALSE(matches(EmailFilter::emails, rows[0]));
}

TEST_F(LibraryRowTest, TheDetailGathersEverythingOfOneDocument) {
    EXPECT_EQ(store->rows().documentDetail(404), std::nullopt);
    const std::int64_t queued = addDocument("queued.pdf");
    const auto fresh = store->rows().documentDetail(queued);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->card, std::nullopt);
    EXPECT_EQ(fresh->prose, std::nullopt);
    EXPECT_TRUE(fresh->statementMatches.empty() && fresh->pageNotes.empty() && fresh->corrections.empty());
    EXPECT_EQ(fresh->history.size(), 1u);
    EXPECT_EQ(fresh->history[0].first, "document_added");
    EXPECT_FALSE(fresh->unprintedFigures);

    const std::int64_t saved = addSaved("bill.pdf", cardOf("invoice", 4200, "2026-03-01", "Acme"), {"one", "two"});
    execute("UPDATE pages SET note = 'empty' WHERE page = 0");
    store->corrections().correctCard(CardField::total, std::int64_t{4300}, saved);
    store->figureRechecks().markFiguresLeftOut(saved);
    const auto detail = store->rows().documentDetail(saved);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->pageNotes, (std::vector<std::string>{"page 1 empty"}));
    EXPECT_EQ(detail->corrections.at(CardField::total), SQLValue(std::int64_t{4200}));
    EXPECT_EQ(detail->checks(), (std::vector<std::string>{
                                    "Some amounts the AI read aren't printed on the page, so they were left out."}));
    EXPECT_EQ(humanizedKey("id_document"), "ID document");
    EXPECT_EQ(humanizedKey("tax_form_w2"), "Tax form w2");
    EXPECT_EQ(humanizedKey("ärztliche_rechnung"), "Ärztliche rechnung");
    EXPECT_EQ(humanizedKey(""), "");
}

} // namespace
} // namespace qor::test
