// The checks a request passes before any part of the engine acts on it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/libre.h"
#include "sip/request_checks.h"

namespace telvane {
namespace {

constexpr const char* kSdp = "v=0\r\nc=IN IP4 127.0.0.1\r\nm=audio 4000 RTP/AVP 0\r\n";

// A request as `datagram` would bring it: the start line and the headers
// given, `body` after them.
std::string Datagram(const std::string& start, const std::string& headers,
                     const std::string& body = "") {
    return start + " SIP/2.0\r\n" + headers + "\r\n" + body;
}

// The usual headers of a request of `method`, then `extra`.
std::string Headers(const std::string& method, const std::string& extra = "") {
    return "Via: SIP/2.0/UDP 127.0.0.1:5062;branch=z9hG4bK1\r\nMax-Forwards: 70\r\n"
           "From: <sip:2002@127.0.0.1>;tag=a\r\nTo: <sip:1001@127.0.0.1>\r\nCall-ID: c1\r\n"
           "CSeq: 1 " +
           method + "\r\n" + extra;
}

std::string Invite(const std::string& extra, const std::string& body = kSdp) {
    return Datagram("INVITE sip:1001@127.0.0.1", Headers("INVITE", extra), body);
}

sip::RequestVerdict Verdict(const std::string& text, const std::vector<std::string>& tags) {
    struct mbuf* buffer = mbuf_alloc(text.size() + 1);
    mbuf_write_mem(buffer, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    buffer->pos = 0;
    struct sip_msg* msg = nullptr;
    sip::RequestVerdict verdict{.code = -100, .header = "undecoded", .why = ""};
    if (sip_msg_decode(&msg, buffer) == 0) verdict = sip::CheckRequest(*msg, tags);
    mem_deref(msg);
    mem_deref(buffer);
    return verdict;
}

TEST(RequestChecks, RefuseWhatAUserAgentMayNotTake) {
    const std::string sdp = "Content-Type: application/sdp\r\n";
    struct Case {
        const char* what;
        std::string text;
        int code;  // 0 passes, -1 dropped
        std::string header = "";
    };
    const Case cases[] = {
        {"a call", Invite(sdp), 0},
        {"a call without a description", Invite("", ""), 0},
        {"Content-Length as the body", Invite(sdp + "Content-Length: 49\r\n"), 0},
        {"Content-Length short of the body", Invite(sdp + "l: 10\r\n"), 0},
        {"Content-Length past the body", Invite(sdp + "Content-Length: 50\r\n"), 400},
        {"Content-Length far past it", Invite(sdp + "l: 99999999999999999999\r\n"), 400},
        {"Content-Length negative", Invite(sdp + "Content-Length: -1\r\n"), 400},
        {"Content-Length no number", Invite(sdp + "Content-Length: 4a\r\n"), 400},
        {"Content-Length twice", Invite(sdp + "l: 49\r\nContent-Length: 49\r\n"), 400},
        {"Max-Forwards twice", Invite(sdp + "Max-Forwards: 69\r\n"), 400},
        {"Call-ID twice", Invite(sdp + "i: c2\r\n"), 400},
        {"To twice", Invite(sdp + "To: <sip:1002@127.0.0.1>\r\n"), 400},
        {"no Call-ID",
         Datagram("OPTIONS sip:1001@127.0.0.1",
                  "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK1\r\nFrom: <sip:a@b>;tag=1\r\n"
                  "To: <sip:c@d>\r\nCSeq: 1 OPTIONS\r\n"),
         400},
        {"no From",
         Datagram("OPTIONS sip:1001@127.0.0.1",
                  "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK1\r\nTo: <sip:c@d>\r\n"
                  "Call-ID: c\r\nCSeq: 1 OPTIONS\r\n"),
         400},
        {"no Via",
         Datagram("OPTIONS sip:1001@127.0.0.1",
                  "From: <sip:a@b>;tag=1\r\nTo: <sip:c@d>\r\nCall-ID: c\r\nCSeq: 1 OPTIONS\r\n"),
         -1},
        {"CSeq of another method", Datagram("BYE sip:1001@127.0.0.1", Headers("INVITE")), 400},
        {"CSeq method in another case", Datagram("BYE sip:1001@127.0.0.1", Headers("bye")), 400},
        {"an ACK", Datagram("ACK sip:1001@127.0.0.1", Headers("ACK")), 0},
        {"an ACK of another method", Datagram("ACK sip:1001@127.0.0.1", Headers("INVITE")), -1},
        {"an ACK with a body cut short",
         Datagram("ACK sip:1001@127.0.0.1", Headers("ACK", "l: 5\r\n")), -1},
        {"a tel Request-URI", Datagram("OPTIONS tel:+15551234", Headers("OPTIONS")), 416},
        {"a SIP Request-URI in capitals",
         Datagram("OPTIONS SIP:1001@127.0.0.1", Headers("OPTIONS")), 0},
        {"a sips Request-URI", Datagram("OPTIONS sips:1001@127.0.0.1", Headers("OPTIONS")), 0},
        {"a CANCEL of a tel URI", Datagram("CANCEL tel:+15551234", Headers("CANCEL")), 0},
        {"a CANCEL requiring",
         Datagram("CANCEL sip:1001@127.0.0.1", Headers("CANCEL", "Require: x\r\n")), 0},
        {"Require of ours", Invite(sdp + "Require: timer\r\n"), 0},
        {"Require of ours in capitals", Invite(sdp + "Require: X-Call-Detail\r\n"), 0},
        {"Require of another", Invite(sdp + "Require: timer, 100rel\r\nRequire: foo\r\n"), 420,
         "Unsupported: 100rel, foo\r\n"},
        {"Require of another outside a call",
         Datagram("OPTIONS sip:1001@127.0.0.1", Headers("OPTIONS", "Require: foo\r\n")), 420,
         "Unsupported: foo\r\n"},
        {"a method we do not take with a tel URI",
         Datagram("MESSAGE tel:+15551234", Headers("MESSAGE", "Require: foo\r\n")), 0},
        {"a method we do not take, malformed",
         Datagram("MESSAGE sip:1001@127.0.0.1", Headers("INVITE")), 400},
        {"Proxy-Require of another", Invite(sdp + "Proxy-Require: foo\r\n"), 0},
        {"a description in capitals", Invite("Content-Type: Application/SDP\r\n"), 0},
        {"another body", Invite("Content-Type: multipart/mixed;boundary=x\r\n"), 415,
         "Accept: application/sdp\r\n"},
        {"another type without a body", Invite("Content-Type: text/plain\r\n", ""), 0},
        {"another body outside a call",
         Datagram("MESSAGE sip:1001@127.0.0.1", Headers("MESSAGE", "c: text/plain\r\n"), "hi"), 0},
        {"Accept of a description", Invite(sdp + "Accept: application/sdp;level=1\r\n"), 0},
        {"Accept of any", Invite(sdp + "Accept: text/html, */*\r\n"), 0},
        {"Accept of any application", Invite(sdp + "Accept: application/*;q=0.5\r\n"), 0},
        {"Accept of others", Invite(sdp + "Accept: text/html, application/json\r\n"), 406},
        {"Accept of others, then of ours",
         Invite(sdp + "Accept: text/html\r\nAccept: application/sdp\r\n"), 0},
        {"an empty Accept", Invite(sdp + "Accept:\r\n"), 0},
        {"Accept of others outside a call",
         Datagram("OPTIONS sip:1001@127.0.0.1", Headers("OPTIONS", "Accept: text/html\r\n")), 0},
    };
    const std::vector<std::string> tags{"timer", "x-call-detail"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sip::RequestVerdict verdict = Verdict(c.text, tags);
        EXPECT_EQ(verdict.code, c.code) << verdict.why;
        EXPECT_EQ(verdict.header, c.header);
    }
}

}  // namespace
}  // namespace telvane
