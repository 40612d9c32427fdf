#pragma once

// A page's drop zone: one large dashed button that opens the page's file chooser. It lights up
// while the pointer is over it and while files are dragged over the page, with a wider outline
// when colour alone shouldn't tell. The Import page's words are the default.

#include <QAbstractButton>

namespace qor {

// What a zone shows: its symbol, the accent-coloured choice and the words after it on one line,
// and the kinds it takes on a caption line under them; what it tells assistive technology while on
// and while off (nothing when there is no description).
struct DropZoneWords {
    QString symbol;
    QString choose;
    QString rest;
    QString kinds;
    QString description;
    QString offDescription;
};

class DropZone : public QAbstractButton {
    Q_OBJECT
public:
    explicit DropZone(QWidget* parent = nullptr);
    DropZone(const DropZoneWords& words, QWidget* parent);
    // Files are being dragged over the page.
    void setDragging(bool dragging);
    void setWithoutColor(bool on);
    bool lit() const { return hovering || dragging; }
    int outlineWidth() const { return lit() && withoutColor ? 4 : 2; }
    QSize sizeHint() const override;

protected:
    // Whether the words are drawn; a zone with something else inside leaves them out.
    virtual bool showsWords() const { return true; }
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DropZoneWords words;
    bool hovering = false;
    bool dragging = false;
    bool withoutColor = false;
};

} // namespace qor
