#pragma once

#include "voicekit/datagram_hooks.h"
#include "voicekit/voice_engine.h"

namespace voicekit {

class VENetwork : public VEInterface {
  public:
    static VENetwork* GetInterface(VoiceEngine* engine);

    // Installs the hooks of the kit's socket layer (null removes them). Binds
    // are reported only for sockets bound after the hooks are in place.
    virtual int RegisterDatagramHooks(DatagramHooks* hooks) = 0;
};

}  // namespace voicekit
