// The six samples: one household's bills, receipt, card statement, renewal and invoice of
// August to October 2026.

#include "pipeline/SampleDocuments.h"

#include "base/DocumentKind.h"

namespace qor::SampleDocuments {

namespace {

using Kind = CardTransaction::Kind;
using BankType = CardTransaction::BankType;

// Makes one transaction from a day written as year-month-day and an amount in whole cents, so 675
// is $6.75. The amount is given without a sign and `kind` tells its direction: the statement
// prints its payment as -$812.30, and the line holds 81230 with the kind payment. `type` stays
// empty for bills and for the receipt's purchase.
CardTransaction line(const std::string& date, const std::string& merchant, Cents cents, Kind kind,
                     std::optional<BankType> type = std::nullopt) {
    CardTransaction t;
    t.date = CardDay::fromText(date);
    t.merchant = merchant;
    t.cents = cents;
    t.kind = kind;
    t.type = type;
    return t;
}

// Fills the fields the samples share. Nothing here is read out of the prose: the total, the key
// numbers and the summary are given separately, so a figure changed in one must be changed by hand
// in the others and in the prose.
DocumentCard card(const std::string& type, const std::string& date, Cents total, const std::string& issuer,
                  const std::string& title, std::optional<std::string> due, std::vector<std::string> keyNumbers,
                  const std::string& summary) {
    DocumentCard c;
    c.type = DocumentKind::namedOrOther(type);
    c.date = CardDay::fromText(date);
    c.totalCents = total;
    c.issuer = issuer;
    c.title = title;
    // The phone bill and the receipt give no due date, so the empty optional is handed on as it
    // is.
    c.dueDate = CardDay::fromText(due);
    c.keyNumbers = std::move(keyNumbers);
    c.summary = summary;
    // A bill, renewal or invoice gets a single line for its whole total, on its own day and
    // payable to its issuer: the electric bill becomes 8412 cents to Larkspur Electric Cooperative
    // on 2026-09-14. A receipt or card statement leaves here with no transactions, and `build`
    // must set them afterwards.
    if (type != DocumentKind::receipt && type != DocumentKind::cardStatement)
        c.transactions = {line(date, issuer, total, Kind::bill)};
    return c;
}

// The text is printed as the sample's pages and also saved as its prose, so its figures have to
// agree. The charges 14.00 + 61.18 + 3.30 + 4.71 + 0.93 make 84.12, and the meter readings 18,616
// - 18,204 make the 412 kWh billed. In these raw strings a closing parenthesis followed directly
// by a double quote ends the text, so no line may contain that pair.
const char* const electricProse = R"(# Larkspur Electric Cooperative
Electric service bill
Statement date: September 14, 2026
Account holder: Dana Whitlow
Service address: 42 Maple Lane, Springfield
Account number: 5521-0098-17

## Account summary

| Item | Amount |
|---|---:|
| Previous balance | $79.55 |
| Payment received August 30 | -$79.55 |
| New charges | $84.12 |
| **Amount due by October 5, 2026** | **$84.12** |

## Usage

Billing period: August 12 to September 11, 2026 (31 days)
Meter readings: 18,204 to 18,616 kWh
Used: 412 kWh (455 kWh a year earlier)

## New charges

| Charge | Amount |
|---|---:|
| Basic service | $14.00 |
| Energy, 412 kWh at $0.1485 | $61.18 |
| Fuel cost adjustment | $3.30 |
| State utility tax 6% | $4.71 |
| Local franchise fee | $0.93 |
| **Total** | **$84.12** |)";

// The charges 55.00 + 5.00 + 5.40 make 65.40. The empty cells before the total only fill the
// table's columns, and `printableLines` drops them when it lays the row out.
const char* const phoneProse = R"(# Pinecrest Wireless
Monthly statement, September 20, 2026
Account: 300-881-2647, Dana Whitlow
Billing period: September 18 to October 17, 2026

## Summary

| Item | Amount |
|---|---:|
| Previous balance | $65.40 |
| Autopay received September 12 | -$65.40 |
| This month's charges | $65.40 |
| Autopay on October 12, 2026 | $65.40 |

## This month's charges

| Line | Charge | Amount |
|---|---|---:|
| (217) 555-0142 | Unlimited Plus plan | $55.00 |
| (217) 555-0142 | Device protection | $5.00 |
| All lines | Taxes, surcharges and fees | $5.40 |
| | **Total** | **$65.40** |

Data used this period: 18.6 GB)";

