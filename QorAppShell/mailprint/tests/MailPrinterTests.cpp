/*
 * Prints e-mails through MailPrinter and judges the saved PDFs with command-line PDF tools, so the
 * checks rest on the pages themselves. The fixture supplies a temporary folder and a local nginx
 * server, whose access log would show a request that left the browser. Other tests run a step out
 * of time, or kill, stop or outwait the browser, and then expect an e-mail to print all the same.
 * They find the browser through its profile folder in /proc, apart from what the printer reports.
 */
#include "mailprint/MailPrinter.h"

#include "guitesting/TestSupport.h"

#include <base/PlainError.h>

#include <tests/support/NginxServer.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace qor {
namespace {

namespace fs = std::filesystem;

// The exit status is dropped: a tool that is missing gives empty text, which the tests notice
// because they look for words that must be there.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A field of pdfinfo's report, without its padding.
std::string field(const std::string& info, const std::string& name) {
    // The colon keeps a name from matching a longer one. With "Pages:", three blanks, "3" and a
    // line break, the name is found at 0, the search for a non-blank starts at 6 and stops at 9,
    // and the line break at 10 leaves one character, "3".
    const std::size_t at = info.find(name + ":");
    if (at == std::string::npos) return {};
    const std::size_t start = info.find_first_not_of(' ', at + name.size() + 1);
    return info.substr(start, info.find('\n', start) - start);
}

// The browser this process started on the profile, found by its command line; 0 when none runs.
pid_t browserOn(const fs::path& profile) {
    const std::string argument = "--user-data-dir=" + profile.string();
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        // A process that ended since the folder was listed can't be read; parent then stays 0 and
        // doesn't match.
        std::string pid, command, state;
        pid_t parent = 0;
        stat >> pid >> command >> state >> parent;
        // The browser's helper processes can carry the same profile argument, but the browser is
        // their parent; only a direct child of the test counts.
        if (parent != ::getpid()) continue;
        std::ifstream line(entry.path() / "cmdline");
        // Zero bytes separate the arguments in cmdline, so the file is read whole. A killed
        // process that hasn't been reaped yet has an empty cmdline and is passed over as if gone.
        const std::string text((std::istreambuf_iterator<char>(line)), std::istreambuf_iterator<char>());
        if (text.find(argument) != std::string::npos) return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

// Limits that a loaded machine keeps: a browser started on two busy cores may take a while.
MailPrinter::Limits generous() {
    MailPrinter::Limits limits;
    limits.layout = limits.print = std::chrono::seconds(120);
    return limits;
}

BrowserLaunch launch() {
    BrowserLaunch launch;
    launch.headless = true;
    // Chromium refuses to start as root with its sandbox on, so root runs it without.
    launch.sandbox = ::geteuid() != 0;
    return launch;
}

// A 1 by 1 red PNG.
const char* redDot =
    "data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

class MailPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString()) / "site";
        fs::create_directories(root);
        // These are the targets the first test's e-mail points to. They exist so that a request
        // that got through would be served; their content doesn't matter.
        for (const char* name : {"pixel.png", "style.css", "frame.html", "font.woff", "script.js", "next.html"})
            std::ofstream(root / name) << "served";
        server = std::make_unique<testing::NginxServer>(root);
    }

    std::string print(MailPrinter& printer, const std::string& html) {
        // The printer is called from the intake's worker threads, never the one that made it.
        auto done = std::async(std::launch::async, [&] { return printer.render(html); });
        // Throws again, on the test's thread, whatever render threw; the time limit test catches
        // it there.
        return done.get();
    }

    fs::path save(const std::string& pdf, const std::string& name) {
        const fs::path file = fs::path(dir.path().toStdString()) / name;
        std::ofstream(file, std::ios::binary) << pdf;
        return file;
    }

    QTemporaryDir dir;
    fs::path root;
    std::unique_ptr<testing::NginxServer> server;
};

