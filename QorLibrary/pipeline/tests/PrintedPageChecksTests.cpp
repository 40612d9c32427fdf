// A read card held to its printed pages, on the paperwork of languages and shapes the plainer cases
// beside the indexer's leave out.
#include "base/HomeCurrency.h"
#include "cards/PrintedType.h"
#include "pipeline/PrintedPageChecks.h"

#include <gtest/gtest.h>

#include <tuple>

namespace qor::test {
namespace {

class PrintedPageChecksTest : public ::testing::Test {
protected:
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
};

// Czech, Danish, Swedish and Polish pages date themselves with their own labels and month names;
// the model's day that the page does not print gives way to the one it does.
TEST_F(PrintedPageChecksTest, APagesOwnDayAndDueDayInNordicAndSlavicLanguages) {
    struct Case {
        DocumentKind kind;
        std::optional<std::string> read;
        std::string page;
        std::optional<std::string> date, due;
    };
    const std::vector<Case> cases{
        {DocumentKind::invoice, "2026-03-03",
         "Tiskárna Novotný s.r.o.\nFaktura - daňový doklad č. 2026-0311\nDatum vystavení: 15. 3. 2026\n"
         "Datum splatnosti: 29. 3. 2026\nCelkem k úhradě\t12 450,90 Kč",
         "2026-03-15", "2026-03-29"},
        {DocumentKind::invoice, std::nullopt,
         "Tiskárna Novotný s.r.o.\nFaktura č. 2026-0311\nDatum vystavení: 15.03.2026\nSplatnost: 29.03.2026\n"
         "Celkem\t1 250,00 Kč",
         "2026-03-15", "2026-03-29"},
        {DocumentKind::letter, "2026-01-15",
         "Københavns Kommune\nBorgerservice\nJens Holm\nKøbenhavn, 15. marts 2026\nKære Jens Holm,\n"
         "Vi har modtaget din ansøgning.",
         "2026-03-15", std::nullopt},
        {DocumentKind::invoice, std::nullopt,
         "Tømrer Hansen ApS\nFaktura 118\nDato: 2. maj 2026\nBetalingsfrist: 16. maj 2026\nI alt\t4.500,00 kr.",
         "2026-05-02", "2026-05-16"},
        {DocumentKind::letter, std::nullopt,
         "Skatteverket\nStockholm den 3 augusti 2026\nHej Anna,\nTack för ditt brev.", "2026-08-03", std::nullopt},
        {DocumentKind::letter, std::nullopt,
         "Urząd Miasta\nKraków, 7 września 2026\nSzanowna Pani,\nUprzejmie informujemy.", "2026-09-07", std::nullopt},
        {DocumentKind::letter, std::nullopt, "Městský úřad\nV Brně dne 4. října 2026\nVážený pane,\nsdělujeme Vám.",
         "2026-10-04", std::nullopt},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = c.kind;
        card.date = CardDay::fromText(c.read);
        const DocumentCard checked = PrintedPageChecks::checkDates(card, c.page, std::nullopt);
        EXPECT_EQ(textOf(checked.date), c.date) << c.page;
        EXPECT_EQ(textOf(checked.dueDate), c.due) << c.page;
    }
}

// A small reader copied a store card statement's day into its expiry ("Expires 20 Feb 2026") and
// gave it a category of spending: a statement ends nothing on its own day and spends on no one thing.
TEST_F(PrintedPageChecksTest, AStatementsOwnDayIsNoExpiryAndAStatementHasNoCategory) {
    const std::string statement = "Harlow & Finch\nStore Card\nMonthly Statement\nStatement date: 20/02/2026\n"
                                  "Fees\t0.00\nNew balance\t186.75\nMinimum payment\t25.00\n"
                                  "Payment due by 16/03/2026";
    DocumentCard card;
    card.type = DocumentKind::cardStatement;
    card.date = CardDay::fromText("2026-02-20");
    card.expiresAt = CardDay::fromText("2026-02-20");
    card.expiresKind = "expires";
    card.category = "Bank Fees";
    DocumentCard checked = PrintedPageChecks::checkDates(card, statement, std::nullopt);
    EXPECT_EQ(textOf(checked.date), "2026-02-20");
    EXPECT_EQ(textOf(checked.dueDate), "2026-03-16");
    EXPECT_FALSE(checked.expiresAt);
    EXPECT_FALSE(checked.expiresKind);
    EXPECT_FALSE(PrintedPageChecks::checkCategory(checked, statement).category);
    // An offer the page says ends on its own day keeps its end; another paper keeps a category its
    // page bears out.
    DocumentCard offer;
    offer.type = DocumentKind::quote;
    offer.date = CardDay::fromText("2026-02-20");
    offer.expiresAt = offer.date;
    offer.expiresKind = "offer";
    offer.category = "Bank Fees";
    const std::string page = "Quotation Q-17\nDate 20/02/2026\nOffer valid until 20/02/2026\nBank fees\t12.00";
    checked = PrintedPageChecks::checkDates(offer, page, std::nullopt);
    EXPECT_EQ(textOf(checked.expiresAt), "2026-02-20");
    EXPECT_EQ(checked.expiresKind, "offer");
    EXPECT_TRUE(PrintedPageChecks::checkCategory(checked, page).category);
}

// A small reader copied a Swedish invoice's due day into an expiry and a start.
TEST_F(PrintedPageChecksTest, AnInvoicesDueDayIsNoExpiry) {
    const std::string faktura = "Norrlands Rörservice AB\nFAKTURA 10388\nFakturadatum: 2026-05-04\n"
                                "Förfallodatum: 2026-06-03\nAtt betala\t14 375,00 kr";
    DocumentCard card;
    card.type = DocumentKind::invoice;
    card.date = CardDay::fromText("2026-05-04");
    card.dueDate = CardDay::fromText("2026-06-03");
    card.expiresAt = card.dueDate;
    card.expiresKind = "expires";
    DocumentCard checked = PrintedPageChecks::checkDates(card, faktura, std::nullopt);
    EXPECT_EQ(textOf(checked.dueDate), "2026-06-03");
    EXPECT_FALSE(checked.expiresAt);
    EXPECT_FALSE(checked.expiresKind);
    // A quote whose offer the page says ends on the day it asks payment by keeps it.
    card.type = DocumentKind::quote;
    checked = PrintedPageChecks::checkDates(card, faktura + "\nOfferten gäller till 2026-06-03", std::nullopt);
    EXPECT_EQ(textOf(checked.expiresAt), "2026-06-03");
}

// A sender's department, printed under its name at the head of the page, is no sender of its own.
TEST_F(PrintedPageChecksTest, ADepartmentUnderTheLetterheadIsTheLetterheadsSender) {
    const std::string letter = "Københavns Kommune\nBorgerservice\nRådhuspladsen 1, 1550 København V\nJens Holm\n"
                               "Vesterbrogade 52, 1620 København V\nKøbenhavn, 15. marts 2026\nKære Jens Holm,\n"
                               "Vi har modtaget din ansøgning.\nMed venlig hilsen\nMette Lund\nBorgerservice";
    struct Case {
        std::string issuer, firstPage, kept;
    };
    const std::vector<Case> cases{
        {"Borgerservice", letter, "Københavns Kommune"},
        {"Kundenservice", "# Stadtwerke Talheim\n## Kundenservice\nPostfach 12\nSehr geehrte Frau Roth,",
         "Stadtwerke Talheim"},
        // A company of its own under a brand's name stays; so does a name printed elsewhere.
        {"Harlow Finance Ltd", "# Harlow & Finch\nHarlow Finance Ltd\nStore Card\nMonthly Statement",
         "Harlow Finance Ltd"},
        {"Mette Lund", letter, "Mette Lund"},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = DocumentKind::letter;
        card.issuer = c.issuer;
        card.recipient = "Jens Holm";
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, c.firstPage).issuer, c.kept) << c.issuer;
    }
}

