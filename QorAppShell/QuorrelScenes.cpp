/*
 * Builds the application's windows and ties them to the lock, the settings and the delegate.
 * QuorrelScenes owns the main, settings and document windows, the tray icon and its panel.
 * MainWindow holds LibraryRootView, which shows the memory notice, the unlock card or LibraryView;
 * LibraryView drives the shell's model and publishes through FocusedValues what the menus can
 * offer. Files picked or handed over meet in OpenedFiles, which LibraryView empties while it is
 * visible. The shared objects outlive the windows, so a window must cut its callbacks from them
 * when it goes.
 */
#include "QuorrelScenes.h"

#include "AppNotifications.h"
#include "AppSettings.h"
#include "AppShell.h"
#include "AppStyle.h"
#include "EmptyState.h"
#include "GateCard.h"
#include "PageBody.h"
#include "PageHeader.h"
#include "QorButtonStyle.h"
#include "QorCard.h"
#include "StatCard.h"
#include "LibraryLock.h"
#include "ProductTour.h"
#include "QuorrelAppDelegate.h"
#include "ShellControls.h"
#include "ShellParts.h"
#include "Symbols.h"
#include "Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUndoStack>
#include <QVBoxLayout>
#include <unistd.h>

namespace qor {

QString appName() {
    // An application that hasn't set its name still gets a readable one in titles and texts.
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Quorrel") : name;
}

bool isSupportedMachine() {
    // Worked out on the first call and kept for the life of the process, so setting the variable
    // later changes nothing.
    static const bool supported = [] {
        // A test seam: a folder of small test models makes any machine count as supported.
        if (qEnvironmentVariableIsSet("QOR_TEST_MODELS")) {
            qInfo("QOR_TEST_MODELS is set: treating this computer as supported");
            return true;
        }
        // Physical memory is the page count times the page size, in doubles so that the product
        // can't overflow a long.
        const double bytes = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
        const double workingSet = bytes * 0.75;
        // Both limits must hold. With 16777216 pages of 4096 bytes, memory is 68719476736 bytes
        // (64 GiB) and three quarters of it is 48 GiB, which passes. With half as many pages, 32
        // GiB fails the first test.
        return bytes >= 68719476736.0 && workingSet / 1073741824.0 >= 40.0;
    }();
    return supported;
}

namespace {

struct PlaceholderText {
    QString detail;
    QString emptyTitle;
    QString emptyDetail;
};

PlaceholderText placeholderText(ShellPage page) {
    // Each case fills the fields in order: the line under the page's title, then the title and the
    // text of the empty state. A new page needs its own case here.
    switch (page) {
    case ShellPage::home: return {"Today at a glance: what is due, what arrived and what needs you.", "Nothing needs you today", "Bills due, new documents and reminders gather here once your library has documents."};
    case ShellPage::upload: return {"Bring in PDFs, photos and scans; every page is read on this computer.", "Nothing is being imported", "Drop files here or choose Import Documents\u2026 to add them to your library."};
    case ShellPage::documents: return {"Every document in your library, with its card.", "No documents yet", "Import PDFs and photos and they appear here with what they are, who sent them, their date and total."};
    case ShellPage::notebooks: return {"Collect documents around a question and write with them.", "No notebooks yet", "A notebook gathers the documents of one matter, with its notes, chats and reports."};
    case ShellPage::calendar: return {"Due dates, events and to-dos from your documents.", "Nothing on the calendar", "Due dates found in your documents show up here, with reminders before they are due."};
    case ShellPage::accounting: return {"Your books, kept from your statements and receipts.", "No transactions yet", "Import a bank statement to start your books."};
    case ShellPage::entities: return {"The people, organizations and places your documents mention.", "No one here yet", "People and organizations appear as your documents are read."};
    case ShellPage::chat: return {"Ask anything, or ask about your documents.", "Start a conversation", "Answers about your documents cite the pages they came from."};
    case ShellPage::triggers: return {"Fetch statements from the sites you choose.", "No sites yet", "Add a site to fetch its statements on a schedule."};
    case ShellPage::entityReview: return {"Names that may be the same person or organization.", "Nothing to review", "Possible matches between names show up here for you to decide."};
    case ShellPage::emailIntake: return {"Documents arriving by mail.", "No mailboxes connected", "Connect a mailbox to import the attachments you choose."};
    case ShellPage::duplicates: return {"Documents that may be copies of each other.", "No possible duplicates", "When an import looks like a document you already have, the pair waits here."};
    case ShellPage::feedback: return {"Tell us what works and what doesn't.", "Send feedback", "Your note goes out only when you send it, without your documents."};
    case ShellPage::settings: return {"", "Settings", "Settings open in their own window."};
    case ShellPage::help: return {"How the app works, and the product tour.", "Help", "Take the tour again from the command palette or here."};
    }
    // Reached only by a value outside the cases above; the page would then have empty texts.
    return {};
}

QLineEdit* makeSearchField(QWidget* parent, const QString& placeholder) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    field->setMinimumWidth(240);
    field->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    return field;
}

} // namespace

