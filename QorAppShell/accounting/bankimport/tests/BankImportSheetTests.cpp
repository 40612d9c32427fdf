/*
 * Drives the import sheet through its widgets and public methods against a fresh library store,
 * then checks the texts it shows, the mapping it reached and the rows that land in bank_imports.
 * Most sheet tests follow one path: open() builds the sheet from bytes in memory and waits for the
 * load and the first read, settle() waits for the read after a change, then the Import button is
 * clicked and the Done callback fills a Finished the test waits for. Reads run on the task layer,
 * so a check made without its wait could see the former mapping's answer. Store, settings and
 * cached home currency are shared between the sheets of one test, which is how a second sheet
 * finds a remembered mapping or duplicate rows. The last two tests open no sheet and check the
 * plain functions that move amount columns and word the warnings.
 */
#include "guitesting/TestSupport.h"

#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "accounting/bankimport/BankColumnMapping.h"
#include "accounting/bankimport/BankImportReview.h"
#include "accounting/bankimport/BankImportSheet.h"
#include "appcore/LedgerText.h"
#include "appcore/LibraryLock.h"
#include "controls/CopyBanner.h"
#include "controls/ToneLabel.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::test {
namespace {

// Two of the three amounts are positive, so read as a card these are charges and the negative one
// is a payment. The days 15 to 17 cannot be months, so this file never raises the question of the
// day order.
const std::string cardFile = "Date,Description,Amount\n"
                             "01/15/2024,BLUE BOTTLE COFFEE,4.50\n"
                             "01/16/2024,DELTA AIR LINES,320.00\n"
                             "01/17/2024,PAYMENT THANK YOU,-500.00\n";

// Gives each test its own store and cleared settings, with helpers that hide the waiting. The
// helpers use EXPECT or return a bool, so a test that cannot go on without an answer has to wrap
// them in ASSERT itself.
class BankImportSheetTest : public ::testing::Test {
protected:
    // Order matters here: the application object must exist before any widget, and the settings
    // are cleared before a sheet can look for a remembered mapping, or the choices of one test
    // would answer the questions of the next.
    void SetUp() override {
        app();
        clearSettings();
        // Rows are measured against the home currency: with USD fixed here, a row marked EUR is
        // refused as foreign. Tests whose files are in another currency set the code again before
        // they open their sheet.
        HomeCurrency::setCachedCode("USD");
        store = makeLibraryStore();
        // The lock is shared by the whole process, so it is put back to locked, whatever the test
        // before left, and then opened with this test's store.
        LibraryLock::shared().setState(LibraryLock::State::locked);
        LibraryLock::shared().open(store);
    }
    // Some tests set EUR or AUD; dropping the cached code here keeps it from reaching tests
    // outside this fixture.
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }

    // What the Done callback reported. Tests hold it in an optional, where empty means that no
    // import has succeeded yet, so has_value() serves as the condition to wait on.
    struct Finished {
        QString summary;
        std::int64_t account = 0;
    };

    // Returns a sheet whose accounts are loaded and whose first read has ended. The timeout is an
    // EXPECT, so the sheet comes back even after a failed wait. The sheet is not shown, which is
    // why tests ask isVisibleTo(sheet): isVisible() is false for any child of a hidden window.
    std::unique_ptr<BankImportSheet> open(const std::string& bytes, std::optional<Finished>* finished = nullptr) {
        auto sheet = std::make_unique<BankImportSheet>(
            BankFile::fromBytes("statement.csv", bytes),
            [finished](const QString& summary, std::int64_t account, const BankCSVMapping&) {
                // The callback keeps the bare pointer for as long as the sheet lives, so callers
                // declare their optional before the sheet and it is destroyed after it. Without a
                // pointer the report is dropped.
                if (finished) *finished = Finished{summary, account};
            });
        // Both conditions are needed: settled() only compares the count of pending reads with
        // zero, where that count starts, so by itself it could hold before a read has begun.
        // loaded() also asks for the load's answer.
        EXPECT_TRUE(waitFor([&] { return sheet->loaded() && sheet->settled(); }, 10000));
        return sheet;
    }

    // Waits out the reads that a change set going and returns false after ten seconds. It relies
    // on the change counting its read as pending before it returns; a read begun later would be
    // missed and the old answer checked.
    bool settle(BankImportSheet& sheet) {
        return waitFor([&] { return sheet.settled(); }, 10000);
    }

    // Reads the first cell of the first row, so the query must give at least one row, as an
    // aggregate does. A value that is no integer comes back as -1, which no expected count or sum
    // in these tests equals.
    std::int64_t count(const std::string& sql) {
        return store->database().withConnection(
            [&](const SQLConnection& c) { return c.query(sql)[0][0].intValue().value_or(-1); });
    }
    // Like count(), but for text and with bound values. A first cell without text, such as
    // group_concat over no rows, comes back as an empty string and so fails the comparison with a
    // readable difference.
    std::string text(const std::string& sql, const std::vector<SQLValue>& values = {}) {
        return store->database().withConnection(
            [&](const SQLConnection& c) { return c.query(sql, values)[0][0].textValue().value_or(""); });
    }

    // Also handed to the shared lock, through which the sheet reaches the same library. Tests use
    // it to put lines in beforehand and to look at the tables after an import.
    std::shared_ptr<ImportStore> store;
};

TEST_F(BankImportSheetTest, ACardFileGoesIntoANewCardAccountAndASecondImportSkipsEveryRow) {
    std::optional<Finished> finished;
    auto sheet = open(cardFile, &finished);
    // No account holds these lines yet, so a new bank account is proposed. The test turns it into
    // a card, and waits before it checks the sign because the changed target may have the file
    // read again.
    EXPECT_EQ(sheet->target(), "new-bank");
    sheet->setTarget(QStringLiteral("new-card"));
    sheet->setIssuer(QStringLiteral("Amex"));
    ASSERT_TRUE(settle(*sheet));
    // Most amounts of a card file without known lines are positive: its charges are.
    EXPECT_TRUE(sheet->mapping().chargesPositive);
    EXPECT_EQ(sheet->importButton()->text(), "Import 3 Transactions");
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    EXPECT_EQ(finished->summary, "Imported 3 transactions");
    // Name and type are joined in the query so that one comparison covers both: the issuer given
    // above followed by Card, and a liability, since a card account holds what is owed.
    EXPECT_EQ(text("SELECT name || ' ' || type FROM accounts WHERE id = ?1", {finished->account}),
              "Amex Card liability");
    // Charges are stored as money out and the payment as money in: 4.50 becomes -450, 320.00
    // becomes -32000 and -500.00 becomes +50000, together 17550 cents.
    EXPECT_EQ(count("SELECT sum(cents) FROM bank_imports"), -450 - 32000 + 50000);
    // The recorded hash is that of the file's bytes alone: the comparison uses another file name
    // with the same contents and still has to match.
    EXPECT_EQ(text("SELECT json_extract(payload, '$.sha256') FROM custody_events WHERE type = 'bank_csv_imported'"),
              BankFile::fromBytes("again", cardFile).sha256);

    // The same bytes again: the account that now holds the lines is proposed instead of a new one,
    // and with all three rows duplicates there is nothing left to import, so the button is
    // disabled.
    auto again = open(cardFile);
    EXPECT_EQ(again->target(), QString::number(finished->account));
    EXPECT_TRUE(again->mapping().chargesPositive);
    EXPECT_EQ(again->statuses(), std::vector<BankCSV::Status>(3, BankCSV::Status::duplicate));
    EXPECT_EQ(again->importButton()->text(), "Import 0 Transactions");
    EXPECT_FALSE(again->importButton()->isEnabled());
}

TEST_F(BankImportSheetTest, TheTitleIsAHeadingAndEachPreviewRowReadsAsOneLine) {
    auto sheet = open(cardFile);
    QLabel* title = nullptr;
    // The title is found by its text, so a change of its wording shows up as a failed ASSERT below
    // and not as a null pointer used further on.
    for (auto* label : sheet->findChildren<QLabel*>())
        if (label->text() == "Review Import") title = label;
    ASSERT_TRUE(title);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(title);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->role(), QAccessible::Heading);
    EXPECT_EQ(spoken->text(QAccessible::Name), "Review Import");

    auto* preview = sheet->findChild<BankPreviewModel*>();
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->rowCount(), 3);
    // Preview rows count from 0 without the header, so row 1 is the second transaction of the
    // file.
    const QString line = preview->index(1, 0).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(line.contains("DELTA AIR LINES") && line.contains("320.00")) << line.toStdString();
    // The last column must speak the same text as the first: a screen reader then says the whole
    // line whichever cell of the row has the focus.
    EXPECT_EQ(preview->index(1, 3).data(Qt::AccessibleTextRole).toString(), line);
}

TEST_F(BankImportSheetTest, LinesAnotherAccountHoldsAndRowsInAnotherCurrencyAreNamed) {
    const std::int64_t checking = count("SELECT id FROM accounts WHERE code = '1000'");
    // Puts two lines into the checking account straight through the store, with date, description
    // and amount in columns 0, 1 and 2, so that the sheet meets them as lines already held.
    store->bankLines().importBankCSV("Date,Description,Amount\n2024-03-05,Rent,-900.00\n2024-03-06,Gym,-30.00\n",
                                     BankCSV::columns(0, 1, 2), checking);
    // Each row serves one warning: the first two are held already, the third is in a foreign
    // currency and the last has a word for a date. Row numbers in the texts count the header as
    // row 1, so the hotel is row 4 and the bakery row 5.
    auto sheet = open("Date,Description,Amount,Currency\n"
                      "2024-03-05,Rent,-900.00,USD\n"
                      "2024-03-06,Gym,-30.00,USD\n"
                      "2024-03-07,Hotel Lyon,-120.00,EUR\n"
                      "yesterday,Bakery,-3.00,USD\n");
    // The account that already holds two of the lines is proposed. Turning to a new bank account
    // then makes those two a double count, which is what the first warning says.
    EXPECT_EQ(sheet->target(), QString::number(checking));
    sheet->setTarget(QStringLiteral("new-bank"));
    ASSERT_TRUE(settle(*sheet));
    // The whole list is compared, so the order of the warnings is fixed too: held rows, unreadable
    // rows, foreign rows.
    EXPECT_EQ(sheet->shownWarnings(),
              (QStringList{"2 of these rows are already in Checking Account. Importing them here counts them twice.",
                           "Can't read the date in row 5, so it won't be imported. Check those rows in the file.",
                           "Row 4 is in EUR, not USD, so it won't be imported: amounts aren't converted."}));
}

// A bank's own export with named-month days: the readable rows go in, the unreadable one is shown
// with why, and the summary counts it.
TEST_F(BankImportSheetTest, NamedMonthDaysImportAndAnUnreadableRowIsShownWithItsReason) {
    // The file mixes what a real export may hold: line ends of two characters, a quoted amount
    // with a comma in it, letters beyond ASCII, and a day that no calendar has. With the header as
    // row 1, the impossible day stands in row 4.
    const std::string statement = "Date,Type,Description,Paid out,Paid in,Balance\r\n"
                                  "05 Mar 2026,DEB,TESCO STORES 3297,23.45,,1976.55\r\n"
                                  "06 Mar 2026,FPI,ACME LTD SALARY,,\"2,150.00\",4126.55\r\n"
                                  "31 Feb 2026,DD,THAMES WATER,33.34,,4093.21\r\n"
                                  "07 Mar 2026,DEB,PRÊT À MANGER,6.95,,4086.26\r\n";
    std::optional<Finished> finished;
    auto sheet = open(statement, &finished);
    sheet->setIssuer(QStringLiteral("Barclays"));
    ASSERT_TRUE(settle(*sheet));
    // Statuses exist for the lines that were read, not for the refused row, so four data rows give
    // three of them.
    EXPECT_EQ(sheet->statuses(), std::vector<BankCSV::Status>(3, BankCSV::Status::new_));
    EXPECT_EQ(sheet->shownWarnings(),
              QStringList{"Can't read the date in row 4, so it won't be imported. Check those rows in the file."});
    QStringList samples;
    // Collects the labels of the refused rows that are not hidden. isHidden() looks at the label's
    // own state, so it answers rightly though the sheet is not on screen.
    for (const auto* label : sheet->findChildren<ToneLabel*>(QStringLiteral("bankImportRejectedRow")))
        if (!label->isHidden()) samples << label->text();
    // A sample is the reason followed by the cells joined with bars. An empty cell keeps its
    // place, which is why two spaces stand between the bars after 33.34.
    EXPECT_EQ(samples,
              QStringList{"Row 4: can't read the date \u201C31 Feb 2026\u201D \u2014 31 Feb 2026 | DD | THAMES "
                          "WATER | 33.34 |  | 4093.21"});
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    EXPECT_EQ(finished->summary, "Imported 3 transactions \u00B7 1 row couldn't be read");
    // Money paid out is stored negative and money paid in positive: 23.45 gives -2345, 2,150.00
    // gives 215000 and 6.95 gives -695. The inner query sorts first, so that group_concat meets
    // the rows in date order.
    EXPECT_EQ(text("SELECT group_concat(date || ' ' || cents, '; ') FROM (SELECT * FROM bank_imports ORDER BY date)"),
              "2026-03-05 -2345; 2026-03-06 215000; 2026-03-07 -695");
}

