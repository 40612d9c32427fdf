// The texts of a document's info pane as tables: money at the home currency's scale in the card's
// currency, stored days, rates, the read-field rows by document type, line items, and the typed
// totals of a correction with their hint.

#include "infopane/DocumentInfoCorrections.h"
#include "infopane/DocumentInfoItems.h"
#include "infopane/DocumentInfoSections.h"
#include "helpers/InfoText.h"

#include <base/HomeCurrency.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

// Passed wherever a call takes a locale name, so the expected text doesn't change with the
// machine's own settings.
const QString us = QStringLiteral("en_US");

// The home currency's code is cached outside the fixture, so each test starts with it pinned to
// USD and leaves it unset again. Without the reset a later test in the same process could see a
// currency it never chose.
class InfoTextTest : public ::testing::Test {
protected:
    void SetUp() override { HomeCurrency::setCachedCode("USD"); }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

TEST_F(InfoTextTest, MoneyDaysAndRates) {
    // Amounts are whole cents: 4789 is 47.89. A card without a currency of its own is written in
    // the home currency, here dollars.
    EXPECT_EQ(InfoText::money(4789, std::nullopt, us), QStringLiteral("$47.89"));
    // The sign comes before the symbol and thousands are grouped, so -125050 reads -$1,250.50.
    EXPECT_EQ(InfoText::money(-125050, std::string("USD"), us), QStringLiteral("-$1,250.50"));
    EXPECT_EQ(InfoText::money(4789, std::string("EUR"), us), QStringLiteral("\u20ac47.89"))
        << "a card in euros reads its amounts at the home currency's scale";
    // German puts the symbol last, after a no-break space. An ordinary space in the expected text
    // would not compare equal.
    EXPECT_EQ(InfoText::money(12000, std::string("EUR"), QStringLiteral("de_DE")),
              QStringLiteral("120,00\u00a0\u20ac"));
    EXPECT_EQ(InfoText::money(-11900, std::nullopt, QStringLiteral("C")), QStringLiteral("-$119.00"))
        << "the C locale writes money as en_US does";
    EXPECT_EQ(InfoText::dayText("2026-03-15", us), QStringLiteral("Mar 15, 2026"));
    EXPECT_EQ(InfoText::dayText("2026-01-01", us), QStringLiteral("Jan 1, 2026")) << "the same day in every time zone";
    // Text that isn't a real day in zero-padded year-month-day form comes back unchanged, so
    // nothing read from a document is lost: 2026-02-30 doesn't exist, and 2026-3-15 lacks a zero.
    for (const char* stored : {"15/03/2026", "2026-02-30", "2026-3-15", "soon", ""})
        EXPECT_EQ(InfoText::dayText(stored, us), QString::fromUtf8(stored)) << stored;
    EXPECT_EQ(InfoText::dayOrDash(std::optional<std::string>()), QStringLiteral("\u2014"));
    EXPECT_EQ(InfoText::percent(24.99, us), QStringLiteral("24.99%"));
    EXPECT_EQ(InfoText::percent(20, us), QStringLiteral("20%"));
    // Rates keep at most three decimals and no trailing zeros: 19.12345 becomes 19.123%, while 20
    // stays 20%.
    EXPECT_EQ(InfoText::percent(19.12345, us), QStringLiteral("19.123%"));
    EXPECT_EQ(InfoText::dateFromCardText(std::string("2026-03-15")), QDate(2026, 3, 15));
    // Unlike dayText, which hands odd text back, the conversion to a date gives no value for
    // slashes or for a missing text.
    EXPECT_FALSE(InfoText::dateFromCardText(std::string("2026/03/15")));
    EXPECT_FALSE(InfoText::dateFromCardText(std::nullopt));
    // The rest of each word is lowered as well, so BLURRY becomes Blurry; digits and commas stay
    // as they are.
    EXPECT_EQ(InfoText::capitalizedWords(QStringLiteral("page 3 BLURRY, text cut off")),
              QStringLiteral("Page 3 Blurry, Text Cut Off"));
}

TEST_F(InfoTextTest, TransactionKindLabels) {
    using BankType = CardTransaction::BankType;
    using Kind = CardTransaction::Kind;
    // The bank's type wins over the kind: three of these rows are purchases, yet each has its own
    // label. The refund has no bank type and falls back to its kind.
    const std::vector<std::tuple<Kind, std::optional<BankType>, QString>> cases{
        {Kind::purchase, BankType::atm, QStringLiteral("ATM")},
        {Kind::purchase, BankType::pos, QStringLiteral("Card purchase")},
        {Kind::payment, BankType::ach, QStringLiteral("Bank transfer")},
        {Kind::purchase, BankType::withdrawal, QStringLiteral("Withdrawal")},
        {Kind::refund, std::nullopt, QStringLiteral("Refund")},
    };
    for (const auto& [kind, type, label] : cases) {
        CardTransaction t;
        t.kind = kind;
        t.type = type;
        EXPECT_EQ(InfoText::kindLabel(t), label);
    }
}

TEST_F(InfoTextTest, ReadFieldRowsFollowWhatTheCardHolds) {
    // With nothing read, a report gives no rows, and its type alone offers neither a due date nor
    // an expiry.
    DocumentCard report;
    report.type = DocumentKind::financialReport;
    EXPECT_TRUE(DocumentInfoSections::detailLines(report).empty());
    EXPECT_FALSE(DocumentInfoSections::offersDueDate(report));
    EXPECT_FALSE(DocumentInfoSections::offersExpiry(report));
    report.dueDate = CardDay::fromText("2026-04-01");
    EXPECT_TRUE(DocumentInfoSections::offersDueDate(report)) << "a read due date is always offered";
    // An invoice offers both dates while they are still empty, so here the type decides and not a
    // stored value.
    DocumentCard invoice;
    invoice.type = DocumentKind::invoice;
    EXPECT_TRUE(DocumentInfoSections::offersDueDate(invoice));
    EXPECT_TRUE(DocumentInfoSections::offersExpiry(invoice));

    invoice.reference = "INV-7";
    invoice.taxCents = 248;
    invoice.tags = {"visa", "Café"};
    // A CardDay can hold words that name no day; the row then shows them as they were read.
    invoice.startsAt = CardDay::fromText("next month");
    // The Tax row belongs between Number and Tags. It is left out here because the test checks its
    // label alone, not how its amount is written.
    const std::vector<InfoLine> expected{{QStringLiteral("Number"), QStringLiteral("INV-7")},
                                         {QStringLiteral("Tags"), QStringLiteral("visa, Café")},
                                         {QStringLiteral("Subscription starts"), QStringLiteral("next month")}};
    auto lines = DocumentInfoSections::detailLines(invoice);
    // A fatal check, since the lines below index up to 3 and would read past the end of a shorter
    // result.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], expected[0]);
    EXPECT_EQ(lines[1].label, QStringLiteral("Tax"));
    EXPECT_EQ(lines[2], expected[1]);
    EXPECT_EQ(lines[3], expected[2]);

    CardStatement statement;
    EXPECT_TRUE(DocumentInfoSections::accountLines(statement, std::nullopt).empty());
    // Separators are dropped before masking: 12-34 56 78 is 12345678, of which the last four
    // digits stay visible.
    statement.accountNumber = "12-34 56 78";
    statement.periodStart = CardDay::fromText("2026-08-26");
    lines = DocumentInfoSections::accountLines(statement, std::nullopt);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value, QStringLiteral("\u00b7\u00b7\u00b7\u00b7 5678"));
    // A period with one end missing still gets a row, with a dash in the gap. No locale is passed,
    // so the test compares the open end and leaves the day's own wording alone.
    EXPECT_TRUE(lines[1].value.endsWith(QStringLiteral(" \u2013 \u2014"))) << lines[1].value.toStdString();
    // This number has just two digits, too few to mask, and is shown whole with its words.
    statement.accountNumber = "No. 12";
    statement.periodStart.reset();
    statement.periodEnd = CardDay::fromText("2026-09-25");
    lines = DocumentInfoSections::accountLines(statement, std::nullopt);
    EXPECT_EQ(lines[0].value, QStringLiteral("No. 12"));
    EXPECT_TRUE(lines[1].value.startsWith(QStringLiteral("\u2014 \u2013 ")));

