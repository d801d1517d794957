/*
 * Tests ApplyPeerDescription, which applies a peer's SDP session to a call's media channel, and
 * TouchTonePlayer, which plays queued keypad keys on a channel of its own. FakeKit stands in for
 * the media interfaces and records every call in its journal, so most tests compare the exact
 * sequence of calls. ApplyTest sets up the channel first and then clears the journal, so only the
 * calls made while applying are recorded.
 */
#include <gtest/gtest.h>

#include "../media/fake_kit.h"
#include "media/channel_setup.h"
#include "sdp/sdp_text.h"
#include "session/apply_peer_media.h"
#include "session/touch_tone_player.h"

namespace telvane::session {
namespace {

using Journal = std::vector<std::string>;
using media::FakeKit;

sdp::Session Peer(const std::string& body) {
    std::optional<sdp::Session> session = sdp::Parse(
        "v=0\r\no=- 1 1 IN IP4 127.0.0.7\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n" + body);
    EXPECT_TRUE(session);
    return session.value_or(sdp::Session{});
}

// The connection line is given only at the media level, a form the refusal test expects to be
// turned down.
sdp::Session MediaLevelOnly() {
    return *sdp::Parse(
        "v=0\r\no=- 1 1 IN IP4 127.0.0.7\r\ns=-\r\nt=0 0\r\n"
        "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 127.0.0.2\r\n");
}

// The local codec list. Payload 3 is absent from it, so a peer offering only 3 is refused.
const std::vector<sdp::ListCodec> kList = {{0, "PCMU", 8000, 160},
                                           {8, "PCMA", 8000, 160},
                                           {101, "telephone-event", 8000, 160},
                                           {13, "CN", 8000, 160}};

class ApplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        media::ChannelSettings settings;
        settings.rtp_port_min = 0;
        ASSERT_EQ(media::SetUpChannel(call.channel, settings), 0);
        kit.journal.clear();
    }
    FakeKit kit;
    media::CallMedia call{kit.Interfaces(), nullptr};
    // RTCP on with CNAME user "alice". The journal shows the CNAME joined to the peer's origin
    // address.
    RtcpSettings rtcp{true, "alice"};
};

TEST_F(ApplyTest, AnswerSetsCodecDestinationRtcpAndDtmf) {
    // The peer's ptime of 40 is tried first. At 8000 Hz that is 320 samples, then 240 for 30 ms
    // and 160 for 20 ms; with largest_packet 160, only 160 fits.
    kit.largest_packet = 160;  // 40 and 30 ms are refused: 20 ms is taken
    call.in_band_dtmf = true;
    // A ring-back tone is playing first, so applying the answer must stop it, which is why the
    // journal opens with PlayStream and StopPlaying.
    ASSERT_EQ(media::PlayProgressTone(call, "440+480;2;4", "440+480;2;4"), 0);
    ASSERT_EQ(kit.local_stream, &call.tone);
    const ApplyResult result = ApplyPeerDescription(
        call,
        Peer("m=audio 4000 RTP/AVP 0 96 98\r\na=rtpmap:96 telephone-event/8000\r\n"
             "a=rtpmap:98 CN/8000\r\na=ptime:40\r\n"),
        kList, sdp::ApplySettings{}, HoldState{}, rtcp);
    EXPECT_TRUE(result.accepted);
    EXPECT_FALSE(result.held_by_peer);
    EXPECT_EQ(kit.local_stream, nullptr) << "the ring-back stops";
    // CN payload 98 comes from the peer's rtpmap and switches VAD on. telephone-event 96 sets the
    // DTMF type and turns in-band DTMF off.
    EXPECT_EQ(kit.journal, (Journal{"PlayStream(0)", "StopPlaying(0)", "StartListen(0)",
                                    "SetSendCodec(0,PCMU,0,320)", "SetSendCodec(0,PCMU,0,240)",
                                    "SetSendCodec(0,PCMU,0,160)", "SetSendCN(0,98)",
                                    "SetSendDestination(0,4000,127.0.0.2)", "SetVAD(0,on)",
                                    "StartSend(0)", "StartPlayout(0)", "CNAME(0,alice@127.0.0.7)",
                                    "RTCP(0,on)", "SetDtmfType(0,96)"}));
    EXPECT_FALSE(call.in_band_dtmf);
}

// A PCMA-only answer has no telephone-event, so DTMF goes in-band. It has no CN, so VAD is off,
// and with the CNAME off the last call switches RTCP off.
TEST_F(ApplyTest, WithoutTelephoneEventDtmfGoesInBand) {
    rtcp.cname_on = false;
    ASSERT_TRUE(ApplyPeerDescription(call, Peer("m=audio 4000 RTP/AVP 8\r\n"), kList,
                                     sdp::ApplySettings{}, HoldState{}, rtcp)
                    .accepted);
    EXPECT_TRUE(call.in_band_dtmf);
    EXPECT_EQ(kit.journal.back(), "RTCP(0,off)");
    EXPECT_NE(std::find(kit.journal.begin(), kit.journal.end(), "SetVAD(0,off)"),
              kit.journal.end());
}

