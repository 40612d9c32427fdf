#include "services/ServiceProcess.h"

#include "services/TaskThreads.h"

#include <fcntl.h>
#include <signal.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern char** environ;

namespace qor {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::filesystem::path serviceDirectory() {
    if (const char* folder = std::getenv("QOR_SERVICE_DIR"); folder && *folder) return folder;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

// Everything the child needs, prepared before fork: after it only async-signal-safe calls run.
struct ChildPlan {
    std::string program;
    std::vector<std::string> strings;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::optional<rlimit> data;

    explicit ChildPlan(const ServiceLaunch& launch) : program(launch.program.string()) {
#if !defined(__SANITIZE_ADDRESS__)
        if (launch.dataLimit) data = rlimit{*launch.dataLimit, *launch.dataLimit};
#endif
        strings.push_back(program);
        strings.push_back("--connection-fd");
        strings.push_back(std::to_string(kServiceConnectionFd));
        strings.insert(strings.end(), launch.arguments.begin(), launch.arguments.end());
        const std::size_t argumentCount = strings.size();
        for (char** entry = environ; entry && *entry; ++entry) strings.emplace_back(*entry);
        strings.insert(strings.end(), launch.environment.begin(), launch.environment.end());
        for (std::size_t i = 0; i < strings.size(); ++i) (i < argumentCount ? argv : envp).push_back(strings[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
    }
};

// Tells the parent why the child could not become the service.
[[noreturn]] void failChild(int report) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void runChild(const ChildPlan& plan, int connection, int report, pid_t parent) {
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failChild(report);
    if (::getppid() != parent) ::_exit(127);
    // The report pipe stays open, above the connection, until exec closes it.
    if (report == kServiceConnectionFd) {
        report = ::fcntl(report, F_DUPFD_CLOEXEC, kServiceConnectionFd + 1);
        if (report < 0) ::_exit(127);
    }
    if (connection == kServiceConnectionFd) {
        if (::fcntl(connection, F_SETFD, 0) != 0) failChild(report);
    } else if (::dup2(connection, kServiceConnectionFd) < 0) {
        failChild(report);
    }
    // The soft limit: the hard one stays, so that the program may give the readers it starts
    // limits of their own, each within what it was lent them.
    if (plan.data) {
        rlimit data{};
        if (::getrlimit(RLIMIT_DATA, &data) != 0) failChild(report);
        data.rlim_cur = std::min<rlim_t>(plan.data->rlim_cur, data.rlim_max);
        if (::setrlimit(RLIMIT_DATA, &data) != 0) failChild(report);
    }
    // Nothing else of the application crosses exec.
    ::syscall(SYS_close_range, kServiceConnectionFd + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    failChild(report);
}

Result<StartedService> forkService(const ServiceLaunch& launch) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return ConnectionError::invalid(std::string("cannot make the service connection: ") + std::strerror(errno));
    }
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return ConnectionError::invalid(std::string("cannot start the service: ") + std::strerror(errno));
    }
    UniqueFd reportRead(pipeEnds[0]);
    UniqueFd reportWrite(pipeEnds[1]);
    const ChildPlan plan(launch);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return ConnectionError::invalid(std::string("cannot start the service: ") + std::strerror(errno));
    if (pid == 0) runChild(plan, theirs.get(), reportWrite.get(), parent);
    reportWrite.reset();
    theirs.reset();
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(reportRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        ::waitpid(pid, nullptr, 0);
        return ConnectionError::invalid("cannot start the service program " + launch.program.string() + ": " +
                                        std::strerror(childError));
    }
    return StartedService{std::move(ours), pid};
}

// The parent-death signal follows the thread that forked, not the process, so every service is
// forked from this one thread, which lives until the application's quit.
class Spawner {
public:
    static Spawner& shared() {
        static Spawner* spawner = new Spawner(); // never destroyed: a service may be asked for at exit
        return *spawner;
    }

    Result<StartedService> start(const ServiceLaunch& launch) {
        Job job{&launch, ConnectionError::interrupted(), false};
        std::unique_lock lock(mutex_);
        if (finishing_) return ConnectionError::invalid("cannot start the service: the application is quitting");
        jobs_.push_back(&job);
        wake_.notify_all();
        done_.wait(lock, [&] { return job.finished; });
        return std::move(job.result);
    }

    // Starts what was asked for, then joins the thread; its services end with it.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Job {
        const ServiceLaunch* launch;
        Result<StartedService> result;
        bool finished;
    };

    Spawner() : thread_([this] { run(); }) {}

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !jobs_.empty() || finishing_; });
            if (jobs_.empty()) return;
            Job* job = jobs_.front();
            jobs_.pop_front();
            lock.unlock();
            Result<StartedService> result = forkService(*job->launch);
            lock.lock();
            job->result = std::move(result);
            job->finished = true;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job*> jobs_;
    bool finishing_ = false;
    std::thread thread_;
};

} // namespace

