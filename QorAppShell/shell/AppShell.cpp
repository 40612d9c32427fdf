/*
 * Lays out the sidebar, toolbar and page stack and keeps them in step with two sources: the
 * ShellModel, whose signals change the page, the counts and the window title, and the shared
 * AppSettings, which hold the sidebar's state. Code that folds or unfolds the sidebar writes a
 * setting, and the settings' changed signal then leads to applyVisibility(). Pages are built on
 * their first visit and kept. The tour overlay lies over all of it, drives the model from step to
 * step and gives page and focus back when it ends.
 */
#include "shell/AppShell.h"

#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appcore/CommandKeys.h"
#include "appearance/FocusLanding.h"
#include "shell/ProductTour.h"
#include "controls/ShellParts.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace qor {

namespace {
// Both are compared with the shell's own width. At 1050 the sidebar folds but the search button
// keeps its full size; below 1000 that shrinks too.
constexpr int compactThreshold = 1000;
constexpr int foldThreshold = 1100;
} // namespace

AppShell::AppShell(Inputs inputs, QWidget* parent) : QWidget(parent), in(std::move(inputs)) {
    setObjectName(QStringLiteral("appShell"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    side = new ShellSidebar(in.model, in.bell, this);
    side->setMinimumWidth(200);
    side->setMaximumWidth(320);
    side->setFixedWidth(240);
    row->addWidget(side);

    detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("page"));
    detail->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(detail);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 12, 0);
    barRow->setSpacing(8);
    toggle = new QToolButton(bar);
    toggle->setObjectName(QStringLiteral("shell.sidebarToggle"));
    toggle->setIcon(symbolIcon(QStringLiteral("sidebar.left")));
    toggle->setIconSize(QSize(16, 16));
    toggle->setFixedSize(28, 28);
    toggle->setToolTip(QStringLiteral("Show or hide the sidebar (F9)"));
    toggle->setAccessibleName(QStringLiteral("Toggle Sidebar"));
    connect(toggle, &QToolButton::clicked, this, [this] {
        // Notebook focus hides the sidebar whatever the stored setting says, so a click here would
        // change the setting with nothing to see until the person left the page.
        if (AppSettings::shared().boolValue(SettingKeys::notebookFocus) && in.model->page() == ShellPage::notebooks)
            return;
        // A sidebar shown now is to be collapsed, and a hidden one opened, so the present state is
        // passed as the new collapsed value.
        recordSidebarCollapsed(sidebarShown());
    });
    title = new QLabel(bar);
    title->setObjectName(QStringLiteral("toolbarTitle"));
    title->setFont(appFont(14, QFont::DemiBold));
    barRow->addWidget(toggle);
    barRow->addWidget(title);
    barRow->addStretch();

    waiting = new QToolButton(bar);
    waiting->setObjectName(QStringLiteral("toolbar.waiting"));
    waiting->setPopupMode(QToolButton::InstantPopup);
    waiting->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    waiting->setIcon(symbolIcon(QStringLiteral("exclamationmark.circle")));
    waiting->setMenu(new QMenu(waiting));
    barRow->addWidget(waiting);
    bellSlot = new QWidget(bar);
    auto* bellRow = new QHBoxLayout(bellSlot);
    bellRow->setContentsMargins(0, 0, 0, 0);
    barRow->addWidget(bellSlot);

    search = new QPushButton(bar);
    search->setObjectName(QStringLiteral("shell.search"));
    search->setProperty("role", QStringLiteral("search"));
    search->setAccessibleName(QStringLiteral("Search"));
    search->setToolTip(
        QStringLiteral("Go to a page or find a document (%1)").arg(CommandKeys::text(QStringLiteral("edit.search"))));
    search->setCursor(Qt::PointingHandCursor);
    search->setFixedSize(208, 28);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(12, 0, 8, 0);
    searchRow->setSpacing(8);
    auto* glass = new QLabel(search);
    glass->setPixmap(
        symbolPixmap(QStringLiteral("magnifyingglass"), Theme::mutedForeground(), 13, devicePixelRatioF()));
    // The glass, the label and the key hint are children lying on top of the button; mouse events
    // go through them to the button itself.
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchLabel = new QLabel(QStringLiteral("Search"), search);
    searchLabel->setObjectName(QStringLiteral("muted"));
    searchLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    kbd = new Kbd(CommandKeys::text(QStringLiteral("edit.search")), search);
    kbd->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchRow->addWidget(glass);
    searchRow->addWidget(searchLabel, 1);
    searchRow->addWidget(kbd);
    connect(search, &QPushButton::clicked, this, [this] {
        if (in.search) in.search();
    });
    // The colour is baked into the pixmap, so a change of appearance has to draw it anew.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, glass, [this, glass] {
        glass->setPixmap(
            symbolPixmap(QStringLiteral("magnifyingglass"), Theme::mutedForeground(), 13, devicePixelRatioF()));
    });
    barRow->addWidget(search);
    if (in.trailing) barRow->addWidget(in.trailing);
    column->addWidget(bar);

    stack = new QStackedWidget(detail);
    AppAppearances::markPageStack(stack);
    column->addWidget(stack, 1);
    row->addWidget(detail, 1);

    overlay = new TourOverlay(
        [this] {
            // The sidebar reports its anchors in its own coordinates, and the overlay gets them in
            // the shell's. A hidden sidebar yields none.
            QHash<ShellPage, QRect> anchors;
            if (!side->isVisible()) return anchors;
            const auto local = side->tourAnchors();
            for (auto it = local.begin(); it != local.end(); ++it)
                anchors.insert(it.key(), QRect(side->mapTo(this, it.value().topLeft()), it.value().size()));
            return anchors;
        },
        [this](const TourStep& step) {
            // Remembered at the first step alone: later steps move the model to other pages, and
            // the page to return to would be lost.
            if (!tourStart) tourStart = in.model->page();
            if (in.tourGo) return in.tourGo(step);
            in.model->requestPage(step.page);
        },
        this);
    overlay->setHasDocument(in.tourHasDocument);
    connect(overlay, &TourOverlay::stepChanged, this, [this](std::optional<int> step) {
        // This comes before landFocus() below, because the stack is disabled during the tour and a
        // disabled page can't take the focus.
        setTourActive(step.has_value());
        // The tour ends where it began: the page the person was on, with the focus in it.
        if (step || !tourStart) return;
        // The exchange empties tourStart before the page changes, so a second end signal returns
        // early and the next tour records its own start.
        const ShellPage start = *std::exchange(tourStart, std::nullopt);
        if (in.model->page() != start) in.model->setPage(start);
        landFocus(stack->currentWidget());
    });
    connect(&TourReplay::shared(), &TourReplay::replay, this, [this] { overlay->setStep(0); });

    connect(in.model, &ShellModel::pageChanged, this, &AppShell::showPage);
    connect(in.model, &ShellModel::countsChanged, this, &AppShell::updateToolbar);
    connect(in.model, &ShellModel::accountingTabChanged, this, &AppShell::showWindowTitle);
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == SettingKeys::sidebarCollapsed || key == SettingKeys::notebookFocus) applyVisibility();
    });
    // The signals report later changes, so the first page is shown by hand. showPage() uses the
    // stack, the title and the overlay and must therefore follow their creation.
    showPage(in.model->page());
    applyVisibility();
}

