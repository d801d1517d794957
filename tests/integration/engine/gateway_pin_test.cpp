// Gateway pinning changes the neighbour table, so it is only ever tried in a
// network namespace this test makes: the engine runs in a child process that
// has its own namespace, with a veth pair to a second namespace acting as the
// gateway. The public address is a documentation address that only ever
// serves the route lookup.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_binding.h"

namespace {

std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    if (pipe) pclose(pipe);
    return text;
}

bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// In the child: returns what went wrong, empty when all was as expected.
std::string PinInNamespace(const std::string& gateway_ns) {
    if (unshare(CLONE_NEWNET) != 0) return "skip: no network namespaces";
    const std::string in_gateway = "ip netns exec " + gateway_ns + " ";
    if (!Shell("ip link set lo up") || !Shell("ip link add tvpin0 type veth peer name tvpin1") ||
        !Shell("ip link set tvpin1 netns " + gateway_ns) ||
        !Shell("ip addr add 10.77.0.2/24 dev tvpin0") || !Shell("ip link set tvpin0 up") ||
        !Shell(in_gateway + "ip addr add 10.77.0.1/24 dev tvpin1") ||
        !Shell(in_gateway + "ip link set tvpin1 up") ||
        !Shell("ip route add default via 10.77.0.1")) {
        return "skip: cannot build the test network";
    }
    std::string gateway_mac = Output(in_gateway + "cat /sys/class/net/tvpin1/address");
    gateway_mac = gateway_mac.substr(0, gateway_mac.find('\n'));

    setenv("TELVANE_PUBLIC_PROBE_ADDRESS", "198.51.100.7", 1);
    driver::EngineBinding engine(TELVANE_LIBRARY);
    if (!engine.loaded()) return "load failed";
    const int automatic = 0;
    ENGINE_CALL(engine, 54, 8, static_cast<const void*>(&automatic), 4);
    if (ENGINE_CALL(engine, 2, nullptr) != 0) return "Init failed";
    const std::string pinned = Output("ip neigh show 10.77.0.1 dev tvpin0");
    if (pinned.find("PERMANENT") == std::string::npos) return "not permanent: " + pinned;
    if (pinned.find(gateway_mac) == std::string::npos)
        return "wrong address: " + pinned + " vs " + gateway_mac;
    ENGINE_CALL(engine, 3);
    const std::string after = Output("ip neigh show 10.77.0.1 dev tvpin0");
    if (after.find("PERMANENT") != std::string::npos) return "still pinned: " + after;
    return "";
}

TEST(GatewayPin, PinnedWhileRunningOnlyInsideATestNamespace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
    const std::string gateway_ns = "tvgw-" + std::to_string(getpid());
    if (!Shell("ip netns add " + gateway_ns)) GTEST_SKIP() << "ip netns not available";
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const std::string result = PinInNamespace(gateway_ns);
        ssize_t ignored = write(channel[1], result.data(), result.size());
        (void)ignored;
        _exit(0);
    }
    close(channel[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Shell("ip netns del " + gateway_ns);
    if (result.rfind("skip:", 0) == 0) GTEST_SKIP() << result;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(result, "");
}

}  // namespace
