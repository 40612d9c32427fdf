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

// Replies a small model wrote under the answer prompt, which ends with "Question: " and the question.
TEST(AnswerChecks, AReplyEndsWhereTheModelWritesATurnOfItsOwn) {
    struct Case {
        std::string reply;
        std::string kept;
    };
    const std::vector<Case> cases{
        {"1,450.00 80.00\n\nQuestion: What was the amount due for the translation?\nAnswer: 10-invoice",
         "1,450.00 80.00\n"},
        {"12.00 [4]\n\nQuestion: What is the total?\n\nQuestion: What is the total?", "12.00 [4]\n"},
        {"Answer: 42.00 [1]\n\nAnswer: 42.00 [1]", "42.00 [1]\n"},
        {"5521-0093\nAnswer: 5521-0093 = 4250.00", "5521-0093"},
        {"**Answer:** The rent rises to 1,450.00 [1].", "The rent rises to 1,450.00 [1]."},
        {"answer : none", "answer : none"},
        {"Answer:\nIt was 42.00 [1].\n**Question**: And the tax?", "\nIt was 42.00 [1]."},
        // A question written first is no answer, in the prompt's words or others: the answer under
        // it, or after it on its line, keeps its words.
        {"Question: When is the rent due?\nAnswer: On the 1st [1].\nQuestion: And the deposit?", "\nOn the 1st [1]."},
        {"Question: When was your consultation held?\n\n9 octobre 2025 [1].", "\n\n9 octobre 2025 [1]."},
        {"Question: When is the rent due? On the 1st [1].", "On the 1st [1]."},
        // Words that only begin like a label, and labels inside a line, are the answer's.
        {"Answering that: the fee was 12.00.\nQuestions: none asked.\nThe Answer: 12.00",
         "Answering that: the fee was 12.00.\nQuestions: none asked.\nThe Answer: 12.00"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AnswerChecks::withoutInventedTurns(c.reply), c.kept) << c.reply;
}

} // namespace
} // namespace qor
