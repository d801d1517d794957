// The hop probe against routers of the test's own: network namespaces
// joined by veth pairs, built and removed by the test (it needs root),
// never connected to the machine's network.
//
//   probe 10.91.1.2 -- 10.91.1.1 R1 198.51.100.1 -- 198.51.100.2 R2 203.0.113.1 -- 203.0.113.2 far
//         10.98.0.2 -- 10.98.0.1 hole (10.99.0.0/24 is routed there, and dropped)
//
// R1 answers from a private address, the user's own NAT; R2 from a
// documentation address, which counts as public.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "core/engine.h"
#include "core/nat_traversal.h"
#include "nat/hop_probe.h"
#include "peers/netns.h"
#include "peers/wait.h"
#include "requests/fixed_proxy.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;
using peers::TestNamespaces;

constexpr const char* kPingGroups = "net/ipv4/ping_group_range";

in_addr Address(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address;
}

// A registrar of the test's own on loopback: it takes every REGISTER with
// 200 and reads the time-to-live each datagram arrived with (loopback
// does not lower it).
class TtlRegistrar {
  public:
    TtlRegistrar() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        setsockopt(m_fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~TtlRegistrar() { close(m_fd); }
    int port() const { return m_port; }

    // Answers REGISTERs until a "\r\n\r\n" keep-alive comes: its
    // time-to-live, or -1 when none came in time.
    int AwaitKeepAliveTtl(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return -1;
            }
            char text[4096];
            alignas(cmsghdr) char control[64];
            sockaddr_in source{};
            iovec vector{text, sizeof text - 1};
            msghdr message{};
            message.msg_name = &source;
            message.msg_namelen = sizeof source;
            message.msg_iov = &vector;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t length = recvmsg(m_fd, &message, 0);
            if (length <= 0) continue;
            const std::string datagram(text, static_cast<std::size_t>(length));
            if (datagram == "\r\n\r\n") return TtlOf(message);
            if (datagram.rfind("REGISTER ", 0) == 0) Accept(datagram, source);
        }
    }

  private:
    static int TtlOf(msghdr& message) {
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_TTL) {
                int ttl = 0;
                std::memcpy(&ttl, CMSG_DATA(header), sizeof ttl);
                return ttl;
            }
        }
        return 0;
    }
    void Accept(const std::string& request, const sockaddr_in& source) {
        std::istringstream lines(request);
        std::string answer = "SIP/2.0 200 OK\r\n";
        for (std::string line; std::getline(lines, line) && line != "\r";) {
            for (const char* name : {"Via:", "From:", "Call-ID:", "CSeq:", "Contact:"}) {
                if (line.rfind(name, 0) == 0) answer += line + "\n";
            }
            if (line.rfind("To:", 0) == 0)
                answer += line.substr(0, line.size() - 1) + ";tag=r1\r\n";
        }
        answer += "Expires: 3600\r\nContent-Length: 0\r\n\r\n";
        sendto(m_fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&source),
               sizeof source);
    }

    int m_fd;
    int m_port = 0;
};

class HopProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to make network namespaces";
        probe = namespaces.Add("hp");
        if (probe.empty()) GTEST_SKIP() << "cannot make network namespaces (ip netns add failed)";
        const std::string r1 = namespaces.Add("r1");
        const std::string r2 = namespaces.Add("r2");
        const std::string far = namespaces.Add("far");
        const std::string hole = namespaces.Add("hole");
        using N = TestNamespaces;
        const bool built =
            !r1.empty() && !r2.empty() && !far.empty() && !hole.empty() &&
            N::Ip(probe, "link add p0 type veth peer name r1a netns " + r1) &&
            N::Ip(r1, "link add r1b type veth peer name r2a netns " + r2) &&
            N::Ip(r2, "link add r2b type veth peer name f0 netns " + far) &&
            N::Ip(probe, "addr add 10.91.1.2/24 dev p0") &&
            N::Ip(r1, "addr add 10.91.1.1/24 dev r1a") &&
            N::Ip(r1, "addr add 198.51.100.1/24 dev r1b") &&
            N::Ip(r2, "addr add 198.51.100.2/24 dev r2a") &&
            N::Ip(r2, "addr add 203.0.113.1/24 dev r2b") &&
            N::Ip(far, "addr add 203.0.113.2/24 dev f0") && N::Ip(probe, "link set p0 up") &&
            N::Ip(r1, "link set r1a up") && N::Ip(r1, "link set r1b up") &&
            N::Ip(r2, "link set r2a up") && N::Ip(r2, "link set r2b up") &&
            N::Ip(far, "link set f0 up") && N::Ip(probe, "route add default via 10.91.1.1") &&
            N::Ip(r1, "route add default via 198.51.100.2") &&
            N::Ip(r2, "route add 10.91.1.0/24 via 198.51.100.1") &&
            N::Ip(far, "route add default via 203.0.113.1") &&
            // A black hole: a neighbour that forwards nothing and says
            // nothing of what it drops.
            N::Ip(probe, "link add p1 type veth peer name h0 netns " + hole) &&
            N::Ip(probe, "addr add 10.98.0.2/24 dev p1") && N::Ip(probe, "link set p1 up") &&
            N::Ip(hole, "addr add 10.98.0.1/24 dev h0") && N::Ip(hole, "link set h0 up") &&
            N::Ip(probe, "route add 10.99.0.0/24 via 10.98.0.1");
        ASSERT_TRUE(built) << "cannot build the test network";
        for (const std::string& router : {r1, r2}) {
            ASSERT_TRUE(N::Sysctl(router, "net/ipv4/ip_forward", "1"));
            // Each case asks the same routers again at once.
            ASSERT_TRUE(N::Sysctl(router, "net/ipv4/icmp_ratelimit", "0"));
        }
    }

    // Lets root open ping sockets in the probe's namespace, or not: a new
    // namespace allows nobody ("1 0").
    void AllowPingSockets(bool allow) {
        ASSERT_TRUE(TestNamespaces::Sysctl(probe, kPingGroups, allow ? "0 0" : "1 0"));
        ASSERT_EQ(TestNamespaces::ReadSysctl(probe, kPingGroups), allow ? "0\t0" : "1\t0");
    }

    // Init's result, with `target` as the deployment's public address.
    static int InitEngineProbing(const char* target) {
        ::setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);
        ::setenv("TELVANE_PUBLIC_PROBE_ADDRESS", target, 1);
        const int any_port = 0;
        Engine::Get().SetConfig(VRX_PARAM_SIP_PORT_MIN, &any_port, 4);
        Engine::Get().SetConfig(VRX_PARAM_RTP_PORT_MIN, &any_port, 4);
        const int init = Engine::Get().Init(nullptr);
        ::unsetenv("TELVANE_PUBLIC_PROBE_ADDRESS");
        return init;
    }

    TestNamespaces namespaces;
    std::string probe;
};

