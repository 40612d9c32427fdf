// The calendar page on a real library: a bulk completion undone by the bar and by the window's
// undo stack and redone, with the bill's custody; a bulk change on a locked library; a manual
// event with a repeat rule and a priority; a reminder's item revealing its event.
#include "calendarpage/CalendarCashFlow.h"
#include "calendarpage/CalendarEventSheet.h"
#include "calendarpage/CalendarEventsTab.h"
#include "calendarpage/CalendarFormFields.h"
#include "calendarpage/CalendarPage.h"
#include "calendarpage/CalendarRecurrence.h"
#include "calendarpage/CalendarSummary.h"
#include "calendarkit/CalendarControls.h"
#include "calendarpage/CalendarCorrectionSheet.h"
#include "calendarpage/CalendarDayStrip.h"
#include "calendarpage/CalendarEventMenu.h"
#include "calendarpage/CalendarMonthGrid.h"

#include "appcore/AppNotifications.h"
#include "appcore/Undo.h"
#include "appearance/Announce.h"
#include "controls/Banner.h"
#include "guitesting/MenuClicks.h"
#include "guitesting/OpenedLibraryTest.h"
#include "guitesting/PageScreens.h"
#include "guitesting/TestSupport.h"
#include "guitesting/WholeControls.h"
#include "testing/DocumentStoreTestSupport.h"

#include <base/Chunker.h>
#include <store/chunks/ChunkStore.h>
#include <store/custody/CustodyStore.h>
#include <store/documents/DocumentStore.h>
#include <store/money/DueEventStore.h>
#include <store/records/ManualEventStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QPointer>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QStackedBarSeries>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor::test {
namespace {

class CalendarEventsTabTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        CalendarCashFlow::setChartModule(QStringLiteral(QOR_CASH_FLOW_CHART));
        OpenedLibraryTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        const QDate today = QDate::currentDate();
        due = today.addDays(-2).toString(Qt::ISODate).toStdString();
        power = bill("City Power", 8412, today.addDays(-30).toString(Qt::ISODate).toStdString(), due);
        gym = store->manualEvents().addManualEvent(
            {0, "Gym", today.addDays(3).toString(Qt::ISODate).toStdString(), std::nullopt, ""});
    }
    void TearDown() override {
        page.reset();
        window.reset();
        HomeCurrency::setCachedCode(std::nullopt);
        AppNotifications::shared().pendingCalendarLink.reset();
        if (AppTasks::shared().hasLibrary()) OpenedLibraryTest::TearDown();
    }

    std::int64_t bill(const std::string& issuer, Cents cents, const std::string& date, const std::string& dueDay) {
        static int next = 0;
        const std::string name = issuer + ".pdf";
        const std::string sha = std::string(63, 'c') + std::to_string(++next % 10);
        EXPECT_TRUE(store->documents().addDocument(sha, name, 1000, "reading", "test", {}));
        std::int64_t id = 0;
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) id = row.id;
        store->documents().savePage(id, 0, issuer + " bill", std::nullopt, std::nullopt, "vision", std::nullopt, 0,
                                    std::nullopt);
        store->documents().setPageCount(1, id);
        DocumentCard card = cardOf("utility_bill", cents, date, issuer);
        card.dueDate = CardDay::fromText(dueDay);
        card.transactions = {line(issuer, cents, CardTransaction::Kind::bill, date)};
        const std::vector<Chunk> chunks = Chunker::chunks(issuer + " bill", card.title);
        store->chunks().saveIndex(card, chunks, std::vector<std::vector<float>>(chunks.size()), std::nullopt, id, 1.5);
        store->documents().finishDocument(id);
        return id;
    }
    std::vector<std::string> custody(std::int64_t id) {
        std::vector<std::string> types;
        for (const CustodyStep& step : store->custody().custodySteps(id))
            if (step.type.starts_with("bill_marked")) types.push_back(step.type);
        return types;
    }
    // The page in a window with its own undo stack, shown, with both loads in.
    CalendarEventsTab& opened() {
        window = std::make_unique<QWidget>();
        stack = new QUndoStack(window.get());
        auto* layout = new QVBoxLayout(window.get());
        page = std::make_unique<CalendarPage>(AppTasks::shared(), [this](std::int64_t id) { opened_.push_back(id); });
        layout->addWidget(page.get());
        window->resize(900, 700);
        window->show();
        EXPECT_TRUE(
            waitFor([this] { return page->model()->events().loaded() && page->model()->todos().loaded(); }, 10000));
        return *page->eventsTab();
    }
    CalendarEvent find(std::int64_t id) const {
        for (const CalendarEvent& event : page->model()->events().value)
            if (event.id == id) return event;
        ADD_FAILURE() << "no event " << id;
        return {};
    }
    EventStatus statusOf(std::int64_t id) const { return find(id).status(); }
    // Waits for the reload after a change.
    bool settled(const std::function<bool()>& condition) { return waitFor(condition, 10000); }

    std::string due;
    std::int64_t power = 0, gym = 0;
    std::unique_ptr<QWidget> window;
    QUndoStack* stack = nullptr;
    std::unique_ptr<CalendarPage> page;
    std::vector<std::int64_t> opened_;
};

