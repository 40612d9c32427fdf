#include "shell/QuorrelScenes.h"

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/CommandKeys.h"
#include "appearance/AppStyle.h"
#include "documentpage/DocumentWindow.h"
#include "accounting/insights/InsightCache.h"
#include "appcore/LibraryLock.h"
#include "accounting/payables/CalendarReminders.h"
#include "appcore/AfterFirstFrame.h"
#include "appcore/AppNotifications.h"
#include "appcore/LibraryChanges.h"
#include "chat/ChatModel.h"
#include "notebooks/NotebookModel.h"
#include "reminders/CalendarReminderPresenter.h"
#include "fetchruns/TriggersAuto.h"
#include "fetchruns/TriggersWatcher.h"
#include "reminders/DesktopNotifications.h"
#include "library/ImportQueueModel.h"
#include "library/LibraryReading.h"
#include "models/ModeSwitching.h"
#include "models/ModelSets.h"
#include "models/ModelsModel.h"
#include "models/ModelsSettingsView.h"
#include "shell/LibraryRootView.h"
#include "phone/PhoneAccessModel.h"
#include "phone/PhoneAllowAlert.h"
#include "shell/MainWindow.h"
#include "librarywindow/LibraryWindow.h"
#include "librarywindow/MenuBarLabel.h"
#include "librarywindow/MenuBarPanel.h"
#include "mailchecks/MailChecks.h"
#include "appearance/QorButtonStyle.h"
#include "appcore/QuorrelAppDelegate.h"
#include "shell/SettingsWindow.h"
#include "reminders/CalendarRemindersLoop.h"
#include "controls/ShellParts.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include "vaultscreens/VaultSessionModel.h"
#include "upload/WatchedFolderPoller.h"

