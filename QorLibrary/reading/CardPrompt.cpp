/*
 * Builds what the model is asked: the instructions, the JSON schema its reply has to fit, and the
 * request that carries both. The schema starts as template text with marks in braces, which are
 * replaced by lists of names and by smaller schemas; the document's type and kind then close the
 * parts that cannot apply. documentRequest joins the fixed prompt, the document's text and the
 * schema from schema(), while moreSchema covers just the three line lists. The prompt describes by
 * hand the fields the templates declare, so a field added, renamed or removed has to change in
 * both. Lists and schema texts that do not depend on the document are built on first use and
 * shared by reference.
 */
#include "reading/CardPrompt.h"

#include "base/ModelText.h"
#include "reading/PageTranscript.h"
#include "database/Schema.h"

#include <nlohmann/json.hpp>

#include <set>

namespace qor::CardPrompt {

namespace {

// Each property is also listed as required, and one that may be unprinted allows null. The model
// therefore has to write the key and say null, not leave it out. The name is the one field that
// cannot be null, so a position without a name does not fit.
const char* const holdingsTemplate =
    R"~({"type":"array","items":{"type":"object","properties":{)~"
    "\n"
    R"~(  "symbol":{"type":["string","null"]},"cusip":{"type":["string","null"]},"name":{"type":"string"},)~"
    "\n"
    R"~(  "security_type":{"type":["string","null"]},"shares":{"type":["number","null"]},)~"
    "\n"
    R"~(  "price":{"type":["number","null"]},"value":{"type":["number","null"]},"cost_basis":{"type":["number","null"]},)~"
    "\n"
    R"~(  "gain":{"type":["number","null"]},"gain_pct":{"type":["number","null"]}},)~"
    "\n"
    R"~(  "required":["symbol","cusip","name","security_type","shares","price","value",)~"
    "\n"
    R"~(    "cost_basis","gain","gain_pct"]}})~";

// The type is free text here, with no enum, though the prompt lists the words to use. Code that
// reads an activity line must therefore cope with a word outside that list.
const char* const activityTemplate =
    R"~({"type":"array","items":{"type":"object","properties":{)~"
    "\n"
    R"~(  "date":{"type":["string","null"]},"settle_date":{"type":["string","null"]},"type":{"type":"string"},)~"
    "\n"
    R"~(  "description":{"type":"string"},"symbol":{"type":["string","null"]},)~"
    "\n"
    R"~(  "shares":{"type":["number","null"]},"price":{"type":["number","null"]},"amount":{"type":["number","null"]}},)~"
    "\n"
    R"~(  "required":["date","settle_date","type","description","symbol","shares","price",)~"
    "\n"
    R"~(    "amount"]}})~";

// The two marks stand inside square brackets, so they take bare quoted names with commas between
// them. The bank type is an anyOf because it is either one of the listed names or null; merchant,
// amount and kind have no null to fall back on.
const char* const transactionsTemplate =
    R"~({"type":"array","items":{"type":"object","properties":{)~"
    "\n"
    R"~(  "date":{"type":["string","null"]},"merchant":{"type":"string"},)~"
    "\n"
    R"~(  "amount":{"type":"number"},"kind":{"type":"string","enum":[{KINDS}]},)~"
    "\n"
    R"~(  "post_date":{"type":["string","null"]},"reference":{"type":["string","null"]},)~"
    "\n"
    R"~(  "type":{"anyOf":[{"type":"string","enum":[{TYPES}]},{"type":"null"}]},)~"
    "\n"
    R"~(  "balance":{"type":["number","null"]}},)~"
    "\n"
    R"~(  "required":["date","merchant","amount","kind","post_date","reference","type",)~"
    "\n"
    R"~(    "balance"]}})~";

// Either an object with all twenty fields, each of them nullable, or null for a document without
// an account. The object has to stay the first branch of the anyOf, since schemaForKind reaches
// its fields through index 0.
const char* const statementText =
    R"~({"anyOf":[{"type":"object","properties":{"account_number":{"type":["string","null"]},"account_holder":{"type":["string","null"]},"institution":{"type":["string","null"]},"account_type":{"type":["string","null"]},"period_start":{"type":["string","null"]},"period_end":{"type":["string","null"]},"opening_balance":{"type":["number","null"]},"closing_balance":{"type":["number","null"]},"deposits":{"type":["number","null"]},"withdrawals":{"type":["number","null"]},"fees":{"type":["number","null"]},"interest":{"type":["number","null"]},"minimum_payment":{"type":["number","null"]},"credit_limit":{"type":["number","null"]},"available_credit":{"type":["number","null"]},"purchase_apr":{"type":["number","null"]},"cash_apr":{"type":["number","null"]},"rewards_earned":{"type":["string","null"]},"rewards_redeemed":{"type":["string","null"]},"rewards_balance":{"type":["string","null"]}},)~"
    "\n"
    R"~(  "required":["account_number","account_holder","institution","account_type","period_start","period_end","opening_balance","closing_balance","deposits","withdrawals","fees","interest","minimum_payment","credit_limit","available_credit","purchase_apr","cash_apr","rewards_earned","rewards_redeemed","rewards_balance"]},{"type":"null"}]})~";

// Uses the same three marks as the card template, so withLines can fill either one. The lists have
// the same keys in both.
const char* const moreTemplate = R"~({"type":"object","properties":{)~"
                                 "\n"
                                 R"~(  "holdings":{HOLDINGS},)~"
                                 "\n"
                                 R"~(  "activity":{ACTIVITY},)~"
                                 "\n"
                                 R"~(  "transactions":{TRANSACTIONS}},)~"
                                 "\n"
                                 R"~( "required":["holdings","activity","transactions"]})~";

// Allows nothing but []. Putting this in place of a list's schema, and not removing the list,
// keeps its key valid under "required", so the reply has the same shape for each document. The
// string item type has no effect, as there can be no item. schemaForKind parses this text, so it
// must stay valid JSON by itself.
const char* const emptyListSchema = R"~({"type":"array","items":{"type":"string"},"maxItems":0})~";

// Each mark appears once, because a replacement changes only the first match. Most name lists sit
// in brackets written here, but {ITEM_CATEGORIES} has none and takes a whole JSON array. Its
// opening brace also keeps it from matching {CATEGORIES}. An item's amount cannot be null, which
// fits the prompt's rule that a line whose price can't be read is left out. The limits of 8 tags
// and 12 key numbers are repeated in the prompt.
const char* const cardTemplate =
    R"~({"type":"object","properties":{)~"
    "\n"
    R"~(  "document_type":{"type":"string","enum":[{DOCUMENT_TYPES}]},)~"
    "\n"
    R"~(  "date":{"type":["string","null"]},"due_date":{"type":["string","null"]},"expires_at":{"type":["string","null"]},)~"
    "\n"
    R"~(  "expires_kind":{"anyOf":[{"type":"string","enum":[{EXPIRY_KINDS}]},)~"
    "\n"
    R"~(    {"type":"null"}]},)~"
    "\n"
    R"~(  "starts_at":{"type":["string","null"]},)~"
    "\n"
    R"~(  "total_amount":{"type":["number","null"]},"subtotal":{"type":["number","null"]},)~"
    "\n"
    R"~(  "tax":{"type":["number","null"]},"tip":{"type":["number","null"]},"currency":{"type":["string","null"]},)~"
    "\n"
    R"~(  "issuer":{"type":"string"},"author":{"type":["string","null"]},"recipient":{"type":["string","null"]},)~"
    "\n"
    R"~(  "title":{"type":"string"},"reference":{"type":["string","null"]},"time":{"type":["string","null"]},)~"
    "\n"
    R"~(  "location":{"type":["string","null"]},)~"
    "\n"
    R"~(  "category":{"anyOf":[{"type":"string","enum":[{CATEGORIES}]},{"type":"null"}]},)~"
    "\n"
    R"~(  "tags":{"type":"array","items":{"type":"string"},"maxItems":8},)~"
    "\n"
    R"~(  "key_numbers":{"type":"array","items":{"type":"string"},"maxItems":12},)~"
    "\n"
    R"~(  "summary":{"type":"string"},)~"
    "\n"
    R"~(  "statement":{STATEMENT},)~"
    "\n"
    R"~(  "items":{"type":"array","items":{"type":"object","properties":{)~"
    "\n"
    R"~(    "description":{"type":"string"},"department":{"type":["string","null"]},)~"
    "\n"
    R"~(    "code":{"type":["string","null"]},"quantity":{"type":["number","null"]},)~"
    "\n"
    R"~(    "unit_price":{"type":["number","null"]},"regular_price":{"type":["number","null"]},)~"
    "\n"
    R"~(    "savings":{"type":"array","items":{"type":"number"}},"amount":{"type":"number"},)~"
    "\n"
    R"~(    "tax_code":{"type":["string","null"]},)~"
    "\n"
    R"~(    "category":{"type":"string","enum":{ITEM_CATEGORIES}}},)~"
    "\n"
    R"~(    "required":["description","department","code","quantity","unit_price",)~"
    "\n"
    R"~(      "regular_price","savings","amount","tax_code","category"]}},)~"
    "\n"
    R"~(  "payments":{"type":"array","items":{"type":"object","properties":{)~"
    "\n"
    R"~(    "method":{"type":"string"},"card_last_four":{"type":["string","null"]},)~"
    "\n"
    R"~(    "amount":{"type":"number"},"date":{"type":["string","null"]}},)~"
    "\n"
    R"~(    "required":["method","card_last_four","amount","date"]}},)~"
    "\n"
    R"~(  "holdings":{HOLDINGS},)~"
    "\n"
    R"~(  "activity":{ACTIVITY},)~"
    "\n"
    R"~(  "transactions":{TRANSACTIONS}},)~"
    "\n"
    R"~( "required":["document_type","date","due_date","expires_at","expires_kind","starts_at",)~"
    "\n"
    R"~(   "total_amount","subtotal","tax","tip","currency","issuer","author","recipient",)~"
    "\n"
    R"~(   "title","reference","time","location","category","tags","key_numbers","summary",)~"
    "\n"
    R"~(   "statement","items","payments","holdings","activity","transactions"]})~";

// Changes the first match only and does not search the inserted text again. A mark that is not
// there leaves the text as it was, with no error, so a misspelled mark would show up only as
// braces left in the schema.
std::string replaced(std::string text, std::string_view mark, std::string_view with) {
    const std::size_t at = text.find(mark);
    // Without this test a missing mark would pass npos to string::replace, which throws
    // out_of_range.
    if (at != std::string::npos) text.replace(at, mark.size(), with);
    return text;
}

// Taken from allKinds, so a new kind enters the schema by itself. The prompt explains the kinds in
// fixed text, so there it has to be added by hand.
std::vector<std::string> kindNames() {
    std::vector<std::string> out;
    for (const auto kind : allKinds) out.emplace_back(rawValue(kind));
    return out;
}

// As with the kinds, the schema follows allBankTypes while the prompt's list of types is fixed
// text.
std::vector<std::string> bankTypeNames() {
    std::vector<std::string> out;
    for (const auto type : allBankTypes) out.emplace_back(rawValue(type));
    return out;
}

// Fills the marks the card and the later-part templates share. For a bank or card statement,
// holdings and activity accept only an empty list, so the model cannot file a statement line under
// the wrong heading; transactions stay open for each type.
std::string withLines(std::string text, const std::optional<std::string>& type) {
    const bool lineOnly = lineOnlyTypes().contains(type);
    // The two branches differ in type, so the conditional makes a temporary string. It lives until
    // the end of the statement, by which time replaced has copied it, so the view passed in does
    // not dangle.
    text = replaced(std::move(text), "{HOLDINGS}", lineOnly ? emptyListSchema : holdingsSchema());
    text = replaced(std::move(text), "{ACTIVITY}", lineOnly ? emptyListSchema : activitySchema());
    return replaced(std::move(text), "{TRANSACTIONS}", transactionsSchema());
}

} // namespace

// Sent unchanged as the system message of each request, which is what lets documentRequest mark it
// as a cached prefix; anything that varies by document belongs in the user message. The field
// names and the quoted words must agree with the card template and its enums, or the model is told
// to write what the schema refuses. The items paragraph refers to library categories named a line
// before the document, and documentRequest writes that line.
const char* const documentPrompt =
    R"~(You read one personal or business document, given as Markdown. Return its fields as JSON. Only printed facts: a field the document does not show is null, a list it does not have is empty. Never invent a value. The text may come from a scan or a PDF's text layer: read through misspelled or broken words, stray characters and misplaced columns, but copy every number as printed and never correct one.)~"
    "\n"
    R"~(document_type: the closest type. "investment_statement" is a statement for an account the recipient holds at a brokerage, fund company, IRA, 401(k) or other retirement plan: it lists positions (symbols, CUSIPs or fund names with shares and market values) or that account's contributions, distributions, buys, sells and dividends. A company's own annual report, 10-K or financial statements are a "financial_report" even when they mention securities; a checking or savings statement with no positions is a "bank_statement". A photo, a blank page or a page with no readable text is "other", with every list empty. date: the document's own date (issue, statement, transaction or signing date; the first entry's for a notebook, journal or log of dated entries) as YYYY-MM-DD, or null. due_date: when a bill, invoice, statement or premium must be paid, or, when nothing is to be paid, when a policy, registration or ID renews, as YYYY-MM-DD; null when none is printed, and null for a receipt or a confirmation of a payment already made. expires_at: when a policy, license, registration, ID, warranty, offer, lease or contract term expires, a subscription or membership renews or ends, or a receipt's printed return-by or expiry date, as YYYY-MM-DD, or null. expires_kind: what expires_at is: "expires", "renews" (a policy, registration or ID), "warranty", "offer", "return_by", "subscription_renews" or "subscription_ends", or null with it. starts_at: when a subscription, membership or plan starts or a free trial turns paid, as YYYY-MM-DD, or null; never a purchase date or the document's own date. due_date, expires_at and starts_at are null for a company's report or a paper: the leases and terms it names are not the reader's. total_amount: the final amount due or paid as a number, or null; on a receipt a handwritten total replaces the printed one; on a bill it is the printed amount due, not a handwritten note of what was paid; never a balance or net due left after payments (0.00) nor an amount converted into another currency; when several orders each print a total, null unless one total for them all prints: never add them up. subtotal, tax, tip: a receipt's, invoice's, quote's or bill's printed subtotal, tax and tip, or null (a split check's table total is not the subtotal); a handwritten tip replaces the printed one, and tax is the sum of the tax rate lines when more than one prints; a total-tax line, or a tax line equal to their sum, repeats them and is never added. currency: the ISO 4217 code of the currency the amounts are printed in (EUR for €, GBP for £, and a $ alone is USD unless the document is from another dollar country, such as CAD or AUD), or null when it prints no amount. issuer: who issued the document (the merchant on a receipt, the bank on a statement, the company or agency on a bill or form, the writer of a personal letter or note), as printed, without store numbers or addresses. author: who wrote it when that is not the issuer (a letter's sender, a report's author), else null. recipient: whose document it is: the account holder on a statement, the customer billed on an invoice, the addressee of a letter, the employee on a pay stub, the taxpayer on a tax form, the insured on a policy, the patient on a medical record, or null. title: a short title; a tax document's title names its form (W-2, 1099-NEC, 1040). reference: the document's own number (receipt, order, invoice, check, confirmation, policy or claim number), or null. time: a receipt's transaction time as HH:MM (24-hour), or null. location: a receipt's store city and state or ZIP, as printed, or null. category: the spending category the document's money belongs to, exactly one of: "Groceries & Supplies" (supermarkets, household and pet supplies), "Eating Out" (restaurants, cafes, bars, delivery), "Bills & Utilities" (electricity, gas, water, sewer, trash, internet, phone, cable, and government or tax bills), "Rent" (rent or mortgage payments), "Transport" (fuel, parking, tolls, transit, ride-hailing, vehicle repair, service, parts and registration), "Shopping" (retail goods, electronics, clothing, home improvement), "Health" (doctors, hospitals, dentists, optometrists, pharmacies, labs, medical bills), "Insurance" (premiums, policies and claims), "Subscriptions" (recurring digital or membership charges), "Office & Supplies" (office goods, software, postage, shipping), "Professional Services" (lawyers, accountants, consultants, contractors and trades billing for work), "Payroll" (pay stubs, wages, payroll taxes), "Travel" (flights, hotels, car rental, trips), "Bank Fees" (bank or card fees and interest), "Marketing" (advertising and promotion), "Income" (money the recipient received or billed: an invoice they issued, a refund to them, a deposit), "Transfer" (money moved between the recipient's own accounts), "Other"; null for a bank, card or investment statement (each line is filed on its own) and for a letter, note, ID, title, legal or medical record, academic paper or anything that charges nothing. tags: up to 8 short lowercase search tags, never the document type or the category name. Include, when they apply: the merchant as commonly known ("costco"); one word for the kind of business (grocery, restaurant, gas, pharmacy, electronics, clothing, home improvement, office supplies, automotive, entertainment, pet, hardware, retail, contractor, consulting, medical, dental, vision, vet); for a bill its service (electric, gas, water, sewer, trash, internet, phone, cable, insurance, rent, subscription, property tax); for a tax document the form number and year as printed ("w-2", "1099-nec", "2025"); for a statement the account type and institution ("checking", "visa", "ira"); "paid" only for a bill, invoice or tax bill marked paid in print, by stamp or by handwritten note, even when it also prints a balance due, never for a receipt; "unpaid" or "overdue" only when it prints that word or a balance due and is not marked paid; "refund" for a return or refund slip; "donation" for a charitable gift acknowledgment; and up to two words for what was bought or the subject. Empty for a photo or a blank page. key_numbers: up to 12 important numbers exactly as printed (amounts, dates, account or reference numbers). summary: one paragraph of two to four sentences; the first says what the document is, who issued it, who it is for and its main amount and date, the rest its main facts. Write about the document itself, never about "the text" or this reading.)~"
    "\n"
    R"~(transactions: the money movements the document records, each with its date (YYYY-MM-DD or null), merchant (the business paid, or who paid), amount (a positive number) and kind:)~"
    "\n"
    R"~(- A receipt: one "purchase" for its total, merchant = the issuer; one per order, for its printed total, when several orders are charged apart.)~"
    "\n"
    R"~(- A bill, invoice or tax bill (a tax document with an amount due): one "bill" for the amount due, merchant = the issuer. A bill marked paid is still a "bill".)~"
    "\n"
    R"~(- A refund or return slip: one "refund".)~"
    "\n"
    R"~(- A bank or card statement: one entry per listed transaction: "purchase", "fee", "refund" (returns and credits), "payment" (payments to the account, transfers) or "deposit". "payment" and "deposit" appear only on statements. On a card statement a line printed with a minus sign, in parentheses or marked CR is money into the account: a "payment" when it reads as a payment, autopay, "thank you" or a transfer in, else a "refund" (a return; a merchant, dispute, provisional or goodwill credit; a fee reversal; a reward redemption). Name one payee the same way on every line, without card or terminal codes. Each statement line also carries post_date (YYYY-MM-DD or null), reference (check, trace or authorization number, or null), type (bank: deposit, withdrawal, transfer, fee, interest, atm, pos, ach, wire, check; card: purchase, payment, refund, fee, interest, transfer for a balance transfer, atm for a cash advance; other) and balance (the running balance after it, or null).)~"
    "\n"
    R"~(- An investment statement, letters, notes, IDs, titles, reports and anything else: an empty list. An investment statement's money movements are its activity.)~"
    "\n"
    R"~(Never list a receipt's line items as transactions. Never invent an entry.)~"
    "\n"
    R"~(items: for a receipt, invoice, quote or bill, every line as printed: description (a modifier without a price folded in; one with its own price is its own line), department (the nearest section heading printed above it), code (its UPC, SKU or item number as printed), quantity (only one printed as a quantity: "2@", "2 x", "QTY 2", a quantity column, or a weight: 1.32 for "1.32 lb @ 2.99/lb"), unit_price (the price of one), regular_price (the price before savings, only when printed apart from the price paid), savings (each saving printed under the item's own line, as a positive number), amount (the price paid, after those savings, keeping a printed minus on a return or refund; 0 only when the price paid prints 0.00 or free, never just because savings are printed; a line whose price can't be read is left out, never given another line's) and tax_code (a letter, code or digit printed after its price, such as B, T, N or 3, not under a quantity heading, never a quantity), each null or empty when not printed; and category, always one: its own spending category, from the list above or the library's categories a line before the document names. Savings printed under an item are that item's, never lines of their own; a coupon, discount, promotion, credit or adjustment printed apart from any item (after the subtotal or a fare, in an order summary: free shipping, coupons, ride credits, prorations) is never an item's savings but its own line, with a negative amount. Fees, shipping and deposits are lines too; subtotals, tax, tip, totals, savings summaries, balances, voided lines, payments (gift cards, insurance benefits, refunds to a card), offers for other products (deals, recommendations, "more items to consider") and ads are not. Empty for every other document.)~"
    "\n"
    R"~(payments: how the document was paid, as it records it: a receipt's payment lines (one per order when several orders are charged apart), or the payment on a bill, invoice or tax bill marked paid in print, by stamp or by hand. Each: method (cash, check, gift card, or the card's brand alone, spelled right: Visa, Mastercard, Amex, Discover), card_last_four (the last four digits, or null), amount (the amount written as paid, else the amount due) and date (the day it was paid, YYYY-MM-DD, as written, or null). Empty for a statement and every other document, and when nothing records a payment, as on an unpaid bill; a previous period's payment that a new bill lists is not a payment of it, nor marks it paid.)~"
    "\n"
    R"~(statement: for a bank, card or investment statement, its account and summary blocks; for a utility, phone, internet, insurance, loan or tax bill, only account_number, account_holder, institution and the service or tax period; null for every other document, a receipt, title, ID, letter, note or report included. account_number: the holder's account or policy number as printed (masked digits kept), never an invoice, order, PO, confirmation, reference, title or VIN number. account_holder, institution (the bank, card issuer, brokerage or provider, by the name the document itself uses), account_type (checking, savings, credit card, brokerage, IRA, 401(k), ...), period_start and period_end (YYYY-MM-DD), opening_balance and closing_balance (previous and new balance), deposits (total credits), withdrawals (total debits or purchases), fees, interest, minimum_payment, credit_limit, available_credit, purchase_apr and cash_apr (percent numbers), rewards_earned, rewards_redeemed and rewards_balance (points or dollars, as printed text). Each one null when not printed.)~"
    "\n"
    R"~(holdings: for an investment statement, every position, the cash or money-market sweep included: symbol (an option's is its underlying's), cusip, name, security_type (stock, bond, mutual fund, ETF, money market, option, CD), shares (every printed decimal), price, value, cost_basis, gain and gain_pct (a percent number, 12.5 for 12.5%), each null when not printed. Empty for every other document.)~"
    "\n"
    R"~(activity: for an investment statement, every transaction in the period: date, settle_date, type (buy, sell, dividend, interest, contribution, withdrawal, transfer_in, transfer_out, fee, reinvestment, capital_gain, return_of_capital, rmd, rollover, other), description, symbol, shares (negative for a sale), price and amount (positive for money in, negative for money out). Empty for every other document.)~";

// Built once from the default categories and shared, so the reference stays good for the life of
// the program. These are the names the card's own category may take, and the prompt spells out the
// same choice by hand.
const std::vector<std::string>& categoryNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        // A name before :: is looked up among namespaces and types only, so this finds the
        // database's schema namespace even though CardPrompt has a function of that name.
        for (const auto& category : schema::defaultCategories()) out.emplace_back(category.name);
        return out;
    }();
    return names;
}

