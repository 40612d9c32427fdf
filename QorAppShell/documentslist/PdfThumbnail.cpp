/*
 * Shows a document's first page as a tile that fills in once its image arrives. Each paint asks
 * the shared ThumbnailCache for the image; a miss requests a rendering and paints the bare tile,
 * and the cache's ready signal for this widget's key brings the next paint.
 */
#include "documentslist/PdfThumbnail.h"

#include "documentslist/ThumbnailCache.h"

#include <theme/Theme.h>

#include <QPainter>
#include <QPainterPath>

namespace qor {

PdfThumbnail::PdfThumbnail(std::shared_ptr<ImportStore> s, std::string sha, bool l, QWidget* parent)
    : QWidget(parent), store(std::move(s)), sha256(std::move(sha)), large(l) {
    setFixedSize(tileSize(large));
    // Must use the same doubled size as image(), or ready never matches: 448 x 576 for a large
    // tile.
    const QString mine = ThumbnailCache::key(sha256, tileSize(large) * 2);
    connect(&ThumbnailCache::shared(), &ThumbnailCache::ready, this, [this, mine](const QString& key) {
        if (key == mine) update();
    });
}

QImage PdfThumbnail::image() const {
    if (!store || sha256.empty()) return {};
    // Twice the tile, as the documents list asks, so both share one rendering.
    return ThumbnailCache::shared().image(store, sha256, tileSize(large) * 2);
}

// On a miss this also requests a rendering, through image().
bool PdfThumbnail::hasImage() const { return !image().isNull(); }

void PdfThumbnail::paintTile(QPainter& painter, const QRectF& tile, const QImage& image) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, Theme::controlRadius, Theme::controlRadius);
    painter.fillPath(shape, Theme::background());
    if (!image.isNull()) {
        // Leaves at least 2 on each side: in a 224 x 288 tile a 448 x 576 image becomes 220 x
        // about 282.9.
        const QSizeF fitted = QSizeF(image.size()).scaled(tile.size() - QSizeF(4, 4), Qt::KeepAspectRatio);
        const QRectF at(tile.center().x() - fitted.width() / 2, tile.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(shape);
        painter.drawImage(at, image);
        painter.setClipping(false);
    }
    painter.setPen(QPen(Theme::border(), 1));
    // Moved in by half a pixel, so the 1 wide pen stays inside the tile.
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), Theme::controlRadius, Theme::controlRadius);
    painter.restore();
}

void PdfThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTile(painter, QRectF(rect()), image());
}

} // namespace qor

#include "moc_PdfThumbnail.cpp"
