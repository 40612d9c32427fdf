// Reminders on a real library with python3-dbusmock's notification server on the test's own
// session bus: posted at their wall-clock time, answered by "Snooze a Day" and "Mark Done", and
// the same signal from anyone but the server ignored; the refresh loop's pace, the loop keeping
// them current under a fake clock, and the Calendar settings with and without a server.
#include "appcore/AppSettings.h"
#include "reminders/CalendarReminderPresenter.h"
#include "reminders/CalendarRemindersLoop.h"
#include "reminders/CalendarRemindersSettings.h"
#include "reminders/DesktopNotifications.h"

#include "controls/ToneLabel.h"
#include "guitesting/NotificationServer.h"
#include "guitesting/OpenedLibraryTest.h"
#include "guitesting/PageScreens.h"
#include <testing/RegisterLibrary.h>
#include "shell/ShellControls.h"

#include <calendar/CalendarFetch.h>
#include <calendar/CalendarReminderList.h>
#include <calendar/ICalendarExport.h>
#include <store/ImportStore.h>
#include <store/money/DueEventStore.h>
#include <store/records/ManualEventStore.h>
#include <store/records/NotificationStore.h>
#include <store/records/TodoStore.h>
#include <database/LibraryDatabase.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFont>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace qor::test {
namespace {

using namespace std::chrono;

// A zone in which 09:00 comes a few seconds from now, so that today's reminders fire soon; set
// again, the same day's 09:00 comes those seconds from then.
class NineOClockZone {
public:
    // Picks the offset from UTC that makes the local clock read the given seconds before 09:00.
    // With 3 seconds and 14:00:00 UTC it is 32397 - 50400 = -18003, so local time is 08:59:57 and
    // the zone text becomes QQQ+05:00:03.
    explicit NineOClockZone(int seconds) : set_(std::time(nullptr)) {
        std::tm utc{};
        gmtime_r(&set_, &utc);
        offset_ = (9 * 3600 - seconds) - (utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec);
        // Brings the offset within twelve hours either side of UTC. At 22:00:00 UTC the raw value
        // is -46803, which becomes 39597: the clock then reads 08:59:57 of the following day. The
        // first addition is needed because % keeps the sign of a negative number.
        offset_ = ((offset_ % 86400) + 86400) % 86400;
        if (offset_ > 43200) offset_ -= 86400;
        use(offset_);
    }
    // Takes off the seconds gone by since construction, so the local clock reads the same time
    // again. After 5 seconds the offset is 5 smaller and 09:00 is as far away as it was at first.
    void again() const { use(offset_ - long(std::time(nullptr) - set_)); }

private:
    static void use(long offset) {
        const long magnitude = std::labs(offset);
        char zone[64];
        // POSIX counts west of Greenwich as positive.
        std::snprintf(zone, sizeof zone, "QQQ%c%02ld:%02ld:%02ld", offset >= 0 ? '-' : '+', magnitude / 3600,
                      magnitude / 60 % 60, magnitude % 60);
        // TZ belongs to the whole process, and tzset makes the C library read it anew.
        setenv("TZ", zone, 1);
        tzset();
    }
    std::time_t set_;
    long offset_ = 0;
};

// Opens a library holding one manual event and one to-do, next to a notification server, its
// client and the presenter. With the three days' lead that unset settings give, rent due in three
// days is reminded of today.
class CalendarReminderPresenterTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        // Read before the zone is replaced, so that TearDown can put it back or unset it.
        if (const char* zone = std::getenv("TZ")) savedZone = zone;
        // Set before the library is opened and before today is worked out, as the calendar day
        // depends on the zone.
        const NineOClockZone zone(3);
        OpenedLibraryTest::SetUp();
        server = std::make_unique<NotificationServer>();
        ASSERT_TRUE(server->started) << "python3-dbusmock did not start";
        notes = std::make_unique<DesktopNotifications>(QDBusConnection::sessionBus());
        reminderList = std::make_unique<CalendarReminderPresenter>(AppTasks::shared(), *notes);
        today = calendarDayString(CalendarClock::now());
        event = store->manualEvents().addManualEvent({0, "Rent", *addDays(today, 3), 120000, ""});
        todo = store->todos().addTodo("Call the bank", std::nullopt, Todo::Priority::p1, *addDays(today, 1), "");
        // The client learns of the server from an asynchronous reply, and post() does nothing
        // until then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes->isAvailable(); }, 30000));
        // However long a loaded machine took over the above, the seconds to 09:00 start now: a
        // reminder planned after its time is never posted.
        zone.again();
    }
    void TearDown() override {
        // The presenter holds a reference to the client, so it has to go first.
        reminderList.reset();
        notes.reset();
        server.reset();
        // The test that locks the library has closed it already, and then there is nothing left
        // for the base class to close.
        if (AppTasks::shared().hasLibrary()) OpenedLibraryTest::TearDown();
        if (savedZone)
            setenv("TZ", savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    QString eventRequest() const {
        // In the calendar a manual event carries its store id negated: event 4 due on 2026-03-21
        // is asked for as calendar.event.-4.2026-03-21.
        return QString::fromStdString("calendar.event.-" + std::to_string(event) + "." + *addDays(today, 3));
    }
    QString todoRequest() const { return QStringLiteral("calendar.todo.%1").arg(todo); }
    void refreshed() {
        // The refresh ends later, from the event loop. Waiting for its signal means that planned()
        // and the bell can be read straight after this helper.
        QSignalSpy done(reminderList.get(), &CalendarReminderPresenter::refreshed);
        reminderList->refresh();
        ASSERT_TRUE(done.wait(10000));
    }
    // Both reminders fire at today's 09:00, a few seconds away.
    void delivered() {
        refreshed();
        ASSERT_EQ(reminderList->planned().size(), 2u);
        // An id is known once the server has replied, so from here on both notifications can be
        // pressed by id.
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes->idOf(eventRequest()) && notes->idOf(todoRequest()); }, 15000));
    }
    std::optional<std::string> snoozed() {
        const auto states = store->dueEvents().eventStates();
        // States are kept by event id and occurrence date, with the same negated id as in the
        // request. No state and a state without a snooze both give nullopt.
        const auto found = states.find({-event, *addDays(today, 3)});
        if (found == states.end()) return std::nullopt;
        return found->second.snoozedUntil;
    }
    bool todoDone() {
        for (const Todo& t : store->todos().todos())
            if (t.id == todo) return t.isDone();
        return false;
    }
    bool closed(uint id) {
        // Judged by the calls the server recorded and not by the client's own map, which drops the
        // entry before the server has answered.
        for (const QVariantList& args : server->calls(QStringLiteral("CloseNotification")))
            if (args.value(0).toUInt() == id) return true;
        return false;
    }

    // Members are destroyed in reverse order, so these three go in the order TearDown uses:
    // presenter, client, server.
    std::unique_ptr<NotificationServer> server;
    std::unique_ptr<DesktopNotifications> notes;
    std::unique_ptr<CalendarReminderPresenter> reminderList;
    std::optional<std::string> savedZone;
    std::string today;
    std::int64_t event = 0, todo = 0;
};

