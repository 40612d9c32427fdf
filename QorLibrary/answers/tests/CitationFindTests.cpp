// The find text of a cited page: what the passage and the page have in common, never words the
// page does not print.
#include "answers/CitationFind.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TEST(CitationFind, TakesTheWordsThePagePrints) {
    // The page breaks the line between "by" and "30 September 2025", yet the rows below expect one
    // run across it, joined by a plain space.
    const std::string bill = "Brightline Mobile\nAccount number 5521-889-04\nData used this month: 18.6 GB\n"
                             "Amount due: $65.40 by\n30 September 2025";
    // The expected cut is 59 characters: adding "Premium" in front would make 67, adding
    // "hatchback" behind 69. The run from "for" to "hatchback" is 59 long as well, so this row
    // also pins which of equal runs wins.
    const std::string long80 = "Premium of 842.00 for third party, fire and theft cover on the 2017 hatchback car";
    const struct {
        const char* what;
        // Tried before the passage; when the page prints it, it comes back as written here, double
        // blank and capitals included, not in the page's spelling.
        std::optional<std::string> preferred;
        std::string passage;
        std::string page;
        // Empty when no run is worth finding: "number" and "due" are each printed alone, which is
        // too little, while the two words "18.6 GB" are enough.
        std::optional<std::string> find;
    } cases[] = {
        {"the preferred text where printed, whatever its case and blanks", "DATA used  this month", "x", bill,
         "DATA used  this month"},
        {"a heading path the page does not print: the passage's own line", "Brightline bill > Charges",
         "### Brightline bill > Charges\n\nAmount due: $65.40 by 30 September 2025", bill,
         "Amount due: $65.40 by 30 September 2025"},
        {"no preferred text", std::nullopt, "Amount due: $65.40 by 30 September 2025", bill,
         "Amount due: $65.40 by 30 September 2025"},
        {"Markdown marks around words", std::nullopt, "| **Account number** | 5521-889-04 |", bill,
         "Account number 5521-889-04"},
        {"the longest run, from any line", std::nullopt, "The Brightline bill says\nData used this month: 18.6 GB",
         bill, "Data used this month: 18.6 GB"},
        {"a run of the model's own words stops where the page stops", std::nullopt,
         "You used 18.6 GB of data this month.", bill, "18.6 GB"},
        {"a table row whose cells the page sets apart: one cell's words",
         "| Labor, licensed plumber | 2 hours | $180.00 |", "| Labor, licensed plumber | 2 hours | $180.00 |",
         "Item\tAmount\nLabor, licensed plumber     2 hours\t$180.00", "Labor, licensed plumber"},
        {"at most 60 characters", std::nullopt, long80, long80,
         "of 842.00 for third party, fire and theft cover on the 2017"},
        {"nothing printed", "Brightline bill > Charges", "Your passport number is 123456789.", bill, std::nullopt},
        {"one common word printed", std::nullopt, "Your number is due", bill, std::nullopt},
        {"an empty page", "Amount due", "Amount due", " \n ", std::nullopt},
    };
    // Compares whole optionals, so an empty string would not pass for no find text.
    for (const auto& c : cases) EXPECT_EQ(CitationFind::onPage(c.preferred, c.passage, c.page), c.find) << c.what;
}

} // namespace
} // namespace qor::test
