// Opening a cited document from its source card: the text handed to the document's find bar is
// one its page prints, whatever the quote the answer carries.

#include "chat/SourceCards.h"
#include "documentpage/DocumentPageModel.h"
#include "guitesting/ChatTestSupport.h"
#include "guitesting/TestSupport.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

class CitationFindTextTest : public ChatLibraryTest {
protected:
    // The find text the card hands on; none when it opens without one.
    std::optional<QString> openedFind(const Citation& citation) {
        CitationCard card(citation, QStringLiteral("How much was my phone bill?"), [](std::int64_t) {});
        EXPECT_TRUE(waitFor([&] { return card.looked(); }, 5000));
        EXPECT_TRUE(card.found());
        DocumentPageModel::pendingCitation().reset();
        card.viewDocument();
        const auto jump = std::exchange(DocumentPageModel::pendingCitation(), std::nullopt);
        EXPECT_TRUE(jump);
        return jump ? jump->text : std::nullopt;
    }
};

TEST_F(CitationFindTextTest, TheFindTextIsWhatThePagePrints) {
    const std::string page = "Brightline Mobile\nAccount number 5521-889-04\nData used this month: 18.6 GB\n"
                             "Amount due: $65.40 by 30 September 2025";
    const std::int64_t bill = addSaved("brightline.pdf", page);
    makeModel();
    Citation citation;
    citation.number = 1;
    citation.documentID = bill;
    citation.name = "brightline.pdf";
    citation.section = "Brightline Mobile bill > Charges";
    citation.text = "### Brightline Mobile bill > Charges\n\nAmount due: $65.40 by 30 September 2025";

    // A quote the page prints is found as it is.
    citation.quotes = std::vector<std::string>{"Amount due: $65.40 by 30 September 2025"};
    EXPECT_EQ(openedFind(citation), QStringLiteral("Amount due: $65.40 by 30 September 2025"));
    // The heading path, which the page does not print: the words of it the page does.
    citation.quotes = std::vector<std::string>{"Brightline Mobile bill > Charges"};
    EXPECT_EQ(openedFind(citation), QStringLiteral("Brightline Mobile"));
    // A quote in the model's words: the passage's own line.
    citation.quotes = std::vector<std::string>{"The mobile bill comes to 65.40, due at the end of September"};
    EXPECT_EQ(openedFind(citation), QStringLiteral("Amount due: $65.40 by 30 September 2025"));
}

} // namespace
} // namespace qor::test
