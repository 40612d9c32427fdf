/*
 * Everything on the page comes from two chains. A load reads the ledger source and the saved
 * reports in one library task, and its answer refills the saved menu and starts a recompute; a
 * recompute turns that source and the current settings into a grid, which goes to the table and
 * decides whether the export button works. Editing the settings or opening a saved report enters
 * at the second chain and reuses the source in hand. Saving and deleting write through library
 * tasks of their own and bring back the new list of reports. The answers change the members first
 * and then call the show and refresh methods, which redraw from those members.
 */
#include "accounting/ledgerreports/ReportBuilderPage.h"

#include "appearance/Announce.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appcore/ComputeTask.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "appearance/RetireWidget.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerreports/LedgerReportTable.h"
#include "states/LoadedView.h"
#include "sheets/NameSheet.h"
#include "controls/PageBody.h"
#include "appearance/QorButtonStyle.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"
#include "appearance/TextHelpers.h"

#include <store/ImportStore.h>
#include <store/books/BookRecordStore.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {
namespace {

QString quoted(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

// A stored day text as a date: three integers split at "-" that make a real day, else none.
std::optional<QDate> storedDay(const std::string& text) {
    // "2024-2-5" passes, as padding is not asked for. "2024-01" has two parts and gives none;
    // "2024-02-30" has three integers but fails isValid.
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char('-'));
    if (parts.size() != 3) return std::nullopt;
    bool ok[3] = {false, false, false};
    const QDate day(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]));
    if (!ok[0] || !ok[1] || !ok[2] || !day.isValid()) return std::nullopt;
    return day;
}

// The window's sheet gives the accent colour, so that a switch of appearance leaves the button's
// own sheet alone.
void styleLink(QPushButton* button) {
    button->setProperty("tone", QStringLiteral("accent"));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"
                                         "QPushButton:hover { text-decoration: underline; }"));
}

} // namespace

ReportBuilderPage::ReportBuilderPage(Open o, QWidget* parent)
    : QWidget(parent), open(std::move(o)), computing(new QObject(this)), writes(new QObject(this)) {
    setObjectName(QStringLiteral("accounting.section.reportBuilder"));
    // The period starts as this year so far: on 14 May 2025 it runs from 2025-01-01 to 2025-05-14.
    // The days go into the settings before the strip below is built from them.
    const QDate today = QDate::currentDate();
    state.start = QDate(today.year(), 1, 1);
    state.end = today;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 24, true, this);

    auto* heading = new QWidget(body);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Report Builder"), heading);
    title->setObjectName(QStringLiteral("report.title"));
    title->setFont(appFont(18, QFont::DemiBold));
    title->setAccessibleName(title->text());
    headingRow->addWidget(title);
    headingRow->addStretch(1);
    savedMenuButton = makeButton(QStringLiteral("Saved Reports"), ButtonVariant::outline, true, heading);
    savedMenuButton->setObjectName(QStringLiteral("report.savedReports"));
    savedMenuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    menu = new QMenu(savedMenuButton);
    menu->setObjectName(QStringLiteral("report.savedMenu"));
    // The menu object stays the same for the page's life and showSaved refills it, so one
    // connection is enough. The point (0, height) opens it just under the button's lower left
    // corner.
    connect(savedMenuButton, &QPushButton::clicked, this,
            [this] { menu->popup(savedMenuButton->mapToGlobal(QPoint(0, savedMenuButton->height()))); });
    headingRow->addWidget(savedMenuButton);
    saveReport = makeButton(QStringLiteral("Save Report"), ButtonVariant::outline, true, heading);
    saveReport->setObjectName(QStringLiteral("report.save"));
    saveReport->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(saveReport, &QPushButton::clicked, this, &ReportBuilderPage::startNaming);
    headingRow->addWidget(saveReport);
    exportReport = makeButton(QStringLiteral("Export CSV"), ButtonVariant::primary, true, heading);
    exportReport->setObjectName(QStringLiteral("report.export"));
    exportReport->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // There is no grid before the first answer or after a failed computation, hence the test.
    connect(exportReport, &QPushButton::clicked, this, [this] {
        if (computed) exportCSV(*computed);
    });
    headingRow->addWidget(exportReport);
    body->addSection(heading);

    statusRow = new QWidget(body);
    statusRow->setObjectName(QStringLiteral("report.status"));
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(8);
    status = new QLabel(statusRow);
    // The text holds a name somebody typed. By default a QLabel guesses the format, and a name
    // like "<b>Q1</b>" would be drawn as markup.
    status->setTextFormat(Qt::PlainText);
    status->setFont(appBodyFont());
    const auto mute = [this] {
        QPalette palette = status->palette();
        palette.setColor(QPalette::WindowText, Theme::mutedForeground());
        status->setPalette(palette);
    };
    mute();
    // The palette holds a copy of the theme's colour, so it has to be set again whenever the
    // appearance changes.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, status, mute);
    statusLayout->addWidget(status, 0, Qt::AlignVCenter);
    updateLink = new QPushButton(statusRow);
    updateLink->setObjectName(QStringLiteral("report.update"));
    updateLink->setFont(appBodyFont());
    updateLink->setCursor(Qt::PointingHandCursor);
    styleLink(updateLink);
    // Stores the settings as they are at the click under the name of the report last opened or
    // saved.
    connect(updateLink, &QPushButton::clicked, this, [this] {
        if (loaded) save(*loaded);
    });
    statusLayout->addWidget(updateLink, 0, Qt::AlignVCenter);
    statusLayout->addStretch(1);
    body->addSection(statusRow);

    settingsStrip = new LedgerReportControls(state, body);
    connect(settingsStrip, &LedgerReportControls::edited, this, &ReportBuilderPage::recompute);
    body->addSection(settingsStrip);

    view = new LoadedView(
        QStringLiteral("Something went wrong"), 3, [this] { load(); }, std::nullopt, body);
    grid = new LedgerReportTable(view);
    // A window taller than the page gives the rest to the result, never to the settings above it.
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    body->addSection(view);
    layout->addWidget(body);

    // These three put the page in its state before any data: no saved reports button, no status
    // line, export disabled. They use the widgets made above, so they have to come after them, and
    // before the load whose answer calls them again.
    showSaved();
    showStatus();
    refreshExport();
    LibraryChanges::onChange(this, ledgerChanges, [this] { load(); });
    load();
}

