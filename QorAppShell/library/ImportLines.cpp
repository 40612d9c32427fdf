/*
 * Builds the text and widgets that follow the import queue model, which stays the one holder of
 * state: the widgets keep no copy of it. Buttons call the model; its signals then run follow(),
 * which reads the model afresh and sets text, marks and visibility. The constructors end with a
 * call to follow(), since signals tell of changes and not of the state found at the start. The
 * model pointer is used without a null check and has to outlive the widgets' use of it.
 */
#include "library/ImportLines.h"

#include "appearance/TextHelpers.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/MeasuredLabel.h"
#include "controls/Banner.h"
#include "controls/Hairline.h"
#include "library/ImportQueueModel.h"
#include "appearance/QorButtonStyle.h"
#include "states/Spinner.h"
#include "appearance/SymbolLabel.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include <store/documents/DocumentStore.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qor {

// The page kind leaves the switch and is worded by its counts: with 0 pages read of 4 it gives
// "Reading pages: 0 of 4".
QString readingStepText(const ReadingStep& step) {
    switch (step.kind) {
    case ReadingStep::Kind::summary:
        return QStringLiteral("Writing summary");
    case ReadingStep::Kind::card:
        return QStringLiteral("Building card");
    case ReadingStep::Kind::pages:
        break;
    }
    // No page count is known yet. homeImportText() compares with this exact text to leave the step
    // out, so the two literals have to change together.
    if (!step.pageCount) return QStringLiteral("Reading\u2026");
    return QStringLiteral("Reading pages: %1 of %2").arg(step.pagesRead).arg(*step.pageCount);
}

QString readingStepText(const ReadingProgress& progress) { return readingStepText(progress.step); }

QString homeImportText(const ImportQueueModel& model) {
    // Asked before readingState(): pause() sets the paused flag first and the pausing one after
    // it, so the switch below would say "Paused" while pages are still being read.
    if (model.pausing()) return QStringLiteral("Pausing after the pages being read\u2026");
    const ImportCounts& batch = model.batch();
    const QString counts = QStringLiteral(" \u00b7 %1 of %2 read").arg(batch.done()).arg(batch.total());
    switch (model.readingState()) {
    case ImportQueueModel::ReadingState::paused:
        return QStringLiteral("Paused") + counts;
    case ImportQueueModel::ReadingState::waitingForModels:
        return QStringLiteral("Waiting for the AI models") + counts;
    case ImportQueueModel::ReadingState::running:
        break;
    }
    // The documents done of all of them, as the toolbar and the Import page count them too.
    QString text = QStringLiteral("Reading") + counts;
    // A step that says no more than the line's own "Reading" is left out.
    if (!model.reading().empty())
        if (const QString step = readingStepText(model.reading().front()); step != QStringLiteral("Reading\u2026"))
            text += QStringLiteral(" \u00b7 ") + step;
    // With 2 of 5 done and the first document at its summary, this is "Reading · 2 of 5 read ·
    // Writing summary". Further documents being read are not named.
    return text;
}

