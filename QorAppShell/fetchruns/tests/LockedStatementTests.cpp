// What is left of a fetched bank statement once the library locks. The program runs the
// application's own windows, vault session and automatic fetching with the real browser: a
// statement whose lines carry a random marker is fetched by itself from a bank's page, which
// carries a marker of its own, and imported into an account; its lines are shown in the
// transactions register; a second statement, with a third marker, waits in the web agent's window
// in its import sheet. Then the library locks, opens again with the lines shown once more, and
// locks again. With the allocator overwriting every block freed, so that what is found is held,
// after each lock no marker is left anywhere in the process's memory within a deadline, and the
// staging folders hold no file.

#include "accounting/bankimport/BankImportSheet.h"
#include "appcore/ShellModel.h"
#include "browser/AgentBrowserView.h"
#include "browser/tests/BrowserFixture.h"
#include "fetchruns/SiteSession.h"
#include "fetchruns/TriggersAuto.h"
#include "fetchruns/TriggersScreen.h"
#include "guitesting/LockedMemory.h"
#include "guitesting/TestSupport.h"
#include "shell/MainWindow.h"
#include "shell/QuorrelScenes.h"
#include "vaultscreens/VaultSessionModel.h"

#include <bank/BankCSV.h>
#include <opening/Library.h>
#include <database/LibraryDatabase.h>
#include <platform/PrivateMemory.h>
#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>
#include <testing/MemoryScan.h>
#include <vault/VaultCrypto.h>
#include <vault/VaultFile.h>

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Frames always drawn: the run starts at once.
class DrawnScreen : public TriggersScreen {
public:
    void frameCount(std::function<void(int)> answer) override { answer(frames += 30); }
    int frames = 0;
};

// A bank's page with the marker in its text and a link to its activity, the activity's lines
// naming the marker too.
void writeBank(const fs::path& root, const std::string& name, const std::string& pageMarker,
               const std::string& lineMarker) {
    std::ofstream(root / (name + ".html"), std::ios::binary)
        << "<!doctype html><meta charset=utf-8><title>Statements</title>\n<p>Account of " << pageMarker
        << "</p>\n<a id=activity href=/" << name << ".csv>Download activity</a>\n";
    std::ofstream(root / (name + ".csv"), std::ios::binary)
        << "Date,Description,Amount\n2026-09-03,Fernwood Fuel " << lineMarker << ",-42.10\n2026-09-12,Payroll "
        << lineMarker << ",2150.00\n2026-09-20,Harbor Electric " << lineMarker << ",-84.12\n";
}

// The files left in the staging folders of the library's folder.
std::vector<fs::path> stagedFiles(const fs::path& library) {
    std::vector<fs::path> found;
    std::error_code missing;
    for (const fs::path& root :
         {Library::temporaryFolder(library) / "Email Intake", Library::temporaryFolder(library) / "Browser Downloads"})
        for (fs::recursive_directory_iterator it(root, missing), end; !missing && it != end; it.increment(missing))
            if (it->is_regular_file()) found.push_back(it->path());
    return found;
}

std::string described(const std::map<std::string, std::vector<std::string>>& left) {
    std::string text;
    for (const auto& [needle, places] : left) {
        text += needle + " in " + std::to_string(places.size()) + " places:";
        for (std::size_t i = 0; i < places.size() && i < 8; ++i) text += " " + places[i];
        text += "\n";
    }
    return text;
}

// A site's runs as its log shows them: what a run that imported nothing did instead.
std::string runsLog(const std::vector<TriggerRun>& runs) {
    std::string text;
    for (const TriggerRun& run : runs)
        for (const TriggerStep& step : run.steps)
            text += std::string(rawValue(step.kind)) + ": " + step.detail + " - " + step.result + "\n";
    return text.empty() ? "none\n" : text;
}

// Locks the library and waits until nothing of the markers is left in memory, and no file in the
// staging folders.
void lockAndLook(VaultSessionModel& session, MemoryScan& scan, const fs::path& library, const std::string& which) {
    bool closed = false;
    session.lock(QStringLiteral("command"), [&] { closed = true; });
    ASSERT_TRUE(waitFor([&] { return closed; }, 60000)) << "the library didn't close at " << which;
    std::map<std::string, std::vector<std::string>> left;
    const bool gone = waitFor(
        [&] {
            left = scan.places();
            return left.empty();
        },
        30000);
    EXPECT_TRUE(gone) << "30 s after " << which << ":\n" << described(left);
    const auto staged = stagedFiles(library);
    EXPECT_TRUE(staged.empty()) << staged.front() << " left at " << which;
}

