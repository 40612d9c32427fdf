#include "accounting/bankimport/BankImportSheet.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "accounting/bankimport/BankColumnMapping.h"
#include "accounting/bankimport/BankImportReview.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "controls/Pill.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include "appcore/LedgerText.h"
#include <theme/Theme.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QButtonGroup>
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

// What a window's frame and title take of the screen's height above its contents.
constexpr int titleBarRoom = 40;

std::function<QColor()> tone(Theme::Color color) {
    return [color] { return Theme::color(color); };
}

// A text read as a 64-bit number: an optional sign and digits, nothing else.
std::optional<std::int64_t> numberOf(const QString& text) { return chosenColumn(text); }

QWidget* warningLabel(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(makeSymbolLabel(QStringLiteral("exclamationmark.triangle"), tone(Theme::Color::warning), 16, row),
                    0, Qt::AlignTop);
    auto* label = new ToneLabel(text, appBodyFont(), tone(Theme::Color::warning), row);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("bankImportWarning"));
    line->addWidget(label, 1);
    return row;
}

// A question put before Import: a warning of what the file does not tell, above two answers.
struct TwoAnswers {
    QWidget* box;
    ToneLabel* text;
    QButtonGroup* group;
    QRadioButton* first;
    QRadioButton* second;
};

TwoAnswers twoAnswers(const QString& name, const QString& firstName, const QString& secondName, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    QWidget* warning = warningLabel(QString(), box);
    stack->addWidget(warning);
    auto* choices = new QVBoxLayout;
    choices->setContentsMargins(24, 0, 0, 0);
    choices->setSpacing(4);
    auto* group = new QButtonGroup(box);
    QRadioButton* made[2];
    const QString names[2] = {firstName, secondName};
    for (int i = 0; i < 2; ++i) {
        made[i] = new QRadioButton(box);
        made[i]->setObjectName(names[i]);
        made[i]->setFont(appBodyFont());
        group->addButton(made[i]);
        choices->addWidget(made[i]);
    }
    stack->addLayout(choices);
    box->hide();
    return {box, warning->findChild<ToneLabel*>(), group, made[0], made[1]};
}

// Marks the answer given, or none before the person gives one.
void markAnswer(QButtonGroup* group, QRadioButton* first, QRadioButton* second, std::optional<bool> firstChosen) {
    group->setExclusive(false);
    first->setChecked(firstChosen == true);
    second->setChecked(firstChosen == false);
    group->setExclusive(true);
}

void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The read's progress drawn in the theme's colours, so that its track shows on the dark card too.
class ReadingBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = track.height() / 2;
        p.setBrush(Theme::color(Theme::Color::muted));
        p.drawRoundedRect(track, radius, radius);
        const int span = std::max(1, maximum() - minimum());
        const double done = track.width() * std::clamp(value() - minimum(), 0, span) / span;
        if (done <= 0) return;
        p.setBrush(Theme::color(Theme::Color::accent));
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(done, track.height()), track.height()), radius,
                          radius);
    }
};

} // namespace

QString bankMappingSettingsKey(const std::string& logicalKey) {
    QString key;
    for (const QChar c : QString::fromStdString(logicalKey)) {
        if (c == QLatin1Char('%'))
            key += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            key += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            key += QStringLiteral("%5C");
        else
            key += c;
    }
    return key;
}

BankMappingMemory bankMappingSettings() {
    return {[](const std::string& key) -> std::optional<std::string> {
                const QVariant value = AppSettings::shared().value(bankMappingSettingsKey(key));
                if (!value.isValid()) return std::nullopt;
                return value.toByteArray().toStdString();
            },
            [](const std::string& key, const std::string& json) {
                AppSettings::shared().setValue(bankMappingSettingsKey(key), QByteArray::fromStdString(json));
            }};
}