// Statements that consist of transaction lines and hold no positions. withLines closes holdings
// and activity for exactly these two, so adding a type here also stops the model from returning
// either list for it.
const DocumentKinds& lineOnlyTypes() {
    static constexpr DocumentKinds types{DocumentKind::bankStatement, DocumentKind::cardStatement};
    return types;
}

// The line-only pair and the investment statement, which records positions and activity. The sets
// are written out separately, so a new kind of statement has to be added to each one it belongs
// in.
const DocumentKinds& statementTypes() {
    static constexpr DocumentKinds types{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                         DocumentKind::investmentStatement};
    return types;
}

// The statement types with financial reports added. A report is not a statement of the recipient's
// account, so code that needs an account should test statementTypes instead.
const DocumentKinds& statementAndReportTypes() {
    static constexpr DocumentKinds types{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                         DocumentKind::investmentStatement, DocumentKind::financialReport};
    return types;
}

// In schema() a type from this set narrows the document types the model may answer with. A utility
// bill is not in the set, so a document already typed as one is still offered the full list.
const DocumentKinds& itemizedTypes() {
    static constexpr DocumentKinds types{DocumentKind::receipt, DocumentKind::invoice, DocumentKind::quote};
    return types;
}

// The schema's words for what an expiry date means, in the order readingKinds gives them. The
// prompt explains each word in fixed text, so a kind added there needs its explanation too.
const std::vector<std::string>& expiryKindNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto kind : Expiry::readingKinds()) out.emplace_back(rawValue(kind));
        return out;
    }();
    return names;
}

