// The drop passes, the corrections of misread items, and the entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/CardTestSupport.h"
#include "cards/FigureCheck.h"
#include "cards/FigureCheckText.h"
#include "cards/LeftOutFigures.h"

namespace qor {
namespace {

using namespace FigureCheck;
using Result = FigureCheck::Result;
using K = CardTransaction::Kind;
using test::item;
using test::payment;
using test::transaction;
using Strings = std::vector<std::string>;

// Many cards below carry no currency, yet what is left out of them is expected with a dollar sign,
// as in "subtotal $10.00". The base fixture's dollar setting is what those strings rest on, so a
// test here needs TEST_F with this fixture, and a test that changes the home currency has to do so
// after its dollar expectations.
struct FigureCheckTest : test::InDollars {};

// Builds a card from its four sums in the order they stand on a slip: subtotal, tax, tip, total.
// They are all of one type, so swapped arguments still compile. A null means that nothing was
// read, while 0 means that a zero was read, and the check treats the two differently: a zero can
// be replaced, dropped and listed.
DocumentCard receipt(std::optional<Cents> subtotal, std::optional<Cents> tax, std::optional<Cents> tip,
                     std::optional<Cents> total, std::vector<CardItem> items = {}) {
    // The shared helper of the same name fills the total and the items, and the other sums are
    // laid over its card. It has to be called with its namespace, since the plain name means this
    // function and its first argument would then be the subtotal.
    auto card = test::receipt(total, std::move(items));
    card.subtotalCents = subtotal;
    card.taxCents = tax;
    card.tipCents = tip;
    return card;
}

const char* restaurant = "THE BLUE DOOR BISTRO\n"
                         "Table 12  Server: Ana\n"
                         "Subtotal 45.00\n"
                         "Tax 5.00\n"
                         "Total 50.00\n"
                         "Tip 10.00\n"
                         "Total 60.00\n";

// Calls the totals pass by itself on a page built by hand, so key numbers, tags and the summary
// play no part. Each row pairs what a reader gave with what the page prints, and expects the sums
// left on the card and the notes on what went.
TEST_F(FigureCheckTest, TotalsPass) {
    // The tip has no expected value here: a row shows what became of it through the total and the
    // dropped notes. Rows are filled by position, so the three optional sums must keep the order
    // subtotal, tax, total.
    struct Case {
        const char* name;
        DocumentCard card;
        std::string page;
        std::optional<Cents> subtotal, tax, total;
        Strings dropped;
    };
    // 23.40 is printed nowhere, but 23.40 - 3.40 = 20.00 is, so the total is borne out by a
    // subtraction and stays. A total may thus be kept without being on the page, as long as the
    // page prints the figure it leads to.
    auto tipOnly = receipt(std::nullopt, std::nullopt, 340, 2340);
    // 10.00 is on the page twice, but no line calls it a subtotal. The total keeps the figure and
    // the subtotal loses it, with a note that says it is printed as another figure rather than
    // that it is missing.
    auto unnamedSubtotal = receipt(1000, std::nullopt, std::nullopt, 1000);
    // 0.75 is printed nowhere as one figure. With state tax 0.50 and city tax 0.25 on the page it
    // is their sum and stays. The copy below meets a page with the 0.50 alone, where one part
    // makes no sum, and the same tax is dropped.
    auto taxParts = receipt(std::nullopt, 75, std::nullopt, 1075);
    auto singleTaxPart = taxParts;
    // One card with a total of zero meets four pages. A zero on the total line stays. A zero
    // printed as change gives way to the one total of 12.34. With totals of 12.34 and 13.00
    // neither is chosen and the total is cleared without a note. With no zero and no total line it
    // is cleared and listed as "total $0.00".
    auto zero = receipt(std::nullopt, std::nullopt, std::nullopt, 0, {item("Pasta", 1234)});
    // The items come to 6.00 + 4.00 = 10.00, while the reader gave 10.80 as both subtotal and
    // total. The page's own lines close as 10.00 + 0.80 = 10.80, so the subtotal is put right and
    // the tax, which was not read, is filled in. Nothing counts as dropped.
    auto taxInSubtotal = receipt(1080, std::nullopt, std::nullopt, 1080, {item("Notebook", 600), item("Pens", 400)});
    // 12.27 + 0.10 = 12.37, and the cash rounding of -0.02 gives the 12.35 that was read. The
    // expected total is the 12.37 that the subtotal and tax add up to, though "Total due 12.35" is
    // printed as well.
    auto rounded = receipt(1227, 10, std::nullopt, 1235);
    // 45.00 + 5.00 = 50.00 is the total before the tip. Where a total line of its own prints
    // 60.00, the total moves up to include the tip. Where 60.00 stands only in a row that suggests
    // a 20% tip, the total stays at 50.00, since such a row tells what might be paid.
    auto tipped = receipt(4500, 500, 1000, 5000);
    // Every sum and the payment are set, so the empty page shows each kind of note at once and the
    // order they are listed in: subtotal, tax, tip, total, payment. The subtotal, tax and total
    // agree with each other, 10.00 + 0.80 = 10.80, which does not save them from a page that
    // prints nothing.
    auto invoice = receipt(1000, 80, 200, 1080);
    invoice.type = DocumentKind::invoice;
    invoice.payments = {payment("Wire", 9999)};
    Case cases[] = {
        {"total minus tip printed", tipOnly, "Amount 20.00\nTip 3.40", std::nullopt, std::nullopt, 2340, {}},
        {"subtotal on a page naming none",
         unnamedSubtotal,
         "Coffee beans 10.00\nTotal 10.00",
         std::nullopt,
         std::nullopt,
         1000,
         {"subtotal printed as another figure: $10.00"}},
        {"tax from two parts",
         taxParts,
         "State tax 5% 0.50\nCity tax 2.5% 0.25\nTotal 10.75",
         std::nullopt,
         75,
         1075,
         {}},
        {"one tax part is no sum",
         singleTaxPart,
         "State tax 5% 0.50\nTotal 10.75",
         std::nullopt,
         std::nullopt,
         1075,
         {"tax $0.75"}},
        {"zero total replaced", zero, "Pasta 12.34\nChange 0.00\nTOTAL 12.34", std::nullopt, std::nullopt, 1234, {}},
        {"zero total printed", zero, "Pasta 12.34\nTOTAL 0.00", std::nullopt, std::nullopt, 0, {}},
        {"zero total with two printed totals",
         zero,
         "Pasta 12.34\nChange 0.00\nTotal 12.34\nTotal 13.00",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {}},
        {"zero total never printed", zero, "Pasta 12.34", std::nullopt, std::nullopt, std::nullopt, {"total $0.00"}},
        {"tax read into the subtotal",
         taxInSubtotal,
         "Notebook 6.00\nPens 4.00\nSubtotal 10.00\nTax 0.80\nTotal 10.80",
         1000,
         80,
         1080,
         {}},
        {"cash rounding",
         rounded,
         "Subtotal 12.27\nTax 0.10\nTotal 12.37\nRounding -0.02\nTotal due 12.35",
         1227,
         10,
         1237,
         {}},
        {"tip added below the total", tipped, restaurant, 4500, 500, 6000, {}},
        {"tipped total only in the suggestion table",
         tipped,
         "Subtotal 45.00\nTax 5.00\nTotal 50.00\nTip 10.00\n20% tip 10.00 total 60.00",
         4500,
         500,
         5000,
         {}},
        {"empty page drops everything",
         invoice,
         "",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"subtotal $10.00", "tax $0.80", "tip $2.00", "total $10.80", "payment $99.99"}},
    };
    for (const auto& c : cases) {
        auto result = checkTotals(c.card, Page(c.page, false));
        EXPECT_EQ(result.card.subtotalCents, c.subtotal) << c.name;
        EXPECT_EQ(result.card.taxCents, c.tax) << c.name;
        EXPECT_EQ(result.card.totalCents, c.total) << c.name;
        // The whole list is compared, so a row also fails on an extra note or on another order. An
        // empty list is a claim too: a figure that was corrected or filled in is not reported as
        // left out.
        EXPECT_EQ(result.dropped, c.dropped) << c.name;
    }
}

// When the total is raised to include a tip, the payment and the purchase that held the old total
// must follow, or the card would contradict itself. Here 50.00 + 10.00 = 60.00 is expected in all
// three places.
TEST_F(FigureCheckTest, TipsReachPaymentsAndTransactions) {
    auto card = receipt(4500, 500, 1000, 5000);
    card.payments = {payment("Visa", 5000)};
    card.transactions = {transaction(5000, K::purchase)};
    auto result =
        checkTotals(card, Page("Subtotal 45.00\nTax 5.00\nTotal 50.00\nVisa 50.00\nTip 10.00\nTotal 60.00", false));
    EXPECT_EQ(result.card.totalCents, 6000);
    EXPECT_EQ(result.card.payments[0].cents, 6000);
    EXPECT_EQ(result.card.transactions[0].cents, 6000);
    EXPECT_TRUE(result.dropped.empty());

    // Now the total already holds the tip, and the Visa payment of 50.00 is 10.00 short of it. The
    // page says the tip was paid in cash, so the gap is closed by adding a payment, not by raising
    // the Visa one: 50.00 + 10.00 = 60.00.
    auto cash = receipt(std::nullopt, std::nullopt, 1000, 6000);
    cash.payments = {payment("Visa", 5000)};
    auto page = Page("Visa 50.00\nCash tip 10.00\nTotal 60.00", false);
    auto withCash = checkTotals(cash, page).card.payments;
    // Stops the test if the cash payment was not added, since the next line reads the second
    // element and would otherwise go past the end of the vector.
    ASSERT_EQ(withCash.size(), 2u);
    EXPECT_EQ(withCash[1], (CardPayment{"cash", std::nullopt, 1000, std::nullopt}));
    // The card now has a cash payment of its own, for 0.01, and its total grows to match: 50.00 +
    // 0.01 + 10.00 = 60.01. The count has to stay at two, so a card that already lists cash gets
    // no second cash payment.
    cash.payments.push_back(payment("Cash", 1));
    cash.totalCents = 6001;
    EXPECT_EQ(checkTotals(cash, Page("Visa 50.00\nCash 0.01\nCash tip 10.00\nTotal 60.01", false)).card.payments.size(),
              2u);
}

// A figure can be on the page and still be in the wrong field. These rows settle when a tax or tip
// survives: when the page names it, on the same line or on a label line above it, or when the
// card's sums close with it. Printed merely as some other line's amount, it goes.
TEST_F(FigureCheckTest, ALinesAmountFiledAsTaxOrTipGoesWhereThePageNamesNone) {
    struct Case {
        const char* name;
        DocumentCard card;
        std::string page;
        std::optional<Cents> tax, tip;
    };
    // The two services come to 85.00 + 60.00 = 145.00 and the page names neither a tax nor a tip.
    // The reader's tax is the second service and its tip is the total, so both figures are found
    // on the page and both are wrong.
    const std::string invoice = "INVOICE 4471\nAnnual vaccination 85.00\nWellness exam 60.00\nTotal due USD 145.00";
    // The "Skatt" row keeps its tax by arithmetic, 50.00 + 5.00 = 55.00, without the word being
    // known. The restaurant row is the opposite: a total of 99.00 closes nothing, yet tax and tip
    // stay because the page names them. In the two Swiss rows the page's tax is 183.45, so 285.00
    // goes as a tax and 183.45 stays even with its figure one line below the label.
    const std::vector<Case> cases = {
        {"an item as the tax, the total as the tip", receipt(std::nullopt, 6000, 14500, 14500), invoice, {}, {}},
        {"the same with the items, which add up without them",
         receipt(std::nullopt, 6000, 14500, 14500, {item("Annual vaccination", 8500), item("Wellness exam", 6000)}),
         invoice,
         {},
         {}},
        {"a tax the figures bear out, in a language the words miss",
         receipt(std::nullopt, 500, std::nullopt, 5500, {item("Kaffe", 5000)}),
         "Kaffe 50.00\nSkatt 5.00\nSumma 55.00",
         500,
         {}},
        {"a named tax and tip stay even where the sums do not close", receipt(std::nullopt, 500, 1000, 9900),
         restaurant, 500, 1000},
        {"an item as the tax of a page that names its tax elsewhere",
         receipt(std::nullopt, 28500, std::nullopt, 28500),
         "Schreinerei Egli\nMontage 3 Std.\tCHF 285.00\nMWST 8.1 %\tCHF 183.45\nRechnungstotal\tCHF 2'448.45",
         {},
         {}},
        {"a tax under its label",
         receipt(std::nullopt, 18345, std::nullopt, 28500),
         "Schreinerei Egli\nMontage 3 Std.\tCHF 285.00\nMWST 8.1 %\nCHF 183.45\nRechnungstotal\tCHF 2'448.45",
         18345,
         {}},
    };
    for (const Case& c : cases) {
        const Result result = checkTotals(c.card, Page(c.page, false));
        EXPECT_EQ(result.card.taxCents, c.tax) << c.name;
        EXPECT_EQ(result.card.tipCents, c.tip) << c.name;
    }
    // What went is printed, as another line's amount: the card says so, not that no page prints it.
    EXPECT_EQ(checkTotals(cases[0].card, Page(invoice, false)).dropped,
              (Strings{"tip printed as another figure: $145.00", "tax printed as another figure: $60.00"}));
}

// The total is the figure a user acts on, so a wrong one is replaced and not just cleared,
// provided the page prints one clear total. The rows also mark the limits: two printed totals, a
// kind of paper with nothing to pay, and a subtotal with no total line after it all leave the
// figure as read.
TEST_F(FigureCheckTest, ALinesAmountTakenForTheTotalGivesWayToThePagesOneTotal) {
    struct Case {
        const char* name;
        DocumentCard card;
        std::string page;
        std::optional<Cents> total;
    };
    // The three prices come to 6.93, far from the 23.85 on the total line. The expected total can
    // therefore come from the total line alone and not from adding up items, which keeps these
    // rows clear of the arithmetic checks.
    const std::string grocery = "GREEN LEAF GROCERY\nBananas 1.29\nWhole milk 2.49\nOat flakes 3.15\nTOTAL 23.85";
    // 12.72 is the delivery charge, the second of two lines that make up the bill: 71.40 + 12.72 =
    // 84.12.
    DocumentCard bill = receipt(std::nullopt, std::nullopt, std::nullopt, 1272);
    bill.type = DocumentKind::utilityBill;
    // 2.49 is the milk's price on the grocery page, just as in the receipt row, but the card is a
    // letter. A letter is not taken to have a total to pay, so the total line does not replace the
    // figure. A copy with no total at all serves the rows on whether a letter asks for money.
    DocumentCard letter = receipt(std::nullopt, std::nullopt, std::nullopt, 249);
    letter.type = DocumentKind::letter;
    DocumentCard unread = letter;
    unread.totalCents.reset();
    // 412.60 + 49.51 = 462.11. The premium becomes the letter's total only when the page goes on
    // to ask for payment by a day. The same text without that sentence leaves the total empty.
    const std::string renewal = "Motor Insurance Renewal Notice\nAnnual premium 412.60 GBP\n"
                                "Insurance Premium Tax (12%) 49.51 GBP\nTotal renewal premium 462.11 GBP";
    // Makes an invoice in euros that holds nothing but the total as read. With no subtotal, tax or
    // items on the card, the rows show that a total before tax is told from the total to pay by
    // the page's own words.
    const auto pretax = [](Cents read) {
        DocumentCard card = receipt(std::nullopt, std::nullopt, std::nullopt, read);
        card.type = DocumentKind::invoice;
        card.currency = "EUR";
        return card;
    };
    // The amount is fixed at 133.74 and only the kind varies. In the pages that replace it the
    // real total follows by adding up, as in 133.74 + 16.05 = 149.79, 133.74 - 13.50 + 9.77 =
    // 130.01 and 133.74 + 26.75 = 160.49. A letter or a note gets its total replaced here, unlike
    // the letter that held one line's price.
    const auto subtotalAsTotal = [](DocumentKind kind) {
        DocumentCard card = receipt(std::nullopt, std::nullopt, std::nullopt, 13374);
        card.type = kind;
        return card;
    };
    // Words with "total" in them can name the sum before tax, as "Total HT", "Totale imponibile",
    // "Totaal excl. btw" and "Total sin IVA" do, and "Total VAT" names the tax. None of them may
    // win over the final total or count as a second one. In the last row the cost of the year,
    // 2,784.36, less 2,700.00 paid ahead leaves the 84.36 to pay, and that reading stays.
    const std::vector<Case> cases = {
        {"an item's price as a receipt's total", receipt(std::nullopt, std::nullopt, std::nullopt, 249), grocery, 2385},
        {"a charge as a bill's total", bill, "Energy charge 71.40\nDelivery charge 12.72\nTotal amount due 84.12",
         8412},
        {"a total the card's only item bears out but no total line prints",
         receipt(std::nullopt, std::nullopt, std::nullopt, 249, {item("Whole milk", 249)}), grocery, 2385},
        {"a total the card's items bear out on the total line",
         receipt(std::nullopt, std::nullopt, std::nullopt, 2385, {item("Basket", 2385)}), grocery, 2385},
        {"the subtotal as the total", receipt(2000, std::nullopt, std::nullopt, 2000),
         "Corner Bakery\nSubtotal 20.00\nTotal VAT 3.80\nTotal 23.80\nVisa 23.80", 2380},
        {"the subtotal as the total, in German", receipt(2000, std::nullopt, std::nullopt, 2000),
         "Bäckerei\nZwischensumme 20,00\nMwSt 19% 3,80\nSumme 23,80 EUR", 2380},
        {"the net total as the total, in French", receipt(2000, std::nullopt, std::nullopt, 2000),
         "Boulangerie\nTotal HT 20,00\nTVA 20% 4,00\nTotal TTC 24,00 €", 2400},
        {"two totals printed", receipt(std::nullopt, std::nullopt, std::nullopt, 249), grocery + "\nTotal paid 20.00",
         249},
        {"a kind without a total to pay", letter, grocery, 249},
        {"a renewal notice's premium, which it asks to be paid", unread,
         renewal + "\nPlease pay by 28 December 2026 to keep your cover.", 46211},
        {"a letter's total it does not ask", unread, renewal, std::nullopt},
        {"a renewal notice's premium before its tax", subtotalAsTotal(DocumentKind::letter),
         "Motor Insurance Renewal Notice\nAnnual premium 133.74 GBP\nInsurance Premium Tax 16.05 GBP\n"
         "Total renewal premium 149.79 GBP\nPlease pay by 28 December 2026.",
         14979},
        {"the subtotal as the total of a kind without one", subtotalAsTotal(DocumentKind::handwrittenNote),
         "Hollis Hardware\nSubtotal 133.74\nSpring sale -13.50\nSales tax 9.77\nTOTAL 130.01", 13001},
        {"the subtotal as the total of a letter, in French", subtotalAsTotal(DocumentKind::letter),
         "Garage du Lac\nSous-total 133,74\nTVA 20 % 26,75\nTotal TTC 160,49 €", 16049},
        {"a subtotal that is the total too", subtotalAsTotal(DocumentKind::letter),
         "Hollis Hardware\nSubtotal 133.74\nTotal 133.74", 13374},
        {"a subtotal where no total is printed", subtotalAsTotal(DocumentKind::letter),
         "Hollis Hardware\nSubtotal 133.74\nVisa 133.74", 13374},
        // The total before tax, printed on a total line of its own, is no total to pay either.
        {"the pre-tax total as an invoice's total, in Portuguese", pretax(48000),
         "Oficina Ramos\nTotal ilíquido\t480,00 €\nIVA 23%\t110,40 €\nTotal a pagar\t590,40 €", 59040},
        {"the taxable total as an invoice's total, in Italian", pretax(40000),
         "Falegnameria Conti\nTotale imponibile\t400,00\nIVA 22%\t88,00\nTotale documento\t488,00 €", 48800},
        {"the total without tax as an invoice's total, in Dutch", pretax(10000),
         "Schildersbedrijf Smit\nTotaal excl. btw\t100,00\nBtw 21%\t21,00\nTotaal incl. btw\t121,00", 12100},
        {"the total without tax as a receipt's total, in Spanish",
         receipt(std::nullopt, std::nullopt, std::nullopt, 25000),
         "Carpintería Soler\nTotal sin IVA\t250,00\nIVA 21%\t52,50\nTotal\t302,50 €", 30250},
        {"a line's amount as a Swiss invoice's total", pretax(28500),
         "Schreinerei Egli\nMontage 3 Std.\tCHF 285.00\nZwischentotal\tCHF 2'265.00\nMWST 8.1 %\tCHF 183.45\n"
         "Rechnungstotal\tCHF 2'448.45",
         244845},
        {"the amount to pay under the year's cost, in Dutch", pretax(8436),
         "Totale kosten 2025\t€ 2.784,36\nBetaalde voorschotten\t€ -2.700,00\nTe betalen\t€ 84,36", 8436},
    };
    for (const Case& c : cases) EXPECT_EQ(checkTotals(c.card, Page(c.page, false)).card.totalCents, c.total) << c.name;
}

// A card of a kind with the total the model read, the page, and the total the check leaves it.
// A card of a kind with its total read, or none, and the total the check keeps.
struct ReadTotal {
    const char* name;
    DocumentKind kind;
    // The figure as read may be null, for a card that came without a total. Both sums stand before
    // the page in this struct, while KindTotal puts the page between them, so a row cannot be
    // moved from one table to the other unchanged.
    std::optional<Cents> read, total;
    std::string page;
};

// Sends a card that holds just a kind and a total through the whole entry, not through the totals
// pass alone. With no items or other sums to lean on, the outcome depends on the kind, the figure
// and the page's words.
void expectTotals(const std::vector<ReadTotal>& cases) {
    for (const ReadTotal& c : cases) {
        DocumentCard card;
        card.type = c.kind;
        card.totalCents = c.read;
        EXPECT_EQ(check(card, c.page).card.totalCents, c.total) << c.name;
    }
}

// Like ReadTotal, but for cards that did come with a total, so the figure read is a plain amount.
// It returns the full result, which lets a test look at the flags as well as at the total that was
// kept.
struct KindTotal {
    const char* name;
    DocumentKind kind;
    Cents read;
    std::string page;
    std::optional<Cents> total;