void ReportBuilderPage::load() {
    AppTasks::shared().library(
        this,
        [](ImportStore& store) {
            // The source is shared and const: a computation keeps its own reference, so a later
            // load can put a new source in place while the old one is still being read.
            auto read = std::make_shared<const LedgerReportSource>(LedgerReportSource::read(store));
            return std::pair(std::move(read), store.bookRecords().savedReports());
        },
        [this](const Outcome<std::pair<std::shared_ptr<const LedgerReportSource>, std::vector<SavedReport>>>& outcome) {
            // After a failed read the source, the saved list and the last grid stay as they were.
            // Changing the settings still computes from the old source, but showGrid leaves the
            // failure panel up.
            if (!outcome.ok()) {
                failure = userMessage(outcome.error());
                view->setFailed(*failure);
                emit loadFinished();
                return;
            }
            // This has to be cleared before the recompute, or showGrid would keep the failure
            // panel over good figures. The signal at the end says that the data is in hand;
            // gridShown tells when its table is on screen.
            failure.reset();
            source = outcome.value().first;
            saved = outcome.value().second;
            showSaved();
            recompute();
            emit loadFinished();
        });
}

LedgerReportChoices ReportBuilderPage::currentSpec() const {
    // Works on a copy, so the days found for a named range do not overwrite the start and end in
    // the settings. The clock is read at each call, so the same settings can give other days
    // tomorrow. The range name goes along with the days, and openSaved restores it from there.
    LedgerReportChoices spec = state.spec;
    const ReportDays days = reportRangeDays(state.range.toStdString(), state.start.startOfDay(), state.end.startOfDay(),
                                            QDateTime::currentDateTime());
    spec.start = days.first;
    spec.end = days.last;
    spec.range = state.range.toStdString();
    return spec;
}

// The grid is worked out from the data in hand, off the GUI thread; only the newest answer shows.
void ReportBuilderPage::recompute() {
    if (!source) return;
    // Settings and source are captured by value here, so the work reads no member of the page and
    // later edits cannot change a computation under way.
    computeTask(
        computing, [read = source, spec = currentSpec()] { return reportGrid(spec, *read); },
        [this](const Outcome<LedgerReportGrid>& outcome) {
            if (!outcome.ok()) {
                // Dropping the old grid disables the export while the failure is shown. This error
                // is not kept in the failure member, which belongs to loads, so the next good grid
                // replaces the panel.
                computed.reset();
                refreshExport();
                view->setFailed(userMessage(outcome.error()));
                return;
            }
            showGrid(outcome.value());
        });
}

