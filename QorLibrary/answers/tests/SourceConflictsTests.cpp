// Sentences of the cited sources that disagree with an answer.
#include "answers/SourceConflicts.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// The number fills the first two fields and the file name, so the [2] in an expected note can be
// matched to the source made with 2.
Citation sourceOf(std::int64_t number, std::string text) {
    return {number, number, "Bill " + std::to_string(number) + ".pdf", "", std::move(text), {}, {}, {}, {}, {}};
}

TEST(SourceConflicts, DisagreeingSentencesAreNoted) {
    const std::string question = "When does the Acme Storage lease end?";
    const std::vector<Citation> agreeing{
        sourceOf(1, "The Acme Storage lease ends on 2025-06-30. Unrelated line."),
        sourceOf(2, "Acme Storage: the lease ends 2025-09-30 after renewal."),
    };
    // The answer's date matches source 1, so only source 2, with 2025-09-30, is quoted. The note
    // opens with a blank line.
    EXPECT_EQ(SourceConflicts::conflictNote(question, "It ends on 2025-06-30 [1].", agreeing),
              "\n\nAnother source says otherwise: \"Acme Storage: the lease ends 2025-09-30 after renewal.\" [2]");
    EXPECT_EQ(SourceConflicts::conflictNote("List when the Acme Storage lease ends", "2025-06-30", agreeing), "");
    EXPECT_EQ(SourceConflicts::conflictNote(question, "It ends in summer.", agreeing), ""); // nothing agrees
    std::vector<Citation> many = agreeing;
    // Sources 3 to 5 end on 2026-03-01, 2026-04-01 and 2026-05-01; with source 2 they outnumber
    // the one that agrees.
    for (int i = 3; i <= 5; ++i)
        many.push_back(sourceOf(i, "The Acme Storage lease ends 2026-0" + std::to_string(i) + "-01 says copy."));
    EXPECT_EQ(SourceConflicts::conflictNote(question, "It ends on 2025-06-30 [1].", many), ""); // four disagree
    EXPECT_TRUE(SourceConflicts::relatedSentences("Acme", "Acme lease ends.").empty());
    // Stems are lower-cased and cut at five characters, not bytes: "Müller" gives "mülle". The
    // hyphen parts two words, and "where", "were" and "the" leave none.
    EXPECT_EQ(SourceConflicts::stems("Where were the Müller-Lüdenscheid invoices?"),
              (std::set<std::string>{"mülle", "lüden", "invoi"}));
    const std::string longSentence = std::string(150, 'x') + " Then Acme ended.";
    // The line without a full stop is dropped, and of the 167-character last line only the words
    // after the run of x remain.
    EXPECT_EQ(SourceConflicts::sentences("a b.\n\nNo end here\n" + longSentence),
              (std::vector<std::string>{"a b.", "Then Acme ended."}));
}

} // namespace
} // namespace qor
