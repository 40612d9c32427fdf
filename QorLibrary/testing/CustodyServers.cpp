#include "testing/CustodyServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qor::testing {

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool receiveSome(int connection, std::string& buffer) {
    char chunk[4096];
    const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string varint(std::size_t value) {
    std::string out;
    do {
        unsigned char byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(char(byte));
    } while (value);
    return out;
}

// A calendar's answer to a submission: one pending attestation naming the calendar.
std::string pendingAnswer(const std::string& calendar) {
    const std::string payload = varint(calendar.size()) + calendar;
    return std::string("\x00\x83\xdf\xe3\x0d\x2e\xf9\x0c\x8e", 9) + varint(payload.size()) + payload;
}

HttpAnswer answer(CustodyWorld& world, const HttpExchange& exchange) {
    const std::string& path = exchange.path;
    if (path == "/tsa" || path == "/tsa-expired") return {200, world.qualified->reply(exchange.body, path != "/tsa")};
    if (path == "/free-tsa") return {200, world.free->reply(exchange.body)};
    for (int i = 0; i < 2; ++i) {
        const std::string calendar = i == 0 ? "/calendar-a" : "/calendar-b";
        if (path == calendar + "/digest" && exchange.method == "POST")
            return {200, pendingAnswer(world.settings.calendars[i])};
        if (path.starts_with(calendar + "/timestamp/")) {
            const std::string hex = path.substr(calendar.size() + 11);
            std::lock_guard lock(world.mutex);
            auto found = world.completed[i].find(hex);
            if (found == world.completed[i].end()) return {404, "Not found"};
            return {200, found->second};
        }
        const std::string explorer = i == 0 ? "/explorer-a" : "/explorer-b";
        if (path.starts_with(explorer + "/")) {
            std::lock_guard lock(world.mutex);
            auto found = world.explorer[i].find(path.substr(explorer.size()));
            if (found == world.explorer[i].end()) return {404, "Block not found"};
            return {200, found->second};
        }
    }
    return {404, "Not found"};
}

} // namespace

std::string run(const std::string& command) {
    std::FILE* pipe = ::popen(("( " + command + " ) 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("could not run " + command);
    std::string output;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed: " + output);
    return output;
}

RouteServer::RouteServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("the test server could not listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptAll(); });
}

RouteServer::~RouteServer() {
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections) connection.join();
}

std::vector<HttpExchange> RouteServer::exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
}

void RouteServer::clearExchanges() {
    std::lock_guard lock(mutex_);
    exchanges_.clear();
}

void RouteServer::acceptAll() {
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, connection] {
            serve(connection);
            ::close(connection);
        });
    }
}

void RouteServer::serve(int connection) {
    std::string buffer;
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!receiveSome(connection, buffer)) return;
    HttpExchange exchange;
    std::istringstream head(buffer.substr(0, end));
    std::string line;
    std::getline(head, line);
    std::istringstream request(line);
    request >> exchange.method >> exchange.path;
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        exchange.headers[lower(line.substr(0, colon))] = value;
    }
    const std::size_t length =
        exchange.headers.contains("content-length") ? std::stoul(exchange.headers["content-length"]) : 0;
    exchange.body = buffer.substr(end + 4);
    while (exchange.body.size() < length)
        if (!receiveSome(connection, exchange.body)) return;
    {
        std::lock_guard lock(mutex_);
        exchanges_.push_back(exchange);
    }
    const HttpAnswer reply = handler_(exchange);
    if (reply.hangUp) return;
    const std::string text = "HTTP/1.1 " + std::to_string(reply.status) +
                             " Answer\r\nContent-Length: " + std::to_string(reply.body.size()) +
                             "\r\nConnection: close\r\n\r\n" + reply.body;
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t wrote = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) return;
        sent += static_cast<std::size_t>(wrote);
    }
}

