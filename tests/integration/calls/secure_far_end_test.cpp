// A far end the engine calls straight over TLS that answers with a sips:
// address of its own, a TLS listener beside the one the INVITE reached, and
// no proxy recording the route: the call's requests go there over a
// connection the engine opens, whose certificate must carry the address.
// Where it cannot be reached so, the call ends at once toward where the
// INVITE went, as for an answer whose Contact the stack cannot send to.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peers/https_server.h"
#include "peers/net.h"
#include "peers/tls_sip_peer.h"
#include "scripted_far_end.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The test CA and its certificates: "server" for 127.0.0.1, "elsewhere"
// for another name only, "stranger" self-signed.
const peers::TestCertificates& Certificates() {
    static peers::TempDir dir{"sips-far-end-certs"};
    static const peers::TestCertificates certificates =
        peers::MakeTestCertificates(dir.path() / "certs");
    return certificates;
}

peers::TlsSipPeer Listener(const std::string& certificate) {
    return peers::TlsSipPeer(Certificates().cert(certificate), Certificates().key(certificate));
}

std::string Port(const peers::TlsSipPeer& peer) {
    return std::to_string(peer.port());
}

class SecureFarEndTest : public ScriptedTransferTest {
  protected:
    void BeforeInit() override {
        ScriptedTransferTest::BeforeInit();
        SetFlag(VRX_PARAM_STREAM_TRANSPORT, true);
        SetFlag(VRX_PARAM_SECURE_TRANSPORT, true);
        SetText(VRX_PARAM_TLS_CA_FILE, Certificates().ca().string());
    }
    void TearDown() override {
        ScriptedTransferTest::TearDown();
        SetFlag(VRX_PARAM_STREAM_TRANSPORT, false);
        SetFlag(VRX_PARAM_SECURE_TRANSPORT, false);
        SetText(VRX_PARAM_TLS_CA_FILE, "");
    }

    // The next request of `method` above `after_cseq` that `peer` receives
    // while the engine's events are delivered; others are passed over.
    static std::optional<peers::TlsSipRequest> NextOf(peers::TlsSipPeer& peer,
                                                      const std::string& method,
                                                      int after_cseq = 0) {
        std::optional<peers::TlsSipRequest> found;
        Pump(
            [&] {
                while (std::optional<peers::TlsSipRequest> request = peer.NextRequest(0ms)) {
                    if (request->msg.method == method && CSeqNumber(request->msg) > after_cseq) {
                        found = std::move(request);
                        return true;
                    }
                }
                return false;
            },
            3s);
        return found;
    }
    // What `peer` receives within `wait`, by method.
    static std::vector<std::string> MethodsWithin(peers::TlsSipPeer& peer,
                                                  std::chrono::milliseconds wait) {
        std::vector<std::string> methods;
        Pump(
            [&] {
                while (std::optional<peers::TlsSipRequest> request = peer.NextRequest(0ms)) {
                    methods.push_back(request->msg.method);
                }
                return false;
            },
            wait);
        return methods;
    }
    // A 2xx from `peer` to `invite` with `far`'s answer to its offer.
    static void AnswerWith(peers::TlsSipPeer& peer, const peers::TlsSipRequest& invite,
                           ScriptedFarEnd& far, const Headers& headers) {
        peer.Answer(invite, 200, "OK",
                    {.to_tag = ScriptedFarEnd::kTag,
                     .headers = headers,
                     .content_type = "application/sdp",
                     .body = far.AnswerTo(invite.msg.body)});
    }
};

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

}  // namespace
}  // namespace telvane
