#pragma once

// A combo box that makes its list when the list is first opened. Qt's makes it at every style
// change, to choose how the list draws its items, so that each box placed under a style sheet
// made a hidden list window and styled it: a few milliseconds a box while a page is built.

#include <QComboBox>

namespace qor {

class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;
    // Whether the list has been made.
    bool madeList() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void followStyle();

    mutable bool measured = false;
    bool styleWaiting = false;
};

} // namespace qor
