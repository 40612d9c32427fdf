/*
 * Holds the rules of the documents table's columns: how the choices are written as settings text
 * and read back, which columns give way in a narrow table, and where each cell lies. For a row,
 * effectiveHidden first adds to the user's hidden columns until the name has room, and layout then
 * places what is left from left to right. The text functions supply the wording for titles,
 * tooltips and accessible names. Apart from the two stored... readers, the functions depend on
 * their arguments alone.
 */
#include "documentslist/DocumentsColumns.h"

#include "appcore/AppSettings.h"

#include <QStringList>
#include <algorithm>

namespace qor {
namespace {

// The order in which columns give way, the first one first. It also serves as the list of all
// columns when settings are parsed and shown widths are added up, so a new column missing here
// would be neither read back nor counted.
constexpr DocumentsColumn hideOrder[] = {DocumentsColumn::added, DocumentsColumn::type, DocumentsColumn::date};

// These words are what gets stored, so changing one makes hiddenColumns skip it in settings
// already saved.
QString columnName(DocumentsColumn column) {
    switch (column) {
    case DocumentsColumn::date:
        return QStringLiteral("date");
    case DocumentsColumn::type:
        return QStringLiteral("type");
    case DocumentsColumn::added:
        return QStringLiteral("added");
    }
    return {};
}

} // namespace

// Pieces must match exactly, including case and spaces: "date, type" gives only date, because the
// second piece is " type". Repeated names fall together in the set.
std::set<DocumentsColumn> hiddenColumns(const QString& text) {
    std::set<DocumentsColumn> columns;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (DocumentsColumn column : hideOrder)
            if (piece == columnName(column)) columns.insert(column);
    return columns;
}

// The set is sorted by enum order, so equal sets always give equal text: added and date come out
// as "date,added". An empty set gives empty text, which hiddenColumns reads back as an empty set.
QString hiddenColumnsText(const std::set<DocumentsColumn>& columns) {
    QStringList names;
    for (DocumentsColumn column : columns) names << columnName(column);
    return names.join(QLatin1Char(','));
}

QString rawValue(DocumentsThumbnailSize size) {
    switch (size) {
    case DocumentsThumbnailSize::none:
        return QStringLiteral("none");
    case DocumentsThumbnailSize::normal:
        return QStringLiteral("normal");
    case DocumentsThumbnailSize::large:
        return QStringLiteral("large");
    }
    return {};
}

// Must accept each word that rawValue writes. "normal" needs no test of its own, since it is also
// the fallback.
DocumentsThumbnailSize thumbnailSize(const QString& text) {
    if (text == QStringLiteral("none")) return DocumentsThumbnailSize::none;
    if (text == QStringLiteral("large")) return DocumentsThumbnailSize::large;
    return DocumentsThumbnailSize::normal;
}

QString rawValue(DocumentsLayout layout) {
    return layout == DocumentsLayout::table ? QStringLiteral("table") : QStringLiteral("preview");
}

DocumentsLayout documentsLayout(const QString& text) {
    return text == QStringLiteral("table") ? DocumentsLayout::table : DocumentsLayout::preview;
}

// A value that converts to empty text gives the preview, through the fallback in documentsLayout.
DocumentsLayout storedLayout() { return documentsLayout(AppSettings::shared().value(layoutKey).toString()); }

DocumentsThumbnailSize storedThumbnailSize() {
    return thumbnailSize(AppSettings::shared().value(thumbnailSizeKey).toString());
}

QString title(DocumentsColumn column) {
    switch (column) {
    case DocumentsColumn::date:
        return QStringLiteral("Document Date");
    case DocumentsColumn::type:
        return QStringLiteral("Type");
    case DocumentsColumn::added:
        return QStringLiteral("Added");
    }
    return {};
}

QString title(DocumentsThumbnailSize size) {
    switch (size) {
    case DocumentsThumbnailSize::none:
        return QStringLiteral("No Thumbnails");
    case DocumentsThumbnailSize::normal:
        return QStringLiteral("Normal");
    case DocumentsThumbnailSize::large:
        return QStringLiteral("Large");
    }
    return {};
}

QString title(DocumentsLayout layout) {
    return layout == DocumentsLayout::table ? QStringLiteral("as Table") : QStringLiteral("as List with Preview");
}

namespace DocumentsGrid {

int thumbnailWidth(DocumentsThumbnailSize size) {
    switch (size) {
    case DocumentsThumbnailSize::none:
        return 0;
    case DocumentsThumbnailSize::normal:
        return 80;
    case DocumentsThumbnailSize::large:
        return 240;
    }
    return 0;
}

int width(DocumentsColumn column) { return column == DocumentsColumn::type ? 120 : 112; }

// With no thumbnails the fixed cells take 48 + 104 + 24 + 72 = 248 and all three columns 344. At
// width 700 the name would get 108, below 160, so Added goes; then 700 - 248 - 232 = 220 is enough
// and the loop stops.
std::set<DocumentsColumn> effectiveHidden(const std::set<DocumentsColumn>& hidden, double tableWidth,
                                          DocumentsThumbnailSize thumbnails) {
    std::set<DocumentsColumn> result = hidden;
    const double fixed = checkboxWidth + amountWidth + gapWidth + actionsWidth + thumbnailWidth(thumbnails);
    for (DocumentsColumn candidate : hideOrder) {
        double shown = 0;
        for (DocumentsColumn column : hideOrder)
            if (!result.count(column)) shown += width(column);
        // Tested before anything is hidden, so a table that is wide enough keeps the user's set
        // unchanged. If the name is still short after all three columns are gone, the full set is
        // returned.
        if (tableWidth - fixed - shown >= nameMinimum) break;
        // Does nothing if the user already hid this column; the next round then finds the same
        // width and moves on to the next candidate.
        result.insert(candidate);
    }
    return result;
}

std::vector<Placed> layout(int tableWidth, const std::set<DocumentsColumn>& hidden, DocumentsThumbnailSize thumbnails) {
    std::vector<std::pair<Cell, int>> cells{{Cell::checkbox, checkboxWidth}};
    if (thumbnails != DocumentsThumbnailSize::none) cells.emplace_back(Cell::thumbnail, thumbnailWidth(thumbnails));
    if (!hidden.count(DocumentsColumn::date)) cells.emplace_back(Cell::date, width(DocumentsColumn::date));
    // The name goes in with width 0, so the sum below covers just the other cells and its real
    // width is filled in afterwards.
    cells.emplace_back(Cell::name, 0);
    cells.emplace_back(Cell::amount, amountWidth);
    cells.emplace_back(Cell::gap, gapWidth);
    if (!hidden.count(DocumentsColumn::type)) cells.emplace_back(Cell::type, width(DocumentsColumn::type));
    if (!hidden.count(DocumentsColumn::added)) cells.emplace_back(Cell::added, width(DocumentsColumn::added));
    cells.emplace_back(Cell::actions, actionsWidth);
    int fixed = 0;
    for (const auto& [cell, w] : cells) fixed += w;
    std::vector<Placed> placed;
    int x = 0;
    for (const auto& [cell, w] : cells) {
        // At width 700 with Added hidden and no thumbnails the others take 480, so the name starts
        // at 160 and gets 220, and Actions ends at exactly 700. Below the minimum the name stays
        // at 160 and the row runs past tableWidth, which is why callers pass the set from
        // effectiveHidden.
        const int cellWidth = cell == Cell::name ? std::max(nameMinimum, tableWidth - fixed) : w;
        placed.push_back({cell, x, cellWidth});
        x += cellWidth;
    }
    return placed;
}

} // namespace DocumentsGrid

// Unreversed means newest or largest first for dates and amounts, but A to Z for texts, so the
// flag alone doesn't say whether values rise or fall.
QString directionWords(LibrarySort sort, bool reversed) {
    switch (sort) {
    case LibrarySort::date:
    case LibrarySort::added:
        return reversed ? QStringLiteral("oldest first") : QStringLiteral("newest first");
    case LibrarySort::name:
    case LibrarySort::type:
        return reversed ? QStringLiteral("Z to A") : QStringLiteral("A to Z");
    case LibrarySort::amount:
        return reversed ? QStringLiteral("smallest first") : QStringLiteral("largest first");
    }
    return {};
}

QString columnTitle(LibrarySort sort) {
    switch (sort) {
    case LibrarySort::date:
        return QStringLiteral("Date");
    case LibrarySort::added:
        return QStringLiteral("Added");
    case LibrarySort::name:
        return QStringLiteral("Name");
    case LibrarySort::type:
        return QStringLiteral("Type");
    case LibrarySort::amount:
        return QStringLiteral("Amount");
    }
    return {};
}

// The title is lowercased because it stands inside a sentence, as in "Sorted by date, oldest
// first".
QString columnHelp(LibrarySort sort, LibrarySort current, bool reversed) {
    const QString title = columnTitle(sort).toLower();
    if (sort != current) return QStringLiteral("Sort by ") + title;
    return QStringLiteral("Sorted by ") + title + QStringLiteral(", ") + directionWords(sort, reversed);
}

// Starts with the column's name when it is the current order, as in "Amount, sorted largest
// first", and so keeps the capital letter.
QString columnAccessibleName(LibrarySort sort, LibrarySort current, bool reversed) {
    if (sort != current) return QStringLiteral("Sort by ") + columnTitle(sort);
    return columnTitle(sort) + QStringLiteral(", sorted ") + directionWords(sort, reversed);
}

} // namespace qor
