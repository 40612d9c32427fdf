/*
 * Builds and paints one account row, and holds the lookup tables and balance wording it uses. Data
 * enters through the constructor or setAccount, and both end in rebuild, which throws away the
 * header and details widgets and makes them anew from the stored account, events and flags. A
 * click either changes a flag and rebuilds, or calls the open or unmerge callback. The expanded
 * and everyEvent flags live in the row and not in its child widgets, which is why they outlast a
 * rebuild.
 */
#include "accountspage/CalendarAccountRow.h"

#include "accountspage/AccountsPageParts.h"
#include "accountspage/AccountDue.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "appearance/ToneFill.h"
#include "calendarkit/CalendarActionsLayout.h"
#include "calendarkit/CalendarEventsLogic.h"
#include "controls/FlowLayout.h"
#include "controls/Pill.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarEventFilter.h"
#include "helpers/CalendarLogic.h"
#include "helpers/InfoText.h"

#include <base/HomeCurrency.h>
#include <theme/Theme.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace qor {

namespace {

// A plain button of one line in a caption face, drawn in the accent colour.
QToolButton* linkButton(const QString& title, const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(title);
    button->setFont(appCaptionFont());
    button->setMinimumHeight(24);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("tone", QStringLiteral("accent"));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0 2px; }"));
    if (symbol.isEmpty()) return button;
    // The icon is drawn in the accent colour of the moment, so it has to be drawn again when the
    // appearance changes. The button is the context of the connection below, which therefore ends
    // with the button and never calls draw on a deleted one.
    const auto draw = [button, symbol] { button->setIcon(symbolIcon(symbol, Theme::accent())); };
    draw();
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, button, draw);
    return button;
}

ToneLabel* caption(const QString& value, std::function<QColor()> tone, QWidget* parent) {
    return new ToneLabel(value, appCaptionFont(), std::move(tone), parent);
}

QFont mediumCaption() { return appFont(12, QFont::Medium); }

void copyPlain(const QString& value) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(value);
}

} // namespace

// Built once on the first call and kept until the program ends, so callers may hold the reference.
// The order here is the order a list made from it shows. A type's symbol is kept apart, in
// calendarAccountTypeSymbol, so a new type needs an entry in both places.
const std::vector<std::pair<QString, QString>>& calendarAccountTypes() {
    static const std::vector<std::pair<QString, QString>> types{
        {QStringLiteral("all"), QStringLiteral("All Types")},
        {QStringLiteral("checking"), QStringLiteral("Checking")},
        {QStringLiteral("savings"), QStringLiteral("Savings")},
        {QStringLiteral("credit_card"), QStringLiteral("Credit Card")},
        {QStringLiteral("utility"), QStringLiteral("Utility")},
        {QStringLiteral("insurance"), QStringLiteral("Insurance")},
        {QStringLiteral("investment"), QStringLiteral("Investment")},
        {QStringLiteral("retirement"), QStringLiteral("Retirement")},
        {QStringLiteral("loan"), QStringLiteral("Loan")},
        {QStringLiteral("mortgage"), QStringLiteral("Mortgage")},
        {QStringLiteral("merchant"), QStringLiteral("Merchant")},
    };
    return types;
}

QString calendarAccountTypeLabel(const QString& type) {
    for (const auto& [key, label] : calendarAccountTypes())
        if (key == type) return label;
    return type;
}

QString calendarAccountTypeSymbol(const QString& type) {
    static const std::map<QString, QString> symbols{
        {QStringLiteral("checking"), QStringLiteral("building.2")},
        {QStringLiteral("savings"), QStringLiteral("building.columns")},
        {QStringLiteral("credit_card"), QStringLiteral("creditcard")},
        {QStringLiteral("loan"), QStringLiteral("wallet.bifold")},
        {QStringLiteral("mortgage"), QStringLiteral("house")},
        {QStringLiteral("utility"), QStringLiteral("bolt")},
        {QStringLiteral("insurance"), QStringLiteral("shield")},
        {QStringLiteral("subscription"), QStringLiteral("repeat")},
        {QStringLiteral("investment"), QStringLiteral("chart.line.uptrend.xyaxis")},
        {QStringLiteral("retirement"), QStringLiteral("chart.line.uptrend.xyaxis")},
        {QStringLiteral("merchant"), QStringLiteral("storefront")},
    };
    // Uses find rather than operator[], which could not be used on the const map and would
    // otherwise insert an entry for each unknown type.
    const auto found = symbols.find(type);
    return found == symbols.end() ? QStringLiteral("questionmark.circle") : found->second;
}

