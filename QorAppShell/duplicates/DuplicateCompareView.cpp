/*
 * Builds the comparison sheet and drives the load of its pair. New inputs update the texts and
 * buttons at once, but panes are rebuilt only when the pair or the reload count changes. A load
 * drops the old panes and controllers, shows the spinner, reads both documents on the library lane
 * and ends in either linked panes or an error page, with loaded emitted in both cases. The buttons
 * decide nothing themselves: they look up the callbacks in the current inputs when clicked, so
 * replacing the inputs needs no reconnecting.
 */
#include "duplicates/DuplicateCompareView.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/ToneLabel.h"
#include "documentpage/PdfController.h"
#include "duplicates/FlipView.h"
#include "states/EmptyState.h"
#include "states/Spinner.h"

#include <theme/Theme.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>

namespace qor {
namespace {

// A bar of the sheet with a hairline on the side towards the content.
class SheetBar : public QWidget {
public:
    SheetBar(bool lineBelow, QWidget* parent) : QWidget(parent), below(lineBelow) {}

protected:
    // The hairline is one pixel inside the bar, painted over the background: for a bar 40 high it
    // lies at y = 39 when it belongs below and at y = 0 when it belongs above.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::background());
        painter.fillRect(QRect(0, below ? height() - 1 : 0, width(), 1), Theme::border());
    }

private:
    bool below;
};

} // namespace

