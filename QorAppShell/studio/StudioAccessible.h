#pragma once

// What assistive technology finds in the studio's drawn and listed parts: the mind map's boxes and
// branch controls as buttons of their own, and the studio list's rows as items that open, rename
// and delete.

class QWidget;

namespace qor {

// The studio list's rows, with the actions "Rename" and "Delete"; the list's parent is its pane.
void markStudioList(QWidget* list);
// Called by every mind map diagram: its boxes and controls become its accessible children.
void provideMindMapAccessibility();

} // namespace qor
