#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <list>
#include <optional>
#include <utility>

class QMenu;
class QSocketNotifier;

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

    enum class Instance {
        serving,      // this process is the user's one instance and takes hand-overs
        handedOver,   // the running instance took the files; this process ends
        unreachable,  // an instance runs but took nothing
        stillClosing, // the instance that quit is still ending after the wait
    };
    static inline const QString stillClosingText = QStringLiteral("Quorrel is still closing. Try again in a moment.");
    // Makes this process the user's one running instance, or hands the arguments to the one that
    // runs already. A lock file in the runtime folder, held for the process's life, decides. While
    // the instance that holds it is closing, this waits a while for it to end and then serves.
    // Arguments are files (paths or "file:" addresses) and sign-in redirects, which reach the
    // waiting sign-in and never the import.
    Instance claimSingleInstance(const QStringList& arguments);
    // The program's arguments after its name, as claimSingleInstance takes them: a path whose bytes
    // are not UTF-8 comes as a "file:" address that keeps them escaped, where
    // QApplication::arguments() would put replacement characters in their place.
    static QStringList commandLineArguments(int argc, char** argv);
    // Called as quitting begins: hand-overs are no longer taken, and a start from now on waits
    // for this process to end instead of handing its files to it.
    void endServing();
    // Called last, once the library is closed and the services have ended: the lock file and the
    // closing mark go, so a quit leaves nothing in the runtime folder.
    void giveUpInstance();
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
    // A Microsoft sign-in's redirect handed to the application, as its address was given.
    void signInRedirected(const QString& address);

private:
    void listen(const QString& base);
    void receive(int connection);
    void take(const QList<QByteArray>& files, const QStringList& redirects);
    // The listening socket, and its notifier while it takes hand-overs.
    int server = -1;
    QSocketNotifier* serving = nullptr;
    // The hand-overs being received, oldest first, each with what drops it.
    std::list<std::pair<QSocketNotifier*, std::function<void(const char*)>>> receiving;
    QString socketPath;
    QString closingMark;
    QString lockPath;
    int instanceLock = -1;
    QMenu* menu = nullptr;
};

QString singleInstanceName();

} // namespace qor
