#pragma once

// What a document row shows beside its name: the wording of a reading step, the status (a pill
// while it waits, is read, failed or may be a copy; a saved document's title under its issuer,
// where it says more than the issuer), the document's day and its amount.

#include "controls/Pill.h"

#include <store/documents/LibraryRow.h>
#include <store/documents/ReadingProgress.h>

#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace qor {

// The step of every document being read, by id.
using ReadingSteps = std::unordered_map<std::int64_t, ReadingStep>;

struct RowStatus {
    QString label;
    std::optional<PillStyle> pill; // none: plain muted text
    bool empty() const { return label.isEmpty(); }

    // "Reading pages: 3 of 12", "Reading…", "Writing summary", "Building card"
    static QString text(const ReadingStep& step);
    static RowStatus of(const LibraryRow& row, const ReadingSteps& steps);
};

ReadingSteps readingSteps(const std::vector<ReadingProgress>& reading);
// "—" without a date; the stored day shown in the locale, never shifted by the time zone; any
// other stored text as it is.
QString documentDayText(const std::optional<std::string>& date);
// When a document was added, in the user's zone and locale: the numeric date without time, and the
// shortened time without date.
QString addedDayText(double addedAt);
QString addedTimeText(double addedAt);
// The amount as currency, empty without one.
QString amountText(const LibraryRow& row);

} // namespace qor
