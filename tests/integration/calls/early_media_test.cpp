#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine_call_fixture.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/net.h"
#include "peers/rtp_tone.h"
#include "peers/sip_probe.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

constexpr double kAnnouncementHz = 1000;

std::string Description(const std::string& ip, uint16_t port, const std::string& codec) {
    return "v=0\r\no=- 1 1 IN IP4 " + ip + "\r\ns=-\r\nc=IN IP4 " + ip + "\r\nt=0 0\r\nm=audio " +
           std::to_string(port) + " RTP/AVP " + codec + "\r\na=sendrecv\r\n";
}

// A far end scripted by hand: it takes the engine's INVITE, answers 183
// with its own description and sends an announcement tone from there.
class EarlyMediaTest : public EngineCallTest {
  protected:
    // The engine's INVITE, taken and answered with 100 and a 183 carrying
    // a PCMU description of the far end's address and `described_port`;
    // `source` starts its tone toward the engine's offer.
    peers::ReceivedSip Progress(int id, peers::RtpTone& source, uint16_t described_port) {
        std::optional<peers::ReceivedSip> invite = NextRequest(far);
        EXPECT_TRUE(invite);
        if (!invite) throw std::runtime_error("no INVITE");
        far.Answer(*invite, 100, "Trying");
        peers::AnswerParts early = Dialog();
        early.content_type = "application/sdp";
        early.body = Description(far.ip(), described_port, "0");
        far.Answer(*invite, 183, "Session Progress", early);
        const peers::SdpAudio ours = peers::SdpAudioOf(invite->msg.body);
        source.Start(ours.ip, ours.port);
        EXPECT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_SESSION_PROGRESS); }, 3s));
        return *invite;
    }
    peers::AnswerParts Dialog() const {
        peers::AnswerParts parts;
        parts.to_tag = "early7";
        parts.headers = {
            {"Contact", "<sip:1002@" + far.ip() + ":" + std::to_string(far.port()) + ">"}};
        return parts;
    }
    // The next request of `method` the engine sends the far end, answered
    // with 200 unless it is an ACK.
    std::optional<peers::ReceivedSip> Await(const std::string& method) {
        std::optional<peers::ReceivedSip> got;
        Pump(
            [&] {
                got = far.NextRequest(10ms, 0);
                return got && got->msg.method == method;
            },
            3s);
        if (got && got->msg.method != method) got.reset();
        if (got && method != "ACK") far.Answer(*got, 200);
        return got;
    }
    std::optional<peers::WavData> Heard() {
        Engine::Get().Terminate();  // the loudspeaker file is complete once the kit stops
        return peers::ReadWav(loudspeaker());
    }

    peers::SipProbe far;
    peers::RtpTone tone{"127.0.0.1", kAnnouncementHz};
};

// The final answer after the early media: with the description again, with
// none (the early one stands), or a failure.
struct FinalCase {
    int code;
    bool description;
};

class EarlyMediaFinalTest : public EarlyMediaTest,
                            public ::testing::WithParamInterface<FinalCase> {};

TEST_P(EarlyMediaFinalTest, FarEndsEarlyAudioIsHeardWithoutRingBackUntilTheFinalAnswer) {
    const FinalCase c = GetParam();
    const int id = Dial(far.ip(), far.port(), "1002");
    const peers::ReceivedSip invite = Progress(id, tone, tone.port());
    Pump([] { return false; }, 1500ms);
    EXPECT_EQ(LiveCalls(), 1);

    peers::AnswerParts final = Dialog();
    if (c.description) {
        final.content_type = "application/sdp";
        final.body = Description(far.ip(), tone.port(), "0");
    }
    far.Answer(invite, c.code, c.code == 200 ? "OK" : "Not Found", final);
    EXPECT_TRUE(Await("ACK")) << "the final answer is acknowledged";
    if (c.code == 200) {
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 3s));
        Pump([] { return false; }, 1500ms);
        EXPECT_EQ(LiveCalls(), 1) << "the call goes on after the answer";
        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        EXPECT_TRUE(Await("BYE"));
    }
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    EXPECT_EQ(LiveCalls(), 0);

    const std::vector<int> seen = StatusesOf(id);
    EXPECT_TRUE(HasStatus(id, VRX_CALL_STAT_TRYING));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), VRX_CALL_STAT_RINGING), 0)
        << "183 is not ringing";
    if (c.code != 200) {
        EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_FAILED), c.code);
        EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), c.code);
    }

    const std::optional<peers::WavData> heard = Heard();
    ASSERT_TRUE(heard);
    const double announcement = peers::SecondsOfTone(*heard, kAnnouncementHz);
    EXPECT_GT(announcement, 1.0) << "the early audio plays before any answer";
    if (c.code == 200) {
        EXPECT_GT(announcement, 2.3) << "and goes on once answered";
    } else {
        EXPECT_LT(announcement, 2.3) << "and stops with the failure";
    }
    EXPECT_LT(peers::SecondsOfTone(*heard, 440) + peers::SecondsOfTone(*heard, 480), 0.1)
        << "no ring-back";
}