PlaceholderPage::PlaceholderPage(ShellPage page, std::function<void()> importDocuments, QWidget* parent)
    : QWidget(parent), shown(page) {
    setObjectName(QStringLiteral("page.") + ShellPages::caseName(page));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(960, 20, true, this);
    const PlaceholderText text = placeholderText(page);
    // An empty detail is passed as no detail at all. Settings is the one page with an empty text
    // here.
    auto* header = new PageHeader(ShellPages::title(page), text.detail.isEmpty() ? std::nullopt : std::optional<QString>(text.detail), body);
    body->addSection(header);
    // Stays empty for pages that offer no import, and the empty state is then given no action.
    std::optional<EmptyState::Action> action;
    if (page == ShellPage::documents || page == ShellPage::upload || page == ShellPage::home)
        action = EmptyState::Action{QStringLiteral("Import Documents\u2026"), importDocuments};
    if (page == ShellPage::documents || page == ShellPage::entities || page == ShellPage::help) {
        auto* field = makeSearchField(body, page == ShellPage::documents ? QStringLiteral("Search documents") : QStringLiteral("Search"));
        field->setObjectName(QStringLiteral("page.search"));
        header->actions()->addWidget(field);
        // The closure keeps a bare pointer to the field, which belongs to this page's widget tree.
        // Copies handed out by actions() must not be run once the page is gone.
        published.find = [field] {
            field->setFocus(Qt::ShortcutFocusReason);
            // Selecting the old text lets the user type a new search straight over it.
            field->selectAll();
        };
    }
    if (page == ShellPage::chat)
        published.newAction = PageAction{QStringLiteral("New Chat"), [] {}, std::nullopt, false};
    if (page == ShellPage::notebooks)
        published.newAction = PageAction{QStringLiteral("New Notebook\u2026"), [] {}, std::nullopt, false};
    if (page == ShellPage::home) {
        auto* cards = new QWidget(body);
        auto* row = new QHBoxLayout(cards);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addWidget(new StatCard(QStringLiteral("Documents"), QStringLiteral("0"), QStringLiteral("in your library"), QStringLiteral("doc.text"), cards));
        row->addWidget(new StatCard(QStringLiteral("Due this week"), QStringLiteral("0"), QStringLiteral("bills and deadlines"), QStringLiteral("calendar"), cards));
        row->addWidget(new StatCard(QStringLiteral("Waiting"), QStringLiteral("0"), QStringLiteral("for your review"), QStringLiteral("tray"), cards));
        body->addSection(cards);
    }
    auto* card = new QorCard(8, body);
    // The same empty state serves all pages; the icon, the texts and the optional action make the
    // difference.
    card->content()->addWidget(new EmptyState(ShellPages::icon(page), text.emptyTitle, text.emptyDetail, action, card));
    body->addSection(card);
    column->addWidget(body);
}

// LibraryView

