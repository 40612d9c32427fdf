// Reading a mailbox of 1,000 e-mails of one megabyte each (a statement PDF attached to each) from
// dovecot on 127.0.0.1 as a check does (20 batches of 50, each through its own TLS session,
// sign-in and logout), against curl fetching the same 1,000 messages over IMAPS on one connection
// in the same run; then the whole check, to 1,000 documents filed into a fresh library through the
// intake log and the batch outcome, with the bytes left in the staging folder afterwards. Medians
// of three runs of each, with the ratios. Last, the GUI thread's frame time (the gaps between
// turns of its event loop, as a 0 ms timer's firings) while the check runs as a long job with the
// intake page's handled list and mailbox list shown offscreen, against the same window idle, with
// how much of the longest gap the GUI thread waited for a CPU, and the gaps over 50 ms less that wait.
//
// The check keeps the mailbox's password in a keyring: run it on a private session bus,
// dbus-run-session --config-file=tests/support/session-bus.conf -- build/release/bench/bench_imap
// --frames runs the frame-time phase alone, --check the check to filed documents alone, --folders
// the folder list of servers that list 8,000 and 80,000 folders alone, --search the memory of a
// fetch whose UID SEARCH lists 15 MiB alone.

#include "bench/BenchFolders.h"
#include "bench/BenchMedian.h"
#include "bench/BenchResident.h"
#include "ImapTestServers.h"
#include "imap/IntakeIMAPConnection.h"
#include "imap/IntakeSourcesModel.h"

#include <custody/KeyedDigest.h>
#include <mail/StagingFolders.h>
#include <opening/Library.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <store/records/MailStore.h>
#include <store/documents/LibraryRowStore.h>
#include <tests/support/KeyringDaemon.h>
#include <vault/MailPassword.h>

#include "appcore/AppTasks.h"
#include "controls/PageBody.h"
#include "mailboxes/IntakeSourcesView.h"
#include "mailintake/IntakeMailView.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using qor::testing::DovecotServer;

constexpr int messages = 1000;
constexpr std::size_t messageBytes = 1'048'576;
constexpr int runs = 3;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A one-page statement PDF of about `size` bytes, its content stream unique to the number.
std::string statementPDF(int number, std::size_t size) {
    const std::string n = std::to_string(number);
    std::string content = "BT /F1 12 Tf 72 720 Td (Statement " + n + ") Tj ET\n";
    while (content.size() < size) content += "% entry " + std::to_string(content.size()) + " of statement " + n + "\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

std::string base64Lines(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    out.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                                        static_cast<int>(bytes.size()))));
    std::string lines;
    lines.reserve(out.size() + out.size() / 38);
    for (std::size_t at = 0; at < out.size(); at += 76) lines.append(out, at, 76).append("\r\n");
    return lines;
}

// A bank's statement e-mail of about `size` bytes: a short note and the statement attached.
std::string statementEmail(int number, std::size_t size) {
    const std::string n = std::to_string(number);
    return "From: Ærlig Bank <statements@bank.example>\r\nTo: anna@example.com\r\nSubject: Kontoauszug " + n +
           "\r\nMessage-ID: <statement-" + n +
           "@bank.example>\r\nDate: Mon, 4 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b0undary\"\r\n\r\n--b0undary\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nIhr Kontoauszug liegt bei. Grüße\r\n--b0undary\r\n"
           "Content-Type: application/pdf; name=\"Kontoauszug " +
           n + ".pdf\"\r\nContent-Disposition: attachment; filename=\"Kontoauszug " + n +
           ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines(statementPDF(number, size * 3 / 4 - 600)) + "--b0undary--\r\n";
}

struct Filed {
    double seconds = 0;
    std::int64_t documents = 0;
    std::int64_t lastUID = 0;
    std::int64_t stagingBytes = 0;
};

