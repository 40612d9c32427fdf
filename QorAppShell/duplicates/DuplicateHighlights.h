#pragma once

// The differing lines outlined in amber over a picture of (part of) a page: boxes in thousandths of
// the page, mapped onto the crop the picture shows by scaling alone.

#include <services/PageMessages.h>

#include <QColor>
#include <QRect>
#include <QWidget>
#include <vector>

class QPainter;

namespace qor {

class DuplicateHighlights : public QWidget {
    Q_OBJECT
public:
    explicit DuplicateHighlights(QWidget* parent = nullptr);
    void setLines(std::vector<PageElement> lines, QRect crop);
    const std::vector<PageElement>& lines() const { return lines_; }

    // The light appearance's amber, in dark mode too, made once.
    static QColor color();
    // The boxes of the lines that can be drawn, in area's coordinates.
    static std::vector<QRectF> boxes(const std::vector<PageElement>& lines, QRect crop, const QRectF& area);
    static void paint(QPainter& painter, const std::vector<PageElement>& lines, QRect crop, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<PageElement> lines_;
    QRect crop_{0, 0, 1000, 1000};
};

} // namespace qor