LibraryView::LibraryView(std::shared_ptr<const PaletteStore> s, Hooks h, QWidget* parent)
    : QWidget(parent), shellModel(new ShellModel(this)), store(std::move(s)), hooks(std::move(h)) {
    // An unknown or missing stored value gives no page, and the model then keeps the one it starts
    // with.
    const auto stored = ShellPages::fromRawValue(AppSettings::shared().value(SettingKeys::shellPage).toString());
    if (stored && *stored != ShellPage::settings && ShellPages::isEnabled(*stored)) shellModel->setPage(*stored);
    shellModel->setAccountingTab(AccountingTab::dashboard);
    // The router leads back to go(), so disabled pages and settings are sorted out in one place.
    shellModel->setPageRouter([this](ShellPage page) { go(page); });

    auto* bell = new NotificationBell(NotificationBell::Source{}, [this](const NotificationBell::Item& n) { go(n.page()); }, this);
    auto* indicator = new ImportIndicator([this] { go(ShellPage::upload); }, this);
    AppShell::Inputs inputs;
    inputs.model = shellModel;
    inputs.bell = bell;
    inputs.toursOn = true;
    inputs.search = [this] { togglePalette(); };
    inputs.trailing = indicator;
    // The page is created without a parent, so whoever calls this takes over its ownership.
    inputs.content = [this](ShellPage page) -> QWidget* {
        auto* view = new PlaceholderPage(page, [this] { importDocuments(); });
        return view;
    };
    inputs.tourGo = [this](const TourStep& step) {
        // Sets the model directly, so the tour isn't held back by the check for disabled pages in
        // go(). A settings step must not open a second window over the tour, so it changes
        // nothing.
        if (step.page != ShellPage::settings) shellModel->setPage(step.page);
    };
    appShell = new AppShell(inputs, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(appShell);

    // Connected after the stored page was restored above, so that first setPage doesn't save
    // anything. Later changes are saved and published, because both the current page and its own
    // commands are part of what the menus show.
    connect(shellModel, &ShellModel::pageChanged, this, [this](ShellPage page) {
        AppSettings::shared().setValue(SettingKeys::shellPage, ShellPages::title(page));
        publishActions();
    });
    connect(&TourLive::shared(), &TourLive::activeChanged, this, &LibraryView::publishActions);
    connect(&OpenedFiles::shared(), &OpenedFiles::changed, this, &LibraryView::drainOpenedFiles);
    // Requests from outside the window are ignored while the tour runs.
    connect(&AppNotifications::shared(), &AppNotifications::showPage, this, [this](const QString& title) {
        if (TourLive::shared().active()) return;
        // The request carries text; a title that matches no page is ignored.
        if (auto page = ShellPages::fromRawValue(title)) go(*page);
    });
    connect(&AppNotifications::shared(), &AppNotifications::importDocuments, this, &LibraryView::importDocuments);
    // The delegate has room for one callback, so the view built last is the one that receives its
    // import requests.
    QuorrelAppDelegate::shared().importDocuments = [this] { importDocuments(); };
}

// The shell below ends its tour as it goes; the process-wide signals must not reach
// this half-destroyed view.
LibraryView::~LibraryView() {
    disconnect(&TourLive::shared(), nullptr, this, nullptr);
    disconnect(&OpenedFiles::shared(), nullptr, this, nullptr);
    disconnect(&AppNotifications::shared(), nullptr, this, nullptr);
    // Without this the tray menu could call into a view that no longer exists.
    QuorrelAppDelegate::shared().importDocuments = nullptr;
}

void LibraryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The view is visible by now, which both calls need: publishActions would withdraw the actions
    // of a hidden view, and drainOpenedFiles would return at once.
    publishActions();
    drainOpenedFiles();
}

void LibraryView::go(ShellPage page) {
    // This check comes first, so a disabled settings page doesn't reach the hook either.
    if (!ShellPages::isEnabled(page)) return;
    if (page == ShellPage::settings) {
        if (hooks.openSettings) hooks.openSettings();
        return;
    }
    // The rest follows from the model's pageChanged signal, which saves the page and publishes the
    // actions.
    shellModel->setPage(page);
}

void LibraryView::drainOpenedFiles() {
    // Files that arrive while the view is hidden, as when the library is locked, stay queued until
    // showEvent calls this again.
    if (!isVisible()) return;
    // take() sends changed itself, which calls this method again from inside the call. That inner
    // run finds the queue empty and returns at the next check, so the files are counted once.
    const QList<QUrl> urls = OpenedFiles::shared().take();
    if (urls.isEmpty()) return;
    // The import queue takes them once it exists; until then the Import page shows the hand-over.
    imported += static_cast<int>(urls.size());
    go(ShellPage::upload);
}

