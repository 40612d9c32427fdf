// The note after a model-written report: figures and dates no source prints, citations of sources
// that do not exist, file names no document bears. Given reply texts stand in for the model.
#include "base/HomeCurrency.h"
#include "search/ReportCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using ::testing::ElementsAre;

// Citations count these from 1, so [1] is the invoice, [2] the coffee receipt and [3] the lease.
const std::vector<std::string> sources{"Invoice 12 from Acme, dated 2024-01-05. Amount due 100.00 and 25.50.",
                                       "Receipt: coffee 4.25, paid on March 3, 2024.", "Lease for Unit 4."};
const std::vector<std::string> names{"acme-invoice-12.pdf", "Scan 2024-03-03.JPG", "lease.pdf"};

TEST(ReportCheck, ASoundReportIsLeftAsItIs) {
    // Every figure and date here is printed in a source, and 1, 2 and 3 all exist, so no note is
    // due and the report comes back unchanged.
    const std::string report = "# Costs\n\nAcme billed 100.00 on 2024-01-05 [1]; coffee was 4.25 [2, 3].";
    EXPECT_EQ(ReportCheck::checkNote(report, sources, names), std::nullopt);
    EXPECT_EQ(ReportCheck::withCheckNote(report, sources, names), report);
}

TEST(ReportCheck, TheNoteNamesFiguresDatesAndMissingSources) {
    // 412.50 stands twice in the report and once in the note. The dates and the source numbers
    // come out in ascending order, though the report has the later date and [4] first. [0] is
    // missing too, as numbering starts at 1.
    const std::string report = "Paid 412.50 on 2024-03-01 [4], and 412.50 again on 2024-02-01; also 100.00 on "
                               "2024-01-05 [1] and 9.99 [0].";
    EXPECT_EQ(ReportCheck::checkNote(report, sources, names),
              "Check against the documents: no source prints 412.50, 9.99, 2024-02-01 or 2024-03-01. There's no "
              "source [0] or [4]; there are 3.");
    // The note follows after a blank line. Its first finding runs on from the colon in lower case
    // ("there's"), while a later one opens its own sentence ("There's").
    EXPECT_EQ(ReportCheck::withCheckNote("See [2].", {}, names),
              "See [2].\n\nCheck against the documents: there's no source [2]; there are 0.");
    EXPECT_EQ(ReportCheck::checkNote("Total 1.00", sources, names),
              "Check against the documents: no source prints 1.00.");
}

