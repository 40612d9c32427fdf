/*
 * Shows the greeting and either the first-run card or the home sections, and keeps them current.
 * Data comes two ways: reload reads an AuditHomeData on the library lane and ends in delivered,
 * while the model's signals bring live counts to followCounts. dataState says which form the
 * sections take, and showData redraws those that depend on it; loaded must hold a value whenever
 * dataState is loaded. One single-shot timer gathers bursts of saves into one reload, and another
 * calls tick each minute so the greeting, times and due days move on.
 */
#include "home/HomePage.h"

#include "accounting/ledgerkit/LedgerContext.h"
#include "accounting/ledgerkit/SpacedSymbol.h"
#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/FocusLanding.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/SymbolLabel.h"
#include "documentslist/RowStatus.h"
#include "helpers/CalendarLogic.h"
#include "helpers/Pasteboard.h"
#include "home/AuditHomeUpcoming.h"
#include "home/FirstRunCard.h"
#include "home/HomeParts.h"
#include "library/ImportLines.h"
#include "library/ImportQueueModel.h"
#include "controls/PageBody.h"
#include "controls/ToneLabel.h"
#include "theme/Theme.h"

#include <services/Inflected.h>
#include <store/documents/DocumentDetail.h>
#include <store/documents/LibraryRow.h>

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace qor {
namespace {

constexpr int debounceMs = 2000;

// The gecos field is a comma-separated list with the full name first: "First Last,Room 4" gives
// "First Last". No entry or no field gives an empty string, which firstName turns into "there".
// getpwuid's result lies in shared storage, so the text is copied out here and the pointer not
// kept.
QString fullUserName() {
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_gecos) return {};
    return QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0);
}

