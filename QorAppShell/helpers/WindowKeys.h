#pragma once

// The keys that close a window of its own (a document, the settings): Escape that no control in
// it took, and the system's Close key (Ctrl+W).

class QWidget;

namespace qor {

void closeOnWindowKeys(QWidget* window);

} // namespace qor
