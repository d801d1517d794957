/*
 * Declares the concrete class behind each public voice kit interface. Each class derives from
 * CountedInterface over its public interface and overrides that interface's pure virtuals. None
 * owns any state beyond a reference to one KitCore, except DtmfApi's feedback flag. So all the
 * interfaces of one instance share that core's api mutex, error state, media engine and channels,
 * and the core must outlive each of them. The method bodies in the api source files follow one
 * pattern: lock, resolve the channel or the media engine through the core, check the arguments,
 * then forward.
 */
#pragma once

#include "kit/counted_interface.h"
#include "kit/kit_core.h"
#include "voicekit/voicekit.h"

namespace voicekit {

// The eleven interfaces of one kit instance, each a thin layer that checks
// its arguments and hands the work to the kit's core.

class BaseApi final : public CountedInterface<VEBase> {
  public:
    // Only binds the core; nothing starts until Init, which forwards to KitCore::Init.
    explicit BaseApi(KitCore& core) : m_core(core) {}
    int Init() override;
    int Terminate() override;
    // Copies the version text into a caller buffer of length bytes, truncating it and always
    // terminating it.
    int GetVersion(char* version, int length) override;
    // Answers the fixed capacity MediaEngine::kMaxChannels, not the number of channels that exist.
    int GetNoOfChannels() override;
    int LastError() override;
    int CreateChannel() override;
    int DeleteChannel(int channel) override;
    int SetLocalReceiver(int channel, int port, int rtcp_port, const char* ip,
                         const char* multicast_ip) override;
    int SetSendDestination(int channel, int port, const char* ip, int source_port,
                           int rtcp_port) override;
    int StartListen(int channel) override;
    int StopListen(int channel) override;
    int StartPlayout(int channel) override;
    int StopPlayout(int channel) override;
    int StartSend(int channel) override;
    int StopSend(int channel) override;
    int SetConferenceStatus(int channel, bool enable, bool include_csrcs,
                            bool include_voice) override;

  private:
    // Shared with every other interface of the same instance and never owned here.
    KitCore& m_core;
};

// Checks codec requests against the codec table before they reach a channel's sender.
class CodecApi final : public CountedInterface<VECodec> {
  public:
    explicit CodecApi(KitCore& core) : m_core(core) {}
    int NumOfCodecs() override;
    int GetCodec(int index, CodecInst& codec) override;
    int SetSendCodec(int channel, const CodecInst& codec) override;
    int SetRecPayloadType(int channel, const CodecInst& codec) override;
    int SetSendCNPayloadType(int channel, int type, int frequency) override;
    int SetVADStatus(int channel, bool enable, int mode, bool disable_dtx) override;

  private:
    KitCore& m_core;
};

// Kit-wide volumes live on the media engine; mute and output scaling live on each channel. Level
// reads skip the api mutex.
class VolumeControlApi final : public CountedInterface<VEVolumeControl> {
  public:
    explicit VolumeControlApi(KitCore& core) : m_core(core) {}
    int SetInputMute(int channel, bool enable) override;
    int GetInputMute(int channel, bool& enabled) override;
    int SetSpeakerVolume(unsigned int volume) override;
    int GetSpeakerVolume(unsigned int& volume) override;
    int SetMicVolume(unsigned int volume) override;
    int GetMicVolume(unsigned int& volume) override;
    int GetSpeechInputLevel(unsigned int& level) override;
    int GetSpeechOutputLevel(int channel, unsigned int& level) override;
    int SetChannelOutputVolumeScaling(int channel, float scaling) override;
    int GetChannelOutputVolumeScaling(int channel, float& scaling) override;

  private:
    KitCore& m_core;
};

// Per-channel RTCP switch, CNAME, call statistics and refused packet count.
class RtpRtcpApi final : public CountedInterface<VERTP_RTCP> {
  public:
    explicit RtpRtcpApi(KitCore& core) : m_core(core) {}
    int SetRTCPStatus(int channel, bool enable) override;
    int GetRTCPStatus(int channel, bool& enabled) override;
    int SetRTCP_CNAME(int channel, const char* cname) override;
    int GetRTCPStatistics(int channel, CallStatistics& statistics) override;
    int GetRefusedPackets(int channel, std::uint32_t& packets) override;

