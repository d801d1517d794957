// The datagram hooks on a real libre SIP stack (its own loop thread, a UDP
// transport on 127.0.0.1), talking to a plain UDP socket on loopback: what
// leaves the socket, what the stack is handed, and what the sink is told.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../calls/libre_loop.h"
#include "base/libre.h"
#include "params/parameters.h"
#include "scramble/packet_scrambler.h"
#include "sip/datagram_hooks.h"
#include "sip/udp_sockets.h"
#include "udp_peer.h"

namespace {

using namespace std::chrono_literals;
using siptest::Peer;
using siptest::Scrambled;
using siptest::Unscrambled;
using telvane::Parameters;
using telvane::sip::DatagramHooks;

// One report from the sink. Direction 1 is a datagram the stack received and 0 one it sent, as the
// first test checks.
struct Told {
    sockaddr_in from;
    sockaddr_in to;
    std::string text;
    int direction;
};

// Reports can come from the loop thread while the test thread reads them, so both sides take the
// mutex.
class RecordingSink : public telvane::SipDatagramSink {
  public:
    void TraceDatagram(const sockaddr_in& from, const sockaddr_in& to, const std::uint8_t* bytes,
                       std::size_t length, int direction) override {
        std::lock_guard guard(mutex);
        told.push_back(
            {from, to, std::string(reinterpret_cast<const char*>(bytes), length), direction});
    }
    // Returns a copy, so the caller can index it after more reports arrive.
    std::vector<Told> Taken() {
        std::lock_guard guard(mutex);
        return told;
    }
    std::mutex mutex;
    std::vector<Told> told;
};

std::string Options(std::uint16_t stack_port, std::uint16_t from_port) {
    const std::string port = std::to_string(from_port);
    return "OPTIONS sip:probe@127.0.0.1:" + std::to_string(stack_port) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" +
           port + ";branch=z9hG4bK-hooks" + port +
           "\r\n"
           "From: <sip:test@127.0.0.1>;tag=1\r\nTo: <sip:probe@127.0.0.1>\r\n"
           "Call-ID: hooks-" +
           port +
           "@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n"
           "Content-Length: 0\r\n\r\n";
}

void SetNumber(Parameters& params, int id, std::int32_t value) {
    // The length written is the size from the parameter's spec, not sizeof the int32.
    params.Set(id, &value, static_cast<int>(Parameters::SpecOf(id).size));
}

class DatagramHooksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The sockets are taken on the loop thread, and the hooks attach only when there is
        // exactly one; the asserts run after, on the test thread.
        loop.Run([&] {
            sockets = telvane::sip::SipUdpSockets(loop.stack());
            if (sockets.size() == 1) attached = hooks.Attach(sockets[0]);
        });
        ASSERT_EQ(sockets.size(), 1u);
        ASSERT_EQ(attached, 0);
    }
    void TearDown() override {
        // Detach runs on the loop thread, before the members are destroyed.
        loop.Run([&] { hooks.Detach(); });
    }
    // The stack's answer to an OPTIONS (it has no listener: 501).
    std::optional<Peer::Datagram> AskOptions(bool scrambled) {
        const std::string request = Options(loop.port(), peer.port());
        peer.SendTo(loop.port(), scrambled ? Scrambled(request) : request);
        return peer.Receive(scrambled ? 2s : 2s);
    }
    // The stack sends `bytes` to `to` as it sends a keep-alive.
    void StackSends(const std::string& bytes, const sockaddr_in& to) {
        loop.Run([&] {
            struct sa destination;
            sa_set_in(&destination, ntohl(to.sin_addr.s_addr), ntohs(to.sin_port));
            // Writing advances the buffer position, so it is reset to 0 for sip_send to read from
            // the start. mem_deref then drops this reference.
            struct mbuf* buffer = mbuf_alloc(bytes.size());
            mbuf_write_mem(buffer, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           bytes.size());
            buffer->pos = 0;
            sip_send(loop.stack(), nullptr, SIP_TRANSP_UDP, &destination, buffer);
            mem_deref(buffer);
        });
    }
    int SocketTtl() {
        // Stays -1 if getsockopt fails on the loop thread.
        int ttl = -1;
        loop.Run([&] {
            socklen_t length = sizeof ttl;
            getsockopt(udp_sock_fd(sockets[0], AF_INET), IPPROTO_IP, IP_TTL, &ttl, &length);
        });
        return ttl;
    }

    telvane::testing::LibreLoop loop;
    Parameters params;
    RecordingSink sink;
    // The hooks refer to params and sink, which are declared earlier, so they are built before the
    // hooks and destroyed after them.
    DatagramHooks hooks{params, sink};
    std::vector<struct udp_sock*> sockets;
    // Stays -1 unless SetUp found exactly one socket and attached to it.
    int attached = -1;
    Peer peer;
};

