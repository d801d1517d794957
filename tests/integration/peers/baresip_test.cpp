#include <gtest/gtest.h>

#include <thread>

#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/sip_probe.h"
#include "peers/wav.h"

namespace {

using namespace std::chrono_literals;

std::string Offer(const peers::SipProbe& p) {
    return "v=0\r\no=- 1 1 IN IP4 " + p.ip() + "\r\ns=-\r\nc=IN IP4 " + p.ip() +
           "\r\nt=0 0\r\nm=audio " + std::to_string(p.port() + 2) +
           " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
}

peers::SipRequest Invite(const peers::Kamailio& k, const peers::SipProbe& p) {
    return {.method = "INVITE",
            .uri = "sip:1002@" + k.hostport(),
            .from_user = "1001",
            .password = "1234",
            .content_type = "application/sdp",
            .body = Offer(p)};
}

struct Registered : ::testing::Test {
    peers::Kamailio kamailio{{.users = {{"1001", "1234"}, {"1002", "5678"}}}};
    peers::SipProbe probe;
};

TEST_F(Registered, AutoAnswersAndRecords) {
    peers::Baresip far({.password = "5678", .registrar = kamailio.hostport()});
    ASSERT_EQ(kamailio.Contacts("1002").size(), 1u);
    auto answer = probe.Send(Invite(kamailio, probe), kamailio.ip(), kamailio.port(), 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 200);
    EXPECT_NE(answer->body.find("PCMU/8000"), std::string::npos);
    probe.SendInDialog("ACK", *answer);
    EXPECT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 3s));
    std::this_thread::sleep_for(300ms);
    auto bye = probe.SendInDialog("BYE", *answer);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->code, 200);
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 3s));

    // What baresip sent is recorded: its 1000 Hz tone, not 600 Hz.
    std::optional<peers::WavData> sent;
    for (const auto& file : far.Recordings())
        if (file.string().ends_with("-enc.wav")) sent = peers::ReadWav(file);
    ASSERT_TRUE(sent);
    EXPECT_GT(sent->samples.size(), 800u);
    EXPECT_GT(peers::ToneShare(sent->samples, sent->sample_rate, 1000), 0.8);
    EXPECT_LT(peers::ToneShare(sent->samples, sent->sample_rate, 600), 0.05);
}

TEST_F(Registered, ManualModeRejectsWithBusy) {
    peers::Baresip far(
        {.password = "5678", .registrar = kamailio.hostport(), .answer_mode = "manual"});
    std::optional<peers::SipMessage> answer;
    std::thread call(
        [&] { answer = probe.Send(Invite(kamailio, probe), kamailio.ip(), kamailio.port(), 5s); });
    bool incoming = far.WaitEvent("CALL_INCOMING", 3s).has_value();
    far.Hangup();
    call.join();
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 486);
}

TEST_F(Registered, PlacesCallsThroughTheProxy) {
    peers::Baresip far({.password = "5678", .registrar = kamailio.hostport()});
    peers::SipRequest reg{.method = "REGISTER",
                          .uri = "sip:" + kamailio.hostport(),
                          .to_uri = "sip:1001@" + kamailio.hostport(),
                          .from_user = "1001",
                          .password = "1234",
                          .headers = {{"Expires", "60"}}};
    ASSERT_EQ(probe.Send(reg, kamailio.ip(), kamailio.port())->code, 200);
    far.Dial("sip:1001@" + kamailio.hostport());
    auto invite = probe.NextRequest(5s, 486);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->msg.method, "INVITE");
    EXPECT_NE(invite->msg.Header("From").find("1002"), std::string::npos);
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 3s));
}

}  // namespace
