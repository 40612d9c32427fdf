/*
 * Hosts the app's pages and keeps them in step with a library that can open, change or close while
 * the view lives. A page that needs the library is a stack of a placeholder frame and a library
 * part; the part's maker is kept in parts, so setLibrary can empty the part and build it again
 * over the new store. Page changes asked for by pages, the bell and the palette pass through go,
 * and chosen files through importFiles, which queues them while no library is open. publishActions
 * then tells the menus what the shown page offers, and has to run again whenever the page, a
 * dialog or the tour changes.
 */
#include "shell/LibraryView.h"

#include "accounting/AccountingPage.h"
#include "appearance/AppStyle.h"
#include "appcore/AppInfo.h"
#include "appcore/AppNotifications.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "calendar/CalendarDueItems.h"
#include "calendarpage/CalendarPage.h"
#include "todos/CalendarSubscriptions.h"
#include "todos/CalendarTodosTab.h"
#include "shell/AppShell.h"
#include "controls/Banner.h"
#include "library/DocumentMenu.h"
#include "documentslist/DocumentsLayoutView.h"
#include "documentslist/DocumentsPage.h"
#include "documentslist/DocumentTable.h"
#include "duplicates/DuplicatesPage.h"
#include "people/EntitiesPage.h"
#include "people/EntityReviewPage.h"
#include "upload/DropOverlay.h"
#include "feedback/FeedbackPage.h"
#include "fetchpage/TriggersPage.h"
#include "help/HelpPage.h"
#include "home/HomePage.h"
#include "library/ImportLines.h"
#include "library/ImportQueueModel.h"
#include "chat/AskPage.h"
#include "chat/ChatModel.h"
#include "library/LibraryReading.h"
#include "notebooks/NotebookModel.h"
#include "notebooks/NotebookView.h"
#include "librarywindow/LibraryWindow.h"
#include "mailchecks/IntakePageInputs.h"
#include "mailchecks/MailChecks.h"
#include "fetchruns/TriggersAuto.h"
#include "fetchruns/TriggersRefresh.h"
#include "mailintake/EmailIntakePage.h"
#include "controls/PlaceholderPage.h"
#include "upload/UploadPage.h"
#include "shell/ProductTour.h"
#include "appcore/QuorrelAppDelegate.h"
#include "shell/ShellControls.h"

#include <opening/Library.h>
#include <people/EntityGraph.h>
#include <services/Inflected.h>
#include <store/documents/DocumentStore.h>
#include <store/cards/PeopleStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qor {
namespace {

// Files chosen for import or handed over by another launch wait in OpenedFiles until the
// import intake takes them.
QString notImportedText(qsizetype count) {
    // The cast matches %lld, since qsizetype need not be long long. Only the noun is marked for
    // inflection, so the verb is picked by the count: 1 gives "1 file wasn't imported", 3 gives "3
    // files weren't imported".
    const auto n = static_cast<long long>(count);
    return QString::fromStdString(
        count == 1
            ? inflected("^[%lld file](inflect: true) wasn't imported: importing documents isn't available yet.", n)
            : inflected("^[%lld file](inflect: true) weren't imported: importing documents isn't available yet.", n));
}

} // namespace

