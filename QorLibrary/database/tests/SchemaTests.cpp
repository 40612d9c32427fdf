/*
 * Checks the database a library has once openStore is done with it: its version, default rows,
 * columns and named objects, and what its constraints, triggers and cascades do. The later tests
 * first prepare a library by hand through openDatabase, which runs no migration, often with
 * migrateTo to reach an older version. They let that handle go and then call openStore on the same
 * folder, reading back what the migration made of the rows. A new migration step moves the numbers
 * pinned here: the version 66 in several tests, the 67 that stands for a newer app, and possibly
 * the count of added columns.
 */
#include "testing/StorageTestSupport.h"

#include <regex>

namespace qor::test {
namespace {

using SchemaTest = LibraryFolder;

// Runs one query on the connection the database lends for the call and hands the rows out of it.
// The arguments are bound to ?1, ?2 and so on, in order.
SQLRows rowsOf(LibraryDatabase& db, const std::string& sql, const std::vector<SQLValue>& arguments = {}) {
    return db.withConnection([&](const SQLConnection& c) { return c.query(sql, arguments); });
}

// The counterpart for statements whose rows don't matter. A refused statement leaves it as an
// exception, which the tests below turn into text with failureText.
void execute(LibraryDatabase& db, const std::string& sql, const std::vector<SQLValue>& arguments = {}) {
    db.withConnection([&](const SQLConnection& c) { c.execute(sql, arguments); });
}

// Builds a library at an older version by running the first steps only.
void migrateTo(LibraryDatabase& db, std::size_t version) {
    // Step n is steps[n - 1]: version 20 runs steps[0] to steps[19]. The version must not exceed
    // the number of steps.
    const auto& steps = ImportStore::migrationSteps();
    // One transaction for the steps and the version, so that the library can't be left with tables
    // that its version number doesn't account for.
    db.transaction([&](const SQLConnection& c) {
        for (std::size_t n = 0; n < version; ++n)
            for (const std::string& statement : steps[n]) c.execute(statement);
        c.execute("PRAGMA user_version = " + std::to_string(version));
    });
}

// Uses the table-valued form of table_info, because there the table's name can be bound as an
// argument. A table that doesn't exist yields an empty list, not an error.
std::vector<std::string> columnsOf(LibraryDatabase& db, const std::string& table) {
    std::vector<std::string> names;
    for (const SQLRow& row : rowsOf(db, "SELECT name FROM pragma_table_info(?1)", {table}))
        names.push_back(*row[0].textValue());
    return names;
}

TEST_F(SchemaTest, AnEmptyLibraryEndsAtVersion66WithItsDefaultRows) {
    auto store = openStore();
    auto& db = store->database();
    // The version equals the number of steps, as each step raises it by one. Both are pinned, so a
    // step added without thought for this test shows up twice.
    EXPECT_EQ(scalar(db, "PRAGMA user_version"), 66);
    EXPECT_EQ(ImportStore::migrationSteps().size(), 66u);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM categories"), 18);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM accounts"), 63);
    // The join drops a category whose account doesn't exist, so 18 again means that all the
    // default categories lead to an account.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM categories c JOIN accounts a ON a.id = c.account_id"), 18);
    const SQLRows transfer =
        rowsOf(db, "SELECT a.code, c.icon, c.sort_order FROM categories c JOIN accounts a ON a.id = c.account_id "
                   "WHERE c.name = 'Transfer'");
    EXPECT_EQ(transfer[0], (SQLRow{"1350", "🔄", 17}));
    // The id is pinned beside the code because ids don't follow the order of the codes: 1350 has
    // id 63, the same number as the count of accounts.
    EXPECT_EQ(scalar(db, "SELECT id FROM accounts WHERE code = '1350'"), 63);
    // The name has an apostrophe, which an SQL literal must double. Read back, it has to be a
    // single one.
    EXPECT_EQ(rowsOf(db, "SELECT name FROM accounts WHERE code = '3000'")[0][0], SQLValue("Owner's Equity"));