HomeImportLine::HomeImportLine(ImportQueueModel* m, std::function<void()> show, QWidget* parent)
    : QWidget(parent), model(m), mark(new QStackedWidget(this)),
      pausedMark(makeSymbolLabel(
          QStringLiteral("pause.circle"), [] { return Theme::mutedForeground(); }, 16, this)),
      waitingMark(makeSymbolLabel(
          QStringLiteral("hourglass"), [] { return Theme::mutedForeground(); }, 16, this)),
      status(new QLabel(this)), action(makeButton(QString(), ButtonVariant::outline, true, this)) {
    setObjectName(QStringLiteral("home.importLine"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Importing"), this);
    title->setFont(appFont(16, QFont::DemiBold));
    auto* link = makeButton(QStringLiteral("Show Import"), ButtonVariant::ghost, true, this);
    link->setObjectName(QStringLiteral("home.showImport"));
    // An empty function is allowed for show; calling one unchecked would throw.
    connect(link, &QPushButton::clicked, this, [show = std::move(show)] {
        if (show) show();
    });
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(link);
    column->addLayout(header);
    column->addWidget(makeHairline(this));

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The order of these three gives the indices follow() picks by: 0 running, 1 paused, 2 waiting
    // for the models.
    mark->addWidget(new Spinner(16, mark));
    mark->addWidget(pausedMark);
    mark->addWidget(waitingMark);
    mark->setFixedSize(16, 16);
    status->setObjectName(QStringLiteral("home.import"));
    status->setFont(appBodyFont());
    status->setTextFormat(Qt::PlainText);
    row->addWidget(mark);
    row->addWidget(status, 1);
    row->addWidget(action);
    // A layout has no minimum height of its own, so the row gets a widget to carry it; the line
    // then keeps its height when the button hides.
    auto* rowBox = new QWidget(this);
    rowBox->setLayout(row);
    rowBox->setMinimumHeight(44);
    row->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rowBox);
    column->addWidget(makeHairline(this));

    connect(action, &QPushButton::clicked, this, &HomeImportLine::press);
    // Pausing and the models' readiness come with stateChanged, progress with countsChanged; the
    // text draws on both.
    connect(model, &ImportQueueModel::stateChanged, this, &HomeImportLine::follow);
    connect(model, &ImportQueueModel::countsChanged, this, &HomeImportLine::follow);
    follow();
}

void HomeImportLine::follow() {
    // The line is about an import: it shows while documents wait or reading is paused.
    const ImportCounts& counts = model->counts();
    // A paused queue keeps the line even with nothing waiting, so that Resume stays within reach.
    setVisible(model->paused() || counts.queued + counts.reading > 0);
    const auto state = model->readingState();
    mark->setCurrentIndex(state == ImportQueueModel::ReadingState::running ? 0 : model->paused() ? 1 : 2);
    status->setText(homeImportText(*model));
    // While reading waits for the models there is nothing to pause or resume, so no button is
    // offered.
    const bool offered = model->paused() || state == ImportQueueModel::ReadingState::running;
    action->setVisible(offered);
    action->setText(model->paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    // The name follows the button's role: a lookup has to use the one that fits the present state.
    action->setObjectName(model->paused() ? QStringLiteral("home.resume") : QStringLiteral("home.pause"));
    styleButton(action, model->paused() ? ButtonVariant::primary : ButtonVariant::outline, true);
    // While pausing, the button already reads Resume; a press then would start reading again
    // before the stop has finished.
    action->setEnabled(!model->pausing());
}

// Goes by the model's state at the click, not by the button's label. pause() returns before the
// pages being read are given back, hence "Pausing" and not "Paused".
void HomeImportLine::press() {
    if (model->paused()) {
        model->resume();
        announce(this, QStringLiteral("Resumed"));
        return;
    }
    model->pause();
    announce(this, QStringLiteral("Pausing"));
}

ImportMessageLine::ImportMessageLine(ImportQueueModel* m, QWidget* parent) : QWidget(parent), model(m) {
    setObjectName(QStringLiteral("import.messageLine"));
    auto* dismiss = makeButton(QStringLiteral("Dismiss"), ButtonVariant::ghost, true);
    dismiss->setObjectName(QStringLiteral("import.message.dismiss"));
    // Clearing the message makes the model emit messageChanged, and follow() then hides the line.
    connect(dismiss, &QPushButton::clicked, this, [this] { model->showMessage(std::nullopt); });
    errorBanner = new Banner(Banner::Style::destructive, QStringLiteral("exclamationmark.octagon"), QString(),
                             std::nullopt, {dismiss}, this);
    plain = new MeasuredLabel(this);
    plain->setObjectName(QStringLiteral("import.message"));
    plain->setFont(appBodyFont());
    // Messages can hold file names, which must not be taken for markup.
    plain->setTextFormat(Qt::PlainText);
    plain->setWordWrap(true);
    plain->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keepTextTone(plain, Theme::Color::mutedForeground);
    // A summary stays until it is read, so it has a way to go as well.
    plainDismiss = makeButton(QStringLiteral("Dismiss"), ButtonVariant::ghost, true);
    plainDismiss->setObjectName(QStringLiteral("import.message.dismissText"));
    connect(plainDismiss, &QPushButton::clicked, this, [this] { model->showMessage(std::nullopt); });
    auto* plainRow = new QHBoxLayout;
    plainRow->setContentsMargins(0, 0, 0, 0);
    plainRow->addWidget(plain, 1);
    // Keeps the button beside the first line when the text wraps.
    plainRow->addWidget(plainDismiss, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(errorBanner);
    column->addLayout(plainRow);
    connect(model, &ImportQueueModel::messageChanged, this, &ImportMessageLine::follow);
    follow();
}

// Shows either the banner or the plain text with its button, never both.
void ImportMessageLine::follow() {
    const auto& message = model->message();
    setVisible(message.has_value());
    errorBanner->setVisible(message && model->messageIsError());
    plain->setVisible(message && !model->messageIsError());
    plainDismiss->setVisible(message && !model->messageIsError());
    // The old text stays in the hidden widgets; what follows reads the message and needs one.
    if (!message) return;
    // A file's name in the message may break where it has no space, so that it never widens the page.
    if (model->messageIsError()) {
        errorBanner->setText(breakableText(*message), std::nullopt);
        // Takes the message as the model has it, without the changes made for line breaking. Plain
        // messages are not announced here.
        announce(this, *message);
    } else {
        plain->setText(breakableText(*message));
    }
}

} // namespace qor

#include "moc_ImportLines.cpp"
