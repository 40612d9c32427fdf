#pragma once

#include "theme/Theme.h"

#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace qor {

// A widget's text in one of the theme's colours, set through its palette, for a widget that draws
// its text from the palette itself (a label's own drawing takes the window sheet's colour instead).
void setTextTone(QWidget* widget, const QColor& colour);

// Keeps the widget's text in the tone across switches of appearance. A label draws its text in the
// colour the window's sheet gives it, whatever its palette holds, so the tone is a rule of that
// sheet, chosen by the widget's property: the sheet of each switch brings the tone's new colour,
// and no sheet of the widget's own is kept in step. A later call gives the widget its new tone in
// place of the one before.
void keepTextTone(QWidget* widget, Theme::Color tone);

// The window sheet's rules that draw each tone kept by keepTextTone, in the current appearance.
QString textToneRules();

// Keeps a widget's own background filled in the tone across switches of appearance: set through
// its palette once, the fill would keep the colour of the appearance it was made in.
void keepFillTone(QWidget* widget, std::function<QColor()> tone);

// A sheet written with the theme's colours, set now and written again at each switch of
// appearance: set once, it would keep the colours of the appearance it was made in. A later call
// gives the widget its new sheet in place of the one before, so a sheet that follows the widget's
// state is kept by calling again when the state changes.
void keepThemedSheet(QWidget* widget, std::function<QString()> sheet);

} // namespace qor
