#include "shell/SettingsWindow.h"

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "chat/ChatMemorySettings.h"
#include "controls/ChoiceBox.h"
#include "controls/SettingRows.h"
#include "accounting/payables/CalendarReminders.h"
#include "reminders/CalendarRemindersSettings.h"
#include "controls/ToneLabel.h"
#include "custodyviews/SettingsCustodyView.h"
#include "feedback/SettingsFeedbackSection.h"
#include "appcore/AppTasks.h"
#include "models/ModelsModel.h"
#include "models/ModelsSettingsView.h"
#include "models/TooLittleMemoryView.h"
#include "phone/PhoneAccessModel.h"
#include "phone/PhoneSettingsView.h"
#include "helpers/WindowKeys.h"
#include "mailboxes/SettingsEmailSection.h"
#include "theme/Theme.h"
#include "vaultscreens/SecuritySettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace qor {

namespace SettingsPage {

namespace {

struct TabInfo {
    Tab tab;
    const char* title;
    const char* symbol;
    // The title an earlier version stored for the tab, which the stored setting may still hold.
    const char* storedBefore = nullptr;
};

constexpr std::array<TabInfo, 6> allTabs{{
    {Tab::general, "General", "gearshape"},
    {Tab::emailCalendar, "Email & Calendar", "envelope"},
    {Tab::security, "Security", "lock"},
    {Tab::models, "AI Models", "cpu"},
    {Tab::phones, "Phone & Tablet", "iphone", "iPhone & iPad"},
    {Tab::custody, "Chain of Custody", "checkmark.shield"},
}};

} // namespace

QString title(Tab tab) { return QString::fromUtf8(allTabs[static_cast<std::size_t>(tab)].title); }

QString symbol(Tab tab) { return QString::fromLatin1(allTabs[static_cast<std::size_t>(tab)].symbol); }

Tab tabNamed(const QString& text) {
    for (const auto& info : allTabs) {
        if (text == QString::fromUtf8(info.title)) return info.tab;
        if (info.storedBefore && text == QString::fromUtf8(info.storedBefore)) return info.tab;
    }
    return Tab::general;
}

} // namespace SettingsPage

namespace {

using SettingsPage::Tab;

QWidget* generalSettings(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* look = new SettingsSection(QStringLiteral("Appearance"), std::nullopt, page);
    auto* appearance = new ChoiceBox;
    appearance->setObjectName(QStringLiteral("settings.appearance"));
    appearance->addItem(QStringLiteral("Match System"), QStringLiteral("system"));
    appearance->addItem(QStringLiteral("Light"), QStringLiteral("light"));
    appearance->addItem(QStringLiteral("Dark"), QStringLiteral("dark"));
    appearance->setCurrentIndex(static_cast<int>(AppAppearances::stored()));
    QObject::connect(appearance, &QComboBox::currentIndexChanged, appearance, [appearance] {
        const QString raw = appearance->currentData().toString();
        AppSettings::shared().setValue(SettingKeys::appearance, raw);
        AppAppearances::apply(AppAppearances::fromRawValue(raw));
    });
    look->addRow(new SettingRow(QStringLiteral("Appearance"), std::nullopt, appearance));
    auto* tray = new SettingToggleRow(
        QStringLiteral("Show %1 in the system tray").arg(appName()),
        [] { return AppSettings::shared().boolValue(SettingKeys::showsMenuBarExtra); },
        [](bool on) { AppSettings::shared().setValue(SettingKeys::showsMenuBarExtra, on); });
    tray->toggle()->setObjectName(QStringLiteral("settings.tray"));
    look->addRow(tray);
    column->addWidget(look);
    column->addWidget(new ChatMemorySettings(page));
    column->addWidget(new SettingsFeedbackSection(
        [] {
            FeedbackSheet::Inputs inputs;
            inputs.tasks = &AppTasks::shared();
            return inputs;
        },
        page));
    return page;
}

QWidget* emailCalendarSettings(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new CalendarRemindersSettings(
        QStringLiteral("Calendar"), [] { CalendarReminders::refresh(); }, QDBusConnection::sessionBus(), page));
    column->addWidget(new SettingsEmailSection(page));
    return page;
}

