#pragma once

#include <mutex>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_message;

namespace qor {

// Keeps the machine from idle sleep while the engine is busy: a logind "idle" inhibitor
// when a session bus exists, nothing otherwise. The system bus is spoken to on a thread of
// its own, so a slow or silent bus never holds up the engine: busy() and idle() only post.
class ProcessActivity {
public:
    explicit ProcessActivity(std::string reason);
    ~ProcessActivity();
    ProcessActivity(const ProcessActivity&) = delete;
    ProcessActivity& operator=(const ProcessActivity&) = delete;

    void busy();
    void idle();

private:
    void post(bool busy);
    void run();
    void follow(bool busy);
    void ask();
    void wait();
    void closeBus();
    void inhibited(sd_bus_message* reply);

    const std::string reason_;
    std::mutex lock_;
    bool wanted_ = false;
    bool stopping_ = false;
    int wake_ = -1;
    // The thread's own: the bus while an inhibitor is asked for, and the inhibitor.
    sd_bus* bus_ = nullptr;
    bool asked_ = false;
    bool answered_ = false;
    int inhibitor_ = -1;
    std::thread thread_;
};

} // namespace qor
