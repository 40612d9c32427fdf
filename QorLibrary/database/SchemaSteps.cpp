// The migration steps written out in full. Statement texts and their order are part of every
// library ever made: a step, once released, never changes.

#include "database/Schema.h"

namespace qor::schema {

namespace {

// Documents, pages and the first card tables (steps 1 to 9).
void documentSteps(std::vector<MigrationStep>& s) {
    // The UNIQUE hash lets one content in once, whatever its file name. documents_queue finds
    // documents by status, then orders them by attempts and id, so those tried least come first.
    // The cascades here and in later steps work only on connections with foreign keys switched on,
    // which SQLite by default leaves off.
    s[1] = {
        R"(CREATE TABLE documents (
    id INTEGER PRIMARY KEY,
    sha256 TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    bytes INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'queued',
    attempts INTEGER NOT NULL DEFAULT 0,
    page_count INTEGER,
    error TEXT,
    added_at REAL NOT NULL,
    updated_at REAL NOT NULL
))",
        "CREATE INDEX documents_queue ON documents (status, attempts, id)",
        R"(CREATE TABLE pages (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    page INTEGER NOT NULL,
    text TEXT NOT NULL,
    tables TEXT,
    seconds REAL NOT NULL,
    PRIMARY KEY (document_id, page)
) WITHOUT ROWID)",
    };
    // SQLite adds a NOT NULL column only with a default that is not NULL. Pages stored before this
    // step therefore read 'vision' as their source.
    s[2] = {
        "ALTER TABLE pages ADD COLUMN elements TEXT",
        "ALTER TABLE pages ADD COLUMN source TEXT NOT NULL DEFAULT 'vision'",
    };
    s[3] = {
        "ALTER TABLE documents ADD COLUMN prose TEXT",
        "ALTER TABLE documents ADD COLUMN prose_seconds REAL",
    };
    // With document_id as the primary key, a document has at most one card. Its transactions are
    // keyed by ord instead, so two lines with the same date, merchant and amount can both stand.
    s[4] = {
        R"(CREATE TABLE cards (
    document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE CASCADE,
    type TEXT NOT NULL,
    date TEXT,
    total_cents INTEGER,
    issuer TEXT NOT NULL,
    title TEXT NOT NULL,
    summary TEXT NOT NULL,
    key_numbers TEXT NOT NULL,
    seconds REAL NOT NULL
))",
        R"(CREATE TABLE transactions (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    ord INTEGER NOT NULL,
    date TEXT,
    merchant TEXT NOT NULL,
    cents INTEGER NOT NULL,
    kind TEXT NOT NULL,
    PRIMARY KEY (document_id, ord)
) WITHOUT ROWID)",
        "CREATE INDEX transactions_date ON transactions (date)",
    };
    // chunks_fts keeps just the index and reads its text from chunks by id, so the triggers must
    // keep the two in step. Removal is an insert of the 'delete' command with the old values,
    // which must equal what was indexed or the index goes wrong. No trigger covers updates: to
    // change a chunk's context or text, delete the row and insert it anew. The porter tokenizer
    // stems English words, so "payments" also finds "payment".
    s[5] = {
        R"(CREATE TABLE chunks (
    id INTEGER PRIMARY KEY,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    ord INTEGER NOT NULL,
    kind TEXT NOT NULL,
    parent INTEGER NOT NULL,
    section TEXT NOT NULL,
    context TEXT NOT NULL,
    text TEXT NOT NULL,
    vector BLOB NOT NULL
))",
        "CREATE INDEX chunks_document ON chunks (document_id, parent, ord)",
        R"(CREATE VIRTUAL TABLE chunks_fts USING fts5(
    context, text, content = 'chunks', content_rowid = 'id', tokenize = 'porter unicode61'
))",
        R"(CREATE TRIGGER chunks_fts_insert AFTER INSERT ON chunks BEGIN
    INSERT INTO chunks_fts (rowid, context, text) VALUES (new.id, new.context, new.text);
END)",
        R"(CREATE TRIGGER chunks_fts_delete AFTER DELETE ON chunks BEGIN
    INSERT INTO chunks_fts (chunks_fts, rowid, context, text)
    VALUES ('delete', old.id, old.context, old.text);
