#pragma once

// The documents table's column grid: the hideable columns and the thumbnail sizes as stored
// settings, the columns hidden for lack of width, the x position of every cell, and the texts of
// the sortable column titles.

#include <store/documents/LibraryRow.h>

#include <QString>
#include <set>
#include <vector>

namespace qor {

enum class DocumentsColumn { date, type, added };
enum class DocumentsThumbnailSize { none, normal, large };
// The documents page as a list beside the chosen document's page, or as the full table.
enum class DocumentsLayout { preview, table };
inline constexpr DocumentsColumn allDocumentsColumns[] = {DocumentsColumn::date, DocumentsColumn::type,
                                                          DocumentsColumn::added};
inline constexpr DocumentsThumbnailSize allThumbnailSizes[] = {
    DocumentsThumbnailSize::none, DocumentsThumbnailSize::normal, DocumentsThumbnailSize::large};
inline constexpr DocumentsLayout allDocumentsLayouts[] = {DocumentsLayout::preview, DocumentsLayout::table};

inline const QString hiddenColumnsKey = QStringLiteral("documentsHiddenColumns");
inline const QString thumbnailSizeKey = QStringLiteral("documentsThumbnailSize");
inline const QString layoutKey = QStringLiteral("documentsLayout");

// "date,added" to {date, added}; empty and unknown pieces are skipped.
std::set<DocumentsColumn> hiddenColumns(const QString& text);
QString hiddenColumnsText(const std::set<DocumentsColumn>& columns);
QString rawValue(DocumentsThumbnailSize size);
// "none", "normal", "large"; any other text is normal.
DocumentsThumbnailSize thumbnailSize(const QString& text);
QString rawValue(DocumentsLayout layout);
// "preview" or "table" exactly; any other text is the preview.
DocumentsLayout documentsLayout(const QString& text);
// The stored layout and thumbnail size.
DocumentsLayout storedLayout();
DocumentsThumbnailSize storedThumbnailSize();
// "Document Date", "No Thumbnails", "as List with Preview", ...
QString title(DocumentsColumn column);
QString title(DocumentsThumbnailSize size);
QString title(DocumentsLayout layout);

namespace DocumentsGrid {

enum class Cell { checkbox, thumbnail, date, name, amount, gap, type, added, actions };
struct Placed {
    Cell cell;
    int x = 0;
    int width = 0;
};

inline constexpr int checkboxWidth = 48;
inline constexpr int nameMinimum = 160;
inline constexpr int amountWidth = 104;
inline constexpr int gapWidth = 24;
inline constexpr int actionsWidth = 72;
int thumbnailWidth(DocumentsThumbnailSize size);
int width(DocumentsColumn column);
// The user's hidden columns plus Added, then Type, then Date while the name would get less than
// its minimum; the rule only ever adds.
std::set<DocumentsColumn> effectiveHidden(const std::set<DocumentsColumn>& hidden, double width,
                                          DocumentsThumbnailSize thumbnails);
// The cells of a row of this width from the left, the name taking the free width.
std::vector<Placed> layout(int width, const std::set<DocumentsColumn>& hidden, DocumentsThumbnailSize thumbnails);

} // namespace DocumentsGrid

// "newest first", "Z to A", "largest first", ...
QString directionWords(LibrarySort sort, bool reversed);
QString columnTitle(LibrarySort sort);
// "Sorted by amount, largest first" for the current order, "Sort by amount" for another.
QString columnHelp(LibrarySort sort, LibrarySort current, bool reversed);
QString columnAccessibleName(LibrarySort sort, LibrarySort current, bool reversed);

} // namespace qor
