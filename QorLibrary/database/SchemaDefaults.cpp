// The steps assembled from tables of names: default rows and long runs of added columns.
// The names are fixed texts of this file, never outside input.

#include "database/Schema.h"

namespace qor::schema {

// Builds seven of the migration steps as lists of SQL texts; nothing here runs them. The default
// categories and the chart of accounts are static tables whose rows become INSERT and UPDATE
// statements, while plain runs of new columns become ALTER TABLE statements through addColumns.
// The two tables are tied by account code: step 14 inserts the categories, then step 17 creates
// the accounts and links each category to one by its code. assembleSteps puts the finished steps
// into the caller's list at their own numbers.
const std::vector<DefaultCategory>& defaultCategories() {
    // Row order is data: step 14 numbers the rows from 1 into sort_order, so Groceries & Supplies
    // gets 1 and Other gets 18. Names must differ in more than letter case, since the column is
    // UNIQUE COLLATE NOCASE. Several categories may share an account, as the two on 6140 do.
    static const std::vector<DefaultCategory> categories = {
        {"Groceries & Supplies", "🛒", "emerald", "6140"},
        {"Eating Out", "🍔", "orange", "6170"},
        {"Bills & Utilities", "💡", "yellow", "6180"},
        {"Rent", "🏠", "indigo", "6110"},
        {"Transport", "🚗", "sky", "6010"},
        {"Shopping", "🛍️", "pink", "6140"},
        {"Health", "🏥", "red", "6050"},
        {"Insurance", "🛡️", "violet", "6060"},
        {"Subscriptions", "📱", "blue", "6250"},
        {"Office & Supplies", "🖨️", "slate", "6090"},
        {"Professional Services", "💼", "amber", "6080"},
        {"Payroll", "💰", "lime", "6190"},
        {"Travel", "✈️", "cyan", "6160"},
        {"Bank Fees", "🏦", "stone", "6210"},
        {"Marketing", "📣", "fuchsia", "6000"},
        {"Income", "💵", "green", "4000"},
        // Step 17 links it to 1000; step 55 moves it to 1350 "Transfers in Transit".
        {"Transfer", "🔄", "gray", "1000"},
        {"Other", "📦", "slate", "6900"},
    };
    return categories;
}

// Codes must be unique, and each type must be one of the five that the CHECK on accounts allows,
// or step 17 fails. The numbers carry meaning too: step 36 derives cash flow and current status
// from their ranges, so 1010 counts as cash and 1510 as investing.
const std::vector<DefaultAccount>& defaultChart() {
    static const std::vector<DefaultAccount> chart = {
        {"1000", "Checking Account", "asset"},
        {"1010", "Savings Account", "asset"},
        {"1020", "Petty Cash", "asset"},
        {"1100", "Accounts Receivable", "asset"},
        {"1200", "Inventory", "asset"},
        {"1300", "Prepaid Expenses", "asset"},
        {"1400", "Security Deposits", "asset"},
        {"1500", "Equipment", "asset"},
        {"1510", "Furniture & Fixtures", "asset"},
        {"1520", "Vehicles", "asset"},
        {"1530", "Leasehold Improvements", "asset"},
        {"1600", "Accumulated Depreciation", "asset"},
        {"2000", "Accounts Payable", "liability"},
        {"2100", "Credit Card Payable", "liability"},
        {"2200", "Accrued Expenses", "liability"},
        {"2300", "Payroll Tax Payable", "liability"},
        {"2400", "Sales Tax Payable", "liability"},
        {"2500", "Short-Term Loans", "liability"},
        {"2600", "Long-Term Notes Payable", "liability"},
        {"2700", "Line of Credit", "liability"},
        {"3000", "Owner's Equity", "equity"},
        {"3100", "Owner's Draws", "equity"},
        {"3200", "Retained Earnings", "equity"},
        {"4000", "Sales Revenue", "revenue"},
        {"4100", "Service Revenue", "revenue"},
        {"4200", "Other Income", "revenue"},
        {"4300", "Interest Income", "revenue"},
        {"4400", "Returns & Allowances", "revenue"},
        {"5000", "Cost of Goods Sold", "expense"},
        {"5010", "Direct Materials", "expense"},
        {"5020", "Direct Labor", "expense"},
        {"5030", "Shipping & Freight", "expense"},
        {"6000", "Advertising", "expense"},
        {"6010", "Car & Truck Expenses", "expense"},
        {"6020", "Commissions & Fees", "expense"},
        {"6030", "Contract Labor", "expense"},
        {"6040", "Depreciation", "expense"},
        {"6050", "Employee Benefits", "expense"},
        {"6060", "Insurance", "expense"},
        {"6070", "Interest - Business", "expense"},
        {"6080", "Legal & Professional", "expense"},
        {"6090", "Office Expense", "expense"},
        {"6100", "Pension & Profit-Sharing", "expense"},
        {"6110", "Rent - Business Property", "expense"},
        {"6120", "Rent - Equipment", "expense"},
        {"6130", "Repairs & Maintenance", "expense"},
        {"6140", "Supplies", "expense"},
        {"6150", "Taxes & Licenses", "expense"},
        {"6160", "Travel", "expense"},
        {"6170", "Meals", "expense"},
        {"6180", "Utilities", "expense"},
        {"6190", "Wages", "expense"},
        {"6200", "Home Office", "expense"},
        {"6210", "Bank Fees & Charges", "expense"},
        {"6220", "Software & Technology", "expense"},
        {"6230", "Telephone & Internet", "expense"},
        {"6240", "Education & Training", "expense"},
        {"6250", "Dues & Subscriptions", "expense"},
        {"6260", "Postage & Shipping", "expense"},
        {"6270", "Printing & Reproduction", "expense"},
        {"6280", "Charitable Contributions", "expense"},
        {"6900", "Other Expenses", "expense"},
    };
    return chart;
}

namespace {

// Makes an SQL string literal by doubling each single quote: Owner's Equity becomes 'Owner''s
// Equity'. Icons pass through byte by byte unchanged, because no byte of a multi-byte UTF-8
// character equals the quote.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Both texts go into the statement unquoted, so they must be valid SQL as they stand.
struct Column {
    const char* name;
    const char* type;
};

// Appends one statement a column, since SQLite's ALTER TABLE adds a single column at a time. The
// pair time and TEXT for cards gives "ALTER TABLE cards ADD COLUMN time TEXT". With no default
// given, rows that already exist read NULL in the new column.
void addColumns(MigrationStep& step, const char* table, std::initializer_list<Column> columns) {
    for (const Column& column : columns)
        step.push_back(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column.name + " " + column.type);
}

MigrationStep categoriesStep() {
    // transaction_categories is keyed by what a transaction says, not by its ord, so a choice does
    // not depend on line order. Two lines of one document with the same date, merchant and cents
    // therefore share one category.
    MigrationStep step = {
        R"(CREATE TABLE categories (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    icon TEXT NOT NULL,
    color TEXT NOT NULL,
    sort_order INTEGER NOT NULL
))",
        R"(CREATE TABLE transaction_categories (
    document_id INTEGER NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    date TEXT NOT NULL,
    merchant TEXT NOT NULL,
    cents INTEGER NOT NULL,
    category_id INTEGER NOT NULL REFERENCES categories (id) ON DELETE CASCADE,
    PRIMARY KEY (document_id, date, merchant, cents)
) WITHOUT ROWID)",
        R"(CREATE TABLE merchant_rules (
    merchant TEXT PRIMARY KEY COLLATE NOCASE,
    category_id INTEGER NOT NULL REFERENCES categories (id) ON DELETE CASCADE
))",
    };
    int position = 0;
    // These inserts must follow the CREATE TABLE above. The increment comes before the use, so
    // positions run from 1 to 18.
    for (const DefaultCategory& c : defaultCategories())
        step.push_back("INSERT INTO categories (name, icon, color, sort_order) VALUES (" + quoted(c.name) + ", " +
                       quoted(c.icon) + ", " + quoted(c.color) + ", " + std::to_string(++position) + ")");
    return step;
}

