/*
 * Tests the NAT helpers. IsPrivateAddress is checked at the edges of the three private IPv4
 * blocks. RtpSockets maps an even IPv4 port to the latest socket bound to it. MediaKeepAlive
 * decides at each tick whether a quiet call's RTP socket should send a keepalive datagram to the
 * remote side. Real nonblocking loopback UDP sockets carry the datagrams, so the tests can read
 * exactly what was sent.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "nat/media_keepalive.h"
#include "nat/private_address.h"
#include "nat/rtp_sockets.h"

namespace telvane::nat {
namespace {

// Returns the address in network byte order, as inet_pton fills it, and fails the test on text it
// cannot parse.
std::uint32_t Address(const char* text) {
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, text, &address), 1) << text;
    return address.s_addr;
}

// Each block is checked one address below its start, at its start, inside, at its last address,
// and one address past it.
TEST(PrivateAddress, OnlyTheThreeBlocksAreTakenForPrivateToTheirLastAddress) {
    struct Case {
        const char* address;
        bool is_private;
    };
    const Case cases[] = {
        {"9.255.255.255", false},
        {"10.0.0.0", true},
        {"10.1.2.3", true},
        {"10.255.255.255", true},
        {"11.0.0.1", false},
        {"172.15.255.255", false},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.167.255.255", false},
        {"192.168.0.0", true},
        {"192.168.1.1", true},
        {"192.168.255.255", true},
        {"192.169.0.1", false},
        // Documentation and other special ranges are not the user's NAT.
        {"198.51.100.1", false},
        {"203.0.113.9", false},
        {"127.0.0.1", false},
        {"100.64.0.1", false},
        {"0.0.0.0", false},
        {"255.255.255.255", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPrivateAddress(Address(c.address)), c.is_private) << c.address;
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A bound loopback UDP socket.
struct Udp {
    // Binding port 0 lets the system pick a port, which getsockname then reads back. Nonblocking,
    // so Drain ends when no datagram is waiting.
    Udp() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = Loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Udp() { close(fd); }
    std::vector<std::string> Drain() const {
        std::vector<std::string> out;
        char buffer[256];
        // Reads until recv fails, which on this nonblocking socket happens once the queue is
        // empty.
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) >= 0;) out.emplace_back(buffer, n);
        return out;
    }
    int fd;
    std::uint16_t port;
};

// Only even ports bound over IPv4 with the full sockaddr_in length are recorded. The odd RTCP port
// stays unmapped, a later bind of an even port replaces the earlier socket, and Clear forgets
// every port.
TEST(RtpSockets, EvenIpv4PortsAreRecordedAndTheLatestBindWins) {
    RtpSockets sockets;
    sockaddr_in rtp = Loopback(40000);
    sockaddr_in rtcp = Loopback(40001);
    sockets.NoteBound(7, reinterpret_cast<sockaddr*>(&rtp), sizeof rtp);
    sockets.NoteBound(8, reinterpret_cast<sockaddr*>(&rtcp), sizeof rtcp);
    EXPECT_EQ(sockets.SocketFor(40000), 7);
    EXPECT_EQ(sockets.SocketFor(40001), -1) << "RTCP is never a call's RTP socket";

    // An odd port never replaces it, nor a bind of another length.
    sockaddr_in odd_as_even = Loopback(40000);
    sockets.NoteBound(9, reinterpret_cast<sockaddr*>(&odd_as_even), sizeof odd_as_even - 1);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(40000);
    sockets.NoteBound(10, reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    EXPECT_EQ(sockets.SocketFor(40000), 7);

    sockets.NoteBound(11, reinterpret_cast<sockaddr*>(&rtp), sizeof rtp);
    EXPECT_EQ(sockets.SocketFor(40000), 11);
    sockets.Clear();
    EXPECT_EQ(sockets.SocketFor(40000), -1);
}

class MediaKeepAliveTest : public ::testing::Test {
  protected:
    // Describes the call's socket and bound port, with the far socket as the remote, so any
    // keepalive lands on far; nullopt stands for a sent count the kit could not report.
    QuietCallCheck Check(std::optional<std::int32_t> packets_sent, int id = 0x101) const {
        QuietCallCheck check;
        check.slot = 0;
        check.id = id;
        check.socket = call.fd;
        check.rtp_port = call.port;
        check.packets_sent = packets_sent;
        check.remote = Loopback(far.port);
        return check;
    }
    Udp call;
    Udp far;
    MediaKeepAlive keepalive;
};

TEST_F(MediaKeepAliveTest, QuietCallGetsOneAtTheFirstUnmovedTickThenEverySecondTick) {
    // The sent count at each tick; nullopt where the kit could not say,
    // which counts as unmoved.
    struct Tick {
        std::optional<std::int32_t> packets_sent;
        bool keepalive;
    };
    // A moving count sends nothing. The first tick without movement sends one keepalive, and after
    // that every second quiet tick sends one; nullopt keeps that rhythm. When the count moves
    // again the cycle restarts, so the first still tick after 180 sends at once.
    const Tick ticks[] = {
        {50, false},           {120, false},  // RTP flows
        {120, true},           {120, false},         {120, true},
        {std::nullopt, false}, {std::nullopt, true}, {180, false},  // resumed
        {180, true},
    };
    int index = 0;
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(keepalive.Tick(Check(tick.packets_sent)), tick.keepalive);
        const std::vector<std::string> got = far.Drain();
        if (!tick.keepalive) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        // Each keepalive is a single datagram of these 16 bytes followed by a zero byte.
        EXPECT_EQ(got[0], std::string("\x04\x04\x04\x04^varuravi_q\n", 16) + '\0');
    }
}

// A count of 0 sends at once and the next zero tick does not, but a different id in the same slot
// starts over and sends at once.
TEST_F(MediaKeepAliveTest, ACallThatNeverSentGetsOneAtOnceAndANewCallInTheSlotStartsOver) {
    EXPECT_TRUE(keepalive.Tick(Check(0)));
    EXPECT_FALSE(keepalive.Tick(Check(0)));
    EXPECT_TRUE(keepalive.Tick(Check(0, 0x201))) << "another call in the slot";
    EXPECT_EQ(far.Drain().size(), 2u);
}

// When the socket is not bound to the call's RTP port, nothing is sent and Tick answers false. The
// turn is not used up, so the next correct tick sends.
TEST_F(MediaKeepAliveTest, FailedSendIsTriedAgainAtTheNextTick) {
    QuietCallCheck stale = Check(0);
    stale.rtp_port = static_cast<std::uint16_t>(call.port + 2);  // the socket is bound elsewhere
    EXPECT_FALSE(keepalive.Tick(stale));
    EXPECT_TRUE(far.Drain().empty()) << "never sent on a socket not bound to the call's port";
    EXPECT_TRUE(keepalive.Tick(Check(0)));
    EXPECT_EQ(far.Drain().size(), 1u);

    // A descriptor that is no datagram socket at all.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // A pipe end is not a datagram socket, and the send answers -1.
    EXPECT_EQ(SendMediaKeepAlive(pipe_ends[1], call.port, Loopback(far.port)), -1);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

}  // namespace
}  // namespace telvane::nat
