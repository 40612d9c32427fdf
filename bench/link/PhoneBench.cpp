// Phone access over the real link, a phone's client on one side and the computer's listener with
// a real encrypted library on the other (a process of its own, so that its peak memory is its own),
// each figure against a reference measured in the same run:
// - a list of the whole library at 1,000, 5,000 and 20,000 documents, with the reply's size,
//   against the store's read of the same rows alone;
// - a 150 MB document sent to the phone and a 150 MB sealed scan sent to "received" (time, the
//   computer's peak memory), against openssl s_server and s_client moving the same bytes over
//   loopback TLS 1.3.
// Run by hand on a private session bus (the phone store lives in the Secret Service):
//   dbus-run-session -- bench_phone [MB]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/link/TlsPipe.h"

#include "intake/ImportIntake.h"
#include "phoneaccess/PhoneAccess.h"
#include "phoneaccess/PhoneLibrary.h"
#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/LibraryRowStore.h"

#include "QorLink/LinkClient/LinkDialer.h"
#include "QorLink/link/tests/TlsTestPeer.h"
#include "QorLink/sealing/SealedScan.h"

#include <tests/support/KeyringDaemon.h>
#include <tests/support/LoopbackPort.h>

#include <openssl/pem.h>

namespace fs = std::filesystem;
using namespace qor;
using Clock = std::chrono::steady_clock;

