/*
 * Starts and stops file or stream playout on a channel and recording of a channel's playout or of
 * the microphone into an OutStream. Each call takes the api mutex, then the frames lock for the
 * change itself.
 */
#include "api/apis.h"
#include "audio/wav_source.h"
#include "channel/channel.h"
#include "kit/media_engine.h"

namespace voicekit {

namespace {
constexpr float kMaxScaling = 10.0f;

// format must be 0 or 1 and scaling 0.0 to 10.0 inclusive; a NaN scaling fails both comparisons
// and is refused. start_ms and stop_ms must both be 0.
bool ValidPlayArguments(int format, float scaling, int start_ms, int stop_ms) {
    return (format == 0 || format == 1) && scaling >= 0.0f && scaling <= kMaxScaling &&
           start_ms == 0 && stop_ms == 0;
}
}  // namespace

int FileApi::StartPlayingFileLocally(int channel, const char* file_name, bool loop, int format,
                                     float volume_scaling, int start_ms, int stop_ms) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    if (file_name == nullptr || !ValidPlayArguments(format, volume_scaling, start_ms, stop_ms)) {
        return m_core.Fail(kInvalidArgument);
    }
    // The file is opened before the frames lock is taken. An open failure gives kFileError, and
    // ownership of the source then moves into the channel.
    std::unique_ptr<WavSource> source = WavSource::Open(file_name, loop);
    if (!source) return m_core.Fail(kFileError);
    auto frames = m_core.MediaOrFail()->LockFrames();
    target->PlayFile(std::move(source), volume_scaling);
    return 0;
}

int FileApi::StartPlayingFileLocally(int channel, InStream* stream, int format,
                                     float volume_scaling, int start_ms, int stop_ms) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    if (stream == nullptr || !ValidPlayArguments(format, volume_scaling, start_ms, stop_ms)) {
        return m_core.Fail(kInvalidArgument);
    }
    auto frames = m_core.MediaOrFail()->LockFrames();
    target->PlayStream(stream, volume_scaling);
    return 0;
}

int FileApi::StopPlayingFileLocally(int channel) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    auto frames = m_core.MediaOrFail()->LockFrames();
    target->StopPlaying();
    return 0;
}

int FileApi::IsPlayingFileLocally(int channel) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    auto frames = m_core.MediaOrFail()->LockFrames();
    // Answers 1 or 0, or -1 when the channel is not valid.
    return target->PlayingFile() ? 1 : 0;
}

int FileApi::StartRecordingPlayout(int channel, OutStream* stream, const CodecInst* compression) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    if (stream == nullptr) return m_core.Fail(kInvalidArgument);
    // Only uncompressed recording is accepted; any compression request gives kNotSupportedYet.
    if (compression != nullptr) return m_core.Fail(kNotSupportedYet);
    auto frames = m_core.MediaOrFail()->LockFrames();
    target->SetPlayoutRecorder(stream);
    return 0;
}

int FileApi::StopRecordingPlayout(int channel) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    auto frames = m_core.MediaOrFail()->LockFrames();
    target->SetPlayoutRecorder(nullptr);
    return 0;
}

int FileApi::StartRecordingMicrophone(OutStream* stream, const CodecInst* compression) {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    if (stream == nullptr) return m_core.Fail(kInvalidArgument);
    if (compression != nullptr) return m_core.Fail(kNotSupportedYet);
    auto frames = media->LockFrames();
    // The microphone recorder is kit-wide, on the media engine rather than on a channel.
    media->SetMicrophoneRecorder(stream);
    return 0;
}

int FileApi::StopRecordingMicrophone() {
    std::lock_guard api(m_core.ApiMutex());
    MediaEngine* media = m_core.MediaOrFail();
    if (media == nullptr) return -1;
    auto frames = media->LockFrames();
    media->SetMicrophoneRecorder(nullptr);
    return 0;
}

}  // namespace voicekit
