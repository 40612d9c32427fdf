// A process that claims the single instance as the application does, for the tests that start
// several at once. It prints "serving" and then one line per file handed over to it (each as an
// encoded URL), or "handed over", and exits as the application would. QOR_PROBE_START_AT (ms
// since 1970) holds every probe back until the same moment. A serving probe given
// QOR_PROBE_QUIT_AFTER (ms) quits then as the application does: it ends serving, prints "closing"
// and takes QOR_PROBE_CLOSING_MS to end.
#include "appcore/QuorrelAppDelegate.h"

#include <QApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorrelTests"));
    // Sleeps to just before the moment, then spins, so that probes start within a fraction of
    // a millisecond of each other.
    const qint64 startAt = QString::fromLatin1(qgetenv("QOR_PROBE_START_AT")).toLongLong();
    const qint64 wait = startAt - QDateTime::currentMSecsSinceEpoch() - 5;
    if (wait > 0) QThread::msleep(static_cast<unsigned long>(wait));
    while (QDateTime::currentMSecsSinceEpoch() < startAt) {}

    auto& delegate = qor::QuorrelAppDelegate::shared();
    const auto instance = delegate.claimSingleInstance(qor::QuorrelAppDelegate::commandLineArguments(argc, argv));
    if (instance == qor::QuorrelAppDelegate::Instance::handedOver) {
        std::printf("handed over\n");
        return 0;
    }
    if (instance == qor::QuorrelAppDelegate::Instance::unreachable) {
        std::printf("unreachable\n");
        return 1;
    }
    std::printf("serving\n");
    std::fflush(stdout);
    auto print = [] {
        for (const QUrl& url : qor::OpenedFiles::shared().take()) std::printf("%s\n", url.toEncoded().constData());
        std::fflush(stdout);
    };
    print();
    QObject::connect(&qor::OpenedFiles::shared(), &qor::OpenedFiles::changed, &app, print);
    if (qEnvironmentVariableIsSet("QOR_PROBE_QUIT_AFTER"))
        QTimer::singleShot(qEnvironmentVariableIntValue("QOR_PROBE_QUIT_AFTER"), &app, &QApplication::quit);
    const int code = QApplication::exec();
    delegate.endServing();
    std::printf("closing\n");
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(qEnvironmentVariableIntValue("QOR_PROBE_CLOSING_MS")));
    return code;
}
