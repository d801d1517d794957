/*
 * Holds the engine-wide hook in a function-local atomic and forwards each frame to it with the
 * call's id and hook kind.
 */
#include "media/media_hook.h"

namespace telvane::media {

std::atomic<MediaHookFunction>& EngineMediaHook() {
    static std::atomic<MediaHookFunction> hook{nullptr};
    return hook;
}

void MediaHook::Process(int, short* audio, int samples, int sampling_rate) {
    const int hook_kind = kind.load();
    const MediaHookFunction function = EngineMediaHook().load();
    // Frames pass unchanged when the kind is 0 or no function is set.
    if (hook_kind == 0 || !function) return;
    function(call_id.load(), hook_kind, reinterpret_cast<std::int16_t*>(audio), samples,
             sampling_rate);
}

}  // namespace telvane::media
