/*
 * Shows the models page of the settings: the mode choice, the startup switch, one row with a pill
 * for each pack, the action that fits the state, the last problem and a row for removing the
 * models of a mode not in use. ModelsSettingsView keeps no model state of its own: each changed()
 * signal runs follow, which works out the pill texts and one action key, and rebuilds widgets only
 * where these differ from what is shown. Buttons call ModelsModel or open the consent sheet, and
 * the result comes back through the same signal. ModelsRemoveRow listens for itself and removes
 * packs through the backend directly.
 */
#include "models/ModelsSettingsView.h"

#include <QorInference/AIMode.h>
#include <QorInference/ModelFiles.h>

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/Pill.h"
#include "controls/SettingRows.h"
#include "controls/ToneLabel.h"
#include "models/AIModeSection.h"
#include "models/ModelsBanner.h"
#include "models/ModelsConsentView.h"
#include "models/ModelSets.h"
#include "models/ModelsModel.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

// Fixed wording chosen by mode, not measured on disk: fast reads 29 GB and any other mode 82 GB.
// It has to be kept in step with the packs by hand.
QString freedBy(AIMode mode) {
    return mode == AIMode::fast ? QStringLiteral("about 29 GB") : QStringLiteral("about 82 GB");
}

// The order of the tests decides: missing comes before damaged and damaged before checked. The
// success style needs both a finished check and a pack the check can prove. unpinned is passed in,
// so that one query serves all rows.
PillStyle pillStyle(const ModelsModel& models, const QString& pack, const QStringList& unpinned) {
    if (models.missing().contains(pack)) {
        return models.progress() || models.checking() ? PillStyle::outline : PillStyle::secondary;
    }
    if (models.damaged().contains(pack)) return PillStyle::destructive;
    if (models.checked() && !unpinned.contains(pack)) return PillStyle::success;
    return PillStyle::outline;
}

// What a build that downloads nothing asks of the person: the files, named, into the folder.
QString handPlacedText(const ModelsModel& models) {
    // The list is empty until the first look at the folder has been delivered, so the text then
    // points to the README and names no files.
    const QString files = models.missingFiles().join(QStringLiteral(", "));
    const QString what = files.isEmpty() ? QStringLiteral("Put their files in ") + models.shownFolder() +
                                               QStringLiteral("; the README names them.")
                                         : QStringLiteral("Put these files in ") + models.shownFolder() +
                                               QStringLiteral(": ") + files + QStringLiteral(".");
    return QStringLiteral("This build doesn't download the AI models. ") + what +
           QStringLiteral(" Files put there by hand are used as soon as the last one is there.");
}

// The development route's small set says what it is: the pack rows name jobs, not models.
std::optional<QString> setInUse() {
    // No small set, no note: the section is then made without a description.
    if (!ModelFiles::smallSetFolder()) return std::nullopt;
    return QStringLiteral("The small development models are in use: SmolVLM-256M-Instruct reads the pages and "
                          "writes the answers, and paraphrase-multilingual-MiniLM-L12-v2 searches by meaning. They "
                          "read far less well than this application's own models.");
}

