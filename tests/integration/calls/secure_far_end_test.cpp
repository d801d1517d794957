// A far end the engine calls straight over TLS that answers with a sips:
// address of its own, a TLS listener beside the one the INVITE reached, and
// no proxy recording the route: the call's requests go there over a
// connection the engine opens, whose certificate must carry the address.
// Where it cannot be reached so, the call ends at once toward where the
// INVITE went, as for an answer whose Contact the stack cannot send to.

#include "secure_far_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace telvane {
namespace {

using namespace std::chrono_literals;

// The ACK, a hold's re-INVITE with its ACK and the BYE all reach the far
// end's own address over the one connection the engine opened there, their
// request URI the far end's Contact as it wrote it; the address the INVITE
// went to hears nothing more.
TEST_F(SecureFarEndTest, SipsAddressCarriesTheWholeCallOverTls) {
    struct Case {
        const char* name;
        // "{own}" the far end's own listener's port, "{target}" the INVITE's.
        const char* contact;
        const char* record_route;  // "" for none
    };
    const Case cases[] = {
        {"sips", "sips:1002@127.0.0.1:{own}", ""},
        {"sips over tls", "sips:1002@127.0.0.1:{own};transport=tls", ""},
        {"sips over tcp", "sips:1002@127.0.0.1:{own};transport=tcp", ""},
        {"sips Record-Route", "sip:1002@127.0.0.1:{target};transport=tls",
         "sips:127.0.0.1:{own};lr"},
    };
    peers::TlsSipPeer target = Listener("server");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peers::TlsSipPeer own = Listener("server");
        const auto filled = [&](std::string text) {
            for (const auto& [mark, port] :
                 {std::pair{"{own}", Port(own)}, std::pair{"{target}", Port(target)}}) {
                if (const std::size_t at = text.find(mark); at != std::string::npos) {
                    text.replace(at, std::string(mark).size(), port);
                }
            }
            return text;
        };
        const std::string contact = filled(c.contact);
        Headers headers = {{"Contact", "<" + contact + ">"}};
        if (*c.record_route)
            headers.emplace_back("Record-Route", "<" + filled(c.record_route) + ">");
        ScriptedFarEnd far;

        const int id = Dial(target.ip(), target.port(), "1002");
        const std::optional<peers::TlsSipRequest> invite = NextOf(target, "INVITE");
        ASSERT_TRUE(invite);
        const int first = CSeqNumber(invite->msg);
        AnswerWith(target, *invite, far, headers);
        const std::optional<peers::TlsSipRequest> ack = NextOf(own, "ACK");
        ASSERT_TRUE(ack) << "no ACK at the far end's own address";
        EXPECT_EQ(ack->msg.uri, contact);
        EXPECT_EQ(CSeqNumber(ack->msg), first);
        if (*c.record_route) {
            EXPECT_EQ(ack->msg.Header("Route"), "<" + filled(c.record_route) + ">");
        }
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 3s));
        EXPECT_TRUE(Hears(far));

        EXPECT_EQ(Engine::Get().Hold(id), 0);
        const std::optional<peers::TlsSipRequest> reinvite = NextOf(own, "INVITE", first);
        ASSERT_TRUE(reinvite);
        EXPECT_EQ(reinvite->msg.uri, contact);
        EXPECT_NE(reinvite->msg.body.find("a=sendonly"), std::string::npos);
        AnswerWith(own, *reinvite, far, headers);
        EXPECT_TRUE(NextOf(own, "ACK", first));
        ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1}; }, 3s));

        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        const std::optional<peers::TlsSipRequest> bye = NextOf(own, "BYE");
        ASSERT_TRUE(bye);
        EXPECT_EQ(bye->msg.uri, contact);
        own.Answer(*bye, 200);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));

        EXPECT_EQ(own.Handshakes(), 1);
        EXPECT_EQ(reinvite->connection, ack->connection);
        EXPECT_EQ(bye->connection, ack->connection);
        EXPECT_TRUE(MethodsWithin(target, 200ms).empty());
    }
}