// The check as the application runs it, into a fresh library: fetched, filed, sealed, recorded.
Filed checkIntoALibrary(const DovecotServer& server, const std::filesystem::path& base) {
    const std::filesystem::path folder = base / "Library";
    qor::Library::makePrivateFolder(folder / qor::Library::filesName);
    Filed filed;
    {
        auto store = std::make_shared<qor::ImportStore>(
            std::make_shared<qor::LibraryDatabase>(qor::Library::databaseURL(folder), qor::DatabaseKey(32, 7)),
            folder / qor::Library::filesName, qor::SymmetricKey{}, qor::ImportStore::CustodyHeadCallback{},
            std::optional<qor::ModelManifest>{}, qor::Library::documentHooks());
        qor::IntakeLog::Providers providers;
        providers.library = [&]() -> std::optional<qor::LanedStore> { return qor::LanedStore(*store); };
        providers.custodyKey = [key = qor::wipedKeyCopy(qor::SymmetricKey{})] { return key; };
        providers.printPDF = [](const std::string&) -> std::string { throw std::runtime_error("nothing prints"); };
        providers.libraryFolder = folder;
        qor::IntakeLog log(providers);
        qor::IntakeSourcesModel model(
            qor::IntakeSourcesModel::filing(qor::LanedStore(*store), log, [] { return true; }));
        model.add({"127.0.0.1", server.tlsPort(), "anna", DovecotServer::password, "INBOX"}, std::nullopt);
        const qor::MailSource source = store->mail().mailSources().back();
        const auto start = Clock::now();
        model.check(source, {});
        filed.seconds = seconds(start);
        filed.documents = static_cast<std::int64_t>(store->rows().libraryRows().size());
        filed.lastUID = store->mail().mailSources().back().lastUID;
        filed.stagingBytes = bytesBelow(qor::stagingRoots(folder)[0]);
        if (const auto notes = model.notes(); notes.contains(source.id))
            std::printf("  %s\n", notes.at(source.id).c_str());
    }
    qor::MailPassword::removeAll();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::remove_all(qor::Library::temporaryFolder(folder), ignored);
    return filed;
}

// The application, noting the longest single event it delivered on the GUI thread and to what.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const auto start = Clock::now();
        const int type = event->type();
        const bool done = QApplication::notify(receiver, event);
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (took > slowest) {
            slowest = took;
            slowestEvent = type;
            slowestReceiver.clear();
            // The receiver and its parents, so a plain widget can be told apart.
            for (const QObject* at = receiver; at; at = at->parent()) {
                if (!slowestReceiver.empty()) slowestReceiver += " in ";
                slowestReceiver += at->metaObject()->className();
                if (!at->objectName().isEmpty()) slowestReceiver += " " + at->objectName().toStdString();
            }
        }
        return done;
    }
    double slowest = 0;
    int slowestEvent = 0;
    std::string slowestReceiver;
};

// The milliseconds the calling thread has spent ready to run but waiting for a CPU, as the kernel
// counts them (0 without schedstat): on a busy machine part of a gap is the scheduler's.
double waitedForACPU() {
    thread_local const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[96];
    const ssize_t size = file < 0 ? -1 : ::pread(file, text, sizeof text - 1, 0);
    if (size <= 0) return 0;
    text[size] = '\0';
    unsigned long long ran = 0, waited = 0;
    return std::sscanf(text, "%llu %llu", &ran, &waited) == 2 ? static_cast<double>(waited) / 1e6 : 0;
}

// What the event loop's gaps between turns came to, in milliseconds.
struct Frames {
    double longest = 0;
    double p99 = 0;
    double median = 0;
    std::size_t turns = 0;
    std::size_t over50 = 0;     // gaps longer than 50 ms
    double longestAt = 0;       // seconds from the start to the longest gap's end
    double longestQueued = 0;   // of the longest gap, the GUI thread's wait for a CPU
    std::size_t over50Ours = 0; // gaps longer than 50 ms less that wait
};