QLabel* mutedText(const QString& text, QWidget* parent) {
    auto* label = makeLabel(text, "muted", parent);
    label->setFont(appBodyFont());
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Goes by elapsed seconds, rounded down, not by the calendar: 150 gives 2 minutes, 7000 gives 1
// hour, anything from 24 up to 48 hours is yesterday, and 200000 gives 2 days. A saved time ahead
// of now, as after the clock was set back, counts as 0 and reads "just now".
QString relativeTime(double seconds, const QDateTime& now) {
    const qint64 ago = std::max<qint64>(0, static_cast<qint64>(now.toSecsSinceEpoch() - seconds));
    const auto phrase = [](const char* format, qint64 n) {
        return QString::fromStdString(inflected(format, static_cast<long long>(n)));
    };
    if (ago < 60) return QStringLiteral("just now");
    if (ago < 3600) return phrase("^[%lld minute](inflect: true) ago", ago / 60);
    if (ago < 86400) return phrase("^[%lld hour](inflect: true) ago", ago / 3600);
    if (ago < 2 * 86400) return QStringLiteral("yesterday");
    return phrase("^[%lld day](inflect: true) ago", ago / 86400);
}

void clear(QVBoxLayout* layout) { retireLayoutItems(layout); }

CalendarClock::time_point timePoint(const QDateTime& time) {
    return CalendarClock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// A recent document's row, whose right click copies its name and amount.
class RecentRow : public HomeRow {
public:
    using HomeRow::HomeRow;
    QString name, amount;

protected:
    // Not a menu of its own loop: the page loads again while it is open, and the row goes with it.
    void contextMenuEvent(QContextMenuEvent* event) override {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Copy Name"), [text = name] { copyToPasteboard(text); });
        if (!amount.isEmpty())
            menu->addAction(QStringLiteral("Copy Amount"), [text = amount] { copyToPasteboard(text); });
        menu->popup(event->globalPos());
    }
};

} // namespace

// The page asks for its first load here, before it is shown. c lets a caller supply another time
// than the system's; without it the current time is used.
HomePage::HomePage(ImportQueueModel* m, AppTasks& t, Actions a, QWidget* parent, std::function<QDateTime()> c)
    : QWidget(parent), model(m), tasks(t), actions(std::move(a)),
      clock(c ? std::move(c) : [] { return QDateTime::currentDateTime(); }), titleLabel(new QLabel(this)),
      dateLabel(new QLabel(this)), states(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("home.page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(896, 36, true, this);
    outer->addWidget(body);

    auto* header = new QWidget(body);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setAccessibleDescription(QStringLiteral("heading"));
    titleLabel->setTextFormat(Qt::PlainText);
    dateLabel->setObjectName(QStringLiteral("pageDetail"));
    dateLabel->setFont(appBodyFont());
    headerColumn->addWidget(titleLabel);
    headerColumn->addWidget(dateLabel);
    body->addSection(header);
    body->addSection(new ImportMessageLine(model, body));

    card = new FirstRunCard([this] { actions.upload(); }, [this] { model->addSampleDocuments(); }, states);
    states->addWidget(card);
    sectionsPart = new QWidget(states);
    auto* column = new QVBoxLayout(sectionsPart);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(36);
    column->addWidget(new HomeImportLine(
        model, [this] { actions.go(ShellPage::upload); }, sectionsPart));
    refreshRow = failureRow(QStringLiteral("Couldn't refresh. What's shown may be old."), sectionsPart);
    refreshRow->setObjectName(QStringLiteral("home.refreshFailed"));
    column->addWidget(refreshRow);
    // Gives a section an empty content widget and hands its layout back through the reference. The
    // show methods clear and refill that layout, so the widget itself stays in place.
    const auto box = [](QVBoxLayout*& layout, QWidget* holder) {
        auto* content = new QWidget(holder);
        layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        return content;
    };
    auto* attentionSection = new HomeSection(QStringLiteral("Needs attention"), sectionsPart);
    attentionSection->setContent(box(attentionBody, attentionSection));
    column->addWidget(attentionSection);
    auto* quickSection = new HomeSection(QStringLiteral("Quick actions"), sectionsPart);
    quickSection->setContent(quickActions(quickSection));
    column->addWidget(quickSection);
    // Has no HomeSection around it, as showUpcoming builds the heading with the content and leaves
    // both out after a failed load.
    column->addWidget(box(upcomingSlot, sectionsPart));
    auto* recentSection =
        new HomeSection(QStringLiteral("Recent documents"), sectionsPart, QStringLiteral("Show All Documents"), [this] {
            model->resetFilters();
            actions.go(ShellPage::documents);
        });
    recentSection->setContent(box(recentBody, recentSection));
    column->addWidget(recentSection);
    states->addWidget(sectionsPart);
    body->addSection(states);

    debounce.setSingleShot(true);
    debounce.setInterval(debounceMs);
    connect(&debounce, &QTimer::timeout, this, &HomePage::reload);
    minute.setSingleShot(true);
    connect(&minute, &QTimer::timeout, this, &HomePage::tick);
    today = calendarDayString(clock());
    armTick();
    watchResume(QDBusConnection::systemBus());
    // More than one of these signals may come for the same change; followCounts can take that,
    // since it reloads only when the saved count differs from savedKey.
    connect(model, &ImportQueueModel::countsChanged, this, &HomePage::followCounts);
    connect(model, &ImportQueueModel::rowsChanged, this, &HomePage::followCounts);
    connect(model, &ImportQueueModel::stateChanged, this, &HomePage::followCounts);
    // Set ahead of followCounts: otherwise the first call could take the present count for a
    // change and ask for a load of its own before the one below.
    savedKey = model->counts().saved;
    showData();
    followCounts();
    reload();
}

// Morning runs from 05:00 to 11:59, afternoon from 12:00 to 16:59; the rest is evening, 04:30
// included.
QString HomePage::greeting(const QTime& time) {
    const int hour = time.hour();
    if (hour >= 5 && hour <= 11) return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16) return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

// Runs of spaces count as one, so " First  Last" gives "First"; an empty or blank name gives
// "there", which reads as "Good morning, there".
QString HomePage::firstName(const QString& fullName) {
    const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QStringLiteral("there") : words.front();
}

QString HomePage::archiveCountText(qint64 saved) {
    return QString::fromStdString(
        inflected("^[%lld document](inflect: true) in the archive", static_cast<long long>(saved)));
}

// Lists the rows in the order they appear on the page. The last two counts are read live from the
// model and can change between loads; the others come from the loaded snapshot. A row with a tab
// opens its page there. Building the list sets no filter: each filter function waits until pressed
// runs it.
std::vector<HomePage::Attention> HomePage::attention(const AuditHomeData& data, const ImportQueueModel& model,
                                                     const QDateTime& now) {
    std::vector<Attention> all = {
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Documents missing dates"), data.missingDates(),
         ShellPage::documents, std::nullopt,
         [](ImportQueueModel& m) {
             // Done the other way round, the reset would clear the missing-date filter just set;
             // without it, an older filter could hide some of the counted documents.
             m.resetFilters();
             m.setMissingDateOnly(true);
         }},
        {QStringLiteral("creditcard"), QStringLiteral("Transactions to review"), data.toReview, ShellPage::accounting,
         QStringLiteral("Transactions"),
         [](ImportQueueModel&) {
             // Left pending for the Transactions tab, so it has to be in place before the page
             // opens; pressed runs the filter first for that.
             TransactionsOpening::pending() = TransactionsOpening{QStringLiteral("Needs Review"), {}, {}, {}};
         }},
        {QStringLiteral("clock"),
         QStringLiteral("Overdue todos"),
         data.overdueTodos(now),
         ShellPage::calendar,
         QStringLiteral("Overdue Todos"),
         {}},
        {QStringLiteral("calendar.badge.exclamationmark"),
         QStringLiteral("Overdue events"),
         data.overdueEvents(now),
         ShellPage::calendar,
         QStringLiteral("Overdue"),
         {}},
        {QStringLiteral("calendar.badge.clock"),
         QStringLiteral("Events due this week"),
         data.dueThisWeek(now),
         ShellPage::calendar,
         QStringLiteral("Due This Week"),
         {}},
        {QStringLiteral("exclamationmark.triangle"),
         QStringLiteral("Anomalies detected"),
         data.anomalies,
         ShellPage::accounting,
         QStringLiteral("Anomalies"),
         {}},
        {QStringLiteral("square.on.square"),
         QStringLiteral("Duplicate documents"),
         data.duplicates(),
         ShellPage::duplicates,
         std::nullopt,
         {}},
        {QStringLiteral("xmark.circle"), QStringLiteral("Documents that couldn't be read"), model.counts().failed,
         ShellPage::documents, std::nullopt,
         [](ImportQueueModel& m) {
             m.resetFilters();
             m.setStatus(ImportStatus::failed);
         }},
        {QStringLiteral("doc.badge.ellipsis"),
         QStringLiteral("Saved with gaps"),
         static_cast<qint64>(model.flagged().size()),
         ShellPage::upload,
         std::nullopt,
         {}},
    };
    std::erase_if(all, [](const Attention& row) { return row.count <= 0; });
    return all;
}

void HomePage::reload() {
    // This load covers whatever a waiting reload was for, so the timer would just repeat it.
    debounce.stop();
    ++started;
    // Read here, not in the library task, so the snapshot is judged by the time of the request and
    // clock is called on this thread.
    const QDateTime now = clock();
    // A newer request moves the page's ticket on, so an older load that ends later is dropped.
    tasks.library(
        this, [at = timePoint(now)](ImportStore& store) { return AuditHomeData::load(store, at); },
        [this](const Outcome<AuditHomeData>& outcome) {
            if (outcome.ok())
                delivered(nullptr, outcome.value());
            else
                delivered(outcome.error(), std::nullopt);
        });
}

// A failed load is handled by what the page already has. With data on screen, the old data stays
// and a note says it may be old; with none, sections turn into rows that offer another load. A
// success clears either state.
void HomePage::delivered(const std::exception_ptr& error, std::optional<AuditHomeData> data) {
    if (!error) {
        loaded = std::move(data);
        dataState = DataState::loaded;
        refreshFailedFlag = false;
        showData();
        return;
    }
    if (dataState == DataState::loaded) {
        refreshFailedFlag = true;
        showData();
        announce(this, QStringLiteral("Home couldn't refresh."));
        return;
    }
    userMessage(error); // logs what the page does not show
    dataState = DataState::failed;
    loaded.reset();
    showData();
    announce(this, QStringLiteral("Home couldn't load. Try again."));
}

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window system's own shows, such as a restore after minimising, don't count as coming
    // back to the page.
    if (event->spontaneous()) return;
    // The constructor has already asked for the first load, so the first show must not ask again.
    if (!shownOnce) {
        shownOnce = true;
        return;
    }
    // Coming back to the page starts it afresh.
    dataState = DataState::loading;
    refreshFailedFlag = false;
    loaded.reset();
    showData();
    reload();
}