BankImportSheet* BankImportSheet::present(BankFile file, Done done, QWidget* window) {
    auto* sheet = new BankImportSheet(std::move(file), std::move(done), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

namespace {

QPointer<QFileDialog>& keptChooser() {
    static QPointer<QFileDialog> kept;
    return kept;
}

// Called as the application goes, while its widgets still work.
void dropChooser() { delete keptChooser().data(); }

// The chooser is the window's child, so that it holds the window's input and takes its look
// without restyling; told that the window goes before its children do, it leaves the window.
void placeChooser(QFileDialog* chooser, QWidget* window) {
    static QMetaObject::Connection leaving;
    static QPointer<QWidget> watched;
    if (chooser->parentWidget() == window && watched == window) return;
    QObject::disconnect(leaving);
    if (chooser->parentWidget() != window) chooser->setParent(window, chooser->windowFlags());
    watched = window;
    if (window)
        leaving = QObject::connect(window, &QObject::destroyed, chooser,
                                   [chooser] { chooser->setParent(nullptr, chooser->windowFlags()); });
}

// Where the last bank file came from, else where downloaded statements land, else the home folder;
// never the folder the application happened to start in.
QString chooserFolder() {
    const QString last = AppSettings::shared().value(SettingKeys::bankFileFolder).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) return downloads;
    return QDir::homePath();
}

} // namespace

QFileDialog* BankImportSheet::chooser() { return keptChooser(); }

QFileDialog* BankImportSheet::prepareChooser(QWidget* window) {
    // A chooser costs tens of milliseconds to build, and deleting one waits for the thread that
    // read its folder: it is made once, and outlives the windows it is shown over.
    QPointer<QFileDialog>& kept = keptChooser();
    if (kept) return kept;
    // Its parts are measured, so polished, as it builds them: the whole chooser takes the window's
    // sheet once, later (takeSheetWhole, or its first showing), rather than each part reading the
    // sheet for itself as it is built.
    auto* made = static_cast<QFileDialog*>(AppAppearances::makeSheetWhole(
        [window]() -> QWidget* { return new QFileDialog(window, QStringLiteral("Choose a bank or card file (CSV)")); },
        AppAppearances::WholeSheet::later));
    made->setObjectName(QStringLiteral("bankImportChooser"));
    made->setFileMode(QFileDialog::ExistingFile);
    made->setNameFilter(QStringLiteral("CSV files (*.csv)"));
    made->setWindowModality(Qt::WindowModal);
    kept = made;
    placeChooser(made, window);
    qAddPostRoutine(dropChooser);
    return made;
}

void BankImportSheet::chooseAndPresent(Done done, QWidget* window, Reading reading) {
    QFileDialog* chooser = prepareChooser(window);
    placeChooser(chooser, window);
    QObject::disconnect(chooser, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(chooser, &QFileDialog::fileSelected, chooser,
            [done, reading, window = QPointer<QWidget>(window)](const QString& path) {
                AppSettings::shared().setValue(SettingKeys::bankFileFolder, QFileInfo(path).absolutePath());
                const std::function<bool()> wanted =
                    reading ? reading(QFileInfo(path).fileName()) : std::function<bool()>();
                auto* owner = new QObject(window);
                owner->setObjectName(QStringLiteral("bankFileReading"));
                // The file is read beside the library's work, and handed on without a copy.
                AppTasks::shared().compute(
                    owner,
                    [path = std::filesystem::path(path.toStdString()), read = readFile] {
                        return std::make_shared<BankFile>(read(path));
                    },
                    [done, window, owner, wanted](const Outcome<std::shared_ptr<BankFile>>& outcome) {
                        owner->deleteLater();
                        if (wanted && !wanted()) return;
                        if (outcome.ok()) {
                            present(std::move(*outcome.value()), done, window);
                            return;
                        }
                        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Import Bank File"),
                                                    userMessage(outcome.error()), QMessageBox::Ok, window);
                        box->setAttribute(Qt::WA_DeleteOnClose);
                        box->open();
                    });
            });
    chooser->setDirectory(chooserFolder());
    chooser->open();
}

BankImportSheet::BankImportSheet(BankFile f, Done d, QWidget* parent)
    : QDialog(parent), fileImport(std::make_shared<const BankFileImport>(std::move(f), bankMappingSettings())),
      done(std::move(d)), rows(std::make_shared<const BankRows>()), shown(std::make_shared<const BankImportRead>()),
      loader(new QObject(this)), suggester(new QObject(this)), reader(new QObject(this)), committer(new QObject(this)) {
    imports = std::make_shared<const std::vector<BankImport>>();
    statements = std::make_shared<const std::map<std::int64_t, std::vector<BankLine>>>();
    setWindowTitle(QStringLiteral("Import Bank File"));
    setMinimumSize(600, 320);
    setMaximumHeight(760);
    // Wide enough for the column pickers' names, and as high as the screen leaves room for up to the
    // sheet's most: the preview lies below the header, the account and the column pickers, and at
    // less its first row is cut off by the bottom of the scrolling area.
    const int room = screen() ? screen()->availableGeometry().height() - titleBarRoom : maximumHeight();
    resize(760, std::clamp(room, minimumHeight(), maximumHeight()));
    setObjectName(QStringLiteral("bankImportSheet"));
    // Nothing of a bank file outlives the library: the sheet goes as the library locks, with the
    // file, its rows and the account's lines it compared them with.
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, [this](LibraryLock::State state) {
        if (state != LibraryLock::State::locked && state != LibraryLock::State::setUp) return;
        committing = false;
        QDialog::reject();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(16);
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 16, 0);
    stack->setSpacing(16);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Review Import"), body);
    title->setFont(appFont(18, QFont::DemiBold));
    title->setAccessibleName(QStringLiteral("Review Import"));
    markAccessibleHeading(title);
    header->addWidget(title);
    header->addWidget(new ToneLabel(QString::fromStdString(fileImport->file().name), appFont(14),
                                    tone(Theme::Color::mutedForeground), body));
    auto* kindRow = new QHBoxLayout;
    kindRow->setContentsMargins(0, 4, 0, 0);
    kindRow->setSpacing(8);
    rowCount = new ToneLabel(QString(), appFont(14), tone(Theme::Color::mutedForeground), body);
    kindPill = makePill(QStringLiteral("Bank"), PillStyle::outline, body);
    kindRow->addWidget(kindPill);
    kindRow->addWidget(rowCount);
    kindRow->addStretch(1);
    header->addLayout(kindRow);
    stack->addLayout(header);

    accountRow = new QWidget(body);
    auto* accountLine = new QHBoxLayout(accountRow);
    accountLine->setContentsMargins(0, 0, 0, 0);
    accountLine->setSpacing(12);
    auto* accountLabel = new QLabel(QStringLiteral("Account:"), accountRow);
    accountLabel->setFont(appLabelFont());
    accountLine->addWidget(accountLabel);
    nameField = new QLineEdit(accountRow);
    // 200 wide where there is room; narrower on a narrow sheet, so that the row never runs past its edge.
    nameField->setFixedHeight(40);
    nameField->setMinimumWidth(120);
    nameField->setMaximumWidth(200);
    nameField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    nameField->hide();
    connect(nameField, &QLineEdit::textEdited, this, [this](const QString& name) { issuer = name; });
    accountLine->addWidget(nameField);
    accountLine->addStretch(1);
    stack->addWidget(accountRow);

    warnings = new QVBoxLayout;
    warnings->setSpacing(8);
    stack->addLayout(warnings);
    dateNotice = warningLabel(
        QStringLiteral("No column of this file reads as dates, so no row is read yet. Choose the column of each "
                       "transaction\u2019s date under Date below, and give its date pattern if the dates are "
                       "written another way."),
        body);
    dateNotice->setObjectName(QStringLiteral("bankImportDateNotice"));
    dateNotice->hide();
    stack->addWidget(dateNotice);

    dayOrderBox = new QWidget(body);
    dayOrderBox->setObjectName(QStringLiteral("bankImportDayOrder"));
    auto* dayOrderStack = new QVBoxLayout(dayOrderBox);
    dayOrderStack->setContentsMargins(0, 0, 0, 0);
    dayOrderStack->setSpacing(8);
    dayOrderStack->addWidget(warningLabel(
        QStringLiteral("The dates in this file could be read either way: nothing in it says whether the day or "
                       "the month comes first. Choose how to read them before importing."),
        dayOrderBox));
    dayOrderSamples = new QGridLayout;
    dayOrderSamples->setHorizontalSpacing(24);
    dayOrderSamples->setVerticalSpacing(4);
    dayOrderSamples->setContentsMargins(24, 0, 0, 0);
    dayOrderStack->addLayout(dayOrderSamples);
    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(24, 0, 0, 0);
    choices->setSpacing(24);
    dayFirstChoice = new QRadioButton(dayOrderBox);
    dayFirstChoice->setObjectName(QStringLiteral("bankImportDayFirst"));
    monthFirstChoice = new QRadioButton(dayOrderBox);
    monthFirstChoice->setObjectName(QStringLiteral("bankImportMonthFirst"));
    for (QRadioButton* choice : {dayFirstChoice, monthFirstChoice}) {
        choice->setFont(appBodyFont());
        choices->addWidget(choice);
    }
    choices->addStretch(1);
    dayOrderStack->addLayout(choices);
    dayOrderChoice = new QButtonGroup(dayOrderBox);
    dayOrderChoice->addButton(dayFirstChoice);
    dayOrderChoice->addButton(monthFirstChoice);
    connect(dayFirstChoice, &QRadioButton::clicked, this, [this] { chooseDayOrder(true); });
    connect(monthFirstChoice, &QRadioButton::clicked, this, [this] { chooseDayOrder(false); });
    dayOrderBox->hide();
    stack->addWidget(dayOrderBox);

    directionBox = new QWidget(body);
    directionBox->setObjectName(QStringLiteral("bankImportDirection"));
    auto* directionStack = new QVBoxLayout(directionBox);
    directionStack->setContentsMargins(0, 0, 0, 0);
    directionStack->setSpacing(8);
    QWidget* directionWarning = warningLabel(QString(), directionBox);
    directionText = directionWarning->findChild<ToneLabel*>();
    directionStack->addWidget(directionWarning);
    directionChoices = new QVBoxLayout;
    directionChoices->setContentsMargins(24, 0, 0, 0);
    directionChoices->setSpacing(4);
    directionStack->addLayout(directionChoices);
    directionBox->hide();
    stack->addWidget(directionBox);

    const TwoAnswers rowOrder =
        twoAnswers(QStringLiteral("bankImportRowOrder"), QStringLiteral("bankImportOldestFirst"),
                   QStringLiteral("bankImportNewestFirst"), body);
    rowOrderBox = rowOrder.box;
    rowOrderText = rowOrder.text;
    rowOrderChoice = rowOrder.group;
    oldestFirstChoice = rowOrder.first;
    newestFirstChoice = rowOrder.second;
    connect(oldestFirstChoice, &QRadioButton::clicked, this, [this] { chooseRowOrder(false); });
    connect(newestFirstChoice, &QRadioButton::clicked, this, [this] { chooseRowOrder(true); });
    stack->addWidget(rowOrderBox);

    const TwoAnswers sign = twoAnswers(QStringLiteral("bankImportSign"), QStringLiteral("bankImportSignOut"),
                                       QStringLiteral("bankImportSignIn"), body);
    signBox = sign.box;
    signText = sign.text;
    signChoice = sign.group;
    moneyOutChoice = sign.first;
    moneyInChoice = sign.second;
    connect(moneyOutChoice, &QRadioButton::clicked, this, [this] { chooseSign(true); });
    connect(moneyInChoice, &QRadioButton::clicked, this, [this] { chooseSign(false); });
    stack->addWidget(signBox);

    columns = new BankColumnMapping([this](const BankCSVMapping& next) { setMapping(next); }, body);
    columns->onDateChosen([this] {
        if (!dateOpen) return;
        dateOpen = false;
        reparse(false);
    });
    stack->addWidget(columns);
    lowerWarnings = new QVBoxLayout;
    lowerWarnings->setSpacing(8);
    stack->addLayout(lowerWarnings);

    readingRow = new QWidget(body);
    readingRow->setObjectName(QStringLiteral("bankImportReading"));
    auto* readingStack = new QVBoxLayout(readingRow);
    readingStack->setContentsMargins(0, 0, 0, 0);
    readingStack->setSpacing(8);
    readingText = new ToneLabel(QStringLiteral("Reading the file\u2026"), appFont(14),
                                tone(Theme::Color::mutedForeground), readingRow);
    readingText->setObjectName(QStringLiteral("bankImportReadingText"));
    readingBar = new ReadingBar(readingRow);
    readingBar->setRange(0, 1000);
    readingBar->setValue(0);
    readingBar->setTextVisible(false);
    readingBar->setFixedHeight(8);
    readingBar->setAccessibleName(QStringLiteral("Reading the file"));
    readingStack->addWidget(readingText);
    readingStack->addWidget(readingBar);
    stack->addWidget(readingRow);

    auto* summaryStack = new QVBoxLayout;
    summaryStack->setSpacing(8);
    summary = new ToneLabel(QString(), appFont(14), tone(Theme::Color::mutedForeground), body);
    summary->setWordWrap(true);
    summaryStack->addWidget(summary);
    flipped = new QWidget(body);
    new QVBoxLayout(flipped);
    flipped->layout()->setContentsMargins(0, 0, 0, 0);
    summaryStack->addWidget(flipped);
    stack->addLayout(summaryStack);

    preview = new BankPreviewModel(this);
    table = new QTableView(body);
    table->setObjectName(QStringLiteral("bankImportPreview"));
    table->setModel(preview);
    table->setFixedHeight(280 + 40);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFont(appFont(14));
    table->horizontalHeader()->setFont(appFont(12, QFont::Medium));
    table->horizontalHeader()->setFixedHeight(40);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(false);
    // The titles take the cells' padding: a right-aligned "Amount" would otherwise touch "Status".
    table->setStyleSheet(
        QStringLiteral("QTableView::item { padding: 0 8px; } QHeaderView::section { padding: 0 8px; }"));
    QHeaderView* heads = table->horizontalHeader();
    heads->setSectionResizeMode(QHeaderView::Fixed);
    heads->setSectionResizeMode(1, QHeaderView::Stretch);
    heads->resizeSection(0, 120);
    heads->resizeSection(2, 150);
    heads->resizeSection(3, 140);
    table->verticalHeader()->setDefaultSectionSize(34);
    stack->addWidget(table);
    emptyPreview = new ToneLabel(QStringLiteral("No rows can be read with these columns."), appFont(14),
                                 tone(Theme::Color::mutedForeground), body);
    emptyPreview->setContentsMargins(12, 32, 12, 32);
    stack->addWidget(emptyPreview);
    notes = new QVBoxLayout;
    notes->setSpacing(8);
    stack->addLayout(notes);
    stack->addStretch(1);

    errorRow = new QWidget(this);
    auto* errorLine = new QHBoxLayout(errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(8);
    errorLine->addWidget(
        makeSymbolLabel(QStringLiteral("exclamationmark.circle"), tone(Theme::Color::destructive), 16, errorRow));
    errorText = new ToneLabel(QString(), appFont(14), tone(Theme::Color::destructive), errorRow);
    errorText->setWordWrap(true);
    errorLine->addWidget(errorText, 1);
    errorRow->hide();
    outer->addWidget(errorRow);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    cancelPush = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    importPush = makeButton(importButtonTitle(0, false), ButtonVariant::primary, false, this);
    importPush->setDefault(true);
    importPush->setAutoDefault(true);
    cancelPush->setAutoDefault(false);
    connect(cancelPush, &QPushButton::clicked, this, &BankImportSheet::reject);
    connect(importPush, &QPushButton::clicked, this, &BankImportSheet::commit);
    buttons->addWidget(cancelPush);
    buttons->addStretch(1);
    buttons->addWidget(importPush);
    outer->addLayout(buttons);

    rebuildAccounts();
    prepare();
    load();
    refresh();
}

// The file's rows, its starting mapping and its first read, as one long job that says how far it
// has come; the store's part of the load runs beside it.
void BankImportSheet::prepare() { startRead(true, false); }

BankImportSheet::~BankImportSheet() {
    readStop.request_stop();
    preview->setLines(std::make_shared<const BankCSVLines>(), std::make_shared<const std::vector<BankCSV::Status>>());
    releaseOffWindow(std::move(shown), std::move(rows), std::move(imports), std::move(statements),
                     std::move(fileImport));
}

std::vector<BankCSV::Status> BankImportSheet::statuses() const { return *shown->statuses; }

void BankImportSheet::reject() {
    if (committing) return;
    QDialog::reject();
}

std::optional<std::int64_t> BankImportSheet::targetNumber() const { return numberOf(chosen); }

bool BankImportSheet::isCardTarget() const {
    if (chosen == QStringLiteral("new-card")) return true;
    for (const LedgerAccount& account : accounts)
        if (QString::number(account.id) == chosen) return account.type == AccountType::liability;
    return false;
}

const std::vector<std::string>* BankImportSheet::headerCells() const {
    const std::int64_t headerRow = current.headerRow.value_or(0);
    if (!current.hasHeader || headerRow < 0 || headerRow >= static_cast<std::int64_t>(rows->size())) return nullptr;
    return &(*rows)[static_cast<std::size_t>(headerRow)];
}

bool BankImportSheet::headerNamesFee() const {
    const std::vector<std::string>* header = headerCells();
    return header && BankCSV::headerColumns(*header).fee.has_value();
}

QStringList BankImportSheet::columnNames() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(rows->size(), bankHeaderSearchRows); ++i)
        count = std::max(count, (*rows)[i].size());
    const std::vector<std::string>* header = headerCells();
    QStringList names;
    for (std::size_t i = 0; i < count; ++i) {
        const QString cell =
            header && i < header->size() ? QString::fromStdString(BankCSV::trimmed((*header)[i])) : QString();
        names << (cell.isEmpty() ? QStringLiteral("Column %1").arg(i + 1) : cell);
    }
    return names;
}

