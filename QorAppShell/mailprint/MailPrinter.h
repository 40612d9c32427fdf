#pragma once

// E-mails printed to PDF by the web agent's browser engine, off-screen and cut off from the
// world: each e-mail gets a fresh browser context that keeps nothing, runs no script and sends no
// request but its own document's, which the printer answers itself; every other request (images,
// frames, style sheets, fonts, links, refreshes) is refused before it leaves the browser. The page
// is laid out 816 units wide, printed as one tall page and cut into US Letter pages by the page
// service.
//
// The browser runs on the printer's own thread; `render` is called from worker threads (the mail
// intake's), never the GUI thread, and waits for its e-mail. One e-mail prints at a time.

#include "browser/AgentSession.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>

class QThread;

namespace qor {

class MailPrintEngine;

// Each step's time limit, from the step's start.
struct MailPrintLimits {
    std::chrono::milliseconds layout{std::chrono::seconds(30)};
    std::chrono::milliseconds print{std::chrono::seconds(30)};
    // How long the browser stays after the last e-mail; the next one starts it again.
    std::chrono::milliseconds idle{std::chrono::seconds(30)};
};

class MailPrinter {
public:
    using Limits = MailPrintLimits;

    // The browser is started with the first e-mail, on a throwaway profile in `profileFolder`
    // (removed when the printer goes).
    MailPrinter(BrowserLaunch launch, std::filesystem::path profileFolder, Limits limits = {});
    ~MailPrinter();
    MailPrinter(const MailPrinter&) = delete;
    MailPrinter& operator=(const MailPrinter&) = delete;

    // The e-mail's HTML as Letter pages; throws PlainError ("The email took too long to lay out.",
    // "The email took too long to print.", or why the page service couldn't cut its pages) or
    // std::runtime_error with the engine's own words.
    std::string render(const std::string& html);

    // The browser contexts made so far: one per e-mail.
    int contextsMade() const;
    // The browser's process while it runs, else 0.
    pid_t browserProcess() const;
    // Whether a page made ahead waits ready for the next e-mail.
    bool pageWaiting() const;

private:
    std::mutex rendering_;
    std::unique_ptr<QThread> thread_;
    MailPrintEngine* engine_ = nullptr; // lives on thread_
    std::filesystem::path profile_;
};

} // namespace qor
