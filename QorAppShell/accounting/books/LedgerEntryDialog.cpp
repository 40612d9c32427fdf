#include "accounting/books/LedgerEntryDialog.h"

#include "appcore/StoredDate.h"
#include "appcore/CommandKeys.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/LedgerAmountLabel.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/books/JournalStore.h>
#include <store/books/RecurringEntryStore.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

namespace qor {
namespace {

// Wide enough for the largest amount a line takes (13 digits before the point) at 80 % of the font.
constexpr int amountWidth = 168;
// Wider than the amounts alone leave room for, so that the account column beside them shows a name
// such as "1000 · Checking Account" whole.
constexpr int sheetWidth = 720;

QString dayText(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QDate storedDay(const std::optional<std::string>& text) {
    const QDate day = text ? storedDate(*text) : QDate();
    return day.isValid() ? day : QDate::currentDate();
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    return l;
}

QWidget* amountHead(const QString& title, const QString& help, QWidget* parent) {
    auto* cell = new QWidget(parent);
    cell->setFixedWidth(amountWidth);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(4);
    row->addStretch(1);
    row->addWidget(label(title, appFont(12, QFont::Medium), cell));
    row->addWidget(new LedgerHelp(help, cell));
    return cell;
}

QWidget* ruled(QWidget* row) {
    row->setObjectName(row->objectName().isEmpty() ? QStringLiteral("entryRow") : row->objectName());
    row->setAttribute(Qt::WA_StyledBackground);
    keepThemedSheet(row, [name = row->objectName()] {
        return QStringLiteral("#%1 { border-bottom: 1px solid %2; }").arg(name, Theme::border().name());
    });
    return row;
}

} // namespace

QStringList LedgerEntryDialog::notes(const LedgerEntryForm& form, bool tooEarly, const QString& firstDay,
                                     const std::optional<QString>& error) {
    QStringList shown;
    const std::int64_t debits = form.debitTotal();
    const std::int64_t credits = form.creditTotal();
    if (!form.hasTwoCompleteLines() && debits >= 1)
        shown << QStringLiteral("A journal entry needs at least 2 lines with accounts and amounts.");
    const std::optional<QString> problem = form.problem();
    if (problem) shown << *problem;
    if (debits != credits && !problem) {
        // Totals never pass the store's amount limit by much, so the difference cannot overflow.
        const QString difference = ledgerMoneyText(debits < credits ? credits - debits : debits - credits, false);
        shown << QStringLiteral("Debits and credits differ by ") + difference + QStringLiteral(": add ") + difference +
                     QStringLiteral(" to the ") +
                     (debits < credits ? QStringLiteral("debits") : QStringLiteral("credits")) +
                     QStringLiteral(" to balance the entry.");
    } else if (debits == credits && debits > 0 && form.hasTwoCompleteLines() && !form.hasDescription()) {
        shown << QStringLiteral("Add a description to create the entry.");
    }
    if (tooEarly)
        shown << QStringLiteral("The last run is before the first run. Pick a date on or after ") + firstDay +
                     QStringLiteral(".");
    if (error) shown << *error;
    return shown;
}

LedgerEntryDialog::LedgerEntryDialog(std::vector<LedgerAccount> a, std::optional<RecurringEntry> t,
                                     std::function<void()> c, QWidget* parent)
    : QDialog(parent), accounts(std::move(a)), templ(std::move(t)), created(std::move(c)) {
    setObjectName(QStringLiteral("entryDialog"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    keepFormWhole(this);
    lockedTemplate = templ && templ->runs > 0;
    const QString heading = !templ           ? QStringLiteral("New Journal Entry")
                            : templ->id == 0 ? QStringLiteral("New Recurring Entry")
                                             : QStringLiteral("Edit Recurring Entry");
    setWindowTitle(heading);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* headingLabel = label(heading, appFont(18, QFont::DemiBold), this);
    markAccessibleHeading(headingLabel);
    layout->addWidget(headingLabel);

    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(16);
    date = new PayablesDateField(templ ? QStringLiteral("First Run") : QStringLiteral("Date"), 176, std::nullopt,
                                 std::nullopt, this);
    date->setObjectName(QStringLiteral("entryDialog.date"));
    date->setDate(QDate::currentDate());
    date->setEnabled(!lockedTemplate);
    dateRow->addWidget(date, 0, Qt::AlignTop);
    auto* describing = new QVBoxLayout;
    describing->setSpacing(8);
    describing->addWidget(label(QStringLiteral("Description"), appLabelFont(), this));
    description = new QLineEdit(this);
    description->setObjectName(QStringLiteral("entryDialog.description"));
    description->setAccessibleName(QStringLiteral("Description"));
    description->setPlaceholderText(QStringLiteral("What it\u2019s for"));
    description->setMinimumHeight(40);
    describing->addWidget(description);
    dateRow->addLayout(describing, 1);
    layout->addLayout(dateRow);

    if (templ) {
        auto* schedule = new QHBoxLayout;
        schedule->setSpacing(16);
        auto* frequencyColumn = new QVBoxLayout;
        frequencyColumn->setSpacing(8);
        frequencyColumn->addWidget(label(QStringLiteral("Frequency"), appLabelFont(), this));
        std::vector<PopupOption> options;
        for (const RecurringFrequency f : {RecurringFrequency::weekly, RecurringFrequency::monthly,
                                           RecurringFrequency::quarterly, RecurringFrequency::yearly})
            options.push_back({QString::fromStdString(rawValue(f)), QString::fromStdString(title(f))});
        frequency = new PopupSelect(QStringLiteral("Frequency"), std::nullopt, options,
                                    QString::fromStdString(rawValue(templ->frequency)), std::nullopt, 40, this);
        frequency->setObjectName(QStringLiteral("entryDialog.frequency"));
        frequency->setFixedWidth(176);
        frequency->setEnabled(!lockedTemplate);
        frequencyColumn->addWidget(frequency);
        schedule->addLayout(frequencyColumn);
        ends = new QCheckBox(QStringLiteral("Ends"), this);
        ends->setObjectName(QStringLiteral("entryDialog.ends"));
        ends->setFont(appBodyFont());
        ends->setMinimumHeight(40);
        schedule->addWidget(ends, 0, Qt::AlignBottom);
        end = new PayablesDateField(QStringLiteral("Last Run On or Before"), 176, std::nullopt, std::nullopt, this);
        end->setObjectName(QStringLiteral("entryDialog.end"));
        schedule->addWidget(end, 0, Qt::AlignBottom);
        schedule->addStretch(1);
        layout->addLayout(schedule);
        if (lockedTemplate) {
            auto* note = new ToneLabel(
                QStringLiteral("First Run and Frequency are locked because this entry has "
                               "already posted. Runs count from the first one."),
                appCaptionFont(), [] { return Theme::mutedForeground(); }, this);
            note->setWordWrap(true);
            layout->addWidget(note);
        }
        if (templ->id != 0) entry = LedgerEntryForm(QString::fromStdString(templ->name), templ->lines);
        description->setText(entry.description);
        date->setDate(storedDay(templ->start));
        ends->setChecked(templ->end.has_value());
        end->setDate(storedDay(templ->end));
        end->setVisible(templ->end.has_value());
        connect(ends, &QCheckBox::toggled, this, [this](bool on) {
            end->setVisible(on);
            refresh();
        });
        connect(end, &PayablesDateField::dateChanged, this, &LedgerEntryDialog::refresh);
    }
    connect(date, &PayablesDateField::dateChanged, this, &LedgerEntryDialog::refresh);
    connect(description, &QLineEdit::textChanged, this, [this](const QString& text) {
        entry.description = text;
        refresh();
    });

    auto* linesHead = new QHBoxLayout;
    auto* linesTitle = label(QStringLiteral("Lines"), appLabelFont(), this);
    linesTitle->setAccessibleName(QStringLiteral("Lines"));
    markAccessibleHeading(linesTitle);
    linesHead->addWidget(linesTitle);
    linesHead->addStretch(1);
    auto* add = makeButton(QStringLiteral("Add Line"), ButtonVariant::outline, true, this);
    add->setObjectName(QStringLiteral("entryDialog.addLine"));
    add->setIcon(symbolIcon(QStringLiteral("plus")));
    connect(add, &QPushButton::clicked, this, &LedgerEntryDialog::addLine);
    auto* addKey = new QShortcut(this);
    addKey->setKeys(CommandKeys::keys(QStringLiteral("sheet.confirm")));
    connect(addKey, &QShortcut::activated, this, &LedgerEntryDialog::addLine);
    add->setToolTip(QStringLiteral("Add Line (%1)").arg(keyText(addKey->key())));
    linesHead->addWidget(add);
    layout->addLayout(linesHead);

    auto* table = new QVBoxLayout;
    table->setSpacing(0);
    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("entryHead"));
    head->setFixedHeight(40);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(8, 0, 8, 0);
    headRow->setSpacing(8);
    headRow->addWidget(label(QStringLiteral("Account"), appFont(12, QFont::Medium), head), 1);
    headRow->addWidget(amountHead(QStringLiteral("Debit"),
                                  QStringLiteral("The account the money goes to: an expense you paid, or an asset "
                                                 "such as a bank account that grew."),
                                  head));
    headRow->addWidget(amountHead(QStringLiteral("Credit"),
                                  QStringLiteral("The account the money comes from: your bank or card, income, or a "
                                                 "debt that grew."),
                                  head));
    headRow->addSpacing(72);
    table->addWidget(ruled(head));
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    linesHost = new QWidget(scroll);
    lineRows = new QVBoxLayout(linesHost);
    lineRows->setContentsMargins(0, 0, 0, 0);
    lineRows->setSpacing(0);
    scroll->setWidget(linesHost);
    table->addWidget(scroll);
    auto* totals = new QHBoxLayout;
    totals->setContentsMargins(8, 10, 8, 10);
    totals->setSpacing(8);
    totals->addWidget(label(QStringLiteral("Totals"), appFont(14, QFont::DemiBold), this), 1);
    debitTotal = new LedgerAmountLabel(this);
    debitTotal->setObjectName(QStringLiteral("entryDialog.debitTotal"));
    creditTotal = new LedgerAmountLabel(this);
    creditTotal->setObjectName(QStringLiteral("entryDialog.creditTotal"));
    for (LedgerAmountLabel* total : {debitTotal, creditTotal}) {
        total->setFont(appFont(14, QFont::DemiBold));
        total->setFixedWidth(amountWidth);
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        total->setContentsMargins(0, 0, 12, 0);
        totals->addWidget(total);
    }
    status = label(QString(), appCaptionFont(), this);
    status->setObjectName(QStringLiteral("entryDialog.status"));
    status->setFixedSize(72, 32);
    totals->addWidget(status);
    table->addLayout(totals);
    layout->addLayout(table);

    noteRows = new QVBoxLayout;
    noteRows->setSpacing(6);
    layout->addLayout(noteRows);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    save = makeButton(templ ? QStringLiteral("Save") : QStringLiteral("Create Entry"), ButtonVariant::primary, false,
                      this);
    save->setObjectName(QStringLiteral("entryDialog.save"));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &LedgerEntryDialog::submit);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    buildLines();
    description->setFocus();
}

void LedgerEntryDialog::setForm(LedgerEntryForm form) {
    entry = std::move(form);
    description->setText(entry.description);
    buildLines();
}

void LedgerEntryDialog::setDay(const QDate& day) { date->setDate(day); }

void LedgerEntryDialog::setEnds(bool on, const QDate& last) {
    if (!ends) return;
    if (last.isValid()) end->setDate(last);
    ends->setChecked(on);
}

void LedgerEntryDialog::addLine() {
    entry.lines.push_back(LedgerEntryForm::Line{});
    buildLines();
    if (auto* debit = linesHost->findChild<QLineEdit*>(QStringLiteral("entryDialog.debit.") +
                                                       QString::number(entry.lines.size())))
        debit->setFocus();
    QTimer::singleShot(0, scroll,
                       [this] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); });
}

