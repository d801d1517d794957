#pragma once
// Calls of the engine through Kamailio with the hold events, the transfer
// capability events and every SIP datagram kept.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine_call_fixture.h"
#include "peers/sip_message.h"

namespace telvane {

constexpr double kOurToneHz = 700;

// Kamailio with a third account, 1003, for transfer targets.
inline peers::KamailioOptions ThreeAccounts() {
    peers::KamailioOptions options = Accounts();
    options.users.emplace("1003", "secret3");
    return options;
}

class HoldTest : public EngineCallTest {
  protected:
    struct Datagram {
        bool sent;
        peers::SipMessage msg;
    };
    static inline peers::SharedList<std::pair<int, int>> holds;         // {id, flags}
    static inline peers::SharedList<std::pair<int, int>> capabilities;  // {id, flag}
    static inline peers::SharedList<Datagram> datagrams;

    void BeforeInit() override {
        holds.Clear();
        capabilities.Clear();
        datagrams.Clear();
        listener.OnHoldStatus = [](void*, int id, int flags) { holds.Add({id, flags}); };
        listener.OnCallDetail = [](void*, int code, const void* block) {
            if (code != VRX_DETAIL_TRANSFER_CAPABILITY) return;
            const auto* capability = static_cast<const VrxTransferCapability*>(block);
            capabilities.Add({capability->call_id, capability->can_transfer});
        };
        Engine::Get().SetSipMessageCallback([](const VrxSipMessageEvent* event) {
            std::optional<peers::SipMessage> msg = peers::ParseSip(event->text);
            if (msg) datagrams.Add({event->direction == 0, std::move(*msg)});
        });
    }
    void TearDown() override {
        EngineCallTest::TearDown();
        Engine::Get().SetSipMessageCallback(nullptr);
    }

    static std::vector<int> HoldFlags(int id) {
        std::vector<int> out;
        for (const auto& [call, flags] : holds.Items()) {
            if (call == id) out.push_back(flags);
        }
        return out;
    }
    static std::vector<int> Capabilities(int id) {
        std::vector<int> out;
        for (const auto& [call, flag] : capabilities.Items()) {
            if (call == id) out.push_back(flag);
        }
        return out;
    }
    static std::vector<Datagram> Datagrams() { return datagrams.Items(); }
    static bool InDialog(const peers::SipMessage& msg) {
        return peers::HeaderParam(msg.Header("To"), "tag").has_value();
    }
    static int CSeqNumber(const peers::SipMessage& msg) {
        return std::atoi(msg.Header("CSeq").c_str());
    }
    // re-INVITEs sent (in-dialog INVITEs).
    static std::size_t SentInvites() {
        std::size_t count = 0;
        for (const Datagram& d : Datagrams()) {
            if (d.sent && d.msg.is_request && d.msg.method == "INVITE") ++count;
        }
        // The first INVITE may have been answered by a challenge and sent again.
        return count - (Challenged() ? 1 : 0);
    }
    static bool Challenged() {
        for (const Datagram& d : Datagrams()) {
            if (!d.sent && !d.msg.is_request && d.msg.code == 407) return true;
        }
        return false;
    }
    // The re-INVITEs sent and the 2xx answers received, in order:
    // "INVITE k" and "200 k" for the k-th re-INVITE.
    static std::vector<std::string> InviteExchange() {
        std::vector<std::string> out;
        std::map<int, int> ordinal;
        for (const Datagram& d : Datagrams()) {
            if (d.sent && d.msg.is_request && d.msg.method == "INVITE" && InDialog(d.msg)) {
                const int k = static_cast<int>(ordinal.size()) + 1;
                ordinal[CSeqNumber(d.msg)] = k;
                out.push_back("INVITE " + std::to_string(k));
            } else if (!d.sent && !d.msg.is_request && d.msg.code == 200 &&
                       d.msg.CSeqMethod() == "INVITE" && ordinal.count(CSeqNumber(d.msg))) {
                out.push_back("200 " + std::to_string(ordinal[CSeqNumber(d.msg)]));
            }
        }
        return out;
    }
    // The origin lines of our offers keep one session id and raise the
    // version with each new offer.
    static bool OfferVersionsRise() {
        std::string session_id, last_body;
        long long last = -1;
        for (const Datagram& d : Datagrams()) {
            if (!d.sent || !d.msg.is_request || d.msg.method != "INVITE") continue;
            const std::size_t at = d.msg.body.find("o=");
            if (at == std::string::npos) return false;
            std::istringstream words(d.msg.body.substr(at + 2));
            std::string user, id;
            long long version = 0;
            words >> user >> id >> version;
            if (session_id.empty()) session_id = id;
            if (id != session_id) return false;
            // The challenged INVITE sent again, or a retransmission.
            if (version == last && d.msg.body == last_body) continue;
            if (version <= last) return false;
            last_body = d.msg.body;
            last = version;
        }
        return last >= 0;
    }
};

}  // namespace telvane
