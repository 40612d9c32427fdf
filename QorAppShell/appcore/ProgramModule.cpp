/*
 * Loads a module by path and looks up one entry in it.
 */
#include "appcore/ProgramModule.h"

#include <QLibrary>

namespace qor {

QFunctionPointer programModuleEntry(const QString& path, const char* entry, QString& failure) {
    // QLibrary's destructor does not unload the module, so the entry stays callable.
    QLibrary module(path);
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    const QFunctionPointer found = module.resolve(entry);
    if (!found) failure = module.errorString();
    return found;
}

} // namespace qor
