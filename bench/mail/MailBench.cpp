// The mail intake's engine: parsing a few hundred real-shaped e-mails with attachments against
// Python's email package parsing the same files (and decoding every part) in the same run;
// screening time per message; building the printed page of a 2 MB HTML e-mail and cutting a tall
// printed page into Letter pages. Medians of several runs.

#include <mail/EmailPage.h>
#include <mail/IntakeMIME.h>
#include <mail/MailScreening.h>

#include <cairo-pdf.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An odd count gives the sorted timings a true middle, and the same number is passed to the Python
// script so that both sides repeat equally often.
constexpr int runs = 7;

// The work runs once per timing with nothing reset in between, so a callable that fills a
// container has to clear it itself.
template <class Work>
double medianSeconds(Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With seven runs this is index 3, the fourth smallest, so one slow first run cannot move the
    // result.
    return times[times.size() / 2];
}

// Collects what the command writes to standard output and drops its exit status. If popen fails,
// the loop is skipped and the string comes back empty.
std::string output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 256> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
    return out;
}

// A printed page as tall as a long e-mail: lines of text down 612 by `height` points.
std::string tallPrint(double height) {
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Cairo hands over the PDF in pieces, so each one is appended. The string behind the
            // closure has to outlive the surface.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &pdf, 612, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_size(cr, 10);
    // Baselines start at 20 and step by 13: a height of 208,000 gives 15,999 lines, the last at
    // 207,994.
    for (double y = 20; y < height; y += 13) {
        cairo_move_to(cr, 24, y);
        cairo_show_text(cr, "Invoice 2025-0042   line item   qty 3   12.50 USD   total 37.50 USD   due on 31 March");
    }
    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF through the callback, so the string is complete
    // only after this call.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

} // namespace

int main() {
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    // The process id keeps two benchmarks running at once out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("bench-mail-" + std::to_string(::getpid()));
    const std::string script = QOR_MAIL_CORPUS_SCRIPT;
    if (std::system(("python3 '" + script + "' write '" + folder.string() + "'").c_str()) != 0) return 1;
    std::vector<std::string> corpus;
    std::size_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Messages are read whole and in binary before any clock starts, which keeps disk time out
        // of the parse figure and line endings unchanged.
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        bytes += corpus.back().size();
    }
    const double count = double(corpus.size());
    const double megabytes = double(bytes) / 1e6;

    // Declared outside the timed work because the screening below uses the messages left by the
    // last parse run.
    std::vector<qor::IntakeEmail> emails;
    const double parse = medianSeconds([&] {
        emails.clear();
        for (const std::string& message : corpus) emails.push_back(qor::IntakeMIME::parse(message));
    });
    // The script's output has to begin with a number, taken as seconds for the whole corpus;
    // std::stod throws if there is none.
    const double python =
        std::stod(output("python3 '" + script + "' parse '" + folder.string() + "' " + std::to_string(runs)));
    std::printf("parsing %.0f e-mails, %.1f MB: %.1f MB/s, %.0f messages/s; Python's email %.1f MB/s, %.0f "
                "messages/s; %.1f times as fast\n",
                count, megabytes, megabytes / parse, count / parse, megabytes / python, count / python, python / parse);

    // As a regular expression, the first pattern matches example.org and mail.example.org but not
    // badexample.org.
    const std::vector<qor::MailRule> rules{
        {1, qor::MailRule::Kind::domain, "(^|\\.)example\\.org$", qor::MailRule::Action::reject, true},
        {2, qor::MailRule::Kind::subject, "newsletter|digest", qor::MailRule::Action::reject, true}};
    const double screen = medianSeconds([&] {
        for (const qor::IntakeEmail& email : emails) qor::screenEmail(email, rules, false);
    });
    std::printf("screening: %.0f µs per message\n", screen / count * 1e6);

    // Each paragraph is 169 characters, so the loop adds over eleven thousand of them, each with
    // an inline style, a click handler, a remote image and a link.
    std::string html = "<html><head><style>p { margin: 0 }</style></head><body>";
    while (html.size() < 2'000'000)
        html += "<p style=\"color:#333\" onclick=\"track()\">Invoice 2025-0042 line <b>12.50 USD</b> "
                "<img src=\"https://t.example/p.gif\"> <a href=\"https://pay.example/i\">View invoice</a></p>\n";
    const qor::IntakeEmail big("Invoice", "billing@example.com", std::nullopt, {}, {}, html, std::nullopt, {});
    std::size_t pageBytes = 0;
    const double page = medianSeconds([&] { pageBytes = qor::emailPageHTML(big).size(); });
    std::printf("printed page of a %.1f MB HTML e-mail: %.1f ms (%.1f MB of page)\n", double(html.size()) / 1e6,
                page * 1e3, double(pageBytes) / 1e6);

    // About as tall as that e-mail prints: 16,000 lines of 13 points, cut by the page service (its
    // start included in the first run).
    const std::string print = tallPrint(208'000);
    // A Letter page is 792 points high, and 208,000 / 792 is about 262.6, hence the 263 pages in
    // the printed line.
    std::size_t sliced = 0;
    const double slicing = medianSeconds([&] { sliced = qor::letterPages(print).size(); });
    std::printf("Letter pages of a 612 x 208,000 point print (%.2f MB, 263 pages): %.0f ms (%.2f MB out)\n",
                double(print.size()) / 1e6, slicing * 1e3, double(sliced) / 1e6);
    fs::remove_all(folder);
}
