/*
 * Tests the channel layer (ChannelContext, SetUpChannel and the DTMF, media-hook and file helpers)
 * against FakeKit. They check the kit's journal of channel calls and the lines sent to the KitLog.
 * FakeKit binds real UDP sockets for each receiver, so the port tests see pairs they allocated
 * earlier as taken. Most tests clear the journal after set-up so that only the calls under test
 * are compared.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fake_kit.h"
#include "media/call_media.h"
#include "media/channel_setup.h"
#include "media/rtp_port_probe.h"

namespace telvane::media {
namespace {

using Journal = std::vector<std::string>;

// Each test gets a fresh kit, so channel numbers start at 0 and the journal starts empty.
class ChannelTest : public ::testing::Test {
  protected:
    FakeKit kit;
    std::vector<std::string> log;
    // Collects every log line into log, which the tests search for the traces of kit calls.
    KitLog Logger() {
        return [this](const std::string& line) { log.push_back(line); };
    }
};

TEST_F(ChannelTest, SettersCallTheKitOnlyForChanges) {
    ChannelContext context(kit.Interfaces(), Logger());
    // Setters refuse with -1 until Create has made a channel.
    EXPECT_EQ(context.SetSending(true), -1) << "no channel yet";
    ASSERT_EQ(context.Create(), 0);
    context.SetReceivePort(ProbeRtpPorts(0));
    // Cleared so that the expected journal holds only the setter calls. A repeated destination,
    // sending or listening call appears once, while playout appears twice.
    kit.journal.clear();

    context.SetSendDestination("127.0.0.2", 4000);
    context.SetSendDestination("127.0.0.2", 4000);
    context.SetSending(true);
    context.SetSending(true);
    context.SetListening(true);
    context.SetListening(true);
    // Playout is stated to the kit every time.
    context.SetPlayout(true);
    context.SetPlayout(true);
    EXPECT_EQ(kit.journal, (Journal{"SetSendDestination(0,4000,127.0.0.2)", "StartSend(0)",
                                    "StartListen(0)", "StartPlayout(0)", "StartPlayout(0)"}));

    kit.journal.clear();
    // A new destination while sending pauses the sending around the change.
    context.SetSendDestination("127.0.0.3", 4002);
    // The journal after this point holds what holding and releasing produce. Everything stops, and
    // the receiver is rebound to the same receive_port. Only playout and sending restart.
    context.SetHeld(true);
    context.SetSending(true);
    context.SetListening(true);  // already listening; held listening is off
    context.SetHeld(false);
    EXPECT_EQ(kit.journal[0], "StopSend(0)");
    EXPECT_EQ(kit.journal[1], "SetSendDestination(0,4002,127.0.0.3)");
    EXPECT_EQ(kit.journal[2], "StartSend(0)");
    EXPECT_EQ(Journal(kit.journal.begin() + 3, kit.journal.end()),
              (Journal{"StopPlayout(0)", "StopSend(0)", "StopListen(0)",
                       "SetLocalReceiver(0," + std::to_string(context.receive_port()) + ")",
                       "StartPlayout(0)", "StartSend(0)"}));
    EXPECT_FALSE(context.listening());
}

TEST_F(ChannelTest, SetUpProbesEvenPairsAndMapsPayloadTypes) {
    kit.codecs = {Codec(0, "PCMU"), Codec(101, "iLBC"), Codec(106, "telephone-event"),
                  Codec(13, "CN")};
    const int base = ProbeRtpPorts(20000);
    ASSERT_GT(base, 0);
    // The odd neighbour taken: the pair is not used.
    const int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(base + 1));
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    ChannelContext context(kit.Interfaces(), Logger());
    ChannelSettings settings;
    // The probe therefore begins at base, meets the odd port bound above, and must settle on
    // base+2 or higher.
    settings.rtp_port_min = base + 1;  // an odd start counts from the even below
    settings.scramble_media = true;
    ASSERT_EQ(SetUpChannel(context, settings), 0);
    EXPECT_GE(context.receive_port(), base + 2);
    EXPECT_EQ(context.receive_port() % 2, 0);
    EXPECT_EQ(kit.journal[0], "CreateChannel()");
    EXPECT_EQ(kit.journal[1], "Encryption(0,on)");
    EXPECT_EQ(kit.journal[2], "Mute(0,on)");
    // The codec list gives iLBC type 101 and telephone-event 106, and the set-up remaps the
    // receive types so iLBC takes 127 and telephone-event takes 101.
    EXPECT_EQ(
        Journal(kit.journal.end() - 2, kit.journal.end()),
        (Journal{"SetRecPayloadType(0,iLBC,127)", "SetRecPayloadType(0,telephone-event,101)"}));
    // The log traces the codec read at index 1 with the fields that Codec() filled in.
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "GIPSVE_GetCodec(1,...) returns pltype=101 plname=iLBC plfreq=8000 "
                        "pacsize=160 channels=1 rate=0"),
              log.end());
    ::close(blocker);
}

TEST_F(ChannelTest, PortRangeRunsOutAndChannelsFail) {
    const int base = ProbeRtpPorts(30000);
    ASSERT_GT(base, 0);
    ChannelSettings settings;
    settings.rtp_port_min = base;
    // Ports base to base+3 hold exactly two even/odd pairs, one for each of the first two
    // channels, so the third finds none.
    settings.rtp_port_max = base + 3;
    ChannelContext first(kit.Interfaces(), Logger());
    ChannelContext second(kit.Interfaces(), Logger());
    ChannelContext third(kit.Interfaces(), Logger());
    EXPECT_EQ(SetUpChannel(first, settings), 0);
    EXPECT_EQ(SetUpChannel(second, settings), 0);
    EXPECT_EQ(first.receive_port(), base);
    EXPECT_EQ(second.receive_port(), base + 2);
    EXPECT_EQ(SetUpChannel(third, settings), VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE);
    EXPECT_FALSE(third.has_channel());

    // A fresh set-up of the first call releases its old pair before probing.
    EXPECT_EQ(SetUpChannel(first, settings), 0);
    EXPECT_EQ(first.receive_port(), base);

    // With CreateChannel answering -1, the set-up reports the create failure instead of a port
    // error.
    kit.refuse_channels = true;
    EXPECT_EQ(SetUpChannel(third, settings), VRX_ERR_FAILED_TO_CREATE_CHANNEL);
}

TEST_F(ChannelTest, SystemChosenPortsArePairs) {
    for (int round = 0; round < 20; ++round) {
        // Starts of 0 and 1 alternate. Each must yield an even port of at least 1024 whose odd
        // neighbour can still be bound.
        const int port = ProbeRtpPorts(round % 2);
        ASSERT_GE(port, 1024);
        EXPECT_EQ(port % 2, 0);
        EXPECT_EQ(ProbePort(port + 1, false), port + 1);
    }
    ChannelContext context(kit.Interfaces(), Logger());
    ChannelSettings settings;
    settings.rtp_port_min = 0;
    EXPECT_EQ(SetUpChannel(context, settings), 0);
    EXPECT_EQ(context.receive_port() % 2, 0);
}

TEST_F(ChannelTest, DtmfKeysAndBand) {
    CallMedia call(kit.Interfaces(), Logger());
    // Keys need a channel. Out of band, '#' is sent as event 11 and '!' as 16. With in_band_dtmf
    // set, '0' goes in band as 0, and 'x' and '\0' are refused without any kit call.
    EXPECT_EQ(SendDtmf(call, '1'), -1) << "no channel";
    call.channel.Create();
    kit.journal.clear();
    EXPECT_EQ(SendDtmf(call, '#'), 0);
    EXPECT_EQ(SendDtmf(call, '!'), 0);
    call.in_band_dtmf = true;
    EXPECT_EQ(SendDtmf(call, '0'), 0);
    EXPECT_EQ(SendDtmf(call, 'x'), -1);
    EXPECT_EQ(SendDtmf(call, '\0'), -1);
    EXPECT_EQ(kit.journal, (Journal{"SendDTMF(0,11,out,160,10)", "SendDTMF(0,16,out,160,10)",
                                    "SendDTMF(0,0,in,160,10)"}));
    EXPECT_EQ(log.back(), "GIPSVE_SendDTMF(0,0,0) returns 0");
}

// Hold the last call of Hook so the test can see which call id and kind reached it.
int g_hook_calls = 0;
int g_hook_call_id = 0;
int g_hook_kind = 0;
void Hook(int call_id, int kind, std::int16_t* samples, int count, int) {
    ++g_hook_calls;
    g_hook_call_id = call_id;
    g_hook_kind = kind;
    // Marks every sample, so the test can see that the hook wrote into the frame it was given.
    for (int i = 0; i < count; ++i) samples[i] = 7;
}

TEST_F(ChannelTest, MediaHookReachesTheEngineHook) {
    CallMedia call(kit.Interfaces(), Logger());
    // Refused before a channel exists and for hook slot 2. Slot 1 registers call.hooks[1] with the
    // kit.
    EXPECT_EQ(SetMediaProcessHook(call, 0x101, 0, voicekit::kRecordingPerChannel, 3), VRX_FAILED);
    call.channel.Create();
    EXPECT_EQ(SetMediaProcessHook(call, 0x101, 2, voicekit::kRecordingPerChannel, 3), VRX_FAILED);
    ASSERT_EQ(SetMediaProcessHook(call, 0x101, 1, voicekit::kPlaybackPerChannel, 3), 0);
    ASSERT_EQ(kit.hook, &call.hooks[1]);

    short frame[160] = {};
    // The engine-wide hook starts cleared, so a frame passed through call.hooks[1] reaches nothing
    // until Hook is stored.
    EngineMediaHook().store(nullptr);
    kit.hook->Process(0, frame, 160, 16000);
    EXPECT_EQ(g_hook_calls, 0) << "no engine hook set";
    EngineMediaHook().store(&Hook);
    kit.hook->Process(0, frame, 160, 16000);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(g_hook_call_id, 0x101);
    EXPECT_EQ(g_hook_kind, 3);
    EXPECT_EQ(frame[159], 7);

    // A kind of 0 stops forwarding even with an engine hook set. The engine hook is then cleared
    // so that no later frame reaches Hook.
    call.hooks[1].kind.store(0);
    call.hooks[1].Process(0, frame, 160, 16000);
    EXPECT_EQ(g_hook_calls, 1) << "kind 0 is off";
    EngineMediaHook().store(nullptr);

    // Kind 0 passed through the setter unregisters the hook from the kit.
    EXPECT_EQ(SetMediaProcessHook(call, 0x101, 1, voicekit::kPlaybackPerChannel, 0), 0);
    EXPECT_EQ(kit.hook, nullptr);
    EXPECT_EQ(kit.journal.back(), "ExternalMedia(0,0,off)");
}

TEST_F(ChannelTest, WavPlaybackGoesToTheChannel) {
    ChannelContext context(kit.Interfaces(), Logger());
    // Playback needs a channel, and the loop flag reaches the kit.
    EXPECT_EQ(PlayWavFile(context, "/tmp/x.wav", false), -1);
    context.Create();
    EXPECT_EQ(PlayWavFile(context, "/tmp/x.wav", true), 0);
    EXPECT_EQ(kit.journal.back(), "PlayFile(0,/tmp/x.wav,loop)");
}

}  // namespace
}  // namespace telvane::media
