#pragma once

// A wrapped label that keeps the heights it measured. A window's layout asks a wrapped label for
// its height at each width it tries, again at every pass and at any change anywhere in the window,
// and a label lays its whole text out for each answer (a selectable one with a whole text
// document); nested layouts try a few widths in turn. The heights of the last few widths are kept
// until the text, the font, the style or the label's own spacing changes.

#include <QLabel>

#include <array>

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
    struct Measured {
        int width = -1;
        int height = 0;
    };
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

    mutable std::array<Measured, 3> measured;
    mutable std::size_t next = 0;
    mutable Setting measuredWith;
};

} // namespace qor
