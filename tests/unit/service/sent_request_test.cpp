#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "service/known_proxies.h"

namespace telvane::service {
namespace {

struct SentCase {
    const char* start;  // the request or status line
    const char* to;     // the To header line, or none
    bool read;
    bool is_register;
    const char* user;
};

// A datagram as the stack builds one, with `to` among its headers.
std::string Datagram(const SentCase& c) {
    std::string text = std::string(c.start) + "\r\n";
    text += "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1;rport\r\n";
    text += "Contact: <sip:1001@127.0.0.1:5060>\r\n";
    if (c.to) text += std::string(c.to) + "\r\n";
    text += "From: <sip:1001@127.0.0.1>;tag=a1\r\nCall-ID: c1\r\nCSeq: 1 X\r\n";
    text += "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    return text;
}

bool Read(const std::string& text, bool* is_register, std::string* user) {
    return ReadSentRequest(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                           is_register, user);
}

// Which of the engine's own datagrams mark their destination as a proxy:
// requests without a To tag, REGISTER keeping its user.
TEST(ReadSentRequest, RequestsWithoutToTagOnly) {
    const SentCase cases[] = {
        {"REGISTER sip:127.0.0.1 SIP/2.0", "To: <sip:1001@127.0.0.1>", true, true, "1001"},
        {"INVITE sip:1002@127.0.0.1:5070 SIP/2.0",
         "To: \"Far\" <sip:1002@127.0.0.1:5070;transport=udp>;x=1", true, false, "1002"},
        {"OPTIONS sip:a@127.0.0.1 SIP/2.0", "To: sip:a@127.0.0.1", true, false, "a"},
        // The compact form, other case and spaces around the name, no user.
        {"SUBSCRIBE sip:127.0.0.1 SIP/2.0", "t : <sip:127.0.0.1>", true, false, ""},
        {"REGISTER sip:h SIP/2.0", "TO:<sip:b@h>", true, true, "b"},
        // The ACK of a challenge and requests inside a dialog carry a tag.
        {"ACK sip:1002@127.0.0.1 SIP/2.0", "To: <sip:1002@127.0.0.1>;tag=77", false, false, ""},
        {"BYE sip:1002@127.0.0.1 SIP/2.0", "To: <sip:1002@127.0.0.1>;TAG=77", false, false, ""},
        // Responses, and a request without a To.
        {"SIP/2.0 200 OK", "To: <sip:1001@127.0.0.1>", false, false, ""},
        {"INVITE sip:b@h SIP/2.0", nullptr, false, false, ""},
    };
    for (const SentCase& c : cases) {
        bool is_register = false;
        std::string user;
        const std::string datagram = Datagram(c);
        EXPECT_EQ(Read(datagram, &is_register, &user), c.read) << datagram;
        if (!c.read) continue;
        EXPECT_EQ(is_register, c.is_register) << datagram;
        EXPECT_EQ(user, c.user) << datagram;
    }
    // A header only named like To, a To in the body, keep-alives, fragments.
    bool is_register = false;
    std::string user;
    EXPECT_TRUE(Read("INVITE sip:b@h SIP/2.0\r\nTopic: <sip:x@h>\r\nTo: <sip:b@h>\r\n\r\n",
                     &is_register, &user));
    EXPECT_EQ(user, "b");
    EXPECT_FALSE(Read("INVITE sip:b@h SIP/2.0\r\nFrom: <sip:a@h>\r\n\r\nTo: <sip:b@h>\r\n",
                      &is_register, &user));
    EXPECT_FALSE(Read("\r\n\r\n", &is_register, &user));
    EXPECT_FALSE(Read("INVITE", &is_register, &user));
    EXPECT_FALSE(ReadSentRequest(nullptr, 0, &is_register, &user));
}

TEST(ReadSentRequest, MethodOfRequestsOnly) {
    auto method = [](const std::string& text) {
        return std::string(
            SentRequestMethod(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    EXPECT_EQ(method("REGISTER sip:h SIP/2.0\r\n\r\n"), "REGISTER");
    EXPECT_EQ(method("ACK sip:h SIP/2.0\r\nTo: <sip:h>;tag=1\r\n\r\n"), "ACK");
    EXPECT_EQ(method("SIP/2.0 407 Proxy Authentication Required\r\n\r\n"), "");
    EXPECT_EQ(method("\r\n\r\n"), "");
    EXPECT_EQ(method(" INVITE sip:h SIP/2.0\r\n"), "");
    EXPECT_EQ(method("INVITE\r\nTo: <sip:a b>\r\n"), "");
}

}  // namespace
}  // namespace telvane::service
