/*
 * Words the notice for missing models by asking the model store whether it can download.
 */
#include "appcore/ModelsNeeded.h"

#include <QorInference/ModelStore.h>

#include <QDir>

namespace qor {

QString homeShortened(const QString& folder) {
    const QString home = QDir::homePath();
    // The slash keeps "/home/alan/x" whole when home is "/home/al", while "/home/al/x" becomes
    // "~/x".
    if (home.size() > 1 && folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

QString needsModelsText(const QString& what) {
    const ModelStore store;
    if (store.canDownload()) return what + QStringLiteral(" Download them first.");
    return what + QStringLiteral(" This build doesn't download them: put them in %1 first.")
                      .arg(homeShortened(QString::fromStdString(store.directory.string())));
}

} // namespace qor
