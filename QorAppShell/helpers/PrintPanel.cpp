/*
 * Resolves the print module's function table once per process, on demand through functions() or
 * early through loadAhead, whose compute task also opens the print plugins. setModule has to come
 * first: while the path is empty nothing is loaded.
 */
#include "helpers/PrintPanel.h"

#include "appcore/ComputeTask.h"
#include "appcore/ProgramModule.h"

#include <QDir>
#include <QLibrary>
#include <QLibraryInfo>
#include <atomic>

namespace qor::PrintPanel {
namespace {

QString& modulePath() {
    static QString path;
    return path;
}

std::atomic<bool>& inAhead() {
    static std::atomic<bool> loaded = false;
    return loaded;
}

// Qt opens a print plugin when the first printer is made; opened here it stays open, so that Qt
// then finds it, and what it needs, in memory.
void openPrintPlugins() {
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/printsupport"));
    for (const QString& name : plugins.entryList(QDir::Files)) {
        // Destroying a QLibrary does not unload it, so the plugin outlives this local.
        QLibrary plugin(plugins.filePath(name));
        plugin.load();
    }
}

} // namespace

void setModule(const QString& path) { modulePath() = path; }

const PrintPanelFunctions* functions(QString& failure) {
    if (modulePath().isEmpty()) {
        failure = QStringLiteral("this program has no print module.");
        return nullptr;
    }
    // The initialiser runs once, on the first call with a path; other threads calling meanwhile
    // wait for it. A failure is kept too: later calls return null with the same error, without
    // another try.
    static QString error;
    static const PrintPanelFunctions* loaded = []() -> const PrintPanelFunctions* {
        const auto entry = reinterpret_cast<PrintPanelEntry>(programModuleEntry(modulePath(), printPanelEntry, error));
        return entry ? entry() : nullptr;
    }();
    failure = error;
    return loaded;
}

void loadAhead(QObject* owner, std::function<void()> ready) {
    if (inAhead() || modulePath().isEmpty()) {
        if (ready) ready();
        return;
    }
    computeTask(
        owner,
        [] {
            QString failure;
            if (functions(failure)) openPrintPlugins();
            // Set after a failed load as well, so ready only means that the attempt is over;
            // functions() tells whether it worked.
            inAhead() = true;
        },
        [ready = std::move(ready)](const Outcome<Done>&) {
            if (ready) ready();
        });
}

bool loadedAhead() { return inAhead(); }

} // namespace qor::PrintPanel
