#pragma once

class QWidget;

namespace qor {

class PdfDocumentView;

// Asks for a printer over parent's window, then prints the pages of the document the view shows,
// each drawn by a page service of the print's own, fitted to the paper and turned when its
// orientation differs from the paper's. Pages are drawn one after another off the GUI thread; each
// is put on paper as it comes, and a page that can't be drawn is printed with the reason.
void printDocument(PdfDocumentView* view, QWidget* parent);

} // namespace qor