// The event loop's gaps between turns until `done` answers true. The gaps are
// counted in microsecond bins made before the first turn: a list of every gap would grow to tens of
// millions and, copied as it grows, make the very gaps it measures.
Frames framesUntil(const std::function<bool()>& done) {
    constexpr std::size_t bins = 200'000; // up to 200 ms; longer gaps share the last bin
    std::vector<std::uint64_t> counts(bins, 0);
    std::size_t turns = 0;
    std::size_t over50 = 0;
    QEventLoop loop;
    QTimer beat;
    beat.setInterval(0);
    const auto start = Clock::now();
    auto last = start;
    double longest = 0;
    double longestAt = 0;
    double longestQueued = 0;
    std::size_t over50Ours = 0;
    double lastQueued = waitedForACPU();
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        const double queued = waitedForACPU();
        const double gap = std::chrono::duration<double, std::milli>(now - last).count();
        ++counts[std::min(bins - 1, static_cast<std::size_t>(gap * 1000.0))];
        ++turns;
        if (gap > 50.0) ++over50;
        if (gap - (queued - lastQueued) > 50.0) ++over50Ours;
        if (gap > longest) {
            longest = gap;
            longestAt = seconds(start);
            longestQueued = queued - lastQueued;
        }
        last = now;
        lastQueued = queued;
        if (done()) loop.quit();
    });
    beat.start();
    loop.exec();
    if (turns == 0) return {};
    // The gap at a share of the turns, as the upper edge of its bin.
    const auto at = [&](std::size_t rank) {
        std::uint64_t seen = 0;
        for (std::size_t bin = 0; bin < bins; ++bin)
            if ((seen += counts[bin]) > rank) return std::min(longest, static_cast<double>(bin + 1) / 1000.0);
        return longest;
    };
    return {longest, at(turns * 99 / 100), at(turns / 2), turns, over50, longestAt, longestQueued, over50Ours};
}

// The check as a long job of the task layer while the handled list and the mailbox list show, the
// window first measured idle for as long.
std::pair<Frames, Frames> framesDuringACheck(const DovecotServer& server, const std::filesystem::path& base) {
    const std::filesystem::path folder = base / "Library";
    qor::Library::makePrivateFolder(folder / qor::Library::filesName);
    qor::AppTasks& tasks = qor::AppTasks::shared();
    std::pair<Frames, Frames> frames;
    {
        auto store = std::make_shared<qor::ImportStore>(
            std::make_shared<qor::LibraryDatabase>(qor::Library::databaseURL(folder), qor::DatabaseKey(32, 7)),
            folder / qor::Library::filesName, qor::SymmetricKey{}, qor::ImportStore::CustodyHeadCallback{},
            std::optional<qor::ModelManifest>{}, qor::Library::documentHooks());
        tasks.openLibrary(store);
        const qor::LanedStore laned(*store, tasks.libraryLane());
        qor::IntakeLog::Providers providers;
        providers.library = [laned]() -> std::optional<qor::LanedStore> { return laned; };
        providers.custodyKey = [key = qor::wipedKeyCopy(qor::SymmetricKey{})] { return key; };
        providers.printPDF = [](const std::string&) -> std::string { throw std::runtime_error("nothing prints"); };
        providers.libraryFolder = folder;
        qor::IntakeLog log(providers);
        auto model =
            std::make_shared<qor::IntakeSourcesModel>(qor::IntakeSourcesModel::filing(laned, log, [] { return true; }));
        model->add({"127.0.0.1", server.tlsPort(), "anna", DovecotServer::password, "INBOX"}, std::nullopt);
        const qor::MailSource source = store->mail().mailSources().back();
        {
            // The lists in a scrolling body, as the page holds them: a window laid out to their
            // whole height would grow past the screen and paint every row at each change.
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            auto* body = new qor::PageBody(1280, 24, true, &window);
            column->addWidget(body);
            qor::IntakeMailInputs inputs;
            inputs.log = &log;
            inputs.browse = [](qor::SessionRequest) {};
            body->addSection(new qor::IntakeMailView(inputs, body));
            body->addSection(new qor::IntakeSourcesView(model, {}, body));
            window.resize(1100, 900);
            window.show();
            std::atomic<bool> finished{false};
            const auto idleStart = Clock::now();
            frames.first = framesUntil([&] { return seconds(idleStart) > 2.0; });
            const auto checkStart = Clock::now();
            tasks.longJob(
                &window, [&](const qor::LongJob& job) { model->check(source, {}, job.stop()); },
                [&](const qor::Outcome<qor::Done>&) { finished = true; });
            auto& timed = static_cast<TimedApplication&>(*qApp);
            timed.slowest = 0;
            frames.second = framesUntil([&] { return finished.load(); });
            std::printf("  the longest event delivered meanwhile: %.1f ms, type %d to a %s\n", timed.slowest,
                        timed.slowestEvent, timed.slowestReceiver.c_str());
            std::printf("  check with the window open: %.2f s, %zu documents\n", seconds(checkStart),
                        store->rows().libraryRows().size());
            std::printf("  window height after the check: %d px\n", window.height());
            const auto again = Clock::now();
            const Frames after = framesUntil([&] { return seconds(again) > 2.0; });
            if (after.longest > frames.first.longest) {
                frames.first.longest = after.longest;
                frames.first.longestQueued = after.longestQueued;
            }
        }
        QEventLoop closing;
        QObject::connect(&tasks, &qor::AppTasks::libraryClosed, &closing, &QEventLoop::quit);
        tasks.closeLibrary();
        closing.exec();
    }
    qor::MailPassword::removeAll();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::remove_all(qor::Library::temporaryFolder(folder), ignored);
    return frames;
}