namespace {

// Fractions of a millisecond are kept, so a very short read still prints a figure. The steady
// clock doesn't jump when the system time is set.
double millis(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// Times five runs and takes the middle one, so one slow run doesn't move the figure: 9, 4, 5, 30
// and 6 ms sort to 4, 5, 6, 9, 30 and give 6. What the call stores in captured variables is left
// from the fifth run, not the median one.
template <class Call>
double medianMillis(Call call) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        call();
        runs.push_back(millis(start));
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

// The largest resident size since the last reset, in MiB.
double peakMiB() {
    // The kernel gives VmHWM in kB. stod skips the blanks before the number and stops at the unit,
    // so "VmHWM: 204800 kB" gives 200. The answer is 0 where the line is absent.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

// Writing 5 makes the kernel set VmHWM back to the current resident size, so a later peakMiB
// covers only what came after. The temporary stream is flushed and closed at the end of the
// statement, so the reset has been written on return.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Two digits for each byte, zero-padded, because unhex splits the text by pairs: the bytes 10 and
// 255 become "0aff".
template <class Container>
std::string hex(const Container& bytes) {
    std::string text;
    char pair[3];
    for (const auto byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(byte));
        text += pair;
    }
    return text;
}

Bytes unhex(const std::string& text) {
    Bytes bytes;
    // Takes two digits at a time, so "0aff" gives 10 and 255; a single digit left at the end is
    // ignored. stoi throws on a pair that doesn't start with a hex digit.
    for (std::size_t at = 0; at + 1 < text.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
    return bytes;
}

// A PDF's shape around bytes that don't compress.
std::string bigPDF(std::size_t size) {
    std::string bytes = "%PDF-1.4\n";
    bytes.reserve(size);
    // An xorshift generator, whose state must not be zero or it would stay zero. The fixed start
    // gives the same bytes for the same size, so both processes can build the same document
    // without passing it between them.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Leaves room for the ending: for a size of 1,000 the loop stops at 992 bytes, and the seven
    // of the end marker make 999.
    while (bytes.size() + 8 < size) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes.push_back(static_cast<char>(state));
    }
    return bytes + "\n%%EOF\n";
}

// What PhoneAccess asks of the application, cut down to an open store, its folder and a fixed root
// key. The unlocking, reading and answering calls do nothing, and there is no asker.
class BenchLibrary : public PhoneLibrary {
public:
    BenchLibrary(std::shared_ptr<ImportStore> store, fs::path root) : open(std::move(store)), root(std::move(root)) {
        key.fill(0x42);
    }
    std::shared_ptr<ImportStore> store() override { return open; }
    fs::path folder() override { return root; }
    std::optional<SymmetricKey> rootKey() override { return key; }
    void unlockFromPhone(const SymmetricKey&, const std::string&) override {}
    void startReading() override {}
    std::optional<Asker> asker() override { return std::nullopt; }
    void answerWritten(bool) override {}

    std::shared_ptr<ImportStore> open;
    fs::path root;
    SymmetricKey key{};
};

// The computer: answers the phone over the link, and the bench's own commands by lines on a pipe.
[[noreturn]] void computer(int commands, int answers, const fs::path& folder) {
    FILE* in = fdopen(commands, "r");
    FILE* out = fdopen(answers, "w");
    // Started here, so that the parent never holds a bus connection that a fork would share.
    qor::testing::KeyringDaemon keyring;
    keyring.start();
    fs::create_directories(folder / "Files");
    SymmetricKey filesKey{};
    filesKey.fill(3);
    auto store = std::make_shared<ImportStore>(
        std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 5)), folder / "Files", filesKey);
    auto library = std::make_shared<BenchLibrary>(store, folder);
    PhoneAccess access(library);
    access.hostName = [] { return std::string("Bench desk"); };
    access.findTailscale = [] { return std::nullopt; };
    access.start(0);
    // Polls for up to 2,000 waits of 5 ms, about ten seconds, then ends the process. The parent
    // then finds the pipe closed instead of a first line and returns 1.
    for (int wait = 0; !access.snapshot().listening; ++wait) {
        if (wait == 2000) {
            std::fprintf(stderr, "phone access didn't listen: %s\n", access.snapshot().problem.value_or("").c_str());
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The code is shown before the snapshot is taken, as the invite's token is read from that
    // snapshot.
    access.showCode();
    const auto snapshot = access.snapshot();
    const Bytes seal = snapshot.store->sealPrivateKey().publicKey().rawRepresentation();
    // The first line on the pipe holds what the phone needs to connect: port, pin, token and
    // sealing key, parted by blanks. The fscanf in main reads these four fields in this order.
    std::fprintf(out, "%u %s %s %s\n", *access.listeningPort(), snapshot.store->identity().pin().c_str(),
                 hex(snapshot.invite->token).c_str(), hex(seal).c_str());
    std::fflush(out);
    // Stands in for the person at the desk: looks every 2 ms for a phone's request and allows it.
    // It uses access, so it is joined before access is stopped.
    std::jthread allowing([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (access.snapshot().request) access.answer(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // Kept across commands, as "rows" names a total and not an addition: "rows 5000" after "rows
    // 1000" inserts the rows 1000 to 4999.
    int rows = 0;
    // Each known verb is answered with exactly one flushed line, which is what Computer::ask waits
    // for. The loop also ends when the parent's end of the pipe closes.
    for (char line[256]; std::fgets(line, sizeof line, in);) {
        std::istringstream command(line);
        std::string verb;
        long long value = 0;
        command >> verb >> value;
        if (verb == "rows") {
            store->database().transaction([&](const SQLConnection& c) {
                for (; rows < value; ++rows) {
                    char sha[65];
                    // The row number padded to 64 digits gives each row its own value of a
                    // SHA-256's length, with nothing hashed; the array's last place is for the
                    // terminator.
                    std::snprintf(sha, sizeof sha, "%064d", rows);
                    c.execute(
                        "INSERT INTO documents (sha256, name, bytes, status, added_at, updated_at) VALUES "
                        "(?1, ?2, 1000, 'saved', ?3, ?3)",
                        {std::string(sha), "Kontoauszug M\xC3\xA4rz " + std::to_string(rows) + ".pdf", 1.7e9 + rows});
                }
            });
            std::size_t read = 0;
            const double ms = medianMillis([&] { read = store->rows().libraryRows("").size(); });
            std::fprintf(out, "%.3f %zu\n", ms, read);
        } else if (verb == "document") {
            const fs::path file = folder / "incoming" / "Jahresabschluss.pdf";
            fs::create_directories(file.parent_path());
            // The temporary stream closes at the semicolon, so the file is complete before the
            // intake reads it.
            std::ofstream(file, std::ios::binary) << bigPDF(static_cast<std::size_t>(value));
            ImportIntake::intake({file}, *store, "upload");
            fs::remove(file);
            std::int64_t newest = 0;
            // The highest row id is taken as the document just added, and is what the phone asks
            // for.
            for (const auto& row : store->rows().libraryRows("")) newest = std::max(newest, row.id);
            std::fprintf(out, "%lld\n", static_cast<long long>(newest));
        } else if (verb == "reset") {
            resetPeak();
            // Read straight after the reset, the peak is the resident size at rest, the figure
            // printed as "before".
            std::fprintf(out, "%.1f\n", peakMiB());
        } else if (verb == "peak") {
            std::fprintf(out, "%.1f\n", peakMiB());
        } else {
            // "quit" ends up here, as does any other verb, and gets no answer line.
            break;
        }
        std::fflush(out);
    }
    // _Exit runs no destructors, so everything is shut down by hand, users first: the allowing
    // thread, then the phone access, then the store it serves, and the keyring last.
    allowing.request_stop();
    allowing.join();
    access.stop();
    store->close();
    keyring.remove();
    std::_Exit(0);
}

struct Computer {
    pid_t pid = 0;
    FILE* commands = nullptr;
    FILE* answers = nullptr;
    // One line out, one line back. An empty string means that the pipe closed without an answer;
    // stod or stoll on it throws.
    std::string ask(const std::string& line) {
        std::fprintf(commands, "%s\n", line.c_str());
        std::fflush(commands);
        char reply[256] = {};
        if (!std::fgets(reply, sizeof reply, answers)) return {};
        return reply;
    }
};

// openssl s_client sending the file to s_server over loopback TLS 1.3, with each one's peak memory.
bench::TlsPipe openssl(const std::string& folder, const std::string& file, std::size_t size) {
    const auto server = test::TestPeer::make(-3600, 86'400, "Quorrel");
    FILE* cert = fopen((folder + "/server.crt").c_str(), "w");
    PEM_write_X509(cert, server.certificate.get());
    fclose(cert);
    FILE* key = fopen((folder + "/server.key").c_str(), "w");
    // With no cipher given the key is written unencrypted, so s_server starts without asking for a
    // passphrase.
    PEM_write_PrivateKey(key, server.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    fclose(key);
    return bench::opensslPipe(folder + "/server.crt", folder + "/server.key", file, size);
}

} // namespace

int main(int argc, char** argv) {
    // A write to a pipe or socket whose other end is gone then fails with an error instead of
    // ending the process. Set before the fork, it holds for the computer too.
    signal(SIGPIPE, SIG_IGN);
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 150;
    // Decimal megabytes: 150 gives 150,000,000 bytes, while the memory figures are in MiB of
    // 1,048,576.
    const std::size_t size = megabytes * 1'000'000;
    const std::string folder = test::temporaryFolder();

    int toComputer[2], fromComputer[2];
    if (pipe(toComputer) != 0 || pipe(fromComputer) != 0) return 1;
    Computer mac;
    // Forked before the payload is built or anything is dialled, so neither counts towards the
    // computer's memory.
    mac.pid = fork();
    if (mac.pid == 0) {
        // Each side closes the ends it doesn't use. A write end left open here would keep the
        // computer from ever seeing the end of its commands.
        close(toComputer[1]);
        close(fromComputer[0]);
        computer(toComputer[0], fromComputer[1], fs::path(folder) / "library");
    }
    close(toComputer[0]);
    close(fromComputer[1]);
    mac.commands = fdopen(toComputer[1], "w");
    mac.answers = fdopen(fromComputer[0], "r");

    unsigned port = 0;
    static char pin[256], token[256], seal[8192];
    // Each width is one less than its array, leaving a place for the terminator.
    if (std::fscanf(mac.answers, "%u %255s %255s %8191s", &port, pin, token, seal) != 4) return 1;
    // fscanf stops before the newline. Left there, it would be the first ask's answer, and every
    // later answer would be one behind.
    std::fgetc(mac.answers);
    const Bytes sealKey = unhex(seal);

    const LinkIdentity identity = LinkIdentity::make(LinkKey::generate(), "Phone",
                                                     std::chrono::system_clock::now() - std::chrono::hours(1), 3650);
    const LinkRoute route{LinkRoute::Kind::home,
                          LinkEndpoint{LinkEndpoint::Host{"127.0.0.1", static_cast<std::uint16_t>(port)}}};
    // Pairing comes first, with the token from the code and the computer's thread allowing it. The
    // second dial uses the same identity and pin to open the session for all the measurements.
    LinkDialer::dial({route}, identity, pin, LinkRequest{LinkRequest::Pair{unhex(token), "Bench phone"}}, 10, 60);
    auto session = LinkDialer::dial({route}, identity, pin,
                                    LinkRequest{LinkRequest::Hello{LinkVersion::current, "Bench phone", {}}}, 10, 60)
                       .session;

    // The counts must rise, since "rows" only adds to the one library.
    for (const int count : {1000, 5000, 20000}) {
        std::istringstream stored(mac.ask("rows " + std::to_string(count)));
        double read = 0;
        std::size_t rows = 0;
        stored >> read >> rows;
        std::size_t sent = 0, bytes = 0;
        const double listed = medianMillis([&] {
            const auto reply = session->send(LinkRequest{LinkRequest::List{""}}).first;
            // std::get throws if the reply is of another kind, so a refused list ends the run
            // instead of being timed as a list.
            sent = std::get<LinkReply::Rows>(reply.value).rows.size();
            bytes = encodeLinkReply(reply).size();
        });
        std::printf("list %6d documents: store read %8.2f ms (%zu rows) | phone's list %8.2f ms, %zu rows, %zu "
                    "bytes | ratio %.2f\n",
                    count, read, rows, listed, sent, bytes, listed / read);
    }

    const std::string pdf = bigPDF(size);
    const std::string file = folder + "/payload";
    std::ofstream(file, std::ios::binary) << pdf;
    const bench::TlsPipe reference = openssl(folder, file, pdf.size());
    std::printf("%zu MB openssl s_client to s_server over TLS 1.3: %.2f s (%zu bytes arrived), peak %.0f MiB (server) "
                "/ %.0f MiB (client)\n",
                megabytes, reference.seconds, reference.received, reference.serverMiB, reference.clientMiB);

    const std::int64_t id = std::stoll(mac.ask("document " + std::to_string(size)));
    // Asked after the intake, so the memory that filing the document took isn't counted in the
    // peak of sending it.
    const double idle = std::stod(mac.ask("reset"));
    auto started = Clock::now();
    const auto opened = session->send(LinkRequest{LinkRequest::Document{id}}, {}, 600);
    const double document = millis(started) / 1000;
    // The clock has been read by now, so this round trip over the pipe isn't in the time.
    const double documentPeak = std::stod(mac.ask("peak"));
    std::printf("%zu MB document to the phone: %.2f s (%zu bytes), computer's peak %.0f MiB (%.0f MiB before) | "
                "time ratio %.2f against openssl\n",
                megabytes, document, opened.second.size(), documentPeak, idle, document / reference.seconds);

    // Sealed with the public key from the computer's first line, before the reset and the clock,
    // so the phone's own sealing isn't part of the figure.
    const Bytes sealed = SealedScan::seal(
        Bytes(pdf.begin(), pdf.end()),
        SealedScan::Header{std::nullopt, 1, ScanTime::from(std::chrono::system_clock::now())}, sealKey);
    mac.ask("reset");
    started = Clock::now();
    const auto received = session->send(
        LinkRequest{LinkRequest::Send{*LinkUUID::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0"), 1, {}}}, sealed, 600);
    const double scan = millis(started) / 1000;
    const double scanPeak = std::stod(mac.ask("peak"));
    std::printf("%zu MB sealed scan to \"received\": %.2f s (%s), computer's peak %.0f MiB | time ratio %.2f against "
                "openssl\n",
                megabytes, scan, std::holds_alternative<LinkReply::Received>(received.first.value) ? "received" : "?",
                scanPeak, scan / reference.seconds);

    session->close();
    // No answer comes, so ask returns once the pipe closes.
    mac.ask("quit");
    // The computer's library lies in the folder, so its process must have ended before the folder
    // is removed.
    waitpid(mac.pid, nullptr, 0);
    std::system(("rm -rf " + folder).c_str());
}
