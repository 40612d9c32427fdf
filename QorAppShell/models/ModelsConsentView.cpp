/*
 * Builds the sheet that asks before the AI models are downloaded and, once confirmed, starts the
 * download, switching the mode first if another one was chosen. The figures come by two paths: for
 * the mode in force from ModelsModel, for another mode from a size query whose answer is kept in
 * otherBytes. The pack list, size, warning and Download button are worked out anew in follow,
 * which runs when the model changes, the choice changes or the query ends. The helpers therefore
 * compare chosen with the current mode at each call.
 */
#include "models/ModelsConsentView.h"

#include <QorInference/AIMode.h>

#include "appcore/AppInfo.h"
#include "appcore/AppTasks.h"
#include "appcore/ByteCountText.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/SymbolLabel.h"
#include "controls/ToneLabel.h"
#include "models/ModeSwitching.h"
#include "models/ModelsBanner.h"
#include "models/ModelSets.h"
#include "models/ModelsModel.h"
#include "sheets/SheetFooter.h"
#include "states/Spinner.h"
#include "theme/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qor {

namespace {

QLabel* mutedText(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new ToneLabel(text, font, Theme::mutedForeground, parent);
    label->setWordWrap(true);
    return label;
}

// Asks for a tenth more free space than the download itself: 30,000,000,000 bytes need
// 33,000,000,000.
std::int64_t roomFor(std::int64_t bytes) { return bytes + bytes / 10; }

} // namespace

ModelsConsentView* ModelsConsentView::present(ModelsModel& models, QWidget* parent) {
    // Belongs to the window, not to the widget that asked, so it doesn't go away with a strip that
    // is rebuilt. As show returns at once, the answer is handled in startDownload, not by the
    // caller.
    auto* sheet = new ModelsConsentView(models, parent ? parent->window() : nullptr);
    sheet->show();
    return sheet;
}

