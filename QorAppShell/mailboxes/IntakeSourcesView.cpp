/*
 * Shows the mailboxes as cards drawn from the shared model and turns clicks into sheets or
 * background jobs. Work runs off the GUI thread through AppTasks or mailWork; when the model calls
 * its listener or a job ends, refresh() runs on the GUI thread and builds the cards anew. The
 * cards are replaced and not updated, so each one keeps a copy of its MailSource and acts on the
 * mailbox as it was when drawn. The free functions format the texts, and the email settings share
 * the time and schedule ones.
 */
#include "mailboxes/IntakeSourcesView.h"

#include "appcore/StoredDate.h"
#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/LedgerText.h"
#include "appcore/TimeOfDay.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AccessibleHidden.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"
#include "mailboxes/IntakeSourceSheet.h"
#include "states/LoadedView.h"
#include "states/Spinner.h"
#include "theme/Theme.h"

#include <mail/MailSchedule.h>
#include <store/ImportStore.h>
#include <store/records/MailStore.h>

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <unicode/locid.h>

namespace qor {

namespace {

// Wraps, so a long text such as a server's failure message takes several lines. The user name in
// makeRow() is elided on one line instead and doesn't come from here.
ToneLabel* line(const QString& text, const QFont& font, std::function<QColor()> tone, QWidget* parent) {
    auto* label = new ToneLabel(text, font, std::move(tone), parent);
    label->setWordWrap(true);
    return label;
}

// The computer's own time format (LC_TIME), which QLocale::system() reads and ICU's default locale
// does not: the schedule's times match the rows' and the last check's.
icu::Locale timeLocale() { return icu::Locale(QLocale::system().name().toLatin1().constData()); }

} // namespace

QString intakeLocationLine(const MailSource& source) {
    QString text =
        QString::fromStdString(source.mailbox) + QStringLiteral(" on ") + QString::fromStdString(source.host);
    // 993 is the standard port of IMAP over TLS, so only a port that differs from the usual one
    // takes up room.
    if (source.port != 993) text += QStringLiteral(", port ") + QString::number(source.port);
    if (source.since) {
        const QString day = QString::fromStdString(*source.since);
        // The day is stored as text. It is parsed before it is formatted, so a text that is no
        // date drops only this part and the folder and server still show.
        if (storedDate(day).isValid()) text += QStringLiteral(" \u00B7 since ") + payablesDisplayDate(day);
    }
    return text;
}

QString intakeShortTime(const QDateTime& when) { return timeOfDayText(when.time()); }

QString intakeStatusLine(const MailSource& source, const std::optional<QString>& note) {
    QStringList parts;
    // lastChecked counts seconds since the Unix epoch and QDateTime takes whole milliseconds:
    // 1700000000.5 becomes 1700000000500. Date and time are both read from the one local value, so
    // they agree around midnight.
    if (source.lastChecked) {
        const QDateTime when =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*source.lastChecked * 1000.0)).toLocalTime();
        parts << QStringLiteral("Last checked: ") + payablesDisplayDate(when.date().toString(Qt::ISODate)) +
                     QStringLiteral(", ") + intakeShortTime(when);
    }
    // refresh() passes on a running check's progress note even when it is blank. Skipping an empty
    // one keeps a separator from hanging after the time.
    if (note && !note->isEmpty()) parts << *note;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString intakeScheduleLine(const QString& storedTimes) {
    // The sentence is worked out for the present moment and time zone, so it is only as fresh as
    // the last call. The pointer owns the zone and must live until summary() returns.
    const std::unique_ptr<icu::TimeZone> zone = IntakeSchedule::currentZone();
    return QString::fromStdString(IntakeSchedule::summary(IntakeSchedule::checkTimes(storedTimes.toStdString()),
                                                          appName().toStdString(), timeLocale(), *zone,
                                                          IntakeSchedule::Clock::now()));
}

