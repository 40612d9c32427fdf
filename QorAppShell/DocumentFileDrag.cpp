/*
 * Offers a document as a dragged file whose bytes reach the disk only when a drop target asks for
 * the URI list. The drag hands Qt a mime object holding the bytes; the first such request writes
 * the copy into a temporary folder, and later ones return the same path. The folder is shared with
 * a weak list, through which closing the library or quitting removes copies early. Otherwise a
 * timer started by the destructor removes them.
 */
#include "DocumentFileDrag.h"

#include "AppTasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace qor {

namespace {

const QString uriList = QStringLiteral("text/uri-list");

// Removes every copy still on disk when the library closes or the app quits.
QList<std::weak_ptr<QTemporaryDir>>& openFolders() {
    // The list holds weak pointers, so it never keeps a folder alive; an entry whose folder is
    // already gone fails to lock and is skipped.
    static QList<std::weak_ptr<QTemporaryDir>> folders;
    static const bool hooked = [] {
        auto removeAll = [] {
            for (const auto& folder : std::as_const(folders))
                if (auto held = folder.lock()) held->remove();
            folders.clear();
        };
        QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, removeAll);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, removeAll);
        return true;
    }();
    Q_UNUSED(hooked);
    return folders;
}

QString runtimeFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

const QString DocumentFileDrag::ownFormat = QStringLiteral("application/x-quorrel-document-file");

// Filled in by the const retrieveData, which can change it because it sits behind a pointer. An
// empty path means that nothing has been written yet.
struct DocumentFileDrag::Copy {
    std::shared_ptr<QTemporaryDir> folder;
    QString path;
};

DocumentFileDrag::DocumentFileDrag(DragFile f) : file(std::move(f)), copy(std::make_shared<Copy>()) {}

DocumentFileDrag::~DocumentFileDrag() {
    if (!copy->folder) return;
    // The target may still be copying: the folder goes a minute later, or sooner on lock.
    QTimer::singleShot(keepSeconds * 1000, qApp, [folder = copy->folder] { folder->remove(); });
}

QString DocumentFileDrag::offeredName(const QString& name) {
    return name.toLower().endsWith(QStringLiteral(".pdf")) ? name : name + QStringLiteral(".pdf");
}

QString DocumentFileDrag::writtenPath() const { return copy->path; }

QStringList DocumentFileDrag::formats() const { return {uriList, ownFormat}; }

bool DocumentFileDrag::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant DocumentFileDrag::retrieveData(const QString& mimeType, QMetaType type) const {
    Q_UNUSED(type);
    // The marker format carries no data; its presence among the formats is the whole message.
    if (mimeType == ownFormat) return QByteArray();
    if (mimeType != uriList) return {};
    if (copy->path.isEmpty()) {
        auto folder = std::make_shared<QTemporaryDir>(runtimeFolder() + QStringLiteral("/quorrel-drag-XXXXXX"));
        if (!folder->isValid()) return {};
        // A slash would make filePath point into a subfolder that doesn't exist, so "a/b" is
        // written as "a-b.pdf".
        QString name = offeredName(file.name).replace(QLatin1Char('/'), QLatin1Char('-'));
        const QString path = folder->filePath(name);
        QFile out(path);
        // On failure the local pointer is the folder's only owner, so the folder is deleted on
        // return and the path stays empty; the next request tries again.
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() || !out.flush()) return {};
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        out.close();
        openFolders().append(folder);
        copy->folder = folder;
        copy->path = path;
        if (file.written) file.written(path);
    }
    return QVariant(QList<QVariant>{QUrl::fromLocalFile(copy->path)});
}

void DocumentFileDrag::begin(const DragFile& file, QWidget* source) {
    auto* drag = new QDrag(source);
    drag->setMimeData(new DocumentFileDrag(file));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace qor
