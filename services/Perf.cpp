/*
 * Records the begin, the end and single events of timed work and hands them to a recorder, a trace
 * file or both. The static calls go to one process-wide object, which holds both outlets and an
 * atomic flag saying whether either is there. A call checks that flag before it runs a message
 * producer. An interval's begin returns a state, which must be handed to its end so that the two
 * records share an identifier.
 */
#include "services/Perf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

namespace qor {
namespace {

// The recorder is guarded by one mutex and the file writes by another. The descriptor is set in
// the constructor alone, so it is read without a lock.
class Signposter {
public:
    Signposter() {
        const char* path = std::getenv("QOR_TRACE");
        if (path != nullptr && *path != '\0') openTraceFile(path);
        updateEnabled();
    }

    // Relaxed order is enough because the flag guards no data: emit looks at both outlets again.
    bool enabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    // Counting starts at 1, so a default-made state, whose identifier is 0, does not share one
    // with the first intervals.
    std::uint64_t makeID() noexcept { return nextID_.fetch_add(1, std::memory_order_relaxed); }

    Perf::Recorder setRecorder(Perf::Recorder recorder) {
        std::lock_guard lock(mutex_);
        auto previous = recorder_ ? *recorder_ : Perf::Recorder{};
        // An empty function is stored as a null pointer, which is what updateEnabled tests.
        recorder_ = recorder ? std::make_shared<const Perf::Recorder>(std::move(recorder)) : nullptr;
        updateEnabled();
        return previous;
    }

    void emit(const PerfRecord& record) noexcept {
        try {
            std::shared_ptr<const Perf::Recorder> recorder;
            {
                std::lock_guard lock(mutex_);
                // The copied pointer keeps the recorder alive if setRecorder replaces it during
                // the call; the old one may thus still receive this record.
                recorder = recorder_;
            }
            // Called outside the lock, so a recorder may itself record.
            if (recorder) (*recorder)(record);
            if (traceFile_ >= 0) writeTraceLine(record);
        } catch (...) {
            // A signpost never disturbs the work it measures.
        }
    }

private:
    void openTraceFile(const char* path) {
        // Appending lets several processes add to one file, and close-on-exec keeps the descriptor
        // out of programs started later.
        traceFile_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (traceFile_ < 0) return;
        struct stat info {};
        // The first writer opens the JSON array; the viewers accept it unterminated.
        if (::fstat(traceFile_, &info) == 0 && info.st_size == 0) writeAll("[\n");
    }

    // Reads recorder_, so after construction the caller must hold mutex_.
    void updateEnabled() { enabled_.store(traceFile_ >= 0 || recorder_ != nullptr); }

    void writeTraceLine(const PerfRecord& record) {
        // Indexed by the value of PerfRecord::Kind, so the order must follow that enum: begin,
        // end, event.
        static const char* const phases[] = {"b", "e", "i"};
        const auto micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch());
        nlohmann::ordered_json line = {
            {"name", record.name},  {"cat", Perf::category}, {"ph", phases[static_cast<int>(record.kind)]},
            {"ts", micros.count()}, {"pid", ::getpid()},     {"tid", static_cast<long>(::syscall(SYS_gettid))},
        };
        // An instant event takes a scope, here the process, while a begin and its end are paired
        // by their id.
        if (record.kind == PerfRecord::Kind::event) {
            line["s"] = "p";
        } else {
            line["id"] = record.id;
        }
        line["args"] = {{"subsystem", Perf::subsystem}, {"message", record.message}};
        // Invalid UTF-8 in a message is replaced; the default handler would throw and lose the
        // line.
        writeAll(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + ",\n");
    }

    // One write per line, so that lines of several processes do not interleave.
    void writeAll(const std::string& text) {
        std::lock_guard lock(fileMutex_);
        const char* data = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t written = ::write(traceFile_, data, left);
            if (written <= 0) return;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }

    std::atomic<bool> enabled_{false};
    std::atomic<std::uint64_t> nextID_{1};
    std::mutex mutex_;
    std::shared_ptr<const Perf::Recorder> recorder_;
    std::mutex fileMutex_;
    int traceFile_ = -1;
};

// Made on first use and never released, so late signposts during exit stay safe.
Signposter& signposter() {
    static auto* instance = new Signposter;
    return *instance;
}

// A missing producer and one that throws both give an empty text, so the record still goes out.
std::string produce(const Perf::Message& message) noexcept {
    if (!message) return {};
    try {
        return message();
    } catch (...) {
        return {};
    }
}

} // namespace

bool Perf::enabled() noexcept { return signposter().enabled(); }

Perf::Recorder Perf::setRecorder(Recorder recorder) { return signposter().setRecorder(std::move(recorder)); }

Perf::State Perf::begin(const char* name, const Message& message) {
    auto& poster = signposter();
    const std::uint64_t id = poster.makeID();
    if (!poster.enabled()) return State(id, nullptr);
    State state(id, std::make_shared<std::atomic<bool>>(true));
    poster.emit({PerfRecord::Kind::begin, name, id, produce(message)});
    return state;
}

// While nothing records, this returns before close, leaving the interval's mark as it was.
void Perf::end(const char* name, const State& state, const Message& message) noexcept {
    auto& poster = signposter();
    if (!poster.enabled()) return;
    std::string text = produce(message);
    const bool wasOpen = state.close();
    // A second end is still recorded, with the fixed error text in place of the message.
    poster.emit({PerfRecord::Kind::end, name, state.id(), wasOpen ? std::move(text) : std::string(alreadyEnded)});
}

void Perf::event(const char* name, const Message& message) noexcept {
    auto& poster = signposter();
    if (!poster.enabled()) return;
    poster.emit({PerfRecord::Kind::event, name, exclusiveID, produce(message)});
}

} // namespace qor
