// The keep-awake inhibitor against a fake logind on a private bus of the test's own.
#include <platform/KeepAwake.h>

#include "tests/support/FakeLogind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qor {
namespace {

using testing::BusAddresses;
using testing::eventually;
using testing::FakeLogind;
using testing::PrivateBus;

class KeepAwakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        addresses = std::make_unique<BusAddresses>(bus.address());
    }

    PrivateBus bus;
    std::unique_ptr<BusAddresses> addresses;
};

TEST_F(KeepAwakeTest, HoldsOneInhibitorUntilReleasedOrDropped) {
    FakeLogind logind(bus.address(), false);
    ASSERT_TRUE(logind.ready());
    {
        KeepAwake awake("sleep:idle", "Quorrel", "Importing documents");
        awake.hold();
        ASSERT_TRUE(eventually([&] { return logind.held() == 1; }));
        awake.hold(); // already held: no second inhibitor
        awake.release();
        EXPECT_TRUE(eventually([&] { return logind.held() == 0; }));
        awake.hold();
        EXPECT_TRUE(eventually([&] { return logind.held() == 1; }));
    }
    // Dropping the holder closes the inhibitor; logind hears of it once it polls the descriptor.
    EXPECT_TRUE(eventually([&] { return logind.held() == 0; })) << logind.held() << " held";
    const auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "sleep:idle");
    EXPECT_EQ(calls[0].who, "Quorrel");
    EXPECT_EQ(calls[0].why, "Importing documents");
    EXPECT_EQ(calls[0].mode, "block");
}

// The error replies on the bus, as a monitor of it sees them.
class BusErrors {
public:
    explicit BusErrors(const std::string& address) {
        sd_bus* bus = nullptr;
        sd_bus_new(&bus);
        sd_bus_set_address(bus, address.c_str());
        sd_bus_set_bus_client(bus, 1);
        sd_bus_set_monitor(bus, 1);
        ready_ = sd_bus_start(bus) >= 0 && sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                              "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                              nullptr, nullptr, "asu", 1, "type='error'", 0u) >= 0;
        bus_ = bus;
        thread_ = std::thread([this] {
            while (!stopping_) {
                sd_bus_message* message = nullptr;
                const int r = sd_bus_process(bus_, &message);
                if (message != nullptr) {
                    if (sd_bus_message_is_method_error(message, nullptr)) {
                        std::lock_guard guard(lock_);
                        names_.emplace_back(sd_bus_message_get_error(message)->name);
                    }
                    sd_bus_message_unref(message);
                }
                if (r == 0) sd_bus_wait(bus_, 20000);
                if (r < 0) break;
            }
        });
    }
    ~BusErrors() {
        stopping_ = true;
        thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool ready() const { return ready_; }
    std::size_t count(const std::string& name) {
        std::lock_guard guard(lock_);
        return std::size_t(std::count(names_.begin(), names_.end(), name));
    }

private:
    sd_bus* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<std::string> names_;
    std::thread thread_;
};

TEST_F(KeepAwakeTest, ARefusingOrMissingLogindOrNoSessionLeavesTheWorkRunning) {
    {
        FakeLogind refusing(bus.address(), true);
        ASSERT_TRUE(refusing.ready());
        KeepAwake awake("sleep:idle", "Quorrel", "Importing documents");
        awake.hold();
        ASSERT_TRUE(eventually([&] { return refusing.calls().size() == 1; }));
        EXPECT_EQ(refusing.held(), 0);
        awake.release();
    }
    // Nobody owns logind's name: the holder asks, the bus answers with an error, and the holder
    // goes on quietly: it ends at once when dropped, and the next holder holds once logind is
    // there. (A release and a hold that follow each other faster than the holder's thread wakes are
    // one spell to it, so the next spell is a holder of its own.)
    BusErrors errors(bus.address());
    ASSERT_TRUE(errors.ready()) << "the bus refused a monitor";
    const std::string noOwner = "org.freedesktop.DBus.Error.ServiceUnknown";
    {
        KeepAwake unanswered("sleep:idle", "Quorrel", "Importing documents");
        unanswered.hold();
        ASSERT_TRUE(eventually([&] { return errors.count(noOwner) == 1; })) << "the holder asked no one";
    }
    FakeLogind logind(bus.address(), false);
    ASSERT_TRUE(logind.ready());
    {
        KeepAwake awake("sleep:idle", "Quorrel", "Importing documents");
        awake.hold();
        EXPECT_TRUE(eventually([&] { return logind.held() == 1; }));
    }
    EXPECT_TRUE(eventually([&] { return logind.held() == 0; }));
    ASSERT_EQ(logind.calls().size(), 1u);

    // No desktop session: nothing is asked. A holder with a session asks after it, and is the only
    // one logind hears of.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    KeepAwake unsessioned("sleep:idle", "Quorrel", "Importing documents");
    unsessioned.hold();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    KeepAwake later("sleep:idle", "Quorrel", "Reading documents");
    later.hold();
    ASSERT_TRUE(eventually([&] { return logind.held() == 1; }));
    const auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.back().why, "Reading documents");
}

} // namespace
} // namespace qor
