/*
 * Installs or removes a caller MediaProcess hook on one channel's playout or recording path, under
 * the frames lock.
 */
#include "api/apis.h"
#include "channel/channel.h"
#include "kit/media_engine.h"

namespace voicekit {

int ExternalMediaApi::SetExternalMediaProcessing(ProcessingType type, int channel, bool enable,
                                                 MediaProcess* process) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // Only the two per-channel processing types are accepted.
    if (type != kPlaybackPerChannel && type != kRecordingPerChannel) {
        return m_core.Fail(kInvalidArgument);
    }
    if (enable && process == nullptr) return m_core.Fail(kInvalidArgument);
    // Disabling clears the hook and ignores process, so null is fine when enable is false.
    MediaProcess* hook = enable ? process : nullptr;
    auto frames = m_core.MediaOrFail()->LockFrames();
    if (type == kPlaybackPerChannel) {
        target->SetPlayoutHook(hook);
    } else {
        target->SetRecordingHook(hook);
    }
    return 0;
}

}  // namespace voicekit