// The shared tail of the four journal triggers, with a leading space to part it from the table
// name. ABORT undoes the whole statement that fired it. The body holds a semicolon of its own, so
// a step's text must not be split at semicolons.
const char* const immutableTrigger = R"( BEGIN
    SELECT RAISE(ABORT, 'posted entries are immutable: reverse instead');
END)";

// Order matters here: the accounts must exist before their rows go in, and the rows before the
// categories look up their ids. Journal rows cannot be changed, so an entry is undone by another
// that names it in reverses; UNIQUE there allows one reversal an entry, while the NULLs of
// ordinary entries do not clash.
MigrationStep booksStep() {
    // The CHECK on journal_lines wants exactly one side to be zero: debit 500 with credit 0 gives
    // 0 + 1 = 1 and passes, 0 with 0 gives 2, and 500 with 500 gives 0. That debits equal credits
    // over a whole entry is not something the table checks.
    MigrationStep step = {
        R"(CREATE TABLE accounts (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    type TEXT NOT NULL CHECK (type IN ('asset', 'liability', 'equity', 'revenue', 'expense')),
    active INTEGER NOT NULL DEFAULT 1
))",
        "ALTER TABLE categories ADD COLUMN account_id INTEGER REFERENCES accounts (id)",
        R"(CREATE TABLE funding_accounts (
    source TEXT NOT NULL CHECK (source IN ('bank', 'card')),
    issuer TEXT NOT NULL COLLATE NOCASE,
    account_id INTEGER NOT NULL REFERENCES accounts (id),
    PRIMARY KEY (source, issuer)
) WITHOUT ROWID)",
        R"(CREATE TABLE journal_entries (
    id INTEGER PRIMARY KEY,
    date TEXT NOT NULL,
    memo TEXT NOT NULL,
    document_id INTEGER,
    reverses INTEGER UNIQUE REFERENCES journal_entries (id),
    posted_at REAL NOT NULL
))",
        "CREATE INDEX journal_entries_date ON journal_entries (date)",
        R"(CREATE TABLE journal_lines (
    entry_id INTEGER NOT NULL REFERENCES journal_entries (id),
    ord INTEGER NOT NULL,
    account_id INTEGER NOT NULL REFERENCES accounts (id),
    debit INTEGER NOT NULL CHECK (debit >= 0),
    credit INTEGER NOT NULL CHECK (credit >= 0),
    CHECK ((debit = 0) + (credit = 0) = 1),
    PRIMARY KEY (entry_id, ord)
) WITHOUT ROWID)",
        R"(CREATE TABLE ledger_sources (
    source TEXT PRIMARY KEY,
    sha256 TEXT,
    entry_id INTEGER NOT NULL UNIQUE REFERENCES journal_entries (id),
    signature TEXT NOT NULL
) WITHOUT ROWID)",
        std::string("CREATE TRIGGER journal_entries_no_update BEFORE UPDATE ON journal_entries") + immutableTrigger,
        std::string("CREATE TRIGGER journal_entries_no_delete BEFORE DELETE ON journal_entries") + immutableTrigger,
        std::string("CREATE TRIGGER journal_lines_no_update BEFORE UPDATE ON journal_lines") + immutableTrigger,
        std::string("CREATE TRIGGER journal_lines_no_delete BEFORE DELETE ON journal_lines") + immutableTrigger,
    };
    for (const DefaultAccount& a : defaultChart())
        step.push_back("INSERT INTO accounts (code, name, type) VALUES (" + quoted(a.code) + ", " + quoted(a.name) +
                       ", " + quoted(a.type) + ")");
    // Matches by name, so a category renamed before this step runs is left without an account. A
    // code absent from the chart would store NULL without an error, which is why both tables must
    // agree.
    for (const DefaultCategory& c : defaultCategories())
        step.push_back("UPDATE categories SET account_id = (SELECT id FROM accounts WHERE code = " +
                       quoted(c.accountCode) + ") WHERE name = " + quoted(c.name));
    // Equal lines on one day can both be kept if their occurrence differs; the same five values
    // twice are refused. Deleting a category leaves its lines in place without one. Step 35
    // rebuilds this table to stop ids from being reused.
    step.push_back(R"(CREATE TABLE bank_imports (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts (id),
    date TEXT NOT NULL,
    description TEXT NOT NULL,
    cents INTEGER NOT NULL,
    occurrence INTEGER NOT NULL,
    category_id INTEGER REFERENCES categories (id) ON DELETE SET NULL,
    imported_at REAL NOT NULL,
    UNIQUE (account_id, date, description, cents, occurrence)
))");
    return step;
}

