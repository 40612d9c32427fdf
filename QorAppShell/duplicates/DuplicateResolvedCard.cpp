/*
 * Builds the one-line card of a decided duplicate, the hoverable header button and the view for an
 * empty list. The card is laid out once in its constructor from the review it is given and has no
 * way to update, so a changed review needs a new card. Decisions leave through the callbacks
 * passed in; the card itself changes no stored data. The button draws just its background and
 * focus ring and leaves its content to the widgets in its layout.
 */
#include "duplicates/DuplicateResolvedCard.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "appearance/TextHelpers.h"
#include "controls/Pill.h"
#include "controls/ToneLabel.h"
#include "duplicates/DuplicateFacts.h"
#include "duplicates/DuplicatesModel.h"
#include "states/EmptyState.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

// Maps a stored decision to the pill's text and tone. The switch has no default, and dismissed
// leaves it for the final return, so a value outside the listed ones would also read as kept.
DuplicateResolvedCard::Resolution DuplicateResolvedCard::outcome(DuplicateOutcome status) {
    switch (status) {
    case DuplicateOutcome::deleted:
        return {QStringLiteral("Deleted"), true};
    case DuplicateOutcome::originalDeleted:
        return {QStringLiteral("Deleted Existing"), true};
    case DuplicateOutcome::dismissed:
        break;
    }
    return {QStringLiteral("Kept Both"), false};
}

// Both callbacks may be empty: without undoKeep no Undo button is made, while without open the
// Open button still appears and its click does nothing. The callbacks are copied into the click
// handlers, so they must stay callable as long as the card lives.
DuplicateResolvedCard::DuplicateResolvedCard(const DuplicateReview& review, bool exists,
                                             std::function<void(qint64)> open, std::function<void()> undoKeep,
                                             QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("duplicates.resolved.%1").arg(review.id));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* info = new QWidget(this);
    auto* items = new QHBoxLayout(info);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(12);
    const QString name = QString::fromStdString(review.name);
    const QString other =
        review.ofName.empty() ? QStringLiteral("another document") : QString::fromStdString(review.ofName);
    auto muted = [] { return Theme::mutedForeground(); };
    auto ink = [] { return Theme::foreground(); };
    auto* nameLabel = new ToneLabel(name, appFont(14, QFont::Medium), ink, info);
    nameLabel->setMiddleElided(true);
    auto* otherLabel = new ToneLabel(other, appBodyFont(), ink, info);
    otherLabel->setMiddleElided(true);
    // Both names get stretch 1 and are elided in the middle, so they share the spare width and
    // give way before the pills and the date do.
    items->addWidget(nameLabel, 1);
    items->addWidget(new ToneLabel(QStringLiteral("\u2194"), appCaptionFont(), muted, info));
    items->addWidget(otherLabel, 1);
    const QString reason = QString::fromStdString(review.reason);
    // The pill holds the shortened reason and the tooltip the full one; a review without a reason
    // gets neither.
    if (!reason.isEmpty()) {
        QLabel* pill = makePill(shortDuplicateReason(reason), PillStyle::secondary, info);
        pill->setToolTip(QStringLiteral("They match: ") + reason);
        items->addWidget(pill);
    }
    const QString date = duplicateAddedText(review.resolvedAt);
    items->addWidget(new ToneLabel(date, appCaptionFont(), muted, info));
    const Resolution said = outcome(review.status);
    items->addWidget(makePill(said.text, said.destructive ? PillStyle::destructive : PillStyle::secondary, info));
    // One name describes the whole row for screen readers, in the order copy, matched document,
    // decision, date. For a.pdf matched to b.pdf and dismissed it starts "a.pdf, copy of b.pdf,
    // Kept Both", followed by the date.
    info->setAccessibleName(name + QStringLiteral(", copy of ") + other + QStringLiteral(", ") + said.text +
                            QLatin1Char(' ') + date);
    row->addWidget(info, 1);
    // Undo needs the copy to be still there and the decision to be a keep; the two deletions get
    // no such button.
    if (exists && review.status == DuplicateOutcome::dismissed && undoKeep) {
        QPushButton* undo = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true, this);
        undo->setAccessibleName(QStringLiteral("Undo, keeping ") + name);
        connect(undo, &QPushButton::clicked, this, [undoKeep] { undoKeep(); });
        row->addWidget(undo);
    }
    if (exists) {
        QPushButton* openButton = makeButton(QStringLiteral("Open"), ButtonVariant::ghost, true, this);
        openButton->setAccessibleName(QStringLiteral("Open, ") + name);
        // The id is copied because review is a reference that may be gone by the time of the
        // click.
        connect(openButton, &QPushButton::clicked, this, [open, id = review.id] {
            if (open) open(id);
        });
        row->addWidget(openButton);
    }
}

void DuplicateResolvedCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::background());
    // The half-pixel inset centres the one-pixel pen on the edge pixels, so the border isn't cut
    // off at the widget's sides.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::cardRadius, Theme::cardRadius);
}

DuplicateHeaderButton::DuplicateHeaderButton(QWidget* parent) : QAbstractButton(parent) {
    // Reachable by Tab as well as by click, which is what makes the focus ring in paintEvent
    // matter.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

// The size comes from the layout the caller installs; the fixed sizes stand in until there is one.
QSize DuplicateHeaderButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(100, 40); }
QSize DuplicateHeaderButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(0, 40); }

void DuplicateHeaderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (hovering || isDown()) painter.fillRect(rect(), Theme::muted());
    if (hasFocus()) {
        painter.setPen(QPen(Theme::color(Theme::focusRing), 2));
        // A two-pixel pen reaches one pixel to either side of its line, so an inset of 1 keeps the
        // ring inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// The flag is what paintEvent tints by, so a change to it has to ask for a repaint; leaveEvent
// mirrors this.
void DuplicateHeaderButton::enterEvent(QEnterEvent* event) {
    hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DuplicateHeaderButton::leaveEvent(QEvent* event) {
    hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Returns a new widget owned by parent, or by the caller when parent is null. The finished view
// needs both the first filter and at least one decision counted; with resolved at 0, or under
// another filter, the plain empty view appears with that filter's title.
QWidget* makeDuplicatesEmptyState(const QString& filter, int resolved, QWidget* parent) {
    if (filter == DuplicatesModel::filters.front() && resolved >= 1) {
        auto* block = new QWidget(parent);
        block->setObjectName(QStringLiteral("duplicates.allReviewed"));
        auto* column = new QVBoxLayout(block);
        column->setSpacing(8);
        column->setAlignment(Qt::AlignCenter);
        QLabel* mark = makeSymbolLabel(
            QStringLiteral("checkmark.circle"), [] { return Theme::success(); }, 40, block);
        column->addWidget(mark, 0, Qt::AlignHCenter);
        auto* title = new ToneLabel(
            QStringLiteral("All duplicates reviewed"), appFont(18, QFont::Medium), [] { return Theme::foreground(); },
            block);
        column->addWidget(title, 0, Qt::AlignHCenter);
        const QString line = inflectedCount(resolved, QStringLiteral("duplicate")) +
                             QStringLiteral(" resolved since you opened this page.");
        column->addWidget(new ToneLabel(
                              line, appBodyFont(), [] { return Theme::mutedForeground(); }, block),
                          0, Qt::AlignHCenter);
        block->setAccessibleName(QStringLiteral("All duplicates reviewed, ") + line);
        return block;
    }
    auto* empty = new EmptyState(QStringLiteral("square.on.square"), DuplicatesModel::emptyTitle(filter),
                                 QStringLiteral("When a document you import matches one already saved, the two are "
                                                "listed here to compare. Nothing is deleted unless you choose to."),
                                 std::nullopt, parent);
    empty->setObjectName(QStringLiteral("duplicates.empty"));
    return empty;
}

} // namespace qor

#include "moc_DuplicateResolvedCard.cpp"