void LibraryView::importDocuments() {
    // The dialog belongs to the window and not to this view, and it deletes itself when closed.
    auto* dialog = new QFileDialog(window(), QStringLiteral("Import Documents"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Documents (*.pdf *.png *.jpg *.jpeg *.heic *.tif *.tiff *.eml)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [](const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& f : files) urls.append(QUrl::fromLocalFile(f));
        // Chosen files take the same road as those handed over by another launch: append() sends
        // changed, and drainOpenedFiles picks them up.
        OpenedFiles::shared().append(urls);
    });
    connect(dialog, &QDialog::finished, this, &LibraryView::publishActions);
    dialog->open();
    // Comes after the dialog was created, so publishActions finds it under the window and marks
    // the actions as modal.
    publishActions();
}

void LibraryView::togglePalette() {
    if (openPalette) {
        // reject() leads to finished, so closing by the toggle and closing by the user end in the
        // same republishing.
        openPalette->reject();
        return;
    }
    CommandPalette::Actions actions;
    actions.go = [this](ShellPage page) { go(page); };
    actions.open = [this](qint64 id) {
        go(ShellPage::documents);
        if (hooks.openDocument) hooks.openDocument(id);
    };
    actions.openTab = [this](ShellPage page, const QString& tab) {
        go(page);
        // The tab is applied after the page change and only for accounting; a tab name that isn't
        // recognised leaves the current tab alone.
        if (page != ShellPage::accounting) return;
        if (auto t = AccountingTabs::fromRawValue(tab)) shellModel->setAccountingTab(*t);
    };
    actions.openEntity = [this](const QString& key) {
        go(ShellPage::entities);
        if (hooks.openEntity) hooks.openEntity(key);
    };
    // The actions capture this view, though the palette's parent is the window. The member empties
    // itself when the palette is deleted on close, which is how the next toggle knows to build a
    // new one.
    openPalette = new CommandPalette(store, actions, window());
    openPalette->setAttribute(Qt::WA_DeleteOnClose);
    // The queued call runs after the close is over, when the palette no longer counts as open. It
    // is dropped if this view is destroyed before then.
    connect(openPalette, &QDialog::finished, this, [this] { QMetaObject::invokeMethod(this, &LibraryView::publishActions, Qt::QueuedConnection); });
    // open() returns at once, so the call below already sees the palette as visible and publishes
    // the modal state.
    openPalette->open();
    publishActions();
}

void LibraryView::publishActions() {
    auto* values = FocusedValues::of(this);
    // Gathers a fresh snapshot on each call. The menus don't watch the model, the palette or the
    // tour through this view, so a new input here also needs a signal or call that runs this
    // again.
    if (!isVisible()) {
        // A hidden view must not leave commands behind that would act on it.
        values->setLibraryActions(std::nullopt);
        return;
    }
    LibraryActions actions;
    actions.page = shellModel->page();
    const bool paletteOpen = openPalette && openPalette->isVisible();
    actions.palette = paletteOpen;
    actions.modal = paletteOpen || TourLive::shared().active() || window()->findChild<QFileDialog*>() != nullptr;
    actions.go = [this](ShellPage page) { go(page); };
    actions.importDocuments = [this] { importDocuments(); };
    actions.showHelp = [this] { go(ShellPage::help); };
    actions.togglePalette = [this] { togglePalette(); };
    values->libraryActions = actions;
    auto* page = qobject_cast<PlaceholderPage*>(appShell->currentPageView());
    // A null cast, from no page or a page of another type, publishes an empty set, so commands of
    // the page before don't linger.
    values->pageActions(page ? page->actions() : PageActionSet{});
}

// LibraryRootView

