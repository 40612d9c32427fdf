/*
 * Turns the state of ModelsModel into widgets: a download row, a status row, and the banner whose
 * strip holds one of them or content of its own. All three listen to the model's changed signal
 * and read the model afresh in their follow method. The status row and the banner first reduce
 * that state to a Kind and rebuild only when it, or a detail compared along with it, differs. The
 * banner also drives the model: when its strip comes on screen it resumes an agreed download and
 * asks for a check.
 */
#include "models/ModelsBanner.h"

#include "appcore/ByteCountText.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "controls/QorProgressBar.h"
#include "models/ModelsConsentView.h"
#include "models/ModelsModel.h"
#include "states/Spinner.h"
#include "states/StatusStrip.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// The symbol only decorates a sentence that says the same, so its accessible name and description
// are emptied.
QLabel* hiddenSymbol(const QString& name, std::function<QColor()> color, QWidget* parent) {
    QLabel* symbol = makeSymbolLabel(name, std::move(color), 16, parent);
    symbol->setAccessibleName(QString());
    symbol->setAccessibleDescription(QString());
    return symbol;
}

QString percent(double fraction) {
    // Clamped before rounding, so 1.02 still reads as 100 and 0.426 as 43; the digits and the sign
    // both follow the locale.
    return QLocale().toString(qRound(std::clamp(fraction, 0.0, 1.0) * 100)) + QLocale().percent();
}

} // namespace

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleted later, not at once, because a rebuild can be set off by a click on one of these
        // very widgets. Only widgets that are direct items are reached: those in a nested layout
        // would stay behind, so a composite row has to be a widget of its own.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
}

ModelsDownloadProgress::ModelsDownloadProgress(ModelsModel& m, QWidget* parent)
    : QWidget(parent), models(m), line(new QLabel(this)), bar(new QorProgressBar(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(hiddenSymbol(QStringLiteral("arrow.down.circle"), Theme::accent, this));
    line->setFont(appLabelFont());
    line->setObjectName(QStringLiteral("models.progress.text"));
    row->addWidget(line);
    bar->setMaximumWidth(240);
    bar->setMinimumWidth(120);
    bar->setAccessibleName(QStringLiteral("Download progress"));
    row->addWidget(bar, 1);
    connect(&models, &ModelsModel::changed, this, &ModelsDownloadProgress::follow);
    // Fills the row right away; without this call it would stay blank until the model's next
    // change.
    follow();
}

QString ModelsDownloadProgress::text(const ModelsModel& models) {
    const double fraction = models.progress().value_or(0);
    const QString head = QStringLiteral("Downloading the AI models… ") + percent(fraction);
    const auto total = models.downloadBytes();
    if (!total) return head;
    // The bytes done are worked out from the fraction, not measured: 0.25 of 40,000,000,000 gives
    // 10,000,000,000. With no known total the sentence has already ended at the percentage.
    const auto done = static_cast<std::int64_t>(fraction * static_cast<double>(*total));
    return head + QStringLiteral(", ") + ByteCountText::file(done) + QStringLiteral(" of ") +
           ByteCountText::file(*total);
}

void ModelsDownloadProgress::follow() {
    line->setText(text(models));
    bar->setProgress(models.progress().value_or(0), 1);
    bar->setAccessibleDescription(percent(models.progress().value_or(0)));
}

ModelsCheckStatus::ModelsCheckStatus(ModelsModel& m, QWidget* parent)
    : QWidget(parent), models(m), row(new QHBoxLayout(this)) {
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    connect(&models, &ModelsModel::changed, this, &ModelsCheckStatus::follow);
    shown = Kind::progress; // anything but the first state, so that follow builds it
    follow();
}

ModelsCheckStatus::Kind ModelsCheckStatus::kindNow() const {
    // The order decides. Work under way outranks an earlier outcome, so a repair's download shows
    // as progress even if files still count as damaged, and damage outranks a problem text.
    if (models.progress()) return Kind::progress;
    if (models.checking()) return Kind::checking;
    if (!models.damaged().isEmpty()) return Kind::damaged;
    if (models.problem()) return Kind::problem;
    return Kind::nothing;
}

void ModelsCheckStatus::follow() {
    const Kind kind = kindNow();
    // Holds what changes the row's wording within one kind, for the comparison below; "outdated"
    // is a marker and isn't shown. Progress needs no detail, as its row follows the model by
    // itself. Reading the problem is sound because kindNow returns that kind only when there is
    // one.
    const QString detail = kind == Kind::damaged   ? (models.outdated() ? QStringLiteral("outdated") : QString())
                           : kind == Kind::problem ? *models.problem()
                                                   : QString();
    // The count matters on the first run: if a download is already going, kind equals the preset
    // value of shown though no row exists yet. With nothing to show the row stays empty, so this
    // test lets each call through, and the rebuild then adds nothing.
    if (kind == shown && detail == shownText && row->count() > 0) return;
    shown = kind;
    shownText = detail;
    clearLayout(row);
    switch (kind) {
    case Kind::nothing:
        break;
    case Kind::progress:
        row->addWidget(new ModelsDownloadProgress(models, this), 1);
        break;
    case Kind::checking: {
        row->addWidget(new Spinner(14, this));
        auto* label = new QLabel(QStringLiteral("Checking the AI model files…"), this);
        label->setFont(appLabelFont());
        row->addWidget(label);
        row->addStretch();
        break;
    }
    case Kind::damaged: {
        row->addWidget(hiddenSymbol(QStringLiteral("exclamationmark.triangle"), Theme::destructiveText, this));
        auto* label = new QLabel(models.outdated()
                                     ? ModelsModel::outdatedMessage()
                                     : QStringLiteral("An AI model file is damaged. Imports wait until it's repaired."),
                                 this);
        label->setWordWrap(true);
        label->setFont(appLabelFont());
        row->addWidget(label, 1);
        // Outdated files get the message alone; the Repair button is for damaged ones.
        if (models.outdated()) break;
        auto* repair = makeButton(QStringLiteral("Repair"), ButtonVariant::primary, true, this);
        repair->setObjectName(QStringLiteral("models.repair"));
        repair->setToolTip(QStringLiteral("Download the damaged models again"));
        connect(repair, &QPushButton::clicked, &models, [this] { models.repair(); });
        row->addWidget(repair);
        break;
    }
    case Kind::problem: {
        row->addWidget(hiddenSymbol(QStringLiteral("exclamationmark.triangle"), Theme::destructiveText, this));
        auto* label = new QLabel(*models.problem(), this);
        label->setWordWrap(true);
        label->setFont(appLabelFont());
        row->addWidget(label, 1);
        auto* again = makeButton(QStringLiteral("Check Again"), ButtonVariant::primary, true, this);
        again->setObjectName(QStringLiteral("models.checkAgain"));
        connect(again, &QPushButton::clicked, &models, [this] { models.check(true); });
        row->addWidget(again);
        break;
    }
    }
}

ModelsBanner::ModelsBanner(ModelsModel& m, QWidget* parent)
    : QWidget(parent), models(m), column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("models.banner"));
    column->setContentsMargins(0, 0, 0, 0);
    connect(&models, &ModelsModel::changed, this, &ModelsBanner::follow);
    // This first call can already start work, so merely creating a banner may resume a download or
    // begin a check.
    follow();
}

