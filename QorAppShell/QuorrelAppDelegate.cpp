/*
 * Takes files from the command line and from later launches, keeps one instance per user, and
 * supplies the tray menu and the question before quitting. claimSingleInstance either sends its
 * files to the running instance over a local socket or becomes the server itself. Both routes end
 * in openURLs, which queues the files in OpenedFiles until they are taken.
 */
#include "QuorrelAppDelegate.h"

#include "LibraryLock.h"

#include <QApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <unistd.h>

namespace qor {

QString appName();
bool isSupportedMachine();

OpenedFiles& OpenedFiles::shared() {
    static auto* files = new OpenedFiles;
    return *files;
}

void OpenedFiles::append(const QList<QUrl>& more) {
    if (more.isEmpty()) return;
    urls.append(more);
    emit changed();
}

QList<QUrl> OpenedFiles::take() {
    QList<QUrl> taken;
    // The queue is emptied before changed is sent, so a slot that calls take() again gets an empty
    // list and sends no further signal.
    taken.swap(urls);
    if (!taken.isEmpty()) emit changed();
    return taken;
}

QuorrelAppDelegate& QuorrelAppDelegate::shared() {
    static auto* delegate = new QuorrelAppDelegate;
    return *delegate;
}

// One name per user; another organisation name (the tests') keeps its own instance apart.
QString singleInstanceName() {
    const QString org = QCoreApplication::organizationName();
    // For user id 1000, no organisation or "Quorrel" gives quorrel-1000, while "QorTests" gives
    // qortests-1000.
    const QString prefix = org.isEmpty() || org == QLatin1String("Quorrel") ? QStringLiteral("quorrel") : org.toLower();
    return QStringLiteral("%1-%2").arg(prefix).arg(getuid());
}

bool QuorrelAppDelegate::claimSingleInstance(const QStringList& files) {
    QLocalSocket probe;
    probe.connectToServer(singleInstanceName());
    // Waits up to 300 ms for an answer; without one this process becomes the instance.
    if (probe.waitForConnected(300)) {
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        QStringList absolute;
        // The receiving process may have another working directory, so a relative path would point
        // elsewhere there.
        for (const QString& file : files) absolute.append(QFileInfo(file).absoluteFilePath());
        out << absolute;
        probe.write(payload);
        probe.waitForBytesWritten(1000);
        probe.disconnectFromServer();
        return false;
    }
    // A socket left by a crashed instance would refuse the listen.
    QLocalServer::removeServer(singleInstanceName());
    server = new QLocalServer(this);
    // Has to be set before listen() to take effect; it limits the socket to the same user.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->listen(singleInstanceName());
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                QDataStream in(socket->readAll());
                QStringList paths;
                in >> paths;
                QList<QUrl> urls;
                for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
                // A second launch without files appends nothing here, but the signal below still
                // brings the window forward.
                openURLs(urls);
                emit activateRequested();
            });
        }
    });
    QList<QUrl> urls;
    for (const QString& file : files) urls.append(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    openURLs(urls);
    return true;
}

void QuorrelAppDelegate::openURLs(const QList<QUrl>& urls) {
    // On an unsupported machine the files are dropped, not queued.
    if (!isSupportedMachine()) return;
    OpenedFiles::shared().append(urls);
}

QMenu* QuorrelAppDelegate::dockMenu() {
    // The same menu object is refilled on each call, so a pointer held by the tray icon stays
    // valid.
    if (!menu) menu = new QMenu;
    menu->clear();
    const auto state = LibraryLock::shared().state();
    auto* import = menu->addAction(QStringLiteral("Import Documents\u2026"), this, [this] {
        // Sent first, so the window is up before its file dialog opens.
        emit activateRequested();
        if (importDocuments) importDocuments();
    });
    import->setEnabled(isSupportedMachine() && state == LibraryLock::State::unlocked);
    auto* lock = menu->addAction(QStringLiteral("Lock ") + appName(), this, [] { LibraryLock::shared().lock(QStringLiteral("dock")); });
    // These are the two states LibraryLock::lock accepts.
    lock->setEnabled(isSupportedMachine() && (state == LibraryLock::State::veiled || state == LibraryLock::State::unlocked));
    return menu;
}

bool QuorrelAppDelegate::shouldTerminate() {
    // With no callback set or no operation running, quitting goes ahead unasked.
    const auto word = operationToStop ? operationToStop() : std::nullopt;
    if (!word) return true;
    QMessageBox box;
    box.setText(QStringLiteral("Quit %1 and stop the %2?").arg(appName(), *word));
    box.setInformativeText(*word == QLatin1String("backup")
                               ? QStringLiteral("The backup file isn't finished and is removed. Back up again later.")
                               : QStringLiteral("A restore that stops partway leaves the library that was here as it was."));
    auto* keep = box.addButton(QStringLiteral("Keep Waiting"), QMessageBox::RejectRole);
    box.addButton(QStringLiteral("Quit and Stop"), QMessageBox::AcceptRole);
    box.setDefaultButton(keep);
    box.exec();
    // Escape or closing the box also counts as Keep Waiting, its one button with the reject role.
    if (box.clickedButton() == keep) return false;
    if (stopForQuit) stopForQuit();
    return true;
}

} // namespace qor