TEST_F(CalendarReminderPresenterTest, RemindersArePostedAtTheirTimeAndTheBellRecordsThem) {
    delivered();
    const auto notify = server->calls(QStringLiteral("Notify"));
    ASSERT_EQ(notify.size(), 2);
    QStringList summaries;
    // The positions follow the arguments of Notify: 0 application, 1 replaced id, 3 summary, 4
    // body, 5 actions, 6 hints.
    for (const QVariantList& args : notify) {
        summaries << args.at(3).toString();
        EXPECT_EQ(args.at(0).toString(), "Quorrel");
    }
    // Both fire at the same moment, so the test doesn't depend on which is posted first.
    summaries.sort();
    EXPECT_EQ(summaries, (QStringList{"Reminder: Call the bank", "Reminder: Rent"}));
    for (const QVariantList& args : notify) {
        // Each under the category its action is registered with.
        const QVariantMap hints = qdbus_cast<QVariantMap>(args.at(6).value<QDBusArgument>());
        EXPECT_EQ(hints.value("category").toString(),
                  args.at(5).toStringList().contains("done") ? "calendar.todo" : "calendar.event");
        if (args.at(3).toString() == "Reminder: Rent") {
            EXPECT_TRUE(args.at(4).toString().startsWith("Due on "));
            EXPECT_EQ(args.at(5).toStringList(), (QStringList{"default", "Open", "snooze", "Snooze a Day"}));
        }
    }
    // The refresh after posting records both in the bell, once.
    refreshed();
    EXPECT_EQ(store->bell().notifications(10).size(), 2u);
    refreshed();
    // A further refresh over the same two reminders adds no rows.
    EXPECT_EQ(store->bell().notifications(10).size(), 2u);
}

