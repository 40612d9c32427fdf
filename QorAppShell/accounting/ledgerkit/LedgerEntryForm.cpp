/*
 * Reads the typed texts of a journal entry into minor units, checks them and turns them into
 * journal lines. The texts stay the stored state: totals, checks and output parse them again at
 * each call, so there is no cached number to keep in step. problem finds the message to show,
 * isReady joins it with the balance and description checks, and journalLines gives the full entry
 * once isReady holds.
 */
#include "accounting/ledgerkit/LedgerEntryForm.h"

#include <bank/BankCSV.h>
#include <base/HomeCurrency.h>
#include <base/Money.h>
#include <books/LedgerAccount.h>

#include <QRegularExpression>

namespace qor {
namespace {

// Trims tabs and Unicode space separators, the no-break space among them. Line breaks stay, unlike
// with QString::trimmed.
QString trimmedHorizontally(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && horizontal(text[start])) ++start;
    while (end > start && horizontal(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// An unreadable text looks like 0 here, so a caller that must tell it from a blank one has to ask
// ledgerCents or problem.
std::int64_t readOrZero(const QString& text) { return ledgerCents(text).value_or(0); }

// The member pointer picks the column, debit or credit. Unreadable texts are left out of the sum,
// so a total can show while problem still reports one of its lines.
std::int64_t total(const std::vector<LedgerEntryForm::Line>& lines, QString LedgerEntryForm::Line::*side) {
    std::vector<std::int64_t> amounts;
    for (const auto& line : lines)
        if (const auto cents = ledgerCents(line.*side)) amounts.push_back(*cents);
    // A column past 64 bits shows no total; posting it is refused.
    return Money::orElse(std::int64_t{0}, [&] { return Money::sum(amounts); });
}

// Zero becomes an empty text, so the unused side of a stored line shows as a blank field, which
// ledgerCents reads as 0 again.
QString amountText(std::int64_t cents) {
    if (cents == 0) return {};
    return QString::fromStdString(HomeCurrency::plainAmountText(cents, HomeCurrency::cachedCode()));
}

} // namespace

std::optional<std::int64_t> ledgerCents(const QString& text) {
    const QString trimmed = trimmedHorizontally(text);
    if (trimmed.isEmpty()) return 0;
    const auto cents = BankCSV::parseCents(trimmed.toStdString(), HomeCurrency::minorUnitsPerUnit(), false);
    if (!cents || *cents < 0) return std::nullopt;
    return cents;
}

QString ledgerAmountProblem(const QString& text) {
    static const QString positive = QStringLiteral("Amounts are positive numbers, like 12.50.");
    const QString plain = QString::fromStdString(BankCSV::stripCurrency(trimmedHorizontally(text).toStdString()));
    static const QRegularExpression number(QStringLiteral("^\\+?([0-9][0-9,' ]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch match = number.match(plain);
    if (!match.hasMatch()) return positive;
    // Counts digits alone, so the separators in "1,234,567" do not add to its 7.
    const qsizetype whole = match.captured(1).count(QRegularExpression(QStringLiteral("[0-9]")));
    const int decimals = HomeCurrency::decimals(HomeCurrency::cachedCode());
    if (whole > 13) return QStringLiteral("Amounts have at most 13 digits before the decimal point.");
    // With two decimals, "12.345" captures "345" and gets this message, while "abc" has already
    // failed the pattern above.
    if (match.captured(2).size() > decimals)
        return decimals == 0 ? QStringLiteral("Amounts are whole numbers in this currency, like 12.")
                             : QStringLiteral("Amounts have at most %1 decimals, like 12.50.").arg(decimals);
    return positive;
}

bool isLedgerAccountCode(const QString& text) {
    if (text.size() != 4) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The explicit lines() starts from an empty list. Without it the member's default would put two
// blank lines ahead of the stored ones.
LedgerEntryForm::LedgerEntryForm(const QString& text, const std::vector<JournalLine>& stored)
    : description(text), lines() {
    for (const JournalLine& line : stored)
        lines.push_back({QUuid::createUuid(), line.accountID, amountText(line.debit), amountText(line.credit)});
}

std::int64_t LedgerEntryForm::debitTotal() const { return total(lines, &Line::debit); }

std::int64_t LedgerEntryForm::creditTotal() const { return total(lines, &Line::credit); }

bool LedgerEntryForm::hasTwoCompleteLines() const {
    int complete = 0;
    for (const Line& line : lines)
        if (line.account && (readOrZero(line.debit) > 0 || readOrZero(line.credit) > 0)) ++complete;
    return complete > 1;
}

std::optional<QString> LedgerEntryForm::problem() const {
    auto unreadable = [](const QString& text) { return !trimmedHorizontally(text).isEmpty() && !ledgerCents(text); };
    for (const Line& line : lines)
        for (const QString* side : {&line.debit, &line.credit})
            if (unreadable(*side)) return ledgerAmountProblem(*side);
    // This pass is reached once every amount has read, so a 0 from readOrZero now means blank or
    // zero and not unreadable.
    for (const Line& line : lines)
        if (readOrZero(line.debit) > 0 && readOrZero(line.credit) > 0)
            return QStringLiteral("Each line takes a debit or a credit, not both.");
    for (const Line& line : lines) {
        if (line.account) continue;
        // Sides too large to add up still hold an amount.
        if (Money::orElse(true, [&] { return Money::add(readOrZero(line.debit), readOrZero(line.credit)) > 0; }))
            return QStringLiteral("Pick an account for every line with an amount.");
    }
    return std::nullopt;
}

bool LedgerEntryForm::hasDescription() const { return !trimmedHorizontally(description).isEmpty(); }

// Debits above 0 refuse a blank form, whose totals match at 0, and also two columns that are both
// too large to add, since total gives 0 for each.
bool LedgerEntryForm::isReady() const {
    const std::int64_t debits = debitTotal();
    return debits == creditTotal() && debits > 0 && hasTwoCompleteLines() && !problem() && hasDescription();
}

// Skips lines without an account, and a line with both sides would keep just its debit. problem
// refuses both cases when amounts are involved, so check isReady first.
std::vector<JournalLine> LedgerEntryForm::journalLines() const {
    std::vector<JournalLine> out;
    for (const Line& line : lines) {
        if (!line.account) continue;
        const std::int64_t debit = readOrZero(line.debit);
        const std::int64_t credit = readOrZero(line.credit);
        if (debit > 0)
            out.push_back({*line.account, debit, 0});
        else if (credit > 0)
            out.push_back({*line.account, 0, credit});
    }
    return out;
}

} // namespace qor