LibraryRootView::LibraryRootView(std::shared_ptr<const PaletteStore> store, LibraryView::Hooks hooks, QWidget* parent)
    : QStackedWidget(parent) {
    setMinimumSize(720, 600);
    // The two cards are built on all machines and in all lock states; follow() only chooses
    // between them, so nothing has to be created when the state changes.
    auto* unsupportedCard = new GateCard(440, this);
    auto* title = new QLabel(QStringLiteral("This computer needs more memory"), unsupportedCard);
    title->setFont(appTitleFont());
    title->setWordWrap(true);
    auto* detail = new QLabel(QStringLiteral("%1 reads your documents with AI models that run on this computer. They need at "
                                             "least 64 GB of memory.").arg(appName()), unsupportedCard);
    detail->setWordWrap(true);
    unsupportedCard->content()->addWidget(title);
    unsupportedCard->content()->addWidget(detail);
    unsupported = unsupportedCard;
    unsupported->setObjectName(QStringLiteral("unsupported.view"));

    auto* gateCard = new GateCard(440, this);
    gateCard->setObjectName(QStringLiteral("unlock.view"));
    auto* lockedTitle = new QLabel(QStringLiteral("%1 is locked").arg(appName()), gateCard);
    lockedTitle->setFont(appTitleFont());
    lockedTitle->setWordWrap(true);
    auto* lockedDetail = new QLabel(QStringLiteral("Your library is encrypted on this computer. Unlock it to continue."), gateCard);
    lockedDetail->setWordWrap(true);
    lockedDetail->setObjectName(QStringLiteral("muted"));
    auto* unlock = makeButton(QStringLiteral("Unlock"), ButtonVariant::primary, false, gateCard);
    unlock->setObjectName(QStringLiteral("unlock.button"));
    // Passing through the shared lock tells its other listeners too, such as the tray panel's
    // status line.
    connect(unlock, &QPushButton::clicked, this, [] { LibraryLock::shared().setState(LibraryLock::State::unlocked); });
    gateCard->content()->addWidget(lockedTitle);
    gateCard->content()->addWidget(lockedDetail);
    gateCard->content()->addWidget(unlock, 0, Qt::AlignLeft);
    gate = gateCard;

    libraryView = new LibraryView(std::move(store), std::move(hooks), this);
    addWidget(unsupported);
    addWidget(gate);
    addWidget(libraryView);
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, &LibraryRootView::follow);
    // Picks the first page by hand, since stateChanged is sent only when the state changes.
    follow();
}

void LibraryRootView::follow() {
    // Memory is tested before the lock: on a machine that is too small, unlocking still leaves the
    // notice in front.
    if (!isSupportedMachine()) {
        setCurrentWidget(unsupported);
    } else if (LibraryLock::shared().isUnlocked()) {
        setCurrentWidget(libraryView);
    } else {
        setCurrentWidget(gate);
    }
    // Only the library view publishes the library's actions.
    if (currentWidget() != libraryView) {
        auto* values = FocusedValues::of(this);
        // Clears what the library view published while it was in front, so the menus can't reach a
        // page behind the unlock card.
        values->libraryActions.reset();
        values->clearPageActions();
    } else {
        // Needed even when the page didn't change. If the window isn't shown yet, this withdraws
        // the actions, and showEvent publishes them later.
        libraryView->publishActions();
    }
}

// MainWindow