TEST_F(CalendarReminderPresenterTest, SnoozeAndDoneFromTheServerWriteAndCloseTheNotification) {
    delivered();
    const uint eventID = notes->idOf(eventRequest()), todoID = notes->idOf(todoRequest());
    // The press travels as the server's ActionInvoked signal through the client's sender check to
    // the presenter, which writes the snooze. The write and the closing both happen later, hence
    // the waits.
    server->press(eventID, "snooze");
    ASSERT_TRUE(QTest::qWaitFor([&] { return snoozed().has_value(); }, 10000));
    EXPECT_EQ(*snoozed(), *addDays(today, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed(eventID); }, 5000));
    server->press(todoID, "done");
    ASSERT_TRUE(QTest::qWaitFor([&] { return todoDone(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed(todoID); }, 5000));
    // Snoozed to tomorrow, the event's reminder comes again then; the done todo's not at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reminderList->planned().size() == 1; }, 10000));
    EXPECT_EQ(reminderList->planned()[0].id, eventRequest().toStdString());
    // The id keeps the occurrence date while the firing day moves, so the snoozed reminder comes
    // back under the same request.
    EXPECT_EQ(calendarDayString(reminderList->planned()[0].fire), *addDays(today, 1));
}

TEST_F(CalendarReminderPresenterTest, TheSameSignalFromAnotherClientOrALockedLibraryChangesNothing) {
    delivered();
    const uint eventID = notes->idOf(eventRequest()), todoID = notes->idOf(todoRequest());
    // A second connection has a bus name of its own. Path, interface, signal and id of the forged
    // message all match the real ones, which leaves the sender as the one thing to refuse it by.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    QDBusMessage forged = QDBusMessage::createSignal(DesktopNotifications::path, DesktopNotifications::service,
                                                     QStringLiteral("ActionInvoked"));
    forged << todoID << QStringLiteral("done");
    ASSERT_TRUE(other.send(forged));
    // An action for an id never posted here is ignored too; then a real one shows the bus is live.
    server->press(todoID + 100, "done");
    server->press(eventID, "default");
    QSignalSpy opened(reminderList.get(), &CalendarReminderPresenter::openRequested);
    // The "default" action comes out as openRequested with the request as its argument.
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_EQ(opened.at(0).at(0).toString(), eventRequest());
    EXPECT_FALSE(todoDone());
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));

    QSignalSpy closedLibrary(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    // Closing ends later, so the presses below have to wait until the library is really gone.
    ASSERT_TRUE(closedLibrary.wait(60000));
    server->press(todoID, "done");
    server->press(eventID, "snooze");
    // That nothing happens can only be seen by giving the signals time to arrive.
    QTest::qWait(300);
    // Dropped before anything: no write was started and the notifications stay.
    EXPECT_EQ(server->calls(QStringLiteral("Notify")).size(), 2);
    EXPECT_FALSE(closed(todoID));
    EXPECT_FALSE(closed(eventID));
}

