// Round trips over the service connection against the same bytes over a plain socket pair in one
// process: the cost of the connection layer (framing, reader threads, a task per call, a process),
// on a quiet machine and on one whose every core is busy.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCores.h"
#include "bench/BenchMedian.h"
#include "services/ServiceMessages.h"
#include "services/ServiceInterfaces.h"
#include "services/ServiceProcess.h"

namespace {

using namespace qor;

constexpr std::size_t kBlobBytes = 1 << 20;

// One call, waited for as the application waits for a reply: on a future its callback fulfils.
// Given the connection, the waiting thread receives meanwhile, as the inference client's does.
template <typename Start>
std::size_t roundTrip(const std::shared_ptr<Connection>& connection, Start start) {
    // Shared with the callback, which may still be inside `set_value` when the wait returns.
    auto replied = std::make_shared<std::promise<std::size_t>>();
    std::future<std::size_t> reply = replied->get_future();
    // Taken before the call is sent, so that a quick reply is left to this thread, not the reader.
    std::optional<Connection::Receiving> receiving;
    if (connection) receiving.emplace(*connection);
    start([replied](Result<Blob> result) { replied->set_value(result ? result.value().size() : 0); });
    if (connection) {
        connection->receiveUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                 std::chrono::steady_clock::now() + std::chrono::minutes(1));
    }
    return reply.get();
}

// Times the threads of a process went to sleep: each is a wake-up that something waits for. The
// load's spinners never sleep, so beside them this counts the round trips' own. A connection's
// reader is also woken when the peer takes what its side sent, and sleeps again when nothing
// came: up to one sleep per round trip beyond the hand-offs.
long sleepsOf(pid_t pid) {
    long sleeps = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:")) sleeps += std::atol(line.c_str() + 24);
    }
    return sleeps;
}

// The name of the load's spinning threads, whose time is not the round trips'.
constexpr const char* kSpinnerName = "load spinner";

// Nanoseconds the threads of a process have run, the load's spinners left out. On a machine with
// fewer free cores than the round trip has threads, this time, more than the hand-offs' order,
// bounds the round trip.
double runNanosOf(pid_t pid) {
    double nanos = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == kSpinnerName) continue;
        std::ifstream schedstat(task.path() / "schedstat");
        double ran = 0;
        if (schedstat >> ran) nanos += ran;
    }
    return nanos;
}

// Sleeps per iteration of this process and of a service (0: none), as the benchmark's "sleeps",
// and the microseconds both ran per iteration, as its "cpu_us".
class SleepCount {
public:
    explicit SleepCount(benchmark::State& state, pid_t service = 0)
        : state_(state), service_(service), before_(total()), ranBefore_(ran()) {}
    ~SleepCount() {
        if (state_.iterations() <= 0) return;
        const auto iterations = static_cast<double>(state_.iterations());
        state_.counters["sleeps"] = static_cast<double>(total() - before_) / iterations;
        state_.counters["cpu_us"] = (ran() - ranBefore_) / 1000 / iterations;
    }

private:
    long total() const { return sleepsOf(::getpid()) + (service_ > 0 ? sleepsOf(service_) : 0); }
    double ran() const { return runNanosOf(::getpid()) + (service_ > 0 ? runNanosOf(service_) : 0); }
    benchmark::State& state_;
    pid_t service_;
    long before_;
    double ranBefore_;
};

