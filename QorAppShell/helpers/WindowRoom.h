#pragma once

// A window's first size within the free area of the screen it opens on, its frame counted: a window
// manager keeps the size a window asks for, so a window taller than the screen would put what sits
// at its bottom (the chat's field, a page's buttons) below the screen's edge.

#include <QSize>

class QWidget;

namespace qor {

// The wanted size, or as much of it as the screen leaves room for, never below the window's
// minimum size. Centred on the screen when asked; otherwise the window manager places it.
void resizeWithinScreen(QWidget* window, QSize wanted, bool centred = false);

} // namespace qor
