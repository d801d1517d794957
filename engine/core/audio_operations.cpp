/*
 * Implements the engine's audio operations. Per-call ones go through OnCall, which checks Init and
 * finds the call under the engine lock, then act on the call's voice channel through MediaOf or on
 * the call sessions. Device-wide volume, device and version calls also take the engine lock before
 * asking the kit. Level and codec queries take only the shared kit guard, so they do not wait on
 * the engine lock.
 */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "core/engine.h"
#include "media/call_media.h"
#include "media/media_hook.h"
#include "session/call_sessions.h"
#include "trace/trace.h"

namespace telvane {
namespace {

// Per-call audio operations: lock, VRX_ERR_NOT_INITIALIZED before Init,
// VRX_ERR_INVALID_CALL_ID for an unknown id,
// then the call's voice channel.
template <typename Act>
int OnCall(Engine& engine, int id, Act&& act) {
    // The lock is held until act returns, so every per-call action runs under the engine lock.
    std::lock_guard guard(engine.lock());
    if (!engine.initialised()) return VRX_ERR_NOT_INITIALIZED;
    CallObject* object = engine.calls().Find(id);
    if (!object) return VRX_ERR_INVALID_CALL_ID;
    return act(*object);
}

// The call's media while it has a voice channel.
media::CallMedia* MediaOf(CallObject& object) {
    session::CallState* state = object.call_state.get();
    // Returns null when the call has no call state or its media has no voice channel; each caller
    // turns that into its own error code.
    return state && state->media.channel.has_channel() ? &state->media : nullptr;
}

}  // namespace

int Engine::ApplyMicrophone(CallObject& object) {
    media::CallMedia* media = MediaOf(object);
    if (!media) return VRX_GIPSVE_ERROR;
    // The microphone is muted when the user asked, or, while VRX_PARAM_MICROPHONE_FOLLOWS_MUTE is
    // 0, when the call is neither answered nor connected. With the parameter 0, an unmuted ringing
    // call still gets SetMute(true); with it set, only mic_mute_wanted counts.
    const bool answered =
        object.status == VRX_CALL_STAT_ANSWERED || object.status == VRX_CALL_STAT_CONNECTED;
    const bool follows_wish = m_params.Int(VRX_PARAM_MICROPHONE_FOLLOWS_MUTE) != 0;
    return media->channel.SetMute(object.mic_mute_wanted || (!follows_wish && !answered));
}

int Engine::MuteMic(int id, int mute) {
    TV_LOG(id, VRX_TRACE_API, "MuteMic(%d,%d)", id, mute);
    return OnCall(*this, id, [this, mute](CallObject& o) -> int {
        // The wish is stored even when ApplyMicrophone fails for want of a voice channel, so a
        // later ApplyMicrophone still finds it.
        o.mic_mute_wanted = mute != 0;
        return ApplyMicrophone(o);
    });
}

int Engine::MuteSpeaker(int id, int mute) {
    return OnCall(*this, id, [this, mute](CallObject& o) -> int {
        o.speaker_muted = mute != 0;
        // The flag is stored whether or not call sessions exist, and the answer is VRX_SUCCESS
        // whatever ApplyPlayout does.
        if (m_call_sessions) m_call_sessions->ApplyPlayout(o);
        return VRX_SUCCESS;
    });
}

int Engine::AddToConference(int id, int enable) {
    TV_LOG(id, VRX_TRACE_API, "AddToConference(%d,%s)", id, enable ? "true" : "false");
    return OnCall(*this, id, [enable](CallObject& o) -> int {
        media::CallMedia* media = MediaOf(o);
        if (!media) return VRX_GIPSVE_ERROR;
        const int result = media->channel.SetConference(enable != 0);
        TV_LOG(o.id(), VRX_TRACE_VOICE_KIT, "GIPSVE_AddToConference(%d,%s) returns %d",
               media->channel.channel(), enable ? "true" : "false", result);
        return result;
    });
}

int Engine::PlayWavFile(int id, const char* file_name, int loop) {
    return OnCall(*this, id, [&](CallObject& o) -> int {
        // These checks run only after the call is found, so an unknown id still answers
        // VRX_ERR_INVALID_CALL_ID even with a null file_name.
        if (!m_call_sessions || !file_name) return VRX_GIPSVE_ERROR;
        return m_call_sessions->PlayWavFile(o, file_name, loop != 0);
    });
}

int Engine::StopPlayingWavFile(int id) {
    return OnCall(*this, id, [this](CallObject& o) -> int {
        return m_call_sessions ? m_call_sessions->StopPlayingWavFile(o) : VRX_GIPSVE_ERROR;
    });
}

int Engine::StartRecordingCall(int id, const char* file_name) {
    return OnCall(*this, id, [&](CallObject& o) -> int {
        media::CallMedia* media = MediaOf(o);
        // Recording answers VRX_FAILED, not VRX_GIPSVE_ERROR, for a call without a voice channel
        // or for a null file name.
        if (!media || !file_name) return VRX_FAILED;
        // Any nonzero VRX_PARAM_RECORDING_FORMAT picks linear mono; 0 picks mu-law stereo.
        const auto format = m_params.Int(VRX_PARAM_RECORDING_FORMAT) != 0
                                ? media::CallRecorder::Format::kLinearMono
                                : media::CallRecorder::Format::kMuLawStereo;
        return media::StartRecording(*media, file_name, format) ? VRX_SUCCESS : VRX_FAILED;
    });
}

int Engine::StopRecordingCall(int id) {
    return OnCall(*this, id, [](CallObject& o) -> int {
        media::CallMedia* media = MediaOf(o);
        if (!media) return VRX_FAILED;
        return media::StopRecording(*media) ? VRX_SUCCESS : VRX_FAILED;
    });
}

int Engine::SetOutputVolumeScale(int id, float scale) {
    return OnCall(*this, id, [scale](CallObject& o) -> int {
        media::CallMedia* media = MediaOf(o);
        // This is null when the call has no voice channel or the kit offers no volume interface,
        // and either case answers VRX_GIPSVE_ERROR.
        voicekit::VEVolumeControl* volume = media ? media->channel.kit().volume : nullptr;
        // The kit clamps to its 0.0 to 10.0.
        return volume ? volume->SetChannelOutputVolumeScaling(media->channel.channel(), scale)
                      : VRX_GIPSVE_ERROR;
    });
}

int Engine::GetOutputVolumeScale(int id, float* out_scale) {
    // This check comes before any lock, so a null out_scale answers VRX_GIPSVE_ERROR even before
    // Init.
    if (!out_scale) return VRX_GIPSVE_ERROR;
    *out_scale = -1.0f;
    // out_scale is set to -1.0 first and only success overwrites it, so every failure, including
    // VRX_ERR_NOT_INITIALIZED and an unknown id, leaves -1.0 there.
    return OnCall(*this, id, [out_scale](CallObject& o) -> int {
        media::CallMedia* media = MediaOf(o);
        voicekit::VEVolumeControl* volume = media ? media->channel.kit().volume : nullptr;
        float scale = 0;
        if (!volume ||
            volume->GetChannelOutputVolumeScaling(media->channel.channel(), scale) != 0) {
            return VRX_GIPSVE_ERROR;
        }
        *out_scale = scale;
        return VRX_SUCCESS;
    });
}

int Engine::GetRtcpStatistics(int id, VrxRtcpStatistics* out_statistics) {
    if (!out_statistics) return VRX_GIPSVE_ERROR;
    return OnCall(*this, id, [out_statistics](CallObject& o) -> int {
        media::CallMedia* media = MediaOf(o);
        voicekit::VERTP_RTCP* rtp = media ? media->channel.kit().rtp_rtcp : nullptr;
        if (!rtp) return VRX_GIPSVE_ERROR;
        voicekit::CallStatistics statistics{};
        const int result = rtp->GetRTCPStatistics(media->channel.channel(), statistics);
        // The caller's structure is cleared and filled only when the kit's result is not negative;
        // otherwise it is left as it was. The kit's result is returned either way.
        if (result >= 0) {
            *out_statistics = VrxRtcpStatistics{};
            out_statistics->fraction_lost = statistics.fraction_lost;
            out_statistics->cumulative_lost = statistics.cumulative_lost;
            out_statistics->extended_highest_sequence = statistics.extended_max;
            out_statistics->jitter_samples = statistics.jitter_samples;
            out_statistics->round_trip_ms = static_cast<std::uint32_t>(statistics.rtt_ms);
        }
        return result;
    });
}

int Engine::SetMediaProcess(int id, int direction, int hook_kind) {
    return OnCall(*this, id, [&](CallObject& o) -> int {
        media::CallMedia* media = MediaOf(o);
        if (!media) return VRX_FAILED;
        // In: the microphone's audio before it is sent; out: the received
        // audio before it is played.
        const voicekit::ProcessingType type =
            direction == 0 ? voicekit::kRecordingPerChannel : voicekit::kPlaybackPerChannel;
        const int result = media::SetMediaProcessHook(*media, o.id(), direction, type, hook_kind);
        // Any negative hook result becomes VRX_FAILED; zero and positive results become
        // VRX_SUCCESS.
        return result < 0 ? VRX_FAILED : VRX_SUCCESS;
    });
}

int Engine::SetMediaHook(VrxMediaHook hook) {
    // The hook is stored without the engine lock or an initialisation check, so it can be set
    // before Init.
    media::EngineMediaHook().store(hook);
    return VRX_SUCCESS;
}

int Engine::GetInputLevel() {
    // Only the shared kit guard is taken. A kit error is returned as is; otherwise the level
    // itself is returned.
    std::shared_lock kit_guard(m_kit_guard);
    unsigned level = 0;
    const int result = m_kit ? m_kit->GetSpeechInputLevel(level) : VRX_GIPSVE_ERROR;
    if (result < 0) return result;
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_GetInputLevel() returns %u", level);
    return static_cast<int>(level);
}

// No engine lock: the call is found through the call table's published view
// and the kit is held by the kit guard alone.
int Engine::GetOutputLevel(int id) {
    int channel = 0;
    // Id 0 skips both the initialisation check and the call lookup, and asks for channel 0.
    if (id != 0) {
        if (!initialised()) return VRX_ERR_NOT_INITIALIZED;
        channel = m_calls.PublishedChannel(id);
        // kNoSuchCall is tested before the general negative case, so an unknown id answers
        // VRX_ERR_INVALID_CALL_ID and any other negative channel answers VRX_GIPSVE_ERROR.
        if (channel == CallTable::kNoSuchCall) return VRX_ERR_INVALID_CALL_ID;
        if (channel < 0) return VRX_GIPSVE_ERROR;
    }
    std::shared_lock kit_guard(m_kit_guard);
    unsigned level = 0;
    const int result = m_kit ? m_kit->GetSpeechOutputLevel(channel, level) : VRX_GIPSVE_ERROR;
    return result < 0 ? result : static_cast<int>(level);
}

namespace {
// Volumes below 0 are taken as 0; the kit takes larger ones as its maximum.
unsigned VolumeArgument(int volume) {
    // For example, -5 becomes 0 and 300 is passed on as 300.
    return static_cast<unsigned>(std::max(volume, 0));
}
}  // namespace

int Engine::GetSpeakerVolume() {
    std::lock_guard guard(m_lock);
    unsigned volume = 0;
    const int result = m_kit ? m_kit->GetSpeakerVolume(volume) : VRX_GIPSVE_ERROR;
    const int answer = result < 0 ? result : static_cast<int>(volume);
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_GetSpeakerVolume() returns %d", answer);
    return answer;
}

int Engine::SetSpeakerVolume(int volume) {
    std::lock_guard guard(m_lock);
    // The log shows the volume the caller gave, not the argument the kit received.
    const int result = m_kit ? m_kit->SetSpeakerVolume(VolumeArgument(volume)) : VRX_GIPSVE_ERROR;
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_SetSpeakerVolume(%d) returns %d", volume, result);
    return result;
}

int Engine::GetMicVolume() {
    std::lock_guard guard(m_lock);
    unsigned volume = 0;
    const int result = m_kit ? m_kit->GetMicVolume(volume) : VRX_GIPSVE_ERROR;
    const int answer = result < 0 ? result : static_cast<int>(volume);
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_GetMicVolume() returns %d", answer);
    return answer;
}

int Engine::SetMicVolume(int volume) {
    std::lock_guard guard(m_lock);
    const int result = m_kit ? m_kit->SetMicVolume(VolumeArgument(volume)) : VRX_GIPSVE_ERROR;
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_SetMicVolume(%d) returns %d", volume, result);
    return result;
}

int Engine::SetSoundDevices(int wave_in, int wave_out) {
    std::lock_guard guard(m_lock);
    const int result = m_kit ? m_kit->SetSoundDevices(wave_in, wave_out) : VRX_GIPSVE_ERROR;
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_SetSoundDevices(%u,%u) returns %d",
           static_cast<unsigned>(wave_in), static_cast<unsigned>(wave_out), result);
    return result;
}

