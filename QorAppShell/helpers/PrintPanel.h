#pragma once

// Qt's printers and print panel, from a module of their own that the first print loads: the program
// starts without Qt's print support library, which only printing uses.

#include "helpers/PrintPanelFunctions.h"

#include <QString>
#include <functional>

class QObject;

namespace qor::PrintPanel {

void setModule(const QString& path);
// The module's functions, or null with why it would not load. Loads the module where it is not
// loaded yet, on the calling thread.
const PrintPanelFunctions* functions(QString& failure);
// Loads the module, and the desktop's print plugins with the libraries they open, on the compute
// pool: the first printer made would otherwise have the GUI thread wait for all of them to be read
// from disk. ready runs on the GUI thread once they are in (in the same call when they already
// are), unless owner has gone.
void loadAhead(QObject* owner, std::function<void()> ready);
bool loadedAhead();

} // namespace qor::PrintPanel
