// The GUI thread's own CPU time for an appearance switch and for checking a page of rows in the
// register, offscreen, in the main window as a person has it after a while: every page visited,
// each of the accounting area's sections shown, then Financial Reports left on By Payee, over a
// library of 60 read documents (pages and chunks) and 3,000 bank lines of 40 payees. Each switch,
// light to dark or back, is timed from its start until the loop has been idle for a second. The
// reference, in turns with each switch: a process of its own with a plain Qt window of standard
// widgets (a table of 50 rows, fields, buttons and labels) that takes the application's sheet and
// palette the way a Qt application switches them. Then the register's header box checks its page of
// 50 rows and unchecks it, Shift and a click check the 50 from the first row, and Ctrl and a click
// check each of them, each timed the same way, against the plain table selecting its 50 rows.
// Inside dbus-run-session (the vault keeps its history head in the Secret Service):
//   dbus-run-session -- bench_appearance [switches] [--fresh]
// --fresh opens the main window straight on By Payee, without the other pages before.
#include "accounting/AccountingPage.h"
#include "accounting/register/TransactionsPage.h"
#include "accounting/register/TransactionsTable.h"
#include "accounting/reports/ReportsPage.h"
#include "appearance/AppStyle.h"
#include "appcore/AppSettings.h"
#include "appcore/ShellModel.h"
#include "controls/Checkbox.h"
#include "shell/LibraryRootView.h"
#include "shell/MainWindow.h"
#include "theme/Theme.h"
#include "vaultscreens/VaultSessionModel.h"
#include "bench/BenchChild.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include <base/HomeCurrency.h>
#include <cards/DocumentCard.h>
#include <store/books/BankLineStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <platform/ProcessHeap.h>
#include <tests/support/KeyringDaemon.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int documents = 60;
constexpr int bankLines = 3000;
constexpr int payees = 40;

double threadCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Turns the event loop until done holds; a minute without it ends the run.
void waitUntil(const std::function<bool()>& done, const char* what) {
    const auto limit = Clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (Clock::now() > limit) throw std::runtime_error(std::string("waited a minute for ") + what);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The loop left to itself, sleeping when it has nothing to do.
void idleFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// The GUI thread's CPU time for what act sets off, until the loop has been idle for a second: a
// switch restyles the windows a few parts a turn, and each window paints in a turn of its own.
double cpuOf(const std::function<void()>& act) {
    const double before = threadCPUMilliseconds();
    act();
    idleFor(std::chrono::milliseconds(1000));
    return threadCPUMilliseconds() - before;
}

// Two years of spending at 40 payees, a salary a month.
std::string bankFile() {
    std::string csv = "Date,Description,Amount\n";
    char line[128];
    for (int i = 0; i < bankLines; ++i) {
        const int month = i * 24 / bankLines;
        const int day = 1 + (i * 7) % 28;
        if (i % 125 == 0)
            std::snprintf(line, sizeof line, "%04d-%02d-%02d,Salary Harbour Freight,3800.00\n", 2024 + month / 12,
                          month % 12 + 1, day);
        else
            std::snprintf(line, sizeof line, "%04d-%02d-%02d,Payee %02d Market Street,-%d.%02d\n", 2024 + month / 12,
                          month % 12 + 1, day, i % payees, 3 + i * 37 % 180, i % 100);
        csv += line;
    }
    return csv;
}

// What a person's library holds: read documents with their pages and chunks, and an account's
// bank lines.
void fill(ImportStore& store) {
    for (int d = 0; d < documents; ++d) {
        DocumentCard card;
        card.type = d % 3 == 0 ? DocumentKind::invoice : DocumentKind::receipt;
        card.issuer = "Payee " + std::to_string(d % payees) + " Market Street";
        card.totalCents = 1250 + d * 113;
        card.date =
            CardDay::fromText("2025-" + std::string(d % 12 < 9 ? "0" : "") + std::to_string(d % 12 + 1) + "-14");
        saveReadDocument(store, "Receipt " + std::to_string(d) + ".pdf", card);
    }
    std::int64_t checking = 0;
    for (const LedgerAccount& account : store.chart().accounts())
        if (account.code == "1000") checking = account.id;
    store.bankLines().importBankCSV(bankFile(), BankCSV::columns(0, 1, 2), checking);
}

// The reference process: a plain window, told over a pipe to switch ("s") or select its table's
// rows ("r"), answering each with the milliseconds of CPU it took.
class PlainWindow : public QWidget {
public:
    PlainWindow() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("By Payee")));
        layout->addWidget(new QLineEdit(QStringLiteral("Search")));
        auto* buttons = new QHBoxLayout;
        for (const char* name : {"Export CSV\u2026", "Print\u2026", "Refresh"})
            buttons->addWidget(new QPushButton(QString::fromUtf8(name)));
        layout->addLayout(buttons);
        table = new QTableWidget(50, 6);
        for (int r = 0; r < 50; ++r)
            for (int c = 0; c < 6; ++c)
                table->setItem(r, c, new QTableWidgetItem(QStringLiteral("Payee %1 · %2").arg(r).arg(c)));
        table->setSelectionMode(QAbstractItemView::MultiSelection);
        layout->addWidget(table);
        for (int i = 0; i < 12; ++i) layout->addWidget(new QLabel(QStringLiteral("Line %1 of the note").arg(i)));
    }
    QTableWidget* table;
};