TEST_F(CalendarEventsTabTest, ABulkCompletionIsUndoneByTheBarAndByEditAndRedone) {
    CalendarEventsTab& tab = opened();
    ASSERT_EQ(tab.visibleEvents().size(), 2u);
    EXPECT_EQ(tab.countText(), "2 active events (1 overdue)");
    tab.toggleSelecting();
    tab.selectAll(tab.shownEvents());
    ASSERT_EQ(tab.selectedEvents().size(), 2u);
    tab.applyStatus(EventStatus::completed, tab.selectedEvents());
    EXPECT_TRUE(tab.selectedEvents().empty());
    EXPECT_TRUE(tab.selecting());
    ASSERT_TRUE(settled([&] { return statusOf(power) == EventStatus::completed && page->model()->undoable(); }));
    EXPECT_EQ(page->model()->undoable()->text, "Completed 2 events.");
    EXPECT_FALSE(tab.undoBar()->isHidden());
    EXPECT_EQ(custody(power), std::vector<std::string>{"bill_marked_paid"});
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->undoText(), "Complete");

    // The bar's Undo goes through the stack while its top is this change, so Redo stays offered.
    tab.undoLast(*page->model()->undoable());
    ASSERT_TRUE(
        settled([&] { return statusOf(power) == EventStatus::pending && statusOf(-gym) == EventStatus::pending; }));
    EXPECT_TRUE(tab.undoBar()->isHidden());
    EXPECT_TRUE(stack->canRedo());
    EXPECT_EQ(custody(power), (std::vector<std::string>{"bill_marked_paid", "bill_marked_unpaid"}));

    // Edit > Redo completes the same events again and brings no undo bar back.
    stack->redo();
    ASSERT_TRUE(
        settled([&] { return statusOf(power) == EventStatus::completed && statusOf(-gym) == EventStatus::completed; }));
    EXPECT_FALSE(page->model()->undoable());
    EXPECT_TRUE(tab.undoBar()->isHidden());
    // Edit > Undo takes it back once more.
    stack->undo();
    ASSERT_TRUE(settled([&] { return statusOf(power) == EventStatus::pending; }));
    EXPECT_EQ(custody(power), (std::vector<std::string>{"bill_marked_paid", "bill_marked_unpaid", "bill_marked_paid",
                                                        "bill_marked_unpaid"}));

    // With another step on top of the stack, the bar applies its record directly and leaves that step alone.
    tab.applyStatus(EventStatus::dismissed, {find(-gym)});
    ASSERT_TRUE(settled([&] { return statusOf(-gym) == EventStatus::dismissed && page->model()->undoable(); }));
    EXPECT_EQ(page->model()->undoable()->text, "Dismissed \u201CGym\u201D.");
    bool otherUndone = false;
    UndoStep::registerStep(
        QStringLiteral("Rename"), [&] { otherUndone = true; }, [] {}, stack);
    tab.undoLast(*page->model()->undoable());
    ASSERT_TRUE(settled([&] { return statusOf(-gym) == EventStatus::pending; }));
    EXPECT_FALSE(otherUndone);
    EXPECT_EQ(stack->undoText(), "Rename");
}