// The order matters here. The page is set before pageChanged is connected, so restoring it neither
// writes the setting again nor runs publishActions, which needs appShell, while that isn't made
// yet. The first publishing comes from showEvent. No library is opened here; setLibrary does that
// later.
LibraryView::LibraryView(std::shared_ptr<const PaletteStore> s, Hooks h, QWidget* parent)
    : QWidget(parent), shellModel(new ShellModel(this)), store(std::move(s)), hooks(std::move(h)) {
    shellModel->setPage(initialPage());
    shellModel->setAccountingTab(AccountingTab::dashboard);
    // Routed requests go through go, so a disabled page is dropped and the settings page opens by
    // its hook instead of becoming the shell's page.
    shellModel->setPageRouter([this](ShellPage page) { go(page); });

    auto* bell = new NotificationBell(
        NotificationBell::Source::library(), [this](const NotificationBell::Item& n) { openNotification(n); }, this);
    indicator = new ImportIndicator([this] { go(ShellPage::upload); }, this);
    AppShell::Inputs inputs;
    inputs.model = shellModel;
    inputs.bell = bell;
    inputs.toursOn = true;
    inputs.search = [this] { togglePalette(); };
    inputs.trailing = indicator;
    inputs.content = [this](ShellPage page, QWidget* into) { return pageContent(page, into); };
    // The tour sets the page on the model directly and leaves the page as it is for a settings
    // step, so following the tour doesn't open the settings. Its document step opens the first
    // saved document, and does nothing while no library is open.
    inputs.tourGo = [this](const TourStep& step) {
        if (step.page != ShellPage::settings) shellModel->setPage(step.page);
        if (!opened) return;
        if (const auto id = tourDocument(step, opened->model()->rows()); id && hooks.openDocument)
            hooks.openDocument(*id);
    };
    appShell = new AppShell(inputs, this);
    openedBanner = new Banner(Banner::Style::warning, QStringLiteral("exclamationmark.triangle"), QString(),
                              std::nullopt, {}, this);
    openedBanner->setObjectName(QStringLiteral("library.openedFiles"));
    openedBanner->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(openedBanner);
    column->addWidget(appShell);

    // Runs after the model has taken the new page, so publishActions reads the new page from it.
    connect(shellModel, &ShellModel::pageChanged, this, [this](ShellPage page) {
        AppSettings::shared().setValue(SettingKeys::shellPage, ShellPages::title(page));
        AppNotifications::setCurrentPageTitle(ShellPages::title(page));
        publishActions();
    });
    // The published actions count a running tour as modal, so they go stale when it starts or
    // ends.
    connect(&TourLive::shared(), &TourLive::activeChanged, this, &LibraryView::publishActions);
    connect(&OpenedFiles::shared(), &OpenedFiles::changed, this, &LibraryView::showOpenedFiles);
    // Requests from outside the window are ignored while the tour runs.
    connect(&AppNotifications::shared(), &AppNotifications::showPage, this, [this](ShellPage page) {
        if (TourLive::shared().active()) return;
        go(page);
    });
    connect(&AppNotifications::shared(), &AppNotifications::importDocuments, this, &LibraryView::importDocuments);
    // A process-wide slot that holds one callback, like openAIModels below. Both capture this
    // view, so the destructor has to clear them.
    QuorrelAppDelegate::shared().importDocuments = [this] { importDocuments(); };
    // The second callback uses opened without testing it, so it may run only once the first has
    // answered true. Dropped files go straight to the model and don't wait in OpenedFiles as
    // picked ones do while no library is open.
    new DropOverlay(this, {[this] { return opened != nullptr; },
                           [this](const QList<QUrl>& files) { opened->model()->add(files, QStringLiteral("drop")); }});
    AppNotifications::shared().openAIModels = [this] { openSettingsTab(QStringLiteral("AI Models")); };
}

// The shell below ends its tour as it goes; the process-wide signals must not reach
// this half-destroyed view. Nor must the pages: hidden and deleted, they save their state and tell
// the view their actions changed, so they go while it is whole, hidden first so that it asks none
// of them for its actions as they go.
LibraryView::~LibraryView() {
    disconnect(&TourLive::shared(), nullptr, this, nullptr);
    disconnect(&OpenedFiles::shared(), nullptr, this, nullptr);
    disconnect(&AppNotifications::shared(), nullptr, this, nullptr);
    // These two are plain callbacks, not connections, so the disconnects above don't reach them;
    // left set, they would call into a deleted view.
    QuorrelAppDelegate::shared().importDocuments = nullptr;
    AppNotifications::shared().openAIModels = nullptr;
    hide();
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// Falls back to home when nothing readable is stored, when the stored page is disabled, and for
// settings, which go hands to a hook and which therefore is no page to start on.
ShellPage LibraryView::initialPage() {
    const auto stored = ShellPages::fromRawValue(AppSettings::shared().value(SettingKeys::shellPage).toString());
    if (!stored || *stored == ShellPage::settings || !ShellPages::isEnabled(*stored)) return ShellPage::home;
    return *stored;
}

// Gives the first row whose import is saved, in the order of the list. Rows of other states are
// passed over: with rows reading, saved, saved the second one is taken. A step without emptyText
// gets no document, whatever the library holds.
std::optional<qint64> LibraryView::tourDocument(const TourStep& step, const LibraryRowList& rows) {
    if (!step.emptyText) return std::nullopt;
    for (const LibraryRow& row : rows)
        if (row.status == ImportStatus::saved) return row.id;
    return std::nullopt;
}

// The tab is stored before go runs, so it is already in place when the openSettings hook is
// called.
void LibraryView::openSettingsTab(const QString& tab) {
    AppSettings::shared().setValue(SettingKeys::settingsTab, tab);
    go(ShellPage::settings);
}

// A showing can come before or after the library opens, so what depends on the library is skipped
// without one and setLibrary catches up on appeared and the waiting files.
void LibraryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    publishActions();
    showOpenedFiles();
    if (!opened) return;
    opened->appeared();
    auto& notifications = AppNotifications::shared();
    // The exchange clears the request as it is read, so the next showing doesn't open the dialog
    // again. Without a library the return above leaves the request pending for a later showing.
    if (std::exchange(notifications.pendingImportRequest, false)) importDocuments();
}

