/*
 * Shows one recorded run as a card whose pills, count line and accessible texts are all derived
 * from run_. The constructor builds the fixed frame once; refresh() fills in what depends on the
 * run or on the expanded state, and runs again from setRun() and setExpanded(). The step timeline
 * is made on the first expansion and then kept, so setRun() has to hand it new steps itself. The
 * status, count and start texts are computed from the given run alone, without a card.
 */
#include "fetchpage/TriggersRunCard.h"

#include "appcore/TimeOfDay.h"
#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "controls/Hairline.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarLogic.h"
#include "webagent/AgentDownloadRules.h"
#include "webagent/TriggersTimeline.h"

#include <fetching/TriggersAutoLog.h>
#include <store/core/ImportStatus.h>
#include <theme/Theme.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace qor {

namespace {

// The pill lies over the summary button, so mouse events have to pass through it for a click there
// to count as a click on the button.
QLabel* transparentPill(const QString& text, PillStyle style, QWidget* parent) {
    QLabel* pill = makePill(text, style, parent);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    return pill;
}

} // namespace

// The first check that matches wins, whatever the order of the steps. A run with one saved
// document, one failed document and a failed step is "Done"; a run whose only download was turned
// down, with no document and no failed step, ends at "No download".
TriggersInboxRow::Status TriggersRunCard::status(const TriggerRun& run) {
    std::vector<ImportStatus> filed;
    bool downloaded = false, failed = false;
    for (const TriggerStep& step : run.steps) {
        if (step.document) filed.push_back(step.document->second);
        // A file turned down is no download to show as the run's success.
        downloaded = downloaded || (step.kind == TriggerStep::Kind::download && !isTurnedDown(step.result));
        failed = failed || step.kind == TriggerStep::Kind::failed;
    }
    // False for a run without documents, which then falls through to the two flags below.
    const auto any = [&](std::initializer_list<ImportStatus> statuses) {
        for (ImportStatus s : filed)
            for (ImportStatus wanted : statuses)
                if (s == wanted) return true;
        return false;
    };
    if (any({ImportStatus::saved})) return {QStringLiteral("Done"), PillStyle::success};
    if (any({ImportStatus::queued, ImportStatus::reading})) return {QStringLiteral("Importing"), PillStyle::secondary};
    if (any({ImportStatus::failed})) return {QStringLiteral("Failed"), PillStyle::destructive};
    // Tested before the failed steps: a run that fetched one file and broke off at a later step
    // shows "Downloaded", not "Failed".
    if (downloaded) return {QStringLiteral("Downloaded"), PillStyle::outline};
    if (failed) return {QStringLiteral("Failed"), PillStyle::destructive};
    return {QStringLiteral("No download"), PillStyle::outline};
}

// Pages count every navigation, so a page visited twice counts twice. Downloads count distinct
// details: three navigations and accepted downloads of a.pdf, a.pdf and b.pdf give 3 pages and 2
// downloads.
QString TriggersRunCard::counts(const TriggerRun& run) {
    qint64 pages = 0;
    std::set<std::string> files;
    for (const TriggerStep& step : run.steps) {
        if (step.kind == TriggerStep::Kind::navigation) ++pages;
        if (step.kind == TriggerStep::Kind::download && !isTurnedDown(step.result)) files.insert(step.detail);
    }
    const QString line = inflectedCount(pages, QStringLiteral("page")) + QStringLiteral(" · ") +
                         inflectedCount(static_cast<qint64>(files.size()), QStringLiteral("download"));
    return TriggersAutoLog::isAutomatic(run) ? QStringLiteral("Automatic · ") + line : line;
}

QString TriggersRunCard::startText(const TriggerRun& run) {
    // The start is kept in seconds since the epoch and Qt takes milliseconds: 1700000000 becomes
    // 1700000000000. The result is in local time.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(run.started * 1000));
    return formatDateSkeleton(start.date(), "yMMMd") + u' ' + timeOfDayText(start.time());
}