ModelsConsentView::ModelsConsentView(ModelsModel& m, QWidget* parent)
    : VaultSheet(460, parent), models(m), chosen(AIModes::current()) {
    setObjectName(QStringLiteral("models.consent"));
    setWindowTitle(QStringLiteral("Download the AI Models?"));
    // A switch needs the library unlocked: elsewhere the download is of the mode the person sees.
    offered =
        ModeSwitching::shared().canSwitch() ? AIModes::offered(MemoryTiers::current()) : std::vector<AIMode>{chosen};
    content()->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Download the AI Models?"), this);
    title->setFont(appFont(20, QFont::Bold));
    markAccessibleHeading(title);
    content()->addWidget(title);
    auto* consent =
        new QLabel(appName() + QStringLiteral(" reads your documents with AI models that run on this computer only. "
                                              "Nothing you import is sent anywhere."),
                   this);
    consent->setWordWrap(true);
    content()->addWidget(consent);
    // With a single mode there is nothing to choose, so the picker and its hint are left out.
    if (offered.size() >= 2) {
        auto* picker = new QWidget(this);
        picker->setObjectName(QStringLiteral("models.consent.mode"));
        picker->setAccessibleName(QStringLiteral("Mode"));
        auto* choices = new QVBoxLayout(picker);
        choices->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(picker);
        for (const AIMode mode : offered) {
            auto* choice =
                new QRadioButton(mode == AIMode::fast ? QStringLiteral("Fast: quicker reading, about 29 GB")
                                                      : QStringLiteral("Precise: most accurate, about 83 GB"),
                                 picker);
            choice->setObjectName(QStringLiteral("models.consent.mode.") + QString::fromLatin1(rawValue(mode)));
            // Set before the connection is made, so that the preset choice doesn't call choose
            // while the widgets follow fills are still to be created.
            choice->setChecked(mode == chosen);
            group->addButton(choice);
            connect(choice, &QRadioButton::toggled, this, [this, mode](bool on) {
                // The button that goes off emits toggled as well; only the one that goes on
                // carries the choice.
                if (on) choose(mode);
            });
            choices->addWidget(choice);
        }
        content()->addWidget(picker);
        content()->addWidget(
            mutedText(QStringLiteral("You can switch, or remove a mode's models, in Settings ▸ AI Models."),
                      appCaptionFont(), this));
    }
    content()->addWidget(new QLabel(QStringLiteral("It downloads:"), this));
    auto* packs = new QWidget(this);
    packList = new QVBoxLayout(packs);
    packList->setContentsMargins(0, 0, 0, 0);
    packList->setSpacing(4);
    content()->addWidget(packs);
    content()->addWidget(new QLabel(QStringLiteral("You can keep using the library while they download."), this));
    checkingSize = new QWidget(this);
    auto* spinning = new QHBoxLayout(checkingSize);
    spinning->setContentsMargins(0, 0, 0, 0);
    spinning->addWidget(new Spinner(14, checkingSize));
    spinning->addWidget(mutedText(QStringLiteral("Checking the size…"), appBodyFont(), checkingSize), 1);
    content()->addWidget(checkingSize);
    size = new ToneLabel(QString(), appBodyFont(), Theme::mutedForeground, this);
    size->setWordWrap(true);
    size->setObjectName(QStringLiteral("models.consent.size"));
    content()->addWidget(size);
    warningLine = new ToneLabel(QString(), appBodyFont(), Theme::destructiveText, this);
    warningLine->setObjectName(QStringLiteral("models.consent.warning"));
    warningLine->setWordWrap(true);
    content()->addWidget(warningLine);
    footer = new SheetFooter(QStringLiteral("Download"), QStringLiteral("models.consent.download"), this);
    content()->addWidget(footer);
    connect(footer, &SheetFooter::cancelled, this, &ModelsConsentView::reject);
    connect(footer, &SheetFooter::confirmed, this, &ModelsConsentView::startDownload);
    connect(&models, &ModelsModel::changed, this, &ModelsConsentView::follow);
    // Comes after the widgets and the changed connection, since an answer is shown through follow,
    // which touches them all. askOtherSize returns early here, as the sheet opens on the mode in
    // force.
    models.loadSize();
    askOtherSize();
    follow();
}

void ModelsConsentView::choose(AIMode mode) {
    if (mode == chosen) return;
    chosen = mode;
    // Has to run before follow, which would otherwise show the former choice's size under the new
    // mode.
    askOtherSize();
    follow();
}

std::vector<std::string> ModelsConsentView::chosenPacks() const {
    // The model's own list covers just the mode in force; for another mode its packs are looked up
    // among the files, so those already there aren't listed.
    if (chosen == AIModes::current()) {
        std::vector<std::string> names;
        for (const auto& pack : models.missing()) names.push_back(pack.toStdString());
        return names;
    }
    return models.files().missing(ModelSets::packsOf(chosen));
}

bool ModelsConsentView::downloadAllowed() const {
    const std::int64_t space = models.files().availableSpace();
    // An unknown size is treated in two ways. For the mode in force Download stays off until the
    // size is there; for another mode it is allowed, as startDownload loads the size again after
    // the switch. A known size of 10 GB needs 11 GB free in both cases.
    if (chosen == AIModes::current()) return models.downloadBytes() && space >= roomFor(*models.downloadBytes());
    return !otherBytes || space >= roomFor(*otherBytes);
}

QString ModelsConsentView::sizeLine() const {
    const QString space =
        QStringLiteral(". Free space: ") + ByteCountText::file(models.files().availableSpace()) + QStringLiteral(".");
    const std::optional<std::int64_t> bytes = chosen == AIModes::current() ? models.downloadBytes() : otherBytes;
    if (bytes) return QStringLiteral("Download: ") + ByteCountText::file(*bytes) + space;
    // An empty line is hidden by follow, and the row with the spinner stands in unless there is a
    // problem. Another mode shows a rounded figure instead, until its query answers or for good if
    // that fails.
    if (chosen == AIModes::current()) return QString();
    return (chosen == AIMode::precise ? QStringLiteral("About 83 GB to download")
                                      : QStringLiteral("About 29 GB to download")) +
           space;
}

