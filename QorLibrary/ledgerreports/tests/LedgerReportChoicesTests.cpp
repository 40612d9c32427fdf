// Report settings: their raw texts, the JSON kept in the library and how strictly it is read, and
// saving under a name that differs only in letter case.

#include "testing/BooksTestSupport.h"

#include <ledgerreports/LedgerReportChoices.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <store/books/BookRecordStore.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Rows = LedgerReportChoices::Rows;
using Columns = LedgerReportChoices::Columns;
using A = AccountType;

// Takes the fields in the struct's order, so the settings below read as one line each. The types
// may be listed in any order, since a set sorts them.
LedgerReportChoices spec(Rows rows, std::set<AccountType> types, Columns columns, std::string start, std::string end,
                         std::optional<std::string> range) {
    return {rows, std::move(types), columns, std::move(start), std::move(end), std::move(range)};
}

TEST(ReportSettings, RawTextsMakeACaseOnlyWhenExact) {
    EXPECT_EQ(rawValue(Columns::classes), "Class");
    // Runs through the whole list of row kinds, so a kind added to it is checked too; its text has
    // to lead back to that same kind.
    for (Rows rows : allReportRows) EXPECT_EQ(reportRowKind(rawValue(rows)), rows);
    for (Columns columns : allReportColumns) EXPECT_EQ(reportColumnKind(rawValue(columns)), columns);
    for (const char* text : {"accounts", "ACCOUNTS", " Accounts", "Payee", ""})
        EXPECT_EQ(reportRowKind(text), std::nullopt) << text;
    // Reading neither trims nor folds letter case. The text for class columns is the singular
    // Class, so the plural is refused along with the near misses.
    for (const char* text : {"Classes", "class", "month", "Total ", "Quarterly"})
        EXPECT_EQ(reportColumnKind(text), std::nullopt) << text;
}

TEST(ReportSettings, WritesCompactJSONInFieldOrder) {
    // The set was given expense first, but the text lists revenue first, because a set iterates in
    // the order of the enum's values. Equal settings therefore give the same text however their
    // types were listed.
    EXPECT_EQ(reportSpecText(
                  spec(Rows::accounts, {A::expense, A::revenue}, Columns::month, "2026-01-01", "2026-12-15", "ytd")),
              R"({"rows":"Accounts","types":["revenue","expense"],"columns":"Month",)"
              R"("start":"2026-01-01","end":"2026-12-15","range":"ytd"})");
    // A missing range leaves its key out rather than writing null. Days are written as they stand,
    // even 2025-02-30, which no calendar has, or an empty end.
    EXPECT_EQ(reportSpecText(spec(Rows::payees, {}, Columns::classes, "2025-02-30", "", std::nullopt)),
              R"({"rows":"Payees","types":[],"columns":"Class","start":"2025-02-30","end":""})");
}

TEST(ReportSettings, RoundTripsEveryShape) {
    // The first entry is a default-made one, so the defaults themselves must survive being written
    // and read.
    const std::vector<LedgerReportChoices> specs = {
        {},
        spec(Rows::accounts, {A::asset, A::liability, A::equity, A::revenue, A::expense}, Columns::quarter,
             "2024-11-15", "2025-02-03", "custom"),
        spec(Rows::categories, {A::revenue}, Columns::classes, "2025-01-01", "2025-12-31", "last_year"),
        spec(Rows::payees, {}, Columns::total, "2026-01-01", "2026-12-18", std::nullopt),
        // "custom" keeps a start after its end, and day texts are not read while decoding.
        spec(Rows::categories, {A::expense}, Columns::year, "2026-05-01", "2025-\u00e9t\u00e9", "custom"),
        spec(Rows::accounts, {A::equity}, Columns::month, "", "", "fiscal \u65e5\u672c"),
    };
    for (const LedgerReportChoices& s : specs) {
        const std::string text = reportSpecText(s);
        EXPECT_EQ(reportSpecFromText(text), s) << text;
    }
}