// The store's part of the load on the library lane, beside the first read; the account is suggested
// once both are done.
void BankImportSheet::load() {
    AppTasks::shared().library(
        loader, [](ImportStore& store) { return BankFileImport::load(store); },
        [this](const Outcome<BankImportBooks>& outcome) {
            if (failed(outcome.error())) {
                loadDone = true;
                return;
            }
            const BankImportBooks& loaded = outcome.value();
            accounts = loaded.accounts;
            releaseOffWindow(std::exchange(imports, loaded.imports), std::exchange(statements, loaded.statements));
            storeLoaded = true;
            suggest();
        });
}

// The account the file's lines already point to, from the lines on screen, once the first read and
// the store's load are both done.
void BankImportSheet::suggest() {
    if (!prepared || !storeLoaded || loadDone) return;
    AppTasks::shared().compute(
        suggester,
        [read = shown, books = BankImportBooks{accounts, imports, statements}] {
            return BankFileImport::suggestedTarget(*read, books);
        },
        [this](const Outcome<std::optional<std::int64_t>>& outcome) {
            loadDone = true;
            if (failed(outcome.error())) return;
            const std::optional<std::int64_t> suggested = outcome.value();
            chosen = suggested ? QString::number(*suggested) : QStringLiteral("new-bank");
            rebuildAccounts();
            reparse(true);
        });
}