ModelsBanner::Kind ModelsBanner::kindNow() const {
    // Once the models are ready, a failed start is the one thing left to tell. Otherwise a running
    // download outranks missing files, and check covers the rest: nothing downloading, nothing
    // missing, yet not ready. ModelsCheckStatus then tells a running check from damage or a
    // problem.
    if (models.ready()) return models.startFailed() ? Kind::startFailure : Kind::nothing;
    if (models.progress()) return Kind::progress;
    if (!models.missing().isEmpty()) return Kind::missing;
    return Kind::check;
}

bool ModelsBanner::downloadProblem() const {
    // A problem counts as the download's only while files are missing and no download runs; with
    // nothing missing, ModelsCheckStatus shows it instead.
    return !models.missing().isEmpty() && !models.progress() && models.problem().has_value();
}

void ModelsBanner::follow() {
    const Kind kind = kindNow();
    const bool tint = downloadProblem();
    const bool working = kind == Kind::progress || kind == Kind::missing || kind == Kind::check;
    // A new problem on the working strip is spoken once; the one there when it came is not.
    if (working && strip && shown != Kind::startFailure && shown != Kind::nothing && models.problem() &&
        models.problem() != lastProblem)
        announce(this, *models.problem());
    // Stored before the early return below, or the same problem would be spoken at each change.
    // Since a cleared problem is stored too, one that comes back with the same words is spoken
    // again.
    lastProblem = models.problem();
    const QString missingText = missingSentence();
    // The download and check rows update themselves, so with kind and tint unchanged a new
    // percentage costs no rebuild.
    if (built && kind == shown && tint == shownProblemTint) {
        // At most the sentence changed (a page that names the files, or one that does not): the
        // strip stays, as a new one would be shown and laid out on its own.
        if (missingLine && missingText != shownMissingText) missingLine->setText(missingMarkup());
        shownMissingText = missingText;
        if (missingLine) missingLine->setToolTip(models.missingText());
        return;
    }
    // Moving between progress, missing and check is not an arrival: a strip that goes from check
    // to missing to progress starts work once, while one that was hidden or showed a start failure
    // starts it again.
    const bool wasWorking = built && (shown == Kind::progress || shown == Kind::missing || shown == Kind::check);
    const bool cameOnScreen = working && !wasWorking;
    // The new state is recorded before build and startWork, because a call on the model may emit
    // changed and come back into follow. That inner call must find the strip already working, or
    // it would start the work a second time.
    built = true;
    shown = kind;
    shownProblemTint = tint;
    shownMissingText = missingText;
    build(kind);
    if (cameOnScreen) startWork();
}