void LedgerEntryDialog::removeLine(const QUuid& id) {
    std::erase_if(entry.lines, [&](const LedgerEntryForm::Line& line) { return line.id == id; });
    buildLines();
}

void LedgerEntryDialog::buildLines() {
    while (QLayoutItem* item = lineRows->takeAt(0)) {
        if (QWidget* row = item->widget()) row->deleteLater();
        delete item;
    }
    int number = 0;
    for (const LedgerEntryForm::Line& line : entry.lines) lineRows->addWidget(lineRow(line, ++number));
    lineRows->addStretch(1);
    const int rows = static_cast<int>(entry.lines.size());
    scroll->setFixedHeight(std::min(340, rows * 53 + 2));
    refresh();
}

QWidget* LedgerEntryDialog::lineRow(const LedgerEntryForm::Line& line, int number) {
    auto* row = new QWidget(linesHost);
    row->setObjectName(QStringLiteral("entryLine%1").arg(number));
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(8, 6, 8, 6);
    cells->setSpacing(8);
    std::vector<PopupOption> options;
    QString help = QStringLiteral("Choose an account");
    for (const LedgerAccount& account : accounts) {
        const QString code = QString::fromStdString(account.code);
        const QString name = QString::fromStdString(account.name);
        if (account.active) options.push_back({QString::number(account.id), code + QStringLiteral(" \u00B7 ") + name});
        if (line.account == account.id) help = code + QStringLiteral(" \u00B7 ") + name;
    }
    auto* picker =
        new PopupSelect(QStringLiteral("Choose an account"), QStringLiteral("Line %1 account").arg(number), options,
                        line.account ? QString::number(*line.account) : QString(), std::nullopt, 40, row);
    picker->setObjectName(QStringLiteral("entryDialog.account.%1").arg(number));
    picker->setToolTip(help);
    const QUuid id = line.id;
    auto find = [this, id]() -> LedgerEntryForm::Line* {
        for (LedgerEntryForm::Line& l : entry.lines)
            if (l.id == id) return &l;
        return nullptr;
    };
    connect(picker, &PopupSelect::selected, this, [this, find, picker](const QString& value) {
        bool ok = false;
        const qint64 chosen = value.toLongLong(&ok, 10);
        if (LedgerEntryForm::Line* l = find()) l->account = ok ? std::optional<std::int64_t>(chosen) : std::nullopt;
        picker->setToolTip(QStringLiteral("Choose an account"));
        for (const LedgerAccount& account : accounts)
            if (ok && account.id == chosen)
                picker->setToolTip(QString::fromStdString(account.code + " \u00B7 " + account.name));
        refresh();
    });
    cells->addWidget(picker, 1);
    auto amount = [&](const QString& title, const QString& text, const char* side,
                      QString LedgerEntryForm::Line::*field) {
        auto* edit = new QLineEdit(text, row);
        edit->setObjectName(QStringLiteral("entryDialog.%1.%2").arg(QLatin1String(side)).arg(number));
        edit->setAccessibleName(QStringLiteral("Line %1 %2").arg(number).arg(QLatin1String(side)));
        edit->setToolTip(title);
        edit->setAlignment(Qt::AlignRight);
        edit->setFixedSize(amountWidth, 32);
        fitAmountField(edit);
        connect(edit, &QLineEdit::textChanged, this, [this, find, field](const QString& typed) {
            if (LedgerEntryForm::Line* l = find()) l->*field = typed;
            refresh();
        });
        cells->addWidget(edit);
    };
    amount(QStringLiteral("Debit"), line.debit, "debit", &LedgerEntryForm::Line::debit);
    amount(QStringLiteral("Credit"), line.credit, "credit", &LedgerEntryForm::Line::credit);
    auto* removeCell = new QWidget(row);
    removeCell->setFixedSize(72, 32);
    if (entry.lines.size() >= 3) {
        auto* remove = new QPushButton(removeCell);
        remove->setObjectName(QStringLiteral("entryDialog.remove.%1").arg(number));
        styleButton(remove, ButtonVariant::ghost, true, true);
        remove->setIcon(symbolIcon(QStringLiteral("trash"), Theme::destructive()));
        remove->setToolTip(QStringLiteral("Remove Line %1").arg(number));
        remove->setAccessibleName(remove->toolTip());
        connect(remove, &QPushButton::clicked, this, [this, id] { removeLine(id); });
        auto* center = new QHBoxLayout(removeCell);
        center->setContentsMargins(0, 0, 0, 0);
        center->addWidget(remove, 0, Qt::AlignCenter);
    }
    cells->addWidget(removeCell);
    return ruled(row);
}

