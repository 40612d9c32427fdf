#pragma once

// The first page of a document as a small or large tile, drawn through the thumbnail cache: an
// empty tile until the page is rendered, then the page fitted inside it.

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

class QPainter;

namespace qor {

class ImportStore;

class PdfThumbnail : public QWidget {
    Q_OBJECT
public:
    PdfThumbnail(std::shared_ptr<ImportStore> store, std::string sha256, bool large, QWidget* parent = nullptr);

    static QSize tileSize(bool large) { return large ? QSize(224, 288) : QSize(64, 80); }
    // The tile's rounded background and border, with the image (null: none yet) fitted inside.
    static void paintTile(QPainter& painter, const QRectF& tile, const QImage& image);

    bool hasImage() const;
    QSize sizeHint() const override { return tileSize(large); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image() const;

    std::shared_ptr<ImportStore> store;
    std::string sha256;
    bool large;
};

} // namespace qor