// A tab whose settings are not here yet says so, rather than offering controls that do nothing.
QWidget* laterTab(Tab tab, QWidget* parent) {
    auto* label = new ToneLabel(SettingsPage::title(tab) + QStringLiteral(" settings come in a later version."),
                                appBodyFont(), Theme::mutedForeground, parent);
    label->setObjectName(QStringLiteral("settings.later"));
    label->setWordWrap(true);
    return label;
}

QWidget* contentOf(Tab tab, VaultSessionModel* session, const LockTriggers* triggers, QWidget* parent) {
    switch (tab) {
    case Tab::general:
        return generalSettings(parent);
    case Tab::security:
        if (session) return new SecuritySettingsView(*session, triggers, parent);
        return laterTab(tab, parent);
    case Tab::models:
        return new ModelsSettingsView(ModelsModel::shared(), parent);
    case Tab::custody:
        return new SettingsCustodyView(parent);
    case Tab::phones:
        if (session) {
            return new PhoneSettingsView(
                PhoneAccessModel::of(*session),
                [session] { return session->state() == VaultSessionModel::State::unlocked; }, parent);
        }
        return laterTab(tab, parent);
    case Tab::emailCalendar:
        return emailCalendarSettings(parent);
    }
    return laterTab(tab, parent);
}

} // namespace

SettingsWindow::SettingsWindow(VaultSessionModel* session, const LockTriggers* triggers)
    : QWidget(nullptr, Qt::Window), session(session), triggers(triggers) {
    setObjectName(QStringLiteral("settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    AppAppearances::markSheetWhileBuilt(this);
    closeOnWindowKeys(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (!isSupportedMachine()) {
        setWindowTitle(QStringLiteral("Settings"));
        setFixedSize(720, 600);
        column->addWidget(new TooLittleMemoryView(true, this), 0, Qt::AlignCenter);
        return;
    }
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("settings.tabs"));
    tabs->setDocumentMode(true);
    // Each tab holds the sheet for itself, filled in or not: a switch of appearance restyles the tab
    // shown, and each other when it is next shown, not the six tabs' settings in one turn.
    if (auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
        AppAppearances::markPageStack(stack);
    // A tab is a plain page until it is first shown: a scrolling pane, with its bars and viewport
    // styled by the sheet, is made only with the tab's settings.
    for (int index = 0; index < 6; ++index) {
        const auto tab = static_cast<Tab>(index);
        auto* page = new QWidget;
        (new QVBoxLayout(page))->setContentsMargins(0, 0, 0, 0);
        // A tab's text takes "&" as a mnemonic; the titles mean the character itself.
        tabs->addTab(page, symbolIcon(SettingsPage::symbol(tab)),
                     SettingsPage::title(tab).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    column->addWidget(tabs);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        build(index);
        const QString chosen = SettingsPage::title(static_cast<Tab>(index));
        if (AppSettings::shared().value(SettingKeys::settingsTab).toString() != chosen)
            AppSettings::shared().setValue(SettingKeys::settingsTab, chosen);
        setWindowTitle(chosen);
        fitHeight();
    });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == SettingKeys::settingsTab) showStoredTab();
    });
    // Wide enough for every tab, so none is cut behind scroll arrows.
    setFixedWidth(std::max(720, tabs->tabBar()->sizeHint().width()));
    showStoredTab();
    build(tabs->currentIndex());
    setWindowTitle(SettingsPage::title(tab()));
    fitHeight();
}

// Once the window is shown, the tabs not yet made are made one a turn, hidden and styled, so that
// showing one later only lays it out and paints it: making all six when the window opens held it
// for a fifth of a second. A tab chosen before its turn is made when it is shown. A timer, not a
// posted call: the loop serves input between tabs.
void SettingsWindow::buildAhead() {
    QTimer::singleShot(1, this, [this] {
        const auto next = std::find(panes.begin(), panes.end(), nullptr);
        if (next == panes.end()) return;
        const int index = static_cast<int>(next - panes.begin());
        build(index);
        panes[static_cast<std::size_t>(index)]->ensurePolished();
        buildAhead();
    });
}

