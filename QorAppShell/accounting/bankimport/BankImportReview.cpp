/*
 * Turns the results of reading a bank file into the text of the import review, and serves the
 * readable lines to a table view. The free functions keep no state: each builds its sentence from
 * the parse result, the column mapping or a check passed in, so the same input gives the same
 * wording. Row numbers count from 1 in the file, while mapped columns count from 0. The sheet
 * calls these functions each time it refreshes and decides from its own state which sentences to
 * show. The preview model shares its lines and statuses with the read that made them, and setLines
 * swaps both together.
 */
#include "accounting/bankimport/BankImportReview.h"
#include "appearance/TextHelpers.h"

#include "appcore/LedgerText.h"

#include <base/HomeCurrency.h>
#include <services/Inflected.h>
#include <books/JournalEntry.h>
#include <theme/Theme.h>

#include <algorithm>
#include <set>

namespace qor {

namespace {

// A counted phrase whose number is grouped as the locale writes it, like every other count the
// review shows beside it.
QString groupedCount(const std::string& phrase, std::int64_t count) {
    // The phrase arrives with its number already written in plain digits, so only that leading
    // number is swapped for the grouped form. In a locale that groups with commas, "1234 rows"
    // becomes "1,234 rows". A phrase that doesn't start with the number is returned as it came.
    QString text = QString::fromStdString(phrase);
    const QString plain = QString::number(count);
    if (text.startsWith(plain)) text.replace(0, plain.size(), groupedNumber(count));
    return text;
}

QString statusText(BankCSV::Status status) {
    switch (status) {
    case BankCSV::Status::new_:
        return QStringLiteral("New");
    case BankCSV::Status::duplicate:
        return QStringLiteral("Already imported");
    case BankCSV::Status::flipped:
        return QStringLiteral("Opposite sign");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // warns about unhandled enumerators can point here when a status is added.
    return {};
}

} // namespace

QString countedRows(std::int64_t count) {
    // The number goes in twice: once for the phrase to agree with, giving "1 row" or "2 rows", and
    // once to be regrouped. The cast matches %lld on platforms where a 64-bit integer isn't a long
    // long.
    return groupedCount(inflected("^[%lld row](inflect: true)", static_cast<long long>(count)), count);
}

// Statuses exist only for the lines that could be read, so fresh, duplicates and flipped come from
// them, while the total comes from the parse. With 10 lines, 2 rejected rows, 1 foreign row and 3
// set aside, the total is 16, though only 10 statuses were counted.
ReviewCounts importCounts(const BankCSVLines& parsed, const std::vector<BankCSV::Status>& statuses) {
    ReviewCounts counts;
    for (BankCSV::Status status : statuses) {
        // Each comparison adds 0 or 1, so a status raises exactly one of the three counts.
        counts.fresh += status == BankCSV::Status::new_;
        counts.duplicates += status == BankCSV::Status::duplicate;
        counts.flipped += status == BankCSV::Status::flipped;
    }
    counts.total = static_cast<std::int64_t>(parsed.lines.size() + parsed.rejected.size() + parsed.foreign.size() +
                                             parsed.setAside.size());
    counts.setAside = static_cast<std::int64_t>(parsed.setAside.size());
    return counts;
}

QString rowListText(const std::vector<std::int64_t>& rows) {
    QStringList shown;
    for (std::size_t i = 0; i < std::min<std::size_t>(8, rows.size()); ++i) shown << groupedNumber(rows[i]);
    // The ellipsis follows the eighth number directly: rows 2 to 10 read "2, 3, 4, 5, 6, 7, 8,
    // 9…". Exactly eight rows get none, and an empty list gives an empty text.
    return shown.join(QStringLiteral(", ")) + (rows.size() > 8 ? QStringLiteral("\u2026") : QString());
}

QString heldRowsWarning(const HeldLines& held, const std::vector<LedgerAccount>& accounts) {
    // Stays as the wording when no account in the list has the held lines' id.
    QString name = QStringLiteral("another account");
    for (const LedgerAccount& account : accounts)
        if (account.id == held.account) name = QString::fromStdString(account.name);
    // Both values go into one arg call, which fills the places in a single pass. An account name
    // that itself contains "%1" or "%2" is therefore shown as written.
    if (held.count == 1)
        return QStringLiteral("%1 of these rows is already in %2. Importing it here counts it twice.")
            .arg(groupedNumber(held.count), name);
    return QStringLiteral("%1 of these rows are already in %2. Importing them here counts them twice.")
        .arg(groupedNumber(held.count), name);
}

QString rejectedRowsWarning(const BankCSVLines& parsed, const BankCSVMapping& mapping) {
    const auto all = [&](std::initializer_list<BankRowProblem> kinds) {
        // all_of is true for an empty range, so without this test a parse that gives no reasons
        // would be reported as lacking only dates.
        return !parsed.problems.empty() &&
               std::all_of(parsed.problems.begin(), parsed.problems.end(), [&](const auto& p) {
                   return std::find(kinds.begin(), kinds.end(), p.second) != kinds.end();
               });
    };
    // The warning names what the rows lack when they all lack the same.
    QString what = mapping.amount && mapping.direction
                       ? QStringLiteral("date, the amount or whether it's a debit or credit")
                       : QStringLiteral("date or amount");
    // A missing cell and an unreadable one count as the same lack. Rows 3 (noDate) and 7 (date)
    // give "Can't read the date in rows 3, 7, so they won't be imported.", while a mix of date and
    // amount problems keeps the wider wording chosen above.
    if (all({BankRowProblem::noDate, BankRowProblem::date}))
        what = QStringLiteral("date");
    else if (all({BankRowProblem::noAmount, BankRowProblem::amount}))
        what = QStringLiteral("amount");
    else if (all({BankRowProblem::direction}))
        what = QStringLiteral("whether it's a debit or credit");
    const std::vector<std::int64_t>& rejected = parsed.rejected;
    // Number and pronoun are settled together here, because the sentence goes on with "won't be
    // imported" for one row and for several.
    const QString rows = rejected.size() == 1 ? QStringLiteral("row %1, so it").arg(rowListText(rejected))
                                              : QStringLiteral("rows %1, so they").arg(rowListText(rejected));
    // Columns that read the other rows are right: then the rows themselves are at fault.
    QString advice = parsed.lines.empty() && parsed.foreign.empty() ? QStringLiteral("Check the columns above.")
                                                                    : QStringLiteral("Check those rows in the file.");
    // No date read at all: the dates may be written in a form the usual readings miss.
    if (what == QStringLiteral("date") && parsed.lines.empty() && parsed.foreign.empty())
        advice = QStringLiteral("Check the Date column above, or give the dates\u2019 pattern.");
    return QStringLiteral("Can't read the ") + what + QStringLiteral(" in ") + rows +
           QStringLiteral(" won't be imported. ") + advice;
}

QString rowProblemText(BankRowProblem problem, const std::vector<std::string>& row, const BankCSVMapping& mapping) {
    const auto cell = [&](const std::optional<std::int64_t>& column) {
        // Rows may have fewer cells than the mapping expects. An unset, negative or too large
        // column gives an empty text instead of reading past the row's end.
        if (!column || *column < 0 || *column >= static_cast<std::int64_t>(row.size())) return QString();
        return QString::fromStdString(BankCSV::trimmed(row[static_cast<std::size_t>(*column)]));
    };
    const auto quoted = [](const QString& text) { return QStringLiteral("\u201C") + text + QStringLiteral("\u201D"); };
    switch (problem) {
    case BankRowProblem::noDate:
        return QStringLiteral("no date");
    case BankRowProblem::date:
        // With a pattern given, the message shows it beside the cell, so that the person can
        // compare the two.
        if (mapping.datePattern)
            return QStringLiteral("can't read the date ") + quoted(cell(mapping.date)) + QStringLiteral(" as ") +
                   QString::fromStdString(*mapping.datePattern);
        return QStringLiteral("can't read the date ") + quoted(cell(mapping.date));
    case BankRowProblem::noAmount:
        return QStringLiteral("no amount");
    case BankRowProblem::amount: {
        // The money reads without the fee: the fee is what cannot be read.
        BankCSVMapping withoutFee = mapping;
        // The fee is cleared on a copy, and the row is then tested again with it. If no problem is
        // left, the fee cell is quoted; otherwise the money cell is.
        withoutFee.fee.reset();
        if (mapping.fee && !BankCSV::problem(row, withoutFee, false))
            return QStringLiteral("can't read the fee ") + quoted(cell(mapping.fee));
        QString text = cell(mapping.amount);
        // Without a single amount column, the debit cell is quoted unless it is empty, and then
        // the credit cell. An empty debit beside a credit of "12.3.4" gives: can't read the amount
        // “12.3.4”.
        if (!mapping.amount) text = cell(mapping.debit).isEmpty() ? cell(mapping.credit) : cell(mapping.debit);
        return QStringLiteral("can't read the amount ") + quoted(text);
    }
    case BankRowProblem::direction: {
        // An empty cell and an unknown word both arrive as the same problem, so the cell's text
        // decides which of the two is said.
        const QString word = cell(mapping.direction);
        return word.isEmpty() ? QStringLiteral("no debit or credit")
                              : quoted(word) + QStringLiteral(" is neither a debit nor a credit");
    }
    }
    return {};
}

QStringList rejectedRowSamples(const BankCSVLines& parsed, const BankRows& rows, const BankCSVMapping& mapping) {
    QStringList samples;
    // The limit is on the rejected numbers looked at, not on the samples made: a number skipped
    // below still uses one of the three turns.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, parsed.rejected.size()); ++i) {
        const std::int64_t n = parsed.rejected[i];
        // Row numbers start at 1, so row 1 is rows[0]. The check keeps the subtraction below
        // inside the file's rows.
        if (n < 1 || n > static_cast<std::int64_t>(rows.size())) continue;
        const std::vector<std::string>& row = rows[static_cast<std::size_t>(n - 1)];
        QStringList cells;
        for (const std::string& cell : row) cells << QString::fromStdString(cell);
        // Reasons are looked up by row number. A row without one shows its cells alone, with no
        // dash before them.
        const auto problem = parsed.problems.find(n);
        const QString reason = problem == parsed.problems.end()
                                   ? QString()
                                   : rowProblemText(problem->second, row, mapping) + QStringLiteral(" \u2014 ");
        // The number is filled in first, then the reason and the cells in one call. Text from the
        // file therefore goes in last and in one pass, and a "%2" or "%3" inside a cell stays as
        // it is.
        samples << QStringLiteral("Row %1: %2%3").arg(n).arg(reason, cells.join(QStringLiteral(" | ")));
    }
    return samples;
}

QString setAsideRowsWarning(const BankCSVLines& parsed) {
    std::vector<std::int64_t> rows;
    for (const auto& [row, reason] : parsed.setAside) rows.push_back(row);
    // An empty list would take the plural form with no numbers in it. The sheet calls this only
    // when some row is set aside.
    return rows.size() == 1 ? QStringLiteral("Row %1 is set aside, not imported:").arg(rowListText(rows))
                            : QStringLiteral("Rows %1 are set aside, not imported:").arg(rowListText(rows));
}

QString asideReasonText(BankRowAside reason) {
    switch (reason) {
    case BankRowAside::opening:
        return QStringLiteral("the opening balance");
    case BankRowAside::closing:
        return QStringLiteral("the closing balance");
    case BankRowAside::balance:
        return QStringLiteral("a balance after the lines above it");
    case BankRowAside::total:
        return QStringLiteral("a total of the lines");
    case BankRowAside::zero:
        return QStringLiteral("an amount of 0");
    case BankRowAside::notBooked:
        return QStringLiteral("not booked yet, or not approved");
    case BankRowAside::aboveHeader:
        return QStringLiteral("above the row of column names, so not read as a transaction");
    }
    return {};
}

QStringList setAsideRowSamples(const BankCSVLines& parsed, const BankRows& rows) {
    QStringList samples;
    for (const auto& [n, reason] : parsed.setAside) {
        // Counts the samples made, so a row number outside the file is passed over and a later row
        // can take its place.
        if (samples.size() == 3) break;
        if (n < 1 || n > static_cast<std::int64_t>(rows.size())) continue;
        QStringList cells;
        for (const std::string& cell : rows[static_cast<std::size_t>(n - 1)]) cells << QString::fromStdString(cell);
        samples << QStringLiteral("Row %1: %2 \u2014 %3")
                       .arg(n)
                       .arg(asideReasonText(reason), cells.join(QStringLiteral(" | ")));
    }
    return samples;
}

// The cases run from the widest disagreement to none, and their order matters. Of 5 amounts
// checked, 5 disagreeing gives "No amount matches", 1 names that row and 2 to 4 list theirs. The
// turned case is reached only when nothing disagrees.
ReviewCheck balanceCheckText(const BankBalanceCheck& check, const QString& column, bool card) {
    const QString balance = QStringLiteral("the balance in \u201C") + column + QStringLiteral("\u201D");
    const QString advice = QStringLiteral(" Check the columns above and \u201CCharges are positive\u201D.");
    const std::vector<std::int64_t>& off = check.disagreeing;
    if (off.size() == check.checked)
        return {QStringLiteral("No amount matches how ") + balance +
                    QStringLiteral(" changes, so the amounts may be read wrong.") + advice,
                true};
    // The row number is filled into the first piece before the column's name is joined on, so a
    // percent sign in that name is never taken for a place to fill.
    if (off.size() == 1)
        return {QStringLiteral("The amount of row %1 doesn\u2019t match how ").arg(rowListText(off)) + balance +
                    QStringLiteral(" changes, so it may be read wrong.") + advice,
                true};
    if (!off.empty())
        return {QStringLiteral("The amounts of rows %1 don\u2019t match how ").arg(rowListText(off)) + balance +
                    QStringLiteral(" changes, so they may be read wrong.") + advice,
                true};
    // A card's balance may count what is owed, which charges raise.
    if (check.turned && !card)
        return {QStringLiteral("Every amount moves ") + balance +
                    QStringLiteral(" the opposite way, so money out reads as money in. Check \u201CCharges are "
                                   "positive\u201D."),
                true};
    // A card whose amounts all move the balance the opposite way also ends here, as a note and not
    // a warning.
    return {QStringLiteral("Every amount matches how ") + balance + QStringLiteral(" changes."), false};
}

// Each kind compares the figure worked out from the lines with the one the file states, and
// agrees() chooses between a quiet note and a warning. If the file states a closing balance of
// 250.00 and the lines lead from 100.00 to 240.00, the warning shows all three figures.
ReviewCheck statedCheckText(const BankStatedCheck& check) {
    const QString stated = ledgerMoneyText(check.stated, false), read = ledgerMoneyText(check.read, false);
    switch (check.kind) {
    case BankStatedCheck::Kind::balances: {
        const QString opening = ledgerMoneyText(check.opening, false);
        if (check.agrees())
            return {QStringLiteral("The lines take the opening balance of %1 to the closing balance of %2, as the "
                                   "file states.")
                        .arg(opening, stated),
                    false};
        return {QStringLiteral("The lines take the opening balance of %1 to %2, but the file states a closing "
                               "balance of %3. Check the columns above.")
                    .arg(opening, read, stated),
                true};
    }
    case BankStatedCheck::Kind::moneyOut:
    case BankStatedCheck::Kind::moneyIn: {
        const QString what =
            check.kind == BankStatedCheck::Kind::moneyOut ? QStringLiteral("money out") : QStringLiteral("money in");
        // On agreement one figure is enough. Only the warning needs both the sum read and the sum
        // stated.
        if (check.agrees()) return {QStringLiteral("The %1 adds up to %2, as the file states.").arg(what, read), false};
        return {QStringLiteral("The %1 adds up to %2, but the file states %3. Check the columns above.")
                    .arg(what, read, stated),
                true};
    }
    case BankStatedCheck::Kind::total:
        if (check.agrees()) return {QStringLiteral("The lines add up to %1, as the file states.").arg(read), false};
        return {QStringLiteral("The lines add up to %1, but the file states a total of %2. Check the columns above.")
                    .arg(read, stated),
                true};
    }
    return {};
}

QString unsureMoneyWarning(const BankCSVMapping& mapping) {
    // No amount column means the money is read from separate debit and credit columns, so the
    // doubt is which is which. With an amount column, the doubt is whether it is the right one.
    if (!mapping.amount)
        return QStringLiteral("Nothing in this file says which column is money out and which is money in: check "
                              "Debit and Credit below against the file.");
    return QStringLiteral("Nothing in this file says which column holds the amount: check Amount below against the "
                          "file.");
}

QString unsureFeeWarning(const BankCSVMapping& mapping, const QString& column) {
    // The wording follows feeTakenOff, the mapping's own choice of how the fee enters the amount,
    // so that the person can check the direction as well as the column.
    const QString way = mapping.feeTakenOff ? QStringLiteral("taken off each amount")
                                            : QStringLiteral("added to each amount as written");
    return QStringLiteral("\u201C") + column + QStringLiteral("\u201D is read as a fee and ") + way +
           QStringLiteral(", but nothing in this file checks that: check Fee below against the file.");
}

// The sheet keeps Import disabled while this question is open, that is, until the mapping has a
// debit or a credit word.
QString directionQuestionText(const QString& column) {
    return QStringLiteral("\u201C") + column +
           QStringLiteral("\u201D says whether each line is money out or money in, in words this computer "
                          "doesn\u2019t know. Choose which means money out before importing.");
}

// Two rows show how both orders can fit: an amount of 10 with balance 100, then an amount of 10
// with balance 90. Read oldest first, the second row takes 100 to 90, so its 10 is money out. Read
// newest first, the first row takes 90 to 100, so its 10 is money in. The sheet asks this only
// when the target is not a card.
QString rowOrderQuestionText(const QString& column) {
    return QStringLiteral("Nothing in this file shows whether its rows run oldest or newest first, and the balance "
                          "in \u201C") +
           column +
           QStringLiteral("\u201D fits its amounts either way, with every amount\u2019s sign the other way round. "
                          "Choose how the rows run before importing.");
}

QString signQuestionText(std::size_t lines) {
    // The count only chooses between singular and plural; the number itself isn't shown.
    if (lines == 1)
        return QStringLiteral("The amount in this file carries no sign, and nothing else in it says whether it\u2019s "
                              "money out or money in. Choose which before importing.");
    return QStringLiteral("The amounts in this file carry no sign, and nothing else in it says whether they\u2019re "
                          "money out or money in. Choose which before importing.");
}

QString foreignRowsWarning(const std::map<std::int64_t, std::string>& foreign, const QString& home) {
    std::vector<std::int64_t> rows;
    std::set<std::string> codes;
    // The map gives the rows in ascending order, and the set keeps each currency code once,
    // sorted. Rows 4 (USD), 7 (EUR) and 9 (USD) with GBP at home read "Rows 4, 7, 9 are in EUR and
    // USD, not GBP, so they won't be imported".
    for (const auto& [row, code] : foreign) rows.push_back(row), codes.insert(code);
    const QString first = rows.size() == 1 ? QStringLiteral("Row %1 is").arg(rowListText(rows))
                                           : QStringLiteral("Rows %1 are").arg(rowListText(rows));
    QStringList names;
    for (const std::string& code : codes) names << QString::fromStdString(code);
    // value(0) gives an empty text for an empty list, where last() would not be allowed. Three
    // codes are joined with a comma and then "and".
    QString list = names.size() <= 1 ? names.value(0)
                                     : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                                           QStringLiteral(" and ") + names.last();
    const QString pronoun = rows.size() == 1 ? QStringLiteral("it") : QStringLiteral("they");
    return first + QStringLiteral(" in ") + list + QStringLiteral(", not ") + home + QStringLiteral(", so ") + pronoun +
           QStringLiteral(" won't be ") + QStringLiteral("imported: amounts aren't converted.");
}

// Rejected, foreign and flipped rows count in the total but get no part of their own here, since
// the sheet warns of them separately. With 12 fresh of 20, 5 duplicates and 2 set aside, the text
// is "12 of 20 rows will be imported · 5 already imported, skipped · 2 set aside, listed below",
// and the one row left over belongs to those warnings.
QString importSummaryText(const ReviewCounts& counts, const QString& condition) {
    QString text = groupedNumber(counts.fresh) + QStringLiteral(" of ") + countedRows(counts.total) +
                   QStringLiteral(" will be imported");
    // The condition joins the first part directly, before any separator, so that it qualifies only
    // what will be imported.
    if (!condition.isEmpty()) text += QLatin1Char(' ') + condition;
    if (counts.duplicates > 0)
        text += QStringLiteral(" \u00B7 ") + groupedNumber(counts.duplicates) +
                QStringLiteral(" already imported, skipped");
    // Listed below the preview, whose first rows come first.
    if (counts.setAside > 0)
        text +=
            QStringLiteral(" \u00B7 ") + groupedNumber(counts.setAside) + QStringLiteral(" set aside, listed below");
    return text;
}

QString flippedRowsWarning(std::int64_t flipped) {
    return countedRows(flipped) + QStringLiteral(" imported before with the opposite ") +
           QStringLiteral("sign, so skipped. Change \u201CCharges are positive\u201D, or delete ") +
           QStringLiteral("those rows on Transactions to import them again.");
}

QString importButtonTitle(std::int64_t fresh, bool committing) {
    // Tested before the count, so the button keeps this title for as long as the import runs.
    if (committing) return QStringLiteral("Importing\u2026");
    return QStringLiteral("Import ") +
           groupedCount(inflected("^[%lld Transaction](inflect: true)", static_cast<long long>(fresh)), fresh);
}

void BankPreviewModel::setLines(std::shared_ptr<const BankCSVLines> p,
                                std::shared_ptr<const std::vector<BankCSV::Status>> s) {
    // Both pointers change inside one reset, so attached views drop their old indexes and never
    // pair new lines with old statuses. Neither pointer may be null, because rowCount and data
    // dereference them without a test; to empty the model, pass empty objects as the sheet's
    // destructor does.
    beginResetModel();
    parsed = std::move(p);
    statuses = std::move(s);
    endResetModel();
}

int BankPreviewModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children. Answering 0 there keeps the
    // model flat for views that ask.
    return parent.isValid() ? 0 : static_cast<int>(parsed->lines.size());
}