#include <QorInference/AIMode.h>
#include <mail/StagingFolders.h>
#include <reading/ModelStarts.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace qor {
namespace {

// Due-date reminders follow the open library: planned when it opens and when what they remind of
// changes, dropped while it is locked; a click on one shows the calendar. Where the machine runs
// background work, a loop also keeps them current as days pass and documents are saved.
void followReminders(QObject* scenes) {
    auto* notifications = new DesktopNotifications(QDBusConnection::sessionBus(), scenes);
    auto* presenter = new CalendarReminderPresenter(AppTasks::shared(), *notifications, scenes);
    CalendarRemindersLoop* loop = nullptr;
    if (isSupportedMachine())
        loop = new CalendarRemindersLoop(
            AppTasks::shared(),
            [presenter](std::function<void()> done) {
                auto* once = new QObject(presenter);
                QObject::connect(presenter, &CalendarReminderPresenter::refreshed, once, [once, done] {
                    once->deleteLater();
                    done();
                });
                presenter->refresh();
            },
            continuousNow, scenes);
    const auto follow = [presenter, loop](LibraryLock::State state) {
        const bool open = state == LibraryLock::State::unlocked;
        if (!open) presenter->plan({}, {});
        // The loop's first wake refreshes.
        if (loop)
            loop->follow(open);
        else if (open)
            presenter->refresh();
    };
    QObject::connect(&LibraryLock::shared(), &LibraryLock::stateChanged, presenter, follow);
    LibraryChanges::onChange(presenter, StoreChange::documents | StoreChange::cards | StoreChange::money, [presenter] {
        if (LibraryLock::shared().state() == LibraryLock::State::unlocked) presenter->refresh();
    });
    CalendarReminders::setRefresh([presenter] { presenter->refresh(); });
    QObject::connect(presenter, &CalendarReminderPresenter::openRequested, presenter, [](const QString& identifier) {
        AppNotifications::shared().pendingCalendarLink = identifier;
        AppNotifications::shared().postShowPage(ShellPage::calendar);
    });
    follow(LibraryLock::shared().state());
}

// Statements are fetched by themselves while a library is open, on a computer that runs the local
// models; what the fetches handed to the library is watched again each time the library shows.
void followFetching(VaultSessionModel& session, QObject* scenes) {
    // Made now, so that it hears the downloads sessions hand in, and its undo the notices' presses.
    TriggersWatcher::shared();
    QObject::connect(&LibraryLock::shared(), &LibraryLock::stateChanged, scenes, [](LibraryLock::State state) {
        if (state == LibraryLock::State::unlocked) TriggersWatcher::shared().resume();
    });
    auto& automatic = TriggersAuto::shared();
    automatic.custodyKey = [s = QPointer(&session)] { return s ? s->custodyKey() : nullptr; };
    if (isSupportedMachine()) automatic.watchLibrary();
}

// Shows a window in front and active, a minimized one restored too: show() leaves a minimized window
// minimized, and a desktop without a task bar gives the person no other way back to it.
void bringForward(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// The model files' state and the AI mode switch reach the vault session and the library through
// these hooks.
void QuorrelScenes::followModels(VaultSessionModel& session) {
    auto& models = ModelsModel::shared();
    models.libraryOpen = [] { return LibraryLock::shared().state() == LibraryLock::State::unlocked; };
    ModelStarts::observe([](bool started) {
        QMetaObject::invokeMethod(
            &ModelsModel::shared(), [started] { ModelsModel::shared().modelStarted(started); }, Qt::QueuedConnection);
    });
    auto& switching = ModeSwitching::shared();
    // These shared objects outlive a session the windows are made anew for.
    const QPointer<VaultSessionModel> followed(&session);
    switching.unlocked = [followed] { return followed && followed->state() == LibraryLock::State::unlocked; };
    switching.perform = [followed](AIMode mode, ModeSwitching::Then done) {
        if (!followed) return;
        ModeSwitching::shared().began(mode);
        followed->switchMode(
            QString::fromLatin1(rawValue(mode)), [] { ModelsModel::shared().refresh(); },
            [done = std::move(done)](std::optional<QString> failure) {
                ModeSwitching::shared().finished(failure);
                ModelsModel::shared().check(false);
                if (done) done();
            });
    };
    switching.readingDocuments = [self = QPointer(this)](std::function<void(bool)> answer) {
        if (!self) return answer(false);
        AppTasks::shared().library(
            self, [](ImportStore& store) { return !store.documents().readingProgress().empty(); },
            [answer = std::move(answer)](const Outcome<bool>& outcome) { answer(outcome.ok() && outcome.value()); });
    };
    ModelsSettingsView::loadModelsNow = [followed] {
        const auto opened = followed ? followed->models() : nullptr;
        if (!opened) return;
        AppTasks::shared().longJob(
            followed, [opened](const LongJob& job) { ModelSets::loadAll(*opened, job.stop()); },
            [](const Outcome<Done>&) {});
    };
}

QuorrelScenes::QuorrelScenes(std::shared_ptr<const PaletteStore> s, SceneVault v, QObject* parent)
    : QObject(parent), store(std::move(s)), vault(v) {
    AppAppearances::apply(AppAppearances::stored());
    // The AI mode stays while an answer or a studio item is written with the models of the one in force.
    ModeSwitching::shared().answersBeingWritten = [] {
        return ChatModel::answersInProgress() + PhoneAccessModel::answersInProgress() +
               NotebookModel::studioJobsRunning();
    };
    LibraryView::Hooks hooks;
    hooks.openSettings = [this] { openSettings(); };
    // Until the documents page shows one beside the list, an opened document gets a window of its own.
    hooks.openDocument = [this](qint64 id) { openDocumentWindow(id); };
    AppCommands::AppActions actions;
    actions.openSettings = [this] { openSettings(); };
    actions.openDocumentWindow = [this](qint64 id) { openDocumentWindow(id); };
    actions.showMenuBarPanel = [this] { showMenuBarPanel(); };
    actions.quit = [this] {
        if (QuorrelAppDelegate::shared().shouldTerminate()) qApp->quit();
    };
    if (auto* session = vault.session) {
        session->otherWork = [] { return NotebookModel::studioJobsRunning() > 0; };
        // Files on their way in from mail and the browser are never kept from one run to the next. At
        // quit they go only once the library's queued intakes have taken them in.
        prepareStagingFolders(session->root(), [this](std::function<void()> removal) {
            AppTasks::shared().whenFinished(this, std::move(removal));
        });
        // Reading starts with the opened library's own model functions; a library opened without
        // them waits for the models.
        hooks.reading = [session](std::shared_ptr<ImportStore> opened) -> std::shared_ptr<LibraryReading> {
            const auto models = session->models();
            if (!models || opened != session->library()) return nullptr;
            return std::make_shared<LibraryReading>(std::move(opened), models);
        };
        hooks.custodyKey = [session] { return session->custodyKey(); };
        // Questions wait for the model files as reading does.
        hooks.models = [session] { return ModelsModel::shared().ready() ? session->models() : nullptr; };
        InsightCache::shared().follow(*session);
        // Mail reaches the open library through one log; its mailboxes are checked at unlock and
        // on schedule where the machine runs background work.
        MailChecks::shared().follow(*session, isSupportedMachine());
        followModels(*session);
        followFetching(*session, this);
        actions.backUp = [session] { session->backUp(); };
        actions.restore = [session] { session->restore(); };
        auto& delegate = QuorrelAppDelegate::shared();
        delegate.operationToStop = [session]() -> std::optional<QString> {
            const QString work = session->workInProgress();
            return work.isEmpty() ? std::nullopt : std::optional<QString>(work);
        };
        delegate.stopForQuit = [session] { session->stopForQuit(); };
    }
    menuActions = actions;
    main = new MainWindow(store, hooks, actions);
    if (vault.session) {
        // The notification server is asked once the first screen is up, or as the library opens.
        new AfterFirstFrame(main, [this] { followReminders(this); });
        auto& phones = PhoneAccessModel::of(*vault.session);
        new PhoneAllowAlert(phones, main);
        // A phone's scan is read as soon as it is in, like an import.
        connect(&phones, &PhoneAccessModel::readingAsked, main, [this] {
            const auto* view = main->root() ? main->root()->library() : nullptr;
            if (auto* opened = view ? view->library() : nullptr) opened->model()->startReading();
        });
    }
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    if (vault.session) main->root()->attach(*vault.session);
    connect(&QuorrelAppDelegate::shared(), &QuorrelAppDelegate::activateRequested, main,
            [this] { bringForward(main); });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == SettingKeys::showsMenuBarExtra) updateTray();
    });
    updateTray();
    WatchedFolderPoller::shared().start();
}

