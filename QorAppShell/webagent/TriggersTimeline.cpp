/*
 * Shows a list of steps as a column of cards and updates it by comparing the new list with the one
 * shown last. The equal steps at the front keep their widgets; from the first difference on, boxes
 * are retired and built anew. The remembered steps and the boxes run in parallel, one box per
 * step, and both are brought up to date in the same call. A card with a hint sits first in the
 * layout and is visible only while the list is empty.
 */
#include "webagent/TriggersTimeline.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/Pill.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"
#include "theme/Theme.h"

#include <store/core/ImportStatus.h>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace qor {
namespace {

// Hour and minute in the locale's own way ("14:05", "2:05 PM"); QLocale's short time carries seconds
// in some locales.
QString hourMinute(const QDateTime& instant) {
    // One status runs through all the ICU calls: they do nothing once it holds a failure, so the
    // single check after the formatter is built covers the steps before it.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale::system().name().toLatin1().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // In the skeleton "jm", j stands for the hour in the locale's preferred cycle, so the pattern
    // comes out with or without an AM/PM mark.
    const icu::UnicodeString pattern =
        U_SUCCESS(status) ? generator->getBestPattern(icu::UnicodeString("jm"), status) : icu::UnicodeString();
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return instant.time().toString(QStringLiteral("HH:mm"));
    icu::UnicodeString out;
    format.format(static_cast<UDate>(instant.toMSecsSinceEpoch()), out);
    // Both sides are UTF-16, so the units are copied as they are; the length is passed because the
    // buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

TriggersTimeline::TriggersTimeline(std::function<void(std::int64_t)> open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    auto* card = new QorCard(12, this);
    auto* text = new ToneLabel(
        QStringLiteral("Pages you open and files you download show here."), appBodyFont(),
        [] { return Theme::mutedForeground(); }, card);
    text->setWordWrap(true);
    card->content()->addWidget(text);
    empty_ = card;
    layout_->addWidget(card);
}

QString TriggersTimeline::kindLabel(TriggerStep::Kind kind) {
    switch (kind) {
    case TriggerStep::Kind::navigation:
        return QStringLiteral("Page");
    case TriggerStep::Kind::download:
        return QStringLiteral("Download");
    case TriggerStep::Kind::failed:
        return QStringLiteral("Failed");
    case TriggerStep::Kind::action:
        return QStringLiteral("Step");
    case TriggerStep::Kind::handoff:
        return QStringLiteral("Your turn");
    case TriggerStep::Kind::scheduled:
        return QStringLiteral("Schedule");
    }
    // Reached only by a value that none of the cases names.
    return QStringLiteral("Step");
}

// A step with a document is described by that document's import status, and its own result text is
// left aside; the text is used when there is no document or the status is none of those listed.
QString TriggersTimeline::resultText(const TriggerStep& step) {
    if (!step.document) return QString::fromStdString(step.result);
    switch (step.document->second) {
    case ImportStatus::queued:
        return QStringLiteral("In the library, waiting to be read");
    case ImportStatus::reading:
        return QStringLiteral("In the library, being read");
    case ImportStatus::saved:
        return QStringLiteral("Read and saved in the library");
    case ImportStatus::failed:
        return QStringLiteral("In the library, but it couldn't be read");
    }
    return QString::fromStdString(step.result);
}

QWidget* TriggersTimeline::row(int position) const {
    if (position < 0 || position >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[static_cast<std::size_t>(position)];
}

// Example: with three boxes shown and four steps given, of which the first two are equal to the
// old ones, kept is 2; the third box is retired and boxes for positions 2 and 3 are made. A step
// inserted at the front therefore rebuilds everything behind it, unless it equals its neighbour.
void TriggersTimeline::setSteps(const std::vector<TriggerStep>& steps) {
    // Boxes whose step is unchanged stay; the rest are made again.
    std::size_t kept = 0;
    while (kept < rows_.size() && kept < steps.size() && steps_[kept] == steps[kept]) ++kept;
    // Retiring comes before the resize, which drops the pointers to these boxes.
    for (std::size_t i = kept; i < rows_.size(); ++i) retireWidget(rows_[i]);
    rows_.resize(kept);
    for (std::size_t i = kept; i < steps.size(); ++i) {
        rows_.push_back(makeRow(static_cast<int>(i), steps[i]));
        layout_->addWidget(rows_.back());
    }
    // Stored only after the comparison above, which needs the previous list; this also makes the
    // two lists equally long again for the next call.
    steps_ = steps;
    empty_->setVisible(steps.empty());
}

QWidget* TriggersTimeline::makeRow(int position, const TriggerStep& step) {
    auto* box = new QorCard(10, this);
    // Counted from 0 like row(), while the pill and the accessible name count from 1.
    box->setProperty("stepPosition", position);
    auto* header = new QWidget(box);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(makePill(QString::number(position + 1), PillStyle::outline, header));
    const bool failed = step.kind == TriggerStep::Kind::failed;
    const QString kind = kindLabel(step.kind);
    // The two lambdas have different types, so each is wrapped in a std::function to give the
    // conditional one common type.
    line->addWidget(new ToneLabel(kind, appLabelFont(),
                                  failed ? std::function<QColor()>([] { return Theme::destructive(); })
                                         : std::function<QColor()>([] { return Theme::foreground(); }),
                                  header));
    line->addStretch(1);
    // The step's time is in seconds with a fraction. It is multiplied before the cast, so 1.5
    // becomes 1500 ms; casting first would lose the half second.
    const QString time = hourMinute(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(step.at * 1000)));
    line->addWidget(new ToneLabel(
        time, appCaptionFont(), [] { return Theme::mutedForeground(); }, header));
    header->setAccessibleName(QString::number(position + 1) + QStringLiteral(", ") + kind + QStringLiteral(", ") +
                              time);
    box->content()->addWidget(header);

    const QString detailText = QString::fromStdString(step.detail);
    auto* detail = new ToneLabel(
        detailText, appCaptionFont(), [] { return Theme::accent(); }, box);
    detail->setMiddleElided(true);
    box->content()->addWidget(detail);

    auto* result = new QWidget(box);
    auto* resultLine = new QHBoxLayout(result);
    resultLine->setContentsMargins(0, 0, 0, 0);
    auto* text = new ToneLabel(
        resultText(step), appBodyFont(), [] { return Theme::mutedForeground(); }, result);
    text->setWordWrap(true);
    resultLine->addWidget(text, 1);
    if (open_ && step.document && step.document->second == ImportStatus::saved) {
        auto* openButton = makeButton(QStringLiteral("Open"), ButtonVariant::ghost, true, result);
        openButton->setAccessibleName(QStringLiteral("Open ") + detailText);
        // The id is copied out because the step is only a reference for the length of this call,
        // while the button can be pressed much later.
        const std::int64_t document = step.document->first;
        connect(openButton, &QPushButton::clicked, this, [this, document] { open_(document); });
        resultLine->addWidget(openButton);
    }
    box->content()->addWidget(result);
    return box;
}

} // namespace qor

#include "moc_TriggersTimeline.cpp"