TEST(ReportCheck, AFileNameThatNamesNoDocumentIsNoted) {
    struct Case {
        std::string text;
        std::vector<std::string> unknown;
    };
    // Unknown names are listed once each, in the order they appear, and case is ignored when
    // comparing. invoice-12.pdf stays unknown although acme-invoice-12.pdf ends with it: a hyphen
    // doesn't begin a last word as a space does. lease.pdfs and acme.com aren't taken for file
    // names at all.
    const Case cases[] = {
        {"From acme-invoice-12.pdf [1] and ACME-INVOICE-12.PDF.", {}},
        // A name with a space is seen from its last word, and that alone names it.
        {"The photo 2024-03-03.jpg shows 4.25 [2].", {}},
        {"See receipt_2024.pdf, receipt_2024.pdf again, and (invoice-12.pdf).", {"receipt_2024.pdf", "invoice-12.pdf"}},
        // A document's name inside a longer one is not that document.
        {"old_lease.pdf and lease.pdfs", {"old_lease.pdf"}},
        {"Amounts 1,250.00 and 4.25, the site acme.com, a file.", {}},
        {"Übersicht_März.PDF", {"Übersicht_März.PDF"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReportCheck::unknownFileNames(c.text, names), c.unknown) << c.text;

    // With all three findings present, figures come first, then source numbers, then file names.
    EXPECT_EQ(ReportCheck::checkNote("Acme billed 100.00 [1] (receipt_2024.pdf) and 7.00 [5].", sources, names),
              "Check against the documents: no source prints 7.00. There's no source [5]; there are 3. No document "
              "is named receipt_2024.pdf.");
    // This check takes no sources, so it speaks of file names alone.
    EXPECT_EQ(ReportCheck::nameNote("In scan.png and lease.pdf.", names),
              "Check against the documents: no document is named scan.png.");
    EXPECT_EQ(ReportCheck::nameNote("In lease.pdf.", names), std::nullopt);
    // A library with no documents: every name is one no document bears.
    EXPECT_EQ(ReportCheck::nameNote("In lease.pdf.", {}),
              "Check against the documents: no document is named lease.pdf.");
}

TEST(ReportCheck, ATotalOfTheListedAmountsNeedsNoSource) {
    // 100.00 + 25.50 + 4.25 is 129.75. No source prints that total, but the report's own list
    // accounts for it.
    const std::string report = "- Acme: 100.00\n- Acme: 25.50\n- Coffee: 4.25\n\nTotal: 129.75";
    EXPECT_TRUE(ReportCheck::isRecomputedTotal("129.75", report, sources));
    EXPECT_EQ(ReportCheck::checkNote(report, sources, names), std::nullopt);
    // The list adds up to 100.00, so 1,100.00 is no recomputed total and has to be noted.
    EXPECT_EQ(ReportCheck::checkNote("- Acme: 100.00\nTotal: 1,100.00", sources, names),
              "Check against the documents: no source prints 1,100.00.");
    // The corrected total is written with a thousands separator even though the listed amounts
    // have none.
    EXPECT_EQ(ReportCheck::fixTotals("- a 999.99\n- b 1000.01\nSum: 0.00"), "- a 999.99\n- b 1000.01\nSum: 2,000.00");
}

TEST(ReportCheck, ListedAmountsAreTotalledUpToTheSixtyFourBitEdge) {
    // In a currency of two decimals the largest 64-bit count of cents, 2^63 - 1, reads
    // 92,233,720,368,547,758.07.
    HomeCurrency::setCachedCode(std::string("USD"));
    // Each line is 2^62 - 1 cents, so the two make 2^63 - 2 and leave room for exactly one cent
    // more.
    const std::string half = "- a 46,116,860,184,273,879.03\n- b 46,116,860,184,273,879.03\n";
    EXPECT_EQ(ReportCheck::fixTotals(half + "- c 0.01\nTotal: 1.00"),
              half + "- c 0.01\nTotal: 92,233,720,368,547,758.07");
    // One cent more does not fit: the model's own total stands rather than a wrapped one.
    EXPECT_EQ(ReportCheck::fixTotals(half + "- c 0.02\nTotal: 1.00"), half + "- c 0.02\nTotal: 1.00");
    // Here the first amount is 2^63 cents by itself, one past the edge, and the text is left as it
    // stands.
    EXPECT_EQ(ReportCheck::fixTotals("- a 92,233,720,368,547,758.08\n- b 1.00\nTotal: 1.00"),
              "- a 92,233,720,368,547,758.08\n- b 1.00\nTotal: 1.00");
}

TEST(ReportCheck, CitationsAndNotesAtTheEnd) {
    // Numbers come back sorted and without repeats. A range isn't read as a citation, and a number
    // too long for an integer is passed over rather than thrown on.
    EXPECT_THAT(ReportCheck::citedNumbers("[2] and [1, 3] and [1,4] but not [1-3] or [99999999999999999999]"),
                ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(ReportCheck::spokenList({}), "");
    EXPECT_EQ(ReportCheck::spokenList({"a", "b"}), "a or b");
    EXPECT_EQ(ReportCheck::spokenList({"a", "b", "c"}), "a, b or c");
    // The check note stands before the length note here, and blank lines follow. The length note
    // must still be found at the end, and the two are given back with the length note first.
    const std::string noted = "Text\n\nCheck against the documents: no source prints 1.00.\n\n" +
                              std::string(ReportCheck::lengthNote) + "\n\n";
    EXPECT_TRUE(ReportCheck::endsWithLengthNote(noted));
    EXPECT_EQ(ReportCheck::reportNotes(noted),
              std::string(ReportCheck::lengthNote) + " Check against the documents: no source prints 1.00.");
    EXPECT_EQ(ReportCheck::reportNotes("Plain text"), std::nullopt);
}

} // namespace
} // namespace qor
