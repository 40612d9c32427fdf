#include "documentpage/DocumentFileDrag.h"

#include "appcore/AppTasks.h"

#include <documents/ArchiveExport.h>

#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <set>

namespace qor {

namespace {

const QString uriList = QStringLiteral("text/uri-list");

// Removes every copy still on disk when the library closes or the app quits.
QList<std::weak_ptr<QTemporaryDir>>& openFolders() {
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

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) return false;
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace

const QString DocumentFileDrag::ownFormat = QStringLiteral("application/x-quorrel-document-file");

struct DocumentFileDrag::Copy {
    bool pending = false;
    bool unreadable = false;
    std::shared_ptr<QTemporaryDir> folder;
    QStringList paths;
};

DocumentFileDrag::DocumentFileDrag(DragFile file) : DocumentFileDrag(std::vector<DragFile>{std::move(file)}) {}

DocumentFileDrag::DocumentFileDrag(std::vector<DragFile> f, bool pending)
    : files(std::move(f)), copy(std::make_shared<Copy>()) {
    copy->pending = pending;
}

DocumentFileDrag::~DocumentFileDrag() {
    if (!copy->folder) return;
    // The target may still be copying: the folder goes a minute later, or sooner on lock.
    QTimer::singleShot(keepSeconds * 1000, qApp, [folder = copy->folder] { folder->remove(); });
}

QString DocumentFileDrag::offeredName(const QString& name) {
    return name.toLower().endsWith(QStringLiteral(".pdf")) ? name : name + QStringLiteral(".pdf");
}

void DocumentFileDrag::fill(std::vector<QByteArray> bytes) {
    if (!copy->pending) return;
    copy->pending = false;
    copy->unreadable = bytes.size() != files.size();
    for (std::size_t i = 0; i < bytes.size() && i < files.size(); ++i) files[i].bytes = std::move(bytes[i]);
    emit filled();
}

bool DocumentFileDrag::ready() const { return !copy->pending; }

QString DocumentFileDrag::writtenPath() const { return copy->paths.value(0); }

QStringList DocumentFileDrag::writtenPaths() const { return copy->paths; }

QStringList DocumentFileDrag::formats() const { return {uriList, ownFormat}; }

bool DocumentFileDrag::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

// The target asked before the task layer brought the bytes: the drag's own event loop keeps
// running meanwhile, so the answer can still come.
bool DocumentFileDrag::waitForBytes() const {
    if (copy->pending) {
        QEventLoop loop;
        connect(this, &DocumentFileDrag::filled, &loop, &QEventLoop::quit);
        QTimer::singleShot(waitSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return !copy->pending && !copy->unreadable;
}

bool DocumentFileDrag::writeAll() const {
    auto folder = std::make_shared<QTemporaryDir>(runtimeFolder() + QStringLiteral("/quorrel-drag-XXXXXX"));
    if (!folder->isValid()) return false;
    std::set<std::string> taken;
    QStringList paths;
    for (const DragFile& file : files) {
        const QString name = offeredName(file.name).replace(QLatin1Char('/'), QLatin1Char('-'));
        const QString path = folder->filePath(QString::fromStdString(
            ArchiveExport::availableName(name.toStdString(), folder->path().toStdString(), taken)));
        if (!writeFile(path, file.bytes)) return false;
        paths.append(path);
    }
    openFolders().append(folder);
    copy->folder = folder;
    copy->paths = paths;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].written) files[i].written(paths[qsizetype(i)]);
    return true;
}

QVariant DocumentFileDrag::retrieveData(const QString& mimeType, QMetaType type) const {
    Q_UNUSED(type);
    if (mimeType == ownFormat) return QByteArray();
    if (mimeType != uriList || files.empty()) return {};
    if (copy->paths.isEmpty() && (!waitForBytes() || !writeAll())) return {};
    QList<QVariant> urls;
    for (const QString& path : std::as_const(copy->paths)) urls.append(QUrl::fromLocalFile(path));
    return QVariant(urls);
}

Qt::DropAction DocumentFileDrag::begin(const DragFile& file, QWidget* source) {
    return begin(new DocumentFileDrag(file), source);
}

Qt::DropAction DocumentFileDrag::begin(DocumentFileDrag* data, QWidget* source) {
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace qor
