/*
 * Tests the hash-chained custody log, from the functions that build its text up to the store that
 * writes it. Payload, hashed text and hash are first checked as plain values; the fixture then
 * appends events through an open store, reads custody_events back with SQL and recomputes the
 * chain with those same functions. A change to documents shares one transaction with its events,
 * so a failure must leave no row, no event and no reported head. The heads the store reports are
 * gathered in the fixture, which lets a test tell what was stored from what was announced.
 */
#include "testing/StorageTestSupport.h"

#include "base/AppVersion.h"
#include "store/custody/CustodyStore.h"
#include "store/documents/DocumentStore.h"

namespace qor::test {
namespace {

class CustodyTest : public LibraryFolder {
protected:
    void SetUp() override {
        LibraryFolder::SetUp();
        // The callback captures this and appends to heads, so heads holds the reported heads in
        // order, and its size is the number of reports.
        store = openStore([this](const CustodyHead& head) { heads.push_back(head); });
    }
    SQLRows rows(const std::string& sql) {
        return store->database().withConnection([&](const SQLConnection& c) { return c.query(sql); });
    }

    std::unique_ptr<ImportStore> store;
    std::vector<CustodyHead> heads;
};

TEST(CustodyPayloadTest, IsCompactSortedAndCarriesTheApp) {
    // The keys come out sorted whatever order they go in, and app is added among them. Quotes and
    // the newline are escaped, while the slash and the UTF-8 letters stay as they are; any other
    // spelling of the same JSON would give another hash.
    EXPECT_EQ(custodyPayload({{"zeta", "1"}, {"alpha", "a/b \"q\"\n"}, {"name", "Ünïcode"}}),
              "{\"alpha\":\"a/b \\\"q\\\"\\n\",\"app\":\"" + appVersion() + "\",\"name\":\"Ünïcode\",\"zeta\":\"1\"}");
    // An app entry passed by the caller wins over the version that is otherwise added.
    EXPECT_EQ(custodyPayload({{"app", "mine"}}), "{\"app\":\"mine\"}");
    // 0xFF can't occur in UTF-8, so it is replaced by U+FFFD, whose three bytes are EF BF BD, and
    // the payload stays valid text.
    EXPECT_EQ(custodyPayload({{"bad", std::string("\xff", 1)}}),
              "{\"app\":\"" + appVersion() + "\",\"bad\":\"\xEF\xBF\xBD\"}");
    // A missing document leaves its field empty but keeps both bars, so the later fields don't
    // shift. It thereby differs from document 0, which is written as a digit.
    EXPECT_EQ(custodyHashedText(4, "note", std::nullopt, "2025-03-01T09:30:00Z", "{}"),
              "v1|4|note||2025-03-01T09:30:00Z|{}");
    EXPECT_EQ(custodyTimeText(CustodyClock::from_time_t(1740821400)), "2025-03-01T09:30:00Z");
}

// The check on open hashes each row from its fields in place; it must come to the hash written.
TEST(CustodyRowHashTest, IsTheHashOfTheHashedText) {
    const std::vector<std::uint8_t> previous(32, 0xA5);
    const std::string longType(300, 't'), longDate(1000, '9'), payload = "{\"name\":\"Stadtwerke Köln\"}";
    // The cases cover no previous hash, no document, document 0, negative and extreme numbers,
    // empty strings, and fields of 300, 1000 and 5000 characters, which a fixed-size buffer for a
    // row would not hold.
    struct Case {
        std::optional<std::vector<std::uint8_t>> previous;
        std::int64_t sequence;
        std::string type;
        std::optional<std::int64_t> document;
        std::string createdAt, payload;
    } cases[] = {
        {std::nullopt, 1, "vault_created", std::nullopt, "2025-03-01T09:30:00Z", payload},
        {previous, 2, "note", 12, "2025-03-01T09:30:00Z", ""},
        {previous, INT64_MAX, "", -7, "", "{}"},
        {previous, INT64_MIN, longType, INT64_MIN, longDate, std::string(5000, 'p')},
        {std::nullopt, 0, "note", 0, longDate, payload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        const auto expected =
            custodyHash(c.previous, custodyHashedText(c.sequence, c.type, c.document, c.createdAt, c.payload));
        // The two functions take a missing previous hash differently: custodyHash gets an empty
        // optional, custodyRowHash an empty vector. Both must mean the start of the chain.
        const std::vector<std::uint8_t> before = c.previous.value_or(std::vector<std::uint8_t>{});
        const auto hash = custodyRowHash(before, c.sequence, c.type, c.document, c.createdAt, c.payload);
        EXPECT_EQ(std::vector<std::uint8_t>(hash.begin(), hash.end()), expected);
    }
}

TEST_F(CustodyTest, EventsChainAndTheHeadReachesTheCallbackAfterCommit) {
    const auto at = CustodyClock::from_time_t(1740821400);
    // Both events carry a fixed time, so the text that was hashed can be written out below. An
    // event without one, as further down, couldn't be predicted this way.
    store->appendCustody({{"vault_created", std::nullopt, {}, at}, {"note", 12, {{"k", "v"}}, at}});
    const SQLRows log = rows("SELECT sequence, type, document_id, created_at, payload, hash FROM custody_events");
    ASSERT_EQ(log.size(), 2u);
    const std::string firstText = "v1|1|vault_created||2025-03-01T09:30:00Z|{\"app\":\"" + appVersion() + "\"}";
    // The first row is hashed with no previous hash, the second with the first row's hash in front
    // of its own text. Changing row 1 would therefore break row 2 as well.
    EXPECT_EQ(log[0][5].blobValue(), custodyHash(std::nullopt, firstText));
    EXPECT_EQ(sha256Hex(firstText).size(), 64u);
    EXPECT_TRUE(log[0][2].isNull());
    EXPECT_EQ(log[1][5].blobValue(),
              custodyHash(log[0][5].blobValue(), "v1|2|note|12|2025-03-01T09:30:00Z|" + *log[1][4].textValue()));
    // Two events appended together report one head, that of the last: sequence 2 with its hash.
    EXPECT_EQ(heads, (std::vector<CustodyHead>{{2, *log[1][5].blobValue()}}));
    EXPECT_EQ(store->custody().custodyHead(), heads.back());
    EXPECT_EQ(store->custody().custodyTypes(), (std::vector<std::pair<std::string, std::optional<std::int64_t>>>{
                                                   {"vault_created", std::nullopt}, {"note", 12}}));

    // Appending nothing reports no head, so the count stays at one.
    store->appendCustody({});
    EXPECT_EQ(heads.size(), 1u);
    // From here on an append still writes its event, but the callback isn't called: heads stays at
    // one entry while the stored head moves on to sequence 3.
    store->holdCustodyHead();
    store->appendCustody({{"note", std::nullopt, {}, std::nullopt}});
    EXPECT_EQ(heads.size(), 1u);
    EXPECT_EQ(store->custody().custodyHead()->sequence, 3);
    // Zero means that no row breaks the chain; sequences start at 1, so it can't be mistaken for a
    // row.
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);
}

TEST_F(CustodyTest, AFailingStatementLeavesNeitherTheChangeNorItsEvent) {
    const std::string error = failureText([&] {
        store->custodyTransaction([](const SQLConnection& c) {
            c.execute(
                "INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at) VALUES (1, 'h', 'D', 1, 0, 0)");
            // The second row has another id but the same sha256, so this statement fails after the
            // first insert has succeeded. The body never gets to return its event.
            c.execute(
                "INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at) VALUES (2, 'h', 'E', 1, 0, 0)");
            return std::vector<CustodyEvent>{{"document_added", 1, {}, std::nullopt}};
        });
    });
    // rfind with position 0 only matches at the start, so this tests a prefix; the rest of the
    // statement follows in the message.
    EXPECT_EQ(error.rfind("UNIQUE constraint failed: documents.sha256 in: INSERT INTO documents", 0), 0u) << error;
    EXPECT_TRUE(rows("SELECT * FROM documents").empty());
    EXPECT_TRUE(rows("SELECT * FROM custody_events").empty());
    EXPECT_TRUE(heads.empty());

    // The writer failing after the body's change rolls the change back too.
    EXPECT_NE(failureText([&] {
                  store->custodyTransaction([](const SQLConnection& c) {
                      c.execute("INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at) "
                                "VALUES (1, 'h', 'D', 1, 0, 0)");
                      // The trigger lets the body finish and makes the event's insert fail
                      // afterwards. It is created inside the transaction, and SQLite rolls schema
                      // changes back too, so it goes with the rest.
                      c.execute("CREATE TRIGGER refuse BEFORE INSERT ON custody_events BEGIN "
                                "SELECT RAISE(ABORT, 'no'); END");
                      return std::vector<CustodyEvent>{{"document_added", 1, {}, std::nullopt}};
                  });
              }),
              "");
    EXPECT_TRUE(rows("SELECT * FROM documents").empty());
    EXPECT_TRUE(heads.empty());
}

TEST_F(CustodyTest, AddingADocumentNeverReusesAnID) {
    EXPECT_TRUE(
        store->documents().addDocument("aa", "A.pdf", 10, "queued", "drop", {{"folder", "/in"}, {"bytes", "x"}}));
    // The same sha256 under another name is not added again: the call returns false and writes no
    // event, which is why a single row is expected next.
    EXPECT_FALSE(store->documents().addDocument("aa", "A again.pdf", 10, "queued", "drop", {}));
    const SQLRows event = rows("SELECT type, document_id, payload FROM custody_events");
    ASSERT_EQ(event.size(), 1u);
    // The bytes entry is the size passed as an argument, 10, and not the caller's "x". With origin
    // it is the other way round: the caller's "mail" replaces "drop" further down.
    EXPECT_EQ(event[0], (SQLRow{"document_added", 1,
                                "{\"app\":\"" + appVersion() +
                                    "\",\"bytes\":\"10\",\"folder\":\"/in\",\"origin\":\"drop\",\"sha256\":\"aa\"}"}));

    // Only the status set here makes the next addition of "aa" differ from the refused one above.
    store->database().withConnection(
        [](const SQLConnection& c) { c.execute("UPDATE documents SET status = 'failed', attempts = 3, error = 'x'"); });
    // Adding a failed document again queues the existing row and returns true. Its id and its
    // first name stay, attempts goes back to 0 and error to NULL, and a second event is written.
    EXPECT_TRUE(store->documents().addDocument("aa", "Renamed.pdf", 11, "queued", "drop", {{"origin", "mail"}}));
    EXPECT_EQ(rows("SELECT id, name, attempts, error, status FROM documents")[0],
              (SQLRow{1, "A.pdf", 0, SQLValue(), "queued"}));
    EXPECT_NE(
        rows("SELECT payload FROM custody_events WHERE sequence = 2")[0][0].textValue()->find("\"origin\":\"mail\""),
        std::string::npos);

    EXPECT_TRUE(store->documents().addDocument("bb", "B.pdf", 1, "queued", "drop", {}));
    // With row 2 gone the highest id left is 1, so an id taken from the rows present would be 2
    // again. The next document must get 3, or the events of the deleted one would seem to belong
    // to it.
    store->database().withConnection([](const SQLConnection& c) { c.execute("DELETE FROM documents WHERE id = 2"); });
    EXPECT_TRUE(store->documents().addDocument("cc", "C.pdf", 1, "queued", "drop", {}));
    EXPECT_EQ(rows("SELECT max(id) FROM documents")[0][0], SQLValue(3));
    // The refusal comes from the database itself, so it also holds for SQL that goes round the
    // store's methods.
    EXPECT_EQ(failureText([&] {
                  store->database().withConnection(
                      [](const SQLConnection& c) { c.execute("DELETE FROM custody_events"); });
              }),
              "custody_events is append-only in: DELETE FROM custody_events");
    EXPECT_EQ(brokenCustodySequence(store->database()), 0);
}

} // namespace
} // namespace qor::test
