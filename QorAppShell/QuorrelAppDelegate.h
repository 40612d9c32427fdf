#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QLocalServer;
class QMenu;

namespace qor {

// Files handed to the application (a file manager's Open With, a second launch),
// waiting until the library window takes them.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    static OpenedFiles& shared();
    QList<QUrl> pending() const { return urls; }
    void append(const QList<QUrl>& more);
    QList<QUrl> take();
signals:
    void changed();

private:
    QList<QUrl> urls;
};

// Application-level events: files handed over, the tray menu, the quit guard.
class QuorrelAppDelegate : public QObject {
    Q_OBJECT
public:
    static QuorrelAppDelegate& shared();

    // Makes this process the one running instance; false when another one took the
    // files and this process should end.
    bool claimSingleInstance(const QStringList& files);
    void openURLs(const QList<QUrl>& urls);
    // The tray icon's menu, rebuilt from the library's state each time it opens.
    QMenu* dockMenu();
    // Asks before quitting while a backup or restore runs.
    bool shouldTerminate();
    // Which long operation quitting would stop ("backup", "restore"); the vault session fills it.
    std::function<std::optional<QString>()> operationToStop;
    std::function<void()> stopForQuit;
    std::function<void()> importDocuments;

signals:
    void activateRequested();

private:
    QLocalServer* server = nullptr;
    QMenu* menu = nullptr;
};

QString singleInstanceName();

} // namespace qor
