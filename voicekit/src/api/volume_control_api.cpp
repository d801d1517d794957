/*
 * Applies volumes and mute. The kit-wide speaker and microphone volumes go to the media engine and
 * are clamped to MediaEngine::kMaxVolume. Mute and output scaling are set per channel, and scaling
 * is clamped to 0.0 to 10.0. Level reads go through KitCore::ReadLevel, which hands the media
 * engine to a callback instead of taking the api mutex. An output level also needs the channel to
 * be found there.
 */
#include <algorithm>

#include "api/apis.h"
#include "channel/channel.h"
#include "kit/media_engine.h"

namespace voicekit {

int VolumeControlApi::SetInputMute(int channel, bool enable) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // Mutes this channel's input only, not the microphone for the whole kit.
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

namespace {
constexpr float kMaxOutputScaling = 10.0f;
}

int VolumeControlApi::SetSpeakerVolume(unsigned int volume) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    // Values above the maximum are clamped rather than refused, so any unsigned value succeeds
    // once the media engine exists.
    media->SetSpeakerVolume(std::min(volume, MediaEngine::kMaxVolume));
    return 0;
}

int VolumeControlApi::GetSpeakerVolume(unsigned int& volume) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    volume = media->SpeakerVolume();
    return 0;
}

int VolumeControlApi::SetMicVolume(unsigned int volume) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    media->SetMicVolume(std::min(volume, MediaEngine::kMaxVolume));
    return 0;
}

int VolumeControlApi::GetMicVolume(unsigned int& volume) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    volume = media->MicVolume();
    return 0;
}

// Levels go without the api mutex: callers poll them from any thread while
// other calls may hold it.
int VolumeControlApi::GetSpeechInputLevel(unsigned int& level) {
    // The callback's result is what ReadLevel gets back, 0 here once the level is copied.
    return m_core.ReadLevel([&](MediaEngine& media) {
        level = media.InputLevel();
        return 0;
    });
}

int VolumeControlApi::GetSpeechOutputLevel(int channel, unsigned int& level) {
    return m_core.ReadLevel([&](MediaEngine& media) {
        // The channel is looked up through the engine given to the callback, not through
        // ChannelOrFail. An unknown channel makes the callback answer Fail(kChannelNotValid).
        std::shared_ptr<Channel> target = media.Find(channel);
        if (!target) return m_core.Fail(kChannelNotValid);
        level = target->OutputLevel();
        return 0;
    });
}

int VolumeControlApi::SetChannelOutputVolumeScaling(int channel, float scaling) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // NaN counts as silence.
    target->SetOutputScaling(scaling > 0.0f ? std::min(scaling, kMaxOutputScaling) : 0.0f);
    return 0;
}

int VolumeControlApi::GetChannelOutputVolumeScaling(int channel, float& scaling) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    scaling = target->OutputScaling();
    return 0;
}

}  // namespace voicekit
