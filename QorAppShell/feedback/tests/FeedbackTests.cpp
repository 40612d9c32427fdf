// Feedback: the scrubs, the diagnostics text byte for byte, the context lines and set-up counts,
// the application's error lines from a real journal file, the mail address encoding, and the
// form's counter, hints, message and the way it falls back when no mail program opens.

#include "feedback/FeedbackBundle.h"
#include "models/ModelsModel.h"
#include "feedback/FeedbackContext.h"
#include "feedback/FeedbackSheet.h"
#include "feedback/GraphemeCount.h"
#include "feedback/SettingsFeedbackSection.h"
#include "shell/SettingsWindow.h"

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appcore/SupportAddress.h"
#include "appcore/AppTasks.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "theme/Theme.h"
#include "controls/CopyBanner.h"
#include "vaultscreens/VaultSessionModel.h"
#include "guitesting/OpenedLibraryTest.h"
#include "guitesting/PageScreens.h"
#include "guitesting/TestSupport.h"

#include <store/ImportStore.h>
#include <store/documents/LibraryRow.h>

#include <QDir>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <base/AppVersion.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace qor {
namespace {

TEST(FeedbackScrubTest, PathsAndNames) {
    struct Case {
        const char* reason;
        const char* name;
        const char* scrubbed;
    } cases[] = {
        {"Cannot open /Users/me/Bank/March.pdf: access denied", "", "Cannot open <path>: access denied"},
        {"~/Desktop/x.pdf; retrying", "", "<path>; retrying"},
        {"file:///tmp/a.pdf", "", "<path>"},
        {"and/or more", "", "and<path>"},
        {"Couldn't read invoice-2024.pdf: damaged", "Invoice-2024.PDF", "Couldn't read <document>: damaged"},
        {"Couldn't read Invoice-2024 at all", "Invoice-2024.PDF", "Couldn't read <document> at all"},
        {"Rechnung für Jörg: /home/jörg/Überweisung März.pdf\nnext", "ab.pdf", "Rechnung für Jörg: <path>\nnext"},
        {"ab is short", "ab", "ab is short"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackBundle::scrubFailure(QString::fromUtf8(c.reason), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.scrubbed))
            << c.reason;
    EXPECT_EQ(graphemeCount(QStringLiteral("👩‍👩‍👧‍👦é")), 2);
}

FeedbackBundle fixtureBundle() {
    FeedbackBundle bundle;
    bundle.version = QStringLiteral("1.4");
    bundle.build = QStringLiteral("212");
    bundle.system = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    bundle.model = QStringLiteral("ThinkPad X1 Carbon Gen 11");
    bundle.memoryBytes = 64ull << 30;
    bundle.models = QStringLiteral("all present and verified");
    return bundle;
}

// The diagnostics name the build's own version, which the application object does not carry here.
TEST(FeedbackTextTest, TheAppLineCarriesTheBuildsVersion) {
    test::app();
    const FeedbackBundle bundle = FeedbackBundle::collect(ModelsModel::shared());
    const QString built = QString::fromStdString(appVersion());
    EXPECT_NE(bundle.version, QStringLiteral("unknown"));
    EXPECT_TRUE(built.startsWith(bundle.version)) << bundle.version.toStdString();
    const QString line =
        QStringLiteral("App: ") + bundle.version + QStringLiteral(" (") + bundle.build + QStringLiteral(")");
    EXPECT_TRUE(bundle.text().contains(line + QLatin1Char('\n')));
    EXPECT_EQ(line, built.contains(u'(') ? QStringLiteral("App: ") + built
                                         : QStringLiteral("App: ") + built + QStringLiteral(" (no build number)"));
    EXPECT_FALSE(line.contains(QStringLiteral("unknown")));
}

TEST(FeedbackTextTest, DiagnosticsByteForByte) {
    test::app();
    FeedbackBundle bundle = fixtureBundle();
    EXPECT_EQ(bundle.text(), QStringLiteral("Quorrel diagnostics\nApp: 1.4 (212)\nSystem: Debian GNU/Linux 12 "
                                            "(bookworm)\nComputer: ThinkPad X1 Carbon Gen 11, 64 GB memory\nAI "
                                            "models: all present and verified\nDocuments: library locked\nLatest "
                                            "import failures: none"));
    bundle.counts = ImportCounts{2, 1, 118, 2, 941};
    bundle.failures = {QStringLiteral("Couldn't read <document>: the file is damaged"),
                       QStringLiteral("Not imported: <path>")};
    bundle.document = QStringLiteral("Reported document: id 7, type receipt, 2 pages");
    FeedbackContext context;
    context.mode = QStringLiteral("Fast, draft head on");
    context.uptimeSeconds = 90;
    context.activity = QStringLiteral("importing, Backing up the library\u2026");
    context.setup = QStringLiteral("1 mail sources, 0 watch folders, ? rules, 2 notebooks, 45 accounts");
    context.locale = QStringLiteral("de_AT, Europe/Vienna, EUR");
    context.errors = {QStringLiteral("10:00:01 errors: Couldn't save <path>")};
    bundle.context = context;
    EXPECT_EQ(
        bundle.text(),
        QStringLiteral("Quorrel diagnostics\nApp: 1.4 (212)\nSystem: Debian GNU/Linux 12 (bookworm)\nComputer: "
                       "ThinkPad X1 Carbon Gen 11, 64 GB memory\nAI models: all present and verified\nDocuments: "
                       "118 saved, 2 queued, 1 reading, 2 failed; 941 pages\nLatest import failures: \n- Couldn't "
                       "read <document>: the file is damaged\n- Not imported: <path>\nReported document: id 7, "
                       "type receipt, 2 pages\nAI mode: Fast, draft head on\nPage: none\nRunning: 1 min, 30 sec, "
                       "importing, Backing up the library\u2026\nFree disk: unknown\nSet up: 1 mail sources, 0 "
                       "watch folders, ? rules, 2 notebooks, 45 accounts\nLocale: de_AT, Europe/Vienna, "
                       "EUR\nChat searches documents: off\nLatest app errors: \n- 10:00:01 errors: Couldn't "
                       "save <path>"));
    LibraryRow row;
    row.id = 12;
    EXPECT_EQ(FeedbackBundle::documentLine(row),
              QStringLiteral("Reported document: id 12, type unknown, unknown pages"));
}

TEST(FeedbackTextTest, DurationsKindsAndTheSystemFiles) {
    test::app();
    const std::pair<std::int64_t, const char*> durations[] = {
        {0, "0 sec"},          {90, "1 min, 30 sec"},
        {7500, "2 hr, 5 min"}, {3 * 86400 + 4 * 3600 + 600, "3 days, 4 hr"},
        {86400, "1 day"},      {3600 + 5, "1 hr, 5 sec"},
    };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(FeedbackContext::durationText(seconds), QString::fromUtf8(text)) << seconds;
    EXPECT_EQ(feedbackKind(QStringLiteral("Bug Report")), FeedbackKind::bug);
    EXPECT_FALSE(feedbackKind(QStringLiteral("Bug report")));
    EXPECT_GT(FeedbackContext::processUptime(), -1);

    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    EXPECT_EQ(FeedbackBundle::systemLine(
                  write("os", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(FeedbackBundle::systemLine(write("os2", "NAME=Arch\n")), QStringLiteral("Arch"));
    EXPECT_EQ(FeedbackBundle::systemLine(dir.filePath(QStringLiteral("none"))), QStringLiteral("unknown"));
    EXPECT_EQ(FeedbackBundle::hardwareModel(write("product", QByteArray("20XW0055GE\n\0junk", 17))),
              QStringLiteral("20XW0055GE"));
    const QString cpu = write("cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM)  "
                                         "i7-1185G7 @ 3.00GHz\n");
    EXPECT_EQ(FeedbackBundle::hardwareModel(write("product2", "Latitude 7420\n"), cpu),
              QStringLiteral("Latitude 7420"));
    EXPECT_EQ(FeedbackBundle::hardwareModel(write("empty", ""), cpu),
              QStringLiteral("Intel(R) Core(TM) i7-1185G7 @ 3.00GHz"));
    EXPECT_EQ(FeedbackBundle::hardwareModel(dir.filePath(QStringLiteral("none")), write("nocpu", "processor\t: 0\n")),
              QStringLiteral("unknown"));
}

// The kernel's own file reports no size, unlike the copies above: it is read all the same.
TEST(FeedbackBundleTest, TheComputerIsNamedFromTheKernelsProcessorFile) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::optional<QString> expected;
    while (!expected && std::getline(cpuinfo, line))
        if (line.starts_with("model name") && line.find(':') != std::string::npos)
            expected = QString::fromStdString(line.substr(line.find(':') + 1)).simplified();
    if (!expected || expected->isEmpty()) GTEST_SKIP() << "this processor's file names no model";
    EXPECT_EQ(FeedbackBundle::hardwareModel(QStringLiteral("/nonexistent/product_name")), *expected);
}

TEST(FeedbackMailTest, PercentEncodingOverTheUnreservedSet) {
    test::app();
    EXPECT_EQ(FeedbackBundle::percentEncoded(QStringLiteral("a b\nü&=?~._-")),
              QByteArray("a%20b%0A%C3%BC%26%3D%3F~._-"));
    const auto url =
        FeedbackBundle::mailURL(QStringLiteral("Quorrel feedback: Bäm"), QStringLiteral("Bug Report\n\nx"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toEncoded(), "mailto:" + supportAddress().toUtf8() +
                                    "?subject=Quorrel%20feedback%3A%20B%C3%A4m&body=Bug%20Report%0A%0Ax");
}

// 25 error lines, older ones, other levels and another process, written with the journal's own
// tool: the newest 20 of the last hour come back, oldest first.
TEST(FeedbackJournalTest, TheNewestTwentyErrorsOfTheLastHour) {
    test::app();
    const QString tool = QStringLiteral("/usr/lib/systemd/systemd-journal-remote");
    if (!QFile::exists(tool)) GTEST_SKIP() << "systemd-journal-remote is not installed";
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray export_;
    std::uint64_t monotonic = 1;
    const auto entry = [&](const QDateTime& at, int pid, int priority, const QString& message) {
        export_ += "__REALTIME_TIMESTAMP=" + QByteArray::number(at.toMSecsSinceEpoch() * 1000) + '\n';
        export_ += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(monotonic++) + '\n';
        export_ += "_BOOT_ID=0123456789abcdef0123456789abcdef\n";
        export_ += "_PID=" + QByteArray::number(pid) + '\n';
        export_ += "PRIORITY=" + QByteArray::number(priority) + '\n';
        export_ += "MESSAGE=" + message.toUtf8() + "\n\n";
    };
    entry(now.addSecs(-3700), 4242, 3, QStringLiteral("com.tarnwicklabs.quorreldocs [errors] too old"));
    for (int i = 1; i <= 25; ++i) {
        entry(
            now.addSecs(-1500 + i * 10), 4242, i == 25 ? 2 : 3,
            QStringLiteral("com.tarnwicklabs.quorreldocs [store] failure %1 at /home/jörg/Bank/März.pdf: gone").arg(i));
        entry(now.addSecs(-1495 + i * 10), 4242, 6,
              QStringLiteral("com.tarnwicklabs.quorreldocs [store] info %1").arg(i));
    }
    entry(now.addSecs(-60), 999, 3, QStringLiteral("com.tarnwicklabs.quorreldocs [errors] another process"));
    entry(now.addSecs(-50), 4242, 3, QStringLiteral("another program's words"));
    const QString input = dir.filePath(QStringLiteral("in.export"));
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(export_);
    file.close();
    const QString journal = dir.filePath(QStringLiteral("app.journal"));
    ASSERT_EQ(QProcess::execute(tool, {QStringLiteral("--output=") + journal, input}), 0);

    const QStringList lines = FeedbackContext::recentLogErrors({journal.toStdString(), 4242}, now);
    ASSERT_EQ(lines.size(), 20);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral(" store: failure 6 at <path>: gone")))
        << lines.front().toStdString();
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral(" store: failure 25 at <path>: gone")))
        << lines.back().toStdString();
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("info"))) << line.toStdString();
    EXPECT_TRUE(
        FeedbackContext::recentLogErrors({dir.filePath(QStringLiteral("none")).toStdString(), 4242}, now).isEmpty());
}

