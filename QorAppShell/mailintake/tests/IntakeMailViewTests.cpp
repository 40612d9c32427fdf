// The drop page and its list over a real library, with real e-mail files.

#include "IntakeMailFixture.h"

#include "browser/AgentBrowserView.h"
#include "browser/tests/BrowserFixture.h"

#include "appcore/AppSettings.h"
#include "controls/NumberedSteps.h"
#include "mailintake/IntakeDropZone.h"
#include "mailintake/IntakeMailDelegate.h"
#include "mailintake/IntakeMailModel.h"
#include "mailintake/IntakeMailView.h"
#include "theme/Theme.h"

#include <store/records/TriggerSiteStore.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace qor {
namespace {

using test::IntakeMailFixture;

// Runs the drop page over the fixture's log and library: e-mails go in through take, the log works
// through them, and the model's rows follow. A test therefore waits for the log and the rows to
// settle before it reads a row, and then acts on it by a real click or key. What the page asks of
// the app ends up in opened and browsed, where the test compares it. Tests of a running batch hold
// the printing before they hand over the e-mails, and release it before they wait for the rows.
class IntakeMailViewTest : public IntakeMailFixture {
protected:
    // The callbacks and the log pointer reach into the fixture, so the view must not outlive it;
    // tests keep the view in a local, which goes before TearDown closes the library. The view is
    // sized and shown here because clicks are aimed at the rectangles of rows as they are on the
    // screen.
    std::unique_ptr<IntakeMailView> makeView() {
        IntakeMailInputs inputs;
        inputs.log = log.get();
        inputs.importFiles = importer();
        inputs.open = [this](std::int64_t id) { opened.push_back(id); };
        inputs.unlocked = [this] { return unlocked; };
        inputs.browse = [this](SessionRequest request) { browsed.push_back(std::move(request)); };
        auto view = std::make_unique<IntakeMailView>(std::move(inputs));
        view->resize(900, 700);
        view->show();
        return view;
    }

    // Both conditions are needed, as the log can be idle before the list has caught up with it. An
    // action that leaves the number of rows as it was needs a wait of its own, such as one for the
    // row's skipped flag.
    bool settled(IntakeMailView& view, int rows) {
        return test::waitFor([&] { return !log->working() && view.model()->rowCount() == rows; }, test::printPatience);
    }

    // Gives the topmost row with that subject, or -1 when there is none. Tests look rows up by
    // subject because the newest e-mail stands first, so a row's place depends on the order of the
    // drop.
    int rowOf(IntakeMailView& view, const QString& subject) {
        for (int i = 0; i < view.model()->rowCount(); ++i)
            if (view.model()->row(i).subject() == subject) return i;
        return -1;
    }

    // Clicks the point of the row's part, in the list's viewport.
    void click(IntakeMailView& view, int row, const std::function<QRect(const IntakeRowLayout&)>& part) {
        // The layout counts from the row's own corner and visualRect from the viewport's, so the
        // two are added. The layout must be made at the row's real width, or its parts would be
        // elsewhere than drawn. The part function may read an optional rectangle, so a test should
        // name only a part that its row has.
        QListView* list = view.list();
        const QRect at = list->visualRect(view.model()->index(row));
        const IntakeRowLayout layout = IntakeRowLayout::of(view.model()->row(row), at.width());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.topLeft() + part(layout).topLeft() + QPoint(4, 4));
    }

    std::vector<std::int64_t> opened;
    std::vector<SessionRequest> browsed;
    // The page asks for this through the callback, so a test can lock or unlock in the middle of
    // its run.
    bool unlocked = true;
};