void BankImportSheet::setMapping(const BankCSVMapping& mapping) {
    BankCSVMapping next = mapping;
    // Turning the day order is choosing it; a date column or pattern chosen is the date found.
    if (next.dayFirst != current.dayFirst) next.dayOrderKnown = true;
    // So is turning the amounts' sign saying which way they go.
    if (next.chargesPositive != current.chargesPositive) signAnswered = true;
    const bool dateChosen = dateOpen && (next.date != current.date || next.datePattern != current.datePattern);
    if (next == current && !dateChosen) return;
    if (dateChosen) dateOpen = false;
    current = next;
    reparse(false);
}

void BankImportSheet::chooseDayOrder(bool dayFirst) {
    BankCSVMapping next = current;
    next.dayFirst = dayFirst;
    next.dayOrderKnown = true;
    setMapping(next);
}

bool BankImportSheet::asksDayOrder() const {
    return firstShown && shown->file.dayOrder == DayOrder::either && !current.dayOrderKnown;
}

bool BankImportSheet::asksDirection() const {
    return firstShown && shown->file.direction && !current.debitValue && !current.creditValue;
}

void BankImportSheet::chooseMoneyOut(const QString& value) {
    if (!shown->file.direction) return;
    BankCSVMapping next = current;
    next.debitValue.reset();
    next.creditValue.reset();
    for (const std::string& each : shown->file.direction->values)
        (QString::fromStdString(each) == value ? next.debitValue : next.creditValue) = each;
    if (!next.debitValue) return;
    setMapping(next);
}