TEST_F(DatagramHooksTest, PlainDatagramsPassAndAreToldAsTheyAre) {
    const auto answer = AskOptions(false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes.rfind("SIP/2.0 ", 0), 0u) << answer->bytes;
    const auto told = sink.Taken();
    // Exactly two reports: the request as received, then the answer as sent, with their source and
    // destination ports swapped.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].direction, 1);
    EXPECT_EQ(told[0].text, Options(loop.port(), peer.port()));
    EXPECT_EQ(ntohs(told[0].from.sin_port), peer.port());
    EXPECT_EQ(ntohs(told[0].to.sin_port), loop.port());
    EXPECT_EQ(told[1].direction, 0);
    EXPECT_EQ(told[1].text, answer->bytes);
    EXPECT_EQ(ntohs(told[1].from.sin_port), loop.port());
    EXPECT_EQ(ntohs(told[1].to.sin_port), peer.port());
}

TEST_F(DatagramHooksTest, CompactFormsGoOnTheWireWhileTheSinkSeesTheFullNames) {
    SetNumber(params, VRX_PARAM_COMPACT_HEADERS, 1);
    const auto answer = AskOptions(false);
    ASSERT_TRUE(answer);
    // "v:" and "i:" are the compact forms of Via and Call-ID in the wire answer.
    EXPECT_NE(answer->bytes.find("\r\nv: SIP/2.0/UDP"), std::string::npos) << answer->bytes;
    EXPECT_NE(answer->bytes.find("\r\ni: hooks-"), std::string::npos) << answer->bytes;
    EXPECT_EQ(answer->bytes.find("\r\nVia:"), std::string::npos) << answer->bytes;
    const auto told = sink.Taken();
    ASSERT_EQ(told.size(), 2u);
    // The sink's copy of the same answer keeps the full header name.
    EXPECT_NE(told[1].text.find("\r\nVia: SIP/2.0/UDP"), std::string::npos) << told[1].text;
}

TEST_F(DatagramHooksTest, ScramblingBothWaysAndPlainDatagramsDropped) {
    SetNumber(params, VRX_PARAM_SCRAMBLING, 1);
    const auto answer = AskOptions(true);
    ASSERT_TRUE(answer);
    // No readable "SIP/2.0" on the wire; restored, the answer begins "SIP/2.0 501", the stack's
    // reply with no listener.
    EXPECT_EQ(answer->bytes.find("SIP/2.0"), std::string::npos);
    const std::string restored = Unscrambled(answer->bytes);
    EXPECT_EQ(restored.rfind("SIP/2.0 501", 0), 0u) << restored;
    auto told = sink.Taken();
    ASSERT_EQ(told.size(), 2u);
    // The sink sees plain text both ways, not the scrambled bytes.
    EXPECT_EQ(told[0].text, Options(loop.port(), peer.port()));
    EXPECT_EQ(told[1].text, restored);

    // A peer that does not scramble gets nothing back: its request is
    // rejected or restored to garbage the stack cannot parse.
    EXPECT_FALSE(AskOptions(false));
    told = sink.Taken();
    // Any reports beyond the first two must not be the plain OPTIONS; none at all also passes.
    for (std::size_t i = 2; i < told.size(); ++i) EXPECT_NE(told[i].text.substr(0, 8), "OPTIONS ");
}

