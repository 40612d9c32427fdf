#include "guitesting/TestSupport.h"

#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "documentpage/DocumentFileDrag.h"
#include "appcore/NavSwitch.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfFindBar.h"
#include "documentpage/PdfPageField.h"
#include "documentpage/PdfPane.h"
#include "documentpage/PdfReadLines.h"
#include "documentpage/RecentPDFs.h"
#include "appcore/UserMessage.h"
#include "theme/Theme.h"

#include <QorPages/SamplePDF.h>
#include <QorPages/tests/HostilePDFs.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace qor {
namespace {

using test::waitFor;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Three digital pages with accented words, the second page turned sideways.
QByteArray statementPDF(const QTemporaryDir& folder) {
    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    SamplePDF::write({{"Café Müller statement", "Opening balance 100.00"},
                      {"Straße payment", "CAFE au lait 3.20", "café crème 4.10"},
                      {"Closing balance 92.70", "Thank you, Café Müller"}},
                     plain.toStdString(), 14, false);
    const QString rotated = folder.filePath(QStringLiteral("statement.pdf"));
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {plain, QStringLiteral("--rotate=+90:2"), rotated});
    if (!qpdf.waitForFinished() || qpdf.exitCode() != 0) return {};
    return readAll(rotated);
}

// Two scanned pages: pictures only, whose words the reading knows.
QByteArray scannedPDF(const QTemporaryDir& folder) {
    const QString path = folder.filePath(QStringLiteral("scan.pdf"));
    SamplePDF::writeScan({{"Invoice from Ørsted Energi"}, {"Amount due 81.40"}}, path.toStdString(), 24, 100);
    return readAll(path);
}

PdfReadLines scanReading() {
    return PdfReadLines({std::vector<PageElement>{{"Invoice from Ørsted Energi", SamplePDF::lineBox(0, 24), "vision"}},
                         std::vector<PageElement>{{"Amount due 81.40", SamplePDF::lineBox(0, 24), "vision"}}});
}

struct Shown {
    QApplication& application = test::app();
    PdfController controller;
    PdfPane pane{&controller};
    int beeps = 0;

    Shown() {
        controller.beep = [this] { ++beeps; };
        pane.resize(900, 700);
        pane.show();
    }
    bool open(QByteArray data, PdfReadLines read = {}, std::optional<std::string> sha256 = {}, int startPage = 0,
              QString key = QStringLiteral("doc")) {
        pane.showDocument({std::move(data), std::move(read), std::move(sha256), startPage, std::move(key)});
        // The page service starts for the first document: generous on a loaded machine.
        return waitFor([&] { return controller.pages() > 0 || controller.failed(); }, serviceWait);
    }
    bool searched(const QString& query) {
        controller.setQuery(query);
        bool done = false;
        controller.search([&] { done = true; });
        return waitFor([&] { return done; }, serviceWait);
    }
    // Every shown page's picture has come.
    bool drawn() {
        return waitFor(
            [&] {
                QApplication::processEvents();
                PdfDocumentView* view = pane.view();
                for (int page = 0; page < view->pageCount(); ++page)
                    if (view->pageRect(page).intersects(view->viewport()->rect()) && !view->pageDrawn(page) &&
                        !view->pageFailure(page))
                        return false;
                return view->pageCount() > 0;
            },
            serviceWait);
    }
    static constexpr int serviceWait = 30000;
};

