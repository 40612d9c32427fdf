/*
 * Lists the ledger accounts by type with their balances and lets the user add, edit, deactivate
 * and reactivate them. LedgerChart::load takes a reading of the store, and showChart keeps it in
 * loaded, which the table, the totals and the lookups share. rebuild makes a new table hidden in
 * pending over several turns of the event loop, placePending lays it out, and swapIn exchanges it
 * for the one on screen. Rows hold no page logic and call back into edit, setActive and
 * toggleGroup. A successful write leads to reload, so the rows are made anew and not patched.
 */
#include "accounting/books/ChartOfAccountsPage.h"

#include "accounting/books/LedgerAccountDialog.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "accounting/books/LedgerCategoryAccounts.h"
#include "accounting/ledgerkit/BuiltInTurns.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "accounting/ledgerkit/LedgerAmountLabel.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "appearance/RetireWidget.h"
#include "states/LoadedView.h"
#include "controls/PageAction.h"
#include "controls/PageBody.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/RowKeys.h"
#include "helpers/Pasteboard.h"
#include "controls/Pill.h"
#include "appearance/SymbolLabel.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <base/Money.h>
#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/LedgerReportStore.h>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace qor {
namespace {

// Scales the alpha the colour already has, so a translucent theme colour stays in proportion:
// alpha 0.8 faded by 0.5 gives 0.4, not 0.5.
QColor faded(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha * color.alphaF()));
    return color;
}

// A row of the accounts table: 40 pixels at least, a hover fill and a half-strength hairline under it.
class ChartRow : public QWidget {
public:
    ChartRow(bool header, QWidget* parent) : QWidget(parent), header(header) {
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(40);
        layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(header ? 4 : 0);
    }
    QHBoxLayout* row() const { return layout; }

protected:
    // The fills exclude one another, in this order: a header has its own, a row marked by the
    // keyboard cursor is painted by RowKeys even while hovered, and plain hover comes last. The
    // hairline is drawn after them so that no fill covers it; in a row 40 pixels high it is at y
    // 39.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool hovering = underMouse();
        if (header)
            p.fillRect(rect(), hovering ? Theme::muted() : faded(Theme::muted(), 0.5));
        else if (RowKeys::state(this) != RowKeys::State::plain)
            RowKeys::paint(p, this);
        else if (hovering)
            p.fillRect(rect(), faded(Theme::muted(), 0.5));
        p.fillRect(QRect(0, height() - 1, width(), 1), faded(Theme::border(), 0.5));
    }
    // paintEvent asks underMouse for its fill, so the pointer's coming and going must each bring a
    // repaint. The event still goes on to QWidget, which handles everything else.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }

private:
    bool header;
    QHBoxLayout* layout;
};

// The accounts table's box: an 8-pixel rounded outline in the theme's border colour, read at
// each paint so that it follows the appearance.
class OutlinedColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::border(), 1));
        p.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the whole stroke
        // inside the widget: in a box 100 wide the path runs from 0.5 to 99.5 and the ink from 0
        // to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// The heading of one account type, which works as a button: a click, Space, Return or Enter calls