    Result checked() const {
        DocumentCard card;
        card.type = kind;
        card.totalCents = read;
        return check(card, page);
    }
};

// What happens to a wrong total depends on the kind of statement. On a bank statement or a
// statement of account, a figure from another line is cleared and nothing takes its place. On a
// card's statement the new balance takes its place, since that is what the holder owes.
TEST_F(FigureCheckTest, AStatementsTotalStandsOnATotalOrBalanceLine) {
    // 1,932.10 + 2,410.00 - 780.00 = 3,562.10. The old and the new balance are both on a "solde"
    // line, so the word is not enough: the old one has to be refused as a total and the new one
    // kept.
    const std::string releve = "Relevé de compte courant\nAncien solde au 28/02/2025\t1 932,10\n"
                               "03/03 Virement salaire\t2 410,00\n05/03 Loyer\t-780,00\n"
                               "Nouveau solde au 31/03/2025\t3 562,10";
    const std::string auszug = "Kontoauszug Nr. 3/2026\nAlter Kontostand\t1.204,10\n02.03. Gehalt\t2.950,00\n"
                               "Neuer Kontostand\t3.710,35";
    // The new balance stands on the line under its label, while the other three figures share a
    // line with theirs. Each of the four is read as the total in some row, and the label above its
    // figure must win every time.
    const std::string card = "Credit Card Statement\nPrevious balance $812.30\nGrocer $64.20\n"
                             "New balance\n$331.51\nMinimum payment due $25.00";
    const std::vector<KindTotal> cases = {
        {"a salary line", DocumentKind::bankStatement, 241000, releve, std::nullopt},
        {"the new balance", DocumentKind::bankStatement, 356210, releve, 356210},
        {"the old balance", DocumentKind::bankStatement, 193210, releve, std::nullopt},
        {"a German salary line", DocumentKind::bankStatement, 295000, auszug, std::nullopt},
        {"the new Kontostand", DocumentKind::bankStatement, 371035, auszug, 371035},
        // A card's statement asks its new balance, whatever figure the reader took.
        {"the new balance under its label", DocumentKind::cardStatement, 33151, card, 33151},
        {"a purchase", DocumentKind::cardStatement, 6420, card, 33151},
        {"the previous balance", DocumentKind::cardStatement, 81230, card, 33151},
        {"the minimum payment", DocumentKind::cardStatement, 2500, card, 33151},
        {"the minimum payment, in Dutch", DocumentKind::cardStatement, 2500,
         "Overzicht creditcard\nVorig saldo\t486,20\nNieuw saldo\t€ 516,41\nMinimaal te betalen\t€ 25,00", 51641},
        {"the minimum payment, in Spanish", DocumentKind::cardStatement, 3000,
         "Extracto de tarjeta\nNuevo saldo\t312,40 €\nPago mínimo\t30,00 €", 31240},
        {"a portfolio's value", DocumentKind::investmentStatement, 1250000,
         "Depotauszug\nKauf ETF\t2.000,00\nDepotwert gesamt\t12.500,00", 1250000},
        {"a statement of account's total", DocumentKind::accountStatement, 42000,
         "Statement of Account\nInvoice 1041\t120.00\nInvoice 1042\t300.00\nTotal outstanding\t420.00", 42000},
        {"an invoice line of it", DocumentKind::accountStatement, 30000,
         "Statement of Account\nInvoice 1041\t120.00\nInvoice 1042\t300.00\nTotal outstanding\t420.00", std::nullopt},
    };
    for (const KindTotal& c : cases) {
        const Result result = c.checked();
        EXPECT_EQ(result.card.totalCents, c.total) << c.name;
        // An empty optional differs from every amount, so one comparison covers both outcomes. A
        // total that was cleared and a total that was replaced must each raise the flag, and a
        // total that stayed as read must not.
        EXPECT_EQ(result.dropsAmounts(), c.total != c.read) << c.name;
    }
    // A card's statement the reader gave no total, or one that prints no new balance or two of them.
    const std::string twoBalances =
        "Store Card Statement\nNew balance\t186.75\nNew balance after payment\t0.00\nMinimum payment\t25.00";
    // Nothing was read here, so a total can only come from the page. It is filled in where one new
    // balance is printed. A minimum payment does not stand in for a missing balance, and the
    // closing balance of a checking account is not an amount owed.
    const std::vector<std::pair<std::string, std::optional<Cents>>> unread{
        {card, 33151},
        {"Store Card Statement\nPurchases\t186.75\nMinimum payment\t25.00", std::nullopt},
        {twoBalances, std::nullopt},
        // A checking account taken for a card's owes no one its closing balance.
        {"First Harbor Bank\nChecking account 4411\nClosing balance 2,970.00", std::nullopt}};
    for (const auto& [page, total] : unread) {
        DocumentCard statement;
        statement.type = DocumentKind::cardStatement;
        EXPECT_EQ(check(statement, page).card.totalCents, total) << page;
    }
}

// A pay stub pays its net pay: a small reader took the gross, a deduction or the year's figure, or
// none. Where a year-to-date column stands beside the period's, the period's comes first.
TEST_F(FigureCheckTest, APayStubsTotalIsItsNetPayForThePeriod) {
    // Both columns close: 4,062.40 - 1,178.75 = 2,883.65 for the period and 23,996.15 - 6,943.40 =
    // 17,052.75 for the year. The year's net is on the same line as the right one, so only the
    // column tells them apart. The column names are printed under the figures here, so no head
    // above the columns helps.
    const std::string payslip = "Payslip - June 2026\nBasic pay\t3,850.00\t23,100.00\n"
                                "Gross pay\t4,062.40\t23,996.15\nPAYE income tax\t-682.48\t-3,998.20\n"
                                "Total deductions\t-1,178.75\t-6,943.40\nNet pay\t€2,883.65\t€17,052.75\n"
                                "This period Year to date";
    // Gross less the one tax line shown would be 3,400.00 - 412.16 = 2,987.84, not the 2,418.30
    // paid out. The net pay must come from its label and not from a subtraction.
    const std::string lohn = "Lohnabrechnung Oktober 2025\nGesamt-Brutto\t3.400,00\nLohnsteuer\t-412,16\n"
                             "Auszahlungsbetrag\t2.418,30";
    // Two hurdles in one short page: the net pay is on the line below its label, and its thousands
    // are parted by a blank, so 2 284,61 has to be read as 2,284.61.
    const std::string bulletin = "Bulletin de paie\nSalaire brut\t2 900,00\nNet à payer\n2 284,61";
    const std::vector<KindTotal> cases = {
        {"the gross", DocumentKind::payStub, 406240, payslip, 288365},
        {"the year's net", DocumentKind::payStub, 1705275, payslip, 288365},
        {"a deduction", DocumentKind::payStub, 68248, payslip, 288365},
        {"the net already", DocumentKind::payStub, 288365, payslip, 288365},
        {"the gross, in German", DocumentKind::payStub, 340000, lohn, 241830},
        {"the gross, in French", DocumentKind::payStub, 290000, bulletin, 228461},
        // An invoice's net before its tax is no one's pay.
        {"an invoice's total", DocumentKind::invoice, 11900, "Rechnung 17\nNettobetrag\t100,00\nGesamt\t119,00", 11900},
    };
    // The last row is an invoice with a "Nettobetrag" of 100.00 and a total of 119.00. It guards
    // the rule for pay stubs from reaching other kinds, where a net amount is the sum before tax.
    for (const KindTotal& c : cases) EXPECT_EQ(c.checked().card.totalCents, c.total) << c.name;
    // One the reader gave no total; one that prints two net pays tells none.
    DocumentCard slip;
    slip.type = DocumentKind::payStub;
    EXPECT_EQ(check(slip, payslip).card.totalCents, 288365);
    // Two lines name a net pay, 2,883.65 and 410.00. Neither is chosen and the total stays empty,
    // as with other kinds when the page gives more than one answer.
    EXPECT_EQ(check(slip, "Payslip\nNet pay\t2,883.65\nNet pay (bonus run)\t410.00").card.totalCents, std::nullopt);
}

// A receipt that prints no total line totals the sum it says it received.
TEST_F(FigureCheckTest, AReceiptWithNoTotalLineTotalsTheSumItReceived) {
    // The same 875.00 is printed three times, which counts as one sum received and not as several.
    // The zero in the first row is the balance outstanding, a figure that is on the page but is
    // not what was paid.
    const std::string rent = "Rent receipt\nI confirm that I received from you the sum of\n£875.00 by bank transfer\n"
                             "Rent for May 2026\t£875.00\nAmount received\t£875.00\nBalance outstanding\t£0.00";
    const std::string quittung = "Mietquittung\nMiete Mai 2026\t850,00\nBetrag dankend erhalten\t850,00 €";
    // The sum received is a fallback. A total line beats it, so 60.00 is taken over the 50.00
    // received. Two different sums received, 50.00 and 500.00, give no total. The rent page read
    // as a letter gives none either, so the kind of the card decides whether the fallback applies.
    const std::vector<ReadTotal> cases{
        {"a zero", DocumentKind::receipt, 0, 87500, rent},
        {"none", DocumentKind::receipt, std::nullopt, 85000, quittung},
        {"the sum already", DocumentKind::receipt, 87500, 87500, rent},
        // A total line stands over it, and a letter that acknowledges a payment totals nothing.
        {"a total line", DocumentKind::receipt, std::nullopt, 6000, "Amount received\t£50.00\nTotal\t£60.00"},
        {"a letter", DocumentKind::letter, std::nullopt, std::nullopt, rent},
        {"two sums received", DocumentKind::receipt, std::nullopt, std::nullopt,
         "Amount received\t£50.00\nAmount received (deposit)\t£500.00"},
    };
    expectTotals(cases);
}

// A credit note totals what it credits, below zero: a small reader left a Gutschrift without one.
TEST_F(FigureCheckTest, ACreditNotesTotalIsWhatItCreditsBelowZero) {
    // 129.00 + 19.90 = 148.90, printed with a minus. A card that holds 148.90 without the sign
    // counts as wrong and is turned to -148.90, since the sign tells money owed from money given
    // back.
    const std::string gutschrift = "Gutschrift Nr. GS-2026-014\nDatum: 11.02.2026\n"
                                   "Retoure Laufschuhe Trail X\t-129,00\nRetoure Laufsocken 3er\t-19,90\n"
                                   "Gutschriftsbetrag\t-148,90 €";
    // Here the credit is printed without a minus and under its label. The total still has to come
    // out as -45.00, so the sign follows from the paper being a credit note and not from the
    // figure.
    const std::string avoir = "Avoir n° 2026-07\nRemboursement article\t45,00\nMontant de l'avoir\n45,00 €";
    const std::string slip = "Corner Stores\nMilk\t1.10\nTotal\t20.00\nRefund amount\t5.00";
    // No line names a credited amount, so the total lines decide: -65.00 - 13.00 = -78.00. Two
    // lines start with "Total", and the one before tax must not be taken, not even when 65.00 is
    // what was read.
    const std::string totalled = "Maison Garnier SARL\nAVOIR N° AV-2026-031\nRetour lampe de chevet x 2 -65,00\n"
                                 "Total HT -65,00\nTVA 20 % -13,00\nTotal TTC -78,00 €";
    // "Credit amount" is also what a lender pays out. This page has nothing that marks it as a
    // credit note, so the same words must not give the card a total of -10,000.00.
    const std::string loan = "Loan agreement\nBorrower: Ann Reed\nCredit amount\t10,000.00\nTerm\t48 months";
    const std::vector<ReadTotal> cases{
        {"no total read", DocumentKind::other, std::nullopt, -14890, gutschrift},
        {"a line's amount", DocumentKind::other, 12900, -14890, gutschrift},
        {"the credit as owed", DocumentKind::other, 14890, -14890, gutschrift},
        {"the credit under its label", DocumentKind::other, std::nullopt, -4500, avoir},
        // No credit's word: its one total, printed below zero.
        {"a total below zero", DocumentKind::other, std::nullopt, -7800, totalled},
        {"a total below zero read as owed", DocumentKind::other, 6500, -7800, totalled},
        // A receipt's total that is no credit stays what it paid.
        {"a receipt with a refund line", DocumentKind::receipt, 2000, 2000, slip},
        // A paper filed so that no credit note heads names a credit that is no refund.
        {"a loan's credit amount", DocumentKind::other, std::nullopt, std::nullopt, loan},
    };
    expectTotals(cases);
}

TEST_F(FigureCheckTest, ABillsTotalIsTheAmountItAsksToBePaid) {
    // 1,212.48 + 230.37 = 1,442.85 for the year, less 12 x 110.00 = 1,320.00 paid ahead, leaves
    // 122.85. The next instalment of 122.00 is less than a euro away from it, so closeness of
    // figures cannot be what picks the amount due.
    const std::string jahresabrechnung = "Ihre Stromrechnung 2024 (Jahresabrechnung)\nSumme netto\t1.212,48\n"
                                         "MwSt 19%\t230,37\nGesamtkosten 2024\t1.442,85\n"
                                         "Abzüglich Abschläge (12 x 110,00 EUR)\t-1.320,00\nNachzahlung\t122,85\n"
                                         "Neuer Abschlag ab Februar 2025: 122,00 EUR";
    // 412.60 - 300.00 = 112.60 is left to pay. The total with tax and the next instalment of 95.00
    // are both plausible readings, and each is tried in a row of its own.
    const std::string facture = "Votre facture d'électricité\nTotal TTC\t412,60\nDéjà réglé\t-300,00\n"
                                "Reste à payer\t112,60\nProchaine échéance : 95,00 €";
    // 640.00 - 200.00 = 440.00. The same page is used for an invoice, whose total becomes the
    // 440.00 still due, and for a receipt, whose total stays at 640.00 because a receipt tells
    // what was paid.
    const std::string invoice = "Invoice 2291\nTotal\t640.00\nDeposit paid\t-200.00\nBalance due\t440.00";
    // A balance due of 0.00 does not replace the total, or a paid invoice would show nothing.
    // "Amount due after 30 days" counts as a second amount due, so the 640.00 stays. "Amount due
    // after" a given day or the due date does not count, so the earlier amount wins. The fattura
    // closes as 1,220.00 - 200.00 = 1,020.00 and the patient's statement as 281.00 - 181.00 -
    // 20.00 = 80.00.
    const std::vector<KindTotal> cases = {
        {"the next instalment", DocumentKind::utilityBill, 12200, jahresabrechnung, 12285},
        {"the year's cost", DocumentKind::utilityBill, 144285, jahresabrechnung, 12285},
        {"the amount due already", DocumentKind::utilityBill, 12285, jahresabrechnung, 12285},
        {"the total before the advance payments", DocumentKind::utilityBill, 41260, facture, 11260},
        {"the next instalment, in French", DocumentKind::utilityBill, 9500, facture, 11260},
        {"an invoice's total before its deposit", DocumentKind::invoice, 64000, invoice, 44000},
        // An Italian professional's invoice asks its total less the tax withheld at source.
        {"a fattura's total before its ritenuta", DocumentKind::invoice, 122000,
         "Fattura n. 37/2026\nImponibile\t1.000,00\nIVA 22%\t220,00\nTotale documento\t1.220,00\n"
         "Ritenuta d'acconto 20%\t-200,00\nNetto a pagare\t1.020,00",
         102000},
        // A doctor's statement asks what the insurer left, not the charges.
        {"a patient's charges before the insurer's payments", DocumentKind::invoice, 28100,
         "Patient Statement\nTotal charges\t281.00\nInsurance payments\t-181.00\nAdjustments\t-20.00\n"
         "Amount you owe\t80.00",
         8000},
        {"a balance owed", DocumentKind::utilityBill, 9000, "Charges this period\t90.00\nBalance owing\t135.50", 13550},
        // Nothing left to pay, or no amount due apart from the total: the total stays.
        {"a paid invoice", DocumentKind::invoice, 64000, "Invoice 2291\nTotal\t640.00\nBalance due\t0.00", 64000},
        {"a receipt", DocumentKind::receipt, 64000, invoice, 64000},
        {"two amounts due", DocumentKind::invoice, 64000,
         "Invoice 2291\nTotal\t640.00\nAmount due\t440.00\nAmount due after 30 days\t460.00", 64000},
        {"a minimum due", DocumentKind::utilityBill, 2000, "Total amount due 84.12\nMinimum amount due 20.00", 8412},
        // What a bill asks if paid after its day is no amount it asks.
        {"the previous balance beside the amount due after its day", DocumentKind::utilityBill, 13920,
         "Current charges\t$146.65\nPrevious balance\t$139.20\nPayment received 04/14 - thank you\t-$139.20\n"
         "Amount Due\t$146.65\nDue Date\t05/20/2026\nAmount due after 05/20/2026\t$153.98",
         14665},
        {"the amount due after the due date", DocumentKind::invoice, 21976,
         "Total amount due\t$217.15\nAmount due after the due date\t$219.76", 21715},
        {"zu zahlen nach dem Tag", DocumentKind::utilityBill, 15398,
         "Zu zahlen bis 20.05.2026\t146,65\nZu zahlen nach dem 20.05.2026\t153,98", 14665},
    };
    for (const KindTotal& c : cases) EXPECT_EQ(c.checked().card.totalCents, c.total) << c.name;
}

// Tells when an item's amount counts as printed. Beyond an exact match, a bare whole number will
// do if it has more than one digit and stands right beside the label, and so will a regular price
// less its savings. Items that fail are taken off and listed by amount, without their label.
TEST_F(FigureCheckTest, ItemsPass) {
    struct Case {
        const char* name;
        std::vector<CardItem> items;
        std::string page;
        std::vector<CardItem> kept;
        Strings dropped;
    };
    // The price of 4.99 is printed and the regular price of 5.99 is not. The item stays and loses
    // just the regular price, without a note, so a wrong detail does not cost the whole line.
    CardItem regularUnprinted = item("Cereal", 499);
    regularUnprinted.regularCents = 599;
    // The 4.00 paid is not on the page. The regular price of 5.00 and the savings of 1.00 are, and
    // 5.00 - 1.00 = 4.00 bears the item out.
    CardItem savings = item("Steak", 400);
    savings.regularCents = 500;
    savings.savingsCents = 100;
    // The rows on 12 show how narrow the rule for whole numbers is: "Parking 12" passes, but a
    // word such as "ref" or another figure like 4.50 between label and number makes it fail. A
    // free item needs its "NO CHARGE" below the label with no total line between. "service_price"
    // goes though 205.00 is printed, while PART_77A stays because the page prints that code, in
    // any case of letters.
    Case cases[] = {
        {"printed", {item("Cereal", 499)}, "CEREAL 4.99", {item("Cereal", 499)}, {}},
        {"unprinted regular price taken off", {regularUnprinted}, "CEREAL 4.99", {item("Cereal", 499)}, {}},
        {"dropped", {item("Cereal", 499)}, "CEREAL 4.49", {}, {"item $4.99"}},
        {"whole beside the label", {item("Parking", 1200)}, "Parking 12", {item("Parking", 1200)}, {}},
        {"identifier before the whole", {item("Parking", 1200)}, "Parking ref 12", {}, {"item $12.00"}},
        {"figure on the line", {item("Parking", 1200)}, "Parking 4.50 12", {}, {"item $12.00"}},
        {"one-digit whole", {item("Coffee", 300)}, "Coffee 3", {}, {"item $3.00"}},
        {"free item", {item("Napkins", 0)}, "Napkins\nNO CHARGE", {item("Napkins", 0)}, {}},
        {"free hidden behind a total", {item("Napkins", 0)}, "Napkins\nTOTAL\nNO CHARGE", {}, {"item $0.00"}},
        {"regular less savings", {savings}, "STEAK 5.00\nYou saved 1.00", {savings}, {}},
        {"a card's key written as an item",
         {item("service_price", 20500), item("Call-out charge", 6000)},
         "Call-out charge GBP 60.00\nSubtotal GBP 205.00",
         {item("Call-out charge", 6000)},
         {"item $205.00"}},
        {"a code the page prints as the item",
         {item("PART_77A", 1450)},
         "part_77a 14.50",
         {item("PART_77A", 1450)},
         {}},
    };
    for (const auto& c : cases) {
        Strings dropped;
        // All four sums are left null, so no subtotal or total can speak for or against an item.
        // What remains depends on the item and its line on the page alone.
        auto card = receipt(std::nullopt, std::nullopt, std::nullopt, std::nullopt, c.items);
        EXPECT_EQ(checkItems(card, Page(c.page, false), dropped), c.kept) << c.name;
        EXPECT_EQ(dropped, c.dropped) << c.name;
    }
}

// A corrected item rests on a guess about how it was misread, so it is kept on trial: the guess
// has to fit the sums printed on the page. The first card shows corrections that stay, the second
// the same kind of correction withdrawn.
TEST_F(FigureCheckTest, TentativeItemsStayOnlyWhenTheyHelp) {
    // Each item is misread as price times the tax-class digit printed after it.
    auto card = receipt(1000, std::nullopt, std::nullopt, std::nullopt,
                        {item("Milk", 498), item("Bread", 600), item("Eggs", 800), item("Jam", 100)});
    // The digit after each price is a tax class, but the reader multiplied by it: 2.49 x 2 = 4.98,
    // 3.00 x 2 = 6.00 and 4.00 x 2 = 8.00. Put right, the three come to 9.49, which is 0.51 short
    // of the subtotal of 10.00. Jam at 1.00 is printed nowhere and has no such explanation.
    const char* page = "MILK 2.49 2\nBREAD 3.00 2\nEGGS 4.00 2\nSubtotal 10.00";
    Strings dropped;
    auto kept = checkItems(card, Page(page, false), dropped);
    ASSERT_EQ(kept.size(), 3u) << "three tentative items widen the gap when taken away";
    EXPECT_EQ(kept[0].cents, 249);
    EXPECT_EQ(kept[0].taxCode, "2");
    EXPECT_EQ(dropped, (Strings{"item $1.00"}));

    // Milk and bread put right come to 5.49, which leaves 14.51 of the 20.00 subtotal unexplained.
    // Neither correction is kept, and the notes give 4.98 and 6.00, the amounts as read, so that a
    // user can match them with what the card showed.
    auto two = receipt(2000, std::nullopt, std::nullopt, std::nullopt, {item("Milk", 498), item("Bread", 600)});
    // The list is handed in by reference and still holds the note on the first card's jam. Without
    // clearing it the exact comparison below would also see that note.
    dropped.clear();
    EXPECT_TRUE(checkItems(two, Page("MILK 2.49 2\nBREAD 3.00 2\nSubtotal 20.00", false), dropped).empty());
    EXPECT_EQ(dropped, (Strings{"item $4.98", "item $6.00"})) << "recorded with the amounts the card held";
}

// Looks at the single-item correction by itself. It either returns an item whose amount the page
// explains or returns nothing. It has to return nothing when two explanations give different
// prices, since a wrong correction would put an invented price on the card.
TEST_F(FigureCheckTest, CorrectionsOfMisreadItems) {
    struct Case {
        const char* name;
        CardItem read;
        std::string page;
        std::vector<std::string> others;
        std::optional<CardItem> corrected;
    };
    // The reader took the tax class 2 for a quantity and doubled the price: 2.49 x 2 = 4.98. The
    // corrected item needs more than a new amount: the unit price falls to 2.49, the digit moves
    // to the tax code and the false quantity is gone.
    CardItem milk = item("Milk", 498);
    milk.quantity = 2;
    milk.unitCents = 498;
    CardItem milkFixed = item("Milk", 249);
    milkFixed.unitCents = 249;
    milkFixed.taxCode = "2";
    // The amount of 3.00 is right, but the quantity was missed. A lone 3 on the line below the
    // label gives it, and 3.00 / 3 = 1.00 becomes the unit price.
    CardItem bananas = item("Bananas", 300);
    CardItem bananasFixed = bananas;
    bananasFixed.quantity = 3;
    bananasFixed.unitCents = 100;
    // The quantity was applied to a figure that was already the line's amount: 2.00 x 3 = 6.00.
    // The page prints 2.00 and no quantity, so the corrected item has neither quantity nor unit
    // price set.
    CardItem twice = item("Chips", 600);
    twice.quantity = 3;
    twice.unitCents = 200;
    auto taxCoded = [](CardItem i) {
        i.taxCode = "2";
        return i;
    };
    // A regular price of 5.00 with savings of 5.00 would make the gloves free, yet the page prints
    // 5.00 and no savings. The printed figure becomes the amount with its sign, so a line of
    // -5.00, as for a return, gives -5.00.
    CardItem free = item("Gloves", 0);
    free.regularCents = 500;
    free.savingsCents = 500;
    // Bread was read as 3.00 x 2 - 0.50 = 5.50, so taking the tax digit out gives 3.00 - 0.50 =
    // 2.50. A coupon with an article number counts only when the bread's line has the same number.
    // For soap at 6.00, 3.00 x 2 and 2.00 x 3 both fit, so nothing is returned, while two lines
    // that both say 3.00 agree on the price. The other items' labels matter too: "Limes" between
    // the bananas and the 3 claims the number.
    Case cases[] = {
        {"tax digit", milk, "MILK 2.49 2", {}, milkFixed},
        {"tax digit less the coupon below",
         item("Bread", 550),
         "BREAD 3.00 2\nCOUPON -0.50",
         {},
         taxCoded(item("Bread", 250))},
        {"coupon for another article", item("Bread", 550), "BREAD 3.00 2\nCOUPON /4711 -0.50", {}, std::nullopt},
        {"coupon for this article",
         item("Bread", 550),
         "BREAD /4711 3.00 2\nCOUPON /4711 -0.50",
         {},
         taxCoded(item("Bread", 250))},
        {"two unnamed candidates disagree", item("Soap", 600), "FOO 3.00 2\nBAR 2.00 3", {}, std::nullopt},
        {"two unnamed candidates agree", item("Soap", 600), "FOO 3.00 2\nBAR 3.00 2", {}, taxCoded(item("Soap", 300))},
        {"quantity on its own line", bananas, "Bananas\n3\nLimes 1.00", {}, bananasFixed},
        {"quantity behind another item", bananas, "Bananas\nLimes\n3\nLimes 1.00", {"Limes"}, std::nullopt},
        {"quantity applied twice", twice, "CHIPS 2.00", {}, item("Chips", 200)},
        {"regular price as amount", free, "GLOVES 5.00", {}, item("Gloves", 500)},
        {"regular price printed negative", free, "GLOVES -5.00", {}, item("Gloves", -500)},
    };
    for (const auto& c : cases) {
        auto corrected = correctedItem(c.read, Page(c.page, false), c.others);
        EXPECT_EQ(corrected.has_value(), c.corrected.has_value()) << c.name;
        // Guards both dereferences. If just one side has a value, the check above has already
        // failed, and the loop can go on to the next row without reading an empty optional. The
        // amount is compared first because it gives a shorter message than two whole items.
        if (corrected && c.corrected) {
            EXPECT_EQ(corrected->cents, c.corrected->cents) << c.name;
            EXPECT_EQ(*corrected, *c.corrected) << c.name;
        }
    }
    // The dinar has three decimals, so 2.490 is a full price and the misreading that the first row
    // corrects does not fit it. The home currency is switched after the loop because the rows
    // above are worked out in dollars.
    HomeCurrency::setCachedCode(std::string("KWD"));
    EXPECT_FALSE(correctedItem(milk, Page("MILK 2.490 2", false), {}));
}

// Goes through the entry with a plain page text, where the totals, items, key numbers, tags and
// summary are all checked in one call.
TEST_F(FigureCheckTest, EntryChecksKeyNumbersAndSummary) {
    auto card = receipt(std::nullopt, std::nullopt, std::nullopt, 4510, {item("Groceries", 4510)});
    // Each entry is judged by its figures: "Total 45.10" and "Order 88812" are on the page, 99.99
    // is not. The day is kept though it is written otherwise, since the page's 05/03/2024 can be
    // read as 2024-03-05.
    card.keyNumbers = {"Total 45.10", "Order 88812", "Paid 99.99", "2024-03-05"};
    // Sentences are judged one by one. The first holds a printed amount and stays, the second goes
    // for its 99.99, and the blanks at the end go with it, so no stray space is left behind.
    card.summary = "A grocery run for $45.10 in total. It also mentions a $99.99 gift.  ";
    auto result = check(card, "FRESH MART\n05/03/2024 Order 88812\nGROCERIES 45.1\nTOTAL $45.10\n");
    EXPECT_EQ(result.card.keyNumbers, (Strings{"Total 45.10", "Order 88812", "2024-03-05"}));
    EXPECT_EQ(result.card.summary, "A grocery run for $45.10 in total.");
    EXPECT_EQ(result.dropped, (Strings{"key number \"Paid 99.99\"", "summary sentence"}));
    // Losing a key number or a sentence does not cast doubt on the card's sums, so neither flag is
    // raised. Further down a total that no page prints raises both.
    EXPECT_FALSE(result.dropsAmounts());
    EXPECT_FALSE(result.dropsFigures());

    // A number that is no amount is held to the pages too, as written or as a day they print, and
    // so is a tag's; a tag said twice is kept once.
    card.keyNumbers = {"Order 88812", "2024-03-05", "1099-nec", "400000000", "DE89 3704 0044", "Police 55-120", "mart"};
    card.tags = {"grocery", "2024", "1099-nec", "2024", "grocery"};
    auto numbers = check(card, "FRESH MART\n5 March 2024\nIBAN DE89 3704 0044\nPolice n° 55-120\nTOTAL $45.10");
    EXPECT_EQ(numbers.card.keyNumbers, (Strings{"2024-03-05", "DE89 3704 0044", "Police 55-120"}));
    EXPECT_EQ(numbers.card.tags, (Strings{"grocery", "2024"}));
    for (const char* left : {"key number \"Order 88812\"", "key number \"1099-nec\"", "key number \"400000000\"",
                             "key number \"mart\"", "tag \"1099-nec\""})
        EXPECT_NE(std::find(numbers.dropped.begin(), numbers.dropped.end(), left), numbers.dropped.end()) << left;

    // The page has a total of 12.00 in place of 45.10. The note on the total comes first in the
    // list, ahead of those on the item and the key numbers, and the test relies on that by looking
    // at the front.
    auto unprinted = check(card, "FRESH MART\nTOTAL 12.00");
    EXPECT_EQ(unprinted.dropped.front(), "total $45.10");
    EXPECT_TRUE(unprinted.dropsAmounts());
    EXPECT_TRUE(unprinted.dropsFigures());
}

// A small model pads its list of key numbers: the same figure over and over, a time or a code built
// from digits the pages print elsewhere ("00:00" of "10.00", "YE2025" of a date's year), or nothing.
TEST_F(FigureCheckTest, KeyNumbersArePrintedAsWrittenAndSaidOnce) {
    DocumentCard card = receipt(std::nullopt, std::nullopt, std::nullopt, 1071);
    card.keyNumbers = {"0.45",  "0.45",  "00:00", "00:00",    "YE2025", "",
                       "09:42", "08/03", " ",     "****4821", "2025",   "x4821"};
    const Result result = check(card, "Corner Cafe\n08/03/2025 09:42\nOat milk 0.45\nScone 10.00\n"
                                      "VISA ****4821 10.71\nTotal 10.71");
    // The first mention of each number keeps its place and repeats vanish without a note. "x4821"
    // is accepted for the page's "****4821", so another way of masking the same digits still
    // counts as printed.
    EXPECT_EQ(result.card.keyNumbers, (Strings{"0.45", "09:42", "08/03", "****4821", "2025", "x4821"}));
    // "00:00" was given twice and is listed once, and the empty and blank entries are not listed
    // at all. A note is kept for something that a reader of the card could look for.
    EXPECT_EQ(result.dropped, (Strings{"key number \"00:00\"", "key number \"YE2025\""}));
}

// A reference whose digits stand apart among words is a description the pages print, no number;
// printed so, it stays a key number and a tag, as written.
TEST_F(FigureCheckTest, APrintedDescriptionIsNoNumberButStaysAsWritten) {
    DocumentCard card = receipt(std::nullopt, std::nullopt, std::nullopt, 46211);
    card.type = DocumentKind::letter;
    const std::string vehicle = "2019 Skoda Octavia, registration WX19 KLM";
    card.reference = vehicle;
    // "019 Skoda" is found inside "2019 Skoda" if one looks for bare text, so the match has to
    // begin where the printed number begins. The policy number is there to show that an ordinary
    // number is not affected.
    card.keyNumbers = {vehicle, "019 Skoda", "HMI-5521-0937"};
    card.tags = {"2019 skoda octavia, registration wx19 klm"};
    const Result result = check(card, "Harbourline Insurance Ltd\nPolicy number: HMI-5521-0937\nVehicle: " + vehicle +
                                          "\nTotal renewal premium 462.11 GBP");
    EXPECT_EQ(result.card.reference, std::nullopt);
    EXPECT_EQ(result.card.keyNumbers, (Strings{vehicle, "HMI-5521-0937"}));
    EXPECT_EQ(result.card.tags, (Strings{"2019 skoda octavia, registration wx19 klm"}));
    EXPECT_THAT(result.dropped, ::testing::Contains("reference printed as words, not a number: " + vehicle));
    // The note that the check writes is turned into a sentence elsewhere, which has to recognise
    // its wording. Both are tested together, so a change to the text of the note without a change
    // to the sentence shows up here.
    EXPECT_THAT(LeftOutFigures::sentences(result.dropped, "GBP"),
                ::testing::Contains("Left out because the pages print it as words, not a number: the reference " +
                                    vehicle + "."));
}

// Money on a card of any kind stands on the page or goes, and the card is flagged for it.
TEST_F(FigureCheckTest, EveryKindOfCardHasItsMoneyChecked) {
    // Takes the kind by its written name, as a reader's reply would give it, and turns it into a
    // DocumentKind. The rows can then cover many kinds without a helper for each.
    auto of = [](const char* type, std::optional<Cents> total) {
        DocumentCard card = test::receipt(total);
        card.type = DocumentKind::namedOrOther(type);
        return card;
    };
    // The one trace of 2,025.00 on this letter is the year of its date. A year must not bear out
    // an amount, or nearly every dated page would support some total around two thousand.
    const std::string letter = "Harbor Mutual Insurance\nDecember 15, 2025\nDear Ms. Alvarez,\n"
                               "Your policy renews on 1 June 2026. Nothing is due today.";
    const std::string stub = "Fairview Tools Ltd\nPay date 15 December 2025\nGross pay 3,200.00\n"
                             "Income tax 480.00\nNet pay 2,720.00";

    // 3,200.00 - 480.00 = 2,720.00, with each of the three printed on a line of its own. The
    // overtime of 410.00 is the one made-up figure, so it alone should go.
    auto stubCard = of("pay_stub", 272000);
    stubCard.taxCents = 48000;
    stubCard.items = {test::item("Gross pay", 320000), test::item("Overtime", 41000)};
    // The running balance goes 1,200.00 - 950.00 = 250.00 and then + 2,720.00 = 2,970.00. The card
    // holds 2,980.00 for the second, ten too much, and has a closing balance of 999.00 and
    // interest of 2.50 that no line prints. The fees are zero, which goes without a note.
    auto statementCard = of("bank_statement", std::nullopt);
    statementCard.statement = CardStatement{};
    statementCard.statement->openingCents = 120000;
    statementCard.statement->closingCents = 99900;
    statementCard.statement->feesCents = 0;
    statementCard.statement->interestCents = 250;
    statementCard.transactions = {transaction(95000, K::payment), transaction(272000, K::deposit)};
    statementCard.transactions[0].balanceCents = 25000;
    statementCard.transactions[1].balanceCents = 298000;
    // 50 shares at 102.50 make 5,125.00, so price and value are both printed. The gain and the
    // amount of the purchase are not, and each has its own wording in the notes, which tells a
    // user which part of the card to look at.
    auto holdingsCard = of("investment_statement", std::nullopt);
    CardHolding fund;
    fund.name = "Index fund";
    fund.priceCents = 10250;
    fund.valueCents = 512500;
    fund.gainCents = 12500;
    holdingsCard.holdings = {fund};
    CardActivity bought;
    bought.type = "buy";
    bought.amountCents = 99999;
    holdingsCard.activity = {bought};

    struct Case {
        const char* name;
        DocumentCard card;
        std::string page;
        Strings dropped;
    } cases[] = {
        {"a letter read as a pay stub, its total its date's year", of("pay_stub", 202500), letter, {"total $2,025.00"}},
        {"a letter with a figure it prints", of("letter", 100), letter + " Fee 1.00", {}},
        {"a pay stub", stubCard, stub, {"item $410.00"}},
        {"a bill", of("utility_bill", 6130), "Northgrid Energy\nAmount due: $61.30", {}},
        {"a bill made up",
         of("utility_bill", 41200),
         "Northgrid Energy\n412 kWh\nAmount due: $61.30",
         {"total $412.00"}},
        {"a tax form", of("tax_document", 150000), "Form 1099-INT\nInterest income 1,250.00", {"total $1,500.00"}},
        {"a statement",
         statementCard,
         "Opening balance 1,200.00\nRent -950.00 250.00\nSalary 2,720.00\nClosing balance 2,970.00",
         {"closing balance $999.00", "interest $2.50", "balance $2,980.00"}},
        {"an account's holdings",
         holdingsCard,
         "Index fund 50 shares at 102.50, value 5,125.00",
         {"holding gain $125.00", "activity amount $999.99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = check(c.card, c.page);
        EXPECT_EQ(result.dropped, c.dropped);
        // Each note in this table is about an amount, so here the flag must be up exactly when the
        // list is not empty. That does not hold in general: a lost key number or reference is
        // listed without raising it.
        EXPECT_EQ(result.dropsAmounts(), !c.dropped.empty());
        // What stays is printed; what went is gone from the card.
        const Page page(c.page, false);
        // Whatever the notes say, this asks the card itself: each amount still on it has to be
        // found on the page. It covers fields that no row names. Zeros are passed over, since a
        // zero may stay without being printed.
        for (Cents cents : cardAmounts(result.card)) {
            if (cents != 0) {
                EXPECT_TRUE(page.prints(cents)) << cents;
            }
        }
    }
    // The statement's unprinted zero goes without a flag; the printed balance of a line stays.
    const Result statement = check(statementCard, "Opening balance 1,200.00\nRent -950.00 250.00\nSalary 2,720.00");
    EXPECT_FALSE(statement.card.statement->feesCents);
    EXPECT_EQ(statement.card.statement->openingCents, 120000);
    EXPECT_EQ(statement.card.transactions.at(0).balanceCents, 25000);
}

// A small model fills every field its reply asks for: a zero where the page prints no such figure
// is nothing read, so the card is not flagged for it, while a figure it made up still is.
TEST_F(FigureCheckTest, ZerosWrittenForBlankFiguresAreNothingLeftOut) {
    DocumentCard zeros = receipt(0, 0, 0, 0);
    zeros.type = DocumentKind::accountStatement; // a kind that holds the account's block
    zeros.statement = CardStatement{};
    // The rewards are kept as text, not as cents, so a zero can arrive as ".00". It has to be seen
    // as a zero all the same, or a blank field would count as a figure that was made up.
    zeros.statement->rewardsEarned = ".00";
    zeros.statement->feesCents = 0;
    DocumentCard madeUp = zeros;
    madeUp.tipCents = 150;
    const std::string page = "Corner Kiosk\nNewspaper\nThank you";
    const Result blank = check(zeros, page);
    EXPECT_FALSE(blank.card.subtotalCents || blank.card.taxCents || blank.card.tipCents || blank.card.totalCents);
    EXPECT_FALSE(blank.card.statement->rewardsEarned);
    EXPECT_FALSE(blank.dropsAmounts()) << ::testing::PrintToString(blank.dropped);
    EXPECT_FALSE(blank.dropsFigures()) << ::testing::PrintToString(blank.dropped);
    // The five are subtotal, tax, tip, total and the rewards. The fees of zero are cleared without
    // being listed and so are not counted. Fields left out of the braces are zero, so this also
    // asserts that nothing was tallied under another heading.
    EXPECT_EQ(tally(blank.dropped), (Tally{.zeros = 5})) << ::testing::PrintToString(blank.dropped);
    const Result invented = check(madeUp, page);
    EXPECT_TRUE(invented.dropsFigures()) << ::testing::PrintToString(invented.dropped);
    EXPECT_EQ(tally(invented.dropped), (Tally{.amounts = 1, .zeros = 4}));
    // Adds one example for each remaining count. The rate of 11 and the limit of 11.00 are on the
    // page as a price, which makes two printed as others. The rate of 19.9 and the order number
    // are printed nowhere and fill the two counts of one. The tip of 1.50 is still the only
    // amount, next to four zeros.
    madeUp.keyNumbers = {"Order 5521"};
    madeUp.statement->purchaseAPR = 19.9;
    madeUp.statement->cashAPR = 11; // the price read as a rate
    madeUp.statement->creditLimitCents = 1100;
    EXPECT_EQ(tally(check(madeUp, page + "\nPrice 11.00").dropped),
              (Tally{.amounts = 1, .printedAsOthers = 2, .others = 1, .words = 1, .zeros = 4}));
    // A total of 4.20 that the page does not print replaces the zero, and this time the flag for
    // amounts has to go up.
    madeUp.totalCents = 420;
    EXPECT_TRUE(check(madeUp, page).dropsAmounts());
}

TEST_F(FigureCheckTest, RatesRewardsAccountsReferencesAndTheCurrencyAreHeldToThePagesToo) {
    const std::string letter = "Harborlight Bank\n2 March 2026\nDear Ms Whitlow,\nYour card ending 4417 now "
                               "earns 2 points a pound.\nPurchase rate 24.99% a year\nYou earned 1,250 points.";
    DocumentCard card;
    card.type = DocumentKind::letter;
    card.reference = "HB-0001";
    card.statement = CardStatement{};
    // A reference into the block inside the card, so later changes through it alter the card that
    // the following checks receive. It is good only while the card keeps the same block. The copy
    // made for the statement is separate and does not follow those changes.
    CardStatement& read = *card.statement;
    read.accountNumber = "XXXX XXXX XXXX 4417";
    read.purchaseAPR = 2026; // the letter's year
    read.cashAPR = 24.99;
    read.rewardsEarned = "2026.00";
    read.rewardsBalance = "1,250 points";
    read.creditLimitCents = 202600;
    DocumentCard statement = card;
    statement.type = DocumentKind::cardStatement;
    // As a card's statement the block is in its place, so each figure in it is judged and listed.
    // The rate of 24.99 and the 1,250 points are printed and do not appear. The year 2026 bears
    // out neither a rate, nor rewards, nor a credit limit of 2,026.00.
    EXPECT_EQ(check(statement, letter).dropped,
              (Strings{"purchase APR 2026%", "rewards earned 2026.00", "credit limit $2,026.00", "reference HB-0001"}));
    // A letter has no such block: its figures go, unlisted, printed or not; the account it names
    // stays.
    const Result result = check(card, letter);
    EXPECT_EQ(result.dropped, (Strings{"reference HB-0001"}));
    ASSERT_TRUE(result.card.statement);
    const CardStatement& kept = *result.card.statement;
    EXPECT_EQ(kept.accountNumber, "XXXX XXXX XXXX 4417");
    EXPECT_FALSE(kept.purchaseAPR || kept.cashAPR || kept.rewardsEarned || kept.rewardsBalance ||
                 kept.creditLimitCents || result.card.reference);

    // The page writes the number with a blank where the card has a hyphen, and has no "Ref" before
    // it. The reference stays as the card wrote it, so separators and the label do not count, only
    // the digits.
    card.reference = "Ref 0047-2219";
    // The first two groups are on the page, but the last is 4417 there and 1234 here. A number
    // that agrees in part is another account, so it goes, and with it the whole block, which held
    // nothing else that a letter may keep.
    read.accountNumber = "5521 0098 1234";
    const Result other = check(card, "Receipt 0047 2219\nAccount 5521-0098-4417\nAPR 24.99\nGBP 12.00\nTotal £12.00");
    EXPECT_EQ(other.card.reference, "Ref 0047-2219");
    // Without its account, nothing is left of the block.
    EXPECT_FALSE(other.card.statement);
    read.accountNumber = "143,78";
    EXPECT_FALSE(check(card, "Nettobetrag 143,78 €").card.statement) << "an amount";
    read.accountNumber = "DE12 5001 0517 0648 4898 90";
    EXPECT_EQ(check(card, "IBAN DE12 5001 0517 0648 4898 90").card.statement->accountNumber,
              "DE12 5001 0517 0648 4898 90");
    // The bank's code beside the account is no account number; the account beside it is.
    DocumentCard held;
    held.type = DocumentKind::bankStatement;
    held.statement = CardStatement{};
    // Each pair of pages prints a bank's code and an account side by side. The code is refused
    // however it is written, with hyphens, blanks or neither, and the note names it as a bank
    // code. The account on the very same line stays, so it is the label before the number that
    // decides.
    for (const auto& [number, page, stays] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"20-44-18", "Tarn Valley Building Society\nSort code 20-44-18   Account 55120974", false},
             {"204418", "Sort Code: 20 44 18\nAccount number: 55120974", false},
             {"370 501 98", "Sparkasse Wendland\nBLZ 370 501 98  Konto 1029384756", false},
             {"021000021", "Routing number 021000021\nAccount 000123456789", false},
             {"55120974", "Tarn Valley Building Society\nSort code 20-44-18   Account 55120974", true},
             {"1029384756", "Sparkasse Wendland\nBLZ 370 501 98  Konto 1029384756", true},
         }) {
        held.statement->accountNumber = number;
        const Result checked = check(held, page);
        EXPECT_EQ(checked.card.statement->accountNumber.has_value(), stays) << number;
        EXPECT_EQ(checked.dropped, stays ? Strings{} : Strings{"account number printed as a bank code: " + number})
            << number;
    }

    // The amounts are in the currency the pages print, whichever the model named.
    struct Case {
        std::optional<std::string> read;
        std::string page;
        std::optional<std::string> kept;
    };
    // A dollar sign fits several currencies. It leaves a reading of CAD alone but contradicts EUR,
    // which turns into USD. With GBP on one line and a dollar total, the total decides. On the
    // page without money both the amount and the currency go.
    const std::vector<Case> currencies{
        {"USD", "Corner Bakery\nTotal £4.20", "GBP"},
        {"USD", "Bäckerei\nSumme 4,20 EUR", "EUR"},
        {std::nullopt, "Boulangerie\nTotal 4,20 €", "EUR"},
        {"CAD", "Maple Diner\nTotal $4.20", "CAD"},
        {"EUR", "Diner\nTotal $4.20", "USD"},
        {"EUR", "A page without money", std::nullopt}, // nor an amount left
        // Of several, the one of the total.
        {"EUR", "Card statement\nHotel GBP 120.00\nTotal $150.00", "USD"},
    };
    for (const Case& c : currencies) {
        DocumentCard receipt = test::receipt(420);
        receipt.currency = c.read;
        EXPECT_EQ(check(receipt, c.page).card.currency, c.kept) << c.page;
    }
    // The page does print a pound amount, but the card holds no sum that the currency could belong
    // to, so none is filled in for a letter.
    DocumentCard note;
    note.type = DocumentKind::letter;
    EXPECT_FALSE(check(note, "Harborlight Bank\nA fee of £5 no longer applies.").card.currency);
}

// A letter that prints no figure came with a subtotal, tax and tip of 12.50 listed to check. A
// sale's lines on paper that has none go unlisted; a total it may ask for is still told.
TEST_F(FigureCheckTest, ASalesLinesAreNamedAsLeftOutOnlyOnPaperThatSells) {
    const std::string page = "Harrow Vale Parish Council\nDear Mrs Quinlan,\nThe council will mend the stile.";
    DocumentCard card;
    card.subtotalCents = 1250;
    card.taxCents = 1250;
    card.tipCents = 1250;
    card.totalCents = 1250;
    // The order for a paper that sells something. A letter or a note gets just the total from this
    // list, since a subtotal, tax or tip was not to be expected on it in the first place.
    const Strings sale{"subtotal $12.50", "tax $12.50", "tip $12.50", "total $12.50"};
    const std::vector<std::pair<DocumentKind, Strings>> cases{
        {DocumentKind::receipt, sale},
        {DocumentKind::invoice, sale},
        {DocumentKind::letter, {"total $12.50"}},
        {DocumentKind::handwrittenNote, {"total $12.50"}},
    };
    for (const auto& [kind, dropped] : cases) {
        SCOPED_TRACE(std::string(kind.text()));
        // The same card is used again for each kind. That works because the check returns its own
        // copy of the card, so the sums cleared for one kind are still set for the next.
        card.type = kind;
        const Result result = check(card, page);
        EXPECT_EQ(result.dropped, dropped);
        // Holds for every kind in the table: what differs between them is which of the figures are
        // named, not which are cleared. A figure that goes unlisted on a letter does not remain on
        // it.
        EXPECT_FALSE(result.card.subtotalCents || result.card.taxCents || result.card.tipCents ||
                     result.card.totalCents);
    }
}

// A closing balance the pages print only on the opening balance's line is the opening's figure.
TEST_F(FigureCheckTest, AClosingBalanceIsNoOpeningBalanceWrittenTwice) {
    const std::string overdrawn = "Current account statement\nOpening balance\t212.40\n"
                                  "02 Mar  Card payment, Calder Co-op\t-46.18\nClosing balance\t207.78 DR";
    const std::string flat = "Savings account\nOpening balance\t100.00\nClosing balance\t100.00";
    // On the first page 212.40 is printed beside the opening balance alone, so it cannot be the
    // closing one as well. The page marks 207.78 with "DR", and the card may hold it with or
    // without a minus: both readings stay as they are, so the sign is not put right here.
    const std::vector<std::tuple<std::string, Cents, std::optional<Cents>>> cases{
        {overdrawn, 21240, std::nullopt},
        {overdrawn, 20778, 20778},
        {overdrawn, -20778, -20778},
        // The same figure on both lines is the closing one too.
        {flat, 10000, 10000},
    };
    for (const auto& [page, closing, kept] : cases) {
        DocumentCard card;
        card.type = DocumentKind::bankStatement;
        card.currency = "GBP";
        card.statement = CardStatement{};
        card.statement->openingCents = 21240;
        card.statement->closingCents = closing;
        const Result result = check(card, page);
        ASSERT_TRUE(result.card.statement) << closing;
        EXPECT_EQ(result.card.statement->closingCents, kept) << closing;
    }
}

// A small model fills an account's block on any paper. Each kind keeps of it what it may hold,
// where the pages print it; the rest goes, and only a statement's or a bill's own fields are named
// as left out. A letter, a receipt or an invoice is told of nothing it never had.
TEST_F(FigureCheckTest, TheAccountBlockIsNamedAsLeftOutOnlyOnPaperThatHasOne) {
    const std::string page = "Rue des Lilas 14\nCompte 5521 0098\nSolde au 03/11/2025 : 42,10 EUR\n"
                             "Merci de votre confiance.";
    DocumentCard card;
    card.currency = "EUR";
    card.statement = CardStatement{};
    CardStatement& read = *card.statement;
    // Each wrong figure has some foothold on the page. The 14 of the street address could pass for
    // 14.00, for a rate or for rewards, and the closing balance could pass for the credit limit.
    // The account number is a day, and the page prints another one.
    read.accountNumber = "14-07-2025";
    read.openingCents = 1400;
    read.closingCents = 4210; // printed beside "Solde"
    read.creditLimitCents = 4210;
    read.purchaseAPR = 14;
    read.rewardsEarned = "14";
    const Strings account{"account number 14-07-2025"};
    const Strings summary{"purchase APR 14%", "rewards earned 14", "opening balance €14.00",
                          "credit limit printed as another figure: €42.10"};
    // Joined in the order in which the notes are expected: the account number first, then the
    // rates, the rewards and the amounts. The kinds that have a full account block get the whole
    // list, a bill or an insurance paper the first part.
    Strings whole = account;
    whole.insert(whole.end(), summary.begin(), summary.end());
    struct Case {
        DocumentKind kind;
        Strings dropped;
    };
    const std::vector<Case> cases{
        {DocumentKind::cardStatement, whole}, {DocumentKind::bankStatement, whole},
        {DocumentKind::utilityBill, account}, {DocumentKind::insurance, account},
        {DocumentKind::letter, {}},           {DocumentKind::receipt, {}},
        {DocumentKind::invoice, {}},          {DocumentKind::other, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind.text()));
        card.type = c.kind;
        const Result result = check(card, page);
        EXPECT_EQ(result.dropped, c.dropped);
        // The flag goes up for the two statement kinds because amounts are among their notes, the
        // opening balance and the credit limit. A bill or an insurance paper lists just an account
        // number here, which is no amount, although its made-up opening balance was cleared too.
        EXPECT_EQ(result.dropsAmounts(),
                  c.kind == DocumentKind::cardStatement || c.kind == DocumentKind::bankStatement);
        // A letter, a receipt or an invoice has no account summary: not even the balance it prints.
        if (c.dropped.empty()) {
            EXPECT_FALSE(result.card.statement);
            // These kinds lose the whole block, since the account number, the one part they might
            // have kept, is not on the page. The checks below read the block and so must not be
            // reached.
            continue;
        }
        ASSERT_TRUE(result.card.statement);
        const CardStatement& kept = *result.card.statement;
        // Bills and insurance papers keep this balance as well as the statements do: "Solde" names
        // it on the page, with a date between the word and the figure.
        EXPECT_EQ(kept.closingCents, 4210) << "printed beside its name";
        EXPECT_FALSE(kept.accountNumber || kept.openingCents || kept.creditLimitCents || kept.purchaseAPR ||
                     kept.rewardsEarned);
    }
    // The account a letter names stays without the figures.
    DocumentCard letter;
    letter.type = DocumentKind::letter;
    letter.statement = CardStatement{};
    // The bank's name stays though this page does not print it, while the holder and the account
    // type go. Nothing is listed for them, as a letter is not expected to have these fields.
    letter.statement->institution = "Banque du Lac";
    letter.statement->accountHolder = "Mme Anne Morel";
    letter.statement->accountType = "Mme Anne Morel";
    letter.statement->closingCents = 4210;
    letter.statement->purchaseAPR = 2026;
    const Result result = check(letter, page);
    ASSERT_TRUE(result.card.statement);
    EXPECT_EQ(result.card.statement->institution, "Banque du Lac");
    EXPECT_FALSE(result.card.statement->closingCents || result.card.statement->purchaseAPR ||
                 result.card.statement->accountHolder || result.card.statement->accountType);
    EXPECT_TRUE(result.dropped.empty());
}