TEST(ReportSettings, ReadsAnyKeyOrderAndRejectsDamage) {
    const LedgerReportChoices yearToDate =
        spec(Rows::accounts, {A::revenue, A::expense}, Columns::month, "2026-01-01", "2026-12-15", "ytd");
    const LedgerReportChoices noRange =
        spec(Rows::categories, {A::revenue, A::expense}, Columns::classes, "2026-01-01", "2026-12-15", std::nullopt);
    struct Case {
        const char* text;
        std::optional<LedgerReportChoices> read;
    };
    // Keys may come in any order, a repeated type counts once, unknown keys such as chart are
    // skipped, and a null range equals an absent one. Day texts are not checked, so x and y are
    // read. The rest is strict: a missing key, text after the closing brace, a value of the wrong
    // JSON type, a name not spelled exactly, or a byte that is not UTF-8 gives nothing rather than
    // partly filled settings.
    const std::vector<Case> cases = {
        {R"({"range":"ytd","end":"2026-12-15","start":"2026-01-01","columns":"Month","types":["expense","revenue"],
            "rows":"Accounts"})",
         yearToDate},
        {R"({"rows":"Accounts","types":["expense","revenue","expense"],"columns":"Month","start":"2026-01-01",
            "end":"2026-12-15","range":"ytd","chart":{"kind":"bar"},"version":2})",
         yearToDate},
        {R"( {"rows":"Categories","types":["revenue","expense"],"columns":"Class","start":"2026-01-01",
            "end":"2026-12-15","range":null} )",
         noRange},
        {R"({"rows":"Categories","types":["revenue","expense"],"columns":"Class","start":"2026-01-01",
            "end":"2026-12-15"})",
         noRange},
        {R"({"rows":"Payees","types":[],"columns":"Total","start":"x","end":"y"})",
         spec(Rows::payees, {}, Columns::total, "x", "y", std::nullopt)},
        // Damaged: each makes the whole settings text unreadable.
        {"", std::nullopt},
        {"not json", std::nullopt},
        {R"([{"rows":"Accounts"}])", std::nullopt},
        {R"({"rows":"Accounts","types":[],"columns":"Month","start":"a","end":"b"} trailing)", std::nullopt},
        {R"({"rows":"Accounts","types":[],"columns":"Month","start":"a"})", std::nullopt},
        {R"({"rows":"accounts","types":[],"columns":"Month","start":"a","end":"b"})", std::nullopt},
        {R"({"rows":"Categories","types":[],"columns":"Classes","start":"a","end":"b"})", std::nullopt},
        {R"({"rows":"Accounts","types":["Revenue"],"columns":"Month","start":"a","end":"b"})", std::nullopt},
        {R"({"rows":"Accounts","types":"revenue","columns":"Month","start":"a","end":"b"})", std::nullopt},
        {R"({"rows":"Accounts","types":[3],"columns":"Month","start":"a","end":"b"})", std::nullopt},
        {R"({"rows":"Accounts","types":[],"columns":"Month","start":20260101,"end":"b"})", std::nullopt},
        {R"({"rows":"Accounts","types":[],"columns":"Month","start":"a","end":"b","range":7})", std::nullopt},
        {"{\"rows\":\"Accounts\",\"types\":[],\"columns\":\"Month\",\"start\":\"\xff\",\"end\":\"b\"}", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(reportSpecFromText(c.text), c.read) << c.text;
}

using ReportSettingsBooks = BooksTest;

TEST_F(ReportSettingsBooks, SavedInTheLibraryAndReadBack) {
    const LedgerReportChoices taxes =
        spec(Rows::categories, {A::expense}, Columns::quarter, "2025-01-01", "2025-12-31", "last_year");
    const LedgerReportChoices monthly =
        spec(Rows::accounts, {A::revenue, A::expense}, Columns::month, "2026-01-01", "2026-12-15", "ytd");
    // The id is kept to show below that saving again updates this row instead of adding one.
    const std::int64_t id = store->bookRecords().saveReport("Taxes", reportSpecText(taxes));
    store->bookRecords().saveReport("Caf\u00e9 \u00fcber alles", reportSpecText(monthly));
    // A name that differs only in letter case replaces the stored report's settings and keeps its name.
    EXPECT_EQ(store->bookRecords().saveReport("  taxes\n", reportSpecText(monthly)), id);
    // Written straight into the table, since the broken text has to get in without passing through
    // reportSpecText. Only the small a in accounts makes it unreadable.
    store->database().withConnection([](const SQLConnection& c) {
        c.execute("INSERT INTO saved_reports (name, spec, saved_at) VALUES ('Broken', "
                  "'{\"rows\":\"accounts\",\"types\":[],\"columns\":\"Month\",\"start\":\"a\",\"end\":\"b\"}', 0)");
    });
    const std::vector<SavedReport> saved = store->bookRecords().savedReports();
    // Three rows, though four were written: the second save of taxes went into the first. The name
    // was trimmed before matching, and the list comes sorted by name, not in the order of saving.
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].name, "Broken");
    // The list hands out the stored text unread, so one damaged report doesn't keep the others
    // from being listed; the damage shows only on decoding.
    EXPECT_EQ(reportSpecFromText(saved[0].spec), std::nullopt);
    EXPECT_EQ(damagedReportNote(saved[0].name), "\u201cBroken\u201d can't be opened; its saved settings are damaged.");
    EXPECT_EQ(saved[1].name, "Caf\u00e9 \u00fcber alles");
    EXPECT_EQ(reportSpecFromText(saved[1].spec), monthly);
    EXPECT_EQ(saved[2].id, id);
    EXPECT_EQ(saved[2].name, "Taxes");
    // Taxes kept its name and id but now holds the monthly settings it was saved with last.
    EXPECT_EQ(reportSpecFromText(saved[2].spec), monthly);
}

} // namespace
} // namespace qor::test