TestAuthority::TestAuthority(const fs::path& folder, const std::string& name) : folder_(folder) {
    fs::create_directories(folder);
    const std::string dir = folder.string();
    writeFile(folder / "index.txt", "");
    writeFile(folder / "serial", "1000\n");
    writeFile(folder / "tsaserial", "01\n");
    writeFile(folder / "ca.cnf", "[ ca ]\ndefault_ca = test\n[ test ]\ndir = " + dir + "\ndatabase = " + dir +
                                     "/index.txt\nnew_certs_dir = " + dir + "\nserial = " + dir +
                                     "/serial\ndefault_md = sha256\npolicy = anything\nunique_subject = no\n"
                                     "[ anything ]\ncommonName = supplied\n[ signer ]\n"
                                     "basicConstraints = critical,CA:FALSE\nkeyUsage = critical,digitalSignature\n"
                                     "extendedKeyUsage = critical,timeStamping\n");
    for (const std::string signer : {"signer", "expired"}) {
        writeFile(folder / (signer + ".cnf"),
                  "[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\nserial = " + dir + "/tsaserial\nsigner_cert = " + dir + "/" +
                      signer + ".pem\nsigner_key = " + dir + "/" + signer +
                      ".key\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
                      "accuracy = secs:1\nordering = no\ntsa_name = no\ness_cert_id_alg = sha256\n");
    }
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("cd '" + dir + "' && openssl req -x509 " + key + " -keyout root.key -out root.pem -days 7300 -subj '/CN=" +
        name + " Root' -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign'");
    for (const std::string signer : {"signer", "expired"}) {
        const std::string dates =
            signer == "signer" ? "-days 3650" : "-startdate 20200101000000Z -enddate 20210101000000Z";
        run("cd '" + dir + "' && openssl req -new " + key + " -keyout " + signer + ".key -out " + signer +
            ".csr -subj '/CN=" + name + " " + signer +
            "' && openssl ca -batch -notext -config ca.cnf -cert root.pem "
            "-keyfile root.key -extensions signer -in " +
            signer + ".csr -out " + signer + ".pem " + dates);
    }
    rootPEM_ = readFile(folder / "root.pem");
}

std::string TestAuthority::reply(const std::string& query, bool expiredSigner) const {
    static std::atomic<int> counter{0};
    const std::string stem = "q" + std::to_string(counter++);
    writeFile(folder_ / (stem + ".tsq"), query);
    const std::string config = expiredSigner ? "expired.cnf" : "signer.cnf";
    try {
        run("cd '" + folder_.string() + "' && openssl ts -reply -config " + config + " -queryfile " + stem +
            ".tsq -out " + stem + ".tsr");
    } catch (const std::exception&) {
        return "garbage";
    }
    return readFile(folder_ / (stem + ".tsr"));
}

std::string TestAuthority::query(const std::string& digestHex) const {
    static std::atomic<int> counter{0};
    const fs::path file = folder_ / ("own" + std::to_string(counter++) + ".tsq");
    run("openssl ts -query -sha256 -digest " + digestHex + " -cert -out '" + file.string() + "'");
    return readFile(file);
}

void CustodyWorld::reset() {
    std::lock_guard lock(mutex);
    override = nullptr;
    completed[0].clear();
    completed[1].clear();
    explorer[0].clear();
    explorer[1].clear();
    server->clearExchanges();
}

CustodyWorld& custodyWorld() {
    static CustodyWorld* world = [] {
        auto* made = new CustodyWorld;
        made->folder = fs::temp_directory_path() / ("custody-world-" + std::to_string(::getpid()));
        fs::remove_all(made->folder);
        made->qualified = std::make_unique<TestAuthority>(made->folder / "qualified", "Qualified Test");
        made->free = std::make_unique<TestAuthority>(made->folder / "free", "Free Test");
        made->server = std::make_unique<RouteServer>([made](const HttpExchange& exchange) {
            RouteServer::Handler override;
            {
                std::lock_guard lock(made->mutex);
                override = made->override;
            }
            return override ? override(exchange) : answer(*made, exchange);
        });
        const std::string url = made->server->url();
        CustodySettings& s = made->settings;
        s.qualifiedAuthority = url + "/tsa";
        s.freeAuthority = url + "/free-tsa";
        s.qualifiedRootPEM = made->qualified->rootPEM();
        s.freeRootPEM = made->free->rootPEM();
        s.calendars = {url + "/calendar-a", url + "/calendar-b"};
        s.explorers = {url + "/explorer-a", url + "/explorer-b"};
        s.otsClientSource = "https://example.org/ots-client";
        s.otsWebSite = "https://example.org/ots";
        // Blocks the tests mine themselves have next to no work; real headers are checked at the
        // real minimum directly.
        s.minimumDifficulty = 1e-12;
        // The servers live as long as the process; their files go when it ends.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(custodyWorld().folder, ignored);
        });
        return made;
    }();
    return *world;
}

} // namespace qor::testing