// Argument 1: twice as many spinning threads as the run has cores run beside at a lower priority,
// a machine whose every core is busy with background work, made the same for every benchmark.
class MachineLoad {
public:
    explicit MachineLoad(bool on) {
        if (!on) return;
        for (int i = 0; i < 2 * allowedCores(); ++i) {
            spinners_.emplace_back([this] {
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
                while (!stop_.load(std::memory_order_relaxed)) {}
            });
            ::pthread_setname_np(spinners_.back().native_handle(), kSpinnerName);
        }
    }
    ~MachineLoad() {
        stop_ = true;
        for (std::thread& spinner : spinners_) spinner.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// Other processes busy on the same cores: twice as many single-threaded spinners as the run has
// cores (those taskset leaves it), at a lower priority, as background work on a person's computer.
class ProcessLoad {
public:
    explicit ProcessLoad(bool on) {
        if (!on) return;
        for (int i = 0; i < 2 * allowedCores(); ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::setpriority(PRIO_PROCESS, 0, 10);
                for (volatile unsigned long spin = 0;; spin = spin + 1) {}
            }
            if (child > 0) children_.push_back(child);
        }
    }
    ~ProcessLoad() {
        for (const pid_t child : children_) ::kill(child, SIGKILL);
        for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
    }

private:
    std::vector<pid_t> children_;
};

// The inference service's status through a callback and a future, the waiting thread receiving.
class StatusCalls {
public:
    StatusCalls() {
        if (roundTrip(nullptr, [&](BlobReply reply) { inference_.statusWithReply(reply); }) != 0)
            connection_ = service_->runningConnection();
    }
    const std::shared_ptr<Connection>& connection() const { return connection_; }
    void call() {
        roundTrip(connection_, [&](BlobReply reply) { inference_.statusWithReply(reply); });
    }

private:
    // The service's folder is named before the connection looks for its program.
    static std::shared_ptr<ServiceConnection> started() {
        ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
        return std::make_shared<ServiceConnection>(ServiceName::inference(""));
    }

    std::shared_ptr<ServiceConnection> service_ = started();
    InferenceProxy inference_{service_};
    std::shared_ptr<Connection> connection_;
};

void BM_ConnectionStatus(benchmark::State& state) {
    StatusCalls status;
    if (!status.connection()) return state.SkipWithError("no service");
    const MachineLoad load(state.range(0) == 1);
    const SleepCount sleeps(state, status.connection()->processId());
    for (auto _ : state) status.call();
}
BENCHMARK(BM_ConnectionStatus)->Arg(0)->Arg(1)->UseRealTime();

// The same status waited for by the caller, which takes its reply off the socket itself: how the
// model session asks whether the service holds its models.
void BM_ConnectionStatusWaited(benchmark::State& state) {
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    auto service = std::make_shared<ServiceConnection>(ServiceName::inference(""));
    InferenceProxy inference(service);
    if (!inference.status()) return state.SkipWithError("no service");
    const MachineLoad load(state.range(0) == 1);
    const SleepCount sleeps(state, service->runningConnection()->processId());
    for (auto _ : state) inference.status();
}
BENCHMARK(BM_ConnectionStatusWaited)->Arg(0)->Arg(1)->UseRealTime();

// Argument 1: waited as the inference client waits, receiving on the waiting thread; 0: on the
// future alone, as the page client waits.
void BM_ConnectionBlob1MiB(benchmark::State& state) {
    auto service = std::make_shared<ServiceConnection>("bench.inference", ServiceLaunch{QOR_TEST_SERVICE, {}, {}});
    InferenceProxy echo(service);
    const Blob blob(kBlobBytes, 'x');
    if (roundTrip(nullptr, [&](BlobReply reply) { echo.count(blob, reply); }) != kBlobBytes)
        return state.SkipWithError("no echo");
    const std::shared_ptr<Connection> running = service->runningConnection();
    const std::shared_ptr<Connection> connection = state.range(0) == 1 ? running : nullptr;
    const SleepCount sleeps(state, running->processId());
    // The copy stands for the blob a caller makes for each call.
    for (auto _ : state) roundTrip(connection, [&](BlobReply reply) { echo.count(blob, reply); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kBlobBytes));
}
BENCHMARK(BM_ConnectionBlob1MiB)->Arg(0)->Arg(1)->UseRealTime();

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote <= 0) return false;
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The baseline: a socket pair with an echoing thread at the other end, request and reply the same
// sizes as the connection's messages, payloads included also where those travel in shared memory.
void plainRoundTrips(benchmark::State& state, std::size_t requestBytes, std::size_t replyBytes) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return state.SkipWithError("socketpair");
    std::thread peer([&] {
        std::string request(requestBytes, '\0');
        const std::string reply(replyBytes, 'r');
        while (readAll(pair[1], request.data(), request.size()) && writeAll(pair[1], reply.data(), reply.size())) {}
    });
    std::string request(requestBytes, 'q');
    std::string reply(replyBytes, '\0');
    const SleepCount sleeps(state);
    for (auto _ : state) {
        writeAll(pair[0], request.data(), request.size());
        readAll(pair[0], reply.data(), reply.size());
    }
    ::shutdown(pair[0], SHUT_RDWR);
    peer.join();
    ::close(pair[0]);
    ::close(pair[1]);
}

