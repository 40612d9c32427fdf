/*
 * Condenses one entity's documents into four summary figures and a count per document type, then
 * lays both out as cards and pills. The two static functions do the work from the entity alone and
 * need no widget; the constructor calls each once and only arranges what they return. Nothing is
 * recalculated later, so a changed entity needs a new widget.
 */
#include "people/EntityOverview.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/TextHelpers.h"
#include "controls/FlowLayout.h"
#include "controls/Pill.h"
#include "controls/StatCard.h"
#include "controls/ToneLabel.h"
#include "people/EntityReviewRow.h"

#include <base/DocumentKind.h>
#include <base/HomeCurrency.h>
#include <store/documents/DocumentDetail.h>
#include <theme/Theme.h>

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace qor {

namespace {

const QString dash = QStringLiteral("\u2014");

// Decides which documents count towards the total amount: duplicates would add the same money
// twice, other currencies cannot be summed with the home currency, and the listed kinds are left
// out whatever total they carry.
bool billsOrPays(const LibraryRow& row) {
    static constexpr DocumentKinds left{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                        DocumentKind::accountStatement, DocumentKind::quote};
    return !row.duplicateOf && row.isHomeCurrency() && !left.contains(row.type);
}

} // namespace

// One pass gathers everything. Days are compared as numbers while the matching original text is
// kept beside them for display; the comparisons are strict, so of equal days the first document's
// text stays.
std::array<EntityOverview::Figure, 4> EntityOverview::figures(const EntityItem& entity) {
    std::optional<double> earliest, latest, due;
    std::optional<std::string> earliestText, latestText, dueText;
    std::int64_t total = 0, summed = 0;
    for (const LibraryRow& row : entity.documents) {
        if (const auto day = EntityItem::day(row.date)) {
            if (!earliest || *day < *earliest) earliest = day, earliestText = row.date;
            if (!latest || *day > *latest) latest = day, latestText = row.date;
        }
        if (const auto day = EntityItem::day(row.dueDate))
            if (!due || *day > *due) due = day, dueText = row.dueDate;
        // The sum is kept in whole cents, and summed counts its documents separately. Totals of
        // 1200 and 350 give 1550 and 2; a printed total of 0 still counts as a document.
        if (billsOrPays(row) && row.totalCents) total += *row.totalCents, ++summed;
    }
    Figure documents{QStringLiteral("Documents"), groupedNumber(qint64(entity.documents.size())),
                     QStringLiteral("Saved"), QStringLiteral("doc.text")};
    Figure range{QStringLiteral("Date range"), dash, QStringLiteral("No dates printed"), QStringLiteral("calendar")};
    // The first readable day sets both ends of the range, so latest has a value whenever earliest
    // has one.
    if (earliest) {
        range.value = entityDayText(earliestText);
        range.caption = *earliest == *latest ? QStringLiteral("One date printed")
                                             : QStringLiteral("To ") + entityDayText(latestText);
    }
    Figure amount{QStringLiteral("Total amount"), dash, QStringLiteral("No totals printed"),
                  QStringLiteral("dollarsign.circle")};
    // Tested on the number of documents, not on the sum, so amounts that cancel out to zero still
    // show as an amount instead of a dash.
    if (summed > 0) {
        amount.value = QString::fromStdString(HomeCurrency::currencyText(total, HomeCurrency::cachedCode()));
        amount.caption = QStringLiteral("Billed or paid, ") + inflectedCount(summed, QStringLiteral("document"));
    }
    Figure latestDue{QStringLiteral("Latest due date"), dash, QStringLiteral("None printed"), QStringLiteral("clock")};
    // The preset caption belongs to the empty case and has to go once there is a date.
    if (due) latestDue.value = entityDayText(dueText), latestDue.caption.reset();
    return {documents, range, amount, latestDue};
}

std::vector<std::pair<QString, qint64>> EntityOverview::types(const EntityItem& entity) {
    // Keyed by the displayed label, so raw types that read the same are counted together.
    // Documents without a type are skipped, and the counts can therefore add up to less than the
    // number of documents.
    std::map<QString, qint64> counts;
    for (const LibraryRow& row : entity.documents)
        if (row.type) ++counts[QString::fromStdString(humanizedKey(*row.type))];
    std::vector<std::pair<QString, qint64>> out(counts.begin(), counts.end());
    // The map hands over its entries sorted by label and the stable sort keeps that order among
    // equal counts: Bill 2, Quote 3, Receipt 2 becomes Quote 3, Bill 2, Receipt 2.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

EntityOverview::EntityOverview(std::shared_ptr<ImportStore> store, const EntityItem& entity, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
    setObjectName(QStringLiteral("entityOverview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The figures wrap onto a second line in a narrow window rather than cutting their values.
    auto* figuresRow = new FlowLayout(8);
    figuresRow->setFillsLines(true);
    for (const Figure& figure : figures(entity))
        figuresRow->addWidget(new StatCard(figure.label, figure.value, figure.caption, figure.icon, this));
    column->addLayout(figuresRow);
    auto* header = new ToneLabel(
        QStringLiteral("Document types"), appLabelFont(), [] { return Theme::mutedForeground(); }, this);
    markAccessibleHeading(header);
    column->addWidget(header);
    const auto counted = types(entity);
    if (counted.empty()) {
        column->addWidget(new ToneLabel(
            QStringLiteral("None printed"), appBodyFont(), [] { return Theme::mutedForeground(); }, this));
    } else {
        auto* pills = new QWidget(this);
        pills->setObjectName(QStringLiteral("entityOverview.types"));
        auto* flow = new FlowLayout(8, pills);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto& [label, count] : counted) {
            QLabel* pill =
                makePill(label + QStringLiteral(" \u00B7 ") + QString::number(count), PillStyle::outline, pills);
            // The accessible name puts a colon where the visible text has a dot.
            pill->setAccessibleName(label + QStringLiteral(": ") + QString::number(count));
            flow->addWidget(pill);
        }
        column->addWidget(pills);
    }
    // Takes up spare height, so the content stays at the top.
    column->addStretch();
}

} // namespace qor

#include "moc_EntityOverview.cpp"
