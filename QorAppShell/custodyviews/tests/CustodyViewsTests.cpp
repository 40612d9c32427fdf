// A document's custody timeline over a real library: rows, expansion kept across a new version and
// dropped for another document, a changed history, the session's problem, a locked library with
// Try Again.

#include "guitesting/OpenedLibraryTest.h"

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "custodyviews/CustodyTimeline.h"

#include <intake/ImportIntake.h>
#include <pipeline/SampleLibrary.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyStore.h>
#include <store/documents/DocumentStore.h>
#include <storage/LibraryDatabase.h>
#include <QorPages/SamplePDF.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>

namespace qor {
namespace {

namespace fs = std::filesystem;

class CustodyViewsTest : public test::OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        first = intake("Stromrechnung März.pdf", "Stadtwerke Nord");
        second = intake("Receipt.pdf", "Greenleaf");
        ASSERT_NE(first, 0);
        ASSERT_NE(second, 0);
    }
    void TearDown() override {
        CustodyTimeline::setSessionProblem({});
        OpenedLibraryTest::TearDown();
    }
    std::int64_t intake(const std::string& name, const std::string& text) {
        const QString pdf = folder.filePath(QString::fromStdString(name));
        SamplePDF::write(std::vector<SamplePDF::Lines>{{text}}, pdf.toStdString(), 12, false);
        ImportIntake::intake({pdf.toStdString()}, *store, "picked");
        for (const LibraryRow& row : store->documents().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    void execute(const std::string& sql) {
        store->database().withConnection([&](const SQLConnection& c) { c.execute(sql); });
    }
    static QStringList texts(QWidget* widget) {
        QStringList found;
        for (auto* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget) && !label->text().isEmpty()) found << label->text();
        return found;
    }
    // A window's background with the usual margin, for pictures.
    static QVBoxLayout* framed(QWidget& page) {
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(24, 24, 24, 24);
        return layout;
    }
    static bool settle(CustodyTimeline& timeline) {
        return test::waitFor([&] { return timeline.state() != CustodyTimeline::State::loading; }, 5000);
    }

    QTemporaryDir folder;
    std::int64_t first = 0;
    std::int64_t second = 0;
};

TEST_F(CustodyViewsTest, ADocumentsTimelineTellsItsEventsAndKeepsItsPlaceAcrossVersions) {
    CustodyTimeline timeline;
    timeline.resize(420, 600);
    timeline.show();
    timeline.showDocument(first, 1);
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("Loading the chain of custody…")));
    ASSERT_TRUE(settle(timeline));
    ASSERT_EQ(timeline.state(), CustodyTimeline::State::loaded);
    const auto& steps = timeline.data()->steps;
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().type, "document_added");
    EXPECT_FALSE(timeline.data()->problem);
    QStringList shown = texts(&timeline);
    EXPECT_TRUE(shown.contains(
        QString::fromStdString(std::to_string(steps.size()) + (steps.size() == 1 ? " event" : " events"))));
    EXPECT_TRUE(shown.contains(QStringLiteral("History intact")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Show")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Document added")));

    // The header opens the list by click and by key.
    auto* header = timeline.findChild<QWidget*>(QStringLiteral("document.custody"));
    ASSERT_TRUE(header);
    QTest::mouseClick(header, Qt::LeftButton);
    ASSERT_TRUE(timeline.expanded());
    shown = texts(&timeline);
    EXPECT_TRUE(shown.contains(QStringLiteral("Document added")));
    EXPECT_TRUE(
        shown.contains(QStringLiteral("Added from a file you chose")) ||
        std::any_of(shown.begin(), shown.end(),
                    [](const QString& s) { return s.startsWith(QStringLiteral("Added from a file you chose")); }))
        << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& s) {
        return s.endsWith(QStringLiteral(" · event ") + QString::number(steps.front().sequence));
    }));

    // A new version of the same document reloads with the list still open.
    store->custody().exportCustody(first, folder.filePath(QStringLiteral("details.csv")).toStdString(), "csv",
                                   [](const CustodyExport&) { return std::string("a,b\n"); });
    QSignalSpy settled(&timeline, &CustodyTimeline::settled);
    timeline.showDocument(first, 2);
    EXPECT_EQ(timeline.state(), CustodyTimeline::State::loaded) << "the rows stay until new ones come";
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_TRUE(timeline.expanded());
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("Its details as a spreadsheet (CSV)")));

    // Another document starts collapsed, from the loading panel.
    timeline.showDocument(second, 1);
    EXPECT_EQ(timeline.state(), CustodyTimeline::State::loading);
    EXPECT_FALSE(timeline.expanded());
    ASSERT_TRUE(settle(timeline));
    for (const CustodyStep& step : timeline.data()->steps)
        EXPECT_NE(step.type, "exported") << "the first document's export is not the second's";
}

TEST_F(CustodyViewsTest, AChangedHistoryOrTheSessionsProblemShowsOnTheTimeline) {
    CustodyTimeline timeline;
    timeline.show();
    CustodyTimeline::setSessionProblem([] { return QStringLiteral("This copy of the library is older."); });
    timeline.showDocument(first, 1);
    ASSERT_TRUE(settle(timeline));
    EXPECT_EQ(timeline.data()->problem, QStringLiteral("This copy of the library is older."));
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("History changed")));

    // The store's own finding comes before the session's.
    execute("DROP TRIGGER IF EXISTS custody_no_update");
    execute("UPDATE custody_events SET payload = '{}' WHERE sequence = 1");
    timeline.showDocument(first, 2);
    ASSERT_TRUE(test::waitFor(
        [&] { return timeline.data()->problem != QStringLiteral("This copy of the library is older."); }, 5000));
    ASSERT_TRUE(timeline.data()->problem);
    EXPECT_TRUE(timeline.data()->problem->contains(QStringLiteral("event 1")))
        << timeline.data()->problem->toStdString();
    EXPECT_TRUE(texts(&timeline).contains(*timeline.data()->problem));
}

TEST_F(CustodyViewsTest, ALockedLibraryFailsTheLoadAndTryAgainLoadsOnceItIsBack) {
    CustodyTimeline timeline;
    timeline.show();
    {
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        ASSERT_TRUE(closed.wait(5000));
    }
    timeline.showDocument(first, 1);
    ASSERT_TRUE(settle(timeline));
    ASSERT_EQ(timeline.state(), CustodyTimeline::State::failed);
    EXPECT_TRUE(
        texts(&timeline).contains(QStringLiteral("Couldn't load the chain of custody: The library is locked.")));
    // The closed store stays closed; a library opened again is another store.
    store = test::makeLibraryStore();
    AppTasks::shared().openLibrary(store);
    auto* again = timeline.findChild<QPushButton*>(QStringLiteral("document.custody.tryAgain"));
    ASSERT_TRUE(again);
    again->click();
    EXPECT_EQ(timeline.state(), CustodyTimeline::State::loading);
    ASSERT_TRUE(settle(timeline));
    EXPECT_EQ(timeline.state(), CustodyTimeline::State::loaded);
    timeline.setExpanded(true);
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("No events recorded yet.")));
    EXPECT_TRUE(texts(&timeline).contains(QStringLiteral("0 events")));
}

} // namespace
} // namespace qor
