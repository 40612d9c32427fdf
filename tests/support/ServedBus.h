#pragma once

// An sd-bus connection whose objects a test serves on a thread of its own, until it goes. Links
// with libsystemd.

#include <systemd/sd-bus.h>

#include <atomic>
#include <thread>

namespace qor::testing {

class ServedBus {
public:
    // Takes the connection, whose objects are already added, and starts answering on it.
    void serve(sd_bus* bus) {
        bus_ = bus;
        thread_ = std::thread([this] {
            while (!stopping_) {
                while (sd_bus_process(bus_, nullptr) > 0) {}
                sd_bus_wait(bus_, 20000);
            }
        });
    }
    // Stops answering and closes the connection; once is enough.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        bus_ = sd_bus_flush_close_unref(bus_);
    }
    ~ServedBus() { stop(); }

private:
    sd_bus* bus_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace qor::testing