TEST_F(CalendarEventsTabTest, ABulkChangeOnALockedLibraryShowsTheBannerAndNoUndo) {
    CalendarEventsTab& tab = opened();
    EXPECT_TRUE(page->problemBanner()->isHidden());
    const std::vector<CalendarEvent> events = tab.visibleEvents();
    store->close();
    tab.applyStatus(EventStatus::completed, events);
    ASSERT_TRUE(settled([&] { return page->model()->problem().has_value(); }));
    EXPECT_EQ(*page->model()->problem(), "The library is locked.");
    EXPECT_FALSE(page->problemBanner()->isHidden());
    EXPECT_EQ(page->problemBanner()->spokenText().contains("The library is locked."), true);
    EXPECT_TRUE(tab.undoBar()->isHidden());
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(lastAnnouncement(), "Couldn't save the change. The library is locked.");
}

TEST_F(CalendarEventsTabTest, AManualEventKeepsItsRuleAndPriorityAndAHidingFilterGivesWay) {
    CalendarEventsTab& tab = opened();
    // A search that the new event does not match: once it is in, the filter goes back to the default.
    CalendarEventFilter hiding;
    hiding.search = "Power";
    tab.setFilter(hiding);
    tab.addEvent();
    auto* sheet = qobject_cast<CalendarEventSheet*>(tab.sheet());
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->titleField()->setText(QStringLiteral("Café rent \u00E9t\u00E9"));
    EXPECT_FALSE(sheet->dueHint()->isHidden()) << "a title without a day asks for the day";
    const QString day = QDate::currentDate().addDays(10).toString(Qt::ISODate);
    sheet->dueField()->pick();
    sheet->dueField()->calendar()->setSelectedDate(QDate::fromString(day, Qt::ISODate));
    EXPECT_EQ(sheet->dueField()->iso(), day);
    EXPECT_TRUE(sheet->dueField()->picking()) << "a day chosen with the keys keeps the calendar open";
    sheet->amountField()->setText(QStringLiteral("-5"));
    EXPECT_FALSE(sheet->amountHintLabel()->isHidden());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(lastAnnouncement(), CalendarEventSheet::amountHint);
    sheet->amountField()->setText(QStringLiteral("84.12"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    auto* frequency = sheet->repeatFields()->findChild<CalendarSelect*>();
    ASSERT_TRUE(frequency);
    frequency->menu()->actions()[1]->trigger(); // Weekly
    sheet->repeatFields()->everyField()->selectAll();
    QTest::keyClicks(sheet->repeatFields()->everyField(), QStringLiteral("2x"));
    EXPECT_EQ(sheet->repeatFields()->summaryText(), "Repeats every 2 weeks.");
    sheet->priorityField()->menu()->actions()[2]->trigger(); // P2
    sheet->saveButton()->click();
    ASSERT_TRUE(settled([&] {
        for (const CalendarEvent& event : page->model()->events().value)
            if (event.title == "Café rent été") return true;
        return false;
    }));
    CalendarEvent added;
    for (const CalendarEvent& event : page->model()->events().value)
        if (event.title == "Café rent été" && !event.projected) added = event;
    EXPECT_EQ(added.cents, 8412);
    ASSERT_TRUE(added.recurrence);
    EXPECT_EQ(added.recurrence->rule, RecurrenceRule::weekly);
    EXPECT_EQ(added.recurrence->interval, 2);
    EXPECT_EQ(added.priority, 2);
    EXPECT_TRUE(waitFor([&] { return tab.filter() == CalendarEventFilter{}; }));
}

// The status filter picked from its own menu as a person picks it: the choice filters, and the
// menu keeps its items, none deleted by the pick while it was being handled.
TEST_F(CalendarEventsTabTest, TheStatusFilterIsPickedFromItsOwnMenu) {
    CalendarEventsTab& tab = opened();
    CalendarSelect* status = nullptr;
    for (auto* select : tab.findChildren<CalendarSelect*>())
        if (select->accessibleName() == QStringLiteral("Filter by status")) status = select;
    ASSERT_NE(status, nullptr);
    std::vector<QPointer<QAction>> items;
    for (QAction* action : status->menu()->actions()) items.emplace_back(action);
    for (const auto& [title, value] : {std::pair{QStringLiteral("Completed"), QStringLiteral("completed")},
                                       std::pair{QStringLiteral("Active"), QStringLiteral("active")}}) {
        ASSERT_TRUE(pickFromMenu(status, title));
        EXPECT_EQ(tab.filter().status, value);
        EXPECT_EQ(status->selection(), value);
        for (const QPointer<QAction>& item : items) EXPECT_TRUE(item) << title.toStdString();
        for (QAction* action : status->menu()->actions())
            EXPECT_EQ(action->isChecked(), action->text() == title) << action->text().toStdString();
    }
}

TEST_F(CalendarEventsTabTest, AReminderItemRevealsItsEventInACollapsedSection) {
    CalendarEventsTab& tab = opened();
    tab.toggleCollapse(QStringLiteral("Overdue"), false);
    CalendarEventFilter hiding;
    hiding.search = "Gym";
    tab.setFilter(hiding);
    ASSERT_EQ(tab.list()->rowOf(QString::fromStdString(find(power).key())), -1);
    AppNotifications::shared().pendingCalendarLink =
        QStringLiteral("calendar.event.%1.%2").arg(power).arg(QString::fromStdString(due));
    page->hide();
    page->show();
    EXPECT_FALSE(AppNotifications::shared().pendingCalendarLink);
    EXPECT_EQ(tab.filter(), CalendarEventFilter{});
    EXPECT_EQ(tab.focusedKey(), QString::fromStdString(find(power).key()));
    EXPECT_GE(tab.list()->rowOf(*tab.focusedKey()), 0);
    // A todo's item is left for the todos tab.
    AppNotifications::shared().pendingCalendarLink = QStringLiteral("calendar.todo.7");
    tab.revealEvent();
    EXPECT_EQ(AppNotifications::shared().pendingCalendarLink, QStringLiteral("calendar.todo.7"));
}

TEST_F(CalendarEventsTabTest, ACorrectionIsKeptWithItsCustodyAndWhatWasReadComesBack) {
    CalendarEventsTab& tab = opened();
    const auto edits = [&] {
        std::size_t count = 0;
        for (const CustodyStep& step : store->custody().custodySteps(power)) count += step.type == "document_edited";
        return count;
    };
    const std::size_t before = edits();
    const auto correcting = [&]() -> CalendarCorrectionSheet* {
        tab.correct(find(power));
        auto* sheet = qobject_cast<CalendarCorrectionSheet*>(tab.sheet());
        EXPECT_TRUE(sheet && waitFor([sheet] { return sheet->loaded(); }, 10000));
        return sheet;
    };
    CalendarCorrectionSheet* sheet = correcting();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->totalField()->text(), "84.12");
    EXPECT_EQ(sheet->payeeField()->text(), "City Power");
    EXPECT_FALSE(sheet->useReadButton(CardField::total));
    // An emptied payee that was read, or a total that is no amount, can't be saved.
    sheet->payeeField()->setText(QStringLiteral("  "));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->payeeField()->setText(QStringLiteral("City Power"));
    sheet->totalField()->setText(QStringLiteral("ninety"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->totalField()->setText(QStringLiteral("90.00"));
    sheet->payeeField()->setText(QStringLiteral("City Power & Light"));
    ASSERT_TRUE(sheet->changes());
    EXPECT_EQ(sheet->changes()->size(), 2u);
    sheet->saveButton()->click();
    ASSERT_TRUE(settled([&] { return find(power).cents == 9000; }));
    EXPECT_EQ(edits(), before + 2);
    EXPECT_FALSE(page->model()->problem());

    // The first reading comes back into the field, and saving it takes the correction away.
    sheet = correcting();
    ASSERT_TRUE(sheet && sheet->useReadButton(CardField::total));
    EXPECT_EQ(sheet->totalField()->text(), "90.00");
    sheet->useReadButton(CardField::total)->click();
    EXPECT_EQ(sheet->totalField()->text(), "84.12");
    sheet->saveButton()->click();
    ASSERT_TRUE(settled([&] { return find(power).cents == 8412; }));
    const auto detail = store->rows().documentDetail(power);
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->corrections.contains(CardField::total));
    EXPECT_TRUE(detail->corrections.contains(CardField::payee));
}

TEST_F(CalendarEventsTabTest, LinksPickTheTabAndTheCard) {
    struct Case {
        std::optional<QString> link;
        CalendarTab tab;
        std::optional<CalendarCardFilter> card;
    } cases[] = {
        {std::nullopt, CalendarTab::events, std::nullopt},
        {QString("Due This Week"), CalendarTab::events, CalendarCardFilter::thisWeek},
        {QString("Todos"), CalendarTab::todos, std::nullopt},
        {QString("todos"), CalendarTab::events, std::nullopt},
        {QString("New Todo"), CalendarTab::todos, std::nullopt},
        {QString("Power bill.pdf"), CalendarTab::events, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalendarPage::tabOf(c.link), c.tab) << c.link.value_or("none").toStdString();
        EXPECT_EQ(CalendarPage::filterOf(c.link).card, c.card) << c.link.value_or("none").toStdString();
    }
    // The link's card lasts until another tab is shown.
    page = std::make_unique<CalendarPage>(AppTasks::shared(), nullptr, QString("Due This Week"));
    EXPECT_EQ(page->eventsTab()->filter().card, CalendarCardFilter::thisWeek);
    page->setTab(CalendarTab::todos);
    page->setTab(CalendarTab::events);
    EXPECT_EQ(page->eventsTab()->filter().card, std::nullopt);
}

// Bills due in the first and the fourth week of the range leave the weeks between them empty: every
// week keeps its place on the axis, the bars take the theme's colours in either appearance, and the
// legend stands below the axis' labels.
TEST_F(CalendarEventsTabTest, TheForecastGivesEveryWeekItsPlaceInTheThemesColours) {
    const QDate today = QDate::currentDate();
    const auto day = [&](int ahead) { return today.addDays(ahead).toString(Qt::ISODate).toStdString(); };
    bill("Harbor Water", 4210, day(-20), day(1));
    bill("Lakeside Gas", 6150, day(-10), day(24));
    CalendarEventsTab& tab = opened();
    // The library window gives the page what room it has, not what the page would like.
    window->setFixedSize(1100, 760);
    CalendarCashFlow* flow = tab.cashFlow();
    ASSERT_TRUE(flow->isVisible());
    const QDate firstSunday = today.addDays(-(today.dayOfWeek() % 7));
    flow->setCollapsed(false);
    for (int range : {30, 90}) {
        flow->setRange(range);
        for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            AppAppearances::apply(appearance);
            const std::string seen =
                "at " + std::to_string(range) + " days, " + (appearance == AppAppearance::dark ? "dark" : "light");
            QChartView* view = nullptr;
            ASSERT_TRUE(waitFor(
                [&] {
                    QApplication::processEvents();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    view = flow->findChild<QChartView*>();
                    return view && view->isVisible() && view->size() == view->parentWidget()->size();
                },
                20000))
                << "no chart " << seen;
            EXPECT_EQ(view->height(), 280) << seen;
            EXPECT_GE(flow->height(), flow->minimumSizeHint().height()) << seen << ": the card is squeezed";
            QChart* chart = view->chart();
            auto* weeks = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
            ASSERT_TRUE(weeks) << seen;
            const int expected = static_cast<int>(firstSunday.daysTo(today.addDays(range)) / 7) + 1;
            EXPECT_EQ(weeks->count(), expected) << seen;

            auto* series = qobject_cast<QStackedBarSeries*>(chart->series().value(0));
            ASSERT_TRUE(series) << seen;
            const QImage shot = view->grab().toImage();
            for (QBarSet* set : series->barSets()) {
                const QColor wanted = typeColor(set->label());
                for (int week = 0; week < set->count(); ++week) {
                    if (set->at(week) <= 0) continue;
                    const QPointF middle = chart->mapToPosition(QPointF(week, set->at(week) / 2), series);
                    const QPoint at = view->mapFromScene(middle) * shot.devicePixelRatio();
                    const QColor drawn = shot.pixelColor(at);
                    EXPECT_LE(std::abs(drawn.red() - wanted.red()) + std::abs(drawn.green() - wanted.green()) +
                                  std::abs(drawn.blue() - wanted.blue()),
                              24)
                        << seen << ": week " << week << " of " << set->label().toStdString() << " drawn "
                        << drawn.name().toStdString() << " for " << wanted.name().toStdString();
                }
            }
            const QRectF legend = chart->legend()->geometry();
            EXPECT_GE(legend.top(), chart->plotArea().bottom() + QFontMetricsF(weeks->labelsFont()).height())
                << seen << ": the legend starts at " << legend.top() << ", the plot ends at "
                << chart->plotArea().bottom();
        }
        AppAppearances::apply(AppAppearance::light);
    }
    // Folded, the forecast leaves the list the rest of the page: nothing to scroll.
    flow->setCollapsed(true);
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(waitFor([&] { return !scroll->verticalScrollBar()->isVisible(); }, 20000))
        << "the page scrolls " << scroll->verticalScrollBar()->maximum() << " pixels";
}

// Four events on a 31 December that the next January's first row carries: that cell, drawn under
// the weekday names, still says how many more there are, inside the cell, at every grid height.
TEST_F(CalendarEventsTabTest, AJanuaryKeepsTheMoreLineOfACrowdedLastDecemberDay) {
    const int firstWeekday = QLocale().firstDayOfWeek();
    int year = QDate::currentDate().year() + 1;
    while (QDate(year + 1, 1, 1).dayOfWeek() == firstWeekday) ++year;
    const QDate crowded(year, 12, 31);
    for (const char* title : {"Rent", "Water", "Phone", "Gym", "Insurance"})
        store->manualEvents().addManualEvent({0, title, crowded.toString(Qt::ISODate).toStdString(), 1000, ""});
    CalendarEventsTab& tab = opened();
    tab.setMonthView(true);
    CalendarMonthGrid* month = tab.monthGrid();
    month->showMonth(QDate(year + 1, 1, 1));
    CalendarDayGrid* days = month->grid();
    const auto& cells = days->cells();
    const auto at = std::find(cells.begin(), cells.end(), crowded);
    ASSERT_NE(at, cells.end());
    const int index = static_cast<int>(at - cells.begin());
    ASSERT_LT(index, 7) << "31 December is in the first row";
    ASSERT_TRUE(waitFor([&] { return days->entriesOf(crowded).size() == 5; }, 20000));
    for (int height : {420, 560, 700}) {
        days->setFixedHeight(height);
        QApplication::processEvents();
        const QRect cell = days->cellRect(index);
        const CalendarDayGrid::Shown shown = days->shownIn(index);
        EXPECT_FALSE(shown.more.isEmpty()) << "no more line at " << height;
        EXPECT_EQ(shown.more, QStringLiteral("+%1 more").arg(5 - shown.chips)) << height;
        EXPECT_TRUE(cell.contains(shown.moreRect)) << "the more line leaves its cell at " << height;
        for (int chip = 0; chip < shown.chips; ++chip)
            EXPECT_TRUE(cell.contains(days->chipRect(index, chip))) << "chip " << chip << " at " << height;
    }
}

// Digits typed into a part of the due date replace that part, in the locale's order, and a year
// is read with all its digits.
TEST_F(CalendarEventsTabTest, DigitsTypedIntoTheDueDateReplaceThePartClicked) {
    struct Case {
        const char* locale;
        QString shownPart, typed, day;
    } cases[] = {
        {"en_US", QStringLiteral("29"), QStringLiteral("15"), QStringLiteral("2026-12-15")},
        {"en_US", QStringLiteral("2026"), QStringLiteral("2027"), QStringLiteral("2027-12-29")},
        {"de_DE", QStringLiteral("29"), QStringLiteral("7"), QStringLiteral("2026-12-07")},
        {"de_DE", QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("2026-03-29")},
    };
    CalendarEventsTab& tab = opened();
    const QLocale before;
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        tab.addEvent();
        auto* sheet = qobject_cast<CalendarEventSheet*>(tab.sheet());
        ASSERT_TRUE(sheet);
        CalendarDateField* due = sheet->dueField();
        due->setIso(QStringLiteral("2026-12-29"));
        auto* edit = due->findChild<QDateEdit*>();
        ASSERT_TRUE(edit && edit->isVisible());
        auto* line = edit->findChild<QLineEdit*>();
        const QString shown = line->text();
        const qsizetype part = shown.indexOf(c.shownPart);
        ASSERT_GE(part, 0) << shown.toStdString();
        // The pixel a person clicks: inside the part, after its first character.
        QPoint at;
        for (int x = 0; x < line->width() && at.isNull(); ++x)
            if (line->cursorPositionAt(QPoint(x, line->height() / 2)) == part + 1) at = QPoint(x, line->height() / 2);
        ASSERT_FALSE(at.isNull()) << shown.toStdString();
        QTest::mouseClick(line, Qt::LeftButton, {}, at);
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(due->iso(), std::optional<QString>(c.day))
            << c.locale << ": typed " << c.typed.toStdString() << " into " << c.shownPart.toStdString() << " of "
            << shown.toStdString() << ", shown " << line->text().toStdString();
        sheet->reject();
    }
    QLocale::setDefault(before);
}