DuplicateCompareView::DuplicateCompareView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("compare"));
    // The minimum width of 640 is under ComparePanes::stackBelow (760), so the sheet can be
    // narrowed far enough for the panes to stack.
    setMinimumSize(640, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new SheetBar(true, this);
    auto* top = new QHBoxLayout(header);
    top->setContentsMargins(12, 8, 12, 8);
    top->setSpacing(8);
    auto* title = new ToneLabel(
        QStringLiteral("Compare"), appFont(14, QFont::Medium), [] { return Theme::foreground(); }, header);
    markAccessibleHeading(title);
    top->addWidget(title);
    names = new ToneLabel(
        {}, appCaptionFont(), [] { return Theme::mutedForeground(); }, header);
    names->setMiddleElided(true);
    names->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(names, 1);
    flipSwitch = new QCheckBox(QStringLiteral("Flip"), header);
    flipSwitch->setFont(appCaptionFont());
    flipSwitch->setToolTip(QStringLiteral("Show the two in the same spot by turns (View \u25B8 Flip)"));
    // A click on the box and a call from a menu both end in setFlip, which keeps box, flag and
    // panes in step.
    connect(flipSwitch, &QCheckBox::toggled, this, &DuplicateCompareView::setFlip);
    top->addWidget(flipSwitch);
    position = new ToneLabel(
        {}, appCaptionFont(), [] { return Theme::mutedForeground(); }, header);
    top->addWidget(position);
    previous_ = makeButton(QString(), ButtonVariant::outline, true, header);
    next_ = makeButton(QString(), ButtonVariant::outline, true, header);
    for (auto [button, symbol, label, offset] : {std::tuple{previous_, "chevron.left", "Previous Pair", -1},
                                                 std::tuple{next_, "chevron.right", "Next Pair", 1}}) {
        // Styled here a second time because these two buttons carry a symbol and no text; the
        // label survives as tooltip and accessible name.
        styleButton(button, ButtonVariant::outline, true, true);
        setButtonSymbol(button, QString::fromLatin1(symbol));
        button->setToolTip(QString::fromLatin1(label));
        button->setAccessibleName(QString::fromLatin1(label));
        // The offset is copied into the lambda, as the loop variable is gone by the time of a
        // click. The callback is looked up at that moment, and an unset one makes the click do
        // nothing.
        connect(button, &QPushButton::clicked, this, [this, o = offset] {
            if (in.step) in.step(o);
        });
        top->addWidget(button);
    }
    // The sheet is a window of its own, so the Go menu's step keys are free in it.
    for (const auto& [button, command] : {std::pair{previous_, "go.previous"}, std::pair{next_, "go.next"}}) {
        const QString name = QString::fromLatin1(command);
        // Replaces the plain tooltip with one that adds the keys. It reads the accessible name, so
        // the loop above has to run first.
        button->setToolTip(QStringLiteral("%1 (%2)").arg(button->accessibleName(), CommandKeys::text(name)));
        // A command may have several key sequences, and each gets its own shortcut. They go
        // through click(), which does nothing on a disabled button, so the keys stop at the first
        // and last pair just as the mouse does.
        for (const QKeySequence& keys : CommandKeys::keys(name))
            connect(new QShortcut(keys, this), &QShortcut::activated, button, &QPushButton::click);
    }
    column->addWidget(header);

    auto* body = new QWidget(this);
    content = new QStackedLayout(body);
    loading = new QWidget(body);
    auto* spin = new QVBoxLayout(loading);
    auto* spinner = new Spinner(16, loading);
    spinner->setAccessibleName(QStringLiteral("Loading documents"));
    spin->addWidget(spinner, 0, Qt::AlignCenter);
    // The first widget added to a QStackedLayout becomes the current one, so the spinner shows
    // even before the first load.
    content->addWidget(loading);
    column->addWidget(body, 1);

    auto* footer = new SheetBar(false, this);
    auto* bottom = new QHBoxLayout(footer);
    bottom->setContentsMargins(12, 8, 12, 8);
    bottom->setSpacing(8);
    closeButton = makeButton(QStringLiteral("Close"), ButtonVariant::ghost, true, footer);
    connect(closeButton, &QPushButton::clicked, this, [this] {
        if (in.close) in.close();
    });
    bottom->addWidget(closeButton);
    bottom->addStretch();
    // The note and its Undo button share one widget so that refresh can show or hide them
    // together.
    keptNote = new QWidget(footer);
    auto* note = new QHBoxLayout(keptNote);
    note->setContentsMargins(0, 0, 0, 0);
    keptText = new ToneLabel(
        {}, appCaptionFont(), [] { return Theme::foreground(); }, keptNote);
    keptText->setMiddleElided(true);
    note->addWidget(keptText, 1);
    QPushButton* undo = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true, keptNote);
    undo->setObjectName(QStringLiteral("compare.undo"));
    connect(undo, &QPushButton::clicked, this, [this] {
        if (in.undoKeep) in.undoKeep();
    });
    note->addWidget(undo);
    bottom->addWidget(keptNote, 1);
    const std::tuple<const char*, const char*, int> decisions[] = {
        {"Keep Both", "Nothing is deleted", 0},
        {"Keep New", "Deletes the existing one after you confirm", 1},
        {"Keep Existing", "Deletes the new one after you confirm", 2}};
    for (const auto& [label, hint, which] : decisions) {
        QPushButton* b = makeButton(QString::fromLatin1(label), ButtonVariant::outline, true, footer);
        b->setToolTip(QString::fromLatin1(hint));
        b->setAccessibleDescription(QString::fromLatin1(hint));
        // The number picks the callback: 0 keeps both, 1 the new document, 2 the existing one.
        // Only keeping both is handed the undo stack, read from the inputs at the time of the
        // click.
        connect(b, &QPushButton::clicked, this, [this, which = which] {
            if (which == 0 && in.keepBoth) in.keepBoth(in.undoManager);
            if (which == 1 && in.keepNew) in.keepNew();
            if (which == 2 && in.keepExisting) in.keepExisting();
        });
        bottom->addWidget(b);
    }
    column->addWidget(footer);
}

// Finds a button by its exact text anywhere in the sheet, so renaming a label also changes what
// callers must ask for. Null when none matches.
QPushButton* DuplicateCompareView::button(const QString& title) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == title) return b;
    return nullptr;
}

// The two items that delete have longer texts than their buttons, so of these only "Keep Both"
// also works as an argument to button().
QStringList DuplicateCompareView::fileItems() const {
    if (in.deleting) return {};
    return {QStringLiteral("Keep Both"), QStringLiteral("Keep New, Delete Existing\u2026"),
            QStringLiteral("Keep Existing, Delete New\u2026")};
}

// isVisible also needs the sheet itself to be on screen, so the text is empty before it is shown,
// even with a position set.
QString DuplicateCompareView::pairText() const { return position->isVisible() ? position->text() : QString(); }

