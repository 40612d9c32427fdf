/*
 * Draws one open reconciliation, with its figures, statement lines and actions, and writes the
 * user's checks and decisions to the store. Lines and the count of unposted transactions are read
 * through AppTasks, each with its own completion, so the two can arrive in either order. A write
 * never edits the figures or lines itself: it ends in fail, which shows the message here, or in
 * succeeded, which calls the changed callback. Fresh figures come back in through
 * setReconciliation, which redraws and reads the lines again. The table's height is fitted to the
 * page's viewport in a queued call after anything that may shift it.
 */
#include "accounting/reconcile/ReconciliationSession.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "accounting/reconcile/CheckOffTable.h"
#include "accounting/ledgerkit/LedgerAmountLabel.h"
#include "accounting/ledgerkit/LedgerNote.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "states/LoadedView.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "controls/QorCard.h"
#include "accounting/reconcile/ReconciliationData.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/books/ReconciliationStore.h>
#include <services/Inflected.h>

#include <QHBoxLayout>
#include <QHideEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {
namespace {

// The difference can throw instead of giving a number. Callers get nullopt then, which compares
// unequal to 0, so an unknown difference never counts as balanced.
std::optional<std::int64_t> differenceOf(const Reconciliation& r) {
    try {
        return r.difference();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// No value becomes an em dash, which keeps an unknown amount distinct from 0.00.
QString money(std::optional<std::int64_t> cents) {
    return cents ? ledgerMoneyText(*cents, false) : QStringLiteral("\u2014");
}

// A note with the link that switches the area to Transactions.
QWidget* bannerRow(const QString& text, QLabel** label, QWidget* parent) {
    // The note's inner label goes back through the out parameter so that the session can change
    // the text later. It is looked up by object name, so it depends on LedgerNote keeping that
    // name.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* note = new LedgerNote(text, row);
    *label = note->findChild<QLabel*>(QStringLiteral("ledgerNoteText"));
    layout->addWidget(note, 1);
    auto* link = new LedgerTabLink(AccountingTab::transactions, std::nullopt, row);
    link->setText(QStringLiteral("Go to Transactions"));
    styleButton(link, ButtonVariant::outline, false);
    layout->addWidget(link, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// The counted noun and the sentence after it must agree in number. A count of 1 takes "isn't" and
// "Categorize it", while 0, 2 or more take "aren't" and "Categorize them". The 0 wording isn't
// seen, because the banner shows only above 0.
QString ReconciliationSession::unpostedText(std::int64_t count, const QString& day) {
    const QString counted =
        QString::fromStdString(inflected("^[%lld transaction](inflect: true)", static_cast<long long>(count)));
    return counted + QStringLiteral(" from your bank file or statements through ") + day + QStringLiteral(" ") +
           (count == 1
                ? QStringLiteral("isn\u2019t in the books yet. Categorize it on Transactions, then Post to Books.")
                : QStringLiteral("aren\u2019t in the books yet. Categorize them on Transactions, then Post to "
                                 "Books."));
}

ReconciliationSession::ReconciliationSession(Reconciliation r, QString a, Changed c, QWidget* parent)
    : QWidget(parent), shown(std::move(r)), account(std::move(a)), changed(std::move(c)),
      linesRequest(new QObject(this)), writes(new QObject(this)) {
    setObjectName(QStringLiteral("reconcile.session"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* summary = new QorCard(20, this);
    summary->content()->setSpacing(12);
    title = new QLabel(summary);
    title->setFont(appLabelFont());
    summary->content()->addWidget(title);
    auto* figureRow = new QHBoxLayout;
    figureRow->setSpacing(32);
    // These captions are also the keys: showFigures and figureLabel find an amount by comparing
    // its caption, so a renamed one must change there too.
    for (const QString& name : {QStringLiteral("Beginning Balance"), QStringLiteral("Cleared"),
                                QStringLiteral("Ending Balance"), QStringLiteral("Difference")}) {
        auto* box = new QWidget(summary);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        auto* caption = new ToneLabel(name, appCaptionFont(), &Theme::mutedForeground, box);
        // Drawn by the label itself, in the tone its palette holds, and shrunk or shortened to fit.
        auto* amount = new LedgerAmountLabel(box);
        amount->setFont(appFont(18, QFont::DemiBold));
        stack->addWidget(caption);
        stack->addWidget(amount);
        figures.emplace_back(name, amount);
        figureRow->addWidget(box);
        if (name == QStringLiteral("Difference"))
            figureRow->addWidget(new LedgerHelp(QStringLiteral("Check each line that\u2019s on your statement. At "
                                                               "0.00 your books match it."),
                                                summary),
                                 0, Qt::AlignTop);
    }
    figureRow->addStretch(1);
    summary->content()->addLayout(figureRow);
    column->addWidget(summary);

    // Built empty and hidden. bannerRow sets warningLabel, which showFigures below writes to, so
    // the row has to exist before that call. The same holds for emptyLabel.
    warning = bannerRow(QString(), &warningLabel, this);
    warning->setObjectName(QStringLiteral("reconcile.unposted"));
    warning->hide();
    column->addWidget(warning);

    linesBox = new QWidget(this);
    auto* linesColumn = new QVBoxLayout(linesBox);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesView = new LoadedView(
        QStringLiteral("Couldn\u2019t read the statement lines"), 3, [this] { reloadLines(); }, std::nullopt, linesBox);
    // The table exists from the start, so fitTable and allTicked can use it before any line is
    // read. showLines makes it the view's content once there are lines.
    grid = new CheckOffTable(linesView);
    connect(grid, &CheckOffTable::tickRequested, this, &ReconciliationSession::tick);
    linesColumn->addWidget(linesView);
    empty = bannerRow(QString(), &emptyLabel, linesBox);
    empty->setObjectName(QStringLiteral("reconcile.empty"));
    empty->hide();
    linesColumn->addWidget(empty);
    column->addWidget(linesBox);

    errorLabel = new QLabel(this);
    errorLabel->setObjectName(QStringLiteral("reconcile.error"));
    errorLabel->setFont(appBodyFont());
    errorLabel->setWordWrap(true);
    errorLabel->hide();
    column->addWidget(errorLabel);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    // The text is a placeholder until the first read ends, when reloadLines picks Check All or
    // Uncheck All and decides whether the button is enabled.
    bulk = makeButton(QStringLiteral("Uncheck All"), ButtonVariant::outline, false, this);
    bulk->setObjectName(QStringLiteral("reconcile.bulk"));
    connect(bulk, &QPushButton::clicked, this, &ReconciliationSession::checkAll);
    actions->addWidget(bulk);
    actions->addStretch(1);
    auto* discarding = makeButton(QStringLiteral("Discard\u2026"), ButtonVariant::outline, false, this);
    discarding->setObjectName(QStringLiteral("reconcile.discard"));
    connect(discarding, &QPushButton::clicked, this, &ReconciliationSession::askToDiscard);
    actions->addWidget(discarding);
    adjustAction = makeButton(QStringLiteral("Post Adjustment\u2026"), ButtonVariant::outline, false, this);
    adjustAction->setObjectName(QStringLiteral("reconcile.adjust"));
    adjustAction->setToolTip(QStringLiteral("Post the difference you can\u2019t find, so it balances"));
    connect(adjustAction, &QPushButton::clicked, this, &ReconciliationSession::askToAdjust);
    actions->addWidget(adjustAction);
    finishAction = makeButton(QStringLiteral("Finish Reconciliation"), ButtonVariant::primary, false, this);
    finishAction->setObjectName(QStringLiteral("reconcile.finish"));
    finishAction->setToolTip(QStringLiteral("The difference must be 0.00 to finish"));
    connect(finishAction, &QPushButton::clicked, this, &ReconciliationSession::finish);
    actions->addWidget(finishAction);
    column->addLayout(actions);

    // The figures come from the reconciliation passed in, so they are drawn at once, while the two
    // reads fill in the rest later.
    showFigures();
    reloadLines();
    countUnposted();
}

// Recorded steps hold a guarded pointer to this session and would do nothing once it is gone, so
// they are cleared instead of staying on offer.
ReconciliationSession::~ReconciliationSession() {
    if (undo) undo->clear();
}

void ReconciliationSession::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    undo = undoManager(this);
    // The enclosing page is searched for here because the session may not have its final parents
    // at construction. Only a scroll area with the pageScroll property counts, so a nested one is
    // passed over. With none found, pageView stays null and the table takes its whole height.
    if (!pageView)
        for (QWidget* above = parentWidget(); above; above = above->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(above); area && area->property("pageScroll").toBool()) {
                pageView = area->viewport();
                pageView->installEventFilter(this);
                break;
            }
    fitTableLater();
}

// A move means something above the session changed height or position, which changes the room left
// for the table.
void ReconciliationSession::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fitTableLater();
}

// The resize is only observed: the base class's result is returned, so the viewport still handles
// its own event.
bool ReconciliationSession::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pageView && event->type() == QEvent::Resize) fitTableLater();
    return QWidget::eventFilter(watched, event);
}

// Several causes can ask for a fit in one pass of the event loop. The flag folds them into one
// queued call, which runs after the current handler has returned.
void ReconciliationSession::fitTableLater() {
    if (fitting) return;
    fitting = true;
    QMetaObject::invokeMethod(this, &ReconciliationSession::fitTable, Qt::QueuedConnection);
}

// Gives the table all its rows if they fit the viewport, otherwise the room left, but never less
// than about four rows. With a 32 header, 20 rows of 48 and a frame of 1, the whole is 994 and the
// fewest 226. A room of 328 gives 328, and a room of 128 gives 226, so the page scrolls.
void ReconciliationSession::fitTable() {
    // Cleared first, so that a request made while the height is being set queues another fit and
    // isn't lost.
    fitting = false;
    constexpr int fewestRows = 4;
    const int header = grid->horizontalHeader()->height();
    const int rows = grid->verticalHeader()->length();
    const int whole = header + rows + 2 * grid->frameWidth();
    int room = whole;
    if (pageView) {
        // The position is taken within the scrolled content, not the viewport, so the result
        // doesn't change as the page scrolls.
        QWidget* content = pageView->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        const int top = content ? grid->mapTo(content, QPoint(0, 0)).y() : 0;
        // Under the table: the failure line, the action row and the page's foot margin.
        const int below = (errorLabel->isVisible() ? errorLabel->height() + 16 : 0) + bulk->height() + 16 + 24;
        room = pageView->height() - top - below;
    }
    // With fewer rows than four, their real height is the smaller one, so a short table isn't
    // padded: two rows of 48 ask for 96, not 192.
    const int fewest = header + std::min(rows, fewestRows * 48) + 2 * grid->frameWidth();
    const int height = std::max(fewest, std::min(whole, room));
    // The minimum is compared too, since a layout may have given the table this height without it
    // being fixed. Skipping an unchanged height avoids another round of layout.
    if (grid->height() != height || grid->minimumHeight() != height) grid->setFixedHeight(height);
}

void ReconciliationSession::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimizing the window, and keeps
    // the steps. A hide by the application itself drops them, so Undo can't change checks that are
    // no longer in view.
    if (!event->spontaneous() && undo) undo->clear();
}

void ReconciliationSession::setReconciliation(const Reconciliation& r) {
    // Compared before shown is overwritten. The unposted count depends only on the account and the
    // statement date, so a tick or an adjustment reads the lines again but not the count.
    const bool newPeriod = r.accountID != shown.accountID || r.statementDate != shown.statementDate;
    shown = r;
    showFigures();
    reloadLines();
    if (newPeriod) countUnposted();
}

QString ReconciliationSession::figure(const QString& name) const {
    const QLabel* label = figureLabel(name);
    return label ? label->text() : QString();
}

// Gives null for a name that isn't one of the captions, which figure turns into an empty string.
QLabel* ReconciliationSession::figureLabel(const QString& name) const {
    for (const auto& [caption, label] : figures)
        if (caption == name) return label;
    return nullptr;
}

// isVisible also needs each ancestor to be visible, so both texts are empty while the session
// itself is off screen.
QString ReconciliationSession::warningText() const { return warning->isVisible() ? warningLabel->text() : QString(); }
QString ReconciliationSession::emptyText() const { return empty->isVisible() ? emptyLabel->text() : QString(); }

// Writes everything that depends on the reconciliation itself, including the two banner texts,
// which name the day even while they are hidden.
void ReconciliationSession::showFigures() {
    const QString day = reconcileDayText(shown.statementDate);
    title->setText(account + QStringLiteral(", statement of ") + day);
    const std::optional<std::int64_t> difference = differenceOf(shown);
    for (const auto& [name, label] : figures) {
        if (name == QStringLiteral("Beginning Balance")) label->setAmount(money(shown.openingCents));
        if (name == QStringLiteral("Cleared")) label->setAmount(money(shown.clearedCents));
        if (name == QStringLiteral("Ending Balance")) label->setAmount(money(shown.endingCents));
        if (name == QStringLiteral("Difference")) label->setAmount(money(difference));
        // Read after setAmount, so the box is announced with its caption and the new amount
        // together.
        label->parentWidget()->setAccessibleName(name + QStringLiteral(" ") + label->text());
        // Only a difference of exactly 0 gets the success tone. Any other, including an unknown
        // one, gets the destructive tone.
        keepTextTone(label, name != QStringLiteral("Difference") ? Theme::Color::foreground
                            : difference == 0                    ? Theme::Color::success
                                                                 : Theme::Color::destructive);
    }
    keepTextTone(errorLabel, Theme::Color::destructive);
    // The two actions are opposites: at 0 Finish is enabled and Post Adjustment hidden. An unknown
    // difference is treated like a nonzero one.
    adjustAction->setVisible(difference != 0);
    finishAction->setEnabled(difference == 0);
    warningLabel->setText(unpostedText(unposted, day));
    emptyLabel->setText(QStringLiteral("Nothing in the books for this account through ") + day +
                        QStringLiteral(". Check the statement date, or Discard."));
}

// True also for no lines and for a failed read, so the button then says Uncheck All. reloadLines
// disables it in both cases, and checkAll returns early.
bool ReconciliationSession::allTicked() const {
    return std::all_of(grid->lines().begin(), grid->lines().end(), [](const ReconcileLine& l) { return l.cleared; }) ||
           !loaded;
}

// The id is copied into the work, which therefore doesn't touch the widget. The button is updated
// and linesRead emitted after success and failure alike.
void ReconciliationSession::reloadLines() {
    AppTasks::shared().library(
        linesRequest, [id = shown.id](ImportStore& s) { return s.reconciling().reconcileLines(id); },
        [this](const Outcome<std::vector<ReconcileLine>>& outcome) {
            if (!outcome.ok()) {
                loaded = false;
                // Old lines are dropped on failure, so nothing can be checked against a list that
                // no longer matches the store.
                grid->setLines({});
                linesView->setFailed(userMessage(outcome.error()));
                empty->hide();
            } else {
                showLines(outcome.value());
            }
            const bool ticked = allTicked();
            bulk->setText(ticked ? QStringLiteral("Uncheck All") : QStringLiteral("Check All"));
            bulk->setEnabled(loaded && !grid->lines().empty());
            emit linesRead();
        });
}

void ReconciliationSession::showLines(const std::vector<ReconcileLine>& lines) {
    loaded = true;
    grid->setLines(lines);
    fitTableLater();
    // With no lines the whole view is hidden and a banner explains why. The table is set as
    // content only when something else is current, as after a failure.
    linesView->setVisible(!lines.empty());
    if (!lines.empty() && linesView->current() != grid) linesView->setContent(grid);
    // "Nothing in the books" shows only when nothing is waiting to be posted either. Otherwise the
    // unposted banner already gives the reason for the empty list.
    empty->setVisible(lines.empty() && unposted == 0);
}

// A failed count is taken as 0: it hides the banner and shows no error, since the lines can be
// worked on without it.
void ReconciliationSession::countUnposted() {
    AppTasks::shared().library(
        warning,
        [id = shown.accountID, day = shown.statementDate](ImportStore& s) {
            return s.reconciling().unpostedLineCount(id, day);
        },
        [this](const Outcome<std::int64_t>& outcome) {
            unposted = outcome.ok() ? outcome.value() : 0;
            warningLabel->setText(unpostedText(unposted, reconcileDayText(shown.statementDate)));
            warning->setVisible(unposted > 0);
            fitTableLater();
            // Repeats the test in showLines because the count may arrive last. Before the lines
            // are loaded the table is empty anyway, so the banner would claim too much.
            if (loaded) empty->setVisible(grid->lines().empty() && unposted == 0);
            emit unpostedCounted();
        });
}

// The fit is asked for because the visible error line takes height below the table.
void ReconciliationSession::fail(const QString& message) {
    failure = message;
    errorLabel->setText(message);
    errorLabel->show();
    fitTableLater();
    announce(this, message);
    emit changeFailed(message);
}

// Takes down an earlier failure before the callback, which comes last because it may lead to this
// session being updated or replaced.
void ReconciliationSession::succeeded(std::optional<QString> notice) {
    failure.reset();
    errorLabel->hide();
    changed(std::move(notice));
}

// Sends the wanted state, the opposite of the one displayed, rather than a toggle. A line is
// identified by its entry and its ord within this reconciliation. No undo step is recorded here,
// unlike in checkAll.
void ReconciliationSession::tick(const ReconcileLine& line) {
    AppTasks::shared().library(
        writes,
        [cleared = !line.cleared, entry = line.entryID, ord = line.ord, id = shown.id](ImportStore& s) {
            s.reconciling().setCleared(cleared, entry, ord, id);
        },
        [this](const Outcome<Done>& outcome) {
            if (!outcome.ok()) return fail(userMessage(outcome.error()));
            succeeded();
        });
}

// Used by Check All and by its undo and redo steps. The completion tests the guarded pointer
// before it reports to the session.
void ReconciliationSession::setLines(std::vector<ReconcileLine> lines, bool cleared) {
    QPointer<ReconciliationSession> self(this);
    AppTasks::shared().library(
        writes,
        [lines = std::move(lines), cleared, id = shown.id](ImportStore& s) {
            for (const ReconcileLine& line : lines) s.reconciling().setCleared(cleared, line.entryID, line.ord, id);
        },
        [self](const Outcome<Done>& outcome) {
            if (!self) return;
            if (!outcome.ok()) return self->fail(userMessage(outcome.error()));
            self->succeeded();
        });
}

void ReconciliationSession::checkAll() {
    if (!loaded || grid->lines().empty()) return;
    // If all are ticked the action unticks, otherwise it ticks. Only lines that will change are
    // collected, so undo restores a mixed list. With 2 of 5 ticked, the other 3 are ticked, and
    // undo unticks just those 3.
    const bool flag = allTicked();
    std::vector<ReconcileLine> affected;
    for (const ReconcileLine& line : grid->lines())
        if (line.cleared == flag) affected.push_back(line);
    const QString name = flag ? QStringLiteral("Uncheck All") : QStringLiteral("Check All");
    setLines(affected, !flag);
    QPointer<ReconciliationSession> self(this);
    // The first closure undoes, setting the lines back to flag, and the second redoes. Both keep
    // their own copy of the lines, because the table's list is replaced at each reload.
    UndoStep::registerStep(
        name,
        [self, affected, flag] {
            if (self) self->setLines(affected, flag);
        },
        [self, affected, flag] {
            if (self) self->setLines(affected, !flag);
        },
        undo);
}

// The amount is only for the question: postAdjustment sends the id alone, and the store works from
// that.
void ReconciliationSession::askToAdjust() {
    const QString amount = money(differenceOf(shown));
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(),
                                QStringLiteral("Post an Adjustment of ") + amount + QStringLiteral("?"),
                                QMessageBox::Cancel, window());
    box->setObjectName(QStringLiteral("reconcile.adjustConfirm"));
    box->setInformativeText(
        QStringLiteral("Only when you can\u2019t find what\u2019s missing: it posts the difference "
                       "to Other Expenses or Other Income on the statement date, so you can finish. "
                       "Discard reverses it."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Post Adjustment"), QMessageBox::AcceptRole);
    // The clicked button is compared because the result code doesn't identify a custom button.
    // Cancel and Escape therefore do nothing. The box is opened without blocking, and finished
    // arrives before it is deleted.
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        if (box->clickedButton() == confirm) postAdjustment();
    });
    box->open();
}

void ReconciliationSession::askToDiscard() {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), QStringLiteral("Discard This Reconciliation?"),
                                QMessageBox::Cancel, window());
    box->setObjectName(QStringLiteral("reconcile.discardConfirm"));
    box->setInformativeText(
        QStringLiteral("Your checks are thrown away. An opening balance or adjustment it posted is reversed."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        if (box->clickedButton() == confirm) discard();
    });
    box->open();
}