// Every field and button of the calendar's sheets keeps its whole frame once the sheet is laid out.
TEST_F(CalendarEventsTabTest, TheSheetsFieldsKeepTheirWholeFrames) {
    CalendarEventsTab& tab = opened();
    const auto whole = [](QWidget* sheet) {
        QStringList cut;
        waitFor(
            [&] {
                cut = cutControls(sheet);
                return sheet->isVisible() && cut.isEmpty();
            },
            20000);
        return cut;
    };
    tab.addEvent();
    auto* sheet = qobject_cast<CalendarEventSheet*>(tab.sheet());
    ASSERT_TRUE(sheet);
    sheet->dueField()->setIso(QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(whole(sheet), QStringList());
    sheet->reject();
    tab.correct(find(power));
    auto* correction = qobject_cast<CalendarCorrectionSheet*>(tab.sheet());
    ASSERT_TRUE(correction && waitFor([correction] { return correction->loaded(); }, 20000));
    EXPECT_EQ(whole(correction), QStringList());
    correction->reject();
}

// The search field stands at the 32 points it is given, as high as the choices beside it, and
// whole, also while it has the focus and its thicker ring.
TEST_F(CalendarEventsTabTest, TheSearchFieldIsWholeAtItsHeightFocusedOrNot) {
    CalendarEventsTab& tab = opened();
    auto* search = tab.findChild<QLineEdit*>(QStringLiteral("calendar.search"));
    ASSERT_TRUE(search);
    EXPECT_EQ(test::fieldFlawsFocusedOrNot(search, 32), QStringList());
}

// A window too narrow for the count and the buttons on one line puts the buttons under the count,
// the summary's cards two by two, and wraps the filters and the selection bar: the page fits the
// window and every button and card keeps its whole title.
TEST_F(CalendarEventsTabTest, ANarrowWindowKeepsEveryButtonWhole) {
    CalendarEventsTab& tab = opened();
    tab.toggleSelecting();
    tab.selectAll({tab.visibleEvents()[0]});
    QPushButton* exporting = nullptr;
    for (QPushButton* button : tab.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Export Calendar\u2026")) exporting = button;
    ASSERT_NE(exporting, nullptr);
    QWidget* count = tab.findChild<QWidget*>(QStringLiteral("calendar.count"));
    ASSERT_NE(count, nullptr);
    // Every width from wide to narrow, so that no width between the arrangements cuts anything.
    for (int width = 1100; width >= 480; width -= 20) {
        window->resize(width, 760);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_LE(page->width(), window->width()) << width;
        if (width == 1100 || width == 480) {
            EXPECT_EQ(exporting->y() >= count->geometry().bottom(), width == 480) << "the buttons under the count";
        }
        for (QAbstractButton* button : tab.findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->text().isEmpty()) continue;
            const QRect shown(button->mapTo(&tab, QPoint(0, 0)), button->size());
            EXPECT_GE(button->width(), button->sizeHint().width()) << width << " " << button->text().toStdString();
            EXPECT_TRUE(tab.rect().contains(shown)) << width << " " << button->text().toStdString();
        }
        // The summary's cards go two by two rather than cut their titles and amounts.
        for (CalendarSummaryCard* card : tab.findChildren<CalendarSummaryCard*>())
            EXPECT_GE(card->width(), card->wholeWidth()) << width << " " << card->accessibleName().toStdString();
    }
}

// The page as a person sees it: sections with a chosen card, selection and undo bars, a row menu,
// the sheets, the month grid with its day strip and the save banner; light, dark and narrow.
class CalendarPageScreens : public PageScreens<CalendarEventsTabTest> {
protected:
    void SetUp() override {
        PageScreens<CalendarEventsTabTest>::SetUp();
        if (IsSkipped()) return;
        const QDate today = QDate::currentDate();
        const auto day = [&](int days) { return today.addDays(days).toString(Qt::ISODate).toStdString(); };
        bill("Stadtwerke M\u00FCnchen", 12950, day(-40), day(1));
        bill("Blue Water Works", 4630, day(-20), day(9));
        bill("Northwind Broadband", 5999, day(-5), day(24));
        const std::int64_t rent = store->manualEvents().addManualEvent({0, "Rent \u2014 flat 3B", day(5), 145000, ""});
        EventState repeating(EventStatus::pending);
        repeating.recurrence = EventRecurrence{RecurrenceRule::monthly, 1, std::nullopt};
        repeating.priority = 1;
        store->dueEvents().writeEventState(repeating, {-rent, day(5)});
        store->manualEvents().addManualEvent({0, "Dentist check-up", day(0), std::nullopt, ""});
        const std::int64_t done = store->manualEvents().addManualEvent({0, "Car insurance", day(-3), 38900, ""});
        store->dueEvents().writeEventState(EventState(EventStatus::completed), {-done, day(-3)});
    }
};

TEST_F(CalendarPageScreens, TheCalendarPage) {
    CalendarEventsTab& tab = opened();
    window->resize(1100, 860);
    shootThree(window.get(), QStringLiteral("calendar-sections"));
    tab.setFilter([] {
        CalendarEventFilter filter;
        filter.card = CalendarCardFilter::thisWeek;
        return filter;
    }());
    shoot(window.get(), QStringLiteral("calendar-card-chosen"));
    tab.setFilter({});
    tab.toggleSelecting();
    tab.selectAll({tab.visibleEvents()[0], tab.visibleEvents()[1]});
    shoot(window.get(), QStringLiteral("calendar-selection-bar"));
    tab.applyStatus(EventStatus::completed, tab.selectedEvents());
    ASSERT_TRUE(settled([&] { return page->model()->undoable().has_value() && !tab.undoBar()->isHidden(); }));
    shootThree(window.get(), QStringLiteral("calendar-undo-bar"));
    tab.toggleSelecting();
    QMenu* menu = tab.menuFor(tab.visibleEvents()[0]);
    menu->popup(window->mapToGlobal(QPoint(600, 300)));
    shoot(menu, QStringLiteral("calendar-row-menu"));
    menu->close();
    delete menu;

    tab.addEvent();
    ASSERT_TRUE(tab.sheet());
    auto* sheet = qobject_cast<CalendarEventSheet*>(tab.sheet());
    sheet->titleField()->setText(QStringLiteral("Caf\u00E9 rent"));
    sheet->amountField()->setText(QStringLiteral("84.1x"));
    sheet->adjustSize();
    shootThree(sheet, QStringLiteral("calendar-event-sheet"));
    sheet->reject();
    auto* dialog = new CalendarRecurrenceDialog(page->model(), tab.visibleEvents()[0], window.get());
    dialog->show();
    shootThree(dialog, QStringLiteral("calendar-repeat-dialog"));
    delete dialog;

    tab.correct(find(power));
    auto* correction = qobject_cast<CalendarCorrectionSheet*>(tab.sheet());
    ASSERT_TRUE(correction && waitFor([correction] { return correction->loaded(); }, 10000));
    correction->adjustSize();
    shootThree(correction, QStringLiteral("calendar-correction-sheet"));
    correction->reject();

    tab.cashFlow()->setRange(60);
    shootThree(window.get(), QStringLiteral("calendar-forecast"));
    tab.cashFlow()->setCollapsed(true);

    tab.setMonthView(true);
    tab.setSelectedDay(QDate::currentDate());
    shootThree(window.get(), QStringLiteral("calendar-month"));
    shootThree(tab.dayStrip(), QStringLiteral("calendar-day-strip"));
    tab.setMonthView(false);

    page->model()->setProblem(QStringLiteral("The library is locked."));
    shootThree(window.get(), QStringLiteral("calendar-save-banner"));
}

} // namespace
} // namespace qor::test