int Engine::GetECActivity() {
    std::lock_guard guard(m_lock);
    // Answers 0 without asking the kit, yet still logs as the kit calls do.
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_GetECActivity() returns %d", 0);
    return 0;
}

int Engine::CheckIfAudioIsAvailable(int a, int b) {
    std::lock_guard guard(m_lock);
    // Answers 1 for any a and b without asking the kit.
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_CheckIfAudioIsAvailable(%d,%d) returns %d", a, b, 1);
    return 1;
}

int Engine::GetVersion(char* buffer, int buffer_size) {
    std::lock_guard guard(m_lock);
    if (!buffer || buffer_size <= 0) return VRX_GIPSVE_ERROR;
    // The buffer is emptied first so the log prints an empty string when the kit is missing or
    // writes nothing.
    buffer[0] = '\0';
    const int result = m_kit ? m_kit->GetVersion(buffer, buffer_size) : VRX_GIPSVE_ERROR;
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_GetVersion(?) returns %s", buffer);
    return result;
}

// Codec queries take no engine lock: the kit answers them from its fixed
// table, and the kit guard keeps it from going meanwhile.
int Engine::GetNofCodecs() {
    std::shared_lock kit_guard(m_kit_guard);
    return m_kit ? m_kit->NumOfCodecs() : VRX_GIPSVE_ERROR;
}

int Engine::GetCodec(int index, VrxCodecInfo* out_codec) {
    // One name buffer for the engine, valid until the next GetCodec.
    static char name[64];
    static std::mutex name_guard;
    // The output is cleared before the kit guard is taken, so every failure, including a missing
    // kit, leaves *out_codec all zero.
    if (out_codec) std::memset(out_codec, 0, sizeof *out_codec);
    std::shared_lock kit_guard(m_kit_guard);
    if (!m_kit) return VRX_GIPSVE_ERROR;
    KitCodec codec;
    const int result = m_kit->GetCodec(static_cast<std::int16_t>(index), codec);
    if (result >= 0 && out_codec) {
        // name_guard keeps two GetCodec calls from copying into the shared buffer at once.
        std::lock_guard guard(name_guard);
        // The last byte is never written and stays zero from static initialisation, so names
        // longer than 63 characters are cut short but always terminated.
        std::strncpy(name, codec.name.c_str(), sizeof name - 1);
        out_codec->name = name;
    }
    return result;
}

}  // namespace telvane