// A card's currency is the one its pages mark beside their amounts, a sign or a code before or
// after the figure; where they mark several, the one beside the total. One they mark nowhere is the
// model's guess: it goes, and the check says so, unless the places the pages print, an IBAN, a VAT
// number or an address, are all of its country.
TEST_F(FigureCheckTest, TheCurrencyIsTheOneThePagesMarkBesideTheirAmounts) {
    struct Case {
        const char* name;
        std::optional<std::string> read;
        std::string page;
        std::optional<std::string> kept;
        // Kept apart from the expected currency because the two do not follow from each other. A
        // reading can be replaced by a marked currency or cleared for lack of any mark, and both
        // are said, while a currency that was filled in where none was read has nothing to report.
        bool saidNotPrinted; // "currency <read>" among what went
    };
    // A place on the page can confirm a reading but does not supply one here: a German IBAN keeps
    // a reading of EUR, yet with GBP read the currency is cleared and not set to EUR. Places of
    // two countries confirm neither. Where no mark is on the total, a reading survives if it is
    // among those marked elsewhere, as GBP is beside the fee in euros.
    const std::vector<Case> cases{
        {"a code joined to the figure before it", "USD", "Bäckerei Korn\nSumme EUR4,20", "EUR", true},
        {"a code joined to the figure after it", "EUR", "Corner Bakery\nTotal 4.20GBP", "GBP", true},
        {"euros written out", std::nullopt, "Boulangerie Martin\nTotal TTC 4,20 euros", "EUR", false},
        {"Euro after the figure", "USD", "Kiosk am Markt\nGesamt: 4,20 Euro", "EUR", true},
        {"a dollar named by its country", "EUR", "Harbor Hardware\nTotal US$4.20", "USD", true},
        {"a Canadian dollar sign", "USD", "Maple Hardware\nTotal C$ 4.20", "CAD", true},
        {"francs beside their figure", "EUR", "Café du Lac\nTotal Fr. 4.20", "CHF", true},
        {"a Frau is no franc", "EUR", "Hausverwaltung\nFr. Keller\nMiete 4,20\nIBAN DE44 6415 0020 0001 2345 67", "EUR",
         false},
        {"a word holding a code's letters marks nothing", "USD", "Europa Reisen\nEUROCARD\nGesamt 4,20", std::nullopt,
         true},
        // Several: the total's mark, on its line or on its label line above it.
        {"the total's mark over the model's", "CHF", "Hotel Alpenblick\nMinibar CHF 12.00\nTotal EUR 4,20", "EUR",
         true},
        {"the mark of the label above the total", "GBP", "Hotel Lido\nCity tax £3.00\nTotale EUR\n4,20", "EUR", true},
        {"an unmarked total, the model's among them", "GBP", "Statement\nHotel GBP 120.00\nFee €3.00\nTotal 4.20",
         "GBP", false},
        {"an unmarked total, the model's none of them", "USD", "Statement\nHotel GBP 120.00\nFee €3.00\nTotal 4.20",
         std::nullopt, true},
        // None marked.
        {"an English page", "EUR", "Skyway Broadband\nTotal to pay 4.20", std::nullopt, true},
        // Recognition writes the "č." of a Czech document's number as "£.": a sign before a point
        // and a number is no money.
        {"a sign before a point and a number", "GBP", "FAKTURA - DANOVY DOKLAD £. 2026-0417\nCelkem 4,20", std::nullopt,
         true},
        {"pence after a sign's point", "USD", "Corner Shop\nGum £.99\nTotal 4.20", "GBP", true},
        {"a German IBAN", "EUR", "Malerbetrieb Kunz\nGesamtbetrag 4,20\nIBAN DE44 6415 0020 0001 2345 67", "EUR",
         false},
        {"a French VAT number", "EUR", "Atelier Roux\nNet à payer 4,20\nN° TVA intracommunautaire FR 12 345678901",
         "EUR", false},
        {"an IBAN of another country", "GBP", "Malerbetrieb Kunz\nGesamtbetrag 4,20\nIBAN DE44 6415 0020 0001 2345 67",
         std::nullopt, true},
        {"a British VAT number", "GBP", "Corner Bakery\nTotal 4.20\nVAT reg. GB 123 4567 89", "GBP", false},
        {"a British postcode", "GBP", "Fernside Grocers\n12 High Street, Leeds LS1 4AP\nTotal 4.20", "GBP", false},
        {"a sort code", "GBP", "Current account\nSort code 11-22-33\nBalance 4.20", "GBP", false},
        {"an American state and ZIP code", "USD", "Juniper Water\nSpringfield, IL 62704\nAmount due 4.20", "USD",
         false},
        {"a postcode before its town", "EUR", "Boulangerie Martin\n8 quai Saint-Vincent, 69001 Lyon\nTotal TTC 4,20",
         "EUR", false},
        {"euros read from a British address", "EUR", "Skyway Broadband\nLeeds LS1 4AP\nTotal to pay 4.20", std::nullopt,
         true},
        {"places of two currencies", "EUR", "Harbor Tools\n12000 Ventura Blvd\nLos Angeles, CA 91604\nTotal 4.20",
         std::nullopt, true},
        {"nothing read, nothing marked", std::nullopt, "Corner Bakery\nTotal 4.20", std::nullopt, false},
    };
    for (const Case& c : cases) {
        DocumentCard receipt = test::receipt(420);
        receipt.currency = c.read;
        const Result result = check(receipt, c.page);
        EXPECT_EQ(result.card.currency, c.kept) << c.name;
        // Counts the note instead of looking for it, so a currency reported twice fails as well.
        // Where none was read, the text looked for is "currency " with nothing after it, and none
        // is expected.
        EXPECT_EQ(std::ranges::count(result.dropped, "currency " + c.read.value_or("")), c.saidNotPrinted ? 1 : 0)
            << c.name;
        EXPECT_EQ(result.card.totalCents, 420) << c.name;
    }
    // What is left out of an unmarked page's amounts is told in the currency they are read in.
    DocumentCard guessed = test::receipt(420);
    guessed.currency = "EUR";
    guessed.subtotalCents = 90000;
    const Result unmarked = check(guessed, "Skyway Broadband\nTotal to pay 4.20");
    EXPECT_EQ(unmarked.card.currency, std::nullopt);
    EXPECT_EQ(std::ranges::count(unmarked.dropped, "subtotal " + text::money(90000, std::nullopt)), 1)
        << ::testing::PrintToString(unmarked.dropped);
}