TEST_F(CalendarReminderPresenterTest, FailedWritesLeaveOneFailureNotice) {
    delivered();
    const uint eventID = notes->idOf(eventRequest());
    // The store fails under the task layer: every write meets "The library is locked.".
    store->close();
    server->press(eventID, "snooze");
    // The failure notice has a request of its own, so its id shows that the snooze was answered
    // with a notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->idOf(CalendarReminderPresenter::failureRequest) != 0; }, 10000));
    const uint first = notes->idOf(CalendarReminderPresenter::failureRequest);
    // Posted by hand so that there is a notification with a snooze button to press a second time.
    notes->post(eventRequest(), "again", "", {"snooze", "Snooze a Day"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->idOf(eventRequest()) != 0; }, 5000));
    server->press(notes->idOf(eventRequest()), "snooze");
    // Counts the notices among the recorded calls, since the second one replaces the first and the
    // client's map holds one entry for both.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            int failures = 0;
            for (const QVariantList& args : server->calls("Notify"))
                failures += args.at(3) == "Couldn\u2019t snooze the reminder";
            return failures == 2;
        },
        10000));
    QList<QVariantList> failures;
    for (const QVariantList& args : server->calls("Notify"))
        if (args.at(3) == "Couldn\u2019t snooze the reminder") failures.push_back(args);
    // The first notice replaces nothing, so its replaced id is 0. The second names the first one's
    // id, which leaves a single notice on the screen.
    EXPECT_EQ(failures[0].at(1).toUInt(), 0u);
    EXPECT_EQ(failures[1].at(1).toUInt(), first);
    EXPECT_EQ(failures[1].at(4).toString(), "The library is locked.");
    // A failure notice has no action and so no category.
    EXPECT_FALSE(qdbus_cast<QVariantMap>(failures[1].at(6).value<QDBusArgument>()).contains("category"));
}