  private:
    KitCore& m_core;
};

// Holds one Encryption object for the whole kit in the core, plus an on/off switch per channel.
class EncryptionApi final : public CountedInterface<VEEncryption> {
  public:
    explicit EncryptionApi(KitCore& core) : m_core(core) {}
    int InitEncryption(Encryption* encryption) override;
    int SetEncryptionStatus(int channel, bool enable) override;

  private:
    KitCore& m_core;
};

// Queues out-of-band events or in-band tones on a sending channel, optionally with a local
// feedback tone.
class DtmfApi final : public CountedInterface<VEDTMF> {
  public:
    explicit DtmfApi(KitCore& core) : m_core(core) {}
    int SendDTMF(int channel, int event, bool out_of_band, int length_ms,
                 int attenuation_db) override;
    int SetSendDTMFPayloadType(int channel, unsigned char type) override;
    int SetDTMFFeedbackStatus(bool enable, bool direct_feedback) override;

  private:
    KitCore& m_core;
    // Written by SetDTMFFeedbackStatus without the api mutex and read by SendDTMF under it. Being
    // atomic keeps that unlocked write and the read well defined. Starts off.
    std::atomic<bool> m_feedback{false};
};

// File and stream playout per channel, plus recording of a channel's playout or of the microphone
// into an OutStream.
class FileApi final : public CountedInterface<VEFile> {
  public:
    explicit FileApi(KitCore& core) : m_core(core) {}
    int StartPlayingFileLocally(int channel, const char* file_name, bool loop, int format,
                                float volume_scaling, int start_ms, int stop_ms) override;
    int StartPlayingFileLocally(int channel, InStream* stream, int format, float volume_scaling,
                                int start_ms, int stop_ms) override;
    int StopPlayingFileLocally(int channel) override;
    int IsPlayingFileLocally(int channel) override;
    int StartRecordingPlayout(int channel, OutStream* stream,
                              const CodecInst* compression) override;
    int StopRecordingPlayout(int channel) override;
    int StartRecordingMicrophone(OutStream* stream, const CodecInst* compression) override;
    int StopRecordingMicrophone() override;

  private:
    KitCore& m_core;
};

// Attaches caller MediaProcess hooks to one channel's playout or recording path.
class ExternalMediaApi final : public CountedInterface<VEExternalMedia> {
  public:
    explicit ExternalMediaApi(KitCore& core) : m_core(core) {}
    int SetExternalMediaProcessing(ProcessingType type, int channel, bool enable,
                                   MediaProcess* process) override;

  private:
    KitCore& m_core;
};

// Passes datagram hooks to the core.
class NetworkApi final : public CountedInterface<VENetwork> {
  public:
    explicit NetworkApi(KitCore& core) : m_core(core) {}
    int RegisterDatagramHooks(DatagramHooks* hooks) override;

  private:
    KitCore& m_core;
};

// Echo canceller and gain control settings.
class VqeApi final : public CountedInterface<VEVQE> {
  public:
    explicit VqeApi(KitCore& core) : m_core(core) {}
    int SetECStatus(bool enable, int mode, int reserved, int suppression_db) override;
    int GetECStatus(bool& enabled, int& mode) override;
    int SetAGCStatus(bool enable, int mode) override;
    int GetAGCStatus(bool& enabled, int& mode) override;

  private:
    KitCore& m_core;
};

// Device choice and counts, all forwarded to the core.
class HardwareApi final : public CountedInterface<VEHardware> {
  public:
    explicit HardwareApi(KitCore& core) : m_core(core) {}
    int SetAudioDevice(AudioDeviceKind kind, const char* input_wav,
                       const char* output_wav) override;
    int GetNumOfSoundDevices(int& recording, int& playout) override;
    int SetSoundDevices(int recording_index, int playout_index, int reserved1, int reserved2,
                        int reserved3) override;

  private:
    KitCore& m_core;
};

}  // namespace voicekit