    // What one default account is expected to hold. An SQLValue left as {} is null.
    struct Expected {
        const char* code;
        SQLValue cashFlow;
        SQLValue current;
    };
    // current has three states: 1, 0 and null where the question doesn't arise. 3100 has a cash
    // flow but no current value, while 4000 and 6900 have neither. The comparison is made in C++,
    // where null equals null, which SQL's own = wouldn't grant.
    for (const Expected& e : {Expected{"1000", "cash", 1},
                              {"1350", "operating", 1},
                              {"1400", "operating", 0},
                              {"1510", "investing", 0},
                              {"1600", "operating", 0},
                              {"2000", "operating", 1},
                              {"2500", "financing", 1},
                              {"2600", "financing", 0},
                              {"3100", "financing", {}},
                              {"4000", {}, {}},
                              {"6900", {}, {}}}) {
        const SQLRows row = rowsOf(db, "SELECT cash_flow, current FROM accounts WHERE code = ?1", {e.code});
        EXPECT_EQ(row[0], (SQLRow{e.cashFlow, e.current})) << e.code;
    }
}

// The order counts because INSERT statements without a column list, such as those for
// journal_lines below, fill columns by position. SQLite puts a column added by ALTER TABLE at the
// end, so error_code closes the list for documents.
TEST_F(SchemaTest, TablesHaveTheirColumnsInOrder) {
    auto store = openStore();
    auto& db = store->database();
    EXPECT_EQ(
        columnsOf(db, "documents"),
        (std::vector<std::string>{"id", "sha256", "name", "bytes", "status", "attempts", "page_count", "error",
                                  "added_at", "updated_at", "prose", "prose_seconds", "text_sha256", "duplicate_of",
                                  "duplicate_reason", "kind", "user_date", "statement_fingerprint", "error_code"}));
    EXPECT_EQ(columnsOf(db, "pages"),
              (std::vector<std::string>{"document_id", "page", "text", "tables", "seconds", "elements", "source",
                                        "classes", "note", "note_dismissed"}));
    // For the widest tables the count and the last name stand in for the whole list: a column
    // added or lost changes the count, and one appended changes the last name.
    EXPECT_EQ(columnsOf(db, "cards").size(), 49u);
    EXPECT_EQ(columnsOf(db, "cards").back(), "figures_left_out");
    EXPECT_EQ(columnsOf(db, "card_items").size(), 12u);
    EXPECT_EQ(columnsOf(db, "event_states").back(), "remind_days");
    EXPECT_EQ(columnsOf(db, "chats"),
              (std::vector<std::string>{"id", "title", "updated_at", "notebook_id", "item_id", "summary"}));
    EXPECT_EQ(columnsOf(db, "mail_origins"),
              (std::vector<std::string>{"sha256", "message_id", "attachment", "message"}));
    EXPECT_EQ(columnsOf(db, "reconciliations"),
              (std::vector<std::string>{"id", "account_id", "statement_date", "ending_cents", "opening_entry",
                                        "finished_at", "period_start"}));

    // notnull is quoted because SQLite reads it as an operator otherwise. ORDER BY cid gives the
    // columns in table order, so source comes first.
    const SQLRows defaults = rowsOf(db, "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('pages') "
                                        "WHERE name IN ('source', 'note_dismissed') ORDER BY cid");
    // dflt_value is the default as SQL text, not its value: the word keeps its quotes and the
    // number below comes back as the string "0", while notnull is a real integer.
    EXPECT_EQ(defaults[0], (SQLRow{"source", "TEXT", 1, "'vision'"}));
    EXPECT_EQ(defaults[1], (SQLRow{"note_dismissed", "INTEGER", 1, "0"}));

    // Counts the statements that add a column, each match adding one. The pattern wants upper case
    // and plain names, so a step worded differently isn't counted and the total falls short of
    // what its writer expects.
    int addedColumns = 0;
    for (const MigrationStep& step : ImportStore::migrationSteps())
        for (const std::string& statement : step)
            addedColumns += std::regex_search(statement, std::regex(R"(^\s*ALTER TABLE \w+ ADD COLUMN \w+)"));
    EXPECT_EQ(addedColumns, 80);

    // Tables, indexes, triggers and the full-text table together: sqlite_master lists them all by
    // name, so one query serves for each. The list doesn't tell which kind an object is.
    const char* objects[] = {"documents_queue",
                             "documents_text_sha256",
                             "documents_fingerprint",
                             "pages_document",
                             "pages_flagged",
                             "chunks_document",
                             "chunks_fts",
                             "chunks_fts_insert",
                             "chunks_fts_delete",
                             "custody_no_update",
                             "custody_no_delete",
                             "custody_events_document",
                             "custody_anchors_no_update",
                             "custody_anchors_no_delete",
                             "custody_ots_no_update",
                             "custody_ots_no_delete",
                             "transactions_date",
                             "transactions_cents",
                             "mail_origins_message",
                             "notifications_source",
                             "notifications_read",
                             "trigger_steps_run",
                             "entity_mentions_document",
                             "entity_relations_object",
                             "entity_relations_document",
                             "journal_entries_date",
                             "journal_lines_account",
                             "bank_imports_cents",
                             "cleared_lines_reconciliation",
                             "journal_entries_no_update",
                             "journal_entries_no_delete",
                             "journal_lines_no_update",
                             "journal_lines_no_delete",
                             "todos_keep_last_id",
                             "memories",
                             "card_corrections",
                             "step_parts",
                             "saved_reports",
                             "anomaly_dismissals",
                             "fixed_assets",
                             "transaction_classes",
                             "classes",
                             "budgets",
                             "recurring_entries",
                             "reconciliations",
                             "cleared_lines",
                             "vendors",
                             "transaction_links",
                             "manual_events",
                             "manual_event_states",
                             "released_lines",
                             "fetch_recipes",
                             "fetch_hosts",
                             "trigger_sites",
                             "trigger_runs",
                             "duplicate_reviews",
                             "watch_folder",
                             "watch_seen",
                             "mail_rules",
                             "mail_sources",
                             "account_merges",
                             "funding_accounts",
                             "ledger_sources",
                             "merchant_rules",
                             "transaction_categories",
                             "investment_holdings",
                             "investment_activity",
                             "todo_ids",
                             "entity_decisions",
                             "notebook_sources",
                             "notebook_items",
                             "chat_turns",
                             "todo_projects",
                             "card_payments",
                             "custody_ots"};
    for (const char* name : objects)
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM sqlite_master WHERE name = ?1", {name}), 1) << name;
    // sqlite_master keeps the text of the CREATE statement, so the keyword can be looked for
    // there. With it SQLite doesn't hand out the id of a deleted bank line again, which the
    // migration test below relies on.
    EXPECT_EQ(rowsOf(db, "SELECT sql LIKE '%AUTOINCREMENT%' FROM sqlite_master WHERE name = 'bank_imports'")[0][0],
              SQLValue(1));
}