// toggle. The row changes nothing itself on these; the page decides and answers through setOpen.
class GroupRow : public ChartRow {
public:
    // A group whose balances add up past 64 bits shows a dash for its total.
    GroupRow(AccountType type, bool open, std::optional<std::int64_t> cents, std::function<void()> toggle,
             QWidget* parent)
        : ChartRow(true, parent), toggle(std::move(toggle)) {
        setObjectName(QStringLiteral("chart.group.") + QString::fromStdString(rawValue(type)));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Both chevrons are made once and setOpen shows one of them. The order matters, since
        // setOpen takes index 0 as the open sign and index 1 as the closed one.
        for (const QString& symbol : {QStringLiteral("chevron.down"), QStringLiteral("chevron.right")}) {
            auto* chevron = makeSymbolLabel(
                symbol, [] { return Theme::foreground(); }, 12, this);
            chevron->setFixedWidth(20);
            chevron->setAlignment(Qt::AlignCenter);
            row()->addWidget(chevron);
            chevrons.push_back(chevron);
        }
        const QString title = accountGroupTitle(type);
        row()->addWidget(new ToneLabel(
            title, appLabelFont(), [] { return Theme::foreground(); }, this));
        row()->addStretch(1);
        const QString money = cents ? ledgerMoneyText(*cents, false) : QStringLiteral("\u2014");
        auto* total = new LedgerAmountLabel(this);
        total->setObjectName(QStringLiteral("chart.groupTotal"));
        total->setFont(appLabelFont());
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        total->setAmount(money);
        keepTextTone(total, Theme::Color::foreground);
        // The right inset leaves the room that an account row gives to its two buttons and the
        // gaps around them, which a group row doesn't have.
        total->setContentsMargins(0, 0, 68, 0);
        row()->addWidget(total);
        setAccessibleName(title + QStringLiteral(", ") + money);
        setOpen(open);
    }
    // The chevron and what assistive technology hears follow the group's opening and closing.
    void setOpen(bool open) {
        chevrons[0]->setVisible(open);
        chevrons[1]->setVisible(!open);
        setAccessibleDescription(open ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { toggle(); }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return toggle();
        // Keys the row doesn't use go to the base class, which lets them travel on to the parent
        // widgets.
        ChartRow::keyPressEvent(e);
    }

private:
    std::function<void()> toggle;
    std::vector<QLabel*> chevrons;
};

// One account's line. It keeps the name and the balance text it was made with, so the menu copies
// exactly what the row shows; a changed account gets a new row on the next rebuild.
class AccountRow : public ChartRow {
public:
    // The callbacks are copied into the members and not moved, because inside this constructor the
    // names edit and toggle mean the parameters, which are handed on to the two buttons further
    // down.
    AccountRow(const LedgerAccount& account, std::int64_t cents, int balanceWidth, std::function<void()> edit,
               std::function<void()> toggle, QWidget* parent)
        : ChartRow(false, parent), edit(edit), toggle(toggle), name(QString::fromStdString(account.name)),
          money(ledgerMoneyText(cents, false)) {
        setObjectName(QStringLiteral("chart.account.") + QString::number(account.id));
        row()->addSpacing(24);
        auto* code = new ToneLabel(
            QString::fromStdString(account.code), appBodyFont(), [] { return Theme::mutedForeground(); }, this);
        code->setFixedWidth(64);
        row()->addWidget(code);
        auto* shownName =
            new ToneLabel(name, appBodyFont(),
                          account.active ? std::function<QColor()>([] { return Theme::foreground(); })
                                         : std::function<QColor()>([] { return Theme::mutedForeground(); }),
                          this);
        // The name takes the width left over by the fixed columns, so it is the part that gets
        // shortened when the row is narrow.
        shownName->setMiddleElided(true);
        row()->addWidget(shownName, 1);
        if (!account.active) {
            row()->addWidget(makePill(QStringLiteral("Inactive"), PillStyle::secondary, this));
            row()->addSpacing(8);
        }
        const QString type = accountTypeLabel(account.type);
        row()->addWidget(makePill(type, PillStyle::secondary, this));
        row()->addSpacing(12);
        auto* balance = new LedgerAmountLabel(this);
        balance->setObjectName(QStringLiteral("chart.balance"));
        balance->setFont(appBodyFont());
        balance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        balance->setAmount(money);
        // A balance of exactly zero is muted so that accounts with money in them stand out; a
        // negative one keeps the full foreground tone.
        keepTextTone(balance, cents != 0 ? Theme::Color::foreground : Theme::Color::mutedForeground);
        // The width comes from the page and is the same for each row of a table, which keeps the
        // right-aligned amounts in one column.
        balance->setFixedWidth(balanceWidth);
        row()->addWidget(balance);
        row()->addSpacing(8);
        auto* pencil = new PayablesRowAction({QStringLiteral("pencil"), [] { return Theme::accent(); },
                                              QStringLiteral("Edit Account"), std::nullopt, name, std::nullopt},
                                             edit, this);
        pencil->setObjectName(QStringLiteral("chart.edit"));
        row()->addWidget(pencil);
        row()->addSpacing(4);
        // The button offers the opposite of the account's present state, while the callback is the
        // same in both cases: setActive works out the direction from the account it was given.
        PayablesRowAction::Spec spec =
            account.active
                ? PayablesRowAction::Spec{QStringLiteral("xmark.circle"),
                                          [] { return Theme::destructiveText(); },
                                          QStringLiteral("Deactivate Account"),
                                          QStringLiteral("Deactivate: it keeps its balance and history, and you "
                                                         "can\u2019t pick it for entries you make by hand. Post to "
                                                         "Books still posts to it."),
                                          name,
                                          std::nullopt}
                : PayablesRowAction::Spec{QStringLiteral("arrow.uturn.backward.circle"),
                                          [] { return Theme::accent(); },
                                          QStringLiteral("Reactivate Account"),
                                          QStringLiteral("Reactivate: you can pick it for entries you make by hand "
                                                         "again"),
                                          name,
                                          std::nullopt};
        auto* flip = new PayablesRowAction(spec, toggle, this);
        flip->setObjectName(QStringLiteral("chart.toggle"));
        row()->addWidget(flip);
        active = account.active;
        setAccessibleName(name + (account.active ? QString() : QStringLiteral(", inactive")) + QStringLiteral(", ") +
                          type + QStringLiteral(", code ") + QString::fromStdString(account.code) +
                          QStringLiteral(", ") + money);
    }