// The import takes the lines the preview shows: it waits for the read of a changed mapping and
// then stores what that read made of the file.
TEST_F(BankImportSheetTest, TheImportWaitsForTheNewestReadAndStoresItsLines) {
    std::optional<Finished> finished;
    auto sheet = open("Date,Description,Amount\n03/05/2024,Rent,-900.00\n04/05/2024,Gym,-30.00\n", &finished);
    sheet->setIssuer(QStringLiteral("Chase"));
    ASSERT_TRUE(settle(*sheet));
    // Dates that read either way are not imported before the person says how they read; turning
    // the day order is saying so.
    EXPECT_TRUE(sheet->asksDayOrder());
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    // Turns the day order from whatever the guess was, so the test holds for either guess.
    // setMapping counts the turn as the person's answer, which ends the question.
    BankCSVMapping turned = sheet->mapping();
    turned.dayFirst = !turned.dayFirst;
    sheet->setMapping(turned);
    EXPECT_FALSE(sheet->importButton()->isEnabled()) << "the preview still shows the former mapping's lines";
    ASSERT_TRUE(settle(*sheet));
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    // Read with the day first, 03/05 and 04/05 are 3 and 4 May; with the month first they are 5
    // March and 5 April. The expectation follows the mapping that was set, not the guess before
    // it.
    EXPECT_EQ(text("SELECT group_concat(date, ' ') FROM (SELECT date FROM bank_imports ORDER BY date)"),
              turned.dayFirst ? "2024-05-03 2024-05-04" : "2024-03-05 2024-04-05");
}

TEST_F(BankImportSheetTest, AFailedImportIntoANewAccountLeavesNoAccountAndARetryMakesOne) {
    // A new library already has accounts of its own, so the check after the failure compares with
    // this count and not with zero.
    const std::int64_t accountsBefore = count("SELECT count(*) FROM accounts");
    // Makes each insert of a bank line fail inside the database. A temporary trigger exists for
    // the connection that created it, so the refusal works because the import writes through that
    // same connection; it is dropped below under the temp schema.
    store->database().withConnection([](const SQLConnection& c) {
        c.execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON bank_imports BEGIN SELECT RAISE(ABORT, 'full'); END");
    });
    std::optional<Finished> finished;
    auto sheet = open(cardFile, &finished);
    sheet->setIssuer(QStringLiteral("Chase"));
    ASSERT_TRUE(settle(*sheet));
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return sheet->error().has_value(); }, 10000));
    EXPECT_FALSE(finished);
    // The new account and its lines stand or fall together: with the lines refused, neither the
    // funding account nor its ledger account may remain. Otherwise each retry would leave another
    // empty account behind.
    EXPECT_EQ(count("SELECT count(*) FROM funding_accounts"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM accounts"), accountsBefore);
    // The target has to stay a new account and the button enabled, since the retry below clicks
    // again on the same sheet without setting anything.
    EXPECT_EQ(sheet->target(), "new-bank");
    EXPECT_TRUE(sheet->importButton()->isEnabled());

    store->database().withConnection([](const SQLConnection& c) { c.execute("DROP TRIGGER temp.refuse"); });
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    // The reported account is compared with the first funding account, which settles the matter
    // only together with the next check that there is just one.
    EXPECT_EQ(finished->account, count("SELECT account_id FROM funding_accounts"));
    EXPECT_EQ(count("SELECT count(*) FROM funding_accounts"), 1);
    // A bank account made from an issuer ends in Account, where a card made the same way ends in
    // Card.
    EXPECT_EQ(text("SELECT name FROM accounts WHERE id = ?1", {finished->account}), "Chase Account");
    EXPECT_EQ(count("SELECT count(*) FROM bank_imports WHERE account_id = " + std::to_string(finished->account)), 3);
}

TEST_F(BankImportSheetTest, TheConfirmedMappingIsRememberedUnderItsHeaderWhateverItsCells) {
    // The cells hold the three characters that bankMappingSettingsKey writes in another form: a
    // slash, a backslash and a percent sign.
    const std::string header = "Date/Time,Payee\\Name,Amount %\n";
    std::optional<Finished> finished;
    auto sheet = open(header + "2024-01-05,Coffee,4.50\n2024-01-06,Tea,2.00\n", &finished);
    // Each column is set by hand, so the test does not depend on what is guessed for such odd
    // header cells. The day order does nothing for dates that begin with the year; it is set as a
    // mark that a later sheet can be seen to have taken over.
    BankCSVMapping chosen = sheet->mapping();
    chosen.date = 0;
    chosen.description = 1;
    chosen.amount = 2;
    chosen.hasHeader = true;
    chosen.dayFirst = true;
    sheet->setMapping(chosen);
    ASSERT_TRUE(settle(*sheet));
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    // QSettings takes a slash in a key as the border of a group, so a header cell stored with its
    // slash as it is would show up here as a group.
    EXPECT_TRUE(QSettings().childGroups().isEmpty());

    // The same header under a title line: found with its row.
    auto later = open("Card export\n" + header + "2024-02-01,Cake,9.00\n");
    // Header rows count from 0: the title line is row 0 and the remembered header is found in row
    // 1. The day order set by hand above then shows that the mapping came from memory.
    EXPECT_EQ(later->mapping().headerRow, 1);
    EXPECT_TRUE(later->mapping().dayFirst);
    // The slash becomes %2F and the backslash %5C. The text %2F that was there already becomes
    // %252F, since its percent sign is written as %25, so it cannot meet the key of a cell with a
    // real slash.
    EXPECT_EQ(bankMappingSettingsKey("bankCSVColumns.a/b,c\\d,e%2F"), "bankCSVColumns.a%2Fb,c%5Cd,e%252F");
}

TEST_F(BankImportSheetTest, AChosenFileOpensTheSheetAndAnUnreadableOneSaysWhy) {
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("card.csv")),
                  large = folder.filePath(QStringLiteral("big.csv"));
    {
        // The files close as this block ends, so their contents have left Qt's buffers before a
        // read on another thread opens them.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(cardFile));
        QFile big(large);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One byte over the limit is enough. Setting the size makes the file that long without
        // writing its contents, so the test stays quick.
        big.resize(static_cast<qint64>(BankFile::sizeLimit) + 1);
    }
    QWidget window;
    // Chooses a path by sending the dialog's own signal, so no file view has to be operated. The
    // chooser is found as the child of the window it was shown over. An ASSERT in here leaves this
    // lambda, not the test.
    const auto choose = [&](const QString& path) {
        BankImportSheet::chooseAndPresent({}, &window);
        auto* chooser = window.findChild<QFileDialog*>();
        ASSERT_TRUE(chooser);
        emit chooser->fileSelected(path);
        chooser->close();
    };
    choose(large);
    ASSERT_TRUE(waitFor([&] { return window.findChild<QMessageBox*>() != nullptr; }, 10000));
    EXPECT_TRUE(window.findChild<QMessageBox*>()->text().startsWith("This file is larger than 256 MB"));
    EXPECT_EQ(window.findChild<BankImportSheet*>(), nullptr);
    // The next wait looks for any message box under the window; the box of the large file, left in
    // place, would satisfy it at once.
    delete window.findChild<QMessageBox*>();
    // A named pipe is refused as it opens, and so never holds the read, nor the quit behind it.
    const QString pipe = folder.filePath(QStringLiteral("statement.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    choose(pipe);
    // The result is kept, not asserted at once, because a read that hangs on the pipe has to be
    // released first: opening a pipe for reading waits until somebody opens it for writing.
    const bool answered = waitFor([&] { return window.findChild<QMessageBox*>() != nullptr; }, 10000);
    if (!answered) {
        // A writer that writes nothing lets the waiting open go, so that the quit does not wait for good.
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // An open for writing that does not wait fails when nobody is reading, and then there is
        // nothing to close. When it succeeds, the waiting open has returned, and this close lets
        // the reader come to the end of the file.
        if (writer >= 0) ::close(writer);
        // The read under way is known by an object of this name below the window; once that is
        // gone, the task layer no longer holds the pipe and the test can fail without blocking the
        // quit.
        ASSERT_TRUE(waitFor([&] { return window.findChild<QObject*>("bankFileReading") == nullptr; }, 60000));
    }
    ASSERT_TRUE(answered) << "no answer 10 seconds after choosing a named pipe, its read still under way";
    EXPECT_TRUE(
        window.findChild<QMessageBox*>()->text().startsWith("This is a named pipe, a socket or a device, not a file"))
        << window.findChild<QMessageBox*>()->text().toStdString();
    EXPECT_EQ(window.findChild<BankImportSheet*>(), nullptr);
    // After two refusals a readable file still opens a sheet, from the same window and through the
    // same chooser.
    choose(good);
    ASSERT_TRUE(waitFor([&] { return window.findChild<BankImportSheet*>() != nullptr; }, 10000));
}

// The chooser opens where a person keeps such files: the folder the last one came from while it is
// there, else the downloads folder, else home; never the folder the application started in.
TEST_F(BankImportSheetTest, TheChooserOpensInTheFolderOfTheLastFileElseTheDownloads) {
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("card.csv"));
    {
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(cardFile));
    }
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Works out the expected start folder on the machine that runs the test: the downloads folder
    // if it exists, otherwise home.
    const QString fallback = QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
    QWidget window;
    // Shows the chooser and says where it opened. A missing chooser gives an empty string, which
    // equals none of the folders compared.
    const auto opened = [&] {
        BankImportSheet::chooseAndPresent({}, &window);
        QFileDialog* chooser = window.findChild<QFileDialog*>();
        return chooser ? chooser->directory().absolutePath() : QString();
    };
    // SetUp cleared the settings, so no earlier file can give a folder here and the fallback must
    // be used.
    EXPECT_EQ(opened(), QDir(fallback).absolutePath());
    emit window.findChild<QFileDialog*>()->fileSelected(good);
    window.findChild<QFileDialog*>()->close();
    // Waiting for the sheet makes sure the choice has been dealt with to its end before the
    // chooser is opened again; the sheet is then deleted to leave the window as it was.
    ASSERT_TRUE(waitFor([&] { return window.findChild<BankImportSheet*>() != nullptr; }, 10000));
    delete window.findChild<BankImportSheet*>();
    EXPECT_EQ(opened(), QDir(folder.path()).absolutePath()) << "the folder of the last file";
    window.findChild<QFileDialog*>()->close();
    // The remembered path now points at nothing, so the next opening has to notice that and fall
    // back, not offer a folder that is gone.
    ASSERT_TRUE(folder.remove());
    EXPECT_EQ(opened(), QDir(fallback).absolutePath()) << "a folder since removed";
    window.findChild<QFileDialog*>()->close();
}

