/*
 * Checks the baresip and Kamailio test peers against each other, with a SipProbe standing in for a
 * SIP party. In the Registered tests a fresh Kamailio with two users is created for each test;
 * baresip registers as 1002 and the probe calls it, or takes its call, through the proxy. The
 * answered call checks DTMF delivery, the BYE and the recorded tone. The last test checks that a
 * Baresip whose control port is already taken fails to start.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/sip_probe.h"
#include "peers/wav.h"

namespace {

using namespace std::chrono_literals;

// The media port is the probe's SIP port plus 2, e.g. probe port 5060 gives "m=audio 5062".
std::string Offer(const peers::SipProbe& p) {
    return "v=0\r\no=- 1 1 IN IP4 " + p.ip() + "\r\ns=-\r\nc=IN IP4 " + p.ip() +
           "\r\nt=0 0\r\nm=audio " + std::to_string(p.port() + 2) +
           " RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
           "a=fmtp:101 0-15\r\n";
}

// The port of the answer's audio line.
uint16_t AnswerAudioPort(const std::string& sdp) {
    // Returns 0 if the SDP has no audio line; otherwise stoi reads the digits that follow "m=audio
    // ".
    auto m = sdp.find("m=audio ");
    return m == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(sdp.substr(m + 8)));
}

// One RFC 4733 event (digit 5), begin and end packets, to ip:port.
void SendDigitFive(const std::string& ip, uint16_t port) {
    // Six packets sent 20 ms apart from a fresh, unbound UDP socket.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
    for (int i = 0; i < 6; ++i) {
        // Packets 3 to 5 carry the end flag, and the duration grows by 160 per packet: 160 for the
        // first, 960 for the last.
        bool end = i >= 3;
        auto duration = static_cast<uint16_t>(160 * (i + 1));
        unsigned char packet[16] = {0x80,
                                    static_cast<unsigned char>(101 | (i == 0 ? 0x80 : 0)),
                                    0,
                                    static_cast<unsigned char>(i),
                                    0,
                                    0,
                                    0x10,
                                    0,
                                    0x12,
                                    0x34,
                                    0x56,
                                    0x78,
                                    5,
                                    static_cast<unsigned char>(end ? 0x8a : 0x0a),
                                    static_cast<unsigned char>(duration >> 8),
                                    static_cast<unsigned char>(duration & 0xff)};
        sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(fd);
}

// Calls user 1002 through the proxy as 1001 with 1001's password, offering the probe's SDP.
peers::SipRequest Invite(const peers::Kamailio& k, const peers::SipProbe& p) {
    return {.method = "INVITE",
            .uri = "sip:1002@" + k.hostport(),
            .from_user = "1001",
            .password = "1234",
            .content_type = "application/sdp",
            .body = Offer(p)};
}

// Each test gets its own proxy with users 1001 and 1002 and their passwords, plus one probe.
struct Registered : ::testing::Test {
    peers::Kamailio kamailio{{.users = {{"1001", "1234"}, {"1002", "5678"}}}};
    peers::SipProbe probe;
};

TEST_F(Registered, AutoAnswersAndRecords) {
    peers::Baresip far({.password = "5678", .registrar = kamailio.hostport()});
    // Baresip registers as 1002 with its password, so the proxy must hold exactly one contact for
    // it.
    ASSERT_EQ(kamailio.Contacts("1002").size(), 1u);
    auto answer = probe.Send(Invite(kamailio, probe), kamailio.ip(), kamailio.port(), 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 200);
    EXPECT_NE(answer->body.find("PCMU/8000"), std::string::npos);
    // The ACK completes the dialog; baresip reports CALL_ESTABLISHED only after it.
    probe.SendInDialog("ACK", *answer);
    EXPECT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 3s));

    // Telephone events reach baresip's control socket as CALL_DTMF_START.
    SendDigitFive("127.0.0.1", AnswerAudioPort(answer->body));
    // Packets sent to the audio port from the answer must show up as a digit-5 start event.
    auto dtmf = far.WaitEvent("CALL_DTMF_START", 2s);
    ASSERT_TRUE(dtmf);
    EXPECT_EQ(peers::JsonField(*dtmf, "param"), "5") << *dtmf;
    // A short pause before the BYE gives the call audio to record.
    std::this_thread::sleep_for(200ms);
    auto bye = probe.SendInDialog("BYE", *answer);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->code, 200);
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 3s));

    // What baresip sent is recorded: its 1000 Hz tone, not 600 Hz.
    std::optional<peers::WavData> sent;
    // If more than one file ends in "-enc.wav", the last one listed is the one checked.
    for (const auto& file : far.Recordings())
        if (file.string().ends_with("-enc.wav")) sent = peers::ReadWav(file);
    ASSERT_TRUE(sent);
    // Over 800 samples, with more than 80% of the signal at 1000 Hz and under 5% at 600 Hz.
    EXPECT_GT(sent->samples.size(), 800u);
    EXPECT_GT(peers::ToneShare(sent->samples, sent->sample_rate, 1000), 0.8);
    EXPECT_LT(peers::ToneShare(sent->samples, sent->sample_rate, 600), 0.05);
}

// In manual mode baresip waits; Hangup on an incoming call must answer the INVITE with 486.
TEST_F(Registered, ManualModeRejectsWithBusy) {
    peers::Baresip far(
        {.password = "5678", .registrar = kamailio.hostport(), .answer_mode = "manual"});
    std::optional<peers::SipMessage> answer;
    // Send blocks until the final answer, so the INVITE runs on its own thread while the main
    // thread hangs up.
    std::thread call(
        [&] { answer = probe.Send(Invite(kamailio, probe), kamailio.ip(), kamailio.port(), 5s); });
    bool incoming = far.WaitEvent("CALL_INCOMING", 3s).has_value();
    far.Hangup();
    call.join();
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 486);
}

// The probe registers itself as 1001 for 60 s so that baresip's call to 1001 reaches it through
// the proxy.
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
    // The probe answers the INVITE it receives with 486, which baresip must report as CALL_CLOSED.
    auto invite = probe.NextRequest(5s, 486);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->msg.method, "INVITE");
    EXPECT_NE(invite->msg.Header("From").find("1002"), std::string::npos);
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 3s));
}

// A control port taken by another process is a failed start: talking to
// whoever holds it would send our commands to the wrong program.
TEST(BaresipPeer, ControlPortTakenByAnotherProcessIsAFailedStart) {
    // SOCK_CLOEXEC keeps the socket from being inherited across exec, so only this test holds the
    // port.
    int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    socklen_t len = sizeof sa;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(holder, 4), 0);
    getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &len);
    try {
        // Construction with the taken port must throw within 5 s; reaching the next line means it
        // started anyway.
        peers::Baresip far({.control_port = ntohs(sa.sin_port)}, 5s);
        ADD_FAILURE() << "started, though its control port belongs to another process";
    } catch (const std::runtime_error& e) {
        // The error text must name the port as in use, not some other failure.
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    close(holder);
}

}  // namespace