// The stack reads into a buffer of 8192 bytes and cuts a longer datagram to
// fit: one that fills it, or all but one byte of it, is dropped as over-long.
TEST_F(DatagramHooksTest, DatagramsOfTheBufferSizeLessOneOrMoreAreDropped) {
    struct Case {
        std::size_t size;
        bool answered;
    };
    for (const Case& c :
         {Case{8190, true}, Case{8191, false}, Case{8192, false}, Case{9000, false}}) {
        SCOPED_TRACE(c.size);
        std::string request = Options(loop.port(), peer.port());
        // Each its own transaction.
        const std::string branch = "z9hG4bK-hooks";
        // Putting the size after the branch prefix gives each case its own transaction, so an
        // earlier answer is not reused.
        request.insert(request.find(branch) + branch.size(), std::to_string(c.size) + "-");
        const std::string filler = "X-Filler: ";
        // The filler header takes 10 bytes for its name plus 2 for CRLF. For a 300-byte request
        // and size 8190, the padding is 8190 - 300 - 10 - 2 = 7878.
        const std::size_t padding = c.size - request.size() - filler.size() - 2;
        request.insert(request.find("Content-Length:"),
                       filler + std::string(padding, 'x') + "\r\n");
        ASSERT_EQ(request.size(), c.size);
        const std::size_t told_before = sink.Taken().size();
        peer.SendTo(loop.port(), request);
        // A shorter wait is used where no answer is expected.
        const auto answer = peer.Receive(c.answered ? 2s : 500ms);
        EXPECT_EQ(answer.has_value(), c.answered);
        // A dropped datagram leaves no report at all; an answered one adds two.
        EXPECT_EQ(sink.Taken().size() - told_before, c.answered ? 2u : 0u);
    }
}

TEST_F(DatagramHooksTest, KeepAliveLeavesWithItsTtlAndTheSocketKeepsItsOwn) {
    loop.Run([&] {
        const int ttl = 77;
        // The socket's own TTL is set on the loop thread, as 77, so it can be told apart from the
        // keep-alive TTL.
        udp_setsockopt(sockets[0], IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    });
    StackSends("\r\n\r\n", peer.address());
    auto datagram = peer.Receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->ttl, 77) << "no TTL set: the socket's";

    SetNumber(params, VRX_PARAM_KEEP_ALIVE_TTL, 3);
    StackSends("\r\n\r\n", peer.address());
    datagram = peer.Receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, "\r\n\r\n");
    EXPECT_EQ(datagram->ttl, 3);
    // The keep-alive TTL is applied to that datagram alone and leaves the socket's own setting
    // unchanged.
    EXPECT_EQ(SocketTtl(), 77);

    // Only the keep-alive: anything else keeps the socket's TTL.
    StackSends("\r\n\r\n\r\n", peer.address());
    datagram = peer.Receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->ttl, 77);

    // Without parameter 64 the hop count gives the TTL.
    SetNumber(params, VRX_PARAM_KEEP_ALIVE_TTL, 0);
    // With the parameter at 0, the hop count of 5 becomes the keep-alive's TTL.
    hooks.SetHopCount(5);
    StackSends("\r\n\r\n", peer.address());
    datagram = peer.Receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->ttl, 5);
}

TEST_F(DatagramHooksTest, TunnelFramesGoToTheEndpointScrambledWithTheDestinationInClear) {
    Peer endpoint;
    SetNumber(params, VRX_PARAM_TUNNEL, 1);
    SetNumber(params, VRX_PARAM_KEEP_ALIVE_TTL, 3);
    loop.Run([&] { hooks.SetTunnelEndpoint(endpoint.address()); });
    const sockaddr_in far = Peer::Loopback(5999);
    StackSends("\r\n\r\n", far);
    const auto frame = endpoint.Receive();
    ASSERT_TRUE(frame);
    // The frame must be longer than its header so that a payload remains to unscramble.
    ASSERT_GT(frame->bytes.size(), DatagramHooks::kFrameHeader);
    // The first 4 bytes are the destination address and the next 2 its port, both in the network
    // order of sockaddr_in, not scrambled.
    EXPECT_EQ(std::memcmp(frame->bytes.data(), &far.sin_addr, 4), 0);
    EXPECT_EQ(std::memcmp(frame->bytes.data() + 4, &far.sin_port, 2), 0);
    EXPECT_EQ(Unscrambled(frame->bytes.substr(DatagramHooks::kFrameHeader)), "\r\n\r\n");
    EXPECT_NE(frame->ttl, 3) << "no keep-alive TTL through the tunnel";
    EXPECT_FALSE(peer.Receive(200ms)) << "nothing goes direct";
}