int runPlain() {
    PlainWindow window;
    window.resize(1280, 860);
    window.show();
    bool dark = false;
    const auto switchTo = [&](bool to) {
        Theme::setCurrentAppearance({to, false});
        qApp->setPalette(themePalette());
        qApp->setStyleSheet(appStyleSheet());
    };
    switchTo(false);
    idleFor(std::chrono::milliseconds(500));
    char command = 0;
    while (std::scanf(" %c", &command) == 1) {
        double took = 0;
        if (command == 's') {
            dark = !dark;
            took = cpuOf([&] { switchTo(dark); });
        } else if (command == 'r') {
            took = cpuOf([&] { window.table->selectAll(); });
            cpuOf([&] { window.table->clearSelection(); });
        }
        std::printf("%f\n", took);
        std::fflush(stdout);
    }
    return 0;
}

// The reference process, started again from this program.
class PlainProcess {
public:
    // The CPU milliseconds the plain window took for the command; -1 without an answer.
    double ask(char command) { return child_.ask(std::string(1, command), -1); }

private:
    bench::ChildProcess child_{{"bench_appearance", "--plain"}};
};

void show(ShellModel& model, ShellPage page, std::optional<AccountingTab> tab = std::nullopt) {
    if (tab) model.setAccountingTab(tab);
    model.setPage(page);
    idleFor(std::chrono::milliseconds(400));
}

void printLine(const char* what, const std::vector<double>& ours, const std::vector<double>& plain) {
    std::printf("%-42s median %7.1f ms (", what, median(ours));
    for (std::size_t i = 0; i < ours.size(); ++i) std::printf("%s%.1f", i ? " " : "", ours[i]);
    std::printf("); plain window %5.1f ms (", median(plain));
    for (std::size_t i = 0; i < plain.size(); ++i) std::printf("%s%.1f", i ? " " : "", plain[i]);
    std::printf("); ratio %.1f\n", median(ours) / median(plain));
}

