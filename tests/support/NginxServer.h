#pragma once

// nginx on 127.0.0.1 serving one folder, started by the test with its own configuration, logs
// and temporary folders, and stopped when the object goes. Its access log has one line per
// request: the method, the path, the Range header ("-" when none) and the status.
// Needs the Debian package nginx-light (scripts/setup installs it).

#include <tests/support/LoopbackPort.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qor::testing {

class NginxServer {
public:
    // `directives` go into the server block, e.g. "limit_rate 50m;"; `listenOptions` follow the
    // address on its listen line, e.g. "ssl" with the certificate in the directives.
    explicit NginxServer(const std::filesystem::path& root, const std::string& directives = "",
                         const std::string& listenOptions = "")
        : listenOptions_(listenOptions) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-nginx-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no folder for nginx");
        folder_ = pattern;
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) start(root, directives);
        if (pid_ <= 0) throw std::runtime_error("nginx did not start; is nginx-light installed? " + errors());
    }

    ~NginxServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // The served folder's address, ending in "/".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    int port() const { return port_; }

    std::vector<std::string> accessLog() const {
        std::ifstream log(folder_ / "access.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

private:
    std::string errors() const {
        std::ifstream log(folder_ / "error.log");
        return {std::istreambuf_iterator<char>(log), {}};
    }

    void writeConfiguration(const std::filesystem::path& root, const std::string& directives) const {
        const std::string folder = folder_.string();
        std::ofstream conf(folder_ / "nginx.conf");
        // As root, nginx would otherwise serve as "nobody", who can't read a test's private folder.
        if (::geteuid() == 0) conf << "user root;\n";
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << folder << "/nginx.pid;\nerror_log " << folder << "/error.log warn;\n"
             << "events { worker_connections 256; }\n"
             << "http {\n"
             << "  log_format ranges '$request_method $uri $http_range $status';\n"
             << "  access_log " << folder << "/access.log ranges;\n"
             << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder << "/proxy;\n"
             << "  fastcgi_temp_path " << folder << "/fastcgi;\n  uwsgi_temp_path " << folder << "/uwsgi;\n"
             << "  scgi_temp_path " << folder << "/scgi;\n"
             << "  sendfile on;\n  default_type application/octet-stream;\n"
             << "  server {\n    listen 127.0.0.1:" << port_ << " " << listenOptions_ << ";\n    root " << root.string()
             << ";\n    " << directives << "\n  }\n}\n";
    }

    void start(const std::filesystem::path& root, const std::string& directives) {
        port_ = freeLoopbackPort();
        writeConfiguration(root, directives);
        const std::string conf = (folder_ / "nginx.conf").string();
        const std::string prefix = folder_.string() + "/";
        const std::string errorLog = (folder_ / "error.log").string();
        std::vector<std::string> arguments{"/usr/sbin/nginx", "-p", prefix, "-c", conf, "-e", errorLog};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return; // it ended: most likely the port was taken
            if (loopbackAnswers(port_)) {
                pid_ = pid;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    std::string listenOptions_;
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = 0;
};

} // namespace qor::testing
