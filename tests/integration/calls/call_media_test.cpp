/*
 * Runs one real call between the engine's session and media layers and a baresip peer, then checks
 * the audio in both directions and a DTMF digit. The voice kit runs on its file device: a tone
 * file is its microphone and its loudspeaker output is written to a file. The fixture is also the
 * InviteEvents sink. It builds offers from the kit's codecs and applies the peer's SDP to the
 * single CallMedia. SetUp initialises the kit, sets up the channel and opens the sessions on the
 * libre loop thread, all before the test touches them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/libre.h"
#include "kit_instance.h"
#include "libre_loop.h"
#include "media/call_media.h"
#include "media/channel_setup.h"
#include "peers/baresip.h"
#include "peers/temp_dir.h"
#include "peers/wav.h"
#include "sdp/local_description.h"
#include "sdp/sdp_text.h"
#include "session/apply_peer_media.h"
#include "session/invite_sessions.h"

namespace telvane::session {
namespace {

using namespace std::chrono_literals;

// Two distinct frequencies, so each recording shows which side a sound came from.
constexpr double kOurToneHz = 700;
constexpr double kFarToneHz = 1000;

// Hands the media layer the kit's interface pointers, one field for each kit interface.
media::KitInterfaces Interfaces(voicekit::testing::KitInstance& kit) {
    media::KitInterfaces interfaces;
    interfaces.base = kit.base;
    interfaces.codec = kit.codec;
    interfaces.file = kit.file;
    interfaces.dtmf = kit.dtmf;
    interfaces.external_media = kit.media;
    interfaces.rtp_rtcp = kit.rtp;
    interfaces.volume = kit.volume;
    return interfaces;
}

// Lists every codec the kit reports, skipping any index GetCodec fails on, as payload type, name,
// clock rate and packet size for the SDP offer.
std::vector<sdp::ListCodec> KitCodecs(voicekit::VECodec* codec) {
    std::vector<sdp::ListCodec> list;
    for (int index = 0; index < codec->NumOfCodecs(); ++index) {
        voicekit::CodecInst inst{};
        if (codec->GetCodec(index, inst) < 0) continue;
        list.push_back({inst.pltype, inst.plname, inst.plfreq, inst.pacsize});
    }
    return list;
}

// One call of the engine's media against baresip: the session adapter
// carries the descriptions, the media pieces drive a real kit on its file
// device.
class CallMediaTest : public ::testing::Test, public InviteEvents {
  protected:
    void SetUp() override {
        // The tone is written before the file device is pointed at it, because the device reads
        // the microphone from this file. The loudspeaker file is the kit's output, read back at
        // the end of the test.
        peers::WriteToneWav(dir.path() / "microphone.wav", kOurToneHz, 30, 16000);
        ASSERT_EQ(kit.hardware->SetAudioDevice(voicekit::AudioDeviceKind::kFile,
                                               (dir.path() / "microphone.wav").c_str(),
                                               (dir.path() / "loudspeaker.wav").c_str()),
                  0);
        ASSERT_EQ(kit.base->Init(), 0);
        codecs = KitCodecs(kit.codec);
        call = std::make_unique<media::CallMedia>(Interfaces(kit), nullptr);
        media::ChannelSettings settings;
        settings.rtp_port_min = 0;
        settings.microphone_muted = false;
        ASSERT_EQ(media::SetUpChannel(call->channel, settings), 0);
        loop = std::make_unique<testing::LibreLoop>();
        // Sessions live on the loop's thread, so Open runs through Run, as does every later use of
        // sessions or call in the test.
        loop->Run([&] { ASSERT_EQ(sessions.Open(loop->stack(), this), 0); });
    }
    // Undoes SetUp in reverse. Sessions close on the loop before the loop goes, and the CallMedia
    // is destroyed before the kit it uses is terminated.
    void TearDown() override {
        loop->Run([&] { sessions.Close(); });
        loop.reset();
        call.reset();
        kit.base->Terminate();
    }

    // An offer at the loopback address with the channel's receive port and all the kit's codecs,
    // built afresh each time it is asked for.
    std::string Offer() {
        sdp::LocalSide local;
        local.local_address = "127.0.0.1";
        local.rtp_port = call->channel.receive_port();
        local.codecs = codecs;
        return sdp::ToText(sdp::BuildOffer(local));
    }

    void OnProgress(int, const sip_msg&, const std::string&) override {}
    // Returns false for SDP that does not parse. Otherwise the peer's description is applied to
    // the call, and its accepted flag is the answer.
    bool OnPeerDescription(int, const std::string& text, bool) override {
        const std::optional<sdp::Session> peer = sdp::Parse(text);
        if (!peer) return false;
        return ApplyPeerDescription(*call, *peer, codecs, sdp::ApplySettings{}, HoldState{},
                                    RtcpSettings{true, "tester"})
            .accepted;
    }
    std::string LocalDescription(int) override { return Offer(); }
    void OnEstablished(int, const sip_msg&) override { established = true; }
    void OnClosed(int, int, const sip_msg*) override { closed = true; }
    void OnIncoming(const sip_msg&) override {}

    peers::TempDir dir;
    voicekit::testing::KitInstance kit;
    std::vector<sdp::ListCodec> codecs;
    std::unique_ptr<media::CallMedia> call;
    std::unique_ptr<testing::LibreLoop> loop;
    InviteSessions sessions;
    bool established = false;
    bool closed = false;
};

TEST_F(CallMediaTest, VoiceBothWaysRecordedAndDigitsAsTelephoneEvents) {
    peers::BaresipOptions options;
    options.tone_hz = kFarToneHz;
    peers::Baresip far(options);
    OutgoingInvite invite;
    invite.target_uri = far.contact_uri();
    invite.from_uri = "sip:1001@127.0.0.1:" + std::to_string(loop->port());
    invite.contact_user = "1001";
    invite.sdp_offer = Offer();
    // 0x101 is the id the session knows this call by; End uses the same id.
    loop->Run([&] { ASSERT_EQ(sessions.Connect(0x101, invite), 0); });
    // OnEstablished sets established on the loop thread. WaitFor polls it for up to 5 s, and
    // baresip's log is printed on failure.
    ASSERT_TRUE(loop->WaitFor([&] { return established; }, 5s)) << far.Log();
    ASSERT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 3s));

    const auto recording = dir.path() / "call.wav";
    loop->Run([&] {
        EXPECT_TRUE(call->channel.sending());
        EXPECT_FALSE(call->in_band_dtmf);
        ASSERT_TRUE(media::StartRecording(*call, recording.string(),
                                          media::CallRecorder::Format::kMuLawStereo));
    });
    // Lets voice run into the recording for a while before the digit is sent.
    std::this_thread::sleep_for(1500ms);
    loop->Run([&] { EXPECT_EQ(media::SendDtmf(*call, '5'), 0); });
    const std::optional<std::string> digit = far.WaitEvent("CALL_DTMF_START", 3s);
    ASSERT_TRUE(digit) << far.Log();
    // The digit must reach baresip as the same key it was sent as.
    EXPECT_EQ(peers::JsonField(*digit, "param"), "5");
    std::this_thread::sleep_for(500ms);
    loop->Run([&] {
        media::StopRecording(*call);
        sessions.End(0x101);
    });
    ASSERT_TRUE(far.WaitEvent("CALL_CLOSED", 3s));

    // Our recording: the microphone on the left, what came from baresip on
    // the right.
    const std::optional<peers::WavData> ours = peers::ReadWav(recording);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->sample_rate, 8000);
    EXPECT_GT(peers::ToneShare(ours->samples, 8000, kOurToneHz), 0.5);
    // What baresip received holds our tone.
    const std::optional<peers::WavData> received = far.Received();
    ASSERT_TRUE(received) << "no recording of what baresip received";
    EXPECT_GT(peers::SteadyToneShare(*received, kOurToneHz), 0.5);
    // What we played out holds baresip's tone.
    kit.base->Terminate();
    const std::optional<peers::WavData> heard = peers::ReadWav(dir.path() / "loudspeaker.wav");
    ASSERT_TRUE(heard);
    // Needs more than 16000 samples, so that dropping 8000 at the start and 4000 at the end, where
    // set-up and hang-up fall, still leaves a middle to measure.
    ASSERT_GT(heard->samples.size(), 16000u);
    const std::vector<float> heard_middle(heard->samples.begin() + 8000,
                                          heard->samples.end() - 4000);
    EXPECT_GT(peers::ToneShare(heard_middle, heard->sample_rate, kFarToneHz), 0.5);
}

}  // namespace
}  // namespace telvane::session
