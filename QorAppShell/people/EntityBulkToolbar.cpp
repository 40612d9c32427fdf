/*
 * Turns a list of pending pairs into bulk decisions and passes the chosen pairs with a merge or
 * separate flag to a callback. The bar holds the pairs and two thresholds; each change to them
 * goes through refresh(), which recomputes counts, texts and enabled states, while the click
 * handlers filter the pairs afresh. Sure matches take a longer path: review() opens a sheet on a
 * copy of them, the person unticks some, and the rest reach the same callback. Decided pairs stay
 * in the bar until the owner calls setPending().
 */
#include "people/EntityBulkToolbar.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"
#include "controls/Checkbox.h"
#include "controls/ToneLabel.h"

#include "people/EntityText.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace qor {
namespace {

// Shared filter behind sure(), atLeast() and atMost(). It compares whole percents, not raw scores,
// and keeps the order of the pending list.
template <class Keep>
std::vector<EntitySuggestion> kept(const std::vector<EntitySuggestion>& pending, Keep keep) {
    std::vector<EntitySuggestion> out;
    for (const EntitySuggestion& s : pending)
        if (keep(EntityBulkToolbar::wholePercent(s.score))) out.push_back(s);
    return out;
}

} // namespace

// Rounding matters for values that do not multiply exactly: 0.29 * 100 comes out just under 29,
// and cutting it off would give 28, one step away from the slider position that produced it.
long EntityBulkToolbar::wholePercent(double value) { return std::lround(value * 100); }

std::vector<EntitySuggestion> EntityBulkToolbar::sure(const std::vector<EntitySuggestion>& pending) {
    // A score of 0.917 rounds to 92 and counts as sure, while 0.914 rounds to 91 and does not. The
    // caption in the constructor states the same 92 and has to change with it.
    return kept(pending, [](long p) { return p >= 92; });
}

std::vector<EntitySuggestion> EntityBulkToolbar::atLeast(const std::vector<EntitySuggestion>& pending,
                                                         double threshold) {
    // The threshold is rounded the same way as the scores, so a slider at 80 takes in a pair
    // scored 0.796.
    return kept(pending, [t = wholePercent(threshold)](long p) { return p >= t; });
}

std::vector<EntitySuggestion> EntityBulkToolbar::atMost(const std::vector<EntitySuggestion>& pending,
                                                        double threshold) {
    // Both ends are inclusive and the two thresholds are independent. With the starting values
    // 0.92 and 0.65, pairs of 66 to 91 percent fall in neither group; with both sliders at 80, a
    // pair of 80 percent falls in both.
    return kept(pending, [t = wholePercent(threshold)](long p) { return p <= t; });
}

EntityBulkToolbar::EntityBulkToolbar(std::vector<EntitySuggestion> pending, Apply apply, QWidget* parent)
    : QWidget(parent), pending_(std::move(pending)), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("entityReview.bulk"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    sure_ = makeButton({}, ButtonVariant::primary, true, this);
    sure_->setObjectName(QStringLiteral("entityBulk.sure"));
    connect(sure_, &QPushButton::clicked, this, &EntityBulkToolbar::review);
    first->addWidget(sure_);
    first->addWidget(mutedCaption(QStringLiteral("Names at least 92% alike"), this));
    first->addStretch();
    moreButton = makeButton(QStringLiteral("More Options"), ButtonVariant::outline, true, this);
    connect(moreButton, &QPushButton::clicked, this, [this] { setMore(!more_); });
    first->addWidget(moreButton);
    column->addLayout(first);

    options = new QWidget(this);
    auto* both = new QHBoxLayout(options);
    both->setContentsMargins(0, 0, 0, 0);
    both->setSpacing(24);
    // Builds one slider with its percent text and button. The three pointers are references to
    // members, so each call fills in the fields that refresh() later writes to; both calls must
    // therefore come before the first refresh().
    const auto side = [this, both](const QString& caption, QSlider*& slider, QLabel*& shown, QPushButton*& button,
                                   ButtonVariant variant, const char* name) {
        auto* box = new QWidget(options);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        stack->addWidget(mutedCaption(caption, box));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        slider = new QSlider(Qt::Horizontal, box);
        slider->setRange(0, 100);
        slider->setFixedWidth(112);
        slider->setAccessibleName(caption);
        row->addWidget(slider);
        shown = new ToneLabel(
            {}, appBodyFont(), [] { return Theme::foreground(); }, box);
        shown->setFixedWidth(40);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(shown);
        button = makeButton({}, variant, true, box);
        button->setObjectName(QString::fromLatin1(name));
        row->addWidget(button);
        row->addStretch();
        stack->addLayout(row);
        both->addWidget(box, 1, Qt::AlignBottom);
    };
    side(QStringLiteral("Merge every pair at least this alike"), acceptSlider, acceptText, merge_,
         ButtonVariant::primary, "entityBulk.merge");
    side(QStringLiteral("Keep separate every pair at most this alike"), rejectSlider, rejectText, separate_,
         ButtonVariant::outline, "entityBulk.separate");
    // The slider works in whole steps of 0 to 100 and the thresholds in fractions, so position 85
    // becomes 0.85.
    connect(acceptSlider, &QSlider::valueChanged, this, [this](int v) { setAccept(v / 100.0); });
    connect(rejectSlider, &QSlider::valueChanged, this, [this](int v) { setReject(v / 100.0); });
    connect(merge_, &QPushButton::clicked, this, [this] {
        // Filtered again at the click from the current pairs, so the decision covers what is
        // pending now. The flag passed on is true for merging and false for keeping separate.
        const auto pairs = atLeast(pending_, accept_);
        if (!pairs.empty() && apply_) apply_(pairs, true);
    });
    connect(separate_, &QPushButton::clicked, this, [this] {
        const auto pairs = atMost(pending_, reject_);
        if (!pairs.empty() && apply_) apply_(pairs, false);
    });
    column->addWidget(options);
    // setMore() and refresh() both use widgets made above, so they close the constructor; until
    // refresh() has run the buttons have no text and the sliders stand at 0.
    setMore(false);
    refresh();
}