// A currency is marked as its own country prints it: a sign or a code of its own, a code in lower
// case beside its figure, the currency named in words over the amounts, or "kr", the crown that a
// code, the reading or the places on the pages tell. A code that is also a word, away from a
// figure, marks nothing.
TEST_F(FigureCheckTest, ACurrencyIsMarkedAsItsOwnCountryPrintsIt) {
    struct Case {
        const char* name;
        std::optional<std::string> read;
        std::string page;
        std::optional<std::string> kept;
    };
    // Places do more in this table than confirm. "kr" and "$" are marks shared by several
    // countries, and an IBAN, a register's number or a postcode picks which: CVR gives DKK and an
    // Australian business number turns USD into AUD. A code in the text goes before a place, so
    // "Total USD 4.20" stays in USD at an Australian address. With no place and no reading, "kr"
    // gives no currency.
    const std::vector<Case> cases{
        {"a code in lower case after its figure", "USD", "Tabak Trafik\nSumme 4,20 eur", "EUR"},
        {"a code in lower case before its figure", std::nullopt, "Kiosk Bern\nTotal chf 4.20", "CHF"},
        {"zloty after the figure", "EUR", "Piekarnia Lipowa\nSuma 4,20 zł", "PLN"},
        {"koruna after the figure", "EUR", "Pekárna U Mostu\nCelkem 4,20 Kč", "CZK"},
        {"a real sign", "USD", "Padaria Central\nTotal R$ 4,20", "BRL"},
        {"a code of its own after the figure", "USD", "Corner Spar\nTotal 4.20 ZAR", "ZAR"},
        {"a lira sign", "EUR", "Kahve Evi\nToplam 4,20 ₺", "TRY"},
        {"euros named over the amounts", "USD", "Stadtwerke Aue\nAlle Beträge in Euro\nGesamtbetrag 4,20", "EUR"},
        {"euros named in French", std::nullopt, "Eau de la Vallée\nMontants en euros\nTotal TTC 4,20", "EUR"},
        {"Swiss francs named in words", "EUR", "Gemeinde Sils\nBeträge in Schweizer Franken\nTotal 4.20", "CHF"},
        {"pounds sterling named in words", "USD", "Harrow Lettings\nAll sums in pounds sterling\nRent due 4.20", "GBP"},
        {"a crown the reading names", "SEK", "ICA Nära Gamla Stan\nAtt betala 4,20 kr", "SEK"},
        {"a crown after whole crowns", "SEK", "Pressbyrån\nKaffe 4,20\nAtt betala 4,- kr", "SEK"},
        {"a crown the code names", "EUR", "Narvesen\nTotalt 4,20 kr\nBeløp i NOK", "NOK"},
        {"a crown of the IBAN's country", std::nullopt, "Brugsen\nI alt 4,20 kr.\nIBAN DK50 0040 0440 1162 43", "DKK"},
        {"crowns named in words", "NOK", "Rema 1000\nSum 4,20\nBeløp i norske kroner", "NOK"},
        // A company's number in its country's register names the country.
        {"a crown of a Danish CVR number", std::nullopt, "Fjernvarme Syd A/S\nCVR 29184417\nAt betale 4,20 kr.", "DKK"},
        {"a crown of a Swedish organisation number", std::nullopt,
         "Rörservice AB\nOrg.nr 556712-4431\nAtt betala 4,20 kr", "SEK"},
        {"a crown of a Norwegian organisation number", std::nullopt,
         "Rørlegger Dahl AS\nOrg.nr. 912 345 678 MVA\nÅ betale 4,20 kr", "NOK"},
        {"a number of no register", std::nullopt, "Kiosk\nReg. 29184417\nTotalt 4,20 kr", std::nullopt},
        {"a crown nothing tells", "EUR", "Kiosk\nTotalt 4,20 kr", std::nullopt},
        {"a code that is a word, away from a figure", "EUR", "Corner Deli\nTRY OUR NEW BAGELS\nTotal $4.20", "USD"},
        // A dollar sign is the dollar of the country the pages place their business in, whatever a
        // small reader named; where they place it in none, or in two, the reading's.
        {"an Australian business number", "USD", "Harbourside Auto Repairs Pty Ltd\nABN 51 824 753 556\nTotal $4.20",
         "AUD"},
        {"an Australian state and postcode", std::nullopt,
         "Harbourside Auto\n14 Parramatta Rd, Annandale NSW 2038\n"
         "Total (inc. GST)\t$4.20",
         "AUD"},
        {"a Canadian province and postal code", "USD", "Ridgeview Utilities\nKamloops BC V2C 1A1\nAmount due $4.20",
         "CAD"},
        {"a dollar of no place, as read", "AUD", "Corner Deli\nTotal $4.20", "AUD"},
        {"places of two dollars", "CAD", "Harbor Tools\nLos Angeles, CA 91604\nVancouver BC V6B 1A1\nTotal $4.20",
         "CAD"},
        {"a dollar the pages name by its code", "USD", "Harbourside Auto\nAnnandale NSW 2038\nTotal USD 4.20", "USD"},
        {"a name that is a code", std::nullopt, "Ron's Garage\nMR RON HALL\nTotal £4.20", "GBP"},
    };
    for (const Case& c : cases) {
        DocumentCard receipt = test::receipt(420);
        receipt.currency = c.read;
        const Result result = check(receipt, c.page);
        EXPECT_EQ(result.card.currency, c.kept) << c.name;
        // Deciding on a currency must not disturb the amount. That includes the odd spellings in
        // these rows, with letters straight after the figure or "R$" and "kr." around it.
        EXPECT_EQ(result.card.totalCents, 420) << c.name;
    }
}

