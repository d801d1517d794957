#include <gtest/gtest.h>

#include <net/if.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "engine_call_fixture.h"
#include "peers/sip_probe.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// Two addresses besides loopback, on interfaces of this test's own network
// namespace. The engine's SIP transports sit on every address.
constexpr const char* kFirstAddress = "10.61.0.1";
constexpr const char* kSecondAddress = "10.62.0.1";

// Interfaces may be added only inside a namespace whose sole interface is
// loopback: anywhere else this would change the machine's network.
bool InOwnNamespace() {
    std::set<std::string> names;
    if (struct if_nameindex* list = if_nameindex()) {
        for (struct if_nameindex* entry = list; entry->if_index != 0; ++entry)
            names.insert(entry->if_name);
        if_freenameindex(list);
    }
    return names == std::set<std::string>{"lo"};
}

// A pair of linked interfaces, one address each, made once for the
// process; false when the namespace was not this test's own or a command
// failed.
bool AddTwoAddresses() {
    static const bool added = [] {
        if (!InOwnNamespace()) return false;
        const std::string commands = std::string("ip link add first0 type veth peer name second0") +
                                     " && ip addr add " + kFirstAddress + "/24 dev first0" +
                                     " && ip addr add " + kSecondAddress + "/24 dev second0" +
                                     " && ip link set first0 up && ip link set second0 up";
        return std::system(commands.c_str()) == 0;
    }();
    return added;
}

// The host of the first SIP URI in a header value.
std::string UriHost(const std::string& value) {
    static const std::regex host(R"(sips?:(?:[^@>;]*@)?([0-9.]+))");
    std::smatch match;
    return std::regex_search(value, match, host) ? match[1].str() : std::string();
}

// The host of a Via value ("SIP/2.0/UDP host:port;branch=...").
std::string ViaHost(const std::string& value) {
    static const std::regex host(R"(SIP/2\.0/\w+ ([0-9.]+))");
    std::smatch match;
    return std::regex_search(value, match, host) ? match[1].str() : std::string();
}

// The address of the first SDP line of this type ('c' or 'o').
std::string SdpAddress(const std::string& body, char type) {
    const std::regex line(std::string("(^|\n)") + type + "=[^\r\n]*IN IP4 ([0-9.]+)");
    std::smatch match;
    return std::regex_search(body, match, line) ? match[2].str() : std::string();
}

class LocalAddressTest : public EngineCallTest {
  protected:
    void BeforeInit() override {
        ASSERT_TRUE(AddTwoAddresses())
            << "run through ctest: it needs a network namespace of its own";
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            EXPECT_EQ(Engine::Get().Answer(id), 0);
        };
    }
};

// A call we place: Via, Contact and From name the address the INVITE left
// from, and the SDP offer names it too, wherever the proxy is.
TEST_F(LocalAddressTest, PlacedCallNamesOneAddressInSipAndSdp) {
    for (const char* proxy_address : {kSecondAddress, "127.0.0.1"}) {
        SCOPED_TRACE(proxy_address);
        peers::SipProbe far(proxy_address);
        const int id = Dial(proxy_address, far.port(), "1002");
        ASSERT_GT(id, 0);
        const auto invite = NextRequest(far);
        ASSERT_TRUE(invite.has_value());
        ASSERT_EQ(invite->msg.method, "INVITE");
        const std::string sent_from = invite->ip;
        EXPECT_EQ(ViaHost(invite->msg.Header("Via")), sent_from);
        EXPECT_EQ(UriHost(invite->msg.Header("Contact")), sent_from);
        EXPECT_EQ(UriHost(invite->msg.Header("From")), sent_from);
        EXPECT_EQ(SdpAddress(invite->msg.body, 'c'), sent_from);
        EXPECT_EQ(SdpAddress(invite->msg.body, 'o'), sent_from);
        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 5s));
    }
}

// A call we take on the second address, whose offer names another one for
// its media: our answer's Contact and SDP both name the address the INVITE
// came to.
TEST_F(LocalAddressTest, TakenCallAnswersWithTheAddressItCameTo) {
    const int engine_port = Engine::Get().transports().front().port;
    peers::SipProbe far(kSecondAddress);
    peers::SipRequest invite;
    invite.method = "INVITE";
    invite.uri = std::string("sip:1001@") + kSecondAddress + ":" + std::to_string(engine_port);
    invite.from_user = "2002";
    invite.content_type = "application/sdp";
    invite.body =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    const auto answer = far.Send(invite, kSecondAddress, static_cast<uint16_t>(engine_port), 5s);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->code, 200);
    EXPECT_EQ(UriHost(answer->Header("Contact")), kSecondAddress);
    EXPECT_EQ(SdpAddress(answer->body, 'c'), kSecondAddress);
    EXPECT_EQ(SdpAddress(answer->body, 'o'), kSecondAddress);
    far.SendInDialog("ACK", *answer);
    EXPECT_TRUE(far.SendInDialog("BYE", *answer).has_value());
}

}  // namespace
}  // namespace telvane