// A status call's frame and its reply's, as the connection sends them.
std::size_t statusRequestBytes() { return 16 + 2 + std::string(ServiceInterfaces::selector::status).size() + 2; }

std::size_t statusReplyBytes() {
    ServiceStatus status;
    status.pid = 12345;
    return 16 + 2 + 2 + 5 + MessageCoding::encode(status).size();
}

// A child process at the other end of a socket pair that answers each request of one size with a
// reply of another: the plain crossing into another process and back, with nothing in between.
class EchoProcess {
public:
    EchoProcess(std::size_t requestBytes, std::size_t replyBytes)
        : request_(requestBytes, 'q'), reply_(replyBytes, 'r') {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            // Only reads and writes after the fork; the buffers were made before it.
            ::close(pair[0]);
            while (readAll(pair[1], request_.data(), request_.size()) &&
                   writeAll(pair[1], reply_.data(), reply_.size())) {}
            ::_exit(0);
        }
        ::close(pair[1]);
        socket_ = pair[0];
    }
    ~EchoProcess() {
        ::close(socket_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    EchoProcess(const EchoProcess&) = delete;
    EchoProcess& operator=(const EchoProcess&) = delete;

    bool running() const { return child_ > 0 && socket_ >= 0; }
    pid_t processId() const { return child_; }
    void roundTrip() {
        writeAll(socket_, request_.data(), request_.size());
        readAll(socket_, reply_.data(), reply_.size());
    }

private:
    std::string request_;
    std::string reply_;
    pid_t child_ = -1;
    int socket_ = -1;
};

// The same bytes to an echoing child process: what crossing into another process costs by itself.
void BM_SocketpairStatusToProcess(benchmark::State& state) {
    EchoProcess pair(statusRequestBytes(), statusReplyBytes());
    if (!pair.running()) return state.SkipWithError("no process pair");
    const MachineLoad load(state.range(0) == 1);
    const SleepCount sleeps(state, pair.processId());
    for (auto _ : state) pair.roundTrip();
}
BENCHMARK(BM_SocketpairStatusToProcess)->Arg(0)->Arg(1)->UseRealTime();

void BM_SocketpairStatus(benchmark::State& state) {
    const MachineLoad load(state.range(0) == 1);
    plainRoundTrips(state, statusRequestBytes(), statusReplyBytes());
}
BENCHMARK(BM_SocketpairStatus)->Arg(0)->Arg(1)->UseRealTime();

// The same status bytes with the connection's shape of threads: the caller writes, a reader
// thread of its own takes the reply and wakes the caller. Three hand-offs where the plain pair has
// two, so what the connection costs beyond its threads shows against this one.
void BM_SocketpairStatusThroughReader(benchmark::State& state) {
    const std::size_t requestBytes = statusRequestBytes();
    const std::size_t replyBytes = statusReplyBytes();
    const MachineLoad load(state.range(0) == 1);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return state.SkipWithError("socketpair");
    std::thread peer([&] {
        std::string request(requestBytes, '\0');
        const std::string reply(replyBytes, 'r');
        while (readAll(pair[1], request.data(), request.size()) && writeAll(pair[1], reply.data(), reply.size())) {}
    });
    // The caller sleeps until woken, as it does on a reply's future: no spinning, no yields.
    std::mutex mutex;
    std::condition_variable replied;
    std::uint64_t replies = 0;
    std::thread reader([&] {
        std::string reply(replyBytes, '\0');
        while (readAll(pair[0], reply.data(), reply.size())) {
            {
                const std::lock_guard lock(mutex);
                ++replies;
            }
            replied.notify_one();
        }
    });
    const std::string request(requestBytes, 'q');
    std::uint64_t sent = 0;
    const SleepCount sleeps(state);
    for (auto _ : state) {
        writeAll(pair[0], request.data(), request.size());
        ++sent;
        std::unique_lock lock(mutex);
        replied.wait(lock, [&] { return replies == sent; });
    }
    ::shutdown(pair[0], SHUT_RDWR);
    ::shutdown(pair[1], SHUT_RDWR);
    peer.join();
    reader.join();
    ::close(pair[0]);
    ::close(pair[1]);
}
BENCHMARK(BM_SocketpairStatusThroughReader)->Arg(0)->Arg(1)->UseRealTime();

void BM_SocketpairBlob1MiB(benchmark::State& state) {
    const std::size_t frame = 16 + 2 + std::string(ServiceInterfaces::selector::count).size() + 2 + 5 + kBlobBytes;
    plainRoundTrips(state, frame, 16 + 2 + 2 + 5 + kBlobBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kBlobBytes));
}
BENCHMARK(BM_SocketpairBlob1MiB)->UseRealTime();