// A missing key is passed on as nullopt, while a stored empty text stays a text.
// IntakeSchedule::storedTimes can so tell "never set" from the empty list that the settings write
// when set times are switched off.
QString storedEmailCheckTimes() {
    const QVariant times = AppSettings::shared().value(QStringLiteral("emailCheckTimes"));
    const QVariant minute = AppSettings::shared().value(QStringLiteral("emailCheckMinute"));
    std::optional<std::int64_t> checkMinute;
    if (minute.isValid()) {
        // A minute that doesn't read as a whole number leaves checkMinute empty, just as if it had
        // never been stored.
        if (const std::optional<qint64> read = readDecimalInteger(minute.toString(), true)) checkMinute = *read;
    }
    return QString::fromStdString(IntakeSchedule::storedTimes(
        times.isValid() ? std::optional<std::string>(times.toString().toStdString()) : std::nullopt, checkMinute));
}

// Builds the parts that stay for the view's life: heading, schedule, problem line and the area for
// the cards. The refresh() at the end shows what the model already holds; reading the mailboxes
// waits for showEvent().
IntakeSourcesView::IntakeSourcesView(std::shared_ptr<IntakeSourcesModel> m, IntakeSourcesModel::ImportFiles files,
                                     QWidget* parent, RangeSheetMaker range)
    : QWidget(parent), model(std::move(m)), importFiles(std::move(files)), rangeSheet(std::move(range)),
      loader(new QObject(this)) {
    // The default runner hands the job's stop token to the work and reduces the outcome to its
    // error, null when there is none. checkNow() relies only on this signature, so setMailWork()
    // can put another runner in its place.
    mailWork = [](QObject* owner, std::function<void(std::stop_token)> work,
                  std::function<void(std::exception_ptr)> done) {
        AppTasks::shared().longJob(
            owner, [work = std::move(work)](const LongJob& job) { work(job.stop()); },
            [done = std::move(done)](const Outcome<Done>& outcome) { done(outcome.error()); });
    };
    setObjectName(QStringLiteral("intakeSources"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* heading = new QLabel(QStringLiteral("Mailboxes"), this);
    heading->setFont(appFont(18, QFont::Medium));
    markAccessibleHeading(heading);
    column->addWidget(heading);
    schedule = line({}, appBodyFont(), Theme::mutedForeground, this);
    schedule->setObjectName(QStringLiteral("intakeSources.schedule"));
    column->addWidget(schedule);
    problem = line({}, appBodyFont(), Theme::destructiveText, this);
    problem->setObjectName(QStringLiteral("intakeSources.problem"));
    problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(problem);
    loaded = new LoadedView(
        QStringLiteral("Couldn\u2019t read the sources"), 2, [this] { reload(); }, std::nullopt, this);
    column->addWidget(loaded);

    // The listener touches nothing but the queue, so it doesn't matter which thread the model
    // calls it on. The view is first looked at on the GUI thread, where the QPointer is null once
    // the view is destroyed, and a call still queued then does nothing. Queueing also keeps
    // refresh() from running inside the model's own call.
    QPointer<IntakeSourcesView> view(this);
    listener = model->listen([view] {
        QMetaObject::invokeMethod(
            qApp,
            [view] {
                if (view) view->refresh();
            },
            Qt::QueuedConnection);
    });
    // The older key counts as well, because storedEmailCheckTimes() reads both.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == QStringLiteral("emailCheckTimes") || key == QStringLiteral("emailCheckMinute")) refresh();
    });
    refresh();
}

// Reads the mailboxes again whenever the view is shown, so changes made while it was hidden turn
// up. Cards already drawn stay in place during the read.
void IntakeSourcesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

void IntakeSourcesView::reload() {
    // The job holds its own shared_ptr, so the model lives until the read ends even if the view
    // closes first. The outcome isn't examined: refresh() draws whatever state the model is in, a
    // failure included, and shown() follows in either case.
    AppTasks::shared().longJob(
        loader, [model = model](const LongJob&) { model->reload(); },
        [this](const Outcome<Done>&) {
            refresh();
            emit shown();
        });
}