// Gives the inside of a JSON array without its brackets: the names a and b become "a","b", and an
// empty list gives empty text. Nothing is escaped, so a name holding a quote or a backslash would
// break the schema. It is used for names fixed in the program, while the library's own category
// names go through the JSON library.
std::string quotedList(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "\"" : ",\"") + name + "\"";
    return out;
}

// The template has no marks to fill, so this only turns it into a string once and hands out the
// same one each time.
const std::string& holdingsSchema() {
    static const std::string text = holdingsTemplate;
    return text;
}

const std::string& activitySchema() {
    static const std::string text = activityTemplate;
    return text;
}

const std::string& statementSchema() {
    static const std::string text = statementText;
    return text;
}

// The inner call fills the kinds and the outer one the bank types, leaving two closed enums. This
// happens on the first call only, and the finished text goes into both the card schema and the
// later-part schema.
const std::string& transactionsSchema() {
    static const std::string text = replaced(replaced(transactionsTemplate, "{KINDS}", quotedList(kindNames())),
                                             "{TYPES}", quotedList(bankTypeNames()));
    return text;
}

// Follows the same type rule as the card: for "bank_statement" only transactions can have entries,
// while for "investment_statement" all three lists are open.
std::string moreSchema(const std::optional<std::string>& type) { return withLines(moreTemplate, type); }

