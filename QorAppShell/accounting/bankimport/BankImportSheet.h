#pragma once

#include <bank/BankCSVStatus.h>
#include <bankfiles/BankFileImport.h>
#include <bankfiles/BankFile.h>
#include <bank/BankImport.h>
#include <books/LedgerAccount.h>

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

class QButtonGroup;
class QFileDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTableView;
class QVBoxLayout;

namespace qor {

class BankColumnMapping;
class BankPreviewModel;
class PopupSelect;
class ToneLabel;

// The settings key of a logical key: "%", "/" and "\" written as %25, %2F and %5C, so that the
// settings store keeps header cells with slashes as they are and no two keys meet.
QString bankMappingSettingsKey(const std::string& logicalKey);
// Confirmed column mappings kept in the application's settings.
BankMappingMemory bankMappingSettings();

// The sheet through which a bank or card file becomes imported lines of one account: the file read
// with a column mapping, the account chosen or made, every row reviewed, then only the new rows
// handed to the store. It is the view of a BankFileImport, whose reads, load and import run on the
// task layer; the sheet stays responsive however long the file.
class BankImportSheet : public QDialog {
    Q_OBJECT
public:
    // After a successful import: the summary sentence, the account that took the lines, the mapping used.
    using Done = std::function<void(const QString& summary, std::int64_t account, const BankCSVMapping& mapping)>;
    // The register's way in: opens the sheet for the file over the window; it closes itself.
    static BankImportSheet* present(BankFile file, Done done, QWidget* window);
    // Told a chosen file's name as its read begins; what it returns is asked once the read ends,
    // and the sheet opens only if it answers true (false after a later choice or a cancel).
    using Reading = std::function<std::function<bool()>(const QString& name)>;
    // The register's "Import CSV…": one CSV file chosen, read on the task layer, then the sheet;
    // a file that cannot be read is reported over the window and opens nothing. One chooser serves
    // every window and every later choice.
    static void chooseAndPresent(Done done, QWidget* window, Reading reading = {});
    // How a chosen file is read, on the task layer; tests put in a read that waits for them.
    static inline std::function<BankFile(const std::filesystem::path&)> readFile = BankFile::read;
    // The application's chooser, made now over the window if there is none yet, so that a later
    // choice only shows it. It stays the child of the window it was last shown over until that
    // window goes, then it is no window's, so that closing a window never waits for the thread
    // that reads the chooser's folder; it goes as the application quits.
    static QFileDialog* prepareChooser(QWidget* window);
    // The application's chooser, or none while it is not made.
    static QFileDialog* chooser();

    BankImportSheet(BankFile file, Done done, QWidget* parent = nullptr);
    ~BankImportSheet() override;

    const BankCSVMapping& mapping() const { return current; }
    // A person's change of the mapping; a change of the day order counts as choosing it.
    void setMapping(const BankCSVMapping& mapping);
    // The answer to "the dates could be read either way".
    void chooseDayOrder(bool dayFirst);
    QString target() const { return chosen; }
    void setTarget(const QString& target);
    void setIssuer(const QString& name);
    // Whether the last answer of each kind has come: the load, and the read of the current mapping.
    bool loaded() const { return prepared && loadDone; }
    bool settled() const { return pendingReads == 0; }
    // Whether the file is being read for the mapping, and how far: thousandths, none before the
    // first word of a long read.
    bool reading() const { return pendingReads > 0; }
    std::optional<int> readProgress() const { return progress; }
    // Whether the sheet waits for the person to say how the dates read, or which column holds them.
    bool asksDayOrder() const;
    bool asksDateColumn() const { return dateOpen; }
    // Whether the sheet waits for the person to say which value of the direction column means money out.
    bool asksDirection() const;
    // The answer: the value that means money out; the column's other value means money in.
    void chooseMoneyOut(const QString& value);
    // Whether the sheet waits for the person to say which way the rows run, where the dates do not
    // show it and the balance fits the amounts either way round, with every sign the other way.
    bool asksRowOrder() const;
    // The answer; the amounts' sign then follows the balance.
    void chooseRowOrder(bool newestFirst);
    // Whether the sheet waits for the person to say whether amounts that carry no sign, with nothing
    // in the file to check them by, are money out or money in.
    bool asksSign() const;
    void chooseSign(bool moneyOut);
    std::optional<QString> error() const { return failure; }
    std::vector<BankCSV::Status> statuses() const;
    QPushButton* importButton() const { return importPush; }
    QPushButton* cancelButton() const { return cancelPush; }
    QStringList shownWarnings() const;
    void reject() override;

signals:
    // A long read came on: thousandths of the file read.
    void readProgressed(int thousandths);

private:
    void prepare();
    void load();
    void suggest();
    void reparse(bool guessSign);
    // first: the file's starting mapping is found or guessed; guess: the columns are guessed again.
    void startRead(bool first, bool guess);
    void heard(int thousandths);
    void showReading(bool on);
    void refreshDayOrder();
    void refreshDirection();
    void refreshRowOrder();
    void refreshSign();
    void addChecks();
    void display(std::shared_ptr<const BankImportRead> read);
    void commit();
    void refresh();
    void rebuildAccounts();
    QStringList columnNames() const;
    // The cells of the mapping's header row; none when it has none.
    const std::vector<std::string>* headerCells() const;
    // Whether the header names a fee column, so that the fee's picker is offered.
    bool headerNamesFee() const;
    bool isCardTarget() const;
    std::optional<std::int64_t> targetNumber() const;
    void setError(const std::optional<QString>& message);
    // Shows the error of a failed answer; true when there was one.
    bool failed(const std::exception_ptr& error);