// Must run on the GUI thread. The schedule and the problem line come before the early returns, so
// they are up to date even while the list is loading or has failed.
void IntakeSourcesView::refresh() {
    schedule->setFullText(intakeScheduleLine(storedEmailCheckTimes()));
    const std::optional<std::string> failed = model->problem();
    problem->setVisible(failed.has_value());
    if (failed) problem->setFullText(QString::fromStdString(*failed));

    const IntakeSourcesModel::LoadState state = model->sources();
    if (std::holds_alternative<IntakeSourcesModel::Loading>(state)) {
        // With cards on screen a reload leaves them there instead of blanking the page. The
        // loading state shows only while rows is empty: before the first cards, or after a list
        // without mailboxes.
        if (rows.isEmpty()) loaded->setLoading();
        return;
    }
    if (const auto* failure = std::get_if<IntakeSourcesModel::Failed>(&state))
        return loaded->setFailed(QString::fromStdString(failure->message));

    const auto& sources = std::get<std::vector<MailSource>>(state);
    // Both are read once, ahead of the loop, so the cards of one pass agree on which checks run
    // and which notes exist. Only the progress text is asked for per busy mailbox.
    const std::set<std::int64_t> checking = model->checking();
    const std::map<std::int64_t, std::string> notes = model->notes();
    // The new list is built aside and handed over whole by setContent() at the end, so no
    // half-filled list is seen.
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Cleared before the new cards go in, so rowOf() gives null for a mailbox that is no longer
    // listed.
    rows.clear();
    if (sources.empty()) {
        // Two lines 4 apart with 48 above and below, and no more.
        column->setContentsMargins(0, 48, 0, 48);
        column->setSpacing(4);
        for (const QString& text :
             {QStringLiteral("No mailboxes yet."),
              QStringLiteral("Choose Add Mailbox\u2026 to check a mailbox for PDFs from this computer.")}) {
            auto* label = line(text, appBodyFont(), Theme::mutedForeground, list);
            label->setAlignment(Qt::AlignHCenter);
            column->addWidget(label);
        }
        // Names the second line, the one with the hint. This has to come before addStretch():
        // after that the last item is a spacer, and its widget() is null.
        column->itemAt(column->count() - 1)->widget()->setObjectName(QStringLiteral("intakeSources.empty"));
    }
    for (const MailSource& source : sources) {
        const bool busy = checking.contains(source.id);
        std::optional<QString> note;
        // While a check runs, its progress takes the place of the note from the check before, so
        // an old result isn't read as the current one.
        if (busy)
            note = QString::fromStdString(model->progressNote(source.id));
        else if (const auto found = notes.find(source.id); found != notes.end())
            note = QString::fromStdString(found->second);
        QWidget* row = makeRow(source, busy, note);
        rows.insert(source.id, row);
        column->addWidget(row);
    }
    // The stretch takes up the spare height, so a few cards keep their own height and stay at the
    // top.
    column->addStretch();
    loaded->setContent(list);
}

