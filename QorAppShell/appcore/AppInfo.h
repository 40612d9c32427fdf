#pragma once

#include <QString>

namespace qor {

// The application's display name.
QString appName();
// Whether this computer has the memory the models need; computed once.
bool isSupportedMachine();

} // namespace qor
