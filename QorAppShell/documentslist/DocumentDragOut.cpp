/*
 * Turns rows of the documents list into a system drag and acts on how that drag ends. begin builds
 * the drag from dragData and icons and then blocks until the drop; a drag that no target took,
 * released away from the application's windows, goes on to openWindow and placement. The bytes
 * arrive in two steps while the drag already runs: sealedFiles looks up the hashes on the
 * library's worker, then decrypted reads the files. Each written copy returns to the library
 * through recordCopy, and both its outcome and a failure to read are worded by dragOutMessage.
 */
#include "documentslist/DocumentDragOut.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "documentpage/DocumentFileDrag.h"
#include "documentpage/DocumentPageActions.h"
#include "documentpage/DocumentWindow.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <documents/ArchiveExport.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <system_error>

namespace qor::DocumentDragOut {
namespace {

constexpr int iconSize = 48;
constexpr int fanStep = 4;
// The icons behind the first one, so at most four are drawn.
constexpr int fanned = 3;
constexpr int aboveDrop = 12;
const QString noticeShownKey = QStringLiteral("dragOutNoticeShown");

// Set from before the drag is built until exec returns. exec runs an event loop, so begin could
// otherwise be entered again in the middle of a drag.
bool dragging = false;

// The sealed files of the documents, in the order given; a document gone meanwhile fails them all.
std::vector<std::string> sealedFiles(ImportStore& store, const std::vector<std::int64_t>& ids) {
    std::vector<std::string> files;
    for (std::int64_t id : ids) {
        const auto detail = store.rows().documentDetail(id);
        if (!detail) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
        files.push_back(detail->sha256);
    }
    return files;
}

// Decrypts the sealed files; reading them takes no turn on the library's worker.
std::vector<QByteArray> decrypted(const ImportStore& store, const std::vector<std::string>& files) {
    std::vector<QByteArray> bytes;
    for (const std::string& sha256 : files) {
        // Each file is copied into the result, so all the dragged documents are in memory at once,
        // decrypted.
        const std::vector<std::uint8_t> data = store.fileData(sha256);
        bytes.emplace_back(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    }
    return bytes;
}

// Writes the copy once more through the recorded export, so that its custody event and its bytes
// land together; each write has an owner of its own, so no answer replaces another.
void recordCopy(std::int64_t id, const QByteArray& bytes, const QString& path, const Ends& ends) {
    auto* owner = new QObject(qApp);
    // The task runs after this function has returned, so it captures the bytes, the path and the
    // message callback by value.
    AppTasks::shared().library(
        owner,
        [id, bytes, path = path.toStdString()](ImportStore& store) {
            // The length is passed explicitly because a PDF may hold zero bytes, which would end a
            // plain C string early.
            ArchiveExport::writeOriginalCopy(store, id, std::string(bytes.constData(), std::size_t(bytes.size())),
                                             path);
        },
        [owner, message = ends.message](const Outcome<Done>& outcome) {
            // The owner's parent is the application, so without this one object per copy would
            // stay until exit.
            owner->deleteLater();
            const auto text = dragOutMessage(outcome.error());
            if (text && message) message(*text, outcome.error() != nullptr);
        });
}

} // namespace

bool active() { return dragging; }

DocumentFileDrag* dragData(std::shared_ptr<const ImportStore> store, const std::vector<LibraryRow>& rows, Ends ends) {
    std::vector<DragFile> files;
    std::vector<std::int64_t> ids;
    for (const LibraryRow& row : rows) {
        ids.push_back(row.id);
        // A row without a file name is offered under its name instead.
        files.push_back(
            {QString::fromStdString(row.fileName.value_or(row.name)),
             {},
             [id = row.id, ends](const QString& path, const QByteArray& bytes) { recordCopy(id, bytes, path, ends); },
             {}});
    }
    // The result can be dereferenced because dragOutMessage has a text for every error that isn't
    // null.
    auto* data = new DocumentFileDrag(std::move(files), [message = ends.message](std::exception_ptr error) {
        if (message) message(*dragOutMessage(error), true);
    });
    // The object is returned before this answer comes. ids, hashes and bytes all keep the order of
    // files, so a position stands for the same document throughout.
    AppTasks::shared().library(
        data, [ids](ImportStore& s) { return sealedFiles(s, ids); },
        [data, store](const Outcome<std::vector<std::string>>& outcome) {
            if (!outcome.ok()) return data->fail(outcome.error());
            // The task holds its own share of store, which keeps the store alive until the
            // decryption is over.
            data->read([store, sealed = outcome.value()] { return decrypted(*store, sealed); });
        });
    return data;
}

void begin(std::int64_t id, std::shared_ptr<const ImportStore> store, const std::vector<LibraryRow>& rows,
           QWidget* source, Ends ends) {
    if (dragging || !source) return;
    dragging = true;
    auto* drag = new QDrag(source);
    // The drag takes ownership of the data, so nothing here deletes it.
    drag->setMimeData(dragData(std::move(store), rows, ends));
    // With no rows icons would return an empty square of 44 points, so at least one icon is asked
    // for.
    const QPixmap pixmap = icons(std::max<std::size_t>(rows.size(), 1), source->devicePixelRatioF());
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(iconSize / 2, iconSize / 2));
    const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
    dragging = false;
    if (done != Qt::IgnoreAction) return;
    const QPoint drop = QCursor::pos();
    if (overOwnWindow(drop) || !ends.openWindow) return;
    // The loop below finds the window only if openWindow has created it before returning. A window
    // already open for the document is moved as well.
    ends.openWindow(id);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<DocumentWindow*>(top);
        if (!window || window->documentID() != id) continue;
        // A drop point on no screen gives null, and placement then leaves the position unclamped.
        const QScreen* screen = QGuiApplication::screenAt(drop);
        window->move(placement(window->frameGeometry().size(), drop,
                               screen ? std::optional(screen->availableGeometry()) : std::nullopt));
    }
}