int run(int switches, bool fresh) {
    QTemporaryDir work;
    VaultSessionModel session(fs::path(work.path().toStdString()) / "Library");
    session.setUp(QStringLiteral("amber lantern meadow elk"), RecoveryCode::generate(), false);
    waitUntil([&] { return !session.working(); }, "the library's set-up");
    if (session.state() != VaultSessionModel::State::unlocked)
        throw std::runtime_error("the library could not be set up: " + session.message().toStdString());
    fill(*session.library());

    // A window used a while: its tour was taken long ago.
    AppSettings::shared().setValue(SettingKeys::tourDone, true);
    PlainProcess plain;
    MainWindow main(nullptr, LibraryView::Hooks{}, AppCommands::AppActions{});
    main.root()->attach(session);
    main.resize(1400, 900);
    main.show();
    idleFor(std::chrono::milliseconds(1000));
    ShellModel& model = *main.root()->library()->model();
    if (!fresh) {
        for (const ShellPage page :
             {ShellPage::upload, ShellPage::documents, ShellPage::calendar, ShellPage::entities, ShellPage::home})
            show(model, page);
        for (const AccountingTab tab : AccountingTabs::allCases()) show(model, ShellPage::accounting, tab);
    }
    show(model, ShellPage::accounting, AccountingTab::reports);
    auto* reports = main.findChild<ReportsPage*>();
    if (!reports) throw std::runtime_error("Financial Reports did not open");
    reports->choose(PayablesReport::byPayee);
    waitUntil([&] { return reports->transactionsLoaded(); }, "By Payee's rows");
    idleFor(std::chrono::milliseconds(1500));

    std::vector<double> ours, theirs;
    bool dark = false;
    for (int s = 0; s < switches; ++s) {
        dark = !dark;
        ours.push_back(cpuOf([&] { AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light); }));
        theirs.push_back(plain.ask('s'));
    }
    if (dark) cpuOf([] { AppAppearances::apply(AppAppearance::light); });
    std::printf("%s main window, By Payee open, %d read documents and %d bank lines; GUI thread's CPU:\n",
                fresh ? "a fresh" : "a used", documents, bankLines);
    printLine("appearance switch", ours, theirs);

    show(model, ShellPage::accounting, AccountingTab::transactions);
    auto* transactions = main.findChild<TransactionsPage*>();
    if (!transactions) throw std::runtime_error("Transactions did not open");
    waitUntil(
        [&] {
            return transactions->settled() && transactions->pageRows().size() == 50 &&
                   transactions->table()->headerBox()->isEnabled();
        },
        "the register's first page of rows");
    idleFor(std::chrono::milliseconds(1000));
    std::vector<double> checks, unchecks, selects;
    for (int r = 0; r < 5; ++r) {
        checks.push_back(cpuOf([&] { transactions->table()->headerBox()->click(); }));
        if (transactions->selection().selected().size() != 50)
            throw std::runtime_error("the header box checked " +
                                     std::to_string(transactions->selection().selected().size()) + " rows, not 50");
        unchecks.push_back(cpuOf([&] { transactions->table()->headerBox()->click(); }));
        selects.push_back(plain.ask('r'));
    }
    printLine("checking a page of 50 rows in the register", checks, selects);
    printLine("unchecking them", unchecks, selects);
    // A click on the first row, then Shift and a click on the 50th, and Ctrl and a click on each of
    // 50 rows, as a person picks rows with the mouse.
    TransactionsTable* table = transactions->table();
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QModelIndex index = static_cast<QTableView*>(table)->model()->index(row, 2);
        table->scrollTo(index);
        const QPointF at = table->visualRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, table->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QMouseEvent release(QEvent::MouseButtonRelease, at, table->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, modifiers);
        QApplication::sendEvent(table->viewport(), &press);
        QApplication::sendEvent(table->viewport(), &release);
    };
    std::vector<double> ranges, singles;
    for (int r = 0; r < 3; ++r) {
        transactions->selection().clear();
        cpuOf([&] { click(0, Qt::NoModifier); });
        ranges.push_back(cpuOf([&] { click(49, Qt::ShiftModifier); }));
        if (transactions->selection().selected().size() != 50)
            throw std::runtime_error("Shift and a click checked " +
                                     std::to_string(transactions->selection().selected().size()) + " rows, not 50");
        transactions->selection().clear();
        // The clearing's repaints end before the clicks are timed.
        idleFor(std::chrono::milliseconds(1000));
        singles.push_back(cpuOf([&] {
            for (int row = 0; row < 50; ++row) click(row, Qt::ControlModifier);
        }));
        if (transactions->selection().selected().size() != 50)
            throw std::runtime_error("Ctrl and a click on each checked " +
                                     std::to_string(transactions->selection().selected().size()) + " rows, not 50");
    }
    printLine("Shift and a click over 50 rows", ranges, std::vector<double>(ranges.size(), median(selects)));
    printLine("Ctrl and a click on each of 50 rows, all", singles,
              std::vector<double>(singles.size(), median(selects)));
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    std::printf("load average %.1f\n", load);

    bool closed = false;
    session.lock(QStringLiteral("command"), [&] { closed = true; });
    waitUntil([&] { return closed; }, "the library to close");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qor::ProcessHeap::mergeFreedBlocksAtOnce();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool plainSide = argc > 1 && std::strcmp(argv[1], "--plain") == 0;
    // The main window shows the library only on a computer that can run the models.
    if (qEnvironmentVariableIsEmpty("QOR_TEST_MODELS")) qputenv("QOR_TEST_MODELS", "/nonexistent");
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorrelBench"));
    registerAppFonts();
    if (plainSide) return runPlain();
    AppAppearances::apply(AppAppearance::light);
    HomeCurrency::setCachedCode(std::string("USD"));
    int switches = 6;
    bool fresh = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fresh") == 0)
            fresh = true;
        else
            switches = std::max(2, std::atoi(argv[i]));
    }
    qor::testing::KeyringDaemon keyring;
    keyring.start();
    try {
        return run(switches, fresh);
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
}
