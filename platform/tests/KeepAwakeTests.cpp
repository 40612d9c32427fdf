// The keep-awake inhibitor against a fake logind on a private bus of the test's own.
#include <platform/KeepAwake.h>

#include "tests/support/FakeLogind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace qor {
namespace {

using namespace std::chrono_literals;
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
    EXPECT_EQ(logind.held(), 0); // dropping the holder closes the inhibitor
    const auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "sleep:idle");
    EXPECT_EQ(calls[0].who, "Quorrel");
    EXPECT_EQ(calls[0].why, "Importing documents");
    EXPECT_EQ(calls[0].mode, "block");
}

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
    {
        // Nobody owns logind's name: the bus answers with an error, the holder goes on quietly.
        KeepAwake awake("sleep:idle", "Quorrel", "Importing documents");
        awake.hold();
        std::this_thread::sleep_for(50ms);
        awake.release();
    }
    FakeLogind logind(bus.address(), false);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); // no desktop session: nothing is asked
    {
        KeepAwake awake("sleep:idle", "Quorrel", "Importing documents");
        awake.hold();
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(logind.calls().empty());
}

} // namespace
} // namespace qor