    CardHolding holding;
    holding.name = "Total Stock Market";
    EXPECT_EQ(DocumentInfoSections::holdingLabel(holding), QStringLiteral("Total Stock Market"));
    holding.symbol = "VTI";
    EXPECT_EQ(DocumentInfoSections::holdingLabel(holding), QStringLiteral("VTI \u00b7 Total Stock Market"));
    // The singular is used for 1; a fraction such as 2.5 takes the plural.
    EXPECT_EQ(DocumentInfoSections::sharesText(1, us), QStringLiteral("1 share"));
    EXPECT_EQ(DocumentInfoSections::sharesText(2.5, us), QStringLiteral("2.5 shares"));
    EXPECT_EQ(DocumentInfoSections::csvFileName(QStringLiteral("Invoice.pdf")), QStringLiteral("Invoice.csv"));
    // The ending is matched by case: .pdf is replaced, but .PDF counts as part of the name and
    // .csv is added after it.
    EXPECT_EQ(DocumentInfoSections::csvFileName(QStringLiteral("Invoice.PDF")), QStringLiteral("Invoice.PDF.csv"));
    EXPECT_EQ(DocumentInfoSections::csvFileName(QStringLiteral("Rechnung")), QStringLiteral("Rechnung.csv"));
}

TEST_F(InfoTextTest, LineItemTexts) {
    CardItem milk;
    milk.description = "Milk";
    milk.cents = 398;
    EXPECT_EQ(DocumentInfoItems::itemName(milk, us), QStringLiteral("Milk"));
    // A quantity of 2 goes in front of the name; an item without a quantity shows its name alone.
    milk.quantity = 2;
    EXPECT_EQ(DocumentInfoItems::itemName(milk, us), QStringLiteral("2 \u00d7 Milk"));
    // With no department, code or tax code there is no detail at all, rather than an empty text.
    EXPECT_FALSE(DocumentInfoItems::itemDetailText(milk));
    milk.department = "Produce";
    milk.code = "4011";
    milk.taxCode = "A";
    // The parts are joined in a fixed order, and the tax code gets the word Tax, since a bare A
    // would tell the reader nothing.
    EXPECT_EQ(DocumentInfoItems::itemDetailText(milk), QStringLiteral("Produce \u00b7 4011 \u00b7 Tax A"));
    // A regular price equal to the 398 paid, with savings of zero, has nothing to tell, so there
    // is no note. At 450 the item saved 450 - 398 = 52 and both parts appear.
    milk.regularCents = 398;
    milk.savingsCents = 0;
    EXPECT_FALSE(DocumentInfoItems::itemPriceNote(milk, std::nullopt));
    milk.regularCents = 450;
    milk.savingsCents = 52;
    const auto note = DocumentInfoItems::itemPriceNote(milk, std::nullopt);
    // Must stop the test on failure, because the next lines dereference the note.
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->startsWith(QStringLiteral("Regular ")));
    EXPECT_TRUE(note->contains(QStringLiteral(" \u00b7 Saved ")));

    DocumentCard card;
    card.category = "groceries";
    // An item without a category takes the card's; once it has its own, that one wins.
    EXPECT_EQ(DocumentInfoItems::itemCategoryName(milk, card), std::optional<std::string>("groceries"));
    milk.category = "Dairy";
    EXPECT_EQ(DocumentInfoItems::itemCategoryName(milk, card), std::optional<std::string>("Dairy"));
    const std::vector<TransactionCategory> stored{{1, "Dining", "🍽", "orange"}, {2, "Groceries", "🛒", "green"}};
    // Names match regardless of case, so groceries finds Groceries with id 2. A name that isn't
    // stored, or no name, finds nothing.
    EXPECT_EQ(DocumentInfoItems::match(std::string("groceries"), stored)->id, 2);
    EXPECT_FALSE(DocumentInfoItems::match(std::string("Dairy"), stored));
    EXPECT_FALSE(DocumentInfoItems::match(std::nullopt, stored));
}