// Opens, replaces or, with a null store, closes the library. Getting the store already open
// changes nothing, so pages keep their state; so does closing when none is open. Otherwise the
// library part of each page is thrown away and made anew, along with what it held on screen.
void LibraryView::setLibrary(std::shared_ptr<ImportStore> store) {
    if (opened && store && opened->model()->store() == store) return;
    if (!opened && !store) return;
    // The parts over the old library go before it does.
    LibraryWindow* old = std::exchange(opened, nullptr);
    // opened is null by now, so fillLibraryPart deletes each part's content and turns its page
    // back to the frame. The pages go first because they hold pointers to the old window's model
    // and to menus, which are deleted next.
    for (auto& [holder, make] : parts)
        if (holder) fillLibraryPart(holder, make);
    // The menus were made over the old window's model, so they go before that window.
    delete std::exchange(menus, nullptr);
    delete old;
    if (store) {
        // The hook gets its copy of the store first, because the next line moves store away; from
        // there on it is reached through opened->model().
        auto reading = hooks.reading ? hooks.reading(store) : nullptr;
        opened = new LibraryWindow(std::move(store), std::move(reading), this);
        DocumentMenu::Hooks documentHooks;
        documentHooks.open = [this](std::int64_t id) { openInDocuments(id); };
        documentHooks.openInNewWindow = hooks.openDocumentWindow;
        documentHooks.custodyKey = hooks.custodyKey;
        // Made before the parts are filled below, because the documents page takes this pointer
        // while it is built.
        menus = new DocumentMenu(opened->model(), documentHooks, this);
        connect(opened->model(), &ImportQueueModel::countsChanged, this, &LibraryView::showImportState);
        connect(opened->model(), &ImportQueueModel::stateChanged, this, &LibraryView::showImportState);
        connect(opened->model(), &ImportQueueModel::rowsChanged, this, &LibraryView::followRows);
        // showEvent calls appeared for a library that was open before the view showed; for one
        // opened while the view is already visible no such event follows, so it is called here.
        if (isVisible()) opened->appeared();
    }
    // With a library the makers run again over the new window. After a close this pass finds the
    // holders already empty and leaves them hidden.
    for (auto& [holder, make] : parts)
        if (holder) fillLibraryPart(holder, make);
    // None of these waits for a signal, because the new model may have nothing to announce: the
    // indicator, the tour's document step and the waiting files are brought up to date at once.
    showImportState();
    followRows();
    showOpenedFiles();
    // Last, because published actions can hold plain pointers to a page, such as the documents
    // list's search, and the pages they named were deleted above.
    publishActions();
}

