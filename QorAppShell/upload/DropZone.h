#pragma once

// The Import page's drop zone: one large dashed button that opens the file chooser. It lights up
// while the pointer is over it and while files are dragged over the page.

#include <QAbstractButton>

namespace qor {

class DropZone : public QAbstractButton {
    Q_OBJECT
public:
    explicit DropZone(QWidget* parent = nullptr);
    // Files are being dragged over the page.
    void setDragging(bool dragging);
    bool lit() const { return hovering || dragging; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool hovering = false;
    bool dragging = false;
};

} // namespace qor