// The nine items add up to the subtotal of 49.66, and 49.66 - 4.25 + 2.48 gives the 47.89 paid.
// The sale is dated two days after the card statement closes, which is why the statement does not
// list it although the same card paid.
const char* const receiptProse = R"(# Greenleaf Market
118 Orchard Road, Springfield, (217) 555-0190
September 27, 2026, 5:42 PM, register 3, receipt 0047-2219

| Item | Amount |
|---|---:|
| Bananas | $1.45 |
| Oat milk | $4.29 |
| Coffee beans | $11.99 |
| Sourdough loaf | $5.49 |
| Eggs, dozen | $3.89 |
| Baby spinach | $4.99 |
| Cheddar cheese | $4.79 |
| Penne pasta 2 @ $1.89 | $3.78 |
| Olive oil | $8.99 |
| Subtotal | $49.66 |
| Member savings | -$4.25 |
| Sales tax | $2.48 |
| **Total** | **$47.89** |

Paid with Visa ending 4417)";

// The eight purchases add up to 331.51, and 812.30 - 812.30 + 331.51 gives the new balance. The
// rows print month and day alone, so the year in the card's transactions comes from the billing
// period.
const char* const statementProse = R"(# Harborlight Bank
Visa statement, closing date September 25, 2026
Dana Whitlow, card ending 4417
Billing period: August 26 to September 25, 2026

## Summary

| Item | Amount |
|---|---:|
| Previous balance | $812.30 |
| Payments | -$812.30 |
| Purchases | $331.51 |
| Fees and interest | $0.00 |
| **New balance** | **$331.51** |
| Minimum payment due October 20, 2026 | $25.00 |

## Transactions

| Date | Description | Amount |
|---|---|---:|
| 08/28 | Blue Door Coffee | $6.75 |
| 08/30 | Cedar Hardware | $38.19 |
| 09/02 | Payment, thank you | -$812.30 |
| 09/05 | Fernwood Fuel | $52.40 |
| 09/08 | Streamwave subscription | $15.99 |
| 09/12 | Greenleaf Market | $112.63 |
| 09/15 | Lantern Books | $24.50 |
| 09/18 | Fernwood Fuel | $49.85 |
| 09/23 | Corner Pizza Co. | $31.20 |

Credit limit: $8,000.00
Available credit: $7,668.49)";

// The old premium is printed beside the new one in a single cell. The card's total is the new one,
// $612.00, while $588.00 appears only among its key numbers and in its summary.
const char* const insuranceProse = R"(# Meridian Auto Insurance
Renewal notice, September 10, 2026
Dana Whitlow, 42 Maple Lane, Springfield
Policy MA-4471902 renews for six months.

| Detail | Value |
|---|---|
| Policy term | October 15, 2026 to April 15, 2027 |
| Vehicle | 2019 hatchback, VIN ending 4821 |
| Liability limits | $100,000 / $300,000 |
| Collision deductible | $500 |
| Comprehensive deductible | $250 |
| Six-month premium | $612.00 (was $588.00) |
| **Payment due by October 15, 2026** | **$612.00** |

Pay at https://pay.example.com/meridian or call (800) 555-0117.)";