// Each statement is run on its own, expected to fail with the text when one is given.
struct ConstraintCase {
    // Runs against whatever the statements before it left behind.
    const char* statement;
    // A part of the expected message, or an empty string when the statement has to succeed.
    const char* failure;
};

// The cases form one sequence, and their order matters. SQLite's triggers fire per row, so an
// UPDATE or DELETE on an empty table would succeed: the row put in beforehand is what makes the
// refusal happen. In the same way entry 2 has to reverse entry 1 before entry 3 can be refused for
// reversing it again.
TEST_F(SchemaTest, ConstraintsRefuseWhatTheBooksAndLogsForbid) {
    auto store = openStore();
    auto& db = store->database();
    // For journal lines the last two values are debit and credit. 100 and 0 pass; 100 and 100, 0
    // and 0, and -5 and 0 are refused, so a line has one positive side. Some refusals rest on the
    // default rows instead: code 1000 is taken from the start, and account 6140 can't go while
    // another row refers to it.
    const ConstraintCase cases[] = {
        {"INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at) VALUES (1, 'a', 'A', 1, 0, 0)", ""},
        {"INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (1, '2025-01-01', 'm', 0)", ""},
        {"INSERT INTO journal_lines VALUES (1, 0, 1, 100, 0)", ""},
        {"INSERT INTO journal_lines VALUES (1, 1, 1, 100, 100)", "CHECK constraint failed"},
        {"INSERT INTO journal_lines VALUES (1, 2, 1, 0, 0)", "CHECK constraint failed"},
        {"INSERT INTO journal_lines VALUES (1, 3, 1, -5, 0)", "CHECK constraint failed"},
        {"UPDATE journal_lines SET debit = 1", "posted entries are immutable: reverse instead"},
        {"DELETE FROM journal_entries", "posted entries are immutable: reverse instead"},
        {"INSERT INTO journal_entries (id, date, memo, reverses, posted_at) VALUES (2, 'd', 'm', 1, 0)", ""},
        {"INSERT INTO journal_entries (id, date, memo, reverses, posted_at) VALUES (3, 'd', 'm', 1, 0)",
         "UNIQUE constraint failed"},
        {"INSERT INTO custody_events VALUES (1, 't', NULL, 'c', '{}', x'00')", ""},
        {"UPDATE custody_events SET type = 'x'", "custody_events is append-only"},
        {"DELETE FROM custody_events", "custody_events is append-only"},
        {"INSERT INTO custody_anchors VALUES (1, 1, x'00', 'a', 0, 0, x'00')", ""},
        {"DELETE FROM custody_anchors", "custody_anchors is append-only"},
        {"INSERT INTO custody_ots (id, sequence, head_hash, calendar, proof, recorded_at) "
         "VALUES (1, 1, x'00', 'c', x'00', 0)",
         ""},
        {"UPDATE custody_ots SET calendar = 'x'", "custody_ots is append-only"},
        {"INSERT INTO watch_folder VALUES (2, '/tmp', x'00')", "CHECK constraint failed"},
        {"INSERT INTO entities (kind, name, name_key, created_at) VALUES ('pet', 'Rex', 'rex', 0)",
         "CHECK constraint failed"},
        {"INSERT INTO categories (name, icon, color, sort_order) VALUES ('rent', 'x', 'y', 19)",
         "UNIQUE constraint failed"},
        {"INSERT INTO accounts (code, name, type) VALUES ('1000', 'Again', 'asset')", "UNIQUE constraint failed"},
        {"INSERT INTO accounts (code, name, type) VALUES ('9000', 'Odd', 'other')", "CHECK constraint failed"},
        {"INSERT INTO budgets VALUES (1, 0)", "CHECK constraint failed"},
        {"INSERT INTO fixed_assets (name, cost_cents, placed_date, life_months, account_id) "
         "VALUES ('Van', 100, '2025-01', 0, 1)",
         "CHECK constraint failed"},
        {"INSERT INTO funding_accounts VALUES ('cash', 'Bank', 1)", "CHECK constraint failed"},
        {"INSERT INTO transaction_links VALUES ('k', 1, 'maybe', 0)", "CHECK constraint failed"},
        {"DELETE FROM accounts WHERE code = '6140'", "FOREIGN KEY constraint failed"},
        {"INSERT INTO notifications (kind, title, body, source, created_at) VALUES ('mail', 't', 'b', 's', 0)", ""},
        {"INSERT INTO notifications (kind, title, body, source, created_at) VALUES ('mail', 't', 'b', 's', 0)",
         "UNIQUE constraint failed"},
        {"INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at) "
         "VALUES (1, 'd', 'x', 5, 0, 0)",
         ""},
        {"INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at) "
         "VALUES (1, 'd', 'x', 5, 0, 0)",
         "UNIQUE constraint failed"},
    };
    for (const ConstraintCase& c : cases) {
        // Each statement goes through its own call, so a refused one doesn't undo the rows the
        // earlier ones left.
        const std::string error = failureText([&] { execute(db, c.statement); });
        // Tests the first character, which is the terminator in an empty string. In the other
        // branch a part of the message is enough, because SQLite adds the constraint or the
        // columns concerned after it.
        if (*c.failure == 0)
            EXPECT_EQ(error, "") << c.statement;
        else
            EXPECT_NE(error.find(c.failure), std::string::npos) << c.statement << " gave " << error;
    }
}

