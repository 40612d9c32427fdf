#include "documentpage/DocumentFileDrag.h"

#include "appcore/AppTasks.h"
#include "appcore/ComputeTask.h"
#include "base/PlainError.h"

#include <documents/ArchiveExport.h>

#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qor {

namespace {

const QString uriList = QStringLiteral("text/uri-list");

[[noreturn]] void throwLastError() { throw std::system_error(errno ? errno : EIO, std::generic_category()); }

// The session's runtime folder, where it is this user's own and closed to everyone else.
QString privateRuntimeFolder(const QString& runtime) {
    struct stat info {};
    const bool own = QDir::isAbsolutePath(runtime) && ::stat(QFile::encodeName(runtime).constData(), &info) == 0 &&
                     S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
    if (!own) throw PlainError(DocumentFileDrag::noPrivateFolderText.toStdString());
    return runtime;
}

void writeCopy(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) ||
        out.write(bytes) != bytes.size() || !out.flush())
        throwLastError();
}

} // namespace

const QString DocumentFileDrag::ownFormat = QStringLiteral("application/x-quorrel-document-file");

const QString DocumentFileDrag::noPrivateFolderText =
    QStringLiteral("This session has no private runtime folder ($XDG_RUNTIME_DIR) for the copy, and a copy that "
                   "isn't encrypted never goes into the shared temporary folder. Export the document instead.");

// A drag's folder, shared with the work on the pool that fills it. Once the drag is revoked,
// whichever of the two comes last removes the folder, so no copy outlives the drag or the library.
struct DocumentFileDrag::Copy {
    std::mutex mutex;
    bool revoked = false;
    QString folder;

    bool isRevoked() {
        const std::lock_guard lock(mutex);
        return revoked;
    }
    // Makes the folder the drag's, unless the drag was revoked meanwhile.
    bool claim(const QString& made) {
        const std::lock_guard lock(mutex);
        if (!revoked) folder = made;
        return !revoked;
    }
};

struct DocumentFileDrag::Made {
    QStringList paths;
    std::vector<QByteArray> bytes;
};

std::vector<std::weak_ptr<DocumentFileDrag::Copy>>& DocumentFileDrag::liveCopies() {
    static std::vector<std::weak_ptr<Copy>> copies;
    static const bool hooked = [] {
        const auto revokeAll = [] {
            for (const auto& each : std::exchange(copies, {}))
                if (auto held = each.lock()) revoke(held);
        };
        QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, revokeAll);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, revokeAll);
        return true;
    }();
    Q_UNUSED(hooked);
    return copies;
}

void DocumentFileDrag::revoke(const std::shared_ptr<Copy>& copy) {
    QString folder;
    {
        const std::lock_guard lock(copy->mutex);
        copy->revoked = true;
        folder = std::exchange(copy->folder, QString());
    }
    // On the runtime folder's memory file system, removing takes no time worth a thread.
    if (!folder.isEmpty()) QDir(folder).removeRecursively();
}

DocumentFileDrag::Made DocumentFileDrag::make(Copy& copy, const QString& runtime, const QStringList& names,
                                              const std::function<std::vector<QByteArray>()>& bytes) {
    const QString root = privateRuntimeFolder(runtime);
    Made made{{}, bytes()};
    QByteArray pattern = QFile::encodeName(root + QStringLiteral("/quorrel-drag-XXXXXX"));
    if (!::mkdtemp(pattern.data())) throwLastError();
    const QString folder = QFile::decodeName(pattern);
    if (!copy.claim(folder)) {
        QDir(folder).removeRecursively();
        return made;
    }
    try {
        std::set<std::string> taken;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const std::string name = ArchiveExport::availableName(names[i].toStdString(), folder.toStdString(), taken);
            const QString path = folder + QLatin1Char('/') + QString::fromStdString(name);
            writeCopy(path, made.bytes.at(std::size_t(i)));
            made.paths.append(path);
        }
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
    // Revoked while the copies were written: nobody but this removes what it wrote.
    if (copy.isRevoked()) QDir(folder).removeRecursively();
    return made;
}

DocumentFileDrag::DocumentFileDrag(DragFile file) : DocumentFileDrag(std::vector<DragFile>{file}, file.failed) {
    read([bytes = file.bytes] { return std::vector<QByteArray>{bytes}; });
}

DocumentFileDrag::DocumentFileDrag(std::vector<DragFile> f, std::function<void(std::exception_ptr)> whenFailed)
    : files(std::move(f)), failed(std::move(whenFailed)), copy(std::make_shared<Copy>()) {
    auto& live = liveCopies();
    std::erase_if(live, [](const std::weak_ptr<Copy>& each) { return each.expired(); });
    live.push_back(copy);
}

DocumentFileDrag::~DocumentFileDrag() {
    if (!handedOut) {
        revoke(copy);
        return;
    }
    // The target may still be copying: the folder goes a minute later, or sooner on lock.
    QTimer::singleShot(keepSeconds * 1000, qApp, [copy = copy] { revoke(copy); });
}

QString DocumentFileDrag::offeredName(const QString& name) {
    return name.toLower().endsWith(QStringLiteral(".pdf")) ? name : name + QStringLiteral(".pdf");
}

void DocumentFileDrag::read(std::function<std::vector<QByteArray>()> bytes) {
    QStringList names;
    for (const DragFile& file : files) names.append(offeredName(file.name).replace(QLatin1Char('/'), QLatin1Char('-')));
    // The environment is read here: it is not for other threads to read while this one may write it.
    computeTask(
        this,
        [copy = copy, runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"), names, bytes = std::move(bytes)] {
            return make(*copy, runtime, names, bytes);
        },
        [this](const Outcome<Made>& outcome) {
            if (!outcome.ok()) return fail(outcome.error());
            settle(outcome.value());
        });
}

void DocumentFileDrag::settle(const Made& made) {
    pending = false;
    if (copy->isRevoked()) return;
    paths = made.paths;
    for (std::size_t i = 0; i < files.size(); ++i) files[i].bytes = made.bytes.at(i);
}

void DocumentFileDrag::fail(std::exception_ptr error) {
    pending = false;
    // A drag revoked by the lock or the quit has nothing to say.
    if (copy->isRevoked()) return;
    if (failed) failed(error);
}

QString DocumentFileDrag::writtenPath() const { return writtenPaths().value(0); }

QStringList DocumentFileDrag::writtenPaths() const { return handedOut ? paths : QStringList(); }

QStringList DocumentFileDrag::formats() const { return {uriList, ownFormat}; }

bool DocumentFileDrag::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

// A target that asks before the copies are made gets no files, as from a drag that offers none:
// waiting would stop the GUI thread and the drag with it, and the paths of copies still being
// written would hand it half a file. Targets ask again at the drop, and a drag can be tried again.
QVariant DocumentFileDrag::retrieveData(const QString& mimeType, QMetaType type) const {
    Q_UNUSED(type);
    if (mimeType == ownFormat) return QByteArray();
    if (mimeType != uriList || paths.isEmpty() || copy->isRevoked()) return {};
    if (!handedOut) {
        handedOut = true;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (files[i].written) files[i].written(paths[qsizetype(i)], files[i].bytes);
    }
    QList<QVariant> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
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

#include "moc_DocumentFileDrag.cpp"
