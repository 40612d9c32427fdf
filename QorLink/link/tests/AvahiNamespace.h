#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "QorLink/link/tests/TlsTestPeer.h"

namespace qor::test {

enum class AvahiRun { inside, ranInside, unavailable };

// Runs the current test again inside a network namespace with its own system bus and Avahi
// daemon (avahi-namespace.sh). Inside, the test goes on; outside, the inner run's verdict is
// reported, or the namespace is unavailable here.
inline AvahiRun avahiNamespace() {
    if (std::getenv("QOR_AVAHI_NAMESPACE") != nullptr) return AvahiRun::inside;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        ADD_FAILURE() << "cannot name this test program";
        return AvahiRun::ranInside;
    }
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const std::string command = "unshare -n -m -p -f --mount-proc sh " QOR_AVAHI_SCRIPT " " + temporaryFolder() + " " +
                                self + " --gtest_filter=" + filter;
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (std::size_t got; pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int status = pipe ? pclose(pipe) : -1;
    if (output.find("unshare failed") != std::string::npos ||
        output.find("Operation not permitted") != std::string::npos) {
        return AvahiRun::unavailable;
    }
    if (output.find("[  PASSED  ] 1 test") == std::string::npos || status != 0) {
        ADD_FAILURE() << "inside the namespace:\n" << output;
    }
    return AvahiRun::ranInside;
}

// Lines of avahi-browse that resolve the service type, within ten seconds.
inline std::string browse(const std::string& type, const std::string& wanted) {
    std::string found;
    for (int i = 0; i < 50; ++i) {
        found = run("avahi-browse -r -t -p -k " + type);
        if (found.find(wanted) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return found;
}

} // namespace qor::test
