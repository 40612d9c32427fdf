#pragma once

// What the print module gives (PrintPanelModule.cpp): Qt's printers and print panel behind plain
// functions, so that the program, which loads the module with its first print, links no print
// support of its own.

#include <QString>

class QDialog;
class QPagedPaintDevice;
class QWidget;

namespace qor {

// A printer is a paged paint device to paint on and delete as one, its panel a dialog.
struct PrintPanelFunctions {
    QPagedPaintDevice* (*printer)(bool highResolution);
    QDialog* (*panel)(QPagedPaintDevice* printer, QWidget* parent);
    void (*setDocumentName)(QPagedPaintDevice* printer, const QString& name);
    void (*setPageRange)(QDialog* panel, int first, int last);
    // The pages chosen in the panel, counted from 1; 0 when all were.
    int (*firstPage)(const QPagedPaintDevice* printer);
    int (*lastPage)(const QPagedPaintDevice* printer);
    int (*resolution)(const QPagedPaintDevice* printer);
    // Stops the print under way: what was sent so far is thrown away.
    void (*abort)(QPagedPaintDevice* printer);
};

// The module's one entry, looked up by this name.
inline constexpr char printPanelEntry[] = "qorPrintPanel";
using PrintPanelEntry = const PrintPanelFunctions* (*)();

} // namespace qor