QuorrelScenes::~QuorrelScenes() {
    if (vault.session) {
        QuorrelAppDelegate::shared().operationToStop = {};
        QuorrelAppDelegate::shared().stopForQuit = {};
    }
    for (const auto& window : std::as_const(documents)) delete window.data();
    delete settings.data();
    delete panel.data();
    delete main;
}

void QuorrelScenes::openSettings() {
    if (!settings) {
        settings = new SettingsWindow(vault.session, vault.triggers);
        // The settings window has no menu bar of its own, and Quit's keys answer in every window.
        auto* quit = new QAction(QStringLiteral("Quit"), settings);
        quit->setObjectName(QStringLiteral("app.quit"));
        quit->setShortcuts(CommandKeys::keys(QStringLiteral("app.quit")));
        connect(quit, &QAction::triggered, this, [] {
            if (QuorrelAppDelegate::shared().shouldTerminate()) qApp->quit();
        });
        settings->addAction(quit);
    }
    bringForward(settings);
}

QMainWindow* QuorrelScenes::documentWindow(qint64 id) const { return documents.value(id); }

// One window per document: opening it again brings its window forward.
void QuorrelScenes::openDocumentWindow(qint64 id) {
    if (QMainWindow* open = documents.value(id)) {
        bringForward(open);
        return;
    }
    DocumentPageActions::CustodyKey key;
    if (auto* session = vault.session) key = [session] { return session->custodyKey(); };
    auto* window = new DocumentWindow(
        id, [this](qint64 other) { openDocumentWindow(other); }, menuActions, nullptr, std::move(key));
    documents.insert(id, window);
    window->show();
}

void QuorrelScenes::updateTray() {
    const bool wanted = AppSettings::shared().boolValue(SettingKeys::showsMenuBarExtra) && isSupportedMachine() &&
                        QSystemTrayIcon::isSystemTrayAvailable();
    if (!wanted) {
        delete tray;
        tray = nullptr;
        return;
    }
    if (tray) return;
    tray = new QSystemTrayIcon(this);
    new MenuBarLabel(tray, tray);
    auto* menu = QuorrelAppDelegate::shared().dockMenu();
    connect(menu, &QMenu::aboutToShow, this, [] { QuorrelAppDelegate::shared().dockMenu(); });
    tray->setContextMenu(menu);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) showMenuBarPanel();
    });
    tray->show();
}

void QuorrelScenes::showMenuBarPanel() {
    if (!panel) {
        auto* window = new MenuBarPanel(MenuBarPanel::Actions::application());
        window->setAttribute(Qt::WA_DeleteOnClose);
        panel = window;
    }
    panel->show();
    panel->raise();
}

} // namespace qor

#include "moc_QuorrelScenes.cpp"