// Builds one card for a fixed state. When a check starts or ends, refresh() makes a new card, so
// nothing in here has to follow the change.
QWidget* IntakeSourcesView::makeRow(const MailSource& source, bool busy, const std::optional<QString>& note) {
    auto* row = new QorCard(16);
    row->setAccessibleName(QString::fromStdString(source.username));
    auto* layout = new QHBoxLayout;
    layout->setSpacing(12);
    row->content()->addLayout(layout);

    auto* details = new QWidget(row);
    details->setObjectName(QStringLiteral("intakeSources.details"));
    auto* lines = new QVBoxLayout(details);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* user =
        new ToneLabel(QString::fromStdString(source.username), appFont(14, QFont::Medium), Theme::foreground, details);
    user->setMiddleElided(true);
    lines->addWidget(user);
    // Gathers the text of each line as it is added, so the whole block gets one accessible name,
    // such as "user, INBOX on imap.example.com, Last checked: …". A line added without add() would
    // be missing from it.
    QStringList spoken{QString::fromStdString(source.username)};
    auto add = [&](const QString& text, const QFont& font, std::function<QColor()> tone, const char* id) {
        auto* label = line(text, font, std::move(tone), details);
        label->setObjectName(QLatin1String(id));
        lines->addWidget(label);
        spoken << text;
    };
    add(intakeLocationLine(source), appBodyFont(), Theme::mutedForeground, "intakeSources.location");
    if (source.lastError)
        add(QStringLiteral("The last check failed: ") + QString::fromStdString(*source.lastError), appBodyFont(),
            Theme::destructiveText, "intakeSources.failure");
    if (const QString status = intakeStatusLine(source, note); !status.isEmpty())
        add(status, appCaptionFont(), Theme::mutedForeground, "intakeSources.status");
    details->setAccessibleName(spoken.join(QStringLiteral(", ")));
    layout->addWidget(details, 1, Qt::AlignTop);
    layout->addSpacing(12);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    if (busy) {
        auto* spinner = new Spinner(16, row);
        // The button beside it is already named "Stop checking", so the spinner would tell a
        // screen reader nothing new.
        hideFromAssistiveTechnology(spinner);
        controls->addWidget(spinner);
    }
    const QString user8 = QString::fromStdString(source.username);
    auto* check =
        makeButton(busy ? QStringLiteral("Stop") : QStringLiteral("Check Now"), ButtonVariant::outline, true, row);
    check->setObjectName(QStringLiteral("intakeSources.check"));
    check->setToolTip(busy ? QStringLiteral("Stop after the emails being read")
                           : QStringLiteral("Check this mailbox now"));
    check->setAccessibleName((busy ? QStringLiteral("Stop checking") : QStringLiteral("Check Now")) +
                             QStringLiteral(", ") + user8);
    const std::int64_t id = source.id;
    // The click does what the label said when the card was drawn, even if the check has ended
    // since and the refresh is still queued. The lambda copies the source, because the reference
    // ends with refresh().
    connect(check, &QPushButton::clicked, this, [this, source, busy, id] {
        if (busy) return model->stop(id);
        checkNow(source);
    });
    controls->addWidget(check);
    auto* more = new QToolButton(row);
    more->setObjectName(QStringLiteral("intakeSources.more"));
    more->setIcon(symbolIcon(QStringLiteral("ellipsis.circle")));
    more->setAutoRaise(true);
    more->setAccessibleName(QStringLiteral("More, ") + user8);
    more->setToolTip(QStringLiteral("More"));
    connect(more, &QToolButton::clicked, this,
            [this, source, more] { openMenu(source, more->mapToGlobal(QPoint(0, more->height()))); });
    controls->addWidget(more);
    layout->addLayout(controls);
    layout->setAlignment(controls, Qt::AlignTop);

    // A right click anywhere on the card opens the same menu as the button, at the pointer instead
    // of below the button.
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this,
            [this, source, row](const QPoint& at) { openMenu(source, row->mapToGlobal(at)); });
    return row;
}

// A date-range fetch is disabled while the same mailbox is being checked. openMenu() tells the
// items apart by the first word of these titles, so a changed title must be changed there too.
QList<std::pair<QString, bool>> IntakeSourcesView::menuItems(std::int64_t sourceID) const {
    QList<std::pair<QString, bool>> items;
    if (rangeSheet) items.append({QStringLiteral("Fetch Dates\u2026"), !model->checking().contains(sourceID)});
    items.append({QStringLiteral("Edit\u2026"), true});
    items.append({QString(), true});
    items.append({QStringLiteral("Delete\u2026"), true});
    return items;
}

void IntakeSourcesView::openMenu(const MailSource& source, const QPoint& at) {
    auto* menu = new QMenu(this);
    // popup() returns while the menu is still open, so the menu has to delete itself once it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& [title, enabled] : menuItems(source.id)) {
        if (title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(escapeMnemonics(title));
        action->setEnabled(enabled);
        // title is a structured binding into a list that is gone when the action fires, so the
        // lambda takes its own copy.
        connect(action, &QAction::triggered, this, [this, source, title = title] {
            // Anything that begins with neither "Fetch" nor "Edit" ends in the delete question. A
            // new menu item needs a branch of its own ahead of that last one. rangeSheet is set
            // whenever "Fetch" is offered, but it may return null.
            if (title.startsWith(QStringLiteral("Fetch"))) {
                if (QDialog* sheet = rangeSheet(model, source, importFiles, window())) sheet->open();
            } else if (title.startsWith(QStringLiteral("Edit"))) {
                editMailbox(source);
            } else {
                confirmDelete(source);
            }
        });
    }
    menu->popup(at);
}