// Of several currencies, the document's is the one of its total or its balance, marked on that
// figure's line or on the nearest label or column head above it.
TEST_F(FigureCheckTest, OfSeveralCurrenciesTheTotalOrBalanceTellsWhich) {
    // Makes a card that has a closing balance in place of a total, so that the balance has to tell
    // the currency. The purchase puts a foreign transaction beside it, as a statement of a journey
    // abroad would have.
    const auto statement = [](DocumentKind kind, std::optional<std::string> read, Cents closing) {
        DocumentCard card;
        card.type = kind;
        card.currency = std::move(read);
        card.statement = CardStatement{};
        card.statement->closingCents = closing;
        card.transactions = {transaction(14120, K::purchase)};
        return card;
    };
    // Holds neither a total nor a balance, just a room at 120.00 that the page marks in euros,
    // which is also the currency read. The amount due of 4.20 is in francs, and that figure
    // decides though the card itself does not hold it.
    DocumentCard dueOnly = test::receipt(std::nullopt, {test::item("Zimmer 12", 12000)});
    dueOnly.currency = "EUR";
    struct Case {
        const char* name;
        DocumentCard card;
        std::string page;
        std::optional<std::string> kept;
    };
    // In the first row the line nearest above the balance marks GBP, but it is an entry and not a
    // head, so the "EUR" in the column's head counts. In the third, the dollar rate below the
    // total is not above it and is passed over as well.
    const std::vector<Case> cases{
        {"a balance under its column head", statement(DocumentKind::bankStatement, std::nullopt, 42000),
         "Sparkasse Aue\nDatum Buchung Betrag (EUR)\n03.03 Hotel London GBP 120,00 141,20\n"
         "Neuer Kontostand 420,00",
         "EUR"},
        {"a balance marked on its line", statement(DocumentKind::cardStatement, "USD", 42000),
         "Harbour Card\n12 Mar Hotel Paris EUR 120,00 £104.00\nNew balance £420.00", "GBP"},
        {"a total under the head of its column", test::receipt(420),
         "Café Lindt\nArtikel Preis EUR\nKaffee 2,10\nCroissant 2,10\nSumme 4,20\nKurs USD 1,08", "EUR"},
        {"the amount due the pages print", dueOnly,
         "Hotel Alpenblick\nZimmer 12 EUR 120,00\nMinibar CHF 3.00\nRestbetrag CHF 4.20", "CHF"},
    };
    for (const Case& c : cases) EXPECT_EQ(check(c.card, c.page).card.currency, c.kept) << c.name;
}

