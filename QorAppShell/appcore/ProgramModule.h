#pragma once

// A module of this program (the graphs, the cash-flow chart, the print panel), loaded the first time
// its part is used rather than with the program.

#include <QFunctionPointer>
#include <QString>

namespace qor {

// The module's entry of that name, loaded with every other name of the module resolved, so that a
// module that does not fit this program fails here rather than mid-use; null with the reason.
QFunctionPointer programModuleEntry(const QString& path, const char* entry, QString& failure);

} // namespace qor