    // Makes a new menu as a child of the row, so it goes with the row if the table is replaced
    // while the menu is open. The caller must see to its deletion after use, or menus pile up
    // until then.
    QMenu* menu() {
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Edit\u2026"), this, [this] { edit(); });
        menu->addAction(active ? QStringLiteral("Deactivate") : QStringLiteral("Reactivate"), this,
                        [this] { toggle(); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Copy Name"), this, [this] { copyToPasteboard(name); });
        menu->addAction(QStringLiteral("Copy Balance"), this, [this] { copyToPasteboard(money); });
        return menu;
    }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu* shown = menu();
        // popup returns at once, so the menu can't be deleted here; the attribute deletes it when
        // it closes.
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(e->globalPos());
    }

private:
    std::function<void()> edit;
    std::function<void()> toggle;
    QString name;
    QString money;
    bool active = true;
};

} // namespace

// Only the first letter is changed: a raw value of "asset" would give "Asset". An empty one stays
// empty, as left and mid accept that.
QString accountTypeLabel(AccountType type) {
    QString raw = QString::fromStdString(rawValue(type));
    return raw.left(1).toUpper() + raw.mid(1);
}

QString accountGroupTitle(AccountType type) {
    // There is no default label, so a compiler that checks switches over enums can point out a
    // type added later without a title. Until it has one, such a type falls through to an empty
    // string.
    switch (type) {
    case AccountType::asset:
        return QStringLiteral("Assets");
    case AccountType::liability:
        return QStringLiteral("Liabilities");
    case AccountType::equity:
        return QStringLiteral("Equity");
    case AccountType::revenue:
        return QStringLiteral("Revenue");
    case AccountType::expense:
        return QStringLiteral("Expenses");
    }
    return {};
}

// Reads everything the page and its category section show in one call, so that reload can run it
// as a single library read and pass the result on as one value.
LedgerChart LedgerChart::load(ImportStore& store) {
    LedgerChart chart;
    // The date is the last one a four-digit year can express, so today's date plays no part in the
    // balances.
    const TrialBalance trial = store.ledgerReports().trialBalance("9999-12-31");
    chart.accounts = store.chart().accounts();
    for (const AccountBalance& balance : trial.accounts) chart.balances[balance.account.id] = balance.balance();
    chart.categories = store.categories().transactionCategories();
    chart.mapping = store.chart().categoryAccounts();
    return chart;
}

// An account that the trial balance doesn't list counts as zero, so callers needn't tell "no
// entry" from "nothing in it".
std::int64_t LedgerChart::balance(std::int64_t accountID) const {
    const auto found = balances.find(accountID);
    return found == balances.end() ? 0 : found->second;
}

// Adds with Money::add inside Money::ifFits, so a sum too large for 64 bits comes back as nullopt
// and not as a wrapped number. Accounts of 100000 and -25000 cents give 75000; a type without
// accounts gives 0, which is a total and not a missing one.
std::optional<std::int64_t> LedgerChart::total(AccountType type) const {
    return Money::ifFits([&] {
        std::int64_t sum = 0;
        for (const LedgerAccount& account : accounts)
            if (account.type == type) sum = Money::add(sum, balance(account.id));
        return sum;
    });
}

ChartOfAccountsPage::ChartOfAccountsPage(QWidget* parent)
    : QWidget(parent), writes(new QObject(this)), keys(new RowKeys([this](std::int64_t id) { openAccount(id); }, this)),
      building(new BuiltInTurns(this)) {
    setObjectName(QStringLiteral("accounting.section.chartOfAccounts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    auto* title = new LedgerTitle(QStringLiteral("Chart of Accounts"), std::nullopt,
                                  QStringLiteral("Every place money can sit or go: what you own (assets), what you owe "
                                                 "(liabilities), income (revenue) and spending (expenses)."),
                                  body);
    auto* add = makePayablesNewButton(
        QStringLiteral("Add Account\u2026"), [this] { edit(std::nullopt); }, title);
    add->setObjectName(QStringLiteral("chart.add"));
    add->setToolTip(QStringLiteral("New account"));
    title->addAction(add);
    body->addSection(title);
    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the accounts"), 8, [this] { reload(); }, std::nullopt, body);
    body->addSection(view);
    layout->addWidget(body);
    // The page subscribes before its first reading, so a change that comes in meanwhile still
    // brings another reload.
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    reload();
}

// The actions are published again each time the page is shown. The new-account action takes the
// same path as the Add button, and where no FocusedValues is found nothing is published.
void ChartOfAccountsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PageActionSet set;
    set.newAction = PageAction{QStringLiteral("New Account"), [this] { edit(std::nullopt); }, std::nullopt, false};
    if (auto* values = FocusedValues::find(this)) {
        values->pageActions(set);
        values->publish();
    }
}

void ChartOfAccountsPage::reload() {
    AppTasks::shared().libraryRead(
        this, [](ImportStore& s) { return LedgerChart::load(s); },
        [this](const Outcome<LedgerChart>& outcome) {
            if (outcome.ok()) return arrivals.arrive(outcome.value());
            // The failure path goes back to the state before the first load. The building turns
            // are stopped first because they write into pending and read loaded, both of which are
            // given up next.
            arrivals.drop();
            building->stop();
            retireWidget(std::exchange(pending, nullptr));
            loaded.reset();
            categories = nullptr;
            // With content null, the next showChart makes the whole page content again and doesn't
            // try to rebuild inside the one given up here.
            content = nullptr;
            shownTable = nullptr;
            // These containers hold plain pointers to rows of the table given up above, so they
            // must be emptied with it.
            groupRows.clear();
            accountRows.clear();
            view->setFailed(userMessage(outcome.error()));
            // A failure ends a load too, so whoever waits for loadFinished is also told here.
            emit loadFinished();
        });
}

// The first chart makes the content and leaves the rest to a later turn; later charts only replace
// the table. loaded is set before either path, since both read from it.
void ChartOfAccountsPage::showChart(const LedgerChart& chart) {
    loaded = chart;
    if (content) return rebuild();
    content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // An empty widget holds place 0 of the column until the first table is ready. swapIn replaces
    // whatever widget is at that place, so it needs no special case for the first load.
    column->addWidget(new QWidget(content));
    column->addStretch(1);
    // The category section makes its first selects as it is made: a turn of its own, before the
    // table's.
    QTimer::singleShot(0, content, [this, column, made = content] {
        // By the time this runs, a failed reload may have given up this content, or a newer one
        // may have taken its place. It uses loaded and not the chart passed in, so the latest
        // reading is shown.
        if (content != made || !loaded) return;
        categories = new LedgerCategoryAccounts(
            *loaded, [this] { reload(); }, content);
        column->insertWidget(1, categories);
        rebuild();
    });
}

// The new table is made a few rows a turn beside the one on screen, which it replaces once whole;
// then the category section takes the chart, a few selects a turn, and the load is over.
void ChartOfAccountsPage::rebuild() {
    if (!content) return;
    // A table still being made from an older chart is dropped. The member is emptied before the
    // widget is retired, so it never points to a retired table.
    retireWidget(std::exchange(pending, nullptr));
    pending = new OutlinedColumn(content);
    pending->hide();
    pending->setObjectName(QStringLiteral("chart.accounts"));
    pending->setAccessibleName(QStringLiteral("Chart of accounts"));
    auto* rows = new QVBoxLayout(pending);
    // Child widgets paint over their parent, so a 1-pixel margin keeps the rows' fills off the
    // outline.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    // swapIn moves from these containers, which leaves their contents unspecified, and an
    // abandoned build leaves its rows in them; both cases need this clearing.
    pendingGroups.clear();
    pendingAccounts.clear();
    // The table as a flat list, so that one index can drive the build: an entry without an account
    // is a group's heading. Assets with two accounts give a heading and two rows, and a type
    // without accounts still gets its heading.
    std::vector<std::pair<AccountType, std::optional<LedgerAccount>>> items;
    for (const AccountType type : allAccountTypes) {
        items.emplace_back(type, std::nullopt);
        for (const LedgerAccount& account : loaded->accounts)
            if (account.type == type) items.emplace_back(type, account);
    }
    // The balances share one column, as wide as the widest of them and never under 112 pixels.
    int balanceWidth = 112;
    // The 2 pixels are added to each measured text before comparing: with texts of 90 and 130 the
    // column is 132 wide, while texts of 60 and 90 leave it at 112. Closed groups count as well,
    // so opening one doesn't shift the column.
    for (const auto& [id, cents] : loaded->balances)
        balanceWidth = std::max(balanceWidth, tabularWidth(appBodyFont(), ledgerMoneyText(cents, false)) + 2);
    // Six rows are about 4 ms: on cores that other work shares, a turn takes twice its time or more.
    building->start(
        static_cast<int>(items.size()), 6,
        [this, items, balanceWidth](int i) {
            const auto& [type, account] = items[static_cast<std::size_t>(i)];
            auto* column = static_cast<QVBoxLayout*>(pending->layout());
            if (!account) {
                auto* group = new GroupRow(
                    type, isOpen(type), loaded->total(type), [this, type = type] { toggleGroup(type); }, pending);
                column->addWidget(group);
                pendingGroups[type] = group;
                return;
            }
            auto* row = new AccountRow(
                *account, loaded->balance(account->id), balanceWidth, [this, a = *account] { edit(a); },
                [this, a = *account] { setActive(a); }, pending);
            // Rows of a closed group are made but hidden, so toggleGroup only has to show them.
            row->setVisible(isOpen(type));
            column->addWidget(row);
            pendingAccounts.push_back({type, account->id, row});
        },
        [this] { QTimer::singleShot(0, pending, [this] { placePending(); }); }, BuiltInTurns::First::nextTurn);
}

// The finished table is laid out while still hidden, at the width it will be shown at, in a turn of
// its own: shown unplaced, its rows would all stand at one corner, and a frame drawn before the
// window's next layout would draw every one of them.
void ChartOfAccountsPage::placePending() {
    // Hidden rows take no space in the layout, so the height is that of the open groups only.
    const int height = pending->sizeHint().height();
    // A table already on screen has the right width, scroll bar included. Only the first has to
    // work it out from the view: 900 wide with a 15-pixel bar to come gives 885.
    int width = shownTable ? shownTable->width() : view->width();
    // Shown first, a table taller than the page brings up the page's scroll bar, which narrows it.
    const auto* area = findChild<QScrollArea*>();
    // findChild returns the first scroll area it meets, so the ancestor test makes sure that it is
    // the one the view scrolls in. Nothing is taken off if the bar is already showing, is turned
    // off, or won't be needed for this height.
    if (!shownTable && area && area->widget() && area->widget()->isAncestorOf(view) &&
        !area->verticalScrollBar()->isVisible() && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
        height > area->viewport()->height())
        width -= area->verticalScrollBar()->sizeHint().width();
    pending->resize(width, height);
    // Resizing a hidden widget doesn't place its children at once; activate makes the layout do so
    // now.
    pending->layout()->activate();
    QTimer::singleShot(0, pending, [this] { swapIn(); });
}

// The table takes the old one's place in the turn after: showing a few hundred widgets is a turn's
// work, as laying out and drawing the page anew is the next one's.
void ChartOfAccountsPage::swapIn() {
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    QWidget* old = column->itemAt(0)->widget();
    // replaceWidget hands back the layout item of the old widget, which the caller owns, while the
    // widget itself stays alive. Hence the two separate deletions.
    delete column->replaceWidget(old, pending);
    old->deleteLater();
    pending->show();
    // From here on the new table is the one that toggleGroup and attachKeys work on. The table and
    // its row containers change together, before attachKeys reads them.
    shownTable = std::exchange(pending, nullptr);
    groupRows = std::move(pendingGroups);
    accountRows = std::move(pendingAccounts);
    attachKeys();
    // The content is handed to the view only when it isn't already there: on the first load, or
    // after a failure has replaced it.
    if (view->current() != content) view->setContent(content);
    // The category section follows once the table has been laid out and drawn: a turn posted from
    // this one comes with that layout, the one it posts after it.
    QTimer::singleShot(0, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // If a newer table is being made, this turn does nothing, and that table's own swapIn
            // brings the category section up to date. If a reload failed in between, loaded is
            // empty and loadFinished has already been sent.
            if (loaded && categories && !building->building())
                categories->setChart(*loaded, [this] { emit loadFinished(); });
        });
    });
}