void HomePage::followCounts() {
    followHeader();
    const ImportCounts& counts = model->counts();
    // Until the library has been read once, neither the card nor the sections can be told apart.
    const bool known = counts.total() > 0 || model->libraryLoad() != ImportQueueModel::LibraryLoad::loading;
    states->setVisible(known);
    states->setCurrentWidget(counts.total() == 0 ? static_cast<QWidget*>(card) : sectionsPart);
    // The page keeps the focus and gives it to the sections once they come.
    setEnabledKeepingFocus(card->samplesButton(), !model->adding(), card);
    // The failed and flagged counts come from the model, so these rows are redrawn on each signal
    // without waiting for a load.
    showAttention();
    // Past this point the snapshot itself is out of date. Signals that leave the saved count alone
    // end here, which keeps a busy import from reading the library again and again.
    if (savedKey == counts.saved) return;
    savedKey = counts.saved;
    // A burst of saves gives one reload, two seconds after the last of them.
    tasks.drop(this);
    // Starting a running timer begins its wait again: saves at 0, 1 and 1.5 seconds give one
    // reload at 3.5. A page without data doesn't wait like that: the load just dropped may have
    // been the one to end its loading state, so it asks for the next at once.
    if (dataState == DataState::loaded)
        debounce.start();
    else
        reload();
}