// A batch of late bills: each one's reminder comes ten minutes after it was filed, the six a
// quarter of a second apart. The library is busy from before the first posting until the last
// one's time has passed, so the plan made again after that posting comes after them all: each is
// still posted, and none twice.
TEST_F(CalendarReminderPresenterTest, EveryLateReminderOfABatchIsPostedOnce) {
    std::vector<std::int64_t> bills;
    for (int n = 0; n < 6; ++n) {
        DocumentCard card;
        card.type = DocumentKind::utilityBill;
        card.issuer = "Utility " + std::to_string(n);
        card.totalCents = 1000 + n;
        card.currency = "USD";
        card.date = CardDay::fromText(today);
        card.dueDate = CardDay::fromText(*addDays(today, 1));
        bills.push_back(savedCard(*store, "Bill " + std::to_string(n) + ".pdf", card));
    }
    // Filed so that the delay runs out three seconds from now. With ten minutes' delay the first
    // bill counts as filed 597 seconds ago and is due in 3 seconds, the sixth, 1.25 seconds later,
    // in 4.25.
    const double filed = duration<double>(CalendarClock::now().time_since_epoch()).count() -
                         double(CalendarReminderList::lateDocumentDelay.count()) + 3;
    // Writes the filing times straight into the table, a quarter of a second apart.
    store->database().withConnection([&](const SQLConnection& c) {
        for (std::size_t n = 0; n < bills.size(); ++n)
            c.execute("UPDATE documents SET added_at = ?1 WHERE id = ?2",
                      {SQLValue(filed + 0.25 * double(n)), SQLValue(bills[n])});
    });
    // Read before the library is made busy, because plan() below takes them as arguments.
    const std::vector<CalendarEvent> events = CalendarModel::fetchEvents(*store);
    const std::vector<Todo> todos = store->todos().todos();
    const auto added = CalendarReminderList::addedDates(*store);

    // Atomic because the test sets it while the task reads it on another thread.
    std::atomic<bool> release = false;
    QObject holder;
    // Occupies the library until release is set, so work queued there by a posting has to wait
    // behind it.
    AppTasks::shared().library(
        &holder,
        [&release](ImportStore&) {
            while (!release) std::this_thread::sleep_for(milliseconds(5));
        },
        [](const Outcome<Done>&) {});
    // Plans directly from the lists above; refresh() would have to wait for the busy library.
    reminderList->plan(events, todos, added);
    // The plan also holds the fixture's own reminders, so the bills are picked out by the event id
    // within the reminder's id. The wait below takes the last of them as the latest to fire, which
    // relies on planned() being in order of time.
    std::vector<CalendarReminder> late;
    for (const CalendarReminder& reminder : reminderList->planned())
        if (const auto key = CalendarReminderList::eventKeyOf(reminder.id);
            key && std::find(bills.begin(), bills.end(), key->first) != bills.end())
            late.push_back(reminder);
    ASSERT_EQ(late.size(), bills.size());
    // The first posting, of a late bill or of the day's 09:00 ones, plans again behind the lane.
    const bool firstCame = QTest::qWaitFor([&] { return !server->calls(QStringLiteral("Notify")).isEmpty(); }, 15000);
    // Both results are kept and checked after the release, so that a wait that runs out doesn't
    // leave the task looping.
    const bool allPassed = QTest::qWaitFor([&] { return CalendarClock::now() > late.back().fire; }, 15000);
    release = true;
    ASSERT_TRUE(firstCame && allPassed);
    // Counts by summary, which works because each bill has an issuer and a file name of its own.
    const auto postings = [&](const CalendarReminder& reminder) {
        int n = 0;
        for (const QVariantList& args : server->calls(QStringLiteral("Notify")))
            n += args.at(3).toString() == QStringLiteral("Reminder: ") + QString::fromStdString(reminder.title);
        return n;
    };
    // Serves as the condition to wait for and, by naming the titles, as the text of the failure.
    const auto unposted = [&] {
        QStringList missing;
        for (const CalendarReminder& reminder : late)
            if (postings(reminder) == 0) missing << QString::fromStdString(reminder.title);
        return missing;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return unposted().isEmpty(); }, 15000))
        << "never posted: " << unposted().join(QStringLiteral(", ")).toStdString();
    // The plan is made again twice more, so a reminder that comes back after its posting would be
    // counted as 2.
    refreshed();
    refreshed();
    for (const CalendarReminder& reminder : late) EXPECT_EQ(postings(reminder), 1) << reminder.title;
}

// What a person sees of reminders: the bell's rows, a reminder as the server was handed it, and
// an exported file as a calendar reader lists it.
class ReminderScreens : public PageScreens<CalendarReminderPresenterTest> {
protected:
    // Turns text into a picture; the fixed-width font keeps the columns of the recorded calls and
    // of the reader's output.
    static void shootText(const QString& text, const QString& name) {
        QPlainTextEdit view;
        view.setPlainText(text);
        view.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        view.resize(900, 420);
        view.show();
        shoot(&view, name);
    }
};