TEST(IntakeMailView, ADropGivesItsMessageAndItsEmlFilesInAnyCase) {
    test::app();
    QTemporaryDir folder;
    // The first three must be taken whatever the case of their ending. The next two have other
    // endings, and folder.eml has the right ending but is made as a folder below.
    const QStringList names = {"a.eml", "B.EML", "c.Eml", "notes.txt", "scan.pdf", "folder.eml"};
    QList<QUrl> urls;
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (name == "folder.eml")
            QDir().mkpath(path);
        else
            std::ofstream(path.toStdString()) << "Subject: x\r\n\r\nbody\r\n";
        urls << QUrl::fromLocalFile(path);
    }
    // The name ends in .eml, but the address is not a local file, so it must be left out.
    urls << QUrl(QStringLiteral("https://example.com/remote.eml"));
    QMimeData drop;
    // A mail program can hand over the message itself instead of a file. It comes in the same drop
    // as the files and must be given first, with its bytes unchanged.
    drop.setData(QStringLiteral("message/rfc822"), "Subject: dragged\r\n\r\nhi\r\n");
    drop.setUrls(urls);
    const std::vector<IntakeSource> sources = intakeSources(&drop);
    // One message and three files: of the eight things dropped, the text file, the PDF, the folder
    // and the web address fall away.
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(std::get<std::string>(sources[0].value), "Subject: dragged\r\n\r\nhi\r\n");
    EXPECT_EQ(std::get<std::filesystem::path>(sources[1].value).filename(), "a.eml");
    EXPECT_EQ(std::get<std::filesystem::path>(sources[2].value).filename(), "B.EML");
    EXPECT_EQ(std::get<std::filesystem::path>(sources[3].value).filename(), "c.Eml");

    // A drop with neither a message nor an .eml file gives an empty list, not an error. Dropping
    // the folder that holds the .eml files doesn't take them from inside it.
    QMimeData nothing;
    nothing.setUrls({QUrl::fromLocalFile(folder.filePath("scan.pdf")), QUrl::fromLocalFile(folder.path())});
    EXPECT_TRUE(intakeSources(&nothing).empty());
}

TEST(IntakeMailView, ABillLinkOpensItsSiteOrItself) {
    const IntakeBillLink link{*WebAddress::parse("https://my.power.example/bill?id=1"), "View your bill"};
    TriggerSite email;
    email.id = 4;
    email.source = TriggerSite::Source::email;
    email.title = "Power bill";
    email.url = "https://my.power.example/bill?id=1";
    // Has the same address as the e-mail's site and differs in its source and id, so only the
    // source can rule it out.
    TriggerSite manual = email;
    manual.id = 2;
    manual.source = TriggerSite::Source::manual;
    // Comes from an e-mail, but its address ends in id=2 instead of id=1. The whole address must
    // match, not just the host or the path.
    TriggerSite unusable = email;
    unusable.id = 5;
    unusable.url = "https://my.power.example/bill?id=2";

    // The manual site is listed first, so a search by address alone would give site 2 instead of
    // 4. The title is the site's "Power bill", not the link's own words.
    const SessionRequest site = billLinkRequest(link, {manual, email});
    EXPECT_EQ(site.title, "Power bill");
    EXPECT_EQ(site.site, std::optional<std::int64_t>(4));
    EXPECT_EQ(site.start.toString(), QStringLiteral("https://my.power.example/bill?id=1"));

    // Neither site fits, one by its source and one by its address. The link then opens by itself,
    // with its own words as the title and no site.
    const SessionRequest alone = billLinkRequest(link, {manual, unusable});
    EXPECT_EQ(alone.title, "View your bill");
    EXPECT_FALSE(alone.site);
    EXPECT_EQ(alone.start.toString(), QStringLiteral("https://my.power.example/bill?id=1"));
}

// The subjects as the list shows them, after the encoded words in the fixture's headers are
// decoded. rowOf compares the whole text, so these must agree with those headers letter for
// letter.
const QString invoice = QStringLiteral("Faktura f\u00F8r december");
const QString news = QStringLiteral("Ny kolleksjon \u2013 50 %");
const QString hello = QStringLiteral("Hils\u00E6n");