class FeedbackLibraryTest : public test::OpenedLibraryTest {};

TEST_F(FeedbackLibraryTest, SetUpCountsWithAFailingRead) {
    EXPECT_TRUE(FeedbackContext::setupSummary(*store).startsWith(
        QStringLiteral("0 mail sources, 0 watch folders, 0 rules, 0 notebooks, ")));
    store->database().withConnection([](const SQLConnection& c) { c.execute("DROP TABLE mail_rules"); });
    EXPECT_TRUE(FeedbackContext::setupSummary(*store).contains(QStringLiteral(", ? rules, ")));
    FeedbackBundle bundle;
    FeedbackBundle::readLibrary(bundle, *store);
    ASSERT_TRUE(bundle.counts);
    EXPECT_EQ(bundle.counts->total(), 0);
}

class FeedbackSheetTest : public test::OpenedLibraryTest {
protected:
    // The application's session exists before a library opens; made later, it would close it.
    void SetUp() override {
        test::app();
        VaultSessionModel::shared();
        OpenedLibraryTest::SetUp();
    }
    FeedbackSheet* make(QString subject = {}, std::function<void(bool)>* answer = nullptr, bool urlTaken = false) {
        FeedbackSheet::Inputs inputs;
        inputs.tasks = &AppTasks::shared();
        inputs.subject = std::move(subject);
        inputs.mail.compose = [this, answer](const QString& s, const QString& b, std::function<void(bool)> done) {
            composed.push_back(s + QStringLiteral("|") + b);
            if (answer) *answer = done;
        };
        inputs.mail.openUrl = [this, urlTaken](const QUrl& url) {
            urls.push_back(url);
            return urlTaken;
        };
        auto* sheet = new FeedbackSheet(inputs);
        sheet->show();
        EXPECT_TRUE(test::waitFor([sheet] { return !sheet->diagnostics().isEmpty(); }, 10000));
        return sheet;
    }
    std::vector<QString> composed;
    std::vector<QUrl> urls;
};

