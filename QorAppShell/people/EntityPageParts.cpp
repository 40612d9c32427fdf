/*
 * Outlines an empty state like a card and empties a column layout of its widgets.
 */
#include "people/EntityPageParts.h"

#include "appearance/AppStyle.h"

#include <QVBoxLayout>

namespace qor {

EntityEmptyPanel::EntityEmptyPanel(const QString& icon, const QString& title, const QString& detail,
                                   std::optional<EmptyState::Action> action, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("entities.empty"));
    auto* box = new QVBoxLayout(this);
    box->addWidget(new EmptyState(icon, title, detail, std::move(action), this));
}

void EntityEmptyPanel::paintEvent(QPaintEvent*) { paintCardOutline(this); }

void clearColumn(QVBoxLayout* column) {
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once but deleted later, because a row may still be handling the event that
            // led here.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item over to the caller.
        delete item;
    }
}

} // namespace qor

#include "moc_EntityPageParts.cpp"