// Gives RowKeys the rows in the order they appear, leaving out closed groups so that the cursor
// can't land on a hidden row. It must run again whenever the table or the set of open groups
// changes.
void ChartOfAccountsPage::attachKeys() {
    std::vector<std::pair<std::int64_t, QWidget*>> cursorRows;
    for (const AccountType type : allAccountTypes)
        for (const ShownAccount& shown : accountRows)
            if (shown.type == type && isOpen(type)) cursorRows.emplace_back(shown.id, shown.row);
    keys->attach(shownTable, std::move(cursorRows));
}

void ChartOfAccountsPage::toggleGroup(AccountType type) {
    // erase returns how many it removed, so one call both tests and opens: a closed type is erased
    // and is now open, an open one gives 0 and is inserted. The set outlives the table, so a
    // reload keeps the groups as they were.
    if (!collapsed.erase(type)) collapsed.insert(type);
    // With no table on screen the choice is still remembered, and rows made later follow it.
    if (!shownTable) return;
    const bool open = isOpen(type);
    for (const ShownAccount& shown : accountRows)
        if (shown.type == type) shown.row->setVisible(open);
    const auto group = groupRows.find(type);
    if (group != groupRows.end()) static_cast<GroupRow*>(group->second)->setOpen(open);
    attachKeys();
    // Focus goes to the heading last, so the same key can open and close the group again.
    if (group != groupRows.end()) group->second->setFocus();
}

