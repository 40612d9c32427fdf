// The figures of written answers checked against the texts they were written from.
#include "answers/AnswerChecks.h"

#include <gmock/gmock.h>

namespace qor {
namespace {

using ::testing::ElementsAre;

TEST(AnswerChecks, FiguresAndNotes) {
    EXPECT_EQ(AnswerChecks::canonicalFigure("$1,234.50"), "1234.5");
    EXPECT_EQ(AnswerChecks::canonicalFigure("20.00"), "20");
    EXPECT_EQ(AnswerChecks::canonicalFigure("1,5"), "15");
    EXPECT_EQ(AnswerChecks::canonicalFigure("007"), "7");
    EXPECT_EQ(AnswerChecks::canonicalFigure("1.2.3"), std::nullopt);
    EXPECT_TRUE(AnswerChecks::answerFigures("3 bills [2]").empty());
    EXPECT_THAT(AnswerChecks::answerFigures("$3 and 3.0 and 1,234.50, [12]"),
                ElementsAre(AnswerChecks::Figure{"$3", "3"}, AnswerChecks::Figure{"3.0", "3"},
                            AnswerChecks::Figure{"1,234.50", "1234.5"}));
    EXPECT_TRUE(AnswerChecks::evidenceFigures("due 12/31/24").contains("2024"));
    EXPECT_EQ(AnswerChecks::checkNotes({"$1,234.50", "$1,234.50"}, true),
              "I couldn't confirm these figures in your documents: $1,234.50, $1,234.50. I couldn't point to a "
              "source for this answer.");
}

} // namespace
} // namespace qor
