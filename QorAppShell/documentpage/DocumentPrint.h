#pragma once

class QWidget;

namespace qor {

class PdfDocumentView;

// The most pages one print takes: each is drawn at up to 300 dpi, so a print of a document's
// hundreds of thousands of pages would run for hours and write gigabytes.
inline constexpr int mostPrintedPages = 2000;

// Asks for a printer over parent's window, then prints the pages of the document the view shows,
// each drawn by a page service of the print's own, fitted to the paper and turned when its
// orientation differs from the paper's. Pages are drawn one after another off the GUI thread; each
// is put on paper as it comes, and a page that can't be drawn is printed with the reason. A window
// over parent's says which page is being printed and can stop the print, which then throws away
// what it drew; more pages than mostPrintedPages are refused with a sentence before any is drawn.
void printDocument(PdfDocumentView* view, QWidget* parent);

} // namespace qor
