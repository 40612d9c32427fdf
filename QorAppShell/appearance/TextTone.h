#pragma once

#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace qor {

// A widget's text in one of the theme's colours, set through its palette: a sheet of its own would
// be read again, and the widget restyled, at every switch of appearance.
void setTextTone(QWidget* widget, const QColor& colour);

// Keeps the text in the tone across switches of appearance. The window's sheet sets the text
// colour again whenever it polishes the widget, so the tone is set back after each palette change.
// A later call gives the widget its new tone in place of the one before.
void keepTextTone(QWidget* widget, std::function<QColor()> tone);

// Keeps a widget's own background filled in the tone across switches of appearance: set through
// its palette once, the fill would keep the colour of the appearance it was made in.
void keepFillTone(QWidget* widget, std::function<QColor()> tone);

// A sheet written with the theme's colours, set now and written again at each switch of
// appearance: set once, it would keep the colours of the appearance it was made in. A later call
// gives the widget its new sheet in place of the one before, so a sheet that follows the widget's
// state is kept by calling again when the state changes.
void keepThemedSheet(QWidget* widget, std::function<QString()> sheet);

} // namespace qor