void HomePage::tick() {
    const QDateTime now = clock();
    followHeader();
    const QString day = calendarDayString(now);
    // A hidden page is read afresh when it shows again: until then its sections aren't rebuilt each
    // minute behind the page that is shown.
    const bool seen = isVisible();
    // today moves on even while the page is hidden, because showEvent reloads when the page comes
    // back. The day matters to the data itself: load picks events and anomalies by it.
    if (day != today) {
        today = day;
        if (seen) reload();
    }
    if (seen) showData();
    armTick();
}

void HomePage::watchResume(QDBusConnection system) {
    if (!system.isConnected()) return;
    // The slot is matched by the text of its signature at run time, so prepareForSleep must remain
    // a slot taking one bool; a mismatch would not show at compile time.
    system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                   SLOT(prepareForSleep(bool)));
}

// login1 sends true before the computer sleeps and false once it is awake again. tick restarts the
// minute timer, so the wait left over from before the sleep doesn't fire as well.
void HomePage::prepareForSleep(bool starting) {
    if (!starting) tick();
}

// To the next minute, which also lands on midnight. The timer runs on the monotonic clock, which
// stands still in sleep: a resume ticks at once. A clock change or a new time zone is noticed at the
// next tick.
void HomePage::armTick() {
    // Uses the real time even when clock is another one, because the timer waits in real time. At
    // 10:15:42.300, 42300 ms of the minute are gone and the wait is 60000 - 42300 + 50 = 17750 ms,
    // aimed 50 ms past the turn of the minute. A tick that comes early, at 59.900, arms one of
    // just 150 ms, so the turn isn't missed.
    const QDateTime now = QDateTime::currentDateTime();
    const int intoMinute = now.time().second() * 1000 + now.time().msec();
    minute.start(60 * 1000 - intoMinute + 50);
}

void HomePage::followHeader() {
    const QDateTime now = clock();
    titleLabel->setText(greeting(now.time()) + QStringLiteral(", ") + firstName(fullUserName()));
    QString line = QLocale().toString(now.date(), QStringLiteral("dddd, MMMM d"));
    if (model->counts().total() > 0) line += QStringLiteral(" \u00b7 ") + archiveCountText(model->counts().saved);
    dateLabel->setText(line);
}

void HomePage::showData() {
    refreshRow->setVisible(refreshFailedFlag);
    showAttention();
    showUpcoming();
    showRecent();
    // New widgets join the end of Qt's tab order, so the chain has to be laid anew after the
    // sections are rebuilt.
    chainTabsAsLaidOut(this);
}