// Labor of 180.00 and parts of 119.00 + 28.00 + 13.00 = 160.00 make the 340.00 due. Thirty days
// from August 18 is September 17, the due date the card holds.
const char* const plumbingProse = R"(# Oakline Plumbing
Invoice 2026-0318, August 18, 2026
Billed to: Dana Whitlow, 42 Maple Lane, Springfield
Work: replaced the kitchen faucet and shut-off valves

| Item | Quantity | Amount |
|---|---|---:|
| Labor, licensed plumber | 2 hours | $180.00 |
| Kitchen faucet, single handle | 1 | $119.00 |
| Quarter-turn shut-off valves | 2 | $28.00 |
| Braided supply lines | 2 | $13.00 |
| | **Total due** | **$340.00** |

Payment due: September 17, 2026 (30 days)
Pay by check to Oakline Plumbing or online at https://invoices.example.org/oakline.)";

// Pairs the prose texts with cards written by hand. Key numbers are spelled as the prose prints
// them, with currency signs, commas and units, while the card's own amounts are in cents: "$84.12"
// stands beside 8412.
std::vector<SampleDocument> build() {
    DocumentCard electric =
        card("utility_bill", "2026-09-14", 8412, "Larkspur Electric Cooperative", "Electric bill, September 2026",
             "2026-10-05", {"$84.12", "October 5, 2026", "412 kWh", "5521-0098-17", "$79.55", "$61.18"},
             "Larkspur Electric Cooperative's bill for Dana Whitlow at 42 Maple Lane for August 12 "
             "to September 11, 2026. The home used 412 kWh, down from 455 kWh a year earlier. New "
             "charges of $84.12 are due by October 5, 2026; the previous $79.55 was paid on August "
             "30.");
    // The bill is paid automatically, so October 12 is kept as a key number and in the summary,
    // and the due date stays empty.
    DocumentCard phone = card(
        "utility_bill", "2026-09-20", 6540, "Pinecrest Wireless", "Phone bill, September 2026", std::nullopt,
        {"$65.40", "October 12, 2026", "300-881-2647", "(217) 555-0142", "$55.00", "18.6 GB"},
        "Pinecrest Wireless's statement for Dana Whitlow's line (217) 555-0142, for September 18 to October 17, 2026. "
        "Charges are $65.40: the $55.00 Unlimited Plus plan, $5.00 device protection and $5.40 in taxes and fees. "
        "Autopay pays it on October 12, 2026.");
    DocumentCard receipt =
        card("receipt", "2026-09-27", 4789, "Greenleaf Market", "Greenleaf Market groceries", std::nullopt,
             {"$47.89", "$49.66", "-$4.25", "$2.48", "0047-2219", "4417"},
             "A Greenleaf Market grocery receipt from September 27, 2026: nine items including coffee beans, olive "
             "oil and sourdough. The $49.66 subtotal less $4.25 member savings plus $2.48 tax came to $47.89, paid "
             "with the Visa ending 4417.");
    // `card` gives a receipt no transactions, so its one purchase is set here, for the full 4789
    // cents and on the day of the sale. It carries no bank type, unlike the statement's lines.
    receipt.transactions = {line("2026-09-27", "Greenleaf Market", 4789, Kind::purchase)};
    // The total is the new balance of $331.51, not the minimum payment. The due date is the day
    // the $25.00 minimum falls due.
    DocumentCard statement = card(
        "card_statement", "2026-09-25", 33151, "Harborlight Bank", "Visa statement, September 2026", "2026-10-20",
        {"$331.51", "$812.30", "$25.00", "October 20, 2026", "4417", "$7,668.49"},
        "Harborlight Bank's Visa statement for Dana Whitlow's card ending 4417, for August 26 to September 25, 2026. "
        "The $812.30 balance was paid in full and $331.51 of new purchases makes the new balance; at least $25.00 is "
        "due by October 20, 2026.");
    statement.recipient = "Dana Whitlow";
    statement.tags = {"visa", "credit card", "harborlight"};
    // Keeps the kind and the bank type the same on the statement's eight purchases; the payment is
    // the one line that needs others.
    const auto purchase = [](const std::string& date, const std::string& merchant, Cents cents) {
        return line(date, merchant, cents, Kind::purchase, BankType::purchase);
    };
    // The lines follow the printed table in order. Two merchants differ from its wording:
    // "Payment, thank you" is entered under the bank's name, and "Streamwave subscription" as
    // Streamwave alone.
    statement.transactions = {purchase("2026-08-28", "Blue Door Coffee", 675),
                              purchase("2026-08-30", "Cedar Hardware", 3819),
                              line("2026-09-02", "Harborlight Bank", 81230, Kind::payment, BankType::payment),
                              purchase("2026-09-05", "Fernwood Fuel", 5240),
                              purchase("2026-09-08", "Streamwave", 1599),
                              purchase("2026-09-12", "Greenleaf Market", 11263),
                              purchase("2026-09-15", "Lantern Books", 2450),
                              purchase("2026-09-18", "Fernwood Fuel", 4985),
                              purchase("2026-09-23", "Corner Pizza Co.", 3120)};
    // The statement's own figures, in cents, must fit the transactions above: opening 81230, less
    // the payment of 81230, plus withdrawals of 33151 and no fees, gives closing 33151.
    CardStatement block;
    block.accountNumber = "4417";
    block.accountHolder = "Dana Whitlow";
    block.institution = "Harborlight Bank";
    block.accountType = "credit card";
    block.periodStart = CardDay::fromText("2026-08-26");
    block.periodEnd = CardDay::fromText("2026-09-25");
    block.openingCents = 81230;
    block.closingCents = 33151;
    block.withdrawalsCents = 33151;
    block.feesCents = 0;
    block.minimumPaymentCents = 2500;
    block.creditLimitCents = 800000;
    // The credit limit less the closing balance: 800000 - 33151 = 766849.
    block.availableCreditCents = 766849;
    statement.statement = block;
    DocumentCard insurance = card(
        "insurance", "2026-09-10", 61200, "Meridian Auto Insurance", "Auto insurance renewal, October 2026",
        "2026-10-15", {"$612.00", "$588.00", "October 15, 2026", "MA-4471902", "$500", "$250"},
        "Meridian Auto Insurance's renewal notice for Dana Whitlow's policy MA-4471902 on a 2019 hatchback, for "
        "October 15, 2026 to April 15, 2027. The six-month premium rises from $588.00 to $612.00, due by October 15, "
        "2026.");
    DocumentCard plumbing =
        card("invoice", "2026-08-18", 34000, "Oakline Plumbing", "Plumbing invoice 2026-0318", "2026-09-17",
             {"$340.00", "2026-0318", "$180.00", "$119.00", "September 17, 2026"},
             "Oakline Plumbing's invoice 2026-0318 to Dana Whitlow for replacing the kitchen faucet and shut-off "
             "valves on August 18, 2026: $180.00 of labor and $160.00 of parts, $340.00 in all, due by September 17, "
             "2026.");
    // `SampleLibrary::add` uses these names both as file names and to tell which samples a library
    // already holds. A renamed sample no longer matches its earlier row, and a name must be valid
    // as a single file name.
    return {
        {"Sample – Larkspur Electric bill, September 2026.pdf", electricProse, electric},
        {"Sample – Pinecrest Wireless bill, September 2026.pdf", phoneProse, phone},
        {"Sample – Greenleaf Market receipt.pdf", receiptProse, receipt},
        {"Sample – Harborlight Visa statement, September 2026.pdf", statementProse, statement},
        {"Sample – Meridian auto insurance renewal.pdf", insuranceProse, insurance},
        {"Sample – Oakline Plumbing invoice.pdf", plumbingProse, plumbing},
    };
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep
// pointers to its entries, as `SampleLibrary::add` does.
const std::vector<SampleDocument>& documents() {
    static const std::vector<SampleDocument> samples = build();
    return samples;
}

} // namespace qor::SampleDocuments
