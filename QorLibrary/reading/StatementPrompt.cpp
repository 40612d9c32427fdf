/*
 * Builds the further requests for a long statement and merges the answer about the whole of it
 * into the card. For a later part, laterPartContext writes what the card already knows and
 * laterPartRequest puts that before the part's text. For the whole document, wholeRequest takes
 * out the transaction rows and puts one line of facts from the card in their place. applyWhole
 * then updates the card, and applyWholeFromCutReply does the same for an answer that broke off.
 * Both requests go through jsonRequest.
 */
#include "reading/StatementPrompt.h"

#include "reading/CardLines.h"
#include "reading/CardPrompt.h"
#include "base/ModelText.h"
#include "reading/JsonCutPoints.h"
#include "reading/PageTranscript.h"
#include "base/Regex.h"

#include <algorithm>
#include <map>
#include <set>

namespace qor::StatementPrompt {

using CardLines::statement;
using CardPrompt::cardDay;
using CardPrompt::decodeWhole;
using CardPrompt::moreSchema;
using CardPrompt::ReplyWhole;
using CardPrompt::statementSchema;
using CardPrompt::textLimit;

namespace {

// {STATEMENT} is a mark that wholeSchema replaces; the text is not valid JSON before that.
const char* const wholeSchemaTemplate = R"~({"type":"object","properties":{"summary":{"type":"string"},)~"
                                        "\n"
                                        R"~(  "due_date":{"type":["string","null"]},"statement":{STATEMENT}},)~"
                                        "\n"
                                        R"~( "required":["summary","due_date","statement"]})~";

// Returns at least one entry, an empty one for empty text, so callers can read the first without a
// check. A final line feed gives a last empty entry, and joining with line feeds restores the text
// exactly.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// Temperature 0 asks for the likeliest answer, and a repeat penalty of 1 is the neutral value, so
// keys and amounts that recur in JSON are not held back. The one cached message is the system
// prompt, which stays the same between calls while the user text changes.
GenerateRequest jsonRequest(const char* system, std::string user, std::int64_t maxTokens, std::string schema) {
    GenerateRequest request;
    request.id = PageTranscript::requestID();
    request.messages = {ChatMessage{"system", system}, ChatMessage{"user", std::move(user)}};
    request.maxTokens = maxTokens;
    request.jsonSchema = std::move(schema);
    request.temperature = 0;
    request.repeatPenalty = 1;
    request.cachedPrefixMessages = 1;
    request.compactJSON = true;
    request.stopOnRepeat = true;
    return request;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

// With everything known the result reads "Statement: institution, type, start to end". With one
// date the period is that date alone, and an empty period is skipped so that no stray comma is
// left. The blank line at the end sets it apart from what follows.
std::string statementLine(const CardStatement& s) {
    std::vector<std::string> period;
    for (const auto& day : {s.periodStart, s.periodEnd})
        if (day) period.push_back(day->text());
    std::vector<std::string> parts;
    for (const auto& part : {s.institution, s.accountType, std::optional<std::string>(joined(period, " to "))})
        if (part && !part->empty()) parts.push_back(*part);
    if (parts.empty()) return {};
    return "Statement: " + joined(parts, ", ") + "\n\n";
}

std::string merchantLine(const std::vector<CardTransaction>& transactions) {
    std::vector<std::string> merchants;
    std::set<std::string> seen;
    // The size is tested before the insert, so the first 40 different names are taken in card
    // order and the rest are passed over.
    for (const auto& t : transactions)
        if (merchants.size() < 40 && seen.insert(t.merchant).second) merchants.push_back(t.merchant);
    if (merchants.empty()) return {};
    return "Merchants already named (use the same name for the same payee): " + joined(merchants, "; ") + "\n\n";
}

// A table row first, with no separator row under it, means the table's header was left in an
// earlier part. A piece that opens with its own header has the separator as its second line and
// gives false.
bool opensInsideTable(const std::string& piece) {
    const std::vector<std::string> rows = lines(piece);
    if (rows[0].rfind('|', 0) != 0) return false;
    return rows.size() < 2 || !isTableSeparatorRow(rows[1]);
}

std::string rowsLine(const std::vector<CardTransaction>& transactions) {
    if (transactions.empty()) return {};
    std::vector<std::string> dates;
    std::map<std::string, int> counts;
    for (const auto& t : transactions) {
        if (t.date) dates.push_back(t.date->text());
        ++counts[t.merchant];
    }
    std::sort(dates.begin(), dates.end());
    std::vector<std::pair<std::string, int>> payees(counts.begin(), counts.end());
    // The map yields the names in sorted order and the stable sort keeps that order among equal
    // counts: B three times, A and C once each gives B, A, C. The loop below names at most eight.
    std::stable_sort(payees.begin(), payees.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < payees.size() && i < 8; ++i) names.push_back(payees[i].first);
    std::string line = "Its " + std::to_string(transactions.size()) + " transaction rows";
    if (!dates.empty()) line += " run from " + dates.front() + " to " + dates.back();
    if (!names.empty()) line += "; payees include " + joined(names, ", ");
    return line + ".\n\n";
}

template <class T>
void fill(std::optional<T>& mine, const std::optional<T>& theirs) {
    if (!mine) mine = theirs;
}

// A value the card already holds wins, and the reply only fills gaps. A field added to
// CardStatement needs a line here too, or the reply's value for it is lost whenever the card has a
// statement.
CardStatement merged(CardStatement card, const CardStatement& reply) {
    fill(card.accountNumber, reply.accountNumber);
    fill(card.accountHolder, reply.accountHolder);
    fill(card.institution, reply.institution);
    fill(card.accountType, reply.accountType);
    fill(card.periodStart, reply.periodStart);
    fill(card.periodEnd, reply.periodEnd);
    fill(card.openingCents, reply.openingCents);
    fill(card.closingCents, reply.closingCents);
    fill(card.depositsCents, reply.depositsCents);
    fill(card.withdrawalsCents, reply.withdrawalsCents);
    fill(card.feesCents, reply.feesCents);
    fill(card.interestCents, reply.interestCents);
    fill(card.minimumPaymentCents, reply.minimumPaymentCents);
    fill(card.creditLimitCents, reply.creditLimitCents);
    fill(card.availableCreditCents, reply.availableCreditCents);
    fill(card.purchaseAPR, reply.purchaseAPR);
    fill(card.cashAPR, reply.cashAPR);
    fill(card.rewardsEarned, reply.rewardsEarned);
    fill(card.rewardsRedeemed, reply.rewardsRedeemed);
    fill(card.rewardsBalance, reply.rewardsBalance);
    return card;
}

} // namespace

const char* const laterPartPrompt =
    R"~(You read a later part of a bank, card or investment statement, given as Markdown. Return as JSON every money movement it lists (transactions: date as YYYY-MM-DD or null, merchant, a positive amount, kind "purchase", "fee", "refund", "payment" or "deposit", post_date, reference, type and running balance, each null when not printed), and for an investment statement every position (holdings) and every trade or distribution (activity), with the fields the main call uses. Skip totals. On a card statement a line with a minus sign, in parentheses or marked CR is money in: a "payment" or a "refund", never a "purchase". Never invent an entry. It may open with a line naming the statement and the header row of the table it continues: those are context, never entries.)~";

const char* const wholePrompt =
    R"~(You read the whole of a long document, most often a bank, card or investment statement. Any transaction rows were already read; a first line says what they hold, and the text after it is the document without them. Return as JSON its summary (one paragraph of two to four sentences saying what the document is, whose it is, its date or period, what its transactions are and its main printed amounts; never mention that rows are left out), its due_date (when the payment it asks for is due, as YYYY-MM-DD, or null) and its statement block (null when it is not a statement): account_number, account_holder, institution, account_type (checking, savings, credit card, brokerage, IRA, ...), period_start and period_end (YYYY-MM-DD), opening_balance and closing_balance (previous and new balance) and the printed totals. Only printed facts: a field it does not print is null. Never take a running balance from a row as the opening or closing balance, and never compute a total. Write about the statement itself, never about "the text", "the provided data" or what was left out.)~";

GenerateRequest laterPartRequest(const std::string& piece, const std::string& context,
                                 const std::optional<std::string>& type) {
    return jsonRequest(laterPartPrompt, context + piece, laterPartTokens, moreSchema(type));
}

std::string laterPartContext(const DocumentCard& card, const std::optional<std::string>& header,
                             const std::string& piece) {
    std::string context;
    if (card.statement) context += statementLine(*card.statement);
    context += merchantLine(card.transactions);
    // The header goes last and ends in a single line feed, so it touches the first row of the
    // piece; a blank line between them would end the table in Markdown.
    if (header && opensInsideTable(piece)) context += *header + "\n";
    return context;
}

// "| --- | ---: |" passes. "| -5.00 |" fails, both for want of three dashes in a row and for its
// digits.
bool isTableSeparatorRow(std::string_view line) {
    return line.rfind('|', 0) == 0 && line.find("---") != std::string_view::npos &&
           line.find_first_not_of("|-: ") == std::string_view::npos;
}

std::optional<std::string> lastTableHeader(const std::string& text) {
    const std::vector<std::string> rows = lines(text);
    for (std::size_t i = rows.size(); i >= 2; --i) {
        const std::string& head = rows[i - 2];
        if (head.rfind('|', 0) == 0 && isTableSeparatorRow(rows[i - 1])) return head + "\n" + rows[i - 1];
    }
    return std::nullopt;
}

// "| 01/15 | Grocer | 42.10 |" is dropped. "01/31 Ending balance 900.00" stays because it names a
// balance, and "01/15 Grocer 42" stays because it has no amount with two decimals.
std::string withoutTransactionLines(const std::string& text) {
    static const Regex date(R"(\d{1,2}[\/-]\d{1,2}\b|\d{4}-\d{2}-\d{2})");
    static const Regex amount(R"(\d\.\d{2}\b)");
    std::vector<std::string> kept;
    for (const std::string& line : lines(text)) {
        const UText16 row = u16(line);
        int32_t start = 0;
        while (start < row.length() && (row[start] == u'|' || row[start] == u' ' || row[start] == u'\t')) ++start;
        // The slice leaves out leading bars and blanks, so a match at 0 means the row itself
        // begins with the date. A date further in, as in "Due 01/15", does not count.
        const auto dated = date.first(slice(row, start));
        const UText16 lower = lowered(row);
        const bool drop = dated && dated->start() == 0 && amount.contains(row) && lower.indexOf(u"balance") < 0 &&
                          lower.indexOf(u"total") < 0;
        if (!drop) kept.push_back(line);
    }
    return joined(kept, "\n");
}

GenerateRequest wholeRequest(const std::string& text, const DocumentCard& card) {
    // Rows are taken out before the cut to textLimit, so the limit is spent on the remaining text.
    // The line from rowsLine is added after the cut and so is not shortened by it.
    const std::string body = headAndTail(withoutTransactionLines(text), textLimit);
    return jsonRequest(wholePrompt, rowsLine(card.transactions) + body, 2048, wholeSchema());
}

const std::string& wholeSchema() {
    static const std::string text = [] {
        // Built on the first call and kept. The template must hold the mark: without it find gives
        // npos and replace throws.
        std::string schema = wholeSchemaTemplate;
        const std::string mark = "{STATEMENT}";
        schema.replace(schema.find(mark), mark.size(), statementSchema());
        return schema;
    }();
    return text;
}

DocumentCard applyWhole(std::string_view reply, const DocumentCard& card) {
    const ReplyWhole whole = decodeWhole(reply);
    DocumentCard out = card;
    // The summary is the one value that replaces what the card had, and a blank one does not. Due
    // date and statement fields are filled only where the card has none.
    if (std::string summary = utf8(trimmed(u16(whole.summary))); !summary.empty()) out.summary = std::move(summary);
    if (!out.dueDate) out.dueDate = cardDay(whole.dueDate);
    if (whole.statement) {
        const CardStatement fresh = statement(*whole.statement);
        out.statement = out.statement ? merged(*out.statement, fresh) : fresh;
    }
    return out;
}

std::optional<DocumentCard> applyWholeFromCutReply(std::string_view reply, const DocumentCard& card) {
    const auto apply = [&](std::string_view closed) { return applyWhole(closed, card); };
    if (auto kept = longestReadable<CardPrompt::ReplyDecodingError>(reply, apply)) return kept;
    // Cut inside the statement block: the summary and due date written before it still stand.
    const std::vector<std::size_t> ends = jsonMemberEnds(reply);
    // From the last finished member backwards, one brace closes the outer object. A cut that does
    // not decode leads on to the next shorter one, so a member that spoils the answer can be left
    // behind.
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        try {
            return apply(closedText(reply, {*end, "}"}));
        } catch (const CardPrompt::ReplyDecodingError&) {}
    }
    return std::nullopt;
}

} // namespace qor::StatementPrompt