int reportFrames(const DovecotServer& server, const std::filesystem::path& base) {
    const auto [idle, during] = framesDuringACheck(server, base);
    std::printf("GUI frame time, idle window: longest %.1f ms (%.1f ms of it waiting for a CPU), 99th percentile "
                "%.2f ms, median %.3f ms, %zu over 50 ms (%zu turns)\n",
                idle.longest, idle.longestQueued, idle.p99, idle.median, idle.over50, idle.turns);
    std::printf("GUI frame time, during the check: longest %.1f ms (%.1f s in, %.1f ms of it waiting for a CPU), "
                "99th percentile %.2f ms, median %.3f ms, %zu over 50 ms, %zu less their wait for a CPU (%zu turns)\n",
                during.longest, during.longestAt, during.longestQueued, during.p99, during.median, during.over50,
                during.over50Ours, during.turns);
    std::printf("ratio longest gap during / idle: %.2f; 99th percentile: %.2f\n",
                idle.longest > 0 ? during.longest / idle.longest : 0.0, idle.p99 > 0 ? during.p99 / idle.p99 : 0.0);
    return 0;
}

// The client as a mailbox check uses it; the bytes it took.
std::size_t readWithTheClient(const DovecotServer& server) {
    const qor::IntakeIMAPAccount account{"127.0.0.1", server.tlsPort(), "anna", DovecotServer::password, "INBOX"};
    std::size_t bytes = 0;
    std::int64_t after = 0;
    for (bool more = true; more;) {
        auto connection = qor::IntakeIMAPConnection::connect(account);
        connection->login(account);
        const qor::IntakeIMAPFetched fetched =
            connection->fetch(connection->examine(account), after, std::nullopt, std::nullopt);
        connection->logout();
        for (const auto& message : fetched.messages) bytes += message.data.size();
        after = fetched.lastUID(std::ssize(fetched.messages), true);
        more = fetched.more;
    }
    return bytes;
}