// Builds the widget for one page. The makers given to libraryPage are kept and run again for each
// library, so they take the model and store from the window they are passed and must not capture
// those of an earlier one. What they capture through this, such as hooks and menus, is read when
// they run.
QWidget* LibraryView::pageContent(ShellPage page, QWidget* parent) {
    // Pages that need no library are made without the frame the others show while locked.
    if (page == ShellPage::help) return new HelpPage([] { TourReplay::shared().post(); });
    if (page == ShellPage::feedback)
        return new FeedbackPage([this] {
            FeedbackSheet::Inputs inputs;
            inputs.tasks = &AppTasks::shared();
            // The callback is handed on to the feedback sheet's inputs, so it holds the view
            // weakly and answers false once the view or the library is gone.
            QPointer<LibraryView> self(this);
            inputs.importing = [self] {
                if (!self || !self->opened) return false;
                const ImportQueueModel& model = *self->opened->model();
                // Both conditions count: 2 queued and 1 reading while running gives true, while
                // the same 2 queued under a pause give false.
                return model.readingState() == ImportQueueModel::ReadingState::running &&
                       model.counts().queued + model.counts().reading > 0;
            };
            return inputs;
        });
    if (page == ShellPage::documents) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            DocumentsPage::Hooks documents;
            documents.open = [this](std::int64_t id) {
                if (hooks.openDocument) hooks.openDocument(id);
            };
            documents.upload = [this] { importDocuments(); };
            documents.openWindow = hooks.openDocumentWindow;
            return new DocumentsLayoutView(window.model(), menus, documents, into);
        });
    }
    if (page == ShellPage::accounting) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            return new AccountingPage(window.model()->store(), shellModel, hooks.openDocumentWindow, into);
        });
    }
    if (page == ShellPage::upload) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            UploadPage::Actions actions;
            actions.choose = [this] { importDocuments(); };
            // The filters are cleared before the page changes, so that a filter set earlier
            // doesn't hide the files just uploaded. The captured model stays valid as long as this
            // page, because setLibrary deletes the page before the window that owns the model.
            actions.openDocuments = [this, model = window.model()] {
                model->resetFilters();
                go(ShellPage::documents);
            };
            actions.openSettings = [this] {
                AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("Security"));
                if (hooks.openSettings) hooks.openSettings();
            };
            actions.open = [this](std::int64_t id) { openInDocuments(id); };
            return new UploadPage(window.model(), actions, into);
        });
    }
    if (page == ShellPage::chat) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            std::shared_ptr<ImportStore> store = window.model()->store();
            // AskPage needs the model in its constructor, so the model is made first without a
            // parent and handed to the page afterwards. As the page's child it is deleted with it,
            // when the library changes or the view goes.
            auto* chat = new ChatModel(store, askerFor(store));
            auto* ask = new AskPage(
                chat, [this](std::int64_t id) { openInDocuments(id); },
                [this] { openSettingsTab(QStringLiteral("AI Models")); }, into);
            chat->setParent(ask);
            ask->leaveStopToMenus();
            connect(ask, &AskPage::actionsChanged, this, &LibraryView::publishActions);
            return ask;
        });
    }
    if (page == ShellPage::notebooks) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            std::shared_ptr<ImportStore> store = window.model()->store();
            // The same order and ownership as the chat: the model comes first, then becomes a
            // child of its view.
            auto* notebooks = new NotebookModel(store, askerFor(store));
            NotebookView::Hooks pageHooks;
            pageHooks.open = [this](std::int64_t id) { openInDocuments(id); };
            pageHooks.openModels = [this] { openSettingsTab(QStringLiteral("AI Models")); };
            // The documents page's ticks, when that page was built.
            pageHooks.checkedDocuments = [this]() -> std::set<std::int64_t> {
                // Looked up at each call and not kept, because the table is deleted and remade
                // with the library and doesn't exist until the documents page is first built.
                // Without it nothing counts as ticked.
                const auto* table = findChild<DocumentTable*>();
                return table ? table->checked() : std::set<std::int64_t>{};
            };
            pageHooks.uncheckDocuments = [this](const std::set<std::int64_t>& added) {
                auto* table = findChild<DocumentTable*>();
                if (!table) return;
                // Removes just the ids that were added and leaves other ticks alone: with 3, 5 and
                // 8 ticked and 5 added, 3 and 8 stay ticked.
                std::set<std::int64_t> left = table->checked();
                for (std::int64_t id : added) left.erase(id);
                table->setChecked(left);
            };
            auto* view = new NotebookView(notebooks, pageHooks, into);
            notebooks->setParent(view);
            connect(view, &NotebookView::actionsChanged, this, &LibraryView::publishActions);
            return view;
        });
    }
    if (page == ShellPage::calendar) {
        // The window goes unused, but as a library part the calendar still gives way to its frame
        // while no library is open and is made anew for the next one. The triggers page below does
        // the same.
        return libraryPage(page, parent, [this](LibraryWindow&, QWidget* into) -> QWidget* {
            auto* calendar = new CalendarPage(
                AppTasks::shared(), [this](std::int64_t id) { openInDocuments(id); }, {}, into);
            calendar->setTodosTab(makeCalendarTodosTab);
            placeCalendarSubscriptions(*calendar->accountsTab(), AppTasks::shared());
            connect(calendar, &CalendarPage::actionsChanged, this, &LibraryView::publishActions);
            return calendar;
        });
    }
    if (page == ShellPage::duplicates) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            return new DuplicatesPage(
                window.model(), [this](std::int64_t id) { openInDocuments(id); }, into);
        });
    }
    if (page == ShellPage::triggers) {
        return libraryPage(page, parent, [this](LibraryWindow&, QWidget* into) -> QWidget* {
            TriggersPage::Inputs inputs;
            inputs.open = [this](std::int64_t id) { openInDocuments(id); };
            inputs.custodyKey = hooks.custodyKey;
            inputs.running = [] { return TriggersAuto::shared().status(); };
            auto* triggers = new TriggersPage(AppTasks::shared(), inputs, into);
            triggers->refresh()->mailEmails = [] { return MailChecks::intakeLog().emails(); };
            connect(triggers, &TriggersPage::actionsChanged, this, &LibraryView::publishActions);
            // The sender is shared by the process and outlives the page, so the page itself is the
            // receiver and the connection ends when it is deleted.
            connect(&TriggersAuto::shared(), &TriggersAuto::statusChanged, triggers, &TriggersPage::showQueue);
            return triggers;
        });
    }
    if (page == ShellPage::emailIntake) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            // The key is fetched once, while the page is built, and stays the same until the page
            // is rebuilt; the triggers page is given the function instead. Without a hook the key
            // is null.
            const auto key = hooks.custodyKey ? hooks.custodyKey() : nullptr;
            EmailIntakePage::Inputs inputs = intakePageInputs(
                MailChecks::shared(), window.model()->store(), [this](std::int64_t id) { openInDocuments(id); }, key);
            auto* intake = new EmailIntakePage(inputs, into);
            connect(intake, &EmailIntakePage::actionsChanged, this, &LibraryView::publishActions);
            return intake;
        });
    }
    if (page == ShellPage::entities) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            return new EntitiesPage(
                window.model()->store(), [this](std::int64_t id) { openInDocuments(id); }, std::nullopt, {}, into);
        });
    }
    if (page == ShellPage::entityReview) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            auto* review = new EntityReviewPage(
                window.model()->store(), [this](std::int64_t id) { openInDocuments(id); }, into);
            connect(review, &EntityReviewPage::actionsChanged, this, &LibraryView::publishActions);
            return review;
        });
    }
    if (page == ShellPage::home) {
        return libraryPage(page, parent, [this](LibraryWindow& window, QWidget* into) -> QWidget* {
            HomePage::Actions actions;
            actions.go = [this](ShellPage to) { go(to); };
            actions.open = [this](std::int64_t id) { openInDocuments(id); };
            actions.upload = [this] { importDocuments(); };
            actions.goTab = [this](ShellPage to, const QString& tab) { goTab(to, tab); };
            return new HomePage(window.model(), AppTasks::shared(), actions, into);
        });
    }
    // Pages with no case above get the bare frame, which isn't kept in parts and so doesn't change
    // when a library opens.
    return new PlaceholderPage(
        page, [this] { importDocuments(); }, parent);
}