END)",
    };
    // document_id has no foreign key, so an event stays, with its number, after its document is
    // deleted. The triggers abort updates and deletes, so a later step that has to alter these
    // rows must drop them first.
    s[6] = {
        R"(CREATE TABLE custody_events (
    sequence INTEGER PRIMARY KEY,
    type TEXT NOT NULL,
    document_id INTEGER,
    created_at TEXT NOT NULL,
    payload TEXT NOT NULL,
    hash BLOB NOT NULL
))",
        R"(CREATE TRIGGER custody_no_update BEFORE UPDATE ON custody_events BEGIN
    SELECT RAISE(ABORT, 'custody_events is append-only');
END)",
        R"(CREATE TRIGGER custody_no_delete BEFORE DELETE ON custody_events BEGIN
    SELECT RAISE(ABORT, 'custody_events is append-only');
END)",
    };
    // duplicate_of is a plain number without a foreign key: deleting the document it names neither
    // clears it nor is blocked by it. Step 23 indexes text_sha256 and step 52 empties it.
    s[7] = {
        "ALTER TABLE documents ADD COLUMN text_sha256 TEXT",
        "ALTER TABLE documents ADD COLUMN duplicate_of INTEGER",
        "ALTER TABLE documents ADD COLUMN duplicate_reason TEXT",
    };
    s[8] = {
        "ALTER TABLE pages ADD COLUMN classes TEXT",
        "ALTER TABLE documents ADD COLUMN kind TEXT",
    };
    s[9] = {"ALTER TABLE documents ADD COLUMN user_date TEXT"};
}

// Chats, notebooks, todos, decisions, mail and the watched folder (steps 10 to 22).
void recordSteps(std::vector<MigrationStep>& s) {
    s[10] = {
        R"(CREATE TABLE chats (
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    updated_at REAL NOT NULL
))",
        R"(CREATE TABLE chat_turns (
    id INTEGER PRIMARY KEY,
    chat_id INTEGER NOT NULL REFERENCES chats (id) ON DELETE CASCADE,
    question TEXT NOT NULL,
    answer TEXT NOT NULL,
    citations TEXT NOT NULL
))",
    };
    // Deleting a notebook removes its source links, items and chats, and through the chats their
    // turns, but not the documents themselves. The new chats column comes up NULL for chats that
    // already exist, which leaves them outside any notebook.
    s[11] = {
        R"(CREATE TABLE notebooks (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    updated_at REAL NOT NULL
))",
        R"(CREATE TABLE notebook_sources (
    notebook_id INTEGER NOT NULL REFERENCES notebooks (id) ON DELETE CASCADE,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    enabled INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (notebook_id, document_id)
))",
        R"(CREATE TABLE notebook_items (
    id INTEGER PRIMARY KEY,
    notebook_id INTEGER NOT NULL REFERENCES notebooks (id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    title TEXT NOT NULL,
    content TEXT NOT NULL,
    updated_at REAL NOT NULL
))",
        "ALTER TABLE chats ADD COLUMN notebook_id INTEGER REFERENCES notebooks (id) ON DELETE CASCADE",
    };
    // The note column is what the partial index of step 31 filters on. Items and payments are
    // keyed by ord, so a receipt can list the same description twice.
    s[12] = {
        "ALTER TABLE pages ADD COLUMN note TEXT",
        R"(CREATE TABLE card_items (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    ord INTEGER NOT NULL,
    description TEXT NOT NULL,
    quantity REAL,
    cents INTEGER NOT NULL,
    PRIMARY KEY (document_id, ord)
) WITHOUT ROWID)",
        R"(CREATE TABLE card_payments (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    ord INTEGER NOT NULL,
    method TEXT NOT NULL,
    last_four TEXT,
    cents INTEGER NOT NULL,
    PRIMARY KEY (document_id, ord)
) WITHOUT ROWID)",
    };
    s[13] = {
        R"(CREATE TABLE todo_projects (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL
))",
        R"(CREATE TABLE todos (
    id INTEGER PRIMARY KEY,
    project_id INTEGER REFERENCES todo_projects (id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    detail TEXT NOT NULL DEFAULT '',
    priority INTEGER NOT NULL DEFAULT 4,
    due_date TEXT,
    completed_at REAL,
    created_at REAL NOT NULL
))",
    };
    // Slots 14 and 17 are passed over in this function because assembleSteps fills them; anything
    // assigned to them here would be overwritten.
    s[15] = {"ALTER TABLE cards ADD COLUMN due_date TEXT"};
    // The key is an ordered pair: (a, b) and (b, a) would be two rows, so writers and readers must
    // agree on which name comes first.
    s[16] = {
        R"(CREATE TABLE entity_decisions (
    first TEXT NOT NULL,
    second TEXT NOT NULL,
    merged INTEGER NOT NULL,
    decided_at REAL NOT NULL,
    PRIMARY KEY (first, second)
) WITHOUT ROWID)",
    };
    // In IMAP, a UID has meaning just within one UIDVALIDITY value. last_uid therefore has to be
    // read together with uid_validity, and says nothing once the server reports another.
    s[18] = {
        R"(CREATE TABLE mail_sources (
    id INTEGER PRIMARY KEY,
    host TEXT NOT NULL,
    port INTEGER NOT NULL,
    username TEXT NOT NULL,
    mailbox TEXT NOT NULL DEFAULT 'INBOX',
    since TEXT,
    uid_validity INTEGER,
    last_uid INTEGER NOT NULL DEFAULT 0,
    last_checked REAL,
    last_error TEXT,
    created_at REAL NOT NULL
))",
    };
    // CHECK (id = 1) holds watch_folder to a single row. watch_seen is keyed by path and
    // modification time together, so a file saved again under the same path counts as unseen.
    s[19] = {
        R"(CREATE TABLE watch_folder (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    path TEXT NOT NULL,
    bookmark BLOB NOT NULL
))",
        R"(CREATE TABLE watch_seen (
    path TEXT NOT NULL,
    modified REAL NOT NULL,
    PRIMARY KEY (path, modified)
) WITHOUT ROWID)",
    };
    s[20] = {
        R"(CREATE TABLE mail_rules (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    pattern TEXT NOT NULL,
    action TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    created_at REAL NOT NULL
))",
    };
    // State belongs to one due date of a document, so a recurring bill can be paid for one month
    // and open for the next. A move goes into rescheduled_to and leaves due_date, part of the key,
    // as it was. In account_merges, an account can point to one target at most.
    s[21] = {
        R"(CREATE TABLE event_states (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    due_date TEXT NOT NULL,
    status TEXT NOT NULL,
    snoozed_until TEXT,
    rescheduled_to TEXT,
    paid_by TEXT,
    paid_on TEXT,
    paid_cents INTEGER,
    recurrence TEXT,
    recurrence_interval INTEGER NOT NULL DEFAULT 1,
    recurrence_end TEXT,
    updated_at REAL NOT NULL,
    PRIMARY KEY (document_id, due_date)
) WITHOUT ROWID)",
        R"(CREATE TABLE account_merges (
    account TEXT PRIMARY KEY,
    into_account TEXT NOT NULL
) WITHOUT ROWID)",
    };
    // The rows become append-only in step 33, not here. sequence has no declared foreign key, so
    // the database does not check that it names a custody event.
    s[22] = {
        R"(CREATE TABLE custody_anchors (
    id INTEGER PRIMARY KEY,
    sequence INTEGER NOT NULL,
    head_hash BLOB NOT NULL,
    authority TEXT NOT NULL,
    gen_time REAL NOT NULL,
    recorded_at REAL NOT NULL,
    response BLOB NOT NULL
))",
    };
}