// The settings section with no notification server on the bus, then with one.
TEST(CalendarRemindersSettingsTest, ChangesAreStoredAndPlannedAgainAndAMissingServerIsSaid) {
    app();
    // Starts from unset settings, since the first checks are about the defaults.
    clearSettings();
    int refreshes = 0;
    auto section = std::make_unique<CalendarRemindersSettings>(
        QStringLiteral("Calendar"), [&] { ++refreshes; }, QDBusConnection::sessionBus());
    section->show();
    EXPECT_TRUE(section->remindersRow()->toggle()->isChecked()) << "unset reads as on";
    EXPECT_EQ(section->daysPicker()->currentText(), "3 days before");
    QStringList labels;
    for (int i = 0; i < section->daysPicker()->count(); ++i) labels << section->daysPicker()->itemText(i);
    EXPECT_EQ(labels, (QStringList{"On the day", "1 day before", "3 days before", "7 days before", "14 days before"}));
    // The footer appears only after the bus has said that no server owns the name, so it has to be
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->footerLabel()->isVisible(); }, 5000));
    EXPECT_EQ(section->footerLabel()->text(), CalendarRemindersSettings::noServer);

    section->remindersRow()->toggle()->click();
    EXPECT_FALSE(CalendarReminderPresenter::isOn());
    // Index 0 is "On the day", a lead of 0 days.
    section->daysPicker()->setCurrentIndex(0);
    EXPECT_EQ(CalendarReminderPresenter::leadDays(), 0);
    EXPECT_EQ(refreshes, 2) << "each change plans the reminders again";

    // The section is already open when the server starts, so its footer must go by the change of
    // owner alone.
    NotificationServer server;
    ASSERT_TRUE(server.started);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !section->footerLabel()->isVisible(); }, 5000));
    auto again = std::make_unique<CalendarRemindersSettings>(
        QStringLiteral("Calendar"), [] {}, QDBusConnection::sessionBus());
    again->show();
    // Time for the bus to answer; a footer that wrongly appeared late would be seen by the next
    // check.
    QTest::qWait(300);
    EXPECT_FALSE(again->footerLabel()->isVisible());
    EXPECT_FALSE(again->remindersRow()->toggle()->isChecked());
    EXPECT_EQ(again->daysPicker()->currentText(), "On the day");
    // The next start reads the settings file afresh, which gives the Bool back as its text.
    readSettingsAsTheNextStart();
    const QVariant stored = AppSettings::shared().value(QStringLiteral("calendarReminders"));
    // Makes sure the value did come back as text, so that isOn() below is tested on "false" the
    // string and not on a bool.
    ASSERT_EQ(stored.typeId(), QMetaType::QString);
    ASSERT_EQ(stored.toString(), QStringLiteral("false"));
    EXPECT_FALSE(CalendarReminderPresenter::isOn());
    EXPECT_EQ(CalendarReminderPresenter::leadDays(), 0);
    int plannedAfterRestart = 0;
    auto restarted = std::make_unique<CalendarRemindersSettings>(
        QStringLiteral("Calendar"), [&plannedAfterRestart] { ++plannedAfterRestart; }, QDBusConnection::sessionBus());
    EXPECT_FALSE(restarted->remindersRow()->toggle()->isChecked());
    EXPECT_EQ(plannedAfterRestart, 0) << "reading the saved choice plans nothing";
    restarted->remindersRow()->toggle()->click();
    EXPECT_TRUE(CalendarReminderPresenter::isOn());
    EXPECT_EQ(plannedAfterRestart, 1) << "turned on again after the restart, the reminders are planned";
    // Leaves the settings unset again for the tests that follow.
    clearSettings();
}

TEST(RefreshPaceTest, ACountRefreshesOnceItHoldsStillAndAnUnchangedOneHourly) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, int>> wakes; // count, seconds since the first wake
        std::vector<bool> due;
    };
    // A count is acted on when it differs from the refreshed one and equals that of the wake
    // before. In the second case 6 and then 7 are new at 15 and 30 seconds, and 7 at 45 has held
    // still. In the third, 5 is the refreshed count again, so nothing is due. After an hour a
    // refresh is due even while the count moves, and the hour starts anew from it.
    const std::vector<Case> cases{
        {"steady: the first wake, then an hour later",
         {{5, 0}, {5, 15}, {5, 3585}, {5, 3600}, {5, 3615}},
         {true, false, false, true, false}},
        {"a change acted on once it settles",
         {{5, 0}, {6, 15}, {7, 30}, {7, 45}, {7, 60}},
         {true, false, false, true, false}},
        {"back to the refreshed count", {{5, 0}, {6, 15}, {5, 30}, {5, 45}}, {true, false, false, false}},
        {"failing reads count as 0", {{5, 0}, {0, 15}, {0, 30}, {0, 45}}, {true, false, true, false}},
        {"a change still moving after an hour", {{5, 0}, {6, 3600}, {7, 3615}}, {true, true, false}},
    };
    for (const Case& c : cases) {
        RefreshPace pace;
        std::vector<bool> seen;
        // The times start at 1000 seconds, so the first wake is due because it is the first and
        // not because the clock reads 0.
        for (const auto& [count, at] : c.wakes) seen.push_back(pace.due(count, seconds(1000 + at)));
        EXPECT_EQ(seen, c.due) << c.name;
    }
}