// curl fetching every message by UID over one IMAPS connection; the bytes it wrote.
std::size_t readWithCurl(const DovecotServer& server, const std::string& ca, const std::string& out) {
    const std::string command = "curl -s --cacert '" + ca + "' -u 'anna:" + DovecotServer::password +
                                "' 'imaps://127.0.0.2:" + std::to_string(server.tlsPort()) + "/INBOX;UID=[1-" +
                                std::to_string(messages) + "]' -o '" + out + "/m#1.eml'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("curl failed");
    std::size_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) bytes += entry.file_size();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    return bytes;
}

// Three checks into fresh libraries, each followed by curl's read of the same messages.
void reportCheck(const DovecotServer& server, const qor::testing::TestCA& ca, const std::string& out) {
    std::vector<double> checks, curlAgain;
    Filed last;
    for (int run = 0; run < runs; ++run) {
        last = checkIntoALibrary(server, ca.folder);
        checks.push_back(last.seconds);
        const auto start = Clock::now();
        readWithCurl(server, (ca.folder / "ca.pem").string(), out);
        curlAgain.push_back(seconds(start));
        std::printf("  run %d: check %.2f s, curl %.2f s\n", run + 1, checks.back(), curlAgain.back());
    }
    std::printf("check to filed documents: %.2f s, %lld documents, last UID %lld, staging bytes left %lld\n",
                median(checks), static_cast<long long>(last.documents), static_cast<long long>(last.lastUID),
                static_cast<long long>(last.stagingBytes));
    std::printf("curl:   %.2f s in the same runs\n", median(curlAgain));
    std::printf("ratio check to filed documents / curl: %.2f\n", median(checks) / median(curlAgain));
}

// A server that lists `count` folders of its own, each named twice: the client's folder list,
// median of three.
double listFolders(const qor::testing::TestCA& ca, int count) {
    std::string lines;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < count; ++i) lines += "* LIST () \"/\" \"Folder " + std::to_string(i) + "\"\r\n";
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        qor::testing::ScriptedServer server(ca, [&](qor::testing::ScriptedPeer& peer) {
            peer.send("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n");
            peer.send(lines + peer.expect("LIST \"\" \"*\"") + " OK done\r\n");
        });
        qor::IntakeIMAPConnection connection({"127.0.0.1", server.port(), "anna", "", "INBOX"}, false, {});
        connection.open();
        const auto start = Clock::now();
        const std::size_t listed = connection.folders().size();
        runs.push_back(seconds(start));
        if (listed != std::size_t(count)) std::printf("  %zu folders listed of %d\n", listed, count);
    }
    return median(runs);
}