// Walks types and accounts in the order rebuild does, so the result matches the rows of the loaded
// chart from top to bottom. It is empty before the first load and after a failed one.
std::vector<LedgerAccount> ChartOfAccountsPage::visibleAccounts() const {
    std::vector<LedgerAccount> shown;
    if (!loaded) return shown;
    for (const AccountType type : allAccountTypes) {
        if (!isOpen(type)) continue;
        for (const LedgerAccount& account : loaded->accounts)
            if (account.type == type) shown.push_back(account);
    }
    return shown;
}

// RowKeys knows only ids, so the account is looked up in the latest chart. An id that is no longer
// there opens nothing.
void ChartOfAccountsPage::openAccount(std::int64_t id) {
    if (!loaded) return;
    for (const LedgerAccount& account : loaded->accounts)
        if (account.id == id) return edit(account);
}

// An empty account means a new one. open returns without waiting, so the dialog deletes itself on
// closing, and the reload callback handles what comes after.
void ChartOfAccountsPage::edit(std::optional<LedgerAccount> account) {
    auto* dialog = new LedgerAccountDialog(
        std::move(account), [this] { reload(); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void ChartOfAccountsPage::setActive(const LedgerAccount& account) {
    // The wanted state is worked out from the row's own copy and sent as a value, not as a flip:
    // two clicks on an active account before the reload both ask for inactive.
    AppTasks::shared().library(
        writes, [id = account.id, active = !account.active](ImportStore& s) { s.chart().setAccountActive(id, active); },
        [this](const Outcome<Done>& outcome) {
            // On failure the table is left alone, since nothing in it was changed in advance.
            if (!outcome.ok()) return presentLedgerAlert(this, userMessage(outcome.error()));
            reload();
        });
}

} // namespace qor

#include "moc_ChartOfAccountsPage.cpp"
