// The benchmark's English paperwork: British and American receipts, invoices, bills, statements
// and letters.
#include "bench/reading/KnownDocuments.h"

namespace qor::bench {

// Builds the English-language papers by hand, one block for each, filling a KnownDocument with its
// printed pages, the facts on them, and search phrases and questions with accepted answers. Where
// a block uses itemLines, the returned sum feeds both the printed totals and totalCents, so those
// stay in step. Figures written as text, and the answers, do not follow and have to be changed by
// hand. The blocks share just the two lambdas and the result vector, so the order of the blocks is
// the order of the returned documents.
std::vector<KnownDocument> englishDocuments() {
    using Source = KnownDocument::Source;
    using Layout = KnownDocument::Layout;
    using printed::itemLines;
    // Amounts stay whole cents until they are printed, so adding them never rounds; 1230 becomes
    // 12.30. No currency sign is added, which is why some total lines put a £ in front themselves.
    const auto money = [](std::int64_t cents) { return printed::amount(cents, "en"); };
    // Fixes the language for all blocks below. The date is passed as year-month-day whatever order
    // the paper prints, and the currency is an empty string for letters.
    const auto document = [](const char* kind, const char* issuer, const char* date, const char* currency,
                             Source source, Layout layout) {
        return printed::document("en", kind, issuer, date, currency, source, layout);
    };
    std::vector<KnownDocument> all;
    {
        // Each paper gets a fresh d inside its own braces, so a field left unset, such as dueDate
        // on a receipt, cannot keep a value from the paper before.
        KnownDocument d = document("receipt", "Copper Kettle Café", "2025-03-08", "GBP", Source::text, Layout::table);
        // Lines stand in print order. "# " precedes the issuer's name, and in the lines further
        // down a tab parts a label from its amount. Papers in pounds print numeric dates day
        // first: 08/03/2025 is the 2025-03-08 passed above.
        KnownDocument::Lines p{"# Copper Kettle Café", "27 Quay Street, Bristol BS1 4DB", "Tel 0117 496 0213",
                               "08/03/2025  09:42   Table 6"};
        // Has to run before the total is pushed, so that the items stand above it on the page. The
        // result is the sum in cents: 340 + 295 + 550 + 45 = 1230.
        const std::int64_t total = itemLines(
            p, {{"Flat white", 340}, {"Cinnamon bun", 295}, {"Porridge with berries", 550}, {"Oat milk", 45}}, "en");
        p.push_back("TOTAL\t£" + money(total));
        p.push_back("Card payment\t£" + money(total));
        // Written out, not computed: when 20% tax is already inside a price, one sixth of the
        // price is tax, and 12.30 / 6 = 2.05. A changed item price makes this line stale.
        p.push_back("VAT included at 20%: £2.05");
        p.push_back("Thank you, see you soon!");
        d.totalCents = total;
        // The page is copied into the document at this point, so lines have to be pushed to p
        // before it; one pushed later would be missing from the document.
        d.pages = {p};
        // Paraphrases the purchase: neither "coffee" nor "pastry" is printed, just a flat white
        // and a cinnamon bun. Using printed words here would let plain word matching find the
        // paper.
        d.query = "morning coffee and pastry in a coffee shop";
        // The counterpart to query: these words do stand on the paper, as the issuer's name and
        // one of the items.
        d.wordQuery = "Copper Kettle Café porridge";
        d.question = "How much did I pay at the Copper Kettle Café?";
        // Must equal money(total), without a currency sign. It is not derived from the items, so a
        // new price has to be entered here too.
        d.answers = {"12.30"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("receipt", "Hollis & Daughters Hardware", "2025-04-19", "USD", Source::photo, Layout::table);
        // Papers in dollars print numeric dates month first, so 04/19/2025 is 19 April.
        KnownDocument::Lines p{"# HOLLIS & DAUGHTERS HARDWARE", "1180 Route 9, Kingston NY 12401",
                               "04/19/2025  14:07  Reg 3  #20418"};
        // Sum before discount and tax: 8999 + 2450 + 725 + 1200 = 13374.
        const std::int64_t items = itemLines(p,
                                             {{"Cordless drill 18V", 8999},
                                              {"Drill bit set", 2450},
                                              {"Wall anchors 100pc", 725},
                                              {"Safety glasses", 1200}},
                                             "en");
        p.push_back("Subtotal\t" + money(items));
        // The discount covers the drill alone: 15% of 89.99 is 13.4985, printed as 13.50. This
        // text, the "You saved" line and the 1350 in the sums below hold the same figure and have
        // to change together.
        p.push_back("Spring sale 15% off drill\t-13.50");
        p.push_back("Subtotal after savings\t" + money(items - 1350));
        // Tax is worked out after the discount: 133.74 - 13.50 = 120.24, and 8.125% of that is
        // 9.7695, printed as 9.77. The 977 added below is the same amount in cents.
        p.push_back("Sales tax 8.125%\t9.77");
        p.push_back("TOTAL\t" + money(items - 1350 + 977));
        p.push_back("VISA ****4417\t" + money(items - 1350 + 977));
        p.push_back("You saved $13.50 today!");
        // 13374 - 1350 + 977 = 13001, the 130.01 in answers. The page also prints 133.74 and
        // 120.24 as subtotals, so a reader that takes the wrong line gives a different figure.
        d.totalCents = items - 1350 + 977;
        d.pages = {p};
        // "Power tool" stands for the printed drill and "markdown" for the sale line, so the
        // phrase has to be matched by meaning.
        d.query = "power tool bought with a markdown";
        d.question = "What was the total at Hollis & Daughters Hardware?";
        d.answers = {"130.01"};
        all.push_back(d);
    }
    {
        KnownDocument d = document("receipt", "Meadowbrook Pharmacy", "2025-01-27", "GBP", Source::scan, Layout::table);
        KnownDocument::Lines p{"# Meadowbrook Pharmacy", "4 Station Parade, Harrogate HG1 1TE", "27/01/2025  17:31"};
        // 189 + 449 + 599 + 225 = 1462 cents.
        const std::int64_t total = itemLines(p,
                                             {{"Paracetamol 500mg 32 tabs", 189},
                                              {"Throat lozenges", 449},
                                              {"Vitamin D 1000IU", 599},
                                              {"Hand cream", 225}},
                                             "en");
        p.push_back("TOTAL GBP\t" + money(total));
        // The cash handed over is the largest amount on the page and is not the price: 20.00 given
        // for 14.62 leaves 5.38 change. Items adding up to more than 2000 cents would print
        // negative change.
        p.push_back("Cash\t20.00");
        p.push_back("Change\t" + money(2000 - total));
        d.totalCents = total;
        d.pages = {p};
        d.query = "medicine for a cold bought at the chemist";
        d.question = "How much did I spend at Meadowbrook Pharmacy?";
        d.answers = {"14.62"};
        all.push_back(d);
    }
    {
        KnownDocument d = document("receipt", "Saffron Garden", "2025-06-14", "GBP", Source::photo, Layout::table);
        KnownDocument::Lines p{"# Saffron Garden", "Indian Restaurant", "62 Castle Street, Edinburgh EH2 3LU",
                               "Table 12   Covers 2", "14/06/2025  20:18"};
        // An item's amount is for the whole line, so the two lassis are entered once as 700. The
        // sum is 1395 + 1450 + 395 + 350 + 700 = 4290.
        const std::int64_t items = itemLines(p,
                                             {{"Chicken tikka masala", 1395},
                                              {"Lamb rogan josh", 1450},
                                              {"Pilau rice", 395},
                                              {"Garlic naan", 350},
                                              {"Mango lassi x2", 700}},
                                             "en");
        p.push_back("Subtotal\t" + money(items));
        // 12.5% of 42.90 is 5.3625, printed as 5.36 and added as 536 in the two sums below.
        p.push_back("Service charge 12.5%\t5.36");
        p.push_back("TOTAL\t£" + money(items + 536));
        d.totalCents = items + 536;
        d.pages = {p};
        d.query = "curry dinner for two with a gratuity";
        // "Including service" decides between two printed amounts: 48.26 is right, while the
        // subtotal of 42.90 is not accepted.
        d.question = "What did the meal at Saffron Garden cost including service?";
        d.answers = {"48.26"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("invoice", "Pixelgrove Design Studio", "2025-02-03", "GBP", Source::text, Layout::letterhead);
        // Thirty days after the invoice date; February 2025 has 28 days, so 3 February leads to 5
        // March.
        d.dueDate = "2025-03-05";
        // The column heading comes last because itemLines adds the items straight after it.
        KnownDocument::Lines first{"# Pixelgrove Design Studio",
                                   "Unit 5, Tannery Yard, Leeds LS2 7QA",
                                   "hello@pixelgrove.co.uk",
                                   "INVOICE PG-2025-031",
                                   "Invoice date: 3 February 2025",
                                   "Due date: 5 March 2025",
                                   "Bill to: Marlow & Finch Ltd, 18 Canal Road, Leeds",
                                   "Description\tAmount"};
        // Not const, because the second page adds to it. This page gives 95000 + 240000 + 360000 =
        // 695000.
        std::int64_t sum = itemLines(first,
                                     {{"Discovery workshop (1 day)", 95000},
                                      {"Brand identity: logo and colour palette", 240000},
                                      {"Website design, 6 page templates", 360000}},
                                     "en");
        first.push_back("Continued on page 2");
        KnownDocument::Lines second{"Invoice PG-2025-031 (page 2 of 2)"};
        // Adds 109000, making 804000 over both pages. The first page prints no total, so the
        // amount due can be read from the second page alone.
        sum += itemLines(second, {{"Content management set-up", 85000}, {"Hosting, first year", 24000}}, "en");
        second.push_back("Subtotal\t" + money(sum));
        // Integer division, exact here because 804000 / 5 = 160800. A sum that is not a multiple
        // of 5 would have its tax rounded down, on this line and in the totals alike.
        second.push_back("VAT 20%\t" + money(sum / 5));
        second.push_back("Total due GBP\t" + money(sum + sum / 5));
        second.push_back("Please pay by bank transfer to sort code 40-22-81, account 71349902.");
        second.push_back("Thank you for your business.");
        d.totalCents = sum + sum / 5;
        d.pages = {first, second};
        d.query = "charge for making our company's new look and online presence";
        d.wordQuery = "Pixelgrove website design invoice";
        d.question = "What is the total due on the Pixelgrove Design Studio invoice?";
        // The same amount with a thousands comma, without one, and without pence, because a reply
        // may be worded in any of these ways.
        d.answers = {"9,648.00", "9648.00", "9,648"};
        // The due date and the invoice date stand on neighbouring lines, so this question and the
        // next test whether a reader keeps them apart. Each accepts day-first, month-first and ISO
        // wording.
        d.dayQuestions.push_back(
            {"When is the Pixelgrove Design Studio invoice due?", {"5 March 2025", "March 5, 2025", "2025-03-05"}});
        d.dayQuestions.push_back(
            {"What date is the Pixelgrove invoice?", {"3 February 2025", "February 3, 2025", "2025-02-03"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("invoice", "Ashdown Plumbing & Heating", "2025-05-12", "USD", Source::scan, Layout::table);
        d.dueDate = "2025-05-26";
        // Three dates are printed: 05/12 for the invoice, 05/09 for the work and 05/26 for
        // payment. The date passed to document is the invoice's, and dueDate is the last one.
        KnownDocument::Lines p{"# Ashdown Plumbing & Heating",
                               "Licensed and insured, lic. #PL-44821",
                               "220 Birch Avenue, Madison WI 53703",
                               "Invoice #A-7719",
                               "Date: 05/12/2025",
                               "Service date: 05/09/2025",
                               "Payment due: 05/26/2025",
                               "Customer: Dana Whitfield, 41 Larch Lane, Madison"};
        // The labor line holds the finished product, 2.5 x 85.00 = 212.50, since itemLines takes
        // amounts and no quantities. The sum is 39890.
        const std::int64_t sum = itemLines(p,
                                           {{"Emergency call-out", 9500},
                                            {"Replace water heater valve", 6800},
                                            {"Labor 2.5 hours @ 85.00", 21250},
                                            {"Copper fittings", 2340}},
                                           "en");
        p.push_back("Subtotal\t" + money(sum));
        // Taxes the valve and the fittings but not the call-out or the labor: 68.00 + 23.40 =
        // 91.40, and 5.5% of that is 5.027, printed as 5.03.
        p.push_back("Sales tax 5.5% on parts\t5.03");
        p.push_back("Amount due USD\t" + money(sum + 503));
        d.totalCents = sum + 503;
        d.pages = {p};
        d.query = "someone came to fix a leak in the boiler";
        d.question = "How much does the Ashdown Plumbing invoice ask for?";
        d.answers = {"403.93"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("invoice", "Northfield IT Services", "2025-09-30", "GBP", Source::text, Layout::lines);
        d.dueDate = "2025-10-30";
        KnownDocument::Lines p{"# Northfield IT Services",           "Managed IT support for small offices",
                               "9 Mercer Court, Nottingham NG1 5FF", "Invoice NIT-4410",
                               "Invoice date: 30/09/2025",           "Terms: 30 days, due 30/10/2025",
                               "Client: Harrowgate Dental Practice"};
        // The laptop line is the price for all three machines. 48000 + 22500 + 3600 = 74100.
        const std::int64_t sum = itemLines(p,
                                           {{"Monthly support plan, September", 48000},
                                            {"New laptop set-up x3", 22500},
                                            {"Backup storage 2 TB", 3600}},
                                           "en");
        p.push_back("Subtotal\t" + money(sum));
        // The discount comes off before VAT: 5% of 741.00 is 37.05, which leaves 703.95, and 20%
        // of that is 140.79. Both results are texts here and appear again as 3705 and 14079 in the
        // sums.
        p.push_back("Loyalty discount 5%\t-37.05");
        p.push_back("Net\t" + money(sum - 3705));
        p.push_back("VAT 20%\t140.79");
        p.push_back("Total\t" + money(sum - 3705 + 14079));
        // 74100 - 3705 + 14079 = 84474, the 844.74 in answers.
        d.totalCents = sum - 3705 + 14079;
        d.pages = {p};
        d.query = "computer help for a dentist's surgery";
        d.question = "What is the total of the Northfield IT Services invoice after the discount?";
        d.answers = {"844.74"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("invoice", "Greenway Garden Services", "2025-07-22", "USD", Source::photo, Layout::table);
        d.dueDate = "2025-08-05";
        KnownDocument::Lines p{"# Greenway Garden Services",
                               "Lawn care - hedges - clean-ups",
                               "PO Box 1182, Asheville NC 28802",
                               "INVOICE 2025-0457",
                               "Date 07/22/2025",
                               "Due 08/05/2025",
                               "Bill to: R. Okafor, 9 Ridge View Dr"};
        // With no tax or discount on this paper, the item sum is also the total: 18000 + 14500 +
        // 6000 + 9600 = 48100.
        const std::int64_t sum = itemLines(p,
                                           {{"Lawn mowing, 4 visits", 18000},
                                            {"Hedge trimming", 14500},
                                            {"Green waste removal", 6000},
                                            {"Mulch, 2 cubic yards", 9600}},
                                           "en");
        p.push_back("TOTAL DUE\t" + money(sum));
        p.push_back("Thank you! Checks payable to Greenway Garden Services.");
        d.totalCents = sum;
        d.pages = {p};
        d.query = "outdoor upkeep like cutting the grass and shrubs";
        d.question = "How much do I owe Greenway Garden Services?";
        d.answers = {"481.00"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("utility_bill", "Brightwater Energy", "2025-02-10", "GBP", Source::text, Layout::letterhead);
        d.dueDate = "2025-02-28";
        // Written out in full, so the arithmetic has to be kept by hand: 386 x 24.50p = 94.57, 31
        // x 53.35p = 16.54, and 5% of their sum 111.11 is 5.56, together 116.67. The previous
        // balance and its payment cancel each other.
        d.pages = {{"# Brightwater Energy", "Your electricity bill", "Account number 8830 2217 54",
                    "Bill date: 10 February 2025", "Billing period: 6 January - 5 February 2025",
                    "Supply address: 12 Willow Row, Norwich NR2 4PL", "Previous balance\t64.20",
                    "Payment received, thank you\t-64.20", "Electricity used, 386 kWh at 24.50p\t94.57",
                    "Standing charge, 31 days at 53.35p\t16.54", "VAT 5%\t5.56", "Amount due\t116.67",
                    "Please pay by 28 February 2025. Direct Debit customers need do nothing."}};
        // Has to match the printed "Amount due" and the answer; no computed sum ties the three
        // together here.
        d.totalCents = 11667;
        d.query = "what powering my home cost this winter";
        d.wordQuery = "Brightwater electricity bill";
        d.question = "How much is the Brightwater Energy bill?";
        d.answers = {"116.67"};
        d.dayQuestions.push_back(
            {"When is the Brightwater Energy bill due?", {"28 February 2025", "February 28, 2025", "2025-02-28"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("utility_bill", "Riverside Water Authority", "2025-04-03", "USD", Source::scan, Layout::table);
        d.dueDate = "2025-04-24";
        // 41.35 + 38.10 + 6.50 = 85.95, which stands there twice because the previous balance is
        // zero. The bill date 04/03/2025 is 3 April, month first.
        d.pages = {{"# Riverside Water Authority", "Account 55-1028-3", "Service address: 308 Elm St, Dayton OH 45402",
                    "Bill date 04/03/2025", "Meter read 03/28/2025: 14,820 gallons used", "Water usage\t41.35",
                    "Sewer service\t38.10", "Stormwater fee\t6.50", "Current charges\t85.95", "Previous balance\t0.00",
                    "Total amount due\t85.95", "Due date 04/24/2025"}};
        d.totalCents = 8595;
        d.query = "tap and drainage costs for the quarter";
        d.question = "What is the total amount due on the Riverside Water bill?";
        d.answers = {"85.95"};
        all.push_back(d);
    }
    {
        KnownDocument d = document("utility_bill", "Skyline Fibre", "2025-08-01", "GBP", Source::photo, Layout::lines);
        // The day the money is collected by Direct Debit serves as the due date.
        d.dueDate = "2025-08-15";
        // The discount is a negative line: 45.00 + 12.00 - 8.00 + 3.50 = 52.50. In 01/08/2025 the
        // day comes first, as the period line beginning 1 Aug confirms.
        d.pages = {{"# Skyline Fibre", "Broadband and landline", "Account SF-0098123", "Bill date 01/08/2025",
                    "Period 1 Aug - 31 Aug 2025", "Full Fibre 900\t45.00", "Landline with evening calls\t12.00",
                    "Bundle discount\t-8.00", "Router rental\t3.50", "Total to pay\t52.50",
                    "Collected by Direct Debit on 15/08/2025"}};
        d.totalCents = 5250;
        d.query = "monthly home internet subscription";
        d.question = "How much is the Skyline Fibre bill this month?";
        d.answers = {"52.50"};
        all.push_back(d);
    }
    {
        KnownDocument d = document("utility_bill", "Evergreen Gas", "2025-11-12", "GBP", Source::text, Layout::table);
        d.dueDate = "2025-12-03";
        // The unpaid last bill is part of what is due: 58.40 + 12.00 + 75.13 + 9.81 + 4.25 =
        // 159.59. VAT is 5% of the gas and the standing charge, 84.94, and leaves out the late fee
        // and the old balance.
        d.pages = {{"# Evergreen Gas", "Gas bill", "Customer number EG-3301876", "Bill date: 12 November 2025",
                    "Period: 10 October - 9 November 2025", "Your account", "Balance from your last bill\t58.40",
                    "Payments since then\t0.00", "Late payment fee\t12.00",
                    "This period's gas, 1,204 kWh at 6.24p\t75.13", "Standing charge, 31 days at 31.65p\t9.81",
                    "VAT 5%\t4.25", "Total now due\t159.59",
                    "Please pay by 3 December 2025 to avoid further charges."}};
        // The whole debt, not the 89.19 that this period's gas, standing charge and VAT come to.
        d.totalCents = 15959;
        d.query = "heating fuel invoice with arrears carried over";
        d.wordQuery = "Evergreen Gas late payment fee";
        d.question = "How much must I pay Evergreen Gas by 3 December?";
        d.answers = {"159.59"};
        d.dayQuestions.push_back(
            {"When do I have to pay the Evergreen Gas bill?", {"3 December 2025", "December 3, 2025", "2025-12-03"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("bank_statement", "Kingsbridge Bank", "2025-05-31", "GBP", Source::text, Layout::table);
        // Money out carries a minus sign. The movements run across both pages: 2,145.60 grows to
        // 3,652.58 by the end of the first and ends at 3,211.57 on the second. A changed movement
        // has to be carried through to the closing balance and the answer.
        d.pages = {{"# Kingsbridge Bank", "Current Account statement", "Account holder: Priya Desai",
                    "Sort code 30-94-17  Account 40218833", "Statement period: 1 May - 31 May 2025",
                    "Statement date: 31 May 2025", "Balance brought forward\t2,145.60",
                    "01 May  Salary, Tern Logistics\t2,980.00", "02 May  Rent, Harcourt Lettings\t-1,150.00",
                    "06 May  Fernside Grocers\t-64.35", "11 May  Council tax\t-142.00",
                    "15 May  Brightwater Energy\t-116.67", "Continued overleaf"},
                   {"Kingsbridge Bank - page 2", "19 May  Transfer to savings\t-400.00",
                    "24 May  Cash machine, Leeds\t-60.00", "28 May  Refund, Hollis online\t18.99",
                    "Balance carried forward\t3,211.57", "Total paid in\t2,998.99", "Total paid out\t1,932.02"}};
        // A bank statement asks for no payment, so totalCents and dueDate are left unset.
        d.query = "my everyday money received and spent across four weeks";
        d.wordQuery = "Kingsbridge Bank current account statement";
        d.question = "What was the closing balance on my Kingsbridge Bank statement for May?";
        d.answers = {"3,211.57", "3211.57"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("bank_statement", "Lakeshore Credit Union", "2025-06-30", "USD", Source::scan, Layout::lines);
        // 12,480.22 + 3 x 500.00 + 71.34 = 14,051.56. The document's date is the last day of the
        // period.
        d.pages = {{"# Lakeshore Credit Union", "Savings account statement", "Member: Marcus Bell",
                    "Account ending 7730", "Period 04/01/2025 - 06/30/2025", "Opening balance\t12,480.22",
                    "04/15 Deposit\t500.00", "05/15 Deposit\t500.00", "06/15 Deposit\t500.00", "06/30 Dividend\t71.34",
                    "Closing balance\t14,051.56", "Annual percentage yield earned 2.15%"}};
        d.query = "how my rainy day fund grew this quarter";
        // Asks for one movement in the list, so neither of the two balances is a right answer.
        d.question = "How much dividend did Lakeshore Credit Union pay in June?";
        d.answers = {"71.34"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("card_statement", "Crestline Card Services", "2025-10-18", "USD", Source::photo, Layout::table);
        d.dueDate = "2025-11-12";
        // The previous balance is paid in full and no interest or fees are added, so the new
        // balance equals the purchases, 642.18.
        d.pages = {{"# Crestline Card Services", "Crestline Rewards Card", "Cardholder: Elena Ruiz",
                    "Account ending 5521", "Statement closing date 10/18/2025", "Previous balance\t1,284.50",
                    "Payments\t-1,284.50", "Purchases\t642.18", "Interest charged\t0.00", "Fees\t0.00",
                    "New balance\t642.18", "Minimum payment due\t25.00", "Payment due date 11/12/2025",
                    "Credit limit 6,000.00"}};
        // The new balance counts as the total, although the smaller minimum payment of 25.00 is
        // printed right beside the due date.
        d.totalCents = 64218;
        d.query = "what I owe on my plastic after last month's shopping";
        d.wordQuery = "Crestline Rewards Card statement";
        d.question = "What is the new balance on the Crestline statement?";
        d.answers = {"642.18"};
        // The printed form 11/12/2025 is month first, so the spelled-out answers say 12 November
        // and not 11 December.
        d.dayQuestions.push_back({"When is the Crestline payment due?",
                                  {"11/12/2025", "November 12, 2025", "12 November 2025", "2025-11-12"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("letter", "Hartwell Property Management", "2025-04-02", "", Source::text, Layout::letterhead);
        // Old and new rent share one sentence, and just the new one, 1,185.00, is accepted.
        // Neither is put in totalCents, as this letter states a change and bills nothing.
        d.pages = {{"# Hartwell Property Management", "3 Regent Place, Cheltenham GL50 1HB", "2 April 2025",
                    "Ms Joanna Clarke", "Flat 4, 27 Lansdown Crescent, Cheltenham GL50 2JY", "Dear Ms Clarke,",
                    "Re: Your tenancy at Flat 4, 27 Lansdown Crescent",
                    "Under clause 6 of your agreement we are giving notice of a change to your rent.",
                    "From 1 June 2025 the monthly rent will be £1,185.00 instead of £1,120.00.",
                    "Your standing order should be updated before that date.",
                    "Please contact us if you have any questions.", "Yours sincerely,", "Tom Hartwell"}};
        d.query = "landlord raising the cost of my home";
        d.question = "What will my new monthly rent be from June?";
        d.answers = {"1,185.00", "1185.00", "1,185"};
        // The page also names 1 June, the day the new rent starts, which would be a wrong answer
        // here.
        d.dayQuestions.push_back({"What date is the letter from Hartwell Property Management?",
                                  {"2 April 2025", "April 2, 2025", "2025-04-02"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("letter", "St Aldric's Hospital", "2025-08-11", "", Source::scan, Layout::letterhead);
        // Two dates are printed: the letter's own, 11 August, which is the document's date, and
        // the appointment on 3 September, which is what the question asks for.
        d.pages = {{"# St Aldric's Hospital", "Outpatients Department, Hillcrest Road, Reading RG1 5AN",
                    "11 August 2025", "Mr David Osei", "22 Beech Grove, Reading RG4 7XB", "Dear Mr Osei,",
                    "Your appointment with the cardiology clinic has been booked:",
                    "Wednesday 3 September 2025 at 10:40, Clinic C, first floor.",
                    "Please bring a list of your current medication and arrive 15 minutes early.",
                    "If you cannot attend, call 0118 496 0777 so we can offer the slot to someone else.",
                    "Yours sincerely,", "Appointments Team"}};
        // "Heart" is not on the page; the link to "cardiology" has to come from meaning. The
        // wordQuery below covers the printed words.
        d.query = "heart specialist visit";
        d.wordQuery = "St Aldric's cardiology clinic appointment";
        d.question = "When is my cardiology appointment at St Aldric's Hospital?";
        // The year is left out of the worded forms, so a reply that gives just day and month still
        // fits. The numeric form is day first.
        d.answers = {"3 September", "September 3", "03/09/2025", "2025-09-03", "3rd September"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("letter", "Oakridge Primary School", "2025-09-22", "", Source::photo, Layout::letterhead);
        // 17 October is the trip and 10 October the last day to pay; dueDate stays unset even so.
        // The price per pupil is likewise not entered as a total.
        d.pages = {{"# Oakridge Primary School", "Mill Lane, Ashford TN24 8QP", "22 September 2025",
                    "Dear Parents and Carers,", "Year 4 will visit the Science Museum in London on Friday 17 October.",
                    "The coach leaves school at 8:15 and returns by 16:30.",
                    "The cost is £14.50 per pupil, payable on the school app by 10 October.",
                    "Please sign and return the consent form below.", "Yours faithfully,",
                    "Mrs A. Patel, Headteacher"}};
        d.query = "permission for my kid's class outing";
        d.question = "How much does the Oakridge school trip cost per pupil?";
        d.answers = {"14.50"};
        all.push_back(d);
    }
    return all;
}

} // namespace qor::bench
