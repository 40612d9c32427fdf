#pragma once

// The read fields of a document's card laid out in fixed sections: "Details", "Account",
// "Holdings", "Activity" and, for cards with a CSV form, "Export". A row is shown when the card
// holds a value for it, whatever the type; the type decides only whether the due-date and expiry
// rows are offered without a read date, and whether the card can be exported as CSV.

#include "infopane/InfoSection.h"

#include <cards/DocumentCard.h>

#include <cards/CardField.h>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qor {

struct InfoLine {
    QString label;
    QString value;
    bool operator==(const InfoLine&) const = default;
};

namespace DocumentInfoSections {

// The eleven read rows of "Details" that have values, in order.
std::vector<InfoLine> detailLines(const DocumentCard& card);
// The account rows of a statement record that have values, in order.
std::vector<InfoLine> accountLines(const CardStatement& statement, const std::optional<std::string>& currency);
bool offersDueDate(const DocumentCard& card);
bool offersExpiry(const DocumentCard& card);
// "VTI · Vanguard Total Stock", or the name alone.
QString holdingLabel(const CardHolding& holding);
// "1 share", "2.5 shares".
QString sharesText(double shares, const QString& locale);
// Invoice.pdf gives Invoice.csv; any other name gets ".csv" added.
QString csvFileName(const QString& fileName);

struct Hooks {
    // Writes the exported bytes to the chosen file, recorded in the document's history.
    std::function<void(const QString& path, const std::string& bytes)> exportFile;
    // The correction row of one field.
    std::function<QWidget*(CardField)> correction;
};

// The sections that apply to the card, in order.
std::vector<InfoSection*> build(const DocumentCard& card, const QString& fileName, const Hooks& hooks, QWidget* parent);

} // namespace DocumentInfoSections
} // namespace qor
