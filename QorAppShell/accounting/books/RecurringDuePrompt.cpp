#include "accounting/books/RecurringDuePrompt.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "helpers/CalendarLogic.h"
#include "appcore/LedgerText.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "appcore/UserMessage.h"

#include <base/Money.h>
#include <store/ImportStore.h>
#include <store/books/RecurringEntryStore.h>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <unicode/listformatter.h>

#include <algorithm>
#include <memory>

namespace qor {
namespace {

const QString promptedKey = QStringLiteral("recurringDuePromptedOn");

QString quoted(const std::string& name) {
    return QStringLiteral("\u201C") + QString::fromStdString(name) + QStringLiteral("\u201D");
}

QString conjunction(const QStringList& items) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> format(
        icu::ListFormatter::createInstance(icu::Locale::getDefault(), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
    if (U_FAILURE(status) || !format) return items.join(QStringLiteral(", "));
    std::vector<icu::UnicodeString> parts;
    for (const QString& item : items) parts.push_back(icu::UnicodeString::fromUTF8(item.toStdString()));
    icu::UnicodeString joined;
    format->format(parts.data(), static_cast<int32_t>(parts.size()), joined, status);
    if (U_FAILURE(status)) return items.join(QStringLiteral(", "));
    std::string text;
    joined.toUTF8String(text);
    return QString::fromStdString(text);
}

} // namespace

std::int64_t recurringAmount(const RecurringEntry& entry) {
    return Money::orElse(INT64_MAX, [&] { return Money::sum(entry.lines, &JournalLine::debit); });
}

QString recurringDayText(const std::string& day) {
    const QString text = QString::fromStdString(day);
    const QString shown = payablesDisplayDate(text);
    return shown == QStringLiteral("\u2014") ? text : shown;
}

std::vector<RecurringRun> recurringDuePrompt(const std::vector<RecurringRun>& due, const QString& today,
                                             QSettings& defaults) {
    if (due.empty()) return {};
    if (defaults.value(promptedKey).toString() == today) return {};
    defaults.setValue(promptedKey, today);
    return due;
}

QString RecurringDueSheet::leftAloneMessage(const std::vector<std::string>& names) {
    QStringList quotedNames;
    for (const std::string& name : names) quotedNames << quoted(name);
    const bool one = names.size() == 1;
    return QStringLiteral("The others are posted. ") + conjunction(quotedNames) + QStringLiteral(" ") +
           (one ? QStringLiteral("uses an account") : QStringLiteral("use accounts")) +
           QStringLiteral(" you made inactive: ") + (one ? QStringLiteral("edit it") : QStringLiteral("edit them")) +
           QStringLiteral(" first.");
}

RecurringDueSheet::RecurringDueSheet(std::vector<RecurringRun> r, QWidget* parent)
    : QDialog(parent), runs(std::move(r)) {
    setObjectName(QStringLiteral("recurringDueSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Recurring Entries Due"));
    setFixedWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* title = new QLabel(windowTitle(), this);
    title->setFont(appFont(18, QFont::DemiBold));
    markAccessibleHeading(title);
    layout->addWidget(title);
    auto* intro = new ToneLabel(
        QStringLiteral("These recurring entries are due. Post adds each to your journal, dated "
                       "the day it was due. Skip passes over one with no entry."),
        appBodyFont(), [] { return Theme::mutedForeground(); }, this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(280);
    auto* host = new QWidget(scroll);
    list = new QVBoxLayout(host);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    scroll->setWidget(host);
    layout->addWidget(scroll);
    error = new QLabel(this);
    error->setObjectName(QStringLiteral("recurringDueSheet.error"));
    error->setWordWrap(true);
    error->setFont(appBodyFont());
    error->hide();
    layout->addWidget(error);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* later = makeButton(QStringLiteral("Later"), ButtonVariant::outline, false, this);
    later->setObjectName(QStringLiteral("recurringDueSheet.later"));
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(later);
    post = makeButton(QString(), ButtonVariant::primary, false, this);
    post->setObjectName(QStringLiteral("recurringDueSheet.post"));
    post->setDefault(true);
    connect(post, &QPushButton::clicked, this, &RecurringDueSheet::postAll);
    buttons->addWidget(post);
    layout->addLayout(buttons);
    fill();
}

QString RecurringDueSheet::errorText() const { return error->isHidden() ? QString() : error->text(); }

bool RecurringDueSheet::offersSkip(const RecurringRun& run) const {
    const auto first =
        std::find_if(runs.begin(), runs.end(), [&](const RecurringRun& r) { return r.entry.id == run.entry.id; });
    return first != runs.end() && first->entry.id == run.entry.id && first->date == run.date;
}

void RecurringDueSheet::fill() {
    while (QLayoutItem* item = list->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    for (const RecurringRun& run : runs) {
        auto* row = new QWidget(list->parentWidget());
        row->setObjectName(QStringLiteral("dueRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        keepThemedSheet(
            row, [] { return QStringLiteral("#dueRow { border-bottom: 1px solid %1; }").arg(Theme::border().name()); });
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 8, 0, 8);
        cells->setSpacing(8);
        const QString day = recurringDayText(run.date);
        auto* when = new QLabel(day, row);
        when->setFont(appBodyFont());
        when->setFixedWidth(112);
        cells->addWidget(when);
        auto* name = new QLabel(QString::fromStdString(run.entry.name), row);
        name->setFont(appBodyFont());
        cells->addWidget(name, 1);
        auto* amount = new QLabel(ledgerMoneyText(recurringAmount(run.entry), false), row);
        amount->setFont(appBodyFont());
        cells->addWidget(amount);
        auto* skipButton = makeButton(QStringLiteral("Skip"), ButtonVariant::outline, true, row);
        skipButton->setObjectName(QStringLiteral("recurringDueSheet.skip.") + QString::fromStdString(run.id()));
        skipButton->setAccessibleName(QStringLiteral("Skip %1, %2").arg(QString::fromStdString(run.entry.name), day));
        const bool offered = offersSkip(run);
        skipButton->setEnabled(offered);
        auto* fade = new QGraphicsOpacityEffect(skipButton);
        fade->setOpacity(offered ? 1.0 : 0.0);
        skipButton->setGraphicsEffect(fade);
        connect(skipButton, &QPushButton::clicked, this, [this, run] { askToSkip(run); });
        cells->addWidget(skipButton);
        list->addWidget(row);
    }
    list->addStretch(1);
    post->setText(runs.size() == 1 ? QStringLiteral("Post Entry")
                                   : QStringLiteral("Post %1 Entries").arg(static_cast<qlonglong>(runs.size())));
}

void RecurringDueSheet::setError(const QString& text) {
    error->setText(text);
    keepTextTone(error, Theme::Color::destructive);
    error->show();
    announce(this, text);
}

void RecurringDueSheet::askToSkip(const RecurringRun& run) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), QStringLiteral("Skip %1?").arg(quoted(run.entry.name)),
                                QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("recurringDueSheet.skipConfirm"));
    box->setInformativeText(QStringLiteral("It passes over this month with no entry, for good."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Skip"), QMessageBox::DestructiveRole);
    connect(box, &QMessageBox::finished, this, [this, box, confirm, run] {
        if (box->clickedButton() == confirm) skip(run);
    });
    box->open();
}

void RecurringDueSheet::skip(const RecurringRun& run) {
    if (working) return;
    working = true;
    AppTasks::shared().library(
        this, [id = run.entry.id](ImportStore& s) { s.recurring().skipRecurringRun(id); },
        [this, run](const Outcome<Done>& outcome) {
            working = false;
            if (!outcome.ok()) {
                setError(userMessage(outcome.error()));
                emit answered();
                return;
            }
            std::erase(runs, run);
            emit answered();
            if (runs.empty()) return accept();
            fill();
        });
}

void RecurringDueSheet::postAll() {
    if (working) return;
    working = true;
    std::string through = calendarDayString(QDateTime::currentDateTime()).toStdString();
    if (!runs.empty())
        through = std::max_element(runs.begin(), runs.end(), [](const RecurringRun& a, const RecurringRun& b) {
                      return a.date < b.date;
                  })->date;
    AppTasks::shared().library(
        this, [through](ImportStore& s) { return s.recurring().postDueRecurringRuns(through).second; },
        [this](const Outcome<std::vector<std::string>>& outcome) {
            working = false;
            if (!outcome.ok()) {
                setError(userMessage(outcome.error()));
                emit answered();
                return;
            }
            const std::vector<std::string>& leftAlone = outcome.value();
            emit answered();
            if (leftAlone.empty()) return accept();
            std::erase_if(runs, [&](const RecurringRun& run) {
                return std::find(leftAlone.begin(), leftAlone.end(), run.entry.name) == leftAlone.end();
            });
            fill();
            setError(leftAloneMessage(leftAlone));
        });
}

void offerRecurringDueRuns(QWidget* window) {
    if (!window) return;
    const QString today = calendarDayString(QDateTime::currentDateTime());
    QPointer<QWidget> guard(window);
    auto* asking = new QObject(window);
    AppTasks::shared().libraryRead(
        asking, [day = today.toStdString()](ImportStore& s) { return s.recurring().dueRecurringRuns(day); },
        [guard, asking, today](const Outcome<std::vector<RecurringRun>>& outcome) {
            asking->deleteLater();
            if (!guard || !outcome.ok()) return;
            QSettings defaults;
            const std::vector<RecurringRun> offered = recurringDuePrompt(outcome.value(), today, defaults);
            if (offered.empty()) return;
            auto* sheet = new RecurringDueSheet(offered, guard);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
}

} // namespace qor

#include "moc_RecurringDuePrompt.cpp"