// The page's frame while locked, its library part while a library is open.
std::function<std::optional<Asker>()> LibraryView::askerFor(std::shared_ptr<ImportStore> store) const {
    // The returned function asks for the models each time it is called, so models that become
    // ready after the page was built are picked up then; until then it gives nothing. It captures
    // copies and not the view. Its hold on the store keeps the store alive as long as the
    // function, so it has to go with its page for the store to be released.
    return [models = hooks.models, store]() -> std::optional<Asker> {
        std::shared_ptr<const LibraryModels> ready = models ? models() : nullptr;
        if (!ready) return std::nullopt;
        Asker asker = Asker::library(store, ready);
        // The calendar tool reads what the calendar shows, with repeats, expected charges and todos.
        asker.dueItems = [](ImportStore& library, const std::string&) {
            return calendarDueItems(library, CalendarClock::now());
        };
        return asker;
    };
}

// The order of the two pages is fixed: the frame is at 0, where fillLibraryPart looks for it, and
// the library part at 1.
QWidget* LibraryView::libraryPage(ShellPage page, QWidget* parent, PartMaker make) {
    auto* holder = new QStackedWidget(parent);
    // The frame and the library's part are pages: a switch restyles the one shown.
    AppAppearances::markPageStack(holder);
    holder->addWidget(new PlaceholderPage(
        page, [this] { importDocuments(); }, holder));
    holder->addWidget(libraryPart(std::move(make), holder));
    // Needed because fillLibraryPart ran before the part joined this stack and so couldn't choose
    // the page itself.
    holder->setCurrentIndex(opened ? 1 : 0);
    return holder;
}

// Made inside its page: shown before it has a parent, the part would be a window of its own,
// polished and given a native window only to be taken apart when the page takes it in.
QWidget* LibraryView::libraryPart(PartMaker make, QWidget* page) {
    auto* holder = new QWidget(page);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Filled before make is moved into parts below, since a moved-from maker could not be called.
    fillLibraryPart(holder, make);
    // Recorded so that setLibrary can empty and refill the part. An entry isn't removed when its
    // page goes; setLibrary passes over those whose holder is null.
    parts.emplace_back(holder, std::move(make));
    return holder;
}

