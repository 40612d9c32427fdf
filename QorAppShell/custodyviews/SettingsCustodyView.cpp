/*
 * Checks the library's custody history and exports it to a folder, from one settings card. verify
 * runs the check as a library task when the page is first shown, when a library becomes available
 * after that, on the button and after a successful export. The methods keep what they learn in
 * members, and redraw alone turns those into widgets and button states, so it is called after they
 * change. exportHistory asks for a folder and hands it to exportTo, which writes the export in a
 * task of its own.
 */
#include "custodyviews/SettingsCustodyView.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "appcore/UserMessage.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/Pill.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"
#include "custodyviews/CustodyPanel.h"
#include "custodyviews/CustodyTimeline.h"
#include "helpers/LedgerCSVExport.h"

#include <services/Inflected.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyExportStore.h>
#include <store/custody/CustodyStore.h>
#include <theme/Theme.h>

#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

namespace qor {
namespace {

// Used both in the summary and in the spoken announcement, so the two say the same.
const QString intactSentence = QStringLiteral("Every event links to the one before it.");
const QString exportMessage = QStringLiteral(
    "The history is saved in a new folder here, with a README on checking it. It holds no document text: only "
    "fingerprints, counts and kinds of events, and for a document that came by email the sender's domain and the "
    "email's date. The files are not encrypted.");

ToneLabel* wrapped(const QString& words, const QFont& font, std::function<QColor()> tone, QWidget* parent) {
    auto* label = new ToneLabel(words, font, std::move(tone), parent);
    label->setWordWrap(true);
    return label;
}

// A caption above a monospaced value, read out as one name such as "Newest event: 12". The box is
// returned outside any layout, and summary places it in its grid.
QWidget* cell(const QString& name, const QString& value, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new ToneLabel(
        name, appCaptionFont(), [] { return Theme::mutedForeground(); }, box));
    QFont mono = appCaptionFont();
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    // The hint lets Qt pick some other fixed-width font where neither family is installed.
    mono.setStyleHint(QFont::Monospace);
    auto* shown = new ToneLabel(
        value, mono, [] { return Theme::foreground(); }, box);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(shown);
    box->setAccessibleName(name + QStringLiteral(": ") + value);
    return box;
}

} // namespace

SettingsCustodyView::SettingsCustodyView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settings.custody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(wrapped(
        QStringLiteral("Everything that happens to the library is written to a history in which "
                       "each event seals the one before it, so a change to any of them shows. "
                       "Check it here, and export it for someone else to check."),
        appBodyFont(), [] { return Theme::mutedForeground(); }, this));

    auto* card = new QorCard(16, this);
    card->content()->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new ToneLabel(
        QStringLiteral("History check"), appFont(14, QFont::DemiBold), [] { return Theme::foreground(); }, card);
    title->setAccessibleDescription(QStringLiteral("heading"));
    header->addWidget(title);
    header->addStretch(1);
    exportButton = makeButton(QStringLiteral("Export History…"), ButtonVariant::outline, true, card);
    exportButton->setObjectName(QStringLiteral("settings.custody.export"));
    exportButton->setToolTip(QStringLiteral("Every event with its fingerprint, for checking without the app"));
    connect(exportButton, &QPushButton::clicked, this, &SettingsCustodyView::exportHistory);
    header->addWidget(exportButton);
    checkButton = makeButton(QStringLiteral("Check Again"), ButtonVariant::primary, true, card);
    checkButton->setObjectName(QStringLiteral("settings.custody.verify"));
    connect(checkButton, &QPushButton::clicked, this, &SettingsCustodyView::verify);
    header->addWidget(checkButton);
    card->content()->addLayout(header);
    // Holds what redraw builds. Only this layout is emptied, so the buttons above it and the
    // export line below it last as long as the view.
    resultArea = new QVBoxLayout;
    resultArea->setContentsMargins(0, 0, 0, 0);
    card->content()->addLayout(resultArea);
    exportText = wrapped(
        QString(), appCaptionFont(), [] { return Theme::mutedForeground(); }, card);
    exportText->setObjectName(QStringLiteral("settings.custody.exported"));
    exportText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    exportText->hide();
    card->content()->addWidget(exportText);
    column->addWidget(card);
    column->addStretch(1);

    // Both signals lead to storeChanged, which compares with present, so being told twice of one
    // change does no harm.
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, [this] { storeChanged(); });
    connect(&AppTasks::shared(), &AppTasks::libraryClosed, this, [this] { storeChanged(); });
    // Read before the first redraw, which enables the buttons by it. No check starts here; that
    // waits until the page is shown.
    present = AppTasks::shared().hasLibrary();
    // exportTo calls this after a successful export if it is set. As given here it opens the new
    // folder with the desktop's own handler.
    revealFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    redraw();
}

void SettingsCustodyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again on every return to the page, and only the first starts a check. If no
    // library is open then, verify returns at once; the flag is already set, so storeChanged
    // checks when one opens.
    if (shownOnce) return;
    shownOnce = true;
    verify();
}

void SettingsCustodyView::storeChanged() {
    const bool now = AppTasks::shared().hasLibrary();
    // Only a change between having a library and not having one matters; other lock changes leave
    // the result and the buttons alone.
    if (now == present) return;
    present = now;
    redraw();
    // A library that opens before the page was ever shown is not checked yet: the first showEvent
    // does that.
    if (present && shownOnce) verify();
}

void SettingsCustodyView::verify() {
    // One check at a time: a request made while one runs is dropped, not queued.
    if (!present || checking) return;
    checking = true;
    // Greys out and relabels the button. current is not set back to loading, so on a repeated
    // check the former result stays up, and the spinner row shows only before the first one ends.
    redraw();
    AppTasks::shared().library(
        &checks,
        [](ImportStore& store) {
            Report report;
            if (auto problem = store.custody().verifyCustody(std::nullopt, false))
                report.problem = QString::fromStdString(*problem);
            // The types are read only for how many there are, which becomes the "Events checked"
            // number.
            report.events = std::int64_t(store.custody().custodyTypes().size());
            report.head = store.custody().custodyHead();
            return report;
        },
        [this](const Outcome<Report>& outcome) {
            // Cleared for success and failure alike and before the redraw, or the button would
            // stay disabled and verify would refuse each later request.
            checking = false;
            if (outcome.ok()) {
                shown = outcome.value();
                // The same rule as in the timeline: a problem held by the session counts only when
                // the store's check found none, so both views agree on which one is told.
                if (!shown->problem) {
                    const QString session = CustodyTimeline::sessionProblem();
                    if (!session.isEmpty()) shown->problem = session;
                }
                current = State::loaded;
                announce(this, shown->problem ? *shown->problem : QStringLiteral("History intact. ") + intactSentence);
            } else {
                failure = userMessage(outcome.error());
                current = State::failed;
                announce(this, QStringLiteral("Couldn't check the history. ") + failure);
            }
            redraw();
            emit verified();
        });
}

void SettingsCustodyView::exportHistory() {
    if (!present) return;
    auto* dialog = new QFileDialog(this);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    // The row added below needs a dialog made of Qt widgets; a native one has no layout to put it
    // in.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowTitle(QStringLiteral("Export History"));
    // The dialog has no message of its own: the words go in a row under its fields.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* message = new QLabel(exportMessage, dialog);
        message->setObjectName(QStringLiteral("settings.custody.exportMessage"));
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    dialog->setDirectory(QDir::homePath());
    // open returns at once, so the dialog outlives this call and deletes itself on closing. The
    // choice arrives through fileSelected; cancelling sends none, and nothing is exported.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        if (!folder.isEmpty()) exportTo(folder.toStdString());
    });
    panel = dialog;
    dialog->open();
}

void SettingsCustodyView::exportTo(const std::filesystem::path& folder) {
    // present is tested again because the library may have closed while the dialog was open.
    // Without a library the unlock step is not reached.
    if (!present || !ensureLibraryUnlocked(this)) return;
    // The folder is captured by value, since the task can run after this call has returned and its
    // reference parameter is gone.
    AppTasks::shared().library(
        this, [folder](ImportStore& store) { return store.custodyExports().exportCustodyHistory(folder); },
        [this](const Outcome<CustodyHistoryExport>& outcome) {
            if (!outcome.ok()) {
                // A failure uses the same line as a success, replacing what an earlier export left
                // there, and starts no new check.
                exportLine = QStringLiteral("Couldn't export the history: ") + userMessage(outcome.error());
                redraw();
                emit exportFinished();
                return;
            }
            const CustodyHistoryExport& done = outcome.value();
            // Only the last part of the path is named: "/media/disk/history-1" reads "history-1".
            const QString name = QString::fromStdString(done.folder.filename().string());
            exportLine = QStringLiteral("Exported ") +
                         QString::fromStdString(inflected("^[%lld event](inflect: true)", (long long)done.events)) +
                         QStringLiteral(" to “") + name + QStringLiteral("”.");
            announce(this, *exportLine);
            redraw();
            if (revealFolder) revealFolder(QString::fromStdString(done.folder.string()));
            // Sent before the new check starts, so a listener still finds the earlier result in
            // place.
            emit exportFinished();
            verify();
        });
}

