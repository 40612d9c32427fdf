// Kinds keep the texts stored in libraries, and stored texts compare with them exactly.
#include "base/DocumentKind.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace qor::test {
namespace {

// The rows are matched to DocumentKind::all() by position, so this pins the order of the kinds as
// well as their texts. A new kind needs a row at the same place it takes in all().
TEST(DocumentKindTest, EachKindKeepsItsStoredTextAndIsNamedByIt) {
    // The texts libraries hold: a changed one would leave every stored document of its kind behind.
    const std::pair<DocumentKind, const char*> stored[] = {
        {DocumentKind::receipt, "receipt"},
        {DocumentKind::invoice, "invoice"},
        {DocumentKind::quote, "quote"},
        {DocumentKind::bankStatement, "bank_statement"},
        {DocumentKind::cardStatement, "card_statement"},
        {DocumentKind::investmentStatement, "investment_statement"},
        {DocumentKind::accountStatement, "account_statement"},
        {DocumentKind::utilityBill, "utility_bill"},
        {DocumentKind::taxDocument, "tax_document"},
        {DocumentKind::insurance, "insurance"},
        {DocumentKind::medical, "medical"},
        {DocumentKind::vehicleTitle, "vehicle_title"},
        {DocumentKind::letter, "letter"},
        {DocumentKind::notice, "notice"},
        {DocumentKind::handwrittenNote, "handwritten_note"},
        {DocumentKind::academicPaper, "academic_paper"},
        {DocumentKind::financialReport, "financial_report"},
        {DocumentKind::payStub, "pay_stub"},
        {DocumentKind::legal, "legal"},
        {DocumentKind::governmentForm, "government_form"},
        {DocumentKind::idDocument, "id_document"},
        {DocumentKind::other, "other"},
    };
    // Asserted, not just expected, because the loop uses one index for both lists: a shorter all()
    // would be read past its end, and a longer one would leave kinds unchecked.
    ASSERT_EQ(DocumentKind::all().size(), std::size(stored));
    for (std::size_t i = 0; i < std::size(stored); ++i) {
        const auto& [kind, text] = stored[i];
        EXPECT_EQ(kind.text(), text);
        EXPECT_EQ(DocumentKind::all()[i], kind) << text;
        // The way back from text to kind, so two kinds sharing a text could not both pass.
        EXPECT_EQ(DocumentKind::named(text), kind) << text;
    }
}

TEST(DocumentKindTest, OnlyAKindsExactTextIsTheKind) {
    for (const char* text : {"Receipt", "receipt ", "receipts", "", "bank statement", "bill"}) {
        // Unknown text gives no kind at all; it does not fall back to DocumentKind::other.
        EXPECT_EQ(DocumentKind::named(text), std::nullopt) << text;
        EXPECT_FALSE(std::string(text) == DocumentKind::receipt) << text;
    }
    const std::string type = "card_statement";
    EXPECT_TRUE(type == DocumentKind::cardStatement);
    EXPECT_TRUE(type != DocumentKind::bankStatement);
    // Only the second optional is given a value; the first stays empty, and an empty one equals no
    // kind instead of throwing.
    const std::optional<std::string> none, receipt = "receipt";
    EXPECT_FALSE(none == DocumentKind::receipt);
    EXPECT_TRUE(receipt == DocumentKind::receipt);
    EXPECT_TRUE(receipt != DocumentKind::invoice);
}

TEST(DocumentKindTest, KindsHoldTheirKindsAndOnlyTheirExactTexts) {
    // The first and the last kind sit at the two ends of the set's bits.
    constexpr DocumentKinds ends{DocumentKind::receipt, DocumentKind::other};
    // Checked while compiling, so contains must stay usable in constant expressions.
    static_assert(ends.contains(DocumentKind::receipt) && ends.contains(DocumentKind::other));
    // Going through every kind also shows that the two members set no bit belonging to another
    // kind, and that asking by kind and by text agree.
    for (DocumentKind kind : DocumentKind::all()) {
        const bool member = kind == DocumentKind::receipt || kind == DocumentKind::other;
        EXPECT_EQ(ends.contains(kind), member) << kind.text();
        EXPECT_EQ(ends.contains(kind.text()), member) << kind.text();
    }
    // "receipt_" begins with a member's whole text, so a prefix match would wrongly accept it.
    for (const char* text : {"Receipt", "other ", "", "receipt_", "bill"}) EXPECT_FALSE(ends.contains(text)) << text;
    EXPECT_TRUE(ends.contains(std::string("other")));
    EXPECT_TRUE(ends.contains(std::optional<std::string>("receipt")));
    EXPECT_FALSE(ends.contains(std::optional<std::string>()));
    EXPECT_FALSE(DocumentKinds{}.contains(DocumentKind::receipt));
}

} // namespace
} // namespace qor::test