QPixmap icons(std::size_t count, qreal ratio) {
    const int shown = int(std::min<std::size_t>(count, fanned + 1));
    const int side = iconSize + fanStep * (shown - 1);
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QPixmap icon = symbolPixmap(QStringLiteral("doc.text"), Theme::accent(), iconSize, ratio);
    // Drawn from the back so that the first icon ends on top. For 7 documents shown is 4 and side
    // 60: the last icon goes to (12, 0), the first to (0, 12).
    for (int i = shown - 1; i >= 0; --i) painter.drawPixmap(QPoint(fanStep * i, side - iconSize - fanStep * i), icon);
    return pixmap;
}

// A window of 800 by 600 dropped at (100, 50) would start at (-300, 38); on an area of 1440 by 900
// from (0, 0) it is moved to (0, 38).
QPoint placement(QSize window, QPoint drop, std::optional<QRect> available) {
    int x = drop.x() - window.width() / 2;
    int y = drop.y() - aboveDrop;
    if (!available) return {x, y};
    // A window wider than the area lines up with its right edge, a taller one with its top.
    x = std::min(std::max(x, available->left()), available->right() + 1 - window.width());
    // QRect's bottom() is the last row inside the area, hence the + 1.
    y = std::max(std::min(y, available->bottom() + 1 - window.height()), available->top());
    return {x, y};
}

bool overOwnWindow(QPoint global) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->frameGeometry().contains(global)) return true;
    return false;
}

// Not a plain query: the first call without an error marks the notice as shown, so later successes
// return nothing. A failure leaves that mark alone.
std::optional<QString> dragOutMessage(const std::exception_ptr& error) {
    if (error) return QStringLiteral("Couldn't export a copy: ") + userMessage(error);
    if (AppSettings::shared().boolValue(noticeShownKey)) return std::nullopt;
    AppSettings::shared().setValue(noticeShownKey, true);
    return DocumentPageActions::copyNoticeMessage;
}

} // namespace qor::DocumentDragOut
