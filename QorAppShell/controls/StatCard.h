/*
 * Declares a card for one figure, whose texts are passed in once, at construction.
 */
#pragma once

#include "controls/QorCard.h"

#include <optional>

namespace qor {

class StatCard : public QorCard {
    Q_OBJECT
public:
    StatCard(const QString& label, const QString& value, const std::optional<QString>& caption = {},
             const std::optional<QString>& icon = {}, QWidget* parent = nullptr);
};

} // namespace qor