MainWindow::MainWindow(std::shared_ptr<const PaletteStore> store, LibraryView::Hooks hooks, AppCommands::AppActions actions,
                       QWidget* parent)
    : QMainWindow(parent), undo(new QUndoStack(this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(appName());
    resize(1280, 860);
    // Asked for before the root view exists, because that view already uses FocusedValues in its
    // constructor.
    FocusedValues::of(this);
    rootView = new LibraryRootView(std::move(store), std::move(hooks), this);
    setCentralWidget(rootView);
    menus = new AppCommands(menuBar(), FocusedValues::of(this), std::move(actions), this);
    // Each undo, redo or new command moves the stack's index, and the menus then refresh their
    // entries.
    connect(undo, &QUndoStack::indexChanged, menus, &AppCommands::update);
}

// The menus go first, so that nothing torn down after them asks them to update.
MainWindow::~MainWindow() {
    disconnect(undo, nullptr, menus, nullptr);
    // Deleted by hand because the stack and the root view are children, which Qt deletes only in
    // the base class destructor. Deleting a child takes it off the parent's list, so it isn't
    // deleted twice.
    delete menus;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window means quitting, so it asks the same question as the Quit command.
    // Ignoring the event keeps the window open.
    if (!QuorrelAppDelegate::shared().shouldTerminate()) {
        event->ignore();
        return;
    }
    event->accept();
    // Quits outright, so an open settings or document window doesn't keep the application running.
    qApp->quit();
}

// Settings

namespace {

QWidget* buildSettings() {
    // A window of its own without a parent, so QuorrelScenes has to delete it if the user hasn't
    // closed it by then.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("settings"));
    window->setWindowTitle(QStringLiteral("Settings"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(720, 600);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(720, 20, true, window);
    body->addSection(new PageHeader(QStringLiteral("General"), QStringLiteral("How %1 looks and where it shows.").arg(appName()), body));
    auto* card = new QorCard(20, body);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(24);
    form->setVerticalSpacing(16);
    auto* appearance = new QComboBox(card);
    appearance->setObjectName(QStringLiteral("settings.appearance"));
    appearance->addItem(QStringLiteral("System"), QStringLiteral("system"));
    appearance->addItem(QStringLiteral("Light"), QStringLiteral("light"));
    appearance->addItem(QStringLiteral("Dark"), QStringLiteral("dark"));
    // The stored appearance is used as a row number, so the three rows must stay in the order of
    // its enum values. It is set before the connection below, so that showing the current choice
    // doesn't save and apply it again.
    appearance->setCurrentIndex(static_cast<int>(AppAppearances::stored()));
    QObject::connect(appearance, &QComboBox::currentIndexChanged, appearance, [appearance] {
        // Saves the row's data and not its label, so the visible wording can change without
        // breaking stored settings.
        const QString raw = appearance->currentData().toString();
        AppSettings::shared().setValue(SettingKeys::appearance, raw);
        AppAppearances::apply(AppAppearances::fromRawValue(raw));
    });
    auto* tray = new QCheckBox(QStringLiteral("Show %1 in the system tray").arg(appName()), card);
    tray->setObjectName(QStringLiteral("settings.tray"));
    tray->setChecked(AppSettings::shared().boolValue(SettingKeys::showsMenuBarExtra));
    // Only saves the choice. QuorrelScenes listens for changes of this key and adds or removes the
    // icon.
    QObject::connect(tray, &QCheckBox::toggled, tray, [](bool on) { AppSettings::shared().setValue(SettingKeys::showsMenuBarExtra, on); });
    form->addRow(QStringLiteral("Appearance"), appearance);
    form->addRow(QString(), tray);
    card->content()->addLayout(form);
    body->addSection(card);
    column->addWidget(body);
    return window;
}

} // namespace

QuorrelScenes::QuorrelScenes(std::shared_ptr<const PaletteStore> s, QObject* parent) : QObject(parent), store(std::move(s)) {
    // Applied before the windows are built, so they start out in the stored appearance.
    AppAppearances::apply(AppAppearances::stored());
    LibraryView::Hooks hooks;
    // LibraryView tests its hooks before calling them, so those not set here are skipped.
    hooks.openSettings = [this] { openSettings(); };
    AppCommands::AppActions actions;
    actions.openSettings = [this] { openSettings(); };
    actions.openDocumentWindow = [this](qint64 id) { openDocumentWindow(id); };
    actions.showMenuBarPanel = [this] { showMenuBarPanel(); };
    actions.quit = [this] {
        // Asks first, as closing the window does; answering Keep Waiting leaves the application
        // running.
        if (QuorrelAppDelegate::shared().shouldTerminate()) qApp->quit();
    };
    main = new MainWindow(store, hooks, actions);
    // The destructor deletes this window and activateRequested shows it again, so closing it must
    // not delete it.
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    // Sent by a second launch, the tray menu and the panel's button. With main as the context, the
    // connection ends when the window is deleted.
    connect(&QuorrelAppDelegate::shared(), &QuorrelAppDelegate::activateRequested, main, [this] {
        main->show();
        main->raise();
        main->activateWindow();
    });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        // changed is sent for other settings as well, so the key is compared first.
        if (key == SettingKeys::showsMenuBarExtra) updateTray();
    });
    // No change is signalled for a value that was already stored, so the icon is set up once here.
    updateTray();
}

QuorrelScenes::~QuorrelScenes() {
    // Entries of windows that were closed are already null, and deleting null does nothing. The
    // main window goes last; the tray icon is a child of this object and follows after that.
    for (const auto& window : std::as_const(documents)) delete window.data();
    delete settings.data();
    delete panel.data();
    delete main;
}

void QuorrelScenes::openSettings() {
    // Built on first use and again after it was closed, since the closed window deletes itself.
    // While it is open, the same one is brought forward.
    if (!settings) settings = buildSettings();
    settings->show();
    settings->raise();
    settings->activateWindow();
}

// Null for a document that was never opened and for one whose window has been closed.
QMainWindow* QuorrelScenes::documentWindow(qint64 id) const { return documents.value(id); }

// One window per document: opening it again brings its window forward.
void QuorrelScenes::openDocumentWindow(qint64 id) {
    if (QMainWindow* open = documents.value(id)) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* window = new QMainWindow;
    // Replaces the empty entry a closed window leaves behind, so the map keeps one entry per
    // document.
    documents.insert(id, window);
    window->setObjectName(QStringLiteral("document"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Document"));
    window->resize(900, 860);
    auto* body = new PageBody(900, 16, true, window);
    body->addSection(new PageHeader(QStringLiteral("Document %1").arg(id)));
    body->addSection(new EmptyState(QStringLiteral("doc.text"), QStringLiteral("This document isn't open"),
                                    QStringLiteral("Documents open here once your library holds them."), std::nullopt, body));
    window->setCentralWidget(body);
    window->show();
}

void QuorrelScenes::updateTray() {
    // All three must hold: the user's setting, a supported machine and a desktop that has a tray.
    // The tray is checked at the time of the call, so one that appears later is noticed at the
    // next change of the setting.
    const bool wanted = AppSettings::shared().boolValue(SettingKeys::showsMenuBarExtra) && isSupportedMachine() &&
                        QSystemTrayIcon::isSystemTrayAvailable();
    if (!wanted) {
        delete tray;
        // Reset so that a later call sees there is no icon and can build a new one.
        tray = nullptr;
        return;
    }
    // An icon that is already up is left alone, so this can be called repeatedly.
    if (tray) return;
    tray = new QSystemTrayIcon(symbolIcon(QStringLiteral("doc.text"), Theme::accent()), this);
    tray->setToolTip(appName());
    auto* menu = QuorrelAppDelegate::shared().dockMenu();
    // The delegate clears and refills the same menu just before it opens, so its entries match the
    // lock state of that moment. The pointer given to the tray below therefore stays good.
    connect(menu, &QMenu::aboutToShow, this, [] { QuorrelAppDelegate::shared().dockMenu(); });
    tray->setContextMenu(menu);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a plain click and opens the panel; the context menu is left to Qt.
        if (reason == QSystemTrayIcon::Trigger) showMenuBarPanel();
    });
    tray->show();
}

void QuorrelScenes::showMenuBarPanel() {
    // Like the settings window, the panel is built when first needed and again after a close has
    // deleted it.
    if (!panel) {
        auto* window = new QWidget(nullptr, Qt::Tool);
        window->setObjectName(QStringLiteral("menuBarPanel"));
        window->setWindowTitle(appName());
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        auto* header = new QHBoxLayout;
        header->addWidget(new BrandMark(28, window));
        auto* name = new QLabel(appName(), window);
        name->setFont(appFont(14, QFont::DemiBold));
        header->addWidget(name);
        header->addStretch();
        column->addLayout(header);
        auto* state = new QLabel(window);
        state->setObjectName(QStringLiteral("muted"));
        // One function sets the text both at the start and on later changes, so the two can't
        // drift apart. It names two cases only: any state that isn't unlocked reads as locked.
        auto refresh = [state] {
            state->setText(LibraryLock::shared().isUnlocked() ? QStringLiteral("Library open") : QStringLiteral("Library locked"));
        };
        refresh();
        // The label is the context, so the connection ends when the panel is deleted and the lock
        // doesn't call into a missing label.
        connect(&LibraryLock::shared(), &LibraryLock::stateChanged, state, refresh);
        column->addWidget(state);
        auto* open = makeButton(QStringLiteral("Open %1").arg(appName()), ButtonVariant::primary, true, window);
        // Goes through the delegate's signal, so showing the main window is written once, in the
        // constructor.
        connect(open, &QPushButton::clicked, this, [this] { emit QuorrelAppDelegate::shared().activateRequested(); });
        column->addWidget(open);
        panel = window;
    }
    panel->show();
    panel->raise();
}

} // namespace qor