// Every part shows the library opened now; without one, the page shows its frame alone. The part is
// made in its holder, polished first: its parts, measured while it is built, then take their look
// from the window's sheet, and the part is not restyled whole when it is placed, as one made apart
// and then moved in would be.
void LibraryView::fillLibraryPart(QWidget* holder, const PartMaker& make) {
    // findChildren returns a list of its own, so deleting while going through it is sound. Only
    // direct children are listed, because each takes its own children with it; listing those too
    // would delete them twice.
    for (QWidget* child : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    if (opened) {
        holder->ensurePolished();
        holder->layout()->addWidget(make(*opened, holder));
    }
    holder->setVisible(opened != nullptr);
    // A part being made is not in its page's stack yet; the page picks its first page itself.
    auto* stack = qobject_cast<QStackedWidget*>(holder->parentWidget());
    if (stack && stack->indexOf(holder) >= 0) stack->setCurrentWidget(opened ? holder : stack->widget(0));
}

// The indicator shows the current batch and not the library's totals. Without a library it is
// cleared, so the progress of a closed one doesn't stay on screen.
void LibraryView::showImportState() {
    if (!opened) {
        indicator->setState({}, std::nullopt);
        return;
    }
    const ImportQueueModel& model = *opened->model();
    const ImportCounts& batch = model.batch();
    // The reading state is one value, so at most one of the two tests holds; in any other state
    // hold stays empty and the indicator shows plain progress.
    std::optional<ImportHold> hold;
    if (model.readingState() == ImportQueueModel::ReadingState::paused) hold = ImportHold::paused;
    if (model.readingState() == ImportQueueModel::ReadingState::waitingForModels) hold = ImportHold::models;
    indicator->setState({batch.queued, batch.reading, batch.done(), batch.total()}, hold);
}

// The tour's document step shows a document once the library holds a saved one.
void LibraryView::followRows() {
    const TourStep step{ShellPage::documents, {}, {}, QString()};
    // False without a library, which also resets the overlay after a close. The step above is made
    // up just to ask tourDocument whether a saved row exists.
    const bool has = opened && tourDocument(step, opened->model()->rows());
    if (auto* overlay = appShell->findChild<TourOverlay*>()) overlay->setHasDocument(has);
}

// Without a library the files wait in OpenedFiles and their origin is dropped: when
// showOpenedFiles takes them later, files picked here are added as "opened" and not "picked".
void LibraryView::importFiles(const QList<QUrl>& urls, const QString& origin) {
    if (opened)
        opened->model()->add(urls, origin);
    else
        OpenedFiles::shared().append(urls);
}

// A document a page names opens beside the documents list.
void LibraryView::openInDocuments(std::int64_t id) {
    go(ShellPage::documents);
    if (hooks.openDocument) hooks.openDocument(id);
}

// The settings page never reaches the model from here: its hook opens it and the page behind stays
// current. A disabled page is ignored without a word.
void LibraryView::go(ShellPage page) {
    if (!ShellPages::isEnabled(page)) return;
    if (page == ShellPage::settings) {
        if (hooks.openSettings) hooks.openSettings();
        return;
    }
    shellModel->setPage(page);
}

// The accounting tab of that title, else the text handed to the page as the tab or list to show;
// a calendar target already waiting names what that page opens.
void LibraryView::goTab(ShellPage page, const QString& tab) {
    if (page == ShellPage::accounting) {
        // A title that matches no tab leaves the accounting tab as it was, and the page still
        // opens.
        for (AccountingTab each : AccountingTabs::allCases())
            if (AccountingTabs::title(each) == tab) shellModel->setAccountingTab(each);
    } else if (page == ShellPage::calendar) {
        auto& pending = AppNotifications::shared().pendingCalendarLink;
        // A waiting link that begins with "calendar." is the more exact target and is kept;
        // anything else, or none, is replaced by tab. This is settled before go, so the link is in
        // place when the page shows.
        if (!pending || !pending->startsWith(QStringLiteral("calendar."))) pending = tab;
    }
    go(page);
}

void LibraryView::openNotification(const NotificationBell::Item& notification) {
    // A reminder leads to the calendar even when the notification names another page. A documents
    // notification without a document id falls through to the end and opens just the list.
    const ShellPage page = notification.reminderKey() ? ShellPage::calendar : notification.page();
    if (page == ShellPage::documents && notification.documentID) {
        go(page);
        if (hooks.openDocument) hooks.openDocument(*notification.documentID);
        return;
    }
    if (page == ShellPage::settings)
        AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("Chain of Custody"));
    go(page);
}