QWidget* HomePage::failureRow(const QString& label, QWidget* parent) {
    // label is captured by reference, so this relies on ruledAbove running the function before it
    // returns. The row is handed reload as its action, the same path as any other refresh.
    return ruledAbove(parent, [this, &label](QWidget* box) {
        return new AuditHomeErrorRow(
            label, [this] { reload(); }, box);
    });
}

void HomePage::showAttention() {
    clear(attentionBody);
    auto* parent = attentionBody->parentWidget();
    if (dataState == DataState::loading) {
        attentionBody->addWidget(makeHomeLoading(3, 40, parent));
        return;
    }
    if (dataState == DataState::failed) {
        auto* row = failureRow(QStringLiteral("Couldn't check what needs attention."), parent);
        row->setObjectName(QStringLiteral("home.attention.failed"));
        attentionBody->addWidget(row);
        return;
    }
    // loaded is dereferenced here, after the loading and failed states have returned; a new state
    // would need its own branch above.
    const std::vector<Attention> rows = attention(*loaded, *model, clock());
    if (rows.empty()) {
        auto* ruled = ruledAbove(parent, [](QWidget* box) {
            auto* line = new QWidget(box);
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 16, 0, 16);
            layout->setSpacing(8);
            layout->addWidget(makeSymbolLabel(
                QStringLiteral("checkmark.circle"), [] { return Theme::success(); }, 16, line));
            layout->addWidget(mutedText(QStringLiteral("Nothing needs your attention."), line), 1);
            return line;
        });
        ruled->setObjectName(QStringLiteral("home.attention.none"));
        attentionBody->addWidget(ruled);
        return;
    }
    auto* list = new RuledList(parent);
    list->setObjectName(QStringLiteral("home.attention"));
    std::vector<QWidget*> buttons;
    for (const Attention& row : rows) {
        auto* button = new HomeRow(list);
        button->setObjectName(QStringLiteral("home.attention.row"));
        button->setAccessibleName(QStringLiteral("%1, %2").arg(row.label, QLocale().toString(row.count)));
        QHBoxLayout* layout = button->parts();
        layout->addWidget(makeSymbolLabel(
            row.icon, [] { return Theme::mutedForeground(); }, 16, button));
        auto* label = new QLabel(row.label, button);
        label->setFont(appBodyFont());
        layout->addWidget(label, 1);
        auto* number = new QLabel(QLocale().toString(row.count), button);
        number->setObjectName(QStringLiteral("home.attention.count"));
        QFont figures = appFont(14, QFont::DemiBold);
        number->setFont(figures);
        layout->addWidget(number);
        layout->addWidget(makeSymbolLabel(
            QStringLiteral("chevron.right"), [] { return Theme::mutedForeground(); }, 12, button));
        connect(button, &QPushButton::clicked, this, [this, row] { pressed(row); });
        buttons.push_back(button);
    }
    list->setRows(buttons);
    attentionBody->addWidget(list);
}

// The filter goes first, so the page opens with it in force. A row with a tab falls back to its
// plain page when no goTab was given.
void HomePage::pressed(const Attention& row) {
    if (row.filter) row.filter(*model);
    if (row.tab && actions.goTab)
        actions.goTab(row.page, *row.tab);
    else
        actions.go(row.page);
}

void HomePage::showUpcoming() {
    clear(upcomingSlot);
    auto* parent = upcomingSlot->parentWidget();
    // The slot stays empty after a failure; the sections around it already show the error and the
    // way to try again.
    if (dataState == DataState::failed) return;
    if (dataState == DataState::loading) {
        auto* section = new HomeSection(QStringLiteral("Coming up"), parent);
        section->setContent(makeHomeLoading(2, 40, section));
        upcomingSlot->addWidget(section);
        return;
    }
    AuditHomeUpcoming::Actions go{actions.go, actions.goTab, actions.open};
    auto* section = new HomeSection(QStringLiteral("Coming up"), parent, QStringLiteral("Open Calendar"),
                                    [this] { actions.go(ShellPage::calendar); });
    section->setContent(new AuditHomeUpcoming(*loaded, go, clock, section));
    upcomingSlot->addWidget(section);
}