// The loop under a fake clock, refreshing the real presenter: what the server is asked to post and
// to close shows what each refresh planned again.
TEST_F(CalendarReminderPresenterTest, TheLoopRefreshesAtItsFirstWakeThenByItsPaceAndStopsWhenLocked) {
    // The loop reads this variable through its clock function, so adding to it is how the test
    // lets time pass.
    nanoseconds now = seconds(5000);
    int refreshes = 0;
    CalendarRemindersLoop loop(
        AppTasks::shared(),
        [&](std::function<void()> done) {
            ++refreshes;
            // Makes the connection last for one refresh: it ends with this object, which is
            // deleted later because its own slot is still running. Without it, each later refresh
            // would call the earlier done functions again.
            auto* once = new QObject(reminderList.get());
            QObject::connect(reminderList.get(), &CalendarReminderPresenter::refreshed, once, [once, done] {
                once->deleteLater();
                done();
            });
            reminderList->refresh();
        },
        [&] { return now; });
    // passed comes at the end of a wake whether or not it refreshed, so it tells when the counter
    // can be checked.
    QSignalSpy passes(&loop, &CalendarRemindersLoop::passed);
    loop.follow(true);
    ASSERT_TRUE(passes.wait(10000));
    EXPECT_EQ(refreshes, 1) << "unlocking refreshes at the first wake";
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->idOf(todoRequest()) != 0; }, 15000));
    const uint todoID = notes->idOf(todoRequest());

    now += seconds(15);
    // Wakes the loop by hand; no real 15 seconds are spent.
    loop.wake();
    ASSERT_TRUE(passes.wait(10000));
    EXPECT_EQ(refreshes, 1) << "nothing changed: one count query, no refresh";

    Todo done;
    for (const Todo& t : store->todos().todos())
        if (t.id == todo) done = t;
    done.completedAt = 1.0e9;
    store->todos().updateTodo(done);
    // The clock goes from 5015 to an hour later, more than an hour after the refresh at 5000. The
    // refresh is due at this one wake, without waiting for a changed count to settle.
    now += RefreshPace::age;
    loop.wake();
    ASSERT_TRUE(passes.wait(10000));
    EXPECT_EQ(refreshes, 2) << "an hour on";
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed(todoID); }, 10000)) << "the done todo's reminder is taken back";

    loop.follow(false);
    EXPECT_FALSE(loop.running());
    // A wake after the loop has ended must not start a pass, and the short wait gives a wrong one
    // time to show.
    loop.wake();
    QTest::qWait(200);
    EXPECT_EQ(refreshes, 2) << "a locked library's loop has ended";
    loop.follow(true);
    ASSERT_TRUE(passes.wait(10000));
    // The fake clock hasn't moved since the last refresh, so the old pace would have had nothing
    // due.
    EXPECT_EQ(refreshes, 3) << "a new loop starts with a fresh pace";
}

