// A 10,000-row bank file into an account of 100,000 lines, through the import sheet; offscreen:
//   QT_QPA_PLATFORM=offscreen bench_bank_import [file rows] [account lines]
//   QT_QPA_PLATFORM=offscreen bench_bank_import --growth [file rows] [account lines] [turns]
// The second times the sheet's commit at that size and at ten times both, in turns.
// Each mapping change reads the file again on the task layer (against the store's parse alone);
// the longest stall of the GUI thread over the whole run is the longest gap between the ticks of a
// 1 ms timer; the sheet's import is set against the store's import alone into an account just like it.
#include "bench/BenchEvents.h"
#include "bench/BenchMedian.h"

#include <appearance/AppStyle.h>
#include <appcore/AppTasks.h>
#include <accounting/bankimport/BankImportSheet.h>
#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>
#include <store/books/ChartOfAccountsStore.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <map>

namespace {

using namespace qor;

double millis(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

std::string statement(int rows, int first) {
    std::string text = "Date,Description,Amount\n";
    for (int i = first; i < first + rows; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,Corner Market %d,-%d.%02d\n", 2000 + i / 4000,
                      1 + (i / 300) % 12, 1 + (i / 10) % 28, i, 1 + i % 97, i % 100);
        text += line;
    }
    return text;
}

bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    runEventsUntil([&] { return condition() || timer.elapsed() > 600000; });
    return condition();
}

// A library in a folder of its own whose account holds lines lines. Closing it on the task layer
// closes its store, so each turn opens the file again.
struct HeldAccount {
    QTemporaryDir folder;
    std::int64_t account = 0;

    explicit HeldAccount(int lines) {
        std::filesystem::create_directories(root() / "Files");
        const auto store = open();
        account = store->chart().addFundingAccount("Sheet", false);
        store->bankLines().importBankCSV(statement(lines, 0), BankCSV::columns(0, 1, 2), account);
    }
    std::filesystem::path root() const { return folder.path().toStdString(); }
    std::shared_ptr<ImportStore> open() const {
        SymmetricKey filesKey{};
        filesKey.fill(7);
        return std::make_shared<ImportStore>(
            std::make_shared<LibraryDatabase>(root() / "library.db", DatabaseKey(32, 9)), root() / "Files", filesKey);
    }
};

// The file's import through the sheet, from the click to its answer, with the library open on the
// task layer for it alone; -1 when the sheet never settled or answered.
double sheetCommit(const HeldAccount& held, const BankFile& file) {
    AppTasks::shared().openLibrary(held.open());
    double took = -1;
    {
        bool done = false;
        BankImportSheet sheet(file, [&](const QString&, std::int64_t, const BankCSVMapping&) { done = true; });
        sheet.resize(760, 700);
        sheet.show();
        if (waitUntil([&] { return sheet.loaded() && sheet.settled(); })) {
            sheet.setTarget(QString::number(held.account));
            if (waitUntil([&] { return sheet.settled(); })) {
                QElapsedTimer timer;
                timer.start();
                sheet.importButton()->click();
                if (waitUntil([&] { return done; })) took = millis(timer);
            }
        }
    }
    AppTasks::shared().closeLibrary();
    waitUntil([] { return !AppTasks::shared().hasLibrary(); });
    return took;
}