QString accountBalanceText(const CalendarAccount& account, std::int64_t cents, const QDateTime& now,
                           const QString& locale) {
    const QString amount = InfoText::ownCurrencyMoney(cents, account.currency, locale);
    if (!account.balanceDate) return QStringLiteral("Balance: ") + amount;
    return QStringLiteral("Balance on ") + calendarDayText(qtext(*account.balanceDate), now) + QStringLiteral(": ") +
           amount;
}

// Fills in the present time and the system locale; the longer overload takes both as arguments, so
// its caller decides them.
QString accountBalanceText(const CalendarAccount& account, std::int64_t cents) {
    return accountBalanceText(account, cents, QDateTime::currentDateTime(), QLocale::system().name());
}

// The layout must exist before rebuild runs, since rebuild adds the header and details to it. The
// open callback is set here only: setAccount replaces the account, events and unmerge but leaves
// open as it was.
CalendarAccountRow::CalendarAccountRow(const CalendarAccount& account, const std::vector<CalendarEvent>& events,
                                       std::function<void(std::int64_t)> open, std::function<void()> unmerge,
                                       QWidget* parent)
    : QWidget(parent), account_(account), events(events), open(std::move(open)), unmerge(std::move(unmerge)) {
    setObjectName(QStringLiteral("accounts.row"));
    setAccessibleName(qtext(account.institution));
    setAttribute(Qt::WA_Hover);
    column = new QVBoxLayout(this);
    column->setContentsMargins(4, 12, 4, 12);
    column->setSpacing(0);
    rebuild();
}

// The expanded, everyEvent and hovering flags are left alone, so a row the user has opened stays
// open with the new data. An empty unmerge takes the Unmerge button away at the rebuild.
void CalendarAccountRow::setAccount(const CalendarAccount& account, const std::vector<CalendarEvent>& events,
                                    std::function<void()> unmerge) {
    account_ = account;
    this->events = events;
    this->unmerge = std::move(unmerge);
    setAccessibleName(qtext(account.institution));
    rebuild();
}

