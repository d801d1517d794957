// Compact header forms on outgoing SIP datagrams.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sip/compact_headers.h"

namespace telvane::sip {
namespace {

std::string Compact(const std::string& datagram) {
    std::vector<char> buffer(datagram.size());
    return std::string(CompactHeaders(datagram, buffer));
}

TEST(CompactHeaders, ReplacesExactNamesOnlyInTheHeaders) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Via", "INVITE sip:1@h SIP/2.0\r\nVia: SIP/2.0/UDP h\r\n\r\n",
         "INVITE sip:1@h SIP/2.0\r\nv: SIP/2.0/UDP h\r\n\r\n"},
        {"lower case stays", "OPTIONS sip:h SIP/2.0\r\nvia: x\r\n\r\n",
         "OPTIONS sip:h SIP/2.0\r\nvia: x\r\n\r\n"},
        {"blank before the colon stays", "OPTIONS sip:h SIP/2.0\r\nVia : x\r\n\r\n",
         "OPTIONS sip:h SIP/2.0\r\nVia : x\r\n\r\n"},
        {"request line untouched", "Via: sip:h SIP/2.0\r\nTo: <sip:h>\r\n\r\n",
         "Via: sip:h SIP/2.0\r\nt: <sip:h>\r\n\r\n"},
        {"body untouched",
         "SIP/2.0 200 OK\r\nContent-Type: application/sdp\r\nContent-Length: 13\r\n\r\nVia: "
         "x\r\nTo: y\r\n",
         "SIP/2.0 200 OK\r\nc: application/sdp\r\nl: 13\r\n\r\nVia: x\r\nTo: y\r\n"},
        {"every name",
         "R sip:h SIP/2.0\r\nAccept-Contact: 1\r\nReferred-By: 2\r\nContent-Encoding: 3\r\n"
         "From: 4\r\nCall-ID: 5\r\nSupported: 6\r\nContact: 7\r\nEvent: 8\r\nRefer-To: 9\r\n"
         "Subject: 10\r\nAllow-Events: 11\r\n\r\n",
         "R sip:h SIP/2.0\r\na: 1\r\nb: 2\r\ne: 3\r\nf: 4\r\ni: 5\r\nk: 6\r\nm: 7\r\no: 8\r\nr: "
         "9\r\n"
         "s: 10\r\nu: 11\r\n\r\n"},
        {"a longer name sharing the start", "R sip:h SIP/2.0\r\nToken: x\r\nContacts: y\r\n\r\n",
         "R sip:h SIP/2.0\r\nToken: x\r\nContacts: y\r\n\r\n"},
        {"folded line stays", "R sip:h SIP/2.0\r\nSubject: a\r\n Via: b\r\n\r\n",
         "R sip:h SIP/2.0\r\ns: a\r\n Via: b\r\n\r\n"},
        {"name at the very end", "R sip:h SIP/2.0\r\nVia:", "R sip:h SIP/2.0\r\nVia:"},
        {"keep-alive", "\r\n\r\n", "\r\n\r\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Compact(c.in), c.out) << c.name;
}

TEST(CompactHeaders, LeavesLongDatagramsAndSmallBuffersAlone) {
    std::string big = "INVITE sip:h SIP/2.0\r\nVia: x\r\n\r\n";
    big.resize(kCompactLimit - 1, 'x');
    EXPECT_EQ(Compact(big).substr(0, 26), "INVITE sip:h SIP/2.0\r\nv: x");
    big.push_back('x');
    EXPECT_EQ(Compact(big), big);

    const std::string datagram = "R sip:h SIP/2.0\r\nVia: x\r\n\r\n";
    std::vector<char> small(datagram.size() - 1);
    const std::string_view result = CompactHeaders(datagram, small);
    EXPECT_EQ(result.data(), datagram.data());
}

}  // namespace
}  // namespace telvane::sip