// A small reader wrote a scanned receipt's total into a line, its payment's means and its number
// ("18,69"): an amount alone is none of them.
TEST_F(PrintedPageChecksTest, AnAmountAloneIsNoLineMeansOfPaymentOrNumber) {
    const std::string slip = "Supermercado Pingo Bom\nRua Augusta 120, 1100-053 Lisboa\n18-04-2026 10:41\n"
                             "Arroz agulha 1kg 1,29\nAzeite 750ml 6,99\nSubtotal 20,77\nTOTAL 18,69\n"
                             "Multibanco 18,69\nRef. 20261804";
    DocumentCard card;
    card.type = DocumentKind::receipt;
    card.totalCents = 1869;
    card.items = {CardItem{"18,69", std::nullopt, 1869, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt},
                  CardItem{"Azeite 750ml", std::nullopt, 699, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt}};
    card.payments = {CardPayment{"18,69", std::nullopt, 1869, std::nullopt}};
    card.reference = "18,69";
    std::vector<std::string> leftOut;
    DocumentCard checked = PrintedPageChecks::checkLines(card, slip, leftOut);
    ASSERT_EQ(checked.items.size(), 1u);
    EXPECT_EQ(checked.items[0].description, "Azeite 750ml");
    EXPECT_EQ(leftOut, (std::vector<std::string>{"item $18.69"}));
    checked = PrintedPageChecks::checkPaidLines(checked, slip, DocumentKind::receipt);
    ASSERT_EQ(checked.payments.size(), 1u);
    EXPECT_EQ(checked.payments[0].method, "Multibanco");
    EXPECT_FALSE(PrintedPageChecks::checkReference(checked, slip).reference);
    checked.reference = "20261804";
    EXPECT_EQ(PrintedPageChecks::checkReference(checked, slip).reference, "20261804");
}

