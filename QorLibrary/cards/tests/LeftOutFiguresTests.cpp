/*
 * Checks the sentences that tell a person what happened to figures the pages don't bear out. One
 * half turns short entries about dropped figures into grouped sentences; the other compares a
 * finished card with the page text and explains values it kept though the pages print them
 * differently or not at all. Both are table-driven and compare whole sentences in order, so a
 * change of wording or order fails here. An empty list means there is nothing to tell.
 */
#include <gtest/gtest.h>

#include "cards/LeftOutFigures.h"
#include "testing/CardTestSupport.h"

namespace qor {
namespace {

using Strings = std::vector<std::string>;

// Sentences about a card without a currency name the home currency, so the expected USD depends on
// the fixture this derives from.
struct LeftOutFiguresTest : test::InDollars {};

// An entry is a field's name, at times a remark such as "printed as a date:", and then the figure.
// Entries with the same remark share one sentence, and those without a remark come first, whatever
// their place in the input: the fees are told before the total that was listed ahead of them.
TEST_F(LeftOutFiguresTest, TheSentenceNamesEveryFigureThatWasLeftOut) {
    // Several entry kinds get wording of their own: "item $4.99" becomes "an item of $4.99" and a
    // tag is called a search tag. Zero amounts vanish, even with a remark, but the reference 000
    // is an identifier and stays. A sentence names at most seven figures in the ten-item case, and
    // the rest are counted: 10 - 7 gives "3 more".
    const std::vector<std::pair<Strings, Strings>> cases{
        {{}, {}},
        {{"total $2,025.00"}, {"Left out because no page prints it: the total $2,025.00."}},
        {{"purchase APR 2026%", "rewards earned 2026.00", "item $4.99", "summary sentence", "tag \"2026-07-07\""},
         {"Left out because no page prints them: the purchase APR 2026%, the rewards earned 2026.00, an item of "
          "$4.99, a sentence of the summary and the search tag \"2026-07-07\"."}},
        {{"total on no balance line $2,410.00", "fees $3.00"},
         {"Left out because no page prints it: the fees $3.00.",
          "Left out because the pages print it on no total or balance line: the total $2,410.00."}},
        // A zero the model wrote where the page prints nothing is nothing read.
        {{"tax $0.00", "total on no balance line 0,00 €", "item $0.00", "fees $3.00", "reference 000"},
         {"Left out because no page prints them: the fees $3.00 and the reference 000."}},
        {{"tax $0.00", "total $0.00"}, {}},
        {{"currency USD", "tax $0.70"},
         {"Left out because no page prints it: the tax $0.70.",
          "The pages print the amounts in GBP, not in USD as the AI read them."}},
        // What the pages print as something else is said to be so.
        {{"subtotal printed as another figure: $3.20", "account number printed as an amount: 122,85",
          "reference printed as a date: 11 August 2025", "reference 4417", "total printed as a postcode: $62,704.00"},
         {"Left out because no page prints it: the reference 4417.",
          "Left out because the pages print it as another figure: the subtotal $3.20.",
          "Left out because the pages print it as an amount: the account number 122,85.",
          "Left out because the pages print it as a date: the reference 11 August 2025.",
          "Left out because the pages print it as a postcode: the total $62,704.00."}},
        // Figures filed under fields they are not, told together.
        {{"tip printed as another figure: $0.45", "opening balance printed as another figure: $2.95",
          "purchase APR printed as another figure: 0.45%", "deposits $4.50"},
         {"Left out because no page prints it: the deposits $4.50.",
          "Left out because the pages print each as another figure: the tip $0.45, the opening balance $2.95 and "
          "the purchase APR 0.45%."}},
        {{"item $1.00", "item $2.00", "item $3.00", "item $4.00", "item $5.00", "item $6.00", "item $7.00",
          "item $8.00", "item $9.00", "item $10.00"},
         {"Left out because no page prints them: an item of $1.00, an item of $2.00, an item of $3.00, an item of "
          "$4.00, an item of $5.00, an item of $6.00, an item of $7.00 and 3 more."}},
    };
    // The second argument is the currency the pages print. It matters only to the case with a
    // currency entry, where the USD that was read is set against the printed GBP.
    for (const auto& [entries, sentences] : cases)
        EXPECT_EQ(LeftOutFigures::sentences(entries, std::string("GBP")), sentences) << entries.size();
    // A currency the pages mark nowhere went without one in its place.
    EXPECT_EQ(LeftOutFigures::sentences({"currency EUR", "tax $0.70"}, std::nullopt),
              (Strings{"Left out because no page prints them: the currency EUR and the tax $0.70."}));
}

TEST_F(LeftOutFiguresTest, AFieldKeptThatThePagesDoNotPrintIsSaidToBeSo) {
    // The card and the page text vary separately, so one card can be held against several pages;
    // an empty "said" expects silence.
    struct Case {
        const char* name;
        DocumentCard card;
        std::string pages;
        Strings said;
    };
    // Net 30 from 18 August 2026 is 17 September: 13 days to the end of August and 17 more. The
    // date is right but worked out, so the person is told.
    DocumentCard terms = test::receipt(12000);
    terms.type = DocumentKind::invoice;
    terms.currency = "USD";
    terms.date = CardDay::fromText("2026-08-18");
    terms.dueDate = CardDay::fromText("2026-09-17");
    // The same card values as above; only its page differs, printing the due date in full.
    DocumentCard printedDue = terms;
    printedDue.dueDate = CardDay::fromText("2026-09-17");
    DocumentCard yearless = terms;
    yearless.dueDate = CardDay::fromText("2026-10-05");
    // The page gives only 10/2027, and the card holds 31 October, the last day of that month.
    DocumentCard expiring;
    expiring.expiresAt = CardDay::fromText("2027-10-31");
    DocumentCard foreign = test::receipt(420);
    foreign.currency = "EUR";
    // With the currency cleared, what is said depends on the page: no mark, several marks or an
    // ambiguous "kr" each bring a different sentence, while a lone £ beside the total brings none.
    DocumentCard unnamed = test::receipt(970);
    unnamed.currency.reset();
    // 3 September is one reading of the printed 09/03/2026; 9 March is the other. The arrival
    // 07/03/2026 can also be read both ways, so it settles nothing, whereas a 13/03/2026 elsewhere
    // can only put the day first.
    DocumentCard folio;
    folio.date = CardDay::fromText("2026-09-03");
    // For 03/03 both orders give the same day, so there is no doubt to report.
    DocumentCard sameBoth = folio;
    sameBoth.date = CardDay::fromText("2026-03-03");
    const std::vector<Case> cases{
        {"a due date from the terms",
         terms,
         "Invoice 08/18/2026\nTerms: Net 30\nTotal $120.00",
         {"The pages print no due date; it was worked out from the payment terms they print."}},
        {"a printed due date", printedDue, "Invoice 08/18/2026\nDue 09/17/2026\nTotal $120.00", {}},
        {"a due date without its year",
         yearless,
         "Invoice 08/18/2026\nDue Oct 5\nTotal $120.00",
         {"The pages print the due date without its year; the year is the one that fits the document's date."}},
        {"an expiry printed as a month",
         expiring,
         "Policy valid until 10/2027",
         {"The pages print only the month of the expiry; the card keeps its last day."}},
        {"a currency the pages name nowhere",
         foreign,
         "Kiosk\nSumme 4,20",
         {"The pages print no currency; the amounts are read as EUR."}},
        {"a card without a currency, read as the home one",
         unnamed,
         "Boulangerie du Pont Neuf\nTOTAL TTC\t9,70",
         {"The pages print no currency; the amounts are read as USD."}},
        {"a card without a currency on pages that print one", unnamed, "Corner Bakery\nTotal £9.70", {}},
        {"a card without a currency on pages that mark several, none beside the total",
         unnamed,
         "Hotel Lido\nCity tax £3.00\nMinibar €4.00\nTotal 9.70",
         {"The pages print amounts in more than one currency; the amounts are read as USD."}},
        {"a card without a currency on pages whose crown nothing names",
         unnamed,
         "Kiosk\nTotalt 9,70 kr",
         {"The pages print \"kr\" but not which crown; the amounts are read as USD."}},
        {"no pages to hold it to", terms, "", {}},
        {"a day and month either could be",
         folio,
         "Guest folio\nArrival 07/03/2026 Departure 09/03/2026\nTotal 352.50",
         {"The pages don't tell whether the date's first number is the day or the month."}},
        {"another date that is read one way only",
         folio,
         "Guest folio\nArrival 07/03/2026 Departure 09/03/2026\nPrinted 13/03/2026\nTotal 352.50",
         {}},
        {"the pounds of a country that writes the day first",
         folio,
         "Guest folio\nArrival 07/03/2026 Departure 09/03/2026\nTotal £352.50",
         {}},
        {"the dollars of one that writes the month first",
         folio,
         "Guest folio\nArrival 09/01/2026 Departure 09/03/2026\nTotal $352.50",
         {}},
        {"a day whose day and month are the same", sameBoth, "Folio\nDeparture 03/03/2026\nTotal 352.50", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LeftOutFigures::notOnPage(c.card, c.pages), c.said) << c.name;
    // The third argument names fields the person set. The same card and page gave a sentence about
    // the payment terms above; here the due date is passed over.
    EXPECT_TRUE(
        LeftOutFigures::notOnPage(terms, "Invoice 08/18/2026\nTerms: Net 30\nTotal $120.00", {CardField::dueDate})
            .empty())
        << "the person's own due date";
}

} // namespace
} // namespace qor
