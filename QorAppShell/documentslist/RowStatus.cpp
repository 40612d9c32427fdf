/*
 * Turns a library row into the short texts shown with it. The status is settled in order: a live
 * reading step, then the stored import status, then a possible duplicate, then the title.
 * readingSteps builds the lookup that RowStatus::of searches by row id, so both must use the same
 * ids.
 */
#include "documentslist/RowStatus.h"

#include "appcore/LedgerText.h"
#include "appcore/StoredDate.h"
#include "appcore/TimeOfDay.h"
#include "helpers/CalendarLogic.h"
#include "library/ImportLines.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/core/ImportStatus.h>

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace qor {

namespace {

// The name line above shows the issuer: a title made only of its words would say it twice.
bool repeatsIssuer(const std::string& title, const std::string& issuer) {
    static const QRegularExpression between(QStringLiteral("[^\\p{L}\\p{N}]+"));
    // Case and punctuation are dropped, so "WASSERVERBAND emsland." counts as a repeat of
    // "Wasserverband Emsland GmbH".
    const QStringList titleWords = QString::fromStdString(title).toCaseFolded().split(between, Qt::SkipEmptyParts);
    const QStringList issuerWords = QString::fromStdString(issuer).toCaseFolded().split(between, Qt::SkipEmptyParts);
    // all_of is true for no words, so without the first check a title of punctuation alone would
    // count as a repeat.
    return !titleWords.isEmpty() &&
           std::ranges::all_of(titleWords, [&](const QString& word) { return issuerWords.contains(word); });
}

} // namespace

QString RowStatus::text(const ReadingStep& step) { return readingStepText(step); }

RowStatus RowStatus::of(const LibraryRow& row, const ReadingSteps& steps) {
    // The reading list is the live one: a row read before its document was taken to be read is
    // still queued, while it is already being read.
    const auto step = steps.find(row.id);
    // A step left in the list for a failed or saved row is ignored: the stored status wins.
    if (step != steps.end() && (row.status == ImportStatus::queued || row.status == ImportStatus::reading))
        return {text(step->second), PillStyle::secondary};
    switch (row.status) {
    case ImportStatus::queued:
        return {QStringLiteral("Waiting to be read"), PillStyle::secondary};
    case ImportStatus::reading:
        return {QStringLiteral("Reading\u2026"), PillStyle::secondary};
    case ImportStatus::failed:
        return {QStringLiteral("Couldn't be read"), PillStyle::destructive};
    case ImportStatus::saved:
        break;
    }
    // Comes before the title, so a possible duplicate never shows its title here.
    if (row.duplicateOf) return {QStringLiteral("Possible duplicate"), PillStyle::warning};
    if (row.title && row.issuer && !repeatsIssuer(*row.title, *row.issuer))
        return {QString::fromStdString(*row.title), std::nullopt};
    return {};
}

ReadingSteps readingSteps(const std::vector<ReadingProgress>& reading) {
    ReadingSteps steps;
    for (const ReadingProgress& progress : reading) steps[progress.id] = progress.step;
    return steps;
}

QString documentDayText(const std::optional<std::string>& date) {
    if (!date) return QStringLiteral("\u2014");
    const QString text = QString::fromStdString(*date);
    // Text that is no real day, such as "2024-02-30", is returned unchanged.
    const QDate day = storedDate(text);
    return day.isValid() ? payablesDisplayDate(text) : text;
}

QString addedDayText(double addedAt) {
    // Converted to local time before the date is taken, as an instant late in the UTC day may fall
    // on the next day locally.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(addedAt)).toLocalTime();
    return formatDateSkeleton(local.date(), "yMd");
}

QString addedTimeText(double addedAt) {
    return timeOfDayText(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(addedAt)).toLocalTime().time());
}

QString amountText(const LibraryRow& row) {
    // Tests for a missing total, not for zero: 0 cents still gets a text.
    if (!row.totalCents) return {};
    return QString::fromStdString(
        HomeCurrency::currencyText(*row.totalCents, row.currency.value_or(HomeCurrency::cachedCode())));
}

} // namespace qor