// A payment holds no currency of its own: one the slip prints only in another currency than the
// card's (a shop in pounds, the card charged in euros) is left out, said in its own currency.
TEST_F(FigureCheckTest, APaymentPrintedOnlyInAnotherCurrencyIsLeftOut) {
    // The prices come to 89.00 + 18.50 = 107.50 pounds, and 107.50 x 1.1750 = 126.31 euros. Both
    // figures are true and printed, and the slip ties each to its currency, so the euros charged
    // can be told from a misread payment.
    const std::string slip = "Marlow Outfitters\nRain jacket\t89.00\nWool hat\t18.50\nTOTAL GBP\t107.50\n"
                             "Paid by Mastercard **** 3321\nAmount charged EUR 126.31\n"
                             "Exchange rate 1 GBP = 1.1750 EUR";
    DocumentCard card = test::receipt(10750, {test::item("Rain jacket", 8900), test::item("Wool hat", 1850)});
    card.currency = "GBP";
    // One real payment appears twice, once in each currency. Keeping both would show the purchase
    // as paid more than twice over, so the one in pounds stays and the other is left out with its
    // own currency in the note.
    card.payments = {payment("Mastercard", 12631), payment("Mastercard", 10750)};
    card.taxCents = 12631; // the euros charged, taken for the tax
    Result result = check(card, slip);
    EXPECT_FALSE(result.card.taxCents);
    EXPECT_THAT(result.dropped, ::testing::Contains("tax printed as another figure: €126.31"));
    // The tax has done its part. It is taken off so that the copies made from this card below
    // start without it and their results are about the payment and the currency alone.
    card.taxCents.reset();
    EXPECT_EQ(result.card.currency, "GBP");
    EXPECT_EQ(result.card.totalCents, 10750);
    ASSERT_EQ(result.card.payments.size(), 1u);
    EXPECT_EQ(result.card.payments[0].cents, 10750);
    EXPECT_THAT(result.dropped, ::testing::Contains("payment printed as an amount in EUR: €126.31"));
    // Read as the euros charged, the slip is still in the pounds of its total.
    DocumentCard charged = card;
    charged.totalCents = 12631;
    charged.currency = "EUR";
    charged.payments = {payment("Mastercard", 12631)};
    result = check(charged, slip);
    EXPECT_EQ(result.card.currency, "GBP");
    EXPECT_EQ(result.card.totalCents, 10750);
    EXPECT_TRUE(result.card.payments.empty());
    EXPECT_THAT(result.dropped, ::testing::Contains("currency EUR"));
    // A payment also printed unmarked, or in the card's currency, stays.
    card.payments = {payment("Mastercard", 12631)};
    result = check(card, slip + "\nCard total 126.31");
    EXPECT_EQ(result.card.payments.size(), 1u);
}

// A statement or a bill whose reading kept none of its figures is still in the currency its pages
// print; what is about no money, or prints none, names none.
TEST_F(FigureCheckTest, PaperworkAboutMoneyKeepsItsPrintedCurrencyWithoutFigures) {
    struct Case {
        DocumentKind type;
        std::string page;
        std::optional<std::string> kept;
    };
    const std::string kontoauszug = "Sparkasse Aue\nKontoauszug 4/2025\nBetrag EUR\nNeuer Kontostand 3.290,75";
    // A currency counts when it heads a column or stands beside an amount. In "Kontoauszüge in
    // EUR" it is part of a sentence and marks nothing. The letter prints £5.00 but is not a paper
    // about money, so with no figures on its card it names no currency.
    const std::vector<Case> cases{
        {DocumentKind::bankStatement, kontoauszug, "EUR"},
        {DocumentKind::utilityBill, "Water Board\nAmount due £42.10", "GBP"},
        {DocumentKind::bankStatement, "Sparkasse Aue\nKontoauszug 4/2025\nNeuer Kontostand 3.290,75", std::nullopt},
        {DocumentKind::bankStatement, "Sparkasse Aue\nKontoauszüge in EUR\nfinden Sie online", std::nullopt},
        {DocumentKind::letter, "Harborlight Bank\nA fee of £5.00 no longer applies.", std::nullopt},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = c.type;
        EXPECT_EQ(check(card, c.page).card.currency, c.kept) << c.page;
    }
}

// A figure the pages print, put in a field that it is not, goes; what went says how the pages print it.
TEST_F(FigureCheckTest, AFigureThePagesPrintAsSomethingElseIsLeftOutAsThat) {
    struct Case {
        const char* accountNumber;
        const char* reference;
        std::string page;
        Strings dropped;
    };
    // Holds an amount, a day and no account number. The amount 122,85 and the day are each tried
    // as the account number and named for what they are. 143,78 looks just like an amount but is
    // not on the page, so its note says nothing more than the number.
    const std::string bill = "Stadtwerke Talheim\nRechnungsdatum 20.01.2025\nNachzahlung 122,85 €";
    const std::string letter = "St Aldric's Hospital\n11 August 2025\nDear Mr Osei,";
    // The day in August is recognised in another way of writing too, so 2025-08-11 is also named
    // as a date. 12 August is a well-formed day that the page does not print, and it gets the
    // plain note.
    const std::vector<Case> cases{
        {"122,85", nullptr, bill, {"account number printed as an amount: 122,85"}},
        {"143,78", nullptr, bill, {"account number 143,78"}},
        {"20.01.2025", nullptr, bill, {"account number printed as a date: 20.01.2025"}},
        {nullptr, "11 August 2025", letter, {"reference printed as a date: 11 August 2025"}},
        {nullptr, "2025-08-11", letter, {"reference printed as a date: 2025-08-11"}},
        {nullptr, "12 August 2025", letter, {"reference 12 August 2025"}},
        {nullptr, "TVA 20 %", "Total HT 120,00 €\nTVA 20 % 24,00 €", {"reference printed as a rate: TVA 20 %"}},
        {nullptr, "Ref 0047-2219", letter, {"reference Ref 0047-2219"}},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        // The kind follows from the field under test. An account number is set on a bill, which
        // may hold one and names it when it goes. A reference is set on a letter.
        card.type = c.accountNumber ? DocumentKind::utilityBill : DocumentKind::letter;
        if (c.reference) card.reference = c.reference;
        if (c.accountNumber) {
            card.statement = CardStatement{};
            card.statement->accountNumber = c.accountNumber;
        }
        const Result result = check(card, c.page);
        EXPECT_EQ(result.dropped, c.dropped) << c.page;
        EXPECT_FALSE(result.card.reference || (result.card.statement && result.card.statement->accountNumber));
    }
}

