#include "appcore/AppQuit.h"

#include "appcore/AppTasks.h"
#include "appcore/QuorrelAppDelegate.h"
#include "services/ServiceProcess.h"

#include <platform/SecretService.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <syslog.h>
#include <unistd.h>
#include <utility>

namespace qor {
namespace {

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler writes one byte, the GUI thread reads it. A signalfd would need these signals blocked
// in every thread, threads that start before the application object included, and the services
// started from here would inherit the block across exec.
int wakeRead = -1;
int wakeWrite = -1;
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "touched from a signal handler");
struct sigaction before[std::size(quitSignals)];
bool handled[std::size(quitSignals)] = {};

// Only async-signal-safe calls here.
void onQuitSignal(int number) {
    if (caught.fetch_add(1) > 0) {
        // Asked again while quitting: end now, as the signal would have ended it.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
    errno = saved;
}

} // namespace

AppQuit::AppQuit(QObject* parent) : QObject(parent) {
    // A keyring that stops answering (a prompt that never appears) would hold each of its calls
    // until its deadline, the library's record of its last change at every commit among them: its
    // calls are told of the quit as the owners are, before the long jobs are joined.
    SecretService::setQuitStop(keyringQuit.get_token());
    connect(&AppTasks::shared(), &AppTasks::finishing, this, [this] { keyringQuit.request_stop(); });
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        syslog(LOG_WARNING, "quit: no pipe for the signals that end the application: %s", strerror(errno));
        return;
    }
    wakeRead = ends[0];
    wakeWrite = ends[1];
    notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &AppQuit::signalled);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : quitSignals) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i) {
        // A signal ignored by whoever started the application (nohup, a shell's background job) stays ignored.
        if (::sigaction(quitSignals[i], nullptr, &before[i]) != 0 || before[i].sa_handler == SIG_IGN) continue;
        handled[i] = ::sigaction(quitSignals[i], &action, nullptr) == 0;
    }
}

AppQuit::~AppQuit() {
    // Nothing writes to the pipe once it is closed: its number may be another file's by then.
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        if (std::exchange(handled[i], false)) ::sigaction(quitSignals[i], &before[i], nullptr);
    if (notifier) {
        delete notifier;
        ::close(std::exchange(wakeRead, -1));
        ::close(std::exchange(wakeWrite, -1));
    }
    // The windows and the library are gone by now: the next start may serve.
    QuorrelAppDelegate::shared().giveUpInstance();
}

void AppQuit::signalled() {
    unsigned char number = 0;
    while (::read(wakeRead, &number, 1) > 0) {}
    notifier->setEnabled(false);
    syslog(LOG_NOTICE, "quit: %s; quitting in order", strsignal(number));
    quitAsked = true;
    // Nobody answers the quit guard now: what it would ask about stops, as "Quit and Stop" stops it.
    auto& delegate = QuorrelAppDelegate::shared();
    if (delegate.operationToStop && delegate.operationToStop() && delegate.stopForQuit) delegate.stopForQuit();
    // Every event loop ends, a dialog's too, and no window is asked whether it may close.
    QCoreApplication::exit(0);
}

int AppQuit::run() {
    // A signal handled in an event loop before this one, a dialog's at start, already ended it.
    const int code = quitAsked ? 0 : QCoreApplication::exec();
    auto& delegate = QuorrelAppDelegate::shared();
    // A start from now on waits for this process rather than handing it files.
    delegate.endServing();
    AppTasks::shared().finishLibraryWork();
    finishServiceThreads();
    return code;
}

} // namespace qor

#include "moc_AppQuit.cpp"