double secondsOf(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration is a turn of `rounds` calls through the service connection, each followed by one
// round trip of the same bytes to a process pair, so that both see the same load at the same
// moments. "ratio" is the median turn's time against the pair's, "worst_ratio" the highest;
// "call_us" and "pair_us" the median turn's times per call.
void inTurns(benchmark::State& state, int rounds, const std::function<void()>& call, EchoProcess& pair) {
    if (!pair.running()) return state.SkipWithError("no process pair");
    std::vector<double> ratios, calls, pairs;
    for (auto _ : state) {
        double called = 0;
        double paired = 0;
        for (int k = 0; k < rounds; ++k) {
            called += secondsOf(call);
            paired += secondsOf([&] { pair.roundTrip(); });
        }
        ratios.push_back(called / paired);
        calls.push_back(called / rounds * 1e6);
        pairs.push_back(paired / rounds * 1e6);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["worst_ratio"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["call_us"] = median(calls);
    state.counters["pair_us"] = median(pairs);
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    state.counters["load"] = load;
    state.counters["cores"] = allowedCores();
}

// The 1 MiB count on the future path, as the page client waits, against a process pair over a
// socket pair; argument 1: with other processes busy on the same cores.
void BM_Blob1MiBAgainstProcessPair(benchmark::State& state) {
    auto service = std::make_shared<ServiceConnection>("bench.inference", ServiceLaunch{QOR_TEST_SERVICE, {}, {}});
    InferenceProxy echo(service);
    const Blob blob(kBlobBytes, 'x');
    if (roundTrip(nullptr, [&](BlobReply reply) { echo.count(blob, reply); }) != kBlobBytes)
        return state.SkipWithError("no echo");
    const std::size_t frame = 16 + 2 + std::string(ServiceInterfaces::selector::count).size() + 2 + 5 + kBlobBytes;
    EchoProcess pair(frame, 16 + 2 + 2 + 5 + kBlobBytes);
    const ProcessLoad load(state.range(0) == 1);
    inTurns(
        state, 100, [&] { roundTrip(nullptr, [&](BlobReply reply) { echo.count(blob, reply); }); }, pair);
}
BENCHMARK(BM_Blob1MiBAgainstProcessPair)->Arg(0)->Arg(1)->Iterations(9)->UseRealTime();

// The status through a callback and a future against the same bytes to a process pair.
void BM_StatusAgainstProcessPair(benchmark::State& state) {
    StatusCalls status;
    if (!status.connection()) return state.SkipWithError("no service");
    EchoProcess pair(statusRequestBytes(), statusReplyBytes());
    const ProcessLoad load(state.range(0) == 1);
    inTurns(
        state, 1000, [&] { status.call(); }, pair);
}
BENCHMARK(BM_StatusAgainstProcessPair)->Arg(0)->Arg(1)->Iterations(9)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