std::optional<QString> ModelsConsentView::warning() const {
    // Here a reported problem goes before a lack of space; for another mode the lack of space goes
    // first, as the problem may not concern that choice.
    if (chosen == AIModes::current()) return models.problem() ? models.problem() : models.spaceProblem();
    if (otherBytes && models.files().availableSpace() < roomFor(*otherBytes))
        return ModelsModel::spaceMessage(*otherBytes);
    return models.problem();
}

void ModelsConsentView::follow() {
    clearLayout(packList);
    for (const auto& pack : chosenPacks()) {
        // Each pack gets a widget of its own, so that clearLayout removes the symbol and the label
        // with it.
        auto* row = new QWidget(packList->parentWidget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QLabel* symbol = makeSymbolLabel(QStringLiteral("shippingbox"), Theme::mutedForeground, 14, row);
        symbol->setAccessibleName(QString());
        line->addWidget(symbol);
        line->addWidget(new QLabel(QString::fromStdString(ModelSets::label(pack)), row), 1);
        packList->addWidget(row);
    }
    const bool inForce = chosen == AIModes::current();
    // The spinner is for the mode in force alone, and a problem ends it, since the size may then
    // not come.
    checkingSize->setVisible(inForce && !models.downloadBytes() && !models.problem());
    size->setFullText(sizeLine());
    size->setVisible(!size->text().isEmpty());
    const auto warn = warning();
    warningLine->setFullText(warn.value_or(QString()));
    warningLine->setVisible(warn.has_value());
    footer->update(false, !downloadAllowed());
}

// A new choice drops the answer for the one before; the mode in force asks nothing of its own.
void ModelsConsentView::askOtherSize() {
    otherBytes.reset();
    // The query's owner is deleted so that a late answer for the former choice can't land in
    // otherBytes. The pointer is cleared because the return below would otherwise leave it
    // dangling for the next delete.
    delete otherQuery;
    otherQuery = nullptr;
    if (chosen == AIModes::current()) return;
    // A child of the sheet, so the query's owner goes when the sheet does and the answer isn't
    // delivered to a destroyed sheet.
    otherQuery = new QObject(this);
    // The job gets its own copy of the packs and a pointer to the files, nothing of the sheet; the
    // files object has to live as long as the job.
    const auto packs = chosenPacks();
    AppTasks::shared().longJob(
        otherQuery,
        [files = &models.files(), packs](const LongJob& job) { return files->downloadSize(packs, job.stop()); },
        [this](const Outcome<std::int64_t>& outcome) {
            // After a failure otherBytes stays empty, and the size line and the button keep to
            // their rules for an unknown size.
            if (outcome.ok()) otherBytes = outcome.value();
            follow();
        });
}

void ModelsConsentView::returnPressed() {
    // Return doesn't pass through the button, so the condition that disables it is tested again
    // here.
    if (downloadAllowed()) startDownload();
}

void ModelsConsentView::startDownload() {
    // The mode and the model are copied before accept, as the steps below may finish after the
    // sheet is gone; none of the callbacks holds the sheet.
    const AIMode mode = chosen;
    ModelsModel* target = &models;
    const auto readIfOpen = [target] {
        // The hook may be unset, which counts as a closed library: the models are then downloaded
        // without a call to read.
        if (target->libraryOpen && target->libraryOpen()) emit target->readyForReading();
    };
    accept();
    if (mode == AIModes::current()) return target->download(readIfOpen);
    // The steps are chained because each needs the one before: only after the switch does the
    // model's size concern the chosen mode, and the download follows once that size is loaded.
    ModeSwitching::shared().switchMode(
        mode, [target, readIfOpen] { target->loadSize([target, readIfOpen] { target->download(readIfOpen); }); });
}

} // namespace qor

#include "moc_ModelsConsentView.cpp"