// Hangs a row of each kind on document 7, deletes the document, and looks at what became of them:
// pages and chunks go with it, the notification stays but forgets the document, and the mail
// origin stays whole.
TEST_F(SchemaTest, DeletionsCascadeKeepOrForgetAsDeclared) {
    auto store = openStore();
    auto& db = store->database();
    execute(db, "INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at) VALUES (7, 'h', 'D', 1, 0, 0)");
    execute(db, "INSERT INTO pages (document_id, page, text, seconds) VALUES (7, 1, 'hello world', 0)");
    // The test writes to chunks alone. The row reaches chunks_fts through the insert trigger.
    execute(db, "INSERT INTO chunks (document_id, ord, kind, parent, section, context, text, vector) "
                "VALUES (7, 0, 'summary', 0, '', 'ctx', 'groceries receipt', x'00')");
    execute(db,
            "INSERT INTO notifications (kind, title, body, document_id, created_at) VALUES ('mail', 't', 'b', 7, 0)");
    // Tied to the document by its hash 'h' and not by its id, so deleting the document leaves it
    // in place.
    execute(db, "INSERT INTO mail_origins (sha256, message_id, attachment) VALUES ('h', 'm', 'a')");
    execute(db, "INSERT INTO todos (id, title, created_at) VALUES (5, 't', 0)");
    // The stored word is "receipt" and the search is for "receipts": a match shows that the index
    // reduces words to their stem.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH 'receipts'"), 1);
    execute(db, "DELETE FROM documents WHERE id = 7");
    execute(db, "DELETE FROM todos WHERE id = 5");
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM pages"), 0);
    // Nothing deletes from the index directly: removing the document removes its chunk, and that
    // removal fires the trigger that clears the index entry.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH 'receipts'"), 0);
    EXPECT_TRUE(rowsOf(db, "SELECT document_id FROM notifications")[0][0].isNull());
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM mail_origins"), 1);
    EXPECT_EQ(scalar(db, "SELECT last FROM todo_ids"), 5);
}

