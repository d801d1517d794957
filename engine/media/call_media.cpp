/*
 * Drives a call's media through the kit interfaces of its ChannelContext: DTMF, two-sided
 * recording, per-direction media hooks, and tone or WAV playback. A kit call is made only when the
 * needed interface exists, with -1 standing in otherwise, and most results are logged through the
 * channel. The destructor undoes what the kit may still reference.
 */
#include "media/call_media.h"

#include "media/kit_format.h"
#include "tones/touch_tones.h"

namespace telvane::media {
namespace {

constexpr int kDtmfLengthMs = 160;
constexpr int kDtmfAttenuationDb = 10;

}  // namespace

CallMedia::~CallMedia() {
    // The recording stops first so the kit stops writing into the recorder's streams. Then each
    // hook with a non-zero kind is deregistered, so the kit no longer calls into hooks that are
    // about to be freed.
    StopRecording(*this);
    for (MediaHook& hook : hooks) {
        if (hook.kind.load() != 0 && channel.has_channel() && channel.kit().external_media) {
            channel.kit().external_media->SetExternalMediaProcessing(hook.type, channel.channel(),
                                                                     false, nullptr);
        }
    }
}

int SendDtmf(CallMedia& call, char key) {
    const int event = tones::KeyCode(key);
    if (event < 0) return -1;
    ChannelContext& channel = call.channel;
    const int result =
        channel.kit().dtmf && channel.has_channel()
            ? channel.kit().dtmf->SendDTMF(channel.channel(), event, !call.in_band_dtmf,
                                           kDtmfLengthMs, kDtmfAttenuationDb)
            : -1;
    // The logged flag is the out-of-band argument: 1 when not in band.
    channel.Log(Format("GIPSVE_SendDTMF(%d,%d,%d) returns %d", channel.channel(), event,
                       call.in_band_dtmf ? 0 : 1, result));
    return result;
}

bool StartRecording(CallMedia& call, const std::string& path, CallRecorder::Format format) {
    // Any earlier recording is finished first, so one call never holds two recorders.
    StopRecording(call);
    std::unique_ptr<CallRecorder> recorder = CallRecorder::Open(path, format);
    if (!recorder) return false;
    ChannelContext& channel = call.channel;
    voicekit::VEFile* file = channel.kit().file;
    const int playout =
        file ? file->StartRecordingPlayout(channel.channel(), &recorder->playout()) : -1;
    channel.Log(Format("GIPSVE_StartRecording(%d,?,?) returns %d", channel.channel(), playout));
    const int microphone = file ? file->StartRecordingMicrophone(&recorder->microphone()) : -1;
    channel.Log(Format("GIPSVE_StartRecordingMicrophone(?,?) returns %d", microphone));
    // Stored before the results are checked so that the StopRecording below finds it, stops both
    // sides and closes the file.
    call.recorder = std::move(recorder);
    if (playout >= 0 && microphone >= 0) return true;
    // Half a recording is none: a side that started stops again.
    StopRecording(call);
    return false;
}

bool StopRecording(CallMedia& call) {
    if (!call.recorder) return false;
    ChannelContext& channel = call.channel;
    voicekit::VEFile* file = channel.kit().file;
    // The kit must stop writing before the recorder goes.
    const int playout = file ? file->StopRecordingPlayout(channel.channel()) : -1;
    channel.Log(Format("GIPSVE_StopRecording(%d) returns %d", channel.channel(), playout));
    const int microphone = file ? file->StopRecordingMicrophone() : -1;
    channel.Log(Format("GIPSVE_StopRecordingMicrophone() returns %d", microphone));
    // Finish runs only after both kit stops; its result is what the caller gets.
    const bool written = call.recorder->Finish();
    call.recorder.reset();
    return written;
}

int SetMediaProcessHook(CallMedia& call, int call_id, int slot, voicekit::ProcessingType type,
                        int kind) {
    ChannelContext& channel = call.channel;
    if (slot < 0 || slot > 1 || !channel.has_channel()) return VRX_FAILED;
    MediaHook& hook = call.hooks[slot];
    // The fields are set before registration, so the kit sees the new id and kind from its first
    // callback. Without the interface they are still set, and -1, not VRX_FAILED, is returned.
    hook.call_id.store(call_id);
    hook.kind.store(kind);
    hook.type = type;
    voicekit::VEExternalMedia* kit = channel.kit().external_media;
    if (!kit) return -1;
    return kit->SetExternalMediaProcessing(type, channel.channel(), kind != 0,
                                           kind != 0 ? &hook : nullptr);
}

int PlayProgressTone(CallMedia& call, const std::string& text, const std::string& default_text) {
    ChannelContext& channel = call.channel;
    // The tone is loaded even without a channel or file interface; the kit is given call.tone
    // itself as its source.
    call.tone.Load(text, default_text);
    const int result = channel.has_channel() && channel.kit().file
                           ? channel.kit().file->StartPlayingFileLocally(channel.channel(),
                                                                         &call.tone, 1, 1.0f, 0, 0)
                           : -1;
    channel.Log(Format("GIPSVE_PlayPCM(%d,...) returns %d", channel.channel(), result));
    return result;
}

int PlayWavFile(ChannelContext& channel, const std::string& file, bool loop) {
    if (!channel.has_channel() || !channel.kit().file) return -1;
    return channel.kit().file->StartPlayingFileLocally(channel.channel(), file.c_str(), loop, 1,
                                                       1.0f, 0, 0);
}

}  // namespace telvane::media
