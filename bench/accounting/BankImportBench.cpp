// A 10,000-row bank file into an account of 100,000 lines, through the import sheet; offscreen:
//   QT_QPA_PLATFORM=offscreen bench_bank_import [file rows] [account lines]
// Each mapping change reads the file again on the task layer (against the store's parse alone);
// the longest stall of the GUI thread over the whole run is the longest gap between the ticks of a
// 1 ms timer; the sheet's import is set against the store's import alone into an account just like it.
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
    while (!condition()) {
        if (timer.elapsed() > 600000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    registerAppFonts();
    AppAppearances::apply(AppAppearance::light);
    HomeCurrency::setCachedCode("USD");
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