void ModelsBanner::build(Kind kind) {
    clearLayout(column);
    strip = nullptr;
    // Reset by hand, as clearLayout only schedules the deletion and the QPointer would go on
    // pointing at the old label until the event loop runs.
    missingLine = nullptr;
    // A hidden banner takes no room in the layout around it.
    setVisible(kind != Kind::nothing);
    if (kind == Kind::nothing) return;
    if (kind == Kind::startFailure) {
        strip = new StatusStrip(Theme::Color::destructive, Theme::Color::destructiveText, this);
        strip->row()->addWidget(
            hiddenSymbol(QStringLiteral("exclamationmark.triangle"), Theme::destructiveText, strip));
        const QString sentence =
            QStringLiteral("The AI model couldn't start. Another app may be using the computer's memory: quit it, "
                           "then choose Retry Failed on the Import page.");
        auto* label = new QLabel(sentence, strip);
        label->setFont(appLabelFont());
        label->setWordWrap(true);
        strip->row()->addWidget(label, 1);
        column->addWidget(strip);
        // Spoken here because the announcement in follow leaves start failures out. It isn't
        // repeated at each change, as build runs only when the kind or the tint differs.
        announce(this, sentence);
        return;
    }
    const bool problemTint = downloadProblem();
    // In effect only the missing strip turns red: a running download or an empty list of missing
    // files makes downloadProblem false.
    strip = problemTint ? new StatusStrip(Theme::Color::destructive, Theme::Color::destructiveText, this)
                        : new StatusStrip(Theme::Color::accent, std::nullopt, this);
    strip->setObjectName(QStringLiteral("models.strip"));
    column->addWidget(strip);
    if (kind == Kind::progress) {
        strip->row()->addWidget(new ModelsDownloadProgress(models, strip), 1);
        return;
    }
    if (kind == Kind::check) {
        strip->row()->addWidget(new ModelsCheckStatus(models, strip), 1);
        return;
    }
    const auto ink = problemTint ? std::function<QColor()>(Theme::destructiveText) : Theme::accent;
    strip->row()->addWidget(
        hiddenSymbol(problemTint ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("cpu"), ink, strip));
    auto* label = new QLabel(missingMarkup(), strip);
    label->setObjectName(QStringLiteral("models.missing.text"));
    label->setToolTip(models.missingText());
    missingLine = label;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(appBodyFont());
    strip->row()->addWidget(label, 1);
    // Without a download to offer, the sentence stands alone and the strip has no button.
    if (!models.canDownload()) return;
    auto* button = makeButton(problemTint ? QStringLiteral("Try Again…") : QStringLiteral("Download…"),
                              ButtonVariant::primary, true, strip);
    button->setObjectName(QStringLiteral("models.download"));
    connect(button, &QPushButton::clicked, this, &ModelsBanner::askToDownload);
    strip->row()->addWidget(button);
}

QString ModelsBanner::missingMarkup() const {
    const QString lead = QStringLiteral("The AI models aren't on this computer yet.").toHtmlEscaped();
    // The label shows rich text, so both parts are escaped: a folder named "A&B" is shown as
    // written, not read as markup. Passing both to one arg call also keeps a "%1" inside the
    // sentence from being replaced.
    return QStringLiteral("<span style=\"font-weight:500\">%1</span> %2").arg(lead, missingSentence().toHtmlEscaped());
}

// What follows "The AI models aren't on this computer yet.": the download's problem; the missing
// files by name where the page asks for them; else what the person can do, which on a build that
// downloads nothing is to put the files into the folder.
QString ModelsBanner::missingSentence() const {
    if (models.problem()) return *models.problem();
    if (namingFiles && !models.missingText().isEmpty()) return models.missingText();
    if (!models.canDownload())
        return QStringLiteral("This build doesn't download them: put their files in ") + models.shownFolder() +
               QStringLiteral(". Imports wait for them.");
    return QStringLiteral("Imports wait for them.");
}

void ModelsBanner::setNamingFiles(bool on) {
    if (namingFiles == on) return;
    namingFiles = on;
    // If the kind and tint still hold, this changes just the label's text and leaves the strip in
    // place.
    follow();
}

void ModelsBanner::startWork() {
    models.resumeIfAgreed();
    models.check(false);
}

// "Try Again…" comes here too, so neither wording of the button starts a download before the sheet
// is confirmed.
void ModelsBanner::askToDownload() { ModelsConsentView::present(models, this); }

} // namespace qor

#include "moc_ModelsBanner.cpp"
