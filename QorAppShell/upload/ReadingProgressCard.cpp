/*
 * Shows the state of the import queue as a card and turns its buttons into calls on the queue
 * model. The constructor builds the fixed widgets once and ties the model's two change signals to
 * follow(), which brings texts, visibility and rows up to date. follow() compares the model's
 * lists with the copies the card keeps and has a group of rows rebuilt only where they differ.
 * Most buttons only call the model or one of the page's callbacks, and the card changes when the
 * model signals. The stop confirmation is the exception: the card opens and closes it itself, and
 * the queue is stopped only from there.
 */
#include "upload/ReadingProgressCard.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/Banner.h"
#include "library/ImportLines.h"
#include "appearance/QorButtonStyle.h"
#include "controls/QorProgressBar.h"
#include "states/Spinner.h"
#include "appearance/SymbolLabel.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {
namespace {

ToneLabel* label(const QString& text, const QFont& font, std::function<QColor()> tone, QWidget* parent) {
    return new ToneLabel(text, font, std::move(tone), parent);
}

// Keeps a long file name on one line by cutting out its middle, so that both its start and its
// extension stay readable.
ToneLabel* middleElided(const QString& text, const QFont& font, QWidget* parent) {
    auto* name = new ToneLabel(
        text, font, [] { return Theme::foreground(); }, parent);
    name->setMiddleElided(true);
    return name;
}

// Plain digits without group separators: 12345 stays "12345" in any locale.
QString counted(std::int64_t n) { return QString::number(n); }

ToneLabel* caption(const QString& text, QWidget* parent) {
    auto* line = label(
        text, appCaptionFont(), [] { return Theme::mutedForeground(); }, parent);
    line->setWordWrap(true);
    return line;
}

} // namespace

// The first match wins, so the order of the tests is the order of importance: a queue that is both
// cancelling and pausing reads as stopping. The model's state counts only while documents wait or
// are read.
QString readingStageText(const ReadingStage& s) {
    if (s.cancelling) return QStringLiteral("Stopping and removing the files not read yet\u2026");
    if (s.pausing) return QStringLiteral("Pausing after the pages being read\u2026");
    // With nothing left to read, follow() shows the card only for failures or gaps, so this text
    // needs no case for a batch that ended well; the card is hidden then.
    if (!s.busy) return QStringLiteral("Some documents need a look");
    // There is no default case, so a compiler that checks switches can point out a state added
    // later. Running falls out of the switch to the text below it.
    switch (s.state) {
    case ImportQueueModel::ReadingState::paused:
        return QStringLiteral("Paused");
    case ImportQueueModel::ReadingState::waitingForModels:
        return QStringLiteral("Waiting for the AI models");
    case ImportQueueModel::ReadingState::running:
        break;
    }
    return QStringLiteral("Reading and filing\u2026");
}

// The second number of the pair is the page total and decides whether pages are named at all: {0,
// 0} with 2 of 3 done gives "2 of 3 documents", while {0, 5} adds "0 of 5 pages".
QString readingProgressText(const ImportCounts& shown, std::pair<std::int64_t, std::int64_t> pages) {
    QString text = QStringLiteral("%1 of %2 documents").arg(counted(shown.done()), counted(shown.total()));
    if (pages.second >= 1)
        text += QStringLiteral(" \u00b7 %1 of %2 pages").arg(counted(pages.first), counted(pages.second));
    return text;
}

