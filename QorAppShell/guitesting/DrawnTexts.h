#pragma once

// The texts a widget draws, read off a paint engine of the test's own: each run of text with the
// box it takes and the clip it was drawn under, in the widget's coordinates. A text whose box
// leaves its clip is shown cut.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>
#include <vector>

namespace qor::test {

struct DrawnText {
    QString text;
    QRectF box;
    QRectF clip; // the whole widget when nothing clipped the text

    // The box lies within the clip (a pixel's rounding allowed).
    bool whole() const { return clip.adjusted(-1, -1, 1, 1).contains(box); }
};

class DrawnTexts : public QPaintDevice {
public:
    // Renders the widget, children included, and returns its texts in the order drawn; glyphs
    // placed one by one on a line are joined into their run.
    static std::vector<DrawnText> of(QWidget* widget) {
        widget->ensurePolished();
        DrawnTexts device(widget->size());
        widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
        return device.engine.runs;
    }

    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmWidthMM:
            return size.width() * 254 / 960;
        case PdmHeightMM:
            return size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        }
        return 0;
    }

private:
    explicit DrawnTexts(QSize size) : size(size) {}

    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice* device) override {
            bounds = QRectF(0, 0, device->width(), device->height());
            return true;
        }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            const QTransform device = painter()->deviceTransform();
            const QRectF box =
                device.mapRect(QRectF(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
            // A child widget is drawn under the engine's system clip, its own rectangle within its parents'.
            QRectF clip = systemClip().isEmpty() ? bounds : QRectF(systemClip().boundingRect()).intersected(bounds);
            if (painter()->hasClipping()) clip = device.mapRect(painter()->clipBoundingRect()).intersected(clip);
            const double baseline = device.map(at).y();
            // A glyph placed just after the last one on its line belongs to the same run.
            if (!runs.empty() && std::abs(baseline - lastBaseline) < 0.5 && box.left() >= runs.back().box.right() - 1 &&
                box.left() <= runs.back().box.right() + 4) {
                runs.back().text += item.text();
                runs.back().box = runs.back().box.united(box);
                return;
            }
            runs.push_back({item.text(), box, clip});
            lastBaseline = baseline;
        }

        std::vector<DrawnText> runs;
        QRectF bounds;
        double lastBaseline = 0;
    };

    QSize size;
    mutable Engine engine;
};

} // namespace qor::test
