#pragma once

// Paints one document of the documents table: the full row of cells under the column grid
// (checkbox, thumbnail, date, name with its status and file, amount, type, added, the actions
// dots) or, in the compact list, the two-line row beside the preview. Fills: the cursor tint, then
// the checked fill, the hover fill, the stripe; the accent ring on the current rows. The texts are
// shaped once and kept (TextLineCache): a burst of rows coming in repaints the list many times.

#include "documentslist/DocumentsColumns.h"
#include "documentslist/PdfThumbnail.h"
#include "documentslist/RowStatus.h"
#include "documentslist/TextLineCache.h"

#include <QStyledItemDelegate>
#include <functional>

namespace qor {

struct LibraryRow;

class DocumentRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Row {
        const LibraryRow* row = nullptr;
        bool selected = false;
        bool current = false;
        bool cursor = false;
        bool hovering = false;
        bool striped = false;
    };
    struct Look {
        bool compact = false;
        std::set<DocumentsColumn> hidden; // the effective set
        DocumentsThumbnailSize thumbnails = DocumentsThumbnailSize::normal;
        const ReadingSteps* steps = nullptr;
        bool increasedContrast = false;
    };
    // The thumbnail of a document when one is ready (a null image asks for it).
    using Thumbnail = std::function<QImage(const LibraryRow& row, bool large)>;

    DocumentRowDelegate(std::function<Row(const QModelIndex&)> state, std::function<const Look&()> look,
                        QObject* parent = nullptr);
    void setThumbnail(Thumbnail source) { thumbnail = std::move(source); }
    std::size_t textsKept() const { return texts.size(); }

    static int rowHeight(bool compact, DocumentsThumbnailSize thumbnails);
    static QSize tileSize(bool large) { return PdfThumbnail::tileSize(large); }
    // Where the row's checkbox sits, in the row's own coordinates.
    static QPointF checkboxCentre(bool compact, int rowHeight);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintTableRow(QPainter& painter, const QRect& rect, const Row& row, const Look& look) const;
    void paintListRow(QPainter& painter, const QRect& rect, const Row& row, const Look& look) const;
    void paintNameCell(QPainter& painter, const QRect& cell, const LibraryRow& row, const Look& look) const;
    void paintThumbnail(QPainter& painter, const QRect& cell, const LibraryRow& row, bool large) const;
    void paintPill(QPainter& painter, const QRectF& at, const QString& text, PillStyle style) const;
    QSizeF pillSize(const QString& text) const;
    void paintStatus(QPainter& painter, const QRectF& at, const RowStatus& status, Qt::Alignment align) const;
    void drawLine(QPainter& painter, const QRectF& at, const QFont& font, const QColor& color, const QString& text,
                  Qt::Alignment align, Qt::TextElideMode elide = Qt::ElideMiddle) const;
    static void paintFill(QPainter& painter, const QRect& rect, const Row& row, const Look& look);
    static void paintRing(QPainter& painter, const QRect& rect);

    std::function<Row(const QModelIndex&)> state;
    std::function<const Look&()> look;
    Thumbnail thumbnail;
    // Painting is const to the view; the shaped texts are only a cache.
    mutable TextLineCache texts;
};

} // namespace qor