TEST_F(SchemaTest, ALibraryFromANewerVersionIsRefusedUntouched) {
    // 67 is one past the last step. The handle is a temporary and is gone by the end of the line,
    // before openStore opens the same library.
    execute(*openDatabase(), "PRAGMA user_version = 67");
    EXPECT_EQ(failureText([&] { openStore(); }),
              "This library was made by a newer version of the app. Update the app to open it.");
    EXPECT_EQ(scalar(*openDatabase(), "PRAGMA user_version"), 67);
    // No table at all: the version is checked before the first step runs, so a refused library
    // isn't changed halfway. This also shows that openDatabase creates none.
    EXPECT_EQ(scalar(*openDatabase(), "SELECT count(*) FROM sqlite_master"), 0);
}

TEST_F(SchemaTest, AnOlderLibraryIsMigratedWithItsData) {
    {
        // The block ends the handle's life before openStore takes the library over.
        auto db = openDatabase();
        migrateTo(*db, 20);
        execute(*db,
                "INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at) VALUES (3, 'h', 'D', 1, 0, 0)");
        // Inserted out of order on purpose. Their last values are 20, 10 and 10, so two of them
        // tie.
        execute(*db, "INSERT INTO entity_decisions VALUES ('b', 'c', 1, 20), ('a', 'z', 0, 10), ('a', 'b', 1, 10)");
        execute(*db, "INSERT INTO bank_imports (id, account_id, date, description, cents, occurrence, imported_at) "
                     "VALUES (4, 1, 'd', 'x', 5, 0, 0)");
        execute(*db, "INSERT INTO journal_entries (id, date, memo, posted_at) VALUES (1, 'd', 'm', 0)");
        // Refers to bank import 57, which has no row in bank_imports: the highest row there has id
        // 4. The migration has to count it as a used id all the same.
        execute(*db, "INSERT INTO ledger_sources VALUES ('import:57', NULL, 1, 's')");
        execute(*db, "INSERT INTO todos (id, title, created_at) VALUES (9, 't', 0)");
    }
    auto store = openStore();
    auto& db = store->database();
    EXPECT_EQ(scalar(db, "PRAGMA user_version"), 66);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM documents WHERE id = 3"), 1);
    const SQLRows order = rowsOf(db, "SELECT first, second, seq FROM entity_decisions ORDER BY seq");
    // Numbered by the last value and then by the names: the two with 10 come first, "a", "b" ahead
    // of "a", "z" although it was inserted after it, and the one with 20 gets 3.
    EXPECT_EQ(order, (SQLRows{{"a", "b", 1}, {"a", "z", 2}, {"b", "c", 3}}));
    // Empties the table, so that the next id can't come from a row still in it.
    execute(db, "DELETE FROM bank_imports WHERE id = 4");
    execute(db, "INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at) "
                "VALUES (1, 'd', 'y', 5, 0, 0)");
    // 58 follows 57, the import named in ledger_sources. Going by the deleted row the id would be
    // 5, and by the empty table 1; a number up to 57 could make the old source point at the wrong
    // bank line.
    EXPECT_EQ(scalar(db, "SELECT max(id) FROM bank_imports"), 58);
    EXPECT_EQ(scalar(db, "SELECT last FROM todo_ids"), 9);
}