bool BankImportSheet::asksRowOrder() const {
    const auto& balances = shown->file.balances;
    return firstShown && balances && balances->eitherSign && !isCardTarget();
}

void BankImportSheet::chooseRowOrder(bool newestFirst) {
    BankCSVMapping next = current;
    next.newestFirst = newestFirst;
    if (next == current) return;
    current = next;
    // The balance, read in the order given, says which way the amounts go.
    reparse(true);
}

bool BankImportSheet::asksSign() const { return firstShown && shown->signUnsure && !signAnswered; }

void BankImportSheet::chooseSign(bool moneyOut) {
    signAnswered = true;
    BankCSVMapping next = current;
    next.chargesPositive = moneyOut;
    setMapping(next);
    refresh();
}

void BankImportSheet::setTarget(const QString& target) {
    if (target == chosen) return;
    chosen = target;
    rebuildAccounts();
    reparse(true);
}

void BankImportSheet::setIssuer(const QString& name) {
    issuer = name;
    nameField->setText(name);
}

// Every mapping change reads the file again as a long job, stopping the read it replaces; only the
// newest read is shown. The lines on screen are kept when the change reads them alike (a new
// account, a day order confirmed), and the rows when the separator stays. A change of account first
// sets "Charges are positive" by the account's known lines.
void BankImportSheet::reparse(bool guessSign) {
    signPending = signPending || guessSign;
    // A separator the person chose splits the file anew, and its columns are guessed again.
    startRead(false, BankCSV::delimiter(fileImport->file().text, current) != rowsDelimiter && prepared);
}

void BankImportSheet::startRead(bool first, bool guess) {
    ++pendingReads;
    progress.reset();
    readStop.request_stop();
    auto order = std::make_shared<BankImportOrder>();
    order->from = shown;
    order->mapping = current;
    order->lines = !dateOpen;
    order->first = first;
    order->guess = guess;
    order->guessSign = signPending;
    order->account = targetNumber();
    order->card = isCardTarget();
    order->imports = imports;
    order->statements = statements;
    readStop = AppTasks::shared().longJob(
        reader,
        [order, fileImport = fileImport](const LongJob& job) {
            return std::make_shared<const BankImportRead>(fileImport->read(
                *order, job.stop(), [&job](int thousandths) { job.progress(QString::number(thousandths)); }));
        },
        [this, first](const Outcome<std::shared_ptr<const BankImportRead>>& outcome) {
            pendingReads = 0;
            signPending = false;
            progress.reset();
            if (!outcome.ok()) {
                if (first) loadDone = true;
                failed(outcome.error());
                return;
            }
            const std::shared_ptr<const BankImportRead>& read = outcome.value();
            if (read->dateFound) dateOpen = !*read->dateFound;
            prepared = true;
            display(read);
            if (read->dateFound && dateOpen) {
                columns->focusDate();
                scroll->ensureWidgetVisible(columns);
            }
            if (first) suggest();
        },
        [this](const QString& line) { heard(line.toInt()); });
    refresh();
}

void BankImportSheet::display(std::shared_ptr<const BankImportRead> read) {
    current = read->mapping;
    rows = read->rows;
    rowsDelimiter = read->delimiter;
    preview->setLines(read->file.parsed, read->statuses);
    releaseOffWindow(std::exchange(shown, std::move(read)));
    firstShown = true;
    // Put once, the question stays while the dates read either way, so that the answer can be changed.
    askedDayOrder = askedDayOrder || asksDayOrder();
    askedRowOrder = askedRowOrder || asksRowOrder();
    refreshDayOrder();
    refreshDirection();
    refreshRowOrder();
    refresh();
}