void ReportBuilderPage::showGrid(LedgerReportGrid shown) {
    computed = std::move(shown);
    grid->setGrid(*computed);
    // A failed load keeps its panel until a load succeeds.
    if (!failure && view->current() != grid) view->setContent(grid);
    refreshExport();
    emit gridShown();
}

void ReportBuilderPage::refreshExport() {
    // A grid without rows counts as nothing to export, the same test exportCSV makes.
    const bool rows = computed && !computed->rows.empty();
    exportReport->setEnabled(rows);
    exportReport->setToolTip(rows ? QString() : QStringLiteral("There are no rows to export."));
}

void ReportBuilderPage::showSaved() {
    menu->clear();
    // QMenu::clear removes the entries but does not delete a submenu, so the old "Delete" menu is
    // retired separately. The exchange leaves the pointer null, which is what deleteMenu() returns
    // when the list is empty.
    retireWidget(std::exchange(removing, nullptr));
    savedMenuButton->setVisible(!saved.empty());
    if (saved.empty()) return;
    for (const SavedReport& report : saved) {
        // A menu takes "&" as the mark of a shortcut letter, so "R&D" would lose it without the
        // escape.
        QAction* item = menu->addAction(escapeMnemonics(QString::fromStdString(report.name)));
        // The report is captured by value, because the list it comes from is replaced after each
        // load, save or deletion.
        connect(item, &QAction::triggered, this, [this, report] { openSaved(report); });
    }
    menu->addSeparator();
    removing = menu->addMenu(QStringLiteral("Delete"));
    removing->setObjectName(QStringLiteral("report.deleteMenu"));
    styleDeleting();
    for (const SavedReport& report : saved) {
        QAction* item = removing->addAction(escapeMnemonics(QString::fromStdString(report.name)));
        connect(item, &QAction::triggered, this, [this, report] { confirmDelete(report); });
    }
}

// Every entry of the "Delete" submenu deletes, so all of them read in the destructive colour.
void ReportBuilderPage::styleDeleting() {
    if (removing) removing->setProperty("tone", QStringLiteral("destructive"));
}

void ReportBuilderPage::showStatus() {
    // A message takes precedence over the loaded name, and the link depends on the name alone.
    // After saving "Q1" the line reads Saved as “Q1”. beside Update “Q1”; after opening "Q1" it
    // reads Saved report: Q1; a damaged report opened with none loaded shows its note without a
    // link.
    statusRow->setVisible(loaded || message);
    status->setText(message ? *message : QStringLiteral("Saved report: ") + loaded.value_or(QString()));
    updateLink->setVisible(loaded.has_value());
    if (loaded) updateLink->setText(QStringLiteral("Update ") + quoted(*loaded));
}

