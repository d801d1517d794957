#pragma once
// What a user agent refuses in a request before any of its parts act on it
// (RFC 3261 sections 8.2 and 18.3), in the order those sections give:
//   - a request that cannot be answered (no Via), or an ACK that is not well
//     formed (an ACK is never answered): dropped;
//   - a missing To, From, Call-ID or CSeq, one of them or Max-Forwards,
//     Content-Type or Content-Length given twice, a CSeq of another method,
//     a Content-Length that is not a number or counts more than the body
//     that came: 400;
//   - a Request-URI of a scheme other than sip or sips: 416;
//   - a Require naming an option tag we do not take: 420 with Unsupported;
//   - an INVITE body that is not a session description: 415 with Accept;
//   - an INVITE whose Accept leaves the session description out: 406.
// CANCEL goes through the first two only: its fate is its INVITE's; so do
// methods the engine does not take (INVITE, OPTIONS, BYE and NOTIFY it
// does): those are refused as such further on. Anything else goes on to the
// engine's parts as it came.

#include <functional>
#include <string>
#include <vector>

struct sip;
struct sip_lsnr;
struct sip_msg;

namespace telvane::sip {

struct RequestVerdict {
    static constexpr int kPass = 0;
    static constexpr int kDrop = -1;

    // kPass, kDrop, or the status code of the answer.
    int code = kPass;
    // A header line for the answer with its CRLF, or empty.
    std::string header;
    // What is wrong, for the trace.
    const char* why = "";
};

// The verdict on a request the stack decoded; `option_tags` are those a
// Require may name (compared without regard to case).
RequestVerdict CheckRequest(const struct sip_msg& msg, const std::vector<std::string>& option_tags);

// The stack's listener that answers, or drops, what CheckRequest refuses and
// traces it. Listening before any part of the engine does, it sees a request
// after the stack's own server transactions only (retransmissions, CANCEL of
// a transaction it knows). Runs on the engine thread, under the engine lock.
class RequestChecks {
  public:
    using OptionTags = std::function<std::vector<std::string>()>;

    RequestChecks() = default;
    ~RequestChecks();
    RequestChecks(const RequestChecks&) = delete;
    RequestChecks& operator=(const RequestChecks&) = delete;

    // 0, or an errno-style code from libre. `option_tags` is asked at each
    // request: the parameters behind it may change while the engine runs.
    int Listen(struct sip* stack, OptionTags option_tags);
    void Close();

  private:
    static bool OnRequest(const struct sip_msg* msg, void* arg);

    struct sip* m_stack = nullptr;
    struct sip_lsnr* m_listener = nullptr;
    OptionTags m_option_tags;
};

}  // namespace telvane::sip