// The General tab ends in the feedback section, whose button opens one empty form about no document.
TEST_F(FeedbackSheetTest, SettingsSendFeedbackOpensAnEmptyFormOverTheWindow) {
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("General"));
    SettingsWindow window;
    window.show();
    ASSERT_EQ(window.tab(), SettingsPage::Tab::general);
    auto* section = window.findChild<SettingsFeedbackSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->parentWidget()->findChildren<SettingsSection*>(Qt::FindDirectChildrenOnly).back(), section)
        << "the last section of its tab";
    QStringList texts;
    for (QLabel* label : section->findChildren<QLabel*>()) texts << label->text();
    for (const char* text : {"Feedback", "Send Feedback", "Report a bug, request a feature, or ask a question."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    QPushButton* send = window.findChild<QPushButton*>(QStringLiteral("settings.feedback"));
    ASSERT_EQ(send, section->button());
    EXPECT_EQ(send->text(), QStringLiteral("Send Feedback\u2026"));
    send->click();
    QPointer<FeedbackSheet> sheet = section->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_TRUE(sheet->titleField()->text().isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return !sheet->diagnostics().isEmpty(); }, 10000));
    EXPECT_FALSE(sheet->diagnostics().contains(QStringLiteral("Reported document")));
    send->click();
    EXPECT_EQ(window.findChildren<FeedbackSheet*>().size(), 1) << "one form at a time";
    sheet->cancel();
    EXPECT_TRUE(test::waitFor([&] { return sheet.isNull(); }, 5000));
}

