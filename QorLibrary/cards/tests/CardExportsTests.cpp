// Saved file names, PDF document information and the CSV export of a card.
#include <gtest/gtest.h>

#include "cards/CardCSV.h"
#include "cards/CardMetadata.h"
#include "testing/CardTestSupport.h"
#include "cards/FileNamer.h"
#include "store/ImportStore.h"

namespace qor {
namespace {

using B = CardTransaction::BankType;
using K = CardTransaction::Kind;

struct CardExportsTest : test::InDollars {};

// The title only repeats the issuer and the kind, and the file name expected below has no piece
// for it. Each call builds a new card, so tests can change theirs freely.
DocumentCard groceryReceipt() {
    DocumentCard c;
    c.type = DocumentKind::receipt;
    c.date = CardDay::fromText("2024-03-05");
    c.issuer = "GREEN VALLEY MARKET";
    c.title = "Green Valley Market receipt";
    c.category = "Groceries & Supplies";
    c.totalCents = 8412;
    c.currency = "USD";
    CardPayment p = test::payment("Visa", 8412);
    p.lastFour = "4821";
    c.payments = {p};
    return c;
}

// The pieces run date, category, issuer and kind, then the details after plus signs. The tax form
// takes 2023 from its title rather than 2024 from its date, and splits "1099-INT" into a label and
// a detail. The blank card has nothing to tell it apart, so the source file's name becomes its
// detail.
TEST_F(CardExportsTest, FileNamesOfAReceiptATaxFormAndABlankCard) {
    EXPECT_EQ(FileNamer::fileName(groceryReceipt(), "scan 12.pdf", HandwritingFlags{}),
              "2024-03-05_Groc_GreenValleyMarket_Rcpt+4821+84.12.pdf");

    DocumentCard tax;
    tax.type = DocumentKind::taxDocument;
    tax.date = CardDay::fromText("2024-01-31");
    tax.issuer = "First Harbor Bank";
    tax.title = "2023 Form 1099-INT";
    tax.recipient = "ada quill";
    EXPECT_EQ(FileNamer::fileName(tax, "1099.pdf", HandwritingFlags{}), "2023_Tax_FirstHarborBank_1099+INT+QuillA.pdf");

    EXPECT_EQ(FileNamer::fileName(DocumentCard::blank(), "IMG_0042.HEIC", HandwritingFlags{}), "Per_Doc+IMG0042.heic");
}

TEST_F(CardExportsTest, EachKindNamesItsFileWithItsCodeAndLabel) {
    // The kinds without a code of their own file under the card's category; "other" and a type
    // that names no kind are a plain document.
    const std::pair<const char*, const char*> named[] = {
        {"receipt", "Groc_Rcpt"},
        {"invoice", "Groc_Inv"},
        {"quote", "Groc_Quote"},
        {"bank_statement", "Fin_Stmt"},
        {"card_statement", "Fin_Stmt"},
        {"investment_statement", "Invst_Stmt"},
        {"account_statement", "Fin_Stmt"},
        {"utility_bill", "Util_Bill"},
        {"tax_document", "Tax_Tax"},
        {"insurance", "Ins_Ins"},
        {"medical", "Med_Med"},
        {"vehicle_title", "Auto_Title"},
        {"letter", "Groc_Ltr"},
        {"notice", "Groc_Notice"},
        {"handwritten_note", "Groc_Note"},
        {"academic_paper", "Edu_Paper"},
        {"financial_report", "Fin_Rept"},
        {"pay_stub", "Emp_PayStub"},
        {"legal", "Legal_Legal"},
        {"government_form", "Gov_Form"},
        {"id_document", "Gov_ID"},
        {"other", "Groc_Doc"},
        {"Receipt", "Groc_Doc"},
    };
    // The cards have no issuer or date, so the source name "x" is the only detail and the pair
    // before it shows just the code and the label. Kind names match by exact case, which is why
    // "Receipt" ends as a plain document.
    for (const auto& [type, name] : named) {
        DocumentCard card;
        card.type = DocumentKind::namedOrOther(type);
        card.category = "Groceries & Supplies";
        EXPECT_EQ(FileNamer::fileName(card, "x.pdf", HandwritingFlags{}), std::string(name) + "+X.pdf") << type;
    }
}

// The currency code is put in capitals, the amount loses its minus sign, "xx-12" keeps only its
// digits and the long title is cut short. A recipient of one word has no initial to add, and a
// source name without an extension gets ".pdf".
TEST_F(CardExportsTest, FileNamePieces) {
    auto card = groceryReceipt();
    card.currency = "eur";
    card.totalCents = -1250;
    card.payments[0].lastFour = "xx-12";
    card.title = "Organic Produce Weekly Savings Club";
    card.recipient = "QUILL";
    EXPECT_EQ(FileNamer::fileName(card, "scan", HandwritingFlags{true, true}),
              "2024-03-05_Groc_GreenValleyMarket_Rcpt+12+12.50EUR+OrganicProduceWeekly+Quill+Notes+Signed.pdf");

    // The total of 5.00 stays out of a statement's name, and an account number without digits adds
    // no piece. The extension is written in small letters.
    DocumentCard statement;
    statement.type = DocumentKind::bankStatement;
    statement.issuer = "Crédit Agricole";
    statement.totalCents = 500;
    statement.statement = CardStatement{};
    statement.statement->accountNumber = "no digits";
    EXPECT_EQ(FileNamer::fileName(statement, "x.JPG", HandwritingFlags{}), "Fin_CreditAgricole_Stmt.jpg");

    DocumentCard undated;
    undated.issuer = "!!!";
    EXPECT_EQ(FileNamer::fileName(undated, "#.pdf", HandwritingFlags{}), "Per_Doc.pdf")
        << "an empty name piece is trimmed away";
    // The issuer is cut to 24 letters.
    undated.issuer = "Supercalifragilisticexpialidocious";
    EXPECT_EQ(FileNamer::fileName(undated, "a.pdf", HandwritingFlags{}), "Per_Supercalifragilisticexpi_Doc.pdf");
}

// Letters without a mark to strip keep their sound in plain letters: "ß" is "ss", not nothing.
TEST_F(CardExportsTest, LettersWithoutAMarkAreSpelledOutInFileNames) {
    DocumentCard letter;
    letter.type = DocumentKind::letter;
    letter.date = CardDay::fromText("2026-03-02");
    // "Æ" and "Œ" become two letters but "Ø" only one, so "Ærø" gives "Aero". The person piece is
    // the last word followed by the first word's initial.
    const std::tuple<const char*, const char*, const char*> named[] = {
        {"Hausverwaltung Großkopf", "Jonas Weißgerber", "HausverwaltungGrosskopf_Ltr+WeissgerberJ"},
        {"Færch Øst", "Søren Ærø", "FaerchOst_Ltr+AeroS"},
        {"Łódź Œuvre", "Paweł Żółć", "LodzOeuvre_Ltr+ZolcP"},
        {"Þórsdóttir Smiðja", "Ðuro Đukić", "ThorsdottirSmidja_Ltr+DukicD"},
    };
    for (const auto& [issuer, recipient, pieces] : named) {
        letter.issuer = issuer;
        letter.recipient = recipient;
        EXPECT_EQ(FileNamer::fileName(letter, "a.pdf", HandwritingFlags{}),
                  std::string("2026-03-02_Per_") + pieces + ".pdf")
            << issuer;
    }
}

// A letter's addressee carries a title before the name: the initial is the first name's.
TEST_F(CardExportsTest, ThePersonPieceLeavesTheAddresseesTitleOut) {
    // Titles are dropped one after another from the front, joining words included: "M. et Mme Jean
    // Dupont" loses three words and leaves "Jean Dupont". When one word remains, as in "Miss
    // Quill", no initial follows.
    const std::pair<const char*, const char*> named[] = {
        {"Mme Hélène Garnier", "GarnierH"},
        {"Herrn Dr. Matthias Albrecht", "AlbrechtM"},
        {"M. et Mme Jean Dupont", "DupontJ"},
        {"Frau Prof. Dipl.-Ing. Anna Vogt", "VogtA"},
        {"Sra. Lucía Ortega", "OrtegaL"},
        {"Ms Ada Quill", "QuillA"},
        {"Miss Quill", "Quill"},
        {"ada quill", "QuillA"},
        {"Dr", "Dr"},                // a title alone is all there is
        {"Martin Mme", "MmeM"},      // a title only counts before the name
        {"Edith Ingram", "IngramE"}, // a name that begins as a title does
    };
    DocumentCard letter;
    letter.type = DocumentKind::letter;
    letter.date = CardDay::fromText("2025-10-14");
    letter.issuer = "Clinique des Tilleuls";
    for (const auto& [recipient, piece] : named) {
        letter.recipient = recipient;
        EXPECT_EQ(FileNamer::fileName(letter, "rappel.pdf", HandwritingFlags{}),
                  std::string("2025-10-14_Per_CliniqueDesTilleuls_Ltr+") + piece + ".pdf")
            << recipient;
    }
}

// A company the paper is for ends with its legal form: the piece is the company's own last word.
TEST_F(CardExportsTest, ThePersonPieceOfACompanyLeavesItsLegalFormOut) {
    // A legal form can span several words, such as "Sp. z o.o." or "GmbH & Co. KG", and all of
    // them go before the last word is picked. With "GmbH & Co. KG" gone, "Brauhaus Keller" gives
    // "KellerB". Punctuation after the form, as in "Ltd, ", must not hide it.
    const std::pair<const char*, const char*> named[] = {
        {"Talleres Olmedo S.L.", "OlmedoT"},
        {"Serwis Rowerowy Szprycha Sp. z o.o.", "SzprychaS"},
        {"Brauhaus Keller GmbH & Co. KG", "KellerB"},
        {"Van Lier & Co", "LierV"},
        {"Nordmark Logistik AB", "LogistikN"},
        {"Acme Widgets Ltd, ", "WidgetsA"},
        {"João Sá", "SaJ"},         // a surname, not "S.A."
        {"Lee Se", "SeL"},          // nor "SE"
        {"GmbH", "Gmbh"},           // a form alone is all there is
        {"Ms Ada Quill", "QuillA"}, // a person keeps the last word of the name
    };
    DocumentCard letter;
    letter.type = DocumentKind::letter;
    letter.date = CardDay::fromText("2025-10-14");
    letter.issuer = "Clinique des Tilleuls";
    for (const auto& [recipient, piece] : named) {
        letter.recipient = recipient;
        EXPECT_EQ(FileNamer::fileName(letter, "rappel.pdf", HandwritingFlags{}),
                  std::string("2025-10-14_Per_CliniqueDesTilleuls_Ltr+") + piece + ".pdf")
            << recipient;
    }
}

// The name before the extension holds at most 96 characters. 68 nines and the 28 of
// "_Groc_GreenValleyMarket_Rcpt" fill it exactly, so every detail is dropped, even the short
// "+4821". The nines name no day, but the date piece uses their text as it came.
TEST_F(CardExportsTest, LongNamesLoseDetailsFromTheEnd) {
    auto card = groceryReceipt();
    card.date = CardDay::fromText(std::string(68, '9'));
    card.title = "Quarterly Widgets Gadgets";
    card.recipient = "Bartholomew Featherstonehaugh";
    auto name = FileNamer::fileName(card, "a.pdf", HandwritingFlags{true, true});
    EXPECT_EQ(name, std::string(68, '9') + "_Groc_GreenValleyMarket_Rcpt.pdf");
    // The date alone is now too long, so the other pieces go and the date itself is cut to 96.
    card.date = CardDay::fromText(std::string(120, '9'));
    EXPECT_EQ(FileNamer::fileName(card, "a.pdf", HandwritingFlags{}), std::string(96, '9') + ".pdf");
}

TEST_F(CardExportsTest, AmountsInThousandthsKeepTheirScale) {
    // The home currency is kept apart from the card and has to be set before the name is built.
    // 12345 then reads as 12.345, not 123.45.
    HomeCurrency::setCachedCode(std::string("KWD"));
    auto card = groceryReceipt();
    card.currency = "KWD";
    card.totalCents = 12345;
    EXPECT_EQ(FileNamer::fileName(card, "a.pdf", HandwritingFlags{}),
              "2024-03-05_Groc_GreenValleyMarket_Rcpt+4821+12.345KWD.pdf");
}

// An empty title is still written as an entry. The subject keeps its line break and tab but loses
// the form feed and vertical tab. The keywords are the kind in words, then the tags, then the key
// numbers; a blank card still has its kind, "other".
TEST_F(CardExportsTest, PdfMetadata) {
    DocumentCard card;
    card.type = DocumentKind::taxDocument;
    card.title = "";
    card.issuer = "IRS";
    card.summary = "Line one\nLine\ttwo\f\v.";
    card.tags = {"tax", "2023"};
    card.keyNumbers = {"1099"};
    auto info = CardMetadata::attributes(card);
    EXPECT_EQ(info, (std::map<std::string, std::string>{{"kCGPDFContextTitle", ""},
                                                        {"kCGPDFContextAuthor", "IRS"},
                                                        {"kCGPDFContextSubject", "Line one\nLine\ttwo."},
                                                        {"kCGPDFContextKeywords", "tax document, tax, 2023, 1099"}}));
    EXPECT_EQ(CardMetadata::attributes(DocumentCard::blank()).at("kCGPDFContextKeywords"), "other");
}

// A cell that starts like a formula gets an apostrophe, so a spreadsheet takes it as text. The
// plain number "-12.50" is left alone, but "-5,00" isn't one: it gets the apostrophe first and
// then quotes for its comma. Quotes are also needed around line breaks, the Unicode line separator
// among them. An absent value is an empty cell.
TEST_F(CardExportsTest, CsvCells) {
    struct Case {
        std::optional<std::string> value;
        const char* written;
    } cases[] = {{std::nullopt, ""},       {"-12.50", "-12.50"},    {"=SUM(A1)", "'=SUM(A1)"},
                 {"+1 555", "'+1 555"},    {"@cmd", "'@cmd"},       {"Joe's, \"Deli\"", "\"Joe's, \"\"Deli\"\"\""},
                 {"a\r\nb", "\"a\r\nb\""}, {"-5,00", "\"'-5,00\""}, {"line\u2028sep", "\"line\u2028sep\""}};
    for (const auto& c : cases) EXPECT_EQ(CardCSV::cell(c.value), c.written) << c.value.value_or("(none)");
}

TEST_F(CardExportsTest, ReceiptCsv) {
    auto card = groceryReceipt();
    card.reference = "R-7";
    card.time = "14:05";
    // Without a category of its own an item takes the card's, so the bananas are filed under
    // "Groceries & Supplies" while the milk keeps "Dairy". The missing unit price stays blank and
    // isn't worked out from 3.98 and 1.32.
    CardItem bananas = test::item("Bananas, organic", 398);
    bananas.quantity = 1.32;
    CardItem milk = test::item("Milk", 498);
    milk.quantity = 2;
    milk.unitCents = 249;
    milk.category = "Dairy";
    card.items = {bananas, milk};
    EXPECT_EQ(*CardCSV::csv(card),
              "--- HEADER ---\n"
              "receipt_id,transaction_date,transaction_time,merchant_name,merchant_location,total\n"
              "R-7,2024-03-05,14:05,GREEN VALLEY MARKET,,84.12\n"
              "\n"
              "--- ITEMS ---\n"
              "receipt_id,item_qty,item_description,unit_price,line_total,regular_price,savings,department,item_code,"
              "tax_code,category\n"
              "R-7,1.32,\"Bananas, organic\",,3.98,,,,,,Groceries & Supplies\n"
              "R-7,2,Milk,2.49,4.98,,,,,,Dairy\n"
              "\n"
              "--- PAYMENTS ---\n"
              "receipt_id,payment_method,card_last_four,amount\n"
              "R-7,Visa,4821,84.12\n");
    // A receipt with no figures still gets each section and its column names. The header row is
    // five commas for six empty cells, while items and payments have no rows at all.
    auto empty = test::receipt(std::nullopt);
    EXPECT_EQ(
        *CardCSV::csv(empty),
        "--- HEADER ---\nreceipt_id,transaction_date,transaction_time,merchant_name,merchant_location,total\n,,,,,\n\n"
        "--- ITEMS "
        "---\nreceipt_id,item_qty,item_description,unit_price,line_total,regular_price,savings,department,item_code,"
        "tax_code,category\n\n"
        "--- PAYMENTS ---\nreceipt_id,payment_method,card_last_four,amount\n");
    // A kind without a CSV layout gives no text at all rather than an empty one, so callers must
    // test the result before they dereference it.
    auto invoice = card;
    invoice.type = DocumentKind::invoice;
    EXPECT_FALSE(CardCSV::csv(invoice));
    EXPECT_FALSE(CardCSV::exportableTypes().contains("account_statement"));
}

TEST_F(CardExportsTest, StatementCsvs) {
    // This card has no CardStatement, yet the account and summary sections are written, with blank
    // cells where the figures would be.
    DocumentCard bank;
    bank.type = DocumentKind::bankStatement;
    bank.issuer = "First Harbor";
    auto deposit = test::transaction(150000, K::deposit, B::ach);
    deposit.balanceCents = 250000;
    bank.transactions = {deposit, test::transaction(2000, K::purchase, B::atm)};
    auto text = *CardCSV::csv(bank);
    EXPECT_NE(text.find("--- ACCOUNT "
                        "---\naccount_number,account_holder,bank_name,account_type,statement_date,period_start,period_"
                        "end\n,,First Harbor,,,,\n"),
              std::string::npos);
    EXPECT_NE(text.find("--- SUMMARY "
                        "---\nbeginning_balance,total_deposits,total_withdrawals,total_fees,interest_earned,ending_"
                        "balance\n,,,,,\n"),
              std::string::npos);
    // The kind picks the column and the bank type gives the label: the withdrawal of 20.00 stands
    // one column before the deposit of 1500.00. The last column is the running balance, blank
    // where the line has none.
    EXPECT_NE(text.find(",,,,ACH,,1500.00,2500.00\n,,,,ATM,20.00,,\n"), std::string::npos);

    DocumentCard card;
    card.type = DocumentKind::cardStatement;
    card.statement = CardStatement{};
    card.statement->rewardsRedeemed = "100 pts";
    card.statement->purchaseAPR = 24.99;
    // A line counts as a credit by its kind or by its bank type: the first is a payment by kind,
    // the second a refund by bank type although its kind is purchase. The other two remain among
    // the transactions, and no line may appear in both sections.
    card.transactions = {test::transaction(50000, K::payment, B::transfer),
                         test::transaction(1500, K::purchase, B::refund), test::transaction(1999, K::purchase, B::pos),
                         test::transaction(300, K::bill, B::interest)};
    text = *CardCSV::csv(card);
    // Redeemed rewards alone don't open a rewards section; once a balance is set below, the
    // section appears and carries the redeemed points too.
    EXPECT_EQ(text.find("REWARDS"), std::string::npos);
    EXPECT_NE(
        text.find("--- TRANSACTIONS "
                  "---\ntransaction_date,post_date,description,reference_number,transaction_type,amount,category\n"
                  ",,,,POS,19.99,\n,,,,Interest,3.00,\n\n"),
        std::string::npos);
    EXPECT_NE(
        text.find(
            "--- PAYMENTS AND CREDITS ---\ntransaction_date,post_date,description,reference_number,credit_type,amount\n"
            ",,,,Payment,500.00\n,,,,Refund,15.00\n"),
        std::string::npos);
    EXPECT_NE(text.find(",24.99,\n"), std::string::npos);
    card.statement->rewardsBalance = "1,200";
    EXPECT_NE(CardCSV::csv(card)->find(
                  "--- REWARDS ---\nrewards_earned,rewards_redeemed,rewards_balance\n,100 pts,\"1,200\"\n"),
              std::string::npos);

    DocumentCard investments;
    investments.type = DocumentKind::investmentStatement;
    // The values go in by position, so their order must follow the fields. They agree with each
    // other: 10.5 x 250.00 = 2625.00, less the cost of 2000.00 leaves 625.00, which is 31.25
    // percent of the cost.
    investments.holdings = {
        CardHolding{"VTI", std::nullopt, "Total Market", "ETF", 10.5, 25000, 262500, 200000, 62500, 31.25}};
    // The sold quantity keeps its minus sign in the export while the amount stays positive: 2 x
    // 250.00 = 500.00.
    investments.activity = {
        CardActivity{CardDay::fromText("2025-01-02"), std::nullopt, "sell", "Sold", "VTI", -2, 25000, 50000}};
    text = *CardCSV::csv(investments);
    EXPECT_NE(text.find("VTI,,Total Market,ETF,10.5,250.00,2625.00,2000.00,625.00,31.25\n"), std::string::npos);
    EXPECT_NE(text.find("2025-01-02,,sell,Sold,VTI,-2,250.00,500.00\n"), std::string::npos);
}

} // namespace
} // namespace qor
