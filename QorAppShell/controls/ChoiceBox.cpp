#include "controls/ChoiceBox.h"

#include <QAbstractItemView>
#include <QEvent>

#include <utility>

namespace qor {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {}

bool ChoiceBox::madeList() const { return findChild<QAbstractItemView*>() != nullptr; }

QSize ChoiceBox::sizeHint() const {
    measured = true;
    return QComboBox::sizeHint();
}

QSize ChoiceBox::minimumSizeHint() const {
    measured = true;
    return QComboBox::minimumSizeHint();
}

void ChoiceBox::showPopup() {
    followStyle();
    QComboBox::showPopup();
}

// Qt's own handling of the change, which makes the list: once the box has been measured its sizes
// are kept from the style before, so from then on every change is taken at once.
void ChoiceBox::followStyle() {
    if (!std::exchange(styleWaiting, false)) return;
    QEvent change(QEvent::StyleChange);
    QComboBox::changeEvent(&change);
}

void ChoiceBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange && !measured && !madeList()) {
        // The list takes the style it is made under.
        styleWaiting = true;
        QWidget::changeEvent(event);
        return;
    }
    if (event->type() == QEvent::StyleChange) styleWaiting = false;
    QComboBox::changeEvent(event);
}

} // namespace qor

#include "moc_ChoiceBox.cpp"
