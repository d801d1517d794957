/*
 * Defines each method listed here as an immediate refusal with kNotSupportedYet through the core's
 * error state, with no lock and no argument checks. The exceptions are NumOfCodecs, which answers
 * 0, and NetworkApi::RegisterDatagramHooks and HardwareApi::SetAudioDevice, which forward to the
 * core. The refusals return whatever Error().Fail answers, and every argument is ignored.
 */
#include "api/apis.h"

namespace voicekit {

// Reports an empty codec table without recording an error, so any GetCodec index is out of range.
int CodecApi::NumOfCodecs() { return 0; }
// Fails at once, without the index check of the table-backed version.
int CodecApi::GetCodec(int, CodecInst&) { return m_core.Error().Fail(kNotSupportedYet); }
int CodecApi::SetSendCodec(int, const CodecInst&) { return m_core.Error().Fail(kNotSupportedYet); }
int CodecApi::SetRecPayloadType(int, const CodecInst&) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int CodecApi::SetSendCNPayloadType(int, int, int) { return m_core.Error().Fail(kNotSupportedYet); }
int CodecApi::SetVADStatus(int, bool, int, bool) { return m_core.Error().Fail(kNotSupportedYet); }

// Mute, volumes, levels and output scaling are all refused.
int VolumeControlApi::SetInputMute(int, bool) { return m_core.Error().Fail(kNotSupportedYet); }
int VolumeControlApi::GetInputMute(int, bool&) { return m_core.Error().Fail(kNotSupportedYet); }
int VolumeControlApi::SetSpeakerVolume(unsigned int) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int VolumeControlApi::GetSpeakerVolume(unsigned int&) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int VolumeControlApi::SetMicVolume(unsigned int) { return m_core.Error().Fail(kNotSupportedYet); }
int VolumeControlApi::GetMicVolume(unsigned int&) { return m_core.Error().Fail(kNotSupportedYet); }
int VolumeControlApi::GetSpeechInputLevel(unsigned int&) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int VolumeControlApi::GetSpeechOutputLevel(int, unsigned int&) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int VolumeControlApi::SetChannelOutputVolumeScaling(int, float) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int VolumeControlApi::GetChannelOutputVolumeScaling(int, float&) {
    return m_core.Error().Fail(kNotSupportedYet);
}

// RTCP switching, CNAME and statistics are refused.
int RtpRtcpApi::SetRTCPStatus(int, bool) { return m_core.Error().Fail(kNotSupportedYet); }
int RtpRtcpApi::GetRTCPStatus(int, bool&) { return m_core.Error().Fail(kNotSupportedYet); }
int RtpRtcpApi::SetRTCP_CNAME(int, const char*) { return m_core.Error().Fail(kNotSupportedYet); }
int RtpRtcpApi::GetRTCPStatistics(int, CallStatistics&) {
    return m_core.Error().Fail(kNotSupportedYet);
}

int EncryptionApi::InitEncryption(Encryption*) { return m_core.Error().Fail(kNotSupportedYet); }
int EncryptionApi::SetEncryptionStatus(int, bool) { return m_core.Error().Fail(kNotSupportedYet); }

// DTMF sending, its payload type and feedback are all refused, so no feedback flag is stored.
int DtmfApi::SendDTMF(int, int, bool, int, int) { return m_core.Error().Fail(kNotSupportedYet); }
int DtmfApi::SetSendDTMFPayloadType(int, unsigned char) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int DtmfApi::SetDTMFFeedbackStatus(bool, bool) { return m_core.Error().Fail(kNotSupportedYet); }

// File playout and recording, for files and streams alike, are refused.
int FileApi::StartPlayingFileLocally(int, const char*, bool, int, float, int, int) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int FileApi::StartPlayingFileLocally(int, InStream*, int, float, int, int) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int FileApi::StopPlayingFileLocally(int) { return m_core.Error().Fail(kNotSupportedYet); }
int FileApi::IsPlayingFileLocally(int) { return m_core.Error().Fail(kNotSupportedYet); }
int FileApi::StartRecordingPlayout(int, OutStream*, const CodecInst*) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int FileApi::StopRecordingPlayout(int) { return m_core.Error().Fail(kNotSupportedYet); }
int FileApi::StartRecordingMicrophone(OutStream*, const CodecInst*) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int FileApi::StopRecordingMicrophone() { return m_core.Error().Fail(kNotSupportedYet); }

int ExternalMediaApi::SetExternalMediaProcessing(ProcessingType, int, bool, MediaProcess*) {
    return m_core.Error().Fail(kNotSupportedYet);
}

// Stores the hooks in the core without the api mutex and always answers 0.
int NetworkApi::RegisterDatagramHooks(DatagramHooks* hooks) {
    m_core.SetDatagramHooks(hooks);
    return 0;
}

// Echo canceller and gain control settings are refused, reads included.
int VqeApi::SetECStatus(bool, int, int, int) { return m_core.Error().Fail(kNotSupportedYet); }
int VqeApi::GetECStatus(bool&, int&) { return m_core.Error().Fail(kNotSupportedYet); }
int VqeApi::SetAGCStatus(bool, int) { return m_core.Error().Fail(kNotSupportedYet); }
int VqeApi::GetAGCStatus(bool&, int&) { return m_core.Error().Fail(kNotSupportedYet); }

int HardwareApi::SetAudioDevice(AudioDeviceKind kind, const char* input_wav,
                                const char* output_wav) {
    // The core's answer is returned unchanged, including its error result.
    return m_core.SetAudioDevice(kind, input_wav, output_wav);
}
// Device counts and device selection are refused.
int HardwareApi::GetNumOfSoundDevices(int&, int&) { return m_core.Error().Fail(kNotSupportedYet); }
int HardwareApi::SetSoundDevices(int, int, int, int, int) {
    return m_core.Error().Fail(kNotSupportedYet);
}

}  // namespace voicekit