// Duplicates, statement fetching, investments, notifications and custody proofs (steps 23 to 34).
void middleSteps(std::vector<MigrationStep>& s) {
    // mail_origins is keyed by content hash rather than document id, so an origin neither needs a
    // document row nor goes away with one. duplicate_reviews likewise has no foreign keys and
    // copies both names, so a review stays readable after either document is deleted.
    s[23] = {
        "ALTER TABLE documents ADD COLUMN statement_fingerprint TEXT",
        "CREATE INDEX documents_text_sha256 ON documents (text_sha256)",
        "CREATE INDEX documents_fingerprint ON documents (statement_fingerprint)",
        R"(CREATE TABLE mail_origins (
    sha256 TEXT PRIMARY KEY,
    message_id TEXT NOT NULL,
    attachment TEXT NOT NULL
) WITHOUT ROWID)",
        "CREATE INDEX mail_origins_message ON mail_origins (message_id)",
        R"(CREATE TABLE duplicate_reviews (
    document_id INTEGER PRIMARY KEY,
    of_id INTEGER,
    name TEXT NOT NULL,
    of_name TEXT NOT NULL,
    reason TEXT NOT NULL,
    status TEXT NOT NULL,
    resolved_at REAL NOT NULL
))",
    };
    // A run copies the title and its site_id turns NULL when the site is deleted, so the history
    // outlives the site. Steps do go with their run. The index on (run_id, id) returns the steps
    // of one run in id order without a sort.
    s[24] = {
        R"(CREATE TABLE trigger_sites (
    id INTEGER PRIMARY KEY,
    source TEXT NOT NULL,
    title TEXT NOT NULL,
    detail TEXT NOT NULL DEFAULT '',
    url TEXT NOT NULL,
    day INTEGER,
    dismissed INTEGER NOT NULL DEFAULT 0,
    created_at REAL NOT NULL,
    last_run REAL,
    UNIQUE (source, url)
))",
        R"(CREATE TABLE trigger_runs (
    id INTEGER PRIMARY KEY,
    site_id INTEGER REFERENCES trigger_sites (id) ON DELETE SET NULL,
    title TEXT NOT NULL,
    started_at REAL NOT NULL
))",
        R"(CREATE TABLE trigger_steps (
    id INTEGER PRIMARY KEY,
    run_id INTEGER NOT NULL REFERENCES trigger_runs (id) ON DELETE CASCADE,
    at REAL NOT NULL,
    kind TEXT NOT NULL,
    detail TEXT NOT NULL,
    result TEXT NOT NULL,
    sha256 TEXT
))",
        "CREATE INDEX trigger_steps_run ON trigger_steps (run_id, id)",
    };
    // A host's recipe and its approval are separate rows with no link between them: removing or
    // replacing one leaves the other as it was.
    s[25] = {
        R"(CREATE TABLE fetch_recipes (
    host TEXT PRIMARY KEY,
    recipe TEXT NOT NULL,
    updated_at REAL NOT NULL
) WITHOUT ROWID)",
        R"(CREATE TABLE fetch_hosts (
    host TEXT PRIMARY KEY,
    approved_at REAL NOT NULL
) WITHOUT ROWID)",
    };
    // Slots 26 and 27 belong to assembleSteps. Shares are REAL because they can be fractions,
    // while prices and values are whole cents. Most columns accept NULL, so a figure that was not
    // given stays distinct from zero.
    s[28] = {
        R"(CREATE TABLE investment_holdings (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    ord INTEGER NOT NULL,
    symbol TEXT,
    cusip TEXT,
    name TEXT NOT NULL,
    security_type TEXT,
    shares REAL,
    price_cents INTEGER,
    value_cents INTEGER,
    cost_cents INTEGER,
    gain_cents INTEGER,
    gain_pct REAL,
    PRIMARY KEY (document_id, ord)
) WITHOUT ROWID)",
        R"(CREATE TABLE investment_activity (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    ord INTEGER NOT NULL,
    date TEXT,
    settle_date TEXT,
    activity_type TEXT NOT NULL,
    description TEXT NOT NULL,
    symbol TEXT,
    shares REAL,
    price_cents INTEGER,
    amount_cents INTEGER,
    PRIMARY KEY (document_id, ord)
) WITHOUT ROWID)",
    };
    s[29] = {"ALTER TABLE cards ADD COLUMN file_name TEXT"};
    // SQLite treats NULLs as distinct in a unique index, so many notifications may have no source,
    // while a second one with the same source is refused. The other index leads with read_at,
    // which puts the unread ones, whose read_at is NULL, next to each other.
    s[30] = {
        R"(CREATE TABLE notifications (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    document_id INTEGER REFERENCES documents (id) ON DELETE SET NULL,
    source TEXT,
    created_at REAL NOT NULL,
    read_at REAL
))",
        "CREATE UNIQUE INDEX notifications_source ON notifications (source)",
        "CREATE INDEX notifications_read ON notifications (read_at, created_at)",
    };
    // pages_flagged holds just the pages that have a note, which keeps it small. SQLite uses it
    // only for queries whose own WHERE clause implies that note is not NULL.
    s[31] = {
        "CREATE INDEX transactions_cents ON transactions (cents)",
        "CREATE INDEX pages_document ON pages (document_id)",
        "CREATE INDEX pages_flagged ON pages (document_id, page) WHERE note IS NOT NULL",
        "CREATE INDEX custody_events_document ON custody_events (document_id)",
    };
    // The row carries nothing but its key: that it exists is the whole record, and deleting it
    // takes the mark back.
    s[32] = {
        R"(CREATE TABLE released_lines (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    ord INTEGER NOT NULL,
    PRIMARY KEY (document_id, ord)
) WITHOUT ROWID)",
    };
    // Anchors written between step 22 and this one are kept and locked as they are. From here on,
    // a correction has to be a new row.
    s[33] = {
        R"(CREATE TRIGGER custody_anchors_no_update BEFORE UPDATE ON custody_anchors BEGIN
    SELECT RAISE(ABORT, 'custody_anchors is append-only');
END)",
        R"(CREATE TRIGGER custody_anchors_no_delete BEFORE DELETE ON custody_anchors BEGIN
    SELECT RAISE(ABORT, 'custody_anchors is append-only');