namespace {

// A line of the file in words: its description and its amount as the answer would have it.
QString sampleLine(const BankLine& line, std::int64_t cents) {
    return QStringLiteral("\u201C%1\u201D is %2")
        .arg(QString::fromStdString(line.description), ledgerMoneyText(cents, false));
}

} // namespace

// Once put, the question stays while the dates leave the order open, so that the answer can be
// changed; each answer shows what it makes of the file's first line.
void BankImportSheet::refreshRowOrder() {
    const auto& balances = shown->unturned.balances;
    const BankCSVLines& lines = *shown->unturned.parsed;
    if (!balances || lines.lines.empty()) return;
    rowOrderText->setText(rowOrderQuestionText(columnNames().value(static_cast<int>(balances->column))));
    // The balance read the way it was turns the amounts as it says; the other way round, the other way.
    const bool written = !lines.signWritten.empty() && lines.signWritten.front();
    const std::int64_t cents = lines.lines.front().cents;
    const auto signedFor = [&](bool newestFirst) {
        const bool turned = balances->turned != (newestFirst != balances->newestFirst);
        return turned && !written ? -cents : cents;
    };
    oldestFirstChoice->setText(QStringLiteral("Oldest first: ") + sampleLine(lines.lines.front(), signedFor(false)));
    newestFirstChoice->setText(QStringLiteral("Newest first: ") + sampleLine(lines.lines.front(), signedFor(true)));
    markAnswer(rowOrderChoice, newestFirstChoice, oldestFirstChoice, current.newestFirst);
}

void BankImportSheet::refreshSign() {
    const BankCSVLines& lines = *shown->unturned.parsed;
    if (!shown->signUnsure || lines.lines.empty()) return;
    signText->setText(signQuestionText(lines.lines.size()));
    const std::int64_t cents = std::llabs(lines.lines.front().cents);
    moneyOutChoice->setText(QStringLiteral("Money out: ") + sampleLine(lines.lines.front(), -cents));
    moneyInChoice->setText(QStringLiteral("Money in: ") + sampleLine(lines.lines.front(), cents));
    markAnswer(signChoice, moneyOutChoice, moneyInChoice,
               signAnswered ? std::optional<bool>(current.chargesPositive) : std::nullopt);
}

// One choice a value: the question stays while the column holds words this computer doesn't know, so
// that an answer, the guess's from the file's balance too, can be changed.
void BankImportSheet::refreshDirection() {
    const std::optional<BankDirectionQuestion>& question = shown->file.direction;
    // The same question keeps its choices, and the keyboard stays on the one chosen.
    QList<QRadioButton*> shownChoices;
    for (int i = 0; i < directionChoices->count(); ++i)
        if (auto* choice = qobject_cast<QRadioButton*>(directionChoices->itemAt(i)->widget())) shownChoices << choice;
    if (question && shownChoices.size() == static_cast<qsizetype>(question->values.size())) {
        bool same = true;
        for (qsizetype i = 0; i < shownChoices.size(); ++i)
            same = same && shownChoices[i]->property("value").toString().toStdString() == question->values[i];
        if (same) {
            for (QRadioButton* choice : shownChoices)
                choice->setChecked(current.debitValue == choice->property("value").toString().toStdString());
            return;
        }
    }
    clear(directionChoices);
    if (!question) return;
    directionText->setText(directionQuestionText(columnNames().value(static_cast<int>(question->column))));
    // Radio buttons of one parent exclude each other.
    for (const std::string& value : question->values) {
        auto* choice = new QRadioButton(
            QStringLiteral("\u201C%1\u201D is money out").arg(QString::fromStdString(value)), directionBox);
        choice->setObjectName(QStringLiteral("bankImportMoneyOut"));
        choice->setProperty("value", QString::fromStdString(value));
        choice->setFont(appBodyFont());
        choice->setChecked(current.debitValue == value);
        connect(choice, &QRadioButton::clicked, this,
                [this, text = QString::fromStdString(value)] { chooseMoneyOut(text); });
        directionChoices->addWidget(choice);
    }
}

void BankImportSheet::refreshDayOrder() {
    while (QLayoutItem* item = dayOrderSamples->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    const std::vector<DayReadings>& readings = shown->file.readings;
    const auto shownDay = [](const std::string& day) { return payablesDisplayDate(QString::fromStdString(day)); };
    const auto cell = [&](const QString& text, int row, int column, bool heading) {
        auto* label =
            new ToneLabel(text, heading ? appFont(12, QFont::Medium) : appFont(14),
                          tone(heading ? Theme::Color::mutedForeground : Theme::Color::foreground), dayOrderBox);
        dayOrderSamples->addWidget(label, row, column);
    };
    if (!readings.empty()) {
        cell(QStringLiteral("In the file"), 0, 0, true);
        cell(QStringLiteral("Day first"), 0, 1, true);
        cell(QStringLiteral("Month first"), 0, 2, true);
    }
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        cell(QString::fromStdString(readings[i].cell), row, 0, false);
        cell(shownDay(readings[i].dayFirst), row, 1, false);
        cell(shownDay(readings[i].monthFirst), row, 2, false);
    }
    dayOrderSamples->setColumnStretch(3, 1);
    const QString sample = readings.empty() ? QString() : QString::fromStdString(readings.front().cell);
    dayFirstChoice->setText(
        readings.empty() ? QStringLiteral("Day first")
                         : QStringLiteral("Day first: %1 is %2").arg(sample, shownDay(readings.front().dayFirst)));
    monthFirstChoice->setText(
        readings.empty() ? QStringLiteral("Month first")
                         : QStringLiteral("Month first: %1 is %2").arg(sample, shownDay(readings.front().monthFirst)));
    // No answer is marked before the person gives one.
    dayOrderChoice->setExclusive(false);
    dayFirstChoice->setChecked(current.dayOrderKnown && current.dayFirst);
    monthFirstChoice->setChecked(current.dayOrderKnown && !current.dayFirst);
    dayOrderChoice->setExclusive(true);
}