TEST_F(HopProbeTest, FirstPublicRouterGivesTheHopCountThroughEitherSocket) {
    struct Case {
        const char* name;
        bool ping_sockets;
        const char* target;
        int hop_count;
        nat::EchoSocketKind socket;
    };
    const Case cases[] = {
        {"ping socket", true, "203.0.113.2", 2, nat::EchoSocketKind::kPing},
        {"raw socket", false, "203.0.113.2", 2, nat::EchoSocketKind::kRaw},
        // The target itself answers before any public router: no count.
        {"private target", true, "10.91.1.1", 0, nat::EchoSocketKind::kPing},
        {"public router as target", false, "198.51.100.2", 0, nat::EchoSocketKind::kRaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllowPingSockets(c.ping_sockets);
        peers::InNamespace inside(probe);
        ASSERT_TRUE(inside.entered());
        nat::HopProbe hop_probe;
        hop_probe.Start(Address(c.target));
        ASSERT_TRUE(peers::WaitUntil([&] { return hop_probe.finished(); }, 12s));
        EXPECT_EQ(hop_probe.hop_count(), c.hop_count);
        EXPECT_EQ(hop_probe.socket_kind(), c.socket);
    }
}

TEST_F(HopProbeTest, StopEndsAProbeWaitingForAnAnswerAtOnce) {
    peers::InNamespace inside(probe);
    ASSERT_TRUE(inside.entered());
    nat::HopProbe hop_probe;
    hop_probe.Start(Address("10.99.0.7"));
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(hop_probe.finished()) << "the black hole answered";
    const auto start = std::chrono::steady_clock::now();
    hop_probe.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_TRUE(hop_probe.finished());
    EXPECT_EQ(hop_probe.hop_count(), 0);
}

// The engine probes toward the deployment's public address from the start
// of its thread, and Terminate ends a probe still in flight.
TEST_F(HopProbeTest, EngineProbesTheDeploymentAddressAndTerminateJoinsTheProbe) {
    AllowPingSockets(true);
    struct Case {
        const char* target;
        int hop_count;
    };
    for (const Case& c : {Case{"203.0.113.2", 2}, Case{"10.99.0.7", 0}}) {
        SCOPED_TRACE(c.target);
        peers::InNamespace inside(probe);
        ASSERT_TRUE(inside.entered());
        ASSERT_EQ(InitEngineProbing(c.target), 0);
        NatTraversal& nat = Engine::Get().nat();
        if (c.hop_count > 0) {
            EXPECT_TRUE(peers::WaitUntil([&] { return nat.hop_count() == c.hop_count; }, 5s));
        } else {
            std::this_thread::sleep_for(300ms);
        }
        EXPECT_EQ(nat.probe_socket_kind(), nat::EchoSocketKind::kPing);
        const auto start = std::chrono::steady_clock::now();
        Engine::Get().Terminate();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(nat.hop_count(), c.hop_count);
    }
}

// With parameter 64 at 0, the hop count is the SIP keep-alive's
// time-to-live: it refreshes the NATs up to the first public router.
TEST_F(HopProbeTest, SipKeepAliveLeavesWithTheHopCount) {
    AllowPingSockets(true);
    peers::InNamespace inside(probe);
    ASSERT_TRUE(inside.entered());
    TtlRegistrar registrar;
    const int every_second = 1;
    Engine::Get().SetConfig(VRX_PARAM_KEEP_ALIVE_SECONDS, &every_second, 4);
    ASSERT_EQ(InitEngineProbing("203.0.113.2"), 0);
    ASSERT_TRUE(peers::WaitUntil([] { return Engine::Get().nat().hop_count() == 2; }, 5s));
    FixedProxy proxy{"127.0.0.1", registrar.port()};
    int id = 0;
    EXPECT_GT(Engine::Get().Register(&id, &FixedProxyCallback, &proxy, "1001", nullptr, 3600,
                                     nullptr, nullptr, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(registrar.AwaitKeepAliveTtl(4s), 2);
    Engine::Get().Terminate();
    const int not_set = 0;
    Engine::Get().SetConfig(VRX_PARAM_KEEP_ALIVE_SECONDS, &not_set, 4);
}

}  // namespace
}  // namespace telvane