TEST_F(ReminderScreens, BellReminderAndExportedFile) {
    delivered();
    // Posting alone doesn't fill the bell; this refresh records the delivered reminders in it.
    refreshed();
    NotificationBell bell(NotificationBell::Source::library(), [](const NotificationBell::Item&) {});
    bell.show();
    // The rows are loaded after the click, so the popup is pictured once loaded has come.
    QSignalSpy loaded(&bell, &NotificationBell::loaded);
    bell.click();
    ASSERT_TRUE(loaded.wait(60000));
    ASSERT_TRUE(bell.listPopup());
    bell.listPopup()->resize(bell.listPopup()->width(), 260);
    shoot(bell.listPopup(), QStringLiteral("bell-reminders"));

    QString recorded;
    for (const QVariantList& args : server->calls(QStringLiteral("Notify")))
        recorded += QStringLiteral("Notify(app %1, replaces %2)\n  summary: %3\n  body: %4\n  actions: %5\n\n")
                        .arg(args.at(0).toString(), args.at(1).toString(), args.at(3).toString(), args.at(4).toString(),
                             args.at(5).toStringList().join(QStringLiteral(", ")));
    shootText(recorded, QStringLiteral("reminder-as-recorded"));

    std::vector<CalendarEvent> events;
    CalendarEvent rent;
    rent.id = -1;
    // Comma and semicolon separate values in iCalendar and have to be escaped in text; the sharp s
    // needs more than one byte in UTF-8.
    rent.title = "Rent, flat 3; Nordstra\u00dfe";
    rent.cardType = "manual";
    rent.dueDate = *addDays(today, 3);
    rent.cents = 120000;
    rent.notes = "Standing order \u2013 check it went out";
    CalendarEvent power = rent;
    power.id = 7;
    power.title = "Stadtwerke M\u00fcnchen";
    power.cardType = "utility_bill";
    // The occurrence date, 31 January, differs from the due date, 2 February, and the monthly rule
    // runs until the end of the year. The reader prints start, rule and recurrence id side by
    // side.
    power.printed = power.occurrence = power.ruleFrom = "2026-01-31";
    power.dueDate = "2026-02-02";
    power.notes.clear();
    power.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::string("2026-12-31")};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Quorrel calendar.ics"));
    {
        // The file lives in a block of its own, so it is flushed and closed before the reader
        // opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string text = icsCalendarText({rent, power}, {}, CalendarClock::now(), "Quorrel");
        file.write(text.data(), qint64(text.size()));
    }
    // A separate iCalendar parser reads the file, so the picture shows what another program makes
    // of the export. It prints the path and then a line for each VEVENT.
    QProcess reader;
    reader.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, icalendar\n"
                        "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                        "print(sys.argv[1])\n"
                        "for c in cal.walk('VEVENT'):\n"
                        "    print(c.decoded('DTSTART'), '|', c['SUMMARY'], '|', c.get('RRULE', {}) and "
                        "c['RRULE'].to_ical().decode(),"
                        " '|', c.get('RECURRENCE-ID') and c['RECURRENCE-ID'].dt, '|', c.get('DESCRIPTION', ''))\n"),
         path});
    ASSERT_TRUE(reader.waitForFinished(10000));
    shootText(QString::fromUtf8(reader.readAll()), QStringLiteral("exported-file-read"));
}

TEST(CalendarReminderPresenterWithoutServerTest, UnavailableWithoutAServer) {
    app();
    DesktopNotifications notifications(QDBusConnection::sessionBus());
    CalendarReminderPresenter reminders(AppTasks::shared(), notifications);
    // isAvailable() is also false before the bus has answered, so the check means something only
    // after this wait.
    QTest::qWait(200);
    EXPECT_FALSE(reminders.isAvailable());
}

TEST_F(ReminderScreens, TheCalendarSettings) {
    auto section = std::make_unique<CalendarRemindersSettings>(
        QStringLiteral("Calendar"), [] {}, QDBusConnection::sessionBus());
    section->resize(672, 220);
    section->show();
    // Gives the section time to learn that the fixture's server is there before it is pictured.
    QTest::qWait(300);
    shootThree(section.get(), QStringLiteral("settings-calendar"));
    // Ending the server takes the name off the bus, and the open section then shows its footer.
    // TearDown's own reset finds an empty pointer and does nothing.
    server.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->footerLabel()->isVisible(); }, 5000));
    // The footer takes extra height.
    section->resize(672, 260);
    shoot(section.get(), QStringLiteral("settings-calendar-no-server"));
}

} // namespace
} // namespace qor::test