END)",
    };
    // The block columns accept NULL, but the update trigger stops them from being filled in later.
    // A proof that gains its block must go in as another row.
    s[34] = {
        R"(CREATE TABLE custody_ots (
    id INTEGER PRIMARY KEY,
    sequence INTEGER NOT NULL,
    head_hash BLOB NOT NULL,
    calendar TEXT NOT NULL,
    proof BLOB NOT NULL,
    block_height INTEGER,
    block_header BLOB,
    recorded_at REAL NOT NULL
))",
        R"(CREATE TRIGGER custody_ots_no_update BEFORE UPDATE ON custody_ots BEGIN
    SELECT RAISE(ABORT, 'custody_ots is append-only');
END)",
        R"(CREATE TRIGGER custody_ots_no_delete BEFORE DELETE ON custody_ots BEGIN
    SELECT RAISE(ABORT, 'custody_ots is append-only');
END)",
    };
}

// Due events, the ledger's later tables and people (steps 35 to 45).
void ledgerSteps(std::vector<MigrationStep>& s) {
    // seq numbers old decisions by time, with the names settling ties, so the result is the same
    // on each library. bank_imports is copied, dropped and renamed because SQLite cannot add
    // AUTOINCREMENT to an existing table; ids are kept because ledger_sources names them. The
    // digits of 'import:42' start at character 8, after the seven of 'import:'. The sequence
    // restarts from the larger maximum: with 40 the highest id in the table and 57 in the ledger,
    // the next import gets 58, so an old ledger entry cannot match a new line.
    s[35] = {
        "ALTER TABLE event_states ADD COLUMN priority INTEGER",
        "ALTER TABLE entity_decisions ADD COLUMN seq INTEGER",
        R"(UPDATE entity_decisions SET seq = ordered.n
FROM (SELECT first, second, row_number() OVER (ORDER BY decided_at, first, second) AS n
      FROM entity_decisions) AS ordered
WHERE ordered.first = entity_decisions.first AND ordered.second = entity_decisions.second)",
        R"(CREATE TABLE manual_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    due_date TEXT NOT NULL,
    cents INTEGER,
    notes TEXT,
    created_at REAL NOT NULL
))",
        R"(CREATE TABLE manual_event_states (
    event_id INTEGER NOT NULL REFERENCES manual_events (id) ON DELETE CASCADE,
    due_date TEXT NOT NULL,
    status TEXT NOT NULL,
    snoozed_until TEXT,
    rescheduled_to TEXT,
    paid_by TEXT,
    paid_on TEXT,
    paid_cents INTEGER,
    recurrence TEXT,
    recurrence_interval INTEGER NOT NULL DEFAULT 1,
    recurrence_end TEXT,
    updated_at REAL NOT NULL,
    priority INTEGER,
    PRIMARY KEY (event_id, due_date)
) WITHOUT ROWID)",
        R"(CREATE TABLE bank_imports_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL REFERENCES accounts (id),
    date TEXT NOT NULL,
    description TEXT NOT NULL,
    cents INTEGER NOT NULL,
    occurrence INTEGER NOT NULL,
    category_id INTEGER REFERENCES categories (id) ON DELETE SET NULL,
    imported_at REAL NOT NULL,
    UNIQUE (account_id, date, description, cents, occurrence)
))",
        R"(INSERT INTO bank_imports_new
    (id, account_id, date, description, cents, occurrence, category_id, imported_at)
