#pragma once

// Qt's printers and print panel, from a module of their own that the first print loads: the program
// starts without Qt's print support library, which only printing uses.

#include "helpers/PrintPanelFunctions.h"

#include <QString>

namespace qor::PrintPanel {

void setModule(const QString& path);
// The module's functions, or null with why it would not load.
const PrintPanelFunctions* functions(QString& failure);

} // namespace qor::PrintPanel
