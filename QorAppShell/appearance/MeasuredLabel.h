#pragma once

// A wrapped label that keeps the heights it measured. A window's layout asks a wrapped label for
// its height at each width it tries, again at every pass and at any change anywhere in the window
// (each box layout its minimum and its height, the minimum uncached), and a label lays its whole
// text out for each answer (a selectable one with a whole text document). The heights are kept
// until the text, the font, the style or the label's own spacing changes, and go when a window
// dragged wider has asked at too many widths.

#include <QLabel>

#include <map>

namespace qor {

class MeasuredLabel : public QLabel {
    Q_OBJECT
public:
    explicit MeasuredLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    explicit MeasuredLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the heights were measured with, beside the font and style that a change event tells.
    struct Setting {
        QString text;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wrap = false;
        Qt::TextFormat format = Qt::AutoText;
        bool operator==(const Setting&) const = default;
    };
    Setting setting() const;

    mutable std::map<int, int> heights;
    mutable Setting measuredWith;
};

} // namespace qor
