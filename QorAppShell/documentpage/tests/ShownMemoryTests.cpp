// Documents shown in several views, their thumbnails and a print, all at once through the real
// page services, under one budget made small for the test: the data limits of every service and
// reader alive, read from the processes themselves, never add up past the budget, and every view,
// thumbnail and printed page is drawn. A view that can't have memory says so on its page.

#include "guitesting/PageScreens.h"
#include "guitesting/TestSupport.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "documentpage/DocumentPageView.h"
#include "documentpage/DrawnPages.h"
#include "documentpage/PageViewer.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPane.h"

#include <QorPages/PageMemory.h>
#include <QorPages/SamplePDF.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace qor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr std::size_t MiB = std::size_t(1) << 20;

struct Process {
    pid_t parent = 0;
    std::size_t dataLimit = 0;
};

// The page services and readers running now, with the data limit each process has.
std::map<pid_t, Process> pageProcesses() {
    std::map<pid_t, Process> found;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator("/proc", missing)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (line.substr(open + 1, close - open - 1) != "quorrel-pages") continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        Process process;
        rest >> state >> process.parent;
        // An ended process holds no memory, whoever reaps it.
        if (state == 'Z' || state == 'X') continue;
        std::ifstream limits(entry.path() / "limits");
        for (std::string row; std::getline(limits, row);) {
            if (!row.starts_with("Max data size")) continue;
            std::istringstream fields(row.substr(std::string_view("Max data size").size()));
            std::string soft;
            fields >> soft;
            process.dataLimit = soft == "unlimited" ? SIZE_MAX / 4 : std::stoull(soft);
        }
        found[std::stoi(name)] = process;
    }
    return found;
}

// The limits of this process's page services and of their readers, added up.
struct LimitsSeen {
    std::size_t sum = 0;
    int services = 0;
    int readers = 0;
};

LimitsSeen limitsNow() {
    const pid_t self = ::getpid();
    const auto all = pageProcesses();
    LimitsSeen seen;
    for (const auto& [pid, process] : all) {
        const bool service = process.parent == self;
        const auto parent = all.find(process.parent);
        const bool reader = parent != all.end() && parent->second.parent == self;
        if (!service && !reader) continue;
        seen.sum += process.dataLimit;
        (service ? seen.services : seen.readers) += 1;
    }
    return seen;
}

// Samples the limits on a thread of its own while it lives.
class LimitsWatch {
public:
    LimitsWatch()
        : thread_([this] {
              while (!stop_) {
                  const LimitsSeen now = limitsNow();
                  if (now.sum > most.sum) most = now;
                  mostServices = std::max(mostServices.load(), now.services);
                  std::this_thread::sleep_for(5ms);
              }
          }) {}
    ~LimitsWatch() {
        stop_ = true;
        thread_.join();
    }
    LimitsSeen most;
    std::atomic<int> mostServices = 0;

private:
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

QByteArray samplePDF(const QTemporaryDir& folder, int number, int pages) {
    std::vector<SamplePDF::Lines> lines;
    for (int page = 1; page <= pages; ++page)
        lines.push_back({"Rechnung " + std::to_string(number) + "-" + std::to_string(page), "Betrag 12,50 EUR"});
    const fs::path file = folder.filePath(QStringLiteral("sample %1.pdf").arg(number)).toStdString();
    SamplePDF::write(lines, file, 12, false);
    QFile in(QString::fromStdString(file.string()));
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

class ShownMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the address sanitizer's shadow memory counts as data, so no data limit is set under it";
#endif
    }
    void TearDown() override {
        PageMemory::shared().setBudget(PageMemory::defaultBudget());
        PageMemory::shared().setWaitBound(30s);
    }
};

TEST_F(ShownMemoryTest, ViewsThumbnailsAndAPrintAtOnceHoldNoMoreThanTheBudget) {
    // Three services with a reader each and a print's large reader fit; eight clients at once don't.
    const std::size_t budget = 5 * 1024 * MiB;
    PageMemory::shared().setBudget(budget);
    // An ask waits for memory as long as the test waits for it: on a loaded machine the services
    // ahead of it were seen to take over a minute to give it back. The bound is tested on its own.
    PageMemory::shared().setWaitBound(200s);
    QTemporaryDir folder;
    constexpr int views = 6;
    std::vector<std::unique_ptr<PageViewer>> viewers;
    std::vector<QByteArray> documents;
    for (int i = 0; i < views + 2; ++i) documents.push_back(samplePDF(folder, i, 3));

    LimitsWatch watch;
    int answered = 0;
    std::vector<QString> failures;
    const auto answer = [&](const ViewAnswer& got) {
        ++answered;
        if (!got.ok()) failures.push_back(*got.failure);
    };
    // Each view asks its sizes, its first page and its text, as a document page does.
    for (int i = 0; i < views; ++i) {
        viewers.push_back(std::make_unique<PageViewer>());
        viewers.back()->open(documents[std::size_t(i)]);
        viewers.back()->sizes(0, 3, answer);
        viewers.back()->picture(0, QSize(900, 1200), answer);
        viewers.back()->text(0, 3, answer);
    }
    // A print draws its pages one after another at 300 dpi on Letter paper, in a reader of its
    // service's large share.
    PageViewer print;
    print.open(documents[views]);
    int printed = 0, printAnswers = 0;
    std::function<void(int)> printPage = [&](int page) {
        print.picture(page, QSize(3300, 3300), [&, page](const ViewAnswer& got) {
            ++printAnswers;
            if (!got.ok()) failures.push_back(*got.failure);
            if (got.ok()) ++printed;
            if (page < 2) printPage(page + 1);
        });
    };
    printPage(0);
    // The thumbnails are drawn one after another off the GUI thread.
    std::atomic<int> thumbnails = 0;
    std::atomic<bool> tiled = false;
    std::thread tiles([&] {
        for (int i = 0; i < views + 2; ++i)
            if (DrawnPages::fitted(documents[std::size_t(i)], QSize(160, 200), 0)) ++thumbnails;
        tiled = true;
    });

    // Every ask answered, a refusal too, so that one is told at once rather than at the deadline.
    const int asked = views * 3;
    const bool done = test::waitFor([&] { return answered == asked && printAnswers == 3 && tiled; }, 240000);
    tiles.join();
    const auto said = [&] { return failures.empty() ? std::string() : failures.front().toStdString(); };
    ASSERT_TRUE(done) << answered << " of " << asked << " answers, " << printed << " printed pages, " << thumbnails
                      << " thumbnails; " << failures.size() << " failures, the first: " << said();
    EXPECT_TRUE(failures.empty()) << said();
    EXPECT_EQ(printed, 3);
    EXPECT_EQ(thumbnails, views + 2);
    EXPECT_LE(watch.most.sum, budget) << watch.most.services << " services and " << watch.most.readers
                                      << " readers held " << watch.most.sum / MiB << " MiB";
    EXPECT_LE(PageMemory::shared().mostHeld(), budget);
    EXPECT_GE(watch.mostServices, 2) << "the services never ran at once";
    RecordProperty("mostHeldMiB", int(watch.most.sum / MiB));
    RecordProperty("budgetMiB", int(budget / MiB));
}

// A view whose service can't have memory for itself and its reader says so on the document's
// page; with the budget back, the next document is shown.
class RefusedViewTest : public ShownMemoryTest {
protected:
    void SetUp() override {
        ShownMemoryTest::SetUp();
        if (IsSkipped()) return;
        test::resetShellState();
        store = test::makeLibraryStore();
        AppTasks::shared().openLibrary(store);
        LibraryLock::shared().setState(LibraryLock::State::unlocked);
        std::vector<fs::path> files;
        for (const char* name : {"Stromrechnung", "Wasserrechnung"}) {
            files.push_back(folder.filePath(QString::fromUtf8(name) + QStringLiteral(".pdf")).toStdString());
            SamplePDF::write({name, "Betrag 12,50 EUR"}, files.back());
        }
        ImportIntake::intake(files, *store, "picked");
        for (const LibraryRow& row : store->rows().libraryRows()) ids.push_back(row.id);
        page = std::make_unique<DocumentPageView>(DocumentPageModel::Owner{}, DocumentPageView::Options{});
        page->resize(900, 700);
        page->show();
    }
    void TearDown() override {
        page.reset();
        if (store) {
            QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
            LibraryLock::shared().setState(LibraryLock::State::locked);
            closed.wait(5000);
        }
        ShownMemoryTest::TearDown();
    }
    // The first document shown while no reader may have memory.
    void showRefused() {
        PageMemory::shared().setBudget(PageMemory::serviceShare + 128 * MiB);
        PageMemory::shared().setWaitBound(2s);
        ASSERT_EQ(ids.size(), 2u);
        page->setDocument(ids[0]);
        ASSERT_TRUE(test::waitFor([&] { return pdf().failed(); }, 60000)) << "the document was shown";
    }
    PdfController& pdf() { return page->model()->pdfController(); }
    QLabel* failure() { return page->pdfPane()->findChild<QLabel*>(QStringLiteral("document.pdfFailed")); }

    QTemporaryDir folder;
    std::shared_ptr<ImportStore> store;
    std::vector<std::int64_t> ids;
    std::unique_ptr<DocumentPageView> page;
};

TEST_F(RefusedViewTest, AViewThatCantHaveMemorySaysSoOnItsPage) {
    showRefused();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(failure());
    EXPECT_TRUE(failure()->isVisible());
    EXPECT_EQ(failure()->text(), PageViewer::memoryInUseText);
    EXPECT_LE(PageMemory::shared().mostHeld(), PageMemory::shared().budget());

    PageMemory::shared().setBudget(PageMemory::defaultBudget());
    page->setDocument(ids[1]);
    ASSERT_TRUE(test::waitFor([&] { return !pdf().failed() && page->pdfPane()->view()->pageDrawn(0); }, 60000))
        << pdf().failure().toStdString();
    EXPECT_FALSE(failure()->isVisible());
}

class RefusedViewScreens : public test::PageScreens<RefusedViewTest> {};

TEST_F(RefusedViewScreens, TheSentenceOfAViewWithoutMemory) {
    showRefused();
    if (HasFatalFailure()) return;
    shootThree(page.get(), QStringLiteral("view-memory-in-use"));
}

} // namespace
} // namespace qor
