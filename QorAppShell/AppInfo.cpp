#include "AppInfo.h"

#include <QCoreApplication>
#include <unistd.h>

namespace qor {

QString appName() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Quorrel") : name;
}

bool isSupportedMachine() {
    static const bool supported = [] {
        // A test seam: a folder of small test models makes any machine count as supported.
        if (qEnvironmentVariableIsSet("QOR_TEST_MODELS")) {
            qInfo("QOR_TEST_MODELS is set: treating this computer as supported");
            return true;
        }
        const double bytes = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
        const double workingSet = bytes * 0.75;
        return bytes >= 68719476736.0 && workingSet / 1073741824.0 >= 40.0;
    }();
    return supported;
}

} // namespace qor