// A library whose bank lines were indexed by amount alone takes the index by id run and amount,
// its lines kept; every look-up by amount then searches the new index.
TEST_F(SchemaTest, BankLinesIndexedByAmountAloneAreIndexedByIdRunAndAmount) {
    {
        auto db = openDatabase();
        // One step short of the newest version, so that openStore runs step 66 alone.
        migrateTo(*db, 65);
        // Makes sure the library really starts with the old index. Otherwise the check after the
        // migration would prove nothing.
        ASSERT_EQ(rowsOf(*db, "SELECT sql FROM sqlite_master WHERE name = 'bank_imports_cents'"),
                  (SQLRows{{"CREATE INDEX bank_imports_cents ON bank_imports (cents)"}}));
        // The ids are chosen to fall in different runs of 65,536: 4 >> 16 is 0 and 70000 >> 16 is
        // 1. The amount is the same, so the id run is what separates the two in the index.
        execute(*db, "INSERT INTO bank_imports (id, account_id, date, description, cents, occurrence, imported_at) "
                     "VALUES (4, 1, 'd', 'x', -5, 0, 0), (70000, 1, 'd', 'y', -5, 0, 0)");
    }
    auto store = openStore();
    auto& db = store->database();
    EXPECT_EQ(scalar(db, "PRAGMA user_version"), 66);
    // Compared as text, so spacing counts. SQLite uses an index on an expression when a query
    // contains that same expression, so a look-up has to write id >> 16 as it stands here.
    EXPECT_EQ(rowsOf(db, "SELECT sql FROM sqlite_master WHERE name = 'bank_imports_cents'"),
              (SQLRows{{"CREATE INDEX bank_imports_cents ON bank_imports (id >> 16, cents)"}}));
    EXPECT_EQ(rowsOf(db, "SELECT id, id >> 16 FROM bank_imports WHERE cents = -5 ORDER BY id"),
              (SQLRows{{4, 0}, {70000, 1}}));
}

