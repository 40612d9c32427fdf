#pragma once

// A mind map item's map: a hint line, the diagram in a scroll area that scrolls both ways, pans
// with a drag and zooms from 0.4 to 2 (fitted to the width whenever the drawing's size changes),
// and four round buttons: open or close every branch, zoom in, zoom out, save as a PNG image.

#include "studio/MindMapDiagram.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>

class QLabel;
class QScrollArea;
class QToolButton;

namespace qor {

class MindMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumZoom = 0.4;
    static constexpr double maximumZoom = 2;
    static constexpr double zoomStep = 1.25;
    static constexpr int panThreshold = 4;
    static const QString hintText;

    MindMapView(MindMapNode root, QString title, std::optional<QString> notice, MindMapDiagram::Discuss discuss,
                std::set<std::int64_t> open, std::optional<std::int64_t> selected, QWidget* parent = nullptr);
    ~MindMapView() override;

    static double bounded(double zoom);
    // The zoom that fits a drawing of this width into the viewport: at most 1, bounded.
    static double fitted(double viewport, double width, double current);

    MindMapDiagram* diagram() const { return diagram_; }
    QScrollArea* scrollArea() const { return scroll; }
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void zoomIn() { setZoom(zoom_ * zoomStep); }
    void zoomOut() { setZoom(zoom_ / zoomStep); }
    void fit();
    // A pinch's magnification since it began; ended clears its start.
    void pinch(double magnification, bool ended);
    bool allOpen() const;
    void toggleAll();
    QString hint() const;
    const std::optional<QString>& problem() const { return problem_; }

    // The map as the saved image draws it: the open branches, no selection, the footer line, in the
    // light appearance, at two pixels per point.
    QImage image() const;
    // Renders the image, then asks where to save it.
    void saveImage();
    // The part after the save panel: writes the PNG there unless the library locked meanwhile.
    void writeImage(const QString& path, const QByteArray& png);

signals:
    void openChanged(const std::set<std::int64_t>& open);
    void selectedChanged(std::optional<std::int64_t> selected);
    void imageWritten(bool written);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();
    void showControls();
    void showHint();
    void publishZoom(bool on);

    QString title;
    std::optional<QString> notice;
    double zoom_ = 1;
    std::optional<double> pinchStart;
    double pinchMagnification = 1;
    bool shownOnce = false;
    std::optional<QPoint> pressAt;
    std::optional<QPoint> dragStart; // the scroll offset when the drag began
    std::optional<QString> problem_;

    QLabel* hintLine;
    QScrollArea* scroll;
    QWidget* canvas;
    MindMapDiagram* diagram_;
    QWidget* controls;
    QToolButton* openAll;
    QToolButton* zoomInButton;
    QToolButton* zoomOutButton;
    QToolButton* save;
    QPointer<QWidget> published; // the window whose values hold our zoom
};

} // namespace qor
