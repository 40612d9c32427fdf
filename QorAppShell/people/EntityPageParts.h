#pragma once

// Pieces both entity pages are built from: an empty state inside the entity panels' outline, and
// a column emptied of the rows it showed.

#include "states/EmptyState.h"

#include <QWidget>

class QVBoxLayout;

namespace qor {

class EntityEmptyPanel : public QWidget {
    Q_OBJECT
public:
    EntityEmptyPanel(const QString& icon, const QString& title, const QString& detail,
                     std::optional<EmptyState::Action> action = std::nullopt, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Every widget of the column goes, once the events under way are done with it.
void clearColumn(QVBoxLayout* column);

} // namespace qor