// Servers that list 8,000 and 80,000 folders, each twice: the ratio is near 10 where the list's
// cost grows with the folders (a little more for the sort), near 100 where it grows with their square.
int reportFolders(const qor::testing::TestCA& ca) {
    const double few = listFolders(ca, 8'000);
    const double many = listFolders(ca, 80'000);
    std::printf("folder list: 8,000 folders %.2f s, 80,000 folders %.2f s\n", few, many);
    std::printf("ratio 80,000 / 8,000 folders: %.1f\n", many / few);
    return 0;
}

// What one fetch adds to the resident memory at its peak, from a server whose UID SEARCH answer is
// `listing`; run in a child process of its own, so that no heap an earlier run grew hides the peak.
std::size_t searchPeak(const qor::testing::TestCA& ca, const std::string& listing) {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        qor::testing::ScriptedServer server(ca, [&](qor::testing::ScriptedPeer& peer) {
            peer.send("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n");
            const std::string tag = peer.expect("UID SEARCH ALL");
            peer.send(listing);
            peer.send(tag + " OK done\r\n");
            if (const auto asked = peer.line(60'000)) peer.send(asked->substr(0, asked->find(' ')) + " OK no body\r\n");
        });
        qor::IntakeIMAPConnection connection({"127.0.0.1", server.port(), "anna", "", "INBOX"}, false, {});
        connection.open();
        const std::size_t before = bench::residentNow();
        bench::resetPeakResident();
        connection.fetch(1, 0, std::nullopt, std::nullopt);
        const std::size_t peak = bench::peakResident();
        const std::size_t added = peak - std::min(before, peak);
        [[maybe_unused]] const ssize_t written = ::write(channel[1], &added, sizeof added);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::size_t added = 0;
    const bool read = ::read(channel[0], &added, sizeof added) == sizeof added;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read) throw std::runtime_error("the fetch's child process ended without its figure");
    return added;
}

// Servers whose UID SEARCH lists about 15 MiB in lines as long as the client reads: of one-digit
// UIDs over and over (the most UIDs a byte can name), and of nine-digit UIDs each twice. The
// memory one fetch adds at its peak against the listing's own bytes, median of three each.
int reportSearch(const qor::testing::TestCA& ca) {
    const auto listingOf = [](const std::function<std::string(std::int64_t)>& uid) {
        std::string listing;
        for (std::int64_t n = 0; listing.size() < (std::size_t(14) << 20);) {
            std::string line = "* SEARCH";
            while (line.size() < qor::IntakeIMAPReader::maxLineBytes - 64) line += " " + uid(n++);
            listing += line + "\r\n";
        }
        return listing;
    };
    const std::pair<const char*, std::string> listings[] = {
        {"one-digit UIDs", listingOf([](std::int64_t n) { return std::to_string(1 + n % 9); })},
        {"nine-digit UIDs, each twice", listingOf([](std::int64_t n) { return std::to_string(900'000'000 - n / 2); })},
    };
    for (const auto& [what, listing] : listings) {
        std::vector<double> added;
        for (int run = 0; run < 3; ++run) added.push_back(static_cast<double>(searchPeak(ca, listing)));
        std::printf("UID SEARCH of %.1f MiB, %s: the fetch added %.1f MiB at its peak\n",
                    bench::mebibytes(listing.size()), what, median(added) / 1048576.0);
        std::printf("ratio peak memory added / listing bytes (%s): %.2f\n", what,
                    median(added) / static_cast<double>(listing.size()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A line at a time, so that a run written to a file shows how far it has come.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    qor::testing::TestCA ca;
    if (argc > 1 && std::string(argv[1]) == "--folders") return reportFolders(ca);
    if (argc > 1 && std::string(argv[1]) == "--search") return reportSearch(ca);
    DovecotServer server(ca);
    std::printf("writing %d messages of %zu bytes...\n", messages, messageBytes);
    for (int i = 1; i <= messages; ++i) server.deliver(statementEmail(i, messageBytes));
    server.own();
    const std::string out = (ca.folder / "curl").string();
    std::filesystem::create_directories(out);
    const std::string only = argc > 1 ? argv[1] : "";
    qor::testing::KeyringDaemon keyring;
    if (only == "--frames") {
        keyring.start();
        return reportFrames(server, ca.folder);
    }

    // One read of each first, so that dovecot's indexes and the page cache are warm for both.
    const std::size_t clientBytes = readWithTheClient(server);
    const std::size_t curlBytes = readWithCurl(server, (ca.folder / "ca.pem").string(), out);
    if (only == "--check") {
        keyring.start();
        reportCheck(server, ca, out);
        return 0;
    }
    std::vector<double> client, curl;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        readWithTheClient(server);
        client.push_back(seconds(start));
        start = Clock::now();
        readWithCurl(server, (ca.folder / "ca.pem").string(), out);
        curl.push_back(seconds(start));
    }
    const double mb = static_cast<double>(clientBytes) / 1'048'576.0;
    std::printf("client: %zu bytes in %.2f s (%.0f MB/s), 20 sessions\n", clientBytes, median(client),
                mb / median(client));
    std::printf("curl:   %zu bytes in %.2f s (%.0f MB/s), one session\n", curlBytes, median(curl),
                static_cast<double>(curlBytes) / 1'048'576.0 / median(curl));
    std::printf("ratio client / curl: %.2f\n", median(client) / median(curl));

    keyring.start();
    reportCheck(server, ca, out);
    return reportFrames(server, ca.folder);
}