// One chooser serves every window: a window's close, with the chooser closed or still open over
// it, leaves the chooser, so that the close neither deletes it nor waits for its folder thread, and
// the next window shows the same one.
TEST_F(BankImportSheetTest, TheChooserOutlivesTheWindowsItIsShownOver) {
    // A QPointer turns null when its object is deleted, so it can be asked after the window is
    // gone whether the chooser survived. A plain pointer could not tell.
    QPointer<QFileDialog> chooser;
    for (const bool closedFirst : {true, false}) {
        SCOPED_TRACE(closedFirst ? "closed before its window" : "open as its window closes");
        auto window = std::make_unique<QWidget>();
        BankImportSheet::chooseAndPresent({}, window.get());
        QFileDialog* shown = window->findChild<QFileDialog*>();
        ASSERT_TRUE(shown && shown->isVisible());
        // In the first round there is nothing to compare with; in the second, the chooser shown
        // over a new window must be the object that outlived the first window.
        if (chooser) {
            EXPECT_EQ(shown, chooser.data()) << "the next window shows the same chooser";
        }
        chooser = shown;
        if (closedFirst) chooser->close();
        // Deleting a widget deletes its children, so the chooser lives on only if it was taken out
        // of the window in time. Afterwards it has no parent, is hidden and is still the one the
        // application hands out.
        window.reset();
        ASSERT_TRUE(chooser) << "the window's close left the chooser";
        EXPECT_EQ(chooser->parentWidget(), nullptr);
        EXPECT_FALSE(chooser->isVisible());
        EXPECT_EQ(BankImportSheet::chooser(), chooser.data());
    }
}

// The texts of the labels that would be on screen if the sheet were. A null name, QString(),
// matches labels of any object name, and tests use that to find a summary among all the texts.
QStringList visibleTexts(QWidget& sheet, const QString& name) {
    QStringList texts;
    for (const auto* label : sheet.findChildren<ToneLabel*>(name))
        if (label->isVisibleTo(&sheet)) texts << label->text();
    return texts;
}

// Finds a picker by the title its accessible name begins with; the colon keeps a short title from
// matching a longer one. The pickers are made again when the mapping changes, so the result is to
// be fetched anew after each change. A null result means that no such picker is offered.
PopupSelect* picker(QWidget& sheet, const QString& title) {
    for (auto* select : sheet.findChildren<PopupSelect*>())
        if (select->accessibleName().startsWith(title + QStringLiteral(":")) && select->isVisibleTo(&sheet))
            return select;
    return nullptr;
}

// Picks an option as its menu would, by triggering the action whose data is the value: a column's
// number as text, an empty string for no column, or a column with a way of reading, such as 4:add.
// A failed check here ends this function and not the calling test.
void choose(PopupSelect* select, const QString& value) {
    ASSERT_TRUE(select);
    // The return leaves the loop as soon as the option is triggered: the change may replace the
    // pickers, and the list walked here belongs to one of them.
    for (QAction* option : select->options()->actions())
        if (option->data().toString() == value) return option->trigger();
    FAIL() << "no option " << value.toStdString();
}

// The sheet as a person sees it, light and dark, wide and narrow; saved as pictures into the folder
// that QOR_SCREENSHOTS names, when it names one.
TEST_F(BankImportSheetTest, ScreensDrawInBothAppearances) {
    const std::int64_t checking = count("SELECT id FROM accounts WHERE code = '1000'");
    BankCSVMapping dayFirst = BankCSV::columns(0, 1, 2);
    dayFirst.dayFirst = true;
    // The first line of the statement below is put into the checking account, day first and with a
    // decimal comma, so that a new bank account as the target makes the sheet show its warning
    // about rows held elsewhere.
    store->bankLines().importBankCSV("Date;Description;Amount\n05.03.2024;Albert Heijn 1234;-23,45\n", dayFirst,
                                     checking);
    // Brings several notices into one picture: two title lines before the header, a row in a
    // foreign currency, a word in place of a date and a line the checking account holds already.
    const std::string semicolons = "Account statement;;;\nIBAN NL91 ABNA 0417 1643 00;;;\n"
                                   "Date;Description;Amount;Currency\n"
                                   "05.03.2024;Albert Heijn 1234;-23,45;USD\n"
                                   "06.03.2024;NS Groep Utrecht;-12,80;USD\n"
                                   "07.03.2024;Salaris Maart;2.150,00;USD\n"
                                   "08.03.2024;Hotel Lyon;-120,00;EUR\n"
                                   "gisteren;Bakkerij;-3,00;USD\n";
    // Record types beside a balance column: the pickers of the record-type column and of the lines' type.
    const std::string coded = "Tipo;Data;Descrizione;Importo;Saldo\n"
                              "10;01/03/2024;;;1.000,00\n"
                              "20;14/03/2024;PAGAMENTO POS FORNO ROSSI;-6,20;993,80\n"
                              "20;15/03/2024;ACCREDITO STIPENDIO;1.780,00;2.773,80\n"
                              "20;18/03/2024;BOLLETTA LUCE;-48,30;2.725,50\n"
                              "86;31/03/2024;;;2.725,50\n";
    const QString folder = qEnvironmentVariable("QOR_SCREENSHOTS");
    // Shows the sheet and lets the pending events run, so that it is laid out before it is drawn
    // into an image. The drawing is tested in each run; a picture is written when a folder is
    // named.
    const auto picture = [&](BankImportSheet& sheet, const QString& name) {
        sheet.show();
        QApplication::processEvents();
        const QImage image = sheet.grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (!folder.isEmpty()) image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    // The appearance belongs to the whole application, so it is applied before the sheets of a
    // round are made and set back to light after the loop, or later tests would be drawn dark.
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        const QString suffix = appearance == AppAppearance::dark ? QStringLiteral("-dark") : QString();
        auto warnings = open(semicolons);
        warnings->setTarget(QStringLiteral("new-bank"));
        ASSERT_TRUE(settle(*warnings));
        warnings->resize(760, 900);
        picture(*warnings, QStringLiteral("import-semicolons") + suffix);
        auto card = open(cardFile);
        card->setTarget(QStringLiteral("new-card"));
        card->setIssuer(QStringLiteral("Amex"));
        ASSERT_TRUE(settle(*card));
        card->resize(700, 760);
        picture(*card, QStringLiteral("import-new-card") + suffix);
        for (const int width : {760, 600}) {
            auto types = open(coded);
            // Column 0 is taken as the record type, and 20, which stands on the three rows with
            // movements, as the type of the lines; 10 and 86 carry the balances at either end.
            EXPECT_EQ(picker(*types, QStringLiteral("Record type"))->selection(), "0");
            EXPECT_EQ(picker(*types, QStringLiteral("Type of transactions"))->selection(), "20");
            types->resize(width, 760);
            picture(*types, QStringLiteral("import-record-types") +
                                (width < 760 ? QStringLiteral("-narrow") : QString()) + suffix);
        }
    }
    AppAppearances::apply(AppAppearance::light);
}