// "64,80 €" is 64.80: a decimal comma parts no thousands, so a card's 6,480.00 is printed nowhere.
TEST_F(FigureCheckTest, ADecimalCommaPrintsNoAmountAHundredTimesLarger) {
    const std::string letter = "Mutuelle des Tilleuls\nVotre cotisation mensuelle passera de 52,40 € à 55,10 €.";
    // 551000 is 5,510.00, which has the digits of the printed 55,10 with two zeros behind them.
    // Comparing digits without minding the decimal comma would accept it. The right reading of
    // 55.10 stays, and no total takes the place of a wrong one, since the letter names none.
    for (const auto& [read, kept] : std::vector<std::pair<Cents, std::optional<Cents>>>{
             {551000, std::nullopt}, {5510, 5510}, {524000, std::nullopt}}) {
        DocumentCard card;
        card.type = DocumentKind::letter;
        card.currency = "EUR";
        card.totalCents = read;
        EXPECT_EQ(check(card, letter).card.totalCents, kept) << read;
    }
    DocumentCard bill = receipt(std::nullopt, std::nullopt, std::nullopt, 123456);
    bill.currency = "EUR";
    // The same total read against two pages. In "1.234,56" the point parts thousands and the comma
    // the decimals, so 1,234.56 is borne out. "12,34" has the same first digits but is 12.34, and
    // the receipt's total line replaces the reading with it.
    EXPECT_EQ(check(bill, "Bäckerei Korn\nSumme 1.234,56 EUR").card.totalCents, 123456);
    EXPECT_EQ(check(bill, "Bäckerei Korn\nSumme 12,34 EUR").card.totalCents, 1234);
}

// Thousands parted by a blank, the tab before them read as one blank too: the amount is whole, and
// its last group alone is printed nowhere. A quantity before a price stays apart.
TEST_F(FigureCheckTest, AnAmountWithBlankThousandsIsReadWhole) {
    const std::string facture = "Menuiserie Vallet\nFacture n° 2025-031\nPose parquet 3 120,00\nTotal HT 2 310,00\n"
                                "TVA 20 % 462,00\nNet à payer 2 772,00";
    // 772.00 is the last group of "2 772,00", left over when the blank is taken as a gap between
    // two numbers. It has to give way to 2,772.00, which the page's lines also lead to: 2,310.00 +
    // 462.00.
    for (const auto& [read, kept] : std::vector<std::pair<Cents, Cents>>{{77200, 277200}, {277200, 277200}}) {
        DocumentCard card = receipt(std::nullopt, std::nullopt, std::nullopt, read);
        card.type = DocumentKind::invoice;
        card.currency = "EUR";
        EXPECT_EQ(check(card, facture).card.totalCents, kept) << read;
    }
    // Asks the page itself for its total, without a card. The blank between label and figure is
    // the same as the one inside the figure, so the label has to be parted from "1 048,50" and the
    // amount kept in one piece.
    EXPECT_EQ(Page("Gesamtbetrag 1 048,50 EUR", false).printedTotal(), 104850);
    // "3 120,00": three of them at 120,00, not 3,120.00.
    EXPECT_TRUE(Page(facture, false).prints(12000));
    EXPECT_FALSE(Page(facture, false).prints(312000));
}

// A letter's head prints digits that are no sum: its postcodes, phone, account and reference numbers.
// A card's figure the pages print only as one of those goes, said as what the pages print it as; one
// that some line may print as an amount stays.
TEST_F(FigureCheckTest, DigitsPrintedOnlyAsAPostcodeOrAnotherNumberAreNoAmount) {
    // Holds digits of three kinds that could be taken for money: two postcodes, a customer number
    // and a day. Its one real amount is 0,12 a cubic metre, which none of the rows reads.
    const std::string wasser = "Wasserverband Emsland\nDorfstraße 3 · 49716 Meppen\nHerrn Lukas Brandt\n"
                               "Ahornweg 9, 49733 Haren\nKundennummer: 318842\nIhr Wasserpreis ab 1. April 2026\n"
                               "Sehr geehrter Herr Brandt,\nder Preis steigt um 0,12 € je Kubikmeter.";
    const std::string juniper = "Juniper Valley Water\n88 Canal Street\nSpringfield, IL 62704\nDear Mr Lee,";
    // The phone number and the IBAN are printed in groups, and a reader may take a single group
    // such as 2231 or 3798 for a sum. The note then has to name the whole number that the group
    // belongs to.
    const std::string lac = "Énergies du Lac\nTéléphone : 0450 2231 88\nNuméro de contrat 55120\n"
                            "IBAN FR76 3000 4028 3798 7654 3210 943\nMadame Perrin,";
    struct Case {
        std::string page;
        std::optional<std::string> currency; // none for a page that marks none, read in the home one
        Cents total;
        Strings dropped;
    };
    // 49716 on the page stands for 49,716.00, or 4971600 cents. The last three rows add a line
    // where the same digits stand beside a word such as "Gesamt" or "Amount due", with no currency
    // and no decimals. That is enough to keep the amount, so the check refuses a figure only if
    // every place it is printed rules it out.
    const std::vector<Case> cases{
        {wasser, "EUR", 4971600, {"total printed as a postcode: €49,716.00"}},
        {wasser, "EUR", 4973300, {"total printed as a postcode: €49,733.00"}},
        {wasser, "EUR", 31884200, {"total printed as a reference number: €318,842.00"}},
        {juniper, std::nullopt, 6270400, {"total printed as a postcode: $62,704.00"}},
        {lac, "EUR", 223100, {"total printed as a phone number: €2,231.00"}},
        {lac, "EUR", 5512000, {"total printed as a reference number: €55,120.00"}},
        {lac, "EUR", 379800, {"total printed as an account number: €3,798.00"}},
        // A day of a date with its month's word, on a line of money too.
        {juniper + "\nAmount due by 1 April 2027: 41.20", std::nullopt, 100, {"total printed as a date: $1.00"}},
        {lac + "\nMontant à régler avant le 3 mars 2027 : 41,20", "EUR", 300, {"total printed as a date: €3.00"}},
        // Digits on a code's letters: a British postcode's district.
        {"Westbridge Borough Council\nCouncil Tax Services, PO Box 118, Westbridge WB1 4QT\nDear Ms Price,",
         std::nullopt,
         100,
         {"total printed as part of a code: $1.00"}},
        // Where some line may print it as a sum, it is one.
        {wasser + "\nGesamt 49716", "EUR", 4971600, {}},
        {juniper + "\nAmount due 62704", std::nullopt, 6270400, {}},
        {lac + "\nFranchise 2231", "EUR", 223100, {}},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = DocumentKind::letter;
        card.currency = c.currency;
        card.totalCents = c.total;
        const Result result = check(card, c.page);
        EXPECT_EQ(result.dropped, c.dropped) << c.total << " / " << c.page;
        EXPECT_EQ(result.card.totalCents == c.total, c.dropped.empty()) << c.total;
    }
    // The other sums of the card alike.
    DocumentCard card;
    card.currency = "EUR";
    card.subtotalCents = 4971600;
    card.taxCents = 318842;
    const Result result = check(card, wasser);
    // The tax is 3,188.42. Its digits are those of customer number 318842, but as a whole number
    // that would be 318,842.00, so the two do not match and the tax gets the plain note. It is
    // also listed before the subtotal, whose figure was found on the page.
    EXPECT_EQ(result.dropped, (Strings{"tax €3,188.42", "subtotal printed as a postcode: €49,716.00"}));
}

// The small model fills every field of a card with figures of the page: each stays only where the
// page prints it as that field.
TEST_F(FigureCheckTest, AFigureStaysOnlyWhereThePagePrintsItAsWhatTheCardCallsIt) {
    // The page closes in two ways: 3.20 + 2.40 + 3.10 = 8.70 for the goods, and 7.25 + 1.45 = 8.70
    // for subtotal and VAT. The wrong fields below are all filled with pieces of it, an item's
    // price, the end of the VAT number and the time, so a search for the bare digits would accept
    // them.
    const std::string bakery = "Corner Bakery Ltd\nReceipt\nDate 02/03/2026 10:42\nSourdough loaf 3.20\n"
                               "Almond croissant 2.40\nFlat white 3.10\nSubtotal 7.25\nVAT 20% 1.45\nTotal £8.70\n"
                               "VAT reg. GB 123 4567 89";
    DocumentCard card = receipt(320, 145, std::nullopt, std::nullopt);
    card.currency = "GBP";
    card.reference = ".4567 89";
    card.statement = CardStatement{};
    card.statement->creditLimitCents = 310;
    card.statement->rewardsEarned = "3.10";
    card.statement->rewardsRedeemed = ".0";
    card.statement->rewardsBalance = ",,";  // no figure at all
    card.statement->accountNumber = "1042"; // the time after the date
    const Result result = check(card, bakery);
    EXPECT_EQ(result.card.subtotalCents, std::nullopt) << "an item's price";
    EXPECT_EQ(result.card.taxCents, 145);
    EXPECT_EQ(result.card.totalCents, 870) << "the model gave none; the page prints one";
    EXPECT_FALSE(result.card.reference) << "the tail of the VAT number";
    EXPECT_FALSE(result.card.statement->creditLimitCents);
    EXPECT_FALSE(result.card.statement->rewardsEarned);
    EXPECT_FALSE(result.card.statement->rewardsBalance);
    EXPECT_FALSE(result.card.statement->accountNumber);
    // A receipt has no account's block: the figures the model made of one go unlisted.
    EXPECT_EQ(result.dropped, (Strings{"subtotal printed as another figure: £3.20", "reference .4567 89"}));
    // The same figures on a kind that does have an account block are now listed. The zero in the
    // rewards redeemed is named too. The matcher asks for these four notes and allows others,
    // since the subtotal and the reference are reported as well.
    DocumentCard account = card;
    account.type = DocumentKind::cardStatement;
    EXPECT_THAT(check(account, bakery).dropped,
                ::testing::IsSupersetOf({"account number 1042", "rewards earned printed as another figure: 3.10",
                                         "rewards redeemed .0", "credit limit printed as another figure: £3.10"}));

    // 120.00 + 24.00 = 144.00, and the total that the reader left out is filled in from the page.
    // "Total HT" has to be known as the subtotal for 120.00 to stay. The reference "TVA 20 %" is
    // on the page word for word and is still refused, as a rate.
    DocumentCard facture = receipt(12000, 2400, std::nullopt, std::nullopt);
    facture.type = DocumentKind::invoice;
    facture.reference = "TVA 20 %";
    const Result french =
        check(facture, "FACTURE N° F-2026-017\nTotal HT 120,00 €\nTVA 20 % 24,00 €\nTotal TTC 144,00 €");
    EXPECT_EQ(french.card.subtotalCents, 12000);
    EXPECT_EQ(french.card.totalCents, 14400);
    EXPECT_FALSE(french.card.reference);
    facture.reference = "F-2026-017";
    EXPECT_EQ(check(facture, "FACTURE N° F-2026-017\nTotal TTC 144,00 €").card.reference, "F-2026-017");

    // The balances of a statement stand beside their names.
    DocumentCard statement;
    statement.type = DocumentKind::cardStatement;
    statement.statement = CardStatement{};
    statement.statement->openingCents = 81230;
    statement.statement->closingCents = 33151;
    statement.statement->minimumPaymentCents = 2500;
    statement.statement->creditLimitCents = 2500;
    // The due day stands between the label and the 25.00, and the minimum payment is still matched
    // with its name. The credit limit was read as the same 25.00. It is cleared, and the printed
    // 8,000.00 is not put in its place.
    const Result named = check(statement, "Previous balance $812.30\nNew balance $331.51\n"
                                          "Minimum payment due October 20, 2026 $25.00\nCredit limit: $8,000.00");
    EXPECT_EQ(named.card.statement->openingCents, 81230);
    EXPECT_EQ(named.card.statement->closingCents, 33151);
    EXPECT_EQ(named.card.statement->minimumPaymentCents, 2500);
    EXPECT_FALSE(named.card.statement->creditLimitCents);
}

TEST_F(FigureCheckTest, ASummarySentenceOrTagWithADayThePagesDoNotPrintGoes) {
    DocumentCard letter;
    letter.type = DocumentKind::letter;
    // The first sentence is nothing but a day that the letter does not print. The third has a day
    // of arrival that is not there, and the fourth a time. Whole sentences go, so one wrong day
    // takes the rest of its sentence along.
    letter.summary = "2026-07-07. Harborlight Bank writes on 2 March 2026 about a new card. It arrives on 9 March "
                     "2026. 2026-03-02 at 10:30.";
    letter.tags = {"2026-07-07", "2026-07-07", "bank", "2026-03-02"};
    const Result result = check(letter, "Harborlight Bank\n2 March 2026\nDear Ms Whitlow,\nyour new card.");
    EXPECT_EQ(result.card.summary, "Harborlight Bank writes on 2 March 2026 about a new card.");
    EXPECT_EQ(result.card.tags, (Strings{"bank", "2026-03-02"}));
    // Three sentences went and one note tells of it, and the tag given twice is listed once. The
    // notes say what sort of thing was left out, not how often.
    EXPECT_EQ(result.dropped, (Strings{"summary sentence", "tag \"2026-07-07\""}));
    EXPECT_FALSE(result.dropsFigures());
    // Shaped as a day but none: a slip's time and its year put together.
    DocumentCard slip;
    slip.type = DocumentKind::receipt;
    slip.totalCents = 610;
    // "11.47.2026" joins the time 11:47 to the year of the date. Both parts are on the page and
    // the result has the shape of a day, but there is no month 47, so neither the shape nor the
    // parts are enough to keep it.
    slip.tags = {"11.47.2026", "09.01.2026", "kiosk"};
    const Result timed = check(slip, "Kiosk Birkenweg\n09.01.2026 11:47\nZeitung 3,20\nSUMME 6,10");
    EXPECT_EQ(timed.card.tags, (Strings{"09.01.2026", "kiosk"}));
}

// A sentence of the summary that says one run of words over and over is a model that looped, and
// an amount alone is no tag.
TEST_F(FigureCheckTest, ALoopingSummarySentenceOrAnAmountTagGoes) {
    DocumentCard bill;
    bill.type = DocumentKind::invoice;
    bill.totalCents = 8000;
    // The second sentence has no figure in it and so nothing to hold against the page. It goes
    // because it repeats the same words over and over, while the sentence before it is kept.
    bill.summary =
        "Riverside Medical Group asks Maria Lopez for 80.00. The patient's account is the patient's account, "
        "the patient's account is the patient's account.";
    // 120.00 is printed on the page and goes all the same, because an amount says nothing as a
    // tag. The year 2026 is a number too, but it may stay.
    bill.tags = {"120.00", "medical", "2026"};
    const Result result = check(bill, "Riverside Medical Group\nPatient: Maria Lopez\nStatement date: 11/14/2026\n"
                                      "Blood panel 96.00 61.00\nOffice visit 185.00 120.00\nAmount you owe 80.00");
    EXPECT_EQ(result.card.summary, "Riverside Medical Group asks Maria Lopez for 80.00.");
    EXPECT_EQ(result.card.tags, (Strings{"medical", "2026"}));

    // A model that started over says its sentence again; two sentences alike in part both stay.
    bill.summary = "Riverside Medical Group asks Maria Lopez for 80.00. The visit was on 11/14/2026. "
                   "Riverside Medical Group asks Maria Lopez for 80.00.";
    EXPECT_EQ(check(bill, "Riverside Medical Group\nPatient: Maria Lopez\nStatement date: 11/14/2026\n"
                          "Amount you owe 80.00")
                  .card.summary,
              "Riverside Medical Group asks Maria Lopez for 80.00. The visit was on 11/14/2026.");
    // Both sentences open with the same seven words and end differently. The rule on repeats
    // compares whole sentences, so the summary has to come back unchanged.
    bill.summary = "Riverside Medical Group asks Maria Lopez for 80.00. Riverside Medical Group asks Maria Lopez "
                   "to pay by card.";
    EXPECT_EQ(check(bill, "Riverside Medical Group\nPatient: Maria Lopez\nAmount you owe 80.00").card.summary,
              bill.summary);

    // An amount alone, with its currency or as the card's, is no sentence and no number of the paper's, and
    // a schema's key is no tag.
    DocumentCard reminder;
    reminder.type = DocumentKind::letter;
    reminder.currency = "EUR";
    reminder.totalCents = 18990;
    reminder.summary = "189,90 EUR";
    reminder.keyNumbers = {"189,90 EUR", "189,90", "5520-883"};
    // 187.40 is printed and 185.00 is not, but both tags go for being amounts. "bank_statement"
    // and "tax_classification" are written like keys of a reply and not like words a person would
    // use, so they go too.
    reminder.tags = {"187,40 eur", "185,00 eur", "reminder", "bank_statement", "tax_classification"};
    const Result read = check(reminder, "Stadtwerke Kornfeld GmbH\nKundennummer: 5520-883\n"
                                        "Rechnungsbetrag 187,40 EUR\nOffener Betrag 189,90 EUR");
    EXPECT_EQ(read.card.summary, "");
    EXPECT_EQ(read.card.keyNumbers, (Strings{"5520-883"}));
    EXPECT_EQ(read.card.tags, (Strings{"reminder"}));
    // The amounts taken out of the summary, the key numbers and the tags were misplaced, not lost:
    // the card still has its total. Listing them would tell a user that printed figures were
    // missing, so none of them may appear in the notes.
    EXPECT_THAT(read.dropped, ::testing::Not(::testing::Contains(::testing::HasSubstr(",00"))));
    EXPECT_THAT(read.dropped, ::testing::Not(::testing::Contains(::testing::HasSubstr("189,90"))));
}