SELECT id, account_id, date, description, cents, occurrence, category_id, imported_at
FROM bank_imports)",
        "DROP TABLE bank_imports",
        "ALTER TABLE bank_imports_new RENAME TO bank_imports",
        "DELETE FROM sqlite_sequence WHERE name = 'bank_imports'",
        R"(INSERT INTO sqlite_sequence (name, seq) VALUES ('bank_imports', max(
    coalesce((SELECT max(id) FROM bank_imports), 0),
    coalesce((SELECT max(CAST(substr(source, 8) AS INTEGER)) FROM ledger_sources
              WHERE source GLOB 'import:[0-9]*'), 0))))",
    };
    // The first matching WHEN wins. Asset 1010 becomes cash and current, 1510 investing and not
    // current, 1200 operating and current; liability 2500 is financing yet current, 2600 financing
    // and not current. Revenue and expense accounts get NULL for both, and equity has no current
    // flag. A code that does not start with digits casts to 0, so such an asset ends up operating
    // and current. In transaction_links, the key allows a pair to be attached or rejected, not
    // both.
    s[36] = {
        R"(CREATE TABLE transaction_links (
    key TEXT NOT NULL,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK (kind IN ('attached', 'rejected')),
    created_at REAL NOT NULL,
    PRIMARY KEY (key, document_id)
) WITHOUT ROWID)",
        R"(CREATE TABLE vendors (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    email TEXT,
    terms_days INTEGER,
    is_1099 INTEGER NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1
))",
        "ALTER TABLE accounts ADD COLUMN cash_flow TEXT "
        "CHECK (cash_flow IN ('cash', 'operating', 'investing', 'financing'))",
        "ALTER TABLE accounts ADD COLUMN current INTEGER",
        R"(UPDATE accounts SET
    cash_flow = CASE
        WHEN type IN ('revenue', 'expense') THEN NULL
        WHEN type = 'asset' AND CAST(code AS INTEGER) BETWEEN 1000 AND 1099 THEN 'cash'
        WHEN type = 'asset' AND CAST(code AS INTEGER) BETWEEN 1500 AND 1599 THEN 'investing'
        WHEN type = 'liability' AND CAST(code AS INTEGER) >= 2500 THEN 'financing'
        WHEN type = 'equity' THEN 'financing'
        ELSE 'operating' END,
    current = CASE
        WHEN type = 'asset' THEN CAST(code AS INTEGER) < 1400
        WHEN type = 'liability' THEN CAST(code AS INTEGER) NOT BETWEEN 2600 AND 2699
        ELSE NULL END)",
    };
    // cleared_lines leaves the reconciliation out of its primary key, so a journal line can be
    // cleared in one reconciliation at most. Deleting the reconciliation frees its lines to be
    // cleared again; the index lets that cascade find them without a full scan.
    s[37] = {
        R"(CREATE TABLE reconciliations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL REFERENCES accounts (id),
    statement_date TEXT NOT NULL,
    ending_cents INTEGER NOT NULL,
    opening_entry INTEGER REFERENCES journal_entries (id),
    finished_at REAL
))",
        R"(CREATE TABLE cleared_lines (
    reconciliation_id INTEGER NOT NULL REFERENCES reconciliations (id) ON DELETE CASCADE,
    entry_id INTEGER NOT NULL,
    ord INTEGER NOT NULL,
    PRIMARY KEY (entry_id, ord),
    FOREIGN KEY (entry_id, ord) REFERENCES journal_lines (entry_id, ord)
) WITHOUT ROWID)",
        "CREATE INDEX cleared_lines_reconciliation ON cleared_lines (reconciliation_id)",
    };
    // One name may exist as both a person and a place, but once within a kind. Mentions and
    // relations include the document in their key: if two documents state the same relation,
    // deleting one leaves the other's row. The primary key of entity_relations starts with the
    // subject, so finding rows by object or by document needs the two extra indexes.
    s[38] = {
        "ALTER TABLE cards ADD COLUMN people_read INTEGER",
        R"(CREATE TABLE entities (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL CHECK (kind IN ('person', 'organization', 'place')),
    name TEXT NOT NULL,
    name_key TEXT NOT NULL,
    confirmed INTEGER NOT NULL DEFAULT 0,
    hidden INTEGER NOT NULL DEFAULT 0,
    created_at REAL NOT NULL,
    UNIQUE (kind, name_key)
))",
        R"(CREATE TABLE entity_mentions (
    entity_id INTEGER NOT NULL REFERENCES entities (id) ON DELETE CASCADE,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    role TEXT,
    PRIMARY KEY (entity_id, document_id)
) WITHOUT ROWID)",
        "CREATE INDEX entity_mentions_document ON entity_mentions (document_id)",
        R"(CREATE TABLE entity_relations (
    subject_id INTEGER NOT NULL REFERENCES entities (id) ON DELETE CASCADE,
    predicate TEXT NOT NULL,
    object_id INTEGER NOT NULL REFERENCES entities (id) ON DELETE CASCADE,
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    PRIMARY KEY (subject_id, predicate, object_id, document_id)
) WITHOUT ROWID)",
        "CREATE INDEX entity_relations_object ON entity_relations (object_id)",
        "CREATE INDEX entity_relations_document ON entity_relations (document_id)",
    };
    // SQLite cannot alter a CHECK in place, so a new frequency would mean rebuilding this table
    // the way step 35 rebuilds bank_imports.
    s[39] = {
        R"(CREATE TABLE recurring_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    frequency TEXT NOT NULL CHECK (frequency IN ('weekly', 'monthly', 'quarterly', 'yearly')),
    start_date TEXT NOT NULL,
    end_date TEXT,
    lines TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    runs INTEGER NOT NULL DEFAULT 0
))",
    };
    // Zero is refused, so having no budget is expressed by having no row. In a WITHOUT ROWID table
    // SQLite does not make up an integer key, so an insert must give category_id.
    s[40] = {
        R"(CREATE TABLE budgets (
    category_id INTEGER PRIMARY KEY REFERENCES categories (id) ON DELETE CASCADE,
    monthly_cents INTEGER NOT NULL CHECK (monthly_cents > 0)
) WITHOUT ROWID)",
    };
    // With key alone as the primary key, a transaction belongs to one class at most. Deleting a
    // class removes its assignments.
    s[41] = {
        R"(CREATE TABLE classes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    active INTEGER NOT NULL DEFAULT 1
))",
        R"(CREATE TABLE transaction_classes (
    key TEXT PRIMARY KEY,
    class_id INTEGER NOT NULL REFERENCES classes (id) ON DELETE CASCADE
) WITHOUT ROWID)",
    };
    // The checks refuse a life of zero months, so dividing a cost by life_months cannot meet a
    // zero.
    s[42] = {
        R"(CREATE TABLE fixed_assets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    cost_cents INTEGER NOT NULL CHECK (cost_cents > 0),
    salvage_cents INTEGER NOT NULL DEFAULT 0 CHECK (salvage_cents >= 0),
    placed_date TEXT NOT NULL,
    life_months INTEGER NOT NULL CHECK (life_months > 0),
    account_id INTEGER NOT NULL REFERENCES accounts (id),
    disposed_date TEXT,
    months_posted INTEGER NOT NULL DEFAULT 0
))",
    };
    s[43] = {
        R"(CREATE TABLE anomaly_dismissals (
    key TEXT PRIMARY KEY,
    dismissed_at REAL NOT NULL
) WITHOUT ROWID)",
    };
    // Names that differ just in the case of ASCII letters count as equal, so saving "Taxes" beside
    // "taxes" fails unless the old row is replaced.
    s[44] = {
        R"(CREATE TABLE saved_reports (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    spec TEXT NOT NULL,
    saved_at REAL NOT NULL
))",
    };
    // The step column is a text kept with a document and has nothing to do with the numbers of the
    // migration steps. Parts are keyed one by one, so each can be stored as soon as it is done.
    s[45] = {
        R"(CREATE TABLE step_parts (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    step TEXT NOT NULL,
    ord INTEGER NOT NULL,
    body TEXT NOT NULL,
    seconds REAL NOT NULL,
    PRIMARY KEY (document_id, step, ord)
) WITHOUT ROWID)",
    };
}

