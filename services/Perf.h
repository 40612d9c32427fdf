#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qor {

// One record of the trace layer: the begin or end of an interval, or a single event.
struct PerfRecord {
    enum class Kind { begin, end, event };
    Kind kind = Kind::event;
    std::string name;
    std::uint64_t id = 0;
    std::string message;
};

// Performance signposts of every program, under one subsystem and the category "perf".
//
// Records go to the trace file named by the environment variable QOR_TRACE (read once, at first
// use): Chrome trace-event JSON, one event per line, appended, so several processes may share one
// file; it opens in chrome://tracing or Perfetto. Tests attach a recorder instead. While neither
// listens, every call costs one atomic check and the making of an identifier: message producers
// are never run and nothing is allocated.
class Perf {
public:
    using Message = std::function<std::string()>; // deferred producer; empty means ""
    using Recorder = std::function<void(const PerfRecord&)>;

    // What begin hands out and end consumes: the signpost identifier and whether the interval is
    // still open. Copies share the open mark, so a second end of the same interval is noticed. An
    // interval begun while nothing records gets no mark, so that beginning it allocates nothing; it
    // counts as open, and ending it, should recording have started since, records a plain end.
    class IntervalState {
    public:
        IntervalState() = default;
        std::uint64_t id() const { return id_; }
        bool isOpen() const { return !open_ || open_->load(); }
        // Marks the interval ended; answers whether it was still open.
        bool close() const { return !open_ || open_->exchange(false); }

    private:
        friend class Perf;
        IntervalState(std::uint64_t id, std::shared_ptr<std::atomic<bool>> open) : id_(id), open_(std::move(open)) {}

        std::uint64_t id_ = 0;
        std::shared_ptr<std::atomic<bool>> open_;
    };
    using State = IntervalState;

    static constexpr const char* subsystem = "com.tarnwicklabs.quorreldocs";
    static constexpr const char* category = "perf";
    static constexpr const char* alreadyEnded = "[Error] Interval already ended";
    // The identifier of events that belong to no interval.
    static constexpr std::uint64_t exclusiveID = 0xEEEEB0B5B2B2EEEEull;

    static State begin(const char* name, const Message& message = {});
    static void end(const char* name, const State& state, const Message& message = {}) noexcept;
    static void event(const char* name, const Message& message = {}) noexcept;

    // Runs body inside an interval of that name; the interval ends whether body returns or throws.
    template <class Body>
    static auto interval(const char* name, const Message& message, Body&& body) -> decltype(body()) {
        struct Ender {
            const char* name;
            State state;
            ~Ender() { end(name, state); }
        } ender{name, begin(name, message)};
        return std::forward<Body>(body)();
    }

    static bool enabled() noexcept;
    // Installs a recorder that receives every record (an empty one detaches it); returns the
    // previous recorder.
    static Recorder setRecorder(Recorder recorder);
};

} // namespace qor