    // Shared with the reads and the import under way: a bank file can be tens of megabytes.
    std::shared_ptr<const BankFileImport> fileImport;
    const Done done;
    std::shared_ptr<const BankRows> rows;
    std::string rowsDelimiter; // the separator the rows were split at
    BankCSVMapping current;
    std::vector<LedgerAccount> accounts;
    QString chosen;
    QString issuer;
    std::shared_ptr<const std::vector<BankImport>> imports;
    std::shared_ptr<const std::map<std::int64_t, std::vector<BankLine>>> statements;
    std::optional<QString> failure;
    std::shared_ptr<const BankImportRead> shown; // the read on screen, of the mapping the import takes
    bool committing = false;
    bool loadDone = false;
    bool prepared = false;
    bool signPending = false;
    bool firstShown = false;
    bool storeLoaded = false;
    bool dateOpen = false;      // no column read as dates and the person has chosen none yet
    bool askedDayOrder = false; // the day-order question has been put, and stays while it applies
    bool askedRowOrder = false; // so has the question of which way the rows run
    bool signAnswered = false;  // the person said whether unsigned amounts are money out, or set the sign
    int pendingReads = 0;
    std::optional<int> progress; // of the read under way
    std::stop_source readStop;

    QObject* loader;
    QObject* suggester;
    QObject* reader;
    QObject* committer;
    QScrollArea* scroll;
    QLabel* kindPill = nullptr;
    ToneLabel* rowCount;
    QWidget* accountRow;
    PopupSelect* accountSelect = nullptr;
    QLineEdit* nameField;
    QVBoxLayout* warnings;
    QWidget* dateNotice;
    QWidget* dayOrderBox;
    QGridLayout* dayOrderSamples;
    QButtonGroup* dayOrderChoice;
    QRadioButton* dayFirstChoice;
    QRadioButton* monthFirstChoice;
    QWidget* directionBox;
    ToneLabel* directionText;
    QVBoxLayout* directionChoices;
    QWidget* rowOrderBox;
    ToneLabel* rowOrderText;
    QButtonGroup* rowOrderChoice;
    QRadioButton* oldestFirstChoice;
    QRadioButton* newestFirstChoice;
    QWidget* signBox;
    ToneLabel* signText;
    QButtonGroup* signChoice;
    QRadioButton* moneyOutChoice;
    QRadioButton* moneyInChoice;
    BankColumnMapping* columns;
    QVBoxLayout* lowerWarnings;
    QWidget* readingRow;
    ToneLabel* readingText;
    QProgressBar* readingBar;
    ToneLabel* summary;
    QWidget* flipped;
    BankPreviewModel* preview;
    QTableView* table;
    ToneLabel* emptyPreview;
    // Below the preview, so that its first rows show at the sheet's opening size: the rows set aside
    // and the file's own figures where they agree, which ask nothing of the person.
    QVBoxLayout* notes;
    QWidget* errorRow;
    ToneLabel* errorText;
    QPushButton* cancelPush;
    QPushButton* importPush;
};

} // namespace qor
