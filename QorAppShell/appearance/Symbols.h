#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qor {

// The symbol images the pages name ("house", "doc.text", ...), drawn from the
// desktop's symbolic icon set and tinted with the given colour.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// Tinted with the theme's secondary text colour, and the accent when selected.
QIcon symbolIcon(const QString& name);
QIcon symbolIcon(const QString& name, const QColor& color);
// Tinted with `color`, and drawn whole in `disabledColor` while its control is disabled: a symbol on
// a filled face that greys out with it, where half of `color` faded into the disabled face.
QIcon symbolIcon(const QString& name, const QColor& color, const QColor& disabledColor);
// The file the symbol is drawn from; empty when the symbol is drawn as a glyph.
QString symbolFile(const QString& name);

} // namespace qor