MigrationStep cardDetailsStep() {
    MigrationStep step;
    addColumns(step, "cards",
               {{"time", "TEXT"},
                {"location", "TEXT"},
                {"reference", "TEXT"},
                {"author", "TEXT"},
                {"recipient", "TEXT"},
                {"category", "TEXT"},
                {"tags", "TEXT"},
                {"expires_at", "TEXT"},
                {"subtotal_cents", "INTEGER"},
                {"tax_cents", "INTEGER"},
                {"tip_cents", "INTEGER"}});
    // card_items comes from step 12, so this step cannot move ahead of it.
    addColumns(step, "card_items", {{"unit_cents", "INTEGER"}});
    return step;
}

MigrationStep statementStep() {
    MigrationStep step;
    // Money is held in whole cents and the two rates as REAL; the rewards are TEXT, so they cannot
    // be summed as they stand.
    addColumns(step, "cards", {{"account_number", "TEXT"},        {"account_holder", "TEXT"},
                               {"institution", "TEXT"},           {"account_type", "TEXT"},
                               {"period_start", "TEXT"},          {"period_end", "TEXT"},
                               {"rewards_earned", "TEXT"},        {"rewards_redeemed", "TEXT"},
                               {"rewards_balance", "TEXT"},       {"opening_cents", "INTEGER"},
                               {"closing_cents", "INTEGER"},      {"deposits_cents", "INTEGER"},
                               {"withdrawals_cents", "INTEGER"},  {"fees_cents", "INTEGER"},
                               {"interest_cents", "INTEGER"},     {"minimum_payment_cents", "INTEGER"},
                               {"credit_limit_cents", "INTEGER"}, {"available_credit_cents", "INTEGER"},
                               {"purchase_apr", "REAL"},          {"cash_apr", "REAL"}});
    addColumns(step, "transactions",
               {{"post_date", "TEXT"}, {"reference", "TEXT"}, {"type", "TEXT"}, {"balance_cents", "INTEGER"}});
    return step;
}