// Port 0 marks a hold by the peer. The description is accepted, and only playing, sending and
// playout stop, with no codec calls.
TEST_F(ApplyTest, HoldByPeerChangesNoCodec) {
    ApplyPeerDescription(call, Peer("m=audio 4000 RTP/AVP 0\r\n"), kList, sdp::ApplySettings{},
                         HoldState{}, rtcp);
    kit.journal.clear();
    const ApplyResult held = ApplyPeerDescription(call, Peer("m=audio 0 RTP/AVP 0\r\n"), kList,
                                                  sdp::ApplySettings{}, HoldState{}, rtcp);
    EXPECT_TRUE(held.accepted);
    EXPECT_TRUE(held.held_by_peer);
    EXPECT_EQ(kit.journal, (Journal{"StopPlaying(0)", "StopSend(0)", "StopPlayout(0)"}));
}

// Our own hold is accepted but keeps the channel from sending and stops playout.
TEST_F(ApplyTest, OurHoldKeepsSendingOff) {
    HoldState hold;
    hold.we_hold = true;
    EXPECT_TRUE(ApplyPeerDescription(call, Peer("m=audio 4000 RTP/AVP 0\r\n"), kList,
                                     sdp::ApplySettings{}, hold, rtcp)
                    .accepted);
    EXPECT_FALSE(call.channel.sending());
    EXPECT_NE(std::find(kit.journal.begin(), kit.journal.end(), "StopPlayout(0)"),
              kit.journal.end());
}

// A refused description stops a channel that was sending. The second refusal comes from a payload
// missing from kList.
TEST_F(ApplyTest, RefusedDescriptionsLeaveTheChannelSilent) {
    ApplyPeerDescription(call, Peer("m=audio 4000 RTP/AVP 0\r\n"), kList, sdp::ApplySettings{},
                         HoldState{}, rtcp);
    ASSERT_TRUE(call.channel.sending());
    EXPECT_FALSE(
        ApplyPeerDescription(call, MediaLevelOnly(), kList, sdp::ApplySettings{}, HoldState{}, rtcp)
            .accepted);
    EXPECT_FALSE(call.channel.sending());
    EXPECT_FALSE(ApplyPeerDescription(call, Peer("m=audio 4000 RTP/AVP 3\r\n"), kList,
                                      sdp::ApplySettings{}, HoldState{}, rtcp)
                     .accepted);
}

// A text with no key is refused without any interface call. A Play while already playing only
// queues and returns false. Poll reports the end once, after the read that follows the last
// sounding frame, and then deletes the player's channel; Stop on an idle player returns false.
TEST(TouchTonePlayer, PlaysQueuedKeysThenFinishes) {
    FakeKit kit;
    TouchTonePlayer player(kit.Interfaces(), nullptr);
    EXPECT_FALSE(player.Play("xyz")) << "no key in the text";
    EXPECT_TRUE(kit.journal.empty());
    EXPECT_TRUE(player.Play("1a#"));
    EXPECT_FALSE(player.Play("2")) << "already playing: only queued";
    EXPECT_EQ(kit.journal, (Journal{"CreateChannel()", "StartPlayout(0)", "PlayStream(0)"}));
    ASSERT_NE(kit.local_stream, nullptr);
    EXPECT_FALSE(player.Poll());
    std::int16_t frame[160];
    // Each read pulls one 160-sample frame of sizeof frame bytes from the player's stream.
    for (int i = 0; i < 45; ++i) kit.local_stream->Read(frame, sizeof frame);  // 3 keys
    EXPECT_FALSE(player.Poll()) << "the last read still sounded";
    kit.local_stream->Read(frame, sizeof frame);
    EXPECT_TRUE(player.Poll());
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(kit.journal.back(), "DeleteChannel(0)");
    EXPECT_FALSE(player.Stop());
}

// Stop returns true while playing, removes the stream and drops the queued keys, so a later Play
// starts afresh.
TEST(TouchTonePlayer, StopEndsAtOnceAndEmptiesTheQueue) {
    FakeKit kit;
    TouchTonePlayer player(kit.Interfaces(), nullptr);
    ASSERT_TRUE(player.Play("123456789"));
    EXPECT_TRUE(player.Stop());
    EXPECT_EQ(kit.local_stream, nullptr);
    EXPECT_TRUE(player.Play("1")) << "a new start after a stop";
}

// While the kit refuses channels, every Play fails and queues nothing. After channels are allowed
// again, the single key finishes within 16 frames.
TEST(TouchTonePlayer, NothingPilesUpWithoutAChannel) {
    FakeKit kit;
    kit.refuse_channels = true;
    TouchTonePlayer player(kit.Interfaces(), nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(player.Play("1"));
    kit.refuse_channels = false;
    EXPECT_TRUE(player.Play("1"));
    std::int16_t frame[160];
    for (int i = 0; i < 16; ++i) kit.local_stream->Read(frame, sizeof frame);
    EXPECT_TRUE(player.Poll()) << "only the one key was queued";
}

}  // namespace
}  // namespace telvane::session