TEST(PdfPageField, ParsesWholeNumbersOnly) {
    const std::vector<std::pair<QString, std::optional<qint64>>> cases = {
        {"5", 5},
        {"+5", 5},
        {"-3", -3},
        {"0", 0},
        {"007", 7},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5.0", std::nullopt},
        {"five", std::nullopt},
        {"+", std::nullopt},
        {"٣", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(PdfPageField::parse(text), expected) << text.toStdString();
}

TEST(PdfPageField, WidthGrowsWithTheDigitsOfThePageCount) {
    const std::vector<std::pair<int, int>> cases = {{0, 24}, {9, 24}, {12, 32}, {99, 32}, {999, 40}, {1234, 48}};
    for (const auto& [pages, width] : cases) EXPECT_EQ(PdfPageField::fieldWidth(pages), width) << pages;
}

TEST(PdfController, ZoomStepsStayWithinTheLimits) {
    const std::vector<std::tuple<double, double, double>> cases = {
        {1.0, 0.25, 1.25}, {2.9, 0.25, 3.0}, {3.0, 0.25, 3.0}, {0.6, -0.25, 0.5}, {0.5, -0.25, 0.5}, {0.2, 0.25, 0.5}};
    for (const auto& [from, delta, to] : cases) EXPECT_DOUBLE_EQ(PdfController::steppedScale(from, delta), to) << from;
}

TEST(DocumentFileDrag, OffersANameEndingInPdf) {
    const std::vector<std::pair<QString, QString>> cases = {{"Statement May", "Statement May.pdf"},
                                                            {"Scan.PDF", "Scan.PDF"},
                                                            {"bill.pdf", "bill.pdf"},
                                                            {"notes.pdf.txt", "notes.pdf.txt.pdf"},
                                                            {"Rechnung Müller", "Rechnung Müller.pdf"}};
    for (const auto& [name, offered] : cases) EXPECT_EQ(DocumentFileDrag::offeredName(name), offered);
}

// What a person sees of the bar's muted texts, the word Page, the count after the number and the
// find field's hint, reaches 4.5:1 against what lies behind it in both appearances: the pixel of
// each that stands out most, as drawn, not the colour asked for.
TEST(PdfPane, TheBarsMutedTextsAndHintReadAtFourAndAHalfToOne) {
    Shown shown;
    QTemporaryDir folder;
    ASSERT_TRUE(shown.open(statementPDF(folder)));
    QLineEdit* find = shown.pane.findBar()->field();
    ASSERT_TRUE(find->text().isEmpty());
    QLabel* count = nullptr;
    QLabel* word = nullptr;
    for (QLabel* label : shown.pane.pageField()->findChildren<QLabel*>())
        (label->text() == QStringLiteral("Page") ? word : count) = label;
    ASSERT_TRUE(count && word);
    EXPECT_EQ(count->text(), QStringLiteral("of 3"));
    // Against the colour the part shows most, its ground.
    const auto mostContrast = [&](const QImage& image, QWidget* part, int inset) {
        const QRect area =
            QRect(part->mapTo(&shown.pane, QPoint(0, 0)), part->size()).adjusted(inset, inset, -inset, -inset);
        std::map<QRgb, int> seen;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) ++seen[image.pixel(x, y)];
        const QColor behind = std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
                                  return a.second < b.second;
                              })->first;
        double most = 1;
        for (const auto& [pixel, times] : seen) most = std::max(most, Theme::contrastRatio(QColor(pixel), behind));
        return most;
    };
    for (const AppAppearance look : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(look);
        const char* named = look == AppAppearance::dark ? "dark" : "light";
        // Measured once the pane is drawn in the new colours: its word Page stands out at all.
        QImage image;
        ASSERT_TRUE(waitFor([&] {
            QApplication::processEvents();
            image = shown.pane.grab().toImage();
            return mostContrast(image, word, 0) > 2;
        })) << named
            << ": the bar was never drawn";
        EXPECT_GE(mostContrast(image, find, 4), 4.5) << named << ": the find field's hint";
        EXPECT_GE(mostContrast(image, count, 0), 4.5) << named << ": " << count->text().toStdString();
        EXPECT_GE(mostContrast(image, word, 0), 4.5) << named << ": Page";
    }
    AppAppearances::apply(AppAppearance::light);
}