TEST_F(IntakeMailViewTest, AMixedDropShowsWhatBecameOfEachAndItsFileBecomesOpenable) {
    auto view = makeView();
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("emailIntake.session"))->isHidden())
        << "an empty log shows no list";
    const auto invoiceFile = writeEmail(
        "invoice.EML", test::emailWithPDF(test::invoiceHeaders, "Faktura 42.pdf", test::pdfSaying("Faktura 42")));
    const auto newsFile = writeEmail("news.eml", test::plainEmail(test::newsHeaders, "Sale! unsubscribe here."));
    const auto helloFile = writeEmail("hello.eml", test::plainEmail(test::helloHeaders, "Ses i morgen."));
    const auto goneFile = writeEmail("gone.eml", "Subject: gone\r\n\r\n");
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(QString::fromStdString(invoiceFile.string())),
                  QUrl::fromLocalFile(QString::fromStdString(newsFile.string())),
                  QUrl::fromLocalFile(QString::fromStdString(helloFile.string())),
                  QUrl::fromLocalFile(QString::fromStdString(goneFile.string()))});
    std::vector<IntakeSource> sources = intakeSources(&drop);
    ASSERT_EQ(sources.size(), 4u);
    // Removed after the drop was read and before it is taken, so the source is there but its file
    // can't be opened. This e-mail must get a row that says so and must not stop the other three.
    std::filesystem::remove(goneFile);
    ASSERT_TRUE(view->take(std::move(sources)));
    ASSERT_TRUE(settled(*view, 4));

    // The last one dropped stands at the top, and an e-mail that can't be read has no subject to
    // look it up by.
    const IntakeEmailRow& unreadable = view->model()->row(0);
    EXPECT_EQ(unreadable.subject(), QStringLiteral("(Unreadable email)"));
    EXPECT_EQ(unreadable.state().symbol, QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(unreadable.status(), QStringLiteral("Couldn't read gone.eml"));
    EXPECT_FALSE(unreadable.state().button);

    const IntakeEmailRow& skipped = view->model()->row(rowOf(*view, news));
    EXPECT_EQ(skipped.state().symbol, QStringLiteral("hand.raised"));
    EXPECT_TRUE(skipped.status().startsWith(QStringLiteral("Looks like marketing or spam: ")));
    EXPECT_EQ(skipped.state().button, QStringLiteral("Import Anyway"));

    const IntakeEmailRow& nothing = view->model()->row(rowOf(*view, hello));
    EXPECT_EQ(nothing.status(), QStringLiteral("No PDF attachments"));
    EXPECT_EQ(nothing.state().button, QStringLiteral("Save as PDF"));

    // Kept as a number, and the row is read afresh at each use, because its file gains a document
    // while the test waits below.
    const int filed = rowOf(*view, invoice);
    ASSERT_GE(filed, 0);
    ASSERT_EQ(view->model()->row(filed).files.size(), 1u);
    EXPECT_EQ(view->model()->row(filed).files[0].name, QStringLiteral("Faktura 42.pdf"));
    EXPECT_EQ(view->model()->row(filed).state().status, IntakeRowTone::success);
    EXPECT_TRUE(view->model()->row(filed).detail().startsWith(QStringLiteral("\u00C6rlig Str\u00F8m")));
    // The import took the file; the row follows on a redraw, without anyone asking (on a loaded
    // machine the redraw's read may end after the next one is due).
    ASSERT_TRUE(test::waitFor([&] { return view->model()->row(filed).files[0].document.has_value(); },
                              IntakeMailModel::redrawMilliseconds + test::patience));
    // Only the invoice brought a PDF. The marketing, the greeting and the missing file add no
    // document.
    EXPECT_EQ(documents(), 1);
    // Works only after the wait above, since a file that is not in the library yet takes no
    // clicks.
    click(*view, filed, [](const IntakeRowLayout& layout) { return layout.files[0]; });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], *view->model()->row(filed).files[0].document);
}

TEST_F(IntakeMailViewTest, ALogChangeLaysOutOnlyRowsOfANewShape) {
    auto view = makeView();
    std::vector<IntakeSource> many;
    // Two e-mails in turn, so the 60 rows have just two shapes. They also repeat the same two
    // Message-IDs, and each still gets a row of its own.
    for (int i = 0; i < 60; ++i)
        many.push_back(IntakeSource::data(i % 2 ? test::plainEmail(test::newsHeaders, "Sale! unsubscribe here.")
                                                : test::plainEmail(test::helloHeaders, "Ses i morgen.")));
    ASSERT_TRUE(view->take(std::move(many)));
    ASSERT_TRUE(settled(*view, 60));
    // Lets layout work that is still queued run before the count is read, or it would be counted
    // against the e-mail added next.
    QCoreApplication::processEvents();
    const std::size_t before = view->delegate()->heightsMeasured();
    EXPECT_LE(before, 8u) << "rows of one shape share a height";

    // One more of a shape already measured. Measuring every row again would add 61 to the count,
    // where at most 1 is allowed.
    ASSERT_TRUE(view->take({IntakeSource::data(test::plainEmail(test::helloHeaders, "Ses i morgen."))}));
    ASSERT_TRUE(settled(*view, 61));
    QCoreApplication::processEvents();
    EXPECT_LE(view->delegate()->heightsMeasured(), before + 1) << "the rows already shown are not laid out again";
    const int listHeight = view->list()->height();
    // The list is 2 pixels taller than its rows together. It must show them all at full height, so
    // reused heights may not leave it too short.
    int sum = 2;
    for (int i = 0; i < 61; ++i) sum += view->list()->visualRect(view->model()->index(i)).height();
    EXPECT_EQ(listHeight, sum) << "the list still grows with its rows";
}