// Dates that read either way are shown both ways and asked about before Import; the answer reads the
// rows and is remembered with the mapping, so the next file of that layout is read without asking.
TEST_F(BankImportSheetTest, DatesThatReadEitherWayAreAskedAboutAndTheAnswerIsRemembered) {
    // Kept apart because the second file must have the same header: a mapping is remembered under
    // the header it was confirmed for.
    const std::string header = "Date,Description,Amount\n";
    std::optional<Finished> finished;
    // In both rows day and month are at most 12, so nothing in the file decides between the two
    // readings.
    auto sheet = open(header + "03/04/2024,Corner Cafe,-4.50\n04/05/2024,Rent,-900.00\n", &finished);
    sheet->setIssuer(QStringLiteral("Chase"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(sheet->asksDayOrder());
    auto* question = sheet->findChild<QWidget*>(QStringLiteral("bankImportDayOrder"));
    ASSERT_TRUE(question && question->isVisibleTo(sheet.get()));
    QStringList cells;
    // The question shows its first date in both readings, 3 April with the day first and 4 March
    // with the month first, so the person can compare them with what they know of the transaction.
    for (const auto* label : question->findChildren<ToneLabel*>()) cells << label->text();
    EXPECT_TRUE(cells.contains("03/04/2024") && cells.contains("Apr 3, 2024") && cells.contains("Mar 4, 2024"))
        << cells.join(" | ").toStdString();
    auto* dayFirst = sheet->findChild<QRadioButton*>(QStringLiteral("bankImportDayFirst"));
    auto* monthFirst = sheet->findChild<QRadioButton*>(QStringLiteral("bankImportMonthFirst"));
    ASSERT_TRUE(dayFirst && monthFirst);
    EXPECT_EQ(dayFirst->text(), "Day first: 03/04/2024 is Apr 3, 2024");
    EXPECT_FALSE(dayFirst->isChecked() || monthFirst->isChecked()) << "no answer is given for the person";
    EXPECT_FALSE(sheet->importButton()->isEnabled());

    dayFirst->click();
    ASSERT_TRUE(settle(*sheet));
    EXPECT_FALSE(sheet->asksDayOrder());
    EXPECT_TRUE(question->isVisibleTo(sheet.get())) << "the question stays, so that the answer can be changed";
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    // The answer of day first decides what is stored: 03/04 goes in as 3 April and 04/05 as 4 May.
    EXPECT_EQ(text("SELECT group_concat(date, ' ') FROM (SELECT date FROM bank_imports ORDER BY date)"),
              "2024-04-03 2024-05-04");

    // 05/06 could be read either way as well. That nothing is asked, and the question is not even
    // visible, shows that the order came with the remembered mapping.
    auto later = open(header + "05/06/2024,Corner Cafe,-3.80\n");
    EXPECT_FALSE(later->asksDayOrder());
    EXPECT_TRUE(later->mapping().dayFirst);
    EXPECT_FALSE(later->findChild<QWidget*>(QStringLiteral("bankImportDayOrder"))->isVisibleTo(later.get()));
}

// A header whose date column reads as no date: the sheet says so and opens the date picker rather
// than refusing every row; a date pattern then reads the rows, and one that cannot is named.
TEST_F(BankImportSheetTest, WithNoDateColumnTheSheetAsksForItAndAPatternReadsTheDates) {
    std::optional<Finished> finished;
    auto sheet =
        open("Fecha,Concepto,Importe\n14/2024/03,MERCADONA 0123,-23.45\n15/2024/03,NOMINA MARZO,1850.00\n", &finished);
    sheet->setIssuer(QStringLiteral("Santander"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(sheet->asksDateColumn());
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("bankImportDateNotice"))->isVisibleTo(sheet.get()));
    EXPECT_TRUE(visibleTexts(*sheet, QStringLiteral("bankImportRejectedRow")).isEmpty());
    // While no date column is known, the rows are offered as plain samples with their cells and
    // without a reason, since a reason would blame each row for a column not yet chosen.
    EXPECT_EQ(
        visibleTexts(*sheet, QStringLiteral("bankImportSampleRow")),
        (QStringList{"Row 2: 14/2024/03 | MERCADONA 0123 | -23.45", "Row 3: 15/2024/03 | NOMINA MARZO | 1850.00"}));
    EXPECT_FALSE(sheet->shownWarnings().join(' ').contains("Can't read"));
    // focusWidget() names the child that has the focus within the sheet, also while the sheet is
    // not on screen, so the jump to the date picker can be checked here.
    EXPECT_EQ(sheet->focusWidget(), picker(*sheet, QStringLiteral("Date")));
    EXPECT_FALSE(sheet->importButton()->isEnabled());

    auto* pattern = sheet->findChild<QLineEdit*>(QStringLiteral("bankImportDatePattern"));
    ASSERT_TRUE(pattern);
    // A pattern without a year cannot give a date, so it has to be refused with an explanation,
    // and the sheet goes on asking for the date column.
    pattern->setText(QStringLiteral("dd/MM"));
    // Setting a line edit's text from code does not count as finished editing, so the signal is
    // sent by hand, as leaving the field would send it.
    emit pattern->editingFinished();
    EXPECT_EQ(visibleTexts(*sheet, QStringLiteral("bankImportDatePatternProblem")),
              QStringList{"A date pattern needs d for the day, M for the month and y for the year, such as "
                          "dd/yyyy/MM or d MMM yyyy."});
    EXPECT_TRUE(sheet->asksDateColumn());

    // The day stands first, then the year, then the month: 14/2024/03 is read as 14 March 2024.
    // With that, both rows become lines and the samples disappear.
    pattern->setText(QStringLiteral("dd/yyyy/MM"));
    emit pattern->editingFinished();
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(visibleTexts(*sheet, QStringLiteral("bankImportSampleRow")).isEmpty());
    EXPECT_FALSE(sheet->asksDateColumn());
    EXPECT_EQ(sheet->mapping().datePattern, "dd/yyyy/MM");
    EXPECT_EQ(sheet->importButton()->text(), "Import 2 Transactions");
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    EXPECT_EQ(text("SELECT group_concat(date || ' ' || cents, '; ') FROM (SELECT * FROM bank_imports ORDER BY date)"),
              "2024-03-14 -2345; 2024-03-15 185000");
}

// The date pattern follows the date column the person picks: guessed again for it, so that the
// rows of another column are read as that column writes them; a pattern the person typed stays.
TEST_F(BankImportSheetTest, ThePatternOfAnotherDateColumnIsGuessedForItUnlessTyped) {
    HomeCurrency::setCachedCode("EUR");
    std::optional<Finished> finished;
    // Two date columns that need different readings: the first writes the month as a Dutch word,
    // once with a full stop, the second in digits.
    auto sheet = open("Datum;Valutadatum;Omschrijving;Bedrag\n"
                      "14 mrt 2024;15/03/2024;Bakkerij De Korenschoof;-4,35\n"
                      "2 apr 2024;03/04/2024;Salaris maart;2.410,00\n"
                      "3 okt. 2024;04/10/2024;Gemeente belastingen;-118,20\n",
                      &finished);
    sheet->setIssuer(QStringLiteral("ING"));
    ASSERT_TRUE(settle(*sheet));
    ASSERT_EQ(sheet->mapping().date, 0);
    // Month words of the languages banks write are read without a pattern.
    ASSERT_EQ(sheet->mapping().datePattern, std::nullopt);
    // The block of pickers is made again at each change: the field shown is the newest one.
    const auto patternField = [&] {
        // Takes the last visible field of that name, and stays null when there is none, so callers
        // have to ask for it again after each change of the mapping.
        QLineEdit* shown = nullptr;
        for (auto* field : sheet->findChildren<QLineEdit*>(QStringLiteral("bankImportDatePattern")))
            if (field->isVisibleTo(sheet.get())) shown = field;
        return shown;
    };
    ASSERT_TRUE(patternField());
    EXPECT_EQ(patternField()->text(), "");
    // The dates as the preview shows them, joined into one string, so that a column read wrongly
    // shows all of its rows in the failure.
    const auto dates = [&] {
        QStringList shown;
        auto* preview = sheet->findChild<BankPreviewModel*>();
        for (int row = 0; row < preview->rowCount(); ++row) shown << preview->index(row, 0).data().toString();
        return shown.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(dates(), "Mar 14, 2024, Apr 2, 2024, Oct 3, 2024");

    // The value dates are written with digits, the day first: no pattern, and no row refused.
    choose(picker(*sheet, QStringLiteral("Date")), QStringLiteral("1"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(sheet->mapping().datePattern, std::nullopt);
    // 15/03/2024 can be read with the day first alone, and that decides the column: 03/04 in the
    // next row then means 3 April, with no need to ask.
    EXPECT_TRUE(sheet->mapping().dayFirst);
    EXPECT_EQ(patternField()->text(), "");
    EXPECT_TRUE(visibleTexts(*sheet, QStringLiteral("bankImportRejectedRow")).isEmpty());
    EXPECT_FALSE(sheet->shownWarnings().join(' ').contains("Can't read"))
        << sheet->shownWarnings().join(' ').toStdString();
    EXPECT_EQ(dates(), "Mar 15, 2024, Apr 3, 2024, Oct 4, 2024");

    // Back to the month words: read again as before.
    choose(picker(*sheet, QStringLiteral("Date")), QStringLiteral("0"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(sheet->mapping().datePattern, std::nullopt);
    EXPECT_EQ(dates(), "Mar 14, 2024, Apr 2, 2024, Oct 3, 2024");

    // A pattern the person typed stays with the next column, whose rows then say why they don't read.
    QLineEdit* pattern = patternField();
    // Typed by hand, the pattern is marked as the person's own. It therefore stays when the other
    // date column is picked, where it does not fit, and the rows say so.
    pattern->setText(QStringLiteral("d MMM. yyyy"));
    emit pattern->editingFinished();
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(sheet->mapping().datePatternTyped);
    choose(picker(*sheet, QStringLiteral("Date")), QStringLiteral("1"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(sheet->mapping().datePattern, "d MMM. yyyy");
    // Asking for value(0) gives an empty string if no row was refused, so the comparison fails
    // properly instead of reading past the end of the list.
    EXPECT_EQ(visibleTexts(*sheet, QStringLiteral("bankImportRejectedRow")).value(0),
              "Row 2: can't read the date \u201C15/03/2024\u201D as d MMM. yyyy \u2014 14 mrt 2024 | 15/03/2024 | "
              "Bakkerij De Korenschoof | -4,35");

    // Emptied, the field leaves the dates to the guess, which reads the value dates again.
    pattern = patternField();
    // An empty field takes back the typed mark, and with it the hold over the guess: the digits of
    // the second column are read again as at first.
    pattern->setText(QString());
    emit pattern->editingFinished();
    ASSERT_TRUE(settle(*sheet));
    EXPECT_FALSE(sheet->mapping().datePatternTyped);
    EXPECT_EQ(dates(), "Mar 15, 2024, Apr 3, 2024, Oct 4, 2024");
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    // The value dates are stored, not the booking dates, and the amounts are read with a decimal
    // comma: -4,35 gives -435, 2.410,00 gives 241000 and -118,20 gives -11820.
    EXPECT_EQ(text("SELECT group_concat(date || ' ' || cents, '; ') FROM (SELECT * FROM bank_imports ORDER BY date)"),
              "2024-03-15 -435; 2024-04-03 241000; 2024-10-04 -11820");
}

// A day order belongs to its date column: the order remembered for one column is not taken for
// another the person picks, whose own dates, read either way, are asked about as at a first look.
TEST_F(BankImportSheetTest, AnotherDateColumnPickedIsAskedAboutThoughTheFormerOnesOrderWasRemembered) {
    const std::string header = "Booking date,Value date,Description,Amount\n";
    std::optional<Finished> finished;
    // The first import is there to have an order remembered for the booking date: it is asked
    // about, answered with day first and confirmed by importing.
    auto first = open(header + "03/04/2024,03/04/2024,Corner Cafe,-4.50\n", &finished);
    first->setIssuer(QStringLiteral("Chase"));
    ASSERT_TRUE(settle(*first));
    ASSERT_TRUE(first->asksDayOrder());
    first->chooseDayOrder(true);
    ASSERT_TRUE(settle(*first));
    first->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));

    // Emptied before the second import: with the first report still in it, the wait below would
    // end at once and the table be read too early.
    finished.reset();
    auto sheet = open(header + "05/04/2024,06/07/2024,Rent,-900.00\n07/04/2024,06/08/2024,Gym,-30.00\n", &finished);
    ASSERT_TRUE(settle(*sheet));
    EXPECT_FALSE(sheet->asksDayOrder()) << "the booking dates' order is remembered";
    // The value dates can be read either way too, so the order known for the booking dates must
    // not be passed on. Neither radio button may be checked, and the import waits again.
    choose(picker(*sheet, QStringLiteral("Date")), QStringLiteral("1"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(sheet->asksDayOrder());
    EXPECT_FALSE(sheet->mapping().dayOrderKnown);
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("bankImportDayOrder"))->isVisibleTo(sheet.get()));
    EXPECT_FALSE(sheet->findChild<QRadioButton*>(QStringLiteral("bankImportDayFirst"))->isChecked());
    EXPECT_FALSE(sheet->findChild<QRadioButton*>(QStringLiteral("bankImportMonthFirst"))->isChecked());
    EXPECT_FALSE(sheet->importButton()->isEnabled());

    // The opposite answer to the one remembered for the other column, so that an order wrongly
    // carried over would show in the dates: 06/07 is stored as 7 June and 06/08 as 8 June.
    sheet->findChild<QRadioButton*>(QStringLiteral("bankImportMonthFirst"))->click();
    ASSERT_TRUE(settle(*sheet));
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    // Amounts below -500 leave out the -450 that came in with the first import, so the query sees
    // the two lines of the second.
    EXPECT_EQ(
        text("SELECT group_concat(date || ' ' || cents, '; ') FROM (SELECT * FROM bank_imports WHERE cents < -500 "
             "ORDER BY date)"),
        "2024-06-07 -90000; 2024-06-08 -3000");
}

// A tab-separated file under a title line that names no separator: choosing Tab splits it anew and
// its columns are guessed again.
TEST_F(BankImportSheetTest, ChoosingTabSplitsTheFileAnew) {
    // The commas in the amounts and in one description make it possible to split this file
    // wrongly, and the title line has nothing that would point to tabs.
    auto sheet = open("Statement of account 12345678\n"
                      "Date\tDescription\tAmount\n"
                      "2024-03-14\tMONTHLY RENT\t-1,250.00\n"
                      "2024-03-15\tSALARY, ACME\t3,100.50\n");
    ASSERT_TRUE(settle(*sheet));
    // As first split, no row becomes a line. This is what the person sees before choosing the
    // separator.
    EXPECT_TRUE(sheet->statuses().empty());
    choose(picker(*sheet, QStringLiteral("Separator")), QStringLiteral("\t"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(sheet->mapping().delimiter, "\t");
    // The columns are guessed again on the new split: the title stays one cell in row 0 and the
    // header is found in row 1.
    EXPECT_EQ(sheet->mapping().headerRow, 1);
    auto* preview = sheet->findChild<BankPreviewModel*>();
    ASSERT_EQ(preview->rowCount(), 2);
    // The comma within the description survives, since the file is now divided at tabs alone.
    EXPECT_EQ(preview->index(1, 1).data().toString(), "SALARY, ACME");
    EXPECT_EQ(sheet->importButton()->text(), "Import 2 Transactions");
}

// A file whose amounts do not take its own running balance along, or do not reach the closing
// balance it states, says so before Import; one whose amounts do says that too, quietly. The rows
// that are no transactions are listed with why, and counted.
TEST_F(BankImportSheetTest, AFileWhoseAmountsDisagreeWithItsOwnBalancesIsFlaggedBeforeImport) {
    HomeCurrency::setCachedCode("EUR");
    // A statement whose figures can be followed: 1.000,00 less 3,80 is 996,20, and with 2.150,00
    // added 3.146,20. Each file below adds its own last line and closing balance.
    const std::string header = "Buchungstag;Verwendungszweck;Betrag;Saldo\n"
                               "01.03.2024;Anfangssaldo;;1.000,00\n"
                               "14.03.2024;Backstube Lindner;-3,80;996,20\n"
                               "15.03.2024;Lohn;2.150,00;3.146,20\n";
    // Here the chain holds: 3.146,20 less 51,00 is 3.095,20, which is also the closing balance.
    // The rows with the opening and closing balance, 2 and 6, are set aside because they are no
    // transactions.
    auto agreeing = open(header + "18.03.2024;Stadtwerke;-51,00;3.095,20\n31.03.2024;Endsaldo;;3.095,20\n");
    ASSERT_TRUE(settle(*agreeing));
    EXPECT_EQ(agreeing->shownWarnings(), QStringList{"Rows 2, 6 are set aside, not imported:"});
    EXPECT_EQ(visibleTexts(*agreeing, QStringLiteral("bankImportSetAsideRow")),
              (QStringList{"Row 2: the opening balance \u2014 01.03.2024 | Anfangssaldo |  | 1.000,00",
                           "Row 6: the closing balance \u2014 31.03.2024 | Endsaldo |  | 3.095,20"}));
    // Two separate checks speak here: each amount against the change of the balance beside it, and
    // all lines together against the opening and closing balance.
    const QStringList notes = visibleTexts(*agreeing, QStringLiteral("bankImportCheck"));
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0], "Every amount matches how the balance in \u201CSaldo\u201D changes.");
    EXPECT_TRUE(notes[1].startsWith("The lines take the opening balance of ")) << notes[1].toStdString();
    EXPECT_EQ(agreeing->importButton()->text(), "Import 3 Transactions");
    // The summary counts the five rows below the header, so the two set aside are part of the
    // total though they are not imported.
    EXPECT_TRUE(
        visibleTexts(*agreeing, QString()).contains("3 of 5 rows will be imported \u00B7 2 set aside, listed below"));

    // Two digits of the last balance are exchanged, 3.059,20 for 3.095,20. The amount of row 5
    // then no longer fits the change, and the lines do not reach the stated closing balance
    // either, so both checks object.
    auto straying = open(header + "18.03.2024;Stadtwerke;-51,00;3.059,20\n31.03.2024;Endsaldo;;3.059,20\n");
    ASSERT_TRUE(settle(*straying));
    const QStringList warned = straying->shownWarnings();
    ASSERT_EQ(warned.size(), 3) << warned.join('\n').toStdString();
    EXPECT_EQ(warned[0], "The amount of row 5 doesn\u2019t match how the balance in \u201CSaldo\u201D changes, so "
                         "it may be read wrong. Check the columns above and \u201CCharges are positive\u201D.");
    EXPECT_TRUE(warned[1].contains("but the file states a closing balance of")) << warned[1].toStdString();
    // The confirming notes have to be gone: a file that fails its own figures must not be vouched
    // for at the same time.
    EXPECT_TRUE(visibleTexts(*straying, QStringLiteral("bankImportCheck")).isEmpty());

    // Reading the amount from the balance column is checked too: no amount matches then.
    BankCSVMapping wrong = straying->mapping();
    // The amount is taken from the balance column and the other way round, as a person might pick
    // them by mistake. The warning then names the column that now serves as the balance.
    wrong.amount = 3;
    wrong.balance = 2;
    straying->setMapping(wrong);
    ASSERT_TRUE(settle(*straying));
    EXPECT_TRUE(straying->shownWarnings().join(' ').contains("No amount matches how the balance in \u201CBetrag\u201D"))
        << straying->shownWarnings().join('\n').toStdString();

    // Rows of other record types, written as numbers, are listed with why, and their balances checked.
    auto coded = open("01/03/2024;;10;1.000,00\n"
                      "14/03/2024;BOULANGERIE DU PORT;20;-4,10\n"
                      "14/03/2024;PHARMACIE CENTRALE;20;-12,60\n"
                      "14/03/2024;;82;983,30\n"
                      "15/03/2024;VIREMENT SALAIRE;20;1.890,00\n"
                      "31/03/2024;;86;2.873,30\n");
    ASSERT_TRUE(settle(*coded));
    // Without a header the rows count from 1. The balance in row 4 follows from the lines above
    // it: 1.000,00 less 4,10 and 12,60 is 983,30; with 1.890,00 added, row 6 closes at 2.873,30.
    EXPECT_EQ(visibleTexts(*coded, QStringLiteral("bankImportSetAsideRow")),
              (QStringList{"Row 1: the opening balance \u2014 01/03/2024 |  | 10 | 1.000,00",
                           "Row 4: a balance after the lines above it \u2014 14/03/2024 |  | 82 | 983,30",
                           "Row 6: the closing balance \u2014 31/03/2024 |  | 86 | 2.873,30"}));
    const QStringList codedNotes = visibleTexts(*coded, QStringLiteral("bankImportCheck"));
    // One note instead of two: no column carries a balance beside each line here, so the figures
    // can be compared as a whole but not row by row.
    ASSERT_EQ(codedNotes.size(), 1);
    EXPECT_TRUE(codedNotes[0].startsWith("The lines take the opening balance of ")) << codedNotes[0].toStdString();
    EXPECT_EQ(coded->importButton()->text(), "Import 3 Transactions");
}

// A direction column in words this computer doesn't know is asked about before Import; the answer
// signs the lines, and is kept with the mapping.
TEST_F(BankImportSheetTest, DirectionWordsNoTableKnowsAreAskedAboutAndTheAnswerSignsTheLines) {
    HomeCurrency::setCachedCode("EUR");
    std::optional<Finished> finished;
    // The amounts have no sign and the direction stands in words, so the lines cannot be signed
    // before it is known which word means money out.
    auto sheet = open("Datum;Omschrijving;Bedrag;Richting\n"
                      "14-03-2024;Bakkerij De Korenschoof;4,35;Uitgaand\n"
                      "15-03-2024;Salaris maart;2.410,00;Inkomend\n",
                      &finished);
    sheet->setIssuer(QStringLiteral("Spaarbank"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(sheet->asksDirection());
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("bankImportDirection"))->isVisibleTo(sheet.get()));
    // Words not understood are a question here and not an error: the rows must not be reported as
    // unreadable while the answer is outstanding.
    EXPECT_FALSE(sheet->shownWarnings().join(' ').contains("Can't read"));
    QRadioButton* out = nullptr;
    // The choices share one object name, so the right one is found by its text, and among those
    // that are visible.
    for (auto* choice : sheet->findChildren<QRadioButton*>(QStringLiteral("bankImportMoneyOut")))
        if (choice->isVisibleTo(sheet.get()) && choice->text() == "\u201CUitgaand\u201D is money out") out = choice;
    ASSERT_TRUE(out);
    out->click();
    ASSERT_TRUE(settle(*sheet));
    EXPECT_FALSE(sheet->asksDirection());
    EXPECT_TRUE(out->isChecked()) << "the answer stays shown, and can be changed";
    // One answer settles both values: the chosen word means money out and the column's other value
    // money in.
    EXPECT_EQ(sheet->mapping().debitValue, "Uitgaand");
    EXPECT_EQ(sheet->mapping().creditValue, "Inkomend");
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    EXPECT_EQ(text("SELECT group_concat(date || ' ' || cents, '; ') FROM (SELECT * FROM bank_imports ORDER BY date)"),
              "2024-03-14 -435; 2024-03-15 241000");
}

// A balance followed in the order of the dates gives the amounts of a file written newest first
// their sign; taking the sign back and forth warns only of the reading that runs against it.
TEST_F(BankImportSheetTest, ABalanceFollowedInTheOrderOfTheDatesSignsTheLinesAndOnlyTheWrongSignIsWarnedOf) {
    HomeCurrency::setCachedCode("EUR");
    // Each balance stands before its own transaction and the newest is on top. From the bottom up:
    // 1.255,01 plus 500,00 is 1.755,01, less 250,00 is 1.505,01, plus 12,40 is 1.517,41. Read from
    // the top down, the same figures would ask for the opposite signs.
    auto sheet = open("Datum;Omschrijving;Bedrag;Saldo voor mutatie\n"
                      "28-03-2024;Dividendbelasting;-1,86;1.517,41\n"
                      "28-03-2024;Dividend;12,40;1.505,01\n"
                      "21-03-2024;Overboeking;-250,00;1.755,01\n"
                      "15-03-2024;Storting;500,00;1.255,01\n");
    ASSERT_TRUE(settle(*sheet));
    EXPECT_FALSE(sheet->mapping().chargesPositive);
    EXPECT_FALSE(sheet->asksRowOrder());
    auto* preview = sheet->findChild<BankPreviewModel*>();
    ASSERT_EQ(preview->rowCount(), 4);
    EXPECT_EQ(preview->index(0, 2).data().toString(), ledgerMoneyText(-186, false));
    const QString matches = "Every amount matches how the balance in \u201CSaldo voor mutatie\u201D changes.";
    EXPECT_EQ(visibleTexts(*sheet, QStringLiteral("bankImportCheck")), QStringList{matches});
    EXPECT_TRUE(sheet->shownWarnings().isEmpty()) << sheet->shownWarnings().join('\n').toStdString();
    // Turns the sign against the balance and back again. The warning has to come with the wrong
    // sign and leave with the right one, and the confirming note has to do the reverse.
    for (const bool positive : {true, false}) {
        BankCSVMapping turned = sheet->mapping();
        turned.chargesPositive = positive;
        sheet->setMapping(turned);
        ASSERT_TRUE(settle(*sheet));
        EXPECT_EQ(sheet->shownWarnings().join(' ').contains("the opposite way"), positive)
            << sheet->shownWarnings().join('\n').toStdString();
        EXPECT_EQ(visibleTexts(*sheet, QStringLiteral("bankImportCheck")).contains(matches), !positive);
    }
}

// Where every line falls on one day, nothing shows which way the rows run, and the balance fits the
// amounts either way round with every sign turned: the sheet asks, and vouches for nothing until then.
TEST_F(BankImportSheetTest, TheWayTheRowsRunIsAskedWhereOnlyItDecidesTheSigns) {
    std::optional<Finished> finished;
    // Downwards, 995.50 plus 2000.00 is 2995.50 and less 900.00 is 2095.50. Upwards, 2095.50 plus
    // 900.00 is 2995.50 and less 2000.00 is 995.50: the same numbers fit with each sign turned,
    // and one date for all rows cannot decide.
    auto sheet = open("Date,Description,Amount,Balance\n"
                      "2024-03-14,Corner Cafe,-4.50,995.50\n"
                      "2024-03-14,ACME Payroll,2000.00,2995.50\n"
                      "2024-03-14,Landlord Rent,-900.00,2095.50\n",
                      &finished);
    sheet->setIssuer(QStringLiteral("Chase"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(sheet->asksRowOrder());
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    EXPECT_TRUE(visibleTexts(*sheet, QStringLiteral("bankImportCheck")).isEmpty()) << "no amount is vouched for";
    // The summary names what the import is waiting for, so that the disabled button is explained.
    EXPECT_TRUE(visibleTexts(*sheet, QString())
                    .contains("3 of 3 rows will be imported once it\u2019s chosen how the rows run"));
    auto* question = sheet->findChild<QWidget*>(QStringLiteral("bankImportRowOrder"));
    ASSERT_TRUE(question && question->isVisibleTo(sheet.get()));
    auto* oldest = sheet->findChild<QRadioButton*>(QStringLiteral("bankImportOldestFirst"));
    auto* newest = sheet->findChild<QRadioButton*>(QStringLiteral("bankImportNewestFirst"));
    ASSERT_TRUE(oldest && newest);
    // Each choice shows what it would make of the first row, -4.50 or +4.50, so the person can
    // answer from the transaction and need not know how the file was written.
    EXPECT_EQ(oldest->text(), "Oldest first: \u201CCorner Cafe\u201D is " + ledgerMoneyText(-450, false));
    EXPECT_EQ(newest->text(), "Newest first: \u201CCorner Cafe\u201D is " + ledgerMoneyText(450, false));
    EXPECT_FALSE(oldest->isChecked() || newest->isChecked()) << "no answer is given for the person";

    auto* preview = sheet->findChild<BankPreviewModel*>();
    // The answer that turns the signs is tried first: the first row becomes money in. Going back
    // to oldest first must restore it, so neither answer is final until the import.
    newest->click();
    ASSERT_TRUE(settle(*sheet));
    EXPECT_FALSE(sheet->asksRowOrder());
    EXPECT_EQ(sheet->mapping().newestFirst, true);
    EXPECT_EQ(preview->index(0, 2).data().toString(), ledgerMoneyText(450, false));
    EXPECT_TRUE(question->isVisibleTo(sheet.get())) << "the question stays, so that the answer can be changed";
    oldest->click();
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(oldest->isChecked());
    EXPECT_EQ(preview->index(0, 2).data().toString(), ledgerMoneyText(-450, false));
    // Only now that the order is settled may the sheet say that the amounts fit the balance.
    EXPECT_EQ(visibleTexts(*sheet, QStringLiteral("bankImportCheck")),
              QStringList{"Every amount matches how the balance in \u201CBalance\u201D changes."});
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    EXPECT_EQ(count("SELECT sum(cents) FROM bank_imports"), -450 + 200000 - 90000);
}

// One line without a header and without a sign: nothing in the file says which way it goes, so the
// sheet asks; a file whose every line writes its own sign leaves "Charges are positive" nothing to turn.
TEST_F(BankImportSheetTest, AnAmountWithoutASignAndNothingToCheckItByIsAskedAbout) {
    // No header, no balance, no sign and a single row, so no comparison can show whether 7.80 was
    // spent or received.
    auto sheet = open("11 Sep 2015,POS,7.80,,NETS QR FAIRPRICE XTRA\n");
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(sheet->asksSign());
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    EXPECT_TRUE(
        visibleTexts(*sheet, QString())
            .contains("1 of 1 row will be imported once it\u2019s chosen whether the amount is money out or in"));
    auto* out = sheet->findChild<QRadioButton*>(QStringLiteral("bankImportSignOut"));
    ASSERT_TRUE(out && out->isVisibleTo(sheet.get()));
    EXPECT_EQ(out->text(), "Money out: \u201CNETS QR FAIRPRICE XTRA\u201D is " + ledgerMoneyText(-780, false));
    out->click();
    ASSERT_TRUE(settle(*sheet));
    EXPECT_FALSE(sheet->asksSign());
    // The answer is kept as the same setting the Charges are positive box stands for: a positive
    // amount is money out, so 7.80 becomes -780 cents.
    EXPECT_TRUE(sheet->mapping().chargesPositive);
    EXPECT_EQ(sheet->findChild<BankPreviewModel*>()->index(0, 2).data().toString(), ledgerMoneyText(-780, false));
    EXPECT_TRUE(out->isChecked());
    EXPECT_TRUE(sheet->importButton()->isEnabled());

    HomeCurrency::setCachedCode("AUD");
    // Each amount says DR or CR itself, and the balances agree with that: 1,954.90 plus 2,500.00
    // is 4,454.90. There is neither a question to ask nor a sign to turn.
    auto marked = open("Date,Transaction Details,Amount,Balance\n"
                       "03/04/2024,EFTPOS WOOLWORTHS 2041,45.10 DR,\"1,954.90 CR\"\n"
                       "13/04/2024,SALARY ACME PTY LTD,\"2,500.00 CR\",\"4,454.90 CR\"\n");
    ASSERT_TRUE(settle(*marked));
    EXPECT_FALSE(marked->asksSign());
    CheckRow* charges = nullptr;
    // The row is known by the accessible name of the box in it, as it has no name of its own to be
    // found by here.
    for (auto* row : marked->findChildren<CheckRow*>())
        if (row->isVisibleTo(marked.get()) && row->findChild<QCheckBox*>()->accessibleName().startsWith("Charges"))
            charges = row;
    ASSERT_TRUE(charges);
    // Still shown but disabled, since turning it could change nothing while each amount carries
    // its own mark.
    EXPECT_FALSE(charges->isEnabled());
    EXPECT_EQ(marked->findChild<BankPreviewModel*>()->index(0, 2).data().toString(), ledgerMoneyText(-4510, false));
}

// A fee beside the gross amount, with no running balance to check it by, is read in and the column
// taken as the fee is named; the person's picks of the fee and of how it is written read the lines again.
TEST_F(BankImportSheetTest, AFeeReadInWithNothingToCheckItIsNamedAndCanBePickedOtherwise) {
    std::optional<Finished> finished;
    // The first row has a gross amount of 100.00 and a fee of -3.20; the second has a fee of 0.00,
    // so its amount must stay at -4.50 whatever is picked for the fee.
    auto sheet = open("Date,Name,Type,Gross,Fee\n"
                      "03/15/2024,Jane Doe,Payment Received,100.00,-3.20\n"
                      "03/18/2024,Blue Bottle Coffee,Payment,-4.50,0.00\n",
                      &finished);
    sheet->setIssuer(QStringLiteral("Payments"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_TRUE(sheet->shownWarnings().contains(
        "\u201CFee\u201D is read as a fee and added to each amount as written, but nothing in this file checks "
        "that: check Fee below against the file."))
        << sheet->shownWarnings().join('\n').toStdString();
    const auto amounts = [&] {
        QStringList shown;
        auto* preview = sheet->findChild<BankPreviewModel*>();
        for (int row = 0; row < preview->rowCount(); ++row) shown << preview->index(row, 2).data().toString();
        return shown;
    };
    // The fee is added as it is written: 100.00 plus -3.20 is 96.80, or 9680 cents.
    EXPECT_EQ(amounts(), (QStringList{ledgerMoneyText(9680, false), ledgerMoneyText(-450, false)}));

    // The picker's value holds both decisions, the column and the way it is applied: column 4,
    // added.
    EXPECT_EQ(picker(*sheet, QStringLiteral("Fee"))->selection(), "4:add");

    // Taking the fee off means subtracting it as written, and minus -3.20 raises the amount:
    // 103.20, or 10320 cents. The warning goes, because the person has now decided.
    choose(picker(*sheet, QStringLiteral("Fee")), QStringLiteral("4:off"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(amounts(), (QStringList{ledgerMoneyText(10320, false), ledgerMoneyText(-450, false)}));
    EXPECT_FALSE(sheet->shownWarnings().join(' ').contains("read as a fee")) << "the person has said how";
    // An empty value means no fee column. The gross amount is left as it is, and the flag for
    // taking off is cleared with the column.
    choose(picker(*sheet, QStringLiteral("Fee")), QString());
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(amounts(), (QStringList{ledgerMoneyText(10000, false), ledgerMoneyText(-450, false)}));
    EXPECT_FALSE(sheet->mapping().feeTakenOff);
    choose(picker(*sheet, QStringLiteral("Fee")), QStringLiteral("4:add"));
    ASSERT_TRUE(settle(*sheet));
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));
    EXPECT_EQ(text("SELECT group_concat(date || ' ' || cents, '; ') FROM (SELECT * FROM bank_imports ORDER BY date)"),
              "2024-03-15 9680; 2024-03-18 -450");
}

// Record types written as numbers, where the guess missed their column or took one that says no such
// thing: the person's picks read the file again, and change which rows are lines, which are set aside
// and what the file's own figures check. The import keeps the picks for the next file of the layout.
TEST_F(BankImportSheetTest, PickedRecordTypesChangeTheLinesTheRowsSetAsideAndTheChecks) {
    HomeCurrency::setCachedCode("EUR");
    // How the file's own opening and closing figures compare with the lines: nothing said, an
    // agreement stated, or a contradiction.
    enum class Figures { none, agree, part };
    // What a person would see of the record types on one sheet, in a form that can be compared
    // before and after the picks.
    struct Seen {
        QStringList lines; // the preview's descriptions
        QString aside;     // the sentence naming the rows set aside
        Figures figures = Figures::none;
    };
    // Reads the state off the shown texts, not off the mapping. The sentence about set-aside rows
    // and a contradiction are among the warnings, an agreement is among the notes.
    const auto seen = [](BankImportSheet& sheet) {
        Seen shown;
        const auto* preview = sheet.findChild<BankPreviewModel*>();
        for (int row = 0; row < preview->rowCount(); ++row) shown.lines << preview->index(row, 1).data().toString();
        for (const QString& warning : sheet.shownWarnings()) {
            if (warning.contains("set aside")) shown.aside = warning;
            if (warning.contains("but the file states")) shown.figures = Figures::part;
        }
        for (const QString& note : visibleTexts(sheet, QStringLiteral("bankImportCheck")))
            if (note.contains("as the file states")) shown.figures = Figures::agree;
        return shown;
    };
    // In the first case the picked column turns two rows into balances that fit: 1.000,00 less
    // 3,80, plus 2.150,00, less 51,00 is 3.095,20. In the second, fee rows were mistaken for
    // balances: -2.50 plus the lines' 2375.65 is 2373.15 and not -1.20, so the figures disagree
    // until the column is taken away.
    const struct {
        const char* kind;
        std::string bytes;
        std::optional<std::int64_t> guessed; // the record-type column of the guess
        // Titles and values in the order they are picked. The first has to be the pick of the
        // record-type column, since the check of the remembered mapping below uses it.
        std::vector<std::pair<QString, QString>> picks;
        Seen before, after;
    } cases[] = {
        {"the guess misses a column of types whose balance rows have words",
         "Satzart;Buchungstag;Verwendungszweck;Betrag\n"
         "1;01.03.2024;Konto 4711 0815;1.000,00\n"
         "2;14.03.2024;Backstube Lindner;-3,80\n"
         "2;15.03.2024;Lohn M\u00E4rz;2.150,00\n"
         "2;18.03.2024;Stadtwerke;-51,00\n"
         "3;31.03.2024;Konto 4711 0815;3.095,20\n",
         std::nullopt,
         {{"Record type", "0"}},
         {{"Konto 4711 0815", "Backstube Lindner", "Lohn M\u00E4rz", "Stadtwerke", "Konto 4711 0815"},
          {},
          Figures::none},
         {{"Backstube Lindner", "Lohn M\u00E4rz", "Stadtwerke"},
          "Rows 2, 6 are set aside, not imported:",
          Figures::agree}},
        {"the guess takes a column of kinds whose fee rows have no text",
         "Date,Description,Code,Amount\n"
         "2024-03-01,,5,-2.50\n"
         "2024-03-14,CORNER SHOP,1,-4.35\n"
         "2024-03-15,SALARY ACME,1,2410.00\n"
         "2024-03-18,BUS PASS,1,-30.00\n"
         "2024-03-31,,5,-1.20\n",
         2,
         {{"Record type", ""}},
         {{"CORNER SHOP", "SALARY ACME", "BUS PASS"}, "Rows 2, 6 are set aside, not imported:", Figures::part},
         {{"No description", "CORNER SHOP", "SALARY ACME", "BUS PASS", "No description"}, "", Figures::none}},
        {"a day's balance under a type as frequent as the lines', which the guess misses",
         "Code;Date;Libell\u00E9;Montant\n"
         "10;01/03/2024;CPT 00123;1.000,00\n"
         "22;14/03/2024;BOULANGERIE DU PORT;-4,10\n"
         "21;14/03/2024;CPT 00123;995,90\n"
         "22;15/03/2024;VIREMENT SALAIRE;1.890,00\n"
         "21;15/03/2024;CPT 00123;2.885,90\n"
         "86;31/03/2024;CPT 00123;2.885,90\n",
         std::nullopt,
         {{"Record type", "0"}, {"Type of transactions", "22"}},
         {{"CPT 00123", "BOULANGERIE DU PORT", "CPT 00123", "VIREMENT SALAIRE", "CPT 00123", "CPT 00123"},
          {},
          Figures::none},
         {{"BOULANGERIE DU PORT", "VIREMENT SALAIRE"}, "Rows 2, 4, 6, 7 are set aside, not imported:", Figures::agree}},
    };
    // The members are compared one by one so that a failure names the part that differs. The enum
    // is cast to a number because the test library can print that, and the message explains the
    // numbers.
    const auto expect = [](const Seen& shown, const Seen& wanted) {
        EXPECT_EQ(shown.lines, wanted.lines);
        EXPECT_EQ(shown.aside, wanted.aside);
        EXPECT_EQ(static_cast<int>(shown.figures), static_cast<int>(wanted.figures)) << "0 none, 1 agree, 2 part";
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.kind);
        std::optional<Finished> finished;
        auto sheet = open(each.bytes, &finished);
        sheet->setIssuer(QStringLiteral("Sparkasse"));
        ASSERT_TRUE(settle(*sheet));
        EXPECT_EQ(sheet->mapping().recordType, each.guessed);
        expect(seen(*sheet), each.before);
        // Each pick is settled before the next, and the picker is looked up each time: the one for
        // the lines' type is offered once the column of types has been read, as in the third case.
        for (const auto& [title, value] : each.picks) {
            choose(picker(*sheet, title), value);
            ASSERT_TRUE(settle(*sheet));
        }
        expect(seen(*sheet), each.after);
        ASSERT_TRUE(sheet->importButton()->isEnabled());
        sheet->importButton()->click();
        ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 10000));

        // The next file of the layout opens as the picks left it.
        auto again = open(each.bytes);
        // An empty pick becomes no column. The separate flag for a chosen record type then keeps a
        // deliberate none apart from a column nobody has decided on, or the next file would be
        // guessed wrongly again.
        EXPECT_EQ(again->mapping().recordType, chosenColumn(each.picks.front().second));
        EXPECT_TRUE(again->mapping().recordTypeChosen);
        expect(seen(*again), each.after);
    }
}

// With the column of types read, the picker of the transactions' type offers each type with its
// rows, the one read as the lines' chosen; another column of types drops a type chosen in the first.
TEST_F(BankImportSheetTest, TheTypesOfARecordTypeColumnAreOfferedWithTheirRows) {
    HomeCurrency::setCachedCode("EUR");
    // The last column holds small numbers too, so it can be picked as a column of types, though it
    // has other values than the first.
    auto sheet = open("Code;Date;Libell\u00E9;Montant;Agence\n"
                      "10;01/03/2024;CPT 00123;1.000,00;7\n"
                      "22;14/03/2024;BOULANGERIE DU PORT;-4,10;7\n"
                      "22;15/03/2024;VIREMENT SALAIRE;1.890,00;8\n"
                      "86;31/03/2024;CPT 00123;2.885,90;7\n");
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(picker(*sheet, QStringLiteral("Type of transactions")), nullptr) << "no column of types is read yet";
    choose(picker(*sheet, QStringLiteral("Record type")), QStringLiteral("0"));
    ASSERT_TRUE(settle(*sheet));
    PopupSelect* types = picker(*sheet, QStringLiteral("Type of transactions"));
    ASSERT_TRUE(types);
    QStringList offered;
    for (const QAction* option : types->options()->actions()) offered << option->text();
    // Each type is offered with the number of its rows, which helps to tell the lines, here 22,
    // from the single balance rows at either end.
    EXPECT_EQ(offered, (QStringList{"10 (1 row)", "22 (2 rows)", "86 (1 row)"}));
    EXPECT_EQ(types->selection(), "22");
    choose(types, QStringLiteral("10"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(sheet->mapping().lineRecordType, 10);
    choose(picker(*sheet, QStringLiteral("Record type")), QStringLiteral("4"));
    ASSERT_TRUE(settle(*sheet));
    // The chosen type 10 belongs to the first column and does not occur in the last one, so it has
    // to go with the change. Kept, it would match no row. The lines' type is then found afresh: 7,
    // which stands on three of the four rows.
    EXPECT_EQ(sheet->mapping().lineRecordType, std::nullopt);
    EXPECT_EQ(picker(*sheet, QStringLiteral("Type of transactions"))->selection(), "7");
}

// What the guesses cannot know, a person can say: the code page of a file in none of the Unicode
// encodings, and which of two headerless money columns is money out.
TEST_F(BankImportSheetTest, ACodePageAndTheOrderOfMoneyColumnsCanBeChosen) {
    HomeCurrency::setCachedCode("EUR");
    // The two bytes outside ASCII do not form valid UTF-8, so the file has to be read in some code
    // page: the same byte is one letter in a western page and another in windows-1257. The two
    // money columns have no header to tell them apart.
    auto sheet = open("2024-03-14;Kepykla \xD0ilas;;4,20\n2024-03-15;Darbo u\xFEmokestis;1640,00;\n");
    ASSERT_TRUE(settle(*sheet));
    auto* preview = sheet->findChild<BankPreviewModel*>();
    ASSERT_EQ(preview->rowCount(), 2);
    EXPECT_EQ(preview->index(0, 1).data().toString(), "Kepykla \u00D0ilas");
    // Without headers the order of the two money columns is an assumption, and the sheet says so
    // while it can still be turned round.
    EXPECT_TRUE(sheet->shownWarnings().join(' ').contains("which column is money out"));
    choose(picker(*sheet, QStringLiteral("Text encoding")), QStringLiteral("windows-1257"));
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(sheet->mapping().encoding, "windows-1257");
    EXPECT_EQ(preview->index(0, 1).data().toString(), "Kepykla \u0160ilas");
    EXPECT_EQ(preview->index(1, 1).data().toString(), "Darbo u\u017Emokestis");
    // The cells put money in first: one press turns the pair round.
    EXPECT_GT(sheet->statuses().size(), 0u);
    const auto cents = [&](int row) { return preview->index(row, 2).data().toString(); };
    const QString before = cents(0);
    QPushButton* swap = sheet->findChild<QPushButton*>(QStringLiteral("bankImportSwapMoney"));
    ASSERT_TRUE(swap && swap->isVisibleTo(sheet.get()));
    // Kept from before the press, so that the check asks for an exchange of the two columns
    // whatever the first guess was.
    const auto debit = sheet->mapping().debit, credit = sheet->mapping().credit;
    swap->click();
    ASSERT_TRUE(settle(*sheet));
    EXPECT_EQ(sheet->mapping().debit, credit);
    EXPECT_EQ(sheet->mapping().credit, debit);
    EXPECT_NE(cents(0), before);
    // Either decimal sign is accepted, since the text follows the number format of the machine
    // that runs the test.
    EXPECT_TRUE(cents(0).contains("4.20") || cents(0).contains("4,20")) << cents(0).toStdString();
}

// The column pickers are made again at each change of the mapping; on a sheet on screen whose
// preview then grows past its height, they keep the height they were given and none overlaps another.
TEST_F(BankImportSheetTest, ThePickersKeepTheirHeightWhenTheSheetGrowsPastItsWindow) {
    HomeCurrency::setCachedCode("EUR");
    auto sheet = open("Datum;Omschrijving;Bedrag;Richting\n"
                      "14-03-2024;Bakkerij De Korenschoof;4,35;Uitgaand\n"
                      "15-03-2024;Salaris maart;2.410,00;Inkomend\n");
    // Shown for real: heights are given out by the layout of a sheet on screen, and the squeezing
    // this test guards against cannot be seen on a hidden one.
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    // The answer changes the mapping, so the pickers are made again while the preview appears and
    // takes up height.
    sheet->chooseMoneyOut(QStringLiteral("Uitgaand"));
    ASSERT_TRUE(settle(*sheet));
    ASSERT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("bankImportPreview"))->isVisibleTo(sheet.get()));
    QStringList squeezed;
    ASSERT_TRUE(waitFor(
        [&] {
            // The list is built anew at each try, because the layout comes to rest over several
            // rounds of events. The test fails if a picker is still not 40 pixels high at the end,
            // and names it with its height.
            squeezed.clear();
            for (const auto* select : sheet->findChildren<PopupSelect*>())
                if (select->isVisibleTo(sheet.get()) && select->height() != 40)
                    squeezed << QStringLiteral("%1 at %2").arg(select->accessibleName()).arg(select->height());
            return squeezed.isEmpty();
        },
        10000))
        << squeezed.join(", ").toStdString();
}

// The preview's first row shows whole, inside the preview's own area and inside the sheet's, at the
// sheet's opening size, narrow, with many columns and under a header of two lines, in both appearances.
TEST_F(BankImportSheetTest, TheFirstPreviewRowShowsWholeAtTheSheetsOpeningSize) {
    const char* const rows[] = {"01/15/2024,BLUE BOTTLE COFFEE,-4.50", "01/16/2024,DELTA AIR LINES,-320.00",
                                "01/17/2024,PAYROLL ACME,2500.00"};
    // Twelve more columns after the usual three, enough that their pickers take up room above the
    // preview.
    std::string wide = "Date,Description,Amount";
    for (int c = 1; c <= 12; ++c) wide += ",Reference " + std::to_string(c);
    wide += "\n";
    for (const char* row : rows) {
        wide += row;
        for (int c = 1; c <= 12; ++c) wide += ",R" + std::to_string(c);
        wide += "\n";
    }
    // Quoted header cells may contain a line break, so this header is one row of the file that is
    // two lines high in the preview.
    std::string twoLines = "\"Transaction\nDate\",\"Payee\nName\",\"Amount\n(USD)\"\n";
    for (const char* row : rows) twoLines += std::string(row) + "\n";
    // The balance's notes and the rows set aside, each with its cells.
    const std::string balances = "Buchungstag;Verwendungszweck;Betrag;Saldo\n"
                                 "01.03.2024;Anfangssaldo;;1.000,00\n"
                                 "14.03.2024;Backstube Lindner;-3,80;996,20\n"
                                 "15.03.2024;Lohn M\u00E4rz;2.150,00;3.146,20\n"
                                 "18.03.2024;Stadtwerke;-51,00;3.095,20\n"
                                 "31.03.2024;Endsaldo;;3.095,20\n";
    // The fee's picker, its column borne out by the balance.
    const std::string fees = "Date,Description,Amount,Fee,Balance\n"
                             "2024-03-14,Cash abroad,-100.00,3.50,896.50\n"
                             "2024-03-15,Salary,2100.00,0.00,2996.50\n"
                             "2024-03-18,Card abroad,-45.00,1.20,2950.30\n";
    // The fee case is one its balance bears out: 896.50 plus 2100.00 is 2996.50, and less 45.00
    // and a fee of 1.20 it is 2950.30. It therefore opens with the fee's picker in place, which
    // takes height from the preview.
    const struct {
        const char* name;
        std::string bytes;
        int width; // 0: the opening width
    } cases[] = {
        {"opening-size", cardFile, 0},
        {"narrow", cardFile, 600},
        {"many-columns", wide, 0},
        {"two-line-header", twoLines, 0},
        {"balance-notes", balances, 0},
        {"balance-notes-narrow", balances, 600},
        {"fee", fees, 0},
    };
    const QString folder = qEnvironmentVariable("QOR_SCREENSHOTS");
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        for (const auto& each : cases) {
            SCOPED_TRACE(each.name);
            auto sheet = open(each.bytes);
            // The width alone is changed; the height stays the one the sheet opens with, as that
            // is what the test is about.
            if (each.width) sheet->resize(each.width, sheet->height());
            sheet->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
            auto* table = sheet->findChild<QTableView*>(QStringLiteral("bankImportPreview"));
            auto* scroll = sheet->findChild<QScrollArea*>();
            ASSERT_TRUE(table && scroll);
            // Declared outside the wait so that the last measured places can be printed when the
            // row does not fit.
            QRect row, inSheet;
            const bool whole = waitFor(
                [&] {
                    // Until the preview is visible and has a row there is nothing to measure, so
                    // the wait goes on.
                    if (!table->isVisibleTo(sheet.get()) || table->model()->rowCount() == 0) return false;
                    // The first row in the coordinates of the table's own viewport. It is then
                    // carried over to the viewport of the scrolled sheet, because a row can be
                    // whole inside the table while the table itself reaches below the visible
                    // part.
                    row = QRect(0, table->rowViewportPosition(0), table->viewport()->width(), table->rowHeight(0));
                    inSheet = QRect(table->viewport()->mapTo(scroll->viewport(), row.topLeft()), row.size());
                    return table->viewport()->rect().contains(row) && scroll->viewport()->rect().contains(inSheet);
                },
                10000);
            // "Amount" ends at its column's right edge and "Status" starts at the next one's left:
            // the drawn titles keep a gap a reader sees as two words.
            if (table->model()->columnCount() == 4) {
                QHeaderView* heads = table->horizontalHeader();
                const QImage drawn = heads->grab().toImage();
                // The left edge of the fourth section, where the title of the amounts ends and
                // that of the statuses begins.
                const int boundary = heads->sectionViewportPosition(3);
                // The ground colour is taken from a point near the right end of the header at half
                // height, so the check works in the light and the dark appearance alike.
                const QRgb ground = drawn.pixel(drawn.width() - 3, drawn.height() / 2);
                // Tells whether a column of pixels crosses a letter. A pixel counts when its three
                // colour parts together differ from the ground by more than 90, which passes over
                // faint shades. In a header 30 pixels high 26 are looked at, and 19 or more marked
                // ones are taken for a dividing rule.
                const auto ink = [&](int x) {
                    int marked = 0;
                    for (int y = 2; y < drawn.height() - 2; ++y) {
                        const QRgb p = drawn.pixel(x, y);
                        marked += std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                                      std::abs(qBlue(p) - qBlue(ground)) >
                                  90;
                    }
                    // A rule between sections spans the height; a title's letters do not.
                    return marked > 0 && marked < (drawn.height() - 4) * 3 / 4;
                };
                // Two walks lead away from the boundary, to the left to the last letter of one
                // title and to the right to the first letter of the next, each for at most 60
                // pixels. The distance between the two has to be at least 12.
                int amountEnd = boundary - 1, statusStart = boundary;
                while (amountEnd > boundary - 60 && !ink(amountEnd)) --amountEnd;
                while (statusStart < boundary + 60 && !ink(statusStart)) ++statusStart;
                EXPECT_GE(statusStart - amountEnd, 12)
                    << "\"Amount\" ends at " << amountEnd << ", \"Status\" starts at " << statusStart
                    << " (sections meet at " << boundary << ")";
            }
            EXPECT_TRUE(whole) << "row " << row.y() << "+" << row.height() << " in a preview of "
                               << table->viewport()->height() << ", at " << inSheet.y() << " in a sheet area of "
                               << scroll->viewport()->height() << " (sheet " << sheet->width() << "x" << sheet->height()
                               << ")";
            if (folder.isEmpty()) continue;
            const QString name = folder + QStringLiteral("/import-first-row-") + QString::fromLatin1(each.name) +
                                 (appearance == AppAppearance::dark ? QStringLiteral("-dark") : QString());
            sheet->grab().save(name + QStringLiteral(".png"));
            // And scrolled to its end, where the notes below the preview lie.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            // Lets the scrolling take effect before the second picture is drawn.
            QApplication::processEvents();
            sheet->grab().save(name + QStringLiteral("-end.png"));
        }
    }
    // The appearance outlives this test, so it is set back for those that follow.
    AppAppearances::apply(AppAppearance::light);
}

// A long file is read with its progress shown, and nothing is said of its rows before the read ends.
TEST_F(BankImportSheetTest, ALongFileShowsItsProgressAndNoVerdictBeforeTheReadEnds) {
    // Long enough that the read reports its progress many times. Month and day are kept within 12
    // and 28, so each line has a date that exists, and the amounts run from 1.25 to 97.25, all of
    // them money out.
    constexpr int lines = 200000;
    std::string file = "Date,Description,Amount\n";
    file.reserve(lines * 40);
    for (int i = 0; i < lines; ++i)
        file += "2024-" + std::to_string(1 + i % 12) + "-" + std::to_string(1 + i % 28) + ",Corner Market " +
                std::to_string(i) + ",-" + std::to_string(1 + i % 97) + ".25\n";
    // Built here and not through open(), because the signal has to be connected before the first
    // wait lets events run; otherwise words of progress would be missed.
    auto sheet = std::make_unique<BankImportSheet>(BankFile::fromBytes("large.csv", file), BankImportSheet::Done());
    std::vector<int> heard;
    // Collecting the faulty moments and checking them at the end gives one failure, with the first
    // text that was wrong, instead of one for each word of progress.
    std::vector<std::string> seen; // what the sheet showed at each word of progress, when it was wrong
    QObject::connect(sheet.get(), &BankImportSheet::readProgressed, [&](int thousandths) {
        heard.push_back(thousandths);
        const QStringList reading = visibleTexts(*sheet, QStringLiteral("bankImportReadingText"));
        QStringList shown;
        for (const auto* label : sheet->findChildren<ToneLabel*>())
            if (label->isVisibleTo(sheet.get())) shown << label->text();
        const QString all = shown.join(" | ");
        // The percentage is cut off and not rounded: 437 thousandths are shown as 43%. Until the
        // read ends there must be no count of rows, no verdict, no pickers, and a button that is
        // disabled and names no number.
        if (reading != QStringList{QStringLiteral("Reading the file\u2026 %1%").arg(thousandths / 10)} ||
            all.contains("No rows can be read") || all.contains("will be imported") || all.contains(" rows") ||
            sheet->importButton()->isEnabled() || sheet->importButton()->text() != "Import" ||
            sheet->findChild<BankColumnMapping*>()->isVisibleTo(sheet.get()))
            seen.push_back(all.toStdString());
    });
    ASSERT_TRUE(waitFor([&] { return sheet->loaded() && sheet->settled(); }, 120000))
        << "heard " << heard.size() << " words of progress";
    EXPECT_GT(heard.size(), 10u);
    // Progress may stand still but must not go back.
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    // The message is put together when the check fails, and then the list is not empty, so front()
    // has an element to give.
    EXPECT_TRUE(seen.empty()) << seen.front();
    EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("bankImportReading"))->isVisibleTo(sheet.get()));
    // Once the read is over, the summary takes the place of the progress, with its counts grouped
    // in thousands.
    EXPECT_EQ(visibleTexts(*sheet, QString()).filter("will be imported"),
              QStringList{"200,000 of 200,000 rows will be imported"});
}

TEST(BankColumnMapping, AmountLayoutsMoveColumnsBetweenOneAndTwo) {
    // Shortens the table below: date and description stay at columns 0 and 1, so the cases differ
    // in their money columns alone.
    const auto mapping = [](std::optional<std::int64_t> amount, std::optional<std::int64_t> debit,
                            std::optional<std::int64_t> credit) {
        return BankCSV::columns(0, 1, amount, debit, credit);
    };
    const struct {
        BankCSVMapping from;
        const char* layout;
        BankCSVMapping to;
    } cases[] = {
        {mapping(std::nullopt, std::nullopt, std::nullopt), "one", mapping(0, std::nullopt, std::nullopt)},
        {mapping(3, std::nullopt, 5), "two", mapping(std::nullopt, 3, 5)},
        {mapping(std::nullopt, 2, 4), "one", mapping(2, std::nullopt, std::nullopt)},
        {mapping(3, 4, 5), "one", mapping(3, std::nullopt, std::nullopt)},
        {mapping(std::nullopt, 2, 4), "two", mapping(std::nullopt, 2, 4)},
    };
    // Going to two columns, a single amount column becomes money out: amount 3 with credit 5 gives
    // debit 3 and credit 5. Going to one, the amount is kept if there is one, otherwise the debit
    // column takes its place, and with nothing chosen column 0 does. A mapping already in the
    // wanted layout is unchanged.
    for (const auto& c : cases) EXPECT_EQ(withAmountLayout(c.from, c.layout), c.to) << c.layout;
    EXPECT_EQ(headerRowTitle(std::nullopt), "First row has column names");
    // Rows are kept counting from 0 and shown counting from 1.
    EXPECT_EQ(headerRowTitle(0), "Row 1 has column names");
    // A leading plus sign is read as part of the number, while an empty value means no column at
    // all.
    EXPECT_EQ(chosenColumn(QStringLiteral("+2")), 2);
    EXPECT_EQ(chosenColumn(QString()), std::nullopt);
}

TEST(BankImportReview, WarningsCountAndListRows) {
    EXPECT_EQ(rowListText({1, 2, 3, 4, 5, 6, 7, 8}), "1, 2, 3, 4, 5, 6, 7, 8");
    // Eight rows are listed in full; from the ninth on an ellipsis stands for the rest.
    EXPECT_EQ(rowListText({1, 2, 3, 4, 5, 6, 7, 8, 9}), "1, 2, 3, 4, 5, 6, 7, 8\u2026");
    BankCSVMapping direction = BankCSV::columns(0, 1, 2);
    direction.direction = 3;
    BankCSVLines mixed;
    mixed.rejected = {3, 9};
    // One row fails on its date and one on its direction, so the sentence names all the things
    // that may be wrong and sends the person to the columns.
    mixed.problems = {{3, BankRowProblem::date}, {9, BankRowProblem::direction}};
    EXPECT_EQ(rejectedRowsWarning(mixed, direction),
              "Can't read the date, the amount or whether it's a debit or credit in rows 3, 9, so they won't be "
              "imported. Check the columns above.");
    BankCSVLines noDates = mixed;
    // When each refused row fails on its date and no line was read, the column or the pattern is
    // the likely cause, and the advice points there.
    noDates.problems[9] = BankRowProblem::date;
    EXPECT_EQ(rejectedRowsWarning(noDates, direction),
              "Can't read the date in rows 3, 9, so they won't be imported. Check the Date column above, or give the "
              "dates\u2019 pattern.");
    BankCSVLines dates = mixed;
    dates.problems[9] = BankRowProblem::noDate;
    // One readable line shows that the date column is the right one, so the same failures are now
    // put down to the rows themselves. A missing date and an unreadable one are worded alike.
    dates.lines = {{"2026-03-05", "Coffee", -450, std::nullopt}};
    EXPECT_EQ(rejectedRowsWarning(dates, direction),
              "Can't read the date in rows 3, 9, so they won't be imported. Check those rows in the file.");
    BankCSVLines rejected;
    // Row 40 lies beyond the four rows given and must be passed over, not read. Row 2 has no
    // recorded problem, so its sample shows the cells without a reason, and the samples end at row
    // 3.
    rejected.rejected = {2, 40, 3, 4};
    rejected.problems = {{3, BankRowProblem::noAmount}};
    EXPECT_EQ(rejectedRowSamples(rejected, {{"h"}, {"a", "b"}, {"c"}, {"d"}}, BankCSV::columns(0, 1, 2)),
              (QStringList{"Row 2: a | b", "Row 3: no amount \u2014 c"}));
    const std::vector<std::string> row{"2026-03-05", "Shop", "DR?", "1,2,3"};
    // Money out is mapped to column 5, which the row does not have, so the text to blame has to
    // come from the money-in column.
    BankCSVMapping split = BankCSV::columns(0, 1, std::nullopt, 5, 3);
    BankCSVMapping directed = BankCSV::columns(0, 1, 3);
    directed.direction = 2;
    BankCSVMapping patterned = BankCSV::columns(1, 0, 3);
    patterned.datePattern = "dd/yyyy/MM";
    // Each reason quotes the cell its mapping points to, so the same row gives different texts.
    // Column 7 does not exist in the row and counts as no date, not as one that cannot be read.
    const struct {
        BankRowProblem problem;
        BankCSVMapping mapping;
        const char* text;
    } reasons[] = {
        {BankRowProblem::noDate, BankCSV::columns(7, 1, 3), "no date"},
        {BankRowProblem::date, BankCSV::columns(1, 0, 3), "can't read the date \u201CShop\u201D"},
        {BankRowProblem::date, patterned, "can't read the date \u201CShop\u201D as dd/yyyy/MM"},
        {BankRowProblem::amount, split, "can't read the amount \u201C1,2,3\u201D"},
        {BankRowProblem::direction, directed, "\u201CDR?\u201D is neither a debit nor a credit"},
    };
    for (const auto& r : reasons) EXPECT_EQ(rowProblemText(r.problem, row, r.mapping), r.text);
    BankCSVMapping feed = BankCSV::columns(0, 1, 2);
    feed.fee = 3;
    // The amount can be read here, so the fee is the cell to blame. In the next check neither can
    // be read, and the amount is named first.
    EXPECT_EQ(rowProblemText(BankRowProblem::amount, {"2026-03-05", "Sale", "100.00", "n/a"}, feed),
              "can't read the fee \u201Cn/a\u201D");
    EXPECT_EQ(rowProblemText(BankRowProblem::amount, {"2026-03-05", "Sale", "12.3.4", "n/a"}, feed),
              "can't read the amount \u201C12.3.4\u201D");
    // Given as 9 and 4, the rows come out in ascending order, and the two currencies are joined
    // into one sentence.
    EXPECT_EQ(foreignRowsWarning({{9, "GBP"}, {4, "EUR"}}, "USD"),
              "Rows 4, 9 are in EUR and GBP, not USD, so they won't be imported: amounts aren't converted.");
    // The list of accounts is empty, so no name can be given and the sentence speaks of another
    // account. A count of one also changes the wording to the singular.
    EXPECT_EQ(heldRowsWarning({7, 1}, {}),
              "1 of these rows is already in another account. Importing it here counts it twice.");
    // The figures are the new rows, the duplicates and, last, the total; the zero between them
    // adds nothing to the sentence.
    EXPECT_EQ(importSummaryText({9, 2, 0, 12}), "9 of 12 rows will be imported \u00B7 2 already imported, skipped");
    EXPECT_EQ(importSummaryText({1, 0, 0, 1}), "1 of 1 row will be imported");
    // With a fifth figure the rows set aside are added at the end, and the reason for waiting
    // stands right after the statement it limits.
    EXPECT_EQ(importSummaryText({3, 1, 0, 6, 2}, QStringLiteral("once the dates\u2019 order is chosen")),
              "3 of 6 rows will be imported once the dates\u2019 order is chosen \u00B7 1 already imported, skipped "
              "\u00B7 2 set aside, listed below");
    // Counts are grouped alike wherever the review shows them.
    const QLocale before;
    // The thousands separator comes from the default locale, so it is fixed for these checks. It
    // holds for the whole process, hence the return to the former one at the end.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(importSummaryText({1000000, 0, 0, 1000000}), "1,000,000 of 1,000,000 rows will be imported");
    EXPECT_EQ(countedRows(1234), "1,234 rows");
    EXPECT_EQ(importButtonTitle(1000000, false), "Import 1,000,000 Transactions");
    QLocale::setDefault(before);
}

} // namespace
} // namespace qor::test