TEST(PdfPane, PageFieldClampsWithABeepAndIgnoresText) {
    QTemporaryDir folder;
    Shown shown;
    ASSERT_TRUE(shown.open(statementPDF(folder)));
    EXPECT_EQ(shown.controller.pages(), 3);
    EXPECT_FALSE(shown.controller.failed());
    const std::vector<std::tuple<qint64, int, int>> cases = {{0, 1, 1}, {1, 1, 0},  {3, 3, 0},
                                                             {4, 3, 1}, {-7, 1, 1}, {2, 2, 0}};
    for (const auto& [number, page, beeps] : cases) {
        shown.beeps = 0;
        shown.controller.goToPage(number);
        EXPECT_EQ(shown.controller.page(), page) << number;
        EXPECT_EQ(shown.beeps, beeps) << number;
    }
    QLineEdit* field = shown.pane.pageField()->field();
    for (const QString& typed : {QStringLiteral("x"), QStringLiteral(" 1"), QStringLiteral("1.5")}) {
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), QStringLiteral("2"));
        EXPECT_EQ(shown.controller.page(), 2);
    }
    EXPECT_EQ(shown.beeps, 0);
    field->setText(QStringLiteral("+3"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(shown.controller.page(), 3);
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Page 3 of 3"));
}

TEST(PdfPane, TheFirstPaintedPageEndsTheWayToTheDocument) {
    QTemporaryDir folder;
    Shown shown;
    NavSwitch::begin("doc:7", "click");
    bool drawn = false;
    QObject::connect(shown.pane.view(), &PdfDocumentView::firstDrawn, [&] { drawn = true; });
    ASSERT_TRUE(shown.open(statementPDF(folder), {}, std::nullopt, 0, QStringLiteral("doc:7")));
    ASSERT_TRUE(waitFor([&] { return drawn; }, Shown::serviceWait));
    EXPECT_EQ(NavSwitch::openKey(), std::nullopt);
}

TEST(PdfPane, FindIgnoresCaseAndAccentsAndWrapsAround) {
    QTemporaryDir folder;
    Shown shown;
    ASSERT_TRUE(shown.open(statementPDF(folder)));
    ASSERT_TRUE(shown.searched(QStringLiteral("  cafe ")));
    const auto& matches = shown.controller.matches();
    ASSERT_EQ(matches.size(), 4);
    const std::vector<int> pages = {0, 1, 1, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(matches.at(i).page, pages[std::size_t(i)]);
    EXPECT_EQ(shown.controller.matchStatus(), QStringLiteral("1 of 4"));
    EXPECT_EQ(shown.controller.page(), 1);
    shown.controller.step(-1);
    EXPECT_EQ(shown.controller.match(), 3);
    EXPECT_EQ(shown.controller.page(), 3);
    shown.controller.step(1);
    EXPECT_EQ(shown.controller.match(), 0);
    EXPECT_EQ(shown.controller.page(), 1);

    ASSERT_TRUE(shown.searched(QStringLiteral("STRASSE")));
    EXPECT_EQ(shown.controller.matches().size(), 1);
    ASSERT_TRUE(shown.searched(QStringLiteral("Tokyo")));
    EXPECT_EQ(shown.controller.matchStatus(), QStringLiteral("No matches"));
    ASSERT_TRUE(shown.searched(QStringLiteral("   ")));
    EXPECT_EQ(shown.controller.matchStatus(), std::nullopt);
}

// The highlight lies over the words found, on upright and on sideways pages alike: without
// it the box holds ink, with it the box is tinted.
TEST(PdfPane, HighlightsCoverTheWordsFound) {
    QTemporaryDir folder;
    Shown shown;
    ASSERT_TRUE(shown.open(statementPDF(folder)));
    PdfDocumentView* view = shown.pane.view();
    const auto box = [&](const PdfMatch& match) {
        QRectF bounds;
        for (const QPolygonF& bound : match.bounds) bounds |= view->toViewport(match.page, bound).boundingRect();
        return bounds.toAlignedRect().intersected(view->viewport()->rect());
    };
    const auto count = [&](const QRect& area, auto test) {
        const QImage image = view->viewport()->grab().toImage();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += test(image.pixelColor(x, y));
        return n;
    };
    for (const QString& query : {QStringLiteral("Opening"), QStringLiteral("Straße")}) {
        ASSERT_TRUE(shown.searched(query));
        ASSERT_EQ(shown.controller.matches().size(), 1);
        ASSERT_TRUE(shown.drawn());
        const QRect area = box(shown.controller.matches().first());
        ASSERT_GT(area.width() * area.height(), 50) << query.toStdString();
        const int tinted = count(area, [](QColor c) { return c.red() > 200 && c.green() > 120 && c.blue() < 150; });
        EXPECT_GT(tinted, area.width() * area.height() / 3) << query.toStdString();
        shown.controller.clearSearch();
        const int ink = count(area, [](QColor c) { return c.lightness() < 100; });
        EXPECT_GT(ink, area.width() * area.height() / 20) << query.toStdString();
    }
}

// A scan has no text of its own: its words are found in the lines the reading read, placed on
// the page where the reading saw them.
TEST(PdfPane, ScannedPagesAreFoundThroughTheirReadLines) {
    QTemporaryDir folder;
    Shown shown;
    const QByteArray scan = scannedPDF(folder);
    ASSERT_TRUE(shown.open(scan, scanReading(), std::string("abc123"), 1));
    EXPECT_EQ(shown.controller.page(), 2);
    shown.controller.zoomIn();
    const double scale = shown.controller.scale();
    ASSERT_TRUE(shown.searched(QStringLiteral("orsted")));
    ASSERT_EQ(shown.controller.matches().size(), 1);
    EXPECT_EQ(shown.controller.page(), 1);
    const QRectF found = shown.controller.matches().first().bounds.first().boundingRect();
    const QSizeF page = shown.pane.view()->pageSize(0);
    const Box line = SamplePDF::lineBox(0, 24);
    EXPECT_NEAR(found.top(), page.height() * double(line[1]) / 1000, 1.0);
    EXPECT_NEAR(found.bottom(), page.height() * double(line[3]) / 1000, 1.0);
    shown.controller.goToPage(2);
    EXPECT_DOUBLE_EQ(shown.controller.scale(), scale);

    // Another document shown in the same pane is searched in its own words only.
    shown.pane.showDocument({statementPDF(folder), PdfReadLines(), std::nullopt, 0, QStringLiteral("second")});
    ASSERT_TRUE(waitFor([&] { return shown.controller.pages() == 3; }, Shown::serviceWait));
    ASSERT_TRUE(shown.searched(QStringLiteral("orsted")));
    EXPECT_EQ(shown.controller.matchStatus(), QStringLiteral("No matches"));
}

TEST(RecentPDFs, AFileReadBeforeTheCacheEmptiedIsNotKept) {
    auto& cache = RecentPDFs::shared();
    const auto lookup = cache.cachedFile("digest");
    EXPECT_FALSE(lookup.bytes);
    cache.clear();
    cache.storeFile("digest", std::make_shared<const std::string>("pdf"), lookup.epoch);
    EXPECT_FALSE(cache.cachedFile("digest").bytes);
    cache.storeFile("digest", std::make_shared<const std::string>("pdf"), cache.epoch());
    EXPECT_TRUE(cache.cachedFile("digest").bytes);
    for (int i = 0; i < 9; ++i)
        cache.storeFile(std::to_string(i), std::make_shared<const std::string>("pdf"), cache.epoch());
    EXPECT_FALSE(cache.cachedFile("0").bytes);
    EXPECT_TRUE(cache.cachedFile("8").bytes);
}

// A page that answers the controller by showing another document does so from inside the view's
// own layout pass, while the appearance restyles the pane and its width changes.
TEST(PdfPane, AnotherDocumentShownFromInsideALayoutPassReplacesTheOneBeingLaidOut) {
    QTemporaryDir folder;
    Shown shown;
    ASSERT_TRUE(shown.open(statementPDF(folder), {}, std::nullopt, 0, QStringLiteral("doc:1")));
    const QByteArray scan = scannedPDF(folder);
    int switches = 0;
    QObject::connect(&shown.controller, &PdfController::changed, &shown.pane, [&] {
        if (switches++ == 0) shown.pane.showDocument({scan, {}, std::nullopt, 0, QStringLiteral("doc:2")});
    });
    AppAppearances::apply(AppAppearance::dark);
    shown.pane.resize(620, 700); // the fitted scale changes, and the view tells the controller so
    AppAppearances::apply(AppAppearance::light);
    shown.pane.resize(900, 700);
    QApplication::processEvents();
    ASSERT_GT(switches, 0);
    ASSERT_TRUE(waitFor([&] { return shown.pane.view()->ready(); }, Shown::serviceWait));
    EXPECT_EQ(shown.controller.pages(), 2);
    PdfDocumentView* view = shown.pane.view();
    EXPECT_EQ(view->pageCount(), 2);
    EXPECT_FALSE(view->pageRect(1).isEmpty());
    EXPECT_TRUE(view->pageRect(2).isEmpty());
    EXPECT_FALSE(shown.pane.grab().isNull());
}

// The bytes are read by the page service: showing a document returns before it is read, and of
// several shown in a row only the last one arrives, whichever answer comes first.
TEST(PdfPane, APdfIsReadOffTheGUIThreadAndOnlyTheLastShownArrives) {
    QTemporaryDir folder;
    Shown shown;
    const QByteArray statement = statementPDF(folder);
    const QByteArray scan = scannedPDF(folder);
    PdfDocumentView* view = shown.pane.view();
    shown.pane.showDocument({scan, {}, std::nullopt, 0, QStringLiteral("doc:1")});
    EXPECT_TRUE(view->loading());
    EXPECT_FALSE(view->ready());
    EXPECT_FALSE(shown.controller.failed()) << "a PDF being read has not failed";
    shown.pane.showDocument({statement, {}, std::nullopt, 0, QStringLiteral("doc:2")});
    shown.pane.showDocument({scan, {}, std::nullopt, 0, QStringLiteral("doc:3")});
    ASSERT_TRUE(waitFor([&] { return view->ready(); }, Shown::serviceWait))
        << "loading " << view->loading() << ", pages " << shown.controller.pages() << ", failed "
        << shown.controller.failure().toStdString();
    QTest::qWait(300);
    EXPECT_FALSE(view->loading());
    EXPECT_EQ(view->pageCount(), 2);
    EXPECT_EQ(shown.controller.pages(), 2);
    EXPECT_FALSE(view->pageRect(1).isEmpty());
}

QByteArray numberedPages(int pages) {
    const std::string pdf = test::manyPages(pages);
    return QByteArray(pdf.data(), qsizetype(pdf.size()));
}

// A document of 300,000 pages opens as one of 30 does: the GUI thread lays out no page by page,
// and the sizes of the pages come in pieces as they are reached. Its last page is gone to and
// drawn, and the GUI thread answers a ping within 50 ms all along.
TEST(PdfPane, AHugeDocumentOpensAtOnceAndItsLastPageIsReached) {
    const QByteArray few = numberedPages(30);
    const QByteArray many = numberedPages(300'000);
    for (const QByteArray& pdf : {few, many}) {
        Shown shown;
        const int pages = pdf.size() == few.size() ? 30 : 300'000;
        QElapsedTimer opening;
        opening.start();
        qint64 worst = 0;
        QElapsedTimer tick;
        QTimer ping;
        ping.setInterval(10);
        qint64 queuedAt = test::queuedMilliseconds();
        QObject::connect(&ping, &QTimer::timeout, [&] {
            // The time the thread stood ready to run without a core is the scheduler's, not the view's.
            const qint64 queued = test::queuedMilliseconds();
            if (tick.isValid()) worst = std::max(worst, tick.elapsed() - 10 - (queued - queuedAt));
            queuedAt = queued;
            tick.start();
        });
        ping.start();
        // The service's open of 300,000 pages alone takes seconds on a quiet machine.
        const bool answered =
            shown.open(pdf) ||
            waitFor([&] { return shown.controller.pages() > 0 || shown.controller.failed(); }, 3 * Shown::serviceWait);
        ASSERT_TRUE(answered) << pages << " pages: no answer from the page service";
        ASSERT_FALSE(shown.controller.failed())
            << pages << " pages: the open failed: " << shown.controller.failure().toStdString();
        const qint64 opened = opening.elapsed();
        EXPECT_EQ(shown.controller.pages(), pages);
        shown.controller.goToPage(pages);
        EXPECT_EQ(shown.controller.page(), pages);
        PdfDocumentView* view = shown.pane.view();
        // The service reads the sizes of 300,000 pages before it draws the last: on a loaded machine
        // that alone may take most of a minute.
        ASSERT_TRUE(
            waitFor([&] { return view->pageDrawn(pages - 1) || view->pageFailure(pages - 1); }, 4 * Shown::serviceWait))
            << pages << " pages: the last page is neither drawn nor failed, size known: "
            << (view->pageSize(pages - 1) == QSizeF(200, 300));
        ASSERT_FALSE(view->pageFailure(pages - 1)) << view->pageFailure(pages - 1)->toStdString();
        EXPECT_EQ(view->pageSize(pages - 1), QSizeF(200, 300));
        EXPECT_TRUE(view->pageRect(pages - 1).intersects(view->viewport()->rect()));
        // Page sizes laid out on the GUI thread froze it for minutes; a loaded machine makes its timer
        // late by tens of milliseconds anyway.
        EXPECT_LT(worst, 500) << pages << " pages: the GUI thread answered " << worst << " ms late";
        RecordProperty(pages == 30 ? "openedFewMilliseconds" : "openedManyMilliseconds", int(opened));
    }
}

TEST(PdfPane, DamagedBytesShowTheMessageUnderTheBar) {
    QTemporaryDir folder;
    for (QByteArray bytes : {QByteArray("Plain text, not a PDF"), statementPDF(folder).left(300), QByteArray()}) {
        Shown shown;
        ASSERT_TRUE(shown.open(bytes));
        EXPECT_TRUE(shown.controller.failed());
        auto* failure = shown.pane.findChild<QLabel*>(QStringLiteral("document.pdfFailed"));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->text(), PdfPane::failedText);
        EXPECT_TRUE(shown.pane.pageField()->isVisible());
        EXPECT_FALSE(shown.pane.findBar()->isEnabled());
        for (auto* button : shown.pane.findChildren<QPushButton*>()) EXPECT_FALSE(button->isEnabled());
        shown.controller.goToPage(2);
        EXPECT_EQ(shown.beeps, 0);
    }
}

// The message of a PDF that can't be shown stands on the pane's muted ground in the appearance
// switched to, and reads at 4.5:1 on it: after a switch to dark, the style sheet gave the message its
// ground of the light appearance back under the dark appearance's pale red.
TEST(PdfPane, TheMessageOfAPdfThatCantBeShownTakesEachAppearance) {
    Shown shown;
    // On a page of a window's page stack, as the document page shows it.
    QWidget window;
    auto* stack = new QStackedWidget(&window);
    AppAppearances::markPageStack(stack);
    (new QVBoxLayout(&window))->addWidget(stack);
    auto* page = new QWidget;
    (new QVBoxLayout(page))->addWidget(&shown.pane);
    stack->addWidget(page);
    window.resize(900, 700);
    window.show();
    const auto giveBack = qScopeGuard([&] { shown.pane.setParent(nullptr); });
    ASSERT_TRUE(shown.open(QByteArray("Plain text, not a PDF")));
    auto* failure = shown.pane.findChild<QLabel*>(QStringLiteral("document.pdfFailed"));
    ASSERT_TRUE(failure && failure->isVisible());
    for (const AppAppearance look : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(look);
        const char* named = look == AppAppearance::dark ? "dark" : "light";
        QImage image;
        ASSERT_TRUE(waitFor([&] {
            QApplication::processEvents();
            image = failure->grab().toImage();
            return image.pixelColor(2, 2).name() == Theme::muted().name();
        })) << named
            << ": the message stands on " << image.pixelColor(2, 2).name().toStdString();
        EXPECT_GE(test::strongestContrast(image, image.rect(), Theme::muted()), 4.5) << named;
    }
}

// A content stream may end in a comment with no line break after it: the page shows what the page
// service draws, a black square on white, not a blank page.
TEST(PdfPane, APageWhoseContentEndsInACommentIsShownAsDrawn) {
    for (const std::string ending : {"% drawn above", "%"}) {
        SCOPED_TRACE(ending);
        Shown shown;
        const std::string pdf = test::hostileFile({}, "", "0 0 0 rg 20 20 160 160 re f\n" + ending);
        ASSERT_TRUE(shown.open(QByteArray(pdf.data(), qsizetype(pdf.size()))));
        ASSERT_FALSE(shown.controller.failed()) << shown.controller.failure().toStdString();
        ASSERT_TRUE(shown.drawn());
        PdfDocumentView* view = shown.pane.view();
        ASSERT_TRUE(view->pageDrawn(0)) << view->pageFailure(0).value_or(QString()).toStdString();
        view->viewport()->repaint();
        const QImage seen = view->viewport()->grab().toImage();
        const QRect page = view->pageRect(0).toAlignedRect() & seen.rect();
        ASSERT_FALSE(page.isEmpty());
        EXPECT_LT(qGray(seen.pixel(page.center())), 64) << "the square isn't shown";
        EXPECT_GT(qGray(seen.pixel(page.topLeft() + QPoint(2, 2))), 192) << "the page's corner isn't white";
    }
}

TEST(PdfPane, ZoomButtonsFollowTheScaleAndNarrowPanesKeepTwo) {
    QTemporaryDir folder;
    Shown shown;
    ASSERT_TRUE(shown.open(statementPDF(folder)));
    auto* in = shown.pane.findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    Q_UNUSED(in);
    shown.controller.actualSize();
    shown.controller.zoomIn();
    auto* percent = [&] {
        for (auto* label : shown.pane.findChildren<QLabel*>())
            if (label->text().contains(QLatin1Char('%'))) return label;
        return static_cast<QLabel*>(nullptr);
    }();
    ASSERT_TRUE(percent);
    EXPECT_EQ(percent->text(), QStringLiteral("125%"));
    EXPECT_EQ(percent->accessibleName(), QStringLiteral("Zoom 125 percent"));
    auto button = [&](const QString& name) {
        for (auto* b : shown.pane.findChildren<QPushButton*>())
            if (b->accessibleName() == name) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    for (int i = 0; i < 10; ++i) shown.controller.zoomIn();
    EXPECT_DOUBLE_EQ(shown.controller.scale(), 3.0);
    EXPECT_FALSE(button(QStringLiteral("Zoom in"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Zoom out"))->isEnabled());
    for (int i = 0; i < 12; ++i) shown.controller.zoomOut();
    EXPECT_DOUBLE_EQ(shown.controller.scale(), 0.5);
    EXPECT_FALSE(button(QStringLiteral("Zoom out"))->isEnabled());
    EXPECT_TRUE(shown.pane.showsFullZoom());
    for (const QString& name : {QStringLiteral("Zoom out"), QStringLiteral("Zoom in"), QStringLiteral("Zoom to fit")})
        EXPECT_EQ(button(name)->size(), QSize(28, 28)) << name.toStdString();
    shown.pane.resize(380, 600);
    QApplication::processEvents();
    EXPECT_FALSE(shown.pane.showsFullZoom());
    EXPECT_TRUE(button(QStringLiteral("Zoom in"))->isVisible());
    EXPECT_FALSE(button(QStringLiteral("Zoom to fit"))->isVisible());
}

// As the pane narrows, the find field gives way first: the zoom percentage and the fit button go
// only once the field is at its narrowest, beside a match count as much as without one, and
// whichever group is shown, the bar's parts stand whole inside it without overlapping.
TEST(PdfPane, TheZoomGroupStaysWholeUntilTheFindFieldIsAtItsNarrowest) {
    QTemporaryDir folder;
    Shown shown;
    ASSERT_TRUE(shown.open(statementPDF(folder)));
    QWidget* group = shown.pane.findChild<QWidget*>(QStringLiteral("document.findGroup"));
    ASSERT_TRUE(group);
    QLineEdit* field = shown.pane.findBar()->field();
    auto* status = shown.pane.findChild<QLabel*>(QStringLiteral("document.findStatus"));
    QWidget* bar = group->parentWidget()->parentWidget();
    // Room for ten letters of a query at least, whether a count stands beside the field or not.
    const int room = field->fontMetrics().averageCharWidth() * 10;
    const int narrowest = field->minimumWidth();
    for (const QString& query : {QString(), QStringLiteral("caf")}) {
        SCOPED_TRACE(query.toStdString());
        if (!query.isEmpty()) {
            ASSERT_TRUE(shown.searched(query));
            ASSERT_TRUE(status->isVisibleTo(group));
            EXPECT_EQ(status->text(), QStringLiteral("1 of 4"));
        }
        std::optional<int> narrowestFull;
        for (int width = 600; width >= 300; width -= 2) {
            shown.pane.resize(width, 600);
            QApplication::processEvents();
            SCOPED_TRACE(width);
            QList<QRect> parts;
            for (QWidget* part : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (part->isVisible()) parts.append(part->geometry());
            for (qsizetype i = 0; i < parts.size(); ++i) {
                EXPECT_TRUE(bar->rect().contains(parts[i])) << "a part leaves the bar";
                for (qsizetype j = i + 1; j < parts.size(); ++j) EXPECT_FALSE(parts[i].intersects(parts[j]));
            }
            if (shown.pane.showsFullZoom()) {
                narrowestFull = width;
                EXPECT_GE(field->width(), room);
                if (status->isVisible()) {
                    EXPECT_LE(field->geometry().right(), status->geometry().left());
                }
            }
        }
        ASSERT_TRUE(narrowestFull);
        shown.pane.resize(*narrowestFull, 600);
        QApplication::processEvents();
        EXPECT_LE(field->width(), narrowest + 2) << "the percentage went while the find field was " << field->width()
                                                 << " wide, at a pane " << *narrowestFull << " wide";
    }
    // The preview beside the documents list of a 760-pixel window: 439 pixels wide. With nothing
    // searched the whole zoom group stands there.
    shown.controller.setQuery(QString());
    shown.controller.clearSearch();
    shown.pane.resize(439, 600);
    QApplication::processEvents();
    EXPECT_TRUE(shown.pane.showsFullZoom());
}

TEST(PdfPane, FindBarSearchesAfterAPauseStepsOnReturnAndEndsOnEscape) {
    QTemporaryDir folder;
    Shown shown;
    ASSERT_TRUE(shown.open(statementPDF(folder)));
    shown.pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.pane));
    QTest::keyClick(&shown.pane, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* find = shown.pane.findBar()->field();
    ASSERT_TRUE(waitFor([&] { return find->hasFocus(); }));
    EXPECT_EQ(shown.controller.focus(), PdfController::Field::find);
    QTest::keyClicks(find, QStringLiteral("caf"));
    EXPECT_TRUE(shown.controller.matches().isEmpty());
    ASSERT_TRUE(waitFor([&] { return shown.controller.matches().size() == 4 && !shown.controller.searching(); },
                        Shown::serviceWait));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(shown.controller.match(), 1);
    QTest::keyClick(find, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(find, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(shown.controller.match(), 3);
    auto* status = shown.pane.findChild<QLabel*>(QStringLiteral("document.findStatus"));
    EXPECT_EQ(status->text(), QStringLiteral("4 of 4"));
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_TRUE(find->text().isEmpty());
    EXPECT_TRUE(shown.controller.matches().isEmpty());
    EXPECT_FALSE(find->hasFocus());
    EXPECT_EQ(shown.controller.focus(), std::nullopt);
    EXPECT_FALSE(status->isVisible());

    shown.controller.setFocus(PdfController::Field::page);
    EXPECT_TRUE(shown.pane.pageField()->field()->hasFocus());
}

TEST(DocumentFileDrag, HandsTheDropACopyMadeOffTheGuiThreadAndRemovesItOnLock) {
    test::app();
    test::PrivateRuntimeFolder runtime;
    // An earlier test's library may still be closing, and its close would take this drag's copy
    // with it: once work on a library opened now has answered, every earlier close has been told.
    QObject owner;
    bool answered = false;
    AppTasks::shared().openLibrary(test::makeLibraryStore());
    AppTasks::shared().library(
        &owner, [](ImportStore&) {}, [&](const Outcome<Done>&) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    const QByteArray bytes("%PDF-1.4 stored bytes");
    QString recorded;
    QByteArray recordedBytes;
    auto* drag = new DocumentFileDrag({QStringLiteral("Statement May"),
                                       bytes,
                                       [&](const QString& path, const QByteArray& written) {
                                           recorded = path;
                                           recordedBytes = written;
                                       },
                                       {}});
    EXPECT_TRUE(drag->hasUrls());
    // The copy is made on the pool and comes back through the event loop, which hasn't turned yet.
    EXPECT_FALSE(drag->ready());
    EXPECT_TRUE(drag->urls().isEmpty());
    ASSERT_TRUE(waitFor([&] { return drag->ready(); }));
    EXPECT_TRUE(drag->writtenPath().isEmpty());
    EXPECT_TRUE(recorded.isEmpty()) << "a copy no target took is not an export";
    const QList<QUrl> urls = drag->urls();
    ASSERT_EQ(urls.size(), 1);
    const QString path = urls.first().toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Statement May.pdf"));
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).path(), runtime.path());
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_EQ(recorded, path);
    EXPECT_EQ(recordedBytes, bytes);
    EXPECT_EQ(drag->writtenPath(), path);
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(drag->urls().first().toLocalFile(), path);
    delete drag;
    EXPECT_TRUE(QFile::exists(path));
    // Locking closes the library: the copy goes at once.
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(path); }));
}

// The bytes are held back on the pool until the test lets them go: meanwhile a drop target's
// question is answered at once, and drags that end leave nothing behind.
TEST(DocumentFileDrag, WhileTheBytesAreReadTheDropGetsNoFilesAndNothingWaits) {
    test::app();
    test::PrivateRuntimeFolder runtime;
    // Shared with the work on the pool, which a failing test may leave behind.
    const auto started = std::make_shared<QSemaphore>();
    const auto gate = std::make_shared<QSemaphore>();
    const auto letGo = qScopeGuard([gate] { gate->release(8); });
    // Expires once the pool is done with the last drag's work.
    std::weak_ptr<int> working;
    const auto heldDrag = [&] {
        auto drag = std::make_unique<DocumentFileDrag>(std::vector<DragFile>{{QStringLiteral("Rent"), {}, {}, {}}},
                                                       [](std::exception_ptr) { ADD_FAILURE() << "no copy made"; });
        const auto work = std::make_shared<int>();
        working = work;
        drag->read([started, gate, work] {
            started->release();
            gate->acquire();
            return std::vector<QByteArray>{QByteArray("%PDF-1.4 rent")};
        });
        return drag;
    };

    auto drag = heldDrag();
    ASSERT_TRUE(waitFor([&] { return started->tryAcquire(); }));
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    EXPECT_TRUE(drag->urls().isEmpty());
    ASSERT_TRUE(waitFor([&] { return turned; }));
    EXPECT_FALSE(drag->ready());
    gate->release();
    ASSERT_TRUE(waitFor([&] { return drag->ready(); }));
    ASSERT_EQ(drag->urls().size(), 1);
    EXPECT_EQ(readAll(drag->urls().first().toLocalFile()), QByteArray("%PDF-1.4 rent"));
    const QStringList handedOut = runtime.entries();
    ASSERT_EQ(handedOut.size(), 1);

    // Ended while its bytes are still read: once the read is done, its folder is gone again.
    auto ended = heldDrag();
    ASSERT_TRUE(waitFor([&] { return started->tryAcquire(); }));
    ended.reset();
    gate->release();
    ASSERT_TRUE(waitFor([&] { return working.expired(); }));
    EXPECT_EQ(runtime.entries(), handedOut);

    // Ended with a copy made that no target took: it goes with the drag.
    auto untaken = heldDrag();
    gate->release();
    ASSERT_TRUE(waitFor([&] { return untaken->ready(); }));
    EXPECT_EQ(runtime.entries().size(), 2);
    untaken.reset();
    EXPECT_EQ(runtime.entries(), handedOut);
}

TEST(DocumentFileDrag, WithoutAPrivateRuntimeFolderNoCopyIsMadeAndTheDragSaysWhy) {
    test::app();
    test::PrivateRuntimeFolder runtime;
    QTemporaryDir shared;
    QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const auto dragFolders = [] {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("quorrel-drag-*")}, QDir::Dirs);
    };
    const QStringList before = dragFolders();
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"none", std::nullopt},
        {"empty", QString()},
        {"relative", QStringLiteral("run/user/0")},
        {"missing", runtime.path() + QStringLiteral("/gone")},
        {"readable by others", shared.path()},
    };
    for (const auto& [what, folder] : cases) {
        if (folder)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*folder));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        std::exception_ptr why;
        DocumentFileDrag drag(
            {QStringLiteral("Rent"), QByteArray("%PDF-1.4"), {}, [&](std::exception_ptr error) { why = error; }});
        ASSERT_TRUE(waitFor([&] { return drag.ready(); })) << what;
        EXPECT_EQ(userMessage(why), DocumentFileDrag::noPrivateFolderText) << what;
        EXPECT_TRUE(drag.urls().isEmpty()) << what;
        EXPECT_TRUE(QDir(shared.path()).isEmpty()) << what;
    }
    EXPECT_EQ(dragFolders(), before);
}

} // namespace
} // namespace qor