TEST_F(IntakeMailViewTest, HeldEmailsAreFiledInPlaceAndClearLeavesTheLibrary) {
    auto view = makeView();
    ASSERT_TRUE(view->take({IntakeSource::file(writeEmail("news.eml", test::plainEmail(test::newsHeaders, "Sale!"))),
                            IntakeSource::file(writeEmail("hello.eml", test::plainEmail(test::helloHeaders, "Hei")))}));
    ASSERT_TRUE(settled(*view, 2));
    // Both e-mails are held: each has a row with a button, but nothing is filed until someone
    // asks.
    EXPECT_EQ(documents(), 0);
    const int heldAt = rowOf(*view, news);
    click(*view, heldAt, [](const IntakeRowLayout& layout) { return *layout.button; });
    // The number of rows stays at 2, so settled would be true at once. The skipped flag going away
    // is what shows that the e-mail was filed.
    ASSERT_TRUE(test::waitFor([&] { return !log->working() && !view->model()->row(heldAt).email.skipped; },
                              test::printPatience));
    EXPECT_EQ(rowOf(*view, news), heldAt) << "the filed e-mail keeps its place";
    EXPECT_FALSE(view->model()->row(heldAt).state().button);
    EXPECT_EQ(view->model()->row(heldAt).files.size(), 1u);
    // The news e-mail has no PDF of its own, so it was printed to make one. The count also shows
    // that the drop itself printed nothing.
    EXPECT_EQ(prints.load(), 1);

    // Goes straight in by the e-mail's id instead of through a click, which covers the other kind
    // of held e-mail, the one with nothing to file.
    view->importHeld(QString::fromStdString(view->model()->row(rowOf(*view, hello)).email.id));
    ASSERT_TRUE(test::waitFor([&] { return documents() == 2 && !log->working(); }, test::printPatience));

    auto* clear = view->findChild<QPushButton*>(QStringLiteral("emailIntake.clear"));
    ASSERT_TRUE(clear);
    // Clicking a disabled button does nothing, so without this wait the list might never be
    // cleared and the next wait would run out.
    ASSERT_TRUE(test::waitFor([&] { return clear->isEnabled(); }, test::patience));
    clear->click();
    ASSERT_TRUE(test::waitFor([&] { return view->model()->rowCount() == 0; }, test::patience));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("emailIntake.session"))->isHidden());
    EXPECT_EQ(documents(), 2) << "the documents stay in the library";
}

TEST_F(IntakeMailViewTest, WhileALogBatchRunsDropsAreRefusedAndButtonsWait) {
    auto view = makeView();
    // Must come before take, or the e-mail might be printed before anything holds it.
    holdPrinting();
    // The money amount has the e-mail itself printed, which holds the batch.
    ASSERT_TRUE(view->take({IntakeSource::data(test::plainEmail(test::invoiceHeaders, "Amount due: $42.10"))}));
    ASSERT_TRUE(printingHeld());
    // The log is already busy here, but the page's controls go by the model, which may hear of it
    // a little later.
    ASSERT_TRUE(test::waitFor([&] { return view->model()->working(); }, test::patience));
    // A refused drop is told by the false returned here. It is not kept for later either, which
    // the count of e-mails at the end confirms.
    EXPECT_FALSE(view->take({IntakeSource::data(test::plainEmail(test::helloHeaders, "Hei"))}));
    EXPECT_FALSE(view->zone()->isEnabled());
    // A batch of one shows the general words without a count.
    EXPECT_EQ(view->zone()->busyText(), QStringLiteral("Adding emails\u2026"));
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("emailIntake.clear"))->isEnabled());
    releasePrinting();
    ASSERT_TRUE(settled(*view, 1));
    // The zone is waited for by itself, as it may open again a moment after the rows have settled.
    EXPECT_TRUE(test::waitFor([&] { return view->zone()->isEnabled(); }, test::patience));
    EXPECT_EQ(log->emails().size(), 1u) << "the refused drop added nothing";
}

