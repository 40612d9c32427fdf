#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

namespace qor {
class ImportStore;
}

namespace qor::test {

// One application for the whole test binary, with settings in a private folder.
QApplication& app();
// Forgets every stored setting.
void clearSettings();
// A fresh start for window tests: no settings, the tour done, a new empty library open.
void resetShellState();
// A real library store in a new folder of its own, under a folder that lasts as long as the tests.
std::shared_ptr<ImportStore> makeLibraryStore();

} // namespace qor::test
