// The application's entry: one running instance, the stored appearance applied
// before any window shows, then the main window.
#include "appearance/AppStyle.h"
#include "appcore/AfterFirstFrame.h"
#include "appcore/AppQuit.h"
#include "appcore/FirstFrameReport.h"
#include "appcore/ProgramModule.h"
#include "calendarpage/CalendarCashFlow.h"
#include "vaultscreens/LockTriggers.h"
#include "helpers/PrintPanel.h"
#include "shell/MainWindow.h"
#include "appcore/QuorrelAppDelegate.h"
#include "shell/QuorrelScenes.h"
#include "entitygraph/GraphModule.h"
#include "states/EmptyState.h"
#include "appcore/SettingsDefaults.h"
#include "browser/AuthSheet.h"
#include "mailboxes/IntakeSourceSheet.h"
#include "vaultscreens/VaultSessionModel.h"
#include "search/VectorIndex.h"

#include <base/PlainError.h>
#include <platform/PrivateMemory.h>
#include <platform/ProcessHeap.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLContext>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <unistd.h>

#include <fontconfig/fontconfig.h>

QT_BEGIN_NAMESPACE
// Qt's own setter of the context every later one shares with, which Qt makes as it starts only when
// asked to before the application object exists.
void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

// Milliseconds since this process was started by the kernel, loading included.
long long millisecondsSinceExec() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    const double started = fields[19].toDouble() / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<long long>((now.tv_sec + now.tv_nsec / 1e9 - started) * 1000);
}

// The web engine behind the graphs draws with a context that all later ones share, made here before
// the first graph rather than as the application starts: it loads the OpenGL driver, its threads
// and tens of MiB that no other page uses.
void shareDrawingContexts() {
    if (QOpenGLContext::globalShareContext()) return;
    // Kept for the life of the process, as Qt keeps the one it makes.
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

// The graph views, loaded from their module the first time a graph is drawn; null, with the
// reason, when the module would not load.
const qor::EntityGraphMakers* graphModule(const QString& path, QString& failure) {
    static QString error;
    static const qor::EntityGraphMakers* makers = [&path]() -> const qor::EntityGraphMakers* {
        shareDrawingContexts();
        const auto entry =
            reinterpret_cast<qor::EntityGraphEntry>(qor::programModuleEntry(path, qor::entityGraphEntry, error));
        return entry ? entry() : nullptr;
    }();
    failure = error;
    return makers;
}

// Offers the graphs when the module is there; it is loaded only when one is drawn.
void offerGraphs() {
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(QOR_GRAPH_MODULE));
    if (!QFileInfo::exists(path)) return;
    const auto unloadable = [](const QString& why, QWidget* parent) -> QWidget* {
        return new qor::EmptyState(QStringLiteral("exclamationmark.triangle"),
                                   QStringLiteral("The graph couldn't be drawn"), why, std::nullopt, parent);
    };
    qor::EntitiesPage::graphMaker() = [path, unloadable](qor::EntitiesPage::GraphInputs in, QWidget* parent) {
        QString failure;
        const qor::EntityGraphMakers* module = graphModule(path, failure);
        return module ? module->library(std::move(in), parent) : unloadable(failure, parent);
    };
    qor::EntityProfileView::graphMaker() = [path, unloadable](qor::EntityProfileView::GraphInputs in, QWidget* parent) {
        QString failure;
        const qor::EntityGraphMakers* module = graphModule(path, failure);
        return module ? module->profile(std::move(in), parent) : unloadable(failure, parent);
    };
}

QString choosePath(QWidget* parent, qor::VaultSessionModel::PathChoice choice, const QString& suggested) {
    using Choice = qor::VaultSessionModel::PathChoice;
    const QString start = qor::VaultSessionModel::dialogStart(choice, suggested);
    const QString backups = QStringLiteral("Library backups (*.aar);;All files (*)");
    switch (choice) {
    case Choice::saveBackup:
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Back Up Library"), start, backups);
    case Choice::openBackup:
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Restore Library from Backup"), start, backups);
    case Choice::saveRecoveryKey:
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Recovery Key"), start,
                                            QStringLiteral("Text files (*.txt)"));
    }
    return {};
}

} // namespace

