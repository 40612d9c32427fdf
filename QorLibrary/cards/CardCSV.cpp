/*
 * Turns a receipt or a bank, card or investment statement into one CSV text made of titled
 * sections. csv() picks a builder by the card's type, the builder pushes rows of optional strings
 * under fixed column names, and sectionText joins them, passing headers and values through cell()
 * for guarding and quoting. Nothing compares a row with its header, so a builder must list its
 * values in exactly the header's order and fill a column it has no figure for with an empty cell.
 */
#include "cards/CardCSV.h"

#include "base/DocumentKind.h"

#include <charconv>
#include <cmath>

#include "base/HomeCurrency.h"
#include "base/Regex.h"

namespace qor::CardCSV {

namespace {

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;
using B = CardTransaction::BankType;

// A missing figure stays an empty cell, so the sheet can tell it from a printed zero.
Cell amount(const std::optional<Cents>& cents) {
    if (!cents) return std::nullopt;
    return HomeCurrency::plainAmountText(*cents, HomeCurrency::cachedCode());
}

Cell number(const std::optional<double>& value) {
    if (!value) return std::nullopt;
    double v = *value;
    // Whole values are written without a fraction, so 3.0 gives 3. The bound keeps the cast inside
    // long long, whose largest value is about 9.22e18; casting a larger double would be undefined.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.2e18)
        return std::to_string(static_cast<long long>(v));
    char buffer[64];
    // to_chars ignores the locale and writes the shortest text that reads back as the same double,
    // so 2.5 gives 2.5 with a point everywhere. A decimal comma here would force quoting.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (error != std::errc()) return std::nullopt;
    return std::string(buffer, end);
}

Cell typeWord(const std::optional<B>& type) {
    if (!type) return std::nullopt;
    if (*type == B::atm) return "ATM";
    if (*type == B::pos) return "POS";
    if (*type == B::ach) return "ACH";
    std::string word(rawValue(*type));
    // Taking 32 from an ASCII small letter gives its capital: 'd' is 100 and 'D' is 68. This needs
    // a raw value that isn't empty and starts with a to z.
    word[0] = static_cast<char>(word[0] - 32);
    return word;
}

// The whole text must match, so -12.50 passes while +5, -.5 and -5+3 don't. cell() uses this to
// leave negative numbers usable as numbers.
bool isPlainNumber(const std::string& text) {
    static const Regex plain(R"(-?[0-9]+(\.[0-9]+)?)");
    return plain.wholeMatch(u16(text));
}

// Beyond line feed and carriage return this finds vertical tab, form feed, next line and the
// Unicode line and paragraph separators. It steps by code point, so a surrogate pair is never read
// as two characters.
bool hasLineBreak(const UText16& text) {
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    }
    return false;
}

// The result has no newline at its end, because csv() adds the gaps between sections. A section
// without rows still gives its title and header.
std::string sectionText(const Section& section) {
    std::string out = "--- " + section.name + " ---\n";
    auto line = [](const Row& row) {
        std::string text;
        // The comma comes before each cell but the first, so an empty cell keeps its column: a,
        // nothing and c give a,,c.
        for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + cell(row[i]);
        return text;
    };
    Row header(section.header.begin(), section.header.end());
    out += line(header);
    for (const auto& row : section.rows) out += "\n" + line(row);
    return out;
}

// A card without a statement is read as one with empty fields, so the builders need no check and
// still write their account row.
CardStatement statementOf(const DocumentCard& card) { return card.statement.value_or(CardStatement{}); }

Cell institution(const DocumentCard& card, const CardStatement& s) {
    return s.institution ? s.institution : Cell(card.issuer);
}

// The reference opens the rows of all three sections, so items and payments can be matched to
// their receipt once the sections are pulled apart.
std::vector<Section> receiptSections(const DocumentCard& c) {
    Section header{
        "HEADER",
        {"receipt_id", "transaction_date", "transaction_time", "merchant_name", "merchant_location", "total"},
        {}};
    header.rows.push_back({c.reference, textOf(c.date), c.time, c.issuer, c.location, amount(c.totalCents)});
    Section items{"ITEMS",
                  {"receipt_id", "item_qty", "item_description", "unit_price", "line_total", "regular_price", "savings",
                   "department", "item_code", "tax_code", "category"},
                  {}};
    // An item without a category of its own takes the receipt's.
    for (const auto& i : c.items)
        items.rows.push_back({c.reference, number(i.quantity), i.description, amount(i.unitCents), amount(i.cents),
                              amount(i.regularCents), amount(i.savingsCents), i.department, i.code, i.taxCode,
                              i.category ? i.category : c.category});
    Section payments{"PAYMENTS", {"receipt_id", "payment_method", "card_last_four", "amount"}, {}};
    for (const auto& p : c.payments) payments.rows.push_back({c.reference, p.method, p.lastFour, amount(p.cents)});
    return {header, items, payments};
}

std::vector<Section> bankSections(const DocumentCard& c) {
    auto s = statementOf(c);
    Section account{"ACCOUNT",
                    {"account_number", "account_holder", "bank_name", "account_type", "statement_date", "period_start",
                     "period_end"},
                    {}};
    account.rows.push_back({s.accountNumber, s.accountHolder, institution(c, s), s.accountType, textOf(c.date),
                            textOf(s.periodStart), textOf(s.periodEnd)});
    Section summary{
        "SUMMARY",
        {"beginning_balance", "total_deposits", "total_withdrawals", "total_fees", "interest_earned", "ending_balance"},
        {}};
    summary.rows.push_back({amount(s.openingCents), amount(s.depositsCents), amount(s.withdrawalsCents),
                            amount(s.feesCents), amount(s.interestCents), amount(s.closingCents)});
    Section lines{"TRANSACTIONS",
                  {"transaction_date", "post_date", "description", "reference_number", "transaction_type",
                   "debit_amount", "credit_amount", "running_balance"},
                  {}};
    for (const auto& t : c.transactions) {
        // Each amount goes into just one of the two columns, unsigned by this code: a credit of
        // 25.00 leaves the debit cell empty and fills the credit cell.
        bool credit = t.isCredit(false);
        lines.rows.push_back({textOf(t.date), textOf(t.postDate), t.merchant, t.reference, typeWord(t.type),
                              credit ? Cell() : amount(t.cents), credit ? amount(t.cents) : Cell(),
                              amount(t.balanceCents)});
    }
    return {account, summary, lines};
}

std::vector<Section> cardStatementSections(const DocumentCard& c) {
    auto s = statementOf(c);
    Section account{
        "ACCOUNT",
        {"account_number", "account_holder", "card_issuer", "card_type", "credit_limit", "available_credit"},
        {}};
    account.rows.push_back({s.accountNumber, s.accountHolder, institution(c, s), s.accountType,
                            amount(s.creditLimitCents), amount(s.availableCreditCents)});
    Section statement{"STATEMENT",
                      {"statement_date", "period_start", "period_end", "payment_due_date", "previous_balance",
                       "payments_received", "credits_received", "purchases", "cash_advances", "fees_charged",
                       "interest_charged", "new_balance", "minimum_payment", "purchase_apr", "cash_advance_apr"},
                      {}};
    // Deposits fill payments_received and withdrawals fill purchases. The two fixed blanks stand
    // under credits_received and cash_advances; without them, later figures would slide under the
    // wrong headings.
    statement.rows.push_back({textOf(c.date), textOf(s.periodStart), textOf(s.periodEnd), textOf(c.dueDate),
                              amount(s.openingCents), amount(s.depositsCents), std::nullopt, amount(s.withdrawalsCents),
                              std::nullopt, amount(s.feesCents), amount(s.interestCents), amount(s.closingCents),
                              amount(s.minimumPaymentCents), number(s.purchaseAPR), number(s.cashAPR)});
    Section charges{
        "TRANSACTIONS",
        {"transaction_date", "post_date", "description", "reference_number", "transaction_type", "amount", "category"},
        {}};
    Section credits{"PAYMENTS AND CREDITS",
                    {"transaction_date", "post_date", "description", "reference_number", "credit_type", "amount"},
                    {}};
    for (const auto& t : c.transactions) {
        // Passing true reads the line as a card's. Credits go to their own section, where a kind
        // other than payment is written as Refund; the rest are charges, with the category column
        // left blank.
        if (t.isCredit(true))
            credits.rows.push_back({textOf(t.date), textOf(t.postDate), t.merchant, t.reference,
                                    t.kind == CardTransaction::Kind::payment ? "Payment" : "Refund", amount(t.cents)});
        else
            charges.rows.push_back({textOf(t.date), textOf(t.postDate), t.merchant, t.reference, typeWord(t.type),
                                    amount(t.cents), std::nullopt});
    }
    std::vector<Section> out{account, statement, charges, credits};
    if (s.rewardsEarned || s.rewardsBalance)
        out.push_back(Section{"REWARDS",
                              {"rewards_earned", "rewards_redeemed", "rewards_balance"},
                              {{s.rewardsEarned, s.rewardsRedeemed, s.rewardsBalance}}});
    return out;
}

std::vector<Section> investmentSections(const DocumentCard& c) {
    auto s = statementOf(c);
    Section account{"ACCOUNT",
                    {"account_number", "account_holder", "institution_name", "account_type", "statement_date",
                     "period_start", "period_end"},
                    {}};
    account.rows.push_back({s.accountNumber, s.accountHolder, institution(c, s), s.accountType, textOf(c.date),
                            textOf(s.periodStart), textOf(s.periodEnd)});
    Section holdings{"HOLDINGS",
                     {"symbol", "cusip", "security_name", "security_type", "shares", "price_per_share", "market_value",
                      "cost_basis", "unrealized_gain_loss", "unrealized_gain_loss_pct"},
                     {}};
    for (const auto& h : c.holdings)
        holdings.rows.push_back({h.symbol, h.cusip, h.name, h.securityType, number(h.shares), amount(h.priceCents),
                                 amount(h.valueCents), amount(h.costCents), amount(h.gainCents), number(h.gainPct)});
    Section activity{"ACTIVITY",
                     {"transaction_date", "settlement_date", "activity_type", "description", "symbol", "shares",
                      "price_per_share", "amount"},
                     {}};
    for (const auto& a : c.activity)
        activity.rows.push_back({textOf(a.date), textOf(a.settleDate), a.type, a.description, a.symbol,
                                 number(a.shares), amount(a.priceCents), amount(a.amountCents)});
    return {account, holdings, activity};
}

} // namespace

