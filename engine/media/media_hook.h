#pragma once

#include <atomic>
#include <cstdint>

#include "voicekit/types.h"

namespace telvane::media {

// The program's hook on a call's 10 ms frames; it may change the samples.
using MediaHookFunction = void (*)(int call_id, int hook_kind, std::int16_t* samples,
                                   int sample_count, int sampling_rate);

// The engine-wide hook function, set and read without the engine lock.
std::atomic<MediaHookFunction>& EngineMediaHook();

// One direction of a call's media hook, called on the kit's audio thread.
class MediaHook : public voicekit::MediaProcess {
  public:
    void Process(int channel, short* audio, int samples, int sampling_rate) override;

    std::atomic<int> call_id{0};
    std::atomic<int> kind{0};  // 0: off
    // Where the hook sits; written under the engine lock only.
    voicekit::ProcessingType type = voicekit::kRecordingPerChannel;
};

}  // namespace telvane::media
