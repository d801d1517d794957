#pragma once
// A far end of the test's own that the engine calls straight (it stands as
// the call's proxy too): it answers with a description on an RTP socket of
// its own, counts the packets that reach that socket, and answers each
// request the way the test scripts it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "hold_fixture.h"
#include "peers/sip_probe.h"

namespace telvane {

class ScriptedFarEnd {
  public:
    ScriptedFarEnd() {
        m_rtp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_rtp < 0 || ::bind(m_rtp, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(m_rtp, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no RTP socket for the scripted far end");
        }
        m_rtp_port = ntohs(address.sin_port);
    }
    ~ScriptedFarEnd() { ::close(m_rtp); }
    ScriptedFarEnd(const ScriptedFarEnd&) = delete;
    ScriptedFarEnd& operator=(const ScriptedFarEnd&) = delete;

    // The answer to an offer: receive only when the offer sends only.
    std::string AnswerTo(const std::string& offer) {
        const bool held = offer.find("a=sendonly") != std::string::npos;
        return "v=0\r\no=far 1 " + std::to_string(++m_version) +
               " IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " +
               std::to_string(m_rtp_port) +
               " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=" + (held ? "recvonly" : "sendrecv") +
               "\r\n";
    }

    // Answers an INVITE of the call (the first or a re-INVITE) with `code`,
    // a 2xx with the answer to its offer and REFER among the methods.
    void Answer(const peers::ReceivedSip& invite, int code = 200, const std::string& reason = "") {
        peers::AnswerParts parts{.to_tag = kTag};
        if (code < 300) {
            parts.headers = {
                {"Contact", "<sip:1002@" + sip.ip() + ":" + std::to_string(sip.port()) + ">"},
                {"Allow", "INVITE, ACK, BYE, CANCEL, REFER, NOTIFY"}};
            parts.content_type = "application/sdp";
            parts.body = AnswerTo(invite.msg.body);
        }
        sip.Answer(invite, code, reason.empty() ? (code < 300 ? "OK" : "Refused") : reason, parts);
    }

    // A NOTIFY of the REFER's progress with a fragment of `code`.
    std::optional<peers::SipMessage> Notify(const peers::ReceivedSip& invite, int code,
                                            const std::string& reason, bool last) {
        return sip.SendAsCallee(
            invite, kTag, "NOTIFY",
            {{"Event", "refer"},
             {"Subscription-State", last ? "terminated;reason=noresource" : "active;expires=600"}},
            "message/sipfrag;version=2.0",
            "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\n");
    }

    // RTP packets that came since the last look.
    int TakePackets() {
        int count = 0;
        char buffer[2048];
        while (::recv(m_rtp, buffer, sizeof buffer, 0) > 0) ++count;
        return count;
    }

    static constexpr const char* kTag = "far1";
    peers::SipProbe sip;

  private:
    int m_rtp = -1;
    std::uint16_t m_rtp_port = 0;
    int m_version = 0;
};

// Calls of the engine to far ends of the test's own, which play what
// baresip cannot: answers held back or refused, the transferee of an
// attended transfer.
class ScriptedTransferTest : public HoldTest {
  protected:
    // The next request of `method` the far end receives, unanswered;
    // retransmissions and other methods are passed over.
    static std::optional<peers::ReceivedSip> Next(ScriptedFarEnd& far, const std::string& method,
                                                  int after_cseq = 0) {
        for (;;) {
            std::optional<peers::ReceivedSip> request = NextRequest(far.sip);
            if (!request) return request;
            if (request->msg.method == method && CSeqNumber(request->msg) > after_cseq) {
                return request;
            }
        }
    }
    // A call to `far`, answered.
    int Connect(ScriptedFarEnd& far) {
        const int id = Dial(far.sip.ip(), far.sip.port(), "1002");
        invites[&far] = Next(far, "INVITE");
        EXPECT_TRUE(invites[&far]);
        if (!invites[&far]) return id;
        far.Answer(*invites[&far]);
        EXPECT_TRUE(Next(far, "ACK"));
        EXPECT_TRUE(
            Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, std::chrono::seconds(3)));
        return id;
    }
    // The far end's answer to a re-INVITE that holds (or resumes) the call.
    static void ExpectReinvite(ScriptedFarEnd& far, bool hold, int after_cseq = 0) {
        std::optional<peers::ReceivedSip> reinvite = Next(far, "INVITE", after_cseq);
        ASSERT_TRUE(reinvite);
        EXPECT_EQ(reinvite->msg.body.find("a=sendonly") != std::string::npos, hold)
            << reinvite->msg.body;
        far.Answer(*reinvite);
        ASSERT_TRUE(Next(far, "ACK"));
    }
    // Whether RTP reaches `far` steadily over half a second.
    static bool Hears(ScriptedFarEnd& far) {
        far.TakePackets();
        Pump([] { return false; }, std::chrono::milliseconds(500));
        return far.TakePackets() >= 15;
    }

    // Hangs the call up, the far end answering its BYE.
    static void HangUp(ScriptedFarEnd& far, int id) {
        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        const std::optional<peers::ReceivedSip> bye = Next(far, "BYE");
        ASSERT_TRUE(bye);
        far.sip.Answer(*bye, 200);
        ASSERT_TRUE(
            Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, std::chrono::seconds(3)));
    }

    std::map<ScriptedFarEnd*, std::optional<peers::ReceivedSip>> invites;
};

}  // namespace telvane