class SettingsFeedbackScreens : public test::PageScreens<FeedbackSheetTest> {};

TEST_F(SettingsFeedbackScreens, TheGeneralTabEndsInTheFeedbackSection) {
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("General"));
    SettingsWindow window;
    window.show();
    shootThree(&window, QStringLiteral("settings-general-feedback"));
}

// On a screen shorter than the whole form, the form stays within it with its buttons in view, and
// its fields scroll: the form had been 987 pixels tall on a 900 pixel screen, its buttons below it.
TEST_F(FeedbackSheetTest, TheFormFitsAShortScreenWithItsButtonsInView) {
    QPointer<FeedbackSheet> sheet = make();
    const QRect room = sheet->screen()->availableGeometry();
    ASSERT_TRUE(test::waitFor([&] { return sheet->isVisible() && sheet->height() > 0; }, 5000));
    for (const FeedbackKind kind : {FeedbackKind::bug, FeedbackKind::question}) {
        sheet->setKind(kind);
        QCoreApplication::processEvents();
        EXPECT_LE(sheet->height(), room.height()) << "on a screen " << room.height() << " high";
        for (QWidget* button :
             {static_cast<QWidget*>(sheet->submitButton()),
              static_cast<QWidget*>(sheet->findChild<QPushButton*>(QStringLiteral("feedback.cancel")))}) {
            const QRect seen(button->mapTo(sheet, QPoint()), button->size());
            EXPECT_TRUE(sheet->rect().contains(seen)) << "a button lies outside the form at " << seen.y();
            EXPECT_LE(seen.bottom() + sheet->y(), room.bottom()) << "a button lies below the screen";
        }
    }
    // The fields keep their width beside the scroll bar, and the diagnostics can still be scrolled to.
    auto* body = sheet->findChild<QScrollArea*>(QStringLiteral("feedback.body"));
    ASSERT_TRUE(body);
    for (QWidget* field : {static_cast<QWidget*>(sheet->titleField()), static_cast<QWidget*>(sheet->detailField()),
                           static_cast<QWidget*>(sheet->diagnosticsBox())})
        EXPECT_LE(field->mapTo(body->viewport(), QPoint(field->width(), 0)).x(), body->viewport()->width())
            << field->objectName().toStdString() << " runs under the scroll bar";
    body->ensureWidgetVisible(sheet->diagnosticsBox());
    QCoreApplication::processEvents();
    const QRect box(sheet->diagnosticsBox()->mapTo(body->viewport(), QPoint()), sheet->diagnosticsBox()->size());
    EXPECT_TRUE(body->viewport()->rect().intersects(box));
    sheet->close();
}

