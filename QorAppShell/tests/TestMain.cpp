/*
 * Gives the tests one shared QApplication and brings stored settings back to a known start.
 * clearSettings() calls app() first, so what it wipes lies in the temporary folder, and
 * resetShellState() builds on it.
 */
#include "TestSupport.h"

#include "AppSettings.h"
#include "AppStyle.h"
#include "LibraryLock.h"

#include <QSettings>
#include <QStandardPaths>

namespace qor::test {

QApplication& app() {
    // QApplication keeps using argc and argv for as long as it lives, so they are static.
    static int argc = 1;
    static char name[] = "QorAppShellTests";
    static char* argv[] = {name, nullptr};
    static QTemporaryDir settingsDir;
    static QApplication* application = [] {
        // The path must be set before the first QSettings object is made, because existing ones do
        // not follow it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        auto* a = new QApplication(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("QuorrelTests"));
        QApplication::setApplicationName(QStringLiteral("Quorrel"));
        AppAppearances::apply(AppAppearance::light);
        return a;
    }();
    return *application;
}

void clearSettings() {
    app();
    QSettings().clear();
}

void resetShellState() {
    clearSettings();
    AppSettings::shared().setValue(SettingKeys::tourDone, true);
    LibraryLock::shared().setState(LibraryLock::State::unlocked);
}

} // namespace qor::test