bool LedgerEntryDialog::lastRunTooEarly() const {
    return templ && ends && ends->isChecked() && dayText(end->date()) < dayText(date->date());
}

QStringList LedgerEntryDialog::shownNotes() const {
    return notes(entry, lastRunTooEarly(), dayText(date->date()), error);
}

QString LedgerEntryDialog::statusText() const { return status->text(); }

void LedgerEntryDialog::refresh() {
    const std::int64_t debits = entry.debitTotal();
    const std::int64_t credits = entry.creditTotal();
    auto showTotal = [](LedgerAmountLabel* total, std::int64_t cents) {
        total->setAmount(ledgerMoneyText(cents, false));
        keepTextTone(total, cents == 0 ? Theme::Color::mutedForeground : Theme::Color::foreground);
    };
    showTotal(debitTotal, debits);
    showTotal(creditTotal, credits);
    const bool balanced = debits == credits && debits > 0;
    const bool empty = debits == 0 && credits == 0;
    status->setText(empty ? QString() : balanced ? QStringLiteral("Balanced") : QStringLiteral("Unbalanced"));
    keepTextTone(status, balanced ? Theme::Color::success : Theme::Color::destructive);
    retireLayoutItems(noteRows);
    const QStringList shown = shownNotes();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const bool failure = error && i == shown.size() - 1;
        auto* note = new QLabel(failure ? shown[i] : QStringLiteral("\u26A0 ") + shown[i], this);
        note->setObjectName(QStringLiteral("entryDialog.note"));
        note->setWordWrap(true);
        note->setFont(appBodyFont());
        keepTextTone(note, failure ? Theme::Color::destructive : Theme::Color::warning);
        noteRows->addWidget(note);
    }
    save->setEnabled(!saving && entry.isReady() && !lastRunTooEarly());
}

