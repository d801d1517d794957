/*
 * Holds the one factory, built on first use, that yields a VoiceEngineHolder as VoiceKit.
 */
#include "kit/voice_engine_holder.h"
#include "kit/voice_kit.h"

namespace telvane {

VoiceKitFactory& KitFactory() {
    static VoiceKitFactory factory = [] {
        return std::unique_ptr<VoiceKit>(std::make_unique<VoiceEngineHolder>());
    };
    return factory;
}

}  // namespace telvane