MigrationStep itemDetailsStep() {
    MigrationStep step;
    addColumns(step, "card_items",
               {{"department", "TEXT"},
                {"code", "TEXT"},
                {"tax_code", "TEXT"},
                {"category", "TEXT"},
                {"regular_cents", "INTEGER"},
                {"savings_cents", "INTEGER"}});
    // Step 54 later sets figures_checked back to NULL for some receipts.
    addColumns(step, "cards", {{"checks_dismissed", "TEXT"}, {"figures_checked", "INTEGER"}});
    return step;
}

// Moves the Transfer category off the checking account while respecting what the user has set up.
// If 1350 already exists under another name, the insert is skipped, the account stays as it is and
// the category keeps its link. A category that no longer points to 1000 is left alone too.
MigrationStep transfersStep() {
    // Code and name must both match, so that a user's own 1350 is not taken for this account.
    const std::string transit = "code = '1350' AND name = 'Transfers in Transit'";
    // The new row sets cash_flow and current itself, because step 36 filled them just for accounts
    // that existed then. The EXISTS test guards the last update: without it, a missing transit
    // account would make the subquery NULL and clear the category's link.
    return {
        "CREATE INDEX journal_lines_account ON journal_lines (account_id)",
        "CREATE INDEX bank_imports_cents ON bank_imports (cents)",
        "INSERT INTO accounts (code, name, type) SELECT '1350', 'Transfers in Transit', 'asset' "
        "WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE code = '1350')",
        "UPDATE accounts SET cash_flow = 'operating', current = 1 WHERE " + transit,
        "UPDATE categories SET account_id = (SELECT id FROM accounts WHERE " + transit +
            ") WHERE name = 'Transfer' AND account_id = (SELECT id FROM accounts WHERE code = '1000') "
            "AND EXISTS (SELECT 1 FROM accounts WHERE type = 'asset' AND " +
            transit + ")",
    };
}

MigrationStep expiryStep() {
    MigrationStep step;
    // These join expires_at, which step 26 added to the same table.
    addColumns(step, "cards", {{"expires_kind", "TEXT"}, {"starts_at", "TEXT"}});
    return step;
}

} // namespace

// The list must already reach slot 58, since indexing is unchecked and does not grow it. Slot 0
// must still be there: once it is removed, each step would land one place too late. Whatever a
// slot held before is replaced.
void assembleSteps(std::vector<MigrationStep>& steps) {
    steps[14] = categoriesStep();
    steps[17] = booksStep();
    steps[26] = cardDetailsStep();
    steps[27] = statementStep();
    steps[49] = itemDetailsStep();
    steps[55] = transfersStep();
    steps[58] = expiryStep();
}

} // namespace qor::schema
