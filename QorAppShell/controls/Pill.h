/*
 * Offers small text labels in a fixed set of styles.
 */
#pragma once

#include <QLabel>

namespace qor {

enum class PillStyle { outline, secondary, warning, destructive, success };
QLabel* makePill(const QString& text, PillStyle style, QWidget* parent = nullptr);

} // namespace qor