INSTANTIATE_TEST_SUITE_P(Answers, EarlyMediaFinalTest,
                         ::testing::Values(FinalCase{200, true}, FinalCase{200, false},
                                           FinalCase{404, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.code) +
                                    (info.param.description ? "WithDescription" : "Bare");
                         });

// Where the far end's audio comes from: any port of the address its
// description gives is heard, early and once answered (a far end need not
// send from the port it receives on); another address of this machine only
// from the port described (the kernel picks the source address).
struct SourceCase {
    const char* name;
    const char* ip;       // the tone's; the description gives 127.0.0.1
    bool from_described;  // sent from the described port, or another
    bool heard;
};

class EarlyMediaSourceTest : public EarlyMediaTest,
                             public ::testing::WithParamInterface<SourceCase> {};

TEST_P(EarlyMediaSourceTest, FarEndIsHeardFromAnyPortOfItsAddressOnly) {
    const SourceCase c = GetParam();
    peers::RtpTone source(c.ip, kAnnouncementHz);
    const uint16_t described = c.from_described ? source.port() : peers::FreeUdpPort();
    ASSERT_NE(described, 0);
    const int id = Dial(far.ip(), far.port(), "1002");
    const peers::ReceivedSip invite = Progress(id, source, described);
    Pump([] { return false; }, 1500ms);
    far.Answer(invite, 200, "OK", Dialog());
    EXPECT_TRUE(Await("ACK"));
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 3s));
    Pump([] { return false; }, 1500ms);
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    EXPECT_TRUE(Await("BYE"));
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));

    const std::optional<peers::WavData> heard = Heard();
    ASSERT_TRUE(heard);
    if (c.heard) {
        EXPECT_GT(peers::SecondsOfTone(*heard, kAnnouncementHz), 2.3);
    } else {
        EXPECT_LT(peers::SecondsOfTone(*heard, kAnnouncementHz), 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, EarlyMediaSourceTest,
    ::testing::Values(SourceCase{"DescribedPort", "127.0.0.1", true, true},
                      SourceCase{"AnotherPortOfTheAddress", "127.0.0.1", false, true},
                      SourceCase{"AnotherAddressOfThisMachineAtItsPort", "127.0.0.2", true, true},
                      SourceCase{"AnotherAddressOfThisMachine", "127.0.0.2", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EarlyMediaTest, UnusableEarlyDescriptionEndsTheCall) {
    const int id = Dial(far.ip(), far.port(), "1002");
    std::optional<peers::ReceivedSip> invite = NextRequest(far);
    ASSERT_TRUE(invite);
    peers::AnswerParts early = Dialog();
    early.content_type = "application/sdp";
    early.body = Description(far.ip(), tone.port(), "99") + "a=rtpmap:99 X-NONE/8000\r\n";
    far.Answer(*invite, 183, "Session Progress", early);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), 488);
    EXPECT_EQ(LiveCalls(), 0);
    const std::optional<peers::ReceivedSip> cancel = Await("CANCEL");
    ASSERT_TRUE(cancel) << "the far end learns that the call is over";
    far.Answer(*invite, 487, "Request Terminated", Dialog());
}

// baresip's early answer: 180, then at once 183 with its description but
// no sound until it answers. Either order of the two leaves no ring-back.
TEST_F(EarlyMediaTest, FarEndsEarlyDescriptionStopsTheRingBackAndTheAnswerConnects) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip baresip(FarEnd(proxy, "early", kAnnouncementHz));

    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_SESSION_PROGRESS); }, 5s))
        << baresip.Log();
    Pump([] { return false; }, 1s);
    // Kamailio may pass the two on in either order.
    EXPECT_TRUE(HasStatus(id, VRX_CALL_STAT_RINGING));
    baresip.Accept();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 3s)) << baresip.Log();
    Pump([] { return false; }, 1500ms);
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    EXPECT_TRUE(baresip.WaitEvent("CALL_CLOSED", 3s)) << baresip.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    EXPECT_EQ(LiveCalls(), 0);

    const std::optional<peers::WavData> heard = Heard();
    ASSERT_TRUE(heard);
    EXPECT_LT(peers::SecondsOfTone(*heard, 440) + peers::SecondsOfTone(*heard, 480), 0.5)
        << "the ring-back stops once the description is applied";
    EXPECT_GT(peers::SecondsOfTone(*heard, kAnnouncementHz), 1.0) << "the answered call is heard";
}

}  // namespace
}  // namespace telvane