TEST_F(FeedbackSheetTest, HintsCounterAndMessage) {
    QPointer<FeedbackSheet> sheet = make();
    EXPECT_EQ(sheet->problem(), QStringLiteral("Add a title and a description to open your email program."));
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    EXPECT_TRUE(sheet->diagnostics().contains(QStringLiteral("Set up: 0 mail sources")))
        << sheet->diagnostics().toStdString();
    const struct {
        const char* title;
        QString detail;
        std::optional<QString> problem;
        const char* counter;
    } cases[] = {
        {"  \n", QStringLiteral(" \n "), QStringLiteral("Add a title and a description to open your email program."),
         "3/5,000"},
        {"Absturz", QString(), QStringLiteral("Add a description to open your email program."), "0/5,000"},
        {"", QStringLiteral("Es stürzt ab"), QStringLiteral("Add a title to open your email program."), "12/5,000"},
        {"Absturz", QString(5000, u'x'), std::nullopt, "5,000/5,000"},
        {"Absturz", QString(4999, u'x') + QStringLiteral("👩‍👩‍👧‍👦"), std::nullopt, "5,000/5,000"},
        {"Absturz", QString(5001, u'x'),
         QStringLiteral("The description is over 5,000 characters. Shorten it to open your email program."),
         "5,001/5,000"},
    };
    for (const auto& c : cases) {
        sheet->titleField()->setText(QString::fromUtf8(c.title));
        sheet->detailField()->setPlainText(c.detail);
        EXPECT_EQ(sheet->problem(), c.problem) << c.title << c.detail.size();
        EXPECT_EQ(sheet->counter()->text(), QString::fromUtf8(c.counter));
        EXPECT_EQ(sheet->submitButton()->isEnabled(), !c.problem);
    }
    sheet->titleField()->setText(QStringLiteral(" Absturz "));
    sheet->detailField()->setPlainText(QStringLiteral("\n It crashes \n"));
    sheet->setSeverity(QStringLiteral("Critical"));
    EXPECT_EQ(sheet->subjectLine(), QStringLiteral("Quorrel feedback:  Absturz "));
    sheet->includeRow()->setOn(false);
    EXPECT_EQ(sheet->messageBody(), QStringLiteral("Bug Report, Critical\n\nIt crashes"));
    sheet->setKind(FeedbackKind::question);
    EXPECT_EQ(sheet->messageBody(), QStringLiteral("Question\n\nIt crashes"));
    sheet->includeRow()->setOn(true);
    EXPECT_EQ(sheet->messageBody(), QStringLiteral("Question\n\nIt crashes\n\n") + sheet->diagnostics());
    sheet->close();
}

