#pragma once

// A button whose content is a layout of its own (an icon over a title, rows of labels). A push
// button sizes itself by its own text, which such a button has none of, so without this its
// content is squeezed onto itself.

#include <QLayout>
#include <QPushButton>

namespace qor {

class LayoutButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

} // namespace qor