// A sips: address the engine cannot reach over TLS (its certificate lacks
// the address or comes from no CA the engine trusts, nothing listens there,
// or it names a host that would have to be looked up first): the answer is
// acknowledged and the call left at the INVITE's target, at once, and
// nothing of SIP reaches the far end's own address.
TEST_F(SecureFarEndTest, SipsAddressNotReachedEndsTheCallAtTheTarget) {
    struct Case {
        const char* certificate;  // the far end's own listener's; "" for none
        const char* host;         // in its Contact
        int refused_handshakes;
    };
    peers::TlsSipPeer target = Listener("server");
    for (const Case& c : {Case{"elsewhere", "127.0.0.1", 1}, Case{"stranger", "127.0.0.1", 1},
                          Case{"", "127.0.0.1", 0}, Case{"server", "far.example", 0}}) {
        SCOPED_TRACE(std::string(c.certificate) + " at " + c.host);
        std::optional<peers::TlsSipPeer> own;
        if (*c.certificate)
            own.emplace(Certificates().cert(c.certificate), Certificates().key(c.certificate));
        const std::string own_port = own ? Port(*own) : std::to_string(peers::FreeTcpPort());
        ScriptedFarEnd far;
        const int id = Dial(target.ip(), target.port(), "1002");
        const std::optional<peers::TlsSipRequest> invite = NextOf(target, "INVITE");
        ASSERT_TRUE(invite);
        AnswerWith(target, *invite, far,
                   {{"Contact", "<sips:1002@" + std::string(c.host) + ":" + own_port + ">"}});
        const std::optional<peers::TlsSipRequest> ack = NextOf(target, "ACK");
        ASSERT_TRUE(ack) << "no ACK at the INVITE's target";
        EXPECT_EQ(ack->msg.uri, invite->msg.uri);
        EXPECT_EQ(CSeqNumber(ack->msg), CSeqNumber(invite->msg));
        const std::optional<peers::TlsSipRequest> bye = NextOf(target, "BYE");
        ASSERT_TRUE(bye);
        EXPECT_EQ(bye->msg.uri, invite->msg.uri);
        EXPECT_EQ(peers::HeaderParam(bye->msg.Header("To"), "tag"), ScriptedFarEnd::kTag);
        target.Answer(*bye, 200);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
        EXPECT_EQ(LiveCalls(), 0);
        EXPECT_TRUE(MethodsWithin(target, 300ms).empty()) << "then nothing";
        if (own) {
            EXPECT_EQ(own->Handshakes(), 0);
            EXPECT_EQ(own->FailedHandshakes(), c.refused_handshakes);
            EXPECT_TRUE(MethodsWithin(*own, 0ms).empty());
        }
    }
}

// A far end's own address whose TLS handshake has not ended (a relay holds
// its listener's answer back) keeps the ACK that went there. Whatever the
// host does meanwhile, the far end learns that its answer came and, on a
// hangup, that the call is over: at its own address once the handshake
// ends, or where the INVITE went, at once, when the call ends before.
TEST_F(SecureFarEndTest, SipsAddressStillConnectingGetsItsAckAndBye) {
    struct Case {
        const char* name;
        bool hold;
        bool handshake_ends;  // before the hangup
    };
    peers::TlsSipPeer target = Listener("server");
    for (const Case& c : {Case{"hung up", false, false}, Case{"held, then hung up", true, false},
                          Case{"held, connected, then hung up", true, true}}) {
        SCOPED_TRACE(c.name);
        peers::TlsSipPeer own = Listener("server");
        peers::HeldRelay relay(own.ip(), own.port());
        const std::string contact = HeldContact(relay);
        ScriptedFarEnd far;
        std::optional<peers::TlsSipRequest> invite;
        const int id = AnsweredFromAHeldAddress(target, relay, far, invite);
        ASSERT_TRUE(invite);
        const int first = CSeqNumber(invite->msg);
        Pump([] { return false; }, 1s);

        if (c.hold) {
            EXPECT_EQ(Engine::Get().Hold(id), 0);
            Pump([] { return false; }, 300ms);
        }
        peers::TlsSipPeer& ends_at = c.handshake_ends ? own : target;
        if (c.handshake_ends) {
            relay.Release();
            const std::optional<peers::TlsSipRequest> ack = NextOf(own, "ACK");
            ASSERT_TRUE(ack);
            EXPECT_EQ(CSeqNumber(ack->msg), first);
            const std::optional<peers::TlsSipRequest> reinvite = NextOf(own, "INVITE", first);
            ASSERT_TRUE(reinvite);
            AnswerWith(own, *reinvite, far, {{"Contact", "<" + contact + ">"}});
            EXPECT_TRUE(NextOf(own, "ACK", first));
            ASSERT_TRUE(Pump([&] { return HoldFlags(id) == std::vector<int>{1}; }, 3s));
        }
        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        if (!c.handshake_ends) {
            const std::optional<peers::TlsSipRequest> ack = NextOf(target, "ACK");
            ASSERT_TRUE(ack) << "no ACK at the INVITE's target";
            EXPECT_EQ(ack->msg.uri, invite->msg.uri);
            EXPECT_EQ(CSeqNumber(ack->msg), first);
        }
        const std::optional<peers::TlsSipRequest> bye = NextOf(ends_at, "BYE");
        ASSERT_TRUE(bye) << "no BYE";
        EXPECT_EQ(bye->msg.uri, c.handshake_ends ? contact : invite->msg.uri);
        ends_at.Answer(*bye, 200);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
        EXPECT_EQ(LiveCalls(), 0);
        EXPECT_TRUE(MethodsWithin(target, 300ms).empty()) << "then nothing";
        EXPECT_EQ(own.Handshakes(), c.handshake_ends ? 1 : 0);
    }
}

}  // namespace
}  // namespace telvane