// A description over the limit, made in light: its counter and hint, and the line for a mail
// program that didn't open, take each switch of appearance.
TEST_F(FeedbackSheetTest, TheCounterHintAndFailureTakeEachAppearance) {
    AppAppearances::apply(AppAppearance::light);
    QPointer<FeedbackSheet> sheet = make();
    sheet->titleField()->setText(QStringLiteral("Absturz"));
    sheet->detailField()->setPlainText(QString(5001, u'x'));
    test::expectSheetsFollowEachSwitch({
        test::ThemedSheet::drawn("the counter", sheet->counter(), &Theme::destructive),
        test::ThemedSheet::drawn("the hint", sheet->findChild<QLabel*>(QStringLiteral("feedback.hint")),
                                 &Theme::destructive),
        test::ThemedSheet::drawn("the failure line", sheet->findChild<QLabel*>(QStringLiteral("feedback.failure")),
                                 &Theme::destructive),
    });
    sheet->close();
}

TEST_F(FeedbackSheetTest, NoMailProgramLeavesTheFormWithItsTextAndACopy) {
    std::function<void(bool)> answer;
    QPointer<FeedbackSheet> sheet = make(QStringLiteral("Bad reading"), &answer);
    EXPECT_EQ(sheet->problem(), QStringLiteral("Add a description to open your email program."));
    EXPECT_FALSE(sheet->hasChanges());
    sheet->detailField()->setPlainText(QStringLiteral("Der Betrag ist falsch"));
    sheet->openInMail();
    ASSERT_EQ(composed.size(), 1u);
    answer(false);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_TRUE(urls.front().toString(QUrl::FullyEncoded).startsWith(QStringLiteral("mailto:") + supportAddress()));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->failed());
    EXPECT_TRUE(sheet->copyButton()->isVisible());
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Your email program didn't open"));
    sheet->copyMessage();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("Quorrel feedback: Bad reading\n\nBug Report, Annoying\n\nDer Betrag ist falsch")));
    EXPECT_EQ(sheet->detailField()->toPlainText(), QStringLiteral("Der Betrag ist falsch"));
    // A later attempt that opens the composer closes the form.
    sheet->openInMail();
    answer(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
}

TEST_F(FeedbackSheetTest, CancelAsksOnlyWhenSomethingWasWritten) {
    QPointer<FeedbackSheet> sheet = make(QStringLiteral("Bad reading"));
    sheet->cancel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "only the prefilled title: no question";
    sheet = make();
    sheet->detailField()->setPlainText(QStringLiteral("etwas"));
    sheet->cancel();
    auto* ask = sheet->findChild<QMessageBox*>(QStringLiteral("feedback.discard"));
    ASSERT_TRUE(ask);
    for (QAbstractButton* button : ask->buttons())
        if (button->text() == QStringLiteral("Keep Writing")) button->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->detailField()->toPlainText(), QStringLiteral("etwas"));
    sheet->cancel();
    ask = sheet->findChild<QMessageBox*>(QStringLiteral("feedback.discard"));
    ASSERT_TRUE(ask);
    for (QAbstractButton* button : ask->buttons())
        if (button->text() == QStringLiteral("Discard")) button->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
}

} // namespace
} // namespace qor
