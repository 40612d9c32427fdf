#pragma once

class QPdfDocument;
class QWidget;

namespace qor {

// Asks for a printer over parent's window, then prints the document's pages, each fitted to the
// paper and turned when its orientation differs from the paper's.
void printDocument(QPdfDocument* document, QWidget* parent);

} // namespace qor
