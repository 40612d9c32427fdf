#include "appcore/QuorrelAppDelegate.h"

#include "appcore/AppInfo.h"
#include "appcore/LibraryLock.h"
#include "imap/MicrosoftSignIn.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>
#include <utility>

namespace qor {
namespace {

// What one hand-over may send: sixteen paths at their longest. A start given more hands them over
// in several, one after another; a larger message is dropped as soon as it passes the bound.
constexpr qsizetype handOverLimit = 64 * 1024;
// How long a second start tries to reach the instance, and how long that instance waits for
// a hand-over to end.
constexpr int handOverMilliseconds = 5000;
constexpr int receiveMilliseconds = 10000;
// Hand-overs received at once: a ninth drops the oldest, so that connections left open hold at most
// this many messages and never keep a start out.
constexpr std::size_t maxReceiving = 8;
// Far longer than a quit takes: it stops its long jobs and closes the library in a few seconds.
constexpr int closingMilliseconds = 30000;

// What a start was given: files to import and sign-in redirects.
struct HandedOver {
    QList<QByteArray> files; // absolute paths, in the file system's bytes
    QStringList redirects;
};

// The characters a path keeps as they are in a "file:" address; every other byte is escaped.
const QByteArray pathCharacters = QByteArrayLiteral("/!$&'()*+,;=:@");

QString fileAddress(const QByteArray& path) {
    return QStringLiteral("file://") + QString::fromLatin1(path.toPercentEncoding(pathCharacters));
}

bool isSignInRedirect(const QString& argument) {
    return argument.startsWith(QLatin1String(microsoftRedirectScheme) + QLatin1Char(':'), Qt::CaseInsensitive);
}

// A desktop hands over "file:" addresses; a shell hands over paths, made absolute here.
HandedOver sortedArguments(const QStringList& arguments) {
    HandedOver sorted;
    for (const QString& argument : arguments) {
        if (isSignInRedirect(argument)) {
            sorted.redirects.append(argument);
            continue;
        }
        if (!argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            if (!argument.isEmpty()) sorted.files.append(QFile::encodeName(QFileInfo(argument).absoluteFilePath()));
            continue;
        }
        // An address keeps a name that is not UTF-8 escaped, where toLocalFile() would replace its bytes.
        const QUrl address(argument);
        const QByteArray file = address.host().isEmpty()
                                    ? QByteArray::fromPercentEncoding(address.path(QUrl::FullyEncoded).toLatin1())
                                    : QFile::encodeName(address.toLocalFile());
        if (!file.isEmpty()) sorted.files.append(file);
    }
    return sorted;
}

// The hand-over's wire form: each absolute path in the file system's encoding, or a redirect
// address, then a NUL. A path begins with "/" and a redirect never does. A message ends where the
// stream ends, and holds whole entries only: as many messages as the entries take, at least one.
// An entry that alone passes the bound is no path or redirect and is left out.
QList<QByteArray> handOverMessages(const HandedOver& items) {
    QList<QByteArray> messages{QByteArray()};
    const auto add = [&messages](const QByteArray& entry) {
        if (entry.size() >= handOverLimit) {
            std::fprintf(stderr, "Left out an argument of %lld bytes: no file or sign-in is that long.\n",
                         static_cast<long long>(entry.size()));
            return;
        }
        if (messages.back().size() + entry.size() + 1 > handOverLimit) messages.append(QByteArray());
        messages.back() += entry + '\0';
    };
    for (const QByteArray& file : items.files) add(file);
    for (const QString& redirect : items.redirects) add(redirect.toUtf8());
    return messages;
}

HandedOver handedOverItems(const QByteArray& message) {
    HandedOver items;
    for (const QByteArray& entry : message.split('\0')) {
        if (entry.startsWith('/')) {
            items.files.append(entry);
            continue;
        }
        const QString text = QString::fromUtf8(entry);
        if (isSignInRedirect(text)) items.redirects.append(text);
    }
    return items;
}

// The hand-over's socket is a plain Unix-domain stream socket: a start that hands over, or one that
// serves, needs no networking library for it.
std::optional<sockaddr_un> socketAddress(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return address;
}

int streamSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Waits until fd is ready for events or the deadline passes; false then.
bool waitReady(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd ready{fd, events, 0};
        const int got = ::poll(&ready, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        if (got < 0 && errno == EINTR) continue;
        return got > 0 && (ready.revents & (events | POLLERR | POLLHUP)) != 0;
    }
}

// Connects, retrying while the instance that holds the lock has yet to listen; -1 when it
// didn't answer in time.
int connectBefore(const sockaddr_un& address, const QDeadlineTimer& deadline) {
    for (;;) {
        const int fd = streamSocket();
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        if (deadline.hasExpired()) return -1;
        QThread::msleep(20);
    }
}

// Sends one message; false when it could not in time. With more to follow, waits until the
// instance has read it to its end and closed the connection, so that each finds it free. The last
// is left in the connection for the instance to read, as a single one always was.
bool handOverOne(const sockaddr_un& address, const QByteArray& message, bool moreFollow) {
    QDeadlineTimer deadline(handOverMilliseconds);
    const int fd = connectBefore(address, deadline);
    if (fd < 0) return false;
    const char* data = message.constData();
    auto left = static_cast<std::size_t>(message.size());
    bool sent = true;
    while (left > 0 && sent) {
        const ssize_t got = ::send(fd, data, left, MSG_NOSIGNAL);
        if (got > 0) {
            data += got;
            left -= static_cast<std::size_t>(got);
        } else if (!(got < 0 && (errno == EINTR || (errno == EAGAIN && waitReady(fd, POLLOUT, deadline))))) {
            sent = false;
        }
    }
    // The message ends where the stream ends; the instance closes its end once it has read it, and
    // one it hasn't read by the time a hand-over may take it has dropped.
    bool read = sent && (!moreFollow || ::shutdown(fd, SHUT_WR) == 0);
    const QDeadlineTimer taken(receiveMilliseconds);
    for (char byte; read && moreFollow;) {
        const ssize_t got = ::recv(fd, &byte, 1, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET)) break;
        if (!(got < 0 && (errno == EINTR || (errno == EAGAIN && waitReady(fd, POLLIN, taken))))) read = false;
    }
    return (::close(fd) == 0 || errno == EINTR) && read;
}

// False when the instance didn't take every message in time.
bool handOver(const QString& socketPath, const QList<QByteArray>& messages) {
    const auto address = socketAddress(socketPath);
    if (!address) return false;
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (!handOverOne(*address, messages[i], i + 1 < messages.size())) return false;
    return true;
}

// An open file description locked for this process's life (closed on exec, so the services
// it starts don't keep it); -1 with errno set when it couldn't be taken.
int takeInstanceLock(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // An instance that ends removes the file while it still holds the lock: a lock taken on the
    // file it removed is no lock, so the file is opened again.
    for (int tries = 0; tries < 100; ++tries) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::stat(name.constData(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EWOULDBLOCK;
    return -1;
}

// Whether the mark says that the process holding the lock is quitting: it holds that process's id,
// and that process still runs. A mark left by a process that is gone says nothing.
bool markedClosing(const QString& mark) {
    QFile file(mark);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const pid_t pid = static_cast<pid_t>(file.readAll().trimmed().toLongLong());
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Takes the lock once the closing instance lets it go; -1 when it did not in time.
int lockAfterClose(const QString& path) {
    QDeadlineTimer deadline(closingMilliseconds);
    syslog(LOG_NOTICE, "single instance: the running instance is closing; waiting for it to end");
    std::fprintf(stderr, "Quorrel is closing. It opens again once that has ended.\n");
    while (!deadline.hasExpired()) {
        const int fd = takeInstanceLock(path);
        if (fd >= 0 || errno != EWOULDBLOCK) return fd;
        QThread::msleep(50);
    }
    errno = EWOULDBLOCK;
    return -1;
}

} // namespace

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
    const QString prefix = org.isEmpty() || org == QLatin1String("Quorrel") ? QStringLiteral("quorrel") : org.toLower();
    return QStringLiteral("%1-%2").arg(prefix).arg(getuid());
}

QuorrelAppDelegate::Instance QuorrelAppDelegate::claimSingleInstance(const QStringList& arguments) {
    const HandedOver given = sortedArguments(arguments);
    // $XDG_RUNTIME_DIR, or a folder of this user's own with mode 0700; none when neither is safe.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString base = folder + QLatin1Char('/') + singleInstanceName();
    const QString lock = base + QStringLiteral(".lock");
    const QString closing = base + QStringLiteral(".closing");
    int held = folder.isEmpty() ? -1 : takeInstanceLock(lock);
    int why = errno;
    if (!folder.isEmpty() && held < 0 && why == EWOULDBLOCK && markedClosing(closing)) {
        held = lockAfterClose(lock);
        why = errno;
        if (held < 0 && why == EWOULDBLOCK) return Instance::stillClosing;
    }
    if (folder.isEmpty()) {
        syslog(LOG_WARNING, "single instance: no runtime folder; running without taking hand-overs");
    } else if (held >= 0) {
        instanceLock = held;
        lockPath = lock;
        listen(base);
    } else if (why == EWOULDBLOCK) {
        return handOver(base + QStringLiteral(".socket"), handOverMessages(given)) ? Instance::handedOver
                                                                                   : Instance::unreachable;
    } else {
        // Without the lock there is no telling instances apart: run, without taking hand-overs.
        syslog(LOG_WARNING, "single instance: can't lock '%s.lock': %s", qPrintable(base), strerror(why));
    }
    take(given.files, given.redirects);
    return Instance::serving;
}

QStringList QuorrelAppDelegate::commandLineArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        const QString text = QString::fromUtf8(argument);
        if (text.toUtf8() == argument) {
            arguments.append(text);
            continue;
        }
        const QByteArray here = QByteArray::fromStdString(std::filesystem::current_path().native());
        arguments.append(fileAddress(argument.startsWith('/') ? argument : here + '/' + argument));
    }
    return arguments;
}