// The type chooses which document types and line lists are open, and the categories are those an
// item may be filed under. The result is plain text and is not parsed here, so the templates and
// what goes into them must add up to valid JSON.
std::string schema(const std::optional<std::string>& type, const std::vector<std::string>& categories) {
    // A document typed as a receipt, invoice or quote may still be corrected to one of the others
    // or to a utility bill, but not to something unrelated such as a letter.
    const std::vector<std::string> narrowed{"invoice", "quote", "receipt", "utility_bill"};
    // Stays as the value if the names cannot be written as JSON, so the mark is still replaced by
    // a valid array.
    std::string itemCategories = "[]";
    try {
        // Names from the library can hold any character, so the JSON library quotes and escapes
        // them: Kids "fun" becomes "Kids \"fun\"". Its dump throws on text that is not valid
        // UTF-8.
        itemCategories = nlohmann::json(categories).dump();
    } catch (const nlohmann::json::exception&) {
        // A name that is not UTF-8 leaves the items no category to take.
    }
    std::string text = cardTemplate;
    // Only the itemized types get the short list; any other type, or none, is offered each type a
    // card can have.
    text = replaced(std::move(text), "{DOCUMENT_TYPES}",
                    quotedList(itemizedTypes().contains(type) ? narrowed : DocumentCard::documentTypes()));
    text = replaced(std::move(text), "{EXPIRY_KINDS}", quotedList(expiryKindNames()));
    // The card's own category is always one of the defaults, even when the library has its own
    // list; that list reaches only the items.
    text = replaced(std::move(text), "{CATEGORIES}", quotedList(categoryNames()));
    text = replaced(std::move(text), "{STATEMENT}", statementSchema());
    text = replaced(std::move(text), "{ITEM_CATEGORIES}", itemCategories);
    // The line lists come last and depend on the type alone, so a caller that knows the kind as
    // well uses schemaForKind to close more.
    return withLines(std::move(text), type);
}