// A tour ended by the window going away is no longer on screen.
AppShell::~AppShell() {
    // The overlay is a child and is deleted after this body by QWidget's destructor, so it can
    // still be asked for its step.
    if (overlay->step()) TourLive::shared().setActive(false);
}

bool AppShell::sidebarShown() const {
    auto& settings = AppSettings::shared();
    // Notebook focus overrides the stored fold without writing to it, so the sidebar comes back as
    // it was on any other page.
    if (settings.boolValue(SettingKeys::notebookFocus) && in.model->page() == ShellPage::notebooks) return false;
    return !settings.boolValue(SettingKeys::sidebarCollapsed);
}

QWidget* AppShell::currentPageView() const { return stack->currentWidget(); }

void AppShell::showPage(ShellPage page) {
    // value() gives null for a page not visited yet, which is what has its view made; later visits
    // find the same view with its state intact.
    QWidget* view = pages.value(page);
    if (!view && in.content) {
        view = in.content(page, stack);
        pages.insert(page, view);
        stack->addWidget(view);
    }
    if (view) stack->setCurrentWidget(view);
    // The page takes the focus when it was left nowhere, or on what the window shows around the
    // pages (the toolbar's bell, a splitter) after the page that held it went. The sidebar keeps
    // it, so arrows go on from row to row; so does another window, such as the command palette.
    const QWidget* focused = QApplication::focusWidget();
    // During a tour the focus stays put; the handler of the tour's end lands it instead.
    if (view && !overlay->step() && (!focused || (isAncestorOf(focused) && !holdsFocus(side) && !holdsFocus(view))))
        landFocus(view);
    title->setText(ShellPages::title(page));
    detail->setAccessibleName(ShellPages::title(page));
    showWindowTitle();
    applyVisibility();
}

// The accounting area names its section, except on the overview.
void AppShell::showWindowTitle() {
    const ShellPage page = in.model->page();
    const std::optional<AccountingTab> tab = in.model->accountingTab();
    // The currencies tab, like the dashboard, goes by the page's title alone; other tabs add their
    // own title after a dash.
    if (page == ShellPage::accounting && tab && tab != AccountingTab::dashboard && tab != AccountingTab::currencies) {
        window()->setWindowTitle(ShellPages::title(page) + QStringLiteral(" \u2014 ") + AccountingTabs::title(*tab));
        return;
    }
    window()->setWindowTitle(ShellPages::title(page));
}