// A summary that is only a number or a code says nothing of the paper where no page prints it; one
// of words stays.
TEST_F(FigureCheckTest, ASummaryThatIsOnlyACodeThePagesDoNotPrintGoes) {
    const std::string kiosk = "Kiosk Birkenweg\nZeitung 3,20\nKaffee 2,90\nSUMME 6,10";
    const std::string form = "Form 1099-NEC\nNonemployee compensation\nPayer: Harbor Web Studio\nBox 1 4,800.00";
    // Each row gives the summary, the page and the summary expected. The code 1099-NEC is tried on
    // both pages and goes only where the form does not print it. The sentences with real words
    // stay, whether or not they hold a code.
    const std::vector<std::array<std::string, 3>> cases{
        {"1099-nec", kiosk, ""},
        {"1099-NEC.", kiosk, ""},
        {"INV-2041 7731", kiosk, ""},
        {"A-12 / B-7", kiosk, ""},
        // Printed, or words.
        {"1099-NEC", form, "1099-NEC"},
        {"Form 1099-NEC from Harbor Web Studio.", form, "Form 1099-NEC from Harbor Web Studio."},
        {"Newspaper and coffee at Kiosk Birkenweg.", kiosk, "Newspaper and coffee at Kiosk Birkenweg."},
    };
    for (const auto& [summary, page, kept] : cases) {
        DocumentCard card;
        card.type = DocumentKind::receipt;
        card.summary = summary;
        EXPECT_EQ(check(card, page).card.summary, kept) << summary << " / " << page;
    }
}

// Runs two complete papers through the entry, so the passes work on the same card one after
// another. Each paper mixes right readings, a misreading or an invention, and sums that have to
// close again once the wrong parts are gone.
TEST_F(FigureCheckTest, WholeDocuments) {
    // The lines close after the corrections: 3.98 + 2.49 + 3.99 = 10.46, and 10.46 + 0.25 = 10.71.
    // The cereal counts as 4.99 - 1.00 = 3.99, which is printed nowhere, and the milk is 2.49 with
    // tax class 2. The "2 @ 1.99" line, the register number and the zero change are there to
    // mislead.
    const char* grocery = "GREEN VALLEY MARKET\n"
                          "1200 Orchard Rd, Fairview CA 94016\n"
                          "03/05/2024 14:05   REG 3  TRANS 4471\n"
                          "PRODUCE\n"
                          "ORGANIC BANANAS        3.98 F\n"
                          "  2 @ 1.99\n"
                          "MILK 2%                2.49 2\n"
                          "CEREAL                 4.99 F\n"
                          "  MEMBER SAVINGS      -1.00\n"
                          "SUBTOTAL              10.46\n"
                          "TAX 8.25%              0.25\n"
                          "TOTAL                 10.71\n"
                          "VISA ************4821 10.71\n"
                          "CHANGE                 0.00\n";
    // This local hides the helper of the same name for the rest of the test, which is why the card
    // is built with the shared helper and its other sums are set by hand. Milk is read as 2.49 x 2
    // = 4.98, and the bread is made up.
    DocumentCard receipt = test::receipt(1071, {test::item("Organic Bananas", 398), test::item("Milk", 498),
                                                test::item("Cereal", 399), test::item("Bread", 350)});
    receipt.subtotalCents = 1046;
    receipt.taxCents = 25;
    receipt.tipCents = 200;
    receipt.payments = {payment("Visa", 1071)};
    receipt.keyNumbers = {"4821", "10.71", "4471", "12.00"};
    receipt.summary = "Groceries at Green Valley Market for $10.71. Paid by Visa.";
    auto result = check(receipt, grocery);
    EXPECT_EQ(result.card.items, (std::vector<CardItem>{item("Organic Bananas", 398),
                                                        [] {
                                                            // The corrected milk differs from a plain item by
                                                            // its tax code, and items are compared as a whole,
                                                            // so the expected one is built in place with the
                                                            // code set.
                                                            CardItem milk = item("Milk", 249);
                                                            milk.taxCode = "2";
                                                            return milk;
                                                        }(),
                                                        item("Cereal", 399)}));
    EXPECT_EQ(result.card.totalCents, 1071);
    EXPECT_EQ(result.card.subtotalCents, 1046);
    EXPECT_FALSE(result.card.tipCents);
    EXPECT_EQ(result.dropped, (Strings{"tip $2.00", "item $3.50", "key number \"12.00\""}));
    EXPECT_EQ(result.card.summary, receipt.summary);

    // 1,800.00 + 300.00 = 2,100.00, VAT at 20% is 420.00, and both make 2,520.00. Each row prints
    // a quantity and a rate as well as an amount, so the 25.00 for hosting must not be taken for
    // the line's amount of 300.00.
    const char* invoice = "INVOICE #2024-118\n"
                          "Harbor Web Studio\n"
                          "Description            Qty    Rate      Amount\n"
                          "Website redesign        1   1,800.00   1,800.00\n"
                          "Hosting (12 months)    12      25.00     300.00\n"
                          "Subtotal                              2,100.00\n"
                          "VAT 20%                                 420.00\n"
                          "Total due                             2,520.00\n";
    DocumentCard card =
        test::receipt(252000, {item("Website redesign", 180000), item("Hosting", 30000), item("Support", 45000)});
    card.type = DocumentKind::invoice;
    card.subtotalCents = 210000;
    card.taxCents = 42000;
    result = check(card, invoice);
    EXPECT_EQ(result.card.items, (std::vector<CardItem>{item("Website redesign", 180000), item("Hosting", 30000)}));
    EXPECT_EQ(result.dropped, Strings{"item $450.00"});
    // Taking off the invented support line leaves items that add up to the subtotal. The card then
    // has nothing left to report about itself, which shows that the drop did not open a gap in its
    // sums.
    EXPECT_TRUE(result.card.problems().empty());
}

TEST_F(FigureCheckTest, MisreadingsAcrossLocales) {
    // A misread total gives way to the one the page prints.
    struct Case {
        const char* name;
        // In cents, as the reader gave it. Many rows hold a typical slip: a digit lost (123.45 for
        // 1,234.56), a decimal point moved (12,345.60), or a thousands group cut off (450.90 for
        // 12 450,90).
        Cents readTotal;
        const char* page;
        std::optional<Cents> total;
    } cases[] = {
        {"German grouping", 123456, "Summe 1.234,56 EUR", 123456},
        {"US grouping", 123456, "TOTAL 1,234.56", 123456},
        {"Swiss apostrophes", 123456, "Total CHF 1'234.56", 123456},
        {"French spaces", 123456, "Total 1 234,56 €", 123456},
        {"French spaces in a column", 41200, "Total HT\t2 010,00\nTVA 20 %\t402,00\nTotal TTC\t2 412,00", 241200},
        {"a count before an amount", 45000, "Total Zimmer 2 450,00", 45000},
        {"a room's number before a price in euros", 45000, "Total Zimmer 2 450,00 €", 45000},
        {"Czech spaces before the crown", 45090, "Základ daně 10 290,00 Kč\nCelkem k úhradě 12 450,90 Kč", 1245090},
        {"Swedish spaces before kronor", 37500, "Summa exkl. moms 11 500,00\nAtt betala 14 375,00 kr", 1437500},
        {"Polish spaces before złoty", 40250, "Razem do zapłaty 3 402,50 zł", 340250},
        {"a crown misread after the sum", 45090, "Celkem k úhradě 12 450,90 Ké", 1245090},
        {"a count of items before an amount", 45000, "Total items 2 450,00", 45000},
        {"a quantity between a price and its line", 90000, "Sessel 2 450,00 € 900,00 €\nTotal 900,00 €", 90000},
        {"negative in parentheses", 2500, "Refund total (25.00)", 2500},
        {"digit dropped", 12345, "TOTAL 1,234.56", 123456},
        {"decimal point moved", 1234560, "TOTAL 1,234.56", 123456},
        {"decimal point moved the other way", 12346, "TOTAL 1,234.56", 123456},
        {"decimal point moved, no total printed", 12346, "Kaffee 1,234.56", std::nullopt},
        {"whole euros with a dash", 1200, "Brot 4,-\nKuchen 8,-\nSumme 12,- €", 1200},
        {"French whole euros", 118500, "Loyer mensuel\nTotal 1 185 €", 118500},
    };
    // Whether a blank parts thousands depends on what is around it. "Total Zimmer 2 450,00" is a
    // count or a room before 450.00, with or without the euro sign, while "12 450,90 Kč" and
    // "Total TTC" with "2 412,00" after a tab are single amounts. The crown still does its work
    // when it is misread as "Ké". Where no total is printed, the wrong reading is cleared and
    // nothing replaces it.
    for (const auto& c : cases) {
        auto card = receipt(std::nullopt, std::nullopt, std::nullopt, c.readTotal);
        EXPECT_EQ(check(card, c.page).card.totalCents, c.total) << c.name;
    }
    // A French invoice's column of figures grouped by spaces: its lines and totals are printed.
    const char* facture = "FACTURE N° F-2025-064\n"
                          "Reportage mariage, journée complète\t1 450,00\n"
                          "Album photo 30 x 30, 40 pages\t380,00\n"
                          "Total HT\t1 830,00\n"
                          "TVA 20 %\t366,00\n"
                          "Total TTC\t2 196,00\n";
    // The figures close as 1,450.00 + 380.00 = 1,830.00 and 1,830.00 + 366.00 = 2,196.00. The
    // album's label on the card is shorter than on the page, where the numbers 30 and 40 stand
    // between it and the price, and the item has to be kept nevertheless.
    auto invoice = receipt(183000, 36600, std::nullopt, 219600,
                           {item("Reportage mariage, journée complète", 145000), item("Album photo", 38000)});
    invoice.type = DocumentKind::invoice;
    const auto read = check(invoice, facture);
    EXPECT_EQ(read.dropped, Strings{});
    EXPECT_EQ(read.card.items.size(), 2u);
    EXPECT_EQ(read.card.subtotalCents, 183000);
    EXPECT_EQ(read.card.totalCents, 219600);
    // A scanned Czech invoice: recognition parts label and figure by one blank, and every figure
    // grouped by blanks before its crown is one amount, its lines' too.
    const char* faktura = "FAKTURA - DAŇOVÝ DOKLAD č. 2026-0417\n"
                          "Grafický návrh katalogu 6 400,00 Kč\n"
                          "Tisk katalogu 500 ks 3 890,00 Kč\n"
                          "Základ daně 10 290,00 Kč\n"
                          "DPH 21 % 2 160,90 Kč\n"
                          "Celkem k úhradě 12 450,90 Kč\n";
    // 6,400.00 + 3,890.00 = 10,290.00, and 2,160.90 more makes 12,450.90. The total was read as
    // 450.90, the last group of that figure. The "500 ks" before "3 890,00" is a count that must
    // not be drawn into the price.
    auto czech = receipt(1029000, 216090, std::nullopt, 45090,
                         {item("Grafický návrh katalogu", 640000), item("Tisk katalogu 500 ks", 389000)});
    czech.type = DocumentKind::invoice;
    const auto crowns = check(czech, faktura);
    // The card names no currency, so the CZK in the note comes from the page. A no-break space
    // parts the code from the figure, and with an ordinary blank the comparison would fail.
    EXPECT_EQ(crowns.dropped, Strings{"total CZK\u00a0450.90"});
    EXPECT_EQ(crowns.card.items.size(), 2u);
    EXPECT_EQ(crowns.card.subtotalCents, 1029000);
    EXPECT_EQ(crowns.card.taxCents, 216090);
    EXPECT_EQ(crowns.card.totalCents, 1245090);
    // A total copied into an item line: the item goes, the total stays.
    auto copied = receipt(std::nullopt, std::nullopt, std::nullopt, 1500,
                          {item("Shampoo", 700), item("Conditioner", 800), item("TOTAL", 1500)});
    auto result = check(copied, "SHAMPOO 7.00\nCONDITIONER 8.00\nTOTAL 15.00");
    EXPECT_EQ(result.card.items, (std::vector<CardItem>{item("Shampoo", 700), item("Conditioner", 800)}));
    EXPECT_EQ(result.card.totalCents, 1500);
}

// Czech, Polish and Swedish pages group thousands by blanks as French ones do, with their own
// currency after the figure ("10 043,00 Kč", "12 300,00 zł", "1 245,00 kr"): such a figure is an
// amount; grouped so without a currency, it may be a count or a reading.
TEST_F(FigureCheckTest, AmountsGroupedByBlanksBeforeTheirCurrencyAreRead) {
    // Builds a page from a single line and asks whether it prints the amount. The currency after
    // the figure settles that the blank belongs to it, as a sign, a local abbreviation or a code.
    for (const auto& [line, cents] :
         std::vector<std::pair<std::string, Cents>>{{"Celkem k úhradě 10 043,00 Kč", 1004300},
                                                    {"Razem do zapłaty 12 300,00 zł", 1230000},
                                                    {"Att betala: 1 245,00 kr", 124500},
                                                    {"Summa 2 450,00 SEK", 245000},
                                                    {"Do zapłaty 3 075,50 PLN", 307550}})
        EXPECT_TRUE(Page(line, false).prints(cents)) << line;
    // A meter reading with the same shape and no currency. It must not count as 10,043.00 of
    // money, or a reading on a bill could bear out an amount that nobody asks for.
    EXPECT_FALSE(Page("Stan licznika 10 043,00", false).prints(1004300));
}

// A small reader took a Czech invoice's company number ("IČO 27741231") for its total of
// 27,741,231.00: digits the pages print only beside a registration's label are no sum.
TEST_F(FigureCheckTest, DigitsPrintedOnlyAsARegistrationNumberAreNoAmount) {
    const std::string faktura = "Tiskarna Vrba s.r.o.\nIČO 27741231, DIČ CZ27741231\nFaktura 2026-0087\n"
                                "Celkem k úhradě 10 043,00 Kč";
    const std::string rechnung = "Malerei Igel GmbH\nUSt-IdNr. DE 811204377\nRechnung 17\nGesamtbetrag 120,00 €";
    const std::string fattura = "Studio Rossi\nP.IVA 12345670017\nFattura 14\nTotale 1.268,80 €";
    // The company numbers become sums when read as whole units: 27741231 is 2,774,123,100 cents
    // and 12345670017 is 1,234,567,001,700. Such values do not fit in 32 bits, so this also needs
    // an amount type wide enough to hold them.
    for (const auto& [page, total, printedAs] :
         std::vector<std::tuple<std::string, Cents, std::string>>{{faktura, 2774123100, "CZK 27,741,231.00"},
                                                                  {rechnung, 81120437700, "€811,204,377.00"},
                                                                  {fattura, 1234567001700, "€12,345,670,017.00"}}) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.currency = page == faktura ? "CZK" : "EUR";
        card.totalCents = total;
        const Result result = check(card, page);
        // Asks for exactly one note and for its opening words, which name the figure as a
        // registration number. The formatted amount after them is left open.
        EXPECT_THAT(result.dropped,
                    ::testing::ElementsAre(::testing::HasSubstr("total printed as a registration number: ")))
            << total;
        // States just that the company number is no longer the total. Whether the total is then
        // empty or taken from the page is left open here.
        EXPECT_NE(result.card.totalCents, total) << total;
    }
    // The printed total stays.
    DocumentCard card;
    card.type = DocumentKind::invoice;
    card.currency = "CZK";
    card.totalCents = 1004300;
    const Result kept = check(card, faktura);
    EXPECT_EQ(kept.card.totalCents, 1004300) << ::testing::PrintToString(kept.dropped);
}

} // namespace
} // namespace qor
