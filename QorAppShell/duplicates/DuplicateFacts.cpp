/*
 * Turns two library rows and their optional cards into display texts and pairs them into labelled
 * facts. Every value is text by the time it is compared, so two values differ only if they would
 * read differently. The heading and the spoken line are then drawn from the finished facts, while
 * the summary and the short reason stand apart from them.
 */
#include "duplicates/DuplicateFacts.h"

#include "appcore/LedgerText.h"
#include "appearance/TextHelpers.h"
#include "helpers/CalendarLogic.h"

#include <store/documents/DocumentDetail.h>

#include <QDate>
#include <QDateTime>

namespace qor {
namespace {

// The order must match that of duplicateFactValues, as duplicateFacts joins the two by index.
const char* const labels[] = {"Type", "From", "Number", "Date", "Due", "Amount", "Pages", "Added"};

// An empty text counts as missing too, so it can't show as a blank cell.
QString orMissing(const std::optional<QString>& text) { return text && !text->isEmpty() ? *text : missingValue; }

std::optional<QString> qtext(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

// The card's own reference wins; a statement without one is named by the last four of its account,
// such as "ending 1234". Without a card there is no number.
std::optional<QString> numberOf(const std::optional<DocumentCard>& card) {
    if (!card) return std::nullopt;
    if (card->reference) return QString::fromStdString(*card->reference);
    if (card->statement)
        if (const auto four = card->statement->accountLastFour())
            return QStringLiteral("ending ") + QString::fromStdString(*four);
    return std::nullopt;
}

} // namespace

QString duplicateDayText(const std::optional<std::string>& day) {
    if (!day || day->empty()) return missingValue;
    const QString stored = QString::fromStdString(*day);
    const QString shown = payablesDisplayDate(stored);
    // A text that payablesDisplayDate can't show comes back as the missing mark; the stored text
    // is more use to the reader than a dash.
    return shown == missingValue ? stored : shown;
}

QString duplicateAddedText(double addedAt) {
    // Seconds to milliseconds: 1.5 becomes 1500.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(addedAt * 1000));
    return formatDateSkeleton(at.toLocalTime().date(), "yMMMd");
}

std::vector<QString> duplicateFactValues(const LibraryRow& row, const std::optional<DocumentCard>& card) {
    return {
        orMissing(row.type ? std::optional(QString::fromStdString(humanizedKey(*row.type))) : std::nullopt),
        orMissing(qtext(row.issuer)),
        orMissing(numberOf(card)),
        duplicateDayText(row.date),
        duplicateDayText(row.dueDate),
        row.totalCents ? ledgerMoneyText(*row.totalCents, false) : missingValue,
        row.pages ? inflectedCount(*row.pages, QStringLiteral("page")) : missingValue,
        duplicateAddedText(row.addedAt),
    };
}

std::vector<DuplicateFact> duplicateFacts(const LibraryRow& newRow, const std::optional<DocumentCard>& newCard,
                                          const LibraryRow& existing, const std::optional<DocumentCard>& existingCard) {
    const std::vector<QString> a = duplicateFactValues(newRow, newCard),
                               b = duplicateFactValues(existing, existingCard);
    std::vector<DuplicateFact> facts;
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        // Only a row missing on both sides is left out. With one side missing, the dash is
        // compared with the other's value and the row counts as a difference.
        if (a[i] == missingValue && b[i] == missingValue) continue;
        const QString label = QString::fromLatin1(labels[i]);
        // "Added" is shown but not compared, so different days there neither mark the row nor
        // change the heading.
        facts.push_back({label, a[i], b[i], label != QStringLiteral("Added")});
    }
    return facts;
}

QString duplicateFactsHeading(const std::vector<DuplicateFact>& facts) {
    for (const DuplicateFact& fact : facts)
        if (fact.differs()) return QStringLiteral("What's different");
    return QStringLiteral("Nothing differs in what was read");
}

// Three cases: "Number differs: new 17, existing 18", "Number: 17, both", and last a row that is
// not compared but has unequal values, which is read out without the word "differs".
QString duplicateFactSpoken(const DuplicateFact& fact) {
    if (fact.differs())
        return fact.label + QStringLiteral(" differs: new ") + fact.newValue + QStringLiteral(", existing ") +
               fact.existing;
    if (fact.same()) return fact.label + QStringLiteral(": ") + fact.newValue + QStringLiteral(", both");
    return fact.label + QStringLiteral(": new ") + fact.newValue + QStringLiteral(", existing ") + fact.existing;
}

QString duplicateSummary(const LibraryRow& row, const QString& separator) {
    QStringList parts;
    // The name stands in for a missing or empty issuer, so there is at least one part and no
    // leading separator.
    parts << (row.issuer && !row.issuer->empty() ? QString::fromStdString(*row.issuer)
                                                 : QString::fromStdString(row.name));
    if (row.type && !row.type->empty()) parts << QString::fromStdString(humanizedKey(*row.type));
    if (row.date && !row.date->empty()) parts << duplicateDayText(row.date);
    if (row.totalCents) parts << ledgerMoneyText(*row.totalCents, false);
    return parts.join(separator);
}

QString shortDuplicateReason(const QString& reason) {
    const QStringList pieces = reason.split(QLatin1Char('('), Qt::SkipEmptyParts);
    // The text before the first bracket is the reason itself. With nothing left after the split,
    // as for an empty reason, the input is used as it came.
    QString first = pieces.isEmpty() ? reason : pieces.first();
    if (first.startsWith(QStringLiteral("the "))) first = first.mid(4);
    // Cutting at the bracket leaves the blank before it on the piece, so trimming comes last.
    return trimBlanks(first);
}

} // namespace qor