void LedgerEntryDialog::submit() {
    if (saving || !entry.isReady() || lastRunTooEarly()) return;
    saving = true;
    refresh();
    auto deliver = [this](const Outcome<Done>& outcome) {
        saving = false;
        if (!outcome.ok()) {
            error = userMessage(outcome.error());
            refresh();
            announce(this, *error);
            emit failed();
            return;
        }
        refresh();
        created();
        accept();
    };
    const std::string memo = entry.description.toStdString();
    const std::vector<JournalLine> lines = entry.journalLines();
    if (!templ) {
        AppTasks::shared().library(
            this,
            [day = dayText(date->date()).toStdString(), memo, lines](ImportStore& s) {
                s.journal().postEntry(day, memo, lines);
            },
            deliver);
        return;
    }
    RecurringEntry saved = *templ;
    saved.name = memo;
    saved.frequency = recurringFrequency(frequency->selection().toStdString());
    saved.start = dayText(date->date()).toStdString();
    saved.end = ends->isChecked() ? std::optional<std::string>(dayText(end->date()).toStdString()) : std::nullopt;
    saved.lines = lines;
    AppTasks::shared().library(
        this, [saved](ImportStore& s) { s.recurring().saveRecurringEntry(saved); }, deliver);
}

} // namespace qor

#include "moc_LedgerEntryDialog.cpp"
