#pragma once
// A small SIP user agent over UDP for tests: sends a request and waits for
// its final response (answering one digest challenge), receives requests
// such as NOTIFY and answers them. Not a stack: no retransmissions (loopback
// does not lose datagrams), one request in flight at a time.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peers/sip_message.h"

namespace peers {

struct SipRequest {
    std::string method{};
    std::string uri{};     // request URI, e.g. "sip:1001@127.0.0.1:5060"
    std::string to_uri{};  // defaults to `uri`
    std::string from_user{};
    std::string password{};  // when set, one 401/407 is answered
    std::vector<std::pair<std::string, std::string>> headers{};  // extra headers
    std::string content_type{};
    std::string body{};
    std::string call_id{};  // generated when empty
};

// What a response carries beyond the headers copied from its request.
struct AnswerParts {
    std::string to_tag{};  // a new one when empty; keep it for one dialog
    std::vector<std::pair<std::string, std::string>> headers{};  // Contact ...
    std::string content_type{};
    std::string body{};
};

// The text of a response to `request` (its Via, From, To with a tag,
// Call-ID and CSeq, then `parts`); the reason is the usual one when empty.
std::string AnswerText(const SipMessage& request, int code, const std::string& reason,
                       const AnswerParts& parts);

struct ReceivedSip {
    SipMessage msg;
    std::string ip;
    uint16_t port = 0;
};

class SipProbe {
  public:
    // On `port`, or one the system chooses when it is 0.
    explicit SipProbe(const std::string& ip = "127.0.0.1", uint16_t port = 0);
    ~SipProbe();
    SipProbe(const SipProbe&) = delete;
    SipProbe& operator=(const SipProbe&) = delete;

    const std::string& ip() const { return m_ip; }
    uint16_t port() const { return m_port; }

    // Final response to `request` sent to ip:port, or nullopt on timeout.
    // A failure response to an INVITE is acknowledged here.
    // Provisional responses are kept in provisional(); requests that arrive
    // meanwhile are queued for NextRequest.
    std::optional<SipMessage> Send(const SipRequest& request, const std::string& ip, uint16_t port,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(3));
    const std::vector<SipMessage>& provisional() const { return m_provisional; }

    // The next request received (queued ones first); answered with
    // `answer_code` unless it is 0.
    std::optional<ReceivedSip> NextRequest(std::chrono::milliseconds timeout,
                                           int answer_code = 200);
    void Answer(const ReceivedSip& request, int code, const std::string& reason = "");
    void Answer(const ReceivedSip& request, int code, const std::string& reason,
                const AnswerParts& parts);

    // CANCEL of the INVITE that Send is waiting for, from another thread.
    void Cancel();

    // ACK (no answer awaited) or another request (BYE ...) inside the dialog
    // that the 2xx `answer` to the last Send established; the final response
    // of a non-ACK request, or nullopt.
    std::optional<SipMessage> SendInDialog(
        const std::string& method, const SipMessage& answer,
        std::chrono::milliseconds timeout = std::chrono::seconds(3));

    // A request inside the dialog that answering `invite` with `to_tag`
    // opened, sent as its callee (NOTIFY, BYE ...): to the caller's Contact
    // through the INVITE's Record-Route. Its final response, or nullopt.
    std::optional<SipMessage> SendAsCallee(
        const ReceivedSip& invite, const std::string& to_tag, const std::string& method,
        const std::vector<std::pair<std::string, std::string>>& headers = {},
        const std::string& content_type = {}, const std::string& body = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(3));

    void SendRaw(const std::string& text, const std::string& ip, uint16_t port);
    std::optional<ReceivedSip> Receive(std::chrono::milliseconds timeout);

  private:
    std::string Build(const SipRequest& r, int cseq, const std::string& call_id,
                      const std::string& from_tag, const std::string& auth_header);
    std::string InviteHeadAs(const std::string& method, const std::string& to, std::string& ip,
                             uint16_t& port);
    void AckFailure(const SipMessage& response);
    std::optional<SipMessage> AwaitFinal(const std::string& call_id, const std::string& cseq,
                                         std::chrono::milliseconds timeout);
    struct Last {
        SipRequest request;
        std::string call_id, from_tag;
        int cseq = 0;
    };
    Last m_last;
    std::mutex m_cancel_lock;
    std::string m_cancel_text, m_cancel_ip;
    uint16_t m_cancel_port = 0;
    int m_fd = -1;
    std::string m_ip;
    uint16_t m_port = 0;
    unsigned m_counter = 0;
    std::deque<ReceivedSip> m_requests;
    std::vector<SipMessage> m_provisional;
};

}  // namespace peers
