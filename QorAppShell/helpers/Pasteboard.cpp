#include "helpers/Pasteboard.h"

#include "appcore/LibraryLock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace qor {
namespace {

// The clipboard owns the data we hand it and deletes it when replaced; the copy
// is still ours while the clipboard returns that very (living) object.
QPointer<QMimeData> copiedData;
bool watchStarted = false;

void startLockWatch() {
    if (watchStarted) return;
    watchStarted = true;
    auto& lock = LibraryLock::shared();
    QObject::connect(&lock, &LibraryLock::stateChanged, qApp, [](LibraryLock::State state) {
        if (state == LibraryLock::State::locked) clearPasteboardCopy();
    });
    if (lock.state() == LibraryLock::State::locked) clearPasteboardCopy();
}

} // namespace

void copyToPasteboard(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
    data->setData(QStringLiteral("org.nspasteboard.TransientType"), QByteArray());
    // The hint clipboard managers on Linux desktops honour for secrets.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
    copiedData = data;
    startLockWatch();
}

void clearPasteboardCopy() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (copiedData && clipboard->mimeData() == copiedData) clipboard->clear();
    copiedData = nullptr;
}

} // namespace qor
