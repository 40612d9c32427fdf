/*
 * Builds the dialog that picks the two days of a date-range fetch and hands them to a start
 * callback. The days live in two strings; each edit stores its day and then calls follow(), which
 * shows the problem line and enables the button by canFetch(). Pressing the button goes through
 * fetchEmails(), which runs the callback and closes the dialog. rangeSheetFor() supplies a
 * callback that queues fetchRange() as mail work, independent of the dialog's life.
 */
#include "mailintake/IntakeRangeSheet.h"

#include "appcore/LibraryLock.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarLogic.h"
#include "mailintake/IntakeDateField.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {
namespace {

QLabel* toned(const QString& text, const QFont& font, std::function<QColor()> ink, QWidget* parent) {
    return new ToneLabel(text, font, std::move(ink), parent);
}

QWidget* labelled(const QString& title, IntakeDateField* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = toned(
        title, appFont(14, QFont::Medium), [] { return Theme::mutedForeground(); }, box);
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    return box;
}

} // namespace

IntakeRangeSheet* rangeSheetFor(std::shared_ptr<IntakeSourcesModel> model, IntakeRangeFetch fetch,
                                const MailSource& source, MailImportFiles importFiles, IntakeMailWork run,
                                QWidget* parent) {
    // The fetch carries a plain pointer, replacing whatever model it came with. It has to be read
    // here, before the shared pointer is moved into the closure below, which then keeps the model
    // alive.
    fetch.model = model.get();
    auto start = [model = std::move(model), fetch = std::move(fetch), source, importFiles = std::move(importFiles),
                  run = std::move(run)](const QString& from, const QString& through) {
        // No owner hears the answer: the note on the mailbox is the fetch's outcome.
        static QObject* const nobody = new QObject;
        // The work takes its own copies of the model, fetch and days, because the sheet, and the
        // start callback it holds, may be deleted long before the work ends.
        run(nobody, [model, fetch, source, from, through, importFiles](std::stop_token stop) {
            fetchRange(fetch, source, from, through, importFiles, stop);
        });
    };
    auto* sheet = new IntakeRangeSheet(source, std::move(start), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet is the connection's context, so the connection ends with it. A change to locked or
    // setUp cancels the sheet without starting a fetch; other states leave it open.
    QObject::connect(&LibraryLock::shared(), &LibraryLock::stateChanged, sheet, [sheet] {
        const LibraryLock::State state = LibraryLock::shared().state();
        if (state == LibraryLock::State::locked || state == LibraryLock::State::setUp) sheet->reject();
    });
    return sheet;
}

// The range starts out as the last 30 days: 2,592,000 seconds is 30 times 86,400, so with a `now`
// of noon on December 20 the first day is November 20. The source is read only for the
// explanation's mailbox and user name.
IntakeRangeSheet::IntakeRangeSheet(const MailSource& source, Start s, QWidget* parent, const QDateTime& now)
    : QDialog(parent), start(std::move(s)), first(calendarDayString(now.addSecs(-2'592'000))),
      last(calendarDayString(now)) {
    setObjectName(QStringLiteral("emailIntake.rangeSheet"));
    setWindowTitle(QStringLiteral("Fetch a Date Range"));
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("Fetch a Date Range"), this);
    title->setFont(appFont(18, QFont::Medium));
    markAccessibleHeading(title);
    column->addWidget(title);
    auto* explanation = toned(
        QStringLiteral("Imports every email in %1 of %2 from the first day through the last. "
                       "Emails already in the library aren't imported again, and the "
                       "mailbox's checks carry on where they were.")
            .arg(QString::fromStdString(source.mailbox), QString::fromStdString(source.username)),
        appCaptionFont(), [] { return Theme::mutedForeground(); }, this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    fromDay = new IntakeDateField(QStringLiteral("From"), first, this);
    throughDay = new IntakeDateField(QStringLiteral("Through"), last, this);
    auto* days = new QHBoxLayout;
    days->setSpacing(16);
    days->addWidget(labelled(QStringLiteral("From"), fromDay, this), 1, Qt::AlignTop);
    days->addWidget(labelled(QStringLiteral("Through"), throughDay, this), 1, Qt::AlignTop);
    column->addLayout(days);
    // The day is stored before follow(), which compares the stored strings and not the fields.
    connect(fromDay, &IntakeDateField::isoChanged, this, [this](const QString& day) {
        first = day;
        follow();
    });
    connect(throughDay, &IntakeDateField::isoChanged, this, [this](const QString& day) {
        last = day;
        follow();
    });

    problem = toned(
        QStringLiteral("Choose a first day on or before the last day."), appBodyFont(),
        [] { return Theme::destructive(); }, this);
    problem->setWordWrap(true);
    column->addWidget(problem);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    fetch = makeButton(QStringLiteral("Fetch Emails"), ButtonVariant::primary, false, this);
    fetch->setObjectName(QStringLiteral("emailIntake.fetchRange"));
    fetch->setDefault(true);
    connect(fetch, &QPushButton::clicked, this, &IntakeRangeSheet::fetchEmails);
    buttons->addWidget(fetch);
    column->addLayout(buttons);
    // Sets the first state of the problem line and the button, so it has to come after both exist.
    follow();
}

// Both days are stored before either field is touched, so if a field announces its change,
// follow() already compares the new pair and not one new day with one old. The last follow()
// covers fields that announce nothing.
void IntakeRangeSheet::setDays(const QString& from, const QString& through) {
    first = from;
    last = through;
    fromDay->setIso(from);
    throughDay->setIso(through);
    follow();
}

// Day texts sort as the days do.
bool IntakeRangeSheet::canFetch() const { return first == last || !(last < first); }

// With 2024-05-10 as first and 2024-05-09 as last day, the line shows and the button is disabled.
// Equal days are a valid range of one day.
void IntakeRangeSheet::follow() {
    problem->setVisible(!canFetch());
    fetch->setEnabled(canFetch());
}

// Checks again because this can be called without the button. The callback runs before accept(),
// as closing a sheet made by rangeSheetFor() also schedules its deletion.
void IntakeRangeSheet::fetchEmails() {
    if (!canFetch()) return;
    if (start) start(first, last);
    accept();
}

} // namespace qor

#include "moc_IntakeRangeSheet.cpp"