TEST_F(DatagramHooksTest, FramesFromTheEndpointNameTheirSource) {
    Peer endpoint;
    SetNumber(params, VRX_PARAM_TUNNEL, 1);
    loop.Run([&] { hooks.SetTunnelEndpoint(endpoint.address()); });
    const sockaddr_in far = Peer::Loopback(peer.port());
    // A 6-byte header naming the peer as the source, in the same layout the stack uses for the
    // frames it sends.
    std::string header(6, '\0');
    std::memcpy(header.data(), &far.sin_addr, 4);
    std::memcpy(header.data() + 4, &far.sin_port, 2);
    // A frame too short for its header, an empty one, then a request.
    endpoint.SendTo(loop.port(), Scrambled(header.substr(0, 5)));
    endpoint.SendTo(loop.port(), Scrambled(header));
    endpoint.SendTo(loop.port(), Scrambled(header + Options(loop.port(), peer.port())));
    // The answer goes back through the endpoint, framed for the request's source.
    const auto frame = endpoint.Receive();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->bytes.substr(0, 6), header);
    EXPECT_EQ(Unscrambled(frame->bytes.substr(6)).rfind("SIP/2.0 501", 0), 0u);
    const auto told = sink.Taken();
    // Only the full request is reported: the 5-byte frame and the header-only frame add nothing.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].text, Options(loop.port(), peer.port()));
    // The report names the source from the frame header, not the endpoint's address.
    EXPECT_EQ(ntohs(told[0].from.sin_port), peer.port());
}

// Receiving without a socket: the results the transport acts on.
TEST(DatagramHooksReceive, Results) {
    Parameters params;
    RecordingSink sink;
    DatagramHooks hooks(params, sink);
    SetNumber(params, VRX_PARAM_SCRAMBLING, 1);
    struct Case {
        std::string name;
        std::string bytes;
        int result;
    };
    const std::string text = "INVITE sip:a@b SIP/2.0\r\n\r\n";
    // Scrambled text gives its plain length and is restored in place; a single byte gives 0.
    const std::vector<Case> cases = {
        {"scrambled text", Scrambled(text), static_cast<int>(text.size())},
        {"one byte", "x", 0},
        {"plain text", text, DatagramHooks::kRejected},
    };
    for (const Case& item : cases) {
        struct mbuf* datagram = mbuf_alloc(item.bytes.size());
        mbuf_write_mem(datagram, reinterpret_cast<const std::uint8_t*>(item.bytes.data()),
                       item.bytes.size());
        // The position goes back to the start, because writing left it at the end.
        datagram->pos = 0;
        struct sa source;
        sa_set_str(&source, "127.0.0.1", 5060);
        const int result = hooks.ReceiveDatagram(source, *datagram);
        if (item.result == DatagramHooks::kRejected) {
            // Plain text is either rejected or restored to something else.
            EXPECT_TRUE(result < 0 || std::string(reinterpret_cast<char*>(mbuf_buf(datagram)),
                                                  mbuf_get_left(datagram)) != text)
                << item.name;
        } else {
            EXPECT_EQ(result, item.result) << item.name;
        }
        // Only a positive result promises that the buffer now holds the plain text.
        if (item.result > 0) {
            EXPECT_EQ(
                std::string(reinterpret_cast<char*>(mbuf_buf(datagram)), mbuf_get_left(datagram)),
                text);
        }
        mem_deref(datagram);
    }
}

}  // namespace
