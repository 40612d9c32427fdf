#include "accounting/AccountingPage.h"

#include "accounting/AccountingContent.h"
#include "appearance/Announce.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/FocusLanding.h"
#include "accounting/ledgerkit/AfterWindowEvents.h"
#include "accounting/ledgerkit/LedgerContext.h"
#include "accounting/ledgerkit/ModeSwitch.h"
#include "appcore/ShellModel.h"
#include "appearance/SymbolLabel.h"
#include "theme/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {

AccountingPage::AccountingPage(std::shared_ptr<ImportStore> s, ShellModel* m, Open o, QWidget* parent)
    : QWidget(parent), store(std::move(s)), model(m), open(std::move(o)), ledger(new LedgerContext(m, this)),
      wasSimple(accountingSimple()) {
    setObjectName(QStringLiteral("accounting"));
    // Made inside its window, it is polished before its parts are made, so that the section it opens
    // first is made in its place too and takes its look from the window's sheet.
    if (parent) ensurePolished();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setMinimumHeight(28);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 0);
    row->setSpacing(8);

    breadcrumb = new QWidget(header);
    auto* crumbs = new QHBoxLayout(breadcrumb);
    crumbs->setContentsMargins(0, 0, 0, 0);
    crumbs->setSpacing(10);
    back = new QPushButton(QStringLiteral("Accounting"), breadcrumb);
    back->setObjectName(QStringLiteral("accounting.breadcrumb"));
    back->setProperty("role", QStringLiteral("crumb"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFont(appBodyFont());
    back->setProperty("tone", QStringLiteral("muted"));
    back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; "
                                       "min-height: 28px; font-weight: 400; }"));
    connect(back, &QPushButton::clicked, this, [this] { model->setAccountingTab(AccountingTab::dashboard); });
    crumbs->addWidget(back);
    crumbs->addWidget(makeSymbolLabel(QStringLiteral("chevron.right"), &Theme::mutedForeground, 11, breadcrumb));
    crumbTitle = new QLabel(breadcrumb);
    crumbTitle->setTextFormat(Qt::PlainText);
    crumbTitle->setFont(appBodyFont());
    crumbs->addWidget(crumbTitle);
    row->addWidget(breadcrumb);
    row->addStretch(1);

    sections = new QComboBox(header);
    sections->setObjectName(QStringLiteral("accounting.sections"));
    sections->setAccessibleName(QStringLiteral("Section"));
    sections->setToolTip(QStringLiteral("Go to another accounting section"));
    sections->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(sections, &QComboBox::activated, this, [this](int index) {
        model->setAccountingTab(static_cast<AccountingTab>(sections->itemData(index).toInt()));
    });
    row->addWidget(sections);

    auto* caption = makeLabel(QStringLiteral("Advanced"), "muted", header);
    caption->setFont(appCaptionFont());
    caption->setAccessibleName(QString());
    row->addWidget(caption);
    advanced = new ModeSwitch(QStringLiteral("Advanced mode"), header);
    advanced->setObjectName(QStringLiteral("accounting.advanced"));
    advanced->setToolTip(QStringLiteral(
        "Advanced mode adds the chart of accounts, journal, budgets, bills, vendors, assets and more reports"));
    connect(advanced, &ModeSwitch::clicked, this,
            [](bool on) { AppSettings::shared().setValue(SettingKeys::accountingSimple, !on); });
    row->addWidget(advanced);
    column->addWidget(header);

    host = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    ledger->attach(host);
    column->addWidget(host, 1);

    connect(model, &ShellModel::accountingTabChanged, this, &AccountingPage::showTab);
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == SettingKeys::accountingSimple) modeChanged();
        if (key == SettingKeys::sidebarCollapsed) refreshHeader();
    });
    refreshHeader();
    showTab();
}

QList<AccountingTab> AccountingPage::overviewTabs() { return AccountingTabs::sidebarTabs(true); }
QList<AccountingTab> AccountingPage::advancedTabs() { return AccountingTabs::sidebarTabs(false); }

std::optional<AccountingTab> AccountingPage::tabNamed(const QString& rawValue) {
    for (AccountingTab tab : AccountingTabs::allCases())
        if (AccountingTabs::rawValue(tab) == rawValue) return tab;
    return std::nullopt;
}

