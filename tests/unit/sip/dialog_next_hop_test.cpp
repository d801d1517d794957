// The next hop of a call's dialog as libre keeps it, made of the far end's
// 2xx: whether the stack sends there over the call's transport, which sips:
// hop it can reach over TLS, and how it is pointed there while the far end's
// own words (request URI, Route) stay as they were.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/libre.h"
#include "sip/dialog_next_hop.h"

namespace telvane {
namespace {

constexpr const char* kTlsTarget = "sip:1002@127.0.0.1:5061;transport=tls";

// A 2xx of the far end's with `contact` and, when given, `record_route`.
sip_msg* Answer(const std::string& contact, const std::string& record_route = "") {
    const std::string text =
        "SIP/2.0 200 OK\r\n"
        "Via: SIP/2.0/TLS 127.0.0.1:5070;branch=z9hG4bK1\r\n"
        "From: <sip:1001@127.0.0.1>;tag=ours\r\n"
        "To: <sip:1002@127.0.0.1>;tag=theirs\r\n"
        "Call-ID: call-1\r\n"
        "CSeq: 1 INVITE\r\n" +
        (record_route.empty() ? "" : "Record-Route: <" + record_route + ">\r\n") + "Contact: <" +
        contact + ">\r\nContent-Length: 0\r\n\r\n";
    mbuf* buffer = mbuf_alloc(text.size());
    mbuf_write_str(buffer, text.c_str());
    buffer->pos = 0;
    sip_msg* msg = nullptr;
    EXPECT_EQ(sip_msg_decode(&msg, buffer), 0) << text;
    mem_deref(buffer);
    return msg;
}

// The dialog of our INVITE to the TLS target, made of that answer.
struct Dialog {
    Dialog(const std::string& contact, const std::string& record_route = "") {
        EXPECT_EQ(sip_dialog_alloc(&dialog, kTlsTarget, kTlsTarget, nullptr, "sip:1001@127.0.0.1",
                                   nullptr, 0),
                  0);
        sip_msg* answer = Answer(contact, record_route);
        EXPECT_EQ(sip_dialog_create(dialog, answer), 0);
        mem_deref(answer);
    }
    ~Dialog() { mem_deref(dialog); }
    void Refresh(const std::string& contact) {
        sip_msg* answer = Answer(contact);
        EXPECT_EQ(sip_dialog_update(dialog, answer), 0);
        mem_deref(answer);
    }
    sip_dialog* dialog = nullptr;
};

std::optional<sip::SecureHop> HopOf(const Dialog& d) {
    return sip::SecureHopOf(*d.dialog);
}

TEST(DialogNextHop, SipsHopsTheStackCanReachOverTls) {
    struct Case {
        const char* contact;
        const char* record_route;
        bool sips;
        bool reachable;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"sip:1002@127.0.0.1:5062;transport=tls", "", false, false, "", 0},
        {"tel:+1234", "", false, false, "", 0},
        {"sips:1002@127.0.0.1:5062", "", true, true, "127.0.0.1", 5062},
        {"SIPS:1002@127.0.0.1:5062", "", true, true, "127.0.0.1", 5062},
        {"sips:1002@127.0.0.1", "", true, true, "127.0.0.1", 5061},
        {"sips:1002@127.0.0.1:5062;transport=tls", "", true, true, "127.0.0.1", 5062},
        {"sips:1002@127.0.0.1:5062;transport=tcp", "", true, true, "127.0.0.1", 5062},
        {"sips:1002@[::1]:5062", "", true, true, "::1", 5062},
        {"sips:1002@127.0.0.1:5062;transport=udp", "", true, false, "127.0.0.1", 0},
        {"sips:1002@127.0.0.1:5062;maddr=127.0.0.2", "", true, false, "127.0.0.1", 0},
        {"sips:1002@far.example:5062", "", true, false, "far.example", 0},
        {"sip:1002@127.0.0.1:5062;transport=tls", "sips:127.0.0.1:5063;lr", true, true, "127.0.0.1",
         5063},
        {"sips:1002@127.0.0.1:5062", "sip:127.0.0.1:5063;lr;transport=tls", false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.contact) + " / " + c.record_route);
        const Dialog d(c.contact, c.record_route);
        const std::optional<sip::SecureHop> hop = HopOf(d);
        ASSERT_EQ(hop.has_value(), c.sips);
        if (!hop) continue;
        EXPECT_EQ(hop->reachable, c.reachable);
        EXPECT_EQ(hop->host, c.host);
        if (c.reachable) {
            EXPECT_EQ(sa_port(&hop->address), c.port);
        }
    }
}

// Pointed at its sips: hop, the dialog's requests go over TLS, the request
// URI still the far end's; the far end naming a new target takes the stack
// there again, and a dialog pointed back at its target leaves any
// Record-Route's hop.
TEST(DialogNextHop, PointingTheStackLeavesTheFarEndsWords) {
    const std::string contact = "sips:1002@127.0.0.1:5062;transport=tcp";
    Dialog d(contact);
    EXPECT_FALSE(sip::StackSendsInDialog(*d.dialog, kTlsTarget));
    sip::SendOverTls(*d.dialog);
    EXPECT_TRUE(sip::StackSendsInDialog(*d.dialog, kTlsTarget));
    EXPECT_FALSE(sip::StackSendsInDialog(*d.dialog, "sip:1002@127.0.0.1:5060"));
    EXPECT_STREQ(sip_dialog_uri(d.dialog), contact.c_str());
    ASSERT_TRUE(HopOf(d));
    EXPECT_TRUE(HopOf(d)->reachable);
    EXPECT_EQ(sa_port(&HopOf(d)->address), 5062);

    d.Refresh("sips:1002@127.0.0.1:5064");
    EXPECT_FALSE(sip::StackSendsInDialog(*d.dialog, kTlsTarget));
    ASSERT_TRUE(HopOf(d));
    EXPECT_EQ(sa_port(&HopOf(d)->address), 5064);

    Dialog routed("sip:1002@127.0.0.1:5062;transport=tls", "sips:127.0.0.1:5063;lr");
    sip::SendOverTls(*routed.dialog);
    routed.Refresh(kTlsTarget);
    ASSERT_TRUE(HopOf(routed)) << "a Record-Route stays the hop";
    EXPECT_EQ(sip::RouteToRemoteTarget(*routed.dialog), 0);
    EXPECT_FALSE(HopOf(routed));
    EXPECT_TRUE(sip::StackSendsInDialog(*routed.dialog, kTlsTarget));
}

}  // namespace
}  // namespace telvane
