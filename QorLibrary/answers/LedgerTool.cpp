// The agent's exact spending tool: a short text for the model and a complete table for the person.

#include "answers/LedgerTool.h"

#include "answers/AnswerChecks.h"
#include "answers/AnswerText.h"
#include "base/ModelText.h"
#include "base/Money.h"
#include "base/Regex.h"
#include "store/ImportStore.h"

namespace qor {

namespace {

// Caps the model's lines, the table's rows and the left-out list separately. It shortens only what
// is listed: the total and the count are taken from the spending answer itself.
constexpr std::size_t mostItems = 40;

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

} // namespace

// Each early return hands the model a plain sentence and adds no table to the agent's ledgers;
// only a matched total reaches both the model and the person.
std::string LedgerTool::ledgerTotal(const ChatAgent::Step& step) {
    if (!step.merchant && !step.from && !step.to) return "Name a merchant or dates.";
    QuestionPlan plan(Aggregate::sum, "");
    if (step.merchant) plan.merchants = {*step.merchant};
    plan.dates = DateFilter{step.from, step.to, {}};
    // The limit is applied before the query, and the limited plan is also the one spendingTable
    // gets, so the left-out list is drawn under the same sources as the total.
    if (agent_.asker.sources) plan = agent_.asker.limit(std::move(plan));
    SpendingAnswer spending;
    try {
        spending = agent_.asker.withStore([&](ImportStore& s) { return Spending::answer(plan, s); });
    } catch (const AmountTooLarge& error) {
        return error.what();
    }
    // The dereference of cents below relies on this check.
    if (!spending.cents || spending.count <= 0) return "No spending matched.";
    std::vector<std::string> lines{"Total " + AnswerText::money(*spending.cents) + " across " +
                                   std::to_string(spending.count) + " transactions."};
    for (std::size_t i = 0; i < spending.items.size() && i < mostItems; ++i) {
        const SpendingItem& item = spending.items[i];
        const std::int64_t number = agent_.sourceNumber(item.documentID, item.name, "", "", item.cents, item.date);
        lines.push_back("[" + std::to_string(number) + "] " + item.date.value_or("undated") + " " + item.merchant +
                        " " + AnswerText::money(item.cents));
    }
    agent_.ledgers.push_back(spendingTable(spending, plan));
    return joinedLines(lines);
}

// Rows open with a date or "undated", so the total's row is the one that starts with "| Total",
// which is how ledgerTotalStated finds it.
std::string LedgerTool::spendingTable(const SpendingAnswer& answer, const QuestionPlan& plan) {
    std::vector<std::string> lines{"| Date | Paid to | Amount | Source |", "|---|---|---|---|"};
    std::size_t shown = 0;
    for (; shown < answer.items.size() && shown < mostItems; ++shown) {
        const SpendingItem& item = answer.items[shown];
        const std::int64_t number = agent_.sourceNumber(item.documentID, item.name, "", "", item.cents, item.date);
        lines.push_back("| " + item.date.value_or("undated") + " | " + tableCellText(item.merchant) + " | " +
                        AnswerText::money(item.cents) + " | [" + std::to_string(number) + "] |");
    }
    // The amount has to stay the last figure of this row, after the count, because
    // ledgerTotalStated compares the last one it reads.
    lines.push_back("| Total | " + std::to_string(answer.count) + " transactions | " +
                    AnswerText::money(answer.cents.value_or(0)) + " | |");
    // With 52 transactions and 40 rows shown, the note reads "The first 40 of 52 are shown". The
    // empty line before it ends the Markdown table, which would otherwise take the note in as a
    // row.
    if (static_cast<std::int64_t>(shown) < answer.count) {
        lines.push_back("");
        lines.push_back("The first " + std::to_string(shown) + " of " + std::to_string(answer.count) +
                        " are shown; all are in the total.");
    }
    const auto leftOut = agent_.asker.withStore([&](ImportStore& s) { return Spending::leftOut(plan, s); });
    if (!leftOut.empty()) {
        lines.push_back("");
        lines.push_back("**Left out of the total:**");
        for (std::size_t i = 0; i < leftOut.size() && i < mostItems; ++i) {
            const auto& [item, reason] = leftOut[i];
            const std::int64_t number = agent_.sourceNumber(item.documentID, item.name, "", "", item.cents, item.date);
            lines.push_back("- " + item.date.value_or("undated") + " " + tableCellText(item.merchant) + " " +
                            AnswerText::money(item.cents) + ": " + reason + " [" + std::to_string(number) + "]");
        }
    }
    return joinedLines(lines);
}

// A pipe would open another cell, a line break would end the row, and brackets could pass for a
// source mark. The characters are deleted with no space put in, so "A|B [2]" becomes "AB 2".
std::string LedgerTool::tableCellText(const std::string& text) {
    static const Regex dropped("[|\\[\\]*_`\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}]");
    return utf8(dropped.replacingAll(u16(text), UText16()));
}

bool LedgerTool::ledgerTotalStated(const std::string& table, const std::set<std::string>& figures) {
    std::size_t start = 0;
    while (start <= table.size()) {
        // The last line has no newline after it: min turns npos into the table's size, so start
        // then passes the end and the loop stops.
        const std::size_t end = std::min(table.find('\n', start), table.size());
        const std::string line = table.substr(start, end - start);
        if (line.starts_with("| Total")) {
            // The first total row decides the result, and a row without a figure counts as not
            // stated.
            const std::vector<AnswerChecks::Figure> found = AnswerChecks::answerFigures(line);
            return !found.empty() && figures.contains(found.back().canonical);
        }
        start = end + 1;
    }
    return false;
}

} // namespace qor