// The sheet's commit of a file into an account, and of one of ten times the rows into an account of
// ten times the lines, in turns so that both meet the same load; each turn's file holds its
// account's newest fifth again and new lines after it.
int growth(int fileRows, int accountLines, int turns) {
    HeldAccount one(accountLines), ten(10 * accountLines);
    std::vector<double> small, large, ratios;
    for (int t = 0; t < turns; ++t) {
        // Each turn before it added the four fifths of its file that were new.
        const int start = accountLines + t * (fileRows - fileRows / 5) - fileRows / 5;
        const double a = sheetCommit(one, BankFile::fromBytes("bench.csv", statement(fileRows, start)));
        const double b = sheetCommit(ten, BankFile::fromBytes("bench.csv", statement(10 * fileRows, 10 * start)));
        if (a <= 0 || b <= 0) return 1;
        small.push_back(a);
        large.push_back(b);
        ratios.push_back(b / a);
    }
    std::cout << "commit through the sheet, in turns (medians of " << turns << "): " << median(small) << " ms for "
              << fileRows << " rows into " << accountLines << " lines, " << median(large)
              << " ms for ten times both, growth " << median(large) / median(small) << "x (each turn's median "
              << median(ratios) << "x, highest " << *std::max_element(ratios.begin(), ratios.end()) << "x)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    registerAppFonts();
    AppAppearances::apply(AppAppearance::light);
    HomeCurrency::setCachedCode("USD");
    if (argc > 1 && std::string(argv[1]) == "--growth")
        return growth(argc > 2 ? std::atoi(argv[2]) : 10000, argc > 3 ? std::atoi(argv[3]) : 100000,
                      argc > 4 ? std::atoi(argv[4]) : 5);
    const int fileRows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int accountLines = argc > 2 ? std::atoi(argv[2]) : 100000;

    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directories(root / "Files");
    SymmetricKey filesKey{};
    filesKey.fill(7);
    auto store = std::make_shared<ImportStore>(
        std::make_shared<LibraryDatabase>(root / "library.db", DatabaseKey(32, 9)), root / "Files", filesKey);
    const BankCSVMapping mapping = BankCSV::columns(0, 1, 2);
    // Two accounts alike: the sheet imports into one, the store alone into the other. The file's
    // first fifth is already held.
    const std::string held = statement(accountLines, 0);
    const std::int64_t sheetAccount = store->chart().addFundingAccount("Sheet", false);
    const std::int64_t storeAccount = store->chart().addFundingAccount("Store", false);
    store->bankLines().importBankCSV(held, mapping, sheetAccount);
    store->bankLines().importBankCSV(held, mapping, storeAccount);
    const BankFile file = BankFile::fromBytes("bench.csv", statement(fileRows, accountLines - fileRows / 5));
    AppTasks::shared().openLibrary(store);

    std::vector<double> parses;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer timer;
        timer.start();
        BankCSV::parse(file.text, i % 2 ? mapping : BankCSV::columns(0, 1, 2, std::nullopt, std::nullopt), "USD");
        parses.push_back(millis(timer));
    }

    QElapsedTimer clock;
    clock.start();
    double lastTick = 0;
    std::string phase = "opening";
    std::map<std::string, double> stalls; // the longest of each phase
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = millis(clock);
        stalls[phase] = std::max(stalls[phase], now - lastTick);
        lastTick = now;
    });
    ticker.start(1);

    std::optional<std::int64_t> doneAccount;
    BankImportSheet sheet(file,
                          [&](const QString&, std::int64_t account, const BankCSVMapping&) { doneAccount = account; });
    sheet.resize(760, 700);
    sheet.show();
    if (!waitUntil([&] { return sheet.loaded() && sheet.settled(); })) return 1;
    phase = "choosing the account";
    sheet.setTarget(QString::number(sheetAccount));
    if (!waitUntil([&] { return sheet.settled(); })) return 1;

    std::vector<double> reparses;
    phase = "changing the mapping";
    for (int i = 0; i < 7; ++i) {
        BankCSVMapping changed = sheet.mapping();
        changed.dayFirst = !changed.dayFirst;
        QElapsedTimer timer;
        timer.start();
        sheet.setMapping(changed);
        if (!waitUntil([&] { return sheet.settled(); })) return 1;
        reparses.push_back(millis(timer));
    }

    phase = "importing";
    QElapsedTimer commitTimer;
    commitTimer.start();
    sheet.importButton()->click();
    if (!waitUntil([&] { return doneAccount.has_value(); })) return 1;
    const double sheetCommit = millis(commitTimer);
    ticker.stop();

    QElapsedTimer storeTimer;
    storeTimer.start();
    const BankImportResult alone =
        store->bankLines().importBankCSV(file.text, sheet.mapping(), storeAccount, file.sha256);
    const double storeCommit = millis(storeTimer);

    std::cout << fileRows << "-row file into an account of " << accountLines << " lines (" << alone.added << " new)\n"
              << "  reparse per mapping change " << median(reparses) << " ms, store parse alone " << median(parses)
              << " ms, ratio " << median(reparses) / median(parses) << "\n"
              << "  longest GUI stall:";
    for (const auto& [name, stall] : stalls) std::cout << " " << name << " " << stall << " ms;";
    std::cout << "\n"
              << "  commit through the sheet " << sheetCommit << " ms, store import alone " << storeCommit
              << " ms, ratio " << sheetCommit / storeCommit << "\n";
    AppTasks::shared().closeLibrary();
    waitUntil([] { return !AppTasks::shared().hasLibrary(); });
}