void DuplicateCompareView::setInputs(Inputs inputs) {
    in = std::move(inputs);
    refresh();
    // The key joins both ids and the reload count, for example "12 7 0". Inputs that change only
    // the callbacks, the position or the kept row give the same key and leave the panes with their
    // page and scale. The key starts out empty, so the first inputs load.
    const QString key = QStringLiteral("%1 %2 %3").arg(in.newRow.id).arg(in.existing.id).arg(reloads);
    if (key != loadKey) load();
}

void DuplicateCompareView::reload() {
    // Raising the count gives the same pair a new key, which load records; the next setInputs then
    // sees no change and does not load again.
    ++reloads;
    load();
}

void DuplicateCompareView::refresh() {
    names->setFullText(QString::fromStdString(in.newRow.name) + QStringLiteral(" and ") +
                       QString::fromStdString(in.existing.name));
    position->setVisible(in.position.has_value());
    if (in.position)
        position->setText(QStringLiteral("Pair %1 of %2").arg(in.position->first + 1).arg(in.position->second));
    // The index counts from 0. With a position of 0 and 3 the text is "Pair 1 of 3", previous is
    // off and next is on since 0 < 2; at index 2 next goes off. Without a position both stay on
    // and the step callback decides.
    previous_->setEnabled(!in.position || in.position->first >= 1);
    next_->setEnabled(!in.position || in.position->first < in.position->second - 1);
    keptNote->setVisible(in.kept.has_value());
    if (in.kept)
        keptText->setFullText(QStringLiteral("Kept both: \u201C") + QString::fromStdString(in.kept->name) +
                              QStringLiteral("\u201D."));
}

void DuplicateCompareView::setFlip(bool on) {
    // Kept apart from the panes because there may be none while a pair loads; load applies it to
    // the new ones.
    flip_ = on;
    if (flipSwitch->isChecked() != on) {
        // Without the blocker, setChecked would emit toggled and enter setFlip again. After a
        // click the box already has the new state and this is skipped.
        const QSignalBlocker quiet(flipSwitch);
        flipSwitch->setChecked(on);
    }
    if (panes_) panes_->setFlip(on);
}

void DuplicateCompareView::load() {
    // Recorded before the read starts, so inputs for the same pair that arrive meanwhile don't
    // start a second one.
    loadKey = QStringLiteral("%1 %2 %3").arg(in.newRow.id).arg(in.existing.id).arg(reloads);
    // Both panes start afresh: first page, default scale, no find.
    retireWidget(std::exchange(panes_, nullptr));
    // Both are null on the first load, where delete does nothing.
    delete left_;
    delete right_;
    left_ = new PdfController(this);
    right_ = new PdfController(this);
    state_ = State::loading;
    content->setCurrentWidget(loading);
    // Without a store the sheet stays on the spinner and loaded is not emitted.
    if (!in.store) return;
    AppTasks::shared().library(
        this, [a = in.newRow, b = in.existing](ImportStore& store) { return ComparePair::load(store, a, b); },
        [this](const Outcome<ComparePair>& pair) {
            // An error page from an earlier load goes only now; until here the spinner covered it.
            retireWidget(std::exchange(failure, nullptr));
            if (!pair.ok()) {
                state_ = State::failed;
                failure = new EmptyState(QStringLiteral("exclamationmark.triangle"),
                                         QStringLiteral("These documents can't be shown"), userMessage(pair.error()),
                                         EmptyState::Action{QStringLiteral("Try Again"), [this] { reload(); }}, this);
                content->addWidget(failure);
                content->setCurrentWidget(failure);
                emit loaded();
                return;
            }
            state_ = State::loaded;
            panes_ = new ComparePanes(pair.value(), left_, right_, this);
            // The panes must be in the stack before they can be made its current widget.
            content->addWidget(panes_);
            content->setCurrentWidget(panes_);
            // Carries the flip setting over, so stepping to another pair with Flip on shows that
            // pair flipping too.
            panes_->setFlip(flip_);
            emit loaded();
        });
}

} // namespace qor

#include "moc_DuplicateCompareView.cpp"
