/*
 * Brings a library's tables to the schema this program expects, using SQLite's user_version as the
 * count of steps already applied. Steps beyond that count are run in order, while earlier ones are
 * only checked for columns that are absent. The new count is then stored, and card file names
 * containing a space are made anew.
 */
#include "store/ImportStore.h"

#include <nlohmann/json.hpp>

#include <regex>

namespace qor {

namespace {

const char* const newerLibraryText = "This library was made by a newer version of the app. Update the app to open it.";

// A missing or non-integer answer counts as 0, the value a new SQLite database also reports, so
// every step is then run.
std::int64_t storedVersion(const SQLConnection& connection) {
    const SQLRows rows = connection.query("PRAGMA user_version");
    if (rows.empty() || rows[0].empty()) return 0;
    return rows[0][0].intValue().value_or(0);
}

bool containsAny(const std::string& text, std::initializer_list<const char*> needles) {
    for (const char* needle : needles)
        if (text.find(needle) != std::string::npos) return true;
    return false;
}

// A step whose first statement finds its column or object present was applied already.
void runStep(const SQLConnection& connection, const MigrationStep& step) {
    for (std::size_t i = 0; i < step.size(); ++i) {
        try {
            connection.query(step[i]);
        } catch (const SQLError& error) {
            // Only the first statement may fail this way, and the rest of the step is then
            // skipped; the same error further on is thrown. A step that may meet its own earlier
            // result must therefore open with the statement that fails when repeated.
            if (i == 0 && containsAny(error.what(), {"duplicate column name", "already exists"})) return;
            throw;
        }
    }
}

bool hasColumn(const SQLConnection& connection, const std::string& table, const std::string& column) {
    // The second field of a table_info row is the column's name.
    for (const SQLRow& row : connection.query("PRAGMA table_info(" + table + ")"))
        if (row.size() > 1 && row[1].textValue() == column) return true;
    return false;
}

// Every column an applied step adds is present after each open, whatever the version claims.
void repairColumns(const SQLConnection& connection, const MigrationStep& step) {
    // Captures table and column: "ALTER TABLE cards ADD COLUMN people_read" gives `cards` and
    // `people_read`. Names in quotes don't match, so such a column would not be repaired.
    static const std::regex addColumn(R"(^\s*ALTER TABLE (\w+) ADD COLUMN (\w+))", std::regex::icase);
    for (const std::string& statement : step) {
        std::smatch match;
        if (!std::regex_search(statement, match, addColumn)) continue;
        // Runs the step's own statement, so type and default are as first written; the step's
        // other statements, such as updates, are not repeated.
        if (!hasColumn(connection, match[1].str(), match[2].str())) connection.query(statement);
    }
}

// Without a namer, or when it gives no name for a document, the stored name stays. A name that
// keeps a space is tried again at the next migration.
void fixCardFileNames(const SQLConnection& connection, const DocumentHooks& hooks) {
    const auto& namer = hooks.cardFileName;
    const SQLRows rows = connection.query("SELECT document_id FROM cards WHERE file_name LIKE '% %'");
    if (!namer) return;
    for (const SQLRow& row : rows) {
        const auto documentID = row[0].intValue();
        if (!documentID) continue;
        const auto name = namer(connection, *documentID, StoreCore::handwritingFlags(connection, *documentID));
        if (!name) continue;
        connection.execute("UPDATE cards SET file_name = ?2 WHERE document_id = ?1", {*documentID, *name});
    }
}

} // namespace

const std::vector<MigrationStep>& ImportStore::migrationSteps() {
    static const std::vector<MigrationStep> steps = schema::migrationStepList();
    return steps;
}

void ImportStore::migrate(const SQLConnection& connection, const std::vector<MigrationStep>& steps,
                          const DocumentHooks& hooks) {
    const auto count = static_cast<std::int64_t>(steps.size());
    const std::int64_t version = storedVersion(connection);
    // Thrown before any statement changes the library.
    if (version > count) throw SQLError(newerLibraryText);
    // With version 3 and 5 steps, steps 1 to 3 are checked for columns and 4 and 5 are run.
    for (std::int64_t n = 1; n <= count; ++n) {
        const MigrationStep& step = steps[static_cast<std::size_t>(n - 1)];
        if (n > version)
            runStep(connection, step);
        else
            repairColumns(connection, step);
    }
    connection.query("PRAGMA user_version = " + std::to_string(count));
    fixCardFileNames(connection, hooks);
}

} // namespace qor