void AccountingPage::showTab() {
    const AccountingTab selected = model->accountingTab().value_or(AccountingTab::dashboard);
    const AccountingTab tab = selected == AccountingTab::currencies ? AccountingTab::dashboard : selected;
    if (current && tab == shownTab) {
        // The header waits for a section still to be placed, so that it never names one not shown.
        if (!waiting) refreshHeader();
        return;
    }
    shownTab = tab;
    // Each section starts afresh. On a page in view a section is made now, unshown, and takes the
    // shown one's place at a later turn, so that making it and laying it out and drawing it are not
    // one long turn; elsewhere it is placed at once. A section made for a tab asked for before and
    // not yet placed goes unseen.
    letGo(std::exchange(waiting, nullptr));
    QWidget* made = sectionFrame();
    current = accountingContent(tab, store, open, made);
    made->layout()->addWidget(current);
    waiting = made;
    if (!frame || !isVisible()) return placeSection();
    afterWindowEvents(made, [this, made] {
        if (waiting == made) placeSection();
    });
}

void AccountingPage::placeSection() {
    // The focus on a link of the section that goes, or on the breadcrumb that hides, goes to the
    // section opened: Qt would hand it to whatever follows in the window, such as the bell.
    const bool landing = holdsFocus(frame) || holdsFocus(breadcrumb);
    refreshHeader();
    if (QWidget* previous = std::exchange(frame, std::exchange(waiting, nullptr))) {
        host->layout()->removeWidget(previous);
        letGo(previous);
    }
    host->layout()->addWidget(frame);
    frame->show();
    if (landing) landFocus(frame);
}

// The previous section and its state go two turns later, so that taking it apart holds the window
// up neither with placing the new one nor with the new one's first turn (a report made a turn after
// its page).
void AccountingPage::letGo(QWidget* section) {
    if (!section) return;
    section->hide();
    QTimer::singleShot(0, section, [section] { QTimer::singleShot(0, section, [section] { delete section; }); });
}

// A section is built in a frame of its own. Once the page is in its window, the frame is made in
// its place, unshown until the section is whole, so that its parts polish once with the sheet the
// page holds: a frame placed once built would be restyled whole. Before that, none holds the sheet
// above it: each part measured while the page is made (a table's scroll bars) would read the whole
// sheet for itself, so the frame, placed once built, takes it once, at its first part's polish.
QWidget* AccountingPage::sectionFrame() {
    const bool inPlace = testAttribute(Qt::WA_WState_Polished);
    auto* made = inPlace ? new QWidget(host) : new QWidget;
    if (!inPlace) AppAppearances::markSheetWhileBuilt(made);
    ledger->attach(made);
    auto* layout = new QVBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return made;
}

void AccountingPage::refreshHeader() {
    const AccountingTab selected = model->accountingTab().value_or(AccountingTab::dashboard);
    const bool simple = accountingSimple();
    breadcrumb->setVisible(selected != AccountingTab::dashboard && selected != AccountingTab::currencies);
    back->setToolTip(QStringLiteral("Back to the accounting ") +
                     (simple ? QStringLiteral("overview") : QStringLiteral("dashboard")));
    crumbTitle->setText(AccountingTabs::title(selected));
    breadcrumb->updateGeometry();
    sections->setVisible(AppSettings::shared().boolValue(SettingKeys::sidebarCollapsed));
    sections->clear();
    for (AccountingTab tab : simple ? overviewTabs() : advancedTabs())
        sections->addItem(AccountingTabs::title(tab, simple), static_cast<int>(tab));
    sections->setCurrentIndex(sections->findData(static_cast<int>(selected)));
    advanced->setChecked(!simple);
}

// Leaving Advanced mode on a section Overview does not list goes to the dashboard and says so.
void AccountingPage::modeChanged() {
    const bool simple = accountingSimple();
    const bool was = std::exchange(wasSimple, simple);
    const bool left = simple && !was;
    const AccountingTab selected = model->accountingTab().value_or(AccountingTab::dashboard);
    refreshHeader();
    if (!left || overviewTabs().contains(selected)) return;
    const QString title = AccountingTabs::title(selected);
    model->setAccountingTab(AccountingTab::dashboard);
    announce(this, QStringLiteral("Switched to Overview; ") + title + QStringLiteral(" is in Advanced mode"));
}

} // namespace qor

#include "moc_AccountingPage.cpp"