QStringList BankImportSheet::shownWarnings() const {
    QStringList texts;
    for (const ToneLabel* label : findChildren<ToneLabel*>(QStringLiteral("bankImportWarning")))
        if (label->isVisibleTo(this)) texts << label->text();
    return texts;
}

void BankImportSheet::rebuildAccounts() {
    std::vector<PopupOption> options;
    for (const LedgerAccount& account : accounts)
        options.push_back(
            {QString::number(account.id),
             QString::fromStdString(account.code) + QStringLiteral(" \u00B7 ") + QString::fromStdString(account.name)});
    options.push_back({QStringLiteral("new-bank"), QStringLiteral("New bank account\u2026")});
    options.push_back({QStringLiteral("new-card"), QStringLiteral("New credit card account\u2026")});
    auto* select =
        new PopupSelect(QStringLiteral("Account"), std::nullopt, std::move(options), chosen, 280, 40, accountRow);
    select->setObjectName(QStringLiteral("bankImportAccount"));
    connect(select, &PopupSelect::selected, this, [this](const QString& value) { setTarget(value); });
    auto* line = static_cast<QHBoxLayout*>(accountRow->layout());
    if (accountSelect) {
        delete line->replaceWidget(accountSelect, select);
        accountSelect->hide();
        accountSelect->deleteLater();
    } else {
        line->insertWidget(1, select);
    }
    accountSelect = select;
    const bool card = chosen == QStringLiteral("new-card");
    nameField->setVisible(chosen == QStringLiteral("new-bank") || card);
    nameField->setPlaceholderText(card ? QStringLiteral("e.g. Amex") : QStringLiteral("e.g. Chase"));
    nameField->setAccessibleName(card ? QStringLiteral("Card issuer") : QStringLiteral("Bank name"));
}

// While the file is read (the first time, or again at length) the sheet says so and how far it has
// come, and gives no count or verdict of rows until the read is done.
void BankImportSheet::refresh() {
    const BankCSVLines& parsed = *shown->file.parsed;
    const std::optional<HeldLines>& held = shown->held;
    const ReviewCounts counts = importCounts(parsed, *shown->statuses);
    const bool readingShown = pendingReads > 0 && (!firstShown || progress.has_value());
    const bool verdicts = firstShown && !readingShown && !dateOpen;
    kindPill->setText(isCardTarget() ? QStringLiteral("Credit Card") : QStringLiteral("Bank"));
    rowCount->setText(countedRows(counts.total));
    rowCount->setVisible(verdicts);
    const std::vector<bool>& written = shown->unturned.parsed->signWritten;
    // The record types shown are those of the column read last, until the read of another one ends.
    columns->setMapping(current, columnNames(), BankCSV::delimiter(fileImport->file().text, current),
                        rereadableEncoding(fileImport->file().encoding) ? fileImport->file().encoding : std::string(),
                        shown->mapping.recordType == current.recordType ? shown->file.recordTypes : BankRecordTypes{},
                        headerNamesFee(),
                        std::find(written.begin(), written.end(), false) != written.end() || written.empty());
    // Until the first read the columns are not known yet, nor how many rows there are to import.
    columns->setVisible(firstShown);

    clear(warnings);
    if (held && verdicts) warnings->addWidget(warningLabel(heldRowsWarning(*held, accounts), this));
    if (shown->amountUnsure && verdicts) warnings->addWidget(warningLabel(unsureMoneyWarning(current), this));
    if (shown->feeUnsure && current.fee && verdicts)
        warnings->addWidget(
            warningLabel(unsureFeeWarning(current, columnNames().value(static_cast<int>(*current.fee))), this));
    dateNotice->setVisible(firstShown && !readingShown && dateOpen);
    dayOrderBox->setVisible(verdicts && askedDayOrder && shown->file.dayOrder == DayOrder::either);
    directionBox->setVisible(verdicts && shown->file.direction.has_value());
    const auto& balances = shown->file.balances;
    rowOrderBox->setVisible(verdicts && askedRowOrder && !isCardTarget() && balances &&
                            linesRunNewestFirst(*shown->file.parsed) == std::nullopt);
    refreshSign();
    signBox->setVisible(verdicts && shown->signUnsure);
    clear(lowerWarnings);
    clear(notes);
    if (verdicts) addChecks();
    // While the direction's words are asked about, its rows wait for the answer rather than being refused.
    if (!parsed.rejected.empty() && verdicts && !asksDirection()) {
        lowerWarnings->addWidget(warningLabel(rejectedRowsWarning(parsed, current), this));
        for (const QString& sample : rejectedRowSamples(parsed, *rows, current)) {
            auto* line = new ToneLabel(sample, appFont(12), tone(Theme::Color::mutedForeground), this);
            line->setObjectName(QStringLiteral("bankImportRejectedRow"));
            // The reason leads and the cells follow; a long row wraps rather than losing its end.
            line->setWordWrap(true);
            line->setToolTip(sample.section(QStringLiteral(": "), 1));
            lowerWarnings->addWidget(line);
        }
    }
    // With no date column known the first rows are shown as they are, to choose it and its pattern by.
    if (dateOpen && firstShown && !readingShown) {
        const std::size_t first = current.hasHeader ? static_cast<std::size_t>(current.headerRow.value_or(0)) + 1 : 0;
        int shownRows = 0;
        for (std::size_t i = first; i < rows->size() && shownRows < 3; ++i) {
            QStringList cells;
            for (const std::string& cell : (*rows)[i]) cells << QString::fromStdString(cell);
            if (cells.join(QString()).trimmed().isEmpty()) continue;
            auto* line = new ToneLabel(QStringLiteral("Row %1: %2").arg(i + 1).arg(cells.join(QStringLiteral(" | "))),
                                       appFont(12), tone(Theme::Color::mutedForeground), this);
            line->setObjectName(QStringLiteral("bankImportSampleRow"));
            line->setWordWrap(true);
            lowerWarnings->addWidget(line);
            ++shownRows;
        }
    }
    if (!parsed.foreign.empty() && verdicts)
        lowerWarnings->addWidget(
            warningLabel(foreignRowsWarning(parsed.foreign, QString::fromStdString(HomeCurrency::cachedCode())), this));
    if (!parsed.setAside.empty() && verdicts) {
        notes->addWidget(warningLabel(setAsideRowsWarning(parsed), this));
        for (const QString& sample : setAsideRowSamples(parsed, *rows)) {
            auto* line = new ToneLabel(sample, appFont(12), tone(Theme::Color::mutedForeground), this);
            line->setObjectName(QStringLiteral("bankImportSetAsideRow"));
            line->setWordWrap(true);
            notes->addWidget(line);
        }
    }
    showReading(readingShown);
    QString condition;
    if (asksDayOrder())
        condition = QStringLiteral("once the dates\u2019 order is chosen");
    else if (asksRowOrder())
        condition = QStringLiteral("once it\u2019s chosen how the rows run");
    else if (asksSign())
        condition = shown->unturned.parsed->lines.size() == 1
                        ? QStringLiteral("once it\u2019s chosen whether the amount is money out or in")
                        : QStringLiteral("once it\u2019s chosen whether the amounts are money out or in");
    summary->setText(importSummaryText(counts, condition));
    summary->setVisible(verdicts);
    clear(static_cast<QVBoxLayout*>(flipped->layout()));
    if (counts.flipped > 0 && verdicts)
        flipped->layout()->addWidget(warningLabel(flippedRowsWarning(counts.flipped), flipped));
    table->setVisible(!readingShown && !dateOpen && !parsed.lines.empty());
    emptyPreview->setVisible(verdicts && parsed.lines.empty());

    importPush->setText(firstShown ? importButtonTitle(counts.fresh, committing) : QStringLiteral("Import"));
    // The import takes the lines on screen, so it waits for the read of the newest mapping, and for
    // the person to say how dates that read either way are meant.
    importPush->setEnabled(counts.fresh > 0 && !chosen.isEmpty() && !committing && pendingReads == 0 && !dateOpen &&
                           !asksDayOrder() && !asksDirection() && !asksRowOrder() && !asksSign());
    cancelPush->setEnabled(!committing);
    accountSelect->setEnabled(!committing);
}