ToneLabel* coloured(const QString& text, std::function<QColor()> color, QWidget* parent) {
    auto* label = new ToneLabel(text, appBodyFont(), std::move(color), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The packs that can go without harming another mode. If one mode uses a and b and another b and
// c, the first gets only a, because removing b would leave the second incomplete.
std::vector<std::string> packsOnlyUsedBy(AIMode mode) {
    std::vector<std::string> only;
    for (const auto& pack : ModelSets::packsOf(mode)) {
        const bool shared = std::ranges::any_of(AIModes::allCases, [&](AIMode other) {
            if (other == mode) return false;
            const auto others = ModelSets::packsOf(other);
            return std::ranges::find(others, pack) != others.end();
        });
        if (!shared) only.push_back(pack);
    }
    return only;
}

ModelsRemoveRow::ModelsRemoveRow(ModelsModel& m, QWidget* parent)
    : QWidget(parent), models(m), column(new QVBoxLayout(this)) {
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(6);
    connect(&models, &ModelsModel::changed, this, &ModelsRemoveRow::refresh);
    refresh();
}

// Takes the first mode that isn't the current one. It runs at each changed() signal, so the row
// follows a switch of mode as soon as the model reports a change.
void ModelsRemoveRow::refresh() {
    unused.reset();
    for (const AIMode mode : AIModes::allCases) {
        if (mode != AIModes::current()) {
            unused = mode;
            break;
        }
    }
    const auto only = unused ? packsOnlyUsedBy(*unused) : std::vector<std::string>();
    // True as soon as one of the packs is on disk. With three packs and one missing, 1 < 3 shows
    // the row; with all three missing, 3 < 3 hides it. A mode with no packs of its own is never
    // offered.
    present = !only.empty() && models.files().missing(only).size() < only.size();
    rebuild();
}

void ModelsRemoveRow::rebuild() {
    // Everything is made anew at each call, so the title, the note and the problem line can't
    // disagree about the mode.
    clearLayout(column);
    setVisible(unused && present);
    if (!unused || !present) return;
    const QString title = modeTitle(*unused);
    auto* button =
        makeButton(QStringLiteral("Remove ") + title + QStringLiteral(" Models…"), ButtonVariant::outline, false, this);
    button->setObjectName(QStringLiteral("models.remove"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(button);
    buttonRow->addStretch();
    column->addLayout(buttonRow);
    auto* note = coloured(title + QStringLiteral(" isn't in use. Removing its models frees ") + freedBy(*unused) +
                              QStringLiteral("; choosing ") + title + QStringLiteral(" again downloads them."),
                          Theme::mutedForeground, this);
    note->setFont(appCaptionFont());
    column->addWidget(note);
    if (problem) column->addWidget(coloured(*problem, Theme::destructive, this));
    connect(button, &QPushButton::clicked, this, [this, title, mode = *unused] {
        QMessageBox ask(QMessageBox::Warning, QStringLiteral("Remove the ") + title + QStringLiteral(" models?"),
                        QStringLiteral("Remove the ") + title + QStringLiteral(" models?"), QMessageBox::Cancel, this);
        ask.setInformativeText(QStringLiteral("This frees ") + freedBy(mode) +
                               QStringLiteral(". Your documents and search aren't touched."));
        QPushButton* confirm = ask.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
        ask.exec();
        // Cancel and Escape both leave a clicked button other than confirm, so only a click on
        // Remove goes on.
        if (ask.clickedButton() == confirm) remove();
    });
}

void ModelsRemoveRow::remove() {
    if (!unused) return;
    // The owner is a child of this row, so it is destroyed with the row when the settings close
    // before the removal is over.
    auto* owner = new QObject(this);
    AppTasks::shared().longJob(
        owner, [files = &models.files(), packs = packsOnlyUsedBy(*unused)](const LongJob&) { files->remove(packs); },
        [this, owner](const Outcome<Done>& outcome) {
            owner->deleteLater();
            // Stored before refresh, because rebuild reads it to add the error line. A success
            // clears the message of an earlier failure.
            problem =
                outcome.ok()
                    ? std::nullopt
                    : std::optional<QString>(QStringLiteral("Couldn't remove them: ") + userMessage(outcome.error()));
            // The removal doesn't go through an operation of ModelsModel, so no changed() signal
            // can be counted on and the row updates itself.
            refresh();
        });
}

ModelsSettingsView::ModelsSettingsView(ModelsModel& m, QWidget* parent) : QWidget(parent), models(m) {
    setObjectName(QStringLiteral("settings.models"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AIModeSection(AIModes::offered(MemoryTiers::current()), this));
    auto* startup = new SettingsSection(
        QStringLiteral("Startup"),
        QStringLiteral("On, the models take up memory from the moment ") + appName() +
            QStringLiteral(" opens and answer right away. Off, they load the first time they're needed."),
        this);
    startup->addRow(new SettingToggleRow(
        QStringLiteral("Load models at startup"),
        [] { return AppSettings::shared().boolValue(QString::fromLatin1(AIModes::loadAtOpenKey)); },
        [](bool on) {
            AppSettings::shared().setValue(QString::fromLatin1(AIModes::loadAtOpenKey), on);
            // The hook may be unset. Turning the switch on loads the models now as well as at the
            // next start; turning it off only stores the setting.
            if (on && loadModelsNow) loadModelsNow();
        }));
    column->addWidget(startup);
    // The note about the set in use is worked out once, when the page is built.
    packSection = new SettingsSection(QStringLiteral("Models"), setInUse(), this);
    column->addWidget(packSection);
    auto* actionRow = new QWidget(this);
    actions = new QHBoxLayout(actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    column->addWidget(actionRow);
    problem = coloured(QString(), Theme::destructive, this);
    problem->setObjectName(QStringLiteral("models.problem"));
    problem->setContentsMargins(0, 12, 0, 0);
    column->addWidget(problem);
    column->addWidget(new ModelsRemoveRow(models, this));
    column->addStretch();
    connect(&models, &ModelsModel::changed, this, &ModelsSettingsView::follow);
    // The first call fills the page. It has to come last, since follow uses packSection, actions
    // and problem.
    follow();
}

// For a caller with a single pack: it asks the model for the unpinned packs itself. follow asks
// once and passes the list on for all rows.
QString ModelsSettingsView::pillText(const ModelsModel& models, const QString& pack) {
    return pillText(models, pack, models.unpinned());
}

// A pack whose digests this build does not know is never told as checked: a check passes it unread.
QString ModelsSettingsView::pillText(const ModelsModel& models, const QString& pack, const QStringList& unpinned) {
    // A build that downloads nothing waits for files put in by hand: none is "not downloaded".
    if (models.missing().contains(pack)) {
        // While a download runs, each pack still missing reads "Downloading", whichever of them is
        // being fetched at the moment.
        if (models.progress()) return QStringLiteral("Downloading");
        return models.canDownload() ? QStringLiteral("Not downloaded") : QStringLiteral("Not on this computer");
    }
    if (unpinned.contains(pack)) return QStringLiteral("On this computer");
    // Stands before the damaged and checked tests, because the model keeps the result of the last
    // check until the new one is delivered. A second check would otherwise go on showing the old
    // verdict.
    if (models.checking()) return QStringLiteral("Checking");
    if (models.damaged().contains(pack)) return QStringLiteral("Damaged");
    if (models.checked()) return QStringLiteral("Checked");
    return QStringLiteral("On this computer");
}

void ModelsSettingsView::rebuildPacks(const std::vector<std::string>& packs, const QStringList& unpinned) {
    // deleteLater, because this can run inside a signal sent while one of these widgets is still
    // at work. The rows go once control is back in the event loop.
    for (QWidget* row : packRows) row->deleteLater();
    packRows.clear();
    for (const auto& pack : packs) {
        const QString name = QString::fromStdString(pack);
        QLabel* pill = makePill(pillText(models, name, unpinned), pillStyle(models, name, unpinned));
        // A missing pack gets no such hint, since its pill speaks of the download or of the absent
        // files.
        if (unpinned.contains(name) && !models.missing().contains(name))
            pill->setToolTip(QStringLiteral("This build knows no fingerprint of these files, so they aren't checked."));
        auto* row = new SettingRow(QString::fromStdString(ModelSets::label(pack)), std::nullopt, pill);
        row->setObjectName(QStringLiteral("models.pack.") + name);
        packSection->addRow(row);
        // Remembered so that the next rebuild can remove exactly these rows and leave the rest of
        // the section alone.
        packRows.push_back(row);
    }
    packSection->update();
}

// Rows and buttons are made again only when what they show changes, not at each step of a download.
void ModelsSettingsView::follow() {
    const auto packs = ModelsModel::modelSet();
    const QStringList unpinned = models.unpinned();
    QStringList pills;
    for (const auto& pack : packs) pills << pillText(models, QString::fromStdString(pack), unpinned);
    // Both comparisons are needed: after a switch of mode the new packs can have the same pill
    // texts as the old ones, say three times "Checked", and only the names tell them apart.
    if (packs != shownPacks || pills != shownPills) rebuildPacks(packs, unpinned);
    shownPacks = packs;
    shownPills = pills;
    // False only when no pack can be proved. With three packs, two unpinned ones still leave
    // something to check (2 < 3), while three do not.
    const bool provable = unpinned.size() < static_cast<qsizetype>(packs.size());
    // One key names what the action row shows, and the first case that fits wins. A running
    // download or check comes first, because packs are missing during a download too. The key for
    // files placed by hand carries their names, so the text is made again when one of several
    // arrives. Damaged packs lead to "outdated" when a repair has already failed to mend them, and
    // to "repair" otherwise.
    const QString action = models.progress() || models.checking() ? QStringLiteral("status")
                           : !models.missing().isEmpty() && !models.canDownload()
                               ? QStringLiteral("hand:") + models.missingFiles().join(u'/')
                           : !models.missing().isEmpty()                      ? QStringLiteral("download")
                           : !models.damaged().isEmpty() && models.outdated() ? QStringLiteral("outdated")
                           : models.damaged().isEmpty() && !provable          ? QStringLiteral("unprovable")
                           : models.damaged().isEmpty()                       ? QStringLiteral("check")
                                                                              : QStringLiteral("repair");
    // With the key unchanged the widgets stay, so the status widget lives through all the progress
    // steps of a download.
    if (action != shownAction) {
        shownAction = action;
        clearLayout(actions);
        QWidget* area = actions->parentWidget();
        if (action == QStringLiteral("status")) {
            actions->addWidget(new ModelsCheckStatus(models, area), 1);
        } else if (action.startsWith(QStringLiteral("hand:"))) {
            auto* text = coloured(handPlacedText(models), Theme::foreground, area);
            text->setObjectName(QStringLiteral("models.handPlaced"));
            // Lets the person copy the file names and the folder path out of the text.
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            actions->addWidget(text, 1);
        } else if (action == QStringLiteral("unprovable")) {
            auto* text = coloured(QStringLiteral("This build knows no fingerprints of the model files, so it can't "
                                                 "check them."),
                                  Theme::mutedForeground, area);
            text->setObjectName(QStringLiteral("models.unprovable"));
            actions->addWidget(text, 1);
        } else if (action == QStringLiteral("download")) {
            auto* button = makeButton(QStringLiteral("Download…"), ButtonVariant::primary, false, area);
            button->setObjectName(QStringLiteral("models.download"));
            // Only opens the sheet; the download starts from there, after the person has agreed.
            connect(button, &QPushButton::clicked, this, [this] { ModelsConsentView::present(models, this); });
            actions->addWidget(button);
        } else if (action == QStringLiteral("outdated")) {
            actions->addWidget(coloured(ModelsModel::outdatedMessage(), Theme::destructive, area), 1);
        } else if (action == QStringLiteral("check")) {
            auto* button = makeButton(QStringLiteral("Check Model Files"), ButtonVariant::outline, false, area);
            button->setObjectName(QStringLiteral("models.check"));
            button->setToolTip(
                QStringLiteral("Make sure every model file is complete and unchanged since it was downloaded"));
            // Forced, since the button is also shown after a finished check, when check(false)
            // would return without reading the files.
            connect(button, &QPushButton::clicked, this, [this] { models.check(true); });
            actions->addWidget(button);
        } else {
            // What remains is the "repair" key: nothing is missing, a pack is damaged, and no
            // repair has yet ended with damage left over.
            auto* button = makeButton(QStringLiteral("Repair"), ButtonVariant::primary, false, area);
            button->setObjectName(QStringLiteral("models.repair"));
            connect(button, &QPushButton::clicked, this, [this] { models.repair(); });
            actions->addWidget(button);
        }
        actions->addStretch();
    }
    // Set at each call, outside the key comparison, because a problem can come or go while the
    // action stays the same.
    problem->setFullText(models.problem().value_or(QString()));
    problem->setVisible(models.problem().has_value());
}

} // namespace qor

#include "moc_ModelsSettingsView.cpp"