TriggersRunCard::TriggersRunCard(const TriggerRun& run, std::function<void(std::int64_t)> open,
                                 std::function<void()> remove, QWidget* parent)
    : QWidget(parent), run_(run), open_(std::move(open)), remove_(std::move(remove)) {
    setObjectName(QStringLiteral("triggers.run.%1").arg(run.id));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QorCard(16, this);
    outer->addWidget(card);
    summary_ = new QPushButton(card);
    summary_->setObjectName(QStringLiteral("triggers.runSummary"));
    summary_->setFlat(true);
    summary_->setCursor(Qt::PointingHandCursor);

    // Without this policy the button never emits customContextMenuRequested, which opens the menu
    // below.
    summary_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A push button takes its size hint from its text and icon, not from a layout inside it, so
    // refresh() has to set its height from this layout.
    auto* lines = new QVBoxLayout(summary_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    pills_ = new QWidget(summary_);
    pills_->setAttribute(Qt::WA_TransparentForMouseEvents);
    new QHBoxLayout(pills_);
    pills_->layout()->setContentsMargins(0, 0, 0, 0);
    pills_->layout()->setSpacing(8);
    // Has to stay the first item: refresh() clears everything from index 1 on and keeps this one.
    lines->addWidget(pills_);
    card->content()->addWidget(summary_);
    steps_ = new QWidget(card);
    auto* stepsColumn = new QVBoxLayout(steps_);
    stepsColumn->setContentsMargins(0, 8, 0, 0);
    stepsColumn->setSpacing(8);
    stepsColumn->addWidget(makeHairline(steps_));
    steps_->hide();
    card->content()->addWidget(steps_);
    connect(summary_, &QPushButton::clicked, this, [this] { setExpanded(!expanded_); });
    connect(summary_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showMenu(summary_->mapToGlobal(at)); });
    // Comes last because it fills the summary and the pill row made above.
    refresh();
}

// An equal run returns early, so a reload that changed nothing rebuilds no widgets. An existing
// timeline is updated even while collapsed, since setExpanded() gives it steps only when it
// creates it.
void TriggersRunCard::setRun(const TriggerRun& run) {
    if (run == run_) return;
    run_ = run;
    refresh();
    if (timeline_) timeline_->setSteps(run_.steps);
}

void TriggersRunCard::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    // Made at the first expansion only, so cards that stay collapsed never build a timeline. Later
    // openings show the same one again.
    if (expanded_ && !timeline_) {
        timeline_ = new TriggersTimeline(open_, steps_);
        timeline_->setSteps(run_.steps);
        steps_->layout()->addWidget(timeline_);
    }
    steps_->setVisible(expanded_);
    // The chevron, tooltip and accessible description depend on expanded_ too.
    refresh();
}

// The show or hide title has to come first: showMenu() takes the front entry for its toggle
// action.
QStringList TriggersRunCard::menuTitles() const {
    QStringList titles{expanded_ ? QStringLiteral("Hide Steps") : QStringLiteral("Show Steps")};
    if (remove_) titles << QStringLiteral("Delete Run…");
    return titles;
}

void TriggersRunCard::showMenu(const QPoint& global) {
    auto* menu = new QMenu(this);
    // popup() returns at once and each opening makes a new menu, so the menu has to delete itself
    // or they would pile up under the card.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(menuTitles().front(), this, [this] { setExpanded(!expanded_); });
    if (remove_) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete Run…"), this, [this] { remove_(); });
    }
    menu->popup(global);
}

void TriggersRunCard::refresh() {
    // Rebuilt from the record each time: the pills and the count line follow a reload.
    auto* lines = static_cast<QVBoxLayout*>(summary_->layout());
    // The old pills go first, or each refresh would add another set beside them.
    retireLayoutItems(pills_->layout());
    while (lines->count() > 1) {
        // takeAt() hands the item over to the caller, so it is deleted here, apart from the widget
        // it held.
        QLayoutItem* item = lines->takeAt(1);
        retireWidget(item->widget());
        delete item;
    }
    auto* row = static_cast<QHBoxLayout*>(pills_->layout());
    const TriggersInboxRow::Status shown = status(run_);
    row->addWidget(transparentPill(QString::fromStdString(run_.title), PillStyle::outline, pills_));
    row->addWidget(transparentPill(shown.text, shown.style, pills_));
    auto* start = new ToneLabel(startText(run_), appCaptionFont(), Theme::mutedForeground, pills_);
    row->addWidget(start);
    row->addStretch(1);
    auto* chevron = new QLabel(pills_);
    chevron->setPixmap(symbolPixmap(expanded_ ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                                    Theme::mutedForeground(), 12, devicePixelRatioF()));
    row->addWidget(chevron);
    auto* count = new ToneLabel(counts(run_), appBodyFont(), Theme::foreground, summary_);
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(count);
    // The pills take their height from the style sheet once polished.
    for (QWidget* child : pills_->findChildren<QWidget*>()) child->ensurePolished();
    count->ensurePolished();
    // A style sheet's minimum height wins over the widget's own, so the summary's is set there.
    summary_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; "
                                           "min-height: %1px; text-align: left; }")
                                .arg(std::max(lines->sizeHint().height(), 50)));
    // The button has no text of its own, so a screen reader gets the title, status, start and
    // counts as one name, separated by commas.
    summary_->setAccessibleName(
        QStringList{QString::fromStdString(run_.title), shown.text, startText(run_), counts(run_)}.join(
            QStringLiteral(", ")));
    summary_->setAccessibleDescription(expanded_ ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    summary_->setToolTip(expanded_ ? QStringLiteral("Hides the steps") : QStringLiteral("Shows the steps"));
}

} // namespace qor

#include "moc_TriggersRunCard.cpp"