void SettingsWindow::build(int index) {
    if (index < 0 || panes[static_cast<std::size_t>(index)]) return;
    QWidget* page = tabs->widget(index);
    auto* scroll = new QScrollArea(page);
    panes[static_cast<std::size_t>(index)] = scroll;
    scroll->setObjectName(QStringLiteral("settings.pane.%1").arg(index));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from the tabs straight to the first setting; the pane scrolls to follow.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* inset = new QWidget(scroll);
    auto* insetColumn = new QVBoxLayout(inset);
    insetColumn->setContentsMargins(24, 24, 24, 24);
    insetColumn->addStretch();
    // In the pane before its settings are made: the pane measures what it is given, and the
    // settings are measured once, when shown.
    scroll->setWidget(inset);
    QWidget* content = contentOf(static_cast<Tab>(index), session, triggers, inset);
    insetColumn->insertWidget(0, content);
    // A pane whose content grows after a load (a finished check) takes the room it needs.
    inset->installEventFilter(this);
    page->layout()->addWidget(scroll);
    scroll->show();
    // Shown now rather than at the next turn, as a part added to a shown window would be.
    content->show();
}

SettingsPage::Tab SettingsWindow::tab() const { return tabs ? static_cast<Tab>(tabs->currentIndex()) : Tab::general; }

void SettingsWindow::showStoredTab() {
    const Tab stored = SettingsPage::tabNamed(AppSettings::shared().value(SettingKeys::settingsTab).toString());
    tabs->setCurrentIndex(static_cast<int>(stored));
}

// The pane is as high as its content at the window's width, from 240 to 600 pixels, and no higher
// than the screen leaves room for; taller content scrolls.
void SettingsWindow::fitHeight() {
    fitting = false;
    const QScrollArea* scroll = panes[static_cast<std::size_t>(tabs->currentIndex())];
    if (!scroll) return;
    QWidget* inset = scroll->widget();
    const int content = inset->hasHeightForWidth() ? inset->heightForWidth(width()) : inset->sizeHint().height();
    const int bar = tabs->tabBar()->sizeHint().height();
    const int most = std::max(240, std::min(600, roomOnScreen().height() - frameHeight() - bar));
    setFixedHeight(std::clamp(content, 240, most) + bar);
    keepOnScreen();
}

QRect SettingsWindow::roomOnScreen() const {
    const QScreen* on = screen();
    return on ? on->availableGeometry() : QRect(0, 0, 1280, 800);
}

// The title bar and borders the window manager adds, once the window is shown; a usual title bar
// before.
int SettingsWindow::frameHeight() const {
    constexpr int titleBar = 32;
    const int framed = frameGeometry().height() - height();
    return isVisible() && framed > 0 ? framed : titleBar;
}

// The whole window, its frame too, within the screen's free area: moved up, or left, as far as it
// reaches past the bottom or the right edge.
void SettingsWindow::keepOnScreen() {
    const QRect room = roomOnScreen();
    const QRect frame = isVisible() ? frameGeometry() : QRect(pos(), QSize(width(), height() + frameHeight()));
    QPoint shift;
    if (frame.bottom() > room.bottom()) shift.ry() = std::max(room.top() - frame.top(), room.bottom() - frame.bottom());
    if (frame.right() > room.right()) shift.rx() = std::max(room.left() - frame.left(), room.right() - frame.right());
    if (frame.top() + shift.y() < room.top()) shift.ry() = room.top() - frame.top();
    if (frame.left() + shift.x() < room.left()) shift.rx() = room.left() - frame.left();
    if (!shift.isNull()) move(pos() + shift);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    if (!placed) {
        // Centred on the screen, where the window manager would otherwise place it as it likes.
        placed = true;
        const QRect room = roomOnScreen();
        move(room.left() + (room.width() - width()) / 2,
             room.top() + std::max(0, (room.height() - height() - frameHeight()) / 3));
    }
    QWidget::showEvent(event);
    keepOnScreen();
    if (tabs && !builtAhead) {
        builtAhead = true;
        buildAhead();
    }
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && tabs && !fitting &&
        panes[static_cast<std::size_t>(tabs->currentIndex())] &&
        watched == panes[static_cast<std::size_t>(tabs->currentIndex())]->widget()) {
        // Once for all the changes of one turn of the event loop.
        fitting = true;
        QTimer::singleShot(0, this, [this] {
            if (fitting) fitHeight();
        });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qor

#include "moc_SettingsWindow.cpp"
