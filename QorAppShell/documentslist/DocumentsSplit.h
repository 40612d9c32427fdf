#pragma once

// The documents list beside its preview: the list at the width the person chose, a one-point
// divider, and the preview filling the rest. The chosen width is one stored setting shared by
// every window; what is shown keeps 440 points for the preview, or the preview's own least width
// when that is more, and stays within 240 to 560. The split asks for the list's narrowest width
// and the preview's least width beside it, so a window never lays the preview out narrower.
// The divider is dragged, double-clicked back to 340, moved by the arrow keys while focused, and
// adjusted through its accessible value.

#include <QWidget>
#include <optional>

namespace qor {

class DocumentsSplitDivider;

class DocumentsSplit : public QWidget {
    Q_OBJECT
public:
    static constexpr double narrowest = 240;
    static constexpr double widest = 560;
    static constexpr double previewRoom = 440;
    static constexpr double defaultWidth = 340;
    static constexpr double step = 20;
    static constexpr int grabWidth = 9;
    static const QString widthKey;

    // The shown list width for a stored width in a split this wide, leaving `keep` for the divider
    // line and the preview.
    static double listWidth(double stored, double room, double keep = previewRoom);
    // The stored width, the default when none is stored.
    static double storedWidth();
    // Stores a width limited to 240...560.
    static void storeWidth(double width);

    DocumentsSplit(QWidget* list, QWidget* preview, QWidget* parent = nullptr);
    QWidget* list() const { return listView; }
    QWidget* preview() const { return previewView; }
    QWidget* divider() const;
    double shownWidth() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    int previewLeast() const;

    QWidget* listView;
    QWidget* previewView;
    DocumentsSplitDivider* line;
};

// The divider's line and grab strip, focusable and adjustable.
class DocumentsSplitDivider : public QWidget {
    Q_OBJECT
public:
    explicit DocumentsSplitDivider(DocumentsSplit* split);
    void adjust(double by);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    DocumentsSplit* split;
    std::optional<double> pressedX;
    std::optional<double> dragged;
};

} // namespace qor