TEST_F(MailPrinterTest, PrintsTheDocumentAloneOnLetterPages) {
    const std::string site = server->url();
    const std::string html =
        "<!doctype html><html><head><meta charset=utf-8>"
        "<link rel=stylesheet href='" +
        site +
        "style.css'>"
        "<style>@font-face{font-family:x;src:url(" +
        site +
        "font.woff)} body{margin:0;font-family:x,sans-serif}</style>"
        "<meta http-equiv=refresh content='0;url=" +
        site +
        "next.html'>"
        "<script src='" +
        site +
        "script.js'></script>"
        "<script>document.addEventListener('DOMContentLoaded',()=>{document.body.innerHTML='SCRIPT RAN'})</script>"
        "</head><body><p>Rechnung für Dezember: 42,00 €</p>"
        "<img src='" +
        site +
        "pixel.png' width=10 height=10>"
        "<img src='" +
        redDot +
        "' width=10 height=10>"
        "<iframe src='" +
        site +
        "frame.html'></iframe>"
        "<div style='height:2200px'></div><p>End of letter</p></body></html>";
    MailPrinter printer(launch(), fs::path(dir.path().toStdString()) / "profile", generous());
    const std::string pdf = print(printer, html);
    const fs::path file = save(pdf, "letter.pdf");

    const std::string info = run("pdfinfo '" + file.string() + "'");
    // 816 units across 8.5 inches make 96 to the inch, so an 11-inch page holds 1056. The
    // 2200-unit block alone passes two pages (2112), and the rest of the body is too short to pass
    // three (3168).
    EXPECT_EQ(field(info, "Pages"), "3");
    EXPECT_EQ(field(info, "Page size"), "612 x 792 pts (letter)");
    const std::string text = run("pdftotext -enc UTF-8 '" + file.string() + "' -");
    EXPECT_NE(text.find("Rechnung für Dezember: 42,00 €"), std::string::npos) << text;
    EXPECT_NE(text.find("End of letter"), std::string::npos);
    EXPECT_EQ(text.find("SCRIPT RAN"), std::string::npos);
    // The embedded picture alone, drawn on each page it reaches: one image object, 1 by 1 pixel.
    const std::string images = "pdfimages -list '" + file.string() + "' | tail -n +3 | awk ";
    // tail skips the two header lines; columns 4 and 5 are width and height, column 11 the object
    // number. sort -u folds a picture repeated on several pages into one line.
    EXPECT_EQ(run(images + "'{print $4 \"x\" $5}' | sort -u"), "1x1\n");
    EXPECT_EQ(run(images + "'{print $11}' | sort -u | wc -l"), "1\n");

    // A second e-mail gets a context of its own; nothing reached the server for either.
    print(printer, "<p>Second</p><img src='" + site + "pixel.png'>");
    EXPECT_EQ(printer.contextsMade(), 2);
    // The text after << is built only when the check fails, so front is called only on a log with
    // an entry.
    EXPECT_TRUE(server->accessLog().empty()) << server->accessLog().front();
}

TEST_F(MailPrinterTest, EachStepHasItsTimeLimitAndALateEventChangesNothing) {
    const fs::path profile = fs::path(dir.path().toStdString()) / "profile";
    struct Case {
        MailPrinter::Limits limits;
        const char* message;
    };
    // The first case gives layout 1 ms and print 120 s, the second layout 120 s and print 0 ms, so
    // only the step named in the message is short of time. Idle keeps its default.
    for (const Case& c :
         {Case{{std::chrono::milliseconds(1), std::chrono::seconds(120)}, "The email took too long to lay out."},
          Case{{std::chrono::seconds(120), std::chrono::milliseconds(0)}, "The email took too long to print."}}) {
        SCOPED_TRACE(c.message);
        // Made inside the loop, so each printer is gone before the next one starts on the same
        // profile folder.
        MailPrinter printer(launch(), profile, c.limits);
        try {
            print(printer, "<p>Slow</p>");
            ADD_FAILURE() << "printed";
        } catch (const PlainError& error) {
            EXPECT_EQ(error.errorDescription, c.message);
        }
    }
    MailPrinter printer(launch(), profile, generous());
    const fs::path file = save(print(printer, "<p>After</p>"), "after.pdf");
    EXPECT_NE(run("pdftotext '" + file.string() + "' -").find("After"), std::string::npos);
}