// No notice is passed, because the reconciliation stays open and still has to be finished.
void ReconciliationSession::postAdjustment() {
    AppTasks::shared().library(
        writes, [id = shown.id](ImportStore& s) { s.reconciling().adjustReconciliation(id); },
        [this](const Outcome<Done>& outcome) {
            if (!outcome.ok()) return fail(userMessage(outcome.error()));
            succeeded();
        });
}

void ReconciliationSession::finish() {
    // Built before the write starts, so it names the statement that was finished even if shown is
    // replaced in the meantime.
    const QString notice =
        QStringLiteral("Reconciled ") + account + QStringLiteral(" through ") + reconcileDayText(shown.statementDate);
    AppTasks::shared().library(
        writes, [id = shown.id](ImportStore& s) { s.reconciling().finishReconciliation(id); },
        [this, notice](const Outcome<Done>& outcome) {
            if (!outcome.ok()) return fail(userMessage(outcome.error()));
            succeeded(notice);
        });
}

// Reached only through the confirmation in askToDiscard. If the store throws, the reconciliation
// stays on screen with the message under the lines.
void ReconciliationSession::discard() {
    const QString notice = QStringLiteral("Discarded the ") + account + QStringLiteral(" reconciliation.");
    AppTasks::shared().library(
        writes, [id = shown.id](ImportStore& s) { s.reconciling().discardReconciliation(id); },
        [this, notice](const Outcome<Done>& outcome) {
            if (!outcome.ok()) return fail(userMessage(outcome.error()));
            succeeded(notice);
        });
}

} // namespace qor

#include "moc_ReconciliationSession.cpp"