// Narrows schema() further by a kind that is given apart from the type. The type may be absent or
// disagree: with no type and a bank statement as the kind, schema() leaves holdings and activity
// open and this closes them. The closed parts keep their keys, so a reply is read the same way
// whichever schema was used.
std::string schemaForKind(const std::optional<std::string>& type, std::optional<DocumentKind> kind,
                          const std::vector<std::string>& categories) {
    // Kinds whose statement block holds at most the account's names and period, not balances, fees
    // or rewards.
    static constexpr DocumentKinds summaryless{DocumentKind::receipt, DocumentKind::invoice, DocumentKind::quote,
                                               DocumentKind::letter, DocumentKind::utilityBill};
    // Kinds that list no investment positions. It has to contain each kind in the set above,
    // because the early return tests this set alone and a kind added only to the other would get
    // the whole schema.
    static constexpr DocumentKinds positionless{DocumentKind::receipt,     DocumentKind::invoice,
                                                DocumentKind::quote,       DocumentKind::letter,
                                                DocumentKind::utilityBill, DocumentKind::bankStatement,
                                                DocumentKind::cardStatement};
    std::string whole = schema(type, categories);
    // With no kind, or one that may hold positions such as an investment statement, nothing is
    // closed.
    if (!kind || !positionless.contains(*kind)) return whole;
    using Json = nlohmann::ordered_json;
    try {
        // The ordered JSON type keeps the properties in the template's order when they are written
        // out again; the plain type would sort them by name.
        Json parsed = Json::parse(whole);
        Json& properties = parsed["properties"];
        const Json empty = Json::parse(emptyListSchema);
        // A bill's statement names its account, holder, provider and period; a page printed as a
        // sale or a letter may be a bill's, so those stay.
        static const std::set<std::string> accountNames{"account_number", "account_holder", "institution",
                                                        "account_type",   "period_start",   "period_end"};
        // Bank and card statements skip this step and keep their balances, fees and rewards,
        // losing only the position lists below.
        if (summaryless.contains(*kind)) {
            // Index 0 is the object branch of the statement's anyOf; index 1 is the null branch,
            // which stays available.
            Json& fields = properties["statement"]["anyOf"][0]["properties"];
            // Only the field's type changes and its key stays, because it is still listed as
            // required. For a receipt, opening_balance becomes a field that can only be null,
            // while account_number may still be text.
            for (auto field = fields.begin(); field != fields.end(); ++field)
                if (!accountNames.contains(field.key())) *field = Json{{"type", "null"}};
        }
        properties["holdings"] = empty;
        properties["activity"] = empty;
        // A letter charges nothing and lists nothing, so these close as well. A receipt, invoice,
        // quote or utility bill needs them for its lines, its payment and its one money movement.
        if (*kind == DocumentKind::letter)
            for (const char* list : {"items", "payments", "transactions"}) properties[list] = empty;
        // Written without the template's line breaks, so the text differs from the whole schema in
        // spacing as well as in content.
        return parsed.dump();
    } catch (const nlohmann::json::exception&) {
        // A schema this cannot take apart is asked for whole.
        return whole;
    }
}

