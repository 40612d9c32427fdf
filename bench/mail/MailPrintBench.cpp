// Printing e-mails: 100 real-shaped e-mails printed by the mail printer (a fresh browser context
// each, every request stopped, the tall page cut into Letter pages by the real page service)
// against the same browser engine printing the same pages alone (one page, its content set and
// printed, nothing else) in the same run; then the same e-mails filed through the intake log into
// a library, with the bytes left in the staging folder afterwards.

#include "bench/BenchFolders.h"

#include <browser/DevToolsPipe.h>
#include <mail/EmailPage.h>
#include <mail/IntakeMIME.h>
#include <mail/IntakeLog.h>
#include <mail/StagingFolders.h>
#include <mailprint/MailPrinter.h>

#include <intake/ImportIntake.h>
#include <opening/Library.h>
#include <store/ImportStore.h>
#include <database/LibraryDatabase.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// An upper limit: a smaller corpus is used whole.
constexpr std::size_t emailCount = 100;
// With two rounds, index 1 of the sorted times is the slower round, and that is the figure
// reported for both printers.
constexpr int rounds = 2;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The engine alone: one page kept open, each e-mail's page set as its content and printed.
class BareEngine {
public:
    // Each step needs the answer of the one before: the new target's id gives the session, and the
    // session gives the frame id that print() uses.
    explicit BareEngine(const fs::path& profile) {
        std::vector<std::string> environment;
        for (char** variable = environ; variable && *variable; ++variable) environment.emplace_back(*variable);
        std::vector<std::string> arguments{"--user-data-dir=" + profile.string(), "--headless=new", "--no-first-run",
                                           "--password-store=basic", "--disable-background-networking"};
        // Chromium refuses to start as root while its sandbox is on.
        if (::geteuid() == 0) arguments.push_back("--no-sandbox");
        arguments.push_back("about:blank");
        pipe_.start("/usr/lib/chromium/chromium", arguments, environment);
        const json target = call("Target.createTarget", {{"url", "about:blank"}});
        // With flatten set, commands for the page travel over the same pipe and are told apart by
        // their session id.
        session_ = call("Target.attachToTarget", {{"targetId", target.value("targetId", "")}, {"flatten", true}})
                       .value("sessionId", "");
        call("Page.enable", json::object(), session_);
        // The page is never navigated after this, so one frame id serves every print.
        frame_ = call("Page.getFrameTree", json::object(), session_)["frameTree"]["frame"].value("id", "");
    }

    // The size returned is that of the base64 text, about 4/3 of the PDF's bytes. It isn't
    // comparable with the byte count taken from the mail printer, and main ignores it.
    std::size_t print(const std::string& html) {
        call("Page.setDocumentContent", {{"frameId", frame_}, {"html", html}}, session_);
        return call("Page.printToPDF", {{"printBackground", true}}, session_).value("data", "").size();
    }

private:
    // Turns the pipe's callback into a blocking call by spinning a local event loop until the
    // reply arrives. The callback writes to locals by reference, which holds because this function
    // doesn't return before the reply. The reply has to be delivered from inside exec(), since a
    // quit() before it has no effect.
    json call(const std::string& method, const json& params, const std::string& session = {}) {
        QEventLoop loop;
        json answer;
        pipe_.send(method, params, session, [&](const json& result, const std::string& error) {
            // An error is only reported; the caller still gets whatever result came with it.
            if (!error.empty()) std::fprintf(stderr, "%s: %s\n", method.c_str(), error.c_str());
            answer = result;
            loop.quit();
        });
        loop.exec();
        return answer;
    }

    qor::DevToolsPipe pipe_;
    std::string session_;
    std::string frame_;
};

} // namespace