// A small reader took the words after a Czech invoice's kind on its title line for its sender.
TEST_F(PrintedPageChecksTest, TheTitlesWordsAreNoSender) {
    const std::string faktura = "Reklamni studio Brazda s.r.o.\nHusova 41, 602 00 Brno\n"
                                "FAKTURA - DANOVY DOKLAD £. 2026-0417\nDatum vystaveni: 2. 4. 2026\n"
                                "Celkem k Uhradé 12 450,90 Ké";
    const std::string from = "Harbor Web Studio Ltd\n12 Pier Road, Hull HU1 2AA\nInvoice 1042 from Harbor Web\n"
                             "Total due 2,520.00";
    for (const auto& [page, issuer, kept] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {faktura, "DANOVY DOKLAD", ""},
             {faktura, "Reklamni studio Brazda s.r.o.", "Reklamni studio Brazda s.r.o."},
             {from, "Harbor Web", "Harbor Web"}}) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.issuer = issuer;
        EXPECT_EQ(PrintedPageChecks::checkIssuer(card, page).issuer, kept) << issuer;
    }
    EXPECT_EQ(PrintedType::printedKind("Zakład Stolarski Nowak\nRACHUNEK nr 17/2026"), DocumentKind::invoice);
}

// A small reader wrote a Dutch invoice's address lines as its line's payee.
TEST_F(PrintedPageChecksTest, AnAddressIsNoLinesPayee) {
    const std::string invoice = "# Installatiebedrijf Bakker B.V.\nKanaalweg 14, 3526 KL Utrecht\n"
                                "Aan: Mevr. A. Jansen\nLindenlaan 7\n3583 RB Utrecht\nFACTUUR 2026-1187\n"
                                "Vervangen cv-ketel 1.485,00\nTotaal € 2.111,45\nGeïnd door Betaalservice Noord B.V.";
    for (const auto& [payee, kept] : std::vector<std::pair<std::string, std::string>>{
             {"3583 RB Utrecht", "Installatiebedrijf Bakker B.V."},
             {"Kanaalweg 14, 3526 KL Utrecht", "Installatiebedrijf Bakker B.V."},
             {"Betaalservice Noord B.V.", "Betaalservice Noord B.V."}}) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.issuer = "Installatiebedrijf Bakker B.V.";
        card.transactions = {CardTransaction{}};
        card.transactions[0].merchant = payee;
        card.transactions[0].cents = 211145;
        std::vector<std::string> leftOut;
        EXPECT_EQ(PrintedPageChecks::checkLines(card, invoice, leftOut).transactions.at(0).merchant, kept) << payee;
    }
    // Nor the place the card keeps, from the letter's place and date.
    const std::string reminder = "Stadtwerke Kornfeld GmbH\nAm Wasserturm 3, 34117 Kassel\nHerrn Jonas Weber\n"
                                 "Zahlungserinnerung\nKassel, 14.01.2027\nOffener Betrag 189,90 EUR";
    DocumentCard card;
    card.type = DocumentKind::letter;
    card.issuer = "Stadtwerke Kornfeld GmbH";
    card.location = "Kassel";
    card.transactions = {CardTransaction{}};
    card.transactions[0].merchant = "Kassel";
    card.transactions[0].cents = 18990;
    std::vector<std::string> leftOut;
    EXPECT_EQ(PrintedPageChecks::checkLines(card, reminder, leftOut).transactions.at(0).merchant,
              "Stadtwerke Kornfeld GmbH");
}

// A small reader took a credit note's title line for the place it was issued.
TEST_F(PrintedPageChecksTest, ADocumentsTitleWithItsNumberIsNoPlace) {
    const std::string gutschrift = "# Sportwelt Hagen GmbH\nElberfelder Straße 20, 58095 Hagen\n"
                                   "Gutschrift Nr. GS-2026-014\nDatum: 11.02.2026\nGutschriftsbetrag\t-148,90 €";
    for (const auto& [location, kept] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"Gutschrift Nr. GS-2026-014", std::nullopt}, {"58095 Hagen", "58095 Hagen"}}) {
        DocumentCard card;
        card.type = DocumentKind::other;
        card.issuer = "Sportwelt Hagen GmbH";
        card.location = location;
        EXPECT_EQ(PrintedPageChecks::checkIssuer(card, gutschrift).location, kept) << location;
    }
}

} // namespace
} // namespace qor::test