// The file's own figures against the lines read: a warning above the preview where they part, else a
// quiet note below it that they agree.
void BankImportSheet::addChecks() {
    const auto add = [this](const ReviewCheck& check) {
        if (check.warns) {
            lowerWarnings->addWidget(warningLabel(check.text, this));
            return;
        }
        auto* note = new ToneLabel(check.text, appFont(12), tone(Theme::Color::mutedForeground), this);
        note->setObjectName(QStringLiteral("bankImportCheck"));
        note->setWordWrap(true);
        notes->addWidget(note);
    };
    // Amounts that fit the balance only by an order of the rows nothing shows are asked about, not vouched for.
    if (const auto& balances = shown->file.balances; balances && !(balances->eitherSign && !isCardTarget()))
        add(balanceCheckText(*balances, columnNames().value(static_cast<int>(balances->column)), isCardTarget()));
    for (const BankStatedCheck& check : shown->file.stated) add(statedCheckText(check));
}

void BankImportSheet::showReading(bool on) {
    readingRow->setVisible(on);
    if (!on) return;
    readingText->setText(progress ? QStringLiteral("Reading the file\u2026 %1%").arg(*progress / 10)
                                  : QStringLiteral("Reading the file\u2026"));
    readingBar->setValue(progress.value_or(0));
}

void BankImportSheet::heard(int thousandths) {
    const bool first = !progress.has_value();
    progress = thousandths;
    // The first word of a long read hides what the former read showed; later ones only move the bar.
    if (first)
        refresh();
    else
        showReading(true);
    emit readProgressed(thousandths);
}

bool BankImportSheet::failed(const std::exception_ptr& error) {
    if (!error) return false;
    setError(userMessage(error));
    refresh();
    return true;
}

void BankImportSheet::setError(const std::optional<QString>& message) {
    failure = message;
    errorRow->setVisible(message.has_value());
    errorText->setText(message.value_or(QString()));
    if (message) announce(this, *message);
}

// The lines on screen go into the chosen account, or into a new one made in the same transaction:
// after a failure the sheet stays as it was, and a retry makes the account then.
void BankImportSheet::commit() {
    if (committing || chosen.isEmpty() || pendingReads > 0 || dateOpen || asksDayOrder() || asksDirection() ||
        asksRowOrder() || asksSign())
        return;
    committing = true;
    refresh();
    AppTasks::shared().library(
        committer,
        [fileImport = fileImport, read = shown,
         target = BankImportTarget{targetNumber(), issuer.toStdString(), chosen == QStringLiteral("new-card")}](
            ImportStore& store) { return fileImport->commit(store, *read, target); },
        [this, read = shown](const Outcome<BankImportDone>& outcome) {
            committing = false;
            if (failed(outcome.error())) return;
            const BankImportDone& committed = outcome.value();
            fileImport->remember(committed, *read);
            if (done) done(QString::fromStdString(committed.summary), committed.account, committed.mapping);
            accept();
        });
}

} // namespace qor

#include "moc_BankImportSheet.cpp"