TEST_F(MailPrinterTest, ABrowserThatEndsIsStartedAgainForTheNextEmail) {
    const fs::path profile = fs::path(dir.path().toStdString()) / "profile";
    MailPrinter printer(launch(), profile, generous());
    print(printer, "<p>Before</p>");
    const pid_t first = browserOn(profile);
    // Stops the test when no browser was found: kill with 0 would signal the test's own process
    // group.
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    const fs::path file = save(print(printer, "<p>After the crash</p>"), "again.pdf");
    EXPECT_NE(run("pdftotext '" + file.string() + "' -").find("After the crash"), std::string::npos);
    EXPECT_NE(browserOn(profile), first);
}

// The end is heard twice, by the unanswered load and by the pipe closing; one retry answers both.
TEST_F(MailPrinterTest, ABrowserThatEndsWhileAnEmailLoadsIsStartedAgainForIt) {
    const fs::path profile = fs::path(dir.path().toStdString()) / "profile";
    MailPrinter printer(launch(), profile, generous());
    print(printer, "<p>Before</p>");
    // Without a page made ahead, the next e-mail would first need one from the stopped browser and
    // never reach its load.
    ASSERT_TRUE(test::waitFor([&] { return printer.pageWaiting(); }, 60000))
        << "no page was made ready for the next e-mail";
    const pid_t first = browserOn(profile);
    ASSERT_GT(first, 0);
    // Stopped, it still runs but answers nothing: the next e-mail's load waits on it.
    ::kill(first, SIGSTOP);
    const int loads = printer.contextsMade();
    auto again = std::async(std::launch::async, [&] { return printer.render("<p>After the crash</p>"); });
    // The result is kept and checked only after the kill. Leaving the test with the browser still
    // stopped would make the destructor of again wait until render gave up.
    const bool loading = test::waitFor([&] { return printer.contextsMade() > loads; }, 60000);
    ::kill(first, SIGKILL);
    ASSERT_TRUE(loading) << "the next e-mail never began to load on the waiting page";
    const fs::path file = save(again.get(), "again.pdf");
    EXPECT_NE(run("pdftotext '" + file.string() + "' -").find("After the crash"), std::string::npos);
    EXPECT_NE(browserOn(profile), first);
}

TEST_F(MailPrinterTest, TheBrowserEndsAfterItsIdleTimeAndStartsAgainForTheNextEmail) {
    const fs::path profile = fs::path(dir.path().toStdString()) / "profile";
    MailPrinter::Limits limits = generous();
    limits.idle = std::chrono::seconds(1);
    MailPrinter printer(launch(), profile, limits);
    // Seen while the e-mail prints: its pages are cut after the browser is done with it, which may
    // take past the browser's idle second.
    auto printing = std::async(std::launch::async, [&] { return printer.render("<p>First</p>"); });
    pid_t first = 0;
    test::waitFor(
        [&] {
            first = printer.browserProcess();
            // Also ends once render has returned or thrown, so a browser that was never seen
            // doesn't cost the full wait.
            return first > 0 || printing.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        60000);
    // Rethrows a failed print here, before the check on first could hide its cause.
    printing.get();
    ASSERT_GT(first, 0) << "no browser was seen printing the first e-mail";
    EXPECT_TRUE(test::waitFor([&] { return browserOn(profile) == 0; }, 60000))
        << "the browser of the first e-mail still runs as " << browserOn(profile);
    EXPECT_EQ(printer.browserProcess(), 0);

    const fs::path file = save(print(printer, "<p>Second</p>"), "second.pdf");
    EXPECT_NE(run("pdftotext '" + file.string() + "' -").find("Second"), std::string::npos);
    EXPECT_GT(printer.browserProcess(), 0);
    EXPECT_NE(printer.browserProcess(), first);
}

} // namespace
} // namespace qor