TEST_F(InfoTextTest, TypedTotalsAndTheirHint) {
    // The digits after the separator decide how it is read. In 99,50 two digits make a decimal
    // comma, 9950 cents; in 1,234 three digits make a thousands comma, 123400 cents. A point
    // before three digits, as in 1.234 or 99.505, is refused rather than guessed. Currency signs
    // and codes, apostrophes and outer blanks are ignored, and parentheses mean a negative amount.
    const std::vector<std::pair<QString, std::optional<std::int64_t>>> cases{
        {QStringLiteral("99.50"), 9950},          {QStringLiteral("$99.50"), 9950},
        {QStringLiteral("99,50"), 9950},          {QStringLiteral("EUR 99,50"), 9950},
        {QStringLiteral("1'099.50"), 109950},     {QStringLiteral("1,234"), 123400},
        {QStringLiteral("\t 250 "), 25000},       {QStringLiteral("-5"), -500},
        {QStringLiteral("(5.00)"), -500},         {QStringLiteral("1.234"), std::nullopt},
        {QStringLiteral("99.505"), std::nullopt}, {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral(""), std::nullopt},       {QStringLiteral("   "), std::nullopt},
    };
    for (const auto& [typed, cents] : cases) {
        EXPECT_EQ(DocumentInfoCorrections::parseTotal(typed), cents) << typed.toStdString();
        // The hint is for text that was typed but can't be read: abc shows it, while an empty or
        // blank field doesn't.
        EXPECT_EQ(DocumentInfoCorrections::showsAmountHint(typed), !cents && !typed.trimmed().isEmpty())
            << typed.toStdString();
    }
}

