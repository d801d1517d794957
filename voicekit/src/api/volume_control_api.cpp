#include "api/apis.h"
#include "channel/channel.h"

namespace voicekit {

int VolumeControlApi::SetInputMute(int channel, bool enable) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    target->SetMute(enable);
    return 0;
}

int VolumeControlApi::GetInputMute(int channel, bool& enabled) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    enabled = target->Mute();
    return 0;
}

// Volumes, levels and output scaling come with a later stage of the kit.
int VolumeControlApi::SetSpeakerVolume(unsigned int) {
    return m_core.Fail(kNotSupportedYet);
}
int VolumeControlApi::GetSpeakerVolume(unsigned int&) {
    return m_core.Fail(kNotSupportedYet);
}
int VolumeControlApi::SetMicVolume(unsigned int) {
    return m_core.Fail(kNotSupportedYet);
}
int VolumeControlApi::GetMicVolume(unsigned int&) {
    return m_core.Fail(kNotSupportedYet);
}
int VolumeControlApi::GetSpeechInputLevel(unsigned int&) {
    return m_core.Fail(kNotSupportedYet);
}
int VolumeControlApi::GetSpeechOutputLevel(int, unsigned int&) {
    return m_core.Fail(kNotSupportedYet);
}
int VolumeControlApi::SetChannelOutputVolumeScaling(int, float) {
    return m_core.Fail(kNotSupportedYet);
}
int VolumeControlApi::GetChannelOutputVolumeScaling(int, float&) {
    return m_core.Fail(kNotSupportedYet);
}

}  // namespace voicekit
