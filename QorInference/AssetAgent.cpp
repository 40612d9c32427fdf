/*
 * Starts a separate download program, follows it through files in the Models folder, and installs
 * what it fetched. The lock tells whether an agent is at work, the status file whose run it was
 * and how it went. fetch ties these together: it polls both, launches an agent when none is at
 * work, and after a final status hands each part file to DirectDownload to be checked and renamed.
 * A random run name links an agent's status to the fetch that launched it.
 */
#include "QorInference/AssetAgent.h"

#include "QorInference/FileSystemError.h"
#include "QorInference/ModelCatalog.h"
#include "QorInference/ModelStore.h"

#include <services/JsonCoding.h>
#include <services/UniqueFd.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

extern char** environ;

namespace qor {

namespace AssetAgent {

namespace {

const char* stateName(Status::State state) {
    switch (state) {
    case Status::State::running:
        return "running";
    case Status::State::done:
        return "done";
    case Status::State::failed:
        return "failed";
    }
    return "running";
}

std::string randomRunName() {
    std::random_device device;
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    for (int index = 0; index < 16; ++index) name.push_back(digits[device() % 16]);
    return name;
}

// A write lock over the whole lock file, held by this open file description until it closes.
flock wholeFile() {
    // Zeroed start and length cover the file from its first byte to its end, however long, and the
    // F_OFD commands demand a zero l_pid.
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

// The pointers lead into the strings themselves, so the words must outlive the result and stay
// unchanged. exec and posix_spawn find the end of the list by the null.
std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

bool hasUserManager() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime && *runtime &&
           std::filesystem::exists(std::filesystem::path(runtime) / "systemd" / "private", error);
}

// systemd-run returns once the unit has started; the unit goes when the agent ends.
bool launchAsUnit(std::vector<std::string> words, const std::string& runName) {
    std::vector<std::string> command{
        "systemd-run", "--user", "--collect", "--quiet", "--unit=quorrel-assets-" + runName, "--"};
    command.insert(command.end(), words.begin(), words.end());
    auto argv = pointers(command);
    pid_t pid = 0;
    // The application's environment goes along, since systemd-run finds the user's manager through
    // it. A false from here or below makes launch fall back to launchDetached.
    if (::posix_spawnp(&pid, "systemd-run", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two forks and a new session: the agent is nobody's child here, so it never waits to be reaped
// and no signal to the application's session reaches it.
void launchDetached(std::vector<std::string> words) {
    // Built before the fork: another thread may hold the allocator's lock at that moment, and the
    // child would then hang on its first allocation.
    auto argv = pointers(words);
    const UniqueFd nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const pid_t child = ::fork();
    if (child < 0) throw FileSystemError(errno, "Couldn't start the download agent");
    if (child == 0) {
        ::setsid();
        // _exit rather than exit, so that the application's exit handlers don't run and its
        // unwritten stream buffers aren't flushed a second time here.
        if (::fork() != 0) ::_exit(0);
        if (nothing) {
            ::dup2(nothing.get(), 0);
            ::dup2(nothing.get(), 1);
            ::dup2(nothing.get(), 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

std::int64_t lengthOn(const std::filesystem::path& file) {
    std::error_code error;
    const auto length = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(length);
}

// The bytes of the files that are on the disk, whole or in part, or that the agent says are on
// their way.
std::int64_t bytesHere(const ModelStore& store, const Status& status) {
    std::int64_t done = 0;
    for (const auto& [name, length] : status.files) {
        const auto whole = store.directory / name;
        std::int64_t here =
            std::filesystem::exists(whole) ? lengthOn(whole) : lengthOn(store.directory / (name + ".part"));
        if (const auto arrived = status.arrived.find(name); arrived != status.arrived.end())
            here = std::max(here, arrived->second);
        // A file of 100 bytes with 40 in its part file and 55 reported counts 55; a part file of
        // 120 counts 100, so one file can't add more than its length.
        done = addLengths(done, std::clamp<std::int64_t>(here, 0, length));
    }
    return done;
}

} // namespace

std::optional<std::string> packsURL() { return DirectDownload::modelsURL(QOR_PACKS_URL); }

std::filesystem::path program() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path() : self.parent_path()) / "quorrel-assets";
}

std::optional<Status> readStatus(const std::filesystem::path& folder) {
    std::ifstream in(folder / statusName, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // With exceptions off, broken or empty text gives a discarded value, which is no object, so it
    // reads as no status at all.
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    Status status;
    status.run = json.value("run", "");
    const std::string state = json.value("state", "running");
    status.state = state == "done"     ? Status::State::done
                   : state == "failed" ? Status::State::failed
                                       : Status::State::running;
    status.pid = json.value("pid", 0L);
    status.message = json.value("message", "");
    if (const auto files = json.find("files"); files != json.end() && files->is_object()) {
        for (const auto& [name, length] : files->items()) {
            if (length.is_number_integer()) status.files[name] = length.get<std::int64_t>();
        }
    }
    if (const auto hashed = json.find("hashed"); hashed != json.end() && hashed->is_object()) {
        for (const auto& [name, entry] : hashed->items()) {
            if (entry.is_string()) status.hashed[name] = entry.get<std::string>();
        }
    }
    if (const auto arrived = json.find("arrived"); arrived != json.end() && arrived->is_object()) {
        for (const auto& [name, bytes] : arrived->items()) {
            if (bytes.is_number_integer()) status.arrived[name] = bytes.get<std::int64_t>();
        }
    }
    return status;
}

void writeStatus(const std::filesystem::path& folder, const Status& status) {
    Json json = Json::object();
    json["run"] = status.run;
    json["state"] = stateName(status.state);
    json["pid"] = status.pid;
    Json files = Json::object();
    for (const auto& [name, length] : status.files) files[name] = length;
    json["files"] = files;
    if (!status.hashed.empty()) json["hashed"] = status.hashed;
    if (!status.arrived.empty()) json["arrived"] = status.arrived;
    if (!status.message.empty()) json["message"] = status.message;
    const auto staged = folder / (std::string(statusName) + ".new");
    {
        // The block closes the stream before the rename. The new file lies in the same folder
        // because a rename replaces the old one in one step only within a file system.
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << json.dump();
        // Buffered bytes may fail only now, on a full disk for instance; throwing before the
        // rename keeps the last whole status.
        if (!out.flush()) throw FileSystemError(errno, "Couldn't write the download status");
    }
    std::filesystem::rename(staged, folder / statusName);
}

bool isRunning(const std::filesystem::path& folder) {
    const UniqueFd file(::open((folder / lockName).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return false;
    flock lock = wholeFile();
    // Only asks: the call puts the lock that is in the way into `lock`, or F_UNLCK if there is
    // none. Taking the lock to find out could make an agent that starts at that moment leave.
    if (::fcntl(file.get(), F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

UniqueFd takeLock(const std::filesystem::path& folder) {
    UniqueFd file(::open((folder / lockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!file) return {};
    flock lock = wholeFile();
    if (::fcntl(file.get(), F_OFD_SETLK, &lock) != 0) return {};
    return file;
}

std::vector<std::string> arguments(const ModelStore& store, const std::string& runName,
                                   const std::vector<std::string>& packs) {
    std::vector<std::string> words{
        "--folder", store.directory.string(), "--address", store.packsURL.value_or(""), "--run", runName, "--"};
    words.insert(words.end(), packs.begin(), packs.end());
    return words;
}

void launch(const ModelStore& store, const std::string& runName, const std::vector<std::string>& packs) {
    // Checked here because on the detached way a failed execv happens in a process nobody waits
    // for, and fetch would give up only after startWait.
    if (::access(store.agentProgram.c_str(), X_OK) != 0) throw ModelStoreError("Couldn't start the download agent.");
    auto words = arguments(store, runName, packs);
    words.insert(words.begin(), store.agentProgram.string());
    if (hasUserManager() && launchAsUnit(words, runName)) return;
    launchDetached(std::move(words));
}

void fetch(const ModelStore& store, const std::vector<std::string>& packs, const DownloadProgress& progress,
           std::stop_token stop) {
    if (store.missingPacks(packs).empty()) return;
    std::error_code error;
    std::filesystem::create_directories(store.directory, error);
    if (error) throw FileSystemError(error.value(), "Couldn't make the folder " + store.directory.string());
    const std::string runName = randomRunName();
    bool launched = false;
    bool sawAgent = false;
    auto launchedAt = std::chrono::steady_clock::now();
    std::optional<Status> status;
    for (;;) {
        // The lock is looked at before the status. The other way round, an agent could write its
        // last status and leave between the two, and the old running state would look like a
        // broken run.
        const bool running = isRunning(store.directory);
        status = readStatus(store.directory);
        // A "done" left by an earlier run carries another name and must not end this one.
        const bool ours = status && status->run == runName;
        if (ours && !status->files.empty() && progress) {
            double total = 0;
            for (const auto& [name, length] : status->files) total += static_cast<double>(length);
            // With files of 300 and 100 bytes and 200 bytes here, this reports 0.5; the floor of 1
            // keeps empty files from dividing by zero.
            progress(static_cast<double>(bytesHere(store, *status)) / std::max(total, 1.0));
        }
        if (running) {
            sawAgent = true;
        } else if (ours && status->state != Status::State::running) {
            break;
        } else if (ours && sawAgent) {
            // The lock is free but our status still says running, so the agent ended without a
            // last word.
            throw ModelStoreError("The download agent ended before the files were in.");
        } else if (!launched || sawAgent) {
            // Nothing at work, or an earlier agent finished while ours found the lock taken.
            launch(store, runName, packs);
            launched = true;
            // Cleared so that the next passes wait for the new agent, up to startWait, and don't
            // launch one more each time.
            sawAgent = false;
            launchedAt = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - launchedAt > startWait) {
            throw ModelStoreError("The download agent didn't start.");
        }
        waitOrCancel(std::chrono::milliseconds(200), stop);
    }
    // The loop is left by its break only once our own status was read, so status holds a value
    // here.
    if (status->state == Status::State::failed) throw ModelStoreError(status->message);
    const DirectDownload direct(store);
    for (const auto& name : ModelStore::files(packs)) {
        if (std::filesystem::exists(store.directory / name, error)) continue;
        const auto length = status->files.find(name);
        if (length == status->files.end())
            throw ModelStoreError(ModelCatalog::fileInWords(name, true) + " arrived damaged. Try again.");
        // A file without a reported digest goes on with an empty one, which can't match, so
        // installPart reads it through again if a digest is pinned for it.
        const auto hashed = status->hashed.find(name);
        direct.installPart(name, {length->second, hashed == status->hashed.end() ? std::string() : hashed->second});
    }
    if (progress) progress(1);
}

} // namespace AssetAgent

} // namespace qor