TEST_F(InfoTextTest, CorrectionLabelsAndValues) {
    DocumentCard card;
    // The expiry's label follows what kind of end the card holds, with Expires when none is set.
    // fieldName takes no card, so its name for the field stays the same.
    EXPECT_EQ(DocumentInfoCorrections::correctionLabel(CardField::expiry, card), QStringLiteral("Expires"));
    card.expiresKind = "warranty";
    EXPECT_EQ(DocumentInfoCorrections::correctionLabel(CardField::expiry, card), QStringLiteral("Warranty ends"));
    EXPECT_EQ(DocumentInfoCorrections::correctionLabel(CardField::payee, card), QStringLiteral("From"));
    EXPECT_EQ(DocumentInfoCorrections::fieldName(CardField::dueDate), QStringLiteral("Due Date"));
    EXPECT_EQ(DocumentInfoCorrections::fieldName(CardField::expiry), QStringLiteral("Expiry Date"));
    const QString dash = QStringLiteral("\u2014");
    // An empty text and a null value look alike to the reader: both become a dash.
    EXPECT_EQ(DocumentInfoCorrections::correctionText(SQLValue(std::string()), CardField::payee, card), dash);
    EXPECT_EQ(DocumentInfoCorrections::correctionText(SQLValue(), CardField::total, card), dash);
    // A due date that names no day is shown as it was read, not replaced by a dash.
    EXPECT_EQ(DocumentInfoCorrections::correctionText(SQLValue(std::string("next spring")), CardField::dueDate, card),
              QStringLiteral("next spring"));
}

} // namespace
} // namespace qor