void LibraryView::showOpenedFiles() {
    // With a library open, importFiles adds to the model and not back to OpenedFiles, so taking
    // the files can't loop. The count is read afterwards, so the banner shows only for files still
    // waiting.
    if (opened && !OpenedFiles::shared().pending().isEmpty())
        importFiles(OpenedFiles::shared().take(), QStringLiteral("opened"));
    const qsizetype waiting = OpenedFiles::shared().pending().size();
    openedBanner->setVisible(waiting > 0);
    if (waiting > 0) openedBanner->setText(notImportedText(waiting), std::nullopt);
}

void LibraryView::importDocuments() {
    // Asking again while the dialog is up brings it to the front and doesn't open a second one.
    if (importDialog && importDialog->isVisible()) {
        importDialog->raise();
        return;
    }
    auto* dialog = new QFileDialog(window(), QStringLiteral("Import Documents"));
    importDialog = dialog;
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Name filters match case by case here: cameras write IMG_0001.JPG.
    dialog->setNameFilter(QStringLiteral("Documents (*.pdf *.png *.jpg *.jpeg *.heic *.heif *.tif *.tiff *.eml "
                                         "*.PDF *.PNG *.JPG *.JPEG *.HEIC *.HEIF *.TIF *.TIFF *.EML)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString last = AppSettings::shared().value(SettingKeys::importFolder).toString();
    // The remembered folder may have been deleted or lie on a drive that is gone, so it is used
    // only if it is still a directory; otherwise the dialog starts in the home folder.
    dialog->setDirectory(!last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath());
    // The addresses, not the file names: a system dialog's address keeps the bytes of a name that
    // is not UTF-8, which its text would lose.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QList<QUrl> urls = dialog->selectedUrls();
        // The folder of the first file is remembered for next time; an empty choice leaves the old
        // one.
        if (!urls.isEmpty())
            AppSettings::shared().setValue(SettingKeys::importFolder,
                                           QFileInfo(urls.first().toLocalFile()).absolutePath());
        importFiles(urls, QStringLiteral("picked"));
    });
    // The dialog is hidden by the time it reports finished, so publishActions no longer counts it
    // as modal. This covers cancelling as well as accepting.
    connect(dialog, &QDialog::finished, this, &LibraryView::publishActions);
    // open returns at once and doesn't wait for the choice, so the line after it publishes the
    // modal state while the dialog is up.
    dialog->open();
    publishActions();
}

void LibraryView::togglePalette() {
    // The same command opens and closes the palette. Rejecting it leads to finished, whose handler
    // publishes the actions again.
    if (openPalette) {
        openPalette->reject();
        return;
    }
    CommandPalette::Actions actions;
    actions.go = [this](ShellPage page) { go(page); };
    actions.open = [this](std::int64_t id) { openInDocuments(id); };
    actions.openTab = [this](ShellPage page, AccountingTab tab) {
        go(page);
        if (page == ShellPage::accounting) shellModel->setAccountingTab(tab);
    };
    // The page is made when first shown, so it is there once the page is.
    actions.openEntity = [this](const QString& key) {
        go(ShellPage::entities);
        // The page is looked up after go has switched to it. While no library is open its part is
        // empty, no EntitiesPage is found and nothing is selected.
        QWidget* page = appShell->currentPageView();
        if (auto* entities = page ? page->findChild<EntitiesPage*>() : nullptr) entities->select(key.toStdString());
    };
    openPalette = new CommandPalette(paletteStore(), actions, this);
    openPalette->setAttribute(Qt::WA_DeleteOnClose);
    // Queued, so that the actions are published after the call that closes the palette has
    // returned and not in the middle of it.
    connect(openPalette, &QDialog::finished, this,
            [this] { QMetaObject::invokeMethod(this, &LibraryView::publishActions, Qt::QueuedConnection); });
    openPalette->show();
    publishActions();
}

