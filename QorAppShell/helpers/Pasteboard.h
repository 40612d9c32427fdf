#pragma once

#include <QString>

namespace qor {

// Puts text copied out of the library on the clipboard, marked concealed and
// transient for clipboard managers, and remembers it so that it can be removed
// when the library locks.
void copyToPasteboard(const QString& text);
// Removes the application's latest copy if it is still the clipboard's content.
void clearPasteboardCopy();

} // namespace qor