std::optional<ServiceLaunch> launchForService(std::string_view serviceName) {
    ServiceLaunch launch;
    if (endsWith(serviceName, ".inference")) {
        launch.program = serviceDirectory() / "quorrel-inference";
        // llama.cpp's threads meet at a barrier after every operation of a decode, hundreds a token.
        // Where each thread has a core of its own, a partner arrives within microseconds and a
        // thread that sleeps there pays a wake-up for each: decoding on three threads ran no faster
        // than on one. Where a thread has no core, one that spins for its late partner keeps the
        // core from it for a time slice at every meeting: tens to hundreds of times slower. So
        // the threads spin as long as the OpenMP runtime's default, and the engine never decodes
        // on more threads than the cores other work leaves free, a step of a few tokens on as few
        // as run fastest (StepThreads): with one core free it decodes on one thread, which meets
        // no partner. The runtime reads the wait as it loads; a wait the application was given
        // itself wins.
        if (!std::getenv("OMP_WAIT_POLICY") && !std::getenv("GOMP_SPINCOUNT"))
            launch.environment.push_back("GOMP_SPINCOUNT=300000");
        return launch;
    }
    if (endsWith(serviceName, ".pages")) {
        launch.program = serviceDirectory() / "quorrel-pages";
        // Tesseract's OpenMP threads make recognition no faster; the limit is read only at start.
        launch.environment.push_back("OMP_THREAD_LIMIT=1");
        return launch;
    }
    return std::nullopt;
}

Result<StartedService> startService(const ServiceLaunch& launch) { return Spawner::shared().start(launch); }

void finishServiceThreads() {
    Spawner::shared().finish();
    TaskThreads::shared().finish();
}

struct ServiceConnection::State {
    std::string serviceName;
    std::optional<ServiceLaunch> launch;
    std::mutex mutex;
    // One start at a time. Held apart from `mutex`: a start may wait long for what it is lent, and
    // those who only look at or end the running program must not wait with it.
    std::mutex starts;
    Connection::IncomingHandler exported;
    std::function<void()> onInvalidated;
    Starting starting;
    std::shared_ptr<Connection> current;
    // Ends asked for so far; a start under way when one was asked ends what it started.
    std::uint64_t ends = 0;

    void dropped(const Connection* connection) {
        std::shared_ptr<Connection> gone;
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex);
            if (current.get() == connection) gone = std::move(current);
            handler = onInvalidated;
        }
        if (handler) handler();
    }
};

ServiceConnection::ServiceConnection(std::string serviceName) : state_(std::make_shared<State>()) {
    state_->launch = launchForService(serviceName);
    state_->serviceName = std::move(serviceName);
}

ServiceConnection::ServiceConnection(std::string serviceName, ServiceLaunch launch)
    : state_(std::make_shared<State>()) {
    state_->serviceName = std::move(serviceName);
    state_->launch = std::move(launch);
}

ServiceConnection::~ServiceConnection() { invalidate(); }

const std::string& ServiceConnection::serviceName() const { return state_->serviceName; }

void ServiceConnection::setExportedHandler(Connection::IncomingHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->exported = std::move(handler);
}

void ServiceConnection::setInvalidationHandler(std::function<void()> handler) {
    std::lock_guard lock(state_->mutex);
    state_->onInvalidated = std::move(handler);
}

void ServiceConnection::setStarting(Starting starting) {
    std::lock_guard lock(state_->mutex);
    state_->starting = std::move(starting);
}

Result<std::shared_ptr<Connection>> ServiceConnection::connection() {
    const std::shared_ptr<State> state = state_;
    std::shared_ptr<Connection> stale; // released after the locks: its reader may call back into us
    {
        std::lock_guard lock(state->mutex);
        if (state->current && state->current->isValid()) return state->current;
    }
    std::lock_guard starting(state->starts);
    Starting prepare;
    ServiceLaunch launch;
    std::uint64_t endsBefore = 0;
    {
        std::lock_guard lock(state->mutex);
        if (state->current && state->current->isValid()) return state->current; // started meanwhile
        stale = std::move(state->current);
        if (!state->launch)
            return ConnectionError::invalid("no service is installed under the name \"" + state->serviceName + "\"");
        prepare = state->starting;
        launch = *state->launch;
        endsBefore = state->ends;
    }
    ServiceStart start;
    if (prepare) {
        Result<ServiceStart> prepared = prepare();
        if (!prepared) return prepared.error();
        start = std::move(prepared.value());
    }
    launch.arguments.insert(launch.arguments.end(), start.arguments.begin(), start.arguments.end());
    if (start.dataLimit) launch.dataLimit = start.dataLimit;
    Result<StartedService> started = startService(launch);
    if (!started) return started.error();
    auto connection = std::make_shared<Connection>(std::move(started.value().socket), started.value().pid);
    connection->sharePayloads();
    // The connection reaps its program before it tells of its end, so what the start lent goes
    // only once the program is gone.
    auto held = std::make_shared<std::shared_ptr<void>>(std::move(start.held));
    connection->setInvalidationHandler([weak = std::weak_ptr<State>(state), raw = connection.get(), held] {
        held->reset();
        if (auto kept = weak.lock()) kept->dropped(raw);
    });
    bool ended = false;
    {
        std::lock_guard lock(state->mutex);
        connection->setIncomingHandler(start.exported ? std::move(start.exported) : state->exported);
        ended = state->ends != endsBefore;
        if (!ended) state->current = connection;
    }
    if (ended) {
        connection->resume();
        connection->invalidate();
        return ConnectionError::interrupted();
    }
    connection->resume();
    return connection;
}

std::shared_ptr<Connection> ServiceConnection::runningConnection() {
    std::lock_guard lock(state_->mutex);
    if (state_->current && state_->current->isValid()) return state_->current;
    return nullptr;
}

void ServiceConnection::invalidate() {
    std::shared_ptr<Connection> current;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->ends;
        current = std::move(state_->current);
    }
    if (current) current->invalidate();
}

void ServiceConnection::endGracefully(std::chrono::milliseconds bound) {
    std::shared_ptr<Connection> current;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->ends;
        current = std::move(state_->current);
    }
    if (current) current->endGracefully(bound);
}

} // namespace qor
