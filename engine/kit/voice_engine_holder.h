/*
 * Declares the holder that owns one kit engine and its interface pointers. The constructor fills
 * the pointers, the destructor releases them, and the overrides forward through them.
 */
#pragma once

#include <voicekit/voicekit.h>

#include "kit/voice_kit.h"

namespace telvane {

// The kit instance with its eleven interfaces, taken at Init and given back
// at Terminate (the base last, then the instance). A call through a missing
// interface answers -1.
class VoiceEngineHolder final : public VoiceKit {
  public:
    // Each pointer starts null and stays null when its lookup fails, so readers of interfaces()
    // must check each one before use.
    struct Interfaces {
        voicekit::VEBase* base = nullptr;
        voicekit::VECodec* codec = nullptr;
        voicekit::VEVolumeControl* volume = nullptr;
        voicekit::VERTP_RTCP* rtp_rtcp = nullptr;
        voicekit::VEEncryption* encryption = nullptr;
        voicekit::VEDTMF* dtmf = nullptr;
        voicekit::VEFile* file = nullptr;
        voicekit::VEExternalMedia* external_media = nullptr;
        voicekit::VENetwork* network = nullptr;
        voicekit::VEVQE* vqe = nullptr;
        voicekit::VEHardware* hardware = nullptr;
    };

    VoiceEngineHolder();
    ~VoiceEngineHolder() override;
    // Copying is deleted because the destructor releases the interfaces and deletes the engine;
    // two copies would do both twice.
    VoiceEngineHolder(const VoiceEngineHolder&) = delete;
    VoiceEngineHolder& operator=(const VoiceEngineHolder&) = delete;

    // The pointers are borrowed and are valid only while this holder lives.
    const Interfaces& interfaces() const { return m_interfaces; }

    int Init() override;
    int Terminate() override;
    int MaxChannels() override;
    int SetDtmfFeedback(bool on) override;
    int NumOfCodecs() override;
    int GetCodec(int index, KitCodec& codec) override;
    int SetEcStatus(bool on, int mode) override;
    int GetEcStatus(bool& on, int& mode) override;
    int SetAgcStatus(bool on) override;
    int GetAgcStatus(bool& on) override;
    int LastError() override;
    int GetVersion(char* buffer, int size) override;
    int SetSpeakerVolume(unsigned volume) override;
    int GetSpeakerVolume(unsigned& volume) override;
    int SetMicVolume(unsigned volume) override;
    int GetMicVolume(unsigned& volume) override;
    int GetSpeechInputLevel(unsigned& level) override;
    int GetSpeechOutputLevel(int channel, unsigned& level) override;
    int SetSoundDevices(int recording, int playout) override;
    int SetDatagramHooks(voicekit::DatagramHooks* hooks) override;
    media::KitInterfaces MediaInterfaces() const override;

  private:
    // Owned: created in the constructor and deleted in the destructor; null when creation failed.
    voicekit::VoiceEngine* m_engine = nullptr;
    Interfaces m_interfaces;
};

}  // namespace telvane
