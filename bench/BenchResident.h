#pragma once

// The process's resident memory as the system counts it: now, at its peak since the mark was last
// reset, and sampled on a side thread every few milliseconds, so that a peak between two reads of
// the bench's own is seen as well.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

// VmRSS, read from statm, which is cheaper than status.
inline std::size_t residentNow() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// VmHWM: the most resident since the last resetPeakResident.
inline std::size_t peakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
}

inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline double mebibytes(std::size_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// Samples VmRSS every interval from its making until stop(), keeping each sample with its time.
class ResidentSampler {
public:
    using Clock = std::chrono::steady_clock;
    struct Sample {
        Clock::duration at;
        std::size_t bytes;
    };

    explicit ResidentSampler(std::chrono::milliseconds interval = std::chrono::milliseconds(2))
        : started(Clock::now()), worker([this, interval](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const Sample sample{Clock::now() - started, residentNow()};
                  {
                      std::lock_guard lock(guard);
                      samples.push_back(sample);
                  }
                  std::this_thread::sleep_for(interval);
              }
          }) {}

    void stop() {
        worker.request_stop();
        if (worker.joinable()) worker.join();
    }
    std::vector<Sample> taken() const {
        std::lock_guard lock(guard);
        return samples;
    }
    // The largest sample, with its time; none before the first sample.
    Sample highest() const {
        std::lock_guard lock(guard);
        Sample top{Clock::duration::zero(), 0};
        for (const Sample& s : samples)
            if (s.bytes > top.bytes) top = s;
        return top;
    }
    // Whether the samples of the last span lie within tolerance of each other, the span being covered.
    bool steadyOver(Clock::duration span, std::size_t tolerance) const {
        std::lock_guard lock(guard);
        if (samples.empty() || samples.back().at - samples.front().at < span) return false;
        const Clock::duration from = samples.back().at - span;
        std::size_t low = samples.back().bytes, high = low;
        for (auto s = samples.rbegin(); s != samples.rend() && s->at >= from; ++s) {
            low = std::min(low, s->bytes);
            high = std::max(high, s->bytes);
        }
        return high - low <= tolerance;
    }

private:
    Clock::time_point started;
    mutable std::mutex guard;
    std::vector<Sample> samples;
    std::jthread worker;
};

} // namespace bench