// The model is shared and can outlive the view, so the listener must be taken out here. Calls it
// has already queued are stopped by the QPointer.
IntakeSourcesView::~IntakeSourcesView() { model->forget(listener); }

QDialog* IntakeSourcesView::addMailbox() {
    // No mailbox makes it an add; editMailbox() hands the stored one to the same sheet. open()
    // doesn't wait, so the caller gets a dialog that is still on screen.
    auto* sheet = new IntakeSourceSheet(model, std::nullopt, window());
    sheet->open();
    return sheet;
}

QDialog* IntakeSourcesView::editMailbox(const MailSource& source) {
    auto* sheet = new IntakeSourceSheet(model, source, window());
    sheet->open();
    return sheet;
}

QDialog* IntakeSourcesView::confirmDelete(const MailSource& source) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete This Mailbox?"),
                                QStringLiteral("Delete This Mailbox?"), QMessageBox::Cancel, window());
    box->setObjectName(QStringLiteral("intakeSources.delete"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setInformativeText(QString::fromStdString(source.username) +
                            QStringLiteral(" is no longer checked and its password is removed from the keyring. "
                                           "Documents already imported stay in the library."));
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("intakeSources.deleteConfirm"));
    styleButton(remove, ButtonVariant::destructive, false);
    // Nothing is removed until this click; Cancel and closing the box start no job. The removal
    // runs off the GUI thread, and refresh() then shows the model's state, along with any problem
    // it reports.
    connect(remove, &QPushButton::clicked, this, [this, source] {
        AppTasks::shared().longJob(
            ownerOf(source.id), [model = model, source](const LongJob&) { model->remove(source); },
            [this](const Outcome<Done>&) { refresh(); });
    });
    box->open();
    return box;
}

// One owner per mailbox, made on first use and reused for its checks and its removal. operator[]
// inserts a null for a new id, which the reference then fills. As children of the view the owners
// die with it, and a job that ends later no longer calls back into it.
QObject* IntakeSourcesView::ownerOf(std::int64_t sourceID) {
    QObject*& owner = owners[sourceID];
    if (!owner) owner = new QObject(this);
    return owner;
}

void IntakeSourcesView::checkNow(const MailSource& source) {
    // Shared by the work, which writes it, and by the end handler, which reads it after the work
    // is over. "Checked" stands when there is neither a note nor a failure to tell.
    auto said = std::make_shared<QString>(QStringLiteral("Checked"));
    mailWork(
        ownerOf(source.id),
        [model = model, source, files = importFiles, said](std::stop_token stop) {
            model->check(source, files, stop);
            // source is the copy from when the card was drawn, so its lastError belongs to an
            // earlier check. The result of this one is read from the store, after check() has
            // returned.
            std::optional<std::string> lastError;
            try {
                for (const MailSource& stored :
                     model->store()([](ImportStore& store) { return store.mail().mailSources(); }))
                    if (stored.id == source.id) lastError = stored.lastError;
            } catch (const std::exception&) {
                // A failed read counts as no failure text.
            }
            const std::map<std::int64_t, std::string> notes = model->notes();
            // The model's note wins over the stored failure, so with both present only the note is
            // announced.
            if (const auto note = notes.find(source.id); note != notes.end())
                *said = QString::fromStdString(note->second);
            else if (lastError)
                *said = QStringLiteral("Check failed: ") + QString::fromStdString(*lastError);
        },
        [this, id = source.id, said](std::exception_ptr) {
            announce(this, *said);
            // The cards are redrawn before checked() goes out, so whoever hears the signal finds
            // the new state in the rows.
            refresh();
            emit checked(id, *said);
        });
}

} // namespace qor

#include "moc_IntakeSourcesView.cpp"