// The request for a card from a document's text. An absent type leaves the choice of document type
// fully open, and an empty category list means the library has none of its own to offer.
GenerateRequest documentRequest(const std::string& text, std::int64_t maxTokens, const std::optional<std::string>& type,
                                const std::vector<std::string>& libraryCategories) {
    // Both sides are existing vectors, so this binds a reference without copying. From here on the
    // items' enum and the line of names use the same list.
    const std::vector<std::string>& categories = libraryCategories.empty() ? categoryNames() : libraryCategories;
    std::string categoriesLine;
    // The line is left out when the list equals the defaults, as the prompt already names those.
    // The comparison includes order, so the same names in another order are written out. Two
    // categories, Food and Car, give "The library's categories: Food; Car" and a blank line before
    // the document.
    if (categories != categoryNames()) {
        categoriesLine = "The library's categories: ";
        for (std::size_t i = 0; i < categories.size(); ++i) categoriesLine += (i ? "; " : "") + categories[i];
        categoriesLine += "\n\n";
    }
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    // The system message must come first, since the cached prefix is counted from the start. The
    // cut to textLimit applies to the document alone, so the categories line is sent whole, and
    // text past the limit is never seen by the model.
    request.messages = {ChatMessage{"system", documentPrompt},
                        ChatMessage{"user", categoriesLine + std::string(TextCharacters(text).slice(0, textLimit))}};
    // A reply that reaches this limit ends in the middle of its JSON, which is the sort of text
    // cardFromCutReply can still read a card from.
    request.maxTokens = maxTokens;
    request.jsonSchema = schema(type, categories);
    // Temperature 0 takes the likeliest token at each step, which suits copying printed figures. A
    // repeat penalty of 1 is neutral; a higher one would count against the keys and digits that a
    // long list has to repeat.
    request.temperature = 0;
    request.repeatPenalty = 1;
    // One message, the system prompt, is the same for each document. Counting the user message too
    // would be wrong, as it changes each time.
    request.cachedPrefixMessages = 1;
    request.compactJSON = true;
    // A small model can write one array element over and over until the context is full.
    request.stopOnRepeat = true;
    return request;
}

} // namespace qor::CardPrompt