// The model must be there, since the last step here already reads it. The widget pointers have no
// initial values in the class, so each one that follow() touches has to be set before that call.
// Callbacks may be left empty; they are tested at each click.
ReadingProgressCard::ReadingProgressCard(ImportQueueModel* m, Actions a, QWidget* parent)
    : QorCard(24, parent), model(m), actions(std::move(a)) {
    setAccessibleName(QStringLiteral("Reading progress"));
    QVBoxLayout* column = content();
    column->setSpacing(16);

    auto* status = new QHBoxLayout;
    stageLabel = label(
        QString(), appLabelFont(), [] { return Theme::foreground(); }, this);
    stageLabel->setObjectName(QStringLiteral("import.stage"));
    progressLabel = label(
        QString(), appBodyFont(), [] { return Theme::mutedForeground(); }, this);
    progressLabel->setObjectName(QStringLiteral("import.progress"));
    savedLabel = label(
        QString(), appBodyFont(), [] { return Theme::success(); }, this);
    savedLabel->setObjectName(QStringLiteral("import.count.Saved"));
    // The dot stands between the succeeded and failed counts and is shown only together with the
    // second, so it never trails after a lone count.
    dotLabel = label(
        QStringLiteral("\u00b7"), appBodyFont(), [] { return Theme::mutedForeground(); }, this);
    failedLabel = label(
        QString(), appBodyFont(), [] { return Theme::destructiveText(); }, this);
    failedLabel->setObjectName(QStringLiteral("import.count.Failed"));
    status->addWidget(stageLabel);
    status->addStretch(1);
    status->addWidget(progressLabel);
    status->addSpacing(0);
    status->addWidget(savedLabel);
    status->addWidget(dotLabel);
    status->addWidget(failedLabel);
    status->setSpacing(6);
    column->addLayout(status);

    progressBar = new QorProgressBar(this);
    column->addWidget(progressBar);

    // The buttons stand right under the bar, above everything that comes and goes while documents
    // are read, so that they keep their place; the stop confirmation opens just below them.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    pauseButton = makeButton(QStringLiteral("Pause"), ButtonVariant::outline, false, this);
    // One button serves both ways. It asks the model at the moment of the click instead of going
    // by its own text.
    connect(pauseButton, &QPushButton::clicked, this, [this] {
        if (model->paused())
            model->resume();
        else
            model->pause();
    });
    cancelButton = makeButton(QStringLiteral("Cancel the Rest"), ButtonVariant::ghost, false, this);
    cancelButton->setObjectName(QStringLiteral("import.cancel"));
    // Stops nothing yet; it only opens the question. The queue is stopped by the Remove button in
    // the banner.
    connect(cancelButton, &QPushButton::clicked, this, [this] { setConfirming(true); });
    auto* documents = makeButton(QStringLiteral("Go to Documents"), ButtonVariant::primary, false, this);
    documents->setObjectName(QStringLiteral("import.openDocuments"));
    connect(documents, &QPushButton::clicked, this, [this] {
        if (actions.openDocuments) actions.openDocuments();
    });
    buttons->addWidget(pauseButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(documents);
    column->addLayout(buttons);

    // Both answers are made before the banner because its constructor takes them. Keep Reading is
    // also kept as a member, since setConfirming() moves the focus to it.
    keepReading = makeButton(QStringLiteral("Keep Reading"), ButtonVariant::outline, true);
    auto* remove = makeButton(QStringLiteral("Remove"), ButtonVariant::destructive, true);
    remove->setObjectName(QStringLiteral("import.cancel.confirm"));
    stopBanner = new Banner(Banner::Style::warning, QStringLiteral("exclamationmark.triangle"),
                            QStringLiteral("Remove the files not read yet?"),
                            QStringLiteral("Saved documents stay, and so do the ones being read again. You can add "
                                           "the files again later."),
                            {keepReading, remove}, this);
    // Hidden explicitly, so that showing the card doesn't bring the question up with it; a child
    // hidden this way stays hidden until it is shown itself.
    stopBanner->hide();
    connect(keepReading, &QPushButton::clicked, this, [this] { setConfirming(false); });
    // The question closes first, so that the card is already back in its normal state when the
    // model's changes from stop() arrive.
    connect(remove, &QPushButton::clicked, this, [this] {
        setConfirming(false);
        model->stop();
    });
    column->addWidget(stopBanner);

    lockNote = new QWidget(this);
    auto* note = new QHBoxLayout(lockNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(12);
    auto* noteText = label(
        QStringLiteral("Locking the screen, or leaving the computer idle, pauses reading until you unlock. To read "
                       "on, turn on Finish imports while locked."),
        appCaptionFont(), [] { return Theme::mutedForeground(); }, lockNote);
    noteText->setWordWrap(true);
    auto* security = makeButton(QStringLiteral("Open Security Settings"), ButtonVariant::outline, true, lockNote);
    connect(security, &QPushButton::clicked, this, [this] {
        if (actions.openSettings) actions.openSettings();
    });
    note->addWidget(noteText, 1);
    note->addWidget(security);
    column->addWidget(lockNote);

    // A widget of its own, not just a layout as in the two lists below, because its minimum height
    // is what holds the space open between one document and the next.
    readingRows = new QWidget(this);
    auto* readingColumn = new QVBoxLayout(readingRows);
    readingColumn->setContentsMargins(0, 0, 0, 0);
    readingColumn->setSpacing(6);
    column->addWidget(readingRows);

    // This call sets failureSection, failureRows and failureNote, so it must come before the lines
    // that use the section as a parent. The returned layout is that of the whole section, which
    // puts the retry row under the rows and their note.
    QVBoxLayout* failures = listSection(QStringLiteral("Couldn't be read"), failureSection, failureRows, failureNote);
    auto* retry = makeButton(QStringLiteral("Retry Failed"), ButtonVariant::outline, true, failureSection);
    retry->setObjectName(QStringLiteral("import.retryFailed"));
    connect(retry, &QPushButton::clicked, this, [this] { model->retryFailed(); });
    auto* retryRow = new QHBoxLayout;
    retryRow->addWidget(retry);
    retryRow->addStretch(1);
    failures->addLayout(retryRow);
    column->addWidget(failureSection);

    QVBoxLayout* gaps = listSection(QStringLiteral("Saved with gaps"), gapSection, gapRows, gapNote);
    gaps->addWidget(
        caption(QStringLiteral("Click a document to open it. Dismiss takes it off this list."), gapSection));
    column->addWidget(gapSection);

    // Both signals lead to the same full update, so it doesn't matter which of them comes first or
    // whether both come for one change. The direct call at the end fills the card for a queue that
    // was already at work before the card was made.
    connect(model, &ImportQueueModel::countsChanged, this, &ReadingProgressCard::follow);
    connect(model, &ImportQueueModel::stateChanged, this, &ReadingProgressCard::follow);
    follow();
}

// A list of the card's own under its head, with a note below the rows that says what the rows leave out.
QVBoxLayout* ReadingProgressCard::listSection(const QString& head, QWidget*& section, QVBoxLayout*& rows,
                                              QLabel*& note) {
    // The three references are the caller's members, filled in here. The rows layout starts empty
    // and the note without text; fillFailures() and fillGaps() supply both later.
    section = new QWidget(this);
    auto* list = new QVBoxLayout(section);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    list->addWidget(label(
        head, appFont(12, QFont::Medium), [] { return Theme::mutedForeground(); }, section));
    rows = new QVBoxLayout;
    rows->setSpacing(8);
    // Added before the note, so that rows put in later still appear above it. The section's layout
    // owns this one from here on.
    list->addLayout(rows);
    note = caption(QString(), section);
    list->addWidget(note);
    return list;
}

// Waiting documents count as well, so a paused queue with 3 queued and 0 being read is still busy.
bool ReadingProgressCard::busy() const {
    const ImportCounts& counts = model->counts();
    return counts.queued + counts.reading >= 1;
}

bool ReadingProgressCard::wanted() const { return busy() || model->counts().failed >= 1 || !model->flagged().empty(); }

// Safe to call at any time and as often as needed, since it works everything out again from the
// model. The rows are refilled before the visibility lines, because those go by the kept copies
// and not by the model.
void ReadingProgressCard::follow() {
    const bool working = busy();
    // During work the numbers are those of the running batch, so the bar measures this batch
    // alone. Once idle they are the model's overall counts: 5 saved and 2 failed read "5 succeeded
    // · 2 failed".
    const ImportCounts shown = working ? model->batch() : model->counts();
    stageLabel->setText(readingStageText({model->cancelling(), model->pausing(), working, model->readingState()}));
    progressLabel->setVisible(working);
    progressLabel->setText(readingProgressText(shown, model->batchPages()));
    savedLabel->setVisible(!working);
    savedLabel->setText(QStringLiteral("%1 succeeded").arg(counted(shown.saved)));
    dotLabel->setVisible(!working && shown.failed >= 1);
    failedLabel->setVisible(!working && shown.failed >= 1);
    failedLabel->setText(QStringLiteral("%1 failed").arg(counted(shown.failed)));
    progressBar->setProgress(double(shown.done()), double(shown.total()));
    lockNote->setVisible(working && !VaultSessionModel::keepWorkingWhileLocked());
    // While a pause is still taking effect both buttons go away. They return once it has, with the
    // first one now saying Resume.
    const bool offered = working && !model->pausing();
    pauseButton->setVisible(offered);
    cancelButton->setVisible(offered);
    pauseButton->setText(model->paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    // The object name follows the button's present role, so looking it up as import.pause finds
    // nothing while the queue is paused.
    pauseButton->setObjectName(model->paused() ? QStringLiteral("import.resume") : QStringLiteral("import.pause"));
    styleButton(pauseButton, model->paused() ? ButtonVariant::primary : ButtonVariant::outline, false);
    // Rows are rebuilt only on a real difference. Doing it on every signal would restart the
    // spinners and take the focus from a button inside a row each time a count moves.
    if (model->reading() != shownReading) fillReading();
    if (model->failures() != shownFailures) fillFailures();
    // The flag is compared as well, because more documents can wait behind the list while the
    // listed ones stay the same, and the note depends on it.
    if (model->flagged() != shownGaps || model->flaggedMore() != shownGapsMore) fillGaps();
    // While documents are read the rows keep the height of the most shown so far, so that one
    // ending before the next begins does not move the failures below them.
    if (!working) readingRows->setMinimumHeight(0);
    // Once a height is held, the empty box stays visible while work goes on. If two rows needed 50
    // pixels and both end, 50 blank pixels remain until the next document starts; when work is
    // over the height is 0 and the box hides.
    readingRows->setVisible(!shownReading.empty() || (working && readingRows->minimumHeight() > 0));
    failureSection->setVisible(!shownFailures.empty());
    gapSection->setVisible(!shownGaps.empty());
    // Hiding the card here also closes an open stop confirmation, through hideEvent().
    setVisible(wanted());
}

void ReadingProgressCard::fillReading() {
    shownReading = model->reading();
    // Only direct children are rows. Without that limit the search would also return the spinners
    // and labels inside them, which go with their row.
    for (QWidget* row : readingRows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) retireWidget(row);
    for (const ReadingProgress& progress : shownReading) {
        auto* row = new QWidget(readingRows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new Spinner(16, row));
        line->addWidget(middleElided(QString::fromStdString(progress.name), appBodyFont(), row), 1);
        line->addWidget(label(
            readingStepText(progress), appCaptionFont(), [] { return Theme::mutedForeground(); }, row));
        // Joins name and step into one phrase for assistive technology, as in "a.pdf, " followed
        // by the step text.
        row->setAccessibleName(QString::fromStdString(progress.name) + QStringLiteral(", ") +
                               readingStepText(progress));
        readingRows->layout()->addWidget(row);
    }
    // Measured after the new rows are in, and only ever raised here: going from three rows to one
    // keeps the height of three. follow() sets it back to 0 when work ends.
    readingRows->setMinimumHeight(std::max(readingRows->minimumHeight(), readingRows->layout()->sizeHint().height()));
}

void ReadingProgressCard::fillFailures() {
    // The copy is taken first; it is what follow() compares with next time and what the rows and
    // the note below are built from.
    shownFailures = model->failures();
    retireLayoutItems(failureRows);
    for (const ImportFailure& failure : shownFailures) {
        const QString name = QString::fromStdString(failure.name);
        auto* row = new QWidget(failureSection);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(makeSymbolLabel(
                            QStringLiteral("xmark.circle.fill"), [] { return Theme::destructive(); }, 17, row),
                        0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(middleElided(name, appLabelFont(), row));
        auto* reason = label(
            ImportQueueModel::failureText(failure), appCaptionFont(), [] { return Theme::destructiveText(); }, row);
        reason->setWordWrap(true);
        reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(reason);
        line->addLayout(texts, 1);
        // Whether another try makes sense is the model's decision for each failure, so some rows
        // have no such button.
        if (ImportQueueModel::readingAgainCanHelp(failure)) {
            auto* again = makeButton(QStringLiteral("Read Again"), ButtonVariant::outline, true, row);
            again->setObjectName(QStringLiteral("import.readAgainFailed"));
            again->setAccessibleName(QStringLiteral("Read Again, ") + name);
            // The id is captured by value. The failure belongs to a list that the next refill
            // replaces, so a reference to it would dangle by the time of a click.
            connect(again, &QPushButton::clicked, this, [this, id = failure.id] { model->readAgain(id); });
            line->addWidget(again, 0, Qt::AlignTop);
        }
        // A failure whose document is already saved gets no Remove button.
        if (!failure.saved) {
            auto* remove = makeButton(QStringLiteral("Remove"), ButtonVariant::ghost, true, row);
            remove->setObjectName(QStringLiteral("import.removeFailed"));
            remove->setAccessibleName(QStringLiteral("Remove ") + name);
            connect(remove, &QPushButton::clicked, this,
                    [this, id = failure.id, name] { model->removeFailed(id, name); });
            line->addWidget(remove, 0, Qt::AlignTop);
        }
        failureRows->addWidget(row);
    }
    const auto failed = model->counts().failed;
    const auto rows = static_cast<std::int64_t>(shownFailures.size());
    // The list may hold fewer rows than the number of failures: 50 rows with 120 failed gives
    // "Showing 50 of 120", while 50 of 50 hides the note. The size is cast to a signed number so
    // that both sides compare as the same type.
    failureNote->setVisible(rows < failed);
    failureNote->setText(QStringLiteral("Showing %1 of %2. Retry Failed covers all of them; Documents can filter by "
                                        "Couldn't be read.")
                             .arg(counted(rows), counted(failed)));
}

// Each row opens its document from its name and notes, or reads it again, or takes it off the list.
void ReadingProgressCard::fillGaps() {
    // Both values are copied together, as follow() checks both before it calls this again.
    shownGaps = model->flagged();
    shownGapsMore = model->flaggedMore();
    retireLayoutItems(gapRows);
    for (const FlaggedDocument& gap : shownGaps) {
        const QString name = QString::fromStdString(gap.name);
        QStringList notes;
        for (const std::string& note : gap.notes) notes << QString::fromStdString(note);
        auto* row = new QWidget(gapSection);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        // The button has no text of its own. The symbol, name and notes are laid out inside it as
        // labels, which makes the whole area one target for mouse and keyboard.
        auto* opener = new QPushButton(row);
        opener->setObjectName(QStringLiteral("import.openGap"));
        opener->setFlat(true);
        opener->setCursor(Qt::PointingHandCursor);
        opener->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        // As tall as its wrapped notes: a button's own height is that of one line of text.
        QSizePolicy tall(QSizePolicy::Preferred, QSizePolicy::Preferred);
        tall.setHeightForWidth(true);
        opener->setSizePolicy(tall);
        // With no button text to read out, assistive technology depends on this name for the
        // document and its notes.
        opener->setAccessibleName(name + QStringLiteral(", ") + notes.join(QStringLiteral(", ")));
        opener->setAccessibleDescription(QStringLiteral("Opens the document"));
        auto* face = new QHBoxLayout(opener);
        face->setContentsMargins(0, 0, 0, 0);
        face->setSpacing(12);
        QLabel* mark = makeSymbolLabel(
            QStringLiteral("exclamationmark.triangle.fill"), [] { return Theme::warning(); }, 15, opener);
        face->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* shownName = label(
            name, appLabelFont(), [] { return Theme::accent(); }, opener);
        shownName->setMiddleElided(true);
        texts->addWidget(shownName);
        auto* shownNotes = label(
            notes.join(QStringLiteral(", ")), appCaptionFont(), [] { return Theme::warning(); }, opener);
        shownNotes->setWordWrap(true);
        texts->addWidget(shownNotes);
        face->addLayout(texts, 1);
        // The labels cover most of the button, so mouse events have to pass through them for it to
        // get its hovers and clicks.
        for (QWidget* part :
             {static_cast<QWidget*>(mark), static_cast<QWidget*>(shownName), static_cast<QWidget*>(shownNotes)})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(opener, &QPushButton::clicked, this, [this, id = gap.id] {
            if (actions.open) actions.open(id);
        });
        line->addWidget(opener, 1);
        auto* again = makeButton(QStringLiteral("Read Again"), ButtonVariant::outline, true, row);
        again->setObjectName(QStringLiteral("import.readAgainGap"));
        again->setToolTip(QStringLiteral("Read this document again with the current AI models"));
        again->setAccessibleName(QStringLiteral("Read Again, ") + name);
        connect(again, &QPushButton::clicked, this, [this, id = gap.id] { model->readAgain(id); });
        line->addWidget(again, 0, Qt::AlignTop);
        auto* dismiss = makeButton(QStringLiteral("Dismiss"), ButtonVariant::ghost, true, row);
        dismiss->setObjectName(QStringLiteral("import.dismissGap"));
        dismiss->setAccessibleName(QStringLiteral("Dismiss, ") + name);
        connect(dismiss, &QPushButton::clicked, this, [this, id = gap.id] { model->dismissFlags(id); });
        line->addWidget(dismiss, 0, Qt::AlignTop);
        gapRows->addWidget(row);
    }
    // Only the fact that more exist is known here, not how many, so the note names just the number
    // of rows shown.
    gapNote->setVisible(shownGapsMore);
    gapNote->setText(QStringLiteral("Showing the first %1. Read Again or Dismiss one to bring the next into view.")
                         .arg(counted(static_cast<std::int64_t>(shownGaps.size()))));
}

// Opens or closes the stop question. The banner is shown before the focus moves, since a hidden
// button can't take it. The focus goes to Keep Reading, so that pressing Space straight away
// removes nothing.
void ReadingProgressCard::setConfirming(bool on) {
    stopBanner->setVisible(on);
    if (!on) return;
    keepReading->setFocus(Qt::OtherFocusReason);
    announce(this, QStringLiteral("Remove the files not read yet? Choose Keep Reading or Remove."));
}

// Escape reaches the card when the focused button leaves it unhandled. It is used up only while
// the question is open; otherwise it goes on to the base class, so whatever surrounds the card can
// still react to it.
void ReadingProgressCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && stopBanner->isVisible()) {
        setConfirming(false);
        return;
    }
    QorCard::keyPressEvent(event);
}

// An open question doesn't outlast the card's being hidden, so no one comes back to a Remove
// button they had forgotten.
void ReadingProgressCard::hideEvent(QHideEvent* event) {
    QorCard::hideEvent(event);
    stopBanner->hide();
}

} // namespace qor

#include "moc_ReadingProgressCard.cpp"