int main(int argc, char* argv[]) {
    qor::VectorIndex::quietIdleThreads();
    qor::PrivateMemory::keepFromOthers();
    qor::ProcessHeap::mergeFreedBlocksAtOnce();
    // Fontconfig reads its configuration and font caches while Qt connects to the display, where
    // the first screen's text would wait for it after the connection; but not while Qt takes a
    // launcher's start-up id out of the environment that fontconfig reads.
    std::jthread fontConfiguration;
    if (!std::getenv("DESKTOP_STARTUP_ID")) fontConfiguration = std::jthread([] { FcInit(); });
    QApplication app(argc, argv);
    // From here on a logout's TERM quits as the Quit command does, the library closed in order.
    qor::AppQuit quit;
    const qor::AppAppearances::EarlyDesktopScheme desktopScheme;
    // Only the application draws graphs with the web view: the people pages get theirs from here.
    offerGraphs();
    qor::CalendarCashFlow::setChartModule(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(QOR_CHART_MODULE)));
    qor::PrintPanel::setModule(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(QOR_PRINT_MODULE)));
    // The mailbox editor signs in to Microsoft through the person's own browser.
    qor::IntakeSourceSheet::setMicrosoftSignIn(
        [](QWidget* sheet, const QString& hint, std::function<void(qor::IntakeSourceSheet::SignInResult)> done) {
            qor::microsoftSignIn(sheet, hint.toStdString(), [done](const qor::MicrosoftSignInResult& result) {
                qor::IntakeSourceSheet::SignInResult ended;
                ended.tokens = result.tokens;
                ended.cancelled = !result.tokens && result.error.empty();
                if (!result.tokens && !result.error.empty())
                    ended.error = std::make_exception_ptr(qor::PlainError(result.error));
                done(ended);
            });
        });
    QApplication::setApplicationName(QStringLiteral("Quorrel"));
    QApplication::setOrganizationName(QStringLiteral("Quorrel"));
    QApplication::setDesktopFileName(QStringLiteral("com.tarnwicklabs.Quorrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The models' choices (AI mode, verified files) are kept with the other settings.
    qor::UserDefaults::setStandard(std::make_shared<qor::SettingsDefaults>());

    // Files to import and sign-in redirects, from a file manager, a browser or a shell.
    QStringList arguments = qor::QuorrelAppDelegate::commandLineArguments(argc, argv);
    arguments.removeIf([](const QString& arg) { return arg.startsWith(QLatin1Char('-')); });
    using Instance = qor::QuorrelAppDelegate::Instance;
    switch (qor::QuorrelAppDelegate::shared().claimSingleInstance(arguments)) {
    case Instance::serving:
        break;
    case Instance::handedOver:
        return 0;
    case Instance::unreachable:
        std::fprintf(stderr, "Quorrel is already running but didn't answer. Quit it and try again.\n");
        return 1;
    case Instance::stillClosing:
        std::fprintf(stderr, "%s\n", qPrintable(qor::QuorrelAppDelegate::stillClosingText));
        QMessageBox::information(nullptr, QStringLiteral("Quorrel"), qor::QuorrelAppDelegate::stillClosingText);
        return 1;
    }

    if (fontConfiguration.joinable()) fontConfiguration.join();
    qor::appFontsRegistered();
    // The first screen is drawn without the style sheet, which comes once its frame is out.
    qor::AppAppearances::drawFirstFrameWithoutSheet();
    // The vault session decides what shows: the set-up without a library, else the unlock screen.
    auto& session = qor::VaultSessionModel::shared();
    qor::LockTriggers triggers;
    session.follow(triggers);
    qor::QuorrelScenes scenes(std::make_shared<qor::PaletteStore>(), {&session, &triggers});
    session.choosePath = [&scenes](qor::VaultSessionModel::PathChoice choice, const QString& suggested) {
        return choosePath(scenes.mainWindow(), choice, suggested);
    };
    scenes.mainWindow()->show();
    // The system bus and the desktop's lock signals wait until the first screen is up: nothing of a
    // library can be open before then, and the triggers are listening before one opens. The icon
    // too: made from its SVG, it loads the icon engine and is drawn at each size the window
    // manager may show.
    new qor::AfterFirstFrame(scenes.mainWindow(), [&triggers, &scenes] {
        scenes.mainWindow()->setWindowIcon(QIcon(QStringLiteral(":/QorAppShell/Brand/folder.svg")));
        triggers.watch(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    });
    // The start-up figure, for measuring: time from exec to the first painted frame.
    if (qEnvironmentVariableIsSet("QOR_REPORT_STARTUP"))
        new qor::FirstFrameReport(scenes.mainWindow(),
                                  [] { std::fprintf(stderr, "first-frame-ms %lld\n", millisecondsSinceExec()); });
    return quit.run();
}