TEST_F(IntakeMailViewTest, ABillLinkOpensTheBrowserForItsSite) {
    auto view = makeView();
    const std::string url = "https://my.power.example/bill?id=7";
    // Stored before the e-mail arrives and with exactly the link's address, so the click has a
    // site to find. Its title differs from the link's words, which shows below that the request
    // came from the site.
    const std::int64_t site = store->triggers().addTriggerSite(TriggerSite::Source::email, "Power Co bill",
                                                               "View your bill", url, std::nullopt, std::nullopt);
    ASSERT_TRUE(view->take({IntakeSource::data(test::htmlEmail(
        test::billLinkHeaders, "<p>Your bill is ready.</p><a href=\"" + url + "\">View your bill</a>"))}));
    ASSERT_TRUE(settled(*view, 1));
    ASSERT_EQ(view->model()->row(0).links.size(), 1u);
    click(*view, 0, [](const IntakeRowLayout& layout) { return *layout.linkButtons[0]; });
    // The request may come after the click has returned, so it is waited for and not read at once.
    ASSERT_TRUE(test::waitFor([&] { return !browsed.empty(); }, test::patience));
    EXPECT_EQ(browsed[0].site, std::optional<std::int64_t>(site));
    EXPECT_EQ(browsed[0].title, "Power Co bill");
    EXPECT_EQ(browsed[0].start.toString().toStdString(), url);
}

TEST_F(IntakeMailViewTest, ABillLinksOpenShowsItsPageInTheBrowserWindowWithTheRunPanel) {
    test::BrowserFixture::shared();
    // Gives launch and no browse callback, so the view opens the browser window itself and this
    // test sees the real window instead of a noted request.
    IntakeMailInputs inputs;
    inputs.log = log.get();
    inputs.importFiles = importer();
    inputs.unlocked = [] { return true; };
    inputs.launch = test::BrowserFixture::shared().launch();
    IntakeMailView view(std::move(inputs));
    view.resize(900, 700);
    view.show();
    // A page that the browser fixture serves on this machine, so its title can be waited for below
    // without any outside site.
    const std::string url = test::BrowserFixture::shared().url("localhost", "/index.html").toString().toStdString();
    ASSERT_TRUE(view.take({IntakeSource::data(test::htmlEmail(
        test::billLinkHeaders, "<p>Your bill is ready.</p><a href=\"" + url + "\">View your bill</a>"))}));
    ASSERT_TRUE(settled(view, 1));
    ASSERT_EQ(view.model()->row(0).links.size(), 1u);
    click(view, 0, [](const IntakeRowLayout& layout) { return *layout.linkButtons[0]; });
    AgentBrowserView* browser = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            // The view doesn't hand out the window it opened, so it is looked for among the
            // application's top-level windows. Only a visible one counts, and the search repeats
            // until it appears.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<AgentBrowserView*>(top); shown && shown->isVisible()) browser = shown;
            return browser != nullptr;
        },
        60000));
    EXPECT_NE(browser->runPanel(), nullptr);
    EXPECT_TRUE(test::waitFor([&] { return browser->session().pageTitle == "Fixture Bank"; }, 60000))
        << browser->session().address.toStdString();
    // A QPointer turns null when its object is destroyed, so the wait below proves that the window
    // is gone and not merely hidden. The plain pointer must not be used after requestClose.
    const QPointer<AgentBrowserView> closing(browser);
    browser->requestClose();
    EXPECT_TRUE(test::waitFor([&] { return !closing; }, 30000)) << "the window stayed after Done";
}

