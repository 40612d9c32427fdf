// A long statement read in parts: the context of a later part, the rows left out of the whole pass,
// and what the whole pass may change on the card.
#include "reading/CardPrompt.h"
#include "reading/StatementPrompt.h"
#include "base/HomeCurrency.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qor {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks the text sent with later parts of a long statement and with the pass over the whole of
// it, and then how the answer to that pass is merged into a card. The request tests build a card
// from rows made here, each worth 100 cents and undated unless a date is given, and compare the
// exact prompt text. The answer tests feed JSON replies to a card that already holds values, to
// show which fields a reply may replace and which it may only fill.
CardTransaction line(const std::string& merchant, std::optional<std::string> date = std::nullopt) {
    CardTransaction t;
    t.merchant = merchant;
    t.date = CardDay::fromText(std::move(date));
    t.cents = 100;
    return t;
}

TEST(CardStatement, LaterPartContextNamesTheStatementPayeesAndCarriedHeader) {
    DocumentCard card;
    // A carried table header is of use only to rows that continue the table, so text that opens
    // with a heading gets none, even with a row right below it.
    EXPECT_EQ(StatementPrompt::laterPartContext(card, "| a |\n|---|", "# Heading\n| x |"), "");
    card.statement = CardStatement{};
    card.statement->institution = "Harborlight Bank";
    card.statement->accountType = "checking";
    EXPECT_EQ(StatementPrompt::laterPartContext(card, std::nullopt, "text"),
              "Statement: Harborlight Bank, checking\n\n");
    card.statement = CardStatement{};
    card.statement->periodEnd = CardDay::fromText("2024-03-31");
    EXPECT_EQ(StatementPrompt::laterPartContext(card, std::nullopt, ""), "Statement: 2024-03-31\n\n");

    card.statement.reset();
    for (int i = 0; i < 50; ++i) card.transactions.push_back(line("Shop " + std::to_string(i)));
    // The list keeps the order of the rows and stops at forty names, Shop 0 to Shop 39. These two
    // repeats stand beyond that cut, and Shop 0 still comes first.
    card.transactions.push_back(line("Shop 0"));
    card.transactions.push_back(line("SHOP 0"));
    const std::string payees = StatementPrompt::laterPartContext(card, std::nullopt, "");
    EXPECT_THAT(payees, StartsWith("Merchants already named (use the same name for the same payee): Shop 0; Shop 1;"));
    EXPECT_THAT(payees, HasSubstr("; Shop 39\n\n"));
    EXPECT_THAT(payees, ::testing::Not(HasSubstr("Shop 40")));

    DocumentCard none;
    const std::string header = "| Date | Amount |\n|:---|---:|";
    // The header is repeated when the part opens with a bare row, even a single one. A part whose
    // second line is a separator brings its own header, and one that opens with other text is not
    // in the table.
    EXPECT_EQ(StatementPrompt::laterPartContext(none, header, "| 03/05 | 4.00 |\n| 03/06 | 5.00 |"), header + "\n");
    EXPECT_EQ(StatementPrompt::laterPartContext(none, header, "| 03/05 | 4.00 |"), header + "\n");
    EXPECT_EQ(StatementPrompt::laterPartContext(none, header, "| Date | Amount |\n|---|---|\n| 1 | 2 |"), "");
    EXPECT_EQ(StatementPrompt::laterPartContext(none, header, "## More\n| 1 | 2 |"), "");

    const auto request = StatementPrompt::laterPartRequest("| 1 |", "ctx\n", std::string("bank_statement"));
    // Context and text are joined with nothing between them, so the context has to bring its own
    // line break.
    EXPECT_EQ(request.messages[1].content, "ctx\n| 1 |");
    EXPECT_EQ(request.maxTokens, 12288);
    EXPECT_EQ(request.jsonSchema, CardPrompt::moreSchema(std::string("bank_statement")));
    // Pins the prompt's length in bytes: any edit that changes it has to change this number too.
    EXPECT_EQ(std::string(StatementPrompt::laterPartPrompt).size(), 766u);
}

TEST(CardStatement, TableHeadersAndSeparators) {
    EXPECT_TRUE(StatementPrompt::isTableSeparatorRow("|:---|---:|"));
    // A cell needs three dashes, with colons allowed at its ends, and the line must start and end
    // with a pipe.
    EXPECT_FALSE(StatementPrompt::isTableSeparatorRow("|--|--|"));
    EXPECT_FALSE(StatementPrompt::isTableSeparatorRow(" |---|"));
    EXPECT_FALSE(StatementPrompt::isTableSeparatorRow("|---|x"));
    EXPECT_EQ(StatementPrompt::lastTableHeader("| a |\n|---|\n| 1 |\n\n| b |\n|---|\n| 2 |"), "| b |\n|---|");
    // The last row has no separator under it, so it is data and the earlier header still holds.
    EXPECT_EQ(StatementPrompt::lastTableHeader("| a |\n|---|\n| b |"), "| a |\n|---|");
    EXPECT_EQ(StatementPrompt::lastTableHeader("| a |"), std::nullopt);
}

