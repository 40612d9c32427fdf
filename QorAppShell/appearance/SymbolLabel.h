#pragma once

#include <QColor>
#include <QLabel>
#include <functional>

namespace qor {

QLabel* makeSymbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent = nullptr);
// A symbol whose colour is read from the theme again whenever the appearance changes.
QLabel* makeSymbolLabel(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent = nullptr);
// The colour at a lower opacity, read again at each call.
std::function<QColor()> fadedColor(std::function<QColor()> color, float alpha);

} // namespace qor
