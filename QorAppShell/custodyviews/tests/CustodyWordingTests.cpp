// The sentences a custody event is told in: titles with their special cases, details by type and
// what happens when the data lack a key or hold something odd.

#include "custodyviews/CustodyWording.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Builds custody events by hand and compares the title, the detail and the origin sentence made
// from them with fixed texts, so no library or widget is needed. An event is just a type and a map
// of text values, and leaving the map out tests what happens when every key is missing. The two
// larger tests loop over tables of cases and print the type of a case that fails. Details also
// depend on the default locale, which their test sets and puts back.
CustodyStep step(std::string type, std::map<std::string, std::string> data = {}) {
    CustodyStep made;
    made.type = std::move(type);
    made.data = std::move(data);
    return made;
}

TEST(CustodyWording, TitlesFollowTheirDataBeforeTheTable) {
    struct Case {
        CustodyStep step;
        const char* title;
    };
    // A key counts by being there, even with an empty value: `other_deleted` with "" still changes
    // the title. `reverses` wins over `entry` when both are given. A type without a title of its
    // own is turned into words, one space for each underscore, so "odd__gap_" keeps its double
    // space and the one at the end.
    const Case cases[] = {
        {step("duplicate_kept", {{"other_deleted", ""}}), "Kept: the other copy was deleted"},
        {step("duplicate_kept"), "Kept: not a duplicate"},
        {step("ledger_entry", {{"reverses", "12"}, {"entry", "13"}}), "Taken off the books"},
        {step("ledger_entry", {{"entry", "13"}}), "Posted to the books"},
        {step("fetch_step", {{"kind", "download"}, {"by", "recipe"}}), "Downloaded from a website"},
        {step("fetch_step", {{"kind", "click"}}), "A step in the browser"},
        {step("document_saved"), "Read and saved"},
        {step("home_currency"), "Currency set"},
        {step("brand_new_KIND"), "Brand New Kind"},
        {step("odd__gap_"), "Odd  Gap "},
    };
    for (const Case& c : cases) EXPECT_EQ(custodyTitle(c.step), QString::fromUtf8(c.title)) << c.step.type;
}

TEST(CustodyWording, DetailsByTypeAndWhatTheirDataHold) {
    // Sizes are written with the default locale's decimal sign, so it is fixed here to get "2.4
    // MB" on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        CustodyStep step;
        // Empty means the event must have no detail at all, which is different from an empty text.
        std::optional<const char*> detail;
    };
    // Parts that can't be read drop out and the rest stay: an unknown origin still leaves the
    // photo part, and "12 KB" as a byte count gives no size. Counts are compared as text, so "1"
    // gives "1 page" but "01" gives "01 pages". `rendered` counts for "1" and not for "true".
    // Duplicates without `added` give nothing.
    const Case cases[] = {
        {step("document_added", {{"origin", "browser:9f2c"}, {"converted_from", "heic"}, {"bytes", "2400000"}}),
         "Added from a website · Made into a PDF from a photo · 2.4 MB"},
        {step("document_added", {{"origin", "watched_folder"}, {"bytes", "12 KB"}}), "Added from the watched folder"},
        {step("document_added", {{"origin", "carrier pigeon"}, {"converted_from", "png"}}),
         "Made into a PDF from a photo"},
        {step("document_added", {{"origin", "iphone:"}}), "Added from a phone or tablet"},
        {step("document_added", {{"bytes", "-5x"}}), std::nullopt},
        {step("document_saved", {{"pages", "1"}}), "1 page"},
        {step("document_saved", {{"pages", "01"}}), "01 pages"},
        {step("document_saved", {{"pages", "0"}}), "0 pages"},
        {step("document_saved"), std::nullopt},
        {step("document_edited", {{"field", "due date"}}), "Changed the due date"},
        {step("ledger_entry", {{"reverses", "12"}, {"entry", "13"}}), "Reverses journal entry 12"},
        {step("ledger_entry", {{"entry", "13"}}), "Journal entry 13"},
        {step("mail_origin"), "From an email"},
        {step("mail_origin", {{"sender_domain", "städtwerke.de"}, {"rendered", "1"}, {"converted_from", "jpg"}}),
         "From städtwerke.de, saved as a PDF, a photo made into a PDF"},
        {step("mail_origin", {{"rendered", "true"}}), "From an email"},
        {step("exported", {{"kind", "pdfa"}}), "An archive copy (PDF/A)"},
        {step("exported", {{"kind", "history"}}), std::nullopt},
        {step("exported"), std::nullopt},
        {step("fetch_step", {{"kind", "download"}, {"by", "recipe"}}), "By your recipe"},
        {step("fetch_step", {{"by", "robot"}}), std::nullopt},
        {step("bank_csv_imported", {{"added", "206"}, {"duplicates", "4"}}), "206 added, 4 already imported"},
        {step("bank_csv_imported", {{"added", "0"}}), "0 added"},
        {step("bank_csv_imported", {{"duplicates", "4"}}), std::nullopt},
        {step("bank_rows_deleted", {{"count", "1"}}), "1 row"},
        {step("bank_rows_deleted", {{"count", "1,000"}}), "1,000 rows"},
        {step("unlocked", {{"pages", "3"}}), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto detail = custodyDetail(c.step);
        if (c.detail)
            EXPECT_EQ(detail, QString::fromUtf8(*c.detail)) << c.step.type;
        else
            EXPECT_FALSE(detail) << c.step.type << ": " << detail->toStdString();
    }
    // The default locale is shared by the whole process. The checks above are EXPECTs, which don't
    // leave the test, so this is reached even after a failed case.
    QLocale::setDefault(QLocale::c());
}

// "email:a:b" is looked up as "email", whatever follows. In ":drop" nothing stands before the
// colon, so there is no sentence. Case matters too, and a missing origin gives none.
TEST(CustodyWording, OriginSentencesCutAtTheFirstColon) {
    EXPECT_EQ(originSentence(std::string("email:a:b")), QStringLiteral("Added from an email"));
    EXPECT_EQ(originSentence(std::string("sample")), QStringLiteral("Added from the samples"));
    EXPECT_FALSE(originSentence(std::string(":drop")));
    EXPECT_FALSE(originSentence(std::string("Drop")));
    EXPECT_FALSE(originSentence(std::nullopt));
}

} // namespace
} // namespace qor
