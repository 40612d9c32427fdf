#pragma once

class QAbstractButton;
class QString;

namespace qor {

// A styled button's symbol in its variant's ink, set 8 px clear of its title as the app's notices
// and rows set their symbols: the button itself leaves 4 px, and a symbol that fills its square to
// the edge then meets the title's first letter.
void setSpacedButtonSymbol(QAbstractButton* button, const QString& symbol);

} // namespace qor