// A row goes only if it starts with a date, after a pipe or not, and holds an amount with a point
// and two decimals. Balance and total rows stay although they have both, since they are not
// payments.
TEST(CardStatement, DatedMoneyRowsAreLeftOut) {
    const std::string text = "Opening balance 1,000.00\n"
                             "| 2024-03-05 | Café | 4.50 |\n"
                             "03/05 Grocer 12.00\n"
                             "03/06 Balance 900.00\n"
                             "03/07 TOTAL 10.00\n"
                             "03/08 no amount\n"
                             "Paid 03/09 12.00\n"
                             "03/10x 12.00\n"
                             "03/11 one decimal 12.5\n"
                             "03/12 comma 12,50\n"
                             "";
    // The expected text is the input less two rows, so every other line must come through byte for
    // byte.
    std::string kept = text;
    for (const std::string row : {"| 2024-03-05 | Café | 4.50 |\n", "03/05 Grocer 12.00\n"})
        kept.erase(kept.find(row), row.size());
    EXPECT_EQ(StatementPrompt::withoutTransactionLines(text), kept);
}

TEST(CardStatement, WholePassSaysWhatTheRowsHold) {
    HomeCurrency::setCachedCode(std::string("USD"));
    DocumentCard card;
    EXPECT_EQ(StatementPrompt::wholeRequest("Body", card).messages[1].content, "Body");
    for (int i = 0; i < 9; ++i) {
        // Names fall from M8 to M0 while dates rise, so the expected M0, M1, M2 cannot come from
        // row order. Z, added last but three times, leads: payees go by count, then by name, and
        // stop at eight.
        card.transactions.push_back(line("M" + std::to_string(8 - i), "2025-03-1" + std::to_string(i)));
        card.transactions.push_back(line("M" + std::to_string(8 - i)));
    }
    card.transactions.push_back(line("Z"));
    card.transactions.push_back(line("Z"));
    card.transactions.push_back(line("Z"));
    // Undated rows count towards the total, 9 × 2 + 3 = 21, but the period comes from the dated
    // ones alone.
    EXPECT_EQ(StatementPrompt::wholeRequest("Body", card).messages[1].content,
              "Its 21 transaction rows run from 2025-03-10 to 2025-03-18; payees include Z, M0, M1, M2, M3, M4, M5, "
              "M6.\n\nBody");

    // One byte over the limit of 24000 triggers the cut, whose result is 24002 bytes long; a body
    // of exactly 24000 keeps its length.
    std::string longBody(24001, 'a');
    longBody[0] = 'h';
    const auto cut = StatementPrompt::wholeRequest(longBody, DocumentCard{}).messages[1].content;
    EXPECT_EQ(cut.size(), 24002u);
    EXPECT_EQ(StatementPrompt::wholeRequest(std::string(24000, 'a'), DocumentCard{}).messages[1].content.size(),
              24000u);
    EXPECT_EQ(nlohmann::json::parse(StatementPrompt::wholeSchema())["required"].size(), 3u);
}

TEST(CardStatement, WholeAnswerFillsOnlyWhatTheCardLacks) {
    HomeCurrency::setCachedCode(std::string("USD"));
    DocumentCard card;
    card.summary = "Old.";
    card.dueDate = CardDay::fromText("2024-04-01");
    card.statement = CardStatement{};
    card.statement->closingCents = 1000;
    const DocumentCard updated = StatementPrompt::applyWhole(
        R"({"summary":"  New summary. \n","due_date":"2024-05-01","statement":{"closing_balance":99,"minimum_payment":25}})",
        card);
    // The summary is trimmed and replaces the old one, while the due date and closing balance
    // already on the card win over the reply's. The missing minimum payment is filled in, 25
    // becoming 2500 cents.
    EXPECT_EQ(updated.summary, "New summary.");
    EXPECT_EQ(textOf(updated.dueDate), "2024-04-01");
    EXPECT_EQ(updated.statement->closingCents, 1000);
    EXPECT_EQ(updated.statement->minimumPaymentCents, 2500);

    // A blank summary does not wipe the old one, and a null statement leaves the card's own in
    // place.
    const DocumentCard blank =
        StatementPrompt::applyWhole(R"({"summary":" \n ","due_date":"5/1","statement":null})", card);
    EXPECT_EQ(blank, card);
    DocumentCard undated;
    EXPECT_EQ(textOf(StatementPrompt::applyWhole(R"({"summary":"S","due_date":"2024-05-01"})", undated).dueDate),
              "2024-05-01");
    // A null due date is allowed; it is the absent summary that makes the reply unreadable.
    EXPECT_THROW(StatementPrompt::applyWhole(R"({"due_date":null})", card), CardPrompt::ReplyDecodingError);
}

// An answer cut off at its cap is applied as far as it closes: a summary it finished is kept, and
// one cut inside it leaves the card as it was.
TEST(CardStatement, ACutWholeAnswerAppliesWhatItFinished) {
    HomeCurrency::setCachedCode(std::string("USD"));
    DocumentCard card;
    card.summary = "Old.";
    const std::string whole =
        R"({"summary":"New summary.","due_date":"2024-05-01","statement":{"account_number":"4411",)"
        R"("account_holder":"Dana Ruiz"}})";
    const auto cut = [&](std::size_t bytes) {
        return StatementPrompt::applyWholeFromCutReply(whole.substr(0, bytes), card);
    };
    // This cut falls inside the summary's value, after "New ", so there is no card to return.
    EXPECT_FALSE(cut(whole.find("summary.")));
    // Cuts inside the key of the second statement member, after the summary and due date have
    // closed.
    const auto afterStatement = cut(whole.find("account_holder") + 4);
    ASSERT_TRUE(afterStatement);
    EXPECT_EQ(afterStatement->summary, "New summary.");
    EXPECT_EQ(textOf(afterStatement->dueDate), "2024-05-01");
    // Only the outermost brace is missing here, so the result must equal that of the full reply.
    EXPECT_EQ(cut(whole.size() - 1), StatementPrompt::applyWhole(whole, card));
}

} // namespace
} // namespace qor
