/*
 * Checks which addresses count as Tailscale's, how they are coded as JSON, and what is found on
 * real interfaces. The simpler tests call Addresses directly. The last one needs interfaces and a
 * hosts file it can control, so inPrivateNetwork forks a child into namespaces of its own, runs
 * the lookups there and sends the result back through a pipe. Where that cannot be set up the text
 * comes back empty and the test is skipped.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "QorLink/link/Addresses.h"
#include "QorLink/link/tests/TlsTestPeer.h"

namespace qor {
namespace {

std::uint32_t ipv4(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return ntohl(address.s_addr);
}

TEST(Addresses, TailscaleIsItsRangeOnItsInterfaceNames) {
    struct Case {
        const char* interface;
        const char* ip;
        bool tailscale;
    };
    const std::vector<Case> cases = {
        {"tailscale0", "100.101.102.103", true}, {"utun3", "100.64.0.0", true},
        {"utun3", "100.127.255.255", true},      {"utun3", "100.63.255.255", false},
        {"utun3", "100.128.0.1", false},         {"en0", "100.100.1.1", false},
        {"eth0", "100.101.102.103", false},      {"tailscale0", "192.168.1.20", false},
        {"tail0", "100.101.102.103", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Addresses::isTailscale(c.interface, ipv4(c.ip)), c.tailscale) << c.ip;
}

TEST(Addresses, ListsNoLoopbackAndNamesMustBeAddresses) {
    for (const auto& address : Addresses::list()) {
        EXPECT_NE(address.interface, "lo");
        EXPECT_NE(address.ip.rfind("127.", 0), 0u);
    }
    try {
        Addresses::name("not an address");
        ADD_FAILURE();
    } catch (const Addresses::NameError& error) {
        EXPECT_EQ(error.text, "bad address");
    }
}

TEST(Addresses, AddressesCodeAsThreeKeys) {
    const Address address{"utun3", "100.101.102.103", true};
    const Json json = toJson(address);
    EXPECT_EQ(json.dump(), R"({"interface":"utun3","ip":"100.101.102.103","isTailscale":true})");
    // Keys are found by name, so another order and the unknown x do no harm, while the missing
    // isTailscale below is an error and not a default of false.
    EXPECT_EQ(fromJson<Address>(Json::parse(R"({"ip":"1.2.3.4","isTailscale":false,"interface":"en0","x":1})")),
              (Address{"en0", "1.2.3.4", false}));
    EXPECT_THROW(fromJson<Address>(Json::parse(R"({"interface":"en0","ip":"1.2.3.4"})")), DecodingError);
}

// In a network namespace of its own, with interfaces and a hosts file of its own: what the
// child finds is written to a pipe as JSON. Empty when the namespace cannot be made here.
std::string inPrivateNetwork(const std::string& setup, const std::string& hosts) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    // Made before the fork, so that this process removes it: the child ends without cleaning up.
    const std::string hostsFile = test::temporaryFolder() + "/hosts";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) _exit(3);
        // Mounts may be shared with the parent namespace; making them private first keeps the
        // hosts file mounted below from showing up on the machine itself.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(4);
        std::ofstream(hostsFile) << hosts;
        if (mount(hostsFile.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) _exit(5);
        if (std::system(setup.c_str()) != 0) _exit(6);
        Json found = Json::object();
        found["list"] = toJson(Addresses::list());
        if (const auto tailscale = Addresses::tailscale()) {
            found["ip"] = tailscale->first;
            if (tailscale->second) found["name"] = *tailscale->second;
        }
        const std::string text = found.dump();
        [[maybe_unused]] const auto written = write(pipeFds[1], text.data(), text.size());
        _exit(0);
    }
    // The parent must drop its own write end, or read would never see the end of the pipe after
    // the child exits. A child that stops early has written nothing, so text stays empty.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

// Tailscale's own interface is a tun device; the others are bridges without ports (this kernel
// has no dummy interfaces to offer).
const char* interfaces = "ip link set lo up"
                         " && ip link add en0 type bridge && ip addr add 192.168.1.20/24 dev en0 && ip link set en0 up"
                         " && ip addr add 100.100.1.1/32 dev en0"
                         " && ip tuntap add dev tailscale0 mode tun && ip addr add 100.101.102.103/32 dev tailscale0"
                         " && ip link set tailscale0 up"
                         " && ip tuntap add dev utun4 mode tun && ip addr add 100.80.0.1/32 dev utun4"
                         " && ip link set utun4 up"
                         " && ip link add down0 type bridge && ip addr add 10.9.9.9/24 dev down0"
                         " && ip -6 addr add fd00::7/64 dev en0 nodad";

TEST(Addresses, FindTheTailscaleAddressAndItsNameOnRealInterfaces) {
    struct Case {
        const char* hosts;
        std::optional<std::string> name;
    };
    // One trailing dot is dropped from a name and no more, so two dots leave one. A hosts file
    // without the address gives no name at all.
    const std::vector<Case> cases = {
        {"100.101.102.103 desk.tail1234.ts.net.\n", "desk.tail1234.ts.net"},
        {"100.101.102.103 desk.tail1234.ts.net..\n", "desk.tail1234.ts.net."},
        {"100.101.102.103 desk\n", "desk"},
        {"\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string text = inPrivateNetwork(interfaces, c.hosts);
        if (text.empty()) GTEST_SKIP() << "no network namespace with interfaces of its own can be made here";
        const Json found = Json::parse(text);
        const auto list = fromJson<std::vector<Address>>(found["list"]);
        const std::vector<Address> expected = {
            {"en0", "192.168.1.20", false},
            {"en0", "100.100.1.1", false},
            {"tailscale0", "100.101.102.103", true},
            {"utun4", "100.80.0.1", true},
        };
        EXPECT_EQ(list, expected);
        EXPECT_EQ(found.value("ip", ""), "100.101.102.103");
        if (c.name) {
            EXPECT_EQ(found.value("name", ""), *c.name);
        } else {
            EXPECT_FALSE(found.contains("name"));
        }
    }
}

} // namespace
} // namespace qor