// Replaces both child widgets whole instead of updating them. Pointers got earlier from
// expandButton, sourcesButton, unmergeButton or details therefore belong to the old widgets and
// must be fetched again after each call. On the first call header and details_ are null and the
// loop does nothing.
void CalendarAccountRow::rebuild() {
    for (QWidget* old : {header, details_})
        if (old) {
            column->removeWidget(old);
            // Deletion waits for the event loop because the call often comes from a click on a
            // button inside the old widget, such as the chevron or "+3 more". Deleting at once
            // would destroy that button while its signal is still being delivered.
            old->deleteLater();
        }
    header = new QWidget(this);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* symbol = makeSymbolLabel(calendarAccountTypeSymbol(qtext(account_.type)), mutedInk, 14, header);
    symbol->setContentsMargins(0, 1, 0, 0);
    // The kind chip on the title line already gives the type in words, so the symbol has no
    // accessible name of its own.
    symbol->setAccessibleName(QString());
    line->addWidget(symbol, 0, Qt::AlignTop);
    // In a narrow row the summary goes under the name and balance instead of beside them.
    auto* beside = new CalendarActionsLayout(8);
    auto* linesBox = new QWidget(header);
    auto* lines = new QVBoxLayout(linesBox);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    lines->addWidget(buildTitleLine(linesBox));
    lines->addWidget(buildDetailLine(linesBox));
    beside->addWidget(linesBox);
    beside->setLeadWidth(240);
    if (account_.summary) {
        // Two lines at most, the second ending in "…" when the summary goes on.
        auto* summary = caption(elidedToLines(qtext(*account_.summary), appCaptionFont(), 192, 2), mutedInk, header);
        summary->setObjectName(QStringLiteral("accounts.summary"));
        summary->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // The same 192 that the text above was shortened to. Change the two together, or the lines
        // would break at other places than those measured.
        summary->setFixedWidth(192);
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        summary->setToolTip(qtext(*account_.summary));
        beside->addWidget(summary);
        // Beside the name the summary hugs the right edge; once it is stacked under the name it
        // aligns left with the text above it.
        beside->onStacked(
            [summary](bool under) { summary->setAlignment((under ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop); });
    }
    line->addLayout(beside, 1);
    expand = new QToolButton(header);
    expand->setObjectName(QStringLiteral("accounts.expand"));
    expand->setAutoRaise(true);
    expand->setFixedSize(28, 28);
    expand->setIcon(symbolIcon(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right")));
    expand->setToolTip(expanded ? QStringLiteral("Hide details") : QStringLiteral("Show details"));
    expand->setAccessibleName((expanded ? QStringLiteral("Hide") : QStringLiteral("Show")) +
                              QStringLiteral(" details for ") + qtext(account_.institution));
    connect(expand, &QToolButton::clicked, this, [this] { setExpanded(!expanded); });
    line->addWidget(expand, 0, Qt::AlignTop);
    column->addWidget(header);

    details_ = new QWidget(this);
    details_->setObjectName(QStringLiteral("accounts.details"));
    // Needs the new details_ made just above: fillDetails installs a layout on it, and a widget
    // takes only one. The contents are built even when the row is collapsed and are merely hidden.
    fillDetails();
    details_->setVisible(expanded);
    column->addWidget(details_);
}

QWidget* CalendarAccountRow::buildTitleLine(QWidget* parent) {
    auto* holder = new QWidget(parent);
    // The chips go onto a further line rather than widen a narrow window.
    auto* line = new FlowLayout(6, holder);
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = new ToneLabel(
        qtext(account_.institution), appLabelFont(), [] { return Theme::foreground(); }, holder);
    name->setObjectName(QStringLiteral("accounts.institution"));
    name->setToolTip(qtext(account_.institution));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(name);
    QLabel* chip = makePill(calendarAccountTypeLabel(qtext(account_.type)), PillStyle::outline, holder);
    chip->setObjectName(QStringLiteral("accounts.kind"));
    line->addWidget(chip);
    if (account_.number) {
        auto* number = caption(qtext(*account_.number), mutedInk, holder);
        number->setObjectName(QStringLiteral("accounts.number"));
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(number);
    }
    // Every status other than active is shown as "No recent documents".
    const bool active = account_.status == CalendarAccount::Status::active;
    auto* status = new QWidget(holder);
    auto* statusLine = new QHBoxLayout(status);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(4);
    // Held as a std::function because the two branches yield different kinds of callable. The dot
    // uses the tone in both states, while the text uses it only when active; otherwise the text
    // keeps the full muted ink and just the dot is faded.
    const std::function<QColor()> tone =
        active ? std::function<QColor()>([] { return Theme::success(); }) : fadedColor(mutedInk, 0.4f);
    statusLine->addWidget(new ToneDot(tone, 6, status), 0, Qt::AlignVCenter);
    auto* statusText = caption(active ? QStringLiteral("Active") : QStringLiteral("No recent documents"),
                               active ? tone : mutedInk, status);
    statusText->setObjectName(QStringLiteral("accounts.status"));
    statusLine->addWidget(statusText);
    status->setToolTip(active ? QStringLiteral("A document from this account is dated within the last year")
                              : QStringLiteral("No document from this account is dated within the last year"));
    line->addWidget(status);
    // Measured against the clock at the time of building, so the badge moves on to the next day's
    // wording only when the row is rebuilt.
    const AccountAttention attention = accountAttention(events, QDateTime::currentDateTime());
    // Level 3 has no text and gets no badge. Levels 1 and 2 share the warning style, so an event
    // due in 5 days and one due in 20 differ only in their words.
    if (attention.level < 3) {
        QLabel* badge = makePill(QStringLiteral("\u26A0 ") + attention.text,
                                 attention.level == 0 ? PillStyle::destructive : PillStyle::warning, holder);
        badge->setObjectName(QStringLiteral("accounts.attention"));
        // Leaves out the warning sign, so that assistive tools get the words alone.
        badge->setAccessibleName(attention.text);
        line->addWidget(badge);
    }
    return holder;
}

QWidget* CalendarAccountRow::buildDetailLine(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* line = new FlowLayout(8, holder);
    line->setContentsMargins(0, 0, 0, 0);
    // Both buttons are optional. Clearing the pointers first makes the accessors return null when
    // this build creates no button, instead of pointing at one that is about to be deleted.
    sources = nullptr;
    unmergeButton_ = nullptr;
    // Tests whether there is a balance, not its value, so a balance of zero is still shown.
    if (account_.balanceCents) {
        auto* balance =
            new ToneLabel(accountBalanceText(account_, *account_.balanceCents), mediumCaption(), mutedInk, holder);
        balance->setObjectName(QStringLiteral("accounts.balance"));
        balance->setTextInteractionFlags(Qt::TextSelectableByMouse);
        balance->setToolTip(QStringLiteral("The balance on the newest statement"));
        balance->setMinimumHeight(24); // the height of the links beside it, so that the texts line up
        line->addWidget(balance);
    }
    if (!account_.sources.empty()) {
        const bool one = account_.sources.size() == 1;
        sources = linkButton(one ? QStringLiteral("Source")
                                 : QString::number(account_.sources.size()) + QStringLiteral(" Sources"),
                             QStringLiteral("eye"), holder);
        sources->setObjectName(QStringLiteral("accounts.sources"));
        sources->setToolTip(QStringLiteral("Open the source document"));
        // The account's sources are read at the time of the click. A single source opens directly;
        // with more, the list drops down from the lower left corner of the button.
        connect(sources, &QToolButton::clicked, this, [this] {
            if (account_.sources.size() == 1) {
                open(account_.sources.front().id);
                return;
            }
            QMenu* list = sourceList();
            // sourceList makes a new menu on each call with the row as parent. Without this
            // attribute every click would leave one more menu alive until the row goes.
            list->setAttribute(Qt::WA_DeleteOnClose);
            list->popup(sources->mapToGlobal(QPoint(0, sources->height())));
        });
        line->addWidget(sources);
    }
    // An empty callback means there is nothing to split, and the button is left out.
    if (unmerge) {
        unmergeButton_ = linkButton(QStringLiteral("Unmerge"), QString(), holder);
        unmergeButton_->setObjectName(QStringLiteral("accounts.unmerge"));
        unmergeButton_->setToolTip(QStringLiteral("Split the accounts merged into this one back apart"));
        unmergeButton_->setAccessibleName(QStringLiteral("Unmerge ") + qtext(account_.institution));
        connect(unmergeButton_, &QToolButton::clicked, this, &CalendarAccountRow::confirmUnmerge);
        line->addWidget(unmergeButton_);
    }
    return holder;
}

void CalendarAccountRow::fillDetails() {
    auto* list = new QVBoxLayout(details_);
    // paintEvent draws the hairline with the same 24 indent and 12 offset, so these margins and
    // that code must change together.
    list->setContentsMargins(24, 24, 0, 0); // 12 below the header, 12 inside the hairline
    list->setSpacing(4);
    if (events.empty()) {
        QFont italic = appCaptionFont();
        italic.setItalic(true);
        list->addWidget(
            new ToneLabel(QStringLiteral("No open events linked to this account."), italic, mutedInk, details_));
        return;
    }
    auto* heading = new QWidget(details_);
    auto* headingLine = new QHBoxLayout(heading);
    headingLine->setContentsMargins(0, 0, 0, 2);
    headingLine->setSpacing(4);
    headingLine->addWidget(makeSymbolLabel(QStringLiteral("calendar"), mutedInk, 12, heading));
    auto* title =
        new ToneLabel(QStringLiteral("Open Events (%1)").arg(events.size()), mediumCaption(), mutedInk, heading);
    markAccessibleHeading(title);
    headingLine->addWidget(title);
    headingLine->addStretch(1);
    list->addWidget(heading);
    const QDateTime now = QDateTime::currentDateTime();
    // With 8 events and everyEvent unset, 5 are listed and the link below reads "+3 more"; with
    // exactly 5 there is no link. The explicit template argument is needed because size() and
    // shownEvents differ in type.
    const std::size_t shown = everyEvent ? events.size() : std::min<std::size_t>(events.size(), shownEvents);
    for (std::size_t i = 0; i < shown; ++i) {
        const CalendarEvent& event = events[i];
        auto* button = new QPushButton(details_);
        button->setObjectName(QStringLiteral("accounts.event"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(24);
        button->setToolTip(QStringLiteral("Open the document"));
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; min-height: 24px; padding: 0; }"));
        // The button has no text of its own. Two labels in a layout inside it give the title on
        // the left and the due text on the right, each in its own colour.
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* name = new ToneLabel(
            qtext(event.title), appCaptionFont(), [] { return Theme::accent(); }, button);
        row->addWidget(name);
        row->addStretch(1);
        const bool overdue = countsOverdue(event, now);
        auto* due = caption(rowTexts(event, now).first,
                            overdue ? std::function<QColor()>([] { return Theme::destructive(); }) : mutedInk, button);
        due->setObjectName(overdue ? QStringLiteral("accounts.overdue") : QStringLiteral("accounts.due"));
        row->addWidget(due);
        // The labels cover the button, so they let mouse events through; otherwise a click on the
        // text would land on a label and not on the button.
        for (QLabel* label : {static_cast<QLabel*>(name), static_cast<QLabel*>(due)})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no button text to fall back on, the name is put together from both labels'
        // contents.
        button->setAccessibleName(qtext(event.title) + QStringLiteral(", ") + due->text());
        // The id is copied because the event reference points into the events vector, which
        // setAccount may replace while the button still exists.
        const std::int64_t id = event.id;
        connect(button, &QPushButton::clicked, this, [this, id] { open(id); });
        list->addWidget(button);
    }
    if (events.size() > shownEvents && !everyEvent) {
        auto* more = linkButton(QStringLiteral("+%1 more").arg(events.size() - shownEvents), QString(), details_);
        more->setObjectName(QStringLiteral("accounts.more"));
        more->setToolTip(QStringLiteral("Show every upcoming event"));
        connect(more, &QToolButton::clicked, this, [this] {
            // Nothing in this class sets the flag back, so the full list stays through collapsing,
            // expanding and new data.
            everyEvent = true;
            rebuild();
        });
        list->addWidget(more, 0, Qt::AlignLeft);
    }
}

void CalendarAccountRow::setExpanded(bool on) {
    // Setting the present state again does nothing, which spares a rebuild and keeps the current
    // child widgets valid.
    if (on == expanded) return;
    expanded = on;
    rebuild();
}

// Returns a new menu on each call, parented to the row but not set to delete itself; whoever shows
// it must arrange that, as contextMenuEvent does. "Copy Balance" copies the whole label, with the
// words "Balance on" and the day, not just the amount.
QMenu* CalendarAccountRow::contextMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Copy Name"), this, [this] { copyPlain(qtext(account_.institution)); });
    if (account_.number)
        menu->addAction(QStringLiteral("Copy Number"), this, [this] { copyPlain(qtext(*account_.number)); });
    if (account_.balanceCents)
        menu->addAction(QStringLiteral("Copy Balance"), this,
                        [this] { copyPlain(accountBalanceText(account_, *account_.balanceCents)); });
    return menu;
}

QMenu* CalendarAccountRow::sourceList() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accounts.sourceList"));
    menu->setMinimumWidth(288);
    menu->addSection(QStringLiteral("Source Documents"));
    const QDateTime now = QDateTime::currentDateTime();
    for (const CalendarAccountSource& source : account_.sources) {
        QString title = qtext(source.name);
        // In menu text a single "&" marks a shortcut letter and disappears. Doubled, it is shown
        // as itself: "A&B" becomes "A&&B" and reads "A&B".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The day goes after the tab, where a menu puts its shortcut column, so the days line up
        // at the right. Without a date that column stays empty.
        const QString day = source.date ? calendarDayText(qtext(*source.date), now) : QString();
        // Copied for the two lambdas, since the loop's reference is gone by the time they run. The
        // queued call has the row as its context and is dropped if the row is destroyed first.
        const std::int64_t id = source.id;
        // The menu closes before the document opens.
        menu->addAction(title + QLatin1Char('\t') + day, this, [this, id] {
            QMetaObject::invokeMethod(
                this, [this, id] { open(id); }, Qt::QueuedConnection);
        });
    }
    return menu;
}

void CalendarAccountRow::confirmUnmerge() {
    auto* box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Unmerge ") + qtext(account_.institution) + QLatin1Char('?'),
        QStringLiteral("The accounts merged into it are split back apart."), QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("accounts.unmergeConfirm"));
    QPushButton* button = box->addButton(QStringLiteral("Unmerge"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The callback is tested when the button is pressed, not when the box opens: setAccount may
    // have replaced it with an empty one in between, and calling an empty std::function throws.
    connect(button, &QPushButton::clicked, this, [this] {
        if (unmerge) unmerge();
    });
    // Returns at once instead of waiting for an answer, so the outcome arrives through the
    // button's click. Cancel is connected to nothing here and simply closes the box.
    box->open();
}

void CalendarAccountRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The tint is painted first so that the hairlines drawn after it keep their full colour. The
    // top line ignores the layout's margins and spans the whole row.
    if (hovering) {
        QColor tint = Theme::muted();
        tint.setAlphaF(0.4f);
        painter.fillRect(rect(), tint);
    }
    painter.fillRect(QRect(0, 0, width(), 1), Theme::border());
    // The details' position is relative to the row, as the painter's is. In a row 600 wide with
    // margins of 4, details_ has x 4 and width 592, so the line starts at 28, is 568 long and ends
    // at 596, the right edge of the details.
    if (expanded && details_)
        painter.fillRect(QRect(details_->x() + 24, details_->y() + 12, details_->width() - 24, 1), Theme::border());
}

void CalendarAccountRow::enterEvent(QEnterEvent* event) {
    // The flag only records the state; update schedules the repaint in which paintEvent reads it.
    hovering = true;
    update();
    QWidget::enterEvent(event);
}

void CalendarAccountRow::leaveEvent(QEvent* event) {
    hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void CalendarAccountRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = contextMenu();
    // popup does not block, so the menu cannot be deleted after it here; it deletes itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace qor

#include "moc_CalendarAccountRow.cpp"
