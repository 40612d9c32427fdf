#pragma once

#include <QApplication>
#include <QTemporaryDir>

namespace qor::test {

// One application for the whole test binary, with settings in a private folder.
QApplication& app();
// Forgets every stored setting.
void clearSettings();
// A fresh start for window tests: no settings, the tour done, the library open.
void resetShellState();

} // namespace qor::test
