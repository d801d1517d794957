#include <gtest/gtest.h>

#include <cstring>

#include "voicekit/voicekit.h"

namespace voicekit {
namespace {

TEST(KitSurface, InterfacesAreTakenAndReleasedAroundTheInstance) {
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
    EXPECT_EQ(VEBase::GetInterface(nullptr), nullptr);

    ASSERT_EQ(hardware->SetAudioDevice(AudioDeviceKind::kNull), 0);
    ASSERT_EQ(base->Init(), 0);
    EXPECT_GT(base->GetNoOfChannels(), 31);
    char version[128];
    EXPECT_EQ(base->GetVersion(version, sizeof version), 0);
    EXPECT_NE(std::strstr(version, "voicekit"), nullptr);
    EXPECT_LT(base->GetVersion(version, 4), 0);
    EXPECT_EQ(base->LastError(), kInvalidArgument);

    // Still held: the instance refuses to go.
    EXPECT_FALSE(VoiceEngine::Delete(engine));
    EXPECT_NE(engine, nullptr);

    EXPECT_EQ(base->Terminate(), 0);
    for (VEInterface* i : std::initializer_list<VEInterface*>{
             codec, volume, rtp, encryption, dtmf, file, media, network, vqe, hardware}) {
        EXPECT_EQ(i->Release(), 0);
    }
    EXPECT_EQ(base->Release(), 0);
    EXPECT_EQ(base->Release(), -1);
    EXPECT_TRUE(VoiceEngine::Delete(engine));
    EXPECT_EQ(engine, nullptr);
}

}  // namespace
}  // namespace voicekit