// Added columns, indexes and data fixes of the later releases (steps 46 to 66).
void lateSteps(std::vector<MigrationStep>& s) {
    s[46] = {"ALTER TABLE fixed_assets ADD COLUMN source TEXT"};
    s[47] = {"ALTER TABLE cards ADD COLUMN currency TEXT"};
    // The column is NULL for turns stored before this step, which keeps them apart from a recorded
    // 0.
    s[48] = {"ALTER TABLE chat_turns ADD COLUMN searched INTEGER"};
    // assembleSteps fills slot 49. The default of 0 makes the notes already stored count as not
    // dismissed.
    s[50] = {"ALTER TABLE pages ADD COLUMN note_dismissed INTEGER NOT NULL DEFAULT 0"};
    // Deleting the item leaves the chat with a NULL here, whereas deleting the whole notebook
    // deletes the chat through notebook_id.
    s[51] = {"ALTER TABLE chats ADD COLUMN item_id INTEGER REFERENCES notebook_items (id) ON DELETE SET NULL"};
    // There is no WHERE because the hash of every document is dropped. Until hashes are stored
    // again, a search by text_sha256 finds no match among the older documents.
    s[52] = {"UPDATE documents SET text_sha256 = NULL"};
    s[53] = {
        R"(CREATE TABLE memories (
    id INTEGER PRIMARY KEY,
    text TEXT NOT NULL,
    added_at REAL NOT NULL
))",
        "ALTER TABLE chats ADD COLUMN summary TEXT",
    };
    // Only receipts without a single transaction row are reset to NULL, the value the column had
    // when step 49 added it. A receipt with at least one row, and cards of other types, keep their
    // mark.
    s[54] = {
        R"(UPDATE cards SET figures_checked = NULL
WHERE type = 'receipt'
  AND NOT EXISTS (SELECT 1 FROM transactions t WHERE t.document_id = cards.document_id))",
    };
    // Slot 55 comes from assembleSteps, as does 58 further down.
    s[56] = {"ALTER TABLE notebook_items ADD COLUMN made_from TEXT"};
    s[57] = {
        R"(CREATE TABLE card_corrections (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    field TEXT NOT NULL,
    value,
    read_value,
    PRIMARY KEY (document_id, field)
) WITHOUT ROWID)",
        "ALTER TABLE event_states ADD COLUMN remind_days INTEGER",
        "ALTER TABLE manual_event_states ADD COLUMN remind_days INTEGER",
        "CREATE TABLE todo_ids (last INTEGER NOT NULL)",
        "INSERT INTO todo_ids (last) SELECT coalesce(max(id), 0) FROM todos",
        R"(CREATE TRIGGER todos_keep_last_id AFTER DELETE ON todos BEGIN
    UPDATE todo_ids SET last = max(last, old.id);
