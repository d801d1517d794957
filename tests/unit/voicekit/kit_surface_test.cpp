/*
 * Tests the kit's public surface on the null audio device: taking interfaces from an engine
 * instance and releasing them, the codec table's contents, the error left in LastError by each
 * failing call, refusal of a taken receive port, and the channel table's capacity and slot reuse.
 * The fixture fetches six interfaces and selects the null device in SetUp, before any test calls
 * Init. TearDown releases those interfaces, base last, and then deletes the engine. Each failure
 * is checked as a negative return followed by LastError on the base interface.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "voicekit/voicekit.h"

namespace voicekit {
namespace {

TEST(KitSurface, InterfacesAreTakenAndReleasedAroundTheInstance) {
    // Every interface fetched below is released once at the end; Delete only succeeds after that.
    VoiceEngine* engine = VoiceEngine::Create();
    ASSERT_NE(engine, nullptr);
    VEBase* base = VEBase::GetInterface(engine);
    VECodec* codec = VECodec::GetInterface(engine);
    VEVolumeControl* volume = VEVolumeControl::GetInterface(engine);
    VERTP_RTCP* rtp = VERTP_RTCP::GetInterface(engine);
    VEEncryption* encryption = VEEncryption::GetInterface(engine);
    VEDTMF* dtmf = VEDTMF::GetInterface(engine);
    VEFile* file = VEFile::GetInterface(engine);
    VEExternalMedia* media = VEExternalMedia::GetInterface(engine);
    VENetwork* network = VENetwork::GetInterface(engine);
    VEVQE* vqe = VEVQE::GetInterface(engine);
    VEHardware* hardware = VEHardware::GetInterface(engine);
    for (VEInterface* i : std::initializer_list<VEInterface*>{
             base, codec, volume, rtp, encryption, dtmf, file, media, network, vqe, hardware}) {
        ASSERT_NE(i, nullptr);
    }
    // GetInterface on a null engine gives null rather than an interface.
    EXPECT_EQ(VEBase::GetInterface(nullptr), nullptr);

    // The null device is chosen before Init, as the fixture's SetUp also does.
    ASSERT_EQ(hardware->SetAudioDevice(AudioDeviceKind::kNull), 0);
    ASSERT_EQ(base->Init(), 0);
    // The channel count must be at least 32; ChannelTableHoldsAsManyAsItSays fills exactly this
    // many.
    EXPECT_GT(base->GetNoOfChannels(), 31);
    char version[128];
    EXPECT_EQ(base->GetVersion(version, sizeof version), 0);
    EXPECT_NE(std::strstr(version, "voicekit"), nullptr);
    // A short buffer gets the text cut and terminated.
    std::memset(version, 'x', sizeof version);
    // A size of 4 leaves room for three characters plus the terminator, giving "voi". Byte 4 keeps
    // its 'x', so nothing past the given size is written.
    EXPECT_EQ(base->GetVersion(version, 4), 0);
    EXPECT_STREQ(version, "voi");
    EXPECT_EQ(version[4], 'x');
    // A size of 0 fails with kInvalidArgument, and so does a null buffer.
    EXPECT_LT(base->GetVersion(version, 0), 0);
    EXPECT_EQ(base->LastError(), kInvalidArgument);
    EXPECT_LT(base->GetVersion(nullptr, 10), 0);

    // Still held: the instance refuses to go.
    EXPECT_FALSE(VoiceEngine::Delete(engine));
    // A refused Delete leaves the caller's pointer as it was. A successful one sets it to null, as
    // the checks at the end show.
    EXPECT_NE(engine, nullptr);

    // Terminate comes before the interfaces are released.
    EXPECT_EQ(base->Terminate(), 0);
    for (VEInterface* i : std::initializer_list<VEInterface*>{
             codec, volume, rtp, encryption, dtmf, file, media, network, vqe, hardware}) {
        EXPECT_EQ(i->Release(), 0);
    }
    // Base goes last. A second Release on it returns -1 instead of 0.
    EXPECT_EQ(base->Release(), 0);
    EXPECT_EQ(base->Release(), -1);
    EXPECT_TRUE(VoiceEngine::Delete(engine));
    EXPECT_EQ(engine, nullptr);
}

}  // namespace
}  // namespace voicekit

namespace voicekit {
namespace {

// A kit on the null device with every interface at hand.
class KitApi : public ::testing::Test {
  protected:
    // Only the six interfaces the tests use are fetched. If the null device cannot be chosen, the
    // ASSERT stops the test before its body runs.
    void SetUp() override {
        engine = VoiceEngine::Create();
        base = VEBase::GetInterface(engine);
        codec = VECodec::GetInterface(engine);
        volume = VEVolumeControl::GetInterface(engine);
        encryption = VEEncryption::GetInterface(engine);
        hardware = VEHardware::GetInterface(engine);
        dtmf = VEDTMF::GetInterface(engine);
        ASSERT_EQ(hardware->SetAudioDevice(AudioDeviceKind::kNull), 0);
    }
    // Release and Delete results go unchecked. Tests end in different states: some never call
    // Init, others call Terminate.
    void TearDown() override {
        for (VEInterface* i :
             std::initializer_list<VEInterface*>{codec, volume, encryption, hardware, dtmf, base}) {
            i->Release();
        }
        VoiceEngine::Delete(engine);
    }
    // A linear scan of the codec table by payload name, using GetCodec to fill the entry in place.
    // An unknown name gives a zeroed CodecInst, so field checks on it fail instead of the lookup
    // stopping the test.
    CodecInst Codec(const char* name) {
        CodecInst found{};
        for (int i = 0; i < codec->NumOfCodecs(); ++i) {
            codec->GetCodec(i, found);
            if (std::strcmp(found.plname, name) == 0) return found;
        }
        return CodecInst{};
    }

    VoiceEngine* engine = nullptr;
    VEBase* base = nullptr;
    VECodec* codec = nullptr;
    VEVolumeControl* volume = nullptr;
    VEEncryption* encryption = nullptr;
    VEHardware* hardware = nullptr;
    VEDTMF* dtmf = nullptr;
};

TEST_F(KitApi, CodecTableListsItsSpeechCodecsTelephoneEventAndComfortNoise) {
    // Seven entries: five speech codecs plus telephone-event and CN. That makes 7 the first index
    // out of range.
    ASSERT_EQ(codec->NumOfCodecs(), 7);
    const CodecInst pcmu = Codec("PCMU");
    EXPECT_EQ(pcmu.pltype, 0);
    EXPECT_EQ(pcmu.plfreq, 8000);
    EXPECT_EQ(pcmu.pacsize, 160);
    EXPECT_EQ(pcmu.channels, 1);
    EXPECT_EQ(pcmu.rate, 64000);
    EXPECT_EQ(Codec("PCMA").pltype, 8);
    // iLBC's own packet is a 30 ms frame (its SDP mode=30).
    const CodecInst ilbc = Codec("iLBC");
    EXPECT_EQ(ilbc.pltype, 102);
    // 240 samples at 8000 Hz is 30 ms.
    EXPECT_EQ(ilbc.pacsize, 240);
    EXPECT_EQ(ilbc.rate, 13300);
    EXPECT_EQ(Codec("telephone-event").pltype, 101);
    EXPECT_EQ(Codec("CN").pltype, 13);
    const CodecInst g729 = Codec("G729");
    EXPECT_EQ(g729.pltype, 18);
    // 160 samples is 20 ms for G.729. G.723.1 below uses 240 samples, 30 ms.
    EXPECT_EQ(g729.pacsize, 160);
    EXPECT_EQ(g729.rate, 8000);
    const CodecInst g723 = Codec("G723");
    EXPECT_EQ(g723.pltype, 4);
    EXPECT_EQ(g723.pacsize, 240);
    EXPECT_EQ(g723.rate, 6300);
    CodecInst out{};
    // Indices outside 0..6 fail.
    EXPECT_LT(codec->GetCodec(7, out), 0);
    EXPECT_LT(codec->GetCodec(-1, out), 0);
}

TEST_F(KitApi, OperationsAnswerFailuresWithTheirReason) {
    // Before Init.
    EXPECT_LT(base->CreateChannel(), 0);
    EXPECT_EQ(base->LastError(), kNotInitialized);
    ASSERT_EQ(base->Init(), 0);
    EXPECT_EQ(base->Init(), 0);
    const int channel = base->CreateChannel();
    ASSERT_GE(channel, 0);

    struct Case {
        const char* name;
        std::function<int()> call;
        int error;
    };
    CodecInst pcmu = Codec("PCMU");
    CodecInst odd_packet = pcmu;
    // 100 samples is 12.5 ms of PCMU.
    odd_packet.pacsize = 100;
    CodecInst long_packet = pcmu;
    // 560 samples is 70 ms, over the 60 ms limit.
    long_packet.pacsize = 560;
    CodecInst ilbc_40ms = Codec("iLBC");
    // 320 samples is 40 ms, while iLBC takes only 20 or 30.
    ilbc_40ms.pacsize = 320;
    CodecInst event = Codec("telephone-event");
    CodecInst unknown = pcmu;
    std::strcpy(unknown.plname, "AMR");
    CodecInst g729_long = Codec("G729");
    // 800 samples is 100 ms, over G.729's 90 ms.
    g729_long.pacsize = 800;
    CodecInst g723_odd = Codec("G723");
    // 160 samples is 20 ms, not a whole number of 30 ms G.723.1 frames.
    g723_odd.pacsize = 160;
    const Case cases[] = {
        {"packet size the codec cannot take",
         [&] { return codec->SetSendCodec(channel, odd_packet); }, kInvalidPacketSize},
        {"packet longer than 60 ms", [&] { return codec->SetSendCodec(channel, long_packet); },
         kInvalidPacketSize},
        {"iLBC frames are 20 or 30 ms", [&] { return codec->SetSendCodec(channel, ilbc_40ms); },
         kInvalidPacketSize},
        {"not a speech codec", [&] { return codec->SetSendCodec(channel, event); }, kCodecNotValid},
        {"codec the kit lacks", [&] { return codec->SetSendCodec(channel, unknown); },
         kCodecNotValid},
        {"G.729 packet longer than 90 ms", [&] { return codec->SetSendCodec(channel, g729_long); },
         kInvalidPacketSize},
        {"G.723.1 packet not whole frames", [&] { return codec->SetSendCodec(channel, g723_odd); },
         kInvalidPacketSize},
        {"unknown channel", [&] { return base->StartPlayout(channel + 1); }, kChannelNotValid},
        {"negative channel", [&] { return volume->SetInputMute(-1, true); }, kChannelNotValid},
        {"destination not an address",
         [&] { return base->SetSendDestination(channel, 4000, "localhost"); }, kInvalidArgument},
        {"send without destination", [&] { return base->StartSend(channel); }, kDestinationNotSet},
        {"port out of range", [&] { return base->SetLocalReceiver(channel, 70000); },
         kInvalidArgument},
        {"DTMF while not sending", [&] { return dtmf->SendDTMF(channel, 1); }, kNotSending},
        {"CN at 16 kHz", [&] { return codec->SetSendCNPayloadType(channel, 98, 16000); },
         kInvalidArgument},
        {"conference of an unknown channel",
         [&] { return base->SetConferenceStatus(channel + 1, true); }, kChannelNotValid},
        {"output scaling of an unknown channel",
         [&] { return volume->SetChannelOutputVolumeScaling(channel + 1, 1.0f); },
         kChannelNotValid},
        {"encryption without an object",
         [&] { return encryption->SetEncryptionStatus(channel, true); }, kInvalidArgument},
        {"recording device outside the list", [&] { return hardware->SetSoundDevices(-2, -1); },
         kInvalidArgument},
        {"playout device outside the list", [&] { return hardware->SetSoundDevices(-1, 100000); },
         kInvalidArgument},
    };
    // Every case runs in turn on the same channel. LastError is read right after each call, before
    // the next case can change it.
    for (const Case& c : cases) {
        EXPECT_LT(c.call(), 0) << c.name;
        EXPECT_EQ(base->LastError(), c.error) << c.name;
    }
    // Accepted sizes, for contrast: PCMU at 20 and 40 ms, G.729 at 720 samples (the 90 ms limit
    // itself), and G.723.1 at 720 samples, three 30 ms frames.
    EXPECT_EQ(codec->SetSendCodec(channel, pcmu), 0);
    pcmu.pacsize = 320;
    EXPECT_EQ(codec->SetSendCodec(channel, pcmu), 0);
    CodecInst g729 = Codec("G729");
    g729.pacsize = 720;
    EXPECT_EQ(codec->SetSendCodec(channel, g729), 0);
    CodecInst g723 = Codec("G723");
    g723.pacsize = 720;
    EXPECT_EQ(codec->SetSendCodec(channel, g723), 0);
    EXPECT_EQ(base->DeleteChannel(channel), 0);
    // A channel already deleted cannot be deleted again.
    EXPECT_LT(base->DeleteChannel(channel), 0);
    EXPECT_EQ(base->Terminate(), 0);
}

TEST_F(KitApi, ReceivePortThatIsTakenIsRefused) {
    ASSERT_EQ(base->Init(), 0);
    const int first = base->CreateChannel();
    const int second = base->CreateChannel();
    ASSERT_GE(second, 0);
    int port = 0;
    // Even ports from 20000 are tried until one binds, so the test needs no fixed free port.
    for (port = 20000; port < 60000; port += 2) {
        if (base->SetLocalReceiver(first, port) == 0) break;
    }
    ASSERT_LT(port, 60000);
    // Binding the same channel to its own port again is accepted.
    EXPECT_EQ(base->SetLocalReceiver(first, port), 0) << "the same port again is no change";
    // A second channel asking for that port is refused with kPortUnavailable.
    EXPECT_LT(base->SetLocalReceiver(second, port), 0);
    EXPECT_EQ(base->LastError(), kPortUnavailable);
    EXPECT_LT(base->SetLocalReceiver(second, port + 2, port + 1), 0);
}

TEST_F(KitApi, ChannelTableHoldsAsManyAsItSays) {
    ASSERT_EQ(base->Init(), 0);
    const int count = base->GetNoOfChannels();
    // Channels are numbered from 0 in creation order, up to the reported count.
    for (int i = 0; i < count; ++i) ASSERT_EQ(base->CreateChannel(), i);
    // One more than the count fails with kTooManyChannels.
    EXPECT_LT(base->CreateChannel(), 0);
    EXPECT_EQ(base->LastError(), kTooManyChannels);
    // Deleting channel 5 frees its slot, and the next CreateChannel hands that number out again.
    EXPECT_EQ(base->DeleteChannel(5), 0);
    EXPECT_EQ(base->CreateChannel(), 5);
}

}  // namespace
}  // namespace voicekit