void SettingsCustodyView::redraw() {
    exportButton->setEnabled(present);
    checkButton->setEnabled(present && !checking);
    checkButton->setText(checking ? QStringLiteral("Checking…") : QStringLiteral("Check Again"));
    emptyLayout(resultArea);
    // The layout is nested in the card's, so this finds the widget it sits in. It relies on the
    // constructor adding resultArea to the card before the first redraw.
    QWidget* parent = resultArea->parentWidget();
    // Tested first, so a closed library hides any earlier result or failure, though the members
    // keep it. Only then does current decide.
    if (!present) {
        resultArea->addWidget(wrapped(
            QStringLiteral("Unlock the library to check its history."), appBodyFont(),
            [] { return Theme::mutedForeground(); }, parent));
    } else if (current == State::loading) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new QProgressBar(row);
        // A range from 0 to 0 turns the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(16, 16);
        layout->addWidget(spinner);
        layout->addWidget(new ToneLabel(
            QStringLiteral("Checking the history…"), appBodyFont(), [] { return Theme::mutedForeground(); }, row));
        layout->addStretch(1);
        resultArea->addWidget(row);
    } else if (current == State::failed) {
        resultArea->addWidget(wrapped(
            QStringLiteral("Couldn't check the history: ") + failure, appBodyFont(),
            [] { return Theme::destructive(); }, parent));
    } else {
        // Reached only once current is loaded, which verify sets after filling shown, so the
        // dereference holds.
        resultArea->addWidget(summary(*shown));
    }
    // Children made under a visible parent stay hidden until shown. Doing it here saves waiting
    // for the layout, which would leave a moment with an empty card.
    for (int i = 0; i < resultArea->count(); ++i)
        if (QWidget* widget = resultArea->itemAt(i)->widget()) widget->show();
    // Nothing here clears exportLine, so the last export's words stay through later checks until
    // another export replaces them.
    exportText->setVisible(exportLine.has_value());
    if (exportLine) exportText->setFullText(*exportLine);
}

QWidget* SettingsCustodyView::summary(const Report& report) {
    auto* box = new QWidget(resultArea->parentWidget());
    box->setObjectName(QStringLiteral("settings.custody.summary"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* status = new QWidget(box);
    status->setObjectName(QStringLiteral("settings.custody.result"));
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel* pill = report.problem ? makePill(QStringLiteral("Changed"), PillStyle::destructive, status)
                                  : makePill(QStringLiteral("Intact"), PillStyle::success, status);
    pill->setObjectName(QStringLiteral("settings.custody.pill"));
    // Top alignment keeps the pill level with the first line when a long problem wraps.
    row->addWidget(pill, 0, Qt::AlignTop);
    const QString sentence = report.problem ? *report.problem : intactSentence;
    auto* said = wrapped(
        sentence, appBodyFont(), [] { return Theme::mutedForeground(); }, status);
    said->setObjectName(QStringLiteral("settings.custody.sentence"));
    row->addWidget(said, 1);
    // The pill's word and the sentence are read out together: "Intact, Every event links to the
    // one before it."
    status->setAccessibleName(pill->text() + QStringLiteral(", ") + sentence);
    column->addWidget(status);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // A count is grouped as the locale does, so 12345 reads "12,345" in US English. The sequence
    // number below stays plain, matching how the timeline's rows write it.
    auto* events = cell(QStringLiteral("Events checked"), QLocale().toString(qlonglong(report.events)), box);
    events->setObjectName(QStringLiteral("settings.custody.events"));
    auto* newest = cell(QStringLiteral("Newest event"),
                        report.head ? QString::number(report.head->sequence) : QStringLiteral("—"), box);
    newest->setObjectName(QStringLiteral("settings.custody.newest"));
    grid->addWidget(events, 0, 0);
    grid->addWidget(newest, 0, 1);
    // Equal stretches keep the two cells the same width whatever the length of their numbers.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return box;
}

} // namespace qor

#include "moc_SettingsCustodyView.cpp"
