#pragma once
// Calls straight over TLS to far ends of the test's own (a TLS listener
// with a certificate of the suite's CA) that answer with a sips: address of
// their own, a TLS listener beside the one the INVITE reached.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peers/held_relay.h"
#include "peers/https_server.h"
#include "peers/net.h"
#include "peers/tls_sip_peer.h"
#include "scripted_far_end.h"

namespace telvane {
using Headers = std::vector<std::pair<std::string, std::string>>;

// The test CA and its certificates: "server" for 127.0.0.1, "elsewhere"
// for another name only, "stranger" self-signed.
inline const peers::TestCertificates& Certificates() {
    static peers::TempDir dir{"sips-far-end-certs"};
    static const peers::TestCertificates certificates =
        peers::MakeTestCertificates(dir.path() / "certs");
    return certificates;
}

inline peers::TlsSipPeer Listener(const std::string& certificate) {
    return peers::TlsSipPeer(Certificates().cert(certificate), Certificates().key(certificate));
}

inline std::string Port(const peers::TlsSipPeer& peer) {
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
    // within `wait` while the engine's events are delivered; others are
    // passed over.
    static std::optional<peers::TlsSipRequest> NextOf(
        peers::TlsSipPeer& peer, const std::string& method, int after_cseq = 0,
        std::chrono::milliseconds wait = std::chrono::seconds(3)) {
        std::optional<peers::TlsSipRequest> found;
        Pump(
            [&] {
                while (std::optional<peers::TlsSipRequest> request =
                           peer.NextRequest(std::chrono::milliseconds(0))) {
                    if (request->msg.method == method && CSeqNumber(request->msg) > after_cseq) {
                        found = std::move(request);
                        return true;
                    }
                }
                return false;
            },
            wait);
        return found;
    }
    // What `peer` receives within `wait`, by method.
    static std::vector<std::string> MethodsWithin(peers::TlsSipPeer& peer,
                                                  std::chrono::milliseconds wait) {
        std::vector<std::string> methods;
        Pump(
            [&] {
                while (std::optional<peers::TlsSipRequest> request =
                           peer.NextRequest(std::chrono::milliseconds(0))) {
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
    // A call to `target` (its INVITE in `invite`), answered with a sips:
    // Contact at `relay`, which holds its listener's side of the TLS
    // handshake back: the ACK waits in the engine's connection there.
    int AnsweredFromAHeldAddress(peers::TlsSipPeer& target, peers::HeldRelay& relay,
                                 ScriptedFarEnd& far, std::optional<peers::TlsSipRequest>& invite) {
        const int id = Dial(target.ip(), target.port(), "1002");
        invite = NextOf(target, "INVITE");
        if (!invite) return id;
        AnswerWith(target, *invite, far, {{"Contact", "<" + HeldContact(relay) + ">"}});
        EXPECT_TRUE(
            Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, std::chrono::seconds(3)));
        EXPECT_TRUE(Pump([&] { return relay.HeldBytes() > 0; }, std::chrono::seconds(3)))
            << "no handshake under way";
        return id;
    }
    static std::string HeldContact(const peers::HeldRelay& relay) {
        return "sips:1002@127.0.0.1:" + std::to_string(relay.port());
    }
};

}  // namespace telvane