// Covers two ways in which version and columns can disagree: a column that is there before its
// step has run, and one that is missing though the version says its step is done.
TEST_F(SchemaTest, AppliedStepsAreSkippedAndMissingColumnsRepaired) {
    {
        auto db = openDatabase();
        migrateTo(*db, 8);
        execute(*db, "ALTER TABLE documents ADD COLUMN user_date TEXT"); // step 9 took effect, version did not
    }
    // Adding user_date a second time would fail in SQLite with a duplicate column, so this open
    // succeeds only if the step is passed over. It closes the store so that the next line can
    // alter the table.
    openStore()->close();
    // The version is already 66 here, so no step is left to bring the column back. The next open
    // has to notice its absence by looking at the table.
    execute(*openDatabase(), "ALTER TABLE pages DROP COLUMN note_dismissed");
    auto store = openStore();
    const SQLRows column =
        rowsOf(store->database(),
               "SELECT type, \"notnull\", dflt_value FROM pragma_table_info('pages') WHERE name = 'note_dismissed'");
    // The column returns with its type, its NOT NULL and its default, and not merely by name.
    EXPECT_EQ(column, (SQLRows{{"INTEGER", 1, "0"}}));
    EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM pragma_table_info('documents') WHERE name = 'user_date'"),
              1);
}

TEST_F(SchemaTest, AFailingStepRollsTheWholeMigrationBack) {
    {
        auto db = openDatabase();
        // The next step to run is the 35th, the one made to fail below.
        migrateTo(*db, 34);
        execute(*db, "CREATE TABLE manual_events (id INTEGER PRIMARY KEY)"); // step 35's third statement fails
    }
    const std::string error = failureText([&] { openStore(); });
    // Compared whole: SQLite's reason comes first, then what stands for the statement after "in:".
    EXPECT_EQ(error, "table manual_events already exists in: a key statement");
    auto db = openDatabase();
    // Still the version from before the open, so another attempt begins again at step 35.
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), 34);
    // Looks for the trace of a statement that ran before the failing one. Were each statement kept
    // as it ran, the priority column would have stayed behind.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM pragma_table_info('event_states') WHERE name = 'priority'"), 0);
}

// Two cards start with the same name with a space in it. The hook offers a new name for one and
// none for the other, so both outcomes are seen in a single open.
TEST_F(SchemaTest, CardFileNamesWithSpacesAreRenamedAtOpen) {
    {
        auto store = openStore();
        auto& db = store->database();
        for (int id : {1, 2}) {
            execute(db,
                    "INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at) "
                    "VALUES (?1, ?2, 'Scan', 1, 0, 0)",
                    {id, std::to_string(id)});
            execute(db,
                    "INSERT INTO cards (document_id, type, issuer, title, summary, key_numbers, seconds, file_name) "
                    "VALUES (?1, 'receipt', 'Shop', 't', 's', '', 0, 'old name.pdf')",
                    {id});
        }
        // Gives document 1 a page with an element of type initials and document 2 no page. It is
        // the one difference the signature flag can come from.
        execute(db, "INSERT INTO pages (document_id, page, text, seconds, elements) "
                    "VALUES (1, 1, '', 0, '[{\"text\":\"J\",\"type\":\"initials\"}]')");
    }
    // Set for the second open, which finds the cards in place. The first one ran without this hook
    // and before any card existed.
    DocumentHooks hooks;
    // Called with the document's id and the flags drawn from its pages. Returning nullopt means
    // that no name can be made, and the stored one is kept.
    hooks.cardFileName = [](const SQLConnection&, std::int64_t id,
                            HandwritingFlags flags) -> std::optional<std::string> {
        if (id == 2) return std::nullopt; // no stored card
        return std::string(flags.signature ? "Shop-signed.pdf" : "Shop.pdf");
    };
    auto store = openStore({}, {}, hooks);
    // Card 1 has initials, which count as a signature, so it takes the signed name. Card 2 got no
    // name from the hook and keeps "old name.pdf", space included, instead of being emptied.
    EXPECT_EQ(rowsOf(store->database(), "SELECT file_name FROM cards ORDER BY document_id"),
              (SQLRows{{"Shop-signed.pdf"}, {"old name.pdf"}}));
}

} // namespace
} // namespace qor::test
