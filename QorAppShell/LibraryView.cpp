/*
 * Puts the shell, a banner for waiting files and the command palette together as the library
 * window's content. User navigation passes through go(), which drops disabled pages and sends
 * settings to a hook; a page change is then stored and the menu actions are published again. Files
 * chosen in the dialog are appended to OpenedFiles, whose changed signal brings the banner up to
 * date. publishActions has to run again whenever the page, the palette, the dialog, the tour or
 * the visibility changes, since it publishes a snapshot.
 */
#include "LibraryView.h"

#include "AppInfo.h"
#include "AppNotifications.h"
#include "AppSettings.h"
#include "AppShell.h"
#include "Banner.h"
#include "PlaceholderPage.h"
#include "ProductTour.h"
#include "QuorrelAppDelegate.h"
#include "ShellControls.h"

#include <Inflected.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QVBoxLayout>

namespace qor {
namespace {

// Files chosen for import or handed over by another launch wait in OpenedFiles until the
// import intake takes them.
QString notImportedText(qsizetype count) {
    // The %lld in the text needs a long long, which qsizetype need not be.
    const auto n = static_cast<long long>(count);
    return QString::fromStdString(
        count == 1
            ? inflected("^[%lld file](inflect: true) wasn't imported: importing documents isn't available yet.", n)
            : inflected("^[%lld file](inflect: true) weren't imported: importing documents isn't available yet.", n));
}

} // namespace

LibraryView::LibraryView(std::shared_ptr<const PaletteStore> s, Hooks h, QWidget* parent)
    : QWidget(parent), shellModel(new ShellModel(this)), store(std::move(s)), hooks(std::move(h)) {
    const auto stored = ShellPages::fromRawValue(AppSettings::shared().value(SettingKeys::shellPage).toString());
    // Settings isn't restored, since it opens through a hook and not as a page. This runs before
    // pageChanged is connected below, so restoring doesn't write the setting back.
    if (stored && *stored != ShellPage::settings && ShellPages::isEnabled(*stored)) shellModel->setPage(*stored);
    shellModel->setAccountingTab(AccountingTab::dashboard);
    // Requests the model routes get the same checks as those made in this view.
    shellModel->setPageRouter([this](ShellPage page) { go(page); });

    auto* bell = new NotificationBell(
        NotificationBell::Source::library(), [this](const NotificationBell::Item& n) { openNotification(n); }, this);
    auto* indicator = new ImportIndicator([this] { go(ShellPage::upload); }, this);
    AppShell::Inputs inputs;
    inputs.model = shellModel;
    inputs.bell = bell;
    inputs.toursOn = true;
    inputs.search = [this] { togglePalette(); };
    inputs.trailing = indicator;
    inputs.content = [this](ShellPage page) -> QWidget* {
        auto* view = new PlaceholderPage(page, [this] { importDocuments(); });
        return view;
    };
    // Tour steps set the page directly, without go() and its check for disabled pages. A step for
    // settings leaves the current page in place.
    inputs.tourGo = [this](const TourStep& step) {
        if (step.page != ShellPage::settings) shellModel->setPage(step.page);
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

    connect(shellModel, &ShellModel::pageChanged, this, [this](ShellPage page) {
        AppSettings::shared().setValue(SettingKeys::shellPage, ShellPages::title(page));
        publishActions();
    });
    connect(&TourLive::shared(), &TourLive::activeChanged, this, &LibraryView::publishActions);
    connect(&OpenedFiles::shared(), &OpenedFiles::changed, this, &LibraryView::showOpenedFiles);
    // Requests from outside the window are ignored while the tour runs.
    connect(&AppNotifications::shared(), &AppNotifications::showPage, this, [this](ShellPage page) {
        if (TourLive::shared().active()) return;
        go(page);
    });
    connect(&AppNotifications::shared(), &AppNotifications::importDocuments, this, &LibraryView::importDocuments);
    QuorrelAppDelegate::shared().importDocuments = [this] { importDocuments(); };
}

// The shell below ends its tour as it goes; the process-wide signals must not reach
// this half-destroyed view.
LibraryView::~LibraryView() {
    disconnect(&TourLive::shared(), nullptr, this, nullptr);
    disconnect(&OpenedFiles::shared(), nullptr, this, nullptr);
    disconnect(&AppNotifications::shared(), nullptr, this, nullptr);
    // The delegate lives as long as the process, and its callback captures this view.
    QuorrelAppDelegate::shared().importDocuments = nullptr;
}

void LibraryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Actions are withdrawn while the view is hidden, so they are published again here. Files
    // handed over before this view was connected sent a signal it couldn't hear, so the banner is
    // checked too.
    publishActions();
    showOpenedFiles();
}

void LibraryView::go(ShellPage page) {
    if (!ShellPages::isEnabled(page)) return;
    if (page == ShellPage::settings) {
        if (hooks.openSettings) hooks.openSettings();
        return;
    }
    shellModel->setPage(page);
}

void LibraryView::openNotification(const NotificationBell::Item& notification) {
    // A reminder leads to the calendar, whatever page the notification names.
    const ShellPage page = notification.reminderKey() ? ShellPage::calendar : notification.page();
    if (page == ShellPage::documents && notification.documentID) {
        go(page);
        // The page is switched first, then the hook opens the document on top of it.
        if (hooks.openDocument) hooks.openDocument(*notification.documentID);
        return;
    }
    // The tab is stored before go() calls the settings hook, so it is in place when the settings
    // open.
    if (page == ShellPage::settings)
        AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("Chain of Custody"));
    go(page);
}