TEST(LockedStatement, NothingOfAFetchedStatementIsLeftOnceTheLibraryLocks) {
    mallopt(M_PERTURB, 0xA5);
    BrowserFixture& fixture = BrowserFixture::shared();
    std::map<std::string, Bytes> needles;
    {
        std::string lines = "QL" + randomWord(30), page = "QP" + randomWord(30), sheet = "QS" + randomWord(30);
        writeBank(fixture.root(), "fetched", page, lines);
        writeBank(fixture.root(), "waiting", page, sheet);
        for (auto [name, marker] : {std::pair{"the fetched lines' marker", &lines},
                                    {"the page's marker", &page},
                                    {"the waiting file's marker", &sheet}}) {
            needles[name] = complemented(*marker);
            needles[std::string(name) + " in UTF-16"] = complemented(utf16(*marker).data(), marker->size() * 2);
            wipe(*marker);
        }
    }

    // The automatic runs as the application makes them, on the test's browser and a drawn screen.
    TriggersAuto& automatic = TriggersAuto::shared();
    automatic.launch = fixture.launch();
    automatic.runnerTiming = patientRunner();
    automatic.timing.pass = 200ms;
    automatic.timing.beforeCount = 10ms;
    automatic.timing.betweenCounts = 10ms;
    automatic.makeScreen = [] { return std::make_unique<DrawnScreen>(); };

    VaultSessionModel& session = VaultSessionModel::shared();
    QuorrelScenes scenes(std::make_shared<PaletteStore>(), {&session, nullptr});
    scenes.mainWindow()->show();
    const QString password = QString::fromStdString(randomWord(24));
    {
        RecoveryCode code = RecoveryCode::generate();
        session.setUp(password, code, false);
        VaultCrypto::wipe(code.bytes.data(), code.bytes.size());
    }
    ASSERT_TRUE(waitFor([&] { return !session.working(); }, 60000));
    ASSERT_EQ(session.state(), VaultSessionModel::State::unlocked) << session.message().toStdString();
    const std::shared_ptr<ImportStore> store = session.library();
    ASSERT_TRUE(store);
    const fs::path library = store->filesDirectory().parent_path();
    const std::int64_t checking = store->database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id FROM accounts WHERE code = '1000'")[0][0].intValue().value_or(0);
    });

    // The site fetched by itself, its file going to the checking account.
    store->recipes().approveHosts({"127.0.0.1", "localhost"});
    const QUrl fetched = fixture.url("127.0.0.1", "/fetched.html");
    store->recipes().saveRecipe({"127.0.0.1",
                                 fetched.toString().toStdString(),
                                 {{"#activity", "a", "Download activity"}},
                                 {"127.0.0.1"},
                                 AgentRecipe::CSVImport{checking, BankCSV::columns(0, 1, 2), std::nullopt}});
    const std::int64_t bank = store->triggers().addTriggerSite(TriggerSite::Source::manual, "Fixture Bank", "",
                                                               fetched.toString().toStdString(), std::nullopt, 1.0);
    automatic.follow(true);
    const auto imported = [&] { return store->bankLines().bankImports(checking).size(); };
    ASSERT_TRUE(waitFor([&] { return imported() == 3 && automatic.status().empty(); }, 3 * browserPatience))
        << imported() << " lines imported; the site's runs:\n"
        << runsLog(store->triggers().triggerRuns(bank, 10));

    // Its lines in the transactions register.
    ShellModel* shell = scenes.mainWindow()->findChild<ShellModel*>();
    ASSERT_TRUE(shell);
    shell->setPage(ShellPage::accounting);
    shell->setAccountingTab(AccountingTab::transactions);
    MemoryScan scan(std::move(needles));
    ASSERT_TRUE(waitFor([&] { return scan.places().contains("the fetched lines' marker in UTF-16"); }, 60000))
        << "the register never showed the lines:\n"
        << described(scan.places());

    // The other site's file waits in the agent's window for its account.
    const QUrl waiting = fixture.url("localhost", "/waiting.html");
    store->recipes().saveRecipe({"localhost",
                                 waiting.toString().toStdString(),
                                 {{"#activity", "a", "Download activity"}},
                                 {"localhost"},
                                 std::nullopt});
    const std::int64_t other = store->triggers().addTriggerSite(TriggerSite::Source::manual, "Other Bank", "",
                                                                waiting.toString().toStdString(), std::nullopt, 1.0);
    std::optional<TriggerSite> site;
    for (const TriggerSite& each : store->triggers().triggerSites())
        if (each.id == other) site = each;
    ASSERT_TRUE(site);
    QPointer<AgentBrowserView> window;
    openSiteSession(scenes.mainWindow(), *site, automatic.custodyKey, fixture.launch(),
                    [&](std::unique_ptr<AgentSession> opened, QString) {
                        if (opened) window = AgentBrowserView::present(std::move(opened), scenes.mainWindow());
                    });
    ASSERT_TRUE(waitFor([&] { return window && window->importSheet(); }, 3 * browserPatience))
        << "the file never reached the import sheet";
    ASSERT_TRUE(waitFor([&] { return window->importSheet()->loaded(); }, browserPatience));
    const auto shown = scan.places();
    for (const char* held : {"the fetched lines' marker", "the waiting file's marker"})
        EXPECT_TRUE(shown.contains(held)) << held << " was never in the application's memory";

    lockAndLook(session, scan, library, "the first lock");
    if (HasFatalFailure()) return;

    // Once more: the register shows the lines read again, then the library locks a second time.
    session.unlock(password);
    ASSERT_TRUE(
        waitFor([&] { return session.state() == VaultSessionModel::State::unlocked && !session.working(); }, 60000))
        << session.message().toStdString();
    shell = scenes.mainWindow()->findChild<ShellModel*>();
    ASSERT_TRUE(shell);
    shell->setPage(ShellPage::accounting);
    shell->setAccountingTab(AccountingTab::transactions);
    ASSERT_TRUE(waitFor([&] { return scan.places().contains("the fetched lines' marker in UTF-16"); }, 60000))
        << "the register never showed the lines again";
    lockAndLook(session, scan, library, "the second lock");
}

} // namespace
} // namespace qor::test

int main(int argc, char** argv) {
    return qor::test::runBesideScriptedModels(argc, argv, QOR_SERVICE_PROGRAMS, QOR_SCRIPTED_INFERENCE,
                                              QOR_TEST_MODEL_FOLDER);
}
