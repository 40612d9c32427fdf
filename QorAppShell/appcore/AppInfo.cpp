/*
 * Gives the application's name, with a built-in fallback when Qt holds none, and passes on
 * MemoryProfile's verdict.
 */
#include "appcore/AppInfo.h"

#include <QorInference/MemoryTier.h>

#include <QCoreApplication>

namespace qor {

QString appName() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Quorrel") : name;
}

bool isSupportedMachine() { return MemoryProfile::isSupportedMachine(); }

} // namespace qor
