#include "kit/voice_kit.h"

namespace telvane {

// Until the kit library joins the build the engine runs without one: every
// kit call then answers -1 and Init goes on without audio.
VoiceKitFactory& KitFactory() {
    static VoiceKitFactory factory = [] { return std::unique_ptr<VoiceKit>(); };
    return factory;
}

}  // namespace telvane