// Replaces the whole list and keeps both thresholds. A sheet already open goes on showing the
// pairs it was opened with.
void EntityBulkToolbar::setPending(std::vector<EntitySuggestion> pending) {
    pending_ = std::move(pending);
    refresh();
}

void EntityBulkToolbar::setAccept(double value) {
    accept_ = value;
    refresh();
}

void EntityBulkToolbar::setReject(double value) {
    reject_ = value;
    refresh();
}

void EntityBulkToolbar::setMore(bool more) {
    more_ = more;
    options->setVisible(more_);
    moreButton->setText(more_ ? QStringLiteral("Fewer Options") : QStringLiteral("More Options"));
}

QString EntityBulkToolbar::sureTitle(qint64 count) {
    return QStringLiteral("Merge %1\u2026").arg(inflectedCount(count, QStringLiteral("Sure Match")));
}

void EntityBulkToolbar::refresh() {
    const auto sureCount = qint64(sure(pending_).size());
    sure_->setText(sureTitle(sureCount));
    sure_->setEnabled(sureCount > 0);
    // Moving a slider here would otherwise come back through setAccept() or setReject() and
    // overwrite the exact value: 0.917 puts the slider at 92, whose signal would then store 0.92.
    const QSignalBlocker quietAccept(acceptSlider), quietReject(rejectSlider);
    acceptSlider->setValue(int(wholePercent(accept_)));
    rejectSlider->setValue(int(wholePercent(reject_)));
    acceptText->setText(percentText(accept_));
    rejectText->setText(percentText(reject_));
    // The slider is announced with the percent text beside it, so this must follow the lines that
    // set that text.
    acceptSlider->setAccessibleDescription(acceptText->text());
    rejectSlider->setAccessibleDescription(rejectText->text());
    const auto merging = qint64(atLeast(pending_, accept_).size());
    const auto separating = qint64(atMost(pending_, reject_).size());
    merge_->setText(QStringLiteral("Merge %1").arg(inflectedCount(merging, QStringLiteral("Pair"))));
    merge_->setEnabled(merging > 0);
    separate_->setText(QStringLiteral("Keep %1 Separate").arg(inflectedCount(separating, QStringLiteral("Pair"))));
    separate_->setEnabled(separating > 0);
}

