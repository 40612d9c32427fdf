#pragma once

// What was read from two documents, field by field, with the fields that differ marked; and the
// short texts the duplicates page names a document and a match reason with.

#include <cards/DocumentCard.h>
#include <store/documents/LibraryRow.h>

#include <QString>
#include <optional>
#include <vector>

namespace qor {

struct DuplicateFact {
    QString label;
    QString newValue;
    QString existing;
    bool compared = true;
    bool differs() const { return compared && newValue != existing; }
    bool same() const { return newValue == existing; }
    friend bool operator==(const DuplicateFact&, const DuplicateFact&) = default;
};

inline const QString missingValue = QStringLiteral("\u2014");

// The eight values of one side, in the order "Type", "From", "Number", "Date", "Due", "Amount",
// "Pages", "Added"; a missing one is "—".
std::vector<QString> duplicateFactValues(const LibraryRow& row, const std::optional<DocumentCard>& card);
// A row per label that either side has a value for; every label but "Added" is compared.
std::vector<DuplicateFact> duplicateFacts(const LibraryRow& newRow, const std::optional<DocumentCard>& newCard,
                                          const LibraryRow& existing, const std::optional<DocumentCard>& existingCard);
// "What's different", or "Nothing differs in what was read".
QString duplicateFactsHeading(const std::vector<DuplicateFact>& facts);
// The spoken line of one row.
QString duplicateFactSpoken(const DuplicateFact& fact);

// The issuer (else the file name), the type, the day and the amount that are there, joined.
QString duplicateSummary(const LibraryRow& row, const QString& separator);
// "the same statement (issuer, date, total, transactions)" → "same statement"
QString shortDuplicateReason(const QString& reason);
// A stored day as the tables show it; a text that is no day as it was stored.
QString duplicateDayText(const std::optional<std::string>& day);
// When the row was added, as abbreviated month, day and year in the person's time zone.
QString duplicateAddedText(double addedAt);

} // namespace qor