void QuorrelAppDelegate::take(const QList<QByteArray>& files, const QStringList& redirects) {
    QList<QUrl> urls;
    for (const QByteArray& file : files) urls.append(QUrl(fileAddress(file)));
    openURLs(urls);
    // A redirect that no sign-in waits for is dropped: none asked for it.
    for (const QString& redirect : redirects) emit signInRedirected(redirect);
}

void QuorrelAppDelegate::listen(const QString& base) {
    socketPath = base + QStringLiteral(".socket");
    closingMark = base + QStringLiteral(".closing");
    // The lock is ours, so a socket file or a closing mark here was left by an instance that is gone.
    QFile::remove(closingMark);
    QFile::remove(socketPath);
    const auto address = socketAddress(socketPath);
    const int fd = address ? streamSocket() : -1;
    // Only this user may hand over; nothing can connect before it listens.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(address->sun_path, 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        syslog(LOG_WARNING, "single instance: can't listen at '%s': %s", qPrintable(socketPath),
               address ? strerror(errno) : "the path is too long");
        if (fd >= 0) ::close(fd);
        return;
    }
    server = fd;
    serving = new QSocketNotifier(server, QSocketNotifier::Read, this);
    connect(serving, &QSocketNotifier::activated, this, [this] {
        for (int connection; (connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            receive(connection);
    });
}

// The message is whole only once the peer closes; one that grows too large or never ends is
// dropped.
void QuorrelAppDelegate::receive(int connection) {
    if (receiving.size() >= maxReceiving) {
        // A copy: dropping it takes it off the list.
        const auto oldest = receiving.front().second;
        oldest("more came before it ended");
    }
    auto* readable = new QSocketNotifier(connection, QSocketNotifier::Read, this);
    auto message = std::make_shared<QByteArray>();
    // Closes the connection, once, with its notifier.
    auto end = [this, readable, connection] {
        if (!readable->isEnabled()) return;
        readable->setEnabled(false);
        std::erase_if(receiving, [readable](const auto& held) { return held.first == readable; });
        readable->deleteLater();
        ::close(connection);
    };
    auto drop = [readable, end](const char* why) {
        if (!readable->isEnabled()) return;
        syslog(LOG_WARNING, "single instance: dropped a hand-over: %s", why);
        end();
    };
    receiving.emplace_back(readable, drop);
    QTimer::singleShot(receiveMilliseconds, readable, [drop] { drop("it didn't end in time"); });
    connect(readable, &QSocketNotifier::activated, this, [this, connection, message, end, drop] {
        char chunk[65536];
        for (;;) {
            // Never more than one byte past the bound is held.
            const auto room = std::min<qsizetype>(sizeof chunk, handOverLimit + 1 - message->size());
            const ssize_t got = ::read(connection, chunk, static_cast<std::size_t>(room));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return;
            if (got < 0) return drop(strerror(errno));
            if (got == 0) break;
            message->append(chunk, got);
            if (message->size() > handOverLimit) return drop("it is too large");
        }
        end();
        const HandedOver items = handedOverItems(*message);
        take(items.files, items.redirects);
        emit activateRequested();
    });
}

void QuorrelAppDelegate::endServing() {
    if (server < 0) return;
    // The mark comes first, so a start that finds no socket already knows to wait.
    QFile mark(closingMark);
    if (mark.open(QIODevice::WriteOnly | QIODevice::Truncate)) mark.write(QByteArray::number(getpid()));
    mark.close();
    delete serving;
    serving = nullptr;
    ::close(server);
    server = -1;
    QFile::remove(socketPath);
}

void QuorrelAppDelegate::giveUpInstance() {
    if (instanceLock < 0) return;
    // The file goes before the lock: a start that finds the lock free then locks a file of its own.
    // The mark goes after it, so that a start never finds the lock held without the mark.
    ::unlink(QFile::encodeName(lockPath).constData());
    if (!closingMark.isEmpty()) QFile::remove(closingMark);
    ::close(std::exchange(instanceLock, -1));
}

void QuorrelAppDelegate::openURLs(const QList<QUrl>& urls) {
    if (!isSupportedMachine()) return;
    OpenedFiles::shared().append(urls);
}

QMenu* QuorrelAppDelegate::dockMenu() {
    if (!menu) menu = new QMenu;
    menu->clear();
    const auto state = LibraryLock::shared().state();
    auto* import = menu->addAction(QStringLiteral("Import Documents\u2026"), this, [this] {
        emit activateRequested();
        if (importDocuments) importDocuments();
    });
    import->setEnabled(isSupportedMachine() && state == LibraryLock::State::unlocked);
    auto* lock = menu->addAction(QStringLiteral("Lock ") + appName(), this,
                                 [] { LibraryLock::shared().lock(QStringLiteral("dock")); });
    lock->setEnabled(isSupportedMachine() &&
                     (state == LibraryLock::State::veiled || state == LibraryLock::State::unlocked));
    return menu;
}

bool QuorrelAppDelegate::shouldTerminate() {
    const auto word = operationToStop ? operationToStop() : std::nullopt;
    if (!word) return true;
    QMessageBox box;
    box.setText(QStringLiteral("Quit %1 and stop the %2?").arg(appName(), *word));
    box.setInformativeText(
        *word == QLatin1String("backup")
            ? QStringLiteral("The backup file isn't finished and is removed. Back up again later.")
            : QStringLiteral("A restore that stops partway leaves the library that was here as it was."));
    auto* keep = box.addButton(QStringLiteral("Keep Waiting"), QMessageBox::RejectRole);
    box.addButton(QStringLiteral("Quit and Stop"), QMessageBox::AcceptRole);
    box.setDefaultButton(keep);
    box.exec();
    if (box.clickedButton() == keep) return false;
    if (stopForQuit) stopForQuit();
    return true;
}

} // namespace qor

#include "moc_QuorrelAppDelegate.cpp"
