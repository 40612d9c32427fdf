// The dashboard as a person sees it, saved as pictures into the folder QOR_SHOTS names: Advanced
// mode with the checklist, the figures, a hovered trend month and the top categories, and Overview
// mode; light, dark and in a narrow window.

#include "accounting/dashboard/AccountingDashboardPage.h"
#include "accounting/AccountingPage.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "guitesting/OpenedLibraryTest.h"
#include <testing/RegisterLibrary.h>
#include "shell/ShellSidebar.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

namespace qor::test {
namespace {

// Saves pictures for a person to look at and compares none of them. Each run needs a folder in
// QOR_SHOTS and is skipped without one.
class DashboardScreens : public OpenedLibraryTest {
protected:
    void SetUp() override {
        // An unset and an empty variable both skip. The skip returns before the base setup has
        // run, and TearDown is still called, so it makes the same test and leaves without undoing
        // anything.
        if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "set QOR_SHOTS to save the screens";
        OpenedLibraryTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        AppAppearances::apply(AppAppearance::light);
    }
    void TearDown() override {
        if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) return;
        AppAppearances::apply(AppAppearance::light);
        HomeCurrency::setCachedCode(std::nullopt);
        OpenedLibraryTest::TearDown();
    }
    // Six months of a small business's bank lines, most of them categorised.
    void fill() {
        const QDate today = QDate::currentDate();
        std::string csv;
        // Pairs a row's position in the text with its category name, because the line ids don't
        // exist until the import has run.
        std::vector<std::pair<std::size_t, std::string>> categories;
        const auto add = [&](QDate day, const std::string& merchant, const std::string& amount,
                             const std::string& category) {
            // Lines that would lie in the future are moved to today. On the 10th, this month's
            // lines for the 13th and later all land on the 10th.
            if (day > today) day = today;
            // The line breaks so far equal the position of the row about to be added. Rows without
            // a category are counted too: the first month fills 0 to 10, so the second starts at
            // 11.
            if (!category.empty()) categories.emplace_back(std::count(csv.begin(), csv.end(), '\n'), category);
            // Fields aren't quoted, so a merchant or amount with a comma in it would shift the
            // columns.
            csv += day.toString(Qt::ISODate).toStdString() + "," + merchant + "," + amount + "\n";
        };
        for (int back = 5; back >= 0; --back) {
            // The largest offset used below is 26 days, which gives the 27th, so every line stays
            // in its month even in February.
            const QDate first = QDate(today.year(), today.month(), 1).addMonths(-back);
            add(first.addDays(2), "Studio Lind invoice " + std::to_string(1040 + back),
                back % 2 ? "6200.00" : "4850.00", "Income");
            add(first.addDays(1), "Hausverwaltung Becker rent", "-1450.00", "Rent");
            add(first.addDays(6), "Café Zürich", "-" + std::to_string(40 + back * 7) + ".80", "Eating Out");
            add(first.addDays(9), "Müller Drogerie", "-63.15", "Groceries & Supplies");
            add(first.addDays(12), "Stadtwerke Strom", "-" + std::to_string(180 + back * 11) + ".00",
                "Bills & Utilities");
            add(first.addDays(14), "Deutsche Bahn Ticket", "-129.90", "Travel");
            add(first.addDays(17), "Adobe Creative Cloud", "-61.99", "Subscriptions");
            add(first.addDays(20), "Kanzlei Åström & Partner Steuerberatung", "-820.00", "Professional Services");
            add(first.addDays(23), "Bürobedarf Schmidt", "-74.40", "Office & Supplies");
            add(first.addDays(25), "Kontoführung", "-9.90", "Bank Fees");
            add(first.addDays(26), "POS 4471 ÖBB", "-38.00", "");
        }
        const std::vector<std::int64_t> lines = importLines(*store, csv);
        std::vector<CategoryChoice> choices;
        for (const auto& [line, category] : categories)
            choices.push_back({lines.at(line), {}, categoryID(*store, category)});
        // Sent as one list after the import, which gives the ids that the positions are looked up
        // in.
        store->categories().setCategories(choices);
    }
    static void shoot(QWidget* widget, const QString& name) {
        // Handling one event can post others, such as a new layout followed by a repaint, so
        // several rounds run before the picture is taken.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        widget->grab().save(QDir(qEnvironmentVariable("QOR_SHOTS")).filePath(name + QStringLiteral(".png")));
    }
    AccountingDashboardPage* shown() const { return qobject_cast<AccountingDashboardPage*>(area->section()); }
    // Sends the chart a mouse move directly, so the real pointer plays no part. The x comes from
    // the chart itself and depends on its present width.
    void hoverTrend(int month) {
        LedgerTrendChart* chart = shown()->charts()->trendChart();
        const QPoint at(chart->pointX(month), 120);
        QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
    }
    // Leaves the light appearance and the old size behind, so calls can follow one another. A
    // negative month means that nothing is hovered.
    void shootThree(const QString& name, int hovered) {
        shoot(area.get(), name + QStringLiteral("-light"));
        AppAppearances::apply(AppAppearance::dark);
        shoot(area.get(), name + QStringLiteral("-dark"));
        AppAppearances::apply(AppAppearance::light);
        const QSize size = area->size();
        area->resize(760, size.height() + 500);
        QApplication::processEvents();
        // The narrower chart has its points elsewhere, so the hover is sent again at the month's
        // new place.
        if (hovered >= 0) hoverTrend(hovered);
        shoot(area.get(), name + QStringLiteral("-narrow"));
        area->resize(size);
    }

    ShellModel model;
    std::unique_ptr<AccountingPage> area;
};

TEST_F(DashboardScreens, AdvancedAndOverview) {
    fill();
    AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
    model.setAccountingTab(AccountingTab::dashboard);
    area = std::make_unique<AccountingPage>(store, &model, [](std::int64_t) {});
    area->resize(1300, 2000);
    area->show();
    ASSERT_TRUE(waitFor([&] { return shown() && shown()->shownPeriod().has_value(); }, 10000));
    QApplication::processEvents();
    // The last point is this month, so the one before it is last month: index 4 of six points.
    // There are at least two, because a period of one month gets a six-month trend.
    const int lastMonth = static_cast<int>(shown()->charts()->trendPoints().size()) - 2;
    hoverTrend(lastMonth);
    shootThree(QStringLiteral("dashboard-advanced"), lastMonth);

    AppSettings::shared().setValue(SettingKeys::accountingSimple, true);
    // The page follows the setting in its own time, so the pictures wait until the charts are
    // hidden. With no chart on show, the next call passes -1.
    ASSERT_TRUE(waitFor([&] { return !shown()->charts()->isVisible(); }, 5000));
    shootThree(QStringLiteral("dashboard-overview"), -1);
}

} // namespace
} // namespace qor::test
