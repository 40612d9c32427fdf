#pragma once

// Keeps the machine awake while work runs: a logind inhibitor lock ("Inhibit" on the system bus,
// mode "block") held as the file descriptor logind hands back, and closed when the work ends or the
// object goes. Only in a desktop session (a session bus exists); without one, or without logind,
// nothing is asked and the work runs all the same. The bus is spoken to on a thread of its own, so
// a slow or silent bus never holds up the caller: hold() and release() only post.

#include <mutex>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_message;

namespace qor {

class KeepAwake {
public:
    // what: logind's inhibitor kinds, such as "sleep:idle"; who and why as logind shows them.
    KeepAwake(std::string what, std::string who, std::string why);
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    void hold();
    void release();

private:
    void post(bool held);
    void run();
    void follow(bool held);
    void ask();
    void wait();
    void closeBus();
    void granted(sd_bus_message* reply);

    const std::string what_, who_, why_;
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
