/*
 * Asks for a path with askWhereToSave(), then writes bytes to it with saveFile(). The two don't
 * call each other: the caller carries the path across.
 */
#include "studio/SavedFile.h"

#include "appcore/ComputeTask.h"
#include "appcore/UserMessage.h"
#include "helpers/LedgerCSVExport.h"

#include <QFileDialog>
#include <QSaveFile>

#include <system_error>

namespace qor {

QString writtenByTheAI() {
    return QStringLiteral("Written by the AI on this computer from the notebook's sources; it can be wrong.");
}

void askWhereToSave(QWidget* parent, const QString& name, const QString& filter, const QString& suffix,
                    std::function<void(const QString& path)> chosen) {
    auto* dialog = new QFileDialog(parent, QString(), name, filter);
    dialog->setObjectName(QStringLiteral("notebook.savePanel"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(suffix);
    dialog->selectFile(name);
    dialog->setLabelText(QFileDialog::FileName,
                         QStringLiteral("The file is not encrypted. Anyone who can open the folder can read it."));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Cancelling emits no fileSelected, so chosen isn't called then.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, [chosen = std::move(chosen)](const QString& path) {
        if (!path.isEmpty()) chosen(path);
    });
    dialog->open();
}

void saveFile(QWidget* owner, const QString& path, const QByteArray& bytes,
              std::function<void(const std::optional<QString>& problem)> done) {
    // On this return done is never called, so a caller can't count on hearing back.
    if (!ensureLibraryUnlocked(owner)) return;
    computeTask(
        owner,
        [path, bytes] {
            QSaveFile file(path);
            // QSaveFile writes to a temporary file and commit() puts it in place. A failed open or
            // a short write stops before commit(), which leaves an existing file as it was. The
            // exception carries the failure to the outcome below.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw std::system_error(file.error() == QFileDevice::PermissionsError ? EACCES : EIO,
                                        std::generic_category());
            return Done{};
        },
        [done = std::move(done)](const Outcome<Done>& outcome) {
            done(outcome.ok() ? std::nullopt : std::optional<QString>(userMessage(outcome.error())));
        });
}

} // namespace qor