QWidget* HomePage::quickActions(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const struct {
        const char* symbol;
        const char* title;
        std::function<void()> run;
    } buttons[] = {
        {"square.and.arrow.down", "Import Documents\u2026", [this] { actions.upload(); }},
        {"bubble.left", "Ask a Question", [this] { actions.go(ShellPage::chat); }},
        {"book", "Open Notebooks", [this] { actions.go(ShellPage::notebooks); }},
    };
    // The array is local, but connect keeps its own copy of run; the lambdas read actions through
    // this at the click.
    for (const auto& b : buttons) {
        auto* button = makeButton(QString::fromUtf8(b.title), ButtonVariant::outline, true, row);
        button->setObjectName(QStringLiteral("home.quickAction"));
        setSpacedButtonSymbol(button, QString::fromUtf8(b.symbol));
        connect(button, &QPushButton::clicked, this, b.run);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

// r must have a saved time, which recent() guarantees: savedAt is dereferenced below without a
// check.
QWidget* HomePage::recentRow(const LibraryRow& r, const QDateTime& now, QWidget* list) {
    auto* button = new RecentRow(list);
    button->setObjectName(QStringLiteral("home.recent.row"));
    QHBoxLayout* layout = button->parts();
    const QString kind = r.type ? QString::fromStdString(humanizedKey(*r.type)).toLower() : QString();
    auto* kindLabel = makeLabel(kind, "caption", button);
    kindLabel->setFixedWidth(96);
    layout->addWidget(kindLabel);
    const QString name = QString::fromStdString(r.displayName());
    auto* nameLabel = new ToneLabel(name, appBodyFont(), Theme::foreground, button);
    nameLabel->setElided(Qt::ElideMiddle, 420);
    button->setToolTip(name);
    layout->addWidget(nameLabel, 1);
    const QString amount = amountText(r);
    if (!amount.isEmpty()) {
        QFont figures = appFont(14, QFont::Medium);
        auto* figure = new QLabel(amount, button);
        figure->setFont(figures);
        layout->addWidget(figure);
    }
    auto* when = makeLabel(relativeTime(*r.savedAt, now), "caption", button);
    when->setObjectName(QStringLiteral("home.recent.when"));
    when->setFixedWidth(120);
    when->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(when);
    // Spoken as kind, name and amount with empty parts left out, so there are no stray commas; the
    // time isn't part of it.
    QStringList spoken;
    for (const QString& part : {kind, name, amount})
        if (!part.isEmpty()) spoken << part;
    button->setAccessibleName(spoken.join(QStringLiteral(", ")));
    button->name = name;
    button->amount = amount;
    connect(button, &QPushButton::clicked, this, [this, id = r.id] { actions.open(id); });
    return button;
}

void HomePage::showRecent() {
    clear(recentBody);
    auto* parent = recentBody->parentWidget();
    if (dataState == DataState::loading) {
        recentBody->addWidget(makeHomeLoading(3, 36, parent));
        return;
    }
    if (dataState == DataState::failed) {
        auto* row = failureRow(QStringLiteral("Couldn't load the recent documents."), parent);
        row->setObjectName(QStringLiteral("home.recent.failed"));
        recentBody->addWidget(row);
        return;
    }
    const std::vector<LibraryRow> rows = loaded->recent();
    if (rows.empty()) {
        auto* ruled = ruledAbove(parent, [](QWidget* box) {
            auto* none = mutedText(QStringLiteral("Documents show here once they're read."), box);
            none->setContentsMargins(0, 16, 0, 16);
            return none;
        });
        ruled->setObjectName(QStringLiteral("home.recent.none"));
        recentBody->addWidget(ruled);
        return;
    }
    // One time for all rows, so two documents saved at the same second can't read differently.
    const QDateTime now = clock();
    auto* list = new RuledList(parent);
    list->setObjectName(QStringLiteral("home.recent"));
    std::vector<QWidget*> buttons;
    for (const LibraryRow& r : rows) buttons.push_back(recentRow(r, now, list));
    list->setRows(buttons);
    recentBody->addWidget(list);
}

} // namespace qor

#include "moc_HomePage.cpp"
