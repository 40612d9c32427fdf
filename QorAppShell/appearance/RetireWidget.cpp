/*
 * Widgets are detached immediately but destroyed later, while layout items are deleted on the
 * spot.
 */
#include "appearance/RetireWidget.h"

#include <QLayout>
#include <QWidget>

namespace qor {

void retireWidget(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void retireLayoutItems(QLayout* layout) {
    if (!layout) return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A nested layout is itself the item deleted below, so it has to be emptied first.
        if (QLayout* inner = item->layout()) retireLayoutItems(inner);
        retireWidget(item->widget());
        delete item;
    }
}

} // namespace qor
