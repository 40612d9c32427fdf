// Qt's printers and print panel, behind plain functions: the program loads this module with its
// first print.
#include "helpers/PrintPanelFunctions.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {

// The cast is unchecked, so the device has to be one that this table's printer function made.
QPrinter* printerOf(QPagedPaintDevice* device) { return static_cast<QPrinter*>(device); }
const QPrinter* printerOf(const QPagedPaintDevice* device) { return static_cast<const QPrinter*>(device); }

// Filled by position: the entries must keep the order of the fields in PrintPanelFunctions. The
// lambdas capture nothing, which is what lets them convert to plain function pointers.
const qor::PrintPanelFunctions functions{
    [](bool highResolution) -> QPagedPaintDevice* {
        return new QPrinter(highResolution ? QPrinter::HighResolution : QPrinter::ScreenResolution);
    },
    [](QPagedPaintDevice* printer, QWidget* parent) -> QDialog* {
        return new QPrintDialog(printerOf(printer), parent);
    },
    [](QPagedPaintDevice* printer, const QString& name) { printerOf(printer)->setDocName(name); },
    [](QDialog* panel, int first, int last) { static_cast<QPrintDialog*>(panel)->setMinMax(first, last); },
    [](const QPagedPaintDevice* printer) { return printerOf(printer)->fromPage(); },
    [](const QPagedPaintDevice* printer) { return printerOf(printer)->toPage(); },
    [](const QPagedPaintDevice* printer) { return printerOf(printer)->resolution(); },
    [](QPagedPaintDevice* printer) { printerOf(printer)->abort(); },
};

} // namespace

// C linkage keeps the exported name unmangled, so that it matches the text in printPanelEntry. The
// table is static: the caller must not delete it, and it lasts as long as the module stays loaded.
extern "C" Q_DECL_EXPORT const qor::PrintPanelFunctions* qorPrintPanel() { return &functions; }