void LibraryView::showOpenedFiles() {
    // This only counts the files; they stay pending until someone calls take(). With 1 waiting the
    // banner says "wasn't", with 3 it says "weren't", and with 0 it hides.
    const qsizetype waiting = OpenedFiles::shared().pending().size();
    openedBanner->setVisible(waiting > 0);
    if (waiting > 0) openedBanner->setText(notImportedText(waiting), std::nullopt);
}

void LibraryView::importDocuments() {
    // A second request raises the open dialog. A closed one that still waits for its deletion is
    // hidden, so it doesn't block a new one.
    if (importDialog && importDialog->isVisible()) {
        importDialog->raise();
        return;
    }
    auto* dialog = new QFileDialog(window(), QStringLiteral("Import Documents"));
    importDialog = dialog;
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("Documents (*.pdf *.png *.jpg *.jpeg *.heic *.tif *.tiff *.eml)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString last = AppSettings::shared().value(SettingKeys::importFolder).toString();
    // Falls back to the home folder when nothing is stored or the stored folder is no longer
    // there.
    dialog->setDirectory(!last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath());
    connect(dialog, &QFileDialog::filesSelected, this, [](const QStringList& files) {
        // The folder of the first chosen file is where the next dialog starts: /data/in/a.pdf
        // stores /data/in.
        if (!files.isEmpty())
            AppSettings::shared().setValue(SettingKeys::importFolder, QFileInfo(files.first()).absolutePath());
        QList<QUrl> urls;
        for (const QString& f : files) urls.append(QUrl::fromLocalFile(f));
        OpenedFiles::shared().append(urls);
    });
    // The dialog is hidden by the time finished arrives, so this call clears the modal state.
    connect(dialog, &QDialog::finished, this, &LibraryView::publishActions);
    dialog->open();
    // Comes after open(), so that the visible dialog counts as modal.
    publishActions();
}

void LibraryView::togglePalette() {
    // The pointer empties itself once the closed palette is deleted, so a later toggle builds a
    // new one.
    if (openPalette) {
        openPalette->reject();
        return;
    }
    CommandPalette::Actions actions;
    actions.go = [this](ShellPage page) { go(page); };
    actions.open = [this](qint64 id) {
        go(ShellPage::documents);
        if (hooks.openDocument) hooks.openDocument(id);
    };
    actions.openTab = [this](ShellPage page, AccountingTab tab) {
        go(page);
        // The tab has a meaning on the accounting page only; for other pages it is ignored.
        if (page == ShellPage::accounting) shellModel->setAccountingTab(tab);
    };
    actions.openEntity = [this](const QString& key) {
        go(ShellPage::entities);
        if (hooks.openEntity) hooks.openEntity(key);
    };
    openPalette = new CommandPalette(store, actions, this);
    openPalette->setAttribute(Qt::WA_DeleteOnClose);
    // Queued, so the actions are worked out after the palette has finished closing and control is
    // back in the event loop.
    connect(openPalette, &QDialog::finished, this,
            [this] { QMetaObject::invokeMethod(this, &LibraryView::publishActions, Qt::QueuedConnection); });
    openPalette->show();
    publishActions();
}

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
    actions.modal = paletteOpen || TourLive::shared().active() || choosingFiles;
    actions.go = [this](ShellPage page) { go(page); };
    actions.importDocuments = [this] { importDocuments(); };
    actions.showHelp = [this] { go(ShellPage::help); };
    actions.togglePalette = [this] { togglePalette(); };
    values->libraryActions = actions;
    // The page behind the palette offers nothing until the palette closes.
    auto* page = qobject_cast<PlaceholderPage*>(appShell->currentPageView());
    // A page of another type makes the cast null and publishes an empty set.
    values->pageActions(page && !paletteOpen ? page->actions() : PageActionSet{});
}

} // namespace qor