// The list by keyboard alone: Tab goes in, arrows move between rows and their parts, Return and
// Space act, the reached part is named and ringed, and Tab past the last part leaves the list.
TEST_F(IntakeMailViewTest, TheRowsAndTheirPartsAreReachedAndUsedByKeyboard) {
    auto view = makeView();
    const std::string url = "https://my.power.example/bill?id=7";
    // Dropped as invoice, bill, news, and shown the other way round: news is row 0, the bill row 1
    // and the invoice row 2. The steps below count on these places.
    ASSERT_TRUE(view->take(
        {IntakeSource::data(test::emailWithPDF(test::invoiceHeaders, "Faktura 42.pdf", test::pdfSaying("Faktura"))),
         IntakeSource::data(test::htmlEmail(test::billLinkHeaders,
                                            "<p>Your bill is ready.</p><a href=\"" + url + "\">View your bill</a>")),
         IntakeSource::data(test::plainEmail(test::newsHeaders, "Sale! unsubscribe here."))}));
    ASSERT_TRUE(settled(*view, 3));
    const int filed = rowOf(*view, invoice);
    // A file that is not in the library yet is disabled, so the keys could neither reach nor open
    // it before this.
    ASSERT_TRUE(test::waitFor([&] { return view->model()->row(filed).files[0].document.has_value(); },
                              IntakeMailModel::redrawMilliseconds + test::patience));
    const std::int64_t document = *view->model()->row(filed).files[0].document;
    ASSERT_EQ(rowOf(*view, news), 0) << "the newest first";
    ASSERT_EQ(filed, 2);

    QListView* list = view->list();
    view->activateWindow();
    // Without an active window the application has no focus widget, and the checks of where Tab
    // leads would fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* clear = view->findChild<QPushButton*>(QStringLiteral("emailIntake.clear"));
    // Starts on the control just before the list, so that a single Tab must lead into it.
    clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(clear, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentIndex().row(), 0);

    // One key, then the row that must be current and the name of the part reached. An empty name
    // means that the row itself is current and none of its parts.
    struct Step {
        Qt::Key key;
        int row;
        QString reached;
    };
    // Each step starts where the last one ended. Down goes to the bill, Right to its link, Return
    // opens it and stays there, and Left goes back to the row. After Down to the invoice, Tab goes
    // into its file instead of out of the list, and Space opens that file.
    const std::vector<Step> steps = {
        {Qt::Key_Down, 1, ""},
        {Qt::Key_Right, 1, "Open, View your bill"},
        {Qt::Key_Return, 1, "Open, View your bill"},
        {Qt::Key_Left, 1, ""},
        {Qt::Key_Down, 2, ""},
        {Qt::Key_Tab, 2, "Open Faktura 42.pdf"},
        {Qt::Key_Right, 2, "Open Faktura 42.pdf"}, // the last part stays
        {Qt::Key_Space, 2, "Open Faktura 42.pdf"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(list, step.key);
        EXPECT_EQ(list->currentIndex().row(), step.row) << step.reached.toStdString();
        // The list's own description names the reached part, and it must be emptied again when the
        // keys go back to a whole row.
        EXPECT_EQ(list->accessibleDescription(), step.reached);
    }
    // Exactly one request and one opened document: moving over the parts must not act on them, and
    // Return and Space act once each.
    ASSERT_TRUE(test::waitFor([&] { return browsed.size() == 1; }, test::patience));
    EXPECT_EQ(browsed[0].start.toString().toStdString(), url);
    ASSERT_EQ(opened, std::vector<std::int64_t>{document});

    // The reached part carries the accent ring just outside it.
    const QRect at = list->visualRect(view->model()->index(filed));
    const IntakeEmailRow& row = view->model()->row(filed);
    // The delegate knows which part has the keyboard, and the rectangle counts from the row's
    // corner, so the row's place is added where the pixel is read.
    const QRect part = *intakeActionRect(row, IntakeRowLayout::of(row, at.width()), view->delegate()->focusedAction());
    const QImage shown = list->viewport()->grab().toImage();
    // Halfway along the part and 2 pixels above its top edge, where the ring runs and the part's
    // own drawing doesn't reach.
    const QColor ring = shown.pixelColor(at.left() + part.center().x(), at.top() + part.top() - 2);
    EXPECT_LT(std::abs(ring.hue() - Theme::accent().hue()), 12) << ring.name().toStdString();
    // Hue alone would let a faint tint through. The saturation makes sure that there is real
    // colour at that point.
    EXPECT_GT(ring.saturation(), 60);

    // The file is still the reached part and also the last one, so this Tab has nowhere left to go
    // inside the list.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list) << "Tab past the last part leaves the list";

    // Return on a row with no part reached acts on its first: Import Anyway.
    list->setFocus(Qt::TabFocusReason);
    // The invoice is row 2, so two steps up lead to the news in row 0, with none of its parts
    // reached.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    // The row stays in the list when its e-mail is filed, so the skipped flag tells when Import
    // Anyway has done its work.
    ASSERT_TRUE(
        test::waitFor([&] { return !log->working() && !view->model()->row(0).email.skipped; }, test::printPatience));
}

TEST_F(IntakeMailViewTest, TheChooserOffersEmlFilesAndTakesThemOnlyWhileUnlocked) {
    auto view = makeView();
    const auto file = writeEmail("hello.EML", test::plainEmail(test::helloHeaders, "Hei"));
    view->chooseFiles();
    ASSERT_TRUE(view->chooser());
    const QString filter = view->chooser()->nameFilters().join(QLatin1Char(';'));
    // Both spellings are asked for, since a file dialog may match names by exact case and would
    // then hide hello.EML.
    EXPECT_TRUE(filter.contains(QStringLiteral("*.eml")) && filter.contains(QStringLiteral("*.EML")))
        << filter.toStdString();
    unlocked = false;
    // Sends the signal that the dialog gives when a person has chosen, so no real dialog has to be
    // worked. The page must ask about the lock now, not only when the chooser was opened.
    emit view->chooser()->filesSelected({QString::fromStdString(file.string())});
    // Gives anything that was queued a chance to start, so that an empty log below means the file
    // was refused and not just late.
    QApplication::processEvents();
    EXPECT_FALSE(log->working());
    EXPECT_TRUE(log->emails().empty()) << "a locked library takes nothing";
    unlocked = true;
    // The same file in the same chooser, with only the lock changed, so the refusal before came
    // from the lock and not from the file.
    emit view->chooser()->filesSelected({QString::fromStdString(file.string())});
    ASSERT_TRUE(settled(*view, 1));
    EXPECT_EQ(view->model()->row(0).subject(), hello);
    view->chooser()->close();
}

// The card's four steps in order, each numbered beside its words, top-aligned.
TEST_F(IntakeMailViewTest, TheStepsCardNumbersItsSteps) {
    auto view = makeView();
    auto* steps = view->findChild<NumberedSteps*>();
    ASSERT_TRUE(steps);
    ASSERT_EQ(steps->count(), 4);
    // Only direct children, so that a label deeper inside the card is not taken for a step's
    // words.
    QList<QLabel*> words = steps->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(words.size(), 4);
    // findChildren gives no order by place on the screen. Sorting both lists from top to bottom
    // makes entry i of each belong to the same step.
    std::sort(words.begin(), words.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QList<QWidget*> numbers;
    // What is left of the direct children after the labels are the number marks, one to a step.
    for (QWidget* child : steps->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLabel*>(child)) numbers << child;
    ASSERT_EQ(numbers.size(), 4);
    std::sort(numbers.begin(), numbers.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(words[i]->text(), intakeSteps()[i]);
        // The same top edge keeps a number beside the first line of its words even when the words
        // wrap, and the next check keeps it to their left.
        EXPECT_EQ(numbers[i]->y(), words[i]->y()) << i;
        EXPECT_LT(numbers[i]->geometry().right(), words[i]->x()) << i;
        // A screen reader reads the words the person sees, not the marks that make them bold.
        const QString spoken = QAccessible::queryAccessibleInterface(words[i])->text(QAccessible::Name);
        EXPECT_FALSE(spoken.contains(QStringLiteral("**"))) << spoken.toStdString();
        EXPECT_FALSE(spoken.isEmpty()) << i;
    }
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(words[3])->text(QAccessible::Name),
        QStringLiteral("Or connect a mailbox with Add Mailbox…: Check Now reads new emails the same way, and every "
                       "mailbox is checked on its own while the library is open, as set in Settings > Email & "
                       "Calendar > Email Intake."));
}

TEST_F(IntakeMailViewTest, TheStepsCardRemembersBeingClosed) {
    {
        // This view is destroyed at the end of the block, so the second one can know the card's
        // state only from what was saved.
        auto view = makeView();
        auto* toggle = view->findChild<QToolButton*>(QStringLiteral("emailIntake.howItWorksToggle"));
        ASSERT_TRUE(toggle);
        EXPECT_TRUE(toggle->isChecked()) << "open the first time";
        toggle->click();
    }
    auto again = makeView();
    EXPECT_FALSE(again->findChild<QToolButton*>(QStringLiteral("emailIntake.howItWorksToggle"))->isChecked());
    // The choice is kept in the app's settings, which is how it also reaches a view made later.
    EXPECT_FALSE(AppSettings::shared().value(IntakeMailView::stepsOpenKey).toBool());
}

} // namespace
} // namespace qor