int main(int argc, char** argv) {
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    // Has to exist before the first QEventLoop runs, which happens in BareEngine's constructor.
    QCoreApplication application(argc, argv);
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/qor-bench-mailprint-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path base = pattern;
    const fs::path corpus = base / "corpus";
    if (std::system(("python3 '" QOR_MAIL_CORPUS_SCRIPT "' write '" + corpus.string() + "'").c_str()) != 0) return 1;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus)) files.push_back(entry.path());
    // Directory order is unspecified, so sorting makes the cut below pick the same e-mails on
    // every run.
    std::sort(files.begin(), files.end());
    files.resize(std::min(files.size(), emailCount));
    std::vector<std::string> pages;
    std::vector<std::string> messages;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        messages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Pages are built ahead of the clocks, so both printers get identical HTML and parsing
        // isn't counted. The raw messages are kept for the filing step.
        pages.push_back(qor::emailPageHTML(qor::IntakeMIME::parse(messages.back())));
    }

    qor::BrowserLaunch launch;
    // Follows the same root check as BareEngine, so both browsers run with the sandbox on or both
    // with it off.
    launch.sandbox = ::geteuid() != 0;
    std::vector<double> printer;
    std::vector<double> bare;
    // Sums over all rounds, which is why the report divides by the rounds as well as by the pages.
    std::size_t printedBytes = 0;
    {
        // The enclosing block destroys both browser owners before the filing part begins. Each has
        // its own profile folder.
        qor::MailPrinter mailPrinter(launch, base / "printer");
        BareEngine engine(base / "bare");
        mailPrinter.render(pages.front()); // both browsers started and warm before the clocks run
        engine.print(pages.front());
        // The two printers take turns within a round, so a slow spell of the machine is likelier
        // to touch both.
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            for (const std::string& page : pages) printedBytes += mailPrinter.render(page).size();
            printer.push_back(secondsSince(start));
            start = Clock::now();
            for (const std::string& page : pages) engine.print(page);
            bare.push_back(secondsSince(start));
        }
    }
    std::sort(printer.begin(), printer.end());
    std::sort(bare.begin(), bare.end());
    const double p = printer[printer.size() / 2];
    const double b = bare[bare.size() / 2];
    // A ratio above 1 means the mail printer took longer: 6 s against 4 s gives 1.50.
    std::printf("printing %zu e-mails: %.2f s (%.0f ms each, %.0f KB of Letter pages each); the engine printing the "
                "same pages alone: %.2f s (%.0f ms each); ratio %.2f\n",
                pages.size(), p, 1000 * p / double(pages.size()),
                double(printedBytes) / rounds / double(pages.size()) / 1e3, b, 1000 * b / double(pages.size()), p / b);

    // The same e-mails filed into a library, every body printed.
    const fs::path library = base / "Library";
    qor::Library::makePrivateFolder(library / qor::Library::filesName);
    auto store = std::make_shared<qor::ImportStore>(
        std::make_shared<qor::LibraryDatabase>(qor::Library::databaseURL(library), qor::DatabaseKey(32, 7)),
        library / qor::Library::filesName, qor::SymmetricKey{}, qor::ImportStore::CustodyHeadCallback{},
        std::optional<qor::ModelManifest>{}, qor::Library::documentHooks());
    qor::MailPrinter mailPrinter(launch, base / "filing-printer");
    qor::IntakeLog::Providers providers;
    // The callbacks capture the store and the printer by reference, so both have to outlive the
    // log.
    providers.library = [&]() -> std::optional<qor::LanedStore> { return qor::LanedStore(*store); };
    providers.keepsAll = [] { return true; };
    providers.printPDF = [&](const std::string& html) { return mailPrinter.render(html); };
    providers.libraryFolder = library;
    qor::IntakeLog log(providers);
    std::vector<qor::IntakeSource> sources;
    for (const std::string& message : messages) sources.push_back(qor::IntakeSource::data(message));
    qor::IntakeSummary summary;
    const auto start = Clock::now();
    // The staged files are taken into the library first and discarded after, since intake needs
    // them in place. The summary is assigned, not added up, and is read once handle() has
    // returned. Printing, intake and discarding all count towards the filing time.
    log.handle(sources, false, "eml", [&](const qor::IntakeLog::Files& staged) {
        summary = qor::ImportIntake::intake(staged, *store, "drop");
        qor::discardStagedFiles(staged, library);
    });
    const double filing = secondsSince(start);
    const fs::path staging = qor::stagingRoots(library)[0];
    std::printf("filing %zu e-mails into a library: %.2f s (%.0f ms each), %lld documents queued, %lld already held; "
                "staging bytes left: %lld\n",
                sources.size(), filing, 1000 * filing / double(sources.size()), static_cast<long long>(summary.queued),
                static_cast<long long>(summary.alreadyInLibrary), static_cast<long long>(bytesBelow(staging)));
    // Lets go of the store, and with it the database, before the folder holding its files is
    // deleted.
    store.reset();
    // With an error code passed in, a failed removal doesn't throw, and the benchmark still ends
    // with 0.
    std::error_code ignored;
    fs::remove_all(base, ignored);
    fs::remove_all(qor::Library::temporaryFolder(library), ignored);
    return 0;
}