END)",
    };
    // Recovers the new flag for old mail from the custody log. The payload is searched as plain
    // text, so it matches only where the JSON was written without spaces around the colon. The
    // quotes on both sides of the hash make it match a complete value. Origins with no such event
    // keep the default 0.
    s[59] = {
        "ALTER TABLE mail_origins ADD COLUMN message INTEGER NOT NULL DEFAULT 0",
        R"(UPDATE mail_origins SET message = 1
WHERE EXISTS (SELECT 1 FROM custody_events e
              WHERE e.type = 'mail_origin'
                AND instr(e.payload, '"rendered":"1"') > 0
                AND instr(e.payload, '"sha256":"' || mail_origins.sha256 || '"') > 0))",
    };
    // The bell reads the newest notifications first; the kinds were once stored in camel case.
    s[60] = {
        "CREATE INDEX notifications_newest ON notifications (created_at DESC, id DESC)",
        "UPDATE notifications SET kind = 'import_failed' WHERE kind = 'importFailed'",
        "UPDATE notifications SET kind = 'import_finished' WHERE kind = 'importFinished'",
    };
    // A first reconciliation keeps where its period starts: the lines before it make its opening
    // balance, with or without an opening entry.
    s[61] = {"ALTER TABLE reconciliations ADD COLUMN period_start TEXT"};
    // A failed document keeps what kind of failure it was, which decides what its page offers.
    s[62] = {"ALTER TABLE documents ADD COLUMN error_code TEXT"};
    // A card keeps what the figure check left out of it, so that its page can name each figure.
    s[63] = {"ALTER TABLE cards ADD COLUMN figures_left_out TEXT"};
    // How the stored vectors were made; a library without the row holds vectors of the first way.
    s[64] = {"CREATE TABLE chunk_embedding (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL)"};
    // One vector a document, of the text its pages hold, beside those of its chunks; an empty one
    // when the pages hold nothing.
    s[65] = {"CREATE TABLE document_vectors (document_id INTEGER PRIMARY KEY REFERENCES documents (id) ON DELETE "
             "CASCADE, vector BLOB NOT NULL)"};
    // Bank lines by amount within each run of 65,536 ids: an import's new lines take the highest
    // ids, so their entries gather at the index's end rather than across all of it, where at a
    // million lines each insert missed the processor's caches. A look-up by amount seeks once a run.
    s[66] = {
        "DROP INDEX IF EXISTS bank_imports_cents",
        "CREATE INDEX bank_imports_cents ON bank_imports (id >> 16, cents)",
    };
}

} // namespace

// Collects the steps by number, then drops the unused first slot, so step n ends up at index n -
// 1. The texts are built afresh on each call, and the caller owns the result. A new step 67 needs
// the size raised to 68 as well as its own assignment.
std::vector<MigrationStep> migrationStepList() {
    // Indexed by step number; slot 0 stays unused until the list is returned.
    std::vector<MigrationStep> steps(67);
    // Each call writes slots of its own and reads none, so their order among themselves is free.
    // Together they must cover 1 to 66: a slot that none of them fills stays an empty step and
    // raises no error here.
    documentSteps(steps);
    recordSteps(steps);
    middleSteps(steps);
    ledgerSteps(steps);
    lateSteps(steps);
    // Fills the seven gaps that the calls above leave: 14, 17, 26, 27, 49, 55 and 58.
    assembleSteps(steps);
    // Must come after the last assignment, because it moves each step down by one: step 1 goes to
    // index 0 and step 66 to index 65. A write by step number after this would replace the
    // following step.
    steps.erase(steps.begin());
    return steps;
}

} // namespace qor::schema