void ReportBuilderPage::startNaming() {
    if (sheet) return;
    sheet = new NameSheet(
        QStringLiteral("Save Report"), QStringLiteral("Save"),
        [this](const QString& typed) {
            // "  Q1 " is saved as "Q1", and a name of blanks saves nothing.
            const QString name = typed.trimmed();
            if (!name.isEmpty()) save(name);
        },
        window());
    sheet->setObjectName(QStringLiteral("report.nameSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The pointer doubles as the sign that naming is under way. A closing sheet clears it through
    // finished, ahead of its deletion; destroyed covers a sheet deleted without finishing.
    connect(sheet, &QObject::destroyed, this, [this] { sheet = nullptr; });
    connect(sheet, &QDialog::finished, this, [this] { sheet = nullptr; });
    sheet->open();
}

void ReportBuilderPage::save(const QString& name) {
    // The settings are turned into text before the task is queued, so edits made while it waits
    // are not saved with it.
    const std::string spec = reportSpecText(currentSpec());
    AppTasks::shared().library(
        writes,
        [name = name.toStdString(), spec](ImportStore& store) {
            store.bookRecords().saveReport(name, spec);
            return store.bookRecords().savedReports();
        },
        [this, name](const Outcome<std::vector<SavedReport>>& outcome) {
            // On failure the list, the loaded name and the status line stay as they were, so the
            // link does not name a report whose saving failed.
            if (!outcome.ok()) {
                presentLedgerAlert(this, userMessage(outcome.error()));
                return;
            }
            saved = outcome.value();
            loaded = name;
            message = QStringLiteral("Saved as ") + quoted(name) + QStringLiteral(".");
            showSaved();
            showStatus();
            announce(this, QStringLiteral("Saved as ") + name);
            emit savedChanged();
        });
}

void ReportBuilderPage::openSaved(const SavedReport& report) {
    const QString name = QString::fromStdString(report.name);
    const std::optional<LedgerReportChoices> spec = reportSpecFromText(report.spec);
    // The text is parsed before anything changes. With a damaged report the settings, the table
    // and the loaded name stay, and only the note appears.
    if (!spec) {
        message = QString::fromStdString(damagedReportNote(report.name));
        showStatus();
        announce(this, *message);
        return;
    }
    loaded = name;
    message.reset();
    state.spec = *spec;
    // A report stored without a range name opens as "custom", with its stored days as the period's
    // start and end.
    state.range = spec->range ? QString::fromStdString(*spec->range) : QStringLiteral("custom");
    // Each day is taken on its own: a start of "2024-02-30" is no real day and leaves the present
    // start, while a valid end beside it is still used.
    if (const auto first = storedDay(spec->start)) state.start = *first;
    if (const auto last = storedDay(spec->end)) state.end = *last;
    showStatus();
    // The strip and the computation both work from the settings, so they follow once range and
    // days are all in place.
    settingsStrip->refresh();
    recompute();
}

void ReportBuilderPage::confirmDelete(const SavedReport& report) {
    const QString name = QString::fromStdString(report.name);
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("Delete ") + quoted(name) + "?",
                                QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("report.deleteConfirmation"));
    box->setInformativeText(QStringLiteral("Only the saved settings go; your books don't change."));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("report.confirmDelete"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The box does not block, so the answer arrives later through this signal. Id and name are
    // copied because the menu entry that holds the report is deleted when showSaved rebuilds the
    // menu.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, id = report.id, name](QAbstractButton* button) {
        if (button != remove) return;
        // The listing afterwards may fail on its own; the deletion has happened by then.
        using Listing = std::pair<std::optional<std::vector<SavedReport>>, QString>;
        AppTasks::shared().library(
            writes,
            [id](ImportStore& store) -> Listing {
                // An error thrown here leaves the task and arrives as a failed outcome, so the
                // page changes nothing. An error of the listing below is caught and returned as
                // text instead, which lets the answer tell the two apart.
                store.bookRecords().deleteSavedReport(id);
                try {
                    return {store.bookRecords().savedReports(), QString()};
                } catch (...) {
                    return {std::nullopt, userMessage(std::current_exception())};
                }
            },
            [this, name](const Outcome<Listing>& outcome) {
                if (!outcome.ok()) {
                    presentLedgerAlert(this, userMessage(outcome.error()));
                    return;
                }
                // Done before the listing is looked at, since the report is gone either way. With
                // name and message both empty the status line disappears; the settings and the
                // table stay as they are.
                if (loaded == name) {
                    loaded.reset();
                    message.reset();
                    showStatus();
                }
                if (!outcome.value().first) {
                    presentLedgerAlert(this, outcome.value().second);
                    return;
                }
                saved = *outcome.value().first;
                showSaved();
                emit savedChanged();
            });
    });
    box->open();
}

QString ReportBuilderPage::exportFileName(const LedgerReportChoices& spec) {
    // Days 2025-01-01 and 2025-03-31 give "report-2025-01-01-to-2025-03-31.csv".
    return QStringLiteral("report-") + QString::fromStdString(spec.start) + QStringLiteral("-to-") +
           QString::fromStdString(spec.end) + QStringLiteral(".csv");
}

QStringList ReportBuilderPage::exportHeader(const LedgerReportGrid& shown) {
    // The heading of the row names comes first, then the column keys in the grid's order: heading
    // "Payee" with columns "2024" and "2025" gives Payee, 2024, 2025.
    QStringList header{QString::fromStdString(shown.heading)};
    for (const std::string& key : shown.columns) header << QString::fromStdString(key);
    return header;
}

void ReportBuilderPage::exportCSV(const LedgerReportGrid& shown) {
    // The button is disabled for an empty grid, but this method is public and can be called
    // without it.
    if (shown.rows.empty()) return;
    saveCSVFile(this, exportFileName(currentSpec()), exportHeader(shown), csvRowsOf(shown.csvRows()));
}

} // namespace qor

#include "moc_ReportBuilderPage.cpp"