// The four columns must stay in step with the switch in data, the titles in headerData and the
// column widths the sheet sets.
int BankPreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant BankPreviewModel::data(const QModelIndex& index, int role) const {
    // Also turns away an index kept from before a reset to a shorter list, which would otherwise
    // read past the lines.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const BankLine& line = parsed->lines[row];
    // Statuses are matched to lines by position. A line without one is shown as new.
    const BankCSV::Status status = row < statuses->size() ? (*statuses)[row] : BankCSV::Status::new_;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            // Only a text that passes as a day is put into display form; anything else is shown as
            // it stands.
            return isDayText(line.date) ? payablesDisplayDate(QString::fromStdString(line.date))
                                        : QString::fromStdString(line.date);
        case 1:
            return QString::fromStdString(line.description);
        case 2:
            return ledgerMoneyText(line.cents, false);
        default:
            return statusText(status);
        }
    }
    if (role == Qt::AccessibleTextRole) {
        // A row is read as one element: every cell speaks the whole line.
        QStringList parts;
        // Calls data again for each column with the display role, which cannot come back to this
        // branch, so the recursion ends after one level. The spoken text is date, description,
        // amount and status, the same whichever cell has focus.
        for (int column = 0; column < columnCount(); ++column)
            parts << data(index.siblingAtColumn(column), Qt::DisplayRole).toString();
        return parts.join(QStringLiteral(", "));
    }
    if (role == Qt::ForegroundRole) {
        // Only the status cell of a new line takes the success colour. Its other cells use the
        // normal text colour, and lines that will be skipped are muted across the whole row.
        if (index.column() == 3 && status == BankCSV::Status::new_) return Theme::color(Theme::Color::success);
        return Theme::color(status == BankCSV::Status::new_ ? Theme::Color::foreground : Theme::Color::mutedForeground);
    }
    if (role == Qt::TextAlignmentRole)
        return index.column() == 2 ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant BankPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // Answered before the test for the display role below, which would otherwise return first and
    // leave the Amount title out of line with its right-aligned figures.
    if (role == Qt::TextAlignmentRole)
        return section == 2 ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    static const QStringList titles = {QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Amount"),
                                       QStringLiteral("Status")};
    // value() gives an empty text for a section beyond the list instead of failing.
    return titles.value(section);
}

} // namespace qor

#include "moc_BankImportReview.cpp"