// The shown page's commands: the documents list's search, else those of the page's frame.
PageActionSet LibraryView::pageActions() const {
    // A library page is its stack, so the real page is searched for inside it. isVisibleTo asks
    // whether it would show if the stack did, which rules out a part hidden behind its frame and
    // still works before the window is shown.
    QWidget* current = appShell->currentPageView();
    if (!current) return {};
    auto* ask = qobject_cast<AskPage*>(current);
    if (!ask) ask = current->findChild<AskPage*>();
    // The page found may be current itself, and isVisibleTo expects an ancestor, so that case is
    // tested apart.
    if (ask && (ask == current || ask->isVisibleTo(current))) return ask->actions();
    auto* notebooks = qobject_cast<NotebookView*>(current);
    if (!notebooks) notebooks = current->findChild<NotebookView*>();
    if (notebooks && (notebooks == current || notebooks->isVisibleTo(current))) return notebooks->actions();
    if (auto* list = current->findChild<DocumentsPage*>(); list && list->isVisibleTo(current)) {
        PageActionSet set;
        // Holds a plain pointer to the list, so the set must be published anew once that page is
        // deleted, as setLibrary does.
        set.find = [list] { list->focusSearch(); };
        return set;
    }
    if (auto* calendar = current->findChild<CalendarPage*>(); calendar && calendar->isVisibleTo(current))
        return calendar->actions();
    if (auto* help = qobject_cast<HelpPage*>(current)) return help->actions();
    if (auto* triggers = current->findChild<TriggersPage*>(); triggers && triggers->isVisibleTo(current))
        return triggers->actions();
    if (auto* intake = current->findChild<EmailIntakePage*>(); intake && intake->isVisibleTo(current))
        return intake->actions();
    if (auto* review = current->findChild<EntityReviewPage*>(); review && review->isVisibleTo(current))
        return review->actions();
    auto* page = qobject_cast<PlaceholderPage*>(current);
    // Not tested for visibility: pages without a case above, such as home or upload, use the
    // actions of their own frame even while it is hidden behind the library part.
    if (!page) page = current->findChild<PlaceholderPage*>();
    return page ? page->actions() : PageActionSet{};
}

// The palette's searches run on the library's worker (CommandPalette::startSearch), so its
// document and people providers read the opened store there.
std::shared_ptr<const PaletteStore> LibraryView::paletteStore() const {
    // Without a library the store given at construction is used as it is. With one, a copy gets
    // the two library providers, so the shared store stays unchanged; a null store starts from an
    // empty one.
    if (!opened) return store;
    auto found = std::make_shared<PaletteStore>(store ? *store : PaletteStore{});
    // Held weakly, so an open palette doesn't keep a closed library alive. The providers capture
    // this and no view, because they run on the worker; each locks the store for the length of its
    // search and gives an empty list if it is gone.
    const std::weak_ptr<ImportStore> library = opened->model()->store();
    const auto optionalText = [](const std::optional<std::string>& text) {
        return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
    };
    found->libraryRows = [library, optionalText](const QString& query) {
        QList<PaletteStore::Row> rows;
        const auto opened = library.lock();
        if (!opened) return rows;
        for (const LibraryRow& row : opened->rows().libraryRows(query.toStdString()))
            rows.append({row.id, QString::fromStdString(row.displayName()), optionalText(row.type),
                         optionalText(row.date), std::nullopt});
        return rows;
    };
    found->entityItems = [library] {
        QList<PaletteStore::Entity> entities;
        if (const auto opened = library.lock())
            for (const GraphEntity& entity : opened->people().entityGraph())
                entities.append({QString::fromStdString(entity.name), entity.kind, QString::fromStdString(entity.key)});
        return entities;
    };
    return found;
}

// Builds the whole set anew from the present state, so it can be called at any time and as often
// as needed. A hidden view withdraws its library actions, so the menus don't act on a library that
// isn't on screen.
void LibraryView::publishActions() {
    auto* values = FocusedValues::of(this);
    if (!isVisible()) {
        values->setLibraryActions(std::nullopt);
        return;
    }
    LibraryActions actions;
    actions.page = shellModel->page();
    const bool paletteOpen = openPalette && openPalette->isVisible();
    actions.palette = paletteOpen;
    // A dialog that has just closed waits for its deletion hidden; only a shown one counts.
    const bool choosingFiles = importDialog && importDialog->isVisible();
    // Any one of the three is enough: the palette, the tour or the file dialog being up.
    actions.modal = paletteOpen || TourLive::shared().active() || choosingFiles;
    actions.go = [this](ShellPage page) { go(page); };
    actions.importDocuments = [this] { importDocuments(); };
    actions.showHelp = [this] { go(ShellPage::help); };
    actions.togglePalette = [this] { togglePalette(); };
    values->libraryActions = actions;
    // The page behind the palette offers nothing until the palette closes.
    values->pageActions(paletteOpen ? PageActionSet{} : pageActions());
}

} // namespace qor

#include "moc_LibraryView.cpp"