void AppShell::applyVisibility() {
    side->setVisible(sidebarShown());
    updateToolbar();
    // The tour's anchors depend on whether the sidebar is visible, so a running tour is given its
    // current step again after a change.
    if (overlay->step()) overlay->setStep(overlay->step());
}

void AppShell::updateToolbar() {
    // This is the stored setting, not sidebarShown(): when notebook focus alone hides the sidebar,
    // the bell and the waiting button stay as they are.
    const bool collapsed = AppSettings::shared().boolValue(SettingKeys::sidebarCollapsed);
    // The waiting menu: pages with items waiting, in page order.
    QStringList help;
    int total = 0;
    QMenu* menu = waiting->menu();
    // The menu is rebuilt on each call, and clear() deletes the actions it owns. Counts of 3 and 2
    // on two pages give two entries and the text "5 waiting".
    menu->clear();
    for (ShellPage page : ShellPages::allCases()) {
        const int n = in.model->count(page);
        if (n <= 0) continue;
        total += n;
        help.append(ShellPages::title(page) + QLatin1Char(' ') + QString::number(n));
        // Menus read an ampersand as the mark of a shortcut letter, hence the escaping.
        menu->addAction(escapeMnemonics(QStringLiteral("%1 (%2)").arg(ShellPages::title(page)).arg(n)), this,
                        [this, page] { in.model->requestPage(page); });
    }
    waiting->setText(QStringLiteral("%1 waiting").arg(total));
    waiting->setToolTip(QStringLiteral("Waiting for review: ") + QLocale().createSeparatedList(help));
    waiting->setVisible(collapsed && total > 0);
    // The bell moves into the toolbar while the sidebar is folded.
    if (in.bell) {
        // The bell's present parent tells where it is, so the many calls that change nothing don't
        // move it. Adding it to the other layout gives it a new parent, which hides a widget until
        // show() is called.
        if (collapsed && in.bell->parentWidget() != bellSlot) {
            bellSlot->layout()->addWidget(in.bell);
            in.bell->show();
        } else if (!collapsed && in.bell->parentWidget() == bellSlot) {
            if (auto* header = side->findChild<QWidget*>(QStringLiteral("sidebarHeader")))
                header->layout()->addWidget(in.bell);
            in.bell->show();
        }
    }
    bellSlot->setVisible(collapsed && in.bell);
}

void AppShell::trackWidth(int width) {
    compact = width < compactThreshold;
    search->setProperty("compact", compact);
    search->setFixedSize(compact ? 28 : 208, 28);
    searchLabel->setVisible(!compact);
    kbd->setVisible(!compact);
    // In the 28-pixel button, 7 on the left and the 13-pixel glass leave 8 on the right, which
    // roughly centres it.
    search->layout()->setContentsMargins(compact ? 7 : 12, 0, compact ? 0 : 8, 0);
    const bool narrow = width < foldThreshold;
    setShellIsNarrow(narrow);
    auto& settings = AppSettings::shared();
    // The auto flag marks a fold made here, so that widening undoes this one and not the person's
    // own. Going from 1300 to 1050 sets both flags, and going back to 1200 clears both. A sidebar
    // already collapsed is left without the flag, and one opened while narrow isn't folded again.
    if (narrow) {
        if (settings.boolValue(SettingKeys::sidebarCollapsed) || settings.boolValue(SettingKeys::sidebarOpenedNarrow))
            return;
        settings.setValue(SettingKeys::sidebarCollapsed, true);
        settings.setValue(SettingKeys::sidebarAutoCollapsed, true);
        return;
    }
    if (!settings.boolValue(SettingKeys::sidebarAutoCollapsed)) return;
    settings.setValue(SettingKeys::sidebarCollapsed, false);
    settings.setValue(SettingKeys::sidebarAutoCollapsed, false);
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    trackWidth(event->size().width());
    // The overlay is in no layout, so its size is set by hand.
    if (overlay->step()) overlay->setGeometry(rect());
}

void AppShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the window is hidden and shown, but a tour may start from
    // here just once.
    if (started) return;
    started = true;
    // A step given in the inputs wins over both toursOn and the record that the tour was done.
    if (in.tourStep) {
        overlay->setStep(in.tourStep);
        return;
    }
    if (!in.toursOn || AppSettings::shared().boolValue(SettingKeys::tourDone)) return;
    overlay->setStep(0);
}

void AppShell::setTourActive(bool active) {
    // Runs at every step as well as at the end. The shared flag, the sidebar's keys and the pages
    // change together; the toolbar isn't disabled.
    TourLive::shared().setActive(active);
    side->setKeysBlocked(active);
    stack->setEnabled(!active);
}

} // namespace qor

#include "moc_AppShell.cpp"