// Keep this list in step with the branches of csv(): a type listed here without a branch there
// would be offered and then give nothing.
const DocumentKinds& exportableTypes() {
    static constexpr DocumentKinds types{DocumentKind::receipt, DocumentKind::bankStatement,
                                         DocumentKind::cardStatement, DocumentKind::investmentStatement};
    return types;
}

std::string cell(const std::optional<std::string>& value) {
    std::string text = value.value_or("");
    // A spreadsheet may run text that starts with one of these characters as a formula, so a
    // leading apostrophe makes it plain text: =A1 becomes '=A1. Plain numbers such as -12.50 are
    // let through so they still add up.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos && !isPlainNumber(text))
        text = "'" + text;
    if (text.find_first_of(",\"") == std::string::npos && !hasLineBreak(u16(text))) return text;
    std::string quoted = "\"";
    // A quote inside a quoted cell is doubled, so 5" pipe, long is written "5"" pipe, long". Going
    // byte by byte is fine in UTF-8, where a quote's byte never occurs inside a longer character.
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::optional<std::string> csv(const DocumentCard& card) {
    std::vector<Section> sections;
    if (card.type == DocumentKind::receipt)
        sections = receiptSections(card);
    else if (card.type == DocumentKind::bankStatement)
        sections = bankSections(card);
    else if (card.type == DocumentKind::cardStatement)
        sections = cardStatementSections(card);
    else if (card.type == DocumentKind::investmentStatement)
        sections = investmentSections(card);
    else
        return std::nullopt;
    std::string out;
    // A blank line separates the sections, and the text ends with a single newline.
    for (std::size_t i = 0; i < sections.size(); ++i) out += (i ? "\n\n" : "") + sectionText(sections[i]);
    return out + "\n";
}

} // namespace qor::CardCSV
