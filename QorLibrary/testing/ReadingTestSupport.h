#pragma once

// The scripted inference service and the tiny-model set for the reading tests.
#include "reading/ModelSession.h"
#include "reading/ReadingLog.h"

#include <QorInference/ModelStore.h>
#include <tests/tools/TestModels.h>

#include <nlohmann/json.hpp>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qor::testing {

// A private folder, removed with its contents.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-reading-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Runs the scripted service as this process's inference service while it lives.
class ScriptedService {
public:
    // The client starts the program it finds when it is made: the folder is ready before it.
    explicit ScriptedService(const nlohmann::json& replies, const std::string& loadError = "")
        : ready_(prepare(folder_.path, replies, loadError)) {}
    ~ScriptedService() {
        client.quit();
        ::unsetenv("QOR_SERVICE_DIR");
    }

    // The calls received so far, of one kind ("load", "generate", "cancel", "status", "quit").
    std::vector<nlohmann::json> calls(const std::string& kind) const {
        std::vector<nlohmann::json> found;
        std::ifstream in(folder_.path / "record.jsonl");
        for (std::string line; std::getline(in, line);) {
            // A line without its line feed is still being written by the service.
            if (in.eof()) break;
            const auto json = nlohmann::json::parse(line);
            if (json.at("call") == kind) found.push_back(json);
        }
        return found;
    }

private:
    static bool prepare(const std::filesystem::path& folder, const nlohmann::json& replies,
                        const std::string& loadError) {
        std::filesystem::create_symlink(QOR_SCRIPTED_INFERENCE, folder / "quorrel-inference");
        std::ofstream(folder / "script.json") << replies.dump();
        ::setenv("QOR_SERVICE_DIR", folder.c_str(), 1);
        ::setenv("QOR_READING_SCRIPT", (folder / "script.json").c_str(), 1);
        ::setenv("QOR_READING_RECORD", (folder / "record.jsonl").c_str(), 1);
        ::setenv("QOR_READING_LOAD_ERROR", loadError.c_str(), 1);
        return true;
    }

    Folder folder_;
    bool ready_;

public:
    InferenceClient client;
};

// The lite model set with the tiny generated models standing in for its files.
inline TierModels tinyModelSet(const std::filesystem::path& folder) {
    TierModels models = ModelCatalog::row(MemoryTier::lite);
    const TestModelFiles& tiny = testModels();
    std::filesystem::create_symlink(tiny.text, folder / models.llmFiles().front());
    std::filesystem::create_symlink(tiny.projector, folder / models.projectorFile());
    std::filesystem::create_symlink(tiny.embedding, folder / models.embedderFile());
    return models;
}

// Keeps this process, and the services it starts from now on, to two of its cores. The inference
// service runs a decoding thread per core it may use, and those threads wait for each other by
// spinning: on a machine busy with other work, a few threads finish in a second what a full set
// takes minutes over. The pair is chosen by the process id, so that tests run side by side don't
// all crowd onto the same two cores; two programs can still share a pair, and on a machine of two
// cores they all do, so the service's threads wait asleep instead of spinning through the other's turn.
inline void useTwoCores() {
    ::setenv("OMP_WAIT_POLICY", "passive", 0);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) <= 2) return;
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    const std::size_t pair = static_cast<std::size_t>(::getpid()) % (cpus.size() / 2);
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(cpus[2 * pair], &two);
    CPU_SET(cpus[2 * pair + 1], &two);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof two, &two);
}

// A session on the tiny models, their files opened from folder; a context length other than 0
// replaces the set's.
inline std::shared_ptr<ModelSession> tinySession(InferenceClient& inference, const std::filesystem::path& folder,
                                                 std::int64_t contextLength = 0) {
    TierModels models = tinyModelSet(folder);
    if (contextLength) models.contextLength = contextLength;
    return ModelSession::make(inference, models, {}, [folder](const auto& names, const auto& pack) {
        ModelStore store;
        store.directory = folder;
        return store.fileHandles(names, pack);
    });
}

// The folder of the small real models that scripts/models makes, as scripts/test names it in
// QOR_SMALL_MODEL_FILES; none when it is not named.
inline std::optional<std::filesystem::path> smallModelFolder() {
    const char* folder = std::getenv("QOR_SMALL_MODEL_FILES");
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return std::filesystem::path(folder);
}

// A session on the small real model set, or another set of its folder's models, its files opened
// from `folder`.
inline std::shared_ptr<ModelSession> smallSession(InferenceClient& inference, const std::filesystem::path& folder,
                                                  const TierModels& set = ModelCatalog::smallTestSet()) {
    return ModelSession::make(inference, set, {}, [folder](const auto& names, const auto& pack) {
        ModelStore store;
        store.directory = folder;
        return store.fileHandles(names, pack);
    });
}

// A stand-in read handle for each named model file, for services that read no files.
inline std::vector<UniqueFd> noFiles(const std::vector<std::string>& names, const std::string&) {
    std::vector<UniqueFd> files;
    for (std::size_t i = 0; i < names.size(); ++i) files.emplace_back(::dup(STDIN_FILENO));
    return files;
}

// Every reading log line while it lives.
class LogLines {
public:
    LogLines() {
        previous_ = ReadingLog::setRecorder([this](int, const std::string& category, const std::string& text) {
            std::lock_guard guard(lock_);
            lines_.push_back(category + ": " + text);
        });
    }
    ~LogLines() { ReadingLog::setRecorder(previous_); }
    std::vector<std::string> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
    ReadingLog::Recorder previous_;
};

// Runs work on a thread of its own and rethrows what it throws once it ends. Work still running
// after the bound would hang the suite: the test program fails at once instead.
inline void endsWithin(std::chrono::seconds bound, const std::function<void()>& work) {
    std::packaged_task<void()> task(work);
    std::future<void> ended = task.get_future();
    std::thread runner(std::move(task));
    if (ended.wait_for(bound) != std::future_status::ready) {
        std::fprintf(stderr, "Failure: the work did not end within %lld seconds\n",
                     static_cast<long long>(bound.count()));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    runner.join();
    ended.get();
}

// The text's words, lower case, each followed by a space.
inline std::string wordsOf(const std::string& text) {
    std::string out;
    bool inWord = false;
    for (const char c : text) {
        const bool letter = std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
        if (letter)
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (inWord)
            out += ' ';
        inWord = letter;
    }
    return inWord ? out + ' ' : out;
}

// The runs of six words of the prompt that the text holds and the page doesn't print.
inline std::vector<std::string> promptRuns(const std::string& text, const std::string& prompt,
                                           const std::string& page) {
    std::vector<std::string> words;
    std::istringstream in(wordsOf(prompt));
    for (std::string word; in >> word;) words.push_back(word);
    const std::string held = " " + wordsOf(text);
    const std::string printed = " " + wordsOf(page);
    std::vector<std::string> found;
    for (std::size_t i = 0; i + 6 <= words.size(); ++i) {
        std::string run = " ";
        for (std::size_t j = i; j < i + 6; ++j) run += words[j] + ' ';
        if (held.find(run) != std::string::npos && printed.find(run) == std::string::npos) found.push_back(run);
    }
    return found;
}

// Waits up to bound for the condition; whether it came true.
inline bool becomesTrue(const std::function<bool()>& condition, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace qor::testing