void EntityBulkToolbar::review() {
    const auto pairs = sure(pending_);
    // Nothing opens without a sure pair or while a sheet is up. The sheet deletes itself on
    // closing, which clears the pointer for the next call.
    if (pairs.empty() || sheet_) return;
    sheet_ = new EntitySureSheet(
        pairs,
        [this](const std::vector<EntitySuggestion>& ticked) {
            if (!ticked.empty() && apply_) apply_(ticked, true);
        },
        this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

void EntityBulkToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in on each side puts the one pixel outline on whole pixels and keeps it from
    // being cut at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, Theme::background());
    painter.setPen(QPen(Theme::border(), 1));
    painter.drawPath(shape);
}

// Makes one row for each pair and remembers what was unticked rather than what is ticked, so an
// empty set means every pair is chosen and nothing has to be filled in at the start.
EntitySureSheet::EntitySureSheet(std::vector<EntitySuggestion> pairs,
                                 std::function<void(const std::vector<EntitySuggestion>&)> merge, QWidget* parent)
    : QDialog(parent), pairs_(std::move(pairs)) {
    setObjectName(QStringLiteral("entityBulk.sheet"));
    setWindowTitle(QStringLiteral("Merge sure matches"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(560, 440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* title = new ToneLabel(
        QStringLiteral("Merge sure matches"), appFont(18, QFont::DemiBold), [] { return Theme::foreground(); }, this);
    column->addWidget(title);
    column->addWidget(new ToneLabel(
        QStringLiteral("Untick any pair that isn't one."), appBodyFont(), [] { return Theme::mutedForeground(); },
        this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(240);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    for (const EntitySuggestion& pair : pairs_) {
        auto* line = new QWidget(list);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        // Ticks are kept by pair id, copied into the row's closures. Two pairs with one id would
        // tick and untick together.
        const std::string id = pair.id();
        const QString names = QStringLiteral("%1 \u2194 %2").arg(qtext(pair.one.name), qtext(pair.other.name));
        auto* tick = new Checkbox(
            names, [this, id] { setTicked(id, unticked.contains(id)); }, line);
        row->addWidget(tick);
        row->addWidget(new ToneLabel(
            names, appBodyFont(), [] { return Theme::foreground(); }, line));
        row->addStretch();
        row->addWidget(new ToneLabel(
            percentText(pair.score), appBodyFont(), [] { return Theme::mutedForeground(); }, line));
        // Every row leaves a closure that redraws its box from the unticked set, so refresh() can
        // bring all rows up to date without knowing the widgets. The boxes are the sheet's
        // children and live as long as this list is used.
        repaints.push_back([this, tick, id] { tick->setLook(!unticked.contains(id), false); });
        rows->addWidget(line);
    }
    rows->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto* bottom = new QHBoxLayout;
    all_ = makeButton({}, ButtonVariant::ghost, true, this);
    connect(all_, &QPushButton::clicked, this, [this] {
        // Only a full selection is cleared. With one of three pairs unticked the first click ticks
        // all three, and the next unticks them all.
        if (ticked().size() == pairs_.size()) {
            for (const EntitySuggestion& p : pairs_) unticked.insert(p.id());
        } else {
            unticked.clear();
        }
        refresh();
    });
    bottom->addWidget(all_);
    bottom->addStretch();
    QPushButton* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, true, this);
    cancel->setShortcut(Qt::Key_Escape);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    merge_ = makeButton({}, ButtonVariant::primary, true, this);
    merge_->setDefault(true);
    connect(merge_, &QPushButton::clicked, this, [this, merge = std::move(merge)] {
        // The chosen pairs are copied out before accept() closes the sheet, and the callback runs
        // last, when the sheet is already off the screen.
        const auto chosen = ticked();
        if (chosen.empty()) return;
        accept();
        if (merge) merge(chosen);
    });
    bottom->addWidget(merge_);
    column->addLayout(bottom);
    refresh();
}

// Worked out from the unticked set at each call, in the order the pairs were given.
std::vector<EntitySuggestion> EntitySureSheet::ticked() const {
    std::vector<EntitySuggestion> out;
    for (const EntitySuggestion& p : pairs_)
        if (!unticked.contains(p.id())) out.push_back(p);
    return out;
}

void EntitySureSheet::setTicked(const std::string& id, bool on) {
    if (on) {
        unticked.erase(id);
    } else {
        unticked.insert(id);
    }
    refresh();
}

void EntitySureSheet::refresh() {
    for (const auto& repaint : repaints) repaint();
    const auto n = qint64(ticked().size());
    // Says what the next click on the button will do, by the same comparison its handler makes.
    // Merging is disabled at zero pairs, matching the early return in the merge handler.
    all_->setText(std::size_t(n) == pairs_.size() ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    merge_->setText(QStringLiteral("Merge %1").arg(inflectedCount(n, QStringLiteral("Pair"))));
    merge_->setEnabled(n > 0);
}

} // namespace qor

#include "moc_EntityBulkToolbar.cpp"