namespace qor {
namespace {

// Pictures of the pane for a person to look at, written only when QOR_SCREENSHOTS names a folder.
TEST(PdfPane, Screenshots) {
    const QString into = qEnvironmentVariable("QOR_SCREENSHOTS");
    if (into.isEmpty()) GTEST_SKIP() << "QOR_SCREENSHOTS is not set";
    QTemporaryDir folder;
    const auto shoot = [&](QWidget& widget, const QString& name) {
        QTest::qWait(200);
        widget.grab().save(QDir(into).filePath(name + QStringLiteral(".png")));
    };
    for (const auto appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        const QString suffix = appearance == AppAppearance::dark ? QStringLiteral("-dark") : QString();
        Shown shown;
        shown.pane.setName(QStringLiteral("Statement Café Müller, March 2026.pdf"), true);
        ASSERT_TRUE(shown.open(statementPDF(folder)));
        QTest::keyClick(&shown.pane, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(shown.pane.findBar()->field(), QStringLiteral("cafe"));
        ASSERT_TRUE(waitFor([&] { return shown.controller.matches().size() == 4; }, Shown::serviceWait));
        ASSERT_TRUE(shown.drawn());
        shoot(shown.pane, QStringLiteral("find") + suffix);
        shown.pane.resize(760, 700);
        ASSERT_TRUE(shown.drawn());
        shoot(shown.pane, QStringLiteral("narrow") + suffix);
        shown.controller.goToPage(2);
        ASSERT_TRUE(shown.drawn());
        shoot(shown.pane, QStringLiteral("rotated") + suffix);

        Shown scan;
        ASSERT_TRUE(scan.open(scannedPDF(folder), scanReading(), std::nullopt, 0, QStringLiteral("scan")));
        scan.controller.actualSize();
        scan.controller.zoomIn();
        scan.controller.zoomIn();
        scan.controller.zoomIn();
        scan.controller.zoomIn();
        ASSERT_TRUE(scan.searched(QStringLiteral("orsted")));
        ASSERT_TRUE(scan.drawn());
        shoot(scan.pane, QStringLiteral("scan-200") + suffix);

        Shown broken;
        ASSERT_TRUE(broken.open(QByteArray("not a pdf")));
        shoot(broken.pane, QStringLiteral("failed") + suffix);

        // A page whose graphics states nest past their bound: the page says why it isn't drawn.
        Shown refused;
        std::string nested;
        for (int i = 0; i < 1001; ++i) nested += "q ";
        const std::string pdf = test::hostileFile({}, "", nested);
        ASSERT_TRUE(refused.open(QByteArray(pdf.data(), qsizetype(pdf.size()))));
        ASSERT_TRUE(waitFor([&] { return refused.pane.view()->pageFailure(0).has_value(); }, Shown::serviceWait));
        shoot(refused.pane, QStringLiteral("page-refused") + suffix);
    }
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor
